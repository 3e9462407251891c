// font_identity: writes every font a change that must not change output could
// move, so that two builds can be compared file by file.
//   font_identity write FOLDER [COUNT]   the fonts and FOLDER/manifest.txt
//   font_identity compare OLD NEW        exit 1 when any file differs
// The road: the three built-in templates from clean and from scanned pages,
// each saved as TrueType, WOFF and WOFF2 and saved again after Add Kerning.
// Imports: the first COUNT (50) fonts of the Debian font packages in name
// order, imported and written back as TrueType (every fifth also with CFF
// outlines). Every clock and random source is fixed.
#include <QGuiApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "fontdata/ProgramResources.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "rtl/DateTime.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "template/ProgramServices.h"
#include "template/generation/GenerationRunner.h"
#include "template/metrics/OpticalPairMemo.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;

namespace {

// Handed to every exporter in place of the real time. Both builds being compared need the same
// instant, as a different clock alone could make their files differ.
TDateTime FixedClock() {
    return EncodeDateTime(2026, 3, 14, 9, 26, 53, 0);
}

// Progress and errors go to stderr, which leaves stdout to the report that Compare prints.
void Say(const QString& aText) {
    std::fprintf(stderr, "%s\n", qPrintable(aText));
}

// Writes aFont as aFile (TrueType or CFF) and, for the road, its web fonts.
void Export(TFontContainer& aFont, const QString& aFolder, const QString& aName, bool aCFF,
            bool aWeb, const TFontTemplate* aTemplate) {
    // Road fonts take their options from the template, while imports have none and get the fixed
    // set below. Changing a value there changes the imported output of one build against the
    // other.
    TCustomTTFExportOptions options;
    if (aTemplate != nullptr) {
        SetExportOptions(options, aTemplate);
    } else {
        options.IncludeHinting = tsvNever;
        options.IncludeGlyphNames = gnsRelease;
        options.AutoCalcs = {eacMetrics};
        options.ExportVar = evSingleInstance;
    }
    options.ExportAsCFF = aCFF;
    options.ExistingFiles = efaOverwrite;
    {
        // The exporter is given the address of the options, so this block ends it before the same
        // object is changed for the web export.
        TOpenTypeExporter exporter(&aFont, &options);
        exporter.SetClock(FixedClock);
        exporter.ExportToFile(aFolder + u'/' + aName + options.GetFileExtension());
    }
    if (!aWeb) return;
    options.FontDestination = fdWeb;
    options.WOFFVersions = 0;
    TOpenTypeExporter exporter(&aFont, &options);
    exporter.SetClock(FixedClock);
    exporter.ExportToFile(aFolder + u'/' + aName + QStringLiteral(".woff"));
}

// Makes six fonts, three templates by clean and scanned pages, and exports each before and after
// kerning. It returns false at the first failure, and main then writes neither imports nor a
// manifest.
bool WriteRoad(const QString& aFolder, TorvResourceGroupInline& aResources) {
    using Factory = TFontTemplate* (*)();
    // These names become part of the output file names, so renaming one makes Compare report its
    // files as missing and new.
    const struct {
        const char* Name;
        Factory Make;
    } templates[] = {{"basic", &TFontTemplates::CreateBasicCharacterSet},
                     {"extended", &TFontTemplates::CreateBasicAndExtendedCharacters},
                     {"signatures", &TFontTemplates::CreateSignatures}};
    // The page images are kept out of the output folder so that they are not compared, and are
    // deleted when the function returns. Template, scan flag and page make each name unique:
    // basic-1-2.png is page 2 of the scanned basic set.
    QTemporaryDir pages;
    for (const auto& entry : templates) {
        std::unique_ptr<TFontTemplate> fontTemplate(entry.Make());
        for (const bool scanned : {false, true}) {
            QStringList files;
            for (int page = 1; page <= fontTemplate->NumPages(); ++page) {
                test::TPageOptions options;
                options.Jitter = 0.02;
                // Seeding by page number gives the same jitter on every run but a different one on
                // each page. The clean and scanned passes share their seeds.
                options.Seed = uint32_t(page);
                if (scanned) {
                    options.Scan.RotationDegrees = 0.8;
                    options.Scan.Noise = 12;
                    options.Scan.BlurRadius = 1;
                    options.Scan.JpegQuality = 80;
                }
                const test::TTemplatePage image =
                    test::SynthesiseTemplatePage(*fontTemplate, page, options);
                if (image.Image.isNull()) {
                    Say(QStringLiteral("the handwriting font is missing (scripts/setup)"));
                    return false;
                }
                files << pages.filePath(QStringLiteral("%1-%2-%3.png")
                                            .arg(QLatin1String(entry.Name))
                                            .arg(scanned)
                                            .arg(page));
                // PNG is lossless, so generation reads the very pixels that were synthesised.
                image.Image.save(files.back());
            }
            const QString name =
                QStringLiteral("road-%1-%2")
                    .arg(QLatin1String(entry.Name),
                         scanned ? QStringLiteral("scanned") : QStringLiteral("clean"));
            // The memo is shared by the whole process. Clearing it keeps one font's result from
            // depending on the fonts generated before it.
            TOpticalPairMemo::Instance().Clear();
            TFontContainer font;
            TGenerationOptions options = test::ReproducibleGeneration();
            options.Resources = &aResources;
            const TGenerationResult run =
                RunGeneration(font, *fontTemplate, nullptr, files, options);
            if (!run.Errors.empty()) {
                Say(name + QStringLiteral(": ") + run.Errors[0].Message);
                return false;
            }
            // This export has to come before AddKerning, which works on the same font object. The
            // pair of files then shows whether a difference comes from generation or from kerning.
            Export(font, aFolder, name, false, true, fontTemplate.get());
            const TKerningResult kerning = AddKerning(font);
            if (!kerning.Status.Succeeded()) {
                Say(name + QStringLiteral(": Add Kerning failed: ") + kerning.FinishedText);
                return false;
            }
            Export(font, aFolder, name + QStringLiteral("-kerned"), false, true,
                   fontTemplate.get());
            Say(name);
        }
    }
    return true;
}

// Picks at most aCount font files at even steps through the sorted list. With 1000 files and a
// count of 50 the step is 20, giving indexes 0, 20 and so on to 980. With 120 files the step is 2,
// so the choice ends at index 98.
QStringList ImportCandidates(int aCount) {
    QStringList files;
    QDirIterator it(QStringLiteral("/usr/share/fonts"),
                    {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The directory iterator promises no order, so without sorting two runs could choose different
    // fonts.
    files.sort();
    // Spread over the packages rather than the first folder's fonts.
    QStringList chosen;
    // The inner limit avoids dividing by zero when the count is 0, and the outer one keeps the
    // step at 1 or more when there are fewer files than asked for, as a step of 0 would never
    // advance.
    const qsizetype step = std::max<qsizetype>(1, files.size() / std::max(1, aCount));
    for (qsizetype i = 0; i < files.size() && chosen.size() < aCount; i += step)
        chosen << files[i];
    return chosen;
}

bool WriteImports(const QString& aFolder, int aCount) {
    int index = 0;
    for (const QString& file : ImportCandidates(aCount)) {
        // The index, padded to two digits as in import-07, keeps names apart when two fonts share
        // a base name, such as the ttf and otf of one face.
        const QString name = QStringLiteral("import-%1-%2")
                                 .arg(index, 2, 10, QLatin1Char('0'))
                                 .arg(QFileInfo(file).completeBaseName());
        try {
            TFontContainer font;
            TOpenTypeImporter importer(&font);
            importer.ImportFromFile(file);
            Export(font, aFolder, name, false, false, nullptr);
            // Indexes 0, 5, 10 and so on get a second file, ten of them for 50 fonts. If that
            // export raises, the TrueType file already written stays beside the error note.
            if (index % 5 == 0)
                Export(font, aFolder, name + QStringLiteral("-cff"), true, false, nullptr);
        } catch (const std::exception& e) {
            // A font the engine refuses is part of the output too: the refusal
            // must not change either.
            QFile note(aFolder + u'/' + name + QStringLiteral(".error"));
            // A refused font is a result, but a note that cannot be written is a failure of the
            // run itself and ends it.
            if (!note.open(QIODevice::WriteOnly)) return false;
            // The message text is compared like any other file, so rewording an exception shows up
            // as a difference.
            note.write(e.what());
        }
        Say(name);
        ++index;
    }
    return true;
}

QByteArray Digest(const QString& aFile) {
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Lists the files directly in the folder, sorted by name. The manifest is left out because it is
// derived from the others, and because WriteManifest has already created it when it asks for this
// list.
QStringList Outputs(const QString& aFolder) {
    QStringList names = QDir(aFolder).entryList(QDir::Files, QDir::Name);
    names.removeAll(QStringLiteral("manifest.txt"));
    return names;
}

// Covers whatever the folder holds at the time, so it has to run after both writers. Each line is
// a digest, two spaces and a name, the layout that sha256sum can check.
bool WriteManifest(const QString& aFolder) {
    QFile manifest(aFolder + QStringLiteral("/manifest.txt"));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    for (const QString& name : Outputs(aFolder))
        manifest.write(Digest(aFolder + u'/' + name) + "  " + name.toUtf8() + '\n');
    return true;
}

// Hashes the files themselves and does not consult the manifests. The first loop finds missing and
// changed files, and the second finds names that only the new folder has.
int Compare(const QString& aOld, const QString& aNew) {
    const QStringList oldNames = Outputs(aOld);
    const QStringList newNames = Outputs(aNew);
    int differ = 0;
    for (const QString& name : oldNames) {
        if (!newNames.contains(name)) {
            std::printf("missing   %s\n", qPrintable(name));
            ++differ;
        } else if (Digest(aOld + u'/' + name) != Digest(aNew + u'/' + name)) {
            std::printf("different %s\n", qPrintable(name));
            ++differ;
        }
    }
    for (const QString& name : newNames)
        if (!oldNames.contains(name)) {
            std::printf("new       %s\n", qPrintable(name));
            ++differ;
        }
    std::printf("%lld files, %d identical, %d differ\n", qlonglong(oldNames.size()),
                int(oldNames.size()) - differ, differ);
    // An empty old folder counts as a failure, so a mistyped path cannot pass as a match.
    return differ == 0 && !oldNames.isEmpty() ? 0 : 1;
}

}  // namespace

// Exit code 0 means success or no difference, 1 a failed write or a difference, and 2 wrong usage
// or an output folder that cannot be made.
int main(int argc, char** argv) {
    // Qt chooses its platform while the application object is constructed, so this must come
    // first. A value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Comparing only reads files, so it is handled before the program services are started.
    if (args.size() == 4 && args[1] == u"compare") return Compare(args[2], args[3]);
    if (args.size() < 3 || args[1] != u"write") {
        Say(QStringLiteral("usage: font_identity write FOLDER [COUNT] | compare OLD NEW"));
        return 2;
    }
    const QString folder = args[2];
    // A count that is not a number converts to 0, which writes the road fonts and no imports.
    const int count = args.size() > 3 ? args[3].toInt() : 50;
    if (!QDir().mkpath(folder)) return 2;
    TProgramServices services({.FontData = true, .Settings = false, .Languages = false});
    bool ok = WriteRoad(folder, services.dm()->orvResourceGroupInline1());
    // The manifest comes last and is written only when everything before it succeeded, so a broken
    // run does not add a fresh one.
    ok = ok && WriteImports(folder, count) && WriteManifest(folder);
    // Reached on failure as well, since the writers report ordinary failures by returning false.
    services.Finish();
    return ok ? 0 : 1;
}
