/*
 * Tries an existing copy, then copying, then renaming, stops at the first that succeeds, and logs
 * either outcome.
 */
#include "core/system/UnreadableFile.h"

#include <QFile>
#include <QFileInfo>

#include "core/crash/LogCollector.h"

namespace qm {

QString TUnreadableFile::KeepAside(const QString& aFileName, const QString& aCopyName,
                                   const QString& aFailure) {
    QString kept;
    // Renaming needs no read permission on the file, so it can work where copying fails; aFileName
    // is then gone.
    if (QFileInfo::exists(aCopyName) || QFile::copy(aFileName, aCopyName) ||
        (QFileInfo(aFileName).isFile() && QFile::rename(aFileName, aCopyName)))
        kept = aCopyName;
    TLogCollector::LogError(aFailure + QLatin1Char(' ') +
                            (kept.isEmpty() ? QStringLiteral("No copy of it could be kept.")
                                            : QStringLiteral("It was kept as %1.").arg(kept)));
    return kept;
}

}  // namespace qm
