// Which glyphs an export writes, and the static fonts it makes from a font with
// masters: a single instance at any layer, one file per master or per named
// instance, each with a STAT table for its axes and no variation data.

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "rtl/Streams.h"
#include "support/ExportedFontChecks.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {
namespace {

using test::AddContour;
using test::ExpectSoundFont;

// What the Python font library reads from a written font: the advance and
// glyf width of "A", whether fvar is there, the STAT axis tags, name ID 2.
QString Summary(const QString& aPath) {
    const test::ProcessResult result = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
name = f.getBestCmap()[0x41]
g = f["glyf"][name]
stat = [a.AxisTag for a in f["STAT"].table.DesignAxisRecord.Axis] if "STAT" in f else None
print(f["hmtx"][name][0], g.xMax - g.xMin, "fvar" in f, stat, f["name"].getDebugName(2))
)"),
                                                       {aPath});
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QString::fromUtf8(result.StdOut).trimmed();
}

class ExportInstancesTest : public test::TExporterTest {
protected:
    // "My Hand" on a weight axis: Regular (400, the default) and Bold (900),
    // "A" 500 wide with advance 600 in Regular, 700 and 800 in Bold, and a
    // named instance for each master plus Medium (650), which is not included.
    std::unique_ptr<TFontContainer> MakeTwoMasterFont() {
        auto font = std::make_unique<TFontContainer>();
        font->Init(false, 0);
        font->GlobalMetrics().FontName().SetDefaultName(QStringLiteral("My Hand"));
        TVariationAxis* axis = font->AddVariationAxis(-1, false);
        axis->InitByTag(TTag("wght"));
        axis->minValue = 400;
        axis->defaultValue = 400;
        axis->maxValue = 900;
        TFontMaster* regular = font->FontMasters().DefaultMaster();
        regular->SetCoordinates(Coordinates(400));
        regular->SetName(QStringLiteral("Regular"));
        TFontMaster* bold = font->FontMasters().AddMaster();
        bold->SetCoordinates(Coordinates(900));
        bold->SetName(QStringLiteral("Bold"));
        TGlyphContainer* a = test::AddMappedGlyph(*font, QStringLiteral("A"), 0x41);
        for (auto [master, width] : {std::pair{regular, 500.0}, std::pair{bold, 700.0}}) {
            TGlyphLayerMaster* layer = a->Layers().ForceMaster(master, false);
            AddContour(*layer->Outline(), {{0, 0}, {0, 700}, {width, 700}, {width, 0}});
            layer->Metrics()->InitAW(width + 100);
        }
        font->VarInstances().Clear();
        for (auto [name, weight, include] :
             {std::tuple{"Regular", 400.0f, true}, std::tuple{"Bold", 900.0f, true},
              std::tuple{"Medium", 650.0f, false}}) {
            TVarInstance* instance = font->VarInstances().AddInstance();
            instance->Coordinates().Assign(Coordinates(weight));
            instance->StyleName().SetDefaultName(QString::fromLatin1(name));
            instance->SetInclude(include);
        }
        font->MastersChanged();
        return font;
    }

    static TVarCoordinates Coordinates(float aWeight) {
        TVarCoordinates coordinates;
        coordinates.Add(aWeight);
        return coordinates;
    }
};

// Only the glyphs whose export options hold eoAll or the export's own option
// are written; a composite keeps the outline of a member that is left out.
TEST_F(ExportInstancesTest, GlyphExportOptionsChooseTheGlyphs) {
    fSettings->FontExportExcludeUnusedGlyphs = false;
    fSettings->FontExportForceNotdef = true;
    struct TCase {
        const char* Name;
        TGlyphExportOption Option;
        bool WebGlyph, DesktopGlyph;
    };
    const TCase cases[] = {
        {"only glyphs for every export", eoAll, false, false},
        {"desktop", eoDesktop, false, true},
        {"web", eoWeb, true, false},
        {"beyond the stored bits", TGlyphExportOption(20), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TFontContainer> font = test::MakeFont();
        // A .notdef of the web export only gives way to a new one elsewhere.
        font->Items(0)->SetExportOptions({eoWeb});
        TGlyphContainer* web = test::AddMappedGlyph(*font, QStringLiteral("web"), 0x57);
        AddContour(*web->MainOutline(), {{0, 0}, {0, 100}, {100, 100}});
        web->SetExportOptions({eoWeb});
        TGlyphContainer* desktop = test::AddMappedGlyph(*font, QStringLiteral("desk"), 0x44);
        test::AddMember(*desktop->MainOutline(), web, 10, 0);
        desktop->SetExportOptions({eoDesktop, eoReserved8});
        fOptions.ExportOption = c.Option;
        TOpenTypeExporter exporter(font.get(), &fOptions);
        const QString path = QDir(test::TempDir()).filePath(QStringLiteral("x.ttf"));
        exporter.ExportToFile(path);
        ExpectSoundFont(path);
        TFontContainer& prepared = exporter.PreparedFont();
        EXPECT_EQ(prepared.GlyphIndexByCodepoint(0x57) > 0, c.WebGlyph);
        EXPECT_EQ(prepared.GlyphIndexByCodepoint(0x44) > 0, c.DesktopGlyph);
        TGlyphContainer* kept = nullptr;
        if (prepared.GlyphByName(QStringLiteral("desk"), kept) && !c.WebGlyph) {
            EXPECT_FALSE(kept->MainOutline()->HasComposites());
            EXPECT_EQ(kept->MainOutline()->NumberOfContours(), 1);
        }
        EXPECT_EQ(prepared.GlyphIndexByCodepoint(0x41) > 0, true);
        EXPECT_EQ(prepared.GlyphIndexByName(QStringLiteral(".notdef")), 0);
        EXPECT_EQ(test::GlyphNamesOf(prepared).count(QStringLiteral(".notdef")), 1);
        EXPECT_TRUE(prepared.Items(0)->MainOutline()->HasContours());
    }

    // A font whose only glyph belongs to another export has nothing to write
    // (unless a .notdef is made for it).
    fSettings->FontExportForceNotdef = false;
    TFontContainer font;
    font.AddGlyph()->SetExportOptions({eoWeb});
    fOptions.ExportOption = eoDesktop;
    TOpenTypeExporter exporter(&font, &fOptions);
    TMemoryStream stream;
    EXPECT_EQ(test::MessageOf([&] { exporter.ExportToStream(stream); }),
              QStringLiteral("FontException: There are no glyphs included for this export. "
                             "Can't save font files without glyphs."));
}

// A single instance at a master other than the default is a static font with
// that master's outlines and metrics and a STAT table for its axis.
TEST_F(ExportInstancesTest, SingleInstanceAtAnotherMasterIsAStaticFont) {
    std::unique_ptr<TFontContainer> font = MakeTwoMasterFont();
    const QByteArray before = test::Written([&](TStream& s) { font->SaveToProjectStreamEx(s); });
    fOptions.ExportVar = evSingleInstance;
    const QString folder = test::TempDir();
    struct TCase {
        TFontMaster* Layer;
        const char* File;
        const char* Summary;
    };
    const TCase cases[] = {
        {nullptr, "MyHand-Regular.ttf", "600 500 False ['wght'] Regular"},
        {font->FontMasters().FindByName(QStringLiteral("Bold")), "MyHand-Bold.ttf",
         "800 700 False ['wght'] Bold"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        TOpenTypeExporter exporter(font.get(), &fOptions, c.Layer);
        exporter.ExportToFolder(folder);
        const QString path = QDir(folder).filePath(QString::fromLatin1(c.File));
        ASSERT_TRUE(QFileInfo::exists(path));
        ExpectSoundFont(path);
        EXPECT_EQ(Summary(path), QString::fromLatin1(c.Summary));
        EXPECT_FALSE(exporter.PreparedFont().IsVariable());
    }
    // The caller's font is untouched.
    EXPECT_EQ(test::Written([&](TStream& s) { font->SaveToProjectStreamEx(s); }), before);
}

// A folder export of every master or of every included named instance writes
// one static font per master or instance, each named after its style.
TEST_F(ExportInstancesTest, FolderExportsWriteAFontPerMasterOrInstance) {
    struct TCase {
        TExportVar Var;
        QStringList Files;
        QStringList Summaries;
    };
    const TCase cases[] = {
        {evAllMasters,
         {QStringLiteral("MyHand-Bold.ttf"), QStringLiteral("MyHand-Regular.ttf")},
         {QStringLiteral("800 700 False ['wght'] Bold"),
          QStringLiteral("600 500 False ['wght'] Regular")}},
        {evAllInstances,
         {QStringLiteral("MyHand-Bold.ttf"), QStringLiteral("MyHand-Regular.ttf")},
         {QStringLiteral("800 700 False ['wght'] Bold"),
          QStringLiteral("600 500 False ['wght'] Regular")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Var));
        std::unique_ptr<TFontContainer> font = MakeTwoMasterFont();
        fOptions.ExportVar = c.Var;
        const QString folder = test::TempDir();
        TOpenTypeExporter exporter(font.get(), &fOptions);
        std::vector<int32_t> progress;
        exporter.fOnProgress = [&](TObjectEx*, const QString&, int32_t aPercentage, bool) {
            progress.push_back(aPercentage);
        };
        exporter.ExportToFolder(folder);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), c.Files);
        for (qsizetype i = 0; i < c.Files.size(); ++i) {
            ExpectSoundFont(QDir(folder).filePath(c.Files[i]));
            EXPECT_EQ(Summary(QDir(folder).filePath(c.Files[i])), c.Summaries[i]);
        }
        // Progress runs once over all files of the call.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_LE(progress.back(), 100);
    }

    // An included instance between the masters gets interpolated outlines.
    std::unique_ptr<TFontContainer> font = MakeTwoMasterFont();
    font->VarInstances().Items(2)->SetInclude(true);
    fOptions.ExportVar = evAllInstances;
    const QString folder = test::TempDir();
    TOpenTypeExporter exporter(font.get(), &fOptions);
    exporter.ExportToFolder(folder);
    ExpectSoundFont(QDir(folder).filePath(QStringLiteral("MyHand-Medium.ttf")));
    EXPECT_EQ(Summary(QDir(folder).filePath(QStringLiteral("MyHand-Medium.ttf"))),
              QStringLiteral("700 600 False ['wght'] Medium"));
}

// A file of all masters is one variable font; a stream takes only a single
// instance or a variable font.
TEST_F(ExportInstancesTest, AllMastersInOneFileMakeAVariableFont) {
    std::unique_ptr<TFontContainer> font = MakeTwoMasterFont();
    const QString folder = test::TempDir();
    fOptions.ExportVar = evAllMasters;
    {
        TOpenTypeExporter exporter(font.get(), &fOptions);
        const QString path = QDir(folder).filePath(QStringLiteral("x.ttf"));
        exporter.ExportToFile(path);
        EXPECT_EQ(fOptions.ExportVar, evVariable);
        ExpectSoundFont(path);
        EXPECT_EQ(Summary(path), QStringLiteral("600 500 True ['wght'] Regular"));
    }
    fOptions.ExportVar = evAllMasters;
    TOpenTypeExporter exporter(font.get(), &fOptions);
    TMemoryStream stream;
    EXPECT_EQ(test::MessageOf([&] { exporter.ExportToStream(stream); }),
              QStringLiteral("Exception: This ExportVar is not supported!"));
    EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
}  // namespace qm
