// Laying a shaped run out in device units: slot placement, line and column
// breaking, alignment, hit testing and moving.
#include <algorithm>

#include "fontdata/GlobalMetrics.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "layout/runs/GlyphRun.h"
#include "rtl/MathUtils.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

bool IsStrong(TBidiClass aClass) {
    return aClass == bcLeftToRight || aClass == bcRightToLeft || aClass == bcArabicLetter;
}

// The ink of a slot's layer in font units, y up; empty without a layer.
TDoubleRect InkOf(const TGlyphPositioning& aSlot, TGlyphDrawMode aMode) {
    const TGlyphLayerNew* layer = aSlot.Layer();
    return layer != nullptr ? layer->BoundingBoxByMode(aMode) : TDoubleRect();
}

// One axis of a segment's flow: along a line (x) or down a column (y).
// Across is the other axis: the baseline of a line, the column's x.
class TFlowAxis {
public:
    explicit TFlowAxis(bool aVertical) : fVertical(aVertical) {}

    double Lo(const TGlyphPositioning* aSlot) const {
        return fVertical ? aSlot->Top() : aSlot->Left();
    }
    double Hi(const TGlyphPositioning* aSlot) const {
        return fVertical ? aSlot->Bottom() : aSlot->Right();
    }
    void Along(TScriptSegment& aSegment, int32_t aFrom, int32_t aTo, double aDelta) const {
        for (int32_t i = aFrom; i <= aTo; ++i) {
            TGlyphPositioning* slot = aSegment.Items(i);
            if (fVertical) {
                slot->SetTop(slot->Top() + aDelta);
                slot->SetBottom(slot->Bottom() + aDelta);
            } else {
                slot->SetLeft(slot->Left() + aDelta);
                slot->SetRight(slot->Right() + aDelta);
            }
        }
    }
    // Columns keep no baseline yet; it is derived from the top afterwards.
    void Across(TScriptSegment& aSegment, int32_t aFrom, int32_t aTo, double aDelta) const {
        for (int32_t i = aFrom; i <= aTo; ++i) {
            TGlyphPositioning* slot = aSegment.Items(i);
            if (fVertical) {
                slot->SetLeft(slot->Left() + aDelta);
                slot->SetRight(slot->Right() + aDelta);
            } else {
                slot->SetBase(slot->Base() + aDelta);
            }
        }
    }

private:
    bool fVertical;
};

// Places every slot in logical order: forwards from the pen in left-to-right
// text and for numbers, backwards from it otherwise; marks and cursive
// followers sit on their anchor. In lines (aLines) each slot's cell ends
// where its advance does, and the line height goes with it.
void PlaceSlots(TScriptSegment& aSegment, const TDoubleRect& aPos, double aScale, bool aLines,
                int32_t aLineHeight) {
    const bool ltr = aSegment.LTR();
    TBidiClass direction = ltr ? bcLeftToRight : bcRightToLeft;
    double penX = aPos.Left;
    const double baseline = aPos.Top;
    for (TGlyphPositioning* slot : aSegment) {
        const TBidiClass bidi = slot->BidiClass();
        if (IsStrong(bidi)) direction = bidi;
        TGlyphPositioning* anchor = slot->ConnectGlyphCursPrev != nullptr
                                        ? slot->ConnectGlyphCursPrev
                                        : slot->PlacementGlyphMarkPos;
        const double advance = (slot->AdvanceWidth() + slot->XAdvance) * aScale;
        double left = penX;
        double base = baseline;
        if (anchor != nullptr) {
            left = anchor->Left() + slot->CursiveShift(ltr) * aScale;
            base = anchor->Base();
        }
        if (bidi == bcEuropeanNumber || bidi == bcArabicNumber || direction == bcLeftToRight) {
            if (anchor != nullptr && slot->PlacementGlyphAdjkPos != nullptr)
                left += (anchor->AdvanceWidth() + anchor->XAdvance) * aScale;
            left += slot->XPlacementMrk * aScale;
            base -= slot->YPlacement * aScale;
            if ((slot->AdvanceWidth() != 0 || slot->XAdvance != 0) &&
                slot->OriginalGeneralCategory() != gcNonspacingMark)
                penX = left + advance;
        } else {
            penX -= advance;
            if (anchor == nullptr) left = penX;
            base -= slot->YPlacement * aScale;
            left += slot->XPlacementMrk * aScale;
            if (!slot->ActsAsMark()) penX = left;
        }
        slot->SetLeft(left + slot->XPlacementVal * aScale);
        slot->SetBase(base);
        if (aLines) {
            slot->SetRight(slot->Left() + advance);
            slot->SetLineHeight(aLineHeight);
        }
    }
}

// The vertical advance of a slot in font units.
double AdvanceHeight(const TGlyphPositioning& aSlot, const TFontContainer& aFont) {
    const int32_t em = aFont.GlobalMetrics().UnitsPerEm();
    if (!aFont.IncludesVertical() || aSlot.Layer() == nullptr) return em;
    const int32_t height = aSlot.Layer()->Metrics()->IntValueAH();
    return height > 0 ? height : em;
}

// Puts the slots of a segment in place before any line is broken: a box
// sample's cells, a horizontal line's pens, or a column's cells.
void PlaceSlotsInMode(TScriptSegment& aSegment, const TDoubleRect& aPos,
                      const TRunLayoutParams& aParams, int32_t aLineHeight, double aGap,
                      bool aBoxes) {
    const double scale = aParams.Scale;
    const TWritingMode mode = aParams.WritingMode;
    const bool lines = !aBoxes && mode == wmHorizontalTB;
    if (!lines)
        for (TGlyphPositioning* slot : aSegment)
            slot->SetLineHeight(aLineHeight);
    if (aBoxes) {
        // A box sample: the first glyph's ink one gap in from the pen.
        TGlyphPositioning* first = aSegment.Items(0);
        first->SetLeft(aPos.Left + aGap - InkOf(*first, aParams.GlyphDrawMode).Left * scale);
        first->SetBase(aPos.Top);
        for (TGlyphPositioning* slot : aSegment) {
            const TDoubleRect ink = InkOf(*slot, aParams.GlyphDrawMode);
            slot->SetRight(slot->Left() + aGap + (ink.Width() * scale + aGap));
        }
    } else if (lines) {
        PlaceSlots(aSegment, aPos, scale, true, aLineHeight);
    } else {
        const TFontContainer& font = aSegment.Root()->FontContainer();
        PlaceSlots(aSegment, aPos, scale, false, aLineHeight);
        double y = aPos.Top;
        for (TGlyphPositioning* slot : aSegment) {
            slot->SetRight(aPos.Right);
            slot->SetLeft(aPos.Right - slot->AdvanceWidth() * scale);
            slot->SetTop(y);
            slot->SetBottom(y + AdvanceHeight(*slot, font) * scale);
            y = slot->Bottom();
        }
    }
}

// A finished column's glyphs hang from their vertical origins.
void SetVerticalBases(TScriptSegment& aSegment, const TFontContainer& aFont, double aScale,
                      double aAscent, TGlyphDrawMode aDrawMode) {
    for (TGlyphPositioning* slot : aSegment) {
        double base = slot->Top();
        if (aFont.IncludesVertical() && slot->Layer() != nullptr)
            base = slot->Layer()->Metrics()->VerticalOffset() * aScale + (slot->Top() - aAscent);
        slot->SetBase(base);
        slot->SetLayoutScale(aScale, aDrawMode);
    }
}

}  // namespace

// --- TGlyphPositioning

void TGlyphPositioning::SetLayoutScale(double aScale, TGlyphDrawMode aGlyphDrawMode) {
    fScale = aScale;
    fGlyphDrawMode = aGlyphDrawMode;
}

void TGlyphPositioning::Scroll(double aX, double aY) {
    fLeft += aX;
    fRight += aX;
    fTop += aY;
    fBottom += aY;
    fBase += aY;
    fOutlineBoundingBox.Left += aX;
    fOutlineBoundingBox.Right += aX;
    fOutlineBoundingBox.Top += aY;
    fOutlineBoundingBox.Bottom += aY;
}

const TDoubleRect& TGlyphPositioning::OutlineBoundingBox() {
    if (!fBoundingBoxRetrieved) {
        const TDoubleRect ink = InkOf(*this, fGlyphDrawMode);
        // Font units grow upwards, device units downwards.
        fOutlineBoundingBox.Left = fLeft + std::min(ink.Left, ink.Right) * fScale;
        fOutlineBoundingBox.Right = fLeft + std::max(ink.Left, ink.Right) * fScale;
        fOutlineBoundingBox.Top = fBase - std::max(ink.Top, ink.Bottom) * fScale;
        fOutlineBoundingBox.Bottom = fBase - std::min(ink.Top, ink.Bottom) * fScale;
        fBoundingBoxRetrieved = true;
    }
    return fOutlineBoundingBox;
}

bool TGlyphPositioning::HasOutlines() const {
    const TGlyphLayerNew* layer = Layer();
    return layer != nullptr && layer->Outline() != nullptr && layer->Outline()->HasOutlines();
}

bool TGlyphPositioning::InBoundingBox(const TCoordinatePoint& aPos, bool aPrecise) {
    const TCoordinatePoint device{aPos.X * fScale, aPos.Y * fScale};
    if (!OutlineBoundingBox().Contains(device)) return false;
    if (!aPrecise) return true;
    const TGlyphLayerNew* layer = Layer();
    // Without a scale no point maps back into the glyph.
    if (layer == nullptr || fScale == 0) return false;
    const TCoordinatePoint font{(device.X - fLeft) / fScale, (fBase - device.Y) / fScale};
    switch (fGlyph->ModeNormalized(fGlyphDrawMode)) {
        case gdmColorCOLR:
            if (fGlyph->ColorGlyphs().Count() > 0) return layer->ColorGlyphAtPos(font, nullptr);
            return layer->OutlineAtPos(font);
        case gdmColorSVG:
        case gdmColorSBIX:
            return true;
        default:
            return layer->OutlineAtPos(font);
    }
}

bool TGlyphPositioning::InCell(const TCoordinatePoint& aPos) const {
    const double x = aPos.X * fScale;
    const double y = aPos.Y * fScale;
    return fLeft <= x && x <= fRight && fTop <= y && y <= fBottom;
}

// --- TScriptSegment

void TScriptSegment::CalcPositions(const TDoubleRect& aPos, const TRunLayoutParams& aParams,
                                   bool aFirst, bool& aNewLine) {
    fNextPos = aPos;
    const int32_t n = int32_t(Count());
    if (n == 0) return;
    const TFontContainer& font = fRoot->FontContainer();
    const TVariationMetrics& metrics = *aParams.ActiveMetrics;
    const double scale = aParams.Scale;
    const int32_t lineHeight = int32_t(Round(font.GetSafeLineHeight(metrics) * scale));
    const double ascent = double(Round(metrics.WinAscent() * scale));
    const double descent = double(Round(metrics.WinDescent() * scale));
    const double gap = (font.GlobalMetrics().UnitsPerEm() / 8) * scale;
    const bool boxes = fRoot->AllInstances;
    const TWritingMode mode = aParams.WritingMode;

    PlaceSlotsInMode(*this, aPos, aParams, lineHeight, gap, boxes);

    if (mode == wmVerticalLR) {
        // Columns from left to right are placed but not broken.
        for (TGlyphPositioning* slot : *this)
            slot->SetLayoutScale(scale, aParams.GlyphDrawMode);
        return;
    }

    // Lines (columns) are broken after the last blank that fits; a line
    // without blanks breaks before the glyph that overflows.
    const bool vertical = mode == wmVerticalRL;
    const bool reverse = !vertical && !LTR();
    const TFlowAxis axis(vertical);
    const double rectLo = vertical ? aParams.Rect.Top : aParams.Rect.Left;
    const double rectHi = vertical ? aParams.Rect.Bottom : aParams.Rect.Right;
    double lineLo = vertical ? aPos.Top : aPos.Left;
    double lineHi = vertical ? aPos.Bottom : aPos.Right;
    double across = vertical ? aPos.Right : aPos.Top;
    const double step = vertical ? -lineHeight : lineHeight;
    int32_t s = 0;   // first slot of the current line
    int32_t w = 0;   // last slot before a blank
    int32_t e = -1;  // first slot after the last blank
    int32_t c = 0;
    bool firstLine = true;
    // Slots before s are in place; from s on they still owe the shift of the
    // lines broken so far, applied once when their line is finished.
    double owedAlong = 0;
    double owedAcross = 0;
    const auto lo = [&](int32_t aIndex) {
        return axis.Lo(Items(aIndex)) + (aIndex >= s ? owedAlong : 0);
    };
    const auto hi = [&](int32_t aIndex) {
        return axis.Hi(Items(aIndex)) + (aIndex >= s ? owedAlong : 0);
    };
    // A finished line of horizontal text is in place, so its cells get their
    // height and scale with the shift.
    const auto settle = [&](int32_t aTo, double aAlong) {
        if (!vertical) {
            const double along = owedAlong + aAlong;
            for (int32_t i = s; i <= aTo; ++i) {
                TGlyphPositioning* slot = Items(i);
                slot->SetLeft(slot->Left() + along);
                slot->SetRight(slot->Right() + along);
                const double base = slot->Base() + owedAcross;
                slot->SetBase(base);
                slot->SetTop(base - ascent);
                slot->SetBottom(base - descent);
                slot->SetLayoutScale(scale, aParams.GlyphDrawMode);
            }
            return;
        }
        axis.Along(*this, s, aTo, owedAlong + aAlong);
        axis.Across(*this, s, aTo, owedAcross);
    };
    while (c < n) {
        const TGlyphPositioning* slot = Items(c);
        const bool blank = !boxes && slot->IsSpaceChar();
        const bool word = boxes || (!slot->IsSpaceChar() && !slot->ActsAsMark());
        if (word) {
            const double extent = reverse ? hi(s) - lo(c) : hi(c) - lo(s);
            if (aParams.SingleLine || aNewLine || !aParams.AutoWrap) {
                aNewLine = false;
            } else if (extent >= lineHi - lineLo) {
                aNewLine = true;
                across += step;
                // A segment that continues a line without a blank of its own
                // moves to the next line whole.
                if (e > s || (lineLo == rectLo && lineHi == rectHi)) {
                    const bool atBlank = w < e;
                    if (atBlank) c = e;
                    const int32_t last = atBlank ? w : c - 1;
                    double delta = 0;
                    if (last >= s)
                        delta = aParams.AlignRight ? lineHi - hi(reverse ? s : last)
                                                   : lineLo - lo(reverse ? last : s);
                    settle(c - 1, delta);
                    s = c;
                }
                firstLine = false;
                lineLo = rectLo;
                lineHi = rectHi;
                // The rest starts the next line at the rectangle's edge.
                owedAlong = rectLo - (reverse ? axis.Hi(Items(s)) : axis.Lo(Items(s)));
                owedAcross += step;
                c = s;
                w = s;
                continue;
            }
        }
        if (blank) {
            if (c > s && !Items(c - 1)->IsSpaceChar()) w = c - 1;
            e = c + 1;
        }
        ++c;
    }

    double delta = 0;
    if (aParams.AlignRight)
        delta = lineHi - (reverse ? hi(s) : hi(n - 1));
    else if (vertical || reverse || !(aFirst && firstLine))
        // The first line of the run already starts at the origin.
        delta = lineLo - (reverse ? lo(n - 1) : lo(s));
    settle(n - 1, delta);
    const auto edge = [&](int32_t aIndex, bool aHigh) {
        return aHigh ? axis.Hi(Items(aIndex)) : axis.Lo(Items(aIndex));
    };
    double nextLo = rectLo;
    double nextHi = rectHi;
    if (!aParams.AlignRight)
        nextLo = reverse ? edge(s, true) : edge(n - 1, true);
    else
        nextHi = reverse ? edge(n - 1, false) : edge(s, false);
    if (Items(n - 1)->IsNewLine() && !aNewLine && !aParams.SingleLine) {
        aNewLine = true;
        across += step;
        nextLo = vertical ? rectLo : aParams.OriginX;
        nextHi = rectHi;
    }

    if (vertical) {
        SetVerticalBases(*this, font, scale, ascent, aParams.GlyphDrawMode);
        // The next segment goes on down the current column.
        fNextPos = TDoubleRect{double(aParams.Rect.Left), nextLo, across, nextHi};
        return;
    }
    fNextPos = TDoubleRect{nextLo, across, nextHi, double(aParams.Rect.Bottom)};
}

TGlyphPositioning* TScriptSegment::GlyphAtPos(const TCoordinatePoint& aPos, bool aPrecise) const {
    for (TGlyphPositioning* slot : *this)
        if (slot->ActsAsMark() && slot->HasOutlines() && slot->InBoundingBox(aPos, aPrecise))
            return slot;
    for (TGlyphPositioning* slot : *this)
        if (!slot->ActsAsMark() && slot->HasOutlines() && slot->InBoundingBox(aPos, aPrecise))
            return slot;
    for (TGlyphPositioning* slot : *this)
        if (!slot->HasOutlines() && slot->InCell(aPos)) return slot;
    return nullptr;
}

// --- TGlyphRun

void TGlyphRun::ResetPositions() {
    // The run may be shaped again, after the font changed.
    ClearShapingCaches();
    for (TScriptSegment* segment : fSegments) {
        for (TGlyphPositioning* slot : *segment) {
            slot->SetLeft(0);
            slot->SetBase(0);
            slot->XAdvance = 0;
            slot->YAdvance = 0;
            slot->XPlacementVal = 0;
            slot->XPlacementMrk = 0;
            slot->YPlacement = 0;
            slot->ForgetBoundingBox();
        }
    }
}

void TGlyphRun::Adjust(double aDX) {
    for (TScriptSegment* segment : fSegments) {
        for (TGlyphPositioning* slot : *segment) {
            slot->SetLeft(slot->Left() + aDX);
            slot->ForgetBoundingBox();
        }
    }
}

void TGlyphRun::Scroll(double aX, double aY) {
    for (TScriptSegment* segment : fSegments)
        for (TGlyphPositioning* slot : *segment)
            slot->Scroll(aX, aY);
}

void TGlyphRun::CalcPositions(const TRect& aRect, double aScale, TPointF aOrigin, bool aSingleLine,
                              bool aAutoWrap, TWritingMode aWritingMode,
                              const TVariationMetrics& aActiveMetrics, bool aFixBaseLine,
                              bool aForceLeftJustify, TGlyphDrawMode aGlyphDrawMode) {
    for (TScriptSegment* segment : fSegments)
        for (TGlyphPositioning* slot : *segment)
            slot->ForgetBoundingBox();
    if (fSegments.IsEmpty()) return;

    fScale = aScale;
    fOrigin = aOrigin;
    const int64_t ascent = Round(aScale * aActiveMetrics.WinAscent());
    if (aFixBaseLine) fOrigin.Y += float(ascent);

    TRunLayoutParams params;
    params.Rect = aRect;
    params.Rect.Left = int32_t(Round(fOrigin.X));
    params.Rect.Top = int32_t(Round(fOrigin.Y));
    params.OriginX = fOrigin.X;
    params.Scale = aScale;
    params.SingleLine = aSingleLine;
    params.AutoWrap = aAutoWrap;
    params.WritingMode = aWritingMode;
    params.ActiveMetrics = &aActiveMetrics;
    params.GlyphDrawMode = aGlyphDrawMode;
    if (!aForceLeftJustify) {
        // The first strong character of the first segment sets the alignment.
        const TScriptSegment* first = fSegments.Items(0);
        params.AlignRight = !first->LTR();
        for (const TGlyphPositioning* slot : *first) {
            if (IsStrong(slot->BidiClass())) {
                params.AlignRight = slot->BidiClass() != bcLeftToRight;
                break;
            }
        }
    }

    TDoubleRect pen{double(params.Rect.Left), double(params.Rect.Top), double(aRect.Right),
                    double(aRect.Bottom)};
    bool newLine = true;
    for (qsizetype i = 0; i < fSegments.Count(); ++i) {
        TScriptSegment* segment = fSegments.Items(i);
        segment->CalcPositions(pen, params, i == 0, newLine);
        pen = segment->NextPos();
    }
    fBottom = int32_t(Round(pen.Top) - ascent);
    // Lines are counted from the first baseline, wherever the run is drawn.
    const int64_t lineHeight = Round(aScale * fFontContainer.GetSafeLineHeight(aActiveMetrics));
    fLineCount = lineHeight <= 0 ? 1 : int32_t((Round(pen.Top) - params.Rect.Top) / lineHeight + 1);
}

TGlyphPositioning* TGlyphRun::GlyphAtPos(const TCoordinatePoint& aPos, bool aPrecise) const {
    for (TScriptSegment* segment : fSegments)
        if (TGlyphPositioning* slot = segment->GlyphAtPos(aPos, aPrecise)) return slot;
    return nullptr;
}

TGlyphPositioning* TGlyphRun::GlyphAtPos(double aX, double aY, bool aPrecise) const {
    // A run never laid out has no scale to map device units back with.
    if (fScale == 0) return nullptr;
    return GlyphAtPos(TCoordinatePoint{aX / fScale, aY / fScale}, aPrecise);
}

void TGlyphRun::AddGlyphsInRect(const TRect& aRect, TGlyphPositioningList& aList) const {
    // A rectangle dragged up or to the left selects the same glyphs.
    const int32_t left = std::min(aRect.Left, aRect.Right);
    const int32_t right = std::max(aRect.Left, aRect.Right);
    const int32_t top = std::min(aRect.Top, aRect.Bottom);
    const int32_t bottom = std::max(aRect.Top, aRect.Bottom);
    for (TScriptSegment* segment : fSegments) {
        for (TGlyphPositioning* slot : *segment) {
            const TDoubleRect& box = slot->OutlineBoundingBox();
            const int64_t boxLeft = Round(box.Left);
            const int64_t boxRight = Round(box.Right);
            const int64_t boxTop = Round(box.Top);
            const int64_t boxBottom = Round(box.Bottom);
            if (std::max<int64_t>(boxLeft, left) < std::min<int64_t>(boxRight, right) &&
                std::max<int64_t>(boxTop, top) < std::min<int64_t>(boxBottom, bottom))
                aList.append(slot);
        }
    }
}

}  // namespace qm
