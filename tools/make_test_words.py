#!/usr/bin/env python3
"""Writes web/assets/test-words.json, the built-in test-word sets.

Every text is composed here from letters, glyph names and our own sentences.
Run it after changing a set: python3 tools/make_test_words.py
"""

import json
import os
import string
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "..", "web", "assets", "test-words.json")

UPPER = string.ascii_uppercase
LOWER = string.ascii_lowercase

# The glyph name of each character that has no one-letter name.
GLYPH_NAMES = {
    " ": "space", ".": "period", ",": "comma", ":": "colon", ";": "semicolon", "!": "exclam",
    "?": "question", "'": "quotesingle", '"': "quotedbl", "‘": "quoteleft", "’": "quoteright",
    "“": "quotedblleft", "”": "quotedblright", "(": "parenleft", ")": "parenright", "-": "hyphen",
    "–": "endash", "—": "emdash", "&": "ampersand", "/": "slash", "*": "asterisk", "@": "at",
    "0": "zero", "1": "one", "2": "two", "3": "three", "4": "four", "5": "five", "6": "six",
    "7": "seven", "8": "eight", "9": "nine",
}


def slash(text):
    """A text in slash notation: each character by its glyph name."""
    return "".join("/" + GLYPH_NAMES.get(ch, ch) for ch in text)


def fill(units, target, joiner):
    """As many units (cycled) as bring the joined text closest to `target` characters."""
    out, length, i = [], 0, 0
    while True:
        unit = units[i % len(units)]
        grown = length + (len(joiner) if out else 0) + len(unit)
        if out and abs(grown - target) >= abs(length - target):
            return joiner.join(out)
        out.append(unit)
        length = grown
        i += 1


# ---- slash-notation sets -----------------------------------------------------

def symmetric_trios():
    pairs = ["AV", "AT", "AY", "AW", "LT", "LY", "LV", "PA", "FA", "TA", "VA", "WA", "YA", "AO",
             "OA", "LO", "KO", "RV", "RT", "AC", "AG", "DA", "OV", "OT", "AU", "AQ", "CA", "OX",
             "OY", "TO", "VO", "WO", "YO", "XO", "LU", "RY", "PJ", "TJ", "FJ", "KY"]
    lines = []
    for i in range(0, len(pairs), 4):
        trios = ["/H/H/%s/%s/%s/H/H" % (p[0], p[1], p[0]) for p in pairs[i:i + 4]]
        lines.append("/space".join(trios))
    return fill(lines, 652, "\n")


ACCENTS = ["acute", "grave", "circumflex", "dieresis", "tilde", "ring", "caron", "macron", "breve",
           "ogonek", "dotaccent", "cedilla", "hungarumlaut"]
ACCENTED = {
    "acute": "AEIOUYCNSZaeiouycnsz", "grave": "AEIOUaeiou", "circumflex": "AEIOUCGHJSWYaeioucghjswy",
    "dieresis": "AEIOUYaeiouy", "tilde": "ANOIUanoiu", "ring": "AUau", "caron": "CDENRSTZcdenrstz",
    "macron": "AEIOUaeiou", "breve": "AGUagu", "ogonek": "AEIUaeiu", "dotaccent": "CEGZcegz",
    "cedilla": "CKLNRSTcklnrst", "hungarumlaut": "OUou",
}


def diacritics():
    lines = []
    for first, second in ((("H", "O"), ("n", "o")), (("O", "H"), ("o", "n"))):
        for accent in ACCENTS:
            for base in ACCENTED[accent]:
                name = base + accent
                h, o = first if base.isupper() else second
                lines.append("/%s/%s/%s/%s/%s/space/%s/%s/%s/%s/%s" % (h, h, name, h, h, o, o, name, o, o))
    return fill(lines, 7068, "\n")


DORNEVIK_TITLE = "Dornevik's Minimal Kerning Pairs"


def dornevik_pairs():
    pairs = []
    for left in UPPER:
        for right in "ACGOQTUVWYaceosuvwy.,":
            if left != right:
                pairs.append(left + right)
    for left in "fkrvwy":
        for right in "aceo.,":
            pairs.append(left + right)
    lines = [slash(DORNEVIK_TITLE)]
    for i in range(0, len(pairs), 6):
        words = [slash(("H" if p[0].isupper() else "n") + p + ("H" if p[1].isupper() else "n"))
                 for p in pairs[i:i + 6]]
        lines.append("/space".join(words))
    return fill(lines, 7509, "\n")


KERN_LIST_SECTIONS = [
    ("Upper case", ["AVAST", "WAVY", "TOYA", "LATTE", "FAVOR", "PATH", "YOGA", "KOALA", "VOTE", "TAVERN",
                    "AWAY", "PLAY", "LOYAL", "OVAL", "TRAVEL", "WATT", "VAULT", "ARTY", "FLAT", "YAW"]),
    ("Lower case", ["rafter", "overt", "away", "river", "yoke", "wavy", "fjord", "kerf", "lovely",
                    "every", "gravy", "raw", "toffee", "yearly", "vortex", "ivory", "wary", "ferry"]),
    ("Mixed case", ["Tavern", "Today", "Yarrow", "Vowel", "Water", "Paris", "Fjord", "Kyoto", "Lyric",
                    "Tower", "Yolk", "Vortex", "Wyvern", "Petal", "Town", "Yield", "Valve", "Torque"]),
    ("Punctuation", ["T.", "V,", "Y.", "r.", "f’", "L’", "“A", "A”", "(j)", "‘Y", "P.", "W,"]),
    ("Figures", ["1170", "7741", "2017", "4411", "3.14", "17/41", "90%", "1,718"]),
]


def kern_list_section(heading, words, per_line=5):
    block = [slash(heading)]
    for i in range(0, len(words), per_line):
        block.append("/space".join(slash(w) for w in words[i:i + per_line]))
    return "\n".join(block) + "\n"


def orvane_kern_list():
    units = [kern_list_section(heading, words) for heading, words in KERN_LIST_SECTIONS]
    # Then one section per left letter that needs kerning most, its pairs
    # between straight-sided context letters.
    for left in "AFKLPRTVWYfkrvwy":
        context = "H" if left.isupper() else "n"
        rights = [r for r in "ACGJOQSTUVWXYZacdegjmnopqrstuvwxyz.,-" if r != left]
        words = [context + context + left + r + context + context for r in rights]
        units.append(kern_list_section(left + " pairs", words, per_line=6))
    return fill(units, 10390, "\n")


# ---- plain sets --------------------------------------------------------------

def collision_pairs():
    pool = ["f", "j", "g", "y", "p", "q", "t", "r", "k", "’", "”", "."]
    words = ["hh" + a + b + "hh" for a in pool for b in pool]
    return fill(words, 2494, "  ")


def total_kern(letters):
    lines = []
    for x in letters:
        line = []
        for y in letters:
            pair = x + y if y < x else y + x
            if (x, y) in ((letters[9], letters[16]), (letters[24], letters[23])):
                continue  # the J line lacks QJ and the Y line its pair with X
            line.append(pair)
        lines.append("".join(line))
    return "\n".join(lines)


def total_kern_upper_lower():
    vowels = "aeiouy"
    lines = []
    for cap in UPPER:
        words = []
        for k, low in enumerate(LOWER):
            filler = "rtns"[k % 4] if low in vowels else "aoei"[k % 4]
            words.append(cap + low + filler)
        lines.append(" ".join(words))
    return fill(lines, 2728, "\n")


def total_kern_numbers():
    digits = "0123456789"
    lines = [" ".join(x + y + x + y + x for y in digits) for x in digits]
    return fill(lines, 561, "\n")


PUNCTUATION = [".", ",", ":", ";", "!", "?", "'", '"', "‘", "’", "“", "”", "(", ")", "[", "]", "{", "}",
               "/", "\\", "-", "–", "—", "*", "&"]


def total_kern_punctuation(letters, target):
    lines = [" ".join(c + p + c for c in letters) for p in PUNCTUATION]
    return fill(lines, target, "\n")


# ---- running text in four scripts -----------------------------------------------

CYRILLIC = [
    "Шрифтовой дизайнер проверяет каждую пару букв, прежде чем отдать гарнитуру в набор.",
    "Хороший кернинг незаметен: глаз читает слово целиком и не спотыкается о пустоты.",
    "Буквы Г, Т и У оставляют много воздуха справа, поэтому соседние знаки подходят ближе.",
    "В заголовках расстояния видны сильнее, чем в наборе мелким кеглем.",
    "Мы собрали этот текст, чтобы увидеть кириллицу в живых словах, а не в таблице.",
    "Ёжик в тумане шёл к реке, и вечер медленно опускался на луг.",
    "Цифры 1, 4 и 7 тоже требуют внимания, особенно рядом с точкой и запятой.",
    "Съешь же ещё этих мягких французских булок да выпей чаю.",
    "Каждая мастер-версия шрифта получает свои значения, а интерполяция соединяет их.",
    "Широкая буква Ж соседствует с узкой буквой л, и ритм строки меняется.",
    "Архивная копия проекта хранится отдельно, чтобы никакая работа не пропала.",
    "Утром редактор открыл файл, посмотрел на пары «ТА» и «ГО» и улыбнулся.",
]

GREEK = [
    "Ο σχεδιαστής γραμματοσειρών ελέγχει κάθε ζεύγος γραμμάτων πριν από την τελική έκδοση.",
    "Το καλό διάστιχο δεν φαίνεται· το μάτι διαβάζει τη λέξη ολόκληρη χωρίς να σκοντάφτει.",
    "Τα γράμματα Γ, Τ και Υ αφήνουν πολύ κενό δεξιά, γι' αυτό οι γείτονές τους πλησιάζουν.",
    "Στους τίτλους οι αποστάσεις φαίνονται πιο έντονα από ό,τι στο μικρό κείμενο.",
    "Γράψαμε αυτό το κείμενο για να δούμε τα ελληνικά σε ζωντανές λέξεις.",
    "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία και απολαμβάνω το πρωινό φως της θάλασσας.",
    "Οι τόνοι και τα διαλυτικά, όπως στις λέξεις ϊ και ΰ, θέλουν προσοχή στο ύψος τους.",
    "Κάθε εκδοχή της γραμματοσειράς έχει τις δικές της τιμές, και η παρεμβολή τις ενώνει.",
    "Το πρωί ο επιμελητής άνοιξε το αρχείο και κοίταξε τα ζεύγη ΤΑ και ΓΟ.",
    "Η φαρδιά Ω στέκεται δίπλα στη στενή ι, και ο ρυθμός της γραμμής αλλάζει.",
    "Ένα αντίγραφο ασφαλείας φυλάσσεται χωριστά, ώστε να μη χαθεί καμία δουλειά.",
    "Στο λιμάνι οι βάρκες λικνίζονταν ήσυχα, ενώ ο ήλιος έδυε πίσω από τον λόφο.",
]

HEBREW = [
    "מעצב האותיות בודק כל זוג אותיות לפני שהגופן יוצא לדפוס.",
    "ריווח טוב אינו נראה לעין, והקורא קורא את המילה כולה בלי להיתקל בחורים.",
    "כתבנו את הטקסט הזה כדי לראות עברית במילים חיות ולא בטבלה.",
    "בכותרות המרווחים בולטים הרבה יותר מאשר בגוף הטקסט.",
    "בבוקר פתח העורך את הקובץ, הביט בזוגות האותיות וחייך.",
    "עותק גיבוי של הפרויקט נשמר בנפרד, כדי ששום עבודה לא תאבד.",
    "האותיות ך, ן, ף, ץ ו־ם נכתבות בסוף המילה ויורדות מתחת לשורה.",
    "על שפת הים ישבו דייגים ותיקנו רשתות עד שירדה השמש.",
]

ARABIC = [
    "يفحص مصمم الخطوط كل زوج من الحروف قبل أن يرسل الخط إلى الطباعة.",
    "التباعد الجيد لا يُرى، فالعين تقرأ الكلمة كاملة دون أن تتعثر في الفراغات.",
    "كتبنا هذا النص لنرى الحروف العربية في كلمات حية وليس في جدول.",
    "في العناوين تظهر المسافات بوضوح أكبر مما تظهر في النص الصغير.",
    "في الصباح فتح المحرر الملف ونظر إلى أزواج الحروف ثم ابتسم.",
    "تُحفظ نسخة احتياطية من المشروع في مكان منفصل حتى لا يضيع أي عمل.",
    "تتصل الحروف ببعضها، ويتغير شكل الحرف في أول الكلمة ووسطها وآخرها.",
    "على شاطئ البحر جلس الصيادون يصلحون شباكهم حتى غربت الشمس.",
]


def running_text(sentences, target):
    """Paragraphs of our sentences: every run of four, then three, then five
    consecutive sentences (in a ring), so that no paragraph repeats."""
    paragraphs = []
    n = len(sentences)
    for size in (4, 3, 5):
        for start in range(n):
            paragraphs.append(" ".join(sentences[(start + k) % n] for k in range(size)))
    assert len(" ".join(paragraphs)) > target, "too few sentences for the set's length"
    return fill(paragraphs, target, "\n")


def test_word_sets():
    return {
        "Symetric Trios": symmetric_trios(),
        "Diacritics": diacritics(),
        DORNEVIK_TITLE: dornevik_pairs(),
        "Orvane Tessolume Kern List": orvane_kern_list(),
        "Collision pairs": collision_pairs(),
        "Total Kern Upercase": total_kern(UPPER),
        "Total Kern Lowercase": total_kern(LOWER),
        "Total Kern Upper/Lower": total_kern_upper_lower(),
        "Total Kern Numbers": total_kern_numbers(),
        "Total Kern Punctuation Lower": total_kern_punctuation("nohmlaesrtdbpquv", 1603),
        "Total Kern Punctuation Upper": total_kern_punctuation("HONIEASTDLRBPUV", 1477),
        "Cyrillic Test": running_text(CYRILLIC, 6765),
        "Greek Test": running_text(GREEK, 7341),
        "Hebrew Test": running_text(HEBREW, 2858),
        "Arabic Test": running_text(ARABIC, 4054),
    }


def document():
    return json.dumps(test_word_sets(), ensure_ascii=False, indent=2) + "\n"


def main():
    with open(TARGET, "w", encoding="utf-8") as f:
        f.write(document())
    for name, text in test_word_sets().items():
        print("%-34s %6d" % (name, len(text)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
