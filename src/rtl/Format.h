#pragma once

#include <QChar>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace qm {

// The number, currency and date conventions a conversion follows (Delphi's
// TFormatSettings). The process-wide user settings are FormatSettings(); tests
// replace them to check other separators.
struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QString CurrencyString = QStringLiteral("$");
    uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    uint8_t NegCurrFormat = 0;   // 0 "($1)", 1 "-$1", ... as Delphi numbers them
    uint8_t CurrencyDecimals = 2;
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:mm AMPM");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    std::array<QString, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<QString, 12> LongMonthNames{"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
    std::array<QString, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<QString, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};

    // Settings with a point as decimal separator and English names.
    static TFormatSettings Invariant() { return TFormatSettings(); }
};

// The user's settings, read by every conversion that does not take settings.
TFormatSettings& FormatSettings();

// One argument of Format, keeping the kind of value Delphi's open arrays keep.
class TVarRec {
public:
    enum TKind { vtInteger, vtInt64, vtUInt64, vtExtended, vtString, vtChar, vtBoolean, vtPointer };

    TVarRec(int v) : fKind(vtInteger), fInt(v) {}
    TVarRec(unsigned v) : fKind(vtInt64), fInt(int64_t(v)) {}
    TVarRec(short v) : fKind(vtInteger), fInt(v) {}
    TVarRec(unsigned short v) : fKind(vtInteger), fInt(v) {}
    TVarRec(signed char v) : fKind(vtInteger), fInt(v) {}
    TVarRec(unsigned char v) : fKind(vtInteger), fInt(v) {}
    TVarRec(long v) : fKind(vtInt64), fInt(v) {}
    TVarRec(long long v) : fKind(vtInt64), fInt(v) {}
    TVarRec(unsigned long v) : fKind(vtUInt64), fInt(int64_t(v)) {}
    TVarRec(unsigned long long v) : fKind(vtUInt64), fInt(int64_t(v)) {}
    TVarRec(double v) : fKind(vtExtended), fFloat(v) {}
    TVarRec(float v) : fKind(vtExtended), fFloat(v) {}
    TVarRec(bool v) : fKind(vtBoolean), fInt(v) {}
    TVarRec(QChar v) : fKind(vtChar), fInt(v.unicode()) {}
    TVarRec(char16_t v) : fKind(vtChar), fInt(v) {}
    TVarRec(char v) : fKind(vtChar), fInt(static_cast<unsigned char>(v)) {}
    TVarRec(const QString& v) : fKind(vtString), fString(v) {}
    TVarRec(const char* v) : fKind(vtString), fString(QString::fromUtf8(v)) {}
    TVarRec(const char16_t* v) : fKind(vtString), fString(QString::fromUtf16(v)) {}
    TVarRec(const void* v) : fKind(vtPointer), fInt(int64_t(reinterpret_cast<uintptr_t>(v))) {}

    TKind Kind() const { return fKind; }
    int64_t AsInt64() const { return fInt; }
    double AsDouble() const { return fFloat; }
    const QString& AsString() const { return fString; }

private:
    TKind fKind;
    int64_t fInt = 0;
    double fFloat = 0;
    QString fString;
};

using TVarRecs = std::vector<TVarRec>;

// Delphi's Format: "%" [index ":"] ["-"] [width] ["." precision] type, with the
// types d u e f g n m p s x, "*" for width, precision or index taken from the
// arguments, and "%%". A type that does not fit its argument raises EConvertError
// "Format '<format>' invalid or incompatible with argument"; a missing argument
// raises EConvertError "No argument for format '<format>'".
QString Format(const QString& aFormat, const TVarRecs& aArgs);
QString Format(const QString& aFormat, const TVarRecs& aArgs, const TFormatSettings& aSettings);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Delphi's FloatToStrF. Rounding to the shown digits is half away from zero on
// the exact decimal value of the double.
QString FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits,
                    const TFormatSettings& aSettings);
// FloatToStrF(aValue, ffGeneral, 15, 0).
QString FloatToStr(double aValue);
QString FloatToStr(double aValue, const TFormatSettings& aSettings);

// Delphi's FormatFloat patterns: "0" digit placeholder, "#" optional digit, "."
// decimal separator, "," thousands, "E+"/"E-"/"e+"/"e-" exponent, quoted text,
// and ";" sections for positive, negative and zero values. Half away from zero
// on the exact decimal value: 2^-11 with "0.##########" gives "0.0004882813".
QString FormatFloat(const QString& aPattern, double aValue);
QString FormatFloat(const QString& aPattern, double aValue, const TFormatSettings& aSettings);

// Text to number with the given decimal separator; leading and trailing blanks
// allowed, exponent allowed, no thousands separators.
bool TryStrToFloat(const QString& aText, double& aValue);
bool TryStrToFloat(const QString& aText, double& aValue, const TFormatSettings& aSettings);
// Raise EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(const QString& aText);
double StrToFloat(const QString& aText, const TFormatSettings& aSettings);

}  // namespace qm
