#pragma once

#include <memory>

#include "app/forms/OVBaseForm.h"

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

namespace qm {

class TAppSettings;
class TCharacterSelection;
class TFontTemplate;
class TFontTemplates;

// The template editor: a working copy of the template library, one template
// shown at a time. Built-in templates are shown but cannot be changed.
class TTemplateEditorForm final : public TOVBaseForm {
    Q_OBJECT
public:
    TTemplateEditorForm(TAppSettings& aSettings, QWidget* aParent);
    ~TTemplateEditorForm() override;

    // The working copy, which the caller fills before Initialize.
    TFontTemplates& Templates() const { return *TheFontTemplates; }
    // Lists the templates and shows the one at aActiveIndex (the first when
    // that is no index of the list).
    void Initialize(int aActiveIndex);
    // After OK: the shown template's edits into it.
    void Finalize();

    TFontTemplate* ActiveTemplate() const { return FActiveFontTemplate; }
    int SelectedIndex() const;
    // The list click: the shown template is checked and stored first; a
    // failing check or store keeps it shown.
    void SelectTemplate(int aIndex);

    // The commands of the buttons, after their file dialogs.
    void AddTemplate();
    void CloneTemplate();
    // Asks first.
    void DeleteTemplate();
    void ImportTemplate(const QString& aFileName);
    // False when the template has an error or the file cannot be written.
    bool ExportTemplate(const QString& aFileName);
    // A template of every character a font maps above the space.
    void FontBasedTemplate(const QString& aFontFileName);
    void ValidateCodepoints();
    void ValidateCharacters();
    // The positioning dialog on the shown template.
    void EditPositioning();

    bool CheckSignature();
    bool CheckAndStore();
    // Raises on code points that cannot be read.
    void StoreTemplate();
    // The note about empty cells on the last page for aCount characters.
    QString EmptyCellsNote(qsizetype aCount) const;

    QListWidget* TemplateList() const { return lbTemplates; }
    QLineEdit* SignatureCodepointEdit() const { return edSigCodepoint; }
    QPlainTextEdit* CharactersMemo() const { return mmCharacters; }
    QPlainTextEdit* CodepointsMemo() const { return mmCodepoints; }
    QTabWidget* CharacterTabs() const { return tcCharacters; }

private:
    QVBoxLayout* CreateTemplateList();
    QGroupBox* CreateNameBox();
    QGroupBox* CreateGridBox();
    QGroupBox* CreateCharacterSetBox();
    void AddSignatureControls(QVBoxLayout& aColumn);
    QTabWidget* CreateCharacterTabs();
    QGroupBox* CreatePositioningBox();
    QDialogButtonBox* CreateButtons();
    void ConnectCommands();
    // Wide enough for every title with its read-only mark.
    void FitTemplateList();
    void ShowTemplate();
    void UpdateControls();
    void RefreshCharacters();
    void TabChanged(int aIndex);
    void ListRowChanged(int aRow);
    void SetListRow(int aRow);
    bool CharactersTabEditable() const;
    // The character set as the controls give it; raises on bad code points.
    void ReadCharacters(TCharacterSelection& aCharacters) const;
    void AppendTemplate(std::unique_ptr<TFontTemplate> aTemplate, const QString& aItemText);
    void ImportClicked();
    void ExportClicked();
    void FontBasedClicked();
    void OkClicked();
    // Runs a command; an error it raises is shown as the application shows
    // errors.
    template <typename TCommand>
    void Guarded(TCommand aCommand);

    TAppSettings& fSettings;
    std::unique_ptr<TFontTemplates> TheFontTemplates;
    TFontTemplate* FActiveFontTemplate = nullptr;
    bool fInListChange = false;

    QListWidget* lbTemplates;
    QPushButton* btnAdd;
    QPushButton* btnClone;
    QPushButton* btnDelete;
    QPushButton* btnImport;
    QPushButton* btnExport;
    QPushButton* btnFontBased;
    QGroupBox* gbName;
    QLineEdit* edTemplateTitle;
    QGroupBox* gbGrid;
    QSpinBox* edTemplateColumns;
    QSpinBox* edTemplateRows;
    QRadioButton* rbCharacterSetUnicode;
    QRadioButton* rbCharacterSetSymbol;
    QCheckBox* cbIncludeSignature;
    QGroupBox* gbSignature;
    QLineEdit* edSigCodepoint;
    QSpinBox* edSigColumns;
    QCheckBox* cbFirstPage;
    QTabWidget* tcCharacters;
    QPlainTextEdit* mmCharacters;
    QPushButton* btnValidateCharacters;
    QPlainTextEdit* mmCodepoints;
    QPushButton* btnValidateCodepoints;
    QPushButton* btnAdvanced;
};

}  // namespace qm
