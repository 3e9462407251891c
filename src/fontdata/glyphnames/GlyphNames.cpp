/*
 * Keeps lists that pair code points with glyph names, loads them from semicolon-separated text and
 * looks names up in both directions. Loading runs from bytes through DecodeText, SplitLines and
 * ParseLine to AddName; lookups by code point use a binary search once SortByCodepoint has run,
 * over copies built on first use. A second, simpler list maps old glyph names to new ones. Free
 * functions consult the global lists, which may be null, and GlyphNameToCodepoints also reads code
 * points spelled in names such as uni0041. The rest forms PostScript names and converts style,
 * weight and width values.
 */
#include "fontdata/glyphnames/GlyphNames.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/Encoding.h"
#include "rtl/SaveFileCommit.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

// Q_INIT_RESOURCE must not be used inside a namespace, so this wrapper stands before qm opens. It
// has to run before a path of the resource is opened.
static void InitGlyphNamesResource() {
    Q_INIT_RESOURCE(glyphnames);
}

namespace qm {

TGlyphNames* AdobeGlyphNames = nullptr;
TGlyphNames* GlyphNames = nullptr;
TLegacyGlyphNameList* LegacyGlyphNames = nullptr;

namespace {

// Text by its byte-order mark; without one as UTF-8 or as the 8-bit code page.
QString DecodeText(const QByteArray& aBytes, bool aUtf8Default) {
    if (auto encoding = QStringConverter::encodingForData(aBytes)) {
        QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
        return decoder.decode(aBytes);
    }
    // The default differs by caller: LoadFromFile asks for the code page, LoadFromStream and
    // OverrideFromFile for UTF-8.
    return aUtf8Default ? QString::fromUtf8(aBytes) : DecodeWindows1252(aBytes);
}

QStringList SplitLines(const QString& aText) {
    QString text = aText;
    // The pairs go first; otherwise each "\r\n" would turn into two breaks and add an empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A break at the end of the text leaves one empty piece. Only that one is removed, so blank
    // lines before it stay.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool ReadFileBytes(const QString& aFileName, QByteArray& aBytes) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    aBytes = file.readAll();
    return true;
}

bool TryHex(const QString& aText, int32_t& aValue) {
    // TryStrToInt takes a leading "$" as the mark of a hexadecimal number, as in Pascal.
    return TryStrToInt(QLatin1Char('$') + aText, aValue);
}

bool WriteLines(const QString& aFileName, const QStringList& aLines) {
    // QSaveFile writes to a temporary file and replaces the target on commit, so an existing file
    // keeps its content until then.
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    for (const QString& line : aLines)
        file.write((line + QLatin1String("\r\n")).toUtf8());
    return CommitSaveFile(file);
}

QString EntryLine(const TGlyphName* aEntry) {
    // Both values go into one arg call, so a "%1" inside a glyph name is not taken for a place to
    // fill. Code point 0x41 named "A" gives "0041;A"; longer values keep all their digits.
    return QStringLiteral("%1;%2").arg(
        QString::number(aEntry->Codepoint, 16).rightJustified(4, QLatin1Char('0')),
        aEntry->GlyphName);
}

}  // namespace

// --- TGlyphNames --------------------------------------------------------------------------

TGlyphNames::TGlyphNames() = default;
TGlyphNames::~TGlyphNames() = default;

void TGlyphNames::Clear() {
    fGlyphNames.Clear();
    NamesChanged();
}

// Overriding renames the first entry of the code point and keeps its place. Without aOverride, or
// when no entry has the code point, a new entry is appended, so one code point can carry several
// names.
void TGlyphNames::AddName(int32_t aCodepoint, const QString& aName, bool aOverride) {
    NamesChanged();
    if (aOverride) {
        for (TGlyphName* entry : fGlyphNames) {
            if (entry->Codepoint == aCodepoint) {
                entry->GlyphName = aName;
                return;
            }
        }
    }
    // An entry appended out of order ends the sorted lookups: they would miss it.
    if (fSortedByCodepoint && fGlyphNames.Count() > 0 &&
        fGlyphNames[fGlyphNames.Count() - 1]->Codepoint > aCodepoint)
        fSortedByCodepoint = false;
    fGlyphNames.Add(std::make_unique<TGlyphName>(aCodepoint, aName));
}

// Hands out the list's own entry. A name changed through it does not reach fNames or fByName until
// they are built again.
TGlyphName* TGlyphNames::GetItem(qsizetype aIndex) const {
    return fGlyphNames.Items(aIndex);
}

const std::vector<int32_t>& TGlyphNames::Codepoints() const {
    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // filled vectors and takes no lock. The second test, under the lock, keeps a thread that
    // waited from building them again. The lock covers only the building, so the list must not
    // change during lookups.
    if (!fCodepointsReady.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(fCodepointsLock);
        if (!fCodepointsReady.load(std::memory_order_relaxed)) {
            fCodepoints.clear();
            fCodepoints.reserve(size_t(fGlyphNames.Count()));
            fNames.clear();
            fNames.reserve(size_t(fGlyphNames.Count()));
            for (const TGlyphName* entry : fGlyphNames) {
                fCodepoints.push_back(entry->Codepoint);
                // A copy of the text, not a share of the entry's string.
                fNames.emplace_back(entry->GlyphName.constData(), entry->GlyphName.size());
            }
            BuildPageStarts();
            fCodepointsReady.store(true, std::memory_order_release);
        }
    }
    return fCodepoints;
}

// Splits the sorted code points into pages of 256; fPageStarts[p] is the index of the first entry
// on page p or later. For 41, 42, 100 and 3A9 (hex) the table is 0, 2, 3, 3, 4. The extra last
// element gives the end of the last page.
void TGlyphNames::BuildPageStarts() const {
    fPageStarts.clear();
    if (!fSortedByCodepoint || fCodepoints.empty()) return;
    // These checks keep the shift and the table size within bounds. When one fails the table stays
    // empty and IndexOfCodepoint searches the whole list.
    if (fCodepoints.front() < 0 || fCodepoints.back() > 0x10FFFF ||
        !std::is_sorted(fCodepoints.begin(), fCodepoints.end()))
        return;
    const size_t pages = size_t(fCodepoints.back() >> 8) + 1;
    fPageStarts.resize(pages + 1);
    size_t index = 0;
    for (size_t page = 0; page <= pages; ++page) {
        while (index < fCodepoints.size() && size_t(fCodepoints[index] >> 8) < page)
            ++index;
        fPageStarts[page] = uint32_t(index);
    }
}

qsizetype TGlyphNames::IndexOfCodepoint(int32_t aCodepoint) const {
    const std::vector<int32_t>& codepoints = Codepoints();
    if (fSortedByCodepoint) {
        // Lower bound: of several entries of one code point the first is the answer.
        qsizetype lo = 0;
        qsizetype hi = qsizetype(codepoints.size());
        // Every entry before the code point's page is smaller, every entry
        // after it larger.
        if (aCodepoint >= 0 && size_t(aCodepoint >> 8) + 1 < fPageStarts.size()) {
            lo = qsizetype(fPageStarts[size_t(aCodepoint >> 8)]);
            hi = qsizetype(fPageStarts[size_t(aCodepoint >> 8) + 1]);
        }
        // With entries 41, 42, 100 and 3A9 (hex), a search for 100 starts with lo 2 and hi 3 and
        // needs one step. A code point past the last page keeps the full bounds and ends at -1.
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (codepoints[size_t(mid)] < aCodepoint) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        // On a page without entries lo equals hi from the start, and the entry at lo belongs to a
        // later page, so the comparison is needed to turn it down.
        if (lo < qsizetype(codepoints.size()) && codepoints[size_t(lo)] == aCodepoint) return lo;
        return -1;
    }
    const auto found = std::find(codepoints.begin(), codepoints.end(), aCodepoint);
    return found != codepoints.end() ? qsizetype(found - codepoints.begin()) : -1;
}

// The index found in fCodepoints fits fGlyphNames because the copies were made in list order. The
// entry stays owned by the list; nullptr means the code point is not listed.
TGlyphName* TGlyphNames::GetItemByCodepoint(int32_t aCodepoint) const {
    if (fSortedByCodepoint) {
        const qsizetype index = IndexOfCodepoint(aCodepoint);
        return index >= 0 ? fGlyphNames[index] : nullptr;
    }
    // An unsorted list (one being filled) is searched without building the copies.
    for (TGlyphName* entry : fGlyphNames) {
        if (entry->Codepoint == aCodepoint) return entry;
    }
    return nullptr;
}

QString TGlyphNames::GetGlyphName(int32_t aCodepoint) const {
    if (fSortedByCodepoint) {
        // This call must come before fNames is read: it builds fNames together with fCodepoints,
        // under the same indexes.
        const qsizetype index = IndexOfCodepoint(aCodepoint);
        return index >= 0 ? fNames[size_t(index)] : QString();
    }
    const TGlyphName* entry = GetItemByCodepoint(aCodepoint);
    return entry != nullptr ? entry->GlyphName : QString();
}

// A code point without a listed name gets one made from its value: E000 gives "uniE000", 1F600
// gives "u1F600". Surrogates and values past 10FFFF give an empty string.
QString TGlyphNames::GetGlyphNameEx(int32_t aCodepoint) const {
    QString result = GetGlyphName(aCodepoint);
    if (result.isEmpty() && IsValidCodepoint(aCodepoint)) {
        result = aCodepoint <= 0xFFFF ? QLatin1String("uni") + IntToHex(aCodepoint, 4)
                                      : QLatin1String("u") + IntToHex(aCodepoint, 5);
    }
    return result;
}

// Works in any order of the list, through a hash with its own flag and lock, so it does not wait
// for the code point copies. The match is exact in case, and an unknown name gives -1.
int32_t TGlyphNames::GetUnicodeValueBasic(const QString& aGlyphName) const {
    if (!fByNameReady.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(fByNameLock);
        if (!fByNameReady.load(std::memory_order_relaxed)) {
            fByName.clear();
            fByName.reserve(fGlyphNames.Count());
            // A name listed twice stands for its first code point. Filled from
            // the end, the first entry of a name is inserted last and stays:
            // one hash per entry, where asking first took two.
            for (qsizetype i = fGlyphNames.Count() - 1; i >= 0; --i) {
                const TGlyphName* entry = fGlyphNames[size_t(i)];
                fByName.insert(entry->GlyphName, entry->Codepoint);
            }
            fByNameReady.store(true, std::memory_order_release);
        }
    }
    return fByName.value(aGlyphName, -1);
}

// Listed names win; only an unknown one is read as a number or a "uni" or "u" form.
int32_t TGlyphNames::GetUnicodeValue(const QString& aName) const {
    const int32_t result = GetUnicodeValueBasic(aName);
    return result != -1 ? result : ParseCodepointText(aName);
}

// Reads "0041;A" as code point 0x41 with the name "A"; fields after the second are not used. Lines
// with an empty first field, a "#" at the start or no hexadecimal number are skipped.
void TGlyphNames::ParseLine(const QString& aLine, bool aOverride) {
    QString rest = aLine;
    QString field;
    ExtractToken(rest, QStringLiteral(";"), field);
    if (field.isEmpty() || field.startsWith(QLatin1Char('#'))) return;
    int32_t codepoint = -1;
    if (!TryHex(field, codepoint)) codepoint = -1;
    if (codepoint < 0) return;
    QString name;
    ExtractToken(rest, QStringLiteral(";"), name);
    AddName(codepoint, name, aOverride);
}

void TGlyphNames::LoadFromText(const QString& aText, bool aOverride) {
    for (const QString& line : SplitLines(aText))
        ParseLine(line, aOverride);
    // The flag is dropped even if the lines came in order. SortByCodepoint returns early while it
    // is set, so it has to be false for the next sort to take place.
    fSortedByCodepoint = false;
}

void TGlyphNames::LoadFromFile(const QString& aFileName) {
    Clear();
    QByteArray bytes;
    if (ReadFileBytes(aFileName, bytes)) LoadFromText(DecodeText(bytes, false), false);
    // Also reached when the file could not be read, which leaves an empty list.
    fSortedByCodepoint = false;
}

void TGlyphNames::LoadFromStream(TStream& aStream) {
    Clear();
    LoadFromText(DecodeText(aStream.ReadAll(), true), false);
}

// The list is not cleared: known code points are renamed, new ones appended. If the file cannot be
// opened, nothing changes; otherwise the list counts as unsorted afterwards.
void TGlyphNames::OverrideFromFile(const QString& aFileName) {
    QByteArray bytes;
    if (ReadFileBytes(aFileName, bytes)) LoadFromText(DecodeText(bytes, true), true);
}

void TGlyphNames::SortByCodepoint() {
    if (fSortedByCodepoint) return;
    fGlyphNames.Sort(
        [](const TGlyphName* a, const TGlyphName* b) { return a->Codepoint < b->Codepoint; });
    fSortedByCodepoint = true;
    // Entries have moved, so copies made in the old order would pair indexes with the wrong
    // entries.
    NamesChanged();
}

void TGlyphNames::SortByGlyphName() {
    fGlyphNames.Sort([](const TGlyphName* a, const TGlyphName* b) {
        return CompareStr(a->GlyphName, b->GlyphName) < 0;
    });
    // Binary search by code point would fail in name order; until SortByCodepoint runs, lookups
    // walk the list.
    fSortedByCodepoint = false;
    NamesChanged();
}

// Sorts the list itself, not a copy, so indexes held by a caller may point to other entries
// afterwards. The heading lines start with "#", which ParseLine skips when the file is loaded
// again.
void TGlyphNames::SaveToFile(const QString& aFileName) {
    SortByCodepoint();
    QStringList lines = {
        QStringLiteral("# Unicode - Postscript Name mapping"),
        QStringLiteral("# Based on Adobe Glyph List For New Fonts v1.1 located at"),
        QStringLiteral("# https://github.com/adobe-type-tools/agl-aglfn")};
    for (const TGlyphName* entry : fGlyphNames)
        lines << EntryLine(entry);
    WriteLines(aFileName, lines);
}

// Sorting by name brings equal names together, so comparing neighbours finds them. The list stays
// in name order afterwards. With fewer than two entries no file is written.
void TGlyphNames::SaveDupesToFile(const QString& aFileName) {
    if (Count() <= 1) return;
    SortByGlyphName();
    QStringList lines;
    for (qsizetype i = 1; i < Count(); ++i) {
        if (fGlyphNames[i - 1]->GlyphName == fGlyphNames[i]->GlyphName) {
            // A name listed three times forms two pairs, so its middle entry is written twice.
            lines << EntryLine(fGlyphNames[i - 1]) << EntryLine(fGlyphNames[i]);
        }
    }
    if (lines.isEmpty()) lines << QStringLiteral("No dupes!");
    WriteLines(aFileName, lines);
}

// Finds the next hit after aCodepoint, or before it when going backwards, and returns its code
// point or -1. The first hit in list order is returned, which is the nearest one only while the
// list is sorted by code point.
int32_t TGlyphNames::SearchPartOfName(const QString& aText, bool aMatchCase, bool aBackwards,
                                      bool aWhole, int32_t aCodepoint) const {
    const QString wanted = aMatchCase ? aText : UpperCase(aText);
    auto matches = [&](const TGlyphName* entry) {
        const QString name = aMatchCase ? entry->GlyphName : UpperCase(entry->GlyphName);
        if (!(aWhole ? name == wanted : name.contains(wanted))) return false;
        // The comparison is strict, so passing the last hit back in moves on instead of finding it
        // again.
        return aBackwards ? entry->Codepoint < aCodepoint : entry->Codepoint > aCodepoint;
    };
    if (aBackwards) {
        for (qsizetype i = Count() - 1; i >= 0; --i) {
            if (matches(fGlyphNames[i])) return fGlyphNames[i]->Codepoint;
        }
    } else {
        for (const TGlyphName* entry : fGlyphNames) {
            if (matches(entry)) return entry->Codepoint;
        }
    }
    return -1;
}

// On false aList is untouched, since it is cleared only after the bytes were read. After a load it
// is unsorted, and the caller has to sort it for fast lookups.
bool LoadGlyphNamesResource(TGlyphNames& aList, const QString& aResource) {
    InitGlyphNamesResource();
    QByteArray bytes;
    if (!ReadFileBytes(aResource, bytes)) return false;
    TBytesStream stream(bytes);
    aList.LoadFromStream(stream);
    return true;
}

QString CarriedGlyphListsNotice() {
    InitGlyphNamesResource();
    QByteArray bytes;
    if (!ReadFileBytes(QString::fromLatin1(kAGLFNResource), bytes)) return QString();
    // The notice is the comment block between the first two rules of dashes.
    const QLatin1StringView rule("# ---");
    QStringList notice;
    bool inside = false;
    for (const QString& line : SplitLines(QString::fromUtf8(bytes))) {
        if (!line.startsWith(u'#')) break;
        if (line.startsWith(rule)) {
            if (inside) break;
            inside = true;
            continue;
        }
        // "# text" loses two characters, a bare "#" one, so empty comment lines stay as blank
        // lines in the notice.
        if (inside) notice.append(line.mid(line.startsWith(QLatin1StringView("# ")) ? 2 : 1));
    }
    return notice.join(u'\n');
}

// --- TLegacyGlyphNameList --------------------------------------------------------------------

void TLegacyGlyphNameList::LoadFromText(const QString& aText) {
    for (const QString& line : SplitLines(aText)) {
        QString rest = line;
        QString newName;
        QString oldName;
        ExtractToken(rest, QStringLiteral(";"), newName);
        if (newName.isEmpty() || newName.startsWith(QLatin1Char('#'))) continue;
        ExtractToken(rest, QStringLiteral(";"), oldName);
        if (oldName.isEmpty()) continue;
        Add(std::make_unique<TLegacyGlyphName>(newName, oldName));
    }
}

void TLegacyGlyphNameList::LoadFromFile(const QString& aFileName) {
    Clear();
    QByteArray bytes;
    if (ReadFileBytes(aFileName, bytes)) LoadFromText(DecodeText(bytes, false));
}

void TLegacyGlyphNameList::LoadFromStream(TStream& aStream) {
    Clear();
    LoadFromText(DecodeText(aStream.ReadAll(), true));
}

// Walks the list, so the first of several entries for one old name decides. An unknown name gives
// an empty string, not the name itself.
QString TLegacyGlyphNameList::GetNewGlyphName(const QString& aOldGlyphName) const {
    for (const TLegacyGlyphName* entry : *this) {
        if (entry->GlyphNameOld == aOldGlyphName) return entry->GlyphNameNew;
    }
    return QString();
}

// --- Free functions on the global lists --------------------------------------------------------

QString GlyphNameForCodepoint(int32_t aCodepoint) {
    return AdobeGlyphNames != nullptr ? AdobeGlyphNames->GetGlyphName(aCodepoint) : QString();
}

// Asks for listed names only: a spelled form such as uni0041 gives -1 unless the list contains it.
int32_t CodepointForGlyphName(const QString& aName) {
    return AdobeGlyphNames != nullptr ? AdobeGlyphNames->GetUnicodeValueBasic(aName) : -1;
}

QString NewGlyphNameFromLegacy(const QString& aName) {
    return LegacyGlyphNames != nullptr ? LegacyGlyphNames->GetNewGlyphName(aName) : QString();
}

static QString FixedGlyphName(int32_t aCodepoint) {
    switch (aCodepoint) {
        case 0:
            return QStringLiteral(".null");
        case 9:
        case 10:
        case 13:
            return QStringLiteral("nonmarkingreturn");
        default:
            return QString();
    }
}

// The fixed names for 0, 9, 10 and 13 go before the list, so an entry for one of these has no
// effect here.
QString DefaultGlyphName(int32_t aCodepoint) {
    const QString fixed = FixedGlyphName(aCodepoint);
    if (!fixed.isEmpty()) return fixed;
    return GlyphNames != nullptr ? GlyphNames->GetGlyphName(aCodepoint) : QString();
}

// Without a list even the fixed names are passed over and aFallback comes back. With one, the
// order is fixed name, listed name, then aFallback; an empty aFallback is replaced by the made-up
// "uni" or "u" name.
QString DefaultGlyphNameEx(int32_t aCodepoint, const QString& aFallback) {
    if (GlyphNames == nullptr) return aFallback;
    const QString fixed = FixedGlyphName(aCodepoint);
    if (!fixed.isEmpty()) return fixed;
    if (aFallback.isEmpty()) return GlyphNames->GetGlyphNameEx(aCodepoint);
    const QString name = GlyphNames->GetGlyphName(aCodepoint);
    return name.isEmpty() ? aFallback : name;
}

// Both lists are asked before the spelling is read, so a listed name that merely starts with "u"
// or "uni", such as universal, keeps its listed value.
bool GlyphNameToCodepoints(const QString& aName, QList<int32_t>& aList) {
    aList.clear();
    const QString name = Trim(aName);
    int32_t value = CodepointForGlyphName(name);
    if (IsValidCodepoint(value)) {
        aList << value;
        return true;
    }
    if (GlyphNames != nullptr) {
        value = GlyphNames->GetUnicodeValueBasic(name);
        if (IsValidCodepoint(value)) {
            aList << value;
            return true;
        }
    }
    if (name.startsWith(QLatin1String("uni"))) {
        const QStringView digits = QStringView(name).mid(3);
        // Each four digits are one code point: uni00410042 gives 0x41 and 0x42. Another digit
        // count is refused here and not tried as a "u" name.
        if (digits.isEmpty() || digits.size() % 4 != 0) return false;
        for (qsizetype i = 0; i < digits.size(); i += 4) {
            if (!TryHexDigitsToInt(digits.mid(i, 4), value) || !IsValidCodepoint(value))
                return false;
            aList << value;
        }
        return !aList.isEmpty();
    }
    if (name.startsWith(QLatin1Char('u')) && name.size() >= 5 && name.size() <= 7) {
        // Four to six digits: "u" with four is never written but still read.
        if (!TryHexDigitsToInt(QStringView(name).mid(1), value) || !IsValidCodepoint(value)) {
            return false;
        }
        aList << value;
        return true;
    }
    return false;
}

// A name for several characters has no single code point: uni00410042 gives -1.
int32_t GlyphNameToCodepoint(const QString& aName) {
    QList<int32_t> list;
    GlyphNameToCodepoints(aName, list);
    return list.size() == 1 ? list.first() : -1;
}

// --- Code points -------------------------------------------------------------------------------

bool IsValidCodepoint(int64_t v) {
    return (v >= 0 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0x10FFFF);
}

// Also true for values outside Unicode and for surrogates, so false means a value that can stand
// for a character.
bool IsNonCharacterCodepoint(int64_t v) {
    if (v < 0 || v > 0x10FFFF) return true;
    if (v >= 0xD800 && v <= 0xDFFF) return true;
    if (v >= 0xFDD0 && v <= 0xFDEF) return true;
    // Clearing the lowest bit catches the last two code points of every plane in one test: 1FFFE
    // and 1FFFF both give FFFE.
    return (v & 0xFFFE) == 0xFFFE;
}

// Tries a plain number first, so "65" gives 65, then "0x", "uni" and "u" in either case of
// letters. The digits are not counted: "u41" gives 0x41, and uni00410042 is read as one number,
// too large, and gives -1.
int32_t ParseCodepointText(const QString& aText) {
    int32_t value = 0;
    bool ok = TryStrToInt(aText, value);
    if (!ok && aText.startsWith(QLatin1String("0x"))) ok = TryHex(aText.mid(2), value);
    if (!ok) {
        const QString upper = UpperCase(aText);
        // "UNI" has to be tested before "U", which it also starts with; cut after one letter,
        // "NI0041" would not be a number.
        if (upper.startsWith(QLatin1String("UNI"))) {
            ok = TryHex(upper.mid(3), value);
        } else if (upper.startsWith(QLatin1Char('U'))) {
            ok = TryHex(upper.mid(1), value);
        }
    }
    if (!ok || IsNonCharacterCodepoint(value)) return -1;
    return value;
}

// --- PostScript names ----------------------------------------------------------------------------

QString ValidPostScriptGlyphName(const QString& aName) {
    // These names pass unchanged; the step below would turn ".notdef" into "_.notdef".
    if (aName == QLatin1String(".notdef") || aName == QLatin1String(".null") ||
        aName == QLatin1String("nonmarkingreturn")) {
        return aName;
    }
    // A name may not begin with a dot or a digit: "1a" becomes "_1a". The added character counts
    // towards the limit of 63 below.
    QString source = aName;
    if (!source.isEmpty() && (source[0] == QLatin1Char('.') ||
                              (source[0] >= QLatin1Char('0') && source[0] <= QLatin1Char('9')))) {
        source.prepend(QLatin1Char('_'));
    }
    QString result;
    for (QChar c : source) {
        const char16_t u = c.unicode();
        // Blanks become "_"; other characters outside this set are dropped, so the result can be
        // empty.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '.' || u == '_') {
            result += c;
        } else if (u == ' ') {
            result += QLatin1Char('_');
        }
    }
    if (result.size() >= 64) result.truncate(63);
    return result;
}

QString ToASCII(const QString& aText) {
    QString result;
    // Going by code points gives one "?" for a character outside the BMP; by UTF-16 units it would
    // give two.
    for (char32_t cp : aText.toUcs4())
        result += cp < 128 ? QChar(char16_t(cp)) : QLatin1Char('?');
    return result;
}

QString ValidPostScriptName(const QString& aText) {
    static const QString excluded = QStringLiteral("%()/<>[]{}");
    QString result;
    for (QChar c : ToASCII(aText)) {
        // The bounds leave out the blank and control characters: "My Font (A)" becomes "MyFontA".
        if (c.unicode() >= 33 && c.unicode() <= 126 && !excluded.contains(c)) result += c;
    }
    return result;
}

QString RemoveHyphens(const QString& aText) {
    QString result = aText;
    return result.remove(QLatin1Char('-'));
}

// Hyphens are taken out of both parts so that the only one left separates family and style:
// "My-Font" and "Semi-Bold" give "MyFont-SemiBold". An empty style adds no hyphen.
QString MakePostScriptFontName(const QString& aFamily, const QString& aStyle) {
    const QString family = RemoveHyphens(aFamily);
    const QString style = RemoveHyphens(aStyle);
    return ValidPostScriptName(style.isEmpty() ? family : family + QLatin1Char('-') + style);
}

// --- Style and weight words ----------------------------------------------------------------------

QString AppendSubfamilyStyle(const QString& aFamily, TFontSubfamilyStyle aStyle) {
    switch (aStyle) {
        case fsfsItalic:
            return aFamily + QLatin1String(" Italic");
        case fsfsBold:
            return aFamily + QLatin1String(" Bold");
        case fsfsBoldItalic:
            return aFamily + QLatin1String(" Bold Italic");
        default:
            return aFamily;
    }
}

// The bold words are tried before "Italic", which would otherwise match the end of "Bold Italic"
// and leave "Bold" in the family. That is the outcome when aWithBold is false.
void SplitStyleName(const QString& aFullName, bool aWithBold, QString& aFamily, QString& aStyle) {
    aFamily = aFullName;
    aStyle.clear();
    if (aWithBold) {
        for (const QString& word : {QStringLiteral("Bold Italic"), QStringLiteral("Bold")}) {
            if (RemoveSuffix(aFamily, word)) {
                aStyle = word;
                return;
            }
        }
    }
    const QString italic = QStringLiteral("Italic");
    if (RemoveSuffix(aFamily, italic)) {
        aStyle = italic;
        return;
    }
    // The style is "Regular" even when the full name does not end in that word.
    aStyle = QStringLiteral("Regular");
    RemoveSuffix(aFamily, aStyle);
}

QString WeightClassToName(int32_t aWeight) {
    switch (aWeight) {
        case 100:
            return QStringLiteral("Thin");
        case 200:
            return QStringLiteral("ExtraLight");
        case 300:
            return QStringLiteral("Light");
        case 500:
            return QStringLiteral("Medium");
        case 600:
            return QStringLiteral("Semibold");
        case 700:
            return QStringLiteral("Bold");
        case 800:
            return QStringLiteral("ExtraBold");
        case 900:
            return QStringLiteral("Black");
        case 950:
            return QStringLiteral("ExtraBlack");
        case 1000:
            return QStringLiteral("Heavy");
        // Only the exact hundreds and 950 have names; 400 and values in between, such as 450, end
        // up here.
        default:
            return QStringLiteral("Regular");
    }
}

// Counts the limits that aWeight reaches, starting from 2: 400 passes three and gives 5, 700
// passes six and gives 8. From 950 on the result is 11.
int32_t WeightClassToPanoseWeight(int32_t aWeight) {
    static constexpr int32_t kLimits[] = {150, 250, 350, 450, 550, 650, 750, 850, 950};
    int32_t result = 2;
    for (int32_t limit : kLimits) {
        if (aWeight < limit) return result;
        ++result;
    }
    return 11;
}

int32_t WidthPercentToWidthClass(float aPercent) {
    // Each limit is halfway between two neighbouring values of WidthClassToPercent: 175 lies
    // between 150 and 200. A value exactly on a limit goes to the lower class, so 175 gives 8; 100
    // fails four limits and gives 5.
    static constexpr float kLimits[] = {175.0f, 137.5f, 118.75f, 106.25f,
                                        93.75f, 81.25f, 68.75f,  56.25f};
    int32_t result = 9;
    for (float limit : kLimits) {
        if (aPercent > limit) return result;
        --result;
    }
    return 1;
}

double WidthClassToPercent(int32_t aClass) {
    switch (aClass) {
        case 1:
            return 50;
        case 2:
            return 62.5;
        case 3:
            return 75;
        case 4:
            return 87.5;
        case 6:
            return 112.5;
        case 7:
            return 125;
        case 8:
            return 150;
        case 9:
            return 200;
        // Class 5 is the normal width; numbers outside 1 to 9 are treated like it.
        default:
            return 100;
    }
}

QString GlyphTypeToString(int32_t aType) {
    switch (aType) {
        case gtEmpty:
            return QStringLiteral("Empty");
        case gtSimple:
            return QStringLiteral("Simple");
        case gtComposite:
            return QStringLiteral("Composite");
        case gtHybrid:
            return QStringLiteral("Hybrid");
        default:
            return QStringLiteral("Unknown");
    }
}

}  // namespace qm
