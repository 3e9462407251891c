/*
 * Gives cmap tests a second opinion from fontTools. CmapOracle() runs an embedded Python script
 * that decodes a cmap table and prints it as JSON, together with the raw bytes it decoded. Pairs()
 * and Sequences() bring a subtable read by the program into plain sorted lists, and JsonPairs()
 * and JsonSequences() do the same for a subtable of the JSON, so that the two sides can be
 * compared directly.
 */
#include "CmapOracle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <map>

#include "fontio/tables/cmap/TableCmap.h"
#include "support/ExternalTools.h"

namespace qm::test {

namespace {

// Mode "font" takes the cmap bytes out of a font file and "table" reads them from a file of their
// own; any other mode compiles a small table with subtables of formats 4, 12 and 14. Glyph names
// run from g0 to g65535, so a name maps straight to its index: "g7" is glyph 7. A variation
// sequence without a glyph of its own is printed as -1.
const char* const kScript = R"PY(
import sys, json, base64
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
mode = sys.argv[1]
order = TTFont()
order.setGlyphOrder(['g%d' % i for i in range(65536)])
if mode == 'font':
    data = TTFont(sys.argv[2]).reader['cmap']
elif mode == 'table':
    data = open(sys.argv[2], 'rb').read()
else:
    t = newTable('cmap')
    t.tableVersion = 0
    t.tables = []
    for fmt, p, e in ((4, 3, 1), (12, 3, 10), (14, 0, 5)):
        st = CmapSubtable.newSubtable(fmt)
        st.platformID, st.platEncID, st.language = p, e, 0
        st.cmap = {} if fmt == 14 else {0x41: 'g1', 0x42: 'g2', 0x845B: 'g3', 0x8FBB: 'g5'}
        if fmt == 12:
            st.cmap[0x2000B] = 'g7'
        if fmt == 14:
            st.uvsDict = {0xFE00: [(0x41, None), (0x42, 'g9')],
                          0xE0100: [(0x845B, None), (0x845C, None), (0x845D, None), (0x8FBB, 'g6')],
                          0xE0101: [(0x845B, 'g4')]}
        t.tables.append(st)
    data = t.compile(order)
t = newTable('cmap')
t.decompile(data, order)
out = {'raw': base64.b64encode(data).decode(), 'subtables': []}
gid = lambda n: order.getGlyphID(n)
for st in t.tables:
    d = {'p': st.platformID, 'e': st.platEncID, 'f': st.format, 'map': [], 'uvs': []}
    if st.format == 14:
        d['uvs'] = [[s, b, -1 if g is None else gid(g)] for s, l in st.uvsDict.items() for b, g in l]
    else:
        d['map'] = [[c, gid(g)] for c, g in st.cmap.items()]
    out['subtables'].append(d)
print(json.dumps(out))
)PY";

// Sorts by code, keeps the first pair of each code and then drops codes mapped to glyph 0. The
// sort has to be stable for "first" to mean input order, and zeros must go last: (65, 0), (65, 3)
// leaves nothing, whereas dropping zeros earlier would leave (65, 3).
TCodeGlyphPairs Normalized(std::vector<std::pair<int, int>> aPairs) {
    std::stable_sort(aPairs.begin(), aPairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    TCodeGlyphPairs result;
    for (const auto& p : aPairs) {
        if (!result.empty() && result.back().first == p.first) continue;
        result.push_back(p);
    }
    std::erase_if(result, [](const auto& p) { return p.second == 0; });
    return result;
}

}  // namespace

// aPath may be empty only for the mode that builds its own table, as the script reads its second
// argument in the others. If the script fails, the object holds just "error" with the stderr text,
// so the subtable list is absent.
QJsonObject CmapOracle(const QString& aMode, const QString& aPath) {
    QStringList args{aMode};
    if (!aPath.isEmpty()) args << aPath;
    const ProcessResult result = RunPython(QString::fromLatin1(kScript), args);
    if (result.ExitCode != 0) return QJsonObject{{"error", QString::fromUtf8(result.StdErr)}};
    return QJsonDocument::fromJson(result.StdOut).object();
}

TCodeGlyphPairs Pairs(const TCmapEncodingSubTable& aSubTable) {
    std::vector<std::pair<int, int>> pairs;
    for (const auto& m : aSubTable.CharacterToGlyphIndexMappings)
        pairs.emplace_back(m.Character, m.GlyphIndex);
    return Normalized(pairs);
}

TCodeGlyphPairs JsonPairs(const QJsonObject& aSubTable) {
    std::vector<std::pair<int, int>> pairs;
    for (const QJsonValue& v : aSubTable["map"].toArray())
        pairs.emplace_back(v.toArray()[0].toInt(), v.toArray()[1].toInt());
    return Normalized(pairs);
}

TSequenceTriples Sequences(const TCmapEncodingSubTable& aSubTable) {
    TSequenceTriples result;
    // A negative glyph index becomes -1, the script's mark for a sequence without its own glyph:
    // selector 0xFE00 with base 0x41 gives (65024, 65, -1).
    for (const TVariationSequence& q : aSubTable.UnicodeVariationSequences().Items())
        result.emplace_back(q.Selector, q.Base, q.GlyphIndex < 0 ? -1 : q.GlyphIndex);
    std::sort(result.begin(), result.end());
    return result;
}

TSequenceTriples JsonSequences(const QJsonObject& aSubTable) {
    TSequenceTriples result;
    for (const QJsonValue& v : aSubTable["uvs"].toArray()) {
        const QJsonArray a = v.toArray();
        // The script writes selector, base and glyph in this order, the same as in Sequences();
        // sorting then removes differences in reading order, while duplicates stay.
        result.emplace_back(a[0].toInt(), a[1].toInt(), a[2].toInt());
    }
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace qm::test
