#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "fontdata/NumericLists.h"
#include "rtl/ObjectList.h"
#include "variations/model/GlyphOutlineModel.h"

// The gvar side of the glyph outline model: the packed point numbers and
// deltas of a GlyphVariationData, the shared tuples, and reading one glyph's
// data into headers, with the deltas of unlisted points inferred as every
// OpenType reader infers them.

namespace qm {

class TStream;
class TOutlineContourRefs;
class TOutlineElements;
class TByteReader;
class TVariationAxes;

// A set of point numbers; fUseAll stands for all points with an empty list.
class TPackedPointNumbers : public TIntegerList {
public:
    bool UseAll() const { return fUseAll; }
    void SetUseAll(bool aValue) { fUseAll = aValue; }
    bool IsEmptySet() const { return !fUseAll && Count() == 0; }
    void AssignEx(const TPackedPointNumbers& aSource);
    bool MatchesEx(const TPackedPointNumbers& aOther) const;
    void Reset();

    // False when the data is cut.
    bool LoadFromFontData(TByteReader& aReader);
    // Raises FontException for 32768 points or more: the count has 15 bits.
    void SaveToFontStream(TStream& aStream) const;
    int32_t CalcDataSize() const;
    // The packed form of aCount ascending point numbers (0 for all points),
    // appended to aOut when given; returns its size in bytes.
    static qsizetype Pack(const int32_t* aPoints, qsizetype aCount, std::vector<uint8_t>* aOut);

private:
    bool fUseAll = false;
};

// Deltas in packed runs: zeros, int8 or int16 values.
class TPackedDeltas : public TIntegerList {
public:
    // aTotal values; false when the data is cut.
    bool LoadFromFontData(TByteReader& aReader, qsizetype aTotal);
    // The whole list as runs. Values outside int16 raise FontException.
    void SaveToStream(TStream& aStream) const;
    // The runs of aCount values appended to aOut when given; returns their
    // size in bytes. Values outside int16 raise FontException.
    static qsizetype Pack(const int32_t* aValues, qsizetype aCount, std::vector<uint8_t>* aOut);

    // The same in two steps, for a writer that sizes many subsets of one list:
    // each value's kind (0 zero, 1 byte, 2 word; values outside int16 are
    // words here, unchecked) once, then the runs from the kinds alone. aValues
    // is read only when aOut is given.
    static void Classify(const int32_t* aValues, qsizetype aCount, uint8_t* aKinds);
    static qsizetype PackClassified(const uint8_t* aKinds, const int32_t* aValues,
                                    qsizetype aCount, std::vector<uint8_t>* aOut);
};

// The shared peak tuples of a gvar table.
class TVarTuples : public TObjectList<TVarTuple> {
public:
    // The index of an equal tuple, appended when missing.
    qsizetype Force(const TVarTuple& aVarTuple);
    // False when the data is cut.
    bool LoadFromFontData(TByteReader& aReader, qsizetype aTupleCount, int32_t aAxisCount);
    void SaveToStream(TStream& aStream) const;
};

// One headers list per glyph, in glyph order.
class TGlyphVariations : public TObjectList<TTupleVariationHeaders> {};

// The number of deltas a header of the glyph carries before the four phantom
// points: components of a composite glyph, else points.
qsizetype GlyphDeltaCount(const TOutlineElements& aElements, bool aComposite);

// Reads one GlyphVariationData, which aData holds exactly, into aHeaders.
// Problems that spoil the glyph's data return false with aError set; point
// numbers beyond the glyph's points are ignored with aIgnoredPoints set.
bool LoadGlyphVariationData(TTupleVariationHeaders& aHeaders, TByteReader aData,
                            const TVarTuples& aSharedTuples, int32_t aAxisCount,
                            const TVariationAxes* aVariationAxes, QString& aError,
                            bool& aIgnoredPoints);

// Gives the untouched points of every contour the deltas inference assigns
// them; contours without a touched point stay untouched.
void InferDeltas(TDeltaList& aDeltas, const TOutlineContourRefs& aContours);

}  // namespace qm
