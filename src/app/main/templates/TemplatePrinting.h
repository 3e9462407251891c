#pragma once

// Printing the empty template: which pages a job prints in which order, and
// painting them on a printer.

#include <QPrinter>
#include <cstdint>
#include <vector>

#include "template/pages/TemplatePainter.h"

namespace qm {

class TFontTemplate;

// The job titles, which become the documents' names.
inline constexpr const char* kTemplateJobTitle = "Quillmark Template";
inline constexpr const char* kInstructionsJobTitle = "Quillmark Instructions";

// What the print dialog answered.
struct TPrintChoice {
    QPrinter::PrintRange Range = QPrinter::AllPages;
    int32_t FromPage = 0;
    int32_t ToPage = 0;
    int32_t Copies = 1;
    bool Collate = true;
    // The printer makes the copies itself.
    bool DriverCopies = false;

    static TPrintChoice FromPrinter(const QPrinter& aPrinter);
};

// One sheet of a job: a template page (kind 0 with its number), the
// guideline underlay (kind 1) or the instruction page (kind 2).
struct TPrintSheet {
    int32_t Kind = tpkTemplatePage;
    int32_t Page = 0;
    // The instruction page with the paragraph on why it came along.
    bool FirstTime = true;
    bool operator==(const TPrintSheet&) const = default;
};

// The sheets of a template job in order: the template pages of the range
// (repeated for copies the printer does not make: the whole run per copy when
// collated, else each page per copy), then the underlay and the instruction
// page when asked, whatever the range.
std::vector<TPrintSheet> TemplatePrintSheets(int32_t aTotalPages, bool aGuideLinesPage,
                                             bool aFirstTime, const TPrintChoice& aChoice);

// Paints the sheets on aPrinter, one per page, on its paper, within its
// printable area; returns what each template page drew (hundredths of a
// millimetre from the paper's corner). aSetup's paper and printable area are
// taken from the printer. False when the printer could not be started. A PDF
// file is saved as TUserFileWriter saves; EInOutError names it when it
// cannot be, and an existing file stays as it was.
bool PrintTemplateSheets(QPrinter& aPrinter, const TFontTemplate& aTemplate, int32_t aTotalPages,
                         const std::vector<TPrintSheet>& aSheets, TTemplatePageSetup aSetup,
                         std::vector<TPaintedPage>* aPainted = nullptr);

// The paper and printable area of aPrinter in hundredths of a millimetre.
void TakePrinterPaper(const QPrinter& aPrinter, TTemplatePageSetup& aSetup);

}  // namespace qm
