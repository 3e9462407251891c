#include "outline/ContourPairs.h"

#include <vector>

namespace qm {

void TContourPairs::AddPair(TContour* aContour1, TContour* aContour2, TContourMatch aContourMatch) {
    AddNew<TContourPair>(aContour1, aContour2, aContourMatch);
}

TContourPairCount TContourPairs::CountAsContour1(const TContour* aContour) const {
    TContourPairCount count;
    for (const TContourPair* pair : *this) {
        if (pair->Contour1() != aContour) continue;
        if (pair->ContourMatch() == cmThroughMaybe)
            ++count.CountMaybe;
        else
            ++count.CountSure;
    }
    return count;
}

// A pair judged from directions stays judged only when the list holds some
// inside pair; otherwise it becomes undecided. Every inside pair Q whose first
// contour is P's second confirms the maybe-pairs from P's first contour to Q's
// second contour.
void TContourPairs::FixCertains() {
    for (TContourPair* p : *this) {
        if (p->ContourMatch() != cmThroughDir) continue;
        TContourMatch newKind = cmThroughMaybe;
        for (const TContourPair* q : *this) {
            if (q->ContourMatch() != cmInside) continue;
            newKind = cmThroughDir;
            if (q->Contour1() != p->Contour2()) continue;
            for (TContourPair* r : *this)
                if (r->ContourMatch() == cmThroughMaybe && r->Contour1() == p->Contour1() &&
                    r->Contour2() == q->Contour2())
                    r->SetContourMatch(cmThroughFine);
        }
        p->SetContourMatch(newKind);
    }
}

void TContourPairs::MarkForRemovalFirstContains(const TContour* aContour) {
    for (TContourPair* pair : *this)
        if (pair->Contour1() == aContour) pair->MarkForRemoval();
}

void TContourPairs::RemoveMarked() {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->MarkedForRemoval()) Delete(i);
}

bool TContourPairs::SecondContains(const TContour* aContour) const {
    for (const TContourPair* pair : *this)
        if (pair->Contour2() == aContour) return true;
    return false;
}

}  // namespace qm
