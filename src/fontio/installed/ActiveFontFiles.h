#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// The font files installed on this system: what fontconfig lists, and font
// files lying in its font folders that it has not taken in yet. Paths are
// canonical and kept sorted; file names are case-sensitive, so "a.ttf" and
// "A.ttf" are different files.
class TActiveFontFiles {
public:
    void ReadAll();
    void Clear() { fFiles.clear(); }
    // Adds a path once, in its canonical form.
    void Add(const QString& aFileName);
    // True when aFileName, made canonical, is one of the files.
    bool Contains(const QString& aFileName) const;
    const QStringList& Files() const { return fFiles; }
    qsizetype Count() const { return fFiles.size(); }

    // A path as the list keeps it: symbolic links resolved for an existing
    // file, else the absolute path with "." and ".." removed.
    static QString CanonicalPath(const QString& aFileName);

private:
    QStringList fFiles;
};

}  // namespace qm
