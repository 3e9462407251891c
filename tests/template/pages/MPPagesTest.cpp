#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>

#include "rtl/Exceptions.h"
#include "template/pages/MPPages.h"
#include "template/pages/PageFolder.h"

using namespace qm;

namespace {

QImage Page(int aWidth = 30, int aHeight = 20) {
    QImage image(aWidth, aHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(1, 1, qRgba(0, 0, 0, 255));
    return image;
}

QFile::Permissions OwnerOnly(bool aExecute) {
    QFile::Permissions p =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    if (aExecute) p |= QFile::ExeOwner | QFile::ExeUser;
    return p;
}

}  // namespace

TEST(MPPages, CountValidAndAllValid) {
    TMPPages pages;
    EXPECT_EQ(pages.Count(), 0);
    EXPECT_EQ(pages.ItemIndex(), -1);
    EXPECT_FALSE(pages.Valid());
    EXPECT_FALSE(pages.AllValid());

    pages.SetCount(2);
    EXPECT_EQ(pages.ItemIndex(), 0);
    pages.Items(0)->SaveTemp(Page());
    EXPECT_TRUE(pages.Valid());
    EXPECT_FALSE(pages.AllValid());
    pages.Items(1)->SaveTemp(Page(40, 50));
    EXPECT_TRUE(pages.AllValid());
    EXPECT_EQ(pages.Items(1)->Width(), 40);
    EXPECT_EQ(pages.Items(1)->Height(), 50);
    EXPECT_FALSE(pages.Items(1)->Changed());
    pages.Items(1)->Modified();
    EXPECT_TRUE(pages.Items(1)->Changed());
    const QString first = pages.Items(0)->TmpFilename();
    const QString second = pages.Items(1)->TmpFilename();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(first));
    // The page file is the image over white, a PNG.
    const QImage back(first);
    EXPECT_EQ(back.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(back.pixel(1, 1), qRgb(0, 0, 0));

    pages.SetCount(3);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_EQ(pages.Count(), 3);
    EXPECT_EQ(pages.ItemIndex(), 0);
    EXPECT_FALSE(pages.AllValid());
    pages.SetCount(0);
    EXPECT_EQ(pages.ItemIndex(), -1);
}

// Page files hold handwriting: only their user may read them, in a folder
// only that user may enter; they go with Clear and with their list.
TEST(MPPages, PageFilesArePrivateAndGoAway) {
    auto pages = std::make_unique<TMPPages>();
    pages->SetCount(2);
    pages->Items(0)->SaveTemp(Page());
    pages->Items(1)->SaveTemp(Page());
    const QFileInfo file(pages->Items(0)->TmpFilename());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("QM")));
    EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".png")));
    const int n = file.fileName().mid(2, 5).toInt();
    EXPECT_GE(n, 10000);
    EXPECT_LE(n, 89999);
    EXPECT_EQ(file.permissions(), OwnerOnly(false));
    const QFileInfo folder(file.absolutePath());
    EXPECT_EQ(folder.absoluteFilePath(), QFileInfo(TPageFolder::Path()).absoluteFilePath());
    EXPECT_EQ(folder.permissions(), OwnerOnly(true));
    EXPECT_EQ(QFileInfo(folder.absolutePath()).canonicalFilePath(),
              QFileInfo(QDir::tempPath()).canonicalFilePath());

    pages->Items(0)->Clear();
    EXPECT_FALSE(pages->Items(0)->Valid());
    EXPECT_FALSE(QFile::exists(file.absoluteFilePath()));
    const QString other = pages->Items(1)->TmpFilename();
    pages.reset();
    EXPECT_FALSE(QFile::exists(other));
}

// Names are drawn until one is free: a file or a planted link of that name
// is passed over, and a full set of names ends in an error, not a loop.
TEST(MPPages, NamesAreCreatedExclusivelyWithinBoundedTries) {
    const QDir folder(TPageFolder::Path());
    const QString taken = folder.filePath(QStringLiteral("QM12345.png"));
    const QString link = folder.filePath(QStringLiteral("QM23456.png"));
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("mine");
    }
    ASSERT_TRUE(QFile::link(victim, link));
    int draw = 0;
    TPageFolder::SetNameSource([&] {
        const int32_t names[] = {12345, 23456, 34567};
        return names[std::min(draw++, 2)];
    });
    TMPPage page;
    page.SaveTemp(Page());
    EXPECT_EQ(QFileInfo(page.TmpFilename()).fileName(), QStringLiteral("QM34567.png"));
    EXPECT_EQ(draw, 3);
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("mine"));

    draw = 0;
    TPageFolder::SetNameSource([&] {
        ++draw;
        return 12345;
    });
    TMPPage full;
    EXPECT_THROW(full.SaveTemp(Page()), EFCreateError);
    EXPECT_EQ(draw, TPageFolder::kNameTries);
    EXPECT_FALSE(full.Valid());
    TPageFolder::SetNameSource({});
    QFile::remove(taken);
    QFile::remove(link);
}

// A page's new file replaces its old one only once it is whole: a file that
// cannot be made leaves the page as it was, and a cleared page keeps no name
// of a file that is gone.
TEST(MPPages, ANewPageFileReplacesTheOldOneOnlyWhenWritten) {
    TMPPage page;
    page.SaveTemp(Page(30, 20));
    const QString first = page.TmpFilename();
    page.SaveTemp(Page(40, 50));
    const QString second = page.TmpFilename();
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));

    page.Modified();
    TPageFolder::SetNameSource([] { return 12345; });
    const QString taken = QDir(TPageFolder::Path()).filePath(QStringLiteral("QM12345.png"));
    {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(page.SaveTemp(Page(60, 70)), EFCreateError);
    TPageFolder::SetNameSource({});
    QFile::remove(taken);
    EXPECT_TRUE(page.Valid());
    EXPECT_TRUE(page.Changed());
    EXPECT_EQ(page.TmpFilename(), second);
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(page.Width(), 40);
    EXPECT_EQ(page.Height(), 50);
    page.Restored();
    EXPECT_FALSE(page.Changed());

    page.Clear();
    EXPECT_FALSE(page.Valid());
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(page.TmpFilename().isEmpty());
}

// The folder and what is left in it go when the process ends.
TEST(MPPagesDeathTest, FolderGoesWhenTheProcessEnds) {
    // A fresh process, not a fork of this one with its Qt threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir temp;
    const QByteArray previous = qgetenv("TMPDIR");
    EXPECT_EXIT(
        {
            qputenv("TMPDIR", temp.path().toLocal8Bit());
            TPageFolder::RemoveRunFolder();
            // A page file nobody cleared.
            QFile file;
            const QString name = TPageFolder::CreatePageFile(file);
            file.close();
            std::fprintf(stderr, "%s\n", qPrintable(name));
            std::exit(QFile::exists(name) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "QM[0-9]+\\.png");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    EXPECT_EQ(qgetenv("TMPDIR"), previous);
}
