/*
 * Tests how the settings object is written to and read from its JSON file. Most tests set fields
 * or write raw text, call SaveToFile or LoadFromFile, and then compare the fields or the parsed
 * file. They cover defaults, values of the wrong type or out of range, unreadable files that are
 * copied aside, and failed or redirected saves. All of them use the one path given by
 * SettingsFileName, so two of them must not run at once on the same data root.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "support/LogCapture.h"
#include "support/TestData.h"

namespace qm {
namespace {

// Every key of the settings file with its default as JSON text, in the order of
// the program's settings table. The folder fields are written after the load
// hook has filled them, so their default here is the empty text of a fresh object.
const std::vector<std::pair<const char*, const char*>> kDefaults = {
    {"UpdateCheckInterval", "7"},
    {"FactoryDefaults", "false"},
    {"FirstRun", "true"},
    {"RunCounter", "0"},
    {"NumberOfGeneratedFonts", "0"},
    {"NumberOfStoredFonts", "0"},
    {"OptionsOnStartupShowWelcome", "true"},
    {"WarnBeforeReplacePage", "true"},
    {"WarnInformLoad", "true"},
    {"WarnBeforeTemplatePageTooSmall", "true"},
    {"WarnAboutMissingPages", "true"},
    {"WarnBeforeEmptyTemplateChange", "true"},
    {"OpenDialogInitialDirNamingField", "\"\""},
    {"LastKnownFolderSaveTemplateEmpty", "\"\""},
    {"LastKnownFolderSaveTemplateCompleted", "\"\""},
    {"LastKnownFolderSaveFont", "\"\""},
    {"LastKnownFolderTemplateEditor", "\"\""},
    {"PreviewFontSize", "18"},
    {"PreviewTemplateEmptyZoom", "100"},
    {"PreviewTemplateEmptyZoomState", "0"},
    {"PreviewTemplateCompletedZoom", "100"},
    {"PreviewTemplateCompletedZoomState", "0"},
    {"TemplatePrintMarginTop", "1.0"},
    {"TemplatePrintMarginBottom", "1.0"},
    {"TemplatePrintMarginLeft", "0.75"},
    {"TemplatePrintMarginRight", "0.75"},
    {"TemplateTitle", "\"Quillmark - www.orvanta.com\""},
    {"TemplateSubtitle", "\"Add a personal touch to your computer\""},
    {"TemplateHeaderFont", "\"\""},
    {"TemplateCaptionFormat", "1"},
    {"TemplateGuideLineAscenderInclude", "false"},
    {"TemplateGuideLineAscenderColor", "10092543"},
    {"TemplateGuideLinexHeightInclude", "false"},
    {"TemplateGuideLinexHeightColor", "10092543"},
    {"TemplateGuideLineBaselineInclude", "false"},
    {"TemplateGuideLineBaselineColor", "10092543"},
    {"TemplateGuideLineDescenderInclude", "false"},
    {"TemplateGuideLineDescenderColor", "10092543"},
    {"PrintGuideLinesPage", "false"},
    {"PrintFirstTime", "true"},
    {"IncludePredefinedDiacriticalMarks", "true"},
    {"IncludeAutoHinting", "false"},
    {"AutoMetricsOpticalFactor", "25"},
    {"AutoMetricsOpticalFigures", "0"},
    {"AutoMetricsOpticalPreview", "\"Preview Text\""},
    {"FontEmbeddingItemIndex", "1"},
    {"FontCopyright", "\"Copyright \u00A9 <year>. All Rights Reserved.\""},
    {"FontTrademark", "\"\""},
    {"FontDesigner", "\"\""},
    {"FontDesignerLink", "\"\""},
    {"FontLicenseAgreement", "\"\""},
    {"FontLicenseAgreementLink", "\"\""},
    {"SampleText", "\"\""},
    {"TemplateLogoFilename", "\"\""},
    {"LastTemplateUsed", "0"},
    {"Language", "\"auto\""},
    {"MeasurementUnit", "0"},
    {"FontGenerationScale", "100.0"},
    {"FontGenerateBoldening", "0"},
    {"FontGenerateThreshold", "0"},
    {"FontGenerateFilter", "1"},
    {"FontGenerateAdvanced", "false"},
    {"FontGenerateStyle", "0"},
    {"FontExportCompressOTLF", "false"},
    {"FontExportCalcOverlap", "false"},
    {"FontExportExcludeLegacy", "true"},
    {"FontExportExcludeUnusedGlyphs", "true"},
    {"FontExportForceNotdef", "true"},
    {"FontExportFlattenComponents", "true"},
};

// A QJsonDocument holds an array or an object at its top level, so the bare value is wrapped and
// taken out again: "7" is parsed as "[7]", and item 0 is the number 7.
QJsonValue JsonOf(const char* aText) {
    const QByteArray document = QByteArray("[") + aText + "]";
    return QJsonDocument::fromJson(document).array().at(0);
}

// Removes the settings file before and after each test, so that each starts as on a first run and
// a file left by an aborted run does no harm. Only that one file is removed: a test that makes
// copies or puts a folder in its place has to clean up itself.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(FileName()); }
    void TearDown() override { QFile::remove(FileName()); }

    static QString FileName() { return TAppSettings::SettingsFileName(); }
    static QByteArray ReadFile() {
        QFile file(FileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void WriteFile(const QByteArray& aBytes) {
        // Opening a file for writing does not create its folder, which may not exist yet or may
        // have been removed by another test.
        QDir().mkpath(QFileInfo(FileName()).path());
        QFile file(FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(aBytes);
    }
    static QJsonObject ReadObject() {
        QByteArray bytes = ReadFile();
        // Saved files start with the three-byte UTF-8 mark, which is not part of the JSON text and
        // is cut off before parsing.
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        return QJsonDocument::fromJson(bytes).object();
    }
};

TEST_F(AppSettingsTest, FileLivesInTheSettingsFolderUnderTheDataRoot) {
    const QString root = qEnvironmentVariable("QM_DATA_ROOT");
    // With an empty root the next check would look for a leading "/" alone, and any absolute path
    // would pass.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_TRUE(FileName().startsWith(root + "/"));
    EXPECT_TRUE(FileName().endsWith("/Orvanta/Quillmark/9.0/settings.json"));
}

TEST_F(AppSettingsTest, SavedFileHoldsEveryKeyWithItsDefault) {
    TAppSettings settings;
    // The table expects false for this key, so the test also shows that a flag set in memory is
    // not written as true.
    settings.FactoryDefaults = true;
    ASSERT_TRUE(settings.SaveToFile());
    const QByteArray bytes = ReadFile();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QJsonObject object = ReadObject();
    for (const auto& [key, value] : kDefaults)
        EXPECT_EQ(object.value(QLatin1String(key)), JsonOf(value)) << key;
    // The first-run date is today at midnight in its fixed pattern.
    const QString date = object.value("FirstRunDate").toString();
    EXPECT_EQ(date, FormatDateTime("yyyy-mm-dd", settings.FirstRunDate) + "T00:00:00.000");
    // The one key beyond the table is FirstRunDate, checked just above. The count makes the test
    // fail when a new setting is saved but not added to the table.
    EXPECT_EQ(object.size(), qsizetype(kDefaults.size() + 1));
}

TEST_F(AppSettingsTest, ChangedValuesReadBackEqual) {
    TAppSettings written;
    written.RunCounter = 12;
    written.FirstRun = false;
    // The time goes down to the millisecond, so a date stored with less precision would not read
    // back equal.
    written.FirstRunDate = EncodeDateTime(2023, 4, 5, 6, 7, 8, 9);
    // 0.3 has no exact binary form, so it comes back equal only if it is written with enough
    // digits.
    written.TemplatePrintMarginLeft = 0.3;
    written.TemplateGuideLineBaselineColor = 0x00123456;
    // Quotes and a line break need escaping in JSON, and the last two characters take three bytes
    // each in UTF-8.
    written.FontCopyright = QStringLiteral("\u00A9 \"quoted\"\n\u4E2D\u6587");
    written.Language = "pt-BR";
    written.FontGenerationScale = 137.5;
    // The value must lie within -2 to 2, as the load puts the default in place of others.
    written.FontGenerateBoldening = -2;
    ASSERT_TRUE(written.SaveToFile());
    const QJsonObject first = ReadObject();

    TAppSettings read;
    read.LoadFromFile();
    EXPECT_EQ(read.RunCounter, 12);
    EXPECT_FALSE(read.FirstRun);
    EXPECT_EQ(read.FirstRunDate, written.FirstRunDate);
    EXPECT_EQ(read.TemplatePrintMarginLeft, 0.3);
    EXPECT_EQ(read.TemplateGuideLineBaselineColor, 0x00123456);
    EXPECT_EQ(read.FontCopyright, written.FontCopyright);
    EXPECT_EQ(read.FontGenerationScale, 137.5);
    EXPECT_EQ(read.FontGenerateBoldening, -2);
    // Every other field too: saved again, the file is the same object.
    read.OpenDialogInitialDirNamingField.clear();
    // The first save wrote these folders empty, but loading has filled them with the fonts folder.
    // They are emptied again so that the two saved objects can be equal.
    read.LastKnownFolderSaveTemplateEmpty.clear();
    read.LastKnownFolderSaveTemplateCompleted.clear();
    read.LastKnownFolderSaveFont.clear();
    read.LastKnownFolderTemplateEditor.clear();
    ASSERT_TRUE(read.SaveToFile());
    EXPECT_EQ(ReadObject(), first);
}

// The first start's date stays through the later starts, each counted.
TEST_F(AppSettingsTest, StartsAreCountedAndTheFirstIsDated) {
    TAppSettings settings;
    const TDateTime first = EncodeDateTime(2024, 1, 2, 3, 4, 5, 6);
    settings.RecordStart(first);
    // The first call has cleared FirstRun, so this one raises the counter from 1 to 2 and leaves
    // the date alone.
    settings.RecordStart(EncodeDateTime(2025, 6, 7, 8, 9, 10, 11));
    EXPECT_EQ(settings.RunCounter, 2);
    EXPECT_FALSE(settings.FirstRun);
    EXPECT_EQ(settings.FirstRunDate, first);
}

TEST_F(AppSettingsTest, EmptyObjectGivesDefaultsAndThePersonalFontsFolder) {
    WriteFile("{}");
    TAppSettings settings;
    settings.LoadFromFile();
    const QString fonts = qEnvironmentVariable("QM_DATA_ROOT") + "/documents/Fonts";
    EXPECT_EQ(TSystemUtils::PersonalFontsFolder(), fonts);
    // The object in the file has no members, so these fields are still empty after parsing and the
    // load has to fill each of them.
    for (const QString* folder :
         {&settings.OpenDialogInitialDirNamingField, &settings.LastKnownFolderSaveTemplateEmpty,
          &settings.LastKnownFolderSaveTemplateCompleted, &settings.LastKnownFolderSaveFont,
          &settings.LastKnownFolderTemplateEditor})
        EXPECT_EQ(*folder, fonts);
    // The folder has to exist on disk once the load is done, not just be named in the fields.
    EXPECT_TRUE(QFileInfo(fonts).isDir());
    EXPECT_EQ(settings.Language, "auto");
    EXPECT_EQ(settings.PreviewFontSize, 18);
}

TEST_F(AppSettingsTest, MissingFolderFieldStaysAsItIs) {
    // Only an empty folder field is filled in. A path that is set but does not exist, such as one
    // on a drive not connected now, is neither replaced nor created.
    const QString gone = qEnvironmentVariable("QM_DATA_ROOT") + "/no/such/folder";
    WriteFile(QByteArray("\xEF\xBB\xBF{\"LastKnownFolderSaveFont\": \"") + gone.toUtf8() +
              "\", \"Language\": \"de\"}");
    TAppSettings settings;
    settings.LoadFromFile();
    EXPECT_EQ(settings.LastKnownFolderSaveFont, gone);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(settings.Language, "de");
    EXPECT_EQ(settings.FontGenerateFilter, 1);
}

TEST_F(AppSettingsTest, WrongMembersAreSkippedOneByOne) {
    // Text for a number, 0 for a boolean, 1.5 for a whole number, a date that cannot be parsed, a
    // number for text and an unknown key: each is passed over, while the good members between them
    // are still read.
    WriteFile(R"({"RunCounter": "five", "PreviewFontSize": 24, "FirstRun": 0,
                  "Language": "fr", "PreviewTemplateEmptyZoom": 1.5,
                  "FirstRunDate": "yesterday", "TemplateTitle": 7, "WarnInformLoad": false,
                  "NoSuchKey": 1})");
    TAppSettings settings;
    // Taken before the load because the date of a fresh object is the current day and not a
    // constant.
    const TDateTime date = settings.FirstRunDate;
    settings.LoadFromFile();
    EXPECT_EQ(settings.RunCounter, 0);
    EXPECT_EQ(settings.PreviewFontSize, 24);
    EXPECT_TRUE(settings.FirstRun);
    EXPECT_EQ(settings.Language, "fr");
    EXPECT_EQ(settings.PreviewTemplateEmptyZoom, 100);
    EXPECT_EQ(settings.FirstRunDate, date);
    EXPECT_EQ(settings.TemplateTitle, "Quillmark - www.orvanta.com");
    EXPECT_FALSE(settings.WarnInformLoad);
}

TEST_F(AppSettingsTest, ValuesTheDialogsCannotProduceGiveTheDefault) {
    // The numbers follow the JSON text in the order of these fields. A case that changes nothing
    // expects 100, 0, 0, 1, 0, 1, 1, 0, 0, which are the defaults.
    struct Case {
        const char* Json;
        double Scale;
        int Boldening, Threshold, Filter, Style, Embedding, Caption, Figures, Unit;
    };
    // Pairs of cases stand on both sides of a limit: a scale of 50 or 200 is kept, while 49.9 and
    // 200.5 are not. A rejected value becomes the default and not the nearest limit, so 200.5
    // gives 100, and a filter of -1 gives 1 although 0 is allowed.
    const Case cases[] = {
        {R"({"FontGenerationScale": 0})", 100, 0, 0, 1, 0, 1, 1, 0, 0},
        {R"({"FontGenerationScale": -80})", 100, 0, 0, 1, 0, 1, 1, 0, 0},
        {R"({"FontGenerationScale": 49.9, "FontGenerateBoldening": 3})", 100, 0, 0, 1, 0, 1, 1, 0,
         0},
        {R"({"FontGenerationScale": 50, "FontGenerateBoldening": -2})", 50, -2, 0, 1, 0, 1, 1, 0,
         0},
        {R"({"FontGenerationScale": 200, "FontGenerateBoldening": 2})", 200, 2, 0, 1, 0, 1, 1, 0,
         0},
        {R"({"FontGenerationScale": 200.5, "FontGenerateBoldening": -3})", 100, 0, 0, 1, 0, 1, 1, 0,
         0},
        {R"({"FontGenerateThreshold": 4, "FontGenerateFilter": -1, "FontGenerateStyle": 4})", 100,
         0, 0, 1, 0, 1, 1, 0, 0},
        {R"({"FontGenerateThreshold": 3, "FontGenerateFilter": 0, "FontGenerateStyle": 3})", 100, 0,
         3, 0, 3, 1, 1, 0, 0},
        {R"({"FontEmbeddingItemIndex": 4, "TemplateCaptionFormat": 2,
             "AutoMetricsOpticalFigures": -1, "MeasurementUnit": 3})",
         100, 0, 0, 1, 0, 1, 1, 0, 0},
        {R"({"FontEmbeddingItemIndex": 3, "TemplateCaptionFormat": 0,
             "AutoMetricsOpticalFigures": 1, "MeasurementUnit": 2})",
         100, 0, 0, 1, 0, 3, 0, 1, 2},
    };
    for (const Case& c : cases) {
        WriteFile(c.Json);
        TAppSettings s;
        s.LoadFromFile();
        EXPECT_EQ(s.FontGenerationScale, c.Scale) << c.Json;
        EXPECT_EQ(s.FontGenerateBoldening, c.Boldening) << c.Json;
        EXPECT_EQ(s.FontGenerateThreshold, c.Threshold) << c.Json;
        EXPECT_EQ(s.FontGenerateFilter, c.Filter) << c.Json;
        EXPECT_EQ(s.FontGenerateStyle, c.Style) << c.Json;
        EXPECT_EQ(s.FontEmbeddingItemIndex, c.Embedding) << c.Json;
        EXPECT_EQ(s.TemplateCaptionFormat, c.Caption) << c.Json;
        EXPECT_EQ(s.AutoMetricsOpticalFigures, c.Figures) << c.Json;
        EXPECT_EQ(s.MeasurementUnit, c.Unit) << c.Json;
    }
}

TEST_F(AppSettingsTest, UnreadableFileIsKeptAsideAndLeavesEveryDefault) {
    const test::TLogCapture log;
    QStringList copies;
    // The four texts fail in different ways: an object that is not closed, valid JSON that is no
    // object, a byte order mark with nothing after it, and a UTF-16 mark followed by three bytes,
    // which is not a whole number of 16-bit units.
    for (const QByteArray& text : {QByteArray("{\"Language\": \"de\""), QByteArray("[1, 2]"),
                                   QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE{\0}", 5)}) {
        WriteFile(text);
        TAppSettings settings;
        const TAppSettings::TLoadResult result = settings.LoadFromFile();
        EXPECT_EQ(settings.Language, "auto");
        // The load hook does not run after a failure.
        EXPECT_TRUE(settings.LastKnownFolderSaveFont.isEmpty());
        EXPECT_TRUE(result.Unreadable);
        EXPECT_FALSE(result.Reason.isEmpty());
        // Each unreadable file is kept whole under a name of its own, and the
        // log says where.
        QFile copy(result.KeptCopy);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << result.KeptCopy.toStdString();
        EXPECT_EQ(copy.readAll(), text);
        // An earlier copy must not be overwritten, so each of the four needs a new name.
        EXPECT_FALSE(copies.contains(result.KeptCopy));
        copies << result.KeptCopy;
        EXPECT_TRUE(log.Has(result.KeptCopy));
    }
    // The first copy has no number and the second has 2.
    EXPECT_TRUE(copies[0].endsWith("/settings.unreadable.json"));
    EXPECT_TRUE(copies[1].endsWith("/settings.unreadable-2.json"));
    // The fixture does not remove these copies. If they stayed, the next run would find the first
    // names taken and the checks above would fail.
    for (const QString& copy : copies)
        QFile::remove(copy);

    // A readable file or none: nothing to report.
    QFile::remove(FileName());
    TAppSettings fresh;
    EXPECT_FALSE(fresh.LoadFromFile().Unreadable);
    WriteFile("{}");
    EXPECT_FALSE(fresh.LoadFromFile().Unreadable);
    // One line for each of the four bad files; the two good loads have added none.
    EXPECT_EQ(log.Lines().size(), 4);
}

// A folder in place of the file cannot be read and is not the user's
// settings: it stays where it is, and the log says nothing was kept.
TEST_F(AppSettingsTest, AFolderInPlaceOfTheFileIsLeftAlone) {
    const test::TLogCapture log;
    ASSERT_TRUE(QDir().mkpath(FileName()));
    TAppSettings settings;
    const TAppSettings::TLoadResult result = settings.LoadFromFile();
    // The state is recorded before the folder is removed and checked afterwards. The removal has
    // to be done here because the fixture's QFile::remove does not delete folders, and a folder
    // left behind would break the tests that follow.
    const bool stillThere = QFileInfo(FileName()).isDir();
    QDir(FileName()).removeRecursively();
    EXPECT_TRUE(result.Unreadable);
    EXPECT_TRUE(stillThere);
    EXPECT_TRUE(result.KeptCopy.isEmpty());
    // No copy was made, so the plain name without a number is still the one to use.
    EXPECT_TRUE(TAppSettings::UnreadableCopyName().endsWith("/settings.unreadable.json"));
    EXPECT_TRUE(log.Has("No copy of it could be kept."));
}

TEST_F(AppSettingsTest, UTF16FileIsReadByItsByteOrderMark) {
    const QString text = QStringLiteral("{\"Language\": \"\u00E9\"}");
    QByteArray bytes("\xFF\xFE");
    // The size counts 16-bit units, so it is doubled to get bytes. utf16() gives them in the byte
    // order of the machine, which agrees with the FF FE mark on a little-endian one.
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    WriteFile(bytes);
    TAppSettings settings;
    settings.LoadFromFile();
    EXPECT_EQ(settings.Language, QStringLiteral("\u00E9"));
}

// A settings object whose final rename fails, as on a full or read-only disk.
class FailingCommitSettings : public TAppSettings {
protected:
    // The save file is never committed, so QSaveFile drops its temporary file when it is destroyed
    // and the target keeps its old content.
    bool CommitFile(QSaveFile&) override { return false; }
};

TEST_F(AppSettingsTest, FailedReplaceLeavesTheOldFileWhole) {
    TAppSettings first;
    first.Language = "de";
    ASSERT_TRUE(first.SaveToFile());
    const QByteArray before = ReadFile();

    FailingCommitSettings second;
    second.Language = "fr";
    QString reason;
    EXPECT_FALSE(second.SaveToFile(&reason));
    // The reason has to name the file, so that a message shown to the user says which one could
    // not be saved.
    EXPECT_TRUE(reason.contains(FileName())) << reason.toStdString();
    EXPECT_EQ(ReadFile(), before);
    // No temporary file is left behind.
    const QStringList left = QDir(QFileInfo(FileName()).path()).entryList(QDir::Files);
    // QSaveFile writes its temporary file beside the target, so a leftover would show up in this
    // listing.
    EXPECT_EQ(left, QStringList{"settings.json"});
}

// The settings file is saved as the program's other files: a link (a settings
// file kept with the user's other configuration) stays a link and the file it
// names gets the settings; that file keeps its permissions.
TEST_F(AppSettingsTest, SaveWritesThroughALinkAndKeepsTheMode) {
    const QString real = QDir(test::TempDir()).filePath(QStringLiteral("kept.json"));
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    // Group read without access for others is unlikely to be what a newly created file gets, so a
    // save that loses the old mode is noticed.
    ASSERT_TRUE(QFile::setPermissions(
        real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QDir().mkpath(QFileInfo(FileName()).path());
    // The link can be made only while its name is free, which SetUp has seen to.
    ASSERT_TRUE(QFile::link(real, FileName()));
    TAppSettings settings;
    settings.Language = QStringLiteral("de");
    EXPECT_TRUE(settings.SaveToFile());
    // Renaming a new file over the link would leave a plain file here and the real one unchanged.
    EXPECT_EQ(QFileInfo(FileName()).symLinkTarget(), real);
    // The User flags were not set above. On Unix Qt reports them for the current user, who owns
    // the file, in addition to the Owner flags.
    EXPECT_EQ(QFile::permissions(real), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser |
                                            QFileDevice::ReadGroup);
    TAppSettings back;
    back.LoadFromFile();
    EXPECT_EQ(back.Language, QStringLiteral("de"));
}

TEST_F(AppSettingsTest, SaveCreatesTheSettingsFolder) {
    // Earlier tests may have made the folder, so it is removed to get the state before the first
    // save.
    QDir(QFileInfo(FileName()).path()).removeRecursively();
    TAppSettings settings;
    EXPECT_TRUE(settings.SaveToFile());
    EXPECT_TRUE(QFileInfo(FileName()).isFile());
}

}  // namespace
}  // namespace qm
