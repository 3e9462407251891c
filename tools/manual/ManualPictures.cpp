// Makes the manual's pictures from the program's own windows:
//
//   ManualPictures <folder>
//
// The main window and its dialogs run on the offscreen platform, on one screen
// of fixed size and density, with data folders of their own (settings, the
// template library, installed fonts), so that nothing of the user's is read or
// touched; the windows' texts show that home as /home/user. The road is the
// user's: a small template of the user's library is chosen, its page is filled
// in by the page synthesiser (a handwriting-like font in every cell) and
// dropped on the window (the scan dialog is shown beside it), a font is
// generated, previewed, saved and installed; the template editor and the
// options are opened last.
// Every window is grabbed as it is shown, under a title bar that carries its
// caption, and written to <folder>/<name>.png. The build runs it before the
// manual is rendered, so the pictures follow the windows.
// Nothing here waits for the screen or a clock: windows are drawn into images
// (QWidget::grab), not taken from the screen, and each picture is taken at a
// point of the road that always comes, so a run on a loaded machine takes the
// same pictures, only later.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/dialogs/GenerateOutlinesForm.h"
#include "app/dialogs/ScanDialog.h"
#include "app/localization/FormLocalizer.h"
#include "app/localization/MessageDialog.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "fontdata/CharacterSelection.h"
#include "support/TemplatePages.h"
#include "template/ProgramServices.h"
#include "template/generation/TemplateToFontThread.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

static void InitShellResource() {
    Q_INIT_RESOURCE(shell);
}

namespace qm {
namespace {

// One screen at 96 dpi, large enough for every window at its own size.
const char kScreen[] = R"({
  "synchronousWindowSystemEvents": false,
  "windowFrameMargins": false,
  "screens": [{"name": "Manual", "x": 0, "y": 0, "width": 1280, "height": 960,
               "logicalDpi": 96, "dpr": 1}]
})";

constexpr QSize kMainWindowSize(960, 640);
// A run still going after this long is stuck (a window left open by a new
// question, say): it ends and names its step instead of stalling the build.
// Far above a run on a loaded machine, which only takes longer.
constexpr int kDeadlineMs = 600000;

// The template of the pictures: few cells keep the run short; its letters
// write the preview's words.
constexpr const char* kTemplateName = "Handwriting Sample";
// H Q a d e g h i k l m n r t u w
constexpr const char* kTemplateCharacters =
    "$48,$51,$61,$64,$65,$67,$68,$69,$6B,$6C,$6D,$6E,$72,$74,$75,$77";
// The generation is shown once the cell of its last character ("w") has
// passed the strip: a third of the way, with the strip full of letters.
constexpr int kGenerationPictureCell = 16;
constexpr const char* kPreviewText = "Quillmark\nhandwriting";
constexpr const char* kFontName = "My Handwriting";

// The step of the road the run is at, for the deadline's message.
std::atomic<const char*> gStep{"start"};

// Ends the process when the run is not over in time, also when the main
// thread blocks outside an event loop: a window stuck on a question or an
// error must not stall the build.
class TDeadline {
public:
    TDeadline() : fWatch([this] { Watch(); }) {}
    ~TDeadline() {
        {
            const std::lock_guard lock(fLock);
            fOver = true;
        }
        fSignal.notify_one();
        fWatch.join();
    }
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;

private:
    void Watch() {
        std::unique_lock lock(fLock);
        if (fSignal.wait_for(lock, std::chrono::milliseconds(kDeadlineMs),
                             [this] { return fOver; }))
            return;
        std::fprintf(stderr, "ManualPictures: no end after %d ms, at the step %s\n", kDeadlineMs,
                     gStep.load());
        std::_Exit(1);
    }

    std::mutex fLock;
    std::condition_variable fSignal;
    bool fOver = false;
    std::thread fWatch;  // last: it starts once the rest is there
};

QString gFolder;
// The temporary folder that holds the run's home: the pictures show the home
// as a user's own, /home/user, without it.
QString gRoot;
int gFailures = 0;

void Fail(const QString& aMessage) {
    std::fprintf(stderr, "ManualPictures: %s\n", qPrintable(aMessage));
    ++gFailures;
}

bool IsOneColour(const QImage& aImage) {
    const QRgb first = aImage.pixel(0, 0);
    for (int y = 0; y < aImage.height(); y += 4)
        for (int x = 0; x < aImage.width(); x += 4)
            if (aImage.pixel(x, y) != first) return false;
    return true;
}

QString PlainPath(QString aText) {
    return aText.replace(gRoot, QString());
}

// Paths below the run's home, as the window's texts show them: a message's
// text, the file dialog's folder list and file name.
void ShowPlainPaths(QWidget* aWindow) {
    if (auto* message = qobject_cast<QMessageBox*>(aWindow))
        message->setText(PlainPath(message->text()));
    for (QComboBox* box : aWindow->findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).contains(gRoot)) box->setItemText(i, PlainPath(box->itemText(i)));
    for (QLineEdit* edit : aWindow->findChildren<QLineEdit*>())
        if (edit->text().contains(gRoot)) edit->setText(PlainPath(edit->text()));
}

// The window as its contents draw themselves, under a plain title bar with
// its caption: what the screen shows of it, without the desktop's own frame.
void Grab(QWidget* aWindow, const QString& aName) {
    QApplication::processEvents();
    ShowPlainPaths(aWindow);
    const QImage contents = aWindow->grab().toImage();
    if (contents.isNull() || contents.width() < 100 || contents.height() < 60 ||
        IsOneColour(contents)) {
        Fail(QStringLiteral("%1: the window shows nothing").arg(aName));
        return;
    }
    constexpr int kTitleHeight = 26;
    QImage picture(contents.width() + 2, contents.height() + kTitleHeight + 1,
                   QImage::Format_RGB32);
    picture.fill(QColor(0x4a, 0x4d, 0x52));
    QPainter painter(&picture);
    painter.drawImage(1, kTitleHeight, contents);
    QFont caption = aWindow->font();
    caption.setBold(true);
    painter.setFont(caption);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, picture.width(), kTitleHeight), Qt::AlignCenter,
                     aWindow->windowTitle());
    painter.end();
    const QString file = QDir(gFolder).filePath(aName + QStringLiteral(".png"));
    if (!picture.save(file)) Fail(QStringLiteral("cannot write %1").arg(file));
}

QAbstractButton* ButtonOf(QWidget* aWindow, const QString& aCaption) {
    for (QAbstractButton* button : aWindow->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text().remove(u'&') == aCaption) return button;
    return nullptr;
}

void Click(QWidget* aWindow, const QString& aCaption) {
    if (QAbstractButton* button = ButtonOf(aWindow, aCaption))
        button->click();
    else
        Fail(QStringLiteral("%1: no button %2").arg(aWindow->windowTitle(), aCaption));
}

// Answers the modal windows in the order they open, each answer for a window
// of one class. An optional answer whose window does not come is passed over;
// the progress windows of exports need no answer. Any other window is closed
// and counted as a failure, so that a new question on the road shows up here.
class TModalAnswers : public QObject {
public:
    using TAnswer = std::function<void(QWidget*)>;
    struct TExpected {
        const char* ClassName;
        TAnswer Answer;
        bool Optional = false;
    };
    std::deque<TExpected> Expected;

    TModalAnswers() { qApp->installEventFilter(this); }
    ~TModalAnswers() override { qApp->removeEventFilter(this); }
    void Next(const char* aClassName, TAnswer aAnswer, bool aOptional = false) {
        Expected.push_back({aClassName, std::move(aAnswer), aOptional});
    }
    // The answers still waiting that had to come.
    qsizetype Missing() const {
        return std::count_if(Expected.begin(), Expected.end(),
                             [](const TExpected& aExpected) { return !aExpected.Optional; });
    }

    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() != QEvent::Show) return false;
        auto* window = qobject_cast<QWidget*>(aWatched);
        if (window == nullptr || !window->isWindow() || !window->isModal()) return false;
        if (window->inherits("qm::TProgressDialog")) return false;
        while (!Expected.empty() && Expected.front().Optional &&
               !window->inherits(Expected.front().ClassName))
            Expected.pop_front();
        if (Expected.empty() || !window->inherits(Expected.front().ClassName)) {
            const auto* message = qobject_cast<QMessageBox*>(window);
            Fail(QStringLiteral("a window nobody expected: %1 (%2) %3")
                     .arg(window->windowTitle(), QLatin1String(window->metaObject()->className()),
                          message ? message->text() : QString()));
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
            return false;
        }
        TAnswer answer = std::move(Expected.front().Answer);
        Expected.pop_front();
        // Once the window's own loop serves events and it has its size.
        QMetaObject::invokeMethod(
            window, [window, answer = std::move(answer)] { answer(window); }, Qt::QueuedConnection);
        return false;
    }
};

// The picture template in the user's library, beside the built-in ones.
void WriteTemplateLibrary() {
    TFontTemplates library;
    library.AddBuiltIns();
    auto* sample = new TFontTemplate;
    library.Add(sample);
    sample->SetName(QString::fromLatin1(kTemplateName));
    sample->Characters().AssignCharactersEx(QString::fromLatin1(kTemplateCharacters));
    sample->TableColumns = 6;
    sample->TableRows = 4;
    sample->SignatureCodepoint = 0xE000;
    library.SaveToFile();
}

// The whole page in the view shown: its own Fit Page command.
void FitPage(TMainFormQuillmark& aWindow) {
    for (QAction* action : aWindow.findChildren<QAction*>(QStringLiteral("actFitPage")))
        for (QObject* user : action->associatedObjects())
            if (auto* widget = qobject_cast<QWidget*>(user); widget && widget->isVisible()) {
                action->trigger();
                return;
            }
    Fail(QStringLiteral("no Fit Page command in view"));
}

int ChooseTemplate(TMainFormQuillmark& aWindow) {
    QComboBox* names = aWindow.EmptyTemplateView()->TemplateNames();
    for (qsizetype i = 0; i < aWindow.Document().Templates().Count(); ++i)
        if (aWindow.Document().Templates().Items(i)->Name() == QLatin1String(kTemplateName) &&
            i < names->count()) {
            names->setCurrentIndex(int(i));
            emit names->activated(int(i));
            return int(i);
        }
    return -1;
}

// The template's pages filled in and dropped on the window.
bool DropCompletedPages(TMainFormQuillmark& aWindow, const QString& aFolder) {
    const TFontTemplate* active = aWindow.Document().ActiveTemplate();
    if (active == nullptr) return false;
    QList<QUrl> pages;
    test::TPageOptions hand;
    const auto font = std::find_if(std::begin(test::kHandFonts), std::end(test::kHandFonts),
                                   [](const char* aFile) { return QFile::exists(aFile); });
    if (font == std::end(test::kHandFonts)) {
        Fail(QStringLiteral("no handwriting-like font (scripts/setup installs them)"));
        return false;
    }
    hand.FontFile = QString::fromLatin1(*font);
    hand.Dpi = 200;
    hand.Jitter = 0.03;
    for (int page = 1; page <= active->NumPages(); ++page) {
        const test::TTemplatePage filled = test::SynthesiseTemplatePage(*active, page, hand);
        const QString file = QDir(aFolder).filePath(QStringLiteral("page %1.png").arg(page));
        if (filled.Image.isNull() || !filled.Image.save(file)) return false;
        pages.append(QUrl::fromLocalFile(file));
    }
    QMimeData data;
    data.setUrls(pages);
    const QPoint at(20, aWindow.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&aWindow, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&aWindow, &drop);
    if (!drop.isAccepted()) return false;
    // The view opens the dropped files one per call it posts to itself; they
    // are delivered here, each opening one file, until none is left.
    TCompletedTemplateView* view = aWindow.CompletedTemplateView();
    for (qsizetype left = view->FilesToBeOpened().size(); left > 0;) {
        QCoreApplication::sendPostedEvents(view);
        const qsizetype now = view->FilesToBeOpened().size();
        if (now >= left) return false;
        left = now;
    }
    return true;
}

void TakePictures(TAppSettings& aSettings, const QString& aWork) {
    TModalAnswers answers;
    TQuillmarkDocument document(aSettings);
    TMainFormQuillmark window(aSettings, document);
    window.resize(kMainWindowSize);
    window.move(40, 40);
    window.show();

    // Step 1: the empty template.
    gStep = "empty template";
    if (ChooseTemplate(window) < 0) return Fail(QStringLiteral("the sample template is missing"));
    FitPage(window);
    Grab(&window, QStringLiteral("empty-template"));

    // Step 2: the completed template.
    gStep = "completed template";
    if (!DropCompletedPages(window, aWork))
        return Fail(QStringLiteral("the filled-in page was not taken"));
    FitPage(window);
    Grab(&window, QStringLiteral("completed-template"));
    {
        // The scan dialog, over the scanner of SANE's test back end as SANE
        // names it.
        const TScannerDevice device{QStringLiteral("test:0"), QStringLiteral("Noname"),
                                    QStringLiteral("frontend-tester"),
                                    QStringLiteral("virtual device")};
        TScanDialog scan({device}, &window);
        scan.show();
        Grab(&scan, QStringLiteral("scan"));
    }

    // Step 3: Generate, its setup and its progress with the cells.
    gStep = "generation";
    window.ShowFontView();
    TFontView& view = *window.FontView();
    answers.Next("qm::TFontGenerateSetupForm", [](QWidget* aSetup) {
        auto* setup = static_cast<TFontGenerateSetupForm*>(aSetup);
        setup->NameEdit()->setText(QString::fromLatin1(kFontName));
        Grab(setup, QStringLiteral("font-setup"));
        setup->OkButton()->click();
    });
    bool generationGrabbed = false;
    answers.Next("qm::TGenerateOutlinesForm", [&generationGrabbed](QWidget* aWindow) {
        // Answered before the worker starts. The worker hands every cell to
        // the window (its progress reports, by contrast, are thinned out by
        // time), so the picture is taken as the chosen cell has reached the
        // strip, on the main thread while the worker waits for it.
        auto* form = static_cast<TGenerateOutlinesForm*>(aWindow);
        TTemplateToFontThread* worker = form->Worker();
        if (worker == nullptr) return Fail(QStringLiteral("the generation has no worker"));
        worker->SetOnCellContent([form, &generationGrabbed, cells = 0](
                                     TTemplateToFontThread*, const QImage& aCell) mutable {
            form->ThreadCellContent(aCell);
            if (++cells != kGenerationPictureCell) return;
            generationGrabbed = true;
            Grab(form, QStringLiteral("generation"));
        });
    });
    // The first font's congratulations.
    answers.Next(
        "QMessageBox", [](QWidget* aMessage) { Click(aMessage, QStringLiteral("OK")); }, true);
    view.GenerateButton()->click();
    if (document.Font() == nullptr) return Fail(QStringLiteral("no font was generated"));
    if (!generationGrabbed) Fail(QStringLiteral("the generation showed too few cells"));

    // The preview.
    if (auto* size = window.findChild<QSpinBox*>(QStringLiteral("seFontSize"))) size->setValue(48);
    if (auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("memoPreview")))
        memo->setPlainText(QString::fromLatin1(kPreviewText));
    Grab(&window, QStringLiteral("font-preview"));

    // Save Font.
    gStep = "save font";
    const QString fontFile = QDir(aWork).filePath(QString::fromLatin1(kFontName) + ".ttf");
    answers.Next("QFileDialog", [fontFile](QWidget* aDialog) {
        auto* dialog = static_cast<QFileDialog*>(aDialog);
        Grab(dialog, QStringLiteral("save-font"));
        dialog->selectFile(fontFile);
        // Accept as the dialog's OK does (QFileDialog hides accept()).
        static_cast<QDialog*>(dialog)->accept();
    });
    view.SaveFontButton()->click();
    if (!QFile::exists(fontFile)) Fail(QStringLiteral("Save Font wrote nothing"));

    // Install.
    gStep = "install";
    answers.Next("QMessageBox", [](QWidget* aMessage) {
        Grab(aMessage, QStringLiteral("installed"));
        Click(aMessage, QStringLiteral("OK"));
    });
    view.InstallButton()->click();

    // The template editor and the options.
    gStep = "template editor and options";
    const auto open = [&](const char* aAction, const char* aClassName, const QString& aName) {
        auto* action = window.findChild<QAction*>(QString::fromLatin1(aAction));
        if (action == nullptr) return Fail(QStringLiteral("no command %1").arg(aName));
        answers.Next(aClassName, [aName](QWidget* aDialog) {
            Grab(aDialog, aName);
            aDialog->close();
        });
        action->trigger();
    };
    open("actToolsTemplateEditor", "qm::TTemplateEditorForm", QStringLiteral("template-editor"));
    open("actToolsOptions", "qm::TOptionsForm", QStringLiteral("options"));

    if (answers.Missing() > 0)
        Fail(QStringLiteral("%1 expected windows did not open").arg(answers.Missing()));
    window.CloseWithoutQuestion();
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    using namespace qm;
    if (argc != 2) {
        std::fprintf(stderr, "usage: ManualPictures <folder>\n");
        return 2;
    }
    const TDeadline deadline;
    // A home folder of the run's own, set before anything reads it: the
    // settings, the template library, the installed font and the folders the
    // dialogs show all lie below it.
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    const QString home = root.filePath(QStringLiteral("home/user"));
    const QString work = QDir(home).filePath(QStringLiteral("Documents"));
    for (const char* folder : {"Documents", ".config", ".local/share", ".local/state", ".cache"})
        QDir(home).mkpath(QString::fromLatin1(folder));
    qunsetenv("QM_DATA_ROOT");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("TMPDIR", QFile::encodeName(root.path()));
    const QString screen = root.filePath(QStringLiteral("screen.json"));
    QFile screenFile(screen);
    if (!screenFile.open(QIODevice::WriteOnly) || screenFile.write(kScreen) < 0) return 1;
    screenFile.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen));

    QApplication application(argc, argv);
    InitShellResource();
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    gFolder = QFile::decodeName(argv[1]);
    gRoot = root.path();
    if (!QDir().mkpath(gFolder)) return 1;

    TProgramServices services;
    ConnectSynchronizeToEventLoop();
    TFormLocalizer::Install();
    InstallLocalizedMessageDlg();
    TAppSettings& settings = *services.Settings();
    settings.OptionsOnStartupShowWelcome = false;
    settings.WarnBeforeEmptyTemplateChange = false;
    settings.WarnBeforeTemplatePageTooSmall = false;
    settings.UpdateCheckInterval = 0;
    WriteTemplateLibrary();
    TakePictures(settings, work);
    services.Finish();
    return gFailures == 0 ? 0 : 1;
}
