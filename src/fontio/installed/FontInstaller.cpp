/*
 * Copies one font file into a font folder under a name made from the font's full name, then has
 * fontconfig refresh that folder. Install reads the source into memory and checks it, writes the
 * bytes to a temporary file in the target folder, and moves that file to its final name, either a
 * free one or that of an earlier installed file. Up to that move, each failure goes through Refuse
 * as an exception with a readable reason, and the placing steps remove the temporary file first. A
 * failed cache refresh only prints a warning.
 */
#include "fontio/installed/FontInstaller.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <vector>

#include "fontdata/registries/FontDataRegistries.h"
#include "fontio/probes/OpenTypeLight.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

extern char** environ;

namespace qm {

namespace {

// Bytes of a file name, well under the 255 of common file systems once the
// extension and a " (n)" are added.
constexpr qsizetype kMaximumNameBytes = 200;

[[noreturn]] void Refuse(const QString& aReason) {
    throw Exception(aReason);
}

QString SystemReason(int aError) {
    return QString::fromLocal8Bit(std::strerror(aError));
}

// The whole file, opened without following a link and without waiting on a
// FIFO, checked on the opened descriptor so that it cannot be swapped between
// the check and the read.
QByteArray ReadRegularFile(const QString& aFileName) {
    const QByteArray path = QFile::encodeName(aFileName);
    const int fd =
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // Under O_NOFOLLOW, open answers ELOOP when the last part of the path is a link, so that
        // case gets its own message.
        if (error == ELOOP) Refuse(QStringLiteral("The font file is a link, not a font file."));
        Refuse(QStringLiteral("Cannot open the font file: %1").arg(SystemReason(error)));
    }
    // Closes the descriptor on every way out, including the exceptions that Refuse throws below.
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Refuse(QStringLiteral("Cannot read the font file: %1").arg(SystemReason(errno)));
    if (!S_ISREG(info.st_mode)) Refuse(QStringLiteral("The font file is not a regular file."));
    // Tested before the buffer is allocated, so the size limit also bounds the memory used.
    if (info.st_size > TFontInstaller::kMaximumFontFileSize)
        Refuse(QStringLiteral("The font file is larger than %1 MB.")
                   .arg(TFontInstaller::kMaximumFontFileSize / (1024 * 1024)));
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // One read may return less than asked for, so the loop goes on from done. Bytes added to the
    // file after fstat are not read.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            Refuse(QStringLiteral("Cannot read the font file: %1").arg(SystemReason(errno)));
        if (got == 0) break;  // the file shrank meanwhile: the probe sees what is there
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

void CheckFontData(const QByteArray& aBytes) {
    TMemoryStream stream(aBytes);
    bool sound = TOpenTypeLight::IsValidOpenTypeData(stream, false);
    if (sound) {
        try {
            TOpenTypeLight light;
            // The validity check has used the same stream, so the second, fuller parse must start
            // again from the beginning.
            stream.SetPosition(0);
            light.ExtractFontInfoFromStream(stream);
        } catch (const std::exception&) {
            // A parser exception counts as an invalid font, so the caller gets the same message
            // for both checks.
            sound = false;
        }
    }
    if (!sound) Refuse(QStringLiteral("The file is not a valid font file."));
}

// Writes aBytes to a new hidden file in aFolder with mode 0644; its path.
QByteArray WriteTemporary(const QByteArray& aFolder, const QByteArray& aBytes) {
    // mkostemp replaces the X characters in place, so pattern holds the real path afterwards. The
    // file lies in the target folder so that the later rename stays within one file system.
    QByteArray pattern = aFolder + "/.quillmark-install-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        Refuse(QStringLiteral("Cannot write into the font folder: %1").arg(SystemReason(errno)));
    // mkostemp creates the file readable by its owner only; fchmod opens it to other users'
    // programs and is not subject to the umask.
    bool ok = ::fchmod(fd, 0644) == 0;
    qsizetype done = 0;
    while (ok && done < aBytes.size()) {
        const ssize_t put = ::write(fd, aBytes.constData() + done, size_t(aBytes.size() - done));
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) done += put;
    }
    // The data is flushed to disk before the file gets its final name, so that a crash does not
    // leave that name on a half-written font.
    ok = ok && ::fsync(fd) == 0;
    const int error = errno;
    // close stands first in the condition so that the descriptor is released even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(pattern.constData());
        Refuse(QStringLiteral("Cannot write the font file: %1").arg(SystemReason(error)));
    }
    return pattern;
}

// Gives aTemporary the first free name of aBase, aBase (1), ... without ever
// replacing a file; its final path.
QString PlaceUnique(const QByteArray& aTemporary, const QString& aFolder, const QString& aBase) {
    // The names run from "Foo.ttf" and "Foo (1).ttf" to "Foo (9999).ttf". The longest ending takes
    // 11 bytes, so a base of 200 bytes gives 211.
    for (int n = 0; n < 10000; ++n) {
        const QString name =
            n == 0 ? aBase + QStringLiteral(".ttf") : aBase + QStringLiteral(" (%1).ttf").arg(n);
        const QString target = aFolder + u'/' + name;
        const QByteArray targetPath = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, aTemporary.constData(), AT_FDCWD, targetPath.constData(),
                        RENAME_NOREPLACE) == 0)
            return target;
        // The name is taken, perhaps only since a moment ago; the rename itself is the test, so no
        // gap lies between checking and placing.
        if (errno == EEXIST) continue;
        // File systems without the no-replace rename: a hard link also fails
        // on an existing name.
        if (errno != EINVAL && errno != ENOSYS) break;
        // After the link both names lead to the same file, and removing the temporary one leaves
        // just the target.
        if (::link(aTemporary.constData(), targetPath.constData()) == 0) {
            ::unlink(aTemporary.constData());
            return target;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno;
    ::unlink(aTemporary.constData());
    Refuse(QStringLiteral("Cannot place the font file in the font folder: %1")
               .arg(SystemReason(error)));
}

// Moves aTemporary over aReplace, a file this installer wrote for the font
// of base name aBase in aFolder; its final path.
QString PlaceOver(const QByteArray& aTemporary, const QString& aFolder, const QString& aBase,
                  const QString& aReplace) {
    const QFileInfo info(aReplace);
    static const QRegularExpression kEnding(QStringLiteral("^( \\(\\d+\\))?\\.ttf$"));
    const QString name = info.fileName();
    struct stat status {};
    const QByteArray path = QFile::encodeName(aReplace);
    // For the base "Foo", "Foo.ttf" and "Foo (2).ttf" pass, while "Foo Bold.ttf" fails because "
    // Bold.ttf" does not match the ending. lstat does not follow links, so a link in that place is
    // refused too.
    const bool sound = QDir(info.absolutePath()).canonicalPath() == QDir(aFolder).canonicalPath() &&
                       name.startsWith(aBase) && kEnding.match(name.mid(aBase.size())).hasMatch() &&
                       ::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
    if (!sound) {
        ::unlink(aTemporary.constData());
        Refuse(QStringLiteral("The file to replace is not a font file installed under this name."));
    }
    const QString target = QDir(aFolder).filePath(name);
    // rename swaps the file in one step: a program opening the name gets either the old font or
    // the new one, and a failure leaves the old one in place.
    if (::rename(aTemporary.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(aTemporary.constData());
        Refuse(QStringLiteral("Cannot replace the font file: %1").arg(SystemReason(error)));
    }
    return target;
}

// fc-cache on the folder; false when it could not run or failed.
bool RefreshFontCache(const QString& aFolder, bool aCleanEnvironment) {
    const QByteArray folder = QFile::encodeName(aFolder);
    // With a clean environment the program has a fixed path and receives nothing but PATH;
    // otherwise it is searched for on the caller's PATH and inherits the whole environment.
    const char* program = aCleanEnvironment ? "/usr/bin/fc-cache" : "fc-cache";
    std::vector<char*> arguments{const_cast<char*>(program), const_cast<char*>(folder.constData()),
                                 nullptr};
    char cleanPath[] = "PATH=/usr/bin:/bin";
    std::vector<char*> cleanEnvironment{cleanPath, nullptr};
    pid_t child = 0;
    const int started = aCleanEnvironment ? ::posix_spawn(&child, program, nullptr, nullptr,
                                                          arguments.data(), cleanEnvironment.data())
                                          : ::posix_spawnp(&child, program, nullptr, nullptr,
                                                           arguments.data(), environ);
    if (started != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A child ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

QString TFontInstaller::SystemFontFolder() {
    return QStringLiteral("/usr/local/share/fonts");
}

QString TFontInstaller::UserFontFolder() {
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as if it were unset.
    if (!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome))
        return dataHome + QStringLiteral("/fonts");
    return QDir::homePath() + QStringLiteral("/.local/share/fonts");
}

QString TFontInstaller::InstalledFileName(const QString& aFullFontName) {
    QString name;
    for (QChar c : ValidFileName(aFullFontName)) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) continue;
        name += c;
    }
    name = name.trimmed();
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // Removing the dots can bare a blank: ". Foo" has become " Foo" by now.
    name = name.trimmed();
    // The limit is in UTF-8 bytes, not characters: 100 characters of three bytes each are cut to
    // 66, which is 198 bytes.
    while (name.toUtf8().size() > kMaximumNameBytes)
        name.chop(1);
    // chop removes one UTF-16 unit at a time and may have cut a surrogate pair in half; the
    // leftover half is no character.
    if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
    return name.isEmpty() ? QStringLiteral("file") : name;
}

QString TFontInstaller::Install(const QString& aFontFile, const QString& aFullFontName,
                                const QString& aFolder, bool aCleanEnvironment,
                                const QString& aReplace) {
    // Reading and checking come before anything is created, so a refused font leaves neither a
    // folder nor a temporary file behind.
    const QByteArray bytes = ReadRegularFile(aFontFile);
    CheckFontData(bytes);
    if (!QDir().mkpath(aFolder))
        Refuse(QStringLiteral("Cannot create the font folder %1.").arg(aFolder));
    const QByteArray temporary = WriteTemporary(QFile::encodeName(aFolder), bytes);
    const QString base = InstalledFileName(aFullFontName);
    const QString target = aReplace.isEmpty() ? PlaceUnique(temporary, aFolder, base)
                                              : PlaceOver(temporary, aFolder, base, aReplace);
    // The font is already in place here, so a failed refresh does not undo the installation.
    if (!RefreshFontCache(aFolder, aCleanEnvironment))
        ::fprintf(stderr, "fc-cache did not refresh %s; fonts there appear at its next run.\n",
                  QFile::encodeName(aFolder).constData());
    return target;
}

}  // namespace qm
