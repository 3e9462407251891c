#include <gtest/gtest.h>

#include <QHash>
#include <QJsonArray>

#include "core/GarbageCollector.h"
#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/ClassKernConverter.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/gpos/TableOptimizer.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

class PairAdjustmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStringList names{".notdef", "A", "Agrave", "Aacute", "V", "W", "T",
                          "o",       "e", "a",      "v",      "w", "y"};
        for (int i = 0; i < 600; ++i)
            names << QStringLiteral("g%1").arg(i);
        NameGlyphs(fFont, names);
        fLookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(TLookupKind::PairAdjustment));
        fLookup->SetName("latn_kern");
        fLookup->AddSubTable();
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    int32_t Glyph(const QString& aName) { return fFont.GlyphIndexByName(aName); }
    TGlyphClass* Class(const QString& aPrefix, const QStringList& aGlyphs) {
        const QString key = aGlyphs.join(u' ');
        if (fClasses.contains(key)) return fClasses.value(key);
        TGlyphClass* made = MakeClass(aPrefix, aGlyphs);
        fClasses.insert(key, made);
        return made;
    }
    TGlyphClass* MakeClass(const QString& aPrefix, const QStringList& aGlyphs) {
        if (aGlyphs.size() == 1) return Set().GlyphClasses().ForceByGlyphId(Glyph(aGlyphs[0]));
        auto created = Set().GlyphClasses().AddGlyphClass(gcsAuto, QString());
        for (const QString& glyph : aGlyphs)
            created->AddGlyphByID(Glyph(glyph));
        Set().GlyphClasses().CreateUniqueAutoClassName(created.get(), aPrefix);
        TGlyphClass* result = nullptr;
        Set().GlyphClasses().ForceByClass(created, result);
        return result;
    }
    // As the optical-kerning worker fills the lookup.
    void AddPair(TGPOSPairLookupSub* aSub, const QStringList& aFirst, const QStringList& aSecond,
                 int16_t aValue) {
        auto* pair = aSub->Items().AddNew<TGPOSPair>(&Set(), Class("Kern_First", aFirst),
                                                     Class("Kern_Second", aSecond));
        TFontMaster* master = fFont.FontMasters().DefaultMaster();
        pair->LayersFirst().AddMaster(master)->Value().XAdvance = aValue;
        pair->LayersSecond().AddMaster(master);
        fPairs.append(QJsonArray{QJsonArray::fromStringList(aFirst),
                                 QJsonArray::fromStringList(aSecond), aValue});
    }
    TGPOSPairLookupSub* Sub(qsizetype aIndex = 0) { return fLookup->SubTable(aIndex); }
    // Export: format decision, preparation with splits, then each sub-table written.
    QJsonArray Export() {
        fLookup->PrepareForFontSave();
        for (qsizetype i = 0; i < fLookup->SubTables().Count(); ++i)
            Sub(i)->PrepareForSave();
        QJsonArray result;
        for (qsizetype i = 0; i < fLookup->SubTables().Count(); ++i) {
            TMemoryStream stream;
            TTableOptimizer optimizer(&stream, 0);
            Sub(i)->SaveToFontStream(stream, optimizer);
            optimizer.ProcessAll(stream, 0);
            result.append(QString::fromLatin1(stream.Bytes().toHex()));
        }
        return result;
    }
    QJsonObject Oracle(const QJsonArray& aSubTables, const char* aMode) {
        QJsonArray glyphs;
        for (TGlyphContainer* glyph : fFont)
            glyphs.append(glyph->Name());
        return RunGposOracle("pairpos", QJsonDocument(QJsonObject{{"glyphs", glyphs},
                                                                  {"subtables", aSubTables},
                                                                  {"pairs", fPairs},
                                                                  {"mode", aMode}}))
            .object();
    }

    TFontContainer fFont;
    TGPOSPairLookup* fLookup = nullptr;
    QJsonArray fPairs;
    QHash<QString, TGlyphClass*> fClasses;
};

TEST_F(PairAdjustmentTest, AutoKernClassesWriteFormat2AsFontToolsBuildsIt) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    AddPair(Sub(), {"A", "Agrave", "Aacute"}, {"V", "W"}, -80);
    AddPair(Sub(), {"A", "Agrave", "Aacute"}, {"o", "e"}, -20);
    AddPair(Sub(), {"T"}, {"o", "e"}, -60);
    AddPair(Sub(), {"T"}, {"a"}, -55);
    AddPair(Sub(), {"v", "w", "y"}, {"o", "e"}, -15);
    const QJsonObject result = Oracle(Export(), "classes");
    EXPECT_EQ(result["formats"].toArray(), (QJsonArray{2}));
    EXPECT_TRUE(result["equal_reference"].toBool());
    EXPECT_TRUE(result["equal_expected"].toBool())
        << QJsonDocument(result["effective"].toObject()).toJson().toStdString();
    // {A, Agrave, Aacute} is the largest first class: class 0, the other two listed.
    EXPECT_EQ(result["class_counts"].toArray()[0].toArray(), (QJsonArray{3, 4}));
}

TEST_F(PairAdjustmentTest, OneClassPairHasOnlyClassZero) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    AddPair(Sub(), {"A", "Aacute"}, {"V", "W"}, -70);
    const QJsonObject result = Oracle(Export(), "classes");
    EXPECT_EQ(result["class_counts"].toArray()[0].toArray(), (QJsonArray{1, 2}));
    EXPECT_TRUE(result["equal_expected"].toBool());
}

TEST_F(PairAdjustmentTest, GlyphPairsWriteFormat1AsFontToolsBuildsIt) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    AddPair(Sub(), {"T"}, {"o"}, -60);
    AddPair(Sub(), {"T"}, {"e"}, -60);
    AddPair(Sub(), {"A"}, {"V"}, -80);
    AddPair(Sub(), {"V"}, {"A"}, -80);
    AddPair(Sub(), {"W"}, {"o"}, -30);
    const QJsonObject result = Oracle(Export(), "glyphs");
    EXPECT_EQ(result["formats"].toArray(), (QJsonArray{1}));
    EXPECT_TRUE(result["equal_reference"].toBool());
    EXPECT_TRUE(result["equal_expected"].toBool());
}

// T and W kern o and e alike: their PairSets are written once and shared.
TEST_F(PairAdjustmentTest, EqualPairSetsAreWrittenOnce) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    for (const char* first : {"T", "V", "W"}) {
        AddPair(Sub(), {first}, {"o"}, -60);
        AddPair(Sub(), {first}, {"e"}, first == QStringLiteral("V") ? -50 : -60);
    }
    const QJsonArray written = Export();
    const QByteArray bytes = QByteArray::fromHex(written[0].toString().toLatin1());
    const auto offsetOf = [&](int aSet) {
        return (uint8_t(bytes[10 + 2 * aSet]) << 8) | uint8_t(bytes[11 + 2 * aSet]);
    };
    // In glyph order V, W, T.
    EXPECT_EQ(offsetOf(1), offsetOf(2));
    EXPECT_NE(offsetOf(0), offsetOf(1));
    const QJsonObject result = Oracle(written, "glyphs");
    EXPECT_TRUE(result["equal_reference"].toBool());
    EXPECT_TRUE(result["equal_expected"].toBool());
}

TEST_F(PairAdjustmentTest, OverlappingFirstClassesBreakIntoGlyphPairs) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    AddPair(Sub(), {"A", "Aacute"}, {"V"}, -50);
    AddPair(Sub(), {"Aacute", "Agrave"}, {"W"}, -40);
    const QJsonObject result = Oracle(Export(), "none");
    EXPECT_EQ(result["formats"].toArray(), (QJsonArray{1}));
    EXPECT_TRUE(result["equal_expected"].toBool());
    EXPECT_EQ(Sub()->Items().Count(), 4);
}

// Broken for overlapping classes, the earlier of two pairs of the same glyphs
// still answers for them (Aacute V -50), whichever class the set made first.
TEST_F(PairAdjustmentTest, OverlappingClassesKeepTheEarlierPair) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    Class("Kern_First", {"Aacute", "Agrave"});
    AddPair(Sub(), {"A", "Aacute"}, {"V"}, -50);
    AddPair(Sub(), {"Aacute", "Agrave"}, {"V"}, -40);
    const QJsonObject result = Oracle(Export(), "none");
    EXPECT_EQ(result["formats"].toArray(), (QJsonArray{1}));
    EXPECT_TRUE(result["equal_expected"].toBool())
        << result["effective"].toObject()["Aacute/V"].toInt();
}

TEST_F(PairAdjustmentTest, DuplicatePairsKeepTheFirst) {
    AddPair(Sub(), {"A"}, {"V"}, -50);
    AddPair(Sub(), {"A"}, {"V"}, -90);
    Sub()->RemoveDuplicatePairs();
    ASSERT_EQ(Sub()->Items().Count(), 1);
    EXPECT_EQ(Sub()->Items().First()->LayersFirst().DefaultValue().XAdvance, -50);
}

// A sort marks the later of two pairs of the same glyphs and puts it first;
// sorted again before the marked pairs go (an Extension lookup read from a
// font is sorted twice), the first pair must still be the one that stays.
TEST_F(PairAdjustmentTest, DuplicatePairsKeepTheFirstWhenSortedTwice) {
    for (int sorts = 1; sorts <= 3; ++sorts) {
        SCOPED_TRACE(sorts);
        auto* sub = static_cast<TGPOSPairLookupSub*>(fLookup->AddSubTable());
        AddPair(sub, {"A"}, {"V"}, -50);
        AddPair(sub, {"T"}, {"o"}, -20);
        AddPair(sub, {"A"}, {"V"}, -90);
        AddPair(sub, {"A"}, {"V"}, -10);
        for (int i = 0; i < sorts; ++i)
            sub->SortItems();
        sub->RemoveUnindexedItems();
        ASSERT_EQ(sub->Items().Count(), 2);
        EXPECT_EQ(sub->Items().First()->LayersFirst().DefaultValue().XAdvance, -50);
    }
}

// Format 2 read back: classes, values and the class-0 column of second glyphs.
// The editor's questions about a sub-table: its format by the classes it
// uses, whether a pair exists, and whether a pair is a plain kerning value.
TEST_F(PairAdjustmentTest, FormatPairLookupAndPlainKerning) {
    AddPair(Sub(), {"A"}, {"V"}, -80);
    Sub()->DetermineFormat();
    EXPECT_EQ(Sub()->SaveFormat(), plsfSingle);
    AddPair(Sub(), {"T"}, {"o", "e"}, -40);
    Sub()->DetermineFormat();
    EXPECT_EQ(Sub()->SaveFormat(), plsfClasses);
    Sub()->SetPairPosFormat1(true);
    Sub()->DetermineFormat();
    EXPECT_EQ(Sub()->SaveFormat(), plsfSingle) << "format 1 asked for";

    EXPECT_TRUE(Sub()->PairExists(Class("", {"A"}), Class("", {"V"})));
    EXPECT_FALSE(Sub()->PairExists(Class("", {"V"}), Class("", {"A"})));
    EXPECT_TRUE(Sub()->PairExists(Class("", {"T"}), Class("", {"o", "e"})));

    TGPOSPair* pair = Sub()->Items().Items(0);
    TOTGPOSValue& value = pair->LayersFirst().DefaultMaster()->Value();
    struct Case {
        int16_t XPlacement, YPlacement, YAdvance;
        bool Ltr, Rtl;
    };
    // XAdvance is -80 throughout: right to left, a plain value places as far as it advances.
    const Case cases[] = {
        {0, 0, 0, true, false},
        {-80, 0, 0, false, true},
        {0, 5, 0, false, false},
        {0, 0, 5, false, false},
    };
    for (const Case& c : cases) {
        value.XPlacement = c.XPlacement;
        value.YPlacement = c.YPlacement;
        value.YAdvance = c.YAdvance;
        EXPECT_EQ(pair->IsBasic(false), c.Ltr) << c.XPlacement << " " << c.YPlacement;
        EXPECT_EQ(pair->IsBasic(true), c.Rtl) << c.XPlacement << " " << c.YPlacement;
    }
    value.Clear();
    pair->LayersSecond().DefaultMaster()->Value().XPlacement = 3;
    EXPECT_FALSE(pair->IsBasic(false)) << "a value on the second glyph";
}

TEST_F(PairAdjustmentTest, Format2ReadsBackWithClassZeroColumn) {
    AddPair(Sub(), {"A", "Agrave", "Aacute"}, {"V", "W"}, -80);
    AddPair(Sub(), {"T"}, {"o", "e"}, -60);
    auto* pair = Sub()->Items().AddNew<TGPOSPair>(&Set(), Class("Kern_First", {"T"}),
                                                  Set().GlyphClasses().Class0());
    pair->LayersFirst().AddMaster(fFont.FontMasters().DefaultMaster())->Value().XAdvance = -5;
    const QJsonArray written = Export();
    const QByteArray bytes = QByteArray::fromHex(written[0].toString().toLatin1());
    TGPOSPairLookupSub read(&Set(), fLookup);
    read.LoadFromFontBytes(TByteReader(bytes));
    ASSERT_EQ(read.Items().Count(), 3);
    int classZero = 0;
    for (const TGPOSPair* p : read.Items()) {
        if (p->ClassSecond() == Set().GlyphClasses().Class0()) {
            ++classZero;
            EXPECT_EQ(p->ClassFirst()->PrimaryGlyphIndex(), Glyph("T"));
            EXPECT_EQ(p->LayersFirst().DefaultValue().XAdvance, -5);
        } else if (p->ClassFirst()->Count() == 3) {
            EXPECT_EQ(p->ClassSecond()->Count(), 2);
            EXPECT_EQ(p->LayersFirst().DefaultValue().XAdvance, -80);
        }
    }
    EXPECT_EQ(classZero, 1);
}

// A class table of 65,535 by 65,535 classes whose value records are 0 bytes
// long fits in 42 bytes: it must read without visiting the cells, as the one
// pair of no value that keeps its covered glyph answered for (a shaper stops
// at it). With a 2-byte record the same counts need far more bytes than the
// table has.
TEST_F(PairAdjustmentTest, Format2ClassCountsAreBoundByTheRecords) {
    auto table = [](uint16_t aValueFormat1) {
        TMemoryStream stream;
        auto words = [&](std::initializer_list<uint16_t> aWords) {
            for (uint16_t word : aWords)
                WriteUInt16BE(stream, word);
        };
        words({2, 16, aValueFormat1, 0, 22, 32, 0xFFFF, 0xFFFF});  // header
        words({1, 1, 1});                                          // coverage: glyph 1
        words({2, 1, 1, 1, 0xFFFE});  // ClassDef1: glyph 1 in the last class
        words({2, 1, 2, 2, 0xFFFE});  // ClassDef2: glyph 2 likewise
        return stream.Bytes();
    };
    {
        const QByteArray bytes = table(0);
        TGPOSPairLookupSub read(&Set(), fLookup);
        read.LoadFromFontBytes(TByteReader(bytes));
        ASSERT_EQ(read.Items().Count(), 1);
        const TGPOSPair* pair = read.Items().Items(0);
        EXPECT_EQ(pair->ClassFirst()->PrimaryGlyphIndex(), 1);
        EXPECT_EQ(pair->ClassSecond(), Set().GlyphClasses().Class0());
        EXPECT_TRUE(pair->AllEmpty());
    }
    {
        const QByteArray bytes = table(0x0004);
        TGPOSPairLookupSub read(&Set(), fLookup);
        EXPECT_THROW(read.LoadFromFontBytes(TByteReader(bytes)), Exception);
        EXPECT_EQ(read.Items().Count(), 0);
    }
    // The records are checked before the class definitions are read: counts
    // the bytes cannot hold are refused before any class is made, here with
    // class definitions outside the table that are never reached.
    {
        TMemoryStream stream;
        for (uint16_t word : {2, 16, 0x0004, 0, 0x7000, 0x7000, 0xFFFF, 0xFFFF, 1, 1, 1})
            WriteUInt16BE(stream, word);
        TGPOSPairLookupSub read(&Set(), fLookup);
        EXPECT_EQ(test::MessageOf([&] { read.LoadFromFontBytes(TByteReader(stream.Bytes())); }),
                  "EReadError: Stream read error");
    }
}

// A first glyph the coverage lists twice and a second glyph a PairSet lists
// twice: the first record answers (A V -50, as a shaper's search of these
// short lists finds too), read and sorted as the reader sorts, twice.
TEST_F(PairAdjustmentTest, Format1RepeatedGlyphsKeepTheirFirstRecord) {
    TMemoryStream stream;
    const auto words = [&](std::initializer_list<uint16_t> aWords) {
        for (uint16_t word : aWords)
            WriteUInt16BE(stream, word);
    };
    words({1, 14, 0x0004, 0, 2, 22, 32});            // header: 2 PairSets
    words({1, 2, 1, 1});                             // coverage: A twice
    words({2, 4, uint16_t(-50), 4, uint16_t(-10)});  // V -50, V -10
    words({2, 4, uint16_t(-30), 5, uint16_t(-20)});  // V -30, W -20
    TGPOSPairLookupSub* read = Sub();
    read->LoadFromFontBytes(TByteReader(stream.Bytes()));
    read->SortItems();
    read->SortItems();
    read->RemoveUnindexedItems();
    ASSERT_EQ(read->Items().Count(), 1);
    const TGPOSPair* pair = read->Items().First();
    EXPECT_EQ(pair->ClassFirst()->PrimaryGlyphIndex(), Glyph("A"));
    EXPECT_EQ(pair->ClassSecond()->PrimaryGlyphIndex(), Glyph("V"));
    EXPECT_EQ(pair->LayersFirst().DefaultValue().XAdvance, -50);
}

// A second glyph whose class is past Class2Count is left to later
// sub-tables: the table answers only for the others, which glyph pairs say
// (3 covered glyphs with each of the font's 613 glyphs but W). Past 65,536
// such pairs (120 covered glyphs) W becomes a second class of no value.
TEST_F(PairAdjustmentTest, Format2SecondClassPastItsCount) {
    const auto table = [](uint16_t aLastCovered) {
        TMemoryStream stream;
        const auto words = [&](std::initializer_list<uint16_t> aWords) {
            for (uint16_t word : aWords)
                WriteUInt16BE(stream, word);
        };
        words({2, 20, 0x0004, 0, 0, 30, 1, 2});  // header
        words({uint16_t(-10), uint16_t(-50)});   // class 0, V's class 1
        words({2, 1, 1, aLastCovered, 0});       // coverage: glyphs 1 onwards
        words({1, 4, 2, 1, 5});                  // ClassDef2: V 1, W 5
        return stream.Bytes();
    };
    const auto value = [](const TGPOSPair* aPair) {
        return aPair->LayersFirst().DefaultValue().XAdvance;
    };
    {
        const QByteArray bytes = table(3);
        TGPOSPairLookupSub read(&Set(), fLookup);
        read.LoadFromFontBytes(TByteReader(bytes));
        ASSERT_EQ(read.Items().Count(), 3 * 612);
        QHash<QString, int16_t> values;
        for (const TGPOSPair* pair : read.Items()) {
            ASSERT_TRUE(pair->ClassFirst()->IsSingleClass());
            ASSERT_TRUE(pair->ClassSecond()->IsSingleClass());
            values.insert(pair->ClassFirst()->PrimaryGlyph()->Name() + u' ' +
                              pair->ClassSecond()->PrimaryGlyph()->Name(),
                          value(pair));
        }
        EXPECT_EQ(values.value("A V"), -50);
        EXPECT_EQ(values.value("Aacute T"), -10);
        EXPECT_EQ(values.value("A g599"), -10);
        EXPECT_FALSE(values.contains("A W"));
    }
    {
        const QByteArray bytes = table(120);
        TGPOSPairLookupSub read(&Set(), fLookup);
        read.LoadFromFontBytes(TByteReader(bytes));
        ASSERT_EQ(read.Items().Count(), 3);
        const TGlyphClass* class0 = Set().GlyphClasses().Class0();
        QHash<QString, int16_t> values;
        for (const TGPOSPair* pair : read.Items()) {
            EXPECT_EQ(pair->ClassFirst()->Count(), 120);
            values.insert(pair->ClassSecond() == class0
                              ? QStringLiteral("class0")
                              : pair->ClassSecond()->PrimaryGlyph()->Name(),
                          value(pair));
        }
        EXPECT_EQ(values, (QHash<QString, int16_t>{{"class0", -10}, {"V", -50}, {"W", 0}}));
    }
}

// Hundreds of first and second classes with varied values: split into pieces
// that fit, every glyph pair still finding its value.
TEST_F(PairAdjustmentTest, LargeSubTablesSplitByFirstClasses) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // 250 first glyphs against 170 second classes of two glyphs: about 85,000 bytes.
    for (int f = 0; f < 250; ++f)
        for (int s = 0; s < 170; ++s)
            if ((f * 7 + s * 3) % 5 != 0)
                AddPair(Sub(), {QStringLiteral("g%1").arg(f)},
                        {QStringLiteral("g%1").arg(250 + 2 * s),
                         QStringLiteral("g%1").arg(251 + 2 * s)},
                        int16_t(-((f * 13 + s * 7) % 97) - 1));
    const QJsonArray written = Export();
    ASSERT_GE(written.size(), 2);
    // fontTools itself cannot compile this many pairs into one sub-table.
    const QJsonObject result = Oracle(written, "none");
    for (const QJsonValue& size : result["sizes"].toArray())
        EXPECT_LE(size.toInt(), 65535);
    EXPECT_TRUE(result["equal_expected"].toBool());
    for (qsizetype i = 1; i < fLookup->SubTables().Count(); ++i)
        EXPECT_TRUE(Sub(i)->Name().startsWith("AutoSplit_"));
}

// Class tables too large for one sub-table that kern against class0 (every
// glyph in none of the table's second classes): split by first classes, or,
// with one first class, written as glyph pairs; every glyph pair keeps its
// value, those of class0 too, and a first glyph followed by a glyph of
// another first class's second classes keeps none.
TEST_F(PairAdjustmentTest, LargeSubTablesKeepClassZero) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QStringList names;
    for (TGlyphContainer* glyph : fFont)
        names << glyph->Name();
    for (int i = 600; i < 4000; ++i)
        names << QStringLiteral("g%1").arg(i);
    NameGlyphs(fFont, names);
    struct Case {
        const char* Name;
        QList<QStringList> Firsts;
        int Seconds;
        int Format;
    };
    // Records of eight values each: 16 bytes a class pair.
    const Case cases[] = {
        {"two first classes", {{"A", "Agrave"}, {"T", "V"}}, 2000, 2},
        {"one first class", {{"A", "Agrave"}}, 3800, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        while (fLookup->SubTables().Count() > 1)
            fLookup->SubTables().Delete(1);
        Sub()->Items().Clear();
        fPairs = QJsonArray();
        for (qsizetype f = 0; f < c.Firsts.size(); ++f) {
            for (int s = 0; s < c.Seconds; ++s) {
                AddPair(Sub(), c.Firsts[f], {QStringLiteral("g%1").arg(f * c.Seconds + s)},
                        int16_t(-((s * 7 + f * 3) % 97) - 1));
                TOTGPOSValue& first = Sub()->Items().Last()->LayersFirst().DefaultMaster()->Value();
                first.XPlacement = 1;
                first.YPlacement = 2;
                first.YAdvance = 3;
                TOTGPOSValue& second =
                    Sub()->Items().Last()->LayersSecond().DefaultMaster()->Value();
                second.XPlacement = 4;
                second.YPlacement = 5;
                second.XAdvance = 6;
                second.YAdvance = 7;
            }
            const int16_t value = int16_t(f == 0 ? -20 : 15);
            auto* pair = Sub()->Items().AddNew<TGPOSPair>(&Set(), Class("Kern_First", c.Firsts[f]),
                                                          Set().GlyphClasses().Class0());
            pair->LayersFirst().AddMaster(fFont.FontMasters().DefaultMaster())->Value().XAdvance =
                value;
            pair->LayersSecond().AddMaster(fFont.FontMasters().DefaultMaster());
            fPairs.append(QJsonArray{QJsonArray::fromStringList(c.Firsts[f]), "class0", value});
        }
        const QJsonArray written = Export();
        ASSERT_GE(written.size(), 2);
        const QJsonObject result = Oracle(written, "none");
        for (const QJsonValue& format : result["formats"].toArray())
            EXPECT_EQ(format.toInt(), c.Format);
        for (const QJsonValue& size : result["sizes"].toArray())
            EXPECT_LE(size.toInt(), 65535);
        EXPECT_TRUE(result["equal_expected"].toBool());
    }
}

// --- project and undo records

class PairRecordTest : public PairAdjustmentTest {
protected:
    void FillMixed() {
        AddPair(Sub(), {"A", "Agrave", "Aacute"}, {"V", "W"}, -80);
        AddPair(Sub(), {"T"}, {"o"}, -60);
        auto* pair = Sub()->Items().AddNew<TGPOSPair>(&Set(), Class("Kern_First", {"T"}),
                                                      Set().GlyphClasses().Class0());
        TOTGPOSValue& value =
            pair->LayersSecond().AddMaster(fFont.FontMasters().DefaultMaster())->Value();
        value.XPlacement = 12;
        value.YAdvance = -3;
        Set().GlyphClasses().RebuildIds();
    }
    std::unique_ptr<TGPOSPairLookupSub> Copy() {
        auto copy = std::make_unique<TGPOSPairLookupSub>(&Set(), fLookup);
        copy->AssignGY14(*Sub());
        return copy;
    }
};

TEST_F(PairRecordTest, ProjectRecordRoundTrips) {
    FillMixed();
    Sub()->SetPairPosFormat1(true);
    Sub()->SetName("kern pairs");
    TMemoryStream stream;
    Sub()->SaveToProjectStreamGY14(stream);
    stream.Seek(0, TSeekOrigin::soBeginning);
    TGPOSPairLookupSub read(&Set(), fLookup);
    read.LoadFromProjectStreamGY13(stream, kFeatureSetStreamVersion);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_TRUE(read.PairPosFormat1());
    EXPECT_EQ(read.Name(), "kern pairs");
    EXPECT_TRUE(read.Matches(*Sub()));
    EXPECT_EQ(read.Items()[2]->ClassSecond(), Set().GlyphClasses().Class0());
}

// Counts and ids come from the file: checked before anything is made.
TEST_F(PairRecordTest, CorruptPairListsRaise) {
    FillMixed();
    struct Case {
        int32_t count;
        int32_t firstId;
    };
    for (const Case c : {Case{0x7FFFFFFF, 0}, Case{-2, 0}, Case{1, 9999}, Case{1, -2}}) {
        TMemoryStream stream;
        WriteInteger(stream, c.count);
        WriteInteger(stream, c.firstId);
        WriteInteger(stream, 0);
        WriteInteger(stream, 0);
        WriteInteger(stream, 0);
        stream.Seek(0, TSeekOrigin::soBeginning);
        TGPOSPairList list(&Set());
        EXPECT_THROW(list.LoadFromProjectStream(stream, kFeatureSetStreamVersion),
                     EFeatureSetException)
            << c.count << " " << c.firstId;
    }
}

TEST_F(PairRecordTest, GlyphDeletionUndoRestoresThePairs) {
    FillMixed();
    const auto before = Copy();
    fFont.Items(Glyph("T"))->DoStateChange({gsDeletePending}, {});
    Set().GlyphClasses().CalculateClassDeletionFlags();
    TMemoryStream undo;
    Sub()->SaveToUndoStream(undo);
    Sub()->DeleteMarkedGlyphs();
    ASSERT_EQ(Sub()->Items().Count(), 1);
    undo.Seek(0, TSeekOrigin::soBeginning);
    Sub()->LoadFromUndoStream(undo);
    EXPECT_TRUE(Sub()->Matches(*before));
}

TEST_F(PairRecordTest, UndoPositionsOutsideTheListRaise) {
    FillMixed();
    for (const bool masters : {false, true}) {
        TMemoryStream undo;
        WriteInteger(undo, 1);
        if (masters) WriteBoolean(undo, false);
        WriteInteger(undo, 7);
        Sub()->Items()[0]->SaveToProjectStreamGY14(undo);
        undo.Seek(0, TSeekOrigin::soBeginning);
        try {
            if (masters)
                Sub()->LoadFromUndoStreamMasters(undo);
            else
                Sub()->LoadFromUndoStream(undo);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Undo/Redo stream error: Pair index out of bounds (7)");
        }
        EXPECT_EQ(Sub()->Items().Count(), 3);
    }
}

TEST_F(PairRecordTest, MasterDeletionUndoRestoresWholeAndPartialPairs) {
    AddWeightAxis(fFont);
    TFontMaster* bold = MasterAt(fFont, 1.0);
    FillMixed();
    // One pair with a bold value beside the default, one whose only value is bold.
    Sub()->Items()[0]->LayersFirst().ForceMaster(bold, false)->Value().XAdvance = -120;
    auto* boldOnly = Sub()->Items().AddNew<TGPOSPair>(&Set(), Class("Kern_First", {"V"}),
                                                      Class("Kern_Second", {"A"}));
    boldOnly->LayersFirst().AddMaster(bold)->Value().XAdvance = -40;
    boldOnly->LayersSecond().AddMaster(bold);
    const auto before = Copy();
    bold->MarkForDeletion();
    TMemoryStream undo;
    Sub()->SaveToUndoStreamMasters(undo);
    Sub()->DeleteMaster(bold);
    ASSERT_EQ(Sub()->Items().Count(), 3);
    undo.Seek(0, TSeekOrigin::soBeginning);
    Sub()->LoadFromUndoStreamMasters(undo);
    EXPECT_TRUE(Sub()->Matches(*before));
}

TEST_F(PairRecordTest, ReferenceListWritesPairIds) {
    FillMixed();
    Sub()->Items().RebuildIds();
    for (qsizetype i = 0; i < Sub()->Items().Count(); ++i)
        Sub()->Items()[i]->SetId234(int32_t(i));
    TGPOSPairReferenceList refs(&Set());
    refs.AddUnique(Sub()->Items()[2]);
    refs.AddUnique(Sub()->Items()[0]);
    refs.AddUnique(Sub()->Items()[2]);
    TMemoryStream stream;
    refs.SaveToProjectStream(stream);
    EXPECT_EQ(stream.Bytes().toHex(), "020000000200000000000000");
}

TEST_F(PairRecordTest, PairSetTablesShareAndPlace) {
    AddPair(Sub(), {"A"}, {"V"}, -50);
    AddPair(Sub(), {"T"}, {"V"}, -50);
    AddPair(Sub(), {"W"}, {"V"}, -40);
    TPairSetTables tables;
    for (TGPOSPair* pair : Sub()->Items())
        tables.AddTable()->push_back(pair);
    tables.OptimizeDuplicates();
    EXPECT_EQ(tables[0]->Use(), nullptr);
    EXPECT_EQ(tables[1]->Use(), tables[0]);
    EXPECT_EQ(tables[2]->Use(), nullptr);
    tables[0]->Stream() = QByteArray(8, 'a');
    tables[2]->Stream() = QByteArray(6, 'c');
    tables.SetOffsets();
    // Header of 10 bytes and three offsets.
    EXPECT_EQ(tables[0]->Offset(), 16);
    EXPECT_EQ(tables[1]->Offset(), 16);
    EXPECT_EQ(tables[2]->Offset(), 24);
    EXPECT_EQ(tables.TotalSize(), 14);
    tables.Restart();
    EXPECT_EQ(tables.TotalSize(), 0);
}

TEST_F(PairRecordTest, ImportMasterCopiesValuesByClassNames) {
    AddPair(Sub(), {"A", "Agrave"}, {"V"}, -80);
    TFontContainer target;
    NameGlyphs(target, {".notdef", "V", "A", "Agrave"});
    auto* lookup =
        static_cast<TGPOSPairLookup*>(target.FeatureSet().AddLookup(TLookupKind::PairAdjustment));
    lookup->AddSubTable();
    TFontMaster* dst = target.FontMasters().DefaultMaster();
    for (int round = 0; round < 2; ++round) {
        lookup->ImportMaster(dst, *fLookup, fFont.FontMasters().DefaultMaster());
        ASSERT_EQ(lookup->SubTable(0)->Items().Count(), 1) << round;
        const TGPOSPair* pair = lookup->SubTable(0)->Items()[0];
        EXPECT_EQ(pair->ClassFirst()->Name(), Sub()->Items()[0]->ClassFirst()->Name());
        EXPECT_EQ(pair->ClassFirst()->Count(), 2);
        EXPECT_EQ(pair->ClassFirst()->PrimaryGlyphIndex(), 2);
        EXPECT_EQ(pair->ClassSecond()->PrimaryGlyphIndex(), 1);
        EXPECT_EQ(pair->LayersFirst().DefaultValue().XAdvance, -80 + round * 10);
        Sub()->Items()[0]->LayersFirst().DefaultMaster()->Value().XAdvance = -70;
    }
}

// A glyph the target lacks leaves the pair out.
TEST_F(PairRecordTest, ImportMasterSkipsPairsWithMissingGlyphs) {
    AddPair(Sub(), {"A", "Agrave"}, {"V"}, -80);
    TFontContainer target;
    NameGlyphs(target, {".notdef", "V", "A"});
    auto* lookup =
        static_cast<TGPOSPairLookup*>(target.FeatureSet().AddLookup(TLookupKind::PairAdjustment));
    lookup->AddSubTable();
    lookup->ImportMaster(target.FontMasters().DefaultMaster(), *fLookup,
                         fFont.FontMasters().DefaultMaster());
    EXPECT_TRUE(lookup->SubTable(0)->Items().IsEmpty());
}

// --- regrouping glyph pairs into class pairs, and the explorer

class AutoClassTest : public PairAdjustmentTest {
protected:
    // Advance widths stand in for right side bearings of the empty outlines.
    void SetRightBearing(const QString& aGlyph, int aValue) {
        TGlyphContainer* glyph = fFont.Items(Glyph(aGlyph));
        if (glyph->DefaultMetrics() == nullptr)
            glyph->Layers().AddMaster(fFont.FontMasters().DefaultMaster());
        glyph->DefaultMetrics()->InitAW(aValue);
    }
    void AddGlyphPairs(const QStringList& aFirst, const QStringList& aSecond, int16_t aValue) {
        for (const QString& first : aFirst)
            for (const QString& second : aSecond)
                AddPair(Sub(), {first}, {second}, aValue);
    }
    QStringList ItemsText() {
        QStringList result;
        for (const TGPOSPair* pair : Sub()->Items()) {
            const auto glyphs = [](const TGlyphClass* aClass) {
                QStringList names;
                for (const TGlyphContainer* glyph : aClass->Glyphs())
                    names << glyph->Name();
                return names.join(u',');
            };
            result << QStringLiteral("%1/%2 %3")
                          .arg(glyphs(pair->ClassFirst()), glyphs(pair->ClassSecond()))
                          .arg(pair->LayersFirst().DefaultValue().XAdvance);
        }
        return result;
    }
};

TEST_F(AutoClassTest, BlocksOfFourEqualPairsBecomeClassPairs) {
    // The pairs a block replaces go to the garbage collector in one list.
    struct Case {
        const char* name;
        int agraveBearing;
        bool dropOne;
        QStringList expected;
        int32_t collected;
    };
    const QList<Case> cases{
        {"2x2 block", 0, false, {"A,Agrave/V,W -80"}, 1},
        {"three pairs", 0, true, {"A/V -80", "A/W -80", "Agrave/V -80"}, 0},
        {"unequal bearings", 20, false, {"A/V -80", "A/W -80", "Agrave/V -80", "Agrave/W -80"}, 0},
    };
    TGarbageCollectorInstance& collector = *TGarbageCollector::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sub()->Items().Clear();
        SetRightBearing("Agrave", c.agraveBearing);
        AddGlyphPairs({"A", "Agrave"}, {"V", "W"}, -80);
        if (c.dropOne) Sub()->Items().Delete(3);
        const int32_t before = collector.Total();
        Set().AutoClass();
        EXPECT_EQ(ItemsText(), c.expected);
        EXPECT_EQ(collector.Total() - before, c.collected);
    }
    ASSERT_EQ(Sub()->Items().Count(), 4);
}

TEST_F(AutoClassTest, NewClassesAreNamedAndReused) {
    AddGlyphPairs({"A", "Agrave"}, {"V", "W"}, -80);
    AddGlyphPairs({"A", "Agrave"}, {"o", "e"}, -30);
    SetRightBearing("T", 40);
    AddGlyphPairs({"T"}, {"V", "W", "o", "e"}, -50);
    Sub()->AutoClass();
    ASSERT_EQ(Sub()->Items().Count(), 3);
    const TGPOSPair* first = Sub()->Items()[0];
    EXPECT_TRUE(first->ClassFirst()->Name().startsWith("PairClass"))
        << first->ClassFirst()->Name().toStdString();
    EXPECT_EQ(first->ClassFirst()->Source(), gcsAuto);
    // {A, Agrave} is made once and used by both blocks.
    EXPECT_EQ(Sub()->Items()[1]->ClassFirst(), first->ClassFirst());
    EXPECT_EQ(Sub()->Items()[2]->ClassSecond()->Count(), 4);
}

// A value used by five cells without common lines: single cells are taken
// while four or more remain, and nothing of the kerning changes.
TEST_F(AutoClassTest, ScatteredEqualPairsStayGlyphPairs) {
    const QStringList firsts{"g0", "g1", "g2", "g3", "g4"};
    const QStringList seconds{"g10", "g11", "g12", "g13", "g14"};
    for (int i = 0; i < 5; ++i) {
        AddPair(Sub(), {firsts[i]}, {seconds[i]}, -50);
        AddPair(Sub(), {firsts[i]}, {seconds[(i + 1) % 5]}, int16_t(-10 - i));
    }
    const qsizetype classes = Set().GlyphClasses().Count();
    Sub()->AutoClass();
    EXPECT_EQ(Sub()->Items().Count(), 10);
    EXPECT_EQ(Set().GlyphClasses().Count(), classes);
    for (const TGPOSPair* pair : Sub()->Items())
        EXPECT_TRUE(pair->ClassFirst()->IsSingleClass() && pair->ClassSecond()->IsSingleClass());
}

// Class pairs are broken and regrouped; the written lookup kerns every glyph
// pair as the original pairs did (fontTools decodes it).
TEST_F(AutoClassTest, RegroupedLookupKernsAsBefore) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    SetRightBearing("T", 40);
    SetRightBearing("g5", 40);
    AddPair(Sub(), {"A", "Agrave", "Aacute"}, {"V", "W"}, -80);
    AddPair(Sub(), {"A", "Agrave", "Aacute"}, {"o", "e", "a"}, -20);
    AddPair(Sub(), {"T", "g5"}, {"o", "e", "a", "v"}, -60);
    AddPair(Sub(), {"T"}, {"y"}, -45);
    AddPair(Sub(), {"v", "w", "y"}, {"o", "e"}, -15);
    AddPair(Sub(), {"g1", "g2"}, {"g3"}, -7);
    Sub()->AutoClass();
    EXPECT_LT(Sub()->Items().Count(), 20);
    const QJsonObject result = Oracle(Export(), "none");
    EXPECT_TRUE(result["equal_expected"].toBool())
        << QJsonDocument(result["effective"].toObject()).toJson().toStdString();
}

TEST_F(AutoClassTest, KernGridLinesAreChecked) {
    TKernGrid grid;
    for (const char* name : {"V", "W", "o", "e", "a"})
        grid.AddColumn(fFont.Items(Glyph(name)));
    grid.AddRow(fFont.Items(Glyph("A")));
    grid.AddCells();
    EXPECT_EQ(grid.GetColumn(4).Glyph->Name(), "a");
    try {
        grid.GetColumn(5);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Column index out of bounds (5)");
    }
    grid.HideColumn(1);
    EXPECT_EQ(grid.ColumnCount(), 4);
    EXPECT_EQ(grid.GetColumn(1).Glyph->Name(), "o");
    EXPECT_THROW(grid.GetRow(1), EKernConverterException);
    EXPECT_EQ(MessageOf([&] { grid.GetRow(1); }),
              "EKernConverterException: Row index out of bounds (1)");
    EXPECT_EQ(MessageOf([&] { grid.HideRow(-1); }),
              "EKernConverterException: Row index out of bounds (-1)");
}

// A 3 x 3 block of one value but for the cell of its last row and column:
// that row and that column have the lowest weight, two marked cells each. On
// equal weights the column goes when its glyph's first code point is higher
// than the row's, else the row; what stays becomes the class pair.
TEST_F(AutoClassTest, OnEqualWeightsTheLineOfTheHigherCodePointGoes) {
    fFont.AddCharacter(0x61, Glyph("a"));
    fFont.AddCharacter(0x6F, Glyph("o"));
    const struct {
        QStringList Rows, Columns;
        QString Block;
    } cases[] = {
        // The column of o goes.
        {{"g1", "g2", "a"}, {"g3", "g4", "o"}, "a,g1,g2/g3,g4 -50"},
        // The row of o goes.
        {{"g1", "g2", "o"}, {"g3", "g4", "a"}, "g1,g2/a,g3,g4 -50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Block.toStdString());
        Sub()->Items().Clear();
        for (const QString& row : c.Rows)
            for (const QString& column : c.Columns)
                AddPair(Sub(), {row}, {column},
                        row == c.Rows.last() && column == c.Columns.last() ? -10 : -50);
        Sub()->AutoClass();
        const QStringList items = ItemsText();
        EXPECT_EQ(items.size(), 4) << items.join(u'\n').toStdString();
        EXPECT_TRUE(items.contains(c.Block)) << items.join(u'\n').toStdString();
    }
}

TEST_F(AutoClassTest, ExplorerListsPairsOfAGlyphOrClass) {
    AddPair(Sub(), {"A", "Agrave"}, {"V", "W"}, -80);
    AddPair(Sub(), {"T"}, {"o"}, -60);
    AddPair(Sub(), {"T"}, {"A"}, -5);
    TOTLFExplorerGroup group(nullptr, "found");
    Sub()->BuildExplorer(group, fFont.Items(Glyph("A")), nullptr);
    ASSERT_EQ(group.Nodes().Count(), 2);
    EXPECT_EQ(group.Nodes()[0]->DisplayName(),
              Class("Kern_First", {"A", "Agrave"})->DisplayName() + " " +
                  Class("Kern_Second", {"V", "W"})->DisplayName() + " - wh (-80, 0) no change");
    EXPECT_EQ(group.Nodes()[1]->DisplayName(), "T A - wh (-5, 0) no change");
    EXPECT_EQ(group.Nodes()[1]->Parent(), &group);
    TOTLFExplorerGroup byClass(nullptr, "class");
    Sub()->BuildExplorer(byClass, nullptr, Class("Kern_First", {"T"}));
    EXPECT_EQ(byClass.Nodes().Count(), 2);
    TOTLFExplorerGroup classes(nullptr, "classes");
    Set().GlyphClasses().BuildExplorer(classes, fFont.Items(Glyph("W")));
    ASSERT_EQ(classes.Nodes().Count(), 1);
    EXPECT_EQ(classes.Nodes()[0]->DisplayName(), Class("Kern_Second", {"V", "W"})->DisplayName());
}

}  // namespace
}  // namespace qm::test
