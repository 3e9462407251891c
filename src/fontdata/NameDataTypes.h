#pragma once

#include <QString>
#include <cstdint>

#include "rtl/ObjectList.h"

namespace qm {

class TStream;
class TIntegerList;
class TGlobalMetrics;

// Windows language ID of English (United States): the default language of every name list.
inline constexpr int32_t kDefaultNameLanguage = 1033;

class TSingleName {
public:
    TSingleName() = default;
    TSingleName(int32_t aLanguage, const QString& aValue) : Language(aLanguage), Value(aValue) {}

    bool IsDefault() const { return Language == kDefaultNameLanguage; }

    int32_t Language = 0;
    QString Value;
};

// One name of a font (family, style, copyright, ...): one string per Windows
// language, in insertion order.
class TSingleNameList : public TObjectList<TSingleName> {
public:
    // The value of the first entry of language 1033; empty when there is none.
    QString DefaultName() const;
    void SetDefaultName(const QString& aValue) { ForceName(aValue); }
    bool ContainsDefault() const { return FindName(kDefaultNameLanguage) != nullptr; }
    qsizetype NonDefaultCount() const;

    // Appends a new entry, even when the language is there already.
    TSingleName* AddName(int32_t aLanguage, const QString& aValue);
    TSingleName* FindName(int32_t aLanguage) const;
    QString NameByLanguage(int32_t aLanguage) const;
    // Sets the first entry of the language, or appends one.
    TSingleName* ForceName(int32_t aLanguage, const QString& aValue);
    TSingleName* ForceName(const QString& aValue) {
        return ForceName(kDefaultNameLanguage, aValue);
    }
    void DeleteName(int32_t aLanguage);
    void ClearEmpty();
    void ClearNonDefault();
    void CollectLanguages(TIntegerList& aLanguages) const;
    void Assign(const TSingleNameList& aSource);
    void SortByLanguage();
    // Sorts both lists by language, then compares languages and values
    // (case-sensitive) index by index.
    bool Same(TSingleNameList& aOther);

    // int32 count, then per entry int32 language and the value as int32
    // character count and UTF-16 text. aFromGY14Alfa reads the older form, which
    // has one more int32 after the language.
    void LoadFromStream(TStream& aStream, bool aFromGY14Alfa = false);
    void SaveToStream(TStream& aStream) const;
};

// A custom name of a project.
class TNameInfo {
public:
    int32_t LanguageID = 0;
    int32_t NameID = 0;
    QString NameString;
};

// Custom names, at most one per (language, name ID) when filled through its operations.
class TNameInfoList : public TObjectList<TNameInfo> {
public:
    TNameInfo* FindByLangName(int32_t aLanguageId, int32_t aNameId) const;
    bool Exists(int32_t aLanguageID, int32_t aNameID) const {
        return FindByLangName(aLanguageID, aNameID) != nullptr;
    }
    // Updates the record of the pair or appends one.
    TNameInfo* AddName(int32_t aLanguageID, int32_t aNameID, const QString& aContent);
    TNameInfo* ForceName(int32_t aLanguageID, int32_t aNameID, const QString& aContent) {
        return AddName(aLanguageID, aNameID, aContent);
    }
    QString DefaultName(int32_t aNameID) const;
    void SetDefaultName(int32_t aNameID, const QString& aContent) {
        ForceName(kDefaultNameLanguage, aNameID, aContent);
    }
    // Every entry of the list that is not in language 1033, under aNameID.
    void AddNonDefault(const TSingleNameList& aSingleNameList, int32_t aNameID);
    void DeleteByLanguageName(int32_t aLanguageID, int32_t aNameID);
    void Assign(const TNameInfoList& aSource);
    // By NameID, then LanguageID.
    void SortByNameId();

    // int32 count, then per record int32 LanguageID, int32 NameID and the
    // string as int32 character count and UTF-16 text.
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

    // Renames the text variables of projects before version 5.
    void UpdateTagsToV5();
};

// The name lists of one named instance that a project's naming block fills.
// Stands in for the instance itself, whose other members the block does not touch.
struct TVarInstanceNameLists {
    TSingleNameList* NameFullFontName = nullptr;
    TSingleNameList* NameFontFamily = nullptr;
    TSingleNameList* NameFontSubfamily = nullptr;
    TSingleNameList* StyleName = nullptr;
    TSingleNameList* NameWWSFamily = nullptr;
    TSingleNameList* NameWWSSubfamily = nullptr;
    TSingleNameList* NameVersion = nullptr;
    TSingleNameList* NameUniqueFontID = nullptr;
    TSingleNameList* NamePostScript = nullptr;
    TSingleNameList* NamePostScriptCIDFindfontName = nullptr;
    TSingleNameList* NameCompatibleFull = nullptr;
};

// The naming block of a project file.
class TFontNaming {
public:
    TFontNaming();
    ~TFontNaming();

    TNameInfoList& NameInfoList() { return *fNameInfoList; }

    // Every custom record of aNameID, forced into aSingleNameList under its language.
    void FillFromCustom(TSingleNameList& aSingleNameList, int32_t aNameID) const;
    // Reads the block; font-wide names go to aGlobalMetrics, the style's own to
    // aVarInstance, whose lists must all be given.
    void LoadFromStream(TStream& aStream, TGlobalMetrics& aGlobalMetrics,
                        const TVarInstanceNameLists& aVarInstance);

private:
    std::unique_ptr<TNameInfoList> fNameInfoList;
};

}  // namespace qm
