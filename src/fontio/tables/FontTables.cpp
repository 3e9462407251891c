/*
 * Keeps the tables of a font in a list that owns them, sorted by tag with each tag present once,
 * and derives from it the order in which their data is to be written. Lookups by tag scan the list
 * and yield the index for deleting or extracting. The order list only points at the tables, so
 * InitialisePreferredTableOffsetOrder has to run again after tables are added or removed and
 * before the order is used. The functions at the end supply the tag list it takes.
 */
#include "fontio/tables/FontTables.h"

#include <QFileInfo>
#include <vector>

#include "core/system/SystemUtils.h"
#include "fontdata/FontException.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/tables/TableBase.h"
#include "fontio/tables/TableCatalog.h"
#include "rtl/Exceptions.h"
#include "rtl/StringList.h"

namespace qm {

// ---------------------------------------------------------------------------
// TPreferredTableOffsetOrder

void TPreferredTableOffsetOrder::Add(std::unique_ptr<TPreferredTableOffsetOrderItem> aItem) {
    PreferredTableOffsetOrderList.Add(std::move(aItem));
}

TPreferredTableOffsetOrderItem* TPreferredTableOffsetOrder::Get(qsizetype aIndex) const {
    return PreferredTableOffsetOrderList.Items(aIndex);
}

// ---------------------------------------------------------------------------
// TFontTables

TFontTables::TFontTables()
    : fPreferredTableOffsetOrder(std::make_unique<TPreferredTableOffsetOrder>()) {}

TFontTables::~TFontTables() {
    Clear();
}

// Inserts before the first greater tag: with tags numbered 10, 20 and 40, a 30 goes in at index 2.
// Since the list is sorted, no duplicate can follow that point and the scan stops. On a duplicate
// the exception comes before the move, so the caller still owns the table.
void TFontTables::Add(std::unique_ptr<TFontTable>& aTable) {
    const uint32_t tag = TagToLongWord(aTable->TableTag());
    qsizetype insertAt = Count();
    for (qsizetype i = 0; i < Count(); ++i) {
        const uint32_t other = TagToLongWord(Get(i)->TableTag());
        if (other == tag)
            RaiseFontExceptionFmt(QStringLiteral("Table %s already exists!"),
                                  {TagToString(aTable->TableTag())});
        if (other > tag) {
            insertAt = i;
            break;
        }
    }
    TheFontTables.Insert(insertAt, std::move(aTable));
}

// The table is owned locally here, so a duplicate destroys it. The pointer is taken before the
// move empties table, and the list keeps ownership.
TFontTable* TFontTables::Add(std::unique_ptr<TFontTable>&& aTable) {
    std::unique_ptr<TFontTable> table = std::move(aTable);
    TFontTable* result = table.get();
    Add(table);
    return result;
}

qsizetype TFontTables::IndexOfTag(const TTag& aTableTag) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (SameTag(Get(i)->TableTag(), aTableTag)) return i;
    return -1;
}

TFontTable* TFontTables::TableByName(const TTag& aTableTag) const {
    const qsizetype index = IndexOfTag(aTableTag);
    return index >= 0 ? Get(index) : nullptr;
}

void TFontTables::Delete(qsizetype aIndex) {
    TheFontTables.Delete(aIndex);
}

// Passes ownership to the caller; an order built earlier still points at the table.
std::unique_ptr<TFontTable> TFontTables::Extract(qsizetype aIndex) {
    return TheFontTables.ExtractAt(aIndex);
}

void TFontTables::DeleteTableByName(const TTag& aTableName) {
    const qsizetype index = IndexOfTag(aTableName);
    if (index >= 0) Delete(index);
}

std::unique_ptr<TFontTable> TFontTables::ExtractTableByName(const TTag& aTableName) {
    const qsizetype index = IndexOfTag(aTableName);
    return index >= 0 ? Extract(index) : nullptr;
}

void TFontTables::RemoveEmptyTables() {
    // Runs backwards because a deletion shifts the later indices.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Get(i)->IsEmpty()) Delete(i);
}

void TFontTables::Clear() {
    // The order refers to the tables: it goes first.
    fPreferredTableOffsetOrder->Clear();
    TheFontTables.Clear();
}

void TFontTables::InitialisePreferredTableOffsetOrder(
    const QStringList& aPreferredTableOffsetOrderStringList) {
    TPreferredTableOffsetOrder& order = *fPreferredTableOffsetOrder;
    order.Clear();
    std::vector<bool> placed(size_t(Count()), false);
    auto place = [&](qsizetype aIndex) {
        order.Add(std::make_unique<TPreferredTableOffsetOrderItem>(Get(aIndex), uint16_t(aIndex)));
        placed[size_t(aIndex)] = true;
    };
    // Listed tags are placed first, the rest after them in tag order. With cmap, glyf and head at
    // 0, 1 and 2 and the lines head, cmap, the order is 2, 0, 1. The placed flags keep a repeated
    // line from adding a table twice, and a line without a matching table does nothing.
    for (const QString& line : aPreferredTableOffsetOrderStringList)
        for (qsizetype i = 0; i < Count(); ++i)
            if (!placed[size_t(i)] && TagToString(Get(i)->TableTag()) == line) place(i);
    for (qsizetype i = 0; i < Count(); ++i)
        if (!placed[size_t(i)]) place(i);
}

// ---------------------------------------------------------------------------
// Order lists

QStringList DefaultTableOffsetOrder(bool aAsCFF) {
    return TTableCatalog::PlacementOrder(aAsCFF);
}

QStringList PreferredTableOffsetOrderList(bool aAsCFF, const QString& aFolder) {
    // Beside the program, never the working folder: a font written from another
    // folder must not pick up whatever order file lies there.
    QString folder = aFolder.isEmpty() ? TSystemUtils::AppPath() : aFolder;
    if (!folder.endsWith(u'/')) folder += u'/';
    const QString fileName = folder + (aAsCFF ? QStringLiteral("TableOffsetOrderCFF.txt")
                                              : QStringLiteral("TableOffsetOrder.txt"));
    // Only a missing file selects the default order; an existing one replaces it completely.
    if (!QFileInfo::exists(fileName)) return DefaultTableOffsetOrder(aAsCFF);

    TStringList lines;
    try {
        lines.LoadFromFile(fileName);
    } catch (const Exception&) {
        // An unreadable order file leaves the tables in tag order.
    }
    QStringList result;
    for (int i = 0; i < lines.Count(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(u';')) continue;
        // Tags have four characters, so "cvt" becomes "cvt " and text after the fourth character
        // is dropped.
        result.append((line + QStringLiteral("    ")).left(4));
    }
    return result;
}

}  // namespace qm
