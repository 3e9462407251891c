/*
 * Tests the font-wide values of TGlobalMetrics: their defaults, copying and comparing, and reading
 * them from streams. FillAll supplies a fully set object for the round trip through SaveToStream
 * and LoadFromStream. OldBlock writes earlier layouts byte by byte, and LoadFromStream gets a
 * project version along with the stream to read them. The stream tests also require the position
 * to end at the stream's size, so a field skipped or read twice shows up even where the values
 * happen to agree.
 */
#include <gtest/gtest.h>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"

namespace qm {
namespace {

// Sets values that differ from the tested defaults, such as embedding 4 instead of 8, and numbers
// the seven limits 1 to 7. A field that is lost, or loaded in another order than it was saved,
// then breaks Equals.
void FillAll(TGlobalMetrics& m) {
    // Raw 0x00028000 has 2 in the upper 16 bits and 0x8000 in the lower, which is 2.5.
    m.SetFontRevision(TFixedRec::FromRaw(0x00028000));
    m.SetUnitsPerEm(2048);
    m.SetCreated(3600000000LL);
    m.SetModified(3700000000LL);
    m.SetLowestRecPPEM(9);
    m.SetFlags(0x000B);
    m.SetDataDlng(QStringLiteral("Latn"));
    m.SetDataSlng(QStringLiteral("Latn,Cyrl"));
    m.SetMaxZones(1);
    m.SetMaxTwilightPoints(2);
    m.SetMaxStorage(3);
    m.SetMaxFunctionDefs(4);
    m.SetMaxInstructionDefs(5);
    m.SetMaxStackElements(6);
    m.SetMaxSizeOfInstructions(7);
    m.SetFontEmbedding(4);
    // The top bit is set here and in the first Unicode range, so a detour through a signed number
    // would be noticed.
    m.SetCodePageRange1(0x80000001u);
    m.SetCodePageRange2(2);
    m.SetUnicodeRange1(0xFFFFFFFFu);
    m.SetUnicodeRange2(4);
    m.SetUnicodeRange3(5);
    m.SetUnicodeRange4(6);
    m.SetVendID(TTag("QMRK"));
    m.SetUseTypoMetrics(false);
    m.SetLowerOpticalPointSize(6);
    m.SetUpperOpticalPointSize(72);
    m.FontName().ForceName(QStringLiteral("Family"));
    m.NameCopyright().ForceName(QStringLiteral("(c)"));
    m.NameCopyright().AddName(1031, QStringLiteral("(c) de"));
    m.NameVarPostScriptPrefix().ForceName(QStringLiteral("Fam"));
    m.NameSample().ForceName(QStringLiteral("Sample"));
}

TEST(GlobalMetrics, DefaultsAndLastResort) {
    TGlobalMetrics m;
    EXPECT_TRUE(m.UseTypoMetrics());
    EXPECT_EQ(m.FontEmbedding(), 8);
    EXPECT_EQ(m.LowestRecPPEM(), 7);
    EXPECT_EQ(m.UnitsPerEm(), 0);
    EXPECT_EQ(m.NameDesigner().Count(), 0);
    m.SetLastResort(true);
    // The last-resort state has no storage of its own in this check: it appears as bit 14 of the
    // flags, and clearing it returns them to 0.
    EXPECT_EQ(m.Flags(), 0x4000);
    EXPECT_TRUE(m.LastResort());
    m.SetLastResort(false);
    EXPECT_EQ(m.Flags(), 0);
}

TEST(GlobalMetrics, StreamRoundTripAndAssign) {
    TGlobalMetrics m;
    FillAll(m);
    TMemoryStream stream;
    m.SaveToStream(stream);
    stream.SetPosition(0);
    TGlobalMetrics back;
    back.LoadFromStream(stream, 0);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_TRUE(back.Equals(m));
    EXPECT_EQ(back.FontRevision().Major, 2);
    EXPECT_EQ(back.FontRevision().Minor, 0x8000);
    EXPECT_EQ(back.Created(), 3600000000LL);
    EXPECT_EQ(back.DataSlng(), QStringLiteral("Latn,Cyrl"));
    EXPECT_EQ(back.MaxSizeOfInstructions(), 7);
    EXPECT_EQ(back.UnicodeRange1(), 0xFFFFFFFFu);
    EXPECT_EQ(back.VendID(), TTag("QMRK"));
    EXPECT_FALSE(back.UseTypoMetrics());
    EXPECT_EQ(back.UpperOpticalPointSize(), 72);
    EXPECT_EQ(back.NameCopyright().NameByLanguage(1031), QStringLiteral("(c) de"));
    EXPECT_EQ(back.NameVarPostScriptPrefix().DefaultName(), QStringLiteral("Fam"));

    TGlobalMetrics copy;
    copy.Assign(m);
    EXPECT_TRUE(copy.Equals(m));
    // Changing the copy must leave m as it was, which proves that the name lists are duplicated
    // and not shared.
    copy.NameSample().ForceName(QStringLiteral("Other"));
    EXPECT_FALSE(copy.Equals(m));
    EXPECT_EQ(m.NameSample().DefaultName(), QStringLiteral("Sample"));
}

// An older block: the fields the current form has, with the gaps and omissions of
// sub-version aSub. aDoubleRevision writes the revision as project files up to 14 did.
QByteArray OldBlock(int32_t aSub, bool aDoubleRevision) {
    TMemoryStream s;
    // The double form has no sub-version number in front of it, so the bytes alone don't announce
    // it. The test therefore pairs it with project version 14.
    if (aDoubleRevision) {
        WriteDouble(s, 1.5);
    } else {
        WriteInteger(s, aSub);
        WriteFixedBE(s, TFixedRec::FromRaw(0x00010000));
    }
    WriteInteger(s, 1000);
    WriteInt64BE(s, 11);
    WriteInt64BE(s, 22);
    WriteInteger(s, 8);
    WriteInteger(s, 3);
    // The 0xEE bytes stand where older layouts had data that is now skipped. A sub-version below 2
    // has 12 + 4 + 18 + 4 = 38 of them, sub-version 2 has 20 and later ones have none. A wrong
    // skip would push 0xEE into a real field.
    if (aSub < 3) s.WriteBytes(QByteArray(12, char(0xEE)));
    WriteUTF16BEStringWithLength(s, QStringLiteral("Latn"));
    WriteUTF16BEStringWithLength(s, QStringLiteral("Grek"));
    if (aSub >= 5)
        for (int i = 0; i < 7; ++i)
            WriteInteger(s, 100 + i);
    if (aSub < 3) s.WriteBytes(QByteArray(4, char(0xEE)));
    if (aSub < 2) s.WriteBytes(QByteArray(18, char(0xEE)));
    WriteInteger(s, 2);
    if (aSub < 3) s.WriteBytes(QByteArray(4, char(0xEE)));
    // Two code page ranges followed by four Unicode ranges, so the last value, 6, must arrive in
    // UnicodeRange4.
    for (uint32_t v : {1u, 2u, 3u, 4u, 5u, 6u})
        WriteLongWord(s, v);
    WriteTag(s, TTag("ABCD"));
    if (aSub > 3) WriteBoolean(s, false);
    WriteInteger(s, 9);
    WriteInteger(s, 10);
    if (aSub > 1) {
        // One list is written 14 times, once for each name list of the metrics. Sub-versions 0 and
        // 1 end before this point.
        TSingleNameList list;
        list.ForceName(QStringLiteral("listed"));
        for (int i = 0; i < 14; ++i)
            list.SaveToStream(s);
    }
    return s.Bytes();
}

TEST(GlobalMetrics, OlderBlocks) {
    struct Case {
        int32_t Sub;
        bool DoubleRevision;
        int32_t ProjectVersion;
    };
    for (const Case c :
         {Case{4, false, 0}, Case{1, false, 15}, Case{0, true, 14}, Case{3, false, -1}}) {
        TGlobalMetrics m;
        // Set before loading to show that a block without name lists leaves the existing names
        // alone, while one with them replaces "kept" by "listed".
        m.NameDesigner().ForceName(QStringLiteral("kept"));
        TBytesStream stream(OldBlock(c.Sub, c.DoubleRevision));
        m.LoadFromStream(stream, c.ProjectVersion);
        SCOPED_TRACE(c.Sub);
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(m.UnitsPerEm(), 1000);
        EXPECT_EQ(m.Modified(), 22);
        EXPECT_EQ(m.Flags(), 3);
        EXPECT_EQ(m.DataSlng(), QStringLiteral("Grek"));
        EXPECT_EQ(m.FontEmbedding(), 2);
        EXPECT_EQ(m.UnicodeRange4(), 6u);
        EXPECT_EQ(m.VendID(), TTag("ABCD"));
        EXPECT_EQ(m.UpperOpticalPointSize(), 10);
        // Blocks below sub-version 5 don't contain these seven limits, so the expected numbers
        // come from the class and not from the stream.
        EXPECT_EQ(std::vector<int32_t>({m.MaxZones(), m.MaxTwilightPoints(), m.MaxStorage(),
                                        m.MaxFunctionDefs(), m.MaxInstructionDefs(),
                                        m.MaxStackElements(), m.MaxSizeOfInstructions()}),
                  std::vector<int32_t>({2, 500, 1000, 300, 0, 10000, 30000}));
        // The stored false exists only from sub-version 4 on. Older blocks must end up with true.
        EXPECT_EQ(m.UseTypoMetrics(), c.Sub <= 3);
        EXPECT_EQ(m.NameDesigner().DefaultName(),
                  c.Sub > 1 ? QStringLiteral("listed") : QStringLiteral("kept"));
        if (c.DoubleRevision) {
            // 1.5 splits into 1 and 0.5 * 65536 = 32768.
            EXPECT_EQ(m.FontRevision().Major, 1);
            EXPECT_EQ(m.FontRevision().Minor, 32768);
        }
    }
}

}  // namespace
}  // namespace qm
