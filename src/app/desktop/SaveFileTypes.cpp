/*
 * Reads the extensions out of dialog filter texts and uses them to bring a file name and a type
 * index into line. Extensions parses one filter afresh on each call, TypeOfName searches the
 * filters with it, and NameForType and Agree build on both. The filters do not change after
 * construction, so the calls can come in any order.
 */
#include "app/desktop/SaveFileTypes.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace qm {

namespace {

// The patterns between a filter's parentheses, or the whole filter.
QStringList Patterns(const QString& aFilter) {
    // "JPEG Image File (*.jpg *.jpeg)" gives "*.jpg" and "*.jpeg"; semicolons separate as well as
    // spaces do.
    const qsizetype open = aFilter.indexOf(QLatin1Char('('));
    const qsizetype close = aFilter.lastIndexOf(QLatin1Char(')'));
    const QString list =
        open >= 0 && close > open ? aFilter.mid(open + 1, close - open - 1) : aFilter;
    return list.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts);
}

// The extension after the last dot of the name's file part, without it; a
// leading dot ("…/.hidden") is no extension.
QString SuffixOf(const QString& aFileName) {
    const qsizetype slash = aFileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = aFileName.lastIndexOf(QLatin1Char('.'));
    // Without a slash the limit is 0: ".hidden" has its dot at 0 and yields nothing, "a.png" has
    // it at 1 and yields "png". A missing dot, -1, fails here too.
    if (dot <= slash + 1) return QString();
    return aFileName.mid(dot + 1);
}

}  // namespace

TSaveFileTypes::TSaveFileTypes(QStringList aFilters) : fFilters(std::move(aFilters)) {}

QStringList TSaveFileTypes::Extensions(int aIndex) const {
    QStringList result;
    if (aIndex < 0 || aIndex >= fFilters.size()) return result;
    for (const QString& pattern : Patterns(fFilters[aIndex])) {
        if (!pattern.startsWith(QStringLiteral("*."))) continue;
        const QString extension = pattern.mid(2).toLower();
        // "*.*" matches everything and names no type.
        if (!extension.isEmpty() && !extension.contains(QLatin1Char('*'))) result.append(extension);
    }
    return result;
}

int TSaveFileTypes::TypeOfName(const QString& aFileName) const {
    const QString suffix = SuffixOf(aFileName).toLower();
    if (suffix.isEmpty()) return -1;
    // When two types share an extension, the earlier one wins.
    for (int i = 0; i < fFilters.size(); ++i)
        if (Extensions(i).contains(suffix)) return i;
    return -1;
}

QString TSaveFileTypes::NameForType(const QString& aFileName, int aIndex) const {
    const QStringList extensions = Extensions(aIndex);
    if (aFileName.isEmpty() || extensions.isEmpty()) return aFileName;
    QString base = aFileName;
    // Only an offered extension is cut, together with its dot: for PNG "photo.jpeg" becomes
    // "photo.png" if JPEG is offered, while "my.notes" becomes "my.notes.png".
    if (TypeOfName(aFileName) >= 0) base.chop(SuffixOf(aFileName).size() + 1);
    // "page." would become "page..png".
    while (base.endsWith(QLatin1Char('.')))
        base.chop(1);
    return base + QLatin1Char('.') + extensions.first();
}

void TSaveFileTypes::Agree(QString& aFileName, int& aIndex, const QString& aDefaultSuffix) const {
    if (const int named = TypeOfName(aFileName); named >= 0) {
        aIndex = named;
        return;
    }
    // An index out of range falls back to the first type, or to -1 when there are no filters;
    // Extensions answers -1 with an empty list.
    if (aIndex < 0 || aIndex >= fFilters.size()) aIndex = fFilters.isEmpty() ? -1 : 0;
    if (!Extensions(aIndex).isEmpty()) {
        aFileName = NameForType(aFileName, aIndex);
    } else if (!aFileName.isEmpty() && !aDefaultSuffix.isEmpty() && SuffixOf(aFileName).isEmpty()) {
        aFileName += QLatin1Char('.') + aDefaultSuffix;
        // The default suffix may itself belong to an offered type, so the index has to follow the
        // new name.
        if (const int named = TypeOfName(aFileName); named >= 0) aIndex = named;
    }
}

}  // namespace qm
