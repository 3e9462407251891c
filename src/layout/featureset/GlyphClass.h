#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSetObject.h"
#include "outline/FixedSizePool.h"
#include "rtl/Set.h"

namespace qm {

class TFontContainer;
class TGlyphClassReferenceList;
class TGlyphIdList;
class TOpenTypeCoverageTable;
class TOTLFExplorerGroup;

enum TGlyphClassSource : uint8_t {
    gcsUndefined,
    gcsAuto,
    gcsFont,
    gcsUser,
    gcsSingle,
    gcsGDEF,
    gcsSystem
};

enum TGlyphClassFlag : uint8_t {
    kgfMarkedForDeletion,
    kgfHasGlyphsDeleting,
    kgfMarkedForDeletionFull
};
using TGlyphClassFlags = TSet<TGlyphClassFlag, 3>;

enum TClassUniqueState : uint8_t { cusUnknown, cusYes, cusNo };

enum TGlyphClassCleanFlag : uint8_t { gcfSingleOnly, gcfDeleteMarked, gcfEmpty };
using TGlyphClassCleanFlags = TSet<TGlyphClassCleanFlag, 3>;

// A named, ordered list of glyphs of the font, used by lookups, rules, pairs
// and GDEF; a single glyph used by a lookup is a class of the source gcsSingle.
// Pooled: reading a font's layout makes one single-glyph class per glyph it names.
class TGlyphClass : public TAbstractFeatureSetObject, public TPooledObject {
public:
    TGlyphClass(TOpenTypeFeatureSet* aFeatureSet, TGlyphClassSource aSource);
    ~TGlyphClass() override;

    TGlyphClassSource Source() const { return fSource; }
    void SetSource(TGlyphClassSource aSource);
    TGlyphClassFlags Flags() const { return fFlags; }
    // Made on first use: most classes (every single glyph a lookup uses) have none.
    TGlyphClassReferenceList& SubClasses() const;
    const std::vector<TGlyphContainer*>& Glyphs() const { return fGlyphs; }
    std::vector<TGlyphContainer*>& Glyphs() { return fGlyphs; }
    qsizetype Count() const { return qsizetype(fGlyphs.size()); }
    bool IsSingleClass() const { return fSource == gcsSingle; }
    // "Internal error: Glyph class \"%s\" is empty?" for an empty class.
    TGlyphContainer* PrimaryGlyph() const;
    int32_t PrimaryGlyphIndex() const;

    // The name of the glyph for a single-glyph class, else "@" and the name.
    QString DisplayName() const override;
    bool Empty() const override { return fGlyphs.empty(); }

    // Ids that are no glyph of the font become glyph 0.
    void AddGlyphByID(int32_t aGlyphId);
    void AddGlyphByIDs(const TGlyphIdList& aGlyphs);
    void AddUniqueGlyphByID(int32_t aGlyphId);
    void AddUniqueByGlyph(TGlyphContainer* aGlyph);
    void AddByClass(const TGlyphClass& aClass);
    void AddUniqueByClass(const TGlyphClass& aClass);
    bool ContainsGlyph(const TGlyphContainer* aGlyph) const;
    // The name and the glyphs of this set's font at aSource's glyph indexes.
    void AssignByValue(const TGlyphClass& aSource);

    bool Matches(const TGlyphClass& aClass) const;
    bool Matches(const TGlyphContainer* aGlyph) const;
    bool OverlapsWith(const TGlyphClass& aClass) const;
    bool Contains(const TGlyphClass& aClass) const;
    // Whether every glyph occurs once; aInfo names the first repeated glyph
    // when the check runs.
    bool GetIsUnique(QString& aInfo);
    // Keeps the first occurrence of every glyph.
    void RemoveDupes();

    void BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const;
    void BuildFromCoverageTable(const TOpenTypeCoverageTable& aCoverage);
    void GetGlyphIdList(TGlyphIdList& aList) const;
    // aList holds the member glyphs afterwards, nothing else.
    void GetRecursiveGlyphsList(std::vector<TGlyphContainer*>& aList) const;
    // Flags the first aCount members that lack aFlag; the number newly flagged.
    int32_t MarkGlyphFlags(TGlyphContainerFlag aFlag, qsizetype aCount);
    int32_t MarkGlyphFlagsAll(TGlyphContainerFlag aFlag) { return MarkGlyphFlags(aFlag, Count()); }
    // Every member's calculated class; its calculated component count grows
    // to aLigaCompCountCalc.
    void SetOTTypeCalc(TGlyphOpenTypeType aOTTypeCalc, int32_t aLigaCompCountCalc);
    void SortByGlyphId();
    // By smallest code point, unmapped glyphs first, then by glyph index.
    void SortByCodePoint();

    void CalculateClassDeletionFlags();
    bool Deleting() const;
    void RemoveDeletingGlyphs();

    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    // The member glyphs pending deletion with their positions.
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;

protected:
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;
    void DoAssignByRef(const TAbstractFeatureSetObject& aObject) override;
    void NameChanged(const QString& aOld) override;

private:
    friend class TGlyphClassList;
    TFontContainer* Font() const;
    TGlyphContainer* GlyphOrZero(int32_t aGlyphId) const;

    // The stamp of the class list's name index that counts this class, or 0.
    uint32_t fIndexStamp = 0;

    TGlyphClassFlags fFlags;
    mutable std::unique_ptr<TGlyphClassReferenceList> fSubClasses;
    TGlyphClassSource fSource;
    TClassUniqueState fUniqueState = cusUnknown;
    std::vector<TGlyphContainer*> fGlyphs;
};

// Classes of the same set held by a lookup, a rule, a pair, GDEF or a class.
class TGlyphClassReferenceList : public TFeatureSetReferenceList<TGlyphClass> {
public:
    using TFeatureSetReferenceList::TFeatureSetReferenceList;

    // The index of the first class with the same glyphs, else aClass appended.
    qsizetype AddUnique(TGlyphClass* aClass);
    qsizetype FindEqualClass(const TGlyphClass* aClass) const;
    TGlyphClass* FindClassByGlyph(const TGlyphContainer* aGlyph) const;
    bool Matches(const TGlyphClassReferenceList& aList) const;
    // Whether a class other than class0 contains the glyph.
    bool ContainsGlyph(const TGlyphContainer* aGlyph) const;
    // Whether the class at aIndex contains the glyph; class0 there stands for
    // every glyph that is in no class of this list nor of aIncludes.
    bool ClassContainsGlyph(qsizetype aIndex, const TGlyphClassReferenceList& aIncludes,
                            const TGlyphContainer* aGlyph) const;
    // Appends the glyphs of every class to aClass, in order; with aUniqueOnly
    // only those aClass does not hold yet.
    void GetFlatClass(TGlyphClass& aClass, bool aUniqueOnly) const;
    int32_t GetTotalGlyphCount() const;
    // The primary glyph of the first class and its index; nil and -1 when
    // there is none.
    TGlyphContainer* FirstGlyph() const;
    int32_t FirstGlyphIndex() const;
    TGlyphClassFlags GetFlags() const;
    bool Deleting() const;
    void DeleteMarkedGlyphs();
    // The display names, separated by blanks; DescriptionRev in reverse order.
    QString Description() const;
    QString DescriptionRev() const;
    // The classes of this set with the ids of aSource's classes.
    void AssignGY14(const TGlyphClassReferenceList& aSource);
    // Ascending by primary glyph index, then the first largest class first.
    void Sort4PairAdjustmentFormat2();
    // By the primary glyph's name, ordinally, then by its glyph index; every
    // class must have a glyph.
    void SortByGlyphName();

    // Ids resolve against the set's classes; -1 is class0.
    void LoadFromProjectStream(TStream& aStream);
    void SaveToUndoStream(TStream& aStream) const;
    void LoadFromUndoStream(TStream& aStream);
};

// The set's owning list of glyph classes, with the system class "class0".
class TGlyphClassList : public TFeatureSetObjectList<TGlyphClass> {
public:
    explicit TGlyphClassList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects = true);
    ~TGlyphClassList() override;

    TGlyphClass* Class0() const { return fClass0.get(); }
    // -1 reads class0.
    TGlyphClass* GetItem(qsizetype aIndex) const;
    // The class of this list at aClass's id.
    TGlyphClass* GetClass(const TGlyphClass* aClass) const;
    // Member glyphs over all classes.
    int32_t GetCount() const;
    int32_t GetNonAutoCount() const;
    bool IsReadOnly() const { return fIsReadOnly; }
    void SetIsReadOnly(bool aValue) { fIsReadOnly = aValue; }

    bool FindByGlyph(const TGlyphContainer* aGlyph, TGlyphClass*& aClass) const;
    bool FindByGlyphId(int32_t aGlyphId, TGlyphClass*& aClass) const;
    bool FindByGlyphName(const QString& aGlyphName, TGlyphClass*& aClass) const;
    TGlyphClass* FindClassByGlyph(const TGlyphContainer* aGlyph) const;
    bool FindByClass(const TGlyphClass* aSearchClass, TGlyphClass*& aFoundClass) const;
    TGlyphClass* GetClassByName(const QString& aName) const;
    TGlyphClass* GetClassByFullName(const QString& aName) const;
    TGlyphClass* GetClassByNameCI(const QString& aName) const;

    // An equal non-single class replaces aClass (freed; False), else aClass is appended.
    bool ForceByClass(std::unique_ptr<TGlyphClass>& aClass, TGlyphClass*& aResult);
    TGlyphClass* ForceByGlyph(TGlyphContainer* aGlyph);
    TGlyphClass* ForceByGlyphId(int32_t aGlyphId);
    bool ForceByGlyphName(const QString& aGlyphName, TGlyphClass*& aGlyphClass);
    // A font class of the glyphs, through ForceByClass: whether it was added.
    bool ForceByGlyphIds(const TGlyphIdList& aGlyphIds, TGlyphClass*& aClass);
    TGlyphClass* ForceByName(const QString& aName);
    // "@name" finds a class, a glyph name its single-glyph class: whether one
    // was found or made.
    bool ForceFullByName(const QString& aName, TGlyphClass*& aGlyphClass);
    // This list's class standing for aSource, a class of another font's feature
    // set, matched by names: a one-glyph class by its glyph's name, another
    // class by its own name, made from aFont's glyphs of the same names when the
    // list lacks it. Nil, with nothing made, when aFont lacks one of the glyphs.
    TGlyphClass* MatchForeignClass(const TGlyphClass& aSource, TFontContainer* aFont);
    std::unique_ptr<TGlyphClass> AddGlyphClass(TGlyphClassSource aSource, const QString& aName);

    void Assign(const TGlyphClassList& aSource);
    void Merge(const TGlyphClassList& aSource);

    void CreateUniqueAutoClassName(TGlyphClass* aClass, const QString& aPrefix);
    void CreateUniqueContextClassName(TGlyphClass* aClass);
    void CreateUniqueM2XClassName(TGlyphClass* aClass, bool aM2B, bool aBase);
    void ForceUniqueCI();
    void ForceValidNames();
    // A node for every non-single class that contains aGlyph.
    void BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph) const;

    // Inside a section, single-glyph classes are found through a table by glyph id.
    void BeginFastGlyphId();
    void EndFastGlyphId();
    bool IsInFastGlyphId() const { return fSinglesInSync > 0; }
    void RebuildSingles();

    void ReferenceClasses();
    void RemoveUnreferenced(TGlyphClass* aGlyphClass);
    void CalculateClassDeletionFlags();
    void CleanClasses(TGlyphClassCleanFlags aCleanFlags);
    // Frees the class at aIndex; the set forgets every use of it first.
    void DeleteClass(qsizetype aIndex);

    void SaveToProjectStream(TStream& aStream) const override;
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToUndoStream(TStream& aStream) const;
    void LoadFromUndoStream(TStream& aStream);

    // Every change other than appending passes through these: the lists kept
    // for a fast section start afresh, and the single-glyph table lets go of
    // the classes removed.
    void Delete(qsizetype aIndex);
    qsizetype Remove(const TGlyphClass* aItem);
    std::unique_ptr<TGlyphClass> ExtractAt(qsizetype aIndex);
    std::unique_ptr<TGlyphClass> Extract(const TGlyphClass* aItem);
    void Insert(qsizetype aIndex, std::unique_ptr<TGlyphClass> aItem);
    void SetItem(qsizetype aIndex, std::unique_ptr<TGlyphClass> aItem);
    void Exchange(qsizetype a, qsizetype b);
    void Move(qsizetype aFrom, qsizetype aTo);
    void Clear();
    template <typename Less>
    void Sort(Less aLess) {
        ResetIndex();
        TFeatureSetObjectList::Sort(aLess);
    }

private:
    friend class TGlyphClass;
    void CreateUniqueClassName(TGlyphClass* aClass, const QString& aPrefix, int32_t* aCounter);
    TGlyphClass* NewSingle(TGlyphContainer* aGlyph);
    void ResetIndex();
    void ForgetSingle(const TGlyphClass* aClass);
    // A counted class was renamed, or became or stopped being a single-glyph class.
    void ClassRenamed(const TGlyphClass& aClass, const QString& aOld);
    void ClassSourceChanged(const TGlyphClass& aClass, bool aWasSingle);
    bool NameTaken(const QString& aName) const;
    void CountName(const QString& aName);
    void Uncount(const QString& aName);

    std::unique_ptr<TGlyphClass> fClass0;
    int32_t fM2BBCounter = 0;
    int32_t fM2BMCounter = 0;
    int32_t fM2MBCounter = 0;
    int32_t fM2MMCounter = 0;
    int32_t fSinglesInSync = 0;
    std::vector<TGlyphClass*> fSingles;
    // Inside a fast section: the classes that are no single-glyph class, kept
    // up with the classes appended since (a font's reading appends thousands
    // of classes, each named against the others), and for the set's own list
    // how many of them hold each name. A class counted carries fIndexStamp,
    // so a rename or a change of source reaches the counts.
    std::vector<TGlyphClass*> fNonSingles;
    qsizetype fNonSinglesSynced = 0;
    uint32_t fIndexStamp = 0;
    bool fCounted = false;
    QHash<QString, int32_t> fNameCounts;
    // How many of the counted names begin with an underscore: a single-glyph
    // class's name does, and mostly no other class's, so most names of
    // single-glyph classes are known free without a look-up.
    qsizetype fUnderscoreNames = 0;
    // Per name base: numbers from the first to the second are all taken.
    QHash<QString, std::pair<int32_t, int32_t>> fTakenNumbers;
    // Whether the names are counted (the set's own, owning list).
    bool SyncNonSingles();
    bool fIsReadOnly = false;
};

// Single-glyph classes found through the class list's table while it lives.
class TFastGlyphIds {
public:
    explicit TFastGlyphIds(TGlyphClassList& aClasses) : fClasses(aClasses) {
        fClasses.BeginFastGlyphId();
    }
    ~TFastGlyphIds() { fClasses.EndFastGlyphId(); }
    TFastGlyphIds(const TFastGlyphIds&) = delete;
    TFastGlyphIds& operator=(const TFastGlyphIds&) = delete;

private:
    TGlyphClassList& fClasses;
};

}  // namespace qm
