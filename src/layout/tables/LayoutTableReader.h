#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "layout/lookups/FeatureSetLookup.h"

namespace qm {

class TByteReader;
class TStream;
class TOpenTypeFeatureSet;
class TOpenTypeFeature;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureVariation;
struct TOpenTypeFeatureTagRec;

// A warning while a table is read; setting aContinue to False ends the reading.
using TOnOTLFTableReaderWarning = std::function<void(const QString& aMsg, bool& aContinue)>;

// One Lookup table read: its offset in the table and the lookup made of it (nil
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
    // Reads the table that is aTable's bytes.
    void LoadFromBytes(const TByteReader& aTable);
    const std::vector<TReaderLookup>& LookupList() const { return fLookupList; }
    // One line per Lookup table left out because its header could not be
    // read: where it lies outside the table or is cut short.
    const QStringList& DamagedLookups() const { return fDamagedLookups; }

    // The decimal digits of aNumber padded on the left with "_" to four characters.
    static TOpenTypeFeatureTagRec MakeNumericTag(int32_t aNumber);

protected:
    virtual const TLookupFactory& GetLookupClass(uint16_t aType) const = 0;
    // The table's tag, which the warnings name.
    virtual QString TableTag() const = 0;
    // Each structure's reader starts at its first byte and reaches to the table's end.
    virtual void ReadLangSys(const TByteReader& aLangSys, TOpenTypeFeatureLanguage* aLanguage);
    virtual void ReadScriptList(const TByteReader& aList);
    virtual void ReadScript(const TByteReader& aScriptTable, TOpenTypeFeatureScript* aScript);
    virtual void ReadFeatureList(const TByteReader& aList);
    virtual void ReadFeature(const TByteReader& aFeatureTable, TOpenTypeFeature* aFeature);
    virtual void ReadLookupList(const TByteReader& aList);
    virtual void ReadLookup(const TByteReader& aLookup);
    virtual void ReadFeatureVariations(const TByteReader& aVariations);
    virtual void ReadConditionSet(const TByteReader& aSet, TOpenTypeFeatureVariation* aVariation);
    // A record naming a feature outside the table's FeatureList is skipped with a warning.
    virtual void ReadFeatureTableSubstitution(const TByteReader& aSubstitution,
                                              TOpenTypeFeatureVariation* aVariation);
    // The FeatureParams table of a size, ssNN or cvNN feature into the set's
    // feature parameters.
    void ReadFeatureParams(const TByteReader& aParams, TOpenTypeFeature* aFeature);
    // Calls the handler; without one the warning is collected and reading goes on.
    void Warning(const QString& aMsg);

private:
    // Records the lookup at aOffset as a hole and warns of it.
    void LeaveOutLookup(int64_t aOffset, const QString& aReason);
    void MergeScript(TOpenTypeFeatureScript* aExisting, TOpenTypeFeatureScript* aNew);

    TOpenTypeFeatureSet* fFeatureSet;
    // The table's first byte, from which a lookup's offset is counted.
    const uint8_t* fTableStart = nullptr;
    int32_t fFeatureOffset = 0;
    int32_t fTableFeatureCount = 0;
    bool fScriptLangCheck = false;
    TOnOTLFTableReaderWarning fOnWarning;
    std::vector<TReaderLookup> fLookupList;
    QStringList fDamagedLookups;
};

class TGSUBOpenTypeFeatureSetReader : public TOpenTypeFeatureSetReader {
public:
    using TOpenTypeFeatureSetReader::TOpenTypeFeatureSetReader;

protected:
    const TLookupFactory& GetLookupClass(uint16_t aType) const override;
    QString TableTag() const override;
};

class TGPOSOpenTypeFeatureSetReader : public TOpenTypeFeatureSetReader {
public:
    using TOpenTypeFeatureSetReader::TOpenTypeFeatureSetReader;

protected:
    const TLookupFactory& GetLookupClass(uint16_t aType) const override;
    QString TableTag() const override;
};

}  // namespace qm
