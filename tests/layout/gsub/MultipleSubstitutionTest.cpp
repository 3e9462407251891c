/*
 * Checks how multiple substitution subtables, which turn one glyph into a sequence, are read,
 * written and broken into single items. SetUp gives every test a new lookup, and Sub() returns its
 * first subtable, which the tests fill with class items or with font bytes. Two tests pass through
 * fontTools to confirm the written mapping; the others look at the items directly or expect
 * malformed bytes to raise.
 */
#include <gtest/gtest.h>

#include "fontdata/ByteReader.h"
#include "layout/gsub/MultipleSubstitution.h"
#include "layout/gsub/SubstitutionTestSupport.h"

namespace qm::test {
namespace {

class MultipleSubstitutionTest : public SubstitutionFixture {
protected:
    MultipleSubstitutionTest()
        : SubstitutionFixture({".notdef", "a", "b", "c", "x", "y", "X", "Y", "Z", "m"}) {}
    // The base fixture must be set up first, since AddLookup builds on it.
    void SetUp() override {
        SubstitutionFixture::SetUp();
        fLookup = AddLookup<TGSUBMultipleLookup>();
    }
    TGSUBMultipleLookupSub* Sub() {
        return static_cast<TGSUBMultipleLookupSub*>(fLookup->SubTables()[0]);
    }
    // Null until SetUp has run, so Sub() cannot be used in the constructor.
    TGSUBMultipleLookup* fLookup = nullptr;
};

TEST_F(MultipleSubstitutionTest, FontToolsSubTableWithAnEmptySequenceSurvives) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // b maps to an empty sequence, which removes the glyph and must not be taken for a missing
    // entry; c occurs in its own output.
    const QJsonObject mapping{
        {"a", QJsonArray{"x", "y"}}, {"b", QJsonArray{}}, {"c", QJsonArray{"c", "m", "c"}}};
    const QJsonObject built = Build("multiple", mapping);
    Read(Sub(), built["hex"].toString());
    EXPECT_EQ(ItemLines(Sub()->Items()), (QStringList{"a -> x y", "b -> ", "c -> c m c"}));
    EXPECT_EQ(Decode("multiple", {Written(Sub())})[0].toObject()["mapping"].toObject(), mapping);
}

// A class item is written for every glyph of its input class, the first item
// of a glyph winning: the coverage names each glyph once.
TEST_F(MultipleSubstitutionTest, ClassItemsAreWrittenForEveryInputGlyph) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // In the second case b is the second input glyph and so takes Y, the second of X Y Z, while
    // the one-glyph class m is repeated for all three. In the last case b is in every item but
    // keeps m from the first, leaving a to the second and c to the third.
    const struct {
        const char* Name;
        std::vector<std::pair<QStringList, std::vector<QStringList>>> Items;
        QJsonObject Mapping;
    } cases[] = {
        {"one output glyph per class",
         {{{"a", "b", "c"}, {{"x"}, {"y"}}}},
         {{"a", QJsonArray{"x", "y"}}, {"b", QJsonArray{"x", "y"}}, {"c", QJsonArray{"x", "y"}}}},
        {"a class of as many glyphs pairs",
         {{{"a", "b", "c"}, {{"X", "Y", "Z"}, {"m"}}}},
         {{"a", QJsonArray{"X", "m"}}, {"b", QJsonArray{"Y", "m"}}, {"c", QJsonArray{"Z", "m"}}}},
        {"a shorter class gives its first glyph",
         {{{"a", "b", "c"}, {{"X", "Y"}, {"m"}}}},
         {{"a", QJsonArray{"X", "m"}}, {"b", QJsonArray{"X", "m"}}, {"c", QJsonArray{"X", "m"}}}},
        {"the first item of a glyph wins",
         {{{"b"}, {{"m"}}}, {{"a", "b"}, {{"x"}, {"y"}}}, {{"b", "c"}, {{"X"}}}},
         {{"a", QJsonArray{"x", "y"}}, {"b", QJsonArray{"m"}}, {"c", QJsonArray{"X"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Sub()->Items().Clear();
        for (const auto& [input, outputs] : c.Items) {
            // The number of outputs varies by case, so the item starts without any and the classes
            // are appended in sequence order.
            TGSUBSimpleItem* item = AddItem(Sub(), {input}, {});
            for (const QStringList& output : outputs)
                item->Output().Add(Class(output));
        }
        EXPECT_EQ(Decode("multiple", {Written(Sub())})[0].toObject()["mapping"].toObject(),
                  c.Mapping);
    }
}

TEST_F(MultipleSubstitutionTest, BreakingPairsOnlyOneClassOfAsManyGlyphs) {
    AddItem(Sub(), {{"a", "b", "c"}}, {{"X", "Y", "Z"}, {"m"}});
    AddItem(Sub(), {{"a", "b", "c"}}, {{"x"}, {"y"}});
    AddItem(Sub(), {{"a", "b"}}, {{"X", "Y"}, {"x", "y"}});
    // Breaking an item puts several in its place and shifts those after it. Going from last to
    // first keeps the smaller indexes valid.
    for (qsizetype i = Sub()->Items().Count() - 1; i >= 0; --i)
        Sub()->BreakItem(i);
    // The second item stays whole because it has no output class to pair, and the third because
    // two classes could be paired.
    EXPECT_EQ(ItemLines(Sub()->Items()), (QStringList{"a -> X m", "b -> Y m", "c -> Z m",
                                                      "[a b c] -> x y", "[a b] -> [X Y] [x y]"}));
}

TEST_F(MultipleSubstitutionTest, FormatErrorsStopTheSubTable) {
    // Both tables go to the same subtable, and the loop carries on after a failed expectation,
    // with the table's text in the message.
    for (const char* table : {"000200060000", "0001000a0002000e000e0001000100010000"}) {
        const QByteArray stream(QByteArray::fromHex(table));
        EXPECT_THROW(Sub()->LoadFromFontBytes(TByteReader(stream)), Exception) << table;
    }
}

}  // namespace
}  // namespace qm::test
