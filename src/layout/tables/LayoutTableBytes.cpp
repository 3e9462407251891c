/*
 * Resolves offsets inside a layout table and reads counted lists of 16 and 32 bit values from it,
 * checking the bytes left before a list is read.
 */
#include "layout/tables/LayoutTableBytes.h"

#include <QByteArray>

#include "layout/LayoutExceptions.h"

namespace qm {

namespace {

void RaiseOutside() {
    throw EOTLFTableReaderException(QStringLiteral("Offset outside the table"));
}

}  // namespace

TByteReader TableAt(const TByteReader& aTable, int64_t aOffset) {
    // An offset equal to the size is refused too, because no byte of a structure could stand
    // there.
    if (aOffset < 0 || aOffset >= aTable.Size()) RaiseOutside();
    return aTable.From(aOffset);
}

void RequireList(const TByteReader& aReader, int64_t aCount) {
    if (!aReader.Has(aCount))
        throw EOTLFTableReaderException(QStringLiteral("Layout table ends inside a glyph list"));
}

std::vector<uint16_t> ReadCountedWords(TByteReader& aReader) {
    RequireBytes(aReader, 2);
    return ReadWords(aReader, aReader.U16());
}

std::vector<uint16_t> ReadWords(TByteReader& aReader, int64_t aCount) {
    // Checked before the vector is made: a count of 60000 needs 120000 bytes present before memory
    // is taken.
    RequireList(aReader, aCount * 2);
    std::vector<uint16_t> result(static_cast<size_t>(aCount));
    for (uint16_t& word : result)
        word = aReader.U16();
    return result;
}

std::vector<uint32_t> ReadLongWords(TByteReader& aReader, int64_t aCount) {
    RequireList(aReader, aCount * 4);
    std::vector<uint32_t> result(static_cast<size_t>(aCount));
    for (uint32_t& value : result)
        value = aReader.U32();
    return result;
}

}  // namespace qm
