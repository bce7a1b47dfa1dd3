#pragma once
// The machine's memory figures, in bytes, for the start-up report, and paging advice.
#include <cstdint>

struct PlatMemoryStatus {
    uint32_t loadPercent; // physical memory in use
    uint64_t totalPhysical, freePhysical;
    uint64_t totalPaging, freePaging; // physical memory plus swap
    uint64_t totalVirtual, freeVirtual; // the process's address space
};

// False when the system gives no figures.
bool platMemoryStatus(PlatMemoryStatus* out);

// Advises that the whole pages inside [start, start + length), not yet touched, be backed by large
// pages where the system offers them: one fault per 2 MB instead of one per 4 KB when a large
// buffer is first filled. Only advice: the memory, its owner and its contents are unchanged, and
// nothing happens where the system has no such pages.
void platAdviseLargePages(void* start, uint64_t length);

// Lets the heap keep up to `bytes` of freed memory, and serve blocks below that size itself,
// instead of handing them back to the system at each free: a program that allocates and frees
// the same large blocks every frame (the GL driver does, per draw) then doesn't fault fresh
// pages in for each of them. Call once at start-up, before other threads run.
void platKeepFreedMemory(uint64_t bytes);
