/*
 * Checks the export options both as the plain class constructs them and as they are read from
 * settings. The reading tests fill an in-memory ini, build TIniFileTTFExportOptions from it and a
 * section name, then compare the resulting fields. A missing key, a number outside the known
 * choices and a switch in a second, shared section are tested apart, since each reaches its value
 * differently.
 */
#include <gtest/gtest.h>

#include "fontio/export/ExportOptions.h"
#include "rtl/IniFiles.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

const QString kSection = QStringLiteral("options.ttf");

TEST(ExportOptionsTest, CreateGivesTheDocumentedDefaults) {
    TCustomTTFExportOptions options;
    EXPECT_EQ(options.IncludeGlyphNames, gnsNone);
    EXPECT_FALSE(options.ExportAsCFF);
    EXPECT_EQ(options.ComponentAction, comNoChange);
    EXPECT_EQ(options.IncludeHinting, tsvDefault);
    EXPECT_EQ(options.ColorFormat, cfNone);
    EXPECT_TRUE(options.AutoCalcs.IsEmpty());
    EXPECT_EQ(options.ExportOption, eoAll);
    EXPECT_EQ(options.ExportVar, evVariable);
    EXPECT_EQ(options.ExistingFiles, efaRenameExisting);
    EXPECT_EQ(options.GetFileExtension(), QStringLiteral(".ttf"));
    options.ExportAsCFF = true;
    EXPECT_EQ(options.GetFileExtension(), QStringLiteral(".otf"));
}

// Reading an empty section does not leave the plain class's defaults in place: components become
// comDecomposeScaled instead of comNoChange, hinting tsvNever instead of tsvDefault, and four
// automatic calculations are on instead of none.
TEST(ExportOptionsTest, SectionWithoutKeys) {
    TMemIniFile ini;
    TIniFileTTFExportOptions options(ini, kSection);
    EXPECT_EQ(options.ExportVar, evVariable);
    EXPECT_FALSE(options.ExportAsCFF);
    EXPECT_EQ(options.ComponentAction, comDecomposeScaled);
    EXPECT_EQ(options.ContourAction, conNoChange);
    EXPECT_EQ(options.ColorFormat, cfNone);
    EXPECT_EQ(options.IncludeGlyphNames, gnsNone);
    EXPECT_EQ(options.IncludeHinting, tsvNever);
    EXPECT_EQ(options.OpenContours, ocClose);
    EXPECT_EQ(options.Folder, QString());
    EXPECT_EQ(options.ExistingFiles, efaRenameExisting);
    EXPECT_EQ(options.WOFFVersions, 0);
    EXPECT_EQ(options.AutoCalcs,
              TExportAutoCalcs({eacModified, eacCharRanges, eacExtendedNames, eacFamilyNames}));
}

TEST(ExportOptionsTest, KeysMapToValues) {
    struct Case {
        const char* Key;
        const char* Value;
        std::function<bool(const TIniFileTTFExportOptions&)> Check;
    };
    using O = const TIniFileTTFExportOptions&;
    // Numbers outside the choices fall back per key. For instances 9, components 7 and color 5 the
    // result equals that of a missing key, but hinting 3 gives tsvDefault where a missing hinting
    // key gives tsvNever.
    const std::vector<Case> cases{
        {"instances", "1", [](O o) { return o.ExportVar == evAllMasters; }},
        {"instances", "3", [](O o) { return o.ExportVar == evSingleInstance; }},
        {"instances", "4", [](O o) { return o.ExportVar == evFromAxisValues; }},
        {"instances", "9", [](O o) { return o.ExportVar == evVariable; }},
        {"outlinefmt", "1", [](O o) { return o.ExportAsCFF; }},
        {"components", "4", [](O o) { return o.ComponentAction == comDecomposeAll; }},
        {"components", "7", [](O o) { return o.ComponentAction == comDecomposeScaled; }},
        {"color", "1", [](O o) { return o.ColorFormat == cfCOLR; }},
        {"color", "2", [](O o) { return o.ColorFormat == cfSVG; }},
        {"color", "3", [](O o) { return o.ColorFormat == cfSVGCPAL; }},
        {"color", "4", [](O o) { return o.ColorFormat == cfBoth; }},
        {"color", "5", [](O o) { return o.ColorFormat == cfNone; }},
        {"hinting", "1", [](O o) { return o.IncludeHinting == tsvAlways; }},
        {"hinting", "2", [](O o) { return o.IncludeHinting == tsvDefault; }},
        {"hinting", "3", [](O o) { return o.IncludeHinting == tsvDefault; }},
        {"psnames", "2", [](O o) { return o.IncludeGlyphNames == gnsProduction; }},
        {"opencontours", "3", [](O o) { return o.OpenContours == ocDoubleStroke; }},
        {"path", "/tmp/fonts", [](O o) { return o.Folder == QStringLiteral("/tmp/fonts"); }},
        {"files", "3", [](O o) { return o.ExistingFiles == efaForceUnique; }},
        {"versions", "2", [](O o) { return o.WOFFVersions == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        // A fresh ini for each case keeps one case's key from deciding the next one's result.
        TMemIniFile ini;
        ini.WriteString(kSection, QLatin1String(c.Key), QLatin1String(c.Value));
        EXPECT_TRUE(c.Check(TIniFileTTFExportOptions(ini, kSection)));
    }
}

// The switches edit the set that an ini without keys gives. Here automodified=false drops
// eacModified, autocalcnaming2=false drops eacFamilyNames and autometrics=true adds eacMetrics,
// while the two untouched entries stay.
TEST(ExportOptionsTest, SharedSectionSwitchesAutomaticCalculations) {
    TMemIniFile ini;
    const QString shared = QStringLiteral("options");
    ini.WriteBool(shared, QStringLiteral("automodified"), false);
    ini.WriteBool(shared, QStringLiteral("autocalcnaming2"), false);
    ini.WriteBool(shared, QStringLiteral("autometrics"), true);
    TIniFileTTFExportOptions options(ini, kSection);
    EXPECT_EQ(options.AutoCalcs, TExportAutoCalcs({eacCharRanges, eacExtendedNames, eacMetrics}));
}

}  // namespace
}  // namespace qm
