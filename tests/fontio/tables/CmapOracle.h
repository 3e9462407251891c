#pragma once

#include <QJsonObject>
#include <QString>
#include <utility>
#include <vector>

namespace qm {
class TCmapEncodingSubTable;
}

namespace qm::test {

using TCodeGlyphPairs = std::vector<std::pair<int, int>>;
// (selector, base, glyph); -1 for a default sequence.
using TSequenceTriples = std::vector<std::tuple<int, int, int>>;

// fontTools' reading of a cmap table: aMode "table" reads the raw table file
// aPath, "font" the cmap of the font file aPath, "uvs" a table fontTools builds
// itself. The object holds "raw" (the table's bytes, base64) and "subtables"
// (p, e, f, map of [code, glyph], uvs of [selector, base, glyph or -1]).
QJsonObject CmapOracle(const QString& aMode, const QString& aPath = QString());

// A subtable's mappings sorted by code, first mapping per code, glyph 0 left out.
TCodeGlyphPairs Pairs(const TCmapEncodingSubTable& aSubTable);
TCodeGlyphPairs JsonPairs(const QJsonObject& aSubTable);
TSequenceTriples Sequences(const TCmapEncodingSubTable& aSubTable);
TSequenceTriples JsonSequences(const QJsonObject& aSubTable);

}  // namespace qm::test
