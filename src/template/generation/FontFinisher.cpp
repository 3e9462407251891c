// The last part of a generation run: the traced glyphs become a usable font.

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "core/language/LanguageManager.h"
#include "core/language/Snippets.h"
#include "core/resources/InlineResourceGroup.h"
#include "core/settings/AppSettings.h"
#include "core/system/FileVersionInfo.h"
#include "fontdata/CharacterSelection.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/FontNaming.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "template/generation/FontFinisher.h"
#include "template/generation/PredefinedMarks.h"
#include "template/generation/StageTimer.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/model/FontTemplate.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

const TSnippetRec SRemovingSpots{QStringLiteral("TemplateToFont.RemovingSpots"),
                                 QStringLiteral("Removing unwanted spots")};
const TSnippetRec SSetNaming{QStringLiteral("TemplateToFont.SetNaming"),
                             QStringLiteral("Set font naming fields")};
const TSnippetRec SFontMetrics{QStringLiteral("TemplateToFont.FontMetrics"),
                               QStringLiteral("Calculating font metrics")};
const TSnippetRec SMetrics{QStringLiteral("TemplateToFont.Metrics"),
                           QStringLiteral("Calculating metrics")};
const TSnippetRec SError4{
    QStringLiteral("TemplateToFont.Error4"),
    QStringLiteral("Empty template; could not detect outlines. Please make sure you've written "
                   "letters in the predefined boxes.")};
const TSnippetRec SError4Pages{
    QStringLiteral("TemplateToFont.Error4Pages"),
    QStringLiteral("Empty template pages; could not detect outlines. Please make sure you've "
                   "written letters in the predefined boxes.")};

// The maker's marks in the names of every generated font.
const QString kMakerInitials = QStringLiteral("OV");
const QString kMakerDomain = QStringLiteral("www.orvanta.com");

// The passes pass measured widths and percentages through this one rounding, so a double never
// reaches an integer field by plain truncation.
int32_t Nearest(double aValue) {
    return int32_t(Round(aValue));
}

// Guards the passes that go on to use MainOutline() without a test of their own: a glyph with no
// outline object and one with an outline but no elements both count as empty.
bool HasElements(const TGlyphContainer* aGlyph) {
    return aGlyph->MainOutline() != nullptr && aGlyph->MainOutline()->Elements().Count() > 0;
}

// Glyphs marked for deletion stay in the container while the passes run, so each loop over the
// font has to skip them, or they would influence averages and unions such as the one in
// FitSignature.
bool Pending(const TGlyphContainer* aGlyph) {
    return aGlyph->States().Contains(gsDeletePending);
}

// Variable fonts have no case here and so share the text "Regular" with the regular style;
// SetNaming likewise treats the two alike.
QString StyleText(TFontSubfamilyStyle aStyle) {
    switch (aStyle) {
        case fsfsItalic:
            return QStringLiteral("Italic");
        case fsfsBold:
            return QStringLiteral("Bold");
        case fsfsBoldItalic:
            return QStringLiteral("Bold Italic");
        default:
            return QStringLiteral("Regular");
    }
}

// Only what the pages gave counts: .notdef and space are in every font.
constexpr int32_t kMostGlyphsOfAnEmptyTemplate = 4;

// Progress of the finishing passes within the whole run; the side bearings
// take the range from kMetricsProgress to 100.
constexpr int32_t kSpotsProgress = 46;
constexpr int32_t kNamingProgress = 47;
// With 50 as the start, the optical pass maps its own 0 to 100 onto the upper half of the bar: 40
// percent of the pairs shows as 40 * 50 / 100 + 50 = 70.
constexpr int32_t kMetricsProgress = 50;

// Outline simplification tolerances of the filters, in font units.
constexpr double kSmoothTolerance = 2.0;
constexpr double kSuperTolerance = 3.0;
constexpr double kExtremeTolerance = 5.0;

// The ellipsis: the full stop turned by pi / 6 about its centre, three of
// them spaced by these multiples of the turned stop's width.
constexpr double kEllipsisTurn = 0.5235987755982989;
// Offsets are measured from the first stop, not from the previous one. For a turned stop 100 units
// wide the three start at 0, 140 and 280, which leaves gaps of 40 and makes the whole ellipsis 380
// wide.
constexpr double kEllipsisSecond = 1.4;
constexpr double kEllipsisThird = 2.8;

// The optical side bearings' share of the em and their fault factor.
constexpr double kOpticalUpemShare = 0.25;
constexpr int32_t kOpticalFaultFactor = 25;

}  // namespace

TFontFinisher::TFontFinisher(TFontContainer& aFont, const TFontTemplate& aTemplate,
                             const TFinishedFontNames& aNames,
                             const TTemplateToFontOptions& aOptions, const TAppSettings& aSettings,
                             TFontFinisherHooks aHooks)
    : fFont(aFont),
      fTemplate(aTemplate),
      fNames(aNames),
      fOptions(aOptions),
      fSettings(aSettings),
      fHooks(std::move(aHooks)) {}

// A text used through GetSnippetText in this unit belongs in this list as well; a new TSnippetRec
// above is not registered until its address is added here.
void TFontFinisher::RegisterSnippets() {
    for (const TSnippetRec* s :
         {&SRemovingSpots, &SSetNaming, &SFontMetrics, &SMetrics, &SError4, &SError4Pages})
        RegisterSnippet(*s);
}

QString TFontFinisher::EmptyTemplateText(bool aSeveralPages) {
    return GetSnippetText(aSeveralPages ? SError4Pages : SError4);
}

// Without a Cancelled hook a run can't be cancelled. The hook is asked again at each step, so the
// answer may change between two calls.
bool TFontFinisher::Going() const {
    return !(fHooks.Cancelled && fHooks.Cancelled());
}

void TFontFinisher::Progress(const QString& aMessage, int32_t aValue) const {
    if (fHooks.Progress) fHooks.Progress(aMessage, aValue);
}

// Turns a pointer to a member into the address of that stage's counter, or null when the caller
// asked for no times.
double* TFontFinisher::StageTime(double TGenerationStageTimes::*aStage) const {
    return fOptions.StageTimes != nullptr ? &(fOptions.StageTimes->*aStage) : nullptr;
}

// The order matters: clean-up and filtering touch only traced glyphs, since the marks and the
// ellipsis are added afterwards, and the ellipsis copies a full stop that is already clean. A
// cancelled run also returns None, so the caller has to ask its own cancel state to tell it from a
// finished one.
TTemplateError TFontFinisher::Run(int32_t aTracedGlyphs) {
    TStageTimer finishing(StageTime(&TGenerationStageTimes::Finishing));
    // Four traced glyphs or fewer end the run before anything in the font is changed; the fifth
    // lets it go on.
    if (aTracedGlyphs <= kMostGlyphsOfAnEmptyTemplate) return TTemplateError::Empty;
    Progress(GetSnippetText(SRemovingSpots), kSpotsProgress);
    RemoveSpots();
    if (Going()) FilterOutlines();
    if (Going()) MapMissingCase();
    if (Going()) AddMarksAndDerivedGlyphs();
    if (!Going()) return TTemplateError::None;
    Progress(GetSnippetText(SSetNaming), kNamingProgress);
    fFont.SortGlyphs(gsbCodepoint);
    if (Going()) SetNaming();
    if (Going()) SetStyle();
    // The signature is fitted before the font metrics are computed, so that they are taken from
    // its final size and position.
    if (Going() && fTemplate.Signature()) FitSignature();
    if (!Going()) return TTemplateError::None;
    Progress(GetSnippetText(SFontMetrics), kMetricsProgress);
    fFont.PerformMetricsCapx();
    fFont.PerformMetricsHorizontal();
    // Stopped by hand so that neither the hook below nor the side bearings, which have a timer of
    // their own, count towards the finishing time.
    finishing.Stop();
    if (Going() && fHooks.BeforeSideBearings) fHooks.BeforeSideBearings();
    if (Going()) {
        TStageTimer bearings(StageTime(&TGenerationStageTimes::SideBearings));
        CalculateSideBearings();
    }
    if (Going()) SetOS2Values();
    return TTemplateError::None;
}

// --- clean-up

int32_t TFontFinisher::EstimatePenWidth(TGlyphContainer* aGlyph) {
    // Draws the glyph in black, then peels one pixel off all sides of the ink until less than half
    // of it is left; the number of peels gives the measure. A bar of 20 by 200 pixels has 4000;
    // four passes leave 12 * 192 = 2304, the fifth leaves 10 * 190 = 1900, so s is 5 and the
    // result 10 when q is 1.
    TOutlineBase* outline = aGlyph->MainOutline();
    const TDoubleRect box = outline->BoundingBox();
    // An outline at most 2 units wide gives -1 instead of a width, which the caller adds to its
    // sum like any other value.
    if (box.Width() <= 2) return -1;
    const int32_t bw = Nearest(box.Width()), bh = Nearest(box.Height());
    // Large glyphs are shrunk so that the longer side is 400 pixels, which bounds the cost of the
    // peeling; small ones are never enlarged. A box of 800 by 600 gives q = 0.5 and a bitmap of
    // 410 by 310, margins included.
    const double q = (bw > 400 || bh > 400) ? 400.0 / std::max(bw, bh) : 1.0;
    const int32_t w = Nearest(bw * q) + 10, h = Nearest(bh * q) + 10;
    QImage bitmap(w, h, QImage::Format_ARGB32);
    bitmap.fill(Qt::white);
    TOutlineDrawOptions options;
    options.InitEx(96);
    options.GlyphOutlineMode = gomFMX_Winding;
    options.FillOutline = true;
    options.FillColor = 0xFF000000u;
    options.DrawLine = false;
    TOutlinePositionScaleTransformData transform;
    transform.Scale = q;
    // Shifts the box so that its left edge lands 5 pixels into the bitmap, half of the 10 added to
    // the width; the height is treated the same way. The ink therefore keeps clear of the border.
    transform.Origin = QPointF(5 - box.Left * q, h - 5 + box.Top * q);
    outline->DrawOnBitmap(bitmap, options, transform);
    // Ink is judged on the colour alone: the image is opaque, so its alpha
    // byte is FF and the whole 32-bit value would never be below 00808080.
    std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
        // For a grey pixel the test splits at the middle: 7F in each channel is ink, 80 is paper.
        for (int32_t x = 0; x < w; ++x)
            ink[size_t(y) * size_t(w) + size_t(x)] = (line[x] & 0x00FFFFFFu) < 0x00808080u;
    }
    // The outermost ring of pixels is left out of the sum; the margin of 5 keeps the glyph's ink
    // away from it.
    auto count = [&] {
        int64_t n = 0;
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 1; x < w - 1; ++x)
                n += ink[size_t(y) * size_t(w) + size_t(x)];
        return n;
    };
    const int64_t v = count();
    int32_t s = 0;
    // A drawing without ink skips the loop, which would otherwise never end: zero is not below
    // half of zero.
    if (v > 0) {
        std::vector<uint8_t> next(ink.size());
        int64_t left = v;
        // Ends for certain, because each pass strips at least the outline of what is left and the
        // count finally drops to 0, which is below half of a positive v.
        while (left >= v * 0.5) {
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    // A pixel survives only if it and its eight neighbours are all ink. The result
                    // goes to a second buffer, as clearing pixels in place would let one pass eat
                    // through a whole stroke.
                    bool keep = ink[size_t(y) * size_t(w) + size_t(x)] != 0;
                    for (int dy = -1; keep && dy <= 1; ++dy)
                        for (int dx = -1; keep && dx <= 1; ++dx) {
                            // Neighbours beyond the bitmap count as paper, so ink at the border is
                            // peeled like any other edge.
                            const int32_t nx = x + dx, ny = y + dy;
                            if (nx < 0 || ny < 0 || nx >= w || ny >= h ||
                                ink[size_t(ny) * size_t(w) + size_t(nx)] == 0)
                                keep = false;
                        }
                    next[size_t(y) * size_t(w) + size_t(x)] = keep;
                }
            ink.swap(next);
            left = count();
            ++s;
        }
    }
    // Each pass takes a pixel from both sides of a stroke, hence the factor 2; dividing by q turns
    // bitmap pixels back into font units.
    return Nearest(s * 2 / q);
}

// Deletes the elements that are smaller than aMaxSize in both directions and lie farther than
// aMinDistance from the other contours. Both limits are strict, and the last remaining element is
// never deleted, so a glyph such as a full stop keeps its ink.
void TFontFinisher::RemoveElements(TGlyphContainer* aGlyph, double aMinDistance, double aMaxSize) {
    TOutlineBase* outline = aGlyph->MainOutline();
    if (outline->GlyphType() != gtSimple || outline->Elements().Count() < 2) return;
    // Runs from the end so that a deletion doesn't shift the indices still to be visited.
    for (qsizetype i = outline->Elements().Count() - 1; i >= 0; --i) {
        if (outline->Elements().Count() < 2) return;
        const TDoubleRect box = outline->ElementVisualBoundingBox(i);
        if (!(box.Width() < aMaxSize && box.Height() < aMaxSize)) continue;
        // Converted anew for each candidate, because an earlier deletion changes the contours. The
        // element index is used as contour index, and an index beyond the contours is skipped.
        TOutlineContours contours;
        outline->ConvertToSimple(contours);
        if (i >= contours.Count()) continue;
        const double d = contours.CalculateMinDistanceBetweenContours(int32_t(i));
        // A negative distance never deletes. With aMinDistance 0 any real gap is enough, while a
        // distance of exactly 0 keeps the element.
        if (d >= 0 && d > aMinDistance) outline->Elements().Delete(i);
    }
}

// Takes a pen width from a few letters, then removes small, remote pieces with limits that grow
// with the glyph's width, since a wide outline is more likely to contain a stray spot far from the
// letter.
void TFontFinisher::RemoveSpots() {
    double sum = 0;
    int32_t count = 0;
    // Letters the template lacks are left out of both sum and count, so the average rests on those
    // that exist.
    for (const int32_t c : {int32_t('f'), int32_t('C'), int32_t('m'), int32_t('Z')}) {
        TGlyphContainer* glyph = nullptr;
        if (!fFont.GlyphByCodepoint(c, glyph)) continue;
        // -1 lowers the average on purpose: a glyph that thin has no pen to measure.
        sum += EstimatePenWidth(glyph);
        ++count;
    }
    for (TGlyphContainer* glyph : fFont)
        if (!Pending(glyph) && HasElements(glyph))
            glyph->DefaultMetrics()->InitSB(kDefaultLeftSideBearing, kDefaultRightSideBearing);
    // Computed after the default side bearings are set, so the average rests on the same bearings
    // for all traced glyphs.
    const double a = fFont.CalculateAvgCharWidth();
    // Without a positive sum there is no size to judge spots by, and the outlines stay as they
    // are; the default side bearings are already in place by then.
    if (!(sum > 0 && count > 0)) return;
    const double p = sum / count;
    const double em = fFont.GlobalMetrics().UnitsPerEm();
    for (TGlyphContainer* glyph : fFont) {
        if (Pending(glyph) || !HasElements(glyph)) continue;
        // Measured once, before the first removal, so the later tests still see the original
        // width. With a = 500, p = 40 and an em of 1000, a glyph 700 wide loses pieces under 40 at
        // any gap, under 80 beyond a gap of 250 and under 120 beyond 350; the last step needs more
        // than 750.
        const double w = glyph->MainOutline()->BoundingBox().Width();
        RemoveElements(glyph, 0, p);
        if (w > a) RemoveElements(glyph, em * 0.25, 2 * p);
        if (w > 1.25 * a) RemoveElements(glyph, em * 0.35, 3 * p);
        // The upper bound exempts glyphs of four average widths or more from the coarsest step,
        // which would accept pieces up to five pen widths as spots.
        if (w > 1.5 * a && w < 4 * a) RemoveElements(glyph, em * 0.45, 5 * p);
    }
}

void TFontFinisher::FilterOutlines() {
    double tolerance = 0;
    switch (fOptions.Filter) {
        case stSmooth:
            tolerance = kSmoothTolerance;
            break;
        case stSuper:
            tolerance = kSuperTolerance;
            break;
        case stExtreme:
            tolerance = kExtremeTolerance;
            break;
        default:
            // The remaining filter settings leave the outlines untouched.
            return;
    }
    for (TGlyphContainer* glyph : fFont)
        if (!Pending(glyph) && HasElements(glyph))
            glyph->MainOutline()->OptimizeContours(tolerance);
}

// --- completing the character set

void TFontFinisher::MapMissingCase() {
    // Symbol fonts have no letter case, so their code points are not paired.
    if (fTemplate.IsSymbol) return;
    for (int32_t small = 'a'; small <= 'z'; ++small) {
        const int32_t capital = small - 'a' + 'A';
        TGlyphContainer* smallGlyph = nullptr;
        TGlyphContainer* capitalGlyph = nullptr;
        const bool hasSmall = fFont.GlyphByCodepoint(small, smallGlyph);
        const bool hasCapital = fFont.GlyphByCodepoint(capital, capitalGlyph);
        // The missing case gets a second code point on the existing glyph, not a copy, so later
        // changes to that outline or its bearings show in both. If both cases are missing, neither
        // is added.
        if (!hasSmall && hasCapital)
            fFont.AddCharacter(small, capitalGlyph->GlyphIndex());
        else if (hasSmall && !hasCapital)
            fFont.AddCharacter(capital, smallGlyph->GlyphIndex());
    }
}

void TFontFinisher::AddMarksAndDerivedGlyphs() {
    if (fTemplate.IsSymbol) return;
    if (fSettings.IncludePredefinedDiacriticalMarks) {
        const TFontMaster* master = fFont.FontMasters().DefaultMaster();
        // Halfway between the average capital and x-heights: 700 and 500 give 600.
        const int32_t middle =
            (fFont.CalcCapHeightAverage(master) + fFont.CalcxHeightAverage(master)) / 2;
        TorvResourceGroupInline none;
        AddPredefinedDiacriticalMarks(fFont,
                                      fOptions.Resources != nullptr ? *fOptions.Resources : none,
                                      fOptions.FontGenerationScale, middle);
    }
    // Points further code points at the source's glyph. It does nothing without a source, and a
    // character the font already has is never replaced, so one drawn by the user wins.
    auto mapTo = [this](int32_t aSource, std::initializer_list<int32_t> aTargets) {
        TGlyphContainer* source = nullptr;
        if (!fFont.GlyphByCodepoint(aSource, source)) return;
        for (const int32_t target : aTargets)
            if (fFont.FindCharacter(target) == nullptr)
                fFont.AddCharacter(target, source->GlyphIndex());
    };
    mapTo(0x2022, {0x00B7, 0x2219});
    TGlyphContainer* stop = nullptr;
    if (fFont.FindCharacter(0x2026) == nullptr && fFont.GlyphByCodepoint(0x002E, stop)) {
        TGlyphContainer* ellipsis = fFont.AddCharacterEx(0x2026);
        TOutlineBase* outline = ellipsis->MainOutline();
        outline->Assign(*stop->MainOutline());
        TRotateRecord rotation;
        // The centre is taken from the copied stop before the turn, so the dot rotates in place
        // and keeps its height above the baseline.
        rotation.Center = outline->BoundingBoxInk().CenterPoint();
        rotation.Angle = kEllipsisTurn;
        outline->TransMatrix(rotation.Matrix());
        // The width must be read after the turn, because turning a dot that isn't round changes
        // its box, and the spacing is a multiple of this value.
        const double w = outline->BoundingBoxInk().Width();
        // The copies are taken while the outline still holds a single stop; converting after the
        // first AddContours would duplicate the added dots too.
        TOutlineContours first;
        outline->ConvertToSimple(first);
        TOutlineContours second, third;
        second.Assign(first);
        second.TransMatrix(MakeMatrix(kEllipsisSecond * w, 0, 1, 1, 0, 0));
        third.Assign(first);
        third.TransMatrix(MakeMatrix(kEllipsisThird * w, 0, 1, 1, 0, 0));
        outline->Elements().AddContours(second);
        outline->Elements().AddContours(third);
        // After the turn the curves' outermost points generally no longer fall on existing points,
        // so new ones are set there before redundant points are dropped.
        outline->AddOnCurveExtremes(true);
        outline->RemoveRedundantPoints(false, false, 0, 0);
        const TOutlineMetrics* source = stop->DefaultMetrics();
        // These bearings are provisional: CalculateSideBearings later resets every glyph with
        // elements to the defaults.
        ellipsis->DefaultMetrics()->InitSB(source->IntValueLSB(), source->IntValueRSB());
    }
    mapTo(0x0027, {0x2018, 0x2019});
    mapTo(0x0022, {0x201C, 0x201D});
}

// --- names and style

void TFontFinisher::SetNaming() {
    const TAppSettings& settings = fSettings;
    const QString style = StyleText(fNames.Style);
    const bool regular = fNames.Style == fsfsRegular || fNames.Style == fsfsVariable;
    // A regular font is named by its family alone, so the family "Sample" gives "Sample", and its
    // bold gives "Sample Bold".
    const QString fullName = regular ? fNames.Family : fNames.Family + u' ' + style;
    const TFileVersionInfo& program = FileVersionInfo();
    // Both the Random and the Clock option replace a system source, so a caller can make the names
    // reproducible. The fallback here yields a digit from 0 to 8.
    const uint32_t random =
        fOptions.Random ? fOptions.Random(9) : uint32_t(std::random_device{}() % 9);
    // The random digit and the stored-font number are joined as text, not added: digit 5 and 3
    // stored fonts give 3 * 7 + 1001 = 1022 and thus "51022". The cast to 64 bits comes before the
    // multiplication so that it can't overflow a 32-bit count.
    const QString uniqueID = program.FileVersionWithoutBuild + u'.' + program.FileBuildVersion +
                             QStringLiteral(";Q1;") + kMakerInitials + u';' +
                             QString::number(random) +
                             QString::number(int64_t(settings.NumberOfStoredFonts) * 7 + 1001) +
                             u';' + fullName + QStringLiteral(":Version 1.00");
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(fOptions.Clock ? fOptions.Clock() : Now(), year, month, day);
    const QString version = QStringLiteral("Version 1.00 %1 %2, %3, initial release")
                                .arg(EnglishMonthName(month))
                                .arg(day)
                                .arg(year);
    TGlobalMetrics& gm = fFont.GlobalMetrics();
    TVarInstance& instance = *fFont.GetDefaultVarInstance();
    gm.FontName().SetDefaultName(fNames.Family);
    instance.NameTypographicSubfamily().SetDefaultName(style);
    // The style the user chose is the font's style name too: the family name
    // above is the user's family, and the names the export derives (IDs 1, 2,
    // 4 and 6, the style bits) start from these two.
    instance.StyleName().SetDefaultName(style);
    instance.NameFullFontName().SetDefaultName(fullName);
    instance.NameUniqueFontID().SetDefaultName(uniqueID);
    instance.NameVersion().SetDefaultName(version);
    // Never empty: a family without ASCII letters falls back on a hashed name.
    instance.NamePostScript().SetDefaultName(
        FontPostScriptName(fNames.Family, regular ? QString() : style));
    gm.NameCopyright().SetDefaultName(fNames.Copyright.trimmed());
    gm.NameDescription().SetDefaultName(
        QStringLiteral("This font was created using Quillmark from ") + kMakerDomain);
    gm.NameTrademark().SetDefaultName(settings.FontTrademark);
    gm.NameDesigner().SetDefaultName(settings.FontDesigner);
    gm.NameDesignerURL().SetDefaultName(settings.FontDesignerLink);
    gm.NameLicense().SetDefaultName(settings.FontLicenseAgreement);
    gm.NameLicenseURL().SetDefaultName(settings.FontLicenseAgreementLink);
}

void TFontFinisher::SetStyle() {
    // The defaults describe a regular, upright font and also serve the variable style. In the
    // selection bits of the OS/2 table 64 is regular, 1 italic and 32 bold, so bold italic is 32 +
    // 1 = 33 with the regular bit cleared.
    int32_t selection = 64, weight = 400, riseOrRun[2] = {1, 0};
    double angle = 0;
    uint8_t panoseWeight = 6;
    switch (fNames.Style) {
        case fsfsItalic:
            selection = 1;
            angle = -16.33;
            // A rise of 24 and a run of 7 lean the caret by about 16.3 degrees, in line with the
            // italic angle; change the two together.
            riseOrRun[0] = 24;
            riseOrRun[1] = 7;
            break;
        case fsfsBold:
            selection = 32;
            weight = 700;
            panoseWeight = 8;
            break;
        case fsfsBoldItalic:
            selection = 33;
            weight = 700;
            angle = -16.33;
            riseOrRun[0] = 24;
            riseOrRun[1] = 7;
            panoseWeight = 8;
            break;
        default:
            break;
    }
    TVarInstance& instance = *fFont.GetDefaultVarInstance();
    instance.SetSelection(selection);
    instance.SetWeightClass(weight);
    if (!fTemplate.IsSymbol) {
        TPanose panose = instance.Panose();
        panose.Weight = panoseWeight;
        instance.SetPanose(panose);
    }
    TFontMaster* master = fFont.FontMasters().DefaultMaster();
    // Selection, weight and Panose are already set here; only the angle and the caret slope need a
    // master.
    if (master == nullptr) return;
    if (master->MetricsEx().ItalicAngle() != angle) {
        master->MetricsEx().SetItalicAngle(angle);
        // The slanted boxes measured so far were measured upright: the side
        // bearings set next are slanted ones.
        fFont.ItalicAngleChanged();
    }
    master->Metrics().SetCaretSlopeRise(riseOrRun[0]);
    master->Metrics().SetCaretSlopeRun(riseOrRun[1]);
}

// Shrinks and moves the signature so that it fits the vertical extent of the other glyphs, which
// keeps it from stretching the font's line height. In these boxes Top is the lower y value and
// Bottom the higher one.
void TFontFinisher::FitSignature() {
    TGlyphContainer* signature = nullptr;
    if (!fFont.GlyphByCodepoint(int32_t(fTemplate.SignatureCodepoint), signature)) return;
    TOutlineBase* outline = signature->MainOutline();
    TDoubleRect s = outline->BoundingBox();
    TDoubleRect c;
    bool any = false;
    for (TGlyphContainer* glyph : fFont) {
        if (glyph == signature || Pending(glyph) || !HasElements(glyph)) continue;
        const TDoubleRect box = glyph->MainOutline()->BoundingBox();
        // The union starts from the first box that isn't all zero, never from the unfilled c,
        // whose values would otherwise take part in the minimum and maximum.
        if (!any) {
            if (box.Left == 0 && box.Top == 0 && box.Right == 0 && box.Bottom == 0) continue;
            c = box;
            any = true;
        } else {
            c.Left = std::min(c.Left, box.Left);
            c.Top = std::min(c.Top, box.Top);
            c.Right = std::max(c.Right, box.Right);
            c.Bottom = std::max(c.Bottom, box.Bottom);
        }
    }
    // Only a signature taller than the others is scaled, by the same factor both ways. With the
    // others from -200 to 800 and a signature from -500 to 1500, k is 0.5; about the centre 500 it
    // becomes 0 to 1000, and the step below moves it down by 200 to -200 to 800.
    if (c.Height() > 0 && c.Height() < s.Height()) {
        const double k = c.Height() / s.Height();
        outline->DoTransformScale(k, k, outline->BoundingBoxInk().CenterPoint());
        s = outline->BoundingBox();
    }
    if (c.Top > s.Top)
        outline->MoveOutline(0, c.Top - s.Top);
    else if (s.Bottom > c.Bottom)
        outline->MoveOutline(0, -(s.Bottom - c.Bottom));
}

// --- spacing

void TFontFinisher::CalculateSideBearings() {
    // Repeated here because marks and the ellipsis have joined the font since RemoveSpots. These
    // defaults are also the final bearings of a symbol font, and of a run that is cancelled during
    // the measuring.
    for (TGlyphContainer* glyph : fFont)
        if (!Pending(glyph) && HasElements(glyph))
            glyph->DefaultMetrics()->InitSB(kDefaultLeftSideBearing, kDefaultRightSideBearing);
    if (fFont.IsSymbol()) return;
    TCharMetricsObjectList list;
    TOpticalMetrics metrics(&fFont, fFont.FontMasters().DefaultMaster());
    metrics.SetUpemPerc(kOpticalUpemShare);
    metrics.SetFaultFactor1(kOpticalFaultFactor);
    metrics.SetClearingStepEvent(fHooks.ClearingStep);
    TOpticalMetricsThread thread;
    thread.OpticalMetrics = &metrics;
    thread.vCharMetricsList = &list;
    bool completed = false;
    // Every way out of the measuring has to pass EndUpdate, hence the catch that closes the update
    // and throws on.
    fFont.BeginUpdate();
    try {
        // Reported for every measured pair: the text is looked up once.
        const QString text = GetSnippetText(SMetrics);
        completed = thread.ExecuteByQuillmark(
            [this, &text](double aPercentage) {
                Progress(text,
                         Nearest(aPercentage * (100 - kMetricsProgress) / 100) + kMetricsProgress);
            },
            [this] { return !Going(); });
    } catch (...) {
        fFont.EndUpdate(true);
        throw;
    }
    fFont.EndUpdate(true);
    // An incomplete list is dropped whole, so the font never mixes optical bearings with default
    // ones.
    if (!completed) return;
    for (TCharMetrics* m : list) {
        TGlyphContainer* glyph = nullptr;
        if (!fFont.GlyphByCodepoint(m->CodePoint, glyph)) continue;
        TOutlineMetrics* metricsOfGlyph = glyph->DefaultMetrics();
        // Expressions are cleared first so that the measured numbers stand as plain values.
        metricsOfGlyph->ClearExpressions();
        metricsOfGlyph->InitSB(m->lsb, m->rsb);
    }
}

void TFontFinisher::SetOS2Values() {
    TGlobalMetrics& gm = fFont.GlobalMetrics();
    const TFontTemplate& t = fTemplate;
    gm.SetUnicodeRange1(t.ulUnicodeRange1);
    gm.SetUnicodeRange2(t.ulUnicodeRange2);
    gm.SetUnicodeRange3(t.ulUnicodeRange3);
    gm.SetUnicodeRange4(t.ulUnicodeRange4);
    gm.SetCodePageRange1(t.ulCodePageRange1);
    gm.SetCodePageRange2(t.ulCodePageRange2);
    // A vendor tag has exactly four characters, so the initials are padded with spaces and cut to
    // four.
    gm.SetVendID(TTag((kMakerInitials + QStringLiteral("  ")).left(4).toLatin1().constData()));
}

}  // namespace qm
