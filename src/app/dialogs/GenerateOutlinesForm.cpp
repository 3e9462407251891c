/*
 * Wraps a modal window around the worker that generates a font. Initialize creates the worker and
 * connects its four events, RunModal opens the progress bracket and enters the loop, and the first
 * show event queues the worker's start. While the bracket is open, progress is handed to the
 * application progress, where this form is registered as a listener; otherwise the bar is set
 * directly. The window ends through ThreadFinished or through the Cancel path, which also serves
 * Close after an error. Both set AllowClose and end the bracket before they call done.
 */
#include "app/dialogs/GenerateOutlinesForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "app/forms/ResourceModule.h"
#include "core/language/LanguageManager.h"
#include "fontdata/ProgramResources.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "template/generation/TemplateToFontThread.h"

namespace qm {

namespace {

// The strip's size in pixels, shared by the label and the image behind it, so that the pixmap fits
// the label exactly.
constexpr int kCellsWidth = 381;
constexpr int kCellsHeight = 109;
const TSnippetRec kCaption = {QStringLiteral("GenerateOutlines.Caption"),
                              QStringLiteral("Generating Font: %s")};
const TSnippetRec kAboutRemaining = {QStringLiteral("GenerateOutlines.AboutRemaining"),
                                     QStringLiteral("About %s remaining.")};
const TSnippetRec kAlmostDone = {QStringLiteral("GenerateOutlines.AlmostDone"),
                                 QStringLiteral("Almost done...")};
const TSnippetRec kCancelling = {QStringLiteral("GenerateOutlines.Cancelling"),
                                 QStringLiteral("Cancelling; please wait.")};
const TNumberSnippetRec kMinutes = {QStringLiteral("GenerateOutlines.Minutes"),
                                    QStringLiteral("%d minute"), QStringLiteral("%d minutes")};
const TNumberSnippetRec kSeconds = {QStringLiteral("GenerateOutlines.Seconds"),
                                    QStringLiteral("%d second"), QStringLiteral("%d seconds")};

// Cuts at the first CR or LF, so "a\r\nb" gives "a". Text without a break comes back whole, and
// text that starts with one gives an empty string.
QString FirstLine(const QString& aText) {
    const qsizetype end = aText.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? aText : aText.left(end);
}

// The count is narrowed to int only to pick the singular or plural form; the number shown is
// formatted from the full value.
QString CountText(const TNumberSnippetRec& aSnippet, int64_t aCount) {
    return Format(LanguageManager().GetNumberSnippet(aSnippet, int(aCount)), {aCount});
}

}  // namespace

// The seconds part brings its own leading space. For 2 and 1 the pieces are "2 minutes", " and"
// and " 1 second"; for 0 and 5 there is only " 5 seconds", and the final trim removes the space.
QString TimeLeftText(int64_t aMinutes, int64_t aSeconds) {
    QString text;
    if (aMinutes > 0) text = CountText(kMinutes, aMinutes);
    if (aMinutes > 0 && aSeconds > 0) text += QStringLiteral(" and");
    if (aSeconds > 0) text += QLatin1Char(' ') + CountText(kSeconds, aSeconds);
    return text.trimmed();
}

TGenerateOutlinesForm::TGenerateOutlinesForm(QWidget* aParent)
    : TOVBaseForm(aParent), fApplicationProgress(ApplicationProgress()) {
    setObjectName(QStringLiteral("GenerateOutlinesForm"));
    setWindowTitle(QStringLiteral("Generating Font"));
    // CustomizeWindowHint drops the default title bar buttons and only the title is asked for
    // again, so the window is left through its own button or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ApplySystemFontAndColor(this);
    auto* layout = new QVBoxLayout(this);
    // The window follows its layout's size and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* bevel3 = new QFrame(this);
    bevel3->setObjectName(QStringLiteral("Bevel3"));
    bevel3->setFrameShape(QFrame::StyledPanel);
    auto* cellsLayout = new QVBoxLayout(bevel3);
    imCells = new QLabel(bevel3);
    imCells->setObjectName(QStringLiteral("imCells"));
    imCells->setFixedSize(kCellsWidth, kCellsHeight);
    cellsLayout->addWidget(imCells);
    layout->addWidget(bevel3);
    auto* bevel1 = new QFrame(this);
    bevel1->setObjectName(QStringLiteral("Bevel1"));
    bevel1->setFrameShape(QFrame::StyledPanel);
    auto* infoLayout = new QVBoxLayout(bevel1);
    lblInfo = new QLabel(bevel1);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    // Plain text keeps characters such as < in a message from being read as markup.
    lblInfo->setTextFormat(Qt::PlainText);
    // Room for three lines is reserved at once, so the window keeps its height while messages wrap
    // differently.
    lblInfo->setFixedHeight(3 * lblInfo->fontMetrics().lineSpacing());
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTimeLeft = new QLabel(bevel1);
    lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    lblTimeLeft->setTextFormat(Qt::PlainText);
    ProgressBar1 = new QProgressBar(bevel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    infoLayout->addWidget(lblInfo);
    infoLayout->addWidget(lblTimeLeft);
    infoLayout->addWidget(ProgressBar1);
    layout->addWidget(bevel1);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Keeps the dialog from choosing Cancel as its default button, which Enter would press from
    // elsewhere in the window.
    btnCancel->setAutoDefault(false);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    fCells = QImage(kCellsWidth, kCellsHeight, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it must be filled before it is shown.
    fCells.fill(Qt::white);
    ShowCells();
    // Registered only after the controls exist, because the listener methods use ProgressBar1. The
    // destructor removes the listener again.
    if (fApplicationProgress != nullptr) fApplicationProgress->AddListener(this);
    AfterConstruction();
}

TGenerateOutlinesForm::~TGenerateOutlinesForm() {
    if (fApplicationProgress != nullptr) fApplicationProgress->RemoveListener(this);
    // The worker goes first: its events point at this form.
    if (TheTemplateToFontThread) {
        TheTemplateToFontThread->ClearEvents();
        // Reset by hand here, while the form's other members, such as the resources it may own,
        // still exist.
        TheTemplateToFontThread.reset();
    }
}

// Milliseconds from the injected clock if there is one, else from the steady clock, which does not
// jump when the system time is changed. Only differences between two calls have a meaning.
int64_t TGenerateOutlinesForm::Ticks() const {
    if (fClock) return fClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// FontContainer and FontTemplate are dereferenced below and must not be null. Call this before
// RunModal, since StartWorker does nothing without a worker.
void TGenerateOutlinesForm::Initialize(TGenerateOutlinesInput aInput) {
    fInput = std::move(aInput);
    setWindowTitle(FormatSnippet(
        kCaption, {AppendSubfamilyStyle(fInput.Options.Family, fInput.Options.Style)}));
    fErrorOccured = false;
    TorvResourceGroupInline* resources = fInput.Options.Resources;
    // Without resources from the caller the form makes its own and keeps them in a member, so that
    // they live on after this method returns.
    if (resources == nullptr) {
        fOwnResources = std::make_unique<Tdm>();
        resources = &fOwnResources->orvResourceGroupInline1();
    }
    // Only an empty CellPause falls back to the default pause; an explicit 0 stays 0.
    TheTemplateToFontThread = CreateTemplateToFontThread(
        *fInput.FontContainer, *fInput.FontTemplate, fInput.SourceImage, fInput.SourceImageNames,
        fInput.Options, *resources, fInput.CellPause.value_or(TTemplateToFontOptions().CellPause));
    TheTemplateToFontThread->SetOnError(
        [this](TTemplateToFontThread*, int32_t aCode, int32_t aPage, const QString& aMessage) {
            ThreadError(aCode, aPage, aMessage);
        });
    TheTemplateToFontThread->SetOnFinished([this](TTemplateToFontThread*) { ThreadFinished(); });
    TheTemplateToFontThread->SetOnProgress(
        [this](TTemplateToFontThread*, const QString& aMessage, int32_t aCurrent, int32_t aTotal) {
            ThreadProgress(aMessage, aCurrent, aTotal);
        });
    TheTemplateToFontThread->SetOnCellContent(
        [this](TTemplateToFontThread*, const QImage& aCell) { ThreadCellContent(aCell); });
    fCells.fill(Qt::white);
    ShowCells();
    // The elapsed time in ThreadProgress counts from here, not from the worker's start.
    StartTime = Ticks();
}

int TGenerateOutlinesForm::RunModal() {
    if (fApplicationProgress != nullptr) {
        fApplicationProgress->BeginProgress();
        fInProgress = true;
    }
    const int result = exec();
    EndProgress();
    return result;
}

// May be called repeatedly: the flag is cleared on the first call, so the call in RunModal after
// exec does nothing when finishing or cancelling has already closed the bracket.
void TGenerateOutlinesForm::EndProgress() {
    if (fInProgress && fApplicationProgress != nullptr) fApplicationProgress->EndProgress();
    fInProgress = false;
}

void TGenerateOutlinesForm::showEvent(QShowEvent* aEvent) {
    TOVBaseForm::showEvent(aEvent);
    // From the loop, so that a worker ending at once finds the loop to leave.
    if (!fWorkerStarted) {
        // A window can be shown more than once; the flag lets only the first show event queue the
        // start.
        fWorkerStarted = true;
        QMetaObject::invokeMethod(this, &TGenerateOutlinesForm::StartWorker, Qt::QueuedConnection);
    }
}

void TGenerateOutlinesForm::StartWorker() {
    if (TheTemplateToFontThread) TheTemplateToFontThread->Start();
}

void TGenerateOutlinesForm::ThreadProgress(const QString& aMessage, int32_t aCurrent,
                                           int32_t aTotal) {
    // A late report must not overwrite the error message, so only the remaining time is cleared.
    if (fErrorOccured) {
        lblTimeLeft->clear();
        return;
    }
    // A report without a total says nothing about the share done.
    if (aTotal <= 0) return;
    lblInfo->setText(FirstLine(aMessage));
    // Truncated, so that the bar is full only when all is done: 199 of 200 gives 99, not 100.
    const int32_t percent = int32_t(Trunc(double(aCurrent) * ProgressBar1->maximum() / aTotal));
    if (fInProgress && fApplicationProgress != nullptr)
        fApplicationProgress->SetProgress(percent);
    else
        ProgressChanged(nullptr, QString(), percent);

    const double fraction = double(aCurrent) / aTotal;
    int64_t minutes = 0, seconds = 0;
    // Early shares give wild estimates. The limit also guarantees that aCurrent is above zero for
    // the division below.
    if (fraction > 0.05) {
        // From the time spent alone: a fixed allowance added to it made the first
        // estimates of a run of a few seconds read as minutes.
        const int64_t elapsed = Ticks() - StartTime;
        // Scales the elapsed time by work left over work done: 10000 ms for 25 of 100 gives 10000
        // * 75 / 25 + 1 = 30001 ms. The added 1 keeps a zero result above zero, which TimeToGoPrev
        // uses to mean "no estimate yet".
        const int64_t estimate =
            Round(double(elapsed) * double(aTotal - aCurrent) / double(aCurrent)) + 1;
        // The first estimate is only stored. From the second on, the mean of the last two is shown
        // to calm the display: 30001 and 28001 give 29001 ms, shown as 29 seconds.
        if (TimeToGoPrev > 0) {
            const int64_t shown = (TimeToGoPrev + estimate) / 2;
            const int64_t secs = shown / 1000;
            UsedTimeToGoSecsPrev = secs;
            minutes = secs / 60;
            seconds = secs % 60;
        }
        // Stores the raw estimate, not the mean, so older estimates do not linger in later ones.
        TimeToGoPrev = estimate;
    }
    // Empty until a second estimate exists, and again when less than one second is left.
    const QString left = TimeLeftText(minutes, seconds);
    if (!left.isEmpty())
        lblTimeLeft->setText(FormatSnippet(kAboutRemaining, {left}));
    else if (fraction > 0.25)
        lblTimeLeft->setText(GetSnippetText(kAlmostDone));
    else
        lblTimeLeft->clear();
}

// Sets the flag that makes ThreadFinished leave the window open. The button only changes its text:
// Close still runs btnCancelClick, so the modal result is mrCancel. The full bar in the error
// colour marks the end of the work.
void TGenerateOutlinesForm::ThreadError(int32_t, int32_t, const QString& aMessage) {
    fErrorOccured = true;
    btnCancel->setText(GetSnippetText(ButtonSnippet(mbClose)));
    lblInfo->setText(FirstLine(aMessage));
    if (fInProgress && fApplicationProgress != nullptr) {
        fApplicationProgress->SetProgress(100);
        fApplicationProgress->SetProgressState(apsError);
    } else {
        ProgressChanged(nullptr, QString(), 100);
        ProgressStateChanged(nullptr, apsError);
    }
}

void TGenerateOutlinesForm::ThreadFinished() {
    // After an error the window waits for Close.
    if (fErrorOccured) return;
    EndProgress();
    AllowClose = true;
    done(mrOk);
}

// Fits the cell to the strip's height, then pushes the older cells to the left. A cell of 200 x
// 218 gets the scale 0.5 and becomes 100 x 109.
void TGenerateOutlinesForm::ThreadCellContent(const QImage& aCell) {
    // A cell without area cannot be scaled into the strip.
    if (aCell.width() <= 0 || aCell.height() <= 0) return;
    double scale = double(kCellsHeight) / aCell.height();
    int width = int(Trunc(aCell.width() * scale));
    int height = kCellsHeight;
    // Too wide at full height, so the width decides instead: 1000 x 100 would become 1090 wide,
    // and is scaled by 0.381 to 381 x 38.
    if (width > kCellsWidth) {
        fCells.fill(Qt::white);
        scale = double(kCellsWidth) / aCell.width();
        width = kCellsWidth;
        height = int(Trunc(aCell.height() * scale));
    }
    // Truncation can bring a very narrow or very flat cell to zero: 1 x 200 gives a width of 0.
    // Such an image could not be painted on.
    if (width <= 0 || height <= 0) return;
    QImage scaled(width, height, QImage::Format_ARGB32);
    // White shows through wherever the cell is transparent.
    scaled.fill(Qt::white);
    {
        QPainter painter(&scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.scale(scale, scale);
        painter.drawImage(0, 0, aCell);
    }
    // The old strip is copied first because fCells is wiped before its content is drawn again
    // further left. With a width of 100, the copy goes to -100 and the new cell to 281.
    const QImage previous = fCells.copy();
    {
        QPainter painter(&fCells);
        painter.fillRect(fCells.rect(), Qt::white);
        painter.drawImage(-width, 0, previous);
        painter.drawImage(kCellsWidth - width, 0, scaled);
    }
    ShowCells();
}

// The label holds its own pixmap, so a change to fCells becomes visible only after this call.
void TGenerateOutlinesForm::ShowCells() {
    imCells->setPixmap(QPixmap::fromImage(fCells));
}

// The disabled button doubles as the guard against a second run, which Escape could otherwise
// start while processEvents is handling input below.
void TGenerateOutlinesForm::btnCancelClick() {
    if (!btnCancel->isEnabled()) return;
    btnCancel->setEnabled(false);
    AllowClose = true;
    EndProgress();
    if (TheTemplateToFontThread) {
        // Nothing more reaches the form; the worker's pending calls find no handler.
        TheTemplateToFontThread->ClearEvents();
        TheTemplateToFontThread->Terminate();
    }
    lblInfo->setText(GetSnippetText(kCancelling));
    lblTimeLeft->clear();
    // Lets the window paint the cancelling text before WaitFor blocks the main thread.
    QApplication::processEvents();
    if (TheTemplateToFontThread) TheTemplateToFontThread->WaitFor();
    done(mrCancel);
}

// Escape arrives here. It takes the same way as the button, so the dialog does not close before
// the worker has been stopped.
void TGenerateOutlinesForm::reject() {
    btnCancelClick();
}

// Refuses to close until finishing or cancelling has set AllowClose. A refused request does not
// cancel the generation.
void TGenerateOutlinesForm::closeEvent(QCloseEvent* aEvent) {
    if (AllowClose)
        aEvent->accept();
    else
        aEvent->ignore();
}

void TGenerateOutlinesForm::ProgressBegin(TApplicationProgress*) {
    ProgressBar1->setValue(0);
    ProgressStateChanged(nullptr, apsNormal);
}

// The bar keeps its last value and colour when the bracket ends.
void TGenerateOutlinesForm::ProgressEnd(TApplicationProgress*) {}

void TGenerateOutlinesForm::ProgressChanged(TApplicationProgress*, const QString&,
                                            int32_t aProgress) {
    ProgressBar1->setValue(std::clamp(aProgress, 0, 100));
}

void TGenerateOutlinesForm::ProgressStateChanged(TApplicationProgress*,
                                                 TApplicationProgressState aState) {
    // Starts from the style's own palette on each call, so a pause or error colour does not
    // survive a return to the normal state.
    QPalette palette = ProgressBar1->style()->standardPalette();
    if (aState == apsPause) palette.setColor(QPalette::Highlight, QColor(0xDA, 0xB0, 0x00));
    if (aState == apsError) palette.setColor(QPalette::Highlight, QColor(0xD0, 0x20, 0x20));
    ProgressBar1->setPalette(palette);
}

}  // namespace qm
