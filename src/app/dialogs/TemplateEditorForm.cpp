/*
 * Edits a library of font templates: the list on the left chooses the active template, the
 * controls on the right show it. The two are matched at set moments: ShowTemplate fills the
 * controls from the template, StoreTemplate writes them back, so adding, cloning, choosing another
 * or exporting stores first. The characters page is rebuilt from the code points text, and its
 * edits go back there when the tab changes. The active template, the list row and the position in
 * TheFontTemplates have to agree, and fInListChange keeps the form's own row changes from counting
 * as a choice. Initialize expects the library to be filled.
 */
#include "app/dialogs/TemplateEditorForm.h"

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "app/desktop/DialogSeams.h"
#include "app/desktop/HelpFiles.h"
#include "app/dialogs/DialogButtonBox.h"
#include "app/dialogs/GuidelineRatioForm.h"
#include "app/dialogs/WarningListDialog.h"
#include "app/forms/ResourceModule.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "fontdata/CharacterSelection.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/woff/WOFFReader.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/lists/CharacterList.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "variations/designspace/VarInstances.h"

namespace qm {

namespace {

// Room for a dollar sign and four hexadecimal digits, as in $20AC.
constexpr int kSignatureTypedLength = 5;
constexpr int kGridMinimum = 2;
constexpr int kGridMaximum = 25;
// Belongs to the list line alone and is not part of the template's title.
const QString kReadOnlySuffix = QStringLiteral(" [read only]");

const TSnippetRec kNotValid{
    QStringLiteral("TemplateEditorText.CodepointsNotValid"),
    QStringLiteral("Character code point data not valid. Please go to the Code points tab and "
                   "press the Validate button to see more information.")};
const TSnippetRec kSymbolSet{
    QStringLiteral("TemplateEditorText.SymbolSet"),
    QStringLiteral("Character information not available for symbol character sets. If you want "
                   "to make changes, you need to do that through the Code points tab.")};
const TSnippetRec kSignatureNotValid{QStringLiteral("TemplateEditorText.SignatureNotValid"),
                                     QStringLiteral("Signature code point [%s] is not valid.")};
const TSnippetRec kSignatureInSet{
    QStringLiteral("TemplateEditorText.SignatureInSet"),
    QStringLiteral("Signature code point [%s] is also assigned to the character set.")};
// The trailing space parts this sentence from the count: it is filled in as the %s of
// kCharacterCount and kDuplicatesRemoved.
const TSnippetRec kEmptyCells{
    QStringLiteral("TemplateEditorText.EmptyCells"),
    QStringLiteral("There are %d empty cells left on the last page of this template. ")};
const TSnippetRec kCharacterCount{QStringLiteral("TemplateEditorText.CharacterCount"),
                                  QStringLiteral("%sNumber of characters: %d")};
const TSnippetRec kDuplicatesRemoved{
    QStringLiteral("TemplateEditorText.DuplicatesRemoved"),
    QStringLiteral("Removed %d duplicates. %sNumber of characters: %d")};
const TSnippetRec kConfirmDelete{QStringLiteral("TemplateEditorText.ConfirmDelete"),
                                 QStringLiteral("Are you sure you want to delete this template?")};
const TSnippetRec kNewTemplate{QStringLiteral("TemplateEditorText.NewTemplate"),
                               QStringLiteral("New template")};
const TSnippetRec kImportWarningsTitle{QStringLiteral("TemplateEditorText.ImportWarningsTitle"),
                                       QStringLiteral("Font Warnings")};
const TSnippetRec kImportWarnings{
    QStringLiteral("TemplateEditorText.ImportWarnings"),
    QStringLiteral("The font was read, but not everything in it could be kept as it is:")};
const TSnippetRec kNewItem{QStringLiteral("TemplateEditorText.NewItem"), QStringLiteral("New")};
const TSnippetRec kCopy{QStringLiteral("TemplateEditorText.Copy"), QStringLiteral("copy")};
const TSnippetRec kTemplateFrom{QStringLiteral("TemplateEditorText.TemplateFrom"),
                                QStringLiteral("Template from ")};

const QString kNewTemplateCharacters = QStringLiteral(
    "$41-$5A, $3F, $21, $25-$26, $61-$7A, $3A-$3B, $2E, $2C, $30-$39, $2B, $2D, $7E, $3D, $B1, "
    "$23-$24, $20AC, $A3, $A2, $5B, $5D, $28-$29, $7B, $7D, $3C, $3E, $5C, $2F, $27, $22, $2A, "
    "$2122, $40, $A9, $AE, $5F, $7C, $2022, $A4, $A7, $B0, $B6, $2020-$2021");
// 94 is $5E, which the set above leaves out. It has to stay out, since CheckSignature refuses a
// signature that is also in the character set.
constexpr int64_t kNewTemplateSignature = 94;

const QStringList kTemplateFilters = {QStringLiteral("Template Files (*.xml)")};
const QStringList kFontFilters = {QStringLiteral("All Font Files (*.otf *.ttf *.woff)"),
                                  QStringLiteral("OpenType Fonts (*.otf)"),
                                  QStringLiteral("TrueType/OpenType Fonts (*.ttf)"),
                                  QStringLiteral("Web Open Font Format 1 (*.woff)")};

// Typing stops at five characters; a longer value put in by the program
// (a code point above U+FFFF in hexadecimal) is shown and kept whole.
class TTypingLengthValidator final : public QValidator {
public:
    TTypingLengthValidator(QLineEdit* aEdit, int aLength) : QValidator(aEdit), fLength(aLength) {
        // The edit validates its new text before it reports the change: the
        // text accepted last is what typing may not grow beyond the limit.
        connect(aEdit, &QLineEdit::textChanged, this,
                [this](const QString& aText) { fAccepted = aText; });
    }

    State validate(QString& aInput, int&) const override {
        // With a limit of 5, a sixth character after "$20AC" is Invalid. While "$1F600" is the
        // accepted text, a change that leaves it no longer than its six characters stays
        // Acceptable.
        if (aInput.size() > fLength && aInput.size() > fAccepted.size()) return Invalid;
        return Acceptable;
    }

private:
    int fLength;
    QString fAccepted;
};

// Text that is no number gives 0, the same as a typed zero; CheckSignature refuses both on that
// value.
int64_t SignatureValue(const QString& aText) {
    int64_t value = 0;
    if (!TryStrToInt64(Trim(aText), value)) return 0;
    return value;
}

// aDigits is a minimum: 10 with two digits gives "$0A", and a longer number is not cut.
QString HexCode(int64_t aValue, int aDigits) {
    return u'$' + QString::number(aValue, 16).toUpper().rightJustified(aDigits, u'0');
}

// Compares addresses, so two templates of the same name stay distinct. Answers -1 when the
// template is not in the library.
int IndexOfTemplate(const TFontTemplates& aLibrary, const TFontTemplate* aTemplate) {
    for (qsizetype i = 0; i < aLibrary.Count(); ++i)
        if (aLibrary.Items(i) == aTemplate) return int(i);
    return -1;
}

void ShowError(const QString& aMessage) {
    LocalizedMessageDlg(aMessage, mtError, {mbOK}, 0);
}

// Hands the widget back with its own type, so that creating, naming and assigning it fit in one
// expression.
template <typename TWidget>
TWidget* Named(TWidget* aWidget, const char* aName) {
    aWidget->setObjectName(QString::fromLatin1(aName));
    return aWidget;
}

// The label takes the buddy's parent, so the buddy must have been created inside its box before.
QLabel* BuddyLabel(QWidget* aBuddy, const char* aName, const QString& aText) {
    auto* label = Named(new QLabel(aText, aBuddy->parentWidget()), aName);
    label->setBuddy(aBuddy);
    return label;
}

// Every letter of the word is taken by a mnemonic of the form already.
QPushButton* ValidateButton(QWidget* aPage, const char* aName) {
    auto* button = Named(new QPushButton(QStringLiteral("Validate"), aPage), aName);
    button->setToolTip(QStringLiteral("Validate"));
    return button;
}

}  // namespace

// Runs a command and shows an exception it raises as an error message, because Qt does not support
// exceptions leaving a slot. What the command changed before it raised stays changed, so commands
// do their risky steps first where that matters.
template <typename TCommand>
void TTemplateEditorForm::Guarded(TCommand aCommand) {
    try {
        aCommand();
    } catch (const Exception& e) {
        ShowError(e.Message());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// The boxes are created in the order in which they are laid out, which is also Qt's default order
// for the Tab key.
TTemplateEditorForm::TTemplateEditorForm(TAppSettings& aSettings, QWidget* aParent)
    : TOVBaseForm(aParent),
      fSettings(aSettings),
      TheFontTemplates(std::make_unique<TFontTemplates>()) {
    setWindowTitle(QStringLiteral("Template Editor"));
    ApplySystemFontAndColor(this);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(CreateTemplateList());
    auto* right = new QVBoxLayout;
    right->addWidget(CreateNameBox());
    auto* row = new QHBoxLayout;
    row->addWidget(CreateGridBox());
    row->addWidget(CreateCharacterSetBox());
    right->addLayout(row);
    AddSignatureControls(*right);
    right->addWidget(CreateCharacterTabs(), 1);
    right->addWidget(CreatePositioningBox());
    right->addWidget(CreateButtons());
    layout->addLayout(right, 1);
    // Comes after the boxes are built: handlers such as UpdateControls reach into several boxes
    // and need their pointers set.
    ConnectCommands();
    AfterConstruction();
}

QVBoxLayout* TTemplateEditorForm::CreateTemplateList() {
    auto* left = new QVBoxLayout;
    auto* listLabel = Named(new QLabel(QStringLiteral("&Templates:"), this), "lblTemplates");
    lbTemplates = Named(new QListWidget(this), "lbTemplates");
    listLabel->setBuddy(lbTemplates);
    left->addWidget(listLabel);
    left->addWidget(lbTemplates, 1);
    auto* listButtons = new QGridLayout;
    btnAdd = Named(new QPushButton(QStringLiteral("&Add"), this), "btnAdd");
    btnClone = Named(new QPushButton(QStringLiteral("C&lone"), this), "btnClone");
    btnDelete = Named(new QPushButton(QStringLiteral("&Delete"), this), "btnDelete");
    btnImport = Named(new QPushButton(QStringLiteral("&Import..."), this), "btnImport");
    btnExport = Named(new QPushButton(QStringLiteral("&Export..."), this), "btnExport");
    btnFontBased = Named(new QPushButton(QStringLiteral("&Font Based..."), this), "btnFontBased");
    listButtons->addWidget(btnAdd, 0, 0);
    listButtons->addWidget(btnClone, 0, 1);
    listButtons->addWidget(btnDelete, 0, 2);
    listButtons->addWidget(btnImport, 1, 0);
    listButtons->addWidget(btnExport, 1, 1);
    listButtons->addWidget(btnFontBased, 1, 2);
    left->addLayout(listButtons);
    return left;
}

QGroupBox* TTemplateEditorForm::CreateNameBox() {
    gbName = Named(new QGroupBox(QStringLiteral(" &Name "), this), "gbName");
    edTemplateTitle = Named(new QLineEdit(gbName), "edTemplateTitle");
    // QLineEdit applies this limit to setText as well as to typing, so the name shown, and the one
    // stored from it, keep within it.
    edTemplateTitle->setMaxLength(int(MaxTemplateNameLength));
    (new QVBoxLayout(gbName))->addWidget(edTemplateTitle);
    return gbName;
}

QGroupBox* TTemplateEditorForm::CreateGridBox() {
    gbGrid = Named(new QGroupBox(QStringLiteral(" Grid "), this), "gbGrid");
    auto* gridLayout = new QFormLayout(gbGrid);
    edTemplateColumns = Named(new QSpinBox(gbGrid), "edTemplateColumns");
    edTemplateRows = Named(new QSpinBox(gbGrid), "edTemplateRows");
    // The lower bound also serves EmptyCellsNote, which divides by columns times rows. A value
    // outside the range is brought into it when ShowTemplate sets it.
    for (QSpinBox* box : {edTemplateColumns, edTemplateRows})
        box->setRange(kGridMinimum, kGridMaximum);
    gridLayout->addRow(BuddyLabel(edTemplateColumns, "lblColumns", QStringLiteral("Colu&mns:")),
                       edTemplateColumns);
    gridLayout->addRow(BuddyLabel(edTemplateRows, "lblRows", QStringLiteral("&Rows:")),
                       edTemplateRows);
    return gbGrid;
}

QGroupBox* TTemplateEditorForm::CreateCharacterSetBox() {
    auto* set = Named(new QGroupBox(QStringLiteral(" Character set "), this), "gbCharacterSet");
    auto* setLayout = new QVBoxLayout(set);
    // Both radio buttons share the group box as parent and so exclude each other; listening to one
    // of them is enough to learn of a change.
    rbCharacterSetUnicode = Named(new QRadioButton(QStringLiteral("&Unicode (characters)"), set),
                                  "rbCharacterSetUnicode");
    rbCharacterSetSymbol =
        Named(new QRadioButton(QStringLiteral("Sym&bol (signs, logos, dingbats)"), set),
              "rbCharacterSetSymbol");
    setLayout->addWidget(rbCharacterSetUnicode);
    setLayout->addWidget(rbCharacterSetSymbol);
    return set;
}

void TTemplateEditorForm::AddSignatureControls(QVBoxLayout& aColumn) {
    cbIncludeSignature =
        Named(new QCheckBox(QStringLiteral("Include &signature "), this), "cbIncludeSignature");
    aColumn.addWidget(cbIncludeSignature);
    gbSignature = Named(new QGroupBox(this), "gbSignature");
    auto* sigLayout = new QFormLayout(gbSignature);
    edSigCodepoint = Named(new QLineEdit(gbSignature), "edSigCodepoint");
    // The edit is the validator's parent and deletes it.
    edSigCodepoint->setValidator(new TTypingLengthValidator(edSigCodepoint, kSignatureTypedLength));
    edSigColumns = Named(new QSpinBox(gbSignature), "edSigColumns");
    // The upper bound is that of the grid, not the template's present column count; EmptyCellsNote
    // limits the span to the real columns.
    edSigColumns->setRange(1, kGridMaximum);
    cbFirstPage =
        Named(new QCheckBox(QStringLiteral("On &first page"), gbSignature), "cbFirstPage");
    sigLayout->addRow(BuddyLabel(edSigCodepoint, "lblSigCodepoint", QStringLiteral("&Code point:")),
                      edSigCodepoint);
    sigLayout->addRow(BuddyLabel(edSigColumns, "lblSigColumns", QStringLiteral("Colum&ns:")),
                      edSigColumns);
    sigLayout->addRow(cbFirstPage);
    aColumn.addWidget(gbSignature);
}

QTabWidget* TTemplateEditorForm::CreateCharacterTabs() {
    tcCharacters = Named(new QTabWidget(this), "tcCharacters");
    // Created without a parent; addTab below hands both pages to the tab widget, which then owns
    // them.
    auto* charactersPage = Named(new QWidget, "tsCharacters");
    auto* charactersLayout = new QVBoxLayout(charactersPage);
    mmCharacters = Named(new QPlainTextEdit(charactersPage), "mmCharacters");
    QFont larger = mmCharacters->font();
    larger.setPointSizeF(font().pointSizeF() + 2);
    mmCharacters->setFont(larger);
    btnValidateCharacters = ValidateButton(charactersPage, "btnValidateCharacters");
    charactersLayout->addWidget(mmCharacters);
    charactersLayout->addWidget(btnValidateCharacters, 0, Qt::AlignRight);
    auto* codepointsPage = Named(new QWidget, "tsCodepoints");
    auto* codepointsLayout = new QVBoxLayout(codepointsPage);
    mmCodepoints = Named(new QPlainTextEdit(codepointsPage), "mmCodepoints");
    btnValidateCodepoints = ValidateButton(codepointsPage, "btnValidateCodepoints");
    codepointsLayout->addWidget(mmCodepoints);
    codepointsLayout->addWidget(btnValidateCodepoints, 0, Qt::AlignRight);
    // The order of the tabs is relied on elsewhere: index 0 is taken as the characters page by
    // TabChanged and CharactersTabEditable, and CheckAndStore opens index 1 for the code points.
    tcCharacters->addTab(charactersPage, QStringLiteral("Cha&racters"));
    tcCharacters->addTab(codepointsPage, QStringLiteral("C&ode Points"));
    return tcCharacters;
}

QGroupBox* TTemplateEditorForm::CreatePositioningBox() {
    auto* positioning =
        Named(new QGroupBox(QStringLiteral(" Positioning "), this), "gbPositioning");
    auto* positioningLayout = new QHBoxLayout(positioning);
    auto* label = Named(new QLabel(QStringLiteral("Change page and cell header size and guide "
                                                  "line positions"),
                                   positioning),
                        "lblAdvanced");
    label->setWordWrap(true);
    positioningLayout->addWidget(label, 1);
    btnAdvanced =
        Named(new QPushButton(QStringLiteral("Ad&vanced Settings..."), positioning), "btnAdvanced");
    positioningLayout->addWidget(btnAdvanced);
    return positioning;
}

QDialogButtonBox* TTemplateEditorForm::CreateButtons() {
    // OK closes the editor only when the template it shows is sound.
    return new TDialogButtonBox(
        this, [] { return hcTemplateEditor; }, [this] { OkClicked(); });
}

// Add, Clone and the two Validate commands are wrapped in Guarded here. Import, Export and Font
// Based call it themselves, around the steps that follow or surround their file dialogs.
void TTemplateEditorForm::ConnectCommands() {
    connect(lbTemplates, &QListWidget::currentRowChanged, this,
            &TTemplateEditorForm::ListRowChanged);
    QAbstractItemModel* lines = lbTemplates->model();
    // Both signals are needed: a line can get wider by being added and by a rename in
    // StoreTemplate.
    connect(lines, &QAbstractItemModel::rowsInserted, this, &TTemplateEditorForm::FitTemplateList);
    connect(lines, &QAbstractItemModel::dataChanged, this, &TTemplateEditorForm::FitTemplateList);
    connect(btnAdd, &QPushButton::clicked, this, [this] { Guarded([this] { AddTemplate(); }); });
    connect(btnClone, &QPushButton::clicked, this,
            [this] { Guarded([this] { CloneTemplate(); }); });
    connect(btnDelete, &QPushButton::clicked, this, &TTemplateEditorForm::DeleteTemplate);
    connect(btnImport, &QPushButton::clicked, this, &TTemplateEditorForm::ImportClicked);
    connect(btnExport, &QPushButton::clicked, this, &TTemplateEditorForm::ExportClicked);
    connect(btnFontBased, &QPushButton::clicked, this, &TTemplateEditorForm::FontBasedClicked);
    connect(btnValidateCodepoints, &QPushButton::clicked, this,
            [this] { Guarded([this] { ValidateCodepoints(); }); });
    connect(btnValidateCharacters, &QPushButton::clicked, this,
            [this] { Guarded([this] { ValidateCharacters(); }); });
    connect(btnAdvanced, &QPushButton::clicked, this, &TTemplateEditorForm::EditPositioning);
    connect(cbIncludeSignature, &QCheckBox::toggled, this, &TTemplateEditorForm::UpdateControls);
    // Fires for both directions of the choice, as the buttons exclude each other. With the code
    // points page in front nothing is rebuilt, because TabChanged does it when the characters page
    // comes back.
    connect(rbCharacterSetSymbol, &QRadioButton::toggled, this, [this] {
        if (tcCharacters->currentIndex() == 0) RefreshCharacters();
    });
    connect(tcCharacters, &QTabWidget::currentChanged, this, &TTemplateEditorForm::TabChanged);
}

TTemplateEditorForm::~TTemplateEditorForm() = default;

void TTemplateEditorForm::FitTemplateList() {
    // Only ever wider: typing a shorter name does not make the list jump back.
    const int lines = std::max(lbTemplates->sizeHintForColumn(0), 0);
    // Room for the scroll bar is kept even while the list is short, so that the names are not
    // covered once it appears.
    const int width = lines + 2 * lbTemplates->frameWidth() +
                      lbTemplates->verticalScrollBar()->sizeHint().width();
    if (width > lbTemplates->minimumWidth()) lbTemplates->setMinimumWidth(width);
}

// --- Showing ---

void TTemplateEditorForm::Initialize(int aActiveIndex) {
    // The flag covers clearing, filling and choosing the row. Without it these would reach
    // SelectTemplate, which could store what the controls still show into a template.
    fInListChange = true;
    lbTemplates->clear();
    for (qsizetype i = 0; i < TheFontTemplates->Count(); ++i) {
        const TFontTemplate* t = TheFontTemplates->Items(i);
        // The suffix stays on the line because StoreTemplate, which sets lines to the plain title,
        // returns early for a read-only template.
        lbTemplates->addItem(t->ReadOnly ? t->Title() + kReadOnlySuffix : t->Title());
    }
    // An index outside the library, such as -1 or 3 with three templates, falls back to the first
    // one. An empty library leaves no active template and row -1.
    const int index =
        aActiveIndex >= 0 && aActiveIndex < TheFontTemplates->Count() ? aActiveIndex : 0;
    FActiveFontTemplate = TheFontTemplates->Count() > 0 ? TheFontTemplates->Items(index) : nullptr;
    lbTemplates->setCurrentRow(FActiveFontTemplate ? index : -1);
    fInListChange = false;
    // May run TabChanged on the text shown before; ShowTemplate comes after it and puts the new
    // template's text in place.
    tcCharacters->setCurrentIndex(0);
    ShowTemplate();
}

void TTemplateEditorForm::Finalize() {
    // Stores without CheckSignature, and an exception over unreadable characters goes on to the
    // caller.
    StoreTemplate();
}

int TTemplateEditorForm::SelectedIndex() const {
    // Also the index into TheFontTemplates, as list and library are kept in the same order; -1
    // when no row is chosen.
    return lbTemplates->currentRow();
}

// Moves the row without starting SelectTemplate. The flag ends as false whatever it was before, so
// a call inside another stretch guarded by fInListChange would end that guard early.
void TTemplateEditorForm::SetListRow(int aRow) {
    fInListChange = true;
    lbTemplates->setCurrentRow(aRow);
    fInListChange = false;
}

void TTemplateEditorForm::ShowTemplate() {
    const TFontTemplate* t = FActiveFontTemplate;
    // Without an active template the fields keep their last contents and UpdateControls disables
    // the editing fields.
    if (t == nullptr) {
        UpdateControls();
        return;
    }
    edTemplateTitle->setText(t->Name());
    edTemplateColumns->setValue(t->TableColumns);
    edTemplateRows->setValue(t->TableRows);
    (t->IsSymbol ? rbCharacterSetSymbol : rbCharacterSetUnicode)->setChecked(true);
    cbIncludeSignature->setChecked(t->Signature());
    cbFirstPage->setChecked(t->SignatureOnFirstPage);
    edSigColumns->setValue(t->SignatureColSpan());
    // A signature of 94 shows as "$5E", and one above 255 with at least four digits, as 8364 does
    // with "$20AC". Without a signature the box still gets a code, so that ticking the check box
    // starts from a usable value.
    QString code;
    if (t->Signature())
        code = HexCode(t->SignatureCodepoint, t->SignatureCodepoint > 255 ? 4 : 2);
    else
        code = t->IsSymbol ? QStringLiteral("$F05E") : QStringLiteral("$5E");
    edSigCodepoint->setText(code);
    mmCodepoints->setPlainText(t->Characters().ToStringEx(false));
    // Reads the code points text and the radio buttons, so it comes after both are set. Changing
    // the radio button may already have refreshed the page from the previous template's text; this
    // call replaces that.
    RefreshCharacters();
    UpdateControls();
}

// A read-only template can still be cloned, exported and opened in the advanced settings; the
// fields and Delete are closed to it.
void TTemplateEditorForm::UpdateControls() {
    const bool editable = FActiveFontTemplate != nullptr && !FActiveFontTemplate->ReadOnly;
    for (QWidget* control : std::initializer_list<QWidget*>{
             btnDelete, edTemplateTitle, edTemplateColumns, edTemplateRows, rbCharacterSetUnicode,
             rbCharacterSetSymbol, cbIncludeSignature, mmCodepoints})
        control->setEnabled(editable);
    // Worked out after the loop above, because it depends on whether that loop enabled the check
    // box.
    const bool signature = cbIncludeSignature->isEnabled() && cbIncludeSignature->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{cbFirstPage, edSigColumns, edSigCodepoint})
        control->setEnabled(signature);
    // The characters box itself is not switched here: RefreshCharacters decides that, since it
    // also depends on whether the code points can be read. The button just follows the box.
    btnValidateCharacters->setEnabled(mmCharacters->isEnabled());
    btnValidateCodepoints->setEnabled(mmCodepoints->isEnabled());
    btnClone->setEnabled(FActiveFontTemplate != nullptr);
    btnExport->setEnabled(FActiveFontTemplate != nullptr);
    btnAdvanced->setEnabled(FActiveFontTemplate != nullptr);
}

// Fills the characters page from the code points text, or puts a notice there for a symbol set or
// unreadable code points. The enabled state carries meaning: a notice sits in a disabled box, and
// TabChanged and ReadCharacters take text from this page only while the box is enabled, so a
// notice is not read as characters.
void TTemplateEditorForm::RefreshCharacters() {
    const bool editable = FActiveFontTemplate != nullptr && !FActiveFontTemplate->ReadOnly;
    if (rbCharacterSetSymbol->isChecked()) {
        mmCharacters->setPlainText(GetSnippetText(kSymbolSet));
        mmCharacters->setEnabled(false);
    } else {
        TCharacterSelection characters;
        if (characters.TryAssignCharactersEx(mmCodepoints->toPlainText())) {
            QStringList shown;
            for (qsizetype i = 0; i < characters.Count(); ++i)
                shown.append(CodepointToDisplayString(false, characters.Items(i)));
            // Joined with spaces, and read back by AssignStringEx in TabChanged, ReadCharacters
            // and ValidateCharacters.
            mmCharacters->setPlainText(shown.join(u' '));
            mmCharacters->setEnabled(editable);
        } else {
            mmCharacters->setPlainText(GetSnippetText(kNotValid));
            mmCharacters->setEnabled(false);
        }
    }
    // Repeated here because a tab change or a switch of the character set gets here without
    // UpdateControls.
    btnValidateCharacters->setEnabled(mmCharacters->isEnabled());
}

// Carries the character set over to the page that comes to the front. On the way to the code
// points, a disabled characters box is skipped, so the code points text stays as it was typed.
void TTemplateEditorForm::TabChanged(int aIndex) {
    if (aIndex == 0) {
        RefreshCharacters();
    } else if (mmCharacters->isEnabled()) {
        TCharacterSelection characters;
        characters.AssignStringEx(mmCharacters->toPlainText(), rbCharacterSetSymbol->isChecked());
        mmCodepoints->setPlainText(characters.ToStringEx(false));
    }
}

// --- Storing ---

bool TTemplateEditorForm::CharactersTabEditable() const {
    // Tells which page holds the latest edits. With the characters page in front and enabled it is
    // that one; otherwise it is the code points text, which TabChanged brought up to date when the
    // page was left.
    return tcCharacters->currentIndex() == 0 && mmCharacters->isEnabled();
}

void TTemplateEditorForm::ReadCharacters(TCharacterSelection& aCharacters) const {
    // Reads what the controls show now, stored or not. An exception raised by the parsing is left
    // to the caller.
    if (CharactersTabEditable())
        aCharacters.AssignStringEx(mmCharacters->toPlainText(), rbCharacterSetSymbol->isChecked());
    else
        aCharacters.AssignCharactersEx(mmCodepoints->toPlainText());
}

void TTemplateEditorForm::StoreTemplate() {
    TFontTemplate* t = FActiveFontTemplate;
    // This early return is what keeps read-only templates unchanged, so callers may store without
    // asking first.
    if (t == nullptr || t->ReadOnly) return;
    // The text is parsed before the first field is written: if that raises, the template is still
    // whole.
    TCharacterSelection characters;
    ReadCharacters(characters);
    // Duplicates are dropped here without a message; the Validate buttons are where the user is
    // told their number.
    characters.RemoveDuplicates();
    t->SetName(edTemplateTitle->text());
    t->TableColumns = edTemplateColumns->value();
    t->TableRows = edTemplateRows->value();
    t->IsSymbol = rbCharacterSetSymbol->isChecked();
    // An unticked box stores 0, whatever code the disabled edit still shows.
    t->SignatureCodepoint =
        cbIncludeSignature->isChecked() ? SignatureValue(edSigCodepoint->text()) : 0;
    t->SignatureOnFirstPage = cbFirstPage->isChecked();
    t->FSignatureColSpan = edSigColumns->value();
    t->Characters().Clear();
    for (qsizetype i = 0; i < characters.Count(); ++i)
        t->Characters().Add(characters.Items(i));
    const int row = IndexOfTemplate(*TheFontTemplates, t);
    // For row -1 item answers null, which skips a template that is not in the library. The
    // comparison avoids needless change signals, and the update also replaces the provisional line
    // that AddTemplate gives a new template.
    if (QListWidgetItem* item = lbTemplates->item(row); item && item->text() != t->Title())
        item->setText(t->Title());
}

// Answers true when there is nothing to check. Otherwise it shows the reason itself and moves the
// focus to the code, so callers need no message of their own.
bool TTemplateEditorForm::CheckSignature() {
    if (FActiveFontTemplate == nullptr || !cbIncludeSignature->isChecked()) return true;
    const QString text = edSigCodepoint->text();
    const int64_t value = SignatureValue(text);
    if (value == 0) {
        ShowError(FormatSnippet(kSignatureNotValid, {text}));
        edSigCodepoint->setFocus();
        return false;
    }
    // The set is read from the controls, not from the template, so characters not stored yet count
    // too. A signature of $41 is refused when the text contains the letter A.
    TCharacterSelection characters;
    ReadCharacters(characters);
    for (qsizetype i = 0; i < characters.Count(); ++i) {
        if (characters.Items(i) == value) {
            ShowError(FormatSnippet(kSignatureInSet, {text}));
            edSigCodepoint->setFocus();
            return false;
        }
    }
    return true;
}

// Answers whether the shown template was sound and has been stored; on false a message has been
// shown. It also answers true with no active template, as there is nothing to store then.
bool TTemplateEditorForm::CheckAndStore() {
    try {
        if (!CheckSignature()) return false;
        StoreTemplate();
        return true;
    } catch (const std::exception&) {
        // Brings the code points page forward before the message, as the notice sends the user
        // there.
        tcCharacters->setCurrentIndex(1);
        ShowError(GetSnippetText(kNotValid));
        return false;
    }
}

void TTemplateEditorForm::OkClicked() {
    if (CheckAndStore()) accept();
}

// --- Choosing ---

void TTemplateEditorForm::ListRowChanged(int aRow) {
    // Rows moved by the form itself arrive here too and must not store or switch templates.
    if (fInListChange) return;
    SelectTemplate(aRow);
}

void TTemplateEditorForm::SelectTemplate(int aIndex) {
    // Looked up first because the list has already moved to the new row when the user clicks; this
    // is the row to go back to if the present template cannot be stored.
    const int current = IndexOfTemplate(*TheFontTemplates, FActiveFontTemplate);
    TFontTemplate* chosen = aIndex >= 0 && aIndex < TheFontTemplates->Count()
                                ? TheFontTemplates->Items(aIndex)
                                : nullptr;
    // Choosing the active template again stores nothing and leaves unsaved edits in the controls.
    if (chosen == FActiveFontTemplate) return;
    bool stored = false;
    try {
        stored = CheckSignature();
        if (stored) StoreTemplate();
    } catch (const Exception& e) {
        stored = false;
        // The row goes back before the message opens, so that the list does not mark another
        // template than the controls show while it is up.
        SetListRow(current);
        ShowError(e.Message());
        UpdateControls();
        return;
    }
    if (!stored) {
        // CheckSignature has already shown its message, so going back to the old row is enough.
        SetListRow(current);
    } else {
        FActiveFontTemplate = chosen;
        // Needed when SelectTemplate is called directly; after a click the list is on this row
        // already.
        SetListRow(aIndex);
        ShowTemplate();
    }
    UpdateControls();
}

// Gives the template to the library, adds its line at the end and makes it active. ShowTemplate
// then overwrites the controls, so edits of the previous template must have been stored before.
// aItemText may differ from the title until the next StoreTemplate.
void TTemplateEditorForm::AppendTemplate(std::unique_ptr<TFontTemplate> aTemplate,
                                         const QString& aItemText) {
    // Taken while aTemplate still holds the object; release on the next line empties it.
    TFontTemplate* added = aTemplate.get();
    TheFontTemplates->Add(aTemplate.release());
    fInListChange = true;
    lbTemplates->addItem(aItemText);
    lbTemplates->setCurrentRow(lbTemplates->count() - 1);
    fInListChange = false;
    FActiveFontTemplate = added;
    ShowTemplate();
}

// --- Commands ---

void TTemplateEditorForm::AddTemplate() {
    // Keeps the edits of the template shown before. If they cannot be read this raises, and no new
    // template is added.
    StoreTemplate();
    auto t = std::make_unique<TFontTemplate>();
    t->SetName(GetSnippetText(kNewTemplate));
    t->Characters().AssignCharactersEx(kNewTemplateCharacters);
    t->SignatureCodepoint = kNewTemplateSignature;
    // The line differs from the template's title at first; the next StoreTemplate puts the title
    // there.
    AppendTemplate(std::move(t), GetSnippetText(kNewItem));
}

void TTemplateEditorForm::CloneTemplate() {
    if (FActiveFontTemplate == nullptr) return;
    // Stored first so that the copy contains what has just been typed. For a read-only source this
    // does nothing.
    StoreTemplate();
    auto t = std::make_unique<TFontTemplate>();
    t->Assign(*FActiveFontTemplate);
    // Makes the copy of a read-only template editable, whatever Assign has set.
    t->ReadOnly = false;
    t->SetName(
        Format(QStringLiteral("%s - %s"), {FActiveFontTemplate->Name(), GetSnippetText(kCopy)}));
    // Read before the call: as an argument beside std::move(t) it could be evaluated after t has
    // been emptied.
    const QString title = t->Title();
    AppendTemplate(std::move(t), title);
}

// Does not store first, so edits of the deleted template are dropped. The row is found while the
// template is still in the library, and the active pointer is cleared before Remove.
void TTemplateEditorForm::DeleteTemplate() {
    TFontTemplate* t = FActiveFontTemplate;
    if (t == nullptr || t->ReadOnly) return;
    if (LocalizedMessageDlg(GetSnippetText(kConfirmDelete), mtConfirmation, {mbYes, mbNo}, 0) !=
        mrYes)
        return;
    const int row = IndexOfTemplate(*TheFontTemplates, t);
    FActiveFontTemplate = nullptr;
    TheFontTemplates->Remove(t);
    fInListChange = true;
    // takeItem hands the item to the caller, who has to delete it.
    delete lbTemplates->takeItem(row);
    // The following template moves up into the row; after the last one the row before is taken.
    // With three templates, deleting row 1 chooses row 1 again and deleting row 2 chooses row 1.
    // Deleting the only one gives -1 and no active template.
    const int next = row < TheFontTemplates->Count() ? row : row - 1;
    lbTemplates->setCurrentRow(next);
    fInListChange = false;
    FActiveFontTemplate = next >= 0 ? TheFontTemplates->Items(next) : nullptr;
    ShowTemplate();
}

void TTemplateEditorForm::ImportClicked() {
    Guarded([this] {
        // Comes before the file dialog, so unreadable characters are reported before the user has
        // to choose a file.
        StoreTemplate();
        TOpenDialogRequest request;
        request.Folder = fSettings.LastKnownFolderTemplateEditor;
        request.Filters = kTemplateFilters;
        if (!ExecOpenDialog(request, this) || request.Files.isEmpty()) return;
        // Remembered once a file is chosen, even if reading it then fails.
        fSettings.LastKnownFolderTemplateEditor = request.Folder;
        ImportTemplate(request.Files.first());
    });
}

void TTemplateEditorForm::ImportTemplate(const QString& aFileName) {
    // The template joins the library and becomes the active one while it is still blank, and the
    // file is read into it there. Callers store the previous template first, as ImportClicked
    // does.
    auto t = std::make_unique<TFontTemplate>();
    TFontTemplate* added = t.get();
    const QString title = t->Title();
    AppendTemplate(std::move(t), title);
    // What was read before an error stays; the error is the caller's to show.
    const auto refresh = [this, added] {
        // The controls still show the blank template from AppendTemplate. Without showing it
        // again, the next StoreTemplate would write those blank values over what was loaded.
        ShowTemplate();
        const int row = IndexOfTemplate(*TheFontTemplates, added);
        if (QListWidgetItem* item = lbTemplates->item(row)) item->setText(added->Title());
    };
    try {
        added->LoadFromFile(aFileName);
    } catch (...) {
        refresh();
        throw;
    }
    refresh();
}

void TTemplateEditorForm::ExportClicked() {
    // Storing first makes the file match the controls. The second test is needed because
    // CheckAndStore also answers true without an active template.
    if (!CheckAndStore() || FActiveFontTemplate == nullptr) return;
    TSaveDialogRequest request;
    request.Folder = fSettings.LastKnownFolderTemplateEditor;
    request.FileName = FActiveFontTemplate->Name();
    request.Filters = kTemplateFilters;
    request.DefaultSuffix = QStringLiteral("xml");
    if (!ExecSaveDialog(request, this)) return;
    fSettings.LastKnownFolderTemplateEditor = request.Folder;
    Guarded([this, &request] { FActiveFontTemplate->SaveToFile(request.FileName); });
}

// Exports without a dialog. False means that no template is active or that its check failed; an
// error while saving is raised to the caller.
bool TTemplateEditorForm::ExportTemplate(const QString& aFileName) {
    if (!CheckAndStore() || FActiveFontTemplate == nullptr) return false;
    FActiveFontTemplate->SaveToFile(aFileName);
    return true;
}

void TTemplateEditorForm::FontBasedClicked() {
    TOpenDialogRequest request;
    request.Filters = kFontFilters;
    if (!ExecOpenDialog(request, this) || request.Files.isEmpty()) return;
    Guarded([this, &request] { FontBasedTemplate(request.Files.first()); });
}

void TTemplateEditorForm::FontBasedTemplate(const QString& aFontFileName) {
    TFontContainer font;
    QStringList warnings;
    // Each BeginUpdate needs its EndUpdate, so the catch below closes the bracket as well before
    // it passes the error on.
    font.BeginUpdate();
    try {
        TOpenTypeImporter importer(&font);
        QFile file(aFontFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\".").arg(aFontFileName));
        const QByteArray bytes = file.readAll();
        file.close();
        // The content of the file decides, not its suffix. WOFF data is unwrapped in memory and
        // imported from a stream; other data is read by the importer from the file itself.
        if (IsWOFFData(bytes)) {
            TMemoryStream stream(UnwrapWOFF(bytes));
            importer.ImportFromStream(stream);
        } else {
            importer.ImportFromFile(aFontFileName);
        }
        warnings = importer.Warnings();
    } catch (...) {
        font.EndUpdate(false);
        throw;
    }
    font.EndUpdate(false);
    // Follows the import, so a font that cannot be read leaves the library and the controls as
    // they were.
    StoreTemplate();
    auto t = std::make_unique<TFontTemplate>();
    QString fullName;
    // Without a default instance the name is just the "Template from " text.
    if (TVarInstance* instance = font.GetDefaultVarInstance())
        fullName = instance->NameFullFontName().DefaultName();
    t->SetName(GetSnippetText(kTemplateFrom) + fullName);
    TCharacterList& map = font.Characters();
    qsizetype ignored = 0;
    map.Find(0, ignored);  // sorts the map by code point
    // Takes code points from 33 up, which leaves out the space and the control characters below
    // it. They arrive in ascending order, as the map has just been sorted.
    for (const TCharacterContainer* c : map)
        if (c->Codepoint() > 32) t->Characters().Add(int32_t(c->Codepoint()));
    const QString name = t->Name();
    AppendTemplate(std::move(t), name);
    ShowRunWarnings(this, GetSnippetText(kImportWarningsTitle), GetSnippetText(kImportWarnings),
                    warnings);
}

// Counts the cells left on the last page. A grid of 4 by 6 has 24 cells; 30 characters and a
// signature of 2 columns fill 32, which takes (32 - 1) / 24 + 1 = 2 pages and leaves 48 - 32 = 16.
// The result is empty for a full last page or an empty set.
QString TTemplateEditorForm::EmptyCellsNote(qsizetype aCount) const {
    const int64_t columns = edTemplateColumns->value();
    const int64_t rows = edTemplateRows->value();
    int64_t n = aCount;
    // The signature takes at most one row: a span of 10 in a grid of 4 columns counts as 4 cells.
    if (cbIncludeSignature->isChecked()) n += std::min<int64_t>(edSigColumns->value(), columns);
    const int64_t cells = columns * rows;
    if (n <= 0 || cells <= 0) return QString();
    // With n - 1 a page that is exactly full does not ask for another one: 48 entries in 24 cells
    // give 47 / 24 + 1 = 2 pages and no empty cell.
    const int64_t empty = cells * ((n - 1) / cells + 1) - n;
    return empty > 0 ? FormatSnippet(kEmptyCells, {empty}) : QString();
}

void TTemplateEditorForm::ValidateCodepoints() {
    TCharacterSelection characters;
    // If this raises, the text stays as typed and Guarded shows the message.
    characters.AssignCharactersEx(mmCodepoints->toPlainText());
    const qsizetype removed = characters.RemoveDuplicates();
    mmCodepoints->setPlainText(characters.ToStringEx(false));
    const QString note = EmptyCellsNote(characters.Count());
    // The note may be empty and then leaves just the count, which is taken after the duplicates
    // are gone.
    LocalizedMessageDlg(removed == 0
                            ? FormatSnippet(kCharacterCount, {note, int64_t(characters.Count())})
                            : FormatSnippet(kDuplicatesRemoved,
                                            {int64_t(removed), note, int64_t(characters.Count())}),
                        mtInformation, {mbOK}, 0);
}

// Rewrites the characters page alone. The code points text follows when the tab changes, and the
// template when it is stored.
void TTemplateEditorForm::ValidateCharacters() {
    TCharacterSelection characters;
    characters.AssignStringEx(mmCharacters->toPlainText(), rbCharacterSetSymbol->isChecked());
    const qsizetype removed = characters.RemoveDuplicates();
    QStringList shown;
    for (qsizetype i = 0; i < characters.Count(); ++i)
        shown.append(
            CodepointToDisplayString(rbCharacterSetSymbol->isChecked(), characters.Items(i)));
    mmCharacters->setPlainText(shown.join(u' '));
    const QString note = EmptyCellsNote(characters.Count());
    LocalizedMessageDlg(removed == 0
                            ? FormatSnippet(kCharacterCount, {note, int64_t(characters.Count())})
                            : FormatSnippet(kDuplicatesRemoved,
                                            {int64_t(removed), note, int64_t(characters.Count())}),
                        mtInformation, {mbOK}, 0);
}

void TTemplateEditorForm::EditPositioning() {
    if (FActiveFontTemplate == nullptr) return;
    // The columns as typed: the template takes them only when it is stored.
    TGuidelineRatioForm form(*FActiveFontTemplate, edTemplateColumns->value(), this);
    // Initialize has to run before the dialog opens and Finalize only after OK, so that Cancel
    // skips it. The dialog works on the active template itself, and StoreTemplate plays no part in
    // it.
    form.Initialize();
    if (form.exec() == QDialog::Accepted) form.Finalize();
}

}  // namespace qm
