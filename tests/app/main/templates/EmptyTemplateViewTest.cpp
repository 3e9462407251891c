// The empty template view on the offscreen platform: printing through the
// print seam into PDFs, Save As through the save seam, paging.
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include "AppTestSupport.h"
#include "app/desktop/DialogSeams.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/templates/ImageSaveDialog.h"
#include "app/main/templates/TemplatePrinting.h"
#include "core/settings/AppSettings.h"
#include "fontdata/CharacterSelection.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "support/ExternalTools.h"
#include "support/ReproducibleGeneration.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemplatePages.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/ImageFiles.h"
#include "template/pages/TemplatePainter.h"

namespace qm {
namespace {

using test::ProcessResult;
using test::RunProcess;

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

// What the print dialog is answered with.
struct TDialogAnswer {
    bool Accept = true;
    QPrinter::PrintRange Range = QPrinter::AllPages;
    int From = 0, To = 0;
    int Copies = 1;
    bool Collate = true;
    // A4 with margins the printer cannot print into, in millimetres; 0 keeps
    // the view's paper.
    double PrinterMargin = 0;
};

class EmptyTemplateViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fSettings.PrintFirstTime = false;
        fSettings.PrintGuideLinesPage = false;
        SetPrintDialogProc([this](QPrinter& aPrinter, int aMin, int aMax, QWidget*) {
            fDialogMin = aMin;
            fDialogMax = aMax;
            ++fDialogs;
            if (!fAnswer.Accept) return false;
            aPrinter.setOutputFormat(QPrinter::PdfFormat);
            aPrinter.setOutputFileName(fPdf);
            aPrinter.setPrintRange(fAnswer.Range);
            if (fAnswer.Range == QPrinter::PageRange) aPrinter.setFromTo(fAnswer.From, fAnswer.To);
            aPrinter.setCopyCount(fAnswer.Copies);
            aPrinter.setCollateCopies(fAnswer.Collate);
            if (fAnswer.PrinterMargin > 0) {
                const double m = fAnswer.PrinterMargin;
                aPrinter.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                   QMarginsF(m, m, m, m), QPageLayout::Millimeter));
            }
            return true;
        });
    }
    void TearDown() override {
        SetPrintDialogProc(nullptr);
        SetSaveDialogProc(nullptr);
    }

    QString Info(const QString& aPdf) {
        const ProcessResult info = RunProcess(QStringLiteral("pdfinfo"), {aPdf});
        EXPECT_EQ(info.ExitCode, 0) << info.StdErr.toStdString();
        return QString::fromUtf8(info.StdOut);
    }
    // The text of every page of the PDF.
    QStringList PageTexts(const QString& aPdf) {
        const ProcessResult text = RunProcess(
            QStringLiteral("pdftotext"), {QStringLiteral("-layout"), aPdf, QStringLiteral("-")});
        EXPECT_EQ(text.ExitCode, 0) << text.StdErr.toStdString();
        QStringList pages = QString::fromUtf8(text.StdOut).split(u'\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }
    // Which sheet every page is: "1".."n" for template pages, "G" for the
    // underlay, "I" for the instruction page.
    QStringList Sheets(const QString& aPdf) {
        QStringList result;
        const QRegularExpression page(QStringLiteral("Page (\\d+) of \\d+"));
        for (const QString& text : PageTexts(aPdf)) {
            const QRegularExpressionMatch m = page.match(text);
            if (m.hasMatch())
                result << m.captured(1);
            else if (text.contains(QStringLiteral("Guidelines")))
                result << QStringLiteral("G");
            else if (text.contains(QStringLiteral("Instructions")))
                result << QStringLiteral("I");
            else
                result << QStringLiteral("?");
        }
        return result;
    }

    TAppSettings fSettings;
    QTemporaryDir fDir;
    QString fPdf = fDir.filePath(QStringLiteral("job.pdf"));
    TDialogAnswer fAnswer;
    int fDialogs = 0, fDialogMin = -1, fDialogMax = -1;
};

// A job is a PDF on Letter named after its title; pages repeat for copies by
// the collation rule when the printer makes no copies itself; a range prints
// its template pages and the extra pages whatever the range.
// The logo chosen in the options heads every printed page in its own shape;
// without one the built-in square logo does.
TEST(TemplateLogo, TheOptionsLogoHeadsThePrintedPage) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("logo.png"));
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(QColor(255, 0, 0));
    ASSERT_TRUE(wide.save(file));
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const auto paint = [&](const TAppSettings& aSettings, int& aRedPixels) {
        TTemplatePageSetup setup = TTemplatePageSetup::FromSettings(aSettings);
        setup.Logo = LoadTemplateLogo(aSettings);
        QImage page(850, 1100, QImage::Format_RGB32);  // Letter at 100 dpi
        page.fill(Qt::white);
        QPainter painter(&page);
        const double scale = 100 / 2540.0;
        painter.scale(scale, scale);
        const TPaintedPage painted = PaintTemplatePage(painter, *t, 1, tpkTemplatePage, 1, setup);
        painter.end();
        aRedPixels = 0;
        const QRect logo =
            QRectF(painted.LogoRect.topLeft() * scale, painted.LogoRect.bottomRight() * scale)
                .toAlignedRect();
        for (int y = logo.top(); y <= logo.bottom(); ++y)
            for (int x = logo.left(); x <= logo.right(); ++x) {
                const QColor c = page.pixelColor(x, y);
                aRedPixels += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return painted.LogoRect;
    };
    TAppSettings own;
    own.TemplateLogoFilename = file;
    int red = 0, builtInRed = 0;
    const QRectF ownRect = paint(own, red);
    const QRectF builtIn = paint(TAppSettings(), builtInRed);
    ASSERT_FALSE(ownRect.isEmpty());
    ASSERT_FALSE(builtIn.isEmpty());
    EXPECT_NEAR(ownRect.width() / ownRect.height(), 4.0, 0.05);
    EXPECT_NEAR(builtIn.width() / builtIn.height(), 1.0, 0.05);
    // Red fills the painted logo (100 dpi pixels of its rectangle), and
    // nothing of the built-in logo is pure red.
    const double area = ownRect.width() * ownRect.height() * (100 / 2540.0) * (100 / 2540.0);
    EXPECT_GT(red, 0.8 * area);
    EXPECT_EQ(builtInRed, 0);
}

TEST_F(EmptyTemplateViewTest, PrintedPdfs) {
    QM_REQUIRE_TOOL("pdfinfo");
    QM_REQUIRE_TOOL("pdftotext");
    auto t = ThreePages();
    TEmptyTemplateView view(fSettings, nullptr);
    view.SetTemplate(t.get(), 3);

    view.PrintTemplate();
    EXPECT_EQ(fDialogMin, 1);
    EXPECT_EQ(fDialogMax, 3);
    const QString info = Info(fPdf);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Quillmark Template"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts \\(letter\\)"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3"))));
    const QStringList texts = PageTexts(fPdf);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[1].contains(QStringLiteral("Page 2 of 3"))) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("Three (2x2)")));

    struct TCase {
        const char* Label;
        TDialogAnswer Answer;
        bool GuideLines, FirstTime;
        QStringList Expected;
    };
    const QStringList collated{"1", "2", "3", "1", "2", "3"};
    const QStringList uncollated{"1", "1", "2", "2", "3", "3"};
    const TCase cases[] = {
        {"collated", {true, QPrinter::AllPages, 0, 0, 2, true}, false, false, collated},
        {"not collated", {true, QPrinter::AllPages, 0, 0, 2, false}, false, false, uncollated},
        {"2-2 first time", {true, QPrinter::PageRange, 2, 2, 1, true}, false, true, {"2", "I"}},
        {"underlay and first time",
         {true, QPrinter::AllPages, 0, 0, 1, true},
         true,
         true,
         {"1", "2", "3", "G", "I"}},
        {"extras only", {true, QPrinter::PageRange, 4, 5, 2, true}, true, true, {"G", "I"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        fAnswer = c.Answer;
        fSettings.PrintGuideLinesPage = c.GuideLines;
        fSettings.PrintFirstTime = c.FirstTime;
        QFile::remove(fPdf);
        view.PrintTemplate();
        EXPECT_EQ(fDialogMax, 3 + int(c.GuideLines) + int(c.FirstTime));
        EXPECT_EQ(Sheets(fPdf), c.Expected);
        if (c.Expected.size() == 5)
            // Kept to be looked at: printed-template-1.png .. -5.png.
            RunProcess(QStringLiteral("pdftoppm"),
                       {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), fPdf,
                        test::ArtifactPath(QStringLiteral("printed-template"))});
        // The instruction page went out: it is not printed again.
        EXPECT_FALSE(fSettings.PrintFirstTime);
    }

    // A cancelled dialog prints nothing and keeps the setting.
    fAnswer.Accept = false;
    fSettings.PrintFirstTime = true;
    QFile::remove(fPdf);
    view.PrintTemplate();
    EXPECT_FALSE(QFile::exists(fPdf));
    EXPECT_TRUE(fSettings.PrintFirstTime);

    // The File menu's pages: their own job titles, the instruction page
    // without the first-time paragraph.
    fAnswer = {};
    view.PrintInstructionPage();
    EXPECT_TRUE(Info(fPdf).contains(
        QRegularExpression(QStringLiteral("Title:\\s+Quillmark Instructions"))));
    QStringList instruction = PageTexts(fPdf);
    ASSERT_EQ(instruction.size(), 1);
    EXPECT_TRUE(instruction[0].contains(QStringLiteral("Welcome to the world of Quillmark!")));
    EXPECT_FALSE(instruction[0].contains(QStringLiteral("first time")));
    EXPECT_TRUE(fSettings.PrintFirstTime);
    view.PrintGuidelineUnderlay();
    EXPECT_EQ(Sheets(fPdf), QStringList({"G"}));
}

// A printer that cannot print near the sheet's edges, with margins wider than
// the template's own: every sheet of the job (template pages, the guideline
// underlay, the instruction page) keeps its ink inside the printable area.
// A PDF file is saved as the program's other files: a link stays and the
// file it names gets the pages with its own mode; a disk that takes only part
// of the pages (the file size limit standing in for a full one) and a file the
// user may not write leave the old file whole and say so.
TEST_F(EmptyTemplateViewTest, PdfFileIsSavedAsOtherFiles) {
    QM_REQUIRE_TOOL("pdfinfo");
    auto t = ThreePages();
    TEmptyTemplateView view(fSettings, nullptr);
    view.SetTemplate(t.get(), 3);
    const QByteArray old("old pdf");
    const auto writeOld = [&old](const QString& aPath, QFileDevice::Permissions aMode) {
        QFile file(aPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        ASSERT_TRUE(QFile::setPermissions(aPath, aMode));
    };
    const auto bytes = [](const QString& aPath) {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QFileDevice::Permissions privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    const QString real = fDir.filePath(QStringLiteral("real.pdf"));
    writeOld(real, privateMode);
    QFile::remove(fPdf);
    ASSERT_TRUE(QFile::link(real, fPdf));
    view.PrintTemplate();
    EXPECT_EQ(QFileInfo(fPdf).symLinkTarget(), real);
    EXPECT_TRUE(Info(fPdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+3"))));
    EXPECT_EQ(QFile::permissions(real),
              privateMode | QFileDevice::ReadUser | QFileDevice::WriteUser);

    QFile::remove(fPdf);
    writeOld(fPdf, privateMode);
    {
        test::TRecordedMessages messages;
        {
            const test::TScopedFileSizeLimit limit(1000);  // far less than the pages
            ASSERT_TRUE(limit.Ok());
            view.PrintTemplate();
        }
        EXPECT_EQ(messages.Texts,
                  QStringList{QStringLiteral("Could not save \"%1\": the pages could not be "
                                             "written whole. The existing file was kept.")
                                  .arg(fPdf)});
        EXPECT_EQ(bytes(fPdf), old);
    }
    // Root writes any file.
    if (geteuid() != 0) {
        test::TRecordedMessages messages;
        writeOld(fPdf, QFileDevice::ReadOwner);
        view.PrintGuidelineUnderlay();
        EXPECT_EQ(messages.Texts,
                  QStringList{QStringLiteral("Could not save \"%1\": Permission denied. The "
                                             "existing file was kept.")
                                  .arg(fPdf)});
        EXPECT_EQ(bytes(fPdf), old);
    }
}

TEST_F(EmptyTemplateViewTest, PrintsInsideThePrintersMargins) {
    QM_REQUIRE_TOOL("pdftoppm");
    auto t = ThreePages();
    TEmptyTemplateView view(fSettings, nullptr);
    view.SetTemplate(t.get(), 3);
    constexpr double kMargin = 30;  // the template keeps 25.4 mm at the top, 19.05 at the sides
    constexpr int kDpi = 50;
    fAnswer.PrinterMargin = kMargin;
    fAnswer.Range = QPrinter::PageRange;
    fAnswer.From = fAnswer.To = 1;
    fSettings.PrintGuideLinesPage = true;
    fSettings.PrintFirstTime = true;
    view.PrintTemplate();
    const QString stem = fDir.filePath(QStringLiteral("margins"));
    const ProcessResult raster = RunProcess(
        QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi),
                                     QStringLiteral("-gray"), QStringLiteral("-png"), fPdf, stem});
    ASSERT_EQ(raster.ExitCode, 0) << raster.StdErr.toStdString();
    const QStringList sheets = QDir(fDir.path()).entryList({QStringLiteral("margins-*.png")});
    ASSERT_EQ(sheets.size(), 3) << "page 1, the underlay, the instruction page";
    // One pixel of anti-aliasing at the border.
    const int border = int(kMargin / 25.4 * kDpi) - 1;
    for (const QString& sheet : sheets) {
        SCOPED_TRACE(sheet.toStdString());
        const QImage image(fDir.filePath(sheet));
        // A4 at 50 dpi.
        ASSERT_NEAR(image.width(), 413, 1);
        ASSERT_NEAR(image.height(), 585, 1);
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160) ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left(), border);
        EXPECT_GE(ink.top(), border);
        EXPECT_LT(ink.right(), image.width() - border);
        EXPECT_LT(ink.bottom(), image.height() - border);
    }
}

// What is printed is what generation finds: every built-in template printed
// to PDF and rasterised at 300 dpi gives the worker the frame where the
// painter put it; the basic set, written into the painter's cells, gives a
// font with every one of its characters.
TEST_F(EmptyTemplateViewTest, PrintedPagesRoundTripThroughGeneration) {
    QM_REQUIRE_TOOL("pdftoppm");
    QM_REQUIRE_FILE(QString::fromLatin1(test::kHandDancingScript));
    TFontTemplates library;
    library.AddBuiltIns();
    TEmptyTemplateView view(fSettings, nullptr);
    fAnswer.Range = QPrinter::PageRange;
    fAnswer.From = fAnswer.To = 1;
    for (qsizetype i = 0; i < library.Count(); ++i) {
        TFontTemplate& t = *library.Items(i);
        SCOPED_TRACE(t.Name().toStdString());
        view.SetTemplate(&t, t.NumPages());
        QFile::remove(fPdf);
        view.PrintTemplate();
        ASSERT_EQ(view.LastPrintedPages().size(), 1u);
        const TPaintedPage& painted = view.LastPrintedPages()[0];
        const QString stem = fDir.filePath(QStringLiteral("raster%1").arg(i));
        const ProcessResult raster =
            RunProcess(QStringLiteral("pdftoppm"),
                       {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                        QStringLiteral("-singlefile"), fPdf, stem});
        ASSERT_EQ(raster.ExitCode, 0) << raster.StdErr.toStdString();
        const QImage page(stem + QStringLiteral(".png"));
        ASSERT_EQ(page.size(), QSize(2550, 3300));

        test::TPageOptions hand;
        hand.FontFile = QString::fromLatin1(test::kHandDancingScript);
        const test::TTemplatePage inked = test::InkPaintedPage(page, t, painted, hand);
        ASSERT_FALSE(inked.Image.isNull());
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, t, &inked.Image, {}, test::ReproducibleGeneration());
        const TTemplateFrameInfo& frame = run.LastFrame;
        ASSERT_TRUE(frame.Found);
        const QRectF grid = inked.Grid;
        const auto near = [](const TFrameCorner& aCorner, QPointF aAt) {
            return std::abs(aCorner.X - aAt.x()) <= 3 && std::abs(aCorner.Y - aAt.y()) <= 3;
        };
        EXPECT_TRUE(near(frame.TopLeft, grid.topLeft()))
            << frame.TopLeft.X << "," << frame.TopLeft.Y << " vs " << grid.left() << ","
            << grid.top();
        EXPECT_TRUE(near(frame.TopRight, grid.topRight()));
        EXPECT_TRUE(near(frame.BottomLeft, grid.bottomLeft()));
        EXPECT_TRUE(near(frame.BottomRight, grid.bottomRight()))
            << frame.BottomRight.X << "," << frame.BottomRight.Y << " vs " << grid.right() << ","
            << grid.bottom();
        if (i != 0) continue;
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        EXPECT_EQ(inked.Cells.size(), painted.Cells.size());
        std::set<int32_t> mapped;
        for (TGlyphContainer* glyph : font)
            for (qsizetype k = 0; k < glyph->CodePoints().Count(); ++k)
                mapped.insert(glyph->CodePoints().Items(k));
        for (qsizetype k = 0; k < t.Characters().Count(); ++k)
            EXPECT_EQ(mapped.count(t.Characters().Items(k)), 1u)
                << "U+" << std::hex << t.Characters().Items(k);
    }
}

// Save As: the dialog starts on "QuillmarkTemplate1.jpg" with JPEG chosen in
// the folder setting; a name with an offered extension decides the format, a
// name without one takes the chosen type's; the folder setting follows an OK
// only.
TEST_F(EmptyTemplateViewTest, SaveAsThroughTheDialog) {
    auto t = ThreePages();
    TEmptyTemplateView view(fSettings, nullptr);
    view.SetTemplate(t.get(), 3);
    fSettings.LastKnownFolderSaveTemplateEmpty = QStringLiteral("/nowhere");
    TSaveDialogRequest seen;
    SetSaveDialogProc([&](TSaveDialogRequest& aRequest, QWidget*) {
        seen = aRequest;
        return false;
    });
    view.SaveAs();
    EXPECT_EQ(seen.FileName, QStringLiteral("QuillmarkTemplate1.jpg"));
    EXPECT_EQ(seen.Folder, QStringLiteral("/nowhere"));
    ASSERT_EQ(seen.Filters.size(), 4);
    EXPECT_EQ(seen.FilterIndex, 2);
    EXPECT_EQ(seen.DefaultSuffix, QStringLiteral("jpg"));
    EXPECT_EQ(fSettings.LastKnownFolderSaveTemplateEmpty, QStringLiteral("/nowhere"));

    struct TCase {
        const char* Name;
        int Filter;
        const char* Written;
        const char* Format;
    };
    for (const TCase& c : {TCase{"a.bmp", 3, "a.bmp", "bmp"}, TCase{"b.jpg", 2, "b.jpg", "jpeg"},
                           TCase{"c", 1, "c.gif", "gif"}, TCase{"e.tmp", 3, "e.tmp.png", "png"},
                           TCase{"d.png", 0, "d.png", "png"}}) {
        SCOPED_TRACE(c.Name);
        SetSaveDialogProc([&](TSaveDialogRequest& aRequest, QWidget*) {
            aRequest.FileName = fDir.filePath(QString::fromLatin1(c.Name));
            aRequest.FilterIndex = c.Filter;
            return true;
        });
        view.SaveAs();
        const QString written = QString::fromLatin1(c.Written);
        QImageReader reader(fDir.filePath(written));
        EXPECT_EQ(reader.format(), QByteArray(c.Format));
        EXPECT_EQ(reader.size(), QSize(2550, 3300));
        const QString suffix = QFileInfo(written).suffix();
        const QString base = QFileInfo(written).completeBaseName();
        for (int page : {2, 3})
            EXPECT_TRUE(QFile::exists(
                fDir.filePath(QStringLiteral("%1 page %2.%3").arg(base).arg(page).arg(suffix))));
    }
    EXPECT_EQ(fSettings.LastKnownFolderSaveTemplateEmpty, fDir.path());
    // The next dialog keeps the name of the last choice, not its folder.
    SetSaveDialogProc([&](TSaveDialogRequest& aRequest, QWidget*) {
        seen = aRequest;
        return false;
    });
    view.SaveAs();
    EXPECT_EQ(seen.FileName, QStringLiteral("d.png"));
    EXPECT_EQ(seen.FilterIndex, 3) << "the type of the name offered";
    EXPECT_EQ(seen.Folder, fDir.path());
}

// In Qt's own save dialog, choosing another type gives the name that type's
// first extension, and the page is saved under it.
TEST_F(EmptyTemplateViewTest, AnotherTypeInTheDialogGivesItsFirstExtension) {
    auto t = ThreePages();
    t->Characters().AssignCharactersEx(QStringLiteral("$41-$43"));
    TEmptyTemplateView view(fSettings, nullptr);
    view.SetTemplate(t.get(), 1);
    fSettings.LastKnownFolderSaveTemplateEmpty = fDir.path();
    QStringList types, names;
    test::AnswerNextModalDialog([&](QWidget* aDialog) {
        auto* combo = aDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* edit = aDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (qobject_cast<QFileDialog*>(aDialog) == nullptr || combo == nullptr || edit == nullptr) {
            ADD_FAILURE() << "not Qt's own file dialog";
            aDialog->close();
            return;
        }
        // The arrow keys pick the type, as the user does.
        for (int type : {3, 1, 0, 2}) {
            while (combo->currentIndex() != type)
                QTest::keyClick(combo, combo->currentIndex() < type ? Qt::Key_Down : Qt::Key_Up);
            types << combo->currentText();
            names << edit->text();
        }
        // Save, as the button does.
        static_cast<QDialog*>(aDialog)->accept();
    });
    view.SaveAs();
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    EXPECT_EQ(types, QStringList({QStringLiteral("Portable Network Graphics (*.png)"),
                                  QStringLiteral("CompuServe GIF Image (*.gif)"),
                                  QStringLiteral("Bitmap (*.bmp)"),
                                  QStringLiteral("JPEG Image File (*.jpg *.jpeg)")}));
    EXPECT_EQ(names, QStringList({QStringLiteral("QuillmarkTemplate1.png"),
                                  QStringLiteral("QuillmarkTemplate1.gif"),
                                  QStringLiteral("QuillmarkTemplate1.bmp"),
                                  QStringLiteral("QuillmarkTemplate1.jpg")}));
    EXPECT_EQ(QDir(fDir.path()).entryList({QStringLiteral("QuillmarkTemplate1*")}, QDir::Files),
              QStringList{QStringLiteral("QuillmarkTemplate1.jpg")});
    EXPECT_EQ(QImageReader(fDir.filePath(QStringLiteral("QuillmarkTemplate1.jpg"))).format(),
              QByteArray("jpeg"));
}

// Paging through the buttons' moves and the page box; a number out of range
// is refused.
TEST_F(EmptyTemplateViewTest, Paging) {
    auto t = ThreePages();
    TEmptyTemplateView view(fSettings, nullptr);
    EXPECT_EQ(view.PageBox()->text(), QStringLiteral("0 of 0"));
    view.SetTemplate(t.get(), 3);
    EXPECT_EQ(view.CurrentTemplatePage(), 1);
    EXPECT_EQ(view.PageBox()->text(), QStringLiteral("1 of 3"));
    view.MovePage(-1);
    EXPECT_EQ(view.CurrentTemplatePage(), 1);
    view.MovePage(2);
    EXPECT_EQ(view.CurrentTemplatePage(), 3);
    EXPECT_EQ(view.PageBox()->text(), QStringLiteral("3 of 3"));
    for (const auto& [typed, page] : {std::pair{"2", 2}, std::pair{"4", 2}, std::pair{"x", 2},
                                      std::pair{"0", 2}, std::pair{"1", 1}}) {
        view.PageBox()->setText(QString::fromLatin1(typed));
        QTest::keyClick(view.PageBox(), Qt::Key_Return);
        EXPECT_EQ(view.CurrentTemplatePage(), page) << typed;
        EXPECT_EQ(view.PageBox()->text(), QStringLiteral("%1 of 3").arg(page));
    }
    view.SetZoom(1000);
    EXPECT_EQ(view.Zoom(), TEmptyTemplateView::kZoomLimit);
    EXPECT_EQ(view.ZoomState(), TEmptyTemplateView::zsZoomOther);
    view.SetZoomState(TEmptyTemplateView::zsZoomToWidth);
    EXPECT_EQ(view.ZoomState(), TEmptyTemplateView::zsZoomToWidth);
    EXPECT_EQ(
        TImageSaveDialog::ImageFormatOfFilter(QStringLiteral("JPEG Image File (*.jpg *.jpeg)")),
        iffJPEG);
    EXPECT_EQ(TImageSaveDialog::ImageFormatOfFilter(QStringLiteral("Bitmap (*.bmp)")), iffBMP);
}

}  // namespace
}  // namespace qm
