#include <gtest/gtest.h>

#include <thread>

#include "fontdata/FontException.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontio/tables/FontToolsFields.h"
#include "fontio/tables/FontToolsOracle.h"
#include "fontio/tables/TableMaxp.h"
#include "fontio/tables/TablePost.h"
#include "rtl/Encoding.h"
#include "support/StreamSupport.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {
namespace {

using test::LoadTable;
using test::SaveTable;

QStringList Names(const TTablePost& aPost) {
    QStringList result;
    for (qsizetype i = 0; i < aPost.GetNumberOfEntries(); ++i)
        result << aPost.GetPostScriptName(i);
    return result;
}

std::unique_ptr<TTablePost> Post(const QStringList& aNames) {
    auto post = std::make_unique<TTablePost>();
    for (const QString& name : aNames)
        post->AddPostScriptName(name);
    return post;
}

TEST(TablePost, StandardNamesTakeTheirIndexAndCustomNamesAreStoredInOrder) {
    struct Case {
        QStringList Names;
        QByteArray Tail;  // after the 32-byte header
    };
    const Case cases[] = {
        {{".notdef", "A", "alpha.sc"},
         "0003"
         "0000"
         "0024"
         "0102"
         "08616c7068612e7363"},
        // Repeated custom names are stored twice.
        {{"x.alt", "x.alt"},
         "0002"
         "0102"
         "0103"
         "05782e616c74"
         "05782e616c74"},
        // An empty name counts as custom; a character outside ASCII becomes "_".
        {{"", QString::fromUtf8("caf\xC3\xA9")},
         "0002"
         "0102"
         "0103"
         "00"
         "04636166"
         "5f"},
    };
    for (const Case& c : cases) {
        const auto postOwner = Post(c.Names);
        TTablePost& post = *postOwner;
        const QByteArray bytes = SaveTable(post);
        EXPECT_EQ(bytes.left(4).toHex(), QByteArray("00020000"));
        EXPECT_EQ(bytes.mid(32).toHex(), c.Tail) << c.Names.join(u',').toStdString();
    }
    TTablePost none;
    EXPECT_EQ(SaveTable(none).size(), 32);
    EXPECT_EQ(SaveTable(none).left(4).toHex(), QByteArray("00030000"));
}

TEST(TablePost, NamesAreCutTo255Characters) {
    const auto postOwner = Post({QString(300, u'a')});
    TTablePost& post = *postOwner;
    EXPECT_EQ(post.GetPostScriptName(0).size(), 255);
    const QByteArray bytes = SaveTable(post);
    EXPECT_EQ(uint8_t(bytes[36]), 255);
    EXPECT_EQ(bytes.size(), 36 + 1 + 255);
    EXPECT_EQ(post.GetPostScriptName(1), QString());
    EXPECT_EQ(
        test::MessageOf([&] { post.SetPostScriptName(1, "b"); }),
        QStringLiteral("FontException: SetPostScriptName Index 1, Value b, while count is 1"));
    post.SetPostScriptName(0, "b");
    EXPECT_EQ(Names(post), QStringList{"b"});
}

TEST(TablePost, FontToolsReadsDuplicateAndCustomNames) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QStringList names{".notdef", "space", "A.ss01", "A.ss01", "uni0410", "zero"};
    const auto postOwner = Post(names);
    TTablePost& post = *postOwner;
    TTableMaxp maxp;
    maxp.fNumGlyphs = uint16_t(names.size());
    const QJsonObject ft =
        test::FontToolsTables({{"maxp", SaveTable(maxp)}, {"post", SaveTable(post)}});
    ASSERT_FALSE(ft.isEmpty());
    EXPECT_EQ(ft["post"]["fields"]["names"].toArray(), QJsonArray::fromStringList(names));
}

TEST(TablePost, ReadingEachFormat) {
    const auto sourceOwner = Post({".notdef", "A", "alpha.sc", "B"});
    TTablePost& source = *sourceOwner;
    source.fItalicAngle.SetDouble(-9.75);
    const QByteArray format2 = SaveTable(source);
    TTablePost post;
    LoadTable(post, format2);
    EXPECT_EQ(Names(post), QStringList({".notdef", "A", "alpha.sc", "B"}));
    EXPECT_EQ(post.fItalicAngle.AsDouble(), -9.75);

    const QByteArray header = format2.mid(4, 28);
    struct Case {
        const char* Format;
        int NameCount;
        const char* Warning;
    };
    const Case cases[] = {
        {"00010000", 258, nullptr},
        {"00030000", 0, nullptr},
        {"00025000", 0, "Unsupported Post Space Saving Table FormatType 2.5"},
        {"00040000", 0, "[Apple for use with QuickDraw GX] Unsupported Post FormatType 4.0"},
        {"00050000", 0, "Unknown Post FormatType 5.0"},
        {"00028000", 0, "Unknown Post FormatType 2.32768"},
    };
    test::TWarningWatch warnings;
    for (const Case& c : cases) {
        LoadTable(post, QByteArray::fromHex(c.Format) + header + QByteArray::fromHex("0001000200"));
        EXPECT_EQ(post.GetNumberOfEntries(), c.NameCount) << c.Format;
        EXPECT_EQ(post.fFormatType.Raw(), QByteArray(c.Format) == "00030000"
                                              ? TTablePost::kFormat30
                                              : TTablePost::kFormat20)
            << c.Format;
        EXPECT_EQ(warnings.Take(), c.Warning ? QStringList{c.Warning} : QStringList()) << c.Format;
    }
    LoadTable(post, QByteArray::fromHex("00010000") + header);
    EXPECT_EQ(post.GetPostScriptName(257), StandardMacGlyphName(257));
    EXPECT_EQ(post.GetPostScriptName(36), QStringLiteral("A"));
}

TEST(TablePost, IndexesAndStringsPastTheTableGiveEmptyNames) {
    const QByteArray header = SaveTable(*std::make_unique<TTablePost>()).mid(4, 28);
    struct Case {
        const char* Names;  // after the header of format 2.0
        QStringList Expected;
        int Warnings;
    };
    const Case cases[] = {
        // The second glyph names a third custom string that is not there.
        {"0002"
         "0102"
         "0104"
         "0161"
         "0162",
         {"a", ""},
         1},
        // The string's length runs past the table.
        {"0002"
         "0024"
         "0102"
         "0561",
         {"A", ""},
         1},
        // Fewer indexes than the count.
        {"0005"
         "0024"
         "0025",
         {"A", "B"},
         1},
        {"ffff", {}, 1},
        {"", {}, 0},
    };
    test::TWarningWatch warnings;
    for (const Case& c : cases) {
        TTablePost post;
        LoadTable(post, QByteArray::fromHex("00020000") + header + QByteArray::fromHex(c.Names));
        EXPECT_EQ(Names(post), c.Expected) << c.Names;
        EXPECT_EQ(warnings.Take().size(), c.Warnings) << c.Names;
    }
}

// Every cut of a table reads the indexes it holds whole and the custom names
// whose strings it holds whole; the others are empty. The bytes sit in memory
// of their exact size, so a read past the cut is a sanitizer report.
TEST(TablePost, EveryCutNamesGlyphsFromItsOwnBytesOnly) {
    const QStringList names = {".notdef", "alpha.sc", "A", "uni0410", "B", "f_f_i", "x"};
    const auto whole = Post(names);
    const QByteArray bytes = SaveTable(*whole);
    // Where each custom string ends, in the order the glyphs name them.
    const qsizetype indexesEnd = 34 + 2 * names.size();
    std::vector<qsizetype> stringEnds;
    qsizetype end = indexesEnd;
    for (const QString& name : names)
        if (StandardMacGlyphIndex(name) < 0) stringEnds.push_back(end += 1 + name.size());
    ASSERT_EQ(end, bytes.size());

    test::TWarningWatch warnings;
    for (qsizetype size = 32; size <= bytes.size(); ++size) {
        const test::TExactBytes cut(bytes.left(size));
        TBytesStream stream(cut.Bytes());
        TTablePost post;
        post.LoadFromStream(stream);
        QStringList expected;
        size_t custom = 0;
        for (qsizetype i = 0; i < names.size() && 34 + 2 * (i + 1) <= size; ++i) {
            if (StandardMacGlyphIndex(names[i]) >= 0)
                expected << names[i];
            else
                expected << (stringEnds[custom++] <= size ? names[i] : QString());
        }
        EXPECT_EQ(Names(post), expected) << size;
    }
}

// Names made later, in ranges on two threads, are the names an ordinary load
// makes, and the load gives the same warnings.
TEST(TablePost, DeferredNamesAreTheSameNames) {
    const QByteArray header = SaveTable(*std::make_unique<TTablePost>()).mid(4, 28);
    // A standard name, two custom ones (one outside ASCII), .notdef and a
    // custom index past the strings.
    const QByteArray bytes = QByteArray::fromHex("00020000") + header +
                             QByteArray::fromHex(
                                 "0005"
                                 "0024"
                                 "0102"
                                 "0103"
                                 "0000"
                                 "0105"
                                 "0161"
                                 "02e962");
    test::TWarningWatch warnings;
    TTablePost plain;
    LoadTable(plain, bytes);
    const QStringList expected = {QStringLiteral("A"), QStringLiteral("a"),
                                  QString::fromUtf8("\u00e9b"), QStringLiteral(".notdef"), ""};
    ASSERT_EQ(Names(plain), expected);
    const QStringList plainWarnings = warnings.Take();
    ASSERT_EQ(plainWarnings.size(), 1);

    TTablePost deferred;
    deferred.SetDeferNames(true);
    LoadTable(deferred, bytes);
    EXPECT_EQ(warnings.Take(), plainWarnings);
    EXPECT_EQ(Names(deferred), QStringList(5, QString()));
    std::thread other([&] { deferred.MakeNames(2, 100); });
    deferred.MakeNames(-1, 2);
    other.join();
    EXPECT_EQ(Names(deferred), expected);
    deferred.FinishNames();
    EXPECT_EQ(Names(deferred), expected);
    EXPECT_EQ(SaveTable(deferred), SaveTable(plain));
}

// Names share blocks of characters (32 names each); each must still behave
// as a string of its own: its own characters and a NUL after them, unchanged
// by changes to the others, alive after the table is gone.
TEST(TablePost, NamesMadeTogetherStayApart) {
    const QByteArray header = SaveTable(*std::make_unique<TTablePost>()).mid(4, 28);
    // Custom strings with bytes outside ASCII (Windows-1252: 0x80 is the euro
    // sign, 0xE9 e acute, 0x81 unassigned), a NUL and a line break inside,
    // repeats and the longest length; glyphs 0..299 cycle through them and
    // every seventh takes a standard name instead.
    const QList<QByteArray> strings = {
        "a", QByteArray("\x80uro", 4), QByteArray("caf\xE9", 4), QByteArray("x\0y", 3), "l\nf",
        "a", QByteArray(255, 'n'),     QByteArray("\x81", 1)};
    const auto expectedOf = [](const QByteArray& aBytes) {
        QString text;
        for (const char c : aBytes)
            text += QChar(Windows1252ToUnicode(uint8_t(c)));
        return text;
    };
    QByteArray indexes;
    QByteArray stored;
    QStringList expected;
    constexpr int kGlyphs = 300;
    for (int i = 0; i < kGlyphs; ++i) {
        const bool standard = i % 7 == 3;
        const int index = standard ? 36 + i % 26 : kStandardMacGlyphCount + i;
        indexes += char(index >> 8);
        indexes += char(index & 0xFF);
        if (standard) {
            expected << StandardMacGlyphName(36 + i % 26);
            stored += char(0);  // an unused custom string keeps the numbering
            continue;
        }
        const QByteArray& bytes = strings[i % strings.size()];
        stored += char(bytes.size());
        stored += bytes;
        expected << expectedOf(bytes);
    }
    ASSERT_EQ(expected[1], QString::fromUtf8("\u20acuro"));
    ASSERT_EQ(expected[7], QString(QChar(Windows1252ToUnicode(0x81))));
    const QByteArray bytes =
        QByteArray::fromHex("00020000") + header + QByteArray::fromHex("012c") + indexes + stored;

    QStringList names;
    {
        TTablePost plain;
        LoadTable(plain, bytes);
        EXPECT_EQ(Names(plain), expected);
        TTablePost deferred;
        deferred.SetDeferNames(true);
        LoadTable(deferred, bytes);
        // Ranges that cut through blocks, on two threads.
        std::thread other([&] { deferred.MakeNames(77, 250); });
        deferred.MakeNames(0, 77);
        other.join();
        deferred.FinishNames();
        EXPECT_EQ(Names(deferred), expected);
        names = Names(deferred);
    }
    // The tables are gone; their names live on.
    for (qsizetype i = 0; i < names.size(); ++i) {
        ASSERT_EQ(names[i], expected[i]) << i;
        ASSERT_EQ(names[i].utf16()[names[i].size()], 0) << i;
    }
    // Changing a name in place, to a longer one or by shrinking, touches no
    // other name made with it.
    names[0] += QStringLiteral("ppended");
    names[1].truncate(1);
    names[2].replace(0, 1, u'C');
    names.removeAt(4);
    expected.removeAt(4);
    expected[0] += QStringLiteral("ppended");
    expected[1].truncate(1);
    expected[2].replace(0, 1, u'C');
    EXPECT_EQ(names, expected);
    for (qsizetype i = 0; i < names.size(); ++i)
        ASSERT_EQ(names[i].utf16()[names[i].size()], 0) << i;
    // The last reference to a block may write over its neighbours' old places.
    QString last = names[5];
    names.clear();
    last += QString(40, u'z');
    EXPECT_EQ(last, expected[5] + QString(40, u'z'));
}

TEST(TablePost, ExportAndImport) {
    TVariationMetricsInterpolated metrics{TVarTuple()};
    TVariationMetricsExInterpolated metricsEx{TVarTuple()};
    TVarInstance instance;
    metrics.SetUnderlineThickness(80);
    metrics.SetUnderlinePosition(-40000);
    metricsEx.SetItalicAngle(-11.25);
    instance.SetPanose(TPanose{2, 0, 0, 9});
    TTablePost post;
    post.ExportData(metrics, metricsEx, instance);
    EXPECT_EQ(post.fIsFixedPitch, 1u);
    EXPECT_EQ(post.fUnderlinePosition, -32768);
    EXPECT_EQ(post.fUnderlineThickness, 80);
    EXPECT_EQ(post.fItalicAngle.Raw(), -0xB4000);
    instance.SetPanose(TPanose{3, 0, 0, 9});
    post.ExportData(metrics, metricsEx, instance);
    EXPECT_EQ(post.fIsFixedPitch, 0u);

    TVariationMetricsInterpolated imported{TVarTuple()};
    TVariationMetricsExInterpolated importedEx{TVarTuple()};
    post.VariationMetricsImport(imported);
    post.GlobalMetricsImport(importedEx);
    EXPECT_EQ(imported.UnderlinePosition(), -32768);
    EXPECT_EQ(imported.UnderlineThickness(), 80);
    EXPECT_EQ(importedEx.ItalicAngle(), -11.25);
}

}  // namespace
}  // namespace qm
