/*
 * Checks that single glyph substitutions keep their pairs through reading, writing, class folding,
 * name suggestion and usage marking. Each test starts from one lookup with one empty sub-table,
 * fills it from hex or through AddItem, and compares item lines, the flat mapping or the written
 * bytes. Where a test needs an independent encoder or decoder, it asks fontTools. The hex
 * constants and expected deltas rest on the order of the glyph names handed to the base fixture,
 * so that list cannot be reordered alone.
 */
#include <gtest/gtest.h>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "layout/featureset/naming/GlyphNameData.h"
#include "layout/gsub/SingleSubstitution.h"
#include "layout/gsub/SubstitutionTestSupport.h"

namespace qm::test {
namespace {

// Glyph ids follow the name list: .notdef is 0, a to e are 1 to 5, a.sc to e.sc are 6 to 10, x is
// 11 and y is 12. A letter and its .sc form are therefore 5 apart.
class SingleSubstitutionTest : public SubstitutionFixture {
protected:
    SingleSubstitutionTest()
        : SubstitutionFixture({".notdef", "a", "b", "c", "d", "e", "a.sc", "b.sc", "c.sc", "d.sc",
                               "e.sc", "x", "y"}) {}
    void SetUp() override {
        SubstitutionFixture::SetUp();
        fLookup = AddLookup<TGSUBSingleLookup>();
    }
    TGSUBSingleLookupSub* Sub(qsizetype aIndex = 0) {
        return static_cast<TGSUBSingleLookupSub*>(fLookup->SubTables()[aIndex]);
    }
    // The mapping of the flat list, as fontTools spells a single substitution.
    QJsonObject FlatMapping() {
        TFlatItemList flat;
        Sub()->GetFlatList(flat);
        QJsonObject mapping;
        for (const TFlatListItem& pair : flat)
            mapping[pair.Left->Name()] = pair.Right->Name();
        return mapping;
    }
    TGSUBSingleLookup* fLookup = nullptr;
};

// Sub-tables fontTools builds read into items and, written back, decode to
// the same mapping in the same format.
TEST_F(SingleSubstitutionTest, FontToolsSubTablesSurviveReadingAndWriting) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Format 1 needs one delta for all pairs: a, b and c each move by 5. Sending c to x moves it
    // by 8, and e to a moves by -4 while d to y moves by 8, so those cases need format 2. Three
    // consecutive pairs come back as one class item, two stay separate.
    const struct {
        const char* Name;
        QJsonObject Mapping;
        int Format;
        QStringList Items;
    } cases[] = {
        {"delta of three glyphs",
         {{"a", "a.sc"}, {"b", "b.sc"}, {"c", "c.sc"}},
         1,
         {"[a b c] -> [a.sc b.sc c.sc]"}},
        {"delta of two glyphs", {{"a", "a.sc"}, {"b", "b.sc"}}, 1, {"a -> a.sc", "b -> b.sc"}},
        {"one glyph off the delta",
         {{"a", "a.sc"}, {"b", "b.sc"}, {"c", "x"}},
         2,
         {"a -> a.sc", "b -> b.sc", "c -> x"}},
        {"backwards", {{"e", "a"}, {"d", "y"}}, 2, {"d -> y", "e -> a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh sub-table per case keeps earlier items out; Sub() looks it up again at each
        // call, so no stale pointer survives the Clear.
        fLookup->SubTables().Clear();
        fLookup->AddSubTable();
        const QJsonObject built = Build("single", c.Mapping);
        EXPECT_EQ(built["format"].toInt(), c.Format);
        Read(Sub(), built["hex"].toString());
        EXPECT_EQ(ItemLines(Sub()->Items()), c.Items);
        EXPECT_EQ(FlatMapping(), c.Mapping);
        const QJsonObject decoded = Decode("single", {Written(Sub())})[0].toObject();
        EXPECT_EQ(decoded["format"].toInt(), c.Format);
        EXPECT_EQ(decoded["mapping"].toObject(), c.Mapping);
    }
}

TEST_F(SingleSubstitutionTest, DeltaFormatWrapsModulo65536) {
    // Glyph 12 (y) plus 65529 is glyph 5 (e) modulo 65536.
    const QByteArray table =
        QByteArray::fromHex("00010006fff9") + QByteArray::fromHex("0001000300020003000c");
    // The table holds format 1, coverage offset 6 and delta 65529, then a coverage of glyphs 2, 3
    // and 12. Glyphs 2 and 3 land on 65531 and 65532, far beyond the 13 glyphs of this font.
    const QByteArray stream(table);
    Sub()->LoadFromFontBytes(TByteReader(stream));
    EXPECT_EQ(ItemLines(Sub()->Items()), (QStringList{"[b c y] -> [.notdef .notdef e]"}))
        << "ids outside the font become glyph 0";
    TFlatItemList flat;
    Sub()->GetFlatList(flat);
    ASSERT_EQ(flat.size(), 3u);
    // Once the outside ids are replaced by 0, the pairs move by -2, -3 and -7, so no single delta
    // describes them any more.
    EXPECT_FALSE(TGSUBSingleLookupSub::IsDeltaFormat(flat));
    fLookup->SubTables().Clear();
    fLookup->AddSubTable();
    AddItem(Sub(), {{"y"}}, {{"a"}});
    AddItem(Sub(), {{"x"}}, {{".notdef"}});
    EXPECT_EQ(Written(Sub()).left(12), QStringLiteral("00010006fff5")) << "11 + 65525 is 0";
}

TEST_F(SingleSubstitutionTest, FirstItemOfAGlyphIsAppliedAndWritten) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    AddItem(Sub(), {{"a"}}, {{"a.sc"}});
    AddItem(Sub(), {{"a", "b"}}, {{"x", "y"}});
    EXPECT_EQ(FlatMapping(), (QJsonObject{{"a", "a.sc"}, {"b", "y"}}));
    EXPECT_EQ(Decode("single", {Written(Sub())})[0].toObject()["mapping"].toObject(),
              (QJsonObject{{"a", "a.sc"}, {"b", "y"}}));
    // The class item still maps a to x at position 0, but the earlier item has claimed a. Position
    // 1 picks y, the output at the same place as b.
    const TGSUBSimpleItem& classItem = *Sub()->Items()[1];
    EXPECT_EQ(TGSUBSingleLookupSub::Substitute(classItem, 1), Glyph("y"));
}

TEST_F(SingleSubstitutionTest, RunsOfConsecutiveGlyphsFoldIntoClasses) {
    for (const char* glyph : {"a", "b", "c", "d", "e"})
        AddItem(Sub(), {{glyph}}, {{QString::fromLatin1(glyph) + ".sc"}});
    // x to a and y to b also share a delta, -10, but a run of two is too short to fold.
    AddItem(Sub(), {{"x"}}, {{"a"}});
    AddItem(Sub(), {{"y"}}, {{"b"}});
    Sub()->AutoClass();
    EXPECT_EQ(ItemLines(Sub()->Items()),
              (QStringList{"[a b c d e] -> [a.sc b.sc c.sc d.sc e.sc]", "x -> a", "y -> b"}));
    EXPECT_TRUE(Sub()->Items().First()->Input().Items(0)->Name().startsWith("SingleClass"));
    EXPECT_EQ(Sub()->Items().First()->Input().Items(0)->Source(), gcsAuto);
    // Written, the class item is the same delta as the five pairs.
    EXPECT_EQ(FlatMapping().size(), 7);
}

TEST_F(SingleSubstitutionTest, SuggestedNamesAndUsageFlags) {
    AddItem(Sub(), {{"a", "b"}}, {{"a.sc", "b.sc"}});
    AddItem(Sub(), {{"c"}}, {{"x"}});
    // b.sc is the second output of the class, so the suggestion must name b, the second input, and
    // not the whole class. Glyph c is only an input here and gets no suggestion.
    TGlyphNameData data(Glyph("b.sc"));
    EXPECT_TRUE(Sub()->GetSuggestedGlyphNameInfo(data));
    ASSERT_EQ(data.Count(), 1);
    EXPECT_TRUE(data.Items(0)->Single());
    EXPECT_EQ(data.Items(0)->Glyphs(), std::vector<TGlyphContainer*>{Glyph("b")});
    TGlyphNameData none(Glyph("c"));
    EXPECT_FALSE(Sub()->GetSuggestedGlyphNameInfo(none));

    fFont.BeginUpdate();
    fFont.AddCharacter(0x61, Glyph("a")->GlyphIndex());
    fFont.EndUpdate(false);
    Glyph("a")->SetOTTypeCalc(gotBase);
    // a is mapped: both outputs of its class are reachable; c is not.
    EXPECT_EQ(Sub()->MarkGlyphFlags(), 2);
    EXPECT_TRUE(Glyph("b.sc")->Flags().Contains(gfOTLFGSUB));
    EXPECT_FALSE(Glyph("x")->Flags().Contains(gfOTLFGSUB));
    EXPECT_EQ(Glyph("a.sc")->OTTypeCalc(), gotBase);
    EXPECT_EQ(Sub()->MarkGlyphFlags(), 0) << "flags already set count no more";
}

TEST_F(SingleSubstitutionTest, UnknownFormatIsRefused) {
    // Single substitution defines formats 1 and 2, so a leading 3 must throw.
    const QByteArray stream(QByteArray::fromHex("000300060000"));
    EXPECT_THROW(Sub()->LoadFromFontBytes(TByteReader(stream)), Exception);
}

}  // namespace
}  // namespace qm::test
