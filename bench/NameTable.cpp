// Reading the largest name table the format allows: 65,535 records, each in a
// platform list, language and name of its own, full and light.
#include <benchmark/benchmark.h>

#include "fontdata/StreamPrimitives.h"
#include "fontdata/tables/TableName.h"
#include "rtl/Streams.h"

namespace {

QByteArray FullNameTable() {
    qm::TMemoryStream stream;
    const int count = 0xFFFF;
    qm::WriteUInt16BE(stream, 0);
    qm::WriteUInt16BE(stream, uint16_t(count));
    // The 16-bit storage offset cannot pass the records: the strings lie in them.
    qm::WriteUInt16BE(stream, 6);
    for (int i = 0; i < count; ++i)
        for (uint16_t v : {uint16_t(3), uint16_t(i), uint16_t(i ^ 0x5555), uint16_t(i % 7 + 1),
                           uint16_t(2), uint16_t(0)})
            qm::WriteUInt16BE(stream, v);
    return stream.Bytes();
}

void BM_LoadFullNameTable(benchmark::State& state) {
    const QByteArray bytes = FullNameTable();
    const bool light = state.range(0) != 0;
    for (auto _ : state) {
        qm::TBytesStream stream(bytes);
        qm::TTableName table;
        if (light)
            table.LoadFromStreamLight(stream);
        else
            table.LoadFromStream(stream);
        benchmark::DoNotOptimize(table.PlatformCount());
    }
    state.SetLabel(light ? "light" : "full");
}
BENCHMARK(BM_LoadFullNameTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
