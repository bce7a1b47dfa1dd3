/*
 * Checks at start-up that the archive folder holds archives that open, and logs the program's
 * identity and the machine's memory. The archive check passes each matching name to the file layer
 * and turns a failure into a dmsFatal call. The version report fills appBuildInfo on its way to
 * success, so the pointers in that record are null until then.
 */
#include "app/appcheck.h"

#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "nurl/dms.h"
#include "platform/plat_file.h"
#include "platform/plat_memory.h"
#include "platform/plat_version.h"

#include <cstdio>
#include <string>
#include <vector>

AppBuildInfo appBuildInfo;

namespace {
bool isArchiveName(const std::string& name)
{
    // The length test keeps the subtraction from wrapping and refuses a bare ".vy7": "a.vy7" has 5
    // characters and is compared from index 1.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".vy7") == 0;
}
} // namespace

void appArchiveCheck()
{
    std::vector<std::string> names;
    if (fsListFiles(appArchiveDir, names) == 0)
        dmsFatal("", 0, 0, "archives", "Archive directory path contains no files.");
    bool found = false;
    for (const std::string& name : names) {
        if (!isArchiveName(name))
            continue;
        if (fsArchiveInit((appArchiveDir + "/" + name).c_str()) < 0)
            dmsFatal("", 0, 0, "archives", "Could not access archives.");
        found = true;
    }
    if (!found)
        dmsFatal("", 0, 0, "archives", "Archives not found.");
}

int appVersionReport()
{
    std::string exe = platExePath();
    if (exe.empty())
        exe = "Unknown";
    const PlatVersionInfo* info = platVersionInfo();
    if (!info) {
        dbgPrintf("File not found: %s", exe.c_str());
        return 0;
    }
    // The record's fields are tested for presence; the values logged are the constants assigned
    // below.
    if (!info->productVersion || !info->language) {
        dbgPrintf("Problem with VerQueryValue");
        return 0;
    }
    appBuildInfo = {"1.38.4.2", "PC", "d18c21edc", "b6ab651ad9"};
    dbgPrintf("Product: %s\r\nVersion: %s (%s)\r\nCommit: %s%s\n", exe.c_str(), appBuildInfo.version,
              appBuildInfo.platform, appBuildInfo.commitA, appBuildInfo.commitB);
    PlatMemoryStatus m;
    // When the memory query fails its lines are left out, and the report still counts as done.
    // Sizes are bytes cut down to whole units of 1024: 1073741824 prints as 1048576K.
    if (platMemoryStatus(&m)) {
        const char* unit = "K";
        dbgPrintf("Total physical memory:  %zu%s", size_t(m.totalPhysical / 1024), unit);
        dbgPrintf("Free physical memory:   %zu%s", size_t(m.freePhysical / 1024), unit);
        dbgPrintf("Physical memory in use: %ld%%", long(m.loadPercent));
        dbgPrintf("Total paging file:      %zu%s", size_t(m.totalPaging / 1024), unit);
        dbgPrintf("Free paging file:       %zu%s", size_t(m.freePaging / 1024), unit);
        dbgPrintf("Total virtual memory:   %zu%s", size_t(m.totalVirtual / 1024), unit);
        dbgPrintf("Free virtual memory:    %zu%s", size_t(m.freeVirtual / 1024), unit);
    }
    return 1;
}

// The 5 covers four digits and the terminator, which fits every 16-bit value: 0x2F gives "002F".
void appHex4(char* out, uint16_t value) { snprintf(out, 5, "%04X", unsigned(value)); }
