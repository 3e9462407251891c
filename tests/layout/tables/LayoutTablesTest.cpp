#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/anchors/Anchors.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "layout/coverage/TableBytes.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/lookups/ExtensionLookup.h"
#include "layout/tables/GDEFTable.h"
#include "layout/tables/LayoutTableReader.h"
#include "layout/tables/LayoutTableWriter.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

QJsonObject LayoutOracle(const QString& aMode, const QJsonObject& aRequest) {
    const QString script = QStringLiteral(QM_SOURCE_DIR "/tests/layout/tables/layout_oracle.py");
    const ProcessResult result =
        RunProcess(PythonPath(), {script, aMode}, QJsonDocument(aRequest).toJson());
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut).object();
}

QByteArray FromHex(const QJsonValue& aValue) {
    return QByteArray::fromHex(aValue.toString().toLatin1());
}

QString Hex(const QByteArray& aBytes) {
    return QString::fromLatin1(aBytes.toHex());
}

// Collects the warnings of one test.
class TWarnings {
public:
    TWarnings() {
        Seen().clear();
        TWarningCollector::SetHook([](const QString& aMessage) { Seen().append(aMessage); });
    }
    ~TWarnings() { TWarningCollector::SetHook(nullptr); }
    static QStringList& Seen() {
        static QStringList seen;
        return seen;
    }
    bool Contains(const QString& aText) const {
        for (const QString& warning : Seen())
            if (warning.contains(aText)) return true;
        return false;
    }
};

class LayoutTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPairAdjustmentLookup();
        RegisterExtensionLookups();
        fDir = TempDir();
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    QString Temp(const QString& aName) { return fDir + QStringLiteral("/") + aName; }

    // The base font (glyph order taken into the container); with aFea the reference.
    void MakeBase(const QString& aPath, const QString& aFea = QString(), int aExtra = 0,
                  bool aExtension = false, bool aVariableCaret = false) {
        QJsonObject request{{"out", aPath},
                            {"extra", aExtra},
                            {"extension", aExtension},
                            {"variable_caret", aVariableCaret}};
        if (!aFea.isEmpty()) request["fea"] = aFea;
        const QJsonObject answer = LayoutOracle("base", request);
        QStringList names;
        for (const QJsonValue& name : answer["glyphs"].toArray())
            names << name.toString();
        if (fFont.Count() == 0) NameGlyphs(fFont, names);
    }
    QJsonObject LoadTables(const QString& aFontFile) {
        const QJsonObject tables = LayoutOracle("tables", {{"font", aFontFile}});
        QStringList names;
        for (const QJsonValue& name : tables["glyphs"].toArray())
            names << name.toString();
        NameGlyphs(fFont, names);
        return tables;
    }
    int32_t Glyph(const QString& aName) { return fFont.GlyphIndexByName(aName); }
    TGlyphClass* Class(const QString& aPrefix, const QStringList& aGlyphs) {
        if (aGlyphs.size() == 1) return Set().GlyphClasses().ForceByGlyphId(Glyph(aGlyphs[0]));
        const QString key = aGlyphs.join(u' ');
        if (fClasses.contains(key)) return fClasses.value(key);
        auto created = Set().GlyphClasses().AddGlyphClass(gcsAuto, QString());
        for (const QString& glyph : aGlyphs)
            created->AddGlyphByID(Glyph(glyph));
        Set().GlyphClasses().CreateUniqueAutoClassName(created.get(), aPrefix);
        TGlyphClass* result = nullptr;
        Set().GlyphClasses().ForceByClass(created, result);
        fClasses.insert(key, result);
        return result;
    }
    void AddPair(TGPOSPairLookupSub* aSub, const QStringList& aFirst, const QStringList& aSecond,
                 int16_t aValue) {
        auto* pair = aSub->Items().AddNew<TGPOSPair>(&Set(), Class("Kern_First", aFirst),
                                                     Class("Kern_Second", aSecond));
        TFontMaster* master = fFont.FontMasters().DefaultMaster();
        pair->LayersFirst().AddMaster(master)->Value().XAdvance = aValue;
        pair->LayersSecond().AddMaster(master);
    }
    TGPOSPairLookup* AddPairLookup(const QString& aName) {
        auto* lookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
        lookup->SetName(aName);
        lookup->AddSubTable();
        return lookup;
    }
    template <typename TReader>
    void Read(const QByteArray& aTable) {
        TMemoryStream stream(aTable);
        TReader reader(&Set());
        reader.LoadFromStream(stream);
    }
    void ReadGDEF(const QByteArray& aTable) {
        if (aTable.isEmpty()) return;
        TMemoryStream stream(aTable);
        TGDEFOpenTypeFeatureSetReader(&Set()).LoadFromStream(stream);
    }
    QByteArray Write() {
        return BytesOf([&](TStream& aStream) { Set().SaveToFontStream(aStream); });
    }
    QByteArray WriteGDEF() {
        return BytesOf([&](TStream& aStream) { Set().SaveToFontGDEFStream(aStream); });
    }
    void Splice(const QString& aBase, const QString& aOut, const QJsonObject& aTables) {
        LayoutOracle("splice", {{"base", aBase}, {"out", aOut}, {"tables", aTables}});
    }
    static void ExpectSanitized(const QString& aFontFile) {
        const ProcessResult result = RunProcess(QStringLiteral("ots-sanitize"), {aFontFile});
        EXPECT_EQ(result.ExitCode, 0) << result.StdOut.toStdString() << result.StdErr.toStdString();
    }
    static QByteArray Shape(const QString& aFontFile, const QString& aText) {
        const ProcessResult result = RunProcess(QStringLiteral("hb-shape"), {aFontFile, aText});
        EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
        return result.StdOut;
    }

    TFontContainer fFont;
    QHash<QString, TGlyphClass*> fClasses;
    QString fDir;
};

// The handwriting road: the Auto Kern lookup written as GPOS (with GDEF, no GSUB)
// shapes like the same kerning compiled by fontTools from a feature file.
TEST_F(LayoutTablesTest, AutoKernLookupShapesLikeCompiledFeatureFile) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_TOOL("hb-shape");
    const QString fea = QStringLiteral(
        "languagesystem latn dflt;\n"
        "@Kern_First_A = [A Agrave Aacute];\n@Kern_Second_V = [V W];\n"
        "@Kern_Second_o = [o e a];\n"
        "feature kern {\n"
        "  pos @Kern_First_A @Kern_Second_V -50;\n"
        "  pos @Kern_First_A T -30;\n"
        "  pos T @Kern_Second_o -70;\n"
        "  pos V o -40;\n"
        "  pos Y a 20;\n"
        "} kern;\n");
    MakeBase(Temp("base.ttf"));
    MakeBase(Temp("reference.ttf"), fea);
    TGPOSPairLookup* lookup = AddPairLookup("latn_kern");
    AddPair(lookup->SubTable(0), {"A", "Agrave", "Aacute"}, {"V", "W"}, -50);
    AddPair(lookup->SubTable(0), {"A", "Agrave", "Aacute"}, {"T"}, -30);
    AddPair(lookup->SubTable(0), {"T"}, {"o", "e", "a"}, -70);
    AddPair(lookup->SubTable(0), {"V"}, {"o"}, -40);
    AddPair(lookup->SubTable(0), {"Y"}, {"a"}, 20);
    Set().AddLookupToFeature("latn", "kern", false, lookup);

    const QByteArray gpos = Write();
    const QByteArray gdef = WriteGDEF();
    Splice(Temp("base.ttf"), Temp("ours.ttf"), {{"GPOS", Hex(gpos)}, {"GDEF", Hex(gdef)}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonObject features =
        LayoutOracle("features", {{"font", Temp("ours.ttf")}, {"table", "GPOS"}});
    EXPECT_EQ(features["latn/dflt/kern"].toArray(), (QJsonArray{2}));
    const QString text = QStringLiteral("AVAWAT \u00C0V\u00C1W\u00C0T ToTeTa Vo Ya");
    EXPECT_EQ(Shape(Temp("ours.ttf"), text), Shape(Temp("reference.ttf"), text));
    EXPECT_NE(Shape(Temp("ours.ttf"), text), Shape(Temp("base.ttf"), text));
}

struct TInstalledFont {
    const char* File;
    bool CompareShaping;  // kerning by pair adjustment only
};

class InstalledFontTablesTest : public LayoutTablesTest,
                                public ::testing::WithParamInterface<TInstalledFont> {};

// GPOS and GSUB of installed fonts are read and written back: the pair
// adjustments decode to the same pairs, the lookup types not modelled yet are
// dropped with a warning, and shaping ASCII text does not change.
TEST_P(InstalledFontTablesTest, TablesSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_TOOL("hb-shape");
    const QString file = QString::fromLatin1(GetParam().File);
    QM_REQUIRE_FILE(file);
    const QJsonObject tables = LoadTables(file);
    TWarnings warnings;
    ReadGDEF(FromHex(tables["GDEF"]));
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    const qsizetype readLookups = Set().Lookups().Count();
    EXPECT_GT(readLookups, 0);
    const QByteArray gpos = Write();
    EXPECT_TRUE(warnings.Contains("unknown type")) << "GPOS of " << file.toStdString();

    // GSUB into a set of its own: no substitution type is modelled yet.
    TFontContainer gsubFont;
    NameGlyphs(gsubFont, [&] {
        QStringList names;
        for (TGlyphContainer* glyph : fFont)
            names << glyph->Name();
        return names;
    }());
    {
        TMemoryStream stream(FromHex(tables["GSUB"]));
        TGSUBOpenTypeFeatureSetReader reader(&gsubFont.FeatureSet());
        reader.LoadFromStream(stream);
    }
    EXPECT_GT(gsubFont.FeatureSet().Lookups().Count(), 0);
    const QByteArray gsub =
        BytesOf([&](TStream& aStream) { gsubFont.FeatureSet().SaveToFontStream(aStream); });

    Splice(file, Temp("gpos.ttf"), {{"GPOS", Hex(gpos)}});
    const QJsonObject pairs = LayoutOracle("pairs", {{"a", file}, {"b", Temp("gpos.ttf")}});
    const QJsonArray counts = pairs["lookups"].toArray();
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[0].toInt(), counts[1].toInt());
    EXPECT_GT(pairs["pairs"].toInt(), 100);
    EXPECT_TRUE(pairs["diffs"].toArray().isEmpty())
        << QJsonDocument(pairs["diffs"].toArray()).toJson().toStdString();
    Splice(Temp("gpos.ttf"), Temp("both.ttf"), {{"GSUB", Hex(gsub)}});
    ExpectSanitized(Temp("both.ttf"));
    if (GetParam().CompareShaping) {
        const QString text = QStringLiteral(
            "AVATAR Toyota WAVE Yacht. \"Quick\" brown foxes jump; LT Ty Vo P. F, r. 1234567890");
        EXPECT_EQ(Shape(Temp("gpos.ttf"), text), Shape(file, text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, InstalledFontTablesTest,
    ::testing::Values(TInstalledFont{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true},
                      TInstalledFont{"/usr/share/fonts/truetype/karla-variable/Karla[wght].ttf",
                                     true},
                      TInstalledFont{"/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", false}));

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// GPOS with one lookup list at offset 10 holding aLookup (a Lookup table and
// what follows it).
QByteArray GposWithLookup(const QByteArray& aLookup) {
    return QByteArray::fromHex(
               "0001000000000000000a"
               "0001"
               "0004") +
           aLookup;
}

TEST_F(LayoutTablesTest, ExtensionSubTablesBecomeTheWrappedLookup) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    MakeBase(Temp("ext.ttf"),
             QStringLiteral("languagesystem latn dflt;\n"
                            "lookup K {\n"
                            "  lookupflag IgnoreMarks;\n"
                            "  pos [A Agrave] V -50;\n  subtable;\n"
                            "  pos [T] [o e] -70;\n"
                            "} K;\n"
                            "feature kern { lookup K; } kern;\n"),
             0, true);
    const QJsonObject tables = LayoutOracle("tables", {{"font", Temp("ext.ttf")}});
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    ASSERT_EQ(Set().Lookups().Count(), 1);
    auto* lookup = dynamic_cast<TGPOSPairLookup*>(Set().Lookups()[0]);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->SubTables().Count(), 2);
    EXPECT_TRUE(lookup->Flags() & lfIgnoreMarks);
    ASSERT_EQ(Set().Features().Count(), 1);
    EXPECT_EQ(Set().Features()[0]->Lookups()[0], lookup);
}

TEST_F(LayoutTablesTest, ExtensionOfUnknownOrExtensionTypeIsAnUnknownLookup) {
    NameGlyphs(fFont, {".notdef", "A"});
    struct TCase {
        const char* Name;
        const char* ExtensionType;
        const char* Warning;
    };
    for (const TCase& c :
         {TCase{"itself", "0009", "itself an extension"}, TCase{"unknown type", "000c", ""}}) {
        SCOPED_TRACE(c.Name);
        Set().Clear(true);
        TWarnings warnings;
        // Lookup type 9, one sub-table at 8; the extension points back to itself.
        Read<TGPOSOpenTypeFeatureSetReader>(
            GposWithLookup(QByteArray::fromHex("0009000000010008") + QByteArray::fromHex("0001") +
                           QByteArray::fromHex(c.ExtensionType) + QByteArray::fromHex("00000000")));
        ASSERT_EQ(Set().Lookups().Count(), 1);
        EXPECT_TRUE(Set().Lookups()[0]->IsUnknown());
        EXPECT_TRUE(Set().Lookups()[0]->IsGPOS());
        EXPECT_TRUE(Set().Lookups()[0]->SubTables().IsEmpty());
        if (*c.Warning) EXPECT_TRUE(warnings.Contains(c.Warning));
    }
}

TEST_F(LayoutTablesTest, GsubTypeNineKeepsItsPlaceAsUnknownLookup) {
    NameGlyphs(fFont, {".notdef", "A"});
    const QByteArray gsub = QByteArray::fromHex(
        "0001000000000000000a"
        "0002"
        "0006"
        "000c"
        "000900000000"
        "000900000000");
    Read<TGSUBOpenTypeFeatureSetReader>(gsub);
    ASSERT_EQ(Set().Lookups().Count(), 2);
    EXPECT_TRUE(Set().Lookups()[0]->IsUnknown());
    EXPECT_TRUE(Set().Lookups()[0]->IsGSUB());
}

TEST_F(LayoutTablesTest, DamagedSubTableIsDroppedAndOutOfRangeLookupIndexWarned) {
    NameGlyphs(fFont, {".notdef", "A", "V"});
    // Lookup: pair type, three sub-tables; the second has PairPosFormat 7.
    // Sub-table: format 1, coverage at 12 (A), XAdvance, one PairSet at 18 (A V -50).
    const QByteArray pair = QByteArray::fromHex(
        "0001000c00040000000100120001000100010001"
        "0002ffce");
    const QByteArray lookup = QByteArray::fromHex("000200000003000c0024003a") + pair +
                              QByteArray::fromHex("0007") + QByteArray(20, 0) + pair;
    QByteArray gpos = QByteArray::fromHex(
                          "0001000000000000000a"
                          "00010004") +
                      lookup;
    // The feature list follows; it names lookups 0 and 7.
    const int featureList = int(gpos.size());
    gpos += QByteArray::fromHex(
        "00016b65726e0008"
        "0000000200000007");
    gpos[6] = char(featureList >> 8);
    gpos[7] = char(featureList & 0xFF);
    TWarnings warnings;
    Read<TGPOSOpenTypeFeatureSetReader>(gpos);
    ASSERT_EQ(Set().Lookups().Count(), 1);
    EXPECT_EQ(Set().Lookups()[0]->SubTables().Count(), 2);
    EXPECT_TRUE(warnings.Contains("out of bounds"));
    ASSERT_EQ(Set().Features().Count(), 1);
    EXPECT_EQ(Set().Features()[0]->Lookups().Count(), 1);
}

TEST_F(LayoutTablesTest, UnknownLookupIsLeftOutAndLaterIndexesFollow) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    MakeBase(Temp("base.ttf"));
    TGPOSPairLookup* first = AddPairLookup("first");
    AddPair(first->SubTable(0), {"A"}, {"V"}, -50);
    TAbstractFeatureSetLookup* unknown = Set().AddLookup(GetGPOSLookupType(0));
    unknown->SetName("mystery");
    TGPOSPairLookup* second = AddPairLookup("second");
    AddPair(second->SubTable(0), {"T"}, {"o"}, -70);
    for (TAbstractFeatureSetLookup* lookup :
         std::initializer_list<TAbstractFeatureSetLookup*>{first, unknown, second})
        Set().AddLookupToFeature("latn", "kern", false, lookup);
    TWarnings warnings;
    const QByteArray gpos = Write();
    EXPECT_TRUE(warnings.Contains("mystery"));
    Splice(Temp("base.ttf"), Temp("ours.ttf"), {{"GPOS", Hex(gpos)}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonObject features =
        LayoutOracle("features", {{"font", Temp("ours.ttf")}, {"table", "GPOS"}});
    EXPECT_EQ(features["latn/dflt/kern"].toArray(), (QJsonArray{2, 2}));
}

TEST_F(LayoutTablesTest, EqualLookupsShareOneTable) {
    NameGlyphs(fFont, {".notdef", "A", "V"});
    for (const char* name : {"one", "two"}) {
        TGPOSPairLookup* lookup = AddPairLookup(name);
        AddPair(lookup->SubTable(0), {"A"}, {"V"}, -50);
        Set().AddLookupToFeature("latn", "kern", false, lookup);
    }
    const QByteArray gpos = Write();
    const int lookupList = BigEndianWord(reinterpret_cast<const uint8_t*>(gpos.constData()) + 8);
    const auto* list = reinterpret_cast<const uint8_t*>(gpos.constData()) + lookupList;
    ASSERT_EQ(BigEndianWord(list), 2);
    EXPECT_EQ(BigEndianWord(list + 2), BigEndianWord(list + 4));
}

// A mark attachment type read from GPOS becomes the lookup's filter class and
// is written back as a mark filtering set listed in GDEF.
TEST_F(LayoutTablesTest, MarkAttachmentTypeIsWrittenAsMarkFilteringSet) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    MakeBase(Temp("attach.ttf"),
             QStringLiteral("languagesystem latn dflt;\n"
                            "@M1 = [acutecomb]; @M2 = [f_i]; @M3 = [i];\n"
                            "lookup K1 { lookupflag MarkAttachmentType @M1; pos A V -10; } K1;\n"
                            "lookup K2 { lookupflag MarkAttachmentType @M2; pos A T -20; } K2;\n"
                            "lookup K3 { lookupflag IgnoreBaseGlyphs MarkAttachmentType @M3;\n"
                            "  pos T o -30; } K3;\n"
                            "feature kern { lookup K1; lookup K2; lookup K3; } kern;\n"));
    const QJsonObject tables = LayoutOracle("tables", {{"font", Temp("attach.ttf")}});
    ReadGDEF(FromHex(tables["GDEF"]));
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    ASSERT_EQ(Set().AttachClasses().Count(), 4);
    ASSERT_EQ(Set().Lookups().Count(), 3);
    EXPECT_EQ(Set().Lookups()[2]->FilterClass(), Set().AttachClasses()[3]);
    const QByteArray gpos = Write();
    const QByteArray gdef = WriteGDEF();
    Splice(Temp("attach.ttf"), Temp("ours.ttf"), {{"GPOS", Hex(gpos)}, {"GDEF", Hex(gdef)}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonArray flags =
        LayoutOracle("lookupflags", {{"font", Temp("ours.ttf")}, {"table", "GPOS"}})["flags"]
            .toArray();
    ASSERT_EQ(flags.size(), 3);
    EXPECT_EQ(flags[2].toArray()[0].toInt(), 0x0012);
    const int set = flags[2].toArray()[1].toInt();
    const QJsonArray markSets =
        LayoutOracle("gdef", {{"font", Temp("ours.ttf")}})["markSets"].toArray();
    ASSERT_GT(markSets.size(), set);
    EXPECT_EQ(markSets[set].toArray(), (QJsonArray{"i"}));
}

// Lookups past 64 KB go into extension sub-tables, which fontTools decodes to
// the pairs of the same lookups compiled from a feature file.
TEST_F(LayoutTablesTest, LargeLookupListIsWrittenWithExtensionLookups) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    constexpr int kGlyphs = 600;
    QString fea = QStringLiteral("languagesystem latn dflt;\n");
    MakeBase(Temp("base.ttf"), QString(), kGlyphs);
    QString feature = QStringLiteral("feature kern {\n");
    for (int l = 0; l < 3; ++l) {
        TGPOSPairLookup* lookup = AddPairLookup(QStringLiteral("big%1").arg(l));
        fea += QStringLiteral("lookup L%1 useExtension {\n").arg(l);
        for (int i = 0; i < kGlyphs; ++i)
            for (int k = 0; k < 20; ++k) {
                const QString first = QStringLiteral("g%1").arg(i);
                const QString second = QStringLiteral("g%1").arg((i * 7 + k * 13 + l) % kGlyphs);
                const int value = -1 - (i + k + l) % 50;
                AddPair(lookup->SubTable(0), {first}, {second}, int16_t(value));
                fea += QStringLiteral("pos %1 %2 %3;\n").arg(first, second).arg(value);
            }
        fea += QStringLiteral("} L%1;\n").arg(l);
        feature += QStringLiteral("lookup L%1;\n").arg(l);
        Set().AddLookupToFeature("latn", "kern", false, lookup);
    }
    fea += feature + QStringLiteral("} kern;\n");
    MakeBase(Temp("reference.ttf"), fea, kGlyphs);
    const QByteArray gpos = Write();
    EXPECT_GT(gpos.size(), 65535);
    Splice(Temp("base.ttf"), Temp("ours.ttf"), {{"GPOS", Hex(gpos)}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonObject pairs =
        LayoutOracle("pairs", {{"a", Temp("reference.ttf")}, {"b", Temp("ours.ttf")}});
    EXPECT_GT(pairs["extensions"].toInt(), 0);
    EXPECT_EQ(pairs["pairs"].toInt(), 3 * kGlyphs * 20);
    EXPECT_TRUE(pairs["diffs"].toArray().isEmpty())
        << QJsonDocument(pairs["diffs"].toArray()).toJson().toStdString();
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

TEST_F(LayoutTablesTest, GDEFHeaderSizeFollowsContent) {
    NameGlyphs(fFont, {".notdef", "A", "acutecomb"});
    // Nothing to say: version 1.0, every offset 0.
    EXPECT_EQ(Hex(WriteGDEF()), QStringLiteral("000100000000000000000000"));
    // One mark filtering set: version 1.2 with MarkGlyphSets (one Offset32, one coverage).
    Set().FilterClasses().Add(Set().GlyphClasses().ForceByGlyphId(2));
    EXPECT_EQ(Hex(WriteGDEF()), QStringLiteral("00010002000000000000000000"
                                               "0e"
                                               "000100010000000800010001"
                                               "0002"));
}

TEST_F(LayoutTablesTest, GDEFGlyphClassOutsideTheKindsIsIgnored) {
    NameGlyphs(fFont, {".notdef", "A", "B", "acutecomb"});
    TWarnings warnings;
    // ClassDef format 1 from glyph 1: classes 1, 5, 3.
    ReadGDEF(
        QByteArray::fromHex("00010000000c000000000000"
                            "0001000100030001"
                            "00050003"));
    EXPECT_EQ(fFont.Items(1)->OTType(), gotBase);
    EXPECT_EQ(fFont.Items(2)->OTType(), gotAuto);
    EXPECT_EQ(fFont.Items(3)->OTType(), gotMark);
    EXPECT_TRUE(warnings.Contains("GDEF glyph class 5"));
}

// DejaVu Sans's GDEF read and written back: glyph classes and carets decode
// equal in fontTools (its attachment classes become filter classes, not written).
TEST_F(LayoutTablesTest, DejaVuGDEFSurvivesReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(file);
    const QJsonObject tables = LoadTables(file);
    ReadGDEF(FromHex(tables["GDEF"]));
    EXPECT_GT(Set().AttachClasses().Count(), 1);
    const QByteArray gdef = WriteGDEF();
    Splice(file, Temp("gdef.ttf"), {{"GDEF", Hex(gdef)}});
    ExpectSanitized(Temp("gdef.ttf"));
    const QJsonObject original = LayoutOracle("gdef", {{"font", file}});
    const QJsonObject ours = LayoutOracle("gdef", {{"font", Temp("gdef.ttf")}});
    EXPECT_FALSE(original["classes"].toObject().isEmpty());
    EXPECT_EQ(ours["classes"], original["classes"]);
    EXPECT_EQ(ours["carets"], original["carets"]);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The parameter tables of size, stylistic-set and character-variant features
// survive reading and writing (the set keeps them as bytes).
TEST_F(LayoutTablesTest, FeatureParamsSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    MakeBase(Temp("params.ttf"),
             QStringLiteral("languagesystem latn dflt;\n"
                            "feature ss01 { featureNames { name \"Alternate a\"; }; "
                            "sub a by e; } ss01;\n"
                            "feature cv01 { cvParameters { FeatUILabelNameID { name \"Dot\"; }; "
                            "Character 0x61; Character 0x69; }; sub i by f; } cv01;\n"
                            "feature size { parameters 10.0 3 80 139; "
                            "sizemenuname \"Small\"; } size;\n"
                            "feature kern { pos A V -50; } kern;\n"));
    const QJsonObject tables = LayoutOracle("tables", {{"font", Temp("params.ttf")}});
    Read<TGSUBOpenTypeFeatureSetReader>(FromHex(tables["GSUB"]));
    const QByteArray gsub = Write();
    Set().Clear(true);
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    const QByteArray gpos = Write();
    Splice(Temp("params.ttf"), Temp("ours.ttf"), {{"GSUB", Hex(gsub)}, {"GPOS", Hex(gpos)}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonObject original = LayoutOracle("featureparams", {{"font", Temp("params.ttf")}});
    const QJsonObject ours = LayoutOracle("featureparams", {{"font", Temp("ours.ttf")}});
    EXPECT_EQ(original.size(), 3);
    EXPECT_EQ(ours, original);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// GSUB with five features, then GPOS with three into the same set: the GPOS
// language systems refer to the set's sixth feature onwards.
TEST_F(LayoutTablesTest, SecondTableFeatureIndexesFollowTheFirst) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QString fea = QStringLiteral("languagesystem latn dflt;\n");
    for (int i = 1; i <= 5; ++i)
        fea += QStringLiteral("feature ss0%1 { sub a by e; } ss0%1;\n").arg(i);
    for (const char* tag : {"cpsp", "dist", "kern"})
        fea += QStringLiteral("feature %1 { pos A V -50; } %1;\n").arg(QLatin1String(tag));
    MakeBase(Temp("both.ttf"), fea);
    const QJsonObject tables = LayoutOracle("tables", {{"font", Temp("both.ttf")}});
    Read<TGSUBOpenTypeFeatureSetReader>(FromHex(tables["GSUB"]));
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    ASSERT_EQ(Set().Features().Count(), 8);
    EXPECT_EQ(FeatureTagToStr(Set().Features()[5]->Tag()), QStringLiteral("cpsp"));
    ASSERT_EQ(Set().Scripts().Count(), 1);
    const TOpenTypeFeatureLanguage* language = Set().Scripts()[0]->DefaultLanguage();
    ASSERT_NE(language, nullptr);
    ASSERT_EQ(language->Features().Count(), 8);
    EXPECT_EQ(language->Features()[5], Set().Features()[5]);
    EXPECT_EQ(language->Features()[7], Set().Features()[7]);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// A glyph class table past 64 KB leaves the caret list out of reach of its
// 16-bit offset: the writer names the field instead of wrapping the offset.
TEST_F(LayoutTablesTest, GDEFOffsetOverflowNamesTheField) {
    fFont.SetGlyphCount(40000);
    for (qsizetype i = 1; i < fFont.Count(); ++i)
        fFont.Items(i)->SetOTType(i % 2 ? gotBase : gotMark);
    TAnchorClass* caret = Set().AnchorClasses().ForceClass(QStringLiteral("caret"));
    Set().Anchors().ForceAnchor(fFont.Items(7), caret, false, 0, nullptr)->SetCoord(300, 0);
    const QString message = MessageOf([&] { WriteGDEF(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("FontException: GDEF LigCaretList offset")))
        << message.toStdString();
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// A caret with a VariationIndex device gives the master at each location of
// its region an anchor moved by the delta there.
TEST_F(LayoutTablesTest, VariableCaretGivesMasterAnchors) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    MakeBase(Temp("caret.ttf"), QString(), 0, false, true);
    AddWeightAxis(fFont);
    const QJsonObject tables = LayoutOracle("tables", {{"font", Temp("caret.ttf")}});
    ReadGDEF(FromHex(tables["GDEF"]));
    TAnchorClass* caret = Set().AnchorClasses().FindClass(QStringLiteral("caret"));
    ASSERT_NE(caret, nullptr);
    TGlyphContainer* ligature = fFont.Items(Glyph("f_i"));
    const TOTGPOSAnchor* byDefault = Set().Anchors().FindAnchor(ligature, caret, false, 0, nullptr);
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->fXCoord, 300);
    const TOTGPOSAnchor* heavy =
        Set().Anchors().FindAnchor(ligature, caret, false, 0, MasterAt(fFont, 1.0));
    ASSERT_NE(heavy, nullptr);
    EXPECT_EQ(heavy->fXCoord, 340);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// Attachment class values no glyph has keep their positions without classes
// of their own.
TEST_F(LayoutTablesTest, GDEFEmptyAttachmentClassesKeepTheirPositions) {
    NameGlyphs(fFont, {".notdef", "acutecomb"});
    // MarkAttachClassDef at 12: format 1 from glyph 1, one value: 3.
    ReadGDEF(
        QByteArray::fromHex("00010000000000000000000c"
                            "0001000100010003"));
    ASSERT_EQ(Set().AttachClasses().Count(), 4);
    TGlyphClass* class0 = Set().GlyphClasses().Class0();
    EXPECT_EQ(Set().AttachClasses()[1], class0);
    EXPECT_EQ(Set().AttachClasses()[2], class0);
    ASSERT_NE(Set().AttachClasses()[3], class0);
    EXPECT_TRUE(Set().AttachClasses()[3]->ContainsGlyph(fFont.Items(1)));
}

}  // namespace
}  // namespace qm::test
