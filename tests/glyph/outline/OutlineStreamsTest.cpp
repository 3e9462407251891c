/*
 * Checks the stream forms and the GLIF lines of a glyph's outline: what is written, what is read
 * back, and how broken input ends. Bytes go into a memory stream that is rewound before each load,
 * and several tests then compare its position with its size, so that a reader which stops short is
 * noticed. Handmade byte strings supply the older layouts and the corrupt counts, and the version
 * passed to the load selects the layout. GLIF lines are compared with literal text first, then,
 * for glyphs of an installed font, with what fontTools draws.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/GlyphTestSupport.h"
#include "rtl/Exceptions.h"
#include "rtl/StringList.h"
#include "support/GlyfTables.h"
#include "support/TestData.h"

namespace qm::test {
namespace {

// The members are initialised in declaration order, so the font exists before its glyphs and "b"
// gets index 0, "a" index 1. The handmade member record in OlderFormsRead refers to index 0 and
// expects to reach base, so the order of these two lines matters.
class OutlineStreamsTest : public ::testing::Test {
protected:
    TFontContainer font;
    TGlyphContainer* base = AddNamedGlyph(font, "b");
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    TOutlineBase& outline = *glyph->MainOutline();

    // Builds elements in a fixed order that the tests address by index: 0 is a closed contour with
    // fractional off-curve points, 1 an open cubic path, 2 a component of base. The fractions have
    // exact binary values, so they can be compared without a tolerance after a round trip.
    void FillSample(TOutlineBase& aOutline) {
        AddContour(aOutline, {{0, 0}, {10.25, 20, false}, {30, 0}, {15, -7.5, false}});
        TContour* open = aOutline.Elements().AddPath(bcCubicCFF)->Contour();
        open->AddNewPointDouble(1, 2, true);
        open->AddNewPointDouble(3, 4, false);
        open->AddNewPointDouble(5, 6, false);
        open->AddNewPointDouble(7, 8, true);
        open->SetClosed(false);
        TCompositeMember* member = AddMember(aOutline, base, 12.5, -3);
        member->xScale = 0.5;
        member->scale10 = 0.25;
        member->OppositeDirection = true;
        aOutline.SetInstructions(Hex("b0 01 2c"));
    }
};

// The two halves are a four-byte element count and a four-byte instruction length, both zero. An
// empty outline still writes both fields, since the reader expects them.
TEST_F(OutlineStreamsTest, EmptyOutlineIsEightZeroBytes) {
    EXPECT_EQ(Written([&](TStream& s) { outline.PreciseSaveToStreamEx(s); }),
              Hex("00000000 00000000"));
}

TEST_F(OutlineStreamsTest, PreciseFormRoundTrips) {
    FillSample(outline);
    const QByteArray bytes = Written([&](TStream& s) { outline.PreciseSaveToStreamEx(s); });
    // The copy lives in the same font because the component has to find base again there.
    TOutlineBase& copy = *AddNamedGlyph(font, "copy")->MainOutline();
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    copy.PreciseLoadFromStreamEx(stream, 10);
    // The load must consume the instructions as well, which come last, and leave nothing behind.
    EXPECT_EQ(stream.Position(), stream.Size());
    // Saving the copy again and comparing bytes covers fields that the checks below do not look at
    // one by one.
    EXPECT_EQ(Written([&](TStream& s) { copy.PreciseSaveToStreamEx(s); }), bytes);
    TOutlinePath* path = nullptr;
    ASSERT_TRUE(copy.Elements().ElementAsPath(1, path));
    EXPECT_EQ(path->Contour()->BezierCurve(), bcCubicCFF);
    EXPECT_FALSE(path->Contour()->Closed());
    EXPECT_FALSE(path->Contour()->Items(1)->OnCurve);
    ASSERT_TRUE(copy.Elements().ElementAsPath(0, path));
    EXPECT_EQ(path->Contour()->Items(1)->Coordinate.X, 10.25);
    TOutlineComponent* component = nullptr;
    ASSERT_TRUE(copy.Elements().ElementAsComponent(2, component));
    EXPECT_EQ(component->CompositeMember()->Glyph(), base);
    EXPECT_TRUE(component->CompositeMember()->OppositeDirection);
    EXPECT_EQ(component->CompositeMember()->scale10, 0.25);
    EXPECT_EQ(copy.Instructions(), Hex("b0 01 2c"));
}

// The second argument of the load acts as a scale: the largest x of the sample is 30, and loading
// with 2 gives a right edge of 60. The instruction bytes come through unscaled.
TEST_F(OutlineStreamsTest, UniversalComponentOfAnUnknownGlyphIsSkipped) {
    FillSample(outline);
    const QByteArray bytes = Written([&](TStream& s) { outline.SaveToUniversalStream(s); });
    // This font has only "a", at index 0, the index that base has in the first font. A link by
    // index would therefore reach the target's own glyph; by name there is nothing to link, and
    // the component is left out.
    TFontContainer other;
    TOutlineBase& target = *AddNamedGlyph(other, "a")->MainOutline();
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    target.LoadFromUniversalStream(stream, 2);
    // The record of the skipped component must still be read to its end, otherwise the
    // instructions behind it would be taken from the wrong place.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(target.Elements().Count(), 2);
    EXPECT_EQ(target.NumberOfComponentsElements(), 0);
    EXPECT_EQ(target.Instructions(), Hex("b0 01 2c"));
    EXPECT_EQ(target.BoundingBox().Right, 60);
    // In a font that has the glyph the component is linked by name.
    TFontContainer third;
    TGlyphContainer* thirdBase = AddNamedGlyph(third, "b");
    TOutlineBase& linked = *AddNamedGlyph(third, "a")->MainOutline();
    // The same bytes are read again from the start, this time with scale 1, so the offset of 12.5
    // stays as it was saved.
    stream.SetPosition(0);
    linked.LoadFromUniversalStream(stream, 1);
    ASSERT_EQ(linked.NumberOfComponentsElements(), 1);
    EXPECT_EQ(linked.Elements().OutlineComponents()[0]->Glyph(), thirdBase);
    EXPECT_EQ(linked.Elements().OutlineComponents()[0]->offsetX, 12.5);
}

TEST_F(OutlineStreamsTest, CorruptCountsRaiseBeforeAnyAllocation) {
    struct TCase {
        const char* Name;
        const char* Hex;
        std::function<void(TStream&)> Read;
    };
    TOutlineBase& o = outline;
    // Each entry announces far more data than follows. Element counts are little-endian, so
    // "ffffff7f" is 2147483647 and "ffffffff" is -1, while the older and project counts are
    // big-endian. In version 6 the 16-bit contour count 7fff stands before the 32-byte box; in
    // version 8 the composite marker ffff comes first and the member count ffff follows the box.
    const TCase cases[] = {
        {"element count", "ffffff7f 00", [&](TStream& s) { o.PreciseLoadFromStreamEx(s, 10); }},
        {"negative element count", "ffffffff",
         [&](TStream& s) { o.PreciseLoadFromStreamEx(s, 10); }},
        {"instruction length", "00000000 7fffffff 00",
         [&](TStream& s) { o.PreciseLoadFromStreamEx(s, 10); }},
        {"universal element count", "ffffff7f",
         [&](TStream& s) { o.LoadFromUniversalStream(s, 1); }},
        {"older contour count",
         "01 7fff"
         "0000000000000000 0000000000000000 0000000000000000 0000000000000000",
         [&](TStream& s) { o.PreciseLoadFromStreamEx(s, 6); }},
        {"older member count",
         "02 ffff"
         "0000000000000000 0000000000000000 0000000000000000 0000000000000000 ffff",
         [&](TStream& s) { o.PreciseLoadFromStreamEx(s, 8); }},
        {"project contour count",
         "0001"
         "0000000000000000 0000000000000000 0000000000000000 0000000000000000 7fffffff",
         [&](TStream& s) { o.LoadFromProjectStream(s, 4); }},
        {"hinting length", "ffffffff", [&](TStream& s) { o.LoadHintingDataFromStream(s); }},
        {"layer offsets", "ffffff7f",
         [&](TStream& s) { glyph->Layers().LoadFromUniversalStream(s, true, 1, {gpOutline}, {}); }},
    };
    // One outline takes the cases in turn, so a failed read must leave it fit for the next load.
    for (const TCase& c : cases) {
        TMemoryStream stream;
        const QByteArray bytes = Hex(c.Hex);
        stream.WriteBuffer(bytes.constData(), bytes.size());
        stream.SetPosition(0);
        // Class and text are both compared: an allocation failure or another exception type would
        // show up as a different message.
        EXPECT_EQ(MessageOf([&] { c.Read(stream); }), "EReadError: Stream read error") << c.Name;
    }
}

// Elements is the number of elements left after the exception. An unknown type byte after one good
// path leaves that path in place, while a component that cannot be linked does not remain in the
// list.
TEST_F(OutlineStreamsTest, FailuresOfTheElementAndOlderForms) {
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        uint32_t Version;
        bool Project;
        const char* Message;
        int Elements;
    };
    // An element of the version 10 form: the type byte 0 for a path, then the contour in its
    // project form. Type 1, used in the second case, is a component.
    const QByteArray path = Written([](TStream& s) {
        WriteByte(s, 0);
        TContour c(bcQuadraticTTF);
        c.AddNewPointDouble(1, 1, true);
        c.SaveToProjectStream(s);
    });
    // The size of one stored box, four doubles of eight bytes.
    const QByteArray rect(32, '\0');
    // The first case announces two elements but gives the second one type 7. The second case asks
    // for glyph index 9 in a font of two glyphs. In the older composite case the marker is 5 where
    // a valid body has ffff, and in the project case 80000000 is read as a signed number, hence
    // the negative count in the message.
    const TCase cases[] = {
        {"unknown element type", Hex("02000000") + path + Hex("07"), 10, false,
         "Exception: Unexpected element type", 1},
        {"component of a glyph the font lacks", Hex("01000000 01 09000000") + QByteArray(73, '\0'),
         10, false, "EListError: List index out of bounds (9)", 0},
        {"older simple body without contours",
         Hex("01") + rect + rect + rect + rect + Hex("00 00 0000"), 8, false,
         "FontException: Simple Glyph with 0 number of contours", 0},
        {"older composite marker", Hex("02 0005"), 8, false,
         "FontException: Composite Glyph with 5 number of contours", 0},
        {"project simple body without contours", Hex("0001") + rect + Hex("80000000"), 4, true,
         "FontException: Simple Glyph with -2147483648 number of contours", 0},
    };
    for (const TCase& c : cases) {
        TMemoryStream stream;
        stream.WriteBuffer(c.Bytes.constData(), c.Bytes.size());
        stream.SetPosition(0);
        const QString message = MessageOf([&] {
            if (c.Project)
                outline.LoadFromProjectStream(stream, c.Version);
            else
                outline.PreciseLoadFromStreamEx(stream, c.Version);
        });
        EXPECT_EQ(message, QString::fromLatin1(c.Message)) << c.Name;
        // The first case leaves one element and the second expects none, so a load has to drop the
        // earlier content even when it fails itself.
        EXPECT_EQ(outline.Elements().Count(), c.Elements) << c.Name;
    }
}

TEST_F(OutlineStreamsTest, OlderFormsRead) {
    const QByteArray contour = Written([](TStream& s) {
        TContour c(bcQuadraticTTF);
        c.AddNewPointDouble(0, 0, true);
        c.AddNewPointDouble(5, 10, false);
        c.AddNewPointDouble(10, 0, true);
        c.SaveToStream(s);
    });
    // A contour without points. The version 8 case stores it after a real one with a count of 2
    // and expects one contour, so empty contours are read but not kept.
    const QByteArray empty = Written([](TStream& s) { TContour(bcQuadraticTTF).SaveToStream(s); });
    const QByteArray box = Written([](TStream& s) {
        for (double v : {-1.0, -2.0, 30.0, 40.0})
            WriteDouble(s, v);
    });
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        uint32_t Version;
        int Contours;
        QByteArray Instructions;
    };
    // Version 8 has four boxes, two further bytes, a 16-bit contour count and a 32-bit instruction
    // length. Version 6 has the count before a single box, and its instruction length has 16 bits.
    // An unknown kind consumes its one byte without an exception; coming last, it also shows that
    // the contour and instructions of the case before are cleared.
    const TCase cases[] = {
        {"version 8",
         Hex("01") + box + box + box + box + Hex("02 00 0002") + contour + empty +
             Hex("00000002 aabb"),
         8, 1, Hex("aabb")},
        {"version 6", Hex("01 0001") + box + contour + Hex("0001 cc"), 6, 1, Hex("cc")},
        {"unknown kind", Hex("05"), 8, 0, QByteArray()},
    };
    for (const TCase& c : cases) {
        TMemoryStream stream;
        stream.WriteBuffer(c.Bytes.constData(), c.Bytes.size());
        stream.SetPosition(0);
        outline.PreciseLoadFromStreamEx(stream, c.Version);
        EXPECT_EQ(stream.Position(), stream.Size()) << c.Name;
        EXPECT_EQ(outline.NumberOfContours(), c.Contours) << c.Name;
        EXPECT_EQ(outline.Instructions(), c.Instructions) << c.Name;
    }
    // Version 8 keeps its stored boxes: the glyph is loading.
    // A composite body links its members by index and drops invalid ones.
    const QByteArray member = LegacyMemberRecord(0, 7, 8);
    // The size is pinned because the next lines patch the record by byte position.
    ASSERT_EQ(member.size(), 62);
    QByteArray bad = member;
    // Changes the glyph index of the copy to a value out of range for a font of two glyphs.
    bad[1] = char(99);
    TMemoryStream stream;
    // Kind 2, the composite marker, one box, a count of two members, the two records and a 16-bit
    // instruction length of zero. Only the first record can be linked, so one component remains.
    const QByteArray composite = Hex("02 ffff") + box + Hex("0002") + member + bad + Hex("0000");
    stream.WriteBuffer(composite.constData(), composite.size());
    stream.SetPosition(0);
    outline.PreciseLoadFromStreamEx(stream, 8);
    ASSERT_EQ(outline.NumberOfComponentsElements(), 1);
    EXPECT_EQ(outline.Elements().OutlineComponents()[0]->Glyph(), base);
    EXPECT_EQ(outline.Elements().OutlineComponents()[0]->offsetY, 8);
    // The project form, version 4: closed bytes and the trailing byte.
    const QByteArray project = Written([&](TStream& s) {
        // The fields in order are a 16-bit 1 for a simple body, the box, a 32-bit contour count,
        // the contour, a 32-bit instruction length and one last byte.
        WriteUInt16BE(s, 1);
        s.WriteBuffer(box.constData(), box.size());
        WriteUInt32BE(s, 1);
        TContour c(bcCubicCFF);
        c.AddNewPointDouble(0, 0, true);
        c.AddNewPointDouble(3, 3, true);
        c.AddNewPointDouble(6, 0, true);
        c.SaveToProjectStream(s);
        WriteUInt32BE(s, 0);
        WriteByte(s, 0);
    });
    // The stream still holds the composite bytes; without clearing it the size compared below
    // would not be that of the project data alone.
    stream.Clear();
    stream.WriteBuffer(project.constData(), project.size());
    stream.SetPosition(0);
    outline.LoadFromProjectStream(stream, 4);
    EXPECT_EQ(stream.Position(), stream.Size());
    ASSERT_EQ(outline.NumberOfContours(), 1);
    EXPECT_EQ(outline.Elements().OutlineContours()[0]->BezierCurve(), bcCubicCFF);
}

TEST_F(OutlineStreamsTest, HintingStreams) {
    outline.SetInstructions(Hex("0102"));
    const QByteArray bytes = Written([&](TStream& s) { outline.SaveHintingDataToStream(s); });
    // The length goes first as a big-endian 32-bit number, followed by the bytes themselves.
    EXPECT_EQ(bytes, Hex("00000002 0102"));
    TMemoryStream source;
    const QByteArray more = Hex("0304 05");
    source.WriteBuffer(more.constData(), more.size());
    source.SetPosition(0);
    // Copying appends raw bytes without a length field and returns how many were taken. The source
    // holds a third byte, 05, so the call with 0 shows that zero means nothing, not the rest of
    // the stream.
    EXPECT_EQ(outline.HintingDataCopyFrom(source, 2), 2);
    EXPECT_EQ(outline.HintingDataCopyFrom(source, 0), 0);
    EXPECT_EQ(outline.Instructions(), Hex("01020304"));
}

// --- GLIF lines ---------------------------------------------------------------------

QStringList Glif(const TOutlineBase& aOutline) {
    TStringList lines;
    // Only the lines of the elements are collected, in element order, without the surrounding
    // glyph and outline tags. The Python script below adds those itself.
    for (TOutlineElement* element : aOutline.Elements())
        element->ExportToUFO(lines);
    QStringList result;
    for (int i = 0; i < lines.Count(); ++i)
        result << lines[i];
    return result;
}

// Coordinates and offsets are written as whole numbers: 10.5 becomes 10 and -7.5 becomes -8, the
// even neighbour both times, and 10.4 becomes 10. An on-curve point reached through an off-curve
// one is a "qcurve", including the first point of a closed contour, whose curve arrives from the
// last point. An open contour starts with "move" instead.
TEST_F(OutlineStreamsTest, GlifLinesOfEdgeCases) {
    AddContour(outline, {{0, 0}, {10.5, 20, false}, {30, 0}, {15, -7.5, false}});
    TContour* open = AddContour(outline, {{1, 2}, {3, 4}});
    open->SetClosed(false);
    AddMember(outline, base);
    TCompositeMember* scaled = AddMember(outline, base, 10.4, -3);
    // A multiple of 1/16384, the step of TrueType component scales. It must appear with all its
    // digits, and scales at their default values are left out.
    scaled->xScale = 0.699951171875;
    scaled->scale01 = -0.25;
    const QStringList expected{
        "    <contour>",
        "      <point x=\"0\" y=\"0\" type=\"qcurve\"/>",
        "      <point x=\"10\" y=\"20\"/>",
        "      <point x=\"30\" y=\"0\" type=\"qcurve\"/>",
        "      <point x=\"15\" y=\"-8\"/>",
        "    </contour>",
        "    <contour>",
        "      <point x=\"1\" y=\"2\" type=\"move\"/>",
        "      <point x=\"3\" y=\"4\" type=\"line\"/>",
        "    </contour>",
        "  <component base=\"b\"/>",
        "  <component base=\"b\" xScale=\"0.699951171875\" xyScale=\"-0.25\" xOffset=\"10\" "
        "yOffset=\"-3\"/>",
    };
    EXPECT_EQ(Glif(outline), expected);
}

// fontTools reads our GLIF lines of DejaVu Sans glyphs and must find the
// points, segment types and component transformations that its own drawing of
// the same glyphs gives.
TEST(OutlineGlifOracleTest, DejaVuGlyphsAgreeWithFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(file);
    const TGlyfTable table = ReadGlyfTable(file);
    // With no records the id list would be empty and the script's "checked 0 bad 0" would count as
    // a pass.
    ASSERT_FALSE(table.Records.empty());
    TFontContainer font;
    LoadGlyfTable(font, table);
    // The glyph table carries no names; the oracle maps these back to its glyph order.
    for (qsizetype id = 0; id < font.Count(); ++id)
        font.Items(id)->SetName(QStringLiteral("g%1").arg(id));
    // Simple glyphs and composites placed by offsets (point-matched members
    // have no GLIF form), the first of each kind and some scaled ones.
    std::vector<int> ids;
    int simple = 0;
    int composite = 0;
    for (qsizetype id = 0; id < font.Count(); ++id) {
        const TOutlineBase& o = *font.Items(id)->MainOutline();
        bool matched = false;
        for (const TCompositeMember* m : o.Elements().OutlineComponents())
            matched = matched || !m->AreXYValues;
        if (matched) continue;
        // The counter rises only for simple glyphs, because the type is tested first. In the next
        // condition it rises for each composite, and after the first 40 only those with a scaled
        // component are still taken.
        if (o.GlyphType() == gtSimple && simple++ < 40) ids.push_back(int(id));
        if (o.HasComposites() && (composite++ < 40 || o.ContainsScaledComponent()))
            ids.push_back(int(id));
    }
    QString text;
    for (int id : ids) {
        // Each block is the glyph id on its own line, the GLIF lines and "END", which is what the
        // script splits on.
        text += QString::number(id) + QLatin1Char('\n');
        for (const QString& line : Glif(*font.Items(id)->MainOutline()))
            text += line + QLatin1Char('\n');
        text += QStringLiteral("END\n");
    }
    const QString dir = TempDir();
    QFile out(dir + QStringLiteral("/glif.txt"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    // Closing flushes the buffered text before the Python process opens the file.
    out.close();
    // Each block is wrapped into a complete glyph and read into a recording pen, and the same
    // glyph is drawn from the font into a second one. Before the comparison, points are rounded,
    // names such as "g12" are turned back into the font's glyph names, and transformations are
    // rounded to nine places.
    const QString script = QStringLiteral(R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.recordingPen import RecordingPointPen
from fontTools.ufoLib.glifLib import readGlyphFromString
font = TTFont(sys.argv[1])
order = font.getGlyphOrder()
glyf = font['glyf']
blocks = open(sys.argv[2], encoding='utf-8').read().split('END\n')
bad = 0
checked = 0
class G: pass
for block in blocks:
    if not block.strip(): continue
    lines = block.split('\n')
    gid = int(lines[0])
    name = order[gid]
    body = '\n'.join(l for l in lines[1:] if l)
    text = '<?xml version="1.0" encoding="UTF-8"?>\n<glyph name="x" format="2">\n<outline>\n' + body + '\n</outline>\n</glyph>\n'
    ours = RecordingPointPen()
    readGlyphFromString(text, G(), ours)
    theirs = RecordingPointPen()
    glyf[name].drawPoints(theirs, glyf)
    def norm(v):
        out = []
        for op, args, kw in v:
            if op == 'addPoint':
                pt = args[0]
                seg = kw.get('segmentType', args[1] if len(args) > 1 else None)
                out.append((op, (round(pt[0]), round(pt[1])), seg))
            elif op == 'addComponent':
                transform = kw.get('transformation', args[1] if len(args) > 1 else None)
                base = order[int(args[0][1:])] if args[0].startswith('g') and args[0][1:].isdigit() else args[0]
                out.append((op, base, tuple(round(x, 9) for x in transform)))
            else:
                out.append((op,))
        return out
    checked += 1
    if norm(ours.value) != norm(theirs.value):
        bad += 1
        print(name, norm(ours.value)[:6], norm(theirs.value)[:6])
print('checked', checked, 'bad', bad)
)PY");
    const ProcessResult result = RunPython(script, {file, dir + QStringLiteral("/glif.txt")});
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    // The number checked must equal the number of ids, so a block lost on the way fails the test
    // just as a differing glyph does.
    EXPECT_EQ(result.StdOut.trimmed().toStdString(),
              "checked " + std::to_string(ids.size()) + " bad 0")
        << result.StdOut.toStdString();
}

}  // namespace
}  // namespace qm::test
