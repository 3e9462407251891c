#pragma once

#include <QSaveFile>

namespace qm {

// Commits a QSaveFile only once everything it still buffers is on the disk.
// Qt's commit flushes the buffer itself but renames the file over the old one
// even when that flush failed, which puts a cut file in place of a whole one
// on a full disk.
inline bool CommitSaveFile(QSaveFile& aFile) {
    // A disk that takes part of a block reports no reason for it; the write
    // of the rest gives the system's reason, or succeeds.
    if (!aFile.flush() && !aFile.flush()) return false;
    return aFile.commit();
}

}  // namespace qm
