/*
 * Runs the table readers over real font files and over damaged copies of their tables. The first
 * test loads the tables of each font in dependency order and compares the fields with those
 * fontTools decodes. The second cuts and overwrites the bytes of one font and requires that
 * loading either succeeds or raises one of two accepted exceptions; the third pins the smallest
 * length at which each fixed table loads. Fresh tables come from small factory functions, since
 * hmtx and loca need their counts set before a load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "fontdata/FontException.h"
#include "fontio/tables/FontToolsFields.h"
#include "fontio/tables/FontToolsOracle.h"
#include "fontio/tables/GlyphDataTables.h"
#include "fontio/tables/MetricsHeaderTables.h"
#include "fontio/tables/TableHead.h"
#include "fontio/tables/TableMaxp.h"
#include "fontio/tables/TableOS2.h"
#include "fontio/tables/TablePost.h"
#include "rtl/Exceptions.h"

namespace qm {
namespace {

using test::LoadTable;

// The first entry also supplies the tables for the damage test.
const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
};

// Must name each table TReadFont looks up: a const QMap returns an empty value for an absent key,
// so a tag left out here would reach the reader as an empty table.
const QStringList kTags{"head", "hhea", "maxp", "OS/2", "post", "hmtx", "loca", "glyf"};

// The tables of one font, read as the importer reads them: maxp and hhea give
// the counts hmtx needs, maxp and head those of loca.
struct TReadFont {
    TTableHead Head;
    TTableHhea Hhea;
    TTableMaxp Maxp;
    TTableOS_2 OS2;
    TTablePost Post;
    TTableHmtx Hmtx;
    TTableLoca Loca;
    TTableGlyf Glyf;

    // The order is essential. Maxp, Hhea and Head have to be loaded before Hmtx and Loca, which
    // take their counts and format from them and could not interpret their bytes otherwise.
    explicit TReadFont(const QMap<QString, QByteArray>& aTables) {
        LoadTable(Head, aTables["head"]);
        LoadTable(Hhea, aTables["hhea"]);
        LoadTable(Maxp, aTables["maxp"]);
        LoadTable(OS2, aTables["OS/2"]);
        LoadTable(Post, aTables["post"]);
        Hmtx.InitializeNumGlyphs(Maxp.fNumGlyphs);
        Hmtx.SetnumberOfHMetrics(uint16_t(Hhea.NumberOfHMetrics()));
        LoadTable(Hmtx, aTables["hmtx"]);
        Loca.NumGlyphs = Maxp.fNumGlyphs;
        Loca.indexToLocFormat = Head.IndexToLocFormat;
        LoadTable(Loca, aTables["loca"]);
        LoadTable(Glyf, aTables["glyf"]);
    }
};

TEST(InstalledFontTables, ReadFieldForFieldAsFontToolsReadsThem) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    for (const char* fontFile : kFonts) {
        QM_REQUIRE_FILE(QString::fromLatin1(fontFile));
        SCOPED_TRACE(fontFile);
        const QMap<QString, QByteArray> tables =
            test::SfntTables(QString::fromLatin1(fontFile), kTags);
        const auto font = std::make_unique<TReadFont>(tables);
        // glyf is not requested, since our reader keeps it as raw bytes; its length alone is
        // compared at the end of the loop.
        const QJsonObject ft =
            test::FontToolsFontTables(QString::fromLatin1(fontFile),
                                      {"head", "hhea", "maxp", "OS/2", "post", "hmtx", "loca"});
        ASSERT_FALSE(ft.isEmpty());

        test::ExpectFields(test::Fields(font->Head), ft["head"]["fields"].toObject(), "head");
        test::ExpectFields(test::Fields(font->Hhea), ft["hhea"]["fields"].toObject(), "hhea");
        test::ExpectFields(test::Fields(font->Maxp), ft["maxp"]["fields"].toObject(), "maxp");
        // Ours reads every OS/2 as version 4 at least: compare the fields of the stored version.
        const int os2Version = ft["OS/2"]["fields"]["version"].toInt();
        test::ExpectFields(test::Fields(font->OS2, os2Version), ft["OS/2"]["fields"].toObject(),
                           "OS/2");
        // A stored version 3 reads as 4, while 5 stays 5.
        EXPECT_EQ(font->OS2.Version, std::max(os2Version, 4));
        const double postFormat = ft["post"]["fields"]["formatType"].toDouble();
        // The field comparison below is given the format, and this test covers 2.0 and 3.0 only,
        // so another format stops here.
        ASSERT_TRUE(postFormat == 2.0 || postFormat == 3.0) << postFormat;
        test::ExpectFields(test::Fields(font->Post, postFormat), ft["post"]["fields"].toObject(),
                           "post");
        EXPECT_GT(font->Post.GetNumberOfEntries(), 0);

        QJsonArray metrics;
        for (qsizetype i = 0; i < font->Hmtx.Count(); ++i)
            metrics.append(QJsonArray{font->Hmtx.GetHorizontalMetricsWidth(i),
                                      font->Hmtx.GetHorizontalMetricsLeftSide(i)});
        EXPECT_EQ(metrics, ft["hmtx"]["fields"]["metrics"].toArray());
        QJsonArray locations;
        // JSON numbers are doubles, which hold any 32-bit offset exactly.
        for (qsizetype i = 0; i < font->Loca.Count(); ++i)
            locations.append(double(font->Loca.Get(i)));
        EXPECT_TRUE(test::SameJson(locations, ft["loca"]["fields"]["locations"]));
        EXPECT_EQ(font->Glyf.MemoryStream().Size(), tables["glyf"].size());
    }
}

// Reads aBytes into a fresh table; only the exceptions the readers document
// may come out.
void ExpectSafeLoad(const std::function<std::unique_ptr<TFontTable>()>& aMake,
                    const QByteArray& aBytes, const char* aWhat) {
    // A new table for each load, so nothing left by an earlier input can influence the result.
    const std::unique_ptr<TFontTable> table = aMake();
    try {
        LoadTable(*table, aBytes);
    } catch (const FontException&) {
    } catch (const EReadError&) {
    } catch (const std::exception& e) {
        // The size identifies the failing cut when tables are truncated; for garbled copies it is
        // the full length.
        ADD_FAILURE() << aWhat << " at " << aBytes.size() << ": " << e.what();
    }
}

// No loaded value is checked, as damaged bytes have no right answer. What counts is that a load
// ends normally or with an accepted exception.
TEST(InstalledFontTables, TruncatedAndGarbledTablesNeverReadOutsideTheirData) {
    const QString fontFile = QString::fromLatin1(kFonts[0]);
    QM_REQUIRE_FILE(fontFile);
    const QMap<QString, QByteArray> tables = test::SfntTables(fontFile, kTags);
    const auto font = std::make_unique<TReadFont>(tables);
    // Taken from the undamaged tables, so hmtx and loca are first tried with counts that fit their
    // bytes.
    const uint16_t numGlyphs = font->Maxp.fNumGlyphs;
    const uint16_t numberOfHMetrics = uint16_t(font->Hhea.NumberOfHMetrics());

    using Make = std::function<std::unique_ptr<TFontTable>()>;
    // Returns a factory that holds the counts by value; the parameters themselves are gone when
    // the factory is called.
    auto hmtx = [](uint16_t aGlyphs, uint16_t aLong) -> Make {
        return [=] {
            auto t = std::make_unique<TTableHmtx>();
            t->InitializeNumGlyphs(aGlyphs);
            t->SetnumberOfHMetrics(aLong);
            return t;
        };
    };
    auto loca = [](uint16_t aGlyphs, int16_t aFormat) -> Make {
        return [=] {
            auto t = std::make_unique<TTableLoca>();
            t->NumGlyphs = aGlyphs;
            t->indexToLocFormat = aFormat;
            return t;
        };
    };
    struct Case {
        const char* What;
        Make Create;
        QByteArray Bytes;
    };
    // The cases with large counts promise more than any table needs: 65535 long metrics take
    // 262140 bytes, and 65535 glyphs need 65536 long offsets, 262144 bytes. They test that the
    // reader goes by the data it has.
    const std::vector<Case> cases{
        {"head", [] { return std::make_unique<TTableHead>(); }, tables["head"]},
        {"hhea", [] { return std::make_unique<TTableHhea>(); }, tables["hhea"]},
        {"maxp", [] { return std::make_unique<TTableMaxp>(); }, tables["maxp"]},
        {"OS/2", [] { return std::make_unique<TTableOS_2>(); }, tables["OS/2"]},
        {"post", [] { return std::make_unique<TTablePost>(); }, tables["post"]},
        {"hmtx", hmtx(numGlyphs, numberOfHMetrics), tables["hmtx"]},
        {"hmtx at the largest counts", hmtx(65535, 65535), tables["hmtx"]},
        {"hmtx of more long metrics", hmtx(numGlyphs, 65535), tables["hmtx"]},
        {"loca", loca(numGlyphs, font->Head.IndexToLocFormat), tables["loca"]},
        {"loca at the largest count", loca(65535, 1), tables["loca"]},
    };
    for (const Case& c : cases) {
        // An empty table would make the cuts meaningless, and below it would make the span 0 and
        // the remainder undefined.
        ASSERT_FALSE(c.Bytes.isEmpty()) << c.What;
        // Every cut of the fixed parts and of the first and last 128 bytes of
        // the long tables (their field boundaries among them), and 40 cuts between.
        const qsizetype size = c.Bytes.size();
        for (qsizetype cut = 0; cut <= size; ++cut) {
            // For 4100 bytes the step is 4100 / 40 + 1 = 103, so between the two ends the
            // multiples from 206 to 3914 are tried. The + 1 keeps the divisor above zero for
            // tables shorter than 40 bytes.
            if (cut > 128 && size - cut > 128 && cut % (size / 40 + 1) != 0) continue;
            ExpectSafeLoad(c.Create, c.Bytes.left(cut), c.What);
        }
    }

    // Garbled copies: a few bytes overwritten, mostly among the counts and
    // indexes near the start.
    std::mt19937 random(123);
    for (const Case& c : cases)
        for (int round = 0; round < 40; ++round) {
            QByteArray bytes = c.Bytes;
            const int changes = 1 + int(random() % 8);
            for (int i = 0; i < changes; ++i) {
                // Even rounds damage the first 64 bytes only, odd ones the whole table.
                const qsizetype span =
                    round % 2 == 0 ? std::min<qsizetype>(bytes.size(), 64) : bytes.size();
                // Since C++17 the right side is evaluated first, so the new byte is drawn before
                // its position.
                bytes[qsizetype(random() % uint32_t(span))] = char(random() % 256);
            }
            ExpectSafeLoad(c.Create, bytes, c.What);
        }

    // post format 2.0 with every count and index at its maximum.
    const QByteArray postHeader = tables["post"].left(32);
    // The first tail claims 65535 glyphs but has 100 indexes. In the second, index 0x0102 = 258 is
    // the first past the standard names, and its string claims 5 bytes that do not follow. The
    // third has an empty string and then one claiming 255 bytes.
    for (const QByteArray& tail :
         {QByteArray::fromHex("ffff") + QByteArray(200, char(0xFF)),
          QByteArray::fromHex("0003ffff0102ffff05"), QByteArray::fromHex("00020102010200ff")}) {
        ExpectSafeLoad([] { return std::make_unique<TTablePost>(); }, postHeader + tail, "post");
        // 78 bytes are the fields common to all OS/2 versions, so the tail lands where the later
        // versions' fields begin.
        ExpectSafeLoad([] { return std::make_unique<TTableOS_2>(); },
                       tables["OS/2"].left(78) + tail, "OS/2");
    }
}

// Each size is the exact minimum: one byte fewer raises, and that many zero bytes load, so the
// readers do not reject a zero version.
TEST(InstalledFontTables, TruncatedFixedTablesRaise) {
    struct Case {
        const char* What;
        std::function<std::unique_ptr<TFontTable>()> Create;
        qsizetype Size;
    };
    const Case cases[] = {
        {"head", [] { return std::make_unique<TTableHead>(); }, 54},
        {"hhea", [] { return std::make_unique<TTableHhea>(); }, 36},
        {"OS/2", [] { return std::make_unique<TTableOS_2>(); }, 78},
        {"post", [] { return std::make_unique<TTablePost>(); }, 32},
    };
    for (const Case& c : cases) {
        const auto table = c.Create();
        EXPECT_EQ(test::MessageOf([&] { LoadTable(*table, QByteArray(c.Size - 1, 0)); }),
                  QStringLiteral("EReadError: Stream read error"))
            << c.What;
        LoadTable(*table, QByteArray(c.Size, 0));
    }
    TTableMaxp maxp;
    // maxp is tested apart because its length depends on its version. Version 1.0 is cut here
    // inside the first limit, after one of its two bytes, while version 0.5 is complete at six
    // bytes.
    EXPECT_EQ(test::MessageOf([&] { LoadTable(maxp, QByteArray::fromHex("00010000000500")); }),
              QStringLiteral("EReadError: Stream read error"));
    LoadTable(maxp, QByteArray::fromHex("000050000005"));
    EXPECT_EQ(maxp.fNumGlyphs, 5);
    // An OS/2 table of version 5 cut after the version-1 fields keeps the defaults of the rest.
    TTableOS_2 os2;
    QByteArray bytes = QByteArray(86, 0);
    // The low bytes of two big-endian words: version 5 at offset 0 and weight 200 at offset 4.
    bytes[1] = 5;
    bytes[5] = char(200);
    test::TWarningWatch warnings;
    LoadTable(os2, bytes);
    EXPECT_EQ(warnings.Take(), QStringList{"OS/2 table of version 5 is too short"});
    // Unlike an old version, which is raised to 4, the stored 5 is kept although the table is
    // short.
    EXPECT_EQ(os2.Version, 5);
    EXPECT_EQ(os2.usWeightClass, 200);
    EXPECT_EQ(os2.usUpperPointSize, 0xFFFF);
}

}  // namespace
}  // namespace qm
