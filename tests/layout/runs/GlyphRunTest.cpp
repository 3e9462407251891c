#include "layout/runs/GlyphRun.h"

#include <gtest/gtest.h>

#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "rtl/Streams.h"
#include "variations/masters/BaseLayer.h"

using namespace qm;

namespace {

const char* const kNames =
    "0020;SPACE;Zs;0;WS;;;;;N;;;;;\n"
    "002E;FULL STOP;Po;0;CS;;;;;N;;;;;\n"
    "002F;SOLIDUS;Po;0;CS;;;;;N;;;;;\n"
    "0031;DIGIT ONE;Nd;0;EN;;;;1;N;;;;;\n"
    "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
    "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
    "0062;LATIN SMALL LETTER B;Ll;0;L;;;;;N;;;0042;;0042\n"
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
        TBytesStream names{QByteArray(kNames)};
        fNames.LoadFromStream(names);
        TBytesStream scripts{QByteArray(kScripts)};
        fScripts.LoadFromStream(scripts);
        fOldNames = UnicodeNames;
        fOldScripts = UnicodeScripts;
        UnicodeNames = &fNames;
        UnicodeScripts = &fScripts;
        fFont.Init(false, 0);
        for (int32_t code : {0x61, 0x62, 0x41, 0x627, 0x31, 0x2F, 0x2E})
            fFont.AddCharacterEx(code);
        fFont.Items(2)->SetName("a");
        fFont.Items(3)->SetName("b");
        fFont.Items(4)->SetName("A");
        fOrnament = fFont.AddGlyph();
        fOrnament->SetName("ornament");
        fLayer = fFont.LayerInstance().Layer();
    }
    void TearDown() override {
        UnicodeNames = fOldNames;
        UnicodeScripts = fOldScripts;
    }

    // One letter per slot: the code point's character, "|" for a line break,
    // "<name>" for a glyph added by name; segments separated by " ".
    static QString Dump(const TGlyphRun& aRun) {
        QStringList segments;
        for (TScriptSegment* segment : aRun) {
            QString text;
            for (TGlyphPositioning* slot : *segment) {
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

    TUnicodeNames fNames;
    TUnicodeScripts fScripts;
    TUnicodeNames* fOldNames = nullptr;
    TUnicodeScripts* fOldScripts = nullptr;
    TFontContainer fFont;
    TGlyphContainer* fOrnament = nullptr;
    TBaseLayer* fLayer = nullptr;
};

struct TEscapeCase {
    const char* Text;
    const char* Slots;
};

TEST_F(GlyphRunTest, AddTextReadsEscapes) {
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
        QString all = Dump(run).remove(' ');
        QString expected = QString::fromUtf8(c.Slots).remove(' ');
        EXPECT_EQ(all, expected) << c.Text;
    }
}

TEST_F(GlyphRunTest, LineBreakAndMissingCharactersUseTheFirstGlyph) {
    TGlyphRun run(fFont);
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
        EXPECT_EQ(Dump(run), QString::fromUtf8(c.Segments)) << QString::fromUtf16(c.Text).toStdString();
    }
}

TEST_F(GlyphRunTest, CommonTextTakesTheFollowingScriptOrLatinFromPrepare) {
    TGlyphRun run(fFont);
    run.AddString(". a", fLayer);
    ASSERT_EQ(run.Count(), 1);
    EXPECT_EQ(run.Items(0)->Script(), TOpenTypeScriptTag("latn"));
    EXPECT_EQ(run.Items(0)->BidiClass(), bcLeftToRight);

    TGlyphRun common(fFont);
    common.AddString(" .", fLayer);
    ASSERT_EQ(common.Count(), 1);
    EXPECT_EQ(common.Items(0)->Script(), TOpenTypeScriptTag(kScriptKindCommon));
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
    plus.AddText("/otsettings+smcp", nullptr, fLayer);
    ASSERT_EQ(plus.Count(), 1);
    EXPECT_FALSE(plus.Items(0)->ClearCurrentFeatureTags);
    EXPECT_EQ(plus.Items(0)->FeatureTagsInclude().Count(), 1);
}

TEST_F(GlyphRunTest, TimeBudgetFollowsTheReplacedClock) {
    int64_t now = 5000;
    TGlyphRun run(fFont);
    run.SetClock([&now] { return now; });
    run.Prepare(0);
    now += 1000000;
    EXPECT_FALSE(run.OutOfTime()) << "no limit below 1 ms";
    run.Prepare(2000);
    now += 2000;
    EXPECT_FALSE(run.OutOfTime());
    now += 1;
    EXPECT_TRUE(run.OutOfTime());
}

TEST_F(GlyphRunTest, EveryRunOwnsItsRandomSourceSeededOnReset) {
    TGlyphRun a(fFont);
    TGlyphRun b(fFont);
    const auto first = a.Random()();
    b.Random()();
    b.Random()();
    EXPECT_EQ(std::mt19937(123)(), first);
    a.ClearAndInit(false);
    EXPECT_EQ(a.Random()(), first);
    EXPECT_EQ(a.Count(), 0);
}

TEST_F(GlyphRunTest, ToTextReadsBackToTheSameEntries) {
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
    TFontContainer empty;
    TGlyphRun run(empty);
    EXPECT_EQ(run.AddChar('a', nullptr, fLayer), nullptr);
    EXPECT_EQ(run.AddChar(10, nullptr, fLayer), nullptr);
}

}  // namespace
