/*
 * Keeps the file-layer mode and opens log files by plain name, refusing any name that holds a
 * slash or two dots in a row.
 */
#include "app/fs.h"

#include "app/appdirs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
int g_fsMode;
}

void fsSetMode(int mode) { g_fsMode = mode; }
int fsGetMode() { return g_fsMode; }

FILE* fsOpenLogStdio(const char* name, const char* mode)
{
    if (!name || !mode || strchr(name, '/') || strstr(name, ".."))
        return nullptr;
    std::string path = appWorkDataDir.empty() ? std::string(name) : appWorkDataDir + "/" + name;
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    flags |= (mode[0] == 'a') ? O_APPEND : O_TRUNC;
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor; it is closed here only when fdopen fails.
    FILE* f = fdopen(fd, mode[0] == 'a' ? "a" : "w");
    if (!f)
        close(fd);
    return f;
}

void fsArchiveShutdown() {}
