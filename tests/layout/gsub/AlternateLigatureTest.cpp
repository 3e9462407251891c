/*
 * Checks how alternate and ligature subtables are read from font bytes, expanded from classes,
 * written back, and used to name and classify glyphs. Each test adds a lookup through the fixture,
 * fills its first subtable by hand or from bytes, and mostly compares the resulting items as text
 * lines. Where fontTools takes part, it builds the input or decodes the written output, so reader
 * and writer are held against a separate implementation. The ligature tests also follow items into
 * the flat list and into the calculated glyph types, which depend on the types of the component
 * glyphs.
 */
#include <gtest/gtest.h>

#include "fontdata/ByteReader.h"
#include "fontdata/NumericLists.h"
#include "layout/featureset/naming/GlyphNameData.h"
#include "layout/gsub/AlternateSubstitution.h"
#include "layout/gsub/LigatureSubstitution.h"
#include "layout/gsub/SubstitutionTestSupport.h"
#include "support/ScopedUnicodeData.h"

namespace qm::test {
namespace {

// The expected order of sorted ligatures agrees with this glyph list, where f stands before i and
// i before l; reordering the names can change what the tests below must expect.
class AlternateLigatureTest : public SubstitutionFixture {
protected:
    AlternateLigatureTest()
        : SubstitutionFixture({".notdef", "a", "b", "f", "i", "l", "a.alt1", "a.alt2", "a.alt3",
                               "b.alt", "f_i", "f_l", "f_f", "f_f_i", "x", "acute"}) {}
    // The cast is unchecked, so TSub must be the subtable type that belongs to the lookup passed
    // in.
    template <typename TSub>
    TSub* SubOf(TAbstractFeatureSetLookup* aLookup, qsizetype aIndex = 0) {
        return static_cast<TSub*>(aLookup->SubTables()[aIndex]);
    }
    // Ligature entries as "components -> ligature".
    static QStringList FlatLines(const TFlatItemListLigature& aList) {
        QStringList lines;
        for (const TFlatListItemLigature& entry : aList) {
            QStringList names;
            for (const TGlyphContainer* glyph : entry.Components)
                names << glyph->Name();
            lines << names.join(u' ') + QStringLiteral(" -> ") + entry.Ligature->Name();
        }
        return lines;
    }
};

TEST_F(AlternateLigatureTest, FontToolsAlternatesSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    auto* lookup = AddLookup<TGSUBAlternateLookup>();
    const QJsonObject mapping{{"a", QJsonArray{"a.alt1", "a.alt2", "a.alt3"}},
                              {"b", QJsonArray{"b.alt"}}};
    Read(lookup->SubTables()[0], Build("alternate", mapping)["hex"].toString());
    EXPECT_EQ(ItemLines(SubOf<TGSUBAlternateLookupSub>(lookup)->Items()),
              (QStringList{"a -> a.alt1 a.alt2 a.alt3", "b -> b.alt"}));
    // Comparing JSON objects ignores the order of the keys, but the order inside each array
    // counts: an alternate is chosen by its position.
    EXPECT_EQ(
        Decode("alternate", {Written(lookup->SubTables()[0])})[0].toObject()["mapping"].toObject(),
        mapping);
}

TEST_F(AlternateLigatureTest, AlternateClassItemsAreWrittenOncePerGlyph) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    auto* lookup = AddLookup<TGSUBAlternateLookup>();
    auto* sub = SubOf<TGSUBAlternateLookupSub>(lookup);
    // Both items cover b. The first has two output classes, which together offer three alternates:
    // a.alt1, a.alt2 and x.
    AddItem(sub, {{"a", "b"}}, {{"a.alt1", "a.alt2"}, {"x"}});
    AddItem(sub, {{"b"}}, {{"b.alt"}});
    // The count is taken per input glyph before repeats are dropped: a and b from the first item
    // plus b from the second make 3.
    EXPECT_EQ(sub->FullItemCount(), 3);
    // Only two glyphs are written, because the first item that covers b wins and b.alt never
    // reaches the font.
    EXPECT_EQ(Decode("alternate", {Written(sub)})[0].toObject()["mapping"].toObject(),
              (QJsonObject{{"a", QJsonArray{"a.alt1", "a.alt2", "x"}},
                           {"b", QJsonArray{"a.alt1", "a.alt2", "x"}}}));
    // Breaking splits the input class only. Each new item keeps the whole output classes, and the
    // second b item stays behind them, so the order that decides which one wins is unchanged.
    sub->BreakItem(0);
    EXPECT_EQ(ItemLines(sub->Items()),
              (QStringList{"a -> [a.alt1 a.alt2] x", "b -> [a.alt1 a.alt2] x", "b -> b.alt"}));
}

TEST_F(AlternateLigatureTest, FontToolsLigaturesSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    auto* lookup = AddLookup<TGSUBLigatureLookup>();
    const QJsonArray mapping{
        QJsonArray{QJsonArray{"f", "i"}, "f_i"}, QJsonArray{QJsonArray{"f", "f", "i"}, "f_f_i"},
        QJsonArray{QJsonArray{"f", "l"}, "f_l"}, QJsonArray{QJsonArray{"f", "f"}, "f_f"},
        QJsonArray{QJsonArray{"a", "acute"}, "x"}};
    Read(lookup->SubTables()[0], Build("ligature", mapping)["hex"].toString());
    auto* sub = SubOf<TGSUBLigatureLookupSub>(lookup);
    // The mapping above is deliberately unsorted. Entries come out grouped by first glyph, then
    // longest first, so that f f i is tried before f f could consume its first two glyphs.
    EXPECT_EQ(ItemLines(sub->Items()), (QStringList{"a acute -> x", "f f i -> f_f_i", "f f -> f_f",
                                                    "f i -> f_i", "f l -> f_l"}));
    // The longest ligature, f f i, needs three glyphs of context.
    EXPECT_EQ(sub->GetMaxContext(), 3);
    const QJsonArray decoded =
        Decode("ligature", {Written(sub)})[0].toObject()["mapping"].toArray();
    // Each LigatureSet in stored order: the longest first, as after sorting.
    EXPECT_EQ(decoded, (QJsonArray{QJsonArray{QJsonArray{"a", "acute"}, "x"},
                                   QJsonArray{QJsonArray{"f", "f", "i"}, "f_f_i"},
                                   QJsonArray{QJsonArray{"f", "f"}, "f_f"},
                                   QJsonArray{QJsonArray{"f", "i"}, "f_i"},
                                   QJsonArray{QJsonArray{"f", "l"}, "f_l"}}));
}

TEST_F(AlternateLigatureTest, LigatureClassesMapCombinationsToOutputs) {
    auto* lookup = AddLookup<TGSUBLigatureLookup>();
    auto* sub = SubOf<TGSUBLigatureLookupSub>(lookup);
    // Two combinations, f i and f l, meet two, one and three outputs. Only an output class with as
    // many glyphs as there are combinations is paired by position; with one or three outputs both
    // combinations take the first glyph, f_i.
    const struct {
        QStringList Output;
        QStringList Flat;
    } cases[] = {
        {{"f_i", "f_l"}, {"f i -> f_i", "f l -> f_l"}},
        {{"f_i"}, {"f i -> f_i", "f l -> f_i"}},
        {{"f_i", "f_l", "x"}, {"f i -> f_i", "f l -> f_i"}},
    };
    for (const auto& c : cases) {
        // The subtable is shared by the cases and the save step below changes its items, so each
        // case starts from an empty list.
        sub->Items().Clear();
        AddItem(sub, {{"f"}, {"i", "l"}}, {c.Output});
        TFlatItemListLigature flat;
        sub->BuildFlatList(flat);
        EXPECT_EQ(FlatLines(flat), c.Flat) << c.Output.join(' ').toStdString();
        // Preparing for the font replaces the class item by one item per combination, which must
        // give the same lines as the flat list did.
        sub->PrepareForFontSave();
        QStringList broken;
        for (const QString& line : c.Flat)
            broken << line;
        EXPECT_EQ(ItemLines(sub->Items()), broken);
    }
}

// A ligature set applies the first ligature of a sequence: a later item that
// makes the same sequence again, alone or as one combination of its classes,
// is left out; the others keep their order.
TEST_F(AlternateLigatureTest, LaterRepeatsOfASequenceAreLeftOut) {
    auto* lookup = AddLookup<TGSUBLigatureLookup>();
    auto* sub = SubOf<TGSUBLigatureLookupSub>(lookup);
    AddItem(sub, {{"f"}, {"i", "l"}}, {{"f_i", "f_l"}});
    AddItem(sub, {{"f"}, {"i"}}, {{"x"}});
    AddItem(sub, {{"f"}, {"f"}, {"i"}}, {{"f_f_i"}});
    // Only half of this item is a repeat: f l was made by the first item, while f f is new and
    // goes to x.
    AddItem(sub, {{"f"}, {"l", "f"}}, {{"x"}});
    AddItem(sub, {{"f"}, {"f"}, {"i"}}, {{"x"}});
    TFlatItemListLigature flat;
    sub->BuildFlatList(flat);
    // The flat list is not sorted. The three-glyph ligature stays third, where its item was added,
    // and neither f i nor f f i takes the later output x.
    EXPECT_EQ(FlatLines(flat),
              (QStringList{"f i -> f_i", "f l -> f_l", "f f i -> f_f_i", "f f -> x"}));
}

TEST_F(AlternateLigatureTest, LigatureNamesAndCalculatedTypes) {
    auto* lookup = AddLookup<TGSUBLigatureLookup>();
    auto* sub = SubOf<TGSUBLigatureLookupSub>(lookup);
    AddItem(sub, {{"f"}, {"i"}}, {{"f_i"}});
    AddItem(sub, {{"a"}, {"acute"}}, {{"x"}});
    TGlyphNameData data(Glyph("f_i"));
    EXPECT_TRUE(sub->GetSuggestedGlyphNameInfo(data));
    // The item that makes x adds nothing here, since the data asks about f_i. The count is
    // asserted because Items(0) is read next.
    ASSERT_EQ(data.Count(), 1);
    EXPECT_FALSE(data.Items(0)->Single());
    EXPECT_EQ(data.Items(0)->Glyphs(), (std::vector<TGlyphContainer*>{Glyph("f"), Glyph("i")}));

    // The component types are set by hand and must be in place before MarkGlyphFlags, which judges
    // a ligature by them: two bases give a ligature of 2 components, while a base with a mark
    // leaves x a base.
    for (const char* base : {"f", "i", "a"})
        Glyph(base)->SetOTTypeCalc(gotBase);
    Glyph("acute")->SetOTTypeCalc(gotMark);
    sub->MarkGlyphFlags();
    EXPECT_EQ(Glyph("f_i")->OTTypeCalc(), gotLigature);
    EXPECT_EQ(Glyph("f_i")->LigaCompCountCalc(), 2);
    EXPECT_EQ(Glyph("x")->OTTypeCalc(), gotBase) << "a base with a mark";
}

// The feature set's pass over the font starts each glyph's calculated type
// and component count afresh, from its code point, before the lookups raise
// them: a ligature made shorter is counted anew.
TEST_F(AlternateLigatureTest, FeatureSetMarksGlyphsFromFreshCalculatedTypes) {
    // The records cover just the three code points assigned below. The object has to stay in scope
    // for both marking passes, because each derives the types from the code points again.
    const TScopedUnicodeData unicode(
        "0066;LATIN SMALL LETTER F;Ll;0;L;;;;;N;;;0046;;0046\n"
        "0069;LATIN SMALL LETTER I;Ll;0;L;;;;;N;;;0049;;0049\n"
        "0301;COMBINING ACUTE ACCENT;Mn;230;NSM;;;;;N;;;;;\n",
        "");
    for (const auto& [name, codepoint] : {std::pair{"f", 0x66}, {"i", 0x69}, {"acute", 0x301}}) {
        TIntegerList codepoints;
        codepoints.Add(codepoint);
        fFont.AddCharacters(codepoints, fFont.GlyphIndexByName(name));
    }
    auto* longer = AddLookup<TGSUBLigatureLookup>();
    // f_i is made from three glyphs here despite its name, so the count of 3 can only come from
    // the item's components.
    AddItem(longer->SubTables()[0], {{"f"}, {"f"}, {"i"}}, {{"f_i"}});
    Set().AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("liga"), false,
                             longer);
    Set().MarkGlyphFlags(true);
    EXPECT_EQ(Glyph("acute")->OTTypeCalc(), gotMark);
    EXPECT_EQ(Glyph("f")->OTTypeCalc(), gotBase);
    EXPECT_EQ(Glyph("f_i")->OTTypeCalc(), gotLigature);
    EXPECT_EQ(Glyph("f_i")->LigaCompCountCalc(), 3);

    auto* shorter = AddLookup<TGSUBLigatureLookup>();
    AddItem(shorter->SubTables()[0], {{"f"}, {"i"}}, {{"f_i"}});
    // The longer lookup has to go before the second pass, or its three components would still
    // count. The pointer must not be used after this call.
    Set().DeleteLookup(longer);
    Set().AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("liga"), false,
                             shorter);
    Set().MarkGlyphFlags(true);
    // A pass that only raised the old value would leave 3 here.
    EXPECT_EQ(Glyph("f_i")->LigaCompCountCalc(), 2);
}

TEST_F(AlternateLigatureTest, ReadingErrorsStopTheSubTable) {
    auto* lookup = AddLookup<TGSUBLigatureLookup>();
    auto* alternates = AddLookup<TGSUBAlternateLookup>();
    // The same ligature subtable takes two bad tables in turn, so a failed read must leave it able
    // to start another. The alternate subtable gets the same bytes as the first case.
    for (const auto& [sub, table] :
         {std::pair{lookup->SubTables()[0], "00020006000000010000"},
          std::pair{lookup->SubTables()[0], "0001000a0002000e000e000100010001"},
          std::pair{alternates->SubTables()[0], "00020006000000010000"}}) {
        const QByteArray stream(QByteArray::fromHex(table));
        EXPECT_THROW(sub->LoadFromFontBytes(TByteReader(stream)), Exception) << table;
    }
}

}  // namespace
}  // namespace qm::test
