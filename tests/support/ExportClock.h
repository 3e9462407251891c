#pragma once

// The clock that dates the fonts a test program writes. Free of GoogleTest.

namespace qm::test {

// With QM_TEST_EXPORT_CLOCK=step in the environment, every font written after
// this call is dated a second after the one before, so that a run of the
// tests shows whether any of them depends on two saves falling in the same
// second; without it the exporter keeps the real clock. Call it at the start
// of a test program's main.
void StepExportClockWhenAsked();

}  // namespace qm::test
