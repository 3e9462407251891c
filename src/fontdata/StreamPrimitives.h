#pragma once

#include <QString>
#include <cstdint>

#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/Matrix.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"
#include "rtl/DateTime.h"

// The scalar readers and writers every font table, project stream and undo
// record goes through. Names ending in BE move big-endian (sfnt) data, all
// others the little-endian order of project and undo streams.
//
// Readers never leave a value undefined: when the stream ends before a value is
// complete, the reader returns 0 (or the empty/zero record) and the position
// moves past the bytes that were there. Readers of strings and blocks whose
// length comes from the stream check it against the bytes left before they
// allocate and raise EReadError "Stream read error" when it does not fit.
// Writers raise EWriteError "Stream write error" when the stream takes fewer
// bytes than given.

namespace qm {

class TStream;
class TMemoryStream;

// --- Fixed-point, date and byte-order conversions ------------------------------

double F2Dot14ToDouble(int16_t aRaw);
// Rounds half to even and saturates at -2 and 32767/16384; NaN raises EInvalidOp.
int16_t DoubleToF2Dot14(double aValue);

// Seconds since 1904-01-01 to days since 1899-12-30. Values <= 0 and from the
// year 10000 on give 1904-01-01 (day 1462).
TDateTime LongDateTimeToDateTime(int64_t aValue);
int64_t DateTimeToLongDateTime(TDateTime aValue);
// Between local wall-clock time and UTC, by the local time zone at that moment.
TDateTime LocalToUniversalDateTime(TDateTime aValue);
TDateTime UniversalToLocalDateTime(TDateTime aValue);

uint16_t ByteSwapWord(uint16_t aValue);
int16_t ByteSwapSmallInt(int16_t aValue);
uint32_t ByteSwapLongWord(uint32_t aValue);
int32_t ByteSwapInteger(int32_t aValue);
uint32_t ByteSwapCardinal(uint32_t aValue);
int64_t ByteSwapInt64(int64_t aValue);

// The value with the fewest decimal places that still stores as the same Fixed.
double FixedToShortestDouble(const TFixedRec& aFixed);

// --- Little-endian and byte-sized values ----------------------------------------

// Raises EReadError "Stream read error" when fewer than aCount bytes are left.
// Readers call it before they trust a count from the stream, and before fields
// that must raise rather than read as zero when the stream is cut.
void CheckAvailable(TStream& aStream, int64_t aCount);

uint8_t ReadByte(TStream& aStream);
void WriteByte(TStream& aStream, uint8_t aValue);
void WriteUInt8(TStream& aStream, uint8_t aValue);
int8_t ReadShortInt(TStream& aStream);
void WriteShortInt(TStream& aStream, int8_t aValue);
// The byte as stored: any non-zero value passes through unchanged.
uint8_t ReadBool(TStream& aStream);
void WriteBool(TStream& aStream, uint8_t aValue);
bool ReadBoolean(TStream& aStream);
void WriteBoolean(TStream& aStream, bool aValue);

int16_t ReadSmallInt(TStream& aStream);
void WriteSmallInt(TStream& aStream, int16_t aValue);
uint16_t ReadWord(TStream& aStream);
void WriteWord(TStream& aStream, uint16_t aValue);
int32_t ReadInteger(TStream& aStream);
void WriteInteger(TStream& aStream, int32_t aValue);
uint32_t ReadLongWord(TStream& aStream);
void WriteLongWord(TStream& aStream, uint32_t aValue);
int64_t ReadInt64(TStream& aStream);
void WriteInt64(TStream& aStream, int64_t aValue);
float ReadSingle(TStream& aStream);
void WriteSingle(TStream& aStream, float aValue);
double ReadDouble(TStream& aStream);
void WriteDouble(TStream& aStream, double aValue);
TAlphaColor ReadColor(TStream& aStream);
void WriteColor(TStream& aStream, TAlphaColor aValue);

TCoordinatePoint ReadCoordinatePoint(TStream& aStream);
void WriteCoordinatePoint(TStream& aStream, const TCoordinatePoint& aValue);
TDoubleRect ReadDoubleRect(TStream& aStream);
TCM ReadMatrix(TStream& aStream);
void WriteMatrix(TStream& aStream, const TCM& aValue);

// int32 count of UTF-16 code units, then the code units; a count <= 0 is empty.
QString ReadUnicodeString(TStream& aStream);
void WriteUnicodeString(TStream& aStream, const QString& aValue);
// Length byte, then 8-bit text; the writer stores at most 255 bytes.
QString ReadPascalString(TStream& aStream);
void WritePascalString(TStream& aStream, const QString& aValue);
// aLength bytes of 8-bit text, no length; a length <= 0 is empty.
QString ReadAnsiStringN(TStream& aStream, int32_t aLength);
void WriteAnsiString(TStream& aStream, const QString& aValue);

// --- Big-endian (sfnt) values ----------------------------------------------------

int16_t ReadInt16BE(TStream& aStream);
void WriteInt16BE(TStream& aStream, int16_t aValue);
uint16_t ReadUInt16BE(TStream& aStream);
void WriteUInt16BE(TStream& aStream, uint16_t aValue);
int16_t ReadFWordBE(TStream& aStream);
void WriteFWordBE(TStream& aStream, int16_t aValue);
uint16_t ReadUFWordBE(TStream& aStream);
void WriteUFWordBE(TStream& aStream, uint16_t aValue);
uint32_t ReadUInt24BE(TStream& aStream);
void WriteUInt24BE(TStream& aStream, uint32_t aValue);
int32_t ReadInt32BE(TStream& aStream);
void WriteInt32BE(TStream& aStream, int32_t aValue);
uint32_t ReadUInt32BE(TStream& aStream);
void WriteUInt32BE(TStream& aStream, uint32_t aValue);
// CFF offsets: aSize below 2 reads one byte, above 3 reads four.
uint32_t ReadUIntNBE(TStream& aStream, int32_t aSize);
// The low aSize bytes of aValue, most significant first; aSize is clamped as
// the reader clamps it.
void WriteUIntNBE(TStream& aStream, int32_t aSize, uint32_t aValue);
int64_t ReadInt64BE(TStream& aStream);
void WriteInt64BE(TStream& aStream, int64_t aValue);
double ReadF2Dot14BE(TStream& aStream);
void WriteF2Dot14BE(TStream& aStream, double aValue);
TFixedRec ReadFixedBE(TStream& aStream);
void WriteFixedBE(TStream& aStream, const TFixedRec& aValue);
void WriteFixedBE(TStream& aStream, double aValue);
// Four 8-bit characters; the writer pads a shorter tag with spaces.
TTag ReadTag(TStream& aStream);
void WriteTag(TStream& aStream, const TTag& aValue);
TPanose ReadPanose(TStream& aStream);
void WritePanose(TStream& aStream, const TPanose& aValue);

// aByteLength div 2 big-endian UTF-16 code units.
QString ReadUTF16BEString(TStream& aStream, int32_t aByteLength);
// uint16 byte length, then the code units.
QString ReadUTF16BEStringWithLength(TStream& aStream);
// The code units without a length; a text of more than 65535 units loses all
// but its count modulo 65536, as the 16-bit length fields of sfnt data do.
void WriteUTF16BEString(TStream& aStream, const QString& aValue);
// uint16 byte length, then the code units. A text too long for the length field
// is cut to 32767 units (never inside a surrogate pair), so the length always
// describes the bytes that follow.
void WriteUTF16BEStringWithLength(TStream& aStream, const QString& aValue);

// uint32 length, then the raw bytes. The reader replaces the content of
// aTarget; the writer writes the whole of aSource from its start.
void ReadMemoryStreamBE(TStream& aStream, TMemoryStream& aTarget);
void WriteMemoryStreamBE(TStream& aStream, const TMemoryStream& aSource);

// The WOFF2 variable-length encodings.
void Write255UInt16(TStream& aStream, uint16_t aValue);
void WriteUIntBase128(TStream& aStream, uint32_t aValue);

// --- sfnt helpers ---------------------------------------------------------------

// Writes zero bytes until the position is a multiple of aAlignment.
void PadStream(TStream& aStream, uint8_t aAlignment);
bool SameMemoryStreams(const TMemoryStream& A, const TMemoryStream& B);

// Sum of the aLength div 4 big-endian words from aOffset, modulo 2^32. Trailing
// bytes are not added: pad the table first when its padded checksum is needed.
uint32_t CalcTableChecksum(TStream& aStream, int64_t aOffset, int64_t aLength);

struct TBinarySearchHeader {
    uint16_t SearchRange = 0;
    uint16_t EntrySelector = 0;
    uint16_t RangeShift = 0;
};
void CalcBinarySearchParams(int32_t aCount, int32_t aItemSize, TBinarySearchHeader& aHeader);

}  // namespace qm
