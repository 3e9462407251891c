/*
 * Drives the dialog that collects a new font's name, style and conversion settings, and checks
 * what it accepts, shows and stores. Settings go in through Initialize and come out through
 * Finalize; the name is judged when OK is pressed. The dialog reaches the outside through
 * process-wide hooks for message boxes, the program launcher and the fontconfig setup. TMessageLog
 * and TTemporaryFontSetup take their hooks off when destroyed, so each has to live as long as the
 * form under test may need it.
 */
#include <fontconfig/fontconfig.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/desktop/HelpFiles.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "platform/SystemFonts.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"

namespace qm {

namespace {

// Every message box the form shows, answered with aAnswer.
class TMessageLog {
public:
    // The hook keeps a pointer to this object, so a log must stay where it was built and be alive
    // whenever a box can appear.
    explicit TMessageLog(int aAnswer) {
        SetLocalizedMessageDlg(
            [this, aAnswer](const QString& aMsg, TMsgDlgType aType, const TMsgDlgButtons&, int) {
                Messages.append(aMsg);
                Types.push_back(aType);
                return aAnswer;
            });
    }
    // This leaves no hook at all instead of the one set before, so two logs must not overlap.
    ~TMessageLog() { SetLocalizedMessageDlg(nullptr); }
    QStringList Messages;
    std::vector<TMsgDlgType> Types;
};

// Presses OK on the shown form: whether it closed, and with which result.
bool PressOk(TFontGenerateSetupForm& aForm) {
    // A result left from an earlier press would otherwise count as this one's.
    aForm.setResult(mrNone);
    QTest::mouseClick(aForm.OkButton(), Qt::LeftButton);
    return !aForm.isVisible() && aForm.result() == mrOk;
}

TEST(FontGenerateSetupForm, NamesAreCutTrimmedAndRequired) {
    struct TCase {
        QString Typed;
        QString Shown;
        bool Closes;
    };
    const QString smile = QStringLiteral("\U0001F600");
    // The limit is 31 UTF-16 units, and the smile takes two. With 30 letters before it the pair
    // ends at unit 32, so the cut falls inside it and only the letters stay; with 29 letters it
    // ends at 31 and fits.
    const TCase cases[] = {
        {QString(40, QLatin1Char('x')), QString(31, QLatin1Char('x')), true},
        {QString(31, QLatin1Char('y')), QString(31, QLatin1Char('y')), true},
        {QStringLiteral("  Quillmark Hand  "), QStringLiteral("Quillmark Hand"), true},
        // The pair that would be split by the cut goes as a whole.
        {QString(30, QLatin1Char('z')) + smile + QStringLiteral("tail"),
         QString(30, QLatin1Char('z')), true},
        {QString(29, QLatin1Char('z')) + smile + QStringLiteral("tail"),
         QString(29, QLatin1Char('z')) + smile, true},
        {QStringLiteral("     "), QString(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        TMessageLog log(mrOk);
        TFontGenerateSetupForm form;
        form.show();
        form.NameEdit()->setText(c.Typed);
        EXPECT_EQ(PressOk(form), c.Closes);
        EXPECT_EQ(form.NameEdit()->text(), c.Shown);
        if (c.Closes) {
            // Silence here also needs these names not to be installed on the machine, since an
            // installed name brings up a warning of its own.
            EXPECT_EQ(log.Messages, QStringList());
            EXPECT_EQ(form.FontName(), c.Shown);
        } else {
            // Stops the test before the lists are indexed if no message came.
            ASSERT_EQ(log.Messages.size(), 1);
            EXPECT_EQ(log.Types[0], mtError);
            EXPECT_EQ(log.Messages[0],
                      QStringLiteral("The font name is not specified. Please fill in the font "
                                     "name field and try again."));
            EXPECT_TRUE(form.isVisible());
        }
    }
}

TEST(FontGenerateSetupForm, StoredChoicesMapToValues) {
    TAppSettings settings;
    settings.FontGenerateThreshold = 2;
    // The weights run from -2 to 2, so a stored 7 is no valid choice and the form falls back to
    // Normal, 0. The other three settings are valid and map to their values.
    settings.FontGenerateBoldening = 7;
    settings.FontGenerateFilter = 3;
    settings.FontGenerateStyle = 2;
    TFontGenerateSetupForm form;
    form.Initialize(settings);
    EXPECT_EQ(form.ThresholdBox()->currentText(), QStringLiteral("Medium (Regular)"));
    EXPECT_EQ(form.Threshold(), 170);
    EXPECT_EQ(form.WeightBox()->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(form.Boldening(), 0);
    EXPECT_EQ(form.Filter(), stExtreme);
    EXPECT_EQ(form.FontStyle(), fsfsBold);

    // The setting holds the item's position, while Threshold gives the value behind it. Item 9
    // does not exist and gives the same -1 as item 0.
    const std::pair<int, int32_t> thresholds[] = {{0, -1}, {1, 130}, {3, 200}, {9, -1}};
    for (const auto& [item, value] : thresholds) {
        settings.FontGenerateThreshold = item;
        form.Initialize(settings);
        EXPECT_EQ(form.Threshold(), value) << item;
    }
    for (const int32_t weight : {-2, -1, 0, 1, 2}) {
        settings.FontGenerateBoldening = weight;
        form.Initialize(settings);
        EXPECT_EQ(form.Boldening(), weight);
        TAppSettings stored;
        // 99 is no weight the form can yield, so the check below fails if Finalize leaves the
        // field alone.
        stored.FontGenerateBoldening = 99;
        form.Finalize(stored);
        EXPECT_EQ(stored.FontGenerateBoldening, weight);
        // The settings still hold item 9 from the loop above. The form replaced it with item 0 on
        // loading, and that is what it writes back.
        EXPECT_EQ(stored.FontGenerateThreshold, 0);
    }
    // The form stood at bold until here, so regular shows that the unknown style was replaced and
    // not just ignored.
    form.SetFontStyle(TFontSubfamilyStyle(9));
    EXPECT_EQ(form.FontStyle(), fsfsRegular);
}

TEST(FontGenerateSetupForm, AdvancedSettingsGrowTheWindow) {
    TAppSettings settings;
    TFontGenerateSetupForm form;
    form.Initialize(settings);
    form.show();
    // A child widget is visible only when its window is shown, so without the show call above this
    // would hold whatever the check box did.
    EXPECT_FALSE(form.ConversionGroup()->isVisible());
    const int small = form.sizeHint().height();
    form.ShowAdvancedBox()->setChecked(true);
    EXPECT_TRUE(form.ConversionGroup()->isVisible());
    EXPECT_TRUE(form.AdvancedGroup()->isVisible());
    // The hint has to grow by about the height of both groups together; 8 pixels are allowed for
    // differences in layout.
    EXPECT_GT(form.sizeHint().height(),
              small + form.ConversionGroup()->height() + form.AdvancedGroup()->height() - 8);
    TAppSettings stored;
    form.Finalize(stored);
    EXPECT_TRUE(stored.FontGenerateAdvanced);
}

TEST(FontGenerateSetupForm, EscapeCancels) {
    TFontGenerateSetupForm form;
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrCancel);
}

// A fontconfig setup of its own: only the fonts under a temporary
// XDG_DATA_HOME count as installed.
class TTemporaryFontSetup {
public:
    // The configuration names its folders relative to the XDG variables, so those must be set
    // before fontconfig loads it in Install.
    TTemporaryFontSetup() {
        const QString conf = fDir.filePath(QStringLiteral("fonts.conf"));
        QFile file(conf);
        if (file.open(QIODevice::WriteOnly))
            file.write(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir prefix="xdg">fonts</dir><cachedir prefix="xdg">fontconfig</cachedir></fontconfig>
)");
        file.close();
        QDir().mkpath(fDir.filePath(QStringLiteral("data/fonts")));
        Remember("XDG_DATA_HOME", fDir.filePath(QStringLiteral("data")));
        Remember("XDG_CACHE_HOME", fDir.filePath(QStringLiteral("cache")));
        Remember("FONTCONFIG_FILE", conf);
    }
    ~TTemporaryFontSetup() {
        // The configuration is unhooked before it is destroyed, so nothing can look up fonts in
        // freed memory.
        SetInstalledFontsConfig(nullptr);
        if (fConfig) FcConfigDestroy(fConfig);
        for (const auto& [name, value] : fSaved) {
            // A null value marks a variable that was not set before; putting back an empty one
            // would not be the same.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // A copy of aFont under the full name aFullName.
    bool Install(const QString& aFont, const QString& aFullName) {
        const QString target = fDir.filePath(QStringLiteral("data/fonts/Installed.ttf"));
        // Family, full and PostScript names are all replaced, so the copy cannot be found under
        // the original font's name. The PostScript name may not contain spaces.
        const test::ProcessResult renamed = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
for record in f["name"].names:
    if record.nameID in (1, 4, 16):
        record.string = sys.argv[3]
    elif record.nameID == 6:
        record.string = sys.argv[3].replace(" ", "")
    elif record.nameID in (2, 17):
        record.string = "Regular"
f.save(sys.argv[2])
)"),
                                                            {aFont, target, aFullName});
        if (renamed.ExitCode != 0) return false;
        // Loading scans the font folders, so the renamed copy must be saved by now. This object
        // owns the result until its destructor runs.
        fConfig = FcInitLoadConfigAndFonts();
        SetInstalledFontsConfig(fConfig);
        return fConfig != nullptr;
    }
    QString FontsFolder() const { return fDir.filePath(QStringLiteral("data/fonts")); }

private:
    // Saves the old value before overwriting it. Only the pointer to the name is kept, so pass
    // string literals.
    void Remember(const char* aName, const QString& aValue) {
        fSaved.emplace_back(aName, qgetenv(aName));
        qputenv(aName, aValue.toUtf8());
    }
    QTemporaryDir fDir;
    std::vector<std::pair<const char*, QByteArray>> fSaved;
    FcConfig* fConfig = nullptr;
};

TEST(FontGenerateSetupForm, InstalledNameWarns) {
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const QString name = QStringLiteral("Quillmark Setup Hand");
    QM_REQUIRE_FILE(font);
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QString file;
    // Checked against the machine's own fonts; a hit here would make the warnings below prove
    // nothing.
    ASSERT_FALSE(FontIsInstalled(name, file));
    TTemporaryFontSetup setup;
    ASSERT_TRUE(setup.Install(font, name));
    // The lookup ignores case.
    ASSERT_TRUE(FontIsInstalled(QStringLiteral("quillmark SETUP hand"), file));
    EXPECT_EQ(file, QDir(setup.FontsFolder()).filePath(QStringLiteral("Installed.ttf")));

    for (const int answer : {mrYes, mrNo}) {
        SCOPED_TRACE(answer);
        TMessageLog log(answer);
        TFontGenerateSetupForm form;
        form.show();
        form.NameEdit()->setText(name);
        // Yes: the user fills in another name, the form stays; No keeps the name.
        EXPECT_EQ(PressOk(form), answer == mrNo);
        ASSERT_EQ(log.Messages.size(), 1);
        EXPECT_EQ(log.Types[0], mtWarning);
        EXPECT_TRUE(log.Messages[0].startsWith(
            QStringLiteral("A font with the same font name 'Quillmark Setup Hand' is already "
                           "installed.")));
    }
    // The style is part of the full name: "Quillmark Setup Hand Bold" is not installed.
    TMessageLog log(mrYes);
    TFontGenerateSetupForm form;
    form.show();
    form.NameEdit()->setText(name);
    form.SetFontStyle(fsfsBold);
    // The log would answer a warning with Yes, which keeps the form open, so closing already shows
    // that none came.
    EXPECT_TRUE(PressOk(form));
    EXPECT_EQ(log.Messages, QStringList());
}

// Help opens the manual at the dialog's own section, which the manual has.
TEST(FontGenerateSetupForm, HelpOpensTheManualAtItsSection) {
    QFile manual(QStringLiteral(QM_SOURCE_DIR "/resources/manual/QuillmarkManual.html"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    EXPECT_TRUE(manual.readAll().contains(R"(id="help-1090")"));
    // The manual beside the program, for as long as the test needs it.
    const bool placed = !QFileInfo::exists(HelpFileName());
    // A manual that was already there is neither overwritten nor removed at the end.
    if (placed) {
        ASSERT_TRUE(QFile::copy(manual.fileName(), HelpFileName()));
    }
    QStringList opened;
    // Records the program and then its arguments instead of starting anything, so the last entry
    // is the page to open.
    TSystemUtils::SetLauncher([&opened](const QString& aProgram, const QStringList& aArguments) {
        opened << aProgram << aArguments;
        return true;
    });
    TFontGenerateSetupForm form;
    form.show();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("btnHelp")), Qt::LeftButton);
    // The launcher refers to a local and the copied manual lies outside the test's own folders.
    // Both are dealt with before the assertions, which could leave the test early.
    TSystemUtils::SetLauncher({});
    if (placed) QFile::remove(HelpFileName());
    ASSERT_FALSE(opened.isEmpty());
    // The page handed on leads to the section.
    QFile page(opened.last());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << opened.join(u' ').toStdString();
    EXPECT_TRUE(page.readAll().contains(HelpSectionUrl(1090).toUtf8()));
}

}  // namespace

}  // namespace qm
