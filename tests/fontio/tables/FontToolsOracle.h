#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "fontio/tables/TableTestSupport.h"

namespace qm::test {

// fontTools decompiles the tables handed over, in order, into one font (with
// bounding boxes and dates left alone), and compiles each back. For every
// table it gives "fields" (its attributes; hmtx/vmtx metrics as [advance,
// side bearing] lists in glyph order, post names as stored) and "compiled"
// (hex). The input is {"tables": [[tag, hex], ...]} or {"font": path, "tags":
// [...]} to read the tables of a font file.
inline constexpr const char* kFontToolsTablesScript = R"PY(
import sys, json
from fontTools.ttLib import TTFont, newTable

spec = json.load(open(sys.argv[1]))
if 'font' in spec:
    font = TTFont(spec['font'], recalcBBoxes=False, recalcTimestamp=False)
    items = [(tag, None) for tag in spec['tags']]
else:
    font = TTFont(recalcBBoxes=False, recalcTimestamp=False)
    items = spec['tables']

def plain(v):
    if isinstance(v, (bool, int, float, str)) or v is None:
        return v
    if isinstance(v, bytes):
        return v.decode('latin-1')
    if isinstance(v, (list, tuple)):
        return [plain(x) for x in v]
    if hasattr(v, '__dict__'):
        return {k: plain(x) for k, x in vars(v).items()}
    return str(v)

out = {}
for tag, hexdata in items:
    if hexdata is None:
        t = font[tag]
    else:
        t = newTable(tag)
        font[tag] = t
        t.decompile(bytes.fromhex(hexdata), font)
        if tag == 'maxp':
            font.setGlyphOrder(['g%d' % i for i in range(t.numGlyphs)])
    fields = {}
    if tag in ('hmtx', 'vmtx'):
        fields['metrics'] = [list(t.metrics[n]) for n in font.getGlyphOrder()]
    elif tag == 'loca':
        fields['locations'] = list(t.locations)
    elif tag == 'post':
        fields = {k: plain(v) for k, v in vars(t).items()
                  if k not in ('glyphOrder', 'mapping', 'extraNames', 'tableTag')}
        if t.formatType == 2.0:
            order = list(t.glyphOrder) if getattr(t, 'glyphOrder', None) else font.getGlyphOrder()
            if hexdata is not None:
                font.setGlyphOrder(order)
            fields['names'] = [t.mapping.get(n, n) for n in order]
    else:
        fields = {k: plain(v) for k, v in vars(t).items() if k != 'tableTag'}
    entry = {'fields': fields}
    if hexdata is not None:
        entry['compiled'] = t.compile(font).hex()
    out[tag] = entry
print(json.dumps(out))
)PY";

inline QJsonObject FontToolsTables(const QList<QPair<QString, QByteArray>>& aTables) {
    QJsonArray tables;
    for (const auto& [tag, bytes] : aTables)
        tables.append(QJsonArray{tag, QString::fromLatin1(bytes.toHex())});
    return RunPythonJson(QString::fromLatin1(kFontToolsTablesScript),
                         QJsonObject{{"tables", tables}});
}

inline QJsonObject FontToolsFontTables(const QString& aFontFile, const QStringList& aTags) {
    return RunPythonJson(
        QString::fromLatin1(kFontToolsTablesScript),
        QJsonObject{{"font", aFontFile}, {"tags", QJsonArray::fromStringList(aTags)}});
}

}  // namespace qm::test
