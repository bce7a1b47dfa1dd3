/*
 * A test fills the public tables and flags, lets the code that talks to the client run, then reads
 * back what happened. Four setters (self deafen, self mute, transmit channel, transmit on or off)
 * leave a line in calls through note(), in the order they arrive. Queries look up their table and
 * leave no line there. The remaining operations answer success, zero or an empty value and leave
 * no trace.
 */
#pragma once
// A voice client for the HUD's voice panel and keys: it records the calls that change something
// and answers talkers, channels, devices, readiness and the ban status from its tables.
#include "ivc/src/client/ivc_api.h"

#include <map>
#include <string>
#include <vector>

namespace hud_test {

using ivc::api::API_FAILED;
using ivc::api::API_OK;
using ivc::api::ApiReturnCode;
using ivc::api::DeviceInfo;
using ivc::api::User;

class RecordingVoice : public ivc::api::Client {
public:
    // Each entry is the method name and its arguments in signature order, parted by single spaces,
    // with bools as 0 or 1: enableTransmit(true, "x") gives "enableTransmit 1 x". An empty type
    // leaves its space behind, so enableTransmit(true, "") gives "enableTransmit 1 " with a
    // trailing blank, which an exact comparison must include.
    std::vector<std::string> calls;
    std::map<std::string, std::vector<User>> talkers; // by channel type ("" proximity)
    std::map<std::string, uint32_t> channels;         // type -> channel id
    std::map<int32_t, std::vector<DeviceInfo>> devices; // by kind: 1 output, 2 input
    ivc::api::BanStatus ban;
    bool ready = true;
    // Only setTransmitChannel gives this answer; set it to a failure to exercise a refused
    // channel.
    ApiReturnCode transmitAnswer = API_OK;
    int talkerQueries = 0;

    void shutdown() override {}
    // The callback pointer is dropped, so registering leads to no callback and leaves ready as the
    // test set it.
    ApiReturnCode registerPlayer(uint32_t, std::string, std::string, std::vector<std::string>, CallbackInterface*,
                                 bool) override
    {
        return API_OK;
    }
    ivc::api::BanStatus getBanStatus() override { return ban; }
    std::u16string reservedOperation4() override { return {}; }
    std::vector<DeviceInfo> getDevices(int32_t kind) override
    {
        // find() rather than operator[], so asking for an unlisted kind adds no empty entry to the
        // test's table.
        const auto it = devices.find(kind);
        return it == devices.end() ? std::vector<DeviceInfo>{} : it->second;
    }
    uint32_t getDeviceIdByName(int32_t, std::string) override { return 0; }
    std::string getDeviceUidByName(int32_t, std::string) override { return {}; }
    DeviceInfo getDeviceById(int32_t, uint32_t) override { return {}; }
    DeviceInfo getDeviceByUid(int32_t, std::string) override { return {}; }
    ApiReturnCode setOutputDevice(uint32_t) override { return API_OK; }
    ApiReturnCode setInputDevice(uint32_t) override { return API_OK; }
    ApiReturnCode setAudioOption(uint32_t, int32_t, int32_t, int32_t) override { return API_OK; }
    ApiReturnCode setDeviceProperty(uint32_t, int32_t, int32_t, double) override { return API_OK; }
    ApiReturnCode reservedOperation14() override { return API_OK; }
    ApiReturnCode reservedOperation15() override { return API_OK; }
    ApiReturnCode reservedOperation16() override { return API_OK; }
    ApiReturnCode reservedOperation17(User) override { return API_OK; }
    ApiReturnCode reservedOperation18(std::string) override { return API_OK; }
    ApiReturnCode silenceChannelByType(std::string, bool) override { return API_OK; }
    ApiReturnCode setSelfDeaf(bool deaf) override { return note("setSelfDeaf " + std::to_string(int(deaf))); }
    ApiReturnCode setUserLocalMute(uint32_t, std::string, bool) override { return API_OK; }
    ApiReturnCode setUsersLocalMute(std::set<User>, bool) override { return API_OK; }
    ApiReturnCode setLocalMutedUsers(std::set<User>) override { return API_OK; }
    ApiReturnCode setSelfMute(bool mute) override { return note("setSelfMute " + std::to_string(int(mute))); }
    ApiReturnCode setTransmitChannel(std::string type, bool exclusive) override
    {
        // Logged before answering, so a refused attempt still shows in calls.
        note("setTransmitChannel " + type + " " + std::to_string(int(exclusive)));
        return transmitAnswer;
    }
    ApiReturnCode enableTransmit(bool on, std::string type) override
    {
        return note("enableTransmit " + std::to_string(int(on)) + " " + type);
    }
    // An unlisted type answers 0, the same as an entry holding 0; the second argument plays no
    // part.
    uint32_t getChannelIdFromType(std::string type, std::string) override
    {
        const auto it = channels.find(type);
        return it == channels.end() ? 0 : it->second;
    }
    uint32_t getChannelIdByFriendlyName(std::string, std::string) override { return 0; }
    uint32_t getChannelIdByChannelName(std::string, std::string) override { return 0; }
    std::vector<User> getUsers(std::string) override { return {}; }
    std::vector<User> getTalkers(std::string type) override
    {
        // Counted before the lookup, so queries for a type without talkers count too.
        ++talkerQueries;
        const auto it = talkers.find(type);
        return it == talkers.end() ? std::vector<User>{} : it->second;
    }
    bool isVoiceReady() override { return ready; }

    ApiReturnCode note(const std::string& call)
    {
        calls.push_back(call);
        return API_OK;
    }
};

} // namespace hud_test
