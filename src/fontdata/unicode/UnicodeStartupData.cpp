#include "fontdata/unicode/UnicodeStartupData.h"

#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeBlocks.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodePlanes.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

template <typename TList>
void LoadWhenEmpty(TList* aList, const char* aFileName) {
    if (aList == nullptr || !aList->IsEmpty()) return;
    TBytesStream stream(UnicodeResourceBytes(QString::fromLatin1(aFileName)));
    aList->LoadFromStream(stream);
}

}  // namespace

TUnicodeDataTargets GlobalUnicodeData() {
    return {.Names = UnicodeNames,
            .Scripts = UnicodeScripts,
            .ArabicShaping = UnicodeArabicShaping,
            .Blocks = UnicodeBlocks,
            .Planes = UnicodePlanes,
            .Mirroring = UnicodeOMPL};
}

void FillUnicodeDataFromResources(const TUnicodeDataTargets& aTargets) {
    LoadWhenEmpty(aTargets.Names, "UnicodeData.txt");
    LoadWhenEmpty(aTargets.Scripts, "Scripts.txt");
    // Without the joining types no Arabic or Syriac letter takes its positional form.
    LoadWhenEmpty(aTargets.ArabicShaping, "ArabicShaping.txt");
    // Without the blocks every character counts as undefined: a font would
    // announce no Unicode range, and no Hebrew or Arabic code page.
    if (aTargets.Blocks != nullptr && aTargets.Names != nullptr && aTargets.Blocks->IsEmpty()) {
        LoadWhenEmpty(aTargets.Blocks, "Blocks.txt");
        aTargets.Blocks->CalculateBlockSizes(*aTargets.Names);
        if (aTargets.Planes != nullptr) aTargets.Planes->FromBlocks(*aTargets.Blocks);
    }
    // Without the pairs a right-to-left run keeps its brackets facing the wrong way.
    LoadWhenEmpty(aTargets.Mirroring, "BidiMirroring.txt");
}

void FillUnicodeDataFromResources(TUnicodeNames& aNames, TUnicodeScripts& aScripts,
                                  TUnicodeArabicShapingEntries* aArabicShaping) {
    FillUnicodeDataFromResources(
        {.Names = &aNames, .Scripts = &aScripts, .ArabicShaping = aArabicShaping});
}

}  // namespace qm
