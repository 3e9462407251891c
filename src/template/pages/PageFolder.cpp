/*
 * Keeps one temporary folder per process and hands out newly created page files in it. The static
 * functions of TPageFolder all work on a single TRunFolder, whose mutex guards both the folder's
 * path and the source of file numbers. CreatePageFile asks for the path first, which makes the
 * folder when needed, and then tries numbers until one is free.
 */
#include "template/pages/PageFolder.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "rtl/Exceptions.h"

namespace qm {

namespace {

// The run's folder; removed when the process ends normally (a signal ends the
// program through its normal end as well).
class TRunFolder {
public:
    ~TRunFolder() { Remove(); }

    QString Path() {
        std::lock_guard lock(fMutex);
        // The folder may have been deleted from outside while the program runs; a new one is then
        // made under another name.
        if (!fPath.isEmpty() && QDir(fPath).exists()) return fPath;
        // mkdtemp writes the final name over the X's, so it needs a buffer of its own that can be
        // changed.
        QByteArray pattern =
            QDir(QDir::tempPath()).filePath(QStringLiteral("quillmark-XXXXXX")).toLocal8Bit();
        // mkdtemp makes the folder with mode 0700 under a name nobody held.
        if (mkdtemp(pattern.data()) == nullptr)
            throw EFCreateError(
                QStringLiteral("Cannot create the folder for page files in \"%1\". %2")
                    .arg(QDir::tempPath(), QString::fromLocal8Bit(strerror(errno))));
        fPath = QString::fromLocal8Bit(pattern);
        return fPath;
    }
    void Remove() {
        std::lock_guard lock(fMutex);
        // This test must stay: QDir on an empty path means the current directory, which would be
        // deleted with its contents.
        if (fPath.isEmpty()) return;
        QDir(fPath).removeRecursively();
        fPath.clear();
    }
    std::function<int32_t()> NameSource;
    std::mutex fMutex;

private:
    QString fPath;
};

TRunFolder& RunFolder() {
    // Built on first use and destroyed at normal exit, which is what triggers the removal.
    static TRunFolder folder;
    return folder;
}

}  // namespace

QString TPageFolder::Path() {
    return RunFolder().Path();
}

void TPageFolder::RemoveRunFolder() {
    RunFolder().Remove();
}

void TPageFolder::SetNameSource(std::function<int32_t()> aSource) {
    std::lock_guard lock(RunFolder().fMutex);
    RunFolder().NameSource = std::move(aSource);
}

QString TPageFolder::CreatePageFile(QFile& aFile) {
    const QDir folder(Path());
    std::function<int32_t()> source;
    {
        // The mutex is not recursive, so Path() has to return before it is taken here. The copied
        // source is called later without the lock.
        std::lock_guard lock(RunFolder().fMutex);
        source = RunFolder().NameSource;
    }
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const int32_t n = source ? source() : QRandomGenerator::global()->bounded(10000, 90000);
        const QString name = folder.filePath(QStringLiteral("QM%1.png").arg(n));
        // O_EXCL makes the existence test and the creation one step, so two callers cannot both
        // get the same name.
        const int fd = open(QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Just a taken name is worth another number; an error such as a full disk would recur,
            // so it is raised at once.
            if (errno == EEXIST || errno == ELOOP) continue;
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(name, QString::fromLocal8Bit(strerror(errno))));
        }
        if (!aFile.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            // The descriptor is still ours when QFile did not take it, and the empty file just
            // created must not stay behind.
            close(fd);
            QFile::remove(name);
            throw EFCreateError(
                QStringLiteral("Cannot create file \"%1\". %2").arg(name, aFile.errorString()));
        }
        return name;
    }
    throw EFCreateError(
        QStringLiteral("Cannot create a page file in \"%1\": every name tried was taken")
            .arg(folder.path()));
}

}  // namespace qm
