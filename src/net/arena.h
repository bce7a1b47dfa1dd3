#pragma once
// The arena web service: a Steam session ticket exchanged for a game host, its port and a
// one-time password (and the sign-up and e-mail requests). Blocking; main thread.
#include <cstdint>
#include <string>

struct ArenaReply {
    int32_t result = 6;      // 0 success; 1..14 the service's codes; 6 every local failure
    std::string contextId;   // the service's request id, or a made-up id naming the failure
    uint32_t arenaId = 0;    // login only, 0 unless it succeeded
    uint32_t oneTimePassword = 0;
    uint32_t serverAddress = 0;
    uint32_t serverPort = 0;
};

ArenaReply arenaRequestLogin(const uint8_t* ticket, int ticketLength, uint32_t arenaId);
ArenaReply arenaRequestSignup(const uint8_t* ticket, int ticketLength, const std::string& callsign,
                              const std::string& email);
ArenaReply arenaRequestEmail(const uint8_t* ticket, int ticketLength, const std::string& email);
// The interface's Steam login asks the service through these: login, signup, e-mail confirmation.
ArenaReply arenaWebLogin(const uint8_t* ticket, int ticketLength, uint32_t arenaId);
ArenaReply arenaWebSignup(const uint8_t* ticket, int ticketLength, const std::string& callsign,
                          const std::string& email);
ArenaReply arenaWebConfirmEmail(const uint8_t* ticket, int ticketLength, const std::string& email);
// POSTs body (a JSON object text) to arenaUrl(path) and decodes the reply. Failures are
// logged with the URL and status only: the reply body holds the one-time password.
ArenaReply arenaPost(const std::string& path, const std::string& body, bool arenaDataExpected);
struct HttpResponse;
// Decodes a completed exchange (status, headers with lower-case names, body) for url.
ArenaReply arenaDecodeReply(const HttpResponse& response, const std::string& url, bool arenaDataExpected);
// The "authrelayurl" switch followed by path when it is set, else the relay base, "/v2/", path.
std::string arenaUrl(const std::string& path);
// Lower-case hexadecimal, high nibble first.
std::string arenaTicketHex(const uint8_t* bytes, int length);
std::string arenaFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The built-in relay base URL (a setting; no trailing "/").
void arenaSetRelayBase(const std::string& base);
const std::string& arenaRelayBase();
