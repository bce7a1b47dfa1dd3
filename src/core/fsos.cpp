#include "core/fs.h"
#include "core/fs_local.h"

#include "core/appdirs.h"
#include "core/dbg.h"
#include "nurl/dms.h"
#include "platform/plat_file.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {
struct OsStream {
    uint8_t* base;
    uint8_t* current;
    uint8_t* end;
    uint64_t size;
};

// The table is shared by any thread that opens files in mode 0; the lock is uncontended in
// practice (mode 1 opens no streams).
std::mutex g_streamLock;
std::unordered_map<int64_t, OsStream> g_streams;
int64_t g_cachedFd = -1;
OsStream* g_cachedStream;

std::string g_looseDataDir;

OsStream* fsOsFindStream(int64_t fd)
{
    if (fd == g_cachedFd && g_cachedStream)
        return g_cachedStream;
    auto it = g_streams.find(fd);
    g_cachedFd = fd;
    g_cachedStream = it == g_streams.end() ? nullptr : &it->second;
    return g_cachedStream;
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// base + "/" + rel, each component taken as it is when it exists, else the one entry of the
// folder that matches it without regard to case.
std::string resolveUnder(const std::string& base, const std::string& rel)
{
    std::string out = base;
    size_t start = 0;
    bool matching = true;
    while (start <= rel.size()) {
        size_t slash = rel.find('/', start);
        std::string comp = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::string next = out + "/" + comp;
        std::error_code ec;
        if (matching && !fs::exists(next, ec)) {
            matching = false;
            for (const auto& e : fs::directory_iterator(out, ec)) {
                std::string n = e.path().filename().string();
                if (equalNoCase(n, comp)) {
                    next = out + "/" + n;
                    matching = true;
                    break;
                }
            }
        }
        out = next;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

std::string userPath(const char* path)
{
    std::string rel = fsCleanRelative(path);
    return rel.empty() ? std::string() : appUserDir + "/" + rel;
}
} // namespace

bool fsPathRefused(const char* path)
{
    if (!path || !*path || path[0] == '/' || path[0] == '\\')
        return true;
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
        return true;
    const char* p = path;
    while (*p) {
        const char* q = p;
        while (*q && *q != '/' && *q != '\\')
            ++q;
        if (q - p == 2 && p[0] == '.' && p[1] == '.')
            return true;
        p = *q ? q + 1 : q;
    }
    return false;
}

std::string fsCleanRelative(const char* path)
{
    if (fsPathRefused(path))
        return {};
    std::string out;
    const char* p = path;
    while (*p) {
        const char* q = p;
        while (*q && *q != '/' && *q != '\\')
            ++q;
        std::string comp(p, q);
        if (!comp.empty() && comp != ".") {
            if (!out.empty())
                out += '/';
            out += comp;
        }
        p = *q ? q + 1 : q;
    }
    return out;
}

void fsSetLooseDataDir(const std::string& folder) { g_looseDataDir = folder; }
const std::string& fsGetLooseDataDir() { return g_looseDataDir; }

std::string fsResolvePath(const char* path)
{
    std::string rel = fsCleanRelative(path);
    if (rel.empty()) {
        if (path && *path)
            dmsLog("", 0, 2, "Refused data path %s", path);
        return {};
    }
    return resolveUnder(g_looseDataDir.empty() ? appDataDir : g_looseDataDir, rel);
}

bool fsGetUserDir(std::string& out)
{
    out = g_looseDataDir.empty() ? appDataDir : g_looseDataDir;
    return true;
}

int64_t fsOsOpen(const char* path, int64_t minSize, bool quiet)
{
    std::string full = fsResolvePath(path);
    PlatFileStat st;
    if (full.empty() || !platFileStat(full.c_str(), &st) || !st.regular) {
        if (!quiet)
            dmsLog("", 0, 2, "Could not open file %s @ %s", path ? path : "", full.c_str());
        return -1;
    }
    uint64_t size = uint64_t(st.size);
    if (minSize > 0 && size < uint64_t(minSize)) {
        dmsLog("", 0, 6, "Altering read size to %d", int(minSize));
        size = uint64_t(minSize);
    }
    if (size + 1 > 0x0FFFFFFF)
        dmsLog("", 0, 6, "Large Alloc size for new file is %zu", size_t(size + 1));
    // Not zeroed: a successful read fills all of it but the terminator (a failed one frees it).
    uint8_t* buf = static_cast<uint8_t*>(malloc(size + 1));
    if (!buf) {
        dbgMessage(DBG_ALL, 0, "out of memory opening %s", full.c_str());
        // Nothing sensible can go on without memory; the log is where the reason survives.
        dbgMessage(DBG_ERROR, 1, "Fatal stop fs 0: out of memory");
        abort();
    }
    int fd = platFileOpenRead(full.c_str());
    const char* reason = nullptr;
    if (fd < 0)
        reason = "open failed";
    else if (fd >= FS_ARCHIVE_BASE)
        reason = "descriptor out of range";
    else if (platFileReadAll(fd, buf, size) != int64_t(size))
        reason = "read failed/truncated";
    if (reason) {
        dmsLog("", 0, 2, "fiod:%s:%s", reason, full.c_str());
        platFileClose(fd);
        free(buf);
        return -1;
    }
    buf[size] = 0;
    std::lock_guard<std::mutex> lock(g_streamLock);
    OsStream& s = g_streams[fd];
    s = OsStream{buf, buf, buf + size, size};
    g_cachedFd = fd;
    g_cachedStream = &s;
    return fd;
}

bool fsOsLoadFile(const char* path, uint8_t** out, uint32_t* size)
{
    *out = nullptr;
    *size = 0;
    std::string full = fsResolvePath(path);
    PlatFileStat st;
    if (full.empty() || !platFileStat(full.c_str(), &st) || !st.regular) {
        dmsLog("", 0, 1, "Unable to stat %s", full.empty() ? (path ? path : "") : full.c_str());
        return false;
    }
    if (st.size == 0)
        return true;
    if (uint64_t(st.size) >= 0xFFFFFFFFu) {
        dmsLog("", 0, 1, "File too large to load: %s", full.c_str());
        return false;
    }
    int fd = platFileOpenRead(full.c_str());
    if (fd < 0) {
        dmsLog("", 0, 1, "Unable to open %s", full.c_str());
        return false;
    }
    uint8_t* buf = static_cast<uint8_t*>(calloc(size_t(st.size) + 1, 1));
    if (!buf) {
        platFileClose(fd);
        dmsFatal("fs", 0, 0, "alloc", "Out of memory loading '%s' (%zu bytes).", full.c_str(), size_t(st.size));
    }
    int64_t got = platFileReadAll(fd, buf, uint64_t(st.size));
    platFileClose(fd);
    if (got != st.size) {
        dmsLog("", 0, 1, "Error reading data from %s (fd:%d, size:%u, read:%ld)", full.c_str(), fd, unsigned(st.size),
               long(got));
        free(buf);
        return false;
    }
    *out = buf;
    *size = uint32_t(st.size);
    return true;
}

int64_t fsOsCreate(const char* path)
{
    std::string full = fsResolvePath(path);
    if (full.empty())
        return -1;
    int fd = platFileCreate(full.c_str());
    if (fd >= FS_ARCHIVE_BASE) {
        platFileClose(fd);
        return -1;
    }
    return fd;
}

void fsOsClose(int64_t fd)
{
    if (fd < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(g_streamLock);
        if (g_cachedFd == fd) {
            g_cachedFd = -1;
            g_cachedStream = nullptr;
        }
        auto it = g_streams.find(fd);
        if (it != g_streams.end()) {
            free(it->second.base);
            if (g_cachedStream == &it->second)
                g_cachedStream = nullptr;
            g_streams.erase(it);
            g_cachedFd = -1;
            g_cachedStream = nullptr;
        }
    }
    platFileClose(int(fd));
}

int64_t fsOsRead(int64_t fd, void* dst, uint64_t count)
{
    OsStream* s;
    {
        std::lock_guard<std::mutex> lock(g_streamLock);
        s = fsOsFindStream(fd);
    }
    if (!s)
        return platFileRead(int(fd), dst, count);
    uint64_t left = uint64_t(s->end - s->current);
    uint64_t n = count < left ? count : left;
    if (n) {
        memcpy(dst, s->current, n);
        s->current += n;
    }
    return int64_t(n);
}

int64_t fsOsSeek(int64_t fd, int64_t offset, int whence)
{
    OsStream* s;
    {
        std::lock_guard<std::mutex> lock(g_streamLock);
        s = fsOsFindStream(fd);
    }
    if (!s)
        return platFileSeek(int(fd), offset, whence);
    int64_t length = int64_t(s->size);
    int64_t at = s->current - s->base;
    int64_t target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = at + offset; break;
    case 2: target = length + offset; break;
    default: dmsFatal("fs", 0, 0, "whence", "Invalid seek mode");
    }
    if (target < 0 || target > length)
        return -1;
    s->current = s->base + target;
    return target;
}

int64_t fsOsPeek(int64_t fd, const uint8_t** out)
{
    *out = nullptr;
    std::lock_guard<std::mutex> lock(g_streamLock);
    OsStream* s = fsOsFindStream(fd);
    if (!s || s->current >= s->end)
        return 0;
    *out = s->current;
    return s->end - s->current;
}

int fsOsEof(int64_t fd)
{
    std::lock_guard<std::mutex> lock(g_streamLock);
    OsStream* s = fsOsFindStream(fd);
    if (!s)
        return -1;
    return s->current >= s->end ? 1 : 0;
}

int64_t fsOsWrite(int64_t fd, const void* data, uint64_t count) { return platFileWrite(int(fd), data, count); }

int64_t fsOsFileSize(const char* path)
{
    std::string full = fsResolvePath(path);
    PlatFileStat st;
    if (full.empty() || !platFileStat(full.c_str(), &st) || !st.regular)
        return -1;
    return st.size;
}

bool fsOsExists(const char* path) { return fsOsFileSize(path) >= 0; }

bool fsOsFileTime(uint32_t* out, const char* path)
{
    std::string full = fsResolvePath(path);
    PlatFileStat st;
    if (full.empty() || !platFileStat(full.c_str(), &st) || !st.regular)
        return false;
    *out = uint32_t(st.mtime);
    return true;
}

void fsMakeDataDir(const char* path)
{
    std::string rel = fsCleanRelative(path);
    if (rel.empty())
        return;
    std::error_code ec;
    fs::create_directory((g_looseDataDir.empty() ? appDataDir : g_looseDataDir) + "/" + rel, ec);
}

int fsListFiles(const std::string& folder, std::vector<std::string>& names)
{
    platListFiles(folder.c_str(), names);
    return int(names.size());
}

bool fsUserFileExists(const char* path)
{
    std::string full = userPath(path);
    int fd = full.empty() ? -1 : platFileOpenRead(full.c_str());
    platFileClose(fd);
    return fd >= 0;
}

int64_t fsOpenUserFile(const char* path)
{
    std::string full = userPath(path);
    PlatFileStat st;
    if (full.empty() || !platFileStat(full.c_str(), &st) || !st.regular)
        return -1;
    int fd = platFileOpenRead(full.c_str());
    if (fd >= FS_ARCHIVE_BASE) {
        platFileClose(fd);
        return -1;
    }
    return fd;
}

int64_t fsCreateUserFile(const char* path)
{
    std::string full = userPath(path);
    int fd = full.empty() ? -1 : platFileCreate(full.c_str());
    if (fd >= FS_ARCHIVE_BASE) {
        platFileClose(fd);
        return -1;
    }
    return fd;
}

int64_t fsUserFileSize(const char* path)
{
    std::string full = userPath(path);
    PlatFileStat st;
    if (full.empty() || !platFileStat(full.c_str(), &st) || !st.regular)
        return -1;
    return st.size;
}
