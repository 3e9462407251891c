/*
 * Loads two semicolon-separated Unicode text tables into object lists, one of joining types and
 * one of mirrored characters, and looks up single code points in them. Both loaders read the whole
 * text, empty the list, add an entry for each line that parses and sort by code point at the end.
 * The look-ups share LowerBound, a binary search that depends on this order, so loading must be
 * complete before the first look-up.
 */
#include "fontdata/UnicodeUnit4IC.h"

#include <QFileInfo>

#include "fontdata/UnicodeDataText.h"
#include "rtl/Streams.h"

namespace qm {

// No loader below sets this pointer or the next one; both stay null until they are assigned.
TUnicodeArabicShapingEntries* UnicodeArabicShaping = nullptr;
TUnicodeOMPL* UnicodeOMPL = nullptr;

namespace {

TOpenTypeJoiningTypes JoiningTypeFromCode(QByteArrayView aCode) {
    // Guards aCode[0] against an empty field and keeps a longer field from being judged by its
    // first letter. An unknown code still gets an entry, with OTJTUndefined.
    if (aCode.size() != 1) return OTJTUndefined;
    switch (aCode[0]) {
        case 'R':
            return OTJTRightJoining;
        case 'L':
            return OTJTLeftJoining;
        case 'D':
            return OTJTDualJoining;
        case 'C':
            return OTJTJoinCausing;
        case 'U':
            return OTJTNonJoining;
        case 'T':
            return OTJTTransparent;
        default:
            return OTJTUndefined;
    }
}

// First index whose code point is not below aCodePoint: with a code point
// listed twice, the first of its entries.
template <typename T, typename Key>
qsizetype LowerBound(const TObjectList<T>& aList, uint32_t aCodePoint, Key aKey) {
    // Everything before lo is below the code point and everything from hi on is not. For the keys
    // 10, 20, 20, 30 and code point 20, hi moves to 2 and then 1, lo moves to 1, and the result is
    // 1. If all keys are below, the result is Count().
    qsizetype lo = 0;
    qsizetype hi = aList.Count();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (aKey(aList.Items(mid)) < aCodePoint)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

// ---------------------------------------------------------------------------
// TUnicodeArabicShapingEntries

void TUnicodeArabicShapingEntries::LoadFromFile(const QString& TheFilename) {
    // A missing file gives an empty list, in which every look-up returns OTJTUndefined.
    if (!QFileInfo::exists(TheFilename)) {
        Clear();
        fSortedByCodepoint = false;
        return;
    }
    TFileStream stream(TheFilename, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TUnicodeArabicShapingEntries::LoadFromStream(TStream& fsData) {
    // The text is read before Clear, so an exception during reading leaves the old entries in
    // place.
    const QByteArray text = ucd::ReadText(fsData);
    Clear();
    fSortedByCodepoint = false;
    ucd::ForEachLine(text, [this](QByteArrayView aLine) {
        QByteArrayView rest = aLine;
        const QByteArrayView code = ucd::Trim(ucd::ExtractField(rest, ';'));
        int32_t codePoint;
        if (code.isEmpty() || code.startsWith('#') || !ucd::TryHex(code, codePoint)) return;
        ucd::ExtractField(rest, ';');  // the character name
        auto entry = std::make_unique<TOVUnicodeArabicShapingEntry>();
        entry->CodePoint = uint32_t(codePoint);
        entry->JoiningType = JoiningTypeFromCode(ucd::Trim(ucd::ExtractField(rest, ';')));
        Add(std::move(entry));
    });
    // Sorted here rather than on the first look-up, so that look-ups only read
    // and worker threads may share the list.
    Sort([](const TOVUnicodeArabicShapingEntry* a, const TOVUnicodeArabicShapingEntry* b) {
        return a->CodePoint < b->CodePoint;
    });
    // Set only after sorting. The look-up does not test this flag, so code that adds entries later
    // must sort the list again itself.
    fSortedByCodepoint = true;
}

TOpenTypeJoiningTypes TUnicodeArabicShapingEntries::GetArabicShapingEntry(
    int64_t aCharMapping) const {
    // Must precede the cast, which would cut 0x100000628 to 0x628 and find the wrong character.
    if (aCharMapping < 0 || aCharMapping > UINT32_MAX) return OTJTUndefined;
    const uint32_t codePoint = uint32_t(aCharMapping);
    const qsizetype at = LowerBound(
        *this, codePoint, [](const TOVUnicodeArabicShapingEntry* e) { return e->CodePoint; });
    // LowerBound returns a position even for a code point that is not listed, so the entry must be
    // compared; the index test covers an empty list and code points above the last one.
    if (at < Count() && Items(at)->CodePoint == codePoint) return Items(at)->JoiningType;
    return OTJTUndefined;
}

// ---------------------------------------------------------------------------
// TUnicodeOMPL

void TUnicodeOMPL::LoadFromFile(const QString& Filename) {
    TFileStream stream(Filename, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TUnicodeOMPL::LoadFromStream(TStream& fsData) {
    const QByteArray text = ucd::ReadText(fsData);
    Clear();
    fSortedByCodepoint = false;
    ucd::ForEachLine(text, [this](QByteArrayView aLine) {
        QByteArrayView rest = aLine;
        const QByteArrayView code = ucd::Trim(ucd::ExtractField(rest, ';'));
        // This field ends at "#", where a trailing remark begins: "0028; 0029 # LEFT PARENTHESIS"
        // gives the pair 0x28 and 0x29.
        const QByteArrayView mirror = ucd::Trim(ucd::ExtractField(rest, '#'));
        int32_t codePoint, mirrorPoint;
        if (!ucd::TryHex(code, codePoint) || !ucd::TryHex(mirror, mirrorPoint)) return;
        auto pair = std::make_unique<TOMPLPair>();
        pair->UnicodeValue = uint32_t(codePoint);
        pair->Mirror = uint32_t(mirrorPoint);
        Add(std::move(pair));
    });
    // Sorted here rather than on the first look-up, so that look-ups only read.
    Sort([](const TOMPLPair* a, const TOMPLPair* b) { return a->UnicodeValue < b->UnicodeValue; });
    fSortedByCodepoint = true;
}

// vMirror is written only when the result is true; otherwise the caller's value stays as it was.
bool TUnicodeOMPL::Exists(int64_t aCharMapping, int64_t& vMirror) const {
    if (aCharMapping < 0 || aCharMapping > UINT32_MAX) return false;
    const uint32_t codePoint = uint32_t(aCharMapping);
    const qsizetype at =
        LowerBound(*this, codePoint, [](const TOMPLPair* p) { return p->UnicodeValue; });
    if (at >= Count() || Items(at)->UnicodeValue != codePoint) return false;
    vMirror = Items(at)->Mirror;
    return true;
}

}  // namespace qm
