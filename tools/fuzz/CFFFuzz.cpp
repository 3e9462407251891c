// libFuzzer target: CFF and CFF2 tables. The first byte chooses the reader;
// a CFF table is loaded and every glyph drawn (at most 256), a CFF2 table is
// read into a font of the glyph count and axes the next two bytes give.
#include "FuzzSupport.h"
#include "fontio/cff/CFF2Importer.h"
#include "fontio/cff/CFFFont.h"
#include "glyph/container/FontContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMasters.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"CFF"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    fuzz::TCursor cursor(aData, aSize);
    const uint8_t kind = cursor.Byte();
    if (kind % 2 == 0) {
        const QByteArray table = cursor.Rest();
        fuzz::Guard(gStats, [&] {
            TCFFFont font;
            font.LoadFromBytes(table);
            const TCFFFontEntry& entry = *font.GetItem(0);
            for (qsizetype i = 0; i < entry.GetGlyphCount() && i < 256; ++i)
                fuzz::Guard(gStats, [&] {
                    TOutlineBase outline(nullptr);
                    entry.GetGlyphOutline(i, nullptr, outline.Elements());
                });
        });
        return 0;
    }
    const int glyphs = 1 + cursor.Byte() % 16;
    const int axes = cursor.Byte() % 3;
    const QByteArray table = cursor.Rest();
    fuzz::Guard(gStats, [&] {
        TFontContainer font;
        for (int a = 0; a < axes; ++a) {
            TVariationAxis* axis = font.VariationAxes().AddVariationAxis();
            axis->InitByTag(TTag(a == 0 ? "wght" : "wdth"));
            axis->minValue = 0;
            axis->defaultValue = 100;
            axis->maxValue = 200;
            font.VariationAxes().RebuildIds();
            font.FontMasters().AddVariationAxis(a);
        }
        font.SetGlyphCount(glyphs);
        TCFF2Importer(&font).LoadFromCFF2Table(table);
    });
    return 0;
}
