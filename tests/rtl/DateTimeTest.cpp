/*
 * Checks the conversion between calendar fields and the serial day count of a TDateTime, then the
 * arithmetic, Unix time, local time and text formatting that rest on it. Day 0 is 1899-12-30, and
 * a negative serial keeps its time of day in the magnitude of its fraction, so -1.25 is 06:00 on
 * 1899-12-29. Many expectations sit around day 0, where plain addition on the double would give
 * another time. Results are mostly taken apart by Decode and compared as whole TParts values.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

struct TParts {
    uint16_t y, mo, d, h, mi, s, ms;
    bool operator==(const TParts&) const = default;
};

// Value-initialising p zeroes the fields, so no indeterminate number reaches a comparison if an
// output is left alone.
TParts Decode(TDateTime aValue) {
    TParts p{};
    DecodeDateTime(aValue, p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
    return p;
}

std::ostream& operator<<(std::ostream& os, const TParts& p) {
    return os << p.y << '-' << p.mo << '-' << p.d << ' ' << p.h << ':' << p.mi << ':' << p.s << '.'
              << p.ms;
}

// Returns the message of the EConvertError the action raises. The fallback text matches none of
// the expected messages, so an action that raises nothing fails the comparison; an exception of
// another type passes through to GoogleTest.
template <typename F>
QString ConvertErrorOf(F&& aAction) {
    try {
        aAction();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return QStringLiteral("no EConvertError");
}

// Restores the system's time zone when a test ends.
struct TZoneGuard {
    explicit TZoneGuard(const QTimeZone& aZone) { SetLocalTimeZone(aZone); }
    // Hands over an invalid, default-constructed QTimeZone and not the zone set before, so a
    // nested guard would not give the outer one its zone back.
    ~TZoneGuard() { SetLocalTimeZone(QTimeZone()); }
};

}  // namespace

TEST(DateTimeEncode, Corners) {
    const struct {
        uint16_t y, m, d;
        // 1900-03-01 is day 61 because 1900-01-01 is 2 and the two months add 31 + 28: there is no
        // 29 February 1900. The last two rows are the ends of the range, in years 1 and 9999.
        double serial;
    } cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 29, -1},   {1900, 1, 1, 2},    {1900, 3, 1, 61},
        {1970, 1, 1, 25569}, {2000, 2, 29, 36585}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << '-' << c.m << '-' << c.d;
        EXPECT_EQ(Decode(c.serial), (TParts{c.y, c.m, c.d, 0, 0, 0, 0}));
    }
}

TEST(DateTimeEncode, InvalidArguments) {
    const struct {
        uint16_t y, m, d;
    } badDates[] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1},    {10000, 1, 1},
                    {2020, 13, 1}, {2020, 0, 1},  {2020, 4, 0}, {2020, 4, 31}};
    for (const auto& c : badDates) {
        TDateTime v = 7;
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v));
        EXPECT_EQ(v, 7) << "untouched on failure";
        EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(c.y, c.m, c.d); }),
                  "Invalid argument to date encode");
    }
    const struct {
        uint16_t h, m, s, ms;
    } badTimes[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    for (const auto& c : badTimes) {
        TDateTime v;
        EXPECT_FALSE(TryEncodeTime(c.h, c.m, c.s, c.ms, v));
        EXPECT_EQ(ConvertErrorOf([&] { EncodeTime(c.h, c.m, c.s, c.ms); }),
                  "Invalid argument to time encode");
    }
    // The message tells which half is wrong: 29 February 2021 fails as a date, 1000 milliseconds
    // on a valid day as a time.
    EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2021, 2, 29, 0, 0, 0, 0); }),
              "Invalid argument to date encode");
    EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2021, 2, 28, 0, 0, 0, 1000); }),
              "Invalid argument to time encode");
    TDateTime v;
    EXPECT_FALSE(TryEncodeDateTime(2021, 2, 28, 25, 0, 0, 0, v));
}

TEST(DateTimeEncode, LeapYears) {
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(1600));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2100, 2), 28);
    EXPECT_EQ(DaysInAMonth(2024, 13), 0);
}

TEST(DateTimeEncode, TimesAndNegativeDates) {
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(Decode(-1.25), (TParts{1899, 12, 29, 6, 0, 0, 0}));
    // Serials between -1 and 0 belong to day 0, so -0.5 and 0.5 are the same noon.
    EXPECT_EQ(Decode(-0.5), (TParts{1899, 12, 30, 12, 0, 0, 0})) << "the fraction's magnitude";

    const TParts corners[] = {
        {1899, 12, 30, 23, 59, 59, 999}, {1899, 12, 29, 23, 59, 59, 999},
        {1800, 1, 1, 18, 30, 0, 1},      {2024, 2, 29, 23, 59, 59, 999},
        {1, 1, 1, 0, 0, 0, 1},           {9999, 12, 31, 23, 59, 59, 999},
    };
    for (const TParts& p : corners) {
        const TDateTime v = EncodeDateTime(p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
        EXPECT_EQ(Decode(v), p);
    }
    // Half a millisecond before midnight rounds into the next day.
    EXPECT_EQ(Decode(1.99999999999), (TParts{1900, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Decode(-700000), (TParts{0, 0, 0, 0, 0, 0, 0})) << "before year 1";
    EXPECT_THROW(Decode(std::nan("")), EInvalidOp);
}

// Days, dates and weekdays of a sweep over the whole range, against Python's
// proleptic Gregorian calendar.
TEST(DateTimeEncode, MatchesPythonCalendar) {
    // Steps of 4999 days give 731 values and end at 2955677, so the last day, 2958465, is added by
    // hand, as are the days around 0 and around the end of February 1900.
    const test::ProcessResult r = test::RunPython(
        "from datetime import date, timedelta\n"
        "base = date(1899, 12, 30)\n"
        "days = list(range(-693593, 2958466, 4999)) + [-693593, -1, 0, 1, 59, 60, 61, 2958465]\n"
        "for n in days:\n"
        "    d = base + timedelta(days=n)\n"
        "    print(n, d.year, d.month, d.day, d.isoweekday())\n");
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    int checked = 0;
    for (const QByteArray& line : r.StdOut.trimmed().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        ASSERT_EQ(f.size(), 5);
        const double n = f[0].toDouble();
        const auto y = uint16_t(f[1].toInt()), m = uint16_t(f[2].toInt()),
                   d = uint16_t(f[3].toInt());
        const int iso = f[4].toInt();
        EXPECT_EQ(EncodeDate(y, m, d), n);
        EXPECT_EQ(Decode(n), (TParts{y, m, d, 0, 0, 0, 0}));
        EXPECT_EQ(DayOfTheWeek(n), iso) << n;
        // The fraction must point away from zero to stay on the same day: -1 - 0.75 is 18:00 on
        // 1899-12-29, while -1 + 0.75 is -0.25, which lies on day 0.
        const TDateTime evening = n < 0 ? n - 0.75 : n + 0.75;
        // Turns ISO numbers, Monday 1 to Sunday 7, into Sunday 1 to Saturday 7: 7 % 7 + 1 is 1,
        // and 1 % 7 + 1 is 2.
        EXPECT_EQ(DayOfWeek(evening), iso % 7 + 1) << n;
        ++checked;
    }
    EXPECT_GT(checked, 700);
}

TEST(DateTimeArithmetic, IncrementsCrossTheZeroDay) {
    // This is about -1.979. Adding 1/24 to the double would give -1.9375, which reads as 22:30 on
    // the same day, so an increment has to work on elapsed time.
    const TDateTime lateOn29th = EncodeDateTime(1899, 12, 29, 23, 30, 0, 0);
    EXPECT_EQ(Decode(IncHour(lateOn29th)), (TParts{1899, 12, 30, 0, 30, 0, 0}));
    EXPECT_EQ(Decode(IncMinute(EncodeTime(0, 10, 0, 0), -20)),
              (TParts{1899, 12, 29, 23, 50, 0, 0}));
    EXPECT_EQ(IncMilliSecond(EncodeTime(23, 59, 59, 999)), 1.0);
    // Plain addition would give 0.75, which is 18:00 on day 0.
    EXPECT_EQ(IncDay(-0.25), 1.25) << "1899-12-30 06:00 plus a day";
    EXPECT_EQ(IncDay(-1.25, 2), 1.25);
    EXPECT_EQ(Decode(IncSecond(EncodeDate(2024, 1, 1), -1)), (TParts{2023, 12, 31, 23, 59, 59, 0}));
    EXPECT_EQ(Decode(IncWeek(EncodeDate(2024, 2, 26))), (TParts{2024, 3, 4, 0, 0, 0, 0}));

    // A day the target month lacks becomes that month's last day, and the time is kept down to the
    // millisecond.
    EXPECT_EQ(Decode(IncMonth(EncodeDateTime(2024, 1, 31, 8, 0, 0, 5))),
              (TParts{2024, 2, 29, 8, 0, 0, 5}));
    EXPECT_EQ(Decode(IncMonth(EncodeDate(2024, 3, 31), -13)), (TParts{2023, 2, 28, 0, 0, 0, 0}));
    EXPECT_EQ(Decode(IncMonth(-1.25)), (TParts{1900, 1, 29, 6, 0, 0, 0}));
    EXPECT_EQ(Decode(IncYear(EncodeDate(2024, 2, 29))), (TParts{2025, 2, 28, 0, 0, 0, 0}));
    EXPECT_THROW(IncYear(EncodeDate(9999, 1, 1)), EConvertError);

    // Twenty hours after -1.25 is 02:00 on day 0, about 0.083. Subtracting the doubles would give
    // 1.333 days, or 32 hours.
    EXPECT_EQ(MilliSecondsBetween(-1.25, IncHour(-1.25, 20)), 20 * 3600000);
    EXPECT_EQ(SecondsBetween(IncMilliSecond(0.5, 1999), 0.5), 1);
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_EQ(TimeOf(-1.25), 0.25);
}

TEST(DateTimeUnix, SecondsSince1970) {
    EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
    EXPECT_EQ(DateTimeToUnix(EncodeDate(2000, 1, 1)), 946684800);
    // One more than a signed 32-bit integer holds, so the seconds need a wider type.
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2038, 1, 19, 3, 14, 8, 0)), 2147483648LL);
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59, 0)), -1);
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59, 500)), 0)
        << "truncated towards zero";
    EXPECT_EQ(DateTimeToUnix(EncodeDate(1899, 12, 30)), -2209161600LL);
    EXPECT_EQ(UnixToDateTime(946684800), EncodeDate(2000, 1, 1));
    EXPECT_EQ(Decode(UnixToDateTime(-1)), (TParts{1969, 12, 31, 23, 59, 59, 0}));
    EXPECT_EQ(Decode(UnixToDateTime(-2209161600LL - 3600)), (TParts{1899, 12, 29, 23, 0, 0, 0}));
}

TEST(DateTimeZone, InjectedLocalZone) {
    TZoneGuard zone(QTimeZone(5 * 3600 + 1800));
    const TDateTime utc = EncodeDateTime(2024, 1, 1, 20, 0, 0, 0);
    EXPECT_EQ(Decode(ToLocalTime(utc)), (TParts{2024, 1, 2, 1, 30, 0, 0}));
    EXPECT_EQ(ToUniversalTime(ToLocalTime(utc)), utc);
    // With false as the second argument the date and time are local, so Unix second 0 reads 05:30
    // in this zone.
    EXPECT_EQ(Decode(UnixToDateTime(0, false)), (TParts{1970, 1, 1, 5, 30, 0, 0}));
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1970, 1, 1, 5, 30, 0, 0), false), 0);
    EXPECT_LT(MilliSecondsBetween(Now(), IncMinute(NowUTC(), 330)), 60000);

    const QTimeZone berlin("Europe/Berlin");
    // Skipped where the zone data lacks Berlin. Its offset is one hour in January and two in July,
    // so it has to be looked up for the date being converted.
    if (berlin.isValid()) {
        SetLocalTimeZone(berlin);
        EXPECT_EQ(Decode(ToLocalTime(EncodeDateTime(2024, 7, 1, 12, 0, 0, 0))),
                  (TParts{2024, 7, 1, 14, 0, 0, 0}));
        EXPECT_EQ(Decode(ToLocalTime(EncodeDateTime(2024, 1, 1, 12, 0, 0, 0))),
                  (TParts{2024, 1, 1, 13, 0, 0, 0}));
    }
}

TEST(FormatDateTime, Patterns) {
    const TFormatSettings fs;
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);  // a Tuesday
    const struct {
        // An m directive means minutes after an hour directive and the month elsewhere: in "hh mm
        // mm" the first gives 07, the second 03. An unclosed quote runs to the end of the pattern,
        // and letters that form no directive are copied.
        const char* pattern;
        // An am/pm marker turns the hour to the 12-hour clock although it stands after the h, so
        // the hour depends on the rest of the pattern. A quoted marker does not count: the hour
        // stays 14.
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss:zzz", "2024-03-05 14:07:09:045"},
        {"yyyymmdd hhnnss zzz", "20240305 140709 045"},
        {"yyyy-mm-dd\"T\"hh:nn:ss.zzz", "2024-03-05T14:07:09.045"},
        {"yyyy-mm-dd'T'hh:mm:ss.zzz", "2024-03-05T14:07:09.045"},
        // An unquoted T is the short time format, as in Delphi.
        {"yyyy-mm-ddThh:mm:ss.zzz", "2024-03-052:07 PM14:07:09.045"},
        {"YY/M/D", "24/3/5"},
        {"y yyy", "24 2024"},
        {"h:n:s.z", "14:7:9.45"},
        {"mmm mmmm ddd dddd aaa aaaa", "Mar March Tue Tuesday Tue Tuesday"},
        {"mm", "03"},
        {"hh mm mm", "14 07 03"},
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"h:nn a/p", "2:07 p"},
        {"hh:nn ampm", "02:07 PM"},
        {"hh 'am/pm' nn", "14 am/pm 07"},
        {"hh 'h' nn", "14 h 07"},
        {"hhh zzzz", "14 045"},
        {"c", "3/5/2024 2:07:09 PM"},
        {"", "3/5/2024 2:07:09 PM"},
        {"ddddd|dddddd", "3/5/2024|Tuesday, March 5, 2024"},
        {"t|tt", "2:07 PM|2:07:09 PM"},
        {"\"unterminated", "unterminated"},
        {"ax-Q", "ax-Q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), t, fs), QString::fromUtf8(c.text))
            << c.pattern;
}

TEST(FormatDateTime, ClockEdgesSeparatorsAndOddDates) {
    const TFormatSettings fs;
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(0, 30, 0, 0), fs), "12:30 am");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(12, 0, 0, 0), fs), "12:00 pm");
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), fs), "3/5/2024") << "no time at midnight";
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd yy", EncodeDate(5, 1, 2), fs), "0005-01-02 05");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25, fs), "1899-12-29 06:00");
    EXPECT_EQ(FormatDateTime("yyyymmdd hhnnss zzz", -1.25), "18991229 060000 000")
        << "the user's settings";

    TFormatSettings dotted;
    // The / and : of a pattern stand for these two separators and are not copied as they are.
    dotted.DateSeparator = u'.';
    dotted.TimeSeparator = u'-';
    dotted.ShortDateFormat = "dd/mm/yyyy c";  // a nested c goes no deeper
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    EXPECT_EQ(FormatDateTime("d/m/yy hh:nn", t, dotted), "5.3.24 14-07");
    // ddddd expands to ShortDateFormat, whose c would expand to ShortDateFormat again without end
    // if nesting were not cut off. The first trailing space is the pattern's own; the second is
    // all the nested c leaves.
    EXPECT_EQ(FormatDateTime("ddddd", t, dotted), "05.03.2024  ");
}
