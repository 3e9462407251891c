/*
 * Writes a font to the binary project format, reads it back and compares, then feeds the readers
 * older, hand-made and damaged data. The first fixture builds one font with two masters, palettes,
 * a colour glyph and two mappings for one glyph; its Save and Load helpers carry it through a byte
 * array that a test may patch in between. Single-glyph and undo records go through the same kind
 * of memory stream, which has to be rewound before it is read. The second fixture builds
 * big-endian blocks of an older format by hand. Cut or altered data has to raise an exception.
 */
#include <gtest/gtest.h>

#include <QtEndian>

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/TagSettings.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/PairAdjustment.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"

namespace qm {
namespace {

using test::AddContour;
using test::Written;

// Makes the stream hold exactly aBytes and rewinds it, so one stream can serve several loads.
// Without the rewind a read would start at the end of the data.
void Fill(TMemoryStream& aStream, const QByteArray& aBytes) {
    aStream.Clear();
    aStream.WriteBuffer(aBytes.constData(), aBytes.size());
    aStream.SetPosition(0);
}

// Every shorter piece of aBytes raises; ASan watches that nothing is read past it.
void ExpectEveryCutRaises(const QByteArray& aBytes, const std::function<void(TStream&)>& aRead) {
    // Length 0 is included, so empty input has to raise as well; the full length is left out
    // because it is valid.
    for (qsizetype length = 0; length < aBytes.size(); ++length) {
        TMemoryStream stream;
        Fill(stream, aBytes.left(length));
        EXPECT_THROW(aRead(stream), Exception) << length << " of " << aBytes.size();
    }
}

// Fields of the current project header are little-endian, while the older blocks further down use
// big-endian. The caller has to keep aAt + 4 within aBytes.
int32_t LE32(const QByteArray& aBytes, qsizetype aAt) {
    return qFromLittleEndian<int32_t>(aBytes.constData() + aAt);
}

// data() detaches the array, so patching a copy leaves the saved bytes it came from unchanged.
void PutLE32(QByteArray& aBytes, qsizetype aAt, int32_t aValue) {
    qToLittleEndian<int32_t>(aValue, aBytes.data() + aAt);
}

// Holds a small font that uses many parts of the format at once. Glyph A gets values that differ
// from the defaults, so a field lost in a round trip shows up in the comparison.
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
        // One coordinate for each axis: 700 puts the second master, and the instance below, at the
        // upper end of the weight axis.
        TVarCoordinates bold;
        bold.Add(700);
        TFontMaster* boldMaster = font.FontMasters().AddMaster();
        boldMaster->SetCoordinates(bold);
        boldMaster->SetName(QStringLiteral("Bold"));
        font.VarInstances().AddInstance()->Coordinates().Assign(bold);

        TGlyphContainer* a = test::AddNamedGlyph(font, QStringLiteral("A"));
        AddContour(*a->MainOutline(), {{0, 0}, {300, 700}, {600, 0}});
        // The bold outline is 640 wide against 600 in the default master, which gives 620 halfway
        // between them.
        AddContour(*a->Layers().ForceMaster(boldMaster, false)->Outline(),
                   {{0, 0}, {320, 700}, {640, 0}});
        a->SetOTType(gotBase);
        a->SetLigaCompCount(3);
        a->SetAutoAttach(true);
        a->SetExportOptions({eoDesktop, eoWeb});
        a->SetExpression(edRSB, QStringLiteral("=B.color"));
        a->SetGlyphNote(QStringLiteral("wide"));
        a->TagObject().SetTagIndex(2);
        TGlyphContainer* b = test::AddNamedGlyph(font, QStringLiteral("B.color"));
        font.AddCharacter('A', a->GlyphIndex());
        font.AddCharacter('B', b->GlyphIndex());
        // A second code point for the same glyph, so records have to cope with several mappings to
        // one index.
        font.AddCharacter(0x391, a->GlyphIndex());
        font.InitPalette();
        // The alpha of 0x80 is neither clear nor opaque, so dropping or resetting it would change
        // the value read back.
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
    EXPECT_EQ(a->ExportOptions(), TGlyphExportOptions({eoDesktop, eoWeb}));
    EXPECT_EQ(a->Expression(edRSB), QStringLiteral("=B.color"));
    EXPECT_EQ(a->GlyphNote(), QStringLiteral("wide"));
    EXPECT_EQ(a->TagObject().TagIndex(), 2);
    EXPECT_EQ(copy.Items(0)->ExportOptions(), TGlyphExportOptions({eoAll}));
    EXPECT_EQ(a->Layers().Count(), 2);
    EXPECT_EQ(copy.GlyphIndexByCodepoint(0x391), a->GlyphIndex());
    TGlyphContainer* b = nullptr;
    ASSERT_TRUE(copy.GlyphByName(QStringLiteral("B.color"), b));
    ASSERT_EQ(b->ColorGlyphs().Count(), 2);
    // The layer must point at A inside the copy, not at the glyph of the source font.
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

// The lookup classes are known from start-up: a project with kerning loads in a
// process that has imported no font before (ctest runs each test on its own).
// The lookup is built without the class registry, so only the load asks it.
TEST_F(FontProjectStreamTest, PairKerningLoadsWithoutAnImportFirst) {
    TOpenTypeFeatureSet& set = font.FeatureSet();
    // Add takes ownership and returns the index, so the lookup is fetched back from the set and
    // the cast restores its type.
    auto* lookup = static_cast<TGPOSPairLookup*>(
        set.Lookups()[set.Lookups().Add(std::make_unique<TGPOSPairLookup>(&set))]);
    lookup->SetName(QStringLiteral("latn_kern"));
    lookup->AddSubTable();
    TGlyphClass* first =
        set.GlyphClasses().ForceByGlyphId(font.GlyphIndexByName(QStringLiteral("A")));
    TGlyphClass* second =
        set.GlyphClasses().ForceByGlyphId(font.GlyphIndexByName(QStringLiteral("B.color")));
    auto* pair = lookup->SubTable(0)->Items().AddNew<TGPOSPair>(&set, first, second);
    pair->LayersFirst().AddMaster(font.FontMasters().DefaultMaster())->Value().XAdvance = -80;
    pair->LayersSecond().AddMaster(font.FontMasters().DefaultMaster());
    set.AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"), false,
                           lookup);

    TFontContainer copy;
    Load(copy, Save(font));
    ASSERT_EQ(copy.FeatureSet().Lookups().Count(), 1);
    // dynamic_cast checks that the loader created the right class; a static_cast would accept a
    // wrong one.
    auto* loaded = dynamic_cast<TGPOSPairLookup*>(copy.FeatureSet().Lookups()[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Name(), QStringLiteral("latn_kern"));
    ASSERT_EQ(loaded->SubTable(0)->Items().Count(), 1);
    const TGPOSPair* read = loaded->SubTable(0)->Items()[0];
    EXPECT_EQ(read->LayersFirst().DefaultValue().XAdvance, -80);
    // The classes belong to different fonts, so they are compared by name and not by pointer.
    EXPECT_EQ(read->ClassFirst()->Name(), first->Name());
    EXPECT_EQ(read->ClassSecond()->Name(), second->Name());
}

TEST_F(FontProjectStreamTest, HeaderLayout) {
    const QByteArray saved = Save(font);
    // The version comes first, and from byte 12 follow block offsets of four bytes each. Seventeen
    // of them end at 12 + 17 * 4 = 80, where the first block starts. An offset of 0 marks a block
    // that is not there; here it stands in slots 5, 15 and 16.
    EXPECT_EQ(LE32(saved, 0), 20);
    EXPECT_EQ(LE32(saved, 12), 80);  // the axes block follows the header
    EXPECT_EQ(LE32(saved, 32), 0);
    EXPECT_EQ(LE32(saved, 72), 0);
    EXPECT_EQ(LE32(saved, 76), 0);
}

TEST_F(FontProjectStreamTest, SavingOutlinesReportsProgress) {
    QStringList reports;
    font.SetOnProgress(
        [&](TObjectEx* aSender, const QString& aActivity, int32_t aPercentage, bool aForced) {
            EXPECT_EQ(aSender, &font);
            EXPECT_FALSE(aForced);
            reports << aActivity + QStringLiteral(" %1").arg(aPercentage);
        });
    Save(font);
    // The percentages rest on four glyphs: each report carries index * 100 / 4, so the last is 75
    // and not 100.
    ASSERT_EQ(font.Count(), 4);
    EXPECT_EQ(reports,
              QStringList({"Processing glyph outlines 0", "Processing glyph outlines 25",
                           "Processing glyph outlines 50", "Processing glyph outlines 75"}));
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
    // Byte 36 is slot 6, the palettes, and slot 7 holds the start of the block after it, which is
    // taken as the palettes' end.
    const int32_t paletteOffset = LE32(saved, 36);
    const int32_t paletteEnd = LE32(saved, 40);
    // The shift of the blocks after the palettes: the change in palette size less the 4 bytes of
    // the dropped offset slot. If 30 bytes of palettes gave way to 20, delta would be 20 - 30 - 4
    // = -14.
    const int32_t delta = int32_t(palettes.size()) - (paletteEnd - paletteOffset) - 4;
    // 12 + 16 * 4 = 76 bytes of the header stay; copying goes on at 80, which leaves out the
    // seventeenth slot.
    QByteArray old = saved.left(76);
    old += saved.mid(80, paletteOffset - 80);
    old += palettes;
    old += saved.mid(paletteEnd);
    PutLE32(old, 0, 18);
    for (int slot = 0; slot < 16; ++slot) {
        const int32_t offset = LE32(old, 12 + slot * 4);
        // Absent blocks keep their 0; shifted to -4 they would look like a bad offset.
        if (offset == 0) continue;
        // Blocks up to the palettes move by -4 only, later ones by -4 + delta + 4, which is delta.
        PutLE32(old, 12 + slot * 4, offset - 4 + (offset > paletteOffset ? delta + 4 : 0));
    }
    TFontContainer copy;
    Load(copy, old);
    ASSERT_EQ(copy.Palettes().Count(), 1);
    // 0x000000FF has its red in the lowest byte; as ARGB with full alpha it becomes 0xFFFF0000.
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
    // Cleared after the records were taken, so whatever is found below must come from the streams.
    b->ClearColor();
    color.SetPosition(0);
    svg.SetPosition(0);
    font.LoadGlyphColorFromStream(color, int32_t(font.Count()));
    font.LoadGlyphColorSVGFromStream(svg, int32_t(font.Count()));
    EXPECT_EQ(b->ColorGlyphs().Count(), layers);
    EXPECT_EQ(b->ColorSVGDocument().Bytes(), QByteArray("<svg/>"));
    // One glyph's colour data, by index and by name.
    for (const bool byName : {false, true}) {
        TMemoryStream data;
        byName ? b->SaveColorDataToStreamCB(data) : b->SaveColorDataToStream(data);
        TGlyphContainer* copy = test::AddNamedGlyph(font, QStringLiteral("copy"));
        data.SetPosition(0);
        byName ? copy->LoadColorDataFromStreamCB(data) : copy->LoadColorDataFromStream(data);
        // Reading has to use up the record exactly, or data stored behind it would be read from
        // the wrong place.
        EXPECT_EQ(data.Position(), data.Size());
        ASSERT_EQ(copy->ColorGlyphs().Count(), layers);
        EXPECT_EQ(copy->ColorGlyphs().Items(0)->Glyph(), b->ColorGlyphs().Items(0)->Glyph());
        EXPECT_EQ(copy->ColorSVGDocument().Bytes(), QByteArray("<svg/>"));
    }

    TGlyphContainer* a = nullptr;
    ASSERT_TRUE(font.GlyphByName(QStringLiteral("A"), a));
    // The expected record is big-endian: the number of mappings, then code point and glyph index
    // for each, 4 + 2 * 8 = 20 bytes in all.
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
    // Byte 44 is slot 8, the offset of the glyph outlines block; the cases below damage both this
    // offset and fields inside the block.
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

TEST_F(FontProjectStreamTest, RestoresASavedGlyphOrder) {
    const QStringList before = test::GlyphNamesOf(font);
    // The undo record is written after a move, while the glyphs still carry
    // their old indexes.
    font.MoveGlyph(0, 3);
    TMemoryStream order;
    font.SaveGlyphOrderToStream(order);
    order.SetPosition(0);
    font.RestoreGlyphOrderFromStream(order);
    // The restored order takes effect through this sort, which arranges the glyphs by their
    // reorder index.
    font.SortGlyphs(gsbGlyphReorderIndex);
    EXPECT_EQ(test::GlyphNamesOf(font), before);
    TMemoryStream cut;
    Fill(cut, order.Bytes().left(12));
    EXPECT_THROW(font.RestoreGlyphOrderFromStream(cut), FontException);
}

TEST_F(FontProjectStreamTest, GlyphDataRecordCarriesWhatTheFlagsAsk) {
    TGlyphContainer* a = nullptr;
    TGlyphContainer* b = nullptr;
    ASSERT_TRUE(font.GlyphByName(QStringLiteral("A"), a));
    ASSERT_TRUE(font.GlyphByName(QStringLiteral("B.color"), b));
    font.AddCharacter(0x1F600, b->GlyphIndex());
    const QByteArray dataA = Written([&](TStream& s) { a->SaveGlyphDataToStream(s); });
    const QByteArray dataB = Written([&](TStream& s) { b->SaveGlyphDataToStream(s); });

    // Flags select the properties to take over, Characters says what happens to the code points.
    // In the target, A holds 0x391 and the loading glyph holds 'C'. Keep leaves both alone, add
    // moves 0x391 to the loading glyph, overrule does so and also drops 'C'.
    struct TCase {
        const char* Name;
        TGlyphPropertyFlags Flags;
        TCharacterPropertyFlag Characters;
        const char* TargetName;
        int32_t TargetOf0x391;  // 0 this glyph, 1 glyph A
        bool KeepsOwnCodepoint;
    };
    const TGlyphPropertyFlags all = {gpfName,     gpNoteTagExport, gpType,
                                     gpAllLayers, gpExpressions,   gpOutlineColor};
    const TCase cases[] = {
        {"nothing", {}, cpfNone, "C", 1, true},
        {"name only", {gpfName}, cpfNone, "A.001", 1, true},
        {"everything, keep", all, cpfKeep, "A.001", 1, true},
        {"everything, add", all, cpfAdd, "A.001", 0, true},
        {"everything, overrule", all, cpfOverrule, "A.001", 0, false},
    };
    for (const TCase& c : cases) {
        TFontContainer target;
        TMemoryStream source;
        // The target starts as a copy of the font in each case, so a glyph "A" already exists and
        // a name taken over has to become "A.001".
        font.SaveToProjectStreamEx(source);
        source.SetPosition(0);
        target.LoadFromProjectStreamEx(source);
        TGlyphContainer* glyph = test::AddMappedGlyph(target, QStringLiteral("C"), 'C');
        TMemoryStream stream;
        Fill(stream, dataA);
        target.BeginUpdate();
        glyph->LoadGlyphDataFromStream(stream, c.Flags, {}, c.Characters);
        target.EndUpdate(false);
        // The whole record is read whatever the flags ask, so properties that are not wanted are
        // skipped and not left in the stream.
        EXPECT_EQ(stream.Position(), stream.Size()) << c.Name;
        EXPECT_EQ(glyph->Name(), QString::fromLatin1(c.TargetName)) << c.Name;
        // gpType occurs only in the full set, so it tells the two groups of cases apart. Where it
        // is missing, the glyph must show the defaults.
        const bool everything = c.Flags.Contains(gpType);
        EXPECT_EQ(glyph->OTType(), everything ? gotBase : gotAuto) << c.Name;
        EXPECT_EQ(glyph->LigaCompCount(), everything ? 3 : 2) << c.Name;
        EXPECT_EQ(glyph->AutoAttach(), everything) << c.Name;
        EXPECT_EQ(glyph->GlyphNote(), everything ? "wide" : "") << c.Name;
        EXPECT_EQ(glyph->TagObject().TagIndex(), everything ? 2 : -1) << c.Name;
        EXPECT_EQ(glyph->ExportOptions(), everything ? TGlyphExportOptions({eoDesktop, eoWeb})
                                                     : TGlyphExportOptions({eoAll}))
            << c.Name;
        EXPECT_EQ(glyph->Expression(edRSB), everything ? "=B.color" : "") << c.Name;
        TGlyphContainer* targetA = target.Items(a->GlyphIndex());
        EXPECT_EQ(target.GlyphIndexByCodepoint(0x391),
                  c.TargetOf0x391 == 0 ? glyph->GlyphIndex() : targetA->GlyphIndex())
            << c.Name;
        EXPECT_EQ(target.GlyphIndexByCodepoint('A'), target.GlyphIndexByCodepoint(0x391)) << c.Name;
        EXPECT_EQ(target.GlyphIndexByCodepoint('C'), c.KeepsOwnCodepoint ? glyph->GlyphIndex() : -1)
            << c.Name;
        // Each code point is mapped once.
        EXPECT_EQ(target.Characters().Count(),
                  font.Characters().Count() + (c.KeepsOwnCodepoint ? 1 : 0))
            << c.Name;
    }

    // Colour layers travel by name, the SVG document as bytes; a code point
    // the font does not map any more is taken while the others are kept.
    TGlyphContainer* c = test::AddNamedGlyph(font, QStringLiteral("C"));
    TIntegerList smiley;
    smiley.Add(0x1F600);
    TMemoryStream stream;
    Fill(stream, dataB);
    font.BeginUpdate();
    // U+1F600 must be free before the load: cpfKeep takes only code points that no glyph holds, so
    // 'B' stays with its owner.
    font.DeleteCharactersByCodepoint(smiley);
    c->LoadGlyphDataFromStream(stream, {gpOutlineColor}, {}, cpfKeep);
    font.EndUpdate(false);
    EXPECT_EQ(font.GlyphIndexByCodepoint(0x1F600), c->GlyphIndex());
    ASSERT_EQ(c->ColorGlyphs().Count(), 2);
    EXPECT_EQ(c->ColorGlyphs().Items(0)->Glyph(), a);
    EXPECT_EQ(c->ColorGlyphs().Items(0)->PaletteEntryIndex(), 4);
    EXPECT_EQ(c->ColorGlyphs().Items(1)->PaletteEntryIndex(), kForegroundPaletteEntry);
    EXPECT_EQ(c->ColorSVGDocument().Bytes(), QByteArray("<svg/>"));
    EXPECT_EQ(font.GlyphIndexByCodepoint('B'), b->GlyphIndex());

    // Damaged records raise.
    ExpectEveryCutRaises(dataB, [&](TStream& s) {
        font.BeginUpdate();
        // EndUpdate has to match BeginUpdate on the failing path too, or the font would still be
        // inside an update at the next cut; the rethrow lets the caller see the exception.
        try {
            c->LoadGlyphDataFromStream(s, {gpOutlineColor}, {}, cpfNone);
        } catch (...) {
            font.EndUpdate(false);
            throw;
        }
        font.EndUpdate(false);
    });
    for (const auto& [at, value] : std::initializer_list<std::pair<qsizetype, int32_t>>{
             {0, 1 << 30}, {0, 8}, {4, 3}, {32, int32_t(dataB.size()) + 1}}) {
        QByteArray bad = dataB;
        // The last pair writes a value one larger than the record length, the smallest that passes
        // its end.
        PutLE32(bad, at, value);
        Fill(stream, bad);
        font.BeginUpdate();
        EXPECT_THROW(c->LoadGlyphDataFromStream(stream, {gpOutlineColor}, {}, cpfNone),
                     FontException)
            << at;
        font.EndUpdate(false);
    }
}

TEST_F(FontProjectStreamTest, UniversalInstanceRecordAtAMasterOrBetween) {
    TGlyphContainer* a = nullptr;
    ASSERT_TRUE(font.GlyphByName(QStringLiteral("A"), a));
    TFontMaster* bold = font.FontMasters().Items(1);
    TAnchorClass* top = font.FeatureSet().AnchorClasses().CreateClass(QStringLiteral("top"));
    font.FeatureSet().Anchors().ForceAnchor(a, top, false, 0, bold)->SetCoord(320, 700);
    // A master the glyph has no layer for: the instance is interpolated there.
    TVarCoordinates semibold;
    // Halfway on the axis: (400 + 700) / 2 = 550.
    semibold.Add((font.FontMasters().DefaultMaster()->Coordinates()[0] + 700) / 2);
    TFontMaster* between = font.FontMasters().AddMaster();
    between->SetCoordinates(semibold);
    font.MastersChanged();

    // Right is the expected right edge of the ink: 640 in bold, (600 + 640) / 2 = 620 between the
    // masters, 640 * 0.5 = 320 when scaled.
    struct TCase {
        const char* Name;
        TFontMaster* Layer;
        double Scale;
        double Right;
    };
    const TCase cases[] = {
        {"bold master", bold, 1, 640},
        {"interpolated", between, 1, 620},
        {"scaled", bold, 0.5, 320},
    };
    for (const TCase& c : cases) {
        const QByteArray record =
            Written([&](TStream& s) { a->SaveInstanceToUniversalStream(s, c.Layer); });
        TGlyphContainer* target = test::AddNamedGlyph(font, QStringLiteral("T"));
        TMemoryStream stream;
        Fill(stream, record);
        font.BeginUpdate();
        target->LoadInstanceFromUniversalStream(stream, nullptr, true, c.Scale,
                                                {gpOutline, gpAnchors}, {});
        font.EndUpdate(false);
        TOutlineBase* outline = target->MainOutline();
        EXPECT_DOUBLE_EQ(outline->BoundingBoxInk().Right, c.Right) << c.Name;
        const TOTGPOSAnchor* anchor =
            font.FeatureSet().Anchors().FindAnchor(target, top, false, 0, nullptr);
        // The anchor was set at the bold master alone, so only records taken there are checked for
        // it. At scale 0.5 its point (320, 700) becomes (160, 350).
        if (c.Layer == bold) {
            ASSERT_NE(anchor, nullptr) << c.Name;
            EXPECT_TRUE(anchor->SameCoord(int32_t(320 * c.Scale), int32_t(700 * c.Scale)))
                << c.Name;
        }
        if (c.Layer == between)
            ExpectEveryCutRaises(record, [&](TStream& s) {
                target->LoadInstanceFromUniversalStream(s, nullptr, true, 1, {gpOutline, gpAnchors},
                                                        {});
            });
    }
}

// The older project format: an outline block with big-endian offsets and a
// property block, as written by hand here.
class OlderProjectFormatTest : public ::testing::Test {
protected:
    // The stored box is all zero, yet a loaded triangle is expected to have its right edge at 100:
    // the box has to come from the points and not from the file.
    static QByteArray Box() { return QByteArray(32, '\0'); }

    // Builds a simple-glyph record, marked by the leading 1, with one contour. Up to version 2 the
    // contour is written by hand; from version 3 on the contour class writes it. Version 4 adds
    // one more byte at the end.
    static QByteArray Triangle(uint32_t aVersion) {
        return Written([&](TStream& s) {
            WriteUInt16BE(s, 1);
            s.WriteBuffer(Box().constData(), 32);
            WriteUInt32BE(s, 1);
            if (aVersion > 2) {
                TContour contour(bcQuadraticTTF);
                contour.AddNewPointDouble(0, 0, true);
                contour.AddNewPointDouble(50, 100, true);
                contour.AddNewPointDouble(100, 0, true);
                contour.SaveToProjectStream(s);
            } else {
                // Without the closed byte.
                WriteUInt16BE(s, uint16_t(bcQuadraticTTF));
                WriteUInt32BE(s, 3);
                for (const auto& [x, y] : {std::pair{0.0, 0.0}, {50.0, 100.0}, {100.0, 0.0}}) {
                    WriteUInt16BE(s, 1);
                    WriteDouble(s, x);
                    WriteDouble(s, y);
                }
            }
            WriteUInt32BE(s, 0);
            if (aVersion > 3) WriteByte(s, 0);
        });
    }

    // Glyph 0 at offset (7, 8), in the 62-byte member record.
    static QByteArray CompositeOfGlyph0() {
        return Written([&](TStream& s) {
            WriteUInt16BE(s, 2);
            s.WriteBuffer(Box().constData(), 32);
            WriteUInt32BE(s, 1);
            const QByteArray member = test::LegacyMemberRecord(0, 7, 8);
            s.WriteBuffer(member.constData(), member.size());
            WriteUInt32BE(s, 0);
        });
    }

    // Records end where the offsets say: two padding bytes follow each.
    static QByteArray OutlineBlock(int32_t aVersion, const QList<QByteArray>& aRecords) {
        // Version, count and one 4-byte end for each record. With two records that makes 16, and
        // because ends count from the start of the block, the first record starts there.
        const int32_t header = 4 + 4 + 4 * int32_t(aRecords.size());
        return Written([&](TStream& s) {
            WriteInt32BE(s, aVersion);
            WriteInt32BE(s, int32_t(aRecords.size()));
            int32_t end = header;
            for (const QByteArray& record : aRecords) {
                end += int32_t(record.size()) + 2;
                WriteInt32BE(s, end);
            }
            for (const QByteArray& record : aRecords) {
                s.WriteBuffer(record.constData(), record.size());
                // Filler that a reader must pass by going to the stated end; taken as the start of
                // the next record it would be neither 1 nor 2.
                WriteUInt16BE(s, 0xEEEE);
            }
        });
    }

    // Writes a property block for two glyphs whose values have to be translated or replaced: tag 3
    // becomes index 2 because 0 means none, and type 9 falls back to gotAuto. Export value 1
    // stands for eoAll and 4 for eoDesktop.
    static QByteArray PropsBlock() {
        return Written([&](TStream& s) {
            WriteInteger(s, 6);
            WriteInteger(s, 0);
            struct TGlyph {
                const char* Name;
                int32_t Tag, OTType, AW, Export;
                const char* LSB;
            };
            for (const TGlyph& g :
                 {TGlyph{"O", 0, 1, 600, 0x0004, ""}, TGlyph{"P", 3, 9, 700, 0x0001, "=O"}}) {
                WriteUTF16BEStringWithLength(s, QString::fromLatin1(g.Name));
                WriteInteger(s, g.Tag);
                WriteInteger(s, g.OTType);
                WriteInteger(s, 4);
                // Four metrics in a row; the second is the advance width and the last the advance
                // height.
                for (int32_t v : {10, g.AW, 20, 1000})
                    WriteInt32BE(s, v);
                WriteUInt16BE(s, uint16_t(g.Export));
                WriteBoolean(s, true);
                WriteUTF16BEStringWithLength(s, QString::fromLatin1(g.LSB));
                WriteUTF16BEStringWithLength(s, QString());
                WriteUTF16BEStringWithLength(s, QString());
            }
        });
    }

    void LoadOutlines(const QByteArray& aBytes) {
        TMemoryStream stream;
        Fill(stream, aBytes);
        font.LoadGlyphOutlinesFromStreamGY13(stream, false);
    }

    void LoadProps(const QByteArray& aBytes, int32_t aGlyphCount) {
        TMemoryStream stream;
        Fill(stream, aBytes);
        font.LoadGlyphPropsFromStreamGY13(stream, aGlyphCount);
    }

    TFontContainer font;
};

TEST_F(OlderProjectFormatTest, OutlinesAndPropertiesRead) {
    font.Init(false, 0);
    // The composite in the second record refers to glyph 0, which comes from the same block.
    LoadOutlines(OutlineBlock(4, {Triangle(4), CompositeOfGlyph0()}));
    ASSERT_EQ(font.Count(), 2);
    EXPECT_EQ(font.Items(0)->MainOutline()->NumberOfContours(), 1);
    EXPECT_EQ(font.Items(0)->MainOutline()->BoundingBoxInk().Right, 100);
    ASSERT_EQ(font.Items(1)->MainOutline()->NumberOfComponentsElements(), 1);
    const TCompositeMember* member =
        font.Items(1)->MainOutline()->Elements().OutlineComponents()[0];
    EXPECT_EQ(member->Glyph(), font.Items(0));
    EXPECT_EQ(member->offsetX, 7);

    LoadProps(PropsBlock(), 5);  // more glyphs asked for than the font has
    const TGlyphContainer* o = font.Items(0);
    const TGlyphContainer* p = font.Items(1);
    EXPECT_EQ(o->Name(), QStringLiteral("O"));
    EXPECT_EQ(o->TagObject().TagType(), ttNone);
    EXPECT_EQ(p->TagObject().TagIndex(), 2);
    EXPECT_EQ(o->OTType(), gotBase);
    EXPECT_EQ(p->OTType(), gotAuto);  // a class this program does not know
    EXPECT_EQ(p->LigaCompCount(), 4);
    EXPECT_EQ(o->DefaultMetrics()->ValueAW(), 600);
    EXPECT_EQ(o->DefaultMetrics()->ValueAH(), 1000);
    EXPECT_EQ(o->ExportOptions(), TGlyphExportOptions({eoDesktop}));
    EXPECT_EQ(p->ExportOptions(), TGlyphExportOptions({eoAll}));
    EXPECT_TRUE(o->AutoAttach());
    EXPECT_EQ(p->Expression(edLSB), QStringLiteral("=O"));
    // The expression "=O" makes the side bearing depend on another glyph; an empty one leaves a
    // plain value.
    EXPECT_EQ(p->DefaultMetrics()->Target(edLSB), etGlyph);
    EXPECT_EQ(o->DefaultMetrics()->Target(edLSB), etValue);

    // A block of version 0 holds nothing.
    LoadProps(QByteArray::fromHex("00000000"), 2);
    EXPECT_EQ(font.Items(0)->Name(), QStringLiteral("O"));
}

TEST_F(OlderProjectFormatTest, Version1RecordsCarryMetrics) {
    // Version 1 keeps metrics behind the outline in the same record; the second number is the
    // advance width.
    const QByteArray record = Triangle(1) + Written([](TStream& s) {
                                  WriteInt32BE(s, 5);
                                  WriteInt32BE(s, 480);
                              });
    LoadOutlines(OutlineBlock(1, {record}));
    ASSERT_EQ(font.Count(), 1);
    EXPECT_EQ(font.Items(0)->MainOutline()->NumberOfContours(), 1);
    EXPECT_EQ(font.Items(0)->DefaultMetrics()->ValueAW(), 480);
}

TEST_F(OlderProjectFormatTest, DamagedBlocksRaise) {
    const QByteArray outlines = OutlineBlock(4, {Triangle(4), CompositeOfGlyph0()});
    ExpectEveryCutRaises(outlines,
                         [&](TStream& s) { font.LoadGlyphOutlinesFromStreamGY13(s, false); });
    // The intact block is loaded now so that the font has the two glyphs the property block is
    // meant for.
    LoadOutlines(outlines);
    ExpectEveryCutRaises(PropsBlock(),
                         [&](TStream& s) { font.LoadGlyphPropsFromStreamGY13(s, 2); });
    // Takes the array by value and returns the patched copy, so outlines stays intact for the next
    // case.
    const auto putBE = [](QByteArray aBytes, qsizetype aAt, int32_t aValue) {
        qToBigEndian<int32_t>(aValue, aBytes.data() + aAt);
        return aBytes;
    };
    // Byte 4 holds the count, byte 8 the first record end and byte 12 the second. A count of 1 <<
    // 28 would need a list of 4 * 2^28 = 2^30 bytes, and an end of 4 lies inside the 16 bytes
    // before the first record.
    for (const QByteArray& bad : {putBE(outlines, 4, 1 << 28),    // count past the data
                                  putBE(outlines, 4, -1),         // negative count
                                  putBE(outlines, 8, 4),          // a record ends in the offsets
                                  putBE(outlines, 12, 1 << 30)})  // a record ends past the data
        EXPECT_THROW(LoadOutlines(bad), Exception);
}

}  // namespace
}  // namespace qm
