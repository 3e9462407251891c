#include "fontdata/unicode/UnicodeStartupData.h"

#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "rtl/Streams.h"

namespace qm {

void FillUnicodeDataFromResources(TUnicodeNames& aNames, TUnicodeScripts& aScripts,
                                  TUnicodeArabicShapingEntries* aArabicShaping) {
    if (aNames.IsEmpty()) {
        TBytesStream stream(UnicodeResourceBytes(QStringLiteral("UnicodeData.txt")));
        aNames.LoadFromStream(stream);
    }
    if (aScripts.IsEmpty()) {
        TBytesStream stream(UnicodeResourceBytes(QStringLiteral("Scripts.txt")));
        aScripts.LoadFromStream(stream);
    }
    // Without the joining types no Arabic or Syriac letter takes its positional form.
    if (aArabicShaping != nullptr && aArabicShaping->IsEmpty()) {
        TBytesStream stream(UnicodeResourceBytes(QStringLiteral("ArabicShaping.txt")));
        aArabicShaping->LoadFromStream(stream);
    }
}

}  // namespace qm
