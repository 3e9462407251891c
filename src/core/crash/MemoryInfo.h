#pragma once

#include <cstdint>

#include "core/crash/SystemInfo.h"

namespace qm {

struct TMemoryValue {
    uint64_t Total = 0;
    uint64_t Free = 0;
    uint64_t Used() const { return Total >= Free ? Total - Free : 0; }
    double Percent() const { return Total ? double(Used()) / double(Total) * 100.0 : 0.0; }
};

// The memory status: the commit limit of the system as "paged", physical
// memory, and the address space of the process as "virtual".
class TSysInfoMemory : public TSystemInfoModule {
public:
    // Raises "Update: Failed to retrieve memory info" when the system does not tell.
    void Update() override;
    // Sections "memory.paged", "memory.physical", "memory.virtual".
    void ToIni(TIniData& aIni) const override;

    TMemoryValue PageFile;
    TMemoryValue Physical;
    TMemoryValue Virtual;
};

}  // namespace qm
