// Character preparation before the features: mirroring, Thai and Lao vowel
// decomposition, dotted circles, canonical normalisation and the glyph type
// warnings, through the feature set's shaping entry.
#include <gtest/gtest.h>

#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTestSupport.h"
#include "layout/runs/ShapingTrace.h"
#include "rtl/Streams.h"
#include "support/ScopedUnicodeData.h"

using namespace qm;

namespace {

// Records in the UnicodeData.txt layout, with the combining class in the fourth field, the bidi
// class in the fifth and the decomposition in the sixth. The classes order stacked accents: a 0302
// 0323 sorts to a 0323 0302 (220 before 230), then composes to 1EA1 and on to 1EAD. U+0E33 and
// U+0EB3 have a compat mapping, which canonical normalisation ignores, so their split has to come
// from a separate step.
const char* const kNames =
    "0028;LEFT PARENTHESIS;Ps;0;ON;;;;;Y;;;;;\n"
    "0029;RIGHT PARENTHESIS;Pe;0;ON;;;;;Y;;;;;\n"
    "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
    "0065;LATIN SMALL LETTER E;Ll;0;L;;;;;N;;;0045;;0045\n"
    "006F;LATIN SMALL LETTER O;Ll;0;L;;;;;N;;;004F;;004F\n"
    "00E9;LATIN SMALL LETTER E WITH ACUTE;Ll;0;L;0065 0301;;;;N;;;00C9;;00C9\n"
    "00F3;LATIN SMALL LETTER O WITH ACUTE;Ll;0;L;006F 0301;;;;N;;;00D3;;00D3\n"
    "0301;COMBINING ACUTE ACCENT;Mn;230;NSM;;;;;N;;;;;\n"
    "0302;COMBINING CIRCUMFLEX ACCENT;Mn;230;NSM;;;;;N;;;;;\n"
    "0323;COMBINING DOT BELOW;Mn;220;NSM;;;;;N;;;;;\n"
    "05B8;HEBREW POINT QAMATS;Mn;18;NSM;;;;;N;;;;;\n"
    "05D0;HEBREW LETTER ALEF;Lo;0;R;;;;;N;;;;;\n"
    "0628;ARABIC LETTER BEH;Lo;0;AL;;;;;N;;;;;\n"
    "064E;ARABIC FATHA;Mn;30;NSM;;;;;N;;;;;\n"
    "0650;ARABIC KASRA;Mn;32;NSM;;;;;N;;;;;\n"
    "0E01;THAI CHARACTER KO KAI;Lo;0;L;;;;;N;;;;;\n"
    "0E32;THAI CHARACTER SARA AA;Lo;0;L;;;;;N;;;;;\n"
    "0E33;THAI CHARACTER SARA AM;Lo;0;L;<compat> 0E4D 0E32;;;;N;;;;;\n"
    "0E48;THAI CHARACTER MAI EK;Mn;107;NSM;;;;;N;;;;;\n"
    "0E49;THAI CHARACTER MAI THO;Mn;107;NSM;;;;;N;;;;;\n"
    "0E4D;THAI CHARACTER NIKHAHIT;Mn;0;NSM;;;;;N;;;;;\n"
    "0E81;LAO LETTER KO;Lo;0;L;;;;;N;;;;;\n"
    "0EB2;LAO VOWEL SIGN AA;Lo;0;L;;;;;N;;;;;\n"
    "0EB3;LAO VOWEL SIGN AM;Lo;0;L;<compat> 0ECD 0EB2;;;;N;;;;;\n"
    "0EC8;LAO TONE MAI EK;Mn;122;NSM;;;;;N;;;;;\n"
    "0ECD;LAO NIGGAHITA;Mn;0;NSM;;;;;N;;;;;\n"
    "1EA1;LATIN SMALL LETTER A WITH DOT BELOW;Ll;0;L;0061 0323;;;;N;;;1EA0;;1EA0\n"
    "1EAD;LATIN SMALL LETTER A WITH CIRCUMFLEX AND DOT BELOW;Ll;0;L;1EA1 0302;;;;N;;;1EAC;;"
    "1EAC\n"
    "25CC;DOTTED CIRCLE;So;0;ON;;;;;N;;;;;\n";
// Accents and Arabic vowel marks are Inherited, so they bring no script of their own and can stay
// in the segment of their base. The Common parentheses likewise depend on the letters around them.
const char* const kScripts =
    "0028..0029    ; Common\n"
    "0061..007A    ; Latin\n"
    "00E9..00F3    ; Latin\n"
    "0300..036F    ; Inherited\n"
    "0591..05F4    ; Hebrew\n"
    "0628          ; Arabic\n"
    "064B..0655    ; Inherited\n"
    "0E01..0E5B    ; Thai\n"
    "0E81..0EDF    ; Lao\n"
    "1E00..1EFF    ; Latin\n"
    "25CC          ; Common\n";
// Each row maps one direction, so a pair needs both rows for either bracket to find its partner.
const char* const kMirroring = "0028; 0029 # LEFT PARENTHESIS\n0029; 0028 # RIGHT PARENTHESIS\n";

// Holds a font with one named glyph per test character and swaps the global mirroring table for a
// small one. Tests shape a text with Shape and compare the glyph names that Names reads back.
// fUnicode is declared before fFont, so it is constructed before the font and destroyed after it.
class CharacterPreparationTest : public ::testing::Test {
protected:
    void SetUp() override {
        TBytesStream mirroring{QByteArray(kMirroring)};
        fMirroring.LoadFromStream(mirroring);
        // The old table is kept for TearDown: UnicodeOMPL is global and fMirroring dies with the
        // fixture, so leaving it set would give the next test a dangling pointer.
        fOldMirroring = UnicodeOMPL;
        UnicodeOMPL = &fMirroring;

        fFont.Init(false, 0);
        // U+00F3 has a record in kNames but no glyph here, so o with U+0301 has a known
        // composition that the font cannot show. The trace prints other names for the split
        // vowels, such as saraam-thai for the glyph saraam.
        const std::pair<int32_t, const char*> glyphs[] = {{0x28, "parenleft"},
                                                          {0x29, "parenright"},
                                                          {0x61, "a"},
                                                          {0x65, "e"},
                                                          {0x6F, "o"},
                                                          {0xE9, "eacute"},
                                                          {0x301, "acutecomb"},
                                                          {0x302, "circumflexcomb"},
                                                          {0x323, "dotbelowcomb"},
                                                          {0x5B8, "qamats"},
                                                          {0x5D0, "alef"},
                                                          {0x628, "beh"},
                                                          {0x64E, "fatha"},
                                                          {0x650, "kasra"},
                                                          {0xE01, "ko"},
                                                          {0xE32, "saraaa"},
                                                          {0xE33, "saraam"},
                                                          {0xE48, "maiek"},
                                                          {0xE49, "maitho"},
                                                          {0xE4D, "nikhahit"},
                                                          {0xE81, "ko-lao"},
                                                          {0xEB2, "aa-lao"},
                                                          {0xEB3, "am-lao"},
                                                          {0xEC8, "maiek-lao"},
                                                          {0xECD, "niggahita-lao"},
                                                          {0x1EA1, "adotbelow"},
                                                          {0x1EAD, "acircumflexdotbelow"},
                                                          {0x25CC, "dottedcircle"}};
        for (const auto& [code, name] : glyphs)
            fFont.AddCharacterEx(code)->SetName(QString::fromLatin1(name));
        fLayer = fFont.LayerInstance().Layer();
    }
    void TearDown() override { UnicodeOMPL = fOldMirroring; }

    TGlyphContainer* Glyph(const char* aName) {
        return fFont.Items(fFont.GlyphIndexByName(QString::fromLatin1(aName)));
    }

    // Shapes every segment of aText with aTags.
    std::unique_ptr<TGlyphRun> Shape(const QString& aText, bool aLayoutMode,
                                     TOpenTypeFeatureTagRecList aTags = {},
                                     bool aAllInstances = false, TRunTrace aTrace = rtNone) {
        // The trace mode has to be known at construction, because segments get their trace nodes
        // while text is added.
        auto run = std::make_unique<TGlyphRun>(fFont, aTrace);
        run->AllInstances = aAllInstances;
        run->AddText(aText, nullptr, fLayer);
        // Zero sets no time limit. Prepare comes after the text because it also settles the script
        // of segments made up of common characters.
        run->Prepare(0);
        for (TScriptSegment* segment : *run)
            fFont.FeatureSet().ApplyToRun(*segment, aTags, 0, aLayoutMode);
        return run;
    }
    // Glyph names per segment, segments separated by " | ".
    static QString Names(const TGlyphRun& aRun) {
        QStringList segments;
        for (const TScriptSegment* segment : aRun) {
            if (segment->FeatureTagsOnly) continue;
            QStringList names;
            for (const TGlyphPositioning* slot : *segment)
                names << slot->Glyph()->Name();
            segments << names.join(' ');
        }
        return segments.join(QStringLiteral(" | "));
    }
    qm::test::TScopedUnicodeData fUnicode{kNames, kScripts};
    TUnicodeOMPL fMirroring;
    TUnicodeOMPL* fOldMirroring = nullptr;
    TFontContainer fFont;
    TBaseLayer* fLayer = nullptr;
};

// Glyphs is written the way Names gives it. Trace is compared as a whole line, so its index and
// wording must match exactly.
struct TPreparationCase {
    const char16_t* Text;
    const char* Glyphs;
    const char* Trace;  // a line the trace holds; nullptr for none
};

// Shapes each text twice, first without and then with a recorded trace, so that an effect of
// tracing on the result shows up too.
TEST_F(CharacterPreparationTest, LayoutModePreparesEveryScript) {
    // After a tone mark Thai gives maiek nikhahit saraaa, while Lao moves the niggahita before the
    // tone, and keeps the vowel whole when no mark stands between. A mark without a base, or a
    // second one that cannot follow the first, gets a dotted circle in front of it. The index in
    // the trace is where the circle goes: 2 for ko maiek maitho, 0 for a leading qamats.
    const TPreparationCase cases[] = {
        {u"\u0E01\u0E33", "ko nikhahit saraaa",
         "Analyze characters; index 1 :saraam-thai -> nikhahitcomb-thai and saraaa-thai"},
        {u"\u0E81\u0EC8\u0EB3", "ko-lao niggahita-lao maiek-lao aa-lao",
         "Analyze characters; index 2 : vowelsignam-lao -> niggahitacomb-lao and "
         "vowelsignaa-lao"},
        {u"\u0E81\u0EB3", "ko-lao am-lao", nullptr},  // no mark between: kept
        {u"\u0E01\u0E48\u0E49", "ko maiek dottedcircle maitho",
         "Invalid mark combinations/Inserted dotted circle at index 2 because of invalid "
         "combining marks"},
        {u"\u0E01\u0E48\u0E33", "ko maiek nikhahit saraaa", nullptr},
        {u"\u05B8\u05D0", "dottedcircle qamats alef",
         "Invalid mark combinations/Inserted dotted circle at index 0 because of invalid "
         "combining marks"},
        {u"\u0628\u064E\u0650", "beh fatha dottedcircle kasra", nullptr},
        {u"\u0628\u064E", "beh fatha", nullptr},
        {u"\u0628(", "beh parenright",
         "Character Level Mirroring/Index: 1 - parenleft -> parenright"},
        {u"()", "parenleft parenright", nullptr},  // mirrored only right to left
        {u"e\u0301", "eacute", "Normalization/Index 0 : e acutecomb -> eacute"},
        {u"a\u0302\u0323", "acircumflexdotbelow",
         "Normalization/Index 0 : a circumflexcomb dotbelowcomb -> acircumflexdotbelow"},
        {u"o\u0301", "o acutecomb", nullptr},  // the font lacks the composed form
        {u"\u00E9", "eacute", nullptr},
    };
    for (const TPreparationCase& c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(Names(*Shape(text, true)), QString::fromLatin1(c.Glyphs)) << text.toStdString();
        const auto run = Shape(text, true, {}, false, rtRecord);
        EXPECT_EQ(Names(*run), QString::fromLatin1(c.Glyphs)) << text.toStdString() << " traced";
        if (c.Trace != nullptr) {
            EXPECT_TRUE(test::TraceLines(*run).contains(QString::fromLatin1(c.Trace)))
                << text.toStdString() << "\n"
                << test::TraceLines(*run).join('\n').toStdString();
        }
    }
}

// The split needs glyphs for both parts. With saraaa deleted, nikhahit is still in the font, yet
// the vowel keeps its one glyph.
TEST_F(CharacterPreparationTest, FontWithoutTheVowelPartsKeepsThaiSaraAm) {
    TIntegerList codes;
    codes.Add(0x0E32);
    fFont.DeleteCharactersByCodepoint(codes);
    EXPECT_EQ(Names(*Shape(QStringLiteral("\u0E01\u0E33"), true)), "ko saraam");
}

// With AllInstances set, neither the vowel split nor the dotted circle between the two tone marks
// takes place, even in layout mode.
TEST_F(CharacterPreparationTest, BoxSamplesKeepVowelsAndMarks) {
    EXPECT_EQ(Names(*Shape(QStringLiteral("\u0E01\u0E33\u0E48\u0E49"), true, {}, true)),
              "ko saraam maiek maitho");
    EXPECT_EQ(Names(*Shape(QStringLiteral("e\u0301"), true, {}, true)), "eacute")
        << "normalisation still runs";
}

// Outside layout mode composition depends on the normalize marker among the tags, and a settings
// segment can take it away again for the text that follows.
TEST_F(CharacterPreparationTest, OutsideLayoutModeTheMarkerSwitchesPreparation) {
    // The settings of a segment only apply with a script of the feature set.
    fFont.FeatureSet().AddLookupToFeature(
        TOpenTypeScriptTag("DFLT"), TOpenTypeFeatureTagRec("kern"), false,
        fFont.FeatureSet().AddLookup(TLookupKind::PairAdjustment));
    // This gives three segments: e with its accent, the settings, and e with its accent again.
    // Names skips the middle one. With the marker in the tags the first part composes, while the
    // one behind -normalize does not.
    const QString text = QStringLiteral("e\u0301/otsettings-normalize e\u0301");
    EXPECT_EQ(Names(*Shape(text, false)), "e acutecomb | e acutecomb");
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec(kNormalizeFeatureMarker));
    EXPECT_EQ(Names(*Shape(text, false, tags)), "eacute | e acutecomb");
}

// Mirroring belongs to every right-to-left segment, shaped in layout mode or
// not; a partner the font lacks leaves the character its own glyph.
TEST_F(CharacterPreparationTest, RightToLeftSegmentsAreMirroredInEveryMode) {
    for (const bool layoutMode : {true, false}) {
        SCOPED_TRACE(layoutMode ? "layout mode" : "features only");
        EXPECT_EQ(Names(*Shape(QStringLiteral("\u05D0(\u05D0)"), layoutMode)),
                  "alef parenright alef parenleft");
        // The opening bracket stands before any letter and takes its direction from the alef after
        // it, so it is mirrored like the closing one.
        EXPECT_EQ(Names(*Shape(QStringLiteral("(\u05D0)"), layoutMode)),
                  "parenright alef parenleft");
        EXPECT_EQ(Names(*Shape(QStringLiteral("a(a)"), layoutMode)), "a parenleft a parenright");
    }
    TIntegerList codes;
    // The deletion comes last because the expectations above need parenright. The table still
    // names U+0029 as the partner.
    codes.Add(0x29);
    fFont.DeleteCharactersByCodepoint(codes);
    for (const bool layoutMode : {true, false})
        EXPECT_EQ(Names(*Shape(QStringLiteral("\u0628("), layoutMode)), "beh parenleft");
}

// An Arabic segment in a font without an Arabic script takes none of the
// font's features in layout mode, yet its brackets are mirrored.
TEST_F(CharacterPreparationTest, ArabicSegmentOfAFontWithoutTheScriptIsMirrored) {
    // Two scripts get a feature, so the font has layout data but no Arabic entry. DFLT does not
    // step in for it, as the expected mismatch line confirms.
    for (const char* script : {"DFLT", "latn"})
        fFont.FeatureSet().AddLookupToFeature(
            TOpenTypeScriptTag(script), TOpenTypeFeatureTagRec("kern"), false,
            fFont.FeatureSet().AddLookup(TLookupKind::PairAdjustment));
    const auto run = Shape(QStringLiteral("\u0628(\u0628)"), true, {}, false, rtRecord);
    EXPECT_EQ(Names(*run), "beh parenright beh parenleft");
    const QStringList lines = test::TraceLines(*run);
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "Error: Script mismatch; ensure the OpenType features are within the correct script")))
        << lines.join('\n').toStdString();
}

// The run is built by hand instead of through Shape, because a slot flag has to change between
// adding the text and shaping it.
TEST_F(CharacterPreparationTest, SlotsOutsideSubstitutionAreLeftAlone) {
    auto run = std::make_unique<TGlyphRun>(fFont);
    run->AddString(QStringLiteral("\u0E01\u0E33e"), fLayer);
    // The accent enters as a glyph, not as text. It joins the segment of e but is not composed
    // with it, although eacute is in the font.
    run->AddGlyph(Glyph("acutecomb"), nullptr, 0x301, false, fLayer);
    // Slot 1 of the Thai segment is the vowel; clearing IncludeGSUB keeps it from being split.
    run->Items(0)->Items(1)->IncludeGSUB = false;
    run->Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    for (TScriptSegment* segment : *run)
        fFont.FeatureSet().ApplyToRun(*segment, tags, 0, true);
    EXPECT_EQ(Names(*run), "ko saraam | e acutecomb");
}

// Covers a nonspacing character whose glyph has another type, and a mark glyph with an advance
// width. Both must be set before Shape, during which the warnings are traced.
TEST_F(CharacterPreparationTest, GlyphTypesThatContradictTheirCharacterAreReported) {
    Glyph("acutecomb")->SetOTType(gotBase);
    Glyph("circumflexcomb")->SetOTType(gotLigature);
    Glyph("fatha")->SetOTType(gotMark);
    // fatha warns for its width of 320, while kasra has the same type with width 0 and stays
    // silent.
    Glyph("fatha")->DefaultMetrics()->InitAW(320);
    Glyph("kasra")->SetOTType(gotMark);
    Glyph("kasra")->DefaultMetrics()->InitAW(0);
    const auto run =
        Shape(QStringLiteral("o\u0301\u0301\u0302 \u0628\u064E\u0650"), false, {}, false, rtRecord);
    const QStringList lines = test::TraceLines(*run);
    // Comparing the complete filtered list fixes the order and rules out further warnings.
    // acutecomb occurs twice in the text but is reported once.
    EXPECT_EQ(lines.filter(QStringLiteral("Warning: ")),
              (QStringList{"Warning: Character acutecomb is known as a nonspacing mark, but is "
                           "defined as base.",
                           "Warning: Character circumflexcomb is known as a nonspacing mark, but "
                           "is defined as ligature.",
                           "Warning: Glyph fatha is marked as nonspacing mark, but has a "
                           "non-zero advance width: 320."}))
        << lines.join('\n').toStdString();
}

}  // namespace
