/*
 * Trims, compares, parses and formats QString text by UTF-16 code units, without regard to locale.
 * The integer parsers share one template, which reports failure as false; the StrToInt forms turn
 * that into an exception or a default. The comparisons without case map only ASCII letters, one
 * unit to one unit, so lengths never change. The hexadecimal writers all end in UIntToHex.
 */
#include "rtl/StrUtils.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "rtl/Exceptions.h"

namespace qm {

QString Trim(const QString& aText) {
    qsizetype first = 0;
    qsizetype last = aText.size() - 1;
    while (first <= last && aText[first].unicode() <= 0x20)
        ++first;
    // For text of blanks only, first has reached the size and last stays at size - 1, so the
    // length below is 0 and the result empty.
    while (last >= first && aText[last].unicode() <= 0x20)
        --last;
    return aText.mid(first, last - first + 1);
}

QString TrimLeft(const QString& aText) {
    qsizetype first = 0;
    while (first < aText.size() && aText[first].unicode() <= 0x20)
        ++first;
    return aText.mid(first);
}

QString TrimRight(const QString& aText) {
    qsizetype last = aText.size() - 1;
    while (last >= 0 && aText[last].unicode() <= 0x20)
        --last;
    return aText.left(last + 1);
}

namespace {

char16_t AsciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}
char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Gathers the digits in the unsigned type and applies the sign at the end, so that the lowest
// negative value needs no special case. aValue is written only on success.
template <typename Int>
bool ParseInteger(const QString& aText, Int& aValue) {
    using UInt = std::make_unsigned_t<Int>;
    qsizetype i = 0;
    const qsizetype n = aText.size();
    // Only U+0020 is skipped. A tab, or a blank after the digits, makes the text fail.
    while (i < n && aText[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (aText[i] == u'-' || aText[i] == u'+')) {
        negative = aText[i] == u'-';
        ++i;
    }
    bool hex = false;
    // The prefix comes after the sign, so "-$10" is -16. A lone "0" fails the last test for want
    // of a second character and is read as decimal.
    if (i < n && aText[i] == u'$') {
        hex = true;
        ++i;
    } else if (i < n && (aText[i] == u'x' || aText[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && aText[i] == u'0' && (aText[i + 1] == u'x' || aText[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, a lone sign and a prefix without digits end here.
    if (i >= n) return false;
    UInt magnitude = 0;
    // A negative decimal may be one larger in magnitude: for 32 bits 2147483648 instead of
    // 2147483647. Hexadecimal text may fill the whole unsigned range.
    const UInt maxValue =
        hex ? UInt(~UInt(0)) : UInt(std::numeric_limits<Int>::max()) + (negative ? 1 : 0);
    for (; i < n; ++i) {
        const char16_t c = aText[i].unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        const unsigned base = hex ? 16 : 10;
        // Tests before multiplying, since the unsigned type would wrap unnoticed. For "2147483648"
        // the last step has magnitude 214748364 and the limit (2147483647 - 8) / 10 = 214748363,
        // so it fails; with a minus sign the limit is 214748364 and it passes.
        if (magnitude > (maxValue - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    // Wrap-around in the unsigned type gives Delphi's result for hexadecimal text.
    aValue = static_cast<Int>(negative ? UInt(UInt(0) - magnitude) : magnitude);
    return true;
}

QString NotAnInteger(const QString& aText) {
    return QStringLiteral("'%1' is not a valid integer value").arg(aText);
}

}  // namespace

QString UpperCase(const QString& aText) {
    QString result = aText;
    for (QChar& c : result)
        c = QChar(AsciiUpper(c.unicode()));
    return result;
}

QString LowerCase(const QString& aText) {
    QString result = aText;
    for (QChar& c : result)
        c = QChar(AsciiLower(c.unicode()));
    return result;
}

// Letters are compared in upper case, so "_" (95) sorts after "a" (taken as 65).
// CompareTextLogical folds to lower case and puts "_" before "a" (97). When one text begins the
// other, the shorter comes first.
int CompareText(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(AsciiUpper(a[i].unicode())) - int(AsciiUpper(b[i].unicode()));
        if (d != 0) return d;
    }
    return int(a.size() - b.size());
}

bool SameText(const QString& a, const QString& b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(a[i].unicode()) - int(b[i].unicode());
        if (d != 0) return d;
    }
    return int(a.size() - b.size());
}

// Walks both texts with an index each, as digit runs of equal value may differ in length. Digits
// are never converted to a number, so a run of any length compares without overflow.
int CompareTextLogical(const QString& a, const QString& b) {
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const auto lower = [](QChar c) {
        return c >= u'A' && c <= u'Z' ? int(c.unicode()) + 32 : int(c.unicode());
    };
    qsizetype i = 0;
    qsizetype j = 0;
    int zerosTieBreak = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Skip leading zeros, then the longer run is the larger number; runs
            // of one length compare digit by digit.
            qsizetype za = i, zb = j;
            while (za < a.size() && a[za] == u'0')
                ++za;
            while (zb < b.size() && b[zb] == u'0')
                ++zb;
            qsizetype ea = za, eb = zb;
            while (ea < a.size() && isDigit(a[ea]))
                ++ea;
            while (eb < b.size() && isDigit(b[eb]))
                ++eb;
            // "kern2" against "kern10": the runs have 1 and 2 digits, so the result is -1 without
            // looking at the digits.
            if (ea - za != eb - zb) return ea - za < eb - zb ? -1 : 1;
            for (qsizetype k = 0; k < ea - za; ++k)
                if (a[za + k] != b[zb + k]) return a[za + k] < b[zb + k] ? -1 : 1;
            // Only the first difference in leading zeros is kept, and it counts only if nothing
            // later differs: "a07" comes before "a7", but "a07c" after "a7b".
            if (zerosTieBreak == 0 && (za - i) != (zb - j))
                zerosTieBreak = (za - i) > (zb - j) ? -1 : 1;
            i = ea;
            j = eb;
            continue;
        }
        const int d = lower(a[i]) - lower(b[j]);
        if (d != 0) return d < 0 ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return zerosTieBreak;
}

bool TryStrToInt(const QString& aText, int32_t& aValue) {
    return ParseInteger(aText, aValue);
}

bool TryStrToInt64(const QString& aText, int64_t& aValue) {
    return ParseInteger(aText, aValue);
}

int32_t StrToInt(const QString& aText) {
    int32_t value = 0;
    if (!TryStrToInt(aText, value)) throw EConvertError(NotAnInteger(aText));
    return value;
}

int64_t StrToInt64(const QString& aText) {
    int64_t value = 0;
    if (!TryStrToInt64(aText, value)) throw EConvertError(NotAnInteger(aText));
    return value;
}

// The default also stands in for a number out of range, not just for text that is no number.
int32_t StrToIntDef(const QString& aText, int32_t aDefault) {
    int32_t value = 0;
    return TryStrToInt(aText, value) ? value : aDefault;
}

QString LeftWhole(const QString& aText, qsizetype aCount) {
    if (aCount >= aText.size()) return aText;
    if (aCount <= 0) return QString();
    // Both indexes are valid, as the returns above leave aCount between 1 and size - 1. For a
    // letter followed by a surrogate pair, a count of 2 becomes 1. An unpaired surrogate is kept.
    if (aText[aCount - 1].isHighSurrogate() && aText[aCount].isLowSurrogate()) --aCount;
    return aText.left(aCount);
}

QString IntToStr(int64_t aValue) {
    return QString::number(aValue);
}

QString UIntToHex(uint64_t aValue, int aDigits) {
    QString digits = QString::number(aValue, 16).toUpper();
    // aDigits is a minimum: 255 with 4 digits gives "00FF", while a longer number is never cut.
    if (digits.size() < aDigits) digits.prepend(QString(aDigits - digits.size(), u'0'));
    return digits;
}

QString IntToHex(int32_t aValue, int aDigits) {
    // The cast to 32 bits comes before the widening to 64; otherwise -1 would be sign-extended to
    // sixteen F digits instead of eight.
    return UIntToHex(uint32_t(aValue), aDigits);
}

QString IntToHex64(int64_t aValue, int aDigits) {
    return UIntToHex(uint64_t(aValue), aDigits);
}

// One pass over the source, so the "&" of an entity just written is not escaped again. Text that
// already holds "&amp;" becomes "&amp;amp;", so escape just once.
QString XmlEscaped(const QString& aText) {
    QString result;
    result.reserve(aText.size());
    for (QChar c : aText) {
        switch (c.unicode()) {
            case u'&':
                result += QStringLiteral("&amp;");
                break;
            case u'<':
                result += QStringLiteral("&lt;");
                break;
            case u'>':
                result += QStringLiteral("&gt;");
                break;
            case u'\'':
                result += QStringLiteral("&apos;");
                break;
            case u'"':
                result += QStringLiteral("&quot;");
                break;
            default:
                result += c;
        }
    }
    return result;
}

}  // namespace qm
