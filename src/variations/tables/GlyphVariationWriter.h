#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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
class TSharedTuples;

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

    // The frame of the glyph's default master layer; empty without one.
    static TGlyphDeltaFrame Of(const TTupleVariationHeaders& aHeaders);
    // The same into this frame, keeping the room its lists already have.
    void Fill(const TTupleVariationHeaders& aHeaders);
};

// A point set while the writer chooses one: all points, or the listed ones in
// ascending order.
struct TPointSet {
    bool UseAll = false;
    std::vector<int32_t> Points;

    bool MatchesEx(const TPointSet& aOther) const {
        return UseAll == aOther.UseAll && (UseAll || Points == aOther.Points);
    }
    std::vector<int32_t>::const_iterator begin() const { return Points.begin(); }
    std::vector<int32_t>::const_iterator end() const { return Points.end(); }
    // The bytes of the packed point numbers; raises FontException beyond 32767.
    int32_t CalcDataSize() const;
    void Pack(std::vector<uint8_t>& aOut) const;
};

// One header on its way into the table.
class TTupleVariationHeaderWriter {
public:
    TTupleVariationHeaderWriter(const TTupleVariationHeader& aHeader,
                                const TGlyphDeltaFrame& aFrame);
    // Takes up another header, as a new writer would, keeping the room of its
    // lists: the table writer reuses its writers from glyph to glyph.
    void Restart(const TTupleVariationHeader& aHeader, const TGlyphDeltaFrame& aFrame);

    // How far the first given delta beyond int16 moves its point (the larger
    // of its x and y), or 0 when every delta fits.
    double FirstTooWide() const { return fFirstTooWide; }
    // Chooses the smallest of the three point sets.
    void PrepareForSave();
    // No point needs a delta: the header is left out.
    bool Empty() const { return fEmpty; }
    int32_t TotalSizeMin() const { return fTotalSizeMin; }
    // Candidate 0 (all points), 1 (the points that move) or 2 (without the
    // restorable ones), and the size of its packed deltas; candidate sizes
    // are INT32_MAX for sets too large for the format.
    const TPointSet& Candidate(int32_t aIndex) const { return fPPN[aIndex]; }
    int32_t CandidateVarSize(int32_t aIndex) const { return fVarSize[aIndex]; }
    const TPointSet& PrivatePointNumbers() const { return fPPN[fChosen]; }
    bool HasPrivatePointNumbers() const { return fHasPrivatePointNumbers; }
    void UseSharedPointNumbers() { fHasPrivatePointNumbers = false; }

    // The serialized data into aStreamData, with the points of the shared set
    // unless it has its own; returns its size.
    size_t SaveData(std::vector<uint8_t>& aStreamData, const TPointSet& aSharedPointNumbers) const;
    const TTupleVariationHeader& Header() const { return *fHeader; }

private:
    void BuildPointNumbers(TPointSet& aPoints, bool aDropRestorable);
    // The points of one contour that a reader cannot infer from the others.
    void AddContourPoints(std::vector<int32_t>& aPoints, qsizetype aStart, qsizetype aCount,
                          bool aDropRestorable) const;
    bool Restorable(qsizetype aStart, qsizetype aCount, qsizetype a, qsizetype b) const;
    // The bytes of the packed x and y deltas of a point set; INT32_MAX when
    // the set cannot be written.
    int32_t VarDataSize(const TPointSet& aPoints) const;
    void PackDeltas(const TPointSet& aPoints, std::vector<uint8_t>& aOut) const;

    const TTupleVariationHeader* fHeader = nullptr;
    const TGlyphDeltaFrame* fFrame = nullptr;
    // The deltas as written, phantom points included, and the kind of each
    // for the packer (TPackedDeltas::Classify).
    std::vector<int32_t> fX, fY;
    std::vector<uint8_t> fKindX, fKindY;
    // The deltas and kinds of a point set gathered for packing.
    mutable std::vector<int32_t> fGathered;
    mutable std::vector<uint8_t> fGatheredKinds;
    double fFirstTooWide = 0;
    bool fHasPrivatePointNumbers = true;
    bool fEmpty = false;
    // Candidates 0, 1 and 2 with the sizes of their packed deltas and of
    // points plus deltas; fChosen is the smallest (the lowest on a tie).
    TPointSet fPPN[3];
    int32_t fVarSize[3] = {0, 0, 0};
    int32_t fTotalSize[3] = {0, 0, 0};
    int32_t fChosen = 0;
    int32_t fTotalSizeMin = 0;
};

// A header that could use a shared point set, with the size of its deltas
// over that set.
struct TPackedMatch {
    TTupleVariationHeaderWriter* TupleVariationHeader = nullptr;
    const TPointSet* PackedPointNumbers = nullptr;
    int32_t DeltaDataSize = 0;
};

// The headers that could share one point set.
class TPackedSet : public std::vector<TPackedMatch> {
public:
    void AddMatch(TTupleVariationHeaderWriter* aTupleVariationHeader,
                  const TPointSet* aPackedPointNumbers, int32_t aDeltaDataSize);
    // The bytes saved when the set is shared by all its headers.
    int32_t CalcSavings() const;
};

class TPackedOptimizer : public std::vector<TPackedSet> {
public:
    // Files the header's candidate point sets under equal sets.
    void AddItem(TTupleVariationHeaderWriter* aTupleVariationHeader);
    // The set to share, or nil when sharing saves nothing.
    const TPackedSet* CalcCandidate() const;
};

// A peak's values to the bit with their hash, taken where the glyphs are
// prepared side by side so that numbering the peaks in order touches no tuple
// met before. Count is -1 for peaks of more axes than it holds.
struct TExactPeak {
    static constexpr qsizetype kAxes = 4;
    std::array<double, kAxes> Values{};
    qsizetype Count = -1;
    uint64_t Hash = 0;

    static TExactPeak Of(const TVarTuple& aTuple);
    bool operator==(const TExactPeak& aOther) const;
};

// The shared peak tuples of the table being written, found again quickly.
class TSharedTuples {
public:
    explicit TSharedTuples(TVarTuples& aTuples) : fTuples(aTuples) {}
    // The index of an equal tuple, appended when missing (TVarTuples::Force).
    qsizetype Force(const TVarTuple& aTuple);
    // The same for aTuple, whose exact values aPeak holds: a peak met before
    // gets the index it got then without a look at the tuples.
    qsizetype Force(const TVarTuple& aTuple, const TExactPeak& aPeak);
    qsizetype Count() const { return fTuples.Count(); }

private:
    TVarTuples& fTuples;
    std::unordered_map<std::string, qsizetype> fIndex;
    std::unordered_map<uint64_t, std::pair<TExactPeak, qsizetype>> fExact;
};

// One glyph's GlyphVariationData but for the indexes of its peaks among the
// table's shared tuples: everything that depends on the glyph alone, so that
// the glyphs of a table can be prepared side by side and then appended in
// order.
struct TGlyphVariationParts {
    struct THeaderRecord {
        const TTupleVariationHeader* Header = nullptr;
        TExactPeak Peak;
        // The size of the header's serialized data (checked when appended).
        size_t Size = 0;
        bool Intermediate = false;
        bool PrivatePoints = false;
    };
    // The glyph has a master that cannot be interpolated.
    bool Incompatible = false;
    bool SharedPoints = false;
    std::vector<THeaderRecord> Headers;
    // The serialized data: shared points, then each header's points and deltas.
    std::vector<uint8_t> Data;
    // What preparing raised; raised again when the glyph is appended.
    std::exception_ptr Failure;
};

// Fills aParts for a glyph (no headers when it does not vary). aGlyphName and
// aGlyphIndex name the glyph in messages. Raises what the data cannot hold.
void PrepareGlyphVariationData(const TTupleVariationHeaders& aHeaders, TGlyphVariationParts& aParts,
                               const QString& aGlyphName, int32_t aGlyphIndex);
// Appends a prepared glyph to aStream, adding the peaks it uses to
// aSharedTuples. A glyph with an incompatible master has no data: a warning
// names it.
void AppendGlyphVariationData(const TGlyphVariationParts& aParts, std::vector<uint8_t>& aStream,
                              TSharedTuples& aSharedTuples, const QString& aGlyphName,
                              int32_t aGlyphIndex);
// Both in one: one glyph's GlyphVariationData appended to aStream.
void SaveGlyphVariationData(const TTupleVariationHeaders& aHeaders, std::vector<uint8_t>& aStream,
                            TSharedTuples& aSharedTuples, const QString& aGlyphName,
                            int32_t aGlyphIndex);

}  // namespace qm
