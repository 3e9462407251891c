/*
 * Keeps named values as text under one key of the current user's registry branch. Integers pass
 * through the string methods as decimal text, and a read that finds nothing returns the caller's
 * default.
 */
#include "app/update/UpdateRegistry.h"

#include "core/system/SystemUtils.h"

namespace qm {

const QString TUpdateRegistry::Key = QStringLiteral("Software\\Orvanta\\Quillmark\\Updates");

int64_t TUpdateRegistry::ReadInt(const QString& aName, int64_t aDefault) const {
    QString text;
    if (!TSystemUtils::TryGetRegString(HKEY_CURRENT_USER, Key, aName, text)) return aDefault;
    bool ok = false;
    // The whole text must be a number: "12x" or an empty value clears ok, and the default is
    // returned.
    const int64_t value = text.toLongLong(&ok);
    return ok ? value : aDefault;
}

QString TUpdateRegistry::ReadString(const QString& aName, const QString& aDefault) const {
    QString text;
    return TSystemUtils::TryGetRegString(HKEY_CURRENT_USER, Key, aName, text) ? text : aDefault;
}

void TUpdateRegistry::WriteInt(const QString& aName, int64_t aValue) {
    WriteString(aName, QString::number(aValue));
}

void TUpdateRegistry::WriteString(const QString& aName, const QString& aValue) {
    // A record that cannot be written only means the next start checks again.
    TSystemUtils::SetRegString(HKEY_CURRENT_USER, Key, aName, aValue);
}

}  // namespace qm
