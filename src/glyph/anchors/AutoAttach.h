#pragma once

#include <cstdint>

#include "core/ObjectEx.h"
#include "rtl/ObjectList.h"

// The running state of automatic positioning of a composite glyph's
// components on one master layer.

namespace qm {

class TGlyphLayerMaster;

class TPositionItem : public TObjectEx {
public:
    explicit TPositionItem(TGlyphLayerMaster* aOutlineLayer) : OutlineLayer(aOutlineLayer) {}

    TGlyphLayerMaster* OutlineLayer;
    // The offset of the current base component.
    int32_t BaseOffsetX = 0;
    int32_t BaseOffsetY = 0;
    // The pen position after the last base.
    int32_t BaseWidth = 0;
    // How far the finished outline moves right in a right-to-left run.
    int32_t RTLCorrection = 0;
};

using TPositionList = TObjectList<TPositionItem>;

}  // namespace qm
