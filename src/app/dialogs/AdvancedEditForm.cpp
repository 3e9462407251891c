/*
 * Edits one text in a plain editor while keeping track of the line breaks it came with. The editor
 * holds LF breaks, fOriginal holds the text as handed in, and Text() converts the editor's content
 * to CR LF on the way out. The button for fixing breaks depends on fOriginal alone, so each change
 * to that field is followed by UpdateControls. Loading a file passes through SetText like text
 * given by the caller.
 */
#include "app/dialogs/AdvancedEditForm.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "app/desktop/DialogSeams.h"
#include "app/desktop/HelpFiles.h"
#include "app/dialogs/DialogButtonBox.h"
#include "app/forms/ResourceModule.h"
#include "core/language/LanguageManager.h"
#include "rtl/Format.h"
#include "rtl/SaveFileCommit.h"

namespace qm {

namespace {

const TSnippetRec kCannotLoad{QStringLiteral("NamingFieldText.CannotLoad"),
                              QStringLiteral("The file %s could not be read.")};
const TSnippetRec kCannotSave{QStringLiteral("NamingFieldText.CannotSave"),
                              QStringLiteral("The file %s could not be saved.")};
const QStringList kTextFilters = {QStringLiteral("Text Files (*.txt)"),
                                  QStringLiteral("All Files (*)")};

}  // namespace

// Converting a second time changes nothing, which CanFixLineBreaks relies on. LF CR between two
// letters becomes one CR LF, while LF LF stays two breaks; CR CR LF gives two, a lone CR and then
// a pair.
QString WithCrLfBreaks(const QString& aText) {
    QString result;
    // Room for one added character in every sixteen; more breaks than that just make the string
    // grow.
    result.reserve(aText.size() + aText.size() / 16);
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c != u'\r' && c != u'\n') {
            result.append(c);
            continue;
        }
        // A pair of different break characters is one break.
        if (i + 1 < aText.size() && (aText[i + 1] == u'\r' || aText[i + 1] == u'\n') &&
            aText[i + 1] != c)
            ++i;
        result.append(QStringLiteral("\r\n"));
    }
    return result;
}

// aFolder is kept by reference and written when a file is chosen, so the caller's string must
// outlive the form.
TAdvancedEditForm::TAdvancedEditForm(QString& aFolder, QWidget* aParent)
    : TOVBaseForm(aParent), fFolder(aFolder) {
    ApplySystemFontAndColor(this);
    resize(560, 400);
    auto* layout = new QVBoxLayout(this);
    mmText = new QPlainTextEdit(this);
    mmText->setObjectName(QStringLiteral("mmText"));
    layout->addWidget(mmText, 1);
    auto* row = new QHBoxLayout;
    btnLoad = new QPushButton(QStringLiteral("&Load..."), this);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnSave = new QPushButton(QStringLiteral("&Save..."), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnFixLineBreaks = new QPushButton(QStringLiteral("Fix Line Breaks"), this);
    btnFixLineBreaks->setObjectName(QStringLiteral("btnFixLineBreaks"));
    row->addWidget(btnLoad);
    row->addWidget(btnSave);
    row->addWidget(btnFixLineBreaks);
    row->addStretch(1);
    row->addWidget(new TDialogButtonBox(this, [] { return hcAdvancedEdit; }));
    layout->addLayout(row);
    connect(btnLoad, &QPushButton::clicked, this, &TAdvancedEditForm::LoadClicked);
    connect(btnSave, &QPushButton::clicked, this, &TAdvancedEditForm::SaveClicked);
    connect(btnFixLineBreaks, &QPushButton::clicked, this, &TAdvancedEditForm::FixLineBreaks);
    connect(mmText, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText emits textChanged too. Without this check SetText would at once replace
        // fOriginal by its converted form, and the button could not be enabled.
        if (fInSetText) return;
        // Typed text has the editor's breaks.
        fOriginal = Text();
        UpdateControls();
    });
    // fOriginal is still empty here, so the button starts disabled.
    UpdateControls();
    AfterConstruction();
}

TAdvancedEditForm::~TAdvancedEditForm() = default;

void TAdvancedEditForm::SetText(const QString& aText) {
    fInSetText = true;
    fOriginal = aText;
    // Goes through CR LF first so that each break form ends up as exactly one LF in the editor.
    mmText->setPlainText(
        WithCrLfBreaks(aText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    fInSetText = false;
    UpdateControls();
}

// Built from the editor, not from fOriginal, so the result is the same before and after
// FixLineBreaks.
QString TAdvancedEditForm::Text() const {
    return WithCrLfBreaks(mmText->toPlainText());
}

bool TAdvancedEditForm::CanFixLineBreaks() const {
    return WithCrLfBreaks(fOriginal) != fOriginal;
}

// The editor's content stays as it is, since it already shows these breaks as new lines.
void TAdvancedEditForm::FixLineBreaks() {
    fOriginal = WithCrLfBreaks(fOriginal);
    UpdateControls();
}

void TAdvancedEditForm::UpdateControls() {
    btnFixLineBreaks->setEnabled(CanFixLineBreaks());
}

// Returns false, with the editor unchanged, when the file cannot be opened.
bool TAdvancedEditForm::LoadFromFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // UTF-8 unless a byte-order mark says otherwise.
    auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder(bytes);
    // The file's lines replace the editor's: no break after the last line.
    text = WithCrLfBreaks(text);
    // Takes off one break, the counterpart of the one SaveToFile adds, so saving and loading again
    // does not lengthen the text. A file ending in two breaks keeps one.
    if (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
    // The breaks are already CR LF at this point, so the fix button is disabled after a load.
    SetText(text);
    return true;
}

// The leading byte-order mark lets LoadFromFile recognise UTF-8. The text "ab" is written as 3 + 2
// + 2 = 7 bytes.
bool TAdvancedEditForm::SaveToFile(const QString& aFileName) const {
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes =
        QByteArray("\xEF\xBB\xBF") + (Text() + QStringLiteral("\r\n")).toUtf8();
    // The commit is tried only after a complete write; without a commit QSaveFile leaves an
    // existing file as it was.
    return file.write(bytes) == bytes.size() && CommitSaveFile(file);
}

void TAdvancedEditForm::LoadClicked() {
    TOpenDialogRequest request;
    request.Folder = fFolder;
    request.Filters = kTextFilters;
    if (!ExecOpenDialog(request, this) || request.Files.isEmpty()) return;
    // Taken over before the file is read, so the folder is remembered even if loading fails.
    fFolder = request.Folder;
    if (!LoadFromFile(request.Files.first()))
        LocalizedMessageDlg(FormatSnippet(kCannotLoad, {request.Files.first()}), mtError, {mbOK},
                            0);
}

void TAdvancedEditForm::SaveClicked() {
    TSaveDialogRequest request;
    request.Filters = kTextFilters;
    request.DefaultSuffix = QStringLiteral("txt");
    if (!ExecSaveDialog(request, this)) return;
    if (!SaveToFile(request.FileName))
        LocalizedMessageDlg(FormatSnippet(kCannotSave, {request.FileName}), mtError, {mbOK}, 0);
}

// After Cancel aText is untouched, but aFolder may have changed through a load. After OK the
// breaks are CR LF even if nothing was typed.
bool EditNamingField(QString& aFolder, const QString& aCaption, QString& aText, QWidget* aParent) {
    TAdvancedEditForm form(aFolder, aParent);
    form.setWindowTitle(Format(QStringLiteral("Edit Naming Field: %s"), {aCaption}));
    form.SetText(aText);
    if (form.exec() != QDialog::Accepted) return false;
    aText = form.Text();
    return true;
}

}  // namespace qm
