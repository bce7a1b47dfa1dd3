#pragma once
// The machine's memory figures, in bytes, for the start-up report.
#include <cstdint>

struct PlatMemoryStatus {
    uint32_t loadPercent; // physical memory in use
    uint64_t totalPhysical, freePhysical;
    uint64_t totalPaging, freePaging; // physical memory plus swap
    uint64_t totalVirtual, freeVirtual; // the process's address space
};

// False when the system gives no figures.
bool platMemoryStatus(PlatMemoryStatus* out);
