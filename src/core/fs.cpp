/*
 * Sends file calls to one of two back ends, operating-system files or archive slots. Opening and
 * the queries by path choose by the global mode, while calls on a handle choose by its range, so
 * an open handle keeps its back end even if the mode changes. The typed readers, line readers and
 * libxml2 callbacks all go through fsRead and keep no state beyond the handle's position.
 * Removing, copying and making folders ignore the mode, act on the disk directly and then call
 * fsForgetFolderOf, because cached folder listings are otherwise believed without asking the
 * system.
 */
#include "core/fs.h"
#include "core/fs_local.h"

#include "core/appdirs.h"
#include "core/dbg.h"
#include "platform/plat_file.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libxml/xmlIO.h>

namespace fs = std::filesystem;

namespace {
// Zero until fsSetMode is called, and the functions compare with 1 only, so other values behave as
// mode 0.
int g_fsMode;

bool isArchive(int64_t h) { return h >= FS_ARCHIVE_BASE; }

// Reads exactly n bytes into a zeroed value; a short read leaves the rest zero.
template <typename T> T readValue(int64_t handle)
{
    // With only the bytes 34 12 left in the file, fsReadU32 gives 0x1234.
    uint8_t bytes[sizeof(T)] = {};
    if (handle < 0)
        return T{};
    fsRead(handle, bytes, sizeof bytes);
    T v;
    memcpy(&v, bytes, sizeof v); // the host is little-endian, as the files are
    return v;
}

// The result of fsWrite is dropped here; a caller that must know whether the bytes went out uses
// fsWrite itself.
template <typename T> void writeValue(int64_t handle, T value)
{
    if (handle < 0 || isArchive(handle))
        return;
    uint8_t bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof bytes);
    fsWrite(handle, bytes, sizeof bytes);
}

// False for the terminating zero, which is what stops the loops that skip leading blanks.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Context handed to libxml2: the handle + 2, so that no handle (not even -1 or descriptor 0)
// becomes null, which libxml2 would take as "try the next input handler".
void* toContext(int64_t handle) { return reinterpret_cast<void*>(intptr_t(handle + 2)); }
int64_t fromContext(void* context) { return int64_t(reinterpret_cast<intptr_t>(context)) - 2; }
} // namespace

static_assert(sizeof(float) == 4);

void fsSetMode(int mode) { g_fsMode = mode; }
int fsGetMode() { return g_fsMode; }

int64_t fsOpen(const char* path, bool quiet)
{
    return g_fsMode == 1 ? fsArchiveOpen(path) : fsOsOpen(path, 0, quiet);
}

int64_t fsCreate(const char* path) { return g_fsMode == 1 ? -1 : fsOsCreate(path); }

void fsClose(int64_t handle)
{
    if (handle < 0)
        return;
    if (isArchive(handle))
        fsArchiveClose(handle);
    else
        fsOsClose(handle);
}

int64_t fsRead(int64_t handle, void* dst, uint64_t count)
{
    // The zero byte makes dst an empty string for a caller that treats it as text without checking
    // the result. An archive handle whose slot is free also gives -1, but leaves dst alone.
    if (handle < 0) {
        if (dst && count)
            *static_cast<char*>(dst) = 0;
        return -1;
    }
    return isArchive(handle) ? fsArchiveRead(handle, dst, count) : fsOsRead(handle, dst, count);
}

int64_t fsWrite(int64_t handle, const void* data, uint64_t count)
{
    if (handle < 0 || isArchive(handle))
        return -1;
    return fsOsWrite(handle, data, count);
}

int64_t fsSeek(int64_t handle, int64_t offset, int whence)
{
    if (handle < 0)
        return -1;
    return isArchive(handle) ? fsArchiveSeek(handle, offset, whence) : fsOsSeek(handle, offset, whence);
}

int fsEof(int64_t handle)
{
    if (handle < 0)
        return -1;
    if (!isArchive(handle))
        return fsOsEof(handle);
    const uint8_t* buf;
    uint64_t pos, size;
    // A closed or out-of-range archive handle counts as being at the end, so a loop that reads
    // until the end stops.
    if (!fsArchiveSlotView(handle, &buf, &pos, &size))
        return 1;
    return pos >= size ? 1 : 0;
}

// The pointer leads into the buffer that the open file owns, so it is valid only until fsClose. To
// consume peeked bytes, move on with fsSeek and whence 1.
int64_t fsPeek(int64_t handle, const uint8_t** out)
{
    *out = nullptr;
    if (handle < 0)
        return 0;
    if (!isArchive(handle))
        return fsOsPeek(handle, out);
    const uint8_t* buf;
    uint64_t pos, size;
    if (!fsArchiveSlotView(handle, &buf, &pos, &size) || pos >= size)
        return 0;
    *out = buf + pos;
    return int64_t(size - pos);
}

int64_t fsFileSize(const char* path) { return g_fsMode == 1 ? fsArchiveFileSize(path) : fsOsFileSize(path); }
bool fsExists(const char* path) { return g_fsMode == 1 ? fsArchiveExists(path) : fsOsExists(path); }

bool fsExistsJoined(const char* a, const char* b, const char* c)
{
    std::string joined = std::string(a ? a : "") + (b ? b : "") + (c ? c : "");
    return fsExists(joined.c_str());
}

// In mode 0 a failure leaves *out unwritten, so test the result before using the time.
bool fsFileTime(uint32_t* out, const char* path)
{
    if (g_fsMode == 1) {
        *out = 0;
        return false;
    }
    return fsOsFileTime(out, path);
}

bool fsLoadFile(const char* path, uint8_t** out, uint32_t* size)
{
    if (g_fsMode != 1)
        return fsOsLoadFile(path, out, size);
    *out = nullptr;
    // Asking for the size first lets an empty entry succeed with a null *out and without taking a
    // slot.
    int64_t n = fsArchiveFileSize(path);
    if (n < 0)
        return false;
    if (n == 0) {
        *size = 0;
        return true;
    }
    int64_t h = fsOpen(path);
    if (h < 0)
        return false;
    // One byte more than the entry for the terminator; the caller releases the block with free().
    uint8_t* buf = static_cast<uint8_t*>(calloc(size_t(n) + 1, 1));
    if (!buf) {
        dbgPrintf("Unable to allocate %u bytes of memory for loading %s.", unsigned(n), path);
        fsClose(h);
        return false;
    }
    int64_t got = fsRead(h, buf, uint64_t(n));
    fsClose(h);
    if (got < 0)
        got = 0;
    if (got != n)
        dbgPrintf("Read error reading %s, got %zu bytes instead of %u.", path, size_t(got), unsigned(n));
    buf[got] = 0;
    *size = uint32_t(n);
    *out = buf;
    return true;
}

uint16_t fsReadU16(int64_t handle) { return readValue<uint16_t>(handle); }
uint32_t fsReadU32(int64_t handle) { return readValue<uint32_t>(handle); }
float fsReadF32(int64_t handle) { return readValue<float>(handle); }

// count is in 16-bit units but the result is in bytes: 8 units ask for 16 bytes. No terminator is
// added.
int64_t fsReadWide(int64_t handle, char16_t* dst, uint64_t count) { return fsRead(handle, dst, count * 2); }
int64_t fsReadF32Array(int64_t handle, float* dst, uint64_t count) { return fsRead(handle, dst, count * 4); }
void fsWriteU16(int64_t handle, uint16_t value) { writeValue(handle, value); }
void fsWriteU32(int64_t handle, uint32_t value) { writeValue(handle, value); }

void fsWriteF32Array(int64_t handle, const float* data, uint64_t count)
{
    if (handle >= 0 && !isArchive(handle) && data)
        fsWrite(handle, data, count * 4);
}

int fsReadLine(int64_t handle, char* buf, int maxLen)
{
    if (handle < 0)
        return -1;
    int n = 0;
    bool ended = false;
    // A line longer than maxLen comes out in pieces: with maxLen 4, "abcdef" and a line feed give
    // "abcd" (returns 4), then "ef" (returns 3, one of it for the line end).
    while (n < maxLen) {
        char c;
        if (fsRead(handle, &c, 1) != 1)
            break;
        if (c == '\n') {
            ended = true;
            break;
        }
        if (c == '\r') {
            char d;
            if (fsRead(handle, &d, 1) != 1) // a final carriage return is dropped
                break;
            if (d == '\n') {
                ended = true;
                break;
            }
            // Puts back the byte after a lone carriage return, since it may start a line end
            // itself. For a, CR, CR, LF the first CR is stored, and the second pairs with the LF.
            fsSeek(handle, -1, 1);
        }
        buf[n++] = c;
    }
    buf[n] = 0;
    return n + (ended ? 1 : 0);
}

int fsReadLineNonEmpty(int64_t handle, char* buf, int maxLen)
{
    if (handle < 0)
        return 0;
    for (;;) {
        // An empty line returns 1 and keeps the loop going; 0 means the end of the data.
        if (fsReadLine(handle, buf, maxLen) <= 0)
            return 0;
        size_t skip = 0;
        while (isBlank(buf[skip]))
            ++skip;
        if (skip)
            memmove(buf, buf + skip, strlen(buf + skip) + 1);
        // Tested after the blanks are gone, so an indented "#" line is skipped too.
        if (buf[0] && buf[0] != '#')
            return int(strlen(buf));
    }
}

// The path goes to fopen without the case matching of fsResolvePath. With an empty base it is
// relative to the process's current folder.
FILE* fsOpenStdio(const std::string& base, const char* path, const char* mode)
{
    std::string rel = fsCleanRelative(path);
    if (rel.empty() || !mode)
        return nullptr;
    return fopen((base.empty() ? rel : base + "/" + rel).c_str(), mode);
}

FILE* fsOpenLogStdio(const char* name, const char* mode)
{
    std::string rel = fsCleanRelative(name);
    if (rel.empty() || !mode)
        return nullptr;
    std::string path = appWorkDataDir.empty() ? rel : appWorkDataDir + "/" + rel;
    return platFileOpenLog(path.c_str(), mode[0] == 'a');
}

FILE* fsOpenUserStdio(const char* path, const char* mode) { return fsOpenStdio(appUserDir, path, mode); }

char* fsGets(char* buf, int size, FILE* f)
{
    if (!buf || size <= 0 || !f || !fgets(buf, size, f))
        return nullptr;
    buf[size - 1] = 0;
    size_t n = strlen(buf);
    // A carriage return goes only together with a line feed. A line too long for buf has no line
    // feed yet, and its rest comes with the next call.
    if (n && buf[n - 1] == '\n') {
        buf[--n] = 0;
        if (n && buf[n - 1] == '\r')
            buf[--n] = 0;
    }
    return buf;
}

char* fsGetsNonEmpty(char* buf, int size, FILE* f)
{
    for (;;) {
        if (!fsGets(buf, size, f))
            return nullptr;
        size_t skip = 0;
        while (isBlank(buf[skip]))
            ++skip;
        if (skip)
            memmove(buf, buf + skip, strlen(buf + skip) + 1);
        if (buf[0] && buf[0] != '#')
            return buf;
    }
}

int fsRemove(const char* path)
{
    std::error_code ec;
    // The path is used as given, not placed under the data folder. The regular-file test matters
    // because fs::remove would also delete an empty folder.
    if (!path || !*path || !fs::is_regular_file(path, ec) || !fs::remove(path, ec))
        return -1;
    fsForgetFolderOf(path);
    return 0;
}

int fsCopyFile(const char* destination, const char* source)
{
    if (!destination || !source || !*destination || !*source)
        return -1;
    std::error_code ec;
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    // Done even after an error, as a failed copy may already have created the destination.
    fsForgetFolderOf(destination);
    return ec ? -1 : 0;
}

void fsSlashesToBackslashes(char* path)
{
    for (; path && *path; ++path)
        if (*path == '/')
            *path = '\\';
}

int pathMakeDir(const char* path)
{
    if (!path || !*path)
        return -1;
    std::string p(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    std::error_code ec;
    bool made = fs::create_directory(p, ec);
    fsForgetFolderOf(p);
    return made ? 0 : -1;
}

void pathMakeDirChain(const char* path)
{
    if (!path || !*path)
        return;
    if (strpbrk(path, "/\\")) {
        std::string folder;
        pathSplit(&folder, nullptr, nullptr, path);
        // Parents come first: "a/b/c" makes "a", then "a/b", then "a/b/c". Results are ignored
        // because pathMakeDir also returns -1 for a folder that exists.
        if (!folder.empty() && folder != path)
            pathMakeDirChain(folder.c_str());
    }
    pathMakeDir(path);
}

void pathSplit(std::string* folder, std::string* name, std::string* ext, const char* path)
{
    // Works on a copy cut to 255 bytes, made before the outputs are cleared, so path may point
    // into one of them.
    std::string work = path ? std::string(path).substr(0, 255) : std::string();
    if (name)
        name->clear();
    if (ext)
        ext->clear();
    if (work.empty()) {
        if (folder)
            folder->clear();
        return;
    }
    size_t dot = std::string::npos, sep = std::string::npos;
    // Scanning from the end and stopping at the first separator keeps dots in folder names out of
    // the extension: "dir.x/file.tar.gz" gives "dir.x", "file.tar" and "gz", and "dir.x/file" has
    // no extension.
    for (size_t i = work.size(); i-- > 0;) {
        if (work[i] == '.' && dot == std::string::npos) {
            dot = i;
        } else if (work[i] == '\\' || work[i] == '/') {
            sep = i;
            break;
        }
    }
    std::string stem = dot == std::string::npos ? work : work.substr(0, dot);
    if (ext && dot != std::string::npos)
        *ext = work.substr(dot + 1);
    if (sep != std::string::npos) {
        if (folder)
            *folder = work.substr(0, sep);
        if (name)
            *name = stem.substr(sep + 1);
    } else if (name) {
        *name = stem;
    }
}

// The separator is a backslash, which fsCleanRelative later turns into "/". The extension may come
// with or without its dot: both "dds" and ".dds" give "a\b.dds".
std::string pathJoin(const char* folder, const char* name, const char* ext)
{
    std::string out = std::string(folder ? folder : "") + "\\" + (name ? name : "");
    if (ext && *ext)
        out += (ext[0] == '.' ? "" : ".") + std::string(ext);
    return out;
}

// The game's data paths only: absolute paths and URIs (libxml2's catalogue "/etc/xml/catalog"
// and other system files) are left to libxml2.
int fsXmlMatch(const char* name)
{
    // The "file:" test also catches forms with a single slash, which the "://" test misses.
    return name && *name && name[0] != '/' && !strstr(name, "://") && strncmp(name, "file:", 5) != 0;
}

// A missing file still yields a context, so libxml2 meets the failure at the first read, where
// fsRead returns -1.
void* fsXmlOpen(const char* name) { return toContext(fsOpen(name, true)); }

int fsXmlRead(void* context, char* buffer, int len)
{
    // A negative len would turn into a huge unsigned count in the call below.
    if (len <= 0)
        return 0;
    int64_t n = fsRead(fromContext(context), buffer, uint64_t(len));
    return int(n);
}

int fsXmlClose(void* context)
{
    fsClose(fromContext(context));
    return 0;
}

// The mode is looked up at each open, so registering before fsSetMode works too.
int fsRegisterXmlInput() { return xmlRegisterInputCallbacks(fsXmlMatch, fsXmlOpen, fsXmlRead, fsXmlClose); }
