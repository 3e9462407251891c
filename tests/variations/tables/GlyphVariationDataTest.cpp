// The packed forms of gvar data: our runs as listed for the writer, decoded by
// fontTools; fontTools' runs decoded by us; inference of untouched points
// against fontTools' iup_delta.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include "fontdata/FontException.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "support/OutlineFixtures.h"
#include "support/TestSupport.h"
#include "variations/tables/GlyphVariationData.h"
#include "fontdata/ByteReader.h"

namespace qm::test {
namespace {

// Packs values the way the font writer does. Nothing here picks the runs: the list is filled first
// and SaveToStream splits it, so the bytes show the writer's own choice between zero, byte and
// word runs.
QByteArray PackDeltas(const std::vector<int32_t>& aValues) {
    TPackedDeltas deltas;
    for (int32_t v : aValues)
        deltas.Add(v);
    TMemoryStream stream;
    deltas.SaveToStream(stream);
    return stream.Bytes();
}

// The point numbers go in as absolute values and come out as a count followed by runs of
// differences. With aAll set the list is left empty, since the all-points form names no points.
QByteArray PackPoints(const std::vector<int32_t>& aPoints, bool aAll = false) {
    TPackedPointNumbers points;
    points.SetUseAll(aAll);
    for (int32_t p : aPoints)
        points.Add(p);
    TMemoryStream stream;
    points.SaveToFontStream(stream);
    return stream.Bytes();
}

TEST(GlyphVariationDataTest, DeltaRunsAsTheWriterListsThem) {
    struct Case {
        std::vector<int32_t> values;
        QByteArray bytes;
    };
    // A run's first byte holds its length less one, plus 0x80 for zeros or 0x40 for words. So 02
    // opens three bytes, 81 stands for two zeros with no data after it, and 42 opens three words:
    // 012c, 0005 and 0190 are 300, 5 and 400. In the fifth case -129 no longer fits a signed byte,
    // so 40 opens a word run of one.
    const Case cases[] = {
        // A lone zero between byte values joins their run.
        {{5, 0, 7}, QByteArray::fromHex("02050007")},
        // A lone byte value between words joins their run.
        {{300, 5, 400}, QByteArray::fromHex("42012c00050190")},
        // Two zeros are cheaper as a zero run.
        {{5, 0, 0, 7}, QByteArray::fromHex("00058100" "07")},
        {{0, 0, 0}, QByteArray::fromHex("82")},
        {{-128, 127, -129}, QByteArray::fromHex("01807f" "40ff7f")},
        {{}, QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackDeltas(c.values).toHex(), c.bytes.toHex());
    // A run holds at most 64 values.
    const QByteArray zeros = PackDeltas(std::vector<int32_t>(65, 0));
    // 65 zeros split into 64 and 1: bf is 0x80 + 63 and 80 is 0x80 + 0.
    EXPECT_EQ(zeros.toHex(), QByteArray("bf80"));
    // A word delta ends at 32767, so 40000 has no packed form and must raise rather than wrap to a
    // negative number.
    EXPECT_THROW(PackDeltas({40000}), FontException);
}

// Each number is stored as its difference from the one before, the first from 0. The points 0,
// 200, 328 become 0, 200, 128: count 03, then three runs of one value, 00 00, 80 00c8 and 00 80,
// where the 0x80 bit marks words.
TEST(GlyphVariationDataTest, PointNumbersAsTheWriterListsThem) {
    // The all-points set is a single zero byte.
    EXPECT_EQ(PackPoints({}, true).toHex(), QByteArray("00"));
    // A difference of 200 needs a 16-bit run; 128 still fits a byte.
    EXPECT_EQ(PackPoints({0, 200, 328}).toHex(), QByteArray("03" "0000" "8000c8" "0080"));
    // Counts above 127 take two bytes.
    std::vector<int32_t> many(130);
    for (int32_t i = 0; i < 130; ++i)
        many[size_t(i)] = i;
    // The count 130 is 0x82 and becomes 8082, the top bit announcing the second byte. The 7f after
    // it opens a run of 128 byte differences, the longest there is; the last two points need
    // another run.
    EXPECT_EQ(PackPoints(many).left(3).toHex(), QByteArray("80827f"));
    // With the top bit taken as the mark, a two-byte count has 15 bits and ends at 32767.
    std::vector<int32_t> tooMany(32768);
    EXPECT_THROW(PackPoints(tooMany), FontException);
}

// fontTools decodes our runs, and we decode fontTools' runs, for random data
// mixing zeros, bytes and words.
const char kRoundTrip[] = R"PY(
import sys
from fontTools.ttLib.tables.TupleVariation import TupleVariation
lines = sys.stdin.read().split('\n')
out = []
for line in lines:
    if not line.strip():
        continue
    kind, rest = line.split(' ', 1)
    if kind == 'deltas':
        count, data = rest.split(' ')
        values, pos = TupleVariation.decompileDeltas_(int(count), bytes.fromhex(data), 0)
        out.append(' '.join(str(v) for v in values))
    elif kind == 'points':
        count, data = rest.split(' ')
        points, pos = TupleVariation.decompilePoints_(int(count), bytes.fromhex(data), 0, 'gvar')
        out.append(' '.join(str(v) for v in points))
    elif kind == 'packdeltas':
        values = [int(v) for v in rest.split(' ')]
        out.append(bytes(TupleVariation.compileDeltaValues_(values)).hex())
    elif kind == 'packpoints':
        values = [int(v) for v in rest.split(' ')]
        out.append(bytes(TupleVariation.compilePoints(set(values))).hex())
print('\n'.join(out))
)PY";

// The script prints one line per input line, so the output forms four blocks in the order sent:
// our deltas and our points as fontTools reads them, then fontTools' packed deltas and packed
// points as hex.
TEST(GlyphVariationDataTest, PackedDataTravelsBothWaysWithFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // A fixed seed gives the same sets on every run, so a failure can be repeated.
    QRandomGenerator random(108);
    std::vector<std::vector<int32_t>> deltaSets, pointSets;
    for (int32_t s = 0; s < 40; ++s) {
        // At least one value is needed: for an empty set the script's packdeltas branch would call
        // int('') and fail. Up to 200 values also take runs past the limit of 64.
        std::vector<int32_t> values(size_t(1 + random.bounded(200)));
        for (int32_t& v : values) {
            const int32_t kind = random.bounded(3);
            // The upper bound is exclusive, so the byte case gives -128 to 127, the whole range of
            // a signed byte.
            v = kind == 0 ? 0 : kind == 1 ? random.bounded(-128, 128) : random.bounded(-3000, 3000);
        }
        deltaSets.push_back(values);
        std::vector<int32_t> points;
        int32_t p = random.bounded(5);
        const int32_t count = 1 + random.bounded(300);
        // The step is at least 1, so the points rise without duplicates; the script's set() would
        // drop a repeated one and the comparison would fail. Steps of up to 400 at every seventh
        // index mix word runs in among the byte runs.
        for (int32_t i = 0; i < count; ++i, p += 1 + random.bounded(i % 7 == 0 ? 400 : 3))
            points.push_back(p);
        pointSets.push_back(points);
    }
    auto join = [](const std::vector<int32_t>& aValues) {
        QStringList list;
        for (int32_t v : aValues)
            list << QString::number(v);
        return list.join(u' ');
    };
    QString input;
    for (const auto& values : deltaSets)
        input += QStringLiteral("deltas %1 %2\n")
                     .arg(values.size())
                     .arg(QString::fromLatin1(PackDeltas(values).toHex()));
    for (const auto& points : pointSets)
        input += QStringLiteral("points %1 %2\n")
                     .arg(points.size() + 100)
                     .arg(QString::fromLatin1(PackPoints(points).toHex()));
    for (const auto& values : deltaSets)
        input += QStringLiteral("packdeltas %1\n").arg(join(values));
    for (const auto& points : pointSets)
        input += QStringLiteral("packpoints %1\n").arg(join(points));
    const ProcessResult result = RunPython(QString::fromLatin1(kRoundTrip), {}, input.toUtf8());
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QList<QByteArray> lines = result.StdOut.split('\n');
    // The newline that ends the output leaves an empty last element after the split, so the size
    // is a lower bound, not an exact match.
    ASSERT_GE(lines.size(), 4 * qsizetype(deltaSets.size()));
    const size_t n = deltaSets.size();
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(lines[qsizetype(i)], join(deltaSets[i]).toUtf8()) << "fontTools decoding ours";
        EXPECT_EQ(lines[qsizetype(n + i)], join(pointSets[i]).toUtf8());
        const QByteArray theirs = QByteArray::fromHex(lines[qsizetype(2 * n + i)]);
        TByteReader reader(theirs);
        TPackedDeltas deltas;
        // Packed deltas carry no count of their own, so the caller has to pass it; point numbers
        // further down load without one.
        ASSERT_TRUE(deltas.LoadFromFontData(reader, qsizetype(deltaSets[i].size())));
        // Stopping exactly at the end shows that no run was left over or cut short, which equal
        // values alone would not.
        EXPECT_EQ(reader.Pos(), theirs.size());
        for (size_t k = 0; k < deltaSets[i].size(); ++k)
            ASSERT_EQ(deltas.Items(qsizetype(k)), deltaSets[i][k]);
        const QByteArray theirPoints = QByteArray::fromHex(lines[qsizetype(3 * n + i)]);
        TByteReader pointReader(theirPoints);
        TPackedPointNumbers points;
        ASSERT_TRUE(points.LoadFromFontData(pointReader));
        std::vector<int32_t> decoded;
        for (qsizetype k = 0; k < points.Count(); ++k)
            decoded.push_back(points.Items(k));
        EXPECT_EQ(join(decoded), join(pointSets[i]));
    }
}

TEST(GlyphVariationDataTest, CutDataFailsInsteadOfReadingOn) {
    // Count 5, but only two values follow.
    const QByteArray points = QByteArray::fromHex("05" "04" "0102");
    // 05 announces five points and 04 a run of five byte differences, so the data ends inside the
    // run.
    TByteReader reader(points);
    TPackedPointNumbers set;
    EXPECT_FALSE(set.LoadFromFontData(reader));
    // Two byte deltas announced, one there; a huge total with no data.
    const QByteArray deltas = QByteArray::fromHex("0105");
    TByteReader deltaReader(deltas);
    TPackedDeltas list;
    EXPECT_FALSE(list.LoadFromFontData(deltaReader, 2));
    TByteReader empty;
    // The total comes from the caller, not from the data, so it must not be believed before the
    // bytes are there.
    EXPECT_FALSE(list.LoadFromFontData(empty, 100000));
    // A two-byte count with its second byte missing.
    const QByteArray count = QByteArray::fromHex("81");
    TByteReader countReader(count);
    EXPECT_FALSE(set.LoadFromFontData(countReader));
}

// fontTools' iup_delta over random contours with random touched points; Python's
// round() rounds halves to even as our inference does.
const char kIup[] = R"PY(
import sys
from fontTools.varLib.iup import iup_delta
for line in sys.stdin.read().split('\n'):
    if not line.strip():
        continue
    v = [int(x) for x in line.split()]
    n = v[0]
    coords = [(v[1 + 4 * i], v[2 + 4 * i]) for i in range(n)]
    deltas = [(v[3 + 4 * i], v[4 + 4 * i]) for i in range(n)]
    touched = v[1 + 4 * n:]
    # iup_delta wants the four phantom points after the contours.
    given = [d if i in touched else None for i, d in enumerate(deltas)] + [(0, 0)] * 4
    full = iup_delta(given, coords + [(0, 0)] * 4, [n - 1])
    print(' '.join('%d %d' % (round(x), round(y)) for x, y in full[:n]))
)PY";

// Each input line holds the point count n, then x y dx dy for every point, then the touched
// indices. The deltas of untouched points are sent too, and the script replaces them with None, so
// both sides infer from the same touched points.
TEST(GlyphVariationDataTest, InferenceMatchesFontToolsIup) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QRandomGenerator random(1080);
    struct Case {
        std::unique_ptr<TContour> contour;
        TDeltaList deltas;
    };
    std::vector<Case> cases;
    QString input;
    for (int32_t c = 0; c < 60; ++c) {
        const int32_t n = 2 + random.bounded(12);
        std::vector<TPointSpec> specs;
        QString line = QString::number(n);
        std::vector<std::pair<int32_t, int32_t>> deltas;
        for (int32_t i = 0; i < n; ++i) {
            // Few distinct coordinates, so equal references occur.
            const int32_t x = random.bounded(6) * 50, y = random.bounded(6) * 50;
            const int32_t dx = random.bounded(-60, 60), dy = random.bounded(-60, 60);
            specs.push_back({double(x), double(y), true});
            deltas.emplace_back(dx, dy);
            line += QStringLiteral(" %1 %2 %3 %4").arg(x).arg(y).arg(dx).arg(dy);
        }
        Case item;
        item.contour = Contour(specs);
        item.deltas.Init(n);
        // Between 1 and n, this sets the chance of the other points: each is touched with
        // probability touchedCount / n. At n all are touched and nothing is left to infer.
        const int32_t touchedCount = 1 + random.bounded(n);
        // Point 0 is always touched: a contour without touched points stays as it is.
        for (int32_t i = 0; i < n; ++i)
            if (i == 0 || random.bounded(n) < touchedCount) {
                item.deltas.Items(i)->ProcessDelta(deltas[size_t(i)].first,
                                                   deltas[size_t(i)].second);
                // The indices must follow all the coordinates, because the script takes everything
                // from 1 + 4n onwards as touched.
                line += QStringLiteral(" %1").arg(i);
            }
        input += line + u'\n';
        cases.push_back(std::move(item));
    }
    const ProcessResult result = RunPython(QString::fromLatin1(kIup), {}, input.toUtf8());
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QList<QByteArray> lines = result.StdOut.split('\n');
    for (size_t c = 0; c < cases.size(); ++c) {
        TOutlineContourRefs contours;
        // The references are plain pointers; the contours stay owned by cases, which outlives
        // them.
        contours.push_back(cases[c].contour.get());
        // Inference works in place: the list that held only the touched deltas is read back below
        // with the others filled in.
        InferDeltas(cases[c].deltas, contours);
        QStringList ours;
        bool anyTouched = false;
        for (const TVarDelta* d : cases[c].deltas) {
            // The comparison is made on text and the script prints with %d, so an inferred delta
            // matches only if it was rounded to a whole number: 12.5 has to come out as 12.
            ours << QStringLiteral("%1 %2").arg(d->delta.X).arg(d->delta.Y);
            anyTouched = anyTouched || d->available;
        }
        ASSERT_TRUE(anyTouched);
        EXPECT_EQ(ours.join(u' ').toUtf8(), lines[qsizetype(c)]) << "contour " << c;
    }
}

}  // namespace
}  // namespace qm::test
