/*
 * Turns a WOFF 1.0 container back into a plain sfnt font held in memory. A first pass over the
 * directory checks the entries and adds up the padded output size; then the buffer is reserved,
 * the new directory is written, and the table data is appended in the same order. The new offsets
 * are computed before any data exists, so both later loops must advance by the same padded
 * lengths.
 */
#include "fontio/woff/WOFFReader.h"

#include <zlib.h>

#include <vector>

#include "fontdata/FontException.h"

namespace qm {

namespace {

constexpr uint32_t kWOFFSignature = 0x774F4646;  // "wOFF"
constexpr int kHeaderSize = 44;
constexpr int kDirectoryEntrySize = 20;
// zlib cannot inflate beyond about 1032 bytes per byte of input: a larger
// claim is a lie, found before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kMaxSfntSize = uint64_t(1) << 30;

struct TWOFFTableEntry {
    uint32_t Tag = 0;
    uint32_t Offset = 0;
    uint32_t CompLength = 0;
    uint32_t OrigLength = 0;
    uint32_t OrigChecksum = 0;
};

// Does no bounds check: the caller must know that four bytes exist at aOffset. Going through
// uint8_t keeps bytes above 0x7F from being sign-extended.
uint32_t ReadU32(const QByteArray& aData, qsizetype aOffset) {
    const auto* p = reinterpret_cast<const uint8_t*>(aData.constData()) + aOffset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t ReadU16(const QByteArray& aData, qsizetype aOffset) {
    const auto* p = reinterpret_cast<const uint8_t*>(aData.constData()) + aOffset;
    return uint16_t(p[0] << 8 | p[1]);
}

void WriteU32(QByteArray& aData, uint32_t aValue) {
    const char bytes[] = {char(aValue >> 24), char(aValue >> 16), char(aValue >> 8), char(aValue)};
    aData.append(bytes, 4);
}

void WriteU16(QByteArray& aData, uint16_t aValue) {
    const char bytes[] = {char(aValue >> 8), char(aValue)};
    aData.append(bytes, 2);
}

uint32_t Align4(uint32_t aValue) {
    return (aValue + 3) & ~uint32_t(3);
}

}  // namespace

bool IsWOFFData(const QByteArray& aData) {
    return aData.size() >= 4 && ReadU32(aData, 0) == kWOFFSignature;
}

QByteArray UnwrapWOFF(const QByteArray& aData) {
    if (aData.size() < kHeaderSize || !IsWOFFData(aData))
        RaiseFontException(QStringLiteral("Not a WOFF font file."));
    const uint32_t flavor = ReadU32(aData, 4);
    const uint16_t numTables = ReadU16(aData, 12);
    // Zero tables would also make the last header field below wrap, as 0 * 16 - 16.
    if (numTables == 0) RaiseFontException(QStringLiteral("The WOFF file holds no tables."));
    // Covers every directory read in the loop below. Ten tables need 44 + 10 * 20 = 244 bytes.
    if (qsizetype(kHeaderSize) + qsizetype(numTables) * kDirectoryEntrySize > aData.size())
        RaiseFontException(QStringLiteral("The WOFF table directory is cut off."));

    std::vector<TWOFFTableEntry> entries(numTables);
    uint64_t sfntSize = 12 + uint64_t(16) * numTables;
    for (uint16_t i = 0; i < numTables; ++i) {
        const qsizetype at = kHeaderSize + qsizetype(i) * kDirectoryEntrySize;
        TWOFFTableEntry& e = entries[i];
        e.Tag = ReadU32(aData, at);
        e.Offset = ReadU32(aData, at + 4);
        e.CompLength = ReadU32(aData, at + 8);
        e.OrigLength = ReadU32(aData, at + 12);
        e.OrigChecksum = ReadU32(aData, at + 16);
        // Added in 64 bits, since a 32-bit sum could wrap and pass.
        if (uint64_t(e.Offset) + e.CompLength > uint64_t(aData.size()))
            RaiseFontException(QStringLiteral("A WOFF table lies outside the file."));
        // Equal lengths mark a stored table. A CompLength of 0 passes only with an OrigLength of
        // 0.
        if (e.CompLength > e.OrigLength ||
            uint64_t(e.OrigLength) > uint64_t(e.CompLength) * kMaxInflateRatio)
            RaiseFontException(QStringLiteral("A WOFF table has impossible lengths."));
        sfntSize += Align4(e.OrigLength);
        if (sfntSize > kMaxSfntSize)
            RaiseFontException(QStringLiteral("The WOFF font is too large."));
    }

    QByteArray sfnt;
    sfnt.reserve(qsizetype(sfntSize));
    uint16_t entrySelector = 0;
    // Finds the largest power of two within numTables. Ten tables give entrySelector 3,
    // searchRange 16 << 3 = 128 and a last field of 160 - 128 = 32.
    while ((2u << entrySelector) <= numTables)
        ++entrySelector;
    const uint16_t searchRange = uint16_t(16u << entrySelector);
    WriteU32(sfnt, flavor);
    WriteU16(sfnt, numTables);
    WriteU16(sfnt, searchRange);
    WriteU16(sfnt, entrySelector);
    WriteU16(sfnt, uint16_t(numTables * 16 - searchRange));
    // Table data starts right behind the directory: at 12 + 160 = 172 for ten tables.
    uint32_t offset = uint32_t(12 + 16 * numTables);
    for (const TWOFFTableEntry& e : entries) {
        WriteU32(sfnt, e.Tag);
        WriteU32(sfnt, e.OrigChecksum);
        WriteU32(sfnt, offset);
        WriteU32(sfnt, e.OrigLength);
        offset += Align4(e.OrigLength);
    }
    for (const TWOFFTableEntry& e : entries) {
        const char* source = aData.constData() + e.Offset;
        if (e.CompLength == e.OrigLength) {
            sfnt.append(source, e.CompLength);
        } else {
            const qsizetype start = sfnt.size();
            sfnt.resize(start + e.OrigLength);
            // Goes in as the room available and comes back as the bytes produced. Too much data
            // makes uncompress fail; too little shows only in the comparison of lengths.
            uLongf length = e.OrigLength;
            const int result = uncompress(reinterpret_cast<Bytef*>(sfnt.data() + start), &length,
                                          reinterpret_cast<const Bytef*>(source), e.CompLength);
            if (result != Z_OK || length != e.OrigLength)
                RaiseFontException(QStringLiteral("A WOFF table does not inflate."));
        }
        // Adds zero to three bytes, the last table included, to match the offsets already written.
        sfnt.append(QByteArray(Align4(e.OrigLength) - e.OrigLength, '\0'));
    }
    return sfnt;
}

}  // namespace qm
