#pragma once

#include <QString>

class QPainter;
class QRect;

namespace qm {

class TFontHelper {
public:
    // True when an installed face of that family has the asked style: bold means
    // a weight of 700 or more, italic includes oblique. Names are compared on
    // their first 31 characters, ignoring case, as legacy face-name fields hold
    // no more. Fonts the program registered for its own use do not count. Never
    // raises; an empty name or a failing enumeration gives False.
    static bool FontExists(const QString& TheFontName, bool IsBold, bool IsItalic);
};

// Draws the whole text into the rectangle with the given Qt alignment and text
// flags.
void DrawTextInRect(QPainter& aPainter, const QString& aText, int aFormat, const QRect& aRect);

}  // namespace qm
