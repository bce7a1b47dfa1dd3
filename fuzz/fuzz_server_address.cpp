// The game server's address from the launcher's switches or from a ticket file. The first byte
// chooses: odd, the rest is a ticket file's text; even, the rest is the switches' text. A login
// is only ever set up with a port of 1 to 65535 that is the decimal text given (27015 for the
// "bypass" form); a ticket is deleted once read, and one that is refused sets nothing.
// fuzz-libs: vy7_client
#include "app/serveraddr.h"
#include "core/cmd.h"
#include "fuzz_common.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void clearSwitches()
{
    for (const CmdSwitch* s = cmdSwitchTable; s->name; ++s)
        if (s->kind == CMD_TEXT)
            memset(s->target, 0, size_t(s->maximum));
}

// The decimal value of a whole text with white space around it; -1 when it isn't one.
int64_t decimal(std::string_view t)
{
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && white(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && white(t.back()))
        t.remove_suffix(1);
    if (t.empty() || t.size() > 10)
        return -1;
    int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Line n (from 0) of a ticket, its carriage return taken off, and the value after its first space.
std::string_view ticketValue(std::string_view text, int n)
{
    for (int i = 0; i < n; ++i) {
        const size_t end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const size_t space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(space + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    clearSwitches();
    cmdSetServerAddress(0x01020304u, 1234, 0);
    cmdArenaNumber = 0;
    if (data[0] & 1) {
        static const std::string ticket = fuzzTempPath("fuzz_server_address", ".ticket");
        if (!fuzzWriteFile(ticket, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            return 0;
        chmod(ticket.c_str(), 0600);
        snprintf(cmdTicket, sizeof cmdTicket, "%s", ticket.c_str());
        uint32_t address = 7, password = 9;
        uint16_t port = 8;
        const bool ok = cmdParseHostList(&address, &port, &password);
        struct stat st {};
        fuzzCheck(stat(ticket.c_str(), &st) != 0);
        if (!ok) {
            fuzzCheck(address == 7 && port == 8 && password == 9);
        } else {
            fuzzCheck(port != 0 && decimal(ticketValue(text, 3)) == port);
            fuzzCheck(decimal(ticketValue(text, 5)) == int64_t(password));
        }
        return 0;
    }
    text = text.substr(0, text.find('\0'));
    // A switch holding "=" ends the program by design.
    if (text.find('=') != std::string::npos || text.find("ticket") != std::string::npos)
        return 0;
    cmdParseText(("VY7 " + text).c_str());
    cmdResolveServerAddress();
    if (cmdOneTimePassword == 0)
        return 0;
    fuzzCheck(cmdServerPortNumber != 0);
    if (cmdBypass[0] && cmdArenaNumber != 0)
        fuzzCheck(cmdServerPortNumber == 27015);
    else
        fuzzCheck(decimal(cmdServerPort) == cmdServerPortNumber);
    return 0;
}
