/*
 * Feeds small hand-written samples of the two Unicode text files through the loaders and checks
 * look-ups by code point. Each sample mixes good lines with damaged ones, so the counts show which
 * lines make an entry. The entries are out of order on purpose, yet both lists must report
 * themselves sorted after loading.
 */
#include <gtest/gtest.h>

#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;

TEST(UnicodeArabicShaping, JoiningTypes) {
    TUnicodeArabicShapingEntries entries;
    TBytesStream stream(
        QByteArray("# ArabicShaping-15.0.0.txt\n"
                   "0628; BEH; D; BEH\n"
                   "0627; ALEF; R; ALEF\n"
                   "0600; ARABIC NUMBER SIGN; U; No_Joining_Group\n"
                   "200D; ZERO WIDTH JOINER; C; No_Joining_Group\n"
                   "A872; PHAGS-PA SUPERFIXED LETTER RA; L; No_Joining_Group\n"
                   "0610; ARABIC SIGN SALLALLAHOU; T; No_Joining_Group\n"
                   "0611; ODD; X; No_Joining_Group\n"
                   "0612; TOO SHORT\n"
                   "ZZZZ; BAD; D; BAD\n"
                   "; EMPTY; D; EMPTY\n"));
    entries.LoadFromStream(stream);
    EXPECT_TRUE(entries.SortedByCodepoint());
    struct Case {
        int64_t CodePoint;
        TOpenTypeJoiningTypes Type;
    };
    // U+0611 has an unknown type letter and U+0612 lacks the field; both read as undefined, just
    // like the unlisted U+0041. The last value would match U+0628 if the look-up cut it to 32
    // bits.
    const Case cases[] = {
        {0x628, OTJTDualJoining},  {0x627, OTJTRightJoining},      {0x600, OTJTNonJoining},
        {0x200D, OTJTJoinCausing}, {0xA872, OTJTLeftJoining},      {0x610, OTJTTransparent},
        {0x611, OTJTUndefined},    {0x612, OTJTUndefined},         {0x41, OTJTUndefined},
        {-1, OTJTUndefined},       {0x1'0000'0628, OTJTUndefined},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entries.GetArabicShapingEntry(c.CodePoint), c.Type) << std::hex << c.CodePoint;
    // The two unusable joining types still make entries. Only the lines whose code point cannot be
    // read are dropped, which leaves 8 of 10.
    EXPECT_EQ(entries.Count(), 8);

    // Loading an absent file empties the list instead of keeping the earlier entries.
    entries.LoadFromFile(qm::test::TempDir() + "/absent.txt");
    EXPECT_EQ(entries.Count(), 0);
}

TEST(UnicodeOMPL, Pairs) {
    TUnicodeOMPL ompl;
    TBytesStream stream(
        QByteArray("# BidiMirroring-15.0.0.txt\n"
                   "0029; 0028 # RIGHT PARENTHESIS\n"
                   "0028; 0029 # LEFT PARENTHESIS\n"
                   "003C;003E\n"
                   "# 2231; 2A15 # [BEST FIT] commented out\n"
                   "00AB; XYZ # bad mirror\n"
                   "; 00BB # no code point\n"));
    ompl.LoadFromStream(stream);
    // Unlike the shaping list, a line with an unreadable second field is dropped here, so U+00AB
    // has no entry.
    EXPECT_EQ(ompl.Count(), 3);
    EXPECT_TRUE(ompl.SortedByCodepoint());
    int64_t mirror = -5;
    EXPECT_TRUE(ompl.Exists(0x28, mirror));
    EXPECT_EQ(mirror, 0x29);
    EXPECT_TRUE(ompl.Exists(0x29, mirror));
    EXPECT_EQ(mirror, 0x28);
    EXPECT_TRUE(ompl.Exists(0x3C, mirror));
    EXPECT_EQ(mirror, 0x3E);
    // Reset to a value no look-up would give, so that a write by a failed search shows up.
    mirror = -5;
    EXPECT_FALSE(ompl.Exists(0x41, mirror));
    EXPECT_FALSE(ompl.Exists(0x2231, mirror));
    EXPECT_FALSE(ompl.Exists(0xAB, mirror));
    EXPECT_FALSE(ompl.Exists(-1, mirror));
    EXPECT_EQ(mirror, -5) << "left alone when absent";
}
