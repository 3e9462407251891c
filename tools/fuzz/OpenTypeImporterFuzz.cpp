// libFuzzer target: whole sfnt fonts through the importer. A font either loads
// or raises; nothing may read outside the input or take unbounded memory.
#include "FuzzSupport.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "layout/lookups/LookupRegistry.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"OpenType importer"};
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RegisterLayoutLookups();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    const QByteArray bytes = fuzz::Bytes(aData, aSize);
    fuzz::Guard(gStats, [&] {
        TBytesStream stream(bytes);
        TFontContainer font;
        TOpenTypeImporter importer(&font);
        // Worker threads cost more than these small inputs take to read, and a
        // finding on one thread is repeatable.
        importer.SetThreads(1);
        importer.ImportFromStream(stream);
    });
    return 0;
}
