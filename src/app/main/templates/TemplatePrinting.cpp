#include "app/main/templates/TemplatePrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryFile>

#include "core/system/UserFileWriter.h"
#include "rtl/Exceptions.h"
#include "template/model/FontTemplate.h"

namespace qm {

TPrintChoice TPrintChoice::FromPrinter(const QPrinter& aPrinter) {
    TPrintChoice choice;
    choice.Range = aPrinter.printRange();
    choice.FromPage = aPrinter.fromPage();
    choice.ToPage = aPrinter.toPage();
    choice.Copies = aPrinter.copyCount();
    choice.Collate = aPrinter.collateCopies();
    choice.DriverCopies = aPrinter.supportsMultipleCopies();
    return choice;
}

std::vector<TPrintSheet> TemplatePrintSheets(int32_t aTotalPages, bool aGuideLinesPage,
                                             bool aFirstTime, const TPrintChoice& aChoice) {
    std::vector<int32_t> pages;
    if (aChoice.Range != QPrinter::Selection) {
        int32_t from = 1, to = aTotalPages;
        if (aChoice.Range == QPrinter::PageRange && aChoice.FromPage > 0) {
            from = aChoice.FromPage;
            to = std::min(aChoice.ToPage > 0 ? aChoice.ToPage : aTotalPages, aTotalPages);
        }
        for (int32_t page = from; page <= to; ++page)
            pages.push_back(page);
    }
    const int32_t copies = aChoice.DriverCopies ? 1 : std::max(1, aChoice.Copies);
    std::vector<TPrintSheet> sheets;
    if (aChoice.Collate)
        for (int32_t copy = 0; copy < copies; ++copy)
            for (const int32_t page : pages)
                sheets.push_back({tpkTemplatePage, page, false});
    else
        for (const int32_t page : pages)
            for (int32_t copy = 0; copy < copies; ++copy)
                sheets.push_back({tpkTemplatePage, page, false});
    if (aGuideLinesPage) sheets.push_back({tpkGuidelineUnderlay, 0, false});
    if (aFirstTime) sheets.push_back({tpkInstructionPage, 0, true});
    return sheets;
}

void TakePrinterPaper(const QPrinter& aPrinter, TTemplatePageSetup& aSetup) {
    // From the margins, not paintRect: a printer in full-page mode paints on
    // the whole sheet, yet its margins still say where it cannot print.
    const QPageLayout layout = aPrinter.pageLayout();
    const QRectF paper = layout.fullRect(QPageLayout::Millimeter);
    const QRectF printable = paper.marginsRemoved(layout.margins(QPageLayout::Millimeter));
    aSetup.Paper = QRectF(0, 0, paper.width() * 100, paper.height() * 100);
    aSetup.Printable = QRectF(printable.left() * 100, printable.top() * 100,
                              printable.width() * 100, printable.height() * 100);
}

bool PrintTemplateSheets(QPrinter& aPrinter, const TFontTemplate& aTemplate, int32_t aTotalPages,
                         const std::vector<TPrintSheet>& aSheets, TTemplatePageSetup aSetup,
                         std::vector<TPaintedPage>* aPainted) {
    // The painter's origin is the paper's corner; the printable area, read
    // while the printer still keeps its margins, limits the drawing instead.
    TakePrinterPaper(aPrinter, aSetup);
    aPrinter.setFullPage(true);
    // A PDF file takes its place as every file the program saves: Qt's PDF
    // writer would empty an existing file first and keep quiet about a write
    // that failed. The pages go to a temporary file, and its bytes replace
    // the file only once they are all there.
    const QString pdfFile =
        aPrinter.outputFormat() == QPrinter::PdfFormat ? aPrinter.outputFileName() : QString();
    const auto failed = [&pdfFile](const QString& aReason) {
        throw EInOutError(QStringLiteral("Could not save \"%1\": %2.%3")
                              .arg(pdfFile, aReason,
                                   QFileInfo::exists(pdfFile)
                                       ? QStringLiteral(" The existing file was kept.")
                                       : QString()));
    };
    QTemporaryFile pages(
        QDir(QDir::tempPath()).filePath(QStringLiteral("quillmark-print-XXXXXX.pdf")));
    if (!pdfFile.isEmpty()) {
        if (QDir::tempPath().isEmpty() || !pages.open())
            failed(QStringLiteral("no temporary file for the pages (%1)").arg(pages.errorString()));
        pages.close();
        aPrinter.setOutputFileName(pages.fileName());
    }
    const auto restore = qScopeGuard([&] {
        if (!pdfFile.isEmpty()) aPrinter.setOutputFileName(pdfFile);
    });
    QPainter painter;
    if (!painter.begin(&aPrinter)) return false;
    const double scale = aPrinter.resolution() / 2540.0;
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < aSheets.size(); ++i) {
        if (i > 0) aPrinter.newPage();
        painter.save();
        painter.scale(scale, scale);
        const TPrintSheet& sheet = aSheets[i];
        if (sheet.Kind == tpkInstructionPage) {
            PaintInstructionPage(painter, sheet.FirstTime, aSetup);
        } else {
            TPaintedPage painted =
                PaintTemplatePage(painter, aTemplate, sheet.Page, sheet.Kind, aTotalPages, aSetup);
            if (aPainted && sheet.Kind == tpkTemplatePage) aPainted->push_back(std::move(painted));
        }
        painter.restore();
    }
    painter.end();
    if (!pdfFile.isEmpty()) {
        QFile written(pages.fileName());
        const QByteArray bytes =
            written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
        // The writer's last line marks a whole file; a disk that took only a
        // part leaves it out.
        if (!bytes.trimmed().endsWith("%%EOF"))
            failed(QStringLiteral("the pages could not be written whole"));
        TUserFileWriter(pdfFile).Save(bytes);
    }
    return true;
}

}  // namespace qm
