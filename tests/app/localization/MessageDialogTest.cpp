/*
 * Checks message boxes with translated captions in three ways: built but not shown, run modally
 * and answered by a queued key press, and reached through the core's replaceable hook. The
 * language manager and the hook are shared by the whole process, so a test that changes one puts
 * it back at its end. Where a box runs modally, the key press has to be queued first, because the
 * call that shows the box returns once it is answered.
 */
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/localization/MessageDialog.h"
#include "core/language/LanguageManager.h"

namespace qm {
namespace {

// Captions carry '&' before the mnemonic letter, so "&Yes" is compared as "Yes". The text is taken
// by value, which lets remove() edit a copy.
QString Stripped(QString aText) {
    return aText.remove(u'&');
}

TEST(MessageDialog, DefaultAndEscapeButtons) {
    struct TCase {
        TMsgDlgButtons Buttons;
        const char* Default;
        const char* Escape;
    };
    const TCase cases[] = {
        {{mbYes, mbNo, mbCancel}, "Yes", "Cancel"},
        {{mbAbort, mbRetry, mbIgnore}, "Retry", ""},
        {{mbOK, mbCancel}, "OK", "Cancel"},
        {{mbYes, mbNo}, "Yes", "No"},
        {{mbOK}, "OK", "OK"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Default);
        std::unique_ptr<QMessageBox> box(
            CreateLocalizedMessageBox(QStringLiteral("Text"), mtConfirmation, c.Buttons, nullptr));
        // Fatal, because the next line dereferences the default button.
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(Stripped(box->defaultButton()->text()), QString::fromLatin1(c.Default));
        const QAbstractButton* escape = box->escapeButton();
        EXPECT_EQ(escape ? Stripped(escape->text()) : QString(), QString::fromLatin1(c.Escape));
    }
}

TEST(MessageDialog, ButtonsFollowTheTmsgDlgBtnOrderAndTheLanguage) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("lang.de")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "_meta.locale = \"de\";\nSnippets.GlobalMsgDlgYes = \"&Ja\";\n"
        "Snippets.GlobalMsgDlgNo = \"&Nein\";\nSnippets.GlobalMsgDlgCancel = \"Abbrechen\";\n");
    // Closing flushes the text to disk before Load() reads the folder.
    file.close();
    LanguageManager().Load(folder.path());
    LanguageManager().TrySetLang(QStringLiteral("de"), false);
    std::unique_ptr<QMessageBox> box(CreateLocalizedMessageBox(
        QStringLiteral("Speichern?"), mtConfirmation, {mbCancel, mbYes, mbNo}, nullptr));
    QStringList captions;
    for (QAbstractButton* button : box->buttons())
        captions.append(button->text());
    // Sorting makes the comparison independent of the order in which buttons() lists them; '&'
    // sorts before 'A'.
    captions.sort();
    EXPECT_EQ(captions, QStringList({"&Ja", "&Nein", "Abbrechen"}));
    // Yes is the default although mbCancel comes first in the list passed in.
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    // Later tests in the process expect the program's own languages, so they are loaded again
    // before the temporary folder goes.
    LanguageManager().Load(ProgramLanguageFolders());
    LanguageManager().TrySetLang(QStringLiteral("en"), false);
}

TEST(MessageDialog, AnsweredByEnterAndEscape) {
    struct TCase {
        TMsgDlgButtons Buttons;
        Qt::Key Key;
        int Result;
    };
    const TCase cases[] = {
        {{mbYes, mbNo, mbCancel}, Qt::Key_Return, mrYes},
        {{mbYes, mbNo, mbCancel}, Qt::Key_Escape, mrCancel},
        {{mbYes, mbNo}, Qt::Key_Escape, mrNo},
        {{mbOK}, Qt::Key_Escape, mrOk},
        {{mbAbort, mbRetry, mbIgnore}, Qt::Key_Return, mrRetry},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Result);
        test::PressKeyOnNextModalDialog(c.Key);
        EXPECT_EQ(ShowLocalizedMessageDlg(QStringLiteral("Question"), mtWarning, c.Buttons, 0),
                  c.Result);
    }
    // A count above zero would mean that a queued key press met no dialog.
    EXPECT_EQ(test::PendingModalAnswers(), 0);
}

TEST(MessageDialog, TheCoreHookShowsIt) {
    InstallLocalizedMessageDlg();
    test::PressKeyOnNextModalDialog(Qt::Key_Escape);
    EXPECT_EQ(LocalizedMessageDlg(QStringLiteral("Via the core"), mtError, {mbOK, mbCancel}, 0),
              mrCancel);
    // Without this the hook would stay installed, and a message raised by a later test would open
    // a real box.
    SetLocalizedMessageDlg(nullptr);
}

}  // namespace
}  // namespace qm
