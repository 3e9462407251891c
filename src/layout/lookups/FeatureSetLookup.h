#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "fontdata/types/GlyphModel.h"
#include "layout/featureset/FeatureSetObject.h"
#include "layout/lookups/LookupKind.h"
#include "layout/lookups/LookupRegistry.h"

namespace qm {

class TByteReader;
class TAnchorClass;
class TFontMaster;
class TGlyphClass;
class TGlyphNameData;
class TGlyphNameSuggestions;
class TAbstractFeatureSetLookup;
class TFeatureSetLookupList;
class TFeatureSetLookupReferenceList;
class TGlyphContainer;
class TOTLFDebugData;
class TOTLFExplorerGroup;
class TScriptSegment;
class TTableOptimizer;

// Bits of the OpenType LookupFlag field.
enum TOTLFLookupFlag : uint16_t {
    lfRightToLeft = 0x0001,
    lfIgnoreBaseGlyphs = 0x0002,
    lfIgnoreLigatures = 0x0004,
    lfIgnoreMarks = 0x0008,
    lfUseMarkFilteringSet = 0x0010,
};
using TOTLFLookupFlags = uint16_t;

// One sub-table of a lookup; created only through its lookup, which stays its parent.
class TAbstractFeatureSetLookupSub : public TAbstractFeatureSetObject {
public:
    TAbstractFeatureSetLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                 TAbstractFeatureSetLookup* aParent)
        : TAbstractFeatureSetObject(aFeatureSet), fParent(aParent) {}

    TAbstractFeatureSetLookup* Parent() const { return fParent; }
    void SetParent(TAbstractFeatureSetLookup* aParent) { fParent = aParent; }
    uint16_t InternalFlags() const { return fInternalFlags; }
    void SetInternalFlags(uint16_t aFlags) { fInternalFlags = aFlags; }

    // "%s (%d)" or "%s (%d/%d)" when the sub-table counts its items.
    QString DisplayName() const override;
    bool Empty() const override { return true; }

    virtual int32_t GetContextInputCount() const { return 1; }
    virtual int32_t ItemCount() const { return 0; }
    // The items the sub-table owns, counted without touching the set's
    // classes, which a set being freed has freed already.
    virtual int32_t OwnedItemCount() const { return ItemCount(); }
    // -1: the sub-table has no full count.
    virtual int32_t FullItemCount() const { return -1; }
    virtual int32_t GetMaxContext() const { return 0; }
    // Tries the sub-table at slot aIndex; True when it applied. An alternate
    // index of -1 asks for a random alternate.
    virtual bool ApplyToRun(TScriptSegment&, int32_t /*aIndex*/, int32_t /*aAlternateIndex*/) {
        return false;
    }
    // True when ApplyToRun turns down every slot of aScriptSegment that shows
    // aGlyph at once, leaving the segment as it is and recording in its trace
    // what TraceDeclined records; false when unsure. The answer derives from
    // the font alone, except that a segment of fewer than three slots may get
    // another: a walk asks once per glyph, keeps the answers for segments of
    // three slots or more with the run's shaping caches (see TShapingCaches),
    // skips the slots every sub-table turns down and does not try again the
    // sub-tables that turn a glyph down before one that may take it.
    virtual bool DeclinesGlyph(TScriptSegment&, const TGlyphContainer*) { return false; }
    // What trying the sub-table at a slot it declines records: the sub-table.
    virtual void TraceDeclined(TScriptSegment& aScriptSegment, TOTLFDebugData& aTrace);
    // Rule aIndex of a contextual sub-table, for trace nodes made after
    // shaping; nil for other sub-tables and out of range.
    virtual TAbstractFeatureSetObject* TracedRule(int32_t /*aIndex*/) const { return nullptr; }
    // True when ApplyToRun never applies: a sub-table of a kind the model
    // keeps without reading it.
    virtual bool AppliesNothing() const { return false; }
    virtual bool Matches(const TAbstractFeatureSetLookupSub&) const { return false; }
    virtual void BreakClass(TGlyphClass*) {}
    virtual void RemoveClass(TGlyphClass*) {}
    virtual void ReferenceClasses(bool) {}
    virtual void ReferenceLookups(bool) {}
    virtual void RemoveLookupReference(TAbstractFeatureSetLookup*) {}
    virtual void ReplaceLookup(TAbstractFeatureSetLookup*, TAbstractFeatureSetLookup*) {}
    // Stored lookup indexes become lookups of aLookupList (nil: the set's own
    // list); an entry of aLookupList may be nil (a lookup that could not be read).
    virtual void ResolveLookupReferences(const TFeatureSetLookupReferenceList*) {}
    virtual void CalculateDeletionFlags() {}
    virtual void DeleteMarkedGlyphs() {}
    virtual int32_t MarkGlyphFlags() { return 0; }
    // Adds a naming source for each of its items that makes aGlyphNameData's
    // glyph; whether it added one.
    bool GetSuggestedGlyphNameInfo(TGlyphNameData& aGlyphNameData);
    // The same for every glyph of aSuggestions in one walk over the items.
    virtual void SuggestGlyphNames(TGlyphNameSuggestions&) {}
    virtual void SortItems() {}
    virtual void PrepareForSave() {}
    virtual void PrepareForFontSave() {}
    virtual void ForceDefault(TFontMaster*) {}
    virtual void ForceIntersections() {}
    virtual void DeleteVarLayers() {}
    virtual void DeleteMaster(TFontMaster*) {}
    virtual void Reinterpolate(TFontMaster*) {}
    // Regroups the items into classes where that makes the sub-table smaller.
    virtual void AutoClass() {}
    // A node in aGroup for every item that uses aGlyph or aGlyphClass (either may be nil).
    virtual void BuildExplorer(TOTLFExplorerGroup&, const TGlyphContainer*, const TGlyphClass*) {}
    virtual void CheckRanges() {}
    virtual void ClearValues() {}
    virtual void RemoveInvalidItems() {}
    virtual void ReferenceAnchors() {}
    // Mark and cursive sub-tables drop or exchange their anchor class.
    virtual void RemoveAnchorClass(TAnchorClass*) {}
    virtual void ReplaceAnchorClass(TAnchorClass*, TAnchorClass*) {}
    virtual void MoveCodepoints() {}
    virtual void SaveToUndoStreamMasters(TStream&) const {}
    virtual void LoadFromUndoStreamMasters(TStream&) {}
    // The binary sub-table of a GSUB or GPOS table: aTable starts at its first
    // byte and reaches to the end of the layout table. A kind that cannot be
    // read or written raises. A reader checks the whole sub-table before it
    // changes the feature set.
    virtual void LoadFromFontBytes(const TByteReader& aTable);
    virtual void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer);
    // Clears the internal flags; a sub-table with extra data writes it into aExtraData.
    virtual void UpdateInternalFlags(TStream& aExtraData);

    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;

private:
    TAbstractFeatureSetLookup* fParent;
    uint16_t fInternalFlags = 0;
};

class TFeatureSetLookupSubList : public TFeatureSetObjectList<TAbstractFeatureSetLookupSub> {
public:
    TFeatureSetLookupSubList(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
        : TFeatureSetObjectList(aFeatureSet), fParent(aParent) {}
    TAbstractFeatureSetLookup* Parent() const { return fParent; }
    TAbstractFeatureSetLookupSub* FindByName(const QString& aName) const;
    // The sum of the sub-tables' full counts up to the first that has none; -1 for none.
    int32_t FullItemCount() const;
    // A deep copy through the parent's CreateSubTable.
    void Assign(const TFeatureSetLookupSubList& aSource);

private:
    TAbstractFeatureSetLookup* fParent;
};

// The base of every GSUB and GPOS lookup of the layout model.
class TAbstractFeatureSetLookup : public TAbstractFeatureSetObject {
public:
    explicit TAbstractFeatureSetLookup(TOpenTypeFeatureSet* aFeatureSet);
    ~TAbstractFeatureSetLookup() override;

    TOTLFLookupFlags Flags() const { return fFlags; }
    void SetFlags(TOTLFLookupFlags aFlags) { fFlags = aFlags; }
    TGlyphClass* FilterClass() const { return fFilterClass; }
    // Also sets or clears UseMarkFilteringSet.
    void SetFilterClass(TGlyphClass* aClass);
    TFeatureSetLookupSubList& SubTables() const { return *fSubTables; }

    QString DisplayNameEx() const override;
    bool Empty() const override { return fSubTables->IsEmpty(); }
    void Clear() override;

    virtual TLookupKind GetLookupType() const { return TLookupKind::Unknown; }
    virtual bool IsGPOS() const;
    virtual bool IsGSUB() const;
    virtual bool IsReverse() const { return false; }
    bool IsChainedContext() const;
    bool IsUnknown() const { return IsUnknownLookupType(GetLookupType()); }
    QString LookupTypeDescription() const;

    virtual int32_t ItemCount() const;
    int32_t FullItemCount() const { return fSubTables->FullItemCount(); }
    int32_t ContextInputCount() const;

    TAbstractFeatureSetLookupSub* AddSubTable();
    TAbstractFeatureSetLookupSub* AddSubTable(const QString& aName);
    // A new sub-table of this lookup's kind, not yet in the list.
    virtual std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable();

    bool Matches(const TAbstractFeatureSetLookup& aLookup) const;
    void MergeWith(TAbstractFeatureSetLookup* aLookup);
    void CreatePrettySubTableNames(bool aForce);
    void NormalizeMarks();
    void UpdateFlags();
    void RemoveEmptySubTables();
    int32_t GetMaxContext() const;
    // Walks the whole segment; raises "Shaping engine out of time" when the
    // run's time budget is spent.
    void ApplyToRunFull(TScriptSegment& aScriptSegment, int32_t aAlternateIndex);
    // The sub-tables at one slot, for the nested lookups of context rules,
    // which test the time budget too so a runaway chain ends.
    bool ApplyToRun1255(TScriptSegment& aScriptSegment, int32_t aIndex, int32_t aAlternateIndex);

    // A deep copy of aSource, a lookup of the same set and type, through its project record.
    void Clone(const TAbstractFeatureSetLookup& aSource);
    virtual void ImportMaster(TFontMaster*, const TAbstractFeatureSetLookup&, TFontMaster*) {}
    virtual void Optimize() {}

    // Forwarders over the sub-tables.
    void ReferenceClasses(bool aIncludeSingle);
    void ReferenceLookups(bool aIncludeRev);
    void RemoveClass(TGlyphClass* aClass);
    void BreakClass(TGlyphClass* aClass);
    void BreakReferencedClasses();
    virtual void RemoveLookup(TAbstractFeatureSetLookup* aLookup);
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew);
    void ResolveLookupReferences(const TFeatureSetLookupReferenceList* aLookupList);
    void CalculateDeletionFlags();
    virtual void DeleteMarkedGlyphs();
    int32_t MarkGlyphFlags();
    // The first sub-table that proposes names for the glyph answers.
    bool GetSuggestedGlyphNameInfo(TGlyphNameData& aGlyphNameData);
    // The same for every glyph of aSuggestions; the caller begins the lookup.
    void SuggestGlyphNames(TGlyphNameSuggestions& aSuggestions);
    void SortItems();
    void AutoClass();
    // Code points move to the glyphs the sub-tables substitute for them.
    void MoveCodepoints();
    virtual void PrepareForFontSave();
    void ForceDefault(TFontMaster* aMaster);
    void ForceIntersections();
    void DeleteMaster(TFontMaster* aMaster);
    void DeleteVarLayers();
    void Reinterpolate(TFontMaster* aMaster);
    void CheckRanges();

    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    // The filter class id and the undo record of each sub-table that stays when
    // the glyphs marked for deletion go (SubTableDeletionRange is not drAll).
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;
    void SaveToUndoStreamMasters(TStream& aStream) const;
    void LoadFromUndoStreamMasters(TStream& aStream);

protected:
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;
    void DoAssignByRef(const TAbstractFeatureSetObject& aObject) override;
    // What DeleteMarkedGlyphs does to aSub: drAll when it deletes it whole,
    // drSome when it changes it. The sub-table list's undo record keeps only
    // the sub-tables that stay; lookups that delete sub-tables answer and keep
    // the others in the entries below.
    virtual TDeleteRange SubTableDeletionRange(const TAbstractFeatureSetLookupSub&) const {
        return drNone;
    }
    // An int32 count, then per sub-table whose range is not drNone: its int32
    // index, a Boolean (true: drAll) and its undo record.
    void SaveSubTableUndoEntries(TStream& aStream) const;
    // A true entry puts a new sub-table back at its index, a false one reads
    // the sub-table there again; "Undo/Redo stream error: Chain index out of
    // bounds (%d)" for an index outside the list. The sub-tables then resolve
    // their records.
    void LoadSubTableUndoEntries(TStream& aStream);

private:
    // The first sub-table from aFrom on that applies at aIndex; a started
    // walk always ends.
    bool ApplySubTables(TScriptSegment& aScriptSegment, int32_t aIndex, int32_t aAlternateIndex,
                        TOTLFDebugData* aTrace, int32_t aFrom = 0);
    // How many sub-tables, from the first, decline a glyph (see DeclinesGlyph).
    class TDeclinedGlyphs;
    // A random alternate (-1) under the feature "rand", else aAlternateIndex.
    static int32_t AlternateFor(uint32_t aFeatureTag, int32_t aAlternateIndex);
    // Either stored id that is a class of the set becomes the filter class, the second first.
    void ResolveFilterClass(int32_t aReservedId, int32_t aFilterId);

    TOTLFLookupFlags fFlags = 0;
    TGlyphClass* fFilterClass = nullptr;
    std::unique_ptr<TFeatureSetLookupSubList> fSubTables;
};

// The set's owning list of lookups; a lookup's position is its lookup index.
class TFeatureSetLookupList : public TFeatureSetObjectList<TAbstractFeatureSetLookup> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TAbstractFeatureSetLookup* FindByName(const QString& aName) const;
    bool HasUniqueName(const TAbstractFeatureSetLookup* aLookup) const;
    void ForceUniqueName(TAbstractFeatureSetLookup* aLookup, bool aUseTypeDescription);
    // A new lookup made ready for editing: a unique name from its type, one
    // sub-table, and in a context sub-table one empty rule.
    void InitForFirstUse(TAbstractFeatureSetLookup* aLookup);
    void CreatePrettyNames(bool aForce);
    void ForceValidNames();
    int32_t GetMaxContext() const;
    TOTLFLookupFlags UsedLookupFlags() const;
    // Over the referenced GSUB lookups, then the referenced GPOS lookups.
    int32_t MarkGlyphFlags();
    void DeleteEmptySubTables();
    void ReferenceClasses(bool aIncludeSingle);
    void ResolveLookupReferences(const TFeatureSetLookupReferenceList* aLookupList);

    // Deep copies of aSource's lookups. Lookups of an unknown type cannot be
    // re-created: they are left out and their names returned. Every source
    // lookup's id becomes the position of its copy (-1 when left out), so the
    // references copied next map onto the copies; the caller renumbers aSource
    // afterwards.
    QStringList Assign(const TFeatureSetLookupList& aSource);

    // int32 count, then per lookup its type code and its record. Loading clears first.
    void SaveToProjectStream(TStream& aStream) const override;
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
};

class TFeatureSetLookupReferenceList : public TFeatureSetReferenceList<TAbstractFeatureSetLookup> {
public:
    using TFeatureSetReferenceList::TFeatureSetReferenceList;

    TAbstractFeatureSetLookup* FindByName(const QString& aName) const;
    bool ContainsLookupType(TLookupType aType) const;
    // Into the order of aLookups (the set's lookup list).
    void ForceFeatureLookupOrder(const TFeatureSetLookupList& aLookups);
    // By type code, ties by id.
    void SortByType();
    void AppendByRef(const TFeatureSetLookupList& aLookups);
    using TFeatureSetReferenceList::AssignByRef;
    void AssignByRef(const TFeatureSetLookupList& aLookups);
    // Appends each lookup of aRange the list lacks, in aRange's order; nil
    // entries are skipped. aRange may be this list's own items.
    void AddUniqueRange(std::span<TAbstractFeatureSetLookup* const> aRange);
    void AddUniqueRange(const TFeatureSetLookupReferenceList& aRange);
    // Removes the first occurrence of each lookup of aRange; lookups the list
    // lacks and nil entries are passed over. aRange may be this list's own items.
    void RemoveRange(std::span<TAbstractFeatureSetLookup* const> aRange);
    void RemoveRange(const TFeatureSetLookupReferenceList& aRange);
    // The lookups of this set at the ids of aSource's lookups; an id of -1 (a
    // lookup left out of the copy) drops the reference.
    void Assign(const TFeatureSetLookupReferenceList& aSource);
    void ReferenceLookups(bool aIncludeRev);
    // Each index must be a position of aLookups: "Lookup index out of bounds (%d)".
    void LoadFromProjectStream(TStream& aStream, const TFeatureSetLookupList& aLookups);
};

}  // namespace qm
