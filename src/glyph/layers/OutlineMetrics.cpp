/*
 * Derives the side bearings of a glyph layer from four stored numbers, the two offsets and the two
 * advances, and the boxes of its outline. Bearings are not stored, so setting one means moving the
 * outline, an offset or an advance. UpdateLinkedMetrics takes the expression of each destination,
 * has Evaluate resolve it through ResolveFunction, which first updates the source glyph, and
 * applies the result before the next destination. The last part reads and writes two stream forms:
 * one holds the stored numbers, the other the derived bearings.
 */
#include "glyph/layers/OutlineMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/BasicExpression.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/StrUtils.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

// The narrowing to 32 bits is unchecked, so callers must pass values that fit.
int32_t RoundInt(double aValue) {
    return int32_t(RoundToInt64(aValue));
}

}  // namespace

TOutlineMetrics::TOutlineMetrics(TBaseGlyphLayer* aParent) : fParent(aParent) {}

TOutlineMetrics::~TOutlineMetrics() {
    OnChange = nullptr;
}

// A function static, so a reference to the shared empty text stays valid after the call.
const QString& TOutlineMetrics::NoExpression() {
    static const QString none;
    return none;
}

// Makes a separate copy of the texts, so later edits of one layer do not show in the other. A
// source without texts removes the ones held here.
void TOutlineMetrics::CopyExpressions(const TOutlineMetrics& aSource) {
    if (aSource.fExpressions)
        fExpressions = std::make_unique<TExpressionTexts>(*aSource.fExpressions);
    else
        fExpressions.reset();
}

// Six empty texts are stored as no array at all; otherwise the array is moved out of aTexts, which
// the caller must not read afterwards. SetExpression can still leave an array of empty texts, so
// an existing array does not prove that there is an expression.
void TOutlineMetrics::TakeExpressions(TExpressionTexts& aTexts) {
    if (std::all_of(aTexts.begin(), aTexts.end(),
                    [](const QString& aText) { return aText.isEmpty(); }))
        fExpressions.reset();
    else
        fExpressions = std::make_unique<TExpressionTexts>(std::move(aTexts));
}

TOutlineBase& TOutlineMetrics::Outline() const {
    return *fParent->Outline();
}

void TOutlineMetrics::SetTarget(TExpressionDestination aWhich, TExpressionTarget aTarget) {
    // A reset is a request to take the value again: it is announced even
    // when the value already stood.
    const bool reset = aTarget == etReset;
    // The reset request is stored as a plain value target, so it does not linger as a state of its
    // own.
    if (reset) aTarget = etValue;
    if (fTargets[size_t(aWhich)] == aTarget && !reset) return;
    fTargets[size_t(aWhich)] = aTarget;
    Changed();
}

// The text is trimmed before it is compared, so added outer blanks are no change. The target is
// left alone: a layer text takes effect while the destination's target is etLayer.
void TOutlineMetrics::SetExpression(TExpressionDestination aWhich, const QString& aText) {
    const QString text = Trim(aText);
    if (text == Expression(aWhich)) return;
    if (!fExpressions) fExpressions = std::make_unique<TExpressionTexts>();
    (*fExpressions)[size_t(aWhich)] = text;
    Changed();
}

// With an offset of 10 and ink from 60 to 560 the left bearing is 50; with an advance of 600 the
// right one is 10 + 600 - 560 = 50. Bearing, ink width and bearing add up to the advance: 50 + 500
// + 50.
double TOutlineMetrics::ValueLSB() const {
    return Outline().BoundingBoxInk().Left - fHorizontalOffset;
}

double TOutlineMetrics::ValueRSB() const {
    return fHorizontalOffset + fAdvanceWidth - Outline().BoundingBoxInk().Right;
}

// Measured on the reverse-slanted box instead of the ink box. The GY14 setters and the expressions
// work with this pair, so mixing it with ValueLSB can give a different bearing for the same
// outline.
double TOutlineMetrics::ValueLSBSlanted() const {
    return Outline().BoundingBoxRevSlanted().Left - fHorizontalOffset;
}

double TOutlineMetrics::ValueRSBSlanted() const {
    return fHorizontalOffset + fAdvanceWidth - Outline().BoundingBoxRevSlanted().Right;
}

// Bottom is the upper edge of the ink and Top the lower one, as y grows upwards. A vertical offset
// of 880 with Bottom at 700 gives 180.
double TOutlineMetrics::ValueTSB() const {
    return fVerticalOffset - Outline().BoundingBoxInk().Bottom;
}

// With an advance height of 1000, an offset of 880 and Top at -20 this is 1000 - 880 - 20 = 100.
double TOutlineMetrics::ValueBSB() const {
    return fAdvanceHeight - fVerticalOffset + Outline().BoundingBoxInk().Top;
}

// The integer forms round the finished value, so they need not add up: bearings of 10.4 around ink
// 100.2 wide make an advance of 121, but the rounded parts 10 + 100 + 10 make 120.
int32_t TOutlineMetrics::IntValueLSB() const {
    return RoundInt(ValueLSB());
}

int32_t TOutlineMetrics::IntValueRSB() const {
    return RoundInt(ValueRSB());
}

int32_t TOutlineMetrics::IntValueLSBSlanted() const {
    return RoundInt(ValueLSBSlanted());
}

int32_t TOutlineMetrics::IntValueRSBSlanted() const {
    return RoundInt(ValueRSBSlanted());
}

int32_t TOutlineMetrics::IntValueTSB() const {
    return RoundInt(ValueTSB());
}

int32_t TOutlineMetrics::IntValueBSB() const {
    return RoundInt(ValueBSB());
}

int32_t TOutlineMetrics::IntValueAW() const {
    return RoundInt(fAdvanceWidth);
}

int32_t TOutlineMetrics::IntValueAH() const {
    return RoundInt(fAdvanceHeight);
}

// The four Hmxt values measure against BoundingBox, not the ink box, and may therefore differ from
// IntValueLSB and its companions.
int32_t TOutlineMetrics::IntValueHmxtLSB() const {
    return RoundInt(Outline().BoundingBox().Left - fHorizontalOffset);
}

int32_t TOutlineMetrics::IntValueHmxtRSB() const {
    return RoundInt(fHorizontalOffset + fAdvanceWidth - Outline().BoundingBox().Right);
}

int32_t TOutlineMetrics::IntValueHmxtTSB() const {
    return RoundInt(fVerticalOffset - Outline().BoundingBox().Bottom);
}

int32_t TOutlineMetrics::IntValueHmxtBSB() const {
    return RoundInt(fAdvanceHeight - fVerticalOffset + Outline().BoundingBox().Top);
}

int32_t TOutlineMetrics::PosLSB() const {
    return RoundInt(fHorizontalOffset);
}

// The Pos methods return coordinates of the advance's edges, not distances to the ink: an offset
// of 10 and an advance of 600 put the right edge at 610.
int32_t TOutlineMetrics::PosRSB() const {
    return RoundInt(fHorizontalOffset + fAdvanceWidth);
}

int32_t TOutlineMetrics::PosTSB() const {
    return RoundInt(fVerticalOffset);
}

// An offset of 880 and a height of 1000 put the lower edge at -120.
int32_t TOutlineMetrics::PosBSB() const {
    return RoundInt(fVerticalOffset - fAdvanceHeight);
}

void TOutlineMetrics::Changed() {
    if (OnChange) OnChange(this);
}

// Copies the numbers as they are: the outline is not moved and OnChange is not called. The
// validity flags, the GY13 bearing and fHorDiff keep their old values; AssignAsNew resets those
// too.
void TOutlineMetrics::Assign(const TOutlineMetrics& aSource) {
    fHorizontalOffset = aSource.fHorizontalOffset;
    fAdvanceWidth = aSource.fAdvanceWidth;
    fVerticalOffset = aSource.fVerticalOffset;
    fAdvanceHeight = aSource.fAdvanceHeight;
    fTargets = aSource.fTargets;
    CopyExpressions(aSource);
}

void TOutlineMetrics::AssignAsNew(const TOutlineMetrics& aSource) {
    fExpressionValid.fill(true);
    fLegacyGY13LSB = 0;
    fHorDiff = 0;
    Assign(aSource);
}

// Expressions and targets survive, and no change is announced.
void TOutlineMetrics::Clear() {
    fHorizontalOffset = fAdvanceWidth = fVerticalOffset = fAdvanceHeight = 0;
}

void TOutlineMetrics::ClearExpressions() {
    fExpressions.reset();
}

// A negative advance becomes 0, so a bearing setter that asks for less than nothing ends at 0 and
// the requested bearing is then not reached. An unchanged value returns without an announcement.
void TOutlineMetrics::InitAW(double aAW) {
    if (aAW < 0) aAW = 0;
    if (SameValueE4(aAW, fAdvanceWidth)) return;
    fAdvanceWidth = aAW;
    Changed();
}

void TOutlineMetrics::InitAH(double aAH) {
    if (aAH < 0) aAH = 0;
    if (SameValueE4(aAH, fAdvanceHeight)) return;
    fAdvanceHeight = aAH;
    Changed();
}

// Unlike the horizontal offset, this one is just stored; the outline stays where it is.
void TOutlineMetrics::SetVerticalOffset(double Value) {
    if (SameValueE4(Value, fVerticalOffset)) return;
    fVerticalOffset = Value;
    Changed();
}

// The shift is carried out on the outline, by the difference between x and the stored offset; the
// field itself is not written here. With a stored offset of 0, x = 12 moves the outline 12 units
// to the right.
void TOutlineMetrics::ApplyHorizontalOffset(double x) {
    if (SameValueE4(x, fHorizontalOffset)) return;
    Outline().MoveOutline(x - fHorizontalOffset, 0);
    Changed();
}

// Places the left edge of the ink at aLSB. With ink starting at 60, a stored offset of 0 and aLSB
// = 50, d is -10 and the outline moves 10 to the left. With aPropagate, composites that use this
// glyph get the opposite shift, +10. The advance is taken as given and not corrected by d.
void TOutlineMetrics::InitMetrics(double aLSB, double aAW, bool aPropagate) {
    const double d = aLSB - Outline().BoundingBoxInk().Left;
    if (!SameValueE4(d, 0)) {
        ApplyHorizontalOffset(d);
        if (aPropagate) fParent->FontContainer()->MoveCompositeMembers(fParent->Glyph(), -d);
    }
    InitAW(aAW);
}

// The outline stays put: the gap between the given bearing and the box is merely recorded, so 48
// against a left edge of 50 gives fHorDiff = -2.
void TOutlineMetrics::InitHmtxMetrics(double aLSB, double aAW) {
    fHorDiff = aLSB - Outline().BoundingBox().Left;
    InitAW(aAW);
}

// The bearing comes first because setting it also changes the advance, which the sum then
// replaces: 50 + 500 + 40 = 590.
void TOutlineMetrics::InitSB(int32_t aLSB, int32_t aRSB) {
    SetLSBValueGY14(aLSB);
    InitAW(aLSB + Outline().BoundingBoxRevSlanted().Width() + aRSB);
}

// Raising the offset raises the top bearing by the same amount: from 180 to a wanted 200 the
// offset goes from 880 to 900. The ink is not touched.
void TOutlineMetrics::InitVerticalMetrics(double aTSB, double aAH) {
    SetVerticalOffset(fVerticalOffset + aTSB - ValueTSB());
    InitAH(aAH);
}

// The advance grows by the same d as the outline moves, which keeps the right bearing: from 50 to
// 60, with a stored offset of 0, the ink moves 10 and an advance of 600 becomes 610. The closing
// announcement comes even if nothing differed, so one call can reach OnChange several times.
void TOutlineMetrics::SetLSBValueGY14(double aLSB) {
    const double d = aLSB - ValueLSBSlanted();
    ApplyHorizontalOffset(d);
    InitAW(fAdvanceWidth + d);
    Changed();
}

// Leaves the outline in place and fits the advance around it: 50 + 500 + 30 = 580. The result
// builds on the current left bearing, so that one has to be set first.
void TOutlineMetrics::SetRSBValueGY14(int32_t aRSB) {
    InitAW(ValueLSBSlanted() + Outline().BoundingBoxRevSlanted().Width() + aRSB);
}

// The bearing is just remembered; the outline moves when FixLSB is called later.
void TOutlineMetrics::InitMetricsGY13(double aLSB, double aAW) {
    fLegacyGY13LSB = aLSB;
    InitAW(aAW);
}

void TOutlineMetrics::FixLSB() {
    const double d = fLegacyGY13LSB - Outline().BoundingBoxInk().Left;
    if (std::abs(d) <= 0.5) return;
    ApplyHorizontalOffset(d);
    fParent->FontContainer()->MoveCompositeMembers(fParent->Glyph(), -d);
}

// aOffset is the lower edge of the advance, while the field holds the upper one: -120 with a
// height of 1000 is stored as 880.
void TOutlineMetrics::InitVerticalMetricsOffset(double aOffset, double aAH) {
    SetVerticalOffset(aOffset + aAH);
    InitAH(aAH);
}

void TOutlineMetrics::InitVerticalMetricsOrigin(double aVertOrigin, double aVertWidth) {
    InitVerticalMetricsOffset(aVertOrigin, aVertWidth);
}

// Offset and height change by the same d, which keeps the bottom bearing: from 180 to 200, 880
// becomes 900 and 1000 becomes 1020. The sum starts from the rounded height, so a fraction in the
// old height is dropped.
void TOutlineMetrics::SetTSBValueGY14(int32_t aTSB) {
    const double d = aTSB - ValueTSB();
    SetVerticalOffset(fVerticalOffset + d);
    InitAH(IntValueAH() + d);
}

// Just the height changes, so the top bearing stays: asking for 120 where there was 100 turns 1000
// into 1020.
void TOutlineMetrics::SetBSBValueGY14(int32_t aBSB) {
    InitAH(IntValueAH() + aBSB - ValueBSB());
}

void TOutlineMetrics::VFInc(double aDeltaHorOffset, double aDeltaHorAdvWth, double aDeltaVerOffset,
                            double aDeltaVerAdvHgt) {
    // Passing the current offset plus the delta makes the outline move by the delta itself.
    ApplyHorizontalOffset(fHorizontalOffset + aDeltaHorOffset);
    // These three are added directly, without the clamp at 0 and without an announcement. Any
    // announcement from the horizontal move has already gone out before they change.
    fAdvanceWidth += aDeltaHorAdvWth;
    fVerticalOffset += aDeltaVerOffset;
    fAdvanceHeight += aDeltaVerAdvHgt;
}

// Compares rounded values, so bearings of 50.2 and 50.4 count as equal.
bool TOutlineMetrics::EqualHorizontal(const TOutlineMetrics& aOther) const {
    return IntValueLSB() == aOther.IntValueLSB() && IntValueAW() == aOther.IntValueAW();
}

bool TOutlineMetrics::EqualHorizontalSlanted(const TOutlineMetrics& aOther) const {
    return IntValueLSBSlanted() == aOther.IntValueLSBSlanted() &&
           IntValueAW() == aOther.IntValueAW();
}

// --- metric expressions ----------------------------------------------------------

namespace {

// A chain of glyphs whose expressions each read the next would otherwise
// recurse once per glyph, as deep as the font is long.
constexpr int kMaxSourceDepth = 64;
// Shared by every metrics object on a thread, since a chain passes from glyph to glyph; one
// thread's chain does not use up the depth of another.
thread_local int gSourceDepth = 0;

// Counts the level back on every way out of ResolveFunction, exceptions included. A missed
// decrement would shrink the depth left for all later evaluations on the thread.
class TSourceDepthGuard {
public:
    TSourceDepthGuard() { ++gSourceDepth; }
    ~TSourceDepthGuard() { --gSourceDepth; }
    TSourceDepthGuard(const TSourceDepthGuard&) = delete;
    TSourceDepthGuard& operator=(const TSourceDepthGuard&) = delete;
};

}  // namespace

// The target decides whose text counts: the glyph's, shared by its layers, or this layer's own.
// Other targets give an empty text, which callers read as no expression.
QString TOutlineMetrics::ApplicableExpression(TExpressionDestination aWhich) const {
    switch (fTargets[size_t(aWhich)]) {
        case etGlyph:
            return fParent->Glyph()->Expression(aWhich);
        case etLayer:
            return Expression(aWhich);
        default:
            return QString();
    }
}

// Asked of every glyph by each linked-metrics pass: most metrics follow
// nothing, which is known without reaching for the glyph.
bool TOutlineMetrics::FollowsOnlyBase() const {
    for (size_t d = 0; d < fTargets.size(); ++d) {
        const TExpressionTarget target = fTargets[d];
        if (target != etGlyph && target != etLayer) continue;
        const QString& text = target == etGlyph
                                  ? fParent->Glyph()->Expression(TExpressionDestination(d))
                                  : Expression(TExpressionDestination(d));
        // An empty text passes too, so a true result also covers metrics that follow nothing and
        // does not prove that base() is used. The match is literal: "base() + 0" is not base().
        if (!text.isEmpty() && text != QLatin1String("base()")) return false;
    }
    return true;
}

// A text that is present but not selected by its target does not count.
bool TOutlineMetrics::FollowsAnyExpression() const {
    for (size_t d = 0; d < fTargets.size(); ++d) {
        const TExpressionTarget target = fTargets[d];
        if (target == etLayer && !Expression(TExpressionDestination(d)).isEmpty()) return true;
        if (target == etGlyph && !fParent->Glyph()->Expression(TExpressionDestination(d)).isEmpty())
            return true;
    }
    return false;
}

// Works through the destinations in the order LSB, RSB, AW, TSB, BSB, AH and applies each result
// at once, so a later expression sees the earlier changes. A failed expression leaves its metric
// as it was. The flags are stored together at the end.
void TOutlineMetrics::UpdateLinkedMetrics() {
    std::array<bool, 6> valid{true, true, true, true, true, true};
    std::array<bool, 6> has{};
    std::array<int32_t, 6> results{};
    // Most layers follow no expression at all: every value stands as it is.
    const auto follows = [](TExpressionTarget aTarget) {
        return aTarget == etGlyph || aTarget == etLayer;
    };
    if (std::none_of(fTargets.begin(), fTargets.end(), follows)) {
        fExpressionValid = valid;
        return;
    }
    for (int d = 0; d < 6; ++d) {
        const auto which = TExpressionDestination(d);
        const QString text = ApplicableExpression(which);
        if (text.isEmpty()) continue;
        // Set before the evaluation, so an expression that fails still counts as present in the
        // tests below.
        has[size_t(d)] = true;
        // The three horizontal (vertical) values cannot all be fixed.
        if ((which == edAW && has[edLSB] && has[edRSB]) ||
            (which == edAH && has[edTSB] && has[edBSB])) {
            // With both bearings given, the advance already follows from them, for example 50 +
            // 500 + 40 = 590, so its own expression is marked invalid without being evaluated.
            valid[size_t(d)] = false;
            continue;
        }
        int32_t result = 0;
        if (!Evaluate(which, text, result)) {
            valid[size_t(d)] = false;
            continue;
        }
        results[size_t(d)] = result;
        switch (which) {
            case edLSB: {
                // The result is whole units; the outline moves by whole units too and
                // keeps the fraction its ink edge has. Moving it onto the integer would
                // shift a composite off the place its component gives it (a base glyph
                // whose ink starts at a curve extreme such as 100.992), and the next
                // evaluation would not bring it back.
                const double current = ValueLSBSlanted();
                // For ink at 100.992 the rounded edge is 101 and the fraction -0.008; a result of
                // 120 gives the target 119.992, which still rounds to 120.
                double target = result + (current - RoundInt(current));
                // A fraction of one half can round the other way at the new place. The whole
                // result is used then, so that the rounded bearing equals what the expression
                // asked for.
                if (RoundInt(target) != result) target = result;
                SetLSBValueGY14(target);
                break;
            }
            case edRSB:
                SetRSBValueGY14(result);
                break;
            case edAW:
                InitAW(result);
                // Setting the advance has undone the right bearing applied before it. With no left
                // expression to respect, the ink moves instead: an advance of 600, a right edge at
                // 540 and a bearing of 40 ask for a shift of 20, which puts the edge at 560.
                if (has[edRSB] && valid[edRSB] && !has[edLSB])
                    ApplyHorizontalOffset(fAdvanceWidth - Outline().BoundingBoxRevSlanted().Right -
                                          results[edRSB]);
                break;
            case edTSB:
                SetTSBValueGY14(result);
                break;
            case edBSB:
                SetBSBValueGY14(result);
                break;
            case edAH:
                InitAH(result);
                // The vertical counterpart moves the offset instead of the ink: 1000 + (-20) - 100
                // = 880 brings the bottom bearing back to 100 under the new height.
                if (has[edBSB] && valid[edBSB] && !has[edTSB])
                    SetVerticalOffset(fAdvanceHeight + Outline().BoundingBoxRevSlanted().Top -
                                      results[edBSB]);
                break;
        }
    }
    fExpressionValid = valid;
}

// Evaluates first, because the flags from an earlier pass may be out of date. Just the target
// falls back to the current value; the text of the failed expression is kept.
void TOutlineMetrics::ClearInvalidExpressions() {
    UpdateLinkedMetrics();
    for (int d = 0; d < 6; ++d)
        if (!fExpressionValid[size_t(d)]) SetTarget(TExpressionDestination(d), etValue);
}

bool TOutlineMetrics::UseBaseLeft() const {
    return ApplicableExpression(edLSB) == QLatin1String("base()");
}

bool TOutlineMetrics::UseBaseWidth() const {
    return ApplicableExpression(edAW) == QLatin1String("base()");
}

// The right side also follows the base when left and width both do, as the two together settle it.
bool TOutlineMetrics::UseBaseRight() const {
    return ApplicableExpression(edRSB) == QLatin1String("base()") ||
           (UseBaseLeft() && UseBaseWidth());
}

namespace {

// The glyph's own value for the destination (self()).
double OwnValue(const TOutlineMetrics& aMetrics, TExpressionDestination aDestination) {
    switch (aDestination) {
        case edLSB:
            return aMetrics.IntValueLSBSlanted();
        case edRSB:
            return aMetrics.IntValueRSBSlanted();
        case edAW:
            return aMetrics.ValueAW();
        case edTSB:
            return aMetrics.IntValueTSB();
        case edBSB:
            return aMetrics.IntValueBSB();
        case edAH:
            return aMetrics.IntValueAH();
    }
    return 0;
}

// snap(line): the distance from the ink box to one of the master's vertical
// lines; only a top or bottom side bearing snaps.
bool SnapValue(TFontContainer& aFont, const TBaseLayer* aLayer, TOutlineBase& aOutline,
               TExpressionDestination aDestination, const QString& aLine, double& aValue) {
    // A horizontal destination has no line to snap to and fails the expression.
    if (aDestination != edTSB && aDestination != edBSB) return false;
    const TMetricsInstance metrics = aFont.FontMasters().MetricsOf(aLayer);
    // Stays 0 for baseline and origin; the other line names replace it, and an unknown name fails.
    double y = 0;
    if (aLine == QLatin1String("typoascender"))
        y = metrics.Metrics().TypoAscender();
    else if (aLine == QLatin1String("typodescender"))
        y = metrics.Metrics().TypoDescender();
    else if (aLine == QLatin1String("xheight"))
        y = metrics.Metrics().xHeight();
    else if (aLine == QLatin1String("capheight"))
        y = metrics.Metrics().CapHeight();
    else if (aLine != QLatin1String("baseline") && aLine != QLatin1String("origin"))
        return false;
    const TDoubleRect ink = aOutline.BoundingBoxInk();
    // Chosen so that the edge of the advance lands on the line: with capheight 700 and the ink's
    // upper edge at 680 the top bearing is 20, and 680 + 20 is 700. For the lower edge, ink
    // reaching down to -20 against the baseline gives -20.
    aValue = aDestination == edTSB ? y - ink.Bottom : ink.Top - y;
    return true;
}

// What a function name asks for: the six metrics in destination order, the
// sides of the source's ink box, then the functions that are not read off the
// source. Named once per call, so that the rest of a call compares no text.
enum class TFunctionKind : uint8_t {
    // The first six must keep the ordinals of TExpressionDestination: ResolveFunction casts a
    // destination straight to a kind and compares the two as integers.
    Lsb,
    Rsb,
    Aw,
    Tsb,
    Bsb,
    Ah,
    Bl,
    Br,
    Bt,
    Bb,
    Bw,
    Bh,
    // Order matters here too: kinds up to Base read a source glyph, and ResolveFunction turns away
    // whatever comes after Base once self() and snap have been handled.
    Comp,
    Base,
    Self,
    Snap,
    Unknown
};

// Names compare exactly, as written; "umm" is the older name of comp.
// base() leads: every composite the importer links to its base asks for it.
TFunctionKind FunctionKind(QStringView aName) {
    struct TNamed {
        QLatin1String Name;
        TFunctionKind Kind;
    };
    static constexpr TNamed kNamed[] = {
        {QLatin1String("base"), TFunctionKind::Base}, {QLatin1String("lsb"), TFunctionKind::Lsb},
        {QLatin1String("rsb"), TFunctionKind::Rsb},   {QLatin1String("aw"), TFunctionKind::Aw},
        {QLatin1String("tsb"), TFunctionKind::Tsb},   {QLatin1String("bsb"), TFunctionKind::Bsb},
        {QLatin1String("ah"), TFunctionKind::Ah},     {QLatin1String("bl"), TFunctionKind::Bl},
        {QLatin1String("br"), TFunctionKind::Br},     {QLatin1String("bt"), TFunctionKind::Bt},
        {QLatin1String("bb"), TFunctionKind::Bb},     {QLatin1String("bw"), TFunctionKind::Bw},
        {QLatin1String("bh"), TFunctionKind::Bh},     {QLatin1String("comp"), TFunctionKind::Comp},
        {QLatin1String("umm"), TFunctionKind::Comp},  {QLatin1String("self"), TFunctionKind::Self},
        {QLatin1String("snap"), TFunctionKind::Snap}};
    // The sizes are compared first, which settles most mismatches without looking at the
    // characters.
    for (const TNamed& named : kNamed)
        if (aName.size() == named.Name.size() && aName == named.Name) return named.Kind;
    return TFunctionKind::Unknown;
}

// A source glyph's metric or ink-box side; false for comp and base, which
// depend on where the source sits in this outline.
bool SourceValue(TFunctionKind aKind, const TOutlineMetrics& aSource, const TDoubleRect& aSourceInk,
                 double& aValue) {
    // Values keep their fractions, so that rounding happens once, on the result of the whole
    // expression.
    switch (aKind) {
        case TFunctionKind::Lsb:
            aValue = aSource.ValueLSBSlanted();
            return true;
        case TFunctionKind::Rsb:
            aValue = aSource.ValueRSBSlanted();
            return true;
        case TFunctionKind::Aw:
            aValue = aSource.ValueAW();
            return true;
        case TFunctionKind::Tsb:
            aValue = aSource.ValueTSB();
            return true;
        case TFunctionKind::Bsb:
            aValue = aSource.ValueBSB();
            return true;
        case TFunctionKind::Ah:
            aValue = aSource.ValueAH();
            return true;
        case TFunctionKind::Bl:
            aValue = aSourceInk.Left;
            return true;
        case TFunctionKind::Br:
            aValue = aSourceInk.Right;
            return true;
        case TFunctionKind::Bt:
            // Bt is the upper edge of the ink, which the rectangle keeps in Bottom; Bb below takes
            // Top for the lower edge.
            aValue = aSourceInk.Bottom;
            return true;
        case TFunctionKind::Bb:
            aValue = aSourceInk.Top;
            return true;
        case TFunctionKind::Bw:
            aValue = aSourceInk.Width();
            return true;
        case TFunctionKind::Bh:
            aValue = aSourceInk.Height();
            return true;
        default:
            return false;
    }
}

// comp() and base(): the source's metric carried through the component of
// aOutline that holds it (base: the first element, at x scale aScale), so the
// component's place in the outline decides.
bool ComponentValue(TFontContainer& aFont, const TBaseLayer* aLayer, TOutlineBase& aOutline,
                    TExpressionDestination aDestination, bool aBase, const TGlyphContainer& aSource,
                    const TOutlineMetrics& aSourceMetrics, double aScale, double& aValue) {
    TOutlineElements& elements = aOutline.Elements();
    qsizetype element = -1;
    if (aBase) {
        element = 0;
    } else {
        // When the source occurs more than once, right and bottom bearings take its last
        // occurrence and the other destinations its first. The order is that of the elements, not
        // their position on the page.
        const bool last = aDestination == edRSB || aDestination == edBSB;
        element = last ? elements.FindLast(aSource.Name()) : elements.FindFirst(aSource.Name());
    }
    if (element < 0) return false;
    // The box query counts components alone, so contours before the element are skipped: in
    // contour, component, component the element 2 is member 1.
    qsizetype member = 0;
    for (qsizetype i = 0; i < element; ++i)
        if (elements.Items(i)->ElementType() == etComponent) ++member;
    // The advances need no boxes; the member's skewed box means decomposing
    // it, and the outline's own boxes come from the same decomposition.
    const auto skew = [&] {
        const double angle = aFont.ItalicAngle(aLayer) * std::numbers::pi / 180;
        return aOutline.MemberBoxWithBoundingBoxes(member, angle);
    };
    const TOutlineMetrics& src = aSourceMetrics;
    const double s = aScale;
    switch (aDestination) {
        case edLSB: {
            const TDoubleRect memberBox = skew();
            // A negative x scale mirrors the source, so its right bearing is the one that faces
            // left. The rest accounts for ink beyond the component: a bearing of 50, a component
            // starting at 50 and an outline starting at 35 give 50 + 35 - 50 = 35.
            aValue = (s >= 0 ? src.ValueLSBSlanted() * s : src.ValueRSBSlanted() * -s) +
                     aOutline.BoundingBoxRevSlanted().Left - memberBox.Left;
            break;
        }
        case edRSB: {
            const TDoubleRect memberBox = skew();
            // Mirrors the left side: a bearing of 50, a component ending at 540 and an outline
            // ending at 560 give 50 - 560 + 540 = 30.
            aValue = (s >= 0 ? src.ValueRSBSlanted() * s : src.ValueLSBSlanted() * -s) -
                     aOutline.BoundingBoxRevSlanted().Right + memberBox.Right;
            break;
        }
        case edAW:
            // The advance is passed on unscaled and without regard to where the component sits.
            aValue = src.ValueAW();
            break;
        case edTSB: {
            const TDoubleRect memberBox = skew();
            // Ink above the component reduces the bearing: 180 with the component's upper edge at
            // 700 and the outline's at 900 gives -20.
            aValue = src.ValueTSB() - aOutline.BoundingBoxInk().Bottom + memberBox.Bottom;
            break;
        }
        case edBSB: {
            const TDoubleRect memberBox = skew();
            aValue = src.ValueBSB() + aOutline.BoundingBoxInk().Top - memberBox.Top;
            break;
        }
        case edAH:
            aValue = src.ValueAH();
            break;
    }
    return true;
}

}  // namespace

// Returns false for a text that cannot be resolved, and aResult is then left unwritten.
bool TOutlineMetrics::Evaluate(TExpressionDestination aWhich, const QString& aText,
                               int32_t& aResult) {
    // Every composite the importer links to its base glyph carries "base()":
    // the one call needs no parser. It is resolved and rounded as the parser
    // would, a failure included.
    if (aText == QLatin1String("base()")) {
        try {
            double value = 0;
            if (!ResolveFunction(aWhich, QStringLiteral("base"), QStringList(), value))
                return false;
            // Checked in 64 bits before narrowing, so a value such as 3000000000 fails instead of
            // turning into an unrelated number.
            const int64_t rounded = RoundToInt64(value);
            if (rounded < std::numeric_limits<int32_t>::min() ||
                rounded > std::numeric_limits<int32_t>::max())
                return false;
            aResult = int32_t(rounded);
            return true;
        } catch (const std::exception&) {
            // An exception while resolving makes this one expression invalid and does not end the
            // update of the other metrics.
            return false;
        }
    }
    // The callback captures this object, which is fine because the parser lives no longer than
    // this call.
    TBasicExpression expression(
        [this](TBasicExpression&, TExpressionDestination aDestination, const QString& aFunction,
               const QStringList& aArguments, double& aValue) {
            return ResolveFunction(aDestination, aFunction, aArguments, aValue);
        },
        aWhich);
    if (!expression.Process(aText)) return false;
    aResult = expression.Value();
    return true;
}

bool TOutlineMetrics::ResolveExpressionFunction(TBasicExpression&,
                                                TExpressionDestination aDestination,
                                                const QString& aFunction,
                                                const QStringList& aArguments, double& aValue) {
    return ResolveFunction(aDestination, aFunction, aArguments, aValue);
}

// Settles self() and snap first, as they need no source glyph, then finds the source, updates it
// and reads the value from its matching layer. A metric that reads itself on the same layer fails,
// such as lsb() for the left bearing, while rsb() is allowed there.
bool TOutlineMetrics::ResolveFunction(TExpressionDestination aDestination, const QString& aFunction,
                                      const QStringList& aArguments, double& aValue) {
    aValue = 0;
    TGlyphContainer* glyph = fParent->Glyph();
    TFontContainer* font = fParent->FontContainer();
    // An empty name is the destination's own metric.
    const TFunctionKind kind =
        aFunction.isEmpty() ? TFunctionKind(aDestination) : FunctionKind(aFunction);
    if (kind == TFunctionKind::Self && aArguments.isEmpty()) {
        // self() has no value until the glyph has gone through the step that sets this state;
        // before that the expression fails.
        if (!glyph->States().Contains(gsAutoAttachProcessed)) return false;
        aValue = OwnValue(*this, aDestination);
        return true;
    }
    // The first argument names a glyph, or a line for snap, and the second a master.
    if (aArguments.size() > 2) return false;
    const TBaseLayer* layer = fParent->BaseLayer();
    if (aArguments.size() == 2) {
        // Without a second argument the source is read at the same master as this layer. An
        // unknown master name fails the call and does not fall back to it.
        layer = font->FontMasters().FindByName(aArguments[1]);
        if (layer == nullptr) return false;
    }

    if (kind == TFunctionKind::Snap)
        return SnapValue(*font, layer, Outline(), aDestination, aArguments.value(0), aValue);
    // self with arguments, or a name no function has.
    if (kind > TFunctionKind::Base) return false;

    TGlyphContainer* source = nullptr;
    double s = 1;
    if (kind == TFunctionKind::Base) {
        TOutlineComponent* first = nullptr;
        // base() needs a component as the first element, so an outline that starts with a contour
        // fails here.
        if (!Outline().Elements().ElementAsComponent(0, first)) return false;
        source = first->CompositeMember()->Glyph();
        s = first->CompositeMember()->xScale;
    } else if (!aArguments.isEmpty()) {
        if (!font->GlyphByName(aArguments[0], source)) return false;
    } else {
        // Without a glyph name the function reads this glyph, so a bearing can be built from its
        // other metrics.
        source = glyph;
    }
    if (source == nullptr) return false;
    // Going past the limit fails the expression like any other error. Glyphs that refer to one
    // another in a ring are stopped by the same count.
    if (gSourceDepth >= kMaxSourceDepth) return false;
    TSourceDepthGuard depth;
    // Has to come before the read, since the source's metrics may follow expressions themselves.
    // This is where the recursion happens, so the guard must already be in place.
    source->UpdateLinkedMetrics(false);
    // A master's own layer is read where it is; only an interpolated one is
    // made for the call (what InstanceNeededEx would hand out either way).
    TGlyphLayers& sourceLayers = source->Layers();
    TBaseGlyphLayer* sourceLayer =
        layer != nullptr && sourceLayers.Count() > 0 ? sourceLayers.BorrowedLayer(layer) : nullptr;
    // Declared outside the branch because it owns the layer made for the call; src and the boxes
    // read below refer into it until the return.
    std::unique_ptr<TLayerInstance> instance;
    if (sourceLayer == nullptr) {
        instance = sourceLayers.InstanceNeededEx(layer);
        sourceLayer = instance->Layer();
    }
    const TOutlineMetrics& src = *sourceLayer->Metrics();
    // A metric of the layer's own that reads itself.
    if (kind <= TFunctionKind::Ah && int(kind) == int(aDestination) && sourceLayer == fParent)
        return false;
    // comp and base read where the source sits in this outline: the source's
    // own ink box, which may mean building its outline, is not asked for.
    if (kind != TFunctionKind::Comp && kind != TFunctionKind::Base)
        return SourceValue(kind, src, sourceLayer->Outline()->BoundingBoxInk(), aValue);
    return ComponentValue(*font, layer, Outline(), aDestination, kind == TFunctionKind::Base,
                          *source, src, s, aValue);
}

// --- stream forms ----------------------------------------------------------------

void TOutlineMetrics::SaveExpressions(TStream& aStream) const {
    // All six texts are written, empty ones included, followed by six target bytes.
    // LoadExpressions depends on this order and on the fixed count.
    for (size_t d = 0; d < fTargets.size(); ++d)
        WriteUnicodeString(aStream, Expression(TExpressionDestination(d)));
    for (TExpressionTarget target : fTargets)
        WriteByte(aStream, uint8_t(target));
}

// Fills the caller's variables, so a caller can read the block to get past it and still decide not
// to use the values.
void TOutlineMetrics::LoadExpressions(TStream& aStream, TExpressionTexts& aExpressions,
                                      std::array<TExpressionTarget, 6>& aTargets) const {
    for (QString& text : aExpressions)
        text = ReadUnicodeString(aStream);
    for (TExpressionTarget& target : aTargets) {
        const uint8_t raw = ReadByte(aStream);
        // An unknown ordinal from a damaged stream is no target at all.
        target = raw <= uint8_t(etReset) ? TExpressionTarget(raw) : etValue;
    }
}

// The numbers are stored in single precision, so a value that needs more digits comes back
// slightly changed.
void TOutlineMetrics::SaveToStreamGY14(TStream& aStream) const {
    WriteSingle(aStream, float(fHorizontalOffset));
    WriteSingle(aStream, float(fAdvanceWidth));
    WriteSingle(aStream, float(fVerticalOffset));
    WriteSingle(aStream, float(fAdvanceHeight));
    SaveExpressions(aStream);
}

void TOutlineMetrics::LoadFromStreamGY14(TStream& aStream, int32_t aVersion) {
    const double horizontalOffset = ReadSingle(aStream);
    const double advanceWidth = ReadSingle(aStream);
    const double verticalOffset = ReadSingle(aStream);
    const double advanceHeight = ReadSingle(aStream);
    // Applied after the four reads, so a read that raises leaves these metrics as they were. The
    // saved offset is turned into a move of the outline; the other three numbers are stored
    // directly.
    ApplyHorizontalOffset(horizontalOffset);
    fAdvanceWidth = advanceWidth;
    fVerticalOffset = verticalOffset;
    fAdvanceHeight = advanceHeight;
    // Older streams end after the numbers. Reading on would take bytes of whatever follows, so the
    // present texts and targets are kept.
    if (aVersion >= 6) {
        TExpressionTexts texts;
        LoadExpressions(aStream, texts, fTargets);
        TakeExpressions(texts);
    }
}

// Gives the result of a save and load in the GY14 form without a stream: the float conversions
// drop the same digits, and the offset moves the outline as loading does.
void TOutlineMetrics::AssignGY14(const TOutlineMetrics& aSource) {
    ApplyHorizontalOffset(float(aSource.fHorizontalOffset));
    fAdvanceWidth = float(aSource.fAdvanceWidth);
    fVerticalOffset = float(aSource.fVerticalOffset);
    fAdvanceHeight = float(aSource.fAdvanceHeight);
    CopyExpressions(aSource);
    fTargets = aSource.fTargets;
}

// Writes the derived bearings instead of the offsets, so the reader can rebuild the metrics around
// an outline of its own. The sequence is that of the destinations, by which the loader indexes.
void TOutlineMetrics::SaveToUniversalStream(TStream& aStream) const {
    for (double value : {ValueLSB(), ValueRSB(), ValueAW(), ValueTSB(), ValueBSB(), ValueAH()})
        WriteDouble(aStream, value);
    SaveExpressions(aStream);
}

void TOutlineMetrics::LoadFromUniversalStream(TStream& aStream, double aScale,
                                              TGlyphPropertyFlags aGlyphPropertyFlags,
                                              TMetricsPropertyFlags aMetricsPropertyFlags) {
    std::array<int32_t, 6> values{};
    // Scaled to the reader's units and then rounded: 500 with a scale of 2.048 becomes 1024.
    for (int32_t& value : values)
        value = int32_t(RoundToInt64(ReadDouble(aStream) * aScale));
    TExpressionTexts expressions;
    std::array<TExpressionTarget, 6> targets{};
    // Read whatever the flags say, so that the stream stands behind this block in any case.
    LoadExpressions(aStream, expressions, targets);
    if (aGlyphPropertyFlags.Contains(gpMetrics)) {
        const TMetricsPropertyFlags& f = aMetricsPropertyFlags;
        if (f.Contains(mpAW)) {
            if (f.Contains(mpLSB))
                InitMetrics(values[edLSB], values[edAW], false);
            else
                InitAW(values[edAW]);
        } else if (f.Contains(mpLSB)) {
            // Without an advance to go with it, the left bearing is set in the way that keeps the
            // right one.
            SetLSBValueGY14(values[edLSB]);
        }
        // Runs after the advance and replaces it, so when both are asked for the right bearing
        // decides.
        if (f.Contains(mpRSB)) SetRSBValueGY14(values[edRSB]);
        // The height goes first because both vertical bearings adjust it. With all three asked
        // for, the bearings hold and the height follows from them.
        if (f.Contains(mpAH)) InitAH(values[edAH]);
        if (f.Contains(mpTSB)) SetTSBValueGY14(values[edTSB]);
        if (f.Contains(mpBSB)) SetBSBValueGY14(values[edBSB]);
        // Listed in destination order, so that d picks the matching target. A metric that was just
        // set must stop following its expression, or the next linked update would overwrite it.
        const TMetricsPropertyFlag flags[6] = {mpLSB, mpRSB, mpAW, mpTSB, mpBSB, mpAH};
        for (int d = 0; d < 6; ++d)
            if (f.Contains(flags[d])) fTargets[size_t(d)] = etValue;
    }
    // Comes last on purpose: when expressions are taken too, the loaded targets replace the value
    // targets set above.
    if (aGlyphPropertyFlags.Contains(gpExpressions)) {
        TakeExpressions(expressions);
        fTargets = targets;
    }
}

}  // namespace qm
