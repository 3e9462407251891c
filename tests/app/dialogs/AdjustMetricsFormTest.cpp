// The spacing dialog: its settings and the optical preview line.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <map>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/components/RadioGroup.h"
#include "app/dialogs/AdjustMetricsForm.h"
#include "core/settings/AppSettings.h"
#include "fontdata/GlobalMetrics.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "template/metrics/OpticalMetrics.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {
namespace {

const QString kDejaVuSans = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

TEST(AdjustMetricsForm, SettingsAndPreview) {
    QM_REQUIRE_FILE(kDejaVuSans);
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(kDejaVuSans);
    TBaseLayer* layer = font.FontMasters().DefaultMaster();
    TAppSettings settings;
    settings.AutoMetricsOpticalFactor = 25;
    settings.AutoMetricsOpticalFigures = 1;
    settings.AutoMetricsOpticalPreview = QStringLiteral("AVATAR To");
    TAdjustMetricsForm form(nullptr, layer, font, settings);
    form.Initialize();
    EXPECT_EQ(form.FactorBox()->value(), 25);
    EXPECT_EQ(form.FiguresGroup()->ItemIndex(), 1);
    EXPECT_EQ(form.PreviewTextBox()->maxLength(), 20);

    // Every neighbour pair moves by its optical distance less the bearings
    // it has now; an object of its own measures the same pairs.
    TOpticalMetrics reference(&font, layer);
    reference.SetUpemPerc(0.275);
    reference.SetFaultFactor1(25);
    reference.Figures = 1;
    const std::vector<int32_t>& codepoints = form.PreviewCodepoints();
    const std::vector<int32_t>& moved = form.SecondLineAdjustments();
    ASSERT_EQ(codepoints.size(), 9u);
    ASSERT_EQ(moved.size(), 8u);
    int nonZero = 0;
    for (size_t i = 0; i + 1 < codepoints.size(); ++i) {
        SCOPED_TRACE(i);
        const TKernPair* pair = reference.KernValueOfChars(codepoints[i], codepoints[i + 1]);
        TGlyphContainer *left = nullptr, *right = nullptr;
        ASSERT_TRUE(font.GlyphByCodepoint(codepoints[i], left));
        ASSERT_TRUE(font.GlyphByCodepoint(codepoints[i + 1], right));
        const int32_t expected = pair && pair->Found
                                     ? pair->Value - left->DefaultMetrics()->IntValueRSB() -
                                           right->DefaultMetrics()->IntValueLSB()
                                     : 0;
        EXPECT_EQ(moved[i], expected);
        nonZero += moved[i] != 0;
    }
    EXPECT_GT(nonZero, 0);
    // Both lines carry ink.
    const QImage preview = form.Preview();
    preview.save(test::ArtifactPath(QStringLiteral("adjust-metrics-preview.png")));
    const auto inkRows = [&preview](int aTop, int aBottom) {
        int rows = 0;
        for (int y = aTop; y < aBottom; ++y)
            for (int x = 16; x < preview.width() - 16; ++x)
                if (qGray(preview.pixel(x, y)) < 60) {
                    ++rows;
                    break;
                }
        return rows;
    };
    EXPECT_GT(inkRows(12, 45), 10);
    EXPECT_GT(inkRows(50, preview.height()), 10);

    form.FactorBox()->setValue(30);
    form.FiguresGroup()->SetItemIndex(0);
    form.PreviewTextBox()->setText(QStringLiteral("Hello"));
    form.Finalize();
    EXPECT_EQ(settings.AutoMetricsOpticalFactor, 30);
    EXPECT_EQ(settings.AutoMetricsOpticalFigures, 0);
    EXPECT_EQ(settings.AutoMetricsOpticalPreview, QStringLiteral("Hello"));
}

// A generated font's ascent and descent reach its tallest and deepest ink,
// often well beyond the em (a stray stroke in a cell will do): the preview
// still shows its second line whole, as tall as the first, and stays within
// a size a screen holds.
TEST(AdjustMetricsForm, BothPreviewLinesShowWholeHoweverFarTheFontsLinesReach) {
    QM_REQUIRE_FILE(kDejaVuSans);
    for (const double ems : {0.0, 1.6, 2.5, 12.0}) {  // 0: the font's own metrics
        SCOPED_TRACE(ems);
        TFontContainer font;
        TOpenTypeImporter(&font).ImportFromFile(kDejaVuSans);
        TFontMaster* master = font.FontMasters().DefaultMaster();
        const int32_t em = font.GlobalMetrics().UnitsPerEm();
        if (ems > 0) {
            // As the generation worker sets them (ascender = win ascent).
            master->Metrics().SetWinAscent(int32_t(ems * em));
            master->Metrics().SetWinDescent(int32_t(-ems / 3 * em));
            master->MetricsEx().SetAscender(int32_t(ems * em));
        }
        TAppSettings settings;
        settings.AutoMetricsOpticalPreview = QStringLiteral("Preview Text");
        TAdjustMetricsForm form(nullptr, master, font, settings);
        form.Initialize();
        const QImage preview = form.Preview();
        if (ems == 1.6) {
            form.show();
            test::GrabWindow(&form, QStringLiteral("adjust-metrics-tall-font"));
        }
        EXPECT_LE(preview.height(), 330);
        // The runs of rows with ink: one per line, the second as tall as the
        // first (the text has no descenders), and a blank row under it.
        std::vector<std::pair<int, int>> lines;
        for (int y = 0; y < preview.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < preview.width() && !ink; ++x)
                ink = qGray(preview.pixel(x, y)) < 60;
            if (!ink) continue;
            if (lines.empty() || lines.back().second != y - 1)
                lines.emplace_back(y, y);
            else
                lines.back().second = y;
        }
        ASSERT_EQ(lines.size(), 2u) << "of " << preview.height() << " rows";
        const int first = lines[0].second - lines[0].first;
        const int second = lines[1].second - lines[1].first;
        EXPECT_NEAR(second, first, 1) << "of " << preview.height() << " rows";
        EXPECT_LT(lines[1].second, preview.height() - 1);
    }
}

// The preview text reads glyph names after a slash, so a glyph no character
// maps to can be previewed; two slashes are one.
TEST(AdjustMetricsForm, PreviewTextNamesGlyphs) {
    QM_REQUIRE_FILE(kDejaVuSans);
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(kDejaVuSans);
    TGlyphContainer* alternate = nullptr;
    ASSERT_TRUE(font.GlyphFromDefinition(QStringLiteral("J.alt"), alternate));
    ASSERT_LE(alternate->FirstCodePoint(), 0);
    TAppSettings settings;
    const std::pair<const char*, std::vector<int32_t>> cases[] = {
        {"T/J.alt\\o", {'T', -1, 'o'}},
        {"a//b", {'a', '/', 'b'}},
    };
    for (const auto& [text, codepoints] : cases) {
        SCOPED_TRACE(text);
        settings.AutoMetricsOpticalPreview = QString::fromLatin1(text);
        TAdjustMetricsForm form(nullptr, font.FontMasters().DefaultMaster(), font, settings);
        form.Initialize();
        EXPECT_EQ(form.PreviewCodepoints(), codepoints);
        if (codepoints[1] == -1)
            form.Preview().save(
                test::ArtifactPath(QStringLiteral("adjust-metrics-glyph-name.png")));
    }
}

// hb-shape's glyph names of aText, in the text's order.
QStringList HbGlyphNames(const QString& aFontFile, const QString& aText) {
    const test::ProcessResult hb = test::RunProcess(
        QStringLiteral("hb-shape"), {QStringLiteral("--output-format=json"), aFontFile, aText});
    EXPECT_EQ(hb.ExitCode, 0) << hb.StdErr.toStdString();
    std::multimap<int, QString> byCluster;
    for (const QJsonValue& value : QJsonDocument::fromJson(hb.StdOut).array())
        byCluster.emplace(value["cl"].toInt(), value["g"].toString());
    QStringList names;
    for (const auto& [cluster, name] : byCluster)
        names << name;
    return names;
}

// Right to left the preview shows each bracket facing the text it encloses,
// as a shaper does; a bracket whose partner the font lacks keeps its own glyph.
TEST(AdjustMetricsForm, RightToLeftPreviewMirrorsBracketsAsHbShapeDoes) {
    QM_REQUIRE_FILE(kDejaVuSans);
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // The mirroring pairs, as the program loads them at start.
    const test::TProgramFontDataScope fontData;
    QTemporaryDir folder;
    const QString withoutRight = folder.filePath(QStringLiteral("no-right-bracket.ttf"));
    const test::ProcessResult made = test::RunPython(
        QStringLiteral("import sys\nfrom fontTools import subset\n"
                       "subset.main([sys.argv[1], '--unicodes=20,28,29,5B,5D0-5D4', "
                       "'--glyph-names', '--output-file=' + sys.argv[2]])\n"),
        {kDejaVuSans, withoutRight});
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
    const struct {
        QString File;
        QString Text;
        QStringList Names;  // in the text's order
    } cases[] = {
        {kDejaVuSans, QStringLiteral("אב (גד) [ה]"),
         QStringList{"uni05D0", "uni05D1", "space", "parenright", "uni05D2", "uni05D3", "parenleft",
                     "space", "bracketright", "uni05D4", "bracketleft"}},
        {withoutRight, QStringLiteral("א[ב"), QStringList{"uni05D0", "bracketleft", "uni05D1"}},
        {kDejaVuSans, QStringLiteral("a (b) [c]"),
         QStringList{"a", "space", "parenleft", "b", "parenright", "space", "bracketleft", "c",
                     "bracketright"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        TFontContainer font;
        TOpenTypeImporter(&font).ImportFromFile(c.File);
        TAppSettings settings;
        settings.AutoMetricsOpticalPreview = c.Text;
        TAdjustMetricsForm form(nullptr, font.FontMasters().DefaultMaster(), font, settings);
        form.Initialize();
        EXPECT_EQ(HbGlyphNames(c.File, c.Text), c.Names);
        EXPECT_EQ(form.PreviewGlyphNames(), c.Names);
        if (c.File == kDejaVuSans && c.Names.contains(QStringLiteral("uni05D0")))
            form.Preview().save(test::ArtifactPath(QStringLiteral("adjust-metrics-hebrew.png")));
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A small font: DejaVu Sans cut to a few letters and digits by fontTools.
class AdjustFontMetricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_PYTHON_MODULE("fontTools");
        QM_REQUIRE_FILE(kDejaVuSans);
        const QString file = fFolder.filePath(QStringLiteral("small.ttf"));
        const test::ProcessResult made =
            test::RunPython(QStringLiteral("import sys\nfrom fontTools import subset\n"
                                           "subset.main([sys.argv[1], '--text=AVTaeonl0178', "
                                           "'--output-file=' + sys.argv[2]])\n"),
                            {kDejaVuSans, file});
        ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
        TOpenTypeImporter(&fFont).ImportFromFile(file);
    }
    std::map<int32_t, int32_t> Advances() {
        std::map<int32_t, int32_t> result;
        for (const QChar c : QStringLiteral("AVTaeonl0178")) {
            TGlyphContainer* glyph = nullptr;
            if (fFont.GlyphByCodepoint(c.unicode(), glyph))
                result[c.unicode()] = glyph->DefaultMetrics()->IntValueAW();
        }
        return result;
    }

    QTemporaryDir fFolder;
    TFontContainer fFont;
};

TEST_F(AdjustFontMetricsTest, ASucceededRunRespacesACancelledOneChangesNothing) {
    const std::map<int32_t, int32_t> before = Advances();
    ASSERT_EQ(before.size(), 12u);
    // Cancelled before the worker finished: the font stays as it was.
    EXPECT_FALSE(AdjustFontMetrics(
        fFont, 25, 1, [](TProgressThreadEx&, TActionStatus& aStatus) { aStatus.Abort(); }));
    EXPECT_EQ(Advances(), before);

    // The worker run in this thread to its end.
    EXPECT_TRUE(
        AdjustFontMetrics(fFont, 25, 1, [](TProgressThreadEx& aWorker, TActionStatus& aStatus) {
            auto& worker = dynamic_cast<TOpticalMetricsThread&>(aWorker);
            if (worker.ExecuteByQuillmark([](double) {}, [] { return false; })) aStatus.Success();
        }));
    const std::map<int32_t, int32_t> after = Advances();
    int changed = 0;
    for (const auto& [codepoint, advance] : after)
        changed += advance != before.at(codepoint);
    EXPECT_GT(changed, 6);
    // Proportional digits keep their own widths.
    EXPECT_NE(after.at('1'), after.at('0'));
}

// The dialog's two settings as the command applies them: the factor sets how
// much room the letters get, the digit choice whether digits share one width.
TEST_F(AdjustFontMetricsTest, FactorWidensTheSpacingAndDigitsFollowTheirChoice) {
    const auto run = [](TProgressThreadEx& aWorker, TActionStatus& aStatus) {
        auto& worker = dynamic_cast<TOpticalMetricsThread&>(aWorker);
        if (worker.ExecuteByQuillmark([](double) {}, [] { return false; })) aStatus.Success();
    };
    const std::map<int32_t, int32_t> original = Advances();
    // The side bearings of the letters summed, after a run with each factor.
    std::map<int32_t, double> room;
    for (int32_t factor : {10, 25, 40}) {
        ASSERT_TRUE(AdjustFontMetrics(fFont, factor, 1, run));
        double sum = 0;
        for (const QChar c : QStringLiteral("AVTaeonl")) {
            TGlyphContainer* glyph = nullptr;
            ASSERT_TRUE(fFont.GlyphByCodepoint(c.unicode(), glyph));
            sum += glyph->DefaultMetrics()->IntValueLSB() + glyph->DefaultMetrics()->IntValueRSB();
        }
        room[factor] = sum;
    }
    // DejaVu Sans (2048 units to the em) gets about 60, 180 and 335 units of
    // room a letter: the room grows with the factor, faster than in proportion.
    // At the tightest factor part of that room keeps pairs that would touch
    // apart, so from there to the default it grows only somewhat faster than
    // the factor.
    EXPECT_GT(room[10], 0);
    EXPECT_GT(room[25] / 8, 100) << room[25];
    EXPECT_LT(room[25] / 8, 250) << room[25];
    EXPECT_GT(room[25] / room[10], 2.5) << room[10] << " " << room[25];
    EXPECT_LT(room[25] / room[10], 10) << room[10] << " " << room[25];
    EXPECT_GT(room[40] / room[25], 1.6) << room[25] << " " << room[40];
    EXPECT_LT(room[40] / room[25], 2.6) << room[25] << " " << room[40];

    // Tabular digits share one advance; excluded digits keep theirs.
    ASSERT_TRUE(AdjustFontMetrics(fFont, 25, 0, run));
    std::map<int32_t, int32_t> tabular = Advances();
    EXPECT_EQ(tabular.at('0'), tabular.at('1'));
    EXPECT_EQ(tabular.at('0'), tabular.at('7'));
    EXPECT_EQ(tabular.at('0'), tabular.at('8'));
    ASSERT_TRUE(AdjustFontMetrics(fFont, 40, 2, run));
    const std::map<int32_t, int32_t> excluded = Advances();
    for (const QChar digit : QStringLiteral("0178"))
        EXPECT_EQ(excluded.at(digit.unicode()), tabular.at(digit.unicode()))
            << int(digit.unicode());
    EXPECT_NE(excluded.at('A'), tabular.at('A'));
    EXPECT_NE(original.at('A'), tabular.at('A'));
}

}  // namespace
}  // namespace qm
