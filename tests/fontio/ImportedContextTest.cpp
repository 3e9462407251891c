// Context, chained-context and reverse-chaining lookups of imported fonts: our
// shaping gives hb-shape's glyphs and positions, and the exported font holds
// every lookup and rule and shapes as the original does.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <memory>
#include <span>

#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "fontio/LayoutOracleSupport.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/runs/GlyphRun.h"
#include "rtl/Streams.h"
#include "support/ExportedFontChecks.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "variations/masters/BaseLayer.h"

namespace qm::test {
namespace {

QJsonObject Oracle(const char* aMode, const QJsonObject& aRequest) {
    return RunFontioOracle("context_oracle.py", QLatin1String(aMode), aRequest);
}

struct TShapingCase {
    const char* Feature;
    const char* Text;
};

// Per glyph in visual order: id and where hb-shape draws it, with the
// feature alone (aFeature nil: hb-shape's defaults for the script).
QJsonArray HbShape(const QString& aFile, const char* aFeature, const QString& aText) {
    return HbLayout(aFile, aText,
                    aFeature != nullptr ? QStringList{HbFeaturesOption(QLatin1String(aFeature))}
                                        : QStringList{});
}

// Our shaping of a text with the given features, laid out: per glyph in
// logical order its id and where it is drawn. Layout mode applies each
// feature at its stage of the script's shaping. Shaping that records its
// trace (for the layout explorer) must shape alike: both are compared.
QJsonArray OurShape(TFontContainer& aFont, const QString& aText,
                    std::initializer_list<const char*> aFeatures, bool aLayoutMode) {
    QJsonArray result[2];
    for (const TRunTrace trace : {rtNone, rtRecord}) {
        TGlyphRun run(aFont, trace);
        run.AddString(aText, aFont.LayerInstance().Layer());
        run.Prepare(0);
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : aFeatures)
            tags.AddFeature(TOpenTypeFeatureTagRec(tag));
        for (TScriptSegment* segment : run)
            aFont.FeatureSet().ApplyToRun(*segment, tags, 0, aLayoutMode);
        result[trace] = OurLayout(run, aFont);
    }
    const auto compact = [](const QJsonArray& aGlyphs) {
        return QJsonDocument(aGlyphs).toJson(QJsonDocument::Compact).toStdString();
    };
    EXPECT_EQ(compact(result[rtRecord]), compact(result[rtNone])) << aText.toStdString();
    return result[rtNone];
}

// The written font keeps every lookup and rule, sanitises, and its
// usMaxContext is what fontTools computes for it.
void ExpectSameLayout(const QString& aOriginal, const QString& aWritten) {
    EXPECT_EQ(CheckExportedFont(aWritten).Ots, QString());
    const QJsonObject before = Oracle("lookups", {{"font", aOriginal}});
    const QJsonObject after = Oracle("lookups", {{"font", aWritten}});
    for (const char* table : {"GSUB", "GPOS"})
        EXPECT_EQ(QJsonDocument(after[table].toObject()).toJson().toStdString(),
                  QJsonDocument(before[table].toObject()).toJson().toStdString())
            << table;
    EXPECT_EQ(after["usMaxContext"].toInt(), after["maxCtxFont"].toInt());
    EXPECT_EQ(after["usMaxContext"].toInt(), before["maxCtxFont"].toInt());
}

class ImportedContextTest : public TFontDataSuite<> {};

// Glyph, class and coverage rules compiled by feaLib, nesting single,
// ligature, pair and single-adjustment lookups, an ignore rule, a rule that
// must not match at its second glyph, and reverse chaining.
TEST_F(ImportedContextTest, FeaLibRulesShapeAsHbShapeAndSurviveExport) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString fixture = TempDir() + QStringLiteral("/context.ttf");
    const QJsonArray glyphs{
        QJsonArray{"space", 0x20, 250}, QJsonArray{"a", 0x61, 500},  QJsonArray{"b", 0x62, 520},
        QJsonArray{"c", 0x63, 540},     QJsonArray{"d", 0x64, 560},  QJsonArray{"e", 0x65, 580},
        QJsonArray{"f", 0x66, 400},     QJsonArray{"i", 0x69, 300},  QJsonArray{"x", 0x78, 600},
        QJsonArray{"f_i", 0, 650},      QJsonArray{"a.alt", 0, 510}, QJsonArray{"b.alt", 0, 530},
        QJsonArray{"c.alt", 0, 550}};
    const QString fea = QStringLiteral(
        "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
        "@ABC = [a b c];\n@DE = [d e];\n"
        "lookup ToAlt { sub a by a.alt; sub b by b.alt; sub c by c.alt; } ToAlt;\n"
        "lookup Liga { sub f i by f_i; } Liga;\n"
        "lookup Kern { pos a b -120; pos b a -80; } Kern;\n"
        "lookup Raise { pos [a b c] <0 100 0 0>; } Raise;\n"
        "feature calt {\n"
        "  sub x a' lookup ToAlt b;\n"
        "  sub c f' lookup Liga i';\n"
        "} calt;\n"
        "feature ss01 {\n"
        "  sub @DE @ABC' lookup ToAlt @DE;\n"
        "  sub @ABC @ABC' lookup ToAlt x;\n"
        "  sub e [a b c]' lookup ToAlt [a b c]' lookup ToAlt c;\n"
        "} ss01;\n"
        "feature ss02 { sub [d e] [a b]' lookup ToAlt [c x]; } ss02;\n"
        "feature ss03 { rsub [a b]' d by [a.alt b.alt]; rsub c' [a b] by c.alt; } ss03;\n"
        "feature ss04 { ignore sub d a' b; sub a' lookup ToAlt b; } ss04;\n"
        "feature kern { pos x a' lookup Kern b'; pos [d e] [a b c]' lookup Raise; } kern;\n");
    Oracle("fixture", {{"path", fixture}, {"glyphs", glyphs}, {"fea", fea}});
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(fixture);
    const TShapingCase cases[] = {
        {"calt", "xab xa ab cfi fi xcfi"}, {"ss01", "dad eae dbe aax bcx dcd ecac"},
        {"ss02", "dac eax ebx dbb dxa"},   {"ss03", "aad bbd cab cbd abd ca"},
        {"ss04", "dab ab xab db"},         {"kern", "xab xba dad eca xa"},
    };
    for (const TShapingCase& c : cases) {
        const QString text = QString::fromLatin1(c.Text);
        const QJsonArray expected = HbShape(fixture, c.Feature, text);
        EXPECT_NE(expected, HbShape(fixture, "-kern", text)) << c.Feature << " changes nothing";
        const QJsonArray ours = OurShape(font, text, {c.Feature}, false);
        EXPECT_EQ(ours, expected) << c.Feature << " " << c.Text << "\nours "
                                  << Compact(ours).toStdString() << "\nhb   "
                                  << Compact(expected).toStdString();
    }
    const QString written = ExportEveryGlyph(font, QStringLiteral("context-written"));
    ExpectSameLayout(fixture, written);
    for (const TShapingCase& c : cases) {
        const QString text = QString::fromLatin1(c.Text);
        EXPECT_EQ(HbShape(written, c.Feature, text), HbShape(fixture, c.Feature, text))
            << c.Feature << " " << c.Text;
    }
}

// One class-based sub-table with more classes than matching keeps a bit for
// (70 pairs of glyphs and two classes of twenty): every rule matches as
// hb-shape matches it, and a rule that fails at the glyph before its input
// does not keep the next rule of the same input from matching.
TEST_F(ImportedContextTest, SubTableWithSeventyClassesShapesAsHbShape) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QString fixture = TempDir() + QStringLiteral("/many-classes.ttf");
    constexpr int kPairs = 70;
    constexpr int kWide = 20;
    const auto glyph = [](int aIndex) { return QStringLiteral("g%1").arg(aIndex); };
    QJsonArray glyphs{QJsonValue(QJsonArray{"x", 0, 900})};
    // One more glyph, in no class, parts the texts' sequences.
    constexpr int kApart = 2 * kPairs + 2 * kWide;
    for (int i = 0; i <= kApart; ++i)
        glyphs.append(QJsonArray{glyph(i), 0x100 + i, 300 + i});
    // Pair k is glyphs 2k and 2k+1; the wide classes W and V follow them.
    QString fea = QStringLiteral("languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n");
    for (int k = 0; k < kPairs; ++k)
        fea += QStringLiteral("@P%1 = [%2 %3];\n").arg(k).arg(glyph(2 * k), glyph(2 * k + 1));
    for (const auto& [name, from] : {std::pair{"W", 2 * kPairs}, {"V", 2 * kPairs + kWide}}) {
        fea += QStringLiteral("@%1 = [").arg(QLatin1String(name));
        for (int i = 0; i < kWide; ++i)
            fea += glyph(from + i) + u' ';
        fea += QStringLiteral("];\n");
    }
    fea += QStringLiteral("lookup ToX { sub [");
    for (int i = 0; i < 2 * kPairs; ++i)
        fea += glyph(i) + u' ';
    fea += QStringLiteral("] by x; } ToX;\nfeature calt {\n");
    for (int k = 0; k + 2 < kPairs; ++k)
        fea += QStringLiteral("  sub @P%1 @P%2' lookup ToX @P%3;\n").arg(k).arg(k + 1).arg(k + 2);
    fea += QStringLiteral("  sub @V @P5' lookup ToX;\n  sub @W @P68' lookup ToX;\n} calt;\n");
    Oracle("fixture", {{"path", fixture}, {"glyphs", glyphs}, {"fea", fea}});
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(fixture);
    const auto text = [](std::initializer_list<int> aGlyphs) {
        QString result;
        for (int i : aGlyphs)
            result += QChar(0x100 + i);
        return result;
    };
    QString everyRule;
    for (int k = 0; k + 2 < kPairs; ++k)
        everyRule += text({2 * k, 2 * k + 2, 2 * k + 5, kApart});
    const QString texts[] = {
        everyRule,                             // each pair in each place of a rule
        text({0, 2, 4, 0, 2, 130}),            // the first pairs; a lookahead that fails
        text({126, 128, 130, 134, 136, 138}),  // the last pairs
        text({165, 10, 8, 10, 12, 8, 10, 0}),  // a wide class, then the rule tried before it
        text({159, 137, 135, 136, 139}),       // the other wide class, then a last pair
    };
    for (const QString& t : texts) {
        const QJsonArray expected = HbShape(fixture, "calt", t);
        EXPECT_NE(expected, HbShape(fixture, "-calt", t)) << "calt changes nothing";
        const QJsonArray ours = OurShape(font, t, {"calt"}, false);
        EXPECT_EQ(ours, expected) << "ours " << Compact(ours).toStdString() << "\nhb   "
                                  << Compact(expected).toStdString();
    }
}

// Bases a b c x and their alternates, marks m n o (by their glyph class, not
// their characters), and the ligature a_b: the glyphs of the fixtures whose
// lookups pass over glyphs.
const QJsonArray kSkippingGlyphs{
    QJsonArray{"space", 0x20, 250}, QJsonArray{"a", 0x61, 500},  QJsonArray{"b", 0x62, 520},
    QJsonArray{"c", 0x63, 540},     QJsonArray{"x", 0x78, 600},  QJsonArray{"m", 0x6d, 0},
    QJsonArray{"n", 0x6e, 0},       QJsonArray{"o", 0x6f, 0},    QJsonArray{"a_b", 0x4c, 900},
    QJsonArray{"a.alt", 0, 510},    QJsonArray{"b.alt", 0, 530}, QJsonArray{"c.alt", 0, 550},
    QJsonArray{"x.alt", 0, 620},    QJsonArray{"m.alt", 0, 0},   QJsonArray{"n.alt", 0, 0}};

const char kSkippingLookups[] =
    "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
    "table GDEF { GlyphClassDef [space a b c x a.alt b.alt c.alt x.alt], [a_b], "
    "[m n o m.alt n.alt], ; } GDEF;\n"
    "lookup ToAlt { sub a by a.alt; sub b by b.alt; sub c by c.alt; sub x by x.alt; } ToAlt;\n"
    "lookup Split { sub a by a x; } Split;\n"
    "lookup Gone { sub b by NULL; } Gone;\n"
    "lookup Lig { sub a b by a_b; } Lig;\n"
    "lookup LigN { lookupflag UseMarkFilteringSet [n]; sub a b by a_b; } LigN;\n"
    "lookup LigM { lookupflag UseMarkFilteringSet [m]; sub a b by a_b; } LigM;\n"
    "lookup MarkAlt { lookupflag IgnoreMarks; sub m by m.alt; sub n by n.alt; } MarkAlt;\n"
    "lookup MarkAltN { lookupflag UseMarkFilteringSet [n]; sub m by m.alt; sub n by n.alt; } "
    "MarkAltN;\n"
    "lookup Kern { pos a b -100; } Kern;\n"
    "lookup KernN { lookupflag UseMarkFilteringSet [n]; pos a b -100; } KernN;\n"
    "lookup Nudge { pos a -100; pos b -60; pos c -30; pos x -20; } Nudge;\n"
    "lookup Raise { lookupflag IgnoreMarks; pos [m n] <0 100 0 0>; } Raise;\n";

// Shapes each case with its feature alone, ours against hb-shape's.
void ExpectShapesAsHbShape(const QString& aFixture, TFontContainer& aFont,
                           std::span<const TShapingCase> aCases) {
    for (const TShapingCase& c : aCases) {
        const QString text = QString::fromLatin1(c.Text);
        const QJsonArray expected = HbShape(aFixture, c.Feature, text);
        const QJsonArray ours = OurShape(aFont, text, {c.Feature}, false);
        EXPECT_EQ(ours, expected) << c.Feature << " " << c.Text << "\nours "
                                  << Compact(ours).toStdString() << "\nhb   "
                                  << Compact(expected).toStdString();
    }
}

// Lookups with a mark filtering set pass over the marks outside it, and a
// lookup nested in a context rule passes over what its own set leaves out,
// not what its caller's does.
TEST_F(ImportedContextTest, MarkFilteringSetsShapeAsHbShape) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QString fixture = TempDir() + QStringLiteral("/filtering-sets.ttf");
    const QString fea =
        QLatin1String(kSkippingLookups) +
        QStringLiteral(
            "markClass [m n o] <anchor 0 0> @TOP;\n"
            "markClass [n] <anchor 0 0> @ON_MARK;\n"
            "feature ss01 { lookupflag UseMarkFilteringSet [m];\n"
            "  sub a b' lookup ToAlt; sub a' lookup ToAlt c; } ss01;\n"
            "feature ss02 { lookupflag UseMarkFilteringSet [m]; sub a b by a_b; } ss02;\n"
            "feature ss03 { lookup KernN; } ss03;\n"
            "feature ss04 { lookupflag UseMarkFilteringSet [n];\n"
            "  pos base [a b] <anchor 250 700> mark @TOP; } ss04;\n"
            "feature ss05 { lookupflag UseMarkFilteringSet [m n];\n"
            "  pos mark [m o] <anchor 0 300> mark @ON_MARK; } ss05;\n"
            "feature ss06 { lookupflag UseMarkFilteringSet [m]; sub a' lookup Lig b'; } ss06;\n"
            "feature ss07 { lookupflag UseMarkFilteringSet [m]; sub a' lookup LigN b'; } ss07;\n"
            "feature ss08 { lookupflag UseMarkFilteringSet [n]; sub a' lookup LigM b'; } ss08;\n"
            "feature ss09 { lookupflag UseMarkFilteringSet [m]; pos a' lookup KernN b'; } ss09;\n"
            "feature ss10 { lookupflag UseMarkFilteringSet [m]; pos a' lookup Kern b'; } ss10;\n"
            "feature ss11 { lookupflag UseMarkFilteringSet [m];\n"
            "  sub a' lookup Split b' lookup ToAlt; } ss11;\n"
            "feature ss12 { sub a m' lookup MarkAltN n' lookup MarkAltN; } ss12;\n");
    Oracle("fixture", {{"path", fixture}, {"glyphs", kSkippingGlyphs}, {"fea", fea}});
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(fixture);
    const TShapingCase cases[] = {
        // The lookup's own set: the marks outside it are passed over.
        {"ss01", "ab amb anb aob anc amc anoc"},
        {"ss02", "ab amb anb anob"},
        {"ss03", "ab amb anb"},
        {"ss04", "am an ao anm bon"},
        {"ss05", "amn aon amon anmn"},
        // A nested lookup passes over what its own flags leave out.
        {"ss06", "ab amb anb aob"},
        {"ss07", "ab amb anb aob anob"},
        {"ss08", "ab amb anb aob"},
        {"ss09", "ab amb anb aob"},
        {"ss10", "ab amb anb"},
        // A glyph made by a nested lookup takes the next place in the input.
        {"ss11", "ab anb aob amb"},
        // A nested lookup takes the glyph its rule hands it even where its
        // own set leaves that glyph out.
        {"ss12", "amn"},
    };
    ExpectShapesAsHbShape(fixture, font, cases);
}

// Context rules whose flags pass over glyphs: the nested lookups apply at the
// matched glyphs counted without the skipped ones, glyphs a nested lookup adds
// or removes move the later places of the input, and the skipped glyphs stay
// where they were.
TEST_F(ImportedContextTest, ContextRulesOverSkippedGlyphsShapeAsHbShape) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QString fixture = TempDir() + QStringLiteral("/skipping.ttf");
    const QString fea =
        QLatin1String(kSkippingLookups) +
        QStringLiteral(
            "feature ss01 { lookupflag IgnoreMarks; sub a' lookup ToAlt b' c' lookup ToAlt; } "
            "ss01;\n"
            "feature ss02 { lookupflag IgnoreMarks; sub a' lookup Split b' lookup ToAlt c'; } "
            "ss02;\n"
            "feature ss03 { lookupflag IgnoreMarks;\n"
            "  sub a' lookup Split c' lookup ToAlt b' lookup ToAlt; } ss03;\n"
            "feature ss04 { lookupflag IgnoreMarks; sub a' lookup Lig b' c' lookup ToAlt; } ss04;\n"
            "feature ss05 { lookupflag IgnoreMarks; sub a' b' lookup ToAlt c' lookup ToAlt; } "
            "ss05;\n"
            "feature ss06 { lookupflag IgnoreMarks; sub c a' lookup ToAlt b' x; } ss06;\n"
            "feature ss07 { lookupflag IgnoreMarks; sub a' b' lookup Gone c' lookup ToAlt; } "
            "ss07;\n"
            "feature ss08 { lookupflag IgnoreMarks; pos a' lookup Nudge b' c' lookup Nudge; } "
            "ss08;\n"
            "feature ss09 { lookupflag IgnoreMarks; sub a' lookup Split b' c' lookup ToAlt; } "
            "ss09;\n"
            "feature ss10 { lookupflag IgnoreLigatures; sub a' lookup ToAlt c' lookup ToAlt; } "
            "ss10;\n"
            "feature ss11 { lookupflag IgnoreBaseGlyphs; sub m' lookup MarkAlt n' lookup MarkAlt; "
            "} "
            "ss11;\n"
            "feature ss12 { sub a m' lookup MarkAlt; } ss12;\n"
            "feature ss13 { pos a m' lookup Raise; } ss13;\n"
            "feature ss14 { lookupflag IgnoreMarks; sub a b' lookup ToAlt; sub b' lookup ToAlt c; "
            "} ss14;\n");
    Oracle("fixture", {{"path", fixture}, {"glyphs", kSkippingGlyphs}, {"fea", fea}});
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(fixture);
    const TShapingCase cases[] = {
        {"ss01", "abc ambnc amnbc"}, {"ss02", "abc ambc abmc ambmc"},
        {"ss03", "acb amcb acmb"},   {"ss04", "abc ambc abmc"},
        {"ss05", "abc ambnc"},       {"ss06", "cabx cmambnx cmabmx"},
        {"ss07", "abc ambmc"},       {"ss08", "abc ambmc"},
        {"ss09", "abc ambc abmc"},   {"ss10", "aLc aLLc abc"},
        {"ss11", "mn man mabn"},     {"ss12", "am"},
        {"ss13", "am an"},           {"ss14", "ambc abmc amnbnc"},
    };
    ExpectShapesAsHbShape(fixture, font, cases);
}

// A script whose letters are neither reordered nor joined still takes the
// font's cursive joining and its marks above and below, as every script does
// in hb-shape's defaults: layout mode positions them on a Latin fixture and on
// a Gujarati font.
TEST_F(ImportedContextTest, PositioningFeaturesApplyInEveryScript) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QString fixture = TempDir() + QStringLiteral("/every-script.ttf");
    const QString fea = QStringLiteral(
        "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
        "table GDEF { GlyphClassDef [space a b c x], , [m n], ; } GDEF;\n"
        "markClass m <anchor 0 0> @TOP;\nmarkClass n <anchor 0 0> @BOTTOM;\n"
        "feature abvm { pos base [a b c] <anchor 250 700> mark @TOP; } abvm;\n"
        "feature blwm { pos base [a b c] <anchor 240 -100> mark @BOTTOM; } blwm;\n"
        "feature curs {\n"
        "  pos cursive a <anchor NULL> <anchor 480 100>;\n"
        "  pos cursive b <anchor 20 0> <anchor 500 60>;\n"
        "  pos cursive c <anchor 10 30> <anchor NULL>;\n"
        "} curs;\n");
    Oracle("fixture", {{"path", fixture}, {"glyphs", kSkippingGlyphs}, {"fea", fea}});
    const struct {
        QString File;
        const char* Text;
    } cases[] = {
        {fixture, "am bn amn"},
        {fixture, "abc ab x"},
        {QStringLiteral("/usr/share/fonts/truetype/noto/NotoSansGujarati-Regular.ttf"),
         "\u0a95\u0ac1 \u0a95\u0ac7 \u0a9f\u0ac2"},
    };
    for (const auto& c : cases) {
        QM_REQUIRE_FILE(c.File);
        TFontContainer font;
        TOpenTypeImporter(&font).ImportFromFile(c.File);
        const QString text = QString::fromUtf8(c.Text);
        const QJsonArray expected = HbShape(c.File, nullptr, text);
        const QJsonArray ours = OurShape(font, text, {}, true);
        EXPECT_EQ(ours, expected) << c.Text << "\nours " << Compact(ours).toStdString() << "\nhb   "
                                  << Compact(expected).toStdString();
    }
}

// Glyphs in visual order (logical ones of a right-to-left text reversed), x
// counted from the first glyph's: our run sets a right-to-left line against the
// right edge, hb-shape from 0.
QString FromFirstGlyph(const QJsonArray& aGlyphs, bool aReverse) {
    QJsonArray visual;
    for (qsizetype i = 0; i < aGlyphs.size(); ++i)
        visual.append(aGlyphs[aReverse ? aGlyphs.size() - 1 - i : i]);
    const int start = visual.isEmpty() ? 0 : visual[0].toArray()[1].toInt();
    QJsonArray result;
    for (const QJsonValue& value : visual) {
        QJsonArray glyph = value.toArray();
        glyph[1] = glyph[1].toInt() - start;
        result.append(glyph);
    }
    return Compact(result);
}

struct TScriptCase {
    const char* File;
    const char* Text;
    bool RightToLeft;
};

// Arabic and Syriac sentences, whose joining and ligatures run through
// context rules, shaped and positioned as hb-shape does.
TEST_F(ImportedContextTest, ArabicAndSyriacSentencesShapeAsHbShape) {
    QM_REQUIRE_TOOL("hb-shape");
    // The joining types the positional forms follow, as the program carries them.
    TUnicodeArabicShapingEntries shaping;
    TBytesStream data{UnicodeResourceBytes(QStringLiteral("ArabicShaping.txt"))};
    shaping.LoadFromStream(data);
    struct TShapingScope {
        TUnicodeArabicShapingEntries* Saved = UnicodeArabicShaping;
        ~TShapingScope() { UnicodeArabicShaping = Saved; }
    } scope;
    UnicodeArabicShaping = &shaping;
    const TScriptCase cases[] = {
        {"/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
         "\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062d\u0645\u0646 "
         "\u0627\u0644\u0631\u062d\u064a\u0645",
         true},
        {"/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
         "\u0644\u0627 \u0625\u0644\u0647 \u0625\u0644\u0627 \u0647\u0648 \u0641\u064a "
         "\u0627\u0644\u0643\u062a\u0627\u0628",
         true},
        {"/usr/share/fonts/truetype/noto/NotoSansSyriac-Regular.ttf",
         "\u0721\u0720\u071f\u0718\u072c \u072b\u0721\u071d\u0722 \u0722\u0718\u0717\u072a "
         "\u0715\u071d\u0722 \u0712\u071d\u072c",
         true},
        // Alaph's forms follow its neighbours on both sides: isolated at the
        // start or before a letter, final after a joining letter, second final
        // after Waw or He, third after Dalath or Rish, second medial between
        // a joining letter and another letter.
        {"/usr/share/fonts/truetype/noto/NotoSansSyriac-Regular.ttf",
         "\u0710\u0720\u0717\u0710 \u072b\u0720\u0721\u0710 \u0710\u0712\u0710 \u0715\u0710 "
         "\u0718\u0710 \u0712\u0710\u0712 \u0710\u0710\u0710 \u072a\u0710 \u0710",
         true},
    };
    for (const TScriptCase& c : cases) {
        const QString file = QString::fromLatin1(c.File);
        QM_REQUIRE_FILE(file);
        TFontContainer font;
        TOpenTypeImporter(&font).ImportFromFile(file);
        const QString text = QString::fromUtf8(c.Text);
        const QJsonArray ours =
            OurShape(font, text,
                     {"ccmp", "locl", "isol", "fina", "fin2", "fin3", "medi", "med2", "init",
                      "rlig", "calt", "liga", "mset", "kern", "mark", "mkmk", "curs"},
                     true);
        EXPECT_EQ(FromFirstGlyph(ours, c.RightToLeft).toStdString(),
                  FromFirstGlyph(HbShape(file, nullptr, text), false).toStdString())
            << c.Text;
    }
}

// Devanagari words whose shaping keeps the letters in their order (nukta,
// conjunct ligatures, half and below-base forms, matras and marks above and
// below) shape and position as hb-shape does. Our shaper has the script's
// feature stages but no syllable reordering: words with a pre-base matra or a
// reph, which HarfBuzz moves, are the stated limit and shape differently.
TEST_F(ImportedContextTest, DevanagariWordsInTheirOrderShapeAsHbShape) {
    QM_REQUIRE_TOOL("hb-shape");
    const QString file =
        QStringLiteral("/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf");
    QM_REQUIRE_FILE(file);
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(file);
    const auto ours = [&](const QString& aText) {
        return Compact(
                   OurShape(font, aText,
                            {"abvs", "blws", "calt", "clig", "haln", "liga", "pres", "psts", "rclt",
                             "rlig", "curs", "dist", "kern", "mark", "abvm", "blwm", "mkmk"},
                            true))
            .toStdString();
    };
    const char* inOrder[] = {
        "\u0915\u093c",                                         // nukta
        "\u0915\u094d\u0937",                                   // ksha, an akhand ligature
        "\u091c\u094d\u091e",                                   // jnya
        "\u0926\u094d\u0927",                                   // a conjunct ligature
        "\u0915\u094d\u0930",                                   // ra below the base
        "\u092a\u094d\u0930\u0915\u093e\u0936",                 // prakash
        "\u0938\u094d\u0924",                                   // half sa
        "\u0928\u094d\u0926",                                   // half na
        "\u0915\u0941 \u0915\u0942 \u0915\u0943",               // matras below
        "\u0915\u0947 \u0915\u0948 \u0915\u0902 \u0915\u0901",  // marks above
        "\u0928\u092e\u0938\u094d\u0924\u0947",                 // namaste
        "\u092d\u093e\u0930\u0924",                             // bharat
    };
    for (const char* word : inOrder) {
        const QString text = QString::fromUtf8(word);
        EXPECT_EQ(ours(text), Compact(HbShape(file, nullptr, text)).toStdString()) << word;
    }
    const char* reordered[] = {
        "\u0915\u093f",                          // the i matra goes before its consonant
        "\u0930\u094d\u0915",                    // the reph goes after it
        "\u0939\u093f\u0928\u094d\u0926\u0940",  // hindi
    };
    for (const char* word : reordered) {
        const QString text = QString::fromUtf8(word);
        EXPECT_NE(ours(text), Compact(HbShape(file, nullptr, text)).toStdString()) << word;
    }
}

struct TInstalledFont {
    const char* Name;
    const char* File;
    // Shaped with hb-shape's defaults for their script, before and after export.
    std::vector<const char*> Words;
};

class InstalledContextTest : public ImportedContextTest,
                             public ::testing::WithParamInterface<TInstalledFont> {};

// Whole-font layout of installed fonts driven by context rules: nothing is
// dropped on the way through the model and hb-shape shapes the written font
// as the original.
TEST_P(InstalledContextTest, WholeFontLayoutSurvivesImportAndExport) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString original = QString::fromLatin1(GetParam().File);
    QM_REQUIRE_FILE(original);
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(original);
    const QString written = ExportEveryGlyph(font, QString::fromLatin1(GetParam().Name));
    ExpectSameLayout(original, written);
    for (const char* word : GetParam().Words) {
        const QString text = QString::fromUtf8(word);
        EXPECT_EQ(Compact(HbShape(written, nullptr, text)).toStdString(),
                  Compact(HbShape(original, nullptr, text)).toStdString())
            << word;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, InstalledContextTest,
    ::testing::Values(
        TInstalledFont{
            "NotoSansDevanagari",
            "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
            {"\u0915\u094d\u0937\u093f\u0924\u093f", "\u0930\u094d\u0915", "\u0926\u094d\u0930",
             "\u0915\u093c\u0941", "\u0939\u093f\u0928\u094d\u0926\u0940",
             "\u0936\u094d\u0930\u0940\u092e\u0924\u0940"}},
        TInstalledFont{"NotoNaskhArabic",
                       "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
                       {"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647",
                        "\u0627\u0644\u0639\u0631\u0628\u064a\u0629",
                        "\u0644\u0627 \u0644\u0623 \u0643\u0644\u0651\u064e"}},
        TInstalledFont{"NotoSansSyriac",
                       "/usr/share/fonts/truetype/noto/NotoSansSyriac-Regular.ttf",
                       {"\u0710\u0712\u0713\u0715", "\u0720\u072c\u0710 \u0725\u0712\u0710"}},
        TInstalledFont{"NotoSansCoptic",
                       "/usr/share/fonts/truetype/noto/NotoSansCoptic-Regular.ttf",
                       {"\u2c80\u2c82\u2c84\u0305\u2c86", "\u2c9b\u2c9f\u0305\u2ca9"}},
        TInstalledFont{"NotoNastaliqUrdu",
                       "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf",
                       {"\u0627\u0631\u062f\u0648", "\u067e\u0627\u06a9\u0633\u062a\u0627\u0646"}},
        TInstalledFont{"CharisSIL",
                       "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf",
                       {"office affluent", "a\u0301\u0323 q\u0303"}}),
    [](const ::testing::TestParamInfo<TInstalledFont>& aInfo) {
        return std::string(aInfo.param.Name);
    });

}  // namespace
}  // namespace qm::test
