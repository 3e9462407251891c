#pragma once

#include <QString>

namespace qm {

// Compares dotted version numbers field by field over the shorter field count
// (a field that is no number counts as -1): 1 when aA is greater, -1 when
// smaller, 0 when those fields are equal ("9.1" > "9.0.0.323").
int CompareVersionStrings(const QString& aA, const QString& aB);
// An installer recorded for this edition: no edition, or the build's
// architecture.
bool IsMatchingEdition(const QString& aEdition);
// Whether a downloaded installer waits to be run at this start. The program
// downloads no installers (an installer link opens its download page), so the
// answer is always False; a record left by an earlier version is forgotten.
bool PendingInstallerCheck(bool aRun);

}  // namespace qm
