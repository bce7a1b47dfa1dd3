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
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Room for a file of size bytes and its terminator; zeroed throughout when asked, else only the
// terminator (a successful read fills the rest, a failed one frees the block). From 64 KiB on
// the block starts on a 64-byte line: the kernel's copy out of the page cache runs about ten
// times slower when the destination sits 1 to 63 bytes past a page start, where malloc's
// 16-byte blocks can fall.
uint8_t* fileBuffer(uint64_t size, bool zeroed)
{
    constexpr uint64_t kLine = 64;
    uint8_t* buf = nullptr;
    if (size < 64 * 1024)
        buf = static_cast<uint8_t*>(zeroed ? calloc(size_t(size) + 1, 1) : malloc(size_t(size) + 1));
    else if ((buf = static_cast<uint8_t*>(aligned_alloc(size_t(kLine), size_t((size + kLine) & ~(kLine - 1))))) &&
             zeroed)
        std::memset(buf, 0, size_t(size) + 1);
    if (buf)
        buf[size] = 0;
    return buf;
}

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

std::string foldCase(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// One folder's names, so that a data path in another letter case than the disk costs a hash
// look-up per component instead of a folder scan. A name found here is trusted without asking
// the system (a caller that then fails to find the file asks again, see statDataPath); a name
// not found is looked for again only when the folder's time has moved since the scan, or the
// scan was racy: taken within the clock tick of the folder's last change, which a change just
// after the scan could share.
struct FolderListing {
    int64_t mtimeNs = 0;
    bool racy = false;
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> folded; // lower case -> least such name on disk
};

std::mutex g_listingLock;
std::unordered_map<std::string, FolderListing> g_listings;

// Wider than the clock tick that stamps folder times; a time with no fraction of a second comes
// from a file system that keeps whole seconds (or two, for FAT).
constexpr int64_t kRacyWindowNs = 100000000;
constexpr int64_t kRacyWindowCoarseNs = 2100000000;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Scans the folder into the listing; false (and the listing emptied) when it can't be read.
bool scanFolder(const std::string& folder, FolderListing& l, const PlatFileStat& st)
{
    std::vector<std::string> names;
    l.names.clear();
    l.folded.clear();
    l.mtimeNs = st.mtimeNs;
    l.racy = nowNs() - st.mtimeNs < (st.mtimeNs % 1000000000 ? kRacyWindowNs : kRacyWindowCoarseNs);
    if (!st.directory || !platListNames(folder.c_str(), names))
        return false;
    for (std::string& n : names) {
        std::string f = foldCase(n);
        auto it = l.folded.find(f);
        if (it == l.folded.end())
            l.folded.emplace(std::move(f), n);
        else if (n < it->second) // the same choice on every run, whatever order the system lists in
            it->second = n;
        l.names.insert(std::move(n));
    }
    return true;
}

// The name on disk for comp in the folder: comp itself when it is there, else the one that
// matches it without regard to case; empty when none does. *trusted is set when the answer came
// from a listing without asking the system, and cleared when the system confirmed the folder.
std::string findInFolder(const std::string& folder, const std::string& comp, bool* trusted)
{
    auto lookUp = [&](const FolderListing& l) -> std::string {
        if (l.names.count(comp))
            return comp;
        auto it = l.folded.find(foldCase(comp));
        return it == l.folded.end() ? std::string() : it->second;
    };
    std::lock_guard<std::mutex> lock(g_listingLock);
    auto it = g_listings.find(folder);
    if (it != g_listings.end()) {
        std::string hit = lookUp(it->second);
        if (!hit.empty()) {
            *trusted = true;
            return hit;
        }
    }
    PlatFileStat st;
    if (!platFileStat(folder.c_str(), &st)) {
        if (it != g_listings.end())
            g_listings.erase(it);
        return {}; // a trusted name above may have gone: the caller asks again
    }
    *trusted = false; // the system has just confirmed the path up to here
    if (!st.directory) {
        if (it != g_listings.end())
            g_listings.erase(it);
        return {};
    }
    if (it != g_listings.end() && !it->second.racy && it->second.mtimeNs == st.mtimeNs)
        return {};
    FolderListing& l = g_listings[folder];
    if (!scanFolder(folder, l, st))
        return {};
    return lookUp(l);
}

// base + "/" + rel, each component taken as it is on disk, else the one entry of the folder that
// matches it without regard to case; once a component is missing the rest are taken as they are.
std::string resolveUnder(const std::string& base, const std::string& rel, bool* trusted)
{
    std::string out = base;
    size_t start = 0;
    bool matching = true;
    while (start <= rel.size()) {
        size_t slash = rel.find('/', start);
        std::string comp = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::string found = matching ? findInFolder(out, comp, trusted) : std::string();
        if (found.empty())
            matching = false;
        out += '/';
        out += found.empty() ? comp : found;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

// Drops the listings of every folder along the full path, for a trusted name the system no
// longer has.
void forgetListingsAlong(const std::string& full)
{
    std::lock_guard<std::mutex> lock(g_listingLock);
    for (size_t slash = full.find('/', 1); slash != std::string::npos; slash = full.find('/', slash + 1))
        g_listings.erase(full.substr(0, slash));
}

const std::string& dataBase() { return g_looseDataDir.empty() ? appDataDir : g_looseDataDir; }

std::string resolveData(const char* path, bool* trusted)
{
    std::string rel = fsCleanRelative(path);
    if (rel.empty()) {
        if (path && *path)
            dmsLog("", 0, 2, "Refused data path %s", path);
        return {};
    }
    return resolveUnder(dataBase(), rel, trusted);
}

// Resolves a data path and states it; a listing that named something since removed or renamed
// outside the program is read again once. full is empty for a refused path.
bool statDataPath(const char* path, std::string& full, PlatFileStat& st)
{
    bool trusted = false;
    full = resolveData(path, &trusted);
    if (full.empty())
        return false;
    if (platFileStat(full.c_str(), &st))
        return true;
    if (!trusted)
        return false;
    forgetListingsAlong(full);
    full = resolveData(path, &trusted);
    return platFileStat(full.c_str(), &st);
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
    bool trusted = false;
    return resolveData(path, &trusted);
}

void fsForgetFolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;
    std::lock_guard<std::mutex> lock(g_listingLock);
    g_listings.erase(path.substr(0, slash));
}

bool fsGetUserDir(std::string& out)
{
    out = dataBase();
    return true;
}

int64_t fsOsOpen(const char* path, int64_t minSize, bool quiet)
{
    std::string full;
    PlatFileStat st;
    if (!statDataPath(path, full, st) || !st.regular) {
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
    uint8_t* buf = fileBuffer(size, false);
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
    std::string full;
    PlatFileStat st;
    if (!statDataPath(path, full, st) || !st.regular) {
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
    uint8_t* buf = fileBuffer(uint64_t(st.size), true);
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
    bool trusted = false;
    std::string full = resolveData(path, &trusted);
    if (full.empty())
        return -1;
    int fd = platFileCreate(full.c_str());
    if (fd < 0 && trusted) { // a folder named by a listing may have gone since
        forgetListingsAlong(full);
        full = resolveData(path, &trusted);
        fd = platFileCreate(full.c_str());
    }
    fsForgetFolderOf(full);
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
    std::string full;
    PlatFileStat st;
    if (!statDataPath(path, full, st) || !st.regular)
        return -1;
    return st.size;
}

bool fsOsExists(const char* path) { return fsOsFileSize(path) >= 0; }

bool fsOsFileTime(uint32_t* out, const char* path)
{
    std::string full;
    PlatFileStat st;
    if (!statDataPath(path, full, st) || !st.regular)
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
    std::string full = dataBase() + "/" + rel;
    fs::create_directory(full, ec);
    fsForgetFolderOf(full);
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
