// libFuzzer target: page image files of every kind the frame reader takes
// (multi-page TIFF, JPEG, PNG, ...), each frame decoded.
#include <QImage>
#include <QImageReader>
#include <QTemporaryFile>

#include "FuzzSupport.h"
#include "core/system/ImageFrames.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"image frames"};
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartGuiApplication(argc, argv);
    // Images larger than this are refused by the image readers themselves.
    QImageReader::setAllocationLimit(256);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    QTemporaryFile file;
    if (!file.open()) return 0;
    file.write(reinterpret_cast<const char*>(aData), qint64(aSize));
    file.flush();
    fuzz::Guard(gStats, [&] {
        TWICImageEx frames;
        frames.LoadFromFile(file.fileName());
        const uint32_t count = std::min<uint32_t>(frames.FrameCount(), 4);
        for (uint32_t i = 0; i < count; ++i) {
            QImage frame;
            fuzz::Guard(gStats, [&] { frames.GetFrame(frame, int32_t(i)); });
            if (!frame.isNull() && frame.format() != QImage::Format_ARGB32)
                fuzz::Finding("a frame came out in another format");
        }
        QImage beyond;
        fuzz::Guard(gStats, [&] { frames.GetFrame(beyond, int32_t(frames.FrameCount())); });
    });
    return 0;
}
