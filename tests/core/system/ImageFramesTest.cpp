/*
 * Checks an image reader and its helpers against pictures whose right pixels are known. The TIFF
 * tests share fixture files that a Python script makes once for the suite, and compare the
 * reader's frames with raw RGB dumps of the same pages. The JPEG, PNG and file-kind tests make
 * their own input in the temporary folder, partly by cutting or patching encoded bytes. A reader
 * is loaded first and then asked for frames by index, and failures are compared as text through
 * MessageOf. The colour helpers tested last need no file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPalette>
#include <cstdlib>

#include "core/system/ImageFrames.h"
#include "rtl/Exceptions.h"
#include "support/TestSupport.h"

using namespace qm;
using qm::test::MessageOf;

namespace {

// The text holds the exception's class, a colon and its message, so a comparison with it checks
// both class and wording.
const QString kInvalidImage = QStringLiteral("EInvalidGraphic: Invalid image");

// A file that can't be opened gives the same empty array as an empty file, so callers have to
// check the size before they index into the result.
QByteArray ReadFile(const QString& aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void and leaves only this helper: the calling test runs
// on after a failed open, though it is marked as failed.
void WriteFile(const QString& aPath, const QByteArray& aBytes) {
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aBytes);
}

// The three-page TIFF and tiff2rgba's view of its pages, made once per run.
class FrameReader : public ::testing::Test {
protected:
    // Runs before the first test of the suite. Failures are only stored here, and SetUp reports
    // them for each test.
    static void SetUpTestSuite() {
        fDir = test::TempDir();
        fMade = false;
        // Without the tools fMade stays false and fError empty; the tool checks in SetUp come
        // before the fMade check, so they deal with this case first.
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

    // googletest builds a new fixture object for each test, so what SetUpTestSuite made has to
    // live in static members.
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
        // Frames count from 0 but the dumps from 1: index 2 is compared with page3.rgb.
        const QByteArray expected =
            ReadFile(Path(qPrintable(QString("page%1.rgb").arg(index + 1))));
        ASSERT_EQ(frame.format(), QImage::Format_ARGB32);
        // The dump has three bytes a pixel and no padding between rows. This check also catches a
        // missing dump, which ReadFile returns as empty, and keeps the pointer arithmetic below
        // inside the data.
        ASSERT_EQ(expected.size(), qsizetype(frame.width()) * frame.height() * 3) << index;
        // Gathers the largest channel difference of the page, so that a bad page gives one message
        // instead of one for each pixel.
        int worst = 0;
        for (int y = 0; y < frame.height(); ++y) {
            // 32-bit BGRA in memory, opaque everywhere.
            const auto* line = frame.constScanLine(y);
            for (int x = 0; x < frame.width(); ++x) {
                // In a frame 10 pixels wide, x 3 and y 2 would start at byte (2 * 10 + 3) * 3 =
                // 69.
                const auto* want = reinterpret_cast<const uint8_t*>(expected.constData()) +
                                   (y * frame.width() + x) * 3;
                const uint8_t* got = line + 4 * x;
                ASSERT_EQ(got[3], 255) << index << " " << x << "," << y;
                // The dump runs red, green, blue and the frame blue, green, red, so channel c
                // meets byte 2 - c: red is want[0] and got[2].
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(got[2 - c]) - int(want[c])));
            }
        }
        // A difference of one step in a channel is allowed, as two decoders may round differently.
        EXPECT_LE(worst, 1) << "page " << index + 1;
    }
}

TEST_F(FrameReader, BadIndexesAndBrokenFiles) {
    TWICImageEx reader;
    reader.LoadFromFile(Path("pages.tif"));
    QImage frame;
    // Three pages give the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(MessageOf([&] { reader.GetFrame(frame, 3); }), kInvalidImage);
    EXPECT_EQ(MessageOf([&] { reader.GetFrame(frame, -1); }), kInvalidImage);

    TWICImageEx fresh;
    EXPECT_EQ(MessageOf([&] { fresh.GetFrame(frame, 0); }), kInvalidImage) << "nothing loaded yet";

    const QString text = Path("not-an-image.tif");
    WriteFile(text, "This is plain text, not a picture.\n");
    EXPECT_EQ(MessageOf([&] { reader.LoadFromFile(text); }), kInvalidImage);
    // The reader still held three pages before this failed load; they must not stay reachable
    // afterwards.
    EXPECT_EQ(reader.FrameCount(), 0u);

    // Directories intact, page data overwritten: every page fails on its own.
    reader.LoadFromFile(Path("broken.tif"));
    ASSERT_EQ(reader.FrameCount(), 3u);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(MessageOf([&] { reader.GetFrame(frame, index); }), kInvalidImage) << index;

    // Cut inside the first page: it fails at loading or at the frame, never quietly.
    const QString cut = Path("cut.tif");
    WriteFile(cut, ReadFile(Path("pages.tif")).left(60));
    // Loading and reading sit in one call because either may throw; whichever does so first
    // supplies the text.
    const QString got = MessageOf([&] {
        reader.LoadFromFile(cut);
        for (uint32_t i = 0; i < reader.FrameCount(); ++i)
            reader.GetFrame(frame, int32_t(i));
    });
    EXPECT_EQ(got, kInvalidImage);

    // Only the class name before the first colon is compared; the rest of the message is left
    // open.
    EXPECT_EQ(MessageOf([&] { reader.LoadFromFile(Path("missing.tif")); }).section(':', 0, 0),
              "EFOpenError");
}

TEST(FrameReaderJpeg, SingleFrameAndOpaque) {
    // The factors keep each channel within a byte: x * 4 ends at 252 and y * 5 at 235.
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
    // The source has 40 * 4 = 160 red, 20 * 5 = 100 green and 128 blue here. JPEG is lossy, hence
    // the margin of 8 below; the alpha has to be exact.
    const QRgb p = frame.pixel(40, 20);
    EXPECT_EQ(qAlpha(p), 255);
    EXPECT_NEAR(qRed(p), 160, 8);
    EXPECT_NEAR(qGreen(p), 100, 8);
    EXPECT_NEAR(qBlue(p), 128, 8);
    EXPECT_EQ(MessageOf([&] { reader.GetFrame(frame, 1); }), kInvalidImage);
}

// JPEG data holds its whole image only when every segment and scan lies within
// it and the end-of-image marker follows the last scan.
TEST(FrameReaderJpeg, CompletenessOfTheData) {
    QImage source(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x, (x * y) & 0xFF, y * 2));
    // EXPECT_TRUE is used inside because the ASSERT macros can't be used in a function that
    // returns a value.
    const auto encode = [&source](bool aProgressive) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(aProgressive);
        EXPECT_TRUE(writer.write(source));
        return bytes;
    };
    const QByteArray baseline = encode(false), progressive = encode(true);
    // The "no end marker" case chops two bytes and relies on these being exactly the marker.
    ASSERT_TRUE(baseline.endsWith("\xFF\xD9"));
    // If the writer ignored the progressive setting, the progressive cases would only repeat the
    // baseline ones.
    ASSERT_NE(baseline, progressive);
    // The last case announces a segment of 0x4000 = 16384 bytes in data of 10 bytes. Its length is
    // passed explicitly because the literal contains a zero byte, at which the QByteArray
    // constructor would otherwise stop.
    const struct {
        const char* Name;
        QByteArray Data;
        bool Complete;
    } cases[] = {
        {"baseline", baseline, true},
        {"progressive", progressive, true},
        {"bytes after the end", baseline + "trailing bytes", true},
        {"cut in the scan", baseline.left(baseline.size() * 2 / 3), false},
        {"cut in a later scan", progressive.left(progressive.size() - 40), false},
        {"no end marker", baseline.chopped(2), false},
        {"cut in the header", baseline.left(30), false},
        {"start marker only", QByteArray("\xFF\xD8"), false},
        {"no JPEG", QByteArray("\x89PNG\r\n\x1A\n....."), false},
        {"segment longer than the data", QByteArray("\xFF\xD8\xFF\xE0\x40\x00JFIF", 10), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JpegDataIsComplete(c.Data), c.Complete) << c.Name;

    // The frame reader refuses the cut file before any frame is decoded.
    const QString cut = test::TempDir() + "/cut.jpg";
    WriteFile(cut, baseline.left(baseline.size() / 2));
    TWICImageEx reader;
    // Cut JPEG data has an exception class of its own, unlike the cut TIFF, which gives
    // EInvalidGraphic.
    EXPECT_EQ(MessageOf([&] { reader.LoadFromFile(cut); }).section(':', 0, 0), "EDamagedImage");
    EXPECT_EQ(reader.FrameCount(), 0u);
}

// A FIFO would keep the reader waiting for a writer; a folder is no file
// either. Both are refused before anything is opened.
TEST(FrameReaderFiles, OnlyRegularFilesAreOpened) {
    const QString fifo = test::TempDir() + "/pipe.tif";
    // mkfifo fails when the name already exists, so a pipe left by an interrupted run has to go
    // first.
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TWICImageEx reader;
    // Both names exist, so the refusal is about the kind of file and not about a missing one.
    for (const QString& name : {fifo, test::TempDir()})
        EXPECT_EQ(MessageOf([&] { reader.LoadFromFile(name); }),
                  QStringLiteral("ENotRegularFile: \"%1\" is not a regular file.").arg(name));
    QFile::remove(fifo);
}

// Each channel becomes (colour * alpha + 255 * (255 - alpha)) / 255 and the result is opaque. PNG
// is lossless, so the values can be compared exactly.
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

// A JPEG as a phone writes it: the pixels as the sensor saw them and an EXIF
// orientation telling how to turn them.
static QByteArray WithExifOrientation(const QByteArray& aJpeg, uint16_t aOrientation) {
    // The length is given so that the zero byte of the header is kept. "II" announces
    // little-endian numbers, which is why le16 and le32 append the low byte first.
    QByteArray tiff("II*\0", 4);
    const auto le16 = [&tiff](uint16_t v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto le32 = [&le16](uint32_t v) {
        le16(uint16_t(v & 0xFFFF));
        le16(uint16_t(v >> 16));
    };
    le32(8);  // the first directory follows the header
    // The directory has a single entry, written by the next lines as tag, type, count and value.
    le16(1);
    le16(0x0112);  // Orientation, SHORT, one value
    le16(3);
    le32(1);
    // A SHORT fills only two of the entry's four value bytes, so two zero bytes follow it.
    le16(aOrientation);
    le16(0);
    le32(0);  // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker. The payload is 6 + 26 =
    // 32 bytes, so 34 is written, high byte first, unlike the numbers inside the TIFF part.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // The segment goes straight after the two-byte start marker, ahead of the segments the encoder
    // wrote.
    return aJpeg.left(2) + segment + aJpeg.mid(2);
}

TEST(FrameReaderJpeg, ExifOrientationTurnsThePhotoWhenAsked) {
    // Left half red, right half blue, stored wider than tall.
    QImage source(40, 20, QImage::Format_RGB32);
    source.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            source.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&buffer, "JPEG", 95));
    }
    const QString path = test::TempDir() + "/photo.jpg";
    WriteFile(path, WithExifOrientation(jpeg, 6));

    TWICImageEx reader;
    // Turning is off unless asked for, so the first frame below comes out as stored.
    EXPECT_FALSE(reader.ApplyOrientation());
    reader.LoadFromFile(path);
    QImage frame;
    reader.GetFrame(frame, 0);
    EXPECT_EQ(frame.size(), QSize(40, 20)) << "as stored";

    // Orientation 6: turned a quarter clockwise, the left side comes to the top.
    reader.SetApplyOrientation(true);
    // The file isn't loaded again: the setting takes effect with the next frame that is read.
    reader.GetFrame(frame, 0);
    ASSERT_EQ(frame.size(), QSize(20, 40));
    // Rows 5 and 34 lie well away from the colour edge at row 20, and the loose bounds leave room
    // for JPEG losses.
    EXPECT_GT(qRed(frame.pixel(10, 5)), 200);
    EXPECT_LT(qBlue(frame.pixel(10, 5)), 60);
    EXPECT_GT(qBlue(frame.pixel(10, 34)), 200);
    EXPECT_LT(qRed(frame.pixel(10, 34)), 60);
}

// A Letter page scanned in colour at 600 dpi needs more than the readers'
// default allocation limit of 128 MB.
TEST(FrameReaderJpeg, ColourPageAt600DpiLoads) {
    // 8.5 by 11 inches at 600 dpi. At four bytes a pixel this takes 134,640,000 bytes, just over
    // the 134,217,728 of 128 MB.
    const QSize page(5100, 6600);
    const QString path = test::TempDir() + "/page600.jpg";
    {
        QImage source(page, QImage::Format_RGB888);
        source.fill(qRgb(250, 248, 240));
        ASSERT_TRUE(source.save(path, "JPEG", 50));
    }
    const int before = QImageReader::allocationLimit();
    // The limit holds for the whole process. The destructor puts it back even when a failed ASSERT
    // leaves the test early.
    struct TRestore {
        int Limit;
        ~TRestore() { QImageReader::setAllocationLimit(Limit); }
    } restore{before};

    QImageReader::setAllocationLimit(128);
    TWICImageEx reader;
    reader.LoadFromFile(path);
    QImage frame;
    // Loading passes under the low limit; only decoding the frame needs the memory and fails.
    EXPECT_EQ(MessageOf([&] { reader.GetFrame(frame, 0); }), kInvalidImage);

    AllowPageSizedImages();
    EXPECT_EQ(QImageReader::allocationLimit(), kPageImageAllocationLimitMB);
    // The same reader succeeds without a new load, so the earlier failure left it usable.
    reader.GetFrame(frame, 0);
    EXPECT_EQ(frame.size(), page);
    EXPECT_EQ(qAlpha(frame.pixel(2550, 3300)), 255);

    // A higher limit, or none, is left alone.
    for (int limit : {0, 4096}) {
        // Qt takes 0 as no limit at all, so raising it to the page limit would really lower it.
        QImageReader::setAllocationLimit(limit);
        AllowPageSizedImages();
        EXPECT_EQ(QImageReader::allocationLimit(), limit);
    }
}

TEST(ColorHelpers, BrightenAndSplit) {
    struct Case {
        TColor Color;
        int32_t Amount;
        TColor Expected;
    };
    // A TColor holds red in its low byte, then green, then blue. Each channel is moved by the
    // amount and clamped on its own: 250, 5, 128 plus 10 gives 255, 15, 138. The INT32_MAX row
    // makes sure that the sum doesn't overflow before it is clamped.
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
        // These values name a system colour instead of holding one, so the expected channels are
        // read from the running palette and the test holds under any theme.
        const QColor want = palette.color(QPalette::Active, s.Role);
        EXPECT_EQ(r, want.red());
        EXPECT_EQ(g, want.green());
        EXPECT_EQ(b, want.blue());
    }
}
