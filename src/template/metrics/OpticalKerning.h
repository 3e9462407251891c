#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/threading/ProgressThread.h"
#include "rtl/ObjectList.h"

namespace qm {

class TCharList;
class TGlyphClass;
class TGPOSPair;
class TGPOSPairLookup;
class TGPOSPairLookupSub;
class TOpenTypeFeatureSet;
class TOpticalMetrics;

// Seconds spent in the two stages of building the kerning.
struct TOpticalKerningStageTimes {
    double ClassBuilding = 0;
    double PairMeasurement = 0;
};

// Turns optical pair distances into class kerning: the font's Latin glyphs
// are grouped into left and right classes of glyphs that kern alike, one
// representative pair is measured per class pair, and the first sub-table of
// Lookup receives a pair wherever the optical distance and the bearings the
// glyphs already have differ by at least TrimValue.
//
// The classes go straight into the lookup's feature set while the run lasts;
// the caller keeps everyone else off the font meanwhile. A run that does not
// complete takes its classes and pairs out again, so that the set holds no
// class the freed lookup would have used.
class TOpticalKerningThread : public TProgressThreadEx {
public:
    TOpticalKerningThread();
    ~TOpticalKerningThread() override;

    // Once the work is complete and handed over, a late request to stop is
    // too late: it must not mark a run aborted whose result the font keeps.
    void Abort() override;

    // Set by the creator, not owned: the measuring engine (on the font and
    // its default master, with the kerning settings) and the lookup to fill.
    TOpticalMetrics* OpticalMetrics = nullptr;
    TGPOSPairLookup* Lookup = nullptr;
    // False: build classes and pairs. True: measure the pairs already in
    // Lookup again and give them new values.
    bool PerformOnExistingLookup = false;
    // When set, the seconds of class building and of pair measurement are
    // added to it.
    TOpticalKerningStageTimes* StageTimes = nullptr;

protected:
    void DoExecute() override;

private:
    void BuildKerning();
    // False when asked to stop.
    bool BuildClasses(TObjectList<TGlyphClass>& aClasses, const TCharList& aCandidates,
                      const TCharList& aReferences, bool aLeft, double aProgressStart);
    bool MeasurePairs(TGPOSPairLookupSub& aSubTable, const std::vector<TGlyphClass*>& aLeft,
                      const std::vector<TGlyphClass*>& aRight);
    // Takes this run's pairs out of the sub-table and its classes out of the set.
    void RemoveAdded(TGPOSPairLookupSub& aSubTable, qsizetype aFirstPair);
    void RecomputeLookup();
    bool StopRequested();
    // Hands the result over unless asked to stop; raises EProgressThreadAborted
    // (after taking this run's additions out again) when asked.
    void Commit();

    std::vector<TGlyphClass*> fAddedClasses;
    // The sub-table a new kerning goes into and its pair count before.
    TGPOSPairLookupSub* fSubTable = nullptr;
    qsizetype fFirstPair = 0;
    // New values for existing pairs, written only when the run completes, so a
    // cancelled run leaves every pair as it was.
    std::vector<std::pair<TGPOSPair*, int16_t>> fNewValues;
    std::mutex fCommitLock;
    bool fCommitted = false;
};

// The lookup Auto Kern fills: a pair lookup "latn_kern" of one sub-table,
// made for aFeatureSet but not in its lookup list yet.
std::unique_ptr<TGPOSPairLookup> CreateAutoKernLookup(TOpenTypeFeatureSet& aFeatureSet);

// Puts a filled Auto Kern lookup in place of the set's previous "latn_kern":
// the old one and every use of it go, the new one ends the lookup list and
// serves feature kern of script latn.
void InstallAutoKernLookup(TOpenTypeFeatureSet& aFeatureSet,
                           std::unique_ptr<TGPOSPairLookup> aLookup);

}  // namespace qm
