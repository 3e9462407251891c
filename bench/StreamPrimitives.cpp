// Throughput of the big-endian 16-bit primitives into and out of a memory
// stream: the baseline of every sfnt table writer and reader.
#include <benchmark/benchmark.h>

#include "fontdata/StreamPrimitives.h"
#include "fontdata/tables/TableStream.h"
#include "rtl/Streams.h"

namespace {

constexpr int64_t kValues = 64 * 1024;

// Writing into one stream again and again: its memory is there from the first
// iteration on, so this is the primitive's own cost.
void BM_WriteUInt16BEReusedStream(benchmark::State& state) {
    qm::TMemoryStream stream;
    for (auto _ : state) {
        stream.SetPosition(0);
        for (int64_t i = 0; i < kValues; ++i)
            qm::WriteUInt16BE(stream, uint16_t(i));
        benchmark::DoNotOptimize(stream.Memory());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues * 2);
}
BENCHMARK(BM_WriteUInt16BEReusedStream);

// A new stream each iteration, growing as it is written.
void BM_WriteUInt16BEFreshStream(benchmark::State& state) {
    for (auto _ : state) {
        qm::TMemoryStream stream;
        for (int64_t i = 0; i < kValues; ++i)
            qm::WriteUInt16BE(stream, uint16_t(i));
        benchmark::DoNotOptimize(stream.Memory());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues * 2);
}
BENCHMARK(BM_WriteUInt16BEFreshStream);

// As a font is saved: a new table each iteration, its values written into the
// table's own stream, which then goes into the font's stream.
void BM_WriteUInt16BEFreshTable(benchmark::State& state) {
    qm::TMemoryStream font;
    for (auto _ : state) {
        qm::TTableStream table(qm::TTag("zzzz"));
        for (int64_t i = 0; i < kValues; ++i)
            qm::WriteUInt16BE(table.Stream(), uint16_t(i));
        font.SetPosition(0);
        table.SaveToStream(font);
        benchmark::DoNotOptimize(font.Memory());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues * 2);
}
BENCHMARK(BM_WriteUInt16BEFreshTable);

void BM_ReadUInt16BE(benchmark::State& state) {
    qm::TMemoryStream stream;
    for (int64_t i = 0; i < kValues; ++i)
        qm::WriteUInt16BE(stream, uint16_t(i));
    for (auto _ : state) {
        stream.SetPosition(0);
        uint32_t sum = 0;
        for (int64_t i = 0; i < kValues; ++i)
            sum += qm::ReadUInt16BE(stream);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues * 2);
}
BENCHMARK(BM_ReadUInt16BE);

}  // namespace

BENCHMARK_MAIN();
