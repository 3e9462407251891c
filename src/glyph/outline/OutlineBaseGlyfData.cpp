// One glyph's record of the TrueType glyf table, read into an outline and
// written from it.
#include <QByteArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/PointerMap.h"
#include "rtl/Streams.h"

namespace qm {

namespace glyf {

enum : uint8_t {
    kOnCurve = 0x01,
    kXShort = 0x02,
    kYShort = 0x04,
    kRepeat = 0x08,
    kXSame = 0x10,
    kYSame = 0x20,
    kOverlapSimple = 0x40,
};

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

}  // namespace glyf

namespace {

using namespace glyf;

void WarnBoundary(int64_t aPosition, int64_t aEndPos) {
    TWarningCollector::AddFmt(QStringLiteral("Invalid outline data, as it exceeds boundary %d, %d"),
                              {aPosition, aEndPos});
}

int16_t CheckedInt16(int64_t aValue, const char* aWhat) {
    if (!IsInt16(aValue))
        RaiseFontExceptionFmt(QStringLiteral("%s %d does not fit a glyf record"),
                              {QString::fromLatin1(aWhat), aValue});
    return int16_t(aValue);
}

int16_t CheckedF2Dot14(double aValue) {
    if (!IsF2Dot14(aValue))
        RaiseFontExceptionFmt(
            QStringLiteral("Composite glyph member scale %.5f does not fit F2Dot14"), {aValue});
    return DoubleToF2Dot14(aValue);
}

// Round's value clamped to the 16-bit range, as glyf coordinates are written.
// Well inside the range the rounding needs no library call: adding and
// subtracting 1.5 * 2^52 leaves the nearest whole number, ties to even, as
// Round gives it. Anything else (also NaN) goes through Round, which raises.
inline int32_t GlyfCoordinate(double aValue) {
    if (std::abs(aValue) < 0x1p51) {
        constexpr double kShift = 0x1.8p52;
        return int32_t(std::clamp<int64_t>(int64_t((aValue + kShift) - kShift), -32768, 32767));
    }
    return ClampToSmallInt(RoundToInt64(aValue));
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

namespace {

// A simple record decoded into arrays, kept by the thread for the next one: a
// font reads thousands of records.
struct TSimpleRecord {
    TDoubleRect HeaderBox;
    std::vector<uint16_t> EndPts;
    std::vector<uint8_t> Flags;
    std::vector<int32_t> X, Y;
    // Where the instructions lie in the record; -1 while they were not reached.
    qsizetype InstructionsAt = -1;
    uint16_t InstructionLength = 0;
};

TSimpleRecord& SimpleScratch() {
    thread_local TSimpleRecord record;
    return record;
}

// Decodes a simple record from aReader's position; true when its points are
// complete. Quiet, it gives no warning and raises nothing.
bool DecodeSimpleGlyf(TByteReader& aReader, int32_t aGlyphId, bool aQuiet, TSimpleRecord& aOut) {
    aOut.InstructionsAt = -1;
    aOut.InstructionLength = 0;
    const int16_t n = aReader.I16();
    const int16_t xMin = aReader.I16(), yMin = aReader.I16();
    const int16_t xMax = aReader.I16(), yMax = aReader.I16();
    aOut.HeaderBox = MakeDoubleRect(xMin, yMin, xMax, yMax);
    if (!aReader.Has(2 * qsizetype(n) + 2)) {
        aReader.Skip(2 * qsizetype(n) + 2);
        return false;
    }
    std::vector<uint16_t>& endPts = aOut.EndPts;
    endPts.resize(static_cast<size_t>(n));
    for (uint16_t& e : endPts)
        e = aReader.U16();
    // Decreasing end points would shift points between contours; the record is
    // refused as a whole. Equal neighbours mark an empty contour.
    for (size_t i = 1; i < endPts.size(); ++i)
        if (endPts[i] < endPts[i - 1]) {
            if (!aQuiet)
                TWarningCollector::AddFmt(
                    QStringLiteral("Decreasing contour end points in glyph %d"), {aGlyphId});
            aReader.Seek(10 + 2 * qsizetype(n));
            return false;
        }
    const uint16_t points = uint16_t(endPts.back() + 1);
    if (points == 0) {
        if (aQuiet) return false;
        RaiseFontExceptionFmt(QStringLiteral("Simple Glyph with %d number of points"), {0});
    }
    const uint16_t instructionLength = aReader.U16();
    if (!aReader.Has(instructionLength)) {
        aReader.Skip(instructionLength);
        return false;
    }
    aOut.InstructionsAt = aReader.Pos();
    aOut.InstructionLength = instructionLength;
    aReader.Skip(instructionLength);

    // One flag per point, with repeats expanded; a repeat running past the
    // declared points is cut.
    std::vector<uint8_t>& flags = aOut.Flags;
    flags.resize(points);
    size_t flagCount = 0;
    while (flagCount < points && !aReader.Cut()) {
        const uint8_t flag = aReader.U8();
        size_t count = 1;
        if (flag & kRepeat) count += aReader.U8();
        if (flagCount + count > points) {
            if (!aQuiet)
                TWarningCollector::AddFmt(
                    QStringLiteral("Invalid repeat count in glyf data! Pos %d"),
                    {int64_t(aReader.Pos())});
            count = points - flagCount;
        }
        std::memset(flags.data() + flagCount, flag, count);
        flagCount += count;
    }
    if (aReader.Cut()) return false;
    aOut.X.resize(points);
    aOut.Y.resize(points);
    auto readAxis = [&](int32_t* aValues, uint8_t aShort, uint8_t aSame) {
        int32_t value = 0;
        for (size_t i = 0; i < points; ++i) {
            const uint8_t flag = flags[i];
            if (flag & aShort) {
                const int32_t delta = aReader.U8();
                value += (flag & aSame) ? delta : -delta;
            } else if (!(flag & aSame)) {
                value += aReader.I16();
            }
            value = int16_t(value);
            aValues[i] = value;
        }
    };
    readAxis(aOut.X.data(), kXShort, kXSame);
    readAxis(aOut.Y.data(), kYShort, kYSame);
    return !aReader.Cut();
}

// What a simple record that can wait needs kept: its length, counts and the
// header's box.
struct TPlainRecord {
    int32_t Length = 0;
    int32_t Contours = 0;
    int32_t Points = 0;
    TDoubleRect HeaderBox;
};

inline uint16_t BigEndianWord(const uint8_t* aBytes) {
    return uint16_t(uint16_t(aBytes[0]) << 8 | aBytes[1]);
}

// Measures a simple record of aSize bytes without reading its coordinates:
// true when it is plain, that is when DecodeSimpleGlyf would read it whole
// without any oddity (the end points, instructions, flags and coordinate
// bytes all there, end points rising, repeats inside the points). Anything
// else is left to the reader that warns. A font holds thousands of records,
// so the bytes are walked directly, one flag run at a time.
bool MeasurePlainRecord(const uint8_t* aBytes, qsizetype aSize, TPlainRecord& aOut) {
    if (aBytes == nullptr || aSize < 10) return false;
    const int32_t n = int16_t(BigEndianWord(aBytes));
    if (n < 1 || aSize - 10 < 2 * qsizetype(n) + 2) return false;
    aOut.HeaderBox =
        MakeDoubleRect(int16_t(BigEndianWord(aBytes + 2)), int16_t(BigEndianWord(aBytes + 4)),
                       int16_t(BigEndianWord(aBytes + 6)), int16_t(BigEndianWord(aBytes + 8)));
    const uint8_t* at = aBytes + 10;
    int32_t contours = 0;
    int32_t next = 0;  // the first point of the next contour
    int32_t previous = -1;
    for (int32_t i = 0; i < n; ++i, at += 2) {
        const int32_t last = BigEndianWord(at);
        if (last < previous) return false;
        if (next <= last) {
            ++contours;
            next = last + 1;
        }
        previous = last;
    }
    const uint16_t points = uint16_t(previous + 1);
    if (points == 0) return false;
    const uint8_t* const end = aBytes + aSize;
    const qsizetype instructions = BigEndianWord(at);
    at += 2;
    if (end - at < instructions) return false;
    at += instructions;
    // Coordinate bytes per flag: a short delta takes one, a long one two, a
    // repeated one none.
    static constexpr auto kBytes = [] {
        std::array<uint8_t, 64> bytes{};
        for (int flag = 0; flag < 64; ++flag)
            bytes[size_t(flag)] = uint8_t(((flag & kXShort)  ? 1
                                           : (flag & kXSame) ? 0
                                                             : 2) +
                                          ((flag & kYShort)  ? 1
                                           : (flag & kYSame) ? 0
                                                             : 2));
        return bytes;
    }();
    int64_t coordinates = 0;
    int32_t flagCount = 0;
    if (end - at >= 2 * qsizetype(points)) {
        // Each flag byte gives at least one flag and takes at most two bytes,
        // so with twice the points' bytes left no flag reaches the record's
        // end: the walk needs no bounds checks.
        while (flagCount < points) {
            const uint8_t flag = *at++;
            int32_t count = 1;
            if (flag & kRepeat) count += *at++;
            flagCount += count;
            coordinates += int64_t(count) * kBytes[flag & 0x3F];
        }
    } else {
        while (flagCount < points) {
            if (at == end) return false;
            const uint8_t flag = *at++;
            int32_t count = 1;
            if (flag & kRepeat) {
                if (at == end) return false;
                count += *at++;
            }
            flagCount += count;
            coordinates += int64_t(count) * kBytes[flag & 0x3F];
        }
    }
    if (flagCount > points || end - at < coordinates) return false;
    aOut.Length = int32_t(at - aBytes + coordinates);
    aOut.Contours = contours;
    aOut.Points = points;
    return true;
}

// While a record is read into an outline that was just cleared, which
// announced the change, the elements added announce nothing; one announcement
// follows when the record added any. Every announcement only marks what
// depends on the outline as outdated, so the outline and its layer end as
// with one announcement per element, which a composite of many members would
// otherwise pay for member by member.
class TQuietRecordRead {
public:
    explicit TQuietRecordRead(TOutlineElements& aElements)
        : fElements(aElements), fOnChange(std::move(aElements.OnChange)) {
        aElements.OnChange = nullptr;
    }
    ~TQuietRecordRead() {
        if (!fRestored) fElements.OnChange = std::move(fOnChange);
    }
    TQuietRecordRead(const TQuietRecordRead&) = delete;
    TQuietRecordRead& operator=(const TQuietRecordRead&) = delete;

    // Restores the announcements; the one that the added elements owe.
    void Finish() {
        fElements.OnChange = std::move(fOnChange);
        fRestored = true;
        if (fElements.Count() > 0 && fElements.OnChange) fElements.OnChange(&fElements);
    }

private:
    TOutlineElements& fElements;
    std::function<void(TOutlineElements*)> fOnChange;
    bool fRestored = false;
};

}  // namespace

void TOutlineBase::LoadFromGlyfStream(TStream& StreamData, int32_t aGlyphId, int64_t StartPos,
                                      int64_t EndPos) {
    Clear();
    StreamData.SetPosition(StartPos);
    const int64_t available = std::clamp<int64_t>(std::min(EndPos, StreamData.Size()) - StartPos, 0,
                                                  std::numeric_limits<int32_t>::max());
    // One buffer per thread serves every record of a font.
    thread_local std::vector<uint8_t> record;
    record.resize(size_t(available));
    if (available > 0) StreamData.ReadBuffer(record.data(), available);
    TByteReader reader(record.data(), qsizetype(available));
    TQuietRecordRead quiet(*fElements);
    ReadGlyfRecord(reader, aGlyphId, StartPos, EndPos);
    quiet.Finish();
    StreamData.SetPosition(StartPos + reader.Pos());
}

void TOutlineBase::LoadFromGlyfTable(const QByteArray& aGlyf, int32_t aGlyphId, int64_t aStart,
                                     int64_t aEnd) {
    LoadFromGlyfTable(std::make_shared<const QByteArray>(aGlyf), aGlyphId, aStart, aEnd);
}

void TOutlineBase::LoadFromGlyfTable(const TGlyfBytes& aGlyf, int32_t aGlyphId, int64_t aStart,
                                     int64_t aEnd) {
    // An outline with nothing to clear (every one an import fills) is not
    // cleared: what clearing announces is announced once, after the record,
    // rather than once before it and once after.
    const bool wasEmpty = !RecordWaits() && fElements->Count() == 0 && fInstructions.isEmpty();
    if (!wasEmpty) Clear();
    const int64_t available = std::clamp<int64_t>(std::min<int64_t>(aEnd, aGlyf->size()) - aStart,
                                                  0, std::numeric_limits<int32_t>::max());
    const auto* bytes = reinterpret_cast<const uint8_t*>(aGlyf->constData());
    TByteReader reader(aStart >= 0 && available > 0 ? bytes + aStart : nullptr,
                       qsizetype(available));
    // A plain simple record waits to be read until its outline is first
    // needed. Its type and counts follow from its end points and flags, which
    // also tell whether all its coordinate bytes are there; its point box is
    // read from the record when asked for.
    TPlainRecord plain;
    if (aStart >= 0 &&
        MeasurePlainRecord(reader.Size() > 0 ? bytes + aStart : nullptr, reader.Size(), plain)) {
        fRecord.Glyf = aGlyf;
        fRecord.Start = aStart;
        fRecord.Length = plain.Length;
        fRecord.GlyphId = aGlyphId;
        fRecord.Contours = plain.Contours;
        fRecord.Points = plain.Points;
        fBoundingBoxPoint = plain.HeaderBox;
        fRecordWaits.store(true, std::memory_order_release);
        // What adding the paths would have announced.
        Changed();
        return;
    }
    TQuietRecordRead quiet(*fElements);
    ReadGlyfRecord(reader, aGlyphId, aStart, aEnd);
    quiet.Finish();
    // Clearing announces even when the record then adds nothing.
    if (wasEmpty && fElements->Count() == 0) fElements->Clear();
}

void TOutlineBase::ReadGlyfRecord(TByteReader& aReader, int32_t aGlyphId, int64_t aStart,
                                  int64_t aEnd) {
    const int16_t contours = aReader.I16();
    if (contours >= 1) {
        aReader.Seek(0);
        ReadSimpleGlyf(aReader, aGlyphId);
    } else if (contours == -1) {
        ReadCompositeGlyf(aReader);
    } else {
        TWarningCollector::AddFmt(QStringLiteral("Unexpected number of contours %d in glyph %d"),
                                  {int32_t(contours), aGlyphId});
    }
    const int64_t position = aStart + aReader.Pos();
    if (aReader.Cut() || position > aEnd) {
        fElements->Clear();
        WarnBoundary(position, aEnd);
    }
}

void TOutlineBase::ReadSimpleGlyf(TByteReader& aReader, int32_t aGlyphId) {
    TSimpleRecord& decoded = SimpleScratch();
    const bool complete = DecodeSimpleGlyf(aReader, aGlyphId, false, decoded);
    fBoundingBoxPoint = decoded.HeaderBox;
    if (decoded.InstructionsAt >= 0 && decoded.InstructionLength > 0) {
        TByteReader instructions = aReader.At(decoded.InstructionsAt, decoded.InstructionLength);
        fInstructions = instructions.Bytes(decoded.InstructionLength);
    }
    if (complete)
        AddDecodedContours(*fElements, decoded.EndPts, decoded.Flags, decoded.X.data(),
                           decoded.Y.data());
}

void TOutlineBase::AddDecodedContours(TOutlineElements& aElements,
                                      const std::vector<uint16_t>& aEndPts,
                                      const std::vector<uint8_t>& aFlags, const int32_t* aX,
                                      const int32_t* aY) {
    size_t point = 0;
    for (const uint16_t lastPoint : aEndPts) {
        const size_t last = lastPoint;
        if (point > last) continue;
        TContour* contour = aElements.AddPath(bcQuadraticTTF)->Contour();
        contour->Reserve(qsizetype(last - point + 1));
        for (; point <= last; ++point)
            contour->AddNewCoordinatePoint({double(aX[point]), double(aY[point])},
                                           (aFlags[point] & kOnCurve) != 0);
    }
}

namespace {

// Guards the first build of a waiting record and the reads of a record that
// a build may end. One of a few locks, chosen by the outline's address: the
// threads that meet on one outline take the same lock, while the import's
// groups, building distinct outlines side by side, seldom wait for each other
// (with one lock for all they spent half of their building time waiting).
std::mutex& WaitingRecordLock(const TOutlineBase* aOutline) {
    static std::array<std::mutex, 64> locks;
    return locks[PointerHash(aOutline, 6)];
}

}  // namespace

bool TOutlineBase::WaitingRecordPointBox(TDoubleRect& aBox) const {
    const std::lock_guard<std::mutex> guard(WaitingRecordLock(this));
    if (!fRecordWaits.load(std::memory_order_acquire)) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(fRecord.Glyf->constData());
    TByteReader reader(bytes + fRecord.Start, fRecord.Length);
    TSimpleRecord& decoded = SimpleScratch();
    DecodeSimpleGlyf(reader, fRecord.GlyphId, true, decoded);
    int32_t left = decoded.X[0], right = left, top = decoded.Y[0], bottom = top;
    for (size_t i = 1; i < decoded.X.size(); ++i) {
        left = std::min(left, decoded.X[i]);
        right = std::max(right, decoded.X[i]);
        top = std::min(top, decoded.Y[i]);
        bottom = std::max(bottom, decoded.Y[i]);
    }
    aBox = MakeDoubleRect(left, top, right, bottom);
    return true;
}

void TOutlineBase::BuildWaitingRecord() const {
    const std::lock_guard<std::mutex> guard(WaitingRecordLock(this));
    if (!fRecordWaits.load(std::memory_order_acquire)) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(fRecord.Glyf->constData());
    TByteReader reader(bytes + fRecord.Start, fRecord.Length);
    TSimpleRecord& decoded = SimpleScratch();
    DecodeSimpleGlyf(reader, fRecord.GlyphId, true, decoded);
    if (decoded.InstructionLength > 0)
        fInstructions = reader.At(decoded.InstructionsAt, decoded.InstructionLength)
                            .Bytes(decoded.InstructionLength);
    // Built without announcing anything: to every reader the outline has
    // looked like this since the import.
    std::function<void(TOutlineElements*)> onChange = std::move(fElements->OnChange);
    fElements->OnChange = nullptr;
    AddDecodedContours(*fElements, decoded.EndPts, decoded.Flags, decoded.X.data(),
                       decoded.Y.data());
    fElements->OnChange = std::move(onChange);
    // The element lists are filled on their first read; filled here, under the
    // lock, no two threads fill them at once after the outline is handed out.
    fElements->OutlineContours();
    fRecord = {};
    fRecordWaits.store(false, std::memory_order_release);
}

void TOutlineBase::ReadCompositeGlyf(TByteReader& aReader) {
    const int16_t xMin = aReader.I16(), yMin = aReader.I16();
    const int16_t xMax = aReader.I16(), yMax = aReader.I16();
    fBoundingBoxPoint = MakeDoubleRect(xMin, yMin, xMax, yMax);
    uint16_t flags = 0;
    do {
        flags = aReader.U16();
        const uint16_t glyphIndex = aReader.U16();
        if (aReader.Cut()) return;
        TCompositeMember* member = fElements->AddComponent()->CompositeMember();
        member->AreXYValues = false;
        member->GlyphIndexOrg = glyphIndex;
        int32_t arg1 = 0, arg2 = 0;
        if (flags & ARG_1_AND_2_ARE_WORDS) {
            const uint16_t a = aReader.U16(), b = aReader.U16();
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
        if (flags & WE_HAVE_A_SCALE) {
            member->xScale = member->yScale = F2Dot14ToDouble(aReader.I16());
        } else if (flags & WE_HAVE_AN_X_AND_Y_SCALE) {
            member->xScale = F2Dot14ToDouble(aReader.I16());
            member->yScale = F2Dot14ToDouble(aReader.I16());
        } else if (flags & WE_HAVE_A_TWO_BY_TWO) {
            member->xScale = F2Dot14ToDouble(aReader.I16());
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
    } while ((flags & MORE_COMPONENTS) && !aReader.Cut());
    if (aReader.Cut()) return;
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
    WriteComposite(StreamData, false, false, true);
}

void TOutlineBase::WriteSimpleGlyf(TStream& aStream, bool aHasOverlap, bool aIncludeHinting) {
    const TOutlineContourRefs& contours = Loaded().OutlineContours();
    if (contours.Count() > 0x7FFF)
        RaiseFontExceptionFmt(QStringLiteral("%d contours do not fit a glyf record"),
                              {int64_t(contours.Count())});
    const int64_t total = NumberOfPoints();
    if (total > 0xFFFF)
        RaiseFontExceptionFmt(QStringLiteral("%d points do not fit a glyf record"), {total});
    const QByteArray& instructions =
        aIncludeHinting && !fInstructions.isEmpty() ? fInstructions : QByteArray();
    if (instructions.size() > 0xFFFF)
        RaiseFontExceptionFmt(QStringLiteral("%d bytes of instructions do not fit a glyf record"),
                              {int64_t(instructions.size())});

    // The arrays of one record, kept by the thread for the next one: a font
    // writes thousands of records.
    struct TScratch {
        std::vector<int32_t> X, Y;
        std::vector<uint8_t> Flags, YData, Record;
    };
    thread_local TScratch scratch;
    const size_t points = size_t(total);
    scratch.X.resize(points);
    scratch.Y.resize(points);
    scratch.Flags.resize(points);
    int32_t* const xs = scratch.X.data();
    int32_t* const ys = scratch.Y.data();
    uint8_t* const flags = scratch.Flags.data();
    std::vector<uint16_t> endPts;
    endPts.reserve(contours.size());

    // The coordinates written and their box, so that box, points and the side
    // bearing written beside them agree.
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    size_t n = 0;
    for (const TContour* contour : contours) {
        if (contour->Count() == 0) RaiseListIndexError(0);
        for (const TTrueTypePoint* p : *contour) {
            xs[n] = GlyfCoordinate(p->Coordinate.X);
            ys[n] = GlyfCoordinate(p->Coordinate.Y);
            flags[n] = p->OnCurve ? kOnCurve : 0;
            ++n;
        }
        endPts.push_back(uint16_t(n - 1));
    }
    if (points > 0) {
        xMin = xMax = xs[0];
        yMin = yMax = ys[0];
        for (size_t i = 1; i < points; ++i) {
            xMin = std::min(xMin, xs[i]);
            xMax = std::max(xMax, xs[i]);
            yMin = std::min(yMin, ys[i]);
            yMax = std::max(yMax, ys[i]);
        }
    }

    // The record is assembled in one buffer: header, end points and
    // instructions, then flags (at most one byte each), then the x and y
    // deltas (at most two bytes each). The x deltas are written behind the
    // largest possible flag area and the y deltas apart; both move up later.
    const size_t head = 10 + 2 * endPts.size() + 2 + size_t(instructions.size());
    if (scratch.Record.size() < head + 5 * points) scratch.Record.resize(head + 5 * points);
    if (scratch.YData.size() < 2 * points) scratch.YData.resize(2 * points);
    uint8_t* const record = scratch.Record.data();
    uint8_t* out = record;
    auto put16 = [&out](int32_t aValue) {
        out[0] = uint8_t(uint16_t(aValue) >> 8);
        out[1] = uint8_t(aValue);
        out += 2;
    };
    put16(int32_t(contours.Count()));
    put16(xMin);
    put16(yMin);
    put16(xMax);
    put16(yMax);
    for (uint16_t e : endPts)
        put16(e);
    put16(int32_t(instructions.size()));
    if (!instructions.isEmpty()) {
        std::memcpy(out, instructions.constData(), size_t(instructions.size()));
        out += instructions.size();
    }

    uint8_t* const xStart = out + points;
    uint8_t* xOut = xStart;
    uint8_t* const yStart = scratch.YData.data();
    uint8_t* yOut = yStart;
    // Most deltas fit a byte; those take no branch. A zero delta writes a
    // byte that the next one overwrites.
    const auto encode = [](int32_t aDelta, uint8_t aShort, uint8_t aSame, uint8_t& aFlag,
                           uint8_t*& aOut) {
        const uint32_t magnitude = uint32_t(aDelta < 0 ? -aDelta : aDelta);
        if (magnitude <= 255) [[likely]] {
            aFlag |= aDelta == 0 ? aSame : aDelta > 0 ? uint8_t(aShort | aSame) : aShort;
            *aOut = uint8_t(magnitude);
            aOut += aDelta != 0;
        } else {
            const int16_t d = CheckedInt16(aDelta, "Point distance");
            *aOut++ = uint8_t(uint16_t(d) >> 8);
            *aOut++ = uint8_t(uint16_t(d) & 0xFF);
        }
    };
    int32_t prevX = 0, prevY = 0;
    for (size_t i = 0; i < points; ++i) {
        uint8_t flag = flags[i];
        encode(xs[i] - prevX, kXShort, kXSame, flag, xOut);
        encode(ys[i] - prevY, kYShort, kYSame, flag, yOut);
        flags[i] = flag;
        prevX = xs[i];
        prevY = ys[i];
    }
    if (aHasOverlap && points > 0) flags[0] |= kOverlapSimple;

    for (size_t i = 0; i < points;) {
        const uint8_t flag = flags[i];
        size_t run = 1;
        while (i + run < points && flags[i + run] == flag && run < 256)
            ++run;
        if (run == 1) {
            *out++ = flag;
        } else {
            *out++ = uint8_t(flag | kRepeat);
            *out++ = uint8_t(run - 1);
        }
        i += run;
    }
    const size_t xLength = size_t(xOut - xStart);
    std::memmove(out, xStart, xLength);
    out += xLength;
    const size_t yLength = size_t(yOut - yStart);
    std::memcpy(out, yStart, yLength);
    out += yLength;
    aStream.WriteBuffer(record, int64_t(out - record));
}

void TOutlineBase::WriteComposite(TStream& aStream, bool aHeader, bool aHasOverlap,
                                  bool aIncludeHinting) {
    const bool hasInstructions = aIncludeHinting && !fInstructions.isEmpty();
    const TOutlineComponents& members = Loaded().OutlineComponents();
    if (aHeader) {
        // The box of the decomposed points, whole units outward.
        TOutlineContours decomposed;
        Loaded().Decompose(decomposed);
        const TDoubleRect box = decomposed.CalculateContourGlyfBoundings();
        WriteInt16BE(aStream, -1);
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
            if (!IsInt8(arg1) || !IsInt8(arg2)) flags |= ARG_1_AND_2_ARE_WORDS;
        } else {
            // Still placed by point matching: the point numbers travel as they are.
            arg1 = member->Match1;
            arg2 = member->Match2;
            if (arg1 > 0xFF || arg2 > 0xFF) flags |= ARG_1_AND_2_ARE_WORDS;
        }
        if (member->UseRound) flags |= ROUND_XY_TO_GRID;
        const bool no2x2 = SameValueE7(member->scale01, 0) && SameValueE7(member->scale10, 0);
        if (!no2x2)
            flags |= WE_HAVE_A_TWO_BY_TWO;
        else if (!(SameValueE7(member->xScale, 1) && SameValueE7(member->yScale, 1)))
            flags |= SameValueE7(member->xScale, member->yScale) ? WE_HAVE_A_SCALE
                                                                 : WE_HAVE_AN_X_AND_Y_SCALE;
        if (i < members.Count() - 1)
            flags |= MORE_COMPONENTS;
        else if (aHeader ? hasInstructions : !fInstructions.isEmpty())
            flags |= WE_HAVE_INSTRUCTIONS;
        if (member->UseMetrics) flags |= USE_MY_METRICS;
        if (i == 0 && aHasOverlap) flags |= OVERLAP_COMPOUND;
        if (member->ScaledComponentOffset) flags |= SCALED_COMPONENT_OFFSET;
        if (member->UnscaledComponentOffset) flags |= UNSCALED_COMPONENT_OFFSET;

        WriteUInt16BE(aStream, flags);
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
