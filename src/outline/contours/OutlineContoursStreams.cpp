// The two byte records of a contour and its SVG path text.
#include <cstdint>
#include <limits>
#include <memory>

#include "fontdata/StreamPrimitives.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// A record's point count is checked against what the stream still holds, so a
// damaged count never allocates more than the stream could fill.
void CheckPointsFit(TStream& aStream, int64_t aCount, int64_t aRecordSize) {
    if (aCount > aStream.Remaining() / aRecordSize)
        throw EReadError(QString::fromLatin1(SReadError));
}

}  // namespace

void TContour::SaveToProjectStream(TStream& StreamData) const {
    WriteUInt16BE(StreamData, uint16_t(BezierCurve()));
    WriteByte(StreamData, fClosed ? 1 : 0);
    WriteUInt32BE(StreamData, uint32_t(Count()));
    for (const TTrueTypePoint* point : *this)
        point->SaveToProjectStream(StreamData);
}

void TContour::LoadFromProjectStream(TStream& StreamData, uint32_t aVersion) {
    Clear();
    SetBezierCurveField(TBezierCurve(ReadUInt16BE(StreamData) & 0xFF));
    // A stream that ends before the closed byte leaves Closed as it was.
    if (aVersion > 2 && StreamData.Remaining() > 0) fClosed = ReadByte(StreamData) != 0;
    const int32_t count = int32_t(ReadUInt32BE(StreamData));
    if (count <= 0) return;
    CheckPointsFit(StreamData, count, TTrueTypePoint::kProjectStreamSize);
    for (int32_t i = 0; i < count; ++i) {
        auto point = std::make_unique<TTrueTypePoint>();
        point->LoadFromProjectStream(StreamData);
        AddOwned(std::move(point));
    }
}

void TContour::SaveToStream(TStream& StreamData) const {
    // The record keeps 16 bits of the count; a longer contour would leave the
    // points beyond that count in the stream as garbage for the next reader.
    if (Count() > std::numeric_limits<uint16_t>::max())
        throw EWriteError(QStringLiteral("Contour with %1 points exceeds the record limit of 65535")
                              .arg(Count()));
    WriteUInt16BE(StreamData, uint16_t(BezierCurve()));
    WriteByte(StreamData, fClosed ? 1 : 0);
    WriteUInt16BE(StreamData, uint16_t(Count()));
    for (const TTrueTypePoint* point : *this)
        point->SaveToStream(StreamData);
}

void TContour::LoadFromStream(TStream& StreamData) {
    Clear();
    SetBezierCurveField(TBezierCurve(ReadUInt16BE(StreamData) & 0xFF));
    if (StreamData.Remaining() > 0) fClosed = ReadByte(StreamData) != 0;
    const uint16_t count = ReadUInt16BE(StreamData);
    CheckPointsFit(StreamData, count, TTrueTypePoint::kStreamSize);
    for (uint16_t i = 0; i < count; ++i) {
        auto point = std::make_unique<TTrueTypePoint>();
        point->LoadFromStream(StreamData);
        AddOwned(std::move(point));
    }
}

// --- SVG path data ---------------------------------------------------------------------------

namespace {

// Whole numbers only, so the text never depends on locale or float formatting.
class TPathWriter {
public:
    explicit TPathWriter(QString& aText) : fText(aText) {}

    void Number(int64_t aValue, bool aSeparated) {
        if (aSeparated && aValue >= 0) fText += QLatin1Char(' ');
        fText += QString::number(aValue);
    }
    // Offsets of aPoints from the segment start, behind the command letter
    // unless the previous segment had the same command.
    void Command(QLatin1Char aLetter, TSegmentType aType, const TCoordinatePoint& aStart,
                 std::initializer_list<TCoordinatePoint> aPoints) {
        const int64_t sx = Round(aStart.X);
        const int64_t sy = Round(aStart.Y);
        const bool continued = fPrevious == aType;
        if (!continued) fText += aLetter;
        bool first = true;
        for (const TCoordinatePoint& point : aPoints) {
            Number(Round(point.X) - sx, !(first && !continued));
            Number(Round(point.Y) - sy, true);
            first = false;
        }
        fPrevious = aType;
    }

private:
    QString& fText;
    TSegmentType fPrevious = stUndefined;
};

}  // namespace

QString TContour::ToPath(bool aSingleLine) const {
    (void)aSingleLine;
    QString text;
    TPathWriter writer(text);
    bool delivered = false;
    IterateSegments([&](const TContourSegment& s) {
        if (!delivered) {
            text += QLatin1Char('M');
            writer.Number(Round(s.fPoint1.X), false);
            writer.Number(Round(s.fPoint1.Y), true);
            delivered = true;
        }
        switch (s.SegmentType) {
            case stLine:
                if (!fClosed && s.fIsLast) break;
                writer.Command(QLatin1Char('l'), stLine, s.fPoint1, {s.fPoint2});
                break;
            case stQuadratic:
                writer.Command(QLatin1Char('q'), stQuadratic, s.fPoint1, {s.fPoint2, s.fPoint3});
                break;
            case stCubic:
                writer.Command(QLatin1Char('c'), stCubic, s.fPoint1,
                               {s.fPoint2, s.fPoint3, s.fPoint4});
                break;
            default:
                break;
        }
    });
    if (delivered && fClosed) text += QStringLiteral(" z");
    return text;
}

}  // namespace qm
