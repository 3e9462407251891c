// Parsing a template's character list of single code points, 30,000 and
// 300,000 of them: the time should grow with the length of the text. The
// reference splits the same text at its separators and converts each number
// with Qt alone.
#include <benchmark/benchmark.h>

#include <QStringList>
#include <vector>

#include "fontdata/CharacterSelection.h"

namespace {

// Decimal code points from U+0100 on, each written on its own; surrogates are
// not characters, so the list steps over them.
QString SingleCodepoints(int64_t aCount) {
    QStringList items;
    items.reserve(qsizetype(aCount));
    for (int64_t codePoint = 0x100; items.size() < aCount; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
        items << QString::number(codePoint);
    }
    return items.join(QStringLiteral(", "));
}

void BM_ParseCharacters(benchmark::State& state) {
    const QString text = SingleCodepoints(state.range(0));
    for (auto _ : state) {
        qm::TCharacterSelection selection;
        selection.AssignCharactersEx(text);
        benchmark::DoNotOptimize(selection.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ParseCharacters)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_SplitAndConvert(benchmark::State& state) {
    const QString text = SingleCodepoints(state.range(0));
    for (auto _ : state) {
        std::vector<int32_t> values;
        for (const QString& item : text.split(QStringLiteral(", ")))
            values.push_back(item.toInt());
        benchmark::DoNotOptimize(values.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SplitAndConvert)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
