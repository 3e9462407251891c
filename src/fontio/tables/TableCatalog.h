#pragma once

#include <QStringList>
#include <cstdint>
#include <memory>
#include <span>

#include "fontdata/types/Tag.h"

namespace qm {

class TFontContainer;
class TFontTable;
class TFontTables;
class TVariationMetrics;

// What a table's export hook reads: the prepared copy of the font being written
// and the metrics of the master or location the file holds.
struct TTableExportSource {
    const TFontContainer& Font;
    const TVariationMetrics& Metrics;
};

// One tag the font reader and writer know. A table class gets its hooks by
// declaring them, and the catalog's row finds them:
//   void ImportIntoFont(TFontContainer& aFont) const;
//   static std::unique_ptr<TFontTable> ExportFromFont(const TTableExportSource& aSource);
struct TTableCatalogRow {
    using TCreate = std::unique_ptr<TFontTable> (*)(const TTag& aTag);
    using TImport = void (*)(const TFontTable& aTable, TFontContainer& aFont);
    using TExport = std::unique_ptr<TFontTable> (*)(const TTableExportSource& aSource);

    TTag Tag;
    // nullptr: the tag only has a place; the reader keeps its bytes or drops it.
    TCreate Create;
    // Moves what the table read into the font; nullptr: the import has its own step.
    TImport Import;
    // The table the font needs, nullptr when it needs none; a nullptr hook: the
    // export has its own step.
    TExport Export;
    // The rank in the placement order of a file with TrueType, or CFF, outlines
    // (lower first); 0: after the ranked tables, in tag order.
    int16_t PlaceTrueType;
    int16_t PlaceCFF;
};

// The tables this program reads and writes as classes of their own, one row
// each. The rows' tags and ranks are checked when the program is compiled.
class TTableCatalog {
public:
    static std::span<const TTableCatalogRow> Rows();
    // nullptr when no row has the tag.
    static const TTableCatalogRow* Find(const TTag& aTag);
    // The table class of aTag; nullptr when the catalog has none.
    static std::unique_ptr<TFontTable> Create(const TTag& aTag);
    // Every import hook, in row order, for the tables read: the import runs
    // them once the glyphs and their metrics are read and before the other
    // masters are made from the default one.
    static void ImportIntoFont(const TFontTables& aTables, TFontContainer& aFont);
    // Every export hook, in row order, its table added to aTables: the export
    // runs them once the glyph tables and the metrics tables are filled.
    static void ExportFromFont(const TTableExportSource& aSource, TFontTables& aTables);
    // The ranked tags by rank.
    static QStringList PlacementOrder(bool aAsCFF);
};

}  // namespace qm
