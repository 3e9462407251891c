#include "glyph/container/KeptGlyphName.h"

#include <QStringView>

namespace qm {

QString KeptGlyphName(const QString& aName) {
    // One pass over the shared text finds the end without copying.
    const QStringView text(aName);
    for (qsizetype end = 0; end < text.size(); ++end) {
        const char16_t c = text[end].unicode();
        if (c == 0 || c == u'\n' || c == u'\r') return aName.left(end);
    }
    return aName;
}

}  // namespace qm
