#pragma once

namespace qm {

class TUnicodeArabicShapingEntries;
class TUnicodeNames;
class TUnicodeScripts;

// The start-up fill of the process-wide Unicode data from the files the program
// carries: the character data, the script ranges and (when given) the joining
// types, each only while it is still empty. Called once on the main thread
// before any worker reads them.
void FillUnicodeDataFromResources(TUnicodeNames& aNames, TUnicodeScripts& aScripts,
                                  TUnicodeArabicShapingEntries* aArabicShaping = nullptr);

}  // namespace qm
