/*
 * Covers the block list, its fixed special blocks, the per-block character statistics and the
 * planes derived from blocks. Data flows from text samples into a block list and a name list;
 * CalculateBlockSizes then combines the two, and the undefined-character check relies on that
 * result. That check reads the global pointers UnicodeBlocks and UnicodeNames, so its tests run in
 * a fixture that puts the old pointers back.
 */
#include <gtest/gtest.h>

#include "fontdata/unicode/UnicodeBlocks.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodePlanes.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

void Load(TUnicodeBlocks& aBlocks, const QByteArray& aText) {
    TBytesStream stream(aText);
    aBlocks.LoadFromStream(stream);
}

void Load(TUnicodeNames& aNames, const QByteArray& aText) {
    TBytesStream stream(aText);
    aNames.LoadFromStream(stream);
}

// The ranges leave gaps on purpose, for example 0100..097F, so that look-ups can fall between
// blocks. Tests refer to these blocks by index, so a new line in the middle shifts their
// expectations.
const char* const SampleBlocks =
    "# Blocks-15.0.0.txt\n"
    "\n"
    "0000..007F; Basic Latin\n"
    "0080..00FF; Latin-1 Supplement\n"
    "0980..09FF; Bengali\n"
    "AC00..D7AF; Hangul Syllables\n"
    "E000..F8FF; Private Use Area\n"
    "20000..2A6DF; CJK Unified Ideographs Extension B\n"
    "# EOF\n";

// Each block gets a different mix: three plain letters, a lone control, a single letter, a
// First/Last pair, and a pair with two named characters between. The size and undefined-character
// tests depend on these exact records.
const char* const SampleNames =
    "0000;<control>;Cc;0;BN;;;;;N;NULL;;;;\n"
    "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
    "0042;LATIN CAPITAL LETTER B;Lu;0;L;;;;;N;;;;0062;\n"
    "0043;LATIN CAPITAL LETTER C;Lu;0;L;;;;;N;;;;0063;\n"
    "0080;<control>;Cc;0;BN;;;;;N;;;;;\n"
    "0985;BENGALI LETTER A;Lo;0;L;;;;;N;;;;;\n"
    "AC00;<Hangul Syllable, First>;Lo;0;L;;;;;N;;;;;\n"
    "D7A3;<Hangul Syllable, Last>;Lo;0;L;;;;;N;;;;;\n"
    "E000;<Private Use, First>;Co;0;L;;;;;N;;;;;\n"
    "E001;PRIVATE ONE;Co;0;L;;;;;N;;;;;\n"
    "E002;PRIVATE TWO;Co;0;L;;;;;N;;;;;\n"
    "F8FF;<Private Use, Last>;Co;0;L;;;;;N;;;;;\n";

}  // namespace

TEST(UnicodeBlocks, LoadSkipsWhatItCannotRead) {
    TUnicodeBlocks blocks;
    // Five lines are added that must not become blocks: no range at all, a non-hex digit, an empty
    // end, no semicolon, and a comment behind leading spaces. Only the six sample blocks may
    // remain.
    Load(blocks, QByteArray(SampleBlocks) +
                     "junk line\n"
                     "00G0..00FF; Bad Start\n"
                     "0100..; No End\n"
                     "0100..017F Missing Semicolon\n"
                     "  # 0200..02FF; Commented\n");
    ASSERT_EQ(blocks.Count(), 6);
    EXPECT_EQ(blocks[1]->StartCode, 0x80);
    EXPECT_EQ(blocks[1]->EndCode, 0xFF);
    EXPECT_EQ(blocks[1]->BlockName, "Latin-1 Supplement");
    EXPECT_EQ(blocks[5]->StartCode, 0x20000);
    // Both ends count: 0x2A6DF - 0x20000 + 1 = 0xA6E0.
    EXPECT_EQ(blocks[5]->BlockSize(), 0xA6E0);

    Load(blocks, "0000..007F; Basic Latin\n");
    EXPECT_EQ(blocks.Count(), 1) << "a load replaces the list";
    blocks.LoadFromFile(qm::test::TempDir() + "/absent.txt");
    EXPECT_EQ(blocks.Count(), 0);
}

TEST(UnicodeBlocks, LookUp) {
    TUnicodeBlocks blocks;
    Load(blocks, SampleBlocks);
    EXPECT_EQ(blocks.GetUnicodeBlock(0x41)->BlockName, "Basic Latin");
    EXPECT_EQ(blocks.GetUnicodeBlock(0x7F)->BlockName, "Basic Latin");
    // U+0900 lies in the gap between Latin-1 Supplement and Bengali.
    EXPECT_EQ(blocks.GetUnicodeBlock(0x900), nullptr);
    EXPECT_EQ(blocks.GetUnicodeBlock(-1), nullptr);

    // The second argument is a block to try first. It is returned when it holds the value;
    // otherwise, or when it is null, the whole list decides.
    TUnicodeBlock* latin1 = blocks[1];
    EXPECT_EQ(blocks.GetUnicodeBlockByValue(0x90, latin1, false), latin1);
    EXPECT_EQ(blocks.GetUnicodeBlockByValue(0x41, latin1, false), blocks[0]) << "hint misses";
    EXPECT_EQ(blocks.GetUnicodeBlockByValue(0x41, nullptr, false), blocks[0]);

    struct SymbolCase {
        int64_t Value;
        TUnicodeBlock* Expected;
    };
    // With the last argument true, the list and the hint are ignored and only the three symbol
    // blocks answer. Value 0 belongs to none of them although the first block starts at 0, and
    // nothing above 0xFFFF matches.
    const SymbolCase symbolCases[] = {
        {0, nullptr},
        {1, blocks.SymbolUnicodeBlockBefore()},
        {0xEFFF, blocks.SymbolUnicodeBlockBefore()},
        {0xF000, blocks.SymbolUnicodeBlock()},
        {0xF0FF, blocks.SymbolUnicodeBlock()},
        {0xF100, blocks.SymbolUnicodeBlockAfter()},
        {0xFFFF, blocks.SymbolUnicodeBlockAfter()},
        {0x10000, nullptr},
    };
    for (const SymbolCase& c : symbolCases)
        EXPECT_EQ(blocks.GetUnicodeBlockByValue(c.Value, latin1, true), c.Expected) << c.Value;
}

TEST(UnicodeBlocks, FixedBlocks) {
    TUnicodeBlocks blocks;
    EXPECT_EQ(blocks.Count(), 0) << "the fixed blocks are not in the list";
    struct Case {
        TUnicodeBlock* Block;
        int32_t Start, End, Size;
        const char* Name;
    };
    // Size is a set number here, not the width of the range: Symbol spans 256 codes but has size
    // 224, and the two reserved blocks have size 0. Code that needs the width has to use the
    // codes.
    const Case cases[] = {
        {blocks.SymbolUnicodeBlockBefore(), 0, 0xEFFF, 0, "Reserved"},
        {blocks.SymbolUnicodeBlock(), 0xF000, 0xF0FF, 224, "Symbol"},
        {blocks.SymbolUnicodeBlockAfter(), 0xF100, 0xFFFF, 0, "Reserved"},
        {blocks.NonUnicodeBlock(), 0, 255, 256, "ANSI character set"},
        {blocks.PRCBlock(), 0, 0xFFFF, 24068, "Simplified Chinese"},
        {blocks.Big5Block(), 0, 0xFFFF, 19849, "Traditional Chinese"},
        {blocks.WansungBlock(), 0, 0xFFFF, 17364, "Korean"},
        {blocks.AdobeWestern2UnicodeBlock(), 0, 244, 245, "Adobe Western 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Block->StartCode, c.Start) << c.Name;
        EXPECT_EQ(c.Block->EndCode, c.End) << c.Name;
        EXPECT_EQ(c.Block->Size, c.Size) << c.Name;
        EXPECT_EQ(c.Block->BlockName, c.Name);
    }
}

TEST(UnicodeBlocks, BlockSize) {
    TUnicodeBlock block;
    block.StartCode = 0x100;
    block.EndCode = 0x17F;
    EXPECT_EQ(block.BlockSize(), 0x80);
    // A range whose end lies before its start counts as 1, never as zero or a negative number.
    block.EndCode = 0x50;
    EXPECT_EQ(block.BlockSize(), 1);
}

TEST(UnicodeBlocks, CalculateBlockSizes) {
    TUnicodeBlocks blocks;
    Load(blocks, SampleBlocks);
    TUnicodeNames names;
    Load(names, SampleNames);
    // The names must be loaded before this call, because every statistic checked below comes from
    // matching their records to the block ranges.
    blocks.CalculateBlockSizes(names);

    const TUnicodeBlock* latin = blocks[0];
    EXPECT_EQ(latin->Size, 3) << "controls are not counted";
    EXPECT_TRUE(latin->HasKnownUnicodeNames);
    EXPECT_EQ(latin->CharCount, 3);
    EXPECT_EQ(latin->LastChar, 0x43);
    EXPECT_EQ(latin->CharNameFirst, "LATIN CAPITAL LETTER A");
    EXPECT_EQ(latin->CharNameLast, "LATIN CAPITAL LETTER C");

    const TUnicodeBlock* latin1 = blocks[1];  // only a control
    EXPECT_EQ(latin1->Size, 0);
    EXPECT_FALSE(latin1->HasKnownUnicodeNames);
    // With no countable record, the block counts as fully used: 0xFF - 0x80 + 1 = 0x80.
    EXPECT_EQ(latin1->CharCount, 0x80) << "the whole range when nothing was found";

    const TUnicodeBlock* hangul = blocks[3];  // First and Last lines only
    EXPECT_EQ(hangul->Size, 2);
    EXPECT_FALSE(hangul->HasKnownUnicodeNames);
    // CharCount runs from the block start to the last record, not to the block end: D7A3 gives
    // 11172, although the block reaches D7AF. Size counts just the two records.
    EXPECT_EQ(hangul->CharCount, 0xD7A3 - 0xAC00 + 1);

    const TUnicodeBlock* privateUse = blocks[4];  // enough names, but private use
    EXPECT_EQ(privateUse->Size, 4);
    // Basic Latin passes with three records, so four would be enough here by number alone.
    EXPECT_FALSE(privateUse->HasKnownUnicodeNames);
    EXPECT_EQ(privateUse->CharCount, 0xF8FF - 0xE000 + 1);
}

TEST(UnicodeBlocks, ExtendFillsGapsWithReservedBlocks) {
    TUnicodeBlocks source;
    Load(source, "0000..007F; Basic Latin\n0080..08FF; Lower\n0980..09FF; Bengali\n");
    source[0]->Size = 95;
    TUnicodeBlocks extended;
    extended.Extend(source);
    // Three source blocks plus one filler for the hole between 08FF and 0980. Touching blocks get
    // no filler, and none follows the last block.
    ASSERT_EQ(extended.Count(), 4);
    EXPECT_EQ(extended[0]->BlockName, "Basic Latin");
    EXPECT_EQ(extended[0]->Size, 95);
    EXPECT_EQ(extended[2]->BlockName, "Reserved");
    EXPECT_EQ(extended[2]->StartCode, 0x900);
    EXPECT_EQ(extended[2]->EndCode, 0x97F);
    EXPECT_EQ(extended[2]->Size, 128);
    EXPECT_EQ(extended[3]->BlockName, "Bengali");

    TUnicodeBlocks late;
    Load(late, "0100..017F; Latin Extended-A\n");
    // Source and target are the same list, so the source must not be lost while the target is
    // rebuilt. The filler covers 0000..00FF, the hole before the first block.
    late.Extend(late);
    ASSERT_EQ(late.Count(), 2) << "extending a list by itself";
    EXPECT_EQ(late[0]->StartCode, 0);
    EXPECT_EQ(late[0]->Size, 0x100);
}

// Saves the two global pointers and restores them after each test. The tests point the globals at
// the fixture's own lists, which die with it, so without the restore later code would follow
// dangling pointers.
class UnicodeBlocksGlobal : public ::testing::Test {
protected:
    void SetUp() override {
        fSavedBlocks = UnicodeBlocks;
        fSavedNames = UnicodeNames;
        Load(fBlocks, SampleBlocks);
        Load(fNames, SampleNames);
        // Has to come after both loads, since it reads the names and writes its results into the
        // blocks.
        fBlocks.CalculateBlockSizes(fNames);
    }
    void TearDown() override {
        UnicodeBlocks = fSavedBlocks;
        UnicodeNames = fSavedNames;
    }

    TUnicodeBlocks fBlocks;
    TUnicodeNames fNames;
    TUnicodeBlocks* fSavedBlocks = nullptr;
    TUnicodeNames* fSavedNames = nullptr;
};

TEST_F(UnicodeBlocksGlobal, UndefinedCodepoints) {
    // Without a list nothing can be judged, so the answer is "not undefined". An empty list,
    // tested at the end, is the opposite: no block holds the character, so every tested one is
    // undefined.
    UnicodeBlocks = nullptr;
    EXPECT_FALSE(IsUndefinedCodepoint(0x41)) << "no block list";

    UnicodeBlocks = &fBlocks;
    UnicodeNames = &fNames;
    struct Case {
        int32_t CodePoint;
        bool Undefined;
    };
    // In a block with known names, a character needs its own record, so U+0044 fails. In other
    // blocks anything up to LastChar passes: U+D7A3 does, U+D7A4 does not although its block runs
    // to D7AF, and U+E100 passes without a record because F8FF is the last one.
    const Case cases[] = {
        {0x41, false},   {0x44, true},     // known names: a record is needed
        {0x00, true},                      // a control
        {0x0900, true},                    // in no block
        {0x0985, false}, {0x0986, true},   // Bengali has too few names: after LastChar
        {0x0980, false}, {0x00C0, false},  // up to LastChar; Latin-1 found none
        {0xB000, false}, {0xD7A3, false}, {0xD7A4, true}, {0xE100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUndefinedCodepoint(c.CodePoint), c.Undefined) << std::hex << c.CodePoint;

    TUnicodeBlocks empty;
    UnicodeBlocks = &empty;
    for (const int32_t cp : {0x00, 0x41, 0x4E00, 0x10FFFF})
        EXPECT_TRUE(IsUndefinedCodepoint(cp));
}

TEST(UnicodePlanes, Names) {
    struct Case {
        int64_t Character;
        const char* Name;
    };
    // The plane is the code point divided by 0x10000: 0x2FFFF still gives 2, and 0x30000 gives 3.
    // Planes without a special name get "Plane" and the number, even past the last Unicode plane.
    const Case cases[] = {
        {0x41, "Basic Multilingual Plane"},
        {0x10000, "Supplementary Multilingual Plane"},
        {0x2FFFF, "Supplementary Ideographic Plane"},
        {0x30000, "Plane 3"},
        {0xE0001, "Supplementary Special-purpose Plane"},
        {0xF0000, "Supplementary Private Use Area-A Plane"},
        {0x10FFFF, "Supplementary Private Use Area-B Plane"},
        {0x110000, "Plane 17"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUnicodePlanes::GetPlaneName(c.Character), c.Name);
}

TEST(UnicodePlanes, FromBlocks) {
    TUnicodeBlocks blocks;
    // Latin-1 comes after a plane 2 block here, so plane 0 has to be found again and extended to
    // 0xFF instead of being added twice.
    Load(blocks,
         "0000..007F; Basic Latin\n"
         "20000..2A6DF; CJK Unified Ideographs Extension B\n"
         "0080..00FF; Latin-1 Supplement\n"
         "2F800..2FA1F; CJK Compatibility Ideographs Supplement\n"
         "E0000..E007F; Tags\n");
    TUnicodePlanes planes;
    // Starting values of an empty list: the minimum is above and the maximum below any real plane,
    // so the first plane added replaces both.
    EXPECT_EQ(planes.MinPlane(), 0xFFFF);
    EXPECT_EQ(planes.MaxPlane(), -1);
    planes.FromBlocks(blocks);
    ASSERT_EQ(planes.Count(), 3);
    EXPECT_EQ(planes[0]->Plane, 0);
    EXPECT_EQ(planes[0]->EndCode, 0xFF);
    EXPECT_EQ(planes[1]->PlaneName, "Supplementary Ideographic Plane");
    EXPECT_EQ(planes[1]->StartCode, 0x20000);
    // The end comes from the second block in this plane; the unassigned space between the two
    // blocks does not split it.
    EXPECT_EQ(planes[1]->EndCode, 0x2FA1F);
    EXPECT_EQ(planes[2]->Plane, 14);
    // Takes a plane number and returns a list position. The two differ once planes are skipped:
    // plane 14 sits at index 2.
    EXPECT_EQ(planes.GetPlaneIndex(14), 2);
    EXPECT_EQ(planes.GetPlaneIndex(1), -1);
    EXPECT_TRUE(planes.PlaneExists(2));
    EXPECT_FALSE(planes.PlaneExists(3));
    EXPECT_EQ(planes.MinPlane(), 0);
    EXPECT_EQ(planes.MaxPlane(), 14);
}
