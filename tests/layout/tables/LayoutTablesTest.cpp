/*
 * Reads GDEF, GPOS and GSUB tables into a font's feature set, writes them back and has independent
 * tools judge the result. A typical test lets a Python script build or unpack a font, fills the
 * set from the table bytes or by hand, splices the written tables into a copy of the font and
 * compares what fontTools, ots-sanitize and hb-shape make of it. Glyph names are set up before a
 * table is read, since tables refer to glyphs by index. Further tests feed small tables written
 * out in hex to the readers, damaged ones among them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/Singleton.h"
#include "core/settings/AppSettings.h"
#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/tables/TableName.h"
#include "glyph/anchors/Anchors.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "layout/coverage/ClassDef.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/gsub/AlternateSubstitution.h"
#include "layout/gsub/LigatureSubstitution.h"
#include "layout/gsub/MultipleSubstitution.h"
#include "layout/gsub/SingleSubstitution.h"
#include "layout/lookups/ExtensionLookup.h"
#include "layout/lookups/LookupRegistry.h"
#include "layout/tables/GDEFTable.h"
#include "layout/tables/LayoutTableReader.h"
#include "layout/tables/LayoutTableWriter.h"
#include "support/SeenWarnings.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// Runs the script with the mode as its argument, hands it the request as JSON and parses its
// output as JSON. A failing script is reported but does not stop the test: output that cannot be
// parsed gives an empty object, and later comparisons then work on empty values.
QJsonObject LayoutOracle(const QString& aMode, const QJsonObject& aRequest) {
    const QString script = QStringLiteral(QM_SOURCE_DIR "/tests/layout/tables/layout_oracle.py");
    const ProcessResult result =
        RunProcess(PythonPath(), {script, aMode}, QJsonDocument(aRequest).toJson());
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut).object();
}

// A key that is absent from the answer comes out as an empty byte array, which callers use to
// recognize a table the font does not have.
QByteArray FromHex(const QJsonValue& aValue) {
    return QByteArray::fromHex(aValue.toString().toLatin1());
}

// JSON has no type for raw bytes, so tables travel to and from the script as hex text.
QString Hex(const QByteArray& aBytes) {
    return QString::fromLatin1(aBytes.toHex());
}

// Shares one container, its feature set and a temporary directory among the steps of a test. Read
// adds to the set and Write saves what is there, so a test that handles two tables separately has
// to clear the set or use a second container.
class LayoutTablesTest : public ::testing::Test {
protected:
    void SetUp() override { fDir = TempDir(); }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    QString Temp(const QString& aName) { return fDir + QStringLiteral("/") + aName; }

    // The base font (glyph order taken into the container); with aFea the reference.
    void MakeBase(const QString& aPath, const QString& aFea = QString(), int aExtra = 0,
                  bool aExtension = false, bool aVariableCaret = false,
                  const QJsonObject& aFeatureVariations = {}) {
        QJsonObject request{{"out", aPath},
                            {"extra", aExtra},
                            {"extension", aExtension},
                            {"variable_caret", aVariableCaret}};
        // The optional keys are sent just when there is something to say, so a plain base font is
        // requested without them.
        if (!aFeatureVariations.isEmpty()) request["featvars"] = aFeatureVariations;
        if (!aFea.isEmpty()) request["fea"] = aFea;
        const QJsonObject answer = LayoutOracle("base", request);
        QStringList names;
        for (const QJsonValue& name : answer["glyphs"].toArray())
            names << name.toString();
        // Only the first font names the glyphs. A test that makes a base and a reference font
        // therefore has to ask for the same glyphs in both, as the indexes in fFont are used for
        // either.
        if (fFont.Count() == 0) NameGlyphs(fFont, names);
    }
    // For fonts that already exist: takes over their glyph order without the check MakeBase has,
    // and returns the tables as hex under their tags.
    QJsonObject LoadTables(const QString& aFontFile) {
        const QJsonObject tables = LayoutOracle("tables", {{"font", aFontFile}});
        QStringList names;
        for (const QJsonValue& name : tables["glyphs"].toArray())
            names << name.toString();
        NameGlyphs(fFont, names);
        return tables;
    }
    int32_t Glyph(const QString& aName) { return fFont.GlyphIndexByName(aName); }
    // A single glyph goes through ForceByGlyphId; several make a named class that is kept in
    // fClasses, so repeated pairs with the same list share one class object.
    TGlyphClass* Class(const QString& aPrefix, const QStringList& aGlyphs) {
        if (aGlyphs.size() == 1) return Set().GlyphClasses().ForceByGlyphId(Glyph(aGlyphs[0]));
        // The key keeps the order of the list: "V W" and "W V" would be two entries.
        const QString key = aGlyphs.join(u' ');
        if (fClasses.contains(key)) return fClasses.value(key);
        auto created = Set().GlyphClasses().AddGlyphClass(gcsAuto, QString());
        for (const QString& glyph : aGlyphs)
            created->AddGlyphByID(Glyph(glyph));
        Set().GlyphClasses().CreateUniqueAutoClassName(created.get(), aPrefix);
        // The class to use from here on is the one handed back through result, not created.
        TGlyphClass* result = nullptr;
        Set().GlyphClasses().ForceByClass(created, result);
        fClasses.insert(key, result);
        return result;
    }
    // Adds one kerning pair between two classes, at the default master, so the value does not vary
    // over the axes.
    void AddPair(TGPOSPairLookupSub* aSub, const QStringList& aFirst, const QStringList& aSecond,
                 int16_t aValue) {
        auto* pair = aSub->Items().AddNew<TGPOSPair>(&Set(), Class("Kern_First", aFirst),
                                                     Class("Kern_Second", aSecond));
        TFontMaster* master = fFont.FontMasters().DefaultMaster();
        pair->LayersFirst().AddMaster(master)->Value().XAdvance = aValue;
        // The second side gets an entry for the same master but no value: the kerning is entirely
        // in the advance of the first glyph.
        pair->LayersSecond().AddMaster(master);
    }
    // Returns a lookup that already has its first sub-table, so callers can use SubTable(0) at
    // once. The lookup is not yet part of a feature; a test that needs it there calls
    // AddLookupToFeature.
    TGPOSPairLookup* AddPairLookup(const QString& aName) {
        auto* lookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(TLookupKind::PairAdjustment));
        lookup->SetName(aName);
        lookup->AddSubTable();
        return lookup;
    }
    // Reads a table into the set with the given reader and does not clear the set first. Reading
    // GSUB and then GPOS this way joins both in one set.
    template <typename TReader>
    void Read(const QByteArray& aTable) {
        TMemoryStream stream(aTable);
        TReader reader(&Set());
        reader.LoadFromStream(stream);
    }
    // Fonts without a GDEF pass an empty array, and the set then stays as it is. Where lookups
    // refer to GDEF classes, this has to run before GPOS is read.
    void ReadGDEF(const QByteArray& aTable) {
        if (aTable.isEmpty()) return;
        TMemoryStream stream(aTable);
        TGDEFOpenTypeFeatureSetReader(&Set()).LoadFromStream(stream);
    }
    // Saves the set's lookups and features as one layout table. The caller must know whether that
    // is GSUB or GPOS, as it chooses the tag when splicing.
    QByteArray Write() {
        return BytesOf([&](TStream& aStream) { Set().SaveToFontStream(aStream); });
    }
    QByteArray WriteGDEF() {
        return BytesOf([&](TStream& aStream) { Set().SaveToFontGDEFStream(aStream); });
    }
    // Writes a copy of aBase to aOut with the given tables put in. The base file stays usable as
    // the point of comparison.
    void Splice(const QString& aBase, const QString& aOut, const QJsonObject& aTables) {
        LayoutOracle("splice", {{"base", aBase}, {"out", aOut}, {"tables", aTables}});
    }
    // Passes when ots-sanitize accepts the font, judged by its exit code; its output is shown on
    // failure.
    static void ExpectSanitized(const QString& aFontFile) {
        const ProcessResult result = RunProcess(QStringLiteral("ots-sanitize"), {aFontFile});
        EXPECT_EQ(result.ExitCode, 0) << result.StdOut.toStdString() << result.StdErr.toStdString();
    }
    // Returns the raw output of hb-shape, so two fonts shape alike when the texts are equal. The
    // output names glyphs as the font does, which is why the fonts compared share their glyph
    // names.
    static QByteArray Shape(const QString& aFontFile, const QString& aText,
                            const QString& aVariations = QString()) {
        QStringList arguments{aFontFile, aText};
        // The argument is passed on as it stands: "wght=650" becomes --variations=wght=650.
        if (!aVariations.isEmpty()) arguments << QStringLiteral("--variations=") + aVariations;
        const ProcessResult result = RunProcess(QStringLiteral("hb-shape"), arguments);
        EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
        return result.StdOut;
    }

    TFontContainer fFont;
    // Classes made from several glyphs, by their names joined with spaces. The pointers are not
    // owned here.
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
    // Has the glyphs of the base font plus the compiled kerning, so a difference in shaping can
    // come just from the GPOS and GDEF tables.
    MakeBase(Temp("reference.ttf"), fea);
    TGPOSPairLookup* lookup = AddPairLookup("latn_kern");
    // The pairs repeat the rules of the feature file in the same order, with the classes spelled
    // out.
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
    // One lookup of type 2, pair adjustment: the five pairs must not be spread over several
    // lookups.
    EXPECT_EQ(features["latn/dflt/kern"].toArray(), (QJsonArray{2}));
    // Covers the accented members of the first class (U+00C0 and U+00C1) as well as the
    // single-glyph pairs V o and Y a, so a class that lost a member would show.
    const QString text = QStringLiteral("AVAWAT \u00C0V\u00C1W\u00C0T ToTeTa Vo Ya");
    EXPECT_EQ(Shape(Temp("ours.ttf"), text), Shape(Temp("reference.ttf"), text));
    // Guards the comparison above: if the kerning had no effect in either font, the two would be
    // equal for the wrong reason.
    EXPECT_NE(Shape(Temp("ours.ttf"), text), Shape(Temp("base.ttf"), text));
}

// One installed font and how far its shaping can be compared after the round trip.
struct TInstalledFont {
    const char* File;
    bool CompareShaping;  // kerning by pair adjustment only
};

class InstalledFontTablesTest : public LayoutTablesTest,
                                public ::testing::WithParamInterface<TInstalledFont> {};

// GPOS and GSUB of installed fonts are read and written back: the pair
// adjustments decode to the same pairs, every GPOS lookup of these fonts is of
// a modelled type (none is dropped with a warning), and shaping ASCII text
// does not change.
TEST_P(InstalledFontTablesTest, TablesSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_TOOL("hb-shape");
    const QString file = QString::fromLatin1(GetParam().File);
    QM_REQUIRE_FILE(file);
    const QJsonObject tables = LoadTables(file);
    TSeenWarnings warnings;
    // GDEF comes first, so that its classes are in the set when the GPOS lookup flags refer to
    // them.
    ReadGDEF(FromHex(tables["GDEF"]));
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    const qsizetype readLookups = Set().Lookups().Count();
    EXPECT_GT(readLookups, 0);
    const QByteArray gpos = Write();
    // The collector has been listening since before the reading, so this covers both the reading
    // and the writing of GPOS.
    EXPECT_FALSE(warnings.Contains("unknown type")) << "GPOS of " << file.toStdString();

    // GSUB into a set of its own, written back with its context lookups left out.
    TFontContainer gsubFont;
    // The second container gets the glyph names in the same order. GSUB refers to glyphs by index,
    // so another order would attach the substitutions to the wrong glyphs.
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

    // GPOS alone goes into this font. Its shaping can then be compared with the installed font
    // while the original GSUB is still in place; the rewritten GSUB lacks the context lookups and
    // is added in a separate font.
    Splice(file, Temp("gpos.ttf"), {{"GPOS", Hex(gpos)}});
    const QJsonObject pairs = LayoutOracle("pairs", {{"a", file}, {"b", Temp("gpos.ttf")}});
    const QJsonArray counts = pairs["lookups"].toArray();
    // Stops here when the answer is incomplete, as both entries are read next.
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[0].toInt(), counts[1].toInt());
    // An empty list of differences would mean little if hardly any pairs had been decoded.
    EXPECT_GT(pairs["pairs"].toInt(), 100);
    EXPECT_TRUE(pairs["diffs"].toArray().isEmpty())
        << QJsonDocument(pairs["diffs"].toArray()).toJson().toStdString();
    Splice(Temp("gpos.ttf"), Temp("both.ttf"), {{"GSUB", Hex(gsub)}});
    // Both rewritten tables together only have to be accepted by the sanitizer; this font is not
    // shaped.
    ExpectSanitized(Temp("both.ttf"));
    if (GetParam().CompareShaping) {
        const QString text = QStringLiteral(
            "AVATAR Toyota WAVE Yacht. \"Quick\" brown foxes jump; LT Ty Vo P. F, r. 1234567890");
        EXPECT_EQ(Shape(Temp("gpos.ttf"), text), Shape(file, text));
    }
}

// The compact-tables setting lets the writer place pieces inside one another:
// a real font's GPOS gets smaller and shapes exactly as before.
TEST_F(LayoutTablesTest, CompactTablesSettingShrinksGposAndShapesTheSame) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_TOOL("hb-shape");
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(file);
    const QJsonObject tables = LoadTables(file);
    ReadGDEF(FromHex(tables["GDEF"]));
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    TAppSettings& settings = *TSingleton<TAppSettings>::Instance();
    // The settings object is shared by the whole process. The old value is put back right after
    // the second write and before the first check, and no ASSERT stands in between that could
    // return early and leave the setting changed for other tests.
    const bool saved = settings.FontExportCompressOTLF;
    settings.FontExportCompressOTLF = false;
    const QByteArray plain = Write();
    settings.FontExportCompressOTLF = true;
    const QByteArray compact = Write();
    settings.FontExportCompressOTLF = saved;
    // About 40 KB written plainly; compact, about two thirds of that (the
    // anchors of the mark lookups repeat a lot).
    EXPECT_LT(compact.size(), plain.size() * 0.8) << plain.size() << " " << compact.size();
    // The lower bound catches a table that became small by losing content. With 40000 bytes
    // written plainly, the compact one has to lie between 20000 and 32000.
    EXPECT_GT(compact.size(), plain.size() * 0.5) << plain.size() << " " << compact.size();
    // Both fonts carry a table from the same writer, so the shaping comparison isolates the effect
    // of the setting.
    Splice(file, Temp("plain.ttf"), {{"GPOS", Hex(plain)}});
    Splice(file, Temp("compact.ttf"), {{"GPOS", Hex(compact)}});
    ExpectSanitized(Temp("compact.ttf"));
    // Contains combining marks after g (U+0301) and T (U+0323), because the compact form shares
    // the anchors of the mark lookups and a wrongly shared one would show in their positions.
    const QString text =
        QStringLiteral("AVATAR Toyota WAVE \u00C5ng\u0301str\u00F6m T\u0323y Vo 1234");
    EXPECT_EQ(Shape(Temp("compact.ttf"), text), Shape(Temp("plain.ttf"), text));
}

// The last font takes part in reading, writing and the comparison of pairs but not in the
// comparison of shaped text.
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
    // The header takes 10 bytes and leaves the script and feature lists at offset 0. The lookup
    // list is a count of 1 and the offset 4, which points just past itself: aLookup begins at byte
    // 14, and offsets inside it count from there.
    return QByteArray::fromHex(
               "0001000000000000000a"
               "0001"
               "0004") +
           aLookup;
}

// Checks that an extension lookup disappears on reading: the set holds a pair lookup with the
// flags, sub-tables and feature link of the wrapped one.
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
    // The glyphs were named by MakeBase already, so the tables are fetched directly and not
    // through LoadTables.
    const QJsonObject tables = LayoutOracle("tables", {{"font", Temp("ext.ttf")}});
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    ASSERT_EQ(Set().Lookups().Count(), 1);
    // The cast fails if the reader kept the extension as a lookup type of its own.
    auto* lookup = dynamic_cast<TGPOSPairLookup*>(Set().Lookups()[0]);
    ASSERT_NE(lookup, nullptr);
    // The "subtable" statement in the feature file splits the pairs in two, and each part sits
    // behind its own extension record.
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
        // Each case starts with an empty set, or the count of one lookup below would fail for the
        // second case.
        Set().Clear(true);
        TSeenWarnings warnings;
        // Lookup type 9, one sub-table at 8; the extension points back to itself.
        Read<TGPOSOpenTypeFeatureSetReader>(
            GposWithLookup(QByteArray::fromHex("0009000000010008") + QByteArray::fromHex("0001") +
                           QByteArray::fromHex(c.ExtensionType) + QByteArray::fromHex("00000000")));
        ASSERT_EQ(Set().Lookups().Count(), 1);
        // The lookup stays in the list although it has no usable content, so the indexes of
        // lookups after it would not shift.
        EXPECT_TRUE(Set().Lookups()[0]->IsUnknown());
        EXPECT_TRUE(Set().Lookups()[0]->IsGPOS());
        EXPECT_TRUE(Set().Lookups()[0]->SubTables().IsEmpty());
        if (*c.Warning) {
            EXPECT_TRUE(warnings.Contains(c.Warning));
        }
    }
}

TEST_F(LayoutTablesTest, GsubTypeNineKeepsItsPlaceAsUnknownLookup) {
    NameGlyphs(fFont, {".notdef", "A"});
    // The lookup list at 10 has two entries with offsets 6 and 12. Each Lookup table is 6 bytes:
    // type 9, no flags, no sub-tables. GSUB defines the types 1 to 8, so 9 means nothing here
    // although it is the extension type in GPOS.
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
    // The Lookup header is 12 bytes and pair is 24, so the sub-tables start at 12 (0x0c), 36
    // (0x24) and, after the 22 bytes of the bad one, at 58 (0x3a). Changing the length of a part
    // means changing these offsets. The value ffce is -50.
    const QByteArray lookup = QByteArray::fromHex("000200000003000c0024003a") + pair +
                              QByteArray::fromHex("0007") + QByteArray(20, 0) + pair;
    QByteArray gpos = QByteArray::fromHex(
                          "0001000000000000000a"
                          "00010004") +
                      lookup;
    // The feature list follows; it names lookups 0 and 7.
    const int featureList = int(gpos.size());
    // One feature, kern, whose table follows at 8: no parameters, two lookup indexes, 0 and 7. The
    // lookup list has one entry, so 7 names nothing.
    gpos += QByteArray::fromHex(
        "00016b65726e0008"
        "0000000200000007");
    // Bytes 6 and 7 of the header hold the feature list's offset, high byte first. With 10 + 4 +
    // 82 bytes before it, the list starts at 96, written as 00 60.
    gpos[6] = char(featureList >> 8);
    gpos[7] = char(featureList & 0xFF);
    TSeenWarnings warnings;
    Read<TGPOSOpenTypeFeatureSetReader>(gpos);
    ASSERT_EQ(Set().Lookups().Count(), 1);
    // The first and the third sub-table survive; damage in the middle one must not end the reading
    // of the lookup.
    EXPECT_EQ(Set().Lookups()[0]->SubTables().Count(), 2);
    EXPECT_TRUE(warnings.Contains("out of bounds"));
    ASSERT_EQ(Set().Features().Count(), 1);
    // The index 7 is dropped with a warning and the valid index 0 stays.
    EXPECT_EQ(Set().Features()[0]->Lookups().Count(), 1);
}

TEST_F(LayoutTablesTest, UnknownLookupIsLeftOutAndLaterIndexesFollow) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    MakeBase(Temp("base.ttf"));
    TGPOSPairLookup* first = AddPairLookup("first");
    AddPair(first->SubTable(0), {"A"}, {"V"}, -50);
    // Asks the registry for GPOS type 0, which is not a defined type, to get a lookup the writer
    // has no format for.
    TAbstractFeatureSetLookup* unknown = Set().AddLookup(LayoutLookups().GPOSType(0));
    unknown->SetName("mystery");
    TGPOSPairLookup* second = AddPairLookup("second");
    AddPair(second->SubTable(0), {"T"}, {"o"}, -70);
    // The unknown lookup goes into the feature too, between the others, so both the lookup list
    // and the feature's references have to close the gap.
    for (TAbstractFeatureSetLookup* lookup :
         std::initializer_list<TAbstractFeatureSetLookup*>{first, unknown, second})
        Set().AddLookupToFeature("latn", "kern", false, lookup);
    TSeenWarnings warnings;
    const QByteArray gpos = Write();
    EXPECT_TRUE(warnings.Contains("mystery"));
    Splice(Temp("base.ttf"), Temp("ours.ttf"), {{"GPOS", Hex(gpos)}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonObject features =
        LayoutOracle("features", {{"font", Temp("ours.ttf")}, {"table", "GPOS"}});
    // Two pair lookups reach the feature. In the set the second one has index 2; in the written
    // table it must be referred to as 1.
    EXPECT_EQ(features["latn/dflt/kern"].toArray(), (QJsonArray{2, 2}));
}

TEST_F(LayoutTablesTest, EqualLookupsShareOneTable) {
    NameGlyphs(fFont, {".notdef", "A", "V"});
    // The lookups differ in name alone, and names are not part of the table, so both come out as
    // the same bytes.
    for (const char* name : {"one", "two"}) {
        TGPOSPairLookup* lookup = AddPairLookup(name);
        AddPair(lookup->SubTable(0), {"A"}, {"V"}, -50);
        Set().AddLookupToFeature("latn", "kern", false, lookup);
    }
    const QByteArray gpos = Write();
    TByteReader reader(gpos);
    // The word at 8 in the header is the offset of the lookup list; the list begins with its
    // count, followed by one offset per lookup.
    const int lookupList = reader.U16At(8);
    ASSERT_EQ(reader.U16At(lookupList), 2);
    // The list still has two entries, so the lookup indexes in features stay valid, but both point
    // to one Lookup table.
    EXPECT_EQ(reader.U16At(lookupList + 2), reader.U16At(lookupList + 4));
    EXPECT_FALSE(reader.Cut());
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
    // The lookup flags of GPOS name attachment classes by number, so the classes must be in the
    // set before GPOS is read.
    ReadGDEF(FromHex(tables["GDEF"]));
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    // Class 0 and the three classes M1 to M3 of the feature file.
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
    // 0x0010, use a mark filtering set, together with 0x0002, ignore base glyphs. The attachment
    // type in the high byte has to be gone, and the other flag has to survive the change.
    EXPECT_EQ(flags[2].toArray()[0].toInt(), 0x0012);
    const int set = flags[2].toArray()[1].toInt();
    const QJsonArray markSets =
        LayoutOracle("gdef", {{"font", Temp("ours.ttf")}})["markSets"].toArray();
    // The index comes from the written lookup, so it is checked against the list before it is
    // used.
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
    // Both this font and the reference need the same number of extra glyphs: the container takes
    // its glyph order from this first one.
    MakeBase(Temp("base.ttf"), QString(), kGlyphs);
    QString feature = QStringLiteral("feature kern {\n");
    for (int l = 0; l < 3; ++l) {
        TGPOSPairLookup* lookup = AddPairLookup(QStringLiteral("big%1").arg(l));
        fea += QStringLiteral("lookup L%1 useExtension {\n").arg(l);
        for (int i = 0; i < kGlyphs; ++i)
            for (int k = 0; k < 20; ++k) {
                const QString first = QStringLiteral("g%1").arg(i);
                // Within a lookup the 20 partners of a glyph are distinct, since k * 13 stays
                // below 600. For i = 1, k = 2, l = 0 it is 7 + 26 = 33, the pair g1 g33. A
                // repeated pair would upset the exact count checked below.
                const QString second = QStringLiteral("g%1").arg((i * 7 + k * 13 + l) % kGlyphs);
                // Runs from -1 to -50 and is never 0, so each pair carries a real adjustment. The
                // pair g1 g33 of the first lookup gets -1 - 3 = -4.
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
    // Makes sure that the case is really reached: 65535 is the largest value a 16-bit offset can
    // hold.
    EXPECT_GT(gpos.size(), 65535);
    Splice(Temp("base.ttf"), Temp("ours.ttf"), {{"GPOS", Hex(gpos)}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonObject pairs =
        LayoutOracle("pairs", {{"a", Temp("reference.ttf")}, {"b", Temp("ours.ttf")}});
    // An ordinary lookup list may not remain here; at least one lookup has to be reached through
    // an extension sub-table.
    EXPECT_GT(pairs["extensions"].toInt(), 0);
    // 3 lookups of 600 first glyphs with 20 partners each: 36000 pairs, so none was lost or
    // merged.
    EXPECT_EQ(pairs["pairs"].toInt(), 3 * kGlyphs * 20);
    EXPECT_TRUE(pairs["diffs"].toArray().isEmpty())
        << QJsonDocument(pairs["diffs"].toArray()).toJson().toStdString();
    // The extra glyph gN has the character U+E000 + N: kerned pairs from all
    // three lookups, spread over the glyphs.
    QString text;
    for (int i = 0; i < kGlyphs; i += 7)
        for (int l = 0; l < 3; ++l) {
            text += QChar(0xE000 + i);
            // The same formula as for the pairs with k = i % 20, so the second character is a
            // partner that exists. For i = 7 and l = 0 it is 49 + 91 = 140, the pair g7 g140.
            text += QChar(0xE000 + (i * 7 + 13 * (i % 20) + l) % kGlyphs);
        }
    QM_REQUIRE_TOOL("hb-shape");
    EXPECT_EQ(Shape(Temp("ours.ttf"), text), Shape(Temp("reference.ttf"), text));
    EXPECT_NE(Shape(Temp("ours.ttf"), text), Shape(Temp("base.ttf"), text));
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The header grows with what it has to point to: 12 bytes at version 1.0, 14 at version 1.2 with
// the offset of the mark glyph sets.
TEST_F(LayoutTablesTest, GDEFHeaderSizeFollowsContent) {
    NameGlyphs(fFont, {".notdef", "A", "acutecomb"});
    // Nothing to say: version 1.0, every offset 0.
    EXPECT_EQ(Hex(WriteGDEF()), QStringLiteral("000100000000000000000000"));
    // One mark filtering set: version 1.2 with MarkGlyphSets (one Offset32, one coverage).
    Set().FilterClasses().Add(Set().GlyphClasses().ForceByGlyphId(2));
    // The four older offsets are 0 and the new one is 14 (0x0e), right behind the header. There
    // follow format 1, one set, its 32-bit offset 8, and a coverage that lists glyph 2.
    EXPECT_EQ(Hex(WriteGDEF()), QStringLiteral("00010002000000000000000000"
                                               "0e"
                                               "000100010000000800010001"
                                               "0002"));
}

// A glyph given a second class while the GlyphClassDef is built: a base or
// ligature glyph moves, a mark stays, a component is refused.
TEST(GDEFGlyphClassDef, ASecondClassMovesBasesAndLigaturesOnly) {
    // One pair of classes given to the same glyph one after the other.
    struct TCase {
        uint8_t First, Second;
        int32_t Expected;  // the glyph's class afterwards; -1: refused
    };
    // The order matters: a base turns into a mark, but a mark given base afterwards stays a mark.
    // A component accepts no second entry, not even the same class again.
    const TCase cases[] = {{gotBase, gotMark, gotMark},      {gotLigature, gotBase, gotBase},
                           {gotBase, gotBase, gotBase},      {gotMark, gotBase, gotMark},
                           {gotMark, gotComponent, gotMark}, {gotComponent, gotBase, -1},
                           {gotComponent, gotComponent, -1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.First) << " then " << int(c.Second));
        TGDEFGlyphClassDef classes;
        // A neighbour that is not touched again; its class is checked at the end, so that moving
        // glyph 5 cannot disturb the ranges around it unnoticed.
        classes.Add(4, gotLigature);
        classes.Add(5, c.First);
        if (c.Expected < 0) {
            // The message names the refused class first and the present one second.
            EXPECT_EQ(MessageOf([&] { classes.Add(5, c.Second); }),
                      QStringLiteral("FontException: Cannot add glyphid \"5\" to class \"%1\" "
                                     "because it is already defined in class \"%2\"")
                          .arg(int(c.Second))
                          .arg(int(c.First)));
            // The refused call must leave the glyph in its first class.
            EXPECT_EQ(classes.ClassDef().ClassOf(5), c.First);
        } else {
            classes.Add(5, c.Second);
            EXPECT_EQ(classes.ClassDef().ClassOf(5), c.Expected);
            // In that one class only.
            for (int32_t k = 1; k < classes.ClassDef().ClassCount(); ++k)
                EXPECT_EQ(classes.ClassDef().GetClass(k)->IndexOf(5) >= 0, k == c.Expected) << k;
        }
        EXPECT_EQ(classes.ClassDef().ClassOf(4), gotLigature);
    }
}

TEST_F(LayoutTablesTest, GDEFGlyphClassOutsideTheKindsIsIgnored) {
    NameGlyphs(fFont, {".notdef", "A", "B", "acutecomb"});
    TSeenWarnings warnings;
    // ClassDef format 1 from glyph 1: classes 1, 5, 3.
    ReadGDEF(
        QByteArray::fromHex("00010000000c000000000000"
                            "0001000100030001"
                            "00050003"));
    EXPECT_EQ(fFont.Items(1)->OTType(), gotBase);
    // Class 5 is none of the kinds GDEF defines, so the glyph keeps the automatic type. The glyph
    // after it must still get its own class 3, mark.
    EXPECT_EQ(fFont.Items(2)->OTType(), gotAuto);
    EXPECT_EQ(fFont.Items(3)->OTType(), gotMark);
    EXPECT_TRUE(warnings.Contains("GDEF glyph class 5"));
}

// An installed font's GDEF read and written back: glyph classes, carets and
// mark glyph sets decode equal in fontTools (DejaVu Sans's attachment classes
// become filter classes, not written; Charis SIL's mark glyph sets stay).
struct TGDEFCase {
    const char* Name;
    const char* File;
    // Whether reading has to yield attachment classes beyond class 0.
    bool AttachClasses;
    // Whether the font has mark glyph sets, which become the set's filter classes and have to be
    // in the written table again.
    bool MarkSets;
};

class InstalledFontGDEFTest : public LayoutTablesTest,
                              public ::testing::WithParamInterface<TGDEFCase> {};

TEST_P(InstalledFontGDEFTest, GDEFSurvivesReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString file = QString::fromLatin1(GetParam().File);
    QM_REQUIRE_FILE(file);
    const QJsonObject tables = LoadTables(file);
    ReadGDEF(FromHex(tables["GDEF"]));
    // Entry 0 stands for the glyphs without an attachment class, so just a count above 1 shows
    // that the font has classes.
    EXPECT_EQ(Set().AttachClasses().Count() > 1, GetParam().AttachClasses);
    EXPECT_EQ(Set().FilterClasses().IsEmpty(), !GetParam().MarkSets);
    const QByteArray gdef = WriteGDEF();
    Splice(file, Temp("gdef.ttf"), {{"GDEF", Hex(gdef)}});
    ExpectSanitized(Temp("gdef.ttf"));
    const QJsonObject original = LayoutOracle("gdef", {{"font", file}});
    const QJsonObject ours = LayoutOracle("gdef", {{"font", Temp("gdef.ttf")}});
    // Without this the comparisons below could succeed on two empty answers.
    EXPECT_FALSE(original["classes"].toObject().isEmpty());
    EXPECT_EQ(original.contains("markSets"), GetParam().MarkSets);
    // A part that neither font has is undefined on both sides and compares equal, which is what is
    // wanted for mark sets in a font without them. A part the writer invents or loses fails.
    for (const char* part : {"classes", "carets", "markSets"})
        EXPECT_EQ(ours[QLatin1String(part)], original[QLatin1String(part)]) << part;
}

// The function at the end names each instance after its font, so a failure can be told apart
// without counting parameters.
INSTANTIATE_TEST_SUITE_P(
    Fonts, InstalledFontGDEFTest,
    ::testing::Values(
        TGDEFCase{"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true, false},
        TGDEFCase{"CharisSIL", "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf", true,
                  true}),
    [](const ::testing::TestParamInfo<TGDEFCase>& aInfo) { return aInfo.param.Name; });

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The parameters of size, stylistic-set and character-variant features go
// through the set's feature parameters: read from the tables, their texts
// taken from the name table, new name IDs given on writing. fontTools decodes
// the same values, texts and characters.
struct TParamsCase {
    const char* Name;
    const char* File;  // an installed font, or nil for the base font with a feature file
};

class LayoutFeatureParamsTest : public LayoutTablesTest,
                                public ::testing::WithParamInterface<TParamsCase> {};

TEST_P(LayoutFeatureParamsTest, FeatureParamsSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    QString file;
    QJsonObject tables;
    if (GetParam().File != nullptr) {
        file = QString::fromLatin1(GetParam().File);
        QM_REQUIRE_FILE(file);
        tables = LoadTables(file);
    } else {
        file = Temp("params.ttf");
        MakeBase(file, QStringLiteral(
                           "languagesystem latn dflt;\n"
                           "feature ss01 { featureNames { name \"Alternate a\"; "
                           "name 3 1 0x0407 \"Anderes a\"; }; sub a by e; } ss01;\n"
                           "feature cv01 { cvParameters { FeatUILabelNameID { name \"Dot\"; }; "
                           "FeatUITooltipTextNameID { name \"Dotted forms\"; }; "
                           "ParamUILabelNameID { name \"Round\"; }; "
                           "ParamUILabelNameID { name \"Square\"; }; "
                           "Character 0x61; Character 0x69; }; sub i by f; } cv01;\n"
                           "feature size { parameters 10.0 3 80 139; "
                           "sizemenuname \"Small\"; } size;\n"
                           "feature kern { pos A V -50; } kern;\n"));
        tables = LayoutOracle("tables", {{"font", file}});
    }
    const QJsonArray names = LayoutOracle("names", {{"font", file}})["names"].toArray();
    // Shared by both tables: the names of GSUB and GPOS features are gathered here and go into the
    // font in a single splice.
    TNameList nameTable;
    // Platform 3 with encoding 1 is Windows with Unicode; the names are collected from this list
    // below, so it has to exist first.
    nameTable.AddPlatform(3, 1);
    QJsonObject written;
    for (const char* tag : {"GSUB", "GPOS"}) {
        const QByteArray table = FromHex(tables[QLatin1String(tag)]);
        if (table.isEmpty()) continue;
        // Each table is taken through a set of its own. Otherwise the second Write would include
        // the features of the first table.
        Set().Clear(true);
        if (QLatin1String(tag) == QLatin1String("GSUB"))
            Read<TGSUBOpenTypeFeatureSetReader>(table);
        else
            Read<TGPOSOpenTypeFeatureSetReader>(table);
        // What the importer and the exporter do with the names.
        for (const QJsonValue& name : names) {
            // A record is name ID, language ID and text, the same order in which newNames is put
            // together below.
            const QJsonArray record = name.toArray();
            Set().FeatureParams().ProcessNaming(record[0].toInt(), record[1].toInt(),
                                                record[2].toString());
        }
        // Must come before Write: the feature parameters refer to texts by name ID, so the IDs
        // have to be given before the table with these references is saved.
        Set().FeatureParams().AddToName(nameTable, Set().Features());
        written[QLatin1String(tag)] = Hex(Write());
    }
    QJsonArray newNames;
    for (const TNameLanguageList* language : nameTable.GetNamePlatformList(3, 1)->NameLanguageList)
        for (const TNameField* field : language->NameLanguageList)
            newNames.append(QJsonArray{field->NameID, language->LanguageID, field->NameString});
    // The new names are added together with the tables, since either one without the other would
    // leave references to texts that do not match.
    LayoutOracle(
        "splice",
        {{"base", file}, {"out", Temp("ours.ttf")}, {"tables", written}, {"names", newNames}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonObject original = LayoutOracle("featureparams", {{"font", file}});
    const QJsonObject ours = LayoutOracle("featureparams", {{"font", Temp("ours.ttf")}});
    // The base font has three features with parameters: ss01, cv01 and size. Fewer decoded ones
    // would make the equality below say less than intended.
    EXPECT_GE(original.size(), 3);
    // The comparison is by decoded text and value, so the name IDs may differ between the fonts.
    EXPECT_EQ(ours, original) << QJsonDocument(ours).toJson().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, LayoutFeatureParamsTest,
    ::testing::Values(TParamsCase{"BaseFont", nullptr},
                      TParamsCase{"CharisSIL",
                                  "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf"}),
    [](const ::testing::TestParamInfo<TParamsCase>& aInfo) { return aInfo.param.Name; });

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// GSUB with five features, then GPOS with three into the same set: the GPOS
// language systems refer to the set's sixth feature onwards.
TEST_F(LayoutTablesTest, SecondTableFeatureIndexesFollowTheFirst) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QString fea = QStringLiteral("languagesystem latn dflt;\n");
    // Makes ss01 to ss05, so the features of GPOS start at index 5 of the set.
    for (int i = 1; i <= 5; ++i)
        fea += QStringLiteral("feature ss0%1 { sub a by e; } ss0%1;\n").arg(i);
    for (const char* tag : {"cpsp", "dist", "kern"})
        fea += QStringLiteral("feature %1 { pos A V -50; } %1;\n").arg(QLatin1String(tag));
    MakeBase(Temp("both.ttf"), fea);
    const QJsonObject tables = LayoutOracle("tables", {{"font", Temp("both.ttf")}});
    Read<TGSUBOpenTypeFeatureSetReader>(FromHex(tables["GSUB"]));
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    ASSERT_EQ(Set().Features().Count(), 8);
    // The first feature of GPOS, number 0 in its own table, directly follows the five of GSUB.
    EXPECT_EQ(FeatureTagToStr(Set().Features()[5]->Tag()), QStringLiteral("cpsp"));
    // Both tables have a latn script; the second reading has to extend the existing one instead of
    // adding another.
    ASSERT_EQ(Set().Scripts().Count(), 1);
    const TOpenTypeFeatureLanguage* language = Set().Scripts()[0]->DefaultLanguage();
    ASSERT_NE(language, nullptr);
    ASSERT_EQ(language->Features().Count(), 8);
    // GPOS calls this feature 0 and the one checked next 2. Read without the shift by 5 they would
    // be ss01 and ss03.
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
    // Alternating classes keep neighbouring glyphs from sharing a range. Listing 39999 glyphs one
    // by one takes about 80 KB, and ranges of 6 bytes each would take more, so the class table
    // passes 64 KB in either format.
    for (qsizetype i = 1; i < fFont.Count(); ++i)
        fFont.Items(i)->SetOTType(i % 2 ? gotBase : gotMark);
    TAnchorClass* caret = Set().AnchorClasses().ForceClass(QStringLiteral("caret"));
    // One caret is enough to make the writer emit a caret list, whose offset is then too large for
    // its field.
    Set().Anchors().ForceAnchor(fFont.Items(7), caret, false, 0, nullptr)->SetCoord(300, 0);
    const QString message = MessageOf([&] { WriteGDEF(); });
    // Only the start is compared, which leaves the rest of the message, after the name of the
    // field, open.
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
    // The axis must exist before the table is read: the regions of the deltas are locations on it,
    // and the masters for them are found there.
    AddWeightAxis(fFont);
    const QJsonObject tables = LayoutOracle("tables", {{"font", Temp("caret.ttf")}});
    ReadGDEF(FromHex(tables["GDEF"]));
    TAnchorClass* caret = Set().AnchorClasses().FindClass(QStringLiteral("caret"));
    ASSERT_NE(caret, nullptr);
    TGlyphContainer* ligature = fFont.Items(Glyph("f_i"));
    // A null master asks for the default one, which has the plain coordinate of the table.
    const TOTGPOSAnchor* byDefault = Set().Anchors().FindAnchor(ligature, caret, false, 0, nullptr);
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->fXCoord, 300);
    const TOTGPOSAnchor* heavy =
        Set().Anchors().FindAnchor(ligature, caret, false, 0, MasterAt(fFont, 1.0));
    ASSERT_NE(heavy, nullptr);
    // The coordinate 300 plus the delta of 40 at the far end of the axis.
    EXPECT_EQ(heavy->fXCoord, 340);

    // Written back, the caret moves by the same delta through a VariationIndex.
    QM_REQUIRE_TOOL("ots-sanitize");
    Splice(Temp("caret.ttf"), Temp("ours.ttf"), {{"GDEF", Hex(WriteGDEF())}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonObject gdef = LayoutOracle("gdef", {{"font", Temp("ours.ttf")}});
    // Version 1.3 is the one with a variation store, which the VariationIndex of the caret needs.
    EXPECT_EQ(gdef["version"].toInt(), 0x00010003);
    EXPECT_EQ(gdef["carets"].toObject()["f_i"].toArray(), (QJsonArray{300}));
    // The deltas must equal those of the source font; the line after next also pins the number
    // itself, so that two empty answers cannot pass.
    EXPECT_EQ(gdef["caretDeltas"],
              LayoutOracle("gdef", {{"font", Temp("caret.ttf")}})["caretDeltas"]);
    EXPECT_EQ(gdef["caretDeltas"].toObject()["f_i"].toArray()[0].toObject()["1.0"].toInt(), 40);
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
    // The highest value used is 3, so the list has the positions 0 to 3 although a single class
    // has glyphs.
    ASSERT_EQ(Set().AttachClasses().Count(), 4);
    TGlyphClass* class0 = Set().GlyphClasses().Class0();
    // Unused positions hold the shared class 0. Leaving them out would move the class with value 3
    // to position 1, and a lookup flag naming attachment type 3 would miss it.
    EXPECT_EQ(Set().AttachClasses()[1], class0);
    EXPECT_EQ(Set().AttachClasses()[2], class0);
    ASSERT_NE(Set().AttachClasses()[3], class0);
    EXPECT_TRUE(Set().AttachClasses()[3]->ContainsGlyph(fFont.Items(1)));
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// Feature variations made by fontTools featureVars (GSUB glyph substitutions,
// GPOS kerning that grows with the weight) are read into the set's variations
// and written back as table version 1.1: fontTools decodes the same conditions
// and substitutions, and shaping at every weight is unchanged.
TEST_F(LayoutTablesTest, FeatureVariationsSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_TOOL("hb-shape");
    // Ranges are on the normalized axis, from -1.0 to 1.0. The GPOS entry names lookup 0, which is
    // "Heavy" in the feature file. The explicit QJsonValue keeps a single inner array nested, as
    // braces around one QJsonArray can be taken as a copy of it.
    const QJsonObject variations{
        {"gsub", QJsonArray{QJsonArray{0.5, 1.0, QJsonObject{{"a", "e"}}},
                            QJsonArray{-1.0, -0.5, QJsonObject{{"o", "e"}}}}},
        {"gpos", QJsonArray{QJsonValue(QJsonArray{0.5, 1.0, QJsonArray{0}})}}};
    MakeBase(Temp("fv.ttf"),
             QStringLiteral("languagesystem latn dflt;\n"
                            "lookup Heavy { pos A V -150; pos T o -60; } Heavy;\n"
                            "feature kern { pos A V -50; } kern;\n"
                            "feature liga { sub f i by f_i; } liga;\n"),
             0, false, false, variations);
    // Needed before reading: conditions name axes by index and are turned into user values on
    // them.
    AddWeightAxis(fFont);
    const QJsonObject tables = LayoutOracle("tables", {{"font", Temp("fv.ttf")}});
    TSeenWarnings warnings;
    Read<TGSUBOpenTypeFeatureSetReader>(FromHex(tables["GSUB"]));
    ASSERT_EQ(Set().Variations().Count(), 2);
    // The second variation is the upper range. On this axis 0.5 is halfway from 400 to 900, which
    // gives the 650 expected as the minimum, and 1.0 gives 900.
    const TVarCondition* condition = Set().Variations()[1]->Conditions()[0];
    EXPECT_EQ(condition->Min(), 650);
    EXPECT_EQ(condition->Max(), 900);
    const QByteArray gsub = Write();
    // The single substitutions of the variations and the ligature are modelled.
    EXPECT_FALSE(warnings.Contains("unknown type"));
    // GPOS gets an empty set; otherwise its table would be written with the GSUB features and
    // variations still in it.
    Set().Clear(true);
    Read<TGPOSOpenTypeFeatureSetReader>(FromHex(tables["GPOS"]));
    ASSERT_EQ(Set().Variations().Count(), 1);
    const QByteArray gpos = Write();
    // The word at 2 is the minor version, and 1 is the version that has room for feature
    // variations.
    EXPECT_EQ(TByteReader(gpos).U16At(2), 1);

    Splice(Temp("fv.ttf"), Temp("ours.ttf"), {{"GSUB", Hex(gsub)}, {"GPOS", Hex(gpos)}});
    ExpectSanitized(Temp("ours.ttf"));
    const QJsonObject gposOriginal =
        LayoutOracle("featvars", {{"font", Temp("fv.ttf")}, {"table", "GPOS"}});
    const QJsonObject gposOurs =
        LayoutOracle("featvars", {{"font", Temp("ours.ttf")}, {"table", "GPOS"}});
    EXPECT_EQ(gposOurs["records"], gposOriginal["records"])
        << QJsonDocument(gposOurs).toJson().toStdString();
    const QJsonArray gsubOriginal =
        LayoutOracle("featvars", {{"font", Temp("fv.ttf")}, {"table", "GSUB"}})["records"]
            .toArray();
    const QJsonArray gsubOurs =
        LayoutOracle("featvars", {{"font", Temp("ours.ttf")}, {"table", "GSUB"}})["records"]
            .toArray();
    // The same conditions replace rvrn by lookups of the same glyph mappings.
    EXPECT_EQ(gsubOurs, gsubOriginal) << QJsonDocument(gsubOurs).toJson().toStdString();

    const QString text = QStringLiteral("AVATAR To fi oa");
    // The two ends of the axis, the default, and 650, which lies exactly on the border of the
    // upper range: a bound rounded the wrong way would show there.
    for (const char* weight : {"wght=100", "wght=400", "wght=650", "wght=900"})
        EXPECT_EQ(Shape(Temp("ours.ttf"), text, QLatin1String(weight)),
                  Shape(Temp("fv.ttf"), text, QLatin1String(weight)))
            << weight;
    // Shows that the variations have an effect at all, which equality with the source font does
    // not prove.
    EXPECT_NE(Shape(Temp("ours.ttf"), text, QStringLiteral("wght=900")),
              Shape(Temp("ours.ttf"), text, QStringLiteral("wght=400")));
}

// Where a feature variation replaces a single substitution's feature, the
// code points of the substituted glyphs move to the substitutes (fontTools
// featureVars substitutes a by e from weight 0.5 on).
TEST_F(LayoutTablesTest, FeatureVariationsMoveCodepointsToTheSubstitutes) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QJsonObject variations{{"gsub", QJsonArray{QJsonValue(QJsonArray{
                                              0.5, 1.0, QJsonObject{{"a", "e"}, {"o", "e"}}})}}};
    // Two glyphs go to the same substitute, so the move has to cope with several code points
    // ending on one glyph.
    MakeBase(Temp("fv.ttf"),
             QStringLiteral("languagesystem latn dflt;\n"
                            "feature liga { sub f i by f_i; } liga;\n"),
             0, false, false, variations);
    AddWeightAxis(fFont);
    fFont.BeginUpdate();
    // The characters are mapped by hand, as the container has just the glyph names of the font so
    // far.
    fFont.AddCharacter(0x61, Glyph("a"));
    fFont.AddCharacter(0x6F, Glyph("o"));
    fFont.EndUpdate(false);
    Read<TGSUBOpenTypeFeatureSetReader>(
        FromHex(LayoutOracle("tables", {{"font", Temp("fv.ttf")}})["GSUB"]));
    // 0.25 lies below the range that starts at 0.5, so the mapping must stay as it was.
    fFont.ApplyVariations(MasterAt(fFont, 0.25));
    EXPECT_EQ(fFont.GlyphIndexByCodepoint(0x61), Glyph("a"));
    fFont.ApplyVariations(MasterAt(fFont, 0.75));
    // At 0.75 the variation applies, and both characters now lead to e.
    EXPECT_EQ(fFont.GlyphIndexByCodepoint(0x61), Glyph("e"));
    EXPECT_EQ(fFont.GlyphIndexByCodepoint(0x6F), Glyph("e"));
    // The code point is moved, not copied: the substituted glyph keeps none.
    EXPECT_EQ(fFont.Items(Glyph("a"))->MapCount(), 0);
}

// A GSUB 1.1 with one feature (liga) and one variation (wght 0.5 to 1.0) whose
// substitution table names feature 5, then feature 0.
QByteArray GsubWithBadSubstitution() {
    // Offsets count from the table they stand in. The variations start at 32 (0x20); from there
    // the condition set is at 16 and the substitution table at 30 (0x1e). In the condition, 2000
    // and 4000 are 0.5 and 1.0 as 2.14 fixed-point numbers. Both substitution records point to the
    // same alternate feature at 18 (0x12), behind the two records of 6 bytes, so the feature index
    // alone tells them apart.
    return QByteArray::fromHex(
        "00010001000e0010001e00000020"  // header
        "0000"                          // ScriptList
        "00016c6967610008"              // FeatureList
        "00000000"                      // liga
        "0000"                          // padding
        "0000"                          // LookupList
        "000100000000000100000010"      // FeatureVariations
        "0000001e"
        "000100000006"      // ConditionSet
        "0001000020004000"  // Condition
        "000100000002"      // FeatureTableSubstitution
        "000500000012"
        "000000000012"
        "00000000");  // the alternate feature
}

TEST_F(LayoutTablesTest, SubstitutionOfAFeatureOutsideTheListIsSkipped) {
    NameGlyphs(fFont, {".notdef", "a"});
    AddWeightAxis(fFont);
    TSeenWarnings warnings;
    Read<TGSUBOpenTypeFeatureSetReader>(GsubWithBadSubstitution());
    EXPECT_TRUE(warnings.Contains("feature 5"));
    ASSERT_EQ(Set().Variations().Count(), 1);
    const TOpenTypeFeatureVariation* variation = Set().Variations()[0];
    ASSERT_EQ(variation->Conditions().Count(), 1);
    // The lower bound 0.5 becomes 650 on the weight axis.
    EXPECT_EQ(variation->Conditions()[0]->Min(), 650);
    // The record for feature 5 is gone and the one after it was still read.
    ASSERT_EQ(variation->Substitutions().Count(), 1);
    // The alternate feature is added to the set's list behind liga, which is how the substitution
    // can refer to it.
    ASSERT_EQ(Set().Features().Count(), 2);
    EXPECT_EQ(variation->Substitutions()[0]->FeatureFrom(), Set().Features()[0]);
    EXPECT_EQ(variation->Substitutions()[0]->FeatureTo(), Set().Features()[1]);
}

// Version 1.1 with FeatureVariations only for a variable font; read back, the
// variation is the same.
TEST_F(LayoutTablesTest, FeatureVariationsAreWrittenOnlyForAVariableFont) {
    NameGlyphs(fFont, {".notdef", "a"});
    for (const bool variable : {true, false}) {
        SCOPED_TRACE(variable ? "variable" : "static");
        // Each pass has a font of its own, with or without an axis, instead of the fixture's
        // container.
        TFontContainer font;
        NameGlyphs(font, {".notdef", "a"});
        if (variable) AddWeightAxis(font);
        TOpenTypeFeatureSet& set = font.FeatureSet();
        TOpenTypeFeature* liga = set.AddFeature("liga", false);
        set.AddScript("latn");
        set.Scripts()[0]->ForceLanguage(TOpenTypeLanguageTag(uint32_t(0)))->Features().Add(liga);
        // Has the same tag but is not added to the language; it is reached through the
        // substitution alone.
        TOpenTypeFeature* alternate = set.AddFeature("liga", false);
        TOpenTypeFeatureVariation* variation = set.Variations().AddVariation();
        // A condition needs an axis to refer to, so the static font gets a variation without one.
        if (variable) variation->Conditions().AddConditionUser(font.VariationAxes()[0], 650, 900);
        variation->Substitutions().AddSubstitution(liga, alternate);
        const QByteArray table = BytesOf([&](TStream& aStream) { set.SaveToFontStream(aStream); });
        TByteReader header(table);
        EXPECT_EQ(header.U16At(2), variable ? 1 : 0);
        // The word at 4 is the offset of the script list, which directly follows the header.
        // Version 1.1 adds a 32-bit offset for the variations, so the header is 14 bytes instead
        // of 10.
        EXPECT_EQ(header.U16At(4), variable ? 14 : 10);
        if (!variable) continue;
        TFontContainer again;
        NameGlyphs(again, {".notdef", "a"});
        // The container that reads the table back needs the same axis, or 650 and 900 could not be
        // recovered from the normalized range.
        AddWeightAxis(again);
        TMemoryStream stream(table);
        TGSUBOpenTypeFeatureSetReader(&again.FeatureSet()).LoadFromStream(stream);
        const TOpenTypeFeatureVariationList& read = again.FeatureSet().Variations();
        ASSERT_EQ(read.Count(), 1);
        ASSERT_EQ(read[0]->Conditions().Count(), 1);
        EXPECT_EQ(read[0]->Conditions()[0]->Min(), 650);
        EXPECT_EQ(read[0]->Conditions()[0]->Max(), 900);
        ASSERT_EQ(read[0]->Substitutions().Count(), 1);
        EXPECT_EQ(FeatureTagToStr(read[0]->Substitutions()[0]->FeatureTo()->Tag()),
                  QStringLiteral("liga"));
        // Both features carry the tag liga, so the tag alone would not show that the alternate was
        // confused with the source.
        EXPECT_NE(read[0]->Substitutions()[0]->FeatureTo(),
                  read[0]->Substitutions()[0]->FeatureFrom());
    }
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// A stand-in for the nested lookup records of context lookups: its sub-table
// holds one lookup index, resolved after the LookupList has been read.
class TNestedLookup;

class TNestedLookupSub : public TAbstractFeatureSetLookupSub {
public:
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    // Works on a copy, because reading moves the position and the reader passed in is const.
    void LoadFromFontBytes(const TByteReader& aTable) override {
        TByteReader reader = aTable;
        fIndex = reader.U16();
    }
    // Does its work once per index. A call without a list, or one after the index has been used
    // up, changes nothing.
    void ResolveLookupReferences(const TFeatureSetLookupReferenceList* aLookupList) override {
        if (aLookupList == nullptr || fIndex < 0) return;
        // Set even if no lookup is found, so a test can tell an index that led to a hole from one
        // that was never looked up.
        fResolved = true;
        if (aLookupList->ValidIndex(fIndex)) fTarget = aLookupList->Items(fIndex);
        // Used up. Without this, resolving for a second table would look the old index up in that
        // table's list and replace the target.
        fIndex = -1;
    }
    // The index as read from the table, or -1 when there is none left to resolve.
    int32_t fIndex = -1;
    bool fResolved = false;
    // The lookup found, not owned; null when the index names a hole.
    TAbstractFeatureSetLookup* fTarget = nullptr;
};

class TNestedLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::ChainingContext; }
    // Gives the reader sub-tables of the class above, whose loading and resolving the tests
    // observe.
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override {
        return std::make_unique<TNestedLookupSub>(FeatureSet(), this);
    }
    // Requires that the first sub-table exists, which holds for the lookups the tests build with a
    // word.
    TNestedLookupSub* Sub() const { return static_cast<TNestedLookupSub*>(SubTables()[0]); }
};

class NestedLookupTest : public LayoutTablesTest {
protected:
    static TLookupRegistry StandIns() {
        // Works on a copy of the regular registry, so the other lookup types behave as usual.
        TLookupRegistry lookups = LayoutLookups();
        // GSUB type 5 now makes the test's own lookup, which is why the tables below use 5 for
        // lookups with a nested index.
        lookups.AddTableOnly<TNestedLookup>(TLookupType::ltGSUB, 5);
        return lookups;
    }

    // Declared before fStandIn, which is constructed from it; members are destroyed in reverse, so
    // the registry outlasts its use there.
    TLookupRegistry fLookups = StandIns();
    TLookupRegistryStandIn fStandIn{fLookups};
};

// A GSUB whose lookups are given as (type, sub-table word or -1 for none).
QByteArray GsubWithLookups(const std::vector<std::pair<uint16_t, int32_t>>& aLookups) {
    // The header: version 1.0, no scripts, no features, and the lookup list at 10.
    TMemoryStream out;
    WriteUInt16BE(out, 1);
    WriteUInt16BE(out, 0);
    WriteUInt16BE(out, 0);
    WriteUInt16BE(out, 0);
    WriteUInt16BE(out, 10);
    const int64_t count = int64_t(aLookups.size());
    WriteUInt16BE(out, uint16_t(count));
    // Offsets count from the lookup list, and each lookup takes 10 bytes. With three lookups they
    // are 8, 18 and 28, which is 18, 28 and 38 in the whole table.
    for (int64_t i = 0; i < count; ++i)
        WriteUInt16BE(out, uint16_t(2 + 2 * count + 10 * i));
    for (const auto& [type, word] : aLookups) {
        WriteUInt16BE(out, type);
        WriteUInt16BE(out, 0);
        // A lookup without a sub-table has the count 0 but still writes the offset and a word
        // after it. This keeps all lookups at 10 bytes, which the offsets above rely on.
        WriteUInt16BE(out, word < 0 ? 0 : 1);
        WriteUInt16BE(out, 8);
        WriteUInt16BE(out, uint16_t(std::max(word, 0)));
    }
    return out.Bytes();
}

// Nested lookup indexes count in the table's own lookup list: a lookup that
// could not be made keeps its index, and a second table's indexes start again.
TEST_F(NestedLookupTest, NestedLookupIndexesCountInTheTablesOwnList) {
    NameGlyphs(fFont, {".notdef", "a"});
    // Lookup 1: an extension without sub-tables leaves a hole.
    Read<TGSUBOpenTypeFeatureSetReader>(GsubWithLookups({{5, 2}, {7, -1}, {5, 1}}));
    // Three lookups in the table, two in the set: table index 2 is now position 1, so an index
    // must not be applied to the set's list.
    ASSERT_EQ(Set().Lookups().Count(), 2);
    auto* first = dynamic_cast<TNestedLookup*>(Set().Lookups()[0]);
    auto* third = dynamic_cast<TNestedLookup*>(Set().Lookups()[1]);
    ASSERT_TRUE(first != nullptr && third != nullptr);
    EXPECT_EQ(first->Sub()->fTarget, third);
    EXPECT_TRUE(third->Sub()->fResolved);
    // It names index 1, the hole. It was looked up, as the flag shows, and must not fall on a
    // neighbour instead.
    EXPECT_EQ(third->Sub()->fTarget, nullptr);
    Read<TGSUBOpenTypeFeatureSetReader>(GsubWithLookups({{5, 0}}));
    ASSERT_EQ(Set().Lookups().Count(), 3);
    auto* second = dynamic_cast<TNestedLookup*>(Set().Lookups()[2]);
    ASSERT_NE(second, nullptr);
    // Index 0 of the second table is this lookup itself. Counted in the whole set it would have
    // been the first lookup of the first table.
    EXPECT_EQ(second->Sub()->fTarget, second);
    // Reading another table must leave links that were resolved before unchanged.
    EXPECT_EQ(first->Sub()->fTarget, third);
}

// A Lookup table outside the table, or one cut inside its header, leaves a
// hole: the reading goes on, the hole is warned of, and the lookups after it
// keep their indexes for the nested records that name them.
TEST_F(NestedLookupTest, ADamagedLookupLeavesAHole) {
    NameGlyphs(fFont, {".notdef", "a"});
    // Lookup 0 names lookup 2, and lookup 2 names lookup 1, the one that is damaged below.
    const QByteArray clean = GsubWithLookups({{5, 2}, {5, 0}, {5, 1}});
    // The offset of lookup k is the word at 12 + 2k; the Lookup tables follow
    // the three offsets, ten bytes each.
    const auto setOffset = [](QByteArray aTable, int aLookup, uint16_t aOffset) {
        // Offsets are stored high byte first. The table comes in by value, so clean stays intact
        // for the next case.
        aTable[12 + 2 * aLookup] = char(aOffset >> 8);
        aTable[13 + 2 * aLookup] = char(aOffset & 0xFF);
        return aTable;
    };
    // The intact table has 10 + 8 + 30 = 48 bytes. For the cut header the offset is 48 - 10 - 2 =
    // 36, counted from the list at 10, so lookup 1 begins at byte 46 with room for its type and
    // nothing more.
    struct TCase {
        const char* Name;
        QByteArray Table;
        const char* Warning;
    };
    // Lookup 1 outside the table; then lookup 2 at the table's last two bytes.
    const TCase cases[] = {
        {"outside", setOffset(clean, 1, 0xFFFF),
         "GSUB lookup 1 is damaged and was left out (Offset outside the table)."},
        {"cut header", setOffset(clean, 1, uint16_t(clean.size() - 10 - 2)),
         "GSUB lookup 1 is damaged and was left out"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Empties the list between the cases, as reading adds to what is there and the tests below
        // count from 0.
        Set().Lookups().Clear();
        TSeenWarnings warnings;
        Read<TGSUBOpenTypeFeatureSetReader>(c.Table);
        EXPECT_TRUE(warnings.Contains(c.Warning));
        // The damaged lookup is left out of the set, while the ones before and after it are read.
        ASSERT_EQ(Set().Lookups().Count(), 2);
        auto* first = dynamic_cast<TNestedLookup*>(Set().Lookups()[0]);
        auto* third = dynamic_cast<TNestedLookup*>(Set().Lookups()[1]);
        ASSERT_TRUE(first != nullptr && third != nullptr);
        // Index 2 still finds the last lookup, although that is at position 1 in the set.
        EXPECT_EQ(first->Sub()->fTarget, third);
        // Lookup 2 names the hole.
        EXPECT_TRUE(third->Sub()->fResolved);
        EXPECT_EQ(third->Sub()->fTarget, nullptr);
    }
}

}  // namespace
}  // namespace qm::test
