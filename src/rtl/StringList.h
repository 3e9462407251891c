#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "rtl/Encoding.h"

namespace qm {

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Delphi's string list, for the places where its Text, CommaText, sorting,
// name=value and file behaviour matters. Each string may carry an object pointer
// that the list does not own. Index errors raise EListError "List index out of
// bounds (n)"; changing a string in place or inserting at an index of a sorted
// list raises EListError "Operation not allowed on sorted list".
//
// Comparisons (IndexOf, Find, sorting, names) ignore ASCII case unless
// CaseSensitive is set, then they are ordinal.
class TStringList {
public:
    TStringList() = default;
    explicit TStringList(const QStringList& aStrings);

    int Count() const { return int(fItems.size()); }
    const QString& Strings(int aIndex) const;
    const QString& operator[](int aIndex) const { return Strings(aIndex); }
    void SetStrings(int aIndex, const QString& aValue);
    void* Objects(int aIndex) const;
    void SetObjects(int aIndex, void* aObject);

    // Appends, or inserts at the sorted position when Sorted (see Duplicates).
    // Returns the string's index.
    int Add(const QString& aString);
    int AddObject(const QString& aString, void* aObject);
    void AddStrings(const TStringList& aStrings);
    void AddStrings(const QStringList& aStrings);
    void Insert(int aIndex, const QString& aString);
    void InsertObject(int aIndex, const QString& aString, void* aObject);
    void Delete(int aIndex);
    void Exchange(int aIndex1, int aIndex2);
    void Clear() { fItems.clear(); }

    // The index of the first equal string (binary search when sorted), or -1.
    int IndexOf(const QString& aString) const;
    int IndexOfObject(const void* aObject) const;
    // Binary search of a sorted list: True when found. aIndex receives the
    // string's index, or where it would be inserted; with dupAccept the first
    // of equal strings.
    bool Find(const QString& aString, int& aIndex) const;

    // Sorts stably, so equal strings keep their order.
    void Sort();
    // Sorts stably by aCompare(list, i, j), indexes into the list as it was
    // before sorting; the result is negative, zero or positive.
    void CustomSort(const std::function<int(const TStringList&, int, int)>& aCompare);
    bool Sorted() const { return fSorted; }
    void SetSorted(bool aValue);
    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool aValue);
    // Only consulted by Add on a sorted list: dupIgnore returns the existing
    // string's index without adding, dupError raises EListError "String list does
    // not allow duplicates", dupAccept inserts before the equal strings.
    TDuplicates Duplicates() const { return fDuplicates; }
    void SetDuplicates(TDuplicates aValue) { fDuplicates = aValue; }
    int CompareStrings(const QString& a, const QString& b) const;

    // Every string followed by LineBreak (the last one only when
    // TrailingLineBreak). Setting the text splits it at CR LF, CR and LF when
    // LineBreak is the default CR LF, else at LineBreak only; a final line break
    // does not start another line.
    QString Text() const;
    void SetText(const QString& aText);
    const QString& LineBreak() const { return fLineBreak; }
    void SetLineBreak(const QString& aValue) { fLineBreak = aValue; }
    bool TrailingLineBreak() const { return fTrailingLineBreak; }
    void SetTrailingLineBreak(bool aValue) { fTrailingLineBreak = aValue; }

    // Strings joined by Delimiter. A string that holds the delimiter or the quote
    // character, or (unless StrictDelimiter) a character <= U+0020, is quoted with
    // QuoteChar and its quote characters doubled; a single empty string is two
    // quote characters. Parsing reverses this; unless StrictDelimiter it skips
    // blanks between items and treats a blank as a delimiter.
    QString DelimitedText() const;
    void SetDelimitedText(const QString& aText);
    // DelimitedText with ",", '"' and StrictDelimiter off, whatever those are set to.
    QString CommaText() const;
    void SetCommaText(const QString& aText);
    QChar Delimiter() const { return fDelimiter; }
    void SetDelimiter(QChar aValue) { fDelimiter = aValue; }
    QChar QuoteChar() const { return fQuoteChar; }
    void SetQuoteChar(QChar aValue) { fQuoteChar = aValue; }
    bool StrictDelimiter() const { return fStrictDelimiter; }
    void SetStrictDelimiter(bool aValue) { fStrictDelimiter = aValue; }

    // Strings of the form name=value. Names is empty for a string without the
    // separator. Values gives the value of the first string with that name (empty
    // when none); setting an empty value deletes the string, setting another
    // replaces the string in place or appends one (a sorted list re-adds it).
    QChar NameValueSeparator() const { return fNameValueSeparator; }
    void SetNameValueSeparator(QChar aValue) { fNameValueSeparator = aValue; }
    QString Names(int aIndex) const;
    int IndexOfName(const QString& aName) const;
    QString Values(const QString& aName) const;
    void SetValues(const QString& aName, const QString& aValue);
    QString ValueFromIndex(int aIndex) const;
    void SetValueFromIndex(int aIndex, const QString& aValue);

    // Reading replaces the strings with the lines of the bytes from the stream's
    // position to its end. A byte-order mark (UTF-8, UTF-16LE, UTF-16BE) selects
    // its encoding; without one the given encoding applies, by default
    // DefaultEncoding (Auto: UTF-8 when valid, else Windows-1252).
    void LoadFromStream(TStream& aStream);
    void LoadFromStream(TStream& aStream, TTextEncoding aEncoding);
    void LoadFromFile(const QString& aFileName);
    void LoadFromFile(const QString& aFileName, TTextEncoding aEncoding);
    TTextEncoding DefaultEncoding() const { return fDefaultEncoding; }
    void SetDefaultEncoding(TTextEncoding aValue) { fDefaultEncoding = aValue; }

    // Writes Text, UTF-8 unless told otherwise, with the encoding's byte-order
    // mark when WriteBOM or when the text starts with U+FEFF. Files are replaced atomically;
    // failure raises EFCreateError.
    void SaveToStream(TStream& aStream) const;
    void SaveToStream(TStream& aStream, TTextEncoding aEncoding) const;
    void SaveToFile(const QString& aFileName) const;
    void SaveToFile(const QString& aFileName, TTextEncoding aEncoding) const;
    bool WriteBOM() const { return fWriteBOM; }
    void SetWriteBOM(bool aValue) { fWriteBOM = aValue; }

    QStringList ToQStringList() const;

private:
    struct TItem {
        QString String;
        void* Object = nullptr;
    };

    void CheckIndex(int aIndex) const;
    void InsertItem(int aIndex, const QString& aString, void* aObject);
    QByteArray Encoded(TTextEncoding aEncoding) const;
    QString JoinDelimited(QChar aDelimiter, QChar aQuote, bool aStrict) const;
    void SplitDelimited(const QString& aText, QChar aDelimiter, QChar aQuote, bool aStrict);

    std::vector<TItem> fItems;
    bool fSorted = false;
    bool fCaseSensitive = false;
    TDuplicates fDuplicates = dupIgnore;
    QString fLineBreak = QStringLiteral("\r\n");
    bool fTrailingLineBreak = true;
    QChar fDelimiter = u',';
    QChar fQuoteChar = u'"';
    bool fStrictDelimiter = false;
    QChar fNameValueSeparator = u'=';
    TTextEncoding fDefaultEncoding = TTextEncoding::Auto;
    bool fWriteBOM = false;
};

}  // namespace qm
