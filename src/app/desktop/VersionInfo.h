#pragma once

#include <QString>
#include <cstdint>

namespace qm {

// A numeric version; Version holds the four parts as one number, Major in the
// high word.
struct TVersionRec {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
    uint64_t Version() const {
        return (uint64_t(Major) << 48) | (uint64_t(Minor) << 32) | (uint64_t(Release) << 16) |
               Build;
    }
};

struct TVersionFlags {
    bool Debug = false;
    bool Patched = false;
    bool PreRelease = false;
    bool PrivateBuild = false;
    bool SpecialBuild = false;
};

// The version texts of an executable.
struct TVersionInfo {
    uint32_t FileType = 0;
    uint32_t FileSubType = 0;
    uint32_t FileFlagsMask = 0;
    uint32_t FileFlags = 0;
    uint32_t FileOS = 0;
    QString Comments;
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademakrs;
    QString OriginalFilename;
    QString PrivateBuild;
    QString ProductName;
    QString ProductVersion;
    QString SpecialBuild;
    TVersionFlags FileFlagsEx;
    TVersionRec FileVersionEx;
    TVersionRec ProductVersionEx;
};

// Fills aInfo for the program's own file, which carries this build's version;
// any other file carries none here: false, and aInfo stays as it was.
bool ReadVersionInfo(const QString& aFileName, TVersionInfo& aInfo);

}  // namespace qm
