// The naming-field editor: break forms, Fix Line Breaks, files.
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/AdvancedEditForm.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"

namespace qm {
namespace {

// Each row goes through WithCrLfBreaks and through the form, and both must give the same text.
// CanFix is true exactly where In and Out differ.
TEST(AdvancedEditForm, BreakForms) {
    struct TCase {
        const char* In;
        const char* Out;
        bool CanFix;
    };
    // "\n\r" counts as one break and "\n\n" as two, so "a\n\rb" gets one CR LF and "a\n\nb" gets
    // two.
    const TCase cases[] = {
        {"a\r\nb", "a\r\nb", false},
        {"a\nb", "a\r\nb", true},
        {"a\rb", "a\r\nb", true},
        {"a\n\rb", "a\r\nb", true},
        {"a\n\nb", "a\r\n\r\nb", true},
        {"a\r\n\r\nb", "a\r\n\r\nb", false},
        {"", "", false},
        {"one line", "one line", false},
    };
    TAppSettings settings;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.In);
        const QString in = QString::fromLatin1(c.In);
        EXPECT_EQ(WithCrLfBreaks(in), QString::fromLatin1(c.Out));
        TAdvancedEditForm form(settings.OpenDialogInitialDirNamingField, nullptr);
        form.SetText(in);
        EXPECT_EQ(form.FixLineBreaksButton()->isEnabled(), c.CanFix);
        // Text returns CR LF breaks even before the button is pressed. On rows where the button is
        // disabled, the click below does nothing.
        EXPECT_EQ(form.Text(), QString::fromLatin1(c.Out));
        form.FixLineBreaksButton()->click();
        EXPECT_FALSE(form.FixLineBreaksButton()->isEnabled());
    }
}

TEST(AdvancedEditForm, SaveThenLoad) {
    TAppSettings settings;
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("license.txt"));
    TAdvancedEditForm form(settings.OpenDialogInitialDirNamingField, nullptr);
    form.SetText(QString::fromUtf8("Lizenz \xC3\xA4\nzweite Zeile"));
    form.show();
    form.grab().save(test::ArtifactPath(QStringLiteral("advanced-edit.png")));
    ASSERT_TRUE(form.SaveToFile(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file is UTF-8 behind a byte order mark and ends with a break the text itself lacks.
    // Loading has to take both off again, or the text would grow with each round trip.
    EXPECT_EQ(saved.readAll(), QByteArray("\xEF\xBB\xBFLizenz \xC3\xA4\r\nzweite Zeile\r\n"));
    TAdvancedEditForm other(settings.OpenDialogInitialDirNamingField, nullptr);
    ASSERT_TRUE(other.LoadFromFile(file));
    EXPECT_EQ(other.Text(), QString::fromUtf8("Lizenz \xC3\xA4\r\nzweite Zeile"));
    EXPECT_FALSE(other.LoadFromFile(folder.filePath(QStringLiteral("missing.txt"))));
}

// The path lies in a folder that does not exist, so writing and reading both fail. The replaced
// dialogs hand that path to the form without opening a window.
TEST(AdvancedEditForm, AFailedSaveOrLoadIsReported) {
    TAppSettings settings;
    const QTemporaryDir folder;
    const QString unwritable = folder.filePath(QStringLiteral("missing/folder/text.txt"));
    QStringList messages;
    SetLocalizedMessageDlg([&](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
        messages.append(aMsg);
        return mrOk;
    });
    SetSaveDialogProc([&](TSaveDialogRequest& aRequest, QWidget*) {
        aRequest.FileName = unwritable;
        return true;
    });
    SetOpenDialogProc([&](TOpenDialogRequest& aRequest, QWidget*) {
        aRequest.Files = {unwritable};
        aRequest.Folder = folder.path();
        return true;
    });
    TAdvancedEditForm form(settings.OpenDialogInitialDirNamingField, nullptr);
    form.SetText(QStringLiteral("kept"));
    form.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    form.findChild<QPushButton*>(QStringLiteral("btnLoad"))->click();
    // The hooks are global and hold references to this test's locals, so they come off before
    // those go out of scope.
    SetLocalizedMessageDlg(nullptr);
    SetSaveDialogProc(nullptr);
    SetOpenDialogProc(nullptr);
    EXPECT_EQ(messages, QStringList({"The file " + unwritable + " could not be saved.",
                                     "The file " + unwritable + " could not be read."}));
    EXPECT_EQ(form.Text(), QStringLiteral("kept"));
    // The folder reported by the open dialog is stored in the setting given to the constructor,
    // even though the load failed.
    EXPECT_EQ(settings.OpenDialogInitialDirNamingField, folder.path());
}

}  // namespace
}  // namespace qm
