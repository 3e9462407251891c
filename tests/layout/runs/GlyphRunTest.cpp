/*
 * Checks how a glyph run turns text, smart text entries and single characters into script segments
 * of glyph slots, and what those segments and slots then hold. The fixture sets up a small font
 * over scoped Unicode tables; a test fills a run and looks at a dump of its segments, at slot
 * fields or at trace nodes. Script and direction decide where segments end, and Prepare then
 * settles what the text left open and starts the time limit. Smart text entries and slots point at
 * each other, so some tests change or destroy one side and look at the other.
 */
#include "layout/runs/GlyphRun.h"

#include <gtest/gtest.h>

#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/runs/ShapingTrace.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"
#include "support/ScopedUnicodeData.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

using namespace qm;

namespace {

// The bidi classes matter for segmentation: U+0627 is AL, the digit EN, the letters L. The
// characters z, B and U+2603 have neither a record nor a glyph, and tests use them as missing
// characters.
const char* const kNames =
    "0020;SPACE;Zs;0;WS;;;;;N;;;;;\n"
    "002E;FULL STOP;Po;0;CS;;;;;N;;;;;\n"
    "002F;SOLIDUS;Po;0;CS;;;;;N;;;;;\n"
    "0031;DIGIT ONE;Nd;0;EN;;;;1;N;;;;;\n"
    "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
    "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
    "0062;LATIN SMALL LETTER B;Ll;0;L;;;;;N;;;0042;;0042\n"
    "0301;COMBINING ACUTE ACCENT;Mn;230;NSM;;;;;N;;;;;\n"
    "0627;ARABIC LETTER ALEF;Lo;0;AL;;;;;N;;;;;\n";
const char* const kScripts =
    "0020..002F    ; Common # Zs SPACE..SOLIDUS\n"
    "0030..0039    ; Common # Nd DIGITS\n"
    "0041..005A    ; Latin # L&\n"
    "0061..007A    ; Latin # L&\n"
    "0627          ; Arabic # Lo ALEF\n";

// A small font (.notdef, space, a, b, A, alef, one, slash, period, a glyph
// "ornament" without code point) and the character data its code points need.
class GlyphRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFont.Init(false, 0);
        for (int32_t code : {0x61, 0x62, 0x41, 0x627, 0x31, 0x2F, 0x2E})
            fFont.AddCharacterEx(code);
        // Init leaves .notdef at index 0 and space at 1, so the loop's codes start at index 2: a
        // 2, b 3, A 4, alef 5, one 6, slash 7, period 8. Tests use these indexes directly, so the
        // order of the list matters.
        fFont.Items(2)->SetName("a");
        fFont.Items(3)->SetName("b");
        fFont.Items(4)->SetName("A");
        fOrnament = fFont.AddGlyph();
        fOrnament->SetName("ornament");
        fLayer = fFont.LayerInstance().Layer();
    }

    // One letter per slot: the code point's character, "|" for a line break,
    // "<name>" for a glyph added by name; segments separated by " ".
    static QString Dump(const TGlyphRun& aRun) {
        QStringList segments;
        for (TScriptSegment* segment : aRun) {
            QString text;
            for (TGlyphPositioning* slot : *segment) {
                // The code point decides the output, not the glyph, so a missing character still
                // shows as itself although its slot holds the first glyph. Glyphs added by name
                // without a code point have -1 and fall into the branch below 1.
                const int32_t code = slot->OriginalCodepoint();
                if (code == 10)
                    text += '|';
                else if (code < 1)
                    text += '<' + slot->Glyph()->Name() + '>';
                else
                    text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            }
            segments << (segment->FeatureTagsOnly ? QStringLiteral("{settings}") : text);
        }
        return segments.join(' ');
    }

    qm::test::TScopedUnicodeData fUnicode{kNames, kScripts};
    TFontContainer fFont;
    TGlyphContainer* fOrnament = nullptr;
    TBaseLayer* fLayer = nullptr;
};

struct TEscapeCase {
    const char* Text;
    const char* Slots;
};

TEST_F(GlyphRunTest, AddTextReadsEscapes) {
    // A name runs up to a blank, a backslash, another slash or the end of the text, so "/newlineb"
    // is no line break. The backslash only ends the name and leaves no slot. An unknown name or a
    // lone slash stays as plain text, a double slash gives one slash, and "/?" shows the glyph
    // passed as placeholder.
    const TEscapeCase cases[] = {
        {"a/newline b", "a|b"},
        {"a/newlineb", "a/newlineb"},
        {"a//b", "a/b"},
        {"a/?b", "a<ornament>b"},
        {"/unknown b", "/unknown b"},
        {"/b\\a", "ba"},
        {"/b a", "b a"},
        {"/ornament\\a", "<ornament>a"},
        {"/ornament", "<ornament>"},
        {"a/", "a/"},
        {"/A", "A"},
    };
    for (const TEscapeCase& c : cases) {
        TGlyphRun run(fFont);
        run.AddText(QString::fromUtf8(c.Text), fOrnament, fLayer);
        // Dump puts a blank between segments, for example after a line break. Removing blanks on
        // both sides compares the slots wherever the segments split.
        QString all = Dump(run).remove(' ');
        QString expected = QString::fromUtf8(c.Slots).remove(' ');
        EXPECT_EQ(all, expected) << c.Text;
    }
}

TEST_F(GlyphRunTest, LineBreakAndMissingCharactersUseTheFirstGlyph) {
    TGlyphRun run(fFont);
    // Gives the segments a, break and z, space, z. z is not in the font, so its slots keep the
    // code point but show glyph 0 and stay out of substitution.
    run.AddText(QString::fromUtf8("a\nz\tz"), nullptr, fLayer);
    ASSERT_EQ(run.Count(), 2) << "a line break ends its segment";
    TGlyphPositioning* lineBreak = run.Items(0)->Items(1);
    EXPECT_TRUE(lineBreak->IsNewLine());
    EXPECT_EQ(lineBreak->Glyph(), fFont.Items(0));
    EXPECT_FALSE(lineBreak->IncludeGSUB);
    EXPECT_EQ(lineBreak->AdvanceWidth(), 0);
    EXPECT_EQ(lineBreak->GlyphName(), "newline");
    TScriptSegment* second = run.Items(1);
    ASSERT_EQ(second->Count(), 3);
    EXPECT_EQ(second->Items(0)->Glyph(), fFont.Items(0));
    EXPECT_EQ(second->Items(0)->OriginalCodepoint(), 'z');
    EXPECT_FALSE(second->Items(0)->IncludeGSUB);
    EXPECT_EQ(second->Items(1)->OriginalCodepoint(), 0x20) << "a tab becomes a space";
    EXPECT_EQ(run.MissingChars().Count(), 1) << "each missing character once";
}

TEST_F(GlyphRunTest, SegmentsSplitByScriptAndDirection) {
    struct TCase {
        const char16_t* Text;
        const char* Segments;
    } cases[] = {
        {u"ab", "ab"},
        {u"\u0627  a", "\u0627   a"},  // the blanks move on, last first
        {u"\u06271", "\u0627 1"},
        {u"a\u0627", "a \u0627"},
        {u". a", ". a"},
    };
    for (const TCase& c : cases) {
        TGlyphRun run(fFont);
        run.AddString(QString::fromUtf16(c.Text), fLayer);
        EXPECT_EQ(Dump(run), QString::fromUtf8(c.Segments))
            << QString::fromUtf16(c.Text).toStdString();
    }
}

TEST_F(GlyphRunTest, CommonTextTakesTheFollowingScriptOrLatinFromPrepare) {
    TGlyphRun run(fFont);
    // The period and the blank have no script of their own and take Latin from the a, so one
    // segment is enough.
    run.AddString(". a", fLayer);
    ASSERT_EQ(run.Count(), 1);
    EXPECT_EQ(run.Items(0)->Script(), TOpenTypeScriptTag("latn"));
    EXPECT_EQ(run.Items(0)->BidiClass(), bcLeftToRight);

    TGlyphRun common(fFont);
    common.AddString(" .", fLayer);
    ASSERT_EQ(common.Count(), 1);
    EXPECT_EQ(common.Items(0)->Script(), TOpenTypeScriptTag(kScriptKindCommon));
    // Without a letter there is no script to take over, and the segment stays common until Prepare
    // falls back to Latin.
    common.Prepare(0);
    EXPECT_EQ(common.Items(0)->Script(), TOpenTypeScriptTag("latn"));

    TGlyphRun arabic(fFont);
    arabic.AddString(QString::fromUtf16(u"\u0627"), fLayer);
    arabic.Prepare(0);
    EXPECT_EQ(arabic.Items(0)->BidiClass(), bcArabicLetter);
    EXPECT_FALSE(arabic.Items(0)->LTR());
}

TEST_F(GlyphRunTest, SettingsSegmentCarriesFeatureChanges) {
    TGlyphRun run(fFont);
    // The equals sign clears the features in force before the list is applied; a minus puts a tag
    // on the exclude list, and a plus or the first position puts it on the include list. normalize
    // is kept there as a marker under its own signature, after liga.
    run.AddText("a/otsettings=liga-kern+normalize b", nullptr, fLayer);
    ASSERT_EQ(run.Count(), 3);
    EXPECT_EQ(Dump(run), "a {settings} b") << "the blank after the settings is consumed";
    TScriptSegment* settings = run.Items(1);
    EXPECT_TRUE(settings->ClearCurrentFeatureTags);
    EXPECT_EQ(settings->Script(), TOpenTypeScriptTag("latn"));
    ASSERT_EQ(settings->FeatureTagsInclude().Count(), 2);
    EXPECT_EQ(settings->FeatureTagsInclude().Items(0), TOpenTypeFeatureTagRec("liga"));
    EXPECT_EQ(settings->FeatureTagsInclude().Items(1).Signature, kNormalizeFeatureMarker);
    ASSERT_EQ(settings->FeatureTagsExclude().Count(), 1);
    EXPECT_EQ(settings->FeatureTagsExclude().Items(0), TOpenTypeFeatureTagRec("kern"));

    TGlyphRun plus(fFont);
    // Starting with a plus instead of an equals sign changes the current features without clearing
    // them.
    plus.AddText("/otsettings+smcp", nullptr, fLayer);
    ASSERT_EQ(plus.Count(), 1);
    EXPECT_FALSE(plus.Items(0)->ClearCurrentFeatureTags);
    EXPECT_EQ(plus.Items(0)->FeatureTagsInclude().Count(), 1);
}

TEST_F(GlyphRunTest, TimeBudgetFollowsTheReplacedClock) {
    int64_t now = 5000;
    TGlyphRun run(fFont);
    // The clock reads now by reference, so the test moves time by adding to it and needs no
    // waiting.
    run.SetClock([&now] { return now; });
    run.Prepare(0);
    now += 1000000;
    EXPECT_FALSE(run.OutOfTime()) << "no limit below 1 ms";
    // Prepare restarts the measurement at the current clock, here 1005000. At 1007000 exactly 2000
    // have passed, which is still within the limit; 1007001 is beyond it.
    run.Prepare(2000);
    now += 2000;
    EXPECT_FALSE(run.OutOfTime());
    now += 1;
    EXPECT_TRUE(run.OutOfTime());
}

TEST_F(GlyphRunTest, EveryRunOwnsItsRandomSourceSeededOnReset) {
    TGlyphRun a(fFont);
    TGlyphRun b(fFont);
    // The first value is drawn before b draws twice. After the reset a gives it again, so neither
    // b's draws nor a's own earlier one carry over. The seed is 123.
    const auto first = a.Random()();
    b.Random()();
    b.Random()();
    EXPECT_EQ(std::mt19937(123)(), first);
    a.ClearAndInit(false);
    EXPECT_EQ(a.Random()(), first);
    EXPECT_EQ(a.Count(), 0);
}

TEST_F(GlyphRunTest, ToTextReadsBackToTheSameEntries) {
    // The texts cover the places where ToText must separate or escape: a name followed by a
    // letter, a name followed by a name, a literal slash and a line break. The dumps are compared,
    // as ToText may spell the same entries differently.
    const char* texts[] = {"ab",          "/ornament\\a", "/ornament/ornament", "a//b",
                           "/ornament a", "a/newline b",  "/ornament/newline a"};
    for (const char* text : texts) {
        TGlyphRun run(fFont);
        run.AddText(text, nullptr, fLayer);
        TGlyphRun again(fFont);
        again.AddText(run.ToText(), nullptr, fLayer);
        EXPECT_EQ(Dump(again), Dump(run)) << text << " -> " << run.ToText().toStdString();
    }
}

TEST_F(GlyphRunTest, GetCurrentFindsTheMarkedSlot) {
    TGlyphRun run(fFont);
    EXPECT_EQ(run.GetCurrent(), nullptr);
    run.AddString("ab", fLayer);
    run.Items(0)->Items(1)->IsCurrent = true;
    EXPECT_EQ(run.GetCurrent(), run.Items(0)->Items(1));
}

TEST_F(GlyphRunTest, FontWithoutGlyphsGivesNoSlot) {
    // Without Init the font has no glyph 0 to fall back on, so both a character and a line break
    // return null. fLayer comes from the fixture's font.
    TFontContainer empty;
    TGlyphRun run(empty);
    EXPECT_EQ(run.AddChar('a', nullptr, fLayer), nullptr);
    EXPECT_EQ(run.AddChar(10, nullptr, fLayer), nullptr);
}

// Entries as c<code> g<name>, the current one marked with *.
QString Entries(const TSmartText& aText) {
    QStringList parts;
    for (qsizetype i = 0; i < aText.Count(); ++i) {
        const TSmartChar* entry = aText.Items(i);
        QString part = entry->CharType() == ctGlyph ? QStringLiteral("g") + entry->GlyphName()
                                                    : QStringLiteral("c%1").arg(entry->CodePoint());
        if (i == aText.Current()) part += '*';
        parts << part;
    }
    return parts.join(' ');
}

TEST_F(GlyphRunTest, SmartTextEntriesAndSlotsLinkBothWays) {
    TSmartText text;
    // Gives seven entries. Unlike AddText of a run, which keeps an unknown name as single
    // characters, smart text holds it as one entry.
    text.AddText(QStringLiteral("a/ornament/?/unknown\nb"));
    text.AddNewline();
    // The current entry has to be set before the run is filled, because the placeholder shows the
    // current entry's glyph, here a.
    text.SetCurrent(0);
    std::vector<TGlyphPositioning*> shown;
    {
        // The run lives in its own block so that its slots are destroyed while the entries still
        // exist; afterwards shown holds dangling pointers and must not be read.
        TGlyphRun run(fFont);
        TGlyphPositioning* current = run.AddSmartText(text, fLayer);
        for (TScriptSegment* segment : run)
            for (TGlyphPositioning* slot : *segment)
                shown.push_back(slot);
        // a, ornament, the placeholder showing "a", the unknown name, n, b, line break.
        ASSERT_EQ(shown.size(), 7u);
        EXPECT_EQ(current, shown[0]);
        EXPECT_TRUE(current->IsCurrent);
        EXPECT_FALSE(current->IncludeGSUB);
        EXPECT_EQ(shown[1]->Glyph(), fOrnament);
        EXPECT_EQ(shown[1]->OriginalCodepoint(), -1);
        EXPECT_EQ(shown[2]->Glyph(), fFont.Items(2));
        EXPECT_TRUE(shown[2]->IncludeGSUB);
        EXPECT_TRUE(shown[2]->IsPlaceholder());
        EXPECT_EQ(shown[2]->SmartChar(), text.Items(2));
        // An unknown name shows glyph 0 and has no code point, unlike a missing character, which
        // keeps its own.
        EXPECT_EQ(shown[3]->Glyph(), fFont.Items(0));
        EXPECT_EQ(shown[3]->OriginalCodepoint(), -1);
        EXPECT_TRUE(shown[6]->IsNewLine());
        for (qsizetype i = 0; i < text.Count(); ++i)
            EXPECT_EQ(text.Items(i)->Destination(), shown[size_t(i)]) << i;
        // The end is exclusive: from 4 to 5 selects entry 4 alone. The slots reflect it although
        // the selection is set after they were made.
        text.SetSelStart(4);
        text.SetSelEnd(5);
        EXPECT_TRUE(shown[4]->IsSelected());
        EXPECT_FALSE(shown[5]->IsSelected());
    }
    // The run is gone: no entry keeps a pointer to its shown.
    for (const TSmartChar* entry : text)
        EXPECT_EQ(entry->Destination(), nullptr);
}

TEST_F(GlyphRunTest, PlaceholderShowsNothingWhenItIsCurrent) {
    TSmartText text;
    text.AddPlaceholder();
    // The placeholder would have to show itself here, so it falls back to glyph 0 without a code
    // point.
    text.SetCurrent(0);
    TGlyphRun run(fFont);
    TGlyphPositioning* current = run.AddSmartText(text, fLayer);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Glyph(), fFont.Items(0));
    EXPECT_EQ(current->OriginalCodepoint(), -1);
}

TEST_F(GlyphRunTest, ForceCharacterTurnsShapedGlyphsIntoEntries) {
    TSmartText text;
    text.AddText(QStringLiteral("ab"));
    auto run = std::make_unique<TGlyphRun>(fFont);
    run->AddSmartText(text, fLayer);
    TScriptSegment* segment = run->Items(0);
    // Shaping replaced "b" by two glyphs and merged "a" into the second one.
    TGlyphPositioning* b = segment->Items(1);
    // Starting from a, b, the two inserts give a, A, ornament, b; deleting index 3 and then 0
    // leaves A, ornament. b must go last among its uses, since both new slots are built from it
    // and it dangles once deleted.
    segment->Slots().Insert(
        1, std::make_unique<TGlyphPositioning>(segment, fFont.Items(4), fLayer, *b));
    segment->Slots().Insert(2, std::make_unique<TGlyphPositioning>(segment, fOrnament, fLayer, *b));
    segment->Slots().Delete(3);
    segment->Slots().Delete(0);
    TGlyphPositioning* second = segment->Items(1);
    // Pointing the entry of a at the second slot stands for the merge. The slot itself still names
    // entry 1, so two entries now lead to it.
    text.Items(0)->SetDestination(second);
    EXPECT_EQ(second->SmartChar(), text.Items(1));
    EXPECT_EQ(second->OriginalCodepoint(), fOrnament->PreferredCodePoint());

    text.ForceCharacter(second);
    // The two entries a and b are replaced by one per shaped slot: A as character 65, ornament as
    // a glyph name because it has no code point. The slot passed in becomes the current entry.
    EXPECT_EQ(Entries(text), QStringLiteral("c65 gornament*"));

    // A slot without an entry changes nothing.
    TGlyphRun plain(fFont);
    plain.AddString(QStringLiteral("a"), fLayer);
    text.ForceCharacter(plain.Items(0)->Items(0));
    EXPECT_EQ(Entries(text), QStringLiteral("c65 gornament*"));
    // The shown outlive their entries without touching them.
    run.reset();
}

TEST_F(GlyphRunTest, SlotClassesAndJoiningTypes) {
    TUnicodeArabicShapingEntries shaping;
    TBytesStream data{QByteArray("0627; ALEF; R; ALEF\n")};
    shaping.LoadFromStream(data);
    TUnicodeArabicShapingEntries* oldShaping = UnicodeArabicShaping;
    UnicodeArabicShaping = &shaping;
    TGlyphContainer* acute = fFont.AddCharacterEx(0x301);
    TGlyphRun run(fFont);
    run.AddString(QString::fromUcs4(U"a\u0301\u0627"), fLayer);
    // The table can be put back right after AddString because slots take their joining type when
    // they are created. It must be put back before the test ends, as the global would otherwise
    // point at a destroyed local.
    UnicodeArabicShaping = oldShaping;
    std::vector<TGlyphPositioning*> shown;
    for (TScriptSegment* segment : run)
        for (TGlyphPositioning* slot : *segment)
            shown.push_back(slot);
    ASSERT_EQ(shown.size(), 3u);
    // Only alef has a row in the table. a falls back to non-joining, while U+0301 becomes
    // transparent because it is a nonspacing mark.
    EXPECT_EQ(shown[0]->JoiningType(), OTJTNonJoining);
    EXPECT_EQ(shown[1]->JoiningType(), OTJTTransparent);
    EXPECT_EQ(shown[2]->JoiningType(), OTJTRightJoining);
    EXPECT_FALSE(shown[0]->ActsAsMark2());
    EXPECT_TRUE(shown[1]->ActsAsMark2());
    // Without Unicode data the glyph's own type decides.
    acute->SetOTType(gotMark);
    TUnicodeNames* const names = UnicodeNames;
    // ActsAsMark2 looks at the names table on each call, so the existing slots can be asked again.
    // The pointer is restored below for the rest of the test.
    UnicodeNames = nullptr;
    EXPECT_TRUE(shown[1]->ActsAsMark2());
    EXPECT_FALSE(shown[0]->ActsAsMark2());
    UnicodeNames = names;

    // A replacement keeps the classes and the joining type of the slot it replaces.
    TGlyphPositioning replacement(shown[2]->ScriptSegment(), fFont.Items(2), fLayer, *shown[2]);
    EXPECT_EQ(replacement.JoiningType(), OTJTRightJoining);
    EXPECT_EQ(replacement.BidiClass(), shown[2]->BidiClass());
    EXPECT_EQ(replacement.OriginalGeneralCategory(), shown[2]->OriginalGeneralCategory());
    EXPECT_EQ(replacement.OriginalCodepoint(), 'a');
}

TEST_F(GlyphRunTest, SegmentsCarryMetricsAndTraceNodes) {
    fFont.FontMasters().DefaultMaster()->Metrics().SetUnderlinePosition(-123);
    // A run records its trace only when asked to, or when break points are
    // enabled; without one the root still takes the run's own messages.
    TGlyphRun untraced(fFont);
    untraced.AddString(QStringLiteral("aB"), fLayer);
    ASSERT_EQ(untraced.Count(), 1);
    EXPECT_EQ(untraced.Items(0)->DebugData(), nullptr);
    // The segment has no trace node, so this adds nothing. The single action counted below is the
    // message for the missing B.
    untraced.StoreExtendedGlyphInfo();
    untraced.AddMissingCharsToDebug();
    EXPECT_EQ(untraced.DebugRoot().Actions().Count(), 1);
    untraced.ClearAndInit(true);
    untraced.AddString(QStringLiteral("a"), fLayer);
    EXPECT_NE(untraced.Items(0)->DebugData(), nullptr);

    TGlyphRun run(fFont, rtRecord);
    run.AddString(QString::fromUcs4(U"a\u0627"), fLayer);
    run.AddChar(0x2603, nullptr, fLayer);
    run.AddChar('B', nullptr, fLayer);
    ASSERT_GE(run.Count(), 2);
    EXPECT_EQ(run.Items(0)->MetricsInstance().Metrics().UnderlinePosition(), -123);
    ASSERT_EQ(run.DebugRoot().Actions().Count(), run.Count());
    EXPECT_EQ(run.DebugRoot().Actions().Items(1), run.Items(1)->DebugData());
    EXPECT_EQ(run.DebugRoot().DisplayName(), QStringLiteral("Glyph Run"));
    EXPECT_EQ(run.Items(0)->DebugData()->DisplayName(),
              QStringLiteral("Cluster: Latin - no OpenType layout features available."));

    // The message goes to the front of the root, so the segment nodes move one place back. The
    // names are ordered by code point, B before U+2603, although B was added later.
    run.AddMissingCharsToDebug();
    const auto* missing = dynamic_cast<TOTLFDebugInfo*>(run.DebugRoot().Actions().Items(0));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->DisplayName(), QStringLiteral("Missing characters: /") +
                                          DefaultGlyphName('B') + '/' + DefaultGlyphName(0x2603));

    TGlyphPositioning* a = run.Items(0)->Items(0);
    // Set before StoreExtendedGlyphInfo, which formats the values as they are at the call: 1.5 and
    // 2 appear as pos(1.50, 2.00), the advance 3 as wh(3, 0), and the ligature index on a second
    // line.
    a->SetLeft(1.5);
    a->SetBase(2);
    a->XAdvance = 3;
    a->LigatureIndex = 4;
    run.StoreExtendedGlyphInfo();
    const TOTLFDebugBases& lines = run.Items(0)->DebugData()->Actions();
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Items(0)->DisplayName(),
              QStringLiteral("0 a glyphtype: %1 pos(1.50, 2.00) lsb: %2 aw: %3 xy(0, 0) wh(3, 0)")
                  .arg(a->GlyphType())
                  .arg(a->LeftSideBearing())
                  .arg(a->AdvanceWidth()));
    EXPECT_EQ(lines.Items(1)->DisplayName(), QStringLiteral("LigatureIndex: 4 ComponentIndex: 0"));

    // Plain messages get no prefix, and the icon is set for warnings and errors alone.
    const struct {
        TOTLFDebugMessageType Type;
        const char* Text;
        int32_t Icon;
    } messages[] = {{dmtPlain, "x", -1},
                    {dmtInfo, "Info: x", -1},
                    {dmtHint, "Hint: x", -1},
                    {dmtWarning, "Warning: x", 158},
                    {dmtError, "Error: x", 158}};
    for (const auto& m : messages) {
        TOTLFDebugInfo info(&run, nullptr, QStringLiteral("x"), m.Type);
        EXPECT_EQ(info.DisplayName(), QString::fromLatin1(m.Text));
        EXPECT_EQ(info.GetIcon(), m.Icon);
    }
    run.ClearAndInit(false);
    EXPECT_EQ(run.DebugRoot().Actions().Count(), 0);
}

TEST_F(GlyphRunTest, BreakPointStateComparesInternalIndexes) {
    TGlyphRun run(fFont);
    run.ClearAndInit(true);
    // Internal indexes grow in the order of creation, so creating the three nodes in this order
    // puts the break point in the middle one: what came before counts as processed, what comes
    // after is ignored.
    TOTLFDebugInfo early(&run, nullptr, QString(), dmtPlain);
    TOTLFDebugInfo at(&run, nullptr, QString(), dmtPlain);
    TOTLFDebugInfo late(&run, nullptr, QString(), dmtPlain);
    EXPECT_EQ(at.BreakPointState(), bpsNone);
    run.SetBreakPoint(at.InternalIndex());
    EXPECT_EQ(early.BreakPointState(), bpsProcessed);
    EXPECT_EQ(at.BreakPointState(), bpsAtBreakPoint);
    EXPECT_EQ(late.BreakPointState(), bpsIgnored);
}

// A digit glyph with a box of ink from aLeft to aRight and an advance.
void MakeDigit(TGlyphContainer* aGlyph, double aLeft, double aRight, double aAdvance) {
    // Draws a rectangle 500 high. aLeft is also passed as the left side bearing, so the metrics
    // agree with the ink.
    TContour* contour = aGlyph->MainOutline()->Elements().AddPath(bcQuadraticTTF)->Contour();
    for (const auto& [x, y] :
         {std::pair{aLeft, 0.0}, {aLeft, 500.0}, {aRight, 500.0}, {aRight, 0.0}})
        contour->AddNewPointDouble(x, y, true);
    aGlyph->MainOutline()->Changed();
    aGlyph->DefaultMetrics()->InitHmtxMetrics(aLeft, aAdvance);
}

TEST_F(GlyphRunTest, TabularFiguresCentreTheInkInEqualWidths) {
    MakeDigit(fFont.AddCharacterEx('0'), 0, 200, 300);
    MakeDigit(fFont.Items(6), 30, 90, 200);  // "1"
    MakeDigit(fFont.AddCharacterEx('2'), 50, 150, 250);
    // Mean ink 120, times 1.05 and 1.1: 138.6, so every digit is 139 wide and
    // its ink starts at (139 - ink) div 2.
    const struct {
        // Both values are adjustments to the digit's own metrics. The ink widths are 200, 60 and
        // 100, which gives advances of -161, -61 and -111 and placements of -30, 9 and -31.
        // Integer division cuts towards zero, so -61 / 2 is -30.
        int16_t XAdvance;
        int16_t XPlacement;
    } expected[] = {{139 - 300, (139 - 200) / 2 - 0},
                    {139 - 200, (139 - 60) / 2 - 30},
                    {139 - 250, (139 - 100) / 2 - 50}};
    TGlyphRun run(fFont);
    run.AddString(QStringLiteral("012a"), fLayer);
    // Mode 1 leaves the digits as they are and mode 0 applies the equal widths. Mode 2 further
    // down sets the advances back to 0. The a at index 3 is no digit and is left out.
    run.TabularFigures(1, 0.1);
    EXPECT_EQ(run.Items(0)->Items(0)->XAdvance, 0);
    run.TabularFigures(0, 0.1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run.Items(0)->Items(i)->XAdvance, expected[i].XAdvance) << i;
        EXPECT_EQ(run.Items(0)->Items(i)->XPlacementVal, expected[i].XPlacement) << i;
    }
    EXPECT_EQ(run.Items(0)->Items(3)->XAdvance, 0);
    run.TabularFigures(2, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run.Items(0)->Items(i)->XAdvance, 0);
}

TEST_F(GlyphRunTest, PositioningListMergeToggles) {
    TGlyphRun run(fFont);
    run.AddString(QStringLiteral("abA"), fLayer);
    TScriptSegment* s = run.Items(0);
    TGlyphPositioningList list;
    list << s->Items(0) << s->Items(1);
    TGlyphPositioningList other;
    other << s->Items(1) << s->Items(2);
    // A slot in both lists is removed and one found just in the other list is appended: a, b
    // merged with b, A leaves a, A.
    list.Merge(other);
    EXPECT_EQ(list, (TGlyphPositioningList() << s->Items(0) << s->Items(2)));
}

}  // namespace
