/*
 * Keeps the font preview's combo box, memo and size box in step with the sample list. A choice in
 * the combo box goes through SelectSampleText into the memo, and an edit in the memo goes through
 * MemoChanged back into the list as the custom text. Both paths share fInSetSampleText, which is
 * set while the code itself writes to the controls, so that their change signals are not taken for
 * the user's. The list is fetched anew for each operation and may still be null, which makes that
 * operation do nothing.
 */
#include "app/main/font/SamplePreview.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>

#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/SampleList.h"
#include "core/language/LanguageManager.h"
#include "fontdata/CharacterSelection.h"
#include "template/model/FontTemplate.h"

namespace qm {

namespace {

const TSnippetRec kCustomSampleText{QStringLiteral("MainText.CustomSampleText"),
                                    QStringLiteral("Custom Sample Text")};
// A sample whose whole text is exactly this marker shows the active template's characters in its
// place.
const QString kTemplateCharacterSet = QStringLiteral("<TemplateCharacterSet>");
// A line of the template's characters ends once it holds this many UTF-16 units.
constexpr qsizetype kCharactersPerLine = 20;

// The memo gives its lines back with "\n"; the samples may carry "\r\n".
QString PlainLines(QString aText) {
    return aText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

// The length is tested after a whole character is added, so no character is split between lines: a
// line of 19 units that gains a two-unit character ends at 21.
QString TemplateCharacterText(const TFontTemplate& aTemplate) {
    QStringList lines;
    QString line;
    const TCharacterSelection& characters = aTemplate.Characters();
    for (qsizetype i = 0; i < characters.Count(); ++i) {
        line += CodepointToDisplayString(aTemplate.IsSymbol, characters.Items(i));
        if (line.size() >= kCharactersPerLine) {
            lines.append(line);
            line.clear();
        }
    }
    // When the last character filled its line exactly, nothing is left over and no blank line is
    // added.
    if (!line.isEmpty()) lines.append(line);
    if (aTemplate.Signature())
        lines.append(CodepointToDisplayString(aTemplate.IsSymbol, aTemplate.SignatureCodepoint));
    return lines.join(u'\n');
}

TSamplePreview::TSamplePreview(std::function<TSampleList*()> aSamples, QComboBox* aCombo,
                               QPlainTextEdit* aMemo, QSpinBox* aSize,
                               const TQuillmarkDocument& aDocument, QObject* aParent)
    : QObject(aParent),
      fSamples(std::move(aSamples)),
      cbSampleText(aCombo),
      memoPreview(aMemo),
      seFontSize(aSize),
      fDocument(aDocument) {
    connect(cbSampleText, &QComboBox::currentIndexChanged, this, [this](int aIndex) {
        if (!fInSetSampleText) SelectSampleText(aIndex);
    });
    connect(memoPreview, &QPlainTextEdit::textChanged, this, [this] { MemoChanged(); });
    // Keys reach the memo, the wheel its viewport.
    memoPreview->installEventFilter(this);
    memoPreview->viewport()->installEventFilter(this);
}

// The custom entry goes in last, so its index equals the sample count: SelectSampleText rejects
// that index, and MemoChanged reaches the entry as the last one. Without the flag, the first
// addItem would select entry 0 and SelectSampleText would overwrite the list's current text.
void TSamplePreview::FillSampleTextList() {
    TSampleList* samples = fSamples();
    if (samples == nullptr) return;
    fInSetSampleText = true;
    cbSampleText->clear();
    for (qsizetype i = 0; i < samples->Count(); ++i)
        cbSampleText->addItem(samples->GetTextSample(int(i))->Title());
    cbSampleText->addItem(GetSnippetText(kCustomSampleText));
    cbSampleText->setCurrentIndex(samples->ItemIndex());
    memoPreview->setPlainText(samples->CurrentText());
    fInSetSampleText = false;
}

void TSamplePreview::SelectSampleText(int aIndex) {
    TSampleList* samples = fSamples();
    if (samples == nullptr || aIndex < 0 || aIndex >= samples->Count()) return;
    fInSetSampleText = true;
    // Cleared first, so that a marker sample with no active template leaves the memo empty instead
    // of showing the previous sample.
    memoPreview->clear();
    samples->SetItemIndex(aIndex);
    const QString& text = samples->GetTextSample(aIndex)->Text();
    if (text != kTemplateCharacterSet) {
        memoPreview->setPlainText(text);
    } else if (const TFontTemplate* active = fDocument.ActiveTemplate()) {
        memoPreview->setPlainText(TemplateCharacterText(*active));
    }
    memoPreview->moveCursor(QTextCursor::Start);
    memoPreview->ensureCursorVisible();
    fInSetSampleText = false;
}

void TSamplePreview::MemoChanged() {
    TSampleList* samples = fSamples();
    if (fInSetSampleText || samples == nullptr) return;
    const QString text = memoPreview->toPlainText();
    const int index = samples->ItemIndex();
    // The text is already custom: only the text follows the edit, so the title does not gain a
    // second mark.
    if (index < 0) {
        samples->SetCurrentText(text);
        return;
    }
    const TTextSample* sample = samples->GetTextSample(index);
    // textChanged also comes for mere formatting, which must not turn a sample into custom text. A
    // sample "a\r\nb" comes back as "a\nb" and still counts as unchanged.
    if (text == PlainLines(sample->Text())) return;
    // The edited sample becomes the custom text, under its title marked.
    samples->SetItemIndex(-1);
    // Index -1 leaves the old title and text current, so both are set here; "Pangram" becomes
    // "Pangram *".
    samples->SetCurrentTitle(sample->Title() + QStringLiteral(" *"));
    samples->SetCurrentText(text);
    fInSetSampleText = true;
    cbSampleText->setCurrentIndex(cbSampleText->count() - 1);
    fInSetSampleText = false;
}

// The spin box clamps the value to its own range, so no limit is checked here; one step up from 18
// gives 20.
void TSamplePreview::StepSize(int aDirection) {
    seFontSize->setValue(seFontSize->value() + aDirection * kSizeStep);
}

bool TSamplePreview::eventFilter(QObject* aWatched, QEvent* aEvent) {
    switch (aEvent->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(aEvent);
            if (aWatched != memoPreview || !(key->modifiers() & Qt::ControlModifier)) break;
            // Qt sends a ShortcutOverride before the KeyPress of the same key. Only the press
            // acts, otherwise one keystroke would change the size twice.
            const bool press = aEvent->type() == QEvent::KeyPress;
            switch (key->key()) {
                case Qt::Key_0:
                    if (press) seFontSize->setValue(kDefaultSize);
                    break;
                case Qt::Key_A:
                    if (press) memoPreview->selectAll();
                    break;
                case Qt::Key_Plus:
                case Qt::Key_Equal:
                    if (press) StepSize(1);
                    break;
                case Qt::Key_Minus:
                    if (press) StepSize(-1);
                    break;
                default:
                    return false;
            }
            // Accepting the override keeps a shortcut of the window from
            // taking these keys from the memo.
            aEvent->accept();
            return true;
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(aEvent);
            if (!(wheel->modifiers() & Qt::ControlModifier)) break;
            // The memo's own zoom is never used: the size control sets its font.
            const int delta = wheel->angleDelta().y();
            // A delta of 0 is a purely horizontal movement. Otherwise each event is one step
            // however large its delta, and without focus it is swallowed with no effect.
            if (delta != 0 && memoPreview->hasFocus()) StepSize(delta > 0 ? 1 : -1);
            wheel->accept();
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(aWatched, aEvent);
}

}  // namespace qm
