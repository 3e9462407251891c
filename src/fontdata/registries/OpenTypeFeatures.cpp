/*
 * Holds the registry of OpenType layout features and uses it to turn a feature tag into a display
 * name or an identifier and to tell whether the tag is known or deprecated; a second, shorter
 * table marks the default features. Registry lookups go through FindFeatureRow, which searches an
 * index built once from the table on first use. The rest implements an ordered list of feature
 * tags, filled from the registry, from single tags, from another list or from comma-separated
 * text. AddFeature refuses duplicates there, while LoadFromString and Assign fill the list without
 * that check.
 */
#include "fontdata/registries/OpenTypeFeatures.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "rtl/StrUtils.h"
#include "rtl/StringList.h"

namespace qm {

// A row gives the deprecated flag, the text for display, the same text written as an identifier,
// and the tag. Rows need not be in tag order, since lookups use a sorted index: "c2pc" comes after
// "cv99" here. The position still matters in two ways: it is the row number that FindFeatureRow
// returns, and it is the order in which AddAllKnownFeatures and AddDefaultFeatures append tags.
// Both texts are read as Latin-1, so other characters cannot be used in them.
const TOpenTypeFeatureDesc OpenTypeFeatures[] = {
    {false, "Access All Alternates", "AccessAllAlternates", "aalt"},
    {false, "Above-base Forms", "AboveBaseForms", "abvf"},
    {false, "Above-base Mark Positioning", "AboveBaseMarkPositioning", "abvm"},
    {false, "Above-base Substitutions", "AboveBaseSubstitutions", "abvs"},
    {false, "Alternative Fractions", "AlternativeFractions", "afrc"},
    {false, "Akhand", "Akhand", "akhn"},
    {false, "Below-base Forms", "BelowBaseForms", "blwf"},
    {false, "Below-base Mark Positioning", "BelowBaseMarkPositioning", "blwm"},
    {false, "Below-base Substitutions", "BelowBaseSubstitutions", "blws"},
    {false, "Contextual Alternates", "ContextualAlternates", "calt"},
    {false, "Case-Sensitive Forms", "CaseSensitiveForms", "case"},
    {false, "Glyph Composition / Decomposition", "GlyphCompositionDecomposition", "ccmp"},
    {false, "Conjunct Form After Ro", "ConjunctFormAfterRo", "cfar"},
    {false, "Contextual Half-width Spacing", "ContextualHalfWidthSpacing", "chws"},
    {false, "Conjunct Forms", "ConjunctForms", "cjct"},
    {false, "Contextual Ligatures", "ContextualLigatures", "clig"},
    {false, "Centered CJK Punctuation", "CenteredCJKPunctuation", "cpct"},
    {false, "Capital Spacing", "CapitalSpacing", "cpsp"},
    {false, "Contextual Swash", "ContextualSwash", "cswh"},
    {false, "Cursive Positioning", "CursivePositioning", "curs"},
    {false, "Character Variant 1", "CharacterVariant1", "cv01"},
    {false, "Character Variant 2", "CharacterVariant2", "cv02"},
    {false, "Character Variant 3", "CharacterVariant3", "cv03"},
    {false, "Character Variant 4", "CharacterVariant4", "cv04"},
    {false, "Character Variant 5", "CharacterVariant5", "cv05"},
    {false, "Character Variant 6", "CharacterVariant6", "cv06"},
    {false, "Character Variant 7", "CharacterVariant7", "cv07"},
    {false, "Character Variant 8", "CharacterVariant8", "cv08"},
    {false, "Character Variant 9", "CharacterVariant9", "cv09"},
    {false, "Character Variant 10", "CharacterVariant10", "cv10"},
    {false, "Character Variant 11", "CharacterVariant11", "cv11"},
    {false, "Character Variant 12", "CharacterVariant12", "cv12"},
    {false, "Character Variant 13", "CharacterVariant13", "cv13"},
    {false, "Character Variant 14", "CharacterVariant14", "cv14"},
    {false, "Character Variant 15", "CharacterVariant15", "cv15"},
    {false, "Character Variant 16", "CharacterVariant16", "cv16"},
    {false, "Character Variant 17", "CharacterVariant17", "cv17"},
    {false, "Character Variant 18", "CharacterVariant18", "cv18"},
    {false, "Character Variant 19", "CharacterVariant19", "cv19"},
    {false, "Character Variant 20", "CharacterVariant20", "cv20"},
    {false, "Character Variant 21", "CharacterVariant21", "cv21"},
    {false, "Character Variant 22", "CharacterVariant22", "cv22"},
    {false, "Character Variant 23", "CharacterVariant23", "cv23"},
    {false, "Character Variant 24", "CharacterVariant24", "cv24"},
    {false, "Character Variant 25", "CharacterVariant25", "cv25"},
    {false, "Character Variant 26", "CharacterVariant26", "cv26"},
    {false, "Character Variant 27", "CharacterVariant27", "cv27"},
    {false, "Character Variant 28", "CharacterVariant28", "cv28"},
    {false, "Character Variant 29", "CharacterVariant29", "cv29"},
    {false, "Character Variant 30", "CharacterVariant30", "cv30"},
    {false, "Character Variant 31", "CharacterVariant31", "cv31"},
    {false, "Character Variant 32", "CharacterVariant32", "cv32"},
    {false, "Character Variant 33", "CharacterVariant33", "cv33"},
    {false, "Character Variant 34", "CharacterVariant34", "cv34"},
    {false, "Character Variant 35", "CharacterVariant35", "cv35"},
    {false, "Character Variant 36", "CharacterVariant36", "cv36"},
    {false, "Character Variant 37", "CharacterVariant37", "cv37"},
    {false, "Character Variant 38", "CharacterVariant38", "cv38"},
    {false, "Character Variant 39", "CharacterVariant39", "cv39"},
    {false, "Character Variant 40", "CharacterVariant40", "cv40"},
    {false, "Character Variant 41", "CharacterVariant41", "cv41"},
    {false, "Character Variant 42", "CharacterVariant42", "cv42"},
    {false, "Character Variant 43", "CharacterVariant43", "cv43"},
    {false, "Character Variant 44", "CharacterVariant44", "cv44"},
    {false, "Character Variant 45", "CharacterVariant45", "cv45"},
    {false, "Character Variant 46", "CharacterVariant46", "cv46"},
    {false, "Character Variant 47", "CharacterVariant47", "cv47"},
    {false, "Character Variant 48", "CharacterVariant48", "cv48"},
    {false, "Character Variant 49", "CharacterVariant49", "cv49"},
    {false, "Character Variant 50", "CharacterVariant50", "cv50"},
    {false, "Character Variant 51", "CharacterVariant51", "cv51"},
    {false, "Character Variant 52", "CharacterVariant52", "cv52"},
    {false, "Character Variant 53", "CharacterVariant53", "cv53"},
    {false, "Character Variant 54", "CharacterVariant54", "cv54"},
    {false, "Character Variant 55", "CharacterVariant55", "cv55"},
    {false, "Character Variant 56", "CharacterVariant56", "cv56"},
    {false, "Character Variant 57", "CharacterVariant57", "cv57"},
    {false, "Character Variant 58", "CharacterVariant58", "cv58"},
    {false, "Character Variant 59", "CharacterVariant59", "cv59"},
    {false, "Character Variant 60", "CharacterVariant60", "cv60"},
    {false, "Character Variant 61", "CharacterVariant61", "cv61"},
    {false, "Character Variant 62", "CharacterVariant62", "cv62"},
    {false, "Character Variant 63", "CharacterVariant63", "cv63"},
    {false, "Character Variant 64", "CharacterVariant64", "cv64"},
    {false, "Character Variant 65", "CharacterVariant65", "cv65"},
    {false, "Character Variant 66", "CharacterVariant66", "cv66"},
    {false, "Character Variant 67", "CharacterVariant67", "cv67"},
    {false, "Character Variant 68", "CharacterVariant68", "cv68"},
    {false, "Character Variant 69", "CharacterVariant69", "cv69"},
    {false, "Character Variant 70", "CharacterVariant70", "cv70"},
    {false, "Character Variant 71", "CharacterVariant71", "cv71"},
    {false, "Character Variant 72", "CharacterVariant72", "cv72"},
    {false, "Character Variant 73", "CharacterVariant73", "cv73"},
    {false, "Character Variant 74", "CharacterVariant74", "cv74"},
    {false, "Character Variant 75", "CharacterVariant75", "cv75"},
    {false, "Character Variant 76", "CharacterVariant76", "cv76"},
    {false, "Character Variant 77", "CharacterVariant77", "cv77"},
    {false, "Character Variant 78", "CharacterVariant78", "cv78"},
    {false, "Character Variant 79", "CharacterVariant79", "cv79"},
    {false, "Character Variant 80", "CharacterVariant80", "cv80"},
    {false, "Character Variant 81", "CharacterVariant81", "cv81"},
    {false, "Character Variant 82", "CharacterVariant82", "cv82"},
    {false, "Character Variant 83", "CharacterVariant83", "cv83"},
    {false, "Character Variant 84", "CharacterVariant84", "cv84"},
    {false, "Character Variant 85", "CharacterVariant85", "cv85"},
    {false, "Character Variant 86", "CharacterVariant86", "cv86"},
    {false, "Character Variant 87", "CharacterVariant87", "cv87"},
    {false, "Character Variant 88", "CharacterVariant88", "cv88"},
    {false, "Character Variant 89", "CharacterVariant89", "cv89"},
    {false, "Character Variant 90", "CharacterVariant90", "cv90"},
    {false, "Character Variant 91", "CharacterVariant91", "cv91"},
    {false, "Character Variant 92", "CharacterVariant92", "cv92"},
    {false, "Character Variant 93", "CharacterVariant93", "cv93"},
    {false, "Character Variant 94", "CharacterVariant94", "cv94"},
    {false, "Character Variant 95", "CharacterVariant95", "cv95"},
    {false, "Character Variant 96", "CharacterVariant96", "cv96"},
    {false, "Character Variant 97", "CharacterVariant97", "cv97"},
    {false, "Character Variant 98", "CharacterVariant98", "cv98"},
    {false, "Character Variant 99", "CharacterVariant99", "cv99"},
    {false, "Petite Capitals From Capitals", "PetiteCapitalsFromCapitals", "c2pc"},
    {false, "Small Capitals From Capitals", "SmallCapitalsFromCapitals", "c2sc"},
    {false, "Distances", "Distances", "dist"},
    {false, "Discretionary Ligatures", "DiscretionaryLigatures", "dlig"},
    {false, "Denominators", "Denominators", "dnom"},
    {false, "Dotless Forms", "DotlessForms", "dtls"},
    {false, "Expert Forms", "ExpertForms", "expt"},
    {false, "Final Glyph on Line Alternates", "FinalGlyphOnLineAlternates", "falt"},
    {false, "Terminal Forms #2", "TerminalForms2", "fin2"},
    {false, "Terminal Forms #3", "TerminalForms3", "fin3"},
    {false, "Terminal Forms", "TerminalForms", "fina"},
    {false, "Flattened accent forms", "FlattenedAccentForms", "flac"},
    {false, "Fractions", "Fractions", "frac"},
    {false, "Full Widths", "FullWidths", "fwid"},
    {false, "Half Forms", "HalfForms", "half"},
    {false, "Halant Forms", "HalantForms", "haln"},
    {false, "Alternate Half Widths", "AlternateHalfWidths", "halt"},
    {false, "Historical Forms", "HistoricalForms", "hist"},
    {false, "Horizontal Kana Alternates", "HorizontalKanaAlternates", "hkna"},
    {false, "Historical Ligatures", "HistoricalLigatures", "hlig"},
    {false, "Hangul", "Hangul", "hngl"},
    {false, "Hojo Kanji Forms (JIS X 0212-1990 Kanji Forms)",
     "HojoKanjiFormsJISX02121990KanjiForms", "hojo"},
    {false, "Half Widths", "HalfWidths", "hwid"},
    {false, "Initial Forms", "InitialForms", "init"},
    {false, "Isolated Forms", "IsolatedForms", "isol"},
    {false, "Italics", "Italics", "ital"},
    {false, "Justification Alternates", "JustificationAlternates", "jalt"},
    {false, "JIS78 Forms", "JIS78Forms", "jp78"},
    {false, "JIS83 Forms", "JIS83Forms", "jp83"},
    {false, "JIS90 Forms", "JIS90Forms", "jp90"},
    {false, "JIS2004 Forms", "JIS2004Forms", "jp04"},
    {false, "Kerning", "Kerning", "kern"},
    {false, "Left Bounds", "LeftBounds", "lfbd"},
    {false, "Standard Ligatures", "StandardLigatures", "liga"},
    {false, "Leading Jamo Forms", "LeadingJamoForms", "ljmo"},
    {false, "Lining Figures", "LiningFigures", "lnum"},
    {false, "Localized Forms", "LocalizedForms", "locl"},
    {false, "Left-to-right alternates", "LeftToRightAlternates", "ltra"},
    {false, "Left-to-right mirrored forms", "LeftToRightMirroredForms", "ltrm"},
    {false, "Mark Positioning", "MarkPositioning", "mark"},
    {false, "Medial Forms #2", "MedialForms2", "med2"},
    {false, "Medial Forms", "MedialForms", "medi"},
    {false, "Mathematical Greek", "MathematicalGreek", "mgrk"},
    {false, "Mark to Mark Positioning", "MarkToMarkPositioning", "mkmk"},
    {false, "Mark Positioning via Substitution", "MarkPositioningViaSubstitution", "mset"},
    {false, "Alternate Annotation Forms", "AlternateAnnotationForms", "nalt"},
    {false, "NLC Kanji Forms", "NLCKanjiForms", "nlck"},
    {false, "Nukta Forms", "NuktaForms", "nukt"},
    {false, "Numerators", "Numerators", "numr"},
    {false, "Oldstyle Figures", "OldstyleFigures", "onum"},
    {false, "Optical Bounds", "OpticalBounds", "opbd"},
    {false, "Ordinals", "Ordinals", "ordn"},
    {false, "Ornaments", "Ornaments", "ornm"},
    {false, "Proportional Alternate Widths", "ProportionalAlternateWidths", "palt"},
    {false, "Petite Capitals", "PetiteCapitals", "pcap"},
    {false, "Proportional Kana", "ProportionalKana", "pkna"},
    {false, "Proportional Figures", "ProportionalFigures", "pnum"},
    {false, "Pre-Base Forms", "PreBaseForms", "pref"},
    {false, "Pre-base Substitutions", "PreBaseSubstitutions", "pres"},
    {false, "Post-base Forms", "PostBaseForms", "pstf"},
    {false, "Post-base Substitutions", "PostBaseSubstitutions", "psts"},
    {false, "Proportional Widths", "ProportionalWidths", "pwid"},
    {false, "Quarter Widths", "QuarterWidths", "qwid"},
    {false, "Randomize", "Randomize", "rand"},
    {false, "Required Contextual Alternates", "RequiredContextualAlternates", "rclt"},
    {false, "Rakar Forms", "RakarForms", "rkrf"},
    {false, "Required Ligatures", "RequiredLigatures", "rlig"},
    {false, "Reph Forms", "RephForms", "rphf"},
    {false, "Right Bounds", "RightBounds", "rtbd"},
    {false, "Right-to-left alternates", "RightToLeftAlternates", "rtla"},
    {false, "Right-to-left mirrored forms", "RightToLeftMirroredForms", "rtlm"},
    {false, "Ruby Notation Forms", "RubyNotationForms", "ruby"},
    {false, "Required Variation Alternates", "RequiredVariationAlternates", "rvrn"},
    {false, "Stylistic Alternates", "StylisticAlternates", "salt"},
    {false, "Scientific Inferiors", "ScientificInferiors", "sinf"},
    {false, "Optical size", "OpticalSize", "size"},
    {false, "Small Capitals", "SmallCapitals", "smcp"},
    {false, "Simplified Forms", "SimplifiedForms", "smpl"},
    {false, "Stylistic Set 1", "StylisticSet1", "ss01"},
    {false, "Stylistic Set 2", "StylisticSet2", "ss02"},
    {false, "Stylistic Set 3", "StylisticSet3", "ss03"},
    {false, "Stylistic Set 4", "StylisticSet4", "ss04"},
    {false, "Stylistic Set 5", "StylisticSet5", "ss05"},
    {false, "Stylistic Set 6", "StylisticSet6", "ss06"},
    {false, "Stylistic Set 7", "StylisticSet7", "ss07"},
    {false, "Stylistic Set 8", "StylisticSet8", "ss08"},
    {false, "Stylistic Set 9", "StylisticSet9", "ss09"},
    {false, "Stylistic Set 10", "StylisticSet10", "ss10"},
    {false, "Stylistic Set 11", "StylisticSet11", "ss11"},
    {false, "Stylistic Set 12", "StylisticSet12", "ss12"},
    {false, "Stylistic Set 13", "StylisticSet13", "ss13"},
    {false, "Stylistic Set 14", "StylisticSet14", "ss14"},
    {false, "Stylistic Set 15", "StylisticSet15", "ss15"},
    {false, "Stylistic Set 16", "StylisticSet16", "ss16"},
    {false, "Stylistic Set 17", "StylisticSet17", "ss17"},
    {false, "Stylistic Set 18", "StylisticSet18", "ss18"},
    {false, "Stylistic Set 19", "StylisticSet19", "ss19"},
    {false, "Stylistic Set 20", "StylisticSet20", "ss20"},
    {false, "Math script style alternates", "MathScriptStyleAlternates", "ssty"},
    {false, "Stretching Glyph Decomposition", "StretchingGlyphDecomposition", "stch"},
    {false, "Subscript", "Subscript", "subs"},
    {false, "Superscript", "Superscript", "sups"},
    {false, "Swash", "Swash", "swsh"},
    {false, "Titling", "Titling", "titl"},
    {false, "Trailing Jamo Forms", "TrailingJamoForms", "tjmo"},
    {false, "Traditional Name Forms", "TraditionalNameForms", "tnam"},
    {false, "Tabular Figures", "TabularFigures", "tnum"},
    {false, "Traditional Forms", "TraditionalForms", "trad"},
    {false, "Third Widths", "ThirdWidths", "twid"},
    {false, "Unicase", "Unicase", "unic"},
    {false, "Alternate Vertical Metrics", "AlternateVerticalMetrics", "valt"},
    {false, "Vattu Variants", "VattuVariants", "vatu"},
    {false, "Vertical Contextual Half-width Spacing", "VerticalContextualHalfWidthSpacing", "vchw"},
    {false, "Vertical Writing", "VerticalWriting", "vert"},
    {false, "Alternate Vertical Half Metrics", "AlternateVerticalHalfMetrics", "vhal"},
    {false, "Vowel Jamo Forms", "VowelJamoForms", "vjmo"},
    {false, "Vertical Kana Alternates", "VerticalKanaAlternates", "vkna"},
    {false, "Vertical Kerning", "VerticalKerning", "vkrn"},
    {false, "Proportional Alternate Vertical Metrics", "ProportionalAlternateVerticalMetrics",
     "vpal"},
    {false, "Vertical Alternates and Rotation", "VerticalAlternatesAndRotation", "vrt2"},
    {false, "Vertical Alternates for Rotation", "VerticalAlternatesForRotation", "vrtr"},
    {false, "Slashed Zero", "SlashedZero", "zero"},
    {true, "Currency", "Currency", "crcy"},
    {true, "Diphthongs", "Diphthongs", "dpng"},
    {true, "Japanese Forms", "JapaneseForms", "jajp"},
    {true, "Korean Forms", "KoreanForms", "kokr"},
    {true, "Vietnamese Forms", "VietnameseForms", "vivn"},
    {true, "Simplified Chinese Forms", "SimplifiedChineseForms", "zhcn"},
    {true, "Traditional Chinese Forms", "TraditionalChineseForms", "zhtw"},
    {true, "Trak", "Trak", "trak"},
    {true, "Vrot", "Vrot", "vrot"},
};
// Derived from the initializer, so a new row is counted without a second edit and the index built
// below covers it.
const int OpenTypeFeatureCount = int(std::size(OpenTypeFeatures));

namespace {

// Only membership counts here: AddDefaultFeatures walks the registry and asks IsDefaultFeature
// about each row, so the order of these tags has no effect on the resulting list. For the same
// reason a tag added here also needs a registry row, or AddDefaultFeatures will not add it.
constexpr const char* kDefaultFeatures[] = {
    "abvf", "abvm", "abvs", "blwm", "blws", "calt", "ccmp", "clig", "cpsp", "curs", "fin2",
    "fin3", "fina", "haln", "init", "isol", "kern", "liga", "ljmo", "locl", "mark", "med2",
    "medi", "mkmk", "opbd", "palt", "pres", "psts", "rlig", "size", "tjmo", "vjmo"};

// The rows by tag, and each row's identifier made once: every feature of a
// font read is named by its tag, twice.
struct TFeatureIndex {
    // Pairs of tag signature and registry row number, sorted by signature for the binary search in
    // FindFeatureRow. The row number travels with the signature, so "calt", row 9 of the registry
    // counted from 0, still leads to 9 wherever sorting moves its pair.
    std::vector<std::pair<uint32_t, int>> ByTag;
    // Stays in registry order and is indexed by row number, not by a position in ByTag. For "calt"
    // that is Identifiers[9], "ContextualAlternates". Sorting this vector along with ByTag would
    // hand out the wrong names.
    std::vector<QString> Identifiers;

    TFeatureIndex() {
        ByTag.reserve(size_t(OpenTypeFeatureCount));
        Identifiers.reserve(size_t(OpenTypeFeatureCount));
        // Both vectors get exactly one entry per row, in step, which is what makes a row number
        // found through ByTag a valid index into Identifiers. Skipping a row in only one of them
        // would break that.
        for (int i = 0; i < OpenTypeFeatureCount; ++i) {
            const TOpenTypeFeatureDesc& row = OpenTypeFeatures[i];
            ByTag.emplace_back(row.Feature.Signature, i);
            QString name = QString::fromLatin1(row.ShortName);
            // The suffix uses an underscore so that the result remains one word: "crcy" becomes
            // "Currency_Deprecated", where FeatureTagToDisplayName gives "Currency (Deprecated)".
            if (row.Deprecated) name += QLatin1String("_Deprecated");
            Identifiers.push_back(std::move(name));
        }
        // Stable: of two rows with one tag the first is found, as a walk would.
        std::stable_sort(ByTag.begin(), ByTag.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
};

const TFeatureIndex& FeatureIndex() {
    // Built on the first call and kept for the rest of the run. C++ guarantees that a local static
    // is constructed once even when several threads arrive together, and nothing changes it
    // afterwards, as callers get a const reference. OpenTypeFeatures must be initialised before
    // that first call, because the tags are copied from it only once.
    static const TFeatureIndex index;
    return index;
}

// The row's place in the registry, -1 for an unknown tag.
int FindFeatureRow(const TOpenTypeFeatureTagRec& aTag) {
    const auto& byTag = FeatureIndex().ByTag;
    // Finds the first pair whose signature is not below the wanted one. This relies on the
    // constructor having sorted by the same comparison of the same number; changing the order in
    // one place means changing it in the other.
    const auto found =
        std::lower_bound(byTag.begin(), byTag.end(), aTag.Signature,
                         [](const std::pair<uint32_t, int>& a, uint32_t b) { return a.first < b; });
    // The search also stops at a position when the tag is absent: at the next higher signature, or
    // at the end. The end test has to come first, since the end iterator must not be dereferenced,
    // and the equality test then rejects a neighbour.
    return found != byTag.end() && found->first == aTag.Signature ? found->second : -1;
}

// The pointer leads into the constant registry, so callers do not own it and it remains valid as
// long as the table does. An unknown tag gives null, which each caller tests for.
const TOpenTypeFeatureDesc* FindFeature(const TOpenTypeFeatureTagRec& aTag) {
    const int row = FindFeatureRow(aTag);
    return row >= 0 ? &OpenTypeFeatures[row] : nullptr;
}

}  // namespace

// Decides by the tag's characters alone, without consulting the registry. "size" must match as a
// whole, whereas the two numbered families are recognised by their first two characters: "ss01"
// gives fpgStylisticSet and "cv12" gives fpgCharacterVariants. A tag such as "kern" falls through
// to fpgUndefined.
TFeatureParamGroup TOpenTypeFeatureTagRec::FeatureParamGroup() const {
    if (*this == TOpenTypeFeatureTagRec("size")) return fpgOpticalSize;
    if (Char(0) == 's' && Char(1) == 's') return fpgStylisticSet;
    if (Char(0) == 'c' && Char(1) == 'v') return fpgCharacterVariants;
    return fpgUndefined;
}

// Reads the last two characters as a decimal number: "ss07" gives 0 * 10 + 7 = 7 and "cv12" gives
// 1 * 10 + 2 = 12. The first two characters are not looked at, so "jp78" gives 78; a caller that
// wants only set or variant numbers has to check FeatureParamGroup as well.
int TOpenTypeFeatureTagRec::TagIndex() const {
    const uint8_t tens = Char(2);
    const uint8_t ones = Char(3);
    // Both characters must be digits, so "fin2" gives -1 because of its "n". The failure value is
    // -1 and not 0 because "00" is a readable number.
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
    return (tens - '0') * 10 + (ones - '0');
}

// For showing to people: a known tag gives the registry's description, with deprecated features
// marked. An unknown tag still gives a non-empty text built from its own characters, so the result
// can be displayed without testing IsKnownFeature first.
QString FeatureTagToDisplayName(const TOpenTypeFeatureTagRec& aTag) {
    if (const TOpenTypeFeatureDesc* row = FindFeature(aTag)) {
        QString name = QString::fromLatin1(row->Description);
        if (row->Deprecated) name += QLatin1String(" (Deprecated)");
        return name;
    }
    QString text = QStringLiteral("Unknown_");
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = aTag.Char(i);
        // Control codes, 0x7F to 0x9F and the no-break space 0xA0 become "_", so that characters
        // without a visible shape do not vanish from the name. An ordinary blank (0x20) is kept,
        // and other bytes become the Latin-1 character of that code. The bytes "a", "b", 0x01, "c"
        // give "Unknown_ab_c".
        text += (c < 0x20 || (c >= 0x7F && c <= 0xA0)) ? QChar(u'_') : QChar(c);
    }
    return text;
}

QString FeatureTagToIdentifier(const TOpenTypeFeatureTagRec& aTag) {
    const int row = FindFeatureRow(aTag);
    // The text was composed when the index was built, so a known tag costs one search and a copy
    // of a QString, which shares its data instead of duplicating the characters.
    if (row >= 0) return FeatureIndex().Identifiers[size_t(row)];
    // Trailing blanks are dropped, so the tag "ab" with two padding blanks gives "Unknown_ab".
    // FeatureTagToDisplayName differs here, as it keeps all four positions.
    return QStringLiteral("Unknown_") + TrimRight(aTag.ToWideString());
}

// Drops the padding of a short tag at either end, and unlike the two functions above adds nothing
// for tags outside the registry.
QString FeatureTagToStr(const TOpenTypeFeatureTagRec& aTag) {
    return Trim(aTag.ToWideString());
}

// An unknown tag gives false too, so false alone does not mean that the feature is registered and
// current; IsKnownFeature settles the first half of that.
bool IsDeprecatedFeature(const TOpenTypeFeatureTagRec& aTag) {
    const TOpenTypeFeatureDesc* row = FindFeature(aTag);
    return row != nullptr && row->Deprecated;
}

// Deprecated features count as known, because their rows are in the same registry.
bool IsKnownFeature(const TOpenTypeFeatureTagRec& aTag) {
    return FindFeature(aTag) != nullptr;
}

// Walks the short default table and builds a tag record from each entry for the comparison,
// stopping at the first match. The registry and its index take no part in this.
bool IsDefaultFeature(const TOpenTypeFeatureTagRec& aTag) {
    return std::any_of(std::begin(kDefaultFeatures), std::end(kDefaultFeatures),
                       [&](const char* tag) { return aTag == TOpenTypeFeatureTagRec(tag); });
}

// --- TOpenTypeFeatureTagRecList ------------------------------------------------------------

bool TOpenTypeFeatureTagRecList::AddFeature(const TOpenTypeFeatureTagRec& aFeatureTag) {
    // A tag that is already present keeps its place, and the false result tells the caller that
    // the list did not change. New tags go to the end, so the list keeps the order of adding until
    // SortByTag is called.
    if (fItems.contains(aFeatureTag)) return false;
    fItems.append(aFeatureTag);
    return true;
}

bool TOpenTypeFeatureTagRecList::AddFeature(const QString& aFeatureTag) {
    TOpenTypeTag tag;
    // The && stops before the add when StrToTag rejects the text, so tag is used only after a
    // successful conversion. False therefore has two meanings: the text is not a tag, or the tag
    // was in the list already.
    return StrToTag(aFeatureTag, tag) && AddFeature(TOpenTypeFeatureTagRec(tag));
}

// Appends in registry order and does not test the flag, so the deprecated features are included,
// after the current ones. Tags already in the list are passed over by AddFeature and stay where
// they are.
void TOpenTypeFeatureTagRecList::AddAllKnownFeatures() {
    for (const TOpenTypeFeatureDesc& row : OpenTypeFeatures)
        AddFeature(row.Feature);
}

// Walks the registry instead of the default table, which gives the tags registry order: "fin2" is
// added before "init", and "jp78" between them is skipped because it is not a default. Whatever
// the list held before remains in front.
void TOpenTypeFeatureTagRecList::AddDefaultFeatures() {
    for (const TOpenTypeFeatureDesc& row : OpenTypeFeatures) {
        if (IsDefaultFeature(row.Feature)) AddFeature(row.Feature);
    }
}

// Adds two tags, not one: "palt" (proportional alternate widths) comes along with "kern". Each is
// checked on its own, so a list that already has "kern" still receives "palt".
void TOpenTypeFeatureTagRecList::AddKernFeature() {
    AddFeature(TOpenTypeFeatureTagRec("kern"));
    AddFeature(TOpenTypeFeatureTagRec("palt"));
}

// Removes every equal entry and not just the first, which matters because LoadFromString can leave
// a tag in the list more than once. The result is false when the tag was not there.
bool TOpenTypeFeatureTagRecList::RemoveFeature(const TOpenTypeFeatureTagRec& aFeatureTag) {
    return fItems.removeAll(aFeatureTag) > 0;
}

// Replaces the contents, where DoInclude merges: the order of aSource is taken over, along with
// any repeated tags in it.
void TOpenTypeFeatureTagRecList::Assign(const TOpenTypeFeatureTagRecList& aSource) {
    fItems = aSource.fItems;
}

// Forms the union in place: "kern, liga" including "liga, calt" becomes "kern, liga, calt".
// Existing tags keep their order, and the new ones follow in the order of aSource.
void TOpenTypeFeatureTagRecList::DoInclude(const TOpenTypeFeatureTagRecList& aSource) {
    for (const TOpenTypeFeatureTagRec& tag : aSource.fItems)
        AddFeature(tag);
}

// Forms the difference in place: "kern, liga" excluding "liga, calt" leaves "kern". Tags of
// aSource that are not in this list have no effect, since the result of RemoveFeature is ignored.
void TOpenTypeFeatureTagRecList::DoExclude(const TOpenTypeFeatureTagRecList& aSource) {
    for (const TOpenTypeFeatureTagRec& tag : aSource.fItems)
        RemoveFeature(tag);
}

// Writes the tags in list order as comma text, the format LoadFromString reads back. The tag text
// is passed on untrimmed, unlike in FeatureTagToStr.
QString TOpenTypeFeatureTagRecList::SaveToString() const {
    TStringList list;
    for (const TOpenTypeFeatureTagRec& tag : fItems)
        list.Add(tag.ToWideString());
    return list.CommaText();
}

// Replaces the list instead of adding to it, because of the Clear at the start. Text that yields
// no tag therefore leaves the list empty, and there is no return value to report it.
void TOpenTypeFeatureTagRecList::LoadFromString(const QString& aString) {
    Clear();
    TStringList list;
    list.SetCommaText(aString);
    for (int i = 0; i < list.Count(); ++i) {
        TOpenTypeTag tag;
        // An item that StrToTag rejects is skipped without an error, and the items after it are
        // still read. Accepted tags are appended directly and not through AddFeature, so the order
        // of the text is kept and "kern,kern" gives two entries.
        if (StrToTag(list[i], tag)) fItems.append(TOpenTypeFeatureTagRec(tag));
    }
}

// Orders the tags by their text, not by the signature number that the registry index sorts on.
// Only this list changes; the registry and its index do not depend on it.
void TOpenTypeFeatureTagRecList::SortByTag() {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const TOpenTypeFeatureTagRec& a, const TOpenTypeFeatureTagRec& b) {
                         // CompareText ignores case, so tags that differ only in case compare as
                         // equal. The stable sort then leaves them in the order they had, which
                         // makes the result repeatable.
                         return CompareText(a.ToWideString(), b.ToWideString()) < 0;
                     });
}

}  // namespace qm
