// Rows collected and laid out by the store (the HVAR writer's way), and the
// DeltaSetIndexMap writer, decoded by fontTools.
#include <gtest/gtest.h>

#include <map>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/VariationsTestSupport.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/store/DeltaSetIndexMap.h"
#include "variations/store/ItemVariationOptimizer.h"
#include "variations/store/ItemVariationStore.h"

using namespace qm;
using namespace qm::test;

namespace {

// The script reads this font through argv[1]. The glyph count of 2548 and the two axes in
// InterAdvanceWidthsThroughTheOptimiser are tied to it, so another font needs both changed.
const QString kInter = QStringLiteral("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf");

// The first number of a pair is the region index, the second its delta. The entry comes back as a
// unique_ptr because CollectVariation takes it over by move.
std::unique_ptr<TItemVariationOptimizeEntry> Entry(
    std::initializer_list<std::pair<int32_t, int32_t>> aDeltas) {
    auto entry = std::make_unique<TItemVariationOptimizeEntry>();
    for (const auto& [region, delta] : aDeltas)
        entry->AddDelta(region, delta);
    return entry;
}

// The deltas a record points at, by region.
std::map<int32_t, int32_t> RowOf(const TItemVariationStore& aStore,
                                 const TVarValueRecord& aRecord) {
    std::map<int32_t, int32_t> result;
    // The outer index picks the subtable, the inner one the row in it. Both must be real
    // positions: a record of 0xFFFF/0xFFFF would index past the lists, which is why the caller
    // asserts on the outer index first.
    const TItemVariationDataSubtable& subtable =
        *aStore.ItemVariationDataSubtables()[aRecord.deltaSetOuterIndex];
    const TDeltaSet& row = *subtable.DeltaSets[aRecord.deltaSetInnerIndex];
    // Column k of a row belongs to the region at RegionIndexes[k], so the result does not depend
    // on the order of the columns. Zeros are dropped because a row merged into a wider subtable
    // gains zero columns that its entry never had.
    for (qsizetype k = 0; k < subtable.RegionIndexes.Count(); ++k)
        if (row[k] != 0) result[subtable.RegionIndexes[k]] = row[k];
    return result;
}

// The peaks must differ, since ForceRegion returns the index of an equal region instead of adding
// one. With a count of 4 they are 0.25, 0.5, 0.75 and 1, which gives region indexes 0 to 3.
void AddRegions(TItemVariationStore& aStore, int32_t aCount) {
    for (int32_t i = 0; i < aCount; ++i)
        aStore.ForceRegion(
            TVariationRegion(Tuple({0}), Tuple({(i + 1) / double(aCount)}), Tuple({1}), nullptr));
}

TEST(ItemVariationOptimizerTest, CollectedRowsKeepTheirDeltas) {
    TItemVariationStore store;
    AddRegions(store, 4);
    // Region indexes here must stay below the 4 added above. The integer division gives -200,
    // which is outside -128..127 and so needs a 16-bit column.
    const std::vector<std::vector<std::pair<int32_t, int32_t>>> rows = {
        {{2, 5}, {0, 300}},   // columns out of order, one needs 16 bits
        {},                   // no variation: an empty row of its own
        {{0, 10}, {2, -7}},   // the first one's regions, 8-bit only
        {{0, 300}, {2, 5}},   // equal to the first: shares its row
        {{1, -40000 / 200}},  // one region alone
        {{3, 1}, {1, 2}, {0, 3}},
        {},
    };
    std::vector<TItemVariationOptimizeEntry*> entries;
    for (const auto& row : rows) {
        auto entry = std::make_unique<TItemVariationOptimizeEntry>();
        for (const auto& [region, delta] : row)
            entry->AddDelta(region, delta);
        // The raw pointer is taken before the move, which leaves the unique_ptr null. The test
        // reads these pointers after the layout, so it relies on the store keeping its collected
        // entries alive.
        entries.push_back(entry.get());
        store.CollectVariation(std::move(entry));
    }
    // Value records are read only after this call, which lays out all the collected rows together
    // and gives the entries their final indexes.
    store.ProcessCollectedEntries();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // The map sorts by region, so rows 0 and 3 both become {0: 300, 2: 5} whatever order their
        // pairs were given in.
        const std::map<int32_t, int32_t> expected(rows[i].begin(), rows[i].end());
        // A row without variation is a real row, not 0xFFFF/0xFFFF.
        ASSERT_NE(entries[i]->ValueRecord().deltaSetOuterIndex, 0xFFFF);
        EXPECT_EQ(RowOf(store, entries[i]->ValueRecord()), expected);
    }
    // Equal rows must end on the same outer and inner index: row 3 repeats row 0 with its pairs
    // swapped, and row 6 is the second empty row.
    EXPECT_TRUE(entries[3]->ValueRecord().EqualIndexes(entries[0]->ValueRecord()));
    EXPECT_TRUE(entries[6]->ValueRecord().EqualIndexes(entries[1]->ValueRecord()));
    // Every subtable lists its 16-bit columns first.
    for (const TItemVariationDataSubtable* subtable : store.ItemVariationDataSubtables()) {
        // A narrow column standing before a wide one is written wide as well, so {1, 300, 2} takes
        // two word columns where one would do. The two counts agree when no such column is left.
        const int32_t words = subtable->DeltaSets.CalcOptimizedShortDeltaCount();
        EXPECT_EQ(subtable->DeltaSets.CalcShortDeltaCount(), words);
    }
}

TEST(ItemVariationOptimizerTest, MergesSubtablesOnlyWhereThatSavesBytes) {
    // The entries of region {0} fold into the subtable of {0, 1}: their
    // subtable would cost more than zero columns in the other.
    TItemVariationStore store;
    AddRegions(store, 2);
    // The six rows are all different: (1, 1), (2, 3), (3, 5) and 50, 51, 52 for region 0 alone.
    // Kept apart, the second group would cost a 4-byte offset, a 6-byte header and a 2-byte region
    // index, 12 bytes in all, against three zero bytes when folded in.
    for (int32_t i = 0; i < 3; ++i) {
        store.CollectVariation(Entry({{0, i + 1}, {1, 2 * i + 1}}));
        store.CollectVariation(Entry({{0, 50 + i}}));
    }
    store.ProcessCollectedEntries();
    ASSERT_EQ(store.ItemVariationDataSubtables().Count(), 1);
    EXPECT_EQ(store.ItemVariationDataSubtables()[0]->DeltaSets.Count(), 6);

    // Regions in no common order cannot share a subtable.
    TItemVariationDataSubtable a, b;
    // Neither region list contains the other, {0, 1} against {2}, so TryCombine has to answer 0,
    // meaning no merge.
    a.RegionIndexes.Add(0);
    a.RegionIndexes.Add(1);
    a.AddDeltaSet()->Add(1);
    a.DeltaSets[0]->Add(1);
    b.RegionIndexes.Add(2);
    b.AddDeltaSet()->Add(1);
    EXPECT_EQ(TryCombine(a, b), 0);
    // An empty subtable has no rows to widen, so merging it just removes its own overhead and the
    // gain is positive.
    EXPECT_GT(TryCombine(b, TItemVariationDataSubtable()), 0);
    // Many wide rows do not take a narrow one's zero columns.
    TItemVariationDataSubtable wide, narrow;
    // One row of five columns stands against a hundred rows of one. Folding the narrow rows in
    // would add four zero bytes to each, 400 bytes, to save the 12 bytes of a separate subtable.
    for (int32_t r : {0, 1, 2, 3, 4})
        wide.RegionIndexes.Add(r);
    narrow.RegionIndexes.Add(0);
    for (int32_t i = 0; i < 100; ++i) {
        TDeltaSet* row = narrow.AddDeltaSet();
        row->Add(i);
    }
    // The copied row brings the value 1 and the loop appends 1, 2, 3 and 4, so the row has one
    // value for each of the five regions.
    wide.AddDeltaSet()->Assign(*narrow.DeltaSets[1]);
    for (int32_t r = 1; r < 5; ++r)
        wide.DeltaSets[0]->Add(r);
    EXPECT_EQ(TryCombine(wide, narrow), 0);
}

TEST(ItemVariationOptimizerTest, DeltaSetIndexMapsAsFontToolsReadsThem) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // The first printed line holds the raw format and entryFormat bytes and the number of entries.
    // The second holds the entries as outer/inner, which fontTools packs into the high and low 16
    // bits of one number.
    const char* decode = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.otBase import OTTableReader
from fontTools.ttLib.tables import otTables as ot
data = bytes.fromhex(sys.stdin.read().strip())
m = ot.DeltaSetIndexMap()
m.decompile(OTTableReader(data), TTFont())
print(data[0], data[1], len(m.mapping))
print(' '.join('%d/%d' % (v >> 16, v & 0xFFFF) for v in m.mapping))
)";
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint16_t>> records;
        int format, entryFormat;
        // Counts the map entries left after the trailing repeats are cut, not bytes.
        qsizetype written;
    };
    // Entry 69000 breaks the run, so the repeats that can be cut start after entry 69001. That
    // leaves 69002 entries, too many for the 16-bit count of format 0.
    std::vector<std::pair<uint16_t, uint16_t>> many(70000, {0, 1});
    many[69000] = {1, 2};
    // The low four bits of entryFormat hold the inner bit count less one, bits 4 and 5 the entry
    // size less one. Inner 300 needs 9 bits, giving 8; with 2 bits for outer 3 that makes 11 bits,
    // so 2 bytes, giving 0x10 and together 0x18. In the last case inner 2 needs 2 bits, giving
    // 0x01.
    const Case cases[] = {
        {"largest inner 0 takes one bit", {{0, 0}, {1, 0}}, 0, 0x00, 2},
        {"outer 3 and inner 300: 9 inner bits, 2 bytes", {{3, 300}, {0, 1}}, 0, 0x18, 2},
        {"repeats at the end are left out", {{0, 5}, {1, 7}, {1, 7}, {1, 7}}, 0, 0x02, 2},
        {"more than 65535 entries: format 1", many, 1, 0x01, 69002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sized once and never grown, because the map is given pointers into this vector and
        // follows them when it is saved.
        std::vector<TVarValueRecord> records(c.records.size());
        TDeltaSetIndexMap map;
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].deltaSetOuterIndex = c.records[i].first;
            records[i].deltaSetInnerIndex = c.records[i].second;
            map.push_back(&records[i]);
        }
        const QByteArray bytes = Written([&](TStream& s) { map.SaveToStream(s); });
        const QList<QByteArray> lines = FontTools(decode, bytes.toHex());
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(Numbers(lines[0]),
                  (QList<double>{double(c.format), double(c.entryFormat), double(c.written)}));
        const QList<QByteArray> entries = lines[1].split(' ');
        ASSERT_EQ(entries.size(), c.written);
        // Only the written entries are compared. By the format, an index past the end of the map
        // uses its last entry, so the repeats that were cut still resolve to the same pair.
        for (qsizetype i = 0; i < c.written; ++i)
            ASSERT_EQ(entries[i], QByteArray::number(c.records[size_t(i)].first) + '/' +
                                      QByteArray::number(c.records[size_t(i)].second))
                << i;
    }
}

// Inter's advance width deltas, collected glyph by glyph as the HVAR writer
// does: the laid-out store gives every glyph its deltas back through
// fontTools' decoder, and its size stands beside VarStore.optimize()'s.
TEST(ItemVariationOptimizerTest, InterAdvanceWidthsThroughTheOptimiser) {
    QM_REQUIRE_FILE(kInter);
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Each output line starts with the word the loop below sorts it by. Without an AdvWidthMap the
    // glyph index itself serves as outer 0 and inner index. Zero deltas are left out, and
    // optimize() works on a deep copy so that the store just printed stays as it was.
    const char* read = R"(
import sys, copy
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.otBase import OTTableWriter
import fontTools.varLib.varStore  # gives VarStore its optimize()
font = TTFont(sys.argv[1])
hvar = font['HVAR'].table
store = hvar.VarStore
for region in store.VarRegionList.Region:
    print('region', ' '.join('%r %r %r' % (a.StartCoord, a.PeakCoord, a.EndCoord)
                             for a in region.VarRegionAxis))
mapping = hvar.AdvWidthMap.mapping if hvar.AdvWidthMap else None
for i, name in enumerate(font.getGlyphOrder()):
    index = mapping[name] if mapping else i
    data = store.VarData[index >> 16]
    row = data.Item[index & 0xFFFF]
    print('glyph', ' '.join('%d %d' % (r, d) for r, d in zip(data.VarRegionIndex, row) if d))
optimized = copy.deepcopy(store)
optimized.optimize()
writer = OTTableWriter()
optimized.compile(writer, font)
print('size', len(writer.getAllData()))
)";
    const ProcessResult result = RunPython(QString::fromLatin1(read), {kInter});
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    AddAxis(axes, "slnt", -10, 0, 0);
    axes.RebuildIds();
    TItemVariationStore store;
    std::vector<std::map<int32_t, int32_t>> expected;
    std::vector<TItemVariationOptimizeEntry*> entries;
    // Stays 0 if the script prints no size line, and then the last check fails, as no byte count
    // is below 0.
    int64_t fontToolsSize = 0;
    for (const QByteArray& line : result.StdOut.split('\n')) {
        if (line.startsWith("region ")) {
            const QList<double> v = Numbers(line.mid(7));
            ASSERT_EQ(v.size(), 6);
            // A line holds start, peak and end for one axis after the other, while the region
            // wants one tuple of each kind, so v[0] and v[3] are the two starts. Region lines come
            // before the glyph lines and in the font's order, so the indexes given out here match
            // those in the glyph lines as long as no region repeats.
            store.ForceRegion(TVariationRegion(Tuple({v[0], v[3]}), Tuple({v[1], v[4]}),
                                               Tuple({v[2], v[5]}), &axes));
        } else if (line.startsWith("glyph")) {
            // A glyph without variation has no numbers after the word. It still gets an empty
            // expected row and an entry, which keeps both lists in step with the glyph order.
            const QList<double> v = Numbers(line.mid(5));
            auto entry = std::make_unique<TItemVariationOptimizeEntry>();
            std::map<int32_t, int32_t>& row = expected.emplace_back();
            for (qsizetype k = 0; k + 1 < v.size(); k += 2) {
                entry->AddDelta(int32_t(v[k]), int32_t(v[k + 1]));
                row[int32_t(v[k])] = int32_t(v[k + 1]);
            }
            entries.push_back(entry.get());
            store.CollectVariation(std::move(entry));
        } else if (line.startsWith("size ")) {
            fontToolsSize = line.mid(5).toLongLong();
        }
    }
    // One row for each glyph of the font; output that stops early or loses lines is caught here,
    // before the layout.
    ASSERT_EQ(expected.size(), 2548u);
    store.ProcessCollectedEntries();
    const QByteArray bytes = Written([&](TStream& s) { store.SaveToStream(s, axes); });

    // Takes the store as hex on the first input line and all outer/inner pairs on the second, and
    // prints one line per pair. Zero deltas are skipped here too, so columns added by merging do
    // not show up as differences.
    const char* decode = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.otBase import OTTableReader
from fontTools.ttLib.tables import otTables as ot
lines = sys.stdin.read().split('\n')
store = ot.VarStore()
store.decompile(OTTableReader(bytes.fromhex(lines[0])), TTFont())
for item in lines[1].split():
    outer, inner = (int(x) for x in item.split('/'))
    data = store.VarData[outer]
    print(' '.join('%d %d' % (r, d) for r, d in zip(data.VarRegionIndex, data.Item[inner]) if d))
)";
    QByteArray input = bytes.toHex() + '\n';
    for (const TItemVariationOptimizeEntry* entry : entries)
        input += QByteArray::number(entry->ValueRecord().deltaSetOuterIndex) + '/' +
                 QByteArray::number(entry->ValueRecord().deltaSetInnerIndex) + ' ';
    const ProcessResult decoded = RunPython(QString::fromLatin1(decode), {}, input);
    ASSERT_EQ(decoded.ExitCode, 0) << decoded.StdErr.toStdString();
    const QList<QByteArray> rows = decoded.StdOut.split('\n');
    // Not an equality, because splitting after the last newline can leave an empty piece at the
    // end.
    ASSERT_GE(rows.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const QList<double> v = Numbers(rows[qsizetype(i)]);
        std::map<int32_t, int32_t> row;
        for (qsizetype k = 0; k + 1 < v.size(); k += 2)
            row[int32_t(v[k])] = int32_t(v[k + 1]);
        // The assertion ends the test at the first glyph that differs, so a broken layout does not
        // report thousands of glyphs.
        ASSERT_EQ(row, expected[i]) << "glyph " << i;
    }
    std::printf("Inter advance widths: our store %lld bytes, fontTools optimize() %lld bytes\n",
                static_cast<long long>(bytes.size()), static_cast<long long>(fontToolsSize));
    ::testing::Test::RecordProperty("ourStoreBytes", int(bytes.size()));
    ::testing::Test::RecordProperty("fontToolsStoreBytes", int(fontToolsSize));
    // fontTools' optimiser searches more widely; ours stays within reach of it.
    EXPECT_LT(bytes.size(), 2 * fontToolsSize);
}

}  // namespace
