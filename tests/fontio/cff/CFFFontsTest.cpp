// CFF-flavoured fonts imported and compared with fontTools drawing their
// charstrings (tools/cff_oracle.py): every glyph's cubic contours point for
// point, the accented form of endchar as components, the names of the
// charset and the advances. The installed fonts use subroutines, hints and
// masks; a generated font uses every drawing operator, 16.16 numbers and a
// 2048 em. Then tables that do not hold together: they raise, never read
// outside their bytes (checked under ASan).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <random>
#include <string>
#include <vector>

#include "fontdata/FontException.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/cff/CFFFont.h"
#include "fontio/cff/TableCFF.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "support/ExternalTools.h"
#include "support/GlyfTables.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

ProcessResult RunOracle(const QStringList& aArguments, const QByteArray& aInput = QByteArray()) {
    return RunProcess(
        PythonPath(),
        QStringList{QStringLiteral(QM_SOURCE_DIR "/tools/cff_oracle.py")} + aArguments, aInput);
}

QJsonArray ContoursOf(const TOutlineElements& aElements) {
    QJsonArray contours;
    for (const TContour* contour : aElements.OutlineContours()) {
        QJsonArray points;
        for (const TTrueTypePoint* p : *contour)
            points.append(QJsonArray{p->Coordinate.X, p->Coordinate.Y, p->OnCurve ? 1 : 0});
        contours.append(points);
    }
    return contours;
}

// The glyphs as the program read them, in the oracle's form.
QJsonObject Describe(const QString& aFile, TFontContainer& aFont) {
    QJsonArray glyphs;
    for (TGlyphContainer* glyph : aFont) {
        const TOutlineElements& elements = glyph->MainOutline()->Elements();
        QJsonArray components;
        for (const TCompositeMember* member : elements.OutlineComponents()) {
            const TCompositeMember& m = *member;
            components.append(QJsonArray{m.Glyph() != nullptr ? m.Glyph()->GlyphIndex() : -1,
                                         m.offsetX, m.offsetY});
        }
        glyphs.append(QJsonObject{{"name", glyph->Name()},
                                  {"aw", glyph->DefaultMetrics()->ValueAW()},
                                  {"contours", ContoursOf(elements)},
                                  {"components", components}});
    }
    return {{"file", aFile}, {"location", QJsonValue()}, {"glyphs", glyphs}};
}

void Import(const QString& aFile, TFontContainer& aFont) {
    TOpenTypeImporter importer(&aFont);
    // The names as the font stores them.
    importer.SetFixGlyphNames(fgnNever);
    importer.ImportFromFile(aFile);
}

// Every problem the oracle reports becomes a failure.
void ExpectSameAsFontTools(const QJsonArray& aFonts, qsizetype aGlyphs) {
    const ProcessResult result = RunOracle({QStringLiteral("compare")},
                                           QJsonDocument(aFonts).toJson(QJsonDocument::Compact));
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(result.StdOut).object();
    EXPECT_EQ(answer["glyphs"].toInt(), aGlyphs);
    for (const QJsonValue& p : answer["problems"].toArray())
        ADD_FAILURE() << p.toString().toStdString();
}

std::vector<std::string> InstalledCFFFonts() {
    std::vector<std::string> files;
    for (const char* folder :
         {"/usr/share/fonts/opentype/comic-neue", "/usr/share/fonts/opentype/dancingscript",
          "/usr/share/fonts/opentype/ebgaramond", "/usr/share/fonts/opentype/urw-base35",
          "/usr/share/fonts/truetype/karla"}) {
        const QDir dir(QString::fromLatin1(folder));
        for (const QString& name : dir.entryList({QStringLiteral("*.otf")}, QDir::Files))
            files.push_back(dir.filePath(name).toStdString());
    }
    // Without the packages the suite still names what it wants, and fails
    // under QM_REQUIRE_TOOLS.
    if (files.empty())
        files.push_back("/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf");
    return files;
}

class CFFInstalledFontsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CFFInstalledFontsTest, GlyphsEqualFontToolsDrawing) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString file = QString::fromStdString(GetParam());
    QM_REQUIRE_FILE(file);
    TFontContainer font;
    Import(file, font);
    ASSERT_GT(font.Count(), 1);
    ExpectSameAsFontTools({Describe(file, font)}, font.Count());
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, CFFInstalledFontsTest, ::testing::ValuesIn(InstalledCFFFonts()),
    [](const ::testing::TestParamInfo<std::string>& aInfo) {
        std::string name =
            QFileInfo(QString::fromStdString(aInfo.param)).completeBaseName().toStdString();
        for (char& c : name)
            if (!isalnum(uint8_t(c))) c = '_';
        return name;
    });

TEST(CFFFontsTest, EveryOperatorOfAGeneratedFont) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QTemporaryDir dir;
    QJsonArray fonts;
    qsizetype glyphs = 0;
    std::vector<std::unique_ptr<TFontContainer>> keep;
    for (const char* unitsPerEm : {"1000", "2048"}) {
        const QString file = dir.filePath(QStringLiteral("ops%1.otf").arg(unitsPerEm));
        const ProcessResult built =
            RunOracle({QStringLiteral("build-cff"), file, QString::fromLatin1(unitsPerEm)});
        ASSERT_EQ(built.ExitCode, 0) << built.StdErr.toStdString();
        keep.push_back(std::make_unique<TFontContainer>());
        Import(file, *keep.back());
        glyphs += keep.back()->Count();
        fonts.append(Describe(file, *keep.back()));
        // The accented glyph is made of A and the acute, moved by (100, 50).
        const TGlyphContainer* aacute = keep.back()->Items(4);
        EXPECT_EQ(aacute->MainOutline()->Elements().OutlineComponents().size(), 2u);
    }
    ExpectSameAsFontTools(fonts, glyphs);
}

// --- tables that do not hold together ------------------------------------------------------

QByteArray InstalledCFF() {
    QFile file(QStringLiteral("/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return SfntTable(file.readAll(), "CFF ");
}

QByteArray Bytes(std::initializer_list<int> aBytes) {
    QByteArray result;
    for (int b : aBytes)
        result.append(char(b));
    return result;
}

// Loads a CFF and draws every glyph; true when everything read.
bool LoadAndDraw(const QByteArray& aTable) {
    TCFFFont font;
    try {
        font.LoadFromBytes(aTable);
    } catch (const Exception&) {
        return false;
    }
    bool all = true;
    const TCFFFontEntry& entry = *font.GetItem(0);
    for (qsizetype i = 0; i < entry.GetGlyphCount(); ++i) {
        TOutlineBase outline(nullptr);
        try {
            entry.GetGlyphOutline(i, nullptr, outline.Elements());
        } catch (const Exception&) {
            all = false;
        }
    }
    return all;
}

TEST(CFFDamagedTablesTest, CutAndChangedTablesRaiseWithinTheirBytes) {
    const QString file =
        QStringLiteral("/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf");
    QM_REQUIRE_FILE(file);
    const QByteArray table = InstalledCFF();
    ASSERT_FALSE(table.isEmpty());
    EXPECT_TRUE(LoadAndDraw(table));
    // Cut anywhere: the load raises or reads what is there.
    int refused = 0;
    for (qsizetype length = 0; length < table.size(); length += 1 + length / 7)
        refused += LoadAndDraw(table.left(length)) ? 0 : 1;
    EXPECT_GT(refused, 0);
    // Bytes changed at random places (a fixed seed, so every run tries the same).
    std::mt19937 random(61);
    for (int run = 0; run < 300; ++run) {
        QByteArray changed = table;
        for (int k = 0; k < 1 + run % 8; ++k)
            changed[qsizetype(random() % uint32_t(changed.size()))] = char(random() & 0xFF);
        LoadAndDraw(changed);
    }
}

TEST(CFFDamagedTablesTest, HeaderAndIndexCounts) {
    struct Case {
        const char* What;
        QByteArray Table;
        QString Error;
    };
    // Header, then Name, Top DICT, String and Global Subr INDEXes.
    const QByteArray header = Bytes({1, 0, 4, 1});
    const QByteArray oneName = Bytes({0, 1, 1, 1, 2, 'A'});
    const QByteArray twoNames = Bytes({0, 2, 1, 1, 2, 3, 'A', 'B'});
    const QByteArray oneTop = Bytes({0, 1, 1, 1, 1});
    const QByteArray empty = Bytes({0, 0});
    for (const Case& c : {
             Case{"major 2", Bytes({2, 0, 4, 1}) + oneName + oneTop + empty + empty,
                  QStringLiteral("Exception: Invalid CFF header")},
             Case{"header size 3", Bytes({1, 0, 3, 1}) + oneName + oneTop + empty + empty,
                  QStringLiteral("Exception: Invalid CFF header")},
             Case{"offSize 5", Bytes({1, 0, 4, 5}) + oneName + oneTop + empty + empty,
                  QStringLiteral("Exception: Invalid CFF header")},
             Case{"counts differ", header + twoNames + oneTop + empty + empty,
                  QStringLiteral("Exception: Invalid CFF data, name index count does not match "
                                 "top dictionary count")},
             Case{"no font", header + empty + empty + empty + empty,
                  QStringLiteral("FontException: The CFF table holds no font.")},
             Case{"FDSelect without ROS",
                  header + oneName + Bytes({0, 1, 1, 1, 4, 139, 12, 37}) + empty + empty,
                  QStringLiteral("Exception: CFF font not marked containing CID data, yet an "
                                 "FDSelect operator exists")},
             Case{"unknown Top DICT escape",
                  header + oneName + Bytes({0, 1, 1, 1, 3, 12, 40}) + empty + empty,
                  QStringLiteral("FontException: Wrong DICT bytes 12 40")},
             Case{"Private DICT past the table",
                  header + oneName + Bytes({0, 1, 1, 1, 5, 149, 247, 0, 18}) + empty + empty,
                  QStringLiteral("FontException: The CFF Private DICT lies outside the table.")},
         }) {
        TCFFFont font;
        EXPECT_EQ(MessageOf([&] { font.LoadFromBytes(c.Table); }), c.Error) << c.What;
    }
    // A table with two fonts keeps the first.
    const QByteArray two =
        header + twoNames + Bytes({0, 2, 1, 1, 3, 5, 139, 0, 140, 0}) + empty + empty;
    TCFFFont font;
    font.LoadFromBytes(two);
    ASSERT_EQ(font.GetCount(), 1);
    EXPECT_EQ(font.GetItem(0)->FontName(), QStringLiteral("A"));
    EXPECT_EQ(font.GetItem(0)->Values().Version, QStringLiteral(".notdef"));
}

// A CFF of one font whose Top DICT is aTopDict followed by the CharStrings
// offset of two empty glyphs (endchar only).
QByteArray OneFont(const QByteArray& aTopDict) {
    const QByteArray header = Bytes({1, 0, 4, 1});
    const QByteArray name = Bytes({0, 1, 1, 1, 2, 'A'});
    const QByteArray empty = Bytes({0, 0});
    // The Top DICT INDEX: count, offSize 1, two offsets, the DICT with a
    // five-byte CharStrings offset.
    const int topSize = int(aTopDict.size()) + 6;
    const int charStringsAt = int(header.size() + name.size()) + 5 + topSize + 2 * 2;
    QByteArray top =
        aTopDict + Bytes({29, 0, 0, (charStringsAt >> 8) & 0xFF, charStringsAt & 0xFF, 17});
    QByteArray table = header + name + Bytes({0, 1, 1, 1, topSize + 1}) + top + empty + empty;
    table += Bytes({0, 2, 1, 1, 2, 3, 14, 14});
    return table;
}

TEST(CFFTopDictTest, PredefinedCharsetsAndTheFontMatrix) {
    // Charset offsets 0, 1 and 2 name the predefined charsets: the glyphs have
    // no names of their own (the importer takes post's).
    for (const int charset : {0, 1, 2}) {
        TCFFFont font;
        font.LoadFromBytes(OneFont(Bytes({139 + charset, 15})));
        const TCFFFontEntry& entry = *font.GetItem(0);
        EXPECT_EQ(entry.GetGlyphCount(), 2);
        EXPECT_EQ(entry.CharSet().GetCount(), 0) << charset;
        EXPECT_EQ(entry.CharSet().GetGlyphName(1), QString());
    }
    // A skew of 0.2 at 1000 units per em stays 0.2 in font units.
    QByteArray matrix;
    for (const double v : {0.001, 0.0, 0.0002, 0.001, 0.0, 0.0})
        WriteDictReal(matrix, v);
    matrix += Bytes({12, 7});
    TCFFFont font;
    font.LoadFromBytes(OneFont(matrix));
    const TCM& m = font.GetItem(0)->Values().Matrix2;
    EXPECT_EQ(m[0][0], 1);
    EXPECT_EQ(m[0][1], 0.2);
    EXPECT_EQ(m[1][1], 1);
    EXPECT_EQ(m[1][0], 0);
}

}  // namespace
}  // namespace qm::test
