#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "layout/featureset/Explorer.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/lookups/FeatureSetLookup.h"

// Mark attachment (GPOS lookup types 4, 5 and 6): a mark placed so that its
// anchor lies on an anchor of the glyph before it. The anchor points live in
// the set's glyph anchors; the sub-tables hold the classes and, per mark
// class, the anchor class that joins it to the bases. The base of these
// sub-tables also carries cursive attachment.

namespace qm {

class TAnchorClass;
class TGlyphClass;
class TGlyphClassReferenceList;
class TGlyphContainer;
class TByteReader;
class TOpenTypeCoverageTable;
class TVarAnchorSet;
class TVarAnchorSetList;
class TVariationDeltaCache;

// An anchor table as read, before it reaches the model: its point and the
// VariationIndex tables of its device offsets (0xFFFF: none).
struct TAnchorRecord {
    int16_t X = 0;
    int16_t Y = 0;
    uint16_t XOuter = 0xFFFF;
    uint16_t XInner = 0xFFFF;
    uint16_t YOuter = 0xFFFF;
    uint16_t YInner = 0xFFFF;
};

// A class of a mark or cursive sub-table in the layout explorer: "class - ..."
// on the base side, "... - class" on the mark side.
class TOTLFExplorerGPOSXXX : public TOTLFExplorerAction {
public:
    TOTLFExplorerGPOSXXX(TOTLFExplorerBase* aParent, TGlyphClass* aGlyphClassFirst,
                         const TGlyphContainer* aGlyphFirst, TGlyphClass* aGlyphClassSecond,
                         const TGlyphContainer* aGlyphSecond)
        : TOTLFExplorerAction(aParent),
          fGlyphClassFirst(aGlyphClassFirst),
          fGlyphFirst(aGlyphFirst),
          fGlyphClassSecond(aGlyphClassSecond),
          fGlyphSecond(aGlyphSecond) {}
    TGlyphClass* GlyphClassFirst() const { return fGlyphClassFirst; }
    const TGlyphContainer* GlyphFirst() const { return fGlyphFirst; }
    TGlyphClass* GlyphClassSecond() const { return fGlyphClassSecond; }
    const TGlyphContainer* GlyphSecond() const { return fGlyphSecond; }
    QString DisplayName() const override;

private:
    TGlyphClass* fGlyphClassFirst;
    const TGlyphContainer* fGlyphFirst;
    TGlyphClass* fGlyphClassSecond;
    const TGlyphContainer* fGlyphSecond;
};

// The base of cursive and mark attachment sub-tables: the classes of the
// glyphs attached to (Base) and of the glyphs that attach (Mark).
class TGPOSXXXLookupSub : public TAbstractFeatureSetLookupSub {
public:
    TGPOSXXXLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent);
    ~TGPOSXXXLookupSub() override;

    TGlyphClassReferenceList& Base() const { return *fBases; }
    TGlyphClassReferenceList& Mark() const { return *fMarks; }

    // True unless both lists hold classes.
    bool Empty() const override;
    // The glyphs of the bases times the glyphs of the marks.
    int32_t ItemCount() const override;
    int32_t OwnedItemCount() const override;
    int32_t GetMaxContext() const override { return 1; }
    void Clear() override;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    void ReferenceClasses(bool aIncludeSingle) override;
    void BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph,
                       const TGlyphClass* aGlyphClass) override;

    // The base record, then the base and the mark class lists.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;

    // The anchor table at aOffset of aParent, every count and offset checked;
    // the devices are read only in a variable font.
    TAnchorRecord ReadAnchorRecord(const TByteReader& aParent, int64_t aOffset) const;
    // Puts a read anchor into the set's glyph anchors: the default master's
    // point and, from its variations, the point on every master they reach
    // (the store asked through aDeltas, one per sub-table read).
    void DoReadAnchor(const TAnchorRecord& aRecord, TGlyphContainer* aGlyph,
                      int32_t aComponentIndex, bool aMark, TAnchorClass* aAnchorClass,
                      TVariationDeltaCache& aDeltas);
    // The same with the glyph's anchor sets found once for all its anchors.
    void DoReadAnchor(const TAnchorRecord& aRecord, TGlyphContainer* aGlyph,
                      TVarAnchorSetList& aSets, int32_t aComponentIndex, bool aMark,
                      TAnchorClass* aAnchorClass, TVariationDeltaCache& aDeltas);
    // The anchor of the glyph as the writer needs it, its variations merged
    // into the font's item variation store; Null when the glyph has none.
    TAnchorPiece AnchorPieceOf(const TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass,
                               bool aMark, int32_t aComponentIndex) const;
    // The same from the glyph's anchor sets, found once for all its classes
    // (nil: the glyph has no anchors).
    TAnchorPiece AnchorPieceOf(const TVarAnchorSetList* aSets, TAnchorClass* aAnchorClass,
                               bool aMark, int32_t aComponentIndex) const;
    // The same from the glyph's set of the anchor class (nil: none).
    TAnchorPiece AnchorPieceOfSet(TVarAnchorSet* aSet, int32_t aComponentIndex) const;

protected:
    void DoBreakClass(TGlyphClassReferenceList& aList, TGlyphClass* aClass);
    // Every glyph of the classes once, by glyph index (then by address).
    static std::vector<TGlyphContainer*> SortedGlyphs(const TGlyphClassReferenceList& aClasses);
    // The order of SortedGlyphs.
    static bool SortedBefore(const TGlyphContainer* aFirst, const TGlyphContainer* aSecond);
    // Whether aGlyph is among aSorted, a list SortedGlyphs made.
    static bool HoldsSorted(const std::vector<TGlyphContainer*>& aSorted,
                            const TGlyphContainer* aGlyph);

private:
    std::unique_ptr<TGlyphClassReferenceList> fBases;
    std::unique_ptr<TGlyphClassReferenceList> fMarks;
};

// A mark class and the anchor class that joins it to the bases.
class TMarkBaseSetAnchorPair : public TAbstractFeatureSetObject {
public:
    TMarkBaseSetAnchorPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aMarkClass,
                           TAnchorClass* aAnchorClass)
        : TAbstractFeatureSetObject(aFeatureSet),
          fMarkClass(aMarkClass),
          fAnchorClass(aAnchorClass) {}
    TGlyphClass* MarkClass() const { return fMarkClass; }
    void SetMarkClass(TGlyphClass* aClass) { fMarkClass = aClass; }
    TAnchorClass* AnchorClass() const { return fAnchorClass; }
    void SetAnchorClass(TAnchorClass* aClass) { fAnchorClass = aClass; }
    bool Matches(const TMarkBaseSetAnchorPair& aPair) const {
        return fMarkClass == aPair.fMarkClass && fAnchorClass == aPair.fAnchorClass;
    }
    // The mark class id, then the anchor class index (-1: the cursive class);
    // older versions as the project stream's version says.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;

private:
    TGlyphClass* fMarkClass;
    TAnchorClass* fAnchorClass;
};

class TMarkBaseSetAnchorPairList : public TObjectList<TMarkBaseSetAnchorPair> {
public:
    explicit TMarkBaseSetAnchorPairList(TOpenTypeFeatureSet* aFeatureSet)
        : fFeatureSet(aFeatureSet) {}
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

    // The anchor class of the first pair whose mark class holds the glyph.
    TAnchorClass* AnchorClassByGlyph(const TGlyphContainer* aGlyph) const;
    TAnchorClass* FindAnchor(const TGlyphClass* aMarkClass) const;
    // Appends a pair without looking for one.
    TMarkBaseSetAnchorPair* ForceAnchor(TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass);
    // Deletes the first pair of the mark class; False when there is none.
    bool RemoveByMark(const TGlyphClass* aMarkClass, TAnchorClass*& aAnchorClass);
    bool UpdateAnchor(const TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass);
    // Classes of this set with the ids of the source's, anchor classes by name.
    void AssignGY14(const TMarkBaseSetAnchorPairList& aSource);
    void DeleteMarkedGlyphs();

    // int32 count, then each pair. Loading clears first.
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToProjectStream(TStream& aStream) const;

private:
    TOpenTypeFeatureSet* fFeatureSet;
};

// What a mark sub-table holds before it is read into the model.
struct TMarkAttachmentData;

class TGPOSMarkToXXXLookupSub : public TGPOSXXXLookupSub {
public:
    TGPOSMarkToXXXLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent);
    ~TGPOSMarkToXXXLookupSub() override;

    TMarkBaseSetAnchorPairList& Pairs() const { return *fPairs; }
    // The anchor classes of the pairs, each once, in pair order: the mark
    // class values of the written sub-table.
    void CollectAnchorClasses(std::vector<TAnchorClass*>& aList) const;

    void Clear() override;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    // The first base class holding the preceding base and, inside it, the
    // first pair whose mark class holds the mark place the mark.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    // A glyph that is no mark of the sub-table is never placed by it.
    bool DeclinesGlyph(TScriptSegment& aScriptSegment, const TGlyphContainer* aGlyph) override;
    bool Matches(const TAbstractFeatureSetLookupSub& aOther) const override;
    void BreakClass(TGlyphClass* aClass) override;
    void RemoveClass(TGlyphClass* aClass) override;
    // Single-glyph bases become one class; single-glyph marks one class per anchor class.
    void AutoClass() override;
    void DeleteMarkedGlyphs() override;
    bool GetInputClass(int32_t aIndex, TGlyphClass& aClass) const;
    void RemoveInvalidItems() override;
    void ReferenceAnchors() override;
    void RemoveAnchorClass(TAnchorClass* aAnchorClass) override;
    void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) override;
    int32_t MarkGlyphFlags() override;
    // What matching found of a glyph, kept for one shaping job.
    class TMatchIndex;

    // MarkBasePos, MarkMarkPos or MarkLigPos format 1. Everything is read and
    // checked before the model changes, so a damaged sub-table leaves nothing behind.
    void LoadFromFontBytes(const TByteReader& aTable) override;
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;

    // The classes, an obsolete block before version 6, then the pairs.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    // The class lists' records, then the pairs whose mark class goes with deleted glyphs.
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;

protected:
    // The BaseArray (a LigatureArray for mark-to-ligature) at aArrayOffset of aTable.
    virtual void ReadBaseArray(const TByteReader& aTable, int64_t aArrayOffset,
                               TMarkAttachmentData& aData) const;
    // Written where the stream stands, its anchors placed by aOptimizer.
    virtual void WriteBaseArray(TStream& aStream, const std::vector<TGlyphContainer*>& aBases,
                                TTableOptimizer& aOptimizer,
                                const std::vector<TAnchorClass*>& aAnchorClasses) const;
    // The number of components the base glyph is written with.
    virtual int32_t ComponentCount(const TGlyphContainer* aGlyph,
                                   const std::vector<TAnchorClass*>& aAnchorClasses) const;
    // The component whose anchor the mark at aMark takes on the base at aBase.
    virtual int32_t AttachComponent(const TScriptSegment& aScriptSegment, int32_t aBase,
                                    int32_t aMark) const;
    // Every component's anchors of the base glyphs are referenced.
    virtual int32_t ReferencedComponents(const TGlyphContainer* aGlyph) const;
    virtual bool IsLigatureArray() const { return false; }

private:
    void ReadMarkArray(const TByteReader& aTable, int64_t aArrayOffset,
                       TMarkAttachmentData& aData) const;
    void Commit(const TMarkAttachmentData& aData);
    TLookupKind LookupCode() const;

    std::unique_ptr<TMarkBaseSetAnchorPairList> fPairs;
};

class TGPOSMarkToLigatureLookupSub : public TGPOSMarkToXXXLookupSub {
public:
    using TGPOSMarkToXXXLookupSub::TGPOSMarkToXXXLookupSub;

protected:
    void ReadBaseArray(const TByteReader& aTable, int64_t aArrayOffset,
                       TMarkAttachmentData& aData) const override;
    void WriteBaseArray(TStream& aStream, const std::vector<TGlyphContainer*>& aBases,
                        TTableOptimizer& aOptimizer,
                        const std::vector<TAnchorClass*>& aAnchorClasses) const override;
    // The glyph's component count, or more when its anchors know more.
    int32_t ComponentCount(const TGlyphContainer* aGlyph,
                           const std::vector<TAnchorClass*>& aAnchorClasses) const override;
    // The mark's component within a ligature formed in the run, else the last.
    int32_t AttachComponent(const TScriptSegment& aScriptSegment, int32_t aBase,
                            int32_t aMark) const override;
    int32_t ReferencedComponents(const TGlyphContainer* aGlyph) const override;
    bool IsLigatureArray() const override { return true; }
};

enum TMarkType : uint8_t { mtMarkToBase, mtMarkToMark, mtMarkToLigature };

class TGPOSMarkToXXXLookup : public TAbstractFeatureSetLookup {
public:
    explicit TGPOSMarkToXXXLookup(TOpenTypeFeatureSet* aFeatureSet)
        : TAbstractFeatureSetLookup(aFeatureSet) {}
    TMarkType MarkType() const { return fMarkType; }
    virtual void SetMarkType(TMarkType aMarkType) { fMarkType = aMarkType; }
    // 3 mark to base, 4 mark to mark, 6 mark to ligature.
    TLookupKind GetLookupType() const override;
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;

private:
    TMarkType fMarkType = mtMarkToBase;
};

class TGPOSMarkToMarkLookup : public TGPOSMarkToXXXLookup {
public:
    explicit TGPOSMarkToMarkLookup(TOpenTypeFeatureSet* aFeatureSet)
        : TGPOSMarkToXXXLookup(aFeatureSet) {
        SetMarkType(mtMarkToMark);
    }
};

class TGPOSMarkToLigatureLookup : public TGPOSMarkToXXXLookup {
public:
    explicit TGPOSMarkToLigatureLookup(TOpenTypeFeatureSet* aFeatureSet)
        : TGPOSMarkToXXXLookup(aFeatureSet) {
        SetMarkType(mtMarkToLigature);
    }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

}  // namespace qm
