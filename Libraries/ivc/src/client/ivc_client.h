#pragma once
// The voice client: the game's voice interface over one link to the voice controller and one
// record per voice server the controller names.
//
// Threads: the game's thread calls the interface; registerPlayer starts the controller thread,
// which receives lists and bans and runs every channel-list pass; each record has an idle
// thread. A pass holds the client mutex only while it plans and touches records, never across
// a façade call that waits, a record's stop or a callback into the game.
#include "ivc/src/client/ivc_api.h"
#include "ivc/src/client/ivc_messages.h"
#include "ivc/src/client/ivc_settings.h"
#include "zuzodu/src/zuzodu/zuzodu_api.h"

#include <nng/nng.h>
#include <nng/protocol/pair1/pair.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ivc::client {

// What a record asks its owner about channel types.
class ChannelMasterInterface {
public:
    virtual bool isChannelTypeSilenced(const ControllerChannelInfo& channel) = 0;
    virtual ~ChannelMasterInterface() = default;
};

// One voice server in use: its active channels, the channel the player sits in and those
// listened to. Fields are read and written under the owner's client mutex; a hold passed in is
// released around the façade calls that wait.
class SlaveInfo {
public:
    SlaveInfo(ChannelMasterInterface& owner, std::string host, std::vector<std::string> channelTypes, bool exclusive);
    ~SlaveInfo();
    SlaveInfo(const SlaveInfo&) = delete;
    SlaveInfo& operator=(const SlaveInfo&) = delete;

    void setActiveChannels(ChannelSet incoming, zuzodu::api::Client& facade, std::unique_lock<std::mutex>* hold = nullptr);
    void joinChannel(uint32_t channel, zuzodu::api::Client& facade, std::unique_lock<std::mutex>* hold = nullptr);
    // The channel to sit in: the preferred type's first channel, else the first registered
    // type's in the game's order; 0 for none. Silenced types are passed over.
    uint32_t choosePreferredChannel();
    uint32_t channelIdOfType(const std::string& type) const;
    // Ends the idle thread; returns at once.
    void stop();

    std::string host;
    std::thread idleThread;
    int32_t serverId = 0;
    uint32_t currentChannel = 0;
    std::string preferredType;
    bool exclusive = false;
    ChannelSet channels;
    ChannelMasterInterface& owner;
    std::vector<std::string> channelTypes;
    std::atomic<bool> stopFlag{false};

private:
    std::mutex idleLock_;
    std::condition_variable idleWake_;
};

class Client : public ivc::api::Client,
                     public zuzodu::api::Client::PositionalInterface,
                     public ChannelMasterInterface {
public:
    Client();
    ~Client() override;

    void shutdown() override;
    api::ApiReturnCode registerPlayer(uint32_t playerId, std::string playerName, std::string controllerHost,
                                      std::vector<std::string> channelTypes, CallbackInterface* callback,
                                      bool exclusive) override;
    api::BanStatus getBanStatus() override;
    std::u16string reservedOperation4() override;
    std::vector<api::DeviceInfo> getDevices(int32_t kind) override;
    uint32_t getDeviceIdByName(int32_t kind, std::string name) override;
    std::string getDeviceUidByName(int32_t kind, std::string name) override;
    api::DeviceInfo getDeviceById(int32_t kind, uint32_t id) override;
    api::DeviceInfo getDeviceByUid(int32_t kind, std::string uid) override;
    api::ApiReturnCode setOutputDevice(uint32_t id) override;
    api::ApiReturnCode setInputDevice(uint32_t id) override;
    api::ApiReturnCode setAudioOption(uint32_t id, int32_t kind, int32_t option, int32_t value) override;
    api::ApiReturnCode setDeviceProperty(uint32_t id, int32_t kind, int32_t property, double value) override;
    api::ApiReturnCode reservedOperation14() override;
    api::ApiReturnCode reservedOperation15() override;
    api::ApiReturnCode reservedOperation16() override;
    api::ApiReturnCode reservedOperation17(api::User user) override;
    api::ApiReturnCode reservedOperation18(std::string text) override;
    api::ApiReturnCode silenceChannelByType(std::string type, bool silence) override;
    api::ApiReturnCode setSelfDeaf(bool deaf) override;
    api::ApiReturnCode setUserLocalMute(uint32_t playerId, std::string name, bool mute) override;
    api::ApiReturnCode setUsersLocalMute(std::set<api::User> users, bool mute) override;
    api::ApiReturnCode setLocalMutedUsers(std::set<api::User> users) override;
    api::ApiReturnCode setSelfMute(bool mute) override;
    api::ApiReturnCode setTransmitChannel(std::string type, bool exclusive) override;
    api::ApiReturnCode enableTransmit(bool on, std::string type) override;
    uint32_t getChannelIdFromType(std::string type, std::string server) override;
    uint32_t getChannelIdByFriendlyName(std::string friendlyName, std::string server) override;
    uint32_t getChannelIdByChannelName(std::string channelName, std::string server) override;
    std::vector<api::User> getUsers(std::string type) override;
    std::vector<api::User> getTalkers(std::string type) override;
    bool isVoiceReady() override;

    // The position source: the game's listener position in the voice library's axes.
    bool getPositionalData(bool& available, float position[3], float front[3], float top[3]) override;
    // No lock: its askers hold the client mutex.
    bool isChannelTypeSilenced(const ControllerChannelInfo& channel) override;

    // The messaging library's pipe events: only the process-wide link-up flag.
    static void g_pipe_callback(nng_pipe pipe, nng_pipe_ev event, void* unused);
    // Controller thread.
    void fromControllerUnsolicited();
    void sendRegistration();
    void sendKeepAlive();
    // Replaces the stored list and applies it; controller thread.
    void processChannelList(ChannelSet list);
    void processChannelListLocal();
    // Applies one received body (a list, a ban, or something logged and dropped).
    void handleControllerBody(const uint8_t* body, size_t size);

    std::string voiceUserName() const;
    static std::string voiceUserName(const std::string& name, uint32_t id);
    // A voice user name back as (player id, name): the name before the first "_", the id read as
    // atoi reads the text after it (to the next "_"); nothing for an empty name.
    static std::optional<api::User> parseVoiceUserName(const std::string& voiceName);

    // For tests: the records' state, read under the client mutex.
    template <typename F> void inspect(F&& f)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        f(servers_);
    }
    std::map<std::string, bool> transmittingTypes()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return transmittingTypes_;
    }
    // For tests: passes run so far on the controller thread at a request.
    int requestedPasses() const { return requestedPasses_; }

protected:
    // The controller thread's receive; tests put other failures of the library in its place.
    virtual int receive(nng_msg** msg);

private:
    // Under the client mutex.
    bool voiceReadyLocked();
    bool typeAvailable(const std::string& type) const;
    bool sendTransmit(bool on, const std::string& type);
    std::vector<api::User> usersOf(const std::string& type, bool talkers);
    // The record of a server string: the first by host when empty; null when none.
    SlaveInfo* recordOf(const std::string& server);
    void muteUser(const std::string& voiceName, bool mute);
    // Asks the controller thread for a channel-list pass (requests coalesce); nothing without one.
    void requestPass();
    // Runs the pass asked for, if any; controller thread.
    void runRequestedPass();

    void stopServers(std::set<std::string> hosts, std::unique_lock<std::mutex>& hold);
    // Waits ms or until the stop; false when stopping.
    bool pause(int ms);
    int makeMessage(const std::vector<uint8_t>& body, nng_msg** msg);
    // Sends through the send operation within the send time-out; on failure msg is still ours.
    int sendMessage(nng_msg* msg);
    // Frees the operations and closes the socket (and with it the dialer).
    void closeLink();

    std::mutex mutex_;
    std::atomic<CallbackInterface*> callback_{nullptr};
    nng_socket socket_ = NNG_SOCKET_INITIALIZER;
    nng_dialer dialer_ = NNG_DIALER_INITIALIZER;
    // The controller thread's receive and send: operations shutdown can end without closing the
    // socket under them.
    nng_aio* recvAio_ = nullptr;
    nng_aio* sendAio_ = nullptr;
    // Written by the controller thread, read by the interface's readiness test.
    std::atomic<bool> linkSeenUp_{false};
    // Under stopLock_: a pass asked for, and whether the controller thread takes requests.
    bool passRequested_ = false;
    bool controllerRunning_ = false;
    std::atomic<int> requestedPasses_{0};
    // One pass at a time, whichever thread runs it; outer to the client mutex.
    std::mutex passMutex_;
    std::atomic<bool> stop_{false};
    std::thread controller_;
    std::map<std::string, std::unique_ptr<SlaveInfo>> servers_;
    std::map<std::string, bool> silencedTypes_;
    std::map<std::string, bool> transmittingTypes_;
    bool registered_ = false;
    uint32_t playerId_ = 0;
    std::string playerName_;
    std::string transmitType_;
    bool exclusive_ = false;
    ChannelSet channelList_;
    bool blocked_ = false;
    std::string banReason_;
    api::TimePoint banEnd_ = api::kNoTime;
    zuzodu::api::Client facade_;
    std::vector<std::string> channelTypes_;

    const IvcSettings settings_;
    bool socketOpen_ = false;
    bool shutDown_ = false;
    std::mutex stopLock_;
    std::condition_variable stopWake_;
};

// The built-in positional plugin's description and short name.
inline constexpr char16_t kPluginDescription[] = u"Morv Zireza";
inline constexpr char16_t kPluginShortName[] = u"vy7ol";

// ban end = now + seconds x 10,000,000, saturating at the type's limits.
api::TimePoint ivcBanEnd(api::TimePoint now, int64_t seconds);

// "%Y-%m-%d %X" in local time of a tick count (the ban line's end), whole seconds rounded down.
std::string localTime(api::TimePoint ticks);

} // namespace ivc::client
