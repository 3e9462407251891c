// The whole-font copy every export starts with (AssignGY14) and deleting half
// the glyphs under the deletion protocol (bracket, mark, the three protocol
// calls, outermost EndUpdate), beside a plain deep copy and a plain erase of
// the same glyphs' point arrays, in the same run. The glyphs are DejaVu Sans
// outlines read through the glyph model's glyf reader into a default-master
// layer, each named and mapped to a code point of its own. Fonts of 1,000,
// 2,000 and 4,000 glyphs show how the times grow with the font. Deletion runs
// twice: as the program runs it, the deleted glyphs freed on the collector's
// thread, and with the collector off, freed inside EndUpdate.
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "core/GarbageCollector.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "support/GlyfTables.h"

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A block of code points with room for the largest font here, one per glyph.
constexpr int32_t kFirstCodepoint = 0x3400;

struct TPlainPoint {
    double X;
    double Y;
    bool On;
};
using TPlainContour = std::vector<TPlainPoint>;
using TPlainGlyph = std::vector<TPlainContour>;

int16_t ContourCount(const QByteArray& aGlyf, int64_t aStart, int64_t aEnd) {
    if (aEnd - aStart < 10) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(aGlyf.constData() + aStart);
    return int16_t(uint16_t(p[0] << 8 | p[1]));
}

// The first kPoolSize simple glyphs of the font with two contours or more, in
// turn up to aCount records: every font here has the same mix of glyphs.
constexpr size_t kPoolSize = 1000;
qm::test::TGlyfTable SelectRecords(const qm::test::TGlyfTable& aAll, int aCount) {
    std::vector<std::pair<int64_t, int64_t>> pool;
    for (const auto& [start, end] : aAll.Records)
        if (ContourCount(aAll.Glyf, start, end) >= 2 && pool.size() < kPoolSize)
            pool.emplace_back(start, end);
    qm::test::TGlyfTable table;
    table.Glyf = aAll.Glyf;
    for (int i = 0; i < aCount && !pool.empty(); ++i)
        table.Records.push_back(pool[size_t(i) % pool.size()]);
    return table;
}

// One source font and its glyphs as plain point arrays, per glyph count.
struct TSource {
    std::unique_ptr<qm::TFontContainer> Font;
    std::vector<TPlainGlyph> Plain;
    double Contours = 0;
    double Points = 0;
};

const TSource* Source(int aCount) {
    static std::map<int, std::unique_ptr<TSource>> sources;
    auto found = sources.find(aCount);
    if (found != sources.end()) return found->second.get();
    static const qm::test::TGlyfTable all = qm::test::ReadGlyfTable(QString::fromLatin1(kFont));
    if (all.Records.empty()) return nullptr;
    auto source = std::make_unique<TSource>();
    source->Font = std::make_unique<qm::TFontContainer>();
    qm::TFontContainer& font = *source->Font;
    qm::test::LoadGlyfTable(font, SelectRecords(all, aCount));
    for (qsizetype i = 0; i < font.Count(); ++i) {
        const int32_t codepoint = kFirstCodepoint + int32_t(i);
        font.Items(i)->SetName(
            QStringLiteral("uni%1").arg(codepoint, 4, 16, QChar(u'0')).toUpper());
        font.AddCharacter(codepoint, int32_t(i));
        TPlainGlyph plain;
        for (qm::TOutlineElement* element : font.Items(i)->MainOutline()->Elements()) {
            auto* path = dynamic_cast<qm::TOutlinePath*>(element);
            if (path == nullptr) continue;
            TPlainContour contour;
            const qm::TContour& points = *path->Contour();
            contour.reserve(size_t(points.Count()));
            for (qsizetype p = 0; p < points.Count(); ++p) {
                const qm::TTrueTypePoint* point = points.Items(p);
                contour.push_back({point->Coordinate.X, point->Coordinate.Y, point->OnCurve});
            }
            source->Points += double(contour.size());
            plain.push_back(std::move(contour));
        }
        source->Contours += double(plain.size());
        source->Plain.push_back(std::move(plain));
    }
    source->Contours /= double(font.Count());
    source->Points /= double(font.Count());
    return sources.emplace(aCount, std::move(source)).first->second.get();
}

void Describe(benchmark::State& aState, const TSource& aSource) {
    aState.counters["glyphs"] = double(aSource.Plain.size());
    aState.counters["contours/glyph"] = aSource.Contours;
    aState.counters["points/glyph"] = aSource.Points;
}

// Freed glyphs go to the collector's thread; each timed pass starts with it idle.
void WaitForCollector() {
    qm::TGarbageCollector::Instance()->FreeAll();
    while (qm::TGarbageCollector::Instance()->IsBusy()) {
    }
}

void BM_FontAssignGY14(benchmark::State& state) {
    const TSource* source = Source(int(state.range(0)));
    if (source == nullptr) {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    std::unique_ptr<qm::TFontContainer> copy;
    for (auto _ : state) {
        state.PauseTiming();  // freeing the last copy is not part of making this one
        copy = std::make_unique<qm::TFontContainer>();
        WaitForCollector();
        state.ResumeTiming();
        copy->AssignGY14(*source->Font);
        benchmark::DoNotOptimize(copy->Count());
    }
    Describe(state, *source);
}
BENCHMARK(BM_FontAssignGY14)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_PlainDeepCopy(benchmark::State& state) {
    const TSource* source = Source(int(state.range(0)));
    if (source == nullptr) {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    std::vector<TPlainGlyph> copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy.clear();
        copy.shrink_to_fit();
        state.ResumeTiming();
        copy = source->Plain;
        benchmark::DoNotOptimize(copy.data());
    }
    Describe(state, *source);
}
BENCHMARK(BM_PlainDeepCopy)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Every other glyph, so the marked glyphs are spread over the whole font. With
// aFreeAtOnce the collector is off and EndUpdate frees the deleted glyphs.
void DeleteHalfUnderProtocol(benchmark::State& aState, bool aFreeAtOnce) {
    const TSource* source = Source(int(aState.range(0)));
    if (source == nullptr) {
        aState.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    if (aFreeAtOnce) qm::TGarbageCollector::Instance()->SetActive(false);
    std::unique_ptr<qm::TFontContainer> font;
    qsizetype left = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        font = std::make_unique<qm::TFontContainer>();
        font->AssignGY14(*source->Font);
        std::vector<qm::TGlyphContainer*> doomed;
        for (qsizetype i = 1; i < font->Count(); i += 2)
            doomed.push_back(font->Items(i));
        WaitForCollector();
        aState.ResumeTiming();
        font->BeginUpdate();
        for (qm::TGlyphContainer* glyph : doomed)
            glyph->MarkForDeletion();
        font->RemoveDeletedGlyphsFromColor();
        font->PrepareForGlyphDeletion();
        font->DataForUndoStored();
        font->EndUpdate(true);
        left = font->Count();
    }
    if (aFreeAtOnce) qm::TGarbageCollector::Instance()->SetActive(true);
    if (left != qsizetype(source->Plain.size()) - qsizetype(source->Plain.size() / 2))
        aState.SkipWithError("the font kept a glyph marked for deletion");
    Describe(aState, *source);
    aState.counters["deleted"] = double(source->Plain.size() / 2);
}

void BM_FontDeleteHalfUnderProtocol(benchmark::State& state) {
    DeleteHalfUnderProtocol(state, false);
}
BENCHMARK(BM_FontDeleteHalfUnderProtocol)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

void BM_FontDeleteHalfFreedAtOnce(benchmark::State& state) {
    DeleteHalfUnderProtocol(state, true);
}
BENCHMARK(BM_FontDeleteHalfFreedAtOnce)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

// The plain arrays' counterpart: every other glyph erased and freed in one pass.
void BM_PlainEraseHalf(benchmark::State& state) {
    const TSource* source = Source(int(state.range(0)));
    if (source == nullptr) {
        state.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    std::vector<TPlainGlyph> glyphs;
    for (auto _ : state) {
        state.PauseTiming();
        glyphs = source->Plain;
        state.ResumeTiming();
        size_t index = 0;
        std::erase_if(glyphs, [&index](const TPlainGlyph&) { return index++ % 2 == 1; });
        benchmark::DoNotOptimize(glyphs.data());
    }
    Describe(state, *source);
    state.counters["deleted"] = double(source->Plain.size() / 2);
}
BENCHMARK(BM_PlainEraseHalf)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
