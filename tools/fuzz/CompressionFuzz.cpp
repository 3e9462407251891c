// libFuzzer target: the size-prefixed compressed form, inflated under a limit,
// and the input itself compressed and inflated again, which must give it back.
#include "FuzzSupport.h"
#include "core/streams/Compression.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"compression"};
constexpr int64_t kLimit = 64 * 1024 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    const QByteArray bytes = fuzz::Bytes(aData, aSize);
    TMemoryStream packed(bytes);
    if (!fuzz::Guard(gStats, [&] { DecompressMemoryStream(packed, kLimit); })) {
        if (packed.Size() != 0) fuzz::Finding("a refused stream was not cleared");
    } else if (packed.Position() != 0) {
        fuzz::Finding("an inflated stream was not rewound");
    }
    TMemoryStream plain(bytes);
    fuzz::Guard(gStats, [&] {
        CompressMemoryStream(plain);
        DecompressMemoryStream(plain, kLimit);
        if (plain.Bytes() != bytes) fuzz::Finding("compressing and inflating changed the bytes");
    });
    return 0;
}
