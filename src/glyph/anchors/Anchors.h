#pragma once

#include <QString>
#include <cstdint>

#include "core/ObjectEx.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/Matrix.h"
#include "outline/FixedSizePool.h"
#include "rtl/ObjectList.h"

// Attachment anchors: one point per ligature component and the named classes
// that pair base anchors with mark anchors. Coordinates are 16-bit font units;
// every change that could leave that range is clamped, so an anchor never
// wraps round to the opposite side of the glyph.

namespace qm {

class TStream;

// Pooled: reading a font's positioning makes one per anchor of every glyph.
class TOTGPOSAnchor : public TObjectEx, public TPooledObject {
public:
    // An empty slot: a ligature component without this anchor.
    bool fIsNULL = false;
    int16_t fXCoord = 0;
    int16_t fYCoord = 0;
    TAnchorFlags fFlags;
    int32_t fRefCount = 0;

    // The point, the NULL flag; neither the flags nor the reference count.
    void Assign(const TOTGPOSAnchor& aSource);
    static bool IsDefined(const TOTGPOSAnchor* aAnchor) {
        return aAnchor != nullptr && !aAnchor->fIsNULL;
    }
    // NULL anchors match each other whatever their coordinates.
    bool Matches(const TOTGPOSAnchor* aObject) const;
    bool SameCoord(int32_t aXCoord, int32_t aYCoord) const;
    // This point minus aAnchor's.
    TPoint Diff(const TOTGPOSAnchor& aAnchor) const;
    // Sets the point, clamped to the 16-bit range.
    void SetCoord(int64_t aXCoord, int64_t aYCoord);
    // Rounds the point half to even, clamped to the 16-bit range.
    void SetCoordRounded(double aXCoord, double aYCoord);

    // Locked anchors do not move.
    void Move(double aDiffX, double aDiffY);
    void Move(const TPoint& aDiff) { Move(double(aDiff.X), double(aDiff.Y)); }
    void TransMatrix(const TCM& aMatrix);

    void Lock(bool aLock);
    void UsedByOther() { fFlags.Include(afUsedBy); }
    void AutoAttached() { fFlags.Include(afInherited); }
    bool Locked() const { return fFlags.Contains(afLocked); }
    bool UsedBy() const { return fFlags.Contains(afUsedBy); }
    bool AutoAttach() const { return fFlags.Contains(afInherited); }
    bool WasInherited() const { return fFlags.Contains(afWasInherited); }
    // Keeps only the memory that the anchor was inherited.
    void ClearInternalFlags();
    void Ref() { ++fRefCount; }
    void ClearReferences() { fRefCount = 0; }

    // The OpenType anchor table, format 1.
    void SaveToStream(TStream& aStream) const;
    // Formats 1 to 3; the contour point of format 2 is skipped, the device
    // tables of format 3 are not followed.
    void LoadFromStreamInternal(TStream& aStream);
    void SaveToStreamProject(TStream& aStream) const;
    void LoadFromStreamProject(TStream& aStream);
    void SaveToStreamGY14(TStream& aStream) const;
    void LoadFromStreamGY14(TStream& aStream);
};

// The anchors of one layer by ligature component; empty slots are NULL anchors.
class TOTGPOSAnchorList : public TObjectList<TOTGPOSAnchor> {
public:
    // The entry at aIndex (nil out of range) and whether it is defined.
    bool ValidAnchor(qsizetype aIndex, TOTGPOSAnchor*& aAnchor) const;
    bool ValidAnchor(qsizetype aIndex) const;
    TOTGPOSAnchor* FindAnchor(qsizetype aIndex) const;
    // Appends NULL anchors up to aIndex and makes that entry defined.
    TOTGPOSAnchor* ForceAnchor(qsizetype aIndex);
    void DeleteAnchor(qsizetype aIndex);
    // Drops NULL entries from the end.
    void Compact();
    bool ContainsExistingAnchors() const;
    bool Matches(const TOTGPOSAnchorList* aObject) const;
    void Assign(const TOTGPOSAnchorList& aSource);
    void LockAnchors(bool aLock);
    void ClearInternalFlags();
    void ClearReferences();
    void TransMatrix(const TCM& aMatrix);
    void ReferenceAnchor(qsizetype aComponentIndex);
    // ReferenceAnchor for each of the first aCount components in one walk.
    void ReferenceFirstAnchors(qsizetype aCount);
    void RemoveInheritedAnchors();

    void LoadFromStreamLegacyV1(TStream& aStream);
    void LoadFromStreamLegacyV2(TStream& aStream);
    void SaveToStream(TStream& aStream) const;
    void LoadFromStream(TStream& aStream);
    void SaveToStreamGY14(TStream& aStream) const;
    // Appends to what the list holds.
    void LoadFromStreamGY14(TStream& aStream);
};

class TAnchorClass {
public:
    TAnchorClass();
    // Named at once: the default name is not made (its serial is still taken).
    explicit TAnchorClass(const QString& aName);
    virtual ~TAnchorClass() = default;

    bool fIsCursive = false;
    int32_t fRefCount = 0;
    // The index in the owning class list.
    int32_t fId = 0;

    const QString& Name() const { return fName; }
    void SetName(const QString& aName) { fName = aName; }
    void Reference() { ++fRefCount; }
    void ClearReferences() { fRefCount = 0; }
    void ForceValidName();
    // "Entry", "Exit", "Mark" or "Base".
    QString TypeName(bool aMark) const;

protected:
    QString fName;
};

// The single entry and exit class of a font.
class TAnchorClassCursive : public TAnchorClass {
public:
    TAnchorClassCursive();
};

}  // namespace qm
