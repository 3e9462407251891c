/*
 * Turns the packed point numbers and deltas of gvar data into lists and back, and builds one
 * glyph's tuple variation headers from its raw bytes. Reading takes two passes: the headers come
 * first, giving the regions and data sizes, then the serialized data is cut into one slice per
 * header and its deltas are put on the points they name. Outline points left unnamed are filled in
 * by inference afterwards. Each of the two packed formats has a packing routine that appends bytes
 * or, with a null aOut, just returns the size, so that sizing and writing follow the same runs.
 */
#include "variations/tables/GlyphVariationData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"
#include "fontdata/ByteReader.h"

namespace qm {

namespace {

// A header's deltas cover the glyph's points or components and then these four, so a complete list
// has n + 4 entries.
constexpr qsizetype kPhantomCount = 4;
// Flag in the count field, whose low 12 bits hold the number of headers.
constexpr uint16_t kSharedPointNumbers = 0x8000;
constexpr uint16_t kCountMask = 0x0FFF;
// This flag and the next two sit in a header's tuple index; the low 12 bits select a shared tuple
// when no peak is embedded.
constexpr uint16_t kEmbeddedPeakTuple = 0x8000;
constexpr uint16_t kIntermediateRegion = 0x4000;
constexpr uint16_t kPrivatePointNumbers = 0x2000;
constexpr uint16_t kTupleIndexMask = 0x0FFF;
// Coordinates and deltas closer than this count as equal during inference.
constexpr double kSame = 1e-7;

// The numeric values matter: each is the number of bytes a value of that kind takes, and
// PackClassified multiplies by it and compares neighbouring kinds with + 1.
enum TDeltaKind { dkZero, dkByte, dkWord };

// Without branches: the packer classifies every value it sizes.
inline TDeltaKind KindOf(int32_t aValue) {
    // The unsigned sum maps -128..127 onto 0..255, so one comparison tests both ends: 127 gives
    // 255 and stays a byte, 128 gives 256 and -129 wraps to a huge number, so both become words.
    // Zero fails both tests and gives dkZero.
    return TDeltaKind(int(aValue != 0) + int(uint32_t(aValue) + 128u > 0xFFu));
}

// Room for aCount items on the stack when they fit, else on the heap.
template <typename T, qsizetype N>
class TScratch {
public:
    // The local array is not initialised, so a caller has to write an item before reading it.
    explicit TScratch(qsizetype aCount) {
        if (aCount > N) {
            fSpilled.resize(size_t(aCount));
            fData = fSpilled.data();
        }
    }
    T* Data() { return fData; }

private:
    T fLocal[N];
    std::vector<T> fSpilled;
    T* fData = fLocal;
};

// When the tuple does not fit, the cursor still moves by its full length. The callers here ignore
// the result and test Cut() once after reading several tuples.
bool ReadTuple(TByteReader& aReader, int32_t aAxisCount, TVarTuple& aTuple) {
    aTuple.Clear();
    if (!aReader.Has(2 * int64_t(aAxisCount))) {
        aReader.Skip(2 * int64_t(aAxisCount));
        return false;
    }
    for (int32_t i = 0; i < aAxisCount; ++i)
        aTuple.Add(aReader.F2Dot14());
    return true;
}

// Inference of one coordinate of an untouched point between two references.
double InferOne(double c1, double c2, double d1, double d2, double c) {
    // With both references at the same coordinate there is no slope to follow: equal deltas are
    // passed on, different ones cancel to 0.
    if (std::abs(c1 - c2) <= kSame) return std::abs(d1 - d2) <= kSame ? d1 : 0;
    // Outside the span of the references the point moves with the nearer one: below both it takes
    // the delta of the lower reference, and on the next line, above both, that of the higher. In
    // between the delta is linear: references at 0 and 100 with deltas 10 and 20 give a point at
    // 40 the delta 14.
    if (c <= c1 + kSame && c <= c2 + kSame) return c2 > c1 + kSame ? d1 : d2;
    if (c >= c1 - kSame && c >= c2 - kSame) return c1 > c2 + kSame ? d1 : d2;
    // The form of the common readers, so that halves round alike.
    return double(Round(d1 + (c - c1) * ((d2 - d1) / (c2 - c1))));
}

}  // namespace

// --- packed point numbers ------------------------------------------------------------

void TPackedPointNumbers::AssignEx(const TPackedPointNumbers& aSource) {
    // The cast picks the base class assignment, which copies the numbers; the flag has to follow
    // separately.
    static_cast<TIntegerList&>(*this) = aSource;
    fUseAll = aSource.fUseAll;
}

bool TPackedPointNumbers::MatchesEx(const TPackedPointNumbers& aOther) const {
    // All points match just all points. A list that happens to name every point of a glyph does
    // not match, since the glyph's point count is not known here.
    if (fUseAll || aOther.fUseAll) return fUseAll == aOther.fUseAll;
    return Matches(aOther);
}

// Leaves the empty set, which is different from all points.
void TPackedPointNumbers::Reset() {
    Clear();
    fUseAll = false;
}

// Reads a count, then runs of differences between successive numbers. The list is reset first, so
// one object can be loaded again and again; after a false result it may hold part of the numbers.
bool TPackedPointNumbers::LoadFromFontData(TByteReader& aReader) {
    Reset();
    int32_t count = aReader.U8();
    // A set high bit makes the count two bytes long: 0x81 0x2C gives 1 * 256 + 44 = 300.
    if ((count & 0x80) != 0) count = (count & 0x7F) << 8 | aReader.U8();
    if (aReader.Cut()) return false;
    // A count of zero means all points, so a successful load never ends as the empty set.
    if (count == 0) {
        fUseAll = true;
        return true;
    }
    // Every number takes at least one byte: a count beyond the data is cut.
    if (!aReader.Has(count)) return false;
    Reserve(count);
    // Sums wrap at 16 bits, which keeps the numbers within 0..65535 whatever the differences are.
    uint16_t point = 0;
    // The control byte holds the run length less one, and its high bit selects two-byte
    // differences. Control 0x02 followed by 3, 1, 4 gives the points 3, 4 and 8. A run reaching
    // past the count is read to its end, but the surplus numbers are dropped.
    while (Count() < count) {
        const uint8_t control = aReader.U8();
        const int32_t length = (control & 0x7F) + 1;
        const bool words = (control & 0x80) != 0;
        for (int32_t i = 0; i < length; ++i) {
            point = uint16_t(point + (words ? aReader.U16() : aReader.U8()));
            if (Count() < count) Add(point);
        }
        // Tested after each run, so cut data ends the loop instead of filling the list with
        // made-up points.
        if (aReader.Cut()) return false;
    }
    return true;
}

qsizetype TPackedPointNumbers::Pack(const int32_t* aPoints, qsizetype aCount,
                                    std::vector<uint8_t>* aOut) {
    // The two-byte count keeps its top bit as the length marker, leaving 15 bits for the number
    // itself.
    if (aCount > 0x7FFF)
        RaiseFontExceptionFmt(QStringLiteral("Too many point numbers (%d) for a point set."),
                              {int32_t(aCount)});
    // 127 still fits in one byte; 128 is written as 0x80 0x80. A count of zero is the single byte
    // 0, and the run loop below is then not entered.
    qsizetype size = aCount <= 127 ? 1 : 2;
    if (aOut != nullptr) {
        if (aCount <= 127) {
            aOut->push_back(uint8_t(aCount));
        } else {
            aOut->push_back(uint8_t(0x80 | aCount >> 8));
            aOut->push_back(uint8_t(aCount & 0xFF));
        }
    }
    qsizetype i = 0;
    int32_t previous = 0;
    // Differences up to 128 are written as bytes and larger ones as words. The points 5, 10, 300
    // differ by 5, 5, 290, which gives a byte run 01 05 05 and a word run 80 01 22: with the count
    // byte, 7 bytes in all.
    while (i < aCount) {
        // A run takes the kind of its first difference and grows while the
        // next one has the same kind.
        const bool words = aPoints[i] - previous > 128;
        qsizetype end = i + 1;
        // This test must use the same limit as the one for the first difference, or a run could
        // contain a difference of the other width. 128 is the longest run the seven length bits
        // can describe.
        while (end < aCount && end - i < 128 && (aPoints[end] - aPoints[end - 1] > 128) == words)
            ++end;
        size += 1 + (end - i) * (words ? 2 : 1);
        if (aOut != nullptr) {
            aOut->push_back(uint8_t((end - i - 1) | (words ? 0x80 : 0)));
            for (qsizetype k = i; k < end; ++k) {
                const int32_t difference = aPoints[k] - previous;
                if (words) aOut->push_back(uint8_t(difference >> 8));
                aOut->push_back(uint8_t(difference));
                previous = aPoints[k];
            }
        } else {
            // Sizing skips the bytes but must leave the same previous point as writing does,
            // because the kind of the next run depends on it.
            previous = aPoints[end - 1];
        }
        i = end;
    }
    return size;
}

void TPackedPointNumbers::SaveToFontStream(TStream& aStream) const {
    std::vector<uint8_t> bytes;
    // All points and the empty list both pass null with a count of 0, so Pack does not touch the
    // pointer.
    Pack(fUseAll || IsEmpty() ? nullptr : std::to_address(begin()), fUseAll ? 0 : Count(), &bytes);
    aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

int32_t TPackedPointNumbers::CalcDataSize() const {
    // Runs the same Pack as saving, without a buffer, so the result is the number of bytes
    // SaveToFontStream writes.
    return int32_t(Pack(fUseAll || IsEmpty() ? nullptr : std::to_address(begin()),
                        fUseAll ? 0 : Count(), nullptr));
}

// --- packed deltas -------------------------------------------------------------------

bool TPackedDeltas::LoadFromFontData(TByteReader& aReader, qsizetype aTotal) {
    Clear();
    // Every run of up to 64 values takes at least its control byte.
    if (!aReader.Has((aTotal + 63) / 64)) return false;
    Reserve(aTotal);
    // The low six bits of a control byte hold the run length less one. Bit 0x80 marks zeros and
    // wins over 0x40, which marks words; 0x83 alone stands for four zeros, while 0x41 is followed
    // by two int16 values.
    while (Count() < aTotal) {
        const uint8_t control = aReader.U8();
        const int32_t length = (control & 0x3F) + 1;
        for (int32_t i = 0; i < length; ++i) {
            int32_t value = 0;
            if ((control & 0x80) == 0) value = (control & 0x40) != 0 ? aReader.I16() : aReader.I8();
            // Values beyond aTotal are still read, so the cursor ends after the whole run, but
            // they are not stored.
            if (Count() < aTotal) Add(value);
        }
        if (aReader.Cut()) return false;
    }
    return true;
}

// Adding 32768 as unsigned turns the int16 range into 0..65535, so one comparison covers both
// limits. The check has to happen here, because the classified route below would silently write
// just the low 16 bits of a wider value.
qsizetype TPackedDeltas::Pack(const int32_t* aValues, qsizetype aCount,
                              std::vector<uint8_t>* aOut) {
    // The range is checked in one pass first: the first value out of range is
    // the one reported.
    for (qsizetype i = 0; i < aCount; ++i)
        if (uint32_t(aValues[i]) + 32768u > 0xFFFFu)
            RaiseFontExceptionFmt(QStringLiteral("Delta %d does not fit in 16 bits."),
                                  {aValues[i]});
    TScratch<uint8_t, 512> kinds(aCount);
    Classify(aValues, aCount, kinds.Data());
    return PackClassified(kinds.Data(), aValues, aCount, aOut);
}

void TPackedDeltas::Classify(const int32_t* aValues, qsizetype aCount, uint8_t* aKinds) {
    for (qsizetype i = 0; i < aCount; ++i)
        aKinds[i] = uint8_t(KindOf(aValues[i]));
}

// Works in three steps: split the kinds into basic runs, merge runs where that saves a control
// byte, then write. The first two need the kinds alone, which is why aValues may be null when
// sizing.
qsizetype TPackedDeltas::PackClassified(const uint8_t* aKinds, const int32_t* aValues,
                                        qsizetype aCount, std::vector<uint8_t>* aOut) {
    // The basic runs first: maximal stretches of one kind, at most 64 long.
    // They go to the stack when they fit: the writer sizes every point-set
    // candidate of every header with this.
    struct TRun {
        uint8_t kind;
        int32_t length;
    };
    // A basic run holds at least one value, so aCount entries are enough in the worst case.
    TScratch<TRun, 256> scratch(aCount);
    TRun* runs = scratch.Data();
    size_t runCount = 0;
    qsizetype start = 0;
    // Ends the current stretch at aEnd and cuts it into pieces of at most 64, the most that six
    // length bits can hold: a stretch of 130 becomes 64, 64 and 2.
    auto close = [&](qsizetype aEnd) {
        for (; aEnd - start > 64; start += 64)
            runs[runCount++] = {aKinds[start], 64};
        runs[runCount++] = {aKinds[start], int32_t(aEnd - start)};
        start = aEnd;
    };
    // The kind changes found eight at a time: the bytes where a word of kinds
    // differs from the same word one back.
    qsizetype j = 1;
    // Byte order matters: with the lowest address in the lowest byte, counting trailing zeros
    // finds the changes in ascending order, as close needs them. Elsewhere the plain loop below
    // does the whole job.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        constexpr uint64_t kHigh = 0x8080808080808080ull;
        // Starting at 1 keeps the load from one back inside the array, and the bound keeps the
        // other load from passing its end.
        for (; j + 8 <= aCount; j += 8) {
            uint64_t current, previous;
            std::memcpy(&current, aKinds + j, 8);
            std::memcpy(&previous, aKinds + j - 1, 8);
            const uint64_t differs = current ^ previous;
            // Adding 0x7F to the low seven bits of a byte carries into its high bit unless they
            // are zero, and no carry leaves the byte. The high bits that remain mark the bytes
            // that differ, and changes &= changes - 1 drops the lowest mark. A lowest mark at bit
            // 15 means byte 1, so the new run starts at j + 1.
            for (uint64_t changes = (((differs & kLow7) + kLow7) | differs) & kHigh; changes != 0;
                 changes &= changes - 1)
                close(j + std::countr_zero(changes) / 8);
        }
    }
    // Handles the last values that do not fill a word of eight.
    for (; j < aCount; ++j)
        if (aKinds[j] != aKinds[j - 1]) close(j);
    // The last stretch has no change after it to close it. Without values there are no runs and
    // the size is 0.
    if (aCount > 0) close(aCount);
    // Then the runs as written, over the basic ones: a byte run swallows a
    // lone zero before another byte run, a word run a lone byte value before
    // another word run (one control byte less), up to 63 values.
    qsizetype size = 0;
    // Merged runs are written over the basic ones in the same array. That works because a merged
    // run uses up at least one basic run, so written never passes r.
    size_t written = 0;
    for (size_t r = 0; r < runCount;) {
        const uint8_t kind = runs[r].kind;
        int32_t length = runs[r].length;
        ++r;
        // Zero runs do not grow: they cost one byte whatever their length.
        while (kind != dkZero && r < runCount) {
            int32_t grown = 0;
            size_t taken = 0;
            if (runs[r].kind == kind) {
                grown = runs[r].length;
                taken = 1;
            } else if (runs[r].length == 1 && r + 1 < runCount && runs[r].kind + 1 == kind &&
                       runs[r + 1].kind == kind) {
                // The values 5, 0, 7 would take 2 + 1 + 2 = 5 bytes as three runs but 1 + 3 = 4 as
                // one. With two zeros between them both ways take 5 bytes, so just a single value
                // is swallowed.
                grown = 1 + runs[r + 1].length;
                taken = 2;
            }
            if (taken == 0 || length + grown > 63) break;
            length += grown;
            r += taken;
        }
        // One control byte plus length times the kind, which is the width in bytes: three words
        // take 1 + 6 = 7.
        size += 1 + (kind == dkZero ? 0 : length * kind);
        runs[written++] = {kind, length};
    }
    if (aOut == nullptr) return size;
    // Sized first, so that the bytes are written without growing the list.
    const size_t at = aOut->size();
    aOut->resize(at + size_t(size));
    // Taken after the resize, which may move the buffer; nothing grows the list while this pointer
    // is in use.
    uint8_t* out = aOut->data() + at;
    const int32_t* value = aValues;
    for (size_t r = 0; r < written; ++r) {
        const int32_t length = runs[r].length;
        // Values are written in the width of their run, not of their own kind: a swallowed zero
        // becomes a 0 byte, and a swallowed -2 becomes the word FF FE.
        switch (runs[r].kind) {
        case dkZero:
            *out++ = uint8_t(0x80 | (length - 1));
            break;
        case dkByte:
            *out++ = uint8_t(length - 1);
            for (int32_t k = 0; k < length; ++k)
                *out++ = uint8_t(value[k]);
            break;
        default:
            *out++ = uint8_t(0x40 | (length - 1));
            for (int32_t k = 0; k < length; ++k) {
                *out++ = uint8_t(value[k] >> 8);
                *out++ = uint8_t(value[k]);
            }
            break;
        }
        // Zero runs write no values but must still step over them, or later runs would take the
        // wrong ones.
        value += length;
    }
    return size;
}

void TPackedDeltas::SaveToStream(TStream& aStream) const {
    std::vector<uint8_t> bytes;
    Pack(IsEmpty() ? nullptr : std::to_address(begin()), Count(), &bytes);
    // An empty list packs to no bytes at all, unlike point numbers, which have at least a count.
    if (!bytes.empty()) aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

// --- shared tuples -------------------------------------------------------------------

qsizetype TVarTuples::Force(const TVarTuple& aVarTuple) {
    // Compares against the tuples one by one. New ones go to the end, so indexes handed out
    // earlier stay valid.
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Equals(&aVarTuple)) return i;
    AddNew<TVarTuple>()->Assign(aVarTuple);
    return Count() - 1;
}

bool TVarTuples::LoadFromFontData(TByteReader& aReader, qsizetype aTupleCount,
                                  int32_t aAxisCount) {
    Clear();
    // The whole size is checked in 64 bits before any tuple is added, so a count too large for the
    // data does not reserve memory.
    if (!aReader.Has(int64_t(aTupleCount) * aAxisCount * 2)) return false;
    Reserve(aTupleCount);
    for (qsizetype i = 0; i < aTupleCount; ++i)
        ReadTuple(aReader, aAxisCount, *AddNew<TVarTuple>());
    return !aReader.Cut();
}

void TVarTuples::SaveToStream(TStream& aStream) const {
    for (const TVarTuple* tuple : *this)
        tuple->SaveToStream(aStream);
}

// --- reading one glyph ----------------------------------------------------------------

qsizetype GlyphDeltaCount(const TOutlineElements& aElements, bool aComposite) {
    if (aComposite) return aElements.OutlineComponents().Count();
    qsizetype count = 0;
    for (const TContour* contour : aElements.OutlineContours())
        count += contour->Count();
    return count;
}

// Expects the deltas in point order, contour after contour; entries after the last contour, such
// as the phantom points, are not changed.
void InferDeltas(TDeltaList& aDeltas, const TOutlineContourRefs& aContours) {
    qsizetype first = 0;
    for (const TContour* contour : aContours) {
        const qsizetype n = contour->Count();
        const qsizetype start = first;
        // Advanced before the loop can skip a contour, so that the next one still finds its own
        // deltas.
        first += n;
        if (start + n > aDeltas.Count()) return;
        qsizetype touched = 0;
        qsizetype anchor = -1;
        for (qsizetype i = 0; i < n; ++i)
            if (aDeltas.Items(start + i)->available) {
                ++touched;
                if (anchor < 0) anchor = i;
            }
        // Nothing to infer from, or nothing to infer.
        if (touched == 0 || touched == n) continue;
        // Walk forward from a touched point: each stretch of untouched points
        // lies between the touched point before it and the one after it.
        qsizetype r1 = anchor;
        // Going n steps ends at the anchor again, which covers the stretch that wraps around. With
        // 5 points and 1 and 3 touched, step 2 fills point 2 and step 5 fills 4 and 0. If a single
        // point is touched, it serves as both references, and the whole contour takes its delta.
        for (qsizetype step = 1; step <= n; ++step) {
            const qsizetype i = (anchor + step) % n;
            // A stretch is filled after the walk has passed it, so this test sees the points as
            // they were loaded.
            if (!aDeltas.Items(start + i)->available) continue;
            const qsizetype r2 = i;
            const TCoordinatePoint& c1 = contour->Items(r1)->Coordinate;
            const TCoordinatePoint& c2 = contour->Items(r2)->Coordinate;
            const TCoordinatePoint d1 = aDeltas.Items(start + r1)->delta;
            const TCoordinatePoint d2 = aDeltas.Items(start + r2)->delta;
            for (qsizetype p = (r1 + 1) % n; p != r2; p = (p + 1) % n) {
                const TCoordinatePoint& c = contour->Items(p)->Coordinate;
                aDeltas.Items(start + p)->ProcessInferredDelta(
                    InferOne(c1.X, c2.X, d1.X, d2.X, c.X), InferOne(c1.Y, c2.Y, d1.Y, d2.Y, c.Y));
            }
            r1 = r2;
        }
    }
}

// aData comes by value, so the caller's cursor does not move. A false result can leave headers in
// aHeaders that were added before the problem was found, some without deltas.
bool LoadGlyphVariationData(TTupleVariationHeaders& aHeaders, TByteReader aData,
                            const TVarTuples& aSharedTuples, int32_t aAxisCount,
                            const TVariationAxes* aVariationAxes, QString& aError,
                            bool& aIgnoredPoints) {
    const TGlyphLayerMaster* defaultLayer =
        aHeaders.Layers() != nullptr ? aHeaders.Layers()->DefaultMaster() : nullptr;
    if (defaultLayer == nullptr) {
        aError = QStringLiteral("the glyph has no default outline");
        return false;
    }
    // The default outline supplies the number of deltas and the coordinates that inference
    // measures with.
    const TOutlineElements& elements = defaultLayer->Outline()->Elements();
    const bool composite = defaultLayer->Outline()->GlyphType() == gtComposite;
    const qsizetype n = GlyphDeltaCount(elements, composite);

    const uint16_t countField = aData.U16();
    const uint16_t dataOffset = aData.U16();
    const int32_t count = countField & kCountMask;
    // Kept from the first pass for the second. The header pointer does not own: aHeaders does, and
    // has to keep the header alive until the deltas are in.
    struct THeaderData {
        TTupleVariationHeader* header;
        uint16_t size;
        bool privatePoints;
    };
    std::vector<THeaderData> read;
    read.reserve(size_t(count));
    // Each header takes at least its four bytes.
    if (!aData.Has(4 * int64_t(count))) {
        aError = QStringLiteral("its tuple variation headers are cut");
        return false;
    }
    TVarTuple peak, start, end;
    for (int32_t h = 0; h < count; ++h) {
        const uint16_t size = aData.U16();
        const uint16_t tupleIndex = aData.U16();
        if ((tupleIndex & kEmbeddedPeakTuple) != 0) {
            ReadTuple(aData, aAxisCount, peak);
        } else {
            const int32_t index = tupleIndex & kTupleIndexMask;
            // The index comes from the font data and has to be checked before it is used.
            if (index >= aSharedTuples.Count()) {
                aError = QStringLiteral("shared tuple %1 is beyond the %2 shared tuples")
                             .arg(index)
                             .arg(aSharedTuples.Count());
                return false;
            }
            peak.Assign(*aSharedTuples.Items(index));
        }
        if ((tupleIndex & kIntermediateRegion) != 0) {
            ReadTuple(aData, aAxisCount, start);
            ReadTuple(aData, aAxisCount, end);
        } else {
            start.Clear();
            end.Clear();
            // Without an intermediate region the range runs between 0 and the peak: 0.5 gives 0 to
            // 0.5, and -1 gives -1 to 0.
            for (qsizetype i = 0; i < peak.Count(); ++i) {
                start.Add(peak.Items(i) > 0 ? 0 : peak.Items(i));
                end.Add(peak.Items(i) > 0 ? peak.Items(i) : 0);
            }
        }
        // Covers the sizes and tuples read above, whose own results were not looked at.
        if (aData.Cut()) {
            aError = QStringLiteral("its tuple variation headers are cut");
            return false;
        }
        auto header = std::make_unique<TTupleVariationHeader>(aHeaders.Layers(), start, peak, end,
                                                              aVariationAxes);
        // The pointer is noted before the move below empties the unique_ptr.
        read.push_back({header.get(), size, (tupleIndex & kPrivatePointNumbers) != 0});
        aHeaders.Add(std::move(header));
    }

    // Shared point numbers stand first in the serialized data; reading them leaves this cursor at
    // the data of the first header.
    TByteReader data = aData.From(dataOffset);
    TPackedPointNumbers shared;
    if ((countField & kSharedPointNumbers) != 0 && !shared.LoadFromFontData(data)) {
        aError = QStringLiteral("its shared point numbers are cut");
        return false;
    }
    TPackedPointNumbers own;
    TPackedDeltas deltas;
    for (const THeaderData& item : read) {
        // Each header's data lies inside its own size.
        TByteReader slice = data.At(data.Pos(), item.size);
        // Moves on by the declared size, not by what gets read from the slice, so one header's
        // unused bytes do not shift the next.
        data.Skip(item.size);
        if (slice.Cut()) {
            aError = QStringLiteral("the data of a tuple variation header is cut");
            return false;
        }
        const TPackedPointNumbers* points = &shared;
        if (item.privatePoints) {
            if (!own.LoadFromFontData(slice)) {
                aError = QStringLiteral("the point numbers of a tuple variation header are cut");
                return false;
            }
            points = &own;
        } else if (shared.IsEmptySet()) {
            // The shared set is empty just when the count field had no flag for it, and this
            // header relies on it.
            aError = QStringLiteral("No Point Numbers");
            return false;
        }
        // The deltas are two lists of this length in one stream, first x, then y, so the y of
        // entry j is at listed + j.
        const qsizetype listed = points->UseAll() ? n + kPhantomCount : points->Count();
        if (!deltas.LoadFromFontData(slice, 2 * listed)) {
            aError = QStringLiteral("the deltas of a tuple variation header are cut");
            return false;
        }
        TDeltaList& target = item.header->Deltas();
        target.Init(n + kPhantomCount);
        // With all points listed none is left to infer.
        if (points->UseAll()) {
            for (qsizetype i = 0; i < n + kPhantomCount; ++i)
                target.Items(i)->ProcessDelta(deltas.Items(i), deltas.Items(listed + i));
            continue;
        }
        for (qsizetype j = 0; j < listed; ++j) {
            const int32_t point = points->Items(j);
            // The pair is skipped without disturbing the others, since deltas are found by
            // position in the list and not by point number.
            if (point >= n + kPhantomCount) {
                aIgnoredPoints = true;
                continue;
            }
            target.Items(point)->ProcessDelta(deltas.Items(j), deltas.Items(listed + j));
        }
        // Components have no contour neighbours to infer from, so unlisted ones keep what Init
        // gave them.
        if (!composite) InferDeltas(target, elements.OutlineContours());
    }
    return true;
}

}  // namespace qm
