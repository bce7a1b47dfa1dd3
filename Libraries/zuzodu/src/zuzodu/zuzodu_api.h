#pragma once
// The voice library façade as the voice client uses it, and the position source that the
// built-in positional plugin reads.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zuzodu {
class ServerLink;
}

namespace zuzodu::api {

// stand-in: the voice library façade and its server instances replace this recording façade.
class Client {
public:
    class PositionalInterface {
    public:
        // Position, front and top in the voice library's axes (second component up).
        virtual bool getPositionalData(bool& available, float position[3], float front[3], float top[3]) = 0;
        virtual ~PositionalInterface() = default;
    };

    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Makes the application object when the process has none.
    static void createApplication();
    // Runs the application object's pending events (the game calls it once a frame, on the
    // thread that made it); nothing without one.
    static void pumpEvents();

    // Connects a voice server and waits for it; the server id, 0 when none could be started.
    int addServer(const std::string& host, uint16_t port, const std::string& userName, const std::string& password,
                  bool exclusive);
    void removeServer(int serverId);
    bool joinChannel(int serverId, uint32_t channelId, bool exclusive);
    bool listenChannel(int serverId, uint32_t channelId, bool on);
    // Ends every wait in progress or to come (addServer answers 0): the owner is shutting down.
    void endWaits();
    void destroy();
    // 0 when no other façade existed when this one was made.
    int ordinal() const { return ordinal_; }

    // Recording and control for tests, process-wide.
    struct Record {
        std::mutex lock;
        std::vector<std::string> calls; // "add host port user exclusive", "remove 1", "join 1 7 1", ...
        std::set<std::string> failingHosts;
        int addWaitMs = 0;
        std::set<uint32_t> refusedChannels; // join and listen answer false for these
        int nextId = 1;
        // Servers added while this is set get a real server link (the voice runtime is built
        // for them): the standalone voice server path sets it. Otherwise only recorded.
        bool live = false;
    };
    static Record& record();
    static std::vector<std::string> takeCalls();

    // The live instance's link (null when none or recorded only): tests look at it.
    std::shared_ptr<ServerLink> linkOf(int serverId);

private:
    struct Live;
    void stopLive();
    std::unique_ptr<Live> live_;
    int ordinal_ = 0;
    std::mutex waitLock_;
    std::condition_variable waitWake_;
    bool waitsEnded_ = false;
};

// The standalone voice server: with VY7_VOICE_SERVER set ("host:port"), makes one live façade
// and connects that server as the given user; false (and nothing made) without the variable
// or on a malformed one. Stopped by stopStandaloneServer (the link asked to end and joined).
bool startStandaloneServer(const std::string& userName, const std::string& password);
void stopStandaloneServer();

// The plugin's position source: the latest client still registered. Reads and unregistration
// share one lock, so an unregistration waits for a read in progress and none follows it.
void zuzoduSetPositionSource(Client::PositionalInterface* source);
void zuzoduClearPositionSource(Client::PositionalInterface* source);
bool zuzoduReadPosition(bool& available, float position[3], float front[3], float top[3]);

} // namespace zuzodu::api
