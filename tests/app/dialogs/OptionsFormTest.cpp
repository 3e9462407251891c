// The options dialog: settings in and out, units, guide colours, samples, the
// language switch and the logo, and what waits for OK.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/components/GuideColorButton.h"
#include "app/desktop/DialogSeams.h"
#include "app/dialogs/OptionsForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/SampleList.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "template/ProgramServices.h"

namespace qm {
namespace {

// Drives the options dialog without a user. A test fills fSettings, builds a TOptionsForm on it,
// calls Initialize to bring the settings into the controls, works the controls by object name, and
// calls Finalize to write the result back to the same fSettings. Questions, the colour dialog and
// the file dialog are answered through process-wide hooks, which a test installs after SetUp and
// TearDown takes out again. The derived fixture further down adds a second language and a picture,
// for what must wait until OK.
class OptionsFormTest : public ::testing::Test {
protected:
    // Runs before each test, so every test starts in English with fresh settings, whatever
    // language the test before it chose.
    void SetUp() override {
        // The languages as the program's start loads them.
        LoadProgramLanguages(QStringLiteral("en"));
        // Off at the start, so that the true which OkWritesEverySetting expects in the file can
        // come from its ticked box alone.
        fSettings.OptionsOnStartupShowWelcome = false;
        // This picture goes to the form's constructor and is what the form shows after a Reset.
        // Its size and colour differ from the pictures the tests load, so the two cannot be
        // confused.
        fLogo = QImage(16, 16, QImage::Format_ARGB32);
        fLogo.fill(Qt::red);
    }
    // The handlers hold pointers to the fixture or references to a test's locals. Clearing them
    // here keeps a later test from calling into objects that are gone.
    void TearDown() override {
        SetLocalizedMessageDlg(nullptr);
        SetColorDialogProc(nullptr);
        SetOpenDialogProc(nullptr);
    }
    // Finds a control by its object name and its class, so T must be the control's class or a base
    // of it. A miss is recorded as a failure and null is returned; ASSERT_NE cannot be used in a
    // function that returns a value.
    template <typename T>
    static T* Child(QWidget& aForm, const char* aName) {
        T* child = aForm.findChild<T*>(QString::fromLatin1(aName));
        EXPECT_NE(child, nullptr) << aName;
        return child;
    }
    // The dialog's questions, answered with aAnswer and counted.
    void AnswerQuestions(int aAnswer) {
        // The handler takes the place of the message box and returns aAnswer as the button
        // pressed. The size of fQuestions is then the number of messages. It holds this, and stays
        // in force until it is replaced or TearDown clears it.
        SetLocalizedMessageDlg(
            [this, aAnswer](const QString& aMsg, TMsgDlgType, const TMsgDlgButtons&, int) {
                fQuestions.append(aMsg);
                return aAnswer;
            });
    }

    // Finalize writes into this very object, so it has to outlive every form built on it. As a
    // fixture member it does.
    TAppSettings fSettings;
    QImage fLogo;
    QStringList fQuestions;
};

// The settings hold margins in inches while the boxes show the chosen unit. A value nobody edited
// must come back exactly, even where the box had to round it.
TEST_F(OptionsFormTest, MarginsShowInTheUnitAndStayInInches) {
    // Index 0 is inches: the stored 1.0 shows as 1.0 below.
    fSettings.MeasurementUnit = 0;
    fSettings.TemplatePrintMarginTop = 1.0;
    fSettings.TemplatePrintMarginLeft = 0.75;
    TOptionsForm form(fSettings, fLogo, nullptr);
    form.Initialize();
    auto* top = Child<QDoubleSpinBox>(form, "seMarginTop");
    auto* left = Child<QDoubleSpinBox>(form, "seMarginLeft");
    EXPECT_DOUBLE_EQ(top->value(), 1.0);
    // Changing the index is enough to convert the boxes at once, without Finalize. Index 2 is
    // millimetres: 1.0 inch becomes 25.4.
    Child<QComboBox>(form, "cbMeasurementUnit")->setCurrentIndex(2);
    // With one decimal, 19.05 can only show as 19.0 or 19.1, which is why the left margin is
    // compared with a tolerance of just over 0.05.
    EXPECT_EQ(top->decimals(), 1);
    EXPECT_DOUBLE_EQ(top->value(), 25.4);
    EXPECT_EQ(top->textFromValue(top->value()), QStringLiteral("25.4"));
    // 19.05 mm is shown rounded; the inches behind it are kept.
    EXPECT_NEAR(left->value(), 19.05, 0.051);
    // Reading the left box back would give 19.1 / 25.4, about 0.752, or 19.0 / 25.4, about 0.748.
    // The exact 0.75 expected below shows that an untouched margin keeps its stored inches.
    form.Finalize();
    EXPECT_EQ(fSettings.MeasurementUnit, 2);
    EXPECT_DOUBLE_EQ(fSettings.TemplatePrintMarginTop, 1.0);
    EXPECT_DOUBLE_EQ(fSettings.TemplatePrintMarginLeft, 0.75);
    // A value the user enters is converted back.
    top->setValue(50.8);
    // Finalize can be called again on the same form and takes what changed since: 50.8 / 25.4 =
    // 2.0 inches.
    form.Finalize();
    EXPECT_DOUBLE_EQ(fSettings.TemplatePrintMarginTop, 2.0);
    // The boxes take 0 to 500 in the unit shown.
    top->setValue(900);
    // QDoubleSpinBox clamps a value beyond its range instead of refusing it, so 900 ends as 500.
    EXPECT_DOUBLE_EQ(top->value(), 500);
}

// Checks how a stored number of days maps to a list entry and back when the user touches nothing.
TEST_F(OptionsFormTest, UpdateIntervals) {
    struct TCase {
        int Stored;
        int Shown;
        int Written;
    };
    // Entries 0 to 4 stand for 1, 7, 30, 182 and 365 days, and entry 5 for 0. A number without an
    // entry of its own, such as 14 or -3, also shows entry 5 and is therefore written back as 0.
    const TCase cases[] = {{1, 0, 1},     {7, 1, 7}, {30, 2, 30}, {182, 3, 182},
                           {365, 4, 365}, {0, 5, 0}, {14, 5, 0},  {-3, 5, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored);
        fSettings.UpdateCheckInterval = c.Stored;
        // A new form for each case, because the stored interval is read in Initialize.
        TOptionsForm form(fSettings, fLogo, nullptr);
        form.Initialize();
        EXPECT_EQ(Child<QComboBox>(form, "cbUpdateInterval")->currentIndex(), c.Shown);
        form.Finalize();
        EXPECT_EQ(fSettings.UpdateCheckInterval, c.Written);
    }
}

// A guide colour with a luminance below 192 brings up a question. Yes replaces it with a lighter
// one, No keeps it, and a colour that is light enough passes without being asked about.
TEST_F(OptionsFormTest, DarkGuideColoursAreOfferedLighter) {
    struct TCase {
        const char* Name;
        TColor Chosen;
        int Answer;
        bool Asked;
    };
    // TColor keeps blue in the high byte and red in the low one, so 0x00FF0000 is blue and
    // 0x0099FFFF is a light yellow with red and green at 255 and blue at 153.
    const TCase cases[] = {
        {"pure blue, Yes", 0x00FF0000, mrYes, true},
        {"pure blue, No", 0x00FF0000, mrNo, true},
        {"light yellow", 0x0099FFFF, mrYes, false},
        {"black, Yes", 0x00000000, mrYes, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The fixture lives through the whole loop, so the questions of the case before would
        // otherwise be counted again.
        fQuestions.clear();
        AnswerQuestions(c.Answer);
        // The button follows its include box, so the box has to be on before Initialize for the
        // button to be enabled below.
        fSettings.TemplateGuideLineBaselineInclude = true;
        TOptionsForm form(fSettings, fLogo, nullptr);
        form.Initialize();
        form.show();
        // Stands in for the colour dialog: it puts the case's colour into aColor and returns true,
        // as if the user had accepted it.
        SetColorDialogProc([&c](QColor& aColor, QWidget*) {
            aColor = TColorToQColor(c.Chosen);
            return true;
        });
        TGuideColorButton* button = form.ColorButton(TOptionsForm::glBaseline);
        ASSERT_TRUE(button->isEnabled());
        // Triggering the action runs its slots before returning, so the chosen colour is already
        // in the form on the next line, still unchecked.
        button->ColorMenu()->findChild<QAction*>(QStringLiteral("miMoreColors"))->trigger();
        EXPECT_EQ(form.GuideLineColor(TOptionsForm::glBaseline), c.Chosen);
        // The question waits for the menu to close.
        EXPECT_TRUE(fQuestions.isEmpty());
        EXPECT_TRUE(form.ColorCheckTimer()->isActive());
        // Called directly instead of waiting for the timer, which keeps the test independent of
        // the event loop.
        form.CheckChosenColor();
        EXPECT_EQ(fQuestions.size(), c.Asked ? 1 : 0);
        const TColor result = form.GuideLineColor(TOptionsForm::glBaseline);
        if (!c.Asked || c.Answer != mrYes) {
            EXPECT_EQ(result, c.Chosen);
        } else {
            // Every channel raised by the same even step, just far enough.
            uint8_t r0, g0, b0, r, g, b;
            // Both colours that get brightened have red 0, so the red channel cannot run into 255
            // and its rise is the step itself. For blue, a step s gives red s, green s and blue
            // still 255, hence the min for that channel.
            SplitColor(c.Chosen, r0, g0, b0);
            SplitColor(result, r, g, b);
            const int step = int(r) - r0;
            EXPECT_EQ(step % 2, 0);
            EXPECT_EQ(int(g) - g0, step);
            EXPECT_EQ(std::min(255, b0 + step), int(b));
            EXPECT_GE(GuideColorLuminance(result), 192);
            // One step of 2 less would still be too dark, which proves that the smallest
            // sufficient even step was taken.
            EXPECT_LT(GuideColorLuminance(BrightenColor(c.Chosen, step - 2)), 192);
            EXPECT_EQ(button->Color(), result);
        }
        // Finalize has to store the colour after the question, be it the lighter one or the one
        // kept.
        form.Finalize();
        EXPECT_EQ(fSettings.TemplateGuideLineBaselineColor, result);
        SetLocalizedMessageDlg(nullptr);
    }
}

// Besides enabling and ticking, this pins the disabled swatch: three eighths of the colour plus
// five eighths of the face, cut to whole numbers. Blue on the face (200, 100, 0) gives red 200 *
// 5/8 = 125, green 62.5 cut to 62, and blue 255 * 3/8 = 95.6 cut to 95.
TEST_F(OptionsFormTest, ColourButtonsFollowTheirBoxes) {
    fSettings.TemplateGuideLineAscenderInclude = true;
    fSettings.TemplateGuideLinexHeightInclude = false;
    TOptionsForm form(fSettings, fLogo, nullptr);
    form.Initialize();
    EXPECT_TRUE(form.ColorButton(TOptionsForm::glAscender)->isEnabled());
    EXPECT_FALSE(form.ColorButton(TOptionsForm::glxHeight)->isEnabled());
    // click() toggles the box as a user would, and the button must follow at once, without
    // Finalize.
    form.GuideLineBox(TOptionsForm::glxHeight)->click();
    EXPECT_TRUE(form.ColorButton(TOptionsForm::glxHeight)->isEnabled());
    // The menu ticks every item of the current colour.
    TGuideColorButton* button = form.ColorButton(TOptionsForm::glAscender);
    button->SetColor(TGuideColorButton::clYellow);
    // The menu is not opened here, so the signal it sends before showing is emitted by hand to
    // bring the ticks up to date.
    emit button->ColorMenu()->aboutToShow();
    QStringList ticked;
    for (QAction* item : button->ColorMenu()->actions())
        if (item->isChecked()) ticked.append(item->objectName());
    // Yellow is also the ascender's default colour, so two items match it. The names come in the
    // order of the menu's actions.
    EXPECT_EQ(ticked, QStringList({"miColorDefault", "miColorYellow"}));
    // A disabled swatch mixes the colour with the face.
    EXPECT_EQ(TGuideColorButton::SwatchColor(0x00FF0000, QColor(200, 100, 0), false),
              QColor(125, 62, 95));
}

// Two positions are at play: the row selected in the tree, whose title and text can be edited, and
// the chosen sample, which ItemIndex and CurrentText describe. The test moves them apart and
// follows both through editing, deleting, adding and resetting.
TEST_F(OptionsFormTest, Samples) {
    TOptionsForm form(fSettings, fLogo, nullptr);
    form.Samples().Add(std::make_unique<TTextSample>("One", "first"));
    form.Samples().Add(std::make_unique<TTextSample>("Two", "second"));
    form.Samples().Add(std::make_unique<TTextSample>("Three", "third"));
    // The third sample is the chosen one, yet after Initialize the boxes show the first: opening
    // the dialog selects the first row whatever the choice is.
    form.Samples().SetItemIndex(2);
    // The samples have to be in the list before this call, which builds the tree from them.
    form.Initialize();
    auto* tree = Child<QTreeWidget>(form, "tvSamples");
    auto* title = Child<QLineEdit>(form, "edSampleTitle");
    auto* text = Child<QPlainTextEdit>(form, "mmSampleText");
    auto* remove = Child<QPushButton>(form, "btnSampleDelete");
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Text Sample"));
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(title->text(), QStringLiteral("One"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("first"));
    EXPECT_EQ(title->maxLength(), 100);

    tree->setCurrentItem(tree->topLevelItem(2));
    // An edit goes into the list at once, without Finalize. This row is also the chosen sample, so
    // CurrentText changes with it.
    text->setPlainText(QStringLiteral("edited"));
    EXPECT_EQ(form.Samples().Items(2)->Text(), QStringLiteral("edited"));
    EXPECT_EQ(form.Samples().CurrentText(), QStringLiteral("edited"));
    title->setText(QString());
    // In Qt, setText emits textChanged but not textEdited, while key strokes emit both. Typing the
    // title therefore reaches the form as a user's edit does.
    QTest::keyClicks(title, "Drei");
    EXPECT_EQ(form.Samples().Items(2)->Title(), QStringLiteral("Drei"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Drei"));

    // Deleting one before the chosen sample keeps the choice on it.
    tree->setCurrentItem(tree->topLevelItem(0));
    // The chosen sample moves up from index 2 to 1 and is still the edited one. The selection goes
    // to the row that took the deleted one's place, "Two".
    remove->click();
    EXPECT_EQ(form.Samples().Count(), 2);
    EXPECT_EQ(form.Samples().ItemIndex(), 1);
    EXPECT_EQ(form.Samples().CurrentText(), QStringLiteral("edited"));
    EXPECT_EQ(title->text(), QStringLiteral("Two"));
    // Deleting the last selects the one before; one sample left disables Delete.
    tree->setCurrentItem(tree->topLevelItem(1));
    // This row is the chosen sample itself, so nothing is chosen afterwards and ItemIndex becomes
    // -1.
    remove->click();
    EXPECT_EQ(form.Samples().ItemIndex(), -1);
    EXPECT_EQ(title->text(), QStringLiteral("Two"));
    EXPECT_FALSE(remove->isEnabled());

    // Without a chosen sample a new one takes the shown text.
    Child<QPushButton>(form, "btnSampleAdd")->click();
    // The new sample goes to the end and is selected. Its text is "edited", that of the chosen
    // sample deleted just before, and not the "second" that belongs to the row "Two".
    EXPECT_EQ(form.Samples().Count(), 2);
    EXPECT_EQ(form.Samples().Items(1)->Title(), QStringLiteral("New sample text"));
    EXPECT_EQ(form.Samples().Items(1)->Text(), QStringLiteral("edited"));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    EXPECT_TRUE(remove->isEnabled());

    // Reset puts the default samples in place of the list. Their number is left open here, but the
    // tree has to match it and start at its first row.
    Child<QPushButton>(form, "btnSampleReset")->click();
    EXPECT_GT(form.Samples().Count(), 1);
    EXPECT_EQ(tree->topLevelItemCount(), form.Samples().Count());
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
}

// Sets the controls, saves, and reads the settings file back as JSON, so the key names and value
// types in the file are pinned along with the values.
TEST_F(OptionsFormTest, OkWritesEverySetting) {
    fSettings.FontCopyright = QStringLiteral("old");
    TOptionsForm form(fSettings, fLogo, nullptr);
    form.Initialize();
    // The unit has to be set before the margin: index 1 is centimetres, so the 5.08 entered
    // further down is stored as 5.08 / 2.54 = 2 inches.
    Child<QComboBox>(form, "cbMeasurementUnit")->setCurrentIndex(1);
    Child<QComboBox>(form, "cbCodepointFormat")->setCurrentIndex(0);
    Child<QCheckBox>(form, "cbShowWelcome")->setChecked(true);
    Child<QSpinBox>(form, "seFontScale")->setValue(150);
    Child<QCheckBox>(form, "cbIncludeDiacritics")->setChecked(false);
    Child<QCheckBox>(form, "cbPrintGuideLines")->setChecked(true);
    for (int i = 0; i < TOptionsForm::glCount; ++i)
        form.GuideLineBox(TOptionsForm::TGuideLine(i))->setChecked(true);
    form.ColorButton(TOptionsForm::glDescender)
        ->ColorMenu()
        ->findChild<QAction*>(QStringLiteral("miColorLightGreen"))
        ->trigger();
    Child<QDoubleSpinBox>(form, "seMarginBottom")->setValue(5.08);
    Child<QComboBox>(form, "cbHeaderFont")->setEditText(QStringLiteral("DejaVu Serif"));
    Child<QLineEdit>(form, "edTitle")->setText(QStringLiteral("My title"));
    Child<QLineEdit>(form, "edSubtitle")->setText(QStringLiteral("My subtitle"));
    // The blanks at both ends are dropped on OK, while <year> is stored as typed. The designer's
    // link below is trimmed the same way.
    Child<QLineEdit>(form, "edCopyright")->setText(QStringLiteral("  (c) <year> Me  "));
    Child<QLineEdit>(form, "edTrademark")->setText(QStringLiteral("TM"));
    Child<QLineEdit>(form, "edDesigner")->setText(QStringLiteral("Designer"));
    Child<QLineEdit>(form, "edDesignerURL")->setText(QStringLiteral(" https://a.example "));
    Child<QLineEdit>(form, "edLicense")->setText(QStringLiteral("License"));
    Child<QLineEdit>(form, "edLicenseURL")->setText(QStringLiteral("https://b.example"));
    Child<QComboBox>(form, "cbEmbedding")->setCurrentIndex(3);
    Child<QCheckBox>(form, "cbWarnTemplateChange")->setChecked(false);
    Child<QCheckBox>(form, "cbWarnReplacePage")->setChecked(false);
    Child<QCheckBox>(form, "cbWarnPageTooSmall")->setChecked(false);
    Child<QCheckBox>(form, "cbWarnMissingPages")->setChecked(false);
    Child<QCheckBox>(form, "cbInformLoad")->setChecked(false);
    // Entry 4 is written as 365 days, not as the index; the embedding entry above is stored as the
    // index itself.
    Child<QComboBox>(form, "cbUpdateInterval")->setCurrentIndex(4);
    form.Finalize();
    ASSERT_TRUE(fSettings.SaveToFile());

    QFile file(TAppSettings::SettingsFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    // Just the keys listed here are compared; others in the file are ignored. A new setting on the
    // dialog needs a line here and a change to its control above.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "MeasurementUnit": 1, "TemplateCaptionFormat": 0, "OptionsOnStartupShowWelcome": true,
        "FontGenerationScale": 150, "IncludePredefinedDiacriticalMarks": false,
        "PrintGuideLinesPage": true,
        "TemplateGuideLineAscenderInclude": true, "TemplateGuideLinexHeightInclude": true,
        "TemplateGuideLineBaselineInclude": true, "TemplateGuideLineDescenderInclude": true,
        "TemplatePrintMarginBottom": 2,
        "TemplateHeaderFont": "DejaVu Serif", "TemplateTitle": "My title",
        "TemplateSubtitle": "My subtitle", "FontCopyright": "(c) <year> Me",
        "FontTrademark": "TM", "FontDesigner": "Designer", "FontDesignerLink": "https://a.example",
        "FontLicenseAgreement": "License", "FontLicenseAgreementLink": "https://b.example",
        "FontEmbeddingItemIndex": 3, "WarnBeforeEmptyTemplateChange": false,
        "WarnBeforeReplacePage": false, "WarnBeforeTemplatePageTooSmall": false,
        "WarnAboutMissingPages": false, "WarnInformLoad": false, "UpdateCheckInterval": 365
    })")
                                     .object();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Without this check an absent key would read as an undefined value, and the failure would
        // not say that the key is lacking.
        ASSERT_TRUE(json.contains(it.key()));
        // Numbers are compared as doubles with a small tolerance, since the margin has gone
        // through a division by 2.54.
        if (it.value().isDouble())
            EXPECT_DOUBLE_EQ(json[it.key()].toDouble(), it.value().toDouble());
        else
            EXPECT_EQ(json[it.key()], it.value());
    }
    // The colour is checked in the settings and not in the file. Its hex digits read the same in
    // either channel order, so this says nothing about the order.
    EXPECT_EQ(fSettings.TemplateGuideLineDescenderColor, 0x00CCFFCC);
}

// A German language file and a half-transparent picture, for the tests of
// what the dialog stages until OK.
class OptionsFormStagingTest : public OptionsFormTest {
protected:
    // The base class goes first: it loads the program's languages, which the Load below then
    // repeats with the temporary folder added.
    void SetUp() override {
        OptionsFormTest::SetUp();
        QFile lang(fFolder.filePath(QStringLiteral("lang.de")));
        ASSERT_TRUE(lang.open(QIODevice::WriteOnly));
        // One key belongs to the dialog and one to the main window, so that ExpectTexts can tell
        // whether both follow the language.
        lang.write(
            "_meta.locale = \"de\";\n_meta.language = \"Deutsch\";\n"
            "Forms.OptionsForm.cbShowWelcome = \"Beim &Start Willkommen zeigen\";\n"
            "Forms.MainFormQuillmark.actToolsOptions = \"&Optionen...\";\n");
        lang.close();
        QImage picture(8, 4, QImage::Format_ARGB32);
        // Half transparent on purpose: over white it becomes roughly (127, 127, 255), which the
        // tests can tell from the plain blue of a logo whose alpha was merely dropped.
        picture.fill(QColor(0, 0, 255, 128));
        fPicture = fFolder.filePath(QStringLiteral("logo.png"));
        ASSERT_TRUE(picture.save(fPicture));
        LanguageManager().Load(QStringList{ProgramLanguageFolders() + QStringList{fFolder.path()}});
        LanguageManager().TrySetLang(QStringLiteral("en"), false);
        // Matches the language in force, so that a Cancel can be checked against both the setting
        // and the language manager.
        fSettings.Language = QStringLiteral("en");
        // No custom logo, and no folder for it, before the dialog.
        QDir(QFileInfo(CustomLogoFileName()).path()).removeRecursively();
        // Any file dialog opened during these tests returns fPicture at once, as if the user had
        // picked it.
        SetOpenDialogProc([this](TOpenDialogRequest& aRequest, QWidget*) {
            aRequest.Files = {fPicture};
            return true;
        });
    }
    // The language manager is shared by the whole process. Loading the program's languages again
    // drops the German file, whose folder is deleted with the fixture.
    void TearDown() override {
        OptionsFormTest::TearDown();
        LoadProgramLanguages(QStringLiteral("en"));
    }
    void ExpectTexts(QWidget& aForm, QWidget& aWindow, const char* aWelcome, const char* aOptions) {
        EXPECT_EQ(Child<QCheckBox>(aForm, "cbShowWelcome")->text(), QString::fromUtf8(aWelcome));
        EXPECT_EQ(aWindow.findChild<QAction*>(QStringLiteral("actToolsOptions"))->text(),
                  QString::fromUtf8(aOptions));
    }
    // Chooses German, changes a setting of each kind of page, loads the
    // picture as the logo and resets the branding's texts: nothing of it may
    // reach the settings or the disk before Finalize.
    void ChangeEverythingStaged(TOptionsForm& aForm, QWidget& aWindow) {
        auto* language = Child<QComboBox>(aForm, "cbLanguage");
        const int german = language->findData(QStringLiteral("de"));
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // to its own checks.
        ASSERT_GE(german, 0);
        language->setCurrentIndex(german);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so it is sent
        // by hand.
        emit language->activated(german);
        EXPECT_EQ(LanguageManager().Lang(), QStringLiteral("en"));
        ExpectTexts(aForm, aWindow, "&On start show Welcome dialog", "&Options...");
        Child<QSpinBox>(aForm, "seFontScale")->setValue(60);
        Child<QLineEdit>(aForm, "edCopyright")->setText(QStringLiteral("changed"));
        Child<QLineEdit>(aForm, "edTitle")->setText(QStringLiteral("changed"));
        Child<QPushButton>(aForm, "btnLogoReset")->click();
        EXPECT_EQ(Child<QLineEdit>(aForm, "edTitle")->text(), TAppSettings().TemplateTitle);
        EXPECT_EQ(Child<QLineEdit>(aForm, "edSubtitle")->text(),
                  QStringLiteral("Add a personal touch to your computer"));
        Child<QPushButton>(aForm, "btnLogoLoad")->click();
        // Shown, laid over white: half-transparent blue becomes light blue.
        const QRgb shown = aForm.ShownLogo().pixel(1, 1);
        // The preview is already flattened, so what the user sees before OK is what the saved file
        // will hold.
        EXPECT_EQ(qAlpha(shown), 255);
        EXPECT_GT(qRed(shown), 100);
        EXPECT_GT(qBlue(shown), 250);
        EXPECT_FALSE(QFile::exists(CustomLogoFileName()));
    }

    // Each test gets its own folder, deleted with all its files when the fixture is destroyed,
    // which is after TearDown.
    const QTemporaryDir fFolder;
    QString fPicture;
};

// Leaves the dialog in two ways, by reject and by plain destruction. Both must undo the staged
// language, settings and logo.
TEST_F(OptionsFormStagingTest, CancelLeavesSettingsLanguageAndDisk) {
    // Differs from the default that Reset puts into the dialog, so a Reset leaking through Cancel
    // would show.
    fSettings.TemplateSubtitle = QStringLiteral("own subtitle");
    const TAppSettings before = fSettings;
    const QString logoFolder = QFileInfo(CustomLogoFileName()).path();
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    {
        // The inner scope destroys the form before the settings and the disk are checked, so the
        // work of its destructor is covered too.
        TOptionsForm form(fSettings, fLogo, &window);
        form.Initialize();
        ChangeEverythingStaged(form, window);
        EXPECT_EQ(fSettings.Language, QStringLiteral("en"));
        // Cancel also sets the language list back to English, checked while the form still exists.
        form.reject();
        EXPECT_EQ(LanguageManager().Lang(), QStringLiteral("en"));
        ExpectTexts(form, window, "&On start show Welcome dialog", "&Options...");
        EXPECT_EQ(Child<QComboBox>(form, "cbLanguage")->currentData().toString(),
                  QStringLiteral("en"));
    }
    EXPECT_EQ(fSettings.Language, before.Language);
    EXPECT_EQ(fSettings.FontGenerationScale, before.FontGenerationScale);
    EXPECT_EQ(fSettings.FontCopyright, before.FontCopyright);
    EXPECT_EQ(fSettings.TemplateTitle, before.TemplateTitle);
    EXPECT_EQ(fSettings.TemplateSubtitle, before.TemplateSubtitle);
    EXPECT_EQ(fSettings.TemplateLogoFilename, before.TemplateLogoFilename);
    // The written logo went with the folder made for it.
    EXPECT_FALSE(QFileInfo::exists(logoFolder));

    // Closed without OK or Cancel, as with the window that owns it: the same.
    {
        TOptionsForm form(fSettings, fLogo, &window);
        form.Initialize();
        // Neither accept nor reject is called, so the clean-up has to come from destroying the
        // form at the end of this scope.
        ChangeEverythingStaged(form, window);
    }
    EXPECT_EQ(LanguageManager().Lang(), QStringLiteral("en"));
    EXPECT_EQ(fSettings.Language, before.Language);
    EXPECT_EQ(fSettings.TemplateLogoFilename, before.TemplateLogoFilename);
    EXPECT_FALSE(QFileInfo::exists(logoFolder));
}

// The counterpart to the Cancel test: the same staged changes, now with all of them expected in
// the settings, the language manager and on disk.
TEST_F(OptionsFormStagingTest, OkKeepsLanguageBrandingAndLogo) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    {
        TOptionsForm form(fSettings, fLogo, &window);
        form.Initialize();
        ChangeEverythingStaged(form, window);
        // accept alone does not stand for the whole of OK here: as in the other tests, Finalize
        // follows it to write the settings.
        form.accept();
        form.Finalize();
        // Every window follows the language.
        ExpectTexts(form, window, "Beim &Start Willkommen zeigen", "&Optionen...");
    }
    EXPECT_EQ(LanguageManager().Lang(), QStringLiteral("de"));
    EXPECT_EQ(fSettings.Language, QStringLiteral("de"));
    EXPECT_EQ(fSettings.FontGenerationScale, 60);
    EXPECT_EQ(fSettings.FontCopyright, QStringLiteral("changed"));
    // The default and not "changed": the Reset came after the title was typed, and the last state
    // of the box is what counts.
    EXPECT_EQ(fSettings.TemplateTitle, TAppSettings().TemplateTitle);
    EXPECT_EQ(fSettings.TemplateSubtitle, QStringLiteral("Add a personal touch to your computer"));
    const QString logoFile = CustomLogoFileName();
    EXPECT_EQ(fSettings.TemplateLogoFilename, logoFile);
    QImage saved(logoFile);
    ASSERT_FALSE(saved.isNull());
    // The picture is stored in its own size, not scaled to the size of the built-in one.
    EXPECT_EQ(saved.size(), QSize(8, 4));
    EXPECT_EQ(qAlpha(saved.pixel(1, 1)), 255);
    EXPECT_GT(qRed(saved.pixel(1, 1)), 100);
    EXPECT_GT(qBlue(saved.pixel(1, 1)), 250);
    // Only the logo's file is left in its folder.
    EXPECT_EQ(QDir(QFileInfo(logoFile).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(logoFile).fileName()});
}

// The English file holds none of the windows' keys: OK on English again shows
// the windows' own texts, and German after it German.
TEST_F(OptionsFormStagingTest, OkOnEnglishAgainShowsTheOwnTexts) {
    TQuillmarkDocument document(fSettings);
    TMainFormQuillmark window(fSettings, document);
    struct TCase {
        const char* Lang;
        const char* Welcome;
        const char* Options;
    };
    // The order matters, as each turn starts from the language the turn before left behind, on the
    // same main window. In the second turn the English texts have to come back although no file
    // supplies them.
    const TCase cases[] = {{"de", "Beim &Start Willkommen zeigen", "&Optionen..."},
                           {"en", "&On start show Welcome dialog", "&Options..."},
                           {"de", "Beim &Start Willkommen zeigen", "&Optionen..."}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lang);
        // A new form for each turn, so the second one is built while German is in force and still
        // has to end up with its own English texts.
        TOptionsForm form(fSettings, fLogo, &window);
        form.Initialize();
        auto* language = Child<QComboBox>(form, "cbLanguage");
        const int chosen = language->findData(QString::fromLatin1(c.Lang));
        ASSERT_GE(chosen, 0);
        language->setCurrentIndex(chosen);
        emit language->activated(chosen);
        form.accept();
        form.Finalize();
        EXPECT_EQ(LanguageManager().Lang(), QString::fromLatin1(c.Lang));
        ExpectTexts(form, window, c.Welcome, c.Options);
    }
}

// A custom logo survives Reset and Cancel byte for byte; Reset and OK remove
// it, and a Load after a Reset keeps the loaded logo.
TEST_F(OptionsFormTest, LogoResetWaitsForOk) {
    const QString logoFile = CustomLogoFileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(logoFile).path()));
    QImage custom(6, 6, QImage::Format_ARGB32);
    custom.fill(Qt::green);
    ASSERT_TRUE(custom.save(logoFile, "PNG"));
    QFile original(logoFile);
    // The bytes are compared, not the picture, so a file that was merely decoded and written again
    // would be noticed.
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    fSettings.TemplateLogoFilename = logoFile;
    const auto fileBytes = [&logoFile] {
        QFile file(logoFile);
        // A file that is gone or cannot be read gives an empty array, which differs from the bytes
        // of the saved PNG and so fails the comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
        TOptionsForm form(fSettings, fLogo, nullptr);
        form.Initialize();
        EXPECT_EQ(form.ShownLogo().pixel(0, 0), QColor(Qt::green).rgb());
        Child<QPushButton>(form, "btnLogoReset")->click();
        // Reset shows the picture given to the constructor at once, while the custom logo's file
        // is still in place.
        EXPECT_EQ(form.ShownLogo(), fLogo);
        form.reject();
    }
    EXPECT_EQ(fSettings.TemplateLogoFilename, logoFile);
    EXPECT_EQ(fileBytes(), bytes);

    // Reset, then a picture loaded: the loaded logo stands after OK.
    const QTemporaryDir folder;
    const QString pictureFile = folder.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(custom.save(pictureFile));
    {
        TOptionsForm form(fSettings, fLogo, nullptr);
        form.Initialize();
        // The loaded picture has to cancel the removal that this Reset left waiting. Otherwise OK
        // would delete the new logo along with the old one.
        Child<QPushButton>(form, "btnLogoReset")->click();
        ASSERT_TRUE(form.LoadLogo(pictureFile));
        form.Finalize();
    }
    EXPECT_EQ(fSettings.TemplateLogoFilename, logoFile);
    EXPECT_TRUE(QFile::exists(logoFile));

    {
        // Builds on the block before, which left a custom logo in the settings and on disk. This
        // time Reset stands alone, so OK clears the name and deletes the file.
        TOptionsForm form(fSettings, fLogo, nullptr);
        form.Initialize();
        Child<QPushButton>(form, "btnLogoReset")->click();
        form.Finalize();
    }
    EXPECT_TRUE(fSettings.TemplateLogoFilename.isEmpty());
    EXPECT_FALSE(QFile::exists(logoFile));
}

// A picture that does not load, or a logo that cannot be saved, is told in a
// message; the logo shown, its file and the setting stay as they were.
TEST_F(OptionsFormTest, LogoThatCannotBeLoadedOrSavedSaysSo) {
    const QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("notes.png"));
    // The name ends in .png but the content is plain text, so the load fails on what the file
    // holds.
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    const QString good = folder.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(picture.save(good));
    // The logo's folder cannot be made: a file stands in its place.
    const QString logoFolder = QFileInfo(CustomLogoFileName()).path();
    QDir(logoFolder).removeRecursively();
    // Only the parent is made. The folder's own path has to stay free for the blocking file
    // created next.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(logoFolder).path()));
    QFile blocker(logoFolder);
    // Opening for writing creates an empty file under the folder's name, after which no folder can
    // be made there.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    fSettings.TemplateLogoFilename.clear();
    AnswerQuestions(mrOk);
    TOptionsForm form(fSettings, fLogo, nullptr);
    form.Initialize();
    // The first picture fails on loading and the second loads but fails on saving. Each message is
    // compared up to the colon, because the reason after it depends on the system.
    const struct {
        QString File;
        QString Start;
    } cases[] = {
        {text, QStringLiteral("The picture \"%1\" could not be loaded: ").arg(text)},
        {good, QStringLiteral("The logo could not be saved as \"%1\": ")
                   .arg(QDir::toNativeSeparators(CustomLogoFileName()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        fQuestions.clear();
        EXPECT_FALSE(form.LoadLogo(c.File));
        // An ASSERT, because the lines below read the first entry, which must exist.
        ASSERT_EQ(fQuestions.size(), 1);
        EXPECT_TRUE(fQuestions[0].startsWith(c.Start)) << fQuestions[0].toStdString();
        EXPECT_TRUE(fQuestions[0].endsWith(QStringLiteral("The logo stays as it was.")));
        EXPECT_EQ(form.ShownLogo(), fLogo);
        EXPECT_TRUE(fSettings.TemplateLogoFilename.isEmpty());
    }
    // Clears the way again, so that later tests can make the logo's folder.
    QFile::remove(logoFolder);
}

// The list offers every language file the program carries, as "<name the
// file gives> (<its locale>)", besides following the system's language, with
// the chosen one selected.
TEST_F(OptionsFormTest, LanguageListOffersTheCarriedLanguages) {
    // The expected names are read from the source tree's own language files, so a language added
    // there is covered without a change here.
    const QDir carried(QStringLiteral(QM_SOURCE_DIR "/resources/localization"));
    QStringList expected;
    for (const QString& name : carried.entryList({QStringLiteral("lang.*")}, QDir::Files)) {
        QFile file(carried.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QString language, locale;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line.trimmed());
            // Takes what stands between the first two quotation marks: _meta.locale = "de"; gives
            // de.
            const QString value = text.section(u'"', 1, 1);
            if (text.startsWith(QLatin1String("_meta.language ="))) language = value;
            if (text.startsWith(QLatin1String("_meta.locale ="))) locale = value;
        }
        expected.append(QStringLiteral("%1 (%2)").arg(language, locale));
    }
    ASSERT_FALSE(expected.isEmpty());
    TOptionsForm form(fSettings, fLogo, nullptr);
    form.Initialize();
    auto* language = Child<QComboBox>(form, "cbLanguage");
    QStringList listed;
    int system = 0;
    for (int i = 0; i < language->count(); ++i) {
        // The entry that follows the system has the data "auto" and no file behind it, so it is
        // counted apart and must occur exactly once.
        if (language->itemData(i).toString() == QLatin1String("auto"))
            ++system;
        else
            listed.append(language->itemText(i));
    }
    // Both lists are sorted, so the order in the box is not tested, but a lacking or doubled entry
    // is.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(system, 1);
    EXPECT_EQ(language->currentData().toString(), QStringLiteral("en"));
}

TEST_F(OptionsFormTest, HelpContextOfEachPage) {
    TOptionsForm form(fSettings, fLogo, nullptr);
    // Fills the sample list before Initialize reads it, so the samples page is drawn with content.
    form.Samples().RestoreDefaults();
    form.Initialize();
    form.show();
    // One context number per page, in the order of the tabs: a page moved or added means changing
    // this list and the loop's bound together.
    const int expected[] = {1150, 1160, 1188, 1183, 1184, 1170};
    for (int page = 0; page < 6; ++page) {
        form.Pages()->setCurrentIndex(page);
        EXPECT_EQ(form.CurrentHelpContext(), expected[page]);
        // Each page is also saved as a picture to look at. Whether saving works is not checked.
        form.grab().save(test::ArtifactPath(QStringLiteral("options-page-%1.png").arg(page)));
    }
}

}  // namespace
}  // namespace qm
