/*
 * Hands glyph sets and font files to fontTools in a Python child process and brings back font
 * bytes or font-wide numbers to compare with the program's own. Both scripts are kept here as text
 * and run through RunPython: a glyph set travels as JSON on standard input, a font file as raw
 * bytes, and the answer comes back on standard output. FillFontContainer runs no Python; it puts
 * the same glyph set into the glyph model, in the same order, so that both forms can be measured
 * side by side. Nothing is kept between calls.
 */
#include "support/FontToolsOracle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "support/ExternalTools.h"

namespace qm::test {

namespace {

// Reads the glyph set as JSON from standard input and writes the font's bytes.
const char* kBuildScript = R"PY(
import io, json, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent, GlyphCoordinates
from fontTools.ttLib.tables import ttProgram

data = json.load(sys.stdin)
glyphs = data["glyphs"]
order = [g["name"] for g in glyphs]
fb = FontBuilder(data["upm"], isTTF=True)
fb.setupGlyphOrder(order)
cmap = {}
for g in glyphs:
    for cp in g["codepoints"]:
        cmap[cp] = g["name"]
fb.setupCharacterMap(cmap)
built = {}
for g in glyphs:
    glyph = Glyph()
    if g["components"]:
        glyph.numberOfContours = -1
        glyph.components = []
        for c in g["components"]:
            comp = GlyphComponent()
            comp.glyphName = order[c["glyph"]]
            comp.x, comp.y = c["x"], c["y"]
            comp.flags = 0
            glyph.components.append(comp)
    elif g["contours"]:
        coords, flags, ends = [], [], []
        for contour in g["contours"]:
            for x, y, on in contour:
                coords.append((x, y))
                flags.append(1 if on else 0)
            ends.append(len(coords) - 1)
        glyph.numberOfContours = len(ends)
        glyph.coordinates = GlyphCoordinates(coords)
        glyph.flags = bytearray(flags)
        glyph.endPtsOfContours = ends
        glyph.program = ttProgram.Program()
        glyph.program.fromBytecode(b"")
    else:
        glyph.numberOfContours = 0
    built[g["name"]] = glyph
fb.setupGlyf(built)
glyf = fb.font["glyf"]
metrics = {}
for g in glyphs:
    glyph = glyf[g["name"]]
    lsb = 0
    if glyph.numberOfContours != 0:
        glyph.recalcBounds(glyf)
        lsb = glyph.xMin
    metrics[g["name"]] = (g["advance"], lsb)
fb.setupHorizontalMetrics(metrics)
fb.setupHorizontalHeader(ascent=int(data["upm"] * 0.8), descent=-int(data["upm"] * 0.2))
fb.setupNameTable({"familyName": "Oracle", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
out = io.BytesIO()
fb.save(out)
sys.stdout.buffer.write(out.getvalue())
)PY";

// Reads a font from standard input and prints stored and recomputed values.
const char* kRecalcScript = R"PY(
import io, json, sys
from fontTools.ttLib import TTFont

font = TTFont(io.BytesIO(sys.stdin.buffer.read()))

def values(font):
    v = {}
    head = font["head"]
    v.update(xMin=head.xMin, yMin=head.yMin, xMax=head.xMax, yMax=head.yMax)
    if "hhea" in font:
        h = font["hhea"]
        v.update(advanceWidthMax=h.advanceWidthMax, minLeftSideBearing=h.minLeftSideBearing,
                 minRightSideBearing=h.minRightSideBearing, xMaxExtent=h.xMaxExtent)
    m = font["maxp"]
    v["numGlyphs"] = m.numGlyphs
    if m.tableVersion == 0x00010000:
        v.update(maxPoints=m.maxPoints, maxContours=m.maxContours,
                 maxCompositePoints=m.maxCompositePoints,
                 maxCompositeContours=m.maxCompositeContours,
                 maxComponentElements=m.maxComponentElements,
                 maxComponentDepth=m.maxComponentDepth)
    if "OS/2" in font:
        o = font["OS/2"]
        v.update(xAvgCharWidth=o.xAvgCharWidth, usFirstCharIndex=o.usFirstCharIndex,
                 usLastCharIndex=o.usLastCharIndex)
    return v

stored = values(font)
if "glyf" in font:
    glyf = font["glyf"]
    box = None
    for name in font.getGlyphOrder():
        g = glyf[name]
        if g.numberOfContours == 0:
            continue
        g.recalcBounds(glyf)
        b = (g.xMin, g.yMin, g.xMax, g.yMax)
        box = b if box is None else (min(box[0], b[0]), min(box[1], b[1]),
                                     max(box[2], b[2]), max(box[3], b[3]))
    head = font["head"]
    head.xMin, head.yMin, head.xMax, head.yMax = box if box else (0, 0, 0, 0)
font["maxp"].recalc(font)
if "hhea" in font:
    font["hhea"].recalc(font)
if "OS/2" in font:
    font["OS/2"].recalcAvgCharWidth(font)
    font["OS/2"].updateFirstAndLastCharIndex(font)
print(json.dumps({"stored": stored, "recalculated": values(font)}))
)PY";

// Starts from the struct's defaults of -1 and overwrites only what the script printed. A font
// without an OS/2 table therefore keeps -1 in xAvgCharWidth both as stored and as recomputed, and
// the two sets still compare equal there. The keys must match those in the script's values()
// function.
TFontWideValues ValuesFromJson(const QJsonObject& aObject) {
    TFontWideValues v;
    auto get = [&aObject](const char* aKey, int32_t& aField) {
        const QJsonValue value = aObject.value(QLatin1String(aKey));
        // A missing key yields an undefined value, which is no number, so the field keeps its -1.
        // toInt gives 0 for a number with a fraction, so the script has to print whole numbers.
        if (value.isDouble()) aField = int32_t(value.toInt());
    };
    get("xMin", v.xMin);
    get("yMin", v.yMin);
    get("xMax", v.xMax);
    get("yMax", v.yMax);
    get("advanceWidthMax", v.advanceWidthMax);
    get("minLeftSideBearing", v.minLeftSideBearing);
    get("minRightSideBearing", v.minRightSideBearing);
    get("xMaxExtent", v.xMaxExtent);
    get("numGlyphs", v.numGlyphs);
    get("maxPoints", v.maxPoints);
    get("maxContours", v.maxContours);
    get("maxCompositePoints", v.maxCompositePoints);
    get("maxCompositeContours", v.maxCompositeContours);
    get("maxComponentElements", v.maxComponentElements);
    get("maxComponentDepth", v.maxComponentDepth);
    get("xAvgCharWidth", v.xAvgCharWidth);
    get("usFirstCharIndex", v.usFirstCharIndex);
    get("usLastCharIndex", v.usLastCharIndex);
    return v;
}

}  // namespace

// Turns the set into one JSON object whose keys the build script looks up by name, so both sides
// must change together. The array's order becomes the font's glyph order: entry i is glyph i,
// which is what component indices refer to. Names must be unique, because the script keeps
// outlines and metrics in dictionaries keyed by name.
QByteArray BuildFontWithFontTools(const std::vector<TOracleGlyph>& aGlyphs, int32_t aUnitsPerEm) {
    QJsonArray glyphs;
    for (const TOracleGlyph& glyph : aGlyphs) {
        QJsonArray contours;
        for (const auto& contour : glyph.Contours) {
            // Each point becomes a triple [x, y, on]. The script strings the contours' points
            // together and derives the end points itself: contours of 4 and 3 points end at
            // indices 3 and 6.
            QJsonArray points;
            for (const TOraclePoint& p : contour)
                points.append(QJsonArray{p.X, p.Y, p.On});
            contours.append(points);
        }
        // The script looks at components first. An entry with both components and contours would
        // become a composite without its contours, while FillFontContainer would add both, so an
        // entry must use only one of them.
        QJsonArray components;
        for (const TOracleComponent& c : glyph.Components)
            components.append(
                QJsonObject{{"glyph", int(c.Glyph)}, {"x", c.OffsetX}, {"y", c.OffsetY}});
        // The script fills one map from code point to name, so a code point listed by two glyphs
        // goes to the later one. An empty list leaves the glyph unmapped.
        QJsonArray codepoints;
        for (int32_t cp : glyph.Codepoints)
            codepoints.append(cp);
        glyphs.append(QJsonObject{{"name", glyph.Name},
                                  {"contours", contours},
                                  {"components", components},
                                  {"advance", glyph.AdvanceWidth},
                                  {"codepoints", codepoints}});
    }
    const QJsonObject input{{"upm", aUnitsPerEm}, {"glyphs", glyphs}};
    const ProcessResult result =
        RunPython(QString::fromLatin1(kBuildScript), {}, QJsonDocument(input).toJson());
    // The exit code decides, not the output: an uncaught Python exception ends the interpreter
    // with a non-zero code, and the caller then gets an empty array.
    return result.ExitCode == 0 ? result.StdOut : QByteArray();
}

// The script notes the stored values before it recomputes, because recomputing overwrites the same
// table objects. The head box is the union of the boxes of all glyphs that have an outline: (0, 0,
// 500, 700) and (-20, -10, 300, 650) give (-20, -10, 500, 700).
TFontToolsRecalculation RecalculateWithFontTools(const QByteArray& aFontFile) {
    TFontToolsRecalculation recalculation;
    const ProcessResult result = RunPython(QString::fromLatin1(kRecalcScript), {}, aFontFile);
    if (result.ExitCode != 0) {
        // Python writes its traceback to standard error, so this text names the failing step. Both
        // value sets stay at -1 and Ok stays false.
        recalculation.Error = QString::fromUtf8(result.StdErr);
        return recalculation;
    }
    const QJsonObject object = QJsonDocument::fromJson(result.StdOut).object();
    recalculation.Stored = ValuesFromJson(object.value(QLatin1String("stored")).toObject());
    recalculation.Recalculated =
        ValuesFromJson(object.value(QLatin1String("recalculated")).toObject());
    recalculation.Ok = true;
    return recalculation;
}

// Works in two passes: the first creates and names every glyph, the second fills them. A component
// may thus refer to a glyph that comes later in the set.
void FillFontContainer(TFontContainer& aFont, const std::vector<TOracleGlyph>& aGlyphs) {
    // The font may already hold glyphs, so indices of the set are shifted by the earlier count.
    // With 3 glyphs present, entry 2 of the set is glyph 5 of the font.
    const qsizetype first = aFont.Count();
    for (const TOracleGlyph& glyph : aGlyphs) {
        TGlyphContainer* container = aFont.AddGlyph();
        container->SetName(glyph.Name);
    }
    for (qsizetype i = 0; i < qsizetype(aGlyphs.size()); ++i) {
        const TOracleGlyph& glyph = aGlyphs[size_t(i)];
        TGlyphContainer* container = aFont.Items(first + i);
        TOutlineBase& outline = *container->MainOutline();
        for (const auto& points : glyph.Contours) {
            // The points keep their order and their on-curve flags, so the model gets the same
            // quadratic contours that the build script stores in its glyf table.
            TContour* contour = outline.Elements().AddPath(bcQuadraticTTF)->Contour();
            for (const TOraclePoint& p : points)
                contour->AddNewPointDouble(p.X, p.Y, p.On);
        }
        for (const TOracleComponent& component : glyph.Components) {
            TCompositeMember* member = outline.Elements().AddComponent()->CompositeMember();
            // Links to the glyph object, which exists since the first pass, though its outline is
            // still empty if it comes later in the set. The component's index must lie within the
            // set.
            member->AssignGlyph(aFont.Items(first + component.Glyph));
            member->offsetX = component.OffsetX;
            member->offsetY = component.OffsetY;
        }
        outline.Changed();
        container->DefaultMetrics()->InitAW(glyph.AdvanceWidth);
        // The character map takes the index within the whole font, hence the shift by the earlier
        // count here too.
        for (int32_t cp : glyph.Codepoints)
            aFont.AddCharacter(cp, int32_t(first + i));
    }
}

}  // namespace qm::test
