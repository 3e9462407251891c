/*
 * Fills a list of code points from text and writes it back as text. ParseCharacters walks the
 * input once through TSelectionText, adding single values and ranges as it meets them, and reports
 * the first error as a message; the two AssignCharactersEx variants turn that message into an
 * exception or a bool. ToStringEx folds runs of neighbours back into ranges. The sorting and
 * duplicate-removing methods change the list in place, and ToStringEx and MatchesEx reorder it too
 * when they sort.
 */
#include "fontdata/CharacterSelection.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

#include "core/ValueFormat.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

// Stands for a number that is well formed but too large for any code point.
constexpr int64_t kNumberTooLarge = int64_t(0x7FFFFFFF) + 1;
// The most UTF-16 units of input quoted in an error message, counted from the start of the failing
// item.
constexpr qsizetype kContextLength = 16;

// Control characters count as blanks too, so tabs and line breaks separate items like spaces.
bool IsBlank(QChar aChar) {
    return aChar.unicode() <= 0x20;
}

bool IsTokenChar(QChar aChar) {
    const char16_t c = aChar.unicode();
    return c == u'$' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') ||
           (c >= u'a' && c <= u'f');
}

// A number the user's value style accepts, whatever its size.
bool IsWellFormedNumber(const QString& aToken) {
    static const QRegularExpression kNumber(
        QStringLiteral("^(\\$[0-9A-Fa-f]+|0x[0-9A-Fa-f]+|[0-9]+)$"));
    QString token = aToken;
    // In style 3 bare digits are hexadecimal: "41F" is tested as "$41F", which the decimal branch
    // of the pattern would refuse. An empty token becomes "$" and still fails.
    if (CodepointStyle() == 3 && !token.startsWith(u'$') && !token.startsWith(u"0x"))
        token.prepend(u'$');
    return kNumber.match(token).hasMatch();
}

// The text being parsed and how far it has been read. The parser moves the
// position forward only, so a long list is read in one pass.
class TSelectionText {
public:
    // Trailing blanks are cut off first, so AtEnd is true right after the last item and a final
    // comma is recognised as such. The text is held by reference and must outlive this object.
    explicit TSelectionText(const QString& aText) : fText(aText), fEnd(aText.size()) {
        while (fEnd > 0 && IsBlank(fText[fEnd - 1]))
            --fEnd;
        SkipBlanks();
    }
    bool AtEnd() const { return fPos >= fEnd; }
    // Reads without a check; call it only while AtEnd is false.
    QChar Next() const { return fText[fPos]; }
    void Skip() { ++fPos; }
    void SkipBlanks() {
        while (fPos < fEnd && IsBlank(fText[fPos]))
            ++fPos;
    }
    QString Left(qsizetype aLength) const {
        return fText.mid(fPos, std::min(aLength, fEnd - fPos));
    }
    // The whole character at the position, both halves of a surrogate pair.
    QString NextCharacter() const {
        if (fEnd - fPos >= 2 && fText[fPos].isHighSurrogate() && fText[fPos + 1].isLowSurrogate())
            return Left(2);
        return Left(1);
    }
    // Takes one number at the position. -1 when the characters taken are no
    // number; a number too large for 32 bits still counts as a number, so that
    // it is reported as an invalid code point rather than as stray text.
    int64_t ReadCodepointToken() {
        SkipBlanks();
        const qsizetype first = fPos;
        while (fPos < fEnd) {
            const QChar c = fText[fPos];
            // An x belongs to the number only as its second character after a 0, so "0x41" is one
            // token while "1x" stops before the x.
            if (IsTokenChar(c) || (c == u'x' && fPos == first + 1 && fText[first] == u'0'))
                ++fPos;
            else
                break;
        }
        const QString token = fText.mid(first, fPos - first);
        const int32_t value = StrToCodepoint(token);
        if (value >= 0) return value;
        return IsWellFormedNumber(token) ? kNumberTooLarge : -1;
    }

private:
    const QString& fText;
    qsizetype fEnd;
    qsizetype fPos = 0;
};

}  // namespace

// Returns an empty string on success, which includes empty input. After an error the list keeps
// the values added before it: "65, Z" leaves 65 in the list.
QString TCharacterSelection::ParseCharacters(const QString& aText) {
    Clear();
    TSelectionText text(aText);
    QString context;
    // A value of 0 or more was a number but no valid code point. A negative one means no number
    // was read, so the character where reading stopped is named, if there is one.
    auto badValue = [&](int64_t aValue) {
        if (aValue >= 0) return Format(QStringLiteral("Invalid code-point [%s]."), {context});
        if (!text.AtEnd())
            return Format(QStringLiteral("Unexpected character [%s] near [%s]."),
                          {text.NextCharacter(), context});
        return Format(QStringLiteral("Unexpected content [%s]."), {context});
    };
    auto endOfContent = [&] {
        return Format(QStringLiteral("Unexpected end of content [%s]."), {context});
    };

    while (!text.AtEnd()) {
        // Taken before the token is read, so that a message quotes the item from its beginning.
        context = text.Left(kContextLength);
        const int64_t value = text.ReadCodepointToken();
        if (!IsValidCodepoint(value)) return badValue(value);
        if (text.AtEnd()) {
            Add(int32_t(value));
        } else if (IsBlank(text.Next())) {
            Add(int32_t(value));
            // Blanks alone separate items, so "65 66" gives two values.
            text.SkipBlanks();
        } else if (text.Next() == u',') {
            Add(int32_t(value));
            text.Skip();
            text.SkipBlanks();
            // A comma promises another item, so "65," is an error.
            if (text.AtEnd()) return endOfContent();
        } else if (text.Next() == u'-') {
            text.Skip();
            // Blanks after the hyphen are skipped here, so "65- 90" is a range. A blank before the
            // hyphen would already have ended the item as a single value.
            const int64_t last = text.ReadCodepointToken();
            if (!IsValidCodepoint(last)) return badValue(last);
            if (last < value)
                return Format(QStringLiteral("Invalid end of range [%s]."), {context});
            // Both ends belong to the range: 65-67 adds 65, 66 and 67, and 65-65 adds one value.
            for (int64_t v = value; v <= last; ++v)
                Add(int32_t(v));
            // After a range the comma may follow blanks, or be left out.
            text.SkipBlanks();
            if (!text.AtEnd() && text.Next() == u',') {
                text.Skip();
                text.SkipBlanks();
                if (text.AtEnd()) return endOfContent();
            }
        } else {
            return Format(QStringLiteral("Unexpected character [%s] near [%s]."),
                          {text.NextCharacter(), context});
        }
    }
    return QString();
}

void TCharacterSelection::AssignCharactersEx(const QString& aInput) {
    const QString error = ParseCharacters(aInput);
    if (!error.isEmpty()) throw ECharacterSelectionException(error);
}

bool TCharacterSelection::TryAssignCharactersEx(const QString& aInput) {
    return ParseCharacters(aInput).isEmpty();
}

// Adds each character above 32, so spaces and control characters are dropped; repeats are kept.
// aIsSymbol has no effect.
void TCharacterSelection::AssignStringEx(const QString& aInput, bool aIsSymbol) {
    Q_UNUSED(aIsSymbol);
    Clear();
    for (qsizetype i = 0; i < aInput.size(); ++i) {
        int32_t codepoint = aInput[i].unicode();
        if (aInput[i].isHighSurrogate() && i + 1 < aInput.size() &&
            aInput[i + 1].isLowSurrogate()) {
            codepoint = int32_t(QChar::surrogateToUcs4(aInput[i], aInput[i + 1]));
            // Steps over the low half, which is already part of the code point. A surrogate
            // without its partner is added as its own value.
            ++i;
        }
        if (codepoint > 32) Add(codepoint);
    }
}

// With aSort the list itself is reordered, not a copy. Without it only ascending neighbours in
// list order form a range, so 67, 66, 65 stays three items.
QString TCharacterSelection::ToStringEx(bool aSort) {
    if (aSort) SortByValue();
    QStringList items;
    qsizetype i = 0;
    while (i < Count()) {
        qsizetype last = i;
        // The sum is done in 64 bits so that the largest int32_t cannot overflow. A repeated value
        // ends the run.
        while (last + 1 < Count() && int64_t(Items(last + 1)) == int64_t(Items(last)) + 1)
            ++last;
        // A pair stays two single values; three or more become a range.
        if (last - i >= 2) {
            items.append(CodepointRangeToStr(Items(i), Items(last)));
            i = last + 1;
        } else {
            items.append(CodepointToStr(Items(i)));
            ++i;
        }
    }
    return items.join(QStringLiteral(", "));
}

void TCharacterSelection::SortByValue() {
    // Most glyphs map one code point, and a sorted list stays as it is; the
    // stable sort would still take a buffer from the heap.
    if (std::is_sorted(begin(), end())) return;
    Sort();
}

// Keeps the first of equal values and the list's order: 66, 65, 66 becomes 66, 65 and the result
// is 1, the number removed.
qsizetype TCharacterSelection::RemoveDuplicates() {
    if (Count() < 2) return 0;
    QSet<int32_t> seen;
    std::vector<int32_t> kept;
    for (const int32_t value : *this)
        if (!seen.contains(value)) {
            seen.insert(value);
            kept.push_back(value);
        }
    return ReplaceItems(kept);
}

qsizetype TCharacterSelection::SortAndRemoveDuplicates() {
    if (Count() < 2) return 0;
    SortByValue();
    std::vector<int32_t> kept;
    // Sorting has put equal values side by side, so comparing with the last one kept is enough.
    for (const int32_t value : *this)
        if (kept.empty() || kept.back() != value) kept.push_back(value);
    return ReplaceItems(kept);
}

// aKept must be the list's own items with some left out: an equal count is taken to mean that
// nothing changed, and the list is then left alone.
qsizetype TCharacterSelection::ReplaceItems(const std::vector<int32_t>& aKept) {
    const qsizetype removed = Count() - qsizetype(aKept.size());
    if (removed == 0) return 0;
    Clear();
    Reserve(qsizetype(aKept.size()));
    for (const int32_t value : aKept)
        Add(value);
    return removed;
}

// Both lists stay sorted afterwards, the caller's aList included.
bool TCharacterSelection::MatchesEx(TCharacterSelection& aList) {
    SortByValue();
    aList.SortByValue();
    return Matches(aList);
}

QString CodepointToDisplayString(bool aIsSymbol, int64_t aCodepoint) {
    if (aIsSymbol) {
        int64_t code = aCodepoint;
        // Symbol codes from 0xF000 up are shifted down, so 0xF041 shows as "A". What then lies
        // outside 32 to 126 gives an empty string.
        if (code >= 0xF000) code -= 0xF000;
        return code >= 32 && code <= 126 ? QString(QChar(char16_t(code))) : QString();
    }
    if (aCodepoint < 0) return QStringLiteral(" ");
    if (aCodepoint < 0x10000) return QString(QChar(char16_t(aCodepoint)));
    // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same step: 0x1F600
    // gives 0x7D + 0xD7C0 = 0xD83D, and its low ten bits 0x200 give 0xDE00.
    const char16_t pair[2] = {char16_t((aCodepoint >> 10) + 0xD7C0),
                              char16_t((aCodepoint & 0x3FF) | 0xDC00)};
    return QString(reinterpret_cast<const QChar*>(pair), 2);
}

}  // namespace qm
