#pragma once

#include <QToolButton>

#include "core/system/ImageFrames.h"

class QMenu;

namespace qm {

// Colour values the settings keep ($00BBGGRR) and the colours Qt paints with.
QColor TColorToQColor(TColor aColor);
TColor QColorToTColor(const QColor& aColor);
// (61 red + 174 green + 21 blue) / 256: how light a guide line looks.
int32_t GuideColorLuminance(TColor aColor);
// Lighter guide colours, at or above this luminance, are told apart from ink.
inline constexpr int32_t kLightGuideColorLuminance = 192;
// Raises every channel by 2 (clamped) until the colour is light enough.
TColor EnlightenGuideColor(TColor aColor);

// A button that shows a guide-line colour as a swatch and offers a menu of
// light colours and the colour dialog.
class TGuideColorButton final : public QToolButton {
    Q_OBJECT
public:
    static constexpr TColor clYellow = 0x0000FFFF;
    static constexpr TColor clSkyBlue = 0x00F0CAA6;

    explicit TGuideColorButton(QWidget* aParent);

    TColor Color() const { return fColor; }
    // Shows the colour; no ColorChosen.
    void SetColor(TColor aColor);
    QMenu* ColorMenu() const { return fMenu; }
    // The swatch's colour: mixed with the button face while disabled.
    static QColor SwatchColor(TColor aColor, const QColor& aFace, bool aEnabled);

signals:
    // The user picked a colour from the menu or the colour dialog.
    void ColorChosen(TColor aColor);

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    void AddColorItem(const char* aName, const QString& aCaption, TColor aColor);
    void MenuAboutToShow();
    void MoreColors();

    TColor fColor = clYellow;
    QMenu* fMenu;
};

}  // namespace qm
