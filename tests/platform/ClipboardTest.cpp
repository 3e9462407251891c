/*
 * Round-trips text through the clipboard helpers, with CRLF and a character outside the 16-bit
 * range, and checks the empty board.
 */
#include "platform/Clipboard.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>

namespace qm {

TEST(Clipboard, TextGoesInAndComesBackOut) {
    const QString text = QString::fromUcs4(U"a/b\r\n\U0001F600");
    ClipboardSetText(text);
    QString back;
    ASSERT_TRUE(ClipboardGetText(back));
    EXPECT_EQ(back, text);
}

TEST(Clipboard, EmptyBoardHasNoText) {
    QGuiApplication::clipboard()->clear();
    // Starts filled, so the failed read has to clear it.
    QString back = QStringLiteral("stale");
    EXPECT_FALSE(ClipboardGetText(back));
    EXPECT_TRUE(back.isEmpty());
}

}  // namespace qm
