#pragma once

// The one rule of every save dialog of the program: the file name's extension
// and the chosen type agree. A name that ends in one of the offered types'
// extensions (in any letter case) is of that type; any other name is given
// the chosen type's first extension. What the file holds follows the name.

#include <QString>
#include <QStringList>

namespace qm {

class TSaveFileTypes {
public:
    // aFilters as the dialog lists them: "JPEG Image File (*.jpg *.jpeg)".
    explicit TSaveFileTypes(QStringList aFilters);

    // The extensions of type aIndex in lower case without the dot ("jpg",
    // "jpeg"); none for a pattern without one ("*") or an index out of range.
    QStringList Extensions(int aIndex) const;
    // The type whose extensions hold aFileName's; -1 when none does.
    int TypeOfName(const QString& aFileName) const;
    // aFileName as a name of type aIndex: an offered extension is replaced by
    // the type's first one, any other name gets it appended. An empty name, or
    // a type without an extension, leaves the name as it is.
    QString NameForType(const QString& aFileName, int aIndex) const;
    // Makes aFileName and aIndex agree: a name with an offered extension
    // chooses its type; otherwise the name takes type aIndex's extension
    // (aDefaultSuffix when that type has none and the name no extension).
    void Agree(QString& aFileName, int& aIndex, const QString& aDefaultSuffix = QString()) const;

private:
    QStringList fFilters;
};

}  // namespace qm
