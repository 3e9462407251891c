#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "core/system/ImageFrames.h"
#include "fontio/export/ExportOptions.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "support/ExportedFontChecks.h"
#include "support/FreeTypeFace.h"
#include "support/ReproducibleGeneration.h"
#include "support/TestSupport.h"
#include FT_OUTLINE_H
#include "support/GlyphCells.h"
#include "support/LogCapture.h"
#include "support/TemplatePages.h"
#include "template/generation/PredefinedMarks.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;
using namespace qm::test;

namespace {

std::map<int32_t, TGlyphContainer*> GlyphsByCodepoint(const TFontContainer& aFont,
                                                      int& aDuplicates) {
    std::map<int32_t, TGlyphContainer*> result;
    aDuplicates = 0;
    for (TGlyphContainer* glyph : aFont)
        for (qsizetype i = 0; i < glyph->CodePoints().Count(); ++i)
            if (!result.emplace(glyph->CodePoints().Items(i), glyph).second) ++aDuplicates;
    return result;
}

// The traced glyph in page pixels (y down), its baseline at 0.
QPainterPath TracedPath(TGlyphContainer* aGlyph, double aMultiplier, int& aContours) {
    QPainterPath path;
    aContours = 0;
    TOutlineElements& elements = aGlyph->MainOutline()->Elements();
    for (qsizetype i = 0; i < elements.Count(); ++i) {
        const TOutlinePath* element = elements.Items(i)->AsPath();
        if (element == nullptr) continue;
        std::vector<TTrueTypePoint> points;
        for (const TTrueTypePoint* p : *element->Contour()) {
            TTrueTypePoint q = *p;
            q.Coordinate.X /= aMultiplier;
            q.Coordinate.Y = -q.Coordinate.Y / aMultiplier;
            points.push_back(q);
        }
        path.addPath(QuadraticPath(points));
        ++aContours;
    }
    path.setFillRule(Qt::WindingFill);
    return path;
}

// The points of every outline of the font, on-curve and off-curve.
int64_t PointCount(const TFontContainer& aFont) {
    int64_t count = 0;
    for (TGlyphContainer* glyph : aFont) {
        TOutlineElements& elements = glyph->MainOutline()->Elements();
        for (qsizetype i = 0; i < elements.Count(); ++i)
            if (const TOutlinePath* element = elements.Items(i)->AsPath())
                count += element->Contour()->Count();
    }
    return count;
}

// Measured four times finer than the page's pixels, so that the measure itself
// adds little rounding; the two are aligned on the centres of their ink boxes.
double IoU(QPainterPath aSource, QPainterPath aTraced) {
    const QTransform fine = QTransform::fromScale(4, 4);
    aSource = fine.map(aSource);
    aTraced = fine.map(aTraced);
    const QSizeF size = aSource.boundingRect().size().expandedTo(aTraced.boundingRect().size());
    const QPointF centre(size.width() / 2 + 8, size.height() / 2 + 8);
    aSource.translate(centre - aSource.boundingRect().center());
    aTraced.translate(centre - aTraced.boundingRect().center());
    const QRectF box = aSource.boundingRect().united(aTraced.boundingRect());
    const int w = int(box.right()) + 9, h = int(box.bottom()) + 9;
    return CompareMasks(FillMask(aSource, w, h), FillMask(aTraced, w, h), w, h, 1).IoU;
}

struct TFidelity {
    double Mean = 0, Min = 1;
    int Compared = 0, ContourMismatches = 0;
    int32_t WorstCodepoint = 0;
    double XBaselineError = 0, PDescentError = 0;
};

// The outline of a character in page pixels (y down), its baseline at 0, and
// its contour count; an empty path when there is none.
using TPathOf = std::function<QPainterPath(int32_t aCodepoint, double aMultiplier, int& aContours)>;

// The character of a cell as the hand drew it, in page pixels (y down), its
// baseline at 0. The worker straightens the grid before it cuts the cells, so
// a scan's rotation and perspective are no part of a faithful trace.
QPainterPath DrawnInk(const TPageCell& aCell) {
    return aCell.Ink.translated(-aCell.Cell.center().x(), -aCell.Baseline);
}

// Font units per pixel of the page: the scale the generation drew the cells at,
// from the left edge of the frame it found and the template's rows.
double FontUnitsPerPixel(const TGenerationResult& aRun, int aRows) {
    const TTemplateFrameInfo& frame = aRun.LastFrame;
    const double leftLength =
        std::hypot(frame.BottomLeft.X - frame.TopLeft.X, frame.BottomLeft.Y - frame.TopLeft.Y);
    return aRows * 1.4 * 2048 / leftLength * 1.25 * 1.5;
}

// Compares every traced glyph with the character drawn in its cell.
TFidelity Measure(const TTemplatePage& aPage, const TFontContainer& aFont,
                  const TGenerationResult& aRun, int aRows, const TPathOf& aPathOf = {}) {
    TFidelity f;
    int duplicates = 0;
    auto glyphs = GlyphsByCodepoint(aFont, duplicates);
    const double multiplier = FontUnitsPerPixel(aRun, aRows);
    double sum = 0;
    double xSourceBottom = 0, xTracedBottom = 0, xSourceTop = 1, xTracedTop = 1;
    double pSourceBottom = 0, pTracedBottom = 0;
    for (const TPageCell& cell : aPage.Cells) {
        auto it = glyphs.find(cell.Codepoint);
        if (it == glyphs.end()) continue;
        int contours = 0;
        const QPainterPath traced = aPathOf ? aPathOf(cell.Codepoint, multiplier, contours)
                                            : TracedPath(it->second, multiplier, contours);
        const QPainterPath source = DrawnInk(cell);
        const double iou = IoU(source, traced);
        sum += iou;
        if (iou < f.Min) f.WorstCodepoint = cell.Codepoint;
        f.Min = std::min(f.Min, iou);
        ++f.Compared;
        const int sourceContours = int(source.toSubpathPolygons().size());
        if (!cell.IsSignature && contours != sourceContours) ++f.ContourMismatches;
        if (cell.Codepoint == 'x') {
            xSourceBottom = source.boundingRect().bottom();
            xTracedBottom = traced.boundingRect().bottom();
            xSourceTop = -source.boundingRect().top();
            xTracedTop = -traced.boundingRect().top();
        }
        if (cell.Codepoint == 'p') {
            pSourceBottom = source.boundingRect().bottom();
            pTracedBottom = traced.boundingRect().bottom();
        }
    }
    f.Mean = f.Compared ? sum / f.Compared : 0;
    // Pixels to em: the em is 2048 units, one pixel `multiplier` units.
    f.XBaselineError = std::abs(xTracedBottom - xSourceBottom) * multiplier / 2048.0;
    f.PDescentError = std::abs(pTracedBottom / xTracedTop - pSourceBottom / xSourceTop) /
                      (pSourceBottom / xSourceTop);
    return f;
}

// The angle in degrees by which aSource is turned to fit aTraced best: points
// along aTraced's outline are paired with their nearest points on aSource's,
// and the turn and shift that bring the pairs closest in the least-squares
// sense are solved for, until they settle (iterated closest points, started
// with the ink boxes' centres aligned).
double TurnToFit(const QPainterPath& aSource, const QPainterPath& aTraced) {
    std::vector<QPointF> samples;
    for (const QPolygonF& polygon : aTraced.toSubpathPolygons())
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            const QPointF a = polygon[i], b = polygon[i + 1];
            const int n = std::max(1, int(std::ceil(QLineF(a, b).length())));
            for (int k = 0; k < n; ++k)
                samples.push_back(a + (b - a) * (double(k) / n));
        }
    if (samples.empty()) return 0;
    const QList<QPolygonF> source = aSource.toSubpathPolygons();
    auto nearest = [&](QPointF p) {
        QPointF best;
        double bestLength = 1e18;
        for (const QPolygonF& polygon : source)
            for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
                const QPointF a = polygon[i], d = polygon[i + 1] - a;
                const double length = QPointF::dotProduct(d, d);
                const double t =
                    length > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length, 0.0, 1.0) : 0;
                const QPointF q = a + d * t;
                const double l = QPointF::dotProduct(q - p, q - p);
                if (l < bestLength) best = q, bestLength = l;
            }
        return best;
    };
    double angle = 0;
    QPointF shift = aTraced.boundingRect().center() - aSource.boundingRect().center();
    std::vector<QPointF> pairs(samples.size());
    for (int iteration = 0; iteration < 30; ++iteration) {
        const double c = std::cos(angle), s = std::sin(angle);
        QPointF meanP, meanQ;
        for (size_t i = 0; i < samples.size(); ++i) {
            // The sample in the character's frame: turned back and shifted.
            const QPointF d = samples[i] - shift;
            pairs[i] = nearest(QPointF(c * d.x() + s * d.y(), -s * d.x() + c * d.y()));
            meanP += samples[i];
            meanQ += pairs[i];
        }
        meanP /= double(samples.size());
        meanQ /= double(samples.size());
        double dot = 0, cross = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const QPointF p = samples[i] - meanP, q = pairs[i] - meanQ;
            dot += q.x() * p.x() + q.y() * p.y();
            cross += q.x() * p.y() - q.y() * p.x();
        }
        const double next = std::atan2(cross, dot);
        const double nc = std::cos(next), ns = std::sin(next);
        shift = meanP - QPointF(nc * meanQ.x() - ns * meanQ.y(), ns * meanQ.x() + nc * meanQ.y());
        const bool settled = std::abs(next - angle) < 1e-6;
        angle = next;
        if (settled) break;
    }
    return angle * 180.0 / M_PI;
}

// The angle in degrees by which the drawn character is turned to fit the
// traced glyph best. Where the trace strays from the character (a fitted
// curve cutting a round stroke short) the pairs from one side pull the turn
// one way; fitted both ways, the glyph onto the character and back, those
// pulls largely cancel.
double BestFittingRotation(const QPainterPath& aSource, const QPainterPath& aTraced) {
    return (TurnToFit(aSource, aTraced) - TurnToFit(aTraced, aSource)) / 2.0;
}

// How far each traced glyph's ink bottom lies below its drawn character's, in
// pixels, both measured from the baseline.
std::vector<std::pair<double, int32_t>> InkBottomOffsets(const TTemplatePage& aPage,
                                                         const TFontContainer& aFont,
                                                         const TGenerationResult& aRun, int aRows) {
    int duplicates = 0;
    auto glyphs = GlyphsByCodepoint(aFont, duplicates);
    const double multiplier = FontUnitsPerPixel(aRun, aRows);
    std::vector<std::pair<double, int32_t>> result;
    for (const TPageCell& cell : aPage.Cells) {
        auto it = glyphs.find(cell.Codepoint);
        if (it == glyphs.end()) {
            ADD_FAILURE() << "no glyph for U+" << std::hex << cell.Codepoint;
            continue;
        }
        int contours = 0;
        const double traced = TracedPath(it->second, multiplier, contours).boundingRect().bottom();
        result.emplace_back(traced - DrawnInk(cell).boundingRect().bottom(), cell.Codepoint);
    }
    return result;
}

void ExpectEveryCellMapped(const TTemplatePage& aPage, const TFontContainer& aFont) {
    int duplicates = 0;
    auto glyphs = GlyphsByCodepoint(aFont, duplicates);
    EXPECT_EQ(duplicates, 0);
    int missing = 0;
    for (const TPageCell& cell : aPage.Cells)
        if (glyphs.count(cell.Codepoint) == 0) {
            ++missing;
            ADD_FAILURE() << "no glyph for U+" << std::hex << cell.Codepoint;
        }
    EXPECT_EQ(missing, 0);
    // Beside one glyph per cell: .notdef, space, the ellipsis made from the full
    // stop and the predefined accent marks the page lacks (the runner's settings
    // ask for them).
    bool stop = false, ellipsis = false;
    for (const TPageCell& cell : aPage.Cells) {
        stop |= cell.Codepoint == 0x2E;
        ellipsis |= cell.Codepoint == 0x2026;
    }
    const auto marks = std::count_if(kPredefinedMarks.begin(), kPredefinedMarks.end(),
                                     [&](int32_t aMark) { return glyphs.count(aMark) != 0; });
    qsizetype lacked = 0;
    for (const int32_t mark : kPredefinedMarks)
        lacked += std::none_of(aPage.Cells.begin(), aPage.Cells.end(),
                               [&](const TPageCell& c) { return c.Codepoint == mark; });
    EXPECT_EQ(marks, qsizetype(kPredefinedMarks.size()));
    EXPECT_EQ(aFont.Count(), qsizetype(aPage.Cells.size()) + 2 + (stop && !ellipsis) + lacked);
}

// Every cell mapped, the traced shapes within the IoU limits and with the
// source's contour counts; the figures are printed for the record.
// aCountContours: the hand's glyphs do not overlap their own contours, so
// the traced glyph has as many as the character drawn.
void ExpectFaithful(const char* aLabel, const TTemplatePage& aPage, const TFontContainer& aFont,
                    const TGenerationResult& aRun, int aRows, double aMean, double aMin,
                    bool aCountContours = true) {
    ExpectEveryCellMapped(aPage, aFont);
    const TFidelity f = Measure(aPage, aFont, aRun, aRows);
    std::printf("%s: IoU mean %.4f min %.4f (U+%04X) over %d, contour mismatches %d\n", aLabel,
                f.Mean, f.Min, unsigned(f.WorstCodepoint), f.Compared, f.ContourMismatches);
    EXPECT_GE(f.Mean, aMean) << aLabel;
    EXPECT_GE(f.Min, aMin) << aLabel;
    if (aCountContours) {
        EXPECT_EQ(f.ContourMismatches, 0) << aLabel;
    }
}

// The glyph FreeType loads for aCodepoint, unscaled, in page pixels.
QPainterPath FreeTypePath(FT_Face aFace, int32_t aCodepoint, double aMultiplier, int& aContours) {
    aContours = 0;
    QPainterPath path;
    if (FT_Load_Char(aFace, FT_ULong(aCodepoint), FT_LOAD_NO_SCALE) != 0) return path;
    struct Sink {
        QPainterPath* Path;
        double Scale;
        QPointF At(const FT_Vector* v) const { return {v->x / Scale, -v->y / Scale}; }
    } sink{&path, aMultiplier};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->Path->closeSubpath();
        s->Path->moveTo(s->At(to));
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->Path->lineTo(s->At(to));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->Path->quadTo(s->At(control), s->At(to));
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->Path->cubicTo(s->At(c1), s->At(c2), s->At(to));
        return 0;
    };
    FT_Outline_Decompose(&aFace->glyph->outline, &funcs, &sink);
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    aContours = aFace->glyph->outline.n_contours;
    return path;
}

// FreeType's glyphs of a written font file within the limits the traced model
// meets, for every cell of the page; the figures are returned for comparison.
TFidelity ExpectFaithfulFile(const QString& aFile, const TTemplatePage& aPage,
                             const TFontContainer& aFont, const TGenerationResult& aRun, int aRows,
                             double aMin = 0.80) {
    TFreeTypeFace face(aFile);
    EXPECT_NE(face.Face, nullptr) << aFile.toStdString();
    if (face.Face == nullptr) return {};
    const TFidelity f = Measure(
        aPage, aFont, aRun, aRows, [&](int32_t aCodepoint, double aMultiplier, int& aContours) {
            return FreeTypePath(face.Face, aCodepoint, aMultiplier, aContours);
        });
    std::printf("%s: IoU mean %.3f min %.4f (U+%04X) over %d, contour mismatches %d\n",
                qPrintable(QFileInfo(aFile).fileName()), f.Mean, f.Min, unsigned(f.WorstCodepoint),
                f.Compared, f.ContourMismatches);
    EXPECT_GE(f.Mean, 0.90) << aFile.toStdString();
    EXPECT_GE(f.Min, aMin) << aFile.toStdString();
    EXPECT_EQ(f.ContourMismatches, 0) << aFile.toStdString();
    EXPECT_EQ(f.Compared, int(aPage.Cells.size())) << aFile.toStdString();
    return f;
}

// The characters a font generated from aTemplate maps when the hand wrote the
// cells aWritten (the handwriting font lacks a few of the template's characters,
// whose cells stay empty): the template's list as far as it was written and
// its signature, the space and no-break space of every new font, the
// predefined accent marks (the settings ask for them), and what the finishing
// derives from the list: the other case of a letter given in one case only,
// the ellipsis from the full stop, the curly quotes from the straight ones, the
// middle dots from the bullet.
std::set<int32_t> TemplateCharacters(const TFontTemplate& aTemplate,
                                     const std::vector<TPageCell>& aWritten) {
    std::set<int32_t> written;
    for (const TPageCell& cell : aWritten)
        if (!cell.IsSignature) written.insert(cell.Codepoint);
    std::set<int32_t> listed;
    for (qsizetype i = 0; i < aTemplate.Characters().Count(); ++i)
        if (written.erase(aTemplate.Characters().Items(i)) != 0)
            listed.insert(aTemplate.Characters().Items(i));
    EXPECT_TRUE(written.empty()) << "cells of characters the template does not list";
    std::set<int32_t> expected = listed;
    if (aTemplate.Signature()) expected.insert(int32_t(aTemplate.SignatureCodepoint));
    expected.insert({0x20, 0xA0});
    expected.insert(kPredefinedMarks.begin(), kPredefinedMarks.end());
    for (int32_t small = 'a'; small <= 'z'; ++small)
        if (listed.count(small) != 0 || listed.count(small - 'a' + 'A') != 0)
            expected.insert({small, small - 'a' + 'A'});
    const std::pair<int32_t, std::vector<int32_t>> derived[] = {{0x2E, {0x2026}},
                                                                {0x27, {0x2018, 0x2019}},
                                                                {0x22, {0x201C, 0x201D}},
                                                                {0x2022, {0xB7, 0x2219}}};
    for (const auto& [source, targets] : derived)
        if (listed.count(source) != 0) expected.insert(targets.begin(), targets.end());
    return expected;
}

// The written font's best character map, as fontTools reads it, holds exactly
// the characters of aTemplate the hand wrote; what it lacks or adds is named.
void ExpectTemplateCharacters(const QString& aFontFile, const TFontTemplate& aTemplate,
                              const std::vector<TPageCell>& aWritten) {
    const ProcessResult cmap =
        RunPython(QStringLiteral(
                      "import sys\nfrom fontTools.ttLib import TTFont\n"
                      "print(' '.join(str(c) for c in sorted(TTFont(sys.argv[1]).getBestCmap())))"),
                  {aFontFile});
    ASSERT_EQ(cmap.ExitCode, 0) << cmap.StdErr.toStdString();
    std::set<int32_t> written;
    for (const QString& value : QString::fromUtf8(cmap.StdOut).split(u' ', Qt::SkipEmptyParts))
        written.insert(value.trimmed().toInt());
    const std::set<int32_t> expected = TemplateCharacters(aTemplate, aWritten);
    QStringList lacked, added;
    for (const int32_t c : expected)
        if (written.count(c) == 0) lacked << QString::number(c, 16);
    for (const int32_t c : written)
        if (expected.count(c) == 0) added << QString::number(c, 16);
    EXPECT_TRUE(lacked.isEmpty()) << aFontFile.toStdString() << " lacks "
                                  << lacked.join(u' ').toStdString();
    EXPECT_TRUE(added.isEmpty()) << aFontFile.toStdString() << " adds "
                                 << added.join(u' ').toStdString();
}

// A slightly rotated, skewed, cropped, blurred, noisy JPEG scan on cream paper.
TScanEffects Scanner() {
    TScanEffects scan;
    scan.RotationDegrees = 0.6;
    scan.PerspectiveDegrees = 0.3;
    scan.CroppedCorner = true;
    scan.BlurRadius = 1;
    scan.Noise = 10;
    scan.JpegQuality = 80;
    scan.Paper = QColor(250, 240, 200);
    return scan;
}

// A template page through Scanner().
TTemplatePage ScannedPage(const TFontTemplate& aTemplate, int aPage = 1) {
    TPageOptions options;
    options.Jitter = 0.02;
    options.Seed = 7;
    options.Scan = Scanner();
    return SynthesiseTemplatePage(aTemplate, aPage, options);
}

QString SavePage(const QImage& aImage, const QString& aPath) {
    aImage.save(aPath);
    return aPath;
}

class Generation : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_FILE(QString::fromLatin1(kHandComicNeue)); }
    QTemporaryDir fDir;
};

}  // namespace

TEST_F(Generation, CleanBasicPageTracesEveryCellFaithfully) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    ASSERT_FALSE(page.Image.isNull());
    TFontContainer font;
    const TGenerationResult run =
        RunGeneration(font, *t, &page.Image, {}, ReproducibleGeneration());
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    EXPECT_EQ(run.Finished, 1);
    EXPECT_EQ(run.Threshold, 200);  // white paper, black lines
    EXPECT_EQ(run.Cells, 110 - 3);  // the signature span is one cell
    ExpectEveryCellMapped(page, font);
    const TFidelity f = Measure(page, font, run, t->TableRows);
    const int64_t points = PointCount(font);
    std::printf(
        "clean: IoU mean %.4f min %.4f over %d, contour mismatches %d, x %.4f em, p %.3f, "
        "%lld points\n",
        f.Mean, f.Min, f.Compared, f.ContourMismatches, f.XBaselineError, f.PDescentError,
        static_cast<long long>(points));
    // Measured 0.9550 and 0.9008 for this page, with 3378 points. The automatic
    // threshold of a white page, 200, takes the anti-aliased rim of every stroke
    // as ink: traced as thresholded, each glyph came out a little bolder than the
    // outline drawn (0.917 and 0.854, 3390 points); the tracer places the
    // boundary on the half-ink line of the cell's grey levels (moved by one
    // shift for the whole cell: 0.939). Placed where the pixel steps run
    // straight and the rest moved by the cell's shift, the points at corners
    // and stroke ends kinked the outline (0.946 and 0.874, 3489 points); placed
    // everywhere and fitted as closely as their precision allows, the glyphs
    // need no more points than the thresholded trace did. The same page
    // thresholded at 128 and traced without the greys measures 0.930.
    EXPECT_GE(f.Mean, 0.95);
    EXPECT_GE(f.Min, 0.89);
    EXPECT_LE(points, 3390);
    EXPECT_EQ(f.ContourMismatches, 0);
    EXPECT_LE(f.XBaselineError, 0.02);
    EXPECT_LE(f.PDescentError, 0.05);
}

// Measured 0.9392 and 0.883. On the noisy JPEG the grey of a straight edge
// lies near the threshold along whole strokes: the thresholded edge comes out
// ragged, and how ragged depends on where the grid falls on the page's pixels
// (one shift for the whole cell gave 0.918 - 0.920 for placements a pixel
// apart). The tracer places each boundary point from the grey levels across
// its edge, which the noise moves far less.
TEST_F(Generation, ScannedPageTracesEveryCell) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage page = ScannedPage(*t);
    const QString file = SavePage(page.Image, fDir.filePath(QStringLiteral("scan.jpg")));
    TFontContainer font;
    const TGenerationResult run =
        RunGeneration(font, *t, nullptr, {file}, ReproducibleGeneration());
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    ExpectFaithful("scanned", page, font, run, t->TableRows, 0.935, 0.87);
}

// A second hand, with the thin strokes and tapering ends of a script pen, on a
// clean and on a scanned page. Thin strokes make every fraction of a pixel
// count: the page's own pixels, thresholded at half ink, measure a mean of
// 0.863 against the characters drawn. A tapering end that fades below the
// threshold moves the ink box the measure centres on: on the scanned cream
// page (threshold 140, blurred) the tips of the < and of the plus-minus sign
// end a few pixels short, and their IoU falls to about 0.50. Its glyphs overlap their own contours
// (strokes drawn across each other), so their contour counts say nothing about the trace's.
TEST_F(Generation, SecondHandTracesEveryCell) {
    QM_REQUIRE_FILE(QString::fromLatin1(kHandDancingScript));
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    struct Case {
        const char* Label;
        bool Scanned;
        double Mean, Min;
    };
    // Measured 0.915 / 0.805 and 0.848 / 0.556.
    const Case cases[] = {{"second hand, clean", false, 0.905, 0.79},
                          {"second hand, scanned", true, 0.84, 0.54}};
    for (const Case& c : cases) {
        TPageOptions options;
        options.FontFile = QString::fromLatin1(kHandDancingScript);
        options.Jitter = 0.02;
        options.Seed = 5;
        if (c.Scanned) options.Scan = Scanner();
        const TTemplatePage page = SynthesiseTemplatePage(*t, 1, options);
        const QString file = SavePage(page.Image, fDir.filePath(QStringLiteral("hand.png")));
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, *t, nullptr, {file}, ReproducibleGeneration());
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        ExpectFaithful(c.Label, page, font, run, t->TableRows, c.Mean, c.Min, false);
    }
}

// The road to a font file: the exported font is read by every consumer, FreeType
// draws its glyphs within the limits the traced model meets, and its character
// map holds the template's characters with what the finishing adds to them.
TEST_F(Generation, ScannedPageBecomesAFontFile) {
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage page = ScannedPage(*t);
    const QString file = SavePage(page.Image, fDir.filePath(QStringLiteral("scan.jpg")));
    TFontContainer font;
    const TGenerationResult run =
        RunGeneration(font, *t, nullptr, {file}, ReproducibleGeneration());
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();

    TCustomTTFExportOptions exportOptions;
    SetExportOptions(exportOptions, t.get());
    const QString fontFile = fDir.filePath(QStringLiteral("Test.ttf"));
    EXPECT_FALSE(ExportFont(font, exportOptions, fontFile));
    const TExportedFontReport report = CheckExportedFont(fontFile);
    EXPECT_EQ(report.Ots, QString());
    EXPECT_EQ(report.FontTools, QString());
    EXPECT_EQ(report.WordSum, 0xB1B0AFBAu);
    EXPECT_TRUE(report.LsbMismatches.isEmpty()) << report.LsbMismatches.join(',').toStdString();

    ExpectFaithfulFile(fontFile, page, font, run, t->TableRows);

    ExpectTemplateCharacters(fontFile, *t, page.Cells);
}

// The whole road for the web: a scanned two-page template through generation
// to a desktop font and its WOFF and WOFF2 files, each read by every consumer
// and drawn by FreeType within the limits the traced model meets.
TEST_F(Generation, ScannedTwoPageTemplateBecomesDesktopAndWebFonts) {
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_TOOL("woff2_decompress");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_PYTHON_MODULE("brotli");
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicAndExtendedCharacters());
    ASSERT_EQ(t->NumPages(), 2);
    TTemplatePage all;
    QStringList files;
    for (int i = 1; i <= 2; ++i) {
        const TTemplatePage page = ScannedPage(*t, i);
        files << SavePage(page.Image, fDir.filePath(QStringLiteral("scan%1.jpg").arg(i)));
        all.Cells.insert(all.Cells.end(), page.Cells.begin(), page.Cells.end());
    }
    TFontContainer font;
    const TGenerationResult run = RunGeneration(font, *t, nullptr, files, ReproducibleGeneration());
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();

    TCustomTTFExportOptions exportOptions;
    SetExportOptions(exportOptions, t.get());
    const QString fontFile = fDir.filePath(QStringLiteral("Road.ttf"));
    // The web fonts are compared with the desktop font table by table, head
    // with its dates: both saves read one clock.
    const std::function<TDateTime()> clock = ReproducibleGeneration().Clock;
    EXPECT_FALSE(ExportFont(font, exportOptions, fontFile, clock));
    exportOptions.FontDestination = fdWeb;
    EXPECT_FALSE(ExportFont(font, exportOptions, fontFile, clock));
    const QString woff = fDir.filePath(QStringLiteral("Road.woff"));
    const QString woff2 = fDir.filePath(QStringLiteral("Road.woff2"));

    const TExportedFontReport report = CheckExportedFont(fontFile);
    EXPECT_EQ(report.Ots, QString());
    EXPECT_EQ(report.FontTools, QString());
    EXPECT_EQ(report.WordSum, 0xB1B0AFBAu);
    const TWebFontReport web = CheckWebFonts(fontFile, woff, woff2);
    EXPECT_EQ(web.Problems, QString());
    EXPECT_TRUE(web.HeadBit11);
    const TFidelity desktop = ExpectFaithfulFile(fontFile, all, font, run, t->TableRows);
    ExpectTemplateCharacters(fontFile, *t, all.Cells);
    // The web fonts draw exactly the desktop font's glyphs.
    for (const QString& file : {woff, woff2}) {
        ExpectTemplateCharacters(file, *t, all.Cells);
        const TFidelity f = ExpectFaithfulFile(file, all, font, run, t->TableRows);
        EXPECT_EQ(f.Mean, desktop.Mean) << file.toStdString();
        EXPECT_EQ(f.Min, desktop.Min) << file.toStdString();
    }
}

TEST_F(Generation, PageListsAndEmptyEntries) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicAndExtendedCharacters());
    const TTemplatePage page1 = SynthesiseTemplatePage(*t, 1, {});
    const TTemplatePage page2 = SynthesiseTemplatePage(*t, 2, {});
    const QString file1 = SavePage(page1.Image, fDir.filePath(QStringLiteral("p1.png")));
    const QString file2 = SavePage(page2.Image, fDir.filePath(QStringLiteral("p2.png")));
    {
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, *t, nullptr, {file1, file2}, ReproducibleGeneration());
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        TTemplatePage both = page1;
        both.Cells.insert(both.Cells.end(), page2.Cells.begin(), page2.Cells.end());
        ExpectEveryCellMapped(both, font);
    }
    {
        // An empty first entry: page 2 alone, under its own page number.
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, *t, nullptr, {QString(), file2}, ReproducibleGeneration());
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        ExpectEveryCellMapped(page2, font);
    }
}

TEST_F(Generation, ErrorsCarryTheirTextsAndPages) {
    std::unique_ptr<TFontTemplate> one(TFontTemplates::CreateBasicCharacterSet());
    std::unique_ptr<TFontTemplate> two(TFontTemplates::CreateBasicAndExtendedCharacters());
    QImage tiny(9, 9, QImage::Format_ARGB32);
    tiny.fill(Qt::white);
    QImage white(850, 1100, QImage::Format_ARGB32);
    white.fill(Qt::white);
    const QString whiteFile = SavePage(white, fDir.filePath(QStringLiteral("white.png")));
    const QString tinyFile = SavePage(tiny, fDir.filePath(QStringLiteral("tiny.png")));
    TPageOptions skewed;
    skewed.Scan.PerspectiveDegrees = 2.0;
    const QString skewedFile = SavePage(SynthesiseTemplatePage(*one, 1, skewed).Image,
                                        fDir.filePath(QStringLiteral("skew.png")));
    const QString missing = fDir.filePath(QStringLiteral("missing.png"));
    struct Case {
        TFontTemplate* Template;
        const QImage* Image;
        QStringList Files;
        int32_t Code, Page;
        QString Text;
    };
    const Case cases[] = {
        {one.get(), &tiny, {}, 1, 1, QStringLiteral("Invalid template. Reason: too small.")},
        {two.get(),
         nullptr,
         {tinyFile},
         1,
         1,
         QStringLiteral("Invalid template page 1. Reason: too small.")},
        {one.get(),
         &white,
         {},
         2,
         1,
         QStringLiteral("Could not detect template. Please make sure it is valid.")},
        {two.get(),
         nullptr,
         {QString(), whiteFile},
         2,
         2,
         QStringLiteral("Could not detect template page 2. Please make sure it is valid.")},
        {two.get(),
         nullptr,
         {whiteFile, whiteFile, whiteFile},
         5,
         -1,
         QStringLiteral("Wrong number of pages; expecting 2 but received 3.")},
        {two.get(), nullptr, {}, 6, -1, QStringLiteral("No pages; expecting 2.")},
        {two.get(),
         nullptr,
         {missing},
         7,
         1,
         QStringLiteral("Could not load template page number 1 ") + missing + u'.'},
        {one.get(),
         nullptr,
         {skewedFile},
         8,
         1,
         QStringLiteral("Unable to process the template. Please make sure it is a rectangular "
                        "shape that is clearly visible and not interrupted.")},
    };
    for (const Case& c : cases) {
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, *c.Template, c.Image, c.Files, ReproducibleGeneration());
        ASSERT_EQ(run.Errors.size(), 1u) << c.Code;
        EXPECT_EQ(run.Errors[0].Code, c.Code);
        EXPECT_EQ(run.Errors[0].Page, c.Page) << c.Code;
        EXPECT_TRUE(run.Errors[0].Message.startsWith(c.Text))
            << run.Errors[0].Message.toStdString();
        EXPECT_EQ(font.Count(), 2);  // .notdef and space of the new font only
    }
}

// A page that cannot be had whole is named for what it is, under its page
// number, and nothing is generated: a JPEG cut in its scan (the decoder would
// fill the rest), a FIFO (refused before it is opened, which would wait for a
// writer), a page whose memory runs out once it is decoded.
TEST_F(Generation, PagesThatCannotBeHadWholeAreRefused) {
    std::unique_ptr<TFontTemplate> two(TFontTemplates::CreateBasicAndExtendedCharacters());
    const QImage page = SynthesiseTemplatePage(*two, 2, {}).Image;
    const QString whole = SavePage(page, fDir.filePath(QStringLiteral("whole.jpg")));
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    const QByteArray jpeg = wholeFile.readAll();
    const QString cut = fDir.filePath(QStringLiteral("cut.jpg"));
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(jpeg.left(jpeg.size() * 2 / 3));
    cutFile.close();
    const QString fifo = fDir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const struct {
        const char* Name;
        QString File;
        QString Reason;
        bool OutOfMemory;
    } cases[] = {
        {"cut", cut,
         QStringLiteral("The file is damaged: it ends before the whole page is stored."), false},
        {"fifo", fifo, QStringLiteral("It is not a regular file."), false},
        {"memory", whole, QStringLiteral("There is not enough memory to hold the page."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const test::TLogCapture log;
        TGenerationOptions options = ReproducibleGeneration();
        int analysed = 0;
        options.StageHook = [&](TTemplateToFontThread&, TTemplateToFontStage aStage, int32_t) {
            if (aStage == TTemplateToFontStage::FrameSearch) ++analysed;
            // What a failed allocation raises, once the page is decoded.
            if (aStage == TTemplateToFontStage::PageDecoded && c.OutOfMemory)
                throw std::bad_alloc();
        };
        TFontContainer font;
        // The file stands as page 2: the first entry is a page left out.
        const TGenerationResult run =
            RunGeneration(font, *two, nullptr, {QString(), c.File}, options);
        ASSERT_EQ(run.Errors.size(), 1u);
        EXPECT_EQ(run.Errors[0].Code, 7);
        EXPECT_EQ(run.Errors[0].Page, 2);
        const QString expected =
            QStringLiteral("Could not load template page number 2 %1. %2").arg(c.File, c.Reason);
        EXPECT_EQ(run.Errors[0].Message, expected);
        EXPECT_EQ(log.Lines(), QStringList{"error: " + expected});
        // Like every failed run it still reports its end; it analysed nothing.
        EXPECT_EQ(analysed, 0);
        EXPECT_EQ(font.Count(), 2);  // .notdef and space of the new font only
    }
    // The whole JPEG is taken.
    EXPECT_TRUE(JpegDataIsComplete(jpeg));
}

TEST_F(Generation, TwoFrameTiffWithAlphaGivesBothPages) {
    QM_REQUIRE_TOOL("tiffcp");
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicAndExtendedCharacters());
    TPageOptions transparent;
    transparent.TransparentPaper = true;
    const TTemplatePage page1 = SynthesiseTemplatePage(*t, 1, transparent);
    const TTemplatePage page2 = SynthesiseTemplatePage(*t, 2, {});
    const QString f1 = SavePage(page1.Image, fDir.filePath(QStringLiteral("a.tif")));
    const QString f2 = SavePage(page2.Image, fDir.filePath(QStringLiteral("b.tif")));
    const QString both = fDir.filePath(QStringLiteral("both.tif"));
    ASSERT_EQ(RunProcess(QStringLiteral("tiffcp"), {f1, f2, both}).ExitCode, 0);
    TFontContainer font;
    const TGenerationResult run =
        RunGeneration(font, *t, nullptr, {both}, ReproducibleGeneration());
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    TTemplatePage all = page1;
    all.Cells.insert(all.Cells.end(), page2.Cells.begin(), page2.Cells.end());
    ExpectEveryCellMapped(all, font);
}

TEST_F(Generation, SixHundredDpiPageTracesEveryCell) {
    // A colour scan at this size is beyond the image readers' default limit.
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    TPageOptions options;
    options.Dpi = 600;
    options.Jitter = 0.02;
    options.Seed = 3;
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, options);
    ASSERT_EQ(page.Image.width(), 5100);
    const QString file = SavePage(page.Image, fDir.filePath(QStringLiteral("fine.png")));
    TFontContainer font;
    const TGenerationResult run =
        RunGeneration(font, *t, nullptr, {file}, ReproducibleGeneration());
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    // Measured 0.980 and 0.964.
    ExpectFaithful("600 dpi", page, font, run, t->TableRows, 0.97, 0.95);
}

TEST_F(Generation, SignaturesTemplateTracesEveryCell) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateSignatures());
    TFontContainer font;
    QStringList files;
    TTemplatePage all;
    for (int i = 1; i <= t->NumPages(); ++i) {
        const TTemplatePage page = SynthesiseTemplatePage(*t, i, {});
        files << SavePage(page.Image, fDir.filePath(QStringLiteral("s%1.png").arg(i)));
        all.Cells.insert(all.Cells.end(), page.Cells.begin(), page.Cells.end());
    }
    ASSERT_EQ(all.Cells.size(), 18u);  // SIGNATURE and signature, one letter a cell
    const TGenerationResult run = RunGeneration(font, *t, nullptr, files, ReproducibleGeneration());
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    EXPECT_EQ(run.Finished, 1);
    ExpectFaithful("signatures", all, font, run, t->TableRows, 0.92, 0.85);
}

TEST_F(Generation, FramesThatGiveNoGridAreRefused) {
    // One stroke from corner to corner is a dark component across the page's
    // middle, but the walks from the other two corners never reach it.
    auto diagonal = [](int aWidth, int aHeight) {
        QImage page(aWidth, aHeight, QImage::Format_ARGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setPen(QPen(Qt::black, 6));
        painter.drawLine(20, 20, aWidth - 20, aHeight - 20);
        return page;
    };
    std::unique_ptr<TFontTemplate> one(TFontTemplates::CreateBasicCharacterSet());
    std::unique_ptr<TFontTemplate> two(TFontTemplates::CreateBasicAndExtendedCharacters());
    const QImage page = diagonal(850, 1100);
    const QString file = SavePage(page, fDir.filePath(QStringLiteral("diagonal.png")));
    struct Case {
        TFontTemplate* Template;
        const QImage* Image;
        QStringList Files;
        int32_t Page;
        QString Text;
    };
    const Case cases[] = {
        {one.get(),
         &page,
         {},
         1,
         QStringLiteral("Unable to process the template. Please make sure it is valid.")},
        {two.get(),
         nullptr,
         {QString(), file},
         2,
         QStringLiteral("Unable to process template page 2. Please make sure it is valid.")},
    };
    for (const Case& c : cases) {
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, *c.Template, c.Image, c.Files, ReproducibleGeneration());
        ASSERT_EQ(run.Errors.size(), 1u);
        EXPECT_EQ(run.Errors[0].Code, 3);
        EXPECT_EQ(run.Errors[0].Page, c.Page);
        EXPECT_EQ(run.Errors[0].Message, c.Text);
        EXPECT_EQ(run.Cells, 0);
        EXPECT_EQ(font.Count(), 2);  // .notdef and space of the new font only
    }
}

// A page whose frame runs off the picture is refused under its page number:
// a side cut off 40 or 200 pixels inside the frame (the grid once ended at the
// picture's edge, or was placed from where the picture ends), or a corner of
// a turned page 150 pixels outside. The same pages whole, or cut to a narrow
// margin of paper around the frame, are taken.
TEST_F(Generation, FramesRunningOffThePictureAreRefused) {
    std::unique_ptr<TFontTemplate> one(TFontTemplates::CreateBasicCharacterSet());
    std::unique_ptr<TFontTemplate> two(TFontTemplates::CreateBasicAndExtendedCharacters());
    const TTemplatePage upright = SynthesiseTemplatePage(*one, 1, {});
    TPageOptions turn;
    turn.Scan.RotationDegrees = -5;
    const TTemplatePage turned = SynthesiseTemplatePage(*one, 1, turn);
    ASSERT_FALSE(upright.Image.isNull());
    const QRect frame = upright.Frame.toAlignedRect();
    // The turned frame's corners on the picture: the top-left one is the
    // leftmost, the bottom-left one lies well to its right.
    const QPointF topLeft = turned.Scan.map(turned.Frame.topLeft());
    const QPointF bottomLeft = turned.Scan.map(turned.Frame.bottomLeft());
    ASSERT_GT(bottomLeft.x(), topLeft.x() + 150 + 50);
    const auto from = [](const QImage& aImage, int aLeft, int aTop, int aRight, int aBottom) {
        return aImage.copy(QRect(QPoint(aLeft, aTop), QPoint(aRight, aBottom)));
    };
    const int w = upright.Image.width() - 1, h = upright.Image.height() - 1;
    const struct {
        const char* Name;
        QImage Page;
        // Page 2 of a template of two pages (of the same grid as the page's).
        bool Second;
        bool Taken;
    } cases[] = {
        {"whole", upright.Image, false, true},
        {"a margin of 10 pixels",
         from(upright.Image, frame.left() - 10, frame.top() - 10, frame.right() + 10,
              frame.bottom() + 10),
         false, true},
        {"turned, whole", turned.Image, false, true},
        {"left side 40 pixels off", from(upright.Image, frame.left() + 40, 0, w, h), false, false},
        {"right side 200 pixels off", from(upright.Image, 0, 0, frame.right() - 200, h), true,
         false},
        {"top-left corner 150 pixels off", from(turned.Image, int(topLeft.x()) + 150, 0, w, h),
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGenerationOptions options = ReproducibleGeneration();
        // A page that is taken needs no more than its first cell to show it.
        bool cells = false;
        options.StageHook = [&](TTemplateToFontThread& aSender, TTemplateToFontStage aStage,
                                int32_t) {
            if (aStage != TTemplateToFontStage::Tracing) return;
            cells = true;
            aSender.Terminate();
        };
        TFontContainer font;
        const QString file = SavePage(c.Page, fDir.filePath(QStringLiteral("cut.png")));
        const TGenerationResult run =
            c.Second ? RunGeneration(font, *two, nullptr, {QString(), file}, options)
                     : RunGeneration(font, *one, &c.Page, {}, options);
        if (c.Taken) {
            EXPECT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
            EXPECT_TRUE(cells);
            continue;
        }
        ASSERT_EQ(run.Errors.size(), 1u);
        EXPECT_FALSE(cells);
        EXPECT_EQ(run.Errors[0].Code, 10);
        EXPECT_EQ(run.Errors[0].Page, c.Second ? 2 : 1);
        EXPECT_EQ(run.Errors[0].Message,
                  c.Second ? QStringLiteral("Unable to process template page 2. Its frame runs off "
                                            "the picture: please make sure the whole page, with a "
                                            "margin of paper around the frame, is on it.")
                           : QStringLiteral("Unable to process the template. Its frame runs off "
                                            "the picture: please make sure the whole page, with a "
                                            "margin of paper around the frame, is on it."));
        EXPECT_EQ(font.Count(), 2);  // .notdef and space of the new font only
    }
}

// Pages on which no frame can be found: one whose frame spans less than half
// the page's width or height (the page squeezed onto a page of full size), and
// pages whose printed lines are lighter than the threshold that finds the
// frame. That threshold is (t + 200) / 2 below 200 and t + 1 from there; the
// lines just inside it give the run a frame (the hand's ink stays dark, so the
// cells trace), the lines at it none.
TEST_F(Generation, FramesTheSearchCannotTakeAreNotFound) {
    std::unique_ptr<TFontTemplate> two(TFontTemplates::CreateBasicAndExtendedCharacters());
    const TTemplatePage page = SynthesiseTemplatePage(*two, 2, {});
    ASSERT_FALSE(page.Image.isNull());
    const auto squeezed = [&](double aWidth, double aHeight) {
        QImage result(page.Image.size(), QImage::Format_ARGB32);
        result.fill(Qt::white);
        const QImage small =
            page.Image.scaled(int(page.Image.width() * aWidth), int(page.Image.height() * aHeight),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&result);
        painter.drawImage((result.width() - small.width()) / 2,
                          (result.height() - small.height()) / 2, small);
        return result;
    };
    // Every grey of the print (frame, lines, captions) raised to aLevel for
    // black; the hand's coloured ink stays.
    const auto printedAt = [&](int aLevel) {
        QImage result = page.Image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < result.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x) {
                const int g = qRed(line[x]);
                if (g != qGreen(line[x]) || g != qBlue(line[x])) continue;
                const int level = aLevel + (g * (255 - aLevel) + 127) / 255;
                line[x] = qRgb(level, level, level);
            }
        }
        return result;
    };
    // A squeeze of the whole page, or the print's level for black (0: as drawn).
    const struct {
        const char* Label;
        double Width, Height;
        int PrintLevel;
        int32_t Threshold;
        bool Found;
    } cases[] = {
        {"frame 45% of the page's width", 0.45, 1.0, 0, -1, false},
        {"frame 45% of the page's height", 1.0, 0.45, 0, -1, false},
        {"threshold 100, print at 149", 1.0, 1.0, 149, 100, true},
        {"threshold 100, print at 150", 1.0, 1.0, 150, 100, false},
        {"threshold 220, print at 220", 1.0, 1.0, 220, 220, true},
        {"threshold 220, print at 221", 1.0, 1.0, 221, 220, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const QString file =
            SavePage(c.PrintLevel > 0 ? printedAt(c.PrintLevel) : squeezed(c.Width, c.Height),
                     fDir.filePath(QStringLiteral("page.png")));
        TGenerationOptions options = ReproducibleGeneration();
        options.Threshold = c.Threshold;
        TFontContainer font;
        // The page stands as page 2: the first entry is a page left out.
        const TGenerationResult run =
            RunGeneration(font, *two, nullptr, {QString(), file}, options);
        if (c.Found) {
            ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
            ExpectEveryCellMapped(page, font);
            continue;
        }
        ASSERT_EQ(run.Errors.size(), 1u);
        EXPECT_EQ(run.Errors[0].Code, 2);
        EXPECT_EQ(run.Errors[0].Page, 2);
        EXPECT_EQ(run.Errors[0].Message,
                  "Could not detect template page 2. Please make sure it is valid.");
        EXPECT_EQ(font.Count(), 2);  // .notdef and space of the new font only
    }
}

// The inner region of a cell lies further inside its lines the more the
// frame departs from a rectangle (a page photographed at an angle): 0.008 of
// the grid's width, 0.016 above a skew of 0.25 degrees, 0.024 above 0.5. On
// pages taken at three angles, a bar from each even column crosses the line
// into its right neighbour, ending 0.004 of the grid's width short of that
// neighbour's inner region at the page's skew, and beyond it at the next
// lower one. The neighbour, written in by nobody else, stays empty; the bar
// stays in the cell it starts in.
TEST_F(Generation, ASkewedFramesCellsTakeNoInkOfTheirNeighbours) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const int columns = t->TableColumns, rows = t->TableRows;
    TPageOptions blank;
    for (int i = 0; i < columns * rows; ++i)
        blank.EmptyCells.push_back(i);
    const TTemplatePage clean = SynthesiseTemplatePage(*t, 1, blank);
    ASSERT_FALSE(clean.Image.isNull());
    ASSERT_TRUE(clean.Cells.empty());
    const auto signatureRow = [&](int aRow) {
        for (int c = 0; c < columns; ++c)
            if (t->PartOfSignature(1, c, aRow) >= 0) return true;
        return false;
    };
    const struct {
        double Perspective;
        double SkewFrom, SkewTo;
        // How far past the line a bar reaches, as a share of the grid's width.
        double Reach;
    } cases[] = {
        {0.0, 0.0, 0.25, 0.005},
        {0.5, 0.25, 0.5, 0.013},
        {0.9, 0.5, 0.75, 0.021},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Perspective);
        QImage drawn = clean.Image;
        {
            QPainter painter(&drawn);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(20, 30, 90));
            const double y0 = (t->Heightx() + t->HeightBaseline()) / 2.0;
            for (int r = 0; r < rows; ++r) {
                if (signatureRow(r)) continue;
                const double y = clean.Grid.top() + (r + y0) * clean.CellHeight;
                for (int col = 0; col + 1 < columns; col += 2) {
                    const double line = clean.Grid.left() + (col + 1) * clean.CellWidth;
                    painter.drawRect(QRectF(line - 0.04 * clean.Grid.width(), y - 2,
                                            (0.04 + c.Reach) * clean.Grid.width(), 4));
                }
            }
        }
        TScanEffects scan;
        scan.PerspectiveDegrees = c.Perspective;
        scan.RotationDegrees = 0.4;
        const QImage image = ApplyScanEffects(drawn, scan, 1);
        std::vector<QImage> cells;
        TGenerationOptions options = ReproducibleGeneration();
        options.CellImages = &cells;
        TFontContainer font;
        const TGenerationResult run = RunGeneration(font, *t, &image, {}, options);
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        std::printf("perspective %.1f: skew %.3f\n", c.Perspective, run.LastFrame.Skew);
        EXPECT_GT(run.LastFrame.Skew, c.SkewFrom);
        EXPECT_LE(run.LastFrame.Skew, c.SkewTo);
        size_t next = 0;
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < columns; ++col) {
                if (t->PartOfSignature(1, col, r) > 0) continue;
                ASSERT_LT(next, cells.size());
                const QImage& cell = cells[next++];
                if (signatureRow(r)) continue;
                int ink = 0;
                for (int y = 0; y < cell.height(); ++y)
                    for (int x = 0; x < cell.width(); ++x)
                        ink += qGray(cell.pixel(x, y)) < 128;
                if (col % 2 == 0) {
                    EXPECT_GT(ink, 0) << "column " << col << " row " << r;
                } else {
                    EXPECT_EQ(ink, 0) << "column " << col << " row " << r;
                }
            }
        EXPECT_EQ(next, cells.size());
    }
}

TEST_F(Generation, CancelDuringDetectionDeliversNothingMore) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    TFontContainer font;
    int after = 0, reports = 0;
    bool cancelled = false;
    TTemplateToFontOptions options;
    options.CellPause = 0;
    // The dialog's Cancel, clicked once the page is read and the frame search
    // is due: it runs on the main thread, as a click does, while the worker
    // waits for it.
    options.StageHook = [&](TTemplateToFontThread& aSender, TTemplateToFontStage aStage, int32_t) {
        if (aStage != TTemplateToFontStage::FrameSearch) return;
        TThreadEx::Synchronize([&] {
            // What the dialog's Cancel does: stop the worker and drop its handlers.
            cancelled = true;
            aSender.Terminate();
            aSender.ClearEvents();
        });
    };
    TTemplateToFontThread worker(&font, t.get(), &page.Image, {}, QStringLiteral("T"), fsfsRegular,
                                 QString(), options);
    auto count = [&] { after += cancelled; };
    worker.SetOnProgress([&](TTemplateToFontThread*, const QString&, int32_t, int32_t) {
        count();
        ++reports;
    });
    worker.SetOnError([&](TTemplateToFontThread*, int32_t, int32_t, const QString&) { count(); });
    worker.SetOnFinished([&](TTemplateToFontThread*) { count(); });
    worker.SetOnCellContent([&](TTemplateToFontThread*, const QImage&) { count(); });
    worker.Start();
    EXPECT_TRUE(worker.WaitFor(60000));
    EXPECT_TRUE(cancelled);
    EXPECT_GT(reports, 0);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(font.Count(), 0);
    // It was detection that the cancel cut short: no frame was found.
    EXPECT_FALSE(worker.LastFrame().Found);
}

// A cell the tracer fails on costs that glyph and nothing else; the warning
// names the cell and its code point.
TEST_F(Generation, ACellWhoseTracingFailsIsLeftOutWithAWarning) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    const auto seven = std::find_if(page.Cells.begin(), page.Cells.end(),
                                    [](const TPageCell& c) { return c.Codepoint == '7'; });
    ASSERT_NE(seven, page.Cells.end());
    TGenerationOptions options = ReproducibleGeneration();
    options.StageHook = [](TTemplateToFontThread&, TTemplateToFontStage aStage,
                           int32_t aCodepoint) {
        if (aStage == TTemplateToFontStage::Tracing && aCodepoint == '7')
            throw EInvalidOp(QStringLiteral("no contour closes"));
    };
    TFontContainer font;
    const TGenerationResult run = RunGeneration(font, *t, &page.Image, {}, options);
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    EXPECT_EQ(run.Finished, 1);
    EXPECT_EQ(run.Warnings,
              QStringList{QStringLiteral("Cell %1 of row %2 on page 1 (U+0037) could not be "
                                         "traced: no contour closes")
                              .arg(seven->Column + 1)
                              .arg(seven->Row + 1)});
    EXPECT_EQ(font.FindCharacter('7'), nullptr);
    for (const TPageCell& cell : page.Cells)
        if (cell.Codepoint != '7') {
            EXPECT_NE(font.FindCharacter(cell.Codepoint), nullptr) << cell.Codepoint;
        }
}

// Pages turned on the scanner give upright glyphs: the grid is straightened
// before the cells are cut. The Signatures template's large cells give glyphs
// whose lean can be told to about a tenth of a degree. A glyph's best-fitting
// turn against the character drawn holds, beside any turn of the page, what
// the trace of its round strokes adds: on the page that was not turned (no
// straightening at all, every cell copied as it lies) the e measures -0.09
// and the s +0.11 (-0.16 and +0.15 while the curves of a stroke placed on the
// ink's edge might stray from it by more than a pixel; the g +0.22 while the
// fitter let each curve of a round stroke reach as far as it could, leaving
// the last what remained). So each glyph of a turned page is held to 0.2
// degrees of the same glyph traced from the unturned page, which is what
// straightening answers for (measured up to 0.16), each page's mean lean to a
// tenth, and each glyph's own lean to 0.2 (measured up to 0.15, the a of the
// page turned by -1; 0.21 before the curves were held closer). An uncorrected
// page would lean by its whole angle.
TEST_F(Generation, RotatedScansGiveUprightGlyphs) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateSignatures());
    std::map<int32_t, double> unturned;
    for (const double rotation : {0.0, -1.8, -1.0, -0.5, 0.5, 1.0, 1.8}) {
        TPageOptions options;
        options.Scan.RotationDegrees = rotation;
        const TTemplatePage page = SynthesiseTemplatePage(*t, 1, options);
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, *t, &page.Image, {}, ReproducibleGeneration());
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        int duplicates = 0;
        auto glyphs = GlyphsByCodepoint(font, duplicates);
        const double multiplier = FontUnitsPerPixel(run, t->TableRows);
        ASSERT_FALSE(page.Cells.empty());
        double sum = 0;
        for (const TPageCell& cell : page.Cells) {
            auto it = glyphs.find(cell.Codepoint);
            ASSERT_NE(it, glyphs.end()) << "U+" << std::hex << cell.Codepoint;
            int contours = 0;
            const double lean =
                BestFittingRotation(DrawnInk(cell), TracedPath(it->second, multiplier, contours));
            sum += lean;
            if (rotation == 0) unturned[cell.Codepoint] = lean;
            const double straightened = lean - unturned[cell.Codepoint];
            std::printf("page turned %+.1f: U+%04X leans %+.2f, %+.2f against the unturned page\n",
                        rotation, unsigned(cell.Codepoint), lean, straightened);
            EXPECT_LE(std::abs(straightened), 0.2)
                << "page turned " << rotation << ", U+" << std::hex << cell.Codepoint;
            EXPECT_LE(std::abs(lean), 0.2)
                << "page turned " << rotation << ", U+" << std::hex << cell.Codepoint;
        }
        const double mean = sum / double(page.Cells.size());
        std::printf("page turned %+.1f: mean lean %+.3f\n", rotation, mean);
        EXPECT_LE(std::abs(mean), 0.1) << "page turned " << rotation;
    }
}

// Straightening does not change a page that was not turned. On a noisy JPEG
// scan the measured grid's corners lie a little off the pixel grid, so every
// cell is resampled: its glyphs trace as faithfully as the same cells copied
// from the page pixel for pixel.
TEST_F(Generation, UprightPageTracesAlikeStraightenedOrCopied) {
    std::unique_ptr<TFontTemplate> signatures(TFontTemplates::CreateSignatures());
    std::unique_ptr<TFontTemplate> basic(TFontTemplates::CreateBasicCharacterSet());
    for (TFontTemplate* t : {signatures.get(), basic.get()}) {
        SCOPED_TRACE(t->Name().toStdString());
        TPageOptions scan;
        scan.Scan.Noise = 10;
        scan.Scan.JpegQuality = 80;
        const TTemplatePage page = SynthesiseTemplatePage(*t, 1, scan);
        ASSERT_FALSE(page.Image.isNull());
        std::map<int32_t, double> copied;
        for (const bool straighten : {false, true}) {
            TGenerationOptions options = ReproducibleGeneration();
            options.Straighten = straighten;
            TFontContainer font;
            const TGenerationResult run = RunGeneration(font, *t, &page.Image, {}, options);
            ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
            const TTemplateFrameInfo& frame = run.LastFrame;
            const double offGrid = std::abs(frame.BottomLeft.X - frame.TopLeft.X) +
                                   std::abs(frame.TopRight.Y - frame.TopLeft.Y);
            std::printf("%s: grid corners off upright by %.4f px\n",
                        t->Name().toStdString().c_str(), offGrid);
            ASSERT_GT(offGrid, 0.01);
            int duplicates = 0;
            auto glyphs = GlyphsByCodepoint(font, duplicates);
            const double multiplier = FontUnitsPerPixel(run, t->TableRows);
            double sum = 0, worst = 0;
            for (const TPageCell& cell : page.Cells) {
                auto it = glyphs.find(cell.Codepoint);
                ASSERT_NE(it, glyphs.end()) << "U+" << std::hex << cell.Codepoint;
                int contours = 0;
                const double iou =
                    IoU(DrawnInk(cell), TracedPath(it->second, multiplier, contours));
                if (!straighten) {
                    copied[cell.Codepoint] = iou;
                    continue;
                }
                sum += iou - copied[cell.Codepoint];
                worst = std::max(worst, std::abs(iou - copied[cell.Codepoint]));
            }
            if (!straighten) continue;
            const double mean = sum / double(page.Cells.size());
            std::printf("%s: straightened minus copied IoU mean %+.4f, largest %.4f\n",
                        t->Name().toStdString().c_str(), mean, worst);
            EXPECT_LE(std::abs(mean), 0.002);
        }
    }
}

// Every glyph of a Signatures page stands on its baseline to a pixel, whatever
// the paper: on cream paper the automatic threshold is low and the caption
// band runs down the left of every cell. The grid is placed from the frame's
// measured edges and the printed layout (the last row ends a little above the
// frame's bottom, the thin lines overhang its top), through the photograph's
// projective map. Measured: -0.46 .. +0.81 px over the four papers.
TEST_F(Generation, SignaturesGlyphsStandOnTheBaseline) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateSignatures());
    struct Case {
        const char* Label;
        bool Scanned;
        QColor Paper;
        int32_t Threshold;
    };
    const Case cases[] = {{"clean white", false, Qt::white, 200},
                          {"scanned white", true, Qt::white, 200},
                          {"scanned grey", true, QColor(232, 232, 232), 170},
                          {"scanned cream", true, QColor(250, 240, 200), 140},
                          {"scanned dark cream", true, QColor(235, 222, 185), 130}};
    for (const Case& c : cases) {
        QStringList files;
        TTemplatePage all;
        for (int i = 1; i <= t->NumPages(); ++i) {
            TPageOptions options;
            options.Seed = 7;
            options.Scan.Paper = c.Paper;
            if (c.Scanned) {
                options.Scan.RotationDegrees = 0.6;
                options.Scan.PerspectiveDegrees = 0.3;
                options.Scan.CroppedCorner = true;
                options.Scan.BlurRadius = 1;
                options.Scan.Noise = 10;
                options.Scan.JpegQuality = 80;
            }
            const TTemplatePage page = SynthesiseTemplatePage(*t, i, options);
            files << SavePage(page.Image,
                              fDir.filePath(QStringLiteral("%1-%2.jpg").arg(c.Label).arg(i)));
            all.Cells.insert(all.Cells.end(), page.Cells.begin(), page.Cells.end());
        }
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, *t, nullptr, files, ReproducibleGeneration());
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        EXPECT_EQ(run.Threshold, c.Threshold) << c.Label;
        auto offsets = InkBottomOffsets(all, font, run, t->TableRows);
        ASSERT_EQ(offsets.size(), all.Cells.size()) << c.Label;
        std::sort(offsets.begin(), offsets.end());
        const double median = offsets[offsets.size() / 2].first;
        std::printf(
            "%s (threshold %d): ink bottoms %+.2f .. %+.2f px (U+%04X .. U+%04X), "
            "median %+.2f\n",
            c.Label, run.Threshold, offsets.front().first, offsets.back().first,
            unsigned(offsets.front().second), unsigned(offsets.back().second), median);
        EXPECT_LE(std::abs(median), 0.5) << c.Label;
        for (const auto& [offset, codepoint] : offsets)
            EXPECT_LE(std::abs(offset), 1.0) << c.Label << ", U+" << std::hex << codepoint;
    }
}

// With the automatic threshold the glyphs have the ink the hand put down: the
// worker moves each boundary to the half-ink line of the cell's grey levels.
// A threshold the writer chose keeps its weight: at 200 ("High (Bold)") the
// anti-aliased rim stays ink, at 130 ("Low (Light)") part of it is left out,
// 170 ("Medium (Regular)") lies between.
TEST_F(Generation, AutomaticThresholdGivesTheDrawnInkAChosenOneItsWeight) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateSignatures());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    auto area = [](const QPainterPath& aPath) {
        const QTransform fine = QTransform::fromScale(4, 4);
        const QPainterPath path = fine.map(aPath).translated(
            -fine.mapRect(aPath.boundingRect()).topLeft() + QPointF(2, 2));
        const int w = int(path.boundingRect().right()) + 3,
                  h = int(path.boundingRect().bottom()) + 3;
        const std::vector<bool> mask = FillMask(path, w, h);
        return double(std::count(mask.begin(), mask.end(), true)) / 16.0;
    };
    double drawn = 0;
    for (const TPageCell& cell : page.Cells)
        drawn += area(DrawnInk(cell));
    // The setup's four threshold choices ("Auto", "High (Bold)", "Medium
    // (Regular)", "Low (Light)"), each as a share of the drawn ink. Measured:
    // 0.999, 1.026, 1.011 and 0.992: each step of the threshold takes in or
    // leaves out part of the anti-aliased rim.
    const struct {
        int32_t Threshold;
        double Min, Max;
    } cases[] = {{-1, 0.985, 1.015}, {200, 1.019, 1.034}, {170, 1.004, 1.018}, {130, 0.984, 0.997}};
    for (const auto& c : cases) {
        TGenerationOptions options = ReproducibleGeneration();
        options.Threshold = c.Threshold;
        TFontContainer font;
        const TGenerationResult run = RunGeneration(font, *t, &page.Image, {}, options);
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        int duplicates = 0;
        auto glyphs = GlyphsByCodepoint(font, duplicates);
        const double multiplier = FontUnitsPerPixel(run, t->TableRows);
        double traced = 0;
        for (const TPageCell& cell : page.Cells) {
            auto it = glyphs.find(cell.Codepoint);
            ASSERT_NE(it, glyphs.end());
            int contours = 0;
            traced += area(TracedPath(it->second, multiplier, contours));
        }
        std::printf("threshold %d: traced ink %.4f of the drawn\n", c.Threshold, traced / drawn);
        EXPECT_GE(traced / drawn, c.Min) << c.Threshold;
        EXPECT_LE(traced / drawn, c.Max) << c.Threshold;
    }
}

namespace {

// The ink of a path in square page pixels, counted on a grid four times finer.
double InkArea(const QPainterPath& aPath) {
    const QTransform fine = QTransform::fromScale(4, 4);
    const QPainterPath path =
        fine.map(aPath).translated(-fine.mapRect(aPath.boundingRect()).topLeft() + QPointF(2, 2));
    const int w = int(path.boundingRect().right()) + 3, h = int(path.boundingRect().bottom()) + 3;
    const std::vector<bool> mask = FillMask(path, w, h);
    return double(std::count(mask.begin(), mask.end(), true)) / 16.0;
}

}  // namespace

// The options dialog's scale enlarges every traced glyph about the origin:
// its box's width and height grow by the scale's factor.
TEST_F(Generation, GenerationScaleScalesEveryTracedGlyph) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateSignatures());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    const auto boxes = [&](double aScale) {
        TGenerationOptions options = ReproducibleGeneration();
        options.Settings.FontGenerationScale = aScale;
        TFontContainer font;
        const TGenerationResult run = RunGeneration(font, *t, &page.Image, {}, options);
        EXPECT_TRUE(run.Errors.empty());
        int duplicates = 0;
        std::map<int32_t, TDoubleRect> result;
        for (const auto& [codepoint, glyph] : GlyphsByCodepoint(font, duplicates))
            if (glyph->MainOutline()->Elements().Count() > 0)
                result[codepoint] = glyph->MainOutline()->BoundingBox();
        return result;
    };
    const auto plain = boxes(100), larger = boxes(150);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), larger.size());
    for (const auto& [codepoint, box] : plain) {
        const TDoubleRect& big = larger.at(codepoint);
        // A traced outline moves by a unit or two where the grid cuts a
        // stroke differently: the factor is met to within 3 %.
        EXPECT_NEAR(big.Width() / box.Width(), 1.5, 0.045) << codepoint;
        EXPECT_NEAR(big.Height() / box.Height(), 1.5, 0.045) << codepoint;
    }
}

// The setup's stroke weight and filter, each against the same page traced
// without it. A step of the weight moves the edges of every stroke out or in
// by whole pixels; the curves stay as smooth as without it (tracing the eroded
// ink against the grey levels of the uneroded ink once gave 3 to 8 times the
// points). A filter is traced from its black-and-white cell, so it is compared
// with the page thresholded at the same level: the super filter's blur at
// threshold 200 widens the strokes, the extreme filter's growing and
// shrinking widens them a little and costs a few points, and smoothing changes
// a clean page hardly at all.
TEST_F(Generation, StrokeWeightAndFilterChangeTheTracedGlyphs) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateSignatures());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    struct Traced {
        double Ink = 0;
        int64_t Points = 0;
    };
    const auto trace = [&](int32_t aBoldening, TSmoothType aFilter, int32_t aThreshold) {
        TGenerationOptions options = ReproducibleGeneration();
        options.Threshold = aThreshold;
        options.Boldening = aBoldening;
        options.Filter = aFilter;
        TFontContainer font;
        const TGenerationResult run = RunGeneration(font, *t, &page.Image, {}, options);
        EXPECT_TRUE(run.Errors.empty());
        int duplicates = 0;
        auto glyphs = GlyphsByCodepoint(font, duplicates);
        const double multiplier = FontUnitsPerPixel(run, t->TableRows);
        Traced traced;
        for (const TPageCell& cell : page.Cells) {
            auto it = glyphs.find(cell.Codepoint);
            if (it == glyphs.end()) {
                ADD_FAILURE() << "no glyph for U+" << std::hex << cell.Codepoint;
                continue;
            }
            int contours = 0;
            traced.Ink += InkArea(TracedPath(it->second, multiplier, contours));
        }
        traced.Points = PointCount(font);
        return traced;
    };
    const struct {
        int32_t Boldening;
        TSmoothType Filter;
        double InkMin, InkMax, PointsMin, PointsMax;
    } cases[] = {
        // Measured 0.741, 0.884, 1.172 and 1.317 of the ink, 1.02 to 1.03 of the points.
        {-2, stNone, 0.70, 0.78, 0.95, 1.10},
        {-1, stNone, 0.85, 0.92, 0.95, 1.10},
        {1, stNone, 1.12, 1.22, 0.95, 1.10},
        {2, stNone, 1.26, 1.36, 0.95, 1.10},
        // Measured 1.000, 1.080 and 1.019 of the ink, 0.986, 1.015 and 1.072 of the points.
        {0, stSmooth, 0.99, 1.01, 0.95, 1.00},
        {0, stSuper, 1.05, 1.11, 0.98, 1.05},
        {0, stExtreme, 1.005, 1.04, 1.03, 1.11},
    };
    const Traced plain = trace(0, stNone, -1);
    const Traced thresholded = trace(0, stNone, 200);
    ASSERT_GT(plain.Ink, 0);
    for (const auto& c : cases) {
        const bool filtered = c.Filter != stNone;
        const Traced& base = filtered ? thresholded : plain;
        const Traced traced = trace(c.Boldening, c.Filter, filtered ? 200 : -1);
        const double ink = traced.Ink / base.Ink;
        const double points = double(traced.Points) / double(base.Points);
        std::printf("weight %+d, filter %d: ink %.4f, points %.4f\n", c.Boldening, int(c.Filter),
                    ink, points);
        EXPECT_GE(ink, c.InkMin) << c.Boldening << " " << int(c.Filter);
        EXPECT_LE(ink, c.InkMax) << c.Boldening << " " << int(c.Filter);
        EXPECT_GE(points, c.PointsMin) << c.Boldening << " " << int(c.Filter);
        EXPECT_LE(points, c.PointsMax) << c.Boldening << " " << int(c.Filter);
    }
}
