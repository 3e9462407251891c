#include "support/ExportedFontChecks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include "support/ExternalTools.h"

namespace qm::test {

namespace {

// Every table decompiled and dumped as XML; the word sum over the whole file;
// lsb against xMin for glyphs with contours (the writers set head flags bit 1).
const char* const kCheckScript = R"PY(
import io, json, struct, sys
from fontTools.ttLib import TTFont
path = sys.argv[1]
data = open(path, 'rb').read()
report = {'fonttools': '', 'tags': [], 'sum': 0, 'lsb': []}
words = data + b'\0' * (-len(data) % 4)
report['sum'] = sum(struct.unpack('>%dI' % (len(words) // 4), words)) & 0xFFFFFFFF
try:
    font = TTFont(path, lazy=False)
    report['tags'] = list(font.reader.keys())
    for tag in font.keys():
        font[tag]
    font.saveXML(io.StringIO())
    if 'glyf' in font:
        glyf = font['glyf']
        for name in font.getGlyphOrder():
            glyph = glyf[name]
            if glyph.numberOfContours > 0 and font['hmtx'][name][1] != glyph.xMin:
                report['lsb'].append(name)
except Exception as e:
    report['fonttools'] = '%s: %s' % (type(e).__name__, e)
print(json.dumps(report))
)PY";

}  // namespace

TExportedFontReport CheckExportedFont(const QString& aFontFile) {
    TExportedFontReport report;
    const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {aFontFile});
    if (ots.ExitCode != 0)
        report.Ots = QString::fromUtf8(ots.StdErr + ots.StdOut).trimmed() +
                     QStringLiteral(" (exit %1)").arg(ots.ExitCode);
    const ProcessResult python = RunPython(QString::fromLatin1(kCheckScript), {aFontFile});
    if (python.ExitCode != 0) {
        report.FontTools = QString::fromUtf8(python.StdErr);
        return report;
    }
    const QJsonObject object = QJsonDocument::fromJson(python.StdOut).object();
    report.FontTools = object.value(QLatin1String("fonttools")).toString();
    for (const QJsonValue& tag : object.value(QLatin1String("tags")).toArray())
        report.Tags << tag.toString();
    report.WordSum = uint32_t(object.value(QLatin1String("sum")).toDouble());
    for (const QJsonValue& name : object.value(QLatin1String("lsb")).toArray())
        report.LsbMismatches << name.toString();
    return report;
}

std::vector<int> ShapeGlyphIds(const QString& aFontFile, const QString& aText) {
    const ProcessResult shaped =
        RunProcess(QStringLiteral("hb-shape"),
                   {QStringLiteral("--no-glyph-names"), QStringLiteral("--no-positions"),
                    QStringLiteral("--no-clusters"), aFontFile, aText});
    std::vector<int> ids;
    if (shaped.ExitCode != 0) return ids;
    // "[3|5]"
    const QString text = QString::fromUtf8(shaped.StdOut).trimmed();
    for (const QString& part : text.mid(1, text.size() - 2).split(QLatin1Char('|')))
        ids.push_back(part.toInt());
    return ids;
}

}  // namespace qm::test
