/*
 * Supplies the arithmetic under the font data: points, rectangles, 16.16 fixed numbers, 3x3
 * matrices, tolerant comparisons and clamped integers, with resets for some bookkeeping records.
 * Matrices act on column vectors and every step is multiplied on the right, so the step appended
 * last reaches a point first; the skew, scale and rotate records depend on that order. Direction
 * helpers measure from the +y axis towards +x. The only shared state is the default outline mode,
 * an atomic that InitEx reads when it fills drawing options.
 */
#include "fontdata/FontDataTypes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/ValueFormat.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

constexpr double kTolerance7 = 1e-7;
constexpr double kTolerance4 = 1e-4;

std::atomic<TGlyphOutlineMode> gDefaultGlyphOutlineMode{gomFMX_Winding};

// Narrows without a range check, so aValue must round to a number that fits int32_t.
int32_t RoundToInt32(double aValue) {
    return static_cast<int32_t>(qm::Round(aValue));
}

// Direction in degrees from the +y axis towards +x; dy counts as zero within aZero.
double DirectionDeg(double dx, double dy, double aZero) {
    // Two coinciding points also end here and give 90, since dx is then 0.
    if (std::abs(dy) <= aZero) return dx >= 0 ? 90.0 : -90.0;
    // The swapped arguments make +y the zero direction: (0, 1) gives 0, (1, 1) gives 45 and (0,
    // -1) gives 180.
    return std::atan2(dx, dy) * 180.0 / std::numbers::pi;
}

// Returns radians from the +y axis towards +x, between -pi/2 and 3*pi/2. The case dy == 0 is taken
// out first to avoid the division, and equal points give 0.
double PointAngleOf(double dx, double dy) {
    if (dy == 0) {
        if (dx == 0) return 0;
        return dx > 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
    }
    double angle = std::atan(dx / dy);
    // atan cannot tell opposite directions apart, so the lower half plane is moved by half a turn:
    // (1, -1) gives -pi/4 + pi = 3*pi/4, while (-1, 1) stays at -pi/4.
    if (dy < 0) angle += std::numbers::pi;
    return angle;
}

TCM Identity() {
    TCM m{};
    IdentityMatrix(m);
    return m;
}

// Appends aOp as M * aOp, so a transformed point passes through aOp before it meets what M held
// already.
void MultiplyRight(TCM& M, const TCM& aOp) {
    TCM result;
    MatrixMultiply(M, aOp, result);
    M = result;
}

}  // namespace

// --- TCoordinatePoint ----------------------------------------------------------

TCoordinatePoint TCoordinatePoint::Add(const TCoordinatePoint& aPoint) const {
    return {X + aPoint.X, Y + aPoint.Y};
}

TCoordinatePoint TCoordinatePoint::Subtract(const TCoordinatePoint& aPoint) const {
    return {X - aPoint.X, Y - aPoint.Y};
}

TCoordinatePoint TCoordinatePoint::Round() const {
    return {static_cast<double>(qm::Round(X)), static_cast<double>(qm::Round(Y))};
}

TPoint TCoordinatePoint::AsPoint() const {
    return {RoundToInt32(X), RoundToInt32(Y)};
}

TPointF TCoordinatePoint::AsPointF() const {
    return {static_cast<float>(X), static_cast<float>(Y)};
}

bool TCoordinatePoint::IsEqual(const TCoordinatePoint& aCoordinate) const {
    // Each axis has its own 1e-7 tolerance. Such equality is not transitive, so it cannot serve as
    // a sort or hash key.
    return SameValueE7(X, aCoordinate.X) && SameValueE7(Y, aCoordinate.Y);
}

// --- TDoubleRect ---------------------------------------------------------------

TDoubleRect TDoubleRect::Create(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                bool Normalize) {
    TDoubleRect r;
    r.SetTopLeft(P1);
    r.SetBottomRight(P2);
    // Without this the corners stay as given, and a rectangle with Left > Right or Top > Bottom
    // contains no point.
    if (Normalize) r.NormalizeRect();
    return r;
}

void TDoubleRect::SetTopLeft(const TCoordinatePoint& aPoint) {
    Left = aPoint.X;
    Top = aPoint.Y;
}

void TDoubleRect::SetBottomRight(const TCoordinatePoint& aPoint) {
    Right = aPoint.X;
    Bottom = aPoint.Y;
}

void TDoubleRect::NormalizeRect() {
    if (Left > Right) std::swap(Left, Right);
    if (Top > Bottom) std::swap(Top, Bottom);
}

TCoordinatePoint TDoubleRect::CenterPoint() const {
    return {(Left + Right) / 2, (Top + Bottom) / 2};
}

TDoubleRect TDoubleRect::Rounded() const {
    return {static_cast<double>(qm::Round(Left)), static_cast<double>(qm::Round(Top)),
            static_cast<double>(qm::Round(Right)), static_cast<double>(qm::Round(Bottom))};
}

bool TDoubleRect::Contains(const TPoint& aPoint) const {
    return Contains(PointToCoordinatePoint(aPoint));
}

bool TDoubleRect::Contains(const TCoordinatePoint& aPoint) const {
    // All four edges belong to the rectangle, so one built from a single point contains that
    // point.
    return Left <= aPoint.X && aPoint.X <= Right && Top <= aPoint.Y && aPoint.Y <= Bottom;
}

bool TDoubleRect::Contains(const TRect& aRect) const {
    return Contains(TDoubleRect{static_cast<double>(aRect.Left), static_cast<double>(aRect.Top),
                                static_cast<double>(aRect.Right),
                                static_cast<double>(aRect.Bottom)});
}

bool TDoubleRect::Contains(const TDoubleRect& aRect) const {
    return Left <= aRect.Left && Right >= aRect.Right && Top <= aRect.Top && Bottom >= aRect.Bottom;
}

// --- Fixed ---------------------------------------------------------------------

double FixedToDouble(int32_t aRaw) {
    // One unit is 65536 raw steps, so the raw value 98304 gives 1.5.
    return static_cast<double>(aRaw) / 65536.0;
}

int32_t DoubleToFixed(double aValue) {
    const double scaled = aValue * 65536.0;
    // A value beyond the range keeps the nearest representable one instead of
    // wrapping into a value of the other sign.
    if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(qm::Round(scaled));
}

// Splits on the unsigned bits so that Major is the floor and Minor a fraction that is never
// negative: -1.5 is raw 0xFFFE8000, which gives Major -2 and Minor 0x8000, that is -2 + 0.5.
TFixedRec TFixedRec::FromRaw(int32_t aRaw) {
    const auto bits = static_cast<uint32_t>(aRaw);
    TFixedRec r;
    r.Minor = static_cast<uint16_t>(bits & 0xFFFFu);
    r.Major = static_cast<int16_t>(bits >> 16);
    return r;
}

int32_t TFixedRec::Raw() const {
    // Puts the two halves back exactly as FromRaw split them, so the round trip loses nothing for
    // negative values either.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(Major)) << 16) |
                                Minor);
}

// The largest and smallest raw values double as infinity marks, which the text methods print as
// INF and -INF.
void TFixedRec::SetIsMax() {
    Major = 0x7FFF;
    Minor = 0xFFFF;
}

void TFixedRec::SetIsMin() {
    Major = std::numeric_limits<int16_t>::min();
    Minor = 0;
}

bool TFixedRec::IsMax() const {
    return Major == 0x7FFF && Minor == 0xFFFF;
}

bool TFixedRec::IsMin() const {
    return Major == std::numeric_limits<int16_t>::min() && Minor == 0;
}

bool TFixedRec::Equals(const TFixedRec& aValue) const {
    return Major == aValue.Major && Minor == aValue.Minor;
}

double TFixedRec::AsDouble() const {
    return FixedToDouble(Raw());
}

// Out-of-range input saturates and so becomes an infinity mark: 40000 gives raw 0x7FFFFFFF, for
// which IsMax is true.
void TFixedRec::SetDouble(double aValue) {
    *this = FromRaw(DoubleToFixed(aValue));
}

QString TFixedRec::ToFontVersionString() const {
    // Dividing by 65.536 turns 1/65536 steps into thousandths: 0x8000 gives 500. The cap is needed
    // for 0xFFFF, which is 999.98 and would round to 1000, a fourth digit.
    const int64_t thousandths = std::min<int64_t>(qm::Round(Minor / 65.536), 999);
    return QString::number(Major) + QLatin1Char('.') +
           QStringLiteral("%1").arg(thousandths, 3, 10, QLatin1Char('0'));
}

QString TFixedRec::ToStringDec() const {
    // The marks are tested before the conversion, otherwise they would print as ordinary numbers
    // near -32768 and 32768.
    if (IsMin()) return QStringLiteral("-INF");
    if (IsMax()) return QStringLiteral("INF");
    return FloatToStrInvariant(AsDouble());
}

QString TFixedRec::ToStringUI() const {
    if (IsMin()) return QStringLiteral("-INF");
    if (IsMax()) return QStringLiteral("INF");
    return FloatToDisplayStr(true, AsDouble());
}

// --- TTag ----------------------------------------------------------------------

TTag::TTag(const QByteArray& aBytes) {
    // Stops after four bytes or at the end of the input. Longer input is cut, and shorter input is
    // not padded, so ToByteArray returns just the bytes that were taken.
    while (fLength < 4 && fLength < aBytes.size()) {
        fChars[fLength] = static_cast<uint8_t>(aBytes[fLength]);
        ++fLength;
    }
}

QByteArray TTag::ToByteArray() const {
    return QByteArray(reinterpret_cast<const char*>(fChars.data()), fLength);
}

// --- Bookkeeping records ---------------------------------------------------------

void TGlyphMetrics::Init() {
    CapHeightR = 0;
    xHeightR = 0;
    BaseR = 0;
    fMetricsOrigin.Clear();
}

void TGlyphMetrics::SetDefaultCap(int32_t aValue) {
    // Shares CapHeightR with SetCap. The later call wins while both origin flags stay set, so a
    // default has to be set before the specific value that should replace it. SetDefaultX and SetX
    // work the same way.
    CapHeightR = aValue;
    fMetricsOrigin.Include(moDefaultCap);
}

void TGlyphMetrics::SetCap(int32_t aValue) {
    CapHeightR = aValue;
    fMetricsOrigin.Include(moSuffixCap);
}

void TGlyphMetrics::SetDefaultX(int32_t aValue) {
    xHeightR = aValue;
    fMetricsOrigin.Include(moDefaultX);
}

void TGlyphMetrics::SetX(int32_t aValue) {
    xHeightR = aValue;
    fMetricsOrigin.Include(moSuffixX);
}

void TGlyphMetrics::SetBase(int32_t aValue) {
    BaseR = aValue;
    fMetricsOrigin.Include(moSuffixBase);
}

int32_t TGlyphMetrics::Base() const {
    // The origin flag decides, not the number, so a base set to 0 and a base never set both return
    // 0.
    return fMetricsOrigin.Contains(moSuffixBase) ? BaseR : 0;
}

TCM TSkewRecord::Matrix() const {
    TCM m = Identity();
    // Read from the last step back: the point is moved so that PerformPoint lies at the origin,
    // skewed, then moved back. PerformPoint itself therefore stays where it is.
    MatrixTranslatePoint(m, PerformPoint);
    MatrixSkew(m, AngleX, AngleY);
    MatrixTranslate(m, -PerformPoint.X, -PerformPoint.Y);
    return m;
}

void TSkewRecord::RoundToDegrees() {
    // The angles are radians, so they are rounded in degrees and converted back: 0.26 is about
    // 14.9 degrees and becomes 15 degrees, about 0.2618.
    AngleX = static_cast<double>(qm::Round(AngleX * 180.0 / std::numbers::pi)) * std::numbers::pi /
             180.0;
    AngleY = static_cast<double>(qm::Round(AngleY * 180.0 / std::numbers::pi)) * std::numbers::pi /
             180.0;
}

TCM TScaleRecord::Matrix() const {
    TCM m = Identity();
    MatrixScaleAround(m, Center, ScaleX, ScaleY);
    return m;
}

TCM TRotateRecord::Matrix() const {
    TCM m = Identity();
    MatrixTranslatePoint(m, Center);
    MatrixRotate(m, Angle);
    MatrixTranslate(m, -Center.X, -Center.Y);
    return m;
}

void TBoundingBoxInfo::Init() {
    BoundingBox = TDoubleRect{};
    xMinIndex = -1;
    xMaxIndex = -1;
    yMinIndex = -1;
    yMaxIndex = -1;
}

void TCalculatedProperties::Init() {
    // These four values outlive the reset, so they are saved before the whole record is
    // overwritten and put back afterwards. Another field that has to survive needs both steps.
    const int32_t firstCharacter = FirstCharacter;
    const int32_t lastCharacter = LastCharacter;
    const int32_t firstCharacterIndex = FirstCharacterIndex;
    const int32_t lastCharacterIndex = LastCharacterIndex;
    *this = TCalculatedProperties{};
    FirstCharacter = firstCharacter;
    LastCharacter = lastCharacter;
    FirstCharacterIndex = firstCharacterIndex;
    LastCharacterIndex = lastCharacterIndex;
    // Runs after the overwrite so that the point indices end at -1 and not at 0, which is an index
    // itself.
    BoundingBoxInfo.Init();
}

TGlyphOutlineMode DefaultGlyphOutlineMode() {
    // Atomic access lets threads read the mode while another one sets it.
    return gDefaultGlyphOutlineMode.load();
}

void SetDefaultGlyphOutlineMode(TGlyphOutlineMode aMode) {
    gDefaultGlyphOutlineMode.store(aMode);
}

void TOutlineDrawOptions::InitEx(int32_t aCurrentPPI) {
    // The slant settings are kept across the reset; everything else returns to the defaults below
    // or to those of the type.
    const int32_t slantOffset = SlantOffset;
    const double slantAngle = SlantAngle;
    *this = TOutlineDrawOptions{};
    GlyphDrawMode = gdmMonochrome;
    // Copies the mode in force now; a later SetDefaultGlyphOutlineMode does not reach options that
    // are already filled.
    GlyphOutlineMode = DefaultGlyphOutlineMode();
    OpenContourMode = ocmClose;
    LineColor = 0xFF000000u;
    FillColor = 0xFF000000u;
    NodeColor = 0xFF000000u;
    FillOutline = true;
    DrawLine = true;
    // Scales with the screen but never goes below one: 96 PPI gives 0.7, raised to 1.0, and 192
    // PPI gives 1.4.
    PenWidth = std::max(1.0f, static_cast<float>(aCurrentPPI * 0.7 / 96.0));
    StrokeWidth = 10;
    NodeRadiusOn = 2;
    NodeRadiusOff = 1.5f;
    SlantOffset = slantOffset;
    SlantAngle = slantAngle;
}

void TGlyphRunColors::Init() {
    ColorMarks = false;
    DefaultColor = 0xFF000000u;
    SelectedColor = 0xFFFF0000u;
    BaseColor = 0xFF000000u;
    MarkColor = 0xFF000000u;
    KeepFillColor = true;
}

// --- Tolerant comparisons ----------------------------------------------------------

bool SameValueE7(double A, double B) {
    // The tolerance is absolute, not relative to the size of the numbers, and a NaN equals
    // nothing. For finite values exactly one of LessE7, SameValueE7 and GreaterE7 is true.
    return std::abs(A - B) <= kTolerance7;
}

bool SameValueE4(double A, double B) {
    return std::abs(A - B) <= kTolerance4;
}

bool LessOrEqualE7(double A, double B) {
    return A < B || SameValueE7(A, B);
}

bool GreaterOrEqualE7(double A, double B) {
    return A > B || SameValueE7(A, B);
}

bool LessE7(double A, double B) {
    return A < B && !SameValueE7(A, B);
}

bool GreaterE7(double A, double B) {
    return A > B && !SameValueE7(A, B);
}

bool GreaterOrEqualF2Dot14(double A, double B) {
    // Compares on the 1/16384 grid, so differences lost in the stored format do not count: 0.50001
    // scales to 8192.16, rounds to 8192 and equals 0.5.
    return qm::Round(A * 16384.0) >= qm::Round(B * 16384.0);
}

bool LessOrEqualF2Dot14(double A, double B) {
    return qm::Round(A * 16384.0) <= qm::Round(B * 16384.0);
}

int32_t CompareBoolean(bool A, bool B) {
    return A == B ? 0 : (A ? 1 : -1);
}

int32_t CompareInt64(int64_t A, int64_t B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}

int32_t CompareDouble(double A, double B) {
    // Exact on purpose of ordering: a tolerance would make the result intransitive. A NaN on
    // either side yields 0.
    return A < B ? -1 : (A > B ? 1 : 0);
}

int64_t RoundToInt64(double aValue) {
    return qm::Round(aValue);
}

// --- Point and rectangle helpers ---------------------------------------------------

TCoordinatePoint MakeCoordinatePoint(double X, double Y) {
    return {X, Y};
}

TCoordinatePoint PointToCoordinatePoint(const TPoint& P) {
    return {static_cast<double>(P.X), static_cast<double>(P.Y)};
}

TCoordinatePoint MidPoint(const TCoordinatePoint& P1, const TCoordinatePoint& P2) {
    return {(P1.X + P2.X) / 2, (P1.Y + P2.Y) / 2};
}

double PointDistance(const TCoordinatePoint& P1, const TCoordinatePoint& P2) {
    return std::hypot(P2.X - P1.X, P2.Y - P1.Y);
}

TCoordinatePoint ScalePoint(const TCoordinatePoint& P, double aFactor) {
    return {P.X * aFactor, P.Y * aFactor};
}

TCoordinatePoint ClampCoordinatePoint(const TCoordinatePoint& P) {
    // Limits each axis by itself, so (20000, 100) becomes (16383, 100) and its direction from the
    // origin changes.
    return {std::clamp(P.X, -16384.0, 16383.0), std::clamp(P.Y, -16384.0, 16383.0)};
}

double PointAngle(const TCoordinatePoint& P1, const TCoordinatePoint& P2) {
    return PointAngleOf(P2.X - P1.X, P2.Y - P1.Y);
}

double PointAngleInt(const TPoint& P1, const TPoint& P2) {
    // Converts to double before subtracting, since the difference of two int32_t coordinates can
    // overflow.
    return PointAngleOf(static_cast<double>(P2.X) - P1.X, static_cast<double>(P2.Y) - P1.Y);
}

double PointAngleDeg(const TCoordinatePoint& P1, const TCoordinatePoint& P2) {
    // Runs from -180 to 180, unlike the radian version: the direction (-1, -1) is -135 here but
    // 5*pi/4, or 225 degrees, in PointAngle.
    return DirectionDeg(P2.X - P1.X, P2.Y - P1.Y, 1e-12);
}

double TurnAngleDeg(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                    const TCoordinatePoint& P3) {
    // Strictly below 1e-8 counts as zero here.
    const auto direction = [](const TCoordinatePoint& A, const TCoordinatePoint& B) {
        const double dy = B.Y - A.Y;
        // Flattens a tiny dy beforehand and passes a zero tolerance, so this threshold replaces
        // the one PointAngleDeg uses.
        return DirectionDeg(B.X - A.X, std::abs(dy) < 1e-8 ? 0.0 : dy, 0.0);
    };
    // Outgoing direction minus incoming one. For (0, 0), (0, 10), (10, 10) that is 90 - 0 = 90, so
    // a positive turn is clockwise when y points up.
    double turn = direction(P2, P3) - direction(P1, P2);
    // Brings the difference into the range above -180 up to 180: directions 135 then -135 differ
    // by -270, which becomes 90. A full reversal is always +180.
    while (turn > 180.0)
        turn -= 360.0;
    while (turn <= -180.0)
        turn += 360.0;
    return turn;
}

double SlopeToAngle(int32_t aRise, int32_t aRun) {
    // Tested first, so a vertical slope gives 0 even when aRise is 0 too. The next test keeps the
    // division away from a zero aRise.
    if (aRun == 0) return 0;
    if (aRise == 0) return 90;
    // The angle is measured from the vertical and is negative when the slope leans to the right:
    // rise 1 and run 1 give -45.
    return -std::atan(static_cast<double>(aRun) / aRise) * 180.0 / std::numbers::pi;
}

void LineSlopeIntercept(const TLineDouble& aLine, double& aSlope, double& aIntercept,
                        bool& aVertical) {
    aVertical = std::abs(aLine[0].X - aLine[1].X) <= 1e-8;
    // Leaves aSlope and aIntercept untouched, so a caller must look at aVertical before using
    // them.
    if (aVertical) return;
    aSlope = (aLine[1].Y - aLine[0].Y) / (aLine[1].X - aLine[0].X);
    // Solves y = slope * x + intercept at the first point: (2, 5) and (4, 9) give slope 2 and
    // intercept 5 - 2 * 2 = 1.
    aIntercept = aLine[0].Y - aLine[0].X * aSlope;
}

int32_t RectWidth(const TRect& R) {
    return R.Right - R.Left;
}

int32_t RectHeight(const TRect& R) {
    return R.Bottom - R.Top;
}

TDoubleRect MakeDoubleRect(double aLeft, double aTop, double aRight, double aBottom) {
    return {aLeft, aTop, aRight, aBottom};
}

TDoubleRect DoubleRectFromPoint(const TCoordinatePoint& P) {
    return {P.X, P.Y, P.X, P.Y};
}

TCoordinatePoint DoubleRectCenter(const TDoubleRect& R) {
    return R.CenterPoint();
}

TDoubleRect UnionDoubleRect(const TDoubleRect& A, const TDoubleRect& B) {
    // No rectangle counts as empty: an all-zero one pulls the origin into the union.
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
}

TDoubleRect DoubleRectIncludePoint(const TDoubleRect& R, const TCoordinatePoint& P) {
    return {std::min(R.Left, P.X), std::min(R.Top, P.Y), std::max(R.Right, P.X),
            std::max(R.Bottom, P.Y)};
}

void ExpandDoubleRect(TDoubleRect& R, const TCoordinatePoint& P) {
    R = DoubleRectIncludePoint(R, P);
}

TDoubleRect DoubleRectOfPoints(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                               const TCoordinatePoint& P3, const TCoordinatePoint& P4) {
    // Starts from a real point, because a zero rectangle would always keep the origin inside the
    // result.
    TDoubleRect r = DoubleRectFromPoint(P1);
    ExpandDoubleRect(r, P2);
    ExpandDoubleRect(r, P3);
    ExpandDoubleRect(r, P4);
    return r;
}

bool DoubleRectsOverlap(const TDoubleRect& A, const TDoubleRect& B) {
    // Touching edges overlap, as do gaps of up to 1e-7. Both rectangles must be normalized, since
    // the test takes Left and Top as the smaller values.
    return LessOrEqualE7(std::max(A.Left, B.Left), std::min(A.Right, B.Right)) &&
           LessOrEqualE7(std::max(A.Top, B.Top), std::min(A.Bottom, B.Bottom));
}

TRect DoubleRectToRect(const TDoubleRect& R) {
    // Rounding to the nearest integer can cut the area: a right edge of 10.4 becomes 10.
    return {RoundToInt32(R.Left), RoundToInt32(R.Top), RoundToInt32(R.Right),
            RoundToInt32(R.Bottom)};
}

TRect DoubleRectToRectOuter(const TDoubleRect& R) {
    // Moves each edge outwards, so the result covers the whole source: 0.4 to 10.4 becomes 0 to
    // 11.
    return {Floor(R.Left), Floor(R.Top), Ceil(R.Right), Ceil(R.Bottom)};
}

TCoordinatePoint DoubleRectCornerPoint(const TDoubleRect& R, TCornerKind aKind) {
    const double midX = (R.Left + R.Right) / 2;
    const double midY = (R.Top + R.Bottom) / 2;
    switch (aKind) {
        case ckLeftTop:
            // Font coordinates grow upwards, so in a normalized rectangle the visual top is the
            // larger y, which is stored in Bottom. The bottom corners read Top for the same
            // reason.
            return {R.Left, R.Bottom};
        case ckTop:
            return {midX, R.Bottom};
        case ckRightTop:
            return {R.Right, R.Bottom};
        case ckLeft:
            return {R.Left, midY};
        case ckMiddle:
            return {midX, midY};
        case ckRight:
            return {R.Right, midY};
        case ckLeftBottom:
            return {R.Left, R.Top};
        case ckBottom:
            return {midX, R.Top};
        case ckRightBottom:
            return {R.Right, R.Top};
    }
    // Reached only by a value outside the enumeration, which gets the centre.
    return {midX, midY};
}

// --- Matrix helpers ----------------------------------------------------------------

void IdentityMatrix(TCM& M) {
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            M[r][c] = r == c ? 1.0 : 0.0;
}

TCM MakeMatrix(double dx, double dy, double xScale, double yScale, double scale01, double scale10) {
    // Mind the crossed order: scale10 feeds y into x, and scale01 feeds x into y, so x' = xScale *
    // x + scale10 * y + dx and y' = scale01 * x + yScale * y + dy.
    return TCM{{{xScale, scale10, dx}, {scale01, yScale, dy}, {0, 0, 1}}};
}

void TranslationMatrix(TCM& M, double dx, double dy) {
    // Discards what M held, whereas the MatrixTranslate family adds a step to it.
    IdentityMatrix(M);
    MatrixTranslate(M, dx, dy);
}

void MatrixTranslate(TCM& M, double dx, double dy) {
    // The shift happens before the steps already in M, which therefore act on it: after a scale by
    // 2, a shift of 5 gives 2 * (x + 5).
    MultiplyRight(M, TCM{{{1, 0, dx}, {0, 1, dy}, {0, 0, 1}}});
}

void MatrixTranslatePoint(TCM& M, const TCoordinatePoint& P) {
    MatrixTranslate(M, P.X, P.Y);
}

void MatrixScale(TCM& M, double sx, double sy) {
    MultiplyRight(M, TCM{{{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}});
}

void MatrixScaleUniform(TCM& M, double s) {
    MatrixScale(M, s, s);
}

void MatrixScaleAround(TCM& M, const TCoordinatePoint& C, double sx, double sy) {
    // The three steps apply to a point in reverse order, which keeps C fixed: with C.X = 10 and sx
    // = 2, x = 15 becomes 5, then 10, then 20.
    MatrixTranslate(M, C.X, C.Y);
    MatrixScale(M, sx, sy);
    MatrixTranslate(M, -C.X, -C.Y);
}

void MatrixRotate(TCM& M, double aAngle) {
    const double c = std::cos(aAngle);
    const double s = std::sin(aAngle);
    // The angle is in radians and turns counterclockwise when y points up, the opposite sense to
    // the direction helpers.
    MultiplyRight(M, TCM{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}});
}

void MatrixSkew(TCM& M, double ax, double ay) {
    // Both shears use the original coordinates in a single step. With ax at 45 degrees and ay at
    // 0, (0, 10) moves to (10, 10).
    MultiplyRight(M, TCM{{{1, std::tan(ax), 0}, {std::tan(ay), 1, 0}, {0, 0, 1}}});
}

void MatrixMultiply(const TCM& A, const TCM& B, TCM& C) {
    // The product is built apart from C, so C may be the same matrix as A or B.
    TCM result{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            result[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
    C = result;
}

TCoordinatePoint TransformCoordinate(const TCM& M, const TCoordinatePoint& P) {
    // Uses the first two rows only; there is no division by a third coordinate, so the last row
    // must be 0, 0, 1 for the result to match the matrix.
    return {M[0][0] * P.X + M[0][1] * P.Y + M[0][2], M[1][0] * P.X + M[1][1] * P.Y + M[1][2]};
}

TPoint TransformPoint(const TCM& M, const TPoint& P) {
    return TransformCoordinate(M, PointToCoordinatePoint(P)).AsPoint();
}

bool IsIdentityMatrix(const TCM& M) {
    // An exact comparison: a matrix that is off by a rounding error is not the identity.
    // SameMatrix is the tolerant test.
    return M == Identity();
}

bool IsDefaultFontMatrix(const TCM& M) {
    return M == TCM{{{0.001, 0, 0}, {0, 0.001, 0}, {0, 0, 1}}};
}

bool SameMatrix(const TCM& A, const TCM& B) {
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            if (!SameValueE7(A[r][c], B[r][c])) return false;
    return true;
}

void RoundMatrix(TCM& M) {
    // Keeps five decimals, so 0.123456 becomes 0.12346. That can move an entry by more than the
    // tolerance of SameMatrix.
    for (auto& row : M)
        for (double& v : row)
            v = static_cast<double>(qm::Round(v * 100000.0)) / 100000.0;
}

// --- Numeric helpers ---------------------------------------------------------------

uint16_t ClampToWord(int64_t aValue) {
    // Limits before narrowing, since the cast alone would wrap: 70000 gives 65535 and not 4464.
    return static_cast<uint16_t>(std::clamp<int64_t>(aValue, 0, 65535));
}

int16_t ClampToSmallInt(int64_t aValue) {
    return static_cast<int16_t>(std::clamp<int64_t>(aValue, -32768, 32767));
}

bool IsInt8(int64_t aValue) {
    return aValue >= -128 && aValue <= 127;
}

bool IsInt16(int64_t aValue) {
    return aValue >= -32768 && aValue <= 32767;
}

bool IsUInt16(int64_t aValue) {
    return aValue >= 0 && aValue <= 65535;
}

bool IsUInt32(int64_t aValue) {
    return aValue >= 0 && aValue <= 4294967295LL;
}

bool IsF2Dot14(double aValue) {
    // Tests the rounded value, so 1.99994 fits as 32767, while 1.99999 rounds to 32768 and does
    // not.
    return IsInt16(qm::Round(aValue * 16384.0));
}

bool SameFixed(const TFixedRec& A, const TFixedRec& B) {
    return A.Equals(B);
}

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
    // -1 is also an ordinary result, so a caller that needs to tell the cases apart has to test c
    // itself.
    if (c == 0) return -1;
    // Integer division keeps the result exact where a Double quotient would
    // lose the last digits of a large product.
    const int64_t product = static_cast<int64_t>(a) * b;
    // Division truncates towards zero; the remainder then decides whether to step away from zero.
    // 7 * 1 / 2 gives 3 with remainder 1 and becomes 4, and -7 * 1 / 2 becomes -4.
    int64_t quotient = product / c;
    const int64_t remainder = product % c;
    // The sign of the step comes from the operands because the quotient may be 0: -1 * 1 / 2
    // truncates to 0 but has to become -1.
    if (2 * std::abs(remainder) >= std::abs(static_cast<int64_t>(c)))
        quotient += (product < 0) != (c < 0) ? -1 : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(quotient, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool IsBitSet(uint32_t aValue, int32_t aBit) {
    // The mask keeps the shift below the 32-bit width, where a larger one would be undefined. Bit
    // numbers wrap, so 32 means bit 0, as in SetBit and ClearBit.
    return (aValue >> (static_cast<uint32_t>(aBit) & 31u)) & 1u;
}

uint32_t SetBit(uint32_t aValue, int32_t aBit) {
    return aValue | (1u << (static_cast<uint32_t>(aBit) & 31u));
}

uint32_t ClearBit(uint32_t aValue, int32_t aBit) {
    return aValue & ~(1u << (static_cast<uint32_t>(aBit) & 31u));
}

uint32_t ChangeBit(uint32_t aValue, int32_t aBit, bool aOn) {
    return aOn ? SetBit(aValue, aBit) : ClearBit(aValue, aBit);
}

}  // namespace qm
