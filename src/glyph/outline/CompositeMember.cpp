/*
 * Holds the placement of one component in a composite glyph: a 2 by 2 scale, an offset, and the
 * glyph it points to. The stream loaders fill GlyphIndexOrg and leave the glyph pointer alone, so
 * a loaded member still has to be bound through AssignGlyph before it can be flattened. Matrix and
 * SetMatrix convert between the separate fields and the matrix form that transforms, comparisons
 * and the newer stream forms work on. Flattening a component holds a depth guard while the
 * component's outline is converted. The list class compares two component lists position by
 * position for interpolation.
 */
#include "glyph/outline/CompositeMember.h"

#include <cmath>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "rtl/ObjectList.h"

namespace qm {

namespace {

// Per thread, so outlines flattened in parallel do not add to each other's depth.
thread_local int gComponentDepth = 0;

double RoundDecimals(double aValue, int32_t aDecimals) {
    const double factor = std::pow(10.0, aDecimals);
    return double(Round(aValue * factor)) / factor;
}

}  // namespace

// The test comes before the increment because a constructor that throws gets no destructor call;
// raising after it would leave the count one too high for good.
TComponentWalkGuard::TComponentWalkGuard() {
    if (gComponentDepth >= kMaxComponentDepth)
        RaiseFontExceptionFmt(QStringLiteral("Composite glyphs nested deeper than %d levels"),
                              {kMaxComponentDepth});
    ++gComponentDepth;
}

TComponentWalkGuard::~TComponentWalkGuard() {
    --gComponentDepth;
}

// Unbinding with null keeps the last GlyphIndexOrg, which SaveToStreamEx then falls back on.
void TCompositeMember::AssignGlyph(TGlyphContainer* aGlyph) {
    fGlyph = aGlyph;
    if (aGlyph != nullptr) GlyphIndexOrg = uint16_t(aGlyph->GlyphIndex());
}

TCM TCompositeMember::Matrix() const {
    return MakeMatrix(offsetX, offsetY, xScale, yScale, scale01, scale10);
}

// The offsets sit in the third column, and scale10 belongs to the x row, scale01 to the y row.
// Matrix must stay the exact inverse of this mapping.
void TCompositeMember::SetMatrix(const TCM& aMatrix) {
    xScale = aMatrix[0][0];
    scale10 = aMatrix[0][1];
    offsetX = aMatrix[0][2];
    scale01 = aMatrix[1][0];
    yScale = aMatrix[1][1];
    offsetY = aMatrix[1][2];
}

// Leaves the bound glyph and the metrics flag as they were; AssignEx takes over the glyph too.
void TCompositeMember::Assign(const TCompositeMember& aSource) {
    GlyphIndexOrg = aSource.GlyphIndexOrg;
    SetMatrix(aSource.Matrix());
    OppositeDirection = aSource.OppositeDirection;
}

void TCompositeMember::AssignEx(const TCompositeMember& aSource) {
    Assign(aSource);
    fGlyph = aSource.fGlyph;
}

// Glyphs are compared by identity; GlyphIndexOrg and OppositeDirection take no part.
bool TCompositeMember::Equals(const TCompositeMember& aOther) const {
    return fGlyph == aOther.fGlyph && SameMatrix(Matrix(), aOther.Matrix());
}

bool TCompositeMember::SameScale(const TCompositeMember& aOther) const {
    return SameValueE4(xScale, aOther.xScale) && SameValueE4(yScale, aOther.yScale) &&
           SameValueE4(scale01, aOther.scale01) && SameValueE4(scale10, aOther.scale10);
}

// Offsets are rounded to whole units first, so a shift of 0.3 still counts as identity.
bool TCompositeMember::IdentityMatrix() const {
    TCM m = MakeMatrix(double(RoundToInt64(offsetX)), double(RoundToInt64(offsetY)), xScale, yScale,
                       scale01, scale10);
    return IsIdentityMatrix(m);
}

bool TCompositeMember::Is2By2() const {
    return scale01 != 0 || scale10 != 0;
}

// The diagonal has a tolerance, the other two terms have none: an xScale of 1.000005 is unscaled,
// while a scale01 of 0.000001 is scaled.
bool TCompositeMember::IsScaled() const {
    return Is2By2() || std::abs(xScale - 1) > 1e-5 || std::abs(yScale - 1) > 1e-5;
}

bool TCompositeMember::ScaleOutOfBounds() const {
    return !IsF2Dot14(xScale) || !IsF2Dot14(yScale) || !IsF2Dot14(scale01) || !IsF2Dot14(scale10);
}

// Offsets are tested as rounded: 32767.4 fits as 32767, 32767.6 becomes 32768 and does not.
bool TCompositeMember::OutOfBounds() const {
    return ScaleOutOfBounds() || !IsInt16(RoundToInt64(offsetX)) || !IsInt16(RoundToInt64(offsetY));
}

void TCompositeMember::Move(double aDiffX, double aDiffY) {
    offsetX += aDiffX;
    offsetY += aDiffY;
}

void TCompositeMember::Reset() {
    UseMetrics = false;
    xScale = yScale = 1;
    scale01 = scale10 = offsetX = offsetY = 0;
}

void TCompositeMember::RoundOffset() {
    offsetX = double(RoundToInt64(offsetX));
    offsetY = double(RoundToInt64(offsetY));
}

// With two decimals, 12.346 becomes 1234.6, then 1235, then 12.35.
void TCompositeMember::RoundOffsetEx(int32_t aDecimals) {
    offsetX = RoundDecimals(offsetX, aDecimals);
    offsetY = RoundDecimals(offsetY, aDecimals);
}

// aMatrix is the left factor, and swapping the operands would change the resulting offset.
void TCompositeMember::TransMatrix(const TCM& aMatrix) {
    TCM result;
    MatrixMultiply(aMatrix, Matrix(), result);
    SetMatrix(result);
}

// The offsets and the off-diagonal terms take the product, while the diagonal scales are put back.
// They pass through float, so 0.1 returns as the nearest single-precision value.
void TCompositeMember::TransMatrixEx(const TCM& aMatrix) {
    const float keepX = float(xScale);
    const float keepY = float(yScale);
    TransMatrix(aMatrix);
    xScale = keepX;
    yScale = keepY;
}

// A member with no glyph adds no contours. The guard lives until the conversion returns, so
// components converted from within it count as deeper levels, and a glyph that contains itself
// ends in the depth exception. The instance owns the layer being read and must outlive the call.
void TCompositeMember::ConvertCompositeIndexToSimpleEx(TOutlineContours& aOutlineContours,
                                                       const TBaseLayer* aBaseLayer) const {
    if (fGlyph == nullptr) return;
    TComponentWalkGuard guard;
    std::unique_ptr<TLayerInstance> instance = fGlyph->Layers().InstanceNeededEx(aBaseLayer);
    instance->Layer()->Outline()->ConvertToSimple(aOutlineContours, Matrix(), OppositeDirection);
}

void TCompositeMember::LoadFromStream(TStream& aStream) {
    GlyphIndexOrg = ReadUInt16BE(aStream);
    AreXYValues = ReadByte(aStream) != 0;
    // These two bytes are read and dropped to keep the later fields at their positions.
    ReadByte(aStream);
    ReadByte(aStream);
    UseRound = ReadByte(aStream) != 0;
    UseMetrics = ReadByte(aStream) != 0;
    xScale = ReadDouble(aStream);
    yScale = ReadDouble(aStream);
    scale01 = ReadDouble(aStream);
    scale10 = ReadDouble(aStream);
    offsetX = ReadDouble(aStream);
    offsetY = ReadDouble(aStream);
    Match1 = ReadUInt16BE(aStream);
    Match2 = ReadUInt16BE(aStream);
    OverlapCompound = ReadByte(aStream) != 0;
    ScaledComponentOffset = ReadByte(aStream) != 0;
    UnscaledComponentOffset = ReadByte(aStream) != 0;
}

void TCompositeMember::LoadFromStreamEx(TStream& aStream) {
    GlyphIndexOrg = uint16_t(ReadInteger(aStream));
    SetMatrix(ReadMatrix(aStream));
    OppositeDirection = ReadByte(aStream) != 0;
}

// A bound glyph's current index wins over the stored one, which may date from before a
// renumbering.
void TCompositeMember::SaveToStreamEx(TStream& aStream) const {
    WriteInteger(aStream, fGlyph != nullptr ? fGlyph->GlyphIndex() : GlyphIndexOrg);
    WriteMatrix(aStream, Matrix());
    WriteByte(aStream, OppositeDirection ? 1 : 0);
}

// Identifies the component by name instead of index; an unbound member writes an empty name.
void TCompositeMember::SaveToStreamUniversal(TStream& aStream) const {
    WriteUnicodeString(aStream, fGlyph != nullptr ? fGlyph->Name() : QString());
    WriteMatrix(aStream, Matrix());
    WriteByte(aStream, OppositeDirection ? 1 : 0);
}

// The index is checked while still signed, since -1 cast to size_t would become a huge position.
TCompositeMember* TOutlineComponents::Items(qsizetype aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return (*this)[size_t(aIndex)];
}

// Equal counts are established first, so the later loops can index both lists. All glyphs are
// checked before any scale, so a glyph mismatch in the last component is reported ahead of a scale
// mismatch in the first. Offsets may differ freely.
TInterpolationIssues TOutlineComponents::Compatible(
    const TOutlineComponents& aOutlineComponents) const {
    if (Count() != aOutlineComponents.Count()) return {lciOutlines};
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Glyph() != aOutlineComponents.Items(i)->Glyph())
            return {lciOutlines, lciOutlineGlyphMismatch};
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->SameScale(*aOutlineComponents.Items(i))) return {lciOutlineGlyphMatrix};
    return {};
}

// Looks for two components of the same glyph that trade places. With a at 0 and b at 100 here, and
// a2 at 90 and b2 at 10 there, a moves 90, more than twice the 10 of either crossed pairing, so
// they count as swapped. With 60 and 40 the test is 60 against 80 and passes as compatible. The
// other list needs at least as many components, or Items raises; Compatible establishes that.
TInterpolationIssuesExtended TOutlineComponents::CompatibleExtended(
    const TOutlineComponents& aOutlineComponents) const {
    auto distance = [](const TCompositeMember* a, const TCompositeMember* b) {
        return std::hypot(a->offsetX - b->offsetX, a->offsetY - b->offsetY);
    };
    for (qsizetype i = 0; i < Count(); ++i)
        for (qsizetype j = i + 1; j < Count(); ++j) {
            const TCompositeMember* a = Items(i);
            const TCompositeMember* b = Items(j);
            if (a->Glyph() != b->Glyph()) continue;
            const TCompositeMember* a2 = aOutlineComponents.Items(i);
            const TCompositeMember* b2 = aOutlineComponents.Items(j);
            const double dAA = distance(a, a2);
            if (dAA > 2 * distance(a, b2) && dAA > 2 * distance(b, a2))
                return {lciOutlineGlyphSwapped};
        }
    return {};
}

void TOutlineComponents::ResetUseMyMetrics() {
    for (TCompositeMember* member : *this)
        member->UseMetrics = false;
}

}  // namespace qm
