// Writing glyph variations: the point set each header chooses, points dropped
// only where fontTools' inference (iup_delta) gives them back, shared point
// sets and intermediate regions as fontTools decodes them, and the faults a
// glyph's model can carry.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cmath>

#include "fontdata/FontException.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "rtl/MathUtils.h"
#include "support/ExternalTools.h"
#include "support/SeenWarnings.h"
#include "support/TestSupport.h"
#include "variations/VariationsTestSupport.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/model/GlyphOutlineModel.h"
#include "variations/tables/GlyphVariationWriter.h"
#include "variations/tables/VarExporter.h"

namespace qm::test {
namespace {

// One contour of the given points and a header with the given deltas per
// point; the four phantom deltas follow (aPhantom).
struct TSingleContour {
    TGlyphDeltaFrame frame;
    TTupleVariationHeader header{nullptr, Tuple({0}), Tuple({1}), Tuple({1}), nullptr};

    TSingleContour(const std::vector<std::pair<int32_t, int32_t>>& aPoints,
                   const std::vector<std::pair<double, double>>& aDeltas,
                   const std::vector<std::pair<double, double>>& aPhantom = {
                       {0, 0}, {0, 0}, {0, 0}, {0, 0}}) {
        frame.Simple = true;
        frame.ContourStarts = {0};
        for (const auto& [x, y] : aPoints) {
            frame.X.push_back(x);
            frame.Y.push_back(y);
        }
        frame.Count = qsizetype(aPoints.size());
        for (const auto& [x, y] : aDeltas)
            header.Deltas().AddDelta(x, y);
        for (const auto& [x, y] : aPhantom)
            header.Deltas().AddDelta(x, y);
    }
};

std::vector<int32_t> Points(const TPointSet& aPoints) {
    return aPoints.Points;
}

TEST(GlyphVariationWriterTest, EachHeaderChoosesItsSmallestPointSet) {
    const std::vector<std::pair<int32_t, int32_t>> square = {
        {0, 0}, {0, 100}, {100, 100}, {100, 0}};
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> deltas, phantom;
        bool empty;
        std::vector<int32_t> candidate1;
        bool allPoints;  // the chosen set
    };
    const Case cases[] = {
        {"a contour moved as a whole lists its first point",
         {{10, 0}, {10, 0}, {10, 0}, {10, 0}},
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         false,
         {0},
         false},
        {"only the advance width: phantom point 2, or all points as they are no larger",
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {{0, 0}, {50, 0}, {0, 0}, {0, 0}},
         false,
         {5},
         true},
        {"every point moves differently: all points",
         {{1, 2}, {3, 4}, {5, 6}, {7, 8}},
         {{9, 0}, {10, 0}, {0, 11}, {0, 12}},
         false,
         {0, 1, 2, 3, 4, 5, 6, 7},
         true},
        {"deltas below half a unit are not written",
         {{0.3, -0.4}, {0, 0}, {0, 0.2}, {0, 0}},
         {{0, 0}, {0.49, 0}, {0, 0}, {0, 0}},
         true,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSingleContour glyph(square, c.deltas, c.phantom);
        TTupleVariationHeaderWriter writer(glyph.header, glyph.frame);
        writer.PrepareForSave();
        ASSERT_EQ(writer.Empty(), c.empty);
        if (c.empty) continue;
        EXPECT_EQ(Points(writer.Candidate(1)), c.candidate1);
        EXPECT_TRUE(writer.Candidate(0).UseAll);
        EXPECT_EQ(writer.PrivatePointNumbers().UseAll, c.allPoints);
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_LE(writer.TotalSizeMin(),
                      writer.CandidateVarSize(k) + writer.Candidate(k).CalcDataSize());
    }
}

// Contours of many points whose deltas follow their coordinates, with a few
// points off: candidate 2 leaves points out, and fontTools' inference from
// the points it keeps gives every left-out point its delta within half a unit.
TEST(GlyphVariationWriterTest, DroppedPointsComeBackUnderIupDelta) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QRandomGenerator random(108);
    QByteArray input;
    std::vector<std::vector<double>> expected;
    int32_t dropped = 0;
    for (int32_t round = 0; round < 12; ++round) {
        const int32_t n = 8 + int32_t(random.bounded(60));
        std::vector<std::pair<int32_t, int32_t>> points;
        std::vector<std::pair<double, double>> deltas;
        const double sx = random.bounded(40) / 100.0, sy = -random.bounded(30) / 100.0;
        for (int32_t i = 0; i < n; ++i) {
            const double angle = 2 * M_PI * i / n;
            const int32_t x = int32_t(std::lround(500 + 400 * std::cos(angle)));
            const int32_t y = int32_t(std::lround(300 + 250 * std::sin(angle)));
            points.emplace_back(x, y);
            double dx = sx * x + 7, dy = sy * y;
            if (random.bounded(6) == 0) dx += random.bounded(30) - 15;
            deltas.emplace_back(dx, dy);
        }
        TSingleContour glyph(points, deltas);
        TTupleVariationHeaderWriter writer(glyph.header, glyph.frame);
        writer.PrepareForSave();
        ASSERT_FALSE(writer.Empty());
        const std::vector<int32_t> kept = Points(writer.Candidate(2));
        dropped += n - int32_t(kept.size());
        // One line per contour: coordinates, then the written deltas with
        // "-" for the points left out.
        QByteArray coords, written;
        std::vector<double>& full = expected.emplace_back();
        for (int32_t i = 0; i < n; ++i) {
            coords += QByteArray::number(points[size_t(i)].first) + ' ' +
                      QByteArray::number(points[size_t(i)].second) + ' ';
            const double dx = double(Round(deltas[size_t(i)].first));
            const double dy = double(Round(deltas[size_t(i)].second));
            full.push_back(dx);
            full.push_back(dy);
            if (std::find(kept.begin(), kept.end(), i) != kept.end())
                written += Number(dx) + ' ' + Number(dy) + ' ';
            else
                written += "- - ";
        }
        // The four phantom points, listed and still.
        input += coords + "0 0 0 0 0 0 0 0\n" + written + "0 0 0 0 0 0 0 0\n";
        for (int32_t k = 0; k < 8; ++k)
            full.push_back(0);
    }
    const char* script = R"(
import sys
from fontTools.varLib.iup import iup_delta
lines = sys.stdin.read().strip().split('\n')
for i in range(0, len(lines), 2):
    c = lines[i].split()
    d = lines[i + 1].split()
    coords = [(float(c[k]), float(c[k + 1])) for k in range(0, len(c), 2)]
    deltas = [None if d[k] == '-' else (float(d[k]), float(d[k + 1])) for k in range(0, len(d), 2)]
    out = iup_delta(deltas, coords, [len(coords) - 5])
    print(' '.join('%r %r' % p for p in out))
)";
    const QList<QByteArray> lines = FontTools(script, input);
    ASSERT_EQ(lines.size(), qsizetype(expected.size()));
    for (size_t r = 0; r < expected.size(); ++r) {
        const QList<double> inferred = Numbers(lines[qsizetype(r)]);
        ASSERT_EQ(inferred.size(), qsizetype(expected[r].size()));
        for (qsizetype k = 0; k < inferred.size(); ++k)
            EXPECT_LT(std::abs(inferred[k] - expected[r][size_t(k)]), 0.5)
                << "contour " << r << " value " << k;
    }
    EXPECT_GT(dropped, 100);
}

// A font with a weight axis and masters at the given normalised locations,
// and one glyph "a" whose layer at each master comes from aShape.
class GlyphVariationWriterFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFont.Init(false, 0);
        AddWeightAxis(fFont);
        fGlyph = AddNamedGlyph(fFont, QStringLiteral("a"));
    }

    TFontMaster* Master(double aWeight) {
        TFontMasters& masters = fFont.FontMasters();
        TFontMaster* master = aWeight == 400 ? masters.DefaultMaster() : masters.AddMaster();
        TVarCoordinates coordinates;
        coordinates.Add(float(aWeight));
        master->SetCoordinates(coordinates);
        return master;
    }

    void AddLayer(TFontMaster* aMaster, std::initializer_list<TPt> aPoints, double aAdvance) {
        TGlyphLayerMaster* layer = fGlyph->Layers().ForceMaster(aMaster, false);
        layer->Outline()->Clear();
        AddContour(*layer->Outline(), aPoints);
        layer->Metrics()->InitAW(aAdvance);
    }

    // The glyph's GlyphVariationData, and what fontTools decodes from it:
    // per tuple "start peak end | deltas x y ...".
    QByteArray Write(TVarTuples& aShared) {
        fFont.MastersChanged();
        fGlyph->Layers().NeedInterpolator();
        const auto* interpolator =
            dynamic_cast<const TGlyphLayerInterpolator*>(fGlyph->Layers().CurrentInterpolator());
        EXPECT_NE(interpolator, nullptr);
        std::vector<uint8_t> bytes;
        TSharedTuples index(aShared);
        SaveGlyphVariationData(interpolator->TupleVariationHeaders(), bytes, index, fGlyph->Name(),
                               0);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }

    static QList<QByteArray> Decode(const QByteArray& aBytes, const TVarTuples& aShared,
                                    int32_t aPointCount) {
        QByteArray input = aBytes.toHex() + '\n' + QByteArray::number(aPointCount) + '\n';
        for (const TVarTuple* tuple : aShared)
            input += Number((*tuple)[0]) + ' ';
        const char* script = R"(
import sys
from fontTools.ttLib.tables._g_v_a_r import decompileGlyph_
lines = sys.stdin.read().split('\n')
shared = [{'wght': float(v)} for v in lines[2].split()]
for tv in decompileGlyph_(int(lines[1]), shared, ['wght'], bytes.fromhex(lines[0])):
    s, p, e = tv.axes['wght']
    print('%r %r %r |' % (s, p, e), ' '.join('%r %r' % d if d else '- -' for d in tv.coordinates))
)";
        return FontTools(script, input);
    }

    TFontContainer fFont;
    TGlyphContainer* fGlyph = nullptr;
};

TEST_F(GlyphVariationWriterFontTest, HeadersShareTheAllPointsSet) {
    // Two masters in which every point and the advance move differently:
    // each header's best set is all points, which they then share.
    AddLayer(Master(400), {{0, 0}, {0, 700}, {500, 700}, {500, 0}}, 600);
    AddLayer(Master(900), {{0, 0}, {-10, 720}, {620, 730}, {640, 5}}, 760);
    AddLayer(Master(100), {{3, 1}, {0, 690}, {400, 680}, {420, -3}}, 520);
    TVarTuples shared;
    const QByteArray bytes = Write(shared);
    ASSERT_GE(bytes.size(), 4);
    const uint16_t count = uint16_t(uint8_t(bytes[0]) << 8 | uint8_t(bytes[1]));
    EXPECT_EQ(count, 0x8002);
    const uint16_t dataOffset = uint16_t(uint8_t(bytes[2]) << 8 | uint8_t(bytes[3]));
    // The shared all-points set is the single byte 0, and no header has its own.
    EXPECT_EQ(bytes[dataOffset], 0);
    for (int32_t h = 0; h < 2; ++h) {
        const uint16_t tupleIndex =
            uint16_t(uint8_t(bytes[4 + 4 * h + 2]) << 8 | uint8_t(bytes[4 + 4 * h + 3]));
        EXPECT_EQ(tupleIndex & 0xE000, 0);
    }
    const QList<QByteArray> tuples = Decode(bytes, shared, 8);
    ASSERT_EQ(tuples.size(), 2);
    QStringList decoded;
    for (const QByteArray& line : tuples)
        decoded << QString::fromLatin1(line);
    EXPECT_TRUE(decoded.contains(u"0.0 1.0 1.0 | 0 0 -10 20 120 30 140 5 0 0 160 0 0 0 0 0"))
        << decoded.join(u'\n').toStdString();
    EXPECT_TRUE(decoded.contains(u"-1.0 -1.0 0.0 | 3 1 0 -10 -100 -20 -80 -3 0 0 -80 0 0 0 0 0"))
        << decoded.join(u'\n').toStdString();
}

TEST_F(GlyphVariationWriterFontTest, IntermediateRegionsWriteTheirBounds) {
    // Masters at 0, 0.5 and 1: the middle one's region is (0, 0.5, 1) and
    // the outer one's (0.5, 1, 1); both need their bounds written.
    AddLayer(Master(400), {{0, 0}, {0, 700}, {500, 700}, {500, 0}}, 600);
    AddLayer(Master(650), {{0, 0}, {0, 700}, {560, 700}, {560, 0}}, 660);
    AddLayer(Master(900), {{0, 0}, {0, 700}, {700, 700}, {700, 0}}, 800);
    TVarTuples shared;
    const QByteArray bytes = Write(shared);
    const QList<QByteArray> tuples = Decode(bytes, shared, 8);
    QStringList regions;
    for (const QByteArray& line : tuples)
        regions << QString::fromLatin1(line.left(line.indexOf('|'))).trimmed();
    regions.sort();
    EXPECT_EQ(regions, (QStringList{QStringLiteral("0.0 0.5 1.0"), QStringLiteral("0.5 1.0 1.0")}));
    // Each header: size, tuple index, start and end of the one axis.
    for (int32_t h = 0; h < 2; ++h) {
        const int32_t at = 4 + 8 * h + 2;
        const uint16_t tupleIndex = uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]));
        EXPECT_NE(tupleIndex & 0x4000, 0);
        EXPECT_EQ(tupleIndex & 0x8000, 0);
    }
}

// With 16-bit offsets (stored halved) every glyph's data is padded to an even
// length with a zero byte; a glyph without variations has equal offsets.
TEST_F(GlyphVariationWriterFontTest, ShortOffsetsPadOddGlyphData) {
    TFontMaster* regular = Master(400);
    TFontMaster* bold = Master(900);
    AddLayer(regular, {{0, 0}, {0, 700}, {500, 700}, {500, 0}}, 600);
    AddLayer(bold, {{0, 0}, {0, 700}, {500, 700}, {500, 0}}, 600);
    TGlyphContainer* still = AddNamedGlyph(fFont, QStringLiteral("still"));
    TGlyphContainer* b = AddNamedGlyph(fFont, QStringLiteral("b"));
    AddContour(*still->Layers().DefaultMaster()->Outline(), {{0, 0}, {0, 10}, {10, 0}});
    AddContour(*b->Layers().DefaultMaster()->Outline(), {{0, 0}, {0, 10}, {10, 0}});
    TGlyphLayerMaster* boldB = b->Layers().ForceMaster(bold, false);
    AddContour(*boldB->Outline(), {{0, 0}, {0, 10}, {10, 0}});
    // "a" and "b" each move one point or one advance: lengths of either parity
    // come up as the move grows past one byte.
    bool odd = false;
    for (int32_t move : {3, 200, 3000}) {
        fGlyph->Layers().FindByMaster(bold)->Metrics()->InitAW(600 + move);
        boldB->Outline()->Clear();
        AddContour(*boldB->Outline(), {{0, 0}, {0, 10 + double(move)}, {10, 0}});
        fFont.MastersChanged();
        for (TGlyphContainer* glyph : fFont)
            glyph->Layers().SetInterpolator(nullptr);
        TMemoryStream stream;
        TVarExporter(&fFont).SaveToStreamGvar(stream);
        const QByteArray gvar = stream.Bytes();
        auto u16 = [&](qsizetype aAt) {
            return int32_t(uint8_t(gvar[aAt]) << 8 | uint8_t(gvar[aAt + 1]));
        };
        ASSERT_EQ(u16(14), 0) << "flags: short offsets";
        const int32_t glyphCount = u16(12);
        ASSERT_EQ(glyphCount, int32_t(fFont.Count()));
        const int32_t arrayOffset = u16(16) << 16 | u16(18);
        std::vector<int32_t> offsets;
        for (int32_t i = 0; i <= glyphCount; ++i)
            offsets.push_back(2 * u16(20 + 2 * i));
        EXPECT_EQ(offsets[size_t(still->GlyphIndex()) + 1], offsets[size_t(still->GlyphIndex())]);
        EXPECT_EQ(arrayOffset + offsets.back(), gvar.size());
        for (int32_t i = 0; i < glyphCount; ++i) {
            const int32_t start = arrayOffset + offsets[size_t(i)];
            const int32_t length = offsets[size_t(i) + 1] - offsets[size_t(i)];
            if (length == 0) continue;
            // The data's own length: its headers and their variation data.
            const int32_t count = u16(start) & 0x0FFF;
            int32_t own = u16(start + 2);
            for (int32_t h = 0; h < count; ++h)
                own += u16(start + 4 + 4 * h);
            ASSERT_TRUE(own == length || (own % 2 == 1 && own + 1 == length))
                << "glyph " << i << ": " << own << " in " << length;
            if (own % 2 == 1) {
                odd = true;
                EXPECT_EQ(gvar[start + own], 0);
            }
        }
    }
    EXPECT_TRUE(odd);
}

TEST_F(GlyphVariationWriterFontTest, FaultsOfTheModel) {
    AddLayer(Master(400), {{0, 0}, {0, 700}, {500, 700}, {500, 0}}, 600);
    TFontMaster* bold = Master(900);
    // Another point count cannot be interpolated: no data, a warning naming
    // the glyph.
    AddLayer(bold, {{0, 0}, {0, 700}, {500, 700}}, 600);
    TSeenWarnings watch;
    TVarTuples shared;
    EXPECT_TRUE(Write(shared).isEmpty());
    const QStringList warnings = TSeenWarnings::Seen();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(u"Glyph a (0)")) << warnings[0].toStdString();
    // A move gvar cannot store raises, naming the glyph.
    AddLayer(bold, {{0, 0}, {0, 700}, {40000, 700}, {500, 0}}, 600);
    fGlyph->Layers().InvalidateCompatibility();
    fGlyph->Layers().SetInterpolator(nullptr);
    const QString message = MessageOf([&] { Write(shared); });
    EXPECT_TRUE(message.startsWith(u"FontException: Glyph a (0) moves a point by 39500"))
        << message.toStdString();
}

// What the table can hold: 4,095 tuple variations a glyph and 4,095 shared
// peaks; one more of either raises, the first naming the count and the glyph.
TEST_F(GlyphVariationWriterFontTest, ATableHoldsAtMost4095HeadersAndPeaks) {
    AddLayer(Master(400), {{0, 0}, {0, 700}, {500, 700}, {500, 0}}, 600);
    for (const auto& [count, raised] :
         {std::pair{4095, "no exception"},
          std::pair{4096, "FontException: Too many tuple variation headers (4096) for glyph 0"}}) {
        SCOPED_TRACE(count);
        TTupleVariationHeaders headers(&fGlyph->Layers());
        for (int32_t h = 0; h < count; ++h) {
            const double peak = (h + 1) / 4096.0;
            auto header = std::make_unique<TTupleVariationHeader>(&fGlyph->Layers(), Tuple({0}),
                                                                  Tuple({peak}), Tuple({peak}),
                                                                  &fFont.VariationAxes());
            // Four points and the four phantom ones, none moved.
            for (int32_t k = 0; k < 8; ++k)
                header->Deltas().AddDelta(0, 0);
            headers.Add(std::move(header));
        }
        std::vector<uint8_t> bytes;
        TVarTuples tuples;
        TSharedTuples shared(tuples);
        EXPECT_EQ(MessageOf([&] { SaveGlyphVariationData(headers, bytes, shared, "a", 0); }),
                  raised);
    }
    // The glyph's one peak (wght 1) after as many others as the table has.
    AddLayer(Master(900), {{0, 0}, {0, 720}, {500, 700}, {500, 0}}, 600);
    for (const auto& [before, raised] :
         {std::pair{4094, "no exception"},
          std::pair{4095, "FontException: Too many shared tuples."}}) {
        SCOPED_TRACE(before);
        TVarTuples shared;
        for (int32_t i = 0; i < before; ++i)
            shared.Force(Tuple({-0.9 + i * 0.0002}));
        ASSERT_EQ(shared.Count(), before);
        EXPECT_EQ(MessageOf([&] { Write(shared); }), raised);
    }
}

TEST_F(GlyphVariationWriterFontTest, ATableReportsItsFaultsInGlyphOrder) {
    // The glyphs of a table are prepared side by side in groups; what goes
    // wrong is still reported as writing them one after another would: the
    // warnings in glyph order, the exception of the first faulty glyph even
    // when a later group fails sooner.
    TFontMaster* regular = Master(400);
    TFontMaster* bold = Master(900);
    AddLayer(regular, {{0, 0}, {0, 700}, {500, 700}, {500, 0}}, 600);
    AddLayer(bold, {{0, 0}, {0, 700}, {500, 720}, {500, 0}}, 600);
    std::vector<TGlyphLayerMaster*> boldLayers;
    int32_t first = -1;
    for (int32_t i = 0; i < 120; ++i) {
        TGlyphContainer* glyph = AddNamedGlyph(fFont, QStringLiteral("g%1").arg(i));
        if (i == 0) first = glyph->GlyphIndex();
        AddContour(*glyph->Layers().DefaultMaster()->Outline(), {{0, 0}, {0, 10}, {10, 0}});
        boldLayers.push_back(glyph->Layers().ForceMaster(bold, false));
        AddContour(*boldLayers.back()->Outline(), {{0, 0}, {0, 10 + double(i)}, {10, 0}});
    }
    auto write = [&] {
        fFont.MastersChanged();
        for (TGlyphContainer* glyph : fFont) {
            glyph->Layers().InvalidateCompatibility();
            glyph->Layers().SetInterpolator(nullptr);
        }
        TMemoryStream stream;
        TVarExporter(&fFont).SaveToStreamGvar(stream);
    };
    auto reshape = [&](int32_t aGlyph, std::initializer_list<TPt> aPoints) {
        boldLayers[size_t(aGlyph)]->Outline()->Clear();
        AddContour(*boldLayers[size_t(aGlyph)]->Outline(), aPoints);
    };
    // A point fewer in bold: no variations, a warning each.
    reshape(90, {{0, 0}, {0, 10}});
    reshape(20, {{0, 0}, {0, 10}});
    {
        TSeenWarnings watch;
        write();
        const QStringList warnings = TSeenWarnings::Seen();
        ASSERT_EQ(warnings.size(), 2) << warnings.join(u'\n').toStdString();
        EXPECT_TRUE(warnings[0].startsWith(u"Glyph g20 (")) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[1].startsWith(u"Glyph g90 (")) << warnings[1].toStdString();
    }
    // Moves gvar cannot store: the earlier glyph last in a group of 32, the
    // later one first in another.
    const int32_t early = 63 - first, late = 96 - first;
    for (int32_t glyph : {early, late})
        reshape(glyph, {{0, 0}, {0, 10}, {40000 + double(glyph), 0}});
    const QString message = MessageOf(write);
    EXPECT_TRUE(message.startsWith(QStringLiteral("FontException: Glyph g%1 (").arg(early)))
        << message.toStdString();
}

}  // namespace
}  // namespace qm::test
