#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QComboBox;
class QPlainTextEdit;
class QSpinBox;

namespace qm {

class TFontTemplate;
class TQuillmarkDocument;
class TSampleList;

// The preview memo's text as the font view shows it: the active template's
// characters, 20 UTF-16 units or more a line, the signature's character on a
// line of its own.
QString TemplateCharacterText(const TFontTemplate& aTemplate);

// What the font preview's text and size controls do: the sample chosen in the
// combo box fills the memo, the user's edits become the custom text, and with
// Ctrl held the keys and the mouse wheel change the size.
class TSamplePreview final : public QObject {
public:
    // The sample list comes through aSamples, as the window makes it later;
    // a placeholder sample shows the characters of aDocument's active template
    // (none: an empty text).
    TSamplePreview(std::function<TSampleList*()> aSamples, QComboBox* aCombo, QPlainTextEdit* aMemo,
                   QSpinBox* aSize, const TQuillmarkDocument& aDocument, QObject* aParent);

    // The combo box gets every title and "Custom Sample Text", the memo the
    // list's current text.
    void FillSampleTextList();
    // aIndex within the sample list; the entry past it changes nothing.
    void SelectSampleText(int aIndex);
    bool InSetSampleText() const { return fInSetSampleText; }

    // The size step of the wheel and of Ctrl + and Ctrl -.
    static constexpr int kSizeStep = 2;
    // The size Ctrl 0 sets.
    static constexpr int kDefaultSize = 18;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void MemoChanged();
    void StepSize(int aDirection);

    std::function<TSampleList*()> fSamples;
    QComboBox* cbSampleText;
    QPlainTextEdit* memoPreview;
    QSpinBox* seFontSize;
    const TQuillmarkDocument& fDocument;
    bool fInSetSampleText = false;
};

}  // namespace qm
