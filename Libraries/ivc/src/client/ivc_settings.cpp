/*
 * Builds the voice settings from environment variables and keeps one copy for the process. Each
 * variable is handled by itself: an absent or empty one keeps its default without a word, and a
 * refused one is reported through dbgSettingRefused while loading goes on with the next. The copy
 * is filled under a lock by the first ivcSettings call, unless ivcSetSettings stored one before;
 * after that the environment isn't read again for it.
 */
#include "ivc/src/client/ivc_settings.h"

#include "core/dbg_setting.h"
#include "nurl/dms.h"
#include "platform/plat_secret.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>

namespace ivc::client {

namespace {
std::mutex g_lock;
std::optional<IvcSettings> g_settings;

// A whole decimal number in [lo, hi], or the fallback.
long number(const char* name, long fallback, long lo, long hi)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Text after the digits, as in "80x", leaves end on the x and is refused. A number too large
    // for long comes back from strtol as the type's limit, which lies outside every range asked
    // for here.
    if (*end || v < lo || v > hi) {
        const std::string expected = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        dbgSettingRefused(name, text, expected.c_str());
        return fallback;
    }
    return v;
}

std::string text(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
} // namespace

IvcSettings ivcSettingsFromEnvironment()
{
    IvcSettings s;
    // The range 1 to 65535 is what keeps the cast to uint16_t from cutting the value.
    s.voiceServerPort = uint16_t(number("VY7_VOICE_PORT", s.voiceServerPort, 1, 65535));
    s.adminAccount = text("VY7_VOICE_ADMIN", "");
    s.logLevel = text("VY7_VOICE_LOG_LEVEL", s.logLevel.c_str());
    static const char* const kLevels[] = {"trace", "debug", "info", "warn", "error", "off"};
    if (std::find(std::begin(kLevels), std::end(kLevels), s.logLevel) == std::end(kLevels)) {
        dbgSettingRefused("VY7_VOICE_LOG_LEVEL", s.logLevel.c_str(), "trace, debug, info, warn, error or off");
        s.logLevel = "trace";
    }
    s.controllerPort = uint16_t(number("VY7_VOICE_CONTROLLER_PORT", s.controllerPort, 1, 65535));
    s.recvTimeoutMs = int(number("VY7_VOICE_RECV_TIMEOUT_MS", s.recvTimeoutMs, 1, 600000));
    s.sendTimeoutMs = int(number("VY7_VOICE_SEND_TIMEOUT_MS", s.sendTimeoutMs, 1, 600000));
    s.pauseMs = int(number("VY7_VOICE_PAUSE_MS", s.pauseMs, 0, 600000));
    s.keepAliveTimeouts = int(number("VY7_VOICE_KEEPALIVE_TIMEOUTS", s.keepAliveTimeouts, 0, 1000000));
    const std::string path = text("VY7_VOICE_PASSWORD_FILE", "");
    if (!path.empty()) {
        std::string content;
        int r = platReadPrivateFile(path.c_str(), &content, 64, false);
        // Line ends go before the length is checked, so 12 characters and a newline pass; trailing
        // spaces stay and count.
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
            content.pop_back();
        // Only the path is named: never a byte of the content.
        if (r != PLAT_PRIVATE_OK)
            dbgSettingRefused("VY7_VOICE_PASSWORD_FILE", path.c_str(), platPrivateFileError(r));
        else if (content.size() != 12)
            dbgSettingRefused("VY7_VOICE_PASSWORD_FILE", path.c_str(), "a file of 12 characters");
        else
            s.password = content;
    }
    return s;
}

const IvcSettings& ivcSettings()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_settings)
        g_settings = ivcSettingsFromEnvironment();
    return *g_settings;
}

void ivcSetSettings(const IvcSettings& settings)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_settings = settings;
}

} // namespace ivc::client
