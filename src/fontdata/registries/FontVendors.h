#pragma once

#include <QString>

#include "rtl/ObjectList.h"

namespace qm {

class TStream;

// One OS/2 vendor: the four-character ID (blank-padded) and the vendor's name.
class TFontVendor {
public:
    TFontVendor(const QString& aId, const QString& aName) : Id(aId), Name(aName) {}
    QString Id;
    QString Name;
};

// The list of OS/2 vendor IDs with their vendors' names, sorted by ID ignoring
// ASCII case after every load; IDs are unique (compared exactly).
//
// List text (UTF-8, a byte-order mark allowed): one vendor a line, trimmed; ";"
// starts a comment line; the ID is the text before the first tab, or before the
// first blank when there is no tab, padded with blanks or cut to four
// characters; the name follows the separator (at most 255 characters, the first
// "&amp;" read as "&", trimmed). Lines with neither tab nor blank are skipped.
class TFontVendors {
public:
    TFontVendors() = default;
    TFontVendors(const TFontVendors&) = delete;
    TFontVendors& operator=(const TFontVendors&) = delete;

    void Clear() { TheFontVendorList.Clear(); }
    int Count() const { return int(TheFontVendorList.Count()); }
    // Raises EListError for an index outside the list.
    TFontVendor* Get(int aIndex) const { return TheFontVendorList.Items(aIndex); }

    // A file that cannot be opened raises EFOpenError.
    void LoadFromFile(const QString& Filename);
    // Replaces the list with the stream's vendors (from its position) and the
    // program's own fixed entries, which take precedence.
    void LoadFromStream(TStream& aStream);

    // Exact, case-sensitive match of the padded ID; -1 when none.
    int IndexOf(const QString& Id) const;
    // The vendor's name, empty for an unknown ID.
    QString GetVendor(const QString& Id) const;
    // Adds the vendor, or renames the entry that has this ID already. An ID that
    // is empty after trimming is ignored. The list is not re-sorted.
    void AddVendor(const QString& aId, const QString& aName);

private:
    void AddLine(const QString& aLine);
    void Sort();

    TObjectList<TFontVendor> TheFontVendorList;
};

// The process-wide vendor list; created and owned by the global font-data module.
extern TFontVendors* FontVendorList;

}  // namespace qm
