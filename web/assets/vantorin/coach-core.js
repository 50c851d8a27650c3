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
