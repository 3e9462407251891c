/*
 * Holds the script registry table and answers questions about script tags: their names, version-2
 * forms, shaping needs and direction. A Unicode script name enters through ScriptNameToTag, which
 * yields a tag or, where none applies, a script kind below 0x100. Tags turn back into names
 * through FindScript, a first-match search of the table. CombineScriptKind merges the script
 * values of neighbouring glyphs, which works because tags and kinds share the one Signature field.
 * The tables are constant and no other state is shared, so the functions can be called in any
 * order.
 */
#include "fontdata/registries/OpenTypeScripts.h"

#include <algorithm>
#include <iterator>

#include "rtl/StrUtils.h"

namespace qm {

// The OpenType Layout Tag Registry's scripts, by display name. Identifiers are the
// names with their words joined; Hiragana and Katakana share "kana".
const TOpenTypeScriptDesc OpenTypeScripts[] = {
    {u"Adlam", u"Adlam", "adlm"},
    {u"Ahom", u"Ahom", "ahom"},
    {u"Anatolian Hieroglyphs", u"AnatolianHieroglyphs", "hluw"},
    {u"Arabic", u"Arabic", "arab"},
    {u"Armenian", u"Armenian", "armn"},
    {u"Avestan", u"Avestan", "avst"},
    {u"Balinese", u"Balinese", "bali"},
    {u"Bamum", u"Bamum", "bamu"},
    {u"Bassa Vah", u"BassaVah", "bass"},
    {u"Batak", u"Batak", "batk"},
    {u"Bengali", u"Bengali", "beng"},
    {u"Bengali v.2", u"BengaliV2", "bng2"},
    {u"Bhaiksuki", u"Bhaiksuki", "bhks"},
    {u"Bopomofo", u"Bopomofo", "bopo"},
    {u"Brahmi", u"Brahmi", "brah"},
    {u"Braille", u"Braille", "brai"},
    {u"Buginese", u"Buginese", "bugi"},
    {u"Buhid", u"Buhid", "buhd"},
    {u"Byzantine Music", u"ByzantineMusic", "byzm"},
    {u"Canadian Syllabics", u"CanadianSyllabics", "cans"},
    {u"Carian", u"Carian", "cari"},
    {u"Caucasian Albanian", u"CaucasianAlbanian", "aghb"},
    {u"Chakma", u"Chakma", "cakm"},
    {u"Cham", u"Cham", "cham"},
    {u"Cherokee", u"Cherokee", "cher"},
    {u"Chorasmian", u"Chorasmian", "chrs"},
    {u"CJK Ideographic", u"CJKIdeographic", "hani"},
    {u"Coptic", u"Coptic", "copt"},
    {u"Cypriot Syllabary", u"CypriotSyllabary", "cprt"},
    {u"Cypro-Minoan", u"CyproMinoan", "cpmn"},
    {u"Cyrillic", u"Cyrillic", "cyrl"},
    {u"Default", u"Default", "DFLT"},
    {u"Deseret", u"Deseret", "dsrt"},
    {u"Devanagari", u"Devanagari", "deva"},
    {u"Devanagari v.2", u"DevanagariV2", "dev2"},
    {u"Dives Akuru", u"DivesAkuru", "diak"},
    {u"Dogra", u"Dogra", "dogr"},
    {u"Duployan", u"Duployan", "dupl"},
    {u"Egyptian Hieroglyphs", u"EgyptianHieroglyphs", "egyp"},
    {u"Elbasan", u"Elbasan", "elba"},
    {u"Elymaic", u"Elymaic", "elym"},
    {u"Ethiopic", u"Ethiopic", "ethi"},
    {u"Georgian", u"Georgian", "geor"},
    {u"Glagolitic", u"Glagolitic", "glag"},
    {u"Gothic", u"Gothic", "goth"},
    {u"Grantha", u"Grantha", "gran"},
    {u"Greek", u"Greek", "grek"},
    {u"Gujarati", u"Gujarati", "gujr"},
    {u"Gujarati v.2", u"GujaratiV2", "gjr2"},
    {u"Gunjala Gondi", u"GunjalaGondi", "gong"},
    {u"Gurmukhi", u"Gurmukhi", "guru"},
    {u"Gurmukhi v.2", u"GurmukhiV2", "gur2"},
    {u"Hangul", u"Hangul", "hang"},
    {u"Hangul Jamo", u"HangulJamo", "jamo"},
    {u"Hanifi Rohingya", u"HanifiRohingya", "rohg"},
    {u"Hanunoo", u"Hanunoo", "hano"},
    {u"Hatran", u"Hatran", "hatr"},
    {u"Hebrew", u"Hebrew", "hebr"},
    {u"Hiragana", u"Hiragana", "kana"},
    {u"Imperial Aramaic", u"ImperialAramaic", "armi"},
    {u"Inscriptional Pahlavi", u"InscriptionalPahlavi", "phli"},
    {u"Inscriptional Parthian", u"InscriptionalParthian", "prti"},
    {u"Javanese", u"Javanese", "java"},
    {u"Kaithi", u"Kaithi", "kthi"},
    {u"Kannada", u"Kannada", "knda"},
    {u"Kannada v.2", u"KannadaV2", "knd2"},
    {u"Katakana", u"Katakana", "kana"},
    {u"Kawi", u"Kawi", "kawi"},
    {u"Kayah Li", u"KayahLi", "kali"},
    {u"Kharosthi", u"Kharosthi", "khar"},
    {u"Khitan Small Script", u"KhitanSmallScript", "kits"},
    {u"Khmer", u"Khmer", "khmr"},
    {u"Khojki", u"Khojki", "khoj"},
    {u"Khudawadi", u"Khudawadi", "sind"},
    {u"Lao", u"Lao", "lao "},
    {u"Latin", u"Latin", "latn"},
    {u"Lepcha", u"Lepcha", "lepc"},
    {u"Limbu", u"Limbu", "limb"},
    {u"Linear A", u"LinearA", "lina"},
    {u"Linear B", u"LinearB", "linb"},
    {u"Lisu (Fraser)", u"LisuFraser", "lisu"},
    {u"Lycian", u"Lycian", "lyci"},
    {u"Lydian", u"Lydian", "lydi"},
    {u"Mahajani", u"Mahajani", "mahj"},
    {u"Makasar", u"Makasar", "maka"},
    {u"Malayalam", u"Malayalam", "mlym"},
    {u"Malayalam v.2", u"MalayalamV2", "mlm2"},
    {u"Mandaic, Mandaean", u"MandaicMandaean", "mand"},
    {u"Manichaean", u"Manichaean", "mani"},
    {u"Marchen", u"Marchen", "marc"},
    {u"Masaram Gondi", u"MasaramGondi", "gonm"},
    {u"Mathematical text layout", u"MathematicalTextLayout", "math"},
    {u"Medefaidrin (Oberi Okaime, Oberi Ɔkaimɛ)", u"MedefaidrinOberiOkaimeOberiƆkaimɛ", "medf"},
    {u"Meitei Mayek (Meithei, Meetei)", u"MeiteiMayekMeitheiMeetei", "mtei"},
    {u"Mende Kikakui", u"MendeKikakui", "mend"},
    {u"Meroitic Cursive", u"MeroiticCursive", "merc"},
    {u"Meroitic Hieroglyphs", u"MeroiticHieroglyphs", "mero"},
    {u"Miao", u"Miao", "plrd"},
    {u"Modi", u"Modi", "modi"},
    {u"Mongolian", u"Mongolian", "mong"},
    {u"Mro", u"Mro", "mroo"},
    {u"Multani", u"Multani", "mult"},
    {u"Musical Symbols", u"MusicalSymbols", "musc"},
    {u"Myanmar", u"Myanmar", "mymr"},
    {u"Myanmar v.2", u"MyanmarV2", "mym2"},
    {u"N'Ko", u"NKo", "nko "},
    {u"Nabataean", u"Nabataean", "nbat"},
    {u"Nag Mundari", u"NagMundari", "nagm"},
    {u"Nandinagari", u"Nandinagari", "nand"},
    {u"New Tai Lue", u"NewTaiLue", "talu"},
    {u"Newa", u"Newa", "newa"},
    {u"Nyiakeng Puachue Hmong", u"NyiakengPuachueHmong", "hmnp"},
    {u"Nüshu", u"Nüshu", "nshu"},
    {u"Odia", u"Odia", "orya"},
    {u"Odia v.2", u"OdiaV2", "ory2"},
    {u"Ogham", u"Ogham", "ogam"},
    {u"Ol Chiki", u"OlChiki", "olck"},
    {u"Old Hungarian", u"OldHungarian", "hung"},
    {u"Old Italic", u"OldItalic", "ital"},
    {u"Old North Arabian", u"OldNorthArabian", "narb"},
    {u"Old Permic", u"OldPermic", "perm"},
    {u"Old Persian Cuneiform", u"OldPersianCuneiform", "xpeo"},
    {u"Old Sogdian", u"OldSogdian", "sogo"},
    {u"Old South Arabian", u"OldSouthArabian", "sarb"},
    {u"Old Turkic, Orkhon Runic", u"OldTurkicOrkhonRunic", "orkh"},
    {u"Old Uyghur", u"OldUyghur", "ougr"},
    {u"Osage", u"Osage", "osge"},
    {u"Osmanya", u"Osmanya", "osma"},
    {u"Pahawh Hmong", u"PahawhHmong", "hmng"},
    {u"Palmyrene", u"Palmyrene", "palm"},
    {u"Pau Cin Hau", u"PauCinHau", "pauc"},
    {u"Phags-pa", u"PhagsPa", "phag"},
    {u"Phoenician", u"Phoenician", "phnx"},
    {u"Psalter Pahlavi", u"PsalterPahlavi", "phlp"},
    {u"Rejang", u"Rejang", "rjng"},
    {u"Runic", u"Runic", "runr"},
    {u"Samaritan", u"Samaritan", "samr"},
    {u"Saurashtra", u"Saurashtra", "saur"},
    {u"Sharada", u"Sharada", "shrd"},
    {u"Shavian", u"Shavian", "shaw"},
    {u"Siddham", u"Siddham", "sidd"},
    {u"Sign Writing", u"SignWriting", "sgnw"},
    {u"Sinhala", u"Sinhala", "sinh"},
    {u"Sogdian", u"Sogdian", "sogd"},
    {u"Sora Sompeng", u"SoraSompeng", "sora"},
    {u"Soyombo", u"Soyombo", "soyo"},
    {u"Sumero-Akkadian Cuneiform", u"SumeroAkkadianCuneiform", "xsux"},
    {u"Sundanese", u"Sundanese", "sund"},
    {u"Syloti Nagri", u"SylotiNagri", "sylo"},
    {u"Syriac", u"Syriac", "syrc"},
    {u"Tagalog", u"Tagalog", "tglg"},
    {u"Tagbanwa", u"Tagbanwa", "tagb"},
    {u"Tai Le", u"TaiLe", "tale"},
    {u"Tai Tham (Lanna)", u"TaiThamLanna", "lana"},
    {u"Tai Viet", u"TaiViet", "tavt"},
    {u"Takri", u"Takri", "takr"},
    {u"Tamil", u"Tamil", "taml"},
    {u"Tamil v.2", u"TamilV2", "tml2"},
    {u"Tangsa", u"Tangsa", "tnsa"},
    {u"Tangut", u"Tangut", "tang"},
    {u"Telugu", u"Telugu", "telu"},
    {u"Telugu v.2", u"TeluguV2", "tel2"},
    {u"Thaana", u"Thaana", "thaa"},
    {u"Thai", u"Thai", "thai"},
    {u"Tibetan", u"Tibetan", "tibt"},
    {u"Tifinagh", u"Tifinagh", "tfng"},
    {u"Tirhuta", u"Tirhuta", "tirh"},
    {u"Toto", u"Toto", "toto"},
    {u"Ugaritic Cuneiform", u"UgariticCuneiform", "ugar"},
    {u"Vai", u"Vai", "vai "},
    {u"Vithkuqi", u"Vithkuqi", "vith"},
    {u"Wancho", u"Wancho", "wcho"},
    {u"Warang Citi", u"WarangCiti", "wara"},
    {u"Yezidi", u"Yezidi", "yezi"},
    {u"Yi", u"Yi", "yi  "},
    {u"Zanabazar Square (Zanabazarin Dörböljin Useg, Xewtee Dörböljin Bicig, Horizontal Square "
     u"Script)",
     u"ZanabazarSquareZanabazarinDörböljinUsegXewteeDörböljinBicigHorizontalSquareScript", "zanb"},
};
// The count is taken from the array itself, so a new row needs no second edit. Row order still
// matters where two rows share a tag, because a search by tag stops at the first.
const int OpenTypeScriptCount = int(std::size(OpenTypeScripts));

namespace {

// Returns a pointer into the static table, so the caller must not free it. Script kinds such as
// kScriptKindCommon have no row and give nullptr, just like a tag that is not registered.
const TOpenTypeScriptDesc* FindScript(const TOpenTypeScriptTag& aTag) {
    for (const TOpenTypeScriptDesc& row : OpenTypeScripts) {
        // The first match wins: "kana" stands in both the Hiragana and the Katakana row, so it
        // finds Hiragana.
        if (row.Tag == aTag) return &row;
    }
    return nullptr;
}

// The tag lists are constant, so shaping compares signatures only.
template <size_t N>
bool OneOf(const TOpenTypeScriptTag& aTag, const TOpenTypeScriptTag (&aTags)[N]) {
    // N is deduced from the array, so a tag list can grow without a count to maintain.
    return std::find(std::begin(aTags), std::end(aTags), aTag) != std::end(aTags);
}

// Brings a display name into the form of an identifier by dropping blanks, hyphens and other
// characters that are neither letters nor digits: "Tai Tham" becomes "TaiTham". Case is kept, so a
// caller that ignores case must fold the result itself.
QString JoinedWords(const QString& aText) {
    QString result;
    for (QChar c : aText) {
        if (c.isLetterOrNumber()) result += c;
    }
    return result;
}

// One fixed answer for a script name. A Tag that is not null decides and Kind is then ignored;
// otherwise Kind is stored unchanged as the Signature. Such a value cannot be mistaken for a tag,
// since a tag built from text is padded to four characters and is well above 0x100.
struct TScriptNameTag {
    const char* Name;
    const char* Tag;  // nullptr: Kind
    uint32_t Kind;
};

// Unicode script names whose registry names do not join to the same identifier.
// Canadian_Aboriginal, Cuneiform and Nushu have registered tags and get them.
constexpr TScriptNameTag kFixedScriptNames[] = {
    {"Common", nullptr, kScriptKindCommon},
    {"Oriya", "orya", 0},
    {"Canadian_Aboriginal", "cans", 0},
    {"Han", "hani", 0},
    {"Inherited", nullptr, kScriptKindInherited},
    {"Ugaritic", "ugar", 0},
    {"Cypriot", "cprt", 0},
    {"Old_Persian", "xpeo", 0},
    {"Kharoshthi", "khar", 0},
    {"Cuneiform", "xsux", 0},
    {"Meetei_Mayek", "mtei", 0},
    {"Old_Turkic", "orkh", 0},
    {"Mandaic", "mand", 0},
    {"Nushu", "nshu", 0},
    {"Miao", nullptr, kScriptKindUnregistered},
    {"Caucasian_Albanian", nullptr, kScriptKindUnregistered},
    {"Bassa_Vah", nullptr, kScriptKindUnregistered},
    {"Duployan", nullptr, kScriptKindUnregistered},
    {"Elbasan", nullptr, kScriptKindUnregistered},
    {"Grantha", nullptr, kScriptKindUnregistered},
    {"Pahawh_Hmong", nullptr, kScriptKindUnregistered},
    {"Khojki", nullptr, kScriptKindUnregistered},
    {"Linear_A", nullptr, kScriptKindUnregistered},
    {"Mahajani", nullptr, kScriptKindUnregistered},
    {"Manichaean", nullptr, kScriptKindUnregistered},
    {"Mende_Kikakui", nullptr, kScriptKindUnregistered},
    {"Modi", nullptr, kScriptKindUnregistered},
    {"Mro", nullptr, kScriptKindUnregistered},
    {"Old_North_Arabian", nullptr, kScriptKindUnregistered},
    {"Nabataean", nullptr, kScriptKindUnregistered},
    {"Palmyrene", nullptr, kScriptKindUnregistered},
    {"Pau_Cin_Hau", nullptr, kScriptKindUnregistered},
    {"Old_Permic", nullptr, kScriptKindUnregistered},
    {"Psalter_Pahlavi", nullptr, kScriptKindUnregistered},
    {"Siddham", nullptr, kScriptKindUnregistered},
    {"Khudawadi", nullptr, kScriptKindUnregistered},
    {"Tirhuta", nullptr, kScriptKindUnregistered},
    {"Warang_Citi", nullptr, kScriptKindUnregistered},
};

}  // namespace

// Takes the characters from the low byte upwards, which is reading order whatever the byte order
// of the machine.
QByteArray TOpenTypeTag::Tag() const {
    const char chars[4] = {char(Char(0)), char(Char(1)), char(Char(2)), char(Char(3))};
    // The array has no terminating zero, so the length must be passed. Padding blanks stay in the
    // result.
    return QByteArray(chars, 4);
}

// Latin-1 maps each byte of a tag to one character, so "lao " keeps its trailing blank here.
// ScriptTagToStr is the form without it.
QString TOpenTypeScriptTag::ToString() const {
    return QString::fromLatin1(Tag());
}

bool IsValidTagText(const QString& aText) {
    // The length is tested before trimming, so "lao" with two trailing blanks is refused although
    // its trimmed text would fit. Text made of blanks alone is refused as well, while blanks
    // beside other characters are accepted.
    if (aText.size() > 4 || Trim(aText).isEmpty()) return false;
    for (QChar c : aText) {
        // The range is printable ASCII, so each accepted character fits in one tag byte.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    }
    return true;
}

// On failure aTag keeps its former value, so the caller has to look at the result before using it.
bool StrToTag(const QString& aText, TOpenTypeTag& aTag) {
    if (!IsValidTagText(aText)) return false;
    // The check above limits the text to ASCII, so the Latin-1 conversion loses nothing. The
    // constructor reads the characters at once, while the temporary byte array still exists, and
    // pads short text: "ss" becomes "ss" and two blanks.
    aTag = TOpenTypeTag(aText.toLatin1().constData());
    return true;
}

// Tries three sources in turn: the registry identifiers, the registry names cut before their
// gloss, and the fixed names. The first hit returns, so a fixed name counts only when the registry
// knows no match. Registry hits pass through ScriptTagToV2, so "Bengali" gives "bng2" and not
// "beng".
TOpenTypeScriptTag ScriptNameToTag(const QString& aName) {
    // Registry identifiers have no underscores, so "Old_Italic" must lose its own before the
    // comparison. Both sides are upper-cased, which makes the registry passes ignore case.
    const QString wanted = UpperCase(QString(aName).remove(QLatin1Char('_')));
    for (const TOpenTypeScriptDesc& row : OpenTypeScripts) {
        // "Old_Italic" is compared as "OLDITALIC" and gives "ital".
        if (UpperCase(QString::fromUtf16(row.Identifier)) == wanted) return ScriptTagToV2(row.Tag);
    }
    // Registry names with a parenthetical gloss ("Tai Tham (Lanna)") name the script
    // before it.
    for (const TOpenTypeScriptDesc& row : OpenTypeScripts) {
        const QString name = QString::fromUtf16(row.Name);
        // Names without a gloss give -1 and are skipped, since their identifiers were already
        // compared in full by the first pass.
        const qsizetype gloss = name.indexOf(QLatin1String(" ("));
        // "Tai_Tham" needs this pass: its identifier is "TaiThamLanna", but the part before the
        // gloss joins to "TaiTham".
        if (gloss >= 0 && UpperCase(JoinedWords(name.left(gloss))) == wanted) {
            return ScriptTagToV2(row.Tag);
        }
    }
    for (const TScriptNameTag& fixed : kFixedScriptNames) {
        // This compares the name as it was passed in, with its underscores and its exact case, so
        // "Old_Persian" matches and "old_persian" does not.
        if (aName == QLatin1String(fixed.Name)) {
            // The two constructors differ: the text form packs and pads four characters, while the
            // numeric form stores the kind as it is.
            return fixed.Tag != nullptr ? TOpenTypeScriptTag(fixed.Tag)
                                        : TOpenTypeScriptTag(fixed.Kind);
        }
    }
    // A name found nowhere, the empty name included, becomes kScriptKindNone, which
    // CombineScriptKind treats as no information.
    return TOpenTypeScriptTag(kScriptKindNone);
}

// Gives "Unknown" for script kinds and for tags without a row, so the result is meant for display
// and does not show which of the two it was.
QString ScriptTagToName(const TOpenTypeScriptTag& aTag) {
    const TOpenTypeScriptDesc* row = FindScript(aTag);
    return row != nullptr ? QString::fromUtf16(row->Name) : QStringLiteral("Unknown");
}

// Removes the padding only at the end, so "yi  " reads "yi". The registry is not consulted, and an
// unregistered tag still gives its own characters.
QString ScriptTagToStr(const TOpenTypeScriptTag& aTag) {
    return TrimRight(aTag.ToString());
}

// "DFLT" has a row of its own and therefore counts as known; the script kinds do not.
bool IsKnownScriptTag(const TOpenTypeScriptTag& aTag) {
    return FindScript(aTag) != nullptr;
}

// Valid here means registered. A well-formed tag that has no row in the table is not valid.
bool IsValidScriptTag(const TOpenTypeScriptTag& aTag) {
    return IsKnownScriptTag(aTag);
}

// Maps ten older tags to their successors. A version-2 tag is not in the left column, so applying
// the function twice does no harm: "deva" gives "dev2", and "dev2" stays "dev2".
TOpenTypeScriptTag ScriptTagToV2(const TOpenTypeScriptTag& aTag) {
    static constexpr const char* kPairs[][2] = {
        {"beng", "bng2"}, {"deva", "dev2"}, {"gujr", "gjr2"}, {"guru", "gur2"}, {"knda", "knd2"},
        {"mlym", "mlm2"}, {"mymr", "mym2"}, {"orya", "ory2"}, {"taml", "tml2"}, {"telu", "tel2"}};
    for (const auto& pair : kPairs) {
        if (aTag == TOpenTypeScriptTag(pair[0])) return TOpenTypeScriptTag(pair[1]);
    }
    // Script kinds and scripts without a second version come back as they went in.
    return aTag;
}

// Membership is tested on the exact tag. An older tag and its version-2 form are different values,
// so each counts only if it is listed itself, as "deva" and "dev2" are.
bool ScriptNeedsComplexShaping(const TOpenTypeScriptTag& aTag) {
    static constexpr TOpenTypeScriptTag kTags[] = {"arab", "syrc", "thaa", "hebr", "thai",
                                                   "deva", "dev2", "beng", "telu", "tel2"};
    return OneOf(aTag, kTags);
}

// A tag that is not listed, and so also any script kind, counts as left to right.
bool IsRightToLeftScript(const TOpenTypeScriptTag& aTag) {
    static constexpr TOpenTypeScriptTag kTags[] = {"arab", "hebr", "syrc", "thaa",
                                                   "nko ", "mand", "adlm", "samr"};
    return OneOf(aTag, kTags);
}

// Script kinds follow IsRightToLeftScript too: a run of kScriptKindCommon matches direction 0 but
// not direction 1.
bool ScriptMatchesDirection(const TOpenTypeScriptTag& aTag, int aDirection) {
    switch (aDirection) {
        case 0:
            return !IsRightToLeftScript(aTag);
        case 1:
            return IsRightToLeftScript(aTag);
        default:
            // Any other value puts no limit on the script, so even the script kinds match.
            return true;
    }
}

// True for the three kinds that give way to a real script in CombineScriptKind.
// kScriptKindUnregistered and kScriptKindMixed are left out, because there they hold their ground
// like a tag.
bool IsCommonScriptKind(const TOpenTypeScriptTag& aKind) {
    return aKind.Signature == kScriptKindNone || aKind.Signature == kScriptKindCommon ||
           aKind.Signature == kScriptKindInherited;
}

// The weaker value gives way to the stronger one, in the order none, inherited, common, then
// everything else. The order of the tests carries this ranking, and each is made for both sides,
// so swapping a and b does not change the result.
TOpenTypeScriptTag CombineScriptKind(const TOpenTypeScriptTag& a, const TOpenTypeScriptTag& b) {
    if (a.Signature == kScriptKindNone) return b;
    if (b.Signature == kScriptKindNone) return a;
    // Inherited has to be tested before common. With the two swapped, common joined with inherited
    // would return inherited instead of common.
    if (a.Signature == kScriptKindInherited) return b;
    if (b.Signature == kScriptKindInherited) return a;
    if (a.Signature == kScriptKindCommon) return b;
    // Equal values keep the run as it is. Two unregistered scripts also compare equal here, since
    // they share one kind and can no longer be told apart.
    if (b.Signature == kScriptKindCommon || a == b) return a;
    // Two different scripts meet, for example "latn" and "grek". Mixed then persists, because
    // joining it with another tag ends here again and the weaker kinds return it unchanged.
    return TOpenTypeScriptTag(kScriptKindMixed);
}

}  // namespace qm
