#pragma once

#include <QString>

namespace qm {

// The name a glyph keeps of aName: the text before the first NUL or line
// break (aName itself, shared, when it holds none). The glyph's setter and the
// code that names many glyphs at once and must know in advance what each will
// keep both apply this rule. It has its own header so that changing it does
// not rebuild every user of the glyph class.
QString KeptGlyphName(const QString& aName);

}  // namespace qm
