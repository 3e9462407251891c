#include "core/system/UserFileWriter.h"

#include <fcntl.h>
#include <stdio.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "core/system/SystemUtils.h"
#include "rtl/Exceptions.h"

namespace qm {

namespace {

QString ErrorText(int aError) {
    return QString::fromLocal8Bit(std::strerror(aError));
}

// The file at the end of a chain of links, found as QSaveFile finds it, so
// that a file moved aside is the one QSaveFile then replaces.
QString LinkedFile(const QString& aFileName) {
    QFileInfo info(aFileName);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

// Never over a file that appeared meanwhile under the unique name.
bool RenameNew(const QString& aFrom, const QString& aTo) {
    const QByteArray from = QFile::encodeName(aFrom), to = QFile::encodeName(aTo);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system without the flag.
    if (errno == EINVAL) return ::rename(from.constData(), to.constData()) == 0;
    return false;
}

}  // namespace

TUserFileWriter::TUserFileWriter(const QString& aFileName, TExistingFile aExisting)
    : fFileName(aFileName), fExisting(aExisting) {}

void TUserFileWriter::Fail(const QString& aReason, bool aExisted) const {
    QString message = QStringLiteral("Could not save \"%1\": %2.").arg(fFileName, aReason);
    if (!fMovedTo.isEmpty())
        message += QStringLiteral(" The existing file is now \"%1\".").arg(fMovedTo);
    else if (aExisted)
        message += QStringLiteral(" The existing file was kept.");
    throw EInOutError(message);
}

void TUserFileWriter::Save(const QByteArray& aBytes) {
    fMovedTo.clear();
    const QString target = LinkedFile(fFileName);
    const bool existed = QFileInfo::exists(target);
    QSaveFile file(target);
    // Writing into the file itself where no temporary can be made beside it
    // would leave half a file on any later failure.
    file.setDirectWriteFallback(false);
    // Unbuffered: every write reaches the system at once, so its failure is
    // seen here and not lost in the flush that commit does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // QSaveFile's own text for a file it may not write repeats the name.
        Fail(file.error() == QFileDevice::WriteError ? ErrorText(EACCES) : file.errorString(),
             existed);
    }
    // A disk that takes only part of a write reports no error for it; the
    // write of the rest fails with the system's reason.
    for (qsizetype done = 0; done < aBytes.size();) {
        const qint64 written = file.write(aBytes.constData() + done, aBytes.size() - done);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            Fail(reason, existed);
        }
        done += written;
    }
    // The old file goes aside only once the new bytes are all on the disk,
    // and comes back when they cannot take its name.
    if (fExisting == TExistingFile::MoveAside && existed) {
        const QString aside = TSystemUtils::ForceUniqueFileName(target);
        if (!RenameNew(target, aside)) {
            const QString reason = ErrorText(errno);
            file.cancelWriting();
            Fail(reason, existed);
        }
        fMovedTo = aside;
    }
    if (!file.commit()) {
        const QString reason = file.errorString();
        if (!fMovedTo.isEmpty() && RenameNew(fMovedTo, target)) fMovedTo.clear();
        Fail(reason, existed);
    }
}

}  // namespace qm
