#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <vector>

#include "fontdata/GlobalMetrics.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/lookups/ExtensionLookup.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingCaches.h"
#include "layout/runs/ShapingTrace.h"
#include "layout/tables/GDEFTable.h"
#include "layout/tables/LayoutTableReader.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"
#include "support/ScopedUnicodeData.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

using namespace qm;

namespace {

const char* const kNames =
    "000A;<control>;Cc;0;B;;;;;N;LINE FEED (LF);;;;\n"
    "0020;SPACE;Zs;0;WS;;;;;N;;;;;\n"
    "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
    "0062;LATIN SMALL LETTER B;Ll;0;L;;;;;N;;;0042;;0042\n"
    "006F;LATIN SMALL LETTER O;Ll;0;L;;;;;N;;;004F;;004F\n"
    "0301;COMBINING ACUTE ACCENT;Mn;230;NSM;;;;;N;;;;;\n"
    "0627;ARABIC LETTER ALEF;Lo;0;AL;;;;;N;;;;;\n";
const char* const kScripts =
    "000A          ; Common # Cc\n"
    "0020          ; Common # Zs SPACE\n"
    "0061..007A    ; Latin # L&\n"
    "0300..036F    ; Inherited # Mn\n"
    "0627          ; Arabic # Lo ALEF\n";

struct TBox {
    double Left, Bottom, Right, Top;
};

// A 1000-unit font laid out at 0.1 pixels per unit: "a" 500 units wide with a
// box of ink, "b" 300 with a box, "o" 500 with two bars, a combining acute
// without advance, alef 200, space 250 without ink. Lines are 100 pixels
// apart (ascent 800, descent 200).
class RunLayoutTest : public ::testing::Test {
protected:
    static constexpr double kScale = 0.1;

    void SetUp() override {
        fFont.Init(false, 0);
        fFont.GlobalMetrics().SetUnitsPerEm(1000);
        Metrics().SetWinAscent(800);
        Metrics().SetWinDescent(-200);
        fFont.Items(1)->DefaultMetrics()->InitAW(250);
        Add(0x61, "a", 500, {{50, 0, 450, 500}});
        Add(0x62, "b", 300, {{50, 0, 250, 700}});
        Add(0x6F, "o", 500, {{0, 0, 150, 500}, {350, 0, 500, 500}});
        Add(0x301, "acutecomb", 0, {{100, 600, 300, 700}})->SetOTType(gotMark);
        Add(0x627, "alef", 200, {{50, 0, 150, 700}});
        fLayer = fFont.LayerInstance().Layer();
    }

    TVariationMetrics& Metrics() { return fFont.FontMasters().DefaultMaster()->Metrics(); }

    TGlyphContainer* Add(int32_t aCode, const char* aName, int32_t aAdvance,
                         const std::vector<TBox>& aBoxes) {
        TGlyphContainer* glyph = fFont.AddCharacterEx(aCode);
        glyph->SetName(QString::fromLatin1(aName));
        TOutlineBase& outline = *glyph->MainOutline();
        for (const TBox& b : aBoxes) {
            TContour* contour = outline.Elements().AddPath(bcQuadraticTTF)->Contour();
            contour->AddNewPointDouble(b.Left, b.Bottom, true);
            contour->AddNewPointDouble(b.Left, b.Top, true);
            contour->AddNewPointDouble(b.Right, b.Top, true);
            contour->AddNewPointDouble(b.Right, b.Bottom, true);
        }
        outline.Changed();
        glyph->DefaultMetrics()->InitAW(aAdvance);
        return glyph;
    }

    struct TLayout {
        int32_t Width = 10000;
        int32_t Height = 10000;
        bool SingleLine = false;
        bool AutoWrap = true;
        TWritingMode Mode = wmHorizontalTB;
        bool FixBaseLine = false;
        bool ForceLeft = false;
        TPointF Origin{0, 0};
    };

    // aText (with escapes) laid out unshaped in a rectangle from the origin.
    std::unique_ptr<TGlyphRun> Lay(const QString& aText, const TLayout& aLayout) {
        auto run = std::make_unique<TGlyphRun>(fFont);
        run->AddText(aText, nullptr, fLayer);
        run->Prepare(0);
        LayAgain(*run, aLayout);
        return run;
    }
    void LayAgain(TGlyphRun& aRun, const TLayout& aLayout) {
        const TRect rect{int32_t(aLayout.Origin.X), int32_t(aLayout.Origin.Y),
                         int32_t(aLayout.Origin.X) + aLayout.Width,
                         int32_t(aLayout.Origin.Y) + aLayout.Height};
        aRun.CalcPositions(rect, kScale, aLayout.Origin, aLayout.SingleLine, aLayout.AutoWrap,
                           aLayout.Mode, Metrics(), aLayout.FixBaseLine, aLayout.ForceLeft,
                           gdmMonochrome);
    }

    // Every slot as (left, base), in text order.
    static std::vector<std::pair<double, double>> Places(const TGlyphRun& aRun) {
        std::vector<std::pair<double, double>> result;
        for (TScriptSegment* segment : aRun)
            for (TGlyphPositioning* slot : *segment)
                result.emplace_back(slot->Left(), slot->Base());
        return result;
    }
    static TGlyphPositioning* Slot(const TGlyphRun& aRun, int aIndex) {
        for (TScriptSegment* segment : aRun) {
            if (aIndex < segment->Count()) return segment->Items(aIndex);
            aIndex -= int(segment->Count());
        }
        return nullptr;
    }

    int32_t GlyphId(const char* aName) {
        return fFont.GlyphIndexByName(QString::fromLatin1(aName));
    }
    TGlyphClass* SingleClass(const char* aName) {
        return fFont.FeatureSet().GlyphClasses().ForceByGlyphId(GlyphId(aName));
    }
    // A kerning class of two glyphs.
    TGlyphClass* PairClass(const char* aName, const char* aFirst, const char* aSecond) {
        TGlyphClassList& classes = fFont.FeatureSet().GlyphClasses();
        auto created = classes.AddGlyphClass(gcsAuto, QString::fromLatin1(aName));
        created->AddGlyphByID(GlyphId(aFirst));
        created->AddGlyphByID(GlyphId(aSecond));
        TGlyphClass* result = nullptr;
        classes.ForceByClass(created, result);
        return result;
    }
    // A pair that moves the first glyph's advance by aValue.
    void AddPair(TGPOSPairLookupSub* aSub, TGlyphClass* aFirst, TGlyphClass* aSecond,
                 int16_t aValue) {
        auto* pair = aSub->Items().AddNew<TGPOSPair>(&fFont.FeatureSet(), aFirst, aSecond);
        TFontMaster* master = fFont.FontMasters().DefaultMaster();
        pair->LayersFirst().AddMaster(master)->Value().XAdvance = aValue;
        pair->LayersSecond().AddMaster(master);
    }

    qm::test::TScopedUnicodeData fUnicode{kNames, kScripts};
    TFontContainer fFont;
    TBaseLayer* fLayer = nullptr;
};

using TPlaces = std::vector<std::pair<double, double>>;

struct TWrapCase {
    const char* Text;
    int32_t Width;
    TPlaces Places;
    int32_t LineCount;
};

TEST_F(RunLayoutTest, WrappingBreaksAtBlanksOrBeforeTheOverflowingGlyph) {
    const TWrapCase cases[] = {
        // A word wider than the line, starting at its left edge, breaks
        // before the glyph that overflows.
        {"aaaa", 120, {{0, 0}, {50, 0}, {0, 100}, {50, 100}}, 2},
        // A word that overflows after a blank moves to the next line whole;
        // the blank stays at the end of the first.
        {"aa aa", 170, {{0, 0}, {50, 0}, {100, 0}, {0, 100}, {50, 100}}, 2},
        // A line exactly as wide as the rectangle breaks too.
        {"aa", 100, {{0, 0}, {0, 100}}, 2},
        {"aa", 101, {{0, 0}, {50, 0}}, 1},
        // The break goes after the last blank that fits.
        {"a a aa", 230, {{0, 0}, {50, 0}, {75, 0}, {125, 0}, {0, 100}, {50, 100}}, 2},
        // Marks never start a break.
        {"ab\u0301b", 85, {{0, 0}, {50, 0}, {80, 0}, {0, 100}}, 2},
    };
    for (const TWrapCase& c : cases) {
        TLayout layout;
        layout.Width = c.Width;
        const auto run = Lay(QString::fromUtf8(c.Text), layout);
        EXPECT_EQ(Places(*run), c.Places) << c.Text << " in " << c.Width;
        EXPECT_EQ(run->LineCount(), c.LineCount) << c.Text;
        EXPECT_EQ(run->Bottom(), (c.LineCount - 1) * 100 - 80) << c.Text;
    }

    // Without wrapping, or on a single line, nothing breaks.
    for (const bool singleLine : {false, true}) {
        TLayout layout;
        layout.Width = 120;
        layout.SingleLine = singleLine;
        layout.AutoWrap = singleLine;
        EXPECT_EQ(Places(*Lay(QStringLiteral("aaaa"), layout)),
                  (TPlaces{{0, 0}, {50, 0}, {100, 0}, {150, 0}}));
    }
}

TEST_F(RunLayoutTest, CellsBaselinesAndLineBreaks) {
    TLayout layout;
    layout.Origin = {10.4f, 20};
    layout.FixBaseLine = true;
    const auto run = Lay(QStringLiteral("ab/newline b"), layout);
    EXPECT_DOUBLE_EQ(run->Scale(), kScale);
    EXPECT_FLOAT_EQ(run->Origin().Y, 100) << "one ascent below the given origin";
    // The first line starts at the rounded origin; a line break returns to
    // the origin itself.
    EXPECT_EQ(Places(*run), (TPlaces{{10, 100}, {60, 100}, {90, 100}, {10.4f, 200}}));
    const TGlyphPositioning* b = Slot(*run, 1);
    EXPECT_DOUBLE_EQ(b->Right(), 90);
    EXPECT_DOUBLE_EQ(b->Top(), 20);
    EXPECT_DOUBLE_EQ(b->Bottom(), 120);
    EXPECT_EQ(b->LineHeight(), 100);
    EXPECT_DOUBLE_EQ(b->Scale(), kScale);
    EXPECT_EQ(run->LineCount(), 2) << "counted from the first baseline";
    EXPECT_EQ(run->Bottom(), 120);

    // On a single line a line break does not move the pen down.
    layout.SingleLine = true;
    LayAgain(*run, layout);
    EXPECT_EQ(Slot(*run, 3)->Base(), 100);

    // A run without segments keeps what it had.
    TGlyphRun empty(fFont);
    LayAgain(empty, layout);
    EXPECT_EQ(empty.Bottom(), 0);
    EXPECT_EQ(empty.LineCount(), 0);
    EXPECT_EQ(empty.Scale(), 0);
}

TEST_F(RunLayoutTest, PositioningValuesMoveGlyphsAndThePen) {
    auto run = std::make_unique<TGlyphRun>(fFont);
    run->AddText(QString::fromUtf8("ab\u0301a"), nullptr, fLayer);
    run->Prepare(0);
    TGlyphPositioning* a = Slot(*run, 0);
    TGlyphPositioning* b = Slot(*run, 1);
    TGlyphPositioning* acute = Slot(*run, 2);
    a->XAdvance = -100;     // kerning: the pen moves 10 pixels less
    b->XPlacementVal = 40;  // the glyph moves, the pen does not
    acute->PlacementGlyphMarkPos = b;
    acute->XPlacementMrk = 30;
    acute->YPlacement = 500;
    LayAgain(*run, TLayout());
    EXPECT_EQ(Places(*run), (TPlaces{{0, 0}, {44, 0}, {47, -50}, {70, 0}}));
    EXPECT_DOUBLE_EQ(a->Right(), 40);

    run->ResetPositions();
    LayAgain(*run, TLayout());
    EXPECT_EQ(Places(*run), (TPlaces{{0, 0}, {50, 0}, {50, 0}, {80, 0}}))
        << "after a reset the mark stays on its base without offset";

    run->Scroll(5, 7);
    EXPECT_EQ(Places(*run), (TPlaces{{5, 7}, {55, 7}, {55, 7}, {85, 7}}));
    EXPECT_DOUBLE_EQ(a->Right(), 55);
    EXPECT_DOUBLE_EQ(a->Top(), -73);
    run->Adjust(-5);
    EXPECT_EQ(Slot(*run, 3)->Left(), 80);
}

TEST_F(RunLayoutTest, RightToLeftTextAlignsRightUnlessForcedLeft) {
    const QString alefs = QString::fromUtf8("\u0627\u0627 \u0627");
    TLayout layout;
    layout.Width = 200;
    layout.Origin = {100, 0};
    // Placed from the right edge leftwards, in logical order.
    auto run = Lay(alefs, layout);
    EXPECT_EQ(Places(*run), (TPlaces{{280, 0}, {260, 0}, {235, 0}, {215, 0}}));

    layout.ForceLeft = true;
    LayAgain(*run, layout);
    EXPECT_EQ(Places(*run), (TPlaces{{165, 0}, {145, 0}, {120, 0}, {100, 0}}));

    // Wrapped: each finished line meets the right edge with its first glyph.
    layout.ForceLeft = false;
    layout.Width = 60;
    LayAgain(*run, layout);
    EXPECT_EQ(Places(*run), (TPlaces{{140, 0}, {120, 0}, {95, 0}, {140, 100}}));
    EXPECT_EQ(run->LineCount(), 2);

    // Latin after the alefs is a segment of its own, continuing leftwards.
    layout.Width = 1000;
    run = Lay(QString::fromUtf8("\u0627\u0627a"), layout);
    ASSERT_EQ(run->Count(), 2);
    EXPECT_EQ(Places(*run), (TPlaces{{1080, 0}, {1060, 0}, {1010, 0}}));
}

TEST_F(RunLayoutTest, LeftToRightRunContinuesWithRightToLeftSegments) {
    TLayout layout;
    layout.Width = 1000;
    const auto run = Lay(QString::fromUtf8("ab\u0627\u0627b"), layout);
    ASSERT_EQ(run->Count(), 3);
    // The alefs go right of "ab" in visual order: the first one rightmost.
    EXPECT_EQ(Places(*run), (TPlaces{{0, 0}, {50, 0}, {100, 0}, {80, 0}, {120, 0}}));
    EXPECT_DOUBLE_EQ(run->Items(1)->NextPos().Left, 120);
}

TEST_F(RunLayoutTest, VerticalColumnsRunRightToLeft) {
    TLayout layout;
    layout.Mode = wmVerticalRL;
    layout.Width = 300;
    layout.Height = 250;
    const auto run = Lay(QStringLiteral("abab"), layout);
    // Cells one em high; the column breaks before the glyph that reaches the
    // bottom and the next one starts a line height to the left.
    const struct {
        double Left, Right, Top, Bottom;
    } cells[] = {
        {250, 300, 0, 100}, {270, 300, 100, 200}, {150, 200, 0, 100}, {170, 200, 100, 200}};
    for (int i = 0; i < 4; ++i) {
        const TGlyphPositioning* slot = Slot(*run, i);
        EXPECT_DOUBLE_EQ(slot->Left(), cells[i].Left) << i;
        EXPECT_DOUBLE_EQ(slot->Right(), cells[i].Right) << i;
        EXPECT_DOUBLE_EQ(slot->Top(), cells[i].Top) << i;
        EXPECT_DOUBLE_EQ(slot->Bottom(), cells[i].Bottom) << i;
        EXPECT_DOUBLE_EQ(slot->Base(), cells[i].Top) << "no vertical metrics";
    }
    // The next segment goes on down the second column.
    EXPECT_DOUBLE_EQ(run->Items(0)->NextPos().Top, 200);
    EXPECT_DOUBLE_EQ(run->Items(0)->NextPos().Right, 200);

    fFont.SetIncludesVertical(true);
    fFont.Items(fFont.GlyphIndexByName("b"))->DefaultMetrics()->InitAH(600);
    fFont.Items(fFont.GlyphIndexByName("b"))->DefaultMetrics()->SetVerticalOffset(900);
    layout.Height = 1000;
    const auto measured = Lay(QStringLiteral("ab"), layout);
    EXPECT_DOUBLE_EQ(Slot(*measured, 1)->Top(), 100);
    EXPECT_DOUBLE_EQ(Slot(*measured, 1)->Bottom(), 160) << "the glyph's advance height";
    EXPECT_DOUBLE_EQ(Slot(*measured, 1)->Base(), 90 + 100 - 80);
}

TEST_F(RunLayoutTest, BoxSamplesSpaceGlyphsByTheirInk) {
    auto run = std::make_unique<TGlyphRun>(fFont);
    run->AllInstances = true;
    run->AddText(QString::fromUtf8("b\u0627"), nullptr, fLayer);
    run->Prepare(0);
    LayAgain(*run, TLayout());
    // A gap of an eighth em (12.5 pixels) before and after each glyph's ink.
    EXPECT_DOUBLE_EQ(Slot(*run, 0)->Left(), 12.5 - 5);
    EXPECT_DOUBLE_EQ(Slot(*run, 0)->Right(), 7.5 + 12.5 + 20 + 12.5);
    // The right-to-left sample is aligned to the end of the first one.
    EXPECT_DOUBLE_EQ(Slot(*run, 1)->Left(), 52.5);
}

TEST_F(RunLayoutTest, HitTestsPreferMarksThenInkThenCells) {
    TLayout layout;
    layout.FixBaseLine = true;
    const auto run = Lay(QString::fromUtf8("o\u0301 a"), layout);
    // The acute dips into o: o spans x 0..50 and y 30..80 with a gap between
    // its bars at x 15..35; the acute x 10..30, y 40..50; the blank's cell is
    // x 50..75.
    Slot(*run, 1)->PlacementGlyphMarkPos = Slot(*run, 0);
    Slot(*run, 1)->YPlacement = -300;
    LayAgain(*run, layout);
    const auto at = [&](double aX, double aY, bool aPrecise) {
        const TGlyphPositioning* slot = run->GlyphAtPos(aX, aY, aPrecise);
        return slot != nullptr ? slot->GlyphName() : QStringLiteral("-");
    };
    EXPECT_EQ(at(10, 60, true), "o");
    EXPECT_EQ(at(25, 55, false), "o");
    EXPECT_EQ(at(25, 55, true), "-") << "between the bars";
    EXPECT_EQ(at(12, 45, true), "acutecomb") << "a mark before the glyph below it";
    EXPECT_EQ(at(12, 55, true), "o");
    EXPECT_EQ(at(60, 60, true), "space") << "by its cell";
    EXPECT_EQ(at(60, 300, true), "-");
    EXPECT_EQ(run->GlyphAtPos(TCoordinatePoint{100, 600}, true)->GlyphName(), "o")
        << "a point in run units";

    TGlyphPositioningList list;
    // Dragged up and to the left; the blank counts with its advance and line.
    run->AddGlyphsInRect(TRect{60, 70, 40, 0}, list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->GlyphName(), "o");
    EXPECT_EQ(list[1]->GlyphName(), "space");

    run->Scroll(1000, 0);
    EXPECT_EQ(at(1010, 60, true), "o") << "hits follow the scrolled glyphs";
    EXPECT_EQ(at(10, 60, true), "-");

    TGlyphRun never(fFont);
    EXPECT_EQ(never.GlyphAtPos(1, 1, false), nullptr);
}

// Kerning of a long segment goes through the pairs indexed by first glyph;
// it must find what the walk over all pairs finds for the same two glyphs:
// the first pair that holds both, and in a class sub-table nothing once the
// first glyph is covered. The first sub-table has classes and covers a and o
// as first glyphs (naming the last class that covers one in the trace when no
// pair holds the second glyph); the second is asked for b only.
TEST_F(RunLayoutTest, IndexedPairsMatchTheFirstPairLikeTheWalk) {
    TOpenTypeFeatureSet& set = fFont.FeatureSet();
    const auto single = [&](const char* aName) { return SingleClass(aName); };
    TGlyphClass* ob = PairClass("Kern_Second_ob", "o", "b");
    TGlyphClass* oa = PairClass("Kern_First_oa", "o", "a");
    auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(TLookupKind::PairAdjustment));
    const auto addPair = [&](TGPOSPairLookupSub* aSub, TGlyphClass* aFirst, TGlyphClass* aSecond,
                             int16_t aValue) { AddPair(aSub, aFirst, aSecond, aValue); };
    auto* classes = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    addPair(classes, single("a"), ob, -10);
    addPair(classes, single("a"), single("b"), -20);
    addPair(classes, single("o"), single("a"), -30);
    addPair(classes, oa, single("b"), -70);
    auto* glyphs = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    addPair(glyphs, single("b"), single("a"), -50);
    addPair(glyphs, single("b"), single("o"), -60);
    addPair(glyphs, single("a"), single("a"), -40);
    set.AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"), false,
                           lookup);

    const auto shape = [&](const QString& aText, TRunTrace aTrace) {
        auto run = std::make_unique<TGlyphRun>(fFont, aTrace);
        run->AddString(aText, fLayer);
        run->Prepare(0);
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
        for (TScriptSegment* segment : *run)
            set.ApplyToRun(*segment, tags, 0, false);
        return run;
    };
    const auto kern = [&](const QString& aText) {
        const auto shaped = shape(aText, rtRecord);
        const TGlyphRun& run = *shaped;
        std::pair<std::vector<int>, QStringList> result;
        for (TScriptSegment* segment : run)
            for (TGlyphPositioning* slot : *segment)
                result.first.push_back(slot->XAdvance);
        const std::function<void(const TOTLFDebugBase&)> collect =
            [&](const TOTLFDebugBase& aNode) {
                if (aNode.DisplayName().startsWith(QLatin1String("Class based")))
                    result.second << aNode.DisplayName();
                if (const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode))
                    for (const TOTLFDebugBase* child : actions->Actions())
                        collect(*child);
            };
        collect(run.DebugRoot());
        return result;
    };
    const QString text = QStringLiteral("aboabaaobboo");
    const auto [indexed, trace] = kern(text);
    EXPECT_EQ(indexed, (std::vector<int>{-10, -60, -30, -10, -50, 0, -10, -70, 0, -60, 0, 0}));
    std::vector<int> untraced;
    const auto plain = shape(text, rtNone);
    for (TScriptSegment* segment : *plain)
        for (TGlyphPositioning* slot : *segment)
            untraced.push_back(slot->XAdvance);
    EXPECT_EQ(untraced, indexed);
    EXPECT_EQ(trace, (QStringList{"Class based match for first @Kern_First_oa - Index 5 : a",
                                  "Class based match for first @Kern_First_oa - Index 10 : o"}));
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        EXPECT_EQ(kern(text.mid(i, 2)).first[0], indexed[size_t(i)])
            << text.mid(i, 2).toStdString();
    EXPECT_EQ(kern(QStringLiteral("oo")).second,
              QStringList{"Class based match for first @Kern_First_oa - Index 0 : o"});

    // The sub-tables a glyph tried, in order: a long text's walk passes
    // glyphs no sub-table takes without asking, yet shows every try as the
    // pairs alone do (the last glyph of a text tries them all).
    const auto tries = [&](const QString& aText) {
        const auto shaped = shape(aText, rtRecord);
        const TGlyphRun& run = *shaped;
        QStringList result;
        const std::function<void(const TOTLFDebugBase&)> collect =
            [&](const TOTLFDebugBase& aNode) {
                if (dynamic_cast<const TOTLFDebugLookupSub*>(&aNode) != nullptr)
                    result << aNode.DisplayName();
                else if (const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode))
                    for (const TOTLFDebugBase* child : actions->Actions())
                        collect(*child);
            };
        collect(run.DebugRoot());
        return result;
    };
    const qsizetype subTables = lookup->SubTables().Count();
    // c starts no pair.
    const QString mixed = QStringLiteral("caboccabaaobcboo");
    QStringList expected;
    for (qsizetype i = 0; i + 1 < mixed.size(); ++i) {
        const QStringList pair = tries(mixed.mid(i, 2));
        ASSERT_GE(pair.size(), subTables);
        expected << pair.mid(0, pair.size() - subTables);
        if (i + 2 == mixed.size()) expected << pair.mid(pair.size() - subTables);
    }
    EXPECT_EQ(tries(mixed), expected);
}

// A caller that shapes one font again and again keeps what the lookups
// derive from it across its runs: the kept caches give what a run's own give,
// and after each edit of the font, reported by its change notification, the
// next run with them gets what a fresh run gets, without the keeper clearing
// them (each edit below changes the kerning of the text).
TEST_F(RunLayoutTest, KeptShapingCachesServeLaterRunsUntilAnEditIsReported) {
    TOpenTypeFeatureSet& set = fFont.FeatureSet();
    TGlyphClass* firsts = PairClass("Kern_First_oa", "o", "a");
    TGlyphClass* seconds = PairClass("Kern_Second_bo", "b", "o");
    auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(TLookupKind::PairAdjustment));
    AddPair(static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable()), firsts, seconds, -70);
    auto* glyphs = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    AddPair(glyphs, SingleClass("b"), SingleClass("a"), -50);
    AddPair(glyphs, SingleClass("a"), SingleClass("a"), -40);
    set.AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"), false,
                           lookup);

    const QString text = QStringLiteral("aboabaaobboobab");
    const auto kern = [&](TShapingCaches* aKept) {
        TGlyphRun run(fFont, rtNone, aKept);
        run.AddString(text, fLayer);
        run.Prepare(0);
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
        for (TScriptSegment* segment : run)
            set.ApplyToRun(*segment, tags, 0, false);
        std::vector<int> result;
        for (TScriptSegment* segment : run)
            for (TGlyphPositioning* slot : *segment)
                result.push_back(slot->XAdvance);
        return result;
    };
    TShapingCaches kept;
    std::vector<int> fresh = kern(nullptr);
    EXPECT_EQ(kern(&kept), fresh);
    EXPECT_FALSE(kept.IsEmpty());
    EXPECT_EQ(kern(&kept), fresh) << "served by what the first run left";

    const struct {
        const char* Edit;
        std::function<void()> Apply;
    } edits[] = {
        {"a pair of the glyph sub-table goes", [&] { glyphs->Items().Delete(0); }},
        {"b joins the first class", [&] { firsts->AddGlyphByID(GlyphId("b")); }},
        {"o leaves the second class",
         [&] { std::erase(seconds->Glyphs(), fFont.Items(GlyphId("o"))); }},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.Edit);
        fFont.BeginUpdate();
        edit.Apply();
        fFont.OpenTypeFeaturesChanged();
        fFont.EndUpdate(true);
        const std::vector<int> edited = kern(nullptr);
        ASSERT_NE(edited, fresh) << "the edit changes the kerning";
        EXPECT_EQ(kern(&kept), edited);
        EXPECT_EQ(kern(&kept), edited);
        fresh = edited;
    }
}

// --- Positions from shaping against hb-shape

struct TOracleFont {
    const char* Name;
    // An installed font, or (empty) the layout base font with the Auto Kern
    // fixture's kerning.
    const char* File;
};

class RunLayoutOracleTest : public ::testing::TestWithParam<TOracleFont> {};

// Character data of ASCII, from the program's own files.
QByteArray AsciiLines(const QString& aFile) {
    QFile file(QStringLiteral(QM_SOURCE_DIR "/resources/unicode/") + aFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray result;
    for (const QByteArray& line : file.readAll().split('\n')) {
        bool ok = false;
        const uint code = line.left(4).toUInt(&ok, 16);
        if (ok && code < 0x80 && line.size() > 4 && QByteArray(";. ").contains(line[4]))
            result += line + '\n';
    }
    return result;
}

TEST_P(RunLayoutOracleTest, UnwrappedLineFollowsHbShapeAdvances) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QString text = QStringLiteral(
        "AVATAR Toyota WAVE Yacht. \"Quick\" brown foxes jump; LT Ty Vo P. F, r. Ta Te To AW Ya");
    QString file = QString::fromLatin1(GetParam().File);
    QJsonObject request;
    if (file.isEmpty()) {
        file = qm::test::TempDir() + QStringLiteral("/autokern.ttf");
        QFile fea(qm::test::DataPath(QStringLiteral("layout/autokern.fea")));
        ASSERT_TRUE(fea.open(QIODevice::ReadOnly));
        request["fea"] = QString::fromUtf8(fea.readAll());
    } else {
        QM_REQUIRE_FILE(file);
    }
    request["font"] = file;
    const qm::test::ProcessResult oracle = qm::test::RunProcess(
        qm::test::PythonPath(),
        {QStringLiteral(QM_SOURCE_DIR "/tests/layout/runs/run_layout_oracle.py")},
        QJsonDocument(request).toJson());
    ASSERT_EQ(oracle.ExitCode, 0) << oracle.StdErr.toStdString();
    const QJsonObject font = QJsonDocument::fromJson(oracle.StdOut).object();

    const QByteArray names = AsciiLines(QStringLiteral("UnicodeData.txt"));
    const QByteArray scripts = AsciiLines(QStringLiteral("Scripts.txt"));
    ASSERT_FALSE(names.isEmpty());
    qm::test::TScopedUnicodeData unicode(names.constData(), scripts.constData());

    TFontContainer container;
    container.ForceDefaultInstance();
    container.GlobalMetrics().SetUnitsPerEm(font["upem"].toInt());
    const QJsonArray glyphs = font["glyphs"].toArray();
    const QJsonArray advances = font["advances"].toArray();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        TGlyphContainer* glyph = container.AddGlyph();
        glyph->SetName(glyphs[i].toString());
        glyph->DefaultMetrics()->InitAW(advances[i].toInt());
    }
    const QJsonObject cmap = font["cmap"].toObject();
    for (auto it = cmap.begin(); it != cmap.end(); ++it)
        if (it.key().toInt() < 0x80) container.AddCharacter(it.key().toInt(), it.value().toInt());
    TOpenTypeFeatureSet& set = container.FeatureSet();
    if (const QByteArray gdef = QByteArray::fromHex(font["GDEF"].toString().toLatin1());
        !gdef.isEmpty()) {
        TMemoryStream stream(gdef);
        TGDEFOpenTypeFeatureSetReader(&set).LoadFromStream(stream);
    }
    {
        TMemoryStream stream(QByteArray::fromHex(font["GPOS"].toString().toLatin1()));
        TGPOSOpenTypeFeatureSetReader reader(&set);
        reader.LoadFromStream(stream);
    }

    TGlyphRun run(container);
    run.AddString(text, container.LayerInstance().Layer());
    run.Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
    for (TScriptSegment* segment : run)
        set.ApplyToRun(*segment, tags, 0, false);
    const double scale = 0.0123;
    const TPointF origin{7, 30};
    run.CalcPositions(TRect{7, 30, 8, 40}, scale, origin, true, false, wmHorizontalTB,
                      container.FontMasters().DefaultMaster()->Metrics(), false, false,
                      gdmMonochrome);

    const qm::test::ProcessResult shaped = qm::test::RunProcess(
        QStringLiteral("hb-shape"),
        {file, text, QStringLiteral("--output-format=json"), QStringLiteral("--no-glyph-names"),
         QStringLiteral("--features=-liga,-clig,-calt,-rlig,-ccmp,-locl,-mark,-mkmk,-curs")});
    ASSERT_EQ(shaped.ExitCode, 0) << shaped.StdErr.toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(shaped.StdOut).array();
    std::vector<const TGlyphPositioning*> placed;
    for (TScriptSegment* segment : run)
        for (const TGlyphPositioning* slot : *segment)
            placed.push_back(slot);
    ASSERT_EQ(qsizetype(placed.size()), expected.size());
    double pen = 0;
    bool kerned = false;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonObject glyph = expected[i].toObject();
        const TGlyphPositioning* slot = placed[size_t(i)];
        EXPECT_EQ(slot->Glyph()->GlyphIndex(), glyph["g"].toInt()) << i;
        EXPECT_NEAR(slot->Left() - origin.X, (pen + glyph["dx"].toInt()) * scale, 1e-6) << i;
        EXPECT_NEAR(slot->Base() - origin.Y, -glyph["dy"].toInt() * scale, 1e-6) << i;
        kerned = kerned || slot->XAdvance != 0;
        pen += glyph["ax"].toInt();
    }
    EXPECT_TRUE(kerned) << "the text meets the font's kerning";
}

INSTANTIATE_TEST_SUITE_P(Fonts, RunLayoutOracleTest,
                         ::testing::Values(TOracleFont{"DejaVuSans",
                                                       "/usr/share/fonts/truetype/dejavu/"
                                                       "DejaVuSans.ttf"},
                                           TOracleFont{"AutoKern", ""}),
                         [](const auto& aInfo) { return std::string(aInfo.param.Name); });

}  // namespace
