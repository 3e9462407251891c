/*
 * Turns byte arrays into QString text and back for UTF-8, both byte orders of UTF-16, and
 * Windows-1252. DecodeTextWithPreamble looks for a byte-order mark, cuts it off, settles Auto by
 * testing the remaining bytes, and hands them to DecodeText, which picks the decoder. EncodeText
 * is the way back and adds no mark; Preamble supplies that separately. The functions share no
 * mutable state, only a constant table that serves Windows-1252 in both directions.
 */
#include "rtl/Encoding.h"

#include <QStringDecoder>

#include <array>
#include <cstdint>

namespace qm {

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252; the rest of the code page
// equals Latin-1. Undefined positions hold their own value.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// Units are copied one by one without checking surrogates, so an unpaired one passes through
// unchanged. Five bytes give two units plus one replacement character.
QString DecodeUtf16(const QByteArray& aBytes, bool aBigEndian) {
    const qsizetype units = aBytes.size() / 2;
    // The buffer starts uninitialised, so each position must be written: the loop fills the whole
    // units, and the odd-byte line below fills the extra one.
    QString text(units + (aBytes.size() % 2), Qt::Uninitialized);
    const auto* p = reinterpret_cast<const uint8_t*>(aBytes.constData());
    QChar* out = text.data();
    for (qsizetype i = 0; i < units; ++i) {
        const uint8_t b0 = p[2 * i];
        const uint8_t b1 = p[2 * i + 1];
        // Combining the bytes by shifts makes the result independent of the host's byte order: AC
        // 20 read as little-endian gives 0x20AC.
        out[i] = QChar(aBigEndian ? char16_t(b0 << 8 | b1) : char16_t(b1 << 8 | b0));
    }
    if (aBytes.size() % 2) out[units] = QChar(QChar::ReplacementCharacter);
    return text;
}

QByteArray EncodeUtf16(const QString& aText, bool aBigEndian) {
    QByteArray bytes(aText.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char16_t u = aText[i].unicode();
        const char hi = char(u >> 8);
        const char lo = char(u & 0xFF);
        bytes[2 * i] = aBigEndian ? hi : lo;
        bytes[2 * i + 1] = aBigEndian ? lo : hi;
    }
    return bytes;
}

}  // namespace

QByteArray Preamble(TTextEncoding aEncoding) {
    switch (aEncoding) {
        case TTextEncoding::UTF8:
            return QByteArray("\xEF\xBB\xBF", 3);
        case TTextEncoding::UTF16LE:
            return QByteArray("\xFF\xFE", 2);
        case TTextEncoding::UTF16BE:
            return QByteArray("\xFE\xFF", 2);
        case TTextEncoding::Auto:
        case TTextEncoding::Windows1252:
            break;
    }
    return QByteArray();
}

// Without a mark aEncoding stays untouched, which DecodeTextWithPreamble relies on to keep its
// default. The three marks differ in their first byte, so the order of the tests does not matter.
int DetectPreamble(const QByteArray& aBytes, TTextEncoding& aEncoding) {
    for (TTextEncoding e : {TTextEncoding::UTF8, TTextEncoding::UTF16LE, TTextEncoding::UTF16BE}) {
        const QByteArray mark = Preamble(e);
        if (aBytes.startsWith(mark)) {
            aEncoding = e;
            return int(mark.size());
        }
    }
    return 0;
}

// The lead byte fixes how many bytes follow and narrows the range of the second one, which is
// enough to exclude the forbidden forms without computing the code point. Empty input counts as
// valid.
bool IsValidUtf8(const QByteArray& aBytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(aBytes.constData());
    const qsizetype n = aBytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int follow;
        uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            follow = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            follow = 2;
            if (b == 0xE0) lo = 0xA0;  // overlong
            if (b == 0xED) hi = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            follow = 3;
            if (b == 0xF0) lo = 0x90;  // overlong
            if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            // Lands here for a stray continuation byte (80..BF), for C0 and C1, which could only
            // start overlong forms, and for F5..FF.
            return false;
        }
        // Must come before the reads below. E2 82 at the very end has n - i = 2 and follow = 2, so
        // the sequence is cut short and rejected.
        if (n - i <= follow) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (int k = 2; k <= follow; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += follow + 1;
    }
    return true;
}

char16_t Windows1252ToUnicode(uint8_t aByte) {
    return aByte >= 0x80 && aByte <= 0x9F ? kCp1252High[aByte - 0x80] : char16_t(aByte);
}

// Searches the table backwards: 0x20AC is found at k = 0 and gives 0x80. U+0080 is not in the
// table and gives -1, as do negative values.
int32_t UnicodeToWindows1252(int32_t aCodepoint) {
    if ((aCodepoint >= 0 && aCodepoint < 0x80) || (aCodepoint >= 0xA0 && aCodepoint <= 0xFF))
        return aCodepoint;
    for (size_t k = 0; k < kCp1252High.size(); ++k)
        if (kCp1252High[k] == aCodepoint) return int32_t(0x80 + k);
    return -1;
}

QString DecodeWindows1252(const QByteArray& aBytes) {
    QString text(aBytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < aBytes.size(); ++i)
        out[i] = QChar(Windows1252ToUnicode(uint8_t(aBytes[i])));
    return text;
}

// Works per UTF-16 unit, so a character stored as a surrogate pair becomes two question marks.
QByteArray EncodeWindows1252(const QString& aText) {
    QByteArray bytes(aText.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const int32_t code = UnicodeToWindows1252(aText[i].unicode());
        bytes[i] = code >= 0 ? char(code) : '?';
    }
    return bytes;
}

namespace {

// The bytes come without their mark, so a U+FEFF at the start is text and stays.
QString DecodeUtf8(const QByteArray& aBytes) {
    // By default the decoder would swallow a leading U+FEFF; the flag makes it convert the mark
    // like other text.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(aBytes);
}

}  // namespace

// Does not look for a mark itself: under Auto, bytes starting with FF FE fail the UTF-8 test and
// are read as Windows-1252.
QString DecodeText(const QByteArray& aBytes, TTextEncoding aEncoding) {
    switch (aEncoding) {
        case TTextEncoding::Auto:
            return IsValidUtf8(aBytes) ? DecodeUtf8(aBytes) : DecodeWindows1252(aBytes);
        case TTextEncoding::UTF8:
            return DecodeUtf8(aBytes);
        case TTextEncoding::UTF16LE:
            return DecodeUtf16(aBytes, false);
        case TTextEncoding::UTF16BE:
            return DecodeUtf16(aBytes, true);
        case TTextEncoding::Windows1252:
            return DecodeWindows1252(aBytes);
    }
    return QString();
}

QByteArray EncodeText(const QString& aText, TTextEncoding aEncoding) {
    switch (aEncoding) {
        case TTextEncoding::Auto:
        case TTextEncoding::UTF8:
            return aText.toUtf8();
        case TTextEncoding::UTF16LE:
            return EncodeUtf16(aText, false);
        case TTextEncoding::UTF16BE:
            return EncodeUtf16(aText, true);
        case TTextEncoding::Windows1252:
            return EncodeWindows1252(aText);
    }
    return QByteArray();
}

QString DecodeTextWithPreamble(const QByteArray& aBytes, TTextEncoding aDefault,
                               TTextEncoding* aFound) {
    TTextEncoding encoding = aDefault;
    const int skip = DetectPreamble(aBytes, encoding);
    const QByteArray body = skip ? aBytes.mid(skip) : aBytes;
    // Resolved here rather than left to DecodeText so that aFound can report the actual choice. An
    // empty or pure ASCII body resolves to UTF-8.
    if (encoding == TTextEncoding::Auto)
        encoding = IsValidUtf8(body) ? TTextEncoding::UTF8 : TTextEncoding::Windows1252;
    if (aFound) *aFound = encoding;
    return DecodeText(body, encoding);
}

}  // namespace qm
