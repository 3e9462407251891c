#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/FontDataTypes.h"
#include "rtl/Exceptions.h"
#include "rtl/ObjectList.h"

// Places the pieces that layout sub-tables point to by offset (coverage,
// class definitions, variation indexes, ...) after the sub-tables, shares
// equal structured pieces, optionally packs plain ones so that they overlap,
// and back-patches every offset.

namespace qm {

class TStream;
class TOpenTypeCoverageTable;
class TOTClassDef;
class TVarValueRecord;
class TTableOptimizer;

QM_DECLARE_EXCEPTION(TableOptimizerOffsetException, Exception);

// One piece and the offset field that points to it.
class TTableOptimizerBase : public TObjectEx {
public:
    TTableOptimizerBase(TOffsetFormat aOffsetFormat, int64_t aPosition, int64_t aSubOffset)
        : fOffsetFormat(aOffsetFormat), fPosition(aPosition), fSubOffset(aSubOffset) {}

    QByteArray& Bytes() { return fStream; }
    const QByteArray& Bytes() const { return fStream; }
    TOffsetFormat OffsetFormat() const { return fOffsetFormat; }
    int64_t Position() const { return fPosition; }
    void SetPosition(int64_t aPosition) { fPosition = aPosition; }
    int64_t SubOffset() const { return fSubOffset; }
    void SetSubOffset(int64_t aSubOffset) { fSubOffset = aSubOffset; }
    int64_t Offset() const { return fOffset; }
    void SetOffset(int64_t aOffset) { fOffset = aOffset; }
    TTableOptimizerBase* Use() const { return fUse; }
    void SetUse(TTableOptimizerBase* aUse) {
        fUse = aUse;
        fRegularCandidate = false;
    }
    bool RegularCandidate() const { return fRegularCandidate; }
    void SetRegularCandidate(bool aValue) { fRegularCandidate = aValue; }
    virtual bool IsRecursive() const { return false; }

    // Same size and same bytes.
    virtual bool Matches(const TTableOptimizerBase& aEntry) const;

private:
    QByteArray fStream;
    TOffsetFormat fOffsetFormat;
    int64_t fPosition;
    int64_t fSubOffset;
    int64_t fOffset = 0;
    TTableOptimizerBase* fUse = nullptr;
    bool fRegularCandidate = true;
};

// A structured piece: writes its own header and refers to child pieces.
class TTableOptimizerRecursive : public TTableOptimizerBase {
public:
    using TTableOptimizerBase::TTableOptimizerBase;
    bool IsRecursive() const override { return true; }
    bool Complex() const { return fComplex; }
    void SetComplex(bool aValue) { fComplex = aValue; }
    virtual void WriteContent(TStream& aStream) = 0;
    virtual bool SameEx(const TTableOptimizerRecursive& aEntry) const = 0;
    // Places the piece at the stream's position.
    void SaveToStream(TStream& aStream);

private:
    bool fComplex = false;
};

class TRecursiveRefs : public std::vector<TTableOptimizerRecursive*> {
public:
    // The first other structured piece that aEntry finds equal.
    bool FindSame(const TTableOptimizerRecursive* aEntry, TTableOptimizerRecursive*& aSame) const;
};

class TTableOptimizer : public TObjectList<TTableOptimizerBase> {
public:
    // For writing into aStreamDest; offsets without a sub-offset count from aOffset.
    TTableOptimizer(TStream* aStreamDest, int64_t aOffset, bool aCompactStorage = false);
    // For measuring: no destination.
    explicit TTableOptimizer(bool aCompactStorage = false);
    ~TTableOptimizer() override;

    int64_t Offset() const { return fOffset; }
    int64_t SubOffset() const { return fSubOffset; }
    void SetSubOffset(int64_t aSubOffset) { fSubOffset = aSubOffset; }
    bool DummyMode() const { return fDummyMode; }
    void SetDummyMode(bool aValue) { fDummyMode = aValue; }
    // Whether plain pieces are packed to overlap (the user's export option).
    bool CompactStorage() const { return fCompactStorage; }
    void SetCompactStorage(bool aValue) { fCompactStorage = aValue; }

    void ClearFull();

    // Each registration returns the placeholder the caller writes at aPosition.
    uint32_t OptStoreCoverage(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                              const TOpenTypeCoverageTable& aCoverage);
    uint32_t OptStoreClassDefinition(TStream& aStream, int64_t aPosition,
                                     TOffsetFormat aOffsetFormat, const TOTClassDef& aClassDef);
    // Register with a 16-bit offset at the stream's position and write the placeholder.
    void OptStoreInstantCoverage(TStream& aStream, const TOpenTypeCoverageTable& aCoverage);
    void OptStoreInstantClassDefinition(TStream& aStream, const TOTClassDef& aClassDef);
    uint32_t OptStoreVariationIndex(TStream& aStream, int64_t aPosition,
                                    TOffsetFormat aOffsetFormat, const TVarValueRecord& aRecord);
    // A plain piece of the given bytes.
    uint32_t OptStoreBytes(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                           const QByteArray& aBytes);
    // A structured piece: shares an equal earlier one, else it stays to be placed.
    uint32_t OptStoreRecursive(TStream& aStream, std::unique_ptr<TTableOptimizerRecursive> aEntry);

    // Places every piece into aStreamDest at its position and back-patches the offsets.
    void ProcessAll(TStream& aStreamDest, int64_t aOffset);
    // The size the placement would give, measured in dummy mode.
    int64_t StreamSize();

    static uint32_t Placeholder(TOffsetFormat aOffsetFormat);

private:
    void CheckStream(const TStream& aStream) const;
    TTableOptimizerBase* Register(std::unique_ptr<TTableOptimizerBase> aEntry);
    void PlacePlain(TStream& aStream, std::vector<TTableOptimizerBase*>& aPieces);
    void PlaceCompact(TStream& aStream, std::vector<TTableOptimizerBase*>& aPieces);
    void WriteOffsets(TStream& aStream);

    int64_t fOffset = 0;
    int64_t fSubOffset = 0;
    TStream* fStreamDest = nullptr;
    TRecursiveRefs fRecursiveRefs;
    bool fDummyMode = false;
    bool fCompactStorage = false;
};

}  // namespace qm
