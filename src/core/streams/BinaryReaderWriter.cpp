/*
 * Turns typed values into little-endian payload bytes in a growing memory block and reads them
 * back through a bounds-checked cursor. Writes go through WriteToken, which brackets WriteBuffer
 * with the begin and end hooks; reads start in BeginToken, take their payload and finish with
 * EndReadToken. The hooks do nothing here, so a plain reader must ask for the same kinds in the
 * same order as they were written. A subclass that overrides them can supply the stored kind and
 * size, and the accept lists then decide which conversions are allowed.
 */
#include "core/streams/BinaryReaderWriter.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "rtl/Encoding.h"

namespace qm {

// --- Extended -------------------------------------------------------------------

void PackExtended80(Extended aValue, uint8_t aBytes[10]) {
    uint64_t significand = 0;
    uint16_t exponent = 0;
    const bool negative = std::signbit(aValue);
    if (std::isnan(aValue)) {
        exponent = 0x7FFF;
        significand = 0xC000000000000000ull;  // the quiet NaN
    } else if (std::isinf(aValue)) {
        exponent = 0x7FFF;
        significand = 0x8000000000000000ull;
    } else if (aValue != 0) {
        int e = 0;
        const Extended m = std::frexp(std::fabs(aValue), &e);  // m in [0.5, 1)
        // m * 2^64 is a whole number below 2^64: the significand with its integer bit.
        significand = static_cast<uint64_t>(std::ldexp(m, 64));
        // frexp puts the leading bit just below the binary point, the format just above it, hence
        // the -1. For 1.0, m is 0.5 and e is 1, giving significand 2^63 and biased exponent 16383.
        int biased = e - 1 + 16383;
        if (biased <= 0) {  // below the normal range: denormal, exponent field 0
            const int shift = 1 - biased;
            // Shifting a 64-bit value by 64 or more is undefined, so such tiny values become 0
            // explicitly. For 2^-16445, biased is -62 and shift is 63, which leaves a significand
            // of 1.
            significand = shift >= 64 ? 0 : significand >> shift;
            biased = 0;
        }
        exponent = uint16_t(biased);
    }
    qToLittleEndian<uint64_t>(significand, aBytes);
    qToLittleEndian<uint16_t>(uint16_t(exponent | (negative ? 0x8000 : 0)), aBytes + 8);
}

Extended UnpackExtended80(const uint8_t aBytes[10]) {
    const uint64_t significand = qFromLittleEndian<uint64_t>(aBytes);
    const uint16_t top = qFromLittleEndian<uint16_t>(aBytes + 8);
    const bool negative = (top & 0x8000) != 0;
    const int exponent = top & 0x7FFF;
    Extended value;
    if (exponent == 0x7FFF) {
        // The left shift drops the explicit integer bit: a zero fraction means infinity, anything
        // else a NaN.
        value = (significand << 1) == 0 ? std::numeric_limits<Extended>::infinity()
                                        : std::numeric_limits<Extended>::quiet_NaN();
    } else {
        // Denormals use the smallest exponent; the integer bit is explicit either way.
        value = std::ldexp(static_cast<Extended>(significand),
                           (exponent == 0 ? 1 : exponent) - 16383 - 63);
    }
    // Negating, rather than testing for a value below zero, also restores -0.0.
    return negative ? -value : value;
}

bool token::HasLength(uint8_t aTokenType) {
    switch (aTokenType) {
        case AnsiString:
        case String:
        case WideString:
        case RawByteString:
        case Data:
            return true;
        default:
            return false;
    }
}

// --- TCustomWriter --------------------------------------------------------------

namespace {

// Serves as both the initial capacity and the smallest growth.
constexpr int64_t kGrowStep = 0x10000;

}  // namespace

// The block comes from malloc, not new, because WriteBuffer resizes it with realloc and the
// deleter is free.
TCustomWriter::TCustomWriter()
    : fDataOrg(static_cast<char*>(std::malloc(size_t(kGrowStep))), &std::free),
      fMaxSize(kGrowStep) {
    if (!fDataOrg) throw std::bad_alloc();
}

TCustomWriter::~TCustomWriter() = default;

void TCustomWriter::RaiseException(const QString& aMessage) const {
    throw EWriteException(aMessage);
}

// Appends aCount bytes. A count of zero or less returns early, so the null payload of WriteNull
// never reaches memcpy.
void TCustomWriter::WriteBuffer(const void* aSource, int64_t aCount) {
    if (aCount <= 0) return;
    // Comparing with the free space avoids overflow in fSize + aCount.
    if (aCount > fMaxSize - fSize) {
        // Growing by at least aCount makes one step enough. From 65536, a 10-byte write that does
        // not fit grows the block to 131072, and a 100000-byte write grows it to 165536.
        const int64_t grown = fMaxSize + std::max(aCount, kGrowStep);
        char* block = static_cast<char*>(std::realloc(fDataOrg.get(), size_t(grown)));
        if (!block) throw std::bad_alloc();
        // realloc has already disposed of the old block, so the pointer must be released before
        // reset, or it would be freed twice. If realloc fails, the throw above leaves the old
        // block owned and intact.
        fDataOrg.release();
        fDataOrg.reset(block);
        fMaxSize = grown;
    }
    std::memcpy(fDataOrg.get() + fSize, aSource, size_t(aCount));
    fSize += aCount;
}

// Hook called before the payload with its size in bytes; a subclass can write a type byte or
// length here.
void TCustomWriter::BeginWriteToken(uint8_t, int64_t) {}

void TCustomWriter::EndWriteToken(uint8_t) {}

QByteArray TCustomWriter::GetBytes() const {
    return QByteArray(fDataOrg.get(), qsizetype(fSize));
}

// --- TCustomReader --------------------------------------------------------------

TCustomReader::TCustomReader(const void* aData, int64_t aSize, bool aOwns)
    : fData(static_cast<const uint8_t*>(aData)),
      fCursor(fData),
      fSize(aData ? std::max<int64_t>(aSize, 0) : 0),
      fOwns(aOwns) {}

// fData points into fKeep, so fKeep must be declared before it in the class: members are
// initialised in declaration order. The QByteArray frees its own storage, hence fOwns is false.
TCustomReader::TCustomReader(const QByteArray& aBytes)
    : fKeep(aBytes),
      fData(reinterpret_cast<const uint8_t*>(fKeep.constData())),
      fCursor(fData),
      fSize(fKeep.size()),
      fOwns(false) {}

TCustomReader::~TCustomReader() {
    if (fOwns && fData) std::free(const_cast<uint8_t*>(fData));
}

void TCustomReader::RaiseException(const QString& aMessage) const {
    throw EReadException(aMessage);
}

void TCustomReader::EndReadToken(uint8_t) {}

// Leaving both arguments alone means the expected type is taken as found and the preset size
// stands. For strings that preset is 0, so they read as empty unless a subclass sets the stored
// length.
void TCustomReader::BeginReadToken(uint8_t&, int64_t&) {}

// The test subtracts instead of adding to fPos, so a huge count cannot overflow. With 3 bytes
// left, 3 passes and 4 raises.
void TCustomReader::CheckAvailable(int64_t aCount) {
    if (aCount < 0 || aCount > fSize - fPos)
        RaiseError(QStringLiteral("InternalRead: Insufficient data available"));
}

void TCustomReader::InternalRead(void* aDest, int64_t aCount) {
    CheckAvailable(aCount);
    if (aCount == 0) return;
    // A null aDest skips the bytes: the cursor still moves.
    if (aDest) std::memcpy(aDest, fCursor, size_t(aCount));
    fCursor += aCount;
    fPos += aCount;
}

// Copies without moving fCursor or fPos, so the next read returns the same bytes.
void TCustomReader::InternalPeek(void* aDest, int64_t aCount) {
    if (aCount < 0 || aCount > fSize - fPos)
        RaiseError(QStringLiteral("InternalPeek: Insufficient data available"));
    if (aCount > 0) std::memcpy(aDest, fCursor, size_t(aCount));
}

// This and the by-value readers below pick the stored kind through the type of the local variable,
// which selects the Read overload. Changing that type changes the kind requested.
char TCustomReader::ReadAnsiChar() {
    char v = 0;
    Read(v);
    return v;
}

QByteArray TCustomReader::ReadAnsiString() {
    QByteArray v;
    // Limit 0 keeps the whole stored string.
    ReadAnsiString(v, 0);
    return v;
}

bool TCustomReader::ReadBoolean() {
    bool v = false;
    Read(v);
    return v;
}

uint8_t TCustomReader::ReadByte() {
    uint8_t v = 0;
    Read(v);
    return v;
}

uint32_t TCustomReader::ReadCardinal() {
    uint32_t v = 0;
    Read(v);
    return v;
}

Extended TCustomReader::ReadExtended() {
    Extended v = 0;
    Read(v);
    return v;
}

int64_t TCustomReader::ReadInt64() {
    int64_t v = 0;
    Read(v);
    return v;
}

int32_t TCustomReader::ReadInteger() {
    int32_t v = 0;
    Read(v);
    return v;
}

QByteArray TCustomReader::ReadRawByteString() {
    QByteArray v;
    ReadRawByteString(v, 0);
    return v;
}

int8_t TCustomReader::ReadShortInt() {
    int8_t v = 0;
    Read(v);
    return v;
}

float TCustomReader::ReadSingle() {
    float v = 0;
    Read(v);
    return v;
}

int16_t TCustomReader::ReadSmallInt() {
    int16_t v = 0;
    Read(v);
    return v;
}

QString TCustomReader::ReadString() {
    QString v;
    Read(v);
    return v;
}

uint64_t TCustomReader::ReadUInt64() {
    uint64_t v = 0;
    Read(v);
    return v;
}

char16_t TCustomReader::ReadWideChar() {
    char16_t v = 0;
    Read(v);
    return v;
}

uint16_t TCustomReader::ReadWord() {
    uint16_t v = 0;
    Read(v);
    return v;
}

// --- TBinaryWriter --------------------------------------------------------------

void TBinaryWriter::WriteToken(uint8_t aTokenType, const void* aPayload, int64_t aSize) {
    BeginWriteToken(aTokenType, aSize);
    WriteBuffer(aPayload, aSize);
    EndWriteToken(aTokenType);
}

namespace {

// Callers pass constData() of the returned temporary straight to WriteToken; it lives until the
// end of that full expression. Do not store the pointer.
template <typename T>
QByteArray LittleEndian(T aValue) {
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian<T>(aValue, bytes.data());
    return bytes;
}

}  // namespace

void TBinaryWriter::WriteNull() {
    WriteToken(token::Null, nullptr, 0);
}

void TBinaryWriter::Write(char aValue) {
    WriteToken(token::AnsiChar, &aValue, 1);
}

void TBinaryWriter::WriteAnsiString(const QByteArray& aValue) {
    WriteToken(token::AnsiString, aValue.constData(), aValue.size());
}

void TBinaryWriter::Write(bool aValue) {
    // Stores exactly 0 or 1, whatever the in-memory form of bool.
    const uint8_t b = aValue ? 1 : 0;
    WriteToken(token::Boolean, &b, 1);
}

void TBinaryWriter::Write(uint8_t aValue) {
    WriteToken(token::Byte, &aValue, 1);
}

void TBinaryWriter::Write(uint32_t aValue) {
    WriteToken(token::Cardinal, LittleEndian(aValue).constData(), 4);
}

void TBinaryWriter::Write(const void* aData, int64_t aSize) {
    // The clamp keeps a negative size from reaching BeginWriteToken.
    WriteToken(token::Data, aData, std::max<int64_t>(aSize, 0));
}

void TBinaryWriter::Write(Extended aValue) {
    uint8_t bytes[10];
    PackExtended80(aValue, bytes);
    WriteToken(token::Extended, bytes, 10);
}

void TBinaryWriter::Write(int32_t aValue) {
    WriteToken(token::Integer, LittleEndian(aValue).constData(), 4);
}

void TBinaryWriter::Write(int64_t aValue) {
    WriteToken(token::Int64, LittleEndian(aValue).constData(), 8);
}

void TBinaryWriter::WriteRawByteString(const QByteArray& aValue) {
    WriteToken(token::RawByteString, aValue.constData(), aValue.size());
}

void TBinaryWriter::Write(int8_t aValue) {
    WriteToken(token::ShortInt, &aValue, 1);
}

void TBinaryWriter::Write(float aValue) {
    uint32_t bits;
    // Copies the bit pattern, since a numeric cast would change it. 1.0f has the bits 0x3F800000
    // and is stored as 00 00 80 3F.
    std::memcpy(&bits, &aValue, 4);
    WriteToken(token::Single, LittleEndian(bits).constData(), 4);
}

void TBinaryWriter::Write(int16_t aValue) {
    WriteToken(token::SmallInt, LittleEndian(aValue).constData(), 2);
}

void TBinaryWriter::Write(char16_t aValue) {
    WriteToken(token::WideChar, LittleEndian(uint16_t(aValue)).constData(), 2);
}

// Stores UTF-16 code units without a terminator, and the size given to WriteToken is in bytes:
// "Hi" becomes 48 00 69 00, size 4.
void TBinaryWriter::Write(const QString& aValue) {
    QByteArray units(aValue.size() * 2, Qt::Uninitialized);
    qToLittleEndian<uint16_t>(aValue.utf16(), aValue.size(), units.data());
    WriteToken(token::String, units.constData(), units.size());
}

void TBinaryWriter::Write(uint16_t aValue) {
    WriteToken(token::Word, LittleEndian(aValue).constData(), 2);
}

void TBinaryWriter::Write(uint64_t aValue) {
    WriteToken(token::UInt64, LittleEndian(aValue).constData(), 8);
}

// --- TBinaryReader --------------------------------------------------------------

namespace {

// aAccepted is a string of token type bytes. Type 0 is refused first because strchr would
// otherwise match the terminating null.
bool Accepts(const char* aAccepted, uint8_t aType) {
    return aType != 0 && std::strchr(aAccepted, char(aType)) != nullptr;
}

// The default covers Int64 and UInt64; callers must pass integer kinds only, which their accept
// lists ensure.
int IntegerWidth(uint8_t aType) {
    switch (aType) {
        case token::Byte:
        case token::ShortInt:
            return 1;
        case token::Word:
        case token::SmallInt:
            return 2;
        case token::Cardinal:
        case token::Integer:
            return 4;
        default:
            return 8;
    }
}

bool IsSignedKind(uint8_t aType) {
    return aType == token::ShortInt || aType == token::SmallInt || aType == token::Integer ||
           aType == token::Int64;
}

}  // namespace

void TBinaryReader::RaiseConvert(uint8_t aFound, uint8_t aExpected) const {
    RaiseError(QStringLiteral("Unable to convert \"%s\" to \"%s\""),
               {QString(QChar(aFound)), QString(QChar(aExpected))});
}

// The kind can be checked only after BeginReadToken, which may replace both the type and the size.
// Callers must go by the returned type, not the one they asked for.
uint8_t TBinaryReader::BeginToken(uint8_t aExpected, const char* aAccepted, int64_t& aSize) {
    uint8_t type = aExpected;
    BeginReadToken(type, aSize);
    if (!Accepts(aAccepted, type)) RaiseConvert(type, aExpected);
    return type;
}

// Assembles the value byte by byte, so the result does not depend on the host's byte order.
uint64_t TBinaryReader::ReadIntegerPayload(uint8_t aType, bool aSignExtend) {
    const int width = IntegerWidth(aType);
    uint8_t bytes[8] = {};
    InternalRead(bytes, width);
    uint64_t raw = 0;
    for (int i = 0; i < width; ++i)
        raw |= uint64_t(bytes[i]) << (8 * i);
    // Fills the upper bits when the stored sign bit is set. SmallInt bytes FE FF give 0xFFFE; bit
    // 15 is set, so the result is 0xFFFFFFFFFFFFFFFE, or -2. The width test avoids a shift by 64.
    if (aSignExtend && width < 8 && IsSignedKind(aType) && (raw >> (8 * width - 1)) != 0)
        raw |= ~uint64_t(0) << (8 * width);
    return raw;
}

// The target's signedness decides whether stored signs are extended. Equal widths keep the bits: a
// Cardinal of 0xFFFFFFFF read as int32_t gives -1, and a Byte of 200 read as int8_t gives -56.
template <typename T>
T TBinaryReader::ReadIntegerKind(uint8_t aExpected, const char* aAccepted) {
    int64_t size = 0;
    const uint8_t type = BeginToken(aExpected, aAccepted, size);
    // Accepted kinds are never wider than the target, so narrowing only reinterprets.
    const T value = static_cast<T>(ReadIntegerPayload(type, std::is_signed_v<T>));
    EndReadToken(type);
    return value;
}

// Converts by value from the kind found. Large integers round to the target's precision: 16777217
// read as float gives 16777216.
template <typename T>
T TBinaryReader::ReadFloatKind(uint8_t aExpected, const char* aAccepted) {
    int64_t size = 0;
    const uint8_t type = BeginToken(aExpected, aAccepted, size);
    T value;
    if (type == token::Single) {
        uint8_t bytes[4];
        InternalRead(bytes, 4);
        const uint32_t bits = qFromLittleEndian<uint32_t>(bytes);
        float f;
        std::memcpy(&f, &bits, 4);
        value = static_cast<T>(f);
    } else if (type == token::Extended) {
        uint8_t bytes[10];
        InternalRead(bytes, 10);
        value = static_cast<T>(UnpackExtended80(bytes));
    } else if (IsSignedKind(type)) {
        // The cast to int64_t must come before the floating conversion; otherwise -2 would turn
        // into a value near 1.8e19.
        value = static_cast<T>(static_cast<int64_t>(ReadIntegerPayload(type, true)));
    } else {
        value = static_cast<T>(ReadIntegerPayload(type, false));
    }
    EndReadToken(type);
    return value;
}

QByteArray TBinaryReader::ReadStoredBytes(int64_t aSize, uint32_t aLimit) {
    // Rejects a negative or overlong stored length before memory is allocated for it.
    CheckAvailable(aSize);
    QByteArray bytes(qsizetype(aSize), Qt::Uninitialized);
    InternalRead(bytes.data(), aSize);
    // A shorter limit keeps a prefix; the rest is still read so the next token is in place.
    if (aLimit != 0 && aLimit < aSize) bytes.truncate(qsizetype(aLimit));
    return bytes;
}

void TBinaryReader::Read(char& aValue) {
    int64_t size = 0;
    const uint8_t type = BeginToken(token::AnsiChar, "a", size);
    InternalRead(&aValue, 1);
    EndReadToken(type);
}

void TBinaryReader::ReadAnsiString(QByteArray& aValue, uint32_t aSize) {
    int64_t size = 0;
    const uint8_t type = BeginToken(token::AnsiString, "Aa", size);
    // A single AnsiChar is accepted as a one-byte string. That kind has no stored length, so the
    // count is fixed at 1 and size is ignored.
    aValue = type == token::AnsiChar ? ReadStoredBytes(1, 0) : ReadStoredBytes(size, aSize);
    EndReadToken(type);
}

void TBinaryReader::Read(bool& aValue) {
    int64_t size = 0;
    const uint8_t type = BeginToken(token::Boolean, "b", size);
    uint8_t b = 0;
    InternalRead(&b, 1);
    // Any nonzero byte reads as true.
    aValue = b != 0;
    EndReadToken(type);
}

void TBinaryReader::Read(uint8_t& aValue) {
    aValue = ReadIntegerKind<uint8_t>(token::Byte, "BS");
}

void TBinaryReader::Read(int8_t& aValue) {
    aValue = ReadIntegerKind<int8_t>(token::ShortInt, "BS");
}

void TBinaryReader::Read(uint32_t& aValue) {
    // The list leaves out the 8-byte kinds 'C' and 'I', which could lose their upper half here.
    // Each integer overload limits its list to kinds no wider than its target.
    aValue = ReadIntegerKind<uint32_t>(token::Cardinal, "cimsBS");
}

void TBinaryReader::Read(int32_t& aValue) {
    aValue = ReadIntegerKind<int32_t>(token::Integer, "cimsBS");
}

void TBinaryReader::Read(uint16_t& aValue) {
    aValue = ReadIntegerKind<uint16_t>(token::Word, "msBS");
}

void TBinaryReader::Read(int16_t& aValue) {
    aValue = ReadIntegerKind<int16_t>(token::SmallInt, "msBS");
}

void TBinaryReader::Read(uint64_t& aValue) {
    aValue = ReadIntegerKind<uint64_t>(token::UInt64, "CIcimsBS");
}

void TBinaryReader::Read(int64_t& aValue) {
    aValue = ReadIntegerKind<int64_t>(token::Int64, "CIcimsBS");
}

void TBinaryReader::Read(float& aValue) {
    aValue = ReadFloatKind<float>(token::Single, "fBCIScims");
}

void TBinaryReader::Read(Extended& aValue) {
    aValue = ReadFloatKind<Extended>(token::Extended, "EfBCIScims");
}

void TBinaryReader::Read(void* aData, int64_t aSize) {
    // Presetting the buffer size makes a plain reader fill the whole buffer, while a subclass can
    // replace it with the stored size. A smaller stored block leaves the rest of the buffer
    // untouched.
    int64_t size = std::max<int64_t>(aSize, 0);
    const uint8_t type = BeginToken(token::Data, "x", size);
    if (size > aSize)
        RaiseError(QStringLiteral("Data block of %d bytes does not fit a buffer of %d bytes"),
                   {size, aSize});
    InternalRead(aData, size);
    EndReadToken(type);
}

void TBinaryReader::ReadRawByteString(QByteArray& aValue, uint32_t aSize) {
    int64_t size = 0;
    const uint8_t type = BeginToken(token::RawByteString, "r", size);
    aValue = ReadStoredBytes(size, aSize);
    EndReadToken(type);
}

void TBinaryReader::Read(char16_t& aValue) {
    int64_t size = 0;
    const uint8_t type = BeginToken(token::WideChar, "wa", size);
    if (type == token::AnsiChar) {
        // The unsigned byte prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
        uint8_t b = 0;
        InternalRead(&b, 1);
        aValue = char16_t(b);
    } else {
        uint8_t bytes[2];
        InternalRead(bytes, 2);
        aValue = char16_t(qFromLittleEndian<uint16_t>(bytes));
    }
    EndReadToken(type);
}

// Accepts both UTF-16 and single-byte text, as strings or single characters. aValue is assigned
// only after the payload has been read and checked, so a failed read leaves it unchanged.
void TBinaryReader::Read(QString& aValue) {
    int64_t size = 0;
    const uint8_t type = BeginToken(token::String, "UWAaw", size);
    switch (type) {
        case token::String:
        case token::WideString: {
            const QByteArray units = ReadStoredBytes(size, 0);
            if (size % 2 != 0) {
                // Step over the whole token so the stream stays usable, then refuse it.
                EndReadToken(type);
                RaiseError(QStringLiteral("Odd byte length %d of a UTF-16 string"), {size});
            }
            // units.size() counts bytes, two for each UTF-16 code unit.
            QString text(units.size() / 2, Qt::Uninitialized);
            qFromLittleEndian<uint16_t>(units.constData(), text.size(), text.data());
            aValue = text;
            break;
        }
        case token::AnsiString:
            aValue = DecodeWindows1252(ReadStoredBytes(size, 0));
            break;
        case token::AnsiChar:
            aValue = DecodeWindows1252(ReadStoredBytes(1, 0));
            break;
        // Only WideChar is left, because BeginToken has refused kinds outside the list.
        default: {
            uint8_t bytes[2];
            InternalRead(bytes, 2);
            aValue = QString(QChar(qFromLittleEndian<uint16_t>(bytes)));
            break;
        }
    }
    EndReadToken(type);
}

// A null has no payload, so only the kind is checked; in a plain reader the cursor does not move.
void TBinaryReader::ReadNull() {
    int64_t size = 0;
    const uint8_t type = BeginToken(token::Null, "0", size);
    EndReadToken(type);
}

}  // namespace qm
