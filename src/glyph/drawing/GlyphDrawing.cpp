/*
 * Paints glyphs into images, from outlines or SVG documents, and keeps a pool of reusable bitmaps.
 * Outline paths and node positions are first brought to device pixels with the matrix of the
 * position and scale data, then painted in layers: background, guides, fill and line, underline
 * and strikethrough, nodes. SVG glyphs share the background and guides but scale the painter
 * instead. Pool bitmaps are locked by size and must be unlocked through the same pointer; a mutex
 * guards the list.
 */
#include "glyph/drawing/GlyphDrawing.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// The opacity multiplies the colour's own alpha: an opaque colour at 0.04 ends up with alpha 0.04,
// a half-transparent one with about 0.02.
QColor ToColor(TAlphaColor aColor, double aOpacity = 1) {
    QColor color = QColor::fromRgba(aColor);
    color.setAlphaF(float(color.alphaF() * aOpacity));
    return color;
}

QPointF Device(const TCM& aMatrix, double aX, double aY) {
    const TCoordinatePoint p = TransformCoordinate(aMatrix, TCoordinatePoint{aX, aY});
    return {p.X, p.Y};
}

// The points of the outline's own paths in device pixels; components carry no
// node markers.
struct TNode {
    QPointF Position;
    bool OnCurve;
};

std::vector<TNode> CollectNodes(const TOutlineElements& aElements, const TCM& aMatrix) {
    std::vector<TNode> nodes;
    for (const TContour* contour : aElements.OutlineContours())
        for (const TTrueTypePoint* p : *contour)
            nodes.push_back({Device(aMatrix, p->Coordinate.X, p->Coordinate.Y), bool(p->OnCurve)});
    return nodes;
}

void FillFontRect(QPainter& aPainter, const TCM& aMatrix, double aRight, double aTop,
                  double aBottom, TAlphaColor aColor) {
    const QRectF rect(Device(aMatrix, 0, aTop), Device(aMatrix, aRight, aBottom));
    // A negative advance width or thickness would give a rectangle of negative size, so it is
    // normalized first.
    aPainter.fillRect(rect.normalized(), ToColor(aColor));
}

void DrawUnderlineAndStrikethrough(QPainter& aPainter, const TOutlineDrawOptions& aOptions,
                                   const TCM& aMatrix) {
    // The position is the upper edge and the thickness goes down from it: position -100 with
    // thickness 50 fills from -100 to -150 font units.
    if (aOptions.ShowUnderline)
        FillFontRect(aPainter, aMatrix, aOptions.AdvanceWidth, aOptions.UnderlinePosition,
                     double(aOptions.UnderlinePosition) - aOptions.UnderlineThickness,
                     aOptions.FillColor);
    if (aOptions.ShowStrikethrough)
        FillFontRect(aPainter, aMatrix, aOptions.AdvanceWidth, aOptions.StrikethroughPosition,
                     double(aOptions.StrikethroughPosition) - aOptions.StrikethroughSize,
                     aOptions.FillColor);
}

void DrawNodes(QPainter& aPainter, const TOutlineDrawOptions& aOptions,
               const std::vector<TNode>& aNodes) {
    if (!aOptions.ShowNodes) return;
    aPainter.save();
    aPainter.setPen(Qt::NoPen);
    aPainter.setBrush(ToColor(aOptions.NodeColor));
    for (const TNode& node : aNodes) {
        // The centres are already in pixels, so the radii are pixels too and the markers keep
        // their size at any scale.
        const double r = node.OnCurve ? aOptions.NodeRadiusOn : aOptions.NodeRadiusOff;
        aPainter.drawEllipse(node.Position, r, r);
    }
    aPainter.restore();
}

void StrokePath(QPainter& aPainter, const QPainterPath& aPath, TAlphaColor aColor, double aWidth) {
    QPen pen(ToColor(aColor), aWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    aPainter.strokePath(aPath, pen);
}

// The painter flattens curves to within a quarter pixel, always on the inner
// side of a convex curve, which thins small glyphs; the fill gets a flattening
// sixteen times finer.
QPainterPath FinelyFlattened(const QPainterPath& aPath) {
    constexpr double kFactor = 16;
    QPainterPath flat;
    // A new path starts with the odd-even rule, so the caller's rule has to be carried over; it
    // must be set before this call.
    flat.setFillRule(aPath.fillRule());
    const QTransform down = QTransform::fromScale(1 / kFactor, 1 / kFactor);
    // The curves are flattened at 16 times the size and the polygons scaled back, so a
    // quarter-pixel error shrinks to 1/64 pixel.
    for (const QPolygonF& polygon :
         aPath.toSubpathPolygons(QTransform::fromScale(kFactor, kFactor)))
        flat.addPolygon(down.map(polygon));
    return flat;
}

void FillAndStrokePaths(QPainter& aPainter, QPainterPath& aClosed, QPainterPath& aOpen,
                        const TOutlineDrawOptions& aOptions, double aScale) {
    // In this mode nothing is filled: closed and open contours alike are stroked in the fill
    // colour.
    if (aOptions.GlyphOutlineMode == gomFMX_OpenContours) {
        if (aOptions.FillOutline) {
            const double width = StrokeWidthForScale(aOptions.StrokeWidth, aScale);
            StrokePath(aPainter, aClosed, aOptions.FillColor, width);
            StrokePath(aPainter, aOpen, aOptions.FillColor, width);
        }
    } else {
        // Every mode left here except winding uses odd-even. Two overlapping contours of the same
        // direction stay solid with winding, but leave a hole with odd-even. The rule is set on
        // the caller's own paths.
        const Qt::FillRule rule =
            aOptions.GlyphOutlineMode == gomFMX_Winding ? Qt::WindingFill : Qt::OddEvenFill;
        aClosed.setFillRule(rule);
        aOpen.setFillRule(rule);
        if (aOptions.FillOutline) {
            aPainter.fillPath(FinelyFlattened(aClosed), ToColor(aOptions.FillColor));
            // Filling a path closes its open contours implicitly, so these are filled only in edit
            // mode and when the options ask for closing.
            if (aOptions.EditMode && aOptions.OpenContourMode == ocmClose)
                aPainter.fillPath(FinelyFlattened(aOpen), ToColor(aOptions.FillColor));
        }
    }
    // Drawn after the fill so that the line stays visible on top of it. Open contours get a line
    // only in edit mode.
    if (aOptions.DrawLine) {
        const double width = StrokeWidthForScale(aOptions.PenWidth, aScale);
        StrokePath(aPainter, aClosed, aOptions.LineColor, width);
        if (aOptions.EditMode) StrokePath(aPainter, aOpen, aOptions.LineColor, width);
    }
}

void CheckOutlineMode(const TOutlineDrawOptions& aOptions) {
    // The range test relies on gomFMX_OpenContours being the last valid value of the enumeration.
    if (aOptions.GlyphOutlineMode == gomNotInitialized ||
        aOptions.GlyphOutlineMode > gomFMX_OpenContours)
        throw Exception(QStringLiteral("Invalid GlyphOutlineMode"));
}

void RenderPaths(QImage& aCanvas, QPainterPath& aClosed, QPainterPath& aOpen,
                 const TOutlineDrawOptions& aOptions,
                 const TOutlinePositionScaleTransformData& aTransform,
                 const std::vector<TNode>& aNodes) {
    // Comes before the size test, so an invalid mode throws even for an empty canvas.
    CheckOutlineMode(aOptions);
    if (aCanvas.width() == 0 || aCanvas.height() == 0) return;
    QPainter painter(&aCanvas);
    painter.setRenderHint(QPainter::Antialiasing);
    const TCM matrix = aTransform.Matrix();
    // Each step paints over the ones before it, so this order puts the guides behind the glyph and
    // the nodes on top of everything.
    DrawBackground(painter, aOptions);
    DrawGlyphGuides(painter, aOptions, matrix);
    FillAndStrokePaths(painter, aClosed, aOpen, aOptions, aTransform.Scale);
    DrawUnderlineAndStrikethrough(painter, aOptions, matrix);
    DrawNodes(painter, aOptions, aNodes);
}

// The document's user space is font units with y pointing down from the
// baseline, so it is scaled uniformly and not flipped. False when the document
// is empty, above the size limit or refused by the renderer.
bool RenderSvgDocument(QPainter& aPainter, TStream& aSVGStream, int32_t aUpem,
                       const TOutlinePositionScaleTransformData& aTransform) {
    const int64_t size = aSVGStream.Size();
    // The size is tested before the buffer is allocated, so an oversized document costs no memory
    // here.
    if (size <= 0 || size > kMaxSvgGlyphDocumentSize || aUpem <= 0) return false;
    QByteArray document(qsizetype(size), Qt::Uninitialized);
    aSVGStream.SetPosition(0);
    aSVGStream.ReadBuffer(document.data(), size);
    QSvgRenderer renderer(document);
    if (!renderer.isValid()) return false;
    // Replaces the document's own view box with the em square. As the target rectangle below is
    // the same square, one user unit is one font unit.
    renderer.setViewBox(QRectF(0, 0, aUpem, aUpem));
    aPainter.save();
    // The origin is in pixels, so it has to be applied before the scale; the other way round it
    // would be scaled as well. At scale 0.05 an em of 1000 units covers 50 pixels.
    aPainter.translate(aTransform.Origin);
    aPainter.scale(aTransform.Scale, aTransform.Scale);
    renderer.render(&aPainter, QRectF(0, 0, aUpem, aUpem));
    aPainter.restore();
    return true;
}

}  // namespace

TCM TOutlinePositionScaleTransformData::Matrix() const {
    TCM matrix;
    IdentityMatrix(matrix);
    MatrixTranslate(matrix, Origin.x(), Origin.y());
    // The negative factor turns the font's upward y axis into the image's downward one.
    // RenderSvgDocument uses the same origin and scale without the sign.
    MatrixScale(matrix, Scale, -Scale);
    return matrix;
}

// Below a scale of 0.25 the width shrinks in proportion, and the factor 4 makes both branches meet
// at 0.25. A width of 8 gives 4 at scale 0.125; results under one pixel are raised to 1.
double StrokeWidthForScale(double aWidth, double aScale) {
    const double width = aScale < 0.25 ? aScale * 4 * aWidth : aWidth;
    return std::max(1.0, width);
}

void DrawOutlineElements(QImage& aCanvas, const TOutlineElements& aElements,
                         TOutlineDrawOptions aOutlineDrawOptions,
                         TOutlinePositionScaleTransformData aTransform) {
    QPainterPath closed;
    QPainterPath open;
    const TCM matrix = aTransform.Matrix();
    // The matrix is applied while the paths are built, so from here on they are in device pixels
    // and the painter needs no transform.
    aElements.AddToPath(closed, open, aOutlineDrawOptions, matrix);
    std::vector<TNode> nodes;
    if (aOutlineDrawOptions.ShowNodes) nodes = CollectNodes(aElements, matrix);
    RenderPaths(aCanvas, closed, open, aOutlineDrawOptions, aTransform, nodes);
}

void RenderOutlinePaths(QImage& aCanvas, QPainterPath& aClosed, QPainterPath& aOpen,
                        const TOutlineDrawOptions& aOutlineDrawOptions,
                        const TOutlinePositionScaleTransformData& aTransform) {
    // Bare paths don't tell on-curve from off-curve points, so no node markers are drawn, even
    // with ShowNodes set.
    RenderPaths(aCanvas, aClosed, aOpen, aOutlineDrawOptions, aTransform, {});
}

void DrawBackground(QPainter& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions) {
    if (!aOutlineDrawOptions.FillBackground) return;
    const QPaintDevice* device = aCanvas.device();
    const QRectF whole(0, 0, device->width(), device->height());
    aCanvas.save();
    // Source mode replaces the old pixels, alpha included, so a translucent background doesn't mix
    // with what the image held before. The tag colours below are blended over it.
    aCanvas.setCompositionMode(QPainter::CompositionMode_Source);
    aCanvas.fillRect(whole, ToColor(aOutlineDrawOptions.BackgroundColor));
    aCanvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double centre = whole.width() / 2;
    // With layer tags the left half shows the glyph's tag and the right half the layer's;
    // otherwise the glyph's tag covers the whole area. A colour of 0 means no tag. The split may
    // fall within a pixel: a width of 101 gives 50.5.
    if (aOutlineDrawOptions.IncludeLayerTag) {
        if (aOutlineDrawOptions.GlyphTagColor != 0)
            aCanvas.fillRect(QRectF(0, 0, centre, whole.height()),
                             ToColor(aOutlineDrawOptions.GlyphTagColor));
        if (aOutlineDrawOptions.LayerTagColor != 0)
            aCanvas.fillRect(QRectF(centre, 0, whole.width() - centre, whole.height()),
                             ToColor(aOutlineDrawOptions.LayerTagColor));
    } else if (aOutlineDrawOptions.GlyphTagColor != 0) {
        aCanvas.fillRect(whole, ToColor(aOutlineDrawOptions.GlyphTagColor));
    }
    aCanvas.restore();
}

void DrawGlyphGuides(QPainter& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                     const TCM& aMatrix) {
    const TOutlineDrawOptions& o = aOutlineDrawOptions;
    if (!o.ShowMetrics) return;
    const QPaintDevice* device = aCanvas.device();
    const QRectF r(0, 0, device->width(), device->height());
    const QPointF p = Device(aMatrix, o.SlantOffset, 0);
    // Guides lean with the slant about the glyph origin on the baseline.
    const double t = std::tan(o.SlantAngle * std::numbers::pi / 180);
    // Maps x to x + t * (y - p.y) and keeps y, so points on the baseline don't move. With an angle
    // of -12 degrees t is about -0.21, and a point 100 pixels above the baseline moves about 21
    // pixels to the right.
    const QTransform shear(1, 0, t, 1, -p.y() * t, 0);
    const QPen thin(ToColor(o.LineColor), 0.1);
    aCanvas.save();
    if (o.AdvanceWidth != 0) {
        const QPointF q = Device(aMatrix, double(o.SlantOffset) + o.AdvanceWidth, 0);
        QPainterPath shade;
        // Shades what lies left of the origin and right of the advance width. The extra 50000
        // pixels keep the outer edges off the canvas once the rectangles are sheared.
        shade.addRect(QRectF(QPointF(r.left() - 50000, r.top()), QPointF(p.x(), r.bottom())));
        shade.addRect(QRectF(QPointF(q.x(), r.top()), QPointF(r.right() + 50000, r.bottom())));
        // Clamped at zero, as a dark channel such as 20 would otherwise become -10.
        const auto darker = [](int aChannel) { return std::max(0, aChannel - 30); };
        const QColor bg = QColor::fromRgba(o.BackgroundColor);
        QColor shadeColor(darker(bg.red()), darker(bg.green()), darker(bg.blue()));
        shadeColor.setAlphaF(0.4f);
        aCanvas.fillPath(shear.map(shade), shadeColor);
    } else {
        // Without an advance width there is no right edge to shade up to, so the whole cell gets a
        // faint tint and only the origin is marked, by the right edge of the sheared rectangle.
        aCanvas.fillRect(r, ToColor(o.LineColor, 0.04));
        QPainterPath left;
        left.addRect(QRectF(QPointF(r.left() - 50000, r.top()), QPointF(p.x(), r.bottom())));
        aCanvas.strokePath(shear.map(left), thin);
    }
    aCanvas.setPen(thin);
    // The baseline needs no shear, since the shear leaves it where it is.
    aCanvas.drawLine(QPointF(r.left(), p.y()), QPointF(r.right(), p.y()));
    aCanvas.restore();
}

// Draws the background and guides alone and, unlike the outline functions, doesn't check
// GlyphOutlineMode.
void DrawColorGlyphFrame(QImage& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                         const TOutlinePositionScaleTransformData& aTransform) {
    if (aCanvas.width() == 0 || aCanvas.height() == 0) return;
    QPainter painter(&aCanvas);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawBackground(painter, aOutlineDrawOptions);
    DrawGlyphGuides(painter, aOutlineDrawOptions, aTransform.Matrix());
}

bool DrawSvgGlyph(QImage& aCanvas, TStream& aSVGStream, int32_t aUpem,
                  const TOutlinePositionScaleTransformData& aTransform,
                  const TOutlineDrawOptions& aOutlineDrawOptions) {
    if (aCanvas.width() == 0 || aCanvas.height() == 0) return false;
    QPainter painter(&aCanvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The cell keeps its background and guides even when the document cannot be
    // drawn, so a glyph without a drawable document shows an empty frame.
    DrawBackground(painter, aOutlineDrawOptions);
    DrawGlyphGuides(painter, aOutlineDrawOptions, aTransform.Matrix());
    return RenderSvgDocument(painter, aSVGStream, aUpem, aTransform);
}

// --- TBitmapPool -------------------------------------------------------------------

struct TBitmapPool::TBitmapPoolObject {
    // Set while a caller holds the bitmap; LookUp neither evicts nor hands out such an entry.
    bool fLocked = false;
    bool fFlush = false;
    QImage fBitmap;
    bool Available() const { return !fLocked && !fFlush; }
};

TBitmapPool& TBitmapPool::Instance() {
    // The language initializes this once, on first use, even when several threads arrive together.
    static TBitmapPool pool;
    return pool;
}

// The caller must hold fLock. The list runs from the most to the least recently handed out, so
// eviction and reuse start at the end. A null result tells LockBitmapBySize to add a new bitmap.
QImage* TBitmapPool::LookUp(int32_t aWidth, int32_t aHeight) {
    for (qsizetype i = qsizetype(fList.size()) - 1; i >= 0; --i)
        if (fList[size_t(i)]->fFlush && !fList[size_t(i)]->fLocked) fList.erase(fList.begin() + i);
    // Trimming starts above the limit but goes on until the size is below it, leaving room for one
    // more: with a limit of 5, a list of 6 shrinks to 4. Locked entries are passed over, so the
    // list can stay longer.
    if (qsizetype(fList.size()) > fMaxPoolSize)
        for (qsizetype i = qsizetype(fList.size()) - 1;
             i >= 0 && qsizetype(fList.size()) >= fMaxPoolSize; --i)
            if (!fList[size_t(i)]->fLocked) fList.erase(fList.begin() + i);
    const auto takeToFront = [this](size_t aIndex) {
        // Only the owning pointer moves, never the entry, so the address of its bitmap stays the
        // same. UnlockBitmap finds the entry by that address.
        std::unique_ptr<TBitmapPoolObject> entry = std::move(fList[aIndex]);
        fList.erase(fList.begin() + qsizetype(aIndex));
        entry->fLocked = true;
        QImage* bitmap = &entry->fBitmap;
        fList.insert(fList.begin(), std::move(entry));
        return bitmap;
    };
    // A bitmap of the right size is handed out with its old pixels, so the caller has to paint or
    // clear all of it.
    for (size_t i = 0; i < fList.size(); ++i)
        if (fList[i]->Available() && fList[i]->fBitmap.width() == aWidth &&
            fList[i]->fBitmap.height() == aHeight)
            return takeToFront(i);
    // While there is room a new bitmap is preferred, which keeps the other sizes for later
    // requests.
    if (qsizetype(fList.size()) < fMaxPoolSize) return nullptr;
    for (qsizetype i = qsizetype(fList.size()) - 1; i >= 0; --i)
        if (fList[size_t(i)]->Available()) {
            // The pool is full, so the least recently used free entry gets a new image of the
            // wanted size; its pixels are uninitialized.
            fList[size_t(i)]->fBitmap =
                QImage(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
            return takeToFront(size_t(i));
        }
    // All entries are in use; the caller then adds one beyond the limit, and a later call trims
    // the list.
    return nullptr;
}

QImage* TBitmapPool::LockBitmapBySize(int32_t aWidth, int32_t aHeight) {
    {
        std::lock_guard lock(fLock);
        if (QImage* found = LookUp(aWidth, aHeight)) return found;
    }
    // The bitmap is allocated without holding the mutex, so other threads aren't kept waiting. Two
    // threads may both miss and each add an entry.
    auto entry = std::make_unique<TBitmapPoolObject>();
    entry->fBitmap = QImage(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
    // Locked before it enters the list, so no other thread can take it.
    entry->fLocked = true;
    QImage* bitmap = &entry->fBitmap;
    std::lock_guard lock(fLock);
    fList.insert(fList.begin(), std::move(entry));
    return bitmap;
}

// Releases the entry but keeps its bitmap for reuse. A pointer that isn't in the pool is ignored.
void TBitmapPool::UnlockBitmap(const QImage* aBitmap) {
    std::lock_guard lock(fLock);
    for (const auto& entry : fList)
        if (&entry->fBitmap == aBitmap) {
            entry->fLocked = false;
            return;
        }
}

qsizetype TBitmapPool::Count() const {
    std::lock_guard lock(fLock);
    return qsizetype(fList.size());
}

bool TBitmapPool::IsLocked(qsizetype aIndex) const {
    std::lock_guard lock(fLock);
    // An index outside the list throws std::out_of_range.
    return fList.at(size_t(aIndex))->fLocked;
}

// The mutex is released on return, so the pointer holds only until the entry is evicted or the
// pool cleared.
const QImage* TBitmapPool::BitmapAt(qsizetype aIndex) const {
    std::lock_guard lock(fLock);
    return &fList.at(size_t(aIndex))->fBitmap;
}

// Destroys locked entries as well, so no caller may still be using a bitmap from the pool.
void TBitmapPool::Clear() {
    std::lock_guard lock(fLock);
    fList.clear();
}

// Defined here because the list's owning pointers need the complete TBitmapPoolObject to destroy
// it, and that type is complete only in this file.
TBitmapPool::TBitmapPool() = default;
TBitmapPool::~TBitmapPool() = default;

}  // namespace qm
