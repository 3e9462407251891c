// One font imported and another exported at the same time, on two threads. They
// share only what is read-only after start-up, the lookup classes among it; the
// ThreadSanitizer build (scripts/tsan) runs this test to show that nothing else
// is shared unguarded.
#include <gtest/gtest.h>

#include <exception>
#include <latch>
#include <thread>

#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportTestSupport.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/PairAdjustment.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMasters.h"

namespace qm {
namespace {

using test::MakeFont;

// The glyphs of MakeFont with a class kerning pair A/C against o under latn/kern.
std::unique_ptr<TFontContainer> KernedFont() {
    std::unique_ptr<TFontContainer> font = MakeFont();
    TOpenTypeFeatureSet& set = font->FeatureSet();
    auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(TLookupKind::PairAdjustment));
    lookup->SetName(QStringLiteral("latn_kern"));
    lookup->AddSubTable();
    TGlyphClass* first =
        set.GlyphClasses().ForceByGlyphId(font->GlyphIndexByName(QStringLiteral("A")));
    TGlyphClass* second =
        set.GlyphClasses().ForceByGlyphId(font->GlyphIndexByName(QStringLiteral("o")));
    auto* pair = lookup->SubTable(0)->Items().AddNew<TGPOSPair>(&set, first, second);
    TFontMaster* master = font->FontMasters().DefaultMaster();
    pair->LayersFirst().AddMaster(master)->Value().XAdvance = -120;
    pair->LayersSecond().AddMaster(master);
    set.AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"), false,
                           lookup);
    return font;
}

class ConcurrentImportExportTest : public test::TExporterTest {};

TEST_F(ConcurrentImportExportTest, ImportAndExportOnTwoThreadsAtOnce) {
    const QString source = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(source);
    std::unique_ptr<TFontContainer> toExport = KernedFont();
    // Both exports carry the same dates. The reference bytes come from this thread alone.
    const auto exportTo = [&](TStream& aStream) {
        TOpenTypeExporter exporter(toExport.get(), &fOptions);
        exporter.SetClock([] { return TDateTime(45000.5); });
        exporter.ExportToStream(aStream);
    };
    TMemoryStream alone;
    exportTo(alone);

    TFontContainer imported;
    TMemoryStream exported;
    std::exception_ptr importFailure, exportFailure;
    std::latch start(2);
    std::thread importThread([&] {
        start.arrive_and_wait();
        try {
            TOpenTypeImporter(&imported).ImportFromFile(source);
        } catch (...) {
            importFailure = std::current_exception();
        }
    });
    std::thread exportThread([&] {
        start.arrive_and_wait();
        try {
            exportTo(exported);
        } catch (...) {
            exportFailure = std::current_exception();
        }
    });
    importThread.join();
    exportThread.join();

    EXPECT_FALSE(importFailure);
    EXPECT_FALSE(exportFailure);
    EXPECT_GT(imported.FeatureSet().Lookups().Count(), 0);
    EXPECT_EQ(exported.Bytes(), alone.Bytes());
}

}  // namespace
}  // namespace qm
