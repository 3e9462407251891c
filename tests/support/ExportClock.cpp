#include "support/ExportClock.h"

#include <QtGlobal>
#include <atomic>

#include "fontio/export/OpenTypeExporter.h"
#include "rtl/DateTime.h"

namespace qm::test {

namespace {

TDateTime SteppingClock() {
    static std::atomic<int> reads{0};
    // A second further per font written than the real clock says, so that a
    // test that asks whether a font is dated today still finds it so.
    return NowUTC() + TDateTime(++reads / 86400.0);
}

}  // namespace

void StepExportClockWhenAsked() {
    if (qgetenv("QM_TEST_EXPORT_CLOCK") == "step") SetExportDefaultClock(SteppingClock);
}

}  // namespace qm::test
