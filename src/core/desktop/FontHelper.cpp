/*
 * Looks up an installed font face by family name and style, and draws text into a rectangle.
 */
#include "core/desktop/FontHelper.h"

#include <QPainter>
#include <QRect>

#include "platform/SystemFonts.h"

namespace qm {

namespace {
constexpr int kFaceNameLength = 31;
}

bool TFontHelper::FontExists(const QString& TheFontName, bool IsBold, bool IsItalic) {
    // Both sides are cut to 31 characters, so a longer name matches a family that shares its first
    // 31.
    const QString name = TheFontName.left(kFaceNameLength);
    if (name.isEmpty()) return false;
    bool found = false;
    try {
        EnumSystemFontFaces([&](const TSystemFontFace& aFace) {
            // Weight 700 and above counts as bold: a face of weight 600 matches only when IsBold
            // is false.
            if ((aFace.Weight >= 700) != IsBold || aFace.Italic != IsItalic) return true;
            for (const QString& family : aFace.Families)
                if (family.left(kFaceNameLength).compare(name, Qt::CaseInsensitive) == 0) {
                    found = true;
                    return false;
                }
            return true;
        });
    } catch (...) {
        // An enumeration that fails counts as "not found".
        return false;
    }
    return found;
}

void DrawTextInRect(QPainter& aPainter, const QString& aText, int aFormat, const QRect& aRect) {
    aPainter.drawText(aRect, aFormat, aText);
}

}  // namespace qm
