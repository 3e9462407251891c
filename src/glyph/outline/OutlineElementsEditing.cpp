// Point and contour edits of an outline's element list, with the undo and
// index records an editor keeps beside them.
#include <limits>
#include <memory>

#include "fontdata/StreamPrimitives.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/SelectionLists.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Flags a point move leaves on the points it changes.
bool IsMovedPointFlags(const TTrueTypePointFlags& aFlags) {
    // A single one of these flags is enough. SaveMoveUndo picks the points it records by this
    // test, so a point changed without any of them would be missing from the undo record.
    for (TTrueTypePointFlag flag : {ttpfSelected, ttpfG1, ttpfC1, ttpfC1BS, ttpfG1BS, ttpfAlign})
        if (aFlags.Contains(flag)) return true;
    return false;
}

// Components are passed over. The result tells whether there was a path at all, not whether
// aAction changed it, so InitContourFlags and ExtendCorners report a change for a list that holds
// any path.
template <typename F>
bool ForEachPath(const TOutlineElements& aElements, F&& aAction) {
    bool any = false;
    for (TOutlineElement* element : aElements)
        if (TOutlinePath* path = element->AsPath()) {
            aAction(*path->Contour());
            any = true;
        }
    return any;
}

// An Element of -1 means that no corner was found; AddOverlap tests that field alone.
struct TCornerStart {
    qsizetype Element = -1;
    qsizetype Point = -1;
};

}  // namespace

void TOutlineElements::TransMatrixSolo(const TCM& aMatrix, TCornerKind aCornerKind) {
    for (TOutlineElement* element : fItems) {
        // Conjugated with the corner's translation, so that every element is
        // transformed about its own corner instead of being carried off by it.
        const TCoordinatePoint corner =
            DoubleRectCornerPoint(element->VisualBoundingBox(), aCornerKind);
        // With a corner at (100, 50) and a scaling by 2, the corner stays where it is and a point
        // at (110, 50) goes to (120, 50).
        TCM toCorner;
        TranslationMatrix(toCorner, corner.X, corner.Y);
        TCM matrix;
        MatrixMultiply(toCorner, aMatrix, matrix);
        MatrixTranslate(matrix, -corner.X, -corner.Y);
        element->TransMatrix(matrix);
    }
    DoChange();
}

void TOutlineElements::InitContourFlags() {
    if (ForEachPath(*this, [](TContour& aContour) { aContour.InitFlags(); })) DoChange();
}

void TOutlineElements::ExtendCorners() {
    if (ForEachPath(*this, [](TContour& aContour) { aContour.ExtendCorners(); })) DoChange();
}

// Each round takes the first point flagged ttpfCornerStart, pairs it with the nearest other one on
// a path of the same curve kind and clears both flags. If they lie on different paths, the second
// path is spliced into the first and its element removed. Every completed round leaves two flags
// fewer, which ends the loop.
void TOutlineElements::AddOverlap() {
    bool changed = false;
    for (;;) {
        TCornerStart a;
        for (qsizetype i = 0; i < Count() && a.Element < 0; ++i)
            if (const TOutlinePath* path = Items(i)->AsPath())
                for (qsizetype p = 0; p < path->Contour()->Count(); ++p)
                    if (path->Contour()->Items(p)->Flags.Contains(ttpfCornerStart)) {
                        a = {i, p};
                        break;
                    }
        if (a.Element < 0) break;
        TContour& contourA = *Items(a.Element)->AsPath()->Contour();
        TTrueTypePoint* pointA = contourA.Items(a.Point);

        TCornerStart b;
        double nearest = std::numeric_limits<double>::max();
        for (qsizetype i = 0; i < Count(); ++i) {
            const TOutlinePath* path = Items(i)->AsPath();
            if (path == nullptr || path->Contour()->BezierCurve() != contourA.BezierCurve())
                continue;
            for (qsizetype p = 0; p < path->Contour()->Count(); ++p) {
                const TTrueTypePoint* point = path->Contour()->Items(p);
                if (point == pointA || !point->Flags.Contains(ttpfCornerStart)) continue;
                const double distance = PointDistance(point->Coordinate, pointA->Coordinate);
                // The comparison is strict, so of two corners at the same distance the first in
                // list order is kept.
                if (distance < nearest) {
                    nearest = distance;
                    b = {i, p};
                }
            }
        }
        if (b.Element < 0) break;
        TContour& contourB = *Items(b.Element)->AsPath()->Contour();
        // Cleared before the splice, which copies flags along: B's corner arrives unflagged, while
        // any other corner start of B keeps its flag for a later round.
        pointA->Flags = {};
        contourB.Items(b.Point)->Flags = {};
        changed = true;
        // Both corners are on one contour, so there is nothing to splice, and deleting the element
        // would lose that contour.
        if (b.Element == a.Element) continue;

        const qsizetype count = contourB.Count();
        // Starts one past B's corner and goes round once, so that the corner itself comes last.
        // With four points and b.Point 2 the sources are 3, 4, 5 and 6, which RealPoint has to
        // wrap to 3, 0, 1 and 2.
        for (qsizetype k = 1; k <= count; ++k) {
            const TTrueTypePoint* source = contourB.RealPoint(b.Point + k);
            contourA.InsertNewCoordinatePoint(a.Point + k, source->Coordinate, source->OnCurve,
                                              source->Flags);
        }
        // This may shift the position of A's element, so the next round searches for its corners
        // afresh instead of keeping indexes.
        fItems.Delete(b.Element);
    }
    if (changed) DoChange();
}

void TOutlineElements::MakeHollow(int32_t SizeX, int32_t SizeY) {
    // Runs backwards because the copy goes in at i and pushes its source to i + 1. Counting
    // upwards would meet the same source again.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TOutlinePath* path = Items(i)->AsPath();
        if (path == nullptr) continue;
        TContour& source = *path->Contour();
        if (!source.CommonDirection()) source.ChangeDirection();
        TContour& copy = *InsertPath(i, source.BezierCurve())->Contour();
        copy.Assign(source);
        // The halves are whole numbers: a SizeX of 5 gives 2 here and -2 for the source.
        copy.ChangeThickness(SizeX / 2, SizeY / 2);
        source.ChangeThickness(-(SizeX / 2), -(SizeY / 2));
        // Whichever branch runs, one contour of the pair is reversed, so two that still share a
        // direction end up opposed, as a nonzero winding fill needs to leave the inside empty.
        if (copy.CommonDirection())
            source.ChangeDirection();
        else
            copy.ChangeDirection();
    }
    DoChange();
}

// The order of the phases matters: points are marked, contours prepare, the undo record is
// written, emptied paths go, and then the remaining contours drop their points. A record written
// after the last phase would hold contours that had already lost them.
void TOutlineElements::DoDeletePoints(const TPointSelection& aPointSelection, bool aSmart,
                                      double aMargin, TStream* aUndoStream) {
    InitContourFlags();
    for (const TPointSelectionItem* item : aPointSelection) {
        TTrueTypePoint* node = nullptr;
        if (GetNode(*item, node)) node->MarkForDeletion();
    }
    ForEachPath(*this, [](TContour& aContour) { aContour.DeleteSelectedPointsPrepare(); });
    if (aUndoStream != nullptr) SaveDeletionUndo(*aUndoStream);
    // A path that loses every point goes, with or without an undo record.
    ClearMarks();
    // After SaveDeletionUndo these paths are already gone, and the loop then finds nothing to
    // mark.
    for (TOutlineElement* element : fItems)
        if (const TOutlinePath* path = element->AsPath();
            path != nullptr && path->Contour()->ContourDeletionState() == cdsAll)
            element->MarkForDeletion();
    DeleteMarkedElements();
    ForEachPath(*this, [aSmart, aMargin](TContour& aContour) {
        aContour.DeleteSelectedPointsPerform(aSmart, aMargin);
    });
    DoChange();
}

// Writes the element count from before the deletion, then a state byte for each element, followed
// by the contour if a path loses points. It is more than a save: paths in state cdsAll are also
// removed from the list.
void TOutlineElements::SaveDeletionUndo(TStream& aStream) {
    WriteInteger(aStream, int32_t(Count()));
    ClearMarks();
    for (TOutlineElement* element : fItems) {
        const TOutlinePath* path = element->AsPath();
        if (path == nullptr) {
            WriteByte(aStream, 0);
            continue;
        }
        const TContourDeletionState state = path->Contour()->ContourDeletionState();
        WriteByte(aStream, uint8_t(state));
        if (state == cdsNone) continue;
        path->Contour()->SaveToStream(aStream);
        if (state == cdsAll) element->MarkForDeletion();
    }
    DeleteMarkedElements();
}

void TOutlineElements::DoMovePoints(const TPointSelection& aPointSelection, double aOffsetX,
                                    double aOffsetY, TPointActions aActions, TStream* aUndoStream) {
    InitContourFlags();
    for (const TPointSelectionItem* item : aPointSelection) {
        TTrueTypePoint* node = nullptr;
        if (GetNode(*item, node)) node->Flags.Include(ttpfSelected);
    }
    ForEachPath(*this, [aActions](TContour& aContour) {
        aContour.TransformSelectedPointsPrepare(aActions);
    });
    // Falls between the two passes: after the prepare step, so that the flags it sets are seen,
    // and before the perform step, so that the old coordinates are stored.
    if (aUndoStream != nullptr) SaveMoveUndo(*aUndoStream);
    ForEachPath(*this, [=](TContour& aContour) {
        aContour.TransformSelectedPointsPerform(aOffsetX, aOffsetY, aActions);
    });
    DoChange();
}

// The number of points is known only after the walk, so a zero is written first and overwritten at
// the end, which needs a seekable stream. Each entry is the element index, the point index and the
// point.
void TOutlineElements::SaveMoveUndo(TStream& aStream) const {
    const int64_t countPosition = aStream.Position();
    WriteInteger(aStream, 0);
    int32_t written = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOutlinePath* path = Items(i)->AsPath();
        if (path == nullptr) continue;
        const TContour& contour = *path->Contour();
        for (qsizetype p = 0; p < contour.Count(); ++p) {
            const TTrueTypePoint* point = contour.Items(p);
            if (!IsMovedPointFlags(point->Flags)) continue;
            WriteInteger(aStream, int32_t(i));
            WriteInteger(aStream, int32_t(p));
            point->SaveToStream(aStream);
            ++written;
        }
    }
    aStream.SetPosition(countPosition);
    WriteInteger(aStream, written);
    // Back behind the last entry, or the next write would overwrite the first one.
    aStream.Seek(0, TSeekOrigin::soEnd);
}

// The first path in list order that accepts the move takes it, and later ones are not asked.
bool TOutlineElements::PerformSegmentMove(const TCoordinatePoint& aPosStart,
                                          const TCoordinatePoint& aPosEnd, double aMargin) {
    bool done = false;
    for (TOutlineElement* element : fItems)
        if (TOutlinePath* path = element->AsPath();
            path != nullptr && path->Contour()->PerformSegmentMove(aPosStart, aPosEnd, aMargin)) {
            done = true;
            break;
        }
    DoChange();
    return done;
}

bool TOutlineElements::SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin,
                                                TPointSelection& aPointSelection) {
    // The selection below stores ElementIndex(), which has to be current when it is read.
    ForceValidIndexes();
    aPointSelection.Clear();
    bool done = false;
    for (TOutlineElement* element : fItems) {
        TOutlinePath* path = element->AsPath();
        int32_t pointIndex = 0;
        if (path == nullptr ||
            !path->Contour()->SplitContourSegmentAtPos(aPos, aMargin, pointIndex))
            continue;
        aPointSelection.AddSelection(element->ElementIndex(), pointIndex);
        done = true;
        break;
    }
    DoChange();
    return done;
}

void TOutlineElements::OptimizeSelectedContours(const TElementSelection& aSelection) {
    for (const TElementSelectionItem* item : aSelection)
        Items(item->ElementIndex)->OptimizeContour(0);
}

void TOutlineElements::DecomposeSelectedComponents(const TElementSelection& aSelection) {
    ClearMarks();
    for (const TElementSelectionItem* item : aSelection) {
        TOutlineComponent* component = nullptr;
        if (!ElementAsComponent(item->ElementIndex, component)) continue;
        // Only marked for now: deleting inside the loop would shift the indexes that aSelection
        // still has to deliver.
        component->MarkForDeletion();
        std::unique_ptr<TOutlineElements> copy = component->BuildDecomposedCopy(true);
        copy->MarkAllSelected();
        AddElements(*copy);
    }
    DeleteMarkedElements();
}

// Marked means gfUsedBy on the glyph a component refers to, not the deletion marks used by the
// edits above.
bool TOutlineElements::ContainsMarkedComponent() const {
    for (const TCompositeMember* member : OutlineComponents())
        if (member->Glyph() != nullptr && member->Glyph()->Flags().Contains(gfUsedBy)) return true;
    return false;
}

void TOutlineElements::UpdateSelection(TElementSelection& aSelection) {
    aSelection.Clear();
    ForceValidIndexes();
    for (const TOutlineElement* element : fItems)
        if (element->Selected()) aSelection.AddSelection(element->fElementIndex);
}

// Writes the stored indexes without refreshing them. If A, B, C with indexes 0, 1, 2 now stand as
// C, A, B, the record reads 2, 0, 1.
void TOutlineElements::SaveIndexesToStream(TStream& aStream) const {
    for (const TOutlineElement* element : fItems)
        WriteInteger(aStream, element->fElementIndex);
}

void TOutlineElements::RestoreIndexesFromStream(TStream& aStream) {
    ForceValidIndexes();
    // Checked first, so that a short record leaves the order untouched.
    CheckAvailable(aStream, int64_t(Count()) * 4);
    for (TOutlineElement* element : fItems)
        element->fRevertIndex = ReadInteger(aStream);
    // Keys are matched by position, so the list must stand as it did when saved. C, A, B with the
    // keys 2, 0, 1 sorts back to A, B, C.
    fItems.Sort([](const TOutlineElement* a, const TOutlineElement* b) {
        return a->fRevertIndex < b->fRevertIndex;
    });
    DoChange();
}

}  // namespace qm
