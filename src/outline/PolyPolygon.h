#pragma once

#include <cstdint>
#include <vector>

#include "fontdata/types/Geometry.h"

namespace qm {

class TContour;

// Flattens quadratic contours into integer polygons on a device raster: all
// polygons one after another in PolysArray, their point counts in
// PolyCountsArray. The transformation fields below map font units to device
// pixels (y grows downwards there).
class TPolyPolyGon {
public:
    TPolyPolyGon() = default;

    void Clear();
    // Appends the flattened polygon of a quadratic contour. Curves are divided
    // until their chords are no longer than 1 / max(Scale, MinScale) pixels or
    // they turn by less than 0.003 radians.
    void AddOutlines(const TContour& TheContour, double Scale);
    // The exact box of the flattened contour in font orientation (Top is the
    // negated largest device y), from unrounded points.
    TDoubleRect CalculateBoundingRect(const TContour& TheContour);
    // Repeats the first stored point at the end and counts it in the last polygon.
    void CloseOutline();

    // The polygon at aIndex as a range of PolysArray.
    int32_t PolygonStart(int32_t aIndex) const;

    bool CalculateExactBounding = false;
    bool StartCalculateBoundingRect = false;
    int32_t FBufferSize = 0;
    int32_t NumberOfPoints = 0;
    int32_t NumberOfContours = 0;
    int32_t tmpNumberOfPoints = 0;
    TCoordinatePoint PreviousPoint;
    double MinX = 0;
    double MinY = 0;
    double MaxX = 0;
    double MaxY = 0;
    double MinScale = 1.0;
    std::vector<TPoint> PolysArray;
    std::vector<int32_t> PolyCountsArray;

    TPoint Origin;
    double Scale = 1.0;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    double xscale = 1.0;
    double yscale = 1.0;
    double scale01 = 0;
    double scale10 = 0;
    TRect DestRect;

private:
    // Font units to device coordinates, unrounded.
    TCoordinatePoint Transform(const TCoordinatePoint& aPoint) const;
    void StorePoint(const TCoordinatePoint& aDevicePoint);
    void BoundPoint(const TCoordinatePoint& aDevicePoint);
    // Walks the contour, handing every flattened point to aEmit.
    template <typename Emit>
    void Flatten(const TContour& TheContour, double aStepScale, Emit&& aEmit);
};

}  // namespace qm
