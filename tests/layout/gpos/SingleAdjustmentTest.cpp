/*
 * Checks reading, writing, preparing, applying, grouping, storing and importing of GPOS single
 * adjustment sub-tables. A fixture holds a small font and one lookup with one sub-table; tests
 * fill it through AddItem or from raw bytes, then compare the items as text lines. Bytes that are
 * written go through the table optimizer and are decoded by a Python script, so the expected
 * formats and values don't rest on this program's own reader. Tests with several masters add a
 * weight axis first and then a bold master to the items. Reading and saving leave unprepared items
 * alone, so tests that need one sorted item per glyph call the lookup's preparation step.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "layout/featureset/Explorer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/SingleAdjustment.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "variations/store/ItemVariationStore.h"

namespace qm::test {
namespace {

// The mode picks the script's job: single_build turns values into sub-table bytes, single_decode
// turns bytes into values. Both take and return JSON.
QJsonDocument RunPositioningOracle(const QString& aMode, const QJsonObject& aRequest) {
    const QString script = QStringLiteral(QM_SOURCE_DIR "/tests/layout/gpos/positioning_oracle.py");
    const ProcessResult result =
        RunProcess(PythonPath(), {script, aMode}, QJsonDocument(aRequest).toJson());
    // A failed run doesn't stop here: parsing goes on and output that isn't JSON gives a null
    // document. The script's error text in this message is then the cause of the later mismatches.
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut);
}

// GoogleTest makes a new fixture object for each test, so items, classes and masters added in one
// test don't reach the next.
class SingleAdjustmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Glyphs get their names before anything else, because Glyph() and through it Class() and
        // AddItem() find them by name.
        NameGlyphs(fFont, fNames);
        fLookup = static_cast<TGPOSSingleLookup*>(Set().AddLookup(TLookupKind::SingleAdjustment));
        fLookup->SetName(QStringLiteral("single"));
        // Sub() with its default index needs this first sub-table.
        fLookup->AddSubTable();
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TGPOSSingleLookupSub* Sub(qsizetype aIndex = 0) { return fLookup->SubTable(aIndex); }
    TGlyphContainer* Glyph(const QString& aName) {
        return fFont.Items(fFont.GlyphIndexByName(aName));
    }
    // Gives the class for a set of names. One name goes straight to the glyph's own class. Several
    // names fill a user class that is handed to ForceByClass, and the class to use comes back in
    // result, which gets an automatic name only if the call returns true. Callers must use the
    // returned class, not the one filled here.
    TGlyphClass* Class(const QStringList& aNames) {
        TGlyphClassList& classes = Set().GlyphClasses();
        if (aNames.size() == 1) return classes.ForceByGlyph(Glyph(aNames[0]));
        auto created = classes.AddGlyphClass(gcsUser, QString());
        for (const QString& name : aNames)
            created->Glyphs().push_back(Glyph(name));
        TGlyphClass* result = nullptr;
        if (classes.ForceByClass(created, result))
            classes.CreateUniqueAutoClassName(result, QStringLiteral("Test"));
        return result;
    }
    // Appends to the first sub-table without sorting or checking for overlap, so a test can hold
    // two items for one glyph. The value goes to the default master; the returned item lets a
    // caller add values for further masters.
    TGPOSSingle* AddItem(const QStringList& aNames, int16_t aXAdvance, int16_t aXPlacement = 0) {
        TGPOSSingle* single = Sub()->Items().AddNew<TGPOSSingle>(&Set(), Class(aNames));
        TOTGPOSValue& value =
            single->Layers().AddMaster(fFont.FontMasters().DefaultMaster())->Value();
        value.XAdvance = aXAdvance;
        value.XPlacement = aXPlacement;
        return single;
    }
    // One line per item: its glyphs and its default value.
    static QStringList ItemLines(const TGPOSSingleList& aItems) {
        QStringList lines;
        for (const TGPOSSingle* single : aItems) {
            QStringList glyphs;
            for (const TGlyphContainer* glyph : single->GlyphClass()->Glyphs())
                glyphs << glyph->Name();
            const TOTGPOSValue& v = single->Layers().DefaultValue();
            // The numbers are XPlacement, YPlacement, XAdvance, YAdvance. An item for a with
            // XAdvance -20 gives "a 0 0 -20 0", and a class of four with -5 gives "[d e f g] 0 0
            // -5 0". Values of other masters don't show, so tests look those up separately.
            lines << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(glyphs.size() == 1 ? glyphs[0] : u'[' + glyphs.join(u' ') + u']')
                         .arg(v.XPlacement)
                         .arg(v.YPlacement)
                         .arg(v.XAdvance)
                         .arg(v.YAdvance);
        }
        return lines;
    }
    static QString Written(TAbstractFeatureSetLookupSub* aSub) {
        TMemoryStream stream;
        TTableOptimizer optimizer(&stream, 0);
        aSub->SaveToFontStream(stream, optimizer);
        // Saving only registers the pieces that offsets point to; this call appends them and
        // patches the offsets. Bytes taken before it would be incomplete.
        optimizer.ProcessAll(stream, 0);
        return QString::fromLatin1(stream.Bytes().toHex());
    }
    // Sorts after loading so that the items can be compared in glyph order. The tests clear a used
    // sub-table before they read into it again.
    static void Read(TAbstractFeatureSetLookupSub* aSub, const QByteArray& aBytes) {
        const QByteArray stream(aBytes);
        aSub->LoadFromFontBytes(TByteReader(stream));
        aSub->SortItems();
    }
    // Sends one sub-table and takes the first result. Each glyph's value comes back as the four
    // fields in ItemLines order and a fifth entry for device or variation data, null if there is
    // none.
    QJsonObject Decode(const QString& aHex) {
        const QJsonObject request{{"glyphs", QJsonArray::fromStringList(fNames)},
                                  {"subtables", QJsonArray{aHex}}};
        return RunPositioningOracle(QStringLiteral("single_decode"), request).array()[0].toObject();
    }

    // The position in this list is the glyph id, for the font and for the Python script alike:
    // .notdef is 0, a is 1. Both must be given the same list or the decoded names shift.
    QStringList fNames{".notdef", "a", "b", "c", "d", "e", "f", "g"};
    TFontContainer fFont;
    TGPOSSingleLookup* fLookup = nullptr;
};

// Sub-tables fontTools builds read into one item per glyph and, written back,
// decode to the same values in the same format; hinting device tables are
// not kept.
TEST_F(SingleAdjustmentTest, FontToolsSubTablesSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const struct {
        const char* Name;
        // Per glyph: XPlacement, YPlacement, XAdvance, YAdvance.
        QJsonObject Values;
        // A device on one glyph alone makes fontTools build format 2, as for f and g, which both
        // have XAdvance 12.
        QJsonObject Devices;
        int Format;
        QStringList Items;
    } cases[] = {
        {"one value",
         {{"a", QJsonArray{0, 0, -20, 0}}, {"c", QJsonArray{0, 0, -20, 0}}},
         {},
         1,
         {"a 0 0 -20 0", "c 0 0 -20 0"}},
        {"a value per glyph",
         {{"b", QJsonArray{5, 0, 10, 0}}, {"a", QJsonArray{0, -7, 0, 0}}},
         {},
         2,
         {"a 0 -7 0 0", "b 5 0 10 0"}},
        {"every field",
         {{"d", QJsonArray{1, 2, 3, 4}}, {"e", QJsonArray{-1, -2, -3, -4}}},
         {},
         2,
         {"d 1 2 3 4", "e -1 -2 -3 -4"}},
        {"hinting device",
         {{"f", QJsonArray{0, 0, 12, 0}}, {"g", QJsonArray{0, 0, 12, 0}}},
         {{"f", QJsonObject{{"11", 1}, {"12", -1}}}},
         2,
         {"f 0 0 12 0", "g 0 0 12 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases share one sub-table, so the items of the case before must go.
        Sub()->Clear();
        QJsonObject request{{"glyphs", QJsonArray::fromStringList(fNames)}, {"values", c.Values}};
        if (!c.Devices.isEmpty()) request["devices"] = c.Devices;
        const QJsonObject built =
            RunPositioningOracle(QStringLiteral("single_build"), request).object();
        EXPECT_EQ(built["format"].toInt(), c.Format);
        Read(Sub(), QByteArray::fromHex(built["hex"].toString().toLatin1()));
        EXPECT_EQ(ItemLines(Sub()->Items()), c.Items);

        const QJsonObject decoded = Decode(Written(Sub()));
        // Without its device the hinting case has one value for both glyphs.
        EXPECT_EQ(decoded["format"].toInt(), c.Devices.isEmpty() ? c.Format : 1);
        // The script returns five entries per glyph and devices are dropped on reading, so [0, 0,
        // -20, 0] is expected back as [0, 0, -20, 0, null].
        QJsonObject expected;
        for (auto it = c.Values.begin(); it != c.Values.end(); ++it) {
            QJsonArray value = it.value().toArray();
            value.append(QJsonValue::Null);
            expected[it.key()] = value;
        }
        EXPECT_EQ(decoded["values"].toObject(), expected);
    }
}

TEST_F(SingleAdjustmentTest, BrokenAndUnknownSubTables) {
    // Format 2 whose coverage holds 5 glyphs but whose ValueCount is 3:
    // XAdvance 1, 2, 3 for a, b, c.
    const QByteArray short2 = QByteArray::fromHex(
        "0002000e00040003000100020003"
        "000100050001000200030004"
        "0005");
    // The coverage lists glyphs 1 to 5, a to e. With three values the pairing stops at c, and d
    // and e get no item.
    Read(Sub(), short2);
    EXPECT_EQ(ItemLines(Sub()->Items()), (QStringList{"a 0 0 1 0", "b 0 0 2 0", "c 0 0 3 0"}));

    Sub()->Clear();
    Read(Sub(), QByteArray::fromHex("0003000800040001"));
    EXPECT_TRUE(Sub()->Empty()) << "an unknown format reads as empty";

    // More values than the bytes hold raise and leave the sub-table to the reader.
    Sub()->Clear();
    // Value format 0x000f means four fields, 8 bytes a record. Three records from byte 8 would end
    // at byte 32, but there are only 18 bytes.
    const QByteArray truncated(
        QByteArray::fromHex("00020008000f0003"
                            "00020001000100030000"));
    EXPECT_THROW(Sub()->LoadFromFontBytes(TByteReader(truncated)), Exception);
}

TEST_F(SingleAdjustmentTest, WritingPreparesOneItemPerGlyph) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // A class of three glyphs, a later item for one of them, a glyph before them.
    AddItem({"e", "c", "d"}, 30);
    // Overlaps the class above. The earlier item wins, so c keeps 30 and this 99 is dropped.
    AddItem({"c"}, 99);
    AddItem({"b"}, 30);
    fLookup->PrepareForFontSave();
    EXPECT_EQ(ItemLines(Sub()->Items()),
              (QStringList{"b 0 0 30 0", "c 0 0 30 0", "d 0 0 30 0", "e 0 0 30 0"}))
        << "the class breaks in glyph order and its item for c comes first";
    const QJsonObject decoded = Decode(Written(Sub()));
    // Format 1 holds one value for all glyphs. It is possible here only because the 99 for c is
    // gone before writing.
    EXPECT_EQ(decoded["format"].toInt(), 1);
    EXPECT_EQ(decoded["values"].toObject().keys(), (QStringList{"b", "c", "d", "e"}));

    // An empty sub-table has no format: the lookup leaves it out.
    fLookup->AddSubTable();
    fLookup->PrepareForFontSave();
    EXPECT_EQ(fLookup->SubTables().Count(), 1);
    // Emptied after the preparation, so nothing removes it before the direct save below, which
    // must throw.
    Sub()->Clear();
    TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    EXPECT_THROW(Sub()->SaveToFontStream(stream, optimizer), Exception);
}

TEST_F(SingleAdjustmentTest, ApplyingTheEarlierOfTwoItems) {
    AddItem({"a", "b"}, 10);
    // The lookup isn't prepared here, so both items for b remain and the order of the list
    // decides: 10, not 20.
    AddItem({"b"}, 20);
    TGlyphRun run(fFont);
    run.AddText(QStringLiteral("/b/c"), nullptr, fFont.LayerInstance().Layer());
    run.Prepare(0);
    TScriptSegment* segment = run.Items(0);
    EXPECT_TRUE(Sub()->ApplyToRun(*segment, 0, 0));
    EXPECT_EQ(segment->Items(0)->XAdvance, 10);
    // Position 1 is c, which neither item covers.
    EXPECT_FALSE(Sub()->ApplyToRun(*segment, 1, 0));
    EXPECT_FALSE(Sub()->ApplyToRun(*segment, 2, 0)) << "past the last glyph";
}

// Items whose default values agree but whose other masters differ need a
// record each: format 2, each with its own VariationIndex.
TEST_F(SingleAdjustmentTest, EqualDefaultsWithOtherVariationsWriteFormat2) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    AddWeightAxis(fFont);
    TFontMaster* bold = MasterAt(fFont, 1.0);
    // With a default of 20 the bold deltas are 20, 20 and 40: a and b can share a variation entry,
    // c can't.
    const int16_t boldValues[] = {40, 40, 60};
    const char* glyphs[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
        AddItem({glyphs[i]}, 20)->Layers().AddMaster(bold)->Value().XAdvance = boldValues[i];
    // Looks at every master, not just the default, where all three items have 20.
    EXPECT_FALSE(Sub()->Items().AllValuesEqual());
    const QString written = Written(Sub());
    const QJsonObject decoded = Decode(written);
    EXPECT_EQ(decoded["format"].toInt(), 2);
    const QJsonObject values = decoded["values"].toObject();
    for (const char* glyph : glyphs) {
        const QJsonArray value = values[glyph].toArray();
        EXPECT_EQ(value[2].toInt(), 20);
        ASSERT_TRUE(value[4].isArray()) << glyph;
        // 0x8000 is the delta format by which OpenType marks a VariationIndex instead of a hinting
        // device.
        EXPECT_EQ(value[4].toArray()[2].toInt(), 0x8000);
    }
    EXPECT_EQ(values["a"].toArray()[4], values["b"].toArray()[4]);
    EXPECT_NE(values["a"].toArray()[4], values["c"].toArray()[4]);

    // Read back through the font's store: every master keeps its value.
    TGPOSSingleLookupSub* back = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
    // The bytes hold the default 20 and a reference into the variation store, not the bold values.
    // Reading must use the same font, whose store gives c its 20 + 40 = 60.
    Read(back, QByteArray::fromHex(written.toLatin1()));
    ASSERT_EQ(back->Items().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        TGPOSValueLayers& layers = back->Items().Items(i)->Layers();
        EXPECT_EQ(layers.DefaultValue().XAdvance, 20);
        ASSERT_NE(layers.FindByLayer(bold), nullptr);
        EXPECT_EQ(layers.FindByLayer(bold)->Value().XAdvance, boldValues[i]);
    }

    // With equal variations too, one record serves all: format 1 with its device.
    Sub()->Items().Items(2)->Layers().FindByLayer(bold)->Value().XAdvance = 40;
    EXPECT_TRUE(Sub()->Items().AllValuesEqual());
    EXPECT_EQ(Decode(Written(Sub()))["format"].toInt(), 1);
}

TEST_F(SingleAdjustmentTest, LargeSubTablesSplitByRecordSize) {
    // Four fields: a record of 8 bytes, so trunc(65515 / 8) = 8189 items fit
    // (32757 for XAdvance alone, by the same rule).
    constexpr int kItems = 8190;
    fNames.clear();
    // Makes kItems + 1 names, since g0 takes glyph id 0 and gets no item. The items cover ids 1 to
    // 8190.
    for (int i = 0; i <= kItems; ++i)
        fNames << QStringLiteral("g%1").arg(i);
    NameGlyphs(fFont, fNames);
    TGlyphClassList& classes = Set().GlyphClasses();
    {
        TFastGlyphIds fast(classes);
        for (int i = 1; i <= kItems; ++i) {
            TGPOSSingle* single =
                Sub()->Items().AddNew<TGPOSSingle>(&Set(), classes.ForceByGlyphId(i));
            TOTGPOSValue& value =
                single->Layers().AddMaster(fFont.FontMasters().DefaultMaster())->Value();
            value.XPlacement = value.YPlacement = value.YAdvance = 1;
            // Runs from 1 to 50 and is never 0, so each record needs all four fields. Neighbours
            // differ, which rules out the single shared value of format 1.
            value.XAdvance = int16_t(i % 50 + 1);
        }
    }
    fLookup->PrepareForFontSave();
    // Count() is read again on each pass, so sub-tables added by a split during the loop are
    // prepared too.
    for (qsizetype i = 0; i < fLookup->SubTables().Count(); ++i)
        fLookup->SubTables().Items(i)->PrepareForSave();
    ASSERT_EQ(fLookup->SubTables().Count(), 2);
    EXPECT_EQ(Sub(0)->ItemCount(), kItems - 1);
    EXPECT_EQ(Sub(1)->ItemCount(), 1);
    EXPECT_EQ(Sub(1)->Items().First()->GlyphClass()->PrimaryGlyphIndex(), kItems);
    // Two hex digits make a byte. The header and records take 8 + 8189 * 8 = 65520 bytes, which
    // leaves room for a coverage of one range (10 bytes) but not for a glyph list.
    EXPECT_LE(Written(Sub(0)).size() / 2, 65535);
}

TEST_F(SingleAdjustmentTest, AutoClassGroupsFourEqualValues) {
    AddItem({"a"}, 10);
    AddItem({"b"}, 10);
    AddItem({"c"}, 10);
    AddItem({"d"}, -5);
    AddItem({"e"}, -5);
    AddItem({"f"}, -5);
    AddItem({"g"}, -5);
    // Three equal values stay single items; four are enough to become one class.
    Sub()->AutoClass();
    EXPECT_EQ(ItemLines(Sub()->Items()),
              (QStringList{"a 0 0 10 0", "b 0 0 10 0", "c 0 0 10 0", "[d e f g] 0 0 -5 0"}));
    const TGlyphClass* grouped = Sub()->Items().Last()->GlyphClass();
    EXPECT_TRUE(grouped->Name().startsWith(QStringLiteral("SingleClass")))
        << grouped->Name().toStdString();
    EXPECT_EQ(grouped->Source(), gcsAuto);

    // Four more of that value reuse the class the set already has.
    TGPOSSingleLookupSub* second = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
    for (const char* name : {"d", "e", "f", "g"})
        second->Items()
            .AddNew<TGPOSSingle>(&Set(), Class({name}))
            ->Layers()
            .AddMaster(fFont.FontMasters().DefaultMaster())
            ->Value()
            .XAdvance = 7;
    second->AutoClass();
    ASSERT_EQ(second->Items().Count(), 1);
    // The class is found again by its glyphs, not by the value: the items here have 7, those of
    // the first sub-table -5.
    EXPECT_EQ(second->Items().First()->GlyphClass(), grouped);
}

TEST_F(SingleAdjustmentTest, AutoClassKeepsEveryMastersValue) {
    AddWeightAxis(fFont);
    TFontMaster* bold = MasterAt(fFont, 1.0);
    for (const char* name : {"a", "b", "c", "d"})
        AddItem({name}, 10)->Layers().AddMaster(bold)->Value().XAdvance = 30;
    // Equal to the others in the default master and different only in bold, 31 against 30. Joining
    // the class would lose that difference.
    AddItem({"e"}, 10)->Layers().AddMaster(bold)->Value().XAdvance = 31;
    Sub()->AutoClass();
    ASSERT_EQ(Sub()->Items().Count(), 2);
    EXPECT_EQ(ItemLines(Sub()->Items()), (QStringList{"[a b c d] 0 0 10 0", "e 0 0 10 0"}));
    EXPECT_EQ(Sub()->Items().First()->Layers().FindByLayer(bold)->Value().XAdvance, 30);
}

TEST_F(SingleAdjustmentTest, RecordsExplorerAndUndo) {
    AddItem({"a", "b"}, 10, 3);
    AddItem({"c"}, -4);
    Set().RebuildIds();
    TMemoryStream stream;
    Sub()->SaveToProjectStreamGY14(stream);
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    stream.Seek(0, TSeekOrigin::soBeginning);
    TGPOSSingleLookupSub* copy = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
    copy->LoadFromProjectStreamGY13(stream, kFeatureSetStreamVersion);
    EXPECT_EQ(ItemLines(copy->Items()), ItemLines(Sub()->Items()));
    EXPECT_TRUE(copy->Matches(*Sub()));
    // A sub-table doesn't match itself, though an equal copy does, so Matches can't serve as a
    // plain equality test.
    EXPECT_FALSE(Sub()->Matches(*Sub()));

    TOTLFExplorerGroup group(nullptr, QString());
    TGlyphClass* ab = Sub()->Items().First()->GlyphClass();
    // Glyph b is a member of the class, so the one item is listed under both.
    Sub()->BuildExplorer(group, Glyph("b"), ab);
    ASSERT_EQ(group.Nodes().Count(), 2) << "one node for the glyph, one for the class";
    // The label shows placement as xy and advance as wh: AddItem with advance 10 and placement 3
    // gives xy (3, 0) wh (10, 0).
    EXPECT_EQ(group.Nodes().First()->DisplayName(),
              ab->DisplayName() + QStringLiteral(" - xy (3, 0) wh (10, 0)"));

    TMemoryStream undo;
    WriteInteger(undo, 1);
    // The item index to restore. The sub-table has two items, so 7 must be refused with the
    // message below.
    WriteInteger(undo, 7);
    Sub()->Items().First()->SaveToProjectStreamGY14(undo);
    undo.Seek(0, TSeekOrigin::soBeginning);
    try {
        Sub()->LoadFromUndoStream(undo);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Undo/Redo stream error: Single index out of bounds (7)");
    }
}

// Another master's items come over by class names; a class the target font
// cannot make whole is left out with nothing made for it.
TEST_F(SingleAdjustmentTest, ImportMasterMakesOnlyWholeClasses) {
    const TGPOSSingle* source = AddItem({"a", "b"}, 30);
    const QString name = source->GlyphClass()->Name();
    struct Case {
        QStringList Glyphs;
        bool Imported;
    };
    // The second target has no glyph b, so the class of a and b can't be made whole there.
    for (const Case& c : {Case{{".notdef", "a", "b"}, true}, Case{{".notdef", "a"}, false}}) {
        TFontContainer target;
        NameGlyphs(target, c.Glyphs);
        auto* lookup = static_cast<TGPOSSingleLookup*>(
            target.FeatureSet().AddLookup(TLookupKind::SingleAdjustment));
        lookup->AddSubTable();
        lookup->ImportMaster(target.FontMasters().DefaultMaster(), *fLookup,
                             fFont.FontMasters().DefaultMaster());
        const TGlyphClass* made = target.FeatureSet().GlyphClasses().GetClassByName(name);
        // An assertion, because the lines below index the first item.
        ASSERT_EQ(lookup->SubTable(0)->Items().Count(), c.Imported ? 1 : 0)
            << c.Glyphs.join(u' ').toStdString();
        if (!c.Imported) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Count(), 2);
        EXPECT_EQ(lookup->SubTable(0)->Items()[0]->Layers().DefaultValue().XAdvance, 30);
    }
}

}  // namespace
}  // namespace qm::test
