/*
 * Pins down the text that Format, FloatToStr, FloatToStrF and FormatFloat make of their values,
 * and which texts TryStrToFloat and StrToFloat accept. Most tests walk a table of inputs and
 * expected results and stream the input into the failure message. Halves round away from zero,
 * judged on the exact binary value of the double and not on its short decimal form; one test
 * checks this against Python's decimal module. Separators and currency layouts come from a
 * TFormatSettings, either passed in or the shared one that FormatSettings() returns.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <cstring>
#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Restores the user's settings after a test that changes them.
struct SettingsGuard {
    // The copy is taken when the guard is constructed, so the guard has to be declared before the
    // first change to FormatSettings().
    TFormatSettings Saved = FormatSettings();
    ~SettingsGuard() { FormatSettings() = Saved; }
};

// Swaps the roles of point and comma in a fresh settings object; the user's settings stay as they
// are.
TFormatSettings CommaSettings() {
    TFormatSettings s;
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    return s;
}

}  // namespace

TEST(Format, IntegerAndTextDirectives) {
    const struct {
        // An explicit index counts from zero and also moves the running position: in "%1:s %0:s
        // %s" the last directive follows index 0 and takes argument 1, which gives "b a b".
        const char* format;
        // An argument keeps the width of its C++ type, which shows when a negative number is read
        // as unsigned: -1 gives FFFFFFFF with %x, and -1LL gives sixteen Fs. A star takes its
        // width or precision from the list before the value itself.
        TVarRecs args;
        // For integers the precision is a minimum number of digits, filled with zeros after the
        // sign, so -42 with %.5d is -00042. For text it is a maximum, applied before the width
        // pads: "[%5.2s]" cuts to "ab" and then adds three spaces.
        const char* expected;
    } cases[] = {
        {"%d", {42}, "42"},
        {"%d", {-42}, "-42"},
        {"[%5d]", {42}, "[   42]"},
        {"[%-5d]", {42}, "[42   ]"},
        {"%.5d", {-42}, "-00042"},
        {"%.0d", {0}, "0"},
        {"%d", {std::numeric_limits<long long>::min()}, "-9223372036854775808"},
        {"%d", {std::numeric_limits<unsigned long long>::max()}, "18446744073709551615"},
        {"%u", {-1}, "4294967295"},
        {"%u", {-1LL}, "18446744073709551615"},
        {"%x", {255}, "FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {-1LL}, "FFFFFFFFFFFFFFFF"},
        {"%x", {0xFFFFFFFFu}, "FFFFFFFF"},
        {"%.4x", {255}, "00FF"},
        {"%X", {0xabc}, "ABC"},
        {"%s", {"abc"}, "abc"},
        {"[%5s]", {"ab"}, "[   ab]"},
        {"[%-5s]", {"ab"}, "[ab   ]"},
        {"%.2s", {"abcdef"}, "ab"},
        {"[%5.2s]", {"abcdef"}, "[   ab]"},
        {"%s", {QChar(u'x')}, "x"},
        {"100%%", {}, "100%"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%s %s %0:s %s", {"a", "b"}, "a b a b"},
        {"[%*d]", {5, 42}, "[   42]"},
        {"[%-*d]", {5, 42}, "[42   ]"},
        {"%.*f", {3, 3.14159}, "3.142"},
        {"[%*.*f]", {8, 2, 3.14159}, "[    3.14]"},
        {"%p", {static_cast<const void*>(nullptr)}, "0000000000000000"},
        {"no directives", {1}, "no directives"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(Format, FloatDirectives) {
    const struct {
        // The precision counts decimals for f, n and m, but significant digits for e and g: "%.3e"
        // writes -1.23E-004, with two digits after the point.
        const char* format;
        // A value too large for fixed notation falls back to the general form, so 1e20 with %.3f
        // is 1E20 while 1e17 is still written out.
        double value;
        // A negative value that rounds to zero loses its sign, as -0.001 does with two decimals.
        // NAN and INF ignore the precision but are still padded to the width.
        const char* expected;
    } cases[] = {
        {"%f", 3.14159, "3.14"},
        {"%.0f", 2.5, "3"},
        {"%.0f", -2.5, "-3"},
        {"%.2f", 0.125, "0.13"},
        {"%.2f", -0.001, "0.00"},
        {"%.3f", 1e17, "100000000000000000.000"},
        {"%.3f", 1e20, "1E20"},
        {"%n", 1234567.891, "1,234,567.89"},
        {"%.0n", -999.5, "-1,000"},
        {"%e", 1234.5, "1.23450000000000E+003"},
        {"%.3e", -0.00012345, "-1.23E-004"},
        {"%e", 0.0, "0.00000000000000E+000"},
        {"%e", 1e300, "1.00000000000000E+300"},
        {"%g", 1e20, "1E20"},
        {"%g", 1.5e-7, "1.5E-7"},
        {"%g", 0.1, "0.1"},
        {"%g", 100.0, "100"},
        {"%.4g", 1234.5, "1235"},
        {"%.3g", 12345.0, "1.23E4"},
        {"%m", 1234.5, "$1,234.50"},
        {"%m", -1234.5, "($1,234.50)"},
        {"%.0m", 2.5, "$3"},
        {"%f", kNaN, "NAN"},
        {"[%6.2f]", kInf, "[   INF]"},
        {"%e", -kInf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, {c.value}), c.expected) << c.format;
}

TEST(Format, UsesTheGivenSettings) {
    EXPECT_EQ(Format("%.2f|%n|%g", {1234.5, 1234.5, 0.25}, CommaSettings()),
              "1234,50|1.234,50|0,25");
    TFormatSettings euro = CommaSettings();
    euro.CurrencyString = QString::fromUtf16(u"\u20AC");
    // Layout 3 puts the symbol after the amount with a space between; negative layout 8 does the
    // same with a leading minus.
    euro.CurrencyFormat = 3;
    euro.NegCurrFormat = 8;
    EXPECT_EQ(Format("%m|%m", {1234.5, -1234.5}, euro),
              QString::fromUtf16(u"1.234,50 \u20AC|-1.234,50 \u20AC"));
}

TEST(Format, MismatchAndBadSyntaxRaise) {
    const struct {
        const char* format;
        // Arguments are not converted between kinds: an integer is refused by %f, a floating-point
        // number by %d, and a number by %s. The value for a star has to be an integer too, and a
        // minus sign is valid only before the width.
        TVarRecs args;
    } cases[] = {
        {"%d", {"a"}},     {"%d", {1.5}},        {"%d", {true}}, {"%d", {QChar(u'a')}},
        {"%u", {1.5}},     {"%x", {1.5}},        {"%x", {"a"}},  {"%f", {1}},
        {"%e", {"a"}},     {"%g", {1LL}},        {"%n", {true}}, {"%m", {1}},
        {"%s", {1}},       {"%s", {1.5}},        {"%s", {true}}, {"%p", {1}},
        {"%z", {1}},       {"abc%", {}},         {"%5", {1}},    {"%-", {1}},
        {"%*d", {"x", 1}}, {"%.*f", {1.5, 1.5}}, {"%5-d", {1}},
    };
    for (const auto& c : cases) {
        try {
            Format(c.format, c.args);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no error for " << c.format;
        } catch (const EConvertError& e) {
            // The message quotes the whole format string, not just the directive that failed.
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Format '%1' invalid or incompatible with argument")
                          .arg(QString::fromUtf8(c.format)));
        }
    }
}

TEST(Format, MissingArgumentRaises) {
    const struct {
        const char* format;
        // Indexes count from zero, so %2: needs a third argument. In "%*d" the star uses up the 5
        // and leaves nothing for the d, and in "%s %1:s %s" the last directive asks for argument 2
        // of a list that ends at 1.
        TVarRecs args;
    } cases[] = {
        {"%d", {}}, {"%d %d", {1}}, {"%2:d", {1, 2}}, {"%*d", {5}}, {"%s %1:s %s", {"a", "b"}},
    };
    for (const auto& c : cases) {
        try {
            Format(c.format, c.args);
            ADD_FAILURE() << "no error for " << c.format;
        } catch (const EConvertError& e) {
            EXPECT_EQ(
                e.Message(),
                QStringLiteral("No argument for format '%1'").arg(QString::fromUtf8(c.format)));
        }
    }
}

TEST(FloatToStr, GeneralFormat) {
    const struct {
        // The value is rounded to 15 significant digits before the notation is chosen. The double
        // just below 0.00001 therefore rounds up and prints as 0.00001, and 9999999999999999
        // becomes 1E16.
        double value;
        // Fixed notation reaches from 0.00001 up to 15 integer digits; 0.000001 and 1e15 already
        // take an exponent. Negative zero prints without its sign.
        const char* expected;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {100.0, "100"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {9999999999999999.0, "1E16"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {std::nextafter(0.00001, 0.0), "0.00001"},
        {1.5e-7, "1.5E-7"},
        {-1e20, "-1E20"},
        {5e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {kNaN, "NAN"},
        {kInf, "INF"},
        {-kInf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
    EXPECT_EQ(FloatToStr(1.5, CommaSettings()), "1,5");
    EXPECT_EQ(FloatToStr(1.5e-7, CommaSettings()), "1,5E-7");
}

TEST(FloatToStrF, FormatsAndLimits) {
    const TFormatSettings s;
    const struct {
        double value;
        TFloatFormat format;
        // Counts significant digits. Rounding can carry into the exponent: -9.99999 with three
        // digits becomes -1.00E+1. Where a fixed format needs more integer digits than this, the
        // general form takes over, as for 1e20 with 15.
        int precision;
        // Means decimals for ffFixed and ffNumber, but the least number of exponent digits for
        // ffExponent and ffGeneral: 1e20 with 3 is 1E020.
        int digits;
        const char* expected;
    } cases[] = {
        {1234.5, TFloatFormat::ffExponent, 4, 0, "1.235E+3"},
        {1234.5, TFloatFormat::ffExponent, 1, 2, "1E+03"},
        {0.0, TFloatFormat::ffExponent, 5, 2, "0.0000E+00"},
        {-9.99999, TFloatFormat::ffExponent, 3, 1, "-1.00E+1"},
        {1e20, TFloatFormat::ffFixed, 15, 2, "1E20"},
        {123.456, TFloatFormat::ffFixed, 15, 0, "123"},
        {-0.001, TFloatFormat::ffFixed, 15, 2, "0.00"},
        {0.5, TFloatFormat::ffFixed, 15, 0, "1"},
        {1234567.891, TFloatFormat::ffNumber, 18, 2, "1,234,567.89"},
        {-1234.5, TFloatFormat::ffNumber, 18, 0, "-1,235"},
        {999.0, TFloatFormat::ffNumber, 18, 0, "999"},
        {1e5, TFloatFormat::ffGeneral, 15, 3, "100000"},
        {1e20, TFloatFormat::ffGeneral, 15, 3, "1E020"},
        {1234.5678, TFloatFormat::ffGeneral, 6, 0, "1234.57"},
        {1234.5678, TFloatFormat::ffGeneral, 3, 0, "1.23E3"},
        {0.5, TFloatFormat::ffGeneral, 40, 0, "0.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, s), c.expected)
            << c.value << " " << int(c.format);
}

TEST(FloatToStrF, CurrencyLayouts) {
    TFormatSettings s;
    s.CurrencyString = "$";
    // The position in this array is the CurrencyFormat value that gives the text, so the order of
    // the entries matters. The array of negative layouts below is indexed by NegCurrFormat in the
    // same way.
    const char* positive[] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
    for (uint8_t f = 0; f < 4; ++f) {
        s.CurrencyFormat = f;
        EXPECT_EQ(FloatToStrF(1.5, TFloatFormat::ffCurrency, 18, 2, s), positive[f]) << int(f);
    }
    const char* negative[] = {"($1.50)", "-$1.50",  "$-1.50",   "$1.50-",  "(1.50$)", "-1.50$",
                              "1.50-$",  "1.50$-",  "-1.50 $",  "-$ 1.50", "1.50 $-", "$ 1.50-",
                              "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
    for (uint8_t f = 0; f < 16; ++f) {
        s.NegCurrFormat = f;
        EXPECT_EQ(FloatToStrF(-1.5, TFloatFormat::ffCurrency, 18, 2, s), negative[f]) << int(f);
    }
    // The first loop leaves CurrencyFormat at 3. It is reset because -0.001 rounds to zero and is
    // then laid out as a positive amount, here with the symbol in front.
    s.CurrencyFormat = 0;
    EXPECT_EQ(FloatToStrF(-0.001, TFloatFormat::ffCurrency, 18, 2, s), "$0.00");
}

TEST(FormatFloat, CommonPatternsOnPositiveNegativeFractionAndZero) {
    // Each pattern against 1234, -1234, 0.5 and 0.
    const struct {
        // Up to three sections, split by semicolons, serve positive, negative and zero values. An
        // empty section falls back to the first one, so "#,##0.00;;Zero" still writes -1,234.00.
        const char* pattern;
        // A # prints no zero that carries no value, so "#.##" gives ".5" for 0.5 and an empty text
        // for 0. E+ writes the sign of every exponent, E- just a minus.
        const char* results[4];
    } cases[] = {
        {"", {"1234", "-1234", "0.5", "0"}},
        {"0", {"1234", "-1234", "1", "0"}},
        {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
        {"#.##", {"1234", "-1234", ".5", ""}},
        {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
        {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
        {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
        {"0.000E+00", {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"}},
        {"#.###E-0", {"1.234E3", "-1.234E3", "5E-1", "0E0"}},
    };
    // The order has to match the four columns of results above.
    const double values[] = {1234, -1234, 0.5, 0};
    for (const auto& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FormatFloat(c.pattern, values[i]), c.results[i])
                << c.pattern << " " << values[i];
}

TEST(FormatFloat, PlaceholdersLiteralsAndSections) {
    const struct {
        // Digits beyond the placeholders go in at the first one, and literals keep their place
        // counted from the right: 123456 in "00-00" is 1234-56. A second decimal point is ignored,
        // and a semicolon inside quotes starts no section.
        const char* pattern;
        // 1.005 and 2.675 are stored slightly below their decimal form and round down, while 0.125
        // is exact, a true half, and rounds up to 0.13.
        double value;
        // The section is chosen after rounding: -0.001 and 0.004 both use the zero section when
        // two decimals are shown. A negative section writes no minus of its own, so -2.25 gives
        // (2.3). Digits past the eighteenth are zeros, as in 123456789012345684000.
        const char* expected;
    } cases[] = {
        {"0.##########", std::ldexp(1.0, -11), "0.0004882813"},
        {"0.00", 0.125, "0.13"},
        {"0.00", 1.005, "1.00"},
        {"0.00", 2.675, "2.67"},
        {"0.00", -0.125, "-0.13"},
        {"0.00", -0.001, "0.00"},
        {"0.00;(0.00)", -0.001, "0.00"},
        {"0.00;(0.00);zero", -0.001, "zero"},
        {"0.00;(0.00);zero", 0.004, "zero"},
        {"0.0;(0.0)", -2.25, "(2.3)"},
        {"00000", 42, "00042"},
        {"#", 0, ""},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0.00", -1234567.891, "-1,234,567.89"},
        {",0", 1000, "1,000"},
        {"0", 1e20, "100000000000000000000"},
        {"0", 123456789012345678901.0, "123456789012345684000"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.0, "1.0"},
        {"0.0#", 1.256, "1.26"},
        {".00", 0.5, ".50"},
        {".##", 12.5, "12.5"},
        {"00-00", 1234, "12-34"},
        {"00-00", 123456, "1234-56"},
        {"'Value: '0.0", 5, "Value: 5.0"},
        {"\"x;y\"0", 5, "x;y5"},
        {"0 mm", 5, "5 mm"},
        {"0 mm", -5, "-5 mm"},
        {"0.00E+00", 0.000123456, "1.23E-04"},
        {"0.0e-000", 123456, "1.2e005"},
        {"0.###E+0", 1, "1E+0"},
        {"00.0E+0", 1234, "12.3E+2"},
        {"0.0E+0", 9.96, "1.0E+1"},
        {"0.0E+0", -0.0, "0.0E+0"},
        {"0..0", 1.25, "1.3"},
        {"0.0", kNaN, "NAN"},
        {"0.0", -kInf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
}

TEST(FormatFloat, UsesTheUserSettings) {
    SettingsGuard guard;
    FormatSettings() = CommaSettings();
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
    EXPECT_EQ(FormatFloat("0.0E+0", 1234.5), "1,2E+3");
    // A null character turns grouping off, although the pattern still has its comma.
    FormatSettings().ThousandSeparator = QChar();
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1234,50");
}

namespace {

// Copies the bit pattern, so a request carries the exact double and no decimal text that could
// round it before the oracle sees it. memcpy avoids reading a double through an integer pointer,
// which is undefined behaviour.
uint64_t Bits(double aValue) {
    uint64_t bits;
    std::memcpy(&bits, &aValue, sizeof bits);
    return bits;
}

// Asks Python's decimal module, which works on the exact value of each double,
// for the texts half-away-from-zero rounding must give. Requests are lines
// "F bits decimals" (fixed, at most 18 significant digits), "G bits" (general,
// 15 digits) and "E bits" (scientific, 15 digits, three exponent digits).
QStringList DecimalOracle(const QStringList& aRequests) {
    // The precision of 2000 digits keeps the exact expansion of a double from being rounded early.
    // fixed() first rounds at the requested decimal or the eighteenth significant digit, whichever
    // comes first: 6.02214076e23 is rounded at the millions and filled with zeros. In parts() the
    // third result is the position of the decimal point, so 0.00001 gives "1" and -4, the smallest
    // position general() still writes without an exponent.
    const QString script = QStringLiteral(R"(
import struct, sys
from decimal import Decimal, Context, ROUND_HALF_UP, getcontext
getcontext().prec = 2000
c15 = Context(prec=15, rounding=ROUND_HALF_UP)

def exact(bits):
    return Decimal(struct.unpack('<d', struct.pack('<Q', int(bits)))[0])

def fixed(x, d):
    if x != 0:
        q = x.quantize(Decimal(1).scaleb(max(-d, x.adjusted() - 17)), rounding=ROUND_HALF_UP)
    else:
        q = Decimal(0)
    q = q.quantize(Decimal(1).scaleb(-d))
    t = '{:f}'.format(q)
    return t[1:] if q == 0 and t.startswith('-') else t

def parts(x):
    y = c15.plus(x)
    if y == 0:
        return '', '', 0
    sign, digits, exp = y.normalize(c15).as_tuple()
    s = ''.join(map(str, digits))
    return ('-' if sign else ''), s, len(s) + exp

def general(x):
    sign, s, e = parts(x)
    if not s:
        return '0'
    if e > 15 or e < -4:
        return sign + s[0] + ('.' + s[1:] if len(s) > 1 else '') + 'E' + str(e - 1)
    if e <= 0:
        return sign + '0.' + '0' * -e + s
    if len(s) <= e:
        return sign + s + '0' * (e - len(s))
    return sign + s[:e] + '.' + s[e:]

def scientific(x):
    sign, s, e = parts(x)
    p = (s or '0').ljust(15, '0')
    e = e - 1 if s else 0
    return sign + p[0] + '.' + p[1:] + 'E' + ('-' if e < 0 else '+') + str(abs(e)).rjust(3, '0')

for line in sys.stdin:
    f = line.split()
    x = exact(f[1])
    if f[0] == 'F':
        print(fixed(x, int(f[2])))
    elif f[0] == 'G':
        print(general(x))
    else:
        print(scientific(x))
)");
    const test::ProcessResult r =
        test::RunPython(script, {}, aRequests.join(u'\n').toUtf8() + '\n');
    // This cannot be an ASSERT, which returns without a value and so needs a void function. The
    // caller's check on the number of lines stops the test instead.
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    QStringList lines = QString::fromUtf8(r.StdOut).split(u'\n');
    // Output that ends in a newline leaves an empty last item after the split, which would upset
    // the caller's count.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Doubles whose decimal value sits on or near a rounding boundary.
std::vector<double> TrickyDoubles() {
    // Mixes exact halves such as 0.125 with doubles that only look like halves, such as 2.675, and
    // adds both sides of the switch to exponents and the ends of the double range.
    std::vector<double> values = {
        std::ldexp(1.0, -11),
        0.125,
        0.375,
        2.675,
        1.005,
        1.115,
        0.045,
        4.35,
        4.345,
        8.345,
        0.5,
        1.5,
        2.5,
        1234.5,
        0.05,
        0.15,
        0.25,
        0.35,
        9.995,
        99.995,
        0.995,
        0.9999999999,
        0.1,
        0.2,
        0.3,
        1.0 / 3,
        2.0 / 3,
        123456.785,
        1234567.891,
        5.55555555555555,
        1e-5,
        0.00001,
        9.999999999999999e-06,
        1.0000000000000001e-05,
        0.000049999999,
        0.00005,
        0.0000050000000001,
        1e-4,
        1.5e-7,
        1e-10,
        5e-11,
        4.9999999999e-11,
        999999999999999.9,
        999999999999999.4,
        1e15,
        1e16,
        123456789012345678.0,
        9007199254740993.0,
        std::ldexp(1.0, 60),
        6.02214076e23,
        1e300,
        5e-324,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(),
        std::ldexp(1.0, -30),
        0.123456789012345678,
        1.00000000000000005,
        0.0,
    };
    // The count is taken before the loop, because the loop appends to the vector it reads and
    // would otherwise go on to negate its own additions.
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i)
        if (values[i] != 0) values.push_back(-values[i]);
    return values;
}

// Cuts zeros only behind a decimal point, so "100" stays whole, "0.50" becomes "0.5" and "2.00"
// becomes "2". This turns the oracle's fixed text into what a pattern of # placeholders gives.
QString StripZeros(QString aText) {
    if (aText.contains(u'.')) {
        while (aText.endsWith(u'0'))
            aText.chop(1);
        if (aText.endsWith(u'.')) aText.chop(1);
    }
    return aText;
}

}  // namespace

TEST(FloatRounding, MatchesExactDecimalOracle) {
    QM_REQUIRE_PYTHON_MODULE("decimal");
    const std::vector<double> values = TrickyDoubles();
    const int decimals[] = {0, 1, 2, 3, 5, 10};
    QStringList requests;
    for (const double v : values) {
        // Each value sends six F requests, then one G and one E. The loop below reads the answers
        // in the same order, so both have to change together.
        for (const int d : decimals)
            requests << QStringLiteral("F %1 %2").arg(Bits(v)).arg(d);
        requests << QStringLiteral("G %1").arg(Bits(v)) << QStringLiteral("E %1").arg(Bits(v));
    }
    const QStringList expected = DecimalOracle(requests);
    // Has to stop the test, since the loop below indexes expected without checking its size.
    ASSERT_EQ(expected.size(), requests.size());

    int line = 0;
    for (const double v : values) {
        for (const int d : decimals) {
            const QString fixed = expected[line++];
            const QString zeros = d == 0 ? QStringLiteral("0") : "0." + QString(d, u'0');
            const QString hashes = d == 0 ? QStringLiteral("0") : "0." + QString(d, u'#');
            EXPECT_EQ(FormatFloat(zeros, v), fixed) << v << " " << zeros.toStdString();
            EXPECT_EQ(FormatFloat(hashes, v), StripZeros(fixed))
                << v << " " << hashes.toStdString();
            // From some size on %f changes to the general form, while the oracle keeps writing
            // digits, so large values are left out. The answer was already taken above, so
            // skipping the check does not shift line.
            if (std::fabs(v) < 1e18) {
                EXPECT_EQ(Format(QStringLiteral("%.*f"), {d, v}), fixed) << v << " " << d;
            }
        }
        EXPECT_EQ(FloatToStr(v), expected[line++]) << v;
        EXPECT_EQ(Format("%e", {v}), expected[line++]) << v;
    }
}

TEST(TryStrToFloat, AcceptsAndRejects) {
    const struct {
        // Spaces around the number are accepted, spaces inside it are not. Digits are needed on
        // one side of the point at least, and also after an e. Hexadecimal forms and the names INF
        // and NAN are refused.
        const char* text;
        bool ok;
        // A number too small for a double is accepted as zero, but one too large is refused:
        // 1e-400 succeeds and 1e400 fails.
        double value;
    } cases[] = {
        {"1.5", true, 1.5},
        {"  -1.5  ", true, -1.5},
        {"-1.5e3", true, -1500},
        {"+.5", true, 0.5},
        {"5.", true, 5},
        {"1E-2", true, 0.01},
        {"0.1000000000000000055511151231257827021181583404541015625", true, 0.1},
        {"1e-400", true, 0},
        {"0.000001e-320", true, 0},
        {"1.7976931348623157e308", true, std::numeric_limits<double>::max()},
        {"", false, 0},
        {"   ", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"e5", false, 0},
        {"1,5", false, 0},
        {"1.5.", false, 0},
        {"1.5x", false, 0},
        {"1 000", false, 0},
        {"1e400", false, 0},
        {"1.8e308", false, 0},
        {"0x10", false, 0},
        {"$10", false, 0},
        {"INF", false, 0},
        {"NAN", false, 0},
        {"--1", false, 0},
    };
    const TFormatSettings point;
    for (const auto& c : cases) {
        double value = -99;
        EXPECT_EQ(TryStrToFloat(c.text, value, point), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    double value = 0;
    EXPECT_TRUE(TryStrToFloat("-1e-400", value, point));
    // An underflow keeps the sign of the text. signbit is needed because -0.0 == 0.0 is true.
    EXPECT_TRUE(std::signbit(value));
    EXPECT_TRUE(TryStrToFloat("1,5", value, CommaSettings()));
    EXPECT_EQ(value, 1.5);
    // The given separator replaces the point and is not accepted beside it.
    EXPECT_FALSE(TryStrToFloat("1.5", value, CommaSettings()));
}

TEST(StrToFloat, RaisesOnBadText) {
    EXPECT_EQ(StrToFloat(" 2.5 "), 2.5);
    try {
        StrToFloat("abc");
        // Reached when nothing was raised; without it, a call that accepted "abc" would pass the
        // test.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
    }
}

// The shared QString printer has to be found from inside GoogleTest, or a failing
// comparison of two texts shows their bytes.
TEST(TestSupport, QStringPrintsAsQuotedText) {
    // The quotes belong to the expected text, and the accented letter appears as its two UTF-8
    // bytes, C3 A9.
    EXPECT_EQ(::testing::PrintToString(QStringLiteral("Caf\u00E9")), "\"Caf\xC3\xA9\"");
}
