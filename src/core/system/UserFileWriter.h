#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

// What a save does with a file that is already under its name.
enum class TExistingFile {
    Replace,    // the new bytes take its place
    MoveAside,  // it is kept under a unique name ("x (1).ttf"), the new bytes take the name
};

// Saves bytes under a name the user chose, by the rules every save of the
// program keeps (QSaveFile): the bytes go to a temporary beside the file,
// are synced, and only then take the name, so a failure leaves the old file
// whole; an existing file keeps its permissions, a new one follows the umask;
// a symbolic link stays and the file it names gets the bytes; an existing file
// the user may not write is refused.
class TUserFileWriter {
public:
    explicit TUserFileWriter(const QString& aFileName,
                             TExistingFile aExisting = TExistingFile::Replace);

    // Raises EInOutError naming the file given to the constructor, the
    // system's reason, and what became of a file that was there.
    void Save(const QByteArray& aBytes);
    // Where MoveAside put the file that was there; empty when there was none.
    const QString& MovedTo() const { return fMovedTo; }

private:
    [[noreturn]] void Fail(const QString& aReason, bool aExisted) const;

    const QString fFileName;
    const TExistingFile fExisting;
    QString fMovedTo;
};

}  // namespace qm
