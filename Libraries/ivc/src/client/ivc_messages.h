#pragma once
// The controller link's messages: one FlatBuffers buffer per socket message, its root an
// envelope with the message type (slot 0: 1 ChannelList, 2 BanInfo, 3 Registration,
// 4 KeepAlive) and the message table (slot 1). The client writes Registration and KeepAlive and
// reads ChannelList and BanInfo.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ivc::client {

struct ControllerChannelInfo {
    uint32_t refId = 0;
    std::string server, friendlyName, channelName, channelType;
};

// By channelType, then channelName, as byte strings.
struct cci_compare {
    bool operator()(const ControllerChannelInfo& a, const ControllerChannelInfo& b) const;
};
using ChannelSet = std::set<ControllerChannelInfo, cci_compare>;

enum ControllerMessageType : uint8_t {
    CONTROLLER_NONE = 0,
    CONTROLLER_CHANNEL_LIST = 1,
    CONTROLLER_BAN_INFO = 2,
    CONTROLLER_REGISTRATION = 3,
    CONTROLLER_KEEP_ALIVE = 4,
};

// What a received body held. For a ChannelList: the entries in cci_compare order (a repeated
// type and name keeps the first) and the vector's length; for a BanInfo: reason and seconds.
struct ControllerMessage {
    uint8_t type = CONTROLLER_NONE;
    ChannelSet channels;
    size_t listedCount = 0;
    std::string reason;
    int64_t banSeconds = 0;
};

// Finished buffers, no identifier, no size prefix. A player id of 0 is not written.
std::vector<uint8_t> ivcWriteRegistration(uint32_t playerId, const std::string& playerName);
std::vector<uint8_t> ivcWriteKeepAlive(uint32_t playerId);

// Verifies the body before reading it: false for a body that is not a well-formed buffer of
// the schema (out then untouched). Absent strings read as empty, absent numbers as 0.
bool ivcReadControllerBody(const uint8_t* body, size_t size, ControllerMessage* out);

} // namespace ivc::client
