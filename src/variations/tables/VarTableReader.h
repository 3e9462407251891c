#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>

#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TStream;

// Big-endian reads over the bytes of one variation table. Every read is
// bounds-checked; a read past the end returns 0 and marks the reader cut, and
// the mark sticks, so a caller checks once after a record instead of after
// every field. Windows (At) never reach outside the bytes they came from.
class TVarTableReader {
public:
    TVarTableReader() = default;
    TVarTableReader(const uint8_t* aData, qsizetype aSize) : fData(aData), fSize(aSize) {}
    explicit TVarTableReader(const QByteArray& aBytes)
        : fData(reinterpret_cast<const uint8_t*>(aBytes.constData())), fSize(aBytes.size()) {}

    bool Cut() const { return fCut; }
    qsizetype Pos() const { return fPos; }
    qsizetype Size() const { return fSize; }
    qsizetype Left() const { return fSize - fPos; }
    bool Has(int64_t aCount) const { return aCount >= 0 && aCount <= fSize - fPos; }

    // Moves to an offset inside the bytes; beyond them the reader is cut.
    void Seek(int64_t aOffset) {
        if (aOffset < 0 || aOffset > fSize) {
            fCut = true;
            fPos = fSize;
        } else {
            fPos = qsizetype(aOffset);
        }
    }
    void Skip(int64_t aCount) { Seek(int64_t(fPos) + aCount); }
    // The bytes from the position on; Left() of them can be read.
    const uint8_t* Here() const { return fData + fPos; }
    // A reader over aLength bytes from aOffset, cut when they do not all lie
    // inside this reader's bytes.
    TVarTableReader At(int64_t aOffset, int64_t aLength) const {
        if (aOffset < 0 || aLength < 0 || aOffset > fSize || aLength > fSize - aOffset) {
            TVarTableReader cut;
            cut.fCut = true;
            return cut;
        }
        return TVarTableReader(fData + aOffset, qsizetype(aLength));
    }
    TVarTableReader From(int64_t aOffset) const {
        return At(aOffset, aOffset >= 0 && aOffset <= fSize ? fSize - aOffset : -1);
    }

    uint8_t U8() {
        if (!Has(1)) return Fail(1);
        return fData[fPos++];
    }
    int8_t I8() { return int8_t(U8()); }
    uint16_t U16() {
        if (!Has(2)) return Fail(2);
        const uint16_t v = uint16_t(fData[fPos] << 8 | fData[fPos + 1]);
        fPos += 2;
        return v;
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() {
        if (!Has(4)) return Fail(4);
        const uint32_t v = uint32_t(fData[fPos]) << 24 | uint32_t(fData[fPos + 1]) << 16 |
                           uint32_t(fData[fPos + 2]) << 8 | uint32_t(fData[fPos + 3]);
        fPos += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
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

private:
    uint8_t Fail(int64_t aCount) {
        fCut = true;
        fPos = qsizetype(std::min<int64_t>(int64_t(fPos) + aCount, fSize));
        return 0;
    }

    const uint8_t* fData = nullptr;
    qsizetype fSize = 0;
    qsizetype fPos = 0;
    bool fCut = false;
};

// The bytes from the stream's position to its end.
QByteArray ReadTableBytes(TStream& aStream);

}  // namespace qm
