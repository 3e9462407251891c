/*
 * Turns the glyf and loca tables of an sfnt font into the single transformed glyf table of a WOFF2
 * file. BuildWOFF2TransformedGlyf walks loca once and hands each glyph record, in glyph order, to
 * a TTransformWriter, which splits it over seven streams and a bitmap; Finish then joins these
 * behind a header. Point moves go through WOFF2TripletEncode, which looks them up in a table of
 * 128 entries built on first use. While splitting, the writer also adds up how long the glyf table
 * rebuilt by a decoder will be. Data that cannot be carried stops the work by exception or early
 * return, and the caller gets false.
 */
#include "fontio/woff/WOFF2GlyfTransform.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// One way to store a move: the bits kept for each coordinate, the amount taken off its absolute
// value first, and its sign. A coordinate with 0 bits must be 0, and its sign field is not looked
// at.
struct TTriplet {
    uint8_t XBits;
    uint8_t YBits;
    uint16_t DeltaX;
    uint16_t DeltaY;
    bool XPositive;
    bool YPositive;
};

// The 128 entries in the order of the format's table: a decoder reads the same
// table, so the entry index is all the flag byte needs to carry.
std::array<TTriplet, 128> MakeTriplets() {
    std::array<TTriplet, 128> result{};
    // k runs through all loops below, so their order fixes the entry numbers: 0..9 move in y only,
    // 10..19 in x only, 20..83 take 4 bits each, 84..119 take 8, 120..123 take 12 and 124..127
    // take 16. Reordering a loop would make decoders read other moves.
    size_t k = 0;
    for (uint16_t delta = 0; delta < 1280; delta += 256)
        for (bool positive : {false, true})
            result[k++] = {0, 8, 0, delta, false, positive};
    for (uint16_t delta = 0; delta < 1280; delta += 256)
        for (bool positive : {false, true})
            result[k++] = {8, 0, delta, 0, positive, false};
    // Adds the four sign combinations, with x changing fastest: both negative, x positive, y
    // positive, both positive.
    const auto signs = [&](uint8_t aXBits, uint8_t aYBits, uint16_t aDx, uint16_t aDy) {
        for (bool yPositive : {false, true})
            for (bool xPositive : {false, true})
                result[k++] = {aXBits, aYBits, aDx, aDy, xPositive, yPositive};
    };
    for (uint16_t dx : {1, 17, 33, 49})
        for (uint16_t dy : {1, 17, 33, 49})
            signs(4, 4, dx, dy);
    for (uint16_t dx : {1, 257, 513})
        for (uint16_t dy : {1, 257, 513})
            signs(8, 8, dx, dy);
    signs(12, 12, 0, 0);
    signs(16, 16, 0, 0);
    return result;
}

const std::array<TTriplet, 128>& Triplets() {
    static const std::array<TTriplet, 128> table = MakeTriplets();
    return table;
}

// The stored value of one coordinate under an entry, or -1 when it does not fit.
int32_t FieldValue(int32_t aDelta, uint8_t aBits, uint16_t aBase, bool aPositive) {
    // An entry without bits for this coordinate can only stand for no move at all.
    if (aBits == 0) return aDelta == 0 ? 0 : -1;
    // Zero counts as positive, so a zero move never matches a negative entry that has bits.
    if ((aDelta >= 0) != aPositive) return -1;
    // A delta of -300 under 8 bits, base 256 and negative sign gives 44. Under base 0 it would
    // give 300, which is beyond 255 and so does not fit.
    const int32_t value = std::abs(aDelta) - aBase;
    return value >= 0 && value < (1 << aBits) ? value : -1;
}

constexpr uint16_t kOnCurve = 0x01;
constexpr uint16_t kXShort = 0x02;
constexpr uint16_t kYShort = 0x04;
constexpr uint16_t kRepeat = 0x08;
// This bit and the next have two meanings. With the matching short bit set they give the sign of a
// one-byte value, set for positive; without it they say that the coordinate does not change and
// has no bytes in the record.
constexpr uint16_t kXSameOrPositive = 0x10;
constexpr uint16_t kYSameOrPositive = 0x20;
constexpr uint8_t kCubic = 0x80;

// Flags of a composite member. The first and the three scale flags decide how many bytes follow
// the member's glyph index.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;
constexpr uint16_t kHaveInstructions = 0x0100;
constexpr uint16_t kOverlapCompound = 0x0400;

// Raised inside the builder for data the transform cannot carry unchanged.
QM_DECLARE_EXCEPTION(EUntransformable, Exception);

[[noreturn]] void Untransformable() {
    throw EUntransformable(QString());
}

// Collects the glyphs, one Add call for each in glyph order, since fGlyphIndex picks the glyph's
// bit in the box bitmap. An Add call that throws leaves the streams half written, so the writer
// must then be dropped without calling Finish.
class TTransformWriter {
public:
    // One bit per glyph, rounded up to whole 4-byte groups: 33 glyphs take 8 bytes.
    explicit TTransformWriter(uint16_t aNumGlyphs)
        : fBitmap(size_t((aNumGlyphs + 31) / 32 * 4), 0) {}

    // A contour count of 0 is all that an empty glyph stores. It sets no box bit and adds nothing
    // to the decoded length.
    void AddEmpty() {
        WriteInt16BE(fContours, 0);
        ++fGlyphIndex;
    }

    // Expects the reader just behind the contour count, which the caller has read and found to be
    // above 0.
    void AddSimple(TByteReader& aRecord, int16_t aContours) {
        WriteInt16BE(fContours, aContours);
        // Covers the box, the contour end points and the instruction length together, so the reads
        // down to instructionLength need no check of their own.
        RequireBytes(aRecord, 8 + 2 * int64_t(aContours) + 2);
        std::array<int16_t, 4> box;
        for (int16_t& value : box)
            value = aRecord.I16();
        // Starting at -1 makes the first difference a point count too: end points 3 and 7 give 4
        // and 4.
        int32_t previousEnd = -1;
        for (int16_t i = 0; i < aContours; ++i) {
            const int32_t end = aRecord.U16();
            // A decoder rebuilds the end points from per-contour counts.
            if (end <= previousEnd) Untransformable();
            Write255UInt16(fPoints, uint16_t(end - previousEnd));
            previousEnd = end;
        }
        const int32_t pointCount = previousEnd + 1;
        const uint16_t instructionLength = aRecord.U16();
        RequireBytes(aRecord, instructionLength);
        const QByteArray instructions = aRecord.Bytes(instructionLength);

        std::vector<uint8_t> flags;
        flags.reserve(size_t(pointCount));
        while (int32_t(flags.size()) < pointCount) {
            const uint8_t flag = ReadRequiredByte(aRecord);
            if (flag & kCubic) Untransformable();
            // The repeat byte counts further copies, so a flag repeated 3 times covers 4 points.
            int32_t count = 1;
            if (flag & kRepeat) count += ReadRequiredByte(aRecord);
            // A repeat past the last point would shift every coordinate after it.
            if (int32_t(flags.size()) + count > pointCount) Untransformable();
            flags.insert(flags.end(), size_t(count), flag);
        }
        // The record holds all x values before the first y value, so these two calls must stay in
        // this order.
        std::vector<int32_t> xs = ReadCoordinates(aRecord, flags, kXShort, kXSameOrPositive);
        std::vector<int32_t> ys = ReadCoordinates(aRecord, flags, kYShort, kYSameOrPositive);

        int32_t x = 0;
        int32_t y = 0;
        int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        for (int32_t i = 0; i < pointCount; ++i) {
            const int32_t dx = xs[size_t(i)];
            const int32_t dy = ys[size_t(i)];
            x += dx;
            y += dy;
            // The first point sets the box outright; growing it from 0, 0 would pull the origin
            // into each glyph's box.
            if (i == 0) {
                xMin = xMax = x;
                yMin = yMax = y;
            } else {
                xMin = std::min(xMin, x);
                xMax = std::max(xMax, x);
                yMin = std::min(yMin, y);
                yMax = std::max(yMax, y);
            }
            CountDecodedPoint(dx, dy, (flags[size_t(i)] & kOnCurve) != 0);
            const uint8_t entry = WOFF2TripletEncode(dx, dy, fGlyphValues);
            fGlyph.WriteBytes(fGlyphValues);
            fGlyphValues.clear();
            // The high bit marks a point off the curve, the reverse of kOnCurve in glyf; the lower
            // seven bits hold the entry.
            WriteByte(fFlags, uint8_t(entry | ((flags[size_t(i)] & kOnCurve) ? 0 : 0x80)));
        }
        // The instruction length goes behind the glyph's point values in the same stream, although
        // the record has it before the flags. The instruction bytes themselves go to a stream of
        // their own.
        Write255UInt16(fGlyph, instructionLength);
        fInstructions.WriteBytes(instructions);
        // Contour count and box take 10 bytes, then come the end points, the instruction length,
        // the instructions and the points. A triangle 0,0 to 100,0 to 0,100, all on the curve and
        // without instructions, has 6 bytes of points, so the record is 10 + 2 + 2 + 6 = 20 bytes.
        AddDecodedRecord(10 + 2 * int64_t(aContours) + 2 + instructionLength + fDecodedPointBytes);
        // The next glyph starts a new flag run; -1 equals no flag, so its first point always
        // counts a flag byte.
        fDecodedPointBytes = 0;
        fLastDecodedFlag = -1;
        fDecodedRepeat = 0;
        if (box !=
            std::array<int16_t, 4>{int16_t(xMin), int16_t(yMin), int16_t(xMax), int16_t(yMax)})
            AddBox(box);
        ++fGlyphIndex;
    }

    void AddComposite(TByteReader& aRecord) {
        WriteInt16BE(fContours, -1);
        // fComposite holds the members of all composites so far; the growth from here on is this
        // glyph's share.
        const int64_t componentsStart = fComposite.Size();
        RequireBytes(aRecord, 8);
        std::array<int16_t, 4> box;
        for (int16_t& value : box)
            value = aRecord.I16();
        uint16_t flags = 0;
        do {
            RequireBytes(aRecord, 4);
            flags = aRecord.U16();
            const uint16_t glyphIndex = aRecord.U16();
            // Bytes after the flags and glyph index: two arguments of one or two bytes each, then
            // 2, 4 or 8 bytes of scale. Word arguments with an x and y scale make 8, so that
            // member takes 12 bytes in all.
            int64_t rest = (flags & kArgsAreWords) ? 4 : 2;
            if (flags & kHaveScale)
                rest += 2;
            else if (flags & kHaveXYScale)
                rest += 4;
            else if (flags & kHaveTwoByTwo)
                rest += 8;
            RequireBytes(aRecord, rest);
            WriteUInt16BE(fComposite, uint16_t(flags & ~kOverlapCompound));
            WriteUInt16BE(fComposite, glyphIndex);
            fComposite.WriteBytes(aRecord.Bytes(rest));
        } while (flags & kMoreComponents);
        int64_t decoded = 10 + fComposite.Size() - componentsStart;
        if (flags & kHaveInstructions) {
            RequireBytes(aRecord, 2);
            const uint16_t length = aRecord.U16();
            RequireBytes(aRecord, length);
            Write255UInt16(fGlyph, length);
            fInstructions.WriteBytes(aRecord.Bytes(length));
            decoded += 2 + length;
        }
        AddDecodedRecord(decoded);
        AddBox(box);
        ++fGlyphIndex;
    }

    // The glyf length a decoder rebuilds: each record as it writes it, padded
    // to 4 bytes.
    int64_t DecodedGlyfLength() const { return fDecodedGlyfLength; }

    // Joins the parts behind a header of 36 bytes: four words and seven lengths. A decoder finds
    // each stream by adding up the lengths before it, so lengths and data must follow the same
    // order.
    QByteArray Finish(uint16_t aNumGlyphs, int16_t aIndexFormat) {
        TMemoryStream out;
        WriteUInt16BE(out, 0);
        WriteUInt16BE(out, 0);
        WriteUInt16BE(out, aNumGlyphs);
        WriteUInt16BE(out, uint16_t(aIndexFormat));
        const std::array<TMemoryStream*, 5> streams = {&fContours, &fPoints, &fFlags, &fGlyph,
                                                       &fComposite};
        for (TMemoryStream* stream : streams)
            WriteUInt32BE(out, uint32_t(stream->Size()));
        // Bitmap and boxes share one length, since the glyph count already tells how long the
        // bitmap is.
        WriteUInt32BE(out, uint32_t(fBitmap.size() + size_t(fBoxes.Size())));
        WriteUInt32BE(out, uint32_t(fInstructions.Size()));
        for (TMemoryStream* stream : streams)
            out.WriteBytes(stream->Bytes());
        out.WriteBuffer(fBitmap.data(), int64_t(fBitmap.size()));
        out.WriteBytes(fBoxes.Bytes());
        out.WriteBytes(fInstructions.Bytes());
        return out.Bytes();
    }

private:
    static uint8_t ReadRequiredByte(TByteReader& aRecord) {
        RequireBytes(aRecord, 1);
        return aRecord.U8();
    }

    // Returns one move per flag, not absolute positions. A short value of 50 without the sign bit
    // becomes -50, and an unchanged coordinate gives 0 without reading a byte.
    static std::vector<int32_t> ReadCoordinates(TByteReader& aRecord,
                                                const std::vector<uint8_t>& aFlags, uint8_t aShort,
                                                uint8_t aSameOrPositive) {
        std::vector<int32_t> result;
        result.reserve(aFlags.size());
        for (uint8_t flag : aFlags) {
            if (flag & aShort) {
                const int32_t value = ReadRequiredByte(aRecord);
                result.push_back((flag & aSameOrPositive) ? value : -value);
            } else if (flag & aSameOrPositive) {
                result.push_back(0);
            } else {
                RequireBytes(aRecord, 2);
                result.push_back(aRecord.I16());
            }
        }
        return result;
    }

    // A decoder writes each point's flag (runs of equal flags as one flag and a
    // count) and its coordinates in the shortest form, never the form stored.
    void CountDecodedPoint(int32_t aDx, int32_t aDy, bool aOnCurve) {
        // Builds the flag a decoder would write, in order to compare it with the one before; only
        // the byte count is kept. Without this the length given to the directory would be that of
        // the input's encoding.
        int32_t flag = aOnCurve ? kOnCurve : 0;
        const auto coordinate = [&](int32_t aDelta, uint16_t aShort, uint16_t aSame) {
            if (aDelta == 0) {
                flag |= aSame;
            } else if (std::abs(aDelta) < 256) {
                flag |= aShort | (aDelta > 0 ? aSame : 0);
                fDecodedPointBytes += 1;
            } else {
                fDecodedPointBytes += 2;
            }
        };
        coordinate(aDx, kXShort, kXSameOrPositive);
        coordinate(aDy, kYShort, kYSameOrPositive);
        // The first repeat costs a count byte and later ones are free until the count reaches 255.
        // So 300 points with equal flags take 4 flag bytes: a flag and count for 256 points, and
        // another pair for the other 44.
        if (flag == fLastDecodedFlag && fDecodedRepeat != 255) {
            if (fDecodedRepeat == 0) fDecodedPointBytes += 1;
            ++fDecodedRepeat;
        } else {
            fDecodedRepeat = 0;
            fDecodedPointBytes += 1;
        }
        fLastDecodedFlag = flag;
    }

    // Rounds up, so 21 becomes 24. This also keeps the rebuilt offsets even, as short loca entries
    // hold half the offset.
    void AddDecodedRecord(int64_t aLength) { fDecodedGlyfLength += (aLength + 3) / 4 * 4; }

    // The highest bit of a byte stands for its first glyph: glyph 10 sets 0x20 in byte 1. Must run
    // before fGlyphIndex moves on. The boxes have no index of their own; the set bits tell which
    // glyphs they belong to.
    void AddBox(const std::array<int16_t, 4>& aBox) {
        fBitmap[size_t(fGlyphIndex / 8)] |= uint8_t(0x80 >> (fGlyphIndex % 8));
        for (int16_t value : aBox)
            WriteInt16BE(fBoxes, value);
    }

    TMemoryStream fContours, fPoints, fFlags, fGlyph, fComposite, fBoxes, fInstructions;
    std::vector<uint8_t> fBitmap;
    // Scratch space for one point's value bytes, cleared after each use because WOFF2TripletEncode
    // appends.
    QByteArray fGlyphValues;
    int32_t fGlyphIndex = 0;
    int64_t fDecodedGlyfLength = 0;
    int64_t fDecodedPointBytes = 0;
    int32_t fLastDecodedFlag = -1;
    int32_t fDecodedRepeat = 0;
};

}  // namespace

// Takes the first entry that fits, which is also a shortest one, as the entries are ordered by
// growing number of value bytes. The move (-5, 20) passes over the entries for one axis and
// matches entry 26 with bases 1 and 17, leaving 4 and 3, stored as the single byte 0x43.
uint8_t WOFF2TripletEncode(int32_t aDx, int32_t aDy, QByteArray& aValues) {
    const std::array<TTriplet, 128>& table = Triplets();
    for (size_t i = 0; i < table.size(); ++i) {
        const TTriplet& t = table[i];
        const int32_t x = FieldValue(aDx, t.XBits, t.DeltaX, t.XPositive);
        const int32_t y = FieldValue(aDy, t.YBits, t.DeltaY, t.YPositive);
        if (x < 0 || y < 0) continue;
        // x lies above y in one big-endian number; both widths together make 1 to 4 whole bytes.
        const uint32_t packed = uint32_t(x) << t.YBits | uint32_t(y);
        const int bytes = (t.XBits + t.YBits) / 8;
        for (int b = bytes - 1; b >= 0; --b)
            aValues.append(char(packed >> (8 * b)));
        return uint8_t(i);
    }
    // Coordinates are 16-bit, so a move always fits the last entries.
    throw EArgumentException(QStringLiteral("Point move out of range"));
}

bool BuildWOFF2TransformedGlyf(const TWOFF2GlyfSource& aSource, QByteArray& aResult,
                               uint32_t* aDecodedGlyfLength) {
    // aResult is filled only at the very end, so each return of false leaves it empty. The decoded
    // length is written on success only.
    aResult.clear();
    // loca has one entry more than there are glyphs, so 3 glyphs need 8 bytes of short or 16 bytes
    // of long offsets.
    const int64_t offsetSize = aSource.IndexFormat == 0 ? 2 : 4;
    if ((aSource.IndexFormat != 0 && aSource.IndexFormat != 1) ||
        aSource.Loca.size() != (int64_t(aSource.NumGlyphs) + 1) * offsetSize)
        return false;
    TByteReader loca(aSource.Loca);
    const TByteReader glyf(aSource.Glyf);
    const auto offset = [&]() -> int64_t {
        return offsetSize == 2 ? int64_t(loca.U16()) * 2 : int64_t(loca.U32());
    };
    TTransformWriter writer(aSource.NumGlyphs);
    try {
        // The end of one glyph is the start of the next, so each loca entry is read once, in
        // order.
        int64_t start = offset();
        for (uint16_t glyph = 0; glyph < aSource.NumGlyphs; ++glyph) {
            const int64_t end = offset();
            if (end < start || end > glyf.Size()) return false;
            if (end == start) {
                writer.AddEmpty();
            } else {
                TByteReader record = glyf.At(start, end - start);
                RequireBytes(record, 2);
                const int16_t contours = record.I16();
                // A record that has bytes but 0 contours is refused, since a count of 0 would come
                // back from a decoder as an empty glyph.
                if (contours > 0)
                    writer.AddSimple(record, contours);
                else if (contours == -1)
                    writer.AddComposite(record);
                else
                    return false;
            }
            start = end;
        }
    } catch (const EUntransformable&) {
        return false;
    } catch (const EReadError&) {
        return false;
    }
    // Short offsets cannot reach past 0x1FFFE bytes of rebuilt glyf.
    if (aSource.IndexFormat == 0 && writer.DecodedGlyfLength() > 0x1FFFE) return false;
    // The directory holds the length as a 32-bit number.
    if (writer.DecodedGlyfLength() > int64_t(UINT32_MAX)) return false;
    aResult = writer.Finish(aSource.NumGlyphs, aSource.IndexFormat);
    if (aDecodedGlyfLength != nullptr) *aDecodedGlyfLength = uint32_t(writer.DecodedGlyfLength());
    return true;
}

}  // namespace qm
