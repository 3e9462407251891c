/*
 * Maps name IDs to the font's name lists, expands the variables written in names, and derives
 * missing or outdated names from family and style. Family and font-wide texts live in the global
 * metrics, style-dependent ones in the default variation instance, so nearly everything here edits
 * those two shared objects in place. Loading hands the same lists to the stream reader and then
 * fills an empty family or style from the style-map names. AutoCalcNaming works from family and
 * style, so these must be settled before it rebuilds the full, PostScript, unique ID and version
 * names.
 */
#include "glyph/container/FontContainer.h"

#include <array>
#include <utility>

#include "core/NameHash.h"
#include "core/system/SystemUtils.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "glyph/container/FontNaming.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

// Compared exactly, including case. AutoCalcNaming also uses it as the fallback style.
const QString kRegular = QStringLiteral("Regular");

// Taken from the pointer size of the running program, not from the font. The result ends the
// version string that AutoCalcNaming builds.
QString BuildBitness() {
    return sizeof(void*) == 8 ? QStringLiteral("64-bit") : QStringLiteral("32-bit");
}

}  // namespace

// --- name lists by name ID ---------------------------------------------------------

TSingleNameList* TFontContainer::GetSingleNameListByNameID(int32_t aNameID) const {
    // The pointers returned below lead to the font's own lists, although the method is const.
    // Whatever a caller writes through them, as ForceNamingRecord and ReplaceNameVariables do,
    // changes the font.
    TGlobalMetrics& gm = *fGlobalMetrics;
    // Dereferenced before the ID is looked at, so a default instance must exist even for IDs such
    // as 0 that the global metrics answer.
    TVarInstance& vi = *GetDefaultVarInstance();
    switch (aNameID) {
        case 0:
            return &gm.NameCopyright();
        case 1:
            return &vi.NameFontFamily();
        case 2:
            return &vi.NameFontSubfamily();
        case 3:
            return &vi.NameUniqueFontID();
        case 4:
            return &vi.NameFullFontName();
        case 5:
            return &vi.NameVersion();
        case 6:
            return &vi.NamePostScript();
        case 7:
            return &gm.NameTrademark();
        case 8:
            return &gm.NameVendor();
        case 9:
            return &gm.NameDesigner();
        case 10:
            return &gm.NameDescription();
        case 11:
            return &gm.NameVendorURL();
        case 12:
            return &gm.NameDesignerURL();
        case 13:
            return &gm.NameLicense();
        case 14:
            return &gm.NameLicenseURL();
        // IDs 16 and 17 give the user's family and style, the sources of the derived names. The
        // separate typographic lists that AutoCalcNaming fills cannot be reached by ID.
        case 16:
            return &gm.FontName();
        case 17:
            return &vi.StyleName();
        case 18:
            return &vi.NameCompatibleFull();
        case 19:
            return &gm.NameSample();
        case 20:
            return &vi.NamePostScriptCIDFindfontName();
        case 21:
            return &vi.NameWWSFamily();
        case 22:
            return &vi.NameWWSSubfamily();
        case 23:
            return &gm.NamePaletteBackgroundLight();
        case 24:
            return &gm.NamePaletteBackgroundDark();
        case 25:
            return &gm.NameVarPostScriptPrefix();
        // Reached by 15, by negative IDs and by those above 25. Callers must test for null.
        default:
            return nullptr;
    }
}

void TFontContainer::ForceNamingRecord(int32_t aLanguageID, int32_t aNameID,
                                       const QString& aContent) {
    // An ID without a list is ignored silently, and the caller is not told.
    if (TSingleNameList* list = GetSingleNameListByNameID(aNameID))
        list->ForceName(aLanguageID, aContent);
}

void TFontContainer::AssignNameValuesByID(TSingleNameList& aSingleNameList, int32_t aNameID) const {
    // For an ID without a list the target keeps its previous content; it is not cleared.
    if (TSingleNameList* list = GetSingleNameListByNameID(aNameID)) aSingleNameList.Assign(*list);
}

// --- text variables ------------------------------------------------------------------

QString TFontContainer::GetSingleNameOutput(TVarInstance* aVarInstance,
                                            const TSingleName& aSingleName,
                                            uint16_t /*aNameID*/) const {
    const TGlobalMetrics& gm = *fGlobalMetrics;
    const int32_t language = aSingleName.Language;
    QString text = aSingleName.Value;
    // Replaces every occurrence in the text built so far, inserted values included, so the order
    // of the calls counts. A trademark holding <Vendor> is still expanded after it replaces
    // <Trademark>, because <Vendor> comes later, while a <Year> inside it stays, that step being
    // over. The closing bracket is part of the match, so <Vendor> does not hit <Vendor URL>.
    auto replace = [&text](const char* aVariable, const QString& aValue) {
        text.replace(QLatin1String(aVariable), aValue, Qt::CaseInsensitive);
    };
    uint16_t year, month, day;
    // A clock set in fNameClock takes precedence over the system time, which makes the year
    // repeatable. Month and day are decoded but not used.
    DecodeDate(fNameClock ? fNameClock() : Now(), year, month, day);
    replace("<Year>", QString::number(year));
    replace("<Family>", gm.FontName().DefaultName());
    replace("<Copyright>", gm.NameCopyright().DefaultName());
    replace("<Trademark>", gm.NameTrademark().DefaultName());
    replace("<License Agreement>", gm.NameLicense().DefaultName());
    replace("<License Agreement URL>", gm.NameLicenseURL().DefaultName());
    replace("<Vendor>", gm.NameVendor().DefaultName());
    replace("<Vendor URL>", gm.NameVendorURL().DefaultName());
    replace("<Designer>", gm.NameDesigner().DefaultName());
    replace("<Designer URL>", gm.NameDesignerURL().DefaultName());
    // Localized variables follow the language of the record being expanded, whereas the plain ones
    // above take the default name.
    replace("<Family Localized>", gm.FontName().NameByLanguage(language));
    // Without an instance the style-dependent variables remain in the text as written.
    if (aVarInstance == nullptr) return text;
    TVarInstance& vi = *aVarInstance;
    replace("<Style>", vi.StyleName().DefaultName());
    replace("<Typographic Family>", vi.NameTypographicFamily().DefaultName());
    replace("<Typographic Subfamily>", vi.NameTypographicSubfamily().DefaultName());
    replace("<Style Map Family>", vi.NameFontFamily().DefaultName());
    replace("<Style Map Subfamily>", vi.NameFontSubfamily().DefaultName());
    replace("<Full Font>", vi.NameFullFontName().DefaultName());
    replace("<Version>", vi.NameVersion().DefaultName());
    replace("<Unique Font ID>", vi.NameUniqueFontID().DefaultName());
    replace("<PostScript>", vi.NamePostScript().DefaultName());
    replace("<Style Localized>", vi.StyleName().NameByLanguage(language));
    replace("<Full Font Localized>", vi.NameFullFontName().NameByLanguage(language));
    return text;
}

void TFontContainer::ReplaceNameVariables() {
    TVarInstance* instance = GetDefaultVarInstance();
    for (int32_t id = 0; id <= 25; ++id) {
        TSingleNameList* list = GetSingleNameListByNameID(id);
        if (list == nullptr) continue;
        // Each entry is stored before the next is expanded, so a later record
        // that quotes an earlier one receives the expanded text.
        for (TSingleName* entry : *list)
            entry->Value = GetSingleNameOutput(instance, *entry, uint16_t(id));
    }
}

// --- derived names -----------------------------------------------------------------

void TFontContainer::AutoCalcNaming(bool aAsVariable, bool aFamilyNames, bool aExtendedNames) {
    // aFamilyNames rebuilds the typographic and style-map names, aExtendedNames the PostScript,
    // full, unique ID and version names; without them only certain gaps are filled. aAsVariable
    // matters only when aFamilyNames is false: it then stops typographic names from replacing
    // family and style.
    TGlobalMetrics& gm = *fGlobalMetrics;
    TVarInstance& vi = *GetDefaultVarInstance();
    TSingleNameList& fontName = gm.FontName();
    TSingleNameList& styleName = vi.StyleName();
    TSingleNameList& typoFamily = vi.NameTypographicFamily();
    TSingleNameList& typoSubfamily = vi.NameTypographicSubfamily();
    TSingleNameList& mapFamily = vi.NameFontFamily();
    TSingleNameList& mapSubfamily = vi.NameFontSubfamily();
    TSingleNameList& postScript = vi.NamePostScript();
    TSingleNameList& fullName = vi.NameFullFontName();
    TSingleNameList& uniqueID = vi.NameUniqueFontID();
    TSingleNameList& version = vi.NameVersion();

    if (fontName.DefaultName().isEmpty()) fontName.SetDefaultName(kDefaultFontFamily);
    // Saved before the extended lists are cleared below; the loop at the end compares them to
    // decide whether a short name may stay.
    const QString oldFull = fullName.DefaultName();
    const QString oldPS = postScript.DefaultName();

    if (aFamilyNames) {
        for (TSingleNameList* list : {&typoFamily, &typoSubfamily, &mapFamily, &mapSubfamily})
            list->Clear();
    } else if (!aAsVariable && !typoFamily.DefaultName().isEmpty() &&
               !typoSubfamily.DefaultName().isEmpty()) {
        // A font read with typographic names keeps them as its family and style.
        fontName.Assign(typoFamily);
        // Family and style are replaced only as a pair, when both typographic default names are
        // present, so names from two schemes are not mixed.
        styleName.Assign(typoSubfamily);
    }

    for (TSingleNameList* list : {&fontName, &styleName, &mapFamily, &mapSubfamily, &typoFamily,
                                  &typoSubfamily, &postScript, &fullName, &uniqueID, &version})
        list->ClearEmpty();

    if (aFamilyNames) {
        // The earlier test lets a name made of blanks pass; trimming catches it here, before it
        // becomes part of derived names.
        if (Trim(fontName.DefaultName()).isEmpty()) fontName.SetDefaultName(kDefaultFontFamily);
        if (Trim(styleName.DefaultName()).isEmpty()) styleName.SetDefaultName(kRegular);
    }
    // A style-map family alone is enough to leave the typographic one empty. With aFamilyNames
    // both were just cleared, so the copy takes place.
    if (typoFamily.DefaultName().isEmpty() && mapFamily.DefaultName().isEmpty())
        typoFamily.Assign(fontName);
    if (typoSubfamily.DefaultName().isEmpty() && mapSubfamily.DefaultName().isEmpty())
        typoSubfamily.Assign(styleName);

    const QString versionNumber = gm.FontRevision().ToFontVersionString();
    uint16_t year, month, day;
    // The day is that of the local time zone: a font created at 23:30 UTC on the 4th is dated the
    // 5th one hour further east.
    DecodeDate(UniversalToLocalDateTime(LongDateTimeToDateTime(gm.Created())), year, month, day);
    const QString versionString =
        Format(QStringLiteral("Version %s;%s %d, %d"),
               {versionNumber, EnglishMonthName(month), int32_t(day), int32_t(year)}) +
        QLatin1Char(';') + TSystemUtils::AppName() + QLatin1Char(' ') + TSystemUtils::AppVersion() +
        QLatin1Char(' ') + BuildBitness();

    // The languages collected next do not come from these four lists, so a record in a language
    // found only here would be missed by the loop. Clearing them first removes such leftovers.
    if (aExtendedNames)
        for (TSingleNameList* list : {&postScript, &fullName, &uniqueID, &version})
            list->Clear();

    // Each language once, in the order first met. Collected before the loop because the loop adds
    // and deletes entries in these same lists.
    TIntegerList languages;
    for (TSingleNameList* list :
         {&fontName, &styleName, &typoFamily, &typoSubfamily, &mapFamily, &mapSubfamily})
        for (const TSingleName* entry : *list)
            if (languages.IndexOf(entry->Language) < 0) languages.Add(entry->Language);

    const QString f0 = Trim(fontName.DefaultName());
    const QString s0 = Trim(styleName.DefaultName());
    if (!aExtendedNames) {
        // Only empty names are filled in this mode: family "Foo" and style "Bold" give "Foo Bold",
        // and the unique ID "Foo Bold:Version " plus the number.
        if (fullName.DefaultName().isEmpty()) fullName.SetDefaultName(f0 + u' ' + s0);
        if (uniqueID.DefaultName().isEmpty())
            uniqueID.SetDefaultName(f0 + u' ' + s0 + QStringLiteral(":Version ") + versionNumber);
    }

    // Only exactly 700 counts as bold; 600 or 800 does not.
    const bool bold = vi.WeightClass() == 700;
    QString rest0, link0;
    SplitStyleName(s0, bold, rest0, link0);
    // True when the split moves nothing into the family and the link is the whole style. Family
    // "Foo" with an empty rest and link "Bold" for style "Bold" qualifies; a rest of "Light" gives
    // "Foo Light" and does not. Decided on the default names, then applied to every language.
    const bool sameAsStyleMap = f0 == Trim(f0 + u' ' + rest0) && s0 == link0;

    for (int32_t language : languages) {
        QString f = Trim(fontName.NameByLanguage(language));
        const QString s = Trim(styleName.NameByLanguage(language));
        if (aFamilyNames) {
            QString rest, link = s;
            // Only the default language is split. Other languages keep their style whole as the
            // style-map subfamily, with nothing added to the family.
            if (language == kDefaultNameLanguage) SplitStyleName(s, bold, rest, link);
            // Without a family the result stays empty, so the record is deleted below instead of
            // holding only the rest of the style.
            const QString styleMapFamily = f.isEmpty() ? QString() : Trim(f + u' ' + rest);
            if (sameAsStyleMap) {
                // The typographic names would merely repeat the style-map names, so they are
                // dropped.
                typoFamily.DeleteName(language);
                typoSubfamily.DeleteName(language);
            } else {
                if (!f.isEmpty()) typoFamily.ForceName(language, f);
                if (!s.isEmpty()) typoSubfamily.ForceName(language, s);
            }
            if (styleMapFamily.isEmpty())
                mapFamily.DeleteName(language);
            else
                mapFamily.ForceName(language, styleMapFamily);
            if (link.isEmpty())
                mapSubfamily.DeleteName(language);
            else
                mapSubfamily.ForceName(language, link);
        }
        if (aExtendedNames) {
            // The fallback comes after the family names are written; earlier, it would give
            // languages without a family of their own a copy of the default one.
            if (f.isEmpty()) f = f0;
            if (language == kDefaultNameLanguage) {
                // A PostScript name made from the family alone is kept for the regular style, so
                // recalculating does not add a style to it.
                const bool keepPS = oldPS == FontPostScriptName(f, QString()) && s == kRegular;
                postScript.SetDefaultName(keepPS ? oldPS : FontPostScriptName(f, s));
                const QString full = f + u' ' + s;
                // An old full name "Foo" stays for family "Foo" and style "Regular" instead of
                // becoming "Foo Regular". The unique ID uses the long form either way.
                fullName.SetDefaultName(oldFull == f && s == kRegular ? oldFull : full);
                uniqueID.SetDefaultName(full + QStringLiteral(":Version ") + versionNumber);
                version.SetDefaultName(versionString);
            } else {
                // These three names are kept in the default language only.
                postScript.DeleteName(language);
                fullName.DeleteName(language);
                uniqueID.DeleteName(language);
            }
        }
    }
}

void TFontContainer::FixFontNames() {
    TVarInstance& vi = *GetDefaultVarInstance();
    const std::pair<TSingleNameList*, TSingleNameList*> pairs[] = {
        {&fGlobalMetrics->FontName(), &vi.NameFontFamily()},
        {&vi.StyleName(), &vi.NameFontSubfamily()}};
    for (const auto& [user, styleMap] : pairs) {
        if (user->DefaultName().isEmpty()) {
            user->Assign(*styleMap);
            // The style-map list is emptied only once the copy compares equal, so no name is lost
            // if the two differ.
            if (user->Same(*styleMap)) styleMap->Clear();
        }
    }
    // Runs after the pairs because the style may just have been filled from the style-map
    // subfamily.
    if (TFontMaster* master = fFontMasters->DefaultMaster())
        master->SetName(vi.StyleName().DefaultName());
}

void TFontContainer::LoadFontNamesFromStream(TStream& aStream) {
    TVarInstance& vi = *GetDefaultVarInstance();
    // Holds pointers to the instance's own lists, so the reader writes straight into them and
    // nothing has to be copied back.
    TVarInstanceNameLists lists;
    lists.NameFullFontName = &vi.NameFullFontName();
    lists.NameFontFamily = &vi.NameFontFamily();
    lists.NameFontSubfamily = &vi.NameFontSubfamily();
    lists.StyleName = &vi.StyleName();
    lists.NameWWSFamily = &vi.NameWWSFamily();
    lists.NameWWSSubfamily = &vi.NameWWSSubfamily();
    lists.NameVersion = &vi.NameVersion();
    lists.NameUniqueFontID = &vi.NameUniqueFontID();
    lists.NamePostScript = &vi.NamePostScript();
    lists.NamePostScriptCIDFindfontName = &vi.NamePostScriptCIDFindfontName();
    lists.NameCompatibleFull = &vi.NameCompatibleFull();
    TFontNaming naming;
    naming.LoadFromStream(aStream, *fGlobalMetrics, lists);
    // Must follow the load: where the reader left family or style empty, the style-map names take
    // their place.
    FixFontNames();
}

void TFontContainer::SetFontTestName(const QString& aFontName) {
    TVarInstance& vi = *GetDefaultVarInstance();
    fGlobalMetrics->FontName().SetDefaultName(aFontName);
    vi.NameFullFontName().SetDefaultName(aFontName);
    // Stored as given, without passing through FontPostScriptName, so the caller should pass a
    // string that is valid as a PostScript name. Style, style-map and unique ID names stay as they
    // were.
    vi.NamePostScript().SetDefaultName(aFontName);
}

QString TFontContainer::CalcFileName() const {
    // Built from family and style, not from the stored PostScript name, so editing that name does
    // not change the file name. No extension is added here.
    return FontPostScriptName(fGlobalMetrics->FontName().DefaultName(),
                              GetDefaultVarInstance()->StyleName().DefaultName());
}

QString TFontContainer::DisplayName() const {
    QString result = Trim(fGlobalMetrics->FontName().DefaultName());
    // A variable font shows its family alone. Otherwise "Foo" with style "Bold" reads "Foo Bold",
    // and with "Regular" just "Foo".
    const QString style = GetDefaultVarInstance()->StyleName().DefaultName();
    // An empty style would leave a trailing blank.
    if (!IsVariable() && style != kRegular && !Trim(style).isEmpty()) result += u' ' + Trim(style);
    return result.isEmpty() ? kDefaultFontFamily : result;
}

// The match is exact, so "regular" in lower case is not excluded. The second argument has no
// effect.
bool TFontContainer::ExcludeSubfamily(const QString& aSubfamily, bool /*aAsVariable*/) {
    return aSubfamily.isEmpty() || aSubfamily == kRegular;
}

}  // namespace qm
