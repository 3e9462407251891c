/*
 * Runs font files through outside programs and turns their exit codes and output into reports that
 * tests can compare. Plain fonts go to ots-sanitize and a fontTools script; web fonts are also
 * decoded with woff2_decompress and compared with their source font; shaping is left to hb-shape.
 * The two Python scripts answer on standard output in forms the C++ below takes apart, JSON for
 * the one and a flag line followed by result lines for the other, so a script and its reader must
 * change together.
 */
#include "support/ExportedFontChecks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include "support/ExternalTools.h"
#include "support/TestData.h"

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

// Everything the web fonts must promise, checked with fontTools on the input
// sfnt, our .woff and .woff2, and woff2_decompress's output.
const char* const kWebFontScript = R"(
import sys
from fontTools.ttLib import TTFont
sfnt, woff, woff2, decoded = sys.argv[1:5]
src = TTFont(sfnt)
def glyph_form(font, name):
    g = font['glyf'][name]
    form = {'n': g.numberOfContours}
    if g.numberOfContours == 0:
        return form
    form['box'] = (g.xMin, g.yMin, g.xMax, g.yMax)
    form['program'] = g.program.getBytecode() if hasattr(g, 'program') else b''
    if g.isComposite():
        form['components'] = [(c.glyphName, c.x, c.y, c.flags & ~0x0400, getattr(c, 'transform', None) is not None and [list(r) for r in c.transform]) for c in g.components]
    else:
        form['ends'] = list(g.endPtsOfContours)
        form['points'] = list(g.coordinates)
        form['on'] = [f & 1 for f in g.flags]
    return form
problems = []
def same_glyphs(font, label):
    for name in src.getGlyphOrder():
        if glyph_form(src, name) != glyph_form(font, name):
            problems.append('%s glyph %s: %r != %r' % (label, name, glyph_form(src, name), glyph_form(font, name)))
            return
# WOFF 1.0: every table byte for byte.
w1 = TTFont(woff)
assert w1.flavor == 'woff'
for tag in src.reader.keys():
    if w1.reader[tag] != src.reader[tag]:
        problems.append('woff table ' + tag)
if sorted(w1.reader.keys()) != sorted(src.reader.keys()):
    problems.append('woff table set')
# WOFF2 as decoded by woff2_decompress and by fontTools.
dec = TTFont(decoded)
w2 = TTFont(woff2)
assert w2.flavor == 'woff2'
if sorted(dec.reader.keys()) != sorted(src.reader.keys()):
    problems.append('woff2 table set %r' % sorted(dec.reader.keys()))
for tag in src.reader.keys():
    if tag in ('glyf', 'loca', 'head'):
        continue
    if dec.reader[tag] != src.reader[tag]:
        problems.append('decoded table ' + tag)
    if w2.reader[tag] != src.reader[tag]:
        problems.append('woff2 table ' + tag)
total = int.from_bytes(open(woff2, 'rb').read()[16:20], 'big')
if total != len(open(decoded, 'rb').read()):
    problems.append('woff2 totalSfntSize %d, decoded %d' % (total, len(open(decoded, 'rb').read())))
# Decoders take glyf's length from the directory: it must be the rebuilt one.
for tag in ('glyf', 'loca'):
    if tag in src and w2.reader.tables[tag].origLength != dec.reader.tables[tag].length:
        problems.append('woff2 %s origLength %d, decoded %d' % (tag, w2.reader.tables[tag].origLength, dec.reader.tables[tag].length))
h_src, h_dec = bytearray(src.reader['head']), bytearray(dec.reader['head'])
flags = int.from_bytes(h_dec[16:18], 'big')
print((flags >> 11) & 1)
h_dec[16:18] = (flags & ~0x0800 | int.from_bytes(h_src[16:18], 'big') & 0x0800).to_bytes(2, 'big')
h_src[8:12] = h_dec[8:12] = b'\0\0\0\0'
if h_src != h_dec:
    problems.append('decoded head')
if 'glyf' in src:
    same_glyphs(dec, 'decoded')
    same_glyphs(w2, 'woff2')
print('\n'.join(problems) or 'same')
)";

}  // namespace

// The two tools judge independently: a font that ots-sanitize rejects still goes to fontTools, so
// one report can carry both complaints.
TExportedFontReport CheckExportedFont(const QString& aFontFile) {
    TExportedFontReport report;
    const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {aFontFile});
    // The exit code is added so that a tool that fails without a word still leaves a text that is
    // not empty, since empty means accepted.
    if (ots.ExitCode != 0)
        report.Ots = QString::fromUtf8(ots.StdErr + ots.StdOut).trimmed() +
                     QStringLiteral(" (exit %1)").arg(ots.ExitCode);
    const ProcessResult python = RunPython(QString::fromLatin1(kCheckScript), {aFontFile});
    // Errors fontTools raises on the font are caught in the script and arrive in the JSON with
    // exit code 0. This branch is for a script that could not do its work at all, such as a failed
    // import, and leaves the tags, sum and mismatches at their defaults.
    if (python.ExitCode != 0) {
        report.FontTools = QString::fromUtf8(python.StdErr);
        return report;
    }
    const QJsonObject object = QJsonDocument::fromJson(python.StdOut).object();
    report.FontTools = object.value(QLatin1String("fonttools")).toString();
    for (const QJsonValue& tag : object.value(QLatin1String("tags")).toArray())
        report.Tags << tag.toString();
    // The sum can reach 0xFFFFFFFF, which does not fit an int; a double holds each 32-bit value
    // exactly. The script pads the file with zeros to whole words, so 10 bytes count as 3 words.
    report.WordSum = uint32_t(object.value(QLatin1String("sum")).toDouble());
    for (const QJsonValue& name : object.value(QLatin1String("lsb")).toArray())
        report.LsbMismatches << name.toString();
    return report;
}

// Problems are collected and not returned at the first one, so a single run shows them all. Only a
// failed decode ends the checks early, because the later ones need the decoded font.
TWebFontReport CheckWebFonts(const QString& aSfnt, const QString& aWoff, const QString& aWoff2) {
    TWebFontReport report;
    QStringList problems;
    const QString scratch = TempDir();
    for (const QString& file : {aWoff, aWoff2}) {
        // The second argument is where the tool writes its cleaned font. Both rounds use the same
        // path, since just the exit code and the messages matter here.
        const ProcessResult ots =
            RunProcess(QStringLiteral("ots-sanitize"), {file, scratch + QStringLiteral("/ots")});
        if (ots.ExitCode != 0)
            problems
                << QStringLiteral("ots-sanitize %1: %2").arg(file, QString::fromUtf8(ots.StdErr));
    }
    // woff2_decompress writes beside its input.
    const QString copy = scratch + QStringLiteral("/decode.woff2");
    QFile::copy(aWoff2, copy);
    const ProcessResult decode = RunProcess(QStringLiteral("woff2_decompress"), {copy});
    // The decoder takes no output name: it replaces the extension of its input with .ttf.
    const QString decoded = scratch + QStringLiteral("/decode.ttf");
    if (decode.ExitCode != 0) {
        problems << QStringLiteral("woff2_decompress: ") + QString::fromUtf8(decode.StdErr);
        report.Problems = problems.join(QLatin1Char('\n'));
        return report;
    }
    // The decoded font is judged on its own, as accepting the compressed file says nothing about
    // what this other decoder makes of it.
    const ProcessResult ots =
        RunProcess(QStringLiteral("ots-sanitize"), {decoded, decoded + QStringLiteral(".ots")});
    if (ots.ExitCode != 0)
        problems << QStringLiteral("ots-sanitize on the decoded font: ") +
                        QString::fromUtf8(ots.StdErr);
    // The script unpacks its arguments by position, so this order has to match: source, WOFF,
    // WOFF2, decoded font.
    const ProcessResult python =
        RunPython(QString::fromLatin1(kWebFontScript), {aSfnt, aWoff, aWoff2, decoded});
    // The first line is head flags bit 11 as 0 or 1; after it comes either the one word "same" or
    // a line per problem.
    const QStringList lines = QString::fromUtf8(python.StdOut).trimmed().split(QLatin1Char('\n'));
    // A failed assertion or an exception in the script gives a non-zero exit code, and its
    // traceback on standard error is then the problem text. The line count guards the access to
    // the first line.
    if (python.ExitCode != 0 || lines.size() < 2) {
        problems << QString::fromUtf8(python.StdErr);
    } else {
        // The script prints the bit before it copies the source font's bit over it for the
        // comparison of the head tables, so this shows what the decoder really left there.
        report.HeadBit11 = lines[0] == QLatin1String("1");
        if (lines.mid(1) != QStringList{QStringLiteral("same")}) problems << lines.mid(1);
    }
    report.Problems = problems.join(QLatin1Char('\n'));
    return report;
}

// The three options strip names, positions and clusters from the output, which leaves bare glyph
// numbers between bars.
std::vector<int> ShapeGlyphIds(const QString& aFontFile, const QString& aText) {
    const ProcessResult shaped =
        RunProcess(QStringLiteral("hb-shape"),
                   {QStringLiteral("--no-glyph-names"), QStringLiteral("--no-positions"),
                    QStringLiteral("--no-clusters"), aFontFile, aText});
    std::vector<int> ids;
    if (shaped.ExitCode != 0) return ids;
    // "[3|5]"
    const QString text = QString::fromUtf8(shaped.StdOut).trimmed();
    // Cuts off the brackets and splits at the bars: "[3|5]" has 5 characters, the 3 from index 1
    // are "3|5", and the result is 3 and 5.
    for (const QString& part : text.mid(1, text.size() - 2).split(QLatin1Char('|')))
        ids.push_back(part.toInt());
    return ids;
}

}  // namespace qm::test
