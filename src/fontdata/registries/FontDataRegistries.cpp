/*
 * Looks up font data in fixed tables and converts between tags, character codes and text. Axis and
 * font-table entries are found by scanning the two arrays defined here, while the Mac glyph and
 * standard-encoding functions read arrays in glyphdata. Tag comparison goes through PadTag and
 * TagToLongWord. The string converters build on the single-character ones and fall back on the
 * Windows-1252 functions where Mac OS Roman has no answer. Caches are constant locals, filled on
 * first use and only read afterwards. A miss shows as -1, 0, '?' or an empty string depending on
 * the function, so callers must test for the right one.
 */
#include "fontdata/registries/FontDataRegistries.h"

#include <array>

#include <QHash>

#include "fontdata/glyphnames/StandardGlyphData.h"
#include "rtl/Encoding.h"
#include "rtl/StrUtils.h"

namespace qm {

// Rows are in alphabetical order of the display name, not of the tag. The flag is true for the
// five lowercase tags, the axes registered by OpenType.
const std::array<TAxisRecord, kAxisRecordCount> AxisRecords = {{
    {false, "YTAS", "Ascender Height", ""},
    {false, "BNCE", "Bounce", ""},
    {false, "CASL", "Casual", ""},
    {false, "XTRA", "Counter Width", ""},
    {false, "CRSV", "Cursive", ""},
    {false, "YTDE", "Descender Depth", ""},
    {false, "EHLT", "Edge Highlight", ""},
    {false, "ELGR", "Element Grid", ""},
    {false, "ELSH", "Element Shape", ""},
    {false, "EDPT", "Extrusion Depth", ""},
    {false, "YTFI", "Figure Height", ""},
    {false, "FILL", "Fill", ""},
    {false, "FLAR", "Flare", ""},
    {false, "GRAD", "Grade", ""},
    {false, "HEXP", "Hyper Expansion", ""},
    {false, "INFM", "Informality", ""},
    {true, "ital", "Italic", ""},
    {false, "YTLC", "Lowercase Height", ""},
    {false, "MONO", "Monospace", ""},
    {false, "MORF", "Morph", ""},
    {true, "opsz", "Optical Size", ""},
    {false, "XROT", "Rotation in X", ""},
    {false, "YROT", "Rotation in Y", ""},
    {false, "ZROT", "Rotation in Z", ""},
    {false, "ROND", "Roundness", ""},
    {false, "SHRP", "Sharpness", ""},
    {true, "slnt", "Slant", ""},
    {false, "SOFT", "Softness", ""},
    {false, "SPAC", "Spacing", ""},
    {false, "XOPQ", "Thick Stroke", ""},
    {false, "YOPQ", "Thin Stroke", ""},
    {false, "YTUC", "Uppercase Height", ""},
    {false, "YELA", "Vertical Element Alignment", ""},
    {false, "VOLM", "Volume", ""},
    {true, "wght", "Weight", ""},
    {true, "wdth", "Width", ""},
    {false, "WONK", "Wonky", ""},
    {false, "XTFI", "X transparent figures", ""},
    {false, "YEAR", "Year", ""},
}};

// The numbers are the dispatch keys of the font importer and exporter: never renumber.
const std::array<TKnownTableRecord, kKnownTableCount> KnownTables = {{
    {"cmap", 1, "Character to glyph mapping"},
    {"head", 6, "Font header"},
    {"hhea", 7, "Horizontal header"},
    {"hmtx", 8, "Horizontal metrics"},
    {"maxp", 11, "Maximum profile"},
    {"name", 13, "Naming table"},
    {"OS/2", 19, "OS/2 and Windows specific metrics"},
    {"post", 14, "PostScript information"},
    {"cvt ", 2, "Control Value Table"},
    {"fpgm", 3, "Font program"},
    {"glyf", 5, "Glyph data"},
    {"loca", 10, "Index to location"},
    {"prep", 15, "Control Value Program"},
    {"CFF ", 20, "Compact Font Format 1.0"},
    {"CFF2", 21, "Compact Font Format 2.0"},
    {"VORG", 39, "Vertical Origin"},
    {"MMSD", 17, "Multiple master supplementary data"},
    {"MMFX", 18, "Multiple master font metrics"},
    {"BASE", 23, "Baseline data"},
    {"GDEF", 24, "Glyph definition data"},
    {"GPOS", 25, "Glyph positioning data"},
    {"GSUB", 26, "Glyph substitution data"},
    {"JSTF", 27, "Justification data"},
    {"MATH", 28, "Math layout data"},
    {"EBDT", 29, "Embedded bitmap data"},
    {"EBLC", 30, "Embedded bitmap location data"},
    {"EBSC", 31, "Embedded bitmap scaling data"},
    {"DSIG", 32, "Digital signature"},
    {"gasp", 4, "Grid-fitting/Scan-conversion"},
    {"hdmx", 33, "Horizontal device metrics"},
    {"kern", 9, "Kerning"},
    {"LTSH", 34, "Linear threshold data"},
    {"PCLT", 35, "PCL 5 data"},
    {"VDMX", 36, "Vertical device metrics"},
    {"vhea", 37, "Vertical metrics header"},
    {"vmtx", 38, "Vertical metrics"},
    {"acnt", 40, "Accent attachment"},
    {"ankr", 97, "Anchor point"},
    {"bdat", 42, "Bitmap data"},
    {"bhed", 43, "Bitmap font header"},
    {"bloc", 44, "Bitmap location"},
    {"bsln", 45, "Baseline"},
    {"fdsc", 47, "Font descriptors"},
    {"fmtx", 49, "Font metrics"},
    {"fond", 98, "Font family compatibility"},
    {"gcid", 99, "Glyph to CID mapping"},
    {"hsty", 56, "Horizontal style"},
    {"just", 57, "Justification"},
    {"kerx", 58, "Extended kerning"},
    {"lcar", 59, "Ligature caret"},
    {"ltag", 60, "Language tags"},
    {"opbd", 63, "Optical bounds"},
    {"prop", 64, "Glyph properties"},
    {"feat", 48, "Feature name"},
    {"mort", 61, "Glyph metamorphosis"},
    {"morx", 62, "Extended glyph metamorphosis"},
    {"sbix", 96, "Standard bitmap graphics"},
    {"trak", 65, "Tracking"},
    {"xref", 100, "Cross-reference"},
    {"Zapf", 66, "Glyph reference"},
    {"PfEd", 67, "Font editor private data"},
    {"TeX ", 68, "TeX information"},
    {"BDF ", 69, "BDF bitmap properties"},
    {"FFTM", 70, "Font editor timestamps"},
    {"COLR", 71, "Colour table"},
    {"CPAL", 72, "Colour palette table"},
    {"CBDT", 73, "Colour bitmap data"},
    {"CBLC", 74, "Colour bitmap location data"},
    {"SVG ", 95, "SVG glyph descriptions"},
    {"Silf", 88, "Graphite glyph rules"},
    {"Sile", 89, "Graphite embedded font"},
    {"Sill", 90, "Graphite language features"},
    {"Silt", 91, "Graphite table"},
    {"Gloc", 92, "Graphite glyph attribute index"},
    {"Glat", 93, "Graphite glyph attributes"},
    {"Feat", 94, "Graphite features"},
    {"TSI0", 75, "Hinting source: glyph program index"},
    {"TSI1", 76, "Hinting source: glyph programs"},
    {"TSI2", 77, "Hinting source: VTT talk index"},
    {"TSI3", 78, "Hinting source: VTT talk"},
    {"TSI4", 79, "Hinting source: glyph groups"},
    {"TSI5", 80, "Hinting source: character groups"},
    {"TSIB", 81, "Hinting source: backup"},
    {"TSID", 82, "Hinting source: data"},
    {"TSIJ", 83, "Hinting source: JSTF"},
    {"TSIP", 84, "Hinting source: GPOS"},
    {"TSIS", 85, "Hinting source: GSUB"},
    {"TSIV", 86, "Hinting source: VTT settings"},
    {"TSI\xA9", 87, "Hinting source: copyright"},
    {"meta", 12, "Metadata"},
    {"avar", 41, "Axis variations"},
    {"cvar", 46, "CVT variations"},
    {"fvar", 22, "Font variations"},
    {"gvar", 50, "Glyph variations"},
    {"HVAR", 51, "Horizontal metrics variations"},
    {"MVAR", 52, "Metrics variations"},
    {"STAT", 53, "Style attributes"},
    {"VVAR", 54, "Vertical metrics variations"},
    {"MERG", 55, "Merge"},
    {"clas", 101, "Class definitions"},
}};

bool FindAxisName(const TTag& aTag, QString& aName) {
    for (const TAxisRecord& row : AxisRecords) {
        if (row.Tag == aTag) {
            aName = QString::fromLatin1(row.Name);
            return true;
        }
    }
    // A miss empties aName, so a caller that ignores the result does not go on with an earlier
    // name.
    aName.clear();
    return false;
}

// Returns 0 for an unknown tag, which works because no row uses 0 as its number; a new row must
// not use it either.
uint8_t TableTagToKnownTable(const TTag& aTag) {
    uint8_t result = 0;
    for (const TKnownTableRecord& row : KnownTables) {
        // The scan does not stop at a match, so if two rows had the same tag the later one would
        // win.
        if (row.Tag == aTag) result = row.Number;
    }
    return result;
}

// Guards the reads of kMacGlyphs below: the index may come straight from font data, and a value
// outside the array must not reach it.
static bool ValidMacIndex(int aIndex) {
    return aIndex >= 0 && aIndex < kStandardMacGlyphCount;
}

QString StandardMacGlyphName(int aIndex) {
    return ValidMacIndex(aIndex) ? QString::fromLatin1(glyphdata::kMacGlyphs[aIndex].Name)
                                 : QString();
}

int32_t StandardMacGlyphUnicode(int aIndex) {
    return ValidMacIndex(aIndex) ? glyphdata::kMacGlyphs[aIndex].Unicode : -1;
}

int32_t StandardMacGlyphMacCode(int aIndex) {
    return ValidMacIndex(aIndex) ? glyphdata::kMacGlyphs[aIndex].MacCode : -1;
}

int StandardMacGlyphIndex(const QString& aName) {
    // Built once, by the first call, and shared by later ones. The names are matched
    // case-sensitively.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        // Runs backwards because insert replaces an existing key: if a name occurs at two indexes,
        // the lower one is written last and is the one returned.
        for (int i = kStandardMacGlyphCount - 1; i >= 0; --i) {
            h.insert(QString::fromLatin1(glyphdata::kMacGlyphs[i].Name), i);
        }
        return h;
    }();
    return index.value(aName, -1);
}

// --- Tags ---------------------------------------------------------------------------------

TTag PadTag(const TTag& aTag) {
    // Starts as four spaces, so a short tag comes out padded on the right: "cvt" becomes "cvt ".
    // Characters past the fourth are dropped.
    char chars[5] = {' ', ' ', ' ', ' ', '\0'};
    for (int i = 0; i < aTag.Length() && i < 4; ++i)
        chars[i] = static_cast<char>(aTag[i]);
    return TTag(QByteArray(chars, 4));
}

QString TagToString(const TTag& aTag) {
    // Latin-1 maps each byte to one character, so a tag with a byte above 127, such as "TSI\xA9",
    // still gives four characters.
    return QString::fromLatin1(PadTag(aTag).ToByteArray());
}

// The first character goes into the highest byte, the order OpenType files store tags in: "head"
// gives 0x68656164. Padding first makes the four reads valid for a shorter tag.
uint32_t TagToLongWord(const TTag& aTag) {
    const TTag padded = PadTag(aTag);
    return (uint32_t(padded[0]) << 24) | (uint32_t(padded[1]) << 16) | (uint32_t(padded[2]) << 8) |
           uint32_t(padded[3]);
}

// Here the lowest byte becomes the first character, the reverse of TagToLongWord's order:
// 0x64616568 gives "head".
TTag LongWordToTag(uint32_t aValue) {
    const char chars[4] = {char(aValue & 0xFF), char((aValue >> 8) & 0xFF),
                           char((aValue >> 16) & 0xFF), char((aValue >> 24) & 0xFF)};
    return TTag(QByteArray(chars, 4));
}

// Compares the padded forms, so "cvt" and "cvt " are the same tag; case still counts.
bool SameTag(const TTag& A, const TTag& B) {
    return TagToLongWord(A) == TagToLongWord(B);
}

// --- Encodings ------------------------------------------------------------------------------

int32_t MacRomanToUnicode(int32_t aCode) {
    // The glyph set's last row with a code wins; every name record and Mac
    // subtable asks once per character, so the answers are looked up.
    static const std::array<int32_t, 256> kByCode = [] {
        std::array<int32_t, 256> table;
        // Codes that no row claims keep -1, the answer for "no character".
        table.fill(-1);
        // The range test keeps a row whose code is not a byte from writing outside the table.
        // Later rows overwrite earlier ones.
        for (const glyphdata::TMacGlyphRow& row : glyphdata::kMacGlyphs)
            if (row.MacCode >= 0 && row.MacCode < 256) table[size_t(row.MacCode)] = row.Unicode;
        return table;
    }();
    if (aCode >= 0 && aCode < 256) return kByCode[size_t(aCode)];
    // The table covers one byte only; other codes are searched row by row, without a break so that
    // the last row wins here too.
    int32_t result = -1;
    for (const glyphdata::TMacGlyphRow& row : glyphdata::kMacGlyphs)
        if (row.MacCode == aCode) result = row.Unicode;
    return result;
}

// The first row with the code point wins, whereas MacRomanToUnicode takes the last row with a
// code. Where rows share a value, the two need not be exact inverses.
int32_t UnicodeToMacRoman(int32_t aCodepoint) {
    for (const glyphdata::TMacGlyphRow& row : glyphdata::kMacGlyphs) {
        if (row.Unicode == aCodepoint) return row.MacCode;
    }
    // Reached only when no row has the code point, so these cases add to the glyph set and never
    // override it. The euro sign takes 219, the place it has in current Mac OS Roman.
    switch (aCodepoint) {
        case 0x20AC:
            return 219;
        case 13:
            return 13;
        case 0:
            return 0;
        default:
            return -1;
    }
}

QByteArray UnicodeToMacRomanString(const QString& aText) {
    QByteArray result;
    // Going through UCS-4 makes a surrogate pair one character, so it yields at most one byte
    // instead of two.
    for (char32_t cp : aText.toUcs4()) {
        const int32_t codepoint = static_cast<int32_t>(cp);
        int32_t code;
        // Line breaks and DEL read back as themselves, so they are written as such.
        if (codepoint == 10 || codepoint == 13 || codepoint == 0x7F) {
            code = codepoint;
        } else {
            code = UnicodeToMacRoman(codepoint);
            // Characters outside Mac OS Roman go through the ANSI code page one at a
            // time, which turns accented letters into their base letters.
            if (code == -1) code = UnicodeToMacRoman(UnicodeToAnsiCodeBestFit(codepoint));
        }
        // Code 0 and characters still without a code are skipped, so the result can be shorter
        // than the text and positions in the two need not match. As an example of the fallback,
        // U+0101 has no Mac code, decomposes to "a" and is written as 97.
        if (code > 0) result.append(static_cast<char>(code));
    }
    return result;
}

QString MacRomanToUnicodeString(const QByteArray& aBytes) {
    QString result;
    result.reserve(aBytes.size());
    for (char c : aBytes) {
        const uint8_t byte = static_cast<uint8_t>(c);
        // Line breaks are passed on before the look-up, the counterpart of their special case in
        // UnicodeToMacRomanString.
        if (byte == 10 || byte == 13) {
            result.append(QChar(byte));
            continue;
        }
        const int32_t codepoint = MacRomanToUnicode(byte);
        if (codepoint >= 0 && codepoint <= 0xFFFF && !QChar::isSurrogate(char32_t(codepoint))) {
            result.append(QChar(char16_t(codepoint)));
        } else if (codepoint >= 0) {
            // A code point above 0xFFFF does not fit one QChar; fromUcs4 writes it as a surrogate
            // pair.
            result.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&codepoint), 1));
        } else if (byte < 32) {
            // A control byte without a mapping becomes a space, so words on either side of it stay
            // apart.
            result.append(QLatin1Char(' '));
        } else {
            result.append(QChar(AnsiCodeToUnicode(byte)));
        }
    }
    return result;
}

int32_t StandardEncodingToUnicode(int32_t aCode) {
    return aCode >= 0 && aCode < 256 ? glyphdata::kStandardEncoding[aCode] : -1;
}

// Accepts both plain byte codes and the 0xF000 range that symbol fonts use: 0x41 and 0xF041 both
// give "A". Codes from 0x100 to 0xEFFF, and those from 0xF100 up, give -1.
int32_t SymbolCodeToUnicode(int32_t aCode) {
    if (aCode < 0) return -1;
    // The range check must follow this subtraction, and both must come before the cast to uint8_t,
    // which would otherwise wrap a larger code onto a wrong character.
    if (aCode > 0xEFFF) aCode -= 0xF000;
    if (aCode >= 256) return -1;
    return AnsiCodeToUnicode(static_cast<uint8_t>(aCode));
}

// Uses the exact conversion, not the best-fit one, so a character outside Windows-1252 gives -1
// and not a substitute. The euro sign, 0x80 there, becomes 0xF080.
int32_t UnicodeToSymbolCode(int32_t aCodepoint) {
    const int32_t code = UnicodeToAnsiCode(aCodepoint);
    return code >= 0 ? 0xF000 + code : -1;
}

int32_t AnsiCodeToUnicode(uint8_t aCode) {
    return Windows1252ToUnicode(aCode);
}

int32_t UnicodeToAnsiCode(int32_t aCodepoint) {
    return UnicodeToWindows1252(aCodepoint);
}

// Always returns some byte: the exact code, else the code of the first character of the
// decomposition, else '?'. A caller cannot tell a substituted '?' from a real one.
uint8_t UnicodeToAnsiCodeBestFit(int32_t aCodepoint) {
    const int32_t code = UnicodeToAnsiCode(aCodepoint);
    if (code >= 0) return static_cast<uint8_t>(code);
    // Only Unicode scalar values are decomposed; surrogates and values past 0x10FFFF are not
    // characters and go straight to '?'.
    if (aCodepoint > 0 && aCodepoint <= 0x10FFFF && (aCodepoint < 0xD800 || aCodepoint > 0xDFFF)) {
        const char32_t cp = static_cast<char32_t>(aCodepoint);
        // The compatibility form also resolves variants, not just accents: the fullwidth letter
        // U+FF21 becomes "A". Only the first character is used, so the ligature U+FB01 gives "f"
        // and loses its "i".
        const QList<uint> decomposed =
            QString::fromUcs4(&cp, 1).normalized(QString::NormalizationForm_KD).toUcs4();
        if (!decomposed.isEmpty() && decomposed.first() != cp) {
            const int32_t base = UnicodeToAnsiCode(static_cast<int32_t>(decomposed.first()));
            if (base > 0) return static_cast<uint8_t>(base);
        }
    }
    return '?';
}

// --- Text helpers ----------------------------------------------------------------------------

void ExtractToken(QString& aText, const QString& aSeparator, QString& aToken) {
    // Takes the text before the first separator off the front of aText: "a;b" leaves "b" and gives
    // "a". An empty separator would match at 0 and remove nothing, so a loop that runs until aText
    // is empty needs a non-empty one.
    const qsizetype at = aText.indexOf(aSeparator);
    if (at < 0) {
        // The last token has no separator after it; emptying aText marks the end. After "a;" the
        // text is empty as well, so a trailing empty field is not told apart from the end.
        aToken = aText;
        aText.clear();
    } else {
        aToken = aText.left(at);
        aText = aText.mid(at + aSeparator.size());
    }
}

void ExtractField(QString& aText, const QString& aSeparator, QString& aToken) {
    ExtractToken(aText, aSeparator, aToken);
}

// Unlike ExtractToken, leaves both results untouched when there is no separator. aLeft must not be
// the same string as aText, which is read again after aLeft is written.
bool SplitAtFirst(const QString& aText, const QString& aSeparator, QString& aLeft,
                  QString& aRight) {
    const qsizetype at = aText.indexOf(aSeparator);
    if (at < 0) return false;
    aLeft = aText.left(at);
    aRight = aText.mid(at + aSeparator.size());
    return true;
}

// Upper case serves the comparison only; the returned rest keeps its own case. Removing "uni" from
// "UNI00e9" gives "00e9".
QString RemovePrefixCI(const QString& aText, const QString& aPrefix) {
    if (UpperCase(aText).startsWith(UpperCase(aPrefix))) return aText.mid(aPrefix.size());
    return aText;
}

// The match is case-sensitive, and aText is changed only when the result is true.
bool RemoveSuffix(QString& aText, const QString& aSuffix) {
    if (!aText.endsWith(aSuffix)) return false;
    aText.chop(aSuffix.size());
    return true;
}

// Accepts exactly three digits after a dot: "a.001" gives "a" and 1, while "a.1", "a.0001" and
// "a.000" are refused. ".001" is accepted with an empty base.
bool SplitNumberedSuffix(const QString& aName, QString& aBase, int32_t& aNumber) {
    // The results are reset before aName is read, so a refusal leaves an empty base and 0. For the
    // same reason aBase must not be the same string as aName.
    aBase.clear();
    aNumber = 0;
    const qsizetype n = aName.size();
    // With four characters at least, the dot's index cannot be negative. Three digits reach 999 at
    // most, so the sum cannot overflow.
    if (n < 4 || aName[n - 4] != QLatin1Char('.')) return false;
    int32_t value = 0;
    for (qsizetype i = n - 3; i < n; ++i) {
        const QChar c = aName[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value <= 0) return false;
    aBase = aName.left(n - 4);
    aNumber = value;
    return true;
}

// Works in one pass over the source characters, so the "&" of an entity just written is not
// escaped again.
QString EscapeXML(const QString& aText) {
    QString result;
    result.reserve(aText.size());
    for (QChar c : aText) {
        switch (c.unicode()) {
            case '"':
                result += QLatin1String("&quot;");
                break;
            case '&':
                result += QLatin1String("&amp;");
                break;
            case '\'':
                result += QLatin1String("&apos;");
                break;
            case '<':
                result += QLatin1String("&lt;");
                break;
            case '>':
                result += QLatin1String("&gt;");
                break;
            default:
                result += c;
        }
    }
    return result;
}

QString ValidFileName(const QString& aText) {
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString result;
    for (QChar c : Trim(aText)) {
        if (!forbidden.contains(c)) result += c;
    }
    // Trimmed a second time because dropping a character can bring a space to the end: "a :"
    // becomes "a " and then "a".
    result = Trim(result);
    // A text made up of forbidden characters and blanks would leave no name at all, so a fixed one
    // stands in.
    return result.isEmpty() ? QStringLiteral("file") : result;
}

QString CleanASCIIText(const QString& aText) {
    QString result;
    for (QChar c : aText) {
        const char16_t u = c.unicode();
        if (u >= 33 && u <= 126) {
            result += c;
        } else if (u <= 32) {
            // Trimming before adding the space folds a run of blanks and control characters into
            // one. Characters above 126 match neither branch and vanish: "a", tab, space, "bé"
            // gives "a b".
            result = Trim(result) + QLatin1Char(' ');
        }
    }
    return Trim(result);
}

// Takes bare digits in either case, with no prefix, sign or blanks. aValue is written only on
// success, so a caller's default survives a failure.
bool TryHexDigitsToInt(QStringView aText, int32_t& aValue) {
    // Eight digits need at most 32 bits, so the 64-bit sum cannot overflow. Leading zeros count
    // towards the limit.
    if (aText.isEmpty() || aText.size() > 8) return false;
    int64_t value = 0;
    for (QChar c : aText) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= '0' && u <= '9') {
            digit = u - '0';
        } else if (u >= 'a' && u <= 'f') {
            digit = u - 'a' + 10;
        } else if (u >= 'A' && u <= 'F') {
            digit = u - 'A' + 10;
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    // Eight digits can still exceed a signed 32-bit value: "7FFFFFFF" passes, "80000000" is
    // refused and does not turn negative.
    if (value > INT32_MAX) return false;
    aValue = static_cast<int32_t>(value);
    return true;
}

}  // namespace qm
