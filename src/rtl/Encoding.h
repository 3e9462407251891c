#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qm {

// The text encodings the string lists read and write. Auto is a reading choice
// only: UTF-8 when the bytes are valid UTF-8, else Windows-1252 (the code page
// older files of the program were written in); written, it means UTF-8.
enum class TTextEncoding { Auto, UTF8, UTF16LE, UTF16BE, Windows1252 };

// The byte-order mark of an encoding (empty for Auto and Windows-1252).
QByteArray Preamble(TTextEncoding aEncoding);
// Recognises a UTF-8, UTF-16LE or UTF-16BE byte-order mark at the start of
// aBytes: sets aEncoding and returns the mark's length, or returns 0.
int DetectPreamble(const QByteArray& aBytes, TTextEncoding& aEncoding);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const QByteArray& aBytes);

// Windows-1252. The five bytes the code page leaves undefined (81 8D 8F 90 9D)
// map to the code points of the same value, so every byte survives a round trip;
// characters the code page lacks are written as "?".
QString DecodeWindows1252(const QByteArray& aBytes);
QByteArray EncodeWindows1252(const QString& aText);
// One character each way; the byte of a code point the code page lacks is -1.
char16_t Windows1252ToUnicode(uint8_t aByte);
int32_t UnicodeToWindows1252(int32_t aCodepoint);

// Bytes without a byte-order mark to text and back. Malformed UTF-8 and a dangling
// odd byte of UTF-16 become U+FFFD.
QString DecodeText(const QByteArray& aBytes, TTextEncoding aEncoding);
QByteArray EncodeText(const QString& aText, TTextEncoding aEncoding);

// Decodes bytes that may start with a byte-order mark: a mark selects its own
// encoding (whatever aDefault says, since a mark cannot be mistaken), else
// aDefault applies. aFound, when given, receives the encoding used (Auto resolved).
QString DecodeTextWithPreamble(const QByteArray& aBytes, TTextEncoding aDefault,
                               TTextEncoding* aFound = nullptr);

}  // namespace qm
