#pragma once
// The voice interface the game holds (through Client::GetData) and the callbacks it implements.
// The slot order of both classes is fixed; operations answer with ApiReturnCode.
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ivc::api {

enum ApiReturnCode : int32_t {
    API_OK = 0,
    API_INTERNAL_ERROR = 1,
    API_SERVICES_UNAVAILABLE = 2,
    API_TYPE_NOT_REGISTERED = 3,
    API_ALREADY_REGISTERED = 4,
    API_FAILED = 5,
};

// 100-nanosecond units since 1970-01-01 UTC; the minimum means "no end".
using TimePoint = int64_t;
constexpr TimePoint kNoTime = std::numeric_limits<int64_t>::min();

// One channel the controller named, as the game receives it.
struct ChannelInfo {
    uint32_t refId = 0;
    std::string server, friendlyName, channelName, channelType;
};

struct BanStatus {
    int32_t banned = 0;
    int64_t unused0 = 0;
    TimePoint banUntil = kNoTime;
    std::string reason;
    int64_t unused1 = kNoTime, unused2 = kNoTime;
};

// Kinds: 1 output (playback), 2 input (capture), 0 none.
struct DeviceInfo {
    uint32_t id = 0;
    int32_t kind = 0;
    std::string name, uid;
};

using User = std::pair<uint32_t, std::string>;

class Client {
public:
    class CallbackInterface;

    // Slot 0. Does what shutdown has not done yet.
    virtual ~Client() = default;
    // Slot 1. Ends the controller link and every voice server; a second call does nothing.
    // No callback comes after it returns.
    virtual void shutdown() = 0;
    // Slot 2. Main thread. callback is not owned and must outlive the client.
    virtual ApiReturnCode registerPlayer(uint32_t playerId, std::string playerName, std::string controllerHost,
                                         std::vector<std::string> channelTypes, CallbackInterface* callback,
                                         bool exclusive) = 0;
    virtual BanStatus getBanStatus() = 0;
    virtual std::u16string reservedOperation4() = 0;
    virtual std::vector<DeviceInfo> getDevices(int32_t kind) = 0;
    virtual uint32_t getDeviceIdByName(int32_t kind, std::string name) = 0;
    virtual std::string getDeviceUidByName(int32_t kind, std::string name) = 0;
    virtual DeviceInfo getDeviceById(int32_t kind, uint32_t id) = 0;
    virtual DeviceInfo getDeviceByUid(int32_t kind, std::string uid) = 0;
    virtual ApiReturnCode setOutputDevice(uint32_t id) = 0;
    virtual ApiReturnCode setInputDevice(uint32_t id) = 0;
    virtual ApiReturnCode setAudioOption(uint32_t id, int32_t kind, int32_t option, int32_t value) = 0;
    virtual ApiReturnCode setDeviceProperty(uint32_t id, int32_t kind, int32_t property, double value) = 0;
    virtual ApiReturnCode reservedOperation14() = 0;
    virtual ApiReturnCode reservedOperation15() = 0;
    virtual ApiReturnCode reservedOperation16() = 0;
    virtual ApiReturnCode reservedOperation17(User user) = 0;
    virtual ApiReturnCode reservedOperation18(std::string text) = 0;
    virtual ApiReturnCode silenceChannelByType(std::string type, bool silence) = 0;
    virtual ApiReturnCode setSelfDeaf(bool deaf) = 0;
    virtual ApiReturnCode setUserLocalMute(uint32_t playerId, std::string name, bool mute) = 0;
    virtual ApiReturnCode setUsersLocalMute(std::set<User> users, bool mute) = 0;
    virtual ApiReturnCode setLocalMutedUsers(std::set<User> users) = 0;
    virtual ApiReturnCode setSelfMute(bool mute) = 0;
    virtual ApiReturnCode setTransmitChannel(std::string type, bool exclusive) = 0;
    virtual ApiReturnCode enableTransmit(bool on, std::string type) = 0;
    virtual uint32_t getChannelIdFromType(std::string type, std::string server) = 0;
    virtual uint32_t getChannelIdByFriendlyName(std::string friendlyName, std::string server) = 0;
    virtual uint32_t getChannelIdByChannelName(std::string channelName, std::string server) = 0;
    virtual std::vector<User> getUsers(std::string type) = 0;
    virtual std::vector<User> getTalkers(std::string type) = 0;
    virtual bool isVoiceReady() = 0;
};

// What the game implements. Slots 0 and 4 come on the voice client's controller thread with no
// voice lock held; slot 6 on the voice library's threads.
class Client::CallbackInterface {
public:
    virtual void OnChannelList(std::vector<ChannelInfo>& list) = 0;
    virtual void OnVoiceText(std::string text) = 0;
    virtual void OnVoiceEvent() = 0;
    virtual void OnVoiceTextList(std::string text, std::vector<std::string> list) = 0;
    virtual void OnBanStatus(BanStatus& status) = 0;
    virtual void Service() = 0;
    virtual bool GetListenerPosition(double position[3], double facing[3]) = 0;
    virtual ~CallbackInterface() = default;
};

// A new voice client; the game releases the one it held after this returns.
std::shared_ptr<Client> createVoiceClient();

} // namespace ivc::api
