// What the variation readers do with tables they cannot take as they are: a
// version other than 1 stops the import (fvar, MVAR, gvar) or is named and
// passed over (avar, STAT, HVAR, VVAR); a gvar whose axes or glyphs are not
// the font's stops it; a glyph's data without point numbers, or running past
// the table, costs that glyph's variations, named.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include "fontdata/FontException.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "rtl/Streams.h"
#include "support/SeenWarnings.h"
#include "support/TestSupport.h"
#include "variations/tables/VarImporter.h"

namespace qm::test {
namespace {

using TRead = void (TVarImporter::*)(TStream&);

// A gvar of one axis for one glyph whose data is aGlyphData, the glyph's
// offsets saying it takes aSpan bytes; axis and glyph counts as given.
QByteArray Gvar(const char* aVersion, int aAxes, int aGlyphs, const QByteArray& aGlyphData,
                int aSpan) {
    QByteArray table = QByteArray::fromHex(aVersion);
    const int offsets = 2 * (aGlyphs + 1);
    const auto u16 = [&](int aValue) {
        table.append(char(aValue >> 8));
        table.append(char(aValue & 0xFF));
    };
    u16(aAxes);
    u16(0);  // no shared tuples, at the end of the offsets
    u16(0);
    u16(20 + offsets);
    u16(aGlyphs);
    u16(0);  // short offsets, stored halved
    u16(0);
    u16(20 + offsets);
    u16(0);
    for (int i = 0; i < aGlyphs; ++i)
        u16(aSpan / 2);
    return table + aGlyphData;
}

TEST(VarImporterTest, TablesThatCannotBeReadAreRefusedOrNamed) {
    // One tuple (its peak wght 1 in the header, 0x8000) that uses shared
    // point numbers (no 0x2000) where the glyph has none (no 0x8000 in the
    // count): 4-byte head, 6-byte header, 2 bytes of data.
    const QByteArray noPoints = QByteArray::fromHex("0001000a0002800040000000");
    const struct {
        const char* Label;
        TRead Read;
        QByteArray Table;
        QString Raised;
        QStringList Warnings;
        // The axis has a value map from avar afterwards.
        bool Mapped = false;
    } cases[] = {
        {"fvar 2.1",
         &TVarImporter::LoadFromStreamFvar,
         QByteArray::fromHex("00020001001000020000000000000000"),
         "FontException: Unknown fvar table version (2.1)",
         {}},
        {"MVAR 2.0",
         &TVarImporter::LoadFromStreamMVAR,
         QByteArray::fromHex("000200000000000800000000"),
         "FontException: Unknown MVAR table version (2.0)",
         {}},
        {"gvar 2.0",
         &TVarImporter::LoadFromStreamGvar,
         Gvar("00020000", 1, 1, {}, 0),
         "FontException: Unknown gvar table version (2.0)",
         {}},
        {"gvar of two axes",
         &TVarImporter::LoadFromStreamGvar,
         Gvar("00010000", 2, 1, {}, 0),
         "EVARException: Unexpected value for AxisCount in gvar",
         {}},
        {"gvar of two glyphs",
         &TVarImporter::LoadFromStreamGvar,
         Gvar("00010000", 1, 2, {}, 0),
         "EVARException: Unexpected value for GlyphCount in gvar",
         {}},
        {"gvar without point numbers",
         &TVarImporter::LoadFromStreamGvar,
         Gvar("00010000", 1, 1, noPoints, 12),
         "no exception",
         {"The variations of glyph 0 were not read: No Point Numbers."}},
        {"gvar past its end",
         &TVarImporter::LoadFromStreamGvar,
         Gvar("00010000", 1, 1, noPoints.left(6), 12),
         "no exception",
         {"The variations of glyph 0 were not read: Glyph variation data out of bounds."}},
        // The avar is read on: its one segment map (0.5 to 0.75) is taken.
        {"avar 2.0",
         &TVarImporter::LoadFromStreamAvar,
         QByteArray::fromHex("00020000000000010004c000c000000000002000300040004000"),
         "no exception",
         {"Unknown avar table version (2.0)"},
         true},
        {"STAT 2.0",
         &TVarImporter::LoadFromStreamSTAT,
         QByteArray::fromHex("00020000000800010000001400000000000000"),
         "no exception",
         {"Unknown STAT table version (2.0)"}},
        // A style value of axis index 5 where one design axis is listed.
        {"STAT value of an axis not listed",
         &TVarImporter::LoadFromStreamSTAT,
         QByteArray::fromHex("00010001000800010000001400010000001c000277676874010000000002000100050"
                             "000010001900000"),
         "no exception",
         {"Style values of the STAT table that name no design axis or are cut were skipped."}},
        {"HVAR 2.0",
         &TVarImporter::LoadFromStreamHVAR,
         QByteArray::fromHex("0002000000000000000000000000000000000000"),
         "no exception",
         {"Unknown HVAR table version (2.0); its variations were not read."}},
        {"VVAR 2.0",
         &TVarImporter::LoadFromStreamVVAR,
         QByteArray::fromHex("000200000000000000000000000000000000000000000000"),
         "no exception",
         {"Unknown VVAR table version (2.0); its variations were not read."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TFontContainer font;
        AddWeightAxis(font);
        TGlyphContainer* glyph = AddNamedGlyph(font, QStringLiteral("a"));
        AddContour(*glyph->MainOutline(), {{0, 0}, {0, 700}, {500, 700}, {500, 0}});
        ASSERT_EQ(font.Count(), 1);
        TMemoryStream stream;
        stream.WriteBytes(c.Table);
        stream.SetPosition(0);
        TVarImporter importer(&font);
        const TSeenWarnings watch;
        EXPECT_EQ(MessageOf([&] { (importer.*c.Read)(stream); }), c.Raised);
        EXPECT_EQ(TSeenWarnings::Seen(), c.Warnings);
        EXPECT_EQ(font.VariationAxes().Items(0)->HasAxisValueMaps(), c.Mapped);
    }
}

}  // namespace
}  // namespace qm::test
