/*
 * Holds a font registration as a move-only resource: Register obtains the handle, moves pass it
 * on, and Release gives it back once.
 */
#include "app/main/font/PreviewFont.h"

#include <QFontDatabase>
#include <QStringList>
#include <utility>

namespace qm {

QString PreviewFamilyName(uint32_t aTicks) {
    // Widened to 64 bits before adding, as the sum exceeds 32 bits. The number always has ten
    // digits: 0 gives 5000000000, 4294967295 gives 9294967295.
    return QStringLiteral("A Quillmark Font ") + QString::number(int64_t(aTicks) + 5000000000LL);
}

TPreviewFont::~TPreviewFont() {
    Release();
}

TPreviewFont::TPreviewFont(TPreviewFont&& aOther) noexcept
    : fHandle(std::exchange(aOther.fHandle, -1)),
      fFullFontName(std::exchange(aOther.fFullFontName, QString())) {}

TPreviewFont& TPreviewFont::operator=(TPreviewFont&& aOther) noexcept {
    // Without this test a self-move would release the registration it should keep.
    if (this != &aOther) {
        Release();
        fHandle = std::exchange(aOther.fHandle, -1);
        fFullFontName = std::exchange(aOther.fFullFontName, QString());
    }
    return *this;
}

TPreviewFont TPreviewFont::Register(const QByteArray& aFont, const QString& aFamily,
                                    const TRegisterFontProc& aRegister) {
    TPreviewFont result;
    const int handle =
        aRegister ? aRegister(aFont) : QFontDatabase::addApplicationFontFromData(aFont);
    if (handle < 0) return result;
    // Set before the family check so that Release can undo the registration when the name is
    // missing.
    result.fHandle = handle;
    if (!QFontDatabase::applicationFontFamilies(handle).contains(aFamily)) {
        result.Release();
        return result;
    }
    result.fFullFontName = aFamily;
    return result;
}

void TPreviewFont::Release() {
    if (fHandle >= 0) QFontDatabase::removeApplicationFont(fHandle);
    fHandle = -1;
    fFullFontName.clear();
}

}  // namespace qm
