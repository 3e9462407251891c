/*
 * Keeps one compile-time list that ties each known table tag to the functions that create, import
 * and export its class and to its place in a file. Row finds out during compilation which hooks a
 * class has and stores a small adapter for each, so the methods at the end just walk the list and
 * call through function pointers. A null pointer means there is nothing to call. Creation looks a
 * row up by tag, import and export run their hooks in list order, and placement sorts the ranked
 * rows. The list is constant, so calls share no changing state.
 */
#include "fontio/tables/TableCatalog.h"

#include <QString>
#include <algorithm>
#include <array>
#include <concepts>
#include <vector>

#include "fontdata/tables/TableBase.h"
#include "fontdata/tables/TableName.h"
#include "fontio/cff/TableCFF.h"
#include "fontio/tables/ColorTables.h"
#include "fontio/tables/FontTables.h"
#include "fontio/tables/GlyphDataTables.h"
#include "fontio/tables/LayoutAndVariationTables.h"
#include "fontio/tables/MetricsHeaderTables.h"
#include "fontio/tables/TableDSIG.h"
#include "fontio/tables/TableGasp.h"
#include "fontio/tables/TableHead.h"
#include "fontio/tables/TableKern.h"
#include "fontio/tables/TableMaxp.h"
#include "fontio/tables/TableMeta.h"
#include "fontio/tables/TableOS2.h"
#include "fontio/tables/TablePost.h"
#include "fontio/tables/cmap/TableCmap.h"
#include "glyph/container/lists/SelectedGlyphs.h"

namespace qm {

namespace {

// Passes the tag on to the constructor because one class can serve several rows: TTableHinting is
// created for fpgm, prep and cvt.
template <typename T>
std::unique_ptr<TFontTable> CreateAs(const TTag& aTag) {
    return std::make_unique<T>(aTag);
}

// Gives the import hooks of unrelated classes one function type. The pointer form of the cast
// yields null for an object that is not a T, so such a table is skipped without an error.
template <typename T>
void ImportAs(const TFontTable& aTable, TFontContainer& aFont) {
    if (const auto* table = dynamic_cast<const T*>(&aTable)) table->ImportIntoFont(aFont);
}

// The hook may return a pointer to its own class; the conversion to the base pointer happens here,
// which lets the rows share one function type.
template <typename T>
std::unique_ptr<TFontTable> ExportAs(const TTableExportSource& aSource) {
    return T::ExportFromFont(aSource);
}

// A row for table class T, with the hooks T declares. A hook whose name is
// right but whose form is not (not const, another parameter) stops the build:
// otherwise the table would silently go without it.
template <typename T>
constexpr TTableCatalogRow Row(const char* aTag, int16_t aPlaceTrueType = 0,
                               int16_t aPlaceCFF = 0) {
    // Creation is set for each class row, while import and export start as null and are filled in
    // below if T has the hook.
    TTableCatalogRow row{aTag, &CreateAs<T>, nullptr, nullptr, aPlaceTrueType, aPlaceCFF};
    // The test asks whether the call compiles on a const table, so a hook that is not const does
    // not pass.
    constexpr bool kImports = requires(const T& aTable, TFontContainer& aFont) {
        aTable.ImportIntoFont(aFont);
    };
    static_assert(
        kImports || !requires { &T::ImportIntoFont; },
        "ImportIntoFont must be: void ImportIntoFont(TFontContainer&) const");
    if constexpr (kImports) row.Import = &ImportAs<T>;
    constexpr bool kExports = requires(const TTableExportSource& aSource) {
        { T::ExportFromFont(aSource) } -> std::convertible_to<std::unique_ptr<TFontTable>>;
    };
    static_assert(
        kExports || !requires { &T::ExportFromFont; },
        "ExportFromFont must be: static std::unique_ptr<the table class> "
        "ExportFromFont(const TTableExportSource&)");
    if constexpr (kExports) row.Export = &ExportAs<T>;
    return row;
}

// A tag with a place in the file but no class of its own.
constexpr TTableCatalogRow Placed(const char* aTag, int16_t aPlaceTrueType, int16_t aPlaceCFF) {
    // With a null creator, Create returns nullptr for such a tag just as it does for an unknown
    // one, although Find still returns the row.
    return {aTag, nullptr, nullptr, nullptr, aPlaceTrueType, aPlaceCFF};
}

// Ranks step by ten, so that a table can take a place between two others
// without renumbering them.
constexpr auto kRows = std::to_array<TTableCatalogRow>({
    Row<TTableHead>("head", 10, 10),   Row<TTableHhea>("hhea", 20, 20),
    Row<TTableMaxp>("maxp", 30, 30),   Row<TTableOS_2>("OS/2", 40, 40),
    Row<TTableHmtx>("hmtx", 50, 90),   Placed("LTSH", 60, 100),
    Placed("VDMX", 70, 110),           Placed("hdmx", 80, 120),
    Row<TTableCmap>("cmap", 90, 60),   Row<TTableHinting>("fpgm", 100),
    Row<TTableHinting>("prep", 110),   Row<TTableHinting>("cvt ", 120),
    Row<TTableLoca>("loca", 130),      Row<TTableGlyf>("glyf", 140),
    Row<TTableKern>("kern", 150, 130), Row<TTableName>("name", 160, 50),
    Row<TTablePost>("post", 170, 70),  Row<TTableGasp>("gasp", 180, 140),
    Placed("PCLT", 190, 150),          Placed("DSIG", 200, 160),
    Row<TTableCFF>("CFF ", 0, 80),     Row<TTableCFF2>("CFF2"),
    Row<TTableVhea>("vhea"),           Row<TTableVmtx>("vmtx"),
    Row<TTableMeta>("meta"),           Row<TTableCOLR>("COLR"),
    Row<TTableCPAL>("CPAL"),           Row<TTableSVG>("SVG "),
    Row<TTableTSIV>("TSIV"),           Row<TTableGDEF>("GDEF"),
    Row<TTableGPOS>("GPOS"),           Row<TTableGSUB>("GSUB"),
    Row<TTableFvar>("fvar"),           Row<TTableAvar>("avar"),
    Row<TTableGvar>("gvar"),           Row<TTableHVAR>("HVAR"),
    Row<TTableMVAR>("MVAR"),           Row<TTableSTAT>("STAT"),
    Row<TTableVVAR>("VVAR"),
});

// A second row of a tag would never be reached.
consteval bool TagsAreDistinct() {
    // Comparing each row with the later ones covers each pair once. The work is done by the
    // compiler and costs nothing at run time.
    for (size_t i = 0; i < kRows.size(); ++i)
        for (size_t j = i + 1; j < kRows.size(); ++j)
            if (kRows[i].Tag == kRows[j].Tag) return false;
    return true;
}
static_assert(TagsAreDistinct(), "two rows of the table catalog have the same tag");

// Two tables of one rank would be placed in tag order, whatever the ranks say.
consteval bool RanksAreDistinct(int16_t TTableCatalogRow::*aRank) {
    // Rank 0 is left out of the comparison because many rows share it: it marks a table without a
    // rank.
    for (size_t i = 0; i < kRows.size(); ++i)
        for (size_t j = i + 1; j < kRows.size(); ++j)
            if (kRows[i].*aRank != 0 && kRows[i].*aRank == kRows[j].*aRank) return false;
    return true;
}
static_assert(RanksAreDistinct(&TTableCatalogRow::PlaceTrueType) &&
                  RanksAreDistinct(&TTableCatalogRow::PlaceCFF),
              "two rows of the table catalog have the same place");

}  // namespace

// The span refers to a constant array that exists as long as the program, so callers may keep it.
std::span<const TTableCatalogRow> TTableCatalog::Rows() {
    return kRows;
}

const TTableCatalogRow* TTableCatalog::Find(const TTag& aTag) {
    // A linear search over a few dozen rows. The returned pointer stays valid because the rows are
    // constant and do not move.
    for (const TTableCatalogRow& row : kRows)
        if (row.Tag == aTag) return &row;
    return nullptr;
}

std::unique_ptr<TFontTable> TTableCatalog::Create(const TTag& aTag) {
    const TTableCatalogRow* row = Find(aTag);
    // Two cases give nullptr here: the tag has no row, or its row was made by Placed.
    return row != nullptr && row->Create != nullptr ? row->Create(aTag) : nullptr;
}

void TTableCatalog::ImportIntoFont(const TFontTables& aTables, TFontContainer& aFont) {
    // The order of kRows decides the order of the hooks, so moving a row there changes which
    // tables have already reached the font when a hook runs.
    for (const TTableCatalogRow& row : kRows)
        if (row.Import != nullptr)
            if (const TFontTable* table = aTables.TableByName(row.Tag)) row.Import(*table, aFont);
}

void TTableCatalog::ExportFromFont(const TTableExportSource& aSource, TFontTables& aTables) {
    // A hook that returns nullptr adds no table. Otherwise ownership passes to aTables.
    for (const TTableCatalogRow& row : kRows)
        if (row.Export != nullptr)
            if (std::unique_ptr<TFontTable> table = row.Export(aSource))
                aTables.Add(std::move(table));
}

QStringList TTableCatalog::PlacementOrder(bool aAsCFF) {
    // A pointer to member picks the rank column once, so the filter and the sort below cannot use
    // different columns.
    const auto rank = aAsCFF ? &TTableCatalogRow::PlaceCFF : &TTableCatalogRow::PlaceTrueType;
    std::vector<const TTableCatalogRow*> ranked;
    for (const TTableCatalogRow& row : kRows)
        if (row.*rank != 0) ranked.push_back(&row);
    // The ranks of one column are distinct, so the result does not depend on the sort being
    // stable. With TrueType outlines hmtx has rank 50 and comes fifth; with CFF outlines it has
    // rank 90 and comes ninth, after the CFF table.
    std::sort(
        ranked.begin(), ranked.end(),
        [&](const TTableCatalogRow* a, const TTableCatalogRow* b) { return a->*rank < b->*rank; });
    QStringList order;
    for (const TTableCatalogRow* row : ranked)
        order.append(QString::fromLatin1(row->Tag.ToByteArray()));
    return order;
}

}  // namespace qm
