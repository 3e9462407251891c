/*
 * Copies the common facts of a face between items and turns its font kind into a display text or a
 * sort key. Both mappings have a default, so a kind without a case of its own still gives a
 * string.
 */
#include "fontio/probes/BaseFontItem.h"

namespace qm {

// Takes the base class as source, so different descendants can be mixed: TInstalledFonts assigns a
// TRegistryFontInfoItem to a TFontItem this way.
void TBaseFontItem::Assign(const TBaseFontItem& aSource) {
    FontFamilyName = aSource.FontFamilyName;
    Style = aSource.Style;
    FVFontType = aSource.FVFontType;
    Weight = aSource.Weight;
    Regular = aSource.Regular;
    Italic = aSource.Italic;
}

QString TBaseFontItem::FontTypeToString(TFontDataType aType) {
    switch (aType) {
        case fdtRaster:
            return QStringLiteral("Raster");
        case fdtVector:
            return QStringLiteral("Vector");
        case fdtPostScript:
            return QStringLiteral("PostScript Type 1");
        case fdtTrueTypeCollectionTT:
            return QStringLiteral("OpenType Collection TT");
        case fdtTrueTypeCollectionCFF:
            return QStringLiteral("OpenType Collection CFF");
        case fdtTrueType:
            return QStringLiteral("TrueType");
        case fdtOpenTypeTT:
            return QStringLiteral("OpenType TT");
        case fdtOpenTypeTTVar:
            return QStringLiteral("OpenType TT (VAR)");
        case fdtOpenTypeCFF:
            return QStringLiteral("OpenType CFF");
        case fdtOpenTypeCFFVar:
            return QStringLiteral("OpenType CFF (VAR)");
        case fdtPostScriptMM:
            return QStringLiteral("Multiple master");
        // Both fdtUnknown and fdtError end here, so a damaged font shows the same text as an
        // unknown one.
        default:
            return QStringLiteral("Unknown type");
    }
}

// The keys are compared as strings, giving A, AV, B, BV, C and so on: a variable font follows
// directly after the static fonts with its kind of outlines.
QString TBaseFontItem::FontTypeToSortString(TFontDataType aType) {
    switch (aType) {
        case fdtRaster:
            return QStringLiteral("F");
        case fdtVector:
            return QStringLiteral("G");
        case fdtPostScript:
            return QStringLiteral("E");
        case fdtTrueTypeCollectionTT:
        case fdtTrueTypeCollectionCFF:
            return QStringLiteral("D");
        case fdtTrueType:
            return QStringLiteral("C");
        case fdtOpenTypeTT:
            return QStringLiteral("A");
        case fdtOpenTypeTTVar:
            return QStringLiteral("AV");
        case fdtOpenTypeCFF:
            return QStringLiteral("B");
        case fdtOpenTypeCFFVar:
            return QStringLiteral("BV");
        // Kinds without a key, among them fdtPostScriptMM and fdtError, sort last.
        default:
            return QStringLiteral("H");
    }
}

}  // namespace qm
