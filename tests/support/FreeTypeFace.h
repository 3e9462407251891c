#pragma once

// A FreeType face over a font file's bytes, for the programs that compare the
// glyph model with FreeType (they link FreeType themselves; the helpers do not).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qm::test {

struct TFreeTypeFace {
    FT_Library Library = nullptr;
    // Null when the file cannot be read or is no font.
    FT_Face Face = nullptr;
    QByteArray Bytes;

    explicit TFreeTypeFace(const QString& aFile) {
        QFile file(aFile);
        if (!file.open(QIODevice::ReadOnly)) return;
        Bytes = file.readAll();
        if (FT_Init_FreeType(&Library) != 0) return;
        if (FT_New_Memory_Face(Library, reinterpret_cast<const FT_Byte*>(Bytes.constData()),
                               FT_Long(Bytes.size()), 0, &Face) != 0)
            Face = nullptr;
    }
    ~TFreeTypeFace() {
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
    TFreeTypeFace(const TFreeTypeFace&) = delete;
    TFreeTypeFace& operator=(const TFreeTypeFace&) = delete;
};

}  // namespace qm::test
