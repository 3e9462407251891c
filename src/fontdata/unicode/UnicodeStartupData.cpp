#include "fontdata/unicode/UnicodeStartupData.h"

#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "rtl/Streams.h"

namespace qm {

void FillUnicodeDataFromResources(TUnicodeNames& aNames, TUnicodeScripts& aScripts) {
    if (aNames.IsEmpty()) {
        TBytesStream stream(UnicodeResourceBytes(QStringLiteral("UnicodeData.txt")));
        aNames.LoadFromStream(stream);
    }
    if (aScripts.IsEmpty()) {
        TBytesStream stream(UnicodeResourceBytes(QStringLiteral("Scripts.txt")));
        aScripts.LoadFromStream(stream);
    }
}

}  // namespace qm
