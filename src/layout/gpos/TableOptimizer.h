#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/types/SfntRecords.h"
#include "outline/FixedSizePool.h"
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

// An offset too large for its field. It tells which lookup's sub-table
// holds the field, as far as the optimiser's caller said (SetOwner).
class TableOptimizerOffsetException : public Exception {
public:
    explicit TableOptimizerOffsetException(const QString& aMessage, int32_t aOwner = -1)
        : Exception(aMessage), fOwner(aOwner) {}
    QString ClassName() const override { return QStringLiteral("TableOptimizerOffsetException"); }
    // The caller's number for what was written when the piece was registered
    // (the table writer: the lookup's index in its table); -1 unknown.
    int32_t Owner() const { return fOwner; }
    void SetOwner(int32_t aOwner) { fOwner = aOwner; }
    // The written lookup's type number in its table; 0 unknown.
    int LookupType() const { return fLookupType; }
    void SetLookupType(int aType) { fLookupType = aType; }

private:
    int32_t fOwner;
    int fLookupType = 0;
};

// One piece and the offset field that points to it. Pooled: a table's
// anchors alone make thousands.
class TTableOptimizerBase : public TObjectEx, public TPooledObject {
public:
    TTableOptimizerBase(TOffsetFormat aOffsetFormat, int64_t aPosition, int64_t aSubOffset)
        : fOffsetFormat(aOffsetFormat), fPosition(aPosition), fSubOffset(aSubOffset) {}
    // Bytes() may refer to the piece's own storage.
    TTableOptimizerBase(const TTableOptimizerBase&) = delete;
    TTableOptimizerBase& operator=(const TTableOptimizerBase&) = delete;

    QByteArray& Bytes() { return fStream; }
    const QByteArray& Bytes() const { return fStream; }
    // Three words as the bytes, kept in the piece itself: anchors come by the
    // thousand, and a byte array of their own each costs an allocation.
    // Copies of Bytes() then must not outlive the piece.
    void SetThreeWords(uint16_t aFirst, uint16_t aSecond, uint16_t aThird);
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
    // Whose sub-table registered the piece (TTableOptimizer::SetOwner).
    int32_t Owner() const { return fOwner; }
    void SetOwner(int32_t aOwner) { fOwner = aOwner; }
    virtual bool IsRecursive() const { return false; }

    // Same size and same bytes.
    virtual bool Matches(const TTableOptimizerBase& aEntry) const;

private:
    QByteArray fStream;
    char fWords[6] = {};
    TOffsetFormat fOffsetFormat;
    int64_t fPosition;
    int64_t fSubOffset;
    int64_t fOffset = 0;
    TTableOptimizerBase* fUse = nullptr;
    int32_t fOwner = -1;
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
    // Equal for pieces that SameEx finds equal; the finer, the fewer pieces
    // are compared. This one is the class alone.
    virtual size_t SameHash() const;
    // Places the piece at the stream's position.
    void SaveToStream(TStream& aStream);

private:
    friend class TRecursiveRefs;
    bool fComplex = false;
    size_t fRefsHash = 0;  // SameHash when it joined the shared pieces
};

// The structured pieces that others may share, found by SameHash: no two of
// them are equal (a piece equal to one of them shares it instead of joining),
// so the one a new piece finds equal is the only one.
class TRecursiveRefs {
public:
    void Add(TTableOptimizerRecursive* aEntry);
    void Remove(TTableOptimizerRecursive* aEntry);
    void Clear() { fByHash.clear(); }
    // The other structured piece that aEntry finds equal.
    bool FindSame(const TTableOptimizerRecursive* aEntry, TTableOptimizerRecursive*& aSame) const;

private:
    std::unordered_map<size_t, std::vector<TTableOptimizerRecursive*>> fByHash;
};

// A structured piece with child pieces that the optimiser owns and places.
class TTableOptimizerRefs : public TTableOptimizerRecursive {
public:
    using TTableOptimizerRecursive::TTableOptimizerRecursive;
    std::vector<TTableOptimizerBase*>& BaseRefs() { return fBaseRefs; }
    const std::vector<TTableOptimizerBase*>& BaseRefs() const { return fBaseRefs; }
    // Count, then one placeholder per child, each child told where its field is.
    void WriteContent(TStream& aStream) override;
    // Exactly the same class and children matching one by one.
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;
    size_t SameHash() const override;

protected:
    void WriteChildPlaceholder(TStream& aStream, TTableOptimizerBase* aChild);

private:
    std::vector<TTableOptimizerBase*> fBaseRefs;
};

// One ligature caret as the GDEF writer computes it: the X coordinate and,
// in a variable font, the delta-set indexes of its variation.
struct TLigatureCaret {
    int16_t Coord = 0;
    uint16_t DeltaSetOuterIndex = 0xFFFF;
    uint16_t DeltaSetInnerIndex = 0xFFFF;
    bool HasVariation() const { return DeltaSetOuterIndex != 0xFFFF; }
    bool operator==(const TLigatureCaret&) const = default;
};
using TLigatureCarets = std::vector<TLigatureCaret>;

// CaretValueFormat3: a coordinate and a device offset to its VariationIndex.
class TTableOptimizerCaretFmt3 : public TTableOptimizerRecursive {
public:
    TTableOptimizerCaretFmt3(int64_t aPosition, int64_t aSubOffset, int16_t aCoord)
        : TTableOptimizerRecursive(ofuint16, aPosition, aSubOffset), fCoord(aCoord) {}
    int16_t Coord() const { return fCoord; }
    TTableOptimizerBase* Variation() const { return fVariation; }
    void SetVariation(TTableOptimizerBase* aVariation) { fVariation = aVariation; }
    void WriteContent(TStream& aStream) override;
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;
    size_t SameHash() const override;

private:
    int16_t fCoord;
    TTableOptimizerBase* fVariation = nullptr;
};

// A LigGlyph of the GDEF ligature caret list: one caret per ligature component boundary.
class TTableOptimizerLigatureGlyph : public TTableOptimizerRefs {
public:
    TTableOptimizerLigatureGlyph(TOffsetFormat aOffsetFormat, int64_t aPosition, int64_t aSubOffset,
                                 TLigatureCarets aCarets)
        : TTableOptimizerRefs(aOffsetFormat, aPosition, aSubOffset), fCarets(std::move(aCarets)) {
        SetComplex(true);
    }
    const TLigatureCarets& Carets() const { return fCarets; }
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;
    size_t SameHash() const override;

private:
    TLigatureCarets fCarets;
};

// One condition of a feature variation: an axis range in normalised coordinates.
struct TFeatVarCondition {
    uint16_t AxisIndex = 0;
    double MinValue = 0;
    double MaxValue = 0;
};
using TFeatVarConditions = std::vector<TFeatVarCondition>;

// One feature table substitution: the feature by index and its alternate table.
struct TFeatVarSubstitution {
    uint16_t FeatureIndex = 0;
    std::vector<uint16_t> LookupIndices;
    QByteArray FeatureParams;  // empty: the alternate feature has no parameters
    bool operator==(const TFeatVarSubstitution&) const = default;
};
using TFeatVarSubstitutions = std::vector<TFeatVarSubstitution>;

// A ConditionSet; its conditions are 32-bit children.
class TTableOptimizerConditionSet : public TTableOptimizerRefs {
public:
    using TTableOptimizerRefs::TTableOptimizerRefs;
};

// A FeatureTableSubstitution; its alternate feature tables are 32-bit children.
class TTableOptimizerFeatureSubsts : public TTableOptimizerRefs {
public:
    TTableOptimizerFeatureSubsts(int64_t aPosition, int64_t aSubOffset,
                                 TFeatVarSubstitutions aSubstitutions)
        : TTableOptimizerRefs(ofuint32, aPosition, aSubOffset),
          fSubstitutions(std::move(aSubstitutions)) {
        SetComplex(true);
    }
    const TFeatVarSubstitutions& Substitutions() const { return fSubstitutions; }
    void WriteContent(TStream& aStream) override;
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;
    size_t SameHash() const override;

private:
    TFeatVarSubstitutions fSubstitutions;
};

// A LigatureSet; its Ligature tables are 16-bit children.
class TTableOptimizerLigatureSet : public TTableOptimizerRefs {
public:
    using TTableOptimizerRefs::TTableOptimizerRefs;
};

// A rule set of context rules; its rules are 16-bit children.
class TTableOptimizerRuleSet : public TTableOptimizerRefs {
public:
    using TTableOptimizerRefs::TTableOptimizerRefs;
};

// One chained context rule as written: glyph ids or class values, the input
// without its first entry, and the nested lookups as (sequence index, lookup index).
struct TChainedRuleRecord {
    std::vector<uint16_t> Backtrack;
    uint16_t InputCount = 0;
    std::vector<uint16_t> Input;
    std::vector<uint16_t> Lookahead;
    std::vector<std::pair<uint16_t, uint16_t>> Lookups;
};

// One Ligature of a LigatureSet: the ligature glyph and every component, the
// first included.
struct TLigatureRecord {
    uint16_t LigatureGlyph = 0;
    std::vector<uint16_t> Components;
};

// One anchor as a positioning sub-table writes it: the default master's
// point and, in a variable font, the delta-set indexes of its X and Y
// variations (0xFFFF: none). Null stands for a glyph without the anchor.
struct TAnchorPiece {
    bool Null = true;
    int16_t X = 0;
    int16_t Y = 0;
    uint16_t XOuter = 0xFFFF;
    uint16_t XInner = 0xFFFF;
    uint16_t YOuter = 0xFFFF;
    uint16_t YInner = 0xFFFF;
    bool HasXVariation() const { return XOuter != 0xFFFF; }
    bool HasYVariation() const { return YOuter != 0xFFFF; }
    bool operator==(const TAnchorPiece&) const = default;
};
using TAnchorPieces = std::vector<TAnchorPiece>;

// AnchorFormat3: a point and device offsets to the VariationIndex tables of
// its X and Y variations.
class TTableOptimizerAnchorFmt3 : public TTableOptimizerRecursive {
public:
    TTableOptimizerAnchorFmt3(TOffsetFormat aOffsetFormat, int64_t aPosition, int64_t aSubOffset,
                              int16_t aX, int16_t aY)
        : TTableOptimizerRecursive(aOffsetFormat, aPosition, aSubOffset), fX(aX), fY(aY) {}
    TTableOptimizerBase* VariationX() const { return fVariationX; }
    TTableOptimizerBase* VariationY() const { return fVariationY; }
    void SetVariationX(TTableOptimizerBase* aVariation) { fVariationX = aVariation; }
    void SetVariationY(TTableOptimizerBase* aVariation) { fVariationY = aVariation; }
    void WriteContent(TStream& aStream) override;
    // The same point, and byte-equal variations where this one has them.
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;
    size_t SameHash() const override;

private:
    int16_t fX;
    int16_t fY;
    TTableOptimizerBase* fVariationX = nullptr;
    TTableOptimizerBase* fVariationY = nullptr;
};

// One MarkRecord: the mark's class value and its anchor.
struct TMarkRecordPiece {
    uint16_t MarkClass = 0;
    TAnchorPiece Anchor;
    bool operator==(const TMarkRecordPiece&) const = default;
};
using TMarkRecordPieces = std::vector<TMarkRecordPiece>;

// A MarkArray: the count, then per record its class and an anchor child.
class TTableOptimizerMarkArrayTable : public TTableOptimizerRefs {
public:
    TTableOptimizerMarkArrayTable(TOffsetFormat aOffsetFormat, int64_t aPosition,
                                  int64_t aSubOffset, TMarkRecordPieces aRecords)
        : TTableOptimizerRefs(aOffsetFormat, aPosition, aSubOffset), fRecords(std::move(aRecords)) {
        SetComplex(true);
    }
    const TMarkRecordPieces& Records() const { return fRecords; }
    void WriteContent(TStream& aStream) override;
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;
    size_t SameHash() const override;

private:
    TMarkRecordPieces fRecords;
};

// A count of rows, then one anchor offset per row and column, 0 for a Null
// anchor: a BaseArray (a row per base glyph) or a LigatureAttach (a row per
// ligature component), a column per mark class.
class TTableOptimizerBaseArrayTable : public TTableOptimizerRecursive {
public:
    TTableOptimizerBaseArrayTable(TOffsetFormat aOffsetFormat, int64_t aPosition,
                                  int64_t aSubOffset, std::vector<TAnchorPieces> aRows)
        : TTableOptimizerRecursive(aOffsetFormat, aPosition, aSubOffset), fRows(std::move(aRows)) {
        SetComplex(true);
    }
    const std::vector<TAnchorPieces>& Rows() const { return fRows; }
    // One per anchor in row order; nil for a Null anchor.
    std::vector<TTableOptimizerBase*>& Anchors() { return fAnchors; }
    void WriteContent(TStream& aStream) override;
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;
    size_t SameHash() const override;

private:
    std::vector<TAnchorPieces> fRows;
    std::vector<TTableOptimizerBase*> fAnchors;
};

class TTableOptimizerLigatureAttach : public TTableOptimizerBaseArrayTable {
public:
    using TTableOptimizerBaseArrayTable::TTableOptimizerBaseArrayTable;
};

// An alternate feature table of a substitution (a plain piece).
class TTableOptimizerFeatSubst : public TTableOptimizerBase {
public:
    using TTableOptimizerBase::TTableOptimizerBase;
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
    void SetSubOffset(int64_t aSubOffset) {
        fSubOffset = aSubOffset;
        if (fShadow != nullptr) fShadow->SetSubOffset(aSubOffset);
    }
    // While set, every piece registered here is registered in aShadow too (a
    // measuring optimiser), so that what the pieces of some sub-tables take
    // alone is known from the one write that places them here.
    void SetShadow(TTableOptimizer* aShadow) { fShadow = aShadow; }
    // The pieces registered from now on belong to aOwner (the table writer
    // gives the index of the lookup it writes), so that an offset that does
    // not fit can say whose it is; -1 for none.
    void SetOwner(int32_t aOwner) {
        fOwner = aOwner;
        if (fShadow != nullptr) fShadow->SetOwner(aOwner);
    }
    // Measuring: offsets are not written, and plain pieces only take their room.
    bool DummyMode() const { return fDummyMode; }
    void SetDummyMode(bool aValue) { fDummyMode = aValue; }
    // Whether plain pieces are packed to overlap (the user's export option).
    bool CompactStorage() const { return fCompactStorage; }
    void SetCompactStorage(bool aValue) { fCompactStorage = aValue; }

    void ClearFull();
    // A measuring optimiser becomes the placing one of aStreamDest, for the
    // same sub-tables moved there by aDelta bytes from where it measured them.
    void MoveTo(TStream* aStreamDest, int64_t aDelta);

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
    // A Sequence of a multiple substitution or an AlternateSet of an
    // alternate substitution (the same on disk): the count, then the glyphs.
    uint32_t OptStoreGlyphList(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                               const std::vector<uint16_t>& aGlyphs);
    // A LigatureSet of one Ligature per record, in order; an equal earlier
    // LigatureSet is shared.
    uint32_t OptStoreLigatureSet(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                 const std::vector<TLigatureRecord>& aLigatures);
    // A ChainedSequenceRuleSet (glyph ids) or ChainedClassSequenceRuleSet
    // (class values) of one rule per record, in order; an equal earlier one is shared.
    uint32_t OptStoreChainedSequenceRuleSet(TStream& aStream, int64_t aPosition,
                                            TOffsetFormat aOffsetFormat,
                                            const std::vector<TChainedRuleRecord>& aRules);
    uint32_t OptStoreFormat2ClassSet(TStream& aStream, int64_t aPosition,
                                     TOffsetFormat aOffsetFormat,
                                     const std::vector<TChainedRuleRecord>& aRules) {
        return OptStoreChainedSequenceRuleSet(aStream, aPosition, aOffsetFormat, aRules);
    }
    void OptStoreInstantFormat2ClassSet(TStream& aStream,
                                        const std::vector<TChainedRuleRecord>& aRules);
    // A LigGlyph of the carets, in the order of the ligature's components.
    uint32_t OptStoreLigatureGlyph(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                                   const TLigatureCarets& aCarets);
    // An anchor of a glyph; nothing is registered and 0 returned for a Null
    // anchor when aAllowNull, else a Null anchor is written at (0, 0).
    uint32_t OptStoreAnchorEx(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                              const TAnchorPiece& aAnchor, bool aAllowNull);
    // A MarkArray of the records in coverage order; an equal earlier one is shared.
    uint32_t OptStoreMarkArray(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                               const TMarkRecordPieces& aRecords);
    // A BaseArray of one row per base glyph; an equal earlier one is shared.
    uint32_t OptStoreBaseArray(TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
                               const std::vector<TAnchorPieces>& aRows);
    // A LigatureAttach of one row per component; an equal earlier one is shared.
    uint32_t OptStoreLigatureAttach(TStream& aStream, int64_t aPosition,
                                    TOffsetFormat aOffsetFormat,
                                    const std::vector<TAnchorPieces>& aComponents);
    // The condition set and the feature table substitution of one feature
    // variation; both always with 32-bit offsets.
    uint32_t OptStoreFeatVarConditionSet(TStream& aStream, int64_t aPosition,
                                         const TFeatVarConditions& aConditions);
    uint32_t OptStoreFeatVarFeatureSubst(TStream& aStream, int64_t aPosition,
                                         const TFeatVarSubstitutions& aSubstitutions);

    // Places every piece into aStreamDest at its position and back-patches the offsets.
    void ProcessAll(TStream& aStreamDest, int64_t aOffset);
    // The size the placement would give, measured in dummy mode.
    int64_t StreamSize();

    static uint32_t Placeholder(TOffsetFormat aOffsetFormat);

private:
    void CheckStream(const TStream& aStream) const;
    TTableOptimizerBase* Register(std::unique_ptr<TTableOptimizerBase> aEntry);
    // A child piece: its field position and base are given when its parent is written.
    TTableOptimizerBase* RegisterChild(std::unique_ptr<TTableOptimizerBase> aEntry,
                                       const QByteArray& aBytes);
    // Registers aEntry and shares an equal earlier one; the entry itself.
    TTableOptimizerRecursive* RegisterShared(std::unique_ptr<TTableOptimizerRecursive> aEntry);
    void RemoveEntries(const std::vector<TTableOptimizerBase*>& aEntries);
    // A set of plain 16-bit children of the given bytes, shared as RegisterShared does.
    void RegisterSharedSet(std::unique_ptr<TTableOptimizerRefs> aSet,
                           std::vector<QByteArray> aChildren);
    // An anchor child of a structured piece (Null anchors are not registered).
    TTableOptimizerBase* RegisterAnchor(const TAnchorPiece& aAnchor, TOffsetFormat aOffsetFormat,
                                        int64_t aPosition, int64_t aSubOffset);
    // Registers the anchor matrix and, unless an equal one is shared, its anchors.
    uint32_t StoreAnchorMatrix(std::unique_ptr<TTableOptimizerBaseArrayTable> aEntry);
    void PlacePlain(TStream& aStream, std::vector<TTableOptimizerBase*>& aPieces);
    void PlaceCompact(TStream& aStream, std::vector<TTableOptimizerBase*>& aPieces);
    void WriteOffsets(TStream& aStream);

    int64_t fOffset = 0;
    int64_t fSubOffset = 0;
    TStream* fStreamDest = nullptr;
    TRecursiveRefs fRecursiveRefs;
    bool fDummyMode = false;
    bool fCompactStorage = false;
    TTableOptimizer* fShadow = nullptr;
    int32_t fOwner = -1;
};

}  // namespace qm
