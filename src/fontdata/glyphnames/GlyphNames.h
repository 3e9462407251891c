#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "fontdata/types/GlyphModel.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;

class TGlyphName {
public:
    TGlyphName(int32_t aCodepoint, const QString& aGlyphName)
        : Codepoint(aCodepoint), GlyphName(aGlyphName) {}
    int32_t Codepoint;
    QString GlyphName;
};

using TGlyphNameList = TObjectList<TGlyphName>;

// A code point to glyph name list. Several entries may share a code point or a name;
// every lookup takes the first match.
//
// Text form (files, resources): one "code point;name" per line, the code point in
// hexadecimal without prefix, further ";" fields ignored; a line whose first field is
// empty or begins with "#" is a comment.
class TGlyphNames {
public:
    TGlyphNames();
    ~TGlyphNames();
    TGlyphNames(const TGlyphNames&) = delete;
    TGlyphNames& operator=(const TGlyphNames&) = delete;

    void Clear();
    qsizetype Count() const { return fGlyphNames.Count(); }
    bool SortedByCodepoint() const { return fSortedByCodepoint; }

    // With aOverride an existing entry of the code point takes the new name; otherwise
    // (or when there is none) an entry is appended.
    void AddName(int32_t aCodepoint, const QString& aName, bool aOverride);
    TGlyphName* GetItem(qsizetype aIndex) const;
    // The first entry of the code point, nullptr when none.
    TGlyphName* GetItemByCodepoint(int32_t aCodepoint) const;
    // The name of the first entry of aCodepoint, empty when none. Naming a
    // font asks this for each of its glyphs.
    QString GetGlyphName(int32_t aCodepoint) const;
    // GetGlyphName, or for a code point without entry the generated name: "uni" and
    // four hexadecimal digits in the BMP, "u" and five or six above it; empty for a
    // value that is not a Unicode scalar value.
    QString GetGlyphNameEx(int32_t aCodepoint) const;
    // Exact (case-sensitive) name search; -1 when none.
    int32_t GetUnicodeValueBasic(const QString& aGlyphName) const;
    // GetUnicodeValueBasic, then ParseCodepointText.
    int32_t GetUnicodeValue(const QString& aName) const;

    // File text is decoded by its byte-order mark, else as Windows-1252; a file that
    // cannot be read leaves the list empty.
    void LoadFromFile(const QString& aFileName);
    // The stream's text as UTF-8.
    void LoadFromStream(TStream& aStream);
    // Keeps the entries and replaces the names of code points the UTF-8 file names.
    void OverrideFromFile(const QString& aFileName);
    void LoadFromText(const QString& aText, bool aOverride);

    void SortByCodepoint();
    void SortByGlyphName();
    // Builds now what the first code point search after a change builds (a
    // copy of every name): a list loaded once, at start, need not make the
    // first font named wait for it.
    void PrepareSearches() const { Codepoints(); }

    void SaveToFile(const QString& aFileName);
    void SaveDupesToFile(const QString& aFileName);
    int32_t SearchPartOfName(const QString& aText, bool aMatchCase, bool aBackwards, bool aWhole,
                             int32_t aCodepoint) const;

private:
    void ParseLine(const QString& aLine, bool aOverride);
    // Every change of the entries or their order calls this.
    void NamesChanged() {
        fByNameReady.store(false, std::memory_order_relaxed);
        fCodepointsReady.store(false, std::memory_order_relaxed);
    }
    // The entries' code points in list order, built by the first search after a change.
    const std::vector<int32_t>& Codepoints() const;
    void BuildPageStarts() const;
    // The index of the first entry of aCodepoint, -1 when none.
    qsizetype IndexOfCodepoint(int32_t aCodepoint) const;

    TGlyphNameList fGlyphNames;
    bool fSortedByCodepoint = false;
    // Name searches (glyph naming asks thousands per font) go through a hash
    // of each name's first entry, built by the first search after a change.
    // Several threads search the process-wide lists.
    mutable std::mutex fByNameLock;
    mutable std::atomic<bool> fByNameReady{false};
    mutable QHash<QString, int32_t> fByName;
    // The code point searches (one per glyph of a font being named) read this
    // copy beside the list: a search step is then one array read instead of an
    // entry fetched from wherever it lies.
    mutable std::mutex fCodepointsLock;
    mutable std::atomic<bool> fCodepointsReady{false};
    mutable std::vector<int32_t> fCodepoints;
    // With the list sorted by code point, where the entries of each page of
    // 256 code points start, and after the last page the entry count: a
    // search then halves one page's entries only. Built with fCodepoints.
    mutable std::vector<uint32_t> fPageStarts;
    // Copies of the entries' names in list order, built with fCodepoints. Made
    // one after another, their texts lie side by side: neighbouring code
    // points share cache lines, where the entries' own strings lie wherever
    // they were made.
    mutable std::vector<QString> fNames;
};

class TLegacyGlyphName {
public:
    TLegacyGlyphName(const QString& aNew, const QString& aOld)
        : GlyphNameNew(aNew), GlyphNameOld(aOld) {}
    QString GlyphNameNew;
    QString GlyphNameOld;
};

// Pairs of a current glyph name and the older name it replaces; text lines "new;old".
class TLegacyGlyphNameList : public TObjectList<TLegacyGlyphName> {
public:
    void LoadFromFile(const QString& aFileName);
    void LoadFromStream(TStream& aStream);
    void LoadFromText(const QString& aText);
    QString GetNewGlyphName(const QString& aOldGlyphName) const;
};

// Process-wide lists, owned by the global font-data module; each may be absent.
extern TGlyphNames* AdobeGlyphNames;  // Adobe Glyph List For New Fonts
extern TGlyphNames* GlyphNames;       // names for every character
extern TLegacyGlyphNameList* LegacyGlyphNames;

// Glyph-name lists the program carries (Qt resources, one entry a line as above).
inline constexpr const char* kAGLFNResource = ":/glyphnames/aglfn.txt";
inline constexpr const char* kAdobeGlyphListResource = ":/glyphnames/glyphlist.txt";
// Loads one of them; False when the resource is missing.
bool LoadGlyphNamesResource(TGlyphNames& aList, const QString& aResource);
// The legacy names of the Adobe list with the names for new fonts that replace
// them, in the legacy list's text form (lines "new;old").
inline constexpr const char* kLegacyGlyphNamesResource = ":/glyphnames/glyphnameslegacy.txt";
// The copyright and licence notice the three carried lists come under (Adobe's
// two lists and the legacy list drawn from them), as plain text lines; empty
// when the list is missing. Copies of the program must carry it.
QString CarriedGlyphListsNotice();

QString GlyphNameForCodepoint(int32_t aCodepoint);
int32_t CodepointForGlyphName(const QString& aName);
QString NewGlyphNameFromLegacy(const QString& aName);
QString DefaultGlyphName(int32_t aCodepoint);
QString DefaultGlyphNameEx(int32_t aCodepoint, const QString& aFallback);
bool GlyphNameToCodepoints(const QString& aName, QList<int32_t>& aList);
int32_t GlyphNameToCodepoint(const QString& aName);

bool IsValidCodepoint(int64_t v);
bool IsNonCharacterCodepoint(int64_t v);
int32_t ParseCodepointText(const QString& aText);

QString ValidPostScriptGlyphName(const QString& aName);
QString ToASCII(const QString& aText);
QString ValidPostScriptName(const QString& aText);
QString RemoveHyphens(const QString& aText);
QString MakePostScriptFontName(const QString& aFamily, const QString& aStyle);

QString AppendSubfamilyStyle(const QString& aFamily, TFontSubfamilyStyle aStyle);
void SplitStyleName(const QString& aFullName, bool aWithBold, QString& aFamily, QString& aStyle);
QString WeightClassToName(int32_t aWeight);
int32_t WeightClassToPanoseWeight(int32_t aWeight);
int32_t WidthPercentToWidthClass(float aPercent);
double WidthClassToPercent(int32_t aClass);
QString GlyphTypeToString(int32_t aType);

}  // namespace qm
