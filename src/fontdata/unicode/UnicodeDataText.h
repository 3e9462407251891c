#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace qm {

class TStream;

// Byte-level helpers shared by the loaders of the Unicode Character Database
// files. The files are large and plain ASCII in their data fields, so the loaders
// cut fields out of the raw text instead of building a string per line.
namespace ucd {

// The rest of aStream as UTF-8 text: a byte-order mark selects UTF-8 or UTF-16;
// without one, valid UTF-8 is taken as it is and anything else as 8-bit Latin-1.
// The mark itself is dropped.
QByteArray ReadText(TStream& aStream);

// Calls aLine for every line of aText (LF, CR LF or CR ends a line).
template <typename Fn>
void ForEachLine(QByteArrayView aText, Fn&& aLine) {
    const char* p = aText.data();
    const char* const end = p + aText.size();
    while (p < end) {
        const char* e = p;
        while (e < end && *e != '\n' && *e != '\r')
            ++e;
        aLine(QByteArrayView(p, e - p));
        if (e < end && *e == '\r' && e + 1 < end && e[1] == '\n') ++e;
        p = e + 1;
    }
}

// Takes the text before the first aSeparator off aText: aText keeps what follows
// the separator, or becomes empty when there is none.
QByteArrayView ExtractField(QByteArrayView& aText, QByteArrayView aSeparator);
inline QByteArrayView ExtractField(QByteArrayView& aText, char aSeparator) {
    return ExtractField(aText, QByteArrayView(&aSeparator, 1));
}

// Drops blanks and control characters (bytes up to 0x20) at both ends.
QByteArrayView Trim(QByteArrayView aText);

// Hexadecimal digits only (1 to 8 of them, no sign or prefix) giving a value in
// 0 .. 0x7FFFFFFF; false for anything else.
bool TryHex(QByteArrayView aText, int32_t& aValue);
// Decimal digits only, at most 9 of them.
bool TryDecimal(QByteArrayView aText, int32_t& aValue);

inline QString ToString(QByteArrayView aText) {
    return QString::fromUtf8(aText);
}

}  // namespace ucd
}  // namespace qm
