// trace_identity: one hash over every outline the tracer makes from six
// synthesised pages (resolutions, turns, boldening, cell filters) and from a
// sample of their cut cells traced directly under eleven settings (erosion,
// smoothing, inversion, resizing, pixel trace, edge greys), preview bitmaps
// included. A change meant to make the tracer faster must leave the last line,
// "ALL <hash>", as it was on the same build type; each page and setting prints
// a hash of its own to show where a difference starts.
#include <QCryptographicHash>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

#include "fontdata/GlobalFontData.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "support/GlyphCells.h"
#include "support/TemplatePages.h"
#include "template/BitmapToContours.h"
#include "template/ProgramServices.h"
#include "template/generation/GenerationRunner.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;

// Feeds the raw bytes of the value, with no rounding. A difference in the last bit changes the
// hash, and so does 0.0 turning into -0.0.
static void AddDouble(QCryptographicHash& h, double v) {
    h.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v));
}

// Hashes contours and points in their stored order. The "C" before each contour marks where it
// starts: four points in one contour and the same four split into two contours give different
// hashes.
static void HashContours(QCryptographicHash& h, const TOutlineContours& c) {
    for (qsizetype i = 0; i < c.Count(); ++i) {
        h.addData(QByteArrayView("C", 1));
        for (const TTrueTypePoint* p : *c.Items(i)) {
            AddDouble(h, p->Coordinate.X);
            AddDouble(h, p->Coordinate.Y);
            h.addData(QByteArrayView(p->OnCurve ? "1" : "0", 1));
        }
    }
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TProgramServices services({.FontData = true, .Settings = false, .Languages = false});
    // Each row is one synthesised page with its generation settings. The first two rows differ
    // only in the turn, so a difference in the second alone points at the handling of rotation.
    // Editing, adding or reordering rows changes the final hash, so hashes compare only between
    // runs with the same table.
    struct {
        int dpi;
        double turn;
        double jitter;
        uint32_t seed;
        int bold;
        TSmoothType filter;
    } pages[] = {{300, 0, 0.02, 1, 0, stNone},   {300, 1.0, 0.02, 1, 0, stNone},
                 {300, 0, 0.05, 7, 1, stSmooth}, {200, -0.7, 0.04, 3, -1, stSuper},
                 {600, 0, 0.02, 2, 2, stNone},   {300, 0.4, 0.03, 5, 0, stExtreme}};
    // Takes the 32-byte digest of each run rather than the raw data: six pages and eleven settings
    // make 17 digests, or 544 bytes, in a fixed order.
    QCryptographicHash all(QCryptographicHash::Sha256);
    // Gathers sample cells from all the pages, so the direct runs can start only after the page
    // loop has ended.
    std::vector<QImage> cellsAll;
    for (const auto& pg : pages) {
        std::unique_ptr<TFontTemplate> tpl(TFontTemplates::CreateBasicCharacterSet());
        test::TPageOptions options;
        options.Dpi = pg.dpi;
        options.Jitter = pg.jitter;
        options.Seed = pg.seed;
        options.Scan.RotationDegrees = pg.turn;
        test::TTemplatePage page = test::SynthesiseTemplatePage(*tpl, 1, options);
        // Leaves before any "ALL" line is printed, so a run that lacks a page yields no final hash
        // to compare.
        if (page.Image.isNull()) {
            std::printf("no page\n");
            return 1;
        }
        TFontContainer font;
        TGenerationOptions go;
        std::vector<QImage> cut;
        // The generator gets a pointer to `cut`, which is read after the run, so the vector has to
        // outlive the call.
        go.CellImages = &cut;
        go.Boldening = pg.bold;
        go.Filter = pg.filter;
        // This seed is the same for every page; the seed in the table goes only to the page
        // synthesis.
        go.Seed = 1;
        RunTemplateToFont(font, *tpl, &page.Image, {}, go);
        QCryptographicHash h(QCryptographicHash::Sha256);
        int glyphs = 0;
        long points = 0;
        for (TGlyphContainer* glyph : font) {
            ++glyphs;
            // Walks the finished glyphs and feeds their points in the same layout as HashContours:
            // a "C", then X, Y and the on-curve flag of each point.
            TOutlineElements& el = glyph->MainOutline()->Elements();
            for (qsizetype i = 0; i < el.Count(); ++i) {
                const TOutlinePath* path = el.Items(i)->AsPath();
                // Elements that are not paths have no contour to read, so they add nothing to the
                // hash or to the point count.
                if (!path) continue;
                h.addData(QByteArrayView("C", 1));
                for (const TTrueTypePoint* p : *path->Contour()) {
                    ++points;
                    AddDouble(h, p->Coordinate.X);
                    AddDouble(h, p->Coordinate.Y);
                    h.addData(QByteArrayView(p->OnCurve ? "1" : "0", 1));
                }
            }
        }
        // The total receives the whole digest, while the printed line shows only its first 16 hex
        // digits, which are 8 of the 32 bytes.
        const QByteArray r = h.result();
        all.addData(r);
        std::printf("page dpi %d turn %.1f bold %d filter %d: glyphs %d points %ld %s\n", pg.dpi,
                    pg.turn, pg.bold, int(pg.filter), glyphs, points,
                    r.toHex().left(16).constData());
        // Keeps every fifth cell to limit the direct runs: 12 cut cells would give numbers 0, 5
        // and 10. Copying a QImage shares its pixels, so this costs little.
        for (size_t k = 0; k < cut.size(); k += 5)
            cellsAll.push_back(cut[k]);
    }
    // Direct runs over varied settings on a sample of the cut cells.
    struct {
        // Each row is one direct run over all the sampled cells. The first row is the plain case;
        // the later ones vary erosion, smoothing, inversion, resizing, pixel trace or edge greys,
        // some together with another threshold. As with the pages, the order of rows is part of
        // the final hash.
        int erode;
        int smooth;
        bool invert;
        double resize;
        bool pixel;
        bool greys;
        // The threshold is not in the printed line, so look it up here when comparing two
        // settings.
        uint8_t thr;
    } settings[] = {{0, 0, false, 1, false, false, 128},   {0, 0, false, 1, false, true, 159},
                    {1, 0, false, 1, false, true, 159},    {-1, 0, false, 1, false, false, 128},
                    {3, 1, false, 1, false, false, 128},   {-2, 2, false, 1, false, false, 200},
                    {0, 0, true, 1, false, true, 100},     {0, 0, false, 1.5, false, true, 128},
                    {0, 0, false, 0.7, false, false, 128}, {0, 0, false, 1, true, false, 128},
                    {2, 0, false, 1, true, false, 128}};
    for (const auto& s : settings) {
        // One hash covers all cells of a setting, so a difference shows which setting changed but
        // not which cell.
        QCryptographicHash h(QCryptographicHash::Sha256);
        long contours = 0;
        for (const QImage& cell : cellsAll) {
            // A new tracer for each cell keeps settings and results of one cell from reaching the
            // next.
            TBitmapToContours t;
            t.ConversionBitmapOrg() = cell;
            t.SetErode(s.erode);
            t.SetSmoothFilter(s.smooth);
            t.SetInvertBitmap(s.invert);
            t.SetResize(s.resize);
            t.SetPixelTrace(s.pixel);
            t.SetThreshold(s.thr);
            t.SetMultiplier(2.5);
            t.SetBitmapPositionOrigin(bpoLeftBottom);
            if (s.greys) t.SetEdgeGreys(cell.convertToFormat(QImage::Format_Grayscale8), 250, 10);
            // Inverting detaches this copy from the shared pixels, so the image in `cellsAll`
            // stays as it was for the settings that follow.
            QImage src = cell;
            if (s.invert) src.invertPixels();
            t.ConversionBitmapOrg() = src;
            // Contours and preview are read from the tracer only after this call, once all
            // settings are in place.
            t.ExecuteWithoutMultiThreadingEx();
            contours += t.Contours().Count();
            HashContours(h, t.Contours());
            const QImage& prev = t.PreviewContours();
            // `sizeInBytes()` counts whole scan lines, so any padding at their ends is hashed with
            // the pixels.
            h.addData(QByteArrayView(reinterpret_cast<const char*>(prev.constBits()),
                                     prev.sizeInBytes()));
        }
        const QByteArray r = h.result();
        all.addData(r);
        std::printf(
            "direct erode %d smooth %d invert %d resize %.1f pixel %d greys %d: cells %zu contours "
            "%ld %s\n",
            s.erode, s.smooth, s.invert, s.resize, s.pixel, s.greys, cellsAll.size(), contours,
            r.toHex().left(16).constData());
    }
    // Printed in full, all 64 hex digits, after both loops have added their digests.
    std::printf("ALL %s\n", all.result().toHex().constData());
    services.Finish();
    return 0;
}
