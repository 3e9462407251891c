/*
 * Checks the lookups that attach marks to bases (type 3), to other marks (4) and to ligatures (6).
 * Build has fontTools compile a sub-table, Read turns it into glyph classes, pairs and anchors,
 * Written gives the bytes of the model, and Decode lets fontTools interpret them. A pair ties one
 * mark class to an anchor class, while the anchor positions belong to the feature set and are
 * found by glyph, anchor class, mark or base side, component and master. Sub-tables of one test
 * therefore share anchors and classes through the same font.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureSetOptimizer.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/MarkAttachment.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

QJsonDocument RunPositioningOracle(const QString& aMode, const QJsonObject& aRequest) {
    const QString script = QStringLiteral(QM_SOURCE_DIR "/tests/layout/gpos/positioning_oracle.py");
    const ProcessResult result =
        RunProcess(PythonPath(), {script, aMode}, QJsonDocument(aRequest).toJson());
    // A failed script marks the test as failed but does not stop it, so the checks after it may
    // fail too.
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut);
}

class MarkAttachmentTest : public ::testing::Test {
protected:
    void SetUp() override { NameGlyphs(fFont, fNames); }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    // The name has to be in fNames, because the index found is used without a check.
    TGlyphContainer* Glyph(const QString& aName) {
        return fFont.Items(fFont.GlyphIndexByName(aName));
    }
    // A new lookup of the type code with one empty sub-table.
    TGPOSMarkToXXXLookupSub* AddSub(int32_t aCode) {
        // The code doubles as lookup kind, and the cast below relies on it being 3, 4 or 6. The
        // name takes the count after adding, so the first lookup is "marks1".
        TAbstractFeatureSetLookup* lookup = Set().AddLookup(TLookupKind(aCode));
        lookup->SetName(QStringLiteral("marks%1").arg(Set().Lookups().Count()));
        return static_cast<TGPOSMarkToXXXLookupSub*>(lookup->AddSubTable());
    }
    QString Kind(int32_t aCode) const {
        // Any code other than 3 and 4 is taken as the ligature type.
        return aCode == 3   ? QStringLiteral("base")
               : aCode == 4 ? QStringLiteral("mark")
                            : QStringLiteral("ligature");
    }
    QByteArray Build(int32_t aCode, const QJsonObject& aMarks, const QJsonObject& aBases) {
        const QJsonObject request{{"glyphs", QJsonArray::fromStringList(fNames)},
                                  {"kind", Kind(aCode)},
                                  {"marks", aMarks},
                                  {"bases", aBases}};
        // The answer holds the compiled sub-table as hexadecimal text under "hex".
        return QByteArray::fromHex(RunPositioningOracle(QStringLiteral("mark_build"), request)
                                       .object()["hex"]
                                       .toString()
                                       .toLatin1());
    }
    QJsonObject Decode(int32_t aCode, const QByteArray& aSubTable) {
        const QJsonObject request{
            {"glyphs", QJsonArray::fromStringList(fNames)},
            {"kind", Kind(aCode)},
            {"subtables", QJsonArray{QString::fromLatin1(aSubTable.toHex())}}};
        // One sub-table goes in, so its description is element 0 of the array that comes back.
        return RunPositioningOracle(QStringLiteral("mark_decode"), request).array()[0].toObject();
    }
    static QByteArray Written(TAbstractFeatureSetLookupSub* aSub) {
        TMemoryStream stream;
        // The sub-table starts at position 0 of its own stream. The bytes are returned after
        // ProcessAll, since the optimizer finishes the tables there.
        TTableOptimizer optimizer(&stream, 0);
        aSub->SaveToFontStream(stream, optimizer);
        optimizer.ProcessAll(stream, 0);
        return stream.Bytes();
    }
    static void Read(TAbstractFeatureSetLookupSub* aSub, const QByteArray& aBytes) {
        // The named copy keeps the data alive while the reader is in use.
        const QByteArray stream(aBytes);
        aSub->LoadFromFontBytes(TByteReader(stream));
    }
    // Each class of the list as its glyph names, blank-separated.
    static QStringList Classes(const TGlyphClassReferenceList& aList) {
        QStringList result;
        for (const TGlyphClass* glyphClass : aList) {
            QStringList names;
            for (const TGlyphContainer* glyph : glyphClass->Glyphs())
                names << glyph->Name();
            result << names.join(u' ');
        }
        return result;
    }
    // The default master's anchor of the glyph, "x y", or "-" when it has none.
    QString AnchorText(const QString& aGlyph, TAnchorClass* aClass, bool aMark,
                       int32_t aComponent = 0) {
        // A null master asks for the default one. The same glyph and class can hold a mark anchor
        // and a base anchor, so aMark is part of the key; the component counts from 0 and matters
        // for ligatures.
        const TOTGPOSAnchor* anchor =
            Set().Anchors().FindAnchor(Glyph(aGlyph), aClass, aMark, aComponent, nullptr);
        return TOTGPOSAnchor::IsDefined(anchor)
                   ? QStringLiteral("%1 %2").arg(anchor->fXCoord).arg(anchor->fYCoord)
                   : QStringLiteral("-");
    }

    // The order fixes the glyph indices, and fontTools sorts coverage by them. Expected lists such
    // as "a e o", and acute being the first MarkRecord, depend on it, so a name put in between can
    // change them.
    QStringList fNames{".notdef", "a",        "e",   "o",     "acute", "grave",
                       "cedilla", "dotbelow", "f_i", "f_f_i", "tilde", "mark.unmapped"};
    TFontContainer fFont;
};

// A mark is given as its class, then x and y. A base maps a class number to x and y, so acute at
// (100, 500) in class 0 meets the class 0 anchor of "a" at (250, 520).
const QJsonObject kBaseMarks{{"acute", QJsonArray{0, 100, 500}},
                             {"grave", QJsonArray{0, 120, 500}},
                             {"cedilla", QJsonArray{1, 90, 0}}};
// o has no bottom anchor.
const QJsonObject kBases{
    {"a", QJsonObject{{"0", QJsonArray{250, 520}}, {"1", QJsonArray{240, 0}}}},
    {"e", QJsonObject{{"0", QJsonArray{255, 525}}, {"1", QJsonArray{245, -5}}}},
    {"o", QJsonObject{{"0", QJsonArray{260, 530}}}}};

// fontTools' sub-tables of the three types read into classes, pairs and
// anchors and, written back, attach every mark where the original does; a
// base without an anchor of a class stays without it.
TEST_F(MarkAttachmentTest, FontToolsSubTablesSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Ligatures list one object per component. The middle component of f_f_i is empty, to check
    // that a component without anchors keeps its place.
    const struct {
        int32_t Code;
        QJsonObject Marks;
        QJsonObject Bases;
    } cases[] = {
        {3, kBaseMarks, kBases},
        {4,
         {{"acute", QJsonArray{0, 100, 500}}, {"dotbelow", QJsonArray{1, 80, 0}}},
         {{"grave", QJsonObject{{"0", QJsonArray{100, 700}}, {"1", QJsonArray{110, -100}}}},
          {"tilde", QJsonObject{{"0", QJsonArray{90, 720}}}}}},
        {6,
         {{"acute", QJsonArray{0, 100, 500}}, {"dotbelow", QJsonArray{1, 80, 0}}},
         {{"f_i", QJsonArray{QJsonObject{{"0", QJsonArray{150, 700}}, {"1", QJsonArray{150, 0}}},
                             QJsonObject{{"0", QJsonArray{420, 690}}}}},
          {"f_f_i",
           QJsonArray{QJsonObject{{"0", QJsonArray{150, 700}}}, QJsonObject{},
                      QJsonObject{{"0", QJsonArray{700, 690}}, {"1", QJsonArray{690, 0}}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        const QByteArray built = Build(c.Code, c.Marks, c.Bases);
        // Every case gets a new lookup in the same font, so anchors of earlier cases are still
        // present while later ones are read.
        TGPOSMarkToXXXLookupSub* sub = AddSub(c.Code);
        Read(sub, built);
        // Reading gives each mark class exactly one pair.
        EXPECT_EQ(sub->Pairs().Count(), sub->Mark().Count());
        const QJsonObject original = Decode(c.Code, built);
        // Both tables are compared as decoded by fontTools, not byte by byte, so a different but
        // equivalent layout of the same data passes.
        const QJsonObject written = Decode(c.Code, Written(sub));
        EXPECT_EQ(written["effective"].toObject(), original["effective"].toObject());
        EXPECT_EQ(written["bases"].toObject(), original["bases"].toObject());
        EXPECT_EQ(written["classCount"].toInt(), original["classCount"].toInt());
        // The header is six 16-bit words (format, two coverage offsets, class count, two array
        // offsets), which makes 12 bytes.
        EXPECT_EQ(written["baseArray"].toInt(), 12) << "the BaseArray follows the header";
    }
}

TEST_F(MarkAttachmentTest, ReadingMakesClassesPairsAndAnchors) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TGPOSMarkToXXXLookupSub* sub = AddSub(3);
    Read(sub, Build(3, kBaseMarks, kBases));
    // The bases form one class whatever anchors they have; "o" belongs to it although it lacks the
    // bottom anchor.
    EXPECT_EQ(Classes(sub->Base()), (QStringList{"a e o"}));
    EXPECT_TRUE(sub->Base()[0]->Name().startsWith(QStringLiteral("M2B_B_")))
        << sub->Base()[0]->Name().toStdString();
    // Class 0 has two marks, class 1 one: a class, and a single-glyph class.
    EXPECT_EQ(Classes(sub->Mark()), (QStringList{"acute grave", "cedilla"}));
    EXPECT_TRUE(sub->Mark()[0]->Name().startsWith(QStringLiteral("M2B_M_")));
    EXPECT_TRUE(sub->Mark()[1]->IsSingleClass());
    ASSERT_EQ(sub->Pairs().Count(), 2);
    // The pairs follow the mark class numbers: the first belongs to class 0 with acute and grave,
    // the second to class 1 with cedilla.
    TAnchorClass* top = sub->Pairs()[0]->AnchorClass();
    TAnchorClass* bottom = sub->Pairs()[1]->AnchorClass();
    EXPECT_NE(top, bottom);
    EXPECT_EQ(AnchorText("grave", top, true), "120 500");
    EXPECT_EQ(AnchorText("e", bottom, false), "245 -5");
    // The missing anchor must stay missing and not turn into one at 0, 0.
    EXPECT_EQ(AnchorText("o", bottom, false), "-");

    // A ligature whose LigatureAttach has 3 components raises a count of 2 to 3.
    EXPECT_EQ(Glyph("f_f_i")->LigaCompCount(), 2);
    TGPOSMarkToXXXLookupSub* ligatures = AddSub(6);
    Read(ligatures, Build(6, {{"acute", QJsonArray{0, 100, 500}}},
                          {{"f_f_i", QJsonArray{QJsonObject{{"0", QJsonArray{1, 2}}}, QJsonObject{},
                                                QJsonObject{{"0", QJsonArray{5, 6}}}}}}));
    EXPECT_EQ(Glyph("f_f_i")->LigaCompCount(), 3);
    TAnchorClass* ligatureTop = ligatures->Pairs()[0]->AnchorClass();
    // Component 2 is the third one. The empty component 1 between them must not shift it down.
    EXPECT_EQ(AnchorText("f_f_i", ligatureTop, false, 2), "5 6");
    EXPECT_EQ(AnchorText("f_f_i", ligatureTop, false, 1), "-");
}

// Broken sub-tables raise inside the sub-table, before anything reaches the
// model: the reader drops the sub-table and nothing of it stays.
TEST_F(MarkAttachmentTest, DamagedSubTablesLeaveNothingBehind) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QByteArray good = Build(3, kBaseMarks, kBases);
    // Words 4 and 5 of the header, at bytes 8 and 10, hold the offsets of the MarkArray and the
    // BaseArray, high byte first. The uchar casts stop bytes from 0x80 up being taken as negative.
    const qsizetype markArray = (uchar(good[8]) << 8) | uchar(good[9]);
    const qsizetype baseArray = (uchar(good[10]) << 8) | uchar(good[11]);
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        const char* Message;
    };
    std::vector<TCase> cases;
    QByteArray format2 = good;
    // Numbers are big-endian and small here, so changing the low byte, the second of the word, is
    // enough.
    format2[1] = 2;
    cases.push_back({"format", format2, "Unsupported Mark To Base format 2"});
    QByteArray markCount = good;
    // The MarkArray starts with its count. Three marks are covered, and the array now claims 2.
    markCount[markArray + 1] = 2;
    cases.push_back(
        {"mark count", markCount, "Invalid GPOS table: MarkCount does not match CoverageCount"});
    QByteArray baseCount = good;
    // Here the count is raised instead, from 3 bases to 4.
    baseCount[baseArray + 1] = 4;
    cases.push_back(
        {"base count", baseCount, "Invalid GPOS table: BaseCount does not match CoverageCount"});
    // The cut leaves the base count and one anchor offset. The message is empty because any text
    // contains it, so this case checks just that an Exception is thrown.
    cases.push_back({"truncated", good.left(baseArray + 4), ""});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The counts are taken before reading, so the checks after the exception show whether
        // anything reached the feature set.
        const qsizetype anchorClasses = Set().AnchorClasses().Count();
        const qsizetype anchored = Set().Anchors().Count();
        TGPOSMarkToXXXLookupSub* sub = AddSub(3);
        // The exception is caught by hand because its message is checked as well as its type.
        try {
            Read(sub, c.Bytes);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Message)))
                << e.Message().toStdString();
        }
        // The sub-table object itself still exists after the exception; it must be empty.
        EXPECT_TRUE(sub->Empty());
        EXPECT_EQ(Set().AnchorClasses().Count(), anchorClasses);
        EXPECT_EQ(Set().Anchors().Count(), anchored);
    }
}

// A mark whose class is at or past ClassCount is left out, and only it: the
// other marks, the bases and their anchors are read.
TEST_F(MarkAttachmentTest, AMarkClassPastTheCountDropsOnlyThatMark) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QByteArray bytes = Build(3, kBaseMarks, kBases);
    const qsizetype markArray = (uchar(bytes[8]) << 8) | uchar(bytes[9]);
    // The first MarkRecord, acute's, takes class 2 of 2.
    bytes[markArray + 2 + 1] = 2;
    TGPOSMarkToXXXLookupSub* sub = AddSub(3);
    Read(sub, bytes);
    EXPECT_EQ(Classes(sub->Base()), (QStringList{"a e o"}));
    // Class 0 has lost acute and now holds a single glyph, but it keeps its place, so the pairs
    // still line up with the classes.
    EXPECT_EQ(Classes(sub->Mark()), (QStringList{"grave", "cedilla"}));
    ASSERT_EQ(sub->Pairs().Count(), 2);
    EXPECT_EQ(AnchorText("grave", sub->Pairs()[0]->AnchorClass(), true), "120 500");
    EXPECT_EQ(AnchorText("e", sub->Pairs()[1]->AnchorClass(), false), "245 -5");
    EXPECT_EQ(AnchorText("acute", sub->Pairs()[0]->AnchorClass(), true), "-");
}

// The mark class values follow the first use of each anchor class by the
// pairs; equal MarkArrays of two sub-tables are written once.
TEST_F(MarkAttachmentTest, WritingNumbersClassesByFirstUseAndSharesMarkArrays) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TAnchorClass* first = Set().AnchorClasses().CreateClass(QStringLiteral("first"));
    TAnchorClass* second = Set().AnchorClasses().CreateClass(QStringLiteral("second"));
    TGlyphClassList& classes = Set().GlyphClasses();
    // Both sub-tables are filled in the same way, so that their MarkArrays come out equal and can
    // be shared.
    TGPOSMarkToXXXLookupSub* subs[2] = {AddSub(3), AddSub(3)};
    for (TGPOSMarkToXXXLookupSub* sub : subs) {
        // Pairs name the second anchor class first.
        sub->Mark().Add(classes.ForceByGlyph(Glyph("cedilla")));
        // The pair needs its mark class to be in the list already, which is why Add comes first.
        sub->Pairs().ForceAnchor(sub->Mark()[0], second);
        sub->Mark().Add(classes.ForceByGlyph(Glyph("acute")));
        sub->Pairs().ForceAnchor(sub->Mark()[1], first);
        sub->Base().Add(classes.ForceByGlyph(Glyph("a")));
    }
    Set().Anchors().ForceAnchor(Glyph("cedilla"), second, true, 0, nullptr)->fYCoord = -10;
    Set().Anchors().ForceAnchor(Glyph("acute"), first, true, 0, nullptr)->fYCoord = 500;
    Set().Anchors().ForceAnchor(Glyph("a"), first, false, 0, nullptr)->fYCoord = 520;
    const QJsonObject decoded = Decode(3, Written(subs[0]));
    // Element 0 of a decoded mark is its class value. Cedilla's pair comes first, so "second" is
    // written as 0 and "first" as 1.
    EXPECT_EQ(decoded["marks"].toObject()["cedilla"].toArray()[0].toInt(), 0);
    EXPECT_EQ(decoded["marks"].toObject()["acute"].toArray()[0].toInt(), 1);
    // "first" was written as class 1 while its id stays 0: the numbering belongs to the written
    // sub-table, not to the model.
    EXPECT_EQ(first->fId, 0) << "the anchor classes keep their ids";

    TMemoryStream stream;
    // One optimizer serves both sub-tables, since it can share only what it has seen itself.
    TTableOptimizer optimizer(&stream, 0);
    subs[0]->SaveToFontStream(stream, optimizer);
    const qsizetype secondStart = qsizetype(stream.Size());
    subs[1]->SaveToFontStream(stream, optimizer);
    optimizer.ProcessAll(stream, 0);
    const QByteArray bytes = stream.Bytes();
    const auto word = [&](qsizetype aAt) {
        return (uchar(bytes[aAt]) << 8) | uchar(bytes[aAt + 1]);
    };
    // Word 8 is the MarkArray offset, counted from the start of its own sub-table. The first
    // starts at 0, so adding secondStart makes the two comparable: if the second began at 12,
    // offsets 40 and 28 would mean the same byte.
    EXPECT_EQ(word(8), word(secondStart + 8) + secondStart) << "one MarkArray for both";
}

// Anchors that differ between masters are written as AnchorFormat3 with
// VariationIndex tables and read back onto every master.
TEST_F(MarkAttachmentTest, VariableAnchorsGoThroughTheItemVariationStore) {
    AddWeightAxis(fFont);
    // Axis and master come first, because the anchors below are stored per master.
    TFontMaster* bold = MasterAt(fFont, 1.0);
    TAnchorClass* top = Set().AnchorClasses().CreateClass(QStringLiteral("top"));
    TGPOSMarkToXXXLookupSub* sub = AddSub(3);
    TGlyphClassList& classes = Set().GlyphClasses();
    sub->Mark().Add(classes.ForceByGlyph(Glyph("acute")));
    sub->Pairs().ForceAnchor(sub->Mark()[0], top);
    sub->Base().Add(classes.ForceByGlyph(Glyph("a")));
    TGlyphAnchors& anchors = Set().Anchors();
    // A null master sets the default master's anchor.
    const auto set = [&](const char* aGlyph, bool aMark, TFontMaster* aMaster, int16_t aX,
                         int16_t aY) {
        TOTGPOSAnchor* anchor = anchors.ForceAnchor(Glyph(aGlyph), top, aMark, 0, aMaster);
        anchor->fXCoord = aX;
        anchor->fYCoord = aY;
    };
    set("a", false, nullptr, 250, 520);
    set("a", false, bold, 280, 560);
    set("acute", true, nullptr, 100, 500);
    set("acute", true, bold, 100, 500);
    const QByteArray written = Written(sub);
    // The base anchor: format 3 with two devices; the mark anchor: format 1.
    EXPECT_TRUE(written.contains(QByteArray::fromHex("000300fa0208")));
    // The hexadecimal words are the format, x and y of the default master: 3, 250, 520 for the
    // base and 1, 100, 500 for the mark. The mark is equal in both masters, so it needs no
    // devices.
    EXPECT_TRUE(written.contains(QByteArray::fromHex("0001006401f4")));

    // With the original anchors of "a" removed, the positions found below have to come from the
    // written bytes.
    anchors.DeleteByGlyph(Glyph("a"));
    TGPOSMarkToXXXLookupSub* back = AddSub(3);
    Read(back, written);
    // Reading makes its own anchor class, so the lookup goes through the new pair and not through
    // "top".
    TAnchorClass* read = back->Pairs()[0]->AnchorClass();
    const TOTGPOSAnchor* boldAnchor = anchors.FindAnchor(Glyph("a"), read, false, 0, bold);
    ASSERT_NE(boldAnchor, nullptr);
    // The bold position is the default plus the stored delta: 250 + 30 and 520 + 40.
    EXPECT_EQ(boldAnchor->fXCoord, 280);
    EXPECT_EQ(boldAnchor->fYCoord, 560);
    EXPECT_EQ(AnchorText("a", read, false), "250 520");
}

// Marks on different components of one ligature do not attach to each other.
TEST_F(MarkAttachmentTest, MarkToMarkIsRefusedAcrossLigatureComponents) {
    TAnchorClass* top = Set().AnchorClasses().CreateClass(QStringLiteral("top"));
    TGPOSMarkToXXXLookupSub* sub = AddSub(4);
    TGlyphClassList& classes = Set().GlyphClasses();
    sub->Mark().Add(classes.ForceByGlyph(Glyph("acute")));
    sub->Pairs().ForceAnchor(sub->Mark()[0], top);
    sub->Base().Add(classes.ForceByGlyph(Glyph("grave")));
    // In a mark-to-mark lookup grave plays the base, so its anchor is set with aMark false
    // although the glyph is a mark.
    Set().Anchors().ForceAnchor(Glyph("grave"), top, false, 0, nullptr)->fYCoord = 700;
    Set().Anchors().ForceAnchor(Glyph("acute"), top, true, 0, nullptr)->fYCoord = 500;
    // Both glyphs are typed as marks before the run is built.
    for (const char* name : {"acute", "grave"})
        Glyph(name)->SetOTType(gotMark);
    TGlyphRun run(fFont);
    run.AddText(QStringLiteral("/grave/acute"), nullptr, fFont.LayerInstance().Layer());
    run.Prepare(0);
    TScriptSegment* segment = run.Items(0);
    // Position 1 is acute, the mark to be moved; grave before it is what it attaches to.
    EXPECT_TRUE(sub->ApplyToRun(*segment, 1, 0));
    // The anchors must coincide: grave's is at y 700 and acute's at 500, so acute rises by 200.
    EXPECT_EQ(segment->Items(1)->YPlacement, 200);
    EXPECT_EQ(segment->Items(1)->PlacementGlyphMarkPos, segment->Items(0));

    // Both marks now belong to ligature 1 but sit on components 0 and 1, and the same call must
    // refuse them.
    segment->Items(0)->LigatureIndex = 1;
    segment->Items(0)->ComponentIndex = 0;
    segment->Items(1)->LigatureIndex = 1;
    segment->Items(1)->ComponentIndex = 1;
    EXPECT_FALSE(sub->ApplyToRun(*segment, 1, 0));
}

// Deleting an anchor class removes the pairs that use it; reference counting
// finds the anchors the lookups use.
TEST_F(MarkAttachmentTest, AnchorClassDeletionAndReferences) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TGPOSMarkToXXXLookupSub* sub = AddSub(3);
    Read(sub, Build(3, kBaseMarks, kBases));
    TAnchorClass* top = sub->Pairs()[0]->AnchorClass();
    TAnchorClass* bottom = sub->Pairs()[1]->AnchorClass();
    // The counters are brought up to date here; fRefCount is read after this call.
    Set().UpdateReferenceCounters();
    EXPECT_EQ(Set().Anchors().FindAnchor(Glyph("o"), top, false, 0, nullptr)->fRefCount, 1);
    EXPECT_EQ(Set().Anchors().FindAnchor(Glyph("cedilla"), bottom, true, 0, nullptr)->fRefCount, 1);

    // The deletion goes through the feature set, which also cleans the sub-tables that use the
    // class.
    Set().DeleteAnchorClass(bottom);
    ASSERT_EQ(sub->Pairs().Count(), 1);
    EXPECT_EQ(sub->Pairs()[0]->AnchorClass(), top);
    // The mark class of cedilla leaves together with its pair, so classes and pairs stay equal in
    // number.
    EXPECT_EQ(Classes(sub->Mark()), (QStringList{"acute grave"}));
    EXPECT_EQ(Set().Anchors().FindAnchorSet(Glyph("cedilla"), bottom, true), nullptr);
}

// Two mark lookups read from a font whose anchor classes hold the same
// anchors are merged into one class; the lookups use it afterwards.
TEST_F(MarkAttachmentTest, EqualAnchorClassesOfTwoLookupsMerge) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TGPOSMarkToXXXLookupSub* one = AddSub(3);
    TGPOSMarkToXXXLookupSub* two = AddSub(3);
    const QJsonObject marks{{"acute", QJsonArray{0, 100, 500}}};
    Read(one, Build(3, marks, {{"a", QJsonObject{{"0", QJsonArray{250, 520}}}}}));
    Read(two, Build(3, marks, {{"e", QJsonObject{{"0", QJsonArray{255, 525}}}}}));
    // Reading gives each sub-table an anchor class of its own. Without this check the merge could
    // pass with nothing to do.
    ASSERT_NE(one->Pairs()[0]->AnchorClass(), two->Pairs()[0]->AnchorClass());
    TOpenTypeFeatureSetOptimizer(&Set()).MergeAnchorClasses();
    // Acute has the same anchor in both classes, while "a" and "e" occur in one each, so nothing
    // contradicts the merge.
    EXPECT_EQ(one->Pairs()[0]->AnchorClass(), two->Pairs()[0]->AnchorClass());
    EXPECT_EQ(Set().AnchorClasses().Count(), 1);
    // The anchor of "e" must be reachable through the class that remains, whichever of the two
    // that is.
    EXPECT_EQ(AnchorText("e", two->Pairs()[0]->AnchorClass(), false), "255 525");
}

TEST_F(MarkAttachmentTest, UnmappedGlyphWithMarkAnchorsIsTypedMark) {
    TAnchorClass* top = Set().AnchorClasses().CreateClass(QStringLiteral("top"));
    TGlyphContainer* glyph = Glyph("mark.unmapped");
    // The type is worked out by this call, so it is repeated after each change to the anchors.
    glyph->InitOTTypeCalc(true);
    EXPECT_EQ(glyph->OTTypeCalc(), gotUnassigned);
    Set().Anchors().ForceAnchor(glyph, top, false, 0, nullptr);
    glyph->InitOTTypeCalc(true);
    EXPECT_EQ(glyph->OTTypeCalc(), gotUnassigned) << "a base anchor makes no mark";
    // The same glyph and class now also get an anchor on the mark side, and that is what makes the
    // glyph a mark.
    Set().Anchors().ForceAnchor(glyph, top, true, 0, nullptr);
    glyph->InitOTTypeCalc(true);
    EXPECT_EQ(glyph->OTTypeCalc(), gotMark);
}

TEST_F(MarkAttachmentTest, AutoClassAndProjectRecord) {
    TAnchorClass* top = Set().AnchorClasses().CreateClass(QStringLiteral("top"));
    TAnchorClass* bottom = Set().AnchorClasses().CreateClass(QStringLiteral("bottom"));
    TGPOSMarkToXXXLookupSub* sub = AddSub(3);
    TGlyphClassList& classes = Set().GlyphClasses();
    // Every glyph enters as a class of its own, so AutoClass has two base classes and four mark
    // classes to join.
    for (const char* name : {"o", "a"})
        sub->Base().Add(classes.ForceByGlyph(Glyph(name)));
    // The two anchor classes alternate, so joining neighbours would not be enough.
    const std::pair<const char*, TAnchorClass*> marks[] = {
        {"acute", top}, {"cedilla", bottom}, {"grave", top}, {"dotbelow", bottom}};
    for (const auto& [name, anchorClass] : marks) {
        sub->Mark().Add(classes.ForceByGlyph(Glyph(name)));
        // The class just added is the last of the list, and the pair is made for that one.
        sub->Pairs().ForceAnchor(sub->Mark().Items(sub->Mark().Count() - 1), anchorClass);
    }
    sub->AutoClass();
    // The joined class keeps the order in which the bases were added, not that of the glyph
    // indices, where "a" comes before "o".
    EXPECT_EQ(Classes(sub->Base()), (QStringList{"o a"}));
    EXPECT_EQ(sub->Pairs().Count(), 2);
    QStringList pairs;
    for (const TMarkBaseSetAnchorPair* pair : sub->Pairs()) {
        QStringList names;
        for (const TGlyphContainer* glyph : pair->MarkClass()->Glyphs())
            names << glyph->Name();
        pairs << pair->AnchorClass()->Name() + u':' + names.join(u' ');
    }
    // Sorting makes the check independent of the order in which AutoClass leaves the pairs.
    pairs.sort();
    EXPECT_EQ(pairs, (QStringList{"bottom:cedilla dotbelow", "top:acute grave"}));
    EXPECT_EQ(sub->Mark().Count(), 2);

    // Ids are rebuilt after AutoClass has changed the classes and before the record is saved.
    Set().RebuildIds();
    TMemoryStream stream;
    sub->SaveToProjectStreamGY14(stream);
    stream.Seek(0, TSeekOrigin::soBeginning);
    TGPOSMarkToXXXLookupSub* copy = AddSub(3);
    // The copy is read into a new sub-table of the same feature set, so it can refer to the same
    // glyph and anchor classes as the original.
    copy->LoadFromProjectStreamGY13(stream, kFeatureSetStreamVersion);
    EXPECT_TRUE(copy->Matches(*sub));
    // Matches answers false when a sub-table is compared with itself, so equality has to be tested
    // on two separate objects.
    EXPECT_FALSE(sub->Matches(*sub));
}

}  // namespace
}  // namespace qm::test
