/*
 * Builds a record of version texts from the four numbers that TSystemUtils::GetFileVersionEx
 * reports for a file. ReadFileVersionInfo joins them into one dotted text, from which
 * SplitFileVersion derives the shorter forms; FileVersionInfo keeps the program file's record for
 * later calls.
 */
#include "core/system/FileVersionInfo.h"

#include <QStringList>

#include "core/system/SystemUtils.h"
#include "qm_version.h"

namespace qm {

void SplitFileVersion(TFileVersionInfo& aInfo) {
    aInfo.FileVersionWithoutBuild.clear();
    aInfo.FileBuildVersion.clear();
    if (aInfo.FileVersion.isEmpty()) return;
    const QStringList parts = aInfo.FileVersion.split(u'.');
    const auto part = [&](int i) { return i < parts.size() ? parts[i] : QString(); };
    aInfo.FileVersionWithoutBuild = part(0) + u'.' + part(1);
    if (part(2) != QStringLiteral("0")) aInfo.FileVersionWithoutBuild += u'.' + part(2);
    aInfo.FileBuildVersion = part(3);
}

bool ReadFileVersionInfo(const QString& aFileName, TFileVersionInfo& aInfo) {
    uint16_t major, minor, release, build;
    if (!TSystemUtils::GetFileVersionEx(aFileName, major, minor, release, build)) return false;
    const QString version =
        QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
    // Reset only once the version is known, so a False result leaves aInfo as the caller passed
    // it.
    aInfo = TFileVersionInfo();
    aInfo.CompanyName = QStringLiteral("Orvanta");
    aInfo.ProductName = TSystemUtils::AppName();
    aInfo.FileVersion = version;
    aInfo.Version = version;
    aInfo.FullProductName = aInfo.ProductName + u' ' + aInfo.Version;
    SplitFileVersion(aInfo);
    return true;
}

const TFileVersionInfo& FileVersionInfo() {
    // A local static is initialised once even if threads race to the first call. A failed read is
    // kept too, as an empty record.
    static const TFileVersionInfo info = [] {
        TFileVersionInfo result;
        ReadFileVersionInfo(TSystemUtils::AppFileName(), result);
        return result;
    }();
    return info;
}

}  // namespace qm
