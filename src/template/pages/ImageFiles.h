#pragma once

// Template pages written as image files: Save As of the empty and the
// completed template, and the parked pages of a multi-page template.

#include <QString>
#include <cstdint>

class QImage;

namespace qm {

enum TImageFileFormat : int32_t { iffBMP = 0, iffGIF = 1, iffJPEG = 2, iffPNG = 3 };

// The quality of every JPEG written.
inline constexpr int kJpegQuality = 85;
// The comment every GIF carries.
inline constexpr const char* kGifComment = "Quillmark Template";

// The density field of a resolution in dots per inch: dots per metre, rounded
// half to even (300 gives 11811).
int32_t DotsPerMetre(int32_t aDpi);

// aBitmap as a file of aFormat, created or replacing the file there. The
// bytes go to a temporary file in the target's folder that is renamed over
// the target only when it is whole, so a failing write (a full disk) leaves
// a replaced file as it was. With aDpi >= 0 BMP and JPEG state that
// resolution; a PNG states the density aBitmap carries, whatever aDpi is
// (Qt's writer always writes one), and a GIF none. Raises EFCreateError when
// the file cannot be written, EInvalidGraphic when the format cannot hold the
// image.
void SaveBitmapToImageFile(const QImage& aBitmap, const QString& aFileName, int32_t aFormat,
                           int32_t aDpi);

// The same for a 32-bit image with transparency: it is laid over white paper
// and written without alpha.
void SaveBitmap32ToImageFile(const QImage& aBitmap32, const QString& aFileName, int32_t aFormat,
                             int32_t aDpi);

// The image over white, 24 bits per pixel.
QImage OpaqueOverWhite(const QImage& aImage);

}  // namespace qm
