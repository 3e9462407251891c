#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/Matrix.h"
#include "glyph/anchors/AnchorLayers.h"
#include "glyph/anchors/Anchors.h"
#include "outline/FixedSizePool.h"
#include "rtl/ObjectList.h"
#include "rtl/PointerMap.h"

// The anchor classes of a font and the attachment anchors of its glyphs:
// per glyph a container, per class and role a set, per master a layer.

namespace qm {

class TAnchorSelection;
class TBaseGlyphLayer;
class TBaseLayer;
class TFontContainer;
class TFontMaster;
class TFontMasterReferenceList;
class TGlyphContainer;
class TGlyphLayerMaster;
class TOpenTypeFeatureSet;
class TStream;

enum TAnchorType : uint8_t { atEntry, atExit, atBase, atMark };

struct TMarkAnchorClasses {
    TAnchorClass* AnchorClassBase = nullptr;
    TAnchorClass* AnchorClassMark = nullptr;
};

// Anchor classes, owned or only referred to. The cursive class is no entry:
// the list creates it and frees it.
class TAnchorClassList {
public:
    explicit TAnchorClassList(bool aOwnsObjects);
    virtual ~TAnchorClassList();
    TAnchorClassList(const TAnchorClassList&) = delete;
    TAnchorClassList& operator=(const TAnchorClassList&) = delete;

    qsizetype Count() const { return fItems.count(); }
    bool IsEmpty() const { return fItems.isEmpty(); }
    TAnchorClass* Items(qsizetype aIndex) const;
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }
    qsizetype IndexOf(const TAnchorClass* aClass) const;
    bool OwnsObjects() const { return fOwnsObjects; }
    TAnchorClassCursive* EntryExitClass() const { return fEntryExitClass.get(); }
    bool IDsValid() const { return fIDsValid; }
    int32_t AnchorCounter() const { return fAnchorCounter; }

    TAnchorClass* CreateClass(const QString& aName);
    // "Anchor_" and the next unused number.
    TAnchorClass* CreateUniqueClass();
    // Case-sensitive; nil when absent.
    TAnchorClass* FindClass(const QString& aName) const;
    TAnchorClass* ForceClass(const QString& aName);
    // -1 is the cursive class; nil outside the list.
    TAnchorClass* FindClassByIndex(qsizetype aIndex) const;
    // Adds a class this list does not own.
    void AddReference(TAnchorClass* aClass);
    // Removes the class (and frees it when owned).
    void DeleteClass(TAnchorClass* aClass);
    void Clear();
    void Assign(const TAnchorClassList& aSource);
    void Merge(const TAnchorClassList& aSource);
    void RebuildIds();
    void ForceValidNames();
    void ClearReferences();
    bool Matches(const TAnchorClassList& aOther) const;
    // The conventional classes of a nonspacing mark by its combining class.
    TMarkAnchorClasses GetMarkAnchorClasses(int32_t aMasterCodePoint) const;

    // An int32 count, then each name as a big-endian UTF-16 string with its byte length.
    void SaveToStreamGY14(TStream& aStream) const;
    void LoadFromStreamGY14(TStream& aStream);
    void LoadFromStreamGY13(TStream& aStream);

private:
    bool fOwnsObjects;
    bool fIDsValid = false;
    int32_t fAnchorCounter = 0;
    std::unique_ptr<TAnchorClassCursive> fEntryExitClass;
    QList<TAnchorClass*> fItems;
    std::vector<std::unique_ptr<TAnchorClass>> fOwned;
};

class TAnchorClassReferenceList : public TAnchorClassList {
public:
    TAnchorClassReferenceList() : TAnchorClassList(false) {}
};

// Classes ranked for choosing the anchor a mark sits on.
class TAnchorClassRefs : public QList<TAnchorClass*> {
public:
    // By the words of the names: stacked, top, bottom, left, right, cedilla,
    // ogonek, horn, hook, ring, caron, overlay; equal scores keep their order.
    void SortByImportance();
};

class TVarAnchorSetList;

// The anchors of one class and role of a glyph, per master.
class TVarAnchorSet : public TObjectEx, public TPooledObject {
public:
    TVarAnchorSet(TVarAnchorSetList* aParent, TAnchorClass* aAnchorClass, bool aMark);
    ~TVarAnchorSet() override;

    TVarAnchorSetList* Parent() const { return fParent; }
    bool Mark() const { return fMark; }
    TAnchorClass* AnchorClass() const { return fAnchorClass; }
    void SetAnchorClass(TAnchorClass* aClass) { fAnchorClass = aClass; }
    TVarAnchorLayers& AnchorsLayers() const { return fAnchorsLayers; }
    TAnchorType AnchorType() const;
    QString AnchorClassTypeName() const;
    // The anchor at aIndex of the layer of aLayer; nil without that layer.
    TOTGPOSAnchor* FindAnchor(qsizetype aIndex, const TBaseLayer* aLayer) const;
    // The ligature component count for the base set of a ligature, else 1.
    int32_t UsedAnchorCount() const;
    // The class id, the mark flag, the layers.
    void SaveToProjectStream(TStream& aStream) const;

private:
    TVarAnchorSetList* fParent;
    bool fMark;
    // Held in the set: reading a font makes a set for every anchor of every glyph.
    mutable TVarAnchorLayers fAnchorsLayers;
    TAnchorClass* fAnchorClass;
};

class TAnchorContainer;

class TVarAnchorSetList : public TObjectList<TVarAnchorSet>, public TPooledObject {
public:
    explicit TVarAnchorSetList(TAnchorContainer* aParent) : fParent(aParent) {}

    TAnchorContainer* Parent() const { return fParent; }
    TVarAnchorSet* FindAnchorSet(const TAnchorClass* aAnchorClass, bool aMark) const;
    TVarAnchorSet* ForceAnchorSet(TAnchorClass* aAnchorClass, bool aMark);
    bool HasMarkAnchors() const;
    // Sets without layers go.
    void Compact();
    void DeleteClassReferences(const TAnchorClass* aClass);
    void DeleteLayer(const TBaseLayer* aBaseLayer);
    void DeleteMaster(const TFontMaster* aFontMaster);
    void DeleteVarLayers();
    void ForceDefault(TFontMaster* aMaster);
    void ForceIntersections();
    void ClearReferences();
    void ClearInternalFlags();
    void Assign(const TVarAnchorSetList& aSource);
    void Merge(const TVarAnchorSetList& aSource);
    void SortByAnchorClass();
    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromStreamGY14(TStream& aStream);

private:
    // This font's class for a class of another (or the same) font.
    TAnchorClass* MapClass(const TAnchorClass* aSource) const;

    TAnchorContainer* fParent;
};

// The anchors of one glyph.
class TAnchorContainer : public TObjectEx, public TPooledObject {
public:
    TAnchorContainer(TOpenTypeFeatureSet* aFeatureSet, TGlyphContainer* aGlyph);
    ~TAnchorContainer() override;

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    TGlyphContainer* Glyph() const { return fGlyph; }
    TVarAnchorSetList& VarAnchorSetList() const { return fVarAnchorSetList; }

private:
    TOpenTypeFeatureSet* fFeatureSet;
    TGlyphContainer* fGlyph;
    // Held in the container, one object fewer for each glyph with anchors.
    mutable TVarAnchorSetList fVarAnchorSetList;
};

// The attachment anchors of every glyph of a font. A nil master or layer
// stands for the font's default master.
// The list is changed only through the functions below, so that the index of
// containers by glyph stays true.
class TGlyphAnchors : private TObjectList<TAnchorContainer> {
    using TList = TObjectList<TAnchorContainer>;

public:
    explicit TGlyphAnchors(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

    using TList::begin;
    using TList::Count;
    using TList::end;
    using TList::First;
    using TList::IndexOf;
    using TList::IsEmpty;
    using TList::Items;
    using TList::Last;
    using TList::operator[];
    void Clear() {
        DropIndex();
        TList::Clear();
    }
    void Delete(qsizetype aIndex) {
        DropIndex();
        TList::Delete(aIndex);
    }
    qsizetype Remove(const TAnchorContainer* aContainer) {
        DropIndex();
        return TList::Remove(aContainer);
    }

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    TFontContainer* Font() const;
    TAnchorClassList& AnchorClasses() const;
    TAnchorClassCursive* CursiveClass() const;

    // --- containers
    TAnchorContainer* ByGlyph(const TGlyphContainer* aGlyph) const;
    bool FindByGlyph(const TGlyphContainer* aGlyph, TVarAnchorSetList*& aList) const;
    TVarAnchorSetList& ForceByGlyph(TGlyphContainer* aGlyph);

    // --- sets
    TVarAnchorSet* FindAnchorSet(const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass,
                                 bool aMark) const;
    TVarAnchorSet* FindAnchorSet(const TBaseGlyphLayer* aGlyphLayer, int32_t aAnchorClassId,
                                 bool aMark) const;
    TVarAnchorSet* FindAnchorSetBase(const TGlyphContainer* aGlyph,
                                     const TAnchorClass* aAnchorClass) const {
        return FindAnchorSet(aGlyph, aAnchorClass, false);
    }
    TVarAnchorSet* FindAnchorSetMark(const TGlyphContainer* aGlyph,
                                     const TAnchorClass* aAnchorClass) const {
        return FindAnchorSet(aGlyph, aAnchorClass, true);
    }
    TVarAnchorSet* FindAnchorSetEntry(const TGlyphContainer* aGlyph) const {
        return FindAnchorSet(aGlyph, CursiveClass(), true);
    }
    TVarAnchorSet* FindAnchorSetExit(const TGlyphContainer* aGlyph) const {
        return FindAnchorSet(aGlyph, CursiveClass(), false);
    }
    TVarAnchorSet* ForceAnchorSet(TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass, bool aMark);
    TVarAnchorSet* ForceAnchorSetEntry(TGlyphContainer* aGlyph) {
        return ForceAnchorSet(aGlyph, CursiveClass(), true);
    }
    TVarAnchorSet* ForceAnchorSetExit(TGlyphContainer* aGlyph) {
        return ForceAnchorSet(aGlyph, CursiveClass(), false);
    }

    // --- anchors
    TOTGPOSAnchor* FindAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass,
                              bool aMark, qsizetype aComponentIndex,
                              const TBaseLayer* aLayer) const;
    TOTGPOSAnchor* FindAnchor(const TGlyphContainer* aGlyph, int32_t aAnchorClassId, bool aMark,
                              qsizetype aComponentIndex, const TBaseLayer* aLayer) const;
    TOTGPOSAnchorList* FindBaseAnchors(const TGlyphContainer* aGlyph,
                                       const TAnchorClass* aAnchorClass,
                                       const TBaseLayer* aLayer) const;
    TOTGPOSAnchor* FindEntry(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const {
        return FindAnchor(aGlyph, CursiveClass(), true, 0, aLayer);
    }
    TOTGPOSAnchor* FindExit(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const {
        return FindAnchor(aGlyph, CursiveClass(), false, 0, aLayer);
    }
    TOTGPOSAnchor* ForceAnchor(TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass, bool aMark,
                               qsizetype aComponentIndex, TFontMaster* aMaster);
    TOTGPOSAnchor* ForceAnchor(const TGlyphLayerMaster* aGlyphLayer, TAnchorClass* aAnchorClass,
                               bool aMark, qsizetype aComponentIndex);
    TOTGPOSAnchorList& ForceAnchors(TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass, bool aMark,
                                    TFontMaster* aMaster);
    TOTGPOSAnchor* ForceEntry(TGlyphContainer* aGlyph, TFontMaster* aLayer) {
        return ForceAnchor(aGlyph, CursiveClass(), true, 0, aLayer);
    }
    TOTGPOSAnchor* ForceExit(TGlyphContainer* aGlyph, TFontMaster* aLayer) {
        return ForceAnchor(aGlyph, CursiveClass(), false, 0, aLayer);
    }
    // The caller frees the instance; a glyph without the set gets an empty one.
    std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededEx(const TGlyphContainer* aGlyph,
                                                              const TAnchorClass* aAnchorClass,
                                                              bool aMark,
                                                              const TBaseLayer* aLayer) const;
    std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededEntry(const TGlyphContainer* aGlyph,
                                                                 const TBaseLayer* aLayer) const {
        return InstanceNeededEx(aGlyph, CursiveClass(), true, aLayer);
    }
    std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededExit(const TGlyphContainer* aGlyph,
                                                                const TBaseLayer* aLayer) const {
        return InstanceNeededEx(aGlyph, CursiveClass(), false, aLayer);
    }

    // --- deleting and compacting
    void DeleteAnchor(TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass, bool aMark,
                      qsizetype aComponentIndex, const TBaseLayer* aActiveLayer);
    void DeleteByGlyph(const TGlyphContainer* aGlyph);
    void DeleteMarkedGlyphs();
    void DeleteClassReferences(const TAnchorClass* aClass);
    void DeleteMaster(const TFontMaster* aFontMaster);
    void DeleteVarLayers();
    void CompactAll();
    void Compact(const TGlyphContainer* aGlyph);

    // --- maintenance
    void ForceDefault(TFontMaster* aMaster);
    void ForceIntersections();
    void Reinterpolate(TFontMaster* aFontMaster);
    void ClearReferences();
    void ClearInternalFlags();
    void LockAnchors(const TGlyphContainer* aGlyph, bool aLock);
    void RemoveInheritedAnchors(const TGlyphContainer* aGlyph);
    // The glyph's anchors at aLayer follow an outline transformation.
    void TransMatrix(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer, const TCM& aMatrix);
    void CollectMasters(const TGlyphContainer* aGlyph,
                        TFontMasterReferenceList& aFontMasters) const;
    void ReferenceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass,
                         bool aMark, qsizetype aComponentIndex);
    // Sets of aAnchorClassFrom move to aAnchorClassTo; per glyph and role the
    // set nearest the end of the list stays.
    void ReplaceAnchorClass(const TAnchorClass* aAnchorClassFrom, TAnchorClass* aAnchorClassTo);
    // The same in the containers at aContainers (indexes) alone: enough when
    // they are all that hold sets of aAnchorClassFrom and no container holds
    // two sets of one class and role, as reading a font leaves them.
    void ReplaceAnchorClass(const TAnchorClass* aAnchorClassFrom, TAnchorClass* aAnchorClassTo,
                            const std::vector<qsizetype>& aContainers);
    bool GlyphHasMarkAnchors(const TGlyphContainer* aGlyph) const;
    TAnchorClass* GetBestMarkAnchorClass(int32_t aMasterCodePoint,
                                         const TGlyphContainer* aGlyphBase,
                                         const TGlyphContainer* aGlyphMark);
    TMarkAnchorClasses GetMarkAnchorClassesFallback(const TGlyphContainer* aGlyph) const;

    // --- the anchor selection of the editor
    // The defined anchors of the layer's glyph inside aRect (edges included),
    // added to aAnchors as (class id, mark flag, component); without aAnchors
    // the first hit ends the search.
    bool AnchorsInRectangle(const TGlyphLayerMaster* aGlyphLayer, const TDoubleRect& aRect,
                            TAnchorSelection* aAnchors) const;
    // Drops from the glyph's anchor selection what is not defined on aLayer.
    void ValidateSelection(TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const;

    // --- copying anchors into a composite glyph
    void AssignKnownBaseMarks(TGlyphContainer* aGlyphFrom, TGlyphContainer* aGlyphTo,
                              qsizetype aComponentIndex, double aOffsetX, double aOffsetY,
                              TFontMaster* aMaster);
    void AssignKnownCursiveExit(TGlyphContainer* aGlyphFrom, TGlyphContainer* aGlyphTo,
                                double aOffsetX, double aOffsetY, TFontMaster* aLayer);
    void AssignKnownCursiveEntry(TGlyphContainer* aGlyphFrom, TGlyphContainer* aGlyphTo,
                                 double aOffsetX, double aOffsetY, TFontMaster* aLayer);
    void AssignKnownMarkMarksCool(TGlyphContainer* aGlyphFrom, TGlyphContainer* aGlyphTo,
                                  TAnchorClass* aAnchorClass, qsizetype aComponentIndex);

    // --- whole model
    // Glyphs are matched by index, classes by name, masters by index.
    void Assign(const TGlyphAnchors& aSource);
    void Merge(const TGlyphAnchors& aSource);
    void ImportMaster(TFontMaster* aDstMaster, const TGlyphAnchors& aSource,
                      TFontMaster* aSrcMaster);
    void SortEx();

    // --- streams
    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromStreamGY14(TStream& aStream);
    void SaveToUndoStream(TStream& aStream) const;
    void LoadFromUndoStream(TStream& aStream);
    void SaveToUndoStreamMasters(TStream& aStream) const;
    void LoadFromUndoStreamMasters(TStream& aStream);
    void SaveToUniversalStreamInstance(TStream& aStream, const TGlyphContainer* aGlyph,
                                       const TBaseLayer* aBaseLayer) const;
    void LoadFromUniversalStreamInstance(TStream& aStream, TGlyphContainer* aGlyph,
                                         TFontMaster* aBaseLayer, double aScale);
    // Every layer, addressed by its design-space location; reading finds or
    // makes the masters at those locations and replaces the glyph's anchors.
    void SaveToUniversalStream(TStream& aStream, const TGlyphContainer* aGlyph) const;
    void LoadFromUniversalStream(TStream& aStream, TGlyphContainer* aGlyph, double aScale);

private:
    TGlyphContainer* GlyphByIndex(int32_t aIndex) const;
    void CopyFrom(const TGlyphAnchors& aSource, bool aMerge);
    void ReadContainers(TStream& aStream);
    // The cursive flag, the class name unless cursive, the mark flag.
    static void WriteUniversalSetHeader(TStream& aStream, const TVarAnchorSet& aSet);
    TVarAnchorSet* ReadUniversalSetHeader(TStream& aStream, TGlyphContainer* aGlyph);
    void AnchorsChanged(TGlyphContainer* aGlyph) const;
    // The copy of a known anchor: the source is marked used, the target takes
    // the point unlocked, moved, and marked inherited.
    static void CopyKnownAnchor(TOTGPOSAnchor& aFrom, TOTGPOSAnchor& aTo, double aOffsetX,
                                double aOffsetY);
    static void ReplaceAnchorClassIn(TVarAnchorSetList& aSets, const TAnchorClass* aAnchorClassFrom,
                                     TAnchorClass* aAnchorClassTo);
    // A container appended for aGlyph.
    TAnchorContainer* AddContainer(TGlyphContainer* aGlyph);
    void DropIndex() const {
        fIndex = {};
        fIndexed = 0;
    }
    // Enters the containers appended since the last call.
    void SyncIndex() const;

    TOpenTypeFeatureSet* fFeatureSet;
    // The first container of each glyph among the first fIndexed containers:
    // reading and writing a font's positioning look up every glyph's anchors
    // many times over, and a general hash costs more than the rest of such a
    // look-up.
    mutable TPointerMap<TGlyphContainer, TAnchorContainer*> fIndex;
    mutable qsizetype fIndexed = 0;
};

}  // namespace qm
