// A worker hands calls to the main thread, which waits for the worker in
// WaitFor: the time of one round trip (queue, wake the main thread, run, wake
// the worker) is what every progress report and finish event of a job costs.
#include <benchmark/benchmark.h>

#include "core/threading/MainThread.h"
#include "core/threading/ThreadEx.h"
#include "core/threading/ThreadList.h"

namespace {

constexpr int kCallsPerRun = 2000;

class TSynchronizingWorker : public qm::TThreadEx {
public:
    TSynchronizingWorker() : TThreadEx(QStringLiteral("TSynchronizingWorker"), true) {}
    ~TSynchronizingWorker() override { BeforeDestruction(); }
    int Calls = 0;

protected:
    void Execute() override {
        for (int i = 0; i < kCallsPerRun; ++i)
            Synchronize([this] { ++Calls; }, QStringLiteral("Count"));
    }
};

void SynchronizeRoundTrip(benchmark::State& aState) {
    for (auto _ : aState) {
        auto worker = qm::MakeThread<TSynchronizingWorker>();
        worker->Start();
        worker->WaitFor();
        benchmark::DoNotOptimize(worker->Calls);
    }
    aState.counters["round_trip"] =
        benchmark::Counter(double(aState.iterations()) * kCallsPerRun,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SynchronizeRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qm::SetMainThread();
    qm::TThreadList::CreateInstance();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
