#pragma once

#include <QString>
#include <cstdint>

#include "app/dialogs/SettingBindings.h"
#include "app/forms/OVBaseForm.h"
#include "fontdata/types/GlyphModel.h"
#include "template/generation/TemplateToFontThread.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

class TAppSettings;

// The modal "Font Setup" asked before a font is generated: the font's name and
// style and, behind "Show advanced settings", the threshold, filter and weight
// of the conversion. OK checks the name: not empty, at most 31 characters, and
// preferably not the name of an installed font.
class TFontGenerateSetupForm final : public TOVBaseForm {
    Q_OBJECT
public:
    explicit TFontGenerateSetupForm(QWidget* aParent = nullptr);

    // The stored choices into the controls, and back after OK.
    void Initialize(const TAppSettings& aSettings);
    void Finalize(TAppSettings& aSettings) const;

    QString FontName() const;
    void SetFontName(const QString& aValue);
    TFontSubfamilyStyle FontStyle() const;
    void SetFontStyle(TFontSubfamilyStyle aValue);
    // -1 chooses the threshold from the page; else 130, 170 or 200.
    int32_t Threshold() const;
    TSmoothType Filter() const;
    // -2 (extra thin) .. 2 (extra bold).
    int32_t Boldening() const;

    QLineEdit* NameEdit() const { return edFontName; }
    QComboBox* StyleBox() const { return cbFontStyle; }
    QComboBox* ThresholdBox() const { return cbThreshold; }
    QComboBox* FilterBox() const { return cbFilter; }
    QComboBox* WeightBox() const { return cbWeight; }
    QCheckBox* ShowAdvancedBox() const { return cbShowAdvanced; }
    QGroupBox* AdvancedGroup() const { return gbAdvFontSettings; }
    QGroupBox* ConversionGroup() const { return gbConversionSettings; }
    QPushButton* OkButton() const { return btnOk; }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    void btnOkClick();
    void cbShowAdvancedClick();

    // The generation choices of the settings, on the lists below.
    TSettingBindings fBindings;
    QGroupBox* gbFontSettings;
    QLabel* lblName;
    QLineEdit* edFontName;
    QGroupBox* gbAdvFontSettings;
    QLabel* lblStyle;
    QComboBox* cbFontStyle;
    QGroupBox* gbConversionSettings;
    QLabel* lblThreshold;
    QComboBox* cbThreshold;
    QLabel* lblFilter;
    QComboBox* cbFilter;
    QLabel* Label1;
    QComboBox* cbWeight;
    QWidget* pnlBottom;
    QCheckBox* cbShowAdvanced;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    bool fAdvancedShown = true;
};

// aName cut to at most aLimit UTF-16 units, never between the two halves of a
// surrogate pair.
QString CutFontName(const QString& aName, int aLimit);

}  // namespace qm
