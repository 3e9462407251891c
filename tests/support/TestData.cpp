/*
 * Finds committed fixtures below the compiled-in data folder and hands out scratch folders under
 * one temporary root per process.
 */
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

namespace qm::test {

namespace {

// Created at the first call and deleted with its contents when statics are destroyed at exit.
QTemporaryDir& Root() {
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qm-test-XXXXXX"));
    return root;
}

}  // namespace

QString DataPath(const QString& aRelative) {
    return QStringLiteral(QM_TEST_DATA_DIR) + QLatin1Char('/') + aRelative;
}

QString TempDir() {
    const QString path =
        Root().path() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

QJsonObject JsonFixture(const QString& aRelative) {
    QFile file(DataPath(aRelative));
    if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
    // Invalid JSON gives a null document and an array has no object, so both end as an empty
    // object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace qm::test
