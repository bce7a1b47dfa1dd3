// The client marker file left by an earlier run: any bytes either read into a record that formats
// back to one line, or are refused.
// fuzz-libs: vy7_client
#include "core/marker.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzTempPath("fuzz_marker", ".bin");
    if (!fuzzWriteFile(path, data, size))
        return 0;
    ClientMarkerRecord record;
    appMarkerRecordReset(record);
    std::string line;
    if (appMarkerFileRead(record, line, path)) {
        const std::string again = appMarkerFormatRecord(record);
        if (again.empty() || again.find_first_of("\r\n") != std::string::npos)
            __builtin_trap();
    }
    unlink(path.c_str());
    return 0;
}
