/*
 * Keeps an ordered list of strings, each with an object pointer, and converts it to and from line
 * text, delimited text and name=value entries. CompareStrings is the one ordering shared by
 * sorting, Find and the lookups, so whatever changes it must re-sort a sorted list. Parsed text,
 * bulk additions and loaded files all enter through AddObject, which means that a sorted list
 * places each string by binary search and applies its duplicate rule. Loading runs from bytes
 * through decoding to SetText; saving runs from Text through Encoded to the stream or file.
 */
#include "rtl/StringList.h"

#include <QSaveFile>
#include <algorithm>
#include <numeric>

#include "rtl/Exceptions.h"
#include "rtl/SaveFileCommit.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

const char* const SDuplicateString = "String list does not allow duplicates";
const char* const SSortedListError = "Operation not allowed on sorted list";

[[noreturn]] void RaiseSortedListError() {
    throw EListError(QString::fromLatin1(SSortedListError));
}

bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

}  // namespace

TStringList::TStringList(const QStringList& aStrings) {
    AddStrings(aStrings);
}

void TStringList::CheckIndex(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

const QString& TStringList::Strings(int aIndex) const {
    CheckIndex(aIndex);
    return fItems[size_t(aIndex)].String;
}

void TStringList::SetStrings(int aIndex, const QString& aValue) {
    if (fSorted) RaiseSortedListError();
    CheckIndex(aIndex);
    fItems[size_t(aIndex)].String = aValue;
}

void* TStringList::Objects(int aIndex) const {
    CheckIndex(aIndex);
    return fItems[size_t(aIndex)].Object;
}

void TStringList::SetObjects(int aIndex, void* aObject) {
    CheckIndex(aIndex);
    fItems[size_t(aIndex)].Object = aObject;
}

int TStringList::Add(const QString& aString) {
    return AddObject(aString, nullptr);
}

int TStringList::AddObject(const QString& aString, void* aObject) {
    int index = Count();
    // index starts as the append position, and on a sorted list Find overwrites it with the
    // insertion point even when it returns false. With dupIgnore a hit returns early: the stored
    // item keeps its own object and aObject is dropped.
    if (fSorted && Find(aString, index)) {
        if (fDuplicates == dupIgnore) return index;
        if (fDuplicates == dupError) throw EListError(QString::fromLatin1(SDuplicateString));
    }
    InsertItem(index, aString, aObject);
    return index;
}

void TStringList::AddStrings(const TStringList& aStrings) {
    // Copy first: aStrings may be this list.
    const std::vector<TItem> items = aStrings.fItems;
    for (const TItem& item : items)
        AddObject(item.String, item.Object);
}

void TStringList::AddStrings(const QStringList& aStrings) {
    for (const QString& s : aStrings)
        Add(s);
}

void TStringList::Insert(int aIndex, const QString& aString) {
    InsertObject(aIndex, aString, nullptr);
}

void TStringList::InsertObject(int aIndex, const QString& aString, void* aObject) {
    if (fSorted) RaiseSortedListError();
    if (aIndex < 0 || aIndex > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    InsertItem(aIndex, aString, aObject);
}

void TStringList::InsertItem(int aIndex, const QString& aString, void* aObject) {
    fItems.insert(fItems.begin() + aIndex, TItem{aString, aObject});
}

void TStringList::Delete(int aIndex) {
    CheckIndex(aIndex);
    fItems.erase(fItems.begin() + aIndex);
}

void TStringList::Exchange(int aIndex1, int aIndex2) {
    CheckIndex(aIndex1);
    CheckIndex(aIndex2);
    std::swap(fItems[size_t(aIndex1)], fItems[size_t(aIndex2)]);
}

int TStringList::CompareStrings(const QString& a, const QString& b) const {
    return fCaseSensitive ? CompareStr(a, b) : CompareText(a, b);
}

int TStringList::IndexOf(const QString& aString) const {
    if (fSorted) {
        int index;
        return Find(aString, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(fItems[size_t(i)].String, aString) == 0) return i;
    return -1;
}

int TStringList::IndexOfObject(const void* aObject) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)].Object == aObject) return i;
    return -1;
}

// Needs the items in CompareStrings order. On a miss low ends at the first item greater than
// aString, or at Count, which is the insertion point: "b" in "a", "c" gives 1, and an empty list
// gives 0.
bool TStringList::Find(const QString& aString, int& aIndex) const {
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = CompareStrings(fItems[size_t(mid)].String, aString);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Setting low above high ends the search at this hit. With dupAccept it goes on to
                // the left instead: for three equal strings the first hit is at 1, dupAccept
                // continues to 0, and the other settings return 1.
                if (fDuplicates != dupAccept) low = mid;
            }
        }
    }
    aIndex = low;
    return found;
}

void TStringList::Sort() {
    std::stable_sort(fItems.begin(), fItems.end(), [this](const TItem& a, const TItem& b) {
        return CompareStrings(a.String, b.String) < 0;
    });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& aCompare) {
    std::vector<int> order(fItems.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes and leaves the items in place, because aCompare reads them through the list
    // while the sort runs. For "c", "a", "b" in alphabetical order the indexes become 1, 2, 0, and
    // the items are then moved out in that order. An exception from aCompare leaves the list
    // unchanged.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return aCompare(*this, a, b) < 0; });
    std::vector<TItem> sorted;
    sorted.reserve(fItems.size());
    for (int i : order)
        sorted.push_back(std::move(fItems[size_t(i)]));
    fItems = std::move(sorted);
}

void TStringList::SetSorted(bool aValue) {
    // Turning sorting on orders what is there but does not remove duplicates; turning it off keeps
    // the current order.
    if (aValue && !fSorted) Sort();
    fSorted = aValue;
}

void TStringList::SetCaseSensitive(bool aValue) {
    if (aValue == fCaseSensitive) return;
    fCaseSensitive = aValue;
    // Find needs the new order at once: "a" precedes "B" when case is ignored, but ordinally "B"
    // (0x42) comes before "a" (0x61).
    if (fSorted) Sort();
}

// ---------------------------------------------------------------------------

QString TStringList::Text() const {
    QString text;
    for (size_t i = 0; i < fItems.size(); ++i) {
        text += fItems[i].String;
        // Without the trailing break, a list of one empty string gives the same text as an empty
        // list, and SetText reads that back as no strings.
        if (fTrailingLineBreak || i + 1 < fItems.size()) text += fLineBreak;
    }
    return text;
}

void TStringList::SetText(const QString& aText) {
    Clear();
    const qsizetype n = aText.size();
    qsizetype i = 0;
    if (fLineBreak == QLatin1String("\r\n")) {
        while (i < n) {
            const qsizetype start = i;
            while (i < n && aText[i] != u'\r' && aText[i] != u'\n')
                ++i;
            Add(aText.mid(start, i - start));
            // CR and LF are each skipped at most once and in this order, so CR LF is one break. In
            // LF CR the CR is left to end another, empty line: "a\n\rb" gives "a", "", "b".
            if (i < n && aText[i] == u'\r') ++i;
            if (i < n && aText[i] == u'\n') ++i;
        }
        return;
    }
    // Must come before the loop below: an empty separator matches at every position, and i would
    // never advance.
    if (fLineBreak.isEmpty()) {
        if (n > 0) Add(aText);
        return;
    }
    while (i < n) {
        qsizetype end = aText.indexOf(fLineBreak, i);
        if (end < 0) end = n;
        Add(aText.mid(i, end - i));
        i = end < n ? end + fLineBreak.size() : n;
    }
}

QString TStringList::JoinDelimited(QChar aDelimiter, QChar aQuote, bool aStrict) const {
    // Empty text would read back as an empty list, so one empty string is written as a quote pair,
    // which SplitDelimited turns into one empty item.
    if (Count() == 1 && fItems[0].String.isEmpty()) return QString(2, aQuote);
    QString text;
    for (size_t i = 0; i < fItems.size(); ++i) {
        const QString& s = fItems[i].String;
        const bool quote = std::any_of(s.begin(), s.end(), [&](QChar c) {
            return c == aQuote || c == aDelimiter || (!aStrict && IsBlank(c));
        });
        if (i > 0) text += aDelimiter;
        if (quote) {
            text += aQuote;
            for (QChar c : s) {
                text += c;
                if (c == aQuote) text += c;
            }
            text += aQuote;
        } else {
            text += s;
        }
    }
    return text;
}

void TStringList::SplitDelimited(const QString& aText, QChar aDelimiter, QChar aQuote,
                                 bool aStrict) {
    Clear();
    const qsizetype n = aText.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        if (!aStrict)
            while (i < n && IsBlank(aText[i]))
                ++i;
    };
    skipBlanks();
    // Each round starts at an item or at a delimiter that marks an empty one, and consumes at
    // least one character, so the loop ends. With a comma as delimiter, "a,,b" gives "a", "" and
    // "b".
    while (i < n) {
        QString item;
        if (aText[i] == aQuote) {
            // A quoted item ends at a single quote character; a doubled one stands
            // for itself; a missing closing quote takes the rest of the text.
            ++i;
            while (i < n) {
                if (aText[i] == aQuote) {
                    if (i + 1 < n && aText[i + 1] == aQuote) {
                        item += aQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += aText[i++];
            }
        } else {
            const qsizetype start = i;
            // For the text "a b,c" a blank ends the item unless aStrict, giving "a", "b", "c";
            // strictly it gives "a b" and "c".
            while (i < n && (aStrict || !IsBlank(aText[i])) && aText[i] != aDelimiter)
                ++i;
            item = aText.mid(start, i - start);
        }
        Add(item);
        skipBlanks();
        if (i < n && aText[i] == aDelimiter) {
            // Only a delimiter that ends the text stands for a last, empty item.
            if (i + 1 == n) Add(QString());
            ++i;
            skipBlanks();
        }
    }
}

QString TStringList::DelimitedText() const {
    return JoinDelimited(fDelimiter, fQuoteChar, fStrictDelimiter);
}

void TStringList::SetDelimitedText(const QString& aText) {
    SplitDelimited(aText, fDelimiter, fQuoteChar, fStrictDelimiter);
}

QString TStringList::CommaText() const {
    return JoinDelimited(u',', u'"', false);
}

void TStringList::SetCommaText(const QString& aText) {
    SplitDelimited(aText, u',', u'"', false);
}

// ---------------------------------------------------------------------------

QString TStringList::Names(int aIndex) const {
    const QString& s = Strings(aIndex);
    // Only the first separator counts: "a=b=c" has the name "a" and the value "b=c".
    const qsizetype p = s.indexOf(fNameValueSeparator);
    return p >= 0 ? s.left(p) : QString();
}

int TStringList::IndexOfName(const QString& aName) const {
    // Scans even a sorted list, because Find compares whole strings and not names. A string
    // without the separator never matches, even if it equals aName.
    for (int i = 0; i < Count(); ++i) {
        const QString& s = fItems[size_t(i)].String;
        const qsizetype p = s.indexOf(fNameValueSeparator);
        if (p >= 0 && CompareStrings(s.left(p), aName) == 0) return i;
    }
    return -1;
}

QString TStringList::Values(const QString& aName) const {
    const int i = IndexOfName(aName);
    if (i < 0) return QString();
    const QString& s = fItems[size_t(i)].String;
    return s.mid(s.indexOf(fNameValueSeparator) + 1);
}

void TStringList::SetValues(const QString& aName, const QString& aValue) {
    int i = IndexOfName(aName);
    if (aValue.isEmpty()) {
        if (i >= 0) Delete(i);
        return;
    }
    const QString line = aName + fNameValueSeparator + aValue;
    if (fSorted) {
        // A sorted list cannot change a string in place; it takes it anew.
        if (i >= 0) Delete(i);
        Add(line);
    } else if (i < 0) {
        Add(line);
    } else {
        // Only the string changes, so the item's object stays.
        fItems[size_t(i)].String = line;
    }
}

QString TStringList::ValueFromIndex(int aIndex) const {
    const QString& s = Strings(aIndex);
    const qsizetype p = s.indexOf(fNameValueSeparator);
    return p >= 0 ? s.mid(p + 1) : QString();
}

void TStringList::SetValueFromIndex(int aIndex, const QString& aValue) {
    CheckIndex(aIndex);
    if (aValue.isEmpty()) {
        Delete(aIndex);
        return;
    }
    const QString line = Names(aIndex) + fNameValueSeparator + aValue;
    if (fSorted) {
        // The object is saved before Delete removes its item. Adding the new line may place it
        // elsewhere, so aIndex can refer to another string afterwards.
        void* object = fItems[size_t(aIndex)].Object;
        Delete(aIndex);
        AddObject(line, object);
    } else {
        fItems[size_t(aIndex)].String = line;
    }
}

// ---------------------------------------------------------------------------

void TStringList::LoadFromStream(TStream& aStream) {
    LoadFromStream(aStream, fDefaultEncoding);
}

void TStringList::LoadFromStream(TStream& aStream, TTextEncoding aEncoding) {
    // The bytes are read and decoded before SetText clears the list, so a read error leaves the
    // old strings.
    SetText(DecodeTextWithPreamble(aStream.ReadAll(), aEncoding));
}

void TStringList::LoadFromFile(const QString& aFileName) {
    LoadFromFile(aFileName, fDefaultEncoding);
}

void TStringList::LoadFromFile(const QString& aFileName, TTextEncoding aEncoding) {
    TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file, aEncoding);
}

QByteArray TStringList::Encoded(TTextEncoding aEncoding) const {
    const QString text = Text();
    // Loading strips one byte-order mark, so text that itself starts with
    // U+FEFF gets a mark in front to keep that character.
    QByteArray bytes;
    if (fWriteBOM)
        bytes = Preamble(aEncoding);
    else if (text.startsWith(QChar(0xFEFF)))
        bytes = Preamble(aEncoding == TTextEncoding::Auto ? TTextEncoding::UTF8 : aEncoding);
    bytes += EncodeText(text, aEncoding);
    return bytes;
}

// Does not use fDefaultEncoding, which governs loading only: a file loaded as Windows-1252 is
// saved as UTF-8 unless an encoding is passed.
void TStringList::SaveToStream(TStream& aStream) const {
    SaveToStream(aStream, TTextEncoding::UTF8);
}

void TStringList::SaveToStream(TStream& aStream, TTextEncoding aEncoding) const {
    aStream.WriteBytes(Encoded(aEncoding));
}

void TStringList::SaveToFile(const QString& aFileName) const {
    SaveToFile(aFileName, TTextEncoding::UTF8);
}

void TStringList::SaveToFile(const QString& aFileName, TTextEncoding aEncoding) const {
    const QByteArray bytes = Encoded(aEncoding);
    QSaveFile file(aFileName);
    // The three steps run in order and stop at the first failure, so the commit is tried only
    // after every byte was accepted. If opening or writing fails, the QSaveFile is destroyed
    // uncommitted and an existing file keeps its content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !CommitSaveFile(file))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, file.errorString()));
}

QStringList TStringList::ToQStringList() const {
    QStringList list;
    list.reserve(Count());
    for (const TItem& item : fItems)
        list.append(item.String);
    return list;
}

}  // namespace qm
