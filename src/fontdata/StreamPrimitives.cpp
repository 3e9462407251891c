/*
 * Moves scalars, records, strings and raw blocks between a TStream and memory in a byte order that
 * does not depend on the host. Little-endian values pass through ReadLE and WriteLE, big-endian
 * ones through ReadBE and WriteBE, which use small byte arrays on the stack. Fixed-size reads end
 * in ReadBytes, which gives zeros for a cut value; strings and blocks with a variable length go
 * through CheckAvailable, which raises. The only state shared between calls is the stream and its
 * position, so fields must be read in the order they were written. The rest converts fixed-point
 * numbers and dates, pads tables and computes sfnt checksums and search headers.
 */
#include "fontdata/StreamPrimitives.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "core/streams/StreamUtils.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/Encoding.h"
#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Day number of 1904-01-01, the sfnt epoch, counted from 1899-12-30.
constexpr double kSfntEpochDay = 1462;
constexpr int64_t kSecondsPerDay = 86400;
// The first second of the year 10000 after the sfnt epoch.
constexpr int64_t kLongDateTimeLimit = 255485145600;

[[noreturn]] void RaiseReadError() {
    throw EReadError(QString::fromLatin1(SReadError));
}

// Reads exactly N bytes; a stream that ends early yields all zeros, so a cut
// value never turns into a plausible half-value.
template <size_t N>
std::array<uint8_t, N> ReadBytes(TStream& aStream) {
    std::array<uint8_t, N> bytes{};
    if (aStream.Read(bytes.data(), N) != int64_t(N)) bytes.fill(0);
    return bytes;
}

// The bytes are copied with memcpy rather than read through a cast pointer, which would break the
// alignment and aliasing rules, so T must be trivially copyable. The bytes 34 12 read as uint16_t
// give 0x1234 on either kind of host.
template <typename T>
T ReadLE(TStream& aStream) {
    const auto bytes = ReadBytes<sizeof(T)>(aStream);
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        std::array<uint8_t, sizeof(T)> swapped;
        std::reverse_copy(bytes.begin(), bytes.end(), swapped.begin());
        std::memcpy(&value, swapped.data(), sizeof(T));
    }
    return value;
}

// Decodes bytes that are already in memory, so that a record reader can fetch its whole record
// with one ReadBytes call and pick the fields out of it. The caller must supply 8 readable bytes.
double DoubleFromLE(const uint8_t* aBytes) {
    std::array<uint8_t, 8> bytes;
    std::memcpy(bytes.data(), aBytes, 8);
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
    double value;
    std::memcpy(&value, bytes.data(), 8);
    return value;
}

// T alone decides how many bytes go out, so a caller must pass the exact stored type: an int
// passed where a uint8_t is meant would write four bytes instead of one.
template <typename T>
void WriteLE(TStream& aStream, T aValue) {
    std::array<uint8_t, sizeof(T)> bytes;
    std::memcpy(bytes.data(), &aValue, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
    aStream.WriteBuffer(bytes.data(), int64_t(sizeof(T)));
}

// Unsigned big-endian value of N bytes.
template <size_t N>
uint64_t ReadBE(TStream& aStream) {
    const auto bytes = ReadBytes<N>(aStream);
    // Each step moves the earlier bytes up by 8 bits: 12 34 56 grows from 0x12 to 0x1234 to
    // 0x123456. The result has no sign extension, so signed readers must cast it to their own
    // width. N may be at most 8.
    uint64_t value = 0;
    for (uint8_t b : bytes)
        value = (value << 8) | b;
    return value;
}

// Fills the array from its end, so the lowest byte comes last. Bits above N bytes are dropped
// without a check: 0x01020304 with N = 3 writes 02 03 04.
template <size_t N>
void WriteBE(TStream& aStream, uint64_t aValue) {
    std::array<uint8_t, N> bytes;
    for (size_t i = 0; i < N; ++i)
        bytes[N - 1 - i] = uint8_t(aValue >> (8 * i));
    aStream.WriteBuffer(bytes.data(), int64_t(N));
}

// The system's 8-bit code page, as a text conversion uses it: a character
// without a code is written as its base letter where it has one, else as "?".
QByteArray StringToAnsi(const QString& aText) {
    // Walking code points instead of UTF-16 units makes a surrogate pair give one byte, not two.
    // The result may thus be shorter than aText, and a length field must be taken from it and not
    // from the text.
    QByteArray bytes;
    bytes.reserve(aText.size());
    for (char32_t codepoint : aText.toUcs4())
        bytes.append(char(UnicodeToAnsiCodeBestFit(int32_t(codepoint))));
    return bytes;
}

QString ReadAnsiBytes(TStream& aStream, int64_t aLength) {
    if (aLength <= 0) return QString();
    // The length may come straight from the stream, so it is checked before the buffer is
    // allocated; a damaged length then raises instead of requesting a huge block.
    CheckAvailable(aStream, aLength);
    QByteArray bytes(qsizetype(aLength), Qt::Uninitialized);
    aStream.ReadBuffer(bytes.data(), aLength);
    return DecodeWindows1252(bytes);
}

// Reads the raw bytes first and joins them in pairs, which works on any host: 00 41 becomes
// U+0041. Surrogates are not checked, so an unpaired one passes through as it is stored.
QString ReadUTF16BEUnits(TStream& aStream, int64_t aUnits) {
    if (aUnits <= 0) return QString();
    CheckAvailable(aStream, aUnits * 2);
    QByteArray bytes(qsizetype(aUnits * 2), Qt::Uninitialized);
    aStream.ReadBuffer(bytes.data(), aUnits * 2);
    QString text(qsizetype(aUnits), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (int64_t i = 0; i < aUnits; ++i)
        out[i] = char16_t((in[2 * i] << 8) | in[2 * i + 1]);
    return text;
}

// aUnits must not exceed the size of aText, since at() needs a valid index. Both callers derive it
// from that size.
void WriteUTF16BEUnits(TStream& aStream, const QString& aText, qsizetype aUnits) {
    QByteArray bytes(aUnits * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < aUnits; ++i) {
        const char16_t c = aText.at(i).unicode();
        bytes[2 * i] = char(c >> 8);
        bytes[2 * i + 1] = char(c & 0xFF);
    }
    aStream.WriteBuffer(bytes.constData(), bytes.size());
}

}  // namespace

// Takes bytes, not characters. Callers that count UTF-16 units double the count in 64 bits first,
// so that a large count cannot wrap to a small one and pass.
void CheckAvailable(TStream& aStream, int64_t aCount) {
    if (aCount > aStream.Remaining()) RaiseReadError();
}

// --- Conversions ---------------------------------------------------------------

double F2Dot14ToDouble(int16_t aRaw) {
    // A raw value has 14 fraction bits, so 28672 gives 1.75 and -32768 gives -2. The division is
    // exact in a double.
    return double(aRaw) / 16384.0;
}

int16_t DoubleToF2Dot14(double aValue) {
    // Saturate before rounding, so that huge values clamp instead of overflowing;
    // NaN passes the clamp and makes Round raise.
    return int16_t(Round(std::clamp(aValue * 16384.0, -32768.0, 32767.0)));
}

TDateTime LongDateTimeToDateTime(int64_t aValue) {
    if (aValue <= 0 || aValue >= kLongDateTimeLimit) return kSfntEpochDay;
    // Whole days and the time of day come out of one division: 129600 seconds are 1.5 days, which
    // gives 1463.5, noon on 1904-01-02.
    return double(aValue) / double(kSecondsPerDay) + kSfntEpochDay;
}

// Rounding absorbs the small error of a day fraction held in a double, so 1463.5 gives 129600
// again. The range is not limited here: a date before 1904 gives a negative count, which
// LongDateTimeToDateTime reads back as day 1462.
int64_t DateTimeToLongDateTime(TDateTime aValue) {
    return Round((aValue - kSfntEpochDay) * double(kSecondsPerDay));
}

TDateTime LocalToUniversalDateTime(TDateTime aValue) {
    return ToUniversalTime(aValue);
}

TDateTime UniversalToLocalDateTime(TDateTime aValue) {
    return ToLocalTime(aValue);
}

uint16_t ByteSwapWord(uint16_t aValue) {
    return __builtin_bswap16(aValue);
}
// The swap runs on the unsigned form, so that the sign bit moves like any other bit: 128 (0x0080)
// becomes 0x8000, which is -32768.
int16_t ByteSwapSmallInt(int16_t aValue) {
    return int16_t(__builtin_bswap16(uint16_t(aValue)));
}
uint32_t ByteSwapLongWord(uint32_t aValue) {
    return __builtin_bswap32(aValue);
}
int32_t ByteSwapInteger(int32_t aValue) {
    return int32_t(__builtin_bswap32(uint32_t(aValue)));
}
uint32_t ByteSwapCardinal(uint32_t aValue) {
    return __builtin_bswap32(aValue);
}
int64_t ByteSwapInt64(int64_t aValue) {
    return int64_t(__builtin_bswap64(uint64_t(aValue)));
}

// Tries 0 to 6 decimal places and returns the first candidate that converts back to the same raw
// value. Raw 6554 is about 0.100006; no places gives 0, which fails, and one place gives 0.1,
// where 0.1 * 65536 = 6553.6 lies nearest to 6554.
double FixedToShortestDouble(const TFixedRec& aFixed) {
    const double value = aFixed.AsDouble();
    const int32_t raw = aFixed.Raw();
    double scale = 1;
    // Five places always suffice: 1e-5 is finer than half a step of 1/65536.
    for (int places = 0; places <= 6; ++places, scale *= 10) {
        const double candidate = double(Round(value * scale)) / scale;
        // DoubleToFixed saturates, so a candidate beyond the range would seem to
        // come back as the extreme value it cannot stand for.
        const double scaled = candidate * 65536.0;
        // The highest raw value, 2147483647, is about 32767.99998. With up to four places it
        // rounds to 32768, which scales to 2147483648 and is skipped here; five places stay in
        // range.
        if (scaled > 2147483647.0 || scaled < -2147483648.0) continue;
        if (DoubleToFixed(candidate) == raw) return candidate;
    }
    return value;
}

// --- Little-endian and byte-sized values ----------------------------------------

uint8_t ReadByte(TStream& aStream) {
    return ReadLE<uint8_t>(aStream);
}
void WriteByte(TStream& aStream, uint8_t aValue) {
    WriteLE(aStream, aValue);
}
void WriteUInt8(TStream& aStream, uint8_t aValue) {
    WriteLE(aStream, aValue);
}
int8_t ReadShortInt(TStream& aStream) {
    return ReadLE<int8_t>(aStream);
}
void WriteShortInt(TStream& aStream, int8_t aValue) {
    WriteLE(aStream, aValue);
}
uint8_t ReadBool(TStream& aStream) {
    return ReadLE<uint8_t>(aStream);
}
void WriteBool(TStream& aStream, uint8_t aValue) {
    WriteLE(aStream, aValue);
}
bool ReadBoolean(TStream& aStream) {
    return ReadLE<uint8_t>(aStream) != 0;
}
// Stores exactly 1 or 0. A byte such as 0xFF that came in through ReadBoolean therefore goes out
// as 1, while ReadBool and WriteBool keep it.
void WriteBoolean(TStream& aStream, bool aValue) {
    WriteLE(aStream, uint8_t(aValue ? 1 : 0));
}

int16_t ReadSmallInt(TStream& aStream) {
    return ReadLE<int16_t>(aStream);
}
void WriteSmallInt(TStream& aStream, int16_t aValue) {
    WriteLE(aStream, aValue);
}
uint16_t ReadWord(TStream& aStream) {
    return ReadLE<uint16_t>(aStream);
}
void WriteWord(TStream& aStream, uint16_t aValue) {
    WriteLE(aStream, aValue);
}
int32_t ReadInteger(TStream& aStream) {
    return ReadLE<int32_t>(aStream);
}
void WriteInteger(TStream& aStream, int32_t aValue) {
    WriteLE(aStream, aValue);
}
uint32_t ReadLongWord(TStream& aStream) {
    return ReadLE<uint32_t>(aStream);
}
void WriteLongWord(TStream& aStream, uint32_t aValue) {
    WriteLE(aStream, aValue);
}
int64_t ReadInt64(TStream& aStream) {
    return ReadLE<int64_t>(aStream);
}
void WriteInt64(TStream& aStream, int64_t aValue) {
    WriteLE(aStream, aValue);
}
float ReadSingle(TStream& aStream) {
    return ReadLE<float>(aStream);
}
void WriteSingle(TStream& aStream, float aValue) {
    WriteLE(aStream, aValue);
}
double ReadDouble(TStream& aStream) {
    return ReadLE<double>(aStream);
}
void WriteDouble(TStream& aStream, double aValue) {
    WriteLE(aStream, aValue);
}
TAlphaColor ReadColor(TStream& aStream) {
    return ReadLE<uint32_t>(aStream);
}
void WriteColor(TStream& aStream, TAlphaColor aValue) {
    // Naming uint32_t fixes the stored size at the four bytes ReadColor expects, whatever integer
    // type TAlphaColor stands for.
    WriteLE<uint32_t>(aStream, aValue);
}

// Records are read as a whole, so a record cut by the end of the stream comes
// back all zero rather than half filled.
TCoordinatePoint ReadCoordinatePoint(TStream& aStream) {
    const auto bytes = ReadBytes<16>(aStream);
    return TCoordinatePoint{DoubleFromLE(bytes.data()), DoubleFromLE(bytes.data() + 8)};
}

// Two separate doubles, X then Y, produce the same 16 bytes that ReadCoordinatePoint takes in one
// read.
void WriteCoordinatePoint(TStream& aStream, const TCoordinatePoint& aValue) {
    WriteDouble(aStream, aValue.X);
    WriteDouble(aStream, aValue.Y);
}

TDoubleRect ReadDoubleRect(TStream& aStream) {
    const auto bytes = ReadBytes<32>(aStream);
    TDoubleRect rect;
    rect.Left = DoubleFromLE(bytes.data());
    rect.Top = DoubleFromLE(bytes.data() + 8);
    rect.Right = DoubleFromLE(bytes.data() + 16);
    rect.Bottom = DoubleFromLE(bytes.data() + 24);
    return rect;
}

// 72 bytes are nine doubles, stored row by row as WriteMatrix writes them. TCM must not hold more
// than nine elements, or p would run past the array.
TCM ReadMatrix(TStream& aStream) {
    const auto bytes = ReadBytes<72>(aStream);
    TCM matrix;
    const uint8_t* p = bytes.data();
    for (auto& row : matrix)
        for (double& element : row) {
            element = DoubleFromLE(p);
            p += 8;
        }
    return matrix;
}

void WriteMatrix(TStream& aStream, const TCM& aValue) {
    for (const auto& row : aValue)
        for (double element : row)
            WriteDouble(aStream, element);
}

QString ReadUnicodeString(TStream& aStream) {
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return QString();
    // The product is formed in 64 bits, because a count above 1073741823 would overflow int32_t
    // when doubled. The check must come before the string is allocated.
    CheckAvailable(aStream, int64_t(count) * 2);
    QString text(count, Qt::Uninitialized);
    aStream.ReadBuffer(text.data(), int64_t(count) * 2);
    // The units were read straight into the string in stream order, so only a big-endian host has
    // to swap them.
    if constexpr (std::endian::native == std::endian::big)
        SwapWordsInPlace(text.data(), int64_t(count) * 2);
    return text;
}

void WriteUnicodeString(TStream& aStream, const QString& aValue) {
    // The count is in UTF-16 units, not bytes or characters: "AB" is stored as 02 00 00 00 41 00
    // 42 00. An empty text stores the count 0 and no units.
    WriteInteger(aStream, int32_t(aValue.size()));
    if constexpr (std::endian::native == std::endian::little) {
        aStream.WriteBuffer(aValue.constData(), int64_t(aValue.size()) * 2);
    } else {
        for (QChar c : aValue)
            WriteWord(aStream, c.unicode());
    }
}

// With nothing left in the stream, the length byte reads as 0 and the result is empty. A length of
// 5 with only 3 bytes left raises instead.
QString ReadPascalString(TStream& aStream) {
    return ReadAnsiBytes(aStream, ReadByte(aStream));
}

void WritePascalString(TStream& aStream, const QString& aValue) {
    QByteArray bytes = StringToAnsi(aValue);
    // Must happen before the length byte is written: 256 bytes would store the length 0 with 256
    // bytes behind it, and the next reader would start inside the text.
    if (bytes.size() > 255) bytes.truncate(255);
    WriteByte(aStream, uint8_t(bytes.size()));
    aStream.WriteBuffer(bytes.constData(), bytes.size());
}

QString ReadAnsiStringN(TStream& aStream, int32_t aLength) {
    return ReadAnsiBytes(aStream, aLength);
}

// Stores neither length nor terminator, so whoever reads the text with ReadAnsiStringN must know
// the byte count from elsewhere.
void WriteAnsiString(TStream& aStream, const QString& aValue) {
    const QByteArray bytes = StringToAnsi(aValue);
    aStream.WriteBuffer(bytes.constData(), bytes.size());
}

// --- Big-endian values ------------------------------------------------------------

int16_t ReadInt16BE(TStream& aStream) {
    return int16_t(ReadBE<2>(aStream));
}
void WriteInt16BE(TStream& aStream, int16_t aValue) {
    WriteBE<2>(aStream, uint16_t(aValue));
}
uint16_t ReadUInt16BE(TStream& aStream) {
    return uint16_t(ReadBE<2>(aStream));
}
void WriteUInt16BE(TStream& aStream, uint16_t aValue) {
    WriteBE<2>(aStream, aValue);
}
int16_t ReadFWordBE(TStream& aStream) {
    return ReadInt16BE(aStream);
}
void WriteFWordBE(TStream& aStream, int16_t aValue) {
    WriteInt16BE(aStream, aValue);
}
uint16_t ReadUFWordBE(TStream& aStream) {
    return ReadUInt16BE(aStream);
}
void WriteUFWordBE(TStream& aStream, uint16_t aValue) {
    WriteUInt16BE(aStream, aValue);
}
uint32_t ReadUInt24BE(TStream& aStream) {
    return uint32_t(ReadBE<3>(aStream));
}
void WriteUInt24BE(TStream& aStream, uint32_t aValue) {
    WriteBE<3>(aStream, aValue);
}
int32_t ReadInt32BE(TStream& aStream) {
    // Narrowing to 32 bits before the signed cast brings negatives back: FF FF FF FE is 0xFFFFFFFE
    // and gives -2.
    return int32_t(uint32_t(ReadBE<4>(aStream)));
}
void WriteInt32BE(TStream& aStream, int32_t aValue) {
    WriteBE<4>(aStream, uint32_t(aValue));
}
uint32_t ReadUInt32BE(TStream& aStream) {
    return uint32_t(ReadBE<4>(aStream));
}
void WriteUInt32BE(TStream& aStream, uint32_t aValue) {
    WriteBE<4>(aStream, aValue);
}

// Maps a size known only at run time to the fixed N of ReadBE. Size 3 on the bytes 01 00 02 gives
// 65538. Between one and four bytes are requested, even for a size of 0 or 9.
uint32_t ReadUIntNBE(TStream& aStream, int32_t aSize) {
    if (aSize < 2) return uint32_t(ReadBE<1>(aStream));
    if (aSize == 2) return uint32_t(ReadBE<2>(aStream));
    if (aSize == 3) return uint32_t(ReadBE<3>(aStream));
    return uint32_t(ReadBE<4>(aStream));
}

void WriteUIntNBE(TStream& aStream, int32_t aSize, uint32_t aValue) {
    if (aSize < 2)
        WriteBE<1>(aStream, aValue);
    else if (aSize == 2)
        WriteBE<2>(aStream, aValue);
    else if (aSize == 3)
        WriteBE<3>(aStream, aValue);
    else
        WriteBE<4>(aStream, aValue);
}

int64_t ReadInt64BE(TStream& aStream) {
    return int64_t(ReadBE<8>(aStream));
}
void WriteInt64BE(TStream& aStream, int64_t aValue) {
    WriteBE<8>(aStream, uint64_t(aValue));
}

double ReadF2Dot14BE(TStream& aStream) {
    return F2Dot14ToDouble(ReadInt16BE(aStream));
}
void WriteF2Dot14BE(TStream& aStream, double aValue) {
    WriteInt16BE(aStream, DoubleToF2Dot14(aValue));
}

TFixedRec ReadFixedBE(TStream& aStream) {
    return TFixedRec::FromRaw(ReadInt32BE(aStream));
}
void WriteFixedBE(TStream& aStream, const TFixedRec& aValue) {
    WriteInt32BE(aStream, aValue.Raw());
}
void WriteFixedBE(TStream& aStream, double aValue) {
    WriteInt32BE(aStream, DoubleToFixed(aValue));
}

// A cut stream gives a tag made of four zero bytes, which is not the same as one made of spaces.
TTag ReadTag(TStream& aStream) {
    const auto bytes = ReadBytes<4>(aStream);
    return TTag(QByteArray(reinterpret_cast<const char*>(bytes.data()), 4));
}

void WriteTag(TStream& aStream, const TTag& aValue) {
    // Starting from spaces does the padding: "cvt" goes out as "cvt ". The tag's Length() must not
    // exceed 4, the size of this array.
    std::array<uint8_t, 4> bytes{' ', ' ', ' ', ' '};
    for (int i = 0; i < aValue.Length(); ++i)
        bytes[size_t(i)] = aValue[i];
    aStream.WriteBuffer(bytes.data(), 4);
}

TPanose ReadPanose(TStream& aStream) {
    const auto b = ReadBytes<10>(aStream);
    // The bytes fill TPanose by position, whereas WritePanose lists the fields by name. Both must
    // follow the same order, or a value would change on its way through a file.
    return TPanose{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]};
}

void WritePanose(TStream& aStream, const TPanose& aValue) {
    const std::array<uint8_t, 10> bytes{
        aValue.FamilyType, aValue.SerifStyle,      aValue.Weight,   aValue.Proportion,
        aValue.Contrast,   aValue.StrokeVariation, aValue.ArmStyle, aValue.Letterform,
        aValue.Midline,    aValue.XHeight};
    aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

// An odd length loses its last byte: 7 gives 3 units and leaves the seventh byte unread, so a
// caller that goes on reading must position the stream itself.
QString ReadUTF16BEString(TStream& aStream, int32_t aByteLength) {
    return ReadUTF16BEUnits(aStream, aByteLength / 2);
}

QString ReadUTF16BEStringWithLength(TStream& aStream) {
    return ReadUTF16BEUnits(aStream, ReadUInt16BE(aStream) / 2);
}

void WriteUTF16BEString(TStream& aStream, const QString& aValue) {
    WriteUTF16BEUnits(aStream, aValue, aValue.size() % 65536);
}

void WriteUTF16BEStringWithLength(TStream& aStream, const QString& aValue) {
    // 32767 units take 65534 bytes, the largest even number that fits the 16-bit length.
    qsizetype units = std::min<qsizetype>(aValue.size(), 32767);
    // Checked only when the text is really cut. If the last kept unit opens a surrogate pair, it
    // is dropped too, leaving 32766 units and a length of 65532.
    if (units < aValue.size() && units > 0 && aValue.at(units - 1).isHighSurrogate()) --units;
    WriteUInt16BE(aStream, uint16_t(units * 2));
    WriteUTF16BEUnits(aStream, aValue, units);
}

void ReadMemoryStreamBE(TStream& aStream, TMemoryStream& aTarget) {
    const uint32_t length = ReadUInt32BE(aStream);
    // Runs before Clear, so a length that does not fit raises while aTarget still has its old
    // content.
    CheckAvailable(aStream, length);
    aTarget.Clear();
    if (length == 0) return;
    aTarget.SetSize(length);
    aStream.ReadBuffer(aTarget.Memory(), length);
    // Leaves the target at its start, so the caller can read the block at once.
    aTarget.SetPosition(0);
}

void WriteMemoryStreamBE(TStream& aStream, const TMemoryStream& aSource) {
    // Taking the bytes directly makes the position of aSource irrelevant and leaves it unchanged.
    const QByteArray& bytes = aSource.Bytes();
    WriteUInt32BE(aStream, uint32_t(bytes.size()));
    aStream.WriteBuffer(bytes.constData(), bytes.size());
}

void Write255UInt16(TStream& aStream, uint16_t aValue) {
    // The values 253 to 255 serve as lead bytes, so a single byte can only stand for 0 to 252.
    // Lead 255 covers 253 to 508: 300 goes out as 255, 47.
    if (aValue < 253) {
        WriteByte(aStream, uint8_t(aValue));
    } else if (aValue < 509) {
        WriteByte(aStream, 255);
        WriteByte(aStream, uint8_t(aValue - 253));
    } else if (aValue < 762) {
        WriteByte(aStream, 254);
        // Lead 254 adds 506, twice 253. The previous branch has taken everything below 509, so the
        // second byte runs from 3 (for 509) to 255 (for 761). From 762 on, lead 253 is followed by
        // the full 16 bits.
        WriteByte(aStream, uint8_t(aValue - 506));
    } else {
        WriteByte(aStream, 253);
        WriteUInt16BE(aStream, aValue);
    }
}

void WriteUIntBase128(TStream& aStream, uint32_t aValue) {
    std::array<uint8_t, 5> groups;
    size_t count = 0;
    // Splits off 7 bits at a time, lowest group first, and runs at least once so that 0 still
    // gives one byte. A 32-bit value needs at most five groups.
    do {
        groups[count++] = uint8_t(aValue & 0x7F);
        aValue >>= 7;
    } while (aValue != 0);
    std::array<uint8_t, 5> bytes;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t group = groups[count - 1 - i];
        // Groups go out highest first, and the top bit marks that more follow: 300 splits into
        // 0x2C and 0x02 and is written as 82 2C. The loop above stops at the highest non-zero
        // group, so there are no leading zero groups.
        bytes[i] = (i + 1 < count) ? uint8_t(group | 0x80) : group;
    }
    aStream.WriteBuffer(bytes.data(), int64_t(count));
}

// --- sfnt helpers ---------------------------------------------------------------

void PadStream(TStream& aStream, uint8_t aAlignment) {
    // Alignments 0 and 1 need no padding, and 0 must not reach the modulo below.
    if (aAlignment <= 1) return;
    const int64_t position = aStream.Position();
    const int64_t rest = position % aAlignment;
    if (rest == 0) return;
    static constexpr std::array<uint8_t, 256> kZeros{};
    // Alignment counts from the start of the stream: position 10 with alignment 4 adds 2 bytes. At
    // most 254 zeros are needed, for alignment 255, so the array suffices.
    aStream.WriteBuffer(kZeros.data(), aAlignment - rest);
}

bool SameMemoryStreams(const TMemoryStream& A, const TMemoryStream& B) {
    return A.Bytes() == B.Bytes();
}

// Leaves the stream behind the last word it read; a caller that needs its old position must save
// and restore it.
uint32_t CalcTableChecksum(TStream& aStream, int64_t aOffset, int64_t aLength) {
    aStream.SetPosition(aOffset);
    // Words past the end of the stream would read as 0 and add nothing, so the
    // walk stops there: a hostile length costs no time.
    int64_t words = std::max<int64_t>(0, aLength) / 4;
    words = std::min(words, aStream.Remaining() / 4);
    uint32_t sum = 0;
    std::array<uint8_t, 16 * 1024> buffer;
    while (words > 0) {
        // The buffer holds 4096 whole words, so no word is split between two chunks.
        const int64_t chunk = std::min<int64_t>(words, int64_t(buffer.size() / 4));
        aStream.ReadBuffer(buffer.data(), chunk * 4);
        for (int64_t i = 0; i < chunk; ++i) {
            const uint8_t* w = buffer.data() + 4 * i;
            // The casts keep the shifts unsigned; as an int, a first byte of 0x80 or more would
            // run into the sign bit. The sum wraps modulo 2^32 by the rules of uint32_t.
            sum += (uint32_t(w[0]) << 24) | (uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3];
        }
        words -= chunk;
    }
    return sum;
}

void CalcBinarySearchParams(int32_t aCount, int32_t aItemSize, TBinarySearchHeader& aHeader) {
    // Reset first, so that a count of 0 or less gives three zeros instead of values from an
    // earlier call.
    aHeader = TBinarySearchHeader();
    if (aCount <= 0) return;
    // Gives the exponent of the largest power of two not above aCount. For 10 items of 16 bytes it
    // is 3, so SearchRange is 8 * 16 = 128, EntrySelector 3 and RangeShift 160 - 128 = 32.
    const int exponent = std::bit_width(uint32_t(aCount)) - 1;
    const int64_t searchRange = int64_t(aItemSize) * (int64_t(1) << exponent);
    aHeader.SearchRange = uint16_t(searchRange);
    aHeader.EntrySelector = uint16_t(exponent);
    aHeader.RangeShift = uint16_t(int64_t(aItemSize) * aCount - searchRange);
}

}  // namespace qm
