/*
 * Checks the data module Tdm, which carries an accents font and fills the global Unicode lists
 * when it is created. The font tests write the carried bytes to a temporary file, compare that
 * with the committed font, run it through a checker and read its tables with a Python script. A
 * Tdm made before a TdmGlobalNon has no lists to fill, so the order of creation matters in the
 * Unicode tests.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "core/resources/InlineResourceGroup.h"
#include "fontdata/GlobalFontData.h"
#include "fontdata/ProgramResources.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/LogCapture.h"

namespace qm {
namespace {

// The file is closed when the locals go out of scope at the return, so the bytes are written out
// before a caller or an outside tool opens the path.
QString AccentsFontFile() {
    Tdm dm;
    TMemoryStream font;
    dm.orvResourceGroupInline1().SaveResourceToStream("ACCENTS.TTF", font);
    const QString path = test::TempDir() + "/accents.ttf";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(font.Bytes());
    return path;
}

TEST(ProgramResources, AccentsFontIsTheCommittedFont) {
    QFile carried(AccentsFontFile()), committed(QM_SOURCE_DIR "/resources/accents/accents.ttf");
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    const QByteArray bytes = carried.readAll();
    // Two empty reads would compare equal as well, so the size is checked first.
    EXPECT_GT(bytes.size(), 1000);
    EXPECT_EQ(bytes, committed.readAll());
}

TEST(ProgramResources, AccentsFontPassesTheSanitizer) {
    QM_REQUIRE_TOOL("ots-sanitize");
    const test::ProcessResult result =
        test::RunProcess("ots-sanitize", {AccentsFontFile(), test::TempDir() + "/ots.ttf"});
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString() << result.StdOut.toStdString();
}

TEST(ProgramResources, AccentsFontHoldsTheTwelveMarksAtTwoThousandUnits) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const test::ProcessResult result = test::RunPython(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
print(" ".join("%04X" % c for c in sorted(f.getBestCmap())))
print(f.getGlyphOrder()[0], len(f.getGlyphOrder()))
print(f["head"].unitsPerEm)
print(" ".join(sorted(t for t in f.keys() if t != "GlyphOrder")))
print(sum(1 for g in f.getGlyphOrder() if f["glyf"][g].numberOfContours > 0))
)",
                                                       {AccentsFontFile()});
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QStringList lines = QString::fromUtf8(result.StdOut).split('\n');
    // The script prints five lines and the split adds an empty item after the last line break,
    // hence at least five.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "0060 00A8 00B4 00B8 02C6 02C7 02D8 02D9 02DA 02DB 02DC 02DD");
    EXPECT_EQ(lines[1], ".notdef 13");
    EXPECT_EQ(lines[2], "2048");
    // TrueType outlines; no layout tables, no hinting tables.
    EXPECT_EQ(lines[3], "OS/2 cmap glyf head hhea hmtx loca maxp name post");
    // An empty glyph has 0 contours and a composite a negative number, so 13 means that .notdef
    // and the twelve marks are all simple outlines.
    EXPECT_EQ(lines[4], "13");
}

TEST(ProgramResources, CreationFillsOnlyEmptyUnicodeData) {
    {
        Tdm withoutGlobals;  // before the global font data: nothing to fill
    }
    TdmGlobalNon global;
    TBytesStream line(QByteArray("0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"));
    UnicodeNames->LoadFromStream(line);
    ASSERT_EQ(UnicodeNames->Count(), 1);
    {
        Tdm dm;
        // The one loaded name stays while the same creation fills the empty scripts list, so the
        // two lists are judged separately.
        EXPECT_EQ(UnicodeNames->Count(), 1);
        EXPECT_GT(UnicodeScripts->Count(), 1000);
    }
    UnicodeNames->Clear();
    Tdm dm;
    EXPECT_GT(UnicodeNames->Count(), 30000);
    EXPECT_EQ(UnicodeNames->GetUnicode(0x00E9), "LATIN SMALL LETTER E WITH ACUTE");
}

TEST(ProgramResources, UnicodeDataThatDoesNotLoadIsLoggedAndKept) {
    const test::TLogCapture log;
    TdmGlobalNon global;
    // A loader that returns without filling anything counts as a failure too, so the error does
    // not depend on an exception. Neither case may let one escape from the constructor.
    const struct {
        const char* Name;
        TUnicodeDataLoader Loader;
        const char* Reason;
    } cases[] = {
        {"raises",
         [](const TUnicodeDataTargets&) { throw EReadError(QStringLiteral("Stream read error")); },
         "Stream read error"},
        {"finds nothing", [](const TUnicodeDataTargets&) {},
         "no data was found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        log.Clear();
        Tdm dm(c.Loader);
        const QString expected =
            QStringLiteral("The Unicode names and scripts could not be loaded: ") + c.Reason;
        EXPECT_EQ(dm.UnicodeDataError(), expected);
        EXPECT_TRUE(dm.AccentsError().isEmpty());
        EXPECT_EQ(log.Lines(), QStringList{"error: " + expected});
    }
    // The error belongs to one Tdm: a new one with the default loader starts without it, and the
    // failures above did not reach the errors kept by global.
    Tdm loaded;
    EXPECT_TRUE(loaded.UnicodeDataError().isEmpty());
    EXPECT_TRUE(global.LoadErrors().isEmpty());
}

}  // namespace
}  // namespace qm
