/*
 * Loads UnicodeData.txt into records sorted by code point and answers questions about names,
 * categories and mark order from them. LoadFromStream passes each line through ParseLine, sorts
 * the records and then derives the canonical list, which so inherits their order. Lookups by code
 * point bisect the sorted records, while the name search walks them. The free functions that need
 * character data read the global UnicodeNames and accept null, in which case combining classes
 * count as 0. The two reordering functions work on a copy of the items and write it back into the
 * same positions, so the length of the list stays the same.
 */
#include "fontdata/unicode/UnicodeNames.h"

#include <QLatin1StringView>
#include <algorithm>
#include <utility>
#include <vector>

#include "fontdata/NumericLists.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/unicode/UnicodeDataText.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

TUnicodeNames* UnicodeNames = nullptr;

// ---------------------------------------------------------------------------
// TCanonicals

TCanonical* TCanonicals::ByCodePoint(int32_t aCodePoint) const {
    for (TCanonical* canonical : *this)
        if (canonical->fUnicodeValue == aCodePoint) return canonical;
    return nullptr;
}

// A decomposition into a single code point is stored with -1 in second place, so it is found only
// when -1 is passed there: U+00C5 is stored as 0x41, 0x30A, but U+212B as 0xC5, -1.
TCanonical* TCanonicals::Find(int32_t aDecompositionMapping1,
                              int32_t aDecompositionMapping2) const {
    for (TCanonical* canonical : *this)
        if (canonical->fDecompositionMapping1 == aDecompositionMapping1 &&
            canonical->fDecompositionMapping2 == aDecompositionMapping2)
            return canonical;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

// Types whose code points are kept in the record. For the rest, such as <font> or <super>, only
// the type is recorded and the four mapping fields stay 0.
bool KeepsDecompositionMapping(TDecompositionType aType) {
    switch (aType) {
        case dtCanonical:
        case dtInitial:
        case dtMedial:
        case dtFinal:
        case dtIsolated:
        case dtCompatibility:
            return true;
        default:
            return false;
    }
}

// Reads the decomposition field into aMapping; false when a code point in it is
// not a hexadecimal number.
bool ParseDecomposition(QByteArrayView aField, int32_t aCodePoint, TUnicodeMapping& aMapping) {
    if (aField.isEmpty()) {
        aMapping.DecompositionType = dtNone;
        return true;
    }
    if (aField.startsWith('<')) {
        // Cutting off the tag also moves aField past it, so the loop below begins at the first
        // code point.
        const QByteArrayView tag = ucd::ExtractField(aField, ' ');
        aMapping.DecompositionType = DecompositionTypeFromTag(tag);
    } else {
        aMapping.DecompositionType = dtCanonical;
    }
    // A field such as "<super> 0032" ends here with its type set; its code points are not even
    // checked for being hexadecimal. The same goes for an unknown tag, which has become dtNone.
    if (!KeepsDecompositionMapping(aMapping.DecompositionType)) return true;

    // Places that are not filled stay -1, which differs from the 0 of a record without a stored
    // mapping: "0041 030A" gives 0x41, 0x30A, -1, -1.
    int32_t codes[4] = {-1, -1, -1, -1};
    int count = 0;
    // A mapping of more than four code points is cut to its first four without being reported as
    // an error.
    while (!aField.isEmpty() && count < 4) {
        const QByteArrayView token = ucd::Trim(ucd::ExtractField(aField, ' '));
        if (token.isEmpty()) continue;  // a doubled blank
        if (!ucd::TryHex(token, codes[count])) return false;
        ++count;
    }
    // The four fields are set together or not at all. When the first code is 0 or the code point
    // itself, they keep their 0 while the type stays as determined above.
    if (codes[0] > 0 && codes[0] != aCodePoint) {
        aMapping.DecompositionMapping1 = codes[0];
        aMapping.DecompositionMapping2 = codes[1];
        aMapping.DecompositionMapping3 = codes[2];
        aMapping.DecompositionMapping4 = codes[3];
    }
    return true;
}

// A rejected field gives -1, the record's own default for these mappings, so it does not cost the
// line its record.
int32_t ParseCaseMapping(QByteArrayView aField) {
    int32_t value;
    return ucd::TryHex(aField, value) ? value : -1;
}

// One data line; nullptr for comments and lines that cannot be read.
std::unique_ptr<TUnicodeMapping> ParseLine(QByteArrayView aLine) {
    if (aLine.startsWith('#')) return nullptr;
    QByteArrayView rest = aLine;
    // A line of UnicodeData.txt has 15 fields. Read here are 0 (code point), 1 (name), 2
    // (category), 3 (combining class), 4 (bidirectional class), 5 (decomposition), 10 (older
    // name), 12 and 13 (upper and lower case).
    QByteArrayView fields[15];
    for (QByteArrayView& field : fields)
        field = ucd::Trim(ucd::ExtractField(rest, ';'));

    int32_t codePoint;
    if (fields[0].isEmpty() || !ucd::TryHex(fields[0], codePoint)) return nullptr;

    auto mapping = std::make_unique<TUnicodeMapping>();
    mapping->UnicodeValue = codePoint;
    // Control characters share the name "<control>", so field 10 is added to tell them apart:
    // U+0009 becomes "<control> [CHARACTER TABULATION]".
    if (fields[1] == QByteArrayView("<control>") && !fields[10].isEmpty())
        mapping->UnicodeName =
            QStringLiteral("%1 [%2]").arg(ucd::ToString(fields[1]), ucd::ToString(fields[10]));
    else
        mapping->UnicodeName = ucd::ToString(fields[1]);
    mapping->GeneralCategory = GeneralCategoryFromCode(fields[2]);
    // Here -1 marks an unreadable class; CombiningClassOf raises it to 0 so that the reordering
    // treats the character as a starter.
    if (!ucd::TryDecimal(fields[3], mapping->CanonicalCombiningClass))
        mapping->CanonicalCombiningClass = -1;
    mapping->BidiClass = BidiClassFromCode(fields[4]);
    // After the code point, this is the one field that can reject the line; the other parsed
    // fields fall back to a default when they cannot be read.
    if (!ParseDecomposition(fields[5], codePoint, *mapping)) return nullptr;
    mapping->UppercaseMapping = ParseCaseMapping(fields[12]);
    mapping->LowercaseMapping = ParseCaseMapping(fields[13]);
    return mapping;
}

}  // namespace

// ---------------------------------------------------------------------------
// TUnicodeNames

TUnicodeNames::TUnicodeNames() : fCanonicals(std::make_unique<TCanonicals>()) {}

TUnicodeNames::~TUnicodeNames() = default;

void TUnicodeNames::LoadFromFile(const QString& aFileName) {
    TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TUnicodeNames::LoadFromStream(TStream& fsData) {
    const QByteArray text = ucd::ReadText(fsData);
    Clear();
    // The decompositions belong to the records: a second load must not leave
    // those of the first behind, where Find would still meet them first.
    fCanonicals->Clear();
    // An upper bound: one record per line, plus one for a last line without a newline. Skipped
    // lines only make it larger than needed.
    Reserve(text.count('\n') + 1);
    ucd::ForEachLine(text, [this](QByteArrayView aLine) {
        if (std::unique_ptr<TUnicodeMapping> mapping = ParseLine(aLine)) Add(std::move(mapping));
    });
    // GetUnicodeCodePointInfo bisects the list and depends on this order, whatever order the data
    // came in.
    Sort([](const TUnicodeMapping* a, const TUnicodeMapping* b) {
        return a->UnicodeValue < b->UnicodeValue;
    });
    for (const TUnicodeMapping* mapping : *this) {
        // Compatibility decompositions stay out, so that Find cannot compose a pair into a
        // compatibility character.
        if (mapping->DecompositionType != dtCanonical) continue;
        auto canonical = std::make_unique<TCanonical>();
        canonical->fUnicodeValue = mapping->UnicodeValue;
        canonical->fDecompositionMapping1 = mapping->DecompositionMapping1;
        canonical->fDecompositionMapping2 = mapping->DecompositionMapping2;
        fCanonicals->Add(std::move(canonical));
    }
}

TUnicodeMapping* TUnicodeNames::GetUnicodeCodePointInfo(int32_t Index) const {
    // Lower bound, so that a code point listed twice gives its first record.
    qsizetype lo = 0;
    qsizetype hi = Count();
    // Records before lo are below Index, those from hi onwards are not. With code points 5, 9, 9,
    // 12 and Index 9, hi goes to 2 and then 1, lo goes to 1, and the first 9 is found.
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (Items(mid)->UnicodeValue < Index)
            lo = mid + 1;
        else
            hi = mid;
    }
    // When all records are smaller, lo equals Count(), so the bound is tested before the record is
    // read.
    if (lo < Count() && Items(lo)->UnicodeValue == Index) return Items(lo);
    return nullptr;
}

TUnicodeMapping* TUnicodeNames::RecordOf(int64_t aCodePoint) const {
    // Checked before narrowing: 0x100000041 cut to 32 bits would turn into 0x41 and find the
    // record of the letter A.
    if (aCodePoint < 0 || aCodePoint > INT32_MAX) return nullptr;
    return GetUnicodeCodePointInfo(int32_t(aCodePoint));
}

QString TUnicodeNames::GetUnicode(int64_t Index) const {
    const TUnicodeMapping* mapping = RecordOf(Index);
    return mapping ? mapping->UnicodeName : QString();
}

// Lowers the whole name, then raises the first character and the one after "capital letter ". Just
// one character is raised there, so "LATIN CAPITAL LETTER AE" becomes "Latin capital letter Ae".
QString TUnicodeNames::GetCharacterDescription(int64_t aCharMapping, bool aIsSymbol) const {
    if (aCharMapping < 0) return QString();
    // Symbol codes up to 0xEFFF are looked up unchanged, higher ones are translated first. A value
    // that does not fit int32_t becomes -1, for which GetUnicode returns an empty string.
    if (aIsSymbol && aCharMapping > 0xEFFF)
        aCharMapping = aCharMapping > INT32_MAX ? -1 : SymbolCodeToUnicode(int32_t(aCharMapping));
    QString text = LowerCase(GetUnicode(aCharMapping));
    const QLatin1StringView capital("capital letter ");
    const qsizetype at = text.indexOf(capital);
    // The second test keeps the index inside the string when the name ends with the phrase.
    if (at >= 0 && at + capital.size() < text.size())
        text[at + capital.size()] = text[at + capital.size()].toUpper();
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// With aIsSymbol set the result is empty for any code, unlike GetCharacterDescription, which
// translates the code and looks it up.
QString TUnicodeNames::GetCharacterGeneralCategory(int64_t aCharMapping, bool aIsSymbol) const {
    if (aIsSymbol) return QString();
    const TUnicodeMapping* mapping = RecordOf(aCharMapping);
    return mapping ? GeneralCategoryDescription(mapping->GeneralCategory) : QString();
}

// The previous value is itself excluded, so passing in the last hit steps to the next one. A
// forward search from the start takes -1, a backward one from the end takes a value above the last
// code point. An empty SearchString matches every record unless FindWholeWordsOnly is set.
int32_t TUnicodeNames::SearchPartOfName(const QString& SearchString, int64_t PreviousUnicodeValue,
                                        bool MatchCase, bool FindWholeWordsOnly,
                                        bool SearchBackward) const {
    const QString wanted = MatchCase ? SearchString : UpperCase(SearchString);
    auto matches = [&](const TUnicodeMapping* aMapping) {
        const QString name = MatchCase ? aMapping->UnicodeName : UpperCase(aMapping->UnicodeName);
        return FindWholeWordsOnly ? name == wanted : name.contains(wanted);
    };
    if (SearchBackward) {
        for (qsizetype i = Count() - 1; i >= 0; --i) {
            const TUnicodeMapping* mapping = Items(i);
            if (mapping->UnicodeValue < PreviousUnicodeValue && matches(mapping))
                return mapping->UnicodeValue;
        }
    } else {
        for (const TUnicodeMapping* mapping : *this)
            if (mapping->UnicodeValue > PreviousUnicodeValue && matches(mapping))
                return mapping->UnicodeValue;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Free functions

bool IsInvisibleCodepoint(int32_t aCodePoint) {
    // Takes in negative values as well as the C0 controls and the space, then DEL, the C1 controls
    // and the no-break space.
    if (aCodePoint <= 0x20 || (aCodePoint >= 0x7F && aCodePoint <= 0xA0)) return true;
    // These lists are needed besides the category test below, which would miss many of them:
    // U+3000 is a space separator and U+3164 counts as a letter.
    switch (aCodePoint) {
        case 0xAD:
        case 0x034F:
        case 0x115F:
        case 0x1160:
        case 0x1680:
        case 0x180E:
        case 0x2011:
        case 0x2028:
        case 0x2029:
        case 0x205F:
        case 0x2800:
        case 0x2D7C:
        case 0x3000:
        case 0x3164:
        case 0xFEFF:
        case 0xFFA0:
            return true;
        default:
            break;
    }
    if ((aCodePoint >= 0x2000 && aCodePoint <= 0x200F) ||
        (aCodePoint >= 0x202A && aCodePoint <= 0x202F) ||
        (aCodePoint >= 0x2060 && aCodePoint <= 0x2063) ||
        (aCodePoint >= 0xFE00 && aCodePoint <= 0xFE0F) ||
        (aCodePoint >= 0xFFF9 && aCodePoint <= 0xFFFD))
        return true;
    if (UnicodeNames) {
        if (const TUnicodeMapping* mapping = UnicodeNames->GetUnicodeCodePointInfo(aCodePoint))
            return mapping->GeneralCategory == gcControl || mapping->GeneralCategory == gcFormat;
    }
    return false;
}

bool IsDefaultIgnorableCodepoint(int32_t aCodePoint) {
    // The ranges of the property Default_Ignorable_Code_Point, ascending.
    static constexpr std::pair<int32_t, int32_t> kRanges[] = {
        {0x00AD, 0x00AD},  {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
        {0x17B4, 0x17B5},  {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x206F},  {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},  {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF}};
    if (aCodePoint < kRanges[0].first) return false;
    // The first range that does not end before the code point decides, which requires ascending
    // ranges without overlap. 0x2030 lies past 0x202E, so it is tested against 0x2060 to 0x206F
    // and gives false.
    for (const auto& [first, last] : kRanges)
        if (aCodePoint <= last) return aCodePoint >= first;
    return false;
}

namespace {

// Combining class from the global character data; a code point without a
// record, or with an unreadable class, counts as a starter.
int32_t CombiningClassOf(int32_t aCodePoint) {
    const TUnicodeMapping* mapping =
        UnicodeNames ? UnicodeNames->GetUnicodeCodePointInfo(aCodePoint) : nullptr;
    return mapping ? std::max(mapping->CanonicalCombiningClass, 0) : 0;
}

std::vector<TStableInteger> ItemsOf(const TStableIntegerList& aList) {
    std::vector<TStableInteger> items;
    items.reserve(size_t(aList.Count()));
    for (qsizetype i = 0; i < aList.Count(); ++i)
        items.push_back(aList[i]);
    return items;
}

// aItems needs at least as many entries as aList, since the loop runs over the list's count;
// nothing is added or removed.
void StoreItems(TStableIntegerList& aList, const std::vector<TStableInteger>& aItems) {
    for (qsizetype i = 0; i < aList.Count(); ++i)
        aList.SetItems(i, aItems[size_t(i)]);
}

// The marks that ReorderArabicMarks may pull to the front, ahead of the other marks of the
// cluster.
bool IsModifierCombiningMark(int32_t aCodePoint) {
    switch (aCodePoint) {
        case 0x0654:
        case 0x0655:
        case 0x0658:
        case 0x06DC:
        case 0x06E3:
        case 0x06E7:
        case 0x06E8:
        case 0x08D3:
        case 0x08F3:
            return true;
        default:
            return false;
    }
}

}  // namespace

void NFCReorder(TStableIntegerList& aList) {
    std::vector<TStableInteger> items = ItemsOf(aList);
    std::vector<int32_t> classes(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        classes[i] = CombiningClassOf(items[i].Value);
    // A comparison that lets starters and marks pass each other is no order at
    // all; instead each run of marks is sorted on its own, between starters.
    size_t i = 0;
    // For classes 0, 230, 220, 0, 230 the run at positions 1 and 2 becomes 220, 230, and the last
    // mark stays behind its own starter.
    while (i < items.size()) {
        if (classes[i] == 0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < items.size() && classes[end] != 0)
            ++end;
        std::vector<std::pair<int32_t, TStableInteger>> run;
        for (size_t k = i; k < end; ++k)
            run.emplace_back(classes[k], items[k]);
        // Stability is required here: the order of marks with equal class is significant in
        // canonical ordering and must survive. Only the class is compared.
        std::stable_sort(run.begin(), run.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = i; k < end; ++k)
            items[k] = run[k - i].second;
        i = end;
    }
    StoreItems(aList, items);
}

// Treats the first item as the base and expects the marks in the order NFCReorder leaves, because
// the moves work on unbroken runs of one class. For 0x064E (class 30), 0x0651 (33), 0x0654 (230),
// the partition gives 0x0651, 0x064E, 0x0654, and the 230 pass then moves 0x0654 to the front.
void ReorderArabicMarks(TStableIntegerList& aList) {
    if (aList.Count() < 1) return;
    std::vector<TStableInteger> marks = ItemsOf(aList);
    const TStableInteger base = marks.front();
    marks.erase(marks.begin());

    // Class 33 is the shadda. The partition is stable, so the remaining marks keep their canonical
    // order, on which the passes below rely.
    std::stable_partition(marks.begin(), marks.end(), [](const TStableInteger& aItem) {
        return CombiningClassOf(aItem.Value) == 33;
    });
    // Each pass inserts at the front, so running 220 last puts its marks before those the 230 pass
    // has moved: 0x0655, 0x0654 changes places in the first pass and is restored by the second.
    for (const int32_t combiningClass : {230, 220}) {
        size_t insertAt = 0;
        bool moving = true;
        for (size_t i = 0; i < marks.size(); ++i) {
            // Has to be a copy, as the erase below shifts the elements of the vector.
            const TStableInteger item = marks[i];
            if (CombiningClassOf(item.Value) != combiningClass) {
                insertAt = 0;
                moving = true;
            } else if (moving && IsModifierCombiningMark(item.Value)) {
                marks.erase(marks.begin() + qsizetype(i));
                // insertAt never exceeds i, so the marks after i stay where they are and the loop
                // neither skips nor repeats one. Counting it up keeps the moved marks in their
                // mutual order.
                marks.insert(marks.begin() + qsizetype(insertAt), item);
                ++insertAt;
            } else {
                // Only modifier marks at the head of a run move; the first other mark of the class
                // holds back the rest until a different class resets the state.
                moving = false;
            }
        }
    }
    // With the base back in front, the vector again has as many entries as the list, as StoreItems
    // requires.
    marks.insert(marks.begin(), TStableInteger::Create(base.Value, -1));
    StoreItems(aList, marks);
}

}  // namespace qm
