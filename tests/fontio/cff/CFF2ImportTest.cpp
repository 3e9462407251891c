// Variable CFF fonts (CFF2) imported into masters: one master per region
// peak of the variation store, every glyph drawn at each master with blend
// evaluated there, compared with fontTools drawing the font at the same
// location (tools/cff_oracle.py); HVAR advances at the masters. Then the Font
// DICT select, the header and glyph count checks, subroutine nesting, and
// tables that do not hold together.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <random>

#include "fontdata/FontException.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/cff/CFF2Importer.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "support/ExternalTools.h"
#include "support/GlyfTables.h"
#include "support/TestSupport.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

ProcessResult RunOracle(const QStringList& aArguments, const QByteArray& aInput = QByteArray()) {
    return RunProcess(
        PythonPath(),
        QStringList{QStringLiteral(QM_SOURCE_DIR "/tools/cff_oracle.py")} + aArguments, aInput);
}

// One master's glyphs in the oracle's form, at the master's normalized location.
QJsonObject DescribeMaster(const QString& aFile, TFontContainer& aFont,
                           const TFontMaster& aMaster) {
    QJsonObject location;
    const TVariationAxes& axes = aFont.VariationAxes();
    for (qsizetype i = 0; i < aMaster.Tuple().Count() && i < axes.Count(); ++i)
        location[QString::fromLatin1(axes.Items(i)->AxisTag.ToByteArray())] =
            aMaster.Tuple().Items(i);
    QJsonArray glyphs;
    for (TGlyphContainer* glyph : aFont) {
        const TGlyphLayerMaster* layer = glyph->Layers().FindByMaster(&aMaster);
        QJsonArray contours;
        double advance = -1;
        if (layer != nullptr) {
            advance = layer->Metrics()->ValueAW();
            for (const TContour* contour : layer->Outline()->Elements().OutlineContours()) {
                QJsonArray points;
                for (const TTrueTypePoint* p : *contour)
                    points.append(QJsonArray{p->Coordinate.X, p->Coordinate.Y, p->OnCurve ? 1 : 0});
                contours.append(points);
            }
        }
        glyphs.append(QJsonObject{{"name", glyph->Name()},
                                  {"aw", advance},
                                  {"contours", contours},
                                  {"components", QJsonArray()}});
    }
    return {{"file", aFile}, {"location", location}, {"normalized", true}, {"glyphs", glyphs}};
}

// Builds a font with the oracle, imports it and compares every master.
void CheckAgainstFontTools(const char* aBuild, qsizetype aMasters) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("variable.otf"));
    const ProcessResult built = RunOracle({QString::fromLatin1(aBuild), file});
    ASSERT_EQ(built.ExitCode, 0) << built.StdErr.toStdString();
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.SetFixGlyphNames(fgnNever);
    importer.ImportFromFile(file);
    EXPECT_TRUE(importer.FontWasCFF());
    ASSERT_EQ(font.FontMasters().Count(), aMasters);
    QJsonArray fonts;
    for (const TFontMaster* master : font.FontMasters())
        fonts.append(DescribeMaster(file, font, *master));
    const ProcessResult result =
        RunOracle({QStringLiteral("compare")}, QJsonDocument(fonts).toJson(QJsonDocument::Compact));
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(result.StdOut).object();
    EXPECT_EQ(answer["glyphs"].toInt(), font.Count() * aMasters);
    for (const QJsonValue& p : answer["problems"].toArray())
        ADD_FAILURE() << p.toString().toStdString();
}

TEST(CFF2ImportTest, TwoMastersFromVarLibWithHVAR) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // The default and the weight axis's end.
    CheckAgainstFontTools("build-cff2", 2);
}

TEST(CFF2ImportTest, TwoRegionsOfTwoAxesBlendedTogether) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // The default and one master per region peak; no HVAR, so every master
    // keeps the default advances.
    CheckAgainstFontTools("build-cff2-regions", 3);
}

// --- the Font DICT select ------------------------------------------------------------------

QByteArray Bytes(std::initializer_list<int> aBytes) {
    QByteArray result;
    for (int b : aBytes)
        result.append(char(b));
    return result;
}

TEST(CFF2ImportTest, FontDictSelectFormats) {
    // Format 3: ranges from glyph 0 (Font DICT 0) and 10 (Font DICT 1), sentinel 20.
    const QByteArray format3 = Bytes({3, 0, 2, 0, 0, 0, 0, 10, 1, 0, 20});
    TByteReader reader3(format3);
    TFontDICTSelect select3;
    select3.LoadFromReader(reader3, 20);
    EXPECT_EQ(select3.GetFontDICTIndex(0), 0);
    EXPECT_EQ(select3.GetFontDICTIndex(9), 0);
    EXPECT_EQ(select3.GetFontDICTIndex(15), 1);
    EXPECT_EQ(MessageOf([&] { select3.GetFontDICTIndex(20); }),
              QStringLiteral("Exception: Glyph index 20 out of bounds"));
    // Format 4: 32-bit glyphs and 16-bit Font DICTs; a first range after glyph 0.
    const QByteArray format4 = Bytes({4, 0, 0, 0, 1, 0, 0, 0, 5, 0, 7, 0, 0, 0, 9});
    TByteReader reader4(format4);
    TFontDICTSelect select4;
    select4.LoadFromReader(reader4, 9);
    EXPECT_EQ(select4.GetFontDICTIndex(8), 7);
    EXPECT_EQ(MessageOf([&] { select4.GetFontDICTIndex(2); }),
              QStringLiteral("Exception: TFontDICTSelect.GetFontDICTIndex failed"));
    // Format 0: one byte per glyph.
    const QByteArray format0 = Bytes({0, 2, 1});
    TByteReader reader0(format0);
    TFontDICTSelect select0;
    select0.LoadFromReader(reader0, 2);
    EXPECT_EQ(select0.GetFontDICTIndex(1), 1);
    EXPECT_THROW(select0.GetFontDICTIndex(2), Exception);

    const QByteArray format2 = Bytes({2, 0, 0});
    TByteReader reader2(format2);
    TFontDICTSelect select2;
    EXPECT_EQ(MessageOf([&] { select2.LoadFromReader(reader2, 1); }),
              QStringLiteral("Exception: Invalid FontDICTSelect Format"));
    // More ranges than bytes: refused before anything is allocated.
    const QByteArray many = Bytes({4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
    TByteReader readerMany(many);
    TFontDICTSelect selectMany;
    EXPECT_THROW(selectMany.LoadFromReader(readerMany, 1), FontException);
}

// --- tables that do not hold together ------------------------------------------------------

// Five bytes: the 32-bit DICT form of an offset.
QByteArray Offset32(int aValue) {
    QByteArray out;
    out.append(char(29));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((aValue >> shift) & 0xFF));
    return out;
}

// A CFF2 INDEX of the items.
QByteArray Index2(const std::vector<QByteArray>& aItems) {
    TCFFStreamIndex items;
    for (const QByteArray& item : aItems)
        items.AddItem(item);
    QByteArray out;
    items.SaveToBytes(out);
    // CFF2 counts in 32 bits; an empty INDEX is the count alone.
    return QByteArray(2, '\0') + (aItems.empty() ? QByteArray(2, '\0') : out);
}

// A minimal CFF2 table: header, Top DICT, empty Global Subrs, CharStrings,
// an FDArray of one Font DICT whose Private DICT holds the local subroutines.
QByteArray MinimalCFF2(const std::vector<QByteArray>& aCharStrings,
                       const std::vector<QByteArray>& aSubrs, int aMajor = 2) {
    QByteArray privateDict;
    if (!aSubrs.empty()) {
        // Subrs right after the two-byte Private DICT.
        WriteDictInteger(privateDict, 2);
        privateDict.append(char(19));
    }
    const int topLength = 5 + 1 + 5 + 2;
    const QByteArray globals = Index2({});
    const QByteArray charStrings = Index2(aCharStrings);
    const int charStringsAt = 5 + topLength + int(globals.size());
    const int fdArrayAt = charStringsAt + int(charStrings.size());
    // The FDArray of one seven-byte Font DICT takes 4 + 1 + 2 + 7 bytes.
    const int privateAt = fdArrayAt + 14;
    QByteArray fontDict;
    WriteDictInteger(fontDict, int32_t(privateDict.size()));
    fontDict += Offset32(privateAt) + QByteArray(1, char(18));
    const QByteArray top =
        Offset32(charStringsAt) + QByteArray(1, char(17)) + Offset32(fdArrayAt) + Bytes({12, 36});
    QByteArray table = Bytes({aMajor, 0, 5, 0, topLength}) + top + globals + charStrings;
    table += Index2({fontDict}) + privateDict;
    if (!aSubrs.empty()) table += Index2(aSubrs);
    return table;
}

QByteArray CharString(std::initializer_list<int> aTokens) {
    QByteArray out;
    for (int t : aTokens)
        if (t < 0x1000)
            WriteCharStringInteger(out, t);
        else
            out.append(char(t - 0x1000));
    return out;
}
// An operator byte in CharString's list.
constexpr int Op(int aByte) {
    return 0x1000 + aByte;
}

void LoadInto(TFontContainer& aFont, const QByteArray& aTable, int aGlyphs) {
    aFont.SetGlyphCount(aGlyphs);
    TCFF2Importer(&aFont).LoadFromCFF2Table(aTable);
}

TEST(CFF2ImportTest, HeaderCountsAndSubroutines) {
    const QByteArray square = CharString({100, 100, Op(21), 200, 200, -200, Op(6)});
    {
        TFontContainer font;
        LoadInto(font, MinimalCFF2({square, QByteArray()}, {}), 2);
        const TOutlineElements& elements = font.Items(0)->MainOutline()->Elements();
        ASSERT_EQ(elements.OutlineContours().Count(), 1);
        EXPECT_EQ(elements.OutlineContours().Items(0)->Count(), 4);
        EXPECT_EQ(font.Items(1)->MainOutline()->Elements().Count(), 0);
    }
    struct Case {
        const char* What;
        QByteArray Table;
        int Glyphs;
        QString Error;
    };
    const QByteArray callSelf = CharString({-107, Op(10)});
    for (const Case& c : {
             Case{"major 1", MinimalCFF2({square}, {}, 1), 1,
                  QStringLiteral("Exception: Invalid CFF2 header")},
             Case{"one glyph fewer than maxp", MinimalCFF2({square}, {}), 2,
                  QStringLiteral("Exception: Glyph count mismatch")},
             Case{"a subroutine calling itself", MinimalCFF2({callSelf}, {callSelf}), 1,
                  QStringLiteral("Exception: Subroutine stack limit exceeded 10")},
             Case{"callsubr without Subrs", MinimalCFF2({callSelf}, {}), 1,
                  QStringLiteral("Exception: No subroutine for callsubr")},
             Case{"blend without a store", MinimalCFF2({CharString({1, 1, Op(16)})}, {}), 1,
                  QStringLiteral("FontException: vsindex 0 out of bounds")},
             Case{"rmoveto without operands", MinimalCFF2({CharString({Op(21)})}, {}), 1,
                  QStringLiteral("Exception: Stack index out of bounds (-1)")},
             Case{"514 operands", MinimalCFF2({QByteArray(514, char(139)) + char(5)}, {}), 1,
                  QStringLiteral("Exception: Stack index out of bounds (513)")},
         }) {
        TFontContainer font;
        EXPECT_EQ(MessageOf([&] { LoadInto(font, c.Table, c.Glyphs); }), c.Error) << c.What;
    }
}

TEST(CFF2ImportTest, CutAndChangedTablesRaiseWithinTheirBytes) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("variable.otf"));
    ASSERT_EQ(RunOracle({QStringLiteral("build-cff2-regions"), file}).ExitCode, 0);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray fontBytes = in.readAll();
    const QByteArray table = SfntTable(fontBytes, "CFF2");
    ASSERT_FALSE(table.isEmpty());
    // The font's two axes, as fvar would give them.
    const auto addAxes = [](TFontContainer& aFont) {
        for (const char* tag : {"wght", "wdth"}) {
            TVariationAxis* axis = aFont.VariationAxes().AddVariationAxis();
            axis->InitByTag(TTag(tag));
            axis->minValue = 0;
            axis->defaultValue = 100;
            axis->maxValue = 200;
            aFont.VariationAxes().RebuildIds();
            aFont.FontMasters().AddVariationAxis(int32_t(aFont.VariationAxes().Count() - 1));
        }
    };
    const auto load = [&](const QByteArray& aTable) {
        TFontContainer font;
        addAxes(font);
        try {
            LoadInto(font, aTable, 3);
            return true;
        } catch (const Exception&) {
            return false;
        }
    };
    {
        TFontContainer font;
        addAxes(font);
        LoadInto(font, table, 3);
        EXPECT_EQ(font.FontMasters().Count(), 3);
    }
    int refused = 0;
    for (qsizetype length = 0; length < table.size(); ++length)
        refused += load(table.left(length)) ? 0 : 1;
    EXPECT_GT(refused, 0);
    std::mt19937 random(61);
    for (int run = 0; run < 300; ++run) {
        QByteArray changed = table;
        for (int k = 0; k < 1 + run % 6; ++k)
            changed[qsizetype(random() % uint32_t(changed.size()))] = char(random() & 0xFF);
        load(changed);
    }
}

}  // namespace
}  // namespace qm::test
