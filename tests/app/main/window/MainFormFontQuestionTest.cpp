// Every step of the main window that lets the font go asks about a font not
// saved first, with the question closing the window asks: another template,
// each change of the completed page (load, drop, paste, scan, rotation) and
// Generate. Cancel, or a save that does not happen, keeps font, page and
// template as they were; a font saved and unchanged since is not asked about.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "WarningAnswers.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "app/main/font/SaveFontCommand.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/templates/PreviewFrame.h"
#include "app/main/window/MainFormQuillmark.h"
#include "app/main/window/StepButton.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "glyph/container/FontContainer.h"
#include "support/FontToolsOracle.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {
namespace {

const QString kQuestion = QStringLiteral("Do you want to save the font 'Hand'?");

// A page with one dark corner, so that a turned page differs.
QImage Page(QRgb aColor) {
    QImage page(30, 40, QImage::Format_ARGB32);
    page.fill(aColor);
    page.setPixel(0, 0, qRgb(0, 0, 0));
    return page;
}

std::unique_ptr<TFontContainer> BoxFont() {
    auto font = std::make_unique<TFontContainer>();
    font->Init(false, 0);
    test::FillFontContainer(
        *font,
        {{QStringLiteral("A"), {{{0, 0}, {0, 700}, {500, 700}, {500, 0}}}, {}, 600, {0x41}}});
    return font;
}

// Refuses every setup dialog of Generate and counts them: Generate went past
// its questions when one came.
class TSetupRefusal : public QObject {
public:
    TSetupRefusal() { qApp->installEventFilter(this); }
    ~TSetupRefusal() override { qApp->removeEventFilter(this); }
    int Shown = 0;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        auto* setup = qobject_cast<TFontGenerateSetupForm*>(aWatched);
        if (setup == nullptr || aEvent->type() != QEvent::Show) return false;
        ++Shown;
        QMetaObject::invokeMethod(
            setup, [setup] { setup->reject(); }, Qt::QueuedConnection);
        return false;
    }
};

// What a Cancel must leave as it was.
struct TState {
    const TFontContainer* Font = nullptr;
    bool New = false;
    bool Changed = false;
    QImage Image;
    int Template = -1;
    int Chosen = -1;
    bool operator==(const TState&) const = default;
};

// The state of the font before the step.
enum TFontState { fsNeverSaved, fsChangedSinceSave, fsSaved };

class MainFormFontQuestion : public ::testing::Test {
protected:
    void SetUp() override {
        ConnectSynchronizeToEventLoop();
        ASSERT_TRUE(fFolder.isValid());
        fSettings.OptionsOnStartupShowWelcome = false;
        fSettings.WarnBeforeTemplatePageTooSmall = false;
        fSettings.WarnBeforeEmptyTemplateChange = false;
        SetSaveDialogProc([this](TSaveDialogRequest& aRequest, QWidget*) {
            ++fSaveDialogs;
            aRequest.FileName = SavedFile();
            return fSaveDialogAccepts;
        });
        Start();
    }
    void TearDown() override {
        Stop();
        SetSaveDialogProc(nullptr);
        SetOpenDialogProc(nullptr);
        SetWakeMainThread(nullptr);
    }

    // A window with a one-page template of two cells and its page, and no font.
    void Start() {
        fDocument = std::make_unique<TQuillmarkDocument>(fSettings);
        fWindow = std::make_unique<TMainFormQuillmark>(fSettings, *fDocument);
        auto* added = new TFontTemplate;
        added->SetName(QStringLiteral("Two cells"));
        added->TableColumns = 2;
        added->TableRows = 1;
        added->FSignatureColSpan = 0;
        added->Characters().AssignCharactersEx(QStringLiteral("$41, $42"));
        fDocument->Templates().Add(added);
        fTemplate = int(fDocument->Templates().Count() - 1);
        fWindow->EmptyTemplateView()->FillTemplateNames(fDocument->Templates(), fTemplate);
        fWindow->SelectTemplate();
        ASSERT_EQ(fDocument->ActiveTemplateIndex(), fTemplate);
        fWindow->CompletedTemplateView()->TakeScannedPage(Page(qRgb(250, 250, 250)), QString());
        ASSERT_FALSE(fDocument->TemplateImage().isNull());
        fWindow->show();
    }
    void Stop() {
        fWindow.reset();
        fDocument.reset();
        QFile::remove(SavedFile());
        fSaveDialogs = 0;
        fSaveDialogAccepts = true;
    }

    QString SavedFile() const { return fFolder.filePath(QStringLiteral("Hand.ttf")); }

    // The font as the step finds it.
    void MakeFont(TFontState aState) {
        fDocument->TakeGeneratedFont(BoxFont(), QStringLiteral("Hand"), QStringLiteral("Hand"), {});
        if (aState == fsNeverSaved) return;
        ASSERT_TRUE(fWindow->FontView()->SaveCommand().SaveFont());
        QFile::remove(SavedFile());
        fSaveDialogs = 0;
        if (aState == fsChangedSinceSave) fDocument->FontEdited();
    }

    TState State() const {
        return {fDocument->Font(),
                fDocument->IsNewGeneratedFont(),
                fDocument->ChangedSinceSave(),
                fDocument->TemplateImage(),
                fDocument->ActiveTemplateIndex(),
                fWindow->EmptyTemplateView()->TemplateNames()->currentIndex()};
    }

    // Serves the event loop until the view has taken the queued file (or
    // dropped the queue).
    void WaitForQueuedFile(const std::function<void()>& aQueue) {
        int done = 0;
        const QMetaObject::Connection taken =
            QObject::connect(fWindow->CompletedTemplateView(),
                             &TCompletedTemplateView::QueuedFileDone, [&done] { ++done; });
        aQueue();
        EXPECT_TRUE(test::WaitFor([&done] { return done > 0; }));
        QObject::disconnect(taken);
    }

    QTemporaryDir fFolder;
    TAppSettings fSettings;
    std::unique_ptr<TQuillmarkDocument> fDocument;
    std::unique_ptr<TMainFormQuillmark> fWindow;
    int fTemplate = -1;
    bool fSaveDialogAccepts = true;
    int fSaveDialogs = 0;
};

// Every trigger, run through the window's own command, against the font's
// state and the answer: asked or not, and kept or gone on.
TEST_F(MainFormFontQuestion, EveryStepThatLetsTheFontGoAsksFirst) {
    const QString otherPage = fFolder.filePath(QStringLiteral("other.png"));
    ASSERT_TRUE(Page(qRgb(20, 120, 220)).save(otherPage));
    struct TTrigger {
        const char* Name;
        std::function<void()> Run;
    };
    const TTrigger triggers[] = {
        {"another template",
         [this] {
             QComboBox* names = fWindow->EmptyTemplateView()->TemplateNames();
             const int other = fTemplate == 0 ? 1 : 0;
             names->setCurrentIndex(other);
             emit names->activated(other);
         }},
        {"the same template again",
         [this] { emit fWindow->EmptyTemplateView()->TemplateNames()->activated(fTemplate); }},
        {"load",
         [this, &otherPage] {
             SetOpenDialogProc([&otherPage](TOpenDialogRequest& aRequest, QWidget*) {
                 aRequest.Files = {otherPage};
                 return true;
             });
             WaitForQueuedFile(
                 [this] { fWindow->CompletedTemplateView()->LoadButton(false)->click(); });
         }},
        {"drop",
         [this, &otherPage] {
             WaitForQueuedFile([&] {
                 QMimeData data;
                 data.setUrls({QUrl::fromLocalFile(otherPage)});
                 QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                                       Qt::NoModifier);
                 QApplication::sendEvent(fWindow.get(), &enter);
                 QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                                 Qt::NoModifier);
                 QApplication::sendEvent(fWindow.get(), &drop);
             });
         }},
        {"paste",
         [this] {
             QGuiApplication::clipboard()->setImage(Page(qRgb(200, 10, 10)));
             fWindow->UpdateGUI();
             fWindow->CompletedTemplateView()->PasteButton(false)->click();
         }},
        {"scan",
         [this] {
             // Where the Scan command hands over the page the scanner delivered.
             fWindow->CompletedTemplateView()->TakeScannedPage(Page(qRgb(10, 200, 10)), QString());
         }},
        {"rotate 180",
         [this] { fWindow->CompletedTemplateView()->Frame()->RotateAction()->trigger(); }},
        {"generate", [this] { fWindow->FontView()->GenerateButton()->click(); }},
    };
    struct TCase {
        TFontState Font;
        int Answer;
        bool SaveDialogAccepts;
        bool Asked;
        bool GoesOn;
    };
    const TCase cases[] = {
        {fsNeverSaved, mrCancel, true, true, false},
        // Yes, and the save dialog cancelled: the save did not happen.
        {fsNeverSaved, mrYes, false, true, false},
        {fsNeverSaved, mrYes, true, true, true},
        {fsChangedSinceSave, mrNo, true, true, true},
        {fsChangedSinceSave, mrCancel, true, true, false},
        {fsSaved, mrCancel, true, false, true},
    };
    for (const TTrigger& trigger : triggers) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << trigger.Name << ", font " << c.Font << ", answer "
                                            << c.Answer << ", save dialog " << c.SaveDialogAccepts);
            Stop();
            Start();
            MakeFont(c.Font);
            test::TRecordedMessages messages;
            messages.Answer = c.Answer;
            fSaveDialogAccepts = c.SaveDialogAccepts;
            TSetupRefusal setup;
            const TState before = State();
            ASSERT_NE(before.Font, nullptr);

            trigger.Run();

            EXPECT_EQ(messages.Texts, c.Asked ? QStringList{kQuestion} : QStringList());
            const bool saved = c.Asked && c.Answer == mrYes && c.SaveDialogAccepts;
            EXPECT_EQ(QFileInfo(SavedFile()).isFile(), saved);
            EXPECT_EQ(fSaveDialogs, c.Asked && c.Answer == mrYes ? 1 : 0);
            EXPECT_TRUE(fWindow->CompletedTemplateView()->FilesToBeOpened().isEmpty());
            const TState after = State();
            if (!c.GoesOn) {
                EXPECT_TRUE(after == before) << "font, page and template kept";
                EXPECT_EQ(setup.Shown, 0);
                continue;
            }
            if (std::string_view(trigger.Name) == "generate") {
                // Past the question the setup dialog comes; refused, the font stays.
                EXPECT_EQ(setup.Shown, 1);
                EXPECT_EQ(after.Font, before.Font);
                continue;
            }
            EXPECT_EQ(after.Font, nullptr) << "the step went on and let the font go";
            if (trigger.Name == std::string_view("another template")) {
                EXPECT_NE(after.Template, before.Template);
            } else if (trigger.Name != std::string_view("the same template again")) {
                EXPECT_FALSE(after.Image == before.Image) << "the page changed";
            }
        }
    }
}

// With the completed template's warning on, the font is asked about first:
// Cancel there asks nothing more; No to the font and then No to the warning
// keeps font, page and template all the same.
TEST_F(MainFormFontQuestion, TheFontQuestionComesBeforeTheTemplateWarning) {
    fSettings.WarnBeforeEmptyTemplateChange = true;
    MakeFont(fsNeverSaved);
    test::TRecordedMessages messages;
    test::TWarningAnswers warnings(false);
    QComboBox* names = fWindow->EmptyTemplateView()->TemplateNames();
    const int other = fTemplate == 0 ? 1 : 0;
    const TState before = State();

    messages.Answer = mrCancel;
    names->setCurrentIndex(other);
    emit names->activated(other);
    EXPECT_EQ(messages.Texts, QStringList{kQuestion});
    EXPECT_TRUE(warnings.Messages.isEmpty());
    EXPECT_TRUE(State() == before);

    messages.Answer = mrNo;
    names->setCurrentIndex(other);
    emit names->activated(other);
    EXPECT_EQ(messages.Texts, QStringList({kQuestion, kQuestion}));
    ASSERT_EQ(warnings.Messages.size(), 1);
    EXPECT_TRUE(warnings.Messages[0].startsWith(QStringLiteral("You are about to select ")));
    EXPECT_TRUE(State() == before);
    EXPECT_TRUE(fDocument->IsNewGeneratedFont());
}

}  // namespace
}  // namespace qm
