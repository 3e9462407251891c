#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>

namespace qm {

// What the update request tells the server, in the order it is sent.
struct TUpdateRequestValues {
    QString Platform;          // plt
    QString PlatformVersion;   // pltver: empty on this system
    QString PlatformBuild;     // pltverbld
    QString ServicePack;       // pltversp
    QString PlatformLanguage;  // pltlng: two letters of the user's locale
    QString Product;           // app
    QString Edition;           // edn: one character
    QString Version;           // ver
    QString Target;            // tar: the build's architecture
    QString Architecture;      // arc: the machine's
    QString Language;          // lng: the program's language setting
    int64_t LicenseId = 0;     // lid
    QString SiteId;            // sid: a keyed hash of the machine's identifier
    bool Background = false;   // mod: 1 for the check the program starts itself
    QString Hash;              // hash: MD5 of the program file
};

// The platform name the program gives web pages and the update server.
inline constexpr const char* SUpdatePlatform = "other";
// The environment variable that replaces the build's update server.
inline constexpr const char* SUpdateServerVariable = "QM_UPDATE_SERVER";

// The update server: $QM_UPDATE_SERVER, else the build option QM_UPDATE_SERVER.
// Empty: the program never checks for updates.
QString UpdateServer();

// "x64", "arm64", "x86", "arm32" for the build's and the machine's processor
// (another processor keeps Qt's name for it).
QString BuildArchitecture();
QString SystemArchitecture();
// The two-letter language of a locale name ("de_DE" -> "de"); "en" for the C
// and POSIX locales and for a name without letters.
QString LocaleLanguageCode(const QString& aLocaleName);
// The site identifier sent for a machine identifier: HMAC-SHA256 under the
// program's own key, as 64 lower-case hexadecimal digits; empty for an empty
// identifier. The identifier itself never leaves the machine.
QString MachineIdHash(const QByteArray& aMachineId);
// MachineIdHash of /etc/machine-id (or D-Bus's copy); empty when unreadable.
QString LocalMachineIdHash();

// The values of this program on this machine.
TUpdateRequestValues CurrentUpdateRequestValues(bool aBackground, const QString& aLanguage);
// "process.php" under the server with the values as an encoded query.
QUrl BuildUpdateRequestURL(const QString& aServer, const TUpdateRequestValues& aValues);

}  // namespace qm
