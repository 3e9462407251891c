/*
 * Builds the tree that records what shaping did: features, lookups, sub-tables, context rules and
 * the actions and messages below them. TOTLFDebugData holds the current position, and its Store
 * calls add below it or move it, so they must come in shaping order. Nodes take rising numbers
 * from the run, which the break point state compares. Sub-table nodes and tried rules are first
 * kept as compact runs of numbers and become objects when something needs them, at the place and
 * with the number they would have had. Display names are put together on request.
 */
#include "layout/runs/ShapingTrace.h"

#include <algorithm>
#include <iterator>

#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontdata/registries/OpenTypeLanguages.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureVariations.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/Scripts.h"
#include "layout/gpos/GPOSValue.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupKind.h"
#include "layout/runs/GlyphRun.h"

namespace qm {

namespace {

constexpr int32_t kWarningIcon = 158;

template <typename T, typename... Args>
T* AddNode(TOTLFDebugActions& aParent, Args&&... aArgs) {
    return aParent.AddChild<T>(std::forward<Args>(aArgs)...);
}

// An action under the sub-table aSub; without one an error names what could
// not be stored, and nothing is.
template <typename T, typename... Args>
T* StoreAction(TOTLFDebugData& aData, TOTLFDebugActions* aSub, const char* aWhat, Args&&... aArgs) {
    if (aSub == nullptr) {
        aData.StoreError(QStringLiteral("Failed to store ") + QLatin1String(aWhat));
        return nullptr;
    }
    return AddNode<T>(*aSub, std::forward<Args>(aArgs)...);
}

}  // namespace

// A numbered node takes its number from the run as it is constructed, so the order in which nodes
// are made decides their numbers. Nodes without a run take none, and callers that already hold a
// number pass false and set it afterwards.
TOTLFDebugBase::TOTLFDebugBase(TGlyphRun* aRoot, TOTLFDebugBase* aParent, bool aNumbered)
    : fRoot(aRoot), fParent(aParent) {
    if (aNumbered && aRoot != nullptr) fInternalIndex = aRoot->NextInternalIndex();
}

TOTLFDebugBase::~TOTLFDebugBase() = default;

void* TOTLFDebugBase::operator new(size_t aSize, TGlyphRun* aRun) {
    return TRunMemory::Take(aRun != nullptr ? &aRun->Memory() : nullptr, aSize);
}

// Places the node relative to the break point by number alone. With a break point index of 5, node
// 4 is processed, node 5 is at the break point and node 6 is ignored. A negative index gives
// bpsNone for the whole tree.
TBreakPointState TOTLFDebugBase::BreakPointState() const {
    if (fRoot == nullptr || !fRoot->EnableBreakPoint() || fRoot->BreakPointIndex() < 0)
        return bpsNone;
    if (fInternalIndex < fRoot->BreakPointIndex()) return bpsProcessed;
    return fInternalIndex == fRoot->BreakPointIndex() ? bpsAtBreakPoint : bpsIgnored;
}

// The capacity at least doubles, so a series of single additions does not copy the list each time:
// with a capacity of 8, asking for 9 gives 16, while asking for 40 gives 40.
void TOTLFDebugBases::Grow(qsizetype aCapacity) {
    const qsizetype capacity = std::max(aCapacity, fCapacity * 2);
    // Only the first fCount places are ever read before they are written.
    auto more = std::make_unique_for_overwrite<TOTLFDebugBase*[]>(size_t(capacity));
    std::copy(Data(), Data() + fCount, more.get());
    fMore = std::move(more);
    fCapacity = capacity;
}

void TOTLFDebugBases::Insert(qsizetype aIndex, std::unique_ptr<TOTLFDebugBase> aItem) {
    if (aIndex < 0 || aIndex > fCount) RaiseListIndexError(aIndex);
    if (fCount == fCapacity) Grow(fCount + 1);
    TOTLFDebugBase** data = Data();
    // Copied from the back, since source and target overlap and a forward copy would overwrite
    // items before they were moved.
    std::copy_backward(data + aIndex, data + fCount, data + fCount + 1);
    data[aIndex] = aItem.release();
    ++fCount;
}

void TOTLFDebugBases::Delete(qsizetype aIndex) {
    CheckIndex(aIndex);
    TOTLFDebugBase** data = Data();
    // Holds the item until the method returns, so it is destroyed when the gap is closed and the
    // count is already lower.
    const std::unique_ptr<TOTLFDebugBase> gone(data[aIndex]);
    std::copy(data + aIndex + 1, data + fCount, data + aIndex);
    --fCount;
}

std::vector<std::unique_ptr<TOTLFDebugBase>> TOTLFDebugBases::TakeAll() {
    std::vector<std::unique_ptr<TOTLFDebugBase>> result;
    result.reserve(size_t(fCount));
    TOTLFDebugBase** data = Data();
    for (qsizetype i = 0; i < fCount; ++i)
        result.emplace_back(data[i]);
    fCount = 0;
    fMore.reset();
    fCapacity = qsizetype(fFew.size());
    return result;
}

void TOTLFDebugBases::Clear() {
    // The list is empty before the first item is freed, as an owning list's.
    TOTLFDebugBase** data = Data();
    const qsizetype count = fCount;
    fCount = 0;
    for (qsizetype i = 0; i < count; ++i)
        delete data[i];
    fMore.reset();
    fCapacity = qsizetype(fFew.size());
}

TOTLFDebugActions::~TOTLFDebugActions() = default;

// Records a sub-table node as one byte in Subs plus a share in a run, without making the object.
// The byte is an index into Distinct, where each sub-table stands once. With no child made in
// between, the numbers 7, 8 and 9 form one run with FirstIndex 7 and Count 3; if 11 comes next, a
// new run starts. False means that the node was not recorded and has to be made as an object.
bool TOTLFDebugActions::DeferMore(TAbstractFeatureSetLookupSub* aLookupSub,
                                  int32_t aInternalIndex) {
    if (fDeferred == nullptr) fDeferred = std::make_unique<TDeferredNodes>();
    TDeferredNodes& deferred = *fDeferred;
    size_t sub = 0;
    while (sub < deferred.Distinct.size() && deferred.Distinct[sub] != aLookupSub)
        ++sub;
    if (sub == deferred.Distinct.size()) {
        // A byte holds the indexes 0 to 255, so a 257th distinct sub-table cannot be recorded.
        if (sub > UINT8_MAX) return false;
        deferred.Distinct.push_back(aLookupSub);
    }
    // The number of children already made tells MakeDeferredNodes where the run belongs among
    // them.
    const qsizetype position = fActions.Count();
    if (!deferred.Runs.empty() && deferred.Runs.back().RulesOf == nullptr &&
        deferred.Runs.back().Position == position &&
        deferred.Runs.back().FirstIndex + deferred.Runs.back().Count == aInternalIndex)
        ++deferred.Runs.back().Count;
    else
        deferred.Runs.push_back({position, aInternalIndex, 1});
    deferred.Subs.push_back(uint8_t(sub));
    return true;
}

// Records rules as children of this node, extending the last run when rule indexes and numbers
// both go on without a gap. After FirstRule 0, Count 3 and FirstIndex 20, a call with rule 3 and
// number 23 only raises the count. aSub must not be null, because a null RulesOf marks a run of
// sub-table nodes.
void TOTLFDebugActions::DeferRules(TAbstractFeatureSetLookupSub* aSub, int32_t aFirstRule,
                                   int32_t aCount, int32_t aFirstIndex) {
    if (aCount <= 0) return;
    if (fDeferred == nullptr) fDeferred = std::make_unique<TDeferredNodes>();
    std::vector<TDeferredNodes::TRun>& runs = fDeferred->Runs;
    const qsizetype position = fActions.Count();
    if (!runs.empty()) {
        TDeferredNodes::TRun& run = runs.back();
        if (run.RulesOf == aSub && run.Position == position &&
            run.FirstIndex + run.Count == aFirstIndex && run.FirstRule + run.Count == aFirstRule) {
            run.Count += aCount;
            return;
        }
    }
    runs.push_back({position, aFirstIndex, aCount, aSub, aFirstRule});
}

// Attaches rules to the last deferred sub-table node, which has no object yet to hold them. It
// refuses unless that node is the very one meant, by sub-table and by number: a run with
// FirstIndex 7 and Count 3 ends at number 9, so aSubIndex must be 9. On false the caller has to
// store the rules another way.
bool TOTLFDebugActions::DeferRulesOfLast(TAbstractFeatureSetLookupSub* aSub, int32_t aSubIndex,
                                         int32_t aFirstRule, int32_t aCount, int32_t aFirstIndex) {
    TDeferredNodes* deferred = fDeferred.get();
    if (deferred == nullptr || deferred->Subs.empty()) return false;
    const TDeferredNodes::TRun& run = deferred->Runs.back();
    if (run.RulesOf != nullptr || run.FirstIndex + run.Count - 1 != aSubIndex ||
        deferred->Distinct[deferred->Subs.back()] != aSub)
        return false;
    if (aCount <= 0) return true;
    // Node is a position in Subs. Rule runs are added for the last node only, so RuleRuns stays
    // sorted by Node, which both DropLastDeferred and MakeDeferredNodes depend on.
    const size_t node = deferred->Subs.size() - 1;
    std::vector<TDeferredNodes::TRuleRun>& rules = deferred->RuleRuns;
    if (!rules.empty() && rules.back().Node == node &&
        rules.back().FirstIndex + rules.back().Count == aFirstIndex &&
        rules.back().FirstRule + rules.back().Count == aFirstRule)
        rules.back().Count += aCount;
    else
        rules.push_back({node, aFirstIndex, aCount, aFirstRule});
    return true;
}

// Takes back the last deferred sub-table node so that the caller can make it as an object, and
// passes its rule runs on in aRuleRuns. On false nothing changes, aRuleRuns included.
bool TOTLFDebugActions::DropLastDeferred(std::vector<TDeferredNodes::TRuleRun>& aRuleRuns) {
    // Only sub-table nodes are dropped again, and they come last when they do.
    if (fDeferred == nullptr || fDeferred->Subs.empty() ||
        fDeferred->Runs.back().RulesOf != nullptr)
        return false;
    std::vector<TDeferredNodes::TRuleRun>& rules = fDeferred->RuleRuns;
    const size_t node = fDeferred->Subs.size() - 1;
    auto from = rules.end();
    while (from != rules.begin() && std::prev(from)->Node == node)
        --from;
    aRuleRuns.assign(from, rules.end());
    rules.erase(from, rules.end());
    fDeferred->Subs.pop_back();
    if (--fDeferred->Runs.back().Count == 0) fDeferred->Runs.pop_back();
    if (fDeferred->Runs.empty()) fDeferred.reset();
    return true;
}

// Turns the deferred records into objects and merges them with the children already made, by
// Position. With the children A and B and one run at position 1 with FirstIndex 5 and Count 2, the
// list becomes A, node 5, node 6, B. Call it only while fDeferred is set, since the record is read
// without a test.
void TOTLFDebugActions::MakeDeferredNodes() const {
    const std::unique_ptr<TDeferredNodes> deferred = std::move(fDeferred);
    // The made children move into the list again with the deferred nodes
    // between them.
    std::vector<std::unique_ptr<TOTLFDebugBase>> made = fActions.TakeAll();
    fActions.Reserve(qsizetype(made.size() + deferred->Subs.size()));
    auto* self = const_cast<TOTLFDebugActions*>(this);
    size_t next = 0;
    // Counts through the sub-table nodes of all runs, because Subs and the Node of a rule run are
    // indexed that way; it must not restart with a run.
    size_t sub = 0;
    auto ruleRun = deferred->RuleRuns.cbegin();
    for (const TDeferredNodes::TRun& run : deferred->Runs) {
        for (; next < size_t(run.Position) && next < made.size(); ++next)
            fActions.Add(std::move(made[next]));
        if (run.RulesOf != nullptr) {
            for (int32_t k = 0; k < run.Count; ++k)
                fActions.Add(std::unique_ptr<TOTLFDebugBase>(new (Root()) TOTLFDebugContextRule(
                    Root(), self, run.RulesOf->TracedRule(run.FirstRule + k), run.FirstIndex + k)));
            continue;
        }
        for (int32_t k = 0; k < run.Count; ++k, ++sub) {
            TAbstractFeatureSetLookupSub* lookupSub = deferred->Distinct[deferred->Subs[sub]];
            auto* node =
                new (Root()) TOTLFDebugLookupSub(Root(), self, lookupSub, run.FirstIndex + k);
            fActions.Add(std::unique_ptr<TOTLFDebugBase>(node));
            // The rules stay deferred, now in their own node, and become objects when that node's
            // children are made.
            for (; ruleRun != deferred->RuleRuns.cend() && ruleRun->Node == sub; ++ruleRun)
                node->DeferRules(lookupSub, ruleRun->FirstRule, ruleRun->Count,
                                 ruleRun->FirstIndex);
        }
    }
    for (; next < made.size(); ++next)
        fActions.Add(std::move(made[next]));
}

void TOTLFDebugActions::Clear() {
    fDeferred.reset();
    fActions.Clear();
}

bool TOTLFDebugActions::IsEmpty() const {
    // Deferred nodes have no children, so they never make a node non-empty.
    for (const TOTLFDebugBase* child : fActions)
        if (!child->IsEmpty()) return false;
    return true;
}

void TOTLFDebugActions::RemoveUnused() {
    // Deferred nodes are empty, so they go.
    fDeferred.reset();
    // Goes backwards so that a deletion shifts only items already visited.
    for (qsizetype i = fActions.Count() - 1; i >= 0; --i) {
        if (fActions.Items(i)->IsEmpty())
            fActions.Delete(i);
        else
            fActions.Items(i)->RemoveUnused();
    }
}

// Adds a message as a child. Its number is taken on construction, so a message inserted at the
// front still has a higher number than the older children behind it.
void TOTLFDebugActions::StoreInformation(const QString& aInfo, TOTLFDebugMessageType aMessageType,
                                         bool aInsert) {
    std::unique_ptr<TOTLFDebugInfo> info(new (Root())
                                             TOTLFDebugInfo(Root(), this, aInfo, aMessageType));
    // Deferred runs record how many made children stand before them, so a child put at the front
    // of fActions would leave those counts one too low; appending leaves them right.
    if (aInsert)
        Actions().Insert(0, std::move(info));
    else
        fActions.Add(std::move(info));
}

TOTLFDebugData::TOTLFDebugData(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                               const TOpenTypeScriptTag& aClusterScript)
    : TOTLFDebugActions(aRoot, aParent, false), fClusterScript(aClusterScript) {}

// Must run before the Store calls of each shaping pass. The constructor takes no number, so the
// node gets it here, ahead of the nodes added below it.
void TOTLFDebugData::Start() {
    if (Root() != nullptr) SetInternalIndex(Root()->NextInternalIndex());
    // A segment shaped again starts without a current feature.
    fLastFeature = nullptr;
    fLastLookup = nullptr;
    LeaveSubTable();
    fLastContextRule = nullptr;
    fLastVariation = nullptr;
    fStack.clear();
}

QString TOTLFDebugData::DisplayName() const {
    // The feature set's script and language come with shaping; until a segment
    // was shaped it has none.
    const QString head = QStringLiteral("Cluster: %1 - ").arg(ScriptTagToName(fClusterScript));
    if (fScript == nullptr || fLanguage == nullptr)
        return head + QStringLiteral("no OpenType layout features available.");
    return head + QStringLiteral("using features from ") + fScript->DisplayName() + ' ' +
           fLanguage->DisplayName();
}

int32_t TOTLFDebugData::GetIcon() const {
    return LookupImageIndex(1);
}

void TOTLFDebugData::StoreScriptLanguage(TOpenTypeFeatureScript* aScript,
                                         TOpenTypeFeatureLanguage* aLang,
                                         const TOpenTypeScriptTag& aClusterScript) {
    fScript = aScript;
    fLanguage = aLang;
    fClusterScript = aClusterScript;
    if (aScript != nullptr && !IsKnownScriptTag(aScript->Tag()))
        StoreWarning(QStringLiteral("Script with tag %1 is unknown")
                         .arg(QString::fromLatin1(aScript->Tag().Tag())));
    // The language is checked only when a script is given, and the script's default language is
    // exempt.
    if (aLang != nullptr && aScript != nullptr && aLang != aScript->DefaultLanguage() &&
        !IsKnownLanguageTag(aLang->Tag()))
        StoreWarning(QStringLiteral("Language with tag %1 is unknown")
                         .arg(QString::fromLatin1(aLang->Tag().Tag())));
}

// Only the current feature is compared: A, A, B, A gives three nodes. A repeated call changes
// nothing, so the current lookup and sub-table stay open; a new feature closes both.
void TOTLFDebugData::StoreFeature(TOpenTypeFeatureEx& aFeatureEx) {
    if (fLastFeature != nullptr && fLastFeature->SourceFeature() == aFeatureEx.SourceFeature() &&
        fLastFeature->TargetFeature() == aFeatureEx.TargetFeature())
        return;
    fLastFeature =
        AddNode<TOTLFDebugFeature>(*this, aFeatureEx.SourceFeature(), aFeatureEx.TargetFeature());
    fLastLookup = nullptr;
    LeaveSubTable();
}

// Opens a lookup at one of two levels. Inside a context rule it goes below the rule's last match,
// is dropped when nothing has matched yet, and gets a new node on every call. Outside, a repeat of
// the current lookup and sequence keeps the node; otherwise the new one goes below the feature, or
// below the root when no feature is open.
void TOTLFDebugData::StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence) {
    if (fLastContextRule != nullptr) {
        TOTLFDebugContextRule* rule = fLastContextRule;
        if (rule->fLastRuleMatch == nullptr) return;
        rule->fLastLookup = AddNode<TOTLFDebugLookup>(*rule->fLastRuleMatch, aLookup, aSequence);
        rule->fLastLookupSub = nullptr;
        return;
    }
    if (fLastLookup != nullptr && fLastLookup->Lookup() == aLookup &&
        fLastLookup->Sequence() == aSequence)
        return;
    TOTLFDebugActions* parent = fLastFeature != nullptr
                                    ? static_cast<TOTLFDebugActions*>(fLastFeature)
                                    : static_cast<TOTLFDebugActions*>(this);
    fLastLookup = AddNode<TOTLFDebugLookup>(*parent, aLookup, aSequence);
    LeaveSubTable();
}

// Inside a rule the node is made at once and a repeat is ignored. Outside, each call records a
// node, even for the same sub-table, and leaves it deferred where possible.
void TOTLFDebugData::StoreNewLookupSub(TAbstractFeatureSetLookupSub* aLookupSub) {
    if (TOTLFDebugContextRule* rule = fLastContextRule) {
        if (rule->fLastLookup == nullptr) return;
        if (rule->fLastLookupSub != nullptr && rule->fLastLookupSub->LookupSub() == aLookupSub)
            return;
        rule->fLastLookupSub = AddNode<TOTLFDebugLookupSub>(*rule->fLastLookup, aLookupSub);
        return;
    }
    TOTLFDebugLookup* lookup = fLastLookup;
    if (lookup == nullptr) return;
    // The node is numbered now, as it would be if it were made now.
    TGlyphRun* root = lookup->Root();
    const int32_t index = root != nullptr ? root->NextInternalIndex() : 0;
    if (!lookup->Defer(aLookupSub, index)) {
        fPendingLookup = nullptr;
        fLastLookupSub = lookup->AddChild<TOTLFDebugLookupSub>(aLookupSub, index);
        return;
    }
    // From here the current sub-table exists only as lookup, sub-table and number;
    // MakeCurrentSubTable turns these into a node once something has to go below it.
    fLastLookupSub = nullptr;
    fPendingLookup = lookup;
    fPendingSub = aLookupSub;
    fPendingIndex = index;
}

// Gives the current sub-table as a real node, or null when none is open. A pending node is taken
// out of the deferred record and made with the number it got in StoreNewLookupSub, so making it
// late does not change the numbering. Its deferred rules move along with it.
TOTLFDebugLookupSub* TOTLFDebugData::MakeCurrentSubTable() const {
    TOTLFDebugLookup* lookup = fPendingLookup;
    if (lookup == nullptr) return fLastLookupSub;
    fPendingLookup = nullptr;
    // The current sub-table is the lookup's last deferred node, unless reading
    // the lookup's children made it already; then it is the last child.
    std::vector<TDeferredNodes::TRuleRun> rules;
    if (!lookup->DropLastDeferred(rules) && !lookup->fActions.IsEmpty()) {
        auto* last = dynamic_cast<TOTLFDebugLookupSub*>(lookup->fActions.Last());
        // Both tests are needed, as the same sub-table can occur several times under a lookup and
        // then only the number tells its nodes apart.
        if (last != nullptr && last->LookupSub() == fPendingSub &&
            last->InternalIndex() == fPendingIndex) {
            fLastLookupSub = last;
            return last;
        }
    }
    fLastLookupSub = lookup->AddChild<TOTLFDebugLookupSub>(fPendingSub, fPendingIndex);
    for (const TDeferredNodes::TRuleRun& run : rules)
        fLastLookupSub->DeferRules(fPendingSub, run.FirstRule, run.Count, run.FirstIndex);
    return fLastLookupSub;
}

TOTLFDebugLookupSub* TOTLFDebugData::LastLookupSub() const {
    return MakeCurrentSubTable();
}

// Inside a rule only the nested lookup is closed; the outer lookup and sub-table stay current,
// because the rule belongs to them.
void TOTLFDebugData::StoreLookupDone() {
    if (fLastContextRule != nullptr) {
        fLastContextRule->fLastLookup = nullptr;
        fLastContextRule->fLastLookupSub = nullptr;
        return;
    }
    fLastLookup = nullptr;
    LeaveSubTable();
}

// Gives the parent for actions and rules. Inside a rule this is the nested sub-table, never the
// outer one, so the result is null until the nested lookup has one.
TOTLFDebugActions* TOTLFDebugData::CurrentSubTable() const {
    if (fLastContextRule != nullptr) return fLastContextRule->fLastLookupSub;
    return MakeCurrentSubTable();
}

void TOTLFDebugData::StoreBeginContextRule(TAbstractFeatureSetObject* aContextRule) {
    // The enclosing rule is kept even when no node opens, so every end finds
    // the rule that was current at its begin.
    fStack.push_back(fLastContextRule);
    // Without a sub-table the current rule stays as it was: at the outermost level null was pushed
    // and null stays current, so the matching end restores null.
    if (TOTLFDebugActions* sub = CurrentSubTable())
        fLastContextRule = AddNode<TOTLFDebugContextRule>(*sub, aContextRule, false);
}

void TOTLFDebugData::StoreBeginContextRuleRev() {
    fStack.push_back(fLastContextRule);
    if (TOTLFDebugActions* sub = CurrentSubTable())
        fLastContextRule = AddNode<TOTLFDebugContextRule>(*sub, nullptr, true);
}

// Stores aCount consecutive rules from aFirstRule on, and makes their nodes right away only when
// there is no run to number them. Rule 4 with a count of 3 stands for rules 4, 5 and 6. None of
// them becomes the current rule.
void TOTLFDebugData::StoreContextRulesTried(TAbstractFeatureSetLookupSub* aSub, int32_t aFirstRule,
                                            int32_t aCount) {
    if (aCount <= 0) return;
    // Mostly the sub-table's own node is still deferred: the rules are kept with it.
    if (fLastContextRule == nullptr && fPendingLookup != nullptr && fPendingSub == aSub) {
        TGlyphRun* root = fPendingLookup->Root();
        if (root != nullptr && fPendingLookup->fDeferred != nullptr &&
            fPendingLookup->DeferRulesOfLast(aSub, fPendingIndex, aFirstRule, aCount,
                                             root->LastInternalIndex())) {
            // Taken only after the rules were kept: on a refusal the path below takes the numbers
            // itself, and they must not be used up twice.
            root->TakeInternalIndexes(aCount);
            return;
        }
    }
    TOTLFDebugActions* sub = CurrentSubTable();
    if (sub == nullptr) return;
    TGlyphRun* root = sub->Root();
    if (root == nullptr) {
        for (int32_t k = 0; k < aCount; ++k)
            AddNode<TOTLFDebugContextRule>(*sub, aSub->TracedRule(aFirstRule + k), false);
        return;
    }
    sub->DeferRules(aSub, aFirstRule, aCount, root->TakeInternalIndexes(aCount));
}

// Goes back to the enclosing rule, one level for each end. With an empty stack the end has no
// begin, and no rule is current afterwards.
void TOTLFDebugData::StoreEndContextRule() {
    if (fStack.empty()) {
        fLastContextRule = nullptr;
        return;
    }
    fLastContextRule = fStack.back();
    fStack.pop_back();
}

// The match becomes the place where StoreLookup puts the nested lookups of the rule, so it has to
// be stored before them. Several matches in a rule get a node each, and the last one collects.
void TOTLFDebugData::StoreRuleMatch(const QString& aInfo) {
    if (fLastContextRule == nullptr) {
        StoreError(QStringLiteral("Failed to store substitution"));
        return;
    }
    fLastContextRule->fLastRuleMatch = AddNode<TOTLFDebugActionRuleMatch>(*fLastContextRule, aInfo);
}

// Variations stand directly below the root. The current feature is closed, so the next
// StoreFeature opens a new node even for the same feature.
void TOTLFDebugData::StoreVariation(TOpenTypeFeatureVariation* aVariation) {
    fLastVariation = AddNode<TOTLFDebugVariation>(*this, aVariation);
    fLastFeature = nullptr;
    fLastLookup = nullptr;
    LeaveSubTable();
}

// Needs a StoreVariation before it; otherwise the pair is dropped without a message.
void TOTLFDebugData::StoreVariationSubstitution(TOpenTypeFeature* aFeatureFrom,
                                                TOpenTypeFeature* aFeatureTo) {
    if (fLastVariation != nullptr)
        AddNode<TOTLFDebugVariationSubstitution>(*fLastVariation, aFeatureFrom, aFeatureTo);
}

void TOTLFDebugData::StoreMessage(const QString& aInfo, TOTLFDebugMessageType aMessageType) {
    MessageNode().StoreInformation(aInfo, aMessageType, false);
}

// Picks the innermost open node: inside a rule the nested sub-table, then the nested lookup, then
// the rule; outside a rule the sub-table, the lookup, the feature and last the root. Asking for
// the sub-table makes a pending one, because the message needs an object as its parent.
TOTLFDebugActions& TOTLFDebugData::MessageNode() {
    TOTLFDebugActions* node = this;
    if (TOTLFDebugContextRule* rule = fLastContextRule) {
        node = rule->fLastLookupSub != nullptr
                   ? static_cast<TOTLFDebugActions*>(rule->fLastLookupSub)
               : rule->fLastLookup != nullptr ? static_cast<TOTLFDebugActions*>(rule->fLastLookup)
                                              : static_cast<TOTLFDebugActions*>(rule);
    } else if (TOTLFDebugLookupSub* sub = MakeCurrentSubTable()) {
        node = sub;
    } else if (fLastLookup != nullptr) {
        node = fLastLookup;
    } else if (fLastFeature != nullptr) {
        node = fLastFeature;
    }
    return *node;
}

// aGroup is the member that remembers the node, so the group is made with its first message and
// later ones join it, wherever the current position is.
TOTLFDebugGeneric* TOTLFDebugData::Group(TOTLFDebugGeneric*& aGroup, const char* aName) {
    if (aGroup == nullptr) aGroup = AddNode<TOTLFDebugGeneric>(*this, QString::fromLatin1(aName));
    return aGroup;
}

void TOTLFDebugData::StoreNormalization(const QString& aInfo) {
    Group(fNormalization, "Normalization")->StoreInformation(aInfo, dmtPlain, false);
}

void TOTLFDebugData::StoreInvalidCombiningMarks(const QString& aInfo) {
    Group(fInvalidCombiningMarks, "Invalid mark combinations")
        ->StoreInformation(aInfo, dmtPlain, false);
}

void TOTLFDebugData::StoreCharacterLevelMirroring(const QString& aInfo) {
    Group(fCharacterLevelMirroring, "Character Level Mirroring")
        ->StoreInformation(aInfo, dmtPlain, false);
}

// CurrentSubTable makes a pending sub-table node, since an action needs an object as its parent;
// this holds for the other action methods as well.
TOTLFDebugActionSingle* TOTLFDebugData::StoreSingle(TAbstractFeatureSetObject* aItem,
                                                    TGlyphContainer* aGlyph, const QString& aInfo,
                                                    int32_t aIndex) {
    return StoreAction<TOTLFDebugActionSingle>(*this, CurrentSubTable(), "single", aItem, aGlyph,
                                               aInfo, aIndex);
}

TOTLFDebugActionPair* TOTLFDebugData::StorePair(TGPOSPair* aItem, TGlyphContainer* aGlyphFirst,
                                                TGlyphContainer* aGlyphSecond, const QString& aInfo,
                                                int32_t aIndex, int32_t aNextIndex) {
    return StoreAction<TOTLFDebugActionPair>(*this, CurrentSubTable(), "pair", aItem, aGlyphFirst,
                                             aGlyphSecond, aInfo, aIndex, aNextIndex);
}

TOTLFDebugActionPair* TOTLFDebugData::StorePair(TGPOSPair* aItem, TGlyphContainer* aGlyphFirst,
                                                TGlyphContainer* aGlyphSecond,
                                                const TOTGPOSValue& aValueFirst,
                                                const TOTGPOSValue& aValueSecond, bool aLTR,
                                                int32_t aIndex, int32_t aNextIndex) {
    return StoreAction<TOTLFDebugActionPair>(*this, CurrentSubTable(), "pair", aItem, aGlyphFirst,
                                             aGlyphSecond, aValueFirst, aValueSecond, aLTR, aIndex,
                                             aNextIndex);
}

TOTLFDebugActionMark* TOTLFDebugData::StoreMark(TGlyphClass* aGroupFirst, TGlyphClass* aGroupSecond,
                                                TGlyphContainer* aGlyphFirst,
                                                TGlyphContainer* aGlyphSecond,
                                                int32_t aComponentIndex, const QString& aInfo,
                                                int32_t aIndex, int32_t aNextIndex) {
    return StoreAction<TOTLFDebugActionMark>(*this, CurrentSubTable(), "mark", aGroupFirst,
                                             aGroupSecond, aGlyphFirst, aGlyphSecond,
                                             aComponentIndex, aInfo, aIndex, aNextIndex);
}

TOTLFDebugActionSubstitution* TOTLFDebugData::StoreSubstitution(
    TGSUBSimpleItem* aItem, TGlyphContainer* aGlyphInput, TGlyphContainer* aGlyphOutput,
    const QString& aInput, const QString& aOutput, int32_t aIndex) {
    return StoreAction<TOTLFDebugActionSubstitution>(*this, CurrentSubTable(), "substitution",
                                                     aItem, aGlyphInput, aGlyphOutput, aInput,
                                                     aOutput, aIndex);
}

// Both tags are checked after the base took the feature's number, so warnings become children with
// later numbers. When source and target both have an unknown tag, two warnings are stored.
TOTLFDebugFeature::TOTLFDebugFeature(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                     TOpenTypeFeature* aSourceFeature,
                                     TOpenTypeFeature* aTargetFeature)
    : TOTLFDebugActions(aRoot, aParent, true),
      fSourceFeature(aSourceFeature),
      fTargetFeature(aTargetFeature) {
    CheckTag(aSourceFeature);
    CheckTag(aTargetFeature);
}

void TOTLFDebugFeature::CheckTag(const TOpenTypeFeature* aFeature) {
    if (aFeature == nullptr) return;
    const TOpenTypeFeatureTagRec& tag = aFeature->Tag();
    if (!IsKnownFeature(tag))
        StoreInformation(
            QStringLiteral("Feature with tag %1 is unknown").arg(QString::fromLatin1(tag.Tag())),
            dmtWarning, false);
    else if (IsDeprecatedFeature(tag))
        StoreInformation(
            QStringLiteral("Feature with tag %1 is deprecated").arg(QString::fromLatin1(tag.Tag())),
            dmtWarning, false);
}

QString TOTLFDebugFeature::DisplayName() const {
    const TOpenTypeFeature* feature = fTargetFeature != nullptr ? fTargetFeature : fSourceFeature;
    const QString name = feature != nullptr ? feature->DisplayName() : QString();
    return name.isEmpty() ? QStringLiteral("Feature") : name;
}

int32_t TOTLFDebugFeature::GetIcon() const {
    return LookupImageIndex(2);
}

TOTLFDebugLookup::TOTLFDebugLookup(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                   TAbstractFeatureSetLookup* aLookup, int32_t aSequence)
    : TOTLFDebugActions(aRoot, aParent, true), fLookup(aLookup), fSequence(aSequence) {}

QString TOTLFDebugLookup::DisplayName() const {
    QString name = fLookup != nullptr ? fLookup->DisplayName() : QString();
    if (name.isEmpty()) name = QStringLiteral("Lookup");
    // Both arguments are replaced in one pass, so a percent sign and digit inside a name are not
    // taken for a place marker.
    QString result = QStringLiteral("%1 (%2)").arg(
        name, fLookup != nullptr ? fLookup->LookupTypeDescription() : QString());
    if (fSequence >= 0) result += QStringLiteral(" (SequenceIndex = %1)").arg(fSequence);
    return result;
}

int32_t TOTLFDebugLookup::GetIcon() const {
    return fLookup != nullptr ? LookupTypeImageIndex(fLookup->GetLookupType()) : -1;
}

TOTLFDebugLookupSub::TOTLFDebugLookupSub(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                         TAbstractFeatureSetLookupSub* aLookupSub)
    : TOTLFDebugActions(aRoot, aParent, true), fLookupSub(aLookupSub) {}

// For nodes whose number was taken earlier, when the sub-table was recorded. The base gets false
// so that no second number is used up.
TOTLFDebugLookupSub::TOTLFDebugLookupSub(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                         TAbstractFeatureSetLookupSub* aLookupSub,
                                         int32_t aInternalIndex)
    : TOTLFDebugActions(aRoot, aParent, false), fLookupSub(aLookupSub) {
    SetInternalIndex(aInternalIndex);
}

QString TOTLFDebugLookupSub::DisplayName() const {
    const QString name = fLookupSub != nullptr ? fLookupSub->DisplayName() : QString();
    return name.isEmpty() ? QStringLiteral("LookupSub") : name;
}

// The type of the last argument selects the constructor: a bool takes a fresh number from the run,
// an int32_t brings one along. A plain 0 in place of false would therefore choose the other one.
TOTLFDebugContextRule::TOTLFDebugContextRule(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                             TAbstractFeatureSetObject* aContextRule,
                                             bool aFromReverse)
    : TOTLFDebugActions(aRoot, aParent, true),
      fFromReverseChainingContextualSingleSubstitutionSubtable(aFromReverse),
      fContextRule(aContextRule) {}

TOTLFDebugContextRule::TOTLFDebugContextRule(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                             TAbstractFeatureSetObject* aContextRule,
                                             int32_t aInternalIndex)
    : TOTLFDebugActions(aRoot, aParent, false),
      fFromReverseChainingContextualSingleSubstitutionSubtable(false),
      fContextRule(aContextRule) {
    SetInternalIndex(aInternalIndex);
}

QString TOTLFDebugContextRule::DisplayName() const {
    if (fFromReverseChainingContextualSingleSubstitutionSubtable || fContextRule == nullptr)
        return QStringLiteral("Rule");
    const QString name = fContextRule->DisplayName();
    return name.isEmpty() ? QStringLiteral("Rule") : name;
}

QString TOTLFDebugVariation::DisplayName() const {
    QString name = fVariation != nullptr ? fVariation->DisplayName() : QString();
    if (name.isEmpty()) name = QStringLiteral("Variation");
    return name + ' ' +
           (fVariation != nullptr ? fVariation->Conditions().GetDisplayName() : QString());
}

QString TOTLFDebugVariationSubstitution::DisplayName() const {
    const auto nameOf = [](const TOpenTypeFeature* aFeature) {
        const QString name = aFeature != nullptr ? aFeature->DisplayName() : QString();
        return name.isEmpty() ? QStringLiteral("Feature") : name;
    };
    return nameOf(fFeatureFrom) + QStringLiteral(" -> ") + nameOf(fFeatureTo);
}

namespace {

QString NameOf(const TGlyphContainer* aGlyph) {
    return aGlyph != nullptr ? aGlyph->Name() : QString();
}

}  // namespace

QString TOTLFDebugActionSingle::DisplayName() const {
    return QStringLiteral("Index %1 : %2 -> %3")
        .arg(QString::number(fIndex), NameOf(fGlyph), fInfo);
}

TOTLFDebugActionPair::TOTLFDebugActionPair(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                           TGPOSPair* aItem, TGlyphContainer* aGlyphFirst,
                                           TGlyphContainer* aGlyphSecond, const QString& aInfo,
                                           int32_t aIndex, int32_t aNextIndex)
    : TOTLFDebugActionBase(aRoot, aParent),
      fItem(aItem),
      fGlyphFirst(aGlyphFirst),
      fGlyphSecond(aGlyphSecond),
      fInfo(aInfo),
      fIndex(aIndex),
      fNextIndex(aNextIndex) {}

namespace {

// Reduces a value to the four numbers a pair node keeps. ValueOf puts them back in the same order,
// so a change to one needs the same change in the other.
std::array<int16_t, 4> ValuesOf(const TOTGPOSValue& aValue) {
    return {aValue.XPlacement, aValue.YPlacement, aValue.XAdvance, aValue.YAdvance};
}

TOTGPOSValue ValueOf(const std::array<int16_t, 4>& aValues) {
    TOTGPOSValue result;
    result.XPlacement = aValues[0];
    result.YPlacement = aValues[1];
    result.XAdvance = aValues[2];
    result.YAdvance = aValues[3];
    return result;
}

}  // namespace

// Only numbers are copied here, which spares the text for pairs that are never shown; fInfoMade
// stays false until Info() builds it.
TOTLFDebugActionPair::TOTLFDebugActionPair(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                           TGPOSPair* aItem, TGlyphContainer* aGlyphFirst,
                                           TGlyphContainer* aGlyphSecond,
                                           const TOTGPOSValue& aValueFirst,
                                           const TOTGPOSValue& aValueSecond, bool aLTR,
                                           int32_t aIndex, int32_t aNextIndex)
    : TOTLFDebugActionBase(aRoot, aParent),
      fItem(aItem),
      fGlyphFirst(aGlyphFirst),
      fGlyphSecond(aGlyphSecond),
      fInfoMade(false),
      fValueFirst(ValuesOf(aValueFirst)),
      fValueSecond(ValuesOf(aValueSecond)),
      fLTR(aLTR),
      fIndex(aIndex),
      fNextIndex(aNextIndex) {}

// The flag and not the text tells whether the work was done, so an empty text is not built again.
// This writes to the node although the method is const, so two threads must not ask the same node
// at once.
const QString& TOTLFDebugActionPair::Info() const {
    if (!fInfoMade) {
        fInfo = TScriptSegment::PairText(ValueOf(fValueFirst), ValueOf(fValueSecond), fLTR);
        fInfoMade = true;
    }
    return fInfo;
}

QString TOTLFDebugActionPair::DisplayName() const {
    return QStringLiteral("Index %1 %2 : %3 %4 -> %5")
        .arg(QString::number(fIndex), QString::number(fNextIndex), NameOf(fGlyphFirst),
             NameOf(fGlyphSecond), Info());
}

// The component is shown from 1 upwards and brings its own trailing space: with component 2 the
// second glyph is followed by (ligComp 2) and the arrow, with 0 by the arrow alone.
QString TOTLFDebugActionMark::DisplayName() const {
    const QString component =
        fComponentIndex > 0 ? QStringLiteral("(ligComp %1) ").arg(fComponentIndex) : QString();
    return QStringLiteral("Index %1 %2 : %3 %4 %5-> %6")
        .arg(QString::number(fIndex), QString::number(fNextIndex), NameOf(fGlyphFirst),
             NameOf(fGlyphSecond), component, fInfo);
}

QString TOTLFDebugActionSubstitution::DisplayName() const {
    return QStringLiteral("Index %1 : %2 -> %3").arg(QString::number(fIndex), fInput, fOutput);
}

TOTLFDebugActionList& TOTLFDebugActionList::operator=(const TOTLFDebugActionList& aOther) {
    if (this != &aOther) {
        clear();
        append(aOther);
    }
    return *this;
}

// While fMore is empty the items are in fFew; once fMore is in use it holds all of them, in order.
// If fFew has room for n items, item n + 1 first copies those n into fMore and is then added
// there.
void TOTLFDebugActionList::append(TOTLFDebugActionBase* aAction) {
    if (fMore.empty() && fCount < qsizetype(fFew.size())) {
        fFew[size_t(fCount++)] = aAction;
        return;
    }
    if (fMore.empty()) fMore.assign(fFew.begin(), fFew.end());
    fMore.push_back(aAction);
    ++fCount;
}

// A list appended to itself is copied first, because the loop would otherwise walk over items that
// it is adding.
void TOTLFDebugActionList::append(const TOTLFDebugActionList& aList) {
    if (&aList == this) {
        const TOTLFDebugActionList copy(aList);
        append(copy);
        return;
    }
    for (TOTLFDebugActionBase* action : aList)
        append(action);
}

// An empty fMore makes fFew the place in use again; its old pointers stay but lie beyond the
// count. The actions themselves are not deleted.
void TOTLFDebugActionList::clear() {
    fMore.clear();
    fCount = 0;
}

// Compares numbers and not addresses, so the result has meaning only for nodes numbered by the
// same run.
bool TOTLFDebugActionList::Involve(const TOTLFDebugBase& aNode) const {
    for (const TOTLFDebugActionBase* action : *this)
        if (action->InternalIndex() == aNode.InternalIndex()) return true;
    return false;
}

TOTLFDebugInfo::TOTLFDebugInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const QString& aInfo,
                               TOTLFDebugMessageType aMessageType)
    : TOTLFDebugBase(aRoot, aParent, true), fInfo(aInfo), fMessageType(aMessageType) {}

// For messages whose text is made later: Info() calls MakeInfo once, on the first request, and
// keeps the result.
TOTLFDebugInfo::TOTLFDebugInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                               TOTLFDebugMessageType aMessageType)
    : TOTLFDebugBase(aRoot, aParent, true), fInfoMade(false), fMessageType(aMessageType) {}

const QString& TOTLFDebugInfo::Info() const {
    if (!fInfoMade) {
        fInfo = MakeInfo();
        fInfoMade = true;
    }
    return fInfo;
}

QString TOTLFDebugInfo::DisplayName() const {
    // Indexed by the message type, whose values must therefore run from 0 to 4 in this order; a
    // new type needs its own prefix here.
    static const char* const kPrefixes[] = {"", "Info: ", "Hint: ", "Warning: ", "Error: "};
    return QString::fromLatin1(kPrefixes[fMessageType]) + Info();
}

int32_t TOTLFDebugInfo::GetIcon() const {
    return fMessageType == dmtWarning || fMessageType == dmtError ? kWarningIcon : -1;
}

}  // namespace qm
