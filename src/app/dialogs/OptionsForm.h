#pragma once

#include <QImage>
#include <memory>

#include "app/dialogs/SettingBindings.h"
#include "app/forms/OVBaseForm.h"
#include "core/system/ImageFrames.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSaveFile;
class QSpinBox;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {

class TAppSettings;
class TGuideColorButton;
class TSampleList;

// The options dialog: six pages of settings. Each page binds its controls to
// the settings in one list (TSettingBindings): Initialize loads every list and
// Finalize (after OK) stores them. Nothing reaches the settings, the program's
// windows or the disk before Finalize: a chosen language is applied there, and
// a loaded logo waits beside the logo's file until then; Cancel (or closing
// the dialog without Finalize) drops both.
// The sample texts are edited on the dialog's own list, which the caller
// copies in before and out after OK.
class TOptionsForm final : public TOVBaseForm {
    Q_OBJECT
public:
    enum TGuideLine { glAscender, glxHeight, glBaseline, glDescender, glCount };

    TOptionsForm(TAppSettings& aSettings, const QImage& aDefaultLogo, QWidget* aParent);
    ~TOptionsForm() override;

    void Initialize();
    void Finalize();

    TSampleList& Samples() const { return *fSamples; }
    TColor GuideLineColor(TGuideLine aLine) const { return FColorGuideLine[aLine]; }
    TGuideColorButton* ColorButton(TGuideLine aLine) const { return fColorButtons[aLine]; }
    QCheckBox* GuideLineBox(TGuideLine aLine) const { return fGuideBoxes[aLine]; }
    // The colour check the timer runs once the colour menu has closed.
    void CheckChosenColor();
    QTimer* ColorCheckTimer() const { return fColorTimer; }
    // The help context of the page shown.
    int CurrentHelpContext() const;
    QTabWidget* Pages() const { return pcOptions; }
    // The logo shown on the Rebrand page.
    QImage ShownLogo() const { return fShownLogo; }
    // Loads a picture as the template logo (the "&Load..." button after its
    // dialog) and writes it beside "customlogo.png", which it replaces at
    // Finalize; False, after a message saying why, when it could not be.
    bool LoadLogo(const QString& aFileName);
    // The Rebrand page's Reset: title, subtitle and logo show their defaults;
    // the custom logo's file and setting go with Finalize.
    void ResetBranding();
    // Margins in inches as held by the dialog.
    double MarginInches(int aIndex) const { return fMargins[aIndex]; }

    // Cancel, Escape and closing: the chosen language and logo are dropped.
    void done(int aResult) override;

protected:
    void showEvent(QShowEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    QWidget* CreateGeneralPage();
    QWidget* CreateTemplatePage();
    QWidget* CreateRebrandPage();
    QWidget* CreatePersonalizePage();
    QWidget* CreateSamplePage();
    QWidget* CreateWarningsPage();
    void FillLanguages();
    void LanguageChosen(int aIndex);
    void CommitLanguage(TAppSettings& aSettings);
    void UnitChosen(int aIndex);
    void ShowMargin(int aIndex);
    void ShowMargins();
    void MarginEdited(int aIndex);
    void UpdateColorButtons();
    void ColorChosen(TGuideLine aLine, TColor aColor);
    void FillHeaderFonts();
    void ShowLogo(const QImage& aImage);
    void ShowSettingsLogo(const TAppSettings& aSettings);
    void CommitLogo(TAppSettings& aSettings);
    void RemoveCustomLogo(TAppSettings& aSettings);
    void DiscardLogo();
    void DiscardStaged();
    void LoadLogoClicked();
    void EditNamingText(QLineEdit* aEdit, const QString& aCaption);
    void FillSampleTree(int aSelect);
    void SampleSelected();
    void SampleTitleEdited(const QString& aText);
    void SampleTextEdited();
    void AddSample();
    void DeleteSample();
    void ResetSamples();
    void UpdateSampleButtons();
    int SelectedSample() const;

    TAppSettings& fSettings;
    // One list per page with settings, in page order.
    TSettingBindings fGeneral, fTemplate, fRebrand, fPersonalize, fWarnings;
    std::unique_ptr<TSampleList> fSamples;
    QImage DefaultLogo;
    QImage fShownLogo;
    TColor FColorGuideLine[glCount] = {};
    TGuideLine fLastColorButton = glAscender;
    bool InUserInteractionMode = false;
    // The language at Initialize and another one chosen since (empty: none).
    QString fLanguageAtStart;
    QString fChosenLanguage;
    // What Finalize does with the custom logo.
    enum TLogoChange { lcNone, lcLoaded, lcRemoved };
    TLogoChange fLogoChange = lcNone;
    // A loaded logo, written but not yet in place.
    std::unique_ptr<QSaveFile> fLoadedLogo;
    // The logo's folder as made by LoadLogo, removed again when the logo is
    // dropped and the folder is empty.
    QString fMadeLogoFolder;
    bool fInUpdate = false;
    int32_t fUnit = 0;
    double fMargins[4] = {};
    QString fNamingFolder;

    QTabWidget* pcOptions;
    QComboBox* cbMeasurementUnit;
    QComboBox* cbCodepointFormat;
    QCheckBox* cbShowWelcome;
    QSpinBox* seFontScale;
    QCheckBox* cbIncludeDiacritics;
    QCheckBox* cbPrintGuideLines;
    QComboBox* cbLanguage;
    QCheckBox* fGuideBoxes[glCount];
    TGuideColorButton* fColorButtons[glCount];
    QDoubleSpinBox* fMarginBoxes[4];
    QLabel* fMarginUnits[4];
    QComboBox* cbHeaderFont;
    QLineEdit* edTitle;
    QLineEdit* edSubtitle;
    QLabel* imgLogo;
    QPushButton* btnLogoLoad;
    QPushButton* btnLogoReset;
    QLineEdit* edCopyright;
    QLineEdit* edTrademark;
    QLineEdit* edDesigner;
    QLineEdit* edDesignerURL;
    QLineEdit* edLicense;
    QLineEdit* edLicenseURL;
    QComboBox* cbEmbedding;
    QTreeWidget* tvSamples;
    QLineEdit* edSampleTitle;
    QPlainTextEdit* mmSampleText;
    QPushButton* btnSampleAdd;
    QPushButton* btnSampleDelete;
    QPushButton* btnSampleReset;
    QCheckBox* cbWarnTemplateChange;
    QCheckBox* cbWarnReplacePage;
    QCheckBox* cbWarnPageTooSmall;
    QCheckBox* cbWarnMissingPages;
    QCheckBox* cbInformLoad;
    QComboBox* cbUpdateInterval;
    QTimer* fColorTimer;
};

// The folder the template logo is kept in and the logo's file.
QString CustomLogoFileName();

}  // namespace qm
