// Variable fonts written back: Inter and Karla imported with their variation
// tables and exported as variable fonts. fontTools decodes every table, its
// instancer makes the original's glyphs of the written font at the named
// instances and at other locations, OTS accepts the font, and the shaper
// places a text at those locations as it places it with the original.
#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QStringList>

#include "fontdata/FontException.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/tables/TableTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"

namespace qm::test {
namespace {

const QString kInter = QStringLiteral("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf");
const QString kKarla = QStringLiteral("/usr/share/fonts/truetype/karla-variable/Karla[wght].ttf");
const QString kText = QStringLiteral("AaBbgjQR&%015@ÅéŒœfiß→");

// Both fonts instanced at each location ("tag=value,..."); for every
// character of the text the glyph each maps it to, compared point by point
// (composites resolved) and by advance. Prints one line per difference beyond
// the tolerance, and "tables" with the tags of the written font first.
const char kCompare[] = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer
from fontTools import subset
original, written, text = sys.argv[1], sys.argv[2], sys.argv[3]
def cut(path):
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.layout_features = []
    font = TTFont(path)
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    return font
font = TTFont(written)
if 'gvar' in font:
    variations = font['gvar'].variations
    for name in font.getGlyphOrder():
        variations.get(name)
print('tables', ' '.join(t for t in ('fvar', 'avar', 'STAT', 'gvar', 'MVAR') if t in font))
def glyphs(path, location):
    f = instancer.instantiateVariableFont(cut(path), location)
    cmap = f.getBestCmap()
    glyf = f['glyf']
    result = {}
    for ch in text:
        name = cmap.get(ord(ch))
        if name is None:
            continue
        coords, ends, flags = glyf[name].getCoordinates(glyf)
        result[ch] = (f['hmtx'][name][0], list(coords), list(ends))
    return result
count = {}
base = TTFont(original)
gvar = base['gvar'].variations
cmap = base.getBestCmap()
for ch in text:
    name = cmap.get(ord(ch))
    count[ch] = len(gvar.get(name, [])) if name else 0
for loc in sys.argv[4:]:
    location = {k: float(v) for k, v in (p.split('=') for p in loc.split(','))}
    a, b = glyphs(original, location), glyphs(written, location)
    for ch in a:
        if ch not in b:
            print('missing', loc, ch)
            continue
        (wa, ca, ea), (wb, cb, eb) = a[ch], b[ch]
        if wa != wb:
            print('advance', loc, ch, wa, wb)
        if ea != eb or len(ca) != len(cb):
            print('structure', loc, ch)
            continue
        tolerance = 1.0 + count[ch]
        worst = max([0] + [max(abs(p[0] - q[0]), abs(p[1] - q[1])) for p, q in zip(ca, cb)])
        if worst > tolerance:
            print('points', loc, ch, worst, tolerance)
)PY";

QStringList Locations(const TFontContainer& aFont, int32_t aRandomCount) {
    QStringList result;
    const TVariationAxes& axes = aFont.VariationAxes();
    auto pair = [](const TVariationAxis* aAxis, double aValue) {
        return QStringLiteral("%1=%2")
            .arg(QString::fromLatin1(aAxis->AxisTag.ToByteArray()))
            .arg(aValue);
    };
    for (const TVarInstance* instance : aFont.VarInstances()) {
        if (!instance->Include()) continue;
        QStringList pairs;
        for (const TVariationAxis* axis : axes)
            if (axis->axisUsed)
                pairs << pair(axis, axis->DesignSpaceToUser(
                                        instance->Coordinates().Items(axis->LocationIndex())));
        result << pairs.join(u',');
    }
    QRandomGenerator random(5501);
    for (int32_t i = 0; i < aRandomCount; ++i) {
        QStringList pairs;
        for (const TVariationAxis* axis : axes)
            if (axis->axisUsed)
                pairs << pair(axis, axis->minValue + random.bounded(1000) / 1000.0 *
                                                         (axis->maxValue - axis->minValue));
        result << pairs.join(u',');
    }
    return result;
}

// "advance@x,y" of every glyph hb-shape places for the text at the location.
// Ligatures stay off: they come from GSUB, which the layout reader does not
// take from every font (Karla's is left out), and are not what varies here.
QStringList Shaped(const QString& aFont, const QString& aLocation) {
    const ProcessResult result =
        RunProcess(QStringLiteral("hb-shape"),
                   {QStringLiteral("--no-glyph-names"), QStringLiteral("--no-clusters"),
                    QStringLiteral("--features=-liga"), QStringLiteral("--variations=") + aLocation,
                    aFont, kText});
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    QStringList positions;
    for (QString glyph :
         QString::fromUtf8(result.StdOut).trimmed().remove(u'[').remove(u']').split(u'|'))
        positions << glyph.mid(glyph.indexOf(u'@') >= 0 ? glyph.indexOf(u'@')
                                                        : glyph.indexOf(u'+'));
    return positions;
}

class VariableFontExportTest : public TExporterTest,
                               public ::testing::WithParamInterface<const QString*> {};

TEST_P(VariableFontExportTest, WrittenBackAsAVariableFont) {
    QM_REQUIRE_FILE(*GetParam());
    auto font = std::make_unique<TFontContainer>();
    {
        TOpenTypeImporter importer(font.get());
        importer.ImportFromFile(*GetParam());
    }
    const QStringList locations = Locations(*font, 3);
    fOptions.ExportVar = evVariable;
    fOptions.AutoCalcs = {};
    const QString path = QDir(TempDir()).filePath(QStringLiteral("variable.ttf"));
    TWarningWatch watch;
    TOpenTypeExporter exporter(font.get(), &fOptions);
    exporter.ExportToFile(path);
    // Every layout lookup is read and written: nothing is left out or lost.
    const QStringList warnings = watch.Take();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();

    const TExportedFontReport report = CheckExportedFont(path);
    EXPECT_EQ(report.Ots, QString());
    EXPECT_EQ(report.FontTools, QString());
    EXPECT_TRUE(report.Tags.contains(u"fvar") && report.Tags.contains(u"gvar") &&
                report.Tags.contains(u"STAT"))
        << report.Tags.join(u' ').toStdString();

    QStringList arguments{*GetParam(), path, kText};
    arguments += locations;
    const ProcessResult compared = RunPython(QString::fromLatin1(kCompare), arguments);
    ASSERT_EQ(compared.ExitCode, 0) << compared.StdErr.toStdString();
    const QStringList lines = QString::fromUtf8(compared.StdOut).trimmed().split(u'\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(u"tables fvar")) << lines[0].toStdString();
    EXPECT_EQ(lines.mid(1), QStringList()) << lines.join(u'\n').toStdString();

    for (const QString& location : locations)
        EXPECT_EQ(Shaped(path, location), Shaped(*GetParam(), location)) << location.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fonts, VariableFontExportTest, ::testing::Values(&kInter, &kKarla),
                         [](const ::testing::TestParamInfo<const QString*>& aInfo) {
                             return std::string(aInfo.param == &kInter ? "Inter" : "Karla");
                         });

}  // namespace
}  // namespace qm::test
