/*
 * Exercises a cursive attachment sub-table in three ways: reading and writing its binary form,
 * rejecting or ignoring malformed input, and connecting glyphs in a run. The sub-table holds two
 * lists of glyph classes, Base for glyphs with an exit and Mark for glyphs with an entry, while
 * the coordinates live in the feature set's anchors and are found by glyph. Binary data for the
 * round trip is built and decoded by a Python script, which gives a reading independent of the C++
 * code. The chain test fills the lists and anchors by hand and needs no script.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontdata/ByteReader.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/CursiveAttachment.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// Runs the script in the given mode and parses its output as JSON. A nonzero exit code is recorded
// as a failure with the script's error text, but execution goes on, because gtest's fatal
// assertions cannot be used in a function that returns a value.
QJsonDocument RunPositioningOracle(const QString& aMode, const QJsonObject& aRequest) {
    const QString script = QStringLiteral(QM_SOURCE_DIR "/tests/layout/gpos/positioning_oracle.py");
    const ProcessResult result =
        RunProcess(PythonPath(), {script, aMode}, QJsonDocument(aRequest).toJson());
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut);
}

class CursiveAttachmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        NameGlyphs(fFont, fNames);
        TAbstractFeatureSetLookup* lookup = Set().AddLookup(TLookupKind::CursiveAttachment);
        lookup->SetName(QStringLiteral("cursive"));
        // Borrowed from the lookup, which lives in fFont's feature set.
        fSub = static_cast<TGPOSCursiveLookupSub*>(lookup->AddSubTable());
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TGlyphContainer* Glyph(const QString& aName) {
        return fFont.Items(fFont.GlyphIndexByName(aName));
    }
    // The bytes travel as hex because JSON has no binary type. Sending fNames with the request
    // gives the script the glyph order it needs to turn names into indices.
    QByteArray Build(const QJsonObject& aAnchors) {
        const QJsonObject request{{"glyphs", QJsonArray::fromStringList(fNames)},
                                  {"anchors", aAnchors}};
        return QByteArray::fromHex(RunPositioningOracle(QStringLiteral("cursive_build"), request)
                                       .object()["hex"]
                                       .toString()
                                       .toLatin1());
    }
    QJsonObject Decode(const QByteArray& aSubTable) {
        const QJsonObject request{
            {"glyphs", QJsonArray::fromStringList(fNames)},
            {"subtables", QJsonArray{QString::fromLatin1(aSubTable.toHex())}}};
        return RunPositioningOracle(QStringLiteral("cursive_decode"), request)
            .array()[0]
            .toObject();
    }
    // The optimizer works on the same stream as the save, so ProcessAll has to run after
    // SaveToFontStream and before the bytes are taken.
    QByteArray Written() {
        TMemoryStream stream;
        TTableOptimizer optimizer(&stream, 0);
        fSub->SaveToFontStream(stream, optimizer);
        optimizer.ProcessAll(stream, 0);
        return stream.Bytes();
    }
    // Keeps list order and repeats, so comparing the result checks both as well as membership.
    static QStringList Names(const TGlyphClassReferenceList& aList) {
        QStringList names;
        for (const TGlyphClass* glyphClass : aList)
            for (const TGlyphContainer* glyph : glyphClass->Glyphs())
                names << glyph->Name();
        return names;
    }

    QStringList fNames{".notdef", "a", "b", "c", "d"};
    TFontContainer fFont;
    TGPOSCursiveLookupSub* fSub = nullptr;
};

// A glyph with both anchors is in both lists and once in the coverage; a
// glyph with only an exit writes no entry.
TEST_F(CursiveAttachmentTest, FontToolsSubTableSurvivesReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Each pair is entry, then exit, with null for an absent anchor. So a and b belong in Base, b
    // and c in Mark.
    const QJsonObject anchors{{"a", QJsonArray{QJsonValue::Null, QJsonArray{500, 100}}},
                              {"b", QJsonArray{QJsonArray{0, 50}, QJsonArray{450, 120}}},
                              {"c", QJsonArray{QJsonArray{10, 20}, QJsonValue::Null}}};
    const QByteArray stream(Build(anchors));
    fSub->LoadFromFontBytes(TByteReader(stream));
    EXPECT_EQ(Names(fSub->Base()), (QStringList{"a", "b"}));
    EXPECT_EQ(Names(fSub->Mark()), (QStringList{"b", "c"}));
    const TOTGPOSAnchor* exit = Set().Anchors().FindExit(Glyph("b"), nullptr);
    ASSERT_TRUE(TOTGPOSAnchor::IsDefined(exit));
    EXPECT_EQ(exit->fXCoord, 450);
    // Compares decoded anchors and not raw bytes, so the writer may lay out the table differently
    // from the builder.
    EXPECT_EQ(Decode(Written()), anchors);
}

TEST_F(CursiveAttachmentTest, BrokenSubTables) {
    // Coverage of two glyphs, one record.
    const QByteArray mismatch(
        QByteArray::fromHex("0001000a00010000000000010002"
                            "00010002"));
    // Written as try and catch because the message text is checked too; ADD_FAILURE covers the
    // case where nothing is thrown.
    try {
        fSub->LoadFromFontBytes(TByteReader(mismatch));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Expecting coverage table to be the same size as number of EntryExit records");
    }
    const QByteArray format2(QByteArray::fromHex("0002000600000001"));
    // Unlike the other two inputs, this one must load without an exception and leave the sub-table
    // empty.
    fSub->LoadFromFontBytes(TByteReader(format2));
    EXPECT_TRUE(fSub->Empty());
    const QByteArray truncated(QByteArray::fromHex("00010006ffff"));
    EXPECT_THROW(fSub->LoadFromFontBytes(TByteReader(truncated)), Exception);
    // Checked after all three loads, so neither a failed read nor an ignored one may leave anchors
    // in the font.
    EXPECT_TRUE(Set().Anchors().IsEmpty());
}

// Three connected glyphs: the second on the first's exit, the third on the second's.
TEST_F(CursiveAttachmentTest, AChainOfThreeGlyphs) {
    TGlyphClassList& classes = Set().GlyphClasses();
    TGlyphAnchors& anchors = Set().Anchors();
    const auto set = [&](const char* aGlyph, bool aEntry, int16_t aX, int16_t aY) {
        TOTGPOSAnchor* anchor = aEntry ? anchors.ForceEntry(Glyph(aGlyph), nullptr)
                                       : anchors.ForceExit(Glyph(aGlyph), nullptr);
        anchor->fXCoord = aX;
        anchor->fYCoord = aY;
    };
    // The middle glyph b goes into both lists, since it receives a and leads on to c.
    for (const char* name : {"a", "b"})
        fSub->Base().Add(classes.ForceByGlyph(Glyph(name)));
    for (const char* name : {"b", "c"})
        fSub->Mark().Add(classes.ForceByGlyph(Glyph(name)));
    set("a", false, 500, 100);
    set("b", true, 0, 50);
    set("b", false, 450, 120);
    set("c", true, 10, 20);
    TGlyphRun run(fFont);
    run.AddText(QStringLiteral("/a/b/c/d"), nullptr, fFont.LayerInstance().Layer());
    run.Prepare(0);
    TScriptSegment* segment = run.Items(0);
    // The first glyph has no predecessor to attach to, so nothing is applied.
    EXPECT_FALSE(fSub->ApplyToRun(*segment, 0, 0));
    EXPECT_TRUE(fSub->ApplyToRun(*segment, 1, 0));
    EXPECT_TRUE(fSub->ApplyToRun(*segment, 2, 0));
    EXPECT_FALSE(fSub->ApplyToRun(*segment, 3, 0)) << "d has no entry";
    EXPECT_EQ(segment->Items(1)->ConnectGlyphCursPrev, segment->Items(0));
    EXPECT_EQ(segment->Items(2)->ConnectGlyphCursPrev, segment->Items(1));
    // Each offset is the previous glyph's exit minus this glyph's entry. For b that is 500 - 0 and
    // 100 - 50; for c it is 450 - 10 = 440 and 120 - 20 = 100. The 100 does not include b's own
    // shift of 50, so placements are relative to the connected glyph and not summed along the
    // chain.
    EXPECT_EQ(segment->Items(1)->XPlacementMrk, 500);
    EXPECT_EQ(segment->Items(1)->YPlacement, 50);
    EXPECT_EQ(segment->Items(2)->XPlacementMrk, 440);
    EXPECT_EQ(segment->Items(2)->YPlacement, 100);

    // The counts are read after this explicit update, and each anchor checked is counted once for
    // the single sub-table that uses it.
    Set().UpdateReferenceCounters();
    EXPECT_EQ(Set().Anchors().FindEntry(Glyph("c"), nullptr)->fRefCount, 1);
    EXPECT_EQ(Set().Anchors().FindExit(Glyph("b"), nullptr)->fRefCount, 1);
}

}  // namespace
}  // namespace qm::test
