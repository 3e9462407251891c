// The side-bearing pass as Adjust Metrics runs it (the optical metrics
// thread's body on the font's default master), at the factors the dialog
// offers, in three variants: the clearing left out ("off"), the clearing with
// the program's solver ("on"), and the clearing with the dense simplex
// solver the program had before ("reference"), skipped where its tableau
// would pass 2 GB. Fonts:
// - the road's: the "Basic Character Set" page written in DKG's and in Comic
//   Neue's hand, and the two pages of "Basic and Extended Characters" in
//   DKG's, generated, saved and read back;
// - a set of about a thousand glyphs: DejaVu Sans imported as the Font
//   Based... template takes its characters (every code point above U+0020),
//   with the program's Unicode data loaded, so the pass spaces its 962
//   letters, figures and marks of the Latin script; and the same code points
//   in DKG's hand (its own glyph, else the glyph of the letter the character
//   is built on, scaled a little so that no two rasters are alike).
// Each run is a fresh process: the pass's peak resident memory is the
// process's high-water mark after the mark was reset just before the pass
// ("peak_mb"), and "pass_mb" what it grew by over the memory the font held
// before. "needs" and "sides" are the size of the clearing's problem,
// "measure_s" and "solve_s" the wall time of its two steps.
// "bench_SpacingPass --write-road FOLDER" writes the road's fonts for the gap
// check instead.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "core/settings/AppSettings.h"
#include "fontdata/GlobalFontData.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportOptions.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "reference/SimplexSideGrowth.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "template/ProgramServices.h"
#include "template/generation/GenerationRunner.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/metrics/SideGrowth.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr double kMostReferenceBytes = 2.0 * (1u << 30);

enum TVariant { vOff = 0, vOn = 1, vReference = 2 };

// /proc/self/status in kilobytes.
double StatusKilobytes(const char* aField) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string field = std::string(aField) + ":";
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size()));
    return 0;
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// The same code points as DejaVu Sans in DKG's hand.
void BuildHandSet(TFontContainer& aFont) {
    TFontContainer dejavu;
    TOpenTypeImporter(&dejavu).ImportFromFile(QString::fromLatin1(kDejaVuSans));
    TOpenTypeImporter(&aFont).ImportFromFile(QString::fromLatin1(test::kHandDkg));
    std::vector<int32_t> wanted;
    for (TGlyphContainer* glyph : dejavu) {
        const int32_t c = glyph->FirstCodePoint();
        TGlyphContainer* own = nullptr;
        if (c > 32 && !aFont.GlyphByCodepoint(c, own)) wanted.push_back(c);
    }
    for (const int32_t c : wanted) {
        if (c > 0xFFFF) continue;
        const QChar ch{char16_t(c)};
        if (!ch.isLetter()) continue;
        int32_t base = c;
        const QString decomposed = ch.decomposition();
        if (!decomposed.isEmpty()) base = decomposed.at(0).unicode();
        TGlyphContainer* source = nullptr;
        if (!aFont.GlyphByCodepoint(base, source) || base == c)
            if (!aFont.GlyphByCodepoint(ch.isUpper() ? 'A' + c % 26 : 'a' + c % 26, source))
                continue;
        TGlyphContainer* copy = aFont.AddCharacterEx(c);
        copy->Layers().DefaultMaster()->CopyFrom(*source->Layers().DefaultMaster());
        copy->MainOutline()->ScaleOutline(0.9 + 0.02 * (c % 9));
    }
}

// The child: one pass in this fresh process, its figures as JSON on stdout.
int RunChild(const QString& aFont, int32_t aFactor, int aVariant) {
    TFontContainer font;
    if (aFont == QLatin1String("dejavu"))
        TOpenTypeImporter(&font).ImportFromFile(QString::fromLatin1(kDejaVuSans));
    else if (aFont == QLatin1String("dkg-set"))
        BuildHandSet(font);
    else
        TOpenTypeImporter(&font).ImportFromFile(aFont);
    {
        // Resets the high-water mark to what is resident now.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    }
    const double before = StatusKilobytes("VmRSS");
    size_t needs = 0, sides = 0;
    bool skipped = false;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    bool completed = false;
    // The clearing's two steps: measuring the pairs, solving the growth.
    auto measureStart = start, solveStart = start, solveEnd = start;
    AdjustFontMetrics(font, aFactor, 0, [&](TProgressThreadEx& aWorker, TActionStatus&) {
        auto& worker = dynamic_cast<TOpticalMetricsThread&>(aWorker);
        TOpticalMetrics& metrics = *worker.OpticalMetrics;
        metrics.SetKeepClear(aVariant != vOff);
        metrics.SetClearingStepEvent([&](TClearingStep aStep) {
            (aStep == TClearingStep::Measuring ? measureStart : solveStart) =
                std::chrono::steady_clock::now();
        });
        metrics.SetSideGrowthSolver(
            [&](const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds,
                const std::function<bool()>& aStop, std::vector<int32_t>& aGrowth) {
                needs = aNeeds.size();
                sides = aCosts.size();
                if (aVariant != vReference) {
                    const bool solved = LeastSideGrowth(aCosts, aNeeds, aStop, aGrowth);
                    solveEnd = std::chrono::steady_clock::now();
                    return solved;
                }
                // The dense tableau: a row per side, a column per need and side.
                const double bytes = 8.0 * double(sides + 1) * double(needs + sides + 1);
                if (bytes > kMostReferenceBytes) {
                    skipped = true;
                    aGrowth.assign(aCosts.size(), 0);
                    return true;
                }
                aGrowth = reference::SimplexSideGrowth(aCosts, aNeeds);
                solveEnd = std::chrono::steady_clock::now();
                return true;
            });
        // Not marked a success: the font keeps its bearings.
        completed = worker.ExecuteByQuillmark([](double) {}, [] { return false; });
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QJsonObject out;
    out[QStringLiteral("completed")] = completed;
    out[QStringLiteral("seconds")] = seconds;
    out[QStringLiteral("cpu")] = CpuSeconds() - cpuStart;
    out[QStringLiteral("rss_mb")] = before / 1024;
    out[QStringLiteral("peak_mb")] = StatusKilobytes("VmHWM") / 1024;
    out[QStringLiteral("measure_s")] =
        std::chrono::duration<double>(solveStart - measureStart).count();
    out[QStringLiteral("solve_s")] = std::chrono::duration<double>(solveEnd - solveStart).count();
    out[QStringLiteral("needs")] = double(needs);
    out[QStringLiteral("sides")] = double(sides);
    out[QStringLiteral("skipped")] = skipped;
    out[QStringLiteral("glyphs")] = double(font.Count());
    fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

// The road's fonts for the gap check (tools/road_gaps.py): the one-page
// "Basic Character Set" and the two-page "Basic and Extended Characters" in
// each hand, generated, then saved as they are, after Add Kerning, and after
// Adjust Metrics at each factor (on the kerned font; the check reads those
// without kerning).
int WriteRoad(const QString& aFolder) {
    const std::pair<const char*, const char*> hands[] = {{"dkg", test::kHandDkg},
                                                         {"comic", test::kHandComicNeue},
                                                         {"breip", test::kHandBreip},
                                                         {"femke", test::kHandFemkeKlaver},
                                                         {"dancing", test::kHandDancingScript}};
    for (const bool extended : {false, true})
        for (const auto& [name, hand] : hands) {
            std::unique_ptr<TFontTemplate> t(
                extended ? TFontTemplates::CreateBasicAndExtendedCharacters()
                         : TFontTemplates::CreateBasicCharacterSet());
            QStringList pages;
            QTemporaryDir pageFolder;
            for (int page = 1; page <= t->NumPages(); ++page) {
                test::TPageOptions pageOptions;
                pageOptions.FontFile = QString::fromLatin1(hand);
                const test::TTemplatePage image =
                    test::SynthesiseTemplatePage(*t, page, pageOptions);
                if (image.Image.isNull()) return 1;
                pages << pageFolder.filePath(QStringLiteral("page%1.png").arg(page));
                image.Image.save(pages.back());
            }
            TFontContainer font;
            TGenerationOptions generation = test::ReproducibleGeneration();
            generation.Filter = TSmoothType(TAppSettings().FontGenerateFilter);
            if (!RunGeneration(font, *t, nullptr, pages, generation).Errors.empty()) return 1;
            TCustomTTFExportOptions options;
            SetExportOptions(options, t.get());
            const QString stem = QStringLiteral("%1/%2-%3-")
                                     .arg(aFolder, QLatin1String(name),
                                          extended ? QStringLiteral("two") : QStringLiteral("one"));
            const auto save = [&](const QString& aKind) {
                ExportFont(font, options, stem + aKind + ".ttf");
            };
            save(QStringLiteral("plain"));
            if (!AddKerning(font).Status.Succeeded()) return 1;
            save(QStringLiteral("kerned"));
            for (const int32_t factor : {0, 10, 25, 50}) {
                const bool adjusted = AdjustFontMetrics(
                    font, factor, 0, [](TProgressThreadEx& aWorker, TActionStatus& aStatus) {
                        auto& worker = dynamic_cast<TOpticalMetricsThread&>(aWorker);
                        if (worker.ExecuteByQuillmark([](double) {}, [] { return false; }))
                            aStatus.Success();
                    });
                if (!adjusted) return 1;
                save(QStringLiteral("adjust%1").arg(factor));
            }
        }
    return 0;
}

// The road's fonts, generated once and saved; empty names where a hand is missing.
QTemporaryDir* gFolder = nullptr;

QString RoadFont(int aIndex) {
    static QString files[3];
    static bool made[3] = {};
    if (made[aIndex]) return files[aIndex];
    made[aIndex] = true;
    const bool extended = aIndex == 2;
    const char* hand = aIndex == 1 ? test::kHandComicNeue : test::kHandDkg;
    if (!QFile::exists(QString::fromLatin1(hand))) return QString();
    std::unique_ptr<TFontTemplate> t(extended ? TFontTemplates::CreateBasicAndExtendedCharacters()
                                              : TFontTemplates::CreateBasicCharacterSet());
    QStringList pages;
    for (int page = 1; page <= t->NumPages(); ++page) {
        test::TPageOptions options;
        options.FontFile = QString::fromLatin1(hand);
        const test::TTemplatePage image = test::SynthesiseTemplatePage(*t, page, options);
        if (image.Image.isNull()) return QString();
        pages << gFolder->filePath(QStringLiteral("road%1-page%2.png").arg(aIndex).arg(page));
        image.Image.save(pages.back());
    }
    TFontContainer font;
    if (!RunGeneration(font, *t, nullptr, pages, test::ReproducibleGeneration()).Errors.empty())
        return QString();
    TCustomTTFExportOptions options;
    SetExportOptions(options, t.get());
    const QString file = gFolder->filePath(QStringLiteral("road%1.ttf").arg(aIndex));
    ExportFont(font, options, file);
    files[aIndex] = file;
    return file;
}

// Fonts by the benchmark's first argument.
QString FontArgument(int64_t aFont) {
    switch (aFont) {
        case 0:
            return RoadFont(0);
        case 1:
            return RoadFont(1);
        case 2:
            return RoadFont(2);
        case 3:
            return QStringLiteral("dejavu");
        default:
            return QStringLiteral("dkg-set");
    }
}

void SpacingPass(benchmark::State& state) {
    const QString font = FontArgument(state.range(0));
    if (font.isEmpty()) {
        state.SkipWithError("a handwriting font is missing (scripts/setup)");
        return;
    }
    QJsonObject figures;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--spacing-child"), font, QString::number(state.range(1)),
                     QString::number(state.range(2))});
        child.waitForFinished(-1);
        figures = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
        if (child.exitCode() != 0 || figures.isEmpty()) {
            state.SkipWithError(child.readAllStandardError().left(400).constData());
            return;
        }
        if (figures[QStringLiteral("skipped")].toBool()) {
            state.SkipWithError("the reference solver's tableau passes 2 GB");
            return;
        }
        state.SetIterationTime(figures[QStringLiteral("seconds")].toDouble());
    }
    for (const char* key :
         {"cpu", "rss_mb", "peak_mb", "needs", "sides", "glyphs", "measure_s", "solve_s"})
        state.counters[key] = figures[QLatin1String(key)].toDouble();
    state.counters["pass_mb"] = figures[QStringLiteral("peak_mb")].toDouble() -
                                figures[QStringLiteral("rss_mb")].toDouble();
}
BENCHMARK(SpacingPass)
    ->ArgNames({"font", "factor", "variant"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 10, 25, 50}, {vOff, vOn, vReference}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The Unicode data the program loads at start: the pass takes the Latin
    // letters by their script.
    TProgramServices services({.FontData = true, .Settings = false, .Languages = false});
    services.GlobalData()->InitFontData();
    if (argc == 3 && std::string(argv[1]) == "--write-road")
        return WriteRoad(QString::fromLocal8Bit(argv[2]));
    if (argc == 5 && std::string(argv[1]) == "--spacing-child")
        return RunChild(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    QTemporaryDir folder;
    gFolder = &folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gFolder = nullptr;
    return 0;
}
