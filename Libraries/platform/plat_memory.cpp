/*
 * Reads memory figures from sysinfo and /proc, and passes paging hints to the kernel and the heap.
 * platMemoryStatus combines sysinfo's totals with meminfo's estimate of available memory and
 * processSize's address-space use. Both helpers return 0 on failure, which the caller takes as a
 * missing figure or as no use.
 */
#include "platform/plat_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {
// A "Name:   value kB" line of /proc/meminfo, in bytes; 0 when absent.
uint64_t meminfo(const char* name)
{
    FILE* f = fopen("/proc/meminfo", "re");
    if (!f)
        return 0;
    char line[256];
    uint64_t value = 0;
    size_t n = strlen(name);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, name, n) == 0 && line[n] == ':') {
            unsigned long long kb = 0;
            sscanf(line + n + 1, "%llu", &kb);
            value = kb * 1024;
            break;
        }
    fclose(f);
    return value;
}

uint64_t processSize()
{
    FILE* f = fopen("/proc/self/statm", "re");
    if (!f)
        return 0;
    // The first field of statm is the total program size in pages.
    unsigned long long pages = 0;
    if (fscanf(f, "%llu", &pages) != 1)
        pages = 0;
    fclose(f);
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}
} // namespace

bool platMemoryStatus(PlatMemoryStatus* out)
{
    *out = {};
    struct sysinfo si;
    if (sysinfo(&si) != 0)
        return false;
    // sysinfo counts in blocks of mem_unit bytes; 0 is taken as 1.
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    out->totalPhysical = uint64_t(si.totalram) * unit;
    out->freePhysical = meminfo("MemAvailable");
    if (out->freePhysical == 0)
        out->freePhysical = uint64_t(si.freeram + si.bufferram) * unit;
    if (out->totalPhysical)
        out->loadPercent = uint32_t((out->totalPhysical - out->freePhysical) * 100 / out->totalPhysical);
    out->totalPaging = out->totalPhysical + uint64_t(si.totalswap) * unit;
    out->freePaging = out->freePhysical + uint64_t(si.freeswap) * unit;
    out->totalVirtual = uint64_t(1) << 47; // the user address space of x86-64
    uint64_t used = processSize();
    out->freeVirtual = used < out->totalVirtual ? out->totalVirtual - used : 0;
    return true;
}

void platAdviseLargePages(void* start, uint64_t length)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Start rounds up and end rounds down: with 4096-byte pages, start 5000 and length 10000 give
    // 8192 to 12288, one page.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(start) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + length) / page * page;
    if (!start || length > UINTPTR_MAX - reinterpret_cast<uintptr_t>(start) || end <= begin)
        return;
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // refused advice changes nothing
#endif
}

void platKeepFreedMemory(uint64_t bytes)
{
    // mallopt takes an int, so requests stop at 1 GiB; 4 GiB would otherwise convert to 0.
    const int keep = bytes > uint64_t(1) << 30 ? 1 << 30 : int(bytes);
    // Both set: glibc stops adjusting them by itself once either is.
    mallopt(M_TRIM_THRESHOLD, keep);
    mallopt(M_MMAP_THRESHOLD, keep / 2);
}
