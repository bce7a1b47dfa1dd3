/*
 * Maps the numeric type of a control message to its protobuf class, its name and a parsed object.
 * parseMessage relies on newMessage to choose the class and then fills the object from the
 * payload. No state is kept between calls apart from a constant name table, so the functions can
 * run on several threads at once.
 */
#include "zuzodu/src/zuzodu/zuzodu_messages.h"

namespace zuzodu {

// The caller owns the new, empty message. A type without a case gives null, which parseMessage
// passes on as a failure. A new message type needs a case here as well as an entry in the name
// table.
std::unique_ptr<google::protobuf::Message> newMessage(uint16_t type)
{
    switch (MessageType(type)) {
    case MessageType::Version:
        return std::make_unique<ZuzoduProto::Version>();
    case MessageType::VoiceTunnel:
        return std::make_unique<ZuzoduProto::VoiceTunnel>();
    case MessageType::Authenticate:
        return std::make_unique<ZuzoduProto::Authenticate>();
    case MessageType::Ping:
        return std::make_unique<ZuzoduProto::Ping>();
    case MessageType::Reject:
        return std::make_unique<ZuzoduProto::Reject>();
    case MessageType::SessionReady:
        return std::make_unique<ZuzoduProto::SessionReady>();
    case MessageType::ChannelDelete:
        return std::make_unique<ZuzoduProto::ChannelDelete>();
    case MessageType::ChannelUpdate:
        return std::make_unique<ZuzoduProto::ChannelUpdate>();
    case MessageType::UserDelete:
        return std::make_unique<ZuzoduProto::UserDelete>();
    case MessageType::UserUpdate:
        return std::make_unique<ZuzoduProto::UserUpdate>();
    case MessageType::BanTable:
        return std::make_unique<ZuzoduProto::BanTable>();
    case MessageType::ChatText:
        return std::make_unique<ZuzoduProto::ChatText>();
    case MessageType::AccessRefused:
        return std::make_unique<ZuzoduProto::AccessRefused>();
    case MessageType::ACL:
        return std::make_unique<ZuzoduProto::ACL>();
    case MessageType::UserLookup:
        return std::make_unique<ZuzoduProto::UserLookup>();
    case MessageType::CipherSync:
        return std::make_unique<ZuzoduProto::CipherSync>();
    case MessageType::MenuActionChange:
        return std::make_unique<ZuzoduProto::MenuActionChange>();
    case MessageType::MenuAction:
        return std::make_unique<ZuzoduProto::MenuAction>();
    case MessageType::AccountList:
        return std::make_unique<ZuzoduProto::AccountList>();
    case MessageType::SpeechTarget:
        return std::make_unique<ZuzoduProto::SpeechTarget>();
    case MessageType::AccessQuery:
        return std::make_unique<ZuzoduProto::AccessQuery>();
    case MessageType::CodecChoice:
        return std::make_unique<ZuzoduProto::CodecChoice>();
    case MessageType::PeerStats:
        return std::make_unique<ZuzoduProto::PeerStats>();
    case MessageType::DataRequest:
        return std::make_unique<ZuzoduProto::DataRequest>();
    case MessageType::ServerLimits:
        return std::make_unique<ZuzoduProto::ServerLimits>();
    case MessageType::ServerAdvice:
        return std::make_unique<ZuzoduProto::ServerAdvice>();
    }
    return nullptr;
}

const char* messageName(uint16_t type)
{
    // The position in the table is the type number: entry 0 is "Version" and entry 3 is "Ping".
    // The order must follow the values of MessageType, and the table needs at least
    // kMessageTypeCount entries, or the check below would let an index past its end.
    static const char* const names[] = {"Version", "VoiceTunnel", "Authenticate", "Ping", "Reject", "SessionReady", "ChannelDelete", "ChannelUpdate", "UserDelete", "UserUpdate", "BanTable", "ChatText", "AccessRefused", "ACL", "UserLookup", "CipherSync", "MenuActionChange", "MenuAction", "AccountList", "SpeechTarget", "AccessQuery", "CodecChoice", "PeerStats", "DataRequest", "ServerLimits", "ServerAdvice"};
    // The result points to a string literal, so it stays valid for good and must not be freed.
    return type < kMessageTypeCount ? names[type] : "unknown";
}

// Null stands for an unknown type, a negative length, malformed bytes or a missing required field
// alike; the caller can't tell which. A length of 0 is not an error in itself: it succeeds for a
// message class with no required fields.
std::unique_ptr<google::protobuf::Message> parseMessage(uint16_t type, const void* data, int length,
                                                        bool discardUnknown)
{
    std::unique_ptr<google::protobuf::Message> message = newMessage(type);
    // The partial parse and the required-field test of ParseFromArray, without the error line
    // the runtime would log for every bad payload a server sends.
    if (!message || length < 0 || !message->ParsePartialFromArray(data, length) || !message->IsInitialized())
        return nullptr;
    // Unknown fields are otherwise kept by the message and written out again when it is
    // serialised. Discarding them also reaches into nested messages.
    if (discardUnknown)
        message->DiscardUnknownFields();
    return message;
}

} // namespace zuzodu
