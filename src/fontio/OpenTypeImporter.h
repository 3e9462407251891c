#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TFontContainer;
class TFontMaster;
class TFontTable;
class TFontTables;
class TStream;
class TTableCmap;
class TTableCOLR;
class TTableCPAL;
class TTableHead;
class TTableHhea;
class TTableHmtx;
class TTableLoca;
class TTableMaxp;
class TTableName;
class TTableOS_2;
class TTablePost;
class TTableSVG;
class TTableVhea;
class TTableVmtx;

// When the glyph names are recomputed after the import.
enum TFixGlyphNames { fgnNever, fgnAlways, fgnAuto };

// What a font is read for; it decides which steps of the import run. A
// project keeps its own variation data, so its font's tables are not read;
// reading a font back for a web font needs outlines, metrics and variations
// only. The program's own WOFF writers work from the written tables and read
// nothing back, so only Normal is passed today.
enum class TImportContext { Normal, FromProject, ForWoffExport };

using TOnExtendedProgress = std::function<void(TObjectEx* aSender, const QString& aActivity,
                                               int32_t aPercentage, bool aForced)>;
using TOnImportCheckAbort = std::function<void(TObjectEx* aSender, bool& aAbort)>;

// Reads one sfnt font (TrueType outlines, or CFF-flavoured OpenType) into a
// font the caller owns: outlines, metrics, variation data, colour data, layout
// features, names and kerning. The tables read stay with the importer until it
// is destroyed, for a caller that looks at them (FontTables, Table). Soft
// problems become warnings; a font that cannot be read raises FontException.
class TOpenTypeImporter : public TObjectEx {
public:
    explicit TOpenTypeImporter(TFontContainer* aFontContainer);
    ~TOpenTypeImporter() override;
    TOpenTypeImporter(const TOpenTypeImporter&) = delete;
    TOpenTypeImporter& operator=(const TOpenTypeImporter&) = delete;

    void ImportFromFile(const QString& aFilename, TImportContext aContext = TImportContext::Normal);
    // Table offsets count from the stream's start, the directory is read at
    // its position. A stream at its end raises "Stream is empty!".
    void ImportFromStream(TStream& aStream, TImportContext aContext = TImportContext::Normal);
    // A quick check of a file's directory and head table, without importing.
    static bool IsValidTrueType(const QString& aFilename);

    TFixGlyphNames FixGlyphNames() const { return fFixGlyphNames; }
    void SetFixGlyphNames(TFixGlyphNames aValue) { fFixGlyphNames = aValue; }
    bool AllowNonZeroOffset() const { return fAllowNonZeroOffset; }
    void SetAllowNonZeroOffset(bool aValue) { fAllowNonZeroOffset = aValue; }
    bool IsReadOnly() const { return fIsReadOnly; }
    void SetIsReadOnly(bool aValue) { fIsReadOnly = aValue; }
    bool OptionAllowUnknownTables() const { return fOptionAllowUnknownTables; }
    void SetOptionAllowUnknownTables(bool aValue) { fOptionAllowUnknownTables = aValue; }
    // Simple glyf records are built into outlines when first needed (the
    // default) or all during the import; the font is the same either way.
    bool DeferOutlines() const { return fDeferOutlines; }
    void SetDeferOutlines(bool aValue) { fDeferOutlines = aValue; }
    // The threads the import's independent steps run on, the calling thread
    // counted: 0 (the default) one per processor, 1 the calling thread alone.
    // The font and the warnings are the same whatever the number.
    int Threads() const { return fThreads; }
    void SetThreads(int aValue) { fThreads = aValue; }
    void SetOnProgress(TOnExtendedProgress aEvent) { fOnProgress = std::move(aEvent); }
    void SetOnCheckAbortEx(TOnImportCheckAbort aEvent) { fOnCheckAbort = std::move(aEvent); }

    bool FontWasCFF() const { return fFontWasCFF; }
    bool LegacyKern() const { return fLegacyKern; }
    bool LastResort() const { return fLastResort; }
    bool HasPostscriptNames() const;
    const TFixedRec& Version() const { return fVersion; }
    // The warnings of the last import, in the order they were found.
    const QStringList& Warnings() const { return fWarnings; }
    TFontTables& FontTables() const { return *fFontTables; }

    // nullptr when the font has no such table.
    TFontTable* TableByTag(const TTag& aTag) const;
    // The table of class T's tag (T::kTag), for a table without a getter of its own.
    template <typename T>
    T* Table() const {
        return dynamic_cast<T*>(TableByTag(T::kTag));
    }
    TTableCmap* FontTableCmap() const;
    TTableCOLR* FontTableCOLR() const;
    TTableCPAL* FontTableCPAL() const;
    TTableHead* FontTableHead() const;
    TTableHhea* FontTableHhea() const;
    TTableHmtx* FontTableHmtx() const;
    TTableLoca* FontTableLoca() const;
    TTableMaxp* FontTableMaxp() const;
    TTableName* FontTableName() const;
    TTableOS_2* FontTableOS_2() const;
    TTablePost* FontTablePost() const;
    TTableSVG* FontTableSVG() const;
    TTableVhea* FontTableVhea() const;
    TTableVmtx* FontTableVmtx() const;

private:
    struct TAbort {};

    void ImportFont(TStream& aStream);
    void ImportRoadEnd(bool aFixNames);
    void ReadTableDirectory(TStream& aStream);
    // head, maxp and hhea must be there; FontException names the first one missing.
    void CheckRequiredTables() const;
    // Cuts maxp's glyph count to the glyphs loca holds, with a warning; later
    // steps read it there.
    void CutGlyphCountToOutlines(TTableMaxp& aMaxp);
    // The table object of a directory entry, set up from the tables already
    // read; nullptr for a tag that is dropped and for a duplicate of a table in
    // the list or in aPending.
    std::unique_ptr<TFontTable> PrepareTable(const TTag& aTag, int64_t aLength,
                                             const std::vector<const TFontTable*>& aPending) const;
    // The table catalog's class of aTag (a new table is added there), else a
    // keeper of an unknown table's bytes; nullptr for a tag that is dropped.
    std::unique_ptr<TFontTable> CreateTable(const TTag& aTag) const;
    // Completes what the tables left for later (the post names).
    void FinishTables();
    void CheckAbort();
    void Progress(int32_t aPercentage);

    void ImportCharacterMap();
    void ImportGlobalMetrics();
    void MoveRawTablesToFont();
    void ImportInstanceData();
    void ImportMasterMetrics();
    void ImportOutlines();
    // Gives every glyph aMaster's layer, reads its record into it and connects
    // the composites. True when each glyph has that one layer; then aToPlace
    // lists the glyphs that may have members to place by matched points, and
    // fComposites the glyphs whose records hold members.
    bool RetrieveOutlinesFromGlyfTable(TFontMaster* aMaster, std::vector<int32_t>& aToPlace);
    void RetrieveOutlinesFromCFFTable();
    void ImportGlyphMetrics();
    void ImportColorData();
    void ImportOpenTypeFeatures();
    void ImportNames();
    void ImportKerning();

    TFontContainer* fFontContainer;
    std::unique_ptr<TFontTables> fFontTables;
    TFixedRec fVersion;
    QString fProgressActivity;
    TOnExtendedProgress fOnProgress;
    bool fOutlinesNeeded = true;
    bool fOptionAllowUnknownTables = true;
    bool fFontWasCFF = false;
    // The glyphs whose records hold members, in index order, when the outline
    // reading knows them; otherwise empty and any glyph may be a composite.
    std::optional<std::vector<int32_t>> fComposites;
    bool fLegacyKern = false;
    TFixGlyphNames fFixGlyphNames = fgnAlways;
    bool fLastResort = false;
    bool fIsReadOnly = false;
    bool fAllowNonZeroOffset = false;
    TImportContext fContext = TImportContext::Normal;  // of the import under way
    bool fDeferOutlines = true;
    int fThreads = 0;
    TOnImportCheckAbort fOnCheckAbort;
    QStringList fWarnings;
};

}  // namespace qm
