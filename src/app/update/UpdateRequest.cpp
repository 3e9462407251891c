/*
 * Gathers what the program tells the update server about itself and the machine, and turns it into
 * the request's URL. CurrentUpdateRequestValues fills the value record from the build, the system
 * locale, the machine identifier and the program file; BuildUpdateRequestURL then writes that
 * record as a query under the server's address. The two steps share no state, so a URL can be
 * built from any hand-filled record.
 */
#include "app/update/UpdateRequest.h"

#include <QFile>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QSysInfo>
#include <QUrlQuery>

#include "core/system/SystemUtils.h"
#include "qm_version.h"

namespace qm {

namespace {

// The key of the site identifier's hash: fixed, so that one machine always
// sends the same value, and the program's own, so that the value cannot be
// matched with what other programs derive from the same identifier.
const char kSiteIdKey[] = "Quillmark update check site id v1";
const char kProduct[] = "qm";
// Edition and licence are not known to this program: a plain edition, no licence.
const char kEdition[] = "S";
constexpr int64_t kLicenseId = 0;

QString ArchitectureName(const QString& aQtName) {
    if (aQtName == QLatin1String("x86_64")) return QStringLiteral("x64");
    if (aQtName == QLatin1String("i386")) return QStringLiteral("x86");
    if (aQtName == QLatin1String("arm64")) return QStringLiteral("arm64");
    if (aQtName == QLatin1String("arm")) return QStringLiteral("arm32");
    return aQtName;
}

// Every character but the unreserved ones is percent-encoded, so that "&", "="
// and "+" in a value reach the server as they are. Never a null string: the
// query would then leave out the key's "=".
QString Encoded(const QString& aValue) {
    const QByteArray encoded = QUrl::toPercentEncoding(aValue);
    // Percent-encoded text is plain ASCII, so the Latin-1 conversion loses nothing: "a b" becomes
    // "a%20b".
    return encoded.isEmpty() ? QString(QLatin1String("")) : QString::fromLatin1(encoded);
}

// The function static computes the hash on the first call and keeps it for the rest of the
// process, so later requests reuse it. The returned reference stays valid until static
// destruction.
const QString& ModuleHashOnce() {
    static const QString hash = TSystemUtils::ModuleHash();
    return hash;
}

}  // namespace

QString UpdateServer() {
    const QByteArray variable = qgetenv(SUpdateServerVariable);
    // A variable that is set but empty counts as unset, so it selects the build's server and does
    // not switch the checks off.
    if (!variable.isEmpty()) return QString::fromUtf8(variable);
    return QStringLiteral(QM_UPDATE_SERVER);
}

QString BuildArchitecture() {
    return ArchitectureName(QSysInfo::buildCpuArchitecture());
}

// Can differ from BuildArchitecture: a 32-bit x86 build on a 64-bit x86 system reports "x86" there
// and "x64" here.
QString SystemArchitecture() {
    return ArchitectureName(QSysInfo::currentCpuArchitecture());
}

QString LocaleLanguageCode(const QString& aLocaleName) {
    // "POSIX" needs its own test, since its first two letters would pass as the language "po". The
    // size test must stay ahead of the two index accesses, because a shorter name has no second
    // character.
    const QString language = aLocaleName.left(2).toLower();
    if (aLocaleName == QLatin1String("C") || aLocaleName == QLatin1String("POSIX") ||
        language.size() < 2 || !language[0].isLetter() || !language[1].isLetter())
        return QStringLiteral("en");
    return language;
}

QString MachineIdHash(const QByteArray& aMachineId) {
    if (aMachineId.isEmpty()) return QString();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(aMachineId, QByteArray(kSiteIdKey),
                                                                QCryptographicHash::Sha256)
                                   .toHex());
}

QString LocalMachineIdHash() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly)) continue;
        // Trimming drops the newline that ends the file, which would otherwise change the hash. An
        // empty file falls through to the next path, just as one that cannot be opened does.
        const QByteArray id = file.read(256).trimmed();
        if (!id.isEmpty()) return MachineIdHash(id);
    }
    return QString();
}

// PlatformVersion is not assigned and so stays a null string; Encoded turns it into an empty
// value, and the request still carries "pltver=".
TUpdateRequestValues CurrentUpdateRequestValues(bool aBackground, const QString& aLanguage) {
    TUpdateRequestValues values;
    values.Platform = QString::fromLatin1(SUpdatePlatform);
    values.PlatformBuild = QStringLiteral("0");
    values.ServicePack = QStringLiteral("0.0");
    values.PlatformLanguage = LocaleLanguageCode(QLocale::system().name());
    values.Product = QString::fromLatin1(kProduct);
    values.Edition = QString::fromLatin1(kEdition);
    values.Version = TSystemUtils::AppVersion();
    values.Target = BuildArchitecture();
    values.Architecture = SystemArchitecture();
    values.Language = aLanguage;
    values.LicenseId = kLicenseId;
    values.SiteId = LocalMachineIdHash();
    values.Background = aBackground;
    values.Hash = ModuleHashOnce();
    return values;
}

QUrl BuildUpdateRequestURL(const QString& aServer, const TUpdateRequestValues& aValues) {
    QUrl base(aServer);
    // Resolving a relative name replaces whatever follows the last slash of the base path. With
    // the slash added, "/upd" leads to "/upd/process.php"; without it the result would be
    // "/process.php".
    if (!base.path().endsWith(u'/')) base.setPath(base.path() + u'/');
    QUrl url = base.resolved(QUrl(QStringLiteral("process.php")));
    QUrlQuery query;
    const auto add = [&query](const char* aKey, const QString& aValue) {
        // Values are encoded before they enter the query, because addQueryItem takes an "&" in a
        // value as it stands: "a&b" has to go in as "a%26b".
        query.addQueryItem(QString::fromLatin1(aKey), Encoded(aValue));
    };
    add("plt", aValues.Platform);
    add("pltver", aValues.PlatformVersion);
    add("pltverbld", aValues.PlatformBuild);
    add("pltversp", aValues.ServicePack);
    add("pltlng", aValues.PlatformLanguage);
    add("app", aValues.Product);
    add("edn", aValues.Edition);
    add("ver", aValues.Version);
    add("tar", aValues.Target);
    add("arc", aValues.Architecture);
    add("lng", aValues.Language);
    add("lid", QString::number(aValues.LicenseId));
    add("sid", aValues.SiteId);
    add("mod", aValues.Background ? QStringLiteral("1") : QStringLiteral("0"));
    add("hash", aValues.Hash);
    url.setQuery(query);
    return url;
}

}  // namespace qm
