#pragma once

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/ObjectEx.h"
#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Matrix.h"
#include "rtl/ObjectList.h"

class QImage;
class QPainter;
class QPainterPath;

namespace qm {

class TBaseGlyphLayer;
class TBaseLayer;
class TGlyphPositioning;
class TGlyphPositioningList;
class TGlyphRun;
class TOutlineElements;
class TStream;

// Where and how large a glyph layer is drawn: the glyph origin in device
// pixels and the pixels per font unit.
struct TOutlinePositionScaleTransformData {
    const TBaseLayer* Layer = nullptr;
    QPointF Origin;
    double Scale = 1;

    // Font units to device pixels, y flipped: (x, y) lands at
    // (Origin.x + Scale·x, Origin.y - Scale·y).
    TCM Matrix() const;
};

// A pen width in pixels for the transform's scale: thinner when the glyph is
// drawn very small, never below one pixel.
double StrokeWidthForScale(double aWidth, double aScale);

// The painting routines draw into an ARGB32 image with their own painter. Every
// path carries its fill rule, so threads drawing at once never share one.
void DrawOutlineElements(QImage& aCanvas, const TOutlineElements& aElements,
                         TOutlineDrawOptions aOutlineDrawOptions,
                         TOutlinePositionScaleTransformData aTransform);
// Fills or strokes the two paths (closed and open contours, device pixels)
// with background, guides, underline, strikethrough and nodes as the options
// ask. Raises "Invalid GlyphOutlineMode" for a mode that is not set.
void RenderOutlinePaths(QImage& aCanvas, QPainterPath& aClosed, QPainterPath& aOpen,
                        const TOutlineDrawOptions& aOutlineDrawOptions,
                        const TOutlinePositionScaleTransformData& aTransform);
void DrawBackground(QPainter& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions);
void DrawGlyphGuides(QPainter& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                     const TCM& aMatrix);
// Background and guides alone, for glyphs painted from colour layers.
void DrawColorGlyphFrame(QImage& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                         const TOutlinePositionScaleTransformData& aTransform);
// Background and guides as the options ask, then the SVG document in font
// units, y down from the baseline, scaled by the transform and placed at its
// origin. False for an empty document, one above 16384 bytes, or one the
// renderer refuses: the frame is painted all the same. An empty image gets
// nothing and False.
bool DrawSvgGlyph(QImage& aCanvas, TStream& aSVGStream, int32_t aUpem,
                  const TOutlinePositionScaleTransformData& aTransform,
                  const TOutlineDrawOptions& aOutlineDrawOptions);
constexpr int64_t kMaxSvgGlyphDocumentSize = 16384;

// The layer drawn into the target rectangle of aCanvas: over the pixels there,
// or over the options' background when FillBackground is set.
void DrawLayerOnBitmap(QImage& aCanvas, const TBaseGlyphLayer& aLayer,
                       const TOutlineDrawOptions& aOutlineDrawOptions,
                       const TOutlinePositionScaleTransformData& aTransform);

// One slot of a laid-out run at the transform's origin; a line break draws
// nothing.
void DrawPositionedGlyph(QImage& aCanvas, const TGlyphPositioning& aPositioning,
                         const TOutlineDrawOptions& aOutlineDrawOptions,
                         const TOutlinePositionScaleTransformData& aTransform);
// Every slot of a laid-out run at its draw position and aScale pixels per
// unit, coloured as selected (in aSelected, which may be none), mark, base or
// default unless aColors keeps the options' fill colour. The background is
// painted once. Past 200 glyphs drawing stops when the run's clock shows more
// than a second since the start (or went backwards). Answers the number of
// slots processed; 0 for an empty image.
int32_t DrawGlyphRun(QImage& aBitmap, TGlyphRun& aRun, const TGlyphPositioningList* aSelected,
                     const TGlyphRunColors& aColors, TOutlineDrawOptions aOutlineDrawOptions,
                     double aScale, const QRectF& aRect);
constexpr int32_t kGlyphRunDrawingBudgetMs = 1000;
constexpr int32_t kGlyphRunDrawingFreeGlyphs = 200;

// A small process-wide pool of images reused for drawing, most recently used
// first. Up to four are kept; more exist only while more are in use at once.
class TBitmapPool : public TObjectEx {
public:
    TBitmapPool();
    ~TBitmapPool() override;
    static TBitmapPool& Instance();

    // An image of exactly aWidth x aHeight, owned by the pool and lent to the
    // caller until UnlockBitmap.
    QImage* LockBitmapBySize(int32_t aWidth, int32_t aHeight);
    // An image the pool does not hold is ignored.
    void UnlockBitmap(const QImage* aBitmap);

    // For tests: the pool's entries in order.
    qsizetype Count() const;
    bool IsLocked(qsizetype aIndex) const;
    const QImage* BitmapAt(qsizetype aIndex) const;
    void Clear();

private:
    struct TBitmapPoolObject;
    QImage* LookUp(int32_t aWidth, int32_t aHeight);

    mutable std::recursive_mutex fLock;
    std::vector<std::unique_ptr<TBitmapPoolObject>> fList;
    int32_t fMaxPoolSize = 4;
};

}  // namespace qm
