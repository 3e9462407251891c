/*
 * Draws synthetic template pages, runs the generation on them and checks the fonts that come out:
 * added glyphs, names, style values and spacing, the refusal of a page with too few letters, and a
 * cancelled run. The fixture's tests share one path: a template gives a page, RunGeneration turns
 * it into glyphs in a new font container, and the test reads that container or exports it for
 * fontTools to read. ReproducibleGeneration fixes the clock and seed on which the name and
 * fingerprint checks depend. Pen width and embedding choice are checked directly, without a page.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <algorithm>
#include <set>

#include "core/desktop/WebPages.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontio/export/ExportOptions.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "support/ExternalTools.h"
#include "support/OutlineFixtures.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "template/generation/FontFinisher.h"
#include "template/generation/PredefinedMarks.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

using namespace qm;
using namespace qm::test;

namespace {

// The running cell indexes of the page whose code points fail aKeep.
template <typename Keep>
std::vector<int> EmptyCellsExcept(const TFontTemplate& aTemplate, Keep aKeep) {
    // The complete page is drawn just to learn which code point lies in which cell. aKeep is then
    // asked once per listed cell, in the page's cell order; a predicate that counts, as one below
    // does, depends on both.
    const TTemplatePage full = SynthesiseTemplatePage(aTemplate, 1, {});
    std::vector<int> empty;
    for (int i = 0; i < aTemplate.TableColumns * aTemplate.TableRows; ++i)
        empty.push_back(i);
    for (const TPageCell& cell : full.Cells)
        if (aKeep(cell)) {
            // The index runs along the rows: in a table of 10 columns, column 3 of row 2 is cell
            // 23. An index without a listed cell is not struck out and stays among the empty ones.
            const int index = cell.Column + cell.Row * aTemplate.TableColumns;
            empty.erase(std::remove(empty.begin(), empty.end(), index), empty.end());
        }
    return empty;
}

// Gives null when the lookup sets no glyph, since the pointer starts as null. Comparing two
// results tells whether two code points share one glyph.
TGlyphContainer* Glyph(TFontContainer& aFont, int32_t aCodepoint) {
    TGlyphContainer* glyph = nullptr;
    aFont.GlyphByCodepoint(aCodepoint, glyph);
    return glyph;
}

// Everything a font file would carry from the font, as text.
QString Fingerprint(TFontContainer& aFont) {
    QString text;
    QTextStream out(&text);
    TGlobalMetrics& gm = aFont.GlobalMetrics();
    TVarInstance& vi = *aFont.GetDefaultVarInstance();
    out << gm.Created() << ' ' << gm.Modified() << '\n';
    for (TSingleNameList* names :
         {&gm.FontName(), &gm.NameCopyright(), &gm.NameDescription(), &vi.NameFullFontName(),
          &vi.NameUniqueFontID(), &vi.NameVersion(), &vi.NamePostScript(),
          &vi.NameTypographicSubfamily()})
        out << names->DefaultName() << '\n';
    // Glyphs go in by their order in the font, contours and points by theirs. A reordered glyph, a
    // contour with another start point or a changed on-curve flag therefore shows as a difference,
    // even where the drawn shape is the same.
    for (TGlyphContainer* glyph : aFont) {
        out << glyph->Name() << ' ' << glyph->CodePoints().ToStringEx(false) << ' '
            << glyph->DefaultMetrics()->IntValueLSB() << ' '
            << glyph->DefaultMetrics()->IntValueRSB() << ' '
            << glyph->DefaultMetrics()->IntValueAW() << ':';
        TOutlineContours contours;
        glyph->MainOutline()->ConvertToSimple(contours);
        for (const TContour* contour : contours)
            for (const TTrueTypePoint* p : *contour)
                out << ' ' << p->Coordinate.X << ',' << p->Coordinate.Y << ',' << p->OnCurve;
        out << '\n';
    }
    return text;
}

// A signature taller than the letters is scaled to their height and moved
// within their vertical extent.
void ExpectSignatureFitted(TFontContainer& aFont, const TFontTemplate& aTemplate) {
    TGlyphContainer* signature = Glyph(aFont, int32_t(aTemplate.SignatureCodepoint));
    ASSERT_NE(signature, nullptr);
    TDoubleRect others;
    bool any = false;
    for (TGlyphContainer* glyph : aFont) {
        if (glyph == signature || glyph->MainOutline()->Elements().Count() == 0) continue;
        const TDoubleRect box = glyph->MainOutline()->BoundingBox();
        // The first box is taken whole, as merging it with the default rectangle would bring that
        // rectangle's edges into the union. Top takes the minimum and Bottom the maximum, so Top
        // is the lower number.
        others = any ? TDoubleRect{std::min(others.Left, box.Left), std::min(others.Top, box.Top),
                                   std::max(others.Right, box.Right),
                                   std::max(others.Bottom, box.Bottom)}
                     : box;
        any = true;
    }
    ASSERT_TRUE(any);
    const TDoubleRect s = signature->MainOutline()->BoundingBox();
    // One unit of play is allowed. With letters from -200 to 700 the signature may be 901 high,
    // its Top no lower than -201 and its Bottom no higher than 701.
    EXPECT_LE(s.Height(), others.Height() + 1);
    EXPECT_GE(s.Top, others.Top - 1);
    EXPECT_LE(s.Bottom, others.Bottom + 1);
}

class Finishing : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_FILE(QString::fromLatin1(kHandComicNeue)); }
};

}  // namespace

TEST_F(Finishing, FourTracedGlyphsAreTooFewFiveMakeAFont) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage full = SynthesiseTemplatePage(*t, 1, {});
    for (const int kept : {4, 5}) {
        TPageOptions options;
        int n = 0;
        // The signature is tested first, so it is neither kept nor counted. For kept 4 the counter
        // reads 0 to 3 at the first four other cells and they stay; from the fifth on n++ < 4 is
        // false.
        options.EmptyCells =
            EmptyCellsExcept(*t, [&](const TPageCell& c) { return !c.IsSignature && n++ < kept; });
        const TTemplatePage page = SynthesiseTemplatePage(*t, 1, options);
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, *t, &page.Image, {}, ReproducibleGeneration());
        if (kept == 4) {
            ASSERT_EQ(run.Errors.size(), 1u);
            EXPECT_EQ(run.Errors[0].Code, 4);
            EXPECT_EQ(run.Errors[0].Page, -1);
            EXPECT_EQ(run.Errors[0].Message,
                      QStringLiteral("Empty template; could not detect outlines. Please make sure "
                                     "you've written letters in the predefined boxes."));
            // Nothing else was done: .notdef, space and the four, unspaced.
            ASSERT_EQ(font.Count(), 6);
            EXPECT_EQ(font.Items(5)->DefaultMetrics()->IntValueLSB(),
                      Round(font.Items(5)->MainOutline()->BoundingBox().Left));
        } else {
            // The message after << is built only when the check fails, so Errors[0] is not read
            // from an empty list on success. The later checks of this form rely on the same.
            EXPECT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
            EXPECT_EQ(run.Finished, 1);
            EXPECT_EQ(font.GlobalMetrics().VendID(), TTag("OV  "));  // the last step ran
        }
    }
}

// One Bold Italic run of a page whose small letters were left empty.
TEST_F(Finishing, BoldItalicPageWithoutSmallLettersIsCompletedNamedAndStyled) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    TPageOptions pageOptions;
    pageOptions.EmptyCells = EmptyCellsExcept(
        *t, [](const TPageCell& c) { return !(c.Codepoint >= 'a' && c.Codepoint <= 'z'); });
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, pageOptions);
    TGenerationOptions options = ReproducibleGeneration();
    options.Family = QStringLiteral("Test Hand");
    options.Style = fsfsBoldItalic;
    options.Settings.FontCopyright = QStringLiteral("  (c) <YEAR> Me ");
    options.Settings.FontDesigner = QStringLiteral("Me");
    // The rest of the options dialog's Personalize page, each to a value of
    // its own; the embedding choice "Preview & Print (read-only)".
    options.Settings.FontTrademark = QStringLiteral("Hand(TM)");
    options.Settings.FontDesignerLink = QStringLiteral("https://me.example");
    options.Settings.FontLicenseAgreement = QStringLiteral("Free to use");
    options.Settings.FontLicenseAgreementLink = QStringLiteral("https://me.example/licence");
    options.Settings.FontEmbeddingItemIndex = 2;
    TFontContainer font;
    const TGenerationResult run = RunGeneration(font, *t, &page.Image, {}, options);
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    EXPECT_EQ(run.Finished, 1);

    // Every small letter shares its capital's glyph.
    for (int32_t c = 'a'; c <= 'z'; ++c) {
        // Checked first, because two missing glyphs would both be null and pass the comparison as
        // equal.
        ASSERT_NE(Glyph(font, c - 'a' + 'A'), nullptr);
        EXPECT_EQ(Glyph(font, c), Glyph(font, c - 'a' + 'A')) << char(c);
    }
    // Sorted by code point behind .notdef and space.
    EXPECT_EQ(font.Items(0)->Name(), QStringLiteral(".notdef"));
    EXPECT_EQ(font.Items(1)->Name(), QStringLiteral("space"));
    // Begins by comparing items 2 and 3, which leaves .notdef and space out of the order. The
    // strict comparison also fails when two neighbours have the same first code point.
    for (qsizetype i = 3; i < font.Count(); ++i)
        EXPECT_LT(font.Items(i - 1)->FirstCodePoint(), font.Items(i)->FirstCodePoint());

    // The ellipsis: three rotated full stops 1.4 of their width apart.
    TGlyphContainer* stop = Glyph(font, '.');
    TGlyphContainer* ellipsis = Glyph(font, 0x2026);
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(ellipsis, nullptr);
    TOutlineContours dots;
    ellipsis->MainOutline()->ConvertToSimple(dots);
    // One full stop may consist of several contours. The ellipsis must hold three times as many,
    // laid dot after dot, or the grouping below would mix contours of different dots.
    const qsizetype perDot = stop->MainOutline()->Elements().Count();
    ASSERT_EQ(dots.Count(), 3 * perDot);
    std::vector<double> lefts;
    for (qsizetype i = 0; i < dots.Count(); i += perDot) {
        double left = 1e9, right = -1e9;
        for (qsizetype k = i; k < i + perDot; ++k) {
            const TDoubleRect box = dots.Items(k)->CalculateVisualBoundingBox();
            left = std::min(left, box.Left);
            right = std::max(right, box.Right);
        }
        lefts.push_back(left);
        // The first dot also adds its width, so the list reads: left edge of dot one, its width,
        // left edge of dot two, left edge of dot three.
        if (i == 0) lefts.push_back(right - left);
    }
    const double w = lefts[1];
    // For a dot 100 wide the second must start 140 and the third 280 to the right of the first,
    // each within one unit.
    EXPECT_NEAR(lefts[2] - lefts[0], 1.4 * w, 1.0);
    EXPECT_NEAR(lefts[3] - lefts[0], 2.8 * w, 1.0);

    // Style.
    TVarInstance& instance = *font.GetDefaultVarInstance();
    TFontMaster& master = *font.FontMasters().DefaultMaster();
    EXPECT_EQ(instance.Selection(), 33);
    EXPECT_EQ(instance.WeightClass(), 700);
    EXPECT_EQ(instance.Panose().Weight, 8);
    EXPECT_DOUBLE_EQ(master.MetricsEx().ItalicAngle(), -16.33);
    // The caret slope gives the italic angle as a ratio of small whole numbers: 7 / 24 is 0.292,
    // close to the tangent of 16.33 degrees, 0.293. The angle itself is negative because that is
    // how a font leaning right is marked.
    EXPECT_EQ(master.Metrics().CaretSlopeRise(), 24);
    EXPECT_EQ(master.Metrics().CaretSlopeRun(), 7);

    // Names, dated by the run's clock (14 March 2026).
    TGlobalMetrics& gm = font.GlobalMetrics();
    EXPECT_EQ(gm.FontName().DefaultName(), QStringLiteral("Test Hand"));
    EXPECT_EQ(instance.NameTypographicSubfamily().DefaultName(), QStringLiteral("Bold Italic"));
    EXPECT_EQ(instance.NameFullFontName().DefaultName(), QStringLiteral("Test Hand Bold Italic"));
    EXPECT_EQ(instance.NamePostScript().DefaultName(), QStringLiteral("TestHand-BoldItalic"));
    EXPECT_EQ(instance.NameVersion().DefaultName(),
              QStringLiteral("Version 1.00 March 14, 2026, initial release"));
    EXPECT_TRUE(instance.NameUniqueFontID().DefaultName().contains(QStringLiteral(";OV;")));
    EXPECT_TRUE(instance.NameUniqueFontID().DefaultName().endsWith(
        QStringLiteral(";Test Hand Bold Italic:Version 1.00")));
    EXPECT_EQ(gm.NameCopyright().DefaultName(), QStringLiteral("(c) 2026 Me"));
    EXPECT_EQ(gm.NameDesigner().DefaultName(), QStringLiteral("Me"));
    EXPECT_EQ(gm.NameTrademark().DefaultName(), QStringLiteral("Hand(TM)"));
    EXPECT_EQ(gm.NameDesignerURL().DefaultName(), QStringLiteral("https://me.example"));
    EXPECT_EQ(gm.NameLicense().DefaultName(), QStringLiteral("Free to use"));
    EXPECT_EQ(gm.NameLicenseURL().DefaultName(), QStringLiteral("https://me.example/licence"));
    // OS/2 fsType 4: preview and print; the default choice (editable) gives 8.
    EXPECT_EQ(gm.FontEmbedding(), 4);
    // The maker's address is the site the program's links open.
    EXPECT_EQ(gm.NameDescription().DefaultName(),
              QStringLiteral("This font was created using Quillmark from ") +
                  QUrl(WebPageAddress(0, false)).host());

    // OS/2 values from the template.
    EXPECT_EQ(gm.VendID(), TTag("OV  "));
    EXPECT_EQ(gm.UnicodeRange1(), t->ulUnicodeRange1);
    EXPECT_EQ(gm.CodePageRange1(), t->ulCodePageRange1);
}

TEST_F(Finishing, TwoRunsWithTheSameClockAndSeedMakeTheSameFont) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    QString prints[2];
    for (QString& print : prints) {
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, *t, &page.Image, {}, ReproducibleGeneration());
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        print = Fingerprint(font);
        // Figures 0: every digit ends with the same advance width.
        std::set<int32_t> advances;
        // Digits the font lacks are passed over. Demanding exactly one width also fails for a font
        // without any digit, where the set would be empty.
        for (int32_t d = '0'; d <= '9'; ++d)
            if (TGlyphContainer* digit = Glyph(font, d))
                advances.insert(digit->DefaultMetrics()->IntValueAW());
        EXPECT_EQ(advances.size(), 1u);
        ASSERT_TRUE(t->Signature());
        ExpectSignatureFitted(font, *t);
    }
    EXPECT_EQ(prints[0], prints[1]);
}

TEST_F(Finishing, SymbolTemplateIsOnlySpacedByDefault) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    t->IsSymbol = true;
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    TFontContainer font;
    const TGenerationResult run =
        RunGeneration(font, *t, &page.Image, {}, ReproducibleGeneration());
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    EXPECT_EQ(Glyph(font, 0x2026), nullptr);
    // A newly initialised font supplies the expected weight, so the test shows that the run left
    // the default alone without naming its value.
    TFontContainer fresh;
    fresh.Init(true, 8);
    EXPECT_EQ(font.GetDefaultVarInstance()->Panose().Weight,
              fresh.GetDefaultVarInstance()->Panose().Weight);
    int spaced = 0;
    for (TGlyphContainer* glyph : font) {
        if (glyph->MainOutline()->Elements().Count() == 0) continue;
        EXPECT_EQ(glyph->DefaultMetrics()->IntValueLSB(), 60) << glyph->Name().toStdString();
        EXPECT_EQ(glyph->DefaultMetrics()->IntValueRSB(), 80) << glyph->Name().toStdString();
        ++spaced;
    }
    // Guards the loop above: were nearly every outline empty, it would skip them and pass with
    // hardly a bearing checked.
    EXPECT_GT(spaced, 90);
}

// An italic font is spaced along its angle: a symbol template's glyphs all
// get the side bearings 60 and 80, and fontTools, shearing each glyph of the
// written file upright by the font's italic angle, measures those.
TEST_F(Finishing, ItalicGlyphsAreSpacedAlongTheItalicAngle) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    t->IsSymbol = true;
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    TGenerationOptions options = ReproducibleGeneration();
    options.Style = fsfsItalic;
    TFontContainer font;
    const TGenerationResult run = RunGeneration(font, *t, &page.Image, {}, options);
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("italic.ttf"));
    TCustomTTFExportOptions exportOptions;
    SetExportOptions(exportOptions, t.get());
    ExportFont(font, exportOptions, file);
    // Per glyph with ink: its left and right side bearing, the outline sheared
    // by x + tan(angle) y.
    const ProcessResult read = RunPython(
        QStringLiteral("import sys, math, json\nfrom fontTools.ttLib import TTFont\n"
                       "from fontTools.pens.boundsPen import BoundsPen\n"
                       "from fontTools.pens.transformPen import TransformPen\n"
                       "f = TTFont(sys.argv[1]); glyphs = f.getGlyphSet()\n"
                       "t = math.tan(math.radians(f['post'].italicAngle)); out = {}\n"
                       "for name in f.getGlyphOrder():\n"
                       "    pen = BoundsPen(glyphs)\n"
                       "    glyphs[name].draw(TransformPen(pen, (1, 0, t, 1, 0, 0)))\n"
                       "    if pen.bounds:\n"
                       "        width = f['hmtx'][name][0]\n"
                       "        out[name] = [pen.bounds[0], width - pen.bounds[2]]\n"
                       "print(json.dumps({'angle': f['post'].italicAngle, 'glyphs': out}))\n"),
        {file});
    // The script's factor t is the tangent of a negative angle, about -0.293 at -16.33 degrees. A
    // point 700 units up thus moves some 205 to the left while the baseline stays, which sets a
    // slanted stem upright. The right bearing is the advance width minus the sheared outline's
    // right edge.
    ASSERT_EQ(read.ExitCode, 0) << read.StdErr.toStdString();
    const QJsonObject measured = QJsonDocument::fromJson(read.StdOut).object();
    // The post table stores the angle as a 16.16 fixed-point number, which cannot hold -16.33
    // exactly; hence the tolerance.
    EXPECT_NEAR(measured["angle"].toDouble(), -16.33, 1e-3);
    const QJsonObject glyphs = measured["glyphs"].toObject();
    ASSERT_GT(glyphs.size(), 90);
    // Counts every glyph that is out but names just the first five: with eight out, five are
    // listed and the final check gives the eight. The order in the condition matters, as off may
    // grow only for a glyph that has already failed the measure.
    int off = 0;
    for (const QString& name : glyphs.keys()) {
        const QJsonArray bearings = glyphs[name].toArray();
        // The written points are whole units: half a unit either way.
        if ((std::abs(bearings[0].toDouble() - 60) > 1 ||
             std::abs(bearings[1].toDouble() - 80) > 1) &&
            ++off <= 5)
            ADD_FAILURE() << name.toStdString() << ": " << bearings[0].toDouble() << ", "
                          << bearings[1].toDouble();
    }
    EXPECT_EQ(off, 0) << "of " << glyphs.size();
}

// The dialog's Cancel, clicked just before the side-bearing pass, and while
// the pass keeps the glyphs clear (as the pairs are measured, as the sides'
// growth is solved): the run ends without a font and no glyph takes a
// bearing of the pass.
TEST_F(Finishing, CancelDuringFinishingLeavesTheDefaultBearings) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    for (const TTemplateToFontStage stage :
         {TTemplateToFontStage::SideBearings, TTemplateToFontStage::ClearingMeasure,
          TTemplateToFontStage::ClearingSolve}) {
        SCOPED_TRACE(int(stage));
        TGenerationOptions options = ReproducibleGeneration();
        // Set by the hook itself, so a run that never reaches the stage fails the test instead of
        // passing as one with nothing to cancel.
        bool cancelled = false;
        // On the main thread, as a click arrives, while the worker waits for it.
        options.StageHook = [&](TTemplateToFontThread& aSender, TTemplateToFontStage aStage,
                                int32_t) {
            if (aStage != stage) return;
            TThreadEx::Synchronize([&] {
                cancelled = true;
                // Both calls run in one block while the worker is held in Synchronize, so the run
                // cannot go on between them.
                aSender.Terminate();
                aSender.ClearEvents();
            });
        };
        TFontContainer font;
        const TGenerationResult run = RunGeneration(font, *t, &page.Image, {}, options);
        EXPECT_TRUE(cancelled);
        // A cancel counts as neither a failure nor a finish: no error is reported and Finished
        // stays 0, though the glyphs traced until then are still in the font.
        EXPECT_TRUE(run.Errors.empty());
        EXPECT_EQ(run.Finished, 0);
        int traced = 0;
        for (TGlyphContainer* glyph : font) {
            if (glyph->MainOutline()->Elements().Count() == 0) continue;
            // The accent marks keep the marks font's bearings until the
            // side-bearing pass.
            if (std::count(kPredefinedMarks.begin(), kPredefinedMarks.end(),
                           glyph->FirstCodePoint()))
                continue;
            ++traced;
            EXPECT_EQ(glyph->DefaultMetrics()->IntValueLSB(), 60) << glyph->Name().toStdString();
            EXPECT_EQ(glyph->DefaultMetrics()->IntValueRSB(), 80) << glyph->Name().toStdString();
        }
        // More than a hundred glyphs show that the cancel came after tracing; an empty font would
        // have passed the loop unchecked.
        EXPECT_GT(traced, 100);
    }
}

// A font of each style-map style, generated and exported with and without the
// export's own naming: the name table holds the family as ID 1 and the style
// as ID 2, the full and PostScript names follow them, and the OS/2 and head
// style bits are the style's.
TEST_F(Finishing, EveryStyleMapStyleIsNamedAndFlaggedInTheFontFile) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    TPageOptions pageOptions;
    // Eight letters are enough: they lie above the five traced glyphs with which a run still makes
    // a font.
    pageOptions.EmptyCells = EmptyCellsExcept(
        *t, [](const TPageCell& c) { return c.Codepoint >= 'A' && c.Codepoint <= 'H'; });
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, pageOptions);
    struct Case {
        TFontSubfamilyStyle Style;
        const char* Name;
        uint16_t Selection;  // italic 0x01, bold 0x20, regular 0x40
        uint16_t MacStyle;   // bold 1, italic 2
    };
    // The two tables place the bits differently: bold is 0x20 in fsSelection but 1 in macStyle,
    // italic 0x01 but 2. Bold Italic adds them to 0x21 and 3, while Regular has a bit of its own
    // only in fsSelection and leaves macStyle 0.
    const Case cases[] = {{fsfsRegular, "Regular", 0x40, 0},
                          {fsfsItalic, "Italic", 0x01, 2},
                          {fsfsBold, "Bold", 0x20, 1},
                          {fsfsBoldItalic, "Bold Italic", 0x21, 3}};
    const QTemporaryDir dir;
    for (const Case& c : cases) {
        TGenerationOptions options = ReproducibleGeneration();
        options.Family = QStringLiteral("Test Hand");
        options.Style = c.Style;
        TFontContainer font;
        const TGenerationResult run = RunGeneration(font, *t, &page.Image, {}, options);
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        const QString style = QString::fromLatin1(c.Name);
        // The regular style is left out of the full and PostScript names, while Bold Italic gives
        // "Test Hand Bold Italic" and "TestHand-BoldItalic". The blank is removed from a copy, as
        // style itself is still compared with ID 2.
        const bool regular = c.Style == fsfsRegular;
        const QString full = regular ? QStringLiteral("Test Hand") : "Test Hand " + style;
        QString postScript = QStringLiteral("TestHand");
        if (!regular) postScript += u'-' + QString(style).remove(u' ');
        // The same font is exported twice, first with the options as they come and then with the
        // export's own naming switched on. Both files must give the same names.
        for (const bool exportNames : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (exportNames ? ", names by the export" : ""));
            TCustomTTFExportOptions exportOptions;
            SetExportOptions(exportOptions, t.get());
            if (exportNames) {
                exportOptions.AutoCalcs.Include(eacFamilyNames);
                exportOptions.AutoCalcs.Include(eacExtendedNames);
            }
            const QString file = dir.filePath(QStringLiteral("font.ttf"));
            ExportFont(font, exportOptions, file);
            // IDs 16 and 17, the typographic family and subfamily, are expected to be absent,
            // shown as "-", since IDs 1 and 2 already hold both names. The masks drop the other
            // style bits, so Bold Italic ends in the line "33 3".
            const ProcessResult read = RunPython(
                QStringLiteral(
                    "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                    "for i in (1, 2, 4, 6, 16, 17):\n"
                    "    r = f['name'].getName(i, 3, 1, 0x409)\n"
                    "    print(r.toUnicode() if r else '-')\n"
                    "print(f['OS/2'].fsSelection & 0x61, f['head'].macStyle & 3)"),
                {file});
            EXPECT_EQ(QString::fromUtf8(read.StdOut).trimmed().split(u'\n'),
                      QStringList({"Test Hand", style, full, postScript, "-", "-",
                                   QStringLiteral("%1 %2").arg(c.Selection).arg(c.MacStyle)}))
                << read.StdErr.toStdString();
        }
    }
}

TEST(PenWidth, EstimateIsTwiceTheDepthThatTakesHalfTheInk) {
    TFontContainer font;
    font.Init(false, 8);
    struct Case {
        double Width, Height;
        int32_t Low, High;
    };
    // A bar 20 wide loses half its ink at depth 5: about 10. Without the
    // colour mask every pixel of the opaque bitmap is paper and it gives 0.
    const Case cases[] = {{20, 300, 9, 11}, {60, 300, 28, 32}, {2, 300, -1, -1}};
    // For the bar 60 wide, its ends left aside, half the ink is gone at depth 15, so about 30 is
    // wanted. The bar 2 wide has -1 as both limits, which makes the two comparisons an equality:
    // it is too thin to give an estimate.
    for (const Case& c : cases) {
        TGlyphContainer* glyph = font.AddGlyph();
        TOutlineContours contours;
        contours.Add(Contour(
            {{0, 0, true}, {0, c.Height, true}, {c.Width, c.Height, true}, {c.Width, 0, true}}));
        glyph->MainOutline()->Elements().AddContours(contours);
        const int32_t estimate = TFontFinisher::EstimatePenWidth(glyph);
        EXPECT_GE(estimate, c.Low) << c.Width;
        EXPECT_LE(estimate, c.High) << c.Width;
    }
}

// The options dialog's embedding choices in their order, as OS/2 fsType.
TEST(GenerationSettings, EmbeddingChoiceGivesItsFsType) {
    // The values do not rise with the choice: 0 sets no restriction, and the others are single
    // fsType bits, 8 for editable embedding, 4 for preview and print, 2 for restricted.
    for (const auto& [choice, fsType] : {std::pair{0, 0}, {1, 8}, {2, 4}, {3, 2}}) {
        TAppSettings settings;
        settings.FontEmbeddingItemIndex = choice;
        EXPECT_EQ(EmbeddingFromSettings(settings), fsType) << choice;
    }
}
