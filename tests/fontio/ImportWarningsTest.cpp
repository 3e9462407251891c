// Damaged parts of a font that an import reads past: each leaves its glyph or
// table out and says so in the import's warnings, naming the glyph or table.
// The fonts are made by broken_fonts.py beside this file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "support/ExternalTools.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

class ImportWarningsTest : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_PYTHON_MODULE("fontTools"); }

    // Imports the damaged font of aKind.
    void Import(const char* aKind) {
        const QString file = fDir.filePath(QString::fromLatin1(aKind));
        const ProcessResult built =
            RunProcess(PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tests/fontio/broken_fonts.py"),
                                      QString::fromLatin1(aKind), file});
        ASSERT_EQ(built.ExitCode, 0) << built.StdErr.toStdString();
        fFont = std::make_unique<TFontContainer>();
        fImporter = std::make_unique<TOpenTypeImporter>(fFont.get());
        fImporter->SetFixGlyphNames(fgnNever);
        fImporter->ImportFromFile(file);
    }
    qsizetype Contours(qsizetype aGlyph) {
        return fFont->Items(aGlyph)->MainOutline()->Elements().OutlineContours().Count();
    }

    QTemporaryDir fDir;
    std::unique_ptr<TFontContainer> fFont;
    std::unique_ptr<TOpenTypeImporter> fImporter;
};

TEST_F(ImportWarningsTest, ADamagedGlyphIsLeftEmptyAndNamed) {
    const struct {
        const char* Kind;
        QString Warning;
    } cases[] = {
        {"glyf",
         "Glyph index 2 was left empty: its glyf record is damaged (Simple Glyph with 0 number "
         "of points)"},
        // Before, the number cut short was read as complete and B kept its square.
        {"cff",
         "Glyph index 2 was left empty: its CFF charstring is damaged (A charstring ends inside "
         "an operand or a hint mask.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        ASSERT_NO_FATAL_FAILURE(Import(c.Kind));
        EXPECT_EQ(fImporter->Warnings(), QStringList{c.Warning});
        ASSERT_EQ(fFont->Count(), 4);
        for (const qsizetype glyph : {0, 1, 3})
            EXPECT_EQ(Contours(glyph), 1) << glyph;
        EXPECT_EQ(Contours(2), 0);
        EXPECT_EQ(fFont->Items(2)->Name(), "B");
    }
}

// HVAR of a later version is not read as this one: the masters keep the
// default advances, as without HVAR.
TEST_F(ImportWarningsTest, AnHVAROfAnotherVersionIsNamedAndLeftOut) {
    ASSERT_NO_FATAL_FAILURE(Import("hvar"));
    EXPECT_TRUE(fImporter->Warnings().contains(
        "Unknown HVAR table version (2.0); its variations were not read."))
        << fImporter->Warnings().join('\n').toStdString();
    ASSERT_EQ(fFont->FontMasters().Count(), 2);
    for (TGlyphContainer* glyph : *fFont)
        for (const TGlyphLayerMaster* layer : glyph->Layers())
            EXPECT_EQ(layer->Metrics()->ValueAW(), glyph->DefaultMetrics()->ValueAW())
                << glyph->Name().toStdString();
    EXPECT_EQ(fFont->Items(1)->DefaultMetrics()->ValueAW(), 600);
}

// A maxp that claims 65,535 glyphs where loca holds four (OTS refuses such a
// font, fontTools calls its loca corrupt) gives the four glyphs loca holds,
// not tens of thousands of empty ones.
TEST_F(ImportWarningsTest, AGlyphCountBeyondLocaIsCut) {
    ASSERT_NO_FATAL_FAILURE(Import("maxp"));
    EXPECT_TRUE(fImporter->Warnings().contains(
        "maxp claims 65535 glyphs, but the loca table holds 4; only those were read."))
        << fImporter->Warnings().join('\n').toStdString();
    ASSERT_EQ(fFont->Count(), 4);
    for (qsizetype glyph = 0; glyph < 4; ++glyph)
        EXPECT_EQ(Contours(glyph), 1) << glyph;
    EXPECT_EQ(fFont->Items(2)->Name(), "B");
}

}  // namespace
}  // namespace qm::test
