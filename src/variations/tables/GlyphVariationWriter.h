#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/ObjectList.h"
#include "variations/tables/GlyphVariationData.h"

// Writing a glyph's outline model as GlyphVariationData: per header the most
// compact of three point sets (all points, the points that move, those without
// the ones inference restores), one point set shared by the headers where that
// is smaller, and the peaks as indexes into the table's shared tuples.
//
// Every decision is taken on the deltas as written (rounded to whole units)
// and on the default outline's coordinates as glyf stores them, so that a
// reader's inference gives back exactly what listing every point would.

namespace qm {

class TTupleVariationHeader;
class TTupleVariationHeaders;

// The default outline of a glyph as the deltas address it: the rounded
// coordinates of its points and the first point of each contour (simple
// glyphs), or its component count (composite glyphs).
struct TGlyphDeltaFrame {
    bool Simple = false;
    // Points of a simple glyph or components of a composite one; the four
    // phantom points follow.
    qsizetype Count = 0;
    std::vector<qsizetype> ContourStarts;
    std::vector<int32_t> X, Y;

    // Raises FontException when the header's deltas do not fit the outline.
    static TGlyphDeltaFrame Of(const TTupleVariationHeaders& aHeaders);
};

// One header on its way into the table.
class TTupleVariationHeaderWriter {
public:
    TTupleVariationHeaderWriter(const TTupleVariationHeader& aHeader,
                                const TGlyphDeltaFrame& aFrame);

    // Chooses the smallest of the three point sets.
    void PrepareForSave();
    // No point needs a delta: the header is left out.
    bool Empty() const { return fEmpty; }
    int32_t TotalSizeMin() const { return fTotalSizeMin; }
    // Candidate 0 (all points), 1 (the points that move) or 2 (without the
    // restorable ones), and the size of its packed deltas; candidate sizes
    // are INT32_MAX for sets too large for the format.
    const TPackedPointNumbers& Candidate(int32_t aIndex) const;
    int32_t CandidateVarSize(int32_t aIndex) const;
    const TPackedPointNumbers& PrivatePointNumbers() const { return fPrivatePointNumbers; }
    bool HasPrivatePointNumbers() const { return fHasPrivatePointNumbers; }
    void UseSharedPointNumbers() { fHasPrivatePointNumbers = false; }

    // The header record into aStreamHeaders and its serialized data into
    // aStreamData, with the points of the shared set unless it has its own.
    void SaveToStreams(std::vector<uint8_t>& aStreamHeaders, std::vector<uint8_t>& aStreamData,
                       TVarTuples& aSharedTuples, const TPackedPointNumbers& aSharedPointNumbers);

private:
    void BuildPointNumbers(TPackedPointNumbers& aPoints, bool aDropRestorable);
    // The points of one contour that a reader cannot infer from the others.
    void AddContourPoints(std::vector<int32_t>& aPoints, qsizetype aStart, qsizetype aCount,
                          bool aDropRestorable) const;
    bool Restorable(qsizetype aStart, qsizetype aCount, qsizetype a, qsizetype b) const;
    // The bytes of the packed x and y deltas of a point set; INT32_MAX when
    // the set cannot be written.
    int32_t VarDataSize(const TPackedPointNumbers& aPoints) const;
    void PackDeltas(const TPackedPointNumbers& aPoints, std::vector<uint8_t>& aOut) const;

    const TTupleVariationHeader& fHeader;
    const TGlyphDeltaFrame& fFrame;
    // The deltas as written, phantom points included.
    std::vector<int32_t> fX, fY;
    bool fHasPrivatePointNumbers = true;
    TPackedPointNumbers fPrivatePointNumbers;
    uint16_t fVariationDataSize = 0;
    bool fEmpty = false;
    TPackedPointNumbers fPPN0, fPPN1, fPPN2;
    int32_t fVarSize0 = 0, fVarSize1 = 0, fVarSize2 = 0;
    int32_t fTotalSize0 = 0, fTotalSize1 = 0, fTotalSize2 = 0;
    int32_t fTotalSizeMin = 0;
};

// A header that could use a shared point set, with the size of its deltas
// over that set.
struct TPackedMatch {
    TTupleVariationHeaderWriter* TupleVariationHeader = nullptr;
    const TPackedPointNumbers* PackedPointNumbers = nullptr;
    int32_t DeltaDataSize = 0;
};

// The headers that could share one point set.
class TPackedSet : public TObjectList<TPackedMatch> {
public:
    void AddMatch(TTupleVariationHeaderWriter* aTupleVariationHeader,
                  const TPackedPointNumbers* aPackedPointNumbers, int32_t aDeltaDataSize);
    // The bytes saved when the set is shared by all its headers.
    int32_t CalcSavings() const;
};

class TPackedOptimizer : public TObjectList<TPackedSet> {
public:
    // Files the header's candidate point sets under equal sets.
    void AddItem(TTupleVariationHeaderWriter* aTupleVariationHeader);
    // The set to share, or nil when sharing saves nothing.
    TPackedSet* CalcCandidate() const;
};

// Appends one glyph's GlyphVariationData to aStream (nothing when the glyph
// does not vary), adding the peaks it uses to aSharedTuples. A glyph with an
// incompatible master has none: a warning names it. aGlyphName and
// aGlyphIndex name the glyph in messages.
void SaveGlyphVariationData(const TTupleVariationHeaders& aHeaders, std::vector<uint8_t>& aStream,
                            TVarTuples& aSharedTuples, const QString& aGlyphName,
                            int32_t aGlyphIndex);

}  // namespace qm
