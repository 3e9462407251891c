#include <gtest/gtest.h>

#include <QtEndian>

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "glyph/GlyphTestSupport.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"

namespace qm {
namespace {

using test::AddContour;

int32_t LE32(const QByteArray& aBytes, qsizetype aAt) {
    return qFromLittleEndian<int32_t>(aBytes.constData() + aAt);
}

void PutLE32(QByteArray& aBytes, qsizetype aAt, int32_t aValue) {
    qToLittleEndian<int32_t>(aValue, aBytes.data() + aAt);
}

class FontProjectStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        font.Init(false, 0);
        font.GlobalMetrics().SetUnitsPerEm(1000);
        TVariationAxis* axis = font.AddVariationAxis(-1, false);
        axis->InitByTag(TTag("wght"));
        axis->minValue = 400;
        axis->defaultValue = 400;
        axis->maxValue = 700;
        TVarCoordinates bold;
        bold.Add(700);
        TFontMaster* boldMaster = font.FontMasters().AddMaster();
        boldMaster->SetCoordinates(bold);
        boldMaster->SetName(QStringLiteral("Bold"));
        font.VarInstances().AddInstance()->Coordinates().Assign(bold);

        TGlyphContainer* a = test::AddNamedGlyph(font, QStringLiteral("A"));
        AddContour(*a->MainOutline(), {{0, 0}, {300, 700}, {600, 0}});
        AddContour(*a->Layers().ForceMaster(boldMaster, false)->Outline(),
                   {{0, 0}, {320, 700}, {640, 0}});
        a->SetOTType(gotBase);
        a->SetLigaCompCount(3);
        a->SetAutoAttach(true);
        TGlyphContainer* b = test::AddNamedGlyph(font, QStringLiteral("B.color"));
        font.AddCharacter('A', a->GlyphIndex());
        font.AddCharacter('B', b->GlyphIndex());
        font.AddCharacter(0x391, a->GlyphIndex());
        font.InitPalette();
        font.InsertPalette(1)->Add(std::make_unique<TFontColor>(0x80102030));
        font.AddColorLayer(b->GlyphIndex(), a->GlyphIndex(), 4);
        font.AddColorLayer(b->GlyphIndex(), a->GlyphIndex(), kForegroundPaletteEntry);
        b->ColorSVGDocument().WriteBuffer("<svg/>", 6);
    }

    QByteArray Save(TFontContainer& aFont) {
        TMemoryStream stream;
        aFont.SaveToProjectStreamEx(stream);
        EXPECT_EQ(stream.Position(), stream.Size());
        return stream.Bytes();
    }

    static void Load(TFontContainer& aFont, const QByteArray& aBytes) {
        TMemoryStream stream;
        stream.WriteBuffer(aBytes.constData(), aBytes.size());
        stream.SetPosition(0);
        aFont.LoadFromProjectStreamEx(stream);
    }

    TFontContainer font;
};

TEST_F(FontProjectStreamTest, SaveAndLoadKeepTheFont) {
    const QByteArray saved = Save(font);
    TFontContainer copy;
    Load(copy, saved);
    ASSERT_EQ(copy.Count(), font.Count());
    for (qsizetype i = 0; i < font.Count(); ++i)
        EXPECT_EQ(copy.Items(i)->Name(), font.Items(i)->Name());
    TGlyphContainer* a = nullptr;
    ASSERT_TRUE(copy.GlyphByName(QStringLiteral("A"), a));
    EXPECT_EQ(a->OTType(), gotBase);
    EXPECT_EQ(a->LigaCompCount(), 3);
    EXPECT_TRUE(a->AutoAttach());
    EXPECT_EQ(a->Layers().Count(), 2);
    EXPECT_EQ(copy.GlyphIndexByCodepoint(0x391), a->GlyphIndex());
    TGlyphContainer* b = nullptr;
    ASSERT_TRUE(copy.GlyphByName(QStringLiteral("B.color"), b));
    ASSERT_EQ(b->ColorGlyphs().Count(), 2);
    EXPECT_EQ(b->ColorGlyphs().Items(0)->Glyph(), a);
    EXPECT_EQ(b->ColorGlyphs().Items(1)->PaletteEntryIndex(), kForegroundPaletteEntry);
    EXPECT_EQ(b->ColorSVGDocument().Bytes(), QByteArray("<svg/>"));
    ASSERT_EQ(copy.Palettes().Count(), 2);
    EXPECT_EQ(copy.Palettes().Items(1)->Items(0)->Color(), 0x80102030u);
    EXPECT_EQ(copy.FontId(), font.FontId());
    EXPECT_EQ(copy.FontMasters().Count(), 2);
    EXPECT_TRUE(copy.FontMasters().DefaultMaster()->Selected());
    // Everything that was read is written again byte for byte (a glyph never
    // changed has no date before the first round, so the comparison starts there).
    const QByteArray again = Save(copy);
    EXPECT_EQ(again.size(), saved.size());
    TFontContainer second;
    Load(second, again);
    EXPECT_EQ(Save(second), again);
}

TEST_F(FontProjectStreamTest, HeaderLayout) {
    const QByteArray saved = Save(font);
    EXPECT_EQ(LE32(saved, 0), 20);
    EXPECT_EQ(LE32(saved, 12), 80);  // the axes block follows the header
    EXPECT_EQ(LE32(saved, 32), 0);
    EXPECT_EQ(LE32(saved, 72), 0);
    EXPECT_EQ(LE32(saved, 76), 0);
}

TEST_F(FontProjectStreamTest, ReadsAVersion18Header) {
    const QByteArray saved = Save(font);
    // Sixteen offsets, and the palettes in their older form: one palette of
    // two colours with a red foreground given as a 0x00BBGGRR colour.
    QByteArray palettes = QByteArray::fromHex(
        "0001"
        "0002"
        "000000FF"
        "00FFFFFF"
        "FF112233"
        "FF445566");
    const int32_t paletteOffset = LE32(saved, 36);
    const int32_t paletteEnd = LE32(saved, 40);
    const int32_t delta = int32_t(palettes.size()) - (paletteEnd - paletteOffset) - 4;
    QByteArray old = saved.left(76);
    old += saved.mid(80, paletteOffset - 80);
    old += palettes;
    old += saved.mid(paletteEnd);
    PutLE32(old, 0, 18);
    for (int slot = 0; slot < 16; ++slot) {
        const int32_t offset = LE32(old, 12 + slot * 4);
        if (offset == 0) continue;
        PutLE32(old, 12 + slot * 4, offset - 4 + (offset > paletteOffset ? delta + 4 : 0));
    }
    TFontContainer copy;
    Load(copy, old);
    ASSERT_EQ(copy.Palettes().Count(), 1);
    EXPECT_EQ(copy.Palettes().Items(0)->ForegroundColor(), 0xFFFF0000u);
    EXPECT_EQ(copy.Palettes().Items(0)->Items(1)->Color(), 0xFF445566u);
    EXPECT_EQ(copy.Count(), font.Count());
    EXPECT_EQ(copy.GlyphIndexByCodepoint('B'), font.GlyphIndexByCodepoint('B'));
}

TEST_F(FontProjectStreamTest, UndoRecordsOfCharactersAndColour) {
    TMemoryStream color, svg;
    font.SaveGlyphColorToStream(color);
    font.SaveGlyphColorSVGToStream(svg);
    TGlyphContainer* b = font.Items(font.Count() - 1);
    const qsizetype layers = b->ColorGlyphs().Count();
    b->ClearColor();
    color.SetPosition(0);
    svg.SetPosition(0);
    font.LoadGlyphColorFromStream(color, int32_t(font.Count()));
    font.LoadGlyphColorSVGFromStream(svg, int32_t(font.Count()));
    EXPECT_EQ(b->ColorGlyphs().Count(), layers);
    EXPECT_EQ(b->ColorSVGDocument().Bytes(), QByteArray("<svg/>"));

    TGlyphContainer* a = nullptr;
    ASSERT_TRUE(font.GlyphByName(QStringLiteral("A"), a));
    TMemoryStream marked;
    font.BeginUpdate();
    a->MarkForDeletion();
    font.SaveCharactersMarkedForDeletion(marked);
    font.DataForUndoStored();
    font.EndUpdate(false);
    // Two mappings of "A" (glyph 2), the last first: U+0391 sorts after U+0041.
    EXPECT_EQ(marked.Bytes().toHex(), QByteArray("00000002"
                                                 "00000391"
                                                 "00000002"
                                                 "00000041"
                                                 "00000002"));
}

TEST_F(FontProjectStreamTest, DamagedStreamsRaise) {
    const QByteArray saved = Save(font);
    // Every cut raises; ASan watches that nothing is read past the data.
    for (qsizetype length = 0; length < saved.size(); length += (length < 200 ? 1 : 7)) {
        TFontContainer copy;
        EXPECT_THROW(Load(copy, saved.left(length)), Exception) << length;
    }
    struct TCase {
        qsizetype At;
        int32_t Value;
    };
    const int32_t glyphs = LE32(saved, 44);
    const TCase cases[] = {
        {44, 0x7FFFFFF0},        // glyph outlines block far past the end
        {44, 3},                 // inside the header
        {glyphs + 4, -1},        // negative glyph count
        {glyphs + 8, 1 << 28},   // offset list longer than the data
        {glyphs + 12, 1 << 30},  // a record end past the end
    };
    for (const TCase& c : cases) {
        QByteArray bad = saved;
        PutLE32(bad, c.At, c.Value);
        TFontContainer copy;
        EXPECT_THROW(Load(copy, bad), Exception) << c.At;
    }
}

}  // namespace
}  // namespace qm
