#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "rtl/Exceptions.h"

class QFile;
class QImage;

namespace qm {

// A colour value: red in bits 0 to 7, green 8 to 15, blue 16 to 23; a negative value
// names a system colour by its low byte.
using TColor = int32_t;

// The image readers' allocation limit for page images, in megabytes. A 600-dpi
// colour scan of a Letter or A4 page takes about 140 MB as 32-bit pixels, beyond
// the readers' default of 128 MB.
inline constexpr int kPageImageAllocationLimitMB = 1024;

// Raises the process-wide image reader allocation limit to
// kPageImageAllocationLimitMB unless it is already higher or off.
void AllowPageSizedImages();

// A name that is not a regular file (a FIFO, a device, a folder): opening or
// reading it could wait for ever, so it is refused before it is opened.
QM_DECLARE_EXCEPTION(ENotRegularFile, EFOpenError);
// An image file whose data ends before the image does; the decoder would make
// up the rest.
QM_DECLARE_EXCEPTION(EDamagedImage, EInvalidGraphic);

// Raises ENotRegularFile unless aFileName names a regular file (links followed).
void RequireRegularFile(const QString& aFileName);
// Whether JPEG data holds its whole image: every marker segment and scan
// within the data, and the end-of-image marker after the last scan.
bool JpegDataIsComplete(const QByteArray& aData);

// Reads the frames of a page image file (every page of a multi-page TIFF is a frame;
// JPEG and other single images have one). Frames come out as QImage::Format_ARGB32:
// 32-bit BGRA in memory, not premultiplied. Scanned pages are read for ink, so
// transparent areas are laid over white and every frame is opaque.
class TWICImageEx {
public:
    TWICImageEx();
    ~TWICImageEx();
    TWICImageEx(const TWICImageEx&) = delete;
    TWICImageEx& operator=(const TWICImageEx&) = delete;

    // Whether the TIFF and JPEG decoders are installed (Qt's image plugins).
    bool IsSupported() const { return fFactory; }
    uint32_t FrameCount() const { return fFrameCount; }
    // Whether frames are turned as their EXIF orientation says (photos taken
    // upright arrive upright). Off by default: frames come as stored.
    bool ApplyOrientation() const { return fApplyOrientation; }
    void SetApplyOrientation(bool aValue) { fApplyOrientation = aValue; }

    // A name that is not a regular file raises ENotRegularFile, a file that
    // cannot be opened EFOpenError, one that is not a readable image
    // EInvalidGraphic "Invalid image", and a JPEG cut short EDamagedImage.
    void LoadFromFile(const QString& aFileName);
    // Frame aIndex (0-based) into aBitmap, sized to the frame. An index outside the
    // frames or a frame that does not decode raises EInvalidGraphic "Invalid image";
    // a frame decoded without the memory to hold it opaque raises EOutOfMemory.
    void GetFrame(QImage& aBitmap, int32_t aIndex);

private:
    QByteArray fDecoder;  // the format name the decoder was chosen by
    uint32_t fFrameCount = 0;
    bool fFactory = false;
    bool fApplyOrientation = false;
    std::unique_ptr<QFile> fStream;
};

void SplitColor(TColor aColor, uint8_t& aRed, uint8_t& aGreen, uint8_t& aBlue);
// The colour with aAmount added to each channel, each clamped to 0 .. 255.
TColor BrightenColor(TColor aColor, int32_t aAmount);

}  // namespace qm
