/*
 * Checks byte for byte how a contour is written to and read from two record layouts, project and
 * plain, and then how outlines are flattened into device polygons. The helpers build a two-point
 * contour and the bytes expected for it in either layout. The record tests write, rewind and read
 * back, or feed handmade bytes with unusual flags, short data or extreme coordinates. The polygon
 * tests use no streams and work on contours built in place.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>
#include <limits>
#include <memory>

#include "outline/PolyPolygon.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

QByteArray Hex(const char* aText) {
    return QByteArray::fromHex(QByteArray(aText).replace(' ', ""));
}

std::unique_ptr<TContour> Example() {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    contour->AddNewPointDouble(1, 2, true);
    contour->AddNewPointDouble(3.5, -4, false);
    return contour;
}

// The doubles of the example, little-endian.
constexpr const char* kOne = "000000000000F03F";
constexpr const char* kTwo = "0000000000000040";
constexpr const char* kThreeHalf = "0000000000000C40";
constexpr const char* kMinusFour = "00000000000010C0";

// Project layout: a two-byte kind, the closed byte, a four-byte count, then for each point a
// two-byte on-curve word before X and Y. The integers are big-endian although the doubles are
// little-endian. Two points give 7 + 2 * 18 = 43 bytes.
QByteArray ProjectExample() {
    return Hex("0000 01 00000002") + Hex("0001") + Hex(kOne) + Hex(kTwo) + Hex("0000") +
           Hex(kThreeHalf) + Hex(kMinusFour);
}

// Plain layout: the count has only two bytes, and the on-curve flag is a single byte after the
// coordinates, so two points give 5 + 2 * 17 = 39 bytes.
QByteArray PlainExample() {
    return Hex("0000 01 0002") + Hex(kOne) + Hex(kTwo) + Hex("01") + Hex(kThreeHalf) +
           Hex(kMinusFour) + Hex("00");
}

struct Expected {
    double X;
    double Y;
    bool On;
};

void ExpectPoints(const TContour& aContour, std::initializer_list<Expected> aPoints) {
    ASSERT_EQ(aContour.Count(), qsizetype(aPoints.size()));
    qsizetype k = 0;
    for (const Expected& e : aPoints) {
        EXPECT_EQ(aContour[k]->Coordinate.X, e.X);
        EXPECT_EQ(aContour[k]->Coordinate.Y, e.Y);
        EXPECT_EQ(aContour[k]->OnCurve, e.On);
        ++k;
    }
}

}  // namespace

TEST(ContourRecords, ProjectRecordIsByteExact) {
    TMemoryStream stream;
    Example()->SaveToProjectStream(stream);
    EXPECT_EQ(stream.Bytes(), ProjectExample());

    // Starts as cubic and open, the opposite of the record, so the checks below fail if the reader
    // leaves either value alone.
    TContour read(bcCubicCFF);
    read.SetClosed(false);
    stream.SetPosition(0);
    // The second argument is the project version; 10 has the closed byte, unlike version 2 further
    // down.
    read.LoadFromProjectStream(stream, 10);
    EXPECT_EQ(read.BezierCurve(), bcQuadraticTTF);
    EXPECT_TRUE(read.Closed());
    ExpectPoints(read, {{1, 2, true}, {3.5, -4, false}});
    // The reader must use up exactly its own record, or whatever follows it in a stream would be
    // read from the wrong place.
    EXPECT_EQ(stream.Remaining(), 0);
}

TEST(ContourRecords, PlainRecordIsByteExact) {
    TMemoryStream stream;
    Example()->SaveToStream(stream);
    EXPECT_EQ(stream.Bytes(), PlainExample());

    TContour read(bcCubicCFF);
    stream.SetPosition(0);
    read.LoadFromStream(stream);
    EXPECT_EQ(read.BezierCurve(), bcQuadraticTTF);
    ExpectPoints(read, {{1, 2, true}, {3.5, -4, false}});
}

TEST(ContourRecords, OldProjectsHaveNoClosedByte) {
    // Version 2: the count follows the kind directly; Closed stays as it was.
    TMemoryStream stream(Hex("0001 00000001 0001") + Hex(kOne) + Hex(kTwo));
    TContour read(bcQuadraticTTF);
    read.SetClosed(false);
    read.LoadFromProjectStream(stream, 2);
    EXPECT_EQ(read.BezierCurve(), bcCubicCFF);
    EXPECT_FALSE(read.Closed());
    ExpectPoints(read, {{1, 2, true}});
}

TEST(ContourRecords, OnCurveValuesAsStored) {
    // Project points are on-curve only for the word 1; plain points for any non-zero byte.
    TMemoryStream project(Hex("0000 00 00000001 0002") + Hex(kOne) + Hex(kTwo));
    TContour a(bcQuadraticTTF);
    a.LoadFromProjectStream(project, 10);
    ExpectPoints(a, {{1, 2, false}});
    EXPECT_FALSE(a.Closed());

    // Both flags are non-zero but not 1: 07 for closed and 02 for on-curve. The contour is opened
    // before reading, so Closed() can become true only through the record.
    TMemoryStream plain(Hex("0000 07 0001") + Hex(kOne) + Hex(kTwo) + Hex("02"));
    TContour b(bcQuadraticTTF);
    b.SetClosed(false);
    b.LoadFromStream(plain);
    ExpectPoints(b, {{1, 2, true}});
    EXPECT_TRUE(b.Closed());
}

TEST(ContourRecords, CountsAndShortStreams) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Project;
        qsizetype Points;
        bool Raises;
    };
    // An empty stream, or a plain record cut before its count, gives no points and no error. Once
    // a positive count is known, too few bytes for it raise EReadError; a negative project count
    // reads as 0.
    const Case cases[] = {
        {"project count 0", Hex("0000 01 00000000"), true, 0, false},
        {"project negative count", Hex("0000 01 FFFFFFFF"), true, 0, false},
        {"project empty stream", QByteArray(), true, 0, false},
        {"project count beyond the stream", Hex("0000 01 7FFFFFFF 0001"), true, 0, true},
        {"project record cut short", Hex("0000 01 00000002") + Hex("0001") + Hex(kOne), true, 0,
         true},
        {"plain empty stream", QByteArray(), false, 0, false},
        {"plain cut before the count", Hex("0000 01"), false, 0, false},
        {"plain count beyond the stream", Hex("0000 01 FFFF") + Hex(kOne), false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream stream(c.Bytes);
        TContour contour(bcQuadraticTTF);
        // An old point that must be gone after a successful read, even when the record holds no
        // points.
        contour.AddNewPointDouble(9, 9, true);
        const auto read = [&]() {
            if (c.Project)
                contour.LoadFromProjectStream(stream, 10);
            else
                contour.LoadFromStream(stream);
        };
        if (c.Raises) {
            EXPECT_THROW(read(), EReadError);
        } else {
            read();
            EXPECT_EQ(contour.Count(), c.Points);
            EXPECT_EQ(contour.BezierCurve(), bcQuadraticTTF);
        }
    }
}

TEST(ContourRecords, CoordinatesOutsideTheOutlineBoundAreRefused) {
    // Copies the double as it lies in memory, which matches the stored order on a little-endian
    // machine.
    const auto le = [](double aValue) {
        QByteArray bytes(8, '\0');
        std::memcpy(bytes.data(), &aValue, 8);
        return bytes;
    };
    // The bound of 1e6 is inclusive on both sides. NaN needs its own case because ordered
    // comparisons with it are false, so a check of the form value > limit would let it through.
    const struct {
        double Value;
        bool Accepted;
    } cases[] = {
        {1e6, true},
        {-1e6, true},
        {1e6 + 1, false},
        {-9e18, false},
        {9e18, false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        for (const bool asY : {false, true}) {
            const QByteArray x = asY ? Hex(kOne) : le(c.Value);
            const QByteArray y = asY ? le(c.Value) : Hex(kTwo);
            const QByteArray records[] = {
                Hex("0000 01 0002") + x + y + Hex("01") + Hex(kOne) + Hex(kTwo) + Hex("01"),
                Hex("0000 01 00000002") + Hex("0001") + x + y + Hex("0001") + Hex(kOne) + Hex(kTwo),
            };
            for (int project = 0; project < 2; ++project) {
                TMemoryStream stream(records[project]);
                TContour contour(bcQuadraticTTF);
                const auto read = [&]() {
                    if (project)
                        contour.LoadFromProjectStream(stream, 10);
                    else
                        contour.LoadFromStream(stream);
                };
                if (c.Accepted) {
                    read();
                    ASSERT_EQ(contour.Count(), 2);
                    // What the reader accepts, the path writer handles.
                    EXPECT_FALSE(contour.ToPath(true).isEmpty());
                } else {
                    EXPECT_THROW(read(), EReadError) << c.Value << " project " << project;
                }
            }
        }
    }
}

// Of the kind word 0107 only 07 remains, and it is kept although it is neither of the two kinds
// used elsewhere here. The count is 0, so no point has to be read under that kind.
TEST(ContourRecords, KindIsKeptAsItsLowByte) {
    TMemoryStream stream(Hex("0107 01 0000"));
    TContour contour(bcQuadraticTTF);
    contour.LoadFromStream(stream);
    EXPECT_EQ(int(contour.BezierCurve()), 7);
}

TEST(ContourRecords, PlainWriterRefusesCountsItCannotStore) {
    TContour contour(bcQuadraticTTF);
    for (int k = 0; k < 65536; ++k)
        contour.AddNewPointDouble(k, 0, true);
    TMemoryStream stream;
    EXPECT_THROW(contour.SaveToStream(stream), EWriteError);
    // The refusal must come before the first byte is written, or a partial record would stay in
    // the stream.
    EXPECT_EQ(stream.Size(), 0);
    // One point fewer gives 65535, the largest two-byte count; the record then takes 5 + 17 *
    // 65535 = 1114100 bytes.
    contour.Delete(0);
    contour.SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 5 + 17 * 65535);
}

TEST(ContourRecords, PointRecordsKeepFlags) {
    // Begins off-curve with a flag set. The record holds no flags, so reading replaces the
    // on-curve state and the coordinates but must leave ttpfSelected.
    TTrueTypePoint point({0, 0}, false, TTrueTypePointFlags{ttpfSelected});
    TMemoryStream stream(Hex("0001") + Hex(kOne) + Hex(kTwo));
    point.LoadFromProjectStream(stream);
    EXPECT_TRUE(point.OnCurve);
    EXPECT_EQ(point.Coordinate.X, 1);
    EXPECT_TRUE(point.Flags.Contains(ttpfSelected));
}

// --- Polygon flattening ------------------------------------------------------------------------

TEST(PolyPolyGon, FlattensAndTransforms) {
    TContour square(bcQuadraticTTF);
    for (const auto& [x, y] : {std::pair{0, 0}, {0, 10}, {10, 10}, {10, 0}})
        square.AddNewPoint(x, y, true);
    TPolyPolyGon polygon;
    polygon.Origin = {100, 200};
    polygon.Scale = 2;
    polygon.OffsetX = 1;
    polygon.AddOutlines(square, 1);
    ASSERT_EQ(polygon.NumberOfContours, 1);
    ASSERT_EQ(polygon.NumberOfPoints, 4);
    // Device y grows downwards.
    EXPECT_EQ(polygon.PolysArray[0], (TPoint{102, 200}));
    // The offset is added before scaling and y is subtracted from the origin: (0, 10) becomes x =
    // 100 + (0 + 1) * 2 = 102 and y = 200 - 10 * 2 = 180.
    EXPECT_EQ(polygon.PolysArray[1], (TPoint{102, 180}));
    EXPECT_EQ(polygon.PolysArray[3], (TPoint{122, 200}));
    EXPECT_EQ(polygon.PolyCountsArray, std::vector<int32_t>{4});
    // Repeats the first vertex at the end, which raises both the total and the contour's own count
    // from 4 to 5.
    polygon.CloseOutline();
    EXPECT_EQ(polygon.NumberOfPoints, 5);
    EXPECT_EQ(polygon.PolyCountsArray, std::vector<int32_t>{5});
    EXPECT_EQ(polygon.PolysArray[4], polygon.PolysArray[0]);
    polygon.Clear();
    EXPECT_EQ(polygon.NumberOfPoints, 0);
    EXPECT_EQ(polygon.NumberOfContours, 0);
}

TEST(PolyPolyGon, ShortCurvesAddTheirStartOnly) {
    // One curve shorter than a device unit at this scale: only its start.
    TContour tiny(bcQuadraticTTF);
    tiny.AddNewPointDouble(0, 0, true);
    tiny.AddNewPointDouble(0.2, 0.4, false);
    tiny.AddNewPointDouble(0.4, 0, true);
    TPolyPolyGon polygon;
    polygon.AddOutlines(tiny, 1);
    // Start of the curve, then the closing line's start (the curve's end).
    EXPECT_EQ(polygon.NumberOfPoints, 2);

    // The same curve a thousand times larger is divided.
    tiny.TransMatrix(MakeMatrix(0, 0, 1000, 1000, 0, 0));
    TPolyPolyGon large;
    large.AddOutlines(tiny, 1);
    // The curve is now 400 units wide and 200 high. Device y is negated, so its vertices lie
    // between -200 and 0, which the loop below relies on.
    EXPECT_GT(large.NumberOfPoints, 10);
    // Every vertex lies on the curve or the base line.
    for (int32_t k = 0; k < large.NumberOfPoints; ++k)
        EXPECT_LE(large.PolysArray[size_t(k)].Y, 0);
}

TEST(PolyPolyGon, AllOffCurveContourStartsAtAnImpliedKnot) {
    TContour contour(bcQuadraticTTF);
    contour.AsEllipse(0, 0, 100, 100);
    TContour offOnly(bcQuadraticTTF);
    // Copies only the control points; the knots between them are then implied at the midpoints, as
    // TrueType defines.
    for (const TTrueTypePoint* point : contour)
        if (!point->OnCurve) offOnly.AddCopy(*point);
    TPolyPolyGon polygon;
    polygon.AddOutlines(offOnly, 1);
    ASSERT_EQ(polygon.NumberOfContours, 1);
    for (int32_t k = 0; k < polygon.NumberOfPoints; ++k) {
        const TPoint& p = polygon.PolysArray[size_t(k)];
        EXPECT_NEAR(std::hypot(p.X, p.Y), 100, 9) << k;
    }
}

TEST(PolyPolyGon, BoundingRectInFontOrientation) {
    TContour arch(bcQuadraticTTF);
    arch.AddNewPointDouble(0.5, 0, true);
    // The control point at y = 100 does not count for the box: the curve peaks at t = 0.5 with (0
    // + 2 * 100 + 0) / 4 = 50.
    arch.AddNewPointDouble(50, 100, false);
    arch.AddNewPointDouble(100, 0, true);
    TPolyPolyGon polygon;
    const TDoubleRect box = polygon.CalculateBoundingRect(arch);
    // Unrounded points; the arch reaches y = 50.
    EXPECT_NEAR(box.Left, 0.5, 1e-9);
    EXPECT_NEAR(box.Right, 100, 1e-9);
    EXPECT_NEAR(box.Top, 0, 1e-9);
    // Looser than the other sides, because a flattened curve need not have a vertex exactly at its
    // peak.
    EXPECT_NEAR(box.Bottom, 50, 0.01);
    // Measuring must leave no points behind in the polygon.
    EXPECT_EQ(polygon.NumberOfPoints, 0);
}
