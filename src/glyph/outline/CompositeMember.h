#pragma once

#include <cstdint>
#include <vector>

#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/Matrix.h"
#include "outline/FixedSizePool.h"

namespace qm {

class TBaseLayer;
class TGlyphContainer;
class TOutlineContours;
class TStream;

// Components may nest, but a font read from a file can chain glyphs arbitrarily
// deep or make them use each other. Every walk over components holds one of
// these per level; beyond kMaxComponentDepth levels it raises FontException
// instead of running the stack out.
inline constexpr int kMaxComponentDepth = 100;
class TComponentWalkGuard {
public:
    TComponentWalkGuard();
    ~TComponentWalkGuard();
    TComponentWalkGuard(const TComponentWalkGuard&) = delete;
    TComponentWalkGuard& operator=(const TComponentWalkGuard&) = delete;
};

// Another glyph of the same font placed inside an outline, with the TrueType
// composite flags that travel with it.
class TCompositeMember : public TPooledObject {
public:
    TCompositeMember() = default;

    TGlyphContainer* Glyph() const { return fGlyph; }
    void SetGlyph(TGlyphContainer* aGlyph) { fGlyph = aGlyph; }
    // Also remembers the glyph's current index in GlyphIndexOrg.
    void AssignGlyph(TGlyphContainer* aGlyph);

    uint16_t GlyphIndexOrg = 0;
    bool AreXYValues = true;
    bool UseRound = false;
    bool UseMetrics = false;
    // x' = xScale*x + scale10*y + offsetX, y' = scale01*x + yScale*y + offsetY.
    double xScale = 1;
    double yScale = 1;
    double scale01 = 0;
    double scale10 = 0;
    double offsetX = 0;
    double offsetY = 0;
    // Point matching: point Match1 of the composite so far meets point Match2 of
    // the member. Point numbers are 16-bit in glyf data and kept so.
    uint16_t Match1 = 0;
    uint16_t Match2 = 0;
    bool OverlapCompound = false;
    bool ScaledComponentOffset = false;
    bool UnscaledComponentOffset = false;
    bool OppositeDirection = false;

    TCM Matrix() const;
    void SetMatrix(const TCM& aMatrix);

    // Glyph index, matrix and direction; not the glyph and not the TrueType flags.
    void Assign(const TCompositeMember& aSource);
    // Assign, then the same glyph object.
    void AssignEx(const TCompositeMember& aSource);
    bool Equals(const TCompositeMember& aOther) const;
    bool SameScale(const TCompositeMember& aOther) const;
    bool IdentityMatrix() const;
    bool Is2By2() const;
    bool IsScaled() const;
    bool ScaleOutOfBounds() const;
    bool OutOfBounds() const;

    void Move(double aDiffX, double aDiffY);
    void Reset();
    void RoundOffset();
    void RoundOffsetEx(int32_t aDecimals);
    // The member's own transform acts first, then aMatrix.
    void TransMatrix(const TCM& aMatrix);
    // As TransMatrix, keeping xScale and yScale: the referenced glyph is scaled
    // by itself in whole-font scaling.
    void TransMatrixEx(const TCM& aMatrix);

    // The referenced glyph's contours at aBaseLayer, placed by Matrix and
    // reversed for OppositeDirection.
    void ConvertCompositeIndexToSimpleEx(TOutlineContours& aOutlineContours,
                                         const TBaseLayer* aBaseLayer) const;

    // Legacy 62-byte project record.
    void LoadFromStream(TStream& aStream);
    // Glyph index (int32), 9 matrix doubles, direction byte.
    void LoadFromStreamEx(TStream& aStream);
    void SaveToStreamEx(TStream& aStream) const;
    // Glyph name, 9 matrix doubles, direction byte.
    void SaveToStreamUniversal(TStream& aStream) const;

private:
    TGlyphContainer* fGlyph = nullptr;
};

// The members of one outline in element order; does not own them.
class TOutlineComponents : public std::vector<TCompositeMember*> {
public:
    qsizetype Count() const { return qsizetype(size()); }
    TCompositeMember* Items(qsizetype aIndex) const;

    TInterpolationIssues Compatible(const TOutlineComponents& aOutlineComponents) const;
    TInterpolationIssuesExtended CompatibleExtended(
        const TOutlineComponents& aOutlineComponents) const;
    void ResetUseMyMetrics();
};

}  // namespace qm
