#pragma once

#include <QString>
#include <cstdint>

namespace qm {

// The current user's record of the update check: the day of the last
// successful check ("LastUpdateCheck"), or of the first start that had
// background checks on, which only records the day so that the first check
// waits for the interval. The program keeps no record of a
// downloaded installer: it downloads none (see TUpdateForm). Errors are
// swallowed: a value that cannot be read reads as the default.
class TUpdateRegistry {
public:
    static const QString Key;

    int64_t ReadInt(const QString& aName, int64_t aDefault) const;
    QString ReadString(const QString& aName, const QString& aDefault) const;
    void WriteInt(const QString& aName, int64_t aValue);
    void WriteString(const QString& aName, const QString& aValue);
};

}  // namespace qm
