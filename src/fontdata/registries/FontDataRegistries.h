#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

#include "fontdata/types/Tag.h"

namespace qm {

// --- Registries ---------------------------------------------------------------------

struct TAxisRecord {
    bool Official;  // registered by the OpenType axis registry
    TTag Tag;
    const char* Name;
    const char* Description;
};
inline constexpr int kAxisRecordCount = 39;
extern const std::array<TAxisRecord, kAxisRecordCount> AxisRecords;

// Exact comparison of the tag as given (case-sensitive, no padding).
bool FindAxisName(const TTag& aTag, QString& aName);

struct TKnownTableRecord {
    TTag Tag;
    uint8_t Number;  // the number the font readers and writers dispatch on
    const char* Description;
};
inline constexpr int kKnownTableCount = 100;
extern const std::array<TKnownTableRecord, kKnownTableCount> KnownTables;

// The number of the last row whose tag equals aTag exactly (no padding); 0 when none.
uint8_t TableTagToKnownTable(const TTag& aTag);

// The 258 glyphs of the standard Macintosh glyph set, in post-table order.
inline constexpr int kStandardMacGlyphCount = 258;
QString StandardMacGlyphName(int aIndex);
// -1 when the glyph stands for no character.
int32_t StandardMacGlyphUnicode(int aIndex);
// Mac OS Roman code, -1 when the glyph has none.
int32_t StandardMacGlyphMacCode(int aIndex);
// The row of a glyph name (exact), -1 when it is not in the set.
int StandardMacGlyphIndex(const QString& aName);

// --- Tag helpers ----------------------------------------------------------------------

// The first four characters, padded with spaces to four.
TTag PadTag(const TTag& aTag);
// The padded tag as text, each byte taken as the Latin-1 character of that code.
QString TagToString(const TTag& aTag);
// The padded tag as a number, first character in the most significant byte.
uint32_t TagToLongWord(const TTag& aTag);
// The bytes of aValue from the least significant up: a value read big-endian is
// byte-swapped before it is passed.
TTag LongWordToTag(uint32_t aValue);
bool SameTag(const TTag& A, const TTag& B);

// --- Character-code conversions ---------------------------------------------------------

int32_t MacRomanToUnicode(int32_t aCode);
int32_t UnicodeToMacRoman(int32_t aCodepoint);
QByteArray UnicodeToMacRomanString(const QString& aText);
QString MacRomanToUnicodeString(const QByteArray& aBytes);
int32_t StandardEncodingToUnicode(int32_t aCode);
int32_t SymbolCodeToUnicode(int32_t aCode);
int32_t UnicodeToSymbolCode(int32_t aCodepoint);

// The system's 8-bit ("ANSI") code page is Windows-1252 here, whatever the locale, so
// fonts and project files convert the same on every machine.
int32_t AnsiCodeToUnicode(uint8_t aCode);
// The code of a character in the ANSI code page; -1 when it has none.
int32_t UnicodeToAnsiCode(int32_t aCodepoint);
// As a text conversion does it: characters without a code are replaced by their base
// letter where a compatibility decomposition gives one in the code page, else by "?".
uint8_t UnicodeToAnsiCodeBestFit(int32_t aCodepoint);

// --- Text helpers -----------------------------------------------------------------------------

// aToken := the text before the first aSeparator, aText := what follows it; without
// a separator the whole text becomes the token and aText becomes empty.
void ExtractToken(QString& aText, const QString& aSeparator, QString& aToken);
void ExtractField(QString& aText, const QString& aSeparator, QString& aToken);
bool SplitAtFirst(const QString& aText, const QString& aSeparator, QString& aLeft, QString& aRight);
QString RemovePrefixCI(const QString& aText, const QString& aPrefix);
bool RemoveSuffix(QString& aText, const QString& aSuffix);
// "a.001" gives the base "a" and the number 1.
bool SplitNumberedSuffix(const QString& aName, QString& aBase, int32_t& aNumber);
QString EscapeXML(const QString& aText);
QString ValidFileName(const QString& aText);
QString CleanASCIIText(const QString& aText);
// Hexadecimal digits only (no sign, blank or prefix), at most 8 of them and at most
// 0x7FFFFFFF; False for empty text.
bool TryHexDigitsToInt(QStringView aText, int32_t& aValue);

}  // namespace qm
