// quillmark-fontinstall [--system | --replace OLD] --full-name NAME FILE
//
// Installs a font file for the user (into $XDG_DATA_HOME/fonts) or, with
// --system, for everybody. --replace names the user's font file that this
// program installed before under that name: the new file takes its place.
// Exit code 0: installed, and the file written is printed on standard output.
// Otherwise one line on standard error tells why. The program reads no
// environment in system mode: it runs there as root, started through pkexec
// on a user's arguments.
#include <cstdio>
#include <cstring>

#include <QFile>
#include <QString>

#include "fontio/installed/FontInstaller.h"
#include "rtl/Exceptions.h"

namespace {

int Usage() {
    std::fputs("Usage: quillmark-fontinstall [--system | --replace OLD] --full-name NAME FILE\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool system = false;
    bool haveName = false;
    QString fullName, file, replace;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--system") == 0) {
            system = true;
        } else if (std::strcmp(argv[i], "--full-name") == 0 && i + 1 < argc && !haveName) {
            fullName = QString::fromUtf8(argv[++i]);
            haveName = true;
        } else if (std::strcmp(argv[i], "--replace") == 0 && i + 1 < argc && replace.isEmpty()) {
            replace = QFile::decodeName(argv[++i]);
        } else if (std::strcmp(argv[i], "--") == 0 && i + 2 == argc) {
            file = QFile::decodeName(argv[++i]);
            ++files;
        } else if (argv[i][0] != '-') {
            file = QFile::decodeName(argv[i]);
            ++files;
        } else {
            return Usage();
        }
    }
    // Everybody's fonts are only ever added to: root replaces nothing a user names.
    if (!haveName || files != 1 || (system && !replace.isEmpty())) return Usage();
    try {
        const QString folder =
            system ? qm::TFontInstaller::SystemFontFolder() : qm::TFontInstaller::UserFontFolder();
        const QString installed =
            qm::TFontInstaller::Install(file, fullName, folder, system, replace);
        std::printf("%s\n", QFile::encodeName(installed).constData());
        return 0;
    } catch (const qm::Exception& e) {
        QString reason = e.Message();
        reason.replace(u'\n', u' ');
        std::fprintf(stderr, "%s\n", reason.toUtf8().constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
