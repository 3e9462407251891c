/*
 * Checks the OpenType registries for scripts, features, languages and positioning value formats:
 * conversions between tags and names, membership tests, and the editable feature list. Most
 * expectations are literal values, while the script tags are also compared with those of
 * fontTools, run as a Python process. Two tests walk the feature and language tables row by row,
 * so a changed row is checked against the lookup functions or the sort order. Tags appear both as
 * four characters and as a 32-bit signature whose lowest byte is the first character.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontdata/registries/OpenTypeLanguages.h"
#include "fontdata/registries/OpenTypeLookupTypes.h"
#include "fontdata/registries/OpenTypeScripts.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// The script prints one line for each script, the name, a semicolon and its tags with commas
// between. The loop then splits that line and compares the tag of the same name.
TEST(OpenTypeRegistries, ScriptTagsAgreeWithFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Every script of the Unicode data the program carries, with fontTools' tags.
    const test::ProcessResult py = test::RunPython(QStringLiteral(
        "import re\n"
        "from fontTools.unicodedata import ot_tags_from_script\n"
        "from fontTools.unicodedata.Scripts import NAMES\n"
        "names = set(re.findall(r'; (\\w+) #', open('/usr/share/unicode/Scripts.txt').read()))\n"
        "codes = {v: k for k, v in NAMES.items()}\n"
        "for n in sorted(names): print(n + ';' + ','.join(ot_tags_from_script(codes[n])))\n"));
    ASSERT_EQ(py.ExitCode, 0) << py.StdErr.constData();
    const QStringList lines =
        QString::fromUtf8(py.StdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Without a lower limit, an empty or badly parsed script list would let the loop below run
    // zero times and the test pass.
    ASSERT_GT(lines.size(), 150);
    for (const QString& line : lines) {
        const QString name = line.section(QLatin1Char(';'), 0, 0);
        const QStringList tags = line.section(QLatin1Char(';'), 1).split(QLatin1Char(','));
        const TOpenTypeScriptTag tag = ScriptNameToTag(name);
        // These two names have no script of their own, so they map to a kind value and not to a
        // tag that could be compared.
        if (name == QLatin1String("Common") || name == QLatin1String("Inherited")) {
            EXPECT_TRUE(IsCommonScriptKind(tag)) << name.toStdString();
            continue;
        }
        // Oriya keeps its first-version tag (see ScriptNameToTag).
        const QString expected = name == QLatin1String("Oriya") ? tags.last() : tags.first();
        // Both sides are compared at the full four characters, so an expected tag that is shorter
        // is filled up with blanks.
        EXPECT_EQ(tag.ToString(), expected.leftJustified(4, QLatin1Char(' ')))
            << name.toStdString();
    }
}

TEST(OpenTypeRegistries, ScriptRegistry) {
    EXPECT_EQ(ScriptNameToTag(QStringLiteral("Devanagari")), TOpenTypeScriptTag("dev2"));
    EXPECT_EQ(ScriptNameToTag(QStringLiteral("Latin")), TOpenTypeScriptTag("latn"));
    EXPECT_EQ(ScriptNameToTag(QStringLiteral("Oriya")), TOpenTypeScriptTag("orya"));
    // Kinds such as common and none share the signature field with real tags, which is why they
    // are compared as numbers here.
    EXPECT_EQ(ScriptNameToTag(QStringLiteral("Common")).Signature, kScriptKindCommon);
    EXPECT_EQ(ScriptNameToTag(QStringLiteral("Klingon")).Signature, kScriptKindNone);
    EXPECT_EQ(ScriptNameToTag(QStringLiteral("Miao")), TOpenTypeScriptTag("plrd"));
    EXPECT_EQ(ScriptTagToName("nko "), QStringLiteral("N'Ko"));
    EXPECT_EQ(ScriptTagToName("xxxx"), QStringLiteral("Unknown"));
    EXPECT_EQ(ScriptTagToStr("nko "), QStringLiteral("nko"));
    EXPECT_TRUE(IsKnownScriptTag("DFLT"));
    EXPECT_TRUE(IsKnownScriptTag("math"));
    EXPECT_TRUE(IsKnownScriptTag("bng2"));
    // Tags are case-sensitive: "latn" is a script, "Latn" is not.
    EXPECT_FALSE(IsKnownScriptTag("Latn"));
    EXPECT_EQ(ScriptTagToV2("telu"), TOpenTypeScriptTag("tel2"));
    // A script without a second-version tag comes back unchanged, so callers can convert any tag
    // without asking first.
    EXPECT_EQ(ScriptTagToV2("latn"), TOpenTypeScriptTag("latn"));
    int kana = 0;
    for (int i = 0; i < OpenTypeScriptCount; ++i)
        kana += OpenTypeScripts[i].Tag == TOpenTypeScriptTag("kana");
    // Two rows carry the tag "kana", so a tag alone does not identify a row of the table.
    EXPECT_EQ(kana, 2);
    EXPECT_TRUE(ScriptNeedsComplexShaping("dev2"));
    EXPECT_FALSE(ScriptNeedsComplexShaping("latn"));
    EXPECT_TRUE(IsRightToLeftScript("nko "));
    // Direction 0 accepts Latin and refuses Arabic, while 1 and 2 both accept Arabic.
    EXPECT_TRUE(ScriptMatchesDirection("latn", 0));
    EXPECT_FALSE(ScriptMatchesDirection("arab", 0));
    EXPECT_TRUE(ScriptMatchesDirection("arab", 1));
    EXPECT_TRUE(ScriptMatchesDirection("arab", 2));
}

// Combining works like a running summary of a text: a real script wins over common, inherited or
// none, and two different real scripts give mixed. Between the weaker kinds, inherited replaces
// none and common stays ahead of inherited.
TEST(OpenTypeRegistries, CombineScriptKinds) {
    const TOpenTypeScriptTag none(kScriptKindNone), common(kScriptKindCommon),
        inherited(kScriptKindInherited);
    EXPECT_EQ(CombineScriptKind("latn", "cyrl").Signature, kScriptKindMixed);
    EXPECT_EQ(CombineScriptKind("latn", common), TOpenTypeScriptTag("latn"));
    EXPECT_EQ(CombineScriptKind(inherited, "arab"), TOpenTypeScriptTag("arab"));
    EXPECT_EQ(CombineScriptKind(none, inherited), inherited);
    EXPECT_EQ(CombineScriptKind(common, inherited), common);
    EXPECT_EQ(CombineScriptKind("latn", "latn"), TOpenTypeScriptTag("latn"));
    // None counts as a common kind too, so this test alone does not tell "nothing seen yet" from
    // "common characters".
    EXPECT_TRUE(IsCommonScriptKind(none));
    EXPECT_FALSE(IsCommonScriptKind("latn"));
}

TEST(OpenTypeRegistries, TagText) {
    TOpenTypeTag tag;
    // Short text is filled with blanks to four characters. Five characters, empty text, blanks
    // alone and characters outside ASCII are refused.
    EXPECT_TRUE(StrToTag(QStringLiteral("ab"), tag));
    EXPECT_EQ(tag.Tag(), QByteArray("ab  "));
    EXPECT_FALSE(StrToTag(QStringLiteral("abcde"), tag));
    EXPECT_FALSE(StrToTag(QString(), tag));
    EXPECT_FALSE(StrToTag(QStringLiteral("  "), tag));
    EXPECT_FALSE(StrToTag(QStringLiteral("a\u00E9"), tag));
    // The characters l, a, t, n are 6C, 61, 74, 6E; with the first one in the lowest byte this
    // reads 0x6E74616C.
    EXPECT_EQ(TOpenTypeTag("latn").Signature, 0x6E74616Cu);
}

TEST(OpenTypeRegistries, FeatureRegistry) {
    EXPECT_EQ(OpenTypeFeatureCount, 250);
    EXPECT_TRUE(FeatureTagToDisplayName("zhcn").endsWith(QLatin1String(" (Deprecated)")));
    EXPECT_EQ(FeatureTagToDisplayName("abcd"), QStringLiteral("Unknown_abcd"));
    // Read from the lowest byte, the signature is 61 62 0A 7F: "a", "b" and two control
    // characters, which show up as underscores.
    EXPECT_EQ(FeatureTagToDisplayName(TOpenTypeFeatureTagRec(0x7F0A6261u)),
              QStringLiteral("Unknown_ab__"));
    EXPECT_EQ(FeatureTagToDisplayName("liga"), QStringLiteral("Standard Ligatures"));
    EXPECT_EQ(FeatureTagToIdentifier("liga"), QStringLiteral("StandardLigatures"));
    EXPECT_EQ(FeatureTagToIdentifier("vrot"), QStringLiteral("Vrot_Deprecated"));
    // The blanks that fill "ab" to four characters do not reach the identifier, in contrast to the
    // underscores for control characters above.
    EXPECT_EQ(FeatureTagToIdentifier("ab"), QStringLiteral("Unknown_ab"));
    EXPECT_TRUE(IsDeprecatedFeature("trak"));
    EXPECT_FALSE(IsDeprecatedFeature("kern"));
    EXPECT_FALSE(IsDeprecatedFeature("abcd"));
    EXPECT_TRUE(IsKnownFeature("cv99"));
    // The numbered families have limits: ss21 is already outside the registry, while cv99 is still
    // inside.
    EXPECT_FALSE(IsKnownFeature("ss21"));
    EXPECT_EQ(TOpenTypeFeatureTagRec("size").FeatureParamGroup(), fpgOpticalSize);
    EXPECT_EQ(TOpenTypeFeatureTagRec("ss07").FeatureParamGroup(), fpgStylisticSet);
    EXPECT_EQ(TOpenTypeFeatureTagRec("cv12").FeatureParamGroup(), fpgCharacterVariants);
    EXPECT_EQ(TOpenTypeFeatureTagRec("liga").FeatureParamGroup(), fpgUndefined);
    // The index is the number at the end of a numbered tag, so cv12 gives 12; a tag without a
    // number gives -1.
    EXPECT_EQ(TOpenTypeFeatureTagRec("ss01").TagIndex(), 1);
    EXPECT_EQ(TOpenTypeFeatureTagRec("cv12").TagIndex(), 12);
    EXPECT_EQ(TOpenTypeFeatureTagRec("liga").TagIndex(), -1);
}

// Every tag of the registry answers with the first row that has it, and the
// tags right beside a known one are unknown unless listed themselves.
TEST(OpenTypeRegistries, EveryFeatureRowIsFoundByItsTag) {
    QSet<uint32_t> known;
    for (int i = 0; i < OpenTypeFeatureCount; ++i) {
        const TOpenTypeFeatureDesc& row = OpenTypeFeatures[i];
        // Lookups answer with the first row of a tag, so a later row with the same tag would be
        // compared with the wrong name.
        if (known.contains(row.Feature.Signature)) continue;
        known.insert(row.Feature.Signature);
        QString identifier = QString::fromLatin1(row.ShortName);
        if (row.Deprecated) identifier += QLatin1String("_Deprecated");
        EXPECT_EQ(FeatureTagToIdentifier(row.Feature), identifier) << row.ShortName;
        // The display name may go on after the description, as with the " (Deprecated)" suffix, so
        // just its beginning is compared.
        EXPECT_TRUE(FeatureTagToDisplayName(row.Feature).startsWith(QLatin1String(row.Description)))
            << row.ShortName;
        EXPECT_EQ(IsDeprecatedFeature(row.Feature), row.Deprecated) << row.ShortName;
    }
    // Adding or subtracting 1 usually changes just the first character, for example "liga" to
    // "kiga" or "miga". A search that settled for the nearest row and did not compare the tag
    // would fail here.
    for (uint32_t signature : known)
        for (uint32_t beside : {signature - 1, signature + 1})
            EXPECT_EQ(IsKnownFeature(TOpenTypeFeatureTagRec(beside)), known.contains(beside))
                << std::hex << beside;
    // The lowest and highest signatures lead a search to the two ends of the table, where a step
    // too far would leave it.
    EXPECT_FALSE(IsKnownFeature(TOpenTypeFeatureTagRec(0u)));
    EXPECT_FALSE(IsKnownFeature(TOpenTypeFeatureTagRec(0xFFFFFFFFu)));
}

TEST(OpenTypeRegistries, FeatureLists) {
    TOpenTypeFeatureTagRecList list;
    list.AddDefaultFeatures();
    EXPECT_EQ(list.Count(), 32);
    // Adding the defaults again changes nothing, because features already in the list are not
    // added twice.
    list.AddDefaultFeatures();
    EXPECT_EQ(list.Count(), 32);
    EXPECT_EQ(list.Items(0), TOpenTypeFeatureTagRec("abvf"));
    // "kern" belongs to the defaults, so it is refused as a duplicate. A text longer than four
    // characters is refused as well.
    EXPECT_FALSE(list.AddFeature(TOpenTypeFeatureTagRec("kern")));
    EXPECT_TRUE(list.AddFeature(QStringLiteral("smcp")));
    EXPECT_FALSE(list.AddFeature(QStringLiteral("toolong")));
    EXPECT_TRUE(list.RemoveFeature("smcp"));
    EXPECT_FALSE(list.RemoveFeature("smcp"));

    TOpenTypeFeatureTagRecList kern;
    kern.AddKernFeature();
    EXPECT_EQ(kern.SaveToString(), QStringLiteral("kern,palt"));
    TOpenTypeFeatureTagRecList copy;
    copy.Assign(list);
    copy.DoExclude(kern);
    // Both "kern" and "palt" are among the 32 defaults, so excluding them leaves 30 and including
    // them restores 32.
    EXPECT_EQ(copy.Count(), 30);
    copy.DoInclude(kern);
    EXPECT_EQ(copy.Count(), 32);

    TOpenTypeFeatureTagRecList all;
    all.AddAllKnownFeatures();
    EXPECT_EQ(all.Count(), 250);

    TOpenTypeFeatureTagRecList loaded;
    loaded.LoadFromString(QStringLiteral("liga,\"nko \",KERN,liga,toolong,\"\""));
    // Loading drops "toolong" and the empty quoted item but keeps the second "liga": duplicates
    // are refused when adding, not when loading.
    ASSERT_EQ(loaded.Count(), 4);
    EXPECT_EQ(loaded.Items(1), TOpenTypeFeatureTagRec("nko "));
    // A tag that contains a blank is written in quotes, so that the blank survives the next load.
    EXPECT_EQ(loaded.SaveToString(), QStringLiteral("liga,\"nko \",KERN,liga"));
    loaded.SortByTag();
    // The order follows the characters, with capitals before small letters. By signature, "nko "
    // (0x206F6B6E) would come before "KERN" (0x4E52454B).
    EXPECT_EQ(loaded.SaveToString(), QStringLiteral("KERN,liga,liga,\"nko \""));
}

TEST(OpenTypeRegistries, LanguageRegistry) {
    // Signature 0 stands for the default language and has a name and a text of its own.
    EXPECT_EQ(LanguageTagToStr(TOpenTypeLanguageTag(0u)), QStringLiteral("DFLT"));
    EXPECT_EQ(LanguageTagToName(TOpenTypeLanguageTag(0u)), QStringLiteral("Default"));
    EXPECT_EQ(LanguageTagToName("ENG "), QStringLiteral("English"));
    EXPECT_EQ(LanguageTagToName("QQQ "), QStringLiteral("Unknown"));
    EXPECT_EQ(LanguageTagToStr("ENG "), QStringLiteral("ENG"));
    EXPECT_TRUE(IsKnownLanguageTag("DEU "));
    EXPECT_FALSE(IsKnownLanguageTag("deu "));
    TOpenTypeLanguageTag fixed;
    // The result is true just when changing the case turned an unknown tag into a known one. A tag
    // that is already right and one that stays unknown both give false.
    EXPECT_TRUE(TryFixLanguageTagCase("eng ", fixed));
    EXPECT_EQ(fixed, TOpenTypeLanguageTag("ENG "));
    EXPECT_FALSE(TryFixLanguageTagCase("ENG ", fixed));
    EXPECT_FALSE(TryFixLanguageTagCase("qqq ", fixed));
    EXPECT_EQ(LanguageTagToName("BMB "), QStringLiteral("Bambara (Bamanankan)"));
    // The identifier is stored as UTF-16 and leaves out the blank and the parentheses of the name.
    // Row 62 is addressed by number, so inserting a language before it moves this expectation.
    EXPECT_EQ(QString::fromUtf16(OpenTypeLanguages[62].Identifier),
              QStringLiteral("BambaraBamanankan"));
    // Strictly rising tags mean that the table is sorted and also that no tag occurs twice.
    for (int i = 1; i < OpenTypeLanguageCount; ++i) {
        EXPECT_LT(OpenTypeLanguages[i - 1].Tag.Tag(), OpenTypeLanguages[i].Tag.Tag()) << i;
    }
}

TEST(OpenTypeRegistries, GposValueFormats) {
    // 0x05 has bits 0 and 2 set, which name the first and the third field of a value record.
    EXPECT_EQ(ValueFormatToString(0x05), QStringLiteral("[XPlacement,XAdvance]"));
    EXPECT_EQ(ValueFormatToString(0), QStringLiteral("[]"));
    // Just the low eight bits name fields; a ninth bit changes nothing in the text.
    EXPECT_EQ(ValueFormatToString(0x1FF), ValueFormatToString(0xFF));
    // Each set bit among the low eight stands for a 16-bit field, so four bits make 8 bytes and
    // the high byte adds none.
    EXPECT_EQ(ValueFormatSize(0x0F), 8);
    EXPECT_EQ(ValueFormatSize(0xFF00), 0);
}

}  // namespace
}  // namespace qm
