// Generate asks about missing pages of a multi-page template as long as the
// options' warning is on, and the warning's box turns it off.
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/GenerateFontCommand.h"
#include "app/main/font/SaveFontCommand.h"
#include "core/settings/AppSettings.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {
namespace {

TEST(GenerateFontCommand, MissingPagesAreAskedAboutWhileTheWarningIsOn) {
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    TFontTemplates builtIns;
    builtIns.AddBuiltIns();
    document.ReplaceTemplates(builtIns);
    int multiPage = -1;
    for (int i = 0; i < document.Templates().Count() && multiPage < 0; ++i)
        if (document.Templates().Items(i)->NumPages() > 1) multiPage = i;
    ASSERT_GE(multiPage, 0);
    document.SelectTemplate(multiPage);
    QWidget owner;
    TSaveFontCommand save(settings, document, &owner);
    TGenerateFontCommand command(settings, document, save, &owner);

    // What Generate shows first: the warning, answered No, then Yes with the
    // box ticked, and then no warning at all; the setup dialog is cancelled.
    QStringList shown;
    const auto answer = [&](bool aYes, bool aTick) {
        test::AnswerNextModalDialog([&shown, aYes, aTick](QWidget* aDialog) {
            if (auto* warning = qobject_cast<TWideWarningForm*>(aDialog)) {
                shown << QStringLiteral("warning");
                warning->DontShowAgainBox()->setChecked(aTick);
                (aYes ? warning->YesButton() : warning->NoButton())->click();
                return;
            }
            shown << (qobject_cast<TFontGenerateSetupForm*>(aDialog) ? QStringLiteral("setup")
                                                                     : QStringLiteral("other"));
            qobject_cast<QDialog*>(aDialog)->reject();
        });
    };
    answer(false, false);
    command.Execute();
    EXPECT_EQ(shown, QStringList({"warning"}));
    EXPECT_TRUE(settings.WarnAboutMissingPages);

    shown.clear();
    answer(true, true);
    answer(false, false);
    command.Execute();
    EXPECT_EQ(shown, QStringList({"warning", "setup"}));
    EXPECT_FALSE(settings.WarnAboutMissingPages);

    shown.clear();
    answer(false, false);
    command.Execute();
    EXPECT_EQ(shown, QStringList({"setup"}));
    EXPECT_EQ(test::PendingModalAnswers(), 0);
}

}  // namespace
}  // namespace qm
