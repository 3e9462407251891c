// Bringing one master's outline into the element order and point order of the
// main master's, so that the two can be interpolated.
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"

namespace qm {

namespace {

// A path can be exchanged at most this many times per position: enough to
// settle a few swapped contours, and a bound when matches disagree.
constexpr int kMaxPathExchanges = 6;

const TCompositeMember* MemberAt(const TOutlineElements& aElements, qsizetype aIndex) {
    if (!aElements.ValidIndex(aIndex)) return nullptr;
    const TOutlineComponent* component = aElements.Items(aIndex)->AsComponent();
    return component != nullptr ? component->CompositeMember() : nullptr;
}

const TContour* ContourAt(const TOutlineElements& aElements, qsizetype aIndex) {
    if (!aElements.ValidIndex(aIndex)) return nullptr;
    const TOutlinePath* path = aElements.Items(aIndex)->AsPath();
    return path != nullptr ? path->Contour() : nullptr;
}

double OffsetDistance(const TCompositeMember& a, const TCompositeMember& b) {
    return PointDistance({a.offsetX, a.offsetY}, {b.offsetX, b.offsetY});
}

// How much better aCandidate (at aCandidateIndex) matches the main contour
// aMain (at position aIndex) than aHere, the contour now at that position;
// positive when exchanging the two is better. Without a valid match at the
// position the candidate's shape score decides; otherwise the crossed pairs
// are measured about the midpoints of the two pairs' centres, as the
// compatibility check does.
double ExchangeGain(const TOutlineElements& aMainElements, const TContour& aMain,
                    const TContour& aHere, const TComparedContours& aHereMatch,
                    const TContour& aCandidate, const TComparedContours& aCandidateMatch,
                    qsizetype aCandidateIndex) {
    if (!aHereMatch.Valid) return std::numeric_limits<double>::max() - aCandidateMatch.Score;
    const TContour* other = ContourAt(aMainElements, aCandidateIndex);
    if (other == nullptr) return aHereMatch.Score - aCandidateMatch.Score;
    const TComparedContours otherHere = other->CompareEx(aHere);
    if (!otherHere.Valid) return -1;
    const TComparedContours otherCandidate = other->CompareEx(aCandidate);
    const TCoordinatePoint R1 = MidPoint(aMain.CalcCenter(), other->CalcCenter());
    const TCoordinatePoint R2 = MidPoint(aHere.CalcCenter(), aCandidate.CalcCenter());
    const double crossed = ComparedContoursDistance(aMain, aCandidate, aCandidateMatch, R1, R2) +
                           ComparedContoursDistance(*other, aHere, otherHere, R1, R2);
    if (!otherCandidate.Valid) return std::numeric_limits<double>::max() - crossed;
    const double straight = ComparedContoursDistance(aMain, aHere, aHereMatch, R1, R2) +
                            ComparedContoursDistance(*other, aCandidate, otherCandidate, R1, R2);
    return straight - crossed;
}

}  // namespace

void TOutlineElements::PerformMakeCompatible(const TOutlineElements& aMainElements) {
    MakeComponentsCompatible(aMainElements);
    MakePathsCompatible(aMainElements);
    DoChange();
}

void TOutlineElements::MakeComponentsCompatible(const TOutlineElements& aMainElements) {
    // Every component of the main outline gets one of the same glyph at its index.
    for (qsizetype i = 0; i < aMainElements.Count(); ++i) {
        const TCompositeMember* main = MemberAt(aMainElements, i);
        if (main == nullptr) continue;
        qsizetype found = -1;
        for (qsizetype j = i; j < Count() && found < 0; ++j) {
            const TCompositeMember* member = MemberAt(*this, j);
            if (member == nullptr || member->Glyph() != main->Glyph()) continue;
            const TCompositeMember* mainAtJ = MemberAt(aMainElements, j);
            const bool matched =
                j != i && mainAtJ != nullptr && mainAtJ->Glyph() == member->Glyph();
            if (!matched) found = j;
        }
        if (found < 0) {
            // Appended when this outline is shorter than the index.
            auto component = std::make_unique<TOutlineComponent>(this);
            component->CompositeMember()->AssignEx(*main);
            fItems.Insert(std::min(i, Count()), std::move(component));
        } else if (found != i) {
            fItems.Move(found, i);
        }
    }

    // Components of one glyph used more than once are paired by their offsets.
    for (qsizetype i = 0; i < aMainElements.Count(); ++i) {
        const TCompositeMember* R = MemberAt(aMainElements, i);
        const TCompositeMember* A = MemberAt(*this, i);
        if (R == nullptr || A == nullptr) continue;
        const double dAA = OffsetDistance(*A, *R);
        qsizetype best = -1;
        double bestScore = -1;
        for (qsizetype j = i + 1; j < Count(); ++j) {
            const TCompositeMember* B = MemberAt(*this, j);
            if (B == nullptr) continue;
            const double dBA = OffsetDistance(*B, *R);
            double score = -1;
            if (j < aMainElements.Count()) {
                const TCompositeMember* S = MemberAt(aMainElements, j);
                if (S == nullptr || S->Glyph() != R->Glyph()) continue;
                const double dAS = OffsetDistance(*A, *S);
                if (dAA > 2 * dBA && dAA > 2 * dAS) score = dBA + dAS;
            } else if (dAA > 2 * dBA) {
                score = dAA + dBA;
            }
            if (score > bestScore) {
                bestScore = score;
                best = j;
            }
        }
        if (best >= 0) fItems.Move(i, best);
    }

    // Components beyond the main outline's count go; paths stay for the path pass.
    qsizetype mainComponents = 0;
    for (const TOutlineElement* element : aMainElements)
        if (element->ElementType() == etComponent) ++mainComponents;
    ClearMarks();
    qsizetype seen = 0;
    for (TOutlineElement* element : fItems)
        if (element->ElementType() == etComponent && ++seen > mainComponents)
            element->MarkForDeletion();
    DeleteMarkedElements();
}

void TOutlineElements::MakePathsCompatible(const TOutlineElements& aMainElements) {
    for (qsizetype i = 0; i < aMainElements.Count(); ++i) {
        const TContour* main = ContourAt(aMainElements, i);
        if (main == nullptr) continue;
        TComparedContours match;
        match.Valid = false;
        for (int round = 0; round < kMaxPathExchanges; ++round) {
            const TContour* here = ContourAt(*this, i);
            if (here == nullptr) break;
            match = main->CompareEx(*here);
            qsizetype best = -1;
            double bestGain = 0;
            for (qsizetype j = i + 1; j < Count(); ++j) {
                const TContour* candidate = ContourAt(*this, j);
                if (candidate == nullptr) continue;
                const TComparedContours candidateMatch = main->CompareEx(*candidate);
                if (!candidateMatch.Valid) continue;
                const double gain =
                    ExchangeGain(aMainElements, *main, *here, match, *candidate, candidateMatch, j);
                if (gain > bestGain) {
                    bestGain = gain;
                    best = j;
                }
            }
            if (best < 0) break;
            fItems.Exchange(i, best);
            // Read atomically by the views' first fill (OutlineElements.cpp).
            std::atomic_ref<bool>(fListsValid).store(false, std::memory_order_relaxed);
            match = main->CompareEx(*ContourAt(*this, i));
        }
        TContour* here = const_cast<TContour*>(ContourAt(*this, i));
        if (here == nullptr || !match.Valid) continue;
        // The main contour's first point pairs with the match's start index.
        if (match.StartIndex != 0) here->SetFirstPoint(match.StartIndex);
        if (!match.SameDirection) here->ChangeDirection();
    }
}

}  // namespace qm
