// Filling every glyph of a whole font at 64 pixels per em through the glyph
// model's DrawOnBitmap (winding rule, unhinted outlines), beside FreeType
// rendering the same glyphs unhinted at the same size, in the same run.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <QImage>
#include <memory>

#include "fontdata/types/DrawingOptions.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/outline/OutlineBase.h"
#include "support/FreeTypeFace.h"
#include "support/GlyfTables.h"

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixelsPerEm = 64;
// Three ems on a side at 64 pixels per em, which leaves room for glyphs that reach beyond their em
// square.
constexpr int kCanvas = 192;

// Reading and loading the font come before the loop, so an iteration times only clearing the
// canvas and drawing, once for each glyph of the font.
void BM_DrawOnBitmap(benchmark::State& state) {
    const qm::test::TGlyfTable table = qm::test::ReadGlyfTable(QString::fromLatin1(kFont));
    if (table.Records.empty()) {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    qm::TFontContainer font;
    qm::test::LoadGlyfTable(font, table);
    qm::TOutlineDrawOptions options;
    options.InitEx(96);
    // Set after InitEx, so these two values hold whatever it assigned.
    options.GlyphOutlineMode = qm::gomFMX_Winding;
    options.DrawLine = false;
    qm::TOutlinePositionScaleTransformData transform;
    transform.Origin = QPointF(48, 144);
    // The scale is 64 / 2048 = 1/32, so 1024 font units become 32 pixels. A font with another em
    // size needs another divisor.
    transform.Scale = double(kPixelsPerEm) / 2048;  // DejaVu Sans has 2048 units per em
    QImage image(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    int64_t ink = 0;
    for (auto _ : state) {
        for (qm::TGlyphContainer* glyph : font) {
            // All glyphs share one image, so without this each would be drawn over the ones before
            // it.
            image.fill(Qt::transparent);
            glyph->MainOutline()->DrawOnBitmap(image, options, transform);
            // Reading one pixel into a sum that is used after the loop gives the drawing a visible
            // result; the sum itself means nothing.
            ink += qAlpha(image.pixel(kCanvas / 2, kCanvas / 2));
        }
    }
    benchmark::DoNotOptimize(ink);
    state.counters["glyphs"] = double(font.Count());
    // One iteration covers the whole font, so the item rate reads as glyphs per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(font.Count()));
}
BENCHMARK(BM_DrawOnBitmap)->Unit(benchmark::kMillisecond);

// What clearing the canvas alone costs of the drawing above; FreeType renders
// into a buffer just the glyph's size.
void BM_ClearCanvasOnly(benchmark::State& state) {
    const qm::test::TGlyfTable table = qm::test::ReadGlyfTable(QString::fromLatin1(kFont));
    QImage image(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    int64_t ink = 0;
    for (auto _ : state) {
        // One clear and one pixel read per glyf record, on the same canvas as BM_DrawOnBitmap, so
        // this time can be subtracted from that one. The sum stays 0 here.
        for (size_t i = 0; i < table.Records.size(); ++i) {
            image.fill(Qt::transparent);
            ink += qAlpha(image.pixel(kCanvas / 2, kCanvas / 2));
        }
    }
    benchmark::DoNotOptimize(ink);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(table.Records.size()));
}
BENCHMARK(BM_ClearCanvasOnly)->Unit(benchmark::kMillisecond);

void BM_FreeTypeRender(benchmark::State& state) {
    qm::test::TFreeTypeFace ft(QString::fromLatin1(kFont));
    FT_Face face = ft.Face;
    // The null test must come first, as the size call needs an open face. A width of 0 means the
    // same as the height, giving 64 by 64 pixels per em.
    if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, kPixelsPerEm) != 0) {
        state.SkipWithError("FreeType cannot open DejaVuSans.ttf");
        return;
    }
    int64_t ink = 0;
    for (auto _ : state) {
        for (FT_Long i = 0; i < face->num_glyphs; ++i) {
            // Embedded bitmaps are ignored so that the outline is what gets rasterised. Each load
            // replaces the contents of the face's one glyph slot, and a glyph that fails either
            // call adds nothing to the sum.
            if (FT_Load_Glyph(face, FT_UInt(i), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            // Must be read before the next load overwrites the slot; a blank glyph such as the
            // space adds 0 rows.
            ink += face->glyph->bitmap.rows;
        }
    }
    benchmark::DoNotOptimize(ink);
    state.counters["glyphs"] = double(face->num_glyphs);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(face->num_glyphs));
}
BENCHMARK(BM_FreeTypeRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
