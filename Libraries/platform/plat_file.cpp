/*
 * Thin wrappers over the POSIX file calls, used through plain descriptors and paths. Null or empty
 * paths are turned away before any system call, and failure comes back as -1, false, null or an
 * empty string, with no exception for a failed call. The caller owns each descriptor or FILE it
 * gets and must close it. The read and write helpers hide signal interruptions and short
 * transfers, and nothing is shared between calls.
 */
#include "platform/plat_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string platExePath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating zero, so one byte of buf is held back for the one added
    // below.
    if (n <= 0)
        return {};
    buf[n] = 0;
    return buf;
}

int platFileOpenRead(const char* path)
{
    if (!path || !*path)
        return -1;
    int fd;
    do
        fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int platFileCreate(const char* path)
{
    if (!path || !*path)
        return -1;
    // The mode applies just when the file is created; one that exists is emptied but keeps its
    // permissions.
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

bool platFileSync(int fd) { return fd >= 0 && fsync(fd) == 0; }

int64_t platFileRead(int fd, void* dst, uint64_t count)
{
    for (;;) {
        ssize_t n = read(fd, dst, count);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

int64_t platFileReadAll(int fd, void* dst, uint64_t count)
{
    uint64_t got = 0;
    while (got < count) {
        int64_t n = platFileRead(fd, static_cast<char*>(dst) + got, count - got);
        // An error drops the count read so far, while an early end of file returns it: asking 100
        // bytes of a 60-byte file gives 60.
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += uint64_t(n);
    }
    return int64_t(got);
}

int64_t platFileWrite(int fd, const void* data, uint64_t count)
{
    uint64_t put = 0;
    while (put < count) {
        ssize_t n = write(fd, static_cast<const char*>(data) + put, count - put);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A failure after some bytes went out returns that shorter count, so callers must
            // compare the result with count and not just test for -1.
            return put ? int64_t(put) : -1;
        }
        put += uint64_t(n);
    }
    return int64_t(put);
}

int64_t platFileSeek(int fd, int64_t offset, int whence)
{
    int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
    if (w < 0)
        return -1;
    return lseek(fd, offset, w);
}

void platFileClose(int fd)
{
    if (fd >= 0)
        close(fd);
}

bool platFileStat(const char* path, PlatFileStat* st)
{
    *st = {};
    struct stat s;
    if (!path || !*path || stat(path, &s) != 0)
        return false;
    st->exists = true;
    st->regular = S_ISREG(s.st_mode);
    st->directory = S_ISDIR(s.st_mode);
    st->size = int64_t(s.st_size);
    st->mtime = int64_t(s.st_mtime);
    // Whole seconds are scaled before the fraction is added: 2 s and 5 ns give 2000000005.
    st->mtimeNs = int64_t(s.st_mtim.tv_sec) * 1000000000 + int64_t(s.st_mtim.tv_nsec);
    return true;
}

FILE* platFileOpenLog(const char* path, bool append)
{
    if (!path || !*path)
        return nullptr;
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int fd = open(path, flags, 0600);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, append ? "a" : "w");
    // When fdopen fails the descriptor still belongs to this function; on success fclose on the
    // stream closes it.
    if (!f)
        close(fd);
    return f;
}

bool platDirWritable(const char* folder)
{
    if (!folder || !*folder)
        return false;
    // The process id keeps two running programs from probing with the same name, since O_EXCL
    // fails on a file that is already there.
    std::string probe = std::string(folder) + "/.vy7probe." + std::to_string(getpid());
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool platListFiles(const char* folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* d = folder && *folder ? opendir(folder) : nullptr;
    if (!d)
        return false;
    std::string base = std::string(folder) + "/";
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') // ".", ".." and hidden files
            continue;
        struct stat s;
        // stat follows links, so a link to a regular file is listed; an entry that has vanished
        // since readdir is skipped.
        if (stat((base + e->d_name).c_str(), &s) != 0 || !S_ISREG(s.st_mode))
            continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

bool platListNames(const char* folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* d = folder && *folder ? opendir(folder) : nullptr;
    if (!d)
        return false;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    closedir(d);
    return true;
}
