#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "layout/lookups/FeatureSetLookup.h"

namespace qm {

class TStream;
class TOpenTypeFeatureSet;
class TOpenTypeFeature;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureVariation;
struct TOpenTypeFeatureTagRec;

// A warning while a table is read; setting aContinue to False ends the reading.
using TOnOTLFTableReaderWarning = std::function<void(const QString& aMsg, bool& aContinue)>;

// One Lookup table read: its stream position and the lookup made of it (nil
// when it could not be read, so later lookup indexes stay right).
struct TReaderLookup {
    int64_t Offset = 0;
    TAbstractFeatureSetLookup* Lookup = nullptr;
};

// Fills a feature set from one GSUB or GPOS table. A second table read into
// the same set is merged: its features and lookups are appended, its scripts
// and language systems joined with those already there. Damaged sub-tables
// are dropped, damaged lookups leave a hole, bad indexes are skipped.
class TOpenTypeFeatureSetReader : public TObjectEx {
public:
    explicit TOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet);
    ~TOpenTypeFeatureSetReader() override;

    void SetOnWarning(TOnOTLFTableReaderWarning aHandler) { fOnWarning = std::move(aHandler); }
    // Reads the table whose first byte is at the stream's position.
    void LoadFromStream(TStream& aStream);
    const std::vector<TReaderLookup>& LookupList() const { return fLookupList; }

    // The decimal digits of aNumber padded on the left with "_" to four characters.
    static TOpenTypeFeatureTagRec MakeNumericTag(int32_t aNumber);

protected:
    virtual const TLookupFactory& GetLookupClass(uint16_t aType) const = 0;
    virtual void ReadLangSys(TStream& aStream, TOpenTypeFeatureLanguage* aLanguage);
    virtual void ReadScriptList(TStream& aStream);
    virtual void ReadScript(TStream& aStream, TOpenTypeFeatureScript* aScript);
    virtual void ReadFeatureList(TStream& aStream);
    virtual void ReadFeature(TStream& aStream, TOpenTypeFeature* aFeature);
    virtual void ReadLookupList(TStream& aStream);
    virtual void ReadLookup(TStream& aStream);
    virtual void ReadFeatureVariations(TStream& aStream);
    virtual void ReadConditionSet(TStream& aStream, TOpenTypeFeatureVariation* aVariation);
    // A record naming a feature outside the table's FeatureList is skipped with a warning.
    virtual void ReadFeatureTableSubstitution(TStream& aStream,
                                              TOpenTypeFeatureVariation* aVariation);
    // The FeatureParams table of a size, ssNN or cvNN feature into the set's
    // feature parameters; aStream at its start.
    void ReadFeatureParams(TStream& aStream, TOpenTypeFeature* aFeature);
    // Calls the handler; without one the warning is collected and reading goes on.
    void Warning(const QString& aMsg);

private:
    void MergeScript(TOpenTypeFeatureScript* aExisting, TOpenTypeFeatureScript* aNew);

    TOpenTypeFeatureSet* fFeatureSet;
    int32_t fFeatureOffset = 0;
    int32_t fTableFeatureCount = 0;
    bool fScriptLangCheck = false;
    TOnOTLFTableReaderWarning fOnWarning;
    std::vector<TReaderLookup> fLookupList;
};

class TGSUBOpenTypeFeatureSetReader : public TOpenTypeFeatureSetReader {
public:
    using TOpenTypeFeatureSetReader::TOpenTypeFeatureSetReader;

protected:
    const TLookupFactory& GetLookupClass(uint16_t aType) const override;
};

class TGPOSOpenTypeFeatureSetReader : public TOpenTypeFeatureSetReader {
public:
    using TOpenTypeFeatureSetReader::TOpenTypeFeatureSetReader;

protected:
    const TLookupFactory& GetLookupClass(uint16_t aType) const override;
};

}  // namespace qm
