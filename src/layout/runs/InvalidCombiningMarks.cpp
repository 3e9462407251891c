/*
 * Decides whether the marks stacked on one base form an allowed combination, using one table of
 * code point ranges per script. ForScript picks the checker. The caller then passes each mark to
 * AddMark, which raises the counter of the mark's class, and asks IsValid, which only reads the
 * counters. The counters live on in the object, so Reset has to come before the marks of the next
 * base. Arabic alone adds a rule across two classes; the other scripts differ just in their
 * tables.
 */
#include "layout/runs/InvalidCombiningMarks.h"

#include <algorithm>
#include <iterator>

namespace qm {

namespace {

using TMarkClass = TAbstractInvalidCombiningMarks::TMarkClass;

// The enumerators index the counters, and the last one is their number, so a new class belongs
// before it.
enum { kDiac1, kDiac2, kDiac3, kDiac4, kDiac5, kDiac6, kDiac7, kDiac8, kArabicClasses };
constexpr TMarkClass kArabic[] = {
    {0x064B, 0x064C, kDiac1}, {0x064E, 0x064F, kDiac1}, {0x0652, 0x0652, kDiac1},
    {0x0657, 0x0658, kDiac1}, {0x06E1, 0x06E1, kDiac1}, {0x064D, 0x064D, kDiac2},
    {0x0650, 0x0650, kDiac2}, {0x0656, 0x0656, kDiac2}, {0x0651, 0x0651, kDiac3},
    {0x0659, 0x0659, kDiac4}, {0x06DF, 0x06E0, kDiac4}, {0x06E2, 0x06E2, kDiac4},
    {0x06E4, 0x06E4, kDiac4}, {0x06E7, 0x06E8, kDiac4}, {0x06EB, 0x06EC, kDiac4},
    {0x06E3, 0x06E3, kDiac5}, {0x06EA, 0x06EA, kDiac5}, {0x06ED, 0x06ED, kDiac5},
    {0x0670, 0x0670, kDiac6}, {0x0653, 0x0653, kDiac7}, {0x0654, 0x0655, kDiac8},
};

enum {
    kHebrewDiac,
    kCant1,
    kCant2,
    kCant3,
    kCant4,
    kCant5,
    kCant6,
    kCant7,
    kCant8,
    kCant9,
    kCant10,
    kDagesh,
    kDotAbove,
    kHolam,
    kMeteg,
    kPatah,
    kQamats,
    kRafe,
    kShinSinDots,
    kHebrewClasses
};
// 0x05C1 and 0x05C2 share a class, so both on one base are invalid, while 0x05BC has its own class
// and may join either.
constexpr TMarkClass kHebrew[] = {
    {0x05BB, 0x05BB, kHebrewDiac},  {0x0599, 0x0599, kCant1},  {0x05A1, 0x05A1, kCant1},
    {0x05A9, 0x05A9, kCant1},       {0x05AE, 0x05AE, kCant1},  {0x0597, 0x0597, kCant2},
    {0x05A8, 0x05A8, kCant2},       {0x05AC, 0x05AC, kCant2},  {0x05A7, 0x05A7, kCant3},
    {0x05AB, 0x05AB, kCant3},       {0x0598, 0x0598, kCant4},  {0x059C, 0x059C, kCant4},
    {0x059E, 0x059F, kCant4},       {0x059D, 0x059D, kCant5},  {0x05A0, 0x05A0, kCant5},
    {0x059B, 0x059B, kCant6},       {0x05A5, 0x05A5, kCant6},  {0x0591, 0x0591, kCant7},
    {0x05A3, 0x05A3, kCant7},       {0x05A6, 0x05A6, kCant7},  {0x0596, 0x0596, kCant8},
    {0x05A4, 0x05A4, kCant8},       {0x05AA, 0x05AA, kCant8},  {0x059A, 0x059A, kCant9},
    {0x05AD, 0x05AD, kCant9},       {0x05AF, 0x05AF, kCant10}, {0x05BC, 0x05BC, kDagesh},
    {0x05C4, 0x05C4, kDotAbove},    {0x05B9, 0x05B9, kHolam},  {0x05BD, 0x05BD, kMeteg},
    {0x05B7, 0x05B7, kPatah},       {0x05B8, 0x05B8, kQamats}, {0x05BF, 0x05BF, kRafe},
    {0x05C1, 0x05C2, kShinSinDots},
};

enum {
    kThaiAbove1,
    kThaiAbove2,
    kThaiAbove3,
    kThaiAbove4,
    kThaiBelow1,
    kThaiBelow2,
    kThaiAm,
    kThaiClasses
};
// 0x0E34 with 0x0E48 is valid, as they fall in two classes; 0x0E34 with 0x0E35 brings kThaiAbove1
// to 2 and is not.
constexpr TMarkClass kThai[] = {
    {0x0E31, 0x0E31, kThaiAbove1}, {0x0E34, 0x0E37, kThaiAbove1}, {0x0E47, 0x0E47, kThaiAbove2},
    {0x0E4D, 0x0E4D, kThaiAbove2}, {0x0E48, 0x0E4B, kThaiAbove3}, {0x0E4C, 0x0E4C, kThaiAbove4},
    {0x0E4E, 0x0E4E, kThaiAbove4}, {0x0E38, 0x0E39, kThaiBelow1}, {0x0E3A, 0x0E3A, kThaiBelow2},
    {0x0E33, 0x0E33, kThaiAm},
};

enum { kLaoAbove1, kLaoAbove2, kLaoBelow1, kLaoBelow2, kLaoClasses };
constexpr TMarkClass kLao[] = {
    {0x0EB1, 0x0EB1, kLaoAbove1}, {0x0EB4, 0x0EB7, kLaoAbove1}, {0x0EBB, 0x0EBB, kLaoAbove1},
    {0x0ECD, 0x0ECD, kLaoAbove1}, {0x0EC8, 0x0ECC, kLaoAbove2}, {0x0EBC, 0x0EBC, kLaoBelow1},
    {0x0EB8, 0x0EB9, kLaoBelow2},
};

}  // namespace

// The table is kept by pointer, not copied, so it must outlive the object; the tables above are
// static. Each ClassIndex must be below aClassCount, since AddMark indexes the counters unchecked.
TAbstractInvalidCombiningMarks::TAbstractInvalidCombiningMarks(const TMarkClass* aClasses,
                                                               size_t aCount, int32_t aClassCount)
    : fClasses(aClasses), fCount(aCount), fCounters(size_t(aClassCount), 0) {}

void TAbstractInvalidCombiningMarks::Reset() {
    std::fill(fCounters.begin(), fCounters.end(), 0);
}

// Returning at the first hit keeps a mark from counting twice should ranges overlap. The order in
// which marks arrive has no effect on the result.
void TAbstractInvalidCombiningMarks::AddMark(int32_t aCodepoint) {
    for (size_t i = 0; i < fCount; ++i) {
        if (aCodepoint >= fClasses[i].First && aCodepoint <= fClasses[i].Last) {
            ++fCounters[size_t(fClasses[i].ClassIndex)];
            return;
        }
    }
}

// With no marks counted the result is true. Once a counter reaches 2 it stays false until Reset.
bool TAbstractInvalidCombiningMarks::IsValid() const {
    return std::all_of(fCounters.begin(), fCounters.end(),
                       [](int32_t aCount) { return aCount <= 1; });
}

// Each call makes a new checker with zeroed counters, owned by the caller.
std::unique_ptr<TAbstractInvalidCombiningMarks> TAbstractInvalidCombiningMarks::ForScript(
    const TOpenTypeScriptTag& aScript) {
    if (aScript == TOpenTypeScriptTag("arab"))
        return std::make_unique<TInvalidCombiningMarksArabic>();
    if (aScript == TOpenTypeScriptTag("hebr"))
        return std::make_unique<TInvalidCombiningMarksHebrew>();
    if (aScript == TOpenTypeScriptTag("thai"))
        return std::make_unique<TInvalidCombiningMarksThai>();
    // The tag is padded with a space to four characters.
    if (aScript == TOpenTypeScriptTag("lao ")) return std::make_unique<TInvalidCombiningMarksLao>();
    return nullptr;
}

TInvalidCombiningMarksArabic::TInvalidCombiningMarksArabic()
    : TAbstractInvalidCombiningMarks(kArabic, std::size(kArabic), kArabicClasses) {}

// 0x064E and 0x0650 count once each in kDiac1 and kDiac2, which the base check accepts, so the
// pair is refused here. 0x064E with 0x0651 (kDiac3) stays valid.
bool TInvalidCombiningMarksArabic::IsValid() const {
    return TAbstractInvalidCombiningMarks::IsValid() &&
           (Counter(kDiac1) == 0 || Counter(kDiac2) == 0);
}

TInvalidCombiningMarksHebrew::TInvalidCombiningMarksHebrew()
    : TAbstractInvalidCombiningMarks(kHebrew, std::size(kHebrew), kHebrewClasses) {}

TInvalidCombiningMarksThai::TInvalidCombiningMarksThai()
    : TAbstractInvalidCombiningMarks(kThai, std::size(kThai), kThaiClasses) {}

TInvalidCombiningMarksLao::TInvalidCombiningMarksLao()
    : TAbstractInvalidCombiningMarks(kLao, std::size(kLao), kLaoClasses) {}

}  // namespace qm
