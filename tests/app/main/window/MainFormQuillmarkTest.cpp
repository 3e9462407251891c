// The main window's start and end on the offscreen platform (primary screen
// 0, 0, 1920 x 1040).
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <csignal>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/desktop/DialogSeams.h"
#include "app/desktop/TerminationSignals.h"
#include "app/desktop/WindowPlacement.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "app/main/font/KerningCommand.h"
#include "app/main/font/SampleList.h"
#include "app/main/font/SaveFontCommand.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/templates/PreviewFrame.h"
#include "app/main/window/MainFormQuillmark.h"
#include "app/main/window/StepButton.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "core/threading/MainThread.h"
#include "glyph/container/FontContainer.h"
#include "support/FontToolsOracle.h"
#include "support/LogCapture.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/MPPages.h"

namespace qm {
namespace {

const QRect kDefaultOnPrimary(96, 52, 1728, 936);

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteRegistryString(kMainWindowPlacementKey, QStringLiteral("Position"),
                            QStringLiteral("1,0,300,200,900,700"));
        fSettings.OptionsOnStartupShowWelcome = false;
    }
    void TearDown() override { SetLocalizedMessageDlg(nullptr); }

    TAppSettings fSettings;
};

TEST_F(MainFormTest, StepHintsUpToTheTenthStart) {
    struct TCase {
        int RunsBefore;
        bool Hints;
    };
    for (const TCase& c : {TCase{0, true}, TCase{9, true}, TCase{10, false}, TCase{25, false}}) {
        SCOPED_TRACE(c.RunsBefore);
        TAppSettings settings;
        settings.RunCounter = c.RunsBefore;
        {
            TQuillmarkDocument document(settings);
            TMainFormQuillmark window(settings, document);
            EXPECT_EQ(settings.RunCounter, c.RunsBefore + 1);
            EXPECT_EQ(window.ShowStepHints(), c.Hints);
            EXPECT_EQ(window.StepButton(1)->ShowStepHint(), c.Hints);
            EXPECT_EQ(window.windowTitle(),
                      QStringLiteral("Quillmark ") + TSystemUtils::AppVersion());
        }
        EXPECT_FALSE(settings.FirstRun);
    }
}

TEST_F(MainFormTest, BadSampleTextGivesTheDefaultSamples) {
    const QString badValues[] = {
        QStringLiteral("%%% not Base64 %%%"),
        QString::fromLatin1(QByteArray("garbage that is no token stream").toBase64()),
        QString(),
    };
    for (const QString& value : badValues) {
        SCOPED_TRACE(value.toStdString());
        fSettings.SampleText = value;
        TQuillmarkDocument document(fSettings);
        TMainFormQuillmark window(fSettings, document);
        auto* combo = window.findChild<QComboBox*>(QStringLiteral("cbSampleText"));
        ASSERT_NE(combo, nullptr);
        QStringList titles;
        for (int i = 0; i < combo->count(); ++i)
            titles.append(combo->itemText(i));
        EXPECT_EQ(titles, QStringList({"Default", "Lorem Ipsum", "Snow White",
                                       "Template Character Set", "Custom Sample Text"}));
        EXPECT_EQ(combo->currentIndex(), 0);
    }
}

TEST_F(MainFormTest, SamplesAndPlacementSurviveTheRun) {
    {
        TQuillmarkDocument document(fSettings);
        TMainFormQuillmark window(fSettings, document);
        EXPECT_EQ(window.geometry(), QRect(300, 200, 900, 700));
        window.Samples().SetItemIndex(2);
        window.Samples().SetCurrentText(QStringLiteral("edited text"));
        window.setGeometry(310, 220, 800, 600);
    }
    TSampleList stored(atQuillmark);
    stored.DeSerialize2(QByteArray::fromBase64(fSettings.SampleText.toLatin1()));
    EXPECT_EQ(stored.ItemIndex(), 2);
    EXPECT_EQ(stored.CurrentText(), QStringLiteral("edited text"));
    EXPECT_EQ(stored.CurrentTitle(), QStringLiteral("Snow White"));
    QString position;
    ASSERT_TRUE(ReadRegistryString(kMainWindowPlacementKey, QStringLiteral("Position"), position));
    EXPECT_TRUE(position.endsWith(QStringLiteral(",310,220,800,600"))) << position.toStdString();

    // The settings file of the run holds them too.
    TAppSettings reread;
    reread.LoadFromFile();
    EXPECT_EQ(reread.SampleText, fSettings.SampleText);
}

// Settings whose file can never be replaced, as on a full or read-only disk.
class TUnsavableSettings : public TAppSettings {
protected:
    bool CommitFile(QSaveFile&) override { return false; }
};

// A save that fails when the window ends is logged and told, and the file
// saved before stays whole; at the end of a session the log alone says it.
TEST_F(MainFormTest, AFailedSaveAtTheEndIsToldAndKeepsTheOldFile) {
    TAppSettings earlier;
    earlier.Language = QStringLiteral("de");
    ASSERT_TRUE(earlier.SaveToFile());
    const auto fileBytes = [] {
        QFile file(TAppSettings::SettingsFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    const test::TLogCapture log;
    test::TRecordedMessages messages;
    {
        TUnsavableSettings settings;
        settings.OptionsOnStartupShowWelcome = false;
        TQuillmarkDocument document(settings);
        TMainFormQuillmark window(settings, document);
    }
    EXPECT_EQ(fileBytes(), before);
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(messages.Texts[0].startsWith(
        QStringLiteral("Your settings could not be saved, so the changes of this session are "
                       "lost. The settings saved before are kept.\r\n\r\n") +
        TAppSettings::SettingsFileName()))
        << messages.Texts[0].toStdString();
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(
        log.Lines()[0].startsWith(QStringLiteral("error: The settings could not be saved to ") +
                                  TAppSettings::SettingsFileName()));

    {
        TUnsavableSettings settings;
        settings.OptionsOnStartupShowWelcome = false;
        TQuillmarkDocument document(settings);
        TMainFormQuillmark window(settings, document);
        window.show();
        window.CloseWithoutQuestion();
        ASSERT_TRUE(test::WaitFor([&] { return !window.isVisible(); }));
    }
    EXPECT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(log.Lines().size(), 2);
    EXPECT_EQ(fileBytes(), before);
}

// The end of a session and the signals ask about a font not saved as closing
// the window does: Cancel keeps the program (and cancels a logout), No lets it
// end.
TEST_F(MainFormTest, SessionEndAndSignalsAskAboutAFontNotSaved) {
    // The preview's export reports to the main thread's loop.
    ConnectSynchronizeToEventLoop();
    const auto disconnect = qScopeGuard([] { SetWakeMainThread(nullptr); });
    test::TRecordedMessages messages;
    TQuillmarkDocument document(fSettings);
    // The window chooses its template, which lets any font go: the font comes after.
    TMainFormQuillmark window(fSettings, document);
    // A font the preview can show: one glyph with a box.
    auto font = std::make_unique<TFontContainer>();
    font->Init(false, 0);
    test::FillFontContainer(
        *font,
        {{QStringLiteral("A"), {{{0, 0}, {0, 700}, {500, 700}, {500, 0}}}, {}, 600, {0x41}}});
    document.TakeGeneratedFont(std::move(font), QStringLiteral("Hand"), QStringLiteral("Hand"), {});
    ASSERT_TRUE(document.IsNewGeneratedFont());
    window.show();
    const QString question = QStringLiteral("Do you want to save the font 'Hand'?");

    // The session manager's request to save, with leave to ask and without.
    messages.Answer = mrCancel;
    EXPECT_FALSE(window.QueryEndSession(true));
    EXPECT_EQ(messages.Texts, QStringList({question}));
    EXPECT_TRUE(window.QueryEndSession(false));
    EXPECT_EQ(messages.Texts.size(), 1);

    const TTerminationSignals listening([&window](int aSignal) { window.CloseOnSignal(aSignal); });
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        const qsizetype asked = messages.Texts.size();
        ::raise(signal);
        ASSERT_TRUE(test::WaitFor([&] { return messages.Texts.size() > asked; }));
        EXPECT_EQ(messages.Texts.last(), question);
        EXPECT_TRUE(window.isVisible());
    }
    // A logout's answer covers that logout's order to quit only
    // (OnlyTheAnsweredLogoutEndsWithoutAQuestion): a signal asks again, and
    // No lets it end the program.
    messages.Answer = mrNo;
    EXPECT_TRUE(window.QueryEndSession(true));
    const qsizetype asked = messages.Texts.size();
    ::raise(SIGTERM);
    ASSERT_TRUE(test::WaitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(messages.Texts.size(), asked + 1);
}

// A font the preview can show: one glyph with a box.
std::unique_ptr<TFontContainer> BoxFont() {
    auto font = std::make_unique<TFontContainer>();
    font->Init(false, 0);
    test::FillFontContainer(
        *font,
        {{QStringLiteral("A"), {{{0, 0}, {0, 700}, {500, 700}, {500, 0}}}, {}, 600, {0x41}}});
    return font;
}

// Whatever a save has not written is asked about when the window closes, with
// the question a new font gets: the font changed since its save (Remove
// Kerning, or any command that changes it), or only installed (an install
// leaves the user no file). A saved, unchanged font ends without a question.
// The counts of generated and stored fonts stay as the commands keep them.
TEST_F(MainFormTest, AFontChangedSinceItsSaveIsAskedAbout) {
    ConnectSynchronizeToEventLoop();
    const auto disconnect = qScopeGuard([] { SetWakeMainThread(nullptr); });
    test::TRecordedMessages messages;
    messages.Answer = mrCancel;
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    document.TakeGeneratedFont(BoxFont(), QStringLiteral("Hand"), QStringLiteral("Hand"), {});
    window.show();
    const QString question = QStringLiteral("Do you want to save the font 'Hand'?");
    const QTemporaryDir dir;
    SetSaveDialogProc([&dir](TSaveDialogRequest& aRequest, QWidget*) {
        aRequest.FileName = dir.filePath(QStringLiteral("Hand.ttf"));
        return true;
    });
    const auto noDialog = qScopeGuard([] { SetSaveDialogProc(nullptr); });
    TSaveFontCommand& save = window.FontView()->SaveCommand();
    const auto closeAsks = [&] {
        const qsizetype asked = messages.Texts.size();
        window.close();
        return window.isVisible() && messages.Texts.size() == asked + 1 &&
               messages.Texts.last() == question;
    };

    ASSERT_TRUE(save.SaveFont());
    EXPECT_EQ(fSettings.NumberOfGeneratedFonts, 1);
    EXPECT_EQ(fSettings.NumberOfStoredFonts, 1);
    messages.Texts.clear();
    EXPECT_TRUE(save.QuerySaveFont());
    EXPECT_TRUE(messages.Texts.isEmpty()) << "saved and unchanged";

    window.FontView()->KerningCommand().Remove();
    EXPECT_TRUE(closeAsks()) << "changed after its save";
    EXPECT_FALSE(window.QueryEndSession(true));
    EXPECT_EQ(messages.Texts, QStringList({question, question}));
    ASSERT_TRUE(save.SaveFont());
    EXPECT_TRUE(save.QuerySaveFont());

    // Generated again, then installed (the install command marks the font no
    // longer new), never saved.
    document.TakeGeneratedFont(BoxFont(), QStringLiteral("Hand"), QStringLiteral("Hand"), {});
    document.SetNewGeneratedFont(false);
    EXPECT_TRUE(closeAsks()) << "installed, never saved";
    EXPECT_EQ(fSettings.NumberOfGeneratedFonts, 2);
    EXPECT_EQ(fSettings.NumberOfStoredFonts, 2);
}

// Swallows the application's order to quit: the test closes the window as
// the application would, without ending the test program's event loops.
class TQuitCatcher : public QObject {
public:
    explicit TQuitCatcher(std::function<void()> aOnQuit) : fOnQuit(std::move(aOnQuit)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aWatched != qApp || aEvent->type() != QEvent::Quit) return false;
        fOnQuit();
        return true;
    }

private:
    std::function<void()> fOnQuit;
};

// The answer to a logout holds for that logout's end only: cancelled by the
// session manager afterwards (no order to quit comes), it leaves the next
// close, logout and signal asking again; answered again and followed by the
// session's order to quit, the window ends without a second question.
TEST_F(MainFormTest, OnlyTheAnsweredLogoutEndsWithoutAQuestion) {
    ConnectSynchronizeToEventLoop();
    const auto disconnect = qScopeGuard([] { SetWakeMainThread(nullptr); });
    test::TRecordedMessages messages;
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark* shown = nullptr;
    // Installed before the window's own filter, so it runs after it.
    const TQuitCatcher quit([&shown] { shown->close(); });
    TMainFormQuillmark window(fSettings, document);
    shown = &window;
    document.TakeGeneratedFont(BoxFont(), QStringLiteral("Hand"), QStringLiteral("Hand"), {});
    window.show();
    const QString question = QStringLiteral("Do you want to save the font 'Hand'?");

    messages.Answer = mrNo;
    EXPECT_TRUE(window.QueryEndSession(true));
    ASSERT_EQ(messages.Texts, QStringList{question});
    // The session manager cancelled the logout.
    messages.Answer = mrCancel;
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(messages.Texts.size(), 2);
    EXPECT_FALSE(window.QueryEndSession(true));
    EXPECT_EQ(messages.Texts.size(), 3);
    {
        const TTerminationSignals listening(
            [&window](int aSignal) { window.CloseOnSignal(aSignal); });
        ::raise(SIGTERM);
        ASSERT_TRUE(test::WaitFor([&] { return messages.Texts.size() == 4; }));
        EXPECT_TRUE(window.isVisible());
    }
    // An answer, then a font generated before the session's order to quit:
    // the answer did not cover it.
    messages.Answer = mrNo;
    EXPECT_TRUE(window.QueryEndSession(true));
    document.TakeGeneratedFont(BoxFont(), QStringLiteral("Hand"), QStringLiteral("Hand"), {});
    messages.Answer = mrCancel;
    QEvent order(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &order);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(messages.Texts.size(), 6);

    messages.Answer = mrNo;
    EXPECT_TRUE(window.QueryEndSession(true));
    EXPECT_EQ(messages.Texts.size(), 7);
    QCoreApplication::sendEvent(qApp, &order);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(messages.Texts.size(), 7);
    for (const QString& text : messages.Texts)
        EXPECT_EQ(text, question);
}

// Another template asks first whenever any page holds a picture: here a
// template of several pages with page 1 stored and the empty page 2 shown.
TEST_F(MainFormTest, AnotherTemplateAsksWhileAnyPageHoldsAPicture) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    int several = -1;
    for (qsizetype i = 0; i < document.Templates().Count() && several < 0; ++i)
        if (document.Templates().Items(i)->NumPages() > 1) several = int(i);
    ASSERT_GE(several, 0);
    QComboBox* names = window.EmptyTemplateView()->TemplateNames();
    names->setCurrentIndex(several);
    emit names->activated(several);
    ASSERT_EQ(document.ActiveTemplateIndex(), several);
    ASSERT_GE(document.Pages().Count(), 2);
    QImage page(40, 40, QImage::Format_RGB32);
    page.fill(Qt::white);
    document.Pages().Items(0)->SaveTemp(page);
    document.Pages().SetItemIndex(1);
    ASSERT_TRUE(document.TemplateImage().isNull());

    const int other = several == 0 ? 1 : 0;
    QString message;
    test::AnswerNextModalDialog([&](QWidget* aDialog) {
        auto* warning = qobject_cast<TWideWarningForm*>(aDialog);
        ASSERT_NE(warning, nullptr);
        message = warning->MessageString();
        warning->NoButton()->click();
    });
    names->setCurrentIndex(other);
    emit names->activated(other);
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    EXPECT_TRUE(message.startsWith(QStringLiteral("You are about to select ")))
        << message.toStdString();
    EXPECT_EQ(document.ActiveTemplateIndex(), several);
    EXPECT_TRUE(document.Pages().Items(0)->Valid());
}

// What failed at start is told in one message once the window is up (after
// the welcome dialog), and at once after that.
TEST_F(MainFormTest, StartProblemsAreToldOnceAtTheFirstIdleMoment) {
    test::TRecordedMessages messages;
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    window.ReportStartProblems(
        {{TStartProblem::spSettingsUnreadable, QStringLiteral("/c/settings.unreadable.json")},
         {TStartProblem::spUnicodeData,
          QStringLiteral("The Unicode names and scripts could not be loaded: damaged")}});
    EXPECT_TRUE(messages.Texts.isEmpty());
    QSignalSpy idle(&window, &TMainFormQuillmark::FirstIdleDone);
    window.show();
    ASSERT_TRUE(test::WaitFor([&] { return idle.count() > 0; }));
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(messages.Texts[0],
              QStringLiteral(
                  "Quillmark did not start completely:\r\n\r\n"
                  "Your settings file could not be read, so the default settings are used. The "
                  "file was kept as \"/c/settings.unreadable.json\".\r\n\r\n"
                  "The Unicode character names and scripts did not load, so character names are "
                  "not shown and fonts may be generated without some of their features. The "
                  "Unicode names and scripts could not be loaded: damaged"));
    window.ReportStartProblems({});
    EXPECT_EQ(messages.Texts.size(), 1);
    window.ReportStartProblems({{TStartProblem::spService, QStringLiteral("no D-Bus")}});
    ASSERT_EQ(messages.Texts.size(), 2);
    EXPECT_EQ(messages.Texts[1],
              QStringLiteral("Quillmark did not start completely:\r\n\r\nA part of the program "
                             "did not start: no D-Bus"));
}

TEST_F(MainFormTest, CtrlAtStartOffersToResetThePlacement) {
    struct TCase {
        bool CtrlDown;
        int Answer;
        QRect Expected;
    };
    const TCase cases[] = {
        {true, mrYes, kDefaultOnPrimary},
        {true, mrNo, QRect(300, 200, 900, 700)},
        {false, mrYes, QRect(300, 200, 900, 700)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.CtrlDown);
        SCOPED_TRACE(c.Answer);
        // Each window stores its placement when it ends.
        WriteRegistryString(kMainWindowPlacementKey, QStringLiteral("Position"),
                            QStringLiteral("1,0,300,200,900,700"));
        int asked = 0;
        SetLocalizedMessageDlg(
            [&](const QString& aMsg, TMsgDlgType aType, const TMsgDlgButtons& aButtons, int) {
                ++asked;
                // The answer Yes resets the window's place and nothing else.
                EXPECT_EQ(aMsg, QStringLiteral("Holding down the CTRL key on starting Quillmark "
                                               "allows you to put the main window back to its "
                                               "default position and size.\r\n\r\nDo you want "
                                               "to put it back?"));
                EXPECT_EQ(aType, mtWarning);
                EXPECT_EQ(aButtons, TMsgDlgButtons({mbYes, mbNo}));
                return c.Answer;
            });
        TMainFormSeams seams;
        seams.IsCtrlKeyDown = [&] { return c.CtrlDown; };
        TQuillmarkDocument document(fSettings);
        TMainFormQuillmark window(fSettings, document, seams);
        EXPECT_EQ(asked, c.CtrlDown ? 1 : 0);
        EXPECT_EQ(window.FactoryDefaults(), c.CtrlDown && c.Answer == mrYes);
        EXPECT_EQ(window.geometry(), c.Expected);
    }
}

TEST_F(MainFormTest, StepPicturesFollowTheScreensScale) {
    // The left screen runs at 200 %, the right one at 150 %, the primary at
    // 100 %. The pictures keep their size on the screen: at 200 % they are drawn
    // from twice as many pixels.
    struct TCase {
        QPoint Where;
        int Scale;
        int Pixels;
    };
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    for (const TCase& c :
         {TCase{{-1250, 100}, 200, 96}, TCase{{2300, 100}, 150, 72}, TCase{{100, 100}, 100, 48}}) {
        SCOPED_TRACE(c.Scale);
        window.setGeometry(QRect(c.Where, QSize(300, 300)));
        window.show();
        window.UpdateImagesForDpi();
        EXPECT_EQ(window.ScalePercentage(), c.Scale);
        // A tool bar's buttons paint their pictures at the bar's size.
        const TStepButton* button = window.StepButton(0);
        const auto* bar = qobject_cast<const QToolBar*>(button->parentWidget());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->iconSize(), QSize(48, 48));
        const QPixmap drawn =
            button->icon().pixmap(bar->iconSize(), window.screen()->devicePixelRatio());
        EXPECT_EQ(drawn.size(), QSize(c.Pixels, c.Pixels));
    }
}

TEST_F(MainFormTest, FontViewShowsItsEmptyState) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    window.ShowFontView();
    EXPECT_EQ(window.CurrentPage(), TMainFormQuillmark::pgFont);
    EXPECT_TRUE(window.StepButton(2)->isChecked());
    auto* label = window.findChild<QLabel*>(QStringLiteral("lblNoFont"));
    ASSERT_NE(label, nullptr);
    window.UpdateGUI();
    EXPECT_EQ(label->text(), QStringLiteral("No font generated. First add a completed template."));
    EXPECT_FALSE(window.findChild<QComboBox*>(QStringLiteral("cbSampleText"))->isEnabled());
}

// The empty template's zoom of the last run is the view's at the next start,
// and the zoom the user chose is kept at the end; a zoom mode wins over the
// percentage.
TEST_F(MainFormTest, EmptyTemplateZoomSurvivesTheRun) {
    fSettings.PreviewTemplateEmptyZoom = 150;
    fSettings.PreviewTemplateEmptyZoomState = TEmptyTemplateView::zsZoomOther;
    {
        TQuillmarkDocument document(fSettings);
        TMainFormQuillmark window(fSettings, document);
        EXPECT_EQ(window.EmptyTemplateView()->Zoom(), 150);
        window.EmptyTemplateView()->SetZoom(225);
    }
    EXPECT_EQ(fSettings.PreviewTemplateEmptyZoom, 225);
    EXPECT_EQ(fSettings.PreviewTemplateEmptyZoomState, TEmptyTemplateView::zsZoomOther);
    fSettings.PreviewTemplateEmptyZoomState = TEmptyTemplateView::zsZoomToWidth;
    {
        TQuillmarkDocument document(fSettings);
        TMainFormQuillmark window(fSettings, document);
        EXPECT_EQ(window.EmptyTemplateView()->ZoomState(), TEmptyTemplateView::zsZoomToWidth);
    }
    EXPECT_EQ(fSettings.PreviewTemplateEmptyZoomState, TEmptyTemplateView::zsZoomToWidth);
}

// The preview size of the last run is the spin edit's at the next start and
// the memo's font size; the one chosen during the run is kept at its end.
TEST_F(MainFormTest, PreviewFontSizeSurvivesTheRunAndSizesTheMemo) {
    fSettings.PreviewFontSize = 40;
    {
        TQuillmarkDocument document(fSettings);
        TMainFormQuillmark window(fSettings, document);
        auto* size = window.findChild<QSpinBox*>(QStringLiteral("seFontSize"));
        auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("memoPreview"));
        ASSERT_NE(size, nullptr);
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(size->value(), 40);
        EXPECT_EQ(memo->font().pointSize(), 40);
        EXPECT_EQ(size->minimum(), 4);
        EXPECT_EQ(size->maximum(), 512);
        size->setValue(72);
        EXPECT_EQ(memo->font().pointSize(), 72);
    }
    EXPECT_EQ(fSettings.PreviewFontSize, 72);
}

// Each way to the completed template (F6, its step button, the View item)
// hands the keyboard to the view that scrolls the page's preview once there is
// a page to show.
TEST_F(MainFormTest, TheCompletedTemplateTakesTheKeyboard) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* preview = window.CompletedTemplateView()->Frame()->Preview();
    const auto previewHasFocus = [&] {
        QWidget* focus = QApplication::focusWidget();
        return qobject_cast<QAbstractScrollArea*>(focus) != nullptr && preview->isAncestorOf(focus);
    };

    // Without a page the preview is hidden and the keyboard stays elsewhere.
    QTest::keyClick(window.windowHandle(), Qt::Key_F6);
    ASSERT_EQ(window.CurrentPage(), TMainFormQuillmark::pgCompletedSingle);
    EXPECT_FALSE(previewHasFocus());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage page(120, 160, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QString file = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(page.save(file));
    window.CompletedTemplateView()->LoadCompletedTemplateFile(file, QString(), true);
    ASSERT_TRUE(preview->isVisible());

    auto* viewItem = window.findChild<QAction*>(QStringLiteral("actViewCompletedTemplate"));
    ASSERT_NE(viewItem, nullptr);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"F6", [&] { QTest::keyClick(window.windowHandle(), Qt::Key_F6); }},
        {"step button", [&] { window.StepButton(1)->click(); }},
        {"View item", [&] { viewItem->trigger(); }},
    };
    for (const auto& [name, show] : ways) {
        SCOPED_TRACE(name);
        QTest::keyClick(window.windowHandle(), Qt::Key_F5);
        ASSERT_EQ(window.CurrentPage(), TMainFormQuillmark::pgEmptyTemplate);
        ASSERT_FALSE(previewHasFocus());
        show();
        EXPECT_EQ(window.CurrentPage(), TMainFormQuillmark::pgCompletedSingle);
        EXPECT_TRUE(previewHasFocus());
    }
}

}  // namespace
}  // namespace qm
