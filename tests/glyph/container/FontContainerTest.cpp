/*
 * Tests the glyph container of a font through its calls: numbering, lookup by name, bulk creation,
 * and the name, code point, class and expression rules of a single glyph. Each test builds its own
 * small font, and several edit it inside a BeginUpdate/EndUpdate bracket. State flags gather on
 * the glyphs within the bracket and are cleared when it closes; after the outermost
 * EndUpdate(true), marked glyphs are gone and the rest carry fresh indexes. The last tests compare
 * parts that a glyph makes on first use with parts made early, by their saved bytes and, across
 * two threads, by their addresses.
 */
#include "glyph/container/FontContainer.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "fontdata/registries/TagSettings.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/ColorGlyphs.h"
#include "outline/SelectionLists.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

TEST(FontContainerTest, GlyphsAreNumberedByTheirPosition) {
    TFontContainer font;
    EXPECT_NE(font.FontMasters().DefaultMaster(), nullptr);
    for (int i = 0; i < 5; ++i)
        AddNamedGlyph(font, QStringLiteral("g%1").arg(i));
    // The font starts empty, so the five glyphs hold indexes 0 to 4. Inside the bracket an append
    // is numbered at once, since nothing behind it moves, while an insert shifts its followers
    // without renumbering them.
    font.BeginUpdate();
    TGlyphContainer* appended = font.AddGlyph();
    EXPECT_EQ(appended->GlyphIndex(), 5);
    // The former glyph 2 now sits in slot 3 but still reports index 2, so code running inside a
    // bracket cannot rely on GlyphIndex() after an insert.
    TGlyphContainer* inserted = font.InsertGlyph(2);
    EXPECT_EQ(inserted->Layers().Count(), 1);
    EXPECT_TRUE(inserted->States().Contains(gsNew));
    EXPECT_EQ(font.Items(3)->GlyphIndex(), 2);  // stale inside the bracket
    font.EndUpdate(true);
    for (qsizetype i = 0; i < font.Count(); ++i)
        EXPECT_EQ(font.Items(i)->GlyphIndex(), i);
    EXPECT_TRUE(inserted->States().IsEmpty());
    // Five glyphs plus one appended and one inserted make seven, so 6 is the last valid id and 7,
    // the count itself, is already outside.
    EXPECT_TRUE(font.ValidGlyphId(6));
    EXPECT_FALSE(font.ValidGlyphId(7));
    EXPECT_FALSE(font.ValidGlyphId(-1));
}

// Glyphs and their master layers are made many at a time, side by side: each
// glyph still lands in its own place and gets exactly one layer of its own.
TEST(FontContainerTest, GlyphsAndMasterLayersMadeInBulk) {
    TFontContainer font;
    font.BeginUpdate();
    font.SetGlyphCount(1000);
    TFontMaster* master = font.FontMasters().DefaultMaster();
    font.AddMasterLayers(master);
    // A set drops repeated addresses, so 1000 entries at the end mean that no two glyphs share an
    // outline.
    std::set<const void*> outlines;
    for (qsizetype i = 0; i < font.Count(); ++i) {
        TGlyphContainer* glyph = font.Items(i);
        EXPECT_EQ(glyph->GlyphIndex(), i);
        EXPECT_TRUE(glyph->States().Contains(gsNew));
        ASSERT_EQ(glyph->Layers().Count(), 1);
        TGlyphLayerMaster* layer = glyph->Layers().Items(0);
        EXPECT_EQ(layer->Master(), master);
        EXPECT_EQ(layer->Glyph(), glyph);
        outlines.insert(layer->Outline());
    }
    EXPECT_EQ(outlines.size(), 1000u);
    // Shrinking cuts from the end: the glyph at 299 keeps its place and its number, even though
    // the bracket is still open.
    font.SetGlyphCount(300);
    EXPECT_EQ(font.Count(), 300);
    EXPECT_EQ(font.Items(299)->GlyphIndex(), 299);
    font.EndUpdate(false);
}

TEST(FontContainerTest, BracketNestsAndRemovesPendingGlyphs) {
    TFontContainer font;
    for (int i = 0; i < 6; ++i)
        AddNamedGlyph(font, QStringLiteral("g%1").arg(i));
    font.BeginUpdate();
    // With a depth of two, the inner EndUpdate(true) removes nothing. The marked glyph stays in
    // the list and can be found by name until the outer close brings the depth to zero.
    font.BeginUpdate();
    font.Items(3)->MarkForDeletion();
    font.EndUpdate(true);
    EXPECT_EQ(font.Count(), 6);
    TGlyphContainer* found = nullptr;
    EXPECT_TRUE(font.GlyphByName(QStringLiteral("g3"), found));
    font.EndUpdate(true);
    EXPECT_EQ(font.Count(), 5);
    // The pointer still holds g3 from the earlier lookup, so this also shows that a failed search
    // resets it to null instead of leaving the address of a removed glyph.
    EXPECT_FALSE(font.GlyphByName(QStringLiteral("g3"), found));
    EXPECT_EQ(found, nullptr);
    // Removal closes the gap: g4 moves from slot 4 to slot 3 and takes index 3 with it.
    EXPECT_EQ(font.Items(3)->Name(), QStringLiteral("g4"));
    EXPECT_EQ(font.Items(3)->GlyphIndex(), 3);
    EXPECT_EQ(font.UpdateCount(), 0u);
    font.EndUpdate(true);  // unmatched: stays at depth 0
    EXPECT_EQ(font.UpdateCount(), 0u);
}

TEST(FontContainerTest, GlyphByNameTrimsAndMatchesExactly) {
    TFontContainer font;
    AddNamedGlyph(font, "A");
    TGlyphContainer* a = AddNamedGlyph(font, "a");
    TGlyphContainer* found = nullptr;
    // The leading space and the trailing tab are dropped before comparing, but case counts: "A"
    // comes first in the font and still does not match. A name that is blank after trimming finds
    // nothing.
    EXPECT_TRUE(font.GlyphByName(QStringLiteral(" a\t"), found));
    EXPECT_EQ(found, a);
    EXPECT_FALSE(font.GlyphByName(QStringLiteral("  "), found));
}

TEST(FontContainerTest, MoveCompositeMembersTouchesDefaultMasterLayers) {
    TFontContainer font;
    TGlyphContainer* base = AddNamedGlyph(font, "base");
    TGlyphContainer* user = AddNamedGlyph(font, "user");
    // The member places base at x = 10 inside user. Moving by -4 rewrites the offset stored in
    // user, 10 - 4 = 6, although the call names base.
    TCompositeMember* member = AddMember(*user->MainOutline(), base, 10, 0);
    font.MoveCompositeMembers(base, -4);
    EXPECT_DOUBLE_EQ(member->offsetX, 6);
}

TEST(GlyphContainerTest, NamesAndDisplayNames) {
    TFontContainer font;
    // Five fillers give the glyph under test index 5, the number its display name starts with.
    for (int i = 0; i < 5; ++i)
        font.AddGlyph();
    TGlyphContainer* g = font.AddGlyph();
    // A name ends at the first line break or NUL character, and the remainder is dropped, not
    // joined on.
    g->SetName(QStringLiteral("abc\ndef"));
    EXPECT_EQ(g->Name(), QStringLiteral("abc"));
    g->SetName(QStringLiteral("x") + QChar(0) + QStringLiteral("y"));
    EXPECT_EQ(g->Name(), QStringLiteral("x"));
    EXPECT_EQ(g->DisplayName(), QStringLiteral("#5 x"));
    // Without a name the display name is the bare number, with no trailing space.
    g->SetName(QString());
    EXPECT_EQ(g->DisplayName(), QStringLiteral("#5"));
}

TEST(GlyphContainerTest, PreferredCodePoint) {
    TFontContainer font;
    TGlyphContainer* g = font.AddGlyph();
    struct TCase {
        std::vector<int32_t> CodePoints;
        int32_t Preferred;
    };
    // The order of adding does not decide alone: 0x20 and 0x41 win over private use values added
    // before them, and 0x00 over an earlier 0x09. Between two private use values, 0xF041 stays
    // ahead of the smaller 0xE000 added after it. No code points give -1.
    const TCase cases[] = {
        {{0xE000, 0x20}, 0x20},
        {{0x09, 0x00}, 0x00},
        {{0xF041, 0x41}, 0x41},
        {{0xF041, 0xE000}, 0xF041},
        {{}, -1},
    };
    for (const TCase& c : cases) {
        g->CodePoints().Clear();
        for (int32_t cp : c.CodePoints)
            g->CodePoints().Add(cp);
        EXPECT_EQ(g->PreferredCodePoint(), c.Preferred);
    }
    // The last case left the list empty, so the first code point is -1 as well.
    EXPECT_EQ(g->FirstCodePoint(), -1);
}

TEST(GlyphContainerTest, ClassAndLigatureCounts) {
    TFontContainer font;
    TGlyphContainer* g = font.AddGlyph();
    EXPECT_EQ(g->OTTypeUsed(), gotUnassigned);
    EXPECT_EQ(g->LigaCompCountUsed(), 1);
    // A calculated class counts as long as none is set on the glyph. The component count follows
    // the same pattern and reads 1 until a calculated count arrives.
    g->SetOTTypeCalc(gotLigature);
    EXPECT_EQ(g->OTTypeUsed(), gotLigature);
    EXPECT_EQ(g->LigaCompCountUsed(), 1);
    g->SetLigaCompCountCalc(3);
    EXPECT_EQ(g->LigaCompCountUsed(), 3);
    // Once the class is set explicitly, the explicit count is used too: the calculated 3 no longer
    // shows, and a stored 0 is read as 1.
    g->SetOTType(gotLigature);
    g->SetLigaCompCount(0);
    EXPECT_EQ(g->LigaCompCountUsed(), 1);
    g->SetOTType(gotMark);
    EXPECT_EQ(g->OTTypeUsed(), gotMark);
    // Outer blanks are trimmed on setting, while the equals sign stays part of the expression.
    g->SetExpression(edLSB, QStringLiteral("  =lsb(a) "));
    EXPECT_EQ(g->Expression(edLSB), QStringLiteral("=lsb(a)"));
}

// A glyph keeps its six expressions only once one is set: reading, clearing,
// copying and streaming give the same strings whether it holds them or not.
TEST(GlyphContainerTest, ExpressionsReadAlikeWhetherOrNotAnyWasSet) {
    TFontContainer font;
    TGlyphContainer* none = AddNamedGlyph(font, "none");
    TGlyphContainer* one = AddNamedGlyph(font, "one");
    TGlyphContainer* copy = AddNamedGlyph(font, "copy");
    one->SetExpression(edAW, QStringLiteral(" =a "));
    const auto expressions = [](const TGlyphContainer* aGlyph) {
        QStringList texts;
        for (int d = 0; d < 6; ++d)
            texts << aGlyph->Expression(TExpressionDestination(d));
        return texts;
    };
    const QStringList empty(6, QString());
    QStringList onlyAW = empty;
    onlyAW[edAW] = QStringLiteral("=a");
    EXPECT_EQ(expressions(none), empty);
    EXPECT_EQ(expressions(one), onlyAW);

    // The target first gets an expression of its own, so that copying from a glyph without any has
    // something to erase. Copying only the strings that exist would leave "=x" behind.
    copy->SetExpression(edLSB, QStringLiteral("=x"));
    copy->AssignGY14(*none);
    EXPECT_EQ(expressions(copy), empty) << "copied from a glyph without any";
    copy->AssignGY14(*one);
    EXPECT_EQ(expressions(copy), onlyAW) << "copied from a glyph with one";

    // Six strings in the stream either way; an empty set read back leaves none.
    for (TGlyphContainer* source : {none, one}) {
        TMemoryStream stream;
        source->SaveExpressionsToStream(stream);
        stream.Seek(0, TSeekOrigin::soBeginning);
        copy->LoadExpressionsFromStream(stream);
        EXPECT_EQ(expressions(copy), expressions(source)) << source->Name().toStdString();
        // The reader has to end exactly where the writer did. Leftover bytes would shift whatever
        // is read next from a longer stream.
        EXPECT_EQ(stream.Position(), stream.Size()) << source->Name().toStdString();
    }

    copy->ClearExpressions();
    none->ClearExpressions();
    EXPECT_EQ(expressions(copy), empty);
    EXPECT_EQ(expressions(none), empty);
}

TEST(GlyphContainerTest, MemberChangesAreMemoisedPerBracket) {
    TFontContainer font;
    TGlyphContainer* base = AddNamedGlyph(font, "base");
    TGlyphContainer* user = AddNamedGlyph(font, "user");
    AddMember(*user->MainOutline(), base);
    // This empty bracket is needed because adding the contour and member left change flags behind,
    // which would make the first question below answer true.
    font.BeginUpdate();
    font.EndUpdate(false);  // clears the states of the set-up
    font.BeginUpdate();
    // Asking fixes the answer for the rest of this bracket, so the contour added to base
    // afterwards goes unnoticed. In the next bracket the edit comes before the question, and the
    // answer is true.
    EXPECT_FALSE(user->HasMemberChanges());
    AddContour(*base->MainOutline(), {{0, 0}, {1, 1}, {2, 0}});
    EXPECT_FALSE(user->HasMemberChanges());  // answered once per bracket
    font.EndUpdate(false);
    font.BeginUpdate();
    AddContour(*base->MainOutline(), {{0, 0}, {1, 1}, {2, 0}});
    EXPECT_TRUE(user->HasMemberChanges());
    // The question is not a pure read: when a member has changed, it also flags the composite that
    // uses it.
    EXPECT_TRUE(user->States().Contains(gsOutlineChanged));
    font.EndUpdate(false);
}

// A glyph makes its tag, colour parts and anchor selection on first use. Edited
// or saved before that, it behaves as a glyph whose parts were all made at once.
TEST(GlyphContainerTest, PartsMadeOnFirstUseActAsPartsMadeAtOnce) {
    // Edit runs inside an open bracket on the second glyph of a two-glyph font, which has index 1.
    struct TCase {
        const char* Name;
        std::function<void(TFontContainer&, TGlyphContainer&)> Edit;
    };
    const TCase cases[] = {
        {"nothing", [](TFontContainer&, TGlyphContainer&) {}},
        {"colour layers cleared",
         [](TFontContainer&, TGlyphContainer& g) { g.ClearColorGlyphs(); }},
        {"colour cleared", [](TFontContainer&, TGlyphContainer& g) { g.ClearColor(); }},
        {"tag set", [](TFontContainer&, TGlyphContainer& g) { g.TagObject().SetTagIndex(2); }},
        {"colour layer added",
         [](TFontContainer& f, TGlyphContainer&) { f.AddColorLayer(1, 0, 3); }},
        {"anchor selected",
         [](TFontContainer&, TGlyphContainer& g) {
             g.AnchorSelection().AddSelection(0, true, -1);
         }},
        {"colour turned into SVG",
         [](TFontContainer& f, TGlyphContainer& g) {
             f.AddColorLayer(1, 0, 3);
             g.ConvertCOLRtoSVG(false, true, 0, 0);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Slot 0 holds the run where parts appear on demand, slot 1 the run where they were made
        // beforehand. Each run builds a fresh font, so nothing carries over.
        QByteArray saved[2];
        QByteArray savedProject[2];
        TGlyphContainerStates states[2];
        for (int made = 0; made < 2; ++made) {
            TFontContainer font;
            font.InitPalette();
            AddNamedGlyph(font, "a");
            TGlyphContainer& g = *AddNamedGlyph(font, "b");
            font.BeginUpdate();
            font.EndUpdate(false);
            // These calls matter for their side effect: each makes its part, and the returned
            // reference is ignored.
            if (made == 1) {
                g.TagObject();
                g.ColorGlyphs();
                g.ColorSVGDocument();
                g.AnchorSelection();
            }
            // Having empty colour parts must not make a glyph count as coloured, so both runs fall
            // back to monochrome.
            EXPECT_FALSE(g.HasColor());
            EXPECT_EQ(g.ModeNormalized(gdmColorIfAvailable), gdmMonochrome);
            font.BeginUpdate();
            c.Edit(font, g);
            // The flags have to be read before the bracket closes, because closing clears them.
            states[made] = g.States();
            font.EndUpdate(false);
            saved[made] = Written([&](TStream& s) { g.SaveGlyphDataToStream(s); });
            savedProject[made] = Written([&](TStream& s) { g.SaveGlyphToStreamGY14(s); });
        }
        EXPECT_EQ(states[0], states[1]);
        EXPECT_EQ(saved[0].toHex(), saved[1].toHex());
        EXPECT_EQ(savedProject[0].toHex(), savedProject[1].toHex());
    }
}

// Two threads asking for the parts of the same glyphs at once get one set of
// parts per glyph.
TEST(GlyphContainerTest, PartsFirstUsedByTwoThreadsAreMadeOnce) {
    TFontContainer font;
    font.SetGlyphCount(500);
    const auto collect = [&](bool aBackwards, std::vector<const void*>& aParts) {
        // Each thread fills a vector of its own, sized beforehand. Slot 2i takes the tag of glyph
        // i and slot 2i + 1 its colour part, so both walks yield the same layout whatever their
        // direction.
        aParts.assign(size_t(font.Count()) * 2, nullptr);
        for (qsizetype k = 0; k < font.Count(); ++k) {
            const qsizetype i = aBackwards ? font.Count() - 1 - k : k;
            const TGlyphContainer* g = font.Items(i);
            EXPECT_FALSE(g->HasColor());
            aParts[size_t(2 * i)] = &g->TagObject();
            aParts[size_t(2 * i + 1)] = &g->ColorGlyphs();
        }
    };
    std::vector<const void*> forwards, backwards;
    std::thread first([&] { collect(false, forwards); });
    std::thread second([&] { collect(true, backwards); });
    first.join();
    second.join();
    EXPECT_EQ(forwards, backwards);
    // Slot 14 is 2 x 7, the tag of glyph 7. Asking again after both threads have ended still
    // returns the same object.
    EXPECT_EQ(&font.Items(7)->TagObject(), forwards[14]);
}

}  // namespace
}  // namespace qm::test
