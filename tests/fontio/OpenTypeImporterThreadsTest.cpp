// The importer reads its tables and glyph records side by side. An import on
// the calling thread alone and one on every processor must give the same font
// (the same bytes written back), the same warnings in the same order, and the
// same progress reports, for whole fonts of every kind and for a font full of
// faults.
#include <gtest/gtest.h>

#include <QtEndian>
#include <thread>
#include <vector>

#include "core/GarbageCollector.h"
#include "fontdata/FontException.h"
#include "fontdata/tables/TableBase.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/SelectedGlyphs.h"
#include "rtl/Streams.h"

namespace qm::test {
namespace {

struct TThreadedImport {
    QByteArray Bytes;
    QStringList Warnings;
    // What the warning hook saw: each warning once, on the importing thread.
    QStringList Heard;
    std::vector<int32_t> Progress;
};

QStringList& Heard() {
    static QStringList heard;
    return heard;
}

class OpenTypeImporterThreadsTest : public TExporterTest {
protected:
    TThreadedImport Import(const QByteArray& aFont, int aThreads) {
        TThreadedImport result;
        TFontContainer font;
        TOpenTypeImporter importer(&font);
        importer.SetThreads(aThreads);
        importer.SetOnProgress([&](TObjectEx*, const QString&, int32_t aPercentage, bool) {
            result.Progress.push_back(aPercentage);
        });
        Heard().clear();
        TWarningCollector::SetHook([](const QString& aMessage) { Heard().append(aMessage); });
        TMemoryStream stream(aFont);
        importer.ImportFromStream(stream);
        TWarningCollector::SetHook(nullptr);
        result.Warnings = importer.Warnings();
        result.Heard = Heard();
        TOpenTypeExporter exporter(&font, &fOptions);
        exporter.SetClock([] { return TDateTime(45000.5); });
        TMemoryStream written;
        exporter.ExportToStream(written);
        result.Bytes = written.Bytes();
        return result;
    }

    void ExpectSameImports(const QByteArray& aFont) {
        const TThreadedImport alone = Import(aFont, 1);
        const TThreadedImport sideBySide = Import(aFont, 0);
        ASSERT_FALSE(alone.Bytes.isEmpty());
        EXPECT_TRUE(alone.Bytes == sideBySide.Bytes) << "the written fonts differ";
        EXPECT_EQ(sideBySide.Warnings, alone.Warnings);
        EXPECT_EQ(alone.Heard, alone.Warnings);
        EXPECT_EQ(sideBySide.Heard, sideBySide.Warnings);
        EXPECT_EQ(sideBySide.Progress, alone.Progress);
    }
};

class WholeFontThreadsTest : public OpenTypeImporterThreadsTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(WholeFontThreadsTest, OneThreadAndAllGiveTheSameFont) {
    const QString file = QString::fromLatin1(GetParam());
    QM_REQUIRE_FILE(file);
    ExpectSameImports(ReadFile(file));
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, WholeFontThreadsTest,
    ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                      "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                      "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf",
                      "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf",
                      "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf"));

// DejaVu Sans with faults found by the table readers and by the glyph
// records, in several groups of glyphs, so that workers meet warnings.
class FaultyFont {
public:
    explicit FaultyFont(QByteArray aBytes) : fBytes(std::move(aBytes)) {}

    struct TEntry {
        int32_t Record = -1;  // the directory record's position
        uint32_t Offset = 0;
    };
    TEntry Table(const char* aTag) const {
        const uint16_t count = Word(4);
        for (uint16_t i = 0; i < count; ++i)
            if (fBytes.mid(12 + 16 * i, 4) == QByteArray(aTag, 4))
                return {12 + 16 * i, Long(12 + 16 * i + 8)};
        return {};
    }
    uint16_t Word(qsizetype aAt) const {
        return qFromBigEndian<uint16_t>(fBytes.constData() + aAt);
    }
    uint32_t Long(qsizetype aAt) const {
        return qFromBigEndian<uint32_t>(fBytes.constData() + aAt);
    }
    void SetWord(qsizetype aAt, uint16_t aValue) { qToBigEndian(aValue, fBytes.data() + aAt); }
    void SetLong(qsizetype aAt, uint32_t aValue) { qToBigEndian(aValue, fBytes.data() + aAt); }
    // Long loca offsets, as DejaVu Sans has.
    uint32_t GlyphAt(int32_t aGlyph) const { return Long(Table("loca").Offset + 4 * aGlyph); }
    void SetGlyphAt(int32_t aGlyph, uint32_t aValue) {
        SetLong(Table("loca").Offset + 4 * aGlyph, aValue);
    }

    QByteArray fBytes;
};

TEST_F(OpenTypeImporterThreadsTest, AFaultyFontWarnsInTheSameOrder) {
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(file);
    FaultyFont font(ReadFile(file));
    ASSERT_EQ(font.Word(font.Table("head").Offset + 50), 1);
    // The MATH record names a second kern table, read before the real one.
    font.fBytes.replace(font.Table("MATH").Record, 4, "kern");
    font.SetLong(font.Table("FFTM").Record + 8, 20);
    font.SetWord(font.Table("gasp").Offset, 7);
    const uint32_t post = font.Table("post").Offset;
    font.SetWord(post + 32, font.Word(post + 32) + 50);
    const uint32_t glyf = font.Table("glyf").Offset;
    for (int32_t glyph : {4000, 5, 1000, 300}) {
        ASSERT_NE(font.GlyphAt(glyph), font.GlyphAt(glyph + 1)) << glyph;
        font.SetWord(glyf + font.GlyphAt(glyph), uint16_t(-3));
    }
    for (int32_t glyph : {2000, 3500})
        font.SetGlyphAt(glyph + 1, font.GlyphAt(glyph) - 4);

    ExpectSameImports(font.fBytes);

    const QStringList warnings = Import(font.fBytes, 0).Warnings;
    const QStringList expected[] = {
        {"Invalid table offset: 20"},
        {"Duplicate font table: kern"},
        {"Unknown gasp table version (7)"},
        {"Unexpected number of contours -3 in glyph 5", "-3 in glyph 300", "-3 in glyph 1000",
         "[fixed] Glyph index 2000 ", "[fixed] Glyph index 3500 ", "-3 in glyph 4000"},
    };
    for (const QStringList& run : expected) {
        qsizetype at = -1;
        for (const QString& part : run) {
            const auto found = std::find_if(warnings.begin() + (at + 1), warnings.end(),
                                            [&](const QString& w) { return w.contains(part); });
            ASSERT_NE(found, warnings.end()) << part.toStdString() << " after " << at;
            at = found - warnings.begin();
        }
    }
}

// The tables kept as bytes read exactly the file's bytes, on any number of
// threads, and keep them whatever happens afterwards to the stream they came
// from; writing to a table leaves the caller's bytes alone.
TEST_F(OpenTypeImporterThreadsTest, TablesKeptAsBytesOwnWhatTheyRead) {
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(file);
    const FaultyFont original(ReadFile(file));
    const QByteArray& bytes = original.fBytes;
    const auto fileBytes = [&](const char* aTag) {
        const FaultyFont::TEntry entry = original.Table(aTag);
        return bytes.mid(entry.Offset, original.Long(entry.Record + 12));
    };
    for (int threads : {1, 0}) {
        TFontContainer font;
        TOpenTypeImporter importer(&font);
        importer.SetThreads(threads);
        TMemoryStream stream(bytes);
        importer.ImportFromStream(stream);
        stream.SetPosition(0);
        stream.WriteBytes(QByteArray(bytes.size(), '\xAA'));

        for (const char* tag : {"glyf", "GPOS", "GSUB", "GDEF"}) {
            auto* table = dynamic_cast<TStreamTable*>(importer.TableByTag(tag));
            ASSERT_NE(table, nullptr) << tag;
            EXPECT_TRUE(table->MemoryStream().Bytes() == fileBytes(tag)) << tag << " " << threads;
        }
        for (const char* tag : {"prep", "fpgm", "cvt "}) {
            TTableHinting* table = font.HintingTables().TableByTag(tag);
            ASSERT_NE(table, nullptr) << tag;
            EXPECT_TRUE(table->Stream().Bytes() == fileBytes(tag)) << tag << " " << threads;
        }

        TMemoryStream& glyf =
            dynamic_cast<TStreamTable*>(importer.TableByTag("glyf"))->MemoryStream();
        glyf.SetPosition(0);
        glyf.WriteBytes("written");
        EXPECT_TRUE(glyf.Bytes().startsWith("written"));
        EXPECT_TRUE(original.fBytes == ReadFile(file)) << "the caller's bytes changed";
    }
}

// The importer's tables go to the collector with the importer: whatever the
// font took from them (glyph names, outline records that wait to be built,
// the hinting tables) must be its own. The font is written out after the
// tables and the caller's bytes are gone, and must give what a font whose
// importer is still alive gives.
TEST_F(OpenTypeImporterThreadsTest, AFontOutlivesItsImporterAndTheCallersBytes) {
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(file);
    const QByteArray bytes = ReadFile(file);
    const auto names = [](const TFontContainer& aFont) {
        QStringList result;
        for (const TGlyphContainer* glyph : aFont)
            result << glyph->Name();
        return result;
    };
    const auto written = [&](TFontContainer& aFont) {
        TOpenTypeExporter exporter(&aFont, &fOptions);
        exporter.SetClock([] { return TDateTime(45000.5); });
        TMemoryStream stream;
        exporter.ExportToStream(stream);
        return stream.Bytes();
    };
    for (int threads : {1, 0}) {
        for (const TFixGlyphNames fix : {fgnAlways, fgnNever}) {
            TFontContainer kept;
            TOpenTypeImporter keeper(&kept);
            keeper.SetThreads(threads);
            keeper.SetFixGlyphNames(fix);
            TMemoryStream keptStream(bytes);
            keeper.ImportFromStream(keptStream);

            TFontContainer font;
            {
                QByteArray copy(bytes.constData(), bytes.size());
                auto stream = std::make_unique<TMemoryStream>(copy);
                copy = QByteArray();
                TOpenTypeImporter importer(&font);
                importer.SetThreads(threads);
                importer.SetFixGlyphNames(fix);
                importer.ImportFromStream(*stream);
                stream.reset();
            }
            TGarbageCollector::Instance()->FreeAll();
            while (TGarbageCollector::Instance()->IsBusy())
                std::this_thread::yield();
            EXPECT_EQ(names(font), names(kept)) << threads << " " << int(fix);
            EXPECT_TRUE(written(font) == written(kept)) << threads << " " << int(fix);
        }
    }
}

}  // namespace
}  // namespace qm::test
