/*
 * Turns the contours of one glyph into Type 2 charstring bytes. SaveToBytes resets the running
 * state and passes each contour to EncodeContour, which rounds the points to integers and emits
 * differences from the current position fX, fY. Operands come before their operator in this
 * format, so BeginOperator only remembers the operator and FlushOperator writes its byte once no
 * further operands can join it. Each BeginOperator call must therefore be followed by exactly as
 * many Argument calls as it announced.
 */
#include "fontio/cff/CFFCharString.h"

#include <algorithm>

#include "fontdata/FontException.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

// The Type 2 operand stack limit: eight curves of six operands fill it, and a ninth needs an
// operator byte of its own.
constexpr int32_t kMaxArguments = 48;

// Points are rounded before differences are taken, so rounding errors do not add up along a
// contour. Two clamped values differ by at most 2e9, which still fits int32_t.
int32_t RoundCoordinate(double aValue) {
    // Beyond the 32-bit range the delta cannot be stored anyway; the writer
    // reports the clamped value.
    return int32_t(Round(std::clamp(aValue, -1e9, 1e9)));
}

// Whether an operator with aPending arguments can take the next one's.
bool CanShare(TType2Operator aPending, int32_t aPendingCount, TType2Operator aNext) {
    // Shared hlineto and vlineto operands alternate in direction, so the parity of the pending
    // count tells which direction comes next. After hlineto with one operand only a vertical line
    // fits; with two, only a horizontal one.
    switch (aPending) {
        case tt2rlineto:
            return aNext == tt2rlineto;
        case tt2rrcurveto:
            return aNext == tt2rrcurveto;
        case tt2hlineto:
            return aNext == (aPendingCount % 2 == 0 ? tt2hlineto : tt2vlineto);
        case tt2vlineto:
            return aNext == (aPendingCount % 2 == 0 ? tt2vlineto : tt2hlineto);
        default:
            return false;
    }
}

}  // namespace

// The contour vector is kept by reference and must outlive this object.
TCFFCharString::TCFFCharString(const std::vector<TContour*>& aContours, double aAdvanceWidth,
                               int32_t aDefaultWidthX, int32_t aNominalWidthX,
                               const QString& aGlyphName)
    : fContours(aContours),
      fWidth(std::clamp(RoundCoordinate(aAdvanceWidth), -32768, 32767)),
      fDefaultWidthX(aDefaultWidthX),
      fNominalWidthX(aNominalWidthX),
      fGlyphName(aGlyphName) {}

// The width is stored relative to the nominal one: 600 with a nominal 500 is written as 100. The
// flag drops even when the default width needs no bytes, so later moves skip this step.
void TCFFCharString::WriteWidthOnce() {
    if (!fNeedToStoreWidth) return;
    fNeedToStoreWidth = false;
    if (fWidth != fDefaultWidthX) WriteCharStringInteger(*fOut, fWidth - fNominalWidthX);
}

void TCFFCharString::FlushOperator() {
    if (fCurrentOperator == tt2NoOperator) return;
    WriteType2Operator(*fOut, fCurrentOperator);
    fCurrentOperator = tt2NoOperator;
    fArgumentCount = 0;
}

// Counts the operands before they are written, so the limit is checked while a flush can still go
// in front of them. Moves and endchar never share, which makes each of them end the pending
// operator.
void TCFFCharString::BeginOperator(TType2Operator aOperator, int32_t aCount) {
    if (fCurrentOperator != tt2NoOperator && fArgumentCount + aCount <= kMaxArguments &&
        CanShare(fCurrentOperator, fArgumentCount, aOperator)) {
        fArgumentCount += aCount;
        return;
    }
    FlushOperator();
    // The width goes before the arguments of the glyph's first
    // stack-clearing operator: its first move, or endchar.
    if (aOperator == tt2rmoveto || aOperator == tt2hmoveto || aOperator == tt2vmoveto ||
        aOperator == tt2endchar)
        WriteWidthOnce();
    fCurrentOperator = aOperator;
    fArgumentCount = aCount;
}

void TCFFCharString::Argument(int32_t aValue) {
    // The common one- and two-byte forms directly; the rest through the
    // writer, which also refuses what does not fit.
    if (aValue >= -107 && aValue <= 107) {
        fOut->append(char(aValue + 139));
    } else if (aValue >= 108 && aValue <= 1131) {
        // The value less 108 is split over both bytes: 500 leaves 392, which gives 248 and 136.
        const char bytes[2] = {char(((aValue - 108) >> 8) + 247), char((aValue - 108) & 0xFF)};
        fOut->append(bytes, 2);
    } else if (aValue >= -1131 && aValue <= -108) {
        const char bytes[2] = {char(((-aValue - 108) >> 8) + 251), char((-aValue - 108) & 0xFF)};
        fOut->append(bytes, 2);
    } else {
        WriteCharStringInteger(*fOut, aValue);
    }
}

void TCFFCharString::EncodeContour(const TContour& aContour) {
    const qsizetype count = aContour.Count();
    if (count == 0) return;
    // The walk starts at an on-curve point.
    qsizetype start = 0;
    // A closed contour may start at any of its points, so leading control points are skipped here
    // and met again at the end of the walk.
    while (start < count && !aContour.Items(start)->OnCurve)
        ++start;
    if (start == count)
        RaiseFontExceptionFmt(QStringLiteral("A contour of glyph %s has no on-curve point."),
                              {fGlyphName});
    const auto point = [&](qsizetype aIndex) {
        // aIndex runs to count + 1 at most: the walk wraps without a division.
        qsizetype index = start + aIndex;
        while (index >= count)
            index -= count;
        const TTrueTypePoint* p = aContour.Items(index);
        return std::tuple{RoundCoordinate(p->Coordinate.X), RoundCoordinate(p->Coordinate.Y),
                          bool(p->OnCurve)};
    };
    // Moves the current position as well as returning the difference, so it must be called once
    // per emitted point, in drawing order.
    const auto delta = [&](int32_t aX, int32_t aY) {
        const std::pair<int32_t, int32_t> d{aX - fX, aY - fY};
        fX = aX;
        fY = aY;
        return d;
    };
    const auto [x0, y0, on0] = point(0);
    const auto [mx, my] = delta(x0, y0);
    if (mx == 0) {
        BeginOperator(tt2vmoveto, 1);
        Argument(my);
    } else if (my == 0) {
        BeginOperator(tt2hmoveto, 1);
        Argument(mx);
    } else {
        BeginOperator(tt2rmoveto, 2);
        Argument(mx);
        Argument(my);
    }
    // No line back to the start is written, because a Type 2 path closes by itself. The next
    // contour's move is relative to the last point drawn here. A line of zero length writes
    // nothing.
    for (qsizetype i = 1; i < count;) {
        const auto [x, y, on] = point(i);
        if (on) {
            const auto [dx, dy] = delta(x, y);
            if (dx == 0 && dy != 0) {
                BeginOperator(tt2vlineto, 1);
                Argument(dy);
            } else if (dy == 0 && dx != 0) {
                BeginOperator(tt2hlineto, 1);
                Argument(dx);
            } else if (dx != 0) {
                BeginOperator(tt2rlineto, 2);
                Argument(dx);
                Argument(dy);
            }
            ++i;
            continue;
        }
        // Two control points and the end point, which may be the start.
        const auto [x2, y2, on2] = point(i + 1);
        const auto [x3, y3, on3] = point(i + 2);
        // With i + 2 equal to count the curve ends at the start point: in a contour of three
        // points, on, off, off, the end is point 3, which wraps to point 0.
        if (i + 2 > count || on2 || !on3)
            RaiseFontExceptionFmt(QStringLiteral("A contour of glyph %s is not cubic."),
                                  {fGlyphName});
        BeginOperator(tt2rrcurveto, 6);
        for (const auto& [px, py] : {std::pair{x, y}, std::pair{x2, y2}, std::pair{x3, y3}}) {
            const auto [dx, dy] = delta(px, py);
            Argument(dx);
            Argument(dy);
        }
        i += 3;
    }
}

void TCFFCharString::SaveToBytes(QByteArray& aOut) {
    fOut = &aOut;
    qsizetype points = 0;
    for (const TContour* contour : fContours)
        points += contour->Count();
    // Most operands take one or two bytes.
    aOut.reserve(aOut.size() + 4 * points + 8);
    fCurrentOperator = tt2NoOperator;
    fArgumentCount = 0;
    fNeedToStoreWidth = true;
    fX = fY = 0;
    for (const TContour* contour : fContours)
        EncodeContour(*contour);
    // Going through BeginOperator gives a glyph without contours its width too; the flush then
    // writes endchar itself, which would otherwise stay pending.
    BeginOperator(tt2endchar, 0);
    FlushOperator();
    fOut = nullptr;
}

}  // namespace qm
