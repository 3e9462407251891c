#include "fontdata/unicode/UnicodeResources.h"

#include <QFile>
#include <mutex>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitUnicodeResources() {
    Q_INIT_RESOURCE(unicode);
}

namespace qm {

QByteArray UnicodeResourceBytes(const QString& aFileName) {
    // The engine is a static library: its resources are registered on first use,
    // not by a static initialiser that the linker could drop.
    static std::once_flag registered;
    std::call_once(registered, InitUnicodeResources);
    QFile file(QStringLiteral(":/unicode/") + aFileName);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

}  // namespace qm
