// The dialog that lists a run's warnings once the run has ended.
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "WarningAnswers.h"
#include "app/dialogs/WarningListDialog.h"
#include "support/LogCapture.h"

namespace qm {
namespace {

TEST(WarningListDialog, ListsTheWarningsAndClosesWithOk) {
    const QStringList warnings = {
        QStringLiteral("Left out when the font was read: the COLR table"),
        QStringLiteral("2 GPOS lookups were not written, as no feature of a script uses them: "
                       "kern_1, kern_2"),
        QStringLiteral("Unknown font format (version number 29810.30053).")};
    TWarningListDialog dialog(QStringLiteral("Font Warnings"),
                              QStringLiteral("The font was written, but not everything in it "
                                             "could be kept as it is:"),
                              warnings, nullptr);
    // The list comes back as it was given, in the same order, the long second line included.
    EXPECT_EQ(dialog.Warnings(), warnings);
    int result = -1;
    // Queued before exec, which blocks until the dialog closes. The click on the button is what
    // ends it.
    test::AnswerNextModalDialog([&](QWidget* aDialog) {
        test::GrabWindow(aDialog, QStringLiteral("WarningListDialog"));
        auto* ok = aDialog->findChild<QPushButton*>(QStringLiteral("btnOk"));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    result = dialog.exec();
    EXPECT_EQ(result, QDialog::Accepted);
    // Nothing pending shows that the answer ran, so the result came from the click.
    EXPECT_EQ(test::PendingModalAnswers(), 0);
}

// One dialog per run with warnings, none without; before the dialog is
// installed (headless runs) the log has them.
TEST(WarningListDialog, ShownOnlyWhenThereAreWarnings) {
    {
        // Collects the lists only within this block. At its end the collector is gone, and the
        // call after it takes the other way, to the log.
        test::TWarningLists lists;
        ShowRunWarnings(nullptr, QStringLiteral("T"), QStringLiteral("Intro"), {});
        ShowRunWarnings(nullptr, QStringLiteral("T"), QStringLiteral("Intro"),
                        {QStringLiteral("a"), QStringLiteral("b")});
        // One intro after two calls: the call without warnings was dropped.
        EXPECT_EQ(lists.Intros, QStringList{QStringLiteral("Intro")});
        ASSERT_EQ(lists.Lists.size(), 1);
        EXPECT_EQ(lists.Lists[0], (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
    const test::TLogCapture log;
    ShowRunWarnings(nullptr, QStringLiteral("T"), QStringLiteral("Intro"), {QStringLiteral("c")});
    // Intro and warning are joined into one line behind the word warning; the title is not part of
    // it.
    EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("warning: Intro c")});
}

}  // namespace
}  // namespace qm
