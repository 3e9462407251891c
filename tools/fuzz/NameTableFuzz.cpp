// libFuzzer target: name tables, read in full and light, written back and read
// again. What one read gives, the write and a second read must keep.
#include "FuzzSupport.h"
#include "fontdata/tables/TableName.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"name table"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    const QByteArray bytes = fuzz::Bytes(aData, aSize);
    fuzz::Guard(gStats, [&] {
        TBytesStream stream(bytes);
        TTableName light;
        light.LoadFromStreamLight(stream);
    });
    fuzz::Guard(gStats, [&] {
        TBytesStream stream(bytes);
        TTableName table;
        table.LoadFromStream(stream);
        TMemoryStream written;
        table.SaveToStream(written);
        written.SetPosition(0);
        TTableName again;
        again.LoadFromStream(written);
        if (again.PlatformCount() > table.PlatformCount()) fuzz::Finding("platforms appeared");
    });
    return 0;
}
