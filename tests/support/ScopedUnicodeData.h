#pragma once

#include <QByteArray>

#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "rtl/Streams.h"

namespace qm::test {

// Small character data (UnicodeData and Scripts lines) in place of the
// program's own for the lifetime of the object.
class TScopedUnicodeData {
public:
    TScopedUnicodeData(const char* aNames, const char* aScripts)
        : fOldNames(UnicodeNames), fOldScripts(UnicodeScripts) {
        TBytesStream names{QByteArray(aNames)};
        fNames.LoadFromStream(names);
        TBytesStream scripts{QByteArray(aScripts)};
        fScripts.LoadFromStream(scripts);
        UnicodeNames = &fNames;
        UnicodeScripts = &fScripts;
    }
    ~TScopedUnicodeData() {
        UnicodeNames = fOldNames;
        UnicodeScripts = fOldScripts;
    }
    TScopedUnicodeData(const TScopedUnicodeData&) = delete;
    TScopedUnicodeData& operator=(const TScopedUnicodeData&) = delete;

private:
    TUnicodeNames fNames;
    TUnicodeScripts fScripts;
    TUnicodeNames* fOldNames;
    TUnicodeScripts* fOldScripts;
};

}  // namespace qm::test
