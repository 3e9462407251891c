/*
 * Turns code points and floating-point numbers into text and back. Code points follow one
 * process-wide style held in an atomic, which the prefix, output and input functions consult on
 * each call. The invariant float functions use a point as decimal separator, while the display and
 * local ones use the user's settings.
 */
#include "core/ValueFormat.h"

#include <atomic>
#include <climits>

#include "rtl/Exceptions.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

std::atomic<uint8_t> gCodepointStyle{1};

}  // namespace

uint8_t CodepointStyle() {
    // Relaxed order is enough, because no other data is published through this value.
    return gCodepointStyle.load(std::memory_order_relaxed);
}

void SetCodepointStyle(uint8_t aStyle) {
    gCodepointStyle.store(aStyle, std::memory_order_relaxed);
}

const TFormatSettings& PointFormatSettings() {
    // Derived afresh on every call, so a change of the user's settings is seen
    // at once; one copy per thread keeps the returned reference stable.
    thread_local TFormatSettings settings;
    // The next call on the same thread overwrites the object behind the returned reference, so a
    // caller that needs to keep the settings must copy them.
    settings = FormatSettings();
    settings.DecimalSeparator = u'.';
    return settings;
}

QString SafeFormat(const QString& aFormat, const TVarRecs& aArgs) {
    try {
        return Format(aFormat, aArgs);
    } catch (const EConvertError& e) {
        return QStringLiteral("Format raised an EConvertError exception for ") + aFormat +
               QStringLiteral(" Message: ") + e.Message();
    } catch (const Exception& e) {
        return QStringLiteral("Format raised an Exception for ") + aFormat +
               QStringLiteral(" Message: ") + e.Message();
    }
}

bool IsHexCodepointStyle() {
    return CodepointStyle() != 0;
}

QString CodepointHexPrefix() {
    switch (CodepointStyle()) {
        case 1:
            return QStringLiteral("$");
        case 2:
            return QStringLiteral("0x");
        default:
            return QString();
    }
}

QString CodepointToStr(int64_t aCodepoint) {
    if (!IsHexCodepointStyle()) return IntToStr(aCodepoint);
    // The width is a minimum: in style 1, 65 gives "$41", 8364 gives "$20AC" and 128512 gives
    // "$1F600".
    const int digits = aCodepoint >= 256 ? 4 : 2;
    // Negative values keep the 32-bit two's complement form of the integer they came from.
    const QString hex = aCodepoint >= INT32_MIN && aCodepoint < 0
                            ? IntToHex(int32_t(aCodepoint), digits)
                            : UIntToHex(uint64_t(aCodepoint), digits);
    return CodepointHexPrefix() + hex;
}

QString CodepointRangeToStr(int64_t aFirst, int64_t aLast) {
    // 65 and 90 give "$41-$5A" in style 1; a last value not above the first is dropped.
    if (aFirst < aLast) return CodepointToStr(aFirst) + u'-' + CodepointToStr(aLast);
    return CodepointToStr(aFirst);
}

int32_t StrToCodepoint(const QString& aText) {
    QString text = Trim(aText);
    // Style 3 shows no prefix, so one is added for the parser: "41" is read as $41, which is 65.
    // In the other styles a bare "41" is decimal.
    if (CodepointStyle() == 3 && !text.startsWith(u'$') &&
        !text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        text.prepend(u'$');
    int32_t value = 0;
    // Text that is no number gives -1.
    return TryStrToInt(text, value) ? value : -1;
}

QString IntToStrOrEmpty(int64_t aValue) {
    return aValue < 0 ? QString() : IntToStr(aValue);
}

QString FloatToStrInvariant(double aValue) {
    return FormatFloat(QStringLiteral("0.##########"), aValue, PointFormatSettings());
}

QString FloatToDisplayStr(bool aPrecise, double aValue) {
    // The user's decimal separator applies, with up to five decimals when precise and up to two
    // otherwise.
    return FormatFloat(aPrecise ? QStringLiteral("0.#####") : QStringLiteral("0.##"), aValue,
                       FormatSettings());
}

bool TryStrToFloatLocal(const QString& aText, double& aValue) {
    return TryStrToFloat(aText, aValue, FormatSettings());
}

bool TryStrToFloatInvariant(const QString& aText, double& aValue) {
    return TryStrToFloat(aText, aValue, PointFormatSettings());
}

double StrToFloatInvariant(const QString& aText) {
    return StrToFloat(aText, PointFormatSettings());
}

double StrToFloatDefInvariant(const QString& aText, double aDefault) {
    double value = 0;
    return TryStrToFloatInvariant(aText, value) ? value : aDefault;
}

}  // namespace qm
