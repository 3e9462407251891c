/*
 * Drives a document without a window through choosing templates, filling pages, taking and
 * discarding a generated font, and counting fonts. Choosing a template sets up as many pages as it
 * has, and those pages decide whether a font can be generated. The order of the steps matters,
 * because later checks build on the pages, font and counters left by earlier ones. Signal spies
 * and the settings object show the effects from outside the document.
 */
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/main/document/QuillmarkDocument.h"
#include "core/settings/AppSettings.h"
#include "glyph/container/FontContainer.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/MPPages.h"

namespace qm {
namespace {

// A small opaque image is enough here, since the checks ask whether a page is there and not what
// is drawn on it.
QImage Page() {
    QImage page(8, 8, QImage::Format_ARGB32);
    page.fill(Qt::white);
    return page;
}

// A multi-page template needs its first page for generation; another template
// empties every page and discards the font; an index outside the library
// leaves the pages and the font as they are.
TEST(QuillmarkDocument, TemplateChoiceGovernsPagesAndFont) {
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    document.Templates().AddBuiltIns();
    // The loop keeps the last template with more than one page; -1 stays if there is none, and the
    // assertion below then stops the test before the index is used.
    int multi = -1;
    for (int i = 0; i < document.Templates().Count(); ++i)
        if (document.Templates().Items(i)->NumPages() > 1) multi = i;
    ASSERT_GE(multi, 0);
    // The spies are attached before the first selection, so their counts start from zero with that
    // call.
    const QSignalSpy templates(&document, &TQuillmarkDocument::TemplateChanged);
    const QSignalSpy fonts(&document, &TQuillmarkDocument::FontChanged);

    document.SelectTemplate(multi);
    const int pages = document.Templates().Items(multi)->NumPages();
    EXPECT_EQ(document.ActiveTemplateIndex(), multi);
    EXPECT_EQ(document.LogicalTotalPages(), pages);
    ASSERT_EQ(document.Pages().Count(), pages);
    EXPECT_EQ(templates.count(), 1);
    EXPECT_FALSE(document.GenerationPossible());
    // The second page is filled first, to show that having some page is not enough: index 0 is the
    // one generation depends on.
    document.Pages().Items(1)->SaveTemp(Page());
    EXPECT_FALSE(document.GenerationPossible()) << "the first page is missing";
    document.Pages().Items(0)->SaveTemp(Page());
    EXPECT_TRUE(document.GenerationPossible()) << "generation asks about the others";

    document.TakeGeneratedFont(std::make_unique<TFontContainer>(), QStringLiteral("Quill"),
                               QStringLiteral("Quill Bold"), {});
    ASSERT_NE(document.Font(), nullptr);
    EXPECT_EQ(document.FullFontName(), QStringLiteral("Quill Bold"));

    // Count() is one past the last index: with three templates the valid ones are 0 to 2, and 3
    // selects none.
    document.SelectTemplate(int(document.Templates().Count()));
    EXPECT_EQ(document.ActiveTemplate(), nullptr);
    EXPECT_NE(document.Font(), nullptr);
    EXPECT_EQ(document.Pages().Count(), pages);
    EXPECT_TRUE(document.Pages().Items(0)->Valid());

    // Taking the font may have raised the signal already, so the check below measures the
    // difference: discarding the font must add exactly one.
    const int fontsBefore = int(fonts.count());
    document.SelectTemplate(0);
    EXPECT_EQ(document.Font(), nullptr);
    EXPECT_EQ(fonts.count(), fontsBefore + 1);
    EXPECT_TRUE(document.FullFontName().isEmpty());
    EXPECT_EQ(document.FontName(), QStringLiteral("Quill")) << "offered for the next font";
    EXPECT_EQ(document.Pages().Count(), document.Templates().Items(0)->NumPages());
    EXPECT_FALSE(document.PagePresent());

    // A library replaced leaves no template pointing into the old one.
    TFontTemplates other;
    other.AddBuiltIns();
    // PagePresent() was already false above, so an image is supplied first; otherwise the last
    // check would say nothing about replacing the library.
    document.SetTemplateImage(Page());
    document.ReplaceTemplates(other);
    EXPECT_EQ(document.ActiveTemplate(), nullptr);
    EXPECT_EQ(document.ActiveTemplateIndex(), -1);
    EXPECT_FALSE(document.PagePresent());
}

// Every generation counts; a font counts as stored once, at its first save or
// install, and a second font generated over an unsaved one counts as well.
TEST(QuillmarkDocument, GeneratedAndStoredFontsAreCounted) {
    // The document counts into this object, so it is declared first and outlives the document.
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    const auto generate = [&] {
        document.TakeGeneratedFont(std::make_unique<TFontContainer>(), QStringLiteral("Q"),
                                   QStringLiteral("Q"), {});
    };
    // Clearing the new-font flag is how a save or an install is reported to the document.
    const auto store = [&] { document.SetNewGeneratedFont(false); };
    struct TStep {
        std::function<void()> Do;
        int Generated, Stored;
        bool New;
    };
    // Two generations in a row give 2 generated and 0 stored. The first store makes that 2 and 1,
    // and the repeated store changes nothing because the flag is already clear. Generating again
    // sets the flag, so the last store counts and ends at 3 and 2.
    const TStep steps[] = {{generate, 1, 0, true}, {generate, 2, 0, true}, {store, 2, 1, false},
                           {store, 2, 1, false},   {generate, 3, 1, true}, {store, 3, 2, false}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].Do();
        EXPECT_EQ(settings.NumberOfGeneratedFonts, steps[i].Generated);
        EXPECT_EQ(settings.NumberOfStoredFonts, steps[i].Stored);
        EXPECT_EQ(document.IsNewGeneratedFont(), steps[i].New);
    }
    document.DiscardFont();
    EXPECT_FALSE(document.IsNewGeneratedFont());
    EXPECT_EQ(settings.NumberOfStoredFonts, 2) << "a discarded font is not stored";
}

}  // namespace
}  // namespace qm
