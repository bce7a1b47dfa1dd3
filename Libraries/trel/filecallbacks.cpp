#include "trel/filecallbacks.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Trel {

namespace {
void* streamOpenRead(const char* path) { return fopen(path, "rb"); }
void* streamOpenWrite(const char* path) { return fopen(path, "wb"); }

int64_t streamRead(void* h, void* buf, int64_t n)
{
    FILE* f = static_cast<FILE*>(h);
    size_t got = fread(buf, 1, size_t(n), f);
    return (got == 0 && ferror(f)) ? -1 : int64_t(got);
}

int64_t streamWrite(void* h, const void* data, int64_t n)
{
    size_t put = fwrite(data, 1, size_t(n), static_cast<FILE*>(h));
    return put == size_t(n) ? int64_t(put) : -1;
}

int streamClose(void* h) { return fclose(static_cast<FILE*>(h)) == 0 ? 0 : -1; }

int64_t streamSize(const char* path)
{
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : int64_t(n);
}

int64_t streamSeek(void* h, int64_t offset)
{
    FILE* f = static_cast<FILE*>(h);
    if (offset < 0 || fseek(f, long(offset), SEEK_SET) != 0)
        return -1;
    return ftell(f);
}

FileCallbacks installed = {streamOpenRead, streamOpenWrite, streamRead, streamWrite,
                           streamClose,    streamSize,      streamSeek};
} // namespace

const FileCallbacks StreamFiles = {streamOpenRead, streamOpenWrite, streamRead, streamWrite,
                                   streamClose,    streamSize,      streamSeek};

void SetFileCallbacks(const FileCallbacks& table) { installed = table; }
const FileCallbacks& GetFileCallbacks() { return installed; }

} // namespace Trel
