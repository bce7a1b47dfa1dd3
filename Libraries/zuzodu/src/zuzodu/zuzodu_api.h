#pragma once
// The voice library façade as the voice client uses it: the process's voice runtime (context,
// settings, audio), one server instance per voice server under a small id, the per-server
// operations, and the position source that the built-in positional plugin reads.
//
// Threads: the owner's threads call it (the voice client's controller thread and the game thread);
// the façade lock guards only the server table and is never held across a network wait or a join.
// The first façade of the process builds the runtime; every façade made while another lives shares
// it, and the last one's destroy tears it down.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zuzodu {
class ServerLink;
}

namespace zuzodu::api {

class ServerInstance;
struct LocalMuteSet;
struct DeviceList;

// One device of the façade's device list.
struct DeviceEntry {
    int id = 0;   // position in the list as last built, from 1, capture devices first
    int kind = 0; // 1 capture, 2 playback
    std::string name;
    std::string uid; // the back end's identifier as text
};

class Client {
public:
    class PositionalInterface {
    public:
        // Position, front and top in the voice library's axes (second component up).
        virtual bool getPositionalData(bool& available, float position[3], float front[3], float top[3]) = 0;
        virtual ~PositionalInterface() = default;
    };

    Client();
    // Runs destroy when the owner did not.
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Makes the application object when the process has none; it is kept to exit.
    static void createApplication();
    // Runs the application object's pending events (the game calls it once a frame, on the thread
    // that made it); nothing without one.
    static void pumpEvents();
    // The voice servers' administrator account (exact, whole name); empty: none.
    static void setAdministratorAccount(const std::string& name);

    // Connects a voice server and waits for its synchronisation (10 s at most); the new id, or 0
    // when its connection could not be started or the waits were ended. The id stays in the table
    // either way, until removeServer or destroy.
    int addServer(
        const std::string& host, int port, const std::string& userName, const std::string& password, bool exclusive);
    void removeServer(int serverId);
    // Every per-server operation answers false for an id not in the table, with no effect.
    bool isServerReady(int serverId);
    bool joinChannel(int serverId, int channelId, bool exclusive);
    bool listenChannel(int serverId, int channelId, bool on);
    // Push-to-talk on one server: channel 0 or the joined one talks there, another whispers.
    bool enableTransmit(int serverId, bool on, int channelId);
    // Runs `call` on the id's instance when the table holds it (copied under the façade lock,
    // called without it).
    void forServer(int serverId, std::function<void(ServerInstance*)> call);
    // Ends every wait in progress or to come (addServer answers 0): the owner is shutting down.
    void endWaits();
    // Stops every server of this façade (in ascending id); the last façade also stops audio and
    // tears the runtime down. Once only; later calls do nothing.
    void destroy();
    // 0 when no other façade existed when this one was made.
    int ordinal() const { return ordinal_; }

    // Rebuilds the device list from every capture, then every playback back end, and returns its
    // entries of that kind (0: all).
    std::vector<DeviceEntry> getDevices(int kind);
    // Restarts capture (or playback) on the first offered device of the entry's name; false for an
    // id not in the list (built first when empty) and, with that direction left stopped, for a
    // name no back end offers any more.
    bool selectDevice(int id);
    // A capture entry sets the microphone amplification, a playback entry the volume; false for an
    // id not in the current list or a volume that is not finite, with nothing changed.
    bool setDeviceVolume(int id, float volume);

    // Users and talkers of every server, in ascending server id; channel 0 means every channel.
    std::vector<std::string> getUsers(int channelId);
    std::vector<std::string> getTalkers(int channelId);
    // Mutes or unmutes the first active user of that name on every server; false when no server has
    // one (nothing remembered then).
    bool setUserLocalMute(const std::string& name, bool mute);
    // Exactly these users are muted, now and when they join later.
    void setLocalMuted(const std::set<std::string>& names);
    // 0 continuous, 1 voice activity, 2 push-to-talk; another value changes nothing.
    void setTransmitMode(int mode);
    // 0 none, 1 local loopback, 2 server loopback; another value changes nothing.
    void setLoopMode(int mode);
    bool setSelfDeaf(bool deaf);
    bool setSelfMute(bool mute);
    void updateSelfAll();

    // Tests: the id's current link (null when none).
    std::shared_ptr<ServerLink> linkOf(int serverId);
    std::shared_ptr<ServerInstance> instanceOf(int serverId);
    std::set<std::string> localMutedNames() const;

    // A recording façade for the voice client's own tests: while `recording` is set, façades made
    // then connect nothing and build no runtime; they record their calls and answer from here.
    // Process-wide.
    struct Record {
        std::mutex lock;
        bool recording = false;
        std::vector<std::string> calls; // "add host port user exclusive", "remove 1", "join 1 7 1", ...
        std::set<std::string> failingHosts;
        int addWaitMs = 0;
        std::set<uint32_t> refusedChannels; // join, listen and transmit answer false for these
        int nextId = 1;
        // Ids handed out are ready unless listed here.
        std::set<int> unreadyServers;
        // (channel, voice user name) pairs that getUsers and getTalkers answer from.
        std::vector<std::pair<int, std::string>> users, talkers;
        // Names setUserLocalMute finds.
        std::set<std::string> activeUsers;
        std::vector<DeviceEntry> devices;
    };
    static Record& record();
    static std::vector<std::string> takeCalls();

private:
    void note(const std::string& call);
    int recordedAdd(const std::string& host, int port, const std::string& userName, bool exclusive);
    std::vector<std::string> recordedUsers(bool talkers, int channelId);
    std::vector<std::shared_ptr<ServerInstance>> instancesInOrder();
    void buildDevices();

    const bool recording_;
    int ordinal_ = 0;
    bool usesRuntime_ = false;
    bool destroyed_ = false;
    mutable std::mutex serversLock_; // the façade lock
    std::map<int, std::shared_ptr<ServerInstance>> servers_;
    int nextServerId_ = 1;
    std::shared_ptr<LocalMuteSet> localMuted_;
    std::mutex waitLock_;
    std::condition_variable waitWake_;
    bool waitsEnded_ = false;
    std::mutex devicesLock_; // a leaf: copied out before any engine restart
    std::unique_ptr<DeviceList> devices_;
};

// The standalone voice server: with VY7_VOICE_SERVER set ("host:port"), makes one façade and
// connects that server as the given user; false (and nothing made) on a malformed one. Without
// it, VY7_VOICE_NULL_AUDIO alone makes the façade (audio on the null devices, no server) and
// answers true; neither: false, nothing made. Stopped by stopStandaloneServer.
bool startStandaloneServer(const std::string& userName, const std::string& password);
void stopStandaloneServer();

// The plugin's position source: the latest client still registered. An unregistration waits for
// a read in progress and none follows it: zuzoduReadPosition shares the registry's lock;
// zuzoduReadPositionInFetch takes none and may only be called under a plugin manager's data lock,
// which an unregistration waits for (Plugins::waitForFetchesInProgress).
void zuzoduSetPositionSource(Client::PositionalInterface* source);
void zuzoduClearPositionSource(Client::PositionalInterface* source);
bool zuzoduReadPosition(bool& available, float position[3], float front[3], float top[3]);
bool zuzoduReadPositionInFetch(bool& available, float position[3], float front[3], float top[3]);

} // namespace zuzodu::api
