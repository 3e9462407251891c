/*
 * Builds the process-wide font data, fills it from data files or carried resources, and makes
 * glyph names out of Unicode character names. The constructor registers the Qt resources, copies
 * the carried ones into memory streams and points the raw globals at the objects it owns; the
 * destructor takes them down in reverse. InitFontData then runs guarded steps whose order matters,
 * because glyph names are derived from the character names, scripts and Adobe list loaded before
 * them. DerivedGlyphName chooses between a fixed table, the Adobe list, PictographName and
 * WordName. The globals own nothing, so they hold only while the TdmGlobalNon lives.
 */
#include "fontdata/GlobalFontData.h"

#include <QFile>
#include <QStringList>
#include <functional>

#include "core/StringsUtf8.h"
#include "core/crash/LogCollector.h"
#include "core/resources/InlineResource.h"
#include "core/resources/InlineResourceGroup.h"
#include "core/system/SystemUtils.h"
#include "fontdata/codepages/CodePages.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/registries/FontVendors.h"
#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeBlocks.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodePlanes.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "rtl/Exceptions.h"
#include "rtl/StringList.h"

// Stands outside namespace qm because Q_INIT_RESOURCE declares the resource's initialiser function
// where it is used; inside a namespace the declaration would name a function that does not exist,
// and linking would fail.
static void InitGlobalDataResource() {
    Q_INIT_RESOURCE(globaldata);
}

namespace qm {

namespace {

const char kCodepagesBundle[] = ":/globaldata/codepages.bundle";

// Runs one loading step; a step that fails leaves its object as the failure left
// it and the next step goes on.
void Guarded(const std::function<void()>& aStep) {
    // The exception is dropped without a log entry, unlike a failure in the constructor.
    // Statements after the failing one in the same step are skipped too, so what must survive a
    // neighbour's failure needs a Guarded call of its own.
    try {
        aStep();
    } catch (...) {
    }
}

bool FindDataFile(const QString& aFolder, const QString& aFileName, QString& aPath) {
    return TSystemUtils::GetBestDataPath(aFolder, aFileName, aPath);
}

// Reading leaves a stream's position behind the data, so the carried text is rewound before each
// use; a second InitFontData then reads it from the start again.
TMemoryStream& Rewound(TorvResourceInline& aResource) {
    TMemoryStream& stream = aResource.Resource().MemoryStream;
    stream.SetPosition(0);
    return stream;
}

// Replaces the stream's content and leaves the position at 0, ready for a reader. Empty bytes give
// an empty stream.
void FillFromBytes(TorvResourceInline& aResource, const QByteArray& aBytes) {
    TMemoryStream& stream = aResource.Resource().MemoryStream;
    stream.Clear();
    stream.WriteBytes(aBytes);
    stream.SetPosition(0);
}

// A file that cannot be opened and a file without content both come back as an empty array; the
// constructor reports either as missing data.
QByteArray QtResourceBytes(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TdmGlobalNon::TdmGlobalNon()
    : fCodepages(std::make_unique<TorvResourceGroupInline>()),
      fVendors(std::make_unique<TorvResourceInline>()),
      fOmpl(std::make_unique<TorvResourceInline>()),
      fAGLFN(std::make_unique<TorvResourceInline>()),
      fLegacyGlyphNames(std::make_unique<TorvResourceInline>()) {
    // Comes before the first ":/" path is opened, since the resource's files can be found only
    // once it is registered.
    InitGlobalDataResource();
    // The resources the module carries. The registered-vendor list is not
    // carried (no copy under a licence the program can take): that component
    // stays empty. One that fails is logged and leaves its component empty.
    try {
        fCodepages->LoadFromResourceFile(QString::fromLatin1(kCodepagesBundle));
    } catch (const Exception& e) {
        // Only Exception and its descendants are handled here; anything else leaves the
        // constructor.
        LoadFailed(QStringLiteral("The code pages could not be loaded: %1").arg(e.Message()));
    }
    // The bytes of all three resources are read while this array is built, before the loop looks
    // at the first. fVendors has no row, so its stream gets no data here.
    const struct {
        TorvResourceInline* Resource;
        QByteArray Bytes;
        const char* Name;
    } carried[] = {
        {fOmpl.get(), UnicodeResourceBytes(QStringLiteral("BidiMirroring.txt")),
         "the mirrored characters"},
        {fAGLFN.get(), QtResourceBytes(QString::fromLatin1(kAGLFNResource)), "the glyph names"},
        {fLegacyGlyphNames.get(), QtResourceBytes(QString::fromLatin1(kLegacyGlyphNamesResource)),
         "the legacy glyph names"},
    };
    for (const auto& c : carried) {
        if (c.Bytes.isEmpty())
            LoadFailed(QStringLiteral("The program carries no data for %1.")
                           .arg(QString::fromLatin1(c.Name)));
        // Runs for empty bytes as well: the failure is recorded, and the component ends up with an
        // empty stream that InitFontData can still read from.
        FillFromBytes(*c.Resource, c.Bytes);
    }

    fPreviewText = std::make_unique<TStringList>();
    fFeatureTags = std::make_unique<TOpenTypeFeatureTagRecList>();
    // Set even when the bundle failed to load, so users find a group without its code pages rather
    // than a null pointer.
    CodePagesResourceGroup = fCodepages.get();
    fUnicodeOMPL = std::make_unique<TUnicodeOMPL>();
    UnicodeOMPL = fUnicodeOMPL.get();
    fUnicodeArabicShaping = std::make_unique<TUnicodeArabicShapingEntries>();
    UnicodeArabicShaping = fUnicodeArabicShaping.get();
    fUnicodeScripts = std::make_unique<TUnicodeScripts>();
    UnicodeScripts = fUnicodeScripts.get();
    fUnicodeNames = std::make_unique<TUnicodeNames>();
    UnicodeNames = fUnicodeNames.get();
    fUnicodeBlocks = std::make_unique<TUnicodeBlocks>();
    UnicodeBlocks = fUnicodeBlocks.get();
    fUnicodePlanes = std::make_unique<TUnicodePlanes>();
    UnicodePlanes = fUnicodePlanes.get();
    fFontVendorList = std::make_unique<TFontVendors>();
    FontVendorList = fFontVendorList.get();
    fAdobeGlyphNames = std::make_unique<TGlyphNames>();
    AdobeGlyphNames = fAdobeGlyphNames.get();
    fLegacyGlyphNameList = std::make_unique<TLegacyGlyphNameList>();
    LegacyGlyphNames = fLegacyGlyphNameList.get();
    fGlyphNames = std::make_unique<TGlyphNames>();
    GlyphNames = fGlyphNames.get();
}

// Keeps the text for LoadErrors() and logs it at once, then returns, so the constructor carries on
// with the next resource.
void TdmGlobalNon::LoadFailed(const QString& aText) {
    fLoadErrors.append(aText);
    TLogCollector::LogError(aText);
}

TdmGlobalNon::~TdmGlobalNon() {
    // Each global is cleared with its object, so nothing reads freed data.
    GlyphNames = nullptr;
    fGlyphNames.reset();
    LegacyGlyphNames = nullptr;
    fLegacyGlyphNameList.reset();
    AdobeGlyphNames = nullptr;
    fAdobeGlyphNames.reset();
    FontVendorList = nullptr;
    fFontVendorList.reset();
    UnicodePlanes = nullptr;
    fUnicodePlanes.reset();
    UnicodeBlocks = nullptr;
    fUnicodeBlocks.reset();
    UnicodeNames = nullptr;
    fUnicodeNames.reset();
    UnicodeScripts = nullptr;
    fUnicodeScripts.reset();
    UnicodeArabicShaping = nullptr;
    fUnicodeArabicShaping.reset();
    UnicodeOMPL = nullptr;
    fUnicodeOMPL.reset();
    fFeatureTags.reset();
    fPreviewText.reset();
    // The group itself is freed only after this body, with the other members. The global is
    // cleared only if it still points at this object's group, so a group set by other code stays
    // in place.
    if (CodePagesResourceGroup == fCodepages.get()) CodePagesResourceGroup = nullptr;
}

// Each lookup writes the shared path before it is used, so no step depends on a path an earlier
// one found. The steps do depend on each other's data: the names, scripts and Adobe list must be
// loaded before glyph names are derived.
void TdmGlobalNon::InitFontData() {
    QString path;
    Guarded([&] {
        if (FindDataFile(QString(), QStringLiteral("preview.txt"), path))
            LoadStringsFromFileUTF8(*fPreviewText, path);
    });
    // The mirrored pairs come from the carried resource alone; no data file is looked up for them.
    Guarded([&] { fUnicodeOMPL->LoadFromStream(Rewound(*fOmpl)); });
    // These files share one guard and have no carried fallback: an exception while loading
    // ArabicShaping.txt also skips the scripts, names, blocks and planes. A file that is merely
    // not found skips just its own load.
    Guarded([&] {
        const QString folder = QStringLiteral("Unicode");
        if (FindDataFile(folder, QStringLiteral("ArabicShaping.txt"), path))
            fUnicodeArabicShaping->LoadFromFile(path);
        if (FindDataFile(folder, QStringLiteral("Scripts.txt"), path))
            fUnicodeScripts->LoadFromFile(path);
        if (FindDataFile(folder, QStringLiteral("UnicodeData.txt"), path))
            fUnicodeNames->LoadFromFile(path);
        if (FindDataFile(folder, QStringLiteral("Blocks.txt"), path)) {
            fUnicodeBlocks->LoadFromFile(path);
            // Needs the character names, so UnicodeData.txt is loaded above. The planes are then
            // built from the finished blocks; without Blocks.txt neither is touched.
            fUnicodeBlocks->CalculateBlockSizes(*fUnicodeNames);
            fUnicodePlanes->FromBlocks(*fUnicodeBlocks);
        }
    });
    // The fallback is used only when no file is found. A file that is found but raises while
    // loading ends the step, and the carried stream is not tried. The same holds for the two
    // glyph-name lists below.
    Guarded([&] {
        if (FindDataFile(QString(), QStringLiteral("vendor.dat"), path))
            fFontVendorList->LoadFromFile(path);
        else
            fFontVendorList->LoadFromStream(Rewound(*fVendors));
    });
    Guarded([&] {
        if (FindDataFile(QString(), QStringLiteral("glyphlist.dat"), path))
            fAdobeGlyphNames->LoadFromFile(path);
        else
            fAdobeGlyphNames->LoadFromStream(Rewound(*fAGLFN));
    });
    Guarded([&] {
        if (FindDataFile(QString(), QStringLiteral("glyphnameslegacy.dat"), path))
            fLegacyGlyphNameList->LoadFromFile(path);
        else
            fLegacyGlyphNameList->LoadFromStream(Rewound(*fLegacyGlyphNames));
    });
    // Derives a name for every character in the Unicode name list. A character without a script
    // entry is passed an empty script name, so WordName removes nothing from its words; a
    // character with no usable name gets no entry in fGlyphNames.
    Guarded([&] {
        for (const TUnicodeMapping* record : *fUnicodeNames) {
            const TUnicodeScript* script = fUnicodeScripts->GetScriptBlock(record->UnicodeValue);
            const QString name =
                DerivedGlyphName(record->UnicodeValue, record->UnicodeName,
                                 script ? script->Name : QString(), fAdobeGlyphNames.get());
            if (!name.isEmpty()) fGlyphNames->AddName(record->UnicodeValue, name, false);
        }
    });
    // Comes after the derived names, so that the file's entries are applied on top of them.
    Guarded([&] {
        if (FindDataFile(QString(), QStringLiteral("glyphnamesnew.dat"), path))
            fGlyphNames->OverrideFromFile(path);
    });
    // Comes last, when derived names and overrides are both in, so that the sorted order and the
    // search data cover the whole list.
    Guarded([&] {
        fGlyphNames->SortByCodepoint();
        fGlyphNames->PrepareSearches();
    });
}

void TdmGlobalNon::SaveSettings() {
    // The preview text starts empty, so InitFontData must have run, or the text been set through
    // PreviewText(), before this is called; otherwise the file found is overwritten with an empty
    // list.
    Guarded([&] {
        QString path;
        if (FindDataFile(QString(), QStringLiteral("preview.txt"), path))
            SaveStringsToFileUTF8(*fPreviewText, path);
    });
}

// --- Glyph names from Unicode names ------------------------------------------------------

namespace {

struct TFixedName {
    int32_t Codepoint;
    const char* Name;
};

// Searched before any other source, so an entry here wins even over the Adobe list, as for U+00A0.
// Its rows need no order. Without its row, U+1E9E LATIN CAPITAL LETTER SHARP S would go through
// WordName and come out as "Sharps" instead of "Germandbls".
constexpr TFixedName kFixedNames[] = {
    {0x002D, "hyphenminus"},
    {0x0294, "glottalstopcaseless"},
    {0xA7AE, "ismallcapitalafrican"},
    {0x1F48D, "diamondring"},
    {0x033D, "xabovecomb"},
    {0x200C, "zwnj"},
    {0x200D, "zwj"},
    {0x1ECA0, "indicsiyaqlakhmark"},
    {0x1F313, "firstquartermoonsymbol"},
    {0x1F317, "lastquartermoonsymbol"},
    {0x1F6BC, "babysymbol"},
    {0x00A0, "nbspace"},
    {0x0307, "dotaccentcomb"},
    {0x0326, "commaaccentcomb"},
    {0x1E9E, "Germandbls"},
    {0x2120, "servicemark"},
    {0x0149, "napostrophe"},
    {0x201F, "quotedblreversed"},
    {0x2122, "trademark"},
    {0x212E, "estimated"},
    {0x2183, "Onehundredreversedromannumeral"},
    {0x00AB, "guillemetleft"},
    {0x00BB, "guillemetright"},
    // Letters with strokes whose usual names are neither "bar" nor "slash".
    {0x0110, "Dcroat"},
    {0x0111, "dcroat"},
    {0x023E, "Tslash"},
    {0x2C66, "tslash"},
    {0xA744, "Kbarslash"},
    {0xA745, "kbarslash"},
};

// Diacritic names as glyph names spell them; other words are lower-cased.
constexpr struct {
    // Must be upper case with single spaces, because it is matched against the upper-cased Unicode
    // name as whole words.
    const char* Words;
    const char* Name;
} kDiacritics[] = {
    {"DOUBLE ACUTE", "hungarumlaut"}, {"DOT ABOVE", "dotaccent"}, {"RING ABOVE", "ring"},
    {"COMMA BELOW", "commaaccent"},   {"DIAERESIS", "dieresis"},  {"HOOK ABOVE", "hookabove"},
};

// The word counts as a form only when FORM follows it directly; elsewhere it is an ordinary word
// of the name.
constexpr struct {
    const char* Word;
    const char* Suffix;
} kForms[] = {{"INITIAL", ".init"}, {"MEDIAL", ".medi"}, {"FINAL", ".fina"}, {"ISOLATED", ".isol"}};

// Keeps ASCII letters and digits only, so hyphens, spaces and accented letters vanish from glyph
// names.
QString AlphaNumeric(const QString& aText) {
    QString result;
    for (const QChar c : aText)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            result.append(c);
    return result;
}

// Joins all words in lower case, then shortens two long beginnings. EARTH GLOBE EUROPE-AFRICA
// becomes "earthglobeeuropeafrica" and then "globeeuropeafrica"; EMOJI MODIFIER FITZPATRICK
// TYPE-1-2 becomes "em12". A final SYMBOL is dropped unless it is the only word.
QString PictographName(QStringList aWords) {
    if (aWords.size() > 1 && aWords.last() == QLatin1String("SYMBOL")) aWords.removeLast();
    QString name = AlphaNumeric(aWords.join(QString()).toLower());
    name.replace(QLatin1String("earthglobe"), QLatin1String("globe"));
    name.replace(QLatin1String("emojimodifierfitzpatricktype"), QLatin1String("em"));
    return name;
}

// Builds a name as base letter, remaining words and form suffix. LATIN CAPITAL LETTER A WITH RING
// ABOVE AND ACUTE, script Latin, loses LATIN, has RING ABOVE turned into RING, takes "A" as base
// and "ringacute" as rest, and gives "Aringacute". aUnicodeName must already be upper case.
QString WordName(const QString& aUnicodeName, const QString& aScriptName) {
    // The spaces at both ends let the first and last words match as whole words too, so a script
    // or diacritic is never cut out of a longer word.
    QString text = u' ' + aUnicodeName + u' ';
    if (!aScriptName.isEmpty()) {
        const QString script = u' ' + aScriptName.toUpper() + u' ';
        const qsizetype at = text.indexOf(script);
        if (at >= 0) text.replace(at, script.size(), u' ');
    }
    // Done before the split because some diacritics are two words. The replacement is upper-cased
    // to look like any other word; the loop lowers it again.
    for (const auto& diacritic : kDiacritics)
        text.replace(u' ' + QLatin1String(diacritic.Words) + u' ',
                     u' ' + QString::fromLatin1(diacritic.Name).toUpper() + u' ');
    QStringList words = text.split(u' ', Qt::SkipEmptyParts);

    enum { caseNone, caseCapital, caseSmall } letterCase = caseNone;
    QString base;
    QString rest;
    QString suffix;
    bool afterWith = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word == QLatin1String("CAPITAL")) {
            letterCase = caseCapital;
            continue;
        }
        if (word == QLatin1String("SMALL")) {
            letterCase = caseSmall;
            continue;
        }
        if (word == QLatin1String("LETTER") || word == QLatin1String("AND")) continue;
        if (word == QLatin1String("WITH")) {
            afterWith = true;
            continue;
        }
        // ARABIC LETTER BEH INITIAL FORM, script Arabic, gives "beh.init": the form word sets the
        // suffix, and the extra step of i passes over FORM.
        bool isForm = false;
        for (const auto& form : kForms)
            if (word == QLatin1String(form.Word) && i + 1 < words.size() &&
                words[i + 1] == QLatin1String("FORM")) {
                suffix = QLatin1String(form.Suffix);
                isForm = true;
            }
        if (isForm) {
            ++i;
            continue;
        }
        // Only the first word after CAPITAL or SMALL, and before any WITH, becomes the base.
        // Scripts without case never set one, so all their words go to the rest in lower case.
        if (base.isEmpty() && !afterWith && letterCase != caseNone) {
            base = word.toLower();
            if (letterCase == caseCapital) base[0] = base[0].toUpper();
            continue;
        }
        if (word == QLatin1String("STROKE")) {
            // A diagonal stroke through round or upright letters is a slash,
            // elsewhere a bar (Lslash, Oslash, but Hbar, Tbar).
            const QString letter = base.toLower();
            rest += (letter == QLatin1String("l") || letter == QLatin1String("o"))
                        ? QLatin1String("slash")
                        : QLatin1String("bar");
            continue;
        }
        rest += word.toLower();
    }
    // The suffix is added after the filtering, which would remove its dot. A glyph name may not
    // begin with a digit, so such a result is given up, as is one where nothing but the form was
    // left.
    const QString name = AlphaNumeric(base + rest);
    if (name.isEmpty() || name[0].isDigit()) return QString();
    return name + suffix;
}

}  // namespace

QString DerivedGlyphName(int32_t aCodepoint, const QString& aUnicodeName,
                         const QString& aScriptName, const TGlyphNames* aAdobeGlyphNames) {
    // The order of the tests is the order of precedence: fixed names, then the Adobe list for its
    // two ranges, then names built from words. Inside those ranges a character the list does not
    // name gets no derived name instead.
    for (const TFixedName& fixed : kFixedNames)
        if (fixed.Codepoint == aCodepoint) return QString::fromLatin1(fixed.Name);
    if ((aCodepoint >= 0x0000 && aCodepoint <= 0x00FF) ||
        (aCodepoint >= 0x2000 && aCodepoint <= 0x206F))
        return aAdobeGlyphNames ? aAdobeGlyphNames->GetGlyphName(aCodepoint) : QString();
    // UnicodeData.txt writes controls and range ends in angle brackets, such as "<control>", which
    // is no character name to build from.
    if (aUnicodeName.contains(u'>') || aUnicodeName.isEmpty()) return QString();
    // WordName and PictographName compare against upper-case words, so the case is settled once
    // here.
    const QString upper = aUnicodeName.toUpper();
    if (aCodepoint >= 0x1F300 && aCodepoint <= 0x1F6FF)
        return PictographName(upper.split(u' ', Qt::SkipEmptyParts));
    return WordName(upper, aScriptName);
}

}  // namespace qm
