#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/ObjectEx.h"
#include "rtl/Exceptions.h"

namespace qm {

QM_DECLARE_EXCEPTION(EWriteException, Exception);
QM_DECLARE_EXCEPTION(EReadException, Exception);

// The 80-bit extended-precision type of stored values; packed and unpacked through
// its numeric value, so the bytes do not depend on the compiler's long double.
using Extended = long double;

// 64-bit significand with its explicit integer bit, then 15-bit exponent and sign,
// little-endian. Where long double is narrower than 80 bits, unpacking rounds.
void PackExtended80(Extended aValue, uint8_t aBytes[10]);
Extended UnpackExtended80(const uint8_t aBytes[10]);

// Type bytes of the typed tokens.
namespace token {
inline constexpr uint8_t Null = '0';
inline constexpr uint8_t AnsiChar = 'a';
inline constexpr uint8_t AnsiString = 'A';
inline constexpr uint8_t Boolean = 'b';
inline constexpr uint8_t Byte = 'B';
inline constexpr uint8_t Cardinal = 'c';
inline constexpr uint8_t Data = 'x';
inline constexpr uint8_t Extended = 'E';
inline constexpr uint8_t Integer = 'i';
inline constexpr uint8_t Int64 = 'I';
inline constexpr uint8_t RawByteString = 'r';
inline constexpr uint8_t ShortInt = 'S';
inline constexpr uint8_t Single = 'f';
inline constexpr uint8_t SmallInt = 's';
inline constexpr uint8_t WideChar = 'w';
inline constexpr uint8_t String = 'U';
inline constexpr uint8_t Word = 'm';
inline constexpr uint8_t UInt64 = 'C';
inline constexpr uint8_t WideString = 'W';
// Kinds whose framed form carries a 4-byte length.
bool HasLength(uint8_t aTokenType);
}  // namespace token

// A growable output block: values are appended; the capacity grows in steps of at
// least 64 KiB, so a run of small values costs rare reallocations.
class TCustomWriter : public TObjectEx {
public:
    TCustomWriter();
    ~TCustomWriter() override;
    TCustomWriter(const TCustomWriter&) = delete;
    TCustomWriter& operator=(const TCustomWriter&) = delete;

    void RaiseException(const QString& aMessage) const override;

    virtual void WriteBuffer(const void* aSource, int64_t aCount);
    virtual void BeginWriteToken(uint8_t aTokenType, int64_t aSize);
    virtual void EndWriteToken(uint8_t aTokenType);

    virtual void WriteNull() = 0;
    virtual void Write(char aValue) = 0;  // AnsiChar
    virtual void WriteAnsiString(const QByteArray& aValue) = 0;
    virtual void Write(bool aValue) = 0;
    virtual void Write(uint8_t aValue) = 0;
    virtual void Write(uint32_t aValue) = 0;
    virtual void Write(const void* aData, int64_t aSize) = 0;
    virtual void Write(Extended aValue) = 0;
    virtual void Write(int32_t aValue) = 0;
    virtual void Write(int64_t aValue) = 0;
    virtual void WriteRawByteString(const QByteArray& aValue) = 0;
    virtual void Write(int8_t aValue) = 0;
    virtual void Write(float aValue) = 0;
    virtual void Write(int16_t aValue) = 0;
    virtual void Write(char16_t aValue) = 0;  // WideChar
    virtual void Write(const QString& aValue) = 0;
    virtual void Write(uint16_t aValue) = 0;
    virtual void Write(uint64_t aValue) = 0;
    // A text literal is a string, never the Boolean its pointer would convert to.
    void Write(const char* aText) { Write(QString::fromUtf8(aText)); }

    // A copy of the bytes written.
    QByteArray GetBytes() const;
    QByteArray AsRawByteString() const { return GetBytes(); }
    int64_t Size() const { return fSize; }
    int64_t MaxSize() const { return fMaxSize; }

private:
    std::unique_ptr<char, decltype(&std::free)> fDataOrg;
    int64_t fSize = 0;
    int64_t fMaxSize = 0;
};

// An input cursor over a memory block; every step is tested against the block's end.
class TCustomReader : public TObjectEx {
public:
    // With aOwns the block, allocated with std::malloc, is freed with the reader
    // (a run-time switch: readers also run over blocks that others keep).
    TCustomReader(const void* aData, int64_t aSize, bool aOwns);
    // Reads the bytes without copying them; the reader keeps them alive.
    explicit TCustomReader(const QByteArray& aBytes);
    ~TCustomReader() override;
    TCustomReader(const TCustomReader&) = delete;
    TCustomReader& operator=(const TCustomReader&) = delete;

    void RaiseException(const QString& aMessage) const override;

    virtual void EndReadToken(uint8_t aTokenType);
    // The caller presets the expected type and a size (0, or its buffer's size).
    virtual void BeginReadToken(uint8_t& aTokenType, int64_t& aSize);

    virtual void Read(char& aValue) = 0;  // AnsiChar
    // aSize 0 reads the stored length; otherwise at most aSize bytes are kept.
    virtual void ReadAnsiString(QByteArray& aValue, uint32_t aSize) = 0;
    virtual void Read(bool& aValue) = 0;
    virtual void Read(uint8_t& aValue) = 0;
    virtual void Read(uint32_t& aValue) = 0;
    // aSize is the size of the caller's buffer.
    virtual void Read(void* aData, int64_t aSize) = 0;
    virtual void Read(Extended& aValue) = 0;
    virtual void Read(int32_t& aValue) = 0;
    virtual void Read(int64_t& aValue) = 0;
    virtual void ReadRawByteString(QByteArray& aValue, uint32_t aSize) = 0;
    virtual void Read(int8_t& aValue) = 0;
    virtual void Read(float& aValue) = 0;
    virtual void Read(int16_t& aValue) = 0;
    virtual void Read(char16_t& aValue) = 0;  // WideChar
    virtual void Read(QString& aValue) = 0;
    virtual void Read(uint16_t& aValue) = 0;
    virtual void Read(uint64_t& aValue) = 0;
    virtual void ReadNull() = 0;

    char ReadAnsiChar();
    QByteArray ReadAnsiString();
    bool ReadBoolean();
    uint8_t ReadByte();
    uint32_t ReadCardinal();
    Extended ReadExtended();
    int64_t ReadInt64();
    int32_t ReadInteger();
    QByteArray ReadRawByteString();
    int8_t ReadShortInt();
    float ReadSingle();
    int16_t ReadSmallInt();
    QString ReadString();
    uint64_t ReadUInt64();
    char16_t ReadWideChar();
    QString ReadWideString() { return ReadString(); }
    uint16_t ReadWord();

    int64_t Position() const { return fPos; }
    int64_t Size() const { return fSize; }

protected:
    // Raise EReadException "InternalRead: Insufficient data available" (or
    // "InternalPeek: ...") when fewer than aCount bytes are left; the cursor stays.
    void InternalRead(void* aDest, int64_t aCount);
    void InternalPeek(void* aDest, int64_t aCount);
    // The same test as InternalRead without reading, before a length is allocated.
    void CheckAvailable(int64_t aCount);

private:
    QByteArray fKeep;
    const uint8_t* fData;
    const uint8_t* fCursor;
    int64_t fSize;
    int64_t fPos = 0;
    bool fOwns;
};

// Payloads only: no type byte, no length, no terminator.
class TBinaryWriter : public TCustomWriter {
public:
    using TCustomWriter::Write;

    void WriteNull() override;
    void Write(char aValue) override;
    void WriteAnsiString(const QByteArray& aValue) override;
    void Write(bool aValue) override;
    void Write(uint8_t aValue) override;
    void Write(uint32_t aValue) override;
    void Write(const void* aData, int64_t aSize) override;
    void Write(Extended aValue) override;
    void Write(int32_t aValue) override;
    void Write(int64_t aValue) override;
    void WriteRawByteString(const QByteArray& aValue) override;
    void Write(int8_t aValue) override;
    void Write(float aValue) override;
    void Write(int16_t aValue) override;
    void Write(char16_t aValue) override;
    void Write(const QString& aValue) override;
    void Write(uint16_t aValue) override;
    void Write(uint64_t aValue) override;

    void WriteInteger(int32_t aInteger) { Write(aInteger); }

private:
    void WriteToken(uint8_t aTokenType, const void* aPayload, int64_t aSize);
};

// Reads values of exactly the requested kinds unless a subclass reports the stored
// kind, in which case compatible kinds are widened and others raise EReadException
// "Unable to convert "<found>" to "<expected>"".
class TBinaryReader : public TCustomReader {
public:
    using TCustomReader::ReadAnsiString;
    using TCustomReader::ReadRawByteString;
    using TCustomReader::TCustomReader;

    void Read(char& aValue) override;
    void ReadAnsiString(QByteArray& aValue, uint32_t aSize) override;
    void Read(bool& aValue) override;
    void Read(uint8_t& aValue) override;
    void Read(uint32_t& aValue) override;
    // A stored block larger than aSize raises EReadException; nothing is written.
    void Read(void* aData, int64_t aSize) override;
    void Read(Extended& aValue) override;
    void Read(int32_t& aValue) override;
    void Read(int64_t& aValue) override;
    void ReadRawByteString(QByteArray& aValue, uint32_t aSize) override;
    void Read(int8_t& aValue) override;
    void Read(float& aValue) override;
    void Read(int16_t& aValue) override;
    void Read(char16_t& aValue) override;
    // An odd stored UTF-16 byte length is read past and raises EReadException.
    void Read(QString& aValue) override;
    void Read(uint16_t& aValue) override;
    void Read(uint64_t& aValue) override;
    void ReadNull() override;

private:
    [[noreturn]] void RaiseConvert(uint8_t aFound, uint8_t aExpected) const;
    // Presets the expected type, lets the token begin and checks the kind found.
    uint8_t BeginToken(uint8_t aExpected, const char* aAccepted, int64_t& aSize);
    // The payload of an integer kind, zero- or sign-extended to 64 bits.
    uint64_t ReadIntegerPayload(uint8_t aType, bool aSignExtend);
    template <typename T>
    T ReadIntegerKind(uint8_t aExpected, const char* aAccepted);
    template <typename T>
    T ReadFloatKind(uint8_t aExpected, const char* aAccepted);
    // Reads all aSize stored bytes and keeps the first aLimit of them (all when 0).
    QByteArray ReadStoredBytes(int64_t aSize, uint32_t aLimit);
};

}  // namespace qm
