// The launcher's file-version reader over a whole file: the ELF header, its section table and the
// note sections it walks. Every offset and size comes from the file; the text handed out is at
// most 256 characters and ends in a NUL.
// fuzz-libs: launcher_lib
#include "survey.h"

#include "fuzz_common.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzTempPath("fuzz_file_version", ".bin");
    if (!fuzzWriteFile(path, data, size))
        return 0;
    char out[257];
    std::memset(out, 'x', sizeof out);
    if (GetFileVersionString(out, path.c_str()))
        fuzzCheck(std::memchr(out, 0, sizeof out) != nullptr);
    else
        fuzzCheck(out[0] == 0);
    return 0;
}
