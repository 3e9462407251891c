// libFuzzer target: the GDEF, GSUB and GPOS readers. The first byte chooses
// the table, the rest is the table. What was read is written back and read
// again: the writer must take whatever the readers accept. The font has a
// weight axis, so that feature variations and variable carets are kept.
#include "FuzzSupport.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/LookupRegistry.h"
#include "layout/tables/GDEFTable.h"
#include "layout/tables/LayoutTableReader.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMasters.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"layout tables"};

void MakeFont(TFontContainer& aFont) {
    aFont.SetGlyphCount(64);
    TVariationAxis* axis = aFont.VariationAxes().AddVariationAxis();
    axis->InitByTag(TTag("wght"));
    axis->minValue = 100;
    axis->defaultValue = 400;
    axis->maxValue = 900;
    aFont.VariationAxes().RebuildIds();
    aFont.FontMasters().AddVariationAxis(0);
}

void ReadTable(TOpenTypeFeatureSet& aSet, uint8_t aKind, const QByteArray& aTable) {
    TBytesStream stream(aTable);
    switch (aKind % 3) {
        case 0:
            TGDEFOpenTypeFeatureSetReader(&aSet).LoadFromStream(stream);
            break;
        case 1:
            TGSUBOpenTypeFeatureSetReader(&aSet).LoadFromStream(stream);
            break;
        default:
            TGPOSOpenTypeFeatureSetReader(&aSet).LoadFromStream(stream);
            break;
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RegisterLayoutLookups();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    if (aSize < 1) return 0;
    const uint8_t kind = aData[0];
    const QByteArray table = fuzz::Bytes(aData + 1, aSize - 1);
    fuzz::Guard(gStats, [&] {
        TFontContainer font;
        MakeFont(font);
        ReadTable(font.FeatureSet(), kind, table);
        TMemoryStream written;
        if (kind % 3 == 0)
            font.FeatureSet().SaveToFontGDEFStream(written);
        else
            font.FeatureSet().SaveToFontStream(written);
        TFontContainer again;
        MakeFont(again);
        ReadTable(again.FeatureSet(), kind, written.Bytes());
        if (kind % 3 != 0 &&
            again.FeatureSet().Lookups().Count() > font.FeatureSet().Lookups().Count())
            fuzz::Finding("lookups appeared");
    });
    return 0;
}
