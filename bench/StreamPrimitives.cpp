// Throughput of the big-endian 16-bit primitives into and out of a memory
// stream: the baseline of every sfnt table writer and reader.
#include <benchmark/benchmark.h>

#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"

namespace {

constexpr int64_t kValues = 64 * 1024;

void BM_WriteUInt16BE(benchmark::State& state) {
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
BENCHMARK(BM_WriteUInt16BE);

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
