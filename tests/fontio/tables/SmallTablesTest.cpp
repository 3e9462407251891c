/*
 * Pins the byte layout of the small font tables by comparing what they save with hand-written hex,
 * and checks reading by loading such hex back. Load and Save carry a table from and to a byte
 * array, so a test can damage one header field at a time. Counts, offsets and lengths that reach
 * past the data are expected to give fewer entries, while a wrong tag or an oversized raw copy
 * raises an exception. Within a test the same table is often changed, saved and loaded in turn, so
 * the order of the statements matters.
 */
#include <gtest/gtest.h>

#include "TableTestSupport.h"
#include "core/streams/DevNullStream.h"
#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontio/tables/LayoutAndVariationTables.h"
#include "fontio/tables/TableDSIG.h"
#include "fontio/tables/TableGasp.h"
#include "fontio/tables/TableMeta.h"
#include "rtl/Streams.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {
namespace {

using test::Load;
using test::Save;

// Flattens the ranges to (limit, behaviour) pairs in stored order, so one comparison checks both
// the sorting and the values.
std::vector<std::pair<int, int>> Ranges(const TTableGasp& aGasp) {
    std::vector<std::pair<int, int>> result;
    for (qsizetype i = 0; i < aGasp.Count(); ++i)
        result.emplace_back(aGasp.Get(i)->RangeMaxPPEM, aGasp.Get(i)->RangeGaspBehavior);
    return result;
}

TEST(TableGasp, RangesStaySortedAndTheVersionFollowsTheBehaviours) {
    TTableGasp gasp;
    gasp.AddRange(20, 2);
    gasp.AddRange(8, 1);
    gasp.AddRange(0xFFFF, 3);
    gasp.AddRange(20, 1);  // after the equal one
    EXPECT_EQ(Ranges(gasp),
              (std::vector<std::pair<int, int>>{{8, 1}, {20, 2}, {20, 1}, {0xFFFF, 3}}));
    // Header first: version 0 and four ranges, then limit and behaviour as 16-bit words, so 20
    // appears as 0014. Behaviours 1 to 3 keep the version at 0.
    EXPECT_EQ(Save(gasp).toHex(), QByteArray("0000"
                                             "0004"
                                             "00080001"
                                             "00140002"
                                             "00140001"
                                             "ffff0003"));

    // Replaces the four ranges by a single one up to 0xFFFF. Its behaviour 10 (000a) goes beyond
    // 3, which raises the written version to 1.
    gasp.SetSingleGrayRange();
    EXPECT_EQ(Save(gasp).toHex(), QByteArray("0001"
                                             "0001"
                                             "ffff000a"));

    // The input has limit 0xFFFF before limit 9, so the expected order shows that loading sorts
    // too.
    TTableGasp back;
    Load(back, QByteArray::fromHex("0001"
                                   "0002"
                                   "ffff000f"
                                   "00090002"));
    EXPECT_EQ(Ranges(back), (std::vector<std::pair<int, int>>{{9, 2}, {0xFFFF, 15}}));
    Load(back, QByteArray::fromHex("0002"
                                   "0001"
                                   "ffff000f"));
    // Version 2 is not accepted: the range in the data is not read, and the two ranges from the
    // previous load are gone as well.
    EXPECT_EQ(back.Count(), 0);
    // A count beyond the bytes reads the ranges that are there.
    Load(back, QByteArray::fromHex("0000"
                                   "ffff"
                                   "00090002"));
    EXPECT_EQ(Ranges(back), (std::vector<std::pair<int, int>>{{9, 2}}));
}

// Export copies limits from the metrics into the table, import copies them from the table into the
// metrics. The metrics are filled in ten slots with 10 to 100 while the table has twelve ranges,
// so the range at index 9 becomes 100 and the one at index 10 keeps its own limit 10.
TEST(TableGasp, LimitsComeFromAndGoToTheMetrics) {
    TVariationMetricsPrimary metrics(nullptr);
    for (int i = 0; i < 10; ++i)
        metrics.SetGasp(i, 10 * (i + 1));
    TTableGasp gasp;
    for (int i = 0; i < 12; ++i)
        gasp.AddRange(i, 1);
    gasp.MetricsExport(metrics);
    EXPECT_EQ(gasp.Get(9)->RangeMaxPPEM, 100);
    EXPECT_EQ(gasp.Get(10)->RangeMaxPPEM, 10);
    gasp.Get(0)->RangeMaxPPEM = 7;
    gasp.VariationMetricsImport(metrics);
    EXPECT_EQ(metrics.GetGasp(0), 7);
}

TEST(TableMeta, WritesMapsForNonEmptyTextsAndReadsThemBack) {
    TTableMeta meta;
    EXPECT_TRUE(meta.IsEmpty());
    meta.SetDataSlng("Latn, Grek");
    const QByteArray slngOnly = Save(meta);
    // The 16-byte header and one 12-byte map put the text at 28 (0x1c), which is both the data
    // offset in the header and the offset in the map. Length 0x0a is the ten characters of the
    // text. The unset dlng text gets no map.
    EXPECT_EQ(slngOnly.toHex(), QByteArray("00000001"
                                           "00000000"
                                           "0000001c"
                                           "00000001"
                                           "736c6e67"
                                           "0000001c"
                                           "0000000a") +
                                    QByteArray("Latn, Grek").toHex());
    meta.SetDataDlng("Cyrl");
    TTableMeta back;
    Load(back, Save(meta));
    EXPECT_EQ(back.DataDlng(), "Cyrl");
    EXPECT_EQ(back.DataSlng(), "Latn, Grek");
    TGlobalMetrics metrics;
    back.GlobalMetricsImport(metrics);
    EXPECT_EQ(metrics.DataSlng(), "Latn, Grek");
}

// Each case is one dlng map followed by padding that stands for the text. The first two cases fix
// the limit at exactly 10000 bytes. In the third, offset 28 plus length 50 needs 78 bytes but the
// table has 38. A skipped map leaves the text empty and raises nothing.
TEST(TableMeta, LongAndOutsideMapsAreSkipped) {
    const struct {
        const char* Name;
        uint32_t Offset;
        uint32_t Length;
        qsizetype Padding;
        bool Read;
    } cases[] = {
        {"inside", 28, 10000, 10000, true},
        {"longer than 10000 bytes", 28, 10001, 10001, false},
        {"outside the table", 28, 50, 10, false},
        {"offset far beyond", 0xFFFFFFF0, 4, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // These 20 bytes are the header and the tag; the loop below adds offset and length, which
        // makes the padding start at 28.
        QByteArray bytes = QByteArray::fromHex("00000001000000000000001c00000001646c6e67");
        // Appends both values big-endian, highest byte first, as the table stores them.
        for (uint32_t v : {c.Offset, c.Length})
            for (int s = 24; s >= 0; s -= 8)
                bytes.append(char((v >> s) & 0xFF));
        bytes.append(QByteArray(c.Padding, 'a'));
        TTableMeta meta;
        Load(meta, bytes);
        EXPECT_EQ(meta.DataDlng().size(), c.Read ? qsizetype(c.Length) : 0);
    }
    TTableMeta meta;
    // A header with version 2 and no maps: the table reports version 1 afterwards, so the number
    // from the data is not kept.
    Load(meta, QByteArray::fromHex("00000002000000000000001000000000"));
    EXPECT_TRUE(meta.IsEmpty());
    EXPECT_EQ(meta.Version(), 1u);
}

TEST(TableDSIG, WritesAndReadsTheEmptyHeader) {
    TTableDSIG dsig;
    EXPECT_EQ(Save(dsig).toHex(), QByteArray("0000000100000000"));
    // After the 32-bit version come two 16-bit fields: 0002 is the signature count, 0001 the flag.
    Load(dsig, QByteArray::fromHex("0000000100020001"));
    EXPECT_EQ(dsig.NumSigs(), 2);
    EXPECT_EQ(dsig.Flag(), 1);
    TTableTSIV tsiv("ABCD");
    // Both line endings split the text, and the final one adds no empty line. The lines are for
    // reading only, since saving this table writes no bytes.
    Load(tsiv, QByteArray("line one\r\nline two\n"));
    EXPECT_EQ(tsiv.Data(), (QStringList{"line one", "line two"}));
    EXPECT_TRUE(Save(tsiv).isEmpty());
}

// The tag is checked in the constructor, so each case needs nothing more than creating a table.
// MessageOf gives "no exception" when nothing was thrown; otherwise the text has a prefix, which
// is why only its end is compared.
TEST(RawTables, TagsAreCheckedAndBytesCarried) {
    const struct {
        const char* Name;
        std::function<void()> Create;
        const char* Message;
    } cases[] = {
        {"GSUB", [] { TTableGSUB t("GPOS"); }, "Creating Fonttable TTableGSUB with tag GPOS"},
        {"CFF2", [] { TTableCFF2 t("CFF "); }, "Creating Fonttable TTableCFF2 with tag CFF "},
        {"STAT", [] { TTableSTAT t("stat"); }, "Creating Fonttable TTableSTAT with tag stat"},
        {"gvar", [] { TTableGvar t("gvar"); }, "no exception"},
        {"OTBase", [] { TTableOTBase t("any!"); }, "no exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString message = test::MessageOf(c.Create);
        EXPECT_TRUE(message.endsWith(QString::fromLatin1(c.Message))) << message.toStdString();
    }
    TTableGDEF gdef;
    EXPECT_TRUE(gdef.IsEmpty());
    QByteArray source(300, '\0');
    // The values wrap after 255, but bytes 50 to 149 are all different, so a copy from a wrong
    // position would show.
    for (int i = 0; i < 300; ++i)
        source[i] = char(i);
    TMemoryStream stream(source);
    stream.SetPosition(50);
    // The copy starts at the current stream position, not at the beginning, and takes 100 bytes.
    gdef.CopyFrom(stream, 100);
    EXPECT_FALSE(gdef.IsEmpty());
    EXPECT_EQ(gdef.Data().Bytes(), source.mid(50, 100));
    EXPECT_EQ(Save(gdef), source.mid(50, 100));
    // Only 50 of the 300 bytes follow position 250, so asking for 100 must raise instead of
    // copying a shorter piece.
    stream.SetPosition(250);
    EXPECT_EQ(test::MessageOf([&] { gdef.CopyFrom(stream, 100); }),
              "Exception: Substream offset is out of range");
}

// Even Position and Size give -1, so a caller cannot take this stream for an empty one of size 0.
TEST(DevNullStream, AnswersMinusOneToEverything) {
    TDevNullStream stream;
    char buffer[4] = {};
    EXPECT_EQ(stream.Read(buffer, 4), -1);
    EXPECT_EQ(stream.Write(buffer, 4), -1);
    EXPECT_EQ(stream.Seek(10, TSeekOrigin::soBeginning), -1);
    EXPECT_EQ(stream.Position(), -1);
    EXPECT_EQ(stream.Size(), -1);
}

}  // namespace
}  // namespace qm
