#pragma once

namespace qm {

class TUnicodeNames;
class TUnicodeScripts;

// The start-up fill of the process-wide Unicode data from the files the program
// carries: the character data and the script ranges, each only while it is
// still empty. Called once on the main thread before any worker reads them.
void FillUnicodeDataFromResources(TUnicodeNames& aNames, TUnicodeScripts& aScripts);

}  // namespace qm
