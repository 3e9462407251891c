/*
 * Checks how glyphs come by their names: from code points, from the parts of a joined name, from
 * components and from substitutions, and how those names are made valid and unique. Many tests add
 * glyphs in a chosen order, run one naming operation and compare the whole list, so the order and
 * index of the glyphs matter to the expected names. The fixture holds the font in an update, which
 * the tests of AutoNameGlyphs close before the call and open again afterwards. The list of unique
 * names and the cutting of kept names are also measured against small models written out in the
 * tests.
 */
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/glyphnames/UniqueNameList.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/KeptGlyphName.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/naming/GlyphNameData.h"
#include "layout/gsub/MakingLookups.h"
#include "layout/lookups/FeatureSetLookup.h"

namespace qm {
namespace {

using test::AddMember;
using test::AddNamedGlyph;

// The name lists live for the whole suite because they translate between code points and names
// such as A or grinningface; the font is new for each test.
class GlyphNamingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sData = std::make_unique<test::TGlyphNameListsScope>(); }
    static void TearDownTestSuite() { sData.reset(); }

    void SetUp() override { fFont.BeginUpdate(); }
    // Ends the update without asking the count, so a test that closes it must open it again before
    // it returns.
    void TearDown() override { fFont.EndUpdate(false); }

    TGlyphContainer* Mapped(const QString& aName, int32_t aCodepoint) {
        return test::AddMappedGlyph(fFont, aName, aCodepoint);
    }
    // The names come in glyph order, so position k of an expected list belongs to the glyph with
    // index k.
    QStringList Names() const { return test::GlyphNamesOf(fFont); }

    static std::unique_ptr<test::TGlyphNameListsScope> sData;
    TFontContainer fFont;
};

std::unique_ptr<test::TGlyphNameListsScope> GlyphNamingTest::sData;

// Several glyphs share the name x, so their release names can come from nothing but the code
// point. U+E000 is for private use and has no standard name, so keep stays.
TEST_F(GlyphNamingTest, ReleaseNamesFromCodePointsAndNameParts) {
    Mapped("x", 0x41);
    Mapped("x", 0x00);
    Mapped("x", 0x0D);
    Mapped("x", 0x1F600);
    Mapped("x", 0x0416);
    Mapped("keep", 0xE000);
    Mapped("f", 0x66);
    Mapped("i", 0x69);
    AddNamedGlyph(fFont, "f_i");
    AddNamedGlyph(fFont, "f_i-latn.liga");
    AddNamedGlyph(fFont, "uni0416_uni0436");
    AddNamedGlyph(fFont, "f_u1F600_uni0416_uni0436");
    AddNamedGlyph(fFont, "f_nothing");
    AddNamedGlyph(fFont, "orn(a)ment");
    // A code point above four hex digits takes the form u1F600. Neighbouring uniXXXX parts merge,
    // uni0416_uni0436 into uni04160436, but u1F600 stays a part of its own. The script part
    // "-latn" and the parentheses are dropped.
    const QStringList expected{"A",         ".null",       "nonmarkingreturn",
                               "u1F600",    "uni0416",     "keep",
                               "f",         "i",           "f_i",
                               "f_i.liga",  "uni04160436", "f_u1F600_uni04160436",
                               "f_nothing", "ornament"};
    for (qsizetype i = 0; i < fFont.Count(); ++i)
        EXPECT_EQ(fFont.Items(i)->ReleaseName(), expected[i]) << i;
}

TEST_F(GlyphNamingTest, ReleaseNamesFromComponents) {
    TGlyphContainer* a = Mapped("A", 0x41);
    TGlyphContainer* acute = Mapped("acutecomb", 0x301);
    TGlyphContainer* ornament = AddNamedGlyph(fFont, "orn");
    // Components with code points merge into one uni name, a single one gets ".alt", and a
    // component without a code point adds its own name. In the last row x1 has 2 characters and
    // uni00410301 has 11, so x1 stays.
    const struct {
        QString Name;
        std::vector<TGlyphContainer*> Members;
        QString Expected;
    } cases[] = {
        {"", {a, acute}, "uni00410301"},
        {"", {a}, "u0041.alt"},
        {"", {a, ornament}, "u0041_orn"},
        // Not shorter than the glyph's own name: the name stays.
        {"x1", {a, acute}, "x1"},
    };
    for (const auto& c : cases) {
        TGlyphContainer* glyph = AddNamedGlyph(fFont, c.Name);
        for (TGlyphContainer* member : c.Members)
            AddMember(*glyph->MainOutline(), member);
        EXPECT_EQ(glyph->ReleaseName(), c.Expected) << c.Expected.toStdString();
    }
}

TEST_F(GlyphNamingTest, ExpandLigaturesAndUpperCase) {
    // A uni name is split into groups of four digits: uni00660069 is 0066 and 0069, hence f_i, and
    // a suffix survives. The result is false when no part needs expanding, and the name is then
    // unchanged.
    const struct {
        const char* Name;
        bool Expanded;
        const char* Result;
    } expand[] = {
        {"uni0041", true, "A"},
        {"uni00660069", true, "f_i"},
        {"uni0066_uni0069.liga", true, "f_i.liga"},
        {"u1F600", true, "grinningface"},
        {"ornament", false, "ornament"},
        {"f_ornament", false, "f_ornament"},
    };
    for (const auto& c : expand) {
        TComplexGlyphName name(c.Name);
        EXPECT_EQ(name.ExpandLigatures(), c.Expanded) << c.Name;
        EXPECT_EQ(name.GlyphName(), c.Result);
    }
    const struct {
        const char* Name;
        bool Changed;
        const char* Result;
    } upper[] = {
        {"a.sc", true, "A.sc"}, {"a_b", true, "A_b"},  {"i.dotaccent", true, "Idotaccent"},
        {"A", false, "A"},      {"one", false, "one"}, {"zzz", false, "zzz"},
    };
    for (const auto& c : upper) {
        TComplexGlyphName name(c.Name);
        EXPECT_EQ(name.ToUpperCase(), c.Changed) << c.Name;
        EXPECT_EQ(name.GlyphName(), c.Result);
    }
}

TEST_F(GlyphNamingTest, UniqueNameListCountsOnAndStaysWithin63Characters) {
    TUniqueNameList list;
    EXPECT_EQ(list.ForceUniqueName("a"), "a");
    EXPECT_EQ(list.ForceUniqueName("a"), "a.1");
    EXPECT_EQ(list.ForceUniqueName("a"), "a.2");
    // A numbered name asked for directly is taken as it stands, so the next request for a must
    // step over 3 and get 4.
    EXPECT_EQ(list.ForceUniqueName("a.3"), "a.3");
    EXPECT_EQ(list.ForceUniqueName("a"), "a.4");

    // The suffix ".1" takes 2 of the 63 characters, so 61 of the 62 letters remain.
    const QString long62(62, 'n');
    EXPECT_EQ(list.ForceUniqueName(long62), long62);
    EXPECT_EQ(list.ForceUniqueName(long62), QString(61, 'n') + ".1");

    // A cut never separates a surrogate pair.
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    // The name is 60 letters, a surrogate pair and an x, 63 units in all. Room for ".1" means a
    // cut at 61, in the middle of the pair, so the whole pair goes and 62 units are left.
    const QString astral = QString(60, 'e') + emoji + 'x';
    EXPECT_EQ(list.ForceUniqueName(astral), astral);
    const QString cut = list.ForceUniqueName(astral);
    EXPECT_EQ(cut, QString(60, 'e') + ".1");
    EXPECT_LE(cut.size(), 63);
}

// Thousands of requests, many of them repeated and some spelling the numbered
// names the list makes, without room reserved, so that the list grows several
// times: every answer is the one a plain set of the names in use gives.
TEST_F(GlyphNamingTest, UniqueNameListAgreesWithASetOfNamesWhileGrowing) {
    TUniqueNameList list;
    QSet<QString> used;
    // The last number tried for each requested name, so that a repeated request counts on instead
    // of starting at 1 again.
    QHash<QString, int> last;
    // The rule in its plainest form. A free name is returned whole, even above 63 characters; just
    // the numbered names are cut. The second request for 69 letters w keeps 61 of them before
    // ".1", unless that name is taken too.
    const auto expected = [&](const QString& aName) {
        QString name = aName;
        // A new name starts at 0. The reference stays valid through the loop because nothing is
        // added to this hash meanwhile.
        int& number = last[aName];
        while (used.contains(name)) {
            const QString suffix = "." + QString::number(++number);
            name = aName.left(63 - suffix.size()) + suffix;
        }
        used.insert(name);
        return name;
    };
    const QString longName(70, 'w');
    for (int i = 0; i < 6000; ++i) {
        // Each number from 0 to 1499 comes up four times in 6000 rounds, unless one of the next
        // two lines replaces the name.
        QString name = QStringLiteral("g%1").arg(i % 1500);
        // These spell names the list may have made itself, such as g3.1, so collisions arise in
        // both directions.
        if (i % 7 == 0) name = QStringLiteral("g%1.%2").arg(i % 40).arg(i % 5 + 1);
        // Lengths from 60 to 69 lie on both sides of the limit, and different requests are cut to
        // the same beginning.
        if (i % 11 == 0) name = longName.left(60 + i % 10);
        ASSERT_EQ(list.ForceUniqueName(name), expected(name)) << i;
    }
    // The count and the lookups together show that growing neither lost a name nor added one.
    // g1500 lies just past the names requested and must not be found.
    EXPECT_EQ(list.Count(), used.size());
    for (const QString& name : used)
        EXPECT_TRUE(list.Contains(name)) << name.toStdString();
    EXPECT_FALSE(list.Contains(u"g1500"));
}

TEST_F(GlyphNamingTest, ForceUniqueGlyphName) {
    for (const char* name : {"a.001", "a.002", "b", "c", "d", "Glyph.006"})
        AddNamedGlyph(fFont, name);
    // fresh has index 6 and seventh index 7, which matters for the names made from nothing below.
    TGlyphContainer* fresh = AddNamedGlyph(fFont, "");
    TGlyphContainer* seventh = AddNamedGlyph(fFont, "");
    // A number at the end is counted on with its three digits kept: a.001 and a.002 are taken, so
    // a.003 follows.
    EXPECT_EQ(fFont.ForceUniqueGlyphName(fresh, "a.001"), "a.003");
    EXPECT_EQ(fFont.ForceUniqueGlyphName(fresh, "b"), "b.001");
    EXPECT_EQ(fFont.ForceUniqueGlyphName(fresh, "free"), "free");
    // An empty name starts from the glyph's index: 6 gives Glyph.006, which is taken, so the next
    // number is used.
    EXPECT_EQ(fFont.ForceUniqueGlyphName(fresh, ""), "Glyph.007");
    // A glyph never collides with itself.
    EXPECT_EQ(fFont.ForceUniqueGlyphName(fFont.Items(2), "b"), "b");
    fresh->SetName("Glyph.007");
    EXPECT_EQ(fFont.ForceUniqueGlyphName(seventh, ""), "Glyph.008");
    seventh->SetName("");
    // Glyph 5 gives up Glyph.006 and is named after its own index, 5, which is free.
    fFont.Items(5)->SetName("");
    EXPECT_EQ(fFont.ForceUniqueGlyphName(fFont.Items(5), ""), "Glyph.005");
}

TEST_F(GlyphNamingTest, ForceValidPostScriptNamesKeepsTheFirstNotdef) {
    AddNamedGlyph(fFont, ".notdef");
    AddNamedGlyph(fFont, ".notdef");
    Mapped("anything", 0x41);
    // The sum is 0x61, the letter a, so this glyph holds the name a before the unmapped one at the
    // end asks for it.
    Mapped("other", 0x41 + 0x20);
    AddNamedGlyph(fFont, "");
    AddNamedGlyph(fFont, "%");
    AddNamedGlyph(fFont, "a");  // unmapped: its release name "a" is taken
    fFont.ForceValidPostScriptNames(false);
    // An empty name and one without a valid character both end as an underscore with a running
    // number, while the repeated .notdef and a get a suffix.
    EXPECT_EQ(Names(), (QStringList{".notdef", ".notdef.1", "A", "a", "_1", "_2", "a.1"}));
}

TEST_F(GlyphNamingTest, ForceBasicUniqueGlyphNames) {
    // Without a name the position counts: index 0 becomes .notdef and index 4 becomes glyph4, but
    // a mapped glyph is named by its code point.
    AddNamedGlyph(fFont, "");
    Mapped("", 0x41);
    // The blanks are removed first, which makes this name equal to the A made for the glyph before
    // it, hence A.1.
    Mapped(" A ", 0x42);
    AddNamedGlyph(fFont, QString(64, 'x'));
    AddNamedGlyph(fFont, "");
    fFont.ForceBasicUniqueGlyphNames();
    EXPECT_EQ(Names(), (QStringList{".notdef", "A", "A.1", QString(63, 'x'), "glyph4"}));
}

TEST_F(GlyphNamingTest, ForceValidNamesPrefersMappedGlyphs) {
    // Cleaned of its parentheses this name is ab, the name of the mapped glyph after it. The
    // mapped glyph keeps it although it comes later, and this one is numbered.
    AddNamedGlyph(fFont, "a(b)");
    Mapped("ab", 0x41);
    // Nothing is left once the parentheses are gone, so the index 2 supplies Glyph.002.
    AddNamedGlyph(fFont, "()");
    Mapped("c d", 0x42);
    fFont.ForceValidNames();
    EXPECT_EQ(Names(), (QStringList{"ab.1", "ab", "Glyph.002", "cd"}));
}

// The components name the composite by their code points' standard names,
// else by their own names; without components there is no name.
TEST_F(GlyphNamingTest, OutlineElementsNameTheirComposite) {
    // The name differs from the standard one on purpose: the composite must be called f_i after
    // U+0066, not eff_i.
    TGlyphContainer* f = Mapped("eff", 0x66);
    TGlyphContainer* i = Mapped("i", 0x69);
    TGlyphContainer* mark = AddNamedGlyph(fFont, "acutecomb.cap");
    TGlyphContainer* ligature = AddNamedGlyph(fFont, "lig");
    AddMember(*ligature->MainOutline(), f);
    AddMember(*ligature->MainOutline(), i);
    TGlyphContainer* accented = AddNamedGlyph(fFont, "acc");
    AddMember(*accented->MainOutline(), i);
    AddMember(*accented->MainOutline(), mark);
    const struct {
        TGlyphContainer* Glyph;
        const char* Expected;
    } cases[] = {{ligature, "f_i"}, {accented, "i_acutecomb.cap"}, {f, ""}};
    for (const auto& k : cases)
        EXPECT_EQ(k.Glyph->MainOutline()->Elements().GenerateGlyphName(), QString(k.Expected))
            << k.Glyph->Name().toStdString();
}

TEST_F(GlyphNamingTest, AutoNameGlyphs) {
    // The glyph at index 0 becomes .notdef whatever it was called.
    AddNamedGlyph(fFont, "whatever");
    Mapped("uni0061", 0x61);
    AddNamedGlyph(fFont, "uni0061.sc");
    AddNamedGlyph(fFont, "ornament");
    AddNamedGlyph(fFont, "");
    AddNamedGlyph(fFont, "uni00660069");
    AddNamedGlyph(fFont, "x");
    AddNamedGlyph(fFont, "x");
    Mapped("", 0xE123);
    // The naming runs with the update closed; BeginUpdate after it restores the one that TearDown
    // ends.
    fFont.EndUpdate(true);
    fFont.AutoNameGlyphs();
    fFont.BeginUpdate();
    EXPECT_EQ(Names(), (QStringList{".notdef", "a", "a.sc", "ornament", "glyph4", "f_i", "x", "x.1",
                                    "uniE123"}));
}

// A font large enough that its names are worked out in several groups side by
// side: the repeated names are still numbered in glyph order, and every glyph
// gets the name made for it.
TEST_F(GlyphNamingTest, AutoNameGlyphsOfAManyGlyphFontInGlyphOrder) {
    AddNamedGlyph(fFont, "whatever");
    Mapped("uni0061", 0x61);
    QStringList expected{".notdef", "a"};
    for (int k = 0; k < 300; ++k) {
        // The first glyph of a repeated name has no number and the second gets ".1", so the number
        // equals k.
        const QString number = k == 0 ? QString() : QStringLiteral(".%1").arg(k);
        AddNamedGlyph(fFont, "uni0061.sc");
        AddNamedGlyph(fFont, "uni00660069");
        TGlyphContainer* unnamed = AddNamedGlyph(fFont, "");
        // The code points run from U+E000 to U+E12B, one for each round, so these names never
        // repeat.
        Mapped("", 0xE000 + k);
        // Three hex digits follow the E: k = 10 gives 00A and so uniE00A. The unnamed glyph of the
        // first round has index 4 and becomes glyph4.
        expected << "a.sc" + number << "f_i" + number
                 << QStringLiteral("glyph%1").arg(unnamed->GlyphIndex())
                 << "uniE" + QStringLiteral("%1").arg(k, 3, 16, QLatin1Char('0')).toUpper();
    }
    fFont.EndUpdate(true);
    fFont.AutoNameGlyphs();
    fFont.BeginUpdate();
    EXPECT_EQ(Names(), expected);
}

// A suffixed glyph follows the new name of the glyph its old name had as base
// only when the script part (after "-", before the first ".") is the same.
TEST_F(GlyphNamingTest, SuffixedGlyphsFollowOnlyTheirOwnScript) {
    AddNamedGlyph(fFont, ".notdef");
    Mapped("bee", 0x62);
    AddNamedGlyph(fFont, "bee.sc");
    AddNamedGlyph(fFont, "bee-cy.sc");
    // The new name c has no script part, so see-cy.alt becomes c.alt, while see.alt lacks the
    // script of this glyph and stays.
    Mapped("see-cy", 0x63);
    AddNamedGlyph(fFont, "see-cy.alt");
    AddNamedGlyph(fFont, "see.alt");
    // The "-" behind the first "." belongs to the suffix, so the script is still cy and the suffix
    // ".alt-x" is carried over whole.
    AddNamedGlyph(fFont, "see-cy.alt-x");
    fFont.EndUpdate(true);
    fFont.AutoNameGlyphs();
    fFont.BeginUpdate();
    EXPECT_EQ(Names(), (QStringList{".notdef", "b", "b.sc", "bee-cy.sc", "c", "c.alt", "see.alt",
                                    "c.alt-x"}));
}

// Glyphs without a name of their own are named after the glyphs substitutions
// make them from, in rounds: a glyph made from one named in an earlier round
// follows it.
TEST_F(GlyphNamingTest, AutoNameGlyphsFromSubstitutions) {
    AddNamedGlyph(fFont, ".notdef");
    TGlyphContainer* a = Mapped("uni0061", 0x61);
    TGlyphContainer* f = Mapped("f", 0x66);
    TGlyphContainer* i = Mapped("i", 0x69);
    TGlyphContainer* smallA = AddNamedGlyph(fFont, "");
    TGlyphContainer* fi = AddNamedGlyph(fFont, "");
    TGlyphContainer* alternate = AddNamedGlyph(fFont, "");
    TGlyphContainer* fromCapital = AddNamedGlyph(fFont, "");
    // Added after the glyph made from it, so a source may have a higher index than its result.
    TGlyphContainer* capital = Mapped("A", 0x41);
    AddNamedGlyph(fFont, "junk");
    TOpenTypeFeatureSet& set = fFont.FeatureSet();
    // Adds a feature with one lookup that turns the source glyphs into the made glyph; the tag
    // later supplies the suffix.
    const auto making = [&](const char* aTag, std::vector<TGlyphContainer*> aFrom,
                            TGlyphContainer* aMade) {
        set.AddFeature(TOpenTypeFeatureTagRec(aTag), false)
            ->Lookups()
            .Add(test::AddMakingLookup(set, aFrom, aMade));
    };
    making("smcp", {a}, smallA);
    making("liga", {f, i}, fi);
    // smallA has no name until a.smcp is made for it. Its suffix then outweighs ss01, so this
    // glyph would be a.smcp as well and gets ".1".
    making("ss01", {smallA}, alternate);
    // The capital's name goes to lower case for this feature, hence a.c2sc and not A.c2sc.
    making("c2sc", {capital}, fromCapital);
    fFont.EndUpdate(true);
    fFont.AutoNameGlyphs();
    fFont.BeginUpdate();
    EXPECT_EQ(Names(), (QStringList{".notdef", "a", "f", "i", "a.smcp", "f_i.liga", "a.smcp.1",
                                    "a.c2sc", "A", "junk"}));
}

TEST_F(GlyphNamingTest, GlyphNameInfo) {
    Mapped("A", 0x41);
    Mapped("a", 0x61);
    Mapped("B", 0x42);
    Mapped("b", 0x62);
    Mapped("one", 0x31);
    // Parts without case do not count, so A_one is upper. A mixed name has each part switched, A_b
    // to a_B, and a suffix stays as it is. Names without case give themselves as the other case.
    const struct {
        const char* Name;
        TGNCase Case;
        const char* Other;
        int32_t Members;
    } cases[] = {
        {"A", gncUpper, "a", 1},         {"a_b.sc", gncLower, "A_B.sc", 2},
        {"A_b", gncMixed, "a_B", 2},     {"one", gncUndefined, "one", 1},
        {"A_one", gncUpper, "a_one", 2}, {"zzz", gncUndefined, "zzz", 1},
    };
    for (const auto& c : cases) {
        const TGlyphNameExtendedInfo info = fFont.GetGlyphNameInfo(c.Name);
        EXPECT_EQ(info.GlyphName, c.Name);
        EXPECT_EQ(info.GNCase, c.Case) << c.Name;
        EXPECT_EQ(info.GNOtherCase, c.Other) << c.Name;
        EXPECT_EQ(info.Members, c.Members) << c.Name;
    }
}

TEST_F(GlyphNamingTest, NamesFromSubstitutionSources) {
    TGlyphContainer* a = AddNamedGlyph(fFont, "a");
    TGlyphContainer* aAlt = AddNamedGlyph(fFont, "a.ss01");
    TGlyphContainer* f = AddNamedGlyph(fFont, "f");
    TGlyphContainer* i = AddNamedGlyph(fFont, "i");
    TGlyphContainer* lam = AddNamedGlyph(fFont, "lam-ar.init");
    TGlyphContainer* alef = AddNamedGlyph(fFont, "alef-ar.fina");
    TGlyphContainer* beh = AddNamedGlyph(fFont, "beh.medi");
    TGlyphContainer* unnamed = AddNamedGlyph(fFont, "");
    const auto source = [](std::vector<TGlyphContainer*> aGlyphs, const char* aTag) {
        // The flag tells whether there is a single source glyph, so it is worked out before the
        // list is moved away.
        TGNDSubst subst(aGlyphs.size() == 1);
        subst.Glyphs() = std::move(aGlyphs);
        subst.SetSuffix(aTag);
        return subst;
    };
    // A single source keeps a suffix it already has, so a.ss01 outweighs smcp. In a ligature the
    // script moves to the end, and the joining forms of first and last part combine: init with
    // fina is isol, init with medi stays init, medi with fina is fina. An unnamed part or the
    // wrong number of glyphs gives no valid name.
    const struct {
        TGNDSubst Source;
        bool Single;
        bool Valid;
        const char* Base;
        const char* Suffix;
    } cases[] = {
        {source({a}, "smcp"), true, true, "a", "smcp"},
        {source({aAlt}, "smcp"), true, true, "a", "ss01"},
        {source({unnamed}, "smcp"), true, false, "", ""},
        {source({f, i}, "liga"), true, false, "", ""},
        {source({f, i}, "liga"), false, true, "f_i", "liga"},
        {source({lam, alef}, "rlig"), false, true, "lam_alef-ar", "isol"},
        {source({lam, beh}, "rlig"), false, true, "lam_beh-ar", "init"},
        {source({beh, alef}, "rlig"), false, true, "beh_alef-ar", "fina"},
        {source({f, unnamed}, "liga"), false, false, "", ""},
        {source({f}, "liga"), false, false, "", ""},
    };
    for (const auto& c : cases) {
        const TGlyphNameInfo info =
            c.Single ? c.Source.NameFromSingle() : c.Source.NameFromLigature();
        EXPECT_EQ(info.Valid, c.Valid) << c.Base;
        // Base and suffix of an invalid result are not looked at, so nothing may rely on them.
        if (!info.Valid) continue;
        EXPECT_EQ(info.Base, c.Base);
        EXPECT_EQ(info.Suffix, c.Suffix) << c.Base;
    }
}

TEST_F(GlyphNamingTest, CodepointNamePairsAreUTF8) {
    // Left out of the file are a name that just spells its code point, as here, the control
    // character U+001F and the private U+E000.
    Mapped("uni0041", 0x41);
    Mapped(QString::fromUtf8("é"), 0xE9);
    Mapped("ctrl", 0x1F);
    Mapped("private", 0xE000);
    Mapped("smile", 0x1F600);
    // Added last but expected first: the lines follow the code points, not the glyphs.
    Mapped("B", 0x42);
    QTemporaryDir folder;
    const QString path = folder.filePath("pairs.txt");
    fFont.StoreCodepointGlyphNamePairs(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Either kind of line end is accepted, and the empty piece after the last one is skipped.
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{"0042;B", QString::fromUtf8("00E9;é"), "1F600;smile"}));
}

TEST_F(GlyphNamingTest, GlyphNameBlockRoundTrip) {
    // The empty name in the middle must keep its place, or f_i.liga would land on the wrong glyph.
    for (const char* name : {"a", "", "f_i.liga"})
        AddNamedGlyph(fFont, name);
    TMemoryStream stream;
    fFont.SaveGlyphNamesToStream(stream);
    // Emptied first, so that the names compared afterwards can come from the stream alone.
    fFont.ClearGlyphNames();
    EXPECT_EQ(Names(), (QStringList{"", "", ""}));
    stream.SetPosition(0);
    fFont.LoadGlyphNamesFromStream(stream);
    EXPECT_EQ(Names(), (QStringList{"a", "", "f_i.liga"}));
    // A block cut short is a read error, not a wrong name.
    TMemoryStream cut;
    cut.WriteBuffer(stream.Memory(), 6);
    cut.SetPosition(0);
    EXPECT_THROW(fFont.LoadGlyphNamesFromStream(cut), Exception);
}

// A glyph keeps its name up to the first NUL, line feed or carriage return,
// wherever it lies: names of every length up to 13 units with one such unit at
// each place, filled with units that must not end a name (other control
// characters, units whose low or high byte alone looks like an end, units from
// 0x8000 up, a surrogate pair), against a plain search for the end.
TEST_F(GlyphNamingTest, KeptGlyphNameEndsAtTheFirstNulOrLineBreak) {
    // In 0x010A the low byte is that of a line feed, and in 0x0D00 the high byte is that of a
    // carriage return and the low byte is zero. The last filler is six surrogate pairs and an x,
    // 13 units as well.
    const QString fillers[] = {
        QStringLiteral("abcdefghijklm"),
        QString(13, QChar(0x09)),
        QString(13, QChar(0x0B)) + QChar(0x0C),
        QString(13, QChar(0x0E)),
        QString(13, QChar(0x1F)),
        QString(13, QChar(0x010A)),
        QString(13, QChar(0x0D00)),
        QString(13, QChar(0x8000)),
        QString(13, QChar(0x800D)),
        QString(13, QChar(0xFFFF)),
        QString::fromUcs4(U"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600x"),
    };
    const auto expected = [](const QString& aName) {
        for (qsizetype i = 0; i < aName.size(); ++i)
            if (aName[i] == QChar(0) || aName[i] == u'\n' || aName[i] == u'\r')
                return aName.left(i);
        return aName;
    };
    for (const QString& filler : fillers) {
        for (qsizetype size = 0; size <= 13; ++size) {
            const QString whole = filler.left(size);
            const QString kept = KeptGlyphName(whole);
            EXPECT_EQ(kept, whole);
            // A whole name is shared, not copied.
            if (size > 0) {
                // Equal data pointers show that the string is handed on as it is. The empty name
                // is left out of this comparison.
                EXPECT_EQ(kept.constData(), whole.constData()) << size;
            }
            for (qsizetype at = 0; at < size; ++at) {
                for (const char16_t end : {u'\0', u'\n', u'\r'}) {
                    // The copy shares its data with whole until the next line writes to it, so
                    // whole is unchanged for the following round.
                    QString name = whole;
                    name[at] = QChar(end);
                    // A second end later on changes nothing.
                    if (at + 2 < size) name[at + 2] = QChar(u'\n');
                    EXPECT_EQ(KeptGlyphName(name), expected(name))
                        << filler.toStdString() << " " << size << " " << at << " " << int(end);
                    // States the length directly, independent of the model above: the units before
                    // the end are kept and the end itself is not.
                    EXPECT_EQ(KeptGlyphName(name).size(), at);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qm
