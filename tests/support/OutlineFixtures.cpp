/*
 * Builds outlines for tests: contours from listed points, pen strokes from a seeded generator, and
 * glyphs read from a text file. PenStrokeGlyphs calls PenStroke once for each stroke and hands one
 * generator through all of them, so the order of the random draws decides the shapes.
 * LoadTracedGlyphs parses the fixture file afresh on each call, and TracedFixtureFont fills a font
 * with transformed copies of those contours, starting the list again when more glyphs are asked
 * for than it holds.
 */
#include "support/OutlineFixtures.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/MathUtils.h"
#include "support/TestData.h"

namespace qm::test {

std::unique_ptr<TContour> Contour(const std::vector<TPointSpec>& aPoints, TBezierCurve aKind) {
    auto contour = std::make_unique<TContour>(aKind);
    for (const TPointSpec& p : aPoints)
        contour->AddNewPointDouble(p.X, p.Y, p.On);
    return contour;
}

namespace {

// Returns the rounded outline of one stroke: 41 points along one side, 7 round the far end, 41
// back along the other side and 7 round the start. That makes 96, an even number, so on-curve and
// off-curve points still alternate where the last meets the first.
std::vector<TPointSpec> PenStroke(std::mt19937& aRandom) {
    constexpr double kPi = std::numbers::pi;
    std::uniform_real_distribution<double> place(100, 900);
    std::uniform_real_distribution<double> bend(-300, 300);
    std::uniform_real_distribution<double> width(35, 90);
    const double x0 = place(aRandom), y0 = place(aRandom);
    const double x2 = place(aRandom), y2 = place(aRandom);
    const double x1 = (x0 + x2) / 2 + bend(aRandom), y1 = (y0 + y2) / 2 + bend(aRandom);
    const double half = width(aRandom) / 2;
    // A quadratic Bezier curve with (x1, y1) as its control point: at t = 0.5 the three points
    // weigh 0.25, 0.5 and 0.25.
    const auto spine = [&](double t) {
        const double s = 1 - t;
        return TCoordinatePoint{s * s * x0 + 2 * s * t * x1 + t * t * x2,
                                s * s * y0 + 2 * s * t * y1 + t * t * y2};
    };
    const auto normal = [&](double t) {
        const double dx = 2 * (1 - t) * (x1 - x0) + 2 * t * (x2 - x1);
        const double dy = 2 * (1 - t) * (y1 - y0) + 2 * t * (y2 - y1);
        // The lower bound keeps the divisions below finite where the derivative vanishes.
        const double length = std::max(std::hypot(dx, dy), 1e-9);
        return TCoordinatePoint{-dy / length, dx / length};
    };
    std::vector<TCoordinatePoint> outline;
    const auto side = [&](double t, double aSign) {
        const TCoordinatePoint p = spine(t);
        const TCoordinatePoint n = normal(t);
        outline.push_back({p.X + aSign * n.X * half, p.Y + aSign * n.Y * half});
    };
    const auto cap = [&](double t, double aStart) {
        const TCoordinatePoint p = spine(t);
        const TCoordinatePoint n = normal(t);
        // k = 0 and k = 8 would repeat the side points at both ends of the half circle, so only
        // the seven between them are added. Turning by negative angles from the given normal leads
        // round the outside of the stroke's end.
        for (int k = 1; k < 8; ++k) {
            const double a = std::atan2(aStart * n.Y, aStart * n.X) - k * kPi / 8;
            outline.push_back({p.X + std::cos(a) * half, p.Y + std::sin(a) * half});
        }
    };
    for (int i = 0; i <= 40; ++i)
        side(i / 40.0, 1);
    cap(1, 1);
    for (int i = 40; i >= 0; --i)
        side(i / 40.0, -1);
    cap(0, -1);
    std::vector<TPointSpec> points;
    for (size_t i = 0; i < outline.size(); ++i)
        points.push_back({double(Round(outline[i].X)), double(Round(outline[i].Y)), i % 2 == 0});
    return points;
}

}  // namespace

std::vector<TPenGlyph> PenStrokeGlyphs(int aCount) {
    // With a fixed seed and one shared generator, a larger aCount adds glyphs after the same first
    // ones.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> strokes(2, 5);
    std::vector<TPenGlyph> glyphs;
    for (int g = 0; g < aCount; ++g) {
        TPenGlyph glyph;
        const int n = strokes(random);
        for (int s = 0; s < n; ++s)
            glyph.push_back(PenStroke(random));
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

std::vector<TracedGlyph> LoadTracedGlyphs() {
    std::vector<TracedGlyph> glyphs;
    QFile file(DataPath(QStringLiteral("outline/traced_glyphs.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return glyphs;
    QTextStream in(&file);
    TContour* contour = nullptr;
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.isEmpty()) continue;
        if (fields[0] == QLatin1String("glyph")) {
            glyphs.push_back({fields.value(1), std::make_unique<TOutlineContours>()});
            // Point lines are ignored until the next contour line, so none can land in the glyph
            // before.
            contour = nullptr;
        } else if (fields[0] == QLatin1String("contour") && !glyphs.empty()) {
            contour = glyphs.back().Contours->AddNew<TContour>(bcQuadraticTTF);
        } else if (contour != nullptr && fields.size() == 3) {
            contour->AddNewPointDouble(fields[0].toDouble(), fields[1].toDouble(),
                                       fields[2] == QLatin1String("1"));
        }
    }
    return glyphs;
}

qsizetype PointCount(const TOutlineContours& aContours) {
    qsizetype count = 0;
    for (const TContour* contour : aContours)
        count += contour->Count();
    return count;
}

std::unique_ptr<TFontContainer> TracedFixtureFont(int aGlyphs) {
    auto font = std::make_unique<TFontContainer>();
    font->Init(false, 0);
    const std::vector<TracedGlyph> traced = LoadTracedGlyphs();
    if (traced.empty()) return font;
    font->BeginUpdate();
    for (int i = 0; i < aGlyphs; ++i) {
        const TracedGlyph& source = traced[size_t(i) % traced.size()];
        TGlyphContainer* glyph = font->AddGlyph();
        glyph->SetName(QStringLiteral("g%1").arg(i));
        TOutlineBase& outline = *glyph->MainOutline();
        outline.Elements().AddContours(*source.Contours);
        // For i = 14 the scale is 1.01, the slant 0.04 and the shifts are 0 and 2. The periods 13,
        // 5, 7 and 3 share no factor, so a combination comes back only after 1365 glyphs.
        const double scale = 1.0 + (i % 13) * 0.01;
        TCM m{};
        m[0] = {scale, (i % 5) * 0.01, double(i % 7)};
        m[1] = {0.0, scale, double(i % 3)};
        m[2] = {0.0, 0.0, 1.0};
        outline.TransMatrix(m);
        outline.Changed();
        // The box is asked for after the matrix has been applied, so the width belongs to the
        // changed outline.
        glyph->DefaultMetrics()->InitMetrics(40, outline.BoundingBox().Width() + 80, false);
        font->AddCharacter(0xE000 + i, int32_t(font->Count() - 1));
    }
    font->EndUpdate(false);
    return font;
}

}  // namespace qm::test
