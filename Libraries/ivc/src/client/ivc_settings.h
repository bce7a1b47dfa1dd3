#pragma once
// Voice settings of ours, read once from the environment (README "Voice settings").
#include <cstdint>
#include <string>

namespace ivc::client {

struct IvcSettings {
    uint16_t voiceServerPort = 56214;
    // The 12-character login password of every voice server; empty when its file is missing or
    // unsafe (the servers then refuse the login). Never logged.
    std::string password;
    std::string adminAccount;
    std::string logLevel = "trace";
    // Controller link: port and times in milliseconds; the keep-alive goes after more than
    // keepAliveTimeouts counted receive time-outs.
    uint16_t controllerPort = 56213;
    int recvTimeoutMs = 1000;
    int sendTimeoutMs = 10000;
    int pauseMs = 15000;
    int keepAliveTimeouts = 240;
};

// The process's settings: read from the environment on first use unless a test set them.
const IvcSettings& ivcSettings();
void ivcSetSettings(const IvcSettings& settings);
IvcSettings ivcSettingsFromEnvironment();

} // namespace ivc::client
