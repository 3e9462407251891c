// Small fonts that feaLib (or a hand-built table) makes to isolate one
// shaping behaviour each, shaped by us and by hb-shape: the glyphs and where
// each is drawn, case by case. Where we lay a case out otherwise on purpose,
// the case says what we give instead.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "fontio/LayoutOracleSupport.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

struct TFixtureCase {
    // Comma-separated features, "" for none.
    const char* Features;
    const char* Text;
    bool RightToLeft = false;
    // Where we differ on purpose: the glyph hb-shape shows (first) is the
    // glyph we show (second) at the same place.
    std::pair<int, int> GlyphInstead = {-1, -1};
};

// A font of empty glyphs [name, code point, advance] with the layout fea
// compiles, and the texts it is shaped with.
struct TFixture {
    const char* Name;
    QJsonArray Glyphs;
    const char* Fea;
    std::vector<TFixtureCase> Cases;
    // Added to the fixture request as it stands (a kern table, say).
    QJsonObject More = {};
};

QString MakeFixture(const TFixture& aFixture) {
    const QString path = TempDir() + QStringLiteral("/%1.ttf").arg(QLatin1String(aFixture.Name));
    QJsonObject request = aFixture.More;
    request["path"] = path;
    request["glyphs"] = aFixture.Glyphs;
    request["fea"] = QLatin1String(aFixture.Fea);
    RunFontioOracle("positioning_oracle.py", QStringLiteral("fixture"), request);
    return path;
}

// hb-shape's --features with the case's features on and every other it
// applies by default off. A default feature named here is not set on as
// well: that would apply it to every glyph, Arabic forms included.
QString HbOnly(const QString& aFeatures) {
    const QStringList wanted = aFeatures.split(u',', Qt::SkipEmptyParts);
    QStringList settings;
    for (const QString& off : QString::fromLatin1(kHbDefaultFeaturesOff).split(u','))
        if (!wanted.contains(off.mid(1))) settings << off;
    for (const QString& tag : wanted)
        if (!QString::fromLatin1(kHbDefaultFeaturesOff).split(u',').contains(u'-' + tag))
            settings << tag;
    return QStringLiteral("--features=") + settings.join(u',');
}

// Per glyph in logical order: id, x and y where hb-shape draws it; right to
// left, x from the text's end.
QJsonArray HbPositions(const QString& aFile, const TFixtureCase& aCase) {
    int pen = 0;
    const QJsonArray glyphs = HbLayout(aFile, QString::fromUtf8(aCase.Text),
                                       {HbOnly(QLatin1String(aCase.Features))}, &pen);
    if (!aCase.RightToLeft) return glyphs;
    QJsonArray logical;
    for (qsizetype i = glyphs.size() - 1; i >= 0; --i) {
        QJsonArray glyph = glyphs[i].toArray();
        glyph[1] = glyph[1].toInt() - pen;
        logical.append(glyph);
    }
    return logical;
}

// Our shaping and layout in the form of HbPositions: a right-to-left line
// is flush right at the layout's right edge.
QJsonArray OurPositions(TFontContainer& aFont, const TFixtureCase& aCase) {
    TGlyphRun run(aFont);
    run.AddString(QString::fromUtf8(aCase.Text), aFont.LayerInstance().Layer());
    run.Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    for (const QString& tag : QString::fromLatin1(aCase.Features).split(u',', Qt::SkipEmptyParts))
        tags.AddFeature(TOpenTypeFeatureTagRec(tag.toLatin1().constData()));
    for (TScriptSegment* segment : run)
        aFont.FeatureSet().ApplyToRun(*segment, tags, 0, false);
    QJsonArray glyphs = OurLayout(run, aFont);
    if (!aCase.RightToLeft) return glyphs;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        QJsonArray glyph = glyphs[i].toArray();
        glyph[1] = glyph[1].toInt() - 1000000;
        glyphs[i] = glyph;
    }
    return glyphs;
}

// The fixture's font, made and read, then written as aWrittenName.ttf: ots-
// sanitize takes both files, and each case shapes as hb-shape shapes it on the
// original, by us as read and after the writing and by hb-shape on the
// written font.
void ExpectAsHbReadAndWritten(const TFixture& aFixture, const char* aWrittenName,
                              const std::vector<TFixtureCase>& aCases) {
    const QString original = MakeFixture(aFixture);
    const ProcessResult sane = RunProcess(QStringLiteral("ots-sanitize"), {original});
    EXPECT_EQ(sane.ExitCode, 0) << sane.StdErr.toStdString() << sane.StdOut.toStdString();
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(original);
    for (const TFixtureCase& c : aCases)
        EXPECT_EQ(Compact(OurPositions(font, c)), Compact(HbPositions(original, c)))
            << "as read: " << c.Features << " " << c.Text;
    const QString written = ExportEveryGlyph(font, QLatin1String(aWrittenName));
    const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {written});
    EXPECT_EQ(ots.ExitCode, 0) << ots.StdErr.toStdString() << ots.StdOut.toStdString();
    for (const TFixtureCase& c : aCases) {
        const QString expected = Compact(HbPositions(original, c));
        EXPECT_EQ(Compact(OurPositions(font, c)), expected)
            << "after writing: " << c.Features << " " << c.Text;
        EXPECT_EQ(Compact(HbPositions(written, c)), expected)
            << "hb-shape on the written font: " << c.Features << " " << c.Text;
    }
}

class ShapingFixturesTest : public TFontDataSuite<::testing::TestWithParam<TFixture>> {
protected:
    // With the joining types, as the program starts: Arabic letters take
    // their positional forms.
    static void SetUpTestSuite() {
        TFontDataSuite::SetUpTestSuite();
        FillUnicodeDataFromResources(*UnicodeNames, *UnicodeScripts, UnicodeArabicShaping);
    }
};

TEST_P(ShapingFixturesTest, ShapesAsHbShape) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QString path = MakeFixture(GetParam());
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(path);
    for (const TFixtureCase& c : GetParam().Cases) {
        QJsonArray expected = HbPositions(path, c);
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QJsonArray glyph = expected[i].toArray();
            if (glyph[0].toInt() == c.GlyphInstead.first) glyph[0] = c.GlyphInstead.second;
            expected[i] = glyph;
        }
        EXPECT_EQ(Compact(OurPositions(font, c)), Compact(expected)) << c.Features << " " << c.Text;
    }
}

// A legacy kern table of class kerning (format 2) is not read: the import
// says so, and we shape as hb-shape does without kerning while hb-shape
// kerns with it.
TEST_F(ShapingFixturesTest, ClassKernTableIsDroppedWithAWarning) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QJsonObject classes{
        {"left", QJsonObject{{"A", 0}, {"V", 1}, {"T", 1}}},
        {"right", QJsonObject{{"V", 0}, {"o", 1}, {"a", 1}, {"A", 2}}},
        {"values", QJsonArray{QJsonArray{-80, 0, 0}, QJsonArray{0, -60, -90}}}};
    const TFixture fixture{
        "ClassKerning",
        {QJsonArray{"A", 0x41, 600}, QJsonArray{"V", 0x56, 600}, QJsonArray{"T", 0x54, 550},
         QJsonArray{"o", 0x6F, 500}, QJsonArray{"a", 0x61, 500}, QJsonArray{"space", 0x20, 250}},
        "",
        {},
        {{"kern2", classes}}};
    const QString path = MakeFixture(fixture);
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(path);
    EXPECT_TRUE(
        importer.Warnings().contains(QStringLiteral("Unsupported Kern FormatType 2 Version 0.")))
        << importer.Warnings().join(u'\n').toStdString();
    const TFixtureCase kerned{"kern", "AVoTaVA"};
    const TFixtureCase plain{"", "AVoTaVA"};
    EXPECT_NE(Compact(HbPositions(path, kerned)), Compact(HbPositions(path, plain)));
    EXPECT_EQ(Compact(OurPositions(font, kerned)), Compact(HbPositions(path, plain)));
}

// Sub-tables as a compiler would never write them, byte by byte, one lookup
// per feature: ss01-ss05 single adjustment (a coverage listing A twice,
// alone, among five glyphs, as two ranges, inside an Extension lookup; T in
// two overlapping ranges), ss06 cursive (beh twice), ss07-ss08 mark-to-base
// (grave twice, A twice), ss09-ss10 a mark class past ClassCount (acute's, in
// a sub-table that still places grave; a later sub-table for acute), ss11
// mark-to-mark, ss12-ss13 mark-to-ligature (on f_i that liga makes), ss14
// mark-to-mark past the count.
// A coverage of two entries: a shaper's binary search meets the first.
const char kListedTwiceGpos[] = R"({"scripts": ["DFLT", "arab", "latn"], "lookups": [
  {"type": 1, "subtables": [{"format": 2, "coverage": {"glyphs": ["A", "A"]}, "values": [-50, -10]}]},
  {"type": 1, "subtables": [{"format": 2, "coverage": {"glyphs": ["A", "A", "T", "V", "W"]},
                             "values": [-50, -10, -20, -30, -40]}]},
  {"type": 1, "subtables": [{"format": 2, "coverage": {"ranges": [["A", "A"], ["A", "A"]]},
                             "values": [-50, -10]}]},
  {"type": 1, "extension": true,
   "subtables": [{"format": 2, "coverage": {"glyphs": ["A", "A"]}, "values": [-50, -10]}]},
  {"type": 1, "subtables": [{"format": 2, "coverage": {"ranges": [["A", "T"], ["T", "V"]]},
                             "values": [-5, -15, -25, -35]}]},
  {"type": 3, "subtables": [{"coverage": {"glyphs": ["beh", "beh"]},
                             "records": [[[500, 0], [0, 100]], [[300, 0], [0, 300]]]}]},
  {"type": 4, "subtables": [{"marks": {"glyphs": ["grave", "grave"]}, "bases": {"glyphs": ["A"]},
                             "classCount": 1, "markRecords": [[0, [100, 500]], [0, [300, 200]]],
                             "baseRecords": [[[250, 700]]]}]},
  {"type": 4, "subtables": [{"marks": {"glyphs": ["grave"]}, "bases": {"glyphs": ["A", "A"]},
                             "classCount": 1, "markRecords": [[0, [100, 500]]],
                             "baseRecords": [[[250, 700]], [[400, 100]]]}]},
  {"type": 4, "subtables": [{"marks": {"glyphs": ["grave", "acute"]}, "bases": {"glyphs": ["A"]},
                             "classCount": 1, "markRecords": [[0, [100, 500]], [1, [120, 520]]],
                             "baseRecords": [[[250, 700]]]}]},
  {"type": 4, "subtables": [{"marks": {"glyphs": ["grave", "acute"]}, "bases": {"glyphs": ["A"]},
                             "classCount": 1, "markRecords": [[0, [100, 500]], [1, [120, 520]]],
                             "baseRecords": [[[250, 700]]]},
                            {"marks": {"glyphs": ["acute"]}, "bases": {"glyphs": ["A"]},
                             "classCount": 1, "markRecords": [[0, [60, 450]]],
                             "baseRecords": [[[330, 710]]]}]},
  {"type": 6, "subtables": [{"marks": {"glyphs": ["acute", "acute"]},
                             "bases": {"glyphs": ["grave", "grave"]}, "classCount": 1,
                             "markRecords": [[0, [50, 400]], [0, [10, 10]]],
                             "baseRecords": [[[80, 900]], [[5, 5]]]}]},
  {"type": 5, "subtables": [{"marks": {"glyphs": ["grave", "grave"]},
                             "bases": {"glyphs": ["f_i", "f_i"]}, "classCount": 1,
                             "markRecords": [[0, [100, 500]], [0, [300, 200]]],
                             "baseRecords": [[[[150, 700]], [[400, 720]]], [[[40, 40]], [[45, 45]]]]}]},
  {"type": 5, "subtables": [{"marks": {"glyphs": ["grave", "acute"]}, "bases": {"glyphs": ["f_i"]},
                             "classCount": 1, "markRecords": [[1, [100, 500]], [0, [70, 70]]],
                             "baseRecords": [[[[150, 700]], [[400, 720]]]]}]},
  {"type": 6, "subtables": [{"marks": {"glyphs": ["acute"]}, "bases": {"glyphs": ["grave"]},
                             "classCount": 1, "markRecords": [[3, [50, 400]]],
                             "baseRecords": [[[80, 900]]]},
                            {"marks": {"glyphs": ["acute"]}, "bases": {"glyphs": ["grave"]},
                             "classCount": 1, "markRecords": [[0, [10, 10]]],
                             "baseRecords": [[[80, 900]]]}]}]})";

// Where a coverage lists a glyph twice the first entry answers, in every
// lookup type and both coverage formats, and a mark of a class past
// ClassCount is left to the later sub-tables while the rest of its sub-table
// places its marks: our shaping as hb-shape's, as read and once the export
// has written the font again (its tables sorted a second time), and hb-shape
// on the written font as on the original, which both pass ots-sanitize.
TEST_F(ShapingFixturesTest, FirstEntryAnswersAndBadMarkClassesAreLeftOver) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    QJsonObject gpos = QJsonDocument::fromJson(kListedTwiceGpos).object();
    QJsonArray features;
    for (qsizetype i = 0; i < gpos["lookups"].toArray().size(); ++i)
        features.append(QJsonArray{QStringLiteral("ss%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                   QJsonArray{i}});
    gpos["features"] = features;
    const TFixture fixture{
        "ListedTwice",
        {QJsonArray{"A", 0x41, 600}, QJsonArray{"T", 0x54, 550}, QJsonArray{"V", 0x56, 600},
         QJsonArray{"W", 0x57, 700}, QJsonArray{"f_i", 0xFB01, 520}, QJsonArray{"grave", 0x300, 0},
         QJsonArray{"acute", 0x301, 0}, QJsonArray{"beh", 0x628, 600},
         QJsonArray{"space", 0x20, 250}, QJsonArray{"f", 0x66, 300}, QJsonArray{"i", 0x69, 250}},
        "languagesystem DFLT dflt;\nlanguagesystem arab dflt;\nlanguagesystem latn dflt;\n"
        "table GDEF { GlyphClassDef [A T V W beh space f i], [f_i], [grave acute], ; } GDEF;\n"
        "feature liga { sub f i by f_i; } liga;\n",
        {},
        {{"gpos", gpos}}};
    const std::vector<TFixtureCase> cases = {
        {"ss01", "ATVW"},
        {"ss02", "ATVW"},
        {"ss03", "ATVW"},
        {"ss04", "ATVW"},
        {"ss05", "ATVW"},
        {"ss06", "\u0628\u0628\u0628", true},
        {"ss07", "A\u0300"},
        {"ss08", "A\u0300"},
        {"ss09", "A\u0300 A\u0301"},
        {"ss10", "A\u0300 A\u0301"},
        {"ss11", "A\u0300\u0301"},
        {"liga,ss12", "fi\u0300"},
        {"liga,ss13", "fi\u0300 fi\u0301"},
        {"ss14", "A\u0300\u0301"},
    };
    ExpectAsHbReadAndWritten(fixture, "ListedTwiceWritten", cases);
}

// GSUB sub-tables byte by byte, a glyph listed twice in each coverage: ss01
// single (format 2), ss02 single with ranges A-T and T-V, ss03 single inside
// an Extension lookup, ss04 multiple, ss05 alternate, ss06 ligature (A's first
// set makes A B, its second A C), ss07 reverse chaining, ss08-ss09 context
// and chaining context format 1 (the first rule set wants A C, the second A
// B), ss10 ligature with ranges A-B and B-C (B's first set wants B C, its
// second B A). Lookups 10 and 11, in no feature, make A into X and into Y.
// A coverage of two entries: a shaper's binary search meets the first.
const char kListedTwiceGsub[] = R"({"scripts": ["DFLT", "latn"], "lookups": [
  {"type": 1, "subtables": [{"format": 2, "coverage": {"glyphs": ["A", "A"]},
                             "substitutes": ["X", "Y"]}]},
  {"type": 1, "subtables": [{"format": 2, "coverage": {"ranges": [["A", "T"], ["T", "V"]]},
                             "substitutes": ["W", "W", "W", "X", "Y", "Z"]}]},
  {"type": 1, "extension": true,
   "subtables": [{"format": 2, "coverage": {"glyphs": ["A", "A"]}, "substitutes": ["X", "Y"]}]},
  {"type": 2, "subtables": [{"coverage": {"glyphs": ["A", "A"]}, "sequences": [["X", "Y"], ["Z"]]}]},
  {"type": 3, "subtables": [{"coverage": {"glyphs": ["A", "A"]},
                             "alternates": [["X", "W"], ["Y", "Z"]]}]},
  {"type": 4, "subtables": [{"coverage": {"glyphs": ["A", "A"]},
                             "ligatures": [[[["B"], "X"]], [[["C"], "Y"]]]}]},
  {"type": 8, "subtables": [{"coverage": {"glyphs": ["A", "A"]}, "substitutes": ["X", "Y"]}]},
  {"type": 5, "subtables": [{"coverage": {"glyphs": ["A", "A"]},
                             "rules": [[{"input": ["C"], "apply": [[0, 10]]}],
                                       [{"input": ["B"], "apply": [[0, 11]]}]]}]},
  {"type": 6, "subtables": [{"coverage": {"glyphs": ["A", "A"]},
                             "rules": [[{"input": ["C"], "apply": [[0, 10]]}],
                                       [{"input": ["B"], "apply": [[0, 11]]}]]}]},
  {"type": 4, "subtables": [{"coverage": {"ranges": [["A", "B"], ["B", "C"]]},
                             "ligatures": [[[["C"], "X"]], [[["C"], "Y"]], [[["A"], "Z"]],
                                           [[["A"], "W"]]]}]},
  {"type": 1, "subtables": [{"format": 2, "coverage": {"glyphs": ["A"]}, "substitutes": ["X"]}]},
  {"type": 1, "subtables": [{"format": 2, "coverage": {"glyphs": ["A"]}, "substitutes": ["Y"]}]}]})";

// As FirstEntryAnswersAndBadMarkClassesAreLeftOver, for every GSUB lookup
// type: the first entry of a glyph listed twice answers, as read and written.
TEST_F(ShapingFixturesTest, FirstEntryAnswersInEverySubstitution) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const std::vector<TFixtureCase> cases = {
        {"ss01", "A"},     {"ss02", "ABCTV"}, {"ss03", "A"},     {"ss04", "A"},
        {"ss05", "A"},     {"ss06", "AB AC"}, {"ss07", "AA"},    {"ss08", "AB AC"},
        {"ss09", "AB AC"}, {"ss10", "BC BA CA AC"},
    };
    QJsonObject gsub = QJsonDocument::fromJson(kListedTwiceGsub).object();
    QJsonArray features;
    for (const TFixtureCase& c : cases)
        features.append(QJsonArray{QLatin1String(c.Features),
                                   QJsonArray{QLatin1String(c.Features).mid(2).toInt() - 1}});
    gsub["features"] = features;
    QJsonArray glyphs;
    for (const char name : QByteArrayView("ABCTVWXYZ"))
        glyphs.append(QJsonArray{QString(QLatin1Char(name)), name, 500});
    glyphs.append(QJsonArray{"space", 0x20, 250});
    const TFixture fixture{"ListedTwiceGsub", glyphs, "", {}, {{"gsub", gsub}}};
    ExpectAsHbReadAndWritten(fixture, "ListedTwiceGsubWritten", cases);
}

QJsonArray ArabicGlyphs() {
    return {QJsonArray{"beh", 0x628, 600},  QJsonArray{"seen", 0x633, 700},
            QJsonArray{"meem", 0x645, 500}, QJsonArray{"alef", 0x627, 300},
            QJsonArray{"dal", 0x62F, 450},  QJsonArray{"fatha", 0x64E, 0},
            QJsonArray{"kasra", 0x650, 0},  QJsonArray{"space", 0x20, 250}};
}

// Entry and exit anchors of a connected script; dal has no exit and alef
// no entry, so chains end at dal and start again at alef.
const char kCursiveAnchors[] =
    "  pos cursive beh <anchor 580 120> <anchor 20 -60>;\n"
    "  pos cursive seen <anchor 690 40> <anchor 10 150>;\n"
    "  pos cursive meem <anchor 480 -30> <anchor 30 90>;\n"
    "  pos cursive dal <anchor 440 10> <anchor NULL>;\n"
    "  pos cursive alef <anchor NULL> <anchor 15 70>;\n";

const QByteArray kCursiveFea =
    QByteArray(
        "languagesystem DFLT dflt;\nlanguagesystem arab dflt;\n"
        "markClass fatha <anchor 100 500> @TOP;\n"
        "markClass kasra <anchor 120 -80> @BOTTOM;\n"
        "lookup Chain {\n  lookupflag IgnoreMarks;\n") +
    kCursiveAnchors +
    "} Chain;\n"
    "lookup ChainRtl {\n  lookupflag RightToLeft IgnoreMarks;\n" +
    kCursiveAnchors +
    "} ChainRtl;\n"
    "lookup Marks {\n"
    "  pos base [beh seen meem alef dal] <anchor 300 600> mark @TOP <anchor 250 -100> mark "
    "@BOTTOM;\n"
    "} Marks;\n"
    "lookup Stretch { pos seen 140; pos meem <60 0 0 0>; pos beh <-30 0 25 0>; } Stretch;\n"
    "feature curs { lookup ChainRtl; } curs;\n"
    "feature ss01 { lookup Chain; } ss01;\n"
    "feature ss02 { lookup ChainRtl; lookup Stretch; } ss02;\n"
    "feature ss03 { lookup Chain; lookup Stretch; } ss03;\n"
    "feature ss04 { lookup Stretch; lookup Chain; } ss04;\n"
    "feature mark { lookup Marks; } mark;\n";

// The same joints in left-to-right text, adjusted after the joining.
const char kCursiveLtrFea[] =
    "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
    "lookup Chain {\n"
    "  pos cursive a <anchor NULL> <anchor 580 120>;\n"
    "  pos cursive b <anchor 20 40> <anchor 470 160>;\n"
    "  pos cursive c <anchor -10 80> <anchor 540 -30>;\n"
    "  pos cursive d <anchor 30 10> <anchor NULL>;\n"
    "} Chain;\n"
    "lookup Stretch { pos b 140; pos c <60 0 0 0>; pos a <-30 0 25 0>; } Stretch;\n"
    "feature curs { lookup Chain; } curs;\n"
    "feature ss02 { lookup Chain; lookup Stretch; } ss02;\n"
    "feature ss04 { lookup Stretch; lookup Chain; } ss04;\n";

QJsonArray LatinGlyphs() {
    return {QJsonArray{"f", 0x66, 300},     QJsonArray{"i", 0x69, 250},
            QJsonArray{"l", 0x6C, 260},     QJsonArray{"a", 0x61, 500},
            QJsonArray{"f_i", 0xFB01, 520}, QJsonArray{"f_f_i", 0xFB03, 800},
            QJsonArray{"f_l", 0xFB02, 540}, QJsonArray{"acute", 0x301, 0},
            QJsonArray{"grave", 0x300, 0},  QJsonArray{"dotbelow", 0x323, 0},
            QJsonArray{"space", 0x20, 250}};
}

// Ligatures formed over marks; f_l is a ligature that marks take as a base.
const char kLigatureFea[] =
    "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
    "markClass [acute grave] <anchor 50 450> @TOP;\n"
    "markClass dotbelow <anchor 40 -20> @BOTTOM;\n"
    "lookup Liga { lookupflag IgnoreMarks; sub f f i by f_f_i; sub f i by f_i; } Liga;\n"
    "lookup LigaL { lookupflag IgnoreMarks; sub f l by f_l; } LigaL;\n"
    "lookup Base {\n"
    "  pos base [f i l a f_l] <anchor 150 700> mark @TOP <anchor 140 -50> mark @BOTTOM;\n"
    "} Base;\n"
    "lookup Lig {\n"
    "  pos ligature f_i <anchor 130 720> mark @TOP <anchor 120 -60> mark @BOTTOM\n"
    "    ligComponent <anchor 390 740> mark @TOP <anchor 380 -70> mark @BOTTOM;\n"
    "  pos ligature f_f_i <anchor 110 710> mark @TOP\n"
    "    ligComponent <anchor 360 730> mark @TOP <anchor 350 -40> mark @BOTTOM\n"
    "    ligComponent <anchor 640 750> mark @TOP <anchor NULL> mark @BOTTOM;\n"
    "} Lig;\n"
    "lookup MkMk { pos mark [acute grave] <anchor 50 800> mark @TOP; } MkMk;\n"
    "feature liga { lookup Liga; lookup LigaL; } liga;\n"
    "feature mark { lookup Base; lookup Lig; } mark;\n"
    "feature mkmk { lookup MkMk; } mkmk;\n"
    "table GDEF {\n"
    "  GlyphClassDef [f i l a space], [f_i f_f_i f_l], [acute grave dotbelow], ;\n"
    "} GDEF;\n";

// Glyph 3 is the space, 4 to 7 the forms of beh, 8 a glyph for ZWJ.
QJsonArray JoinerGlyphs() {
    return {QJsonArray{"a", 0x61, 600},      QJsonArray{"b", 0x62, 500},
            QJsonArray{"space", 0x20, 250},  QJsonArray{"beh", 0x628, 600},
            QJsonArray{"beh.init", -1, 550}, QJsonArray{"beh.medi", -1, 450},
            QJsonArray{"beh.fina", -1, 580}, QJsonArray{"zwj", 0x200D, 0}};
}

const char kJoinerFea[] =
    "languagesystem DFLT dflt;\nlanguagesystem arab dflt;\n"
    "feature init { sub beh by beh.init; } init;\n"
    "feature medi { sub beh by beh.medi; } medi;\n"
    "feature fina { sub beh by beh.fina; } fina;\n";

INSTANTIATE_TEST_SUITE_P(
    Behaviours, ShapingFixturesTest,
    ::testing::Values(
        // Right-to-left chains: with the RightToLeft flag (curs) the chain's
        // last glyph sits on the baseline, without it (ss01) the first; marks
        // skipped inside a chain, attached to a chained glyph after it.
        TFixture{"CursiveRightToLeft",
                 ArabicGlyphs(),
                 kCursiveFea.constData(),
                 {{"curs", "\u0628\u0633\u0645\u0628", true},
                  {"ss01", "\u0628\u0633\u0645\u0628", true},
                  {"curs", "\u0628\u0633\u0645\u0628\u062F \u0633\u0628\u0645\u0628", true},
                  {"curs", "\u0628\u0633\u062F\u0627\u0628\u0645", true},
                  {"ss01", "\u0628\u0633\u062F\u0627\u0628\u0645", true},
                  {"curs,mark", "\u0628\u0633\u064E\u0645\u0650\u0628\u062F", true},
                  {"ss01,mark", "\u0628\u0633\u064E\u0645\u0650\u0628\u062F", true},
                  // Advances and placements added once the glyphs are joined
                  // (a Nastaliq font spaces its joints so) and before. The
                  // lines start with dal: a placement of a line's first glyph
                  // moves a flush-right line with us.
                  {"ss02", "\u062F\u0628\u0633\u0645\u0628\u062F \u0633\u0628", true},
                  {"ss03", "\u062F\u0628\u0633\u0645\u0628\u062F \u0633\u0628", true},
                  {"ss02,mark", "\u062F\u0628\u0633\u064E\u0645\u0650\u0628\u062F", true},
                  {"ss04", "\u062F\u0628\u0633\u0645\u0628", true}}},
        TFixture{
            "CursiveLeftToRight",
            {QJsonArray{"a", 0x61, 600}, QJsonArray{"b", 0x62, 500}, QJsonArray{"c", 0x63, 550},
             QJsonArray{"d", 0x64, 400}, QJsonArray{"space", 0x20, 250}},
            kCursiveLtrFea,
            {{"curs", "abcd abd cab bbbc"},
             {"ss02", "abcd abd cab bbbc"},
             {"ss04", "abcd abd cab bbbc"}}},
        // A mark belongs to the component it follows; one after the last
        // component to the last; a component without an anchor leaves its
        // mark where it is; marks on a ligature taken as a base share its anchor.
        TFixture{"MarksOnLigatures",
                 LatinGlyphs(),
                 kLigatureFea,
                 {{"liga,mark", "f\u0301i"},
                  {"liga,mark", "fi\u0301"},
                  {"liga,mark", "f\u0323i\u0301"},
                  {"liga,mark,mkmk", "f\u0301f\u0300i\u0323"},
                  {"liga,mark,mkmk", "ff\u0323i\u0301\u0300"},
                  {"liga,mark,mkmk", "f\u0301\u0300i a\u0301"},
                  {"liga,mark", "f\u0301l\u0323"},
                  {"liga,mark,mkmk", "fi\u0301 f\u0301i fi"}}},
        // Default-ignorable characters the font has no glyph for show the
        // space glyph without advance and still join or break joining. One
        // the font has a glyph for (ZWJ here) keeps that glyph with us.
        TFixture{"DefaultIgnorables",
                 JoinerGlyphs(),
                 kJoinerFea,
                 {{"", "a\u200Bb\u034Fa\u2060b\uFE00a\u200Cb\u00ADa\u200Eb\uFEFF"},
                  {"", "\u200Ba"},
                  {"init,medi,fina", "\u0628\u200C\u0628 \u0628\u0628\u200C\u0628", true},
                  {"init,medi,fina", "\u0628\u200D\u0628", true, {3, 8}},
                  {"init,medi,fina", "\u200D\u0628\u200D", true, {3, 8}},
                  {"", "a\u200Db", false, {3, 8}}}}),
    [](const ::testing::TestParamInfo<TFixture>& aInfo) { return std::string(aInfo.param.Name); });

}  // namespace
}  // namespace qm::test
