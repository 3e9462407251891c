// The item variation store: evaluation, merging rows, and the binary form
// against fontTools (its store builder, its decoder and VarStoreInstancer).
#include <gtest/gtest.h>

#include "fontdata/FontException.h"
#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/VariationsTestSupport.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMasters.h"
#include "variations/store/ItemVariationStore.h"

using namespace qm;
using namespace qm::test;

namespace {

// The same path stands inside kInterScript as the fallback for a missing argument, and RunOracle
// passes a script nothing but its input. Change both together, or the file that is checked is not
// the one that is read.
const QString kInter = QStringLiteral("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf");

// Reads "hex" and "varidx ..." lines, then one line of unrounded values per
// location line of the input.
struct OracleStore {
    // What the script calls data: the store alone from kBuilderScript, but the whole GDEF table
    // from kInterScript.
    QByteArray bytes;
    // Outer index in the high 16 bits and inner in the low 16, for every row of every subtable.
    QList<uint32_t> indexes;
    // values[n][k] belongs to location n of the input and to indexes[k].
    QList<QList<double>> values;
};

OracleStore RunOracle(const char* aScript, const QByteArray& aInput) {
    OracleStore result;
    const QList<QByteArray> lines = FontTools(aScript, aInput);
    // With fewer than two lines there is no usable answer and the result stays empty. The tests
    // assert on bytes before they use the rest.
    if (lines.size() < 2) return result;
    result.bytes = QByteArray::fromHex(lines[0]);
    // Numbers yields doubles, which hold a 32-bit index exactly.
    for (double index : Numbers(lines[1]))
        result.indexes << uint32_t(index);
    for (qsizetype i = 2; i < lines.size(); ++i)
        result.values << Numbers(lines[i]);
    return result;
}

// Appended to a script that has already set data, store and tags and imported sys and
// VarStoreInstancer. The Axis class carries nothing but a tag, which is enough to build the
// instancer without a font. Values are printed with repr, so no digits are lost on the way.
const char* kInstancerTail = R"(
class Axis:
    def __init__(self, tag):
        self.axisTag = tag
print(data.hex())
idx = [(o << 16) + i for o, d in enumerate(store.VarData) for i in range(len(d.Item))]
print(' '.join(str(x) for x in idx))
for line in sys.stdin:
    loc = dict(zip(tags, (float(x) for x in line.split())))
    inst = VarStoreInstancer(store, [Axis(t) for t in tags], loc)
    print(' '.join(repr(float(inst[x])) for x in idx))
)";

// Each list passed to storeMasters has one value per master, in the order of the model's
// locations. The second model has other regions, so its row cannot join the first four and goes
// into a second subtable. The value 70000 does not fit 16 bits and forces long columns.
const QByteArray kBuilderScript = QByteArray(R"(
import sys
from fontTools.varLib.varStore import OnlineVarStoreBuilder, VarStoreInstancer
from fontTools.varLib.models import VariationModel
from fontTools.ttLib.tables.otBase import OTTableWriter
from fontTools.ttLib import TTFont
tags = ['wght', 'wdth']
builder = OnlineVarStoreBuilder(tags)
builder.setModel(VariationModel([{}, {'wght': 1}, {'wdth': 1}, {'wght': 1, 'wdth': 1},
                                 {'wght': -1}, {'wght': 0.5}], axisOrder=tags))
for masters in ([0, 100, 50, 120, -30, 40], [0, 70000, 10, 0, 5, 0], [0, 3, -4, 5, 1, 2],
                [0, -200, 300, 0, 0, -50]):
    builder.storeMasters(masters)
builder.setModel(VariationModel([{}, {'wdth': -1}, {'wdth': 1}], axisOrder=tags))
builder.storeMasters([10, -5, 40])
store = builder.finish()
writer = OTTableWriter()
store.compile(writer, TTFont())
data = writer.getAllData()
)") + kInstancerTail;

// Prints the raw GDEF table rather than the store by itself, so the test has to find the store's
// offset in the header.
const QByteArray kInterScript = QByteArray(R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.varLib.varStore import VarStoreInstancer
font = TTFont(sys.argv[1] if len(sys.argv) > 1 else '/usr/share/fonts/truetype/inter-vf/Inter.var.ttf')
tags = [a.axisTag for a in font['fvar'].axes]
store = font['GDEF'].table.VarStore
data = font.reader['GDEF']
)") + kInstancerTail;

// Builds a tuple from a list known only at run time, where Tuple takes its values in braces.
TVarTuple At(const QList<double>& aValues) {
    TVarTuple tuple;
    for (double v : aValues)
        tuple.Add(v);
    return tuple;
}

// Normalised coordinates, one pair per location: the default, a corner, both signs, and points on
// and between peaks. LocationLines and ExpectOracleValues walk this same list, so the n-th line of
// values belongs to the n-th pair.
const QList<QList<double>> kLocations = {{0, 0},    {1, 1},      {0.3, 0.7},  {-0.6, 0.2},
                                         {0.5, -1}, {0.75, 0.5}, {-1, -0.25}, {0.123, 0.987}};

QByteArray LocationLines() {
    QByteArray input;
    for (const auto& location : kLocations)
        input += Number(location[0]) + ' ' + Number(location[1]) + '\n';
    return input;
}

// Compares the unrounded GetDeltaValue with fontTools for each row at each location, since rounded
// values could hide a small error in a region's weight. The tolerance of 1e-9 leaves room for the
// order of the floating-point sums alone. A failed ASSERT leaves this helper, not the test that
// called it.
void ExpectOracleValues(const TItemVariationStore& aStore, const OracleStore& aOracle) {
    ASSERT_EQ(aOracle.values.size(), kLocations.size());
    for (qsizetype n = 0; n < kLocations.size(); ++n) {
        const TVarTuple tuple = At(kLocations[n]);
        ASSERT_EQ(aOracle.values[n].size(), aOracle.indexes.size());
        for (qsizetype k = 0; k < aOracle.indexes.size(); ++k) {
            // An index of 0x00010002 means row 2 of subtable 1.
            const int32_t outer = int32_t(aOracle.indexes[k] >> 16);
            const int32_t inner = int32_t(aOracle.indexes[k] & 0xFFFF);
            EXPECT_NEAR(aStore.GetDeltaValue(tuple, outer, inner), aOracle.values[n][k], 1e-9)
                << "location " << n << " row " << outer << "/" << inner;
        }
    }
}

void ReadStore(TItemVariationStore& aStore, const QByteArray& aBytes, int32_t aAxes,
               qsizetype aOffset = 0) {
    TMemoryStream stream;
    stream.WriteBytes(aBytes);
    // Writing leaves the stream at its end, so it has to be moved back before loading. An offset
    // other than 0 is for a store that lies inside a larger table.
    stream.SetPosition(aOffset);
    aStore.LoadFromStream(stream, aAxes);
}

TVariationRegion Region(std::initializer_list<double> aStart, std::initializer_list<double> aPeak,
                        std::initializer_list<double> aEnd) {
    return TVariationRegion(Tuple(aStart), Tuple(aPeak), Tuple(aEnd), nullptr);
}

// A one-row subtable for MergeVariation.
TItemVariationDataSubtable Row(std::initializer_list<int32_t> aRegions,
                               std::initializer_list<int32_t> aDeltas) {
    // The n-th delta belongs to the n-th region, so both lists need the same length.
    TItemVariationDataSubtable row;
    for (int32_t region : aRegions)
        row.RegionIndexes.Add(region);
    TDeltaSet* set = row.AddDeltaSet();
    for (int32_t delta : aDeltas)
        set->Add(delta);
    return row;
}

}  // namespace

TEST(ItemVariationStoreTest, ReadsTheStoreFontToolsBuilds) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const OracleStore oracle = RunOracle(kBuilderScript.constData(), LocationLines());
    ASSERT_FALSE(oracle.bytes.isEmpty());
    TItemVariationStore store;
    ReadStore(store, oracle.bytes, 2);
    ASSERT_EQ(store.ItemVariationDataSubtables().Count(), 2);
    // The builder stores 70000 in a 32-bit column.
    const TDeltaSet& longRow = *store.ItemVariationDataSubtables()[0]->DeltaSets[1];
    EXPECT_TRUE(longRow.Contains(70000) || longRow.Contains(-70000) ||
                std::any_of(longRow.begin(), longRow.end(), [](int32_t v) { return v > 32767; }));
    ExpectOracleValues(store, oracle);
}

TEST(ItemVariationStoreTest, ReadsTheLayoutStoreOfInter) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_FILE(kInter);
    const OracleStore oracle = RunOracle(kInterScript.constData(), LocationLines());
    ASSERT_GT(oracle.bytes.size(), 16);
    // GDEF 1.3: the version, five Offset16 fields, then the store's Offset32.
    TMemoryStream header;
    header.WriteBytes(oracle.bytes);
    // 4 bytes of version and five 2-byte offsets put the store's offset at byte 14.
    header.SetPosition(14);
    const uint32_t offset = ReadUInt32BE(header);
    TItemVariationStore store;
    ReadStore(store, oracle.bytes, 2, offset);
    EXPECT_GT(store.ItemVariationDataSubtables().Count(), 10);
    // Keeps the comparison from passing on nothing: without indexes the loop in ExpectOracleValues
    // would have no row to check.
    EXPECT_GT(oracle.indexes.size(), 100);
    ExpectOracleValues(store, oracle);
}

// Rows merged one at a time, a 32-bit delta, and three identical subtables.
TEST(ItemVariationStoreTest, WrittenStoreDecodesInFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    AddAxis(axes, "wdth", 50, 100, 200);
    axes.RebuildIds();
    TItemVariationStore store;
    // ForceRegion gives back the index of the region, adding it when it is new. The fifth call
    // repeats the second region and must return 1 again instead of a new index 4.
    EXPECT_EQ(store.ForceRegion(Region({0, 0}, {1, 0}, {1, 0})), 0);
    EXPECT_EQ(store.ForceRegion(Region({0, 0}, {0, 1}, {0, 1})), 1);
    EXPECT_EQ(store.ForceRegion(Region({0, 0}, {1, 1}, {1, 1})), 2);
    EXPECT_EQ(store.ForceRegion(Region({-1, 0}, {-0.5, 0}, {0, 0})), 3);
    EXPECT_EQ(store.ForceRegion(Region({0, 0}, {0, 1}, {0, 1})), 1);
    TVarValueRecord records[6];
    // The first three rows go into subtable 0, where 70000 calls for 32-bit columns. The fourth
    // equals the first and shares its row. The fifth is all zeros and gets no row, just the
    // 0xFFFF/0xFFFF pair, unlike empty entries that go through CollectVariation. The sixth uses
    // other regions and opens subtable 1.
    store.MergeVariation(Row({0, 1}, {10, -20}), records[0]);
    store.MergeVariation(Row({0, 1}, {300, 5}), records[1]);
    store.MergeVariation(Row({0, 1}, {70000, -1}), records[2]);
    store.MergeVariation(Row({0, 1}, {10, -20}), records[3]);
    store.MergeVariation(Row({0, 1}, {0, 0}), records[4]);
    store.MergeVariation(Row({2, 3}, {-5, 1}), records[5]);
    EXPECT_TRUE(records[3].EqualIndexes(records[0]));
    EXPECT_EQ(records[4].deltaSetOuterIndex, 0xFFFF);
    EXPECT_EQ(records[4].deltaSetInnerIndex, 0xFFFF);
    EXPECT_EQ(records[5].deltaSetOuterIndex, 1);
    // Two copies of subtable 1 are appended, so subtables 1, 2 and 3 have the same content.
    for (int copy = 0; copy < 2; ++copy)
        store.ItemVariationDataSubtables().AddNew<TItemVariationDataSubtable>()->Assign(
            *store.ItemVariationDataSubtables()[1]);
    const QByteArray bytes = Written([&](TStream& s) { store.SaveToStream(s, axes); });

    TMemoryStream stream;
    stream.WriteBytes(bytes);
    // Skips the 2-byte format, the 4-byte offset of the region list and the 2-byte subtable count.
    stream.SetPosition(8);
    // Initialisers in braces are evaluated from left to right, so the four reads follow the order
    // of the stream.
    const uint32_t offsets[] = {ReadUInt32BE(stream), ReadUInt32BE(stream), ReadUInt32BE(stream),
                                ReadUInt32BE(stream)};
    EXPECT_NE(offsets[0], offsets[1]);
    // Equal subtables are written once: entries 1, 2 and 3 of the offset array point at the same
    // bytes.
    EXPECT_EQ(offsets[1], offsets[2]);
    EXPECT_EQ(offsets[1], offsets[3]);

    // Prints one line per region, then one per subtable with the region indexes first and the rows
    // after them, separated by bars.
    const char* decode = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.otBase import OTTableReader
from fontTools.ttLib.tables import otTables as ot
store = ot.VarStore()
store.decompile(OTTableReader(bytes.fromhex(sys.stdin.read().strip())), TTFont())
for region in store.VarRegionList.Region:
    print(' '.join('%r %r %r' % (a.StartCoord, a.PeakCoord, a.EndCoord) for a in region.VarRegionAxis))
for data in store.VarData:
    print('|'.join([' '.join(str(r) for r in data.VarRegionIndex)] +
                   [' '.join(str(v) for v in item) for item in data.Item]))
)";
    const QList<QByteArray> lines = FontTools(decode, bytes.toHex());
    const TVariationRegionList& regions = store.VariationRegionList();
    ASSERT_EQ(lines.size(), regions.Count() + store.ItemVariationDataSubtables().Count());
    for (qsizetype r = 0; r < regions.Count(); ++r) {
        const QList<double> values = Numbers(lines[r]);
        const TVariationRegion& region = *regions[r];
        for (qsizetype i = 0; i < 2; ++i) {
            // Exact comparison works because 0, 0.5 and 1 and their negatives have exact 2.14
            // fixed-point forms. A coordinate such as 0.3 would come back slightly changed.
            EXPECT_EQ(values[3 * i], region.StartTuple()[i]);
            EXPECT_EQ(values[3 * i + 1], region.PeakTuple()[i]);
            EXPECT_EQ(values[3 * i + 2], region.EndTuple()[i]);
        }
    }
    for (qsizetype s = 0; s < store.ItemVariationDataSubtables().Count(); ++s) {
        const TItemVariationDataSubtable& subtable = *store.ItemVariationDataSubtables()[s];
        // Subtable lines follow the region lines, hence the shift by the number of regions. Part 0
        // holds the region indexes, so row n is part n + 1.
        const QList<QByteArray> parts = lines[regions.Count() + s].split('|');
        ASSERT_EQ(parts.size(), subtable.DeltaSets.Count() + 1);
        QList<double> expected;
        for (int32_t index : subtable.RegionIndexes)
            expected << index;
        EXPECT_EQ(Numbers(parts[0]), expected);
        for (qsizetype row = 0; row < subtable.DeltaSets.Count(); ++row) {
            expected.clear();
            for (int32_t delta : *subtable.DeltaSets[row])
                expected << delta;
            EXPECT_EQ(Numbers(parts[row + 1]), expected) << s << "/" << row;
        }
    }
    // And back: the same rows.
    TItemVariationStore reread;
    ReadStore(reread, bytes, 2);
    // Sharing on disk does not reduce the count: the three equal offsets are read back as three
    // subtables.
    ASSERT_EQ(reread.ItemVariationDataSubtables().Count(), 4);
    for (qsizetype s = 0; s < 4; ++s)
        EXPECT_TRUE(
            reread.ItemVariationDataSubtables()[s]->Same(*store.ItemVariationDataSubtables()[s]));
}

TEST(ItemVariationStoreTest, WordCountsOfWrittenSubtables) {
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> rows;
        uint16_t wordField;
    };
    // The low 15 bits count the leading long columns, and 0x8000 doubles the sizes, from 16 and 8
    // bits to 32 and 16. In {1, 300, 2} the last wide value is in column 1, so the count is 2.
    // 40000 is above 32767, so {5, 40000, -2} has the same count with the flag set, 0x8002.
    const Case cases[] = {
        {"bytes only", {{1, -128, 127}}, 0},
        {"16-bit column makes those before it 16-bit", {{1, 300, 2}}, 2},
        {"32-bit column", {{5, 40000, -2}}, 0x8002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TItemVariationDataSubtable subtable;
        // The subtable stands alone here, without a region list, so the column numbers serve as
        // region indexes.
        for (size_t k = 0; k < c.rows.front().size(); ++k)
            subtable.RegionIndexes.Add(int32_t(k));
        for (const auto& row : c.rows) {
            TDeltaSet* set = subtable.AddDeltaSet();
            for (int32_t v : row)
                set->Add(v);
        }
        const QByteArray bytes = Written([&](TStream& s) { subtable.SaveToStream(s); });
        TMemoryStream stream;
        stream.WriteBytes(bytes);
        // Steps over the 2-byte row count to the word count field.
        stream.SetPosition(2);
        EXPECT_EQ(ReadUInt16BE(stream), c.wordField);
        TByteReader reader(bytes);
        TItemVariationDataSubtable reread;
        reread.LoadFromBytes(reader);
        EXPECT_TRUE(reread.Same(subtable));
        // Reading must use up exactly what was written; a wrong column width would leave bytes
        // over or run out of them.
        EXPECT_EQ(reader.Pos(), reader.Size());
        EXPECT_FALSE(reader.Cut());
    }
}

TEST(ItemVariationStoreTest, GetDeltaWeighsAndRounds) {
    TItemVariationStore store;
    store.ForceRegion(Region({0}, {1}, {1}));
    store.ForceRegion(Region({0}, {0.5}, {1}));
    TVarValueRecord record;
    store.MergeVariation(Row({0, 1}, {100, -50}), record);
    const TVarTuple half = Tuple({0.5});
    // At 0.5 the first region weighs 0.5 and the second, at its peak, 1: 100 * 0.5 - 50 * 1 = 0.
    EXPECT_EQ(store.GetDelta(half, record.deltaSetOuterIndex, record.deltaSetInnerIndex), 0);
    // Past its peak the second region falls to (1 - 0.75) / 0.5 = 0.5, so the result is 100 * 0.75
    // - 50 * 0.5 = 50.
    EXPECT_EQ(store.GetDelta(Tuple({0.75}), 0, 0), 50);
    // 100 * 0.625 - 50 * 0.75 = 25
    EXPECT_EQ(store.GetDelta(Tuple({0.625}), 0, 0), 25);
    // The pair for no variation, a missing subtable and a missing row all give 0 instead of
    // throwing.
    EXPECT_EQ(store.GetDelta(half, 0xFFFF, 0xFFFF), 0);
    EXPECT_EQ(store.GetDelta(half, 1, 0), 0);
    EXPECT_EQ(store.GetDelta(half, 0, 1), 0);
    TDeltaSet blend;
    blend.Add(30);
    blend.Add(-5);
    // The deltas come from the caller and the subtable supplies just the regions: 30 * 0.5 - 5 * 1
    // = 10.
    EXPECT_EQ(store.GetCFF2Delta(half, 0, blend), 10);
    // A column whose region is missing is skipped.
    store.ItemVariationDataSubtables()[0]->RegionIndexes.SetItems(1, 9);
    // Column 1 now names region 9, which does not exist, so 100 * 0.5 is left.
    EXPECT_EQ(store.GetDelta(half, 0, 0), 50);
}

TEST(ItemVariationStoreTest, TuplesOfTheRegions) {
    TItemVariationStore store;
    store.ForceRegion(Region({0}, {1}, {1}));
    store.ForceRegion(Region({0}, {0.5}, {1}));
    store.ForceRegion(Region({-1}, {-1}, {0}));
    TVarValueRecord record;
    store.MergeVariation(Row({2}, {7}), record);
    TVarTupleRefs all;
    store.AllTuples(all);
    // Three regions give four tuples, one more than there are regions.
    EXPECT_EQ(all.size(), 4u);
    TVarTupleRefs some;
    store.ApplicableTuples(0, some);
    // Subtable 0 uses region 2 alone, and here too there is one tuple more than its regions.
    EXPECT_EQ(some.size(), 2u);
    // There is no subtable 5. The set is passed in again with its two tuples, and the call must
    // neither add to them nor clear them.
    store.ApplicableTuples(5, some);
    EXPECT_EQ(some.size(), 2u);
}

TEST(ItemVariationStoreTest, ApplyGivesAMasterItsMvarValue) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    axes.RebuildIds();
    TFontMasters masters(&axes);
    masters.AddDefault();
    // The master sits on the peak of the region added below, so the weight is 1 and the whole
    // delta applies.
    TFontMaster* bold = masters.AddMaster(Tuple({1}));
    bold->Metrics().SetxHeight(500);
    bold->Metrics().SetWinDescent(-200);
    TItemVariationStore store;
    store.ForceRegion(Region({0}, {1}, {1}));
    TMVValueRecord xHeight;
    xHeight.valueTag = TTag("xhgt");
    // Merging writes the row's indexes into the record, which Apply then uses: 500 + 20 = 520.
    store.MergeVariation(Row({0}, {20}), xHeight);
    store.Apply(*bold, xHeight);
    EXPECT_EQ(bold->Metrics().xHeight(), 520);
    // MVAR varies usWinDescent, kept negated in the metrics.
    TMVValueRecord descent;
    descent.valueTag = TTag("hcld");
    // The indexes are set by hand to reuse the row with the delta 20. In the font's sign the value
    // goes from 200 to 220, which the metrics hold as -220.
    descent.deltaSetOuterIndex = 0;
    descent.deltaSetInnerIndex = 0;
    store.Apply(*bold, descent);
    EXPECT_EQ(bold->Metrics().WinDescent(), -220);
}

TEST(ItemVariationStoreTest, LimitsOfTheFormat) {
    TItemVariationStore store;
    store.ForceRegion(Region({0}, {1}, {1}));
    TVarValueRecord record;
    store.MergeVariation(Row({0}, {1}), record);
    TItemVariationDataSubtable& full = *store.ItemVariationDataSubtables()[0];
    // The merge above made the first row, so counting from 2 fills the subtable to exactly
    // kMaxRows.
    for (int32_t i = 2; i <= TItemVariationDataSubtable::kMaxRows; ++i)
        full.AddDeltaSet()->Add(i);
    // -1 equals none of the rows 1 to kMaxRows, so it cannot share one. With subtable 0 full it
    // must open a second subtable for the same region.
    store.MergeVariation(Row({0}, {-1}), record);
    EXPECT_EQ(record.deltaSetOuterIndex, 1);
    EXPECT_EQ(record.deltaSetInnerIndex, 0);
    // Added directly, without MergeVariation, to get one row past the limit, which SaveToStream
    // then has to refuse.
    full.AddDeltaSet()->Add(0);
    EXPECT_THROW(full.SaveToStream(*std::make_unique<TMemoryStream>()), FontException);

    // One region is there already, so counting from 1 brings the list to kMaxCount. The region
    // asked for next has a new peak of 0.5 and cannot be matched to the first one.
    for (int32_t i = 1; i < TItemVariationStore::kMaxCount; ++i)
        store.VariationRegionList().AddNew<TVariationRegion>();
    EXPECT_EQ(MessageOf([&] { store.ForceRegion(Region({0}, {0.5}, {1})); }),
              "FontException: Too many variation regions");
}

TEST(ItemVariationStoreTest, ReadingChecksCountsAndFormat) {
    // itemCount 60000 rows of one 16-bit column, with four bytes of rows.
    const QByteArray subtable = QByteArray::fromHex(
        "ea60000100010000"
        "00010002");
    // 60000 rows of 2 bytes would take 120000 bytes. The count has to be checked against the bytes
    // at hand before rows are made, which is why the subtable must still have none after the
    // throw.
    TByteReader reader(subtable);
    TItemVariationDataSubtable data;
    EXPECT_THROW(data.LoadFromBytes(reader), EReadError);
    EXPECT_EQ(data.DeltaSets.Count(), 0);

    // Another format leaves the store as it was.
    TItemVariationStore store;
    store.ForceRegion(Region({0}, {1}, {1}));
    ReadStore(store, QByteArray::fromHex("0002000000080000"), 1);
    // The region added above is still listed, so IsEmpty goes by the subtables and not by the
    // regions.
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_EQ(store.VariationRegionList().Count(), 1);
    // 1000 subtable offsets promised, none there.
    TItemVariationStore truncated;
    // 0x03e8 is 1000, which calls for 4000 bytes of offsets, but the data ends right after the
    // 8-byte header.
    EXPECT_THROW(ReadStore(truncated, QByteArray::fromHex("00010000000803e8"), 1), EReadError);
}
