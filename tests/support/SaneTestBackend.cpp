/*
 * Directs SANE to a configuration folder of its own under TempDir() and asks scanimage for a page
 * size to compare with. UseSaneTestBackend first loads the backend library for good, then writes
 * dll.conf and only then sets SANE_CONFIG_DIR, so a failed write leaves the variable as it was.
 */
#include "support/SaneTestBackend.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>

#include "support/ExternalTools.h"
#include "support/TestData.h"

namespace qm::test {

namespace {

void KeepTestBackendLoaded() {
    static const bool done = [] {
        const QDir lib(QStringLiteral("/usr/lib"));
        for (const QString& folder : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path = lib.filePath(folder + QStringLiteral("/sane/libsane-test.so.1"));
            // RTLD_NODELETE keeps the library mapped through later dlclose calls, so the handle
            // need not be kept. The static around the search makes it run once per process.
            if (QFile::exists(path))
                dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_NODELETE);
        }
        return true;
    }();
    (void)done;
}

}  // namespace

bool UseSaneTestBackend() {
    KeepTestBackendLoaded();
    const QString folder = QDir(TempDir()).filePath(QStringLiteral("sane"));
    if (!QDir().mkpath(folder)) return false;
    QFile config(QDir(folder).filePath(QStringLiteral("dll.conf")));
    if (!config.open(QIODevice::WriteOnly) || config.write("test\n") != 5) return false;
    config.close();
    qputenv("SANE_CONFIG_DIR", folder.toUtf8());
    return true;
}

void LeaveSaneTestBackend() {
    qunsetenv("SANE_CONFIG_DIR");
}

QSize ScanimageColorPageSize(int aDpi) {
    const ProcessResult scan = RunProcess(
        QStringLiteral("scanimage"),
        {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--format=pnm"),
         QStringLiteral("--mode"), QStringLiteral("Color"), QStringLiteral("--resolution"),
         QString::number(aDpi), QStringLiteral("-l"), QStringLiteral("0"), QStringLiteral("-t"),
         QStringLiteral("0"), QStringLiteral("-x"), QStringLiteral("200"), QStringLiteral("-y"),
         QStringLiteral("200")});
    if (scan.ExitCode != 0) return QSize();
    // "P6", comments, then "<width> <height>".
    for (const QByteArray& line : scan.StdOut.left(200).split('\n')) {
        // The first line that is neither the magic number nor a comment decides: "640 480" gives
        // QSize(640, 480), and a line without exactly two fields gives an empty size.
        if (line.startsWith('#') || line.startsWith('P')) continue;
        const QList<QByteArray> size = line.split(' ');
        return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
    }
    return QSize();
}

}  // namespace qm::test
