#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontdata/StreamPrimitives.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/TableOptimizer.h"
#include "rtl/Streams.h"

namespace qm::test {
namespace {

// A table of aHeader bytes whose first word is an offset to each piece in turn.
struct TWritten {
    QByteArray bytes;
    QString error;
};

TWritten WriteTable(int64_t aHeader, const QList<QByteArray>& aPieces, bool aCompact,
                    bool aDummy = false) {
    TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0, aCompact);
    optimizer.SetDummyMode(aDummy);
    for (qsizetype i = 0; i < aPieces.size(); ++i)
        WriteUInt16BE(stream, uint16_t(optimizer.OptStoreBytes(stream, stream.Position(), ofuint16,
                                                               aPieces[i])));
    while (stream.Position() < aHeader)
        WriteByte(stream, 0xEE);
    TWritten result;
    try {
        optimizer.ProcessAll(stream, 0);
    } catch (const TableOptimizerOffsetException& e) {
        result.error = e.Message();
    }
    result.bytes = stream.Bytes();
    return result;
}

TEST(TableOptimizerTest, PiecesAreAppendedAndOffsetsPatched) {
    const TWritten plain = WriteTable(4, {"\x01\x02", "\x01\x02"}, false);
    EXPECT_EQ(plain.bytes.toHex(),
              "000400060102"
              "0102");
    // Compact storage finds the second inside the first.
    const TWritten compact = WriteTable(4, {"\x01\x02", "\x01\x02"}, true);
    EXPECT_EQ(compact.bytes.toHex(), "000400040102");
}

TEST(TableOptimizerTest, CompactStorageOverlapsTheTail) {
    // The longest piece goes first; the next shares its last two bytes.
    const TWritten compact =
        WriteTable(4, {QByteArray::fromHex("ccdd"), QByteArray::fromHex("aabbcc")}, true);
    EXPECT_EQ(compact.bytes.toHex(),
              "00060004"
              "aabbccdd");
}

TEST(TableOptimizerTest, DummySizesEqualRealSizes) {
    const QList<QByteArray> pieces{QByteArray(300, 'a'), QByteArray(7, 'b'), QByteArray(300, 'a')};
    for (bool compact : {false, true}) {
        const TWritten real = WriteTable(10, pieces, compact);
        const TWritten dummy = WriteTable(10, pieces, compact, true);
        EXPECT_EQ(real.bytes.size(), dummy.bytes.size());
        TMemoryStream stream;
        TTableOptimizer measuring(compact);
        for (const QByteArray& piece : pieces)
            measuring.OptStoreBytes(stream, 0, ofuint16, piece);
        EXPECT_EQ(measuring.StreamSize(), real.bytes.size() - 10);
        // Measuring leaves the pieces to be placed.
        EXPECT_EQ(measuring.StreamSize(), real.bytes.size() - 10);
    }
}

TEST(TableOptimizerTest, OffsetLimits) {
    // A piece placed at 65535 still fits its 16-bit field.
    const TWritten fits = WriteTable(65535, {"\x05"}, false);
    EXPECT_TRUE(fits.error.isEmpty());
    EXPECT_EQ(fits.bytes.left(2).toHex(), "ffff");
    const TWritten over = WriteTable(65536, {"\x05"}, false);
    // Either storage names the offset alone: the program has no option to point to.
    EXPECT_EQ(over.error, "TTableOptimizerBase Offset out of ofuint16 bounds (65536)!");
    EXPECT_EQ(WriteTable(65536, {"\x05"}, true).error,
              "TTableOptimizerBase Offset out of ofuint16 bounds (65536)!");
    EXPECT_TRUE(WriteTable(65536, {"\x05"}, false, true).error.isEmpty());
}

TEST(TableOptimizerTest, OtherStreamsAreRefused) {
    TMemoryStream table;
    TMemoryStream other;
    TTableOptimizer optimizer(&table, 0);
    EXPECT_EQ(MessageOf([&] { optimizer.OptStoreBytes(other, 0, ofuint16, "x"); }),
              "Exception: TTableOptimizer.CheckStream Mismatch!");
}

// Registers one piece of every kind a sub-table uses, some of them equal
// (shared) and some anchors Null, each with its placeholder written.
void StoreEveryKind(TStream& aStream, TTableOptimizer& aOptimizer) {
    const auto word = [&](uint32_t aPlaceholder) {
        WriteUInt16BE(aStream, uint16_t(aPlaceholder));
    };
    aOptimizer.SetSubOffset(aStream.Position());
    word(aOptimizer.OptStoreBytes(aStream, aStream.Position(), ofuint16,
                                  QByteArray::fromHex("00010005")));
    word(aOptimizer.OptStoreGlyphList(aStream, aStream.Position(), ofuint16, {4, 5}));
    const std::vector<TLigatureRecord> ligatures{{9, {1, 2}}, {10, {1, 3, 4}}};
    for (int i = 0; i < 2; ++i)
        word(aOptimizer.OptStoreLigatureSet(aStream, aStream.Position(), ofuint16, ligatures));
    TChainedRuleRecord rule;
    rule.Backtrack = {1};
    rule.InputCount = 2;
    rule.Input = {3};
    rule.Lookups = {{0, 4}};
    for (int i = 0; i < 2; ++i)
        word(aOptimizer.OptStoreChainedSequenceRuleSet(aStream, aStream.Position(), ofuint16,
                                                       {rule, rule}));
    const TAnchorPiece plain{false, 10, 20};
    const TAnchorPiece variable{false, 10, 20, 0, 1, 0xFFFF, 0xFFFF};
    for (const TAnchorPiece& anchor : {plain, variable, variable, TAnchorPiece()})
        word(aOptimizer.OptStoreAnchorEx(aStream, aStream.Position(), ofuint16, anchor, true));
    const TMarkRecordPieces marks{{0, plain}, {1, variable}};
    for (int i = 0; i < 2; ++i)
        word(aOptimizer.OptStoreMarkArray(aStream, aStream.Position(), ofuint16, marks));
    const std::vector<TAnchorPieces> rows{{plain, TAnchorPiece()}, {variable, plain}};
    word(aOptimizer.OptStoreBaseArray(aStream, aStream.Position(), ofuint16, rows));
    word(aOptimizer.OptStoreLigatureAttach(aStream, aStream.Position(), ofuint16, rows));
    word(aOptimizer.OptStoreLigatureGlyph(aStream, aStream.Position(), ofuint16,
                                          {{5, 0xFFFF, 0xFFFF}, {7, 0, 2}}));
}

// A measuring optimiser on the side of the placing one measures what a
// measuring optimiser alone measures, and the placed table stays the same.
TEST(TableOptimizerTest, AShadowMeasuresWhatMeasuringAloneMeasures) {
    for (bool compact : {false, true}) {
        TMemoryStream trial;
        TTableOptimizer alone(compact);
        StoreEveryKind(trial, alone);

        TMemoryStream plain;
        TTableOptimizer placing(&plain, 0, compact);
        StoreEveryKind(plain, placing);
        placing.ProcessAll(plain, 0);

        TMemoryStream shadowed;
        TTableOptimizer withShadow(&shadowed, 0, compact);
        TTableOptimizer shadow(compact);
        withShadow.SetShadow(&shadow);
        StoreEveryKind(shadowed, withShadow);
        withShadow.SetShadow(nullptr);
        withShadow.ProcessAll(shadowed, 0);

        EXPECT_EQ(shadow.Count(), alone.Count()) << compact;
        EXPECT_EQ(shadow.StreamSize(), alone.StreamSize()) << compact;
        EXPECT_EQ(shadowed.Bytes().toHex(), plain.Bytes().toHex()) << compact;
        // Every placed piece shares or follows the table's own words.
        EXPECT_GT(plain.Size(), trial.Size()) << compact;
    }
}

// The pieces a measuring optimiser registered for sub-tables written at one
// place, moved with the sub-tables' bytes to another place (of another
// stream), are placed as a placing optimiser given the same sub-tables there
// places them; sub-tables at the start of either stream included (a
// sub-offset of 0 then is the table's start).
TEST(TableOptimizerTest, AMovedMeasuringOptimiserPlacesWhatPlacingThereDoes) {
    const struct {
        int64_t MeasuredAt;
        int64_t MovedTo;
    } cases[] = {{0, 6}, {10, 0}, {10, 4}, {4, 10}};
    for (bool compact : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("compact %1, from %2 to %3")
                             .arg(compact)
                             .arg(c.MeasuredAt)
                             .arg(c.MovedTo)
                             .toStdString());
            TMemoryStream measured;
            measured.SetSize(c.MeasuredAt);
            measured.Seek(0, TSeekOrigin::soEnd);
            auto measuring = std::make_unique<TTableOptimizer>(compact);
            StoreEveryKind(measured, *measuring);
            // What the writer asks of it before it moves.
            EXPECT_GT(measuring->StreamSize(), 0);

            TMemoryStream placed;
            placed.SetSize(c.MovedTo);
            placed.Seek(0, TSeekOrigin::soEnd);
            TTableOptimizer placing(&placed, 0, compact);
            StoreEveryKind(placed, placing);
            placing.ProcessAll(placed, 0);

            TMemoryStream moved;
            moved.SetSize(c.MovedTo);
            moved.Seek(0, TSeekOrigin::soEnd);
            moved.WriteBytes(measured.Bytes().mid(qsizetype(c.MeasuredAt)));
            measuring->MoveTo(&moved, c.MovedTo - c.MeasuredAt);
            measuring->ProcessAll(moved, 0);
            EXPECT_EQ(moved.Bytes().toHex(), placed.Bytes().toHex());
        }
}

// A structured piece equal to an earlier one shares its place.
class TTestRecursive : public TTableOptimizerRecursive {
public:
    TTestRecursive(int64_t aPosition, uint16_t aValue)
        : TTableOptimizerRecursive(ofuint16, aPosition, 0), fValue(aValue) {}
    void WriteContent(TStream& aStream) override { WriteUInt16BE(aStream, fValue); }
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override {
        const auto* other = dynamic_cast<const TTestRecursive*>(&aEntry);
        return other != nullptr && other->fValue == fValue;
    }

private:
    uint16_t fValue;
};

TEST(TableOptimizerTest, EqualStructuredPiecesAreShared) {
    TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    for (int i = 0; i < 3; ++i)
        WriteUInt16BE(
            stream,
            uint16_t(optimizer.OptStoreRecursive(
                stream, std::make_unique<TTestRecursive>(stream.Position(), i == 1 ? 9 : 7))));
    optimizer.ProcessAll(stream, 0);
    EXPECT_EQ(stream.Bytes().toHex(), "00060008000600070009");
}

// --- ligature carets and feature variations, decoded by fontTools

QJsonDocument DecodeWithFontTools(const char* aScript, const QByteArray& aBytes) {
    const ProcessResult result = RunPython(QString::fromLatin1(aScript), {}, aBytes.toHex());
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut);
}

constexpr const char* kDecodeCarets = R"(
import sys, json
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.otBase import OTTableReader
font = TTFont(); font.setGlyphOrder(['.notdef', 'a', 'b', 'c'])
table = ot.LigCaretList(); table.decompile(OTTableReader(bytes.fromhex(sys.stdin.read())), font)
out = {}
for glyph, lig in zip(table.Coverage.glyphs, table.LigGlyph):
    carets = []
    for c in lig.CaretValue:
        d = getattr(c, 'DeviceTable', None)
        carets.append([c.Format, c.Coordinate] + ([d.StartSize, d.EndSize, d.DeltaFormat] if d else []))
    out[glyph] = carets
print(json.dumps(out))
)";

// A LigCaretList over glyphs 1 to 3; the second ligature equals the first.
TEST(TableOptimizerTest, LigatureCaretsShareEqualLigGlyphs) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const TLigatureCarets first{{200}, {450, 0, 3}};
    const QList<TLigatureCarets> ligatures{first, first, {{200}}};
    qsizetype plainSize = 0;
    for (const bool compact : {false, true}) {
        TMemoryStream stream;
        TTableOptimizer optimizer(&stream, 0, compact);
        WriteUInt16BE(
            stream, uint16_t(optimizer.OptStoreBytes(stream, 0, ofuint16,
                                                     QByteArray::fromHex("00010003000100020003"))));
        WriteUInt16BE(stream, uint16_t(ligatures.size()));
        for (const TLigatureCarets& carets : ligatures)
            WriteUInt16BE(stream, uint16_t(optimizer.OptStoreLigatureGlyph(
                                      stream, stream.Position(), ofuint16, carets)));
        optimizer.ProcessAll(stream, 0);
        const QByteArray bytes = stream.Bytes();
        EXPECT_EQ(bytes.mid(4, 2), bytes.mid(6, 2)) << compact;
        const QJsonObject decoded = DecodeWithFontTools(kDecodeCarets, bytes).object();
        const QJsonArray expected{QJsonArray{1, 200}, QJsonArray{3, 450, 0, 3, 0x8000}};
        EXPECT_EQ(decoded["a"].toArray(), expected) << compact;
        EXPECT_EQ(decoded["b"].toArray(), expected) << compact;
        EXPECT_EQ(decoded["c"].toArray(), (QJsonArray{QJsonValue(QJsonArray{1, 200})})) << compact;
        // The lone caret of the third ligature is the first ligature's first caret.
        if (compact)
            EXPECT_LT(bytes.size(), plainSize);
        else
            plainSize = bytes.size();
    }
}

constexpr const char* kDecodeFeatureVariations = R"(
import sys, json
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.otBase import OTTableReader
font = TTFont(); font.setGlyphOrder(['.notdef'])
table = ot.FeatureVariations()
table.decompile(OTTableReader(bytes.fromhex(sys.stdin.read())), font)
out = []
for record in table.FeatureVariationRecord:
    conditions = [[c.Format, c.AxisIndex, c.FilterRangeMinValue, c.FilterRangeMaxValue]
                  for c in record.ConditionSet.ConditionTable]
    substs = [[s.FeatureIndex, s.Feature.LookupListIndex, s.Feature.FeatureParams is not None]
              for s in record.FeatureTableSubstitution.SubstitutionRecord]
    out.append([conditions, substs])
print(json.dumps(out))
)";

// A FeatureVariations table of two records with equal condition sets and
// equal substitutions; the second record shares both pieces.
TEST(TableOptimizerTest, FeatureVariationPiecesDecodeAndShare) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const TFeatVarConditions conditions{{0, 0.5, 1.0}, {1, -1.0, -0.25}};
    // Unsorted, with a repeated feature: written sorted, the later one dropped.
    const TFeatVarSubstitutions substitutions{
        {3, {7}, {}}, {1, {4, 5}, QByteArray::fromHex("00000000")}, {3, {9}, {}}};
    TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    WriteUInt16BE(stream, 1);
    WriteUInt16BE(stream, 0);
    WriteUInt32BE(stream, 2);
    for (int record = 0; record < 2; ++record) {
        WriteUInt32BE(stream,
                      optimizer.OptStoreFeatVarConditionSet(stream, stream.Position(), conditions));
        WriteUInt32BE(stream, optimizer.OptStoreFeatVarFeatureSubst(stream, stream.Position(),
                                                                    substitutions));
    }
    optimizer.ProcessAll(stream, 0);
    const QByteArray bytes = stream.Bytes();
    EXPECT_EQ(bytes.mid(8, 8), bytes.mid(16, 8));
    const QJsonArray decoded = DecodeWithFontTools(kDecodeFeatureVariations, bytes).array();
    const QJsonArray record{
        QJsonArray{QJsonArray{1, 0, 0.5, 1.0}, QJsonArray{1, 1, -1.0, -0.25}},
        QJsonArray{QJsonArray{1, QJsonArray{4, 5}, true}, QJsonArray{3, QJsonArray{7}, false}}};
    EXPECT_EQ(decoded, (QJsonArray{record, record}));
    // The parameters sit right after the lookup indexes of their feature table.
    const qsizetype feature = bytes.indexOf(QByteArray::fromHex("000800020004000500000000"));
    EXPECT_GE(feature, 0);
}

}  // namespace
}  // namespace qm::test
