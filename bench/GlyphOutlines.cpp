// Reading a whole font's glyf records into outlines with their boxes, as the
// importer and the accent marks do, beside FreeType loading every glyph of
// the same font unscaled (FT_LOAD_NO_SCALE, composites resolved) with its
// control box, in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "support/FreeTypeFace.h"
#include "support/GlyfTables.h"

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void BM_GlyphModelReadWithBoxes(benchmark::State& state) {
    const qm::test::TGlyfTable table = qm::test::ReadGlyfTable(QString::fromLatin1(kFont));
    if (table.Records.empty()) {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    double area = 0;
    std::unique_ptr<qm::TFontContainer> font;
    for (auto _ : state) {
        state.PauseTiming();  // freeing the last font is not part of reading this one
        font = std::make_unique<qm::TFontContainer>();
        state.ResumeTiming();
        qm::test::LoadGlyfTable(*font, table);
        for (qm::TGlyphContainer* glyph : *font) {
            const qm::TDoubleRect box = glyph->MainOutline()->BoundingBox();
            area += box.Width() * box.Height();
        }
    }
    benchmark::DoNotOptimize(area);
    state.counters["glyphs"] = double(table.Records.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(table.Records.size()));
}
BENCHMARK(BM_GlyphModelReadWithBoxes)->Unit(benchmark::kMillisecond);

void BM_FreeTypeLoadNoScale(benchmark::State& state) {
    qm::test::TFreeTypeFace ft(QString::fromLatin1(kFont));
    FT_Face face = ft.Face;
    if (face == nullptr) {
        state.SkipWithError("FreeType cannot open DejaVuSans.ttf");
        return;
    }
    double area = 0;
    for (auto _ : state)
        area += qm::test::LoadEveryGlyphNoScale(face);
    benchmark::DoNotOptimize(area);
    state.counters["glyphs"] = double(face->num_glyphs);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(face->num_glyphs));
}
BENCHMARK(BM_FreeTypeLoadNoScale)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
