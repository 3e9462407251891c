/*
 * Checks the dialogs that show linked text, the wide warning and the about box by driving their
 * real widgets. Link clicks end in TSystemUtils, whose launcher is replaced by a recorder, so a
 * test compares command lines and no program is started. Modal dialogs block their caller, so
 * their answer has to be queued before the call that opens them. Several tests also save a picture
 * of the window through the helpers in the test namespace.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/components/RichUBBParser.h"
#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/RichViewDialog.h"
#include "app/dialogs/WelcomeForm.h"
#include "app/dialogs/WideWarningForm.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"

namespace qm {

// Holds one link of each kind under test. Links are numbered from zero in text order: 0 web
// address, 1 local program, 2 mail address, 3 jump command, 4 desktop entry.
class TLinkDialog final : public TRichViewDialog {
    Q_OBJECT
public:
    TLinkDialog() {
        // Called from this constructor because a virtual call made in a base constructor would not
        // reach the GetContent below.
        Rebuild();
        AfterConstruction();
    }
    QStringList Jumps;

protected:
    QString GetContent() const override {
        return QStringLiteral(
            "[a=https://zero.example/]zero[/a] [a=file:///usr/bin/xterm]one[/a] "
            "[a=mailto:two@example.org]two[/a] [j=cmd]three[/j] "
            "[a=/usr/share/applications/evil.desktop]four[/a]");
    }
    void ExecuteJump(const QString& aName) override { Jumps.append(aName); }
};

namespace {

// Records what would have been handed to the desktop.
class TLaunchRecorder {
public:
    TLaunchRecorder() {
        // The lambda keeps a pointer to this recorder, so the recorder must stay in place while it
        // is installed. The destructor takes it out again, before Launched is gone.
        TSystemUtils::SetLauncher([this](const QString& aProgram, const QStringList& aArguments) {
            Launched.append(aProgram + u' ' + aArguments.join(u' '));
            // Tells the caller that the launch succeeded.
            return true;
        });
    }
    ~TLaunchRecorder() { TSystemUtils::SetLauncher(nullptr); }
    QStringList Launched;
};

TEST(RichViewDialog, LinksOpenTheirOwnTargetsAfterARerender) {
    TLaunchRecorder recorder;
    TLinkDialog dialog;
    dialog.Rebuild();  // a second parse, as after a change of density
    // The constructor has already parsed the text once. Five and not ten shows that a new parse
    // replaces the list of links instead of adding to it.
    ASSERT_EQ(dialog.URLs().size(), 5);
    dialog.ClickLink(0);
    dialog.ClickLink(2);
    dialog.ClickLink(1);   // a local program: not opened
    dialog.ClickLink(4);   // a desktop entry: not opened
    dialog.ClickLink(3);   // a program command
    dialog.ClickLink(99);  // no such link
    // The view's own click road.
    emit dialog.Content()->anchorClicked(QUrl(TRichUBBParser::LinkAnchor(2)));
    // Links 0 and 2 give the first two entries and the anchor signal gives the third. Links 1, 4
    // and 99 leave no trace, and link 3 goes to Jumps instead of the launcher.
    EXPECT_EQ(recorder.Launched,
              QStringList({"xdg-open https://zero.example/", "xdg-open mailto:two@example.org",
                           "xdg-open mailto:two@example.org"}));
    EXPECT_EQ(dialog.Jumps, QStringList({"cmd"}));
}

TEST(RichViewDialog, HeightFollowsTheText) {
    TLinkDialog dialog;
    // A short text: the minimum of 300 pixels plus the 20 added.
    EXPECT_EQ(dialog.height(), 320);
    dialog.show();
    test::GrabWindow(&dialog, QStringLiteral("rich-view-dialog"));
}

TEST(WelcomeForm, ShowsItsTextAndKeepsTheSetting) {
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = true;
    // A QPointer turns null when its object is deleted, which is how the end of this test sees
    // that closing freed the form.
    QPointer<TWelcomeForm> form = ShowWelcomeDialog(settings, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Welcome to Quillmark"));
    EXPECT_TRUE(form->ShowStartupBox()->isChecked());
    EXPECT_FALSE(form->isModal());
    const QString text = form->Content()->toPlainText();
    for (const char* heading : {"User Manual and Tutorials", "FAQ", "Forum", "Email Support"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(heading))) << heading;
    EXPECT_TRUE(form->URLs().contains(QStringLiteral("$help")));
    test::GrabWindow(form, QStringLiteral("welcome-dialog"));
    // The setting must change as soon as the box does, with the form still open. The check after
    // the close shows that closing does not put it back.
    form->ShowStartupBox()->setChecked(false);
    EXPECT_FALSE(settings.OptionsOnStartupShowWelcome);
    // Closing frees the window.
    QTest::mouseClick(form->CloseButton(), Qt::LeftButton);
    // Deferred deletion normally waits for the event loop, and none is running here, so the
    // pending deletions are carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(settings.OptionsOnStartupShowWelcome);
}

TEST(WelcomeForm, ManualLinkReachesTheLauncher) {
    // The manual beside the program (here: beside the test program).
    const QString manual = TSystemUtils::AppPath() + QStringLiteral("QuillmarkManual.pdf");
    // Remembers whether the test creates the file itself, so that a manual already there is
    // neither overwritten nor removed.
    const bool made = !QFile::exists(manual);
    if (made) {
        QFile file(manual);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
    TLaunchRecorder recorder;
    TAppSettings settings;
    QPointer<TWelcomeForm> form = new TWelcomeForm(settings, nullptr);
    // Looked up by target, so the order of links in the text may change. A missing entry gives -1,
    // which the assertion stops before ClickLink.
    const int pdf = int(form->URLs().indexOf(QStringLiteral("$pdf")));
    ASSERT_GE(pdf, 0);
    form->ClickLink(pdf);
    delete form;
    if (made) QFile::remove(manual);
    ASSERT_EQ(recorder.Launched.size(), 1);
    // The folder depends on where the test program lies, so just the file name is compared.
    EXPECT_TRUE(recorder.Launched[0].endsWith(QStringLiteral("QuillmarkManual.pdf")));
}

TEST(WideWarning, AnswersAndTheBox) {
    // One row for each way to answer. ShowAgain is the expected opposite of Tick, and with YesNo
    // false the yes button serves as the single OK button, still answering mrYes.
    struct TCase {
        const char* Name;
        bool YesNo;
        bool Tick;
        const char* Button;  // "yes", "no" or "escape"
        int Result;
        bool ShowAgain;
    };
    const TCase cases[] = {
        {"yes", true, false, "yes", mrYes, true},
        {"no", true, false, "no", mrNo, true},
        {"ticked yes", true, true, "yes", mrYes, false},
        {"escape", true, false, "escape", mrCancel, true},
        {"OK only, ticked", false, true, "yes", mrYes, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts true, so the check after a tick fails unless the button was really seen disabled.
        bool noEnabledAfterTick = true;
        bool noVisible = false;
        QString yesText;
        test::AnswerNextModalDialog([&](QWidget* aDialog) {
            auto* form = qobject_cast<TWideWarningForm*>(aDialog);
            ASSERT_NE(form, nullptr);
            // Read while the dialog is open: once it has closed, its buttons count as invisible
            // whatever the case was.
            noVisible = form->NoButton()->isVisible();
            yesText = form->YesButton()->text();
            if (c.Tick) {
                form->DontShowAgainBox()->setChecked(true);
                noEnabledAfterTick = form->NoButton()->isEnabled();
            }
            // Compares the whole name, so "ticked yes" does not match and one picture is taken for
            // the table.
            if (QString::fromLatin1(c.Name) == QLatin1String("yes") && c.YesNo)
                test::GrabWindow(form, QStringLiteral("wide-warning"));
            // QByteArray compares the characters; comparing the bare pointers would not.
            if (QByteArray(c.Button) == "yes")
                QTest::mouseClick(form->YesButton(), Qt::LeftButton);
            else if (QByteArray(c.Button) == "no")
                QTest::mouseClick(form->NoButton(), Qt::LeftButton);
            else
                QTest::keyClick(form, Qt::Key_Escape);
        });
        TWideWarningResult result;
        ShowWideWarning(nullptr, QStringLiteral("Warning"),
                        QStringLiteral("Replacing the page throws away the page you loaded."),
                        result, c.YesNo);
        EXPECT_EQ(result.ModalResult, c.Result);
        EXPECT_EQ(result.ShowAgain, c.ShowAgain);
        EXPECT_EQ(noVisible, c.YesNo);
        EXPECT_EQ(yesText, c.YesNo ? QStringLiteral("&Yes") : QStringLiteral("OK"));
        // Ticking the box must disable No. This is checked where No is shown, which in the table
        // is the "ticked yes" row.
        if (c.Tick && c.YesNo) {
            EXPECT_FALSE(noEnabledAfterTick);
        }
    }
    // An answer left in the queue would be given to the next modal dialog of a later test.
    EXPECT_EQ(test::PendingModalAnswers(), 0);
}

TEST(AboutDialog, ShowsVersionAndCredits) {
    TAboutDialog dialog(QStringLiteral("Extra credits line"), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Found by object name, so renaming the widget in the dialog breaks this lookup.
    auto* version = dialog.findChild<QLabel*>(QStringLiteral("lblVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version 9.0.0.0 (64-bit)"));
    EXPECT_TRUE(dialog.CreditsText().endsWith(QStringLiteral("Extra credits line")));
    // The carried glyph-name lists are named, and every line of their licence
    // notice, as the files themselves give it, is carried with the program.
    EXPECT_TRUE(dialog.CreditsText().contains(
        QStringLiteral("Adobe Glyph List and Adobe Glyph List For New Fonts (glyph names)")));
    for (const char* list : {"aglfn.txt", "glyphlist.txt"}) {
        QFile file(QStringLiteral(QM_SOURCE_DIR "/resources/glyphnames/") + list);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << list;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // The notice lies between the first two lines that consist of "# " and dashes. If either
        // is missing, last is -1 and the assertion below fails; it also asks for at least ten
        // lines in between.
        const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral("^# -+$")));
        const qsizetype last =
            lines.indexOf(QRegularExpression(QStringLiteral("^# -+$")), first + 1);
        ASSERT_GT(last, first + 10) << list;
        // mid(2) drops the leading "# ". A line holding just "#" becomes empty, which counts as
        // contained.
        for (qsizetype i = first + 1; i < last; ++i)
            EXPECT_TRUE(dialog.CreditsText().contains(lines[i].mid(2)))
                << list << ": " << lines[i].toStdString();
    }
    EXPECT_GT(dialog.CreditsPicture()->pixmap().height(), 100);
    // The credits are as readable as body text: their ink against their
    // background reaches the contrast ratio 4.5 that the web's accessibility
    // guidelines ask of it.
    const QImage credits = dialog.CreditsPicture()->pixmap().toImage();
    // Relative luminance from 0 for black to 1 for white: each channel is scaled to 0..1, made
    // linear and weighted, and the weights add up to 1. Values up to 10 of 255 take the straight
    // branch, as 10 / 255 is about 0.0392.
    const auto luminance = [](QRgb aColor) {
        const auto channel = [](int aValue) {
            const double c = aValue / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(aColor)) + 0.7152 * channel(qGreen(aColor)) +
               0.0722 * channel(qBlue(aColor));
    };
    // Takes the top left pixel as background, so that corner of the picture must stay free of
    // text.
    const double background = luminance(credits.pixel(0, 0));
    // 1 is the ratio of a colour to itself. The loop keeps the strongest pixel, since the smoothed
    // edges of letters are paler than their strokes. Putting the lighter value on top serves dark
    // and light text alike: ink 0.1 on background 1 gives 1.05 / 0.15 = 7.
    double contrast = 1;
    for (int y = 0; y < credits.height(); ++y)
        for (int x = 0; x < credits.width(); ++x) {
            const double ink = luminance(credits.pixel(x, y));
            contrast = std::max(
                contrast, (std::max(ink, background) + 0.05) / (std::min(ink, background) + 0.05));
        }
    EXPECT_GE(contrast, 4.5);
    // Says something because the dialog has been shown; in a hidden dialog each child reports
    // itself invisible.
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("sbCrash"))->isVisible());
    test::GrabWindow(&dialog, QStringLiteral("about-dialog"));
    // The whole credits picture, of which the window shows the top.
    dialog.CreditsPicture()->pixmap().save(test::ArtifactPath(QStringLiteral("about-credits.png")));
}

}  // namespace
}  // namespace qm

#include "RichViewDialogTest.moc"
