#include "app/forms/ResourceModule.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "rtl/MathUtils.h"

namespace qm {

namespace {

// aValue * aNumerator / aDenominator, halves away from zero.
int MulDiv(int aValue, int aNumerator, int aDenominator) {
    if (aDenominator == 0) return -1;
    const int64_t product = int64_t(aValue) * aNumerator;
    const int64_t half = std::abs(int64_t(aDenominator)) / 2;
    const bool negative = (product < 0) != (aDenominator < 0);
    const int64_t magnitude = (std::abs(product) + half) / std::abs(int64_t(aDenominator));
    return int(negative ? -magnitude : magnitude);
}

int ScreenPPI() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(Round(screen->logicalDotsPerInch())) : 96;
}

}  // namespace

TResourceModule::TResourceModule() {
    fStyles = {
        {QString(), 10, false, Qt::black, false},          // plain
        {QString(), 16, true, Qt::black, false},           // heading 1
        {QString(), 12, true, QColor(0, 0, 0x80), false},  // heading 2
        {QString(), 10, false, Qt::red, false},            // unused
        {QString(), 10, false, Qt::blue, true},            // link
        {QString(), 10, false, Qt::black, false},          // unused
        {QString(), 10, true, Qt::black, false},           // unused
    };
    DataModuleCreate();
}

void TResourceModule::DataModuleCreate() {
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (TRichTextStyle& style : fStyles)
        style.Family = family;
}

const TResourceModule& ResourceModule() {
    static const TResourceModule module;
    return module;
}

void ApplySystemFontAndColor(QWidget* aForm) {
    aForm->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

int ScaleForPPI(int aValue, int aPPI) {
    return MulDiv(aValue, aPPI, 96);
}

int WindowPPI(const QWidget* aWidget) {
    const QScreen* screen = aWidget ? aWidget->screen() : nullptr;
    return screen ? int(Round(screen->logicalDotsPerInch())) : ScreenPPI();
}

}  // namespace qm
