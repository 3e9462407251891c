/*
 * Checks the 16.16 fixed-point record, its text forms, and the reset of the calculated properties.
 * Conversions are tested first against hand-worked values, then against fontTools running in a
 * Python process that gets its input through stdin and answers one line per value. The hand-worked
 * cases cover ties and saturation, which the comparison has to leave out.
 */
#include "fontdata/types/SfntRecords.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/TestSupport.h"

namespace qm {
namespace {

TEST(SfntRecordsTest, FixedHalvesAndMarkers) {
    TFixedRec f;
    // The value is Major + Minor / 65536 with Minor unsigned, so -1.5 is stored as -2 + 0.5, not
    // as -1 and a half. Major fills the upper 16 bits of the raw value: 0xFFFE, then 0x8000.
    f.Major = -2;
    f.Minor = 32768;
    EXPECT_EQ(f.AsDouble(), -1.5);
    EXPECT_EQ(static_cast<uint32_t>(f.Raw()), 0xFFFE8000u);
    f.SetDouble(-1.5);
    EXPECT_EQ(f.Major, -2);
    EXPECT_EQ(f.Minor, 32768);

    f.SetIsMax();
    EXPECT_TRUE(f.IsMax());
    EXPECT_FALSE(f.IsMin());
    EXPECT_EQ(f.ToStringDec(), "INF");
    EXPECT_EQ(f.ToStringUI(), "INF");
    f.SetIsMin();
    EXPECT_TRUE(f.IsMin());
    EXPECT_EQ(f.ToStringDec(), "-INF");
    EXPECT_EQ(f.ToStringUI(), "-INF");
    f.SetDouble(-32768.0);  // the same bits as the minimum marker
    EXPECT_TRUE(f.IsMin());

    // Out of range: saturate at the markers instead of wrapping round.
    f.SetDouble(1e9);
    EXPECT_TRUE(f.IsMax());
    f.SetDouble(-1e9);
    EXPECT_TRUE(f.IsMin());
    EXPECT_EQ(DoubleToFixed(0.5 / 65536), 0);  // exact half to even
    EXPECT_EQ(DoubleToFixed(1.5 / 65536), 2);

    f.SetDouble(2.25);
    EXPECT_EQ(f.ToStringDec(), "2.25");
}

TEST(SfntRecordsTest, FontVersionStrings) {
    struct Case {
        int16_t Major;
        uint16_t Minor;
        const char* Text;
    };
    // The fraction is rounded to three digits but never carries into Major: 655 / 65536 = 0.00999
    // gives .010, while 65535 / 65536 = 0.99998 stays at .999 instead of turning 2 into 3.000.
    const std::vector<Case> cases{
        {1, 32768, "1.500"}, {2, 65535, "2.999"}, {2, 0, "2.000"},
        {1, 66, "1.001"},    {3, 655, "3.010"},   {12, 65503, "12.999"},
    };
    for (const Case& c : cases) {
        TFixedRec f;
        f.Major = c.Major;
        f.Minor = c.Minor;
        EXPECT_EQ(f.ToFontVersionString(), QString::fromLatin1(c.Text));
    }
}

// fontTools rounds ties upwards and does not saturate, so the table avoids
// exact halves and stays inside the 16.16 range.
TEST(SfntRecordsTest, FixedMatchesFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const std::vector<double> values{0.0,
                                     1.0 / 3,
                                     -1.0 / 3,
                                     -1.5,
                                     0.1,
                                     -0.1,
                                     1.99993896484375,
                                     12.34567,
                                     -32768.0,
                                     32767.99998474121,  // the largest 16.16 value
                                     32767.9999,
                                     -32767.99999,
                                     0.7 / 65536,
                                     -0.7 / 65536};
    const std::vector<int64_t> raws{0,          1,      -1,    0x7FFFFFFF, -2147483647 - 1,
                                    0x00018000, -98304, 0x5555};
    // Seventeen significant digits let each double survive the trip through text unchanged, so
    // both sides convert the same value. The "--" line divides doubles from raw integers; a minus
    // sign alone cannot be mistaken for it.
    QString input;
    for (double v : values)
        input += QString::number(v, 'g', 17) + QLatin1Char('\n');
    input += QLatin1String("--\n");
    for (int64_t r : raws)
        input += QString::number(r) + QLatin1Char('\n');

    const auto result = test::RunPython(
        QStringLiteral("import sys\n"
                       "from fontTools.misc.fixedTools import floatToFixed, fixedToFloat\n"
                       "floats, raws = sys.stdin.read().split('--')\n"
                       "for v in floats.split(): print(floatToFixed(float(v), 16))\n"
                       "print('--')\n"
                       "for r in raws.split(): print(repr(fixedToFloat(int(r), 16)))\n"),
        {}, input.toLatin1());
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QList<QByteArray> lines = result.StdOut.trimmed().split('\n');
    // One line per double, the separator, then one line per raw value: 14 + 1 + 8 = 23. Checking
    // this first keeps the indexing below in range.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(values.size() + 1 + raws.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_EQ(DoubleToFixed(values[i]),
                  lines[static_cast<qsizetype>(i)].trimmed().toLongLong());
    }
    for (size_t i = 0; i < raws.size(); ++i) {
        SCOPED_TRACE(raws[i]);
        // The + 1 steps over the separator line. Python's repr prints enough digits to parse back
        // to the same double, so exact equality is a fair test.
        const QByteArray expected = lines[static_cast<qsizetype>(values.size() + 1 + i)].trimmed();
        EXPECT_EQ(FixedToDouble(static_cast<int32_t>(raws[i])), expected.toDouble());
        EXPECT_EQ(TFixedRec::FromRaw(static_cast<int32_t>(raws[i])).AsDouble(),
                  expected.toDouble());
    }
}

// Init clears counts to 0 and index fields to -1, including those in the nested bounding box, but
// the character range set beforehand has to survive it.
TEST(SfntRecordsTest, CalculatedPropertiesInitKeepsTheCharacterFields) {
    TCalculatedProperties props;
    props.MaxPoints = 9;
    props.MaxPointsIndex = 3;
    props.FirstCharacter = 32;
    props.LastCharacterIndex = 7;
    props.BoundingBoxInfo.xMinIndex = 5;
    props.Init();
    EXPECT_EQ(props.MaxPoints, 0);
    EXPECT_EQ(props.MaxPointsIndex, -1);
    EXPECT_EQ(props.FirstCharacter, 32);
    EXPECT_EQ(props.LastCharacterIndex, 7);
    EXPECT_EQ(props.BoundingBoxInfo.xMinIndex, -1);
}

}  // namespace
}  // namespace qm
