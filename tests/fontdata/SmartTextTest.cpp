/*
 * Drives TSmartText, an editable sequence of characters, glyph names, line breaks, placeholders
 * and emptied entries with a cursor or selection over it. AddText parses a plain text form in
 * which a slash opens a glyph name, and Text writes that form back; the tests hold the two against
 * each other, and the clipboard commands use the same form. Describe turns the entries into a
 * compact string for comparison. Further tests cover the cursor and editing commands, the entry
 * limit, the change handler and the replacement of an entry by the glyphs that shaping made of it.
 */
#include "fontdata/SmartText.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <random>

#include "platform/Clipboard.h"

namespace qm {

namespace {

// The entries as a compact description: c<code> g<name> n p e.
QString Describe(const TSmartText& aText) {
    QStringList parts;
    for (const TSmartChar* entry : aText) {
        switch (entry->CharType()) {
            case ctChar:
                parts << QStringLiteral("c%1").arg(entry->CodePoint());
                break;
            case ctGlyph:
                parts << QStringLiteral("g") + entry->GlyphName();
                break;
            case ctNewline:
                parts << QStringLiteral("n");
                break;
            case ctPlaceholder:
                parts << QStringLiteral("p");
                break;
            case ctEmpty:
                parts << QStringLiteral("e");
                break;
        }
    }
    return parts.join(' ');
}

// A shaped glyph position as the glyph run makes it: it came from one entry,
// and shaping made aGlyphs (preferred code point, name) of that entry.
class TShapedPosition final : public TObjectEx, public TSmartCharDestination {
public:
    TShapedPosition(TSmartChar* aSource, std::vector<std::pair<int32_t, QString>> aGlyphs)
        : fGlyphs(std::move(aGlyphs)) {
        LinkSmartChar(aSource, this);
    }
    void GlyphsOfSource(std::vector<std::pair<int32_t, QString>>& aGlyphs,
                        qsizetype& aOwnIndex) const override {
        aGlyphs = fGlyphs;
        // The position stands for the first of its glyphs; after ForceCharacter the limit test
        // expects that entry to be the current one.
        aOwnIndex = 0;
    }

private:
    std::vector<std::pair<int32_t, QString>> fGlyphs;
};

QString Read(const QString& aText) {
    TSmartText text;
    text.AddText(aText);
    return Describe(text);
}

}  // namespace

TEST(SmartText, EveryKindWritesItsForm) {
    TSmartText text;
    text.AddChar('/', true);
    text.AddGlyph(QStringLiteral("A"), true);
    text.AddNewline();
    text.AddPlaceholder();
    text.AddChar('x', true);
    text.SetCurrent(4);
    text.ClearCurrentChar();
    // The cleared x writes nothing. The other four entries give //, /A, CR LF and /?, two
    // characters each, 8 in all.
    EXPECT_EQ(text.Text(), QStringLiteral("///A\r\n/?"));
    EXPECT_EQ(text.Text().size(), 8);
}

TEST(SmartText, ReadsThePlainTextForm) {
    // A name may run on over a question mark, so /A?b is one glyph called A?b. Space, backslash
    // and carriage return end a name and vanish, while a line feed ends it and adds its own entry.
    // A slash before something that cannot start a name, such as U+00E9 or a line feed, is just a
    // slash. Outside a name, carriage return and tab are dropped.
    const struct {
        QString Input;
        QString Entries;
    } cases[] = {
        {QStringLiteral("a//b"), QStringLiteral("c97 c47 c98")},
        {QStringLiteral("/A/B x"), QStringLiteral("gA gB c120")},
        {QStringLiteral("/?"), QStringLiteral("p")},
        {QStringLiteral("/\u00E9"), QStringLiteral("c47 c233")},
        {QStringLiteral("/A\nb"), QStringLiteral("gA n c98")},
        {QStringLiteral("/A?b"), QStringLiteral("gA?b")},
        {QStringLiteral("/A\\b"), QStringLiteral("gA c98")},
        {QStringLiteral("/A\rb"), QStringLiteral("gA c98")},
        {QStringLiteral("a\r\nb\tc"), QStringLiteral("c97 n c98 c99")},
        {QStringLiteral("/\n"), QStringLiteral("c47 n")},
        // An escape still open at the end gives its glyph, or the slash.
        {QStringLiteral("x/A"), QStringLiteral("c120 gA")},
        {QStringLiteral("x/"), QStringLiteral("c120 c47")},
        {QString::fromUcs4(U"\U0001F600"), QStringLiteral("c128512")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.Input), c.Entries) << c.Input.toStdString();
}

TEST(SmartText, GlyphNameBeforeALetterSurvivesTheRoundTrip) {
    TSmartText text;
    text.AddGlyph(QStringLiteral("A"), true);
    text.AddChar('b', true);
    // Without the space, /Ab would read as one glyph called Ab. Reading takes the space as the end
    // of the name and adds no entry for it.
    EXPECT_EQ(text.Text(), QStringLiteral("/A b"));
    EXPECT_EQ(Read(text.Text()), QStringLiteral("gA c98"));
}

TEST(SmartText, RandomEntrySequencesSurviveTheRoundTrip) {
    // The fixed seed gives the same 300 texts on each run, so a failure can be repeated. n may be
    // 0, which covers the empty text.
    std::mt19937 random(7);
    const QString nameChars = QStringLiteral("AbZz09._-");
    // Includes characters with a meaning in the text form, such as slash, space, backslash and
    // question mark, so that they can also land right behind a glyph name.
    const int32_t chars[] = {'a', 'Z', '5', ' ', '\\', '/', '?', '.', 0xE9, 0x0627, 0x1F600};
    for (int round = 0; round < 300; ++round) {
        TSmartText text;
        const int n = int(random() % 12);
        for (int i = 0; i < n; ++i) {
            switch (random() % 5) {
                case 0: {
                    QString name;
                    for (int k = 0, len = 1 + int(random() % 4); k < len; ++k)
                        name += nameChars[qsizetype(random() % nameChars.size())];
                    text.AddGlyph(name, true);
                    break;
                }
                case 1:
                    text.AddNewline();
                    break;
                case 2:
                    text.AddPlaceholder();
                    break;
                default:
                    text.AddChar(chars[random() % std::size(chars)], true);
                    break;
            }
        }
        ASSERT_EQ(Read(text.Text()), Describe(text)) << text.Text().toStdString();
    }
}

TEST(SmartText, SelectionProperties) {
    TSmartText text;
    text.AddText(QStringLiteral("abc"));
    text.SetSelStart(5);
    EXPECT_EQ(text.SelStart(), 3);
    EXPECT_EQ(text.SelEnd(), 3);
    text.SetSelStart(1);
    // Five entries from 1 would end at 6; the end is held at 3, which leaves a count of 2.
    text.SetSelCount(5);
    EXPECT_EQ(text.SelEnd(), 3);
    EXPECT_EQ(text.SelCount(), 2);
    EXPECT_FALSE(text.Items(0)->InSelection());
    EXPECT_TRUE(text.Items(1)->InSelection());
    EXPECT_TRUE(text.Items(2)->InSelection());
    text.SetCurrentChar(text.Items(2));
    EXPECT_EQ(text.Current(), 2);
    EXPECT_FALSE(text.HasSelection());
    EXPECT_EQ(text.CurrentChar(), text.Items(2));
}

TEST(SmartText, CursorCommands) {
    TSmartText text;
    int fired = 0;
    text.SetOnChange([&](TObjectEx* aSender) {
        EXPECT_EQ(aSender, &text);
        ++fired;
    });
    text.AddText(QStringLiteral("ab\ncd"));
    EXPECT_EQ(fired, 1);
    fired = 0;
    text.SetCurrent(0);
    // Moving left from the start answers false and calls no handler. Copying without a selection
    // answers false too.
    EXPECT_FALSE(text.ChangeCurrent(caLeft, false));
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(text.ChangeCurrent(caCopy, false));

    text.SetCurrent(1);
    EXPECT_TRUE(text.ChangeCurrent(caRight, true));
    EXPECT_EQ(text.SelStart(), 1);
    EXPECT_EQ(text.SelEnd(), 2);
    EXPECT_TRUE(text.Items(1)->InSelection());
    // SetCurrent moved the cursor without calling the handler; extending the selection called it
    // once.
    EXPECT_EQ(fired, 1);

    // The entries a, b, line break, c, d stand at 0 to 4, so 5 is the end. The line commands stop
    // on either side of the break: 4 goes back to 3, and 0 goes on to 2. The Char moves land on a
    // character and skip the break, from 3 to 1 and from 1 to 3. From 4 no further character
    // follows and the cursor stays; from 5, where no entry stands, caLeftChar gives 0.
    const struct {
        int32_t From;
        TCursorAction Action;
        int32_t End;
    } moves[] = {
        {4, caBOL, 3},      {1, caBOL, 0},      {0, caEOL, 2},       {3, caEOL, 5},
        {3, caHome, 0},     {1, caEnd, 5},      {2, caUp, 0},        {2, caDown, 5},
        {5, caRight, 5},    {3, caLeftChar, 1}, {1, caRightChar, 3}, {4, caRightChar, 4},
        {5, caLeftChar, 0},
    };
    for (const auto& m : moves) {
        text.SetCurrent(m.From);
        text.ChangeCurrent(m.Action, false);
        EXPECT_EQ(text.SelEnd(), m.End) << int(m.Action) << " from " << m.From;
        EXPECT_EQ(text.SelStart(), m.End);
    }
    EXPECT_TRUE(text.ChangeCurrent(caSelectAll, false));
    EXPECT_EQ(text.SelCount(), 5);
    EXPECT_FALSE(text.ChangeCurrent(caSelectAll, false));
    EXPECT_TRUE(text.ChangeCurrent(caSelectNone, false));
}

TEST(SmartText, DeletingCommands) {
    TSmartText text;
    text.AddText(QStringLiteral("abcd"));
    text.SetCurrent(0);
    EXPECT_FALSE(text.ChangeCurrent(caBack, false));
    EXPECT_TRUE(text.ChangeCurrent(caDelete, false));
    EXPECT_EQ(text.Text(), QStringLiteral("bcd"));
    text.SetCurrent(3);
    EXPECT_FALSE(text.ChangeCurrent(caDelete, false));
    EXPECT_TRUE(text.ChangeCurrent(caBack, false));
    EXPECT_EQ(text.Text(), QStringLiteral("bc"));
    EXPECT_EQ(text.Current(), 2);
    text.SetSelStart(0);
    text.SetSelEnd(1);
    // With a selection, caBack removes the selected entries and leaves the cursor where they
    // began.
    EXPECT_TRUE(text.ChangeCurrent(caBack, false));
    EXPECT_EQ(text.Text(), QStringLiteral("c"));
    EXPECT_EQ(text.Current(), 0);
}

TEST(SmartText, InsertingReplacesTheSelectionAndStopsAtTheLimit) {
    TSmartText text;
    text.AddText(QStringLiteral("abcd"));
    // The ends are set in reverse, 3 and then 1; the entries between them, b and c, are still the
    // ones replaced.
    text.SetSelStart(3);
    text.SetSelEnd(1);
    EXPECT_NE(text.AddChar('x', true), nullptr);
    EXPECT_EQ(text.Text(), QStringLiteral("axd"));
    EXPECT_EQ(text.Current(), 2);
    // Without make-current the cursor stays in front of the new entry.
    text.AddGlyph(QStringLiteral("G"), false);
    EXPECT_EQ(Describe(text), QStringLiteral("c97 c120 gG c100"));
    EXPECT_EQ(text.Current(), 2);

    TSmartText full;
    int fired = 0;
    for (int i = 0; i < TSmartText::kMaxEntries; ++i)
        full.AddChar('a', true);
    // Set after the fill, so that fired counts the refused AddChar alone: it returns null and
    // leaves the count, but still calls the handler once.
    full.SetOnChange([&](TObjectEx*) { ++fired; });
    EXPECT_EQ(full.AddChar('b', true), nullptr);
    EXPECT_EQ(full.Count(), TSmartText::kMaxEntries);
    EXPECT_EQ(fired, 1);
}

TEST(SmartText, EntryEditing) {
    TSmartText text;
    text.AddText(QStringLiteral("ab"));
    const QString before = Describe(text);
    text.ClearCurrentChar();  // cursor at the end
    EXPECT_EQ(Describe(text), before);
    // A code below 1 selects the glyph name; otherwise the code wins and the name is ignored. The
    // cursor stays in front of the new entry, so the next call replaces G with z instead of adding
    // to it.
    text.SetCurrentCharEx(-1, QStringLiteral("G"));
    EXPECT_EQ(Describe(text), QStringLiteral("c97 c98 gG"));
    EXPECT_EQ(text.Current(), 2);
    text.SetCurrentCharEx('z', QStringLiteral("z"));
    EXPECT_EQ(Describe(text), QStringLiteral("c97 c98 c122"));
    text.SetCurrent(0);
    text.ClearCurrentChar();
    // Clearing drops the entry from the written text but keeps its code point.
    EXPECT_EQ(text.Items(0)->CodePoint(), 'a');
    EXPECT_EQ(text.Text(), QStringLiteral("bz"));
    EXPECT_EQ(text.AddCharacter(0, QStringLiteral("N"), true)->CharType(), ctGlyph);
    EXPECT_EQ(text.AddCharacter(66, QStringLiteral("B"), true)->GlyphName(), QString());

    const struct {
        TCharType Kind;
        uint32_t UCS4;
    } kinds[] = {{ctGlyph, '?'}, {ctNewline, 13}, {ctPlaceholder, '?'}, {ctEmpty, '?'}};
    for (const auto& k : kinds)
        EXPECT_EQ(TSmartChar(k.Kind, -1, QString()).AsUCS4(), k.UCS4);
    EXPECT_EQ(TSmartChar(ctChar, 0xE9, QString()).AsUCS4(), 0xE9u);
}

TEST(SmartText, ClipboardCommands) {
    TSmartText text;
    text.AddText(QStringLiteral("ab/Gc"));
    // The c continues the name, so the glyph is called Gc and the text has three entries, not
    // four.
    EXPECT_EQ(Describe(text), QStringLiteral("c97 c98 gGc"));
    text.SetSelStart(1);
    text.SetSelEnd(3);
    ASSERT_TRUE(text.ChangeCurrent(caCopy, false));
    QString board;
    ASSERT_TRUE(ClipboardGetText(board));
    EXPECT_EQ(board, QStringLiteral("b/Gc"));
    EXPECT_EQ(text.Count(), 3);
    ASSERT_TRUE(text.ChangeCurrent(caCut, false));
    EXPECT_EQ(Describe(text), QStringLiteral("c97"));
    text.SetCurrent(0);
    // Pasting parses the text on the clipboard again, so Gc comes back as a glyph and not as
    // letters.
    ASSERT_TRUE(text.ChangeCurrent(caPaste, false));
    EXPECT_EQ(Describe(text), QStringLiteral("c98 gGc c97"));
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(text.ChangeCurrent(caPaste, false));
}

TEST(SmartText, ForcingSomethingElseThanAPositionRaises) {
    TSmartText text;
    text.AddText(QStringLiteral("a"));
    TObjectEx other;
    EXPECT_THROW(text.ForceCharacter(&other), Exception);
    EXPECT_EQ(text.Text(), QStringLiteral("a"));
}

// Forcing a shaped glyph near the entry limit: "b" of "abcc..." replaced by
// what shaping made of it. A replacement that fits once "b" is gone is made;
// one that does not fit leaves the text, the cursor and "b" as they were.
TEST(SmartText, ForcingAtTheLimitChangesAllOrNothing) {
    const std::vector<std::pair<int32_t, QString>> one{{-1, QStringLiteral("b.alt")}};
    const std::vector<std::pair<int32_t, QString>> two{{'f', QStringLiteral("f")},
                                                       {-1, QStringLiteral("b.tail")}};
    // The replaced entry is taken off before the new ones are counted: at the limit, one glyph
    // gives limit - 1 + 1 and fits; one short of it, two glyphs give exactly the limit; at the
    // limit, two would be one too many.
    const struct {
        const char* Name;
        qsizetype Entries;
        std::vector<std::pair<int32_t, QString>> Glyphs;
        bool Replaced;
    } cases[] = {
        {"one glyph for one entry, at the limit", TSmartText::kMaxEntries, one, true},
        {"two glyphs, one short of the limit", TSmartText::kMaxEntries - 1, two, true},
        {"two glyphs, at the limit", TSmartText::kMaxEntries, two, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSmartText text;
        text.AddText(QStringLiteral("ab"));
        while (text.Count() < c.Entries)
            text.AddChar('c', true);
        // Puts the cursor away from b, so that a refused replacement which still moved it would
        // show.
        text.SetCurrent(7);
        int fired = 0;
        text.SetOnChange([&](TObjectEx*) { ++fired; });
        TShapedPosition position(text.Items(1), c.Glyphs);
        text.ForceCharacter(&position);
        // The handler is called once whether the replacement is made or refused.
        EXPECT_EQ(fired, 1);
        if (!c.Replaced) {
            EXPECT_EQ(text.Count(), c.Entries);
            EXPECT_EQ(text.Text().left(3), QStringLiteral("abc"));
            EXPECT_EQ(text.Current(), 7);
            continue;
        }
        QString expected = QStringLiteral("c97");
        for (const auto& [code, name] : c.Glyphs)
            expected += code < 1 ? QStringLiteral(" g") + name : QStringLiteral(" c%1").arg(code);
        // The four extra characters are " c99", the first of the filling c entries, which shows
        // that nothing else stands behind the new glyphs.
        EXPECT_EQ(Describe(text).left(expected.size() + 4), expected + QStringLiteral(" c99"));
        EXPECT_EQ(text.Count(), c.Entries - 1 + qsizetype(c.Glyphs.size()));
        EXPECT_EQ(text.CurrentChar(), text.Items(1));  // the position's own glyph
    }
}

}  // namespace qm
