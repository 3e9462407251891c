// libFuzzer target: the variation-table readers. The first byte chooses the
// table (fvar, avar, STAT, MVAR, HVAR, VVAR, gvar), the rest is the table. The
// font has four glyphs (empty, a square, two contours, a composite) and, for
// every table but fvar, a weight and a width axis. After a table is read the
// masters are instantiated; when they stay few, the variation tables are
// written from the model and the written fvar, STAT and gvar must read again.
#include <iterator>
#include <string_view>
#include <tuple>

#include "FuzzSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMasters.h"
#include "variations/tables/VarExporter.h"
#include "variations/tables/VarImporter.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"variation tables"};

// Few enough masters that building every glyph's model stays quick.
constexpr qsizetype kMaxMastersForWriting = 24;

void AddContour(TOutlineBase& aOutline, std::initializer_list<std::pair<double, double>> aPoints) {
    TContour* contour = aOutline.Elements().AddPath(bcQuadraticTTF)->Contour();
    for (const auto& [x, y] : aPoints)
        contour->AddNewPointDouble(x, y, true);
    aOutline.Changed();
}

TOutlineBase& DefaultOutline(TFontContainer& aFont, qsizetype aGlyph) {
    TGlyphLayers& layers = aFont.Items(aGlyph)->Layers();
    return *layers.ForceMaster(aFont.FontMasters().DefaultMaster(), false)->Outline();
}

void MakeFont(TFontContainer& aFont, bool aAxes) {
    aFont.SetGlyphCount(4);
    DefaultOutline(aFont, 0);
    TOutlineBase& square = DefaultOutline(aFont, 1);
    AddContour(square, {{0, 0}, {0, 700}, {500, 700}, {500, 0}});
    TOutlineBase& two = DefaultOutline(aFont, 2);
    AddContour(two, {{0, 0}, {0, 700}, {600, 700}, {600, 0}});
    AddContour(two, {{100, 100}, {300, 500}, {500, 100}});
    TOutlineBase& composite = DefaultOutline(aFont, 3);
    TCompositeMember* member = composite.Elements().AddComponent()->CompositeMember();
    member->AssignGlyph(aFont.Items(1));
    member->offsetX = 50;
    composite.Changed();
    if (!aAxes) return;
    for (const auto& [tag, minimum, maximum] :
         {std::tuple{"wght", 100.0, 900.0}, std::tuple{"wdth", 50.0, 150.0}}) {
        TVariationAxis* axis = aFont.AddVariationAxis(-1, false);
        axis->InitByTag(TTag(tag));
        axis->minValue = minimum;
        axis->defaultValue = std::string_view(tag) == "wght" ? 400 : 100;
        axis->maxValue = maximum;
    }
    aFont.VariationAxes().RebuildIds();
}

using TReader = void (TVarImporter::*)(TStream&);
constexpr TReader kReaders[] = {
    &TVarImporter::LoadFromStreamFvar, &TVarImporter::LoadFromStreamAvar,
    &TVarImporter::LoadFromStreamSTAT, &TVarImporter::LoadFromStreamMVAR,
    &TVarImporter::LoadFromStreamHVAR, &TVarImporter::LoadFromStreamVVAR,
    &TVarImporter::LoadFromStreamGvar,
};

QByteArray Written(void (TVarExporter::*aWrite)(TStream&), TVarExporter& aExporter) {
    TMemoryStream stream;
    (aExporter.*aWrite)(stream);
    return stream.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    if (aSize < 1) return 0;
    const size_t kind = aData[0] % std::size(kReaders);
    const QByteArray table = fuzz::Bytes(aData + 1, aSize - 1);
    fuzz::Guard(gStats, [&] {
        TFontContainer font;
        MakeFont(font, kind != 0);
        TVarImporter importer(&font);
        TBytesStream stream(table);
        (importer.*kReaders[kind])(stream);
        if (kind == 0) font.ForceDefaultInstance();
        importer.InstantiateMasters();
        importer.ImportItalicAngles();
        if (font.FontMasters().Count() > kMaxMastersForWriting) return;

        TVarExporter exporter(&font);
        const QByteArray fvar = Written(&TVarExporter::SaveToStreamFvar, exporter);
        const QByteArray stat = Written(&TVarExporter::SaveToStreamSTAT, exporter);
        Written(&TVarExporter::SaveToStreamAvar, exporter);
        Written(&TVarExporter::SaveToStreamMVAR, exporter);
        Written(&TVarExporter::SaveToStreamHVAR, exporter);
        const QByteArray gvar = Written(&TVarExporter::SaveToStreamGvar, exporter);

        // What the writers made, the readers take.
        try {
            TFontContainer again;
            MakeFont(again, false);
            TVarImporter reader(&again);
            TBytesStream fvarStream(fvar);
            reader.LoadFromStreamFvar(fvarStream);
            TBytesStream statStream(stat);
            reader.LoadFromStreamSTAT(statStream);
            TBytesStream gvarStream(gvar);
            reader.LoadFromStreamGvar(gvarStream);
        } catch (const Exception&) {
            fuzz::Finding("a written variation table was refused");
        }
    });
    return 0;
}
