// The layers of a glyph drawn into a bitmap.
#include "glyph/layers/GlyphLayers.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>

#include "fontdata/GlobalMetrics.h"
#include "glyph/container/ColorGlyphs.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

// Lets the glyph normalise the requested mode, then runs a single branch for the result. A layer
// without a glyph is drawn as gdmMonochrome. The colour branches draw nothing when the font
// container is missing, and the palette branch also needs a valid PaletteIndex; neither falls back
// to the plain outline.
void TBaseGlyphLayer::DrawOnBitmap(QImage& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                                   const TOutlinePositionScaleTransformData& aTransform) const {
    TOutlineDrawOptions options = aOutlineDrawOptions;
    TOutlinePositionScaleTransformData transform = aTransform;
    // The copy of aTransform exists so that a missing Layer can be filled in here. A Layer set by
    // the caller is kept, which lets the drawing refer to another layer than this one.
    if (transform.Layer == nullptr) transform.Layer = BaseLayer();
    TGlyphContainer* glyph = Glyph();
    const TGlyphDrawMode mode =
        glyph != nullptr ? glyph->ModeNormalized(options.GlyphDrawMode) : gdmMonochrome;
    switch (mode) {
        case gdmMonochrome:
            Outline()->DrawOnBitmap(aCanvas, options, transform);
            break;
        case gdmColorCOLR:
        case gdmColorDev: {
            // Tests the mode the caller asked for, not the normalised one: a request that merely
            // normalises to gdmColorDev gets DrawLine switched off.
            options.DrawLine = aOutlineDrawOptions.GlyphDrawMode == gdmColorDev;
            const TFontContainer* font = glyph->FontContainer();
            if (font != nullptr && font->Palettes().ValidIndex(options.PaletteIndex))
                glyph->ColorGlyphs().DrawOnBitmap(aCanvas, options, transform,
                                                  *font->Palettes().Items(options.PaletteIndex));
            break;
        }
        case gdmColorSVG: {
            const TFontContainer* font = glyph->FontContainer();
            if (font != nullptr)
                DrawSvgGlyph(aCanvas, glyph->ColorSVGDocument(), font->GlobalMetrics().UnitsPerEm(),
                             transform, options);
            break;
        }
        case gdmColorIfAvailable:
        case gdmColorSBIX:
            break;
    }
}

void DrawLayerOnBitmap(QImage& aCanvas, const TBaseGlyphLayer& aLayer,
                       const TOutlineDrawOptions& aOutlineDrawOptions,
                       const TOutlinePositionScaleTransformData& aTransform) {
    aLayer.DrawOnBitmap(aCanvas, aOutlineDrawOptions, aTransform);
}

// Draws straight into aBitmap through DrawLayerOnBitmap, with aTransform still in the coordinates
// of that bitmap. DrawCanvas uses it after shifting the origin.
void TBaseGlyphLayer::DrawAlpha(QImage& aBitmap, const TOutlineDrawOptions& aOutlineDrawOptions,
                                const TOutlinePositionScaleTransformData& aTransform) const {
    DrawLayerOnBitmap(aBitmap, *this, aOutlineDrawOptions, aTransform);
}

// Draws through an intermediate bitmap of the size of aDestRect, so nothing outside that rectangle
// of aCanvas is touched. An empty or negative rectangle returns before any image is made.
void TBaseGlyphLayer::DrawCanvas(QImage& aCanvas, const QRect& aDestRect,
                                 const TOutlineDrawOptions& aOutlineDrawOptions,
                                 const TOutlinePositionScaleTransformData& aTransform) const {
    if (aDestRect.width() <= 0 || aDestRect.height() <= 0) return;
    QImage bitmap;
    if (aOutlineDrawOptions.FillBackground) {
        bitmap = QImage(aDestRect.size(), QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::transparent);
    } else {
        // Without FillBackground the drawing goes on top of the pixels already on the canvas, so
        // they are copied first. The format is made the same as in the other branch.
        bitmap = aCanvas.copy(aDestRect).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    TOutlinePositionScaleTransformData transform = aTransform;
    // Moves the origin from canvas to bitmap coordinates. With aDestRect at (100, 50), an origin
    // of (130, 90) becomes (30, 40), and drawing the bitmap back at (100, 50) puts it at (130, 90)
    // again.
    transform.Origin -= QPointF(aDestRect.topLeft());
    DrawAlpha(bitmap, aOutlineDrawOptions, transform);
    QPainter painter(&aCanvas);
    // The bitmap already holds the finished pixels, copied background included, so they replace
    // those of the canvas. Blending would apply half-transparent pixels a second time.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(aDestRect.topLeft(), bitmap);
}

// Compares each colour glyph, instanced at this layer's location, with this layer's
// HorizontalOffset and IntValueAW; the first difference ends the search. Colour glyphs that yield
// no layer there are passed over and don't count as an issue.
bool TBaseGlyphLayer::HasColorMetricsIssues() const {
    const TGlyphContainer* glyph = Glyph();
    if (glyph == nullptr) return false;
    for (const TColorGlyph* colorGlyph : glyph->ColorGlyphs()) {
        const std::unique_ptr<TLayerInstance> instance =
            colorGlyph->Glyph()->Layers().InstanceNeededEx(BaseLayer());
        if (!instance || instance->Layer() == nullptr) continue;
        const TOutlineMetrics* metrics = instance->Layer()->Metrics();
        if (!SameValueE4(metrics->HorizontalOffset(), Metrics()->HorizontalOffset()) ||
            !SameValueE4(metrics->IntValueAW(), Metrics()->IntValueAW()))
            return true;
    }
    return false;
}

// Tries the union for the colour glyphs, then the ink of the outline, then a box made from
// metrics. The last also serves the SVG and SBIX modes, a palette mode without colour glyphs and
// an outline that is empty.
TDoubleRect TBaseGlyphLayer::BoundingBoxByMode(TGlyphDrawMode aMode) const {
    const TGlyphContainer* glyph = Glyph();
    const TGlyphDrawMode mode = glyph != nullptr ? glyph->ModeNormalized(aMode) : aMode;
    if ((mode == gdmColorCOLR || mode == gdmColorDev) && glyph != nullptr &&
        glyph->ColorGlyphs().Count() > 0)
        return glyph->ColorGlyphs().GetBoundingBox(BaseLayer());
    if ((mode == gdmMonochrome || mode == gdmColorIfAvailable) && Outline()->HasOutlines())
        return Outline()->BoundingBoxInk();
    TDoubleRect result;
    result.Right = Metrics()->IntValueAW();
    if (TFontContainer* font = FontContainer()) {
        if (const std::unique_ptr<TMetricsInstance> metrics =
                font->FontMasters().MetricsNeeded(BaseLayer())) {
            // Top takes the descent and Bottom the ascent, so callers can't read Top as the
            // visually upper edge. Without a font or metrics both keep the values of a new
            // TDoubleRect.
            result.Top = metrics->Metrics().WinDescent();
            result.Bottom = metrics->Metrics().WinAscent();
        }
    }
    return result;
}

void TGlyphLayerNew::DrawMaskOnBitmap(QImage& aCanvas,
                                      const TOutlineDrawOptions& aOutlineDrawOptions,
                                      const TOutlinePositionScaleTransformData& aTransform) const {
    const TGlyphContainer* glyph = Glyph();
    const TGlyphDrawMode mode = glyph != nullptr
                                    ? glyph->ModeNormalized(aOutlineDrawOptions.GlyphDrawMode)
                                    : aOutlineDrawOptions.GlyphDrawMode;
    // The mask is drawn in monochrome mode alone. Unlike DrawOnBitmap, a layer without a glyph
    // keeps the requested mode here, so a colour request then draws no mask.
    if (mode == gdmMonochrome && Mask().Outline() != nullptr)
        Mask().Outline()->DrawOnBitmap(aCanvas, aOutlineDrawOptions, aTransform);
}

}  // namespace qm
