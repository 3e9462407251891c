#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qm {

class TCharacterRaster;
struct TPairMetrics;

// Pair distances measured before, kept across measuring runs and keyed by what
// decides them: the content of both rasters (edges, height, ink width), the
// scale, the target gap and the most close edges that count. Add Kerning after a generation thereby
// finds the pairs the side-bearing pass measured, as long as the outlines have not changed, and a
// changed outline gives a new raster and is measured afresh. Shared by every measuring engine of
// the program; safe from any thread.
class TOpticalPairMemo {
public:
    static TOpticalPairMemo& Instance();

    // A number standing for the raster's content: equal content, equal number,
    // never 0.
    uint64_t RasterId(const TCharacterRaster& aRaster);
    bool Find(uint64_t aLeft, uint64_t aRight, double aScale, double aFault, int32_t aCloseEdges,
              TPairMetrics& aResult);
    void Store(uint64_t aLeft, uint64_t aRight, double aScale, double aFault, int32_t aCloseEdges,
               const TPairMetrics& aResult);
    void Clear();

private:
    struct TPairKey {
        uint64_t Left, Right, Scale, Fault;
        int32_t CloseEdges;
        bool operator==(const TPairKey&) const = default;
    };
    struct TPairKeyHash {
        size_t operator()(const TPairKey& aKey) const;
    };
    struct TStored {
        bool Found;
        int32_t Value;
    };
    static TPairKey Key(uint64_t aLeft, uint64_t aRight, double aScale, double aFault,
                        int32_t aCloseEdges);

    std::mutex fLock;
    // By content hash: the contents seen with their numbers.
    std::unordered_map<uint64_t, std::vector<std::pair<std::vector<int64_t>, uint64_t>>> fRasters;
    size_t fRasterCount = 0;
    uint64_t fNextId = 1;
    std::unordered_map<TPairKey, TStored, TPairKeyHash> fPairs;
};

}  // namespace qm
