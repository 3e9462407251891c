#pragma once

// What every consumer of a written font says about it: OTS, the Python font
// library (every table decompiled, an XML dump, the checksums, the side
// bearings), FreeType and the shaper, and for web fonts the WOFF2 decoder. Free of GoogleTest.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qm::test {

struct TExportedFontReport {
    // Empty when the tool accepted the font; else what it said.
    QString Ots;
    QString FontTools;
    // The table tags in directory order, and the sum of all 32-bit words.
    QStringList Tags;
    uint32_t WordSum = 0;
    // Glyph names whose hmtx left side bearing differs from the glyf xMin.
    QStringList LsbMismatches;
};

// Runs ots-sanitize and the Python font library over aFontFile.
TExportedFontReport CheckExportedFont(const QString& aFontFile);

struct TWebFontReport {
    // Empty when every check passed; else one line per problem.
    QString Problems;
    // Whether the decoded WOFF2 font's head has flags bit 11 set (glyf transformed).
    bool HeadBit11 = false;
};

// aWoff and aWoff2 written from the sfnt font aSfnt: OTS accepts both; woff2_decompress decodes the
// WOFF2 to a font OTS accepts, with the same tables, every table but glyf, loca and head
// byte-identical to aSfnt, head equal but for its checksum adjustment and flags bit 11, and the
// glyphs equal glyph for glyph; the Python font library reads both files to the same.
TWebFontReport CheckWebFonts(const QString& aSfnt, const QString& aWoff, const QString& aWoff2);

// The glyph ids the shaper gives for aText, or an empty list on failure.
std::vector<int> ShapeGlyphIds(const QString& aFontFile, const QString& aText);

}  // namespace qm::test
