/*
 * Answers two kinds of character question: joining type and mirror partner from loaded Unicode
 * text, and single-character conversion to and from code pages. Each loader cuts the text into
 * lines, adds an entry for every line that parses, then sorts the list by code point. The look-ups
 * binary-search that order, so entries added after a load would have to be sorted in again. The
 * code page functions share no state with the lists: they use the double-byte tables where those
 * apply and otherwise open an iconv converter for the one call.
 */
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"

#include <iconv.h>
#include <QByteArray>
#include <QFileInfo>

#include "fontdata/codepages/DoubleByteCodePages.h"
#include "fontdata/unicode/UnicodeDataText.h"
#include "rtl/Streams.h"

namespace qm {

TUnicodeArabicShapingEntries* UnicodeArabicShaping = nullptr;
TUnicodeOMPL* UnicodeOMPL = nullptr;

namespace {

// Expects the field already trimmed. An empty field, a longer one or an unlisted letter gives
// OTJTUndefined, the same answer as for a character that is not listed.
TOpenTypeJoiningTypes JoiningTypeFromCode(QByteArrayView aCode) {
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
    // The answer stays within lo..hi. With 0x28, 0x29, 0x3C and a search for 0x29, mid 1 is not
    // below, so hi becomes 1; mid 0 is below, so lo becomes 1 and the loop ends.
    qsizetype lo = 0;
    qsizetype hi = aList.Count();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (aKey(aList.Items(mid)) < aCodePoint)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Equals Count() when every entry is below the code point or the list is empty, so callers
    // must test the bound before they call Items.
    return lo;
}

}  // namespace

// ---------------------------------------------------------------------------
// TUnicodeArabicShapingEntries

void TUnicodeArabicShapingEntries::LoadFromFile(const QString& TheFilename) {
    if (!QFileInfo::exists(TheFilename)) {
        Clear();
        fSortedByCodepoint = false;
        return;
    }
    TFileStream stream(TheFilename, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TUnicodeArabicShapingEntries::LoadFromStream(TStream& fsData) {
    // The line callbacks receive views into this buffer, so it has to stay alive until ForEachLine
    // returns.
    const QByteArray text = ucd::ReadText(fsData);
    Clear();
    fSortedByCodepoint = false;
    ucd::ForEachLine(text, [this](QByteArrayView aLine) {
        QByteArrayView rest = aLine;
        const QByteArrayView code = ucd::Trim(ucd::ExtractField(rest, ';'));
        int32_t codePoint;
        // Skips blank lines and comments. A range such as "0600..0605" is skipped too, because
        // TryHex rejects the dots.
        if (code.isEmpty() || code.startsWith('#') || !ucd::TryHex(code, codePoint)) return;
        // Fields are consumed strictly in order: for "0628; BEH; D; BEH" the code is already gone,
        // this call drops the name, and the next one yields "D".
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
    fSortedByCodepoint = true;
}

TOpenTypeJoiningTypes TUnicodeArabicShapingEntries::GetArabicShapingEntry(
    int64_t aCharMapping) const {
    // Must come before the narrowing cast; otherwise 0x100000628 would be cut to 0x628 and take
    // that character's joining type.
    if (aCharMapping < 0 || aCharMapping > UINT32_MAX) return OTJTUndefined;
    const uint32_t codePoint = uint32_t(aCharMapping);
    const qsizetype at = LowerBound(
        *this, codePoint, [](const TOVUnicodeArabicShapingEntry* e) { return e->CodePoint; });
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
        // Stops at the trailing comment: "0028; 0029 # LEFT PARENTHESIS" leaves 0029. Without a
        // '#' the whole remainder is the field.
        const QByteArrayView mirror = ucd::Trim(ucd::ExtractField(rest, '#'));
        int32_t codePoint, mirrorPoint;
        // Comment lines need no test of their own, since their '#' is not a hexadecimal digit and
        // the first TryHex fails.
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

bool TUnicodeOMPL::Exists(int64_t aCharMapping, int64_t& vMirror) const {
    if (aCharMapping < 0 || aCharMapping > UINT32_MAX) return false;
    const uint32_t codePoint = uint32_t(aCharMapping);
    const qsizetype at =
        LowerBound(*this, codePoint, [](const TOMPLPair* p) { return p->UnicodeValue; });
    // A miss returns before vMirror is written, so the caller's value is kept.
    if (at >= Count() || Items(at)->UnicodeValue != codePoint) return false;
    vMirror = Items(at)->Mirror;
    return true;
}

// --- Single characters in Windows code pages ---------------------------------------------

namespace {

QByteArray IconvCodePageName(uint32_t aCodePage) {
    switch (aCodePage) {
        case 708:
            return "ASMO-708";
        case 1361:
            return "JOHAB";
        case 10000:
            return "MACINTOSH";
        case 20127:
            return "ASCII";
        case 65001:
            return "UTF-8";
        default:
            break;
    }
    // The ISO 8859 parts are numbered from 28591, so 28595 becomes "ISO-8859-5". Other numbers get
    // the plain prefix, as in "CP1252".
    if (aCodePage >= 28591 && aCodePage <= 28599)
        return "ISO-8859-" + QByteArray::number(aCodePage - 28590);
    return "CP" + QByteArray::number(aCodePage);
}

// Converts aInput completely and strictly (an invalid or unconvertible sequence
// fails; nothing is substituted); False when the conversion fails.
bool ConvertStrictly(const char* aTo, const char* aFrom, const QByteArray& aInput,
                     QByteArray& aOutput) {
    // A name iconv does not know ends here, before there is a converter to close.
    iconv_t converter = iconv_open(aTo, aFrom);
    if (converter == iconv_t(-1)) return false;
    // Ample for the single characters passed in; output that did not fit would make iconv fail,
    // not overrun the buffer.
    char buffer[32];
    char* in = const_cast<char*>(aInput.constData());
    size_t inLeft = size_t(aInput.size());
    char* out = buffer;
    size_t outLeft = sizeof(buffer);
    // iconv advances out and lowers outLeft as it writes, so the second call appends after the
    // first and the length is the buffer size less outLeft.
    bool ok = iconv(converter, &in, &inLeft, &out, &outLeft) != size_t(-1) && inLeft == 0;
    // Code pages that compose letters with following marks hold the last
    // character back until the input is declared complete.
    ok = ok && iconv(converter, nullptr, nullptr, &out, &outLeft) != size_t(-1);
    iconv_close(converter);
    if (ok) aOutput = QByteArray(buffer, qsizetype(sizeof(buffer) - outLeft));
    return ok;
}

}  // namespace

int32_t CodePageCharToUnicode(int32_t aCode, uint32_t aCodePage) {
    if (aCode < 0) return -1;
    if (IsDoubleByteCodePage(int(aCodePage))) return DoubleByteCodeToUnicode(aCode, int(aCodePage));
    QByteArray bytes;
    // A code of 0x8140 becomes the bytes 81 40, while 0x41 stays one byte; a zero lead byte would
    // be read as a character of its own.
    if (aCode >= 256) bytes.append(char((aCode >> 8) & 0xFF));
    bytes.append(char(aCode & 0xFF));
    QByteArray utf16;
    // Naming the byte order keeps iconv from writing a byte-order mark, which would break the size
    // test. Two bytes are one code unit; a surrogate pair takes four and gives -1.
    if (!ConvertStrictly("UTF-16LE", IconvCodePageName(aCodePage).constData(), bytes, utf16) ||
        utf16.size() != 2)
        return -1;
    // The low byte comes first: code 0x80 of code page 1252 gives AC 20, hence 0x20AC. The uint8_t
    // casts prevent sign extension of bytes from 0x80 up.
    return int32_t(uint8_t(utf16[0]) | (uint8_t(utf16[1]) << 8));
}

int32_t UnicodeToCodePageChar(int32_t aChar, uint32_t aCodePage) {
    if (aChar < 0) return -1;
    const uint16_t unit = uint16_t(aChar);
    if (IsDoubleByteCodePage(int(aCodePage))) return UnicodeToDoubleByteCode(unit, int(aCodePage));
    const char units[2] = {char(unit & 0xFF), char(unit >> 8)};
    const QByteArray utf16(units, 2);
    QByteArray bytes;
    if (!ConvertStrictly(IconvCodePageName(aCodePage).constData(), "UTF-16LE", utf16, bytes))
        return -1;
    // In code page 65001, U+00E9 gives C3 A9 and returns 0xC3A9, which CodePageCharToUnicode
    // splits again; U+20AC needs three bytes and gives -1.
    switch (bytes.size()) {
        case 1:
            return uint8_t(bytes[0]);
        case 2:
            return uint8_t(bytes[0]) * 256 + uint8_t(bytes[1]);
        default:
            return -1;
    }
}

}  // namespace qm
