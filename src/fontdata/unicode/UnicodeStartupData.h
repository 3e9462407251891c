#pragma once

namespace qm {

class TUnicodeArabicShapingEntries;
class TUnicodeBlocks;
class TUnicodeNames;
class TUnicodeOMPL;
class TUnicodePlanes;
class TUnicodeScripts;

// The Unicode objects a start fills; an absent one is left out.
struct TUnicodeDataTargets {
    TUnicodeNames* Names = nullptr;
    TUnicodeScripts* Scripts = nullptr;
    TUnicodeArabicShapingEntries* ArabicShaping = nullptr;
    // The blocks' sizes are counted from the names, and the planes follow the
    // blocks: Blocks needs Names, Planes is filled only with Blocks.
    TUnicodeBlocks* Blocks = nullptr;
    TUnicodePlanes* Planes = nullptr;
    TUnicodeOMPL* Mirroring = nullptr;
};

// The process-wide objects of the global font data (all absent before it exists).
TUnicodeDataTargets GlobalUnicodeData();

// The start-up fill of the Unicode data from the files the program carries:
// the character data, the script ranges, the joining types, the blocks with
// their sizes and the planes, and the mirrored pairs, each only while it is
// still empty. Called once on the main thread before any worker reads them.
void FillUnicodeDataFromResources(const TUnicodeDataTargets& aTargets);

// The character data and script ranges alone (and the joining types when
// given), for those that need no more.
void FillUnicodeDataFromResources(TUnicodeNames& aNames, TUnicodeScripts& aScripts,
                                  TUnicodeArabicShapingEntries* aArabicShaping = nullptr);

}  // namespace qm
