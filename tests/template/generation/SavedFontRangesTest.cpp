#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "fontdata/GlobalMetrics.h"
#include "fontio/export/FontExportThread.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "support/ExternalTools.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/generation/GenerationRunner.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;
using namespace qm::test;

namespace {

// What fontTools makes of a written font's ranges: the four words the file
// holds, the bits its recalcUnicodeRanges sets from the character map, and for
// each of the table's bits the blocks it lists with how many of their code
// points the font maps (assigned ones, as the font counts them).
const char kRangesOracle[] = R"PY(
import json, sys, unicodedata
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.O_S_2f_2 import OS2_UNICODE_RANGES
f = TTFont(sys.argv[1])
os2 = f["OS/2"]
written = [os2.ulUnicodeRange1, os2.ulUnicodeRange2, os2.ulUnicodeRange3, os2.ulUnicodeRange4]
recalculated = sorted(os2.recalcUnicodeRanges(f))
mapped = set(f.getBestCmap())
blocks = {}
for bit, ranges in enumerate(OS2_UNICODE_RANGES):
    blocks[bit] = [[first, last, sum(1 for cp in mapped if first <= cp <= last
                                     and unicodedata.category(chr(cp)) != "Cn")]
                   for name, (first, last) in ranges]
print(json.dumps({"written": written, "recalculated": recalculated, "blocks": blocks}))
)PY";

bool HasBit(const QJsonArray& aWords, int aBit) {
    return (uint32_t(aWords[aBit / 32].toInteger()) >> (aBit % 32) & 1) != 0;
}

// Why the font may leave out a bit fontTools sets: fontTools sets a bit for a
// single mapped character of any of its blocks, the font only for a block of
// which at least 1 % is mapped (the first two Latin blocks counted over their
// printable part); mathematical operators count only beside Greek.
QString WhyLeftOut(int aBit, const QJsonArray& aWritten, const QJsonArray& aBlocks) {
    if (aBit == 38 && !HasBit(aWritten, 7)) return QStringLiteral("operators without Greek");
    for (const QJsonValue block : aBlocks) {
        const QJsonArray b = block.toArray();
        qint64 first = b[0].toInteger();
        qint64 last = b[1].toInteger();
        if (aBit == 0) first = 0x20, last = 0x7E;
        if (aBit == 1) first = 0xA0, last = 0xFF;
        if (b[2].toInteger() >= (last - first + 1) * 0.01) return QString();
    }
    return QStringLiteral("under 1 % of every block");
}

// The font data as the program's start fills it: a font generated from the
// pages of the built-in two-page template and saved as Save Font saves it
// states the Unicode ranges its characters cover.
TEST(SavedFontRanges, TheWrittenWordsAreTheRangesOfTheCharacters) {
    QM_REQUIRE_FILE(QString::fromLatin1(kHandComicNeue));
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const TGlobalFontDataScope fontData;
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicAndExtendedCharacters());
    ASSERT_EQ(t->NumPages(), 2);
    ASSERT_TRUE(t->AutoCalcUnicodeRanges);
    QTemporaryDir dir;
    QStringList pages;
    for (int i = 1; i <= 2; ++i) {
        pages << dir.filePath(QStringLiteral("page%1.png").arg(i));
        ASSERT_TRUE(SynthesiseTemplatePage(*t, i, {}).Image.save(pages.last()));
    }
    TFontContainer font;
    const TGenerationResult run = RunGeneration(font, *t, nullptr, pages, ReproducibleGeneration());
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();

    TTrueTypeFontExportThread save(&font);
    SetExportOptions(save.Options(), t.get());
    save.Options().FileName = dir.filePath(QStringLiteral("Hand.ttf"));
    save.Init();
    save.Start();
    save.WaitFor();
    ASSERT_EQ(save.FinishedState(), tfCompleted);

    const ProcessResult result =
        RunPython(QString::fromLatin1(kRangesOracle), {save.Options().FileName});
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject oracle = QJsonDocument::fromJson(result.StdOut).object();
    const QJsonArray written = oracle.value(QLatin1String("written")).toArray();
    const QJsonObject blocks = oracle.value(QLatin1String("blocks")).toObject();
    ASSERT_EQ(written.size(), 4);
    // The template's characters: Basic Latin, Latin-1, Latin Extended-A (bit
    // 2 needs 2 of its 128), punctuation; the first word cannot be empty.
    EXPECT_TRUE(HasBit(written, 0));
    EXPECT_TRUE(HasBit(written, 1));
    QList<int> recalculated;
    for (const QJsonValue bit : oracle.value(QLatin1String("recalculated")).toArray())
        recalculated << bit.toInt();
    for (int bit = 0; bit < 128; ++bit) {
        SCOPED_TRACE(bit);
        const bool inFile = HasBit(written, bit);
        if (recalculated.contains(bit)) {
            if (!inFile)
                EXPECT_FALSE(
                    WhyLeftOut(bit, written, blocks.value(QString::number(bit)).toArray())
                        .isEmpty())
                    << "fontTools sets the bit and no rule leaves it out";
        } else {
            EXPECT_FALSE(inFile) << "the file sets a bit no character of it covers";
        }
    }
}

}  // namespace
