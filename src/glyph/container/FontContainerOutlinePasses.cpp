// Outline and component rules applied to every glyph of a font, and the passes
// that keep component positions and linked metrics in step after edits.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/PerformanceManager.h"
#include "core/threading/ParallelLoop.h"
#include "fontdata/FontOptions.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/types/Matrix.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/ColorGlyphs.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/FontContainerEvents.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/UniVarSequences.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/MathUtils.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

// The timers of the auto-attach pass's steps.
const QString& PositionTimer() {
    static const QString name =
        QStringLiteral("TFontContainerList.ProcessAutoAttach DoPositionGlyphMembers");
    return name;
}
const QString& LinkedMetricsTimer() {
    static const QString name =
        QStringLiteral("TFontContainerList.ProcessAutoAttach UpdateLinkedMetrics");
    return name;
}
const QString& DependencyTimer() {
    static const QString name =
        QStringLiteral("TFontContainerList.ProcessAutoAttach HasChangingDependancy");
    return name;
}
const QString& MemberChangesTimer() {
    static const QString name =
        QStringLiteral("TFontContainerList.ProcessAutoAttach HasMemberChanges");
    return name;
}

// Whether the members of aGlyph changed, asked inside its timer.
bool AskMemberChanges(TGlyphContainer& aGlyph) {
    const TPerformanceTimerScope timer(MemberChangesTimer());
    return aGlyph.HasMemberChanges();
}

// Glyphs evaluated per task of the shared pool: most take a few hundred
// instructions, a composite following base() some ten thousand.
constexpr size_t kLinkedMetricsPerGroup = 64;
// What evaluating a glyph that follows an expression costs, in glyphs that follow none.
constexpr size_t kFollowerCost = 16;
// Outlines whose boxes are made per task: building and measuring one takes
// some thousands.
constexpr size_t kBoxesPerGroup = 8;

// The component graph of a font's glyphs, read once per linked-metrics pass.
// Every round of the pass asks each waiting glyph whether a component at any
// depth is still changing; walking flat index lists instead of layers,
// outlines and their element lists makes that question cheap. Nodes are the
// font's glyphs by position, then any component glyph outside the list (a
// glyph on its way out), so the walk meets exactly the glyphs the model holds.
//
// The same walk over the layers finds whether the rounds may run side by
// side: each evaluation then changes only its own glyph and reads the
// components, which earlier rounds finished. That holds when every expression
// is empty or base() (the first component, no glyph by name); one enabled
// master, for which every glyph has its one layer (no layer is interpolated,
// no metrics either); no glyph places its members by anchors (so every
// component has answered HasMemberChanges when it was evaluated, and answers
// again without change); every component glyph belongs to the font.
class TComponentGraph {
public:
    explicit TComponentGraph(const TFontContainer& aFont) : fFont(aFont) {
        const TFontMaster* master = SideBySideMaster(aFont);
        fMaster = master;
        fSideBySide = master != nullptr;
        const size_t glyphs = size_t(aFont.Count());
        fNodes.reserve(glyphs);
        for (const TGlyphContainer* glyph : aFont)
            fNodes.push_back(glyph);
        if (fSideBySide) fFollows.assign(glyphs, 0);
        fFirst.reserve(glyphs + 1);
        // Most glyphs have no component; a composite usually has a few.
        fParts.reserve(glyphs);
    }

    // The graph of every glyph of aFont.
    static TComponentGraph Of(const TFontContainer& aFont) {
        TComponentGraph graph(aFont);
        TRun run;
        for (qsizetype i = 0; i < aFont.Count(); ++i)
            graph.Read(size_t(i), *aFont.Items(i), nullptr, nullptr, run);
        graph.Append(run);
        graph.Finish();
        return graph;
    }

    // What a run of consecutive glyphs of the font gives the graph, read side
    // by side with other runs and then appended in font order. Parts are
    // node numbers, or kOutsideNode for a glyph outside the font's list,
    // which is numbered when appended, in the order the glyphs name them.
    static constexpr uint32_t kOutsideNode = UINT32_MAX;
    struct TRun {
        std::vector<uint32_t> Counts;
        std::vector<uint32_t> Parts;
        std::vector<const TGlyphContainer*> Outside;
        // With SideBySide: the parts whose boxes a glyph that follows an
        // expression reads (see BoxedParts).
        std::vector<uint32_t> Boxed;
        bool SideBySide = true;
    };

    // Reads the glyph at aPosition, the next of aRun. When aMain is one of its
    // layers, the glyphs its outline takes as components are added to
    // aMainParts as well. Writes only aRun, aMainParts and what belongs to
    // aPosition, so runs may be read side by side.
    void Read(size_t aPosition, const TGlyphContainer& aGlyph, const TGlyphLayerMaster* aMain,
              std::vector<TGlyphContainer*>* aMainParts, TRun& aRun) {
        const size_t first = aRun.Parts.size();
        const TGlyphLayers& layers = aGlyph.Layers();
        if (fSideBySide && aRun.SideBySide) aRun.SideBySide = Check(aPosition, layers);
        const bool follows = fSideBySide && aRun.SideBySide && fFollows[aPosition] != 0;
        for (TGlyphLayerMaster* layer : layers) {
            const TOutlineComponents& members = layer->Outline()->Components();
            for (size_t k = 0; k < members.size(); ++k)
                if (TGlyphContainer* part = members[k]->Glyph()) {
                    if (layer == aMain) aMainParts->push_back(part);
                    const qsizetype index = part->GlyphIndex();
                    if (index >= 0 && index < fFont.Count() && fFont.Items(index) == part) {
                        aRun.Parts.push_back(uint32_t(index));
                        if (follows && (k == 0 || (!members[k]->OppositeDirection &&
                                                   IsIdentityMatrix(members[k]->Matrix()))))
                            aRun.Boxed.push_back(uint32_t(index));
                    } else {
                        aRun.Parts.push_back(kOutsideNode);
                        aRun.Outside.push_back(part);
                    }
                }
        }
        aRun.Counts.push_back(uint32_t(aRun.Parts.size() - first));
    }

    // The glyphs of aRun, which follow those added so far.
    void Append(const TRun& aRun) {
        fSideBySide = fSideBySide && aRun.SideBySide;
        if (fSideBySide)
            fBoxedParts.insert(fBoxedParts.end(), aRun.Boxed.begin(), aRun.Boxed.end());
        // Written in place rather than pushed one by one: this join is the
        // serial part of the walk that reads the runs.
        const size_t node = fFirst.size();
        uint32_t offset = uint32_t(fParts.size());
        fFirst.resize(node + aRun.Counts.size());
        for (size_t i = 0; i < aRun.Counts.size(); ++i) {
            fFirst[node + i] = offset;
            if (aRun.Counts[i] != 0) fComposites.push_back(uint32_t(node + i));
            offset += aRun.Counts[i];
        }
        const size_t part = fParts.size();
        fParts.insert(fParts.end(), aRun.Parts.begin(), aRun.Parts.end());
        // Outside glyphs are numbered in the order the glyphs name them.
        if (!aRun.Outside.empty()) {
            size_t outside = 0;
            for (size_t k = part; k < fParts.size(); ++k)
                if (fParts[k] == kOutsideNode) fParts[k] = NodeOf(aRun.Outside[outside++]);
        }
    }

    // Once every glyph of the font is added: reads the component glyphs
    // outside the font's list, which reading a node may add in turn.
    void Finish() {
        for (size_t node = fFirst.size(); node < fNodes.size(); ++node) {
            fFirst.push_back(uint32_t(fParts.size()));
            for (TGlyphLayerMaster* layer : fNodes[node]->Layers())
                for (const TCompositeMember* member : layer->Outline()->Components())
                    if (const TGlyphContainer* part = member->Glyph())
                        fParts.push_back(NodeOf(part));
            if (fParts.size() != fFirst.back()) fComposites.push_back(uint32_t(node));
        }
        fFirst.push_back(uint32_t(fParts.size()));
        if (!fOutside.empty()) fSideBySide = false;
    }

    // The nodes the glyph at aPosition takes as components, in any layer.
    std::span<const uint32_t> PartsOf(size_t aPosition) const {
        return {fParts.data() + fFirst[aPosition], fParts.data() + fFirst[aPosition + 1]};
    }

    // Whether the glyphs of one round of the linked-metrics pass may be
    // evaluated side by side.
    bool SideBySide() const { return fSideBySide; }
    // With SideBySide: whether the one layer of the glyph at aPosition follows
    // any expression.
    bool Follows(size_t aPosition) const { return fFollows[aPosition] != 0; }
    // With SideBySide: the component glyphs whose boxes the glyphs that follow
    // an expression read: the first component (base() reads its metrics) and
    // every component placed as it is (the composite's boxes take it whole).
    // A glyph may be named more than once.
    const std::vector<uint32_t>& BoxedParts() const { return fBoxedParts; }
    // The nodes that take components, in node order: most glyphs take none,
    // and what orders the pass needs only these.
    const std::vector<uint32_t>& Composites() const { return fComposites; }

    // The round of the pass in which each node is evaluated when every round
    // takes all glyphs whose components are done: 0 without components, else
    // one more than the latest component. A node that reaches components which
    // refer to each other, itself included, waits for ever: kNever.
    static constexpr uint32_t kNever = UINT32_MAX;
    std::vector<uint32_t> Rounds() const {
        constexpr uint32_t kUnset = kNever - 1;
        constexpr uint32_t kOpen = kNever - 2;
        // Most glyphs have no component: their round is known at once.
        std::vector<uint32_t> rounds(fNodes.size(), 0);
        for (const uint32_t node : fComposites)
            rounds[node] = kUnset;
        // And most composites take only such glyphs.
        for (const uint32_t node : fComposites) {
            bool plain = true;
            for (uint32_t k = fFirst[node]; k < fFirst[node + 1] && plain; ++k)
                plain = rounds[fParts[k]] == 0;
            if (plain) rounds[node] = 1;
        }
        // Depth first without recursion: a chain of components may be as long
        // as the font. Each entry is a node and the next of its parts to visit.
        std::vector<std::pair<uint32_t, uint32_t>> stack;
        for (const uint32_t start : fComposites) {
            if (rounds[start] != kUnset) continue;
            rounds[start] = kOpen;
            stack.emplace_back(uint32_t(start), fFirst[start]);
            while (!stack.empty()) {
                const uint32_t node = stack.back().first;
                const uint32_t next = stack.back().second;
                if (next < fFirst[node + 1]) {
                    ++stack.back().second;
                    const uint32_t part = fParts[next];
                    if (rounds[part] == kUnset) {
                        rounds[part] = kOpen;
                        stack.emplace_back(part, fFirst[part]);
                    }
                    continue;
                }
                uint32_t round = 0;
                for (uint32_t k = fFirst[node]; k < fFirst[node + 1]; ++k) {
                    const uint32_t part = rounds[fParts[k]];
                    // A part still open lies on a path back to this node.
                    if (part == kOpen || part == kNever) {
                        round = kNever;
                        break;
                    }
                    round = std::max(round, part + 1);
                }
                rounds[node] = round;
                stack.pop_back();
            }
        }
        return rounds;
    }

    // Whether a component glyph of the glyph at aPosition, at any depth, is
    // still changing. Each glyph is asked once, so components that refer to
    // each other wait instead of recursing.
    bool WaitsForChangingComponent(qsizetype aPosition) {
        if (fSeen.empty()) fSeen.assign(fNodes.size(), 0);
        if (++fStamp == 0) {
            std::fill(fSeen.begin(), fSeen.end(), 0);
            fStamp = 1;
        }
        return Walk(uint32_t(aPosition));
    }

private:
    static const TFontMaster* SideBySideMaster(const TFontContainer& aFont) {
        if (aFont.FontMasters().Count() != 1) return nullptr;
        const TFontMaster* master = aFont.FontMasters().DefaultMaster();
        return master != nullptr && master->Enabled() ? master : nullptr;
    }

    // Whether the glyph at aPosition allows the rounds side by side; notes
    // whether it follows an expression.
    bool Check(size_t aPosition, const TGlyphLayers& aLayers) {
        if (fNodes[aPosition]->AutoAttach()) return false;
        if (aLayers.Count() != 1 || aLayers.Items(0)->Master() != fMaster) return false;
        // Most metrics follow nothing, which their targets tell without
        // reaching for the expressions.
        const TOutlineMetrics* metrics = aLayers.Items(0)->Metrics();
        bool targeted = false;
        for (int d = 0; d < 6 && !targeted; ++d) {
            const TExpressionTarget target = metrics->Target(TExpressionDestination(d));
            targeted = target == etGlyph || target == etLayer;
        }
        if (!targeted) return true;
        if (!metrics->FollowsOnlyBase()) return false;
        fFollows[aPosition] = metrics->FollowsAnyExpression() ? 1 : 0;
        return true;
    }

    uint32_t NodeOf(const TGlyphContainer* aGlyph) {
        const qsizetype index = aGlyph->GlyphIndex();
        if (index >= 0 && index < fFont.Count() && fFont.Items(index) == aGlyph)
            return uint32_t(index);
        const auto [found, added] = fOutside.try_emplace(aGlyph, uint32_t(fNodes.size()));
        if (added) fNodes.push_back(aGlyph);
        return found->second;
    }

    bool Walk(uint32_t aNode) {
        for (uint32_t k = fFirst[aNode]; k < fFirst[aNode + 1]; ++k) {
            const uint32_t part = fParts[k];
            if (fSeen[part] == fStamp) continue;
            fSeen[part] = fStamp;
            if (fNodes[part]->States().Contains(gsChanging)) return true;
            const TComponentWalkGuard guard;
            if (Walk(part)) return true;
        }
        return false;
    }

    const TFontContainer& fFont;
    const TFontMaster* fMaster = nullptr;
    std::vector<const TGlyphContainer*> fNodes;
    // The parts of node n are fParts[fFirst[n]] up to fParts[fFirst[n + 1]].
    std::vector<uint32_t> fFirst;
    std::vector<uint32_t> fParts;
    std::unordered_map<const TGlyphContainer*, uint32_t> fOutside;
    bool fSideBySide = false;
    std::vector<uint8_t> fFollows;
    std::vector<uint32_t> fBoxedParts;
    std::vector<uint32_t> fComposites;
    // A node was met by the current walk when its entry equals fStamp; made
    // at the first walk.
    std::vector<uint32_t> fSeen;
    uint32_t fStamp = 0;
};

// Before a round runs side by side, what its evaluations would make on first
// read in the component glyphs they share is made here, one glyph at a time:
// the element lists of every component at any depth, and the outline boxes
// of the first component (base() reads its metrics) and of every component
// placed as it is (the composite's boxes take those whole). The evaluations
// then only read them. A glyph that follows no expression reads no component.
class TSharedComponents {
public:
    explicit TSharedComponents(qsizetype aGlyphs)
        : fListed(size_t(aGlyphs), false), fBoxed(size_t(aGlyphs), false) {}

    void Prepare(const TGlyphContainer& aGlyph) {
        ForEachPart(aGlyph, [&](TGlyphContainer& aPart, bool aBoxed) {
            List(aPart);
            if (aBoxed) Box(aPart);
        });
    }

    // When every round is known before the first runs, the component glyphs
    // the followers of aComponents read are made ready by their own
    // evaluation, right after it: nothing changes them after that, and no
    // glyph reads them before (a glyph reads only its components, which are
    // done before it begins). Notes which glyphs list their elements (every
    // component of a follower, at any depth) and which measure their boxes.
    void Plan(const TComponentGraph& aComponents) {
        fAfterEvaluation.assign(fBoxed.size(), 0);
        for (const uint32_t node : aComponents.Composites())
            if (aComponents.Follows(node))
                for (const uint32_t part : aComponents.PartsOf(node))
                    PlanList(aComponents, part);
        for (const uint32_t part : aComponents.BoxedParts())
            fAfterEvaluation[part] |= kBoxAfter;
    }

    // After the evaluation of the glyph at aPosition: what Plan noted for it.
    // Touches only that glyph.
    void FinishEvaluated(size_t aPosition, const TGlyphContainer& aGlyph) const {
        if (fAfterEvaluation.empty() || fAfterEvaluation[aPosition] == 0) return;
        const uint8_t after = fAfterEvaluation[aPosition];
        if ((after & kListAfter) != 0)
            for (TGlyphLayerMaster* layer : aGlyph.Layers())
                layer->Outline()->HasContours();
        if ((after & kBoxAfter) != 0)
            for (TGlyphLayerMaster* layer : aGlyph.Layers())
                layer->Outline()->BoundingBoxInk();
    }

    // The boxes asked for since the last call: a composite's decomposition
    // reads its components, so composites one at a time; a simple outline
    // reads only itself, so those side by side, unless measured already.
    void MakeBoxes() {
        std::vector<TOutlineBase*> simple;
        for (TGlyphContainer* glyph : fToBox)
            for (TGlyphLayerMaster* layer : glyph->Layers()) {
                TOutlineBase* outline = layer->Outline();
                if (outline->HasComposites())
                    outline->BoundingBoxInk();
                else
                    simple.push_back(outline);
            }
        fToBox.clear();
        RunInGroups(simple.size(), kBoxesPerGroup,
                    [&](size_t aIndex) { simple[aIndex]->BoundingBoxInk(); });
    }

private:
    // The component glyphs of aGlyph's layers that follow an expression, and
    // whether their boxes are read: the first component's (base() reads its
    // metrics) and those placed as they are (the composite's boxes take
    // them whole).
    template <typename F>
    static void ForEachPart(const TGlyphContainer& aGlyph, F&& aDo) {
        for (TGlyphLayerMaster* layer : aGlyph.Layers()) {
            if (!layer->Metrics()->FollowsAnyExpression()) continue;
            const TOutlineComponents& members = layer->Outline()->Components();
            for (size_t k = 0; k < members.size(); ++k) {
                TGlyphContainer* part = members[k]->Glyph();
                if (part == nullptr) continue;
                aDo(*part, k == 0 || (!members[k]->OppositeDirection &&
                                      IsIdentityMatrix(members[k]->Matrix())));
            }
        }
    }

    void List(const TGlyphContainer& aGlyph) {
        if (fListed[size_t(aGlyph.GlyphIndex())]) return;
        fListed[size_t(aGlyph.GlyphIndex())] = true;
        const TComponentWalkGuard guard;
        for (TGlyphLayerMaster* layer : aGlyph.Layers()) {
            layer->Outline()->HasContours();
            for (const TCompositeMember* member : layer->Outline()->Components())
                if (const TGlyphContainer* part = member->Glyph()) List(*part);
        }
    }

    // The glyph at aNode and its components at any depth list their elements
    // after their evaluations. The nesting is shallower than the walk allows.
    void PlanList(const TComponentGraph& aComponents, uint32_t aNode) {
        if ((fAfterEvaluation[aNode] & kListAfter) != 0) return;
        fAfterEvaluation[aNode] |= kListAfter;
        for (const uint32_t part : aComponents.PartsOf(aNode))
            PlanList(aComponents, part);
    }

    void Box(TGlyphContainer& aGlyph) {
        if (fBoxed[size_t(aGlyph.GlyphIndex())]) return;
        fBoxed[size_t(aGlyph.GlyphIndex())] = true;
        fToBox.push_back(&aGlyph);
    }

    std::vector<bool> fListed;
    std::vector<bool> fBoxed;
    std::vector<TGlyphContainer*> fToBox;
    // By position, with Plan: what the glyph's evaluation does after it.
    static constexpr uint8_t kListAfter = 1, kBoxAfter = 2;
    std::vector<uint8_t> fAfterEvaluation;
};

}  // namespace

void TFontContainer::ForceQuadraticBezierCurves() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->ForceQuadraticBezierCurves();
}

void TFontContainer::ForceCubicBezierCurves() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->ForceCubicBezierCurves();
}

void TFontContainer::DecomposeHybrids() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().DecomposeHybrids();
}

void TFontContainer::ForceSupportedComponents() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().ForceSupportedComponents();
}

void TFontContainer::FlattenComponents() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().FlattenComponents();
}

void TFontContainer::ConvertVariableComposites() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->ConvertVariableComposites();
}

void TFontContainer::ProcessComponentAction(TComponentAction aComponentAction) {
    if (aComponentAction == comNoChange) return;
    for (TGlyphContainer* glyph : fGlyphs) {
        TGlyphLayers& layers = glyph->Layers();
        bool decompose = false;
        switch (aComponentAction) {
            case comDecomposeOverlapping:
                decompose = layers.ContainsOverlappingComponents();
                break;
            case comDecomposeScaled:
                decompose = layers.ContainsScaledComponent();
                break;
            case comDecomposeOverScal:
                decompose =
                    layers.ContainsOverlappingComponents() || layers.ContainsScaledComponent();
                break;
            case comDecomposeAll:
                decompose = true;
                break;
            case comNoChange:
                break;
        }
        if (decompose) layers.Decompose();
    }
}

void TFontContainer::DecomposeCompositesThatUseGlyph(int32_t aGlyphIndex) {
    for (TGlyphContainer* glyph : fGlyphs)
        if (TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster())
            if (layer->Outline()->UsesGlyph(aGlyphIndex)) layer->Decompose();
}

void TFontContainer::DeleteOpenContours() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().DeleteOpenContours();
}

void TFontContainer::PerformSingleStroke() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->PerformSingleStroke();
}

void TFontContainer::PerformDoubleStroke() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->PerformDoubleStroke();
}

void TFontContainer::ProcessElementsOutOfBounds() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().ProcessElementsOutOfBounds();
}

void TFontContainer::RemoveAllGlyphOutlines() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->RemoveAllOutlines();
}

void TFontContainer::InvalidateValidationIssues() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().InvalidateValidationIssues();
}

// The box is three quarters of the cap height wide; stroke and bearings are
// 1.25 % of it in whole tens. Rounding goes to the even neighbour, so a cap
// height of 1000 gives 120, not 130.
void TFontContainer::ForceNotdefOutline(TGlyphContainer* aGlyph) {
    if (aGlyph == nullptr) return;
    TOutlineBase* main = aGlyph->MainOutline();
    if (main != nullptr && !main->IsEmpty()) return;
    TGlyphLayers& layers = aGlyph->Layers();
    while (layers.Count() > 0)
        layers.DeleteMaster(layers.Items(layers.Count() - 1)->Master());
    const int32_t unitsPerEm = fGlobalMetrics->UnitsPerEm();
    for (TFontMaster* master : *fFontMasters) {
        int32_t height = fFontMasters->MetricsOf(master).Metrics().CapHeight();
        if (height < unitsPerEm / 4.0) height = Round(unitsPerEm * 0.7);
        const int32_t thickness = Round(height * 0.0125) * 10;
        TGlyphLayerMaster* layer = layers.ForceMaster(master, false);
        layer->AddMissingGlyphOutlines((3 * height) / 4, height, thickness, thickness);
    }
}

// --- passes of a dispatching bracket -------------------------------------------------------------

namespace {

// Glyphs read per task when the end of a bracket walks the whole font: a
// glyph costs a few cache misses (glyph, layer list, layers).
constexpr size_t kWalkPerGroup = 256;

// What the first walk of a bracket's end finds, per group of glyphs.
constexpr uint8_t kNeedUsage = 1, kNeedAutoAttach = 2, kRecalcTypes = 4;
// The reports a glyph goes to at the end of a bracket.
constexpr uint8_t kInserted = 1, kChanged = 2, kProperties = 4, kSelection = 8;

// A glyph waits while one of its components is still changing, so components
// are evaluated first. A round that processes nothing ends the pass, also when
// components that refer to each other keep glyphs waiting. True when every
// glyph of the font was evaluated, and so has marked whether its members
// changed; every component glyph then belongs to the font.
bool RunLinkedMetricsPass(const TFontContainer& aFont, TComponentGraph& aComponents) {
    if (aComponents.SideBySide()) {
        // A round takes every glyph whose components are all done; the
        // evaluations of one round depend on none of each other.
        TSharedComponents shared(aFont.Count());
        std::vector<TGlyphContainer*> round;
        // Every glyph waits only for its components, so the rounds are known
        // before the first runs: glyphs by round, in font order within one.
        // Components that refer to each other, or nesting as deep as the walk
        // allows, are left to the rounds found one by one below.
        const std::vector<uint32_t> rounds = [&] {
            const TPerformanceTimerScope timer(DependencyTimer());
            return aComponents.Rounds();
        }();
        const std::vector<uint32_t>& composites = aComponents.Composites();
        uint32_t last = 0;
        for (const uint32_t node : composites)
            last = std::max(last, rounds[node]);
        if (!rounds.empty() && last < uint32_t(kMaxComponentDepth - 1)) {
            // One loop: first the glyphs without components that some glyph
            // takes as a component (their evaluation also lists and measures
            // what the composites read, so they cost the most), then the other
            // glyphs without components in blocks of the font, which wait for
            // nothing; then the composites by round, and within a round first
            // those some glyph takes as a component, then the others, in font
            // order within each. Every glyph comes after its components, and
            // what others wait for is done early: the blocks and a round's
            // composites that nobody waits for run while those finish.
            const size_t glyphs = rounds.size();
            std::vector<uint8_t> taken(glyphs, 0);
            for (const uint32_t node : composites)
                for (const uint32_t part : aComponents.PartsOf(node))
                    taken[part] = 1;
            std::vector<size_t> first(2 * size_t(last) + 1, 0);
            const auto slot = [&](uint32_t aNode) {
                return 2 * size_t(rounds[aNode] - 1) + (taken[aNode] != 0 ? 0 : 1);
            };
            for (const uint32_t node : composites)
                ++first[slot(node) + 1];
            for (size_t r = 1; r < first.size(); ++r)
                first[r] += first[r - 1];
            std::vector<uint32_t> order(composites.size());
            std::vector<size_t> next(first.begin(), first.end() - 1);
            for (const uint32_t node : composites)
                order[next[slot(node)]++] = node;
            // The glyphs without components that composites take, in font order.
            std::vector<uint32_t> sequence;
            for (size_t position = 0; position < glyphs; ++position)
                if (taken[position] != 0 && rounds[position] == 0)
                    sequence.push_back(uint32_t(position));
            const size_t takenPlain = sequence.size();
            sequence.insert(sequence.end(), order.begin(), order.end());
            shared.Plan(aComponents);
            // Runs of those taken glyphs, then blocks of the font, then runs of
            // the composites' order; runs of about the same cost: evaluating a
            // glyph that follows an expression, or one whose elements or boxes
            // others read, costs some thousands of instructions, any other a
            // few hundred.
            const size_t blocks = (glyphs + kLinkedMetricsPerGroup - 1) / kLinkedMetricsPerGroup;
            std::vector<size_t> runs;
            size_t cost = 0;
            size_t plainRuns = 0;
            for (size_t k = 0; k < sequence.size(); ++k) {
                if (k == takenPlain) {
                    plainRuns = runs.size();
                    cost = 0;
                }
                if (cost == 0) runs.push_back(k);
                cost += k < takenPlain || aComponents.Follows(sequence[k]) ? kFollowerCost : 1;
                if (cost >= kLinkedMetricsPerGroup) cost = 0;
            }
            if (takenPlain == sequence.size()) plainRuns = runs.size();
            runs.push_back(sequence.size());
            // One loop over the blocks and runs instead of one per round. Each
            // iteration takes the next block or run in that order, whatever
            // iteration it is, so a glyph waits only for components taken
            // before it, by this thread or by one still running them: waiting
            // always ends, and no round waits for the slowest glyph of the one
            // before.
            //
            // Each glyph some glyph takes is claimed before it is evaluated,
            // once. A component still unclaimed (further on in a run another
            // thread has taken, or on a thread that was put to sleep) is
            // evaluated by the thread that needs it, its own components first;
            // only one being evaluated is waited for. A waiting thread holds
            // claims only on glyphs of later rounds than the one it waits for,
            // so no two wait for each other.
            constexpr uint8_t kFree = 0, kClaimed = 1, kDone = 2;
            std::vector<std::atomic<uint8_t>> state(glyphs);
            std::atomic<bool> failed{false};
            std::atomic<size_t> nextRun{0};
            // Only a glyph some glyph takes can be claimed by another thread;
            // any other is met once, where the order puts it, and claims
            // nothing (an atomic exchange per glyph, on lines other threads
            // write, costs more than most evaluations).
            const auto claim = [&](size_t aPosition) {
                if (taken[aPosition] == 0) return true;
                uint8_t expected = kFree;
                return state[aPosition].load(std::memory_order_relaxed) == kFree &&
                       state[aPosition].compare_exchange_strong(expected, kClaimed,
                                                                std::memory_order_acquire);
            };
            const auto evaluate = [&](size_t aPosition) {
                TGlyphContainer* glyph = aFont.Items(qsizetype(aPosition));
                try {
                    glyph->UpdateLinkedMetrics(AskMemberChanges(*glyph));
                    glyph->MarkChanged();
                    shared.FinishEvaluated(aPosition, *glyph);
                } catch (...) {
                    failed.store(true, std::memory_order_relaxed);
                    throw;
                }
                if (taken[aPosition] != 0) state[aPosition].store(kDone, std::memory_order_release);
            };
            // Evaluates the claimed glyph at aPosition once its components are
            // done; false when a failed evaluation ended the loop.
            const auto complete = [&](const auto& aSelf, size_t aPosition) -> bool {
                for (const uint32_t part : aComponents.PartsOf(aPosition))
                    for (;;) {
                        const uint8_t now = state[part].load(std::memory_order_acquire);
                        if (now == kDone) break;
                        if (now == kFree && claim(part)) {
                            if (!aSelf(aSelf, part)) return false;
                            break;
                        }
                        // A failed evaluation ends the loop; what waits for
                        // it is skipped.
                        if (failed.load(std::memory_order_relaxed)) return false;
                        std::this_thread::yield();
                    }
                evaluate(aPosition);
                return true;
            };
            RunInGroups(blocks + runs.size() - 1, 1, [&](size_t) {
                size_t run = nextRun.fetch_add(1, std::memory_order_relaxed);
                if (run >= plainRuns && run < plainRuns + blocks) {
                    const size_t block = run - plainRuns;
                    const size_t end = std::min(glyphs, (block + 1) * kLinkedMetricsPerGroup);
                    for (size_t position = block * kLinkedMetricsPerGroup; position < end;
                         ++position)
                        if (taken[position] == 0 && aComponents.PartsOf(position).empty())
                            evaluate(position);
                    return;
                }
                if (run >= plainRuns) run -= blocks;
                for (size_t k = runs[run]; k < runs[run + 1]; ++k) {
                    const size_t position = sequence[k];
                    if (claim(position) && !complete(complete, position)) return;
                }
            });
            return true;
        }
        for (;;) {
            round.clear();
            {
                const TPerformanceTimerScope timer(DependencyTimer());
                for (qsizetype i = 0; i < aFont.Count(); ++i) {
                    TGlyphContainer* glyph = aFont.Items(i);
                    if (glyph->States().Contains(gsChanging) &&
                        !aComponents.WaitsForChangingComponent(i))
                        round.push_back(glyph);
                }
            }
            if (round.empty()) return false;
            for (const TGlyphContainer* glyph : round)
                shared.Prepare(*glyph);
            shared.MakeBoxes();
            RunInGroups(round.size(), kLinkedMetricsPerGroup, [&](size_t aIndex) {
                TGlyphContainer* glyph = round[aIndex];
                glyph->UpdateLinkedMetrics(AskMemberChanges(*glyph));
                glyph->MarkChanged();
            });
        }
    }
    bool processed = true;
    while (processed) {
        processed = false;
        for (qsizetype i = 0; i < aFont.Count(); ++i) {
            TGlyphContainer* glyph = aFont.Items(i);
            if (!glyph->States().Contains(gsChanging)) continue;
            bool waits = false;
            {
                const TPerformanceTimerScope timer(DependencyTimer());
                waits = aComponents.WaitsForChangingComponent(i);
            }
            if (waits) continue;
            glyph->UpdateLinkedMetrics(AskMemberChanges(*glyph));
            glyph->MarkChanged();
            processed = true;
        }
    }
    return false;
}

}  // namespace

void TFontContainer::UpdateLinkedMetricsPass() {
    TComponentGraph components = TComponentGraph::Of(*this);
    RunLinkedMetricsPass(*this, components);
}

void TFontContainer::ProcessAutoAttach() {
    fFeatureSet->Anchors().ClearInternalFlags();
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->DoStateChange({gsChanging}, {gsAutoAttachProcessed, gsProcessedLinkedMetrics});
    // Placing components and evaluating metrics rename nothing; most fonts'
    // expressions name no glyph, so the dictionary is often never needed.
    BeginFastGlyphNameSearchUnrenamed();
    try {
        {
            const TPerformanceTimerScope timer(PositionTimer());
            for (TGlyphContainer* glyph : fGlyphs)
                if (glyph->AutoAttach()) glyph->DoPositionGlyphMembers();
        }
        if (fAutoUpdateLinkedMetrics) {
            const TPerformanceTimerScope timer(LinkedMetricsTimer());
            UpdateLinkedMetricsPass();
        }
    } catch (...) {
        EndFastGlyphNameSearch();
        throw;
    }
    EndFastGlyphNameSearch();
}

void TFontContainer::NoteChangedDependencies() {
    // A glyph's answer is kept in its states and read by every walk that
    // reaches it later, so the glyphs are asked one after another.
    for (TGlyphContainer* glyph : fGlyphs)
        static_cast<void>(glyph->Layers().HasChangedDependancy());
}

void TFontContainer::DispatchChanges(const TObjectList<TGlyphContainer>& aDeleted) {
    if (!aDeleted.IsEmpty()) {
        TGlyphReport deleted;
        for (TGlyphContainer* glyph : aDeleted)
            deleted.push_back(glyph);
        fEvents->DispatchGlyphsDeleted(deleted);
    }
    bool needUsage = !aDeleted.IsEmpty() || fHaveEncodingChanged || fHaveValidationChanged ||
                     fHaveOpenTypeFeaturesChanged;
    bool needAutoAttach = !aDeleted.IsEmpty() || fHaveOpenTypeFeaturesChanged;
    bool recalcTypes = false;
    {
        // Each glyph reads its own states and combines its own layers' (which
        // may drop its own compatibility), so the glyphs are read side by side.
        const size_t count = size_t(Count());
        std::vector<uint8_t> needs((count + kWalkPerGroup - 1) / kWalkPerGroup, 0);
        RunInGroups(needs.size(), 1, [&](size_t aGroup) {
            uint8_t found = 0;
            const size_t end = std::min(count, (aGroup + 1) * kWalkPerGroup);
            for (size_t i = aGroup * kWalkPerGroup; i < end; ++i) {
                TGlyphContainer* glyph = Items(qsizetype(i));
                const TGlyphContainerStates states = glyph->States();
                const TLayerStates layers = glyph->Layers().CalcCombinedStates();
                if (states.Contains(gsNew)) found |= kNeedUsage | kRecalcTypes;
                if (states.Contains(gsPropertyChanged) || states.Contains(gsAnchorChanged))
                    found |= kNeedUsage | kNeedAutoAttach | kRecalcTypes;
                if (layers.Contains(lsOutlineChanged)) found |= kNeedUsage | kNeedAutoAttach;
            }
            needs[aGroup] = found;
        });
        for (const uint8_t found : needs) {
            needUsage = needUsage || (found & kNeedUsage) != 0;
            needAutoAttach = needAutoAttach || (found & kNeedAutoAttach) != 0;
            recalcTypes = recalcTypes || (found & kRecalcTypes) != 0;
        }
    }
    bool allAnswered = false;
    if (needUsage && !needAutoAttach) {
        UpdateUsageFlags(recalcTypes);
        NoteChangedDependencies();
    }
    if (needUsage && needAutoAttach) {
        // UpdateUsageFlags and then ProcessAutoAttach, with one walk over the
        // glyphs where they took four: each glyph clears its member marks,
        // names the glyphs it takes as members, enters the states of the pass
        // and gives the linked-metrics pass its components. The marks are
        // given after the walk, once every glyph has cleared its own.
        fFeatureSet->MarkGlyphFlags(recalcTypes);
        ++fUpdateCount;
        try {
            std::optional<TComponentGraph> components;
            if (fAutoUpdateLinkedMetrics) components.emplace(*this);
            // Each glyph changes only its own marks and states and builds only
            // its own outlines' element lists, so runs of glyphs are read side
            // by side; what names other glyphs is gathered per run and joined
            // in font order.
            struct TRun {
                std::vector<TGlyphContainer*> Members, ColorMembers;
                TComponentGraph::TRun Graph;
                bool AutoAttach = false;
            };
            const size_t count = size_t(Count());
            std::vector<TRun> runs((count + kWalkPerGroup - 1) / kWalkPerGroup);
            RunInGroups(runs.size(), 1, [&](size_t aRun) {
                TRun& run = runs[aRun];
                const size_t end = std::min(count, (aRun + 1) * kWalkPerGroup);
                for (size_t i = aRun * kWalkPerGroup; i < end; ++i) {
                    TGlyphContainer* glyph = Items(qsizetype(i));
                    glyph->DoFlagChange({},
                                        {gfIsCompositeGlyphMember, gfIsColorGlyphMember, gfUVS});
                    TGlyphLayerMaster* main = glyph->Layers().DefaultMaster();
                    if (components)
                        components->Read(i, *glyph, main, &run.Members, run.Graph);
                    else if (main != nullptr)
                        for (const TCompositeMember* member : main->Outline()->Components())
                            if (member->Glyph() != nullptr) run.Members.push_back(member->Glyph());
                    // A glyph without colour layers is not given any.
                    if (glyph->ColorLayerCount() > 0)
                        for (TColorGlyph* layer : glyph->ColorGlyphs())
                            run.ColorMembers.push_back(layer->Glyph());
                    glyph->DoStateChange({gsChanging},
                                         {gsAutoAttachProcessed, gsProcessedLinkedMetrics});
                    run.AutoAttach = run.AutoAttach || glyph->AutoAttach();
                }
            });
            bool autoAttach = false;
            for (const TRun& run : runs) {
                if (components) components->Append(run.Graph);
                autoAttach = autoAttach || run.AutoAttach;
            }
            // The marks are given once every glyph has cleared its own.
            for (const TRun& run : runs)
                for (TGlyphContainer* glyph : run.Members)
                    glyph->DoFlagChange({gfIsCompositeGlyphMember}, {});
            for (const TRun& run : runs)
                for (TGlyphContainer* glyph : run.ColorMembers)
                    glyph->DoFlagChange({gfIsColorGlyphMember}, {});
            for (TUniVarSequence* sequence : *fUniVarSequences)
                sequence->Glyph->DoFlagChange({gfUVS}, {});
            // Between the usage flags and auto attach, as in the unfused order.
            NoteChangedDependencies();
            fFeatureSet->Anchors().ClearInternalFlags();
            BeginFastGlyphNameSearchUnrenamed();
            try {
                if (autoAttach) {
                    {
                        const TPerformanceTimerScope timer(PositionTimer());
                        for (TGlyphContainer* glyph : fGlyphs)
                            if (glyph->AutoAttach()) glyph->DoPositionGlyphMembers();
                    }
                    // Placing members may change them: the pass reads them afresh.
                    if (components) components.emplace(TComponentGraph::Of(*this));
                } else if (components)
                    components->Finish();
                if (components) {
                    const TPerformanceTimerScope timer(LinkedMetricsTimer());
                    allAnswered = RunLinkedMetricsPass(*this, *components);
                }
            } catch (...) {
                EndFastGlyphNameSearch();
                throw;
            }
            EndFastGlyphNameSearch();
        } catch (...) {
            --fUpdateCount;
            throw;
        }
        --fUpdateCount;
    }
    // Which reports each glyph goes to. Asking whether a glyph's members
    // changed marks the answer on each member glyph asked; once every glyph
    // of the font holds its answer (the pass asked them all) the marks are
    // only read, every other step touches only the glyph itself, and the
    // glyphs are read side by side. Otherwise one after another, in order.
    const size_t count = size_t(Count());
    std::vector<uint8_t> reports(count, 0);
    RunInGroups((count + kWalkPerGroup - 1) / kWalkPerGroup, 1,
                [&](size_t aGroup) {
                    const size_t end = std::min(count, (aGroup + 1) * kWalkPerGroup);
                    for (size_t i = aGroup * kWalkPerGroup; i < end; ++i) {
                        TGlyphContainer* glyph = Items(qsizetype(i));
                        const TGlyphContainerStates states = glyph->States();
                        const TLayerStates layers = glyph->Layers().CalcCombinedStates();
                        uint8_t to = 0;
                        if (states.Contains(gsNew))
                            to |= kInserted;
                        else {
                            const bool members =
                                glyph->ColorMembersChanged() || glyph->Layers().HasMemberChanges();
                            if (members || layers.Contains(lsOutlineChanged)) {
                                glyph->Layers().InvalidateInstance();
                                to |= kChanged;
                            } else if (states.Contains(gsAnchorChanged))
                                to |= kChanged;
                            if (states.Contains(gsPropertyChanged) || states.Contains(gsTagChanged))
                                to |= kProperties;
                        }
                        if (layers.Contains(lsSelectionChanged) ||
                            states.Contains(gsAnchorSelectionChanged))
                            to |= kSelection;
                        reports[i] = to;
                    }
                },
                allAnswered ? 0 : 1);
    TGlyphReport inserted, changed, properties, selection;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t to = reports[i];
        if (to == 0) continue;
        TGlyphContainer* glyph = Items(qsizetype(i));
        if ((to & kInserted) != 0) inserted.push_back(glyph);
        if ((to & kChanged) != 0) changed.push_back(glyph);
        if ((to & kProperties) != 0) properties.push_back(glyph);
        if ((to & kSelection) != 0) selection.push_back(glyph);
    }
    TFontChangeStates font;
    if (fHaveOptionsChanged) font.Include(fsOptions);
    if (fHaveSettingsChanged) font.Include(fsSettings);
    if (fHaveGlyphIndexesChanged) font.Include(fsIndexes);
    if (fHaveEncodingChanged) font.Include(fsEncoding);
    if (fHaveOpenTypeFeaturesChanged) font.Include(fsOpenTypeFeatures);
    if (fHaveValidationChanged) font.Include(fsValidation);
    if (fHaveMastersChanged) font = font + TFontChangeStates{fsMasters, fsSettings};
    if (fHaveAxesChanged) font = font + TFontChangeStates{fsAxes, fsSettings};
    if (!font.IsEmpty()) fEvents->DispatchFontChanged(font);
    fHaveOptionsChanged = fHaveSettingsChanged = fHaveGlyphIndexesChanged = false;
    fHaveEncodingChanged = fHaveOpenTypeFeaturesChanged = fHaveMastersChanged = false;
    fHaveAxesChanged = fHaveValidationChanged = false;
    if (!inserted.empty()) fEvents->DispatchGlyphsInserted(inserted);
    if (!changed.empty()) fEvents->DispatchGlyphsChanged(changed);
    if (!properties.empty()) fEvents->DispatchGlyphPropertiesChanged(properties);
    if (!selection.empty()) fEvents->DispatchGlyphOutlineSelectionChanged(selection);
    if (fHaveGlyphSelectionChanged) {
        fEvents->DispatchGlyphSyncSelection();
        fHaveGlyphSelectionChanged = false;
    }
}

}  // namespace qm
