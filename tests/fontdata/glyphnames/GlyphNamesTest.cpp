/*
 * Checks how glyph names and code points turn into one another, and how a name splits into base or
 * ligature parts, script and suffixes. Many tests build small lists from text or through AddName;
 * others use two resource lists that are loaded on first use and then shared. The free functions
 * that look names up read process-wide list pointers, so tests that depend on them first install
 * lists, or null, through a scoped object. Two tests take their expected values from fontTools,
 * run in a Python process. The last tests cover PostScript names, style words, weight and width
 * classes, and editing of composed names.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <tuple>
#include <utility>

#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// Installs glyph-name lists as the process-wide ones for one test.
class GlobalGlyphNames {
public:
    // The initialisers save the current pointers before the body overwrites them, so the order
    // matters. Either argument may be null, which stands for "no such list". The lists are
    // borrowed and must outlive this object.
    GlobalGlyphNames(TGlyphNames* aAdobe, TGlyphNames* aNames)
        : fAdobe(AdobeGlyphNames), fNames(GlyphNames) {
        AdobeGlyphNames = aAdobe;
        GlyphNames = aNames;
    }
    // Runs also when an ASSERT leaves the test early, so a failing test can't leave a pointer to
    // its local list behind for the next one.
    ~GlobalGlyphNames() {
        AdobeGlyphNames = fAdobe;
        GlyphNames = fNames;
    }

private:
    // The pointers to put back; they are not owned and may be null.
    TGlyphNames* fAdobe;
    TGlyphNames* fNames;
};

// Loads the list on the first call and hands out the same object afterwards, so its address can be
// installed as a global. An empty list counts as not loaded: after a failed load the next call
// tries again and reports again. Tests share the object and must not change it.
TGlyphNames& AGLFN() {
    static TGlyphNames list;
    if (list.Count() == 0) {
        EXPECT_TRUE(LoadGlyphNamesResource(list, kAGLFNResource));
    }
    return list;
}

// Works like AGLFN() with the larger resource: one shared object, filled on first use and read
// only by its callers.
TGlyphNames& FullGlyphList() {
    static TGlyphNames list;
    if (list.Count() == 0) {
        EXPECT_TRUE(LoadGlyphNamesResource(list, kAdobeGlyphListResource));
    }
    return list;
}

// Feeds the text through the stream loader as UTF-8 bytes. The caller owns the list, so tests keep
// the returned pointer in a local for as long as they use a reference to it.
std::unique_ptr<TGlyphNames> ListFromText(const QString& aText) {
    auto list = std::make_unique<TGlyphNames>();
    TBytesStream stream(aText.toUtf8());
    list->LoadFromStream(stream);
    return list;
}

// The characters a glyph name stands for, read the way the glyph-list rules read it:
// the suffix is dropped and each ligature part is decoded on its own.
QString NameToText(const QString& aName) {
    TGlyphNameAndSuffix nameAndSuffix;
    nameAndSuffix.FromGlyphName(aName);
    QString result;
    for (const QString& part : nameAndSuffix.Name.split(QLatin1Char('_'))) {
        QList<int32_t> codepoints;
        // A part that can't be read adds nothing, even if some of it was decoded: "uni0066XYZW"
        // returns false but leaves 0x66 in the list, and that must not reach the result.
        if (!GlyphNameToCodepoints(part, codepoints)) continue;
        // fromUcs4 writes a surrogate pair for a code point above 0xFFFF, which a single QChar
        // could not hold.
        for (int32_t cp : codepoints)
            result += QString::fromUcs4(reinterpret_cast<char32_t*>(&cp), 1);
    }
    return result;
}

// Of the lines given, two survive. Dropped are the comment, the blank line, a code that isn't
// hexadecimal, a negative one and a missing one that also ends in CR LF. The last line has no line
// end and still counts.
TEST(GlyphNamesTest, LoadingParsesEntriesAndSkipsCommentsAndBadLines) {
    auto owned = ListFromText(QStringLiteral(
        "# comment\n\n0041;A;LATIN CAPITAL LETTER A\nxyz;bad\n-5;neg\n;empty\r\n00e9;eacute"));
    TGlyphNames& list = *owned;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0)->Codepoint, 0x41);
    EXPECT_EQ(list.GetItem(0)->GlyphName, QStringLiteral("A"));
    EXPECT_EQ(list.GetGlyphName(0xE9), QStringLiteral("eacute"));
    // The entries happen to be in ascending order, 0x41 then 0xE9, but loading doesn't mark the
    // list as sorted. The lookup of 0xE9 above therefore worked on a list not known to be sorted.
    EXPECT_FALSE(list.SortedByCodepoint());
}

// The file names one code point the list has and one it lacks: 0x42 is renamed from B to Bee in
// place, and 0x43 is appended at index 2, giving three entries.
TEST(GlyphNamesTest, OverrideReplacesNamesAndAppendsNewCodePoints) {
    auto owned = ListFromText(QStringLiteral("0041;A\n0042;B\n"));
    TGlyphNames& list = *owned;
    list.SortByCodepoint();
    const QString file = test::TempDir() + QStringLiteral("/override.txt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("0042;Bee\n0043;C\n");
    // Closing flushes the buffered bytes, so the list reads the complete file.
    out.close();
    list.OverrideFromFile(file);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetGlyphName(0x42), QStringLiteral("Bee"));
    EXPECT_EQ(list.GetItem(2)->GlyphName, QStringLiteral("C"));
    // Sorted before the override, the list no longer claims to be so afterwards, even though 0x43
    // landed in order.
    EXPECT_FALSE(list.SortedByCodepoint());
}

// A binary search may land on any of the seven entries for 0x41, so it has to step back to the
// first. The sort must also be stable: A0 was added first and has to stay ahead of A1 to A6.
TEST(GlyphNamesTest, SortedLookupFindsTheFirstOfEqualCodePoints) {
    TGlyphNames list;
    for (int i = 0; i < 7; ++i)
        list.AddName(0x41, QStringLiteral("A%1").arg(i), false);
    list.AddName(0x40, QStringLiteral("at"), false);
    list.AddName(0x42, QStringLiteral("B"), false);
    list.SortByCodepoint();
    EXPECT_EQ(list.GetGlyphName(0x41), QStringLiteral("A0"));
    EXPECT_EQ(list.GetGlyphName(0x40), QStringLiteral("at"));
    EXPECT_EQ(list.GetGlyphName(0x42), QStringLiteral("B"));
    // One code point above the last entry and, below, one under the first: both ends of the search
    // must report a miss.
    EXPECT_EQ(list.GetItemByCodepoint(0x43), nullptr);
    EXPECT_EQ(list.GetItemByCodepoint(0x10), nullptr);
}

// Sorted lookups search only the entries of the code point's page of 256:
// equal code points at a page's edges, empty pages, the last page and code
// points beyond it or below zero.
TEST(GlyphNamesTest, SortedLookupAcrossPageEdges) {
    TGlyphNames list;
    // Out of code point order; equal code points in the order they keep.
    const std::pair<int32_t, const char*> entries[] = {
        {0x10FFFF, "highest"}, {0x300, "three"},  {0x1F600, "grin"}, {0xFF, "ff1"},
        {0x100, "first"},      {0x0, "zero"},     {0x1FF, "last"},   {0x1F600, "grin2"},
        {0xFF, "ff2"},         {0x100, "second"},
    };
    for (const auto& [codepoint, name] : entries)
        list.AddName(codepoint, QLatin1String(name), false);
    list.SortByCodepoint();
    ASSERT_TRUE(list.SortedByCodepoint());
    // A null name marks an expected miss. 0xFF closes page 0 and 0x100 opens page 1, so a page
    // bound off by one would lose or mix them. 0x200 and 0x2FF are the edges of the empty page 2,
    // 0x301 shares a page with an entry, and 0x110000 starts the page after that of the highest
    // entry.
    const std::pair<int32_t, const char*> lookups[] = {
        {0x0, "zero"},     {0xFF, "ff1"},         {0x100, "first"},      {0x1FF, "last"},
        {0x200, nullptr},  {0x2FF, nullptr},      {0x300, "three"},      {0x301, nullptr},
        {0x1F600, "grin"}, {0x1F5FF, nullptr},    {0x10FFFF, "highest"}, {0x110000, nullptr},
        {-1, nullptr},     {0x7FFFFFFF, nullptr},
    };
    for (const auto& [codepoint, name] : lookups) {
        const TGlyphName* entry = list.GetItemByCodepoint(codepoint);
        if (name == nullptr) {
            EXPECT_EQ(entry, nullptr) << codepoint;
        } else {
            // ASSERT rather than EXPECT, since the next line dereferences the entry.
            ASSERT_NE(entry, nullptr) << codepoint;
            EXPECT_EQ(entry->GlyphName, QLatin1String(name)) << codepoint;
        }
    }
}

// Sorted lookups read a copy of the code points: every change of the list
// must reach it, however many lookups came before.
TEST(GlyphNamesTest, SortedLookupFollowsEveryChangeOfTheList) {
    TGlyphNames list;
    list.AddName(0x41, QStringLiteral("A"), false);
    list.AddName(0x43, QStringLiteral("C"), false);
    list.SortByCodepoint();
    EXPECT_EQ(list.GetGlyphName(0x43), QStringLiteral("C"));
    // The miss matters as much as the hit before it: both lookups run on the old contents, and
    // 0x42 must be found once it is added.
    EXPECT_EQ(list.GetItemByCodepoint(0x42), nullptr);

    // Appended after 0x43, the new entry is out of order until the list is sorted again.
    list.AddName(0x42, QStringLiteral("B"), false);
    list.SortByGlyphName();
    list.SortByCodepoint();
    EXPECT_EQ(list.GetGlyphName(0x42), QStringLiteral("B"));
    EXPECT_EQ(list.GetGlyphName(0x43), QStringLiteral("C"));

    list.Clear();
    list.AddName(0x43, QStringLiteral("Cee"), false);
    list.AddName(0x30, QStringLiteral("zero"), false);
    // By name the order is Cee, zero, that is 0x43, 0x30, so the sort by code point that follows
    // has to swap the two.
    list.SortByGlyphName();
    list.SortByCodepoint();
    EXPECT_EQ(list.GetGlyphName(0x30), QStringLiteral("zero"));
    EXPECT_EQ(list.GetGlyphName(0x43), QStringLiteral("Cee"));
    // A belonged to the list before Clear; finding it here would mean that lookups still read the
    // old copy.
    EXPECT_EQ(list.GetItemByCodepoint(0x41), nullptr);
}

// A name replaced in place keeps the list sorted; the lookups, which read a
// copy of the names made by the first lookup, give the new name, and an
// entry's empty name stays empty.
TEST(GlyphNamesTest, SortedLookupSeesANameReplacedInPlace) {
    TGlyphNames list;
    list.AddName(0x41, QStringLiteral("A"), false);
    list.AddName(0x42, QStringLiteral("B"), false);
    list.SortByCodepoint();
    // Builds the search data before the names change, so that the replacements below meet a copy
    // that already exists.
    list.PrepareSearches();
    EXPECT_EQ(list.GetGlyphName(0x41), QStringLiteral("A"));
    // With true as the last argument AddName renames the entry that has this code point. With
    // false it appends, even when the code point is already there, as the test with seven entries
    // for 0x41 relies on.
    list.AddName(0x41, QStringLiteral("Ay"), true);
    list.AddName(0x42, QString(), true);
    ASSERT_TRUE(list.SortedByCodepoint());
    EXPECT_EQ(list.GetGlyphName(0x41), QStringLiteral("Ay"));
    EXPECT_TRUE(list.GetGlyphName(0x42).isEmpty());
    // An entry with an empty name and a missing entry both give an empty name; the item lookup
    // tells them apart. 0x42 still has its entry, while 0x43 never had one.
    EXPECT_NE(list.GetItemByCodepoint(0x42), nullptr);
    EXPECT_TRUE(list.GetGlyphName(0x43).isEmpty());
}

// Entries added to a sorted list, after a clear or not, are found wherever
// their code points fall, without sorting again.
TEST(GlyphNamesTest, EntriesAddedToASortedListAreFound) {
    TGlyphNames list;
    list.AddName(0x41, QStringLiteral("A"), false);
    list.AddName(0x43, QStringLiteral("C"), false);
    list.SortByCodepoint();
    // 0x44 follows the last code point, 0x43, so the order holds and the list stays marked as
    // sorted.
    list.AddName(0x44, QStringLiteral("D"), false);
    EXPECT_TRUE(list.SortedByCodepoint());
    // 0x42 goes behind 0x44 and breaks the order. All four entries must still be found, so a
    // lookup can't go on trusting the earlier sort.
    list.AddName(0x42, QStringLiteral("B"), false);
    for (const auto& [codepoint, name] : std::vector<std::pair<int32_t, const char*>>{
             {0x41, "A"}, {0x42, "B"}, {0x43, "C"}, {0x44, "D"}})
        EXPECT_EQ(list.GetGlyphName(codepoint), QString::fromUtf8(name)) << codepoint;

    list.SortByCodepoint();
    // Clearing a sorted list and then adding 0x43 before 0x30 gives a descending list, which must
    // not be searched as if it were ascending.
    list.Clear();
    list.AddName(0x43, QStringLiteral("Cee"), false);
    list.AddName(0x30, QStringLiteral("zero"), false);
    EXPECT_EQ(list.GetGlyphName(0x30), QStringLiteral("zero"));
    EXPECT_EQ(list.GetGlyphName(0x43), QStringLiteral("Cee"));
}

// With no entries the names come from the number alone: "uni" and four capital hexadecimal digits
// up to 0xFFFF, "u" and five or six digits above. Surrogates such as 0xD800 and values past
// 0x10FFFF get an empty name.
TEST(GlyphNamesTest, GeneratedNamesUseUniInTheBmpAndUAboveIt) {
    TGlyphNames empty;
    EXPECT_EQ(empty.GetGlyphNameEx(0x41), QStringLiteral("uni0041"));
    EXPECT_EQ(empty.GetGlyphNameEx(0xE9), QStringLiteral("uni00E9"));
    EXPECT_EQ(empty.GetGlyphNameEx(0x1F600), QStringLiteral("u1F600"));
    EXPECT_EQ(empty.GetGlyphNameEx(0x10FFFF), QStringLiteral("u10FFFF"));
    EXPECT_EQ(empty.GetGlyphNameEx(0xD800), QString());
    EXPECT_EQ(empty.GetGlyphNameEx(0x110000), QString());
}

// Bare digits are decimal, while "$", "0x", "uni" and "u" in either case introduce hexadecimal:
// "$41" is 4 * 16 + 1 = 65. The result is -1 for text that is no number, for surrogates, for the
// noncharacters 0xFFFE and 0xFDD0, and for 1114112, which is 0x110000 and one past the last code
// point.
TEST(GlyphNamesTest, ParseCodepointText) {
    const struct {
        const char* Text;
        int32_t Expected;
    } cases[] = {{"65", 65},      {"$41", 65},         {"0x41", 65},   {"uni0041", 65},
                 {"U0041", 65},   {"u1F600", 0x1F600}, {"0xFFFE", -1}, {"0xD800", -1},
                 {"uniFDD0", -1}, {"abc", -1},         {"", -1},       {"1114112", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseCodepointText(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
    }
}

TEST(GlyphNamesTest, GlyphNameToCodepointsEdgeCases) {
    // Without lists only the "uni" and "u" forms can be decoded, which is why plain "A" fails
    // further down.
    GlobalGlyphNames globals(nullptr, nullptr);
    QList<int32_t> list;
    EXPECT_TRUE(GlyphNameToCodepoints(QStringLiteral("uni00660069"), list));
    EXPECT_EQ(list, (QList<int32_t>{0x66, 0x69}));
    // On failure the list keeps what was read before the bad digits, here 0x66. Callers must check
    // the result and not just the list.
    EXPECT_FALSE(GlyphNameToCodepoints(QStringLiteral("uni0066XYZW"), list));
    EXPECT_EQ(list, (QList<int32_t>{0x66}));
    // Each call replaces the contents of the list: 0x66 from the call before is gone.
    EXPECT_TRUE(GlyphNameToCodepoints(QStringLiteral("u1F600"), list));
    EXPECT_EQ(list, (QList<int32_t>{0x1F600}));
    EXPECT_TRUE(GlyphNameToCodepoints(QStringLiteral("u0041"), list));
    EXPECT_EQ(list, (QList<int32_t>{0x41}));
    // Three digits are too few for "uni"; the next two names hold a surrogate and a value past
    // 0x10FFFF.
    EXPECT_FALSE(GlyphNameToCodepoints(QStringLiteral("uni123"), list));
    EXPECT_FALSE(GlyphNameToCodepoints(QStringLiteral("uniD800"), list));
    EXPECT_FALSE(GlyphNameToCodepoints(QStringLiteral("u110000"), list));
    EXPECT_FALSE(GlyphNameToCodepoints(QStringLiteral("A"), list));
    // The variant with a single result refuses a name that stands for two characters instead of
    // returning the first. Spaces around a name are ignored, as the next line shows.
    EXPECT_EQ(GlyphNameToCodepoint(QStringLiteral("uni00660069")), -1);
    EXPECT_EQ(GlyphNameToCodepoint(QStringLiteral(" uni0041 ")), 0x41);
}

TEST(GlyphNamesTest, CodePointToNameAgreesWithTheAdobeListOfFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const test::ProcessResult py = test::RunPython(
        QStringLiteral("from fontTools.agl import UV2AGL\n"
                       "for uv in sorted(UV2AGL): print('%04X;%s' % (uv, UV2AGL[uv]))\n"));
    ASSERT_EQ(py.ExitCode, 0) << py.StdErr.constData();
    // Just the Adobe list is installed, so names and code points can't come from the other one.
    GlobalGlyphNames globals(&AGLFN(), nullptr);
    int checked = 0;
    for (const QString& line :
         QString::fromUtf8(py.StdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(';'));
        const int32_t cp = fields[0].toInt(nullptr, 16);
        // Checked in both directions, so a name listed under two code points would fail one of the
        // lookups.
        EXPECT_EQ(GlyphNameForCodepoint(cp), fields[1]) << line.toStdString();
        EXPECT_EQ(CodepointForGlyphName(fields[1]), cp) << line.toStdString();
        ++checked;
    }
    // The loop shows that each fontTools entry is in our list; equal counts show that ours has no
    // extra ones.
    EXPECT_EQ(checked, AGLFN().Count());
    // A code point outside the list gives an empty name here, not a generated "uni0416".
    EXPECT_EQ(GlyphNameForCodepoint(0x0416), QString());
}

TEST(GlyphNamesTest, NameToCodePointsAgreesWithFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QStringList names = {"A",
                         "Lslash",
                         "dcroat",
                         "Omega",
                         "uni2126",
                         "Acyrillic",
                         "afii10017",
                         "Dslash",
                         "uni00660069",
                         "f_f_i",
                         "f_i.liga",
                         "uni0066_uni0069",
                         "longs_t.oldstyle",
                         "a.sc",
                         "a.sc.ss01",
                         "uni0041.alt",
                         "u1F600",
                         "u1F600.flag",
                         "u0041",
                         "u10FFFF",
                         "u110000",
                         "uni1F600",
                         "uniD800",
                         "uniDFFF",
                         "uni0066XYZW",
                         "uni123",
                         "uniE000",
                         "space",
                         "nbspace",
                         "periodcentered",
                         "zero.osf",
                         "xyzzy",
                         "a_xyzzy",
                         "zwj",
                         "dotlessi_j"};
    // Every name of the full list too (those of one character each).
    for (qsizetype i = 0; i < FullGlyphList().Count(); i += 7)
        names << FullGlyphList().GetItem(i)->GlyphName;
    // By now the names are the hand-picked cases plus entries 0, 7, 14 and so on of the full list.
    // The script splits its input at white space and prints one line for each name, the name, a
    // semicolon and the code points in hexadecimal.
    const test::ProcessResult py = test::RunPython(
        QStringLiteral("import sys\nfrom fontTools.agl import toUnicode\n"
                       "for n in sys.stdin.read().split():\n"
                       "    print(n + ';' + ' '.join('%X' % ord(c) for c in toUnicode(n)))\n"),
        {}, names.join(QLatin1Char('\n')).toUtf8());
    ASSERT_EQ(py.ExitCode, 0) << py.StdErr.constData();
    GlobalGlyphNames globals(&AGLFN(), &FullGlyphList());
    const QStringList lines =
        QString::fromUtf8(py.StdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A name fontTools can't read still prints as "xyzzy;", which isn't an empty line, so the
    // split keeps it and the counts must match.
    ASSERT_EQ(lines.size(), names.size());
    for (const QString& line : lines) {
        const QString name = line.section(QLatin1Char(';'), 0, 0);
        QString expected;
        // For an unknown name nothing follows the semicolon, the loop doesn't run, and the
        // expected text stays empty.
        for (const QString& hex :
             line.section(QLatin1Char(';'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const char32_t cp = hex.toUInt(nullptr, 16);
            expected += QString::fromUcs4(&cp, 1);
        }
        EXPECT_EQ(NameToText(name), expected) << name.toStdString();
    }
}

TEST(GlyphNamesTest, LowerCaseHexIsReadWhereTheAdobeRulesRefuseIt) {
    // Our reader takes any hexadecimal digits; the published rules want capitals.
    GlobalGlyphNames globals(nullptr, nullptr);
    // With no lists installed the values can come from the digits alone.
    EXPECT_EQ(GlyphNameToCodepoint(QStringLiteral("uni00e9")), 0xE9);
    EXPECT_EQ(GlyphNameToCodepoint(QStringLiteral("u1f600")), 0x1F600);
}

TEST(GlyphNamesTest, DefaultNamesOfControlsAndAbsentLists) {
    auto owned = ListFromText(QStringLiteral("0041;A\n"));
    TGlyphNames& names = *owned;
    {
        // The inner block ends before the second set of globals is installed, so each object
        // restores what it found.
        GlobalGlyphNames globals(nullptr, nullptr);
        // Code point 0 has a fixed name that needs no list, but 0x41 gets none. The Ex variant,
        // given a fallback, returns that for code point 0 rather than ".null".
        EXPECT_EQ(DefaultGlyphName(0), QStringLiteral(".null"));
        EXPECT_EQ(DefaultGlyphName(0x41), QString());
        EXPECT_EQ(DefaultGlyphNameEx(0, QStringLiteral("fallback")), QStringLiteral("fallback"));
        EXPECT_EQ(NewGlyphNameFromLegacy(QStringLiteral("x")), QString());
    }
    GlobalGlyphNames globals(nullptr, &names);
    // Tab and carriage return share one fixed name, which is not in the installed list.
    EXPECT_EQ(DefaultGlyphName(9), QStringLiteral("nonmarkingreturn"));
    EXPECT_EQ(DefaultGlyphName(13), QStringLiteral("nonmarkingreturn"));
    EXPECT_EQ(DefaultGlyphName(0x41), QStringLiteral("A"));
    // The order of choice is the list, then the fallback, then a generated name. 0x42 isn't
    // listed, so it gives "fb", or "uni0042" when the fallback is empty; 0x41 is listed, so the
    // fallback is ignored.
    EXPECT_EQ(DefaultGlyphNameEx(0x42, QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(DefaultGlyphNameEx(0x42, QString()), QStringLiteral("uni0042"));
    EXPECT_EQ(DefaultGlyphNameEx(0x41, QStringLiteral("fb")), QStringLiteral("A"));
}

// A line holds the new name first and the old one second, while lookups go from old to new. Lines
// lacking either name are dropped, which leaves one entry, and the match respects case.
TEST(GlyphNamesTest, LegacyNames) {
    TLegacyGlyphNameList list;
    TBytesStream stream(QByteArray("# new;old\nDcroat;Dslash\nnothing;\n;x\n"));
    list.LoadFromStream(stream);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetNewGlyphName(QStringLiteral("Dslash")), QStringLiteral("Dcroat"));
    EXPECT_EQ(list.GetNewGlyphName(QStringLiteral("dslash")), QString());
}

TEST(GlyphNamesTest, PostScriptNames) {
    // A leading digit gets an underscore in front, and the space inside becomes an underscore too.
    EXPECT_EQ(ValidPostScriptGlyphName(QStringLiteral("1st glyph")), QStringLiteral("_1st_glyph"));
    // A leading period is also prefixed, with ".notdef" as the exception.
    EXPECT_EQ(ValidPostScriptGlyphName(QStringLiteral(".alt")), QStringLiteral("_.alt"));
    EXPECT_EQ(ValidPostScriptGlyphName(QStringLiteral(".notdef")), QStringLiteral(".notdef"));
    // The hyphen and the accented letter are removed, not replaced. Results are cut to 63
    // characters, so 70 become 63 and exactly 63 stay as they are.
    EXPECT_EQ(ValidPostScriptGlyphName(QStringLiteral("a-b\u00E9")), QStringLiteral("ab"));
    EXPECT_EQ(ValidPostScriptGlyphName(QString(70, QLatin1Char('x'))).size(), 63);
    EXPECT_EQ(ValidPostScriptGlyphName(QString(63, QLatin1Char('x'))).size(), 63);
    // Here the space, the brackets and the slash are dropped, but a letter outside ASCII turns
    // into "?".
    EXPECT_EQ(ValidPostScriptName(QStringLiteral("My (Font)/S\u00E9rif")),
              QStringLiteral("MyFontS?rif"));
    // The character above 0xFFFF takes two UTF-16 units but yields a single "?".
    EXPECT_EQ(ToASCII(QStringLiteral("a\U0001F600b")), QStringLiteral("a?b"));
    // Hyphens inside family and style are removed, so the one left in the result separates the
    // two. An empty style adds no hyphen.
    EXPECT_EQ(
        MakePostScriptFontName(QStringLiteral("Sans-Serif Pro"), QStringLiteral("Bold-Italic")),
        QStringLiteral("SansSerifPro-BoldItalic"));
    EXPECT_EQ(MakePostScriptFontName(QStringLiteral("Sans"), QString()), QStringLiteral("Sans"));
}

TEST(GlyphNamesTest, StyleAndWeightWords) {
    QString family;
    QString style;
    // With true the style word is cut off the end. The space before it stays with the family, so
    // callers that want a bare family name must trim it.
    SplitStyleName(QStringLiteral("Sample Bold"), true, family, style);
    EXPECT_EQ(family, QStringLiteral("Sample "));
    EXPECT_EQ(style, QStringLiteral("Bold"));
    // With false "Bold" is left in the family and the style is reported as Regular; "Regular"
    // itself is cut off even then, as a later case shows.
    SplitStyleName(QStringLiteral("Sample Bold"), false, family, style);
    EXPECT_EQ(family, QStringLiteral("Sample Bold"));
    EXPECT_EQ(style, QStringLiteral("Regular"));
    // Both words must be taken together; stopping at "Italic" would leave "Bold" in the family.
    SplitStyleName(QStringLiteral("Sample Bold Italic"), true, family, style);
    EXPECT_EQ(style, QStringLiteral("Bold Italic"));
    SplitStyleName(QStringLiteral("Sample Italic"), true, family, style);
    EXPECT_EQ(style, QStringLiteral("Italic"));
    SplitStyleName(QStringLiteral("Sample Regular"), false, family, style);
    EXPECT_EQ(family, QStringLiteral("Sample "));
    EXPECT_EQ(AppendSubfamilyStyle(QStringLiteral("F"), fsfsBoldItalic),
              QStringLiteral("F Bold Italic"));
    EXPECT_EQ(AppendSubfamilyStyle(QStringLiteral("F"), fsfsRegular), QStringLiteral("F"));
    EXPECT_EQ(WeightClassToName(600), QStringLiteral("Semibold"));
    EXPECT_EQ(WeightClassToName(450), QStringLiteral("Regular"));
    // These four results fit rounding to the nearest hundred and adding one: 149 gives 1 + 1 = 2,
    // 150 gives 2 + 1 = 3, 949 gives 10 and 950 gives 11.
    EXPECT_EQ(WeightClassToPanoseWeight(149), 2);
    EXPECT_EQ(WeightClassToPanoseWeight(150), 3);
    EXPECT_EQ(WeightClassToPanoseWeight(949), 10);
    EXPECT_EQ(WeightClassToPanoseWeight(950), 11);
    EXPECT_EQ(WidthPercentToWidthClass(100.0f), 5);
    // 93.75 lies midway between 87.5 for class 4 and 100 for class 5, and the tie goes to the
    // narrower class. 175.5 is just past the middle of 150 and 200, so it gives class 9, and 10 is
    // held at class 1.
    EXPECT_EQ(WidthPercentToWidthClass(93.75f), 4);
    EXPECT_EQ(WidthPercentToWidthClass(175.5f), 9);
    EXPECT_EQ(WidthPercentToWidthClass(10.0f), 1);
    EXPECT_EQ(WidthClassToPercent(2), 62.5);
    EXPECT_EQ(WidthClassToPercent(5), 100);
    // A class outside the valid range falls back to the normal width.
    EXPECT_EQ(WidthClassToPercent(0), 100);
    EXPECT_EQ(GlyphTypeToString(gtHybrid), QStringLiteral("Hybrid"));
    EXPECT_EQ(GlyphTypeToString(7), QStringLiteral("Unknown"));
}

TEST(GlyphNamesTest, ComplexNameOperations) {
    // Splits into the ligature parts f and i, the script cy and the suffixes liga, sc and ss01.
    // The calls below change this one object step by step, so their order matters.
    TComplexGlyphName name(QStringLiteral("f_i-cy.liga.sc.ss01"));
    EXPECT_EQ(name.Base(), QStringLiteral("f_i"));
    EXPECT_EQ(name.SuffixText(), QStringLiteral("liga.sc.ss01"));
    EXPECT_EQ(name.GlyphNameWithoutSuffix(), QStringLiteral("f_i-cy"));
    EXPECT_EQ(name.GlyphNameWithoutLastSuffix(), QStringLiteral("f_i-cy.liga.sc"));
    // Parts are counted from 0; the chosen one takes the script and all the suffixes with it.
    EXPECT_EQ(name.LigatureWithSuffix(1), QStringLiteral("i-cy.liga.sc.ss01"));
    EXPECT_FALSE(name.GlyphIsBasicScript());
    EXPECT_TRUE(name.HasCapSuffix());
    EXPECT_TRUE(name.ContainsSuffix(QStringLiteral("sc")));
    // Suffixes are compared with case here, unlike in TGlyphNameBaseSuffix::HasSuffix further
    // down, where "sc" matches "SC".
    EXPECT_FALSE(name.ContainsSuffix(QStringLiteral("SC")));
    EXPECT_EQ(name.LastSuffix(), QStringLiteral("ss01"));
    EXPECT_TRUE(name.LastSuffixEquals(QStringLiteral("ss01")));
    EXPECT_FALSE(name.LastSuffixEquals(QStringLiteral("sc")));
    // Cuts from the given suffix to the end, so ss01 goes along with sc. That is why removing sc
    // right after it finds nothing.
    EXPECT_TRUE(name.TrimSuffixes(QStringLiteral("sc")));
    EXPECT_EQ(name.GlyphName(), QStringLiteral("f_i-cy.liga"));
    EXPECT_FALSE(name.RemoveSuffix(QStringLiteral("sc")));
    name.RemoveLastSuffix();
    // With liga removed, just the ligature parts change places; the script stays at the end of the
    // name.
    name.ReverseLigatures();
    EXPECT_EQ(name.GlyphName(), QStringLiteral("i_f-cy"));
    EXPECT_FALSE(name.BaseRemoveTail(QStringLiteral("f")));  // two parts
    // Replaces both ligature parts with a single one and leaves the script alone, so the tail can
    // now be removed.
    name.SetBase(QStringLiteral("acutecomb"));
    EXPECT_TRUE(name.BaseRemoveTail(QStringLiteral("comb")));
    EXPECT_FALSE(name.BaseRemoveTail(QStringLiteral("acute")));  // not longer than the tail
    EXPECT_EQ(name.GlyphName(), QStringLiteral("acute-cy"));

    // A "_" name is a private part: nothing is split.
    const TComplexGlyphName part(QStringLiteral("_a_b-c.d"));
    EXPECT_TRUE(part.LigatureParts().isEmpty());
    EXPECT_TRUE(part.Script().isEmpty());
    EXPECT_TRUE(part.Suffixes().isEmpty());
    // Although every part is empty, the full text is kept and comes back unchanged.
    EXPECT_EQ(part.GlyphName(), QStringLiteral("_a_b-c.d"));

    TGlyphNameBaseSuffix parts;
    parts.FromGlyphName(QStringLiteral("f_i-cy.SC.liga"));
    EXPECT_EQ(parts.Base, QStringLiteral("f_i"));
    EXPECT_TRUE(parts.HasSuffix(QStringLiteral("sc")));
    EXPECT_TRUE(parts.HasCapSuffix());
    EXPECT_EQ(parts.GlyphNameWithAdditionalSuffix(QStringLiteral("alt")),
              QStringLiteral("f_i-cy.SC.liga.alt"));
    // The text goes in at the end of the base, ahead of script and suffix.
    EXPECT_EQ(parts.ExtendBase(QStringLiteral("_l")), QStringLiteral("f_i_l-cy.SC.liga"));
    // The script is what follows the first "-" before the first "."; a part
    // that is absent is a null text, one that is empty is not.
    struct TCase {
        const char* Name;
        const char* Base;
        const char* Script;
        const char* Suffix;
    };
    // In "a.b-c" the hyphen comes after the period and so belongs to the suffix. In "a-b-c.d" the
    // first hyphen ends the base, and the second is part of the script "b-c".
    const TCase cases[] = {
        {"a", "a", nullptr, nullptr},
        {"a-cy", "a", "cy", nullptr},
        {"a.sc.alt", "a", nullptr, "sc.alt"},
        {"a.b-c", "a", nullptr, "b-c"},
        {"a-b-c.d", "a", "b-c", "d"},
        {"a.", "a", nullptr, ""},
        {"a-.x", "a", "", "x"},
        {"-x", "", "x", nullptr},
        {".x", "", nullptr, "x"},
        {"", "", nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        const TGlyphNameParts split = TGlyphNameBaseSuffix::Split(name);
        // A new record for each case, so nothing can be left over from the name before.
        TGlyphNameBaseSuffix copied;
        copied.FromGlyphName(name);
        EXPECT_EQ(split.Base, QLatin1String(c.Base)) << c.Name;
        EXPECT_EQ(copied.Base, QLatin1String(c.Base)) << c.Name;
        for (const auto& [view, text, wanted] :
             {std::tuple{split.Script, copied.Script, c.Script},
              std::tuple{split.Suffix, copied.SuffixHa, c.Suffix}}) {
            // Qt compares null and empty strings as equal, so the null checks are what separates
            // "a" from "a.".
            EXPECT_EQ(view.isNull(), wanted == nullptr) << c.Name;
            EXPECT_EQ(text.isNull(), wanted == nullptr) << c.Name;
            EXPECT_EQ(view, QLatin1String(wanted)) << c.Name;
            EXPECT_EQ(text, QLatin1String(wanted)) << c.Name;
        }
    }
    // "comb" alone doesn't count: something has to stand before it. The suffix is ignored, so
    // "xcomb.sc" does.
    parts.FromGlyphName(QStringLiteral("comb"));
    EXPECT_FALSE(parts.BaseEndsWithComb());
    parts.FromGlyphName(QStringLiteral("xcomb.sc"));
    EXPECT_TRUE(parts.BaseEndsWithComb());

    // The name stands before "=" and the components are separated by "+", with spaces trimmed
    // around each. Without "=" the whole text is the name and there are no components.
    const TLigatureDefinition ligature(QStringLiteral(" f_i = f + i "));
    EXPECT_EQ(ligature.GlyphName(), QStringLiteral("f_i"));
    EXPECT_EQ(ligature.Components(), (QStringList{"f", "i"}));
    const TLigatureDefinition plain(QStringLiteral(" ffi "));
    EXPECT_EQ(plain.GlyphName(), QStringLiteral("ffi"));
    EXPECT_TRUE(plain.Components().isEmpty());
}

TEST(GlyphNamesTest, NameRecords) {
    TComplexGlyphName name(QStringLiteral(" f_i-latn.sc.alt "));
    EXPECT_EQ(name.LigatureParts(), (QStringList{"f", "i"}));
    EXPECT_EQ(name.Script(), QStringLiteral("latn"));
    EXPECT_EQ(name.Suffixes(), (QStringList{"sc", "alt"}));
    EXPECT_EQ(name.GlyphName(), QStringLiteral("f_i-latn.sc.alt"));
    EXPECT_EQ(name.LigatureWithoutSuffix(1), QStringLiteral("i-latn"));
    // The new part joins the ligature; its suffixes are already there and aren't repeated.
    EXPECT_TRUE(name.AddGlyph(QStringLiteral("l.sc.alt")));
    EXPECT_EQ(name.GlyphName(), QStringLiteral("f_i_l-latn.sc.alt"));
    // Another script can't be merged with latn, so the call returns false and leaves the name as
    // it was.
    EXPECT_FALSE(name.AddGlyph(QStringLiteral("x-cyrl")));
    EXPECT_EQ(name.GlyphName(), QStringLiteral("f_i_l-latn.sc.alt"));
    // Missing suffixes join; a part name adds nothing.
    EXPECT_TRUE(name.AddGlyph(QStringLiteral("j.ss01.sc")));
    EXPECT_EQ(name.GlyphName(), QStringLiteral("f_i_l_j-latn.sc.alt.ss01"));
    EXPECT_TRUE(name.AddGlyph(QStringLiteral("_part")));
    EXPECT_EQ(name.GlyphName(), QStringLiteral("f_i_l_j-latn.sc.alt.ss01"));
    EXPECT_TRUE(TComplexGlyphName(QStringLiteral("_part.x")).LigatureParts().isEmpty());

    TGlyphNameBaseSuffix parts;
    parts.FromGlyphName(QStringLiteral("a-cyrl.sc.alt"));
    EXPECT_EQ(parts.Base, QStringLiteral("a"));
    EXPECT_EQ(parts.Script, QStringLiteral("cyrl"));
    EXPECT_EQ(parts.SuffixHa, QStringLiteral("sc.alt"));
    EXPECT_EQ(parts.GlyphNameWithoutSuffix(), QStringLiteral("a-cyrl"));
    // The record is used again, so the script cyrl of the name before must be cleared.
    parts.FromGlyphName(QStringLiteral("a.x-y"));
    EXPECT_EQ(parts.Base, QStringLiteral("a"));
    EXPECT_EQ(parts.Script, QString());

    TGlyphNameAndSuffix nameAndSuffix;
    nameAndSuffix.FromGlyphName(QStringLiteral("a.sc.alt"));
    EXPECT_EQ(nameAndSuffix.Name, QStringLiteral("a"));
    // The suffix keeps its leading period here, whereas SuffixHa above holds "sc.alt" without it.
    EXPECT_EQ(nameAndSuffix.Suffix, QStringLiteral(".sc.alt"));
    nameAndSuffix.FromGlyphName(QStringLiteral("a"));
    EXPECT_EQ(nameAndSuffix.Suffix, QString());
}

}  // namespace
}  // namespace qm
