// The scanner layer against SANE's "test" backend, with scanimage's output of
// the same options as the oracle.
#include <dlfcn.h>
#include <pthread.h>
#include <sane/sane.h>

#include <QImage>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Scanner.h"
#include "rtl/Sanitizer.h"
#include "support/ExternalTools.h"
#include "support/SaneTestBackend.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

#if QM_ADDRESS_SANITIZER
// SANE's test backend leaves buffers behind when a scan is cancelled or fails;
// the sanitizer build must not report them as ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libsane-test.so\n";
}
#endif

namespace qm {
namespace {

// 200 mm at 25 dpi is 200 / 25.4 * 25 = 196.85, cut to 196.
constexpr int kDpi = 25;  // small pages: the whole 200 mm bed is 196 pixels

// Every test of this fixture runs between setting up and leaving the test backend. A failed
// assertion in SetUp skips the test body, but TearDown still runs.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::UseSaneTestBackend()); }
    void TearDown() override { test::LeaveSaneTestBackend(); }

    // Fixes device and resolution for all requests; ScansEqualScanimage passes the same two to
    // scanimage, and images of another resolution would not match in size.
    static TScanRequest Request(TScanColor aColor, QList<QPair<QString, QString>> aOptions) {
        TScanRequest request;
        request.Device = QStringLiteral("test:0");
        request.Color = aColor;
        request.Resolution = kDpi;
        request.Options = std::move(aOptions);
        return request;
    }
};

// A PNM file of scanimage as an image of ours: 16-bit samples (big-endian in
// the file) keep their high byte; in a bitmap a set bit is black.
QImage ReadPnm(const QByteArray& aData) {
    QList<QByteArray> fields;
    qsizetype at = 0;
    // A P4 header is magic, width and height; the other kinds add the maximum sample value as a
    // fourth field.
    const int needed = aData.startsWith("P4") ? 3 : 4;
    while (fields.size() < needed && at < aData.size()) {
        if (aData[at] == '#') {
            // Leaves the position on the newline that ends the comment, and the step at the end of
            // the loop passes it.
            at = aData.indexOf('\n', at);
            if (at < 0) return QImage();
        } else if (!std::isspace(uchar(aData[at]))) {
            const qsizetype start = at;
            while (at < aData.size() && !std::isspace(uchar(aData[at])))
                ++at;
            fields.append(aData.mid(start, at - start));
            // The position already stands on the blank after the field. Stepping here too would,
            // after the last field, make the step below the loop swallow the first pixel byte.
            continue;
        }
        ++at;
    }
    ++at;  // the one blank after the header
    const int width = fields.value(1).toInt();
    const int height = fields.value(2).toInt();
    const bool rgb = fields[0] == "P6";
    const bool bits = fields[0] == "P4";
    // A maximum above 255 means two bytes a sample. Bitmaps have no such field and are left out.
    const int bytesPerSample = !bits && fields.value(3).toInt() > 255 ? 2 : 1;
    const auto* data = reinterpret_cast<const uint8_t*>(aData.constData()) + at;
    // The formats have to be the ones ScanPage returns, since the comparison with its image covers
    // the format too.
    QImage image(width, height, rgb ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    // Bitmap rows are padded to whole bytes: 196 pixels take (196 + 7) / 8 = 25 bytes. A 16-bit
    // colour row of that width takes 196 * 3 * 2 = 1176.
    const qsizetype rowBytes =
        bits ? (width + 7) / 8 : qsizetype(width) * (rgb ? 3 : 1) * bytesPerSample;
    // Truncated pixel data gives a null image, which the caller's assertion reports, rather than a
    // read past the end.
    if (aData.size() - at < rowBytes * height) return QImage();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + rowBytes * y;
        for (int x = 0; x < width; ++x) {
            if (bits) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
                image.scanLine(y)[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
            } else if (rgb) {
                const uint8_t* p = row + qsizetype(3) * x * bytesPerSample;
                // With two bytes a sample the high bytes are p[0], p[2] and p[4]; with one they
                // are p[0], p[1] and p[2].
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] =
                    qRgb(p[0], p[bytesPerSample], p[2 * bytesPerSample]);
            } else {
                image.scanLine(y)[x] = row[qsizetype(x) * bytesPerSample];
            }
        }
    }
    return image;
}

TEST_F(ScannerTest, ListsTheTestDevice) {
    const QList<TScannerDevice> devices = ListScanners();
    QStringList names;
    for (const TScannerDevice& device : devices)
        names.append(device.Name);
    EXPECT_TRUE(names.contains(QStringLiteral("test:0"))) << names.join(u' ').toStdString();
}

// Each case is scanned twice, by ScanPage and by scanimage with the same options, and the two
// pictures must agree pixel for pixel.
TEST_F(ScannerTest, ScansEqualScanimage) {
    QM_REQUIRE_TOOL("scanimage");
    struct TCase {
        const char* Name;
        TScanColor Color;
        QList<QPair<QString, QString>> Options;
    };
    const QPair<QString, QString> pattern{QStringLiteral("test-picture"),
                                          QStringLiteral("Color pattern")};
    const auto depth = [](const char* aDepth) {
        return QPair<QString, QString>{QStringLiteral("depth"), QString::fromLatin1(aDepth)};
    };
    // The three-pass cases deliver the colour planes as separate frames, once in another order, so
    // planes must be placed by their colour and not by their arrival. The hand scanner does not
    // announce its height, so the image has to grow while it is read.
    const TCase cases[] = {
        {"grey", TScanColor::Gray, {pattern, depth("8")}},
        {"lineart", TScanColor::Gray, {pattern, depth("1")}},
        {"grey 16-bit", TScanColor::Gray, {pattern, depth("16")}},
        {"colour", TScanColor::Color, {pattern, depth("8")}},
        {"colour 16-bit", TScanColor::Color, {pattern, depth("16")}},
        {"three-pass", TScanColor::Color, {pattern, depth("8"), {"three-pass", "yes"}}},
        {"three-pass BGR",
         TScanColor::Color,
         {pattern, depth("8"), {"three-pass", "yes"}, {"three-pass-order", "BGR"}}},
        {"hand scanner", TScanColor::Color, {pattern, depth("8"), {"hand-scanner", "yes"}}},
        {"grid", TScanColor::Gray, {{"test-picture", "Grid"}, depth("8")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScanCancel cancel;
        const QImage ours = ScanPage(Request(c.Color, c.Options), cancel);
        ASSERT_FALSE(ours.isNull());
        QStringList arguments{
            QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--format=pnm"),
            QStringLiteral("--mode"),
            c.Color == TScanColor::Color ? QStringLiteral("Color") : QStringLiteral("Gray")};
        bool hand = false;
        for (const auto& [name, value] : c.Options) {
            // Turns a pair into one argument, for example "--depth=8", so a value with a blank
            // such as "Color pattern" stays whole.
            arguments.append(QStringLiteral("--") + name + u'=' + value);
            hand = hand || name == QLatin1String("hand-scanner");
        }
        arguments << QStringLiteral("--resolution") << QString::number(kDpi);
        // A hand scanner has no scan area to choose.
        if (!hand)
            arguments << QStringLiteral("-l") << QStringLiteral("0") << QStringLiteral("-t")
                      << QStringLiteral("0") << QStringLiteral("-x") << QStringLiteral("200")
                      << QStringLiteral("-y") << QStringLiteral("200");
        // scanimage runs the backend without this program's deferred
        // cancellation (see BackendsGetDeferredCancellation), so about one run
        // in 300 never ends: such a run is stopped and made again.
        test::ProcessResult scan;
        // The loop is entered only because a fresh result has a non-zero exit code. Any failed run
        // is repeated, so a lasting error shows up after the third attempt.
        for (int attempt = 0; attempt < 3 && scan.ExitCode != 0; ++attempt)
            scan = test::RunProcess(QStringLiteral("scanimage"), arguments, {}, 30000);
        ASSERT_EQ(scan.ExitCode, 0) << scan.StdErr.toStdString();
        const QImage expected = ReadPnm(scan.StdOut);
        ASSERT_FALSE(expected.isNull());
        // Size and format are checked on their own because the image comparison below is merely
        // false when either differs, without telling which.
        EXPECT_EQ(ours.size(), expected.size());
        EXPECT_EQ(ours.format(), expected.format());
        EXPECT_TRUE(ours == expected);
    }
}

TEST_F(ScannerTest, FailuresCarrySanesText) {
    TScanCancel cancel;
    // The expected text is taken from SANE itself, so the test does not depend on the wording of
    // the installed library.
    const QString jammed = QString::fromLocal8Bit(sane_strstatus(SANE_STATUS_JAMMED));
    EXPECT_EQ(test::MessageOf([&] {
                  ScanPage(
                      Request(TScanColor::Color, {{"read-return-value", "SANE_STATUS_JAMMED"}}),
                      cancel);
              }),
              QStringLiteral("EScanError: ") + jammed);
    TScanRequest missing = Request(TScanColor::Gray, {});
    missing.Device = QStringLiteral("test:99");
    // Here any exception will do: "no exception" is what MessageOf gives when the call returns
    // normally.
    EXPECT_NE(test::MessageOf([&] { ScanPage(missing, cancel); }), QStringLiteral("no exception"));
    EXPECT_EQ(test::MessageOf([&] {
                  ScanPage(Request(TScanColor::Gray, {{"no-such-option", "1"}}), cancel);
              }),
              QStringLiteral("EScanError: The scanner has no option \"no-such-option\"."));
}

TEST_F(ScannerTest, ByteLimitHoldsForAnnouncedAndUnknownSizes) {
    // The first round has a size known before reading; the second, a hand scan, can exceed the
    // limit only as its data comes in. Both must end in the same message.
    for (const bool hand : {false, true}) {
        SCOPED_TRACE(hand);
        TScanRequest request = Request(TScanColor::Gray, {});
        if (hand) request.Options.append({QStringLiteral("hand-scanner"), QStringLiteral("yes")});
        // A grey page of 196 by 196 pixels has 38416 bytes even at one byte each, well above this
        // limit. The limit is about a hundredth of a megabyte, which the message shows as 0.
        request.ByteLimit = 10000;
        TScanCancel cancel;
        EXPECT_EQ(test::MessageOf([&] { ScanPage(request, cancel); }),
                  QStringLiteral("EScanError: The scan is larger than 0 MB."));
    }
}

TEST_F(ScannerTest, CancelDuringAReadLeavesTheDeviceUsable) {
    // Small, delayed reads; the first one holds the scan until the test thread
    // has cancelled it, so the cancel always meets a running scan.
    TScanRequest request = Request(TScanColor::Gray, {{"read-limit", "yes"},
                                                      {"read-limit-size", "1000"},
                                                      {"read-delay", "yes"},
                                                      {"read-delay-duration", "1000"}});
    TScanCancel cancel;
    std::promise<void> firstRead;
    std::promise<void> cancelled;
    // Once the promise is set, waiting returns at once, so a callback after the cancel would not
    // block but be counted in reads.
    std::shared_future<void> cancelDone = cancelled.get_future().share();
    bool told = false;
    int reads = 0;
    const auto tell = [&] {
        // A promise can be set only once and a second set_value throws, yet tell runs for every
        // read and again when the scan ends.
        if (!told) firstRead.set_value();
        told = true;
    };
    // Starts as a valid image, so a null result at the end proves that ScanPage returned one.
    QImage result = QImage(1, 1, QImage::Format_RGB32);
    QString error;
    // The error is caught inside the thread because an exception leaving a thread function ends
    // the whole program.
    std::thread worker([&] {
        try {
            result = ScanPage(request, cancel, [&](int) {
                ++reads;
                tell();
                cancelDone.wait();
            });
        } catch (const Exception& e) {
            error = e.Message();
        }
        tell();  // a scan that ended without reading must not leave the test waiting
    });
    firstRead.get_future().wait();
    // The order matters: the worker is released only after the cancel is set, or it could go on to
    // another read before seeing it.
    cancel.Cancel();
    cancelled.set_value();
    // The worker writes error, result and reads without a lock, so they may be looked at only
    // after the join.
    worker.join();
    // A cancelled scan is no failure: it returns a null image without raising an exception.
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(cancel.Cancelled());

    // A cancel before the scan starts opens nothing.
    EXPECT_TRUE(ScanPage(Request(TScanColor::Gray, {}), cancel).isNull());

    // The old object stays cancelled, so a fresh one is needed to show that the device can be
    // opened and read again.
    TScanCancel next;
    const QImage page = ScanPage(Request(TScanColor::Gray, {}), next);
    EXPECT_FALSE(page.isNull());
}

TEST(ScannerThreads, BackendsGetDeferredCancellation) {
    // Looked up as a backend loaded at run time finds it; the state is read
    // back from the C library's own function.
    using TSetCancelType = int (*)(int, int*);
    // RTLD_DEFAULT searches from the program onwards, while RTLD_NEXT below starts after the
    // object holding this code. Different addresses therefore show that a definition ahead of the
    // C library's is found first.
    const auto seen = reinterpret_cast<TSetCancelType>(dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
    const auto libc = reinterpret_cast<TSetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    ASSERT_NE(seen, nullptr);
    ASSERT_NE(libc, nullptr);
    ASSERT_NE(seen, libc);
    int asked = -1;
    int state = -1;
    // The cancellation type belongs to the calling thread, so a thread of its own keeps the test
    // runner's setting untouched.
    std::thread reader([&] {
        asked = seen(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
        // The call stores the previous type in state, which is the one the request before it
        // really left behind.
        libc(PTHREAD_CANCEL_DEFERRED, &state);
    });
    reader.join();
    // The caller is told that its request succeeded, although the thread stayed deferred.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(state, PTHREAD_CANCEL_DEFERRED);
}

}  // namespace
}  // namespace qm
