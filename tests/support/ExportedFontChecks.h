#pragma once

// What every consumer of a written font says about it: OTS, the Python font
// library (every table decompiled, an XML dump, the checksums, the side
// bearings), FreeType and the shaper. Free of GoogleTest.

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

// The glyph ids the shaper gives for aText, or an empty list on failure.
std::vector<int> ShapeGlyphIds(const QString& aFontFile, const QString& aText);

}  // namespace qm::test
