/*
 * Points fontconfig at a private, freshly named folder for as long as an object lives. The
 * constructor saves the three environment variables, writes a fonts.conf and only then switches
 * the variables and reloads; the destructor puts the variables back and reloads again. The
 * environment belongs to the whole process, so two overlapping objects must end in reverse order
 * of their creation, or the wrong values come back.
 */
#include "support/TemporaryFontSetup.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include "platform/SystemFonts.h"
#include "support/TestData.h"

namespace qm::test {

namespace {

// An unset variable and one set to an empty string both read back as an empty array, so aHad tells
// them apart.
void Restore(const char* aName, bool aHad, const QByteArray& aValue) {
    if (aHad)
        qputenv(aName, aValue);
    else
        qunsetenv(aName);
}

}  // namespace

TTemporaryFontSetup::TTemporaryFontSetup(TSystemFonts aWithSystemFonts)
    : fRoot(TempDir() + QStringLiteral("/fonts-") +
            QUuid::createUuid().toString(QUuid::WithoutBraces)),
      fDataHome(qgetenv("XDG_DATA_HOME")),
      fCacheHome(qgetenv("XDG_CACHE_HOME")),
      fConfigFile(qgetenv("FONTCONFIG_FILE")),
      fHadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
      fHadCacheHome(qEnvironmentVariableIsSet("XDG_CACHE_HOME")),
      fHadConfigFile(qEnvironmentVariableIsSet("FONTCONFIG_FILE")) {
    QDir().mkpath(fRoot + QStringLiteral("/data"));
    QDir().mkpath(fRoot + QStringLiteral("/cache"));
    const QString config = fRoot + QStringLiteral("/fonts.conf");
    QFile file(config);
    // Returning here leaves the environment untouched and fOk false.
    if (!file.open(QIODevice::WriteOnly)) return;
    // The user's folder is named by its path: fontconfig's "xdg" prefix would
    // also bring in the folders of XDG_DATA_DIRS, the system's fonts among them.
    const QString system = aWithSystemFonts == TSystemFonts::Included
                               ? QStringLiteral(
                                     "  <include ignore_missing=\"yes\">"
                                     "/etc/fonts/fonts.conf</include>\n")
                               : QString();
    // The two-argument arg() fills both places in one pass, so a percent sign in the path is not
    // taken for a marker. Escaping keeps a path with an ampersand valid XML.
    file.write(QStringLiteral("<?xml version=\"1.0\"?>\n"
                              "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                              "<fontconfig>\n%1"
                              "  <dir>%2/data/fonts</dir>\n"
                              "  <cachedir>%2/fontconfig-cache</cachedir>\n"
                              "</fontconfig>\n")
                   .arg(system, fRoot.toHtmlEscaped())
                   .toUtf8());
    // Closing flushes the buffered text, which fontconfig must find on disk when it reloads.
    file.close();
    qputenv("XDG_DATA_HOME", (fRoot + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (fRoot + QStringLiteral("/cache")).toUtf8());
    qputenv("FONTCONFIG_FILE", config.toUtf8());
    fOk = ReloadSystemFontConfiguration();
}

TTemporaryFontSetup::~TTemporaryFontSetup() {
    Restore("XDG_DATA_HOME", fHadDataHome, fDataHome);
    Restore("XDG_CACHE_HOME", fHadCacheHome, fCacheHome);
    Restore("FONTCONFIG_FILE", fHadConfigFile, fConfigFile);
    ReloadSystemFontConfiguration();
}

QString TTemporaryFontSetup::UserFontFolder() const {
    return fRoot + QStringLiteral("/data/fonts");
}

}  // namespace qm::test
