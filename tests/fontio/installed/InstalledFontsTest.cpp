/*
 * Checks the list of active font files and the scan over them in a temporary font setup. A test
 * first copies fixtures with Install(), lets CacheAndReload() run fc-cache and reload fontconfig's
 * configuration, and then asks the classes under test; a file copied later is not yet known to
 * fontconfig. The scan runs in the background: Update() starts it, and the faces are read after
 * WaitForUpdate().
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>

#include "fontio/installed/ActiveFontFiles.h"
#include "fontio/installed/InstalledFonts.h"
#include "fontio/installed/ProbeFixtures.h"
#include "platform/SystemFonts.h"
#include "support/ExternalTools.h"
#include "support/TemporaryFontSetup.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

class InstalledFontsTest : public ::testing::Test {
protected:
    // The requirements come first, because without fontTools the fixture folder comes back empty
    // and the test would fail instead of being skipped.
    void SetUp() override {
        QM_REQUIRE_PYTHON_MODULE(QStringLiteral("fontTools"));
        QM_REQUIRE_TOOL(QStringLiteral("fc-cache"));
        fFixtures = ProbeFixtureFolder();
        ASSERT_FALSE(fFixtures.isEmpty());
        ASSERT_TRUE(fSetup.Ok());
        ASSERT_TRUE(QDir().mkpath(fSetup.UserFontFolder()));
    }
    // Copies a fixture into the user's font folder, as an installer does.
    QString Install(const char* aFixture, const QString& aName) {
        const QString target = fSetup.UserFontFolder() + u'/' + aName;
        // copy() does not overwrite, so a test needs a new name for each file. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QFile::copy(fFixtures + u'/' + QLatin1String(aFixture), target));
        return target;
    }
    // Lets fontconfig take the folder in, as an installer does after copying.
    void CacheAndReload() {
        EXPECT_EQ(RunProcess(QStringLiteral("fc-cache"), {fSetup.UserFontFolder()}).ExitCode, 0);
        // A failure here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(ReloadSystemFontConfiguration());
    }

    TTemporaryFontSetup fSetup;
    QString fFixtures;
};

TEST_F(InstalledFontsTest, FilesInTheUserFolderAreInstalledCachedOrNot) {
    const QString cached = Install("plain.ttf", QStringLiteral("Plain.ttf"));
    CacheAndReload();
    EXPECT_TRUE(SystemFontFiles().contains(cached)) << "fontconfig lists the cached file";
    // Copied after fontconfig last looked: found through the folder all the same.
    const QString fresh = Install("layout.ttf", QStringLiteral("Layout.ttf"));
    EXPECT_FALSE(SystemFontFiles().contains(fresh));

    struct Case {
        QString File;
        bool Installed;
    };
    // Letter case has to match exactly, while the spelling of the path may differ:
    // "/../fonts/Plain.ttf" leads back to the cached file, provided the user folder itself is
    // called "fonts".
    const std::vector<Case> cases = {
        {cached, true},
        {fresh, true},
        {fSetup.UserFontFolder() + QStringLiteral("/plain.ttf"), false},  // other letter case
        {fSetup.UserFontFolder() + QStringLiteral("/PLAIN.TTF"), false},
        {fSetup.UserFontFolder() + QStringLiteral("/../fonts/Plain.ttf"), true},
        {fSetup.UserFontFolder() + QStringLiteral("/Missing.ttf"), false},
        {fFixtures + QStringLiteral("/plain.ttf"), false},  // the same font elsewhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(TInstalledFonts::InFontsRegistry(c.File), c.Installed) << ToStdString(c.File);

    // A link to an installed file names that file.
    const QString link = fSetup.Root() + QStringLiteral("/link.ttf");
    ASSERT_TRUE(QFile::link(cached, link));
    EXPECT_TRUE(TInstalledFonts::InFontsRegistry(link));
}

TEST_F(InstalledFontsTest, ActiveFilesAreSortedCanonicalAndUnique) {
    // b.ttf and B.ttf hold the same font and differ just in letter case, so both must stay in the
    // list.
    Install("plain.ttf", QStringLiteral("b.ttf"));
    Install("plain.ttf", QStringLiteral("B.ttf"));
    Install("pair.ttc", QStringLiteral("a.ttc"));
    CacheAndReload();
    TActiveFontFiles files;
    files.ReadAll();
    const QString folder = QDir(fSetup.UserFontFolder()).canonicalPath();
    // Sorting goes by character code: "B" (0x42) comes before "a" (0x61) and "b" (0x62).
    EXPECT_EQ(files.Files(),
              (QStringList{folder + QStringLiteral("/B.ttf"), folder + QStringLiteral("/a.ttc"),
                           folder + QStringLiteral("/b.ttf")}));
    // With "/./" resolved this is the a.ttc already listed, so the count stays at 3.
    files.Add(fSetup.UserFontFolder() + QStringLiteral("/./a.ttc"));
    EXPECT_EQ(files.Count(), 3);
}

TEST_F(InstalledFontsTest, ScanListsFacesAndDropsRemovedFiles) {
    const QString single = Install("plain.ttf", QStringLiteral("Plain.ttf"));
    const QString three = Install("three.ttc", QStringLiteral("Three.ttc"));
    CacheAndReload();

    TInstalledFonts fonts;
    int updated = 0;
    fonts.SetOnUpdated([&] { ++updated; });
    fonts.Update();
    EXPECT_TRUE(fonts.Updating());
    fonts.WaitForUpdate();
    EXPECT_FALSE(fonts.Updating());
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(fonts.NumberOfFilesFound(), 2);
    EXPECT_EQ(fonts.NumberOfFilesProcessed(), 2);

    // Sorted before the check, so that the order of the faces in the list does not matter.
    std::vector<int32_t> indexes;
    for (const TFontItem* item : fonts)
        if (item->FileName.endsWith(u"/Three.ttc")) {
            indexes.push_back(item->CollectionIndex);
            EXPECT_EQ(item->FVFontType, fdtTrueTypeCollectionTT);
            EXPECT_EQ(item->FontFamilyName, QStringLiteral("Probe Member"));
        }
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2}));
    // One face from Plain.ttf and three from Three.ttc: valid indexes are 0 to 3, and 4 is the
    // first out of range.
    ASSERT_EQ(fonts.Count(), 4);
    const TFontItem* plain = fonts.FindSimilar(QDir(single).canonicalPath(), -1, *fonts[0]);
    EXPECT_EQ(plain, fonts[0]);
    EXPECT_EQ(fonts.GetSafeItem(4), nullptr);
    EXPECT_EQ(fonts.GetSafeItem(-1), nullptr);

    // A rescan keeps the faces it sees again and loses those of a removed file.
    const TFontItem* kept = nullptr;
    for (const TFontItem* item : fonts)
        if (item->FileName.endsWith(u"/Plain.ttf")) kept = item;
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(QFile::remove(three));
    // fontconfig has to look again too, or it could still list the removed file.
    CacheAndReload();
    fonts.Update();
    fonts.WaitForUpdate();
    ASSERT_EQ(fonts.Count(), 1);
    // Compares addresses, not contents: the item object itself has to survive the rescan, so a
    // pointer taken before Update() stays usable while its file is still there.
    EXPECT_EQ(fonts[0], kept);
    EXPECT_EQ(fonts[0]->FVFontType, fdtTrueType);
    EXPECT_EQ(updated, 2);
}

TEST_F(InstalledFontsTest, StopEndsAScanWithoutReports) {
    Install("plain.ttf", QStringLiteral("Plain.ttf"));
    TInstalledFonts fonts;
    int reports = 0;
    fonts.SetOnProgress([&] { ++reports; });
    fonts.SetOnUpdated([&] { ++reports; });
    fonts.Update();
    fonts.Stop();
    // The counter is a plain int, read on this thread and destroyed before fonts, so Stop() must
    // have ended the callbacks by the time it returns.
    EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace qm::test
