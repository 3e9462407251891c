/*
 * Keeps measured pair results in two tables: one gives each distinct raster content a number, the
 * other holds results under two such numbers plus the scale, fault factor and close-edge limit. A
 * caller first gets both numbers from RasterId, then asks Find, and after a miss measures and
 * calls Store. One mutex guards both tables and is not held while the caller measures, so two
 * threads may measure the same pair and the later Store overwrites the earlier.
 */
#include "template/metrics/OpticalPairMemo.h"

#include <bit>

#include "template/metrics/OpticalMetrics.h"

namespace qm {

namespace {

// Enough for every glyph of several large fonts; beyond it the memo starts over.
constexpr size_t kMaxRasters = 20000;
constexpr size_t kMaxPairs = 4000000;

uint64_t Mix(uint64_t aHash, uint64_t aValue) {
    aHash ^= aValue + 0x9E3779B97F4A7C15ull + (aHash << 6) + (aHash >> 2);
    return aHash * 0xFF51AFD7ED558CCDull;
}

}  // namespace

TOpticalPairMemo& TOpticalPairMemo::Instance() {
    static TOpticalPairMemo memo;
    return memo;
}

size_t TOpticalPairMemo::TPairKeyHash::operator()(const TPairKey& aKey) const {
    return size_t(Mix(Mix(Mix(Mix(Mix(0, aKey.Left), aKey.Right), aKey.Scale), aKey.Fault),
                      uint64_t(uint32_t(aKey.CloseEdges))));
}

TOpticalPairMemo::TPairKey TOpticalPairMemo::Key(uint64_t aLeft, uint64_t aRight, double aScale,
                                                 double aFault, int32_t aCloseEdges) {
    // The doubles are compared by their bits, which keeps equality and hash in step: 0.0 and -0.0
    // are different keys.
    return {aLeft, aRight, std::bit_cast<uint64_t>(aScale), std::bit_cast<uint64_t>(aFault),
            aCloseEdges};
}

uint64_t TOpticalPairMemo::RasterId(const TCharacterRaster& aRaster) {
    // Everything a measurement reads of the raster.
    std::vector<int64_t> content;
    content.reserve(3 + 4 * aRaster.SideCoordinatesLeft().size());
    content.push_back(aRaster.ActualHeight());
    content.push_back(std::bit_cast<int64_t>(aRaster.OutlineWidth()));
    // The left side's length marks where its edges end and the right side's begin in the flat
    // list.
    content.push_back(int64_t(aRaster.SideCoordinatesLeft().size()));
    for (const TSideCoordinateList* side :
         {&aRaster.SideCoordinatesLeft(), &aRaster.SideCoordinatesRight()})
        for (const TEdgeInfo& e : *side) {
            content.push_back(e.Coordinate.X);
            content.push_back(e.Coordinate.Y);
        }
    uint64_t hash = 0;
    for (const int64_t v : content)
        hash = Mix(hash, uint64_t(v));
    std::lock_guard<std::mutex> lock(fLock);
    auto& bucket = fRasters[hash];
    // The whole content is compared, so two rasters with colliding hashes still get different
    // numbers.
    for (const auto& [seen, id] : bucket)
        if (seen == content) return id;
    if (fRasterCount >= kMaxRasters) {
        fRasters.clear();
        fPairs.clear();
        fRasterCount = 0;
    }
    const uint64_t id = fNextId++;
    // Looked up again because the clear above would leave bucket dangling.
    fRasters[hash].emplace_back(std::move(content), id);
    ++fRasterCount;
    return id;
}

bool TOpticalPairMemo::Find(uint64_t aLeft, uint64_t aRight, double aScale, double aFault,
                            int32_t aCloseEdges, TPairMetrics& aResult) {
    std::lock_guard<std::mutex> lock(fLock);
    const auto it = fPairs.find(Key(aLeft, aRight, aScale, aFault, aCloseEdges));
    if (it == fPairs.end()) return false;
    aResult.Found = it->second.Found;
    aResult.KernValue = it->second.Value;
    return true;
}

void TOpticalPairMemo::Store(uint64_t aLeft, uint64_t aRight, double aScale, double aFault,
                             int32_t aCloseEdges, const TPairMetrics& aResult) {
    std::lock_guard<std::mutex> lock(fLock);
    if (fPairs.size() >= kMaxPairs) fPairs.clear();
    fPairs[Key(aLeft, aRight, aScale, aFault, aCloseEdges)] = {aResult.Found, aResult.KernValue};
}

void TOpticalPairMemo::Clear() {
    std::lock_guard<std::mutex> lock(fLock);
    fRasters.clear();
    fPairs.clear();
    // fNextId runs on, so a number handed out earlier can't come to mean another raster.
    fRasterCount = 0;
}

}  // namespace qm
