#pragma once

#include <QByteArray>
#include <cstring>
#include <functional>
#include <memory>

#include "rtl/Streams.h"

namespace qm::test {

// The bytes aWrite puts into a fresh memory stream.
inline QByteArray Written(const std::function<void(TStream&)>& aWrite) {
    TMemoryStream stream;
    aWrite(stream);
    return stream.Bytes();
}

// A copy of some bytes in memory of exactly their size, handed out as bytes
// that borrow it: a read past their end leaves the allocation, where the
// address sanitizer reports it (a QByteArray's own buffer has a terminator and
// often spare room after its end). The copy must outlive what borrows it.
class TExactBytes {
public:
    explicit TExactBytes(const QByteArray& aBytes)
        : fMemory(std::make_unique<char[]>(size_t(aBytes.size()))), fSize(aBytes.size()) {
        if (fSize > 0) std::memcpy(fMemory.get(), aBytes.constData(), size_t(fSize));
    }
    QByteArray Bytes() const { return QByteArray::fromRawData(fMemory.get(), fSize); }

private:
    std::unique_ptr<char[]> fMemory;
    qsizetype fSize;
};

}  // namespace qm::test
