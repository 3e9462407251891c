/*
 * Fills a version record from this build's version numbers and fixed texts. The numbers come from
 * TSystemUtils, and product and file version are the same.
 */
#include "app/desktop/VersionInfo.h"

#include "core/system/SystemUtils.h"
#include "qm_version.h"

namespace qm {

namespace {

// The flag bits of a version block.
constexpr uint32_t kDebugFlag = 0x01;
constexpr uint32_t kAllFlags = 0x3F;

}  // namespace

bool ReadVersionInfo(const QString& aFileName, TVersionInfo& aInfo) {
    uint16_t major, minor, release, build;
    if (!TSystemUtils::GetFileVersionEx(aFileName, major, minor, release, build)) return false;
    // Fields not assigned below, such as Comments, keep the caller's values.
    aInfo.FileVersionEx = {major, minor, release, build};
    aInfo.ProductVersionEx = aInfo.FileVersionEx;
    aInfo.FileVersion = QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
    aInfo.ProductVersion = aInfo.FileVersion;
    // The mask tells which bits of FileFlags count: here the lowest six.
    aInfo.FileFlagsMask = kAllFlags;
#ifndef NDEBUG
    aInfo.FileFlags = kDebugFlag;
#else
    aInfo.FileFlags = 0;
#endif
    aInfo.FileFlagsEx = TVersionFlags{};
    // A flag holds only if its bit is set in both the value and the mask; a debug build gives 0x01
    // & 0x3F & 0x01, so true.
    aInfo.FileFlagsEx.Debug = (aInfo.FileFlags & aInfo.FileFlagsMask & kDebugFlag) != 0;
    aInfo.CompanyName = QStringLiteral("Orvanta");
    aInfo.ProductName = TSystemUtils::AppName();
    aInfo.FileDescription = TSystemUtils::AppName();
    aInfo.InternalName = QStringLiteral("quillmark");
    aInfo.OriginalFilename = QStringLiteral("quillmark");
    aInfo.LegalCopyright = QStringLiteral("Copyright \u00A9 Orvanta");
    return true;
}

}  // namespace qm
