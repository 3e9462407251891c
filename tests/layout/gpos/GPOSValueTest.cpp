/*
 * Checks GPOS positioning values: their text form, their value formats, their bytes and their
 * copies between fonts. The usual path fills a TGPOSValueLayers with one value per master, writes
 * it with WriteValueRecord through a TTableOptimizer, and reads the bytes back with
 * ReadValueRecord into a second, empty list. Expected bytes and deltas come from fontTools where a
 * test asks for that module. Values that differ between masters travel through the
 * ItemVariationStore of the fixture's font, so the weight axis has to exist, and the store has to
 * be filled, before such a record is read.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <array>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/GPOSValue.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/TableOptimizer.h"
#include "variations/store/ItemVariationStore.h"

namespace qm::test {
namespace {

// The arguments stand in the order of the value format bits: bit 0 is XPlacement, bit 1
// YPlacement, bit 2 XAdvance and bit 3 YAdvance. ValueByFormat(i) takes the same index.
TOTGPOSValue Value(int16_t aXP, int16_t aYP, int16_t aXA, int16_t aYA) {
    TOTGPOSValue value;
    value.XPlacement = aXP;
    value.YPlacement = aYP;
    value.XAdvance = aXA;
    value.YAdvance = aYA;
    return value;
}

class GPOSValueTest : public ::testing::Test {
protected:
    void SetUp() override { NameGlyphs(fFont, {".notdef", "A", "V"}); }
    TGPOSValueLayers NewLayers() { return TGPOSValueLayers(&fFont.FeatureSet()); }
    // Loads the oracle's store into the font; the bytes of a ValueRecord with
    // XAdvance and XAdvDevice, followed by its VariationIndex table at offset 4.
    QByteArray LoadStoreAndRecord(const QJsonObject& aOracle, int16_t aXAdvance) {
        // The oracle sends the store as hexadecimal text inside its JSON answer.
        TMemoryStream store(QByteArray::fromHex(aOracle["store"].toString().toLatin1()));
        fFont.ItemVariationStore().LoadFromStream(store, 1);
        return BytesOf([&](TStream& s) {
            WriteInt16BE(s, aXAdvance);
            // The offset counts from the start of these bytes: two 16-bit words come first, so the
            // device table begins at byte 4.
            WriteUInt16BE(s, 4);
            WriteUInt16BE(s, uint16_t(aOracle["outer"].toInt()));
            WriteUInt16BE(s, uint16_t(aOracle["inner"].toInt()));
            // In the third word of a device table 0x8000 marks a VariationIndex, so the two words
            // before it are the outer and inner index into the store.
            WriteUInt16BE(s, 0x8000);
        });
    }
    TFontContainer fFont;
};

TEST_F(GPOSValueTest, InfoStrings) {
    struct Case {
        TOTGPOSValue value;
        const char* text;
    } cases[] = {{Value(0, 0, 0, 0), "no change"},
                 {Value(0, 0, -50, 0), "wh (-50, 0)"},
                 {Value(3, 0, 0, 0), "xy (3, 0)"},
                 {Value(1, 2, 3, 4), "xy (1, 2) wh (3, 4)"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.value.ToInfoString(), QString::fromLatin1(c.text));
    // A field that is 0 gets no bit, so a lone XAdvance gives the single flag.
    EXPECT_EQ(Value(0, 0, -50, 0).ValueFormats(), vfXAdvance);
    // The last argument is a tolerance for each field. Here the fields differ by 1 and pass; in
    // the next line YAdvance is 4 against 6, and a difference of 2 is too much.
    EXPECT_TRUE(Value(1, 2, 3, 4).HasEqualValues(Value(2, 1, 4, 3), 1));
    EXPECT_FALSE(Value(1, 2, 3, 4).HasEqualValues(Value(1, 2, 3, 6), 1));
}

// Every combination of the four value fields, written and read back, against fontTools.
TEST_F(GPOSValueTest, EveryValueFormatMatchesFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const TOTGPOSValue full = Value(7, -2, -300, 41);
    QJsonArray request;
    for (int fmt = 0; fmt < 16; ++fmt) {
        QJsonArray entry{fmt};
        // The oracle receives the format and then four numbers, with 0 for a field the format
        // leaves out. Format 5 has bits 0 and 2 and gives [5, 7, 0, -300, 0].
        for (int i = 0; i < 4; ++i)
            entry.append((fmt & (1 << i)) ? full.ValueByFormat(i) : 0);
        request.append(entry);
    }
    const QJsonArray expected = RunGposOracle("valuerecord", QJsonDocument(request)).array();
    ASSERT_EQ(expected.size(), 16);
    for (int fmt = 0; fmt < 16; ++fmt) {
        TGPOSValueLayers layers = NewLayers();
        // A single master has nothing to vary against, so the sixteen formats without device bits
        // cover it.
        layers.AddMaster(fFont.FontMasters().DefaultMaster())->Value().Assign(full);
        TTableOptimizer optimizer;
        const QByteArray bytes = BytesOf(
            [&](TStream& s) { WriteValueRecord(s, TValueFormats(fmt), optimizer, layers); });
        EXPECT_EQ(bytes.toHex(), expected[fmt].toString().toLatin1()) << "format " << fmt;
        TByteReader record(bytes);
        TGPOSValueLayers read = NewLayers();
        // The first reader moves along the record; the second one covers the bytes that device
        // offsets are counted from.
        read.ReadValueRecord(record, TByteReader(bytes), TValueFormats(fmt));
        // Format 0 reads no bytes and must still produce the default layer.
        ASSERT_EQ(read.Count(), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read.First()->Value().ValueByFormat(i),
                      (fmt & (1 << i)) ? full.ValueByFormat(i) : 0);
        // Two bytes are taken for each set bit, so format 7 ends at 6. Ending exactly at the end
        // of the data does not count as a cut.
        EXPECT_EQ(record.Pos(), bytes.size());
        EXPECT_FALSE(record.Cut());
    }
}

// A record the bytes end inside: the fields before the cut are read, a
// field cut in half and every later one read as 0, and the reader is cut.
TEST_F(GPOSValueTest, RecordCutByTheStreamEndReadsZeros) {
    // The last case has 5 bytes: XAdvance 5, YAdvance 6 and half of the device offset. The two
    // complete values are kept and the broken offset adds no device.
    struct Case {
        const char* bytes;
        TValueFormats format;
        std::array<int16_t, 4> expected;
    } cases[] = {
        {"0007fffe", vfXPlacement | vfYPlacement | vfXAdvance, {7, -2, 0, 0}},
        {"0007ff", vfXPlacement | vfYPlacement, {7, 0, 0, 0}},
        {"00", vfXAdvance, {0, 0, 0, 0}},
        {"", vfXPlacement | vfYAdvance, {0, 0, 0, 0}},
        {"0005000600", vfXAdvance | vfYAdvance | vfXAdvDevice, {0, 0, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray bytes = QByteArray::fromHex(c.bytes);
        TByteReader record(bytes);
        TGPOSValueLayers read = NewLayers();
        read.ReadValueRecord(record, TByteReader(bytes), c.format);
        ASSERT_EQ(read.Count(), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read.First()->Value().ValueByFormat(i), c.expected[size_t(i)]) << i;
        // The flag is how a caller can tell these zeros from zeros that were really in the data.
        EXPECT_TRUE(record.Cut());
    }
}

TEST_F(GPOSValueTest, FormatsOfLayersAndEmptyLists) {
    AddWeightAxis(fFont);
    TFontMaster* bold = MasterAt(fFont, 1.0);
    TGPOSValueLayers layers = NewLayers();
    // An empty list stands for one empty default value.
    EXPECT_EQ(layers.GetValueFormats(), 0);
    TTableOptimizer optimizer;
    EXPECT_EQ(
        BytesOf([&](TStream& s) { WriteValueRecord(s, vfXAdvance, optimizer, layers); }).toHex(),
        "0000");
    layers.AddMaster(fFont.FontMasters().DefaultMaster())->Value().Assign(Value(0, 0, -50, 0));
    layers.AddMaster(bold)->Value().Assign(Value(0, 0, -50, 0));
    // Both masters hold -50, so the plain value is enough and no device bit is set.
    EXPECT_EQ(layers.GetValueFormats(), vfXAdvance);
    layers.Items(1)->Value().XAdvance = -80;
    layers.Items(1)->Value().YPlacement = 5;
    // XAdvance is now -50 against -80 and needs value and device. YPlacement is 0 in the default
    // master and 5 in the bold one, so it gets its device bit without the value bit.
    EXPECT_EQ(layers.GetValueFormats(), vfXAdvance | vfXAdvDevice | vfYPlaDevice);
    EXPECT_EQ(layers.ContainsMasterMarkedForDeletion(), drNone);
    // An empty list answers drAll, so code that removes lists on drAll also meets lists that never
    // had a master.
    EXPECT_EQ(NewLayers().ContainsMasterMarkedForDeletion(), drAll);
    bold->MarkForDeletion();
    // One of the two masters is marked, hence drSome.
    EXPECT_EQ(layers.ContainsMasterMarkedForDeletion(), drSome);
}

// A VariationIndex device read in a variable font: one layer per region
// master, each the default plus the store's delta at the master.
TEST_F(GPOSValueTest, VariationIndexGivesPerMasterValues) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    AddWeightAxis(fFont);
    // The first region peaks at 1 and the second at 0.5. At 0.5 they contribute 30 * 0.5 - 12 = 3,
    // and at 1 the second has faded out, which leaves 30. With the default of -50 the masters
    // should hold -47 and -20.
    const QJsonObject oracle =
        RunGposOracle("varstore",
                      QJsonDocument(QJsonObject{
                          {"supports", QJsonArray{QJsonArray{0, 1, 1}, QJsonArray{0, 0.5, 1}}},
                          {"deltas", QJsonArray{30, -12}},
                          {"tuples", QJsonArray{0.5, 1.0}}}))
            .object();
    const QByteArray bytes = LoadStoreAndRecord(oracle, -50);
    TByteReader record(bytes);
    TGPOSValueLayers layers = NewLayers();
    layers.ReadValueRecord(record, TByteReader(bytes), vfXAdvance | vfXAdvDevice);
    // The record itself is two words, value and offset; reading the device table at byte 4 must
    // not move this reader.
    EXPECT_EQ(record.Pos(), 4);
    ASSERT_EQ(layers.Count(), 3);  // the default and the masters at 0.5 and 1
    const QJsonArray deltas = oracle["deltas"].toArray();
    const double tuples[] = {0.5, 1.0};
    for (int k = 0; k < 2; ++k) {
        TVarTuple tuple;
        tuple.Add(tuples[k]);
        TGPOSValueLayerMasterPrimary* layer =
            layers.FindByLayer(fFont.FontMasters().FindByTuple(tuple));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Value().XAdvance, -50 + deltas[k].toInt());
        // The format has no YAdvance, so the region masters keep 0 there.
        EXPECT_EQ(layer->Value().YAdvance, 0);
    }

    // Written again into an empty store, read back to the same values.
    TGPOSValueLayers copy = NewLayers();
    copy.Assign(layers);
    // With the old deltas gone, the values read below can come only from what writing puts into
    // the store.
    fFont.ItemVariationStore().Clear();
    TMemoryStream written;
    TTableOptimizer optimizer(&written, 0);
    WriteValueRecord(written, copy.GetValueFormats(), optimizer, copy);
    // The bytes are taken after ProcessAll, when the optimizer has completed the stream with the
    // device table.
    optimizer.ProcessAll(written, 0);
    TByteReader writtenRecord(written.Bytes());
    TGPOSValueLayers again = NewLayers();
    again.ReadValueRecord(writtenRecord, TByteReader(written.Bytes()), copy.GetValueFormats());
    // Layers are compared by master, not by position, so the order in which reading creates them
    // does not matter.
    for (TGPOSValueLayerMasterPrimary* layer : layers)
        EXPECT_EQ(again.FindByLayer(layer->Master())->Value().XAdvance, layer->Value().XAdvance);
}

// Deltas that leave the 16-bit range stop at its end instead of wrapping round.
TEST_F(GPOSValueTest, LargeDeltasClamp) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    AddWeightAxis(fFont);
    const QJsonObject oracle =
        RunGposOracle("varstore", QJsonDocument(QJsonObject{
                                      {"supports", QJsonArray{QJsonValue(QJsonArray{0, 1, 1})}},
                                      {"deltas", QJsonArray{30000}},
                                      {"tuples", QJsonArray{1.0}}}))
            .object();
    const QByteArray bytes = LoadStoreAndRecord(oracle, 10000);
    TByteReader record(bytes);
    TGPOSValueLayers layers = NewLayers();
    layers.ReadValueRecord(record, TByteReader(bytes), vfXAdvance | vfXAdvDevice);
    TVarTuple bold;
    bold.Add(1.0);
    // 10000 + 30000 is 40000, which stops at 32767; a plain 16-bit wrap would give -25536.
    EXPECT_EQ(layers.FindByLayer(fFont.FontMasters().FindByTuple(bold))->Value().XAdvance, 32767);
}

// Between fonts a value goes to the master of the same name, whatever the
// masters' order; a master without a name goes by its location.
TEST_F(GPOSValueTest, AssignBetweenFontsMatchesMasters) {
    TFontContainer other;
    NameGlyphs(other, {".notdef"});
    AddWeightAxis(fFont);
    AddWeightAxis(other);
    fFont.FontMasters().DefaultMaster()->SetName("Regular");
    other.FontMasters().DefaultMaster()->SetName("Regular");
    TFontMaster* bold = MasterAt(fFont, 1.0);
    bold->SetName("Bold");
    TGPOSValueLayers source = NewLayers();
    source.AddMaster(fFont.FontMasters().DefaultMaster())->Value().XAdvance = -10;
    source.AddMaster(bold)->Value().XAdvance = -30;

    // Regular and Light: Bold has no master here and its value stays behind.
    TFontMaster* light = MasterAt(other, -1.0);
    light->SetName("Light");
    TGPOSValueLayers target(&other.FeatureSet());
    target.Assign(source);
    // Only Regular has a partner of the same name. Light is left without a layer instead of taking
    // Bold's value.
    ASSERT_EQ(target.Count(), 1);
    EXPECT_EQ(target.FindByLayer(other.FontMasters().DefaultMaster())->Value().XAdvance, -10);
    EXPECT_EQ(target.FindByLayer(light), nullptr);

    // Bold added behind Medium: found by its name, not by its place.
    MasterAt(other, 0.5)->SetName("Medium");
    TFontMaster* otherBold = MasterAt(other, 1.0);
    otherBold->SetName("Bold");
    target.Assign(source);
    // The second Assign leaves two layers, not three: the Regular layer of the first call is not
    // doubled.
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.FindByLayer(otherBold)->Value().XAdvance, -30);

    // Masters without names, as reading a variable font makes them.
    TFontContainer unnamed;
    NameGlyphs(unnamed, {".notdef"});
    AddWeightAxis(unnamed);
    TFontMaster* unnamedLight = MasterAt(unnamed, -1.0);
    TFontMaster* unnamedBold = MasterAt(unnamed, 1.0);
    TGPOSValueLayers fromUnnamed(&unnamed.FeatureSet());
    fromUnnamed.AddMaster(unnamed.FontMasters().DefaultMaster())->Value().XAdvance = -10;
    fromUnnamed.AddMaster(unnamedLight)->Value().XAdvance = -20;
    fromUnnamed.AddMaster(unnamedBold)->Value().XAdvance = -30;
    TFontContainer unnamedCopy;
    NameGlyphs(unnamedCopy, {".notdef"});
    AddWeightAxis(unnamedCopy);
    // The masters are made in the opposite order to those of the source. Matching by position
    // would swap -20 and -30.
    TFontMaster* copyBold = MasterAt(unnamedCopy, 1.0);
    TFontMaster* copyLight = MasterAt(unnamedCopy, -1.0);
    TGPOSValueLayers copy(&unnamedCopy.FeatureSet());
    copy.Assign(fromUnnamed);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.FindByLayer(unnamedCopy.FontMasters().DefaultMaster())->Value().XAdvance, -10);
    EXPECT_EQ(copy.FindByLayer(copyLight)->Value().XAdvance, -20);
    EXPECT_EQ(copy.FindByLayer(copyBold)->Value().XAdvance, -30);
}

TEST_F(GPOSValueTest, ProjectStreamRoundTrip) {
    AddWeightAxis(fFont);
    TFontMaster* bold = MasterAt(fFont, 1.0);
    TGPOSValueLayers layers = NewLayers();
    layers.AddMaster(fFont.FontMasters().DefaultMaster())->Value().Assign(Value(1, 2, 3, 4));
    layers.AddMaster(bold)->Value().Assign(Value(5, 6, 7, 8));
    TMemoryStream stream;
    layers.SaveToStreamGY14(stream);
    // Writing leaves the position at the end, so the stream is rewound before reading.
    stream.Seek(0, TSeekOrigin::soBeginning);
    TGPOSValueLayers read = NewLayers();
    read.LoadFromStreamGY14(stream);
    EXPECT_TRUE(read.Matches(layers));
    // Interpolated halfway between the two masters.
    TLayerInterpolated half([] {
        TVarTuple t;
        t.Add(0.5);
        return t;
    }());
    auto instance = read.InstanceNeededEx(&half);
    // No master sits at 0.5, so the instance has to make a layer and owns it. Its XAdvance is
    // halfway between 3 and 7, which is 5.
    EXPECT_TRUE(instance->OwnsLayer());
    EXPECT_EQ(instance->Layer()->Value().XAdvance, 5);
    // For a real master the instance gives that master's own values, here YAdvance 8.
    EXPECT_EQ(read.InstanceNeededEx(bold)->Layer()->Value().YAdvance, 8);
}

}  // namespace
}  // namespace qm::test
