#pragma once

#include <QString>

namespace qm {

// A file the program could not read and is about to replace with what it has:
// the user's bytes are kept beside it first, so nothing of theirs is lost.
class TUnreadableFile {
public:
    // Keeps aFileName as aCopyName: a copy where the file can be read, else
    // the file itself renamed (only a regular file: a folder in its place is
    // left alone). An aCopyName that exists already counts as kept (the caller
    // chose it because it holds the same bytes). Logs aFailure followed by
    // where the file was kept, or that it could not be. Returns the copy's
    // name, or an empty text when nothing could be kept.
    static QString KeepAside(const QString& aFileName, const QString& aCopyName,
                             const QString& aFailure);
};

}  // namespace qm
