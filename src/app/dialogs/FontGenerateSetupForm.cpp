/*
 * Asks for the name, style and conversion choices of a font to be generated. Initialize loads the
 * choices from the settings and Finalize stores them, while the name travels separately through
 * SetFontName and FontName. The getters translate the drop-downs' positions into values by way of
 * the tables below. OK cuts and checks the name and may keep the dialog open; the caller learns
 * the outcome from the mrOk or mrCancel result.
 */
#include "app/dialogs/FontGenerateSetupForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop/HelpFiles.h"
#include "app/forms/ResourceModule.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "platform/SystemFonts.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

// Counted in UTF-16 units and applied on OK; the edit box itself accepts up to 50.
constexpr int kNameLimit = 31;
// The manual's section on this dialog.
constexpr int32_t kThresholds[] = {-1, 130, 170, 200};
// One entry for each item of cbFilter, in the same order; a change to one needs the same change in
// the other.
constexpr TSmoothType kFilters[] = {stNone, stSmooth, stSuper, stExtreme};
// Matches the items of cbWeight from Extra Thin to Extra Bold, with Normal at index 2 as 0. The
// settings binding uses this table as well.
constexpr int32_t kBoldenings[] = {-2, -1, 0, 1, 2};

const TSnippetRec kNoFontName = {
    QStringLiteral("FontSetup.NoFontName"),
    QStringLiteral(
        "The font name is not specified. Please fill in the font name field and try again.")};
const TSnippetRec kFontInstalled = {
    QStringLiteral("FontSetup.FontInstalled"),
    QStringLiteral("A font with the same font name '%s' is already installed. We suggest you fill "
                   "in a unique font name, as it is not possible to install more than one font "
                   "with the same font name. Do you want to fill in another name?")};

QComboBox* DropDown(QWidget* aParent, const char* aName, const QStringList& aItems) {
    auto* box = new QComboBox(aParent);
    box->setObjectName(QString::fromLatin1(aName));
    box->addItems(aItems);
    return box;
}

}  // namespace

// Cuts to at most aLimit UTF-16 units without splitting a surrogate pair. With a limit of 31 and a
// pair at positions 30 and 31, the cut moves back to 30 and drops the whole character. Reading
// aName[cut] stays in range because the name is longer than the limit here.
QString CutFontName(const QString& aName, int aLimit) {
    if (aName.size() <= aLimit) return aName;
    int cut = aLimit;
    if (cut > 0 && aName[cut - 1].isHighSurrogate() && aName[cut].isLowSurrogate()) --cut;
    return aName.left(cut);
}

TFontGenerateSetupForm::TFontGenerateSetupForm(QWidget* aParent) : TOVBaseForm(aParent) {
    setObjectName(QStringLiteral("FontGenerateSetupForm"));
    setWindowTitle(QStringLiteral("Font Setup"));
    ApplySystemFontAndColor(this);
    auto* layout = new QVBoxLayout(this);
    // Ties the window to the layout's size hint, so it follows the boxes being shown or hidden and
    // the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    gbFontSettings = new QGroupBox(QStringLiteral(" Font Settings "), this);
    gbFontSettings->setObjectName(QStringLiteral("gbFontSettings"));
    auto* nameLayout = new QFormLayout(gbFontSettings);
    edFontName = new QLineEdit(QStringLiteral("<your name>"), gbFontSettings);
    edFontName->setObjectName(QStringLiteral("edFontName"));
    edFontName->setMaxLength(50);
    edFontName->setMinimumWidth(260);
    lblName = new QLabel(QStringLiteral("&Name"), gbFontSettings);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setBuddy(edFontName);
    nameLayout->addRow(lblName, edFontName);
    layout->addWidget(gbFontSettings);

    gbAdvFontSettings = new QGroupBox(QStringLiteral(" Font Classification  "), this);
    gbAdvFontSettings->setObjectName(QStringLiteral("gbAdvFontSettings"));
    auto* styleLayout = new QFormLayout(gbAdvFontSettings);
    cbFontStyle = DropDown(gbAdvFontSettings, "cbFontStyle",
                           {QStringLiteral("Regular"), QStringLiteral("Italic"),
                            QStringLiteral("Bold"), QStringLiteral("Bold Italic")});
    lblStyle = new QLabel(QStringLiteral("&Style"), gbAdvFontSettings);
    lblStyle->setObjectName(QStringLiteral("lblStyle"));
    lblStyle->setBuddy(cbFontStyle);
    styleLayout->addRow(lblStyle, cbFontStyle);
    layout->addWidget(gbAdvFontSettings);

    gbConversionSettings = new QGroupBox(QStringLiteral(" Conversion Settings "), this);
    gbConversionSettings->setObjectName(QStringLiteral("gbConversionSettings"));
    auto* conversion = new QFormLayout(gbConversionSettings);
    cbThreshold = DropDown(gbConversionSettings, "cbThreshold",
                           {QStringLiteral("Auto"), QStringLiteral("Low (Light)"),
                            QStringLiteral("Medium (Regular)"), QStringLiteral("High (Bold)")});
    lblThreshold = new QLabel(QStringLiteral("&Threshold"), gbConversionSettings);
    lblThreshold->setObjectName(QStringLiteral("lblThreshold"));
    lblThreshold->setBuddy(cbThreshold);
    conversion->addRow(lblThreshold, cbThreshold);
    cbFilter = DropDown(gbConversionSettings, "cbFilter",
                        {QStringLiteral("None"), QStringLiteral("Smooth"), QStringLiteral("Super"),
                         QStringLiteral("Extreme")});
    lblFilter = new QLabel(QStringLiteral("&Filter"), gbConversionSettings);
    lblFilter->setObjectName(QStringLiteral("lblFilter"));
    lblFilter->setBuddy(cbFilter);
    conversion->addRow(lblFilter, cbFilter);
    cbWeight =
        DropDown(gbConversionSettings, "cbWeight",
                 {QStringLiteral("Extra Thin"), QStringLiteral("Thin"), QStringLiteral("Normal"),
                  QStringLiteral("Bold"), QStringLiteral("Extra Bold")});
    // Normal, the entry without boldening, until the settings are loaded.
    cbWeight->setCurrentIndex(2);
    Label1 = new QLabel(QStringLiteral("&Weight"), gbConversionSettings);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setBuddy(cbWeight);
    conversion->addRow(Label1, cbWeight);
    layout->addWidget(gbConversionSettings);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    cbShowAdvanced = new QCheckBox(QStringLiteral("Show advanced settings"), pnlBottom);
    cbShowAdvanced->setObjectName(QStringLiteral("cbShowAdvanced"));
    btnOk = new QPushButton(QStringLiteral("OK"), pnlBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("&Help"), pnlBottom);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    bottom->addWidget(cbShowAdvanced);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnHelp);
    layout->addWidget(pnlBottom);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    // Closes with the application's own result code, as OK does, and not through QDialog's reject.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(hcFontSetup); });
    connect(cbShowAdvanced, &QCheckBox::toggled, this, [this] { cbShowAdvancedClick(); });

    cbFontStyle->setCurrentIndex(0);
    // Called directly, as no toggled signal has come from the check box yet.
    cbShowAdvancedClick();

    // The weight is bound together with its list of boldening values, where index 2 stands for 0.
    // The three drop-downs after it are bound by index.
    fBindings.AddChoice(cbWeight, &TAppSettings::FontGenerateBoldening,
                        {std::begin(kBoldenings), std::end(kBoldenings)}, 2);
    fBindings.AddIndex(cbThreshold, &TAppSettings::FontGenerateThreshold, 0);
    fBindings.AddIndex(cbFilter, &TAppSettings::FontGenerateFilter, 0);
    fBindings.AddIndex(cbFontStyle, &TAppSettings::FontGenerateStyle, 0);
    fBindings.Add(cbShowAdvanced, &TAppSettings::FontGenerateAdvanced);
    AfterConstruction();
}

void TFontGenerateSetupForm::Initialize(const TAppSettings& aSettings) {
    fBindings.Load(aSettings);
    // The toggled signal comes only when loading changes the check box, so the state is applied
    // once more; a repeated call with the same state returns early.
    cbShowAdvancedClick();
}

// The font name has no binding, so the caller has to read it with FontName.
void TFontGenerateSetupForm::Finalize(TAppSettings& aSettings) const {
    fBindings.Store(aSettings);
}

// Trimmed on each read, which also drops a space that the cut on OK may leave at the end.
QString TFontGenerateSetupForm::FontName() const {
    return Trim(edFontName->text());
}

// The edit box's limit applies here too: a name of 60 characters is kept to its first 50.
void TFontGenerateSetupForm::SetFontName(const QString& aValue) {
    edFontName->setText(Trim(aValue));
}

// No selection, index -1, counts as Regular.
TFontSubfamilyStyle TFontGenerateSetupForm::FontStyle() const {
    switch (cbFontStyle->currentIndex()) {
        case 1:
            return fsfsItalic;
        case 2:
            return fsfsBold;
        case 3:
            return fsfsBoldItalic;
        default:
            return fsfsRegular;
    }
}

// The reverse of FontStyle, with the same item order; a style outside the four selects Regular.
void TFontGenerateSetupForm::SetFontStyle(TFontSubfamilyStyle aValue) {
    switch (aValue) {
        case fsfsItalic:
            cbFontStyle->setCurrentIndex(1);
            break;
        case fsfsBold:
            cbFontStyle->setCurrentIndex(2);
            break;
        case fsfsBoldItalic:
            cbFontStyle->setCurrentIndex(3);
            break;
        default:
            cbFontStyle->setCurrentIndex(0);
            break;
    }
}

// Gives -1 both for Auto and when nothing is selected; High, at index 3, gives 200. The choice
// counts even while the advanced boxes are hidden.
int32_t TFontGenerateSetupForm::Threshold() const {
    const int index = cbThreshold->currentIndex();
    return index >= 0 && index < int(std::size(kThresholds)) ? kThresholds[index] : -1;
}

TSmoothType TFontGenerateSetupForm::Filter() const {
    const int index = cbFilter->currentIndex();
    return index >= 0 && index < int(std::size(kFilters)) ? kFilters[index] : stNone;
}

// Extra Thin, at index 0, gives -2 and Extra Bold, at index 4, gives 2; without a selection the
// result is 0.
int32_t TFontGenerateSetupForm::Boldening() const {
    const int index = cbWeight->currentIndex();
    return index >= 0 && index < int(std::size(kBoldenings)) ? kBoldenings[index] : 0;
}

void TFontGenerateSetupForm::cbShowAdvancedClick() {
    const bool show = cbShowAdvanced->isChecked();
    // Nothing to do when the boxes already match the check box, so the method can be called at any
    // time.
    if (show == fAdvancedShown) return;
    fAdvancedShown = show;
    // The layout's fixed size makes the window grow and shrink with the two boxes.
    gbAdvFontSettings->setVisible(show);
    gbConversionSettings->setVisible(show);
}

// Escape ends with the same mrCancel as the Cancel button; other keys go to the base class.
void TFontGenerateSetupForm::keyPressEvent(QKeyEvent* aEvent) {
    if (aEvent->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    TOVBaseForm::keyPressEvent(aEvent);
}

// Each failed check returns without done, which leaves the dialog open for another try.
void TFontGenerateSetupForm::btnOkClick() {
    // Trimmed before the cut, so leading spaces do not use up the 31 units. A name of 40 letters
    // keeps its first 31.
    const QString name = CutFontName(Trim(edFontName->text()), kNameLimit);
    // The shortened name is put back so the user sees what will be used. FontName reads the same
    // box, so the check below works on the cut name.
    if (edFontName->text() != name) edFontName->setText(name);
    if (name.isEmpty()) {
        LocalizedMessageDlg(GetSnippetText(kNoFontName), mtError, {mbOK}, 0);
        return;
    }
    // The installed font is looked up by family and style together, so the chosen style affects
    // the result, while the message shows the name alone.
    const QString fullName = AppendSubfamilyStyle(FontName(), FontStyle());
    QString fileName;
    // The question appears only if the font is found. Yes returns to the dialog to enter another
    // name; No goes on with the name as it is.
    if (FontIsInstalled(fullName, fileName) &&
        LocalizedMessageDlg(FormatSnippet(kFontInstalled, {FontName()}), mtWarning, {mbYes, mbNo},
                            0) == mrYes)
        return;
    done(mrOk);
}

}  // namespace qm
