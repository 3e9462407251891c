#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace qm {

class TFontVendors;
class TGlyphNames;
class TLegacyGlyphNameList;
class TOpenTypeFeatureTagRecList;
class TStringList;
class TUnicodeArabicShapingEntries;
class TUnicodeBlocks;
class TUnicodeNames;
class TUnicodeOMPL;
class TUnicodePlanes;
class TUnicodeScripts;
class TorvResourceGroupInline;
class TorvResourceInline;

// The owner of the process-wide font data. Creating it (on the main thread, once,
// at start) creates every global data object empty and points the globals at
// them, and loads the resources it carries: the code-page bundle, which becomes
// CodePagesResourceGroup, and the fall-back texts of InitFontData. Destroying it
// frees the objects and clears the globals. The program's start then fills
// only the Unicode data (FillUnicodeDataFromResources: names, scripts, joining
// types, blocks and planes, mirrored pairs); InitFontData (with the glyph-name
// lists and the vendors) and SaveSettings are offered but not part of it.
class TdmGlobalNon {
public:
    TdmGlobalNon();
    ~TdmGlobalNon();
    TdmGlobalNon(const TdmGlobalNon&) = delete;
    TdmGlobalNon& operator=(const TdmGlobalNon&) = delete;

    TorvResourceGroupInline& orvrgiCodepages() { return *fCodepages; }
    TorvResourceInline& riVendors() { return *fVendors; }
    TorvResourceInline& riOmpl() { return *fOmpl; }
    TorvResourceInline& orvRIAGLFN() { return *fAGLFN; }
    TorvResourceInline& riLegacyGlyphNames() { return *fLegacyGlyphNames; }

    TStringList& PreviewText() { return *fPreviewText; }
    TOpenTypeFeatureTagRecList& FeatureTags() { return *fFeatureTags; }

    // Fills the global objects from the data files found by the data-file lookup
    // (the user's settings folder, then the program's folder), falling back on the
    // carried resources. Every step is guarded on its own: a missing or broken
    // file leaves its object empty or with the resource's data. Never raises.
    void InitFontData();
    // The carried resources that could not be loaded at creation, one line
    // each (each is logged too); empty when all loaded.
    const QStringList& LoadErrors() const { return fLoadErrors; }

    // Writes the preview text back to the "preview.txt" the lookup finds, as UTF-8
    // without byte-order mark; nothing when there is none. Never raises.
    void SaveSettings();

private:
    void LoadFailed(const QString& aText);

    QStringList fLoadErrors;
    std::unique_ptr<TorvResourceGroupInline> fCodepages;
    std::unique_ptr<TorvResourceInline> fVendors;
    std::unique_ptr<TorvResourceInline> fOmpl;
    std::unique_ptr<TorvResourceInline> fAGLFN;
    std::unique_ptr<TorvResourceInline> fLegacyGlyphNames;

    std::unique_ptr<TStringList> fPreviewText;
    std::unique_ptr<TOpenTypeFeatureTagRecList> fFeatureTags;
    std::unique_ptr<TUnicodeOMPL> fUnicodeOMPL;
    std::unique_ptr<TUnicodeArabicShapingEntries> fUnicodeArabicShaping;
    std::unique_ptr<TUnicodeScripts> fUnicodeScripts;
    std::unique_ptr<TUnicodeNames> fUnicodeNames;
    std::unique_ptr<TUnicodeBlocks> fUnicodeBlocks;
    std::unique_ptr<TUnicodePlanes> fUnicodePlanes;
    std::unique_ptr<TFontVendors> fFontVendorList;
    std::unique_ptr<TGlyphNames> fAdobeGlyphNames;
    std::unique_ptr<TLegacyGlyphNameList> fLegacyGlyphNameList;
    std::unique_ptr<TGlyphNames> fGlyphNames;
};

// The glyph name InitFontData gives a character from its Unicode name: a fixed
// name for a few characters; the Adobe glyph list's name in U+0000..U+00FF and
// U+2000..U+206F; else a name built from the words of the Unicode name without
// its script name (aScriptName). Empty when there is none (controls, ranges, or
// nothing usable left).
QString DerivedGlyphName(int32_t aCodepoint, const QString& aUnicodeName,
                         const QString& aScriptName, const TGlyphNames* aAdobeGlyphNames);

}  // namespace qm
