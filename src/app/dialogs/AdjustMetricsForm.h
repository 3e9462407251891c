#pragma once

#include <QImage>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/dialogs/SettingBindings.h"
#include "app/forms/OVBaseForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qm {

class TAppSettings;
class TBaseLayer;
class TFontContainer;
class TOpenTypeFeatureTagRecList;
class TOpticalMetrics;
class TRadioGroup;
class TShapingCaches;

// The spacing dialog of Adjust Metrics: the spacing factor and the digit widths
// of the optical side-bearing pass, with a preview of the font as it is (first
// line) and roughly as the factor would space it (second line).
class TAdjustMetricsForm final : public TOVBaseForm {
    Q_OBJECT
public:
    TAdjustMetricsForm(QWidget* aOwner, TBaseLayer* aLayer, TFontContainer& aFont,
                       TAppSettings& aSettings);
    ~TAdjustMetricsForm() override;

    // The settings into the controls, then the preview.
    void Initialize();
    // After OK: the controls into the settings.
    void Finalize();
    void UpdatePreview();

    QImage Preview() const { return fPreview; }
    // The advance change the second line gave each slot after the first, in
    // text order (0 where the pair has no optical value).
    const std::vector<int32_t>& SecondLineAdjustments() const { return fAdjustments; }
    // The code points of the preview's slots, in text order.
    const std::vector<int32_t>& PreviewCodepoints() const { return fCodepoints; }
    // The names of the glyphs the preview shows for them, in the same order.
    const QStringList& PreviewGlyphNames() const { return fGlyphNames; }
    TOpticalMetrics& OpticalMetrics() const { return *fOpticalMetrics; }
    QSpinBox* FactorBox() const { return seFactor; }
    TRadioGroup* FiguresGroup() const { return rgFigures; }
    QLineEdit* PreviewTextBox() const { return edPreviewText; }

private:
    TBaseLayer* fLayer;
    TFontContainer& fFont;
    TAppSettings& fSettings;
    TSettingBindings fBindings;
    std::unique_ptr<TOpticalMetrics> fOpticalMetrics;
    std::unique_ptr<TOpenTypeFeatureTagRecList> fFeatureTags;
    // The font stays as it is while the dialog is open: what its lookups
    // derive for the preview serves every redraw.
    std::unique_ptr<TShapingCaches> fShapingCaches;
    QImage fPreview;
    std::vector<int32_t> fAdjustments;
    std::vector<int32_t> fCodepoints;
    QStringList fGlyphNames;
    QSpinBox* seFactor;
    TRadioGroup* rgFigures;
    QLineEdit* edPreviewText;
    QPushButton* btnUpdate;
    QLabel* imgPreview;
    QLabel* lblInfo;
};

}  // namespace qm
