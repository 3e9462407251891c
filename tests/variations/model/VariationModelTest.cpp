// The variation model: regions chosen for the masters, combined headers, and
// evaluation against fontTools' VariationModel where the interpolation of the
// masters is unique.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "variations/VariationsTestSupport.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/model/FontMetricsModel.h"
#include "variations/model/VariationModel.h"

using namespace qm;
using namespace qm::test;

namespace {

// A stand-in for the glyph kinds: a list of doubles per master, as the
// coordinates of a synthetic outline.
class TTestHeader : public TVarBaseHeader {
public:
    using TVarBaseHeader::TVarBaseHeader;
    // A header counts as useless when each delta is below half a unit: {0.4, -0.4} is, while a
    // single 0.5 makes it worth keeping. An empty list is useless too.
    bool Useless() const override {
        for (double d : Deltas)
            if (std::abs(d) >= 0.5) return false;
        return true;
    }
    // One delta per default value, in the same order; Evaluate indexes this list up to the number
    // of default values.
    std::vector<double> Deltas;
};

// Headers are added as TTestHeader throughout, by AddHeader or by the interpolator below, and the
// static casts in this class rest on that.
class TTestHeaders : public TObjectVarHeaderList {
public:
    explicit TTestHeaders(std::vector<double>* aDefault)
        : TObjectVarHeaderList(nullptr), fValues(aDefault) {}
    TTestHeader* Header(qsizetype i) const { return static_cast<TTestHeader*>(Items(i)); }
    TTestHeader* AddHeader(const TVarTuple& aStart, const TVarTuple& aPeak, const TVarTuple& aEnd,
                           std::vector<double> aDeltas, const TVariationAxes* aAxes = nullptr) {
        auto* header = AddNew<TTestHeader>(aStart, aPeak, aEnd, aAxes);
        header->Deltas = std::move(aDeltas);
        return header;
    }
    // The result is the largest difference between a's deltas and f times b's. With {20.1, 40} for
    // a, {30, 60} for b and f = 2/3 it is 0.1, so a scaled b could stand in for a.
    double DeltaDeviation(qsizetype a, qsizetype b, double f) const override {
        double result = 0;
        for (size_t k = 0; k < Header(a)->Deltas.size(); ++k)
            result = std::max(result, std::abs(Header(a)->Deltas[k] - f * Header(b)->Deltas[k]));
        return result;
    }
    // The sum starts from the default values and adds the deltas of each header times its scalar
    // at aTuple. With no headers the defaults come back unchanged.
    std::vector<double> Evaluate(const TVarTuple& aTuple, bool aAllowExtrapolation) const {
        std::vector<double> result = *fValues;
        for (const TVarBaseHeader* header : *this) {
            const double s = header->CalcAxisScalar(aTuple, aAllowExtrapolation);
            if (SameValueE4(s, 0)) continue;
            const auto& deltas = static_cast<const TTestHeader*>(header)->Deltas;
            for (size_t k = 0; k < result.size(); ++k)
                result[k] += s * deltas[k];
        }
        return result;
    }

private:
    // Not owned, and read at each evaluation, so the vector has to outlive the list. The
    // interpolator points it into its std::map, whose elements stay in place when others are
    // inserted.
    std::vector<double>* fValues;
};

// Connects the base class's walk over the masters to plain lists of doubles. CollectMasters
// creates the header list, AddVariation adds to it master by master, and AfterPrepare combines
// what is there.
class TTestInterpolator : public TGlyphLayerInterpolatorBase {
public:
    TTestInterpolator(const TVariationAxes* aAxes, TFontMasters& aMasters)
        : TGlyphLayerInterpolatorBase(aAxes), fFontMasters(aMasters) {}

    // To be filled before Prepare, with lists of equal length: AddVariation reads as many values
    // of a master as the default has.
    std::map<const TFontMaster*, std::vector<double>> Values;
    std::unique_ptr<TTestHeaders> Headers;

protected:
    TFontMaster* GetDefaultMaster() const override { return fFontMasters.DefaultMaster(); }
    void CollectMasters() override {
        // A new list is made on each call, so headers of an earlier Prepare do not remain. The
        // default's values are taken even when that master is disabled and left out below.
        Headers = std::make_unique<TTestHeaders>(&Values[fFontMasters.DefaultMaster()]);
        for (TFontMaster* master : fFontMasters)
            if (master->Enabled()) fMasters.push_back(master);
    }
    void AddVariation(TFontMaster& aMaster, const TVarTuple& aStart,
                      const TVarTuple& aEnd) override {
        // The prediction comes from the headers added so far, so a delta holds only what the
        // earlier masters do not explain yet. The result therefore depends on the order in which
        // the masters arrive.
        const std::vector<double> prediction = Headers->Evaluate(aMaster.Tuple(), false);
        std::vector<double> deltas;
        for (size_t k = 0; k < prediction.size(); ++k)
            deltas.push_back(Values[&aMaster][k] - prediction[k]);
        auto header = std::make_unique<TTestHeader>(aStart, aMaster.Tuple(), aEnd, fVariationAxes);
        header->Deltas = std::move(deltas);
        // A master that the earlier headers already predict closely enough gets no header.
        if (!header->Useless()) Headers->Add(std::move(header));
    }
    // Combining widens some regions and drops headers, so it waits until all predictions have been
    // made from the regions as they were chosen.
    void AfterPrepare() override { Headers->DoCombineEx(); }

private:
    TFontMasters& fFontMasters;
};

// Axes of the test designs: each -1 .. 0 .. 1 in normalised space.
struct Design {
    TVariationAxes axes;
    // Built with the address of axes, so it has to be declared after it.
    TFontMasters masters{&axes};

    // There must be at least one tuple and at most three axes, since the first tuple sets the axis
    // count and there are three tags.
    explicit Design(const std::vector<std::vector<double>>& aTuples) {
        const char* tags[] = {"wght", "wdth", "opsz"};
        for (size_t i = 0; i < aTuples.front().size(); ++i)
            AddAxis(axes, tags[i], 100, 400, 900);
        axes.RebuildIds();
        for (const auto& values : aTuples) {
            TVarTuple tuple;
            for (double v : values)
                tuple.Add(v);
            TFontMaster* master = masters.AddMaster(tuple);
            // The default is unset only for the first tuple, so the first one listed becomes the
            // default master.
            if (masters.DefaultMaster() == nullptr) masters.SetDefaultMaster(master);
        }
    }
};

struct ModelCase {
    const char* name;
    std::vector<std::vector<double>> tuples;
};

// The default comes first in each design, as Design expects; the order of the others is free, as
// in "one axis", where -1 stands before 0.4.
const ModelCase kUniqueDesigns[] = {
    {"one axis", {{0}, {-1}, {0.4}, {1}}},
    {"axes only", {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, 0.5}, {0, -1}}},
    {"square", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {"three by two", {{0, 0}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
    {"cube",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
};

// Random locations in -1 .. 1, appended to the oracle's input as lines.
std::vector<TVarTuple> RandomLocations(std::mt19937& aRandom, size_t aAxes, int aCount,
                                       QByteArray& aInput) {
    // Callers write the size line and the master lines before they call this, because the script
    // expects the locations last.
    std::uniform_real_distribution<double> coordinate(-1, 1);
    std::vector<TVarTuple> locations;
    for (int n = 0; n < aCount; ++n) {
        TVarTuple tuple;
        for (size_t i = 0; i < aAxes; ++i)
            tuple.Add(coordinate(aRandom));
        for (double t : tuple)
            aInput += Number(t) + ' ';
        aInput += '\n';
        locations.push_back(tuple);
    }
    return locations;
}

}  // namespace

// For "square" the input is "2 4 6", four lines of 2 coordinates and 6 values, then 40 lines of 2
// coordinates. The same numbers go to the interpolator, so both sides solve the same problem.
TEST(VariationModelTest, SyntheticOutlinesMatchFontToolsWhereInterpolationIsUnique) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    std::mt19937 random(20);
    std::uniform_real_distribution<double> value(-500, 1500);
    constexpr int kWidth = 6;
    for (const ModelCase& c : kUniqueDesigns) {
        SCOPED_TRACE(c.name);
        Design design(c.tuples);
        TTestInterpolator interpolator(&design.axes, design.masters);
        const size_t axes = c.tuples.front().size();
        QByteArray input = QByteArray::number(qsizetype(axes)) + ' ' +
                           QByteArray::number(qsizetype(c.tuples.size())) + ' ' +
                           QByteArray::number(kWidth) + '\n';
        for (const TFontMaster* master : design.masters) {
            // The reference creates the master's list in the interpolator, and the inner loop
            // fills it while it writes the oracle's line.
            auto& values = interpolator.Values[master];
            for (double t : master->Tuple())
                input += Number(t) + ' ';
            for (int k = 0; k < kWidth; ++k) {
                values.push_back(value(random));
                input += Number(values.back()) + ' ';
            }
            input += '\n';
        }
        // Prepare reads the values of the masters, so it has to follow the loop that fills them.
        interpolator.Prepare();
        const std::vector<TVarTuple> locations = RandomLocations(random, axes, 40, input);
        const QList<QByteArray> lines = FontTools(kVariationModelScript, input);
        ASSERT_EQ(lines.size(), qsizetype(locations.size()));
        for (size_t n = 0; n < locations.size(); ++n) {
            const std::vector<double> ours = interpolator.Headers->Evaluate(locations[n], false);
            const QList<double> expected = Numbers(lines[qsizetype(n)]);
            for (int k = 0; k < kWidth; ++k)
                EXPECT_NEAR(ours[size_t(k)], expected[k], 1e-6)
                    << locations[n].ToLogString().toStdString();
        }
        for (const TFontMaster* master : design.masters) {
            // A master's deltas are its values minus the prediction at its own location, so
            // evaluating there must return the input apart from rounding.
            const std::vector<double> ours = interpolator.Headers->Evaluate(master->Tuple(), false);
            for (int k = 0; k < kWidth; ++k)
                EXPECT_NEAR(ours[size_t(k)], interpolator.Values[master][size_t(k)], 1e-9);
        }
    }
}

TEST(VariationModelTest, FontMetricsMatchFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> value(-900, 2000);
    std::uniform_real_distribution<double> angle(-20, 5);
    for (const ModelCase& c : kUniqueDesigns) {
        SCOPED_TRACE(c.name);
        Design design(c.tuples);
        const size_t axes = c.tuples.front().size();
        // Every metric, then the extended ascender and italic angle.
        constexpr int kWidth = TVariationMetrics::kCount + 2;
        QByteArray input = QByteArray::number(qsizetype(axes)) + ' ' +
                           QByteArray::number(qsizetype(c.tuples.size())) + ' ' +
                           QByteArray::number(kWidth) + '\n';
        for (TFontMaster* master : design.masters) {
            for (double t : master->Tuple())
                input += Number(t) + ' ';
            for (int32_t i = 0; i < TVariationMetrics::kCount; ++i) {
                master->Metrics().SetValueAt(i, value(random));
                input += QByteArray::number(master->Metrics().ValueAt(i)) + ' ';
            }
            master->MetricsEx().SetAscender(value(random));
            master->MetricsEx().SetItalicAngle(angle(random));
            input += QByteArray::number(master->MetricsEx().Ascender()) + ' ' +
                     Number(master->MetricsEx().ItalicAngle()) + '\n';
        }
        // The metrics were written straight into the masters, so an interpolator built from
        // earlier values has to be dropped before instances are asked for.
        design.masters.InvalidateInstance();
        const std::vector<TVarTuple> locations = RandomLocations(random, axes, 25, input);
        const QList<QByteArray> lines = FontTools(kVariationModelScript, input);
        ASSERT_EQ(lines.size(), qsizetype(locations.size()));
        for (size_t n = 0; n < locations.size(); ++n) {
            TLayerInterpolated layer(locations[n]);
            std::unique_ptr<TMetricsInstance> instance = design.masters.MetricsNeeded(&layer);
            const QList<double> expected = Numbers(lines[qsizetype(n)]);
            // Integer values are the rounded sums, kept in single precision.
            for (int32_t i = 0; i < TVariationMetrics::kCount; ++i)
                EXPECT_NEAR(instance->Metrics().ValueAt(i), expected[i], 0.5 + 1e-3) << i;
            EXPECT_NEAR(instance->MetricsEx().Ascender(), expected[kWidth - 2], 0.5 + 1e-3);
            // The angle is not rounded to a whole number, so it gets a much closer tolerance than
            // the integer metrics.
            EXPECT_NEAR(instance->MetricsEx().ItalicAngle(), expected[kWidth - 1], 1e-4);
        }
        for (TFontMaster* master : design.masters) {
            TLayerInterpolated layer(master->Tuple());
            std::unique_ptr<TMetricsInstance> instance = design.masters.MetricsNeeded(&layer);
            // At a master the comparison can be exact: the small error of the sum vanishes when
            // the value is rounded.
            for (int32_t i = 0; i < TVariationMetrics::kCount; ++i)
                EXPECT_EQ(instance->Metrics().ValueAt(i), master->Metrics().ValueAt(i));
        }
    }
}

// The single header has the deltas {200, 100}. At 1.2 extrapolation gives the scalar 1.2, hence
// 340 and 80; without it the location is past the end of the region, the scalar is 0 and the
// default of 100 remains.
TEST(VariationModelTest, ExtrapolationContinuesTheLastSlope) {
    Design design({{0}, {1}});
    TTestInterpolator interpolator(&design.axes, design.masters);
    interpolator.Values[design.masters[0]] = {100, -40};
    interpolator.Values[design.masters[1]] = {300, 60};
    interpolator.Prepare();
    ASSERT_EQ(interpolator.Headers->Count(), 1);
    EXPECT_TRUE(interpolator.Headers->Items(0)->EndTuple().Equals(&design.masters[1]->Tuple()));
    const std::vector<double> mid = interpolator.Headers->Evaluate(Tuple({0.5}), true);
    EXPECT_DOUBLE_EQ(mid[0], 200);
    const std::vector<double> far = interpolator.Headers->Evaluate(Tuple({1.2}), true);
    EXPECT_NEAR(far[0], 100 + 1.2 * 200, 1e-9);
    EXPECT_NEAR(far[1], -40 + 1.2 * 100, 1e-9);
    EXPECT_DOUBLE_EQ(interpolator.Headers->Evaluate(Tuple({1.2}), false)[0], 100);
}

TEST(VariationModelTest, RegionBoundsOfMastersOnOneAxis) {
    Design design({{0}, {0.5}, {1}});
    TTestInterpolator interpolator(&design.axes, design.masters);
    for (const TFontMaster* master : design.masters)
        interpolator.Values[master] = {0};
    interpolator.Prepare();
    TVarTuple start;
    TVarTuple end;
    ASSERT_TRUE(interpolator.FindRegionBounds(*design.masters[1], start, end));
    EXPECT_EQ(start[0], 0);
    EXPECT_EQ(end[0], 1);
    ASSERT_TRUE(interpolator.FindRegionBounds(*design.masters[2], start, end));
    // The neighbour at 0.5 bounds the last master from below. Nothing lies above it, so its end is
    // its own peak.
    EXPECT_EQ(start[0], 0.5);
    EXPECT_EQ(end[0], 1);
}

// The bounds are asked per glyph for the same masters: a master moved since
// the last question must give bounds from where it stands now.
TEST(VariationModelTest, RegionBoundsFollowAMasterThatMoved) {
    Design design({{0}, {0.5}, {1}});
    TTestInterpolator interpolator(&design.axes, design.masters);
    for (const TFontMaster* master : design.masters)
        interpolator.Values[master] = {0};
    interpolator.Prepare();
    TVarTuple start;
    TVarTuple end;
    ASSERT_TRUE(interpolator.FindRegionBounds(*design.masters[1], start, end));
    EXPECT_EQ(end[0], 1);
    // Prepare is not called again after the move; the next question has to notice the new tuple by
    // itself.
    design.masters[2]->SetTuple(Tuple({0.75}));
    ASSERT_TRUE(interpolator.FindRegionBounds(*design.masters[1], start, end));
    EXPECT_EQ(start[0], 0);
    EXPECT_EQ(end[0], 0.75);
    // Moved below the master, it no longer bounds it from above.
    design.masters[2]->SetTuple(Tuple({0.25}));
    ASSERT_TRUE(interpolator.FindRegionBounds(*design.masters[1], start, end));
    // The masters now stand at 0, 0.25 and 0.5. The one asked about has become the last, so it
    // starts at 0.25 and ends at its own 0.5.
    EXPECT_EQ(start[0], 0.25);
    EXPECT_EQ(end[0], 0.5);
}

TEST(VariationModelTest, OneMasterOrUnboundedMastersGiveNoHeaders) {
    Design single({{0, 0}});
    TTestInterpolator alone(&single.axes, single.masters);
    alone.Values[single.masters[0]] = {5};
    alone.Prepare();
    EXPECT_EQ(alone.Headers->Count(), 0);
    // With a single master each location gives the default value.
    EXPECT_EQ(alone.Headers->Evaluate(Tuple({0.3, 0.3}), false)[0], 5);

    // Without the default among the masters nothing bounds the other master.
    Design design({{0, 0}, {0.5, 0.5}});
    design.masters[0]->SetEnabled(false);
    TTestInterpolator interpolator(&design.axes, design.masters);
    // The disabled default still needs its values, because the header list starts its sums from
    // them.
    interpolator.Values[design.masters[0]] = {0};
    interpolator.Values[design.masters[1]] = {100};
    interpolator.Prepare();
    EXPECT_EQ(interpolator.Headers->Count(), 0);
}

TEST(VariationModelTest, MastersEqualToThePredictionGiveNoHeader) {
    Design design({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    TTestInterpolator interpolator(&design.axes, design.masters);
    interpolator.Values[design.masters[0]] = {0, 10};
    interpolator.Values[design.masters[1]] = {100, 30};
    interpolator.Values[design.masters[2]] = {50, 20};
    // The first two headers are {100, 20} and {50, 10}, so the prediction at (1, 1) is {150, 40}.
    // The deltas left are {0.4, -0.4}, both under half a unit, and this master adds no header.
    interpolator.Values[design.masters[3]] = {150.4, 39.6};
    interpolator.Prepare();
    EXPECT_EQ(interpolator.Headers->Count(), 2);
}

// The lists a and b each hold the region of one header on one axis. The last three fields describe
// the state after combining: the number of headers and the region that A then has.
struct CombineCase {
    const char* name;
    std::vector<double> a;  // start, peak, end of header A (nearer peak)
    std::vector<double> b;
    std::vector<double> aDeltas;
    std::vector<double> bDeltas;
    qsizetype count;
    double aStart;
    double aEnd;
};

// A's scalar at B's peak counts: where A already acts with its full deltas,
// B adds to it and cannot be dropped.
const CombineCase kCombineCases[] = {
    {"peak shared", {0, 0.5, 0.5}, {0, 0.5, 1}, {10, 20}, {10.1, 20.1}, 2, 0, 0.5},
    {"end continued", {0, 0.25, 0.5}, {0.25, 0.5, 1}, {30, 60}, {20.1, 40}, 1, 0, 1},
    {"end not continued", {0, 0.25, 0.5}, {0.25, 0.5, 1}, {30, 60}, {25, 40}, 2, 0, 0.5},
    {"start continued", {0.5, 0.75, 1}, {0.25, 0.5, 0.75}, {30, 60}, {15, 30.1}, 1, 0.25, 1},
    {"start towards minus", {-0.5, -0.25, 0}, {-1, -0.5, -0.25}, {30, 60}, {20, 40.1}, 1, -1, 0},
};

TEST(VariationModelTest, CombiningHeaders) {
    for (const CombineCase& c : kCombineCases) {
        SCOPED_TRACE(c.name);
        // Zero defaults make Evaluate return the bare sum of the headers.
        std::vector<double> defaults = {0, 0};
        TTestHeaders headers(&defaults);
        headers.AddHeader(Tuple({c.a[0]}), Tuple({c.a[1]}), Tuple({c.a[2]}), c.aDeltas);
        headers.AddHeader(Tuple({c.b[0]}), Tuple({c.b[1]}), Tuple({c.b[2]}), c.bDeltas);
        // B's peak is where dropping B would show most clearly, so the sum is taken there before
        // and after. For "end continued" it goes from {20.1, 40} to {20, 40}.
        const std::vector<double> before = headers.Evaluate(Tuple({c.b[1]}), false);
        headers.DoCombineEx();
        ASSERT_EQ(headers.Count(), c.count);
        const TTestHeader* a = nullptr;
        // A is looked up by its deltas because its place in the list may change; finding it also
        // shows that combining left those deltas as they were.
        for (qsizetype i = 0; i < headers.Count(); ++i)
            if (headers.Header(i)->Deltas == c.aDeltas) a = headers.Header(i);
        ASSERT_NE(a, nullptr);
        EXPECT_DOUBLE_EQ(a->StartTuple()[0], c.aStart);
        EXPECT_DOUBLE_EQ(a->EndTuple()[0], c.aEnd);
        const std::vector<double> after = headers.Evaluate(Tuple({c.b[1]}), false);
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_NEAR(after[k], before[k], 0.25);
    }
}

TEST(VariationModelTest, SmallItalicAngleChangesMakeNoExtendedHeader) {
    Design design({{0}, {1}});
    // The change from the default angle is 0.4, too small to be given a header; the -12 set
    // further down is large enough.
    design.masters[1]->MetricsEx().SetItalicAngle(-0.4);
    design.masters.InvalidateInstance();
    EXPECT_EQ(design.masters.InterpolatorEx()->FontMetricsExHeaders().Count(), 0);
    design.masters[1]->MetricsEx().SetItalicAngle(-12);
    // Without this the interpolator built for the old angle would answer again.
    design.masters.InvalidateInstance();
    ASSERT_EQ(design.masters.InterpolatorEx()->FontMetricsExHeaders().Count(), 1);
    TVariationMetricsExInterpolated middle(Tuple({0.5}));
    design.masters.InterpolatorEx()->Generate(middle);
    // The scalar at 0.5 is one half, and half of -12 is -6.
    EXPECT_DOUBLE_EQ(middle.ItalicAngle(), -6);
    // Only an extended value differs between the masters, and that alone does not count as
    // variable metrics.
    EXPECT_FALSE(design.masters.HasVariableMetrics());
}
