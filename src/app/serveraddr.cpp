/*
 * Works out which game server to log in to and leaves address, port, one-time password and arena
 * number in the globals below. cmdResolveServerAddress tries the bypass text, then the ticket
 * file, then the three server switches; once a source is chosen, its failure doesn't lead on to
 * the next. cmdParseHostList reads the ticket and clears rnmainOnline when it can't be used.
 */
#include "app/serveraddr.h"

#include "core/cmd.h"
#include "core/dbg.h"
#include "app/rnmain.h"
#include "nurl/nurl.h"
#include "platform/plat_secret.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

uint32_t cmdServerAddress;
uint16_t cmdServerPortNumber;
uint32_t cmdOneTimePassword;
uint32_t cmdArenaNumber;

namespace {

constexpr uint16_t kBypassPort = 27015;
constexpr size_t kTicketMaxBytes = 64 * 1024;
constexpr int kTicketLines = 7;

// Text that doesn't start with a number gives 0, which cmdResolveServerAddress takes as no arena.
uint32_t decimalU32(const char* text) { return uint32_t(strtoull(text, nullptr, 10)); }

// The arena number of a "bypass" text: its decimal value after one optional capital R.
uint32_t arenaFromBypass(const char* text)
{
    if (*text == 'R')
        ++text;
    return decimalU32(text);
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Drops the first word of a ticket line: "key 123" gives "123". A line without a space is returned
// whole, so a bare value works too.
std::string_view valueOf(std::string_view line)
{
    size_t space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(space + 1);
}

std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && isWhite(s.back()))
        s.remove_suffix(1);
    return s;
}

// A decimal number that fills the whole text (white space around it allowed).
bool parseDecimal(std::string_view text, uint64_t max, uint64_t* out)
{
    while (!text.empty() && isWhite(text.front()))
        text.remove_prefix(1);
    text = trimRight(text);
    // Ten digits are enough for 4294967295 and can't overflow the 64-bit sum, so max needs testing
    // only once, after the loop. Signs fail the digit test.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > max)
        return false;
    *out = v;
    return true;
}

} // namespace

void cmdSetServerAddress(uint32_t address, uint16_t port, uint32_t oneTimePassword)
{
    cmdServerAddress = address;
    cmdServerPortNumber = port;
    cmdOneTimePassword = oneTimePassword;
}

// The three outputs are written together, only after host, port and password have all passed; on
// failure they keep their former values. Success doesn't set rnmainOnline.
bool cmdParseHostList(uint32_t* address, uint16_t* port, uint32_t* oneTimePassword)
{
    std::string text;
    int read = platReadPrivateFile(cmdTicket, &text, kTicketMaxBytes, true);
    if (read != PLAT_PRIVATE_OK) {
        dbgPrintf("Ticket file refused: %s", platPrivateFileError(read));
        rnmainOnline = 0;
        return false;
    }

    std::string_view lines[kTicketLines];
    int count = 0;
    std::string_view rest = text;
    // Lines past the seventh are ignored, and a newline at the very end adds no empty line:
    // "a\nb\n" counts as two.
    while (count < kTicketLines && !rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines[count++] = line;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // Line 7 may be missing as well as empty; anything shorter is a broken ticket.
    if (count < kTicketLines - 1) {
        dbgPrintf("Ticket file incomplete: %d lines", count);
        rnmainOnline = 0;
        memset(text.data(), 0, text.size());
        return false;
    }

    bool ok = true;
    // Copied into a string because the address parser takes a terminated C string, which a view
    // into text is not.
    std::string host(trimRight(valueOf(lines[2])));
    uint32_t hostAddress = 0;
    if (!nurlParseAddress(host.c_str(), &hostAddress)) {
        dbgPrintf("Unable to translate host address");
        ok = false;
    }
    uint64_t portValue = 0;
    if (ok && !parseDecimal(valueOf(lines[3]), 65535, &portValue)) {
        dbgPrintf("Ticket file: bad port");
        ok = false;
    }
    if (ok && portValue == 0) {
        dbgPrintf("Ticket file: bad port");
        ok = false;
    }
    uint64_t password = 0;
    if (ok && !parseDecimal(valueOf(lines[5]), 0xFFFFFFFFu, &password)) {
        dbgPrintf("Ticket file: bad one-time password");
        ok = false;
    }
    if (ok) {
        *address = hostAddress;
        *port = uint16_t(portValue);
        *oneTimePassword = uint32_t(password);
        // A missing seventh line is an empty view here, and cmdBypass and cmdArenaNumber then stay
        // as they were. Otherwise "R12" is stored in cmdBypass and gives arena 12.
        std::string_view arena = trimRight(valueOf(lines[6]));
        if (!arena.empty()) {
            snprintf(cmdBypass, sizeof cmdBypass, "%.*s", int(arena.size() > 32 ? 32 : arena.size()), arena.data());
            cmdArenaNumber = arenaFromBypass(cmdBypass);
        }
    } else {
        rnmainOnline = 0;
    }
    // The line views point into text, so this must stay after their last use.
    memset(text.data(), 0, text.size());
    return ok;
}

void cmdResolveServerAddress()
{
    if (cmdBypass[0]) {
        cmdArenaNumber = arenaFromBypass(cmdBypass);
        // A bypass text that yields arena 0 falls through to the ticket and the switches. Any
        // other number uses the fixed bypass port, whatever the port switch says.
        if (cmdArenaNumber != 0) {
            uint32_t address;
            if (!nurlParseAddress(cmdServerIp, &address)) {
                dbgPrintf("Unable to translate host address");
                return;
            }
            cmdSetServerAddress(address, kBypassPort, decimalU32(cmdServerOtp));
            return;
        }
    } else {
        cmdArenaNumber = 0;
    }

    if (cmdTicket[0]) {
        // The result can be ignored: a refused ticket leaves these globals unchanged and has
        // already cleared rnmainOnline.
        cmdParseHostList(&cmdServerAddress, &cmdServerPortNumber, &cmdOneTimePassword);
        return;
    }
    if (!cmdServerIp[0] || !cmdServerPort[0] || !cmdServerOtp[0])
        return;
    uint32_t address;
    if (!nurlParseAddress(cmdServerIp, &address)) {
        dbgPrintf("Unable to translate host address");
        return;
    }
    // As in a ticket: a port or password that isn't its number in range would log in elsewhere
    // (65536 wrapped to 0, -1 to 65535), so the session starts offline instead.
    uint64_t port = 0, password = 0;
    if (!parseDecimal(cmdServerPort, 65535, &port) || port == 0) {
        dbgPrintf("Server port switch: bad port");
        return;
    }
    if (!parseDecimal(cmdServerOtp, 0xFFFFFFFFu, &password)) {
        dbgPrintf("Server one-time password switch: not a number");
        return;
    }
    cmdSetServerAddress(address, uint16_t(port), uint32_t(password));
}
