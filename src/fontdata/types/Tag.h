#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

namespace qm {

// An sfnt or OpenType tag of at most four 8-bit characters, kept as given
// (unpadded); longer text is cut to four characters.
class TTag {
public:
    constexpr TTag() = default;
    constexpr TTag(const char* aText) {
        while (aText != nullptr && fLength < 4 && aText[fLength] != '\0') {
            fChars[fLength] = static_cast<uint8_t>(aText[fLength]);
            ++fLength;
        }
    }
    explicit TTag(const QByteArray& aBytes);

    int Length() const { return fLength; }
    bool IsEmpty() const { return fLength == 0; }
    uint8_t operator[](int aIndex) const { return fChars[static_cast<size_t>(aIndex)]; }
    // The characters as stored, without padding.
    QByteArray ToByteArray() const;

    // Exact comparison: "cvt" and "cvt " differ here.
    bool operator==(const TTag&) const = default;
    auto operator<=>(const TTag&) const = default;

private:
    std::array<uint8_t, 4> fChars{};
    uint8_t fLength = 0;
};

}  // namespace qm
