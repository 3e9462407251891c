// One glyph's record of the TrueType glyf table, read into an outline and
// written from it.
#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <vector>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"

namespace qm {

namespace glyf {

// kXSame and kYSame have two meanings. Next to the short bit of their axis they give the sign of a
// one-byte distance, set for positive; without the short bit they say that the coordinate equals
// the previous one and takes no bytes.
enum : uint8_t {
    kOnCurve = 0x01,
    kXShort = 0x02,
    kYShort = 0x04,
    kRepeat = 0x08,
    kXSame = 0x10,
    kYSame = 0x20,
    kOverlapSimple = 0x40,
};

// The three scale bits are alternatives that decide how many F2Dot14 values follow the arguments:
// one, two or four. Reader and writer test them in the same order, so a record that sets several
// is read by the first match.
enum : uint16_t {
    ARG_1_AND_2_ARE_WORDS = 0x0001,
    ARGS_ARE_XY_VALUES = 0x0002,
    ROUND_XY_TO_GRID = 0x0004,
    WE_HAVE_A_SCALE = 0x0008,
    MORE_COMPONENTS = 0x0020,
    WE_HAVE_AN_X_AND_Y_SCALE = 0x0040,
    WE_HAVE_A_TWO_BY_TWO = 0x0080,
    WE_HAVE_INSTRUCTIONS = 0x0100,
    USE_MY_METRICS = 0x0200,
    OVERLAP_COMPOUND = 0x0400,
    SCALED_COMPONENT_OFFSET = 0x0800,
    UNSCALED_COMPONENT_OFFSET = 0x1000,
};

// Reads big-endian values from the bytes of one record. Every read is checked
// against the record's end; running past it sets Cut and yields 0.
class TRecordReader {
public:
    // Keeps a pointer into aBytes without copying, so the array must outlive the reader and stay
    // unchanged while it reads.
    explicit TRecordReader(const QByteArray& aBytes)
        : fData(reinterpret_cast<const uint8_t*>(aBytes.constData())), fSize(aBytes.size()) {}

    // Stays set once a read has failed, so callers may do several reads and test it once before
    // they use the values.
    bool Cut = false;
    qsizetype Pos = 0;

    bool Has(qsizetype aCount) const { return aCount >= 0 && Pos + aCount <= fSize; }
    uint8_t U8() {
        if (!Has(1)) return Fail<uint8_t>(1);
        return fData[Pos++];
    }
    uint16_t U16() {
        if (!Has(2)) return Fail<uint16_t>(2);
        const uint16_t v = uint16_t(fData[Pos] << 8 | fData[Pos + 1]);
        Pos += 2;
        return v;
    }
    // The same two bytes taken as signed: 0xFFFF becomes -1, the contour count that marks a
    // composite.
    int16_t I16() { return int16_t(U16()); }
    QByteArray Bytes(qsizetype aCount) {
        if (!Has(aCount)) return Fail<QByteArray>(aCount);
        QByteArray result(reinterpret_cast<const char*>(fData + Pos), aCount);
        Pos += aCount;
        return result;
    }

private:
    template <typename T>
    T Fail(qsizetype aCount) {
        // Pos still moves by the requested count: with 11 bytes and Pos at 10, U16 leaves Pos at
        // 12. The max keeps a negative count from moving it backwards.
        Cut = true;
        Pos += std::max<qsizetype>(aCount, 0);
        return T();
    }

    const uint8_t* fData;
    qsizetype fSize;
};

}  // namespace glyf

namespace {

using namespace glyf;

void WarnBoundary(int64_t aPosition, int64_t aEndPos) {
    TWarningCollector::AddFmt(QStringLiteral("Invalid outline data, as it exceeds boundary %d, %d"),
                              {aPosition, aEndPos});
}

// Raises instead of narrowing silently. It guards values whose clamping would shift a shape, such
// as member offsets and point distances; coordinates and box edges are clamped by their writers
// instead.
int16_t CheckedInt16(int64_t aValue, const char* aWhat) {
    if (!IsInt16(aValue))
        RaiseFontExceptionFmt(QStringLiteral("%s %d does not fit a glyf record"),
                              {QString::fromLatin1(aWhat), aValue});
    return int16_t(aValue);
}

// F2Dot14 is a signed 16-bit number with 14 fraction bits, so it runs from -2 to just below 2. A
// scale of 1.5 is stored as 24576, while 2.5 has no such form and raises.
int16_t CheckedF2Dot14(double aValue) {
    if (!IsF2Dot14(aValue))
        RaiseFontExceptionFmt(
            QStringLiteral("Composite glyph member scale %.5f does not fit F2Dot14"), {aValue});
    return DoubleToF2Dot14(aValue);
}

void WriteInstructions(TStream& aStream, const QByteArray& aInstructions) {
    if (aInstructions.size() > 0xFFFF)
        RaiseFontExceptionFmt(QStringLiteral("%d bytes of instructions do not fit a glyf record"),
                              {int64_t(aInstructions.size())});
    WriteUInt16BE(aStream, uint16_t(aInstructions.size()));
    aStream.WriteBytes(aInstructions);
}

}  // namespace

// --- reading -----------------------------------------------------------------------

void TOutlineBase::LoadFromGlyfStream(TStream& StreamData, int32_t aGlyphId, int64_t StartPos,
                                      int64_t EndPos) {
    Clear();
    StreamData.SetPosition(StartPos);
    // The range is cut to what the stream holds, and a start behind the end gives 0 bytes. Then
    // the first read already fails, the count comes out as 0, and the outline stays empty with
    // warnings.
    const int64_t available = std::clamp<int64_t>(std::min(EndPos, StreamData.Size()) - StartPos, 0,
                                                  std::numeric_limits<int32_t>::max());
    QByteArray record(qsizetype(available), Qt::Uninitialized);
    StreamData.ReadBuffer(record.data(), available);
    TRecordReader reader(record);
    const int16_t contours = reader.I16();
    if (contours >= 1) {
        // ReadSimpleGlyf reads the contour count itself, so the reader goes back to the start;
        // ReadCompositeGlyf carries on behind the count.
        reader.Pos = 0;
        ReadSimpleGlyf(reader, aGlyphId);
    } else if (contours == -1) {
        ReadCompositeGlyf(reader);
    } else {
        TWarningCollector::AddFmt(QStringLiteral("Unexpected number of contours %d in glyph %d"),
                                  {int32_t(contours), aGlyphId});
    }
    const int64_t position = StartPos + reader.Pos;
    StreamData.SetPosition(position);
    // A record that ran out is dropped as a whole: paths or members added before the cut are
    // removed, so no partly read shape remains.
    if (reader.Cut || position > EndPos) {
        fElements->Clear();
        WarnBoundary(position, EndPos);
    }
}

// Needs a contour count of at least 1, which the caller has checked; endPts.back() relies on it.
// The record is read strictly in order: box, end points, instructions, flags, x distances, y
// distances. Paths are added last, once the coordinates are known to be complete.
void TOutlineBase::ReadSimpleGlyf(TRecordReader& aReader, int32_t aGlyphId) {
    const int16_t n = aReader.I16();
    const int16_t xMin = aReader.I16(), yMin = aReader.I16();
    const int16_t xMax = aReader.I16(), yMax = aReader.I16();
    fBoundingBoxPoint = MakeDoubleRect(xMin, yMin, xMax, yMax);
    if (!aReader.Has(2 * qsizetype(n) + 2)) {
        aReader.Pos += 2 * qsizetype(n) + 2;
        aReader.Cut = true;
        return;
    }
    std::vector<uint16_t> endPts(static_cast<size_t>(n));
    for (uint16_t& e : endPts)
        e = aReader.U16();
    // Decreasing end points would shift points between contours; the record is
    // refused as a whole. Equal neighbours mark an empty contour.
    for (size_t i = 1; i < endPts.size(); ++i)
        if (endPts[i] < endPts[i - 1]) {
            TWarningCollector::AddFmt(QStringLiteral("Decreasing contour end points in glyph %d"),
                                      {aGlyphId});
            aReader.Pos = qsizetype(10 + 2 * n);
            return;
        }
    // The count is kept in 16 bits: a last end point of 65535 wraps to 0 and raises on the next
    // line.
    const uint16_t points = uint16_t(endPts.back() + 1);
    if (points == 0)
        RaiseFontExceptionFmt(QStringLiteral("Simple Glyph with %d number of points"), {0});
    const uint16_t instructionLength = aReader.U16();
    if (!aReader.Has(instructionLength)) {
        aReader.Pos += instructionLength;
        aReader.Cut = true;
        return;
    }
    if (instructionLength > 0) fInstructions = aReader.Bytes(instructionLength);

    // One flag per point, with repeats expanded; a repeat running past the
    // declared points is cut.
    std::vector<uint8_t> flags;
    flags.reserve(points);
    while (flags.size() < points && !aReader.Cut) {
        const uint8_t flag = aReader.U8();
        int count = 1;
        if (flag & kRepeat) count += aReader.U8();
        if (flags.size() + size_t(count) > points) {
            TWarningCollector::AddFmt(QStringLiteral("Invalid repeat count in glyf data! Pos %d"),
                                      {int64_t(aReader.Pos)});
            // With 10 points declared, 8 flags read and a repeat giving 6 more, two are kept, and
            // the list ends at exactly one flag per point.
            count = int(points - flags.size());
        }
        flags.insert(flags.end(), size_t(count), flag);
    }
    if (aReader.Cut) return;

    std::vector<int32_t> xs(points), ys(points);
    // Coordinates are stored as distances from the previous point, running on across contours. A
    // short one is an unsigned byte with its sign in the same bit, a long one a signed word, and a
    // repeated one takes nothing. The x values must be read completely before the y values, which
    // follow them in the record.
    auto readAxis = [&](std::vector<int32_t>& aValues, uint8_t aShort, uint8_t aSame) {
        int32_t value = 0;
        for (size_t i = 0; i < points; ++i) {
            const uint8_t flag = flags[i];
            if (flag & aShort) {
                const int32_t delta = aReader.U8();
                value += (flag & aSame) ? delta : -delta;
            } else if (!(flag & aSame)) {
                value += aReader.I16();
            }
            // The running sum is kept in 16 bits, so 32000 plus 1000 becomes -32536, and the next
            // distance starts from that wrapped value.
            aValues[i] = int16_t(value);
            value = aValues[i];
        }
    };
    readAxis(xs, kXShort, kXSame);
    readAxis(ys, kYShort, kYSame);
    if (aReader.Cut) return;

    size_t point = 0;
    for (size_t c = 0; c < endPts.size(); ++c) {
        const size_t last = endPts[c];
        // An end point equal to the one before leaves nothing for this contour. End points 3, 3, 7
        // give two paths, with points 0 to 3 and 4 to 7.
        if (point > last) continue;
        TContour* contour = fElements->AddPath(bcQuadraticTTF)->Contour();
        contour->Reserve(qsizetype(last - point + 1));
        for (; point <= last; ++point)
            contour->AddNewPoint(xs[point], ys[point], (flags[point] & kOnCurve) != 0);
    }
}

void TOutlineBase::ReadCompositeGlyf(TRecordReader& aReader) {
    const int16_t xMin = aReader.I16(), yMin = aReader.I16();
    const int16_t xMax = aReader.I16(), yMax = aReader.I16();
    fBoundingBoxPoint = MakeDoubleRect(xMin, yMin, xMax, yMax);
    uint16_t flags = 0;
    do {
        flags = aReader.U16();
        const uint16_t glyphIndex = aReader.U16();
        if (aReader.Cut) return;
        TCompositeMember* member = fElements->AddComponent()->CompositeMember();
        member->AreXYValues = false;
        member->GlyphIndexOrg = glyphIndex;
        int32_t arg1 = 0, arg2 = 0;
        if (flags & ARG_1_AND_2_ARE_WORDS) {
            const uint16_t a = aReader.U16(), b = aReader.U16();
            // Offsets are signed and point numbers unsigned. In the byte form below, 0xFE is -2 as
            // an offset and 254 as a point number.
            arg1 = (flags & ARGS_ARE_XY_VALUES) ? int16_t(a) : a;
            arg2 = (flags & ARGS_ARE_XY_VALUES) ? int16_t(b) : b;
        } else {
            const uint8_t a = aReader.U8(), b = aReader.U8();
            arg1 = (flags & ARGS_ARE_XY_VALUES) ? int8_t(a) : a;
            arg2 = (flags & ARGS_ARE_XY_VALUES) ? int8_t(b) : b;
        }
        if (flags & ARGS_ARE_XY_VALUES) {
            member->AreXYValues = true;
            member->offsetX = arg1;
            member->offsetY = arg2;
        } else {
            TWarningCollector::Add(QStringLiteral("no flagXYValues"));
            member->Match1 = uint16_t(arg1);
            member->Match2 = uint16_t(arg2);
        }
        // xScale and yScale start at 1 and the two cross terms at 0, so what the record leaves out
        // keeps its identity value. A stored 0x2000 gives 0.5.
        if (flags & WE_HAVE_A_SCALE) {
            member->xScale = member->yScale = F2Dot14ToDouble(aReader.I16());
        } else if (flags & WE_HAVE_AN_X_AND_Y_SCALE) {
            member->xScale = F2Dot14ToDouble(aReader.I16());
            member->yScale = F2Dot14ToDouble(aReader.I16());
        } else if (flags & WE_HAVE_A_TWO_BY_TWO) {
            member->xScale = F2Dot14ToDouble(aReader.I16());
            // The cross terms come between the two scales, scale01 first. It carries x into y', so
            // swapping these reads would turn a rotation the other way.
            member->scale01 = F2Dot14ToDouble(aReader.I16());
            member->scale10 = F2Dot14ToDouble(aReader.I16());
            member->yScale = F2Dot14ToDouble(aReader.I16());
            if (std::abs(member->scale01) != 1 || std::abs(member->scale10) != 1)
                TWarningCollector::AddFmt(
                    QStringLiteral("Composite glyph member with rare scale (%.2f, %.2f)"),
                    {member->scale01, member->scale10});
        }
        member->UseRound = flags & ROUND_XY_TO_GRID;
        member->UseMetrics = flags & USE_MY_METRICS;
        member->OverlapCompound = flags & OVERLAP_COMPOUND;
        member->ScaledComponentOffset = flags & SCALED_COMPONENT_OFFSET;
        member->UnscaledComponentOffset = flags & UNSCALED_COMPONENT_OFFSET;
    } while ((flags & MORE_COMPONENTS) && !aReader.Cut);
    if (aReader.Cut) return;
    if (flags & WE_HAVE_INSTRUCTIONS) {
        const uint16_t length = aReader.U16();
        if (length > 0) fInstructions = aReader.Bytes(length);
    }
}

// --- writing -----------------------------------------------------------------------

void TOutlineBase::SaveToStreamTTF(TStream& StreamData, bool aHasOverlap, bool aIncludeHinting,
                                   bool) {
    switch (GlyphType()) {
        case gtEmpty:
            return;
        case gtSimple:
            WriteSimpleGlyf(StreamData, aHasOverlap, aIncludeHinting);
            return;
        case gtComposite:
            WriteComposite(StreamData, true, aHasOverlap, aIncludeHinting);
            return;
        case gtHybrid:
            RaiseFontException(QStringLiteral(
                "Glyph with both contours and composite glyph members not supported"));
    }
}

void TOutlineBase::SaveToStreamWoffComposite(TStream& StreamData) {
    // Writes the bare member records: no count, box or instruction bytes. The last member still
    // gets the instruction flag when there are instructions, so the caller must store those
    // itself.
    WriteComposite(StreamData, false, false, true);
}

void TOutlineBase::WriteSimpleGlyf(TStream& aStream, bool aHasOverlap, bool aIncludeHinting) {
    const TOutlineContourRefs& contours = fElements->OutlineContours();
    if (contours.Count() > 0x7FFF)
        RaiseFontExceptionFmt(QStringLiteral("%d contours do not fit a glyf record"),
                              {int64_t(contours.Count())});
    const int64_t total = NumberOfPoints();
    // 65535 points end at index 65534, so the reader's end point plus one still fits 16 bits.
    if (total > 0xFFFF)
        RaiseFontExceptionFmt(QStringLiteral("%d points do not fit a glyf record"), {total});

    std::vector<int32_t> xs, ys;
    std::vector<uint8_t> flags;
    xs.reserve(size_t(total));
    ys.reserve(size_t(total));
    flags.reserve(size_t(total));
    std::vector<uint16_t> endPts;
    for (const TContour* contour : contours) {
        // An empty contour would repeat the previous end point, or as the first one wrap to 65535,
        // so it raises.
        if (contour->Count() == 0) RaiseListIndexError(0);
        for (const TTrueTypePoint* p : *contour) {
            // Coordinates are rounded before the distances are taken, so rounding errors do not
            // add up along the contour.
            xs.push_back(ClampToSmallInt(RoundToInt64(p->Coordinate.X)));
            ys.push_back(ClampToSmallInt(RoundToInt64(p->Coordinate.Y)));
            flags.push_back(p->OnCurve ? kOnCurve : 0);
        }
        endPts.push_back(uint16_t(xs.size() - 1));
    }
    // The box of the coordinates written, so that box, points and the side
    // bearing written beside them agree.
    const auto [xMin, xMax] = std::minmax_element(xs.begin(), xs.end());
    const auto [yMin, yMax] = std::minmax_element(ys.begin(), ys.end());

    QByteArray xData, yData;
    int32_t prevX = 0, prevY = 0;
    // Chooses the shortest form: 0 sets the same bit and writes nothing, -100 sets the short bit
    // and writes 100, and 300 sets neither and writes 0x01 0x2C.
    auto encode = [](int32_t aDelta, uint8_t aShort, uint8_t aSame, uint8_t& aFlag,
                     QByteArray& aData) {
        if (aDelta == 0) {
            aFlag |= aSame;
        } else if (aDelta >= -255 && aDelta <= 255) {
            aFlag |= aShort;
            if (aDelta > 0) aFlag |= aSame;
            aData.append(char(std::abs(aDelta)));
        } else {
            // Two clamped coordinates can lie up to 65535 apart, more than a signed word holds, so
            // the distance itself is checked.
            const int16_t d = CheckedInt16(aDelta, "Point distance");
            aData.append(char(uint16_t(d) >> 8));
            aData.append(char(uint16_t(d) & 0xFF));
        }
    };
    for (size_t i = 0; i < xs.size(); ++i) {
        encode(xs[i] - prevX, kXShort, kXSame, flags[i], xData);
        encode(ys[i] - prevY, kYShort, kYSame, flags[i], yData);
        prevX = xs[i];
        prevY = ys[i];
    }
    if (aHasOverlap && !flags.empty()) flags[0] |= kOverlapSimple;

    const QByteArray instructions =
        aIncludeHinting && !fInstructions.isEmpty() ? fInstructions : QByteArray();
    WriteInt16BE(aStream, int16_t(contours.Count()));
    WriteInt16BE(aStream, int16_t(*xMin));
    WriteInt16BE(aStream, int16_t(*yMin));
    WriteInt16BE(aStream, int16_t(*xMax));
    WriteInt16BE(aStream, int16_t(*yMax));
    for (uint16_t e : endPts)
        WriteUInt16BE(aStream, e);
    WriteInstructions(aStream, instructions);

    QByteArray flagData;
    for (size_t i = 0; i < flags.size();) {
        size_t run = 1;
        // The repeat byte holds run - 1, at most 255, so a run stops at 256. Five equal flags
        // become the flag with kRepeat and a 4.
        while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256)
            ++run;
        if (run == 1) {
            flagData.append(char(flags[i]));
        } else {
            flagData.append(char(flags[i] | kRepeat));
            flagData.append(char(run - 1));
        }
        i += run;
    }
    aStream.WriteBytes(flagData);
    aStream.WriteBytes(xData);
    aStream.WriteBytes(yData);
}

void TOutlineBase::WriteComposite(TStream& aStream, bool aHeader, bool aHasOverlap,
                                  bool aIncludeHinting) {
    const bool hasInstructions = aIncludeHinting && !fInstructions.isEmpty();
    const TOutlineComponents& members = fElements->OutlineComponents();
    if (aHeader) {
        // The box of the decomposed points, whole units outward.
        TOutlineContours decomposed;
        fElements->Decompose(decomposed);
        const TDoubleRect box = decomposed.CalculateContourGlyfBoundings();
        WriteInt16BE(aStream, -1);
        // Top holds the smallest y, so it goes out as yMin. floor and ceil widen the box: -0.3
        // becomes -1 and 10.2 becomes 11.
        WriteInt16BE(aStream, ClampToSmallInt(int64_t(std::floor(box.Left))));
        WriteInt16BE(aStream, ClampToSmallInt(int64_t(std::floor(box.Top))));
        WriteInt16BE(aStream, ClampToSmallInt(int64_t(std::ceil(box.Right))));
        WriteInt16BE(aStream, ClampToSmallInt(int64_t(std::ceil(box.Bottom))));
    }
    for (qsizetype i = 0; i < members.Count(); ++i) {
        const TCompositeMember* member = members.Items(i);
        uint16_t flags = 0;
        int32_t arg1 = 0, arg2 = 0;
        if (member->AreXYValues) {
            arg1 = CheckedInt16(RoundToInt64(member->offsetX), "Composite member offset");
            arg2 = CheckedInt16(RoundToInt64(member->offsetY), "Composite member offset");
            flags |= ARGS_ARE_XY_VALUES;
            // Both arguments share one size: offsets 100 and 200 go out as words because 200 does
            // not fit a signed byte.
            if (!IsInt8(arg1) || !IsInt8(arg2)) flags |= ARG_1_AND_2_ARE_WORDS;
        } else {
            // Still placed by point matching: the point numbers travel as they are.
            arg1 = member->Match1;
            arg2 = member->Match2;
            if (arg1 > 0xFF || arg2 > 0xFF) flags |= ARG_1_AND_2_ARE_WORDS;
        }
        if (member->UseRound) flags |= ROUND_XY_TO_GRID;
        // Picks the smallest form that holds the matrix: four values with cross terms, otherwise
        // one for equal scales, two for unequal ones, and none when both are 1.
        const bool no2x2 = SameValueE7(member->scale01, 0) && SameValueE7(member->scale10, 0);
        if (!no2x2)
            flags |= WE_HAVE_A_TWO_BY_TWO;
        else if (!(SameValueE7(member->xScale, 1) && SameValueE7(member->yScale, 1)))
            flags |= SameValueE7(member->xScale, member->yScale) ? WE_HAVE_A_SCALE
                                                                 : WE_HAVE_AN_X_AND_Y_SCALE;
        // The reader stops at the first member without MORE_COMPONENTS and looks for the
        // instruction bit there.
        if (i < members.Count() - 1)
            flags |= MORE_COMPONENTS;
        else if (aHeader ? hasInstructions : !fInstructions.isEmpty())
            flags |= WE_HAVE_INSTRUCTIONS;
        if (member->UseMetrics) flags |= USE_MY_METRICS;
        if (i == 0 && aHasOverlap) flags |= OVERLAP_COMPOUND;
        if (member->ScaledComponentOffset) flags |= SCALED_COMPONENT_OFFSET;
        if (member->UnscaledComponentOffset) flags |= UNSCALED_COMPONENT_OFFSET;

        WriteUInt16BE(aStream, flags);
        // A connected glyph's current index wins; GlyphIndexOrg stands in for a member without a
        // glyph object.
        WriteUInt16BE(aStream, member->Glyph() != nullptr ? uint16_t(member->Glyph()->GlyphIndex())
                                                          : member->GlyphIndexOrg);
        if (flags & ARG_1_AND_2_ARE_WORDS) {
            WriteUInt16BE(aStream, uint16_t(arg1));
            WriteUInt16BE(aStream, uint16_t(arg2));
        } else {
            WriteByte(aStream, uint8_t(arg1));
            WriteByte(aStream, uint8_t(arg2));
        }
        if (flags & WE_HAVE_A_SCALE) {
            WriteInt16BE(aStream, CheckedF2Dot14(member->xScale));
        } else if (flags & WE_HAVE_AN_X_AND_Y_SCALE) {
            WriteInt16BE(aStream, CheckedF2Dot14(member->xScale));
            WriteInt16BE(aStream, CheckedF2Dot14(member->yScale));
        } else if (flags & WE_HAVE_A_TWO_BY_TWO) {
            WriteInt16BE(aStream, CheckedF2Dot14(member->xScale));
            WriteInt16BE(aStream, CheckedF2Dot14(member->scale01));
            WriteInt16BE(aStream, CheckedF2Dot14(member->scale10));
            WriteInt16BE(aStream, CheckedF2Dot14(member->yScale));
        }
    }
    if (aHeader && hasInstructions) WriteInstructions(aStream, fInstructions);
}

}  // namespace qm
