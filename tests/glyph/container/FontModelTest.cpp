/*
 * Drives a font container through its public calls and checks the state it leaves: glyph
 * numbering, code point mappings, colour layers, variation sequences, stream bytes and listener
 * calls. Edits are grouped between BeginUpdate and EndUpdate, which nest; the outermost EndUpdate
 * takes marked glyphs out of the list and, when passed true, reports the changes to listeners. A
 * recording listener turns those reports into lines of text, so a test can compare a whole
 * dispatch with an expected list. The last test mixes the edits in a seeded random order and calls
 * a shared consistency check each time the outermost bracket closes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <thread>

#include "core/PerformanceManager.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/MathUtils.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm::test {
namespace {

// Records every listener call as a line of text.
class TRecordingListener : public IFontContainerEventListener {
public:
    // With no log passed, fLog points at the object's own fOwnLog, so a copy of the listener would
    // write into the original's list. The tests hold it by shared pointer and do not copy it.
    explicit TRecordingListener(QString aName, QStringList* aLog = nullptr)
        : fName(std::move(aName)), fLog(aLog ? aLog : &fOwnLog) {}
    void BeginDispatch(TFontContainerEventManager*) override { Log("Begin"); }
    void EndDispatch(TFontContainerEventManager*) override { Log("End"); }
    // Appends the number of each state that is set, in the order of the list below, so a change of
    // axes reads "Font 0 7". A state left out of that list would not show in the line.
    void FontChanged(TFontContainerEventManager*, TFontChangeStates aStates) override {
        QString text = QStringLiteral("Font");
        for (TFontChangeState s : {fsSettings, fsIndexes, fsEncoding, fsOpenTypeFeatures, fsOptions,
                                   fsValidation, fsMasters, fsAxes})
            if (aStates.Contains(s)) text += u' ' + QString::number(int(s));
        Log(text);
    }
    void GlyphsInserted(TFontContainerEventManager*, const TGlyphReport& g) override {
        Log("Inserted", g);
    }
    void GlyphsChanged(TFontContainerEventManager*, const TGlyphReport& g) override {
        Log("Changed", g);
    }
    void GlyphsDeleted(TFontContainerEventManager*, const TGlyphReport& g) override {
        Log("Deleted", g);
    }
    void GlyphPropertiesChanged(TFontContainerEventManager*, const TGlyphReport& g) override {
        Log("Properties", g);
    }
    void GlyphOutlineSelectionChanged(TFontContainerEventManager*, const TGlyphReport& g) override {
        Log("Selection", g);
    }
    void GlyphSyncSelection(TFontContainerEventManager*) override { Log("Sync"); }

    QStringList& Lines() { return *fLog; }

private:
    // Converts the literal to QString so that the call below picks the other overload and does not
    // call itself.
    void Log(const char* aWhat, const TGlyphReport& aGlyphs = {}) {
        Log(QString::fromLatin1(aWhat), aGlyphs);
    }
    void Log(const QString& aWhat, const TGlyphReport& aGlyphs = {}) {
        // The name and colon appear only for named listeners: "B:Begin" for one called B, plain
        // "Begin" for an empty name. That keeps lines from several listeners apart in one shared
        // log.
        QString line = fName.isEmpty() ? aWhat : fName + u':' + aWhat;
        for (TGlyphContainer* g : aGlyphs)
            line += u' ' + g->Name();
        // Glyph names are copied into the text during the call, so the line stays readable after a
        // deleted glyph has left the font.
        fLog->append(line);
    }
    QString fName;
    QStringList fOwnLog;
    // Not owned when the caller passed a log; that list has to outlive the listener.
    QStringList* fLog;
};

// A symbol font differs from a Unicode one in four places: the code points of the space, the
// family type, the code page bits and the flag itself. The remaining expectations are shared, so
// they stand once in the loop body.
TEST(FontInit, UnicodeAndSymbolFonts) {
    struct Case {
        bool Symbol;
        QList<int32_t> SpaceCodepoints;
        uint8_t FamilyType;
        uint32_t CodePageRange1;
    };
    for (const Case& c : {Case{false, {0x20, 0xA0}, 2, 0}, Case{true, {0xF020}, 5, 0x80000000u}}) {
        SCOPED_TRACE(c.Symbol);
        TFontContainer font;
        font.Init(c.Symbol, 8);
        // Fatal on purpose, because the lines below index glyphs 0 and 1 directly.
        ASSERT_EQ(font.Count(), 2);
        EXPECT_EQ(font.Items(0)->Name(), ".notdef");
        EXPECT_TRUE(font.Items(0)->MainOutline()->HasOutlines());
        EXPECT_EQ(font.Items(1)->Name(), "space");
        EXPECT_EQ(font.Items(1)->DefaultMetrics()->ValueAW(), 550);
        EXPECT_EQ(font.Characters().Count(), c.SpaceCodepoints.size());
        // Both code points of the Unicode font, 0x20 and 0xA0, lead to the same glyph 1. In the
        // symbol font the space sits at 0xF020, which is 0xF000 + 0x20.
        for (int32_t cp : c.SpaceCodepoints)
            EXPECT_EQ(font.GlyphIndexByCodepoint(cp), 1);
        EXPECT_EQ(font.GlobalMetrics().UnitsPerEm(), 2048);
        EXPECT_EQ(font.GlobalMetrics().FontRevision().Raw(), 0x10000);
        EXPECT_EQ(font.GlobalMetrics().VendID(), TTag("OV  "));
        EXPECT_EQ(font.GlobalMetrics().FontName().DefaultName(), "New Font");
        EXPECT_EQ(font.GetDefaultVarInstance()->NameTypographicSubfamily().DefaultName(),
                  "Regular");
        EXPECT_EQ(font.GetDefaultVarInstance()->Panose().FamilyType, c.FamilyType);
        EXPECT_EQ(font.GlobalMetrics().CodePageRange1(), c.CodePageRange1);
        ASSERT_EQ(font.GaspRanges().Count(), 1);
        EXPECT_EQ(font.GaspRanges().Items(0)->RangeMaxPPEM, 0xFFFF);
        EXPECT_EQ(font.GaspRanges().Items(0)->RangeGaspBehavior, 0x000A);
        // The default master holds the same limit, 0xFFFF, for range 0 as the single gasp range
        // checked above.
        EXPECT_EQ(font.FontMasters().DefaultMaster()->Metrics().GetGasp(0), 0xFFFF);
        EXPECT_EQ(font.VarInstances().Count(), 1);
        EXPECT_TRUE(font.VarInstances().Items(0)->Include());
        EXPECT_FALSE(font.IsVariable());
        // Init must leave no update bracket open behind it.
        EXPECT_EQ(font.UpdateCount(), 0u);
    }
}

// A definition is tried as a glyph name first and then as a code point written in decimal or
// hexadecimal: "233", "$E9", "0xE9", "xE9" and "u00E9" all give 0xE9. A sign, or letters after
// decimal digits as in "12ab", finds nothing.
TEST(FontLookups, GlyphFromDefinition) {
    TFontContainer font;
    font.Init(false, 8);
    // The name deliberately matches none of the texts in the table, so this glyph can be reached
    // only through its mapping at 0xE9.
    TGlyphContainer* eacute = AddNamedGlyph(font, QStringLiteral("e_acute_glyph"));
    TGlyphContainer* grin = AddNamedGlyph(font, QStringLiteral("grin"));
    TGlyphContainer* named = AddNamedGlyph(font, QStringLiteral("uni00E9"));
    font.AddCharacter(0xE9, eacute->GlyphIndex());
    font.AddCharacter(0x1F600, grin->GlyphIndex());
    struct Case {
        const char* Text;
        TGlyphContainer* Expected;
    };
    const Case cases[] = {
        {"uni00E9", named},  // the name wins before any code point rule
        {"u00E9", eacute},  {"233", eacute},      {"$E9", eacute},      {"0xE9", eacute},
        {"xE9", eacute},    {"u1F600", grin},     {"u1F6000", nullptr}, {"-233", nullptr},
        {"", nullptr},      {"nothing", nullptr}, {"12ab", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // A non-null marker that is never dereferenced. It shows that a failed lookup writes null
        // to the output and does not leave the old value there.
        TGlyphContainer* glyph = reinterpret_cast<TGlyphContainer*>(1);
        EXPECT_EQ(font.GlyphFromDefinition(QString::fromLatin1(c.Text), glyph),
                  c.Expected != nullptr);
        EXPECT_EQ(glyph, c.Expected);
    }
}

// Two glyphs share the name "A", so the test can tell which one a lookup prefers and how an
// excluded glyph changes the answer.
TEST(FontLookups, NamesCodepointsAndDuplicates) {
    TFontContainer font;
    TGlyphContainer* a1 = AddNamedGlyph(font, QStringLiteral("A"));
    TGlyphContainer* a2 = AddNamedGlyph(font, QStringLiteral("A"));
    TGlyphContainer* found = nullptr;
    // Surrounding blanks are ignored in the searched name, while the next lookup shows that case
    // is not.
    EXPECT_TRUE(font.GlyphByNameEx(QStringLiteral(" A "), nullptr, found));
    EXPECT_EQ(found, a1);
    EXPECT_FALSE(font.GlyphByNameEx(QStringLiteral("a"), nullptr, found));
    // The second argument is a glyph to pass over; skipping a1 lets the search reach a2.
    EXPECT_TRUE(font.GlyphByNameEx(QStringLiteral("A"), a1, found));
    EXPECT_EQ(found, a2);
    font.BeginFastGlyphNameSearch();
    EXPECT_TRUE(font.GlyphByName(QStringLiteral("A"), found));
    EXPECT_EQ(found, a1);  // the first glyph of a name wins
    font.EndFastGlyphNameSearch();
    font.EndFastGlyphNameSearch();  // never below zero

    // Mapping one code point twice is accepted and makes two entries, one per glyph.
    // RemoveDuplicates later reduces them to one.
    font.AddCharacter(0x41, 0);
    font.AddCharacter(0x41, 1);
    EXPECT_EQ(font.Characters().Count(), 2);
    EXPECT_EQ(a1->MapCount() + a2->MapCount(), 2);
    EXPECT_TRUE(font.Characters().RemoveDuplicates());
    EXPECT_EQ(font.Characters().Count(), 1);
    // Only the sum is checked, so the test does not fix which of the two mappings survives. It
    // does require the glyphs' own counts to follow the character list.
    EXPECT_EQ(a1->MapCount() + a2->MapCount(), 1);
    EXPECT_EQ(font.GlyphIndexByCodepoint(0x42), -1);
    // The font has glyphs 0 and 1 only, so index 7 is refused, and the count on the next line
    // shows that no half-made entry stays behind.
    EXPECT_THROW(font.AddCharacter(0x43, 7), Exception);
    EXPECT_EQ(font.Characters().Count(), 1);
    TCharacterRange range;
    // Nothing is mapped from 0 to 31, while 0x20 to 0x7F holds the one remaining mapping at 0x41.
    EXPECT_EQ(font.GetCharacterRangeEx(0, 31, &range).CountDefined, 0);
    EXPECT_EQ(font.GetCharacterRangeEx(0x20, 0x7F, &range).CountDefined, 1);
}

// Turning the font into a symbol font moves a mapping up by 0xF000, so 0x41 becomes 0xF041. The
// glyph stays the same and the old code point no longer finds it.
TEST(FontLookups, EncodingSwitchMovesMappings) {
    TFontContainer font;
    AddNamedGlyph(font, QStringLiteral("A"));
    font.AddCharacter(0x41, 0);
    font.BeginUpdate();
    font.SetIsSymbol(true);
    font.EndUpdate(true);
    EXPECT_EQ(font.GlyphIndexByCodepoint(0xF041), 0);
    EXPECT_EQ(font.GlyphIndexByCodepoint(0x41), -1);
    EXPECT_FALSE(font.FindCharacter(0xF041)->IsInvalid());
    // The count is 0 although 0xF041 lies numerically inside the queried span. The range output
    // may be null when only the count is wanted.
    EXPECT_EQ(font.GetCharacterRangeEx(0, 0xFFFF, nullptr).CountDefined, 0);
}

// Going from 5 to 3 drops g3 and g4, and going to 7 then adds four new glyphs. The count changes
// at once, inside the bracket, whereas a glyph marked for deletion stays in the list for a while.
TEST(FontGlyphList, SetGlyphCountGivesExactlyTheCount) {
    TFontContainer font;
    for (int i = 0; i < 5; ++i)
        AddNamedGlyph(font, QStringLiteral("g%1").arg(i));
    font.AddCharacter(0x41, 4);
    font.BeginUpdate();
    font.SetGlyphCount(3);
    EXPECT_EQ(font.Count(), 3);
    EXPECT_EQ(font.Characters().Count(), 0);  // the freed glyph's mapping went with it
    font.SetGlyphCount(7);
    EXPECT_EQ(font.Count(), 7);
    font.EndUpdate(false);
    // Position and stored index must agree even though the bracket ended without a dispatch.
    for (qsizetype i = 0; i < font.Count(); ++i)
        EXPECT_EQ(font.Items(i)->GlyphIndex(), i);
}

TEST(FontGlyphList, EndUpdateAtDepthZeroIsSafe) {
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, QStringLiteral("a"));
    AddNamedGlyph(font, QStringLiteral("b"));
    // No bracket is open here; the extra call must leave the update count at 0.
    font.EndUpdate(true);
    EXPECT_EQ(font.UpdateCount(), 0u);
    glyph->MarkForDeletion();  // a contract breach: outside any bracket
    // An unmatched end still removes the marked glyph and renumbers the rest, so "b" moves from
    // index 1 to index 0.
    font.EndUpdate(true);
    EXPECT_EQ(font.Count(), 1);
    EXPECT_EQ(font.Items(0)->Name(), "b");
    EXPECT_EQ(font.Items(0)->GlyphIndex(), 0);
}

// Follows one deletion through its full order of calls: mark, remove from colour layers, prepare,
// report that undo data is stored, end the bracket. Glyph g3 starts with a mapping, a colour layer
// and a variation sequence, so each kind of reference is seen to go.
TEST(FontGlyphList, DeletingGlyphThreeOfSixUnderTheProtocol) {
    TFontContainer font;
    font.InitPalette();
    for (int i = 0; i < 6; ++i)
        AddNamedGlyph(font, QStringLiteral("g%1").arg(i));
    font.AddCharacter(0x41, 3);
    font.AddCharacter(0x42, 4);
    // The arguments are the glyph that gets the layer, the glyph drawn in it and the palette
    // entry. Glyph g5 therefore gets two layers, g3 and g4, of which only g4 may remain.
    font.AddColorLayer(5, 3, 1);
    font.AddColorLayer(5, 4, 2);
    font.UniVarSequences().AddSequence(0x41, 0xFE00, font.Items(3));
    TGlyphContainer* doomed = font.Items(3);
    font.BeginUpdate();
    doomed->MarkForDeletion();
    font.RemoveDeletedGlyphsFromColor();
    font.PrepareForGlyphDeletion();
    font.DataForUndoStored();
    // Preparation moves the marked glyph to the end of the list, from index 3 to 5, and its
    // mapping is already gone. It still counts as part of the font until the bracket closes.
    EXPECT_EQ(font.Items(5), doomed);
    EXPECT_EQ(doomed->GlyphIndex(), 5);
    EXPECT_EQ(font.GlyphIndexByCodepoint(0x41), -1);
    EXPECT_EQ(font.GlyphByName(QStringLiteral("g3"), doomed), true);  // still findable
    // The glyph leaves the list here, so doomed is not read again. The survivors close up: g4 goes
    // from 3 to a lasting index 3 after the move, and g5 ends at 4.
    font.EndUpdate(true);
    ASSERT_EQ(font.Count(), 5);
    for (qsizetype i = 0; i < 5; ++i)
        EXPECT_EQ(font.Items(i)->GlyphIndex(), i);
    TGlyphContainer* colored = font.Items(4);
    ASSERT_EQ(colored->ColorGlyphs().Count(), 1);
    EXPECT_EQ(colored->ColorGlyphs().Items(0)->Glyph()->Name(), "g4");
    // The mapping of 0x42 follows its glyph g4, which started at index 4 and is now at 3.
    EXPECT_EQ(font.GlyphIndexByCodepoint(0x42), 3);
    EXPECT_EQ(font.UniVarSequences().Count(), 0);
}

// An appended glyph gets index 5 at once, and an insertion at 2 then pushes it to 6. Listeners
// hear about both only when the bracket ends.
TEST(FontGlyphList, InsertionAndAppending) {
    TFontContainer font;
    auto listener = std::make_shared<TRecordingListener>(QString());
    font.BeginUpdate();
    for (int i = 0; i < 5; ++i)
        AddNamedGlyph(font, QStringLiteral("g%1").arg(i));
    font.EndUpdate(true);
    // Registered after the first bracket, so the five starting glyphs do not appear in the log.
    font.AddListener(listener);
    font.BeginUpdate();
    TGlyphContainer* appended = font.AddGlyph();
    appended->SetName(QStringLiteral("new"));
    EXPECT_EQ(appended->GlyphIndex(), 5);
    TGlyphContainer* inserted = font.InsertGlyph(2);
    inserted->SetName(QStringLiteral("mid"));
    EXPECT_TRUE(listener->Lines().isEmpty());
    // The list holds seven glyphs by now, so position 9 lies past the end and is refused.
    EXPECT_THROW(font.InsertGlyph(9), Exception);
    font.EndUpdate(true);
    EXPECT_EQ(inserted->GlyphIndex(), 2);
    EXPECT_EQ(appended->GlyphIndex(), 6);
    // The line names glyphs in font order, "mid" at 2 before "new" at 6, although "new" was
    // created first.
    EXPECT_TRUE(listener->Lines().contains(QStringLiteral("Inserted mid new")));
    font.RemoveListener(listener);
}

// A glyph inserted with a made-up name and width; which glyphs others take as
// components.
TEST(FontGlyphList, InsertGlyphExAndDependencies) {
    TFontContainer font;
    font.BeginUpdate();
    TGlyphContainer* a = AddNamedGlyph(font, QStringLiteral("a"));
    TGlyphContainer* b = AddNamedGlyph(font, QStringLiteral("b"));
    // Makes a a component of b. HasDependancy asks the opposite question, whether some glyph uses
    // the given one, so it is true for a and false for b.
    AddMember(*b->MainOutline(), a);
    TGlyphContainer* made = font.InsertGlyphEx(1);
    font.EndUpdate(true);
    EXPECT_EQ(made->Name(), QStringLiteral("_1"));
    EXPECT_EQ(made->GlyphIndex(), 1);
    // The width is six tenths of the em, rounded: at 2048 units per em, 1228.8 becomes 1229.
    EXPECT_EQ(made->DefaultMetrics()->IntValueAW(), Round(font.GlobalMetrics().UnitsPerEm() * 0.6));
    // Indexes are read after the bracket has ended, because the insertion at 1 moved b from 1 to
    // 2.
    EXPECT_TRUE(font.HasDependancy(a->GlyphIndex()));
    EXPECT_FALSE(font.HasDependancy(b->GlyphIndex()));
    EXPECT_FALSE(font.HasDependancy(made->GlyphIndex()));
}

// Membership by object identity: the list orders itself by address when asked,
// adding elsewhere forgets that order, and a glyph is listed once.
TEST(FontGlyphList, GlyphListsFindTheirGlyphsByIdentity) {
    TFontContainer font;
    TGlyphListEx list;
    // The list takes ownership of each glyph; these plain pointers only serve to ask for the same
    // objects again.
    std::vector<TGlyphContainer*> glyphs;
    for (int i = 0; i < 5; ++i) {
        auto glyph = std::make_unique<TGlyphContainer>(&font, true);
        glyphs.push_back(glyph.get());
        list.Add(std::move(glyph));
    }
    EXPECT_FALSE(list.Sorted());
    for (TGlyphContainer* glyph : glyphs)
        EXPECT_TRUE(list.ExistsEx(glyph));
    EXPECT_TRUE(list.Sorted());
    // std::less gives a total order over pointers to unrelated objects, which the built-in < does
    // not promise.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), std::less<TGlyphContainer*>()));
    TGlyphContainer outside(&font, true);
    qsizetype index = -1;
    // A miss still returns a position. It may equal the count, since the missing address can sort
    // after all five glyphs.
    EXPECT_FALSE(list.Find(&outside, index));
    EXPECT_GE(index, 0);
    EXPECT_LE(index, list.Count());

    auto added = std::make_unique<TGlyphContainer>(&font, true);
    TGlyphContainer* raw = added.get();
    // AddUnique puts the new glyph at its sorted place, so the list stays sorted, unlike the plain
    // Add at the end of the test.
    EXPECT_TRUE(list.AddUnique(std::move(added)));
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.Count(), 6);
    EXPECT_FALSE(list.AddUnique(std::unique_ptr<TGlyphContainer>(raw)));
    EXPECT_EQ(list.Count(), 6);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), std::less<TGlyphContainer*>()));
    list.Add(std::make_unique<TGlyphContainer>(&font, true));
    EXPECT_FALSE(list.Sorted());
}

// Each case makes one kind of change inside the inner of two nested brackets and states the
// complete log. Comparing whole lists makes a missing, extra or misplaced call fail.
TEST(FontEvents, ListenerCases) {
    struct Case {
        const char* Name;
        std::function<void(TFontContainer&)> Change;
        QStringList Expected;
    };
    const Case cases[] = {
        {"two appended glyphs",
         [](TFontContainer& f) {
             f.AddGlyph()->SetName(QStringLiteral("x"));
             f.AddGlyph()->SetName(QStringLiteral("y"));
         },
         {"Begin", "Inserted x y", "End"}},
        {"a renamed glyph",
         [](TFontContainer& f) { f.Items(0)->SetName(QStringLiteral("z")); },
         {"Begin", "Properties z", "End"}},
        {"axes changed", [](TFontContainer& f) { f.AxesChanged(); }, {"Begin", "Font 0 7", "End"}},
        {"a deleted glyph",
         [](TFontContainer& f) { f.Items(0)->MarkForDeletion(); },
         {"Begin", "Deleted a", "End"}},
        {"sync selection",
         [](TFontContainer& f) { f.ForceSyncSelection(); },
         {"Begin", "Sync", "End"}},
        {"a glyph's selection changed",
         [](TFontContainer& f) { f.Items(0)->SelectionChanged(); },
         {"Begin", "Selection a", "End"}},
        // The mark and cursive lookups are built from the anchors.
        {"a deleted anchor",
         [](TFontContainer& f) {
             // The class has to exist before an anchor can refer to it. The anchor is made and
             // deleted within the same bracket, yet the glyph is still reported as changed, along
             // with font state 3.
             TAnchorClass* top = f.FeatureSet().AnchorClasses().CreateClass(QStringLiteral("top"));
             TGlyphAnchors& anchors = f.FeatureSet().Anchors();
             anchors.ForceAnchor(f.Items(0), top, false, 0, nullptr);
             anchors.DeleteAnchor(f.Items(0), top, false, 0, nullptr);
         },
         {"Begin", "Font 3", "Changed a", "End"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFontContainer font;
        // The starting glyph gets a bracket of its own before the listener is added, so its
        // insertion cannot mix with the case's events.
        font.BeginUpdate();
        AddNamedGlyph(font, QStringLiteral("a"));
        font.EndUpdate(true);
        auto listener = std::make_shared<TRecordingListener>(QString());
        font.AddListener(listener);
        font.BeginUpdate();
        font.BeginUpdate();
        c.Change(font);
        font.EndUpdate(true);  // inner: nothing
        EXPECT_TRUE(listener->Lines().isEmpty());
        font.EndUpdate(true);
        EXPECT_EQ(listener->Lines(), c.Expected);
        font.RemoveListener(listener);
    }
}

// Two listeners write into one log, which makes their relative order visible. Each step goes to
// both, B before A, before the next step starts.
TEST(FontEvents, LastRegisteredIsCalledFirstAndNoDispatchKeepsFlags) {
    TFontContainer font;
    QStringList log;
    auto a = std::make_shared<TRecordingListener>(QStringLiteral("A"), &log);
    auto b = std::make_shared<TRecordingListener>(QStringLiteral("B"), &log);
    font.AddListener(a);
    font.AddListener(b);
    font.BeginUpdate();
    font.FontSettingsChanged();
    // Ending with false reports nothing but keeps the pending settings change. The next bracket
    // makes no change itself and delivers it by ending with true.
    font.EndUpdate(false);
    EXPECT_TRUE(log.isEmpty());
    font.BeginUpdate();
    font.EndUpdate(true);
    EXPECT_EQ(log, QStringList({"B:Begin", "A:Begin", "B:Font 0", "A:Font 0", "B:End", "A:End"}));
    font.RemoveListener(a);
    font.RemoveListener(b);
    EXPECT_EQ(font.Events().ListenerCount(), 0);
}

// Keeps the change states of every glyph as the dispatch ends, before the end
// of the bracket clears them.
class TStatesAtDispatchEnd : public TRecordingListener {
public:
    explicit TStatesAtDispatchEnd(const TFontContainer& aFont)
        : TRecordingListener(QString()), fFont(aFont) {}
    // States are collected before the call is passed on. Glyphs are keyed by name, so two glyphs
    // with the same name would overwrite each other's entry.
    void EndDispatch(TFontContainerEventManager* aSender) override {
        for (TGlyphContainer* glyph : fFont)
            States[glyph->Name()] = glyph->States();
        TRecordingListener::EndDispatch(aSender);
    }
    std::map<QString, TGlyphContainerStates> States;

private:
    // A reference and not a copy, because the states have to be read from the live glyphs during
    // the dispatch.
    const TFontContainer& fFont;
};

// c takes e and b, b takes a, and a changed. Asking c's layers which of its
// components changed leaves the answer in e and b: e did not change, b did
// through a. Both ways through the end of a bracket ask: the usage flags alone
// (a changed encoding), and the usage flags with auto attach (a changed
// property), which marks every glyph it evaluates as changed.
TEST(FontEvents, DispatchAsksEveryGlyphsLayersForChangedComponents) {
    for (const bool autoAttach : {false, true}) {
        SCOPED_TRACE(autoAttach ? "with auto attach" : "usage flags only");
        TFontContainer font;
        font.BeginUpdate();
        TGlyphContainer* a = AddNamedGlyph(font, QStringLiteral("a"));
        TGlyphContainer* b = AddNamedGlyph(font, QStringLiteral("b"));
        TGlyphContainer* e = AddNamedGlyph(font, QStringLiteral("e"));
        TGlyphContainer* c = AddNamedGlyph(font, QStringLiteral("c"));
        // Builds the chain a to b to c, with e as a component of c that has no link to a.
        AddMember(*b->MainOutline(), a);
        AddMember(*c->MainOutline(), e);
        AddMember(*c->MainOutline(), b);
        font.EndUpdate(true);
        auto listener = std::make_shared<TStatesAtDispatchEnd>(font);
        font.AddListener(listener);
        font.BeginUpdate();
        a->MarkChanged();
        if (autoAttach)
            c->SetOTType(gotBase);
        else
            font.EncodingChanged();
        font.EndUpdate(true);
        font.RemoveListener(listener);
        auto& states = listener->States;
        // Guards the lookups below: operator[] on a map adds an empty entry for a missing name, so
        // without this check a dispatch that never ran would look like glyphs with no states.
        ASSERT_EQ(states.count(QStringLiteral("b")), 1u);
        EXPECT_TRUE(states["b"].Contains(gsProcessedChanged));
        // The processed state means that the question was answered, not that the answer was yes,
        // which is why e carries it here without necessarily being changed.
        EXPECT_TRUE(states["e"].Contains(gsProcessedChanged));
        EXPECT_FALSE(states["c"].Contains(gsProcessedChanged)) << "no glyph takes c";
        EXPECT_TRUE(states["b"].Contains(gsChanged));
        // Checked only without auto attach, since the other way through marks the glyphs it
        // evaluates as changed and would set gsChanged on these too.
        if (!autoAttach) {
            EXPECT_FALSE(states["e"].Contains(gsChanged));
            EXPECT_FALSE(states["c"].Contains(gsChanged));
        }
        EXPECT_TRUE(b->States().IsEmpty()) << "the bracket's end clears the answers";
    }
}

// The worker's edit itself succeeds and the font ends with two glyphs; only the reporting is
// dropped. The refusal must not leave the thread as an exception, since that would end the whole
// process.
TEST(FontEvents, DispatchOffTheMainThreadIsRefused) {
    TFontContainer font;
    AddNamedGlyph(font, QStringLiteral("a"));
    auto listener = std::make_shared<TRecordingListener>(QString());
    font.AddListener(listener);
    std::thread worker([&] {
        font.BeginUpdate();
        font.AddGlyph();
        font.EndUpdate(true);
    });
    // Joining first means that the font and the log are read only after the worker has finished
    // with them.
    worker.join();
    EXPECT_TRUE(listener->Lines().isEmpty());
    EXPECT_EQ(font.Count(), 2);
    font.RemoveListener(listener);
}

// Each pass runs inside the timer of its name: what it does has not happened
// when the timer starts and has when it pauses. The linked-metrics pass asks
// each glyph in turn, so its two per-glyph timers run once per question: the
// first question comes before the work, the last after it.
TEST(FontTimers, DeletionsAndAutoAttachRunInsideTheirTimers) {
    TFontContainer font;
    font.BeginUpdate();
    TGlyphContainer* a = AddMappedGlyph(font, QStringLiteral("a"), 0x41);
    TGlyphContainer* b = AddMappedGlyph(font, QStringLiteral("b"), 0x42);
    TGlyphContainer* c = AddNamedGlyph(font, QStringLiteral("c"));
    AddMember(*c->MainOutline(), a);
    AddMember(*b->MainOutline(), a);
    c->SetAutoAttach(true);
    font.EndUpdate(true);
    // Done is evaluated at both the start and the pause of the named timer, so each log line tells
    // whether the work was finished at that moment.
    struct Case {
        const char* Timer;
        std::function<void()> Run;
        std::function<bool()> Done;
        bool PerGlyph = false;
    };
    TIntegerList codepoints;
    codepoints.Add(0x41);
    // The cases share one font and run in order. The first two remove different mappings, 0x41 and
    // 0x42, so neither finds its work already done.
    const Case cases[] = {
        {"TCharacterList.DeleteByCodepoint", [&] { font.DeleteCharactersByCodepoint(codepoints); },
         [&] { return font.FindCharacter(0x41) == nullptr; }},
        {"TFontContainerList.DeleteByGlyph", [&] { font.DeleteByGlyph(b); },
         [&] { return font.FindCharacter(0x42) == nullptr; }},
        {"TFontContainerList.ProcessAutoAttach DoPositionGlyphMembers",
         [&] { font.ProcessAutoAttach(); },
         [&] { return c->States().Contains(gsAutoAttachProcessed); }},
        {"TFontContainerList.ProcessAutoAttach UpdateLinkedMetrics",
         [&] { font.ProcessAutoAttach(); },
         [&] { return a->States().Contains(gsProcessedLinkedMetrics); }},
        // The pass leaves out c, which its auto attach has evaluated already. b
        // is asked whether it waits only after its component a was evaluated.
        {"TFontContainerList.ProcessAutoAttach HasChangingDependancy",
         [&] { font.ProcessAutoAttach(); },
         [&] { return a->States().Contains(gsProcessedLinkedMetrics); }, true},
        {"TFontContainerList.ProcessAutoAttach HasMemberChanges", [&] { font.ProcessAutoAttach(); },
         [&] { return b->States().Contains(gsProcessedOutlineChanged); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Timer);
        const QString name = QString::fromLatin1(k.Timer);
        QStringList seen;
        font.BeginUpdate();
        // Answers kept from an earlier case would spare the questions.
        if (k.PerGlyph)
            for (TGlyphContainer* glyph : font)
                glyph->ResetStates();
        {
            // The watch lives only in this block, so timers that run while the bracket ends are
            // not recorded. It captures name and seen by reference, and both are declared outside
            // the block and outlive it.
            const TPerformanceTimerWatch watch([&](const QString& aTimer, bool aStarted) {
                if (aTimer == name)
                    seen << QStringLiteral("%1 %2").arg(aStarted ? "start" : "pause",
                                                        k.Done() ? "done" : "not done");
            });
            k.Run();
        }
        font.EndUpdate(false);
        if (!k.PerGlyph) {
            // A pass that covers the whole font starts its timer exactly once, hence exactly two
            // lines.
            EXPECT_EQ(seen, QStringList({"start not done", "pause done"}));
            continue;
        }
        // Once per glyph asked (a and c), each start followed by its pause.
        ASSERT_EQ(seen.size(), 4);
        EXPECT_EQ(seen.front(), QStringLiteral("start not done"));
        EXPECT_EQ(seen.back(), QStringLiteral("pause done"));
        // Even positions must be starts and odd ones pauses, so the four lines form two separate
        // pairs and one question's timer never runs inside another's.
        for (qsizetype i = 0; i < seen.size(); ++i)
            EXPECT_TRUE(seen[i].startsWith(i % 2 == 0 ? "start" : "pause"))
                << seen.join(", ").toStdString();
    }
}

TEST(FontColor, PalettesAndLayerEntries) {
    TFontContainer font;
    font.InitPalette();
    EXPECT_EQ(font.PaletteColorsCount(), 19);
    EXPECT_EQ(font.ColorPaletteEntryIndex(), 14);  // FF0040FF is nearest to blue
    // Entry 0xFFFF and an index past the 19 colours both give opaque black in place of an error.
    EXPECT_EQ(font.Palettes().First()->GetColor(0xFFFF), 0xFF000000u);
    EXPECT_EQ(font.Palettes().First()->GetColor(99), 0xFF000000u);
    for (int i = 0; i < 3; ++i)
        AddNamedGlyph(font, QStringLiteral("g%1").arg(i));
    font.AddColorLayer(0, 1, 1);
    font.AddColorLayer(0, 2, 2);
    font.AddColorLayer(0, 1, 0xFFFF);
    // Glyphs 0 to 2 exist, so a layer that points at glyph 3 is refused.
    EXPECT_THROW(font.AddColorLayer(0, 3, 1), Exception);
    // Reads the palette entries of glyph 0 in layer order, so the same question can be asked after
    // each change to the palette.
    const auto entries = [&] {
        QList<int32_t> list;
        for (TColorGlyph* layer : font.Items(0)->ColorGlyphs())
            list.append(layer->PaletteEntryIndex());
        return list;
    };
    font.BeginUpdate();
    // A colour inserted at 2 shifts the entries from 2 upward: the layer using 2 now uses 3, while
    // 1 stays. 0xFFFF is no position in the palette and must not move.
    font.InsertPaletteColor(2, 0xFF123456);
    EXPECT_EQ(entries(), QList<int32_t>({1, 3, 0xFFFF}));
    EXPECT_EQ(font.PaletteColorsCount(), 20);
    // Removes the inserted colour, and the layer's entry goes back from 3 to 2, so the pair of
    // edits leaves the layers as they were.
    font.DeletePaletteColor(2);
    EXPECT_EQ(entries(), QList<int32_t>({1, 2, 0xFFFF}));
    font.EndUpdate(true);
    EXPECT_EQ(font.GetBestColorIndex(2), 2);
    // Entry 0 is not returned as asked; the answer is 14, the same entry that was the current one
    // after InitPalette.
    EXPECT_EQ(font.GetBestColorIndex(0), 14);
    std::vector<TGlyphContainer*> users;
    EXPECT_TRUE(font.ColorInUse(2, users));
    EXPECT_TRUE(font.ValidPaletteId(0xFFFF));
    // With 19 colours the valid entries are 0 to 18, plus the special 0xFFFF.
    EXPECT_FALSE(font.ValidPaletteId(19));
    font.Palettes().AddDefaultPalette();
    // Asking for palette 5 leaves palette 0 selected and does not store the requested number.
    font.SetColorPaletteIndex(5);
    EXPECT_EQ(font.ColorPaletteIndex(), 0);
    font.BeginUpdate();
    font.ClearColorGlyphs();
    font.EndUpdate(true);
    EXPECT_EQ(font.Items(0)->ColorGlyphs().Count(), 0);
}

// Sorting orders by base, then selector; two lists are equal only when their
// stream bytes are, so the order counts.
TEST(FontStreams, VariationSequencesSortByBaseAndCompareAsBytes) {
    TFontContainer font;
    TGlyphContainer* a = AddNamedGlyph(font, QStringLiteral("a"));
    TGlyphContainer* b = AddNamedGlyph(font, QStringLiteral("b"));
    TUniVarSequences first(&font);
    first.AddSequence(0x845B, 0xE0100, a);
    first.AddSequence(0x82A6, 0xE0102, b);
    first.AddSequence(0x82A6, 0xE0101, a);
    TUniVarSequences second(&font);
    second.AddSequence(0x82A6, 0xE0101, a);
    second.AddSequence(0x82A6, 0xE0102, b);
    second.AddSequence(0x845B, 0xE0100, a);
    // Both lists hold the same three sequences, but first has 0x845B in front, so their bytes
    // differ until it is sorted.
    EXPECT_FALSE(first.EqualsBinary(second));
    first.SortByBase();
    EXPECT_TRUE(first.EqualsBinary(second));
    QList<QPair<int32_t, int32_t>> order;
    for (const TUniVarSequence* sequence : first)
        order.append({sequence->Base, sequence->Selector});
    EXPECT_EQ(order, (QList<QPair<int32_t, int32_t>>{
                         {0x82A6, 0xE0101}, {0x82A6, 0xE0102}, {0x845B, 0xE0100}}));
    // Base and selector stay as they were; changing only the glyph from b to a must be enough to
    // make the lists differ.
    second.Items(1)->Glyph = a;
    EXPECT_FALSE(first.EqualsBinary(second));
}

TEST(FontStreams, VariationSequencesSkipUnknownGlyphsAndCheckCounts) {
    TFontContainer font;
    AddNamedGlyph(font, QStringLiteral("a"));
    AddNamedGlyph(font, QStringLiteral("b"));
    // A count of 2 followed by records of base, selector and glyph index, high byte first. The
    // font has glyphs 0 and 1, so the record for glyph 2 is skipped and only the one for glyph 1
    // is kept.
    const QByteArray good = Hex("00000002 000082A6 000E0100 00000002 000082A6 000E0101 00000001");
    TMemoryStream stream;
    stream.WriteBytes(good);
    // Writing leaves the position at the end, so the stream has to be rewound before it is loaded.
    stream.SetPosition(0);
    font.LoadUVSFromStream(stream);
    ASSERT_EQ(font.UniVarSequences().Count(), 1);
    EXPECT_EQ(font.UniVarSequences().Items(0)->Glyph, font.Items(1));
    TMemoryStream lying;
    // The count claims far more records than the single one that follows, and loading must fail
    // with a read error.
    lying.WriteBytes(Hex("7FFFFFFF 000082A6 000E0100 00000001"));
    lying.SetPosition(0);
    EXPECT_THROW(font.LoadUVSFromStream(lying), EReadError);

    TSelectedGlyphList selection;
    TMemoryStream indexes;
    // Here the numbers are stored low byte first: a count of 3, then 9, 3 and 7. After loading, 3
    // comes first although the stream has 9 in front.
    indexes.WriteBytes(Hex("03000000 09000000 03000000 07000000"));
    indexes.SetPosition(0);
    selection.LoadFromStream(indexes);
    EXPECT_TRUE(selection.GetSelected(3));
    EXPECT_EQ(selection.Items(0), 3);
    selection.SetSelected(5, true);
    // Selecting the same index twice adds it once, so the three loaded entries become four.
    selection.SetSelected(5, true);
    EXPECT_EQ(selection.Count(), 4);
    // Asking to delete more entries than there are empties the list and is not an error.
    selection.DeleteLast(10);
    EXPECT_EQ(selection.Count(), 0);
    TMemoryStream badIndexes;
    badIndexes.WriteBytes(Hex("FFFFFF0F 01000000"));
    badIndexes.SetPosition(0);
    EXPECT_THROW(selection.LoadFromStream(badIndexes), EReadError);

    TUnknownTables tables;
    TMemoryStream version1;
    version1.WriteBytes(Hex("01000000"));
    version1.SetPosition(0);
    tables.LoadFromStream(version1);
    EXPECT_EQ(tables.Count(), 0);
    TMemoryStream badTables;
    badTables.WriteBytes(Hex("02000000 FFFFFF7F 63767420"));
    badTables.SetPosition(0);
    EXPECT_THROW(tables.LoadFromStream(badTables), EReadError);
    tables.AddNew<TTableUnknown>(TTag("cvt"))->Stream().WriteBytes(Hex("0102"));
    TMemoryStream saved;
    tables.SaveToStream(saved);
    // The output is the number 2, a count of 1, the tag padded with a blank to four bytes, a
    // length of 2 and the two data bytes. The count of 1 also shows that the failed load above
    // left no table behind.
    EXPECT_EQ(saved.Bytes(), Hex("02000000 01000000 63767420 02000000 0102"));
}

// The source is destroyed before the copy is examined, so nothing in the copy may still depend on
// it. Init supplies glyphs 0 and 1, and "A" and "A.color" follow as 2 and 3.
TEST(FontCopy, AssignGY14SurvivesItsSource) {
    TFontContainer copy;
    {
        TFontContainer source;
        source.Init(false, 8);
        source.InitPalette();
        TGlyphContainer* a = AddNamedGlyph(source, QStringLiteral("A"));
        AddContour(*a->MainOutline(), {{0, 0}, {100, 0}, {100, 700}});
        TGlyphContainer* colored = AddNamedGlyph(source, QStringLiteral("A.color"));
        source.AddCharacter(0x41, a->GlyphIndex());
        source.AddColorLayer(colored->GlyphIndex(), a->GlyphIndex(), 4);
        source.UniVarSequences().AddSequence(0x41, 0xFE00, colored);
        copy.AssignGY14(source);
        EXPECT_EQ(copy.FontId(), source.FontId());
    }
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy.GlyphIndexByCodepoint(0x41), 2);
    EXPECT_EQ(copy.GlyphIndexByCodepoint(0x20), 1);
    ASSERT_EQ(copy.Items(3)->ColorGlyphs().Count(), 1);
    // Compares pointers, not names: the layer has to refer to the copy's own glyph 2, and the
    // sequence below to the copy's glyph 3.
    EXPECT_EQ(copy.Items(3)->ColorGlyphs().Items(0)->Glyph(), copy.Items(2));
    EXPECT_EQ(copy.Items(3)->ColorGlyphs().Items(0)->PaletteEntryIndex(), 4);
    EXPECT_EQ(copy.Items(2)->MainOutline()->Elements().Count(), 1);
    EXPECT_EQ(copy.UniVarSequences().Items(0)->Glyph, copy.Items(3));
    EXPECT_EQ(copy.PaletteColorsCount(), 19);
    EXPECT_EQ(copy.GaspRanges().Count(), 1);
}

// Checks what must hold after every outermost bracket.
void CheckConsistent(TFontContainer& aFont) {
    for (qsizetype i = 0; i < aFont.Count(); ++i) {
        TGlyphContainer* glyph = aFont.Items(i);
        ASSERT_EQ(glyph->GlyphIndex(), i);
        // Looking a glyph up by its own index must give back the same object; a layer left
        // pointing at a removed glyph would fail this round trip.
        for (TColorGlyph* layer : glyph->ColorGlyphs())
            ASSERT_EQ(aFont.Items(layer->Glyph()->GlyphIndex()), layer->Glyph());
    }
    // Rebuilds the code points of each glyph from the font's character list, to be compared below
    // with the list that each glyph keeps itself.
    QMap<TGlyphContainer*, QList<int32_t>> mapped;
    for (TCharacterContainer* c : aFont.Characters()) {
        const qsizetype index = c->Glyph()->GlyphIndex();
        ASSERT_TRUE(aFont.ValidGlyphId(int32_t(index)));
        ASSERT_EQ(aFont.Items(index), c->Glyph());
        mapped[c->Glyph()].append(int32_t(c->Codepoint()));
    }
    for (TGlyphContainer* glyph : aFont) {
        // A glyph without mappings gets an empty list here, so it must also list none. Both sides
        // are sorted because their order does not matter, but a code point mapped twice to one
        // glyph has to appear twice in both.
        QList<int32_t> expected = mapped.value(glyph);
        QList<int32_t> listed(glyph->CodePoints().begin(), glyph->CodePoints().end());
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        ASSERT_EQ(listed, expected) << glyph->Name().toStdString();
    }
    for (TUniVarSequence* s : aFont.UniVarSequences())
        ASSERT_EQ(aFont.Items(s->Glyph->GlyphIndex()), s->Glyph);
}

TEST(FontRandom, SeededOperationsKeepTheFontConsistent) {
    // The fixed seed makes a failing run repeatable with the same standard library; how the
    // distribution turns the generator's output into numbers may differ between libraries.
    std::mt19937 random(20240601);
    // Gives 0 to aCount - 1, so aCount must be at least 1. The count checks in the cases below
    // keep to that.
    const auto pick = [&](int aCount) {
        return int(std::uniform_int_distribution<int>(0, aCount - 1)(random));
    };
    TFontContainer font;
    font.Init(false, 8);
    font.InitPalette();
    int depth = 0;
    int names = 0;
    for (int step = 0; step < 3000; ++step) {
        // Opens a bracket whenever none is open, so each operation runs inside one. Otherwise it
        // nests deeper about one time in ten, up to three levels.
        if (depth == 0 || (depth < 3 && pick(10) == 0)) {
            font.BeginUpdate();
            ++depth;
        }
        const int count = int(font.Count());
        // Values 0 to 9 have their own case and 10 falls to the default, the removal of a glyph's
        // mappings.
        switch (pick(11)) {
            case 0:
                font.AddGlyph()->SetName(QStringLiteral("n%1").arg(++names));
                break;
            case 1:
                // Picking from count + 1 positions also allows an insertion at the very end.
                font.InsertGlyph(pick(count + 1))->SetName(QStringLiteral("n%1").arg(++names));
                break;
            case 2:
                if (count > 1) font.MoveGlyph(pick(count), pick(count));
                break;
            case 3:
                if (count > 2) font.Items(pick(count))->MarkForDeletion();
                break;
            case 4:
                // Code points run from 0x20 to 0xE7, few enough that repeated mappings of the same
                // one turn up.
                if (count > 0) font.AddCharacter(0x20 + pick(200), pick(count));
                break;
            case 5:
                if (font.Characters().Count() > 0)
                    font.RemoveCharacter(
                        font.Characters().Items(pick(int(font.Characters().Count()))));
                break;
            case 6:
                font.SetIsSymbol(!font.IsSymbol());
                break;
            case 7:
                if (count > 0) font.AddColorLayer(pick(count), pick(count), pick(19));
                break;
            case 8:
                if (count > 0)
                    font.UniVarSequences().AddSequence(0x41 + pick(5), 0xFE00,
                                                       font.Items(pick(count)));
                break;
            case 9:
                // Runs the deletion steps in the middle of a bracket, so later operations also
                // meet a font whose marked glyphs have been moved but are still in the list.
                font.RemoveDeletedGlyphsFromColor();
                font.PrepareForGlyphDeletion();
                font.DataForUndoStored();
                break;
            default:
                if (count > 0) font.DeleteByGlyph(font.Items(pick(count)));
        }
        if (pick(4) == 0) {
            // Glyphs still marked must leave every reference before the bracket ends.
            if (depth == 1) {
                font.RemoveDeletedGlyphsFromColor();
                font.PrepareForGlyphDeletion();
                font.DataForUndoStored();
            }
            // Half of the brackets end without a dispatch; the font must be consistent either way.
            font.EndUpdate(pick(2) == 0);
            if (--depth == 0) {
                // Stops the test at the first broken state, before further steps can bury its
                // cause.
                ASSERT_NO_FATAL_FAILURE(CheckConsistent(font));
            }
        }
    }
    // The loop may stop with up to three brackets open. Only the last to close needs the
    // preparation, because marked glyphs leave the list at that point.
    while (depth > 0) {
        if (depth == 1) {
            font.RemoveDeletedGlyphsFromColor();
            font.PrepareForGlyphDeletion();
            font.DataForUndoStored();
        }
        font.EndUpdate(true);
        --depth;
    }
    CheckConsistent(font);
}

}  // namespace
}  // namespace qm::test
