// The ticket file the launcher leaves ("ticket" switch): any bytes as an owner-only file either
// give a host, port and password or leave all three untouched.
// fuzz-libs: vy7_client
#include "fuzz_common.h"
#include "app/serveraddr.h"
#include "core/cmd.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzTempPath("fuzz_ticket");
    snprintf(cmdTicket, sizeof cmdTicket, "%s", path.c_str());
    cmdBypass[0] = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return 0;
    const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    if (!written)
        return 0;
    uint32_t address = 1, password = 3;
    uint16_t port = 2;
    const bool ok = cmdParseHostList(&address, &port, &password);
    if (!ok && (address != 1 || port != 2 || password != 3))
        __builtin_trap();
    if (ok && port == 0)
        __builtin_trap();
    // Read once: the password is good for one login only.
    if (access(path.c_str(), F_OK) == 0 && ok)
        __builtin_trap();
    unlink(path.c_str());
    return 0;
}
