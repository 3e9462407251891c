/*
 * Runs a tabbed settings dialog that edits a TAppSettings through load and store functions
 * registered while the pages are built. Initialize pushes the settings into the controls and
 * Finalize writes them back, page by page. A newly chosen language and a new or reset logo are
 * only staged in between: Finalize carries them out, while closing without acceptance or
 * destroying the form drops them. The sample texts bypass the bindings, and edits go straight into
 * the list held in fSamples. Handlers that also fire on programmatic changes check fInUpdate, so
 * filling a control is not mistaken for user input.
 */
#include "app/dialogs/OptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>
#include <utility>

#include "app/components/GuideColorButton.h"
#include "app/desktop/DialogSeams.h"
#include "app/desktop/HelpFiles.h"
#include "app/dialogs/AdvancedEditForm.h"
#include "app/dialogs/DialogButtonBox.h"
#include "app/forms/ResourceModule.h"
#include "app/main/font/SampleList.h"
#include "core/crash/LogCollector.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "platform/SystemFonts.h"
#include "rtl/SaveFileCommit.h"
#include "rtl/StrUtils.h"
#include "template/model/FontTemplate.h"

namespace qm {

namespace {

const TSnippetRec kColorTooDark{
    QStringLiteral("OptionsText.ColorTooDark"),
    QStringLiteral("This color is probably too dark. Quillmark can enlighten the color. Press the "
                   "Yes button to enlighten the color.")};

// In this text and the two below, the first %s takes the file name and the second the reason, as
// FormatSnippet gets them in that order. A translation has to keep both places in the same order.
const TSnippetRec kLogoNotLoaded{
    QStringLiteral("OptionsText.LogoNotLoaded"),
    QStringLiteral("The picture \"%s\" could not be loaded: %s\r\n\r\nThe logo stays as it was.")};
const TSnippetRec kLogoNotSaved{
    QStringLiteral("OptionsText.LogoNotSaved"),
    QStringLiteral("The logo could not be saved as \"%s\": %s\r\n\r\nThe logo stays as it was.")};
const TSnippetRec kLogoNotRemoved{
    QStringLiteral("OptionsText.LogoNotRemoved"),
    QStringLiteral("The logo file \"%s\" could not be removed: %s\r\n\r\nTemplates show the "
                   "default logo.")};

// The pages' sections, in page order.
constexpr THelpContext kPageHelpContexts[] = {hcOptionsGeneral, hcOptionsTemplate,
                                              hcOptionsRebrand, hcOptionsPersonalize,
                                              hcOptionsSample,  hcOptionsWarnings};
// Position of "Never" among the entries of cbUpdateInterval, counted from 0. It has to move along
// when an entry is added before it.
constexpr int kNeverIndex = 5;
constexpr int kMaxSampleTitle = 100;

// The settings of the guide lines and margins, in the order of their controls.
constexpr bool TAppSettings::*kGuideLineIncludes[] = {
    &TAppSettings::TemplateGuideLineAscenderInclude, &TAppSettings::TemplateGuideLinexHeightInclude,
    &TAppSettings::TemplateGuideLineBaselineInclude,
    &TAppSettings::TemplateGuideLineDescenderInclude};
// Same order as the includes above and as TGuideLine, since one index i picks the box, the button,
// the colour and both settings of a line.
constexpr TColor TAppSettings::*kGuideLineColors[] = {
    &TAppSettings::TemplateGuideLineAscenderColor, &TAppSettings::TemplateGuideLinexHeightColor,
    &TAppSettings::TemplateGuideLineBaselineColor, &TAppSettings::TemplateGuideLineDescenderColor};
// Top, bottom, left, right: the names, captions and boxes in CreateTemplatePage are indexed in the
// same order.
constexpr double TAppSettings::*kMargins[] = {
    &TAppSettings::TemplatePrintMarginTop, &TAppSettings::TemplatePrintMarginBottom,
    &TAppSettings::TemplatePrintMarginLeft, &TAppSettings::TemplatePrintMarginRight};

// Sets the object name and hands the same pointer back, so a control can be created, named and
// assigned or passed on in one expression. The name is read as Latin-1.
template <typename T>
T* Named(T* aObject, const char* aName) {
    aObject->setObjectName(QString::fromLatin1(aName));
    return aObject;
}

}  // namespace

// The path a loaded logo is written to. The setting TemplateLogoFilename receives it only once
// CommitLogo has put the file in place.
QString CustomLogoFileName() {
    return QDir(TSystemUtils::GetUserAppDataFolder())
        .filePath(QStringLiteral("Quillmark/customlogo.png"));
}

// Builds the pages and their bindings but loads no settings; Initialize has to run for that. The
// tabs are added in the order of kPageHelpContexts, because Help looks up its section by tab
// index, so a new page needs its entry at the same position there. The form owns its sample list
// and keeps aDefaultLogo for templates without a usable logo of their own.
TOptionsForm::TOptionsForm(TAppSettings& aSettings, const QImage& aDefaultLogo, QWidget* aParent)
    : TOVBaseForm(aParent),
      fSettings(aSettings),
      fSamples(std::make_unique<TSampleList>(atQuillmark)),
      DefaultLogo(aDefaultLogo) {
    setWindowTitle(QStringLiteral("Options"));
    ApplySystemFontAndColor(this);
    auto* layout = new QVBoxLayout(this);
    pcOptions = Named(new QTabWidget(this), "pcOptions");
    layout->addWidget(pcOptions);
    pcOptions->addTab(CreateGeneralPage(), QStringLiteral("General"));
    pcOptions->addTab(CreateTemplatePage(), QStringLiteral("Template"));
    pcOptions->addTab(CreateRebrandPage(), QStringLiteral("Rebrand"));
    pcOptions->addTab(CreatePersonalizePage(), QStringLiteral("Personalize"));
    pcOptions->addTab(CreateSamplePage(), QStringLiteral("Sample"));
    pcOptions->addTab(CreateWarningsPage(), QStringLiteral("Warnings"));
    pcOptions->setCurrentIndex(0);

    // Help opens the section of the page shown.
    layout->addWidget(new TDialogButtonBox(this, [this] { return CurrentHelpContext(); }));

    // Starting a single-shot timer that is still running restarts it, so two colours chosen within
    // 100 ms lead to one question, about the later one.
    fColorTimer = new QTimer(this);
    fColorTimer->setSingleShot(true);
    fColorTimer->setInterval(100);
    connect(fColorTimer, &QTimer::timeout, this, &TOptionsForm::CheckChosenColor);
    AfterConstruction();
}

TOptionsForm::~TOptionsForm() {
    // Closed without OK, for instance with the window that owns it.
    DiscardStaged();
}

// The bindings take either a control with the setting it edits or a set of functions: load, store
// and, where given, what Reset does. The empty third function of the language binding means a
// reset would leave the language alone. The order of the Add calls counts where one value depends
// on another, as the margins do on the unit.
QWidget* TOptionsForm::CreateGeneralPage() {
    auto* page = Named(new QWidget, "tsGeneral");
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    cbMeasurementUnit = Named(new QComboBox(page), "cbMeasurementUnit");
    cbMeasurementUnit->addItems(
        {QStringLiteral("Inches"), QStringLiteral("Centimeters"), QStringLiteral("Millimeters")});
    cbCodepointFormat = Named(new QComboBox(page), "cbCodepointFormat");
    cbCodepointFormat->addItems({QStringLiteral("Decimal"), QStringLiteral("Hexadecimal")});
    form->addRow(Named(new QLabel(QStringLiteral("&Measurement units"), page), "lblUnits"),
                 cbMeasurementUnit);
    form->addRow(
        Named(new QLabel(QStringLiteral("&Code-point format"), page), "lblCodepointFormat"),
        cbCodepointFormat);
    // addRow sets a buddy by itself only when it is given the label as text, not as a QLabel.
    // Without a buddy, Alt plus the underlined letter would not lead to the field.
    for (int row = 0; row < form->rowCount(); ++row)
        if (auto* label =
                qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget()))
            label->setBuddy(form->itemAt(row, QFormLayout::FieldRole)->widget());
    layout->addLayout(form);
    cbShowWelcome = Named(new QCheckBox(QStringLiteral("&On start show Welcome dialog"), page),
                          "cbShowWelcome");
    layout->addWidget(cbShowWelcome);

    auto* generation =
        Named(new QGroupBox(QStringLiteral(" Font Generation "), page), "gbFontGeneration");
    auto* generationLayout = new QFormLayout(generation);
    seFontScale = Named(new QSpinBox(generation), "seFontScale");
    // A spin box clamps what it is given, so a scale of 250 would be shown as 200.
    seFontScale->setRange(50, 200);
    seFontScale->setSuffix(QStringLiteral(" %"));
    auto* scaleLabel = Named(new QLabel(QStringLiteral("&Scale"), generation), "lblScale");
    scaleLabel->setBuddy(seFontScale);
    generationLayout->addRow(scaleLabel, seFontScale);
    cbIncludeDiacritics =
        Named(new QCheckBox(QStringLiteral("Include predefined &diacritical marks"), generation),
              "cbIncludeDiacritics");
    generationLayout->addRow(cbIncludeDiacritics);
    layout->addWidget(generation);

    auto* print = Named(new QGroupBox(QStringLiteral(" Print Options "), page), "gbPrintOptions");
    auto* printLayout = new QVBoxLayout(print);
    cbPrintGuideLines = Named(
        new QCheckBox(QStringLiteral("Automatically &print guideline template underlay"), print),
        "cbPrintGuideLines");
    printLayout->addWidget(cbPrintGuideLines);
    layout->addWidget(print);

    auto* interface = Named(new QGroupBox(QStringLiteral(" Interface "), page), "gbInterface");
    auto* interfaceLayout = new QFormLayout(interface);
    cbLanguage = Named(new QComboBox(interface), "cbLanguage");
    auto* languageLabel = Named(new QLabel(QStringLiteral("&Language"), interface), "lblLanguage");
    languageLabel->setBuddy(cbLanguage);
    interfaceLayout->addRow(languageLabel, cbLanguage);
    layout->addWidget(interface);
    layout->addStretch(1);
    // The signal activated comes only from a choice by the user. FillLanguages and DiscardStaged
    // can therefore set the index without staging a language.
    connect(cbLanguage, &QComboBox::activated, this, &TOptionsForm::LanguageChosen);
    // Connected after addItems on purpose: adding to an empty box makes entry 0 current and emits
    // this signal, and UnitChosen would then reach for margin boxes that CreateTemplatePage has
    // not made yet. Unlike activated, it also fires when the index is set by the load function
    // below.
    connect(cbMeasurementUnit, &QComboBox::currentIndexChanged, this, &TOptionsForm::UnitChosen);

    // The unit comes first: the margins of the Template page are shown in it.
    fGeneral.Add(
        [this](const TAppSettings& aSettings) {
            // The unit doubles as the index of the box: 0 inches, 1 centimetres, 2 millimetres. A
            // stored value out of range is brought to the nearest end, so 7 becomes 2. fUnit is
            // set here directly because the box sends no signal when its index stays the same.
            fUnit = std::clamp(aSettings.MeasurementUnit, 0, 2);
            cbMeasurementUnit->setCurrentIndex(fUnit);
        },
        [this](TAppSettings& aSettings) { aSettings.MeasurementUnit = fUnit; });
    // The list gives the setting's value for each entry, and the last argument is the entry shown
    // for a value not in it: anything but 0 or 1 appears as Hexadecimal.
    fGeneral.AddChoice(cbCodepointFormat, &TAppSettings::TemplateCaptionFormat, {0, 1}, 1);
    fGeneral.Add(cbShowWelcome, &TAppSettings::OptionsOnStartupShowWelcome);
    fGeneral.Add(seFontScale, &TAppSettings::FontGenerationScale);
    fGeneral.Add(cbIncludeDiacritics, &TAppSettings::IncludePredefinedDiacriticalMarks);
    fGeneral.Add(cbPrintGuideLines, &TAppSettings::PrintGuideLinesPage);
    // The chosen language is applied and kept at OK.
    fGeneral.Add([this](const TAppSettings&) { FillLanguages(); },
                 [this](TAppSettings& aSettings) { CommitLanguage(aSettings); }, [] {});
    return page;
}

// Colours and margins are edited in the form's own arrays, FColorGuideLine and fMargins, and not
// read back from the controls at store time. That lets a colour be lightened after it was chosen
// and keeps a margin more exact than its box shows.
QWidget* TOptionsForm::CreateTemplatePage() {
    auto* page = Named(new QWidget, "tsTemplate");
    auto* layout = new QVBoxLayout(page);
    auto* colours =
        Named(new QGroupBox(QStringLiteral(" Guide Line Colors "), page), "gbGuideLineColors");
    auto* colourLayout = new QGridLayout(colours);
    // The arrays here run parallel to kGuideLineIncludes and kGuideLineColors and need glCount
    // entries each. A line added to one must be added to all at the same position.
    const char* boxNames[] = {"cbGuideAscender", "cbGuidexHeight", "cbGuideBaseline",
                              "cbGuideDescender"};
    const char* buttonNames[] = {"btnColorAscender", "btnColorxHeight", "btnColorBaseline",
                                 "btnColorDescender"};
    const QString captions[] = {QStringLiteral("&Ascender"), QStringLiteral("&x-Height"),
                                QStringLiteral("&Baseline"), QStringLiteral("&Descender")};
    for (int i = 0; i < glCount; ++i) {
        fGuideBoxes[i] = Named(new QCheckBox(captions[i], colours), boxNames[i]);
        fColorButtons[i] = Named(new TGuideColorButton(colours), buttonNames[i]);
        colourLayout->addWidget(fGuideBoxes[i], i, 0);
        colourLayout->addWidget(fColorButtons[i], i, 1);
        // The signal clicked does not fire when a box is checked by the program, which is why
        // Initialize calls UpdateColorButtons itself after loading.
        connect(fGuideBoxes[i], &QCheckBox::clicked, this, &TOptionsForm::UpdateColorButtons);
        const auto line = TGuideLine(i);
        connect(fColorButtons[i], &TGuideColorButton::ColorChosen, this,
                [this, line](TColor aColor) { ColorChosen(line, aColor); });
        fTemplate.Add(fGuideBoxes[i], kGuideLineIncludes[i]);
        fTemplate.Add(
            [this, i](const TAppSettings& aSettings) {
                // The form's copy and the button are set together. Later only ColorChosen and
                // CheckChosenColor change the copy, and the store function reads the copy alone.
                FColorGuideLine[i] = aSettings.*kGuideLineColors[i];
                fColorButtons[i]->SetColor(FColorGuideLine[i]);
            },
            [this, i](TAppSettings& aSettings) {
                aSettings.*kGuideLineColors[i] = FColorGuideLine[i];
            });
    }
    auto* colourNote = Named(
        new QLabel(QStringLiteral("Note: Only use light colors, as Quillmark can't distinguish "
                                  "guide lines from drawn letters when the lines are too dark. "
                                  "Best colors are light yellow or light green. We suggest to use "
                                  "a smooth or super filter to remove the guide lines."),
                   colours),
        "lblGuideLineNote");
    colourNote->setWordWrap(true);
    colourLayout->addWidget(colourNote, 0, 2, glCount, 1);
    colourLayout->setColumnStretch(2, 1);
    layout->addWidget(colours);

    auto* margins = Named(new QGroupBox(QStringLiteral(" Margins "), page), "gbMargins");
    auto* marginLayout = new QGridLayout(margins);
    const char* marginNames[] = {"seMarginTop", "seMarginBottom", "seMarginLeft", "seMarginRight"};
    const char* labelNames[] = {"lblMarginTop", "lblMarginBottom", "lblMarginLeft",
                                "lblMarginRight"};
    const QString marginCaptions[] = {QStringLiteral("&Top:"), QStringLiteral("&Bottom:"),
                                      QStringLiteral("&Left:"), QStringLiteral("&Right:")};
    for (int i = 0; i < 4; ++i) {
        auto* label = Named(new QLabel(marginCaptions[i], margins), labelNames[i]);
        fMarginBoxes[i] = Named(new QDoubleSpinBox(margins), marginNames[i]);
        // The limits count in whichever unit is shown: 500 means 500 inches, but with millimetres
        // it is about 19.7 inches.
        fMarginBoxes[i]->setRange(0, 500);
        label->setBuddy(fMarginBoxes[i]);
        fMarginUnits[i] = new QLabel(margins);
        marginLayout->addWidget(label, i, 0);
        marginLayout->addWidget(fMarginBoxes[i], i, 1);
        marginLayout->addWidget(fMarginUnits[i], i, 2);
        // valueChanged also fires when ShowMargin fills the box or changes its decimals;
        // MarginEdited tells the two apart by fInUpdate.
        connect(fMarginBoxes[i], &QDoubleSpinBox::valueChanged, this,
                [this, i] { MarginEdited(i); });
        // Held in inches, shown in the unit.
        fTemplate.Add(
            [this, i](const TAppSettings& aSettings) {
                fMargins[i] = aSettings.*kMargins[i];
                ShowMargin(i);
            },
            [this, i](TAppSettings& aSettings) { aSettings.*kMargins[i] = fMargins[i]; });
    }
    auto* marginNote = Named(
        new QLabel(QStringLiteral("Note: The margins will be adjusted, when you set margins "
                                  "ouside the printer's printable area. So if you want to set "
                                  "the margin settings as narrow as possible, change all margins "
                                  "to 0."),
                   margins),
        "lblMarginNote");
    marginNote->setWordWrap(true);
    marginLayout->addWidget(marginNote, 0, 3, 4, 1);
    marginLayout->setColumnStretch(3, 1);
    layout->addWidget(margins);

    auto* header = Named(new QGroupBox(QStringLiteral(" Header "), page), "gbHeader");
    auto* headerLayout = new QFormLayout(header);
    cbHeaderFont = Named(new QComboBox(header), "cbHeaderFont");
    // An editable box can hold a font name that is not in its list, such as one that is not
    // installed on this computer.
    cbHeaderFont->setEditable(true);
    auto* fontLabel = Named(new QLabel(QStringLiteral("&Font"), header), "lblHeaderFont");
    fontLabel->setBuddy(cbHeaderFont);
    headerLayout->addRow(fontLabel, cbHeaderFont);
    layout->addWidget(header);
    layout->addStretch(1);
    fTemplate.Add(cbHeaderFont, &TAppSettings::TemplateHeaderFont);
    return page;
}

QWidget* TOptionsForm::CreateRebrandPage() {
    auto* page = Named(new QWidget, "tsRebrand");
    auto* layout = new QVBoxLayout(page);
    auto* group =
        Named(new QGroupBox(QStringLiteral(" Template Rebranding "), page), "gbTemplateRebranding");
    auto* form = new QFormLayout(group);
    edTitle = Named(new QLineEdit(group), "edTitle");
    edSubtitle = Named(new QLineEdit(group), "edSubtitle");
    auto* titleLabel = Named(new QLabel(QStringLiteral("&Title"), group), "lblTitle");
    auto* subtitleLabel = Named(new QLabel(QStringLiteral("&Subtitle"), group), "lblSubtitle");
    titleLabel->setBuddy(edTitle);
    subtitleLabel->setBuddy(edSubtitle);
    form->addRow(titleLabel, edTitle);
    form->addRow(subtitleLabel, edSubtitle);
    imgLogo = Named(new QLabel(group), "imgLogo");
    imgLogo->setFixedSize(96, 96);
    imgLogo->setAlignment(Qt::AlignCenter);
    // A QLabel has no signal for a double-click, so eventFilter catches it and treats it like the
    // Load button.
    imgLogo->installEventFilter(this);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(imgLogo);
    auto* logoButtons = new QVBoxLayout;
    btnLogoLoad = Named(new QPushButton(QStringLiteral("&Load..."), group), "btnLogoLoad");
    btnLogoReset = Named(new QPushButton(QStringLiteral("&Reset"), group), "btnLogoReset");
    logoButtons->addWidget(btnLogoLoad);
    logoButtons->addWidget(btnLogoReset);
    logoButtons->addStretch(1);
    logoRow->addLayout(logoButtons);
    logoRow->addStretch(1);
    auto* logoLabel = Named(new QLabel(QStringLiteral("&Logo"), group), "lblLogo");
    // Without a buddy the label would show its "&".
    logoLabel->setBuddy(btnLogoLoad);
    form->addRow(logoLabel, logoRow);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(btnLogoLoad, &QPushButton::clicked, this, &TOptionsForm::LoadLogoClicked);
    // Reset works on the whole page: the title, the subtitle and the logo are all bound in
    // fRebrand.
    connect(btnLogoReset, &QPushButton::clicked, this, &TOptionsForm::ResetBranding);

    fRebrand.Add(edTitle, &TAppSettings::TemplateTitle);
    fRebrand.Add(edSubtitle, &TAppSettings::TemplateSubtitle);
    // The logo's file changes at OK: a loaded logo waits beside it, a reset
    // one stays until then.
    fRebrand.Add(
        [this](const TAppSettings& aSettings) {
            // Loading again drops a logo staged before, so the picture shown and the staged change
            // cannot disagree.
            DiscardLogo();
            ShowSettingsLogo(aSettings);
        },
        [this](TAppSettings& aSettings) { CommitLogo(aSettings); },
        [this] {
            // Has to come before the next line, since DiscardLogo sets fLogoChange to lcNone. In
            // the other order the removal would be forgotten and OK would leave the old logo in
            // place.
            DiscardLogo();
            fLogoChange = lcRemoved;
            ShowLogo(DefaultLogo);
        });
    return page;
}

QWidget* TOptionsForm::CreatePersonalizePage() {
    auto* page = Named(new QWidget, "tsPersonalize");
    auto* layout = new QVBoxLayout(page);
    auto* group = Named(new QGroupBox(QStringLiteral(" Font Settings "), page), "gbFontSettings");
    auto* grid = new QGridLayout(group);
    // Makes a label and an edit in one row of the grid and binds the edit to its setting. aEdit is
    // a reference to the member pointer, which is assigned here, so the button helpers below must
    // be called after addRow for the same edit.
    const auto addRow = [&](int aRow, const char* aLabelName, const QString& aCaption,
                            QLineEdit*& aEdit, const char* aEditName,
                            QString TAppSettings::*aField) {
        grid->addWidget(Named(new QLabel(aCaption, group), aLabelName), aRow, 0);
        aEdit = Named(new QLineEdit(group), aEditName);
        grid->addWidget(aEdit, aRow, 1);
        fPersonalize.Add(aEdit, aField, TSettingBindings::tfTrimmed);
    };
    // The pointer is copied into the click handler. Called before addRow has assigned the member,
    // this would keep an unset pointer.
    const auto addEditorButton = [&](int aRow, const char* aName, QLineEdit* aEdit,
                                     const QString& aCaption) {
        auto* button = Named(new QToolButton(group), aName);
        button->setText(QStringLiteral("..."));
        grid->addWidget(button, aRow, 2);
        connect(button, &QToolButton::clicked, this,
                [this, aEdit, aCaption] { EditNamingText(aEdit, aCaption); });
    };
    const auto addLinkButton = [&](int aRow, const char* aName, QLineEdit* aEdit) {
        auto* button = Named(new QToolButton(group), aName);
        button->setText(QStringLiteral("\u2197"));
        grid->addWidget(button, aRow, 2);
        // The address is read from the edit at the time of the click, so the button opens what is
        // typed now, even if it has not been stored yet.
        connect(button, &QToolButton::clicked, this,
                [aEdit] { TSystemUtils::LaunchFile(aEdit->text()); });
    };
    addRow(0, "lblCopyright", QStringLiteral("Copyright Notice"), edCopyright, "edCopyright",
           &TAppSettings::FontCopyright);
    addEditorButton(0, "btnCopyright", edCopyright, QStringLiteral("Copyright Notice"));
    addRow(1, "lblTrademark", QStringLiteral("Trademark"), edTrademark, "edTrademark",
           &TAppSettings::FontTrademark);
    addEditorButton(1, "btnTrademark", edTrademark, QStringLiteral("Trademark"));
    addRow(2, "lblDesigner", QStringLiteral("Designer"), edDesigner, "edDesigner",
           &TAppSettings::FontDesigner);
    addEditorButton(2, "btnDesigner", edDesigner, QStringLiteral("Font Designer"));
    addRow(3, "lblDesignerURL", QStringLiteral("Designer URL"), edDesignerURL, "edDesignerURL",
           &TAppSettings::FontDesignerLink);
    addLinkButton(3, "btnDesignerURL", edDesignerURL);
    addRow(4, "lblLicense", QStringLiteral("License Agreement"), edLicense, "edLicense",
           &TAppSettings::FontLicenseAgreement);
    addEditorButton(4, "btnLicense", edLicense, QStringLiteral("License Agreement"));
    addRow(5, "lblLicenseURL", QStringLiteral("License URL"), edLicenseURL, "edLicenseURL",
           &TAppSettings::FontLicenseAgreementLink);
    addLinkButton(5, "btnLicenseURL", edLicenseURL);
    cbEmbedding = Named(new QComboBox(group), "cbEmbedding");
    cbEmbedding->addItems({QStringLiteral("Installable (no embedding restrictions)"),
                           QStringLiteral("Editable (read-write)"),
                           QStringLiteral("Preview & Print (read-only)"),
                           QStringLiteral("Restricted (embedding is not allowed)")});
    auto* embeddingLabel =
        Named(new QLabel(QStringLiteral("E&mbedding Lic. Rights"), group), "lblEmbedding");
    embeddingLabel->setBuddy(cbEmbedding);
    grid->addWidget(embeddingLabel, 6, 0);
    grid->addWidget(cbEmbedding, 6, 1);
    // Bound by the position of the entry and not by a list of values as cbUpdateInterval is.
    // Reordering the entries would change the meaning of settings already stored.
    fPersonalize.AddIndex(cbEmbedding, &TAppSettings::FontEmbeddingItemIndex, 1);
    // The folder the naming editors load text files from.
    fPersonalize.Add(
        [this](const TAppSettings& aSettings) {
            // A working copy: EditNamingText passes it to the editor, and it returns to the
            // settings only when the page is stored.
            fNamingFolder = aSettings.OpenDialogInitialDirNamingField;
        },
        [this](TAppSettings& aSettings) {
            aSettings.OpenDialogInitialDirNamingField = fNamingFolder;
        },
        [] {});
    layout->addWidget(group);
    auto* note = Named(
        new QLabel(QStringLiteral("Note: On generating your font, the above settings will be "
                                  "added to the font. In the Copyright Notice <year> will "
                                  "automatically be replaced with the current year. The "
                                  "embedding Licensing Rights define if and how a font can be "
                                  "embedded in documents and/or on the Web."),
                   page),
        "lblPersonalizeNote");
    note->setWordWrap(true);
    // The note contains the literal text <year>. With automatic format detection a label may take
    // such text for markup and not show it.
    note->setTextFormat(Qt::PlainText);
    layout->addWidget(note);
    layout->addStretch(1);
    return page;
}

// No bindings are added here, so neither Initialize nor Finalize reaches this page through a
// TSettingBindings. The tree and the two edits are views of fSamples, and row i of the tree stands
// for sample i.
QWidget* TOptionsForm::CreateSamplePage() {
    auto* page = Named(new QWidget, "tsSample");
    auto* layout = new QVBoxLayout(page);
    auto* group = Named(new QGroupBox(QStringLiteral(" Sample Text "), page), "gbSampleText");
    auto* grid = new QGridLayout(group);
    auto* samplesLabel = Named(new QLabel(QStringLiteral("Sa&mples:"), group), "lblSamples");
    tvSamples = Named(new QTreeWidget(group), "tvSamples");
    tvSamples->setColumnCount(1);
    tvSamples->setHeaderLabels({QStringLiteral("Text Sample")});
    tvSamples->setRootIsDecorated(false);
    samplesLabel->setBuddy(tvSamples);
    auto* titleLabel = Named(new QLabel(QStringLiteral("&Title:"), group), "lblSampleTitle");
    edSampleTitle = Named(new QLineEdit(group), "edSampleTitle");
    // The limit also cuts text set by the program: a title of 120 characters would show its first
    // 100. The sample keeps its full title until the user edits it here.
    edSampleTitle->setMaxLength(kMaxSampleTitle);
    titleLabel->setBuddy(edSampleTitle);
    auto* textLabel = Named(new QLabel(QStringLiteral("Sampl&e text:"), group), "lblSampleText");
    mmSampleText = Named(new QPlainTextEdit(group), "mmSampleText");
    textLabel->setBuddy(mmSampleText);
    btnSampleAdd = Named(new QPushButton(QStringLiteral("&Add"), group), "btnSampleAdd");
    btnSampleDelete = Named(new QPushButton(QStringLiteral("&Delete"), group), "btnSampleDelete");
    btnSampleReset = Named(new QPushButton(QStringLiteral("&Reset"), group), "btnSampleReset");
    grid->addWidget(samplesLabel, 0, 0);
    grid->addWidget(tvSamples, 1, 0, 4, 1);
    grid->addWidget(titleLabel, 0, 1);
    grid->addWidget(edSampleTitle, 1, 1);
    grid->addWidget(textLabel, 2, 1);
    grid->addWidget(mmSampleText, 3, 1, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSampleAdd);
    buttons->addWidget(btnSampleDelete);
    buttons->addWidget(btnSampleReset);
    buttons->addStretch(1);
    grid->addLayout(buttons, 5, 0, 1, 2);
    layout->addWidget(group);
    connect(tvSamples, &QTreeWidget::itemSelectionChanged, this, &TOptionsForm::SampleSelected);
    // textEdited reports typing only, whereas textChanged of the memo below also fires on
    // setPlainText. SampleTextEdited therefore depends on the fInUpdate guard that SampleSelected
    // raises.
    connect(edSampleTitle, &QLineEdit::textEdited, this, &TOptionsForm::SampleTitleEdited);
    connect(mmSampleText, &QPlainTextEdit::textChanged, this, &TOptionsForm::SampleTextEdited);
    connect(btnSampleAdd, &QPushButton::clicked, this, &TOptionsForm::AddSample);
    connect(btnSampleDelete, &QPushButton::clicked, this, &TOptionsForm::DeleteSample);
    connect(btnSampleReset, &QPushButton::clicked, this, &TOptionsForm::ResetSamples);
    return page;
}

QWidget* TOptionsForm::CreateWarningsPage() {
    auto* page = Named(new QWidget, "tsWarnings");
    auto* layout = new QVBoxLayout(page);
    auto* selection =
        Named(new QGroupBox(QStringLiteral(" Template Selection "), page), "gbTemplateSelection");
    auto* selectionLayout = new QVBoxLayout(selection);
    cbWarnTemplateChange =
        Named(new QCheckBox(QStringLiteral("W&arn when another template is selected"), selection),
              "cbWarnTemplateChange");
    cbWarnReplacePage = Named(
        new QCheckBox(QStringLiteral("Wa&rn when a loaded/scanned page is going to be replaced"),
                      selection),
        "cbWarnReplacePage");
    cbWarnPageTooSmall =
        Named(new QCheckBox(QStringLiteral("&Warn when a template page is too small"), selection),
              "cbWarnPageTooSmall");
    cbWarnMissingPages = Named(
        new QCheckBox(QStringLiteral("War&n when not all template pages are loaded"), selection),
        "cbWarnMissingPages");
    cbInformLoad = Named(
        new QCheckBox(QStringLiteral("Inform about using the load template feature"), selection),
        "cbInformLoad");
    for (QCheckBox* box : {cbWarnTemplateChange, cbWarnReplacePage, cbWarnPageTooSmall,
                           cbWarnMissingPages, cbInformLoad})
        selectionLayout->addWidget(box);
    layout->addWidget(selection);
    auto* updates =
        Named(new QGroupBox(QStringLiteral(" Update Checker "), page), "gbUpdateChecker");
    auto* updateLayout = new QFormLayout(updates);
    cbUpdateInterval = Named(new QComboBox(updates), "cbUpdateInterval");
    // The entries match the list of days in the binding below, position by position. A stored 30
    // shows the third entry, while 14 is not in the list and shows "Never".
    cbUpdateInterval->addItems({QStringLiteral("Every day"),
                                QStringLiteral("Once a week (recommended)"),
                                QStringLiteral("Once a month"), QStringLiteral("Twice a year"),
                                QStringLiteral("Once a year"), QStringLiteral("Never")});
    auto* updateLabel =
        Named(new QLabel(QStringLiteral("&Check for updates"), updates), "lblUpdateInterval");
    updateLabel->setBuddy(cbUpdateInterval);
    updateLayout->addRow(updateLabel, cbUpdateInterval);
    layout->addWidget(updates);
    layout->addStretch(1);

    fWarnings.Add(cbWarnTemplateChange, &TAppSettings::WarnBeforeEmptyTemplateChange);
    fWarnings.Add(cbWarnReplacePage, &TAppSettings::WarnBeforeReplacePage);
    fWarnings.Add(cbWarnPageTooSmall, &TAppSettings::WarnBeforeTemplatePageTooSmall);
    fWarnings.Add(cbWarnMissingPages, &TAppSettings::WarnAboutMissingPages);
    fWarnings.Add(cbInformLoad, &TAppSettings::WarnInformLoad);
    // The days of the entries in their order; any other value shows "Never".
    fWarnings.AddChoice(cbUpdateInterval, &TAppSettings::UpdateCheckInterval,
                        {1, 7, 30, 182, 365, 0}, kNeverIndex);
    return page;
}

// --- Settings in and out ---

void TOptionsForm::Initialize() {
    // Comes before the loading, because refilling the box changes its current text and would
    // overwrite a header font already loaded.
    FillHeaderFonts();
    // While this is set, values placed in the margin boxes do not count as edits, and fMargins
    // keeps the exact inches from the settings.
    fInUpdate = true;
    for (const TSettingBindings* page :
         {&fGeneral, &fTemplate, &fRebrand, &fPersonalize, &fWarnings})
        page->Load(fSettings);
    fInUpdate = false;
    // Called after the loading, when the guard is down, because FillSampleTree sets and clears
    // fInUpdate for itself and would end the guard early.
    FillSampleTree(0);
    // Loading checks the boxes without a click, so the buttons have to be brought in line here.
    UpdateColorButtons();
}

// Storing does more than copy values: it may switch the program's language, replace or delete the
// logo file, and show a message when that fails. It has to run before the form is destroyed,
// because the destructor drops what is still staged. A second call finds no language or logo
// change left, since both commits take their staged state away.
void TOptionsForm::Finalize() {
    for (const TSettingBindings* page :
         {&fGeneral, &fTemplate, &fRebrand, &fPersonalize, &fWarnings})
        page->Store(fSettings);
}

// Accepting, rejecting and closing the dialog all pass through here. With Accepted the staged
// language and logo are kept, so that Finalize can still carry them out.
void TOptionsForm::done(int aResult) {
    if (aResult != QDialog::Accepted) DiscardStaged();
    TOVBaseForm::done(aResult);
}

// Can run more than once, as it does when the dialog is rejected and then destroyed: the first run
// leaves nothing staged for the second. After Finalize it finds nothing to undo either.
void TOptionsForm::DiscardStaged() {
    if (!fChosenLanguage.isEmpty()) {
        fChosenLanguage.clear();
        // Puts the box back on the language in use. If that language has no entry, findData
        // returns -1 and the box shows no choice.
        cbLanguage->setCurrentIndex(cbLanguage->findData(fLanguageAtStart));
    }
    DiscardLogo();
}

void TOptionsForm::showEvent(QShowEvent* aEvent) {
    TOVBaseForm::showEvent(aEvent);
    // From the first showing on, a chosen colour updates its button and is checked for darkness;
    // before that ColorChosen merely records it.
    InUserInteractionMode = true;
}

// The index is -1 while a tab widget has no current page, and the clamp turns that into the
// General section. The upper bound 5 is the last of the six entries in kPageHelpContexts.
int TOptionsForm::CurrentHelpContext() const {
    return kPageHelpContexts[std::clamp(pcOptions->currentIndex(), 0, 5)];
}

// --- Language ---

void TOptionsForm::FillLanguages() {
    fLanguageAtStart = LanguageManager().Lang();
    fChosenLanguage.clear();
    cbLanguage->clear();
    // Without translations the box stays empty, no language can be chosen, and OK leaves the
    // setting alone.
    if (const auto translations = LanguageManager().Translations()) {
        for (qsizetype i = 0; i < translations->Count(); ++i) {
            const TTranslation* translation = translations->Items(i);
            cbLanguage->addItem(translation->Description(), translation->Lang());
            // Qt makes the first entry of an empty box current, so when no translation matches the
            // language in use, the box shows the first one. It is still not staged, since nobody
            // picked it.
            if (translation->Lang() == fLanguageAtStart) cbLanguage->setCurrentIndex(int(i));
        }
    }
}

void TOptionsForm::LanguageChosen(int aIndex) {
    if (aIndex < 0) return;
    const QString locale = cbLanguage->itemData(aIndex).toString();
    // Returning to the starting language withdraws the change. Starting with "en", choosing "de"
    // and then "en" again leaves nothing to commit.
    if (locale == fLanguageAtStart)
        fChosenLanguage.clear();
    else
        fChosenLanguage = locale;
}

void TOptionsForm::CommitLanguage(TAppSettings& aSettings) {
    // Taken out before the attempt, so a choice is tried once, whether or not it succeeds, and a
    // later DiscardStaged does not move the box back.
    const QString locale = std::exchange(fChosenLanguage, QString());
    // Every window of the program follows; a locale without a translation
    // leaves the language as it was.
    if (!locale.isEmpty() && LanguageManager().TrySetLang(locale, false)) {
        aSettings.Language = locale;
        fLanguageAtStart = locale;
    }
}

// --- Margins ---

void TOptionsForm::UnitChosen(int aIndex) {
    // A combo box reports -1 when it has no current entry; the unit and the margins then stay as
    // they are.
    if (aIndex < 0) return;
    fUnit = aIndex;
    // Changes the display only. fMargins stays in inches, so switching units back and forth adds
    // no rounding.
    ShowMargins();
}

void TOptionsForm::ShowMargin(int aIndex) {
    // The earlier state is put back at the end instead of plain false, because this also runs
    // during Initialize, where the guard must stay up for the controls still to come.
    const bool wasInUpdate = std::exchange(fInUpdate, true);
    QDoubleSpinBox* box = fMarginBoxes[aIndex];
    // The decimals go first because setValue rounds to the number in force; set afterwards, digits
    // of the new unit could already be lost. Changing the decimals may itself alter the old value
    // and send valueChanged, which is one more reason for the guard.
    box->setDecimals(MeasurementUnitDecimals(fUnit));
    box->setSingleStep(MeasurementUnitIncrement(fUnit));
    // Unit 0 is inches, so half an inch appears as 12.7 when fUnit is 2 and as 1.27 when it is 1.
    box->setValue(ConvertMeasurement(0, fUnit, fMargins[aIndex]));
    fMarginUnits[aIndex]->setText(MeasurementUnitName(fUnit));
    fInUpdate = wasInUpdate;
}

void TOptionsForm::ShowMargins() {
    for (int i = 0; i < 4; ++i)
        ShowMargin(i);
}

void TOptionsForm::MarginEdited(int aIndex) {
    // Only what the user typed changes the margin: a value shown rounded to
    // the unit's decimals keeps its exact inches.
    if (fInUpdate) return;
    // The reverse of ShowMargin: 12.7 typed with millimetres shown is kept as 0.5 inches.
    fMargins[aIndex] = ConvertMeasurement(fUnit, 0, fMarginBoxes[aIndex]->value());
}

// --- Guide-line colours ---

void TOptionsForm::UpdateColorButtons() {
    // A line that is switched off keeps its colour in FColorGuideLine, and the colour is stored
    // all the same. Only choosing another one is blocked.
    for (int i = 0; i < glCount; ++i)
        fColorButtons[i]->setEnabled(fGuideBoxes[i]->isChecked());
}

void TOptionsForm::ColorChosen(TGuideLine aLine, TColor aColor) {
    // The colour is taken at once, before any question. If the dialog is accepted or the question
    // declined, this is the colour that stays.
    FColorGuideLine[aLine] = aColor;
    // The timer signal carries no argument, so CheckChosenColor learns from this which line to
    // look at.
    fLastColorButton = aLine;
    if (!InUserInteractionMode) return;
    fColorButtons[aLine]->SetColor(aColor);
    // The question waits until the menu has closed.
    fColorTimer->start();
}

void TOptionsForm::CheckChosenColor() {
    // The single shot has already ended when the timer calls this; for a direct call, stopping it
    // keeps the same question from coming twice.
    fColorTimer->stop();
    const TColor colour = FColorGuideLine[fLastColorButton];
    // A colour exactly at the limit counts as light enough and raises no question.
    if (GuideColorLuminance(colour) >= kLightGuideColorLuminance) return;
    // Anything but Yes, including closing the message, keeps the dark colour as chosen.
    if (LocalizedMessageDlg(GetSnippetText(kColorTooDark), mtConfirmation, {mbYes, mbNo}, 0) !=
        mrYes)
        return;
    // The copy and the button change together, since the copy is what gets stored. The settings
    // see the lighter colour only at Finalize.
    FColorGuideLine[fLastColorButton] = EnlightenGuideColor(colour);
    fColorButtons[fLastColorButton]->SetColor(FColorGuideLine[fLastColorButton]);
}

// --- Logo ---

void TOptionsForm::FillHeaderFonts() {
    // A family usually has several faces, such as regular and bold, that share its name. The set
    // keeps one of each and sorts them by code unit, so capitals come before small letters.
    std::set<QString> families;
    EnumSystemFontFaces([&families](const TSystemFontFace& aFace) {
        if (!aFace.Families.isEmpty()) families.insert(aFace.Families.first());
        return true;
    });
    cbHeaderFont->clear();
    for (const QString& family : families)
        cbHeaderFont->addItem(family);
}

void TOptionsForm::ShowSettingsLogo(const TAppSettings& aSettings) {
    // Stays null if the setting is empty, the file is gone or it cannot be read as a picture. In
    // each of these cases the default logo is shown, without a message.
    QImage logo;
    if (!aSettings.TemplateLogoFilename.isEmpty() &&
        QFileInfo::exists(aSettings.TemplateLogoFilename))
        logo.load(aSettings.TemplateLogoFilename);
    ShowLogo(logo.isNull() ? DefaultLogo : logo);
}

void TOptionsForm::ShowLogo(const QImage& aImage) {
    // Keeps the picture in full size; what the label gets below is a reduced copy.
    fShownLogo = aImage;
    if (aImage.isNull()) {
        imgLogo->clear();
        return;
    }
    // Fitted into the 96 by 96 label without distortion: a picture of 400 by 200 is shown as 96 by
    // 48.
    imgLogo->setPixmap(QPixmap::fromImage(
        aImage.scaled(imgLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TOptionsForm::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == imgLogo && aEvent->type() == QEvent::MouseButtonDblClick) {
        LoadLogoClicked();
        // Returning true ends the handling of the double-click here, so the label does not see it
        // as well. All other events go on to the base class.
        return true;
    }
    return TOVBaseForm::eventFilter(aWatched, aEvent);
}

void TOptionsForm::LoadLogoClicked() {
    TOpenDialogRequest request;
    request.Filters = {QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.svg)"),
                       QStringLiteral("All Files (*)")};
    // Cancelling the dialog leaves any logo staged earlier in place. Only the first file is used.
    if (ExecOpenDialog(request, this) && !request.Files.isEmpty()) LoadLogo(request.Files.first());
}

// Decodes the picture, flattens it onto white and writes it as PNG into a pending QSaveFile, which
// CommitLogo later turns into the real logo file. True means the new logo is shown and staged; the
// settings are not touched yet. The staged state changes only after the last step that can fail,
// so an earlier staged change survives a failed attempt.
bool TOptionsForm::LoadLogo(const QString& aFileName) {
    // Either failure leaves the shown logo, the file and the setting as they were.
    const auto failed = [](const TSnippetRec& aText, const QString& aFile, const QString& aReason) {
        // Logs the reason, tells the user and returns false, so that each failing step can end the
        // method in one statement.
        TLogCollector::LogWarning(FormatSnippet(aText, {QDir::toNativeSeparators(aFile), aReason}));
        LocalizedMessageDlg(FormatSnippet(aText, {QDir::toNativeSeparators(aFile), aReason}),
                            mtWarning, {mbOK}, 0);
        return false;
    };
    QImageReader reader(aFileName);
    const QImage picture = reader.read();
    if (picture.isNull()) return failed(kLogoNotLoaded, aFileName, reader.errorString());
    QImage logo(picture.size(), QImage::Format_ARGB32);
    // An image whose pixels cannot be allocated is null, and a very large picture can cause that
    // even though it was read.
    if (logo.isNull()) return failed(kLogoNotLoaded, aFileName, QStringLiteral("Out of memory."));
    // Transparent parts of the picture come out white, and half-transparent ones are blended with
    // white.
    logo.fill(Qt::white);
    {
        // The inner block ends the painter before the image is shown and converted below; a
        // painter must not still be active on it then.
        QPainter painter(&logo);
        painter.drawImage(0, 0, picture);
    }
    const QString fileName = CustomLogoFileName();
    const QString folder = QFileInfo(fileName).absolutePath();
    // Has to be asked before mkpath. It tells whether the folder was made by this call and should
    // go again if the logo is not kept.
    const bool folderExisted = QFileInfo(folder).isDir();
    if (!QDir().mkpath(folder))
        return failed(kLogoNotSaved, fileName,
                      QStringLiteral("The folder %1 cannot be created.")
                          .arg(QDir::toNativeSeparators(folder)));
    // Written now so that a failure is told while the user still looks at
    // the picture; it replaces the logo file only at OK.
    auto file = std::make_unique<QSaveFile>(fileName);
    if (!file->open(QIODevice::WriteOnly) ||
        !logo.convertToFormat(QImage::Format_RGBA8888).save(file.get(), "PNG")) {
        // Read before the reset in the next line, which destroys the object that knows the reason.
        const QString reason = file->errorString();
        // Destroying a QSaveFile that was not committed removes its temporary file. This must come
        // before rmdir, which removes only empty folders.
        file.reset();
        if (!folderExisted) QDir().rmdir(folder);
        return failed(kLogoNotSaved, fileName, reason);
    }
    ShowLogo(logo);
    // Replaces a logo loaded earlier in the same session of the dialog, and the temporary file of
    // that one goes with it.
    fLoadedLogo = std::move(file);
    // Left as it is when the folder existed, and not cleared: a second load finds the folder the
    // first one made, and a later discard still has to remove it.
    if (!folderExisted) fMadeLogoFolder = folder;
    // The new logo stands; a Reset before it is void.
    fLogoChange = lcLoaded;
    return true;
}

void TOptionsForm::ResetBranding() {
    // For the logo this runs the third function of its binding, which shows the default picture
    // and marks the logo as lcRemoved. The file itself stays until CommitLogo.
    fRebrand.Reset();
}

// Forgets a staged load or removal and leaves the existing logo file and the setting untouched.
// The picture on the page is not changed here, so callers that stay open have to show the right
// one themselves.
void TOptionsForm::DiscardLogo() {
    fLogoChange = lcNone;
    fLoadedLogo.reset();
    // Comes after the reset, because the pending temporary file lies in this folder and rmdir
    // works on empty folders only. If something else has been put there meanwhile, the folder
    // stays.
    if (!fMadeLogoFolder.isEmpty()) QDir().rmdir(std::exchange(fMadeLogoFolder, QString()));
}

void TOptionsForm::CommitLogo(TAppSettings& aSettings) {
    // Taken out at once, so storing a second time neither deletes nor writes the logo again.
    const TLogoChange change = std::exchange(fLogoChange, lcNone);
    if (change == lcRemoved) {
        RemoveCustomLogo(aSettings);
        return;
    }
    // With no change staged, the file and the setting stay as they are.
    if (change != lcLoaded || !fLoadedLogo) return;
    // Moved into a local variable, so the pending file is released on every way out, and a failed
    // commit leaves nothing staged.
    const std::unique_ptr<QSaveFile> file = std::move(fLoadedLogo);
    // The folder is no longer to be cleaned up: from here on it is meant to hold the logo, and a
    // later DiscardLogo must not try to remove it.
    fMadeLogoFolder.clear();
    if (CommitSaveFile(*file)) {
        // Set only after the commit has succeeded. On failure the setting still names the logo
        // used before.
        aSettings.TemplateLogoFilename = file->fileName();
        return;
    }
    const QString shown = QDir::toNativeSeparators(file->fileName());
    TLogCollector::LogWarning(FormatSnippet(kLogoNotSaved, {shown, file->errorString()}));
    LocalizedMessageDlg(FormatSnippet(kLogoNotSaved, {shown, file->errorString()}), mtWarning,
                        {mbOK}, 0);
}

void TOptionsForm::RemoveCustomLogo(TAppSettings& aSettings) {
    // The setting is emptied before the file is deleted, so templates go back to the default logo
    // even if the deletion fails.
    const QString fileName = std::exchange(aSettings.TemplateLogoFilename, QString());
    // No logo set, or a file that is already gone, is a normal case and needs no message.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) return;
    QFile file(fileName);
    if (file.remove()) return;
    TLogCollector::LogError(QStringLiteral("The logo file %1 could not be removed: %2")
                                .arg(fileName, file.errorString()));
    LocalizedMessageDlg(
        FormatSnippet(kLogoNotRemoved, {QDir::toNativeSeparators(fileName), file.errorString()}),
        mtWarning, {mbOK}, 0);
}

// --- Naming fields ---

void TOptionsForm::EditNamingText(QLineEdit* aEdit, const QString& aCaption) {
    QString text = aEdit->text();
    // The editor works on a copy of the text, which goes back into the field only if
    // EditNamingField returns true. The setting follows when the page is stored.
    if (EditNamingField(fNamingFolder, aCaption, text, this)) aEdit->setText(text);
}

// --- Samples ---

void TOptionsForm::FillSampleTree(int aSelect) {
    // Unlike ShowMargin, this method ends with the guard down whatever it was before, so it must
    // not be called from inside another guarded section.
    fInUpdate = true;
    tvSamples->clear();
    // Giving the tree as parent appends the item and hands over its ownership. Rows therefore have
    // the same indices as the samples, which SelectedSample relies on.
    for (qsizetype i = 0; i < fSamples->Count(); ++i)
        new QTreeWidgetItem(tvSamples, QStringList{fSamples->GetTextSample(int(i))->Title()});
    fInUpdate = false;
    // An index out of range, such as -1, leaves no row selected.
    if (aSelect >= 0 && aSelect < tvSamples->topLevelItemCount())
        tvSamples->setCurrentItem(tvSamples->topLevelItem(aSelect));
    // Called directly because the clearing above ran under the guard and its signal was ignored.
    // Without this the edits would keep the old text when no row gets selected.
    SampleSelected();
}

// Gives the row selected in the tree, or -1 for none. This is not fSamples->ItemIndex(), the
// sample chosen in the list itself; the two can differ.
int TOptionsForm::SelectedSample() const {
    const QList<QTreeWidgetItem*> selected = tvSamples->selectedItems();
    return selected.isEmpty() ? -1 : tvSamples->indexOfTopLevelItem(selected.first());
}

void TOptionsForm::SampleSelected() {
    if (fInUpdate) return;
    const int index = SelectedSample();
    // Filling the memo sends textChanged. Without the guard SampleTextEdited would write the text
    // straight back and could overwrite the list's current text.
    fInUpdate = true;
    if (index >= 0) {
        const TTextSample* sample = fSamples->GetTextSample(index);
        edSampleTitle->setText(sample->Title());
        mmSampleText->setPlainText(sample->Text());
    } else {
        edSampleTitle->clear();
        mmSampleText->clear();
    }
    fInUpdate = false;
    UpdateSampleButtons();
}

void TOptionsForm::SampleTitleEdited(const QString& aText) {
    const int index = SelectedSample();
    if (fInUpdate || index < 0) return;
    // Goes into the list with each keystroke, and the row follows without a rebuild, so the
    // selection and the cursor stay where they are.
    fSamples->GetTextSample(index)->SetTitle(aText);
    tvSamples->topLevelItem(index)->setText(0, aText);
}

void TOptionsForm::SampleTextEdited() {
    const int index = SelectedSample();
    if (fInUpdate || index < 0) return;
    TTextSample* sample = fSamples->GetTextSample(index);
    sample->SetText(mmSampleText->toPlainText());
    // The list keeps its current text apart from the samples. If the edited sample is the one
    // chosen there, that text has to follow; for any other sample it must stay.
    if (fSamples->ItemIndex() == index) fSamples->SetCurrentText(sample->Text());
}

void TOptionsForm::AddSample() {
    const QString title = QStringLiteral("New sample text");
    // An ItemIndex of -1 means that the current text belongs to no sample in the list, so the new
    // sample takes it over. Otherwise the title serves as placeholder text.
    const QString text = fSamples->ItemIndex() == -1 ? fSamples->CurrentText() : title;
    fSamples->Add(std::make_unique<TTextSample>(title, text));
    // Add appends, so the new sample is the last row. Selecting it fills the edits, ready for
    // typing.
    FillSampleTree(int(fSamples->Count() - 1));
}

void TOptionsForm::DeleteSample() {
    const int index = SelectedSample();
    // The last sample cannot be deleted, so the list does not become empty this way.
    if (index < 0 || fSamples->Count() <= 1) return;
    const int selected = fSamples->ItemIndex();
    if (selected == index) {
        // The chosen sample itself is going away, so the list is left without a choice.
        fSamples->SetItemIndex(-1);
    } else if (selected > index) {
        // The list's choice stays on the same sample, with the text shown now.
        const QString title = fSamples->CurrentTitle();
        const QString text = fSamples->CurrentText();
        // With sample 4 chosen and sample 2 deleted, the choice becomes 3. The deletion follows
        // only below, so at this moment 3 still names the neighbour, which is why the title and
        // text saved above are put back afterwards.
        fSamples->SetItemIndex(selected - 1);
        fSamples->SetCurrentTitle(title);
        fSamples->SetCurrentText(text);
    }
    fSamples->Delete(index);
    // Selects the sample that moved into the gap, or the one before if the last was deleted. Of
    // three samples, deleting row 0 selects row 0, and deleting row 2 selects row 1.
    FillSampleTree(index < fSamples->Count() ? index : index - 1);
}

void TOptionsForm::ResetSamples() {
    // Works on the list at once, without waiting for OK. The indices held by the tree are then out
    // of date, so it is rebuilt right after.
    fSamples->RestoreDefaults();
    FillSampleTree(0);
}

void TOptionsForm::UpdateSampleButtons() {
    // The same two conditions as at the start of DeleteSample. They are checked again on each
    // selection change and after each rebuild of the tree, as both go through SampleSelected.
    btnSampleDelete->setEnabled(fSamples->Count() > 1 && SelectedSample() >= 0);
}

}  // namespace qm
