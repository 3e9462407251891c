/*
 * Keeps the texts of a font's names in two shapes: a list per name with strings by language, and
 * one flat list of custom records keyed by language and name ID. Loading a naming block reads the
 * custom records first, then the default-language strings in an order fixed by the block's
 * version, and last lays the custom records over the per-name lists. A custom record therefore
 * wins over a string read for the same name and language. Both list types search from the front,
 * so the first of several duplicates is the one found.
 */
#include "fontdata/NameDataTypes.h"

#include <array>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// A count read from a stream, checked against the bytes left: every item
// takes at least aMinItemBytes, so a larger count cannot be genuine.
int32_t ReadItemCount(TStream& aStream, int64_t aMinItemBytes) {
    const int32_t count = ReadInteger(aStream);
    // A negative count is treated like zero: the list stays empty and no error is raised.
    if (count <= 0) return 0;
    // The product is taken in 64 bits: 400,000,000 items of 12 bytes make 4,800,000,000, which
    // does not fit an int32.
    if (int64_t(count) * aMinItemBytes > aStream.Remaining()) throw EReadError(SReadError);
    return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSingleNameList

QString TSingleNameList::DefaultName() const {
    // An entry with an empty value and a missing entry give the same result here; ContainsDefault
    // tells them apart.
    const TSingleName* name = FindName(kDefaultNameLanguage);
    return name != nullptr ? name->Value : QString();
}

qsizetype TSingleNameList::NonDefaultCount() const {
    // Counts entries, not languages: two entries of one language count twice.
    qsizetype count = 0;
    for (const TSingleName* name : *this)
        if (!name->IsDefault()) ++count;
    return count;
}

TSingleName* TSingleNameList::AddName(int32_t aLanguage, const QString& aValue) {
    return AddNew<TSingleName>(aLanguage, aValue);
}

TSingleName* TSingleNameList::FindName(int32_t aLanguage) const {
    for (TSingleName* name : *this)
        if (name->Language == aLanguage) return name;
    return nullptr;
}

QString TSingleNameList::NameByLanguage(int32_t aLanguage) const {
    const TSingleName* name = FindName(aLanguage);
    return name != nullptr ? name->Value : QString();
}

TSingleName* TSingleNameList::ForceName(int32_t aLanguage, const QString& aValue) {
    TSingleName* name = FindName(aLanguage);
    if (name == nullptr) return AddName(aLanguage, aValue);
    name->Value = aValue;
    return name;
}

void TSingleNameList::DeleteName(int32_t aLanguage) {
    // Runs to the front of the list without stopping at the first hit, because AddName can leave
    // several entries of one language. Going backwards keeps the indexes still to be visited valid
    // after a Delete.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Language == aLanguage) Delete(i);
}

void TSingleNameList::ClearEmpty() {
    // Only zero-length values go; a value made of spaces stays.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Value.isEmpty()) Delete(i);
}

void TSingleNameList::ClearNonDefault() {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (!Items(i)->IsDefault()) Delete(i);
}

void TSingleNameList::CollectLanguages(TIntegerList& aLanguages) const {
    // Adds to what aLanguages already holds, so calls for several lists build the union of their
    // languages.
    for (const TSingleName* name : *this)
        aLanguages.AddUnique(name->Language);
}

void TSingleNameList::Assign(const TSingleNameList& aSource) {
    // Without this test, Clear would empty the source before it is copied.
    if (&aSource == this) return;
    Clear();
    // Copies with AddName, not ForceName, so order and repeated languages are kept as they are in
    // the source.
    for (const TSingleName* name : aSource)
        AddName(name->Language, name->Value);
}

void TSingleNameList::SortByLanguage() {
    Sort([](const TSingleName* a, const TSingleName* b) { return a->Language < b->Language; });
}

bool TSingleNameList::Same(TSingleNameList& aOther) {
    // Sorting first makes insertion order irrelevant: languages 1033, 1031 match 1031, 1033. Both
    // lists stay reordered afterwards, even when the result is false.
    SortByLanguage();
    aOther.SortByLanguage();
    if (Count() != aOther.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TSingleName* mine = Items(i);
        const TSingleName* theirs = aOther.Items(i);
        if (mine->Language != theirs->Language || mine->Value != theirs->Value) return false;
    }
    return true;
}

void TSingleNameList::LoadFromStream(TStream& aStream, bool aFromGY14Alfa) {
    Clear();
    // The least an entry can take: language and character count make 8 bytes with an empty string,
    // and the extra int32 of the older form makes 12.
    const int32_t count = ReadItemCount(aStream, aFromGY14Alfa ? 12 : 8);
    for (int32_t i = 0; i < count; ++i) {
        // Read into a local first: C++ does not fix the order in which call arguments are
        // evaluated, and the language must leave the stream before the text.
        const int32_t language = ReadInteger(aStream);
        // The value is dropped; the read only moves the stream on to the text.
        if (aFromGY14Alfa) ReadInteger(aStream);
        AddName(language, ReadUnicodeString(aStream));
    }
}

void TSingleNameList::SaveToStream(TStream& aStream) const {
    // Writes the form without the extra int32, so it must be read back with aFromGY14Alfa false.
    WriteInteger(aStream, int32_t(Count()));
    for (const TSingleName* name : *this) {
        WriteInteger(aStream, name->Language);
        WriteUnicodeString(aStream, name->Value);
    }
}

// ---------------------------------------------------------------------------
// TNameInfoList

TNameInfo* TNameInfoList::FindByLangName(int32_t aLanguageId, int32_t aNameId) const {
    for (TNameInfo* info : *this)
        if (info->LanguageID == aLanguageId && info->NameID == aNameId) return info;
    return nullptr;
}

TNameInfo* TNameInfoList::AddName(int32_t aLanguageID, int32_t aNameID, const QString& aContent) {
    // Looking up the pair first is what keeps it unique. An updated record keeps its place in the
    // list.
    TNameInfo* info = FindByLangName(aLanguageID, aNameID);
    if (info == nullptr) {
        info = AddNew<TNameInfo>();
        info->LanguageID = aLanguageID;
        info->NameID = aNameID;
    }
    info->NameString = aContent;
    return info;
}

QString TNameInfoList::DefaultName(int32_t aNameID) const {
    const TNameInfo* info = FindByLangName(kDefaultNameLanguage, aNameID);
    return info != nullptr ? info->NameString : QString();
}

void TNameInfoList::AddNonDefault(const TSingleNameList& aSingleNameList, int32_t aNameID) {
    // Records already stored under aNameID are overwritten per language, and those in languages
    // absent from aSingleNameList stay.
    for (const TSingleName* name : aSingleNameList)
        if (!name->IsDefault()) ForceName(name->Language, aNameID, name->Value);
}

void TNameInfoList::DeleteByLanguageName(int32_t aLanguageID, int32_t aNameID) {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->LanguageID == aLanguageID && Items(i)->NameID == aNameID) Delete(i);
}

void TNameInfoList::Assign(const TNameInfoList& aSource) {
    if (&aSource == this) return;
    Clear();
    // AddName merges repeated pairs: (1031, 1, "A") followed by (1031, 1, "B") is copied as one
    // record holding "B".
    for (const TNameInfo* info : aSource)
        AddName(info->LanguageID, info->NameID, info->NameString);
}

void TNameInfoList::SortByNameId() {
    Sort([](const TNameInfo* a, const TNameInfo* b) {
        // Example: (NameID 4, 1031), (2, 1033), (2, 1031) becomes (2, 1031), (2, 1033), (4, 1031).
        if (a->NameID != b->NameID) return a->NameID < b->NameID;
        return a->LanguageID < b->LanguageID;
    });
}

void TNameInfoList::LoadFromStream(TStream& aStream) {
    Clear();
    // 12 bytes are LanguageID, NameID and the character count of an empty string.
    const int32_t count = ReadItemCount(aStream, 12);
    for (int32_t i = 0; i < count; ++i) {
        // Appends directly instead of through AddName, so a pair repeated in the stream stays
        // repeated in the list.
        auto* info = AddNew<TNameInfo>();
        info->LanguageID = ReadInteger(aStream);
        info->NameID = ReadInteger(aStream);
        info->NameString = ReadUnicodeString(aStream);
    }
}

void TNameInfoList::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TNameInfo* info : *this) {
        WriteInteger(aStream, info->LanguageID);
        WriteInteger(aStream, info->NameID);
        WriteUnicodeString(aStream, info->NameString);
    }
}

void TNameInfoList::UpdateTagsToV5() {
    // The order matters: the family tag is renamed before the old "not
    // localized" tag takes over its name.
    static const std::array<std::pair<const char16_t*, const char16_t*>, 4> kRenames = {{
        {u"<Font Family>", u"<Font Family Localized>"},
        {u"<Font Family Not Localized>", u"<Font Family>"},
        {u"<Font Subfamily>", u"<Localized>"},
        {u"<Font Subfamily Not Localized>", u"<Font Subfamily>"},
    }};
    // Each record passes through the renames in table order: "<Font Family> <Font Family Not
    // Localized>" ends as "<Font Family Localized> <Font Family>". Run this only once on a text,
    // since a second pass would rename the new "<Font Family>" again.
    for (TNameInfo* info : *this)
        for (const auto& [from, to] : kRenames)
            info->NameString.replace(QString::fromUtf16(from), QString::fromUtf16(to),
                                     Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------
// TFontNaming

TFontNaming::TFontNaming() : fNameInfoList(std::make_unique<TNameInfoList>()) {}

TFontNaming::~TFontNaming() = default;

void TFontNaming::FillFromCustom(TSingleNameList& aSingleNameList, int32_t aNameID) const {
    // Entries in other languages are left alone. If the records repeat a language for this ID, the
    // last one wins.
    for (const TNameInfo* info : *fNameInfoList)
        if (info->NameID == aNameID) aSingleNameList.ForceName(info->LanguageID, info->NameString);
}

void TFontNaming::LoadFromStream(TStream& aStream, TGlobalMetrics& aGlobalMetrics,
                                 const TVarInstanceNameLists& aVarInstance) {
    TGlobalMetrics& gm = aGlobalMetrics;
    const TVarInstanceNameLists& vi = aVarInstance;
    // Takes one string per list, in the order given, and sets only the 1033 entry. The order of
    // each call below is the file layout: swapping two lists would swap their texts without any
    // error.
    auto readDefaults = [&aStream](std::initializer_list<TSingleNameList*> aLists) {
        for (TSingleNameList* list : aLists)
            list->SetDefaultName(ReadUnicodeString(aStream));
    };

    // Each version adds to the layout of the one before, so the tests are thresholds: version 2
    // reads 22 strings, version 7 reads 25.
    const int32_t version = ReadInteger(aStream);
    if (version > 2) {
        fNameInfoList->LoadFromStream(aStream);
        // Versions 3 and 4 store custom records with the old tags. From 5 on the tags already have
        // their new meaning and must not be renamed.
        if (version <= 4) fNameInfoList->UpdateTagsToV5();
    }
    // The flag is read only to keep the stream in step; its value is not kept.
    if (version > 3) ReadBoolean(aStream);
    if (version > 0) readDefaults({vi.NameFullFontName, vi.NameFontFamily, &gm.NameCopyright()});
    if (version > 1)
        readDefaults({vi.NameFontSubfamily, &gm.FontName(), vi.StyleName, vi.NameWWSFamily,
                      vi.NameWWSSubfamily, vi.NameVersion, vi.NameUniqueFontID, vi.NamePostScript,
                      vi.NamePostScriptCIDFindfontName, vi.NameCompatibleFull, &gm.NameSample(),
                      &gm.NameTrademark(), &gm.NameLicense(), &gm.NameLicenseURL(),
                      &gm.NameVendor(), &gm.NameVendorURL(), &gm.NameDesigner(),
                      &gm.NameDesignerURL(), &gm.NameDescription()});
    if (version > 6)
        readDefaults({&gm.NamePaletteBackgroundLight(), &gm.NamePaletteBackgroundDark(),
                      &gm.NameVarPostScriptPrefix()});

    // The numbers are the name IDs of the OpenType name table, where 15 is reserved. A custom
    // record with an ID not listed here, such as 256, stays in fNameInfoList alone.
    const std::pair<int32_t, TSingleNameList*> byNameId[] = {
        {0, &gm.NameCopyright()},
        {1, vi.NameFontFamily},
        {2, vi.NameFontSubfamily},
        {3, vi.NameUniqueFontID},
        {4, vi.NameFullFontName},
        {5, vi.NameVersion},
        {6, vi.NamePostScript},
        {7, &gm.NameTrademark()},
        {8, &gm.NameVendor()},
        {9, &gm.NameDesigner()},
        {10, &gm.NameDescription()},
        {11, &gm.NameVendorURL()},
        {12, &gm.NameDesignerURL()},
        {13, &gm.NameLicense()},
        {14, &gm.NameLicenseURL()},
        {16, &gm.FontName()},
        {17, vi.StyleName},
        {18, vi.NameCompatibleFull},
        {19, &gm.NameSample()},
        {20, vi.NamePostScriptCIDFindfontName},
        {21, vi.NameWWSFamily},
        {22, vi.NameWWSSubfamily},
        {23, &gm.NamePaletteBackgroundLight()},
        {24, &gm.NamePaletteBackgroundDark()},
        {25, &gm.NameVarPostScriptPrefix()},
    };
    // Must follow the reads above, or the block's default strings would overwrite custom ones of
    // language 1033. Each list is dereferenced here whatever the version, so even a version 0
    // block needs them all.
    for (const auto& [nameId, list] : byNameId)
        FillFromCustom(*list, nameId);
}

}  // namespace qm
