#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>

#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TStream;

// Big-endian reads over the bytes of one table or record, the one reader of
// font file bytes. Every read is bounds-checked: a read past the end yields 0
// and cuts the reader, and the cut sticks, so a caller checks once after a
// record instead of after every field. The position then stands where the
// read would have ended, so a caller can tell how far the record reached.
// Windows (At, From) never reach outside the bytes they came from. The reader
// refers to the bytes; they must outlive it.
class TByteReader {
public:
    TByteReader() = default;
    TByteReader(const uint8_t* aData, qsizetype aSize) : fData(aData), fSize(aSize) {}
    explicit TByteReader(const QByteArray& aBytes)
        : fData(reinterpret_cast<const uint8_t*>(aBytes.constData())), fSize(aBytes.size()) {}
    explicit TByteReader(QByteArray&&) = delete;

    bool Cut() const { return fCut; }
    // The first of the bytes, for handing them on without a copy.
    const uint8_t* Data() const { return fData; }
    qsizetype Pos() const { return fPos; }
    qsizetype Size() const { return fSize; }
    qsizetype Left() const { return std::max<qsizetype>(0, fSize - fPos); }
    // Whether aCount bytes follow the position.
    bool Has(int64_t aCount) const { return aCount >= 0 && aCount <= int64_t(fSize - fPos); }
    // Whether aCount bytes lie at aOffset.
    bool HasAt(int64_t aOffset, int64_t aCount) const {
        return aOffset >= 0 && aCount >= 0 && aOffset <= fSize && aCount <= fSize - aOffset;
    }

    // Moves to an offset inside the bytes; outside them the reader is cut.
    void Seek(int64_t aOffset) {
        if (aOffset < 0 || aOffset > fSize) {
            fCut = true;
            fPos = std::max<qsizetype>(qsizetype(aOffset), fSize);
        } else {
            fPos = qsizetype(aOffset);
        }
    }
    void Skip(int64_t aCount) { Seek(int64_t(fPos) + aCount); }
    // A reader over aLength bytes from aOffset, cut when they do not all lie
    // inside this reader's bytes.
    TByteReader At(int64_t aOffset, int64_t aLength) const {
        if (!HasAt(aOffset, aLength)) {
            TByteReader cut;
            cut.fCut = true;
            return cut;
        }
        return TByteReader(fData + aOffset, qsizetype(aLength));
    }
    // A reader over the bytes from aOffset to the end.
    TByteReader From(int64_t aOffset) const {
        return At(aOffset, aOffset >= 0 && aOffset <= fSize ? fSize - aOffset : -1);
    }

    uint8_t U8() {
        if (!Has(1)) return Fail(1);
        return fData[fPos++];
    }
    int8_t I8() { return int8_t(U8()); }
    uint16_t U16() {
        if (!Has(2)) return Fail(2);
        const uint16_t v = Word(fData + fPos);
        fPos += 2;
        return v;
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U24() {
        if (!Has(3)) return Fail(3);
        const uint32_t v = uint32_t(fData[fPos]) << 16 | uint32_t(Word(fData + fPos + 1));
        fPos += 3;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) return Fail(4);
        const uint32_t v = uint32_t(Word(fData + fPos)) << 16 | Word(fData + fPos + 2);
        fPos += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    int64_t I64() {
        const uint64_t high = U32();
        return int64_t(high << 32 | U32());
    }
    // Unsigned, most significant byte first, 1 to 4 bytes.
    uint32_t UN(int32_t aSize) {
        uint32_t v = 0;
        for (int32_t i = 0; i < aSize; ++i)
            v = v << 8 | U8();
        return v;
    }
    double Fixed() { return I32() / 65536.0; }
    TFixedRec FixedRec() { return TFixedRec::FromRaw(I32()); }
    double F2Dot14() { return I16() / 16384.0; }
    TTag Tag() {
        const uint32_t v = U32();
        const char text[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return TTag(QByteArray(text, 4));
    }
    // aCount bytes as a copy; empty (and cut) when they are not all there.
    QByteArray Bytes(int64_t aCount) {
        if (!Has(aCount)) {
            Fail(aCount);
            return {};
        }
        QByteArray result(reinterpret_cast<const char*>(fData + fPos), qsizetype(aCount));
        fPos += qsizetype(aCount);
        return result;
    }

    // Values at an offset, the position unmoved; outside the bytes 0, and cut.
    uint8_t U8At(int64_t aOffset) {
        if (!HasAt(aOffset, 1)) return FailAt();
        return fData[aOffset];
    }
    uint16_t U16At(int64_t aOffset) {
        if (!HasAt(aOffset, 2)) return FailAt();
        return Word(fData + aOffset);
    }
    uint32_t U24At(int64_t aOffset) {
        if (!HasAt(aOffset, 3)) return FailAt();
        return uint32_t(fData[aOffset]) << 16 | uint32_t(Word(fData + aOffset + 1));
    }
    uint32_t U32At(int64_t aOffset) {
        if (!HasAt(aOffset, 4)) return FailAt();
        return uint32_t(Word(fData + aOffset)) << 16 | Word(fData + aOffset + 2);
    }

    // The word at aOffset without a check, for loops over a block that was
    // checked whole once (a window from At that is not cut): there a check per
    // word costs more than the decoding. The caller keeps aOffset + 2 <= Size().
    uint16_t U16Unchecked(qsizetype aOffset) const { return Word(fData + aOffset); }

private:
    static uint16_t Word(const uint8_t* p) { return uint16_t(uint16_t(p[0]) << 8 | p[1]); }
    uint8_t Fail(int64_t aCount) {
        fCut = true;
        fPos = std::max<qsizetype>(fPos + qsizetype(std::max<int64_t>(aCount, 0)), fSize);
        return 0;
    }
    uint8_t FailAt() {
        fCut = true;
        return 0;
    }

    const uint8_t* fData = nullptr;
    qsizetype fSize = 0;
    qsizetype fPos = 0;
    bool fCut = false;
};

// The bytes from the stream's position to its end: a table's LoadFromStream
// receives exactly the table, so these are the table's bytes.
QByteArray ReadTableBytes(TStream& aStream);

// The bytes from a stream's position to its end as a reader: a memory
// stream's own bytes, any other stream's copied. For a reader that is handed
// a stream and reads through TByteReader.
class TStreamTail {
public:
    explicit TStreamTail(TStream& aStream);
    TByteReader Reader() const { return fReader; }
    // Moves the stream past what aReader read.
    void Advance(const TByteReader& aReader);

private:
    TStream& fStream;
    int64_t fStart;
    QByteArray fCopy;
    TByteReader fReader;
};

// A record a reader must have whole: raises the stream's read error (as a
// stream read past its end does) when aReader was cut.
void RaiseIfCut(const TByteReader& aReader);
// The same unless aCount bytes follow aReader's position.
void RequireBytes(const TByteReader& aReader, int64_t aCount);

}  // namespace qm
