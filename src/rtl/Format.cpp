/*
 * Converts numbers to text through format strings, float styles and digit patterns, and reads
 * floats back from text. A finite double on its way out is first expanded into its exact decimal
 * digits, then rounded on those digits, and only then laid out, so binary rounding errors do not
 * add up between the steps. Format walks its string once with a TFormatter and hands float
 * directives to FloatToStrF, while FormatFloat parses a pattern into tokens and renders them
 * itself. Both rely on TDecimal and RoundDecimal. Overloads without a settings argument use the
 * shared object returned by FormatSettings.
 */
#include "rtl/Format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "rtl/Exceptions.h"

namespace qm {

namespace {

// The widest float of the run-time we follow carries 18 significant decimal
// digits; conversions never ask for more.
constexpr int kMaxPrecision = 18;
// Larger widths and precisions in a format string are taken as this value, so
// a typo cannot ask for gigabytes of padding.
constexpr int kMaxFieldSize = 1 << 20;

// ---------------------------------------------------------------------------
// Exact decimal digits of a double, and rounding half away from zero on them.

// A finite value as 0.Digits * 10^Exponent.
struct TDecimal {
    bool Negative = false;
    std::string Digits;  // no leading or trailing zeros; empty for zero
    // The point stands before the first digit, so 1500 is Digits "15" with Exponent 4, and 0.0625
    // is "625" with Exponent -1. For a nonzero value above zero here, this is also the number of
    // integer digits.
    int Exponent = 0;

    bool IsZero() const { return Digits.empty(); }
};

// Works from the stored binary value, not from the shortest text for it. The literal 1.005 is held
// as slightly less than 1.005, so rounding it to two decimals gives 1.00, while 0.125 is exact and
// gives 0.13.
TDecimal ExactDecimal(double aValue) {
    TDecimal result;
    // Zero, negative zero, infinities and NaN all come back as a plain unsigned zero. Callers must
    // therefore deal with non-finite values before they call this, or those would print as 0.
    if (aValue == 0 || !std::isfinite(aValue)) return result;
    result.Negative = std::signbit(aValue);
    const double magnitude = std::fabs(aValue);

    // A double is m * 2^e; it has exactly as many fractional decimal digits as
    // fractional binary digits, so printing that many fixed digits is exact.
    const uint64_t raw = std::bit_cast<uint64_t>(magnitude);
    // A biased exponent of 0 marks a subnormal, which has no implicit leading bit and the fixed
    // exponent -1074. Other values get bit 52 added, and the exponent is lowered by 1075 because
    // the mantissa is read as an integer.
    const int biased = int((raw >> 52) & 0x7FF);
    uint64_t mantissa = raw & ((uint64_t(1) << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        mantissa |= uint64_t(1) << 52;
        exponent = biased - 1075;
    }
    // Trailing zero bits of the mantissa need no decimal places. For 0.75 the mantissa is 3 * 2^51
    // and the exponent -53, so the lowest bit is -2 and two fractional digits print it exactly.
    // The mantissa is nonzero here because zero returned earlier.
    const int lowestBit = exponent + std::countr_zero(mantissa);
    const int fractionDigits = lowestBit < 0 ? -lowestBit : 0;

    // At most 309 integer and 1074 fractional digits.
    std::array<char, 1500> buffer;
    const auto converted = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                         std::chars_format::fixed, fractionDigits);
    int pointPosition = -1;
    std::string digits;
    digits.reserve(size_t(converted.ptr - buffer.data()));
    for (const char* c = buffer.data(); c < converted.ptr; ++c) {
        if (*c == '.')
            pointPosition = int(digits.size());
        else
            digits.push_back(*c);
    }
    // Without a fraction no point is printed, so it belongs after the last digit. For 0.75 the
    // digits are "075" with the point at 1; dropping one leading zero gives "75" and Exponent 0.
    if (pointPosition < 0) pointPosition = int(digits.size());
    const size_t firstSignificant = digits.find_first_not_of('0');
    const size_t lastSignificant = digits.find_last_not_of('0');
    result.Digits = digits.substr(firstSignificant, lastSignificant - firstSignificant + 1);
    result.Exponent = pointPosition - int(firstSignificant);
    return result;
}

// Keeps at most aPrecision significant digits and aDecimals digits after the
// point, rounding half away from zero. A result of zero loses its sign.
void RoundDecimal(TDecimal& aValue, int aPrecision, int aDecimals) {
    if (aValue.IsZero()) return;
    // The number of leading digits to keep under the tighter of the two limits. The sum is done in
    // long long because callers pass INT_MAX / 2 as aDecimals to mean no limit on decimals.
    const long long keep = std::min<long long>(aPrecision, (long long)aValue.Exponent + aDecimals);
    if (keep >= (long long)aValue.Digits.size()) return;
    // The first digit lies more than one place below the last kept place, so even rounding up
    // could not reach it: 0.004 to one decimal has Exponent -2 and keep -1.
    if (keep < 0) {
        aValue = TDecimal();
        return;
    }
    // One digit decides, because the digits are exact and half goes away from zero. With keep 0
    // this still works: 0.06 to one decimal looks at the 6 and becomes 0.1.
    const bool up = aValue.Digits[size_t(keep)] >= '5';
    aValue.Digits.resize(size_t(keep));
    if (up) {
        // A carry turns trailing nines into zeros, which are not stored, so they are simply
        // removed. If nothing is left the value grows by one place: 9.99 to one decimal goes from
        // "999" with Exponent 1 to "1" with Exponent 2, which is 10.
        while (!aValue.Digits.empty() && aValue.Digits.back() == '9')
            aValue.Digits.pop_back();
        if (aValue.Digits.empty()) {
            // Appended, not assigned from a literal: GCC 12 misreads the literal
            // assignment as an overlapping copy (-Wrestrict) once it is inlined.
            aValue.Digits.push_back('1');
            ++aValue.Exponent;
        } else {
            ++aValue.Digits.back();
        }
    } else {
        // Cutting can expose zeros at the end, and TDecimal must not hold them. The digits run out
        // only when keep was 0, as for 0.04 to one decimal, and the reset then clears the sign
        // too.
        while (!aValue.Digits.empty() && aValue.Digits.back() == '0')
            aValue.Digits.pop_back();
        if (aValue.Digits.empty()) aValue = TDecimal();
    }
}

// Digits before the point ("" when the value is below one).
std::string IntegerDigits(const TDecimal& aValue) {
    if (aValue.Exponent <= 0) return std::string();
    std::string result = aValue.Digits.substr(0, size_t(aValue.Exponent));
    // Puts back trailing zeros that TDecimal leaves out: "15" with Exponent 4 becomes "1500".
    result.resize(size_t(aValue.Exponent), '0');
    return result;
}

// Digits after the point, without trailing zeros.
std::string FractionDigits(const TDecimal& aValue) {
    if (aValue.IsZero()) return std::string();
    if (aValue.Exponent >= 0)
        return size_t(aValue.Exponent) < aValue.Digits.size()
                   ? aValue.Digits.substr(size_t(aValue.Exponent))
                   : std::string();
    // A negative Exponent counts the zeros between the point and the first digit, so "625" with
    // Exponent -1 gives "0625".
    return std::string(size_t(-aValue.Exponent), '0') + aValue.Digits;
}

QString Latin1(const std::string& aText) {
    return QString::fromLatin1(aText.data(), qsizetype(aText.size()));
}

// Expects bare digits without a sign. A null separator turns grouping off.
QString GroupThousands(const std::string& aDigits, QChar aSeparator) {
    QString result;
    const int count = int(aDigits.size());
    for (int i = 0; i < count; ++i) {
        result += QChar(aDigits[size_t(i)]);
        // Counts the digits still to come, so groups line up from the units: in 1234567 a
        // separator follows the 1 with six left and the 4 with three left.
        const int left = count - 1 - i;
        if (left > 0 && left % 3 == 0 && !aSeparator.isNull()) result += aSeparator;
    }
    return result;
}

// The padding goes between sign and digits, and aMinDigits does not count the sign: -5 with three
// digits gives "-005". An exponent longer than the minimum is written in full.
QString ExponentText(int aExponent, bool aAlwaysSign, int aMinDigits) {
    QString result;
    if (aExponent < 0)
        result += u'-';
    else if (aAlwaysSign)
        result += u'+';
    QString digits = QString::number(std::abs(aExponent));
    if (digits.size() < aMinDigits) digits.prepend(QString(aMinDigits - digits.size(), u'0'));
    return result + digits;
}

// "d[.ddd]E[-]x" with trailing zeros removed: the scientific branch of the
// general format. aValue is already rounded and not zero.
QString GeneralExponentText(const TDecimal& aValue, int aMinExponentDigits,
                            const TFormatSettings& aSettings) {
    QString result;
    if (aValue.Negative) result += u'-';
    result += QChar(aValue.Digits[0]);
    if (aValue.Digits.size() > 1)
        result += aSettings.DecimalSeparator + Latin1(aValue.Digits.substr(1));
    result += u'E';
    // TDecimal has its point before the first digit but the text has it after, so the exponent
    // drops by one: 12345 has Exponent 5 and is shown as 1.2345E4.
    result += ExponentText(aValue.Exponent - 1, false, aMinExponentDigits);
    return result;
}

// Lays out sign, symbol and number by the two numbered layouts in the settings. aNumber must come
// without a sign, since the minus or the parentheses are added here. Numbers outside the listed
// cases, and 0, fall to the default layout.
QString CurrencyText(const QString& aNumber, bool aNegative, const TFormatSettings& aSettings) {
    const QString& c = aSettings.CurrencyString;
    if (!aNegative) {
        switch (aSettings.CurrencyFormat) {
            case 1:
                return aNumber + c;
            case 2:
                return c + u' ' + aNumber;
            case 3:
                return aNumber + u' ' + c;
            default:
                return c + aNumber;
        }
    }
    const QString& n = aNumber;
    switch (aSettings.NegCurrFormat) {
        case 1:
            return u'-' + c + n;
        case 2:
            return c + u'-' + n;
        case 3:
            return c + n + u'-';
        case 4:
            return u'(' + n + c + u')';
        case 5:
            return u'-' + n + c;
        case 6:
            return n + u'-' + c;
        case 7:
            return n + c + u'-';
        case 8:
            return u'-' + n + u' ' + c;
        case 9:
            return u'-' + c + u' ' + n;
        case 10:
            return n + u' ' + c + u'-';
        case 11:
            return c + u' ' + n + u'-';
        case 12:
            return c + u' ' + u'-' + n;
        case 13:
            return n + u'-' + u' ' + c;
        case 14:
            return u'(' + c + u' ' + n + u')';
        case 15:
            return u'(' + n + u' ' + c + u')';
        default:
            return u'(' + c + n + u')';
    }
}

// Only for non-finite values: anything that is not NaN is reported as an infinity. The texts do
// not depend on the format settings or on width and precision.
QString SpecialValueText(double aValue) {
    if (std::isnan(aValue)) return QStringLiteral("NAN");
    return aValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// ---------------------------------------------------------------------------
// FormatFloat patterns.

struct TPatternToken {
    // A token holds no position of its own; RenderPattern counts the zero and hash tokens in order
    // to know which digit each one takes.
    enum TKind { tkZero, tkHash, tkPoint, tkComma, tkExponent, tkLiteral };
    TKind Kind;
    QString Text;        // tkLiteral
    QChar ExponentChar;  // tkExponent: "E" or "e" as written
    bool ExponentPlus = false;
    int ExponentDigits = 0;
};

// The parsed form of one section. For "#,##0.00" DigitCount is 6, DecimalIndex 4, FirstZero 3 and
// LastZero 6, which forces one integer digit and two fractional ones.
struct TPattern {
    std::vector<TPatternToken> Tokens;
    int DigitCount = 0;
    // Stays -1 during parsing until a point is seen; ParsePattern then sets it to DigitCount, so
    // later code can use it without a check.
    int DecimalIndex = -1;  // digit placeholders before the point
    // INT_MAX means the pattern has no "0", so no integer digit is forced.
    int FirstZero = INT_MAX;
    int LastZero = 0;  // one past the last "0" placeholder
    bool Thousands = false;
    bool Scientific = false;
};

bool IsQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

// Returns one to three sections. Quotes stay in the text because ParsePattern has to see them
// again, and a semicolon between quotes does not split.
std::vector<QString> SplitSections(const QString& aPattern) {
    std::vector<QString> sections(1);
    QChar quote;
    for (const QChar c : aPattern) {
        if (!quote.isNull()) {
            // Only the kind of quote that opened the literal closes it, so an apostrophe may stand
            // inside double quotes.
            if (c == quote) quote = QChar();
        } else if (IsQuote(c)) {
            quote = c;
        } else if (c == u';') {
            // A third unquoted semicolon ends the scan, and everything behind it is ignored.
            if (sections.size() == 3) break;
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// Turns one section into tokens and collects the counts that rounding and rendering need. It
// accepts any text: a character with no special meaning becomes a literal.
TPattern ParsePattern(const QString& aSection) {
    TPattern result;
    // Neighbouring literal characters join into one token.
    auto literal = [&result](const QString& aText) {
        if (!result.Tokens.empty() && result.Tokens.back().Kind == TPatternToken::tkLiteral)
            result.Tokens.back().Text += aText;
        else
            result.Tokens.push_back({TPatternToken::tkLiteral, aText, QChar(), false, 0});
    };
    const qsizetype n = aSection.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aSection[i];
        if (c == u'0' || c == u'#') {
            if (c == u'0') {
                result.FirstZero = std::min(result.FirstZero, result.DigitCount);
                result.LastZero = result.DigitCount + 1;
            }
            ++result.DigitCount;
            result.Tokens.push_back(
                {c == u'0' ? TPatternToken::tkZero : TPatternToken::tkHash, {}, QChar(), false, 0});
        } else if (c == u'.') {
            // Only the first point counts; later ones are dropped.
            if (result.DecimalIndex < 0) {
                result.DecimalIndex = result.DigitCount;
                result.Tokens.push_back({TPatternToken::tkPoint, {}, QChar(), false, 0});
            }
        } else if (c == u',') {
            result.Thousands = true;
            // The comma switches grouping on for the whole number wherever it stands; its own
            // token prints nothing.
            result.Tokens.push_back({TPatternToken::tkComma, {}, QChar(), false, 0});
        } else if ((c == u'E' || c == u'e') && !result.Scientific && i + 1 < n &&
                   (aSection[i + 1] == u'+' || aSection[i + 1] == u'-')) {
            // An "E" counts as an exponent only with a sign right behind it, and only the first
            // time. Otherwise it is printed as a literal.
            result.Scientific = true;
            TPatternToken token{TPatternToken::tkExponent, {}, c, aSection[i + 1] == u'+', 0};
            i += 2;
            // The zeros after the sign set the least number of exponent digits. They are consumed
            // here so that they do not count as digit placeholders.
            while (i < n && aSection[i] == u'0') {
                ++token.ExponentDigits;
                ++i;
            }
            // Steps back onto the last consumed character, because the loop adds one again.
            --i;
            token.ExponentDigits = std::min(token.ExponentDigits, 4);
            result.Tokens.push_back(token);
        } else if (IsQuote(c)) {
            const qsizetype close = aSection.indexOf(c, i + 1);
            // A quote that is not closed takes the rest of the section as literal text.
            const qsizetype end = close < 0 ? n : close;
            literal(aSection.mid(i + 1, end - i - 1));
            i = end;
        } else {
            literal(QString(c));
        }
    }
    // With no point, all placeholders are integer places, and zero decimals remain for rounding.
    if (result.DecimalIndex < 0) result.DecimalIndex = result.DigitCount;
    return result;
}

// In scientific form the count of placeholders is the number of significant digits, at least one.
// Otherwise the placeholders behind the point give the decimals, so "0.00" keeps two.
void RoundForPattern(const TPattern& aPattern, TDecimal& aValue) {
    if (aPattern.Scientific)
        RoundDecimal(aValue, std::clamp(aPattern.DigitCount, 1, kMaxPrecision), INT_MAX / 2);
    else
        RoundDecimal(aValue, kMaxPrecision, aPattern.DigitCount - aPattern.DecimalIndex);
}

// Writes an already rounded value into the tokens. It first builds the integer and fraction digit
// strings with their forced zeros, then walks the tokens and hands out the digits.
QString RenderPattern(const TPattern& aPattern, const TDecimal& aValue, bool aMinus,
                      const TFormatSettings& aSettings) {
    const int beforePoint = aPattern.DecimalIndex;
    // Every place from the first "0" to the point must show a digit, even when "#" stands between.
    // When the first "0" is behind the point or missing, the result is 0.
    const int forcedInteger = beforePoint - std::min(aPattern.FirstZero, beforePoint);
    // In the same way, a "#" before the last fractional "0" is forced: "0.#0" shows two decimals.
    const int forcedFraction = std::max(0, aPattern.LastZero - beforePoint);

    std::string integer;
    std::string fraction;
    int exponent = 0;
    if (aPattern.Scientific) {
        if (aValue.IsZero()) {
            // Zero still shows one digit in front of its exponent.
            integer.assign(size_t(beforePoint > 0 ? std::max(1, forcedInteger) : 0), '0');
        } else {
            // The integer places take the first digits and the exponent makes up for them. 12345
            // in "0.00E+00" is rounded to "123", gives "1" and "23" with exponent 5 - 1 = 4, and
            // prints 1.23E+04.
            integer = aValue.Digits.substr(0, size_t(beforePoint));
            integer.resize(size_t(beforePoint), '0');
            if (aValue.Digits.size() > size_t(beforePoint))
                fraction = aValue.Digits.substr(size_t(beforePoint));
            exponent = aValue.Exponent - beforePoint;
        }
    } else {
        integer = IntegerDigits(aValue);
        if (int(integer.size()) < forcedInteger)
            integer.insert(0, size_t(forcedInteger) - integer.size(), '0');
        fraction = FractionDigits(aValue);
    }
    if (int(fraction.size()) < forcedFraction) fraction.resize(size_t(forcedFraction), '0');

    QString out;
    // The minus goes in front of everything, including literal text at the start of the pattern.
    if (aMinus) out += u'-';
    const int integerCount = int(integer.size());
    const bool group = aPattern.Thousands && !aSettings.ThousandSeparator.isNull();
    // Writes the integer digits from position aFrom down to aTo (0 = units).
    auto putInteger = [&](int aFrom, int aTo) {
        for (int position = aFrom; position >= aTo; --position) {
            out += QChar(integer[size_t(integerCount - 1 - position)]);
            // Position counts from the units, so grouping stays right even when the digits are
            // written in several calls.
            if (group && position > 0 && position % 3 == 0) out += aSettings.ThousandSeparator;
        }
    };
    int placeholder = 0;
    for (const TPatternToken& token : aPattern.Tokens) {
        switch (token.Kind) {
            case TPatternToken::tkZero:
            case TPatternToken::tkHash:
                if (placeholder < beforePoint) {
                    // The integer place this placeholder stands for, with 0 for the units. 12345
                    // in "00-00" has one digit too many: the first placeholder writes "12", the
                    // second "3", and the result is 123-45.
                    const int position = beforePoint - 1 - placeholder;
                    // Digits beyond the pattern's integer places all go to the first one.
                    if (placeholder == 0)
                        putInteger(integerCount - 1, position);
                    else if (position < integerCount)
                        putInteger(position, position);
                } else {
                    const size_t index = size_t(placeholder - beforePoint);
                    // Fraction digits beyond the string are skipped, which is how "0.##" shows 3.5
                    // with one decimal.
                    if (index < fraction.size()) out += QChar(fraction[index]);
                }
                ++placeholder;
                break;
            case TPatternToken::tkPoint:
                // A pattern such as ".00" has no placeholder for the integer digits, so they are
                // written at the point: 12.5 gives 12.50.
                if (beforePoint == 0) putInteger(integerCount - 1, 0);
                // Without fraction digits the separator is left out too, so 3 in "0.##" is just 3.
                if (!fraction.empty()) out += aSettings.DecimalSeparator;
                break;
            case TPatternToken::tkComma:
                break;
            case TPatternToken::tkExponent:
                out += token.ExponentChar;
                out +=
                    ExponentText(exponent, token.ExponentPlus, std::max(1, token.ExponentDigits));
                break;
            case TPatternToken::tkLiteral:
                out += token.Text;
                break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Format.

[[noreturn]] void RaiseInvalidFormat(const QString& aFormat) {
    throw EConvertError(QStringLiteral("Format '") + aFormat +
                        QStringLiteral("' invalid or incompatible with argument"));
}

[[noreturn]] void RaiseNoArgument(const QString& aFormat) {
    throw EConvertError(QStringLiteral("No argument for format '") + aFormat + u'\'');
}

// aMinDigits pads with zeros on the left and does not cut longer numbers. Hexadecimal digits come
// out in upper case.
QString UnsignedText(uint64_t aValue, int aBase, int aMinDigits) {
    QString digits = QString::number(aValue, aBase).toUpper();
    if (digits.size() < aMinDigits) digits.prepend(QString(aMinDigits - digits.size(), u'0'));
    return digits;
}

bool IsIntegerKind(TVarRec::TKind aKind) {
    return aKind == TVarRec::vtInteger || aKind == TVarRec::vtInt64 || aKind == TVarRec::vtUInt64;
}

// Runs over one format string a single time. It stores references, so the format, arguments and
// settings must outlive it, and fPos and fArgIndex carry the progress from one directive to the
// next.
class TFormatter {
public:
    TFormatter(const QString& aFormat, const TVarRecs& aArgs, const TFormatSettings& aSettings)
        : fFormat(aFormat), fArgs(aArgs), fSettings(aSettings) {}

    // Copies plain text, turns "%%" into one percent sign and passes the rest to Directive. A lone
    // percent sign at the end raises EConvertError.
    QString Run() {
        QString result;
        const qsizetype n = fFormat.size();
        while (fPos < n) {
            const QChar c = fFormat[fPos++];
            if (c != u'%') {
                result += c;
                continue;
            }
            if (fPos >= n) RaiseInvalidFormat(fFormat);
            if (fFormat[fPos] == u'%') {
                result += u'%';
                ++fPos;
                continue;
            }
            result += Directive();
        }
        return result;
    }

private:
    const QString& fFormat;
    const TVarRecs& fArgs;
    const TFormatSettings& fSettings;
    qsizetype fPos = 0;
    // The next argument to take. An index such as "1:" moves it, and later directives go on from
    // there: "%1:s %s" uses arguments 1 and 2.
    int fArgIndex = 0;

    const TVarRec& NextArg() {
        // The lower bound matters because an index taken from "*" can be negative.
        if (fArgIndex < 0 || size_t(fArgIndex) >= fArgs.size()) RaiseNoArgument(fFormat);
        return fArgs[size_t(fArgIndex++)];
    }

    // A number written in the format, or "*" taking it from the arguments.
    bool Number(int& aValue) {
        if (fPos >= fFormat.size()) return false;
        if (fFormat[fPos] == u'*') {
            ++fPos;
            const TVarRec& arg = NextArg();
            // The argument must be an integer that fits an int. An unsigned 64-bit value with its
            // top bit set appears negative through AsInt64 and is refused as well.
            if (!IsIntegerKind(arg.Kind()) || arg.AsInt64() < INT_MIN || arg.AsInt64() > INT_MAX ||
                (arg.Kind() == TVarRec::vtUInt64 && arg.AsInt64() < 0))
                RaiseInvalidFormat(fFormat);
            aValue = std::min(int(arg.AsInt64()), kMaxFieldSize);
            return true;
        }
        if (fFormat[fPos] < u'0' || fFormat[fPos] > u'9') return false;
        long long value = 0;
        while (fPos < fFormat.size() && fFormat[fPos] >= u'0' && fFormat[fPos] <= u'9') {
            // Capping after each digit keeps the sum from overflowing, however many digits are
            // written.
            value =
                std::min<long long>(value * 10 + (fFormat[fPos].unicode() - u'0'), kMaxFieldSize);
            ++fPos;
        }
        aValue = int(value);
        return true;
    }

    // Reads an optional index with colon, an optional minus, a width, a precision after a point,
    // and the type letter. In "%2:-8.3f" the 2 is the index, 8 the left-aligned width and 3 the
    // precision.
    QString Directive() {
        int number = 0;
        // The first number may be an index or a width; only a colon behind it tells which. If it
        // was a width, the minus and second number are not looked for.
        bool haveNumber = Number(number);
        if (haveNumber && fPos < fFormat.size() && fFormat[fPos] == u':') {
            ++fPos;
            fArgIndex = number;
            haveNumber = false;
        }
        bool leftAlign = false;
        if (!haveNumber) {
            if (fPos < fFormat.size() && fFormat[fPos] == u'-') {
                leftAlign = true;
                ++fPos;
            }
            haveNumber = Number(number);
        }
        // A negative width from "*" counts as no width; it does not switch to left alignment.
        const int width = haveNumber ? std::max(number, 0) : 0;
        // A negative precision means none was given, and a negative "*" has the same effect. A
        // point without a number means precision 0.
        int precision = -1;
        if (fPos < fFormat.size() && fFormat[fPos] == u'.') {
            ++fPos;
            if (!Number(precision)) precision = 0;
        }
        if (fPos >= fFormat.size()) RaiseInvalidFormat(fFormat);
        const char16_t type = fFormat[fPos++].toUpper().unicode();
        QString text = Convert(type, precision);
        // Width is only a minimum, so longer text is kept whole.
        if (text.size() < width) {
            const QString padding(width - text.size(), u' ');
            text = leftAlign ? text + padding : padding + text;
        }
        return text;
    }

    QString Convert(char16_t aType, int aPrecision) {
        switch (aType) {
            case u'D':
            case u'U':
            case u'X':
                return IntegerText(aType, aPrecision);
            case u'E':
            case u'F':
            case u'G':
            case u'N':
            case u'M':
                return FloatText(aType, aPrecision);
            case u'S': {
                const TVarRec& arg = NextArg();
                QString text;
                if (arg.Kind() == TVarRec::vtString)
                    text = arg.AsString();
                else if (arg.Kind() == TVarRec::vtChar)
                    text = QChar(char16_t(arg.AsInt64()));
                else
                    RaiseInvalidFormat(fFormat);
                // For strings the precision is a maximum length, counted in UTF-16 units.
                if (aPrecision >= 0 && text.size() > aPrecision) text.truncate(aPrecision);
                return text;
            }
            case u'P': {
                const TVarRec& arg = NextArg();
                if (arg.Kind() != TVarRec::vtPointer) RaiseInvalidFormat(fFormat);
                // Pointers get a fixed width of two hexadecimal digits per byte, so 16 on a 64-bit
                // platform.
                return UnsignedText(uint64_t(arg.AsInt64()), 16, int(sizeof(void*) * 2));
            }
            default:
                RaiseInvalidFormat(fFormat);
        }
    }

    QString IntegerText(char16_t aType, int aPrecision) {
        const TVarRec& arg = NextArg();
        if (!IsIntegerKind(arg.Kind())) RaiseInvalidFormat(fFormat);
        const bool narrow = arg.Kind() == TVarRec::vtInteger;
        const int64_t value = arg.AsInt64();
        const int minDigits = std::max(aPrecision, 0);
        if (aType == u'X') {
            // A 32-bit value is cut back to 32 bits before it is shown without a sign. Otherwise
            // -1 would be widened and print sixteen F digits where eight are meant.
            const uint64_t bits = narrow ? uint64_t(uint32_t(value)) : uint64_t(value);
            return UnsignedText(bits, 16, minDigits);
        }
        // Unsigned 64-bit arguments take this path even for "D", because the signed path would
        // show values from 2^63 up as negative.
        if (aType == u'U' || arg.Kind() == TVarRec::vtUInt64) {
            const uint64_t bits = narrow ? uint64_t(uint32_t(value)) : uint64_t(value);
            return UnsignedText(bits, 10, minDigits);
        }
        // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude does
        // not fit a signed value.
        const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
        const QString digits = UnsignedText(magnitude, 10, minDigits);
        // The sign is not part of the minimum digits: -5 with precision 3 gives -005.
        return value < 0 ? u'-' + digits : digits;
    }

    // Only float arguments are taken; an integer raises EConvertError. For "E" and "G" the
    // precision counts significant digits, for "F", "N" and "M" it counts decimals.
    QString FloatText(char16_t aType, int aPrecision) {
        const TVarRec& arg = NextArg();
        if (arg.Kind() != TVarRec::vtExtended) RaiseInvalidFormat(fFormat);
        const double value = arg.AsDouble();
        const bool given = aPrecision >= 0;
        switch (aType) {
            case u'E':
                // The exponent gets at least three digits, so 12345 with "%.3e" gives 1.23E+004.
                return FloatToStrF(value, TFloatFormat::ffExponent, given ? aPrecision : 15, 3,
                                   fSettings);
            case u'F':
                return FloatToStrF(value, TFloatFormat::ffFixed, kMaxPrecision,
                                   given ? aPrecision : 2, fSettings);
            case u'G':
                return FloatToStrF(value, TFloatFormat::ffGeneral, given ? aPrecision : 15, 0,
                                   fSettings);
            case u'N':
                return FloatToStrF(value, TFloatFormat::ffNumber, kMaxPrecision,
                                   given ? aPrecision : 2, fSettings);
            default:
                return FloatToStrF(value, TFloatFormat::ffCurrency, kMaxPrecision,
                                   given ? aPrecision : fSettings.CurrencyDecimals, fSettings);
        }
    }
};

}  // namespace

// One mutable object for the whole program, created on first use. Callers receive a reference, so
// a change shows in later calls that use the default settings.
TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

QString Format(const QString& aFormat, const TVarRecs& aArgs) {
    return Format(aFormat, aArgs, FormatSettings());
}

QString Format(const QString& aFormat, const TVarRecs& aArgs, const TFormatSettings& aSettings) {
    return TFormatter(aFormat, aArgs, aSettings).Run();
}

// aPrecision limits the significant digits and is clamped to 1..18. aDigits means decimals for the
// fixed, number and currency styles, but minimum exponent digits for the other two.
QString FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits,
                    const TFormatSettings& aSettings) {
    // Must come first, since ExactDecimal turns non-finite values into zero.
    if (!std::isfinite(aValue)) return SpecialValueText(aValue);
    const int precision = std::clamp(aPrecision, 1, kMaxPrecision);
    TDecimal value = ExactDecimal(aValue);
    switch (aFormat) {
        case TFloatFormat::ffGeneral: {
            RoundDecimal(value, precision, INT_MAX / 2);
            if (value.IsZero()) return QStringLiteral("0");
            // Fixed notation from 0.00001 up to the precision's integer digits.
            if (value.Exponent > precision || value.Exponent < -4)
                return GeneralExponentText(value, std::clamp(aDigits, 0, 4), aSettings);
            std::string integer = IntegerDigits(value);
            if (integer.empty()) integer.push_back('0');
            const std::string fraction = FractionDigits(value);
            QString result = value.Negative ? QStringLiteral("-") : QString();
            result += Latin1(integer);
            if (!fraction.empty()) result += aSettings.DecimalSeparator + Latin1(fraction);
            return result;
        }
        case TFloatFormat::ffExponent: {
            RoundDecimal(value, precision, INT_MAX / 2);
            std::string digits = value.Digits;
            // Rounding left at most precision digits, so this only pads. Zero has no digits and
            // becomes a row of zeros.
            digits.resize(size_t(precision), '0');
            QString result = value.Negative ? QStringLiteral("-") : QString();
            result += QChar(digits[0]);
            if (precision > 1) result += aSettings.DecimalSeparator + Latin1(digits.substr(1));
            result += u'E';
            // Zero has no meaningful exponent and shows 0 instead of the -1 the subtraction would
            // give.
            result += ExponentText(value.IsZero() ? 0 : value.Exponent - 1, true,
                                   std::clamp(aDigits, 0, 4));
            return result;
        }
        case TFloatFormat::ffFixed:
        case TFloatFormat::ffNumber:
        case TFloatFormat::ffCurrency: {
            const int decimals = std::clamp(aDigits, 0, kMaxPrecision);
            RoundDecimal(value, precision, decimals);
            // More integer digits than the precision can hold go scientific.
            if (value.Exponent > precision) return GeneralExponentText(value, 0, aSettings);
            std::string integer = IntegerDigits(value);
            if (integer.empty()) integer.push_back('0');
            std::string fraction = FractionDigits(value);
            // Rounding left no more than this many decimals, so the resize only adds zeros: 2.5
            // with two decimals gives 2.50.
            fraction.resize(size_t(decimals), '0');
            QString number = aFormat == TFloatFormat::ffFixed
                                 ? Latin1(integer)
                                 : GroupThousands(integer, aSettings.ThousandSeparator);
            if (decimals > 0) number += aSettings.DecimalSeparator + Latin1(fraction);
            // The sign is that of the rounded value, so -0.001 with two decimals uses the positive
            // layout.
            if (aFormat == TFloatFormat::ffCurrency)
                return CurrencyText(number, value.Negative, aSettings);
            return value.Negative ? u'-' + number : number;
        }
    }
    // Reached only when aFormat holds none of the listed values.
    return QString();
}

QString FloatToStr(double aValue) {
    return FloatToStr(aValue, FormatSettings());
}

QString FloatToStr(double aValue, const TFormatSettings& aSettings) {
    // Fifteen significant digits hide the binary tail of values such as 0.1, but two doubles that
    // differ only beyond them give the same text.
    return FloatToStrF(aValue, TFloatFormat::ffGeneral, 15, 0, aSettings);
}

QString FormatFloat(const QString& aPattern, double aValue) {
    return FormatFloat(aPattern, aValue, FormatSettings());
}

// The sections stand for positive, negative and zero values, in that order. A missing or empty
// negative or zero section falls back to the first; if the chosen one is empty as well, the value
// is written by FloatToStr.
QString FormatFloat(const QString& aPattern, double aValue, const TFormatSettings& aSettings) {
    if (!std::isfinite(aValue)) return SpecialValueText(aValue);
    if (aPattern.isEmpty()) return FloatToStr(aValue, aSettings);
    const std::vector<QString> sections = SplitSections(aPattern);
    auto usable = [&sections](size_t aIndex) {
        return aIndex < sections.size() && !sections[aIndex].isEmpty();
    };
    const TDecimal exact = ExactDecimal(aValue);
    // The choice uses the value before rounding, because the section decides how many decimals
    // rounding keeps.
    size_t section = exact.IsZero() ? 2 : exact.Negative ? 1 : 0;
    if (!usable(section)) section = 0;
    if (sections[section].isEmpty()) return FloatToStr(aValue, aSettings);
    TPattern pattern = ParsePattern(sections[section]);
    TDecimal value = exact;
    RoundForPattern(pattern, value);
    // With "0.0;(0.0);nil", -0.04 starts in the negative section, rounds to zero there and is then
    // shown as "nil". The new pattern needs no rounding, as the value is already zero.
    if (value.IsZero() && !exact.IsZero()) {
        // A value that rounds to zero is shown as zero: with the zero section
        // when there is one, and never with a minus sign.
        const size_t zeroSection = usable(2) ? 2 : 0;
        if (zeroSection != section) {
            section = zeroSection;
            if (sections[section].isEmpty()) return FloatToStr(0, aSettings);
            pattern = ParsePattern(sections[section]);
        }
    }
    // Only the first section gets an automatic minus; a negative section writes its own sign or
    // parentheses.
    return RenderPattern(pattern, value, section == 0 && value.Negative, aSettings);
}

bool TryStrToFloat(const QString& aText, double& aValue) {
    return TryStrToFloat(aText, aValue, FormatSettings());
}

// Rebuilds the text in the plain form that std::from_chars reads, then parses it. aValue is
// written only on success, so a failed call leaves the caller's value as it was.
bool TryStrToFloat(const QString& aText, double& aValue, const TFormatSettings& aSettings) {
    qsizetype i = 0;
    qsizetype end = aText.size();
    // Only spaces are trimmed at the ends; a tab or a space inside the number makes it invalid.
    while (i < end && aText[i] == u' ')
        ++i;
    while (end > i && aText[end - 1] == u' ')
        --end;
    auto isDigit = [&aText](qsizetype k) { return aText[k] >= u'0' && aText[k] <= u'9'; };

    bool negative = false;
    // The sign is kept apart because std::from_chars does not accept a leading plus.
    if (i < end && (aText[i] == u'+' || aText[i] == u'-')) negative = aText[i++] == u'-';
    std::string number;
    // Decimal exponent of the first significant digit, to tell underflow from overflow.
    long long leading = LLONG_MIN;
    int integerDigits = 0;
    for (; i < end && isDigit(i); ++i, ++integerDigits)
        number += char(aText[i].unicode());
    int fractionDigits = 0;
    if (i < end && aText[i] == aSettings.DecimalSeparator) {
        // The separator from the settings becomes a point, the only one std::from_chars knows,
        // whatever the locale.
        number += '.';
        for (++i; i < end && isDigit(i); ++i, ++fractionDigits)
            number += char(aText[i].unicode());
    }
    // One digit on either side of the separator is enough, so "5." and ".5" pass while a lone
    // separator fails.
    if (integerDigits + fractionDigits == 0) return false;
    {
        // Finds the place of the first nonzero digit, counted as in TDecimal: "123" gives 3 and
        // "0.001" gives -2. LLONG_MIN remains when all digits are zero.
        int position = integerDigits;
        for (const char c : number) {
            if (c == '.') continue;
            if (c != '0') {
                leading = position;
                break;
            }
            --position;
        }
    }
    long long exponent = 0;
    if (i < end && (aText[i] == u'e' || aText[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (aText[i] == u'+' || aText[i] == u'-'))
            negativeExponent = aText[i++] == u'-';
        // An exponent letter needs at least one digit behind it, so "1e" is refused.
        if (i >= end || !isDigit(i)) return false;
        // The cap keeps long exponents from overflowing and is still far outside the range of a
        // double.
        for (; i < end && isDigit(i); ++i)
            exponent = std::min<long long>(exponent * 10 + (aText[i].unicode() - u'0'), 1000000);
        if (negativeExponent) exponent = -exponent;
        number += 'e' + std::to_string(exponent);
    }
    // Anything left over makes the text invalid, thousand separators included.
    if (i != end) return false;

    double value = 0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Both directions report the same error, so the size decides: "1e400" gives 401 and fails,
        // "1e-400" gives -399 and becomes zero. The LLONG_MIN test comes first because adding a
        // negative exponent to it would overflow.
        if (leading == LLONG_MIN || leading + exponent > 0) return false;
        value = 0;  // too small for a double: it is zero
    } else if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) {
        return false;
    }
    if (!std::isfinite(value)) return false;
    // The sign is applied to zero too, so "-0" gives negative zero, which FloatToStr shows as 0.
    aValue = negative ? -value : value;
    return true;
}

double StrToFloat(const QString& aText) {
    return StrToFloat(aText, FormatSettings());
}

// The throwing form of TryStrToFloat. Its EConvertError quotes the text as given, including any
// spaces around it.
double StrToFloat(const QString& aText, const TFormatSettings& aSettings) {
    double value = 0;
    if (!TryStrToFloat(aText, value, aSettings))
        throw EConvertError(u'\'' + aText +
                            QStringLiteral("' is not a valid floating point value"));
    return value;
}

}  // namespace qm
