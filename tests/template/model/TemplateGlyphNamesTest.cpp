// The names a font made from a template is written with, checked by fontTools:
// each release name reads back as its glyph's character, and the export names
// compile into a post table of format 2.
#include <memory>

#include <gtest/gtest.h>

#include "glyph/GlyphTestSupport.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {
namespace {

// Gives both tests a font holding a glyph for each character of the built-in basic and extended
// template. The font stays inside one update from SetUp to TearDown, so the tests run with it
// open.
class TemplateGlyphNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The caller owns the created template. Only its code points are copied out, so it can go
        // at the end of SetUp.
        std::unique_ptr<TFontTemplate> characters(
            TFontTemplates::CreateBasicAndExtendedCharacters());
        for (qsizetype i = 0; i < characters->Characters().Count(); ++i)
            fCodepoints.push_back(characters->Characters().Items(i));
        fFont.Init(false, 0);
        fFont.BeginUpdate();
        // Skips characters that already have a glyph, so none is added twice.
        for (int32_t codepoint : fCodepoints)
            if (fFont.GlyphIndexByCodepoint(codepoint) < 0) fFont.AddCharacterEx(codepoint);
    }
    void TearDown() override { fFont.EndUpdate(false); }

    // Declared before the font so that it is set up first and destroyed last.
    test::TGlobalFontDataScope fData;
    std::vector<int32_t> fCodepoints;
    TFontContainer fFont;
};

TEST_F(TemplateGlyphNamesTest, ReleaseNamesReadBackAsTheirCharacters) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Without this an empty list would pass, as the script would find no bad names in no input.
    ASSERT_EQ(fCodepoints.size(), 216u);
    QByteArray input;
    for (int32_t codepoint : fCodepoints) {
        TGlyphContainer* glyph = nullptr;
        ASSERT_TRUE(fFont.GlyphByCodepoint(codepoint, glyph));
        // One line per glyph, such as "65 A". The script splits at the space, so a name with a
        // space in it would make it fail.
        input += QByteArray::number(codepoint) + ' ' + glyph->ReleaseName().toUtf8() + '\n';
    }
    // Prints the number of mismatches, then each one. With none, the trimmed output is just "0";
    // otherwise the failure message shows the names.
    const test::ProcessResult result = test::RunPython(QStringLiteral(R"(
import sys
from fontTools import agl
bad = []
for line in sys.stdin.read().splitlines():
    code, name = line.split(' ')
    if agl.toUnicode(name) != chr(int(code)):
        bad.append('%s %s %r' % (code, name, agl.toUnicode(name)))
print(len(bad))
print('\n'.join(bad))
)"),
                                                       {}, input);
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    EXPECT_EQ(result.StdOut.trimmed(), "0") << result.StdOut.toStdString();
}

TEST_F(TemplateGlyphNamesTest, ExportNamesCompileIntoPostFormat2) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Names an export meets besides the template's: repeats, non-ASCII text,
    // private parts, a second .notdef, ligatures, overlong names.
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    // 70 letters exceed the 63 characters the script accepts. The 61 letters, emoji and x make 64
    // UTF-16 units, with the emoji's surrogate pair at units 62 and 63, close to where a cut would
    // fall.
    for (const QString& name :
         {QString("f_f_i"), QString("A"), QString::fromUtf8("Zürich"), QString("_part"),
          QString(".notdef"), QString(""), QString(""), QString(70, 'L'),
          QString(61, 'e') + emoji + "x", QString("a(b)c"), QString("uni0041.sc")})
        test::AddNamedGlyph(fFont, name);
    // Must follow the additions and precede the reading of names, which the script requires to be
    // ASCII, 1 to 63 characters long and unique, with .notdef first.
    fFont.ForceValidPostScriptNames(false);
    QByteArray input;
    // Each name ends in a newline, so the script drops the one empty piece after the last; an
    // empty name would remain and fail its check.
    for (TGlyphContainer* glyph : fFont)
        input += glyph->Name().toUtf8() + '\n';
    const test::ProcessResult result = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont, newTable
names = sys.stdin.buffer.read().decode('utf-8').split('\n')[:-1]
assert all(n and n.isascii() and len(n) <= 63 for n in names), names
assert len(set(names)) == len(names), 'repeated names'
assert names[0] == '.notdef'
font = TTFont()
font.setGlyphOrder(names)
maxp = newTable('maxp')
maxp.tableVersion = 0x5000
maxp.numGlyphs = len(names)
font['maxp'] = maxp
post = newTable('post')
post.formatType = 2.0
post.extraNames = []
post.mapping = {}
post.glyphOrder = names
for attr in ('italicAngle', 'underlinePosition', 'underlineThickness', 'isFixedPitch',
             'minMemType42', 'maxMemType42', 'minMemType1', 'maxMemType1'):
    setattr(post, attr, 0)
font['post'] = post
data = post.compile(font)
again = newTable('post')
again.decompile(data, font)
assert again.formatType == 2.0
assert again.glyphOrder == names, (again.glyphOrder, names)
print(len(names))
)"),
                                                       {}, input);
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    // The script counts the lines it received, so this shows that each glyph gave exactly one
    // name.
    EXPECT_EQ(result.StdOut.trimmed(), QByteArray::number(fFont.Count()));
}

}  // namespace
}  // namespace qm
