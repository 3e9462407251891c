/*
 * Turns a data file into UTF-8 bytes and cuts fields and numbers out of them without copying.
 * ReadText owns the result; ExtractField and Trim return views into the caller's buffer, which
 * must outlive them. The number parsers write their output only on success.
 */
#include "fontdata/unicode/UnicodeDataText.h"

#include <QStringDecoder>
#include <algorithm>

#include "rtl/Streams.h"

namespace qm::ucd {

namespace {

bool IsAscii(const QByteArray& aBytes) {
    return std::all_of(aBytes.cbegin(), aBytes.cend(), [](char c) { return uchar(c) < 0x80; });
}

QByteArray Utf16ToUtf8(QByteArrayView aBytes, QStringDecoder::Encoding aEncoding) {
    QStringDecoder decoder(aEncoding);
    const QString text = decoder.decode(aBytes);
    return text.toUtf8();
}

}  // namespace

QByteArray ReadText(TStream& aStream) {
    QByteArray bytes = aStream.ReadAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    if (bytes.startsWith("\xFF\xFE"))
        return Utf16ToUtf8(QByteArrayView(bytes).sliced(2), QStringDecoder::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return Utf16ToUtf8(QByteArrayView(bytes).sliced(2), QStringDecoder::Utf16BE);
    // ASCII reads the same in UTF-8 and Latin-1, so the trial decoding can be skipped.
    if (IsAscii(bytes)) return bytes;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // Decoding serves only as a validity test. Latin-1 maps every byte, so the fallback cannot
    // fail: E9 becomes C3 A9.
    if (!utf8.hasError()) return bytes;
    return QString::fromLatin1(bytes).toUtf8();
}

QByteArrayView ExtractField(QByteArrayView& aText, QByteArrayView aSeparator) {
    const qsizetype at = aText.indexOf(aSeparator);
    if (at < 0) {
        const QByteArrayView field = aText;
        aText = QByteArrayView();
        return field;
    }
    const QByteArrayView field = aText.first(at);
    aText = aText.sliced(at + aSeparator.size());
    return field;
}

QByteArrayView Trim(QByteArrayView aText) {
    qsizetype first = 0;
    qsizetype last = aText.size();
    // Without the uchar cast, bytes from 0x80 up could be negative and be trimmed as blanks.
    while (first < last && uchar(aText[first]) <= 0x20)
        ++first;
    while (last > first && uchar(aText[last - 1]) <= 0x20)
        --last;
    return aText.sliced(first, last - first);
}

bool TryHex(QByteArrayView aText, int32_t& aValue) {
    // Eight digits fill exactly 32 bits, so the accumulation below cannot overflow.
    if (aText.isEmpty() || aText.size() > 8) return false;
    uint32_t value = 0;
    for (const char c : aText) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    // Eight digits can still exceed int32_t, as 80000000 does.
    if (value > 0x7FFFFFFFu) return false;
    aValue = int32_t(value);
    return true;
}

bool TryDecimal(QByteArrayView aText, int32_t& aValue) {
    // Nine digits reach 999999999 at most, which fits int32_t; ten might not.
    if (aText.isEmpty() || aText.size() > 9) return false;
    int32_t value = 0;
    for (const char c : aText) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    aValue = value;
    return true;
}

}  // namespace qm::ucd
