#pragma once

// Where the committed fixtures and a test's scratch files live. Free of
// GoogleTest: the benchmarks link it too.

#include <QJsonObject>
#include <QString>

namespace qm::test {

// Data folder of the committed fixtures (tests/data).
QString DataPath(const QString& aRelative);
// A fresh temporary folder; removed when the program ends.
QString TempDir();
// The JSON object of a committed fixture (a path below tests/data); empty when the
// file is missing or is no JSON object.
QJsonObject JsonFixture(const QString& aRelative);

}  // namespace qm::test
