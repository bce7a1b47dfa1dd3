#pragma once
// The control messages by type number: a message's type is its position in "Zuzodu.proto", the
// 2-byte type of its control frame. A frame of type VoiceTunnel carries a voice packet as it
// stands, never an encoded VoiceTunnel message.
#include <cstdint>
#include <memory>

#include "Zuzodu.pb.h"

namespace zuzodu {

enum class MessageType : uint16_t {
    Version = 0,
    VoiceTunnel = 1,
    Authenticate = 2,
    Ping = 3,
    Reject = 4,
    SessionReady = 5,
    ChannelDelete = 6,
    ChannelUpdate = 7,
    UserDelete = 8,
    UserUpdate = 9,
    BanTable = 10,
    ChatText = 11,
    AccessRefused = 12,
    ACL = 13,
    UserLookup = 14,
    CipherSync = 15,
    MenuActionChange = 16,
    MenuAction = 17,
    AccountList = 18,
    SpeechTarget = 19,
    AccessQuery = 20,
    CodecChoice = 21,
    PeerStats = 22,
    DataRequest = 23,
    ServerLimits = 24,
    ServerAdvice = 25,
};

constexpr uint16_t kMessageTypeCount = 26;

// An empty message of the class the type names; null for a number past the schema.
std::unique_ptr<google::protobuf::Message> newMessage(uint16_t type);
// The class's name ("Version", ...), or "unknown".
const char* messageName(uint16_t type);

// Parses a received payload into the type's class: false (and null) when the type is unknown,
// the bytes are malformed or a required field is missing, also inside a nested message. Unknown
// fields are dropped when `discardUnknown` is set, as the voice interface reads its messages.
std::unique_ptr<google::protobuf::Message> parseMessage(uint16_t type, const void* data, int length,
                                                        bool discardUnknown);

} // namespace zuzodu
