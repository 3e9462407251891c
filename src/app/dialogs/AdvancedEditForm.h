#pragma once

#include "app/forms/OVBaseForm.h"

class QPlainTextEdit;
class QPushButton;

namespace qm {

// The larger editor of one naming text of the options dialog, with loading and
// saving as text files. The editor shows every break form (CR LF, LF, CR,
// LF CR) as a new line; its result always uses CR LF.
class TAdvancedEditForm final : public TOVBaseForm {
    Q_OBJECT
public:
    // aFolder: where "&Load..." starts; it takes the folder a file is chosen in.
    TAdvancedEditForm(QString& aFolder, QWidget* aParent);
    ~TAdvancedEditForm() override;

    void SetText(const QString& aText);
    // The text with CR LF breaks.
    QString Text() const;
    // Whether the text as handed in would change by fixing its breaks.
    bool CanFixLineBreaks() const;
    void FixLineBreaks();
    bool LoadFromFile(const QString& aFileName);
    bool SaveToFile(const QString& aFileName) const;

    QPlainTextEdit* Memo() const { return mmText; }
    QPushButton* FixLineBreaksButton() const { return btnFixLineBreaks; }

private:
    void LoadClicked();
    void SaveClicked();
    void UpdateControls();

    QString& fFolder;
    // The text in the break form it came in, until it is edited or fixed.
    QString fOriginal;
    bool fInSetText = false;
    QPlainTextEdit* mmText;
    QPushButton* btnLoad;
    QPushButton* btnSave;
    QPushButton* btnFixLineBreaks;
};

// Every break form (CR LF, LF CR, CR, LF) as CR LF.
QString WithCrLfBreaks(const QString& aText);

// Edits aText in the naming-field editor titled "Edit Naming Field: <caption>";
// True, with the new text in aText, after OK. aFolder as for the editor.
bool EditNamingField(QString& aFolder, const QString& aCaption, QString& aText, QWidget* aParent);

}  // namespace qm
