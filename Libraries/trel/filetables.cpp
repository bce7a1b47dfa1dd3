// The descriptor and memory file-callback tables, and the memory-file registry.
#include "trel/filecallbacks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace Trel {

namespace {

// Descriptors travel as fd + 1 so that descriptor 0 is not a null handle.
void* fdHandle(int fd) { return fd < 0 ? nullptr : reinterpret_cast<void*>(intptr_t(fd) + 1); }
int fdOf(void* h) { return int(reinterpret_cast<intptr_t>(h) - 1); }

void* fdOpenRead(const char* path) { return path ? fdHandle(open(path, O_RDONLY | O_CLOEXEC)) : nullptr; }
// Writing replaces the file, as a saved document must not keep the tail of a longer old one.
void* fdOpenWrite(const char* path)
{
    return path ? fdHandle(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) : nullptr;
}

int64_t fdRead(void* h, void* buf, int64_t n)
{
    if (!h || n < 0)
        return -1;
    return int64_t(read(fdOf(h), buf, size_t(n)));
}

int64_t fdWrite(void* h, const void* data, int64_t n)
{
    if (!h || n < 0)
        return -1;
    int64_t done = 0;
    while (done < n) {
        ssize_t put = write(fdOf(h), static_cast<const char*>(data) + done, size_t(n - done));
        if (put <= 0)
            return -1;
        done += put;
    }
    return done;
}

int fdClose(void* h) { return h && close(fdOf(h)) == 0 ? 0 : -1; }

int64_t fileSize(const char* path)
{
    if (!path)
        return 0;
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : int64_t(n);
}

int64_t fdSeek(void* h, int64_t offset)
{
    if (!h || offset < 0)
        return -1;
    return int64_t(lseek(fdOf(h), off_t(offset), SEEK_SET));
}

struct MemoryEntry {
    const unsigned char* data;
    int64_t size;
};

struct MemoryCursor {
    const unsigned char* data;
    int64_t size;
    int64_t position;
};

std::map<std::string, MemoryEntry>& registry()
{
    static std::map<std::string, MemoryEntry> files;
    return files;
}

void* memOpenRead(const char* path)
{
    if (!path)
        return nullptr;
    auto it = registry().find(path);
    if (it == registry().end())
        return nullptr;
    return new MemoryCursor{it->second.data, it->second.size, 0};
}

void* memOpenWrite(const char*) { return nullptr; }

int64_t memRead(void* h, void* buf, int64_t n)
{
    auto* c = static_cast<MemoryCursor*>(h);
    if (!c || n < 0)
        return -1;
    int64_t take = std::min(n, c->size - c->position);
    if (take > 0)
        memcpy(buf, c->data + c->position, size_t(take));
    c->position += take;
    return take;
}

int64_t memWrite(void*, const void*, int64_t) { return -1; }

int memClose(void* h)
{
    if (!h)
        return -1;
    delete static_cast<MemoryCursor*>(h);
    return 0;
}

int64_t memSize(const char* path)
{
    if (!path)
        return -1;
    auto it = registry().find(path);
    return it == registry().end() ? -1 : it->second.size;
}

int64_t memSeek(void* h, int64_t offset)
{
    auto* c = static_cast<MemoryCursor*>(h);
    if (!c || offset < 0)
        return -1;
    c->position = std::min(offset, c->size);
    return c->position;
}

} // namespace

const FileCallbacks DescriptorFiles = {fdOpenRead, fdOpenWrite, fdRead, fdWrite, fdClose, fileSize, fdSeek};
const FileCallbacks MemoryFiles = {memOpenRead, memOpenWrite, memRead, memWrite, memClose, memSize, memSeek};

void RegisterMemoryFile(const char* name, const void* data, int64_t size)
{
    if (!name || size < 0 || (!data && size > 0))
        return;
    registry()[name] = MemoryEntry{static_cast<const unsigned char*>(data), size};
}

void UnregisterMemoryFile(const char* name)
{
    if (name)
        registry().erase(name);
}

} // namespace Trel
