#pragma once

#include <QByteArray>
#include <cstdint>

namespace qm {

class TStream;

// Reads aCount bytes of a table body in one piece, after checking that the
// stream holds them: EOTLFTableReaderException when it does not.
QByteArray ReadTableBytes(TStream& aStream, int64_t aCount);
// EOTLFTableReaderException when one table expands to more glyph entries than
// any table can name.
void CheckTableEntryCount(int64_t aCount);

// Collects a table of a known size in big-endian words and writes it in one call.
class TTableWriter {
public:
    explicit TTableWriter(int64_t aSize)
        : fBytes(qsizetype(aSize), Qt::Uninitialized),
          fAt(reinterpret_cast<uint8_t*>(fBytes.data())) {}
    void Word(uint16_t aValue) {
        *fAt++ = uint8_t(aValue >> 8);
        *fAt++ = uint8_t(aValue & 0xFF);
    }
    // Writes the words collected so far: the size given at creation is an upper bound.
    void WriteTo(TStream& aStream) const;

private:
    QByteArray fBytes;
    uint8_t* fAt;
};

}  // namespace qm
