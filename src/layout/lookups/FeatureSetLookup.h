#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "layout/featureset/FeatureSetObject.h"

namespace qm {

class TGlyphClass;
class TAbstractFeatureSetLookup;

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
    // -1: the sub-table has no full count.
    virtual int32_t FullItemCount() const { return -1; }
    virtual int32_t GetMaxContext() const { return 0; }
    virtual bool Matches(const TAbstractFeatureSetLookupSub&) const { return false; }
    virtual void BreakClass(TGlyphClass*) {}
    virtual void RemoveClass(TGlyphClass*) {}
    virtual void ReferenceClasses(bool) {}
    virtual void ReferenceLookups(bool) {}
    virtual void RemoveLookupReference(TAbstractFeatureSetLookup*) {}
    virtual void ReplaceLookup(TAbstractFeatureSetLookup*, TAbstractFeatureSetLookup*) {}
    virtual void ResolveLookupReferences() {}
    virtual void CalculateDeletionFlags() {}
    virtual void DeleteMarkedGlyphs() {}
    virtual int32_t MarkGlyphFlags() { return 0; }
    virtual void SortItems() {}
    virtual void PrepareForSave() {}
    virtual void PrepareForFontSave() {}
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

    // The internal type code: 0 unknown, 1 to 8 GPOS, 11 to 17 GSUB, 255 extension.
    virtual int32_t GetLookupType() const { return 0; }
    virtual bool IsGPOS() const;
    virtual bool IsGSUB() const;
    virtual bool IsReverse() const { return false; }
    bool IsChainedContext() const;
    bool IsUnknown() const { return GetLookupType() == 0; }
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

    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;

protected:
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;
    void DoAssignByRef(const TAbstractFeatureSetObject& aObject) override;

private:
    TOTLFLookupFlags fFlags = 0;
    TGlyphClass* fFilterClass = nullptr;
    std::unique_ptr<TFeatureSetLookupSubList> fSubTables;
};

// The lookup classes by internal type code. Each lookup-type unit registers
// its class; a code without a class is unsupported.
using TLookupFactory =
    std::function<std::unique_ptr<TAbstractFeatureSetLookup>(TOpenTypeFeatureSet*)>;
void RegisterLookupClass(int32_t aType, TLookupFactory aFactory);
// Raises EFeatureSetException "Unsupported Lookup type \"%d\"" (the low byte)
// for a code without a class.
const TLookupFactory& LookupClassByType(int32_t aType);
bool LookupClassRegistered(int32_t aType);

// The set's owning list of lookups; a lookup's position is its lookup index.
class TFeatureSetLookupList : public TFeatureSetObjectList<TAbstractFeatureSetLookup> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TAbstractFeatureSetLookup* FindByName(const QString& aName) const;
    bool HasUniqueName(const TAbstractFeatureSetLookup* aLookup) const;
    void ForceUniqueName(TAbstractFeatureSetLookup* aLookup, bool aUseTypeDescription);
    void CreatePrettyNames(bool aForce);
    void ForceValidNames();
    int32_t GetMaxContext() const;
    TOTLFLookupFlags UsedLookupFlags() const;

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
    // Each index must be a position of aLookups: "Lookup index out of bounds (%d)".
    void LoadFromProjectStream(TStream& aStream, const TFeatureSetLookupList& aLookups);
};

}  // namespace qm
