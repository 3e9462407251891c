/*
 * Shows a guide colour as a swatch and lets the user choose another from a menu or the colour
 * dialog. Each fixed menu item carries its colour as data, which serves both to apply it and to
 * tick it when the menu opens. Either way of choosing stores the colour first and then emits the
 * signal, so a slot that asks the button already gets the new value. The free functions convert
 * between packed and Qt colours and lighten dark ones.
 */
#include "app/components/GuideColorButton.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

#include "app/desktop/DialogSeams.h"

namespace qm {

QColor TColorToQColor(TColor aColor) {
    uint8_t r, g, b;
    SplitColor(aColor, r, g, b);
    return QColor(r, g, b);
}

TColor QColorToTColor(const QColor& aColor) {
    // Red goes in the lowest byte: red 166, green 202, blue 240 gives 0x00F0CAA6. Alpha is
    // dropped.
    return TColor(uint32_t(aColor.red()) | uint32_t(aColor.green()) << 8 |
                  uint32_t(aColor.blue()) << 16);
}

int32_t GuideColorLuminance(TColor aColor) {
    uint8_t r, g, b;
    SplitColor(aColor, r, g, b);
    // The weights add up to 256, so the result stays within 0 to 255; yellow gives 59925 >> 8 =
    // 234.
    return (61 * r + 174 * g + 21 * b) >> 8;
}

TColor EnlightenGuideColor(TColor aColor) {
    // White has luminance 255, so the loop ends.
    while (GuideColorLuminance(aColor) < kLightGuideColorLuminance)
        aColor = BrightenColor(aColor, 2);
    return aColor;
}

TGuideColorButton::TGuideColorButton(QWidget* aParent)
    : QToolButton(aParent), fMenu(new QMenu(this)) {
    fMenu->setObjectName(QStringLiteral("pmColors"));
    setPopupMode(QToolButton::InstantPopup);
    setMenu(fMenu);
    setMinimumSize(64, 24);
    AddColorItem("miColorDefault", QStringLiteral("Default"), clYellow);
    fMenu->addSeparator();
    AddColorItem("miColorYellow", QStringLiteral("Yellow"), clYellow);
    AddColorItem("miColorLightYellow", QStringLiteral("Light Yellow"), 0x0099FFFF);
    AddColorItem("miColorLightGreen", QStringLiteral("Light Green"), 0x00CCFFCC);
    AddColorItem("miColorLightTurquoise", QStringLiteral("Light Turquoise"), 0x00FFFFCC);
    AddColorItem("miColorSkyBlue", QStringLiteral("Sky Blue"), clSkyBlue);
    AddColorItem("miColorLightRed", QStringLiteral("Light Red"), 0x00AEAEFF);
    AddColorItem("miColorLightGray", QStringLiteral("Light Gray"), 0x00E0E0E0);
    fMenu->addSeparator();
    QAction* more = fMenu->addAction(QStringLiteral("More Colors..."));
    more->setObjectName(QStringLiteral("miMoreColors"));
    connect(more, &QAction::triggered, this, &TGuideColorButton::MoreColors);
    // A click toggles a checkable item and SetColor leaves the menu alone, so the ticks are set
    // afresh at each opening.
    connect(fMenu, &QMenu::aboutToShow, this, &TGuideColorButton::MenuAboutToShow);
}

void TGuideColorButton::AddColorItem(const char* aName, const QString& aCaption, TColor aColor) {
    QAction* item = fMenu->addAction(aCaption);
    item->setObjectName(QString::fromLatin1(aName));
    item->setCheckable(true);
    item->setData(aColor);
    connect(item, &QAction::triggered, this, [this, aColor] {
        SetColor(aColor);
        emit ColorChosen(aColor);
    });
}

void TGuideColorButton::SetColor(TColor aColor) {
    fColor = aColor;
    update();
}

void TGuideColorButton::MenuAboutToShow() {
    for (QAction* item : fMenu->actions())
        if (item->isCheckable()) item->setChecked(item->data().toInt() == fColor);
}

void TGuideColorButton::MoreColors() {
    QColor colour = TColorToQColor(fColor);
    if (!ExecColorDialog(colour, this)) return;
    SetColor(QColorToTColor(colour));
    emit ColorChosen(fColor);
}

QColor TGuideColorButton::SwatchColor(TColor aColor, const QColor& aFace, bool aEnabled) {
    const QColor colour = TColorToQColor(aColor);
    if (aEnabled) return colour;
    // Weights of 96 and 160 out of 256 let the face dominate: colour 255 on face 240 gives 245.
    const auto mix = [](int aColour, int aFace) { return (96 * aColour + 160 * aFace) / 256; };
    return QColor(mix(colour.red(), aFace.red()), mix(colour.green(), aFace.green()),
                  mix(colour.blue(), aFace.blue()));
}

void TGuideColorButton::paintEvent(QPaintEvent* aEvent) {
    QToolButton::paintEvent(aEvent);
    // Inside the frame, clear of the drop-down arrow on the right.
    const QRect swatch = rect().adjusted(6, 5, -16, -5);
    if (swatch.width() <= 2 || swatch.height() <= 2) return;
    QPainter painter(this);
    const QColor fill = SwatchColor(fColor, palette().color(QPalette::Button), isEnabled());
    // The grey fills the whole swatch and the colour covers all but its outer pixel, leaving a
    // frame; hence the size check above.
    painter.fillRect(swatch, QColor(0xAC, 0xA8, 0x99));
    painter.fillRect(swatch.adjusted(1, 1, -1, -1), fill);
}

}  // namespace qm
