#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/ObjectEx.h"

namespace qm {

class TStream;
class TMemoryStream;
class TOpenTypeFeatureSet;
class TOpenTypeFeature;
class TAbstractFeatureSetLookup;
class TAbstractFeatureSetLookupSub;
class TTableOptimizer;

// One sub-table in the lookup plan: its trial bytes decide the plan.
struct TLookupSub {
    TAbstractFeatureSetLookupSub* LookupSub = nullptr;
    int64_t Size = 0;
    int64_t LookupOffset = 0;     // its stub in the direct area
    int64_t ExtensionOffset = 0;  // the wrapped sub-table in the extension area
};

// One written lookup of the plan.
struct TLookup {
    TAbstractFeatureSetLookup* Lookup = nullptr;
    std::vector<TLookupSub> Subs;
    int64_t Size = 0;      // the sub-tables' trial bytes
    int64_t OptiSize = 0;  // the pieces they share, on trial
    int64_t Offset = 0;    // its Lookup table among the Lookup tables
    bool Extended = false;
    TLookup* Dupe = nullptr;  // an earlier equal lookup whose table it reuses
};

// The lookups as written: identical ones share one table; when the sub-tables
// do not fit under their lookups' 16-bit offsets, the lookups whose move
// saves most go into extension sub-tables.
class TLookupObjectList {
public:
    // The plan in its steps: the lookups, identical ones found, with their
    // sub-tables; every sub-table's size and each lookup's pieces alone from
    // a trial write; which lookups go into extension sub-tables (whether any).
    void Plan(const std::vector<TAbstractFeatureSetLookup*>& aLookups);
    void Measure(bool aCompactStorage, size_t aFrom);
    bool Decide();
    std::vector<std::unique_ptr<TLookup>>& Items() { return fItems; }
    int64_t LookupHeaderSize() const { return fLookupHeaderSize; }
    int64_t OverrunPercentage() const { return fOverrunPercentage; }
    int64_t OptimizerOffset() const { return fOptimizerOffset; }

private:
    std::vector<std::unique_ptr<TLookup>> fItems;
    int64_t fLookupHeaderSize = 0;
    int64_t fOverrunPercentage = 0;
    int64_t fOptimizerOffset = 0;
};

// Writes the feature set of one layout table as a GSUB or GPOS table. The set
// is prepared for saving first (sorted, cleaned, its lookups prepared and split).
// Lookups of an unknown type cannot be written: they are left out with one
// warning and the lookup indexes are counted without them.
class TOpenTypeFeatureSetWriter : public TObjectEx {
public:
    explicit TOpenTypeFeatureSetWriter(TOpenTypeFeatureSet* aFeatureSet);
    ~TOpenTypeFeatureSetWriter() override;

    // Whether written sub-tables pack their pieces to overlap (the export option).
    void SetCompactStorage(bool aValue) { fCompactStorage = aValue; }
    // The whole table at the stream's position. An offset that does not fit
    // raises TableOptimizerOffsetException, with the index and the type of
    // the lookup whose sub-table holds it where that is known.
    void SaveToStream(TStream& aStream);

    // 9 in GPOS, 7 in GSUB.
    static uint16_t GetExtensionLookupType(const TAbstractFeatureSetLookup* aLookup);
    static uint16_t GetLookupTypeNumber(const TAbstractFeatureSetLookup* aLookup);

private:
    void PrepareForSave();
    QByteArray WriteScriptList();
    QByteArray WriteFeatureList();
    void WriteFeature(TStream& aStream, const TOpenTypeFeature* aFeature);
    QByteArray WriteLookupList();
    // An offset that does not fit raises TableOptimizerOffsetException with
    // the lookup's index as its owner.
    void WriteLookup(size_t aIndex, TTableOptimizer& aOptimizer);
    void WriteLookupTable(size_t aIndex, TTableOptimizer& aOptimizer);
    // Writes every lookup without extension sub-tables, measuring them for
    // the plan on the way. Unless done, the streams hold a table to throw
    // away: the plan wants extension sub-tables or an offset does not fit
    // (planned), or a sub-table's piece did not fit before all were measured.
    enum class TDirectWrite { dwDone, dwPlanned, dwUnmeasured };
    TDirectWrite WriteLookupsDirect(TMemoryStream& aHead, TTableOptimizer& aOptimizer);
    void WriteExtensionSubTables(TLookup& aEntry, bool aShared);
    // An extended lookup's sub-tables as the direct write wrote them, placed
    // into the extension area with the pieces measured for them there: the
    // same bytes writing them again would give. False when the direct write
    // did not write the lookup.
    bool MoveDirectToExtension(size_t aIndex);
    // Written only for a variable font whose set holds feature variations.
    QByteArray WriteFeatureVariations();
    // The written lookups of aFeature by their indexes; unknown ones are left out.
    std::vector<uint16_t> LookupIndices(const TOpenTypeFeature* aFeature) const;
    void PatchExtensionSubTables(TMemoryStream& aDirect);
    // Raises the overrun message when aOffset does not fit an Offset16.
    uint16_t CheckOffset16(int64_t aOffset) const;
    [[noreturn]] void RaiseOverrun() const;

    TOpenTypeFeatureSet* fFeatureSet;
    TLookupObjectList fHelper;
    std::unique_ptr<TMemoryStream> fLookupStream;
    std::unique_ptr<TMemoryStream> fSubTableStream;
    std::unique_ptr<TMemoryStream> fExtensionStream;
    // Per item of the plan, what the direct write wrote of it: where its
    // sub-tables began, their bytes once the direct write is thrown away,
    // and its pieces as the measuring optimiser registered them.
    struct TDirectLookup {
        int64_t Start = -1;
        QByteArray Bytes;
        std::unique_ptr<TTableOptimizer> Pieces;
    };
    std::vector<TDirectLookup> fDirect;
    std::vector<TAbstractFeatureSetLookup*> fWritten;
    std::unordered_map<const TAbstractFeatureSetLookup*, uint16_t> fLookupIndex;
    std::unordered_map<const TOpenTypeFeature*, uint16_t> fFeatureIndex;
    int64_t fLookupListSize = 0;
    bool fCompactStorage = false;
};

}  // namespace qm
