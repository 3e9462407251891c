#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/registries/OpenTypeScripts.h"
#include "layout/runs/RunMemory.h"
#include "rtl/ObjectList.h"

namespace qm {

class TAbstractFeatureSetLookup;
class TAbstractFeatureSetLookupSub;
class TAbstractFeatureSetObject;
class TGlyphClass;
class TGlyphContainer;
class TGlyphRun;
class TGPOSPair;
class TGSUBSimpleItem;
class TOTLFDebugActionBase;
class TOTLFDebugActionMark;
class TOTLFDebugActionPair;
class TOTLFDebugActionSingle;
class TOTLFDebugActionSubstitution;
class TOTLFDebugContextRule;
class TOTLFDebugFeature;
class TOTLFDebugGeneric;
class TOTLFDebugLookup;
class TOTLFDebugLookupSub;
class TOTLFDebugVariation;
class TOTGPOSValue;
class TOpenTypeFeature;
class TOpenTypeFeatureEx;
class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureVariation;

enum TOTLFDebugMessageType : uint8_t { dmtPlain, dmtInfo, dmtHint, dmtWarning, dmtError };

enum TBreakPointState : uint8_t { bpsNone, bpsProcessed, bpsAtBreakPoint, bpsIgnored };

// A node of the tree a glyph run writes while it is shaped, for display and
// for stepping through shaping with a break point.
class TOTLFDebugBase : public TObjectEx {
public:
    // With a run the node takes the run's next internal index.
    TOTLFDebugBase(TGlyphRun* aRoot, TOTLFDebugBase* aParent, bool aNumbered);
    ~TOTLFDebugBase() override;

    // Shaping a text records nodes by the thousand, freed with the run: they
    // live in the run's memory (see TRunMemory).
    static void* operator new(size_t aSize) { return TRunMemory::Take(nullptr, aSize); }
    // In aRun's memory; nil: without a run.
    static void* operator new(size_t aSize, TGlyphRun* aRun);
    static void operator delete(void* aNode) { TRunMemory::Give(aNode); }
    static void operator delete(void* aNode, TGlyphRun*) { TRunMemory::Give(aNode); }

    TGlyphRun* Root() const { return fRoot; }
    TOTLFDebugBase* Parent() const { return fParent; }
    int32_t InternalIndex() const { return fInternalIndex; }
    void SetInternalIndex(int32_t aValue) { fInternalIndex = aValue; }
    TBreakPointState BreakPointState() const;

    virtual QString DisplayName() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void RemoveUnused() = 0;
    virtual int32_t GetIcon() const { return -1; }

private:
    TGlyphRun* fRoot;
    TOTLFDebugBase* fParent;
    int32_t fInternalIndex = 0;
};

// The children of a trace node, owned and freed with the list. Most nodes
// get one or two children: those are kept in the list itself.
class TOTLFDebugBases {
public:
    TOTLFDebugBases() = default;
    TOTLFDebugBases(const TOTLFDebugBases&) = delete;
    TOTLFDebugBases& operator=(const TOTLFDebugBases&) = delete;
    ~TOTLFDebugBases() { Clear(); }

    qsizetype Count() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }
    TOTLFDebugBase* Items(qsizetype aIndex) const {
        CheckIndex(aIndex);
        return Data()[aIndex];
    }
    TOTLFDebugBase* operator[](qsizetype aIndex) const { return Items(aIndex); }
    TOTLFDebugBase* First() const { return Items(0); }
    TOTLFDebugBase* Last() const { return Items(Count() - 1); }
    TOTLFDebugBase* const* begin() const { return Data(); }
    TOTLFDebugBase* const* end() const { return Data() + fCount; }

    qsizetype Add(std::unique_ptr<TOTLFDebugBase> aItem) {
        if (fCount == fCapacity) Grow(fCount + 1);
        Data()[fCount++] = aItem.release();
        return fCount - 1;
    }
    void Insert(qsizetype aIndex, std::unique_ptr<TOTLFDebugBase> aItem);
    // Frees the item at aIndex.
    void Delete(qsizetype aIndex);
    void Clear();
    // Hands every item over, in order, and leaves the list empty.
    std::vector<std::unique_ptr<TOTLFDebugBase>> TakeAll();
    void Reserve(qsizetype aCapacity) {
        if (aCapacity > fCapacity) Grow(aCapacity);
    }

private:
    TOTLFDebugBase** Data() { return fMore != nullptr ? fMore.get() : fFew.data(); }
    TOTLFDebugBase* const* Data() const { return fMore != nullptr ? fMore.get() : fFew.data(); }
    void CheckIndex(qsizetype aIndex) const {
        if (aIndex < 0 || aIndex >= fCount) RaiseListIndexError(aIndex);
    }
    // Room for at least aCapacity items.
    void Grow(qsizetype aCapacity);

    std::unique_ptr<TOTLFDebugBase*[]> fMore;
    qsizetype fCount = 0;
    qsizetype fCapacity = 2;
    std::array<TOTLFDebugBase*, 2> fFew{};
};

// A node with children.
class TOTLFDebugActions : public TOTLFDebugBase {
public:
    using TOTLFDebugBase::TOTLFDebugBase;
    ~TOTLFDebugActions() override;

    TOTLFDebugBases& Actions() {
        if (fDeferred != nullptr) MakeDeferredNodes();
        return fActions;
    }
    const TOTLFDebugBases& Actions() const {
        if (fDeferred != nullptr) MakeDeferredNodes();
        return fActions;
    }
    // Appends a child of the caller's kind.
    template <typename T, typename... Args>
    T* AddChild(Args&&... aArgs) {
        std::unique_ptr<T> child(new (Root()) T(Root(), this, std::forward<Args>(aArgs)...));
        T* result = child.get();
        fActions.Add(std::move(child));
        return result;
    }
    bool IsEmpty() const override;
    void RemoveUnused() override;
    void Clear();
    void StoreInformation(const QString& aInfo, TOTLFDebugMessageType aMessageType, bool aInsert);
    void StoreRootPlain(const QString& aInfo) { StoreInformation(aInfo, dmtPlain, false); }

private:
    friend class TOTLFDebugData;
    // Sub-table nodes that have no children yet, kept as their sub-tables and
    // numbers until the children are read: every glyph tries the sub-tables
    // of a lookup in turn, and most tries record nothing below their node.
    // The nodes come in runs numbered one after another at one place among
    // the made children; a lookup has few sub-tables, so a node keeps its
    // sub-table's place in Distinct.
    // Rule nodes are deferred the same way: a contextual sub-table tries its
    // rules in turn at every glyph, and most cannot start there. A run of them
    // is the sub-table and the number of its first rule.
    struct TDeferredNodes {
        struct TRun {
            // The count of made children before the run.
            qsizetype Position;
            int32_t FirstIndex;
            int32_t Count;
            // Nil: sub-table nodes, one entry of Subs each; else the rule
            // nodes of this sub-table's rules FirstRule on.
            TAbstractFeatureSetLookupSub* RulesOf = nullptr;
            int32_t FirstRule = 0;
        };
        // Rule nodes below a deferred sub-table node: the node's place in
        // Subs, then as in a run of rule nodes.
        struct TRuleRun {
            size_t Node;
            int32_t FirstIndex;
            int32_t Count;
            int32_t FirstRule;
        };
        // Never empty.
        std::vector<TRun> Runs;
        std::vector<uint8_t> Subs;
        std::vector<TAbstractFeatureSetLookupSub*> Distinct;
        // By node.
        std::vector<TRuleRun> RuleRuns;
    };
    // False when the node cannot be deferred; it is then made at once.
    bool Defer(TAbstractFeatureSetLookupSub* aLookupSub, int32_t aInternalIndex) {
        // Mostly the node continues the last run and tries a sub-table tried before.
        if (TDeferredNodes* deferred = fDeferred.get()) {
            TDeferredNodes::TRun& run = deferred->Runs.back();
            if (run.RulesOf == nullptr && run.Position == fActions.Count() &&
                run.FirstIndex + run.Count == aInternalIndex) {
                const std::vector<TAbstractFeatureSetLookupSub*>& distinct = deferred->Distinct;
                for (size_t sub = 0; sub < distinct.size() && sub < 4; ++sub) {
                    if (distinct[sub] != aLookupSub) continue;
                    deferred->Subs.push_back(uint8_t(sub));
                    ++run.Count;
                    return true;
                }
            }
        }
        return DeferMore(aLookupSub, aInternalIndex);
    }
    bool DeferMore(TAbstractFeatureSetLookupSub* aLookupSub, int32_t aInternalIndex);
    // Empty rule nodes for aCount rules of aSub from aFirstRule, numbered from
    // aFirstIndex.
    void DeferRules(TAbstractFeatureSetLookupSub* aSub, int32_t aFirstRule, int32_t aCount,
                    int32_t aFirstIndex);
    // Rule nodes below the last deferred node when it is aSub's numbered
    // aSubIndex; false when that node is not deferred.
    bool DeferRulesOfLast(TAbstractFeatureSetLookupSub* aSub, int32_t aSubIndex,
                          int32_t aFirstRule, int32_t aCount, int32_t aFirstIndex);
    // Forgets the last deferred node, handing over the rule nodes deferred
    // below it; false without one.
    bool DropLastDeferred(std::vector<TDeferredNodes::TRuleRun>& aRuleRuns);
    // The deferred nodes take their places among the children.
    void MakeDeferredNodes() const;

    mutable TOTLFDebugBases fActions;
    mutable std::unique_ptr<TDeferredNodes> fDeferred;
};

// The run's root: the segments' nodes and the run's messages.
class TOTLFDebugRoot : public TOTLFDebugActions {
public:
    explicit TOTLFDebugRoot(TGlyphRun* aRoot) : TOTLFDebugActions(aRoot, nullptr, false) {}
    QString DisplayName() const override { return QStringLiteral("Glyph Run"); }
};

// One segment's node; numbered when the segment is shaped. Besides the tree it
// keeps the insertion points where recording goes on.
class TOTLFDebugData : public TOTLFDebugActions {
public:
    TOTLFDebugData(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                   const TOpenTypeScriptTag& aClusterScript);
    const TOpenTypeScriptTag& ClusterScript() const { return fClusterScript; }
    void SetClusterScript(const TOpenTypeScriptTag& aValue) { fClusterScript = aValue; }
    // Takes the run's next internal index; recording starts afresh.
    void Start();
    QString DisplayName() const override;
    int32_t GetIcon() const override;

    TOpenTypeFeatureScript* Script() const { return fScript; }
    TOpenTypeFeatureLanguage* Language() const { return fLanguage; }
    // Warns about a script or (non-default) language tag outside the registries.
    void StoreScriptLanguage(TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLang,
                             const TOpenTypeScriptTag& aClusterScript);
    // The last feature node is the segment's current feature.
    TOTLFDebugFeature* LastFeature() const { return fLastFeature; }
    TOTLFDebugLookup* LastLookup() const { return fLastLookup; }
    TOTLFDebugLookupSub* LastLookupSub() const;
    TOTLFDebugContextRule* LastContextRule() const { return fLastContextRule; }
    TOTLFDebugVariation* LastVariation() const { return fLastVariation; }
    void StoreFeature(TOpenTypeFeatureEx& aFeatureEx);
    void StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence);
    // Called for every glyph and sub-table: the common case, the current
    // sub-table again, returns at once.
    void StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub);
    void StoreLookupDone();
    // A rule of a contextual lookup opens below the current sub-table; the
    // lookups it applies are recorded inside it until it ends.
    void StoreBeginContextRule(TAbstractFeatureSetObject* aContextRule);
    void StoreBeginContextRuleRev();
    void StoreEndContextRule();
    // aCount rules of aSub from aFirstRule were tried and could not match:
    // each records an empty rule node, as begin and end with nothing between
    // would, made only when the nodes are read.
    void StoreContextRulesTried(TAbstractFeatureSetLookupSub* aSub, int32_t aFirstRule,
                                int32_t aCount);
    void StoreRuleMatch(const QString& aInfo);
    void StoreVariation(TOpenTypeFeatureVariation* aVariation);
    void StoreVariationSubstitution(TOpenTypeFeature* aFeatureFrom, TOpenTypeFeature* aFeatureTo);

    // Messages land at the current node: the innermost sub-table, lookup,
    // rule or feature, else the segment node.
    void StorePlain(const QString& aInfo) { StoreMessage(aInfo, dmtPlain); }
    void StoreInfo(const QString& aInfo) { StoreMessage(aInfo, dmtInfo); }
    void StoreHint(const QString& aInfo) { StoreMessage(aInfo, dmtHint); }
    void StoreWarning(const QString& aInfo) { StoreMessage(aInfo, dmtWarning); }
    void StoreError(const QString& aInfo) { StoreMessage(aInfo, dmtError); }
    void StoreNormalization(const QString& aInfo);
    void StoreInvalidCombiningMarks(const QString& aInfo);
    void StoreCharacterLevelMirroring(const QString& aInfo);

    // Actions go under the current sub-table (a rule's inside a rule); without
    // one an error "Failed to store ..." is recorded and nil returned.
    TOTLFDebugActionSingle* StoreSingle(TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyph,
                                        const QString& aInfo, int32_t aIndex);
    TOTLFDebugActionPair* StorePair(TGPOSPair* aItem, TGlyphContainer* aGlyphFirst,
                                    TGlyphContainer* aGlyphSecond, const QString& aInfo,
                                    int32_t aIndex, int32_t aNextIndex);
    // The same with the text made from the values when it is first read.
    TOTLFDebugActionPair* StorePair(TGPOSPair* aItem, TGlyphContainer* aGlyphFirst,
                                    TGlyphContainer* aGlyphSecond, const TOTGPOSValue& aValueFirst,
                                    const TOTGPOSValue& aValueSecond, bool aLTR, int32_t aIndex,
                                    int32_t aNextIndex);

    // A message of the caller's kind (one that makes its text when it is
    // read), stored where the messages above go.
    template <typename T, typename... Args>
    T* StoreMessageNode(Args&&... aArgs) {
        return MessageNode().template AddChild<T>(std::forward<Args>(aArgs)...);
    }
    TOTLFDebugActionMark* StoreMark(TGlyphClass* aGroupFirst, TGlyphClass* aGroupSecond,
                                    TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                                    int32_t aComponentIndex, const QString& aInfo, int32_t aIndex,
                                    int32_t aNextIndex);
    TOTLFDebugActionSubstitution* StoreSubstitution(TGSUBSimpleItem* aItem,
                                                    TGlyphContainer* aGlyphInput,
                                                    TGlyphContainer* aGlyphOutput,
                                                    const QString& aInput, const QString& aOutput,
                                                    int32_t aIndex);

private:
    void StoreNewLookupSub(TAbstractFeatureSetLookupSub* aLookupSub);
    // The current sub-table's node, made when something goes below it; nil
    // for none.
    TOTLFDebugLookupSub* MakeCurrentSubTable() const;
    // Forgets the current sub-table; its node stays deferred.
    void LeaveSubTable() {
        fPendingLookup = nullptr;
        fLastLookupSub = nullptr;
    }
    void StoreMessage(const QString& aInfo, TOTLFDebugMessageType aMessageType);
    TOTLFDebugActions& MessageNode();
    // The sub-table node actions and nested rules go under; nil for none.
    TOTLFDebugActions* CurrentSubTable() const;
    TOTLFDebugGeneric* Group(TOTLFDebugGeneric*& aGroup, const char* aName);

    TOpenTypeScriptTag fClusterScript;
    TOpenTypeFeatureScript* fScript = nullptr;
    TOpenTypeFeatureLanguage* fLanguage = nullptr;
    TOTLFDebugFeature* fLastFeature = nullptr;
    TOTLFDebugLookup* fLastLookup = nullptr;
    // The current sub-table's node once made; until then the sub-table, its
    // number and the lookup node that defers it.
    mutable TOTLFDebugLookupSub* fLastLookupSub = nullptr;
    mutable TOTLFDebugLookup* fPendingLookup = nullptr;
    TAbstractFeatureSetLookupSub* fPendingSub = nullptr;
    int32_t fPendingIndex = 0;
    TOTLFDebugContextRule* fLastContextRule = nullptr;
    TOTLFDebugVariation* fLastVariation = nullptr;
    TOTLFDebugGeneric* fNormalization = nullptr;
    TOTLFDebugGeneric* fInvalidCombiningMarks = nullptr;
    TOTLFDebugGeneric* fCharacterLevelMirroring = nullptr;
    // The rules that enclose the current one, innermost last.
    std::vector<TOTLFDebugContextRule*> fStack;
};

// A feature applied to a segment, with the feature a variation put in its place.
class TOTLFDebugFeature : public TOTLFDebugActions {
public:
    // Warns about an unregistered or deprecated tag of either feature.
    TOTLFDebugFeature(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TOpenTypeFeature* aSourceFeature,
                      TOpenTypeFeature* aTargetFeature);
    TOpenTypeFeature* SourceFeature() const { return fSourceFeature; }
    TOpenTypeFeature* TargetFeature() const { return fTargetFeature; }
    QString DisplayName() const override;
    int32_t GetIcon() const override;

private:
    void CheckTag(const TOpenTypeFeature* aFeature);

    TOpenTypeFeature* fSourceFeature;
    TOpenTypeFeature* fTargetFeature;
};

class TOTLFDebugLookup : public TOTLFDebugActions {
public:
    TOTLFDebugLookup(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetLookup* aLookup,
                     int32_t aSequence);
    TAbstractFeatureSetLookup* Lookup() const { return fLookup; }
    int32_t Sequence() const { return fSequence; }
    QString DisplayName() const override;
    int32_t GetIcon() const override;

private:
    TAbstractFeatureSetLookup* fLookup;
    int32_t fSequence;
};

class TOTLFDebugLookupSub : public TOTLFDebugActions {
public:
    TOTLFDebugLookupSub(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                        TAbstractFeatureSetLookupSub* aLookupSub);
    // A node that was numbered aInternalIndex when its sub-table was tried.
    TOTLFDebugLookupSub(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                        TAbstractFeatureSetLookupSub* aLookupSub, int32_t aInternalIndex);
    TAbstractFeatureSetLookupSub* LookupSub() const { return fLookupSub; }
    QString DisplayName() const override;

private:
    TAbstractFeatureSetLookupSub* fLookupSub;
};

inline void TOTLFDebugData::StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub) {
    if (fLastContextRule == nullptr &&
        (fPendingLookup != nullptr
             ? fPendingSub == aLookupSub
             : fLastLookupSub != nullptr && fLastLookupSub->LookupSub() == aLookupSub))
        return;
    StoreNewLookupSub(aLookupSub);
}

// A rule of a contextual lookup that was tried, with the lookups it applied
// below its matches.
class TOTLFDebugContextRule : public TOTLFDebugActions {
public:
    TOTLFDebugContextRule(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                          TAbstractFeatureSetObject* aContextRule, bool aFromReverse);
    // A node that was numbered aInternalIndex when its rule was tried.
    TOTLFDebugContextRule(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                          TAbstractFeatureSetObject* aContextRule, int32_t aInternalIndex);
    TAbstractFeatureSetObject* ContextRule() const { return fContextRule; }
    bool FromReverseChainingContextualSingleSubstitutionSubtable() const {
        return fFromReverseChainingContextualSingleSubstitutionSubtable;
    }
    QString DisplayName() const override;

    TOTLFDebugLookup* fLastLookup = nullptr;
    TOTLFDebugLookupSub* fLastLookupSub = nullptr;
    TOTLFDebugActions* fLastRuleMatch = nullptr;

private:
    bool fFromReverseChainingContextualSingleSubstitutionSubtable;
    TAbstractFeatureSetObject* fContextRule;
};

class TOTLFDebugActionRuleMatch : public TOTLFDebugActions {
public:
    TOTLFDebugActionRuleMatch(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const QString& aInfo)
        : TOTLFDebugActions(aRoot, aParent, true), fInfo(aInfo) {}
    QString DisplayName() const override { return fInfo; }
    bool IsEmpty() const override { return false; }

private:
    QString fInfo;
};

// The feature variation that matched the segment's location.
class TOTLFDebugVariation : public TOTLFDebugActions {
public:
    TOTLFDebugVariation(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                        TOpenTypeFeatureVariation* aVariation)
        : TOTLFDebugActions(aRoot, aParent, true), fVariation(aVariation) {}
    TOpenTypeFeatureVariation* Variation() const { return fVariation; }
    QString DisplayName() const override;

private:
    TOpenTypeFeatureVariation* fVariation;
};

class TOTLFDebugVariationSubstitution : public TOTLFDebugActions {
public:
    TOTLFDebugVariationSubstitution(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                    TOpenTypeFeature* aFeatureFrom, TOpenTypeFeature* aFeatureTo)
        : TOTLFDebugActions(aRoot, aParent, true),
          fFeatureFrom(aFeatureFrom),
          fFeatureTo(aFeatureTo) {}
    QString DisplayName() const override;
    bool IsEmpty() const override { return false; }

private:
    TOpenTypeFeature* fFeatureFrom;
    TOpenTypeFeature* fFeatureTo;
};

// A named group: "Normalization", "Invalid mark combinations" or
// "Character Level Mirroring".
class TOTLFDebugGeneric : public TOTLFDebugActions {
public:
    TOTLFDebugGeneric(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const QString& aDisplayName)
        : TOTLFDebugActions(aRoot, aParent, true), fDisplayName(aDisplayName) {}
    QString DisplayName() const override { return fDisplayName; }

private:
    QString fDisplayName;
};

// What a lookup did to glyph slots; the slots keep references to their actions.
class TOTLFDebugActionBase : public TOTLFDebugBase {
public:
    TOTLFDebugActionBase(TGlyphRun* aRoot, TOTLFDebugBase* aParent)
        : TOTLFDebugBase(aRoot, aParent, true) {}
    bool IsEmpty() const override { return false; }
    void RemoveUnused() override {}
};

class TOTLFDebugActionSingle : public TOTLFDebugActionBase {
public:
    TOTLFDebugActionSingle(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                           TAbstractFeatureSetObject* aItem, TGlyphContainer* aGlyph,
                           const QString& aInfo, int32_t aIndex)
        : TOTLFDebugActionBase(aRoot, aParent),
          fGPOSSingle(aItem),
          fGlyph(aGlyph),
          fInfo(aInfo),
          fIndex(aIndex) {}
    TAbstractFeatureSetObject* Item() const { return fGPOSSingle; }
    const QString& Info() const { return fInfo; }
    QString DisplayName() const override;

private:
    TAbstractFeatureSetObject* fGPOSSingle;
    TGlyphContainer* fGlyph;
    QString fInfo;
    int32_t fIndex;
};

// What a pair adjustment did to two slots.
class TOTLFDebugActionPair : public TOTLFDebugActionBase {
public:
    TOTLFDebugActionPair(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TGPOSPair* aItem,
                         TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                         const QString& aInfo, int32_t aIndex, int32_t aNextIndex);
    // Kerning a text records a pair for most glyphs and reads few of them: the
    // text is made from the values on first reading.
    TOTLFDebugActionPair(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TGPOSPair* aItem,
                         TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                         const TOTGPOSValue& aValueFirst, const TOTGPOSValue& aValueSecond,
                         bool aLTR, int32_t aIndex, int32_t aNextIndex);
    TGPOSPair* Item() const { return fItem; }
    const QString& Info() const;
    QString DisplayName() const override;

private:
    // A value as the text needs it: x and y placement, x and y advance.
    using TValues = std::array<int16_t, 4>;

    TGPOSPair* fItem;
    TGlyphContainer* fGlyphFirst;
    TGlyphContainer* fGlyphSecond;
    mutable QString fInfo;
    mutable bool fInfoMade = true;
    TValues fValueFirst{};
    TValues fValueSecond{};
    bool fLTR = true;
    int32_t fIndex;
    int32_t fNextIndex;
};

// A mark placed on its base, or a cursive connection.
class TOTLFDebugActionMark : public TOTLFDebugActionBase {
public:
    TOTLFDebugActionMark(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TGlyphClass* aGroupFirst,
                         TGlyphClass* aGroupSecond, TGlyphContainer* aGlyphFirst,
                         TGlyphContainer* aGlyphSecond, int32_t aComponentIndex,
                         const QString& aInfo, int32_t aIndex, int32_t aNextIndex)
        : TOTLFDebugActionBase(aRoot, aParent),
          fGroupFirst(aGroupFirst),
          fGroupSecond(aGroupSecond),
          fGlyphFirst(aGlyphFirst),
          fGlyphSecond(aGlyphSecond),
          fComponentIndex(aComponentIndex),
          fInfo(aInfo),
          fIndex(aIndex),
          fNextIndex(aNextIndex) {}
    const QString& Info() const { return fInfo; }
    QString DisplayName() const override;

private:
    TGlyphClass* fGroupFirst;
    TGlyphClass* fGroupSecond;
    TGlyphContainer* fGlyphFirst;
    TGlyphContainer* fGlyphSecond;
    int32_t fComponentIndex;
    QString fInfo;
    int32_t fIndex;
    int32_t fNextIndex;
};

class TOTLFDebugActionSubstitution : public TOTLFDebugActionBase {
public:
    TOTLFDebugActionSubstitution(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TGSUBSimpleItem* aItem,
                                 TGlyphContainer* aGlyphInput, TGlyphContainer* aGlyphOutput,
                                 const QString& aInput, const QString& aOutput, int32_t aIndex)
        : TOTLFDebugActionBase(aRoot, aParent),
          fGSUBSimpleItem(aItem),
          fGlyphInput(aGlyphInput),
          fGlyphOutput(aGlyphOutput),
          fInput(aInput),
          fOutput(aOutput),
          fIndex(aIndex) {}
    TGSUBSimpleItem* Item() const { return fGSUBSimpleItem; }
    QString DisplayName() const override;

private:
    TGSUBSimpleItem* fGSUBSimpleItem;
    TGlyphContainer* fGlyphInput;
    TGlyphContainer* fGlyphOutput;
    QString fInput;
    QString fOutput;
    int32_t fIndex;
};

// The actions that touched one glyph slot; the trace owns them. Most slots
// of a shaped text are touched by one or two actions: those are kept in the
// list itself, so a slot costs no further memory for them.
class TOTLFDebugActionList {
public:
    TOTLFDebugActionList() = default;
    TOTLFDebugActionList(const TOTLFDebugActionList& aOther) { append(aOther); }
    TOTLFDebugActionList& operator=(const TOTLFDebugActionList& aOther);

    qsizetype size() const { return fCount; }
    qsizetype count() const { return fCount; }
    bool isEmpty() const { return fCount == 0; }
    TOTLFDebugActionBase* at(qsizetype aIndex) const { return data()[aIndex]; }
    TOTLFDebugActionBase* operator[](qsizetype aIndex) const { return data()[aIndex]; }
    TOTLFDebugActionBase* first() const { return data()[0]; }
    TOTLFDebugActionBase* last() const { return data()[fCount - 1]; }
    TOTLFDebugActionBase* const* begin() const { return data(); }
    TOTLFDebugActionBase* const* end() const { return data() + fCount; }
    void append(TOTLFDebugActionBase* aAction);
    void append(const TOTLFDebugActionList& aList);
    void clear();
    // Whether one of the actions is aNode (has its internal index).
    bool Involve(const TOTLFDebugBase& aNode) const;

private:
    TOTLFDebugActionBase* const* data() const { return fMore.empty() ? fFew.data() : fMore.data(); }

    // The first two actions; with a third all of them move to fMore.
    std::array<TOTLFDebugActionBase*, 2> fFew{};
    std::vector<TOTLFDebugActionBase*> fMore;
    qsizetype fCount = 0;
};

// A message: plain, info, hint, warning or error.
class TOTLFDebugInfo : public TOTLFDebugBase {
public:
    TOTLFDebugInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const QString& aInfo,
                   TOTLFDebugMessageType aMessageType);
    const QString& Info() const;
    TOTLFDebugMessageType MessageType() const { return fMessageType; }
    QString DisplayName() const override;
    bool IsEmpty() const override { return false; }
    void RemoveUnused() override {}
    int32_t GetIcon() const override;

protected:
    // A message whose text MakeInfo makes when it is first read: shaping a
    // long text records messages about every glyph, and few are ever read.
    TOTLFDebugInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TOTLFDebugMessageType aMessageType);
    virtual QString MakeInfo() const { return QString(); }

private:
    mutable QString fInfo;
    mutable bool fInfoMade = true;
    TOTLFDebugMessageType fMessageType;
};

}  // namespace qm
