#pragma once

// A FreeType face over a font file's bytes, for the programs that compare the
// glyph model with FreeType (they link FreeType themselves; the helpers do not).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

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

// Loads every glyph of aFace unscaled (composites resolved) with its control
// box, as the benchmarks' reference for reading a whole font; gives the sum of
// the boxes' areas, so that the work cannot be left out.
inline double LoadEveryGlyphNoScale(FT_Face aFace) {
    double area = 0;
    for (FT_Long i = 0; i < aFace->num_glyphs; ++i) {
        if (FT_Load_Glyph(aFace, FT_UInt(i), FT_LOAD_NO_SCALE) != 0) continue;
        FT_BBox box;
        FT_Outline_Get_CBox(&aFace->glyph->outline, &box);
        area += double(box.xMax - box.xMin) * double(box.yMax - box.yMin);
    }
    return area;
}

}  // namespace qm::test
