#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "fontdata/types/SfntRecords.h"

namespace qm {

class TFontTables;
class TStream;
class TTag;

// One member of a font collection, its tables copied as they are, so that it
// can be written out as a font file of its own.
class TTrueTypeCollectionFont {
public:
    TTrueTypeCollectionFont();
    ~TTrueTypeCollectionFont();
    TTrueTypeCollectionFont(const TTrueTypeCollectionFont&) = delete;
    TTrueTypeCollectionFont& operator=(const TTrueTypeCollectionFont&) = delete;

    // Reads the member's offset table at aFont's position; table offsets count
    // from the start of aFont. A table reaching past the end raises Exception
    // "This is not a valid font file.".
    void LoadFromStream(TStream& aFont);
    // A standalone font at aStream's position: directory, then the tables in the
    // preferred order, each padded to four bytes, head's checksum adjustment set.
    // The stream is left after the last table.
    void SaveToStream(TStream& aStream);
    // Replaces aFileName atomically.
    void SaveToFile(const QString& aFileName);

    const TFixedRec& Version() const { return FVersion; }
    TFontTables& FontTables() const { return *fFontTables; }
    bool TrueTypeBasedOutlines() const { return fTrueTypeBasedOutlines; }
    // The bytes of a table as the collection holds them; empty when absent.
    QByteArray TableBytes(const TTag& aTag) const;

private:
    TFixedRec FVersion;
    std::unique_ptr<TFontTables> fFontTables;
    QStringList PreferredTableOffsetOrderStringList;
    bool fTrueTypeBasedOutlines = false;
};

}  // namespace qm
