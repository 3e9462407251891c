#include "fontio/installed/ActiveFontFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

#include "platform/SystemFonts.h"

namespace qm {

namespace {

// The files fontconfig takes in as fonts of the kinds this program reads; the
// iterator matches them ignoring case.
const QStringList& FontFilePatterns() {
    static const QStringList patterns{QStringLiteral("*.ttf"), QStringLiteral("*.otf"),
                                      QStringLiteral("*.ttc"), QStringLiteral("*.otc")};
    return patterns;
}

}  // namespace

QString TActiveFontFiles::CanonicalPath(const QString& aFileName) {
    const QFileInfo info(aFileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

void TActiveFontFiles::Add(const QString& aFileName) {
    const QString path = CanonicalPath(aFileName);
    const auto at = std::lower_bound(fFiles.begin(), fFiles.end(), path);
    if (at == fFiles.end() || *at != path) fFiles.insert(at, path);
}

bool TActiveFontFiles::Contains(const QString& aFileName) const {
    return std::binary_search(fFiles.begin(), fFiles.end(), CanonicalPath(aFileName));
}

void TActiveFontFiles::ReadAll() {
    fFiles.clear();
    QStringList found = SystemFontFiles();
    // fontconfig learns of a file copied into its folders only at its next
    // rescan; until then the file is installed all the same. The folder list
    // holds the subfolders already.
    for (const QString& folder : SystemFontFolders()) {
        QDirIterator files(folder, FontFilePatterns(), QDir::Files);
        while (files.hasNext())
            found.append(files.next());
    }
    for (QString& file : found)
        file = CanonicalPath(file);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    fFiles = std::move(found);
}

}  // namespace qm
