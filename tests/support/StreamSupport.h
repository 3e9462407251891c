#pragma once

#include <QByteArray>
#include <functional>

#include "rtl/Streams.h"

namespace qm::test {

// The bytes aWrite puts into a fresh memory stream.
inline QByteArray Written(const std::function<void(TStream&)>& aWrite) {
    TMemoryStream stream;
    aWrite(stream);
    return stream.Bytes();
}

}  // namespace qm::test
