/*
 * Carries the parameters of the size, ss01 to ss20 and cv01 to cv99 features between the name IDs
 * of a font, the UI strings kept here and the FeatureParams bytes. On reading, the IDs must be
 * known first; ProcessNaming then compares name-table strings with them and files each match under
 * its set number or role instead of its ID. On saving, AddToName takes fresh IDs, writes the
 * strings under them and hands the bytes to the features. Project streams hold values, strings and
 * characters but no name IDs, which is why AddToName allocates them anew.
 */
#include "layout/featureset/FeatureParams.h"

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/tables/TableName.h"
#include "layout/featureset/Features.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

constexpr uint16_t kWindowsPlatform = 3;
constexpr uint16_t kUnicodeBmpEncoding = 1;
constexpr uint16_t kOlderCharacterVariantsMarker = 1244;

// Keeps the low 16 bits, high byte first; AppendUInt24 relies on the upper bits being dropped
// here.
void AppendWord(QByteArray& aBytes, uint32_t aValue) {
    aBytes.append(char((aValue >> 8) & 0xFF));
    aBytes.append(char(aValue & 0xFF));
}

// Top byte first, then the low word: 0x01F600 becomes 01 F6 00.
void AppendUInt24(QByteArray& aBytes, uint32_t aValue) {
    aBytes.append(char((aValue >> 16) & 0xFF));
    AppendWord(aBytes, aValue);
}

// The precision pads the number to two digits, so prefix "ss" with 3 gives ss03 and "cv" with 12
// gives cv12.
TOpenTypeFeatureTagRec NumberedTag(const char* aPrefix, int32_t aNumber) {
    return TOpenTypeFeatureTagRec(
        Format(QStringLiteral("%s%.2d"), {QString::fromLatin1(aPrefix), aNumber})
            .toLatin1()
            .constData());
}

// Every feature of aFeatures with aTag gets aBytes as its parameters.
void SetParams(const TOpenTypeFeatureList& aFeatures, const TOpenTypeFeatureTagRec& aTag,
               const QByteArray& aBytes) {
    for (TOpenTypeFeature* feature : aFeatures)
        if (feature->Tag() == aTag) feature->SetFeatureParams(aBytes);
}

// The ID comes from the caller because the record's own NameID holds a set number or role. The
// language ID is cut to 16 bits.
void SetString(TNameList& aNameTable, uint16_t aNameID, const TNameInfo& aRecord) {
    aNameTable.SetNameString(kWindowsPlatform, kUnicodeBmpEncoding, aRecord.NameString, aNameID,
                             uint16_t(aRecord.LanguageID));
}

// The stored values, then the subfamily names.
void ReadOpticalSize(TStream& aStream, TFeatureParamOpticalSize& aOpticalSize) {
    // All eight bytes are checked at once, before the first field is assigned. The subfamily name
    // ID is not among them, as AddToName allocates it on saving.
    CheckAvailable(aStream, 4 * 2);
    aOpticalSize.DesignSize = ReadUInt16BE(aStream);
    aOpticalSize.SubfamilyValue = ReadUInt16BE(aStream);
    aOpticalSize.RangeStartAfter = ReadUInt16BE(aStream);
    aOpticalSize.RangeEndAt = ReadUInt16BE(aStream);
    aOpticalSize.Names().LoadFromStream(aStream);
}

}  // namespace

// --- optical size -------------------------------------------------------------------------

void TFeatureParamOpticalSize::Clear() {
    DesignSize = 0;
    SubfamilyValue = 0;
    UISubfamilyNameID = 0;
    RangeStartAfter = 0;
    RangeEndAt = 0;
    fNames.Clear();
}

// UISubfamilyNameID is left as it is: it belongs to one font's name table, not to the parameters
// being copied.
void TFeatureParamOpticalSize::Assign(const TFeatureParamOpticalSize& aSource) {
    DesignSize = aSource.DesignSize;
    SubfamilyValue = aSource.SubfamilyValue;
    RangeStartAfter = aSource.RangeStartAfter;
    RangeEndAt = aSource.RangeEndAt;
    fNames.Assign(aSource.fNames);
}

bool TFeatureParamOpticalSize::AddNaming(int32_t aLanguageID, int32_t aNameID,
                                         const QString& aNameString) {
    if (fNames.Exists(aLanguageID, aNameID)) return false;
    fNames.AddName(aLanguageID, 0, aNameString);
    return true;
}

// A subfamily value of 0 means there is no subfamily name to look for. UISubfamilyNameID must hold
// the ID from the font before the strings are offered.
bool TFeatureParamOpticalSize::ProcessNaming(int32_t aLanguageID, int32_t aNameID,
                                             const QString& aNameString) {
    if (SubfamilyValue == 0 || aNameID != UISubfamilyNameID) return false;
    return AddNaming(aLanguageID, aNameID, aNameString);
}

// Does nothing without a size feature. Otherwise the member values are first brought into their
// final state, then written from the members, so the bytes and this object agree afterwards.
void TFeatureParamOpticalSize::AddToName(TNameList& aNameTable,
                                         const TOpenTypeFeatureList& aFeatures) {
    static constexpr TOpenTypeFeatureTagRec kSize("size");
    if (aFeatures.FindByTag(kSize) == nullptr) return;
    // The name and the range belong to a subfamily. Without one, just the design size survives and
    // the other words are written as 0, also replacing the range values held in this object.
    if (DesignSize != 0 && SubfamilyValue != 0) {
        UISubfamilyNameID = aNameTable.GetNextAvailableFontSpecificNameId();
        for (const TNameInfo* record : fNames)
            SetString(aNameTable, UISubfamilyNameID, *record);
    } else {
        UISubfamilyNameID = 0;
        RangeStartAfter = 0;
        RangeEndAt = 0;
    }
    QByteArray bytes;
    // Built after the name ID is settled; the list order is the order of the five words in the
    // table, ten bytes in all.
    for (uint16_t value :
         {DesignSize, SubfamilyValue, UISubfamilyNameID, RangeStartAfter, RangeEndAt})
        AppendWord(bytes, value);
    SetParams(aFeatures, kSize, bytes);
}

// --- stylistic sets -----------------------------------------------------------------------

TFeatureParamStylisticSets::TFeatureParamStylisticSets() {
    // -1 marks a set without an ID: no name-table string carries it, so ProcessNaming passes such
    // sets by.
    for (int32_t i = 0; i < kSetCount; ++i)
        fIds.Add(-1);
}

// The first string for a language and set wins; a later one is refused and reported with false.
bool TFeatureParamStylisticSets::AddNaming(int32_t aLanguageID, int32_t aSetNumber,
                                           const QString& aNameString) {
    if (fNames.Exists(aLanguageID, aSetNumber)) return false;
    fNames.AddName(aLanguageID, aSetNumber, aNameString);
    return true;
}

// The records are refiled under aSetNumber, whatever NameID they came with. Languages the set
// already has keep their present string.
void TFeatureParamStylisticSets::AddSet(int32_t aSetNumber, const TNameInfoList& aNames) {
    for (const TNameInfo* record : aNames)
        AddNaming(record->LanguageID, aSetNumber, record->NameString);
}

void TFeatureParamStylisticSets::GetNamesByStylisticSet(int32_t aSetNumber,
                                                        QList<const TNameInfo*>& aNames) const {
    // The pointers lead into fNames and hold until its records are changed or cleared.
    aNames.clear();
    for (const TNameInfo* record : fNames)
        if (record->NameID == aSetNumber) aNames.append(record);
}

bool TFeatureParamStylisticSets::IncludesStylisticSet(int32_t aSetNumber) const {
    for (const TNameInfo* record : fNames)
        if (record->NameID == aSetNumber) return true;
    return false;
}

// The search goes on after a match because several sets may name the same ID. A match whose
// language is already filled adds nothing, so it alone does not make the result true.
bool TFeatureParamStylisticSets::ProcessNaming(int32_t aLanguageID, int32_t aNameID,
                                               const QString& aNameString) {
    bool result = false;
    for (int32_t i = 1; i <= kSetCount; ++i)
        if (fIds[i - 1] == aNameID && AddNaming(aLanguageID, i, aNameString)) result = true;
    return result;
}

// Each set that has both a feature and at least one string gets one name ID, shared by its strings
// in all languages.
void TFeatureParamStylisticSets::AddToName(TNameList& aNameTable,
                                           const TOpenTypeFeatureList& aFeatures) {
    for (int32_t i = 1; i <= kSetCount; ++i) {
        const TOpenTypeFeatureTagRec tag = NumberedTag("ss", i);
        if (aFeatures.FindByTag(tag) == nullptr) continue;
        const uint16_t nameId = aNameTable.GetNextAvailableFontSpecificNameId();
        bool written = false;
        for (const TNameInfo* record : fNames)
            if (record->NameID == i) {
                SetString(aNameTable, nameId, *record);
                written = true;
            }
        // Without a string there is nothing for the ID to point to, so the features keep the
        // parameter bytes they had.
        if (!written) continue;
        QByteArray bytes;
        // Two words: the version 0, then the name ID.
        AppendWord(bytes, 0);
        AppendWord(bytes, nameId);
        SetParams(aFeatures, tag, bytes);
    }
}

// --- character variants -------------------------------------------------------------------

void TCharacterVariant::Clear() {
    fNames.Clear();
    fCharacters.Clear();
}

void TCharacterVariant::Init() {
    FeatUiLabelNameId = 0;
    FeatUiTooltipNameId = 0;
    SampleTextNameId = 0;
    NumberOfNamedParameters = 0;
    FirstParamUiLabelNamedId = 0;
}

// Copies what a project stores, names and characters. Name IDs and IsAvailable stay those of this
// object. The characters are cleared first because Add puts them behind the existing ones.
void TCharacterVariant::Assign(const TCharacterVariant& aSource) {
    fNames.Assign(aSource.fNames);
    fCharacters.Clear();
    for (int32_t codePoint : aSource.fCharacters)
        fCharacters.Add(codePoint);
}

void TCharacterVariant::LoadFromStream(TStream& aStream) {
    Clear();
    fNames.LoadFromStream(aStream);
    fCharacters.LoadFromStream(aStream);
}

void TCharacterVariant::SaveToStream(TStream& aStream) const {
    fNames.SaveToStream(aStream);
    fCharacters.SaveToStream(aStream);
}

// The entries are made once and never added or removed in this class, so an index always stands
// for the same tag and two objects can be walked side by side, as Assign does.
TFeatureParamCharacterVariants::TFeatureParamCharacterVariants() {
    for (int32_t i = 0; i < kVariantCount; ++i)
        fItems.AddNew<TCharacterVariant>();
}

void TFeatureParamCharacterVariants::Clear() {
    for (TCharacterVariant* variant : fItems)
        variant->Clear();
}

void TFeatureParamCharacterVariants::Assign(const TFeatureParamCharacterVariants& aSource) {
    for (int32_t i = 0; i < kVariantCount; ++i)
        fItems[i]->Assign(*aSource.fItems[i]);
}

// Any index may be asked for; one outside 0 to 98 gives false.
bool TFeatureParamCharacterVariants::IncludesCharacterVariant(int32_t aIndex) const {
    return aIndex >= 0 && aIndex < kVariantCount && !fItems[aIndex]->IsEmpty();
}

// The variant is touched after both size checks, so its fields are filled from a table whose whole
// length has been tested. aIndex must be 0 to 98 and is not tested here.
void TFeatureParamCharacterVariants::LoadFeatureParamsFromBytes(int32_t aIndex,
                                                                TByteReader& aReader) {
    TCharacterVariant* variant = fItems.Items(aIndex);
    RequireBytes(aReader, 7 * 2);
    aReader.Skip(2);  // format
    const uint16_t label = aReader.U16();
    const uint16_t tooltip = aReader.U16();
    const uint16_t sampleText = aReader.U16();
    const uint16_t namedParameters = aReader.U16();
    const uint16_t firstParameterLabel = aReader.U16();
    const uint16_t count = aReader.U16();
    // Each character takes three bytes: a table with two characters has 14 + 6 = 20 bytes.
    RequireBytes(aReader, int64_t(count) * 3);
    variant->FeatUiLabelNameId = label;
    variant->FeatUiTooltipNameId = tooltip;
    variant->SampleTextNameId = sampleText;
    variant->NumberOfNamedParameters = namedParameters;
    variant->FirstParamUiLabelNamedId = firstParameterLabel;
    for (uint16_t i = 0; i < count; ++i)
        variant->Characters().Add(int32_t(aReader.U24()));
    variant->IsAvailable = true;
}

// Offers one string to the roles of all 99 variants, so a string shared by several of them is
// stored with each. An unused role has ID 0 and would match a name ID of 0;
// TFeatureParams::ProcessNaming turns that ID away beforehand.
bool TFeatureParamCharacterVariants::ProcessNaming(int32_t aLanguageID, int32_t aNameID,
                                                   const QString& aNameString) {
    bool result = false;
    for (TCharacterVariant* variant : fItems) {
        auto take = [&](int32_t aRole) {
            variant->Names().AddName(aLanguageID, aRole, aNameString);
            result = true;
        };
        if (aNameID == variant->FeatUiLabelNameId) take(kCVRoleLabel);
        if (aNameID == variant->FeatUiTooltipNameId) take(kCVRoleTooltip);
        if (aNameID == variant->SampleTextNameId) take(kCVRoleSampleText);
        // The parameter labels occupy consecutive IDs. With first ID 260 and three parameters, 260
        // to 262 match, and 262 is stored under role 100 + 262 - 260 = 102.
        const int32_t first = variant->FirstParamUiLabelNamedId;
        if (variant->NumberOfNamedParameters > 0 && aNameID >= first &&
            aNameID < first + variant->NumberOfNamedParameters)
            take(kCVRoleFirstParameter + aNameID - first);
    }
    return result;
}

void TFeatureParamCharacterVariants::AddToName(TNameList& aNameTable,
                                               const TOpenTypeFeatureList& aFeatures) {
    for (int32_t i = 0; i < kVariantCount; ++i) {
        TCharacterVariant* variant = fItems[i];
        // Runs before the feature is looked up, so a variant without a feature also loses the IDs
        // it had from reading. In the loop below an ID of 0 means not yet allocated.
        variant->Init();
        const TOpenTypeFeatureTagRec tag = NumberedTag("cv", i + 1);
        if (aFeatures.FindByTag(tag) == nullptr) continue;
        auto nextFree = [&] { return aNameTable.GetNextAvailableFontSpecificNameId(); };
        // Allocates when the first record of a role comes; the role's other languages then reuse
        // the same ID.
        auto force = [&](uint16_t& aId) {
            if (aId == 0) aId = nextFree();
            return aId;
        };
        uint16_t target = nextFree();
        // Ascending roles matter: label, tooltip and sample text get their IDs before the run of
        // parameter labels begins, and the highest parameter comes last, so it sets the final
        // parameter count.
        variant->Names().SortByNameId();
        for (const TNameInfo* record : variant->Names()) {
            const int32_t role = record->NameID;
            if (role == kCVRoleLabel) {
                target = force(variant->FeatUiLabelNameId);
            } else if (role == kCVRoleTooltip) {
                target = force(variant->FeatUiTooltipNameId);
            } else if (role == kCVRoleSampleText) {
                target = force(variant->SampleTextNameId);
            } else if (role == kCVRoleFirstParameter) {
                target = force(variant->FirstParamUiLabelNamedId);
                variant->NumberOfNamedParameters = 1;
            } else if (role > kCVRoleFirstParameter && role <= kCVRoleFirstParameter + 0xFFFF) {
                // Without a string for the first parameter its ID would stay 0 and
                // the later ones would land on the font's standard names.
                force(variant->FirstParamUiLabelNamedId);
                // Roles count from 100, so role 102 means three parameters; with first ID 260 its
                // label goes to 262. A gap in the roles leaves an ID of the run without a string.
                variant->NumberOfNamedParameters = uint16_t(role - 99);
                target = uint16_t(variant->FirstParamUiLabelNamedId + role - kCVRoleFirstParameter);
            }
            SetString(aNameTable, target, *record);
        }
        if (variant->Names().IsEmpty()) continue;
        // The counterpart of LoadFeatureParamsFromBytes: seven words starting with format 0, then
        // three bytes per character. The two must change together.
        QByteArray bytes;
        for (uint16_t value :
             {uint16_t(0), variant->FeatUiLabelNameId, variant->FeatUiTooltipNameId,
              variant->SampleTextNameId, variant->NumberOfNamedParameters,
              variant->FirstParamUiLabelNamedId, uint16_t(variant->Characters().Count())})
            AppendWord(bytes, value);
        for (int32_t codePoint : variant->Characters())
            AppendUInt24(bytes, uint32_t(codePoint));
        SetParams(aFeatures, tag, bytes);
    }
}

// --- TFeatureParams -----------------------------------------------------------------------

void TFeatureParams::Clear() {
    fCharacterVariants.Clear();
    fOpticalSize.Clear();
    fStylisticSets.Clear();
}

void TFeatureParams::Assign(const TFeatureParams& aSource) {
    fCharacterVariants.Assign(aSource.fCharacterVariants);
    fOpticalSize.Assign(aSource.fOpticalSize);
    fStylisticSets.Assign(aSource.fStylisticSets);
}

void TFeatureParams::AddToName(TNameList& aNameTable, const TOpenTypeFeatureList& aFeatures) {
    fCharacterVariants.AddToName(aNameTable, aFeatures);
    // Without a design size the size feature keeps its bytes instead of getting zeros.
    if (fOpticalSize.IncludesContent()) fOpticalSize.AddToName(aNameTable, aFeatures);
    fStylisticSets.AddToName(aNameTable, aFeatures);
}

bool TFeatureParams::ProcessNaming(int32_t aLanguageID, int32_t aNameID,
                                   const QString& aNameString) {
    // 0 stands for "no ID" in the parts below, so a string with that ID would land in every unused
    // role.
    if (aNameID == 0) return false;
    // Every part is offered the string: one string may serve several.
    const bool variants = fCharacterVariants.ProcessNaming(aLanguageID, aNameID, aNameString);
    const bool size = fOpticalSize.ProcessNaming(aLanguageID, aNameID, aNameString);
    const bool sets = fStylisticSets.ProcessNaming(aLanguageID, aNameID, aNameString);
    return variants || size || sets;
}

// The variants are written without a count, as there are always 99, and the loaders read that many
// in the same order.
void TFeatureParams::SaveToProjectStream(TStream& aStream) const {
    for (uint16_t value : {fOpticalSize.DesignSize, fOpticalSize.SubfamilyValue,
                           fOpticalSize.RangeStartAfter, fOpticalSize.RangeEndAt})
        WriteUInt16BE(aStream, value);
    fOpticalSize.Names().SaveToStream(aStream);
    fStylisticSets.Names().SaveToStream(aStream);
    for (const TCharacterVariant* variant : fCharacterVariants.Items())
        variant->SaveToStream(aStream);
}

// The parts follow each other without marks between them, so this order must stay that of
// SaveToProjectStream.
void TFeatureParams::LoadFromProjectStream(TStream& aStream) {
    Clear();
    ReadOpticalSize(aStream, fOpticalSize);
    fStylisticSets.Names().LoadFromStream(aStream);
    for (TCharacterVariant* variant : fCharacterVariants.Items())
        variant->LoadFromStream(aStream);
}

void TFeatureParams::LoadFromProjectStreamOld(TStream& aStream) {
    Clear();
    // Each part follows a flag byte that tells nothing.
    ReadBoolean(aStream);
    ReadOpticalSize(aStream, fOpticalSize);
    ReadBoolean(aStream);
    fStylisticSets.Names().LoadFromStream(aStream);
    ReadBoolean(aStream);
    // Without the marker no variants follow, and they stay empty as Clear left them.
    if (ReadUInt16BE(aStream) != kOlderCharacterVariantsMarker) return;
    for (TCharacterVariant* variant : fCharacterVariants.Items())
        variant->LoadFromStream(aStream);
}

}  // namespace qm
