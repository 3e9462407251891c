// Shaping and laying out a 2 KB Latin paragraph: DejaVu Sans with its default
// features (its ligatures, kerning and the rest), the same with combining marks
// (mark and mark-to-mark attachment), and the Auto Kern fixture (the layout
// tests' base font with class kerning compiled by fontTools) with kern alone;
// and 2 KB Devanagari and Arabic paragraphs (Noto Sans Devanagari, Noto Naskh
// Arabic) with every feature of their script, both read through the importer;
// as in the program's previews, no shaping trace is recorded, and what the
// lookups derive from the font is kept across the runs of one font, as the
// metrics preview keeps it while it is open (hb_shape keeps its accelerators
// with the face); the "First" rows shape with nothing kept, as the preview's
// first drawing does. The same run
// times hb_shape on the same font file and text with the same features, in
// wall-clock time and the same number of repetitions; "x_hb" is the engine's
// time over the median of hb_shape's repetitions (so its median is median
// against median), "advance" the laid-out width in font units of each side.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fontdata/GlobalMetrics.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/LookupRegistry.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingCaches.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

using namespace qm;

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kRepetitions = 9;

// hb_shape's default features of a Latin text, which the engine is asked for
// by name; and the same switched off but kern, which the engine is asked for.
const std::vector<const char*> kDefaultFeatures = {"ccmp", "locl", "rlig", "liga", "clig",
                                                   "calt", "kern", "mark", "mkmk", "curs"};
const std::vector<const char*> kKernOnly = {"-liga", "-clig", "-calt", "-rlig", "-ccmp",
                                            "-locl", "-mark", "-mkmk", "-curs", "kern"};

// aWords repeated up to 2048 characters.
QString Paragraph(const QString& aWords) {
    QString text;
    while (text.size() < 2048)
        text += aWords;
    text.truncate(2048);
    return text;
}

struct TShapingFont {
    QString File;
    QString Text;
    // hb_shape's feature list; the engine takes those that switch a feature on.
    // For a script shaped in stages: the features hb_shape applies by default,
    // which the engine is asked for by name, and hb_shape gets no list.
    std::vector<const char*> Features;
    bool ScriptStages = false;
    std::unique_ptr<TFontContainer> Font;
    // What the lookups derive from Font, kept across the engine's runs.
    TShapingCaches Caches;
    hb_blob_t* Blob = nullptr;
    hb_face_t* Face = nullptr;
    hb_font_t* HbFont = nullptr;
    double HbSeconds = 0;
    // hb_shape's time per paragraph in each repetition of its benchmark.
    std::vector<double> HbRepetitions;

    ~TShapingFont() {
        hb_font_destroy(HbFont);
        hb_face_destroy(Face);
        hb_blob_destroy(Blob);
    }
    bool Ready() const { return Font != nullptr && HbFont != nullptr; }
};

std::vector<hb_feature_t> HbFeatures(const TShapingFont& aFont) {
    std::vector<hb_feature_t> result;
    if (aFont.ScriptStages) return result;
    for (const char* feature : aFont.Features) {
        hb_feature_t f;
        if (hb_feature_from_string(feature, -1, &f)) result.push_back(f);
    }
    return result;
}

// The sum of the advances hb_shape gives. Out of line, as Shape is, so that an
// instruction count can be collected inside each of them alone.
[[gnu::noinline]] int64_t HbShape(TShapingFont& aFont, const QByteArray& aUtf8,
                const std::vector<hb_feature_t>& aFeatures) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, aUtf8.constData(), int(aUtf8.size()), 0, int(aUtf8.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(aFont.HbFont, buffer, aFeatures.data(), unsigned(aFeatures.size()));
    unsigned count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    int64_t advance = 0;
    for (unsigned i = 0; i < count; ++i)
        advance += positions[i].x_advance;
    hb_buffer_destroy(buffer);
    return advance;
}

// Shapes the paragraph with the font's features and lays it out in 30 em wide
// lines; the sum of the advances. aKeep: with the caches kept across runs.
[[gnu::noinline]] int64_t Shape(TShapingFont& aFont, bool aKeep) {
    TFontContainer& font = *aFont.Font;
    TOpenTypeFeatureTagRecList tags;
    for (const char* feature : aFont.Features)
        if (feature[0] != '-') tags.AddFeature(TOpenTypeFeatureTagRec(feature));
    TGlyphRun run(font, rtNone, aKeep ? &aFont.Caches : nullptr);
    run.AddString(aFont.Text, font.LayerInstance().Layer());
    run.Prepare(0);
    for (TScriptSegment* segment : run)
        font.FeatureSet().ApplyToRun(*segment, tags, 0, aFont.ScriptStages);
    const double scale = 16.0 / font.GlobalMetrics().UnitsPerEm();
    run.CalcPositions(TRect{0, 0, 480, 100000}, scale, TPointF{0, 0}, false, true, wmHorizontalTB,
                      font.FontMasters().DefaultMaster()->Metrics(), true, false, gdmMonochrome);
    int64_t advance = 0;
    for (TScriptSegment* segment : run)
        for (TGlyphPositioning* slot : *segment)
            advance += slot->AdvanceWidth() + slot->XAdvance;
    return advance;
}

double Median(std::vector<double> aValues) {
    if (aValues.empty()) return 0;
    std::sort(aValues.begin(), aValues.end());
    const size_t half = aValues.size() / 2;
    return aValues.size() % 2 != 0 ? aValues[half] : (aValues[half - 1] + aValues[half]) / 2;
}

std::unique_ptr<TShapingFont> gDejaVu;
std::unique_ptr<TShapingFont> gDejaVuMarks;
std::unique_ptr<TShapingFont> gAutoKern;
std::unique_ptr<TShapingFont> gDevanagari;
std::unique_ptr<TShapingFont> gArabic;

// The features hb_shape applies by default to Devanagari and to Arabic text,
// which the engine runs in its stages (layout mode).
const std::vector<const char*> kDevanagariFeatures = {
    "abvs", "blws", "calt", "clig", "haln", "liga", "pres", "psts", "rclt",
    "rlig", "curs", "dist", "kern", "mark", "abvm", "blwm", "mkmk"};
const std::vector<const char*> kArabicFeatures = {"ccmp", "locl", "isol", "fina", "fin2", "fin3",
                                                  "medi", "med2", "init", "rlig", "calt", "liga",
                                                  "mset", "kern", "mark", "mkmk", "curs"};

std::unique_ptr<TShapingFont> Load(const QString& aFile, const QString& aText,
                                   const std::vector<const char*>& aFeatures,
                                   bool aScriptStages = false) {
    auto result = std::make_unique<TShapingFont>();
    result->File = aFile;
    result->Text = aText;
    result->Features = aFeatures;
    result->ScriptStages = aScriptStages;
    try {
        result->Font = std::make_unique<TFontContainer>();
        TOpenTypeImporter importer(result->Font.get());
        importer.ImportFromFile(aFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import of %s failed: %s\n", qPrintable(aFile), e.what());
        result->Font.reset();
    }
    result->Blob = hb_blob_create_from_file_or_fail(aFile.toLocal8Bit().constData());
    if (result->Blob == nullptr) return result;
    result->Face = hb_face_create(result->Blob, 0);
    result->HbFont = hb_font_create(result->Face);
    // hb_shape in font units, as the engine's advances.
    hb_font_set_scale(result->HbFont, int(hb_face_get_upem(result->Face)),
                      int(hb_face_get_upem(result->Face)));

    // hb_shape's time per paragraph over a quarter of a second, for when its
    // benchmark is filtered out; that benchmark's own measurement replaces it.
    const QByteArray utf8 = aText.toUtf8();
    const std::vector<hb_feature_t> features = HbFeatures(*result);
    const auto start = std::chrono::steady_clock::now();
    int64_t rounds = 0;
    double elapsed = 0;
    while (elapsed < 0.25) {
        benchmark::DoNotOptimize(HbShape(*result, utf8, features));
        ++rounds;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    result->HbSeconds = elapsed / double(rounds);
    std::printf("hb_shape %s: %.1f us per paragraph\n", qPrintable(aFile), result->HbSeconds * 1e6);
    return result;
}

void MakeFonts(const QString& aFolder) {
    const QString words = QStringLiteral(
        "AVATAR Toyota WAVE Yacht. Quick brown foxes jump over the lazy dog; LT Ty Vo P. F, "
        "r. Very few typographers look at a paragraph without wanting to adjust the space "
        "between some pair of letters: To, Ta, Te, Yo, Wa, Av, LY, P. and V. are the usual "
        "suspects. Kerning tables answer that wish once for every text set in the font, and "
        "a layout engine has to apply them as fast as the user types. Fine office files "
        "fly off the shelf. ");
    gDejaVu = Load(QString::fromLatin1(kDejaVuSans), Paragraph(words), kDefaultFeatures);
    // Decomposed accents, stacked and below-base marks.
    gDejaVuMarks = Load(QString::fromLatin1(kDejaVuSans),
                        Paragraph(QString::fromUtf8(
                            "Cafe\u0301 na\u0308ive re\u0301sume\u0301 A\u030Angstro\u0308m "
                            "Vie\u0323\u0302t Nam Ho\u0300 Chi\u0301 Mi\u0300nh; c\u0327a va, "
                            "Zu\u0308rich, s\u030Cec\u030C, O\u0302\u0301 y\u0303 q\u0307 "
                            "x\u0304\u0306 e\u0328 L\u0323o\u0309. ")),
                        kDefaultFeatures);

    const QString fea = test::DataPath(QStringLiteral("layout/autokern.fea"));
    const QString font = aFolder + QStringLiteral("/autokern.ttf");
    const test::ProcessResult made = test::RunProcess(
        test::PythonPath(),
        {QStringLiteral(QM_SOURCE_DIR "/tools/make_layout_base_font.py"), font, fea});
    if (made.ExitCode != 0) {
        std::fprintf(stderr, "fixture font failed: %s\n", made.StdErr.constData());
        return;
    }
    gAutoKern = Load(font,
                     Paragraph(QString::fromUtf8(
                         "AVA Tea Toffee YaWa Voe fief WAVY TaTa AaVo \u00C0V\u00C1W Yoa "
                         "Teaf iWo AT VoVo ")),
                     kKernOnly);
    // Conjuncts, reph, nukta and matras; joining, lam-alef and marks.
    gDevanagari =
        Load(QStringLiteral("/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf"),
             Paragraph(QString::fromUtf8(
                 "\u0939\u093f\u0928\u094d\u0926\u0940 \u092d\u093e\u0937\u093e "
                 "\u0915\u094d\u0937\u0924\u094d\u0930\u093f\u092f \u0927\u0930\u094d\u092e "
                 "\u0915\u093c\u093e\u0928\u0942\u0928 \u0936\u094d\u0930\u0940\u092e\u0924\u0940 "
                 "\u0935\u093f\u0926\u094d\u092f\u093e\u0932\u092f "
                 "\u0930\u093e\u0937\u094d\u091f\u094d\u0930 "
                 "\u0926\u094d\u0930\u0935\u094d\u092f "
                 "\u0905\u0902\u0917\u094d\u0930\u0947\u091c\u093c\u0940. ")),
             kDevanagariFeatures, true);
    gArabic =
        Load(QStringLiteral("/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf"),
             Paragraph(QString::fromUtf8(
                 "\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062d\u0645\u0646 "
                 "\u0627\u0644\u0631\u062d\u064a\u0645 \u0644\u0627 \u0625\u0644\u0647 "
                 "\u0641\u064a \u0627\u0644\u0643\u062a\u0627\u0628 "
                 "\u0648\u0627\u0644\u0639\u0631\u0628\u064a\u0629 "
                 "\u0645\u064f\u062d\u064e\u0645\u0651\u064e\u062f\u064c. ")),
             kArabicFeatures, true);
}

void BM_HbShape(benchmark::State& aState, TShapingFont* aFont) {
    if (aFont == nullptr || !aFont->Ready()) {
        aState.SkipWithError("font not loaded");
        return;
    }
    const QByteArray utf8 = aFont->Text.toUtf8();
    const std::vector<hb_feature_t> features = HbFeatures(*aFont);
    int64_t advance = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : aState)
        benchmark::DoNotOptimize(advance = HbShape(*aFont, utf8, features));
    // The engine's benchmark that follows compares with the median of these.
    if (aState.iterations() > 0) {
        aFont->HbRepetitions.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
            double(aState.iterations()));
        aFont->HbSeconds = Median(aFont->HbRepetitions);
    }
    aState.counters["advance"] = double(advance);
}

void ShapeAndLayOut(benchmark::State& aState, TShapingFont* aFont, bool aKeep) {
    if (aFont == nullptr || !aFont->Ready()) {
        aState.SkipWithError("font not loaded");
        return;
    }
    int64_t advance = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : aState)
        benchmark::DoNotOptimize(advance = Shape(*aFont, aKeep));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    aState.counters["advance"] = double(advance);
    if (aState.iterations() > 0 && aFont->HbSeconds > 0)
        aState.counters["x_hb"] = seconds / double(aState.iterations()) / aFont->HbSeconds;
}

void BM_ShapeAndLayOut(benchmark::State& aState, TShapingFont* aFont) {
    ShapeAndLayOut(aState, aFont, true);
}

void BM_ShapeAndLayOutFirst(benchmark::State& aState, TShapingFont* aFont) {
    ShapeAndLayOut(aState, aFont, false);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterLayoutLookups();
    benchmark::Initialize(&argc, argv);
    // The program's Unicode data, the joining types with it: without them no
    // Arabic letter takes its positional form and the engine shapes other text.
    TUnicodeNames names;
    TUnicodeScripts scripts;
    TUnicodeArabicShapingEntries joining;
    FillUnicodeDataFromResources(names, scripts, &joining);
    UnicodeNames = &names;
    UnicodeScripts = &scripts;
    UnicodeArabicShaping = &joining;
    QTemporaryDir folder;
    MakeFonts(folder.path());
    for (auto& [name, font] :
         {std::pair{"DejaVuSans", gDejaVu.get()}, std::pair{"DejaVuSansMarks", gDejaVuMarks.get()},
          std::pair{"AutoKern", gAutoKern.get()},
          std::pair{"NotoSansDevanagari", gDevanagari.get()},
          std::pair{"NotoNaskhArabic", gArabic.get()}}) {
        benchmark::RegisterBenchmark((std::string("BM_HbShape/") + name).c_str(), BM_HbShape, font)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark((std::string("BM_ShapeAndLayOut/") + name).c_str(),
                                     BM_ShapeAndLayOut, font)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark((std::string("BM_ShapeAndLayOutFirst/") + name).c_str(),
                                     BM_ShapeAndLayOutFirst, font)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Repetitions(kRepetitions);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gDejaVu.reset();
    gDejaVuMarks.reset();
    gAutoKern.reset();
    gDevanagari.reset();
    gArabic.reset();
    UnicodeNames = nullptr;
    UnicodeScripts = nullptr;
    UnicodeArabicShaping = nullptr;
    return 0;
}
