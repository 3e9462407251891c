// The positioning dialog: its values in and out, read-only templates, and the
// lines its previews paint.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <memory>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/dialogs/GuidelineRatioForm.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/TemplatePainter.h"

namespace qm {
namespace {

constexpr QSize kPreview(120, 245);

// Rows where the frame's left column (inside the outline) is black: the
// lines drawn across the preview. Labels are centred and never reach it.
std::vector<int> LineRows(void (*aDraw)(QPainter&, const QSize&, const TGuidelineRatios&),
                          const TGuidelineRatios& aRatios) {
    QImage image(kPreview, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        aDraw(painter, kPreview, aRatios);
    }
    std::vector<int> rows;
    for (int y = 6; y < kPreview.height() - 6; ++y)
        if (qGray(image.pixel(9, y)) < 100) rows.push_back(y);
    return rows;
}

TEST(GuidelineRatio, CellPreviewLines) {
    // The frame is 108 x 235 from (6, 5); a top caption band of 20 % takes 47.
    struct TCase {
        const char* Name;
        int32_t Caption;
        int32_t Bands[5];
        std::vector<int> Rows;
    };
    const TCase cases[] = {
        // Bands 24:12:20:14:10 of the 188 pixels below the caption (top 52).
        {"defaults", 0, {24, 12, 20, 14, 10}, {52, 52 + 56, 52 + 85, 52 + 132, 52 + 164}},
        // No ascender band: the first line is the x-height.
        {"no ascender", 0, {0, 12, 20, 14, 10}, {52, 52 + 40, 52 + 107, 52 + 154}},
        {"zero total", 0, {0, 0, 0, 0, 0}, {52}},
        {"no caption", 4, {1, 0, 0, 0, 1}, {5 + 118}},
        {"zero total, no caption", 4, {0, 0, 0, 0, 0}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGuidelineRatios ratios;
        ratios.CellCaptionPosition = c.Caption;
        ratios.CellRatioHeaderAscender = c.Bands[0];
        ratios.CellRatioAscenderxHeight = c.Bands[1];
        ratios.CellRatioxHeightBaseline = c.Bands[2];
        ratios.CellRatioBaselineDescender = c.Bands[3];
        ratios.CellRatioDescenderBottom = c.Bands[4];
        const auto draw = [](QPainter& aPainter, const QSize& aSize,
                             const TGuidelineRatios& aRatios) {
            DrawCellPreview(aPainter, aSize, aRatios, 10);
        };
        EXPECT_EQ(LineRows(draw, ratios), c.Rows);
    }
}

TEST(GuidelineRatio, PagePreviewLine) {
    struct TCase {
        int32_t Top, Bottom;
        std::vector<int> Rows;
    };
    const TCase cases[] = {{1, 15, {5 + 15}}, {0, 15, {}}, {15, 0, {}}, {1, 1, {5 + 118}}};
    for (const TCase& c : cases) {
        TGuidelineRatios ratios;
        ratios.PageRatioTopHeader = c.Top;
        ratios.PageRatioHeaderBottom = c.Bottom;
        EXPECT_EQ(LineRows(DrawPagePreview, ratios), c.Rows) << c.Top << ":" << c.Bottom;
    }
}

TEST(GuidelineRatio, RevertAndOk) {
    TFontTemplate t;
    t.PageRatioTopHeader = 5;
    t.CellCaptionPosition = 4;
    t.CellRatioCaption = 33.5;
    t.CellRatioHeaderAscender = 0;
    TGuidelineRatioForm form(t, t.TableColumns, nullptr);
    form.Initialize();
    form.show();
    form.grab().save(test::ArtifactPath(QStringLiteral("positioning.png")));
    form.Finalize();
    EXPECT_EQ(t.CellCaptionPosition, 4);
    EXPECT_DOUBLE_EQ(t.CellRatioCaption, 33.5);
    form.findChild<QPushButton*>(QStringLiteral("btnRevert"))->click();
    form.Finalize();
    EXPECT_EQ(t.PageRatioTopHeader, 1);
    EXPECT_EQ(t.PageRatioHeaderBottom, 15);
    EXPECT_EQ(t.CellCaptionPosition, 0);
    EXPECT_DOUBLE_EQ(t.CellRatioCaption, 20);
    EXPECT_EQ((std::vector<int32_t>{t.CellRatioHeaderAscender, t.CellRatioAscenderxHeight,
                                    t.CellRatioxHeightBaseline, t.CellRatioBaselineDescender,
                                    t.CellRatioDescenderBottom}),
              (std::vector<int32_t>{24, 12, 20, 14, 10}));
}

// What the dialog changes moves the printed page: a larger header share and a
// taller x-height band put the grid and every cell's baseline lower.
TEST(GuidelineRatio, ItsValuesMoveTheHeaderAndTheBaselineOfThePrintedPage) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    t->ReadOnly = false;
    const auto layout = [&] {
        QImage image(255, 330, QImage::Format_RGB32);  // Letter at 30 dpi
        QPainter painter(&image);
        painter.scale(30 / 2540.0, 30 / 2540.0);
        const TPaintedPage page =
            PaintTemplatePage(painter, *t, 1, tpkTemplatePage, 1, TTemplatePageSetup());
        const TPaintedCell& cell = page.Cells.at(0);
        return std::pair{page.HeaderHeight / page.Page.height(),
                         (cell.GuideY[glBaseline] - cell.Cell.top()) / page.CellHeight};
    };
    TGuidelineRatioForm form(*t, t->TableColumns, nullptr);
    form.Initialize();
    form.findChild<QPushButton*>(QStringLiteral("btnRevert"))->click();
    form.Finalize();
    const auto [header, baseline] = layout();
    // 1 of 16 for the header; the caption takes the top 20 % and the
    // baseline lies 24 + 12 + 20 of 80 band units below it.
    EXPECT_NEAR(header, 1.0 / 16, 0.002);
    EXPECT_NEAR(baseline, 0.2 + 0.8 * 56 / 80, 0.01);

    form.findChild<QSpinBox*>(QStringLiteral("sePageTopHeader"))->setValue(3);
    form.findChild<QSpinBox*>(QStringLiteral("sexHeightBaseline"))->setValue(40);
    form.Finalize();
    const auto [higherHeader, lowerBaseline] = layout();
    EXPECT_NEAR(higherHeader, 3.0 / 18, 0.002);
    EXPECT_NEAR(lowerBaseline, 0.2 + 0.8 * 76 / 100, 0.01);
}

// A caption band at the side widens with the columns on the printed page, so
// that a code's number fits across a narrow cell; the preview shows it as
// printed, at 25 columns far wider than the ratio alone.
TEST(GuidelineRatio, SideBandsShowAsPrinted) {
    for (const int32_t position : {1, 3}) {
        SCOPED_TRACE(position);
        std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
        t->ReadOnly = false;
        t->TableColumns = 25;
        t->CellCaptionPosition = position;
        t->CellRatioCaption = 5;
        QImage paper(255, 330, QImage::Format_RGB32);  // Letter at 30 dpi
        QPainter pagePainter(&paper);
        pagePainter.scale(30 / 2540.0, 30 / 2540.0);
        const TPaintedCell printed =
            PaintTemplatePage(pagePainter, *t, 1, tpkTemplatePage, 1, TTemplatePageSetup())
                .Cells.at(0);
        const double printedShare = printed.Band.width() / printed.Cell.width();
        ASSERT_GT(printedShare, 0.2);

        TGuidelineRatioForm form(*t, t->TableColumns, nullptr);
        form.Initialize();
        form.show();
        if (position == 1)
            form.grab().save(test::ArtifactPath(QStringLiteral("positioning-25-columns.png")));
        const QImage preview = form.CellPreview()->grab().toImage();
        // Along a row just inside the frame's top: the frame's sides and the
        // band's line.
        std::vector<int> lines;
        for (int x = 0; x < preview.width(); ++x)
            if (qGray(preview.pixel(x, 7)) < 100) lines.push_back(x);
        ASSERT_EQ(lines.size(), 3u);
        const double frameWidth = preview.width() - 12;
        const double band = position == 1 ? lines[1] - lines[0] : lines[2] - lines[1];
        EXPECT_NEAR(band / frameWidth, printedShare, 2 / frameWidth);
    }
}

// The caption's spin box shows two decimals; OK keeps a stored ratio that
// nobody touched as it was, and takes what the user set.
TEST(GuidelineRatio, AnUntouchedCaptionRatioKeepsItsDecimals) {
    TFontTemplate t;
    t.CellRatioCaption = 33.333;
    TGuidelineRatioForm form(t, t.TableColumns, nullptr);
    form.Initialize();
    form.Finalize();
    EXPECT_DOUBLE_EQ(t.CellRatioCaption, 33.333);
    form.findChild<QDoubleSpinBox*>(QStringLiteral("seCaptionRatio"))->setValue(40.5);
    form.Finalize();
    EXPECT_DOUBLE_EQ(t.CellRatioCaption, 40.5);
}

TEST(GuidelineRatio, BuiltInTemplatesStayAsTheyAre) {
    std::unique_ptr<TFontTemplate> builtIn(TFontTemplates::CreateSignatures());
    ASSERT_TRUE(builtIn->ReadOnly);
    builtIn->PageRatioTopHeader = 2000;  // beyond what the spin box takes
    TGuidelineRatioForm form(*builtIn, builtIn->TableColumns, nullptr);
    form.Initialize();
    for (QWidget* control : form.findChildren<QWidget*>()) {
        const QString name = control->objectName();
        if (name.startsWith("se") || name == "cbCaptionPosition" || name == "btnRevert") {
            EXPECT_FALSE(control->isEnabled()) << name.toStdString();
        }
        if (name == "btnOk" || name == "btnCancel" || name == "btnHelp") {
            EXPECT_TRUE(control->isEnabled()) << name.toStdString();
        }
    }
    form.Finalize();
    EXPECT_EQ(builtIn->PageRatioTopHeader, 2000);
}

}  // namespace
}  // namespace qm
