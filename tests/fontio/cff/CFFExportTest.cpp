// Fonts written with CFF outlines. The charstring encoder on contours written
// here (the bytes the format fixes, operators sharing a byte up to 48
// operands, contours that are not cubic); then whole fonts: a generated one,
// DejaVu Sans and Comic Neue written as .otf pass OTS and fontTools, their
// charstrings as fontTools draws them are the prepared font's contours, FreeType
// renders them and the shaper maps the characters; a CFF font read and
// written again keeps every outline. Top DICT values as fontTools reads them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/cff/CFFCharString.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "support/ExportedFontChecks.h"
#include "support/ExternalTools.h"
#include "support/FreeTypeFace.h"
#include "support/TestSupport.h"
#include "variations/designspace/VarInstances.h"

namespace qm::test {
namespace {

// --- the encoder ---------------------------------------------------------------------------

struct TPt {
    double X, Y;
    bool On = true;
};

QByteArray Encode(const std::vector<std::vector<TPt>>& aContours, double aAdvance,
                  int32_t aNominal = 0) {
    std::vector<std::unique_ptr<TContour>> owned;
    std::vector<TContour*> contours;
    for (const std::vector<TPt>& points : aContours) {
        owned.push_back(std::make_unique<TContour>(bcCubicCFF));
        for (const TPt& p : points)
            owned.back()->AddNewPointDouble(p.X, p.Y, p.On);
        contours.push_back(owned.back().get());
    }
    QByteArray out;
    TCFFCharString(contours, aAdvance, 200, aNominal, QStringLiteral("g")).SaveToBytes(out);
    return out;
}

QByteArray Bytes(std::initializer_list<int> aBytes) {
    QByteArray result;
    for (int b : aBytes)
        result.append(char(b));
    return result;
}

// n curves in a row, each bulging up and coming back to the baseline.
std::vector<TPt> Curves(int aCount) {
    std::vector<TPt> points{{0, 0}};
    for (int i = 0; i < aCount; ++i) {
        const double x = 100.0 * i;
        points.push_back({x + 20, 50, false});
        points.push_back({x + 80, 50, false});
        points.push_back({x + 100, 0});
    }
    return points;
}

int CountByte(const QByteArray& aBytes, char aByte) {
    return int(aBytes.count(aByte));
}

TEST(CFFCharStringEncoderTest, BytesOfTheFormat) {
    struct Case {
        const char* What;
        QByteArray Bytes;
        QByteArray Expected;
    };
    for (const Case& c : {
             Case{"empty, default width", Encode({}, 200), Bytes({14})},
             Case{"empty, width 500 over a nominal 450", Encode({}, 500, 450), Bytes({189, 14})},
             // 0 vmoveto, then one vlineto 100 100 -100 (vertical, horizontal,
             // vertical), the closing line implied.
             Case{"square", Encode({{{0, 0}, {0, 100}, {100, 100}, {100, 0}}}, 200),
                  Bytes({139, 4, 239, 239, 39, 7, 14})},
             // Rounded before the deltas: 10.4 and 20.6 move by 10 and 21.
             Case{"rounded", Encode({{{10.4, 20.6}, {60.5, 20.6}}}, 200),
                  Bytes({149, 160, 21, 189, 6, 14})},
             // A contour starting off-curve starts at its first on-curve point.
             Case{"rotated", Encode({{{50, 50, false}, {100, 50, false}, {100, 0}, {0, 0}}}, 200),
                  Bytes({239, 22, 39, 6, 189, 189, 189, 139, 139, 89, 8, 14})},
         })
        EXPECT_EQ(c.Bytes.toHex(' '), c.Expected.toHex(' ')) << c.What;
}

TEST(CFFCharStringEncoderTest, OperatorsShareTheirByteUpToFortyEightOperands) {
    // rrcurveto is byte 8; no other byte of these charstrings is 8.
    EXPECT_EQ(CountByte(Encode({Curves(2)}, 200), 8), 1);
    // Nine curves are 54 operands: 48 and 6.
    EXPECT_EQ(CountByte(Encode({Curves(9)}, 200), 8), 2);
    // Lines of one direction alternate with the other under one byte:
    // hlineto (6) with 2 x 24 operands, then a new one.
    std::vector<TPt> stairs{{0, 0}};
    for (int i = 1; i <= 30; ++i) {
        stairs.push_back({10.0 * i, 10.0 * (i - 1)});
        stairs.push_back({10.0 * i, 10.0 * i});
    }
    const QByteArray stairBytes = Encode({stairs}, 200);
    EXPECT_EQ(CountByte(stairBytes, 6) + CountByte(stairBytes, 7), 2);
}

TEST(CFFCharStringEncoderTest, WhatCannotBeEncoded) {
    EXPECT_EQ(MessageOf([] {
                  Encode({{{0, 0}, {10, 10, false}, {20, 0}}}, 200);
              }),
              QStringLiteral("FontException: A contour of glyph g is not cubic."));
    EXPECT_EQ(MessageOf([] {
                  Encode({{{0, 0}, {40000, 0}}}, 200);
              }),
              QStringLiteral("Exception: Can't store this value 40000"));
}

// --- whole fonts ---------------------------------------------------------------------------

ProcessResult RunOracle(const QStringList& aArguments, const QByteArray& aInput = QByteArray()) {
    return RunProcess(
        PythonPath(),
        QStringList{QStringLiteral(QM_SOURCE_DIR "/tools/cff_oracle.py")} + aArguments, aInput);
}

// The prepared font's glyphs as the oracle lists them: each contour from its
// first on-curve point, coordinates rounded, without the lines of no length
// that the encoder leaves out.
QJsonObject DescribePrepared(const QString& aFile, TFontContainer& aFont) {
    QJsonArray glyphs;
    for (TGlyphContainer* glyph : aFont) {
        QJsonArray contours;
        for (const TContour* contour : glyph->MainOutline()->Elements().OutlineContours()) {
            const qsizetype count = contour->Count();
            qsizetype start = 0;
            while (start < count && !contour->Items(start)->OnCurve)
                ++start;
            const auto point = [&](qsizetype aIndex) {
                const TTrueTypePoint* p = contour->Items((start + aIndex) % count);
                return QJsonArray{double(Round(p->Coordinate.X)), double(Round(p->Coordinate.Y)),
                                  p->OnCurve ? 1 : 0};
            };
            QJsonArray points{QJsonValue(point(0))};
            for (qsizetype i = 1; i < count;) {
                const QJsonArray p = point(i);
                if (p[2].toInt() == 1) {
                    if (p != points.last().toArray()) points.append(p);
                    ++i;
                    continue;
                }
                points.append(p);
                points.append(point(i + 1));
                if (i + 2 < count) points.append(point(i + 2));
                i += 3;
            }
            contours.append(points);
        }
        glyphs.append(QJsonObject{{"name", glyph->Name()},
                                  {"aw", glyph->DefaultMetrics()->IntValueAW()},
                                  {"contours", contours},
                                  {"components", QJsonArray()}});
    }
    return {{"file", aFile}, {"location", QJsonValue()}, {"glyphs", glyphs}};
}

void ExpectOracleAgrees(const QJsonArray& aFonts, qsizetype aGlyphs) {
    const ProcessResult result = RunOracle({QStringLiteral("compare")},
                                           QJsonDocument(aFonts).toJson(QJsonDocument::Compact));
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(result.StdOut).object();
    EXPECT_EQ(answer["glyphs"].toInt(), aGlyphs);
    for (const QJsonValue& p : answer["problems"].toArray())
        ADD_FAILURE() << p.toString().toStdString();
}

// Pixels of ink FreeType renders for the character at 64 pixels per em.
int Ink(const QString& aFile, char32_t aCharacter) {
    TFreeTypeFace face(aFile);
    if (face.Face == nullptr || FT_Set_Pixel_Sizes(face.Face, 0, 64) != 0 ||
        FT_Load_Char(face.Face, aCharacter, FT_LOAD_RENDER) != 0)
        return -1;
    const FT_Bitmap& bitmap = face.Face->glyph->bitmap;
    int ink = 0;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned x = 0; x < bitmap.width; ++x)
            ink += bitmap.buffer[row * unsigned(bitmap.pitch) + x] > 127 ? 1 : 0;
    return ink;
}

class CFFExportTest : public TExporterTest {
protected:
    void SetUp() override {
        TExporterTest::SetUp();
        fOptions.ExportAsCFF = true;
    }

    // Writes aFont as .otf and runs every consumer over it; the shaper must
    // map aText to the prepared font's glyphs.
    QString ExportAndCheck(TFontContainer& aFont, const QString& aName, const QString& aText) {
        const QString path = QDir(fDir.path()).filePath(aName);
        TOpenTypeExporter exporter(&aFont, &fOptions);
        exporter.ExportToFile(path);
        ExpectSoundFont(path);
        EXPECT_EQ(ReadFile(path).left(4), QByteArray("OTTO"));
        TFontContainer& prepared = exporter.PreparedFont();
        std::vector<int> expected;
        for (const QChar c : aText)
            expected.push_back(prepared.GlyphIndexByCodepoint(c.unicode()));
        EXPECT_EQ(ShapeGlyphIds(path, aText), expected);
        EXPECT_GT(Ink(path, aText.at(0).unicode()), 100);
        ExpectOracleAgrees({DescribePrepared(path, prepared)}, prepared.Count());
        return path;
    }

    QTemporaryDir fDir;
};

TEST_F(CFFExportTest, AGeneratedFont) {
    std::unique_ptr<TFontContainer> font = MakeFont();
    ExportAndCheck(*font, QStringLiteral("Latin.otf"), QStringLiteral("AoC"));
}

TEST_F(CFFExportTest, DejaVuSansImported) {
    const QString source = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(source);
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(source);
    ExportAndCheck(font, QStringLiteral("DejaVuSans.otf"), QStringLiteral("Ærøskøbing"));
}

TEST_F(CFFExportTest, ACFFFontReadAndWrittenKeepsEveryOutline) {
    const QString source =
        QStringLiteral("/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf");
    QM_REQUIRE_FILE(source);
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.SetFixGlyphNames(fgnNever);
    importer.ImportFromFile(source);
    // Every glyph is written, in its place.
    fSettings->FontExportExcludeUnusedGlyphs = false;
    fSettings->FontExportForceNotdef = false;
    const QString written =
        ExportAndCheck(font, QStringLiteral("ComicNeue.otf"), QStringLiteral("Comic"));
    const ProcessResult same = RunOracle({QStringLiteral("same"), source, written});
    ASSERT_EQ(same.ExitCode, 0) << same.StdErr.toStdString();
    EXPECT_EQ(same.StdOut.trimmed(), QByteArray("same")) << same.StdOut.toStdString();
}

// The Top DICT and Name INDEX as fontTools reads them.
QJsonObject TopDict(const QString& aFile) {
    const ProcessResult result = RunPython(QStringLiteral(R"PY(
import json, sys
from fontTools.ttLib import TTFont
cff = TTFont(sys.argv[1])['CFF '].cff
top = cff.topDictIndex[0]
print(json.dumps({'name': cff.fontNames[0], 'matrix': top.rawDict.get('FontMatrix'),
                  'fullName': getattr(top, 'FullName', None),
                  'blues': top.Private.rawDict.get('BlueValues')}))
)PY"),
                                           {aFile});
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut).object();
}

TEST_F(CFFExportTest, TopDictValues) {
    struct Case {
        int UnitsPerEm;
        QString FullName;
        QString PostScriptName;
    };
    for (const Case& c : {Case{1000, QStringLiteral("Thirty Characters Of Full Name"),
                               QStringLiteral("Latin-Regular")},
                          Case{2048, QStringLiteral("Short"), QString()}}) {
        std::unique_ptr<TFontContainer> font = MakeFont();
        font->GlobalMetrics().SetUnitsPerEm(c.UnitsPerEm);
        TVarInstance* instance = font->GetDefaultVarInstance();
        instance->NameFullFontName().SetDefaultName(c.FullName);
        instance->NamePostScript().SetDefaultName(c.PostScriptName);
        const QString path = QDir(fDir.path()).filePath(QStringLiteral("Top.otf"));
        TOpenTypeExporter(font.get(), &fOptions).ExportToFile(path);
        ExpectSoundFont(path);
        const QJsonObject top = TopDict(path);
        // At 1000 units per em the default matrix is not written.
        if (c.UnitsPerEm == 1000) {
            EXPECT_TRUE(top["matrix"].isNull());
        } else {
            const QJsonArray m = top["matrix"].toArray();
            ASSERT_EQ(m.size(), 6);
            EXPECT_EQ(m[0].toDouble(), 1.0 / 2048);
            EXPECT_EQ(m[3].toDouble(), 1.0 / 2048);
        }
        // Cut to 26 characters; the text loses the blank it then ends with.
        EXPECT_EQ(top["fullName"].toString(), c.FullName.left(26).trimmed());
        EXPECT_FALSE(top["name"].toString().isEmpty());
        if (!c.PostScriptName.isEmpty()) {
            EXPECT_EQ(top["name"].toString(), c.PostScriptName);
        }
        EXPECT_EQ(top["blues"].toArray(), (QJsonArray{-15, 0}));
    }
}

}  // namespace
}  // namespace qm::test
