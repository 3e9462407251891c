#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "fontdata/tables/TableBase.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;
class TSingleNameList;
class TGeneralFontInfoItem;

// One string of the name table.
class TNameField {
public:
    uint16_t NameID = 0;
    QString NameString;
};

// The strings of one language of one platform list.
class TNameLanguageList {
public:
    TNameLanguageList() = default;
    explicit TNameLanguageList(uint16_t aLanguageID) : LanguageID(aLanguageID) {}

    qsizetype Count() const { return NameLanguageList.Count(); }
    // The last field of that name ID, nullptr when none.
    TNameField* GetNameField(uint16_t aNameID) const;
    void SetNameString(uint16_t aNameID, const QString& aNameString);
    bool GetNameString(uint16_t aNameID, QString& aNameString) const;
    // Raises FontException "Name string not found!" when absent.
    void DeleteNameString(uint16_t aNameID);
    bool ContainsNameId(uint16_t aNameId) const { return GetNameField(aNameId) != nullptr; }
    void Delete(qsizetype aIndex) { NameLanguageList.Delete(aIndex); }
    void Clear() { NameLanguageList.Clear(); }
    // The platform IDs are kept for callers and change nothing.
    void Assign(const TNameLanguageList& aSource, uint16_t aSourcePlatformID = 0,
                uint16_t aDestPlatformID = 0);

    TObjectList<TNameField> NameLanguageList;
    uint16_t LanguageID = 0;
};

// The strings of one platform and encoding, grouped by language.
class TNamePlatformList {
public:
    TNamePlatformList() = default;
    TNamePlatformList(uint16_t aPlatformID, uint16_t aEncodingID)
        : PlatformID(aPlatformID), PlatformSpecificEncodingID(aEncodingID) {}

    qsizetype Count() const { return NameLanguageList.Count(); }
    // The last language list of that ID, nullptr when none.
    TNameLanguageList* GetNameLanguageList(uint16_t aLanguageID) const;
    // The existing or a new language list.
    TNameLanguageList* AddLanguage(uint16_t aLanguageId);
    void SetNameStringEx(uint16_t aLanguageID, uint16_t aNameID, const QString& aNameString);
    bool GetNameStringEx(uint16_t aLanguageID, uint16_t aNameID, QString& aNameString) const;
    void DeleteNameString(uint16_t aLanguageID, uint16_t aNameID);
    bool ContainsNameId(uint16_t aNameId) const;
    void Delete(qsizetype aIndex) { NameLanguageList.Delete(aIndex); }
    void Remove(const TNameLanguageList* aList) { NameLanguageList.Remove(aList); }
    void Clear() { NameLanguageList.Clear(); }
    void Assign(const TNamePlatformList& aSource);

    TObjectList<TNameLanguageList> NameLanguageList;
    uint16_t PlatformID = 0;
    uint16_t PlatformSpecificEncodingID = 0;
};

class TNameList {
public:
    qsizetype Count() const { return NamePlatformList.Count(); }
    TNamePlatformList* Get(qsizetype aIndex) const { return NamePlatformList.Items(aIndex); }
    // The last platform list of the pair; nullptr when none or when an ID is negative.
    TNamePlatformList* GetNamePlatformList(int32_t aPlatformID, int32_t aEncodingID) const;
    TNamePlatformList* AddPlatform(uint16_t aPlatformID, uint16_t aEncodingID);
    void DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID);
    void Clear() { NamePlatformList.Clear(); }
    // Creates the platform, language and field as needed; the string ends at
    // its first character of code 0.
    void SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, const QString& aNameString,
                       uint16_t aNameID, uint16_t aLanguageID);
    void DeleteNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aNameID,
                          uint16_t aLanguageID);

    // The smallest name ID from 256 up that no platform list uses.
    uint16_t GetNextAvailableFontSpecificNameId() const;
    // The name ID whose strings on the Windows platform are exactly aNames, or
    // a new font-specific one written with FromSingleNameList. aValidNameIds
    // limits which existing IDs may be reused: 1 only font-specific ones, 2
    // also 2 and 17, 3 also 6, any other value every ID. Needs a (3, 1) or
    // (3, 0) platform list.
    uint16_t ForceNameString(const TSingleNameList& aNames, int32_t aValidNameIds);
    // One name into every platform list: the default value under language 0
    // on platform 1, every entry under its language on platform 3 (except
    // name IDs 18 and 20).
    void FromSingleNameList(const TSingleNameList& aSingleNameList, uint16_t aNameID);

    TObjectList<TNamePlatformList> NamePlatformList;
};

// Thirteen strings of one font's naming.
struct TAdditionalFontNameInfo {
    QString PreferredFamily;       // 16
    QString PreferredSubfamily;    // 17
    QString UniqueFontIdentifier;  // 3
    QString Copyright;             // 0
    QString Trademark;             // 7
    QString VersionString;         // 5
    QString Description;           // 10
    QString FontManufacturerName;  // 8
    QString FontVendorLink;        // 11
    QString FontDesigner;          // 9
    QString FontDesignerLink;      // 12
    QString LicenseAgreement;      // 13
    QString LicenseAgreementLink;  // 14
};

// One record while the table is written.
class TExtendedNameField {
public:
    const QString& NameString() const { return fNameString; }
    // Also recomputes StringLength.
    void SetNameString(const QString& aValue);
    uint16_t PlatformID() const { return fPlatformID; }
    void SetPlatformID(uint16_t aValue);
    // Platforms 0 and 3 store UTF-16; the others one byte per character.
    bool IsWide() const { return fPlatformID == 0 || fPlatformID == 3; }

    uint16_t PlatformSpecificEncodingID = 0;
    uint16_t LanguageID = 0;
    uint16_t NameID = 0;
    int32_t StringLength = 0;  // bytes
    int32_t StringOffset = 0;  // from the start of the string storage
    // The record whose string holds this one; nullptr when stored itself.
    TExtendedNameField* EmbeddedField = nullptr;
    int32_t EmbeddedOffset = 0;  // characters into EmbeddedField's string

private:
    void UpdateLength();

    QString fNameString;
    uint16_t fPlatformID = 0;
};

class TExtendedNameFieldList {
public:
    qsizetype Count() const { return TheExtendedNameFields.Count(); }
    // Shares strings: a record whose string occurs inside a longer (or equal,
    // earlier) one of the same width is embedded into it and stored only once.
    void CalculateOffsets();
    TObjectList<TExtendedNameField> TheExtendedNameFields;
};

// The sfnt "name" table.
class TTableName : public TFontTable {
public:
    explicit TTableName(const TTag& aTableTag = TTag("name"));
    ~TTableName() override;

    TNameList& NameList() const { return *fNameList; }
    qsizetype PlatformCount() const { return fNameList->Count(); }

    void LoadFromStream(TStream& aStream) override;
    // Only what listing a font needs: name IDs 1, 2, 4, 6, 16 and 17.
    void LoadFromStreamLight(TStream& aStream);
    // Raises Exception "One or more naming fields too large. Check fields in
    // Font Properties dialog." when the table needs offsets beyond 16 bits;
    // nothing is written then.
    void SaveToStream(TStream& aStream) override;

    void Clear() { fNameList->Clear(); }
    TNamePlatformList* AddPlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
        return fNameList->AddPlatform(aPlatformID, aEncodingID);
    }
    void DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
        fNameList->DeletePlatform(aPlatformID, aEncodingID);
    }
    void ChangePlatform(uint16_t aPlatformID, uint16_t aSourceEncodingID, uint16_t aDestEncodingID);
    TNamePlatformList* GetPlatform(int32_t aPlatformID, int32_t aEncodingID) const {
        return fNameList->GetNamePlatformList(aPlatformID, aEncodingID);
    }
    TNamePlatformList* GetPlatforms(qsizetype aIndex) const { return fNameList->Get(aIndex); }
    void SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, const QString& aNameString,
                       uint16_t aNameID, uint16_t aLanguageID) {
        fNameList->SetNameString(aPlatformID, aEncodingID, aNameString, aNameID, aLanguageID);
    }
    void DeleteNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aNameID,
                          uint16_t aLanguageID) {
        fNameList->DeleteNameString(aPlatformID, aEncodingID, aNameID, aLanguageID);
    }
    void FromSingleNameList(const TSingleNameList& aSingleNameList, uint16_t aNameID) {
        fNameList->FromSingleNameList(aSingleNameList, aNameID);
    }
    // Every string of aNameID on the best platform for it, under its language
    // on platform 3 and under 1033 on any other.
    void FillSingleNameList(TSingleNameList& aSingleNameList, uint16_t aNameID,
                            bool aIsSymbol) const;
    // The best string of aNameID: Windows English, Mac Roman English, any
    // Windows language, then (not for IDs 18 and 20) any other platform.
    bool GetBestNameString(bool aIsSymbol, uint16_t aNameID, QString& aNameString) const;
    // aPrefPlatformID, aPrefEncodingID: the platform to prefer; -1 for none.
    void GetAdditionalFontNameInfoEx(int32_t aPrefPlatformID, int32_t aPrefEncodingID,
                                     TAdditionalFontNameInfo& aResult) const;
    // Fills the names of a listed font's summary.
    void AddFontNameInfo(TGeneralFontInfoItem& aItem, int32_t aPrefPlatformID,
                         int32_t aPrefEncodingID) const;
    void RemoveEmptyLanguageLists();

private:
    void ReadTable(TStream& aStream, bool aLight);
    // The preferred pair's list, else the first of the usual Windows and Mac lists.
    TNamePlatformList* PreferredPlatform(int32_t aPrefPlatformID, int32_t aPrefEncodingID) const;
    TNamePlatformList* FindPlatformForNameID(uint16_t aNameID, bool aIsSymbol) const;

    std::unique_ptr<TNameList> fNameList;
};

// Name strings of platform 3, encodings 3, 4 and 5, hold double-byte code-page
// text in 16-bit units: a unit above 255 is a lead byte with its trail byte,
// any other one byte. A string that is not valid in the code page comes back
// as it was given, with a warning.
QString DoubleByteNameToUnicode(const QString& aText, int aCodePage);
// The text encoded in the code page, each byte one 16-bit unit.
QString UnicodeToDoubleByteName(const QString& aText, int aCodePage);

}  // namespace qm
