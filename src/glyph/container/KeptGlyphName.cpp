#include "glyph/container/KeptGlyphName.h"

#include <cstdint>
#include <cstring>

namespace qm {

namespace {

// Whether one of the four UTF-16 units in aWord is below 0x000E: a NUL, a
// line feed or a carriage return is, and hardly any character of a name.
bool HasUnitBelow0E(uint64_t aWord) {
    constexpr uint64_t kOnes = 0x0001000100010001ULL;
    constexpr uint64_t kHighBits = 0x8000800080008000ULL;
    return ((aWord - kOnes * 0x000E) & ~aWord & kHighBits) != 0;
}

bool EndsName(char16_t aUnit) {
    return aUnit == 0 || aUnit == u'\n' || aUnit == u'\r';
}

}  // namespace

QString KeptGlyphName(const QString& aName) {
    // Called for every glyph named, often twice: four units are tested at a
    // time, and only a word holding a low unit is looked at one by one.
    const auto* text = reinterpret_cast<const char16_t*>(aName.constData());
    const qsizetype size = aName.size();
    qsizetype at = 0;
    for (; at + 4 <= size; at += 4) {
        uint64_t word = 0;
        std::memcpy(&word, text + at, sizeof(word));
        if (!HasUnitBelow0E(word)) continue;
        for (qsizetype i = at; i < at + 4; ++i)
            if (EndsName(text[i])) return aName.left(i);
    }
    for (; at < size; ++at)
        if (EndsName(text[at])) return aName.left(at);
    return aName;
}

}  // namespace qm
