/*
 * Checks the reading of code page character maps and the calculation of a font's code page bits
 * from them. Most fonts here are TListFont objects built from character lists, so a test controls
 * exactly which share of a map is present. CodePagesTest works on the program's own bundle, which
 * its module member makes current, and compares those maps with iconv. CoverageRulesTest instead
 * points the global CodePagesResourceGroup at a bundle that SetBundle writes in memory, and puts
 * the old pointer back afterwards. The last tests feed TCodePageList directly from a stream or a
 * file.
 */
#include <iconv.h>
#include <QFile>
#include <QtEndian>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/resources/InlineResourceGroup.h"
#include "fontdata/GlobalFontData.h"
#include "fontdata/codepages/CodePages.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// The 33 maps, in the bundle's stored order.
const QStringList kMapNames = {
    "MCROMAN",  "MSWC437",  "MSWC708",  "MSWC737",  "MSWC775",  "MSWC850",  "MSWC852",
    "MSWC855",  "MSWC857",  "MSWC860",  "MSWC861",  "MSWC862",  "MSWC863",  "MSWC864",
    "MSWC865",  "MSWC866",  "MSWC869",  "MSWC874",  "MSWC932",  "MSWC936",  "MSWC949",
    "MSWC950",  "MSWC1250", "MSWC1251", "MSWC1252", "MSWC1253", "MSWC1254", "MSWC1255",
    "MSWC1256", "MSWC1257", "MSWC1258", "MSWC1361", "OEM"};

// A font built from a character list: the n-th character maps to glyph n + 1.
class TListFont : public TCodePageFont {
public:
    explicit TListFont(const std::vector<int32_t>& aCodepoints, bool aSymbol = false,
                       uint32_t aRange1 = 0)
        : fSymbol(aSymbol), fRange1(aRange1) {
        // Glyph numbers start at 1, which leaves 0 free for notdef. A repeated character is
        // ignored by emplace and does not grow the map, so the numbers stay without gaps.
        for (int32_t cp : aCodepoints)
            fMap.emplace(cp, int32_t(fMap.size()) + 1);
    }
    // Keeps the character in the font but gives it glyph 0, which differs from a character that is
    // absent and yields -1. SupportsCharacterRange still counts it, since that method looks at the
    // keys alone.
    void MapToNotdef(int32_t aCodepoint) { fMap[aCodepoint] = 0; }

    int32_t GlyphIndexByCodepoint(int32_t aCodepoint) const override {
        const auto it = fMap.find(aCodepoint);
        return it == fMap.end() ? -1 : it->second;
    }
    // Both ends are inclusive. The division is done in double because integer division would lower
    // the threshold: for 112 code points it is 1.12, so one character fails, whereas 112 / 100 as
    // int would be 1 and let it pass.
    bool SupportsCharacterRange(int32_t aStart, int32_t aEnd) const override {
        int mapped = 0;
        for (int32_t cp = aStart; cp <= aEnd; ++cp)
            if (fMap.count(cp)) ++mapped;
        return double(mapped) >= double(aEnd - aStart + 1) / 100.0;
    }
    bool IsSymbol() const override { return fSymbol; }
    uint32_t CodePageRange1() const override { return fRange1; }

private:
    std::map<int32_t, int32_t> fMap;
    bool fSymbol;
    uint32_t fRange1;
};

// Both ends are included, so Range(0x0400, 0x0400 + 99) gives 100 characters; the share tests
// below count on that. A last value below the first gives an empty list.
std::vector<int32_t> Range(int32_t aFirst, int32_t aLast) {
    std::vector<int32_t> list;
    for (int32_t cp = aFirst; cp <= aLast; ++cp)
        list.push_back(cp);
    return list;
}

std::vector<int32_t> AsciiLetters() {
    std::vector<int32_t> list = Range('A', 'Z');
    for (int32_t cp = 'a'; cp <= 'z'; ++cp)
        list.push_back(cp);
    return list;
}

// The global module makes the program's bundle the current one.
class CodePagesTest : public ::testing::Test {
protected:
    // The Latin-1 setting has to be made before loading, because the characters are filtered while
    // the lines are read. The stream needs no rewind after the save, as LoadFromStream starts at
    // the beginning itself.
    TCodePageList Map(const QString& aName, bool aIgnoreLatin1 = true) {
        TMemoryStream data;
        module.orvrgiCodepages().SaveResourceToStream(aName + ".dat", data);
        TCodePageList list;
        list.SetIgnoreLatin1(aIgnoreLatin1);
        list.LoadFromStream(data);
        return list;
    }
    // A negative count means up to the end of the list. Otherwise aFirst + aCount must not exceed
    // Count(), because GetUnicodeValue throws EListError for an index outside the list.
    std::vector<int32_t> Values(const TCodePageList& aList, int aFirst = 0, int aCount = -1) {
        std::vector<int32_t> values;
        const int end = aCount < 0 ? aList.Count() : aFirst + aCount;
        for (int i = aFirst; i < end; ++i)
            values.push_back(aList.GetUnicodeValue(i));
        return values;
    }
    // googletest builds a new fixture object for each test, so the bundle is in place before the
    // body runs and a change to it does not carry over to the next test.
    TdmGlobalNon module;
};

TEST_F(CodePagesTest, AllThirtyThreeMapsAreInTheBundleInStoredOrder) {
    ASSERT_EQ(CodePagesResourceGroup, &module.orvrgiCodepages());
    for (const QString& name : kMapNames) {
        SCOPED_TRACE(name.toStdString());
        // Latin-1 characters are kept for this count; with the default filter MSWC1252 would be
        // empty and fail.
        EXPECT_GT(Map(name, false).Count(), 100);
    }
    // The directory lists exactly these entries, in this order.
    const QByteArray content = module.orvrgiCodepages().Resource().MemoryStream.Bytes();
    // The directory starts with a 16-bit entry count. Each entry then has a 16-bit name length,
    // the name, a second string counted the same way, and two 32-bit numbers.
    ASSERT_GE(content.size(), 2);
    EXPECT_EQ(qFromLittleEndian<uint16_t>(content.constData()), kMapNames.size());
    qsizetype at = 2;
    for (const QString& name : kMapNames) {
        const uint16_t nameLength = qFromLittleEndian<uint16_t>(content.constData() + at);
        EXPECT_EQ(QString::fromLatin1(content.mid(at + 2, nameLength)), name + ".dat");
        at += 2 + nameLength;
        // Steps over the second counted string and the 8 bytes of offset and size. The name must
        // be skipped first, since the length read here stands right behind it. With an empty
        // second string, MCROMAN.dat takes 2 + 11 + 2 + 8 = 23 bytes.
        at += 2 + qFromLittleEndian<uint16_t>(content.constData() + at) + 8;
    }
}

// Decodes one byte or byte pair with glibc's iconv: the single character, or -1.
int32_t IconvDecode(iconv_t aConverter, const QByteArray& aBytes) {
    // A call without buffers returns the converter to its initial state. Without it, a letter held
    // back or a sequence that failed in the previous call could affect this one.
    iconv(aConverter, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* in = const_cast<char*>(aBytes.constData());
    size_t inLeft = size_t(aBytes.size());
    char* outPtr = out;
    size_t outLeft = sizeof(out);
    if (iconv(aConverter, &in, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0) return -1;
    // Code pages with combining letters hold a character back until the end.
    if (iconv(aConverter, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1)) return -1;
    // UTF-32LE writes four bytes per character and no byte order mark, so exactly 4 means one
    // character. Codes that give nothing or a sequence of several characters count as not
    // decodable.
    if (sizeof(out) - outLeft != 4) return -1;
    return qFromLittleEndian<int32_t>(out);
}

// Applies to iconv's characters the same limits the maps keep when loaded, so that the two sets
// can be compared. The gap from 0xD800 to 0xF8FF leaves out surrogates and private use; 0x7F to
// 0x9F are controls.
bool Drawable(int32_t aCodepoint) {
    return (aCodepoint >= 0x20 && aCodepoint <= 0x7E) ||
           (aCodepoint >= 0xA0 && aCodepoint <= 0xD7FF) ||
           (aCodepoint >= 0xF900 && aCodepoint <= 0x10FFFF);
}

// The maps are generated from Python's codecs; glibc's iconv tables are an
// independent source of the same code pages.
TEST_F(CodePagesTest, MapsAgreeWithGlibcIconv) {
    struct Known {
        // Null means that the name is derived from the map's own name.
        const char* Iconv;
        std::set<int32_t> OnlyOurs;   // characters our map has and iconv's lacks
        std::set<int32_t> OnlyIconv;  // and the other way round
        bool OursIsSuperset = false;  // our map adds a whole extension
    };
    // Maps listed here either have a name that "CP" plus the digits cannot express or differ from
    // iconv in known characters. A map that is not listed must agree exactly, because its Known
    // has two empty sets.
    std::map<QString, Known> known = {
        {"MCROMAN", {"MACINTOSH", {0x2206}, {0x0394}}},  // 0xC6: increment, formerly delta
        {"MSWC708", {"ASMO-708", {}, {}}},
        {"MSWC936", {"CP936", {}, {0x20AC}}},  // iconv's 0x80 euro
        {"MSWC950", {"CP950", {}, {}, true}},  // the vendor's extensions in 0xC6A1.. and 0xF9D6..
        {"MSWC1361", {"JOHAB", {0x005C}, {0x20A9, 0x327E}}},
        {"OEM", {"CP437", {}, {}, true}},  // the PC's picture characters for 01-1F and 7F
    };
    for (const QString& name : kMapNames) {
        SCOPED_TRACE(name.toStdString());
        Known expected = known.count(name) ? known[name] : Known{nullptr, {}, {}};
        // Cuts off the four letters "MSWC": "MSWC1250" becomes "CP1250". MCROMAN and OEM do not
        // have that form and must therefore be in the table above.
        const QByteArray iconvName =
            expected.Iconv ? QByteArray(expected.Iconv) : "CP" + name.mid(4).toLatin1();
        iconv_t converter = iconv_open("UTF-32LE", iconvName.constData());
        ASSERT_NE(converter, iconv_t(-1)) << iconvName.constData();
        const TCodePageList list = Map(name, false);
        // std::set_difference needs sorted input, which std::set provides. The sets also merge
        // characters that a code page reaches through more than one code.
        std::set<int32_t> ours;
        for (int i = 0; i < list.Count(); ++i)
            ours.insert(list.GetUnicodeValue(i));
        std::set<int32_t> theirs;
        std::vector<int> leadBytes;
        for (int b = 0; b < 256; ++b) {
            // A lead byte alone is incomplete input and gives -1, as does an undefined byte. Both
            // kinds land in leadBytes; an undefined one simply yields no pairs later.
            const int32_t cp = IconvDecode(converter, QByteArray(1, char(b)));
            if (cp < 0)
                leadBytes.push_back(b);
            else if (Drawable(cp))
                theirs.insert(cp);
        }
        // A single-byte page has at most 256 characters, so a map of more than 1000 must be
        // double-byte. Only then are the failed bytes tried as the first half of a pair.
        if (ours.size() > 1000)
            for (int lead : leadBytes)
                for (int trail = 0x21; trail < 256; ++trail) {
                    const int32_t cp =
                        IconvDecode(converter, QByteArray(1, char(lead)) + char(trail));
                    if (cp >= 0 && Drawable(cp)) theirs.insert(cp);
                }
        iconv_close(converter);
        std::set<int32_t> onlyOurs, onlyTheirs;
        std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                            std::inserter(onlyOurs, onlyOurs.end()));
        std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                            std::inserter(onlyTheirs, onlyTheirs.end()));
        // Checked for supersets too: even a map that adds an extension must not lack a character
        // that iconv has. For those maps the surplus just has to exist and is not listed.
        EXPECT_EQ(onlyTheirs, expected.OnlyIconv);
        if (expected.OursIsSuperset)
            EXPECT_FALSE(onlyOurs.empty());
        else
            EXPECT_EQ(onlyOurs, expected.OnlyOurs);
    }
}

TEST_F(CodePagesTest, AsciiOnlyFontGetsLatin1Alone) {
    const TListFont font(AsciiLetters());
    // Bit 0 does not depend on the letters: the Hebrew and Arabic fonts below, which have no ASCII
    // at all, get it as well. A symbol font does not.
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(font, 0), 1u);
    EXPECT_EQ(CodePages.CalculatedCodePageRange2(font), 0u);
    // Windows-1252 is the ignored repertoire itself: its map has nothing left.
    EXPECT_EQ(Map("MSWC1252").Count(), 0);
}

TEST_F(CodePagesTest, CyrillicLettersOf1251SetBit2) {
    std::vector<int32_t> chars = AsciiLetters();
    // Takes only the Cyrillic block and so leaves out the numero sign U+2116 that 1251 also has;
    // the bit does not need a complete map. Range 2 stays 0 because the DOS Cyrillic maps also
    // hold box-drawing characters, which this font lacks.
    for (int32_t cp : Values(Map("MSWC1251")))
        if (cp >= 0x0400 && cp <= 0x04FF) chars.push_back(cp);
    const TListFont font(chars);
    const TCodePageRanges ranges = CodePages.CalculatedCodePageRanges(font);
    EXPECT_EQ(ranges.Range1, (1u << 0) | (1u << 2));
    EXPECT_EQ(ranges.Range2, 0u);
}

TEST_F(CodePagesTest, JapaneseBitFollowsThePresentEastAsianBits) {
    const TCodePageList japanese = Map("MSWC932");
    // Guards the share used next: a map below 1000 characters would fall under the 82 % rule, and
    // a fifth of it would not be enough.
    ASSERT_GE(japanese.Count(), 1000);
    // 20 % of the map: above the 14 % that large maps need.
    const std::vector<int32_t> chars = Values(japanese, 0, japanese.Count() / 5);
    const uint32_t bit17 = 1u << 17, bit18 = 1u << 18, bit19 = 1u << 19, bit20 = 1u << 20;
    // Present is the font's existing range 1. A covered Japanese map sets bit 17 if none of bits
    // 18 to 20 is present, or if bit 17 itself is. So bit 18 alone suppresses it, while bits 17
    // and 18 together keep it.
    struct Case {
        uint32_t Present;
        bool Bit17;
    };
    for (const Case& c : std::vector<Case>{{0, true},
                                           {bit17, true},
                                           {bit18, false},
                                           {bit19, false},
                                           {bit20, false},
                                           {bit17 | bit18, true}}) {
        // CalculatedCodePageRanges takes the present bits from the font's CodePageRange1, so they
        // are given to the font and not to the call.
        const TListFont font(chars, false, c.Present);
        const uint32_t range1 = CodePages.CalculatedCodePageRanges(font).Range1;
        EXPECT_EQ((range1 & bit17) != 0, c.Bit17) << std::hex << c.Present;
        // A Japanese repertoire covers none of the Chinese and Korean maps.
        EXPECT_EQ(range1 & (bit18 | bit19 | bit20), 0u) << std::hex << c.Present;
    }
    // Too little of the map: 13 %.
    const TListFont sparse(Values(japanese, 0, japanese.Count() * 13 / 100));
    // The present bits are 0 here, a case that sets bit 17 above, so the smaller share alone makes
    // the difference.
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(sparse, 0) & bit17, 0u);
}

TEST_F(CodePagesTest, PresentBitsThatAreOnlyCopiedOrKept) {
    const TListFont font(AsciiLetters());
    // Bit 17 and bit 21 (Johab) are kept; 18 to 20 need their maps; others go.
    const uint32_t present = (1u << 17) | (1u << 18) | (1u << 21) | (1u << 2) | (1u << 31);
    // The result is 0x220001. Bit 17 stays although the font has no Japanese character, whereas
    // bit 18 goes because its map is not covered.
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(font, present), 1u | (1u << 17) | (1u << 21));
}

TEST_F(CodePagesTest, HebrewAndArabicRangesSetTheirBitsWithoutTheirMaps) {
    // 2 of the 112 Hebrew code points reach the 1 % a range needs; 1 does not.
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(TListFont({0x05D0, 0x05D1}), 0), 1u | (1u << 5));
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(TListFont({0x05D0}), 0), 1u);
    // Two or three letters are far below the share that a map needs, so the bits can come only
    // from SupportsCharacterRange.
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(TListFont({0x0627, 0x0628, 0x062A}), 0),
              1u | (1u << 6));
}

TEST_F(CodePagesTest, SymbolFontGetsBit31Only) {
    // The font has the whole 1251 repertoire beyond Latin-1 and every present bit set. That bit 31
    // alone comes out shows that the symbol flag overrides both sources.
    const TListFont font(Values(Map("MSWC1251")), true, 0xFFFFFFFFu);
    const TCodePageRanges ranges = CodePages.CalculatedCodePageRanges(font);
    EXPECT_EQ(ranges.Range1, 1u << 31);
    EXPECT_EQ(ranges.Range2, 0u);
}

TEST_F(CodePagesTest, FullSingleByteRepertoiresSetTheirBits) {
    struct Case {
        const char* Map;
        int Range;
        int Bit;
    };
    for (const Case& c : std::vector<Case>{{"MSWC1250", 1, 1},
                                           {"MSWC1253", 1, 3},
                                           {"MSWC1254", 1, 4},
                                           {"MSWC1257", 1, 7},
                                           {"MSWC1258", 1, 8},
                                           {"MSWC874", 1, 16},
                                           {"MCROMAN", 1, 29},
                                           {"OEM", 1, 30},
                                           {"MSWC869", 2, 16},
                                           {"MSWC866", 2, 17},
                                           {"MSWC864", 2, 19},
                                           {"MSWC708", 2, 29},
                                           {"MSWC437", 2, 31}}) {
        // The font consists of the map's characters without the Latin-1 ones, which the map drops
        // when loaded, so the share is 100 %.
        const TListFont font(Values(Map(c.Map)));
        const uint32_t range = c.Range == 1 ? CodePages.CalculatedCodePageRange1(font, 0)
                                            : CodePages.CalculatedCodePageRange2(font);
        // Tests the named bit alone, since repertoires overlap and one font may cover further
        // maps. The shifted 1 is unsigned because bit 31 is the sign bit of an int.
        EXPECT_NE(range & (1u << c.Bit), 0u) << c.Map;
    }
}

// --- Coverage rules on a bundle made for the test ---------------------------------------

QByteArray MapText(const std::vector<int32_t>& aCodepoints) {
    QByteArray text = "# test map\n";
    // The codes are a running hexadecimal count and belong to no real code page: a list starting
    // at 0x0400 gives "0;400", then "1;401".
    int code = 0;
    for (int32_t cp : aCodepoints)
        text += QByteArray::number(code++, 16) + ';' + QByteArray::number(cp, 16) + '\n';
    return text;
}

// Writes a directory of the form that the bundle test above reads, followed by the texts. Each
// offset counts from the start of the stream. For ONE.dat with the single character 0x0416 the
// directory takes 2 + 2 + 7 + 2 + 8 = 21 bytes, so the entry records offset 21 and size 17.
void SetBundle(TorvResourceGroupInline& aGroup,
               const std::vector<std::pair<QByteArray, QByteArray>>& aEntries) {
    QByteArray head;
    const auto u16 = [](int v) {
        QByteArray b(2, 0);
        qToLittleEndian<uint16_t>(uint16_t(v), b.data());
        return b;
    };
    const auto i32 = [](int v) {
        QByteArray b(4, 0);
        qToLittleEndian<int32_t>(v, b.data());
        return b;
    };
    // The size of the whole directory must be known before the first entry is written, because
    // every offset includes it.
    int headSize = 2;
    for (const auto& entry : aEntries)
        headSize += 2 + entry.first.size() + 2 + 8;
    head = u16(int(aEntries.size()));
    QByteArray data;
    for (const auto& entry : aEntries) {
        // data holds just the earlier texts at this point, so its size is the distance of this
        // text from the end of the directory. Appending the text first would shift the offset by
        // its own length.
        head += u16(entry.first.size()) + entry.first + u16(0) + i32(headSize + data.size()) +
                i32(entry.second.size());
        data += entry.second;
    }
    TMemoryStream& stream = aGroup.Resource().MemoryStream;
    // A second call replaces the former bundle instead of adding to it.
    stream.Clear();
    stream.WriteBytes(head + data);
    stream.SetPosition(0);
}

// Redirects the global group pointer to a group owned by the fixture. TearDown must restore it,
// also after a test has set it to null, since the group dies with the fixture and the pointer
// would dangle. The group is empty until a test calls SetBundle.
class CoverageRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = CodePagesResourceGroup;
        CodePagesResourceGroup = &group;
    }
    void TearDown() override { CodePagesResourceGroup = previous; }
    TorvResourceGroupInline group;
    TorvResourceGroupInline* previous = nullptr;
};

TEST_F(CoverageRulesTest, SharesOfSmallAndLargeMaps) {
    // The characters lie outside the Latin-1 repertoire, so loading drops none of them and the
    // counts here are the counts that the shares refer to.
    const std::vector<int32_t> small = Range(0x0400, 0x0400 + 99);    // 100 characters
    const std::vector<int32_t> large = Range(0x4E00, 0x4E00 + 999);   // 1000 characters
    const std::vector<int32_t> almost = Range(0x4E00, 0x4E00 + 998);  // 999 characters
    SetBundle(group, {{"SMALL.dat", MapText(small)},
                      {"LARGE.dat", MapText(large)},
                      {"ALMOST.dat", MapText(almost)},
                      {"EMPTY.dat", "# nothing but comments\n"}});
    struct Case {
        const char* Map;
        std::vector<int32_t> Font;
        bool Covered;
    };
    // Ranges include both ends, so + 81 means 82 characters and + 139 means 140. The 140 of ALMOST
    // are slightly over 14 % of 999 and still fail, which pins the limit of 1000. EMPTY shows that
    // a map without characters is not covered, although nothing of it is missing.
    const std::vector<Case> cases = {
        {"SMALL", Range(0x0400, 0x0400 + 81), true},   // 82 %
        {"SMALL", Range(0x0400, 0x0400 + 80), false},  // 81 %
        {"small", Range(0x0400, 0x0400 + 81), true},   // entry names ignore case
        {"LARGE", Range(0x4E00, 0x4E00 + 139), true},  // 14 %
        {"LARGE", Range(0x4E00, 0x4E00 + 138), false},
        {"ALMOST", Range(0x4E00, 0x4E00 + 139), false},  // below 1000 the 82 % rule holds
        {"EMPTY", Range(0x0400, 0x04FF), false},
        {"MISSING", Range(0x0400, 0x04FF), false},  // no such entry: not covered
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodePages.IsCodePageCovered(TListFont(c.Font), c.Map), c.Covered)
            << c.Map << " " << c.Font.size();
}

TEST_F(CoverageRulesTest, CharactersMappedToNotdefDoNotCount) {
    SetBundle(group, {{"ONE.dat", MapText({0x0416})}});
    TListFont font({0x0416});
    // The map has one character, so the share is either 100 % or 0. After the change the font
    // still knows the character but gives glyph 0, which must count like a missing one.
    EXPECT_TRUE(CodePages.IsCodePageCovered(font, "ONE"));
    font.MapToNotdef(0x0416);
    EXPECT_FALSE(CodePages.IsCodePageCovered(font, "ONE"));
}

TEST_F(CoverageRulesTest, WithoutBundleOrMapsNothingIsCovered) {
    // Every map of a Cyrillic font's code page, but no usable bundle: only bit 0.
    const TListFont font(Range(0x0400, 0x04FF));
    // TearDown restores the pointer, so the test may leave it changed. A missing group, an empty
    // one and one without the wanted map all have to end as "not covered", without an exception.
    CodePagesResourceGroup = nullptr;
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(font, 0), 1u);
    EXPECT_EQ(CodePages.CalculatedCodePageRange2(font), 0u);
    CodePagesResourceGroup = &group;  // empty: every lookup fails
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(font, 0), 1u);
    EXPECT_EQ(CodePages.CalculatedCodePageRange2(font), 0u);
    SetBundle(group, {{"MSWC1250.dat", MapText({0x0100})}});  // only an unrelated map
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(font, 0), 1u);
}

// --- Reading maps -----------------------------------------------------------------------

TEST(CodePageList, ParsesDataLinesAndKeepsDrawableCharacters) {
    TMemoryStream stream(
        QByteArray("# comment;0416\n"
                   ";0417\n"    // no code: skipped
                   "80;20AC\n"  // Latin-1 repertoire
                   "C0;0410\n"
                   "C1 ; 0411\n"  // blanks make the value unreadable
                   "C2;zz\n"      // invalid: read as 0, dropped
                   "C3;0412;extra\n"
                   "01;0001\n"  // control
                   "E0;E000\n"  // private use
                   "F0;F900\n"
                   "F1;110000\n"  // beyond Unicode
                   "41;0041\n"
                   "no separator\n"));
    stream.SetPosition(stream.Size());  // loading rewinds
    TCodePageList list;
    EXPECT_TRUE(list.IgnoreLatin1());
    list.LoadFromStream(stream);
    // The lines C0, C3 and F0 remain, in the order of the text. The third field of the C3 line is
    // ignored.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetUnicodeValue(0), 0x0410);
    EXPECT_EQ(list.GetUnicodeValue(1), 0x0412);
    EXPECT_EQ(list.GetUnicodeValue(2), 0xF900);
    EXPECT_TRUE(list.HasUnicodeValue(0x0412));
    EXPECT_FALSE(list.HasUnicodeValue(0x20AC));
    EXPECT_THROW(list.GetUnicodeValue(3), EListError);
    EXPECT_THROW(list.GetUnicodeValue(-1), EListError);

    // Changing the setting alone does not bring back characters that were dropped, so the stream
    // is read again. The second load replaces the list: 5 characters, not 3 + 5.
    list.SetIgnoreLatin1(false);
    list.LoadFromStream(stream);
    EXPECT_EQ(list.Count(), 5);  // the euro sign and "A" now count
    EXPECT_TRUE(list.HasUnicodeValue(0x20AC));
    EXPECT_TRUE(list.HasUnicodeValue(0x41));
}

TEST(CodePageList, LatinOneRepertoireIsWindows1252) {
    for (int32_t cp :
         {0x00, 0x7F, 0xA0, 0xFF, 0x0152, 0x0192, 0x02C6, 0x2013, 0x201A, 0x2030, 0x20AC, 0x2122})
        EXPECT_TRUE(TCodePageList::IsLatin1Repertoire(cp)) << std::hex << cp;
    // 0x80 and 0x9F are byte values in Windows-1252 but control characters in Unicode: the byte
    // 0x80 stands for U+20AC. The test takes characters, so both are outside. The others include
    // direct neighbours of accepted values, such as 0x0100 after 0xFF.
    for (int32_t cp : {0x80, 0x9F, 0x0100, 0x0151, 0x2015, 0x201B, 0x2023, 0x20AD})
        EXPECT_FALSE(TCodePageList::IsLatin1Repertoire(cp)) << std::hex << cp;
}

TEST(CodePageList, FilesThatAreMissingGiveAnEmptyList) {
    const QString path = test::TempDir() + "/MSWCTEST.dat";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("C0;0410\nC1;0411\n");
    // Closing writes out the buffered bytes before the list opens the same path.
    file.close();
    TCodePageList list;
    list.LoadFromFile(path);
    EXPECT_EQ(list.Count(), 2);
    // The list still holds two characters from the first load. A missing file must clear them and
    // not throw.
    list.LoadFromFile(path + ".missing");
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace qm
