/*
 * Carries out shell-style file operations and opens targets in an external program. For copy and
 * move, platShellFileOperation turns its source into a list of entries, either one path or the
 * contents of a folder, and hands each to copyInto or moveInto, which place it under its own name
 * in the target folder. Delete and rename work on the paths directly. A failed copy or move
 * doesn't undo entries already handled.
 */
#include "platform/plat_shell.h"

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#include <cerrno>

extern char** environ;

namespace fs = std::filesystem;

std::string platShellDocumentsFolder()
{
    std::string dir;
    if (const char* d = getenv("XDG_DOCUMENTS_DIR"); d && *d)
        dir = d;
    else if (const char* home = getenv("HOME"); home && *home)
        dir = std::string(home) + "/Documents";
    else
        return std::string();
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec) ? dir : std::string();
}

namespace {
bool contentsOf(const std::string& from, fs::path& folder)
{
    static const std::string kAll = "/*.*";
    if (from.size() > kAll.size() && from.compare(from.size() - kAll.size(), kAll.size(), kAll) == 0) {
        folder = from.substr(0, from.size() - kAll.size());
        return true;
    }
    return false;
}

bool copyInto(const fs::path& entry, const fs::path& to)
{
    std::error_code ec;
    // An existing folder of the same name is merged into, and symbolic links are copied as links.
    fs::copy(entry, to / entry.filename(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
    return !ec;
}

bool moveInto(const fs::path& entry, const fs::path& to)
{
    std::error_code ec;
    fs::path target = to / entry.filename();
    if (fs::is_directory(target, ec) && fs::is_directory(entry, ec)) {
        // Merge into the folder that is already there.
        bool ok = true;
        for (const auto& child : fs::directory_iterator(entry, ec))
            ok = moveInto(child.path(), target) && ok;
        // fs::remove takes only an empty folder, and a child that failed to move keeps the source
        // in place.
        return ok && !ec && fs::remove(entry, ec);
    }
    fs::remove_all(target, ec);
    fs::rename(entry, target, ec);
    if (!ec)
        return true;
    // Another file system: copy, then remove the original.
    if (!copyInto(entry, to))
        return false;
    fs::remove_all(entry, ec);
    return !ec;
}
} // namespace

bool platShellFileOperation(int op, const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::path folder;
    bool contents = contentsOf(from, folder);
    switch (op) {
    case PLAT_FO_COPY:
    case PLAT_FO_MOVE: {
        fs::path target(to);
        fs::create_directories(target, ec);
        if (!fs::is_directory(target, ec))
            return false;
        // The list is complete before anything moves, since moving entries would change the folder
        // under the iterator.
        std::vector<fs::path> entries;
        if (contents) {
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                entries.push_back(it->path());
            if (ec)
                return false;
        } else {
            if (!fs::exists(from, ec))
                return false;
            entries.push_back(from);
        }
        bool ok = true;
        // Later entries are still tried after a failure, because the call stands left of &&.
        for (const fs::path& e : entries)
            ok = (op == PLAT_FO_COPY ? copyInto(e, target) : moveInto(e, target)) && ok;
        return ok;
    }
    case PLAT_FO_DELETE:
        // A path that doesn't exist counts as deleted: remove_all sets no error for it.
        fs::remove_all(contents ? folder : fs::path(from), ec);
        return !ec;
    case PLAT_FO_RENAME:
        if (fs::exists(to, ec))
            return false; // never replaces what is there
        fs::rename(from, to, ec);
        return !ec;
    default: return false;
    }
}

bool platShellOpen(const std::string& target)
{
    const char* opener = getenv("VY7_URL_OPENER");
    if (!opener || !*opener)
        opener = "xdg-open";
    std::string program(opener);
    // No shell parses this, so target arrives as one argument, spaces and quotes included.
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid;
    // True means the opener was started, not that it succeeded.
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0)
        return false;
    // The opener may stay until the browser closes: reap it without holding up the game.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
