#pragma once

#include <QString>
#include <cstdint>

#include "core/ObjectEx.h"
#include "fontdata/CharacterSelection.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/NumericLists.h"
#include "rtl/ObjectList.h"

// The parameters of the optical size feature, the stylistic sets and the
// character variants: values and UI strings kept apart from the features and
// turned into name-table strings and FeatureParams bytes when a font is saved.

namespace qm {

class TNameList;
class TOpenTypeFeatureList;
class TByteReader;
class TStream;

class TFeatureParamOpticalSize : public TObjectEx {
public:
    // Design size in decipoints; 0 means no optical size parameters.
    uint16_t DesignSize = 0;
    uint16_t SubfamilyValue = 0;
    uint16_t UISubfamilyNameID = 0;
    uint16_t RangeStartAfter = 0;
    uint16_t RangeEndAt = 0;
    TNameInfoList& Names() { return fNames; }
    const TNameInfoList& Names() const { return fNames; }

    void Clear();
    // The four stored values and the names.
    void Assign(const TFeatureParamOpticalSize& aSource);
    bool IncludesContent() const { return DesignSize != 0; }
    // A record (language, 0, text) unless the pair exists; whether it was added.
    bool AddNaming(int32_t aLanguageID, int32_t aNameID, const QString& aNameString);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aNameString);
    void AddToName(TNameList& aNameTable, const TOpenTypeFeatureList& aFeatures);

private:
    TNameInfoList fNames;
};

class TFeatureParamStylisticSets : public TObjectEx {
public:
    static constexpr int32_t kSetCount = 20;
    TFeatureParamStylisticSets();

    // Entry i - 1: the UI name ID read for set i, -1 when none.
    TIntegerList& Ids() { return fIds; }
    // A record's NameID is the set number (1 to 20).
    TNameInfoList& Names() { return fNames; }
    const TNameInfoList& Names() const { return fNames; }

    // The names; the read IDs stay.
    void Clear() { fNames.Clear(); }
    void Assign(const TFeatureParamStylisticSets& aSource) { fNames.Assign(aSource.fNames); }
    bool AddNaming(int32_t aLanguageID, int32_t aSetNumber, const QString& aNameString);
    void AddSet(int32_t aSetNumber, const TNameInfoList& aNames);
    // The set's records, not owned by aNames.
    void GetNamesByStylisticSet(int32_t aSetNumber, QList<const TNameInfo*>& aNames) const;
    bool IncludesStylisticSet(int32_t aSetNumber) const;
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aNameString);
    void AddToName(TNameList& aNameTable, const TOpenTypeFeatureList& aFeatures);

private:
    TIntegerList fIds;
    TNameInfoList fNames;
};

// Name roles of a character variant's records.
inline constexpr int32_t kCVRoleLabel = 1;
inline constexpr int32_t kCVRoleTooltip = 2;
inline constexpr int32_t kCVRoleSampleText = 3;
inline constexpr int32_t kCVRoleFirstParameter = 100;

class TCharacterVariant : public TObjectEx {
public:
    // The record's NameID is its role: 1 label, 2 tooltip, 3 sample text,
    // 100 + k the label of named parameter k.
    TNameInfoList& Names() { return fNames; }
    const TNameInfoList& Names() const { return fNames; }
    TCharacterSelection& Characters() { return fCharacters; }
    const TCharacterSelection& Characters() const { return fCharacters; }

    uint16_t FeatUiLabelNameId = 0;
    bool IsAvailable = false;
    uint16_t NumberOfNamedParameters = 0;
    uint16_t FirstParamUiLabelNamedId = 0;
    uint16_t FeatUiTooltipNameId = 0;
    uint16_t SampleTextNameId = 0;

    void Clear();
    // The five name IDs become 0.
    void Init();
    bool IsEmpty() const { return fNames.IsEmpty() && fCharacters.IsEmpty(); }
    void Assign(const TCharacterVariant& aSource);
    // The project record: the names, then the code points.
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

private:
    TNameInfoList fNames;
    TCharacterSelection fCharacters;
};

class TFeatureParamCharacterVariants : public TObjectEx {
public:
    static constexpr int32_t kVariantCount = 99;
    TFeatureParamCharacterVariants();

    // Index i is the variant 'cv' + (i + 1); always 99 entries.
    TObjectList<TCharacterVariant>& Items() { return fItems; }
    const TObjectList<TCharacterVariant>& Items() const { return fItems; }

    void Clear();
    void Assign(const TFeatureParamCharacterVariants& aSource);
    bool IncludesCharacterVariant(int32_t aIndex) const;
    // A 'cv' FeatureParams table; its code points are appended.
    void LoadFeatureParamsFromBytes(int32_t aIndex, TByteReader& aReader);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aNameString);
    void AddToName(TNameList& aNameTable, const TOpenTypeFeatureList& aFeatures);

private:
    TObjectList<TCharacterVariant> fItems;
};

class TFeatureParams : public TObjectEx {
public:
    TFeatureParamCharacterVariants& OTLFFeatureParamCharacterVariants() {
        return fCharacterVariants;
    }
    TFeatureParamOpticalSize& OTLFFeatureParamOpticalSize() { return fOpticalSize; }
    const TFeatureParamOpticalSize& OTLFFeatureParamOpticalSize() const { return fOpticalSize; }
    TFeatureParamStylisticSets& OTLFFeatureParamStylisticSets() { return fStylisticSets; }

    void Clear();
    void Assign(const TFeatureParams& aSource);
    // Allocates name IDs, writes the strings and fills the parameter bytes of
    // every parameterised feature of aFeatures.
    void AddToName(TNameList& aNameTable, const TOpenTypeFeatureList& aFeatures);
    // Takes the strings that belong to the parameters; whether one part took it.
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aNameString);

    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromProjectStream(TStream& aStream);
    // The form of projects before the current feature-set table.
    void LoadFromProjectStreamOld(TStream& aStream);

private:
    TFeatureParamCharacterVariants fCharacterVariants;
    TFeatureParamOpticalSize fOpticalSize;
    TFeatureParamStylisticSets fStylisticSets;
};

}  // namespace qm
