#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <csignal>
#include <random>

#include "rtl/Exceptions.h"
#include "support/ExternalTools.h"
#include "template/pages/GifWriter.h"
#include "template/pages/ImageFiles.h"

using namespace qm;
using namespace qm::test;

namespace {

QByteArray ReadAll(const QString& aFile) {
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

uint32_t LittleEndian32(const QByteArray& aBytes, int aAt) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(aBytes[aAt + i]);
    return value;
}

// A page-like picture: white with black anti-aliased lines and text, grey
// levels only.
QImage PageLike(int aWidth = 400, int aHeight = 300) {
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRect(10, 10, aWidth - 20, aHeight - 20);
    painter.drawLine(10, 60, aWidth - 10, 90);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    painter.drawText(30, 150, QStringLiteral("Page 2 of 3"));
    return image;
}

// The decoded pixels of a GIF file as giflib's gif2rgb gives them.
QByteArray GifToRgb(const QString& aGif, const QString& aOut) {
    const ProcessResult run = RunProcess(QStringLiteral("gif2rgb"),
                                         {QStringLiteral("-1"), QStringLiteral("-o"), aOut, aGif});
    EXPECT_EQ(run.ExitCode, 0) << run.StdErr.toStdString();
    return ReadAll(aOut);
}

QByteArray RgbBytes(const QImage& aImage) {
    const QImage rgb = aImage.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return bytes;
}

class ImageFiles : public ::testing::Test {
protected:
    QString File(const char* aName) const { return fDir.filePath(QString::fromLatin1(aName)); }
    QTemporaryDir fDir;
};

}  // namespace

// BMP and JPEG state 300 dpi where readers look for it; without a resolution
// the fields keep what the writer put there; PNG and GIF carry none.
TEST_F(ImageFiles, ResolutionFields) {
    const QImage page = PageLike();
    EXPECT_EQ(DotsPerMetre(300), 11811);
    EXPECT_EQ(DotsPerMetre(96), 3780);

    SaveBitmapToImageFile(page, File("a.bmp"), iffBMP, 300);
    const QByteArray bmp = ReadAll(File("a.bmp"));
    ASSERT_GE(bmp.size(), 54);
    EXPECT_TRUE(bmp.startsWith("BM"));
    EXPECT_EQ(LittleEndian32(bmp, 38), 11811u);
    EXPECT_EQ(LittleEndian32(bmp, 42), 11811u);
    SaveBitmapToImageFile(page, File("b.bmp"), iffBMP, -1);
    const QByteArray kept = ReadAll(File("b.bmp"));
    EXPECT_EQ(LittleEndian32(kept, 38), uint32_t(page.dotsPerMeterX()));

    SaveBitmapToImageFile(page, File("a.jpg"), iffJPEG, 300);
    const QByteArray jpeg = ReadAll(File("a.jpg"));
    ASSERT_GE(jpeg.size(), 18);
    EXPECT_EQ(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
    EXPECT_EQ(jpeg.mid(13, 5), QByteArray("\x01\x01\x2C\x01\x2C", 5));
    QImageReader reader(File("a.jpg"));
    EXPECT_EQ(reader.read().size(), page.size());

    // The format given decides, not the name.
    SaveBitmapToImageFile(page, File("png.bmp"), iffPNG, 300);
    EXPECT_TRUE(ReadAll(File("png.bmp")).startsWith("\x89PNG"));
    SaveBitmapToImageFile(page, File("gif.jpg"), iffGIF, 300);
    EXPECT_TRUE(ReadAll(File("gif.jpg")).startsWith("GIF89a"));
}

// Our GIF: an image of few colours comes back exactly through Qt's reader
// and giflib's decoder, with the comment giflib's giftext shows.
TEST_F(ImageFiles, GifKeepsFewColoursExactly) {
    QM_REQUIRE_TOOL("giftext");
    QM_REQUIRE_TOOL("gif2rgb");
    const QImage page = PageLike();
    SaveBitmapToImageFile(page, File("page.gif"), iffGIF, 300);
    QImage back(File("page.gif"));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), page);
    EXPECT_EQ(GifToRgb(File("page.gif"), File("page.rgb")), RgbBytes(page));
    const ProcessResult text = RunProcess(QStringLiteral("giftext"), {File("page.gif")});
    EXPECT_EQ(text.ExitCode, 0);
    // giftext shows the first 16 characters of the comment; the block holds
    // the whole line.
    EXPECT_TRUE(text.StdOut.contains("GIF89 comment")) << text.StdOut.toStdString();
    EXPECT_TRUE(text.StdOut.contains("Quillmark Templa")) << text.StdOut.toStdString();
    EXPECT_TRUE(
        ReadAll(File("page.gif")).contains(QByteArray("\x21\xFE\x12Quillmark Template\0", 22)));

    // Noise in 256 colours fills the code table again and again; two
    // colours, one colour and a single pixel are the small ends.
    std::mt19937 random(5);
    QImage noise(311, 197, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            const int v = int(random() % 256);
            noise.setPixel(x, y, qRgb(v, 255 - v, (v * 7) & 0xFF));
        }
    QImage two(17, 5, QImage::Format_RGB32);
    two.fill(Qt::black);
    two.setPixel(3, 2, qRgb(255, 255, 255));
    QImage one(40, 40, QImage::Format_RGB32);
    one.fill(qRgb(10, 20, 30));
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(qRgb(200, 100, 50));
    for (const QImage* image : {&noise, &two, &one, &dot}) {
        SaveBitmapToImageFile(*image, File("case.gif"), iffGIF, -1);
        EXPECT_EQ(QImage(File("case.gif")).convertToFormat(QImage::Format_RGB32), *image)
            << image->width();
        EXPECT_EQ(GifToRgb(File("case.gif"), File("case.rgb")), RgbBytes(*image)) << image->width();
    }
}

// More than 256 colours: a palette of 256, every pixel its nearest colour of
// it (no dithering: a flat area stays flat).
TEST_F(ImageFiles, GifReducesManyColoursToTheNearest) {
    QImage gradient(256, 64, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x, y * 4, 128));
    const TGifWriter writer(gradient);
    EXPECT_EQ(writer.Palette().size(), 256);
    SaveBitmapToImageFile(gradient, File("many.gif"), iffGIF, -1);
    const QImage back = QImage(File("many.gif")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), gradient.size());
    int worst = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x) {
            const QRgb a = back.pixel(x, y), b = gradient.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
            // Each pixel took the palette colour nearest to it.
            const int chosen = int(uint8_t(writer.Indexes()[y * back.width() + x]));
            const auto distance = [&](QRgb aColour) {
                const int r = qRed(aColour) - qRed(b), g = qGreen(aColour) - qGreen(b),
                          bl = qBlue(aColour) - qBlue(b);
                return r * r + g * g + bl * bl;
            };
            for (const QRgb candidate : writer.Palette())
                ASSERT_LE(distance(writer.Palette()[chosen]), distance(candidate));
        }
    EXPECT_LE(worst, 24);
    QImage huge(70000, 1, QImage::Format_RGB32);
    huge.fill(Qt::white);
    EXPECT_THROW(SaveBitmapToImageFile(huge, File("huge.gif"), iffGIF, -1), EInvalidGraphic);
    EXPECT_FALSE(QFile::exists(File("huge.gif")));
}

// The 32-bit form lays transparency over white paper.
TEST_F(ImageFiles, TransparencyBecomesWhitePaper) {
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    image.setPixel(2, 0, qRgba(0, 0, 0, 128));
    image.setPixel(3, 0, qRgba(255, 0, 0, 255));
    SaveBitmap32ToImageFile(image, File("alpha.bmp"), iffBMP, 300);
    const QImage back(File("alpha.bmp"));
    ASSERT_EQ(back.size(), image.size());
    EXPECT_FALSE(back.hasAlphaChannel());
    EXPECT_EQ(back.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(back.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_NEAR(qRed(back.pixel(2, 0)), 127, 1);
    EXPECT_EQ(back.pixel(3, 0), qRgb(255, 0, 0));
}

// A write that fails half-way (the file size limit stands in for a full
// disk) leaves the file it was to replace whole, and nothing beside it.
TEST_F(ImageFiles, FailedWriteKeepsTheOldFile) {
    const QString target = File("kept.png");
    SaveBitmapToImageFile(PageLike(40, 30), target, iffPNG, -1);
    const QByteArray old = ReadAll(target);
    ASSERT_LT(old.size(), 4096);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QImage noisy(300, 300, QImage::Format_RGB32);
    std::mt19937 random(3);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, random());
    // Not PNG: Qt's PNG writer keeps its row buffer when libpng reports the
    // error (a leak LeakSanitizer reports); the page files are PNG and are
    // written by the same device check.
    for (const int32_t format : {iffBMP, iffJPEG, iffGIF}) {
        EXPECT_THROW(SaveBitmapToImageFile(noisy, target, format, 300), EFCreateError) << format;
        EXPECT_EQ(ReadAll(target), old) << format;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), QStringList({QStringLiteral("kept.png")}));

    EXPECT_THROW(SaveBitmapToImageFile(PageLike(), File("missing/a.png"), iffPNG, -1),
                 EFCreateError);
}
