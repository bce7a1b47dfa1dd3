#pragma once
// Client of the authentication server: log in, list and join arenas, answer the server's
// application check (AppVerify) and take its launch decision (AppLaunch).
//
// One AuthConnection per process. Everything runs on the main thread: the receivers run inside
// nurlPoll. The interface's script object owns the connection, reads its status after each
// poll (authTakeStatus) and raises the matching script event.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Message class of the authentication protocol, and the launcher's system report class.
constexpr int AUTH_CLASS = 250;
constexpr int AUTH_LAUNCHER_CLASS = 199;
constexpr uint16_t AUTH_DEFAULT_PORT = 27015;

// Status events; they match the script handlers OnError, OnConnect, OnLogin, OnArenaUpdate
// and OnArenaJoin.
enum : int {
    AUTH_EVENT_NONE = 0,
    AUTH_EVENT_ERROR = 1,
    AUTH_EVENT_CONNECT = 2,
    AUTH_EVENT_LOGIN = 3,
    AUTH_EVENT_ARENA_UPDATE = 4,
    AUTH_EVENT_ARENA_JOIN = 5,
};

struct AuthStatus {
    int event = AUTH_EVENT_NONE;
    std::string key;        // localisation key, e.g. "authconn.complete"
    std::u16string detail;  // error code, rejected character code or host name
    std::string url;        // AppLaunch update location (https only)
    std::string ftp;        // AppLaunch second text
};

struct AuthArena {
    std::string name;
    uint8_t id = 0;
    int8_t state = 0;   // 0 open, 1..7 restrictions, >= 8 maintenance, < 0 not available
    uint8_t load = 0;   // percent
    uint8_t flags = 0;  // flags and values A, B: the first 15 arenas only
    uint32_t valueA = 0;
    uint32_t valueB = 0;
};

struct AuthLoginRequest {
    std::string userName;
    std::string digest;  // 32 lower-case hexadecimal digits (the client's login record)
};

// Game-server address of a launch: host-order IPv4 address, port, one-time password.
using AuthLaunchHandler = std::function<void(uint32_t address, uint16_t port, uint32_t oneTimePassword)>;

class AuthConnection {
public:
    // Resolves host and connects to it on port (27015 by default). Throws std::runtime_error
    // "authconn.error.init.multipleconnections" while another connection exists. A failed
    // resolve or connect leaves an object with an error status that is not the process's
    // connection. The launch handler receives AppLaunch's game server (the game client passes
    // cmdSetServerAddress).
    explicit AuthConnection(const char* host, uint16_t port = AUTH_DEFAULT_PORT, AuthLaunchHandler onLaunch = {});
    ~AuthConnection();
    AuthConnection(const AuthConnection&) = delete;
    AuthConnection& operator=(const AuthConnection&) = delete;

    // Closes the endpoint, forgets the arenas and the status; the process may then make another.
    void authClose();
    bool authIsConnected() const { return m_endpoint >= 0; }
    bool authIsLoggedIn() const { return m_connected && m_loggedIn && m_endpoint >= 0; }
    // Checks the name (2..16 characters of "0".."9" and "A".."z") and sends the login.
    void authSendLogin(const AuthLoginRequest& request);
    void authPollArenas();
    void authJoinArena(int32_t arenaId);

    const AuthStatus& status() const { return m_status; }
    // Returns the status and clears it to event 0 with empty texts.
    AuthStatus authTakeStatus();
    const std::vector<AuthArena>& arenas() const { return m_arenas; }
    const std::string& userName() const { return m_userName; }
    int errorCode() const { return m_errorCode; }
    int endpoint() const { return m_endpoint; }

private:
    friend struct AuthAccess;
    void setStatus(int event, const char* key, const std::u16string& detail = {});

    bool m_connected = false;
    bool m_loggedIn = false;
    int m_endpoint = -1;
    int m_pendingEndpoint = -1;  // the endpoint while it opens, so that a close can reach it
    int m_errorCode = 0;
    std::string m_userName;
    char m_digest[65] = {};
    AuthStatus m_status;
    std::vector<AuthArena> m_arenas;
    AuthLaunchHandler m_onLaunch;
};

// Registers the class-250 callbacks once per process (the constructor calls it); a failed
// registration stops the program with "network error".
void authInstallCallbacks();
