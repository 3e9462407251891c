/*
 * Builds a CFF font entry from a font container. Names, weight and style flags come from the
 * default instance, while metrics and outlines belong to the chosen master. Names and charstrings
 * are added in two passes over the glyphs in the same order, because a glyph's position is what
 * ties its name to its charstring. Each run of Convert adds another entry to the table's model.
 */
#include "fontio/cff/TrueTypeToCFF.h"

#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontio/cff/CFFCharString.h"
#include "fontio/cff/CFFFont.h"
#include "fontio/cff/TableCFF.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/FontNaming.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

TTrueTypeToCFFConverter::TTrueTypeToCFFConverter(TFontContainer* aFontContainer,
                                                 TTableCFF* aCFFTable,
                                                 const TCalculatedProperties& aCalculatedProperties,
                                                 TFontMaster* aMaster)
    : fFontContainer(aFontContainer),
      fCFFTable(aCFFTable),
      fCalculatedProperties(aCalculatedProperties),
      fMaster(aMaster),
      fMetricsInstance(aFontContainer->FontMasters().MetricsNeeded(aMaster)) {}

TTrueTypeToCFFConverter::~TTrueTypeToCFFConverter() = default;

void TTrueTypeToCFFConverter::Convert() {
    TFontContainer& font = *fFontContainer;
    fCFFTable->Clear();
    TCFFFont& cff = fCFFTable->CFFFont();
    cff.SetUnitsPerEm(font.GlobalMetrics().UnitsPerEm());
    TCFFFontEntry& entry = *cff.AddEntry();
    TCFFDictValues& values = entry.Values();

    TVarInstance* instance = font.GetDefaultVarInstance();
    QString family, style, postScript, fullName;
    // These values stand when the font has no default instance; the names are then empty.
    int32_t weightClass = 400, selection = 0;
    TPanose panose;
    if (instance != nullptr) {
        family = instance->NameFontFamily().DefaultName();
        style = instance->NameFontSubfamily().DefaultName();
        postScript = instance->NamePostScript().DefaultName();
        fullName = instance->NameFullFontName().DefaultName();
        weightClass = instance->WeightClass();
        selection = instance->Selection();
        panose = instance->Panose();
    }
    // The Name INDEX never holds an empty name.
    postScript = ValidPostScriptName(postScript);
    entry.SetFontName(postScript.isEmpty() ? FontPostScriptName(family, style) : postScript);
    values.Copyright = font.GlobalMetrics().NameCopyright().DefaultName();
    entry.SetFullFontName(fullName);
    values.FamilyName = family;
    values.Version = font.GlobalMetrics().FontRevision().ToFontVersionString();

    for (const TGlyphContainer* glyph : font)
        entry.CharSet().Add(glyph->Name());

    // Both widths must be set before the charstrings below are built, as they are encoded against
    // them. In Type 2 a width equal to DefaultWidthX is left out and another is stored as its
    // difference from NominalWidthX: with a nominal width of 520, an advance of 560 is stored as
    // 40.
    values.DefaultWidthX = 200;
    values.NominalWidthX = fCalculatedProperties.AvgCharWidth;
    // The style word of the weight gives way to the subfamily name.
    values.Weight = style.isEmpty() ? WeightClassToName(weightClass) : style;
    // Bit 5 is the bold bit of the OS/2 fsSelection field. Either sign is enough, so a weight of
    // 500 with the bit set also gives true.
    values.ForceBold = weightClass >= 600 || (selection & (1 << 5)) != 0;
    // In PANOSE a proportion of 9 means monospaced for family type 2, Latin text; other families
    // give that digit other meanings, so both are tested.
    values.IsFixedPitch = panose.FamilyType == 2 && panose.Proportion == 9;
    values.ItalicAngle = fMetricsInstance->MetricsEx().ItalicAngle();
    const TVariationMetrics& metrics = fMetricsInstance->Metrics();
    values.UnderlineThickness = metrics.UnderlineThickness();
    // CFF measures to the middle of the underline, hence the step down by half the thickness: a
    // position of -100 with a thickness of 50 gives -125.
    values.UnderlinePosition = metrics.UnderlinePosition() - metrics.UnderlineThickness() / 2;
    values.FontBBox = DoubleRectToRect(fCalculatedProperties.BoundingBoxInfo.BoundingBox);
    const double unitsPerEm = font.GlobalMetrics().UnitsPerEm();
    // Scales font units to ems, so 1000 units per em give 0.001. The units per em must not be 0.
    values.FontMatrix = TCM{{{1 / unitsPerEm, 0, 0}, {0, 1 / unitsPerEm, 0}, {0, 0, 1}}};

    TCFFCharStrings& charStrings = entry.CharStrings();
    QByteArray bytes;
    for (const TGlyphContainer* glyph : font) {
        bytes.clear();
        // A glyph without a layer for this master still gets a charstring, with no contours and an
        // advance of 0. Skipping it would shift the later charstrings against the charset.
        const TGlyphLayerMaster* layer = glyph->Layers().FindByMaster(fMaster);
        static const TOutlineContourRefs kNoContours;
        const TOutlineContourRefs& contours =
            layer != nullptr ? layer->Outline()->Elements().OutlineContours() : kNoContours;
        const int32_t advance = layer != nullptr ? layer->Metrics()->IntValueAW() : 0;
        TCFFCharString(contours, advance, values.DefaultWidthX, values.NominalWidthX, glyph->Name())
            .SaveToBytes(bytes);
        charStrings.AddItem(bytes);
    }
}

}  // namespace qm
