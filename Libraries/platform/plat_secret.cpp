/*
 * Draws bytes from getrandom and reads files that must be private to their owner.
 * platReadPrivateFile opens first, checks the descriptor, reads with a size limit, and hands the
 * text over only when no step failed; platPrivateFileError puts its result codes into words.
 */
#include "platform/plat_secret.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

bool platRandomBytes(void* out, size_t count)
{
    auto* p = static_cast<uint8_t*>(out);
    while (count > 0) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on until count is 0.
        ssize_t n = getrandom(p, count, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        count -= size_t(n);
    }
    return true;
}

bool platRandomU32(uint32_t* out)
{
    uint32_t v;
    if (!platRandomBytes(&v, sizeof v))
        return false;
    *out = v;
    return true;
}

int platReadPrivateFile(const char* path, std::string* out, size_t maxBytes, bool removeAfterRead)
{
    // O_NOFOLLOW makes a final symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from
    // waiting on a FIFO with no writer.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ELOOP ? PLAT_PRIVATE_NOT_REGULAR : PLAT_PRIVATE_MISSING;
    struct stat st;
    int result = PLAT_PRIVATE_OK;
    // The first failed check decides the code: another user's file with mode 0644 gives NOT_OWNER,
    // not EXPOSED.
    if (fstat(fd, &st) != 0)
        result = PLAT_PRIVATE_READ_ERROR;
    else if (!S_ISREG(st.st_mode))
        result = PLAT_PRIVATE_NOT_REGULAR;
    else if (st.st_uid != geteuid())
        result = PLAT_PRIVATE_NOT_OWNER;
    else if (st.st_mode & (S_IRWXG | S_IRWXO))
        result = PLAT_PRIVATE_EXPOSED;
    else if (uint64_t(st.st_size) > maxBytes)
        result = PLAT_PRIVATE_TOO_LARGE;
    std::string text;
    if (result == PLAT_PRIVATE_OK) {
        char buf[4096];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = PLAT_PRIVATE_READ_ERROR;
                break;
            }
            if (n == 0)
                break;
            // The file can grow after fstat, so the limit is checked again before each append.
            if (text.size() + size_t(n) > maxBytes) {
                result = PLAT_PRIVATE_TOO_LARGE;
                break;
            }
            text.append(buf, size_t(n));
        }
    }
    close(fd);
    if (result == PLAT_PRIVATE_OK) {
        if (removeAfterRead)
            unlink(path);
        out->swap(text);
    }
    return result;
}

const char* platPrivateFileError(int result)
{
    switch (result) {
    case PLAT_PRIVATE_OK: return "no error";
    case PLAT_PRIVATE_MISSING: return "file not found or not readable";
    case PLAT_PRIVATE_NOT_REGULAR: return "not a regular file";
    case PLAT_PRIVATE_NOT_OWNER: return "file belongs to another user";
    case PLAT_PRIVATE_EXPOSED: return "file is accessible to other users";
    case PLAT_PRIVATE_TOO_LARGE: return "file too large";
    default: return "read error";
    }
}
