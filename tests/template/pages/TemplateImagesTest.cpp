#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include "fontdata/CharacterSelection.h"
#include "rtl/MathUtils.h"
#include "template/model/FontTemplate.h"
#include "template/pages/ImageFiles.h"
#include "template/pages/TemplateImages.h"
#include "template/pages/TemplatePainter.h"

using namespace qm;

namespace {

// Three pages of 2 x 2 cells.
std::unique_ptr<TFontTemplate> ThreePages() {
    auto t = std::make_unique<TFontTemplate>();
    t->SetName(QStringLiteral("Three"));
    t->TableColumns = 2;
    t->TableRows = 2;
    t->FSignatureColSpan = 0;
    t->Characters().AssignCharactersEx(QStringLiteral("$41-$4A"));
    return t;
}

}  // namespace

// Page 1 takes the chosen name and may replace a file; later pages get
// " page n" and never replace one; the images are Letter at 300 dpi whatever
// the margins, in the format asked for whatever the name says.
TEST(TemplateImages, SaveAsNamesAndSizes) {
    auto t = ThreePages();
    ASSERT_EQ(t->NumPages(), 3);
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("a.png"));
    TTemplatePageSetup setup;
    setup.MarginLeft = 0.3;
    setup.MarginTop = 0.2;
    const QStringList first = SaveTemplateImages(*t, 3, setup, chosen, iffPNG, 300);
    EXPECT_EQ(first, QStringList({chosen, dir.filePath(QStringLiteral("a page 2.png")),
                                  dir.filePath(QStringLiteral("a page 3.png"))}));
    for (const QString& file : first) {
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), "png");
        EXPECT_EQ(reader.size(), QSize(2550, 3300)) << file.toStdString();
    }
    const QStringList again = SaveTemplateImages(*t, 3, setup, chosen, iffPNG, 300);
    EXPECT_EQ(again, QStringList({chosen, dir.filePath(QStringLiteral("a page 2 1.png")),
                                  dir.filePath(QStringLiteral("a page 3 1.png"))}));
    EXPECT_EQ(TemplateImageFileName(dir.filePath(QStringLiteral("a.png")), 2),
              dir.filePath(QStringLiteral("a page 2 2.png")));
    EXPECT_EQ(TemplateImageFileName(dir.filePath(QStringLiteral("noext")), 2),
              dir.filePath(QStringLiteral("noext page 2")));

    const QString bmpName = dir.filePath(QStringLiteral("b.bmp"));
    SaveTemplateImages(*t, 1, setup, bmpName, iffPNG, 300);
    QFile file(bmpName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4).startsWith("\x89PNG"));

    // The page is painted at 300 dpi, not stretched: a grid line is a few
    // pixels wide, dark, at the painter's place.
    const QImage page = PaintTemplatePageImage(*t, 2, 3, setup, 300);
    EXPECT_EQ(page.dotsPerMeterX(), 11811);
    const double left = Round(0.3 * 2540) * 300 / 2540.0;
    EXPECT_LT(qGray(page.pixel(int(left) + 1, 1700)), 100);
    EXPECT_EQ(qGray(page.pixel(int(left) - 3, 1700)), 255);
}
