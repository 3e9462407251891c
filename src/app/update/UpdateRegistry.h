#pragma once

#include <QString>
#include <cstdint>

namespace qm {

// The current user's record of the update check: the day of the last
// successful check ("LastUpdateCheck") and a downloaded installer waiting to
// run (Signature, Version, Edition, Path). Errors are swallowed: a value that
// cannot be read reads as the default.
class TUpdateRegistry {
public:
    static const QString Key;

    int64_t ReadInt(const QString& aName, int64_t aDefault) const;
    QString ReadString(const QString& aName, const QString& aDefault) const;
    void WriteInt(const QString& aName, int64_t aValue);
    void WriteString(const QString& aName, const QString& aValue);

    // True only when Signature, Version and Path are present and Path is not
    // empty; a missing value reads as "NULL" (Edition as empty).
    bool GetUpdateInformation(QString& aSignature, QString& aVersion, QString& aPath,
                              QString& aEdition) const;
    void SetUpdateInformation(const QString& aSignature, const QString& aVersion,
                              const QString& aPath, const QString& aEdition);
    // Forgets the installer: an empty Path.
    void Reset();
};

}  // namespace qm
