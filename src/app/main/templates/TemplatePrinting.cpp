#include "app/main/templates/TemplatePrinting.h"

#include <QPainter>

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
    return true;
}

}  // namespace qm
