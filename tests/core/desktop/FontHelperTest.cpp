#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "core/desktop/FontHelper.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

const char kDejaVuDir[] = "/usr/share/fonts/truetype/dejavu/";
// 40 characters; installed faces and asked names are compared on the first 31.
const char kLongFamily[] = "Handwriting Specimen Family Name Forty40";

// Makes a folder of known fonts the only installed fonts of the process, so the
// test does not depend on what the machine has: DejaVu Sans regular, oblique and
// extra light (no bold face), and a face with a 40-character family name.
class FontExistsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file :
             {"DejaVuSans.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-ExtraLight.ttf"})
            QM_REQUIRE_FILE(QString(kDejaVuDir) + file);
        QM_REQUIRE_PYTHON_MODULE("fontTools");
        fontDir = test::TempDir() + "/fonts";
        QDir().mkpath(fontDir);
        for (const char* file :
             {"DejaVuSans.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-ExtraLight.ttf"})
            ASSERT_TRUE(QFile::copy(QString(kDejaVuDir) + file, fontDir + "/" + file));
        const auto made = test::RunPython(R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A"])
fb.setupCharacterMap({0x41: "A"})
pen = TTGlyphPen(None)
pen.moveTo((0, 0)); pen.lineTo((500, 700)); pen.lineTo((500, 0)); pen.closePath()
fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": pen.glyph()})
fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (500, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": sys.argv[2], "styleName": "Regular"})
fb.setupOS2(usWeightClass=400)
fb.setupPost()
fb.save(sys.argv[1])
)",
                                          {fontDir + "/long.ttf", kLongFamily});
        ASSERT_EQ(made.ExitCode, 0) << made.StdErr.constData();

        previous = FcConfigReference(nullptr);
        FcConfig* config = FcConfigCreate();
        const QByteArray xml = "<fontconfig><dir>" + fontDir.toUtf8() + "</dir><cachedir>" +
                               fontDir.toUtf8() + "/cache</cachedir></fontconfig>";
        ASSERT_TRUE(FcConfigParseAndLoadFromMemory(
            config, reinterpret_cast<const FcChar8*>(xml.constData()), FcTrue));
        ASSERT_TRUE(FcConfigBuildFonts(config));
        ASSERT_TRUE(FcConfigSetCurrent(config));
        FcConfigDestroy(config);  // the current-config slot holds its own reference
    }
    void TearDown() override {
        if (previous) {
            FcConfigSetCurrent(previous);
            FcConfigDestroy(previous);
        }
    }

    QString fontDir;
    FcConfig* previous = nullptr;
};

TEST_F(FontExistsTest, MatchesFamilyWeightAndSlant) {
    struct Case {
        QString Name;
        bool Bold;
        bool Italic;
        bool Expected;
    };
    const QString longName = QString::fromLatin1(kLongFamily);
    const std::vector<Case> cases = {
        {"DejaVu Sans", false, false, true},
        {"dejavu sans", false, false, true},  // names ignore case
        {"DejaVu Sans", false, true, true},   // an oblique face counts as italic
        {"DejaVu Sans", true, false, false},  // the family has no bold face
        {"DejaVu Sans", true, true, false},
        {"DejaVu", false, false, false},  // no prefix matching below 31 characters
        {"", false, false, false},
        {longName, false, false, true},
        {longName.left(31) + "-whatever", false, false, true},
        {longName.left(30), false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFontHelper::FontExists(c.Name, c.Bold, c.Italic), c.Expected)
            << c.Name.toStdString() << " bold " << c.Bold << " italic " << c.Italic;
}

TEST_F(FontExistsTest, FontsTheProgramRegistersForItselfDoNotCount) {
    const QString bold = QString(kDejaVuDir) + "DejaVuSans-Bold.ttf";
    QM_REQUIRE_FILE(bold);
    // Both ways a private font reaches fontconfig: Qt's application fonts and a
    // direct application-font registration.
    QFile file(bold);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QFontDatabase::addApplicationFontFromData(file.readAll());
    ASSERT_TRUE(FcConfigAppFontAddFile(
        nullptr, reinterpret_cast<const FcChar8*>(bold.toUtf8().constData())));
    // fontconfig itself now knows a bold DejaVu Sans ...
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:weight=200"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* listed = FcFontList(nullptr, pattern, objects);
    ASSERT_NE(listed, nullptr);
    EXPECT_GT(listed->nfont, 0);
    FcFontSetDestroy(listed);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // ... but it is not installed.
    EXPECT_FALSE(TFontHelper::FontExists("DejaVu Sans", true, false));
    EXPECT_TRUE(TFontHelper::FontExists("DejaVu Sans", false, false));
}

TEST(DrawTextInRect, DrawsIntoTheRectangleOnly) {
    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        DrawTextInRect(painter, "Wg", Qt::AlignLeft | Qt::AlignTop, QRect(100, 0, 100, 60));
    }
    bool inkLeft = false, inkRight = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) (x < 100 ? inkLeft : inkRight) = true;
    EXPECT_FALSE(inkLeft);
    EXPECT_TRUE(inkRight);
}

}  // namespace
}  // namespace qm
