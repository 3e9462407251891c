/*
 * Answers questions about a lookup kind from its row in kLookupKinds: its table, type number, name
 * and icon. A table built at compile time turns the kind's number into a row index, and
 * LookupKindRow is the checked way in. Most other functions go through it and choose their own
 * answer when it returns nil. LookupTypeDescription instead starts from a table and type number
 * and uses its own name lists.
 */
#include "layout/lookups/LookupKind.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace qm {

namespace {

// Each kind's number leads straight to its row: importing a font and shaping
// a text ask for the rows of every lookup they meet.
constexpr std::array<int8_t, 256> kRowOfNumber = [] {
    std::array<int8_t, 256> rows{};
    // Zero is a real row index (Unknown's), so an unused number needs -1 to stand apart from it.
    rows.fill(-1);
    for (size_t i = 0; i < std::size(kLookupKinds); ++i)
        rows[size_t(kLookupKinds[i].Kind)] = int8_t(i);
    return rows;
}();

// Every kind has a number below 256 and one row.
constexpr bool RowsAreOnePerKind() {
    for (size_t i = 0; i < std::size(kLookupKinds); ++i) {
        const auto number = int32_t(kLookupKinds[i].Kind);
        if (number < 0 || number >= int32_t(kRowOfNumber.size())) return false;
        // Two rows with the same kind fail here: the later one overwrote the entry, so the earlier
        // row no longer finds its own index.
        if (kRowOfNumber[size_t(number)] != int8_t(i)) return false;
    }
    // Row indices are held in int8_t, which ends at 127.
    return std::size(kLookupKinds) < 128;
}
static_assert(RowsAreOnePerKind(), "each lookup kind needs one row, and a number below 256");

}  // namespace

const TLookupKindRow* LookupKindRow(TLookupKind aKind) {
    // As unsigned, a negative kind becomes a huge number, so the single upper bound check rejects
    // it too.
    const auto number = uint32_t(aKind);
    if (number >= kRowOfNumber.size() || kRowOfNumber[number] < 0) return nullptr;
    return &kLookupKinds[size_t(kRowOfNumber[number])];
}

bool IsGPOSLookupType(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    return row != nullptr && !row->GSUB;
}

bool IsGSUBLookupType(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    // Unknown and Extension have GSUB set but Number 0, so they count as neither GSUB nor GPOS.
    return row != nullptr && row->GSUB && row->Number != 0;
}

bool IsUnknownLookupType(TLookupKind aKind) {
    return aKind == TLookupKind::Unknown;
}

bool IsChainedContextLookupType(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    return row != nullptr && row->ChainedContext;
}

QString LookupTypeToName(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    return row != nullptr ? QString::fromLatin1(row->Name) : QString();
}

void LookupTypeToSpec(TLookupKind aKind, bool& aIsGSUB, int& aNumber) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    // Not the same as IsGSUBLookupType: Unknown, Extension and numbers without a row give true
    // here, with type 0.
    aIsGSUB = !IsGPOSLookupType(aKind);
    aNumber = row != nullptr ? row->Number : 0;
}

QString LookupTypeDescription(bool aGSUB, int aNumber) {
    static const char* const kGSUB[] = {
        "single substitution",     "multiple substitution",
        "alternate substitution",  "ligature substitution",
        "contextual substitution", "chained contexts substitution",
        "extension substitution",  "reverse chained single substitution"};
    static const char* const kGPOS[] = {"single adjustment",      "pair adjustment",
                                        "cursive attachment",     "mark-to-base",
                                        "mark-to-ligature",       "mark-to-mark",
                                        "contextual positioning", "chained contexts positioning",
                                        "extension positioning"};
    const auto name = [aNumber](const auto& aNames) {
        // Names stand in type order from 1, so GPOS 4 reads entry 3, "mark-to-base"; GSUB 9 is
        // past its eight names and gives "type 9".
        return aNumber >= 1 && size_t(aNumber) <= std::size(aNames)
                   ? QString::fromLatin1(aNames[aNumber - 1])
                   : QStringLiteral("type %1").arg(aNumber);
    };
    return aGSUB ? name(kGSUB) : name(kGPOS);
}

// The number alone does not tell the table: SingleAdjustment and SingleSubstitution both give 1.
int LookupTypeToSpecNumber(TLookupKind aKind) {
    bool isGSUB = false;
    int number = 0;
    LookupTypeToSpec(aKind, isGSUB, number);
    return number;
}

int LookupImageIndex(int aIndex) {
    return aIndex + 180;
}

int LookupTypeImageIndex(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    // A kind without a row shares icon 3 with Unknown, at position 183.
    return LookupImageIndex(row != nullptr ? row->Icon : 3);
}

}  // namespace qm
