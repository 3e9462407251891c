#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "fontdata/types/Tag.h"
#include "rtl/ObjectList.h"

namespace qm {

class TFontTable;

// One table in the order it is placed in a file, with its slot in the table
// directory.
class TPreferredTableOffsetOrderItem {
public:
    TPreferredTableOffsetOrderItem(TFontTable* aFontTable, uint16_t aOffsetTableIndex)
        : FontTable(aFontTable), OffsetTableIndex(aOffsetTableIndex) {}

    TFontTable* FontTable;  // owned by the table list
    uint16_t OffsetTableIndex;
};

class TPreferredTableOffsetOrder {
public:
    void Add(std::unique_ptr<TPreferredTableOffsetOrderItem> aItem);
    TPreferredTableOffsetOrderItem* Get(qsizetype aIndex) const;
    qsizetype Count() const { return PreferredTableOffsetOrderList.Count(); }
    void Clear() { PreferredTableOffsetOrderList.Clear(); }

    TObjectList<TPreferredTableOffsetOrderItem> PreferredTableOffsetOrderList;
};

// The tables of one font, sorted by tag as the table directory lists them, and
// the order in which they are placed in the file.
class TFontTables {
public:
    TFontTables();
    ~TFontTables();
    TFontTables(const TFontTables&) = delete;
    TFontTables& operator=(const TFontTables&) = delete;

    // Takes the table when its tag is new. A tag already in the list raises
    // FontException "Table %s already exists!" and leaves aTable with the caller.
    void Add(std::unique_ptr<TFontTable>& aTable);
    // Convenience for a freshly made table; a refused table is freed.
    TFontTable* Add(std::unique_ptr<TFontTable>&& aTable);
    TFontTable* Get(qsizetype aIndex) const { return TheFontTables.Items(aIndex); }
    qsizetype Count() const { return TheFontTables.Count(); }
    // Tags compare padded to four characters; nullptr when absent.
    TFontTable* TableByName(const TTag& aTableTag) const;
    void Delete(qsizetype aIndex);
    std::unique_ptr<TFontTable> Extract(qsizetype aIndex);
    void DeleteTableByName(const TTag& aTableName);
    std::unique_ptr<TFontTable> ExtractTableByName(const TTag& aTableName);
    void RemoveEmptyTables();
    void Clear();

    // Lines name tags exactly (four characters, case-sensitive); the tables they
    // name come first in line order, every other table follows in tag order.
    void InitialisePreferredTableOffsetOrder(
        const QStringList& aPreferredTableOffsetOrderStringList);
    TPreferredTableOffsetOrder& PreferredTableOffsetOrder() { return *fPreferredTableOffsetOrder; }

    TObjectList<TFontTable> TheFontTables;

private:
    qsizetype IndexOfTag(const TTag& aTableTag) const;

    std::unique_ptr<TPreferredTableOffsetOrder> fPreferredTableOffsetOrder;
};

// The placement order a written font uses: the lines of "TableOffsetOrder.txt"
// ("TableOffsetOrderCFF.txt" for CFF outlines) in aFolder (by default the
// folder of the program file), else the built-in list for the outline kind.
// Comment lines (";" first) are dropped and every other line is cut or padded
// to four characters; a file that cannot be read gives the lines read so far.
QStringList PreferredTableOffsetOrderList(bool aAsCFF, const QString& aFolder = QString());
// The built-in order for TrueType or CFF outlines: the ranks of the table catalog.
QStringList DefaultTableOffsetOrder(bool aAsCFF);

}  // namespace qm
