/*
 * Shows the pages of one template in a print preview and sends the same pages to a printer or to
 * image files. CreateControls wires the widgets, SetTemplate sets the template and its page count,
 * and changes of page, paper or logo end in RedrawTemplatePreview, which makes the preview widget
 * ask PaintPreview for the page. Preview, print jobs and saved images take their paper and
 * pictures from PageSetup, so a paper taken by PrintTemplate also shapes later previews and
 * images. The flag fBusy is up while a job or a save runs; redraws and further commands return at
 * once until it is down.
 */
#include "app/main/templates/EmptyTemplateView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/desktop/DialogSeams.h"
#include "app/main/templates/TemplatePrinting.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "core/language/Snippets.h"
#include "core/settings/AppSettings.h"
#include "fontdata/CharacterSelection.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/ImageFiles.h"
#include "template/pages/TemplateImages.h"

namespace qm {

namespace {

// The word between the two numbers of the page box, looked up when ShowPageNumber runs.
const TSnippetRec SOf{QStringLiteral("MainText.Of"), QStringLiteral("of")};

}  // namespace

QImage BuiltInTemplateLogo() {
    // 2 cm square on paper: the header shrinks it to its height.
    QImage logo = QIcon(QStringLiteral(":/shell/quillmark.svg")).pixmap(QSize(236, 236)).toImage();
    // The resolution gives the picture its paper size: 236 pixels at 300 dpi are 236 / 300 * 2.54,
    // about 2.0 cm.
    logo.setDotsPerMeterX(DotsPerMetre(300));
    logo.setDotsPerMeterY(DotsPerMetre(300));
    return logo;
}

// Falls back to the built-in logo both when no file is named and when the named file can't be read
// as an image, so a lost file gives no error here.
QImage LoadTemplateLogo(const TAppSettings& aSettings) {
    if (!aSettings.TemplateLogoFilename.isEmpty()) {
        QImage own(aSettings.TemplateLogoFilename);
        if (!own.isNull()) return own;
    }
    return BuiltInTemplateLogo();
}

// Lets PaintTemplatePage draw an ordinary page of three cells, then uses the cell geometry it
// returns to place one character in each.
QImage InstructionExamplePicture() {
    // Three cells of a small template, each character written on its
    // baseline between the guide ticks, at 150 dpi.
    TFontTemplate example;
    example.SetName(QStringLiteral("Example"));
    example.TableColumns = 3;
    example.TableRows = 1;
    example.FSignatureColSpan = 0;
    example.PageRatioTopHeader = 0;
    example.Characters().AssignCharactersEx(QStringLiteral("$41, $62, $67"));
    constexpr int kDpi = 150;
    TTemplatePageSetup setup;
    setup.Paper = QRectF(0, 0, 9000, 3300);
    setup.MarginTop = setup.MarginBottom = setup.MarginLeft = setup.MarginRight = 0.05;
    // The paper is in hundredths of a millimetre and an inch has 2540 of them: 9000 * 150 / 2540
    // gives 531 pixels across and 3300 * 150 / 2540 gives 194 down, both cut to whole pixels.
    QImage image(int(setup.Paper.width() * kDpi / 2540), int(setup.Paper.height() * kDpi / 2540),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(DotsPerMetre(kDpi));
    image.setDotsPerMeterY(DotsPerMetre(kDpi));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the painter works in hundredths of a millimetre, the unit of setup.Paper and of
    // the cell positions used below.
    painter.scale(kDpi / 2540.0, kDpi / 2540.0);
    const TPaintedPage page = PaintTemplatePage(painter, example, 1, tpkTemplatePage, 1, setup);
    QFont hand(QStringLiteral("DejaVu Sans"));
    hand.setItalic(true);
    for (const TPaintedCell& cell : page.Cells) {
        // Y grows downwards, so the baseline has the larger value and the difference is a positive
        // height.
        const double cap = cell.GuideY[glBaseline] - cell.GuideY[glAscender];
        // The painter is scaled, so this "pixel" size is also in hundredths of a millimetre and
        // follows the height of the cell's guides.
        hand.setPixelSize(int(cap * 1.3));
        painter.setFont(hand);
        painter.setPen(QColor(20, 30, 120));
        const QString text = QString(QChar(cell.Codepoint));
        const double width = QFontMetricsF(hand).horizontalAdvance(text);
        // Drawing at a point puts the text's baseline on its y, so the character stands on the
        // guide; half its advance to the left of the centre centres it.
        painter.drawText(QPointF(cell.Writing.center().x() - width / 2, cell.GuideY[glBaseline]),
                         text);
    }
    painter.end();
    return image;
}

TEmptyTemplateView::TEmptyTemplateView(TAppSettings& aSettings, QWidget* aParent)
    : QWidget(aParent),
      fSettings(aSettings),
      fPaper(QPointF(0, 0), kLetterPaperHiMetric),
      fSaveDialog(aSettings.LastKnownFolderSaveTemplateEmpty) {
    setObjectName(QStringLiteral("pnlEmptyTemplate"));
    fLogo = LoadTemplateLogo(aSettings);
    fBuiltInLogo = BuiltInTemplateLogo();
    fExamplePicture = InstructionExamplePicture();
    // ShowPageNumber writes to the page box and the page actions, so the controls must exist
    // before it runs. With no template yet, both of its numbers are 0.
    CreateControls();
    ShowPageNumber();
}

TEmptyTemplateView::~TEmptyTemplateView() = default;

void TEmptyTemplateView::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("&Name:"), this);
    nameLabel->setObjectName(QStringLiteral("lblTemplateName"));
    cbTemplateName = new QComboBox(this);
    cbTemplateName->setObjectName(QStringLiteral("cbTemplateName"));
    cbTemplateName->setMinimumContentsLength(24);
    nameLabel->setBuddy(cbTemplateName);
    btnEmptyTemplatePrint = new QPushButton(QStringLiteral("&Print..."), this);
    btnEmptyTemplatePrint->setObjectName(QStringLiteral("btnEmptyTemplatePrint"));
    btnEmptyTemplateSaveAs = new QPushButton(QStringLiteral("&Save As..."), this);
    btnEmptyTemplateSaveAs->setObjectName(QStringLiteral("btnEmptyTemplateSaveAs"));
    top->addWidget(nameLabel);
    top->addWidget(cbTemplateName, 1);
    top->addWidget(btnEmptyTemplatePrint);
    top->addWidget(btnEmptyTemplateSaveAs);
    layout->addLayout(top);

    fPreviewPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    fPreviewPrinter->setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // Full page puts the painter's origin at the corner of the paper and not of the printable
    // area, which PaintPreview relies on when it fills fPaper from (0, 0).
    fPreviewPrinter->setFullPage(true);
    // Placed below once the tool bar stands: the tab order follows the order
    // in which widgets enter the window.
    auto preview = std::make_unique<QPrintPreviewWidget>(fPreviewPrinter.get());
    ppTemplateEmpty = preview.get();
    ppTemplateEmpty->setObjectName(QStringLiteral("ppTemplateEmpty"));

    tbPreview = new QToolBar(this);
    tbPreview->setObjectName(QStringLiteral("tbPreviewEmpty"));
    fZoom = new TPreviewZoom(tbPreview, ppTemplateEmpty);
    tbPreview->addSeparator();
    // Makes an action, stores it in the given member and appends it to the tool bar. The order of
    // the calls is the order on the bar, which is why the page box is added between the second and
    // the third.
    const auto action = [this](QAction*& aAction, const char* aName, const QString& aText) {
        aAction = new QAction(aText, this);
        aAction->setObjectName(QString::fromLatin1(aName));
        tbPreview->addAction(aAction);
    };
    action(actFirstPage, "actFirstPage", QStringLiteral("First Page"));
    action(actPriorPage, "actPriorPage", QStringLiteral("Previous Page"));
    edPage = new QLineEdit(tbPreview);
    edPage->setObjectName(QStringLiteral("edPage"));
    edPage->setMaximumWidth(90);
    edPage->setAlignment(Qt::AlignCenter);
    tbPreview->addWidget(edPage);
    action(actNextPage, "actNextPage", QStringLiteral("Next Page"));
    action(actLastPage, "actLastPage", QStringLiteral("Last Page"));
    layout->addWidget(tbPreview);
    layout->addWidget(preview.release(), 1);

    // The combo box emits activated only for a choice by the user, so setting the index from code
    // never emits TemplateChosen.
    connect(cbTemplateName, &QComboBox::activated, this, &TEmptyTemplateView::TemplateChosen);
    connect(btnEmptyTemplatePrint, &QPushButton::clicked, this, &TEmptyTemplateView::PrintTemplate);
    connect(btnEmptyTemplateSaveAs, &QPushButton::clicked, this, &TEmptyTemplateView::SaveAs);
    connect(actFirstPage, &QAction::triggered, this, [this] { GoToPage(1); });
    connect(actPriorPage, &QAction::triggered, this, [this] { MovePage(-1); });
    connect(actNextPage, &QAction::triggered, this, [this] { MovePage(1); });
    // The page count is read when the action fires, so the action follows later calls of
    // SetTemplate.
    connect(actLastPage, &QAction::triggered, this, [this] { GoToPage(LogicalTotalPages); });
    connect(edPage, &QLineEdit::returnPressed, this, &TEmptyTemplateView::PageBoxEntered);
    connect(ppTemplateEmpty, &QPrintPreviewWidget::paintRequested, this,
            &TEmptyTemplateView::PaintPreview);
}

void TEmptyTemplateView::FillTemplateNames(const TFontTemplates& aLibrary, int aIndex) {
    // Clearing and refilling would otherwise report several index changes to whoever listens to
    // the box.
    const QSignalBlocker blocker(cbTemplateName);
    cbTemplateName->clear();
    for (qsizetype i = 0; i < aLibrary.Count(); ++i)
        cbTemplateName->addItem(aLibrary.Items(i)->Title());
    cbTemplateName->setCurrentIndex(aIndex);
}

void TEmptyTemplateView::SetTemplateIndex(int aIndex) {
    const QSignalBlocker blocker(cbTemplateName);
    cbTemplateName->setCurrentIndex(aIndex);
}

int TEmptyTemplateView::TemplateIndex() const {
    return cbTemplateName->currentIndex();
}

// Keeps the pointer and not a copy, so the template must live as long as it is shown here. Page 0
// stands for "no page" and is used with a null template or a count of 0; otherwise page 1 is
// shown, even if another page was current before.
void TEmptyTemplateView::SetTemplate(const TFontTemplate* aTemplate, int32_t aTotalPages) {
    fTemplate = aTemplate;
    LogicalTotalPages = aTemplate ? aTotalPages : 0;
    FLogicalCurrentPage = aTemplate && aTotalPages > 0 ? 1 : 0;
    ShowPageNumber();
    RedrawTemplatePreview();
}

// Built anew at each call, so changed settings, paper or logo take effect at the next painting
// without being passed on.
TTemplatePageSetup TEmptyTemplateView::PageSetup() const {
    TTemplatePageSetup setup = TTemplatePageSetup::FromSettings(fSettings);
    setup.Paper = fPaper;
    setup.Logo = fLogo;
    setup.BuiltInLogo = fBuiltInLogo;
    setup.ExamplePicture = fExamplePicture;
    return setup;
}

void TEmptyTemplateView::ReloadLogo() {
    fLogo = LoadTemplateLogo(fSettings);
    RedrawTemplatePreview();
}

void TEmptyTemplateView::RedrawTemplatePreview() {
    // While busy neither the preview nor StateChanged is triggered, so code that ends a job must
    // lower fBusy before it calls this.
    if (fBusy) return;
    // fPaper is in hundredths of a millimetre and the page size in whole ones: 21000 x 29700
    // becomes 210 x 297 mm.
    fPreviewPrinter->setPageLayout(
        QPageLayout(QPageSize(fPaper.size() / 100, QPageSize::Millimeter), QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0)));
    ppTemplateEmpty->updatePreview();
    emit StateChanged();
}

void TEmptyTemplateView::PaintPreview(QPrinter* aPrinter) {
    // Emptied first, so PreviewPage doesn't go on reporting an earlier page when there is none to
    // paint.
    fPreviewPage = TPaintedPage();
    QPainter painter(aPrinter);
    // Turns hundredths of a millimetre into printer dots: at 1200 dpi, 2540 units become 1200
    // dots, one inch.
    const double scale = aPrinter->resolution() / 2540.0;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(fPaper, Qt::white);
    if (fTemplate != nullptr && FLogicalCurrentPage > 0)
        fPreviewPage = PaintTemplatePage(painter, *fTemplate, FLogicalCurrentPage, tpkTemplatePage,
                                         LogicalTotalPages, PageSetup());
}

// Takes the page as given, without a range check; GoToPage is the checked way in. Asking for the
// current page again causes no redraw.
void TEmptyTemplateView::SetCurrentTemplatePage(int32_t aPage) {
    if (aPage == FLogicalCurrentPage) return;
    FLogicalCurrentPage = aPage;
    ShowPageNumber();
    RedrawTemplatePreview();
}

void TEmptyTemplateView::GoToPage(int32_t aPage) {
    // A page out of range is ignored silently. MovePage depends on this: one step back from page 1
    // asks for page 0 and nothing happens.
    if (aPage >= 1 && aPage <= LogicalTotalPages) SetCurrentTemplatePage(aPage);
}

void TEmptyTemplateView::MovePage(int32_t aDelta) {
    GoToPage(FLogicalCurrentPage + aDelta);
}

void TEmptyTemplateView::ShowPageNumber() {
    edPage->setText(Format(QStringLiteral("%d %s %d"),
                           {FLogicalCurrentPage, GetSnippetText(SOf), LogicalTotalPages}));
    // With no pages both numbers are 0, so all four comparisons fail and all actions are off. On
    // page 1 of 3 only the next and last actions are on.
    actFirstPage->setEnabled(FLogicalCurrentPage > 1);
    actPriorPage->setEnabled(FLogicalCurrentPage > 1);
    actNextPage->setEnabled(FLogicalCurrentPage < LogicalTotalPages);
    actLastPage->setEnabled(FLogicalCurrentPage < LogicalTotalPages);
}

void TEmptyTemplateView::PageBoxEntered() {
    bool ok = false;
    // The whole text must be a number: "3" is accepted, while "3 of 5" fails the conversion and
    // beeps.
    const int32_t page = edPage->text().trimmed().toInt(&ok);
    if (!ok || page < 1 || page > LogicalTotalPages)
        QApplication::beep();
    else
        GoToPage(page);
    // Needed in every case: a refused entry has to be replaced, and GoToPage leaves the box alone
    // when the page typed is already current.
    ShowPageNumber();
}

// --- Zoom ---

int32_t TEmptyTemplateView::Zoom() const {
    return fZoom->Zoom();
}

int32_t TEmptyTemplateView::ZoomState() const {
    return fZoom->ZoomState();
}

void TEmptyTemplateView::SetZoom(int32_t aPercent) {
    fZoom->SetZoom(aPercent);
}

void TEmptyTemplateView::SetZoomState(int32_t aState) {
    fZoom->SetZoomState(aState);
}

QComboBox* TEmptyTemplateView::ZoomBox() const {
    return fZoom->ZoomBox();
}

// --- Printing ---

bool TEmptyTemplateView::PrintSheets(QPrinter& aPrinter, const QString& aTitle, int32_t aKind,
                                     bool aFirstTime) {
    aPrinter.setDocName(aTitle);
    // The template is dereferenced below, so the caller must have set fTemplate, and it is the
    // caller that raises and lowers fBusy.
    const TTemplatePageSetup setup = PageSetup();
    std::vector<TPrintSheet> sheets{{aKind, 0, aFirstTime}};
    try {
        return PrintTemplateSheets(aPrinter, *fTemplate, LogicalTotalPages, sheets, setup);
    } catch (const Exception& e) {
        // A PDF file that could not be saved.
        LocalizedMessageDlg(e.Message(), mtError, {mbOK}, 0);
        return false;
    }
}

void TEmptyTemplateView::PrintTemplate() {
    if (fBusy || fTemplate == nullptr) return;
    // Each switched-on setting adds one sheet to the range offered in the dialog: 3 template pages
    // with both settings on give 1 to 5.
    const int32_t extras =
        int32_t(fSettings.PrintGuideLinesPage) + int32_t(fSettings.PrintFirstTime);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(fPaper.size() / 100, QPageSize::Millimeter),
                                      QPageLayout::Portrait, QMarginsF()));
    const int32_t last = std::max(0, LogicalTotalPages + extras);
    // A range of 0 to 0 is how QPrinter expresses that no range is set.
    printer.setFromTo(last > 0 ? 1 : 0, last);
    if (!ExecPrintDialog(printer, last > 0 ? 1 : 0, last, this)) return;
    fBusy = true;
    TTemplatePageSetup paper;
    // Only the paper is kept from this temporary setup. It must reach fPaper before PageSetup is
    // called for the job below, which copies it.
    TakePrinterPaper(printer, paper);
    fPaper = paper.Paper;
    const std::vector<TPrintSheet> sheets =
        TemplatePrintSheets(LogicalTotalPages, fSettings.PrintGuideLinesPage,
                            fSettings.PrintFirstTime, TPrintChoice::FromPrinter(printer));
    printer.setDocName(QString::fromLatin1(kTemplateJobTitle));
    // LastPrintedPages describes one job, so the pages of the job before are dropped first.
    fLastPrinted.clear();
    bool printed = false;
    try {
        printed = PrintTemplateSheets(printer, *fTemplate, LogicalTotalPages, sheets, PageSetup(),
                                      &fLastPrinted);
    } catch (const Exception& e) {
        // A PDF file that could not be saved.
        LocalizedMessageDlg(e.Message(), mtError, {mbOK}, 0);
    }
    // The first-time setting is switched off only when the job reports success; after a failed one
    // it stays on for the next attempt.
    if (printed && fSettings.PrintFirstTime) fSettings.PrintFirstTime = false;
    fBusy = false;
    // Shows the page on the paper just taken from the printer, also when the job failed. It would
    // do nothing if fBusy were still up.
    RedrawTemplatePreview();
}

void TEmptyTemplateView::PrintGuidelineUnderlay() {
    if (fBusy || fTemplate == nullptr) return;
    QPrinter printer(QPrinter::HighResolution);
    if (!ExecPrintDialog(printer, 1, 1, this)) return;
    fBusy = true;
    PrintSheets(printer, QString::fromLatin1(kTemplateJobTitle), tpkGuidelineUnderlay, false);
    fBusy = false;
}

void TEmptyTemplateView::PrintInstructionPage() {
    if (fBusy) return;
    QPrinter printer(QPrinter::HighResolution);
    if (!ExecPrintDialog(printer, 1, 1, this)) return;
    fBusy = true;
    TFontTemplate none;
    const TFontTemplate* shown = fTemplate;
    // This page can be printed without a template, but PrintSheets needs one to dereference, so an
    // empty local one stands in.
    if (fTemplate == nullptr) fTemplate = &none;
    PrintSheets(printer, QString::fromLatin1(kInstructionsJobTitle), tpkInstructionPage, false);
    fTemplate = shown;
    fBusy = false;
    RedrawTemplatePreview();
}

// --- Save As ---

void TEmptyTemplateView::SaveAs() {
    if (fBusy || fTemplate == nullptr) return;
    // The button's text without its mnemonic mark becomes the dialog's title, so "&Save As..."
    // gives "Save As...".
    const auto choice = fSaveDialog.Execute(btnEmptyTemplateSaveAs->text().remove(u'&'), this);
    if (!choice) return;
    try {
        SaveTemplateImages(choice->FileName, choice->Format, kImageDpi);
    } catch (const Exception& e) {
        LocalizedMessageDlg(e.Message(), mtError, {mbOK}, 0);
    }
}

QStringList TEmptyTemplateView::SaveTemplateImages(const QString& aFileName, int32_t aFormat,
                                                   int32_t aDpi) {
    if (fBusy || fTemplate == nullptr) return {};
    fBusy = true;
    // Lowers fBusy on every way out, also when saving throws. SaveAs relies on this, as it catches
    // the exception and the view stays in use.
    struct TIdleAgain {
        bool& Busy;
        ~TIdleAgain() { Busy = false; }
    } idle{fBusy};
    // The qm:: is needed: inside the class the plain name would find this method and not the free
    // function that writes the files.
    return qm::SaveTemplateImages(*fTemplate, LogicalTotalPages, PageSetup(), aFileName, aFormat,
                                  aDpi);
}

}  // namespace qm
