/*
 * Decides over which region of the design space each master acts, and afterwards thins out the
 * headers made from those regions. Prepare drives the first part: it collects the masters, sorts
 * those other than the default, finds two bounding masters for each and passes the bounds to
 * AddVariation, then ends with AfterPrepare. Choices of bounds are remembered per thread, since
 * glyphs tend to ask for the same ones. The second part, DoCombineEx, lets one header take over
 * another when widening its region reproduces the other's deltas closely enough.
 */
#include "variations/model/VariationModel.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace qm {

// Puts the headers farthest from the default first. DoCombineEx tries to remove from the back and
// looks for a taker from the front, so headers near the default are the first to go and far ones
// the first to absorb them.
void TObjectVarHeaderList::SortForCombine() {
    Sort([](const TVarBaseHeader* a, const TVarBaseHeader* b) {
        return a->PeakTuple().DistanceToDefault() > b->PeakTuple().DistanceToDefault();
    });
}

void TObjectVarHeaderList::DoCombineEx() {
    if (Count() < 2) return;
    SortForCombine();
    // Runs backwards so that deleting a header shifts only those already tried. A header widened
    // on the way can still be tried itself later, if it stands before b.
    for (qsizetype b = Count() - 1; b >= 0; --b) {
        // An incompatible header has to keep its region to mark where interpolation fails, so it
        // is neither absorbed nor allowed to absorb.
        if (Items(b)->Incompatible()) continue;
        for (qsizetype a = 0; a < Count(); ++a) {
            if (a == b || Items(a)->Incompatible()) continue;
            if (CombineEx(a, b)) {
                Delete(b);
                break;
            }
        }
    }
}

// True for an empty list as well.
bool TObjectVarHeaderList::Useless() const {
    for (const TVarBaseHeader* header : *this)
        if (!header->Useless()) return false;
    return true;
}

// Gives -1 for regions that are equal, that differ on two or more axes, or whose tuples differ in
// length. An axis counts as equal only if start, peak and end all match: with the first axis alike
// and just the end differing on the second, the result is 1.
int32_t FindSingleDifferingAxis(const TVariationRegion& A, const TVariationRegion& B) {
    const qsizetype count = A.PeakTuple().Count();
    if (B.PeakTuple().Count() != count || A.StartTuple().Count() != count ||
        B.StartTuple().Count() != count || A.EndTuple().Count() != count ||
        B.EndTuple().Count() != count)
        return -1;
    int32_t axis = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (SameValueE7(A.StartTuple()[i], B.StartTuple()[i]) &&
            SameValueE7(A.PeakTuple()[i], B.PeakTuple()[i]) &&
            SameValueE7(A.EndTuple()[i], B.EndTuple()[i]))
            continue;
        if (axis >= 0) return -1;
        axis = int32_t(i);
    }
    return axis;
}

// Header A may take over header B when A's region, widened to reach over B's
// peak, reproduces there what both gave before. Before the widening A already
// acts at B's peak with its own scalar s (1 where A's peak is B's peak), so B's
// deltas must match (f - s) times A's, not f times A's: otherwise dropping B
// would lose it wherever both act.
bool TObjectVarHeaderList::CombineEx(qsizetype aIndex1, qsizetype aIndex2) {
    // A is changed only on the paths that return True, and the caller must then delete B, or its
    // deltas would count twice.
    TVarBaseHeader& A = *Items(aIndex1);
    const TVarBaseHeader& B = *Items(aIndex2);
    const int32_t i = FindSingleDifferingAxis(A, B);
    if (i < 0) return false;
    const TVarTuple& bPeak = B.PeakTuple();
    const double s = VariationRegionScalar(bPeak, A.StartTuple(), A.PeakTuple(), A.EndTuple());
    const double bp = bPeak[i];

    // B peaks where A ends and lies beyond it. Take A as 0, 0.25, 0.5 and B as 0.25, 0.5, 1 on
    // this axis: s is 0, and A stretched to end at 1 has f = 0.5 / 0.75, about 0.67, at B's peak.
    // If A's delta is 30 and B's is 20, the two agree and A becomes 0, 0.25, 1.
    if (SameValueE7(bp, A.EndTuple()[i]) && (SameValueE7(B.StartTuple()[i], A.StartTuple()[i]) ||
                                             SameValueE7(B.StartTuple()[i], A.PeakTuple()[i]))) {
        const double f = VariationRegionScalar(bPeak, A.StartTuple(), A.PeakTuple(), B.EndTuple());
        // B comes first, so the factor scales A's deltas. The tolerance shrinks with f, and at an
        // f of 0 the test cannot pass, as a deviation is not below 0.
        if (DeltaDeviation(aIndex2, aIndex1, f - s) < 0.25 * f) {
            A.EndTuple().Assign(B.EndTuple());
            return true;
        }
    }
    // The mirror image: B peaks where A starts, and A is stretched downwards to B's start.
    if (SameValueE7(bp, A.StartTuple()[i]) && (SameValueE7(B.EndTuple()[i], A.EndTuple()[i]) ||
                                               SameValueE7(B.EndTuple()[i], A.PeakTuple()[i]))) {
        const double f = VariationRegionScalar(bPeak, B.StartTuple(), A.PeakTuple(), A.EndTuple());
        if (DeltaDeviation(aIndex2, aIndex1, f - s) < 0.25 * f) {
            A.StartTuple().Assign(B.StartTuple());
            return true;
        }
    }
    // Two halves that meet at 0, both with their peak there: -1, 0, 0 and 0, 0, 1 become -1, 0, 1.
    // The stretched region gives 1 at the peak, which takes the place of f here.
    if (LessE7(A.StartTuple()[i], 0) && SameValueE7(A.PeakTuple()[i], 0) &&
        SameValueE7(A.EndTuple()[i], 0) && SameValueE7(B.StartTuple()[i], 0) &&
        SameValueE7(bp, 0) && GreaterE7(B.EndTuple()[i], 0)) {
        if (DeltaDeviation(aIndex2, aIndex1, 1 - s) < 0.25) {
            A.EndTuple().SetItems(i, B.EndTuple()[i]);
            return true;
        }
    }
    return false;
}

// The list must hold TVarIntegerHeader objects, as the cast is not checked, and both headers need
// the same number of deltas, since the first one's count bounds both reads.
double TObjectVarIntegerHeaderList::DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2,
                                                   double aFactor) const {
    const auto& d1 = static_cast<const TVarIntegerHeader*>(Items(aIndex1))->Deltas();
    const auto& d2 = static_cast<const TVarIntegerHeader*>(Items(aIndex2))->Deltas();
    double result = 0;
    for (qsizetype k = 0; k < d1.Count(); ++k)
        result = std::max(result, std::abs(d1[k] - aFactor * d2[k]));
    return result;
}

double TObjectVarSingleHeaderList::DeltaDeviation(qsizetype aIndex1, qsizetype aIndex2,
                                                  double aFactor) const {
    const auto& d1 = static_cast<const TVarSingleHeader*>(Items(aIndex1))->Deltas();
    const auto& d2 = static_cast<const TVarSingleHeader*>(Items(aIndex2))->Deltas();
    double result = 0;
    for (qsizetype k = 0; k < d1.Count(); ++k)
        result = std::max(result, std::abs(double(d1[k]) - aFactor * double(d2[k])));
    return result;
}

TGlyphLayerInterpolatorBase::TGlyphLayerInterpolatorBase(const TVariationAxes* aVariationAxes)
    : fVariationAxes(aVariationAxes) {}

TGlyphLayerInterpolatorBase::~TGlyphLayerInterpolatorBase() = default;

int32_t TGlyphLayerInterpolatorBase::GetLogTag() const {
    // Registered on the first call and shared by all interpolators after that.
    static const int32_t tag = RegLogTag(QStringLiteral("Interpolator"));
    return tag;
}

void TGlyphLayerInterpolatorBase::Prepare() {
    // CollectMasters only appends, so a second run would otherwise list its masters twice.
    fMasters.clear();
    CollectMasters();
    if (!fMasters.empty()) {
        TFontMaster* defaultMaster = GetDefaultMaster();
        if (defaultMaster != nullptr) {
            TFontMasterReferenceList others;
            for (TFontMaster* master : fMasters)
                if (master != defaultMaster) others.push_back(master);
            // The order matters to models whose AddVariation measures a master against the headers
            // added before it.
            others.SortByOrigin(*defaultMaster);
            TVarTuple start;
            TVarTuple end;
            for (TFontMaster* master : others) {
                // A master at the default location would get a region whose
                // scalar is 1 everywhere and move the whole design space.
                if (master->Tuple().Equals(&defaultMaster->Tuple())) continue;
                // Both tuples are overwritten on each call, so they can be reused from master to
                // master. A master for which no bounds are found adds no variation.
                if (FindRegionBounds(*master, start, end)) AddVariation(*master, start, end);
            }
        }
    }
    // Runs even when there were no masters or no default, so a derived model can rely on it to
    // finish or clean up.
    AfterPrepare();
}

namespace {

// The pair of masters (indexes into aMasters, -1 when none fits) whose
// locations bound aLocation best.
std::pair<qsizetype, qsizetype> ChooseRegionBounds(const TVarTuple& P,
                                                   const TFontMasterReferenceList& aMasters) {
    const qsizetype axes = P.Count();
    // How each master's coordinate lies against 0 and against P's is found
    // once per master and axis, not once per pair.
    struct TSide {
        bool zero, negative, positive;
        bool same, above, below;
        double square;
    };
    const qsizetype masters = qsizetype(aMasters.size());
    QVarLengthArray<TSide, 64> sides(masters * axes);
    QVarLengthArray<bool, 16> usable(masters);
    for (qsizetype m = 0; m < masters; ++m) {
        const TVarTuple& t = aMasters[size_t(m)]->Tuple();
        // A master with too few coordinates is passed over, and its row in sides gets no values,
        // so the pair loops must test this before reading the row.
        usable[m] = t.Count() >= axes;
        if (!usable[m]) continue;
        for (qsizetype i = 0; i < axes; ++i) {
            const double Pi = P[i];
            const double v = t[i];
            sides[m * axes + i] = {SameValueE7(v, 0), LessE7(v, 0),       GreaterE7(v, 0),
                                   SameValueE7(v, Pi), GreaterE7(v, Pi), LessE7(v, Pi),
                                   (Pi - v) * (Pi - v)};
        }
    }
    // Below any real score, so that a pair scoring 0 can still be chosen, as happens when the
    // location is 0 on all axes.
    int32_t bestScore = -1;
    double bestDistance = 123456789012345.0;
    std::pair<qsizetype, qsizetype> best(-1, -1);
    for (qsizetype pm = 0; pm < masters; ++pm) {
        if (!usable[pm]) continue;
        for (qsizetype qm = 0; qm < masters; ++qm) {
            if (!usable[qm]) continue;
            bool acceptable = true;
            int32_t score = 0;
            double distance = 0;
            for (qsizetype i = 0; i < axes && acceptable; ++i) {
                const TSide& p = sides[pm * axes + i];
                const TSide& q = sides[qm * axes + i];
                // On an axis where the master sits at 0, both bounds must be 0 too. Such an axis
                // adds nothing to the score.
                if (SameValueE7(P[i], 0)) {
                    acceptable = p.zero && q.zero;
                } else if ((p.negative && q.positive) || (p.positive && q.negative)) {
                    acceptable = false;
                } else if (p.same) {
                    if (q.same)
                        acceptable = false;
                    else
                        score += 2;
                } else {
                    // Enclosing the location from both sides scores 3, having it as one of the
                    // bounds 2. For a master at 0.5 among 0, 0.5 and 1, the pair 0 and 1 therefore
                    // beats 0.5 and 1.
                    score += q.same ? 2 : 3;
                    if (p.above && q.above) acceptable = false;
                    if (p.below && q.below) acceptable = false;
                }
                if (acceptable) distance += p.square + q.square;
            }
            if (!acceptable) continue;
            // The nearer pair wins among equal scores: for a master at 1 among 0, 0.5 and 1, the
            // pair 0.5 and 1 has distance 0.25 against 1 for 0 and 1. Two different masters are
            // met in both orders with equal results, and the later order stays; FindRegionBounds
            // orders the bounds afterwards.
            if (score > bestScore || (score == bestScore && distance <= bestDistance)) {
                best = {pm, qm};
                bestScore = score;
                bestDistance = distance;
            }
        }
    }
    return best;
}

// Every glyph's model asks for the bounds of each of its masters, and the
// glyphs of a font share their masters: a choice is remembered by the values
// it depends on (the location, then per master whether it has enough entries
// and its entries), compared to the bit.
class TRegionChoices {
public:
    std::pair<qsizetype, qsizetype> Choose(const TVarTuple& P,
                                           const TFontMasterReferenceList& aMasters) {
        const qsizetype axes = P.Count();
        fKey.clear();
        // The number of axes leads the key, and a flag before each master tells whether its
        // coordinates follow, so different inputs cannot produce the same row of numbers.
        fKey.push_back(double(axes));
        fKey.insert(fKey.end(), P.begin(), P.end());
        for (const TFontMaster* master : aMasters) {
            const TVarTuple& t = master->Tuple();
            const bool usable = t.Count() >= axes;
            fKey.push_back(usable ? 1 : 0);
            if (usable) fKey.insert(fKey.end(), t.begin(), t.begin() + axes);
        }
        // The sizes are compared first, which also keeps memcmp within both blocks. Comparing bits
        // tells 0 from -0, which costs no more than working out the same choice again.
        for (const TEntry& entry : fEntries)
            if (entry.key.size() == fKey.size() &&
                std::memcmp(entry.key.data(), fKey.data(), fKey.size() * sizeof(double)) == 0)
                return entry.choice;
        const std::pair<qsizetype, qsizetype> choice = ChooseRegionBounds(P, aMasters);
        // Once the list is full, the oldest slot is reused in turn: the 33rd new choice replaces
        // entry 0, the 34th entry 1.
        if (fEntries.size() < kEntries)
            fEntries.push_back({fKey, choice});
        else
            fEntries[fNext++ % kEntries] = {fKey, choice};
        return choice;
    }

private:
    static constexpr size_t kEntries = 32;
    struct TEntry {
        std::vector<double> key;
        std::pair<qsizetype, qsizetype> choice;
    };
    std::vector<double> fKey;
    std::vector<TEntry> fEntries;
    size_t fNext = 0;
};

}  // namespace

bool TGlyphLayerInterpolatorBase::FindRegionBounds(const TFontMaster& aMaster, TVarTuple& aStart,
                                                   TVarTuple& aEnd) const {
    // One store per thread, so models built side by side need no lock. It outlives the
    // interpolator, which is fine because it holds coordinates and indexes and no pointers to
    // masters.
    thread_local TRegionChoices choices;
    const std::pair<qsizetype, qsizetype> best = choices.Choose(aMaster.Tuple(), fMasters);
    // Without a fitting pair both bounds fall back to the master's own location, and the result
    // below is False.
    aStart.Assign(best.first >= 0 ? fMasters[size_t(best.first)]->Tuple() : aMaster.Tuple());
    aEnd.Assign(best.second >= 0 ? fMasters[size_t(best.second)]->Tuple() : aMaster.Tuple());
    OrderRegionBounds(aStart, aEnd);
    // Both indexes are set together, so testing the first one is enough.
    return best.first >= 0;
}

}  // namespace qm
