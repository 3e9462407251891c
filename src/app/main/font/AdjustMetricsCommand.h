#pragma once

class QWidget;

namespace qm {

class TAppSettings;
class TQuillmarkDocument;

// Adjust Metrics: the spacing dialog, then the optical side-bearing pass on the
// document's font under the progress dialog. Kerning afterwards spaces pairs
// with the factor and digit choice the glyphs were spaced with.
class TAdjustMetricsCommand final {
public:
    TAdjustMetricsCommand(TAppSettings& aSettings, TQuillmarkDocument& aDocument, QWidget* aOwner);

    // Nothing without a font; a symbol font is refused with a message.
    void Execute();
    // The pass with the settings' factor and digit widths; true when it ran to
    // its end and the font took the new bearings.
    bool AdjustMetrics();

private:
    TAppSettings& fSettings;
    TQuillmarkDocument& fDocument;
    QWidget* fOwner;
};

}  // namespace qm
