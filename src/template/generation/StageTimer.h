#pragma once

#include <chrono>

namespace qm {

// Adds the wall time from its making to Stop (or its end) to one stage's sum;
// nothing when the sum is null.
class TStageTimer {
public:
    explicit TStageTimer(double* aSum) : fSum(aSum) {
        if (fSum != nullptr) fStart = Clock::now();
    }
    ~TStageTimer() { Stop(); }
    TStageTimer(const TStageTimer&) = delete;
    TStageTimer& operator=(const TStageTimer&) = delete;
    void Stop() {
        if (fSum == nullptr) return;
        *fSum += std::chrono::duration<double>(Clock::now() - fStart).count();
        fSum = nullptr;
    }

private:
    using Clock = std::chrono::steady_clock;
    double* fSum;
    Clock::time_point fStart;
};

}  // namespace qm
