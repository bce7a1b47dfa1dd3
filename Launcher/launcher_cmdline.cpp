/*
 * Turns the program's arguments into the global launch options: the loop strips a prefix,
 * ParseParam deals with failure and Apply stores the value. A repeated key overwrites the earlier
 * value, and the first bad argument ends the process.
 */
#include "launcher.h"
#include "launcher_msg.h"

#include "platform/plat_msgbox.h"

#include <cstdlib>
#include <cstring>

LaunchOptions launchOptions;
std::string authHost;
std::string commandLineAuthHost;

namespace {

// At most `most` bytes, cut before a character that wouldn't fit whole.
std::string cutUtf8(std::string_view s, size_t most)
{
    if (s.size() <= most)
        return std::string(s);
    // Steps back while the first byte left out is a continuation byte. With a limit of 255 and a
    // two-byte character at 254 and 255, end drops to 254 and the whole character goes.
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return std::string(s.substr(0, end));
}

} // namespace

bool CommandLineParser::Apply(std::string_view param)
{
    // Only the first '=' splits, so "params=a=b" stores "a=b".
    const size_t eq = param.find('=');
    if (eq == std::string_view::npos)
        return false;
    const std::string_view key = param.substr(0, eq);
    const std::string_view value = param.substr(eq + 1);
    if (key == "authserver")
        authHost = commandLineAuthHost = cutUtf8(value, 255);
    else if (key == "game")
        launchOptions.gameProgram = launcherWiden(value);
    else if (key == "params")
        launchOptions.gameParams = launcherWiden(value);
    else if (key != "path" && key != "data") // accepted; the client folder set-up decides both
        return false;
    return true;
}

void CommandLineParser::ParseParam(const char* param, bool, bool)
{
    if (Apply(param ? param : ""))
        return;
    const std::string text = std::string("Invalid parameter '") + (param ? param : "") + "' passed into Wendrop.";
    platMessageBox("Invalid Parameters", text.c_str(), PLAT_MB_OK | PLAT_MB_ICONWARNING);
    exit(0);
}

void CommandLineParser::ParseCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* param = argv[i];
        // Just one character is removed: "--game=x" leaves the key "-game", which is refused.
        const bool flag = *param == '-' || *param == '/';
        ParseParam(flag ? param + 1 : param, flag, i + 1 == argc);
    }
}
