// The layout features of imported fonts: the GPOS pair kerning of a whole font
// compared with the values fontTools finds, and a legacy kern table turned
// into a pair lookup under the kern feature unless the font kerns in GPOS.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>
#include <tuple>

#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "fontio/tables/TableTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureArray.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// The first test reads this installed font, so the lookup count and kerning it expects depend on
// that file. The other tests build their small font with the script below and depend on no
// installed font.
const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// "pairs": per glyph pair of the names given, the summed first-glyph XAdvance
// of the kern feature's pair lookups as a shaper applies them. "build": a small
// font with a kern table, whose pairs come back as fontTools reads them.
constexpr const char* kScript = R"PY(
import sys, json
from fontTools.ttLib import TTFont, newTable
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
spec = json.load(open(sys.argv[1]))
if spec['mode'] == 'pairs':
    font = TTFont(spec['font'])
    gpos = font['GPOS'].table
    used = sorted({i for r in gpos.FeatureList.FeatureRecord if r.FeatureTag == 'kern'
                   for i in r.Feature.LookupListIndex})
    def subtables(lookup):
        for st in lookup.SubTable:
            yield st.ExtSubTable if lookup.LookupType == 9 else st
    def value(st, left, right):
        if left not in st.Coverage.glyphs: return None
        if st.Format == 1:
            ps = st.PairSet[st.Coverage.glyphs.index(left)]
            for rec in ps.PairValueRecord:
                if rec.SecondGlyph == right:
                    return getattr(rec.Value1, 'XAdvance', 0) if rec.Value1 else 0
            return None
        c1 = st.ClassDef1.classDefs.get(left, 0)
        c2 = st.ClassDef2.classDefs.get(right, 0)
        v = st.Class1Record[c1].Class2Record[c2].Value1
        return getattr(v, 'XAdvance', 0) if v else 0
    result = []
    for left in spec['names']:
        for right in spec['names']:
            total = 0
            for i in used:
                lookup = gpos.LookupList.Lookup[i]
                for st in subtables(lookup):
                    if (st.LookupType if lookup.LookupType == 9 else lookup.LookupType) != 2: break
                    v = value(st, left, right)
                    if v is not None:
                        total += v
                        break
            result.append([font.getGlyphID(left), font.getGlyphID(right), total])
    print(json.dumps({'pairs': result}))
else:
    names = ['.notdef', 'A', 'V', 'T', 'o']
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: 'A', 0x56: 'V', 0x54: 'T', 0x6F: 'o'})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((400, 0)); pen.closePath()
    fb.setupGlyf({n: pen.glyph() for n in names})
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Kern Test', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    kern = newTable('kern')
    kern.version = 0
    from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
    sub = KernTable_format_0()
    sub.version, sub.format, sub.coverage, sub.tupleIndex = 0, 0, 1, 0
    sub.kernTable = {('A', 'V'): -80, ('T', 'o'): -60, ('V', 'A'): -75, ('o', 'T'): 15}
    kern.kernTables = [sub]
    fb.font['kern'] = kern
    if spec.get('gpos'):
        from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
        addOpenTypeFeaturesFromString(fb.font, 'feature kern { pos A V -40; } kern;')
    fb.save(spec['out'])
    back = TTFont(spec['out'])
    pairs = [[back.getGlyphID(l), back.getGlyphID(r), v]
             for (l, r), v in back['kern'].kernTables[0].kernTable.items()]
    print(json.dumps({'pairs': pairs}))
)PY";

using TPairs = std::set<std::tuple<int, int, int>>;

// Turns the script's [left, right, value] rows into a set, so two answers compare equal whatever
// order the pairs come in. Equal rows collapse into one and an answer without "pairs" gives an
// empty set, which is why the tests assert the size before they rely on the content.
TPairs PairsOf(const QJsonObject& aAnswer) {
    TPairs pairs;
    for (const QJsonValue& v : aAnswer["pairs"].toArray()) {
        const QJsonArray p = v.toArray();
        pairs.insert({p[0].toInt(), p[1].toInt(), p[2].toInt()});
    }
    return pairs;
}

// The pair lookups the kern feature of any script uses, each once.
std::vector<TGPOSPairLookup*> KernPairLookups(TOpenTypeFeatureSet& aSet) {
    // The array is a local working view. The lookups handed back are used after it is gone, so
    // they are good only as long as the feature set they were found in.
    TOpenTypeFeatureArray array(&aSet);
    array.Update();
    array.RemoveGSUB();
    array.RemoveAllFeaturesExcept(TOpenTypeFeatureTagRec("kern").Signature);
    // The cast below is unchecked and rests on this filter: once the other GPOS kinds are gone,
    // each entry left is taken to be a pair lookup.
    array.RemoveAllGPOSLookupsExcept(TLookupKind::PairAdjustment);
    // Several scripts or languages can name the same lookup. Left in twice, it would be summed
    // twice by KernValue, so a pair of -40 would read as -80, and the lookup counts the tests
    // assert would be off.
    array.RemoveDuplicateLookups();
    std::vector<TGPOSPairLookup*> lookups;
    for (const TOpenTypeFeatureArrayEntry& entry : array.Entries())
        lookups.push_back(static_cast<TGPOSPairLookup*>(entry.Lookup));
    return lookups;
}

// The first glyph's XAdvance for the glyph pair: per lookup the first pair
// that holds both glyphs, summed over the lookups.
int KernValue(TFontContainer& aFont, const std::vector<TGPOSPairLookup*>& aLookups, int aLeft,
              int aRight) {
    // The indexes are glyph IDs as fontTools gives them, so the comparison also relies on the
    // importer keeping the font's glyph order.
    const TGlyphContainer* left = aFont.Items(aLeft);
    const TGlyphContainer* right = aFont.Items(aRight);
    int total = 0;
    for (TGPOSPairLookup* lookup : aLookups) {
        // Set by the first pair that matches, to leave the subtable loop as well. Within one
        // lookup an earlier subtable hides the later ones, so a single pair of -100 in front of a
        // class pair of -50 gives -100, not -150.
        bool found = false;
        for (TAbstractFeatureSetLookupSub* s : lookup->SubTables()) {
            for (TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(s)->Items()) {
                // A pair that lacks one of its classes can match nothing, and the calls below
                // would go through a null pointer.
                if (pair->ClassFirst() == nullptr || pair->ClassSecond() == nullptr) continue;
                if (!pair->ClassFirst()->ContainsGlyph(left) ||
                    !pair->ClassSecond()->ContainsGlyph(right))
                    continue;
                total += pair->LayersFirst().DefaultValue().XAdvance;
                // A match ends the lookup even if its value is 0, since an explicit zero is how a
                // font exempts a pair from a later class rule. The script keeps the same
                // distinction by returning None for no match and 0 for a match without kerning.
                found = true;
                break;
            }
            if (found) break;
        }
    }
    // Stays 0 when no lookup holds the pair, the same total the script reports for it, so unkerned
    // pairs can be compared too.
    return total;
}

TEST(OpenTypeImporterLayoutTest, DejaVuSansKerningAgreesWithFontTools) {
    QM_REQUIRE_FILE(QString::fromLatin1(kDejaVuSans));
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TFontContainer font;
    // Must exist before the import runs, so that the warnings raised during it are the ones Take
    // returns.
    TWarningWatch watch;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(QString::fromLatin1(kDejaVuSans));
    EXPECT_EQ(watch.Take(), QStringList()) << "every table of the font is read as it is";

    const std::vector<TGPOSPairLookup*> lookups = KernPairLookups(font.FeatureSet());
    // Asserted before the values, because a lookup missing or listed twice would otherwise show up
    // as many wrong sums.
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(font.FeatureSet().Lookups().FindByName(QStringLiteral("KerningFromKernTable")),
              nullptr)
        << "the kern table gives way to the font's GPOS kerning";
    const QJsonArray names{"A", "V", "T", "o",     "L",      "Y",          "a",
                           "P", "W", "y", "comma", "period", "quoteright", "F"};
    const TPairs expected = PairsOf(
        RunPythonJson(kScript, {{"mode", "pairs"}, {"font", kDejaVuSans}, {"names", names}}));
    // The 14 names give 14 * 14 = 196 ordered pairs. Fewer would mean that two names share a glyph
    // ID and their rows collapsed in the set.
    ASSERT_EQ(expected.size(), size_t(names.size() * names.size()));
    int kerned = 0;
    for (const auto& [left, right, value] : expected) {
        EXPECT_EQ(KernValue(font, lookups, left, right), value)
            << font.Items(left)->Name().toStdString() << " "
            << font.Items(right)->Name().toStdString();
        if (value != 0) ++kerned;
    }
    // Guards against an empty success: if both sides found no kerning, the loop above would
    // compare 0 with 0 throughout and pass.
    EXPECT_GT(kerned, 20);
}

TEST(OpenTypeImporterLayoutTest, AKernTableBecomesThePairLookupOfTheKernFeature) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString file = TempDir() + QStringLiteral("/kern-table.ttf");
    const TPairs expected = PairsOf(RunPythonJson(kScript, {{"mode", "build"}, {"out", file}}));
    ASSERT_EQ(expected.size(), 4u);

    TFontContainer font;
    TWarningWatch watch;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(file);
    EXPECT_EQ(watch.Take(), QStringList());
    EXPECT_TRUE(importer.LegacyKern());

    TOpenTypeFeatureSet& set = font.FeatureSet();
    TOpenTypeFeature* feature =
        set.FindFeature(TOpenTypeScriptTag("latn"), TOpenTypeLanguageTag(uint32_t(0)),
                        TOpenTypeFeatureTagRec("kern"));
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(feature->Name(), QStringLiteral("KerningFromKernTable"));
    ASSERT_EQ(feature->Lookups().Count(), 1);
    // Unlike in KernPairLookups, nothing has filtered the kind here, so the cast is checked.
    auto* lookup = dynamic_cast<TGPOSPairLookup*>(feature->Lookups().Items(0));
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->Name(), QStringLiteral("KerningFromKernTable"));
    TPairs ours;
    // A pair of the kern table names two single glyphs, so one index per class is enough to
    // identify it. With the glyph order .notdef, A, V, T, o, the pair A V -80 has to come back as
    // (1, 2, -80) and o T 15 as (4, 3, 15).
    for (TAbstractFeatureSetLookupSub* s : lookup->SubTables())
        for (TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(s)->Items())
            ours.insert({pair->ClassFirst()->PrimaryGlyphIndex(),
                         pair->ClassSecond()->PrimaryGlyphIndex(),
                         int(pair->LayersFirst().DefaultValue().XAdvance)});
    EXPECT_EQ(ours, expected);
}

TEST(OpenTypeImporterLayoutTest, TheFontsOwnGPOSKerningWinsOverItsKernTable) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString file = TempDir() + QStringLiteral("/kern-table-and-gpos.ttf");
    // Run for the file it writes; its answer lists the kern table's pairs, which must not win
    // here.
    RunPythonJson(kScript, {{"mode", "build"}, {"out", file}, {"gpos", true}});

    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(file);
    // True although no lookup was made from the table, so this flag alone does not tell that
    // KerningFromKernTable exists.
    EXPECT_TRUE(importer.LegacyKern());
    EXPECT_EQ(font.FeatureSet().Lookups().FindByName(QStringLiteral("KerningFromKernTable")),
              nullptr);
    const std::vector<TGPOSPairLookup*> lookups = KernPairLookups(font.FeatureSet());
    ASSERT_EQ(lookups.size(), 1u);
    // The two sources disagree on purpose: -80 would mean the kern table won, and -120 that both
    // were applied.
    EXPECT_EQ(KernValue(font, lookups, 1, 2), -40);  // A V
    EXPECT_EQ(KernValue(font, lookups, 3, 4), 0);    // T o: only in the kern table
}

// Where hb-shape draws each glyph of aText, and where the pen ends. The
// shaper splits a kern table's value between the two glyphs (advance and
// offset) and puts a GPOS value on the first advance: the glyphs land alike.
std::vector<int> DrawnPositions(const QString& aFontFile, const QString& aText) {
    const ProcessResult shaped = RunProcess(
        QStringLiteral("hb-shape"), {QStringLiteral("--output-format=json"), aFontFile, aText});
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
    // failed run the result is just {0}, so two failed runs would compare equal and this line is
    // what reports them.
    EXPECT_EQ(shaped.ExitCode, 0) << shaped.StdErr.toStdString();
    std::vector<int> positions;
    int pen = 0;
    for (const QJsonValue& glyph : QJsonDocument::fromJson(shaped.StdOut).array()) {
        // The offset shifts the drawn glyph but not the pen. For A V -80 a kern table gives A an
        // advance of 460 and V an offset of -40, so V lands at 460 - 40 = 420; GPOS gives A an
        // advance of 420 and V no offset, again 420.
        positions.push_back(pen + glyph.toObject()["dx"].toInt());
        pen += glyph.toObject()["ax"].toInt();
    }
    // The end position adds one number to those of the glyphs, so a wrong advance on the last
    // glyph is noticed as well.
    positions.push_back(pen);
    return positions;
}

// Written again, the kerning of a kern table travels as GPOS: the shaper kerns
// the written font exactly as it kerns the original.
TEST(OpenTypeImporterLayoutTest, AnImportedKernTableShapesAlikeWhenWrittenAgain) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QString original = TempDir() + QStringLiteral("/kern-only.ttf");
    RunPythonJson(kScript, {{"mode", "build"}, {"out", original}});
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(original);
    // The options Save gives a generated font.
    TCustomTTFExportOptions options;
    options.IncludeHinting = tsvNever;
    options.IncludeGlyphNames = gnsRelease;
    options.AutoCalcs = {eacMetrics};
    options.ExportVar = evSingleInstance;
    const QString written = TempDir() + QStringLiteral("/kern-only-written.ttf");
    TOpenTypeExporter(&font, &options).ExportToFile(written);
    const ProcessResult tables = RunPython(
        "import sys\nfrom fontTools.ttLib import TTFont\n"
        "gpos = TTFont(sys.argv[1])['GPOS'].table\n"
        "print(' '.join(sorted({r.FeatureTag for r in gpos.FeatureList.FeatureRecord})))",
        {written});
    // The tags are joined, so a further GPOS feature in the written font would fail this too.
    // Without a GPOS table the script stops with an error, the output is empty and its error text
    // is shown.
    EXPECT_EQ(QString::fromUtf8(tables.StdOut).trimmed(), "kern") << tables.StdErr.toStdString();

    // A V -80, T o -60, V A -75, o T +15; A T has no pair.
    EXPECT_EQ(DrawnPositions(original, "AV"), (std::vector<int>{0, 500 - 80, 1000 - 80}))
        << "the original is kerned";
    // AVATo chains the pairs, so that a middle glyph is kerned on both sides: the glyphs start at
    // 0, 420, 845, 1345 and 1785, and the pen ends at 2285.
    for (const char* text : {"AV", "To", "VA", "oT", "AT", "AVATo"})
        EXPECT_EQ(DrawnPositions(written, text), DrawnPositions(original, text)) << text;
}

}  // namespace
}  // namespace qm::test
