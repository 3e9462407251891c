#include <QFile>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include "app/main/font/PreviewFont.h"

namespace qm {
namespace {

// A font from the system's packages; fc-query names its family.
QByteArray DejaVuSans() {
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The registration lives exactly as long as its holder: a move hands it on,
// a move-assignment ends the one it replaces, a copy known under another
// family than asked for or refused by the system leaves nothing registered.
TEST(PreviewFont, RegistrationFollowsItsHolder) {
    const QByteArray bytes = DejaVuSans();
    ASSERT_FALSE(bytes.isEmpty()) << "fonts-dejavu-core is installed by scripts/setup";
    const QString family = QStringLiteral("DejaVu Sans");

    int registered = -1;
    {
        TPreviewFont first = TPreviewFont::Register(bytes, family);
        ASSERT_TRUE(first.Active());
        EXPECT_EQ(first.FullFontName(), family);
        registered = first.Handle();
        TPreviewFont moved = std::move(first);
        EXPECT_FALSE(first.Active());
        EXPECT_TRUE(first.FullFontName().isEmpty());
        EXPECT_EQ(moved.Handle(), registered);
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(registered).contains(family));

        TPreviewFont second = TPreviewFont::Register(bytes, family);
        ASSERT_TRUE(second.Active());
        const int replaced = moved.Handle();
        moved = std::move(second);
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(replaced).isEmpty());
        registered = moved.Handle();
    }
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(registered).isEmpty());

    int handle = -1;
    const TPreviewFont misnamed = TPreviewFont::Register(
        bytes, QStringLiteral("A Quillmark Font 5000000000"), [&handle](const QByteArray& aFont) {
            handle = QFontDatabase::addApplicationFontFromData(aFont);
            return handle;
        });
    EXPECT_FALSE(misnamed.Active());
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(handle).isEmpty());

    const TPreviewFont refused =
        TPreviewFont::Register(bytes, family, [](const QByteArray&) { return -1; });
    EXPECT_FALSE(refused.Active());
    EXPECT_EQ(refused.Handle(), -1);
}

}  // namespace
}  // namespace qm
