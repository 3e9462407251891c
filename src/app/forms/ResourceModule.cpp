/*
 * Makes the text styles once, on the first call of ResourceModule, and gives each the system
 * font's family. That call needs an existing QApplication, because the constructor asks
 * QFontDatabase.
 */
#include "app/forms/ResourceModule.h"

#include <QFontDatabase>
#include <QWidget>

namespace qm {

TResourceModule::TResourceModule() {
    // The position is the style's index in TRichTextStyleIndex, so the unused entries have to
    // stay: dropping entry 3 would move the link from 4 to 3.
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

}  // namespace qm
