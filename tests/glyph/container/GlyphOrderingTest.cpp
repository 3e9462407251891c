#include <gtest/gtest.h>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "rtl/Exceptions.h"

using namespace qm;

namespace {

QStringList Names(const TFontContainer& aFont) {
    QStringList names;
    for (const TGlyphContainer* glyph : aFont)
        names << glyph->Name();
    return names;
}

}  // namespace

TEST(GlyphOrdering, CodepointOrderKeepsTheLeadingGlyphsFirst) {
    TFontContainer font;
    font.Init(false, 8);  // .notdef, space
    auto add = [&](const char* aName, int32_t aCodepoint) {
        TGlyphContainer* glyph = font.AddGlyph();
        glyph->SetName(QString::fromLatin1(aName));
        if (aCodepoint >= 0) font.AddCharacter(aCodepoint, int32_t(font.Count() - 1));
        return glyph;
    };
    add("b", 'b');
    add("unmapped1", -1);
    add("A", 'A');
    add("CR", 0x0D);  // unnamed-rule rank: it maps U+000D
    add("unmapped2", -1);
    add("nonmarkingreturn", -1);
    add(".null", 0);
    TGlyphContainer* a = add("a", 'a');
    font.AddCharacter(0x30, a->GlyphIndex());  // its smallest code point decides
    font.SortGlyphs(gsbCodepoint);
    EXPECT_EQ(Names(font), QStringList({".notdef", ".null", "CR", "nonmarkingreturn", "space", "a",
                                        "A", "b", "unmapped1", "unmapped2"}));
    for (qsizetype i = 0; i < font.Count(); ++i)
        EXPECT_EQ(font.Items(i)->GlyphIndex(), i);
    TGlyphContainer* found = nullptr;
    ASSERT_TRUE(font.GlyphByCodepoint('b', found));
    EXPECT_EQ(found->Name(), QStringLiteral("b"));
}

TEST(GlyphOrdering, OtherOrdersAreRefusedAndLeaveTheFont) {
    TFontContainer font;
    font.Init(false, 8);
    const QStringList before = Names(font);
    EXPECT_THROW(font.SortGlyphs(gsbRecommended), EInvalidOperation);
    EXPECT_EQ(Names(font), before);
    EXPECT_EQ(font.UpdateCount(), 0u);
}
