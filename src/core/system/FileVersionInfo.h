#pragma once

#include <QString>

namespace qm {

struct TFileVersionInfo {
    QString FullProductName;
    QString CompanyName;
    QString ProductName;
    QString FileVersion;
    QString Version;
    QString Copyright;
    QString Comments;
    QString FileVersionWithoutBuild;
    QString FileBuildVersion;
};

// The version texts of a file. The program file carries those of this build;
// other files carry none, and their record stays empty (False).
bool ReadFileVersionInfo(const QString& aFileName, TFileVersionInfo& aInfo);

// Fills FileVersionWithoutBuild and FileBuildVersion from FileVersion:
// "9.0.0.323" gives "9.0" and "323", "9.0.2.323" gives "9.0.2" and "323".
void SplitFileVersion(TFileVersionInfo& aInfo);

// The record of the program file, read once on first use.
const TFileVersionInfo& FileVersionInfo();

}  // namespace qm
