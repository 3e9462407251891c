/*
 * Compares dotted versions and editions, and clears an installer record when asked about one,
 * without running it.
 */
#include "app/update/PendingInstaller.h"

#include <QStringList>
#include <algorithm>

#include "app/update/UpdateRegistry.h"
#include "app/update/UpdateRequest.h"

namespace qm {

namespace {

int FieldValue(const QString& aField) {
    bool ok = false;
    const int value = aField.toInt(&ok);
    return ok ? value : -1;
}

}  // namespace

// Numbers decide, not text: "9.10" beats "9.9" as 10 > 9. Fields past the shorter count are
// ignored, so "9.1" and "9.1.5" give 0; "9.x" is below "9.0" as -1 < 0.
int CompareVersionStrings(const QString& aA, const QString& aB) {
    const QStringList a = aA.split(u'.');
    const QStringList b = aB.split(u'.');
    const qsizetype count = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int left = FieldValue(a[i]);
        const int right = FieldValue(b[i]);
        if (left != right) return left > right ? 1 : -1;
    }
    return 0;
}

bool IsMatchingEdition(const QString& aEdition) {
    return aEdition.isEmpty() || aEdition == BuildArchitecture();
}

bool PendingInstallerCheck(bool) {
    TUpdateRegistry registry;
    QString signature, version, path, edition;
    // Nothing recorded is ever run: a recorded installer is not this
    // program's download and is forgotten.
    if (registry.GetUpdateInformation(signature, version, path, edition)) registry.Reset();
    return false;
}

}  // namespace qm
