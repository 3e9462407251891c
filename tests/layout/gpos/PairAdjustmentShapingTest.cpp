// Kerning against class 0 of a class table's second glyphs (every glyph in
// none of its second classes), read from a font that fontTools builds: our
// shaping kerns as hb-shape does on that font, and the table written back
// kerns alike in hb-shape, also where the sub-table is written as glyph pairs.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <memory>

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/runs/GlyphRun.h"
#include "layout/tables/LayoutTableReader.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "support/ScopedUnicodeData.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

QJsonValue Oracle(const char* aMode, const QJsonObject& aRequest) {
    const ProcessResult result =
        RunProcess(PythonPath(),
                   {QStringLiteral(QM_SOURCE_DIR "/tests/layout/gpos/class0_kern_oracle.py"),
                    QLatin1String(aMode)},
                   QJsonDocument(aRequest).toJson());
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonDocument answer = QJsonDocument::fromJson(result.StdOut);
    return answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
}

// Every glyph of the font's kerning after every other, twice (longer than
// the shaping remembers glyph pairs at first), and pairs alone, which the
// shaping looks up without its index.
QStringList Texts() {
    const QString glyphs = QStringLiteral("A\u00C0\u00C1TYVWoeafi ");
    QString all;
    for (const QChar first : glyphs)
        for (const QChar second : glyphs)
            all += QString(first) + second;
    QStringList texts{all + all};
    for (const QChar first : QStringLiteral("A\u00C1TYV"))
        for (const QChar second : QStringLiteral("AToVf "))
            texts << QString(first) + second;
    return texts;
}

class PairAdjustmentShapingTest : public ::testing::Test {
protected:
    void SetUp() override { fDir = TempDir(); }
    // The original font from the oracle's aMode, and hb-shape's kerning of it.
    void MakeOriginal(const char* aMode, QJsonObject aRequest = {}) {
        fOriginal = fDir + QStringLiteral("/original.ttf");
        aRequest["out"] = fOriginal;
        aRequest["texts"] = QJsonArray::fromStringList(Texts());
        fFontData = Oracle(aMode, aRequest).toObject();
        fExpected = fFontData["shaped"].toArray();
    }
    // The fixture font's glyphs, advances, characters and GPOS, read afresh.
    void ReadFont() {
        fFont = std::make_unique<TFontContainer>();
        fFont->ForceDefaultInstance();
        fFont->GlobalMetrics().SetUnitsPerEm(fFontData["upem"].toInt());
        const QJsonArray glyphs = fFontData["glyphs"].toArray();
        const QJsonArray advances = fFontData["advances"].toArray();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            TGlyphContainer* glyph = fFont->AddGlyph();
            glyph->SetName(glyphs[i].toString());
            glyph->DefaultMetrics()->InitAW(advances[i].toInt());
        }
        const QJsonObject cmap = fFontData["cmap"].toObject();
        for (auto it = cmap.begin(); it != cmap.end(); ++it)
            fFont->AddCharacter(it.key().toInt(), it.value().toInt());
        TMemoryStream stream(QByteArray::fromHex(fFontData["gpos"].toString().toLatin1()));
        TGPOSOpenTypeFeatureSetReader reader(&Set());
        reader.LoadFromStream(stream);
    }
    TOpenTypeFeatureSet& Set() { return fFont->FeatureSet(); }
    TGPOSPairLookupSub* Sub() {
        return static_cast<TGPOSPairLookup*>(Set().Lookups().Items(0))->SubTable(0);
    }
    TGlyphClass* ClassOf(const QStringList& aGlyphs) {
        auto created = Set().GlyphClasses().AddGlyphClass(gcsAuto, QStringLiteral("Test"));
        for (const QString& glyph : aGlyphs)
            created->AddGlyphByID(fFont->GlyphIndexByName(glyph));
        TGlyphClass* result = nullptr;
        Set().GlyphClasses().ForceByClass(created, result);
        return result;
    }
    // Per text and glyph: name, XAdvance change and XOffset from kern alone.
    QJsonArray OurShape() {
        QJsonArray result;
        for (const QString& text : Texts()) {
            TGlyphRun run(*fFont);
            run.AddString(text, fFont->LayerInstance().Layer());
            run.Prepare(0);
            TOpenTypeFeatureTagRecList tags;
            tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
            for (TScriptSegment* segment : run)
                Set().ApplyToRun(*segment, tags, 0, false);
            QJsonArray glyphs;
            for (const TScriptSegment* segment : run)
                for (const TGlyphPositioning* slot : *segment)
                    glyphs.append(
                        QJsonArray{slot->Glyph()->Name(), slot->XAdvance, slot->XPlacementVal});
            result.append(glyphs);
        }
        return result;
    }
    // Text by text as hb-shape on the original font; a difference shows the
    // glyphs from the one before the first that differs.
    void ExpectKernedAsOriginal(const QJsonArray& aShaped, const char* aWhat) {
        const QStringList texts = Texts();
        ASSERT_EQ(aShaped.size(), texts.size()) << aWhat;
        const auto json = [](const QJsonArray& aGlyphs, qsizetype aFrom) {
            return QString::fromUtf8(
                QJsonDocument(QJsonArray::fromVariantList(aGlyphs.toVariantList().mid(aFrom, 4)))
                    .toJson(QJsonDocument::Compact));
        };
        for (qsizetype t = 0; t < texts.size(); ++t) {
            const QJsonArray ours = aShaped[t].toArray();
            const QJsonArray expected = fExpected[t].toArray();
            if (ours == expected) continue;
            qsizetype at = 0;
            while (at < ours.size() && at < expected.size() && ours[at] == expected[at])
                ++at;
            at = std::max<qsizetype>(at - 1, 0);
            ADD_FAILURE() << aWhat << ": " << texts[t].toStdString() << " from glyph " << at << ": "
                          << json(ours, at).toStdString() << " where hb-shape gives "
                          << json(expected, at).toStdString();
        }
    }
    void AskForGlyphPairs() {
        for (TAbstractFeatureSetLookup* lookup : Set().Lookups())
            for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
                static_cast<TGPOSPairLookupSub*>(sub)->SetPairPosFormat1(true);
    }
    // The set's GPOS in a copy of the fixture font: the PairPos formats of its
    // lookups, and hb-shape's kerning of the copy into aShaped.
    QJsonArray WriteFont(const QString& aFontFile, QJsonArray& aShaped) {
        const QByteArray gpos = BytesOf([&](TStream& aStream) { Set().SaveToFontStream(aStream); });
        const QJsonObject answer =
            Oracle("splice", {{"base", fOriginal},
                              {"out", aFontFile},
                              {"gpos", QString::fromLatin1(gpos.toHex())},
                              {"texts", QJsonArray::fromStringList(Texts())}})
                .toObject();
        aShaped = answer["shaped"].toArray();
        fWrittenRecords = answer["records"].toArray();
        return answer["formats"].toArray();
    }

    // The font of aRequest, read, written in class form and written as glyph
    // pairs: our shaping kerns as hb-shape does on the original, before and
    // after writing, and hb-shape kerns each written font alike.
    void ExpectEveryFormKernsAsOriginal(const QJsonObject& aRequest) {
        MakeOriginal("tables", aRequest);
        ReadFont();
        ExpectKernedAsOriginal(OurShape(), "ours");
        for (bool glyphPairs : {false, true}) {
            SCOPED_TRACE(glyphPairs ? "as glyph pairs" : "as read");
            ReadFont();
            if (glyphPairs) AskForGlyphPairs();
            const QString written = fDir + QStringLiteral("/written.ttf");
            QJsonArray shaped;
            for (const QJsonValue& formats : WriteFont(written, shaped))
                for (const QJsonValue& format : formats.toArray())
                    if (glyphPairs) {
                        EXPECT_EQ(format.toInt(), 1);
                    }
            ExpectKernedAsOriginal(shaped, "hb-shape on the written font");
            ExpectKernedAsOriginal(OurShape(), "ours after writing");
        }
    }

    TScopedUnicodeData fUnicode{
        "0020;SPACE;Zs;0;WS;;;;;N;;;;;\n"
        "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
        "0054;LATIN CAPITAL LETTER T;Lu;0;L;;;;;N;;;;0074;\n"
        "0056;LATIN CAPITAL LETTER V;Lu;0;L;;;;;N;;;;0076;\n"
        "0057;LATIN CAPITAL LETTER W;Lu;0;L;;;;;N;;;;0077;\n"
        "0059;LATIN CAPITAL LETTER Y;Lu;0;L;;;;;N;;;;0079;\n"
        "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
        "0065;LATIN SMALL LETTER E;Ll;0;L;;;;;N;;;0045;;0045\n"
        "0066;LATIN SMALL LETTER F;Ll;0;L;;;;;N;;;0046;;0046\n"
        "0069;LATIN SMALL LETTER I;Ll;0;L;;;;;N;;;0049;;0049\n"
        "006F;LATIN SMALL LETTER O;Ll;0;L;;;;;N;;;004F;;004F\n"
        "00C0;LATIN CAPITAL LETTER A WITH GRAVE;Lu;0;L;;;;;N;;;;00E0;\n"
        "00C1;LATIN CAPITAL LETTER A WITH ACUTE;Lu;0;L;;;;;N;;;;00E1;\n",
        "0020 ; Common\n"
        "0041..005A ; Latin\n"
        "0061..007A ; Latin\n"
        "00C0..00D6 ; Latin\n"};
    QString fDir;
    QString fOriginal;
    QJsonObject fFontData;
    QJsonArray fExpected;
    // Per lookup of the last written font, each sub-table's number of records.
    QJsonArray fWrittenRecords;
    std::unique_ptr<TFontContainer> fFont;
};

// As read, as glyph pairs on demand, and with overlapping classes added (a
// pair that repeats what an earlier one gives): hb-shape kerns the written
// table as the original, and our shaping does so before and after writing.
// Only glyph pairs asked for spell class 0 out, and the export's warnings
// say into how many pairs: the 5 glyphs of the two first classes that kern
// against class 0, times the 11 of the font's 16 glyphs in no second class.
// Overlapping classes are separated, so the table keeps its class form.
TEST_F(PairAdjustmentShapingTest, ClassZeroKernsAsHbShapeAndSurvivesWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    MakeOriginal("font");
    struct Case {
        const char* Name;
        std::function<void()> Edit;
        int Format;
        const char* Warning;
    };
    const Case cases[] = {
        {"as read", [] {}, 2, nullptr},
        {"glyph pairs asked for", [this] { Sub()->SetPairPosFormat1(true); }, 1,
         "Pair adjustment lookup \"\": written as glyph pairs, its kerning against class 0 "
         "(every glyph in none of its second classes) became 55 pairs"},
        {"overlapping classes",
         [this] {
             auto* pair = Sub()->Items().AddNew<TGPOSPair>(&Set(), ClassOf({"Agrave", "Aacute"}),
                                                           ClassOf({"V"}));
             TFontMaster* master = fFont->FontMasters().DefaultMaster();
             pair->LayersFirst().AddMaster(master)->Value().XAdvance = -50;
             pair->LayersSecond().AddMaster(master);
         },
         2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ReadFont();
        ASSERT_EQ(Set().Lookups().Count(), 1);
        const TGlyphClass* class0 = Set().GlyphClasses().Class0();
        EXPECT_EQ(
            std::count_if(Sub()->Items().begin(), Sub()->Items().end(),
                          [&](const TGPOSPair* aPair) { return aPair->ClassSecond() == class0; }),
            2);
        c.Edit();
        ExpectKernedAsOriginal(OurShape(), "ours");
        const QString written = fDir + QStringLiteral("/written.ttf");
        QStringList warnings;
        QJsonArray shaped;
        {
            TWarningScope scope(warnings);
            for (const QJsonValue& formats : WriteFont(written, shaped))
                for (const QJsonValue& format : formats.toArray())
                    EXPECT_EQ(format.toInt(), c.Format);
        }
        EXPECT_EQ(warnings, c.Warning ? QStringList{QString::fromUtf8(c.Warning)} : QStringList());
        ExpectKernedAsOriginal(shaped, "hb-shape on the written font");
        ExpectKernedAsOriginal(OurShape(), "ours after writing");
    }
}

// Class tables that mean more than their cells with values, each read, written
// as classes and written as glyph pairs: our shaping kerns as hb-shape does on
// the original font, before and after writing, and hb-shape kerns the written
// font alike.
TEST_F(PairAdjustmentShapingTest, ClassTablesKeepWhatTheirEmptyCellsMean) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const auto json = [](const char* aText) { return QJsonDocument::fromJson(aText).object(); };
    struct Case {
        const char* Name;
        QJsonObject Request;
    };
    const Case cases[] = {
        // {o e} kerns nothing after A: it exempts them from A's kerning
        // against class 0 ("Ao" 0, not -20).
        {"a second class of no value", json(R"({"lookups": [[{"format": 2, "vf1": 4, "vf2": 0,
             "coverage": ["A", "Agrave", "Aacute", "T"],
             "classDef1": {"T": 1}, "classDef2": {"V": 1, "W": 1, "o": 2, "e": 2},
             "records": [[[{"XAdvance": -20}, null], [{"XAdvance": -50}, null], [null, null]],
                         [[null, null], [{"XAdvance": -70}, null], [null, null]]]}]]})")},
        // One ClassDef1 of {A Agrave Aacute} for two sub-tables whose coverages
        // split it: the first does not kern Aacute ("ÁV" -33 from the second).
        {"a ClassDef1 wider than the coverage",
         json(R"({"shared": {"firsts": {"A": 1, "Agrave": 1, "Aacute": 1, "T": 2}},
             "lookups": [[{"format": 2, "vf1": 4, "vf2": 0, "coverage": ["A", "Agrave", "T"],
                 "classDef1": "firsts", "classDef2": {"V": 1, "W": 1},
                 "records": [[[null, null], [null, null]],
                             [[{"XAdvance": -20}, null], [{"XAdvance": -50}, null]],
                             [[null, null], [{"XAdvance": -60}, null]]]},
                {"format": 2, "vf1": 4, "vf2": 0, "coverage": ["Aacute"],
                 "classDef1": "firsts", "classDef2": {"o": 1},
                 "records": [[[null, null], [null, null]],
                             [[{"XAdvance": -33}, null], [{"XAdvance": -12}, null]],
                             [[null, null], [null, null]]]}]]})")},
        // The class table covers T, Y and A: the glyph pairs after it never
        // kern them ("TV" 0, not -77), also once the table is glyph pairs.
        {"an empty cell claims its first glyph",
         json(R"({"lookups": [[{"format": 2, "vf1": 4, "vf2": 0, "coverage": ["A", "T", "Y"],
                 "classDef1": {"T": 1, "Y": 1}, "classDef2": {"o": 1, "e": 1, "a": 1},
                 "records": [[[null, null], [{"XAdvance": -10}, null]],
                             [[null, null], [{"XAdvance": -70}, null]]]},
                {"format": 1, "vf1": 4, "vf2": 0,
                 "sets": {"T": [["V", {"XAdvance": -77}, null]],
                          "A": [["V", {"XAdvance": -5}, null], ["o", {"XAdvance": -3}, null]],
                          "Y": [["A", {"XAdvance": -15}, null]]}}]]})")},
        // T's row holds nothing, yet the table covers T ("To" 0, not -30).
        {"a first class of no value", json(R"({"lookups": [[{"format": 2, "vf1": 4, "vf2": 0,
                 "coverage": ["A", "Agrave", "Aacute", "T"],
                 "classDef1": {"T": 1}, "classDef2": {"V": 1, "W": 1},
                 "records": [[[null, null], [{"XAdvance": -50}, null]],
                             [[null, null], [null, null]]]},
                {"format": 1, "vf1": 4, "vf2": 0,
                 "sets": {"T": [["o", {"XAdvance": -30}, null]], "A": [["o", {"XAdvance": -8}, null]]}}]]})")},
        // The class table answers for "YA" and lets A start a pair ("AY"
        // -10); the later table's empty Y A would take A along.
        {"a later table's empty pair",
         json(R"({"lookups": [[{"format": 2, "vf1": 4, "vf2": 0, "coverage": ["T", "Y"],
                 "classDef1": {"Y": 1}, "classDef2": {"o": 1},
                 "records": [[[null, null], [{"XAdvance": -20}, null]],
                             [[null, null], [{"XAdvance": -30}, null]]]},
                {"format": 1, "vf1": 4, "vf2": 4,
                 "sets": {"Y": [["A", null, null]],
                          "A": [["Y", {"XAdvance": -10}, {"XAdvance": 5}]]}}]]})")},
        // Second-glyph values: every record, an empty one too, takes the
        // second glyph along, so "AAV" kerns nothing.
        {"second-glyph values and placements",
         json(R"({"lookups": [[{"format": 2, "vf1": 5, "vf2": 1,
                 "coverage": ["A", "Agrave", "Aacute", "V", "T"],
                 "classDef1": {"V": 1, "T": 1}, "classDef2": {"V": 1, "W": 1, "o": 2},
                 "records": [[[null, null], [{"XAdvance": -50, "XPlacement": 5}, {"XPlacement": 10}],
                              [null, null]],
                             [[null, null], [null, null], [{"XAdvance": -40}, {"XPlacement": -7}]]]}]]})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectEveryFormKernsAsOriginal(c.Request);
    }
}

// What a shaper reads in tables the model once read otherwise, each read,
// written in class form and written as glyph pairs: our shaping kerns as
// hb-shape does on the original font, before and after writing, and hb-shape
// kerns the written font alike.
TEST_F(PairAdjustmentShapingTest, PairTablesMeanWhatAShaperReads) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const auto json = [](const char* aText) { return QJsonDocument::fromJson(aText).object(); };
    struct Case {
        const char* Name;
        QJsonObject Request;
    };
    const Case cases[] = {
        // The first record of V answers ("AV" -50, not -10), in a plain
        // lookup and in an Extension lookup, whose table is sorted again.
        {"a second glyph listed twice", json(R"({"lookups": [[{"format": 1, "vf1": 4, "vf2": 0,
                 "sets": {"A": [["V", {"XAdvance": -50}, null], ["V", {"XAdvance": -10}, null]],
                          "T": [["o", {"XAdvance": -20}, null], ["o", {"XAdvance": -90}, null]]}}]]})")},
        {"a second glyph listed twice, in an Extension lookup",
         json(R"({"extension": true, "lookups": [[{"format": 1, "vf1": 4, "vf2": 0,
                 "sets": {"A": [["V", {"XAdvance": -50}, null], ["V", {"XAdvance": -10}, null]],
                          "T": [["o", {"XAdvance": -20}, null], ["o", {"XAdvance": -90}, null]]}}]]})")},
        // Records of no bytes: the class table still answers for A and T,
        // so the later table kerns neither ("AV" 0, not -50), only Y.
        {"both value formats 0",
         json(R"({"lookups": [[{"format": 2, "vf1": 0, "vf2": 0, "coverage": ["A", "T"],
                 "classDef1": {"T": 1}, "classDef2": {"V": 1},
                 "records": [[[null, null], [null, null]], [[null, null], [null, null]]]},
                {"format": 1, "vf1": 4, "vf2": 0,
                 "sets": {"A": [["V", {"XAdvance": -50}, null]], "T": [["o", {"XAdvance": -20}, null]],
                          "Y": [["o", {"XAdvance": -25}, null]]}}]]})")},
        // Y's class 2 is past the two first classes and o's class 3 past the
        // two second classes: the table kerns the rest ("AV" -50, "Ta" -15,
        // "TV" -70) and leaves Y and the pairs ending in o to the later table
        // ("YV" -33, "To" -44, "Ao" -6).
        {"classes past their counts",
         json(R"({"lookups": [[{"format": 2, "vf1": 4, "vf2": 0, "coverage": ["A", "T", "Y"],
                 "classDef1": {"T": 1, "Y": 2}, "classDef2": {"V": 1, "o": 3},
                 "records": [[[null, null], [{"XAdvance": -50}, null]],
                             [[{"XAdvance": -15}, null], [{"XAdvance": -70}, null]]]},
                {"format": 1, "vf1": 4, "vf2": 0,
                 "sets": {"Y": [["V", {"XAdvance": -33}, null]], "T": [["o", {"XAdvance": -44}, null]],
                          "A": [["o", {"XAdvance": -6}, null], ["V", {"XAdvance": -1}, null]]}}]]})")},
        // A declared second format of zeros still takes the second glyph
        // along: in "AVA" the V of "AV" starts no pair ("VA" is not kerned).
        {"an idle second format, glyph pairs",
         json(R"({"lookups": [[{"format": 1, "vf1": 4, "vf2": 4,
                 "sets": {"A": [["V", {"XAdvance": -50}, null]], "V": [["A", {"XAdvance": -30}, null]]}}]]})")},
        {"an idle second format, classes",
         json(R"({"lookups": [[{"format": 2, "vf1": 4, "vf2": 1, "coverage": ["A", "V"],
                 "classDef1": {"V": 1}, "classDef2": {"V": 1, "A": 2},
                 "records": [[[null, null], [{"XAdvance": -50}, null], [null, null]],
                             [[null, null], [null, null], [{"XAdvance": -30}, null]]]}]]})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectEveryFormKernsAsOriginal(c.Request);
    }
}

// Glyph pairs asked for on a class table ahead of one that kerns against
// class 0: the first answers for T against every glyph the second kerns T
// with, so its glyph pairs grow with the font as class 0's do. One warning
// for the export counts both: the 14 glyphs in neither V nor W after A and
// after T (28), and T's 14 pairs of the second table less the two (T o,
// T e) the first one has (12). The written tables hold those and the four
// pairs of the classes' own glyphs.
TEST_F(PairAdjustmentShapingTest, GlyphPairsThatGrowWithTheFontAreCountedOnce) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    MakeOriginal("tables", QJsonDocument::fromJson(R"({"lookups": [[
        {"format": 2, "vf1": 4, "vf2": 0, "coverage": ["T"], "classDef1": {},
         "classDef2": {"o": 1, "e": 1}, "records": [[[null, null], [{"XAdvance": -70}, null]]]},
        {"format": 2, "vf1": 4, "vf2": 0, "coverage": ["A", "T"], "classDef1": {"T": 1},
         "classDef2": {"V": 1, "W": 1},
         "records": [[[{"XAdvance": -20}, null], [{"XAdvance": -50}, null]],
                     [[{"XAdvance": 15}, null], [null, null]]]}]]})")
                               .object());
    ReadFont();
    ASSERT_EQ(fFont->Count(), 16);
    AskForGlyphPairs();
    const QString written = fDir + QStringLiteral("/written.ttf");
    QStringList warnings;
    QJsonArray shaped;
    {
        TWarningScope scope(warnings);
        WriteFont(written, shaped);
    }
    EXPECT_EQ(warnings,
              QStringList{QStringLiteral(
                  "Pair adjustment lookup \"\": written as glyph pairs, its kerning against "
                  "class 0 (every glyph in none of its second classes) became 28 pairs; the "
                  "glyph pairs its class tables answer for beyond their cells (those a later "
                  "sub-table kerns, and those whose second glyph a table takes along) became "
                  "12 pairs")});
    ASSERT_EQ(fWrittenRecords.size(), 1);
    EXPECT_EQ(fWrittenRecords[0].toArray(), (QJsonArray{2 + 12, 28 + 2}));
    ExpectKernedAsOriginal(shaped, "hb-shape on the written font");
    ExpectKernedAsOriginal(OurShape(), "ours after writing");
}

}  // namespace
}  // namespace qm::test
