/*
 * Paints a laid-out run into one image, slot by slot. The background goes down first, then the
 * local copy of the options and one shared transform are adjusted per segment (layer, underline,
 * strikethrough) and per slot (advance, colour, origin) before the slot is handed to
 * DrawPositionedGlyph. Both are carried from slot to slot, so a value once set stays in force
 * until a later segment or slot overwrites it.
 */
#include <QImage>
#include <QPainter>

#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/layers/GlyphLayers.h"
#include "layout/runs/GlyphRun.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

void DrawPositionedGlyph(QImage& aCanvas, const TGlyphPositioning& aPositioning,
                         const TOutlineDrawOptions& aOutlineDrawOptions,
                         const TOutlinePositionScaleTransformData& aTransform) {
    // A hidden slot draws nothing either, yet DrawGlyphRun still counts it as processed.
    if (aPositioning.IsNewLine() || aPositioning.IsHidden()) return;
    if (const TGlyphLayerNew* layer = aPositioning.Layer())
        layer->DrawOnBitmap(aCanvas, aOutlineDrawOptions, aTransform);
}

int32_t DrawGlyphRun(QImage& aBitmap, TGlyphRun& aRun, const TGlyphPositioningList* aSelected,
                     const TGlyphRunColors& aColors, TOutlineDrawOptions aOutlineDrawOptions,
                     double aScale, const QRectF& /*aRect*/) {
    if (aBitmap.width() <= 0 || aBitmap.height() <= 0) return 0;
    const int64_t start = aRun.Milliseconds();
    {
        // The inner block ends this painter before the glyphs are drawn: Qt allows one active
        // painter per image, and the glyph routines open their own.
        QPainter painter(&aBitmap);
        DrawBackground(painter, aOutlineDrawOptions);
    }
    // The glyphs must not clear each other.
    aOutlineDrawOptions.FillBackground = false;
    TOutlinePositionScaleTransformData transform;
    transform.Scale = aScale;
    int32_t count = 0;
    for (TScriptSegment* segment : aRun) {
        const TVariationMetrics& metrics = segment->MetricsInstance().Metrics();
        if (aRun.Underline) {
            aOutlineDrawOptions.ShowUnderline = true;
            aOutlineDrawOptions.UnderlineThickness = metrics.UnderlineThickness();
            aOutlineDrawOptions.UnderlinePosition = metrics.UnderlinePosition();
        }
        if (aRun.StrikeThrough) {
            aOutlineDrawOptions.ShowStrikethrough = true;
            aOutlineDrawOptions.StrikethroughSize = metrics.StrikeoutSize();
            aOutlineDrawOptions.StrikethroughPosition = metrics.StrikeoutPosition();
        }
        transform.Layer = segment->LayerInstance().Layer();
        for (const TGlyphPositioning* slot : *segment) {
            aOutlineDrawOptions.AdvanceWidth = slot->AdvanceWidth() + slot->XAdvance;
            if (!aColors.KeepFillColor) {
                // Selection is tested first, so a selected mark takes SelectedColor rather than
                // MarkColor.
                if (aSelected != nullptr &&
                    aSelected->contains(const_cast<TGlyphPositioning*>(slot)))
                    aOutlineDrawOptions.FillColor = aColors.SelectedColor;
                else if (aColors.ColorMarks)
                    aOutlineDrawOptions.FillColor =
                        slot->ActsAsMark() ? aColors.MarkColor : aColors.BaseColor;
                else
                    aOutlineDrawOptions.FillColor = aColors.DefaultColor;
            }
            double x = 0;
            double y = 0;
            slot->GetGlyphDrawPos(x, y);
            transform.Origin = QPointF(x, y);
            DrawPositionedGlyph(aBitmap, *slot, aOutlineDrawOptions, transform);
            ++count;
            // The count already includes the slot just drawn, so the first 200 slots never read
            // the clock. At slot 201 an elapsed 1000 ms still goes on, while 1001 ms returns 201.
            if (count > kGlyphRunDrawingFreeGlyphs) {
                const int64_t now = aRun.Milliseconds();
                if (now < start || now - start > kGlyphRunDrawingBudgetMs) return count;
            }
        }
    }
    return count;
}

}  // namespace qm
