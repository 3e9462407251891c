// Two-shape operations against the reference implementation
// (python3-booleanoperations): the areas of the results agree within 0.1 %.
// Both areas are measured by fontTools' AreaPen on the contours as drawn.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <random>

#include "outline/boolean/BooleanTestSupport.h"
#include "outline/boolean/ContoursMSI.h"
#include "support/TestSupport.h"

using namespace qm;
using namespace qm::test;

namespace {

// Reads the cases as JSON from standard input and prints one pair [theirs, ours] per case, in the
// same order. sys.argv[1] is the directory that holds reference_contours. In as_points an on-curve
// point ends a line if the point before it is on the curve too, and otherwise a quadratic curve;
// for the first point, index -1 wraps round to the last. The absolute value is taken of the whole
// sum, so holes still subtract while the direction of the result does not matter.
const char* const kScript = R"PY(
import json, sys
from booleanOperations import BooleanOperationManager as BOM
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.pointPen import PointToSegmentPen, AbstractPointPen
sys.path.insert(0, sys.argv[1])
from reference_contours import Contour

class Recorder(AbstractPointPen):
    def __init__(self):
        self.contours = []
    def beginPath(self, identifier=None, **kw):
        self.contours.append([])
    def endPath(self):
        pass
    def addPoint(self, pt, segmentType=None, smooth=False, name=None, identifier=None, **kw):
        self.contours[-1].append((pt, segmentType))
    def addComponent(self, *a, **kw):
        pass

def area_of_points(contours):
    pen = AreaPen()
    point_pen = PointToSegmentPen(pen)
    for c in contours:
        point_pen.beginPath()
        for pt, kind in c:
            point_pen.addPoint(pt, segmentType=kind)
        point_pen.endPath()
    return abs(pen.value)

def as_points(contour):
    out = []
    for i, (x, y, on) in enumerate(contour):
        kind = None if not on else ("line" if contour[i - 1][2] else "qcurve")
        out.append(((x, y), kind))
    return out

results = []
for case in json.load(sys.stdin):
    a, b = Contour(case["a"]), Contour(case["b"])
    rec = Recorder()
    if case["op"] == "union":
        BOM.union([a, b], rec)
    elif case["op"] == "intersection":
        BOM.intersection([a], [b], rec)
    else:
        BOM.xor([a], [b], rec)
    theirs = area_of_points(rec.contours)
    ours = area_of_points([as_points(c) for c in case["ours"]])
    results.append([theirs, ours])
print(json.dumps(results))
)PY";

// One [x, y, on] triple per point, in contour order, which is how as_points in the script unpacks
// it.
QJsonArray PointsOf(const TContour& aContour) {
    QJsonArray points;
    for (const TTrueTypePoint* p : aContour)
        points.append(QJsonArray{p->Coordinate.X, p->Coordinate.Y, p->OnCurve});
    return points;
}

struct TPairCase {
    const char* Name;
    std::function<TShape()> Make;
};

// Each shape must have exactly two contours, as the test sends shape[0] and shape[1]. They must
// also run the same way: in opposite directions the overlap would have winding 0 and drop out of
// our intersection, while the reference gets the two as separate operands.
std::vector<TPairCase> Pairs() {
    return {
        {"crossing squares",
         [] { return Shape(Rectangle(0, 0, 400, 400), Rectangle(200, 150, 600, 550)); }},
        {"circle and square",
         [] { return Shape(Circle(0, 0, 300), Rectangle(-100, -400, 500, 100)); }},
        {"two circles", [] { return Shape(Circle(0, 0, 300), Circle(250, 100, 200, 12)); }},
        {"star and circle", [] { return Shape(Star(0, 0, 400, 160, 7), Circle(100, 50, 250)); }},
        {"two stars",
         [] { return Shape(Star(0, 0, 400, 160, 9), Star(50, -30, 380, 200, 6, 0.4)); }},
        {"blobs",
         [] {
             // Make runs once per operation; seeding here gives all three the same blobs.
             std::mt19937 random(3);
             return Shape(Blob(random, 0, 0, 400, 11, true), Blob(random, 200, 100, 350, 13, true));
         }},
        {"square inside circle",
         [] { return Shape(Circle(0, 0, 400), Rectangle(-100, -100, 100, 100)); }},
        {"shared edge",
         [] { return Shape(Rectangle(0, 0, 300, 300), Rectangle(300, 0, 600, 300)); }},
        {"partly shared edge",
         [] { return Shape(Rectangle(0, 0, 300, 300), Rectangle(300, 100, 600, 500)); }},
        {"tangent circles",
         [] { return Shape(Circle(0, 0, 200), Circle(400, 0, 200, 8, true, kPi)); }},
    };
}

TEST(BooleanOracle, AreasAgreeWithTheReferenceImplementation) {
    QM_REQUIRE_PYTHON_MODULE("booleanOperations");
    // cases and names grow together, and the script keeps the order, so index i means the same
    // case in cases, names and areas.
    QJsonArray cases;
    std::vector<std::string> names;
    for (const TPairCase& pair : Pairs()) {
        for (TMSIOperation operation : {opUnion, opIntersection, opExclusion}) {
            const TShape shape = pair.Make();
            TOutlineContours source;
            // The operation works on a copy, which may lose redundant points; the reference gets
            // the points of the untouched shape.
            CopyInto(shape, source);
            TContourMSIManager manager(bcQuadraticTTF, 0, CountingClock(1000));
            ASSERT_TRUE(manager.OverlapAdd(source, operation)) << pair.Name;
            QJsonArray ours;
            for (qsizetype c = 0; c < manager.OutlineContours().Count(); ++c)
                ours.append(PointsOf(*manager.OutlineContours()[c]));
            // These words are the script's interface: it tests for "union" and "intersection" and
            // takes anything else as xor.
            const char* op = operation == opUnion          ? "union"
                             : operation == opIntersection ? "intersection"
                                                           : "xor";
            cases.append(QJsonObject{{"op", op},
                                     {"a", PointsOf(*shape[0])},
                                     {"b", PointsOf(*shape[1])},
                                     {"ours", ours}});
            names.push_back(std::string(pair.Name) + " " + op);
        }
    }
    // All 30 cases, ten pairs by three operations, go through one run, so Python and its modules
    // are loaded once.
    const ProcessResult run =
        RunPython(QString::fromLatin1(kScript), {QStringLiteral(QM_SOURCE_DIR "/tools")},
                  QJsonDocument(cases).toJson(QJsonDocument::Compact));
    ASSERT_EQ(run.ExitCode, 0) << run.StdErr.toStdString();
    const QJsonArray areas = QJsonDocument::fromJson(run.StdOut).array();
    // Must hold before the loop: an answer that is not valid JSON gives an empty array, and the
    // loop would then pass without comparing anything.
    ASSERT_EQ(areas.size(), cases.size());
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const double theirs = areas[i].toArray()[0].toDouble();
        const double ours = areas[i].toArray()[1].toDouble();
        // The crossing squares overlap in 200 x 250 = 50000, which allows a difference of 50.
        // Where the reference area is 0, as for the intersection of squares that share an edge,
        // just the 1e-6 is left, so our result must be practically empty as well.
        EXPECT_NEAR(ours, theirs, 0.001 * theirs + 1e-6) << names[size_t(i)];
    }
}

}  // namespace
