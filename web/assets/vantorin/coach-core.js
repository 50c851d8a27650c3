(function () {
  "use strict";
  var autogroupsReference = {"format":"Tessolume kerning groups","version":1,"source":"Velkora.glyphs","exportedAt":"2026-08-23T14:08:37.611Z","assignments":{"quotedbl":{"left":"quotesingle","right":"quotesingle"},"quotesingle":{"left":"quotesingle","right":"quotesingle"},"parenleft":{"left":"parenleft","right":"parenleft"},"parenright":{"left":"parenright","right":"parenright"},"comma":{"left":"period","right":"period"},"hyphen":{"left":"hyphen","right":"hyphen"},"period":{"left":"period","right":"period"},"colon":{"left":"colon","right":"colon"},"semicolon":{"left":"colon","right":"colon"},"A":{"left":"A","right":"A"},"B":{"left":"H","right":"B"},"C":{"left":"O","right":"C"},"D":{"left":"H","right":"O"},"E":{"left":"H","right":"E"},"F":{"left":"H","right":"F"},"G":{"left":"O","right":"G"},"H":{"left":"H","right":"H"},"I":{"left":"H","right":"H"},"J":{"left":"J","right":"J"},"K":{"left":"H","right":"K"},"L":{"left":"H","right":"L"},"N":{"left":"H","right":"N"},"O":{"left":"O","right":"O"},"P":{"left":"H","right":"P"},"Q":{"left":"O","right":"O"},"R":{"left":"H","right":"R"},"S":{"left":"S","right":"S"},"T":{"left":"T","right":"T"},"U":{"left":"U","right":"U"},"V":{"left":"W","right":"W"},"W":{"left":"W","right":"W"},"Y":{"left":"Y","right":"Y"},"Z":{"left":"Z","right":"Z"},"bracketleft":{"left":"parenleft","right":"parenleft"},"bracketright":{"left":"parenright","right":"parenright"},"a":{"left":"a","right":"a"},"b":{"left":"l","right":"o"},"c":{"left":"o","right":"c"},"d":{"left":"o","right":"l"},"e":{"left":"o","right":"c"},"f":{"left":"f","right":"f"},"g":{"left":"g","right":"g"},"h":{"left":"l","right":"n"},"i":{"left":"i","right":"i"},"j":{"left":"j","right":"i"},"k":{"left":"l","right":"k"},"l":{"left":"l","right":"l"},"m":{"left":"n","right":"n"},"n":{"left":"n","right":"n"},"o":{"left":"o","right":"o"},"p":{"left":"n","right":"o"},"q":{"left":"o","right":"i"},"r":{"left":"n","right":"r"},"s":{"left":"s","right":"s"},"t":{"left":"t","right":"t"},"u":{"left":"u","right":"u"},"v":{"left":"v","right":"v"},"w":{"left":"w","right":"w"},"y":{"left":"v","right":"v"},"z":{"left":"z","right":"z"},"braceleft":{"left":"parenleft","right":"parenleft"},"braceright":{"left":"parenright","right":"parenright"},"guillemotleft":{"left":"guilsinglleft","right":"guilsinglleft"},"guillemotright":{"left":"guilsinglright","right":"guilsinglright"},"Agrave":{"left":"A","right":"A"},"Aacute":{"left":"A","right":"A"},"Acircumflex":{"left":"A","right":"A"},"Atilde":{"left":"A","right":"A"},"Adieresis":{"left":"A","right":"A"},"Aring":{"left":"A","right":"A"},"AE":{"left":"AE","right":"E"},"Ccedilla":{"left":"O","right":"C"},"Egrave":{"left":"H","right":"E"},"Eacute":{"left":"H","right":"E"},"Ecircumflex":{"left":"H","right":"E"},"Edieresis":{"left":"H","right":"E"},"Igrave":{"left":"H","right":"H"},"Iacute":{"left":"H","right":"H"},"Icircumflex":{"left":"H","right":"H"},"Idieresis":{"left":"H","right":"H"},"Eth":{"left":"","right":"O"},"Ntilde":{"left":"H","right":"N"},"Ograve":{"left":"O","right":"O"},"Oacute":{"left":"O","right":"O"},"Ocircumflex":{"left":"O","right":"O"},"Otilde":{"left":"O","right":"O"},"Odieresis":{"left":"O","right":"O"},"Oslash":{"left":"O","right":"O"},"Ugrave":{"left":"U","right":"U"},"Uacute":{"left":"U","right":"U"},"Ucircumflex":{"left":"U","right":"U"},"Udieresis":{"left":"U","right":"U"},"Yacute":{"left":"Y","right":"Y"},"Thorn":{"left":"H","right":"P"},"germandbls":{"left":"l","right":"s"},"agrave":{"left":"a","right":"a"},"aacute":{"left":"a","right":"a"},"acircumflex":{"left":"a","right":"a"},"atilde":{"left":"a","right":"a"},"adieresis":{"left":"a","right":"a"},"aring":{"left":"a","right":"a"},"ae":{"left":"a","right":"c"},"ccedilla":{"left":"o","right":"c"},"egrave":{"left":"o","right":"c"},"eacute":{"left":"o","right":"c"},"ecircumflex":{"left":"o","right":"c"},"edieresis":{"left":"o","right":"c"},"igrave":{"left":"i","right":"i"},"iacute":{"left":"i","right":"i"},"icircumflex":{"left":"i","right":"i"},"idieresis":{"left":"i","right":"i"},"eth":{"left":"o","right":"o"},"ntilde":{"left":"n","right":"n"},"ograve":{"left":"o","right":"o"},"oacute":{"left":"o","right":"o"},"ocircumflex":{"left":"o","right":"o"},"otilde":{"left":"o","right":"o"},"odieresis":{"left":"o","right":"o"},"oslash":{"left":"o","right":"o"},"ugrave":{"left":"u","right":"u"},"uacute":{"left":"u","right":"u"},"ucircumflex":{"left":"u","right":"u"},"udieresis":{"left":"u","right":"u"},"yacute":{"left":"v","right":"v"},"thorn":{"left":"l","right":"o"},"ydieresis":{"left":"v","right":"v"},"Amacron":{"left":"A","right":"A"},"amacron":{"left":"a","right":"a"},"Abreve":{"left":"A","right":"A"},"abreve":{"left":"a","right":"a"},"Aogonek":{"left":"A","right":"A"},"aogonek":{"left":"a","right":"a"},"Cacute":{"left":"O","right":"C"},"cacute":{"left":"o","right":"c"},"Ccircumflex":{"left":"O","right":"C"},"ccircumflex":{"left":"o","right":"c"},"Cdotaccent":{"left":"O","right":"C"},"cdotaccent":{"left":"o","right":"c"},"Ccaron":{"left":"O","right":"C"},"ccaron":{"left":"o","right":"c"},"Dcaron":{"left":"H","right":"O"},"dcaron":{"left":"o","right":"l"},"Dcroat":{"left":"","right":"O"},"dcroat":{"left":"o","right":""},"Emacron":{"left":"H","right":"E"},"emacron":{"left":"o","right":"c"},"Ebreve":{"left":"H","right":"E"},"ebreve":{"left":"o","right":"c"},"Edotaccent":{"left":"H","right":"E"},"edotaccent":{"left":"o","right":"c"},"Eogonek":{"left":"H","right":"E"},"eogonek":{"left":"o","right":"c"},"Ecaron":{"left":"H","right":"E"},"ecaron":{"left":"o","right":"c"},"Gcircumflex":{"left":"O","right":"G"},"gcircumflex":{"left":"g","right":"g"},"Gbreve":{"left":"O","right":"G"},"gbreve":{"left":"g","right":"g"},"Gdotaccent":{"left":"O","right":"G"},"gdotaccent":{"left":"g","right":"g"},"Gcommaaccent":{"left":"O","right":"G"},"gcommaaccent":{"left":"g","right":"g"},"Hcircumflex":{"left":"H","right":"H"},"hcircumflex":{"left":"l","right":"n"},"Hbar":{"left":"","right":"H"},"hbar":{"left":"","right":"n"},"Itilde":{"left":"H","right":"H"},"itilde":{"left":"i","right":"i"},"Imacron":{"left":"H","right":"H"},"imacron":{"left":"i","right":"i"},"Ibreve":{"left":"H","right":"H"},"ibreve":{"left":"i","right":"i"},"Iogonek":{"left":"H","right":"H"},"iogonek":{"left":"i","right":"i"},"Idotaccent":{"left":"H","right":"H"},"dotlessi":{"left":"i","right":"i"},"IJ":{"left":"H","right":"U"},"ij":{"left":"i","right":"i"},"Jcircumflex":{"left":"J","right":"J"},"jcircumflex":{"left":"j","right":"i"},"Kcommaaccent":{"left":"H","right":"K"},"kcommaaccent":{"left":"l","right":"k"},"kgreenlandic":{"left":"n","right":"k"},"Lacute":{"left":"H","right":"L"},"lacute":{"left":"l","right":"l"},"Lcommaaccent":{"left":"H","right":"L"},"lcommaaccent":{"left":"l","right":"l"},"Lcaron":{"left":"H","right":"L"},"lcaron":{"left":"l","right":"l"},"Ldot":{"left":"H","right":""},"ldot":{"left":"l","right":""},"Lslash":{"left":"","right":"L"},"lslash":{"left":"","right":"l"},"Nacute":{"left":"H","right":"N"},"nacute":{"left":"n","right":"n"},"Ncommaaccent":{"left":"H","right":"N"},"ncommaaccent":{"left":"n","right":"n"},"Ncaron":{"left":"H","right":"N"},"ncaron":{"left":"n","right":"n"},"Eng":{"left":"H","right":"N"},"eng":{"left":"n","right":""},"Omacron":{"left":"O","right":"O"},"omacron":{"left":"o","right":"o"},"Obreve":{"left":"O","right":"O"},"obreve":{"left":"o","right":"o"},"Ohungarumlaut":{"left":"O","right":"O"},"ohungarumlaut":{"left":"o","right":"o"},"OE":{"left":"O","right":"E"},"oe":{"left":"o","right":"c"},"Racute":{"left":"H","right":"R"},"racute":{"left":"n","right":"r"},"Rcommaaccent":{"left":"H","right":"R"},"rcommaaccent":{"left":"n","right":"r"},"Rcaron":{"left":"H","right":"R"},"rcaron":{"left":"n","right":"r"},"Sacute":{"left":"S","right":"S"},"sacute":{"left":"s","right":"s"},"Scircumflex":{"left":"S","right":"S"},"scircumflex":{"left":"s","right":"s"},"Scedilla":{"left":"S","right":"S"},"scedilla":{"left":"s","right":"s"},"Scaron":{"left":"S","right":"S"},"scaron":{"left":"s","right":"s"},"Tcedilla":{"left":"T","right":"T"},"tcedilla":{"left":"t","right":""},"Tcaron":{"left":"T","right":"T"},"tcaron":{"left":"t","right":"t"},"Tbar":{"left":"T","right":"T"},"tbar":{"left":"t","right":"t"},"Utilde":{"left":"U","right":"U"},"utilde":{"left":"u","right":"u"},"Umacron":{"left":"U","right":"U"},"umacron":{"left":"u","right":"u"},"Ubreve":{"left":"U","right":"U"},"ubreve":{"left":"u","right":"u"},"Uring":{"left":"U","right":"U"},"uring":{"left":"u","right":"u"},"Uhungarumlaut":{"left":"U","right":"U"},"uhungarumlaut":{"left":"u","right":"u"},"Uogonek":{"left":"U","right":"U"},"uogonek":{"left":"u","right":"u"},"Wcircumflex":{"left":"W","right":"W"},"wcircumflex":{"left":"w","right":"w"},"Ycircumflex":{"left":"Y","right":"Y"},"ycircumflex":{"left":"v","right":"v"},"Ydieresis":{"left":"Y","right":"Y"},"Zacute":{"left":"Z","right":"Z"},"zacute":{"left":"z","right":"z"},"Zdotaccent":{"left":"Z","right":"Z"},"zdotaccent":{"left":"z","right":"z"},"Zcaron":{"left":"Z","right":"Z"},"zcaron":{"left":"z","right":"z"},"longs":{"left":"f","right":""},"Ohorn":{"left":"O","right":""},"ohorn":{"left":"o","right":""},"Uhorn":{"left":"U","right":""},"uhorn":{"left":"u","right":""},"Alphatonos":{"left":"Alpha","right":"Alpha"},"Epsilontonos":{"left":"Eta","right":"Epsilon"},"Etatonos":{"left":"Eta","right":"Eta"},"Iotatonos":{"left":"Eta","right":"Eta"},"Omicrontonos":{"left":"Omicron","right":"Omicron"},"Upsilontonos":{"left":"Upsilon","right":"Upsilon"},"Omegatonos":{"left":"","right":"Omega"},"iotadieresistonos":{"left":"iota","right":"iotatonos"},"Alpha":{"left":"Alpha","right":"Alpha"},"Beta":{"left":"Eta","right":"B"},"Gamma":{"left":"Eta","right":"F"},"Delta":{"left":"Alpha","right":"Alpha"},"Epsilon":{"left":"Eta","right":"Epsilon"},"Zeta":{"left":"Z","right":"Z"},"Eta":{"left":"Eta","right":"Eta"},"Theta":{"left":"Omicron","right":"Omicron"},"Iota":{"left":"Eta","right":"Eta"},"Kappa":{"left":"Eta","right":"Kappa"},"Nu":{"left":"Eta","right":"N"},"Omicron":{"left":"Omicron","right":"Omicron"},"Pi":{"left":"Eta","right":"Eta"},"Rho":{"left":"Eta","right":"P"},"Sigma":{"left":"","right":"E"},"Tau":{"left":"T","right":"T"},"Upsilon":{"left":"Upsilon","right":"Upsilon"},"Phi":{"left":"Omicron","right":"Omicron"},"Omega":{"left":"","right":"Omega"},"Iotadieresis":{"left":"Eta","right":"Eta"},"Upsilondieresis":{"left":"Upsilon","right":"Upsilon"},"alphatonos":{"left":"omicron","right":"alpha"},"epsilontonos":{"left":"epsilon","right":"epsilon"},"etatonos":{"left":"eta","right":"eta"},"iotatonos":{"left":"iota","right":"iotatonos"},"upsilondieresistonos":{"left":"upsilon","right":"upsilon"},"alpha":{"left":"omicron","right":"alpha"},"beta":{"left":"eta","right":"omicron"},"gamma":{"left":"gamma","right":"gamma"},"delta":{"left":"omicron","right":"omicron"},"epsilon":{"left":"epsilon","right":"epsilon"},"eta":{"left":"eta","right":"eta"},"theta":{"left":"omicron","right":"omicron"},"iota":{"left":"iota","right":"iota"},"kappa":{"left":"kappa","right":"kappa"},"mu":{"left":"eta","right":"upsilon"},"nu":{"left":"gamma","right":"gamma"},"omicron":{"left":"omicron","right":"omicron"},"pi":{"left":"","right":"eta"},"rho":{"left":"eta","right":"omicron"},"sigmafinal":{"left":"omicron","right":""},"sigma":{"left":"omicron","right":""},"tau":{"left":"","right":"iota"},"upsilon":{"left":"upsilon","right":"upsilon"},"phi":{"left":"omicron","right":"omicron"},"chi":{"left":"gamma","right":"gamma"},"psi":{"left":"upsilon","right":"upsilon"},"omega":{"left":"omicron","right":"omega"},"iotadieresis":{"left":"iota","right":"iota"},"upsilondieresis":{"left":"upsilon","right":"upsilon"},"omicrontonos":{"left":"omicron","right":"omicron"},"upsilontonos":{"left":"upsilon","right":"upsilon"},"omegatonos":{"left":"omicron","right":"omega"},"Iegrave-cy":{"left":"H","right":"Ie-cy"},"Io-cy":{"left":"H","right":"Ie-cy"},"Gje-cy":{"left":"H","right":"Ge-cy"},"Eukrainian-cy":{"left":"O","right":"C"},"Dze-cy":{"left":"S","right":"S"},"I-cy":{"left":"H","right":"H"},"Yi-cy":{"left":"H","right":"H"},"Je-cy":{"left":"J","right":"J"},"Lje-cy":{"left":"","right":"Softsign-cy"},"Nje-cy":{"left":"H","right":"Softsign-cy"},"Tshe-cy":{"left":"T","right":""},"Kje-cy":{"left":"H","right":"Ka-cy"},"Iigrave-cy":{"left":"H","right":"Ii-cy"},"Ushort-cy":{"left":"Y","right":"U-cy"},"Dzhe-cy":{"left":"H","right":"H"},"A-cy":{"left":"A","right":"A"},"Be-cy":{"left":"Be-cy","right":""},"Ve-cy":{"left":"H","right":"B"},"Ge-cy":{"left":"H","right":"Ge-cy"},"De-cy":{"left":"De-cy","right":"De-cy"},"Ie-cy":{"left":"H","right":"Ie-cy"},"Ze-cy":{"left":"","right":"B"},"Ii-cy":{"left":"H","right":"Ii-cy"},"Iishort-cy":{"left":"H","right":"Ii-cy"},"Ka-cy":{"left":"H","right":"Ka-cy"},"El-cy":{"left":"","right":"H"},"En-cy":{"left":"H","right":"H"},"O-cy":{"left":"O","right":"O-cy"},"Pe-cy":{"left":"H","right":"H"},"Er-cy":{"left":"H","right":"P"},"Es-cy":{"left":"O","right":"C"},"Te-cy":{"left":"T","right":"Te-cy"},"U-cy":{"left":"Y","right":"U-cy"},"Ef-cy":{"left":"O","right":"O-cy"},"Tse-cy":{"left":"H","right":""},"Che-cy":{"left":"","right":"H"},"Sha-cy":{"left":"H","right":"H"},"Shcha-cy":{"left":"H","right":""},"Hardsign-cy":{"left":"","right":"Softsign-cy"},"Yeru-cy":{"left":"H","right":"H"},"Softsign-cy":{"left":"H","right":"Softsign-cy"},"Ereversed-cy":{"left":"","right":"O-cy"},"Iu-cy":{"left":"H","right":"O-cy"},"Ia-cy":{"left":"","right":"H"},"a-cy":{"left":"a","right":"a"},"be-cy":{"left":"o","right":"o"},"ve-cy":{"left":"en-cy","right":"ve-cy"},"ge-cy":{"left":"en-cy","right":"ge-cy"},"de-cy":{"left":"de-cy","right":"de-cy"},"ie-cy":{"left":"o","right":"ie-cy"},"zhe-cy":{"left":"zhe-cy","right":"zhe-cy"},"ze-cy":{"left":"ze-cy","right":"ze-cy"},"ii-cy":{"left":"en-cy","right":"en-cy"},"iishort-cy":{"left":"en-cy","right":"en-cy"},"ka-cy":{"left":"en-cy","right":"k"},"el-cy":{"left":"","right":"en-cy"},"em-cy":{"left":"","right":"en-cy"},"en-cy":{"left":"en-cy","right":"en-cy"},"o-cy":{"left":"o-cy","right":"o-cy"},"pe-cy":{"left":"en-cy","right":"en-cy"},"er-cy":{"left":"n","right":"o"},"es-cy":{"left":"o-cy","right":"c"},"te-cy":{"left":"te-cy","right":"te-cy"},"u-cy":{"left":"u-cy","right":"u-cy"},"ef-cy":{"left":"o-cy","right":"o-cy"},"tse-cy":{"left":"en-cy","right":""},"che-cy":{"left":"","right":"en-cy"},"sha-cy":{"left":"en-cy","right":"en-cy"},"shcha-cy":{"left":"en-cy","right":""},"hardsign-cy":{"left":"","right":"softsign-cy"},"yeru-cy":{"left":"en-cy","right":"en-cy"},"softsign-cy":{"left":"en-cy","right":"softsign-cy"},"ereversed-cy":{"left":"","right":"o-cy"},"iu-cy":{"left":"en-cy","right":"o-cy"},"ia-cy":{"left":"","right":"en-cy"},"iegrave-cy":{"left":"o","right":"ie-cy"},"io-cy":{"left":"o","right":"ie-cy"},"gje-cy":{"left":"en-cy","right":"ge-cy"},"eukrainian-cy":{"left":"o-cy","right":"c"},"dze-cy":{"left":"s","right":"s"},"i-cy":{"left":"i-cy","right":"i-cy"},"yi-cy":{"left":"i-cy","right":"i-cy"},"je-cy":{"left":"j","right":"i-cy"},"lje-cy":{"left":"","right":"softsign-cy"},"nje-cy":{"left":"en-cy","right":"softsign-cy"},"tshe-cy":{"left":"tshe-cy","right":"n"},"kje-cy":{"left":"en-cy","right":"k"},"iigrave-cy":{"left":"en-cy","right":"en-cy"},"ushort-cy":{"left":"u-cy","right":"u-cy"},"dzhe-cy":{"left":"en-cy","right":"en-cy"},"Geupturn-cy":{"left":"H","right":""},"geupturn-cy":{"left":"en-cy","right":""},"Bdotabove":{"left":"H","right":"B"},"bdotabove":{"left":"l","right":"o"},"Ddotabove":{"left":"H","right":"O"},"ddotabove":{"left":"o","right":"l"},"Fdotabove":{"left":"H","right":"F"},"fdotabove":{"left":"f","right":"f"},"mdotabove":{"left":"n","right":"n"},"Pdotabove":{"left":"H","right":"P"},"pdotabove":{"left":"n","right":"o"},"Sdotabove":{"left":"S","right":"S"},"sdotabove":{"left":"s","right":"s"},"Tdotabove":{"left":"T","right":"T"},"tdotabove":{"left":"t","right":"t"},"Wgrave":{"left":"W","right":"W"},"wgrave":{"left":"w","right":"w"},"Wacute":{"left":"W","right":"W"},"wacute":{"left":"w","right":"w"},"Wdieresis":{"left":"W","right":"W"},"wdieresis":{"left":"w","right":"w"},"Adotbelow":{"left":"A","right":"A"},"adotbelow":{"left":"a","right":"a"},"Ahookabove":{"left":"A","right":"A"},"ahookabove":{"left":"a","right":"a"},"Acircumflexacute":{"left":"A","right":"A"},"acircumflexacute":{"left":"a","right":"a"},"Acircumflexgrave":{"left":"A","right":"A"},"acircumflexgrave":{"left":"a","right":"a"},"Acircumflexhookabove":{"left":"A","right":"A"},"acircumflexhookabove":{"left":"a","right":"a"},"Acircumflextilde":{"left":"A","right":"A"},"acircumflextilde":{"left":"a","right":"a"},"Acircumflexdotbelow":{"left":"A","right":"A"},"acircumflexdotbelow":{"left":"a","right":"a"},"Abreveacute":{"left":"A","right":"A"},"abreveacute":{"left":"a","right":"a"},"Abrevegrave":{"left":"A","right":"A"},"abrevegrave":{"left":"a","right":"a"},"Abrevehookabove":{"left":"A","right":"A"},"abrevehookabove":{"left":"a","right":"a"},"Abrevetilde":{"left":"A","right":"A"},"abrevetilde":{"left":"a","right":"a"},"Abrevedotbelow":{"left":"A","right":"A"},"abrevedotbelow":{"left":"a","right":"a"},"Edotbelow":{"left":"H","right":"E"},"edotbelow":{"left":"o","right":"c"},"Ehookabove":{"left":"H","right":"E"},"ehookabove":{"left":"o","right":"c"},"Etilde":{"left":"H","right":"E"},"etilde":{"left":"o","right":"c"},"Ecircumflexacute":{"left":"H","right":"E"},"ecircumflexacute":{"left":"o","right":"c"},"Ecircumflexgrave":{"left":"H","right":"E"},"ecircumflexgrave":{"left":"o","right":"c"},"Ecircumflexhookabove":{"left":"H","right":"E"},"ecircumflexhookabove":{"left":"o","right":"c"},"Ecircumflextilde":{"left":"H","right":"E"},"ecircumflextilde":{"left":"o","right":"c"},"Ecircumflexdotbelow":{"left":"H","right":"E"},"ecircumflexdotbelow":{"left":"o","right":"c"},"Ihookabove":{"left":"H","right":"H"},"ihookabove":{"left":"i","right":"i"},"Idotbelow":{"left":"H","right":"H"},"idotbelow":{"left":"i","right":"i"},"Odotbelow":{"left":"O","right":"O"},"odotbelow":{"left":"o","right":"o"},"Ohookabove":{"left":"O","right":"O"},"ohookabove":{"left":"o","right":"o"},"Ocircumflexacute":{"left":"O","right":"O"},"ocircumflexacute":{"left":"o","right":"o"},"Ocircumflexgrave":{"left":"O","right":"O"},"ocircumflexgrave":{"left":"o","right":"o"},"Ocircumflexhookabove":{"left":"O","right":"O"},"ocircumflexhookabove":{"left":"o","right":"o"},"Ocircumflextilde":{"left":"O","right":"O"},"ocircumflextilde":{"left":"o","right":"o"},"Ocircumflexdotbelow":{"left":"O","right":"O"},"ocircumflexdotbelow":{"left":"o","right":"o"},"Ohornacute":{"left":"O","right":"O"},"ohornacute":{"left":"o","right":"o"},"Ohorngrave":{"left":"O","right":"O"},"ohorngrave":{"left":"o","right":"o"},"Ohornhookabove":{"left":"O","right":"O"},"ohornhookabove":{"left":"o","right":"o"},"Ohorntilde":{"left":"O","right":"O"},"ohorntilde":{"left":"o","right":"o"},"Ohorndotbelow":{"left":"O","right":"O"},"ohorndotbelow":{"left":"o","right":"o"},"Udotbelow":{"left":"U","right":"U"},"udotbelow":{"left":"u","right":"u"},"Uhookabove":{"left":"U","right":"U"},"uhookabove":{"left":"u","right":"u"},"Uhornacute":{"left":"U","right":"U"},"uhornacute":{"left":"u","right":"u"},"Uhorngrave":{"left":"U","right":"U"},"uhorngrave":{"left":"u","right":"u"},"Uhornhookabove":{"left":"U","right":"U"},"uhornhookabove":{"left":"u","right":"u"},"Uhorntilde":{"left":"U","right":"U"},"uhorntilde":{"left":"u","right":"u"},"Uhorndotbelow":{"left":"U","right":"U"},"uhorndotbelow":{"left":"u","right":"u"},"Ygrave":{"left":"Y","right":"Y"},"ygrave":{"left":"v","right":"v"},"Ydotbelow":{"left":"Y","right":"Y"},"ydotbelow":{"left":"v","right":"v"},"Yhookabove":{"left":"Y","right":"Y"},"yhookabove":{"left":"v","right":"v"},"Ytilde":{"left":"Y","right":"Y"},"ytilde":{"left":"v","right":"v"},"endash":{"left":"hyphen","right":"hyphen"},"emdash":{"left":"hyphen","right":"hyphen"},"quoteleft":{"left":"quoteleft","right":"quoteleft"},"quoteright":{"left":"quoteright","right":"quoteright"},"quotesinglbase":{"left":"period","right":"period"},"quotedblleft":{"left":"quoteleft","right":"quoteleft"},"quotedblright":{"left":"quoteright","right":"quoteright"},"quotedblbase":{"left":"period","right":"period"},"dagger":{"left":"dagger","right":"dagger"},"daggerdbl":{"left":"dagger","right":"dagger"},"ellipsis":{"left":"period","right":"period"},"guilsinglleft":{"left":"guilsinglleft","right":"guilsinglleft"},"guilsinglright":{"left":"guilsinglright","right":"guilsinglright"},"f_f":{"left":"f","right":"f"},"fi":{"left":"f","right":"l"},"fl":{"left":"f","right":"l"},"f_f_i":{"left":"f","right":"l"},"f_f_l":{"left":"f","right":"l"},"Lgeminada":{"left":"H","right":"L"},"Germandbls":{"left":"H","right":"S"},"Schwa":{"left":"O","right":"O"},"dotlessj":{"left":"j","right":"i"},"schwa":{"left":"o","right":"o"},"f_t":{"left":"f","right":"t"},"f_b":{"left":"f","right":"l"},"f_h":{"left":"f","right":"n"},"f_k":{"left":"f","right":"k"},"f_j":{"left":"f","right":"i"},"f_f_t":{"left":"f","right":"t"},"t_t":{"left":"t","right":"t"},"i.loclTRK":{"left":"i","right":"i"},"be-cy.loclSRB":{"left":"o","right":"o"},"zhe-cy.loclBGR":{"left":"zhe-cy","right":"zhe-cy"},"ka-cy.loclBGR":{"left":"l","right":"k"},"Lambda":{"left":"Alpha","right":"Alpha"},"sha-cy.loclBGR":{"left":"sha-cy.loclBGR","right":"u"},"tse-cy.loclBGR":{"left":"tse-cy.loclBGR","right":""},"de-cy.loclBGR":{"left":"de-cy","right":"de-cy"},"a.sc":{"left":"a.sc","right":"a.sc"},"b.sc":{"left":"h.sc","right":"b.sc"},"c.sc":{"left":"o.sc","right":"c.sc"},"d.sc":{"left":"h.sc","right":"o.sc"},"e.sc":{"left":"h.sc","right":"e.sc"},"f.sc":{"left":"h.sc","right":"f.sc"},"g.sc":{"left":"o.sc","right":"g.sc"},"h.sc":{"left":"h.sc","right":"h.sc"},"i.sc":{"left":"h.sc","right":"h.sc"},"j.sc":{"left":"j.sc","right":"u.sc"},"k.sc":{"left":"h.sc","right":"k.sc"},"l.sc":{"left":"h.sc","right":"l.sc"},"n.sc":{"left":"h.sc","right":"n.sc"},"o.sc":{"left":"o.sc","right":"o.sc"},"p.sc":{"left":"h.sc","right":"p.sc"},"q.sc":{"left":"o.sc","right":"o.sc"},"r.sc":{"left":"h.sc","right":"r.sc"},"s.sc":{"left":"s.sc","right":"s.sc"},"t.sc":{"left":"t.sc","right":"t.sc"},"u.sc":{"left":"u.sc","right":"u.sc"},"v.sc":{"left":"w.sc","right":"w.sc"},"w.sc":{"left":"w.sc","right":"w.sc"},"y.sc":{"left":"y.sc","right":"y.sc"},"z.sc":{"left":"z.sc","right":"z.sc"},"ae.sc":{"left":"ae.sc","right":"e.sc"},"oe.sc":{"left":"o.sc","right":"e.sc"},"oslash.sc":{"left":"o.sc","right":"o.sc"},"thorn.sc":{"left":"h.sc","right":"p.sc"},"eth.sc":{"left":"","right":"o.sc"},"lslash.sc":{"left":"","right":"l.sc"},"hbar.sc":{"left":"","right":"h.sc"},"dcroat.sc":{"left":"h.sc","right":""},"eng.sc":{"left":"h.sc","right":""},"germandbls.sc":{"left":"h.sc","right":"germandbls.sc"},"parenleft.sc":{"left":"parenleft.sc","right":"parenleft.sc"},"parenright.sc":{"left":"parenright.sc","right":"parenright.sc"},"bracketleft.sc":{"left":"parenleft.sc","right":"parenleft.sc"},"bracketright.sc":{"left":"parenright.sc","right":"parenright.sc"},"agrave.sc":{"left":"a.sc","right":"a.sc"},"aacute.sc":{"left":"a.sc","right":"a.sc"},"acircumflex.sc":{"left":"a.sc","right":"a.sc"},"atilde.sc":{"left":"a.sc","right":"a.sc"},"adieresis.sc":{"left":"a.sc","right":"a.sc"},"aring.sc":{"left":"a.sc","right":"a.sc"},"ccedilla.sc":{"left":"o.sc","right":"c.sc"},"egrave.sc":{"left":"h.sc","right":"e.sc"},"eacute.sc":{"left":"h.sc","right":"e.sc"},"ecircumflex.sc":{"left":"h.sc","right":"e.sc"},"edieresis.sc":{"left":"h.sc","right":"e.sc"},"igrave.sc":{"left":"h.sc","right":"h.sc"},"iacute.sc":{"left":"h.sc","right":"h.sc"},"icircumflex.sc":{"left":"h.sc","right":"h.sc"},"idieresis.sc":{"left":"h.sc","right":"h.sc"},"ntilde.sc":{"left":"h.sc","right":"n.sc"},"ograve.sc":{"left":"o.sc","right":"o.sc"},"oacute.sc":{"left":"o.sc","right":"o.sc"},"ocircumflex.sc":{"left":"o.sc","right":"o.sc"},"otilde.sc":{"left":"o.sc","right":"o.sc"},"odieresis.sc":{"left":"o.sc","right":"o.sc"},"ugrave.sc":{"left":"u.sc","right":"u.sc"},"uacute.sc":{"left":"u.sc","right":"u.sc"},"ucircumflex.sc":{"left":"u.sc","right":"u.sc"},"udieresis.sc":{"left":"u.sc","right":"u.sc"},"yacute.sc":{"left":"y.sc","right":"y.sc"},"ydieresis.sc":{"left":"y.sc","right":"y.sc"},"amacron.sc":{"left":"a.sc","right":"a.sc"},"abreve.sc":{"left":"a.sc","right":"a.sc"},"aogonek.sc":{"left":"a.sc","right":"a.sc"},"cacute.sc":{"left":"o.sc","right":"c.sc"},"ccircumflex.sc":{"left":"o.sc","right":"c.sc"},"cdotaccent.sc":{"left":"o.sc","right":"c.sc"},"ccaron.sc":{"left":"o.sc","right":"c.sc"},"dcaron.sc":{"left":"h.sc","right":"o.sc"},"emacron.sc":{"left":"h.sc","right":"e.sc"},"ebreve.sc":{"left":"h.sc","right":"e.sc"},"edotaccent.sc":{"left":"h.sc","right":"e.sc"},"eogonek.sc":{"left":"h.sc","right":"e.sc"},"ecaron.sc":{"left":"h.sc","right":"e.sc"},"gcircumflex.sc":{"left":"o.sc","right":"g.sc"},"gbreve.sc":{"left":"o.sc","right":"g.sc"},"gdotaccent.sc":{"left":"o.sc","right":"g.sc"},"gcommaaccent.sc":{"left":"o.sc","right":"g.sc"},"hcircumflex.sc":{"left":"h.sc","right":"h.sc"},"itilde.sc":{"left":"h.sc","right":"h.sc"},"imacron.sc":{"left":"h.sc","right":"h.sc"},"ibreve.sc":{"left":"h.sc","right":"h.sc"},"iogonek.sc":{"left":"h.sc","right":"h.sc"},"jcircumflex.sc":{"left":"j.sc","right":"u.sc"},"kcommaaccent.sc":{"left":"h.sc","right":"k.sc"},"lacute.sc":{"left":"h.sc","right":"l.sc"},"lcommaaccent.sc":{"left":"h.sc","right":"l.sc"},"lcaron.sc":{"left":"h.sc","right":"l.sc"},"nacute.sc":{"left":"h.sc","right":"n.sc"},"ncommaaccent.sc":{"left":"h.sc","right":"n.sc"},"ncaron.sc":{"left":"h.sc","right":"n.sc"},"omacron.sc":{"left":"o.sc","right":"o.sc"},"obreve.sc":{"left":"o.sc","right":"o.sc"},"ohungarumlaut.sc":{"left":"o.sc","right":"o.sc"},"racute.sc":{"left":"h.sc","right":"r.sc"},"rcommaaccent.sc":{"left":"h.sc","right":"r.sc"},"rcaron.sc":{"left":"h.sc","right":"r.sc"},"sacute.sc":{"left":"s.sc","right":"s.sc"},"scircumflex.sc":{"left":"s.sc","right":"s.sc"},"scedilla.sc":{"left":"s.sc","right":"s.sc"},"scaron.sc":{"left":"s.sc","right":"s.sc"},"tcedilla.sc":{"left":"t.sc","right":"t.sc"},"tcaron.sc":{"left":"t.sc","right":"t.sc"},"utilde.sc":{"left":"u.sc","right":"u.sc"},"umacron.sc":{"left":"u.sc","right":"u.sc"},"ubreve.sc":{"left":"u.sc","right":"u.sc"},"uring.sc":{"left":"u.sc","right":"u.sc"},"uhungarumlaut.sc":{"left":"u.sc","right":"u.sc"},"uogonek.sc":{"left":"u.sc","right":"u.sc"},"wcircumflex.sc":{"left":"w.sc","right":"w.sc"},"ycircumflex.sc":{"left":"y.sc","right":"y.sc"},"zacute.sc":{"left":"z.sc","right":"z.sc"},"zdotaccent.sc":{"left":"z.sc","right":"z.sc"},"zcaron.sc":{"left":"z.sc","right":"z.sc"},"bdotabove.sc":{"left":"h.sc","right":"b.sc"},"ddotabove.sc":{"left":"h.sc","right":"o.sc"},"fdotabove.sc":{"left":"h.sc","right":"f.sc"},"pdotabove.sc":{"left":"h.sc","right":"p.sc"},"sdotabove.sc":{"left":"s.sc","right":"s.sc"},"tdotabove.sc":{"left":"t.sc","right":"t.sc"},"wgrave.sc":{"left":"w.sc","right":"w.sc"},"wacute.sc":{"left":"w.sc","right":"w.sc"},"wdieresis.sc":{"left":"w.sc","right":"w.sc"},"adotbelow.sc":{"left":"a.sc","right":"a.sc"},"ahookabove.sc":{"left":"a.sc","right":"a.sc"},"acircumflexacute.sc":{"left":"a.sc","right":"a.sc"},"acircumflexgrave.sc":{"left":"a.sc","right":"a.sc"},"acircumflexhookabove.sc":{"left":"a.sc","right":"a.sc"},"acircumflextilde.sc":{"left":"a.sc","right":"a.sc"},"acircumflexdotbelow.sc":{"left":"a.sc","right":"a.sc"},"abreveacute.sc":{"left":"a.sc","right":"a.sc"},"abrevegrave.sc":{"left":"a.sc","right":"a.sc"},"abrevehookabove.sc":{"left":"a.sc","right":"a.sc"},"abrevetilde.sc":{"left":"a.sc","right":"a.sc"},"abrevedotbelow.sc":{"left":"a.sc","right":"a.sc"},"edotbelow.sc":{"left":"h.sc","right":"e.sc"},"ehookabove.sc":{"left":"h.sc","right":"e.sc"},"etilde.sc":{"left":"h.sc","right":"e.sc"},"ecircumflexacute.sc":{"left":"h.sc","right":"e.sc"},"ecircumflexgrave.sc":{"left":"h.sc","right":"e.sc"},"ecircumflexhookabove.sc":{"left":"h.sc","right":"e.sc"},"ecircumflextilde.sc":{"left":"h.sc","right":"e.sc"},"ecircumflexdotbelow.sc":{"left":"h.sc","right":"e.sc"},"ihookabove.sc":{"left":"h.sc","right":"h.sc"},"idotbelow.sc":{"left":"h.sc","right":"h.sc"},"odotbelow.sc":{"left":"o.sc","right":"o.sc"},"ohookabove.sc":{"left":"o.sc","right":"o.sc"},"ocircumflexacute.sc":{"left":"o.sc","right":"o.sc"},"ocircumflexgrave.sc":{"left":"o.sc","right":"o.sc"},"ocircumflexhookabove.sc":{"left":"o.sc","right":"o.sc"},"ocircumflextilde.sc":{"left":"o.sc","right":"o.sc"},"ocircumflexdotbelow.sc":{"left":"o.sc","right":"o.sc"},"ohornacute.sc":{"left":"o.sc","right":"o.sc"},"ohorngrave.sc":{"left":"o.sc","right":"o.sc"},"ohornhookabove.sc":{"left":"o.sc","right":"o.sc"},"ohorntilde.sc":{"left":"o.sc","right":"o.sc"},"ohorndotbelow.sc":{"left":"o.sc","right":"o.sc"},"udotbelow.sc":{"left":"u.sc","right":"u.sc"},"uhookabove.sc":{"left":"u.sc","right":"u.sc"},"uhornacute.sc":{"left":"u.sc","right":"u.sc"},"uhorngrave.sc":{"left":"u.sc","right":"u.sc"},"uhornhookabove.sc":{"left":"u.sc","right":"u.sc"},"uhorntilde.sc":{"left":"u.sc","right":"u.sc"},"uhorndotbelow.sc":{"left":"u.sc","right":"u.sc"},"ygrave.sc":{"left":"y.sc","right":"y.sc"},"ydotbelow.sc":{"left":"y.sc","right":"y.sc"},"yhookabove.sc":{"left":"y.sc","right":"y.sc"},"ytilde.sc":{"left":"y.sc","right":"y.sc"}},"groupOrders":{"right:L":["L","Lacute","Lcommaaccent","Lslash","Lcaron","Lgeminada"],"left:H":["H","B","D","E","F","I","K","L","N","P","R","Egrave","Eacute","Ecircumflex","Edieresis","Igrave","Iacute","Icircumflex","Idieresis","Ntilde","Thorn","Dcaron","Emacron","Ebreve","Edotaccent","Eogonek","Ecaron","Hcircumflex","Itilde","Imacron","Ibreve","Iogonek","Idotaccent","IJ","Kcommaaccent","Lacute","Lcommaaccent","Lcaron","Ldot","Nacute","Ncommaaccent","Ncaron","Eng","Racute","Rcommaaccent","Rcaron","Iegrave-cy","Io-cy","Gje-cy","I-cy","Yi-cy","Nje-cy","Kje-cy","Iigrave-cy","Dzhe-cy","Ve-cy","Ge-cy","Ie-cy","Ii-cy","Iishort-cy","Ka-cy","En-cy","Pe-cy","Er-cy","Tse-cy","Sha-cy","Shcha-cy","Yeru-cy","Softsign-cy","Iu-cy","Geupturn-cy","Bdotabove","Ddotabove","Fdotabove","Pdotabove","Edotbelow","Ehookabove","Etilde","Ecircumflexacute","Ecircumflexgrave","Ecircumflexhookabove","Ecircumflextilde","Ecircumflexdotbelow","Ihookabove","Idotbelow","Lgeminada","Germandbls"],"left:o":["o","c","d","e","q","ccedilla","egrave","eacute","ecircumflex","edieresis","eth","ograve","oacute","ocircumflex","otilde","odieresis","oslash","cacute","ccircumflex","cdotaccent","ccaron","dcaron","dcroat","emacron","ebreve","edotaccent","eogonek","ecaron","omacron","obreve","ohungarumlaut","oe","ohorn","be-cy","ie-cy","iegrave-cy","io-cy","ddotabove","edotbelow","ehookabove","etilde","ecircumflexacute","ecircumflexgrave","ecircumflexhookabove","ecircumflextilde","ecircumflexdotbelow","odotbelow","ohookabove","ocircumflexacute","ocircumflexgrave","ocircumflexhookabove","ocircumflextilde","ocircumflexdotbelow","ohornacute","ohorngrave","ohornhookabove","ohorntilde","ohorndotbelow","schwa","be-cy.loclSRB"],"left:h.sc":["h.sc","b.sc","d.sc","e.sc","f.sc","i.sc","k.sc","l.sc","n.sc","p.sc","r.sc","thorn.sc","dcroat.sc","eng.sc","germandbls.sc","egrave.sc","eacute.sc","ecircumflex.sc","edieresis.sc","igrave.sc","iacute.sc","icircumflex.sc","idieresis.sc","ntilde.sc","dcaron.sc","emacron.sc","ebreve.sc","edotaccent.sc","eogonek.sc","ecaron.sc","hcircumflex.sc","itilde.sc","imacron.sc","ibreve.sc","iogonek.sc","kcommaaccent.sc","lacute.sc","lcommaaccent.sc","lcaron.sc","nacute.sc","ncommaaccent.sc","ncaron.sc","racute.sc","rcommaaccent.sc","rcaron.sc","bdotabove.sc","ddotabove.sc","fdotabove.sc","pdotabove.sc","edotbelow.sc","ehookabove.sc","etilde.sc","ecircumflexacute.sc","ecircumflexgrave.sc","ecircumflexhookabove.sc","ecircumflextilde.sc","ecircumflexdotbelow.sc","ihookabove.sc","idotbelow.sc"],"left:O":["O","C","G","Q","Ccedilla","Ograve","Oacute","Ocircumflex","Otilde","Odieresis","Oslash","Cacute","Ccircumflex","Cdotaccent","Ccaron","Gcircumflex","Gbreve","Gdotaccent","Gcommaaccent","Omacron","Obreve","Ohungarumlaut","OE","Ohorn","Eukrainian-cy","O-cy","Es-cy","Ef-cy","Odotbelow","Ohookabove","Ocircumflexacute","Ocircumflexgrave","Ocircumflexhookabove","Ocircumflextilde","Ocircumflexdotbelow","Ohornacute","Ohorngrave","Ohornhookabove","Ohorntilde","Ohorndotbelow","Schwa"],"left:o.sc":["o.sc","c.sc","g.sc","q.sc","oe.sc","oslash.sc","ccedilla.sc","ograve.sc","oacute.sc","ocircumflex.sc","otilde.sc","odieresis.sc","cacute.sc","ccircumflex.sc","cdotaccent.sc","ccaron.sc","gcircumflex.sc","gbreve.sc","gdotaccent.sc","gcommaaccent.sc","omacron.sc","obreve.sc","ohungarumlaut.sc","odotbelow.sc","ohookabove.sc","ocircumflexacute.sc","ocircumflexgrave.sc","ocircumflexhookabove.sc","ocircumflextilde.sc","ocircumflexdotbelow.sc","ohornacute.sc","ohorngrave.sc","ohornhookabove.sc","ohorntilde.sc","ohorndotbelow.sc"],"right:o":["o","b","p","eth","ograve","oacute","ocircumflex","otilde","odieresis","oslash","thorn","omacron","obreve","ohungarumlaut","be-cy","er-cy","bdotabove","pdotabove","odotbelow","ohookabove","ocircumflexacute","ocircumflexgrave","ocircumflexhookabove","ocircumflextilde","ocircumflexdotbelow","ohornacute","ohorngrave","ohornhookabove","ohorntilde","ohorndotbelow","schwa","be-cy.loclSRB"],"right:O":["O","D","Q","Eth","Ograve","Oacute","Ocircumflex","Otilde","Odieresis","Oslash","Dcaron","Dcroat","Omacron","Obreve","Ohungarumlaut","Ddotabove","Odotbelow","Ohookabove","Ocircumflexacute","Ocircumflexgrave","Ocircumflexhookabove","Ocircumflextilde","Ocircumflexdotbelow","Ohornacute","Ohorngrave","Ohornhookabove","Ohorntilde","Ohorndotbelow","Schwa"],"right:c":["c","e","ae","ccedilla","egrave","eacute","ecircumflex","edieresis","cacute","ccircumflex","cdotaccent","ccaron","emacron","ebreve","edotaccent","eogonek","ecaron","oe","es-cy","eukrainian-cy","edotbelow","ehookabove","etilde","ecircumflexacute","ecircumflexgrave","ecircumflexhookabove","ecircumflextilde","ecircumflexdotbelow"],"right:o.sc":["o.sc","d.sc","q.sc","oslash.sc","eth.sc","ograve.sc","oacute.sc","ocircumflex.sc","otilde.sc","odieresis.sc","dcaron.sc","omacron.sc","obreve.sc","ohungarumlaut.sc","ddotabove.sc","odotbelow.sc","ohookabove.sc","ocircumflexacute.sc","ocircumflexgrave.sc","ocircumflexhookabove.sc","ocircumflextilde.sc","ocircumflexdotbelow.sc","ohornacute.sc","ohorngrave.sc","ohornhookabove.sc","ohorntilde.sc","ohorndotbelow.sc"],"right:H":["H","I","Igrave","Iacute","Icircumflex","Idieresis","Hcircumflex","Hbar","Itilde","Imacron","Ibreve","Iogonek","Idotaccent","I-cy","Yi-cy","Dzhe-cy","El-cy","En-cy","Pe-cy","Che-cy","Sha-cy","Yeru-cy","Ia-cy","Ihookabove","Idotbelow"],"left:a":["a","agrave","aacute","acircumflex","atilde","adieresis","aring","ae","amacron","abreve","aogonek","a-cy","adotbelow","ahookabove","acircumflexacute","acircumflexgrave","acircumflexhookabove","acircumflextilde","acircumflexdotbelow","abreveacute","abrevegrave","abrevehookabove","abrevetilde","abrevedotbelow"],"left:A":["A","Agrave","Aacute","Acircumflex","Atilde","Adieresis","Aring","Amacron","Abreve","Aogonek","A-cy","Adotbelow","Ahookabove","Acircumflexacute","Acircumflexgrave","Acircumflexhookabove","Acircumflextilde","Acircumflexdotbelow","Abreveacute","Abrevegrave","Abrevehookabove","Abrevetilde","Abrevedotbelow"],"right:A":["A","Agrave","Aacute","Acircumflex","Atilde","Adieresis","Aring","Amacron","Abreve","Aogonek","A-cy","Adotbelow","Ahookabove","Acircumflexacute","Acircumflexgrave","Acircumflexhookabove","Acircumflextilde","Acircumflexdotbelow","Abreveacute","Abrevegrave","Abrevehookabove","Abrevetilde","Abrevedotbelow"],"right:a":["a","agrave","aacute","acircumflex","atilde","adieresis","aring","amacron","abreve","aogonek","a-cy","adotbelow","ahookabove","acircumflexacute","acircumflexgrave","acircumflexhookabove","acircumflextilde","acircumflexdotbelow","abreveacute","abrevegrave","abrevehookabove","abrevetilde","abrevedotbelow"],"left:a.sc":["a.sc","agrave.sc","aacute.sc","acircumflex.sc","atilde.sc","adieresis.sc","aring.sc","amacron.sc","abreve.sc","aogonek.sc","adotbelow.sc","ahookabove.sc","acircumflexacute.sc","acircumflexgrave.sc","acircumflexhookabove.sc","acircumflextilde.sc","acircumflexdotbelow.sc","abreveacute.sc","abrevegrave.sc","abrevehookabove.sc","abrevetilde.sc","abrevedotbelow.sc"],"right:a.sc":["a.sc","agrave.sc","aacute.sc","acircumflex.sc","atilde.sc","adieresis.sc","aring.sc","amacron.sc","abreve.sc","aogonek.sc","adotbelow.sc","ahookabove.sc","acircumflexacute.sc","acircumflexgrave.sc","acircumflexhookabove.sc","acircumflextilde.sc","acircumflexdotbelow.sc","abreveacute.sc","abrevegrave.sc","abrevehookabove.sc","abrevetilde.sc","abrevedotbelow.sc"],"right:E":["E","AE","Egrave","Eacute","Ecircumflex","Edieresis","Emacron","Ebreve","Edotaccent","Eogonek","Ecaron","OE","Sigma","Edotbelow","Ehookabove","Etilde","Ecircumflexacute","Ecircumflexgrave","Ecircumflexhookabove","Ecircumflextilde","Ecircumflexdotbelow"],"right:e.sc":["e.sc","ae.sc","oe.sc","egrave.sc","eacute.sc","ecircumflex.sc","edieresis.sc","emacron.sc","ebreve.sc","edotaccent.sc","eogonek.sc","ecaron.sc","edotbelow.sc","ehookabove.sc","etilde.sc","ecircumflexacute.sc","ecircumflexgrave.sc","ecircumflexhookabove.sc","ecircumflextilde.sc","ecircumflexdotbelow.sc"],"right:u.sc":["u.sc","j.sc","ugrave.sc","uacute.sc","ucircumflex.sc","udieresis.sc","jcircumflex.sc","utilde.sc","umacron.sc","ubreve.sc","uring.sc","uhungarumlaut.sc","uogonek.sc","udotbelow.sc","uhookabove.sc","uhornacute.sc","uhorngrave.sc","uhornhookabove.sc","uhorntilde.sc","uhorndotbelow.sc"],"left:U":["U","Ugrave","Uacute","Ucircumflex","Udieresis","Utilde","Umacron","Ubreve","Uring","Uhungarumlaut","Uogonek","Uhorn","Udotbelow","Uhookabove","Uhornacute","Uhorngrave","Uhornhookabove","Uhorntilde","Uhorndotbelow"],"left:en-cy":["en-cy","ve-cy","ge-cy","ii-cy","iishort-cy","ka-cy","pe-cy","tse-cy","sha-cy","shcha-cy","yeru-cy","softsign-cy","iu-cy","gje-cy","nje-cy","kje-cy","iigrave-cy","dzhe-cy","geupturn-cy"],"left:u":["u","ugrave","uacute","ucircumflex","udieresis","utilde","umacron","ubreve","uring","uhungarumlaut","uogonek","uhorn","udotbelow","uhookabove","uhornacute","uhorngrave","uhornhookabove","uhorntilde","uhorndotbelow"],"right:U":["U","Ugrave","Uacute","Ucircumflex","Udieresis","IJ","Utilde","Umacron","Ubreve","Uring","Uhungarumlaut","Uogonek","Udotbelow","Uhookabove","Uhornacute","Uhorngrave","Uhornhookabove","Uhorntilde","Uhorndotbelow"],"right:i":["i","j","q","igrave","iacute","icircumflex","idieresis","itilde","imacron","ibreve","iogonek","dotlessi","ij","jcircumflex","ihookabove","idotbelow","dotlessj","f_j","i.loclTRK"],"right:u":["u","ugrave","uacute","ucircumflex","udieresis","utilde","umacron","ubreve","uring","uhungarumlaut","uogonek","udotbelow","uhookabove","uhornacute","uhorngrave","uhornhookabove","uhorntilde","uhorndotbelow","sha-cy.loclBGR"],"left:u.sc":["u.sc","ugrave.sc","uacute.sc","ucircumflex.sc","udieresis.sc","utilde.sc","umacron.sc","ubreve.sc","uring.sc","uhungarumlaut.sc","uogonek.sc","udotbelow.sc","uhookabove.sc","uhornacute.sc","uhorngrave.sc","uhornhookabove.sc","uhorntilde.sc","uhorndotbelow.sc"],"left:n":["n","m","p","r","ntilde","kgreenlandic","nacute","ncommaaccent","ncaron","eng","racute","rcommaaccent","rcaron","er-cy","mdotabove","pdotabove"],"left:f":["f","longs","fdotabove","f_f","fi","fl","f_f_i","f_f_l","f_t","f_b","f_h","f_k","f_j","f_f_t"],"left:i":["i","igrave","iacute","icircumflex","idieresis","itilde","imacron","ibreve","iogonek","dotlessi","ij","ihookabove","idotbelow","i.loclTRK"],"left:l":["l","b","h","k","germandbls","thorn","hcircumflex","kcommaaccent","lacute","lcommaaccent","lcaron","ldot","bdotabove","ka-cy.loclBGR"],"right:h.sc":["h.sc","i.sc","hbar.sc","igrave.sc","iacute.sc","icircumflex.sc","idieresis.sc","hcircumflex.sc","itilde.sc","imacron.sc","ibreve.sc","iogonek.sc","ihookabove.sc","idotbelow.sc"],"left:Eta":["Eta","Epsilontonos","Etatonos","Iotatonos","Beta","Gamma","Epsilon","Iota","Kappa","Nu","Pi","Rho","Iotadieresis"],"right:l":["l","d","dcaron","lacute","lcommaaccent","lcaron","lslash","ddotabove","fi","fl","f_f_i","f_f_l","f_b"],"right:en-cy":["en-cy","ii-cy","iishort-cy","el-cy","em-cy","pe-cy","che-cy","sha-cy","yeru-cy","ia-cy","iigrave-cy","dzhe-cy"],"right:n":["n","h","m","ntilde","hcircumflex","hbar","nacute","ncommaaccent","ncaron","tshe-cy","mdotabove","f_h"],"left:omicron":["omicron","alphatonos","alpha","delta","theta","sigmafinal","sigma","phi","omega","omicrontonos","omegatonos"],"left:Y":["Y","Yacute","Ycircumflex","Ydieresis","Ushort-cy","U-cy","Ygrave","Ydotbelow","Yhookabove","Ytilde"],"left:v":["v","y","yacute","ydieresis","ycircumflex","ygrave","ydotbelow","yhookabove","ytilde"],"right:v":["v","y","yacute","ydieresis","ycircumflex","ygrave","ydotbelow","yhookabove","ytilde"],"left:T":["T","Tcedilla","Tcaron","Tbar","Tau","Tshe-cy","Te-cy","Tdotabove"],"left:y.sc":["y.sc","yacute.sc","ydieresis.sc","ycircumflex.sc","ygrave.sc","ydotbelow.sc","yhookabove.sc","ytilde.sc"],"right:C":["C","Ccedilla","Cacute","Ccircumflex","Cdotaccent","Ccaron","Eukrainian-cy","Es-cy"],"right:S":["S","Sacute","Scircumflex","Scedilla","Scaron","Dze-cy","Sdotabove","Germandbls"],"right:Y":["Y","Yacute","Ycircumflex","Ydieresis","Ygrave","Ydotbelow","Yhookabove","Ytilde"],"right:s":["s","germandbls","sacute","scircumflex","scedilla","scaron","dze-cy","sdotabove"],"right:y.sc":["y.sc","yacute.sc","ydieresis.sc","ycircumflex.sc","ygrave.sc","ydotbelow.sc","yhookabove.sc","ytilde.sc"],"left:S":["S","Sacute","Scircumflex","Scedilla","Scaron","Dze-cy","Sdotabove"],"left:s":["s","sacute","scircumflex","scedilla","scaron","dze-cy","sdotabove"],"right:N":["N","Ntilde","Nacute","Ncommaaccent","Ncaron","Eng","Nu"],"right:k":["k","kcommaaccent","kgreenlandic","ka-cy","kje-cy","f_k","ka-cy.loclBGR"],"right:omicron":["omicron","beta","delta","theta","rho","phi","omicrontonos"],"right:t":["t","tcaron","tbar","tdotabove","f_t","f_f_t","t_t"],"left:W":["W","V","Wcircumflex","Wgrave","Wacute","Wdieresis"],"left:s.sc":["s.sc","sacute.sc","scircumflex.sc","scedilla.sc","scaron.sc","sdotabove.sc"],"left:t":["t","tcedilla","tcaron","tbar","tdotabove","t_t"],"left:w.sc":["w.sc","v.sc","wcircumflex.sc","wgrave.sc","wacute.sc","wdieresis.sc"],"right:Eta":["Eta","Etatonos","Iotatonos","Iota","Pi","Iotadieresis"],"right:T":["T","Tcedilla","Tcaron","Tbar","Tau","Tdotabove"],"right:W":["W","V","Wcircumflex","Wgrave","Wacute","Wdieresis"],"right:c.sc":["c.sc","ccedilla.sc","cacute.sc","ccircumflex.sc","cdotaccent.sc","ccaron.sc"],"right:s.sc":["s.sc","sacute.sc","scircumflex.sc","scedilla.sc","scaron.sc","sdotabove.sc"],"right:upsilon":["upsilon","upsilondieresistonos","mu","psi","upsilondieresis","upsilontonos"],"right:w.sc":["w.sc","v.sc","wcircumflex.sc","wgrave.sc","wacute.sc","wdieresis.sc"],"left:Z":["Z","Zacute","Zdotaccent","Zcaron","Zeta"],"left:eta":["eta","etatonos","beta","mu","rho"],"left:g":["g","gcircumflex","gbreve","gdotaccent","gcommaaccent"],"left:period":["period","comma","quotesinglbase","quotedblbase","ellipsis"],"left:upsilon":["upsilon","upsilondieresistonos","psi","upsilondieresis","upsilontonos"],"left:w":["w","wcircumflex","wgrave","wacute","wdieresis"],"right:B":["B","Beta","Ve-cy","Ze-cy","Bdotabove"],"right:G":["G","Gcircumflex","Gbreve","Gdotaccent","Gcommaaccent"],"right:P":["P","Thorn","Rho","Er-cy","Pdotabove"],"right:Z":["Z","Zacute","Zdotaccent","Zcaron","Zeta"],"right:g":["g","gcircumflex","gbreve","gdotaccent","gcommaaccent"],"right:g.sc":["g.sc","gcircumflex.sc","gbreve.sc","gdotaccent.sc","gcommaaccent.sc"],"right:l.sc":["l.sc","lslash.sc","lacute.sc","lcommaaccent.sc","lcaron.sc"],"right:n.sc":["n.sc","ntilde.sc","nacute.sc","ncommaaccent.sc","ncaron.sc"],"right:period":["period","comma","quotesinglbase","quotedblbase","ellipsis"],"right:w":["w","wcircumflex","wgrave","wacute","wdieresis"],"left:Alpha":["Alpha","Alphatonos","Delta","Lambda"],"left:Omicron":["Omicron","Omicrontonos","Theta","Phi"],"left:iota":["iota","iotadieresistonos","iotatonos","iotadieresis"],"left:j":["j","jcircumflex","je-cy","dotlessj"],"left:o-cy":["o-cy","es-cy","ef-cy","eukrainian-cy"],"left:t.sc":["t.sc","tcedilla.sc","tcaron.sc","tdotabove.sc"],"left:z":["z","zacute","zdotaccent","zcaron"]},"unicodeNames":{"32":"space","33":"exclam","34":"quotedbl","35":"numbersign","36":"dollar","37":"percent","38":"ampersand","39":"quotesingle","40":"parenleft","41":"parenright","42":"asterisk","43":"plus","44":"comma","45":"hyphen","46":"period","47":"slash","48":"zero","49":"one","50":"two","51":"three","52":"four","53":"five","54":"six","55":"seven","56":"eight","57":"nine","58":"colon","59":"semicolon","60":"less","61":"equal","62":"greater","63":"question","64":"at","65":"A","66":"B","67":"C","68":"D","69":"E","70":"F","71":"G","72":"H","73":"I","74":"J","75":"K","76":"L","77":"M","78":"N","79":"O","80":"P","81":"Q","82":"R","83":"S","84":"T","85":"U","86":"V","87":"W","88":"X","89":"Y","90":"Z","91":"bracketleft","92":"backslash","93":"bracketright","94":"asciicircum","95":"underscore","96":"grave","97":"a","98":"b","99":"c","100":"d","101":"e","102":"f","103":"g","104":"h","105":"i","106":"j","107":"k","108":"l","109":"m","110":"n","111":"o","112":"p","113":"q","114":"r","115":"s","116":"t","117":"u","118":"v","119":"w","120":"x","121":"y","122":"z","123":"braceleft","124":"bar","125":"braceright","126":"asciitilde","160":"uni00A0","161":"exclamdown","162":"cent","163":"sterling","164":"currency","165":"yen","166":"brokenbar","167":"section","168":"dieresis","169":"copyright","170":"ordfeminine","171":"guillemotleft","172":"logicalnot","173":"uni00AD","174":"registered","175":"macron","176":"degree","177":"plusminus","178":"uni00B2","179":"uni00B3","180":"acute","181":"mu","182":"paragraph","183":"periodcentered","184":"cedilla","185":"uni00B9","186":"ordmasculine","187":"guillemotright","188":"onequarter","189":"onehalf","190":"threequarters","191":"questiondown","192":"Agrave","193":"Aacute","194":"Acircumflex","195":"Atilde","196":"Adieresis","197":"Aring","198":"AE","199":"Ccedilla","200":"Egrave","201":"Eacute","202":"Ecircumflex","203":"Edieresis","204":"Igrave","205":"Iacute","206":"Icircumflex","207":"Idieresis","208":"Eth","209":"Ntilde","210":"Ograve","211":"Oacute","212":"Ocircumflex","213":"Otilde","214":"Odieresis","215":"multiply","216":"Oslash","217":"Ugrave","218":"Uacute","219":"Ucircumflex","220":"Udieresis","221":"Yacute","222":"Thorn","223":"germandbls","224":"agrave","225":"aacute","226":"acircumflex","227":"atilde","228":"adieresis","229":"aring","230":"ae","231":"ccedilla","232":"egrave","233":"eacute","234":"ecircumflex","235":"edieresis","236":"igrave","237":"iacute","238":"icircumflex","239":"idieresis","240":"eth","241":"ntilde","242":"ograve","243":"oacute","244":"ocircumflex","245":"otilde","246":"odieresis","247":"divide","248":"oslash","249":"ugrave","250":"uacute","251":"ucircumflex","252":"udieresis","253":"yacute","254":"thorn","255":"ydieresis","256":"Amacron","257":"amacron","258":"Abreve","259":"abreve","260":"Aogonek","261":"aogonek","262":"Cacute","263":"cacute","264":"Ccircumflex","265":"ccircumflex","266":"Cdotaccent","267":"cdotaccent","268":"Ccaron","269":"ccaron","270":"Dcaron","271":"dcaron","272":"Dcroat","273":"dcroat","274":"Emacron","275":"emacron","276":"Ebreve","277":"ebreve","278":"Edotaccent","279":"edotaccent","280":"Eogonek","281":"eogonek","282":"Ecaron","283":"ecaron","284":"Gcircumflex","285":"gcircumflex","286":"Gbreve","287":"gbreve","288":"Gdotaccent","289":"gdotaccent","290":"Gcommaaccent","291":"gcommaaccent","292":"Hcircumflex","293":"hcircumflex","294":"Hbar","295":"hbar","296":"Itilde","297":"itilde","298":"Imacron","299":"imacron","300":"Ibreve","301":"ibreve","302":"Iogonek","303":"iogonek","304":"Idotaccent","305":"dotlessi","306":"IJ","307":"ij","308":"Jcircumflex","309":"jcircumflex","310":"Kcommaaccent","311":"kcommaaccent","312":"kgreenlandic","313":"Lacute","314":"lacute","315":"Lcommaaccent","316":"lcommaaccent","317":"Lcaron","318":"lcaron","319":"Ldot","320":"ldot","321":"Lslash","322":"lslash","323":"Nacute","324":"nacute","325":"Ncommaaccent","326":"ncommaaccent","327":"Ncaron","328":"ncaron","329":"napostrophe","330":"Eng","331":"eng","332":"Omacron","333":"omacron","334":"Obreve","335":"obreve","336":"Ohungarumlaut","337":"ohungarumlaut","338":"OE","339":"oe","340":"Racute","341":"racute","342":"Rcommaaccent","343":"rcommaaccent","344":"Rcaron","345":"rcaron","346":"Sacute","347":"sacute","348":"Scircumflex","349":"scircumflex","350":"Scedilla","351":"scedilla","352":"Scaron","353":"scaron","354":"Tcedilla","355":"tcedilla","356":"Tcaron","357":"tcaron","358":"Tbar","359":"tbar","360":"Utilde","361":"utilde","362":"Umacron","363":"umacron","364":"Ubreve","365":"ubreve","366":"Uring","367":"uring","368":"Uhungarumlaut","369":"uhungarumlaut","370":"Uogonek","371":"uogonek","372":"Wcircumflex","373":"wcircumflex","374":"Ycircumflex","375":"ycircumflex","376":"Ydieresis","377":"Zacute","378":"zacute","379":"Zdotaccent","380":"zdotaccent","381":"Zcaron","382":"zcaron","383":"longs","384":"bstroke","385":"Bhook","386":"Btopbar","387":"btopbar","388":"uni0184","389":"uni0185","390":"uni0186","391":"Chook","392":"chook","393":"uni0189","394":"Dhook","395":"Dtopbar","396":"dtopbar","397":"uni018D","398":"uni018E","399":"uni018F","400":"uni0190","401":"Fhook","402":"florin","403":"Ghook","404":"uni0194","405":"uni0195","406":"uni0196","407":"Istroke","408":"Khook","409":"khook","410":"lbar","411":"uni019B","412":"uni019C","413":"Nlefthook","414":"nlongrightleg","415":"Omiddletilde","416":"Ohorn","417":"ohorn","418":"uni01A2","419":"uni01A3","420":"Phook","421":"phook","422":"uni01A6","423":"uni01A7","424":"uni01A8","425":"uni01A9","426":"uni01AA","427":"tpalatalhook","428":"Thook","429":"thook","430":"Tretroflexhook","431":"Uhorn","432":"uhorn","433":"uni01B1","434":"Vhook","435":"Yhook","436":"yhook","437":"Zstroke","438":"zstroke","439":"uni01B7","440":"uni01B8","441":"uni01B9","442":"uni01BA","443":"uni01BB","444":"uni01BC","445":"uni01BD","446":"uni01BE","447":"uni01BF","448":"uni01C0","449":"uni01C1","450":"uni01C2","451":"uni01C3","452":"uni01C4","453":"Dsmallletterzwithcaron","454":"uni01C6","455":"uni01C7","456":"Lsmallletterj","457":"uni01C9","458":"uni01CA","459":"Nsmallletterj","460":"uni01CC","461":"Acaron","462":"acaron","463":"Icaron","464":"icaron","465":"Ocaron","466":"ocaron","467":"Ucaron","468":"ucaron","469":"Udiaeresismacron","470":"udiaeresismacron","471":"Udiaeresisacute","472":"udiaeresisacute","473":"Udiaeresiscaron","474":"udiaeresiscaron","475":"Udiaeresisgrave","476":"udiaeresisgrave","477":"uni01DD","478":"Adiaeresismacron","479":"adiaeresismacron","480":"Adotabovemacron","481":"adotabovemacron","482":"uni01E2","483":"uni01E3","484":"Gstroke","485":"gstroke","486":"Gcaron","487":"gcaron","488":"Kcaron","489":"kcaron","490":"Oogonek","491":"oogonek","492":"Oogonekmacron","493":"oogonekmacron","494":"uni01EE","495":"uni01EF","496":"jcaron","497":"uni01F1","498":"Dsmallletterz","499":"uni01F3","500":"Gacute","501":"gacute","502":"uni01F6","503":"uni01F7","504":"Ngrave","505":"ngrave","506":"Aringacute","507":"aringacute","508":"AEacute","509":"aeacute","510":"Oslashacute","511":"oslashacute","512":"Adoublegrave","513":"adoublegrave","514":"Ainvertedbreve","515":"ainvertedbreve","516":"Edoublegrave","517":"edoublegrave","518":"Einvertedbreve","519":"einvertedbreve","520":"Idoublegrave","521":"idoublegrave","522":"Iinvertedbreve","523":"iinvertedbreve","524":"Odoublegrave","525":"odoublegrave","526":"Oinvertedbreve","527":"oinvertedbreve","528":"Rdoublegrave","529":"rdoublegrave","530":"Rinvertedbreve","531":"rinvertedbreve","532":"Udoublegrave","533":"udoublegrave","534":"Uinvertedbreve","535":"uinvertedbreve","536":"Scommabelow","537":"scommabelow","538":"Tcommabelow","539":"tcommabelow","540":"uni021C","541":"uni021D","542":"Hcaron","543":"hcaron","544":"Nlongrightleg","545":"dcurl","546":"uni0222","547":"uni0223","548":"Zhook","549":"zhook","550":"Adotabove","551":"adotabove","552":"Ecedilla","553":"ecedilla","554":"Odiaeresismacron","555":"odiaeresismacron","556":"Otildemacron","557":"otildemacron","558":"Odotabove","559":"odotabove","560":"Odotabovemacron","561":"odotabovemacron","562":"Ymacron","563":"ymacron","564":"lcurl","565":"ncurl","566":"tcurl","567":"uni0237","568":"uni0238","569":"uni0239","570":"Astroke","571":"Cstroke","572":"cstroke","573":"Lbar","574":"Tdiagonalstroke","575":"sswashtail","576":"zswashtail","577":"uni0241","578":"uni0242","579":"Bstroke","580":"uni0244","581":"uni0245","582":"Estroke","583":"estroke","584":"Jstroke","585":"jstroke","586":"uni024A","587":"qhooktail","588":"Rstroke","589":"rstroke","590":"Ystroke","591":"ystroke","601":"uni0259","699":"uni02BB","700":"uni02BC","710":"circumflex","711":"caron","712":"uni02C8","713":"uni02C9","714":"uni02CA","715":"uni02CB","716":"uni02CC","717":"uni02CD","718":"uni02CE","719":"uni02CF","720":"uni02D0","721":"uni02D1","722":"uni02D2","723":"uni02D3","724":"uni02D4","725":"uni02D5","726":"uni02D6","727":"uni02D7","728":"breve","729":"dotaccent","730":"ring","731":"ogonek","732":"tilde","733":"hungarumlaut","768":"gravecomb","769":"acutecomb","770":"uni0302","771":"tildecomb","772":"uni0304","773":"uni0305","774":"uni0306","775":"uni0307","776":"uni0308","777":"hookabovecomb","778":"uni030A","779":"uni030B","780":"uni030C","806":"uni0326","807":"uni0327","808":"uni0328","900":"tonos","901":"dieresistonos","902":"Alphatonos","903":"anoteleia","904":"Epsilontonos","905":"Etatonos","906":"Iotatonos","908":"Omicrontonos","910":"Upsilontonos","911":"Omegatonos","912":"iotadieresistonos","913":"Alpha","914":"Beta","915":"Gamma","916":"Delta","917":"Epsilon","918":"Zeta","919":"Eta","920":"Theta","921":"Iota","922":"Kappa","923":"Lamda","924":"Mu","925":"Nu","926":"Xi","927":"Omicron","928":"Pi","929":"Rho","931":"Sigma","932":"Tau","933":"Upsilon","934":"Phi","935":"Chi","936":"Psi","937":"Omega","938":"Iotadieresis","939":"Upsilondieresis","940":"alphatonos","941":"epsilontonos","942":"etatonos","943":"iotatonos","944":"upsilondieresistonos","945":"alpha","946":"beta","947":"gamma","948":"delta","949":"epsilon","950":"zeta","951":"eta","952":"theta","953":"iota","954":"kappa","955":"lamda","956":"mu","957":"nu","958":"xi","959":"omicron","960":"pi","961":"rho","962":"sigmafinal","963":"sigma","964":"tau","965":"upsilon","966":"phi","967":"chi","968":"psi","969":"omega","970":"iotadieresis","971":"upsilondieresis","972":"omicrontonos","973":"upsilontonos","974":"omegatonos","1024":"Iegrave-cy","1025":"Io-cy","1026":"Dje-cy","1027":"Gje-cy","1028":"Eukrainian-cy","1029":"Dze-cy","1030":"I-cy","1031":"Yi-cy","1032":"Je-cy","1033":"Lje-cy","1034":"Nje-cy","1035":"Tshe-cy","1036":"Kje-cy","1037":"Iigrave-cy","1038":"Ushort-cy","1039":"Dzhe-cy","1040":"A-cy","1041":"Be-cy","1042":"Ve-cy","1043":"Ge-cy","1044":"De-cy","1045":"Ie-cy","1046":"Zhe-cy","1047":"Ze-cy","1048":"Ii-cy","1049":"Iishort-cy","1050":"Ka-cy","1051":"El-cy","1052":"Em-cy","1053":"En-cy","1054":"O-cy","1055":"Pe-cy","1056":"Er-cy","1057":"Es-cy","1058":"Te-cy","1059":"U-cy","1060":"Ef-cy","1061":"Ha-cy","1062":"Tse-cy","1063":"Che-cy","1064":"Sha-cy","1065":"Shcha-cy","1066":"Hardsign-cy","1067":"Yeru-cy","1068":"Softsign-cy","1069":"Ereversed-cy","1070":"Iu-cy","1071":"Ia-cy","1072":"a-cy","1073":"be-cy","1074":"ve-cy","1075":"ge-cy","1076":"de-cy","1077":"ie-cy","1078":"zhe-cy","1079":"ze-cy","1080":"ii-cy","1081":"iishort-cy","1082":"ka-cy","1083":"el-cy","1084":"em-cy","1085":"en-cy","1086":"o-cy","1087":"pe-cy","1088":"er-cy","1089":"es-cy","1090":"te-cy","1091":"u-cy","1092":"ef-cy","1093":"ha-cy","1094":"tse-cy","1095":"che-cy","1096":"sha-cy","1097":"shcha-cy","1098":"hardsign-cy","1099":"yeru-cy","1100":"softsign-cy","1101":"ereversed-cy","1102":"iu-cy","1103":"ia-cy","1104":"iegrave-cy","1105":"io-cy","1106":"dje-cy","1107":"gje-cy","1108":"eukrainian-cy","1109":"dze-cy","1110":"i-cy","1111":"yi-cy","1112":"je-cy","1113":"lje-cy","1114":"nje-cy","1115":"tshe-cy","1116":"kje-cy","1117":"iigrave-cy","1118":"ushort-cy","1119":"dzhe-cy","1168":"Geupturn-cy","1169":"geupturn-cy","7682":"Bdotabove","7683":"bdotabove","7690":"Ddotabove","7691":"ddotabove","7710":"Fdotabove","7711":"fdotabove","7744":"Mdotabove","7745":"mdotabove","7766":"Pdotabove","7767":"pdotabove","7776":"Sdotabove","7777":"sdotabove","7786":"Tdotabove","7787":"tdotabove","7808":"Wgrave","7809":"wgrave","7810":"Wacute","7811":"wacute","7812":"Wdieresis","7813":"wdieresis","7838":"uni1E9E","7840":"Adotbelow","7841":"adotbelow","7842":"Ahookabove","7843":"ahookabove","7844":"Acircumflexacute","7845":"acircumflexacute","7846":"Acircumflexgrave","7847":"acircumflexgrave","7848":"Acircumflexhookabove","7849":"acircumflexhookabove","7850":"Acircumflextilde","7851":"acircumflextilde","7852":"Acircumflexdotbelow","7853":"acircumflexdotbelow","7854":"Abreveacute","7855":"abreveacute","7856":"Abrevegrave","7857":"abrevegrave","7858":"Abrevehookabove","7859":"abrevehookabove","7860":"Abrevetilde","7861":"abrevetilde","7862":"Abrevedotbelow","7863":"abrevedotbelow","7864":"Edotbelow","7865":"edotbelow","7866":"Ehookabove","7867":"ehookabove","7868":"Etilde","7869":"etilde","7870":"Ecircumflexacute","7871":"ecircumflexacute","7872":"Ecircumflexgrave","7873":"ecircumflexgrave","7874":"Ecircumflexhookabove","7875":"ecircumflexhookabove","7876":"Ecircumflextilde","7877":"ecircumflextilde","7878":"Ecircumflexdotbelow","7879":"ecircumflexdotbelow","7880":"Ihookabove","7881":"ihookabove","7882":"Idotbelow","7883":"idotbelow","7884":"Odotbelow","7885":"odotbelow","7886":"Ohookabove","7887":"ohookabove","7888":"Ocircumflexacute","7889":"ocircumflexacute","7890":"Ocircumflexgrave","7891":"ocircumflexgrave","7892":"Ocircumflexhookabove","7893":"ocircumflexhookabove","7894":"Ocircumflextilde","7895":"ocircumflextilde","7896":"Ocircumflexdotbelow","7897":"ocircumflexdotbelow","7898":"Ohornacute","7899":"ohornacute","7900":"Ohorngrave","7901":"ohorngrave","7902":"Ohornhookabove","7903":"ohornhookabove","7904":"Ohorntilde","7905":"ohorntilde","7906":"Ohorndotbelow","7907":"ohorndotbelow","7908":"Udotbelow","7909":"udotbelow","7910":"Uhookabove","7911":"uhookabove","7912":"Uhornacute","7913":"uhornacute","7914":"Uhorngrave","7915":"uhorngrave","7916":"Uhornhookabove","7917":"uhornhookabove","7918":"Uhorntilde","7919":"uhorntilde","7920":"Uhorndotbelow","7921":"uhorndotbelow","7922":"Ygrave","7923":"ygrave","7924":"Ydotbelow","7925":"ydotbelow","7926":"Yhookabove","7927":"yhookabove","7928":"Ytilde","7929":"ytilde","8211":"endash","8212":"emdash","8216":"quoteleft","8217":"quoteright","8218":"quotesinglbase","8219":"quotereversed","8220":"quotedblleft","8221":"quotedblright","8222":"quotedblbase","8224":"dagger","8225":"daggerdbl","8226":"bullet","8230":"ellipsis","8240":"perthousand","8249":"guilsinglleft","8250":"guilsinglright","8260":"fraction","8304":"uni2070","8305":"uni2071","8308":"uni2074","8309":"uni2075","8310":"uni2076","8311":"uni2077","8312":"uni2078","8313":"uni2079","8314":"uni207A","8315":"uni207B","8316":"uni207C","8317":"uni207D","8318":"uni207E","8319":"uni207F","8320":"uni2080","8321":"uni2081","8322":"uni2082","8323":"uni2083","8324":"uni2084","8325":"uni2085","8326":"uni2086","8327":"uni2087","8328":"uni2088","8329":"uni2089","8330":"uni208A","8331":"uni208B","8332":"uni208C","8333":"uni208D","8334":"uni208E","8336":"uni2090","8337":"uni2091","8338":"uni2092","8339":"uni2093","8340":"uni2094","8341":"uni2095","8342":"uni2096","8343":"uni2097","8344":"uni2098","8345":"uni2099","8346":"uni209A","8347":"uni209B","8348":"uni209C","8352":"uni20A0","8353":"colonmonetary","8354":"uni20A2","8355":"franc","8356":"lira","8357":"uni20A5","8358":"uni20A6","8359":"peseta","8360":"uni20A8","8361":"uni20A9","8362":"uni20AA","8363":"dong","8364":"Euro","8365":"uni20AD","8366":"uni20AE","8367":"uni20AF","8368":"uni20B0","8369":"uni20B1","8370":"uni20B2","8371":"uni20B3","8372":"uni20B4","8373":"uni20B5","8376":"uni20B8","8377":"uni20B9","8378":"uni20BA","8381":"uni20BD","8528":"uni2150","8529":"uni2151","8530":"uni2152","8531":"onethird","8532":"twothirds","8533":"uni2155","8534":"uni2156","8535":"uni2157","8536":"uni2158","8537":"uni2159","8538":"uni215A","8539":"oneeighth","8540":"threeeighths","8541":"fiveeighths","8482":"trademark","8486":"Omega","8491":"A","8722":"minus","64256":"f_f","64257":"fi","64258":"fl","64259":"f_f_i","64260":"f_f_l"}};

  // ---- Shared editor state and interface foundations ----

  // Exclusion-filter defaults. A first-column key names the right-side group
  // of the glyph before the gap, a second-column key the left-side group of
  // the glyph after it.
  var defaultExcludeFiltersVersion = 5;
  var defaultExcludeFirstGroups = ["right:H", "right:u", "right:E", "right:l"];
  var defaultExcludeSecondGroups = ["left:H", "left:l"];
  var defaultKernExcludeFirstGroups = ["right:H", "right:u"];
  var defaultKernExcludeSecondGroups = ["left:H", "left:l"];

  // A saved list is kept only when it was saved under the current defaults.
  function restoredExcludeGroups(savedGroups, defaults, savedVersion) {
    if (Array.isArray(savedGroups) && typeof savedVersion === "number" && savedVersion >= 5) return savedGroups;
    return defaults.slice();
  }

  // Used by font intake only.
  var cornerComponentNoticeSource = "";
  var cornerComponentLaunchSource = "";
  var recentFontImportKey = "";
  var recentFontImportAt = 0;

  var grid = document.getElementById("pair-grid");
  var root = document.documentElement;

  // ---- Equal-symmetric triples ----

  var BUILT_IN_EQUAL_SYMMETRIC_TRIPLES = [
    ["A", "V", "A"], ["A", "W", "A"], ["A", "Y", "A"], ["A", "T", "A"], ["A", "S", "A"], ["A", "O", "A"],
    ["A", "U", "A"], ["O", "V", "O"], ["O", "W", "O"], ["O", "Y", "O"], ["O", "T", "O"], ["O", "X", "O"],
    ["o", "w", "o"], ["o", "v", "o"], ["o", "x", "o"], ["o", "y", "o"], ["O", "U", "O"], ["'", "A", "'"],
    ["M", "T", "M"], ["M", "V", "M"], ["M", "W", "M"], ["M", "Y", "M"], ["-", "V", "-"], ["-", "W", "-"],
    ["-", "Y", "-"], ["-", "X", "-"], ["T", "@", "T"]
  ];

  // The packaged triples, all enabled; the built-in list only when nothing
  // was packaged at all (an empty packaged list stays empty).
  function freshEqualSymmetricTriples() {
    var packaged = window.TL_EQUAL_SYMMETRICS_DEFAULTS;
    if (!Array.isArray(packaged)) {
      return BUILT_IN_EQUAL_SYMMETRIC_TRIPLES.map(function (glyphs) {
        return { glyphs: glyphs.slice(), enabled: true };
      });
    }
    return packaged.map(function (entry) {
      return { glyphs: entry && Array.isArray(entry.glyphs) ? entry.glyphs.slice() : [], enabled: true };
    });
  }

  function normalizedEqualSymmetricTriples(entries) {
    if (!Array.isArray(entries)) return null;
    var triples = [];
    entries.forEach(function (entry) {
      var glyphs = entry && entry.glyphs;
      if (!Array.isArray(glyphs) || glyphs.length !== 3) return;
      if (!glyphs.every(function (glyph) { return typeof glyph === "string" && glyph.trim() !== ""; })) return;
      triples.push({
        glyphs: glyphs.map(function (glyph) { return glyph.trim(); }),
        enabled: entry.enabled !== false
      });
    });
    return triples;
  }

  // ---- The editor state ----

  function initialPairAdjustments() {
    var data = window.TL_PAIR_ADJUSTMENTS_DATA;
    if (!Array.isArray(data)) return [];
    return data.map(function (entry) {
      return entry !== null && typeof entry === "object" ? Object.assign({}, entry) : entry;
    });
  }

  var state = {
    pairs: [],
    savedKernPairs: [],
    knownKernPairs: [],
    values: {},
    exceptions: {},
    exceptionValues: {},
    autokernResultKeys: [],
    autokernUndoStack: [],
    pairAdjustments: initialPairAdjustments(),
    kerningListUndoStack: [],
    sourceKerning: [],
    masterKerningStates: {},
    activeMasterId: "",
    excludeFirstGroups: defaultExcludeFirstGroups.slice(),
    excludeSecondGroups: defaultExcludeSecondGroups.slice(),
    kernExcludeFirstGroups: defaultKernExcludeFirstGroups.slice(),
    kernExcludeSecondGroups: defaultKernExcludeSecondGroups.slice(),
    activeExcludeMode: "generator",
    excludeUiSelection: { firstAvailable: "", firstSelected: "", secondAvailable: "", secondSelected: "" },
    selectedKerningRecords: [],
    kerningSelectionAnchor: "",
    kerningSort: { key: "left", direction: 1 },
    deletedKerningRecords: {},
    equalSymmetricTriples: freshEqualSymmetricTriples(),
    equalSymmetricsEnabled: true,
    testWordCollections: {},
    defaultTestWordCollections: {},
    userTestWordLibrary: {},
    hiddenDefaultTestWords: {},
    myPairs: [],
    hiddenPairs: {},
    selected: 0,
    activeKerningPair: null,
    prepend: "",
    append: "",
    sourceName: "",
    sourceType: "",
    sourceHandle: null,
    serverProjectId: "",
    serverVersionId: "",
    workingCopy: null,
    previewCacheId: "",
    upm: 1000,
    glyphsText: "",
    glyphData: [],
    workingGroupAssignments: null,
    groupMembers: [],
    selectedGroupGlyphs: [],
    groupSelectionAnchor: "",
    groupColors: {},
    nextGroupColor: 0,
    groupOrders: {},
    autoGeneratedGroupKeys: [],
    groupMessage: "",
    groupLeftKey: "kernLeft",
    groupRightKey: "kernRight",
    emptyMessage: "",
    featureTags: [],
    selectedFeature: "",
    featureSubstitutions: {},
    importWarnings: [],
    unresolvedGlyphNames: [],
    glyphLookup: null,
    glyphLookupSource: null,
    glyphLookupLength: -1,
    sourceKerningLookup: null,
    sourceKerningLookupSource: null,
    sourceKerningLookupLength: -1,
    autokernFontId: "",
    autokernFontSource: null,
    masterMetrics: {}
  };

  // Built-ins of the hot paths (every kerning value read) held in the
  // runtime's own scope.
  var isArray = Array.isArray;
  var ownProperty = Object.prototype.hasOwnProperty;
  var toNumber = Number;
  var finiteNumber = isFinite;

  function hasOwn(object, key) {
    return object !== null && object !== undefined && ownProperty.call(object, key);
  }

  function isPlainRecord(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
  }

  // ---- Glyph lookup ----

  // Four maps without inherited keys; the first record in font order that
  // claims a key keeps it. Rebuilt only when glyphData is another array or
  // has another length.
  function currentGlyphLookup() {
    var data = isArray(state.glyphData) ? state.glyphData : [];
    if (state.glyphLookup && state.glyphLookupSource === state.glyphData &&
        state.glyphLookupLength === data.length) {
      return state.glyphLookup;
    }
    var lookup = {
      byName: Object.create(null),
      byProductionName: Object.create(null),
      byCharacter: Object.create(null),
      byUnicode: Object.create(null)
    };
    function enter(map, key, record) {
      if (key === undefined || key === null || key === "") return;
      key = String(key);
      if (!(key in map)) map[key] = record;
    }
    for (var i = 0; i < data.length; i++) {
      var record = data[i];
      if (!record) continue;
      enter(lookup.byName, record.name, record);
      enter(lookup.byProductionName, record.productionName, record);
      enter(lookup.byCharacter, record.character, record);
      enter(lookup.byCharacter, record.previewCharacter, record);
      if (record.unicode !== null && record.unicode !== undefined) enter(lookup.byUnicode, record.unicode, record);
    }
    state.glyphLookup = lookup;
    state.glyphLookupSource = state.glyphData;
    state.glyphLookupLength = data.length;
    return lookup;
  }

  // Name first, production name second, character (or preview character) third.
  function glyphForPairToken(token) {
    if (token === undefined || token === null || token === "") return null;
    var key = typeof token === "string" ? token : "" + token;
    var lookup = currentGlyphLookup();
    return lookup.byName[key] || lookup.byProductionName[key] || lookup.byCharacter[key] || null;
  }

  // Names typed by the designer: never by character, but "uniXXXX" and
  // "uXXXX" to "uXXXXXX" name a code point.
  function glyphForEnteredName(name) {
    if (name === undefined || name === null || name === "") return null;
    var key = String(name);
    var lookup = currentGlyphLookup();
    var found = lookup.byName[key] || lookup.byProductionName[key];
    if (found) return found;
    var match = /^uni([0-9a-f]{4})$/i.exec(key) || /^u([0-9a-f]{4,6})$/i.exec(key);
    if (!match) return null;
    return lookup.byUnicode[String(parseInt(match[1], 16))] || null;
  }

  var CONTEXTUAL_SUFFIX = /^(.+)\.(isol|init|medi|fina|isolated|initial|medial|final)$/i;

  function baseGlyphForContextualForm(glyph) {
    if (glyph === null || glyph === undefined) return null;
    if (!glyph.name) return glyph;
    var match = CONTEXTUAL_SUFFIX.exec(String(glyph.name));
    if (!match) return glyph;
    return currentGlyphLookup().byName[match[1]] || glyph;
  }

  function visiblePairToken(token) {
    var glyph = glyphForPairToken(token);
    if (glyph && glyph.character) return glyph.character;
    var base = baseGlyphForContextualForm(glyph);
    if (base && base.character) return base.character;
    return token;
  }

  var RTL_CHARACTER = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFC]/;

  function pairTokenUsesRtlScript(token) {
    var base = baseGlyphForContextualForm(glyphForPairToken(token));
    var text = base && base.character ? base.character : String(token === undefined || token === null ? "" : token);
    return RTL_CHARACTER.test(text);
  }

  function pairUsesRtlScript(pair) {
    return !!pair && (pairTokenUsesRtlScript(pair.left) || pairTokenUsesRtlScript(pair.right));
  }

  function glyphPreviewCharacter(glyph) {
    if (!glyph) return "";
    return glyph.previewCharacter || glyph.character || "";
  }

  function contextualKerningPair(text, index) {
    var characters = Array.from(String(text === undefined || text === null ? "" : text));
    if (!(index >= 0) || index + 1 >= characters.length) return null;
    return { left: characters[index], right: characters[index + 1] };
  }

  function normalizedKerningGroupName(name) {
    var text = String(name === undefined || name === null ? "" : name).trim();
    if (text.indexOf("@MMK_L_") === 0 || text.indexOf("@MMK_R_") === 0) text = text.slice(7);
    if (text.charAt(0) === "@") text = text.slice(1);
    return text;
  }

  // ---- Kerning-record group tokens ----
  // In a record "@MMK_L_g" stands on the left and means the right-side group
  // g; "@MMK_R_g" stands on the right and means the left-side group g.

  function kerningGroupForEntryToken(token, position) {
    var text = String(token === undefined || token === null ? "" : token);
    if (text.indexOf("@MMK_L_") === 0 || text.indexOf("@MMK_R_") === 0) return text.slice(7);
    var glyph = glyphForPairToken(text);
    if (!glyph) return "";
    if (position === "left") return glyph.right || "";
    if (position === "right") return glyph.left || "";
    return "";
  }

  // The member side and the group of a record group token, or null:
  // "@MMK_L_g" has the glyphs whose right-side group is g.
  function recordTokenGroup(text) {
    if (text.indexOf("@MMK_L_") === 0) return { side: "right", name: text.slice(7) };
    if (text.indexOf("@MMK_R_") === 0) return { side: "left", name: text.slice(7) };
    return null;
  }

  function glyphCharacterOrToken(text) {
    var glyph = glyphForPairToken(text);
    return glyph && glyph.character ? glyph.character : text;
  }

  function displayTokenForKerningEntry(token, position) {
    var text = String(token === undefined || token === null ? "" : token);
    var tokenGroup = recordTokenGroup(text);
    if (!tokenGroup) return glyphCharacterOrToken(text);
    var side = tokenGroup.side;
    var group = tokenGroup.name;
    var king = group ? currentGlyphLookup().byName[group] : null;
    if (king && king[side] === group && king.character) return king.character;
    var data = Array.isArray(state.glyphData) ? state.glyphData : [];
    for (var i = 0; i < data.length; i++) {
      if (data[i] && data[i][side] === group && data[i].character) return data[i].character;
    }
    var named = group ? glyphForPairToken(group) : null;
    if (named && named.character) return named.character;
    return text;
  }

  // ---- Group member order ----

  function groupOrderKey(side, name) {
    return side + ":" + name;
  }

  function currentGroupName() {
    var field = document.getElementById("group-name");
    var text = field ? String(field.value || "").trim() : "";
    return text.replace(/^@MMK_[LR]_/i, "").replace(/^@/, "");
  }

  function namedGroupKing(name) {
    if (!name) return null;
    return currentGlyphLookup().byName[String(name)] || null;
  }

  function enforceNamedKing() {
    var name = currentGroupName();
    if (!name || !namedGroupKing(name)) return "";
    var members = Array.isArray(state.groupMembers) ? state.groupMembers : [];
    state.groupMembers = [name].concat(members.filter(function (member) { return member !== name; }));
    return name;
  }

  function orderedGroupMembers(side, name, members) {
    var given = Array.isArray(members) ? members : [];
    var key = groupOrderKey(side, name);
    var saved = hasOwn(state.groupOrders, key) && Array.isArray(state.groupOrders[key]) ? state.groupOrders[key] : [];
    var present = new Set(given);
    var seen = new Set();
    var result = [];
    saved.forEach(function (member) {
      if (present.has(member) && !seen.has(member)) { seen.add(member); result.push(member); }
    });
    given.forEach(function (member) {
      if (!seen.has(member)) { seen.add(member); result.push(member); }
    });
    if (namedGroupKing(name) && seen.has(name) && result[0] !== name) {
      result = [name].concat(result.filter(function (member) { return member !== name; }));
    }
    return result;
  }

  function checkedGroupSide() {
    var checked = document.querySelector('input[name="group-side"]:checked');
    return checked && checked.value === "right" ? "right" : "left";
  }

  function rememberCurrentGroupOrder() {
    var name = currentGroupName();
    if (!name) return;
    var side = checkedGroupSide();
    enforceNamedKing();
    state.groupOrders[groupOrderKey(side, name)] = (state.groupMembers || []).slice();
    persistGroupOrders();
  }

  // ---- Per-font group stores ----
  // Keyed by the page user, the open local project (when one is) and the
  // source name, so that another account or project with a source of the
  // same name keeps its own groups.

  function pageStorage() {
    try {
      return window.localStorage;
    } catch (error) {
      return null;
    }
  }

  function readStored(key) {
    try {
      var storage = pageStorage();
      return storage ? storage.getItem(key) : null;
    } catch (error) {
      return null;
    }
  }

  function writeStored(key, text) {
    try {
      var storage = pageStorage();
      if (storage) storage.setItem(key, text);
    } catch (error) {
      // Storage that cannot be written is skipped.
    }
  }

  function readStoredJson(key) {
    var text = readStored(key);
    if (text === null || text === undefined) return undefined;
    try {
      return JSON.parse(text);
    } catch (error) {
      return undefined;
    }
  }

  function groupStoreKey(prefix) {
    var key = prefix + currentUserId + ":";
    var project = window.TL_LOCAL_PROJECT_ID;
    if (project !== undefined && project !== null && project !== "") key += "local-project:" + project + ":";
    return key + state.sourceName;
  }

  function sourceIsBinaryFont() {
    return /\.(otf|ttf)$/i.test(String(state.sourceName || ""));
  }

  function persistGroupOrders() {
    if (!state.sourceName) return;
    writeStored(groupStoreKey("orlimetGroupOrders:"), JSON.stringify(state.groupOrders));
  }

  function persistAutoGeneratedGroupKeys() {
    if (!state.sourceName) return;
    writeStored(groupStoreKey("orlimetAutoGeneratedGroups:"), JSON.stringify(state.autoGeneratedGroupKeys));
  }

  function persistBinaryGroupAssignments() {
    if (!state.sourceName || !sourceIsBinaryFont()) return;
    var groups = Object.create(null);
    (state.glyphData || []).forEach(function (glyph) {
      if (glyph && glyph.name && (glyph.left || glyph.right)) {
        groups[glyph.name] = { left: glyph.left || "", right: glyph.right || "" };
      }
    });
    writeStored(groupStoreKey("orlimetBinaryGroups:"), JSON.stringify(groups));
  }

  function loadBinaryGroupAssignments() {
    if (!state.sourceName || !sourceIsBinaryFont()) return null;
    var stored = readStoredJson(groupStoreKey("orlimetBinaryGroups:"));
    return isPlainRecord(stored) ? stored : null;
  }

  function loadGroupOrders() {
    state.groupOrders = {};
    state.autoGeneratedGroupKeys = [];
    if (!state.sourceName) return;
    var orders = readStoredJson(groupStoreKey("orlimetGroupOrders:"));
    if (isPlainRecord(orders)) state.groupOrders = orders;
    var keys = readStoredJson(groupStoreKey("orlimetAutoGeneratedGroups:"));
    if (Array.isArray(keys)) {
      state.autoGeneratedGroupKeys = keys.filter(function (key) { return typeof key === "string"; });
    }
  }

  // ---- The exclusion dialog and its group menu ----

  var excludeGroupMenuGroup = null;

  function excludeGroupMenu() {
    return document.getElementById("exclude-group-context-menu");
  }

  function excludeGroupMenuIsOpen() {
    var menu = excludeGroupMenu();
    return !!menu && menu.classList.contains("open");
  }

  function closeExcludeGroupMenu() {
    var menu = excludeGroupMenu();
    if (menu) menu.classList.remove("open");
  }

  function setExcludeFiltersOpen(open, mode) {
    var overlay = document.getElementById("exclude-overlay");
    if (!open) {
      if (overlay) overlay.classList.remove("open");
      return;
    }
    closeExcludeGroupMenu();
    state.activeExcludeMode = mode === "engine" ? "engine" : "generator";
    state.excludeUiSelection = { firstAvailable: "", firstSelected: "", secondAvailable: "", secondSelected: "" };
    var title = document.getElementById("exclude-title");
    if (title) title.textContent = state.activeExcludeMode === "engine" ? "Kern Engine" : "Pairs generator";
    if (overlay) overlay.classList.add("open");
    renderExcludeFilters();
    var search = document.getElementById("exclude-first-search");
    if (search) search.focus();
  }

  // A right click on a group button of a dialog column.
  function openExcludeGroupMenu(event, position, kind, key) {
    event.preventDefault();
    event.stopPropagation();
    if (typeof closeGlyphContextMenu === "function") closeGlyphContextMenu();
    if (typeof closePairContextMenu === "function") closePairContextMenu();
    state.excludeUiSelection[position + kind] = key;
    renderExcludeColumn(position);
    var colon = key.indexOf(":");
    excludeGroupMenuGroup = {
      side: position === "first" ? "right" : "left",
      name: normalizedKerningGroupName(colon < 0 ? key : key.slice(colon + 1))
    };
    var menu = excludeGroupMenu();
    if (!menu) return;
    menu.style.left = Math.min(event.clientX, window.innerWidth - 190) + "px";
    menu.style.top = Math.min(event.clientY, window.innerHeight - 48) + "px";
    menu.classList.add("open");
    var item = document.getElementById("view-exclude-group-members");
    if (item) item.focus();
  }

  function showExcludeGroupMembers() {
    closeExcludeGroupMenu();
    if (!excludeGroupMenuGroup) return;
    if (typeof renderGroupMembersInspector === "function") {
      renderGroupMembersInspector(excludeGroupMenuGroup.side, excludeGroupMenuGroup.name);
    }
    var inspector = document.getElementById("group-members-inspector");
    if (inspector) inspector.hidden = false;
    var close = document.getElementById("close-group-members-inspector");
    if (close) close.focus();
  }

  function closeTestWordOverlay(id) {
    if (id === "test-words-overlay" && typeof setTestWordsOpen === "function") {
      setTestWordsOpen(false);
      return;
    }
    var overlay = document.getElementById(id);
    if (overlay) overlay.classList.remove("open");
  }

  function overlayIsOpen(id) {
    var overlay = document.getElementById(id);
    return !!overlay && overlay.classList.contains("open");
  }

  // One Escape listener for the exclusion menu and dialog and the two
  // test-word overlays, in that order.
  function handleDialogEscape(event) {
    if (event.key !== "Escape") return;
    if (excludeGroupMenuIsOpen()) {
      event.preventDefault();
      closeExcludeGroupMenu();
      return;
    }
    if (overlayIsOpen("exclude-overlay")) {
      event.preventDefault();
      setExcludeFiltersOpen(false);
    }
    if (overlayIsOpen("test-words-overlay")) {
      event.preventDefault();
      closeTestWordOverlay("test-words-overlay");
      return;
    }
    if (overlayIsOpen("manage-test-words-overlay")) {
      event.preventDefault();
      closeTestWordOverlay("manage-test-words-overlay");
    }
  }

  function bindExcludeFilters() {
    function on(id, type, listener) {
      var element = document.getElementById(id);
      if (element) element.addEventListener(type, listener);
    }
    on("open-exclude-filters", "click", function () { setExcludeFiltersOpen(true, "generator"); });
    on("open-kern-filters", "click", function () { setExcludeFiltersOpen(true, "engine"); });
    on("close-exclude-filters", "click", function () { setExcludeFiltersOpen(false); });
    on("exclude-overlay", "click", function (event) {
      if (event.target === event.currentTarget) setExcludeFiltersOpen(false);
    });
    ["first", "second"].forEach(function (position) {
      on("exclude-" + position + "-search", "input", function () { renderExcludeColumn(position); });
      on("exclude-" + position + "-add", "click", function () { addExcludeGroup(position); });
      on("exclude-" + position + "-remove", "click", function () { removeExcludeGroup(position); });
    });
    on("view-exclude-group-members", "click", showExcludeGroupMembers);
    document.addEventListener("click", function (event) {
      var menu = excludeGroupMenu();
      if (menu && menu.classList.contains("open") && !menu.contains(event.target)) closeExcludeGroupMenu();
    });
    document.addEventListener("contextmenu", function (event) {
      var target = event.target;
      if (target && target.closest && target.closest(".exclude-group-list button, .exclude-selected-list button")) return;
      closeExcludeGroupMenu();
    });
    window.addEventListener("blur", closeExcludeGroupMenu);
    window.addEventListener("resize", closeExcludeGroupMenu);
    document.addEventListener("scroll", closeExcludeGroupMenu, true);
    document.addEventListener("keydown", handleDialogEscape);
  }

  bindExcludeFilters();

  // ---- Test words ----
  // The built-in sets of assets/test-words.json, the designer's own sets and
  // the My pairs library, chosen in "test-words-select".

  var DEFAULT_TEST_WORD_SET = "Orvane Tessolume Kern List";
  var MY_PAIRS_SET = "My pairs";
  var LITERAL_SLASH_TEST_SETS = ["Total Kern Punctuation Lower", "Total Kern Punctuation Upper"];
  var TEST_WORDS_LIBRARY_KEY = "orlimetTestWordsLibrary";
  var NO_TEST_WORD_GLYPHS = "No glyphs from this test set are available in the loaded font.";
  var ALL_TEST_WORDS_KERNED = "All test words already have kerning and are hidden by \u201cHide kerned pairs\u201d.";
  var ADD_MY_PAIRS_LABEL = "Add current in my pairs";
  // The set the test-word editor is editing: {name, myPairs}, or null.
  var editedTestWords = null;
  // The menu's own value counts as a choice only once a set load filled it;
  // before that it holds the placeholder or "My pairs" alone.
  var testWordMenuFilled = false;

  function pageUserStorageName() {
    return currentUserId ? String(currentUserId) : "local";
  }

  function hiddenTestWordsKey() {
    return "orlimetHiddenDefaultTestWords:" + pageUserStorageName();
  }

  function myPairsMirrorKey() {
    return "orlimetMyPairsLibrary:" + pageUserStorageName();
  }

  function textSetsOf(value) {
    var sets = Object.create(null);
    if (!isPlainRecord(value)) return sets;
    Object.keys(value).forEach(function (name) {
      if (typeof value[name] === "string") sets[name] = value[name];
    });
    return sets;
  }

  function copiedTextSets(sets) {
    var copy = Object.create(null);
    Object.keys(sets || {}).forEach(function (name) { copy[name] = sets[name]; });
    return copy;
  }

  function storedHiddenTestWords() {
    var stored = readStoredJson(hiddenTestWordsKey());
    var hidden = Object.create(null);
    if (!isPlainRecord(stored)) return hidden;
    Object.keys(stored).forEach(function (name) { if (stored[name] === true) hidden[name] = true; });
    return hidden;
  }

  function storeUserTestWords() {
    writeStored(TEST_WORDS_LIBRARY_KEY, JSON.stringify(state.userTestWordLibrary));
  }

  function isBuiltInTestWordSet(name) {
    return hasOwn(state.defaultTestWordCollections, name);
  }

  function isHiddenTestWordSet(name) {
    return isBuiltInTestWordSet(name) && hasOwn(state.hiddenDefaultTestWords, name) && state.hiddenDefaultTestWords[name] === true;
  }

  // A slash-notation piece names the first glyph in font order whose name or
  // character it is.
  function slashPieceGlyphs() {
    var glyphs = new Map();
    (isArray(state.glyphData) ? state.glyphData : []).forEach(function (glyph) {
      if (!glyph) return;
      [glyph.name, glyph.character].forEach(function (key) {
        if (typeof key === "string" && key && !glyphs.has(key)) glyphs.set(key, glyph);
      });
    });
    return glyphs;
  }

  function testWordsTextToUnicode(rawText, preserveLiteralSlashes) {
    var text = rawText === undefined || rawText === null ? "" : String(rawText);
    if (preserveLiteralSlashes || text.indexOf("/") < 0) return text;
    var glyphs = slashPieceGlyphs();
    return text.replace(/\\\//g, "/").split(/\r?\n/).map(function (line) {
      if (!line) return "";
      return line.split("/").filter(function (piece) { return piece !== ""; }).map(function (piece) {
        if (piece === "space") return " ";
        var glyph = glyphs.get(piece);
        if (glyph && glyph.character) return glyph.character;
        return Array.from(piece).length === 1 ? piece : "";
      }).join("");
    }).join("\n");
  }

  // A word as a sample: its first two characters as the pair.
  function wordSampleOf(word) {
    var characters = Array.from(word);
    return { left: characters[0] || "", right: characters[1] || "", beforeText: characters[0] || "",
      afterText: characters.slice(1).join("") };
  }

  function testWordSample(word, name) {
    var sample = wordSampleOf(word);
    sample.testWordSet = name;
    return sample;
  }

  // One sample per word; the line feeds before a word (after the first) and
  // after the last word are kept with it.
  function lineAwareTestWordSamples(text, name) {
    var parts = String(text === undefined || text === null ? "" : text).replace(/\r\n?/g, "\n").match(/\n|[^\s]+/g) || [];
    var samples = [];
    var pending = 0;
    parts.forEach(function (part) {
      if (part === "\n") {
        pending++;
        return;
      }
      var sample = testWordSample(part, name);
      if (pending > 0 && samples.length) sample.lineBreaksBefore = pending;
      pending = 0;
      samples.push(sample);
    });
    if (pending > 0 && samples.length) samples[samples.length - 1].lineBreaksAfter = pending;
    return samples;
  }

  function filterTestWordSamples(samples) {
    var list = isArray(samples) ? samples : [];
    if (!optionChecked("hide-kerned-pairs")) return list.slice();
    return list.filter(function (sample) { return !sampleHasAssignedKerning(sample); });
  }

  function leaveFreeTextEditor() {
    var workspace = document.getElementById("workspace");
    if (workspace) workspace.classList.remove("editing");
    var editor = document.getElementById("pairs-editor");
    if (editor) editor.value = "";
  }

  function testWordAlert(text) {
    if (typeof pageAlert === "function") pageAlert(text);
    else if (typeof window.alert === "function") window.alert(text);
  }

  function applyTestWordSet(name) {
    if (name === MY_PAIRS_SET) return applyMyPairs();
    if (!hasOwn(state.testWordCollections, name) || typeof state.testWordCollections[name] !== "string") return undefined;
    if (!isArray(state.glyphData) || !state.glyphData.length) {
      testWordAlert("Load a font before inserting test words.");
      return undefined;
    }
    var text = testWordsTextToUnicode(state.testWordCollections[name], LITERAL_SLASH_TEST_SETS.indexOf(name) >= 0);
    var samples;
    if (name === GREEK_TEST_SET) {
      var flow = text.replace(/\s+/g, " ").trim();
      if (!flow) {
        testWordAlert(NO_TEST_WORD_GLYPHS);
        return undefined;
      }
      samples = [wordSampleOf(flow)];
      samples[0].singleSpaceFlow = true;
    } else if (name === DEFAULT_TEST_WORD_SET) {
      samples = lineAwareTestWordSamples(text, name);
    } else {
      samples = (text.match(/[^\s]+/g) || []).map(function (word) { return testWordSample(word, name); });
    }
    samples.forEach(function (sample) { sample.testWordSet = name; });
    if (!samples.length) {
      testWordAlert(NO_TEST_WORD_GLYPHS);
      return undefined;
    }
    leaveFreeTextEditor();
    var shown = filterTestWordSamples(samples);
    state.pairs = shown;
    state.hiddenPairs = {};
    state.activeKerningPair = null;
    state.selected = 0;
    state.emptyMessage = shown.length ? "" : ALL_TEST_WORDS_KERNED;
    render();
    persistIfDefined();
    return undefined;
  }

  function renderTestWordOptions(selectedName) {
    var select = document.getElementById("test-words-select");
    if (!select) return;
    var given = selectedName !== undefined && selectedName !== null && selectedName !== "";
    var current = given ? String(selectedName) : (testWordMenuFilled ? select.value : "");
    var names = Object.keys(state.testWordCollections).filter(function (name) {
      return name !== MY_PAIRS_SET && !isHiddenTestWordSet(name);
    });
    var offersDefault = names.indexOf(DEFAULT_TEST_WORD_SET) >= 0;
    if (offersDefault) {
      names = [DEFAULT_TEST_WORD_SET].concat(names.filter(function (name) { return name !== DEFAULT_TEST_WORD_SET; }));
    }
    select.textContent = "";
    names.forEach(function (name) {
      var option = document.createElement("option");
      option.value = name;
      option.textContent = name;
      select.appendChild(option);
    });
    var mine = document.createElement("option");
    var count = isArray(state.myPairs) ? state.myPairs.length : 0;
    mine.value = MY_PAIRS_SET;
    mine.textContent = MY_PAIRS_SET + (count > 0 ? " (" + count + ")" : "");
    select.appendChild(mine);
    if (current === MY_PAIRS_SET || names.indexOf(current) >= 0) select.value = current;
    else if (offersDefault) select.value = DEFAULT_TEST_WORD_SET;
  }

  function loadTestWordCollections() {
    state.userTestWordLibrary = textSetsOf(readStoredJson(TEST_WORDS_LIBRARY_KEY));
    state.hiddenDefaultTestWords = storedHiddenTestWords();
    return Promise.resolve().then(function () {
      return window.fetch("assets/test-words.json", { cache: "no-store" });
    }).then(function (response) {
      if (!response || !response.ok) throw new Error("the test words could not be loaded");
      return response.json();
    }).then(function (data) {
      if (!isPlainRecord(data)) throw new Error("the test words are not a set list");
      state.defaultTestWordCollections = textSetsOf(data);
      var sets = copiedTextSets(state.defaultTestWordCollections);
      Object.keys(state.userTestWordLibrary).forEach(function (name) { sets[name] = state.userTestWordLibrary[name]; });
      state.testWordCollections = sets;
    }).catch(function () {
      state.testWordCollections = copiedTextSets(state.userTestWordLibrary);
    }).then(function () {
      renderTestWordOptions();
      testWordMenuFilled = true;
    });
  }

  function testWordsField(id) {
    return document.getElementById(id);
  }

  function setTestWordsOpen(open, options) {
    var overlay = testWordsField("test-words-overlay");
    if (!open) {
      editedTestWords = null;
      if (overlay) overlay.classList.remove("open");
      return;
    }
    options = options || {};
    var myPairs = !!options.myPairs;
    var name = myPairs ? MY_PAIRS_SET : (options.name ? String(options.name) : "");
    editedTestWords = { name: name, myPairs: myPairs };
    var title = testWordsField("test-words-title");
    if (title) title.textContent = name ? "Edit Test words" : "Add Test words";
    var nameField = testWordsField("test-words-name");
    if (nameField) {
      nameField.value = name;
      nameField.disabled = myPairs;
    }
    var textField = testWordsField("test-words-text");
    if (textField) textField.value = options.text ? String(options.text) : "";
    var library = testWordsField("test-words-library");
    if (library) {
      library.checked = true;
      var label = library.closest ? library.closest("label") : null;
      if (label) label.hidden = !!name;
    }
    var remove = testWordsField("delete-test-words");
    if (remove) remove.hidden = !(name && !myPairs && hasOwn(state.userTestWordLibrary, name));
    if (overlay) overlay.classList.add("open");
    var focus = myPairs ? textField : nameField;
    if (focus) focus.focus();
  }

  function saveCustomTestWords() {
    var edited = editedTestWords || { name: "", myPairs: false };
    var nameField = testWordsField("test-words-name");
    var textField = testWordsField("test-words-text");
    var name = nameField ? String(nameField.value || "").trim() : "";
    var text = textField ? String(textField.value || "").trim() : "";
    if (!name || (!edited.myPairs && !text)) {
      testWordAlert("Enter a set name and its test text.");
      return false;
    }
    if (edited.myPairs) {
      replaceMyPairsFromText(text);
      renderTestWordOptions(MY_PAIRS_SET);
      setTestWordsOpen(false);
      return true;
    }
    if (isBuiltInTestWordSet(name)) {
      testWordAlert("Built-in test sets cannot be edited or replaced.");
      return false;
    }
    var library = testWordsField("test-words-library");
    if (edited.name && edited.name !== name) {
      delete state.userTestWordLibrary[edited.name];
      delete state.testWordCollections[edited.name];
    }
    state.testWordCollections[name] = text;
    if (edited.name || (library && library.checked)) {
      state.userTestWordLibrary[name] = text;
      storeUserTestWords();
    }
    renderTestWordOptions(name);
    setTestWordsOpen(false);
    return true;
  }

  function deleteCustomTestWords() {
    var edited = editedTestWords;
    if (!edited || edited.myPairs || !edited.name || !hasOwn(state.userTestWordLibrary, edited.name)) return false;
    delete state.userTestWordLibrary[edited.name];
    delete state.testWordCollections[edited.name];
    storeUserTestWords();
    renderTestWordOptions();
    setTestWordsOpen(false);
    return true;
  }

  function testWordsManagerButton(title, icon) {
    var button = document.createElement("button");
    button.type = "button";
    button.title = title;
    button.setAttribute("aria-label", title);
    var image = document.createElement("img");
    image.src = icon;
    image.alt = "";
    button.appendChild(image);
    return button;
  }

  function renderTestWordsManager() {
    var list = document.getElementById("test-words-manager-list");
    if (!list) return;
    list.textContent = "";
    var rows = [];
    Object.keys(state.defaultTestWordCollections).forEach(function (name) {
      if (name !== MY_PAIRS_SET) rows.push({ name: name, label: name, kind: "built-in" });
    });
    Object.keys(state.userTestWordLibrary).forEach(function (name) {
      if (name !== MY_PAIRS_SET && !isBuiltInTestWordSet(name)) rows.push({ name: name, label: name + " \u00b7 User", kind: "user" });
    });
    rows.push({ name: MY_PAIRS_SET, label: MY_PAIRS_SET + " \u00b7 Library", kind: "my-pairs" });
    rows.forEach(function (row) {
      var element = document.createElement("div");
      element.className = "test-words-manager-row";
      element.setAttribute("data-test-words-set", row.name);
      var label = document.createElement("span");
      label.className = "test-words-manager-name";
      label.textContent = row.label;
      element.appendChild(label);
      var builtIn = row.kind === "built-in";
      var edit = testWordsManagerButton("Edit", "assets/edit-list.svg");
      edit.className = "test-words-edit";
      edit.hidden = builtIn;
      edit.disabled = builtIn;
      edit.addEventListener("click", function () {
        setManageTestWordsOpen(false);
        if (row.kind === "my-pairs") setTestWordsOpen(true, { name: MY_PAIRS_SET, myPairs: true, text: myPairsEditorText() });
        else setTestWordsOpen(true, { name: row.name, text: state.userTestWordLibrary[row.name] });
      });
      var hidden = builtIn && isHiddenTestWordSet(row.name);
      var visibility = testWordsManagerButton(builtIn ? "Show or hide" : "Visible",
        hidden ? "assets/hide-list.svg" : "assets/show-list.svg");
      visibility.className = "test-words-visibility";
      visibility.disabled = !builtIn;
      visibility.setAttribute("aria-pressed", hidden ? "false" : "true");
      if (builtIn) {
        visibility.addEventListener("click", function () {
          if (isHiddenTestWordSet(row.name)) delete state.hiddenDefaultTestWords[row.name];
          else state.hiddenDefaultTestWords[row.name] = true;
          writeStored(hiddenTestWordsKey(), JSON.stringify(state.hiddenDefaultTestWords));
          renderTestWordOptions();
          renderTestWordsManager();
        });
      }
      element.appendChild(edit);
      element.appendChild(visibility);
      list.appendChild(element);
    });
  }

  function setManageTestWordsOpen(open) {
    var overlay = document.getElementById("manage-test-words-overlay");
    if (!overlay) return;
    if (open) renderTestWordsManager();
    overlay.classList.toggle("open", !!open);
  }

  // ---- My pairs ----
  // The library lives in the account's file on the native side; page storage
  // keeps a mirror that is read first and rewritten after every load.

  var MY_PAIRS_VALUE_FIELDS = ["testWordSet", "value", "kernValue", "kerningValue", "autokernValue", "exceptionValue"];
  var pendingMyPairsLoad = null;
  var myPairsLabelTimer = null;

  function reusableMyPair(sample) {
    if (!isPlainRecord(sample) || typeof sample.left !== "string" || typeof sample.right !== "string") return null;
    var copy;
    try {
      copy = JSON.parse(JSON.stringify(sample));
    } catch (error) {
      return null;
    }
    MY_PAIRS_VALUE_FIELDS.forEach(function (field) { delete copy[field]; });
    // A word of a test-word set stays that word: without its set name the
    // preview would otherwise redraw it inside the generator's context.
    if (typeof sample.testWordSet === "string" && sample.testWordSet !== "") copy.freeText = true;
    return typeof normalizeRestoredPairContext === "function" ? normalizeRestoredPairContext(copy) : copy;
  }

  function myPairIdentity(sample) {
    function text(value) { return typeof value === "string" ? value : ""; }
    var breaks = Number(sample && sample.lineBreaksBefore);
    return JSON.stringify({
      left: text(sample && sample.left),
      right: text(sample && sample.right),
      beforeText: text(sample && sample.beforeText),
      afterText: text(sample && sample.afterText),
      text: text(sample && sample.text),
      lineBreaksBefore: finiteNumber(breaks) ? breaks : 0
    });
  }

  function uniqueReusableMyPairs(list) {
    var seen = new Set();
    var entries = [];
    (isArray(list) ? list : []).forEach(function (sample) {
      var entry = reusableMyPair(sample);
      if (!entry) return;
      var identity = myPairIdentity(entry);
      if (seen.has(identity)) return;
      seen.add(identity);
      entries.push(entry);
    });
    return entries;
  }

  function copiedMyPairs() {
    return (isArray(state.myPairs) ? state.myPairs : []).map(function (entry) { return JSON.parse(JSON.stringify(entry)); });
  }

  function writeMyPairsMirror() {
    writeStored(myPairsMirrorKey(), JSON.stringify(isArray(state.myPairs) ? state.myPairs : []));
  }

  function sendMyPairsToFile() {
    if (typeof window.TL_SAVE_MY_PAIRS !== "function") return Promise.resolve();
    var entries = copiedMyPairs();
    return Promise.resolve().then(function () { return window.TL_SAVE_MY_PAIRS(entries); }).then(function () {}, function () {});
  }

  function saveMyPairsLibrary() {
    writeMyPairsMirror();
    return sendMyPairsToFile();
  }

  // Appends the reusable copies of new samples; the number added.
  function mergeIntoMyPairsLibrary(samples) {
    if (!isArray(state.myPairs)) state.myPairs = [];
    var seen = new Set(state.myPairs.map(myPairIdentity));
    var added = 0;
    (isArray(samples) ? samples : []).forEach(function (sample) {
      var entry = reusableMyPair(sample);
      if (!entry) return;
      var identity = myPairIdentity(entry);
      if (seen.has(identity)) return;
      seen.add(identity);
      state.myPairs.push(entry);
      added++;
    });
    return added;
  }

  function loadMyPairsLibrary() {
    if (pendingMyPairsLoad) return pendingMyPairsLoad;
    var mirror = readStoredJson(myPairsMirrorKey());
    state.myPairs = uniqueReusableMyPairs(isArray(mirror) ? mirror : []);
    if (typeof window.TL_LOAD_MY_PAIRS !== "function") {
      renderTestWordOptions();
      return Promise.resolve(state.myPairs);
    }
    var mirrored = state.myPairs.slice();
    var load = Promise.resolve().then(function () {
      return window.TL_LOAD_MY_PAIRS();
    }).then(function (stored) {
      if (isArray(stored)) {
        state.myPairs = uniqueReusableMyPairs(stored);
        writeMyPairsMirror();
        return undefined;
      }
      state.myPairs = mirrored;
      // No file yet: the mirror's entries move into it.
      if (stored === null && mirrored.length) return sendMyPairsToFile();
      return undefined;
    }, function () {
      state.myPairs = mirrored;
    }).then(function () {
      pendingMyPairsLoad = null;
      renderTestWordOptions();
      return state.myPairs;
    });
    pendingMyPairsLoad = load;
    return load;
  }

  function refreshGlobalMyPairsLibrary() {
    return loadMyPairsLibrary().then(function () { renderTestWordsManager(); });
  }

  function setAddMyPairsLabel(text) {
    var button = document.getElementById("add-current-pairs");
    if (!button) return;
    button.textContent = text;
    if (myPairsLabelTimer !== null) clearTimeout(myPairsLabelTimer);
    myPairsLabelTimer = setTimeout(function () {
      myPairsLabelTimer = null;
      button.textContent = ADD_MY_PAIRS_LABEL;
    }, 1600);
  }

  function addCurrentPairsToMyPairs() {
    var visible = visiblePreviewSamples().map(function (entry) { return entry.sample; });
    if (!visible.length) {
      testWordAlert("Generate or display some pairs before adding them to My pairs.");
      return Promise.resolve(0);
    }
    return loadMyPairsLibrary().then(function () {
      var added = mergeIntoMyPairsLibrary(visible);
      var saved = added ? saveMyPairsLibrary() : Promise.resolve();
      renderTestWordOptions(MY_PAIRS_SET);
      persistIfDefined();
      setAddMyPairsLabel(added ? added + (added === 1 ? " block added" : " blocks added") : "Already in my pairs");
      return saved.then(function () { return added; });
    });
  }

  function applyMyPairs() {
    return loadMyPairsLibrary().then(function () {
      if (!state.myPairs.length) {
        testWordAlert("My pairs is empty. Generate pairs and use Add current in my pairs first.");
        return;
      }
      leaveFreeTextEditor();
      state.pairs = copiedMyPairs();
      state.hiddenPairs = {};
      state.activeKerningPair = null;
      state.selected = 0;
      state.emptyMessage = "";
      render();
      persistIfDefined();
    });
  }

  function myPairsEditorText() {
    return (isArray(state.myPairs) ? state.myPairs : []).map(function (entry) {
      return (entry && (entry.text || tokenText(entry.beforeText) + tokenText(entry.afterText) ||
        tokenText(entry.left) + tokenText(entry.right))) || "";
    }).filter(function (line) { return line !== ""; }).join("\n");
  }

  function replaceMyPairsFromText(rawText) {
    var words = testWordsTextToUnicode(rawText, false).match(/[^\s]+/g) || [];
    state.myPairs = uniqueReusableMyPairs(words.map(function (word) {
      var sample = wordSampleOf(word);
      sample.text = word;
      sample.freeText = true;
      return sample;
    }));
    return saveMyPairsLibrary();
  }

  function bindTestWords() {
    function on(id, type, listener) {
      var element = document.getElementById(id);
      if (element) element.addEventListener(type, listener);
    }
    on("apply-test-words", "click", function () {
      var select = document.getElementById("test-words-select");
      if (select) applyTestWordSet(select.value);
    });
    on("open-add-test-words", "click", function () { setTestWordsOpen(true, {}); });
    on("open-manage-test-words", "click", function () { setManageTestWordsOpen(true); });
    on("close-test-words", "click", function () { setTestWordsOpen(false); });
    on("close-manage-test-words", "click", function () { setManageTestWordsOpen(false); });
    on("test-words-overlay", "click", function (event) {
      if (event.target === event.currentTarget) setTestWordsOpen(false);
    });
    on("manage-test-words-overlay", "click", function (event) {
      if (event.target === event.currentTarget) setManageTestWordsOpen(false);
    });
    on("save-test-words", "click", saveCustomTestWords);
    on("delete-test-words", "click", deleteCustomTestWords);
    on("add-current-pairs", "click", addCurrentPairsToMyPairs);
    if (!document.getElementById("test-words-select")) return;
    window.addEventListener("tl-my-pairs-updated", refreshGlobalMyPairsLibrary);
    window.addEventListener("storage", function (event) {
      if (event.key === myPairsMirrorKey() && typeof window.TL_LOAD_MY_PAIRS !== "function") refreshGlobalMyPairsLibrary();
    });
  }

  bindTestWords();

  // ---- Pair context menu ----
  // The right-click menu on a preview sample: exceptions, deleting a value,
  // expanding a kerning group into the preview, all kerning of a group, and
  // the two inspectors.

  var contextPair = null;
  var contextGroupActionArmed = false;
  // The sample index of the last right-button press in the preview.
  var contextPressIndex = null;
  // True from opening the menu until two frames later.
  var pairMenuOpening = false;
  var NO_GROUP_KERNING_START = "No kerning pairs involve @";

  function pairContextMenu() {
    return document.getElementById("pair-context-menu");
  }

  function closePairContextMenu() {
    var menu = pairContextMenu();
    if (menu) menu.classList.remove("open");
    contextPair = null;
    contextGroupActionArmed = false;
  }

  function closeOtherMenusThan(kept) {
    if (kept !== "pair") closePairContextMenu();
    if (kept !== "glyph") closeGlyphContextMenu();
    if (kept !== "exclude") closeExcludeGroupMenu();
  }

  // The glyph of a token that the selected feature does not substitute, by
  // name when it has a contextual or stylistic suffix.
  function contextMenuBaseGlyph(glyph) {
    if (!glyph) return null;
    var byName = currentGlyphLookup().byName;
    var map = selectedFeatureMap();
    if (map) {
      var sources = Object.keys(map);
      for (var i = 0; i < sources.length; i++) {
        if (sources[i] !== "__sequences" && map[sources[i]] === glyph.name && byName[sources[i]]) return byName[sources[i]];
      }
    }
    var name = String(glyph.name || "");
    for (var dot = name.lastIndexOf("."); dot > 0; dot = name.lastIndexOf(".")) {
      name = name.slice(0, dot);
      if (byName[name]) return byName[name];
    }
    return glyph;
  }

  function encodedCharacterOf(glyph) {
    if (!glyph || glyph.unicode === undefined || glyph.unicode === null || glyph.unicode === "") return "";
    if (glyph.character) return String(glyph.character);
    var code = toNumber(glyph.unicode);
    return finiteNumber(code) && code >= 0 && code <= 0x10FFFF ? String.fromCodePoint(code) : "";
  }

  function contextMenuDisplayCharacter(glyph, fallbackToken) {
    var shown = encodedCharacterOf(contextMenuBaseGlyph(glyph));
    if (shown) return shown;
    return encodedCharacterOf(contextMenuBaseGlyph(glyphForPairToken(fallbackToken)));
  }

  function glyphGroupNames(side) {
    var names = new Set();
    (isArray(state.glyphData) ? state.glyphData : []).forEach(function (glyph) {
      if (glyph && glyph[side]) names.add(String(glyph[side]));
    });
    return names;
  }

  // The group a side of a pair refers to: {name, side}. The character before
  // the gap prefers its right-side group, the one after it its left-side group.
  function contextGroupInfo(pair, side) {
    var token = tokenText(pair && (side === "left" ? pair.left : pair.right));
    var resolved = tokenText(resolveFeatureKerningToken(token));
    var preferred = side === "left" ? "right" : "left";
    var alternate = preferred === "right" ? "left" : "right";
    var changed = resolved !== token;
    var resolvedGlyph = glyphForPairToken(resolved);
    var plainGlyph = glyphForPairToken(token);
    var considered = [];
    if (changed && resolvedGlyph) considered = [resolvedGlyph];
    else [resolvedGlyph, plainGlyph].forEach(function (glyph) {
      if (glyph && considered.indexOf(glyph) < 0) considered.push(glyph);
    });
    var sides = [preferred, alternate];
    for (var s = 0; s < sides.length; s++) {
      for (var g = 0; g < considered.length; g++) {
        if (considered[g][sides[s]]) return { name: String(considered[g][sides[s]]), side: sides[s] };
      }
    }
    var nominal = [];
    function addName(name) {
      if (typeof name === "string" && name && nominal.indexOf(name) < 0) nominal.push(name);
    }
    considered.forEach(function (glyph) { addName(glyph.name); });
    if (!changed) considered.forEach(function (glyph) { addName(String(glyph.name || "").split(".")[0]); });
    considered.forEach(function (glyph) { addName(glyph.character); });
    for (var t = 0; t < sides.length; t++) {
      var used = glyphGroupNames(sides[t]);
      for (var n = 0; n < nominal.length; n++) if (used.has(nominal[n])) return { name: nominal[n], side: sides[t] };
    }
    return { name: nominal[0] || "", side: preferred };
  }

  function setContextGroup(side) {
    var group = contextGroupInfo(contextPair, side);
    contextPair.clickedSide = side;
    contextPair.groupSide = group.side;
    contextPair.groupPairPosition = group.side === "right" ? "left" : "right";
    contextPair.groupName = group.name;
  }

  function selectContextGroupSide(side) {
    if (!contextPair) return;
    setContextGroup(side === "right" ? "right" : "left");
  }

  function setContextItemEnabled(id, enabled) {
    var item = document.getElementById(id);
    if (!item) return null;
    if ("disabled" in item && item.tagName === "BUTTON") item.disabled = !enabled;
    item.classList.toggle("disabled", !enabled);
    item.setAttribute("aria-disabled", enabled ? "false" : "true");
    return item;
  }

  function contextSampleElement(index) {
    return grid ? grid.querySelector('.pair[data-index="' + index + '"]') : null;
  }

  function openPairContextMenu(event, pair, index) {
    if (event && typeof event.preventDefault === "function") event.preventDefault();
    closeOtherMenusThan("pair");
    var menu = pairContextMenu();
    var sample = state.pairs[index];
    var target = event && event.target && event.target.nodeType === 1 ? event.target : event && event.target && event.target.parentNode;
    var element = (target && target.closest && target.closest(".pair")) || contextSampleElement(index);
    if (element && grid && !grid.contains(element)) element = contextSampleElement(index);
    var clickedSide = target && target.closest && target.closest(".pair-before") ? "left" : "right";
    // WebKit moves the caret to the pointer when the right button goes
    // down: after a press on this sample only the caret it found counts.
    var pressed = contextPressIndex === index;
    var caretPair = pendingContextCaret && pendingContextCaret.index === index && pendingContextCaret.pair
      ? pendingContextCaret.pair : (element && !pressed ? pairAtCaret(element) : null);
    pendingContextCaret = null;
    contextPressIndex = null;
    var acting = null;
    if (caretPair) {
      acting = { left: caretPair.left, right: caretPair.right };
    } else {
      var marked = target && target.closest ? target.closest("[data-pair-left]") : null;
      if (marked && element && !element.contains(marked)) marked = null;
      if (!marked) marked = element;
      if (marked && marked.hasAttribute("data-pair-left")) {
        acting = { left: marked.getAttribute("data-pair-left"), right: marked.getAttribute("data-pair-right") || "" };
      }
    }
    if (!acting) {
      var own = sample || pair || {};
      acting = { left: tokenText(own.left), right: tokenText(own.right) };
    }
    if (pairUsesRtlScript(acting)) clickedSide = clickedSide === "left" ? "right" : "left";
    if (caretPair) clickedSide = "right";
    contextPair = { left: acting.left, right: acting.right, index: index, clickedSide: clickedSide,
      groupSide: "", groupPairPosition: "", groupName: "" };
    setContextGroup(clickedSide);
    contextGroupActionArmed = false;
    if (!menu) return;

    Array.prototype.forEach.call(menu.querySelectorAll("[data-context-group-side]"), function (button) {
      var side = button.getAttribute("data-context-group-side") === "right" ? "right" : "left";
      var token = side === "left" ? acting.left : acting.right;
      var resolvedGlyph = glyphForPairToken(resolveFeatureKerningToken(token)) || glyphForPairToken(token);
      var character = contextMenuDisplayCharacter(resolvedGlyph, token);
      button.textContent = character ? character.toLocaleLowerCase() : "\u2014";
      button.disabled = !tokenText(token);
      button.title = (side === "left" ? "Character before the cursor" : "Character after the cursor") +
        (resolvedGlyph && resolvedGlyph.name ? ": " + resolvedGlyph.name : "");
    });

    if (element && typeof selectSampleElement === "function") selectSampleElement(element);
    else if (state.pairs[index]) state.selected = index;

    var resolved = resolveFeatureKerningPair(acting.left, acting.right);
    var exception = setContextItemEnabled("make-pair-exception", true);
    var label = exception ? exception.querySelector(".context-menu-label") : null;
    if (label) label.textContent = pairIsException(resolved.left, resolved.right) ? "Delete exception" : "Make exception";
    ["view-pair-group-members", "inspect-pair-group-members", "view-all-kern-group"].forEach(function (id) {
      var item = setContextItemEnabled(id, true);
      if (item) item.title = "Choose the left or right character";
    });
    var clickedToken = clickedSide === "left" ? acting.left : acting.right;
    setContextItemEnabled("inspect-context-glyph", !!glyphForPairToken(resolveFeatureKerningToken(clickedToken)));
    setContextItemEnabled("delete-context-kern-value", pairHasAssignedKerning(acting.left, acting.right));

    var x = event && typeof event.clientX === "number" ? event.clientX : 0;
    var y = event && typeof event.clientY === "number" ? event.clientY : 0;
    menu.style.left = Math.min(x, window.innerWidth - 250) + "px";
    menu.style.top = Math.min(y, window.innerHeight - 190) + "px";
    menu.classList.add("open");
    pairMenuOpening = true;
    nextFrame(function () {
      nextFrame(function () { pairMenuOpening = false; });
    });
    if (exception) exception.focus();
  }

  // The members of a group with a character, in member order.
  function contextGroupMemberNames(side, name) {
    var members = [];
    (isArray(state.glyphData) ? state.glyphData : []).forEach(function (glyph) {
      if (glyph && glyph.name && glyph[side] === name && glyph.character) members.push(glyph.name);
    });
    return orderedGroupMembers(side, name, members);
  }

  function expandContextGroupInPreview() {
    var target = contextPair;
    if (!target || !target.groupName) return false;
    var byName = currentGlyphLookup().byName;
    var present = new Set(state.pairs.map(function (sample) { return pairKey(sample); }));
    var inserted = [];
    contextGroupMemberNames(target.groupSide, target.groupName).forEach(function (name) {
      var character = byName[name] && byName[name].character;
      if (!character) return;
      var pair = target.clickedSide === "left" ? { left: character, right: target.right } : { left: target.left, right: character };
      var key = pairKey(pair);
      if (present.has(key)) return;
      present.add(key);
      inserted.push(pairWithContext(pair));
    });
    var at = Math.max(0, Math.min(state.pairs.length, toNumber(target.index) + 1 || 0));
    Array.prototype.splice.apply(state.pairs, [at, 0].concat(inserted));
    closePairContextMenu();
    render();
    persistIfDefined();
    return true;
  }

  function showAllKerningOfContextGroup() {
    var target = contextPair;
    if (!target || !target.groupName) return false;
    var name = target.groupName;
    var records = typeof liveKerningEntries === "function" ? liveKerningEntries() : [];
    var seen = new Set();
    var pairs = [];
    records.forEach(function (record) {
      if (kerningGroupForEntryToken(record.left, "left") !== name && kerningGroupForEntryToken(record.right, "right") !== name) return;
      var pair = { left: displayTokenForKerningEntry(record.left, "left"), right: displayTokenForKerningEntry(record.right, "right") };
      if (recordTokenGroup(pair.left) || recordTokenGroup(pair.right)) return;
      var key = pairKey(pair);
      if (seen.has(key)) return;
      seen.add(key);
      pairs.push(pairWithContext(pair));
    });
    if (typeof archiveKernSamples === "function") archiveKernSamples(state.pairs);
    state.pairs = pairs;
    state.hiddenPairs = {};
    state.selected = 0;
    state.activeKerningPair = null;
    state.emptyMessage = pairs.length ? "" : NO_GROUP_KERNING_START + name + ".";
    closePairContextMenu();
    render();
    persistIfDefined();
    return true;
  }

  function showGlyphInspector() {
    var inspector = document.getElementById("glyph-inspector");
    if (inspector) inspector.hidden = false;
    var close = document.getElementById("close-glyph-inspector");
    if (close) close.focus();
  }

  function showGroupMembersInspector() {
    var inspector = document.getElementById("group-members-inspector");
    if (inspector) inspector.hidden = false;
    var panel = document.getElementById("inspector-stack-panel");
    if (panel && !panel.hidden && inspectedMemberGroup) {
      var shown = inspectedMemberGroup;
      nextFrame(function () { renderGroupMembersInspectorStack(shown.side, shown.name, shown.members, shown.king); });
    }
    var close = document.getElementById("close-group-members-inspector");
    if (close) close.focus();
  }

  function inspectContextGroupMembers() {
    var target = contextPair;
    if (!target || !target.groupName) return false;
    renderGroupMembersInspector(target.groupSide, target.groupName);
    closePairContextMenu();
    showGroupMembersInspector();
    return true;
  }

  function inspectContextGlyph() {
    var target = contextPair;
    closePairContextMenu();
    if (!target) return false;
    var glyph = glyphForPairToken(resolveFeatureKerningToken(target.clickedSide === "left" ? target.left : target.right));
    if (!glyph) return false;
    setGlyphInspectorSequence(glyph.name, target.groupSide, target.groupName);
    renderGlyphInspector(glyph.name);
    showGlyphInspector();
    return true;
  }

  var CONTEXT_GROUP_ACTIONS = {
    "view-pair-group-members": expandContextGroupInPreview,
    "inspect-pair-group-members": inspectContextGroupMembers,
    "view-all-kern-group": showAllKerningOfContextGroup
  };

  function bindPairContextMenu() {
    var menu = pairContextMenu();
    if (!menu) return;
    if (grid) grid.addEventListener("mousedown", function (event) {
      if (!(event.button === 2 || (event.button === 0 && event.ctrlKey))) return;
      var element = sampleElementOf(event.target);
      contextPressIndex = element ? toNumber(element.getAttribute("data-index")) : null;
    }, true);
    Array.prototype.forEach.call(menu.querySelectorAll("[data-context-group-side]"), function (button) {
      button.addEventListener("click", function (event) {
        event.stopPropagation();
        if (!contextPair) return;
        selectContextGroupSide(button.getAttribute("data-context-group-side"));
        contextGroupActionArmed = true;
        var item = document.getElementById(button.getAttribute("data-context-group-action"));
        if (item) item.click();
      });
    });
    Object.keys(CONTEXT_GROUP_ACTIONS).forEach(function (id) {
      var item = document.getElementById(id);
      if (!item) return;
      item.addEventListener("click", function () {
        if (!contextGroupActionArmed) return;
        contextGroupActionArmed = false;
        CONTEXT_GROUP_ACTIONS[id]();
      });
    });
    function onItem(id, action) {
      var item = document.getElementById(id);
      if (item) item.addEventListener("click", action);
    }
    onItem("make-pair-exception", function () {
      if (contextPair) togglePairException({ left: contextPair.left, right: contextPair.right }, true, false);
    });
    onItem("delete-context-kern-value", function () {
      if (!contextPair) return;
      if (deleteKerningValueForPair(contextPair.left, contextPair.right)) {
        closePairContextMenu();
        render();
        persistIfDefined();
      }
    });
    onItem("inspect-context-glyph", inspectContextGlyph);
    document.addEventListener("click", function (event) {
      if (menu.classList.contains("open") && !menu.contains(event.target)) closePairContextMenu();
    });
    window.addEventListener("blur", closePairContextMenu);
    window.addEventListener("resize", closePairContextMenu);
    // Opening the menu selects its sample and the press moved the caret:
    // the focus preview centres the sample and the workspace follows the
    // caret, each by scrolling in the frames after. Those scrolls are the
    // page's own, not the designer's.
    document.addEventListener("scroll", function (event) {
      if (pairMenuOpening || (event.target && event.target.id === "focus-preview-track")) return;
      closePairContextMenu();
    }, true);
  }

  // ---- Glyph menu and clipboard text ----

  var contextGlyphName = "";

  function glyphContextMenu() {
    return document.getElementById("glyph-context-menu");
  }

  function closeGlyphContextMenu() {
    var menu = glyphContextMenu();
    if (menu) menu.classList.remove("open");
  }

  function openGlyphContextMenu(event, glyphName) {
    if (event && typeof event.preventDefault === "function") event.preventDefault();
    closeOtherMenusThan("glyph");
    contextGlyphName = String(glyphName === undefined || glyphName === null ? "" : glyphName);
    var menu = glyphContextMenu();
    if (!menu) return;
    var x = event && typeof event.clientX === "number" ? event.clientX : 0;
    var y = event && typeof event.clientY === "number" ? event.clientY : 0;
    menu.style.left = Math.min(x, window.innerWidth - 145) + "px";
    menu.style.top = Math.min(y, window.innerHeight - 48) + "px";
    menu.classList.add("open");
    var copy = document.getElementById("copy-glyph-name");
    if (copy) copy.focus();
  }

  function copyThroughTextArea(text) {
    var area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.top = "0";
    area.style.left = "0";
    area.style.opacity = "0";
    document.body.appendChild(area);
    try {
      area.select();
      if (typeof document.execCommand === "function") document.execCommand("copy");
    } catch (error) {
      // A refused copy leaves the clipboard as it was.
    }
    document.body.removeChild(area);
  }

  // Resolves once the text was handed to the clipboard, also when the
  // system refused it.
  function copyText(text) {
    var value = text === undefined || text === null ? "" : String(text);
    var clipboard = window.navigator && window.navigator.clipboard;
    if (clipboard && typeof clipboard.writeText === "function" && window.isSecureContext) {
      return Promise.resolve().then(function () { return clipboard.writeText(value); }).then(function () {}, function () {});
    }
    copyThroughTextArea(value);
    return Promise.resolve();
  }

  function bindGlyphContextMenu() {
    var menu = glyphContextMenu();
    if (!menu) return;
    var copy = document.getElementById("copy-glyph-name");
    if (copy) copy.addEventListener("click", function () {
      copyText(contextGlyphName).then(closeGlyphContextMenu);
    });
    var inspect = document.getElementById("inspect-glyph");
    if (inspect) inspect.addEventListener("click", function () {
      var name = contextGlyphName;
      closeGlyphContextMenu();
      var glyph = currentGlyphLookup().byName[name];
      if (!glyph) return;
      var side = checkedGroupSide();
      setGlyphInspectorSequence(name, side, glyph[side] || "");
      renderGlyphInspector(name);
      showGlyphInspector();
    });
    document.addEventListener("click", function (event) {
      if (menu.classList.contains("open") && !menu.contains(event.target)) closeGlyphContextMenu();
    });
    document.addEventListener("contextmenu", function (event) {
      var target = event.target;
      if (target && target.closest && target.closest(".glyph-card, .member")) return;
      closeGlyphContextMenu();
    });
    window.addEventListener("blur", closeGlyphContextMenu);
    window.addEventListener("resize", closeGlyphContextMenu);
    document.addEventListener("scroll", closeGlyphContextMenu, true);
  }

  // ---- Glyph inspector ----

  var inspectedGlyphName = "";
  var inspectedGroupSide = "";
  var inspectedGlyphNames = [];
  var INSPECTOR_EDGE = 8;

  function glyphCardName(card) {
    return card.getAttribute("data-glyph") || "";
  }

  function setGlyphInspectorSequence(glyph, side, groupName) {
    inspectedGroupSide = side === "right" ? "right" : "left";
    var name = typeof glyph === "string" ? glyph : tokenText(glyph && glyph.name);
    var cards = Array.prototype.map.call(document.querySelectorAll("#glyph-list .glyph-card"), glyphCardName)
      .filter(function (cardName) { return cardName !== ""; });
    if (cards.indexOf(name) < 0) {
      cards = (isArray(state.glyphData) ? state.glyphData : []).map(function (record) { return record ? tokenText(record.name) : ""; })
        .filter(function (recordName) { return recordName !== ""; });
    }
    inspectedGlyphNames = cards;
    return cards;
  }

  function unicodeText(glyph) {
    var code = glyph && glyph.unicode !== undefined && glyph.unicode !== null && glyph.unicode !== "" ? toNumber(glyph.unicode) : NaN;
    if (!finiteNumber(code) || code < 0) return "\u2014";
    var hex = Math.floor(code).toString(16).toUpperCase();
    return hex.length < 4 ? ("0000" + hex).slice(-4) : hex;
  }

  function renderGlyphInspector(glyphName) {
    var glyph = currentGlyphLookup().byName[tokenText(glyphName)];
    if (!glyph) return false;
    inspectedGlyphName = glyph.name;
    setPanelField("glyph-inspector-character", glyphPreviewCharacter(glyph) || "\u00b7");
    setPanelField("glyph-inspector-name", glyph.name || "\u2014");
    setPanelField("glyph-inspector-unicode", unicodeText(glyph));
    setPanelField("glyph-inspector-lsb", glyph.left || "\u2014");
    setPanelField("glyph-inspector-rsb", glyph.right || "\u2014");
    setPanelField("glyph-inspector-left", metricText(glyph.leftBearing));
    setPanelField("glyph-inspector-right", metricText(glyph.rightBearing));
    setPanelField("glyph-inspector-width", metricText(glyph.width));
    var preview = document.getElementById("glyph-inspector-preview");
    if (preview) {
      [["left", "has-lsb", "--lsb-color"], ["right", "has-rsb", "--rsb-color"]].forEach(function (entry) {
        var group = glyph[entry[0]];
        preview.classList.toggle(entry[1], !!group);
        if (group && typeof groupColor === "function") preview.style.setProperty(entry[2], groupColor(entry[0], group));
        else preview.style.removeProperty(entry[2]);
      });
    }
    var at = inspectedGlyphNames.indexOf(glyph.name);
    var previous = document.getElementById("glyph-inspector-previous");
    if (previous) previous.disabled = at <= 0;
    var next = document.getElementById("glyph-inspector-next");
    if (next) next.disabled = at < 0 || at >= inspectedGlyphNames.length - 1;
    return true;
  }

  function navigateGlyphInspector(direction) {
    var at = inspectedGlyphNames.indexOf(inspectedGlyphName);
    if (at < 0) return false;
    var to = at + (direction < 0 ? -1 : 1);
    if (to < 0 || to >= inspectedGlyphNames.length) return false;
    return renderGlyphInspector(inspectedGlyphNames[to]);
  }

  function glyphInspectorShown() {
    var inspector = document.getElementById("glyph-inspector");
    return !!inspector && !inspector.hidden;
  }

  function clampedInspectorPosition(element, left, top) {
    var box = element.getBoundingClientRect();
    return {
      left: Math.min(Math.max(left, INSPECTOR_EDGE), Math.max(INSPECTOR_EDGE, window.innerWidth - box.width - INSPECTOR_EDGE)),
      top: Math.min(Math.max(top, INSPECTOR_EDGE), Math.max(INSPECTOR_EDGE, window.innerHeight - box.height - INSPECTOR_EDGE))
    };
  }

  function placeInspector(element, position) {
    element.style.left = position.left + "px";
    element.style.top = position.top + "px";
    element.style.right = "auto";
    element.style.bottom = "auto";
    element.style.transform = "none";
  }

  // Drags an inspector by its head with the primary button, not from its
  // buttons, links or fields; clamp gives the place for a wanted one.
  function bindInspectorDrag(element, head, clamp, onDragged) {
    if (!element || !head) return;
    head.addEventListener("mousedown", function (event) {
      if (event.button !== 0) return;
      if (event.target && event.target.closest && event.target.closest("button, a, input, select, textarea")) return;
      event.preventDefault();
      var box = element.getBoundingClientRect();
      var startX = event.clientX;
      var startY = event.clientY;
      placeInspector(element, { left: box.left, top: box.top });
      if (onDragged) onDragged();
      function move(moveEvent) {
        placeInspector(element, clamp(element, box.left + moveEvent.clientX - startX, box.top + moveEvent.clientY - startY));
      }
      function up() {
        document.removeEventListener("mousemove", move);
        document.removeEventListener("mouseup", up);
      }
      document.addEventListener("mousemove", move);
      document.addEventListener("mouseup", up);
    });
  }

  function bindGlyphInspector() {
    var inspector = document.getElementById("glyph-inspector");
    if (!inspector) return;
    var dragged = false;
    var previous = document.getElementById("glyph-inspector-previous");
    if (previous) previous.addEventListener("click", function () { navigateGlyphInspector(-1); });
    var next = document.getElementById("glyph-inspector-next");
    if (next) next.addEventListener("click", function () { navigateGlyphInspector(1); });
    var close = document.getElementById("close-glyph-inspector");
    if (close) close.addEventListener("click", function () {
      inspector.hidden = true;
      inspectedGlyphNames = [];
    });
    // Ahead of the preview's own arrow keys, which would move the caret.
    window.addEventListener("keydown", function (event) {
      if (!glyphInspectorShown() || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
      event.preventDefault();
      event.stopPropagation();
      navigateGlyphInspector(event.key === "ArrowLeft" ? -1 : 1);
    }, true);
    bindInspectorDrag(inspector, inspector.querySelector(".glyph-inspector-head"), clampedInspectorPosition,
      function () { dragged = true; });
    window.addEventListener("resize", function () {
      if (!dragged || inspector.hidden) return;
      placeInspector(inspector, clampedInspectorPosition(inspector, parseFloat(inspector.style.left) || 0,
        parseFloat(inspector.style.top) || 0));
    });
  }

  // ---- Members inspector ----

  var inspectedMemberGroup = null;
  var INSPECTOR_SIZE_KEY = "orlimetInspectorMemberSize";
  var NO_GROUP_MEMBERS = "This group has no members.";

  function groupColorOf(side, name) {
    return typeof groupColor === "function" ? groupColor(side, name) : "";
  }

  function emptyMembersNote() {
    var note = document.createElement("p");
    note.className = "empty";
    note.textContent = NO_GROUP_MEMBERS;
    return note;
  }

  function renderGroupMembersInspector(side, groupName) {
    side = side === "right" ? "right" : "left";
    var name = tokenText(groupName);
    var members = [];
    (isArray(state.glyphData) ? state.glyphData : []).forEach(function (glyph) {
      if (glyph && glyph.name && glyph[side] === name) members.push(glyph.name);
    });
    members = orderedGroupMembers(side, name, members);
    var king = namedGroupKing(name) && members.indexOf(name) >= 0 ? name : "";
    inspectedMemberGroup = { side: side, name: name, members: members, king: king };
    var field = document.getElementById("group-members-inspector-name");
    if (field) field.value = name;
    var lsb = document.getElementById("group-members-inspector-lsb");
    if (lsb) lsb.checked = side === "left";
    var rsb = document.getElementById("group-members-inspector-rsb");
    if (rsb) rsb.checked = side === "right";
    var list = document.getElementById("group-members-inspector-list");
    var color = groupColorOf(side, name);
    if (list) {
      list.textContent = "";
      var byName = currentGlyphLookup().byName;
      members.forEach(function (member) {
        var card = document.createElement("div");
        card.className = "member " + (side === "left" ? "member-lsb" : "member-rsb");
        if (color) card.style.setProperty("--group-color", color);
        card.setAttribute("data-glyph-name", member);
        var character = document.createElement("span");
        character.className = "member-char";
        character.textContent = glyphPreviewCharacter(byName[member]) || "\u00b7";
        var label = document.createElement("span");
        label.className = "member-name";
        label.textContent = member;
        card.appendChild(character);
        card.appendChild(label);
        if (member === king) {
          var crown = document.createElement("span");
          crown.className = "member-king";
          crown.textContent = "Key glyph";
          card.appendChild(crown);
        }
        card.addEventListener("contextmenu", function (event) { openGlyphContextMenu(event, member); });
        list.appendChild(card);
      });
      if (!members.length) list.appendChild(emptyMembersNote());
    }
    renderGroupMembersInspectorStack(side, name, members, king);
  }

  function renderGroupMembersInspectorStack(side, groupName, orderedNames, kingName) {
    var preview = document.getElementById("group-members-inspector-stack-preview");
    var layers = document.getElementById("group-members-inspector-stack-layers");
    if (!preview || !layers) return;
    preview.classList.toggle("stack-lsb", side !== "right");
    preview.classList.toggle("stack-rsb", side === "right");
    var color = groupColorOf(side === "right" ? "right" : "left", tokenText(groupName));
    if (color) preview.style.setProperty("--group-color", color);
    else preview.style.removeProperty("--group-color");
    layers.textContent = "";
    var names = isArray(orderedNames) ? orderedNames : [];
    if (!names.length) {
      layers.appendChild(emptyMembersNote());
      preview.style.setProperty("--stack-anchor-offset", "0px");
      preview.style.setProperty("--stack-baseline-bottom", "50%");
      return;
    }
    var byName = currentGlyphLookup().byName;
    names.forEach(function (member) {
      var layer = document.createElement("span");
      layer.className = "group-stack-layer";
      layer.textContent = glyphPreviewCharacter(byName[member]) || "\u00b7";
      layer.title = member;
      if (member === kingName) layer.classList.add("is-reference");
      layers.appendChild(layer);
    });
    nextFrame(function () { alignGroupMembersStack(preview, layers); });
    if (document.fonts && document.fonts.ready && typeof document.fonts.ready.then === "function") {
      document.fonts.ready.then(function () { alignGroupMembersStack(preview, layers); });
    }
  }

  var stackMeasureCanvas = null;

  function stackMeasureContext() {
    try {
      if (!stackMeasureCanvas) stackMeasureCanvas = document.createElement("canvas");
      return stackMeasureCanvas.getContext ? stackMeasureCanvas.getContext("2d") : null;
    } catch (error) {
      return null;
    }
  }

  // The ink of every layer on one baseline: the reference layer's half width
  // anchors the stack, the tallest ascent and descent place the baseline.
  function alignGroupMembersStack(preview, layers) {
    var all = layers.querySelectorAll(".group-stack-layer");
    if (!all.length) return;
    var reference = layers.querySelector(".group-stack-layer.is-reference") || all[0];
    preview.style.setProperty("--stack-anchor-offset", reference.getBoundingClientRect().width / 2 + "px");
    var style = window.getComputedStyle(reference);
    var size = parseFloat(style.fontSize);
    if (!(size > 0)) size = 187;
    var ascent = 0;
    var descent = 0;
    var context = stackMeasureContext();
    if (context) {
      context.font = style.fontStyle + " " + style.fontWeight + " " + size + "px " + style.fontFamily;
      Array.prototype.forEach.call(all, function (layer) {
        var measured = context.measureText(layer.textContent || "");
        if (measured.actualBoundingBoxAscent > ascent) ascent = measured.actualBoundingBoxAscent;
        if (measured.actualBoundingBoxDescent > descent) descent = measured.actualBoundingBoxDescent;
      });
    }
    if (!(ascent > 0)) ascent = 0.75 * size;
    if (!(descent > 0)) descent = 0.25 * size;
    var height = preview.getBoundingClientRect().height;
    var baseline = height / 2 + (ascent - descent) / 2;
    preview.style.setProperty("--stack-baseline-bottom", Math.max(0, height - baseline) + "px");
  }

  function storedInspectorMemberSize() {
    var text = readStored(INSPECTOR_SIZE_KEY);
    if (text === null || text === undefined || String(text).trim() === "") return null;
    var size = toNumber(text);
    return finiteNumber(size) && size >= 24 && size <= 70 ? size : null;
  }

  function applyInspectorMemberSize(size) {
    root.style.setProperty("--inspector-member-size", size + "px");
    root.style.setProperty("--group-member-size", size + "px");
  }

  function stackPanelShown() {
    var panel = document.getElementById("inspector-stack-panel");
    var inspector = document.getElementById("group-members-inspector");
    return !!panel && !panel.hidden && !!inspector && !inspector.hidden;
  }

  function redrawShownMembersStack() {
    if (!inspectedMemberGroup || !stackPanelShown()) return;
    var shown = inspectedMemberGroup;
    renderGroupMembersInspectorStack(shown.side, shown.name, shown.members, shown.king);
  }

  function clampedMembersInspectorPosition(element, left, top) {
    var box = element.getBoundingClientRect();
    return {
      left: Math.min(Math.max(left, 0), Math.max(0, window.innerWidth - box.width)),
      top: Math.min(Math.max(top, 0), Math.max(0, window.innerHeight - box.height))
    };
  }

  function bindGroupMembersInspector() {
    var inspector = document.getElementById("group-members-inspector");
    if (!inspector) return;
    var slider = document.getElementById("group-members-inspector-size");
    var stored = storedInspectorMemberSize();
    if (stored !== null) {
      if (slider) slider.value = String(stored);
      applyInspectorMemberSize(stored);
    }
    if (slider) slider.addEventListener("input", function () {
      var size = Math.min(70, Math.max(24, toNumber(slider.value) || 38));
      applyInspectorMemberSize(size);
      writeStored(INSPECTOR_SIZE_KEY, String(size));
      redrawShownMembersStack();
    });
    var tabs = document.querySelectorAll(".group-members-inspector-tab");
    Array.prototype.forEach.call(tabs, function (tab) {
      tab.addEventListener("click", function () {
        var stack = tab.id === "inspector-stack-tab";
        var stackPanel = document.getElementById("inspector-stack-panel");
        var membersPanel = document.getElementById("inspector-members-panel");
        if (stackPanel) stackPanel.hidden = !stack;
        if (membersPanel) membersPanel.hidden = stack;
        Array.prototype.forEach.call(tabs, function (other) {
          other.classList.toggle("active", other === tab);
          other.setAttribute("aria-selected", other === tab ? "true" : "false");
        });
        if (stack) redrawShownMembersStack();
      });
    });
    bindInspectorDrag(inspector, document.getElementById("group-members-inspector-drag"), clampedMembersInspectorPosition);
    var close = document.getElementById("close-group-members-inspector");
    if (close) close.addEventListener("click", function () { inspector.hidden = true; });
  }

  // ---- Workspace chrome ----

  var TOOL_BLOCKS = [
    { id: "font", label: "Font", icon: "assets/icon-font.svg" },
    { id: "pairs", label: "Pairs Generator", icon: "assets/icon-pairs-generator.svg" },
    { id: "words", label: "Test Words", icon: "assets/icon-test-words.svg" },
    { id: "engine", label: "Kern Engine", icon: "assets/icon-kern-engine.svg" }
  ];
  var COLLAPSED_TOOLS_KEY = "orlimetCollapsedToolBlocks";
  var collapsedToolBlocks = {};
  var fullscreenToolLayoutActive = false;
  var toolBlocksBeforeFullscreen = {};

  function toolBlockDefinition(id) {
    for (var i = 0; i < TOOL_BLOCKS.length; i++) if (TOOL_BLOCKS[i].id === id) return TOOL_BLOCKS[i];
    return null;
  }

  function toolBlockElement(id) {
    return document.querySelector('[data-tool-block="' + id + '"]');
  }

  function renderCollapsedToolTray() {
    var tray = document.getElementById("collapsed-tools");
    if (!tray) return;
    tray.textContent = "";
    TOOL_BLOCKS.forEach(function (block) {
      if (collapsedToolBlocks[block.id] !== true) return;
      var button = document.createElement("button");
      button.type = "button";
      button.className = "collapsed-tool";
      button.setAttribute("data-tool-block-id", block.id);
      button.setAttribute("aria-label", "Show " + block.label + " block");
      button.title = "Show " + block.label;
      var icon = document.createElement("img");
      icon.src = block.icon;
      icon.alt = "";
      button.appendChild(icon);
      button.addEventListener("click", function () {
        setToolBlockCollapsed(block.id, false);
        var hide = document.querySelector('[data-collapse-tool="' + block.id + '"]');
        if (hide) hide.focus();
      });
      tray.appendChild(button);
    });
  }

  function setToolBlockCollapsed(id, collapsed, persist) {
    var element = toolBlockDefinition(id) ? toolBlockElement(id) : null;
    if (!element) return false;
    collapsedToolBlocks[id] = !!collapsed;
    element.classList.toggle("is-collapsed", !!collapsed);
    element.setAttribute("aria-hidden", collapsed ? "true" : "false");
    renderCollapsedToolTray();
    if (persist !== false && !fullscreenToolLayoutActive) writeStored(COLLAPSED_TOOLS_KEY, JSON.stringify(collapsedToolBlocks));
    return true;
  }

  function restoreCollapsedToolBlocks() {
    var stored = readStoredJson(COLLAPSED_TOOLS_KEY);
    if (!isPlainRecord(stored)) return;
    TOOL_BLOCKS.forEach(function (block) {
      if (typeof stored[block.id] === "boolean") setToolBlockCollapsed(block.id, stored[block.id], false);
    });
  }

  function setFullscreenToolLayout(active) {
    active = !!active;
    if (active === fullscreenToolLayoutActive) return;
    if (active) {
      toolBlocksBeforeFullscreen = Object.assign({}, collapsedToolBlocks);
      fullscreenToolLayoutActive = true;
      TOOL_BLOCKS.forEach(function (block) { setToolBlockCollapsed(block.id, true, false); });
      return;
    }
    fullscreenToolLayoutActive = false;
    var saved = toolBlocksBeforeFullscreen;
    TOOL_BLOCKS.forEach(function (block) { setToolBlockCollapsed(block.id, saved[block.id] === true, false); });
    collapsedToolBlocks = Object.assign({}, saved);
    renderCollapsedToolTray();
  }

  var stickyFramePending = false;

  function stickyControls() {
    return typeof document.querySelector === "function" ? document.querySelector(".sticky-controls") : null;
  }

  function updateStickyControls() {
    var bar = stickyControls();
    if (bar) bar.classList.toggle("is-stuck", bar.getBoundingClientRect().top <= 0);
  }

  function scheduleStickyControls() {
    if (stickyFramePending) return;
    stickyFramePending = true;
    nextFrame(function () {
      stickyFramePending = false;
      updateStickyControls();
    });
  }

  function focusIsInField(target) {
    var element = target && target.nodeType === 1 ? target : target && target.parentNode;
    if (!element || !element.closest) return false;
    return !!element.closest("input, textarea, select, [contenteditable=''], [contenteditable='true']");
  }

  function inKerningDrawer(event) {
    var drawer = document.getElementById("kerning-drawer");
    if (!drawer) return false;
    var target = event.target;
    if (target === document || target === document.body || !target) target = document.activeElement;
    return !!target && drawer.contains(target) && !focusIsInField(target);
  }

  function bindWorkspaceChrome() {
    if (!stickyControls()) return;
    document.addEventListener("scroll", scheduleStickyControls, true);
    window.addEventListener("resize", scheduleStickyControls);
    updateStickyControls();
    Array.prototype.forEach.call(document.querySelectorAll("[data-collapse-tool]"), function (button) {
      button.addEventListener("click", function () {
        var id = button.getAttribute("data-collapse-tool");
        if (!setToolBlockCollapsed(id, true)) return;
        var tray = document.querySelector('.collapsed-tool[data-tool-block-id="' + id + '"]');
        if (tray) tray.focus();
      });
    });
    restoreCollapsedToolBlocks();
    if (document.getElementById("kerning-drawer")) bindKerningDrawerClipboard();
    bindLibraryHelp();
  }

  function bindKerningDrawerClipboard() {
    document.addEventListener("copy", function (event) {
      if (!inKerningDrawer(event) || typeof serializedSelectedKerningPairs !== "function") return;
      var text = serializedSelectedKerningPairs();
      if (!text || !event.clipboardData) return;
      event.clipboardData.setData("text/plain", text);
      event.preventDefault();
    });
    document.addEventListener("paste", function (event) {
      if (!inKerningDrawer(event) || !event.clipboardData) return;
      if (typeof isTessolumeKerningClipboard !== "function" || typeof pasteKerningPairs !== "function") return;
      var text = event.clipboardData.getData("text/plain");
      if (!isTessolumeKerningClipboard(text)) return;
      event.preventDefault();
      pasteKerningPairs(text);
    });
  }

  function bindLibraryHelp() {
    var overlay = document.getElementById("python-install-overlay");
    var feedback = document.getElementById("python-install-feedback");
    var open = document.getElementById("install-python-libraries");
    if (open && overlay) open.addEventListener("click", function () {
      if (feedback) feedback.textContent = "";
      overlay.classList.add("open");
      var copy = document.getElementById("copy-python-install-command");
      if (copy) copy.focus();
    });
    var copyCommand = document.getElementById("copy-python-install-command");
    if (copyCommand) copyCommand.addEventListener("click", function () {
      var command = document.getElementById("python-install-command");
      copyText(command ? command.textContent : "").then(function () {
        if (feedback) feedback.textContent = "Command copied. Paste it into Terminal.";
      });
    });
    var closeHelp = document.getElementById("close-python-install");
    if (closeHelp && overlay) closeHelp.addEventListener("click", function () { overlay.classList.remove("open"); });
    if (overlay) overlay.addEventListener("click", function (event) {
      if (event.target === event.currentTarget) overlay.classList.remove("open");
    });
  }

  bindPairContextMenu();
  bindGlyphContextMenu();
  bindGlyphInspector();
  bindGroupMembersInspector();
  bindWorkspaceChrome();

  // ---- Pair generator fields ----
  // An entry is {token (the character shown), expandedGroup, glyphName}.

  function fieldEntries(value, position) {
    var text = String(value === undefined || value === null ? "" : value).trim();
    var entries = [];
    if (!text) return entries;
    var parts = /\/([^\/\s]+)|([^\/\s]+)/g;
    var match;
    while ((match = parts.exec(text)) !== null) {
      if (match[1] !== undefined) {
        var named = glyphForEnteredName(match[1]);
        if (named && named.character) {
          entries.push({ token: named.character, expandedGroup: false, glyphName: named.name });
        } else if (state.unresolvedGlyphNames.indexOf(match[1]) < 0) {
          state.unresolvedGlyphNames.push(match[1]);
        }
        continue;
      }
      var part = match[2];
      if (part.charAt(0) === "@" && part.length > 1) {
        entries = entries.concat(groupEntriesForField(part, position));
        continue;
      }
      var glyph = glyphForEnteredName(part);
      if (glyph && glyph.character) {
        entries.push({ token: glyph.character, expandedGroup: false, glyphName: glyph.name });
        continue;
      }
      Array.from(part).forEach(function (character) {
        entries.push({ token: character, expandedGroup: false });
      });
    }
    return entries;
  }

  // "@" with an optional side marker ([MMK_]L_ or [MMK_]R_, any case), then
  // the group name. L is the left-side group, R the right-side group;
  // without a marker the field's position decides.
  function groupEntriesForField(groupToken, position) {
    var body = String(groupToken).slice(1);
    var marker = /^(?:MMK_)?([LR])_(.+)$/i.exec(body);
    var name = marker ? marker[2] : body;
    var sides;
    if (marker) sides = marker[1].toUpperCase() === "L" ? ["left"] : ["right"];
    else if (position === "first") sides = ["right"];
    else if (position === "second") sides = ["left"];
    else sides = ["left", "right"];
    var data = Array.isArray(state.glyphData) ? state.glyphData : [];
    var byName = currentGlyphLookup().byName;
    var added = Object.create(null);
    var entries = [];
    sides.forEach(function (side) {
      var members = [];
      data.forEach(function (glyph) {
        if (glyph && glyph[side] === name && glyph.name) members.push(glyph.name);
      });
      orderedGroupMembers(side, name, members).forEach(function (member) {
        var glyph = byName[member];
        if (!glyph || !glyph.character || member in added) return;
        added[member] = true;
        entries.push({ token: glyph.character, expandedGroup: true, glyphName: member });
      });
    });
    return entries;
  }
