#pragma once

#include <QString>
#include <cstdint>

#include "fontdata/types/SfntRecords.h"

namespace qm {

// The facts a font list shows of one face: names, kind of font and style.
class TBaseFontItem {
public:
    virtual ~TBaseFontItem() = default;

    // Copies the six facts, nothing of a descendant's own.
    void Assign(const TBaseFontItem& aSource);
    QString FontTypeToString() const { return FontTypeToString(FVFontType); }
    QString FontTypeToSortString() const { return FontTypeToSortString(FVFontType); }

    QString FontFamilyName;
    QString Style;
    TFontDataType FVFontType = fdtUnknown;
    int32_t Weight = 0;
    bool Regular = false;
    bool Italic = false;

    static QString FontTypeToString(TFontDataType aType);
    // A key that sorts the sfnt kinds before collections, PostScript and bitmap fonts.
    static QString FontTypeToSortString(TFontDataType aType);
};

}  // namespace qm
