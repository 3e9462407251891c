/*
 * Tests glyph classes and the lists that own or refer to them: naming, lookup by content, glyph or
 * name, sorting, clean-up after deletions, and project and undo records. The fixture's sixteen
 * glyphs are addressed by bare index throughout, so the order set up there underlies most expected
 * values. Much of the file concerns fast sections, opened by BeginFastGlyphId and closed by
 * EndFastGlyphId, in which searches and names must come out as they do outside. Several tests
 * therefore run the same steps in both states and compare with one expected result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/PerformanceManager.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

// A font of glyphs named .notdef, A, a, b, c, f_i and zero to nine, each
// letter and figure mapped to its own code point.
class GlyphClassTest : public ::testing::Test {
protected:
    // Indexes follow the list of names: 0 is .notdef, 1 to 4 are A, a, b, c, 5 is f_i and 6 to 15
    // are the figures. Inserting a name would shift the numbers used in the tests below.
    void SetUp() override {
        const QStringList names{".notdef", "A",     "a",     "b",     "c",    "f_i",
                                "zero",    "one",   "two",   "three", "four", "five",
                                "six",     "seven", "eight", "nine"};
        fFont.SetGlyphCount(names.size());
        for (qsizetype i = 0; i < names.size(); ++i)
            fFont.Items(i)->SetName(names[i]);
        const int32_t codes[] = {'A', 'a', 'b', 'c'};
        // Glyph 0 is skipped, so 'A' goes to glyph 1 and 'c' to glyph 4. The ligature f_i gets no
        // code point.
        for (int32_t i = 0; i < 4; ++i)
            fFont.Items(i + 1)->CodePoints().Add(codes[i]);
        for (int32_t i = 0; i < 10; ++i)
            fFont.Items(6 + i)->CodePoints().Add('0' + i);
    }
    // Appends an unnamed class without looking for an equal one, and keeps the glyphs in the given
    // order with repeats. The list owns the class; the pointer is good until the class is taken
    // out.
    TGlyphClass* NewClass(std::initializer_list<int32_t> aGlyphs,
                          TGlyphClassSource aSource = gcsFont) {
        auto* glyphClass = Classes().AddNew<TGlyphClass>(&Set(), aSource);
        for (int32_t glyph : aGlyphs)
            glyphClass->AddGlyphByID(glyph);
        return glyphClass;
    }
    QStringList GlyphNames(const TGlyphClass& aClass) const {
        QStringList names;
        for (TGlyphContainer* glyph : aClass.Glyphs())
            names << glyph->Name();
        return names;
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TGlyphClassList& Classes() { return Set().GlyphClasses(); }

    TFontContainer fFont;
};

TEST_F(GlyphClassTest, Class0IsFoundByIdNameAndFullName) {
    TGlyphClass* class0 = Classes().Class0();
    EXPECT_EQ(class0->Id234(), -1);
    EXPECT_EQ(class0->Source(), gcsSystem);
    EXPECT_EQ(Classes().GetItem(-1), class0);
    EXPECT_EQ(Classes().GetClassByName("class0"), class0);
    EXPECT_EQ(Classes().GetClassByFullName("@class0"), class0);

    TGlyphClassReferenceList refs(&Set());
    // One reference with the id -1, in little-endian form, which stands for class0. The stream
    // after it holds id 0, which is out of bounds because the list has no classes of its own.
    TMemoryStream stream(QByteArray::fromHex("01000000ffffffff"));
    refs.LoadFromProjectStream(stream);
    ASSERT_EQ(refs.Count(), 1);
    EXPECT_EQ(refs[0], class0);
    TMemoryStream bad(QByteArray::fromHex("0100000000000000"));
    EXPECT_EQ(test::MessageOf([&] { refs.LoadFromProjectStream(bad); }),
              "EFeatureSetException: Glyph class index out of bounds (0)");
}

TEST_F(GlyphClassTest, AutomaticClassNames) {
    struct Case {
        std::initializer_list<int32_t> Glyphs;
        int Kind;  // 0 context, 1 auto "Kern_First", 2 single
        const char* Expected;
    };
    // Classes stay in the list from case to case, so the order matters: {2, 4} becomes CG__a1
    // because {2, 3} already took CG__a, and {0, 4} becomes CG_2 because {0, 3} took CG_1.
    const Case cases[] = {
        {{2, 3}, 0, "CG__a"},
        {{2, 4}, 0, "CG__a1"},
        {{0, 3}, 0, "CG_1"},
        {{0, 4}, 0, "CG_2"},
        {{1, 2}, 1, "Kern_First_A"},
        {{6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1, "FIGS1"},
        {{5}, 2, "_f_i"},
    };
    for (const Case& c : cases) {
        TGlyphClass* glyphClass = NewClass(c.Glyphs);
        if (c.Kind == 0) Classes().CreateUniqueContextClassName(glyphClass);
        if (c.Kind == 1) Classes().CreateUniqueAutoClassName(glyphClass, "Kern_First");
        if (c.Kind == 2) {
            // The source must change before the name is made, since the underscore form is the one
            // for single-glyph classes.
            glyphClass->SetSource(gcsSingle);
            Classes().CreateUniqueAutoClassName(glyphClass, "");
        }
        EXPECT_EQ(glyphClass->Name(), QString::fromLatin1(c.Expected));
    }
    // In a read-only set context classes share one fixed name, so uniqueness no longer holds
    // there.
    Set().SetIsReadOnly(true);
    TGlyphClass* first = NewClass({2, 3});
    TGlyphClass* second = NewClass({2, 4});
    Classes().CreateUniqueContextClassName(first);
    Classes().CreateUniqueContextClassName(second);
    EXPECT_EQ(first->Name(), "RO");
    EXPECT_EQ(second->Name(), "RO");
}

// A numbered name takes the first number no class under its base holds,
// whatever order the classes came in. A number written otherwise ("01",
// "2x", "-2") holds none, nor does a single-glyph class of such a name.
TEST_F(GlyphClassTest, NumberedNamesTakeTheFirstFreeNumber) {
    for (bool fast : {false, true}) {
        while (!Classes().IsEmpty())
            Classes().DeleteClass(Classes().Count() - 1);
        // Only 3, 1 and 6 are really held by these names, which leaves 2, 4, 5 and 7 for the four
        // classes made below.
        for (const char* name : {"CG_3", "CG_1", "CG_01", "CG_2x", "CG_-2", "CG_6"})
            NewClass({0, 3})->SetName(QString::fromLatin1(name));
        NewClass({4}, gcsSingle)->SetName(QStringLiteral("CG_2"));
        // The section opens after the names are set, so it has to take account of classes that
        // were there before it.
        if (fast) Classes().BeginFastGlyphId();
        QStringList names;
        // Each class stays in the list with its new name, which is what moves the next one on to
        // the following free number.
        for (int i = 0; i < 4; ++i) {
            TGlyphClass* glyphClass = NewClass({0, 4});
            Classes().CreateUniqueContextClassName(glyphClass);
            names << glyphClass->Name();
        }
        if (fast) Classes().EndFastGlyphId();
        EXPECT_EQ(names.join(u' '), "CG_2 CG_4 CG_5 CG_7") << fast;
    }
}

// An equal class of more than a single glyph's source is found, in or out of
// a fast section; a class freed inside the section is found no more.
TEST_F(GlyphClassTest, EqualClassesAreFoundInsideAndOutsideFastSections) {
    for (bool fast : {false, true}) {
        while (!Classes().IsEmpty())
            Classes().DeleteClass(Classes().Count() - 1);
        // This class holds glyph 3 too, but as a single-glyph source, so the search for an equal
        // class below must pass it over.
        TGlyphClass* single = Classes().ForceByGlyphId(3);
        TGlyphClass* pair = NewClass({2, 3});
        if (fast) Classes().BeginFastGlyphId();
        // Builds a class outside the list and offers it to ForceByClass. The result is true when
        // the class was added and false when an equal one was found; the pointer leads to the
        // class in the list either way, so it stays usable after the lambda returns.
        const auto force = [&](std::initializer_list<int32_t> aGlyphs) {
            std::unique_ptr<TGlyphClass> created = Classes().AddGlyphClass(gcsFont, QString());
            for (int32_t glyph : aGlyphs)
                created->AddGlyphByID(glyph);
            TGlyphClass* result = nullptr;
            const bool added = Classes().ForceByClass(created, result);
            return std::make_pair(added, result);
        };
        EXPECT_EQ(force({2, 3}), std::make_pair(false, pair)) << fast;
        // No class of the ordinary kind holds just glyph 3 yet, so this one is added. The repeat
        // two checks further on must then find it.
        const auto [added, lone] = force({3});
        EXPECT_TRUE(added) << fast;
        EXPECT_NE(lone, single) << fast;
        EXPECT_EQ(force({3}), std::make_pair(false, lone)) << fast;
        // With pair gone, the same glyphs must lead to a new class; a stale entry would return the
        // freed one.
        Classes().DeleteClass(Classes().IndexOf(pair));
        const auto [again, other] = force({2, 3});
        EXPECT_TRUE(again) << fast;
        EXPECT_EQ(force({2, 3}), std::make_pair(false, other)) << fast;
        if (fast) Classes().EndFastGlyphId();
    }
}

// Inside a fast section the names of the classes are counted: a rename, a
// change of source and every way of taking a class out of the list or moving
// it reach the counts, so the next name is the one given outside a section,
// and a class taken out is never found again.
TEST_F(GlyphClassTest, FastSectionsFollowEveryChangeOfTheClasses) {
    // A change is applied to a known start, CG_1, CG_2 and _b, and judged by two results: the name
    // the next context class gets and the class then found for the glyphs {0, 3}.
    struct Case {
        const char* What;
        // aFirst "CG_1" and aSecond "CG_2" of glyphs {0, 3} and {0, 4}, aSingle "_b".
        std::function<void(TGlyphClass* aFirst, TGlyphClass* aSecond, TGlyphClass* aSingle)> Change;
        const char* Next;        // the next context class's name
        const char* FirstFound;  // the class of aFirst's glyphs found then, or ""
    };
    // Left alone, the start gives CG_3 as next name and finds CG_1. Whatever takes the name CG_1
    // away makes that number free again, so CG_1 comes next; the glyphs are still found if the
    // class was merely renamed. Assign copies the glyphs as well, so after it nothing matches {0,
    // 3}.
    const Case cases[] = {
        {"nothing", [](auto, auto, auto) {}, "CG_3", "CG_1"},
        {"renamed away", [](TGlyphClass* a, auto, auto) { a->SetName("other"); }, "CG_1", "other"},
        {"renamed onto the next number", [](TGlyphClass* a, auto, auto) { a->SetName("CG_3"); },
         "CG_1", "CG_3"},
        {"renamed through its valid form",
         [](TGlyphClass* a, auto, auto) {
             // The trailing blank makes a name that is not CG_1; ForceValidName restores it. Both
             // steps must be followed for the number 1 to end up taken again.
             a->SetName("CG_1 ");
             a->ForceValidName();
         },
         "CG_3", "CG_1"},
        {"assigned another's name", [](TGlyphClass* a, TGlyphClass* b, auto) { a->Assign(b); },
         "CG_1", ""},
        {"deleted", [&](TGlyphClass* a, auto, auto) { Classes().Delete(Classes().IndexOf(a)); },
         "CG_1", ""},
        {"removed", [&](TGlyphClass* a, auto, auto) { Classes().Remove(a); }, "CG_1", ""},
        {"extracted", [&](TGlyphClass* a, auto, auto) { Classes().Extract(a); }, "CG_1", ""},
        {"extracted and put back first",
         [&](TGlyphClass* a, auto, auto) {
             // The rename happens while the class is outside the list, so it is Insert that must
             // bring in the new name. CG_1 is free afterwards, and the glyphs are found under
             // CG_4.
             std::unique_ptr<TGlyphClass> held = Classes().Extract(a);
             held->SetName("CG_4");
             Classes().Insert(0, std::move(held));
         },
         "CG_1", "CG_4"},
        {"replaced",
         [&](TGlyphClass* a, auto, auto) {
             // The replacement has a name but no glyphs. The old class goes with its name, so CG_1
             // is free and {0, 3} is no longer found.
             Classes().SetItem(Classes().IndexOf(a), Classes().AddGlyphClass(gcsFont, "CG_3"));
         },
         "CG_1", ""},
        {"made a single-glyph class", [](TGlyphClass* a, auto, auto) { a->SetSource(gcsSingle); },
         "CG_1", ""},
        {"a single-glyph class made a class",
         [](auto, auto, TGlyphClass* s) {
             // While its source is single, the class holds no number whatever its name. Changing
             // the source makes CG_3 count, and the next name becomes CG_4.
             s->SetName("CG_3");
             s->SetSource(gcsUser);
         },
         "CG_4", "CG_1"},
        {"an equal class moved before it",
         [&](TGlyphClass* a, auto, auto) {
             // The twin is appended behind the class with the same glyphs and then moved to its
             // place. The first of two equal classes in list order is the one found, so the answer
             // changes without any change of content.
             TGlyphClass* twin = NewClass({0, 3});
             twin->SetName("twin");
             Classes().Move(Classes().IndexOf(twin), Classes().IndexOf(a));
         },
         "CG_3", "twin"},
        {"an equal class exchanged with it",
         [&](TGlyphClass* a, auto, auto) {
             // Same idea with a swap: the twin goes to the front and the older class to the end.
             TGlyphClass* twin = NewClass({0, 3});
             twin->SetName("twin");
             Classes().Exchange(Classes().IndexOf(twin), Classes().IndexOf(a));
         },
         "CG_3", "twin"},
        {"cleared",
         [&](auto, auto, auto) {
             // After Clear only the new CG_2 is left, so 1 is the first free number and {0, 3} has
             // no class.
             Classes().Clear();
             NewClass({0, 4})->SetName("CG_2");
         },
         "CG_1", ""},
    };
    // Outside sections; the change inside a section; the change between two.
    for (const Case& c : cases)
        for (const char* mode : {"outside", "inside", "between"}) {
            const bool inside = qstrcmp(mode, "inside") == 0;
            const bool between = qstrcmp(mode, "between") == 0;
            Set().Clear(true);
            TGlyphClass* first = NewClass({0, 3});
            Classes().CreateUniqueContextClassName(first);
            TGlyphClass* second = NewClass({0, 4});
            Classes().CreateUniqueContextClassName(second);
            TGlyphClass* single = Classes().ForceByGlyphId(3);
            // The start must be exactly this, otherwise the expected names of the cases mean
            // nothing.
            ASSERT_EQ(first->Name() + u' ' + second->Name() + u' ' + single->Name(),
                      "CG_1 CG_2 _b");
            // The probe is never put into the list. It serves only as the content to search for,
            // and so cannot be found itself.
            std::unique_ptr<TGlyphClass> probe = Classes().AddGlyphClass(gcsFont, QString());
            probe->AddGlyphByID(0);
            probe->AddGlyphByID(3);
            TGlyphClass* found = nullptr;
            if (inside || between) {
                Classes().BeginFastGlyphId();
                // The section's lists are made before the change.
                Classes().FindByClass(probe.get(), found);
            }
            if (between) Classes().EndFastGlyphId();
            // The change may free any of the three classes. Their pointers are not used after this
            // line, and the results are compared by name.
            c.Change(first, second, single);
            // In the mode "between" this second section must start from the changed list and not
            // from what the first one gathered.
            if (between) Classes().BeginFastGlyphId();
            TGlyphClass* next = NewClass({0, 5});
            Classes().CreateUniqueContextClassName(next);
            EXPECT_EQ(next->Name(), QString::fromLatin1(c.Next)) << c.What << ", " << mode;
            // Reset because the earlier search may have left a pointer here, while the check below
            // takes null to mean that no class was found.
            found = nullptr;
            Classes().FindByClass(probe.get(), found);
            EXPECT_EQ(found != nullptr ? found->Name() : QString(),
                      QString::fromLatin1(c.FirstFound))
                << c.What << ", " << mode;
            if (inside || between) Classes().EndFastGlyphId();
        }
}

// A single-glyph class is named "_" and its glyph's name; a class of another
// kind may hold that name (or lose it) in or out of a fast section, and the
// single-glyph class then takes the first free number.
TEST_F(GlyphClassTest, SingleClassNamesMeetOtherClassesUnderscoreNames) {
    struct Case {
        const char* What;
        std::initializer_list<const char*> Names;  // classes of glyphs {0, 4}
        std::function<void(const std::vector<TGlyphClass*>&)> Change;
        const char* Expected;  // the name of glyph b's single-glyph class
    };
    const auto none = [](const std::vector<TGlyphClass*>&) {};
    // Only classes of other kinds block a name. With one holder of _b the result is _b1; with two
    // holders and one renamed away the other still blocks it, so holders have to be counted and
    // not just noted as present.
    const Case cases[] = {
        {"no class holds it", {"CG_1"}, none, "_b"},
        {"a class holds it", {"_b"}, none, "_b1"},
        {"another underscore name", {"_c"}, none, "_b"},
        {"renamed onto it", {"x"}, [](auto& c) { c[0]->SetName("_b"); }, "_b1"},
        {"renamed away from it", {"_b"}, [](auto& c) { c[0]->SetName("y"); }, "_b"},
        {"one of two renamed away", {"_b", "_b"}, [](auto& c) { c[1]->SetName("y"); }, "_b1"},
        {"deleted", {"_b"}, [&](auto& c) { Classes().Remove(c[0]); }, "_b"},
        {"made a single-glyph class", {"_b"}, [](auto& c) { c[0]->SetSource(gcsSingle); }, "_b"},
        {"a single-glyph class made a class",
         {},
         [&](auto&) {
             // The class holds glyph 4, so it is not the one for glyph b. Its name starts to block
             // _b only when the source changes to gcsUser.
             TGlyphClass* made = NewClass({4}, gcsSingle);
             made->SetName("_b");
             made->SetSource(gcsUser);
         },
         "_b1"},
    };
    for (const Case& c : cases)
        for (const char* mode : {"outside", "inside", "between"}) {
            const bool inside = qstrcmp(mode, "inside") == 0;
            const bool between = qstrcmp(mode, "between") == 0;
            Set().Clear(true);
            std::vector<TGlyphClass*> classes;
            for (const char* name : c.Names) {
                classes.push_back(NewClass({0, 4}));
                classes.back()->SetName(QString::fromLatin1(name));
            }
            if (inside || between) {
                Classes().BeginFastGlyphId();
                // Naming a class ("CG_1") counts the names before the change.
                Classes().CreateUniqueContextClassName(NewClass({0, 5}));
            }
            if (between) Classes().EndFastGlyphId();
            c.Change(classes);
            // In the mode "inside" the first section is still open; the other two modes open one
            // here. The class is thus always requested within a section, and the single
            // EndFastGlyphId below closes it in each mode.
            if (!inside) Classes().BeginFastGlyphId();
            EXPECT_EQ(Classes().ForceByGlyphId(3)->Name(), QString::fromLatin1(c.Expected))
                << c.What << ", " << mode;
            Classes().EndFastGlyphId();
        }
}

TEST_F(GlyphClassTest, SingleClassesByGlyphIdInsideAndOutsideFastSections) {
    TGlyphClass* outside = Classes().ForceByGlyphId(3);
    EXPECT_EQ(outside->Name(), "_b");
    EXPECT_EQ(Classes().ForceByGlyphId(3), outside);
    // An id beyond the font names glyph 0.
    EXPECT_EQ(Classes().ForceByGlyphId(999)->PrimaryGlyphIndex(), 0);

    Classes().BeginFastGlyphId();
    EXPECT_TRUE(Classes().IsInFastGlyphId());
    // A class made before the section is found in it, and one made in it is found again after its
    // end, so entering or leaving a section creates no duplicates.
    EXPECT_EQ(Classes().ForceByGlyphId(3), outside);
    TGlyphClass* fresh = Classes().ForceByGlyphId(4);
    EXPECT_EQ(Classes().ForceByGlyphId(4), fresh);
    Classes().EndFastGlyphId();
    EXPECT_FALSE(Classes().IsInFastGlyphId());
    EXPECT_EQ(Classes().ForceByGlyphId(4), fresh);
}

TEST_F(GlyphClassTest, ForcingByGlyphIdIsTimed) {
    QStringList seen;
    // Notes the class count at each event. It rises by one between start and pause, so the timer
    // encloses the creation of the class, both outside and inside a fast section; opening and
    // closing a section adds no events.
    const TPerformanceTimerWatch watch([&](const QString& aTimer, bool aStarted) {
        seen << QStringLiteral("%1 %2 (%3 classes)")
                    .arg(aStarted ? "start" : "pause", aTimer)
                    .arg(Classes().Count());
    });
    Classes().ForceByGlyphId(3);
    Classes().BeginFastGlyphId();
    Classes().ForceByGlyphId(4);
    Classes().EndFastGlyphId();
    EXPECT_EQ(seen, (QStringList{"start TGlyphClassList.ForceByGlyphId (0 classes)",
                                 "pause TGlyphClassList.ForceByGlyphId (1 classes)",
                                 "start TGlyphClassList.ForceByGlyphId (1 classes)",
                                 "pause TGlyphClassList.ForceByGlyphId (2 classes)"}));
}

// A class whose flags were taken while only some of its glyphs were going can
// lose them all in the clean-up: the debug check names it (and changes nothing).
TEST_F(GlyphClassTest, CleanupThatEmptiesAClassFailsTheDebugCheck) {
    class TCheckedClass : public TGlyphClass {
    public:
        using TGlyphClass::TGlyphClass;
        // Gathers the failed messages so that the test can read them. The method is const, hence
        // the mutable list.
        bool CheckCondition(bool aCondition, const QString& aMessage) const override {
            if (!aCondition) Failed << aMessage;
            return aCondition;
        }
        mutable QStringList Failed;
    };
    auto* emptied = Classes().AddNew<TCheckedClass>(&Set(), gcsFont);
    emptied->AddGlyphByID(2);
    emptied->AddGlyphByID(3);
    auto* kept = Classes().AddNew<TCheckedClass>(&Set(), gcsFont);
    kept->AddGlyphByID(3);
    kept->AddGlyphByID(4);
    fFont.Items(3)->DoStateChange({gsDeletePending}, {});
    Classes().CalculateClassDeletionFlags();
    // Marked after the flags were calculated, and they are not calculated again. They still
    // describe {a, b} as losing b only, but the clean-up removes both glyphs. The class kept loses
    // b and retains c, so its check passes.
    fFont.Items(2)->DoStateChange({gsDeletePending}, {});
    Classes().CleanClasses({gcfDeleteMarked});
    EXPECT_TRUE(emptied->Glyphs().empty());
    EXPECT_EQ(emptied->Failed, QStringList{"Cleanup caused a class to become empty!!!"});
    EXPECT_EQ(GlyphNames(*kept), QStringList{"c"});
    EXPECT_TRUE(kept->Failed.isEmpty());
}

TEST_F(GlyphClassTest, ContentOperations) {
    TGlyphClass* dupes = NewClass({2, 3, 2, 4, 3});
    QString info;
    EXPECT_FALSE(dupes->GetIsUnique(info));
    // The text names the glyph whose repeat comes first: a returns at the third place, before b
    // does at the fifth.
    EXPECT_EQ(info, "a");
    // The first occurrence of each glyph stays where it is, so 2, 3, 2, 4, 3 becomes 2, 3, 4.
    dupes->RemoveDupes();
    EXPECT_EQ(GlyphNames(*dupes), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(dupes->GetIsUnique(info));

    TGlyphClassReferenceList refs(&Set());
    TGlyphClass* five = NewClass({5, 1, 2});
    TGlyphClass* two = NewClass({2});
    TGlyphClass* nine = NewClass({9, 1, 2, 3, 4, 5, 6});
    for (TGlyphClass* glyphClass : {five, two, nine})
        refs.Add(glyphClass);
    // The class with the most glyphs goes first, here nine with seven of them. The rest follow by
    // first glyph: two starts with glyph 2, five with glyph 5.
    refs.Sort4PairAdjustmentFormat2();
    EXPECT_EQ(refs[0], nine);
    EXPECT_EQ(refs[1], two);
    EXPECT_EQ(refs[2], five);
    // Equal content is found, not appended.
    EXPECT_EQ(refs.AddUnique(NewClass({2})), 1);
    EXPECT_EQ(refs.Count(), 3);

    // Empty classes keep their places; the others sort around them.
    TGlyphClassReferenceList withEmpty(&Set());
    TGlyphClass* empty = NewClass({});
    TGlyphClass* seven = NewClass({7});
    TGlyphClass* three = NewClass({3, 4});
    for (TGlyphClass* glyphClass : {seven, empty, three, two})
        withEmpty.Add(glyphClass);
    // From seven, empty, three, two, sorting the filled places by first glyph gives two, empty,
    // three, seven. Bringing the largest, three, to the front then pushes the empty class from
    // place 1 to place 2.
    withEmpty.Sort4PairAdjustmentFormat2();
    EXPECT_EQ(withEmpty[0], three) << "the largest class goes first";
    EXPECT_EQ(withEmpty[1], two);
    EXPECT_EQ(withEmpty[2], empty);
    EXPECT_EQ(withEmpty[3], seven);

    EXPECT_EQ(NewClass({})->DisplayName(), "@");
    EXPECT_THROW(NewClass({})->PrimaryGlyph(), EFeatureSetException);
}

TEST_F(GlyphClassTest, DeletionFlagsOfReferenceLists) {
    TGlyphClass* marked = NewClass({3});
    TGlyphClass* kept = NewClass({4});
    fFont.Items(3)->DoStateChange({gsDeletePending}, {});
    // Marking a glyph does not by itself give the flags checked here; they are taken from the
    // glyph states by this call, so it must follow the change of state.
    Classes().CalculateClassDeletionFlags();
    EXPECT_TRUE(marked->Flags().Contains(kgfMarkedForDeletion));
    EXPECT_FALSE(kept->Flags().Contains(kgfMarkedForDeletion));

    TGlyphClassReferenceList empty(&Set());
    // A list without classes counts as wholly marked. With one class marked and one kept, only the
    // partial flag is set.
    EXPECT_TRUE(empty.GetFlags().Contains(kgfMarkedForDeletionFull));
    TGlyphClassReferenceList mixed(&Set());
    mixed.Add(marked);
    mixed.Add(kept);
    EXPECT_FALSE(mixed.GetFlags().Contains(kgfMarkedForDeletionFull));
    EXPECT_TRUE(mixed.GetFlags().Contains(kgfMarkedForDeletion));
}

// Every way of freeing a class takes it out of the GDEF lists, the other
// classes' sub-classes, the lookups' filters and the fast table.
TEST_F(GlyphClassTest, AFreedClassLeavesEveryListThatHeldIt) {
    struct Case {
        TGlyphClassSource Source;
        std::function<void(TGlyphClass*)> Remove;
    };
    const Case cases[] = {
        {gcsFont, [&](TGlyphClass* c) { Set().RemoveClass(c); }},
        {gcsSingle,
         [&](TGlyphClass* c) {
             // Emptying the class first is what makes it a candidate for DeleteEmptyGlyphClasses.
             c->Glyphs().clear();
             Set().DeleteEmptyGlyphClasses();
         }},
        {gcsSingle, [&](TGlyphClass*) { Classes().CleanClasses({gcfSingleOnly}); }},
        {gcsSingle,
         [&](TGlyphClass* c) {
             // Three lists refer to the class at this point, so its references are cleared before
             // RemoveUnreferenced is asked to take it.
             c->ClearReferences();
             Classes().RemoveUnreferenced(c);
         }},
    };
    for (const Case& c : cases) {
        Set().Clear(true);
        TGlyphClass* holder = NewClass({1, 2});
        TGlyphClass* doomed = NewClass({3}, c.Source);
        holder->SubClasses().Add(doomed);
        Set().AttachClasses().Add(doomed);
        Set().FilterClasses().Add(doomed);
        Classes().BeginFastGlyphId();
        c.Remove(doomed);
        // The class has been freed, so from here on its pointer serves only as an address to look
        // for.
        EXPECT_FALSE(Classes().Contains(doomed));
        EXPECT_TRUE(Set().AttachClasses().IsEmpty());
        EXPECT_TRUE(Set().FilterClasses().IsEmpty());
        EXPECT_TRUE(holder->SubClasses().IsEmpty());
        // The fast table makes a new class instead of handing out the freed one.
        TGlyphClass* again = Classes().ForceByGlyphId(3);
        // Checked by glyph and membership, not by comparing pointers, since new memory may well
        // get the address of the freed class.
        EXPECT_EQ(again->PrimaryGlyphIndex(), 3);
        EXPECT_TRUE(Classes().Contains(again));
        Classes().EndFastGlyphId();
    }
}

TEST_F(GlyphClassTest, ProjectAndUndoRecords) {
    TGlyphClass* letters = NewClass({2, 3, 4});
    letters->SetName("letters");
    letters->SetComment("lower case");
    TGlyphClass* single = Classes().ForceByGlyphId(1);
    letters->SubClasses().Add(single);
    // The sub-class stands behind the class that refers to it, so the record has a forward
    // reference. The ids are brought up to date before saving, and after loading the reference
    // must lead to the second class of the copy.
    Classes().RebuildIds();
    TMemoryStream first;
    Classes().SaveToProjectStream(first);

    TFontContainer other;
    // The reading font needs the same number of glyphs, but it gets no glyph names, so the load
    // has to work without them.
    other.SetGlyphCount(fFont.Count());
    TGlyphClassList& copy = other.FeatureSet().GlyphClasses();
    first.SetPosition(0);
    copy.LoadFromProjectStream(first, kFeatureSetStreamVersion);
    EXPECT_EQ(first.Position(), first.Size());
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0]->Comment(), "lower case");
    EXPECT_EQ(copy[0]->SubClasses()[0], copy[1]);
    EXPECT_EQ(copy[1]->Source(), gcsSingle);
    TMemoryStream second;
    copy.SaveToProjectStream(second);
    EXPECT_EQ(second.Bytes(), first.Bytes());

    // Class list undo entries: a whole class at position count appends; one past raises.
    struct Case {
        int32_t Position;
        const char* Message;
    };
    // The list has two classes, so 2 is the place for appending. That case must stay last: it
    // raises the count to 3, and position 3 would then no longer be out of range.
    const Case cases[] = {
        {3, "Exception: Undo/Redo data corrupted: Invalid class index 3"},
        {-1, "Exception: Undo/Redo data corrupted: Invalid class index -1"},
        {2, "no exception"},
    };
    for (const Case& c : cases) {
        TMemoryStream undo;
        WriteInteger(undo, 1);
        WriteByte(undo, 1);
        WriteInteger(undo, c.Position);
        letters->SaveToProjectStreamGY14(undo);
        undo.SetPosition(0);
        EXPECT_EQ(test::MessageOf([&] { Classes().LoadFromUndoStream(undo); }),
                  QString::fromLatin1(c.Message));
    }
    // Two classes plus the one appended; the refused entries have added nothing.
    EXPECT_EQ(Classes().Count(), 3);
    EXPECT_EQ(Classes()[2]->Name(), "letters");

    // Glyphs pending deletion go and come back at their positions.
    fFont.Items(3)->DoStateChange({gsDeletePending}, {});
    Set().PrepareForGlyphDeletion();
    TMemoryStream undo;
    // Saved before the clean-up, while b still stands between a and c, so that loading can put it
    // back in the middle and not at the end.
    Classes().SaveToUndoStream(undo);
    Classes().CleanClasses({gcfDeleteMarked});
    EXPECT_EQ(GlyphNames(*letters), (QStringList{"a", "c"}));
    undo.SetPosition(0);
    Classes().LoadFromUndoStream(undo);
    EXPECT_EQ(GlyphNames(*letters), (QStringList{"a", "b", "c"}));

    TMemoryStream huge(QByteArray::fromHex("ffffff7f"));
    EXPECT_THROW(Classes().LoadFromProjectStream(huge, kFeatureSetStreamVersion),
                 EFeatureSetException);
}

TEST_F(GlyphClassTest, ReferenceListQueries) {
    // Classes {a b}, the single glyph c, {b c} and class0.
    TGlyphClass* ab = NewClass({2, 3});
    ab->SetName("ab");
    TGlyphClass* c = Classes().ForceByGlyphId(4);
    TGlyphClass* bc = NewClass({3, 4});
    bc->SetName("bc");
    TGlyphClassReferenceList list(&Set());
    list.Add(Classes().Class0());
    list.Add(ab);
    TGlyphClassReferenceList includes(&Set());
    includes.Add(c);

    struct Case {
        qsizetype Index;
        int32_t Glyph;
        bool Expected;
    };
    // class0 takes a glyph only if neither this list nor the extra one has it, so c is refused at
    // index 0 because of the extra class. For an ordinary class just its own glyphs count.
    const Case cases[] = {
        {0, 1, true},   // A is in no class: class0 stands for it
        {0, 2, false},  // a is in ab
        {0, 4, false},  // c is in a class of aIncludes
        {1, 2, true},  {1, 4, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(list.ClassContainsGlyph(k.Index, includes, fFont.Items(k.Glyph)), k.Expected)
            << k.Index << " " << k.Glyph;

    list.Add(c);
    list.Add(bc);
    // Classes appear by name with an at sign, a single-glyph class by its glyph's name alone. The
    // reversed text turns the order of the entries round.
    EXPECT_EQ(list.Description(), "@class0 @ab c @bc");
    EXPECT_EQ(list.DescriptionRev(), "@bc c @ab @class0");
    TGlyphClassReferenceList empty(&Set());
    EXPECT_EQ(empty.DescriptionRev(), "");

    list.Delete(0);
    TGlyphClass* flat = NewClass({4});
    // Glyphs are added behind those the target already has. With true, present ones are skipped,
    // so c stays in front and a and b follow; with false, below, repeats are kept as they come.
    list.GetFlatClass(*flat, true);
    EXPECT_EQ(GlyphNames(*flat), (QStringList{"c", "a", "b"}));
    TGlyphClass* all = NewClass({});
    list.GetFlatClass(*all, false);
    EXPECT_EQ(GlyphNames(*all), (QStringList{"a", "b", "c", "b", "c"}));

    // A glyph of another font at an index of ours is a glyph of its own.
    TFontContainer other;
    other.SetGlyphCount(4);
    other.Items(2)->SetName("alien");
    TGlyphClass* mixed = NewClass({2});
    // This glyph has index 2 in its own font, as a has in ours. Comparing by index would drop it,
    // so the objects must be compared; entered twice, it still appears once.
    mixed->Glyphs().push_back(other.Items(2));
    mixed->Glyphs().push_back(other.Items(2));
    list.Add(mixed);
    TGlyphClass* flatter = NewClass({4});
    list.GetFlatClass(*flatter, true);
    EXPECT_EQ(GlyphNames(*flatter), (QStringList{"c", "a", "b", "alien"}));
    // These classes belong to the fixture's font, which outlives the local one. Clearing them
    // keeps pointers to the other font's glyphs from being left behind when it is destroyed.
    mixed->Glyphs().clear();
    flatter->Glyphs().clear();
}

TEST_F(GlyphClassTest, ForcingByGlyphIdsAndByFullName) {
    TGlyphClass* ab = NewClass({2, 3});
    ab->SetName("ab");
    TGlyphIdList ids;
    ids.Add(2);
    ids.Add(3);
    TGlyphClass* found = nullptr;
    // Here true means that a class was added, so false comes with a valid pointer to the existing
    // one. ForceFullByName, further down, returns true for an existing class as well.
    EXPECT_FALSE(Classes().ForceByGlyphIds(ids, found)) << "an equal class exists";
    EXPECT_EQ(found, ab);
    ids.Add(99);  // not a glyph of the font: glyph 0 stands for it
    const qsizetype before = Classes().Count();
    EXPECT_TRUE(Classes().ForceByGlyphIds(ids, found));
    EXPECT_EQ(Classes().Count(), before + 1);
    EXPECT_EQ(GlyphNames(*found), (QStringList{"a", "b", ".notdef"}));
    EXPECT_EQ(found->Source(), gcsFont);

    TGlyphClass* byName = nullptr;
    EXPECT_TRUE(Classes().ForceFullByName("@ab", byName));
    EXPECT_EQ(byName, ab);
    // Without an at sign the text is taken as a glyph name, and the class for that one glyph is
    // supplied. An unknown name fails in either form.
    EXPECT_TRUE(Classes().ForceFullByName("f_i", byName));
    EXPECT_TRUE(byName->IsSingleClass());
    EXPECT_EQ(GlyphNames(*byName), QStringList{"f_i"});
    EXPECT_FALSE(Classes().ForceFullByName("@nothing", byName));
    EXPECT_FALSE(Classes().ForceFullByName("nothing", byName));

    std::vector<TGlyphContainer*> glyphs{fFont.Items(9)};
    // The glyph put into the vector beforehand is gone afterwards, so the call replaces what the
    // vector held.
    ab->GetRecursiveGlyphsList(glyphs);
    EXPECT_EQ(glyphs, (std::vector<TGlyphContainer*>{fFont.Items(2), fFont.Items(3)}));

    TGlyphClassReferenceList list(&Set());
    EXPECT_EQ(list.FirstGlyph(), nullptr);
    EXPECT_EQ(list.FirstGlyphIndex(), -1);
    list.Add(NewClass({5, 2}));
    list.Add(ab);
    // First means first in the order of the class, so {5, 2} gives 5 and not the lower index.
    EXPECT_EQ(list.FirstGlyph(), fFont.Items(5));
    EXPECT_EQ(list.FirstGlyphIndex(), 5);
}

TEST_F(GlyphClassTest, CaseBlindUniqueNamesOverlapsAndCoverage) {
    TGlyphClass* first = NewClass({2, 3});
    first->SetName("Caps");
    TGlyphClass* second = NewClass({3, 4});
    second->SetName("caps");
    TGlyphClass* taken = NewClass({5});
    taken->SetName("CAPS_1");
    TGlyphClass* third = NewClass({1});
    third->SetName("CAPS");
    TGlyphClass* single = Classes().ForceByGlyphId(2);
    single->SetName("caps");
    // Goes through the list in order and lets the first holder keep its name. The name CAPS_1
    // blocks caps_1 although its class comes later, so the second class gets number 2 and the
    // third gets 3, each in its own spelling.
    Classes().ForceUniqueCI();
    EXPECT_EQ(first->Name(), "Caps");
    EXPECT_EQ(second->Name(), "caps_2") << "caps_1 is taken, ignoring case";
    EXPECT_EQ(third->Name(), "CAPS_3");
    EXPECT_EQ(single->Name(), "caps") << "single-glyph classes keep their names";
    EXPECT_EQ(Classes().GetNonAutoCount(), 4);

    EXPECT_TRUE(first->OverlapsWith(*second));
    EXPECT_FALSE(first->OverlapsWith(*taken));

    TOpenTypeCoverageTable coverage;
    for (GlyphID glyph : {GlyphID(4), GlyphID(1), GlyphID(300)})
        coverage.Add(glyph);
    // Replaces the former glyphs and keeps the order of the coverage, 4, 1, 300. The font ends at
    // glyph 15, so glyph 0 stands in for 300.
    first->BuildFromCoverageTable(coverage);
    EXPECT_EQ(GlyphNames(*first), (QStringList{"c", "A", ".notdef"}));
}

TEST_F(GlyphClassTest, SortByGlyphNameThenIndex) {
    // "b" twice (glyphs 3 and 5 renamed), "A" before "a" ordinally.
    fFont.Items(5)->SetName("b");
    TGlyphClassReferenceList list(&Set());
    // Glyph 5 is entered ahead of 3 on purpose: both are named b, so only the comparison by index
    // can bring 3 to the front.
    for (int32_t glyph : {5, 2, 3, 1})
        list.Add(NewClass({glyph}));
    list.SortByGlyphName();
    QList<int32_t> order;
    for (TGlyphClass* glyphClass : list)
        order << glyphClass->PrimaryGlyphIndex();
    EXPECT_EQ(order, (QList<int32_t>{1, 2, 3, 5}));

    TGlyphClass* empty = NewClass({});
    empty->SetName("none");
    // A class without glyphs has no glyph name to sort by. The sort must raise an error naming the
    // class, which is why it was given a name, and leave it at its place.
    list.Insert(1, empty);
    EXPECT_EQ(test::MessageOf([&] { list.SortByGlyphName(); }),
              "EFeatureSetException: Internal error: Glyph class \"none\" is empty?");
    EXPECT_EQ(list[1], empty);
}

}  // namespace
