#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <cstdlib>

#include "core/system/ImageFrames.h"
#include "rtl/Exceptions.h"
#include "support/TestSupport.h"

using namespace qm;
using qm::test::MessageOf;

namespace {

const QString kInvalidImage = QStringLiteral("EInvalidGraphic: Invalid image");

QByteArray ReadFile(const QString& aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& aPath, const QByteArray& aBytes) {
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aBytes);
}

// The three-page TIFF and tiff2rgba's view of its pages, made once per run.
class FrameReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fDir = test::TempDir();
        fMade = false;
        if (!test::ToolAvailable("tiffcp") || !test::ToolAvailable("tiff2rgba")) return;
        const test::ProcessResult r = test::RunProcess(
            test::PythonPath(),
            {QFile::decodeName(QM_SOURCE_DIR "/tests/core/system/make_frame_fixtures.py"), fDir});
        fMade = r.ExitCode == 0;
        if (!fMade) fError = r.StdErr;
    }

    void SetUp() override {
        QM_REQUIRE_TOOL("tiffcp");
        QM_REQUIRE_TOOL("tiff2rgba");
        ASSERT_TRUE(fMade) << fError.constData();
    }

    static QString Path(const char* aName) { return fDir + "/" + aName; }

    static inline QString fDir;
    static inline bool fMade = false;
    static inline QByteArray fError;
};

}  // namespace

TEST_F(FrameReader, TiffPagesMatchLibtiff) {
    TWICImageEx reader;
    ASSERT_TRUE(reader.IsSupported());
    reader.LoadFromFile(Path("pages.tif"));
    ASSERT_EQ(reader.FrameCount(), 3u);
    // Out of order on purpose: frames are reachable in any order.
    for (int index : {2, 0, 1}) {
        QImage frame;
        reader.GetFrame(frame, index);
        const QByteArray expected =
            ReadFile(Path(qPrintable(QString("page%1.rgb").arg(index + 1))));
        ASSERT_EQ(frame.format(), QImage::Format_ARGB32);
        ASSERT_EQ(expected.size(), qsizetype(frame.width()) * frame.height() * 3) << index;
        int worst = 0;
        for (int y = 0; y < frame.height(); ++y) {
            // 32-bit BGRA in memory, opaque everywhere.
            const auto* line = frame.constScanLine(y);
            for (int x = 0; x < frame.width(); ++x) {
                const auto* want = reinterpret_cast<const uint8_t*>(expected.constData()) +
                                   (y * frame.width() + x) * 3;
                const uint8_t* got = line + 4 * x;
                ASSERT_EQ(got[3], 255) << index << " " << x << "," << y;
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(got[2 - c]) - int(want[c])));
            }
        }
        EXPECT_LE(worst, 1) << "page " << index + 1;
    }
}

TEST_F(FrameReader, BadIndexesAndBrokenFiles) {
    TWICImageEx reader;
    reader.LoadFromFile(Path("pages.tif"));
    QImage frame;
    EXPECT_EQ(MessageOf([&] { reader.GetFrame(frame, 3); }), kInvalidImage);
    EXPECT_EQ(MessageOf([&] { reader.GetFrame(frame, -1); }), kInvalidImage);

    TWICImageEx fresh;
    EXPECT_EQ(MessageOf([&] { fresh.GetFrame(frame, 0); }), kInvalidImage) << "nothing loaded yet";

    const QString text = Path("not-an-image.tif");
    WriteFile(text, "This is plain text, not a picture.\n");
    EXPECT_EQ(MessageOf([&] { reader.LoadFromFile(text); }), kInvalidImage);
    EXPECT_EQ(reader.FrameCount(), 0u);

    // Directories intact, page data overwritten: every page fails on its own.
    reader.LoadFromFile(Path("broken.tif"));
    ASSERT_EQ(reader.FrameCount(), 3u);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(MessageOf([&] { reader.GetFrame(frame, index); }), kInvalidImage) << index;

    // Cut inside the first page: it fails at loading or at the frame, never quietly.
    const QString cut = Path("cut.tif");
    WriteFile(cut, ReadFile(Path("pages.tif")).left(60));
    const QString got = MessageOf([&] {
        reader.LoadFromFile(cut);
        for (uint32_t i = 0; i < reader.FrameCount(); ++i)
            reader.GetFrame(frame, int32_t(i));
    });
    EXPECT_EQ(got, kInvalidImage);

    EXPECT_EQ(MessageOf([&] { reader.LoadFromFile(Path("missing.tif")); }).section(':', 0, 0),
              "EFOpenError");
}

TEST(FrameReaderJpeg, SingleFrameAndOpaque) {
    QImage source(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            source.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    const QString path = test::TempDir() + "/page.jpg";
    ASSERT_TRUE(source.save(path, "JPEG", 95));

    TWICImageEx reader;
    reader.LoadFromFile(path);
    EXPECT_EQ(reader.FrameCount(), 1u);
    QImage frame;
    reader.GetFrame(frame, 0);
    ASSERT_EQ(frame.size(), source.size());
    EXPECT_EQ(frame.format(), QImage::Format_ARGB32);
    const QRgb p = frame.pixel(40, 20);
    EXPECT_EQ(qAlpha(p), 255);
    EXPECT_NEAR(qRed(p), 160, 8);
    EXPECT_NEAR(qGreen(p), 100, 8);
    EXPECT_NEAR(qBlue(p), 128, 8);
    EXPECT_EQ(MessageOf([&] { reader.GetFrame(frame, 1); }), kInvalidImage);
}

TEST(FrameReaderAlpha, TransparencyIsLaidOverWhite) {
    QImage source(3, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(0, 0, 0, 0));        // fully transparent ink
    source.setPixel(1, 0, qRgba(0, 0, 0, 128));      // half-transparent black
    source.setPixel(2, 0, qRgba(10, 200, 30, 255));  // opaque
    const QString path = test::TempDir() + "/alpha.png";
    ASSERT_TRUE(source.save(path, "PNG"));
    TWICImageEx reader;
    reader.LoadFromFile(path);
    QImage frame;
    reader.GetFrame(frame, 0);
    EXPECT_EQ(frame.pixel(0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(frame.pixel(1, 0), qRgba(127, 127, 127, 255));  // 255 * 127 / 255
    EXPECT_EQ(frame.pixel(2, 0), qRgba(10, 200, 30, 255));
}

TEST(ColorHelpers, BrightenAndSplit) {
    struct Case {
        TColor Color;
        int32_t Amount;
        TColor Expected;
    };
    const Case cases[] = {
        {0xFFFFFF, 10, 0xFFFFFF},
        {0x000000, -10, 0x000000},
        {TColor(250 | 5 << 8 | 128 << 16), 10, TColor(255 | 15 << 8 | 138 << 16)},
        {0x102030, -0x20, 0x000010},
        {0x102030, INT32_MAX, 0xFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrightenColor(c.Color, c.Amount), c.Expected) << c.Color;

    uint8_t r, g, b;
    SplitColor(TColor(0x123456), r, g, b);
    EXPECT_EQ(r, 0x56);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x12);

    // clWindow and clHighlight: the colours the desktop uses for them.
    const QPalette palette = QGuiApplication::palette();
    const struct {
        TColor Color;
        QPalette::ColorRole Role;
    } system[] = {{TColor(0xFF000005), QPalette::Base}, {TColor(0xFF00000D), QPalette::Highlight}};
    for (const auto& s : system) {
        SplitColor(s.Color, r, g, b);
        const QColor want = palette.color(QPalette::Active, s.Role);
        EXPECT_EQ(r, want.red());
        EXPECT_EQ(g, want.green());
        EXPECT_EQ(b, want.blue());
    }
}
