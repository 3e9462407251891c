// Writes filled-in pages of a built-in template as a writer and a scanner would
// deliver them, one image file a page:
//
//   make_template_pages [options] <output folder>
//
// e.g. `make_template_pages --template extended --dpi 600 --rotate 0.5 --blur 1
// --noise 8 --jpeg 85 --paper "#faf0c8" out/` writes out/page-1.jpg and
// out/page-2.jpg. Each cell holds its character in a handwriting-like font on
// the template's baseline; the signature cell holds a scribble.
#include <QColor>
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "support/TemplatePages.h"
#include "template/ProgramServices.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;

namespace {

// Prints the message to stderr and hands back exit status 2. It does not end the program itself,
// so the caller either returns the value at once or stores it in `result`.
int Fail(const QString& aMessage) {
    std::fprintf(stderr, "make_template_pages: %s\n", qPrintable(aMessage));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // This has to come before QGuiApplication, whose constructor picks the platform plugin.
    // Offscreen lets the tool run without a display; a value already set in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TProgramServices services({.FontData = false, .Settings = false, .Languages = false});

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes synthetic filled-in pages of a built-in template."));
    parser.addHelpOption();
    // Registers an option that takes a value and returns a copy of it. The copies serve below as
    // keys for `parser.value()`, which looks options up by name, so a misspelt key cannot compile.
    auto option = [&](const char* aName, const char* aHelp, const char* aValue,
                      const char* aDefault) {
        QCommandLineOption o(QString::fromLatin1(aName), QString::fromLatin1(aHelp),
                             QString::fromLatin1(aValue), QString::fromLatin1(aDefault));
        parser.addOption(o);
        return o;
    };
    const auto templ = option("template", "basic, extended or signatures.", "name", "basic");
    const auto pagesOption = option("page", "Only this page (from 1); 0 writes all.", "n", "0");
    const auto dpi = option("dpi", "Resolution of the Letter page.", "dpi", "300");
    const auto font = option("font", "Handwriting font file.", "file", test::kHandComicNeue);
    const auto jitter = option("jitter", "Random shift of each character, a fraction of the cell.",
                               "fraction", "0");
    const auto seed = option("seed", "Seed of the jitter and the noise.", "n", "1");
    const auto empty =
        option("empty", "Comma-separated cell indexes left without ink.", "list", "");
    const auto rotate = option("rotate", "Rotation in degrees.", "degrees", "0");
    const auto perspective =
        option("perspective", "How much more the left side leans, in degrees.", "degrees", "0");
    const auto blur = option("blur", "Box blur radius in pixels.", "radius", "0");
    const auto noise = option("noise", "Uniform noise, levels per channel.", "levels", "0");
    const auto jpeg = option("jpeg", "Pass the page through JPEG at this quality.", "1..100", "0");
    const auto paper = option("paper", "Paper colour.", "colour", "white");
    const auto format = option("format", "png, jpg or tif.", "suffix", "");
    // The two switches take no value, so they bypass the lambda and are read with `isSet()`.
    const QCommandLineOption cropped(QStringLiteral("cropped-corner"),
                                     QStringLiteral("A dark triangle over the paper's corner."));
    const QCommandLineOption transparent(QStringLiteral("transparent"),
                                         QStringLiteral("Transparent paper (PNG or TIFF)."));
    parser.addOption(cropped);
    parser.addOption(transparent);
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Output folder."));
    // `process()` ends the program itself on `--help`, an unknown option or a missing value, so
    // the code below only sees a command line that parsed.
    parser.process(app);
    // `showHelp(2)` does not return. The `first()` call on the positional arguments further down
    // relies on there being exactly one.
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);

    std::unique_ptr<TFontTemplate> t;
    const QString name = parser.value(templ);
    // The comparison is exact, including case. The pointer `t` owns whichever template is created,
    // and any other name leaves before a folder is made.
    if (name == QLatin1String("basic"))
        t.reset(TFontTemplates::CreateBasicCharacterSet());
    else if (name == QLatin1String("extended"))
        t.reset(TFontTemplates::CreateBasicAndExtendedCharacters());
    else if (name == QLatin1String("signatures"))
        t.reset(TFontTemplates::CreateSignatures());
    else
        return Fail(QStringLiteral("unknown template %1").arg(name));

    test::TPageOptions options;
    // `toInt()` gives 0 for text that is not a number, so `--dpi abc` becomes 0 and is caught by
    // the range test below.
    options.Dpi = parser.value(dpi).toInt();
    options.FontFile = parser.value(font);
    options.Jitter = parser.value(jitter).toDouble();
    options.Seed = parser.value(seed).toUInt();
    // Skipping empty parts makes the default empty list yield no cells at all, and `3,,7` yields
    // just 3 and 7.
    for (const QString& cell : parser.value(empty).split(u',', Qt::SkipEmptyParts))
        options.EmptyCells.push_back(cell.toInt());
    options.Scan.RotationDegrees = parser.value(rotate).toDouble();
    options.Scan.PerspectiveDegrees = parser.value(perspective).toDouble();
    options.Scan.CroppedCorner = parser.isSet(cropped);
    options.Scan.BlurRadius = parser.value(blur).toInt();
    options.Scan.Noise = parser.value(noise).toInt();
    options.Scan.JpegQuality = parser.value(jpeg).toInt();
    options.Scan.Paper = QColor(parser.value(paper));
    options.TransparentPaper = parser.isSet(transparent);
    // Both limits are accepted, so 50 and 1200 pass. This test and the colour test run before the
    // disk is touched.
    if (options.Dpi < 50 || options.Dpi > 1200) return Fail(QStringLiteral("dpi out of range"));
    if (!options.Scan.Paper.isValid()) return Fail(QStringLiteral("unknown paper colour"));
    // An explicit `--format` wins. Otherwise `--jpeg 85` gives jpg and the default of 0 gives png.
    // The suffix matters beyond the name, because `QImage::save()` chooses the file format from
    // it.
    QString suffix = parser.value(format);
    if (suffix.isEmpty())
        suffix = options.Scan.JpegQuality > 0 ? QStringLiteral("jpg") : QStringLiteral("png");

    const QDir folder(parser.positionalArguments().first());
    // Making the path "." creates the folder itself with any missing parents, and succeeds if it
    // already exists.
    if (!folder.mkpath(QStringLiteral("."))) return Fail(QStringLiteral("cannot make the folder"));
    // The page can only be checked once the template is known. With two pages, 0, 1 and 2 pass,
    // while -1 and 3 fail.
    const int only = parser.value(pagesOption).toInt();
    if (only < 0 || only > t->NumPages())
        return Fail(QStringLiteral("the template has %1 pages").arg(t->NumPages()));
    // Failures inside the loop set this and break instead of returning, so `services.Finish()`
    // still runs. Pages saved before the failure stay in the folder.
    int result = 0;
    for (int page = 1; page <= t->NumPages(); ++page) {
        // Skipped pages still count, so `--page 2` writes page-2, not page-1.
        if (only != 0 && page != only) continue;
        const test::TTemplatePage drawn = test::SynthesiseTemplatePage(*t, page, options);
        if (drawn.Image.isNull()) {
            result = Fail(QStringLiteral("cannot read the font %1").arg(options.FontFile));
            break;
        }
        const QString file = folder.filePath(QStringLiteral("page-%1.%2").arg(page).arg(suffix));
        // Saving also fails when Qt has no writer for the suffix, so a mistyped `--format` is
        // reported here.
        if (!drawn.Image.save(file)) {
            result = Fail(QStringLiteral("cannot write %1").arg(file));
            break;
        }
        std::printf("%s: %d cells with ink\n", qPrintable(file), int(drawn.Cells.size()));
    }
    services.Finish();
    return result;
}
