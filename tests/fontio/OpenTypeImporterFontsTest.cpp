// Whole TrueType fonts imported and compared with what fontTools reads from the
// same files: glyph order and names, every point with its on-curve flag and the
// contour ends, composite members, advance widths, the character map, the
// family and style names, the master's name and the PANOSE weight. Then the
// same fonts written back as TrueType with their components kept: fontTools
// finds the original's glyphs in the written font point for point, component
// for component, with the same advances and character map, and OTS accepts it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <iterator>
#include <latch>
#include <map>
#include <thread>
#include <vector>

#include "core/PerformanceManager.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/CharacterList.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"
#include "support/ExportedFontChecks.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

// Prints the differences between the imported font (JSON on standard input)
// and the font file as fontTools reads it.
const char kOracle[] = R"PY(
import json, re, sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
ours = json.load(sys.stdin)
order = font.getGlyphOrder()
glyf = font['glyf']
hmtx = font['hmtx']
problems = []
def problem(text):
    if len(problems) < 20: problems.append(text)
count = 0
if len(ours['glyphs']) != len(order):
    problem('glyph count %d, fontTools %d' % (len(ours['glyphs']), len(order)))
for gid, (name, g) in enumerate(zip(order, ours['glyphs'])):
    count += 1
    # fontTools makes duplicate post names unique with "#n"; the names as stored count.
    stored = re.sub(r'#[0-9]+$', '', name)
    if g['name'] != stored:
        problem('glyph %d name %r, fontTools %r' % (gid, g['name'], name))
    if g['aw'] != hmtx[name][0]:
        problem('glyph %d advance %r, fontTools %r' % (gid, g['aw'], hmtx[name][0]))
    gl = glyf[name]
    if gl.isComposite():
        comps = []
        for c in gl.components:
            t = getattr(c, 'transform', [[1, 0], [0, 1]])
            comps.append([font.getGlyphID(c.glyphName), c.x, c.y,
                          t[0][0], t[0][1], t[1][0], t[1][1]])
        if len(comps) != len(g['components']):
            problem('glyph %d components %r, fontTools %r' % (gid, g['components'], comps))
        for a, b in zip(g['components'], comps):
            if a[0] != b[0] or any(abs(x - y) > 1e-4 for x, y in zip(a[1:], b[1:])):
                problem('glyph %d component %r, fontTools %r' % (gid, a, b))
        if g['points']:
            problem('glyph %d has contours beside components' % gid)
    else:
        coords, ends, flags = gl.getCoordinates(glyf)
        theirs = [[x, y, int(f & 1)] for (x, y), f in zip(coords, flags)]
        if theirs != g['points']:
            problem('glyph %d points differ' % gid)
        if list(ends) != g['ends']:
            problem('glyph %d contour ends %r, fontTools %r' % (gid, g['ends'], list(ends)))
cmap = {}
for table in font['cmap'].tables:
    if (table.platformID, table.platEncID) in ((3, 1), (3, 10)):
        for code, name in table.cmap.items():
            gid = font.getGlyphID(name)
            if gid != 0: cmap.setdefault(code, gid)
mac = font['cmap'].getcmap(1, 0)
if mac is not None:
    for code, name in mac.cmap.items():
        gid = font.getGlyphID(name)
        if code in (0, 8, 9, 13, 29) and gid != 0: cmap.setdefault(code, gid)
ourcmap = {int(k): v for k, v in ours['cmap'].items()}
if ourcmap != cmap:
    extra = sorted(set(ourcmap.items()) - set(cmap.items()))[:5]
    missing = sorted(set(cmap.items()) - set(ourcmap.items()))[:5]
    problem('cmap: extra %r missing %r' % (extra, missing))
def name_of(i):
    n = font['name'].getName(i, 3, 1, 0x409)
    return str(n) if n is not None else ''
expected = {str(i): name_of(i) for i in (3, 4, 5, 6)}
# Without typographic names the family and style become the font's own names.
expected['16'] = name_of(16) or name_of(1)
expected['17'] = name_of(17) or name_of(2)
expected['1'] = name_of(1) if name_of(16) else ''
expected['2'] = name_of(2) if name_of(17) else ''
for k, v in expected.items():
    if ours['names'].get(k, '') != v:
        problem('name %s %r, fontTools %r' % (k, ours['names'].get(k, ''), v))
# The master of a static font is named after its style.
if ours['master'] != expected['17']:
    problem('master %r, fontTools style %r' % (ours['master'], expected['17']))
# A text family's PANOSE weight follows its weight class.
os2 = font['OS/2']
weight = os2.panose.bWeight
if os2.panose.bFamilyType in (2, 3, 4):
    weight = min(11, max(2, (os2.usWeightClass + 50) // 100 + 1))
if ours['panoseWeight'] != weight:
    problem('PANOSE weight %d, from weight class %d' % (ours['panoseWeight'], weight))
print(json.dumps({'glyphs': count, 'mappings': len(cmap), 'problems': problems}))
)PY";

// Turns the imported font into the JSON that kOracle reads on standard input. The oracle pairs
// glyphs by position with fontTools' glyph order, so the array must follow the container's own
// order, in which index i stands for glyph ID i. The keys "name", "aw", "points", "ends" and
// "components" are spelled the same in the script and have to change together with it.
QJsonObject Describe(TFontContainer& aFont) {
    QJsonArray glyphs;
    for (TGlyphContainer* glyph : aFont) {
        QJsonObject g;
        g["name"] = glyph->Name();
        g["aw"] = glyph->DefaultMetrics()->ValueAW();
        QJsonArray points, ends, components;
        // Runs on over all contours of the glyph, since contour ends in a glyf record are indices
        // into one shared point list: contours of 4 and 3 points give the ends 3 and 6.
        int32_t count = 0;
        const TOutlineElements& elements = glyph->MainOutline()->Elements();
        // Whatever is not a path is cast to a component below. A glyph's paths and components land
        // in separate arrays, so the oracle can report contours that stand beside components.
        for (qsizetype e = 0; e < elements.Count(); ++e) {
            TOutlineElement* element = elements.Items(e);
            if (element->ElementType() == etPath) {
                const TContour& contour = *static_cast<TOutlinePath*>(element)->Contour();
                for (const TTrueTypePoint* p : contour) {
                    // The flag goes out as a number because the oracle builds its triples with
                    // int(f & 1). Points are compared exactly, without the tolerance that
                    // component values get.
                    points.append(QJsonArray{p->Coordinate.X, p->Coordinate.Y, p->OnCurve ? 1 : 0});
                    ++count;
                }
                ends.append(count - 1);
            } else {
                const TCompositeMember& m =
                    *static_cast<TOutlineComponent*>(element)->CompositeMember();
                // The order must match the oracle's list: glyph ID, x, y, then the 2x2 transform
                // row by row. An unscaled member gives 1, 0, 0, 1 at the end. The ID is compared
                // exactly, the rest within 1e-4. A member without a glyph gets -1, which equals no
                // glyph ID and so shows up as a problem instead of crashing here.
                components.append(QJsonArray{m.Glyph() != nullptr ? m.Glyph()->GlyphIndex() : -1,
                                             m.offsetX, m.offsetY, m.xScale, m.scale01, m.scale10,
                                             m.yScale});
            }
        }
        g["points"] = points;
        g["ends"] = ends;
        g["components"] = components;
        glyphs.append(g);
    }
    QJsonObject cmap;
    // JSON keys are strings, so the code point is written in decimal ("65" for A) and the oracle
    // turns it back with int(). Each character is expected to have a glyph; it is dereferenced
    // unchecked.
    for (TCharacterContainer* character : aFont.Characters())
        cmap[QString::number(character->Codepoint())] = character->Glyph()->GlyphIndex();
    QJsonObject names;
    // The same eight IDs as in the oracle's expected table. IDs 1 and 2 should come out empty when
    // the file has no typographic names, because its family and style are then found under 16 and
    // 17.
    for (int32_t id : {1, 2, 3, 4, 5, 6, 16, 17})
        names[QString::number(id)] = aFont.GetSingleNameListByNameID(id)->DefaultName();
    return {{"glyphs", glyphs},
            {"cmap", cmap},
            {"names", names},
            {"master", aFont.FontMasters().DefaultMaster()->Name()},
            {"panoseWeight", aFont.GetDefaultVarInstance()->Panose().Weight}};
}

// Shared by the three parameterized suites below, so a font added here has to meet all their
// conditions: a glyf table, at least one composite that takes its metrics from a component, and at
// least four simple glyphs left waiting after a deferred import, the second of them with a contour
// to delete a point from.
const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                              "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                              "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                              "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                              "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"};

// The parameter is the path of the font file; the tests keep no state between fonts.
class OpenTypeImporterFontsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OpenTypeImporterFontsTest, AgreesWithFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString file = QString::fromLatin1(GetParam());
    QM_REQUIRE_FILE(file);
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    // The names as the post table stores them.
    importer.SetFixGlyphNames(fgnNever);
    importer.ImportFromFile(file);
    ASSERT_GT(font.Count(), 0);
    // Composites that take their metrics from their first component follow it
    // through base(); their outlines must still be the file's (checked below).
    qsizetype following = 0;
    // Both the left side and the width must follow the base for a glyph to count. The check after
    // the loop makes sure the font really exercises this case, so the outline comparison covers
    // such composites too.
    for (TGlyphContainer* glyph : font)
        if (glyph->DefaultMetrics()->UseBaseLeft() && glyph->DefaultMetrics()->UseBaseWidth())
            ++following;
    EXPECT_GT(following, 0);

    // The font's path becomes sys.argv[1] and the description goes to standard input. The script
    // reports differences in its JSON answer, not through its exit code.
    const ProcessResult result =
        RunPython(kOracle, {file}, QJsonDocument(Describe(font)).toJson(QJsonDocument::Compact));
    // Checked before parsing: a script that stopped on an exception prints no JSON, and the empty
    // object parsed from that would give zero counts and an empty problem list, hiding the real
    // error text.
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(result.StdOut).object();
    // The script's loop ends with the shorter of the two glyph lists, so this count also shows
    // that no imported glyph was left uncompared.
    EXPECT_EQ(answer["glyphs"].toInt(), font.Count());
    EXPECT_GT(answer["mappings"].toInt(), 0);
    const QJsonArray problems = answer["problems"].toArray();
    // One failure per difference; the script stops collecting at 20, which keeps a badly broken
    // import readable.
    for (const QJsonValue& p : problems)
        ADD_FAILURE() << p.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fonts, OpenTypeImporterFontsTest, ::testing::ValuesIn(kFonts));

// Simple glyphs wait as their glyf records until first needed. Whatever the
// import itself asks of them (types, counts, point boxes for the side bearings)
// must equal what the built outlines answer: a font imported that way and one
// whose outlines were all built during the import are written byte for byte
// the same, with the same warnings on the way.
class DeferredOutlinesTest : public ::testing::TestWithParam<const char*> {
protected:
    // Created once before the suite's first font and released after its last, so the fonts
    // imported by the tests live entirely within it. Resetting it here ends its life at a known
    // point instead of during static destruction.
    static void SetUpTestSuite() { sFontData = std::make_unique<TGlobalFontDataScope>(); }
    static void TearDownTestSuite() { sFontData.reset(); }
    static std::unique_ptr<TGlobalFontDataScope> sFontData;

    // The container sits behind a pointer, so its address stays the same when the result is moved
    // out of Import. Waiting is the count directly after the import, before a test touches an
    // outline.
    struct TImported {
        std::unique_ptr<TFontContainer> Font = std::make_unique<TFontContainer>();
        QStringList Warnings;
        qsizetype Waiting = 0;
    };
    // Imports the file with outlines either deferred or built at once; everything else is the same
    // for both. The importer lives only for this call, so its warnings are copied out before it
    // goes.
    static TImported Import(const QString& aFile, bool aDefer) {
        TImported result;
        TOpenTypeImporter importer(result.Font.get());
        importer.SetDeferOutlines(aDefer);
        importer.ImportFromFile(aFile);
        result.Warnings = importer.Warnings();
        // Asks only RecordWaits(), because reading the elements here would build the very outlines
        // being counted.
        for (TGlyphContainer* glyph : *result.Font)
            if (glyph->MainOutline()->RecordWaits()) ++result.Waiting;
        return result;
    }
    // Exports to memory so that two fonts can be compared byte for byte. Hinting and glyph names
    // are included, which brings differences in instructions and names into the comparison as
    // well.
    static QByteArray Written(TFontContainer& aFont) {
        TCustomTTFExportOptions options;
        options.IncludeHinting = tsvAlways;
        options.IncludeGlyphNames = gnsRelease;
        TOpenTypeExporter exporter(&aFont, &options);
        // Both exports get the same fixed time. With the real clock, two exports run one after the
        // other could carry different timestamps and differ although their glyphs agree.
        exporter.SetClock([] { return TDateTime(45000.5); });
        TMemoryStream stream;
        exporter.ExportToStream(stream);
        return stream.Bytes();
    }
    // Every point of every glyph's main outline, with its on-curve flag and
    // the contour ends, and the point box.
    static QList<double> Points(TFontContainer& aFont) {
        QList<double> values;
        for (TGlyphContainer* glyph : aFont) {
            TOutlineBase* outline = glyph->MainOutline();
            for (const TContour* contour : outline->Elements().OutlineContours()) {
                for (const TTrueTypePoint* p : *contour)
                    values << p->Coordinate.X << p->Coordinate.Y << (p->OnCurve ? 1 : 0);
                // Marks the end of a contour with a value far outside any TrueType coordinate.
                // Without it, contours of 3 and 4 points would look like 4 and 3 over the same
                // points; with three values per point the first marker stands after 9 values in
                // one case and after 12 in the other.
                values << -1e9;
            }
            // Added for glyphs without contours too, so an empty glyph still takes five places in
            // the list.
            const TDoubleRect box = outline->BoundingBox();
            values << box.Left << box.Top << box.Right << box.Bottom
                   << outline->SizeOfInstructions();
        }
        return values;
    }
};

std::unique_ptr<TGlobalFontDataScope> DeferredOutlinesTest::sFontData;

TEST_P(DeferredOutlinesTest, FontIsWrittenAsWithOutlinesBuiltAtOnce) {
    const QString file = QString::fromLatin1(GetParam());
    QM_REQUIRE_FILE(file);
    TImported deferred = Import(file, true);
    TImported built = Import(file, false);
    // Nearly every simple glyph is still waiting after the import (the bases
    // of composites were built for their boxes); none when built at once.
    qsizetype simple = 0;
    // Counted in the font built at once, so that the reference number doesn't depend on the
    // deferred path under test.
    for (TGlyphContainer* glyph : *built.Font)
        if (glyph->MainOutline()->GlyphType() == gtSimple) ++simple;
    // Multiplies before dividing, as these are integers: 3004 simple glyphs give 24032 / 10 =
    // 2403, and more than that must wait. Written as 8 / 10 first, the bound would be 0.
    EXPECT_GT(deferred.Waiting, simple * 8 / 10);
    EXPECT_EQ(built.Waiting, 0);
    EXPECT_EQ(deferred.Warnings, built.Warnings);
    // What a waiting outline answers without being built.
    for (qsizetype i = 0; i < deferred.Font->Count(); ++i) {
        // Both fonts come from the same file, so index i names the same glyph in each.
        TOutlineBase* waiting = deferred.Font->Items(i)->MainOutline();
        // Glyphs built during the import have no record left to answer from; the byte comparison
        // at the end covers them.
        if (!waiting->RecordWaits()) continue;
        TOutlineBase* reference = built.Font->Items(i)->MainOutline();
        SCOPED_TRACE(deferred.Font->Items(i)->Name().toStdString());
        EXPECT_EQ(waiting->GlyphType(), reference->GlyphType());
        EXPECT_EQ(waiting->NumberOfContours(), reference->NumberOfContours());
        EXPECT_EQ(waiting->NumberOfPoints(), reference->NumberOfPoints());
        EXPECT_EQ(waiting->NumberOfComponentDepth(), reference->NumberOfComponentDepth());
        EXPECT_EQ(waiting->Components().size(), reference->Components().size());
        EXPECT_EQ(waiting->HasOutlines(), reference->HasOutlines());
        const TDoubleRect box = waiting->BoundingBox();
        const TDoubleRect expected = reference->BoundingBox();
        // Compared as lists so that a failure prints all four sides at once.
        EXPECT_EQ(QList<double>({box.Left, box.Top, box.Right, box.Bottom}),
                  QList<double>({expected.Left, expected.Top, expected.Right, expected.Bottom}));
        // Has to stay the last check of the round: it shows that none of the questions above built
        // the outline. Had one done so, the answers would have come from the elements and proved
        // nothing about the record.
        ASSERT_TRUE(waiting->RecordWaits());
    }
    // Comes after the loop because writing may read the outlines, and the loop needs them still
    // waiting.
    EXPECT_EQ(Written(*deferred.Font), Written(*built.Font));
}

// The first access may come from any thread: the generation thread and the
// window read glyphs at once. Threads asking for every glyph's elements of one
// font at the same time build each outline once, as the import would have.
TEST_P(DeferredOutlinesTest, ThreadsBuildingTheSameOutlinesAtOnceBuildEachOnce) {
    const QString file = QString::fromLatin1(GetParam());
    QM_REQUIRE_FILE(file);
    TImported deferred = Import(file, true);
    TImported built = Import(file, false);
    constexpr int kThreads = 4;
    // Sized before the threads start, with one slot for each. A thread writes only its own slot,
    // so the totals need no lock and the vector never reallocates under a running thread.
    std::vector<qsizetype> points(kThreads);
    // Holds every thread until all four have arrived. Otherwise the first could build much of the
    // font before the last one exists, and few accesses would meet.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing t. The rest is
    // captured by reference and outlives the threads, which are joined below.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread starts elsewhere, so that first accesses meet.
            const qsizetype count = deferred.Font->Count();
            // Each thread still visits every glyph once, wrapping round at the end. With 1000
            // glyphs the four start at 0, 250, 500 and 750, so each soon runs into glyphs another
            // has begun with.
            for (qsizetype k = 0; k < count; ++k) {
                const TOutlineBase* outline =
                    deferred.Font->Items((k + t * count / kThreads) % count)->MainOutline();
                // Called for its effect, the result is dropped: the first access builds the
                // outline from its record.
                outline->Elements();
                // Read straight after the access, so a thread that was handed a half-built outline
                // would add a wrong number and end with a different total.
                points[size_t(t)] += outline->NumberOfPoints();
            }
        });
    // All threads must be done before the checks below read the font and the totals.
    for (std::thread& thread : threads)
        thread.join();
    for (TGlyphContainer* glyph : *deferred.Font)
        EXPECT_FALSE(glyph->MainOutline()->RecordWaits());
    // Equal totals alone could hide an outline built wrongly or twice in the same way for all
    // threads; this compares the contents with an import that never deferred.
    EXPECT_EQ(Points(*deferred.Font), Points(*built.Font));
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(points[size_t(t)], points[0]) << "thread " << t;
}

// Editing a glyph whose outline was never read builds it first: the edit
// applies to the glyph's real points and is announced like any other.
TEST_P(DeferredOutlinesTest, EditingAWaitingGlyphChangesItsRealOutline) {
    const QString file = QString::fromLatin1(GetParam());
    QM_REQUIRE_FILE(file);
    TImported deferred = Import(file, true);
    TImported built = Import(file, false);
    // Counts the waiting glyphs met so far and also chooses the edit, so four different glyphs
    // each get a different one.
    int32_t edited = 0;
    for (qsizetype i = 0; i < deferred.Font->Count() && edited < 4; ++i) {
        TGlyphContainer* glyph = deferred.Font->Items(i);
        if (!glyph->MainOutline()->RecordWaits()) continue;
        SCOPED_TRACE(glyph->Name().toStdString());
        int announced = 0;
        // Keeps the handler already installed and passes each call on to it, so that counting the
        // announcements doesn't cut off whoever listened before.
        const std::function<void(TOutlineBase*)> layerHears = glyph->MainOutline()->OnChange;
        glyph->MainOutline()->OnChange = [&](TOutlineBase* aSender) {
            ++announced;
            if (layerHears) layerHears(aSender);
        };
        TOutlineBase* reference = built.Font->Items(i)->MainOutline();
        // The value before the increment selects the case: the first waiting glyph is moved, the
        // second loses a point, the third its hinting, and the fourth, with value 3, reaches
        // default and is cleared.
        switch (edited++) {
            case 0:
                glyph->MainOutline()->MoveOutline(7, -3);
                reference->MoveOutline(7, -3);
                break;
            case 1:
                // Elements() builds the outline, then the first point of its first contour goes.
                // The contour is edited directly here, so Changed() follows by hand, on the
                // reference just as on the edited glyph.
                glyph->MainOutline()->Elements().OutlineContours().Items(0)->Delete(0);
                glyph->MainOutline()->Changed();
                reference->Elements().OutlineContours().Items(0)->Delete(0);
                reference->Changed();
                break;
            case 2:
                // Building the record later must not bring its instructions back.
                glyph->MainOutline()->RemoveHintingData();
                reference->RemoveHintingData();
                break;
            default:
                // Clearing must also end the waiting. If the record stayed behind, a later access
                // could bring the removed points back.
                glyph->MainOutline()->Clear();
                reference->Clear();
                break;
        }
        EXPECT_GT(announced, 0);
        // The counting handler refers to variables of this round of the loop, so it must be gone
        // before the round ends; a later change would otherwise call into dead locals.
        glyph->MainOutline()->OnChange = layerHears;
        // Asked before the counts and boxes, so that it reports what the edit itself did and not
        // what a later question may have caused.
        EXPECT_FALSE(glyph->MainOutline()->RecordWaits());
        EXPECT_EQ(glyph->MainOutline()->NumberOfPoints(), reference->NumberOfPoints());
        EXPECT_EQ(glyph->MainOutline()->NumberOfContours(), reference->NumberOfContours());
        EXPECT_EQ(glyph->MainOutline()->GlyphType(), reference->GlyphType());
        const TDoubleRect ink = glyph->MainOutline()->BoundingBoxInk();
        const TDoubleRect referenceInk = reference->BoundingBoxInk();
        EXPECT_EQ(QList<double>({ink.Left, ink.Top, ink.Right, ink.Bottom}),
                  QList<double>({referenceInk.Left, referenceInk.Top, referenceInk.Right,
                                 referenceInk.Bottom}));
        EXPECT_EQ(glyph->MainOutline()->Instructions(), reference->Instructions());
    }
    // Fails when the font had fewer than four waiting glyphs, in which case some of the edits
    // would have been skipped unnoticed.
    EXPECT_EQ(edited, 4);
    // Goes over the whole font, so it also catches an edit that reached a neighbouring glyph or a
    // glyph that builds wrongly after the edits.
    EXPECT_EQ(Points(*deferred.Font), Points(*built.Font));
}

INSTANTIATE_TEST_SUITE_P(Fonts, DeferredOutlinesTest, ::testing::ValuesIn(kFonts));

// Prints the differences between the original font (first argument) and the
// written one (second), glyph by glyph in glyph order.
const char kRoundTripOracle[] = R"PY(
import json, sys
from fontTools.ttLib import TTFont
original, written = TTFont(sys.argv[1]), TTFont(sys.argv[2])
problems = []
def problem(text):
    if len(problems) < 20: problems.append(text)
a_order, b_order = original.getGlyphOrder(), written.getGlyphOrder()
if len(a_order) != len(b_order):
    problem('glyph count %d, written %d' % (len(a_order), len(b_order)))
def form(font, name):
    glyf = font['glyf']
    g = glyf[name]
    # A composite of empty glyphs only (the no-break space over the space) is
    # written as the empty glyph it draws.
    if g.isComposite() and all(glyf[c.glyphName].numberOfContours == 0 for c in g.components):
        return ('simple', [], [], [])
    if g.isComposite():
        # Rounding and the offset flags (0x0004, 0x0800, 0x1000) change rendering.
        return ('composite', [(font.getGlyphID(c.glyphName), c.x, c.y,
                               getattr(c, 'transform', None), c.flags & 0x1804)
                              for c in g.components])
    coords, ends, flags = g.getCoordinates(glyf)
    return ('simple', list(coords), list(ends), [f & 1 for f in flags])
for gid, (a, b) in enumerate(zip(a_order, b_order)):
    if form(original, a) != form(written, b):
        problem('glyph %d (%s): %r, written %r' % (gid, a, form(original, a), form(written, b)))
    if original['hmtx'][a][0] != written['hmtx'][b][0]:
        problem('glyph %d advance %d, written %d' % (gid, original['hmtx'][a][0], written['hmtx'][b][0]))
def mappings(font, mac_controls):
    result = {}
    for table in font['cmap'].tables:
        if (table.platformID, table.platEncID) in ((3, 1), (3, 10)):
            for code, name in table.cmap.items():
                gid = font.getGlyphID(name)
                if gid != 0: result.setdefault(code, gid)
    # The Macintosh subtable's control codes join the character map on import.
    mac = font['cmap'].getcmap(1, 0)
    if mac_controls and mac is not None:
        for code, name in mac.cmap.items():
            gid = font.getGlyphID(name)
            if code in (0, 8, 9, 13, 29) and gid != 0: result.setdefault(code, gid)
    return result
a_map, b_map = mappings(original, True), mappings(written, False)
if a_map != b_map:
    extra = sorted(set(b_map.items()) - set(a_map.items()))[:5]
    missing = sorted(set(a_map.items()) - set(b_map.items()))[:5]
    problem('cmap: extra %r missing %r' % (extra, missing))
composites = sum(1 for n in b_order if written['glyf'][n].isComposite())
print(json.dumps({'glyphs': len(b_order), 'composites': composites, 'problems': problems}))
)PY";

class OpenTypeImporterRoundTripTest : public ::testing::TestWithParam<const char*> {
protected:
    // One scope for all fonts of the suite, alive before the first import and until after the last
    // export.
    static void SetUpTestSuite() { sFontData = std::make_unique<TGlobalFontDataScope>(); }
    static void TearDownTestSuite() { sFontData.reset(); }
    static std::unique_ptr<TGlobalFontDataScope> sFontData;
};

std::unique_ptr<TGlobalFontDataScope> OpenTypeImporterRoundTripTest::sFontData;

TEST_P(OpenTypeImporterRoundTripTest, WrittenFontHoldsTheSameGlyphs) {
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString file = QString::fromLatin1(GetParam());
    QM_REQUIRE_FILE(file);
    TFontContainer font;
    // Glyph names keep the importer's default treatment here, unlike in the comparison with
    // fontTools above: kRoundTripOracle pairs glyphs by index and never compares their names.
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(file);

    TExportSettingsGuard settings;
    // These three settings bear on what the oracle compares. Flattened components would turn
    // composites into simple glyphs, and leaving out or adding glyphs would change the count and
    // shift the glyph IDs that components and character map are checked by.
    settings->FontExportFlattenComponents = false;
    settings->FontExportExcludeUnusedGlyphs = false;
    settings->FontExportForceNotdef = false;
    TCustomTTFExportOptions options;
    // The oracle looks at outlines, components, advances and mappings, not at instructions, so the
    // font is written without them.
    options.IncludeHinting = tsvNever;
    options.IncludeGlyphNames = gnsRelease;
    const QString written = QDir(TempDir()).filePath(QFileInfo(file).fileName());
    TOpenTypeExporter exporter(&font, &options);
    exporter.ExportToFile(written);

    // Checks the written file by itself first; an empty string means the tool had no complaint.
    // The comparison with the original follows separately.
    const TExportedFontReport report = CheckExportedFont(written);
    EXPECT_EQ(report.Ots, QString());
    EXPECT_EQ(report.FontTools, QString());
    EXPECT_TRUE(report.LsbMismatches.isEmpty()) << report.LsbMismatches.join(',').toStdString();

    // The order matters: the script takes the first path as the original and labels the second as
    // written in its messages.
    const ProcessResult result = RunPython(kRoundTripOracle, {file, written});
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(result.StdOut).object();
    EXPECT_EQ(answer["glyphs"].toInt(), font.Count());
    // A font written without a single composite would leave the keeping of components untested.
    EXPECT_GT(answer["composites"].toInt(), 0);
    for (const QJsonValue& p : answer["problems"].toArray())
        ADD_FAILURE() << p.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fonts, OpenTypeImporterRoundTripTest, ::testing::ValuesIn(kFonts));

// A font whose sfnt version is the tag 'true', made as older Macintosh fonts
// are (tools/make_true_font.py: names and character map of the Macintosh and
// Unicode platforms only), is read as any TrueType font: its names are those
// fontTools reads.
TEST(OpenTypeImporterTrueTag, NamesAreReadAsInAnyTrueTypeFont) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Removes the folder and the font in it when destroyed, so it has to live until the import
    // below has read the file.
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("true.ttf"));
    const ProcessResult made =
        RunProcess(PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tools/make_true_font.py"), path});
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
    // Prints six lines in a fixed order: the sfnt version, the names 1, 2, 4 and 6, and the sorted
    // code points on one line. The indices into expected below rely on that order.
    const ProcessResult read = RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
print(font.sfntVersion)
for nameID in (1, 2, 4, 6):
    print(font['name'].getDebugName(nameID))
print(' '.join(str(code) for code in sorted(font.getBestCmap())))
)"),
                                         {path});
    ASSERT_EQ(read.ExitCode, 0) << read.StdErr.toStdString();
    // Trimming drops the final line break, which would otherwise add an empty seventh entry.
    const QStringList expected = QString::fromUtf8(read.StdOut).trimmed().split(u'\n');
    ASSERT_EQ(expected.size(), 6);
    // Makes sure the generated font really has the tag under test; with an ordinary version number
    // the rest would pass without showing anything about 'true'.
    ASSERT_EQ(expected[0], QStringLiteral("true"));

    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(path);
    EXPECT_EQ(importer.Version().Major, 1);
    TVarInstance* instance = font.GetDefaultVarInstance();
    ASSERT_NE(instance, nullptr);
    // Name IDs 1 and 2 become the font's family and style names.
    EXPECT_EQ(font.GlobalMetrics().FontName().DefaultName(), expected[1]);
    EXPECT_EQ(instance->StyleName().DefaultName(), expected[2]);
    EXPECT_EQ(instance->NameFullFontName().DefaultName(), expected[3]);
    EXPECT_EQ(instance->NamePostScript().DefaultName(), expected[4]);
    QStringList codes;
    // The codes are not sorted here, so the comparison also requires the character list to run in
    // ascending order, as the script prints them.
    for (const TCharacterContainer* character : font.Characters())
        codes << QString::number(character->Codepoint());
    EXPECT_EQ(codes.join(u' '), expected[5]);
    // The names and mappings could be right with no outlines read at all; one glyph with points
    // shows that the glyphs came in too.
    EXPECT_GT(font.Items(2)->MainOutline()->NumberOfPoints(), 0);
}

// The road's steps run inside the timers named after them: every table load,
// every CFF charstring, the three layout tables and the steps at the road's
// end, each started once per run of its step and paused again.
TEST(OpenTypeImporterTimers, TheRoadsStepsRunInsideTheirTimers) {
    const QString file =
        QStringLiteral("/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf");
    QM_REQUIRE_FILE(file);
    // Holds a timer's name once for every time it goes from stopped to running, in order, while
    // open holds how many starts are not yet matched by a stop. Both are declared outside the
    // block below because the watch's callback writes to them.
    QStringList started;
    std::map<QString, int> open;
    TFontContainer font;
    {
        const TPerformanceTimerWatch watch([&](const QString& aTimer, bool aStarted) {
            // Only the outermost start is recorded: start, start, stop, stop gives one entry,
            // while start, stop, start, stop gives two.
            if (aStarted && open[aTimer]++ == 0) started << aTimer;
            if (!aStarted) --open[aTimer];
        });
        TOpenTypeImporter importer(&font);
        importer.SetThreads(1);  // the watch sees the calling thread only
        importer.SetAllowNonZeroOffset(true);
        importer.ImportFromFile(file);
    }
    // A timer never paused ends above 0, one paused more often than started ends below it; either
    // fails here.
    for (const auto& [timer, count] : open)
        EXPECT_EQ(count, 0) << timer.toStdString() << " was left running";
    // Gives the place of the first start, or -1 for a timer that never ran, which is why "at least
    // 0" means it ran. The whole name has to match, unlike in the filter below, which accepts a
    // part of it.
    const auto position = [&](const char* aTimer) {
        return started.indexOf(QString::fromLatin1(aTimer));
    };
    // The font's 13 tables but the glyph order fontTools adds.
    EXPECT_EQ(started.filter(QStringLiteral("NewFontTable.LoadFromStream ")).size(), 12);
    EXPECT_GE(position("NewFontTable.LoadFromStream TTableHead"), 0);
    EXPECT_GE(position("NewFontTable.LoadFromStream TTableCFF"), 0);
    EXPECT_GE(position("TFontOutlines.RetrieveOutlinesFromCFFTable"), 0);
    // Listed in the order in which the steps must first start; the loop below compares each with
    // the one before it.
    const char* const road[] = {"TOpenTypeImporter.ImportOpenTypeFeatures GDEF",
                                "TOpenTypeImporter.ImportOpenTypeFeatures GSUB",
                                "TOpenTypeImporter.ImportOpenTypeFeatures GPOS",
                                "TOpenTypeImporter fFontContainer.SetUseMetricsExpressions",
                                "TOpenTypeImporter More1",
                                "TOpenTypeImporter More2",
                                "TOpenTypeImporter fFontContainer.ProcessFontMasters"};
    for (size_t i = 0; i < std::size(road); ++i) {
        // Needed beside the order check: a missing step has position -1, and any later step would
        // still count as coming after it.
        EXPECT_GE(position(road[i]), 0) << road[i];
        if (i > 0) {
            EXPECT_GT(position(road[i]), position(road[i - 1])) << road[i];
        }
    }
}

}  // namespace
}  // namespace qm::test
