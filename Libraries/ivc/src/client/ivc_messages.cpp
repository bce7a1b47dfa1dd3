/*
 * Builds the registration and keep-alive messages for the controller and reads its channel lists
 * and bans into a plain ControllerMessage. Both writers hand their finished table to one helper,
 * which wraps it in an envelope with a type tag. The reader verifies the buffer before touching a
 * field and copies the strings out, so its result doesn't point into the received bytes.
 */
#include "ivc/src/client/ivc_messages.h"

#include "ivc_controller_generated.h"

namespace ivc::client {

namespace {
// FlatBuffers gives null for an absent string, so absent and empty look alike to callers.
std::string text(const flatbuffers::String* s) { return s ? s->str() : std::string(); }

std::vector<uint8_t> finish(flatbuffers::FlatBufferBuilder& fbb, wire::ControllerMessage type,
                            flatbuffers::Offset<void> message)
{
    wire::ControllerEnvelopeBuilder envelope(fbb);
    envelope.add_message(message);
    envelope.add_message_type(type);
    fbb.Finish(envelope.Finish());
    // The builder owns its buffer and frees it when the writer returns, hence the copy.
    return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}
} // namespace

// Only type and then name count: ("a", "z") sorts before ("b", "c"), and entries differing just in
// id, server or friendly name are equivalent.
bool cci_compare::operator()(const ControllerChannelInfo& a, const ControllerChannelInfo& b) const
{
    if (int c = a.channelType.compare(b.channelType))
        return c < 0;
    return a.channelName < b.channelName;
}

std::vector<uint8_t> ivcWriteRegistration(uint32_t playerId, const std::string& playerName)
{
    flatbuffers::FlatBufferBuilder fbb(1024);
    // The string must be created before the table is started, as FlatBuffers doesn't allow
    // nesting.
    auto name = fbb.CreateString(playerName);
    wire::ControllerRegistrationBuilder registration(fbb);
    registration.add_player_name(name);
    registration.add_player_id(playerId);
    return finish(fbb, wire::ControllerMessage::ControllerRegistration, registration.Finish().Union());
}

std::vector<uint8_t> ivcWriteKeepAlive(uint32_t playerId)
{
    flatbuffers::FlatBufferBuilder fbb(1024);
    wire::ControllerKeepAliveBuilder keepAlive(fbb);
    keepAlive.add_player_id(playerId);
    return finish(fbb, wire::ControllerMessage::ControllerKeepAlive, keepAlive.Finish().Union());
}

bool ivcReadControllerBody(const uint8_t* body, size_t size, ControllerMessage* out)
{
    if (!body || size < sizeof(flatbuffers::uoffset_t))
        return false;
    flatbuffers::Verifier verifier(body, size);
    if (!wire::VerifyControllerEnvelopeBuffer(verifier))
        return false;
    const wire::ControllerEnvelope* envelope = wire::GetControllerEnvelope(body);
    // Filled locally and moved out at the end, so a failed read leaves the caller's object
    // untouched.
    ControllerMessage m;
    // Other types still succeed, with only the type filled in.
    m.type = static_cast<uint8_t>(envelope->message_type());
    // A list or ban whose table is missing tells nothing: dropped like a malformed body.
    if (m.type == CONTROLLER_CHANNEL_LIST) {
        const wire::ControllerChannelList* list = envelope->message_as_ControllerChannelList();
        if (!list)
            return false;
        // A list without a channel vector is accepted as empty.
        if (const auto* channels = list->channels()) {
            // Counts entries on the wire, however many the set keeps.
            m.listedCount = channels->size();
            for (const wire::ControllerChannelEntry* e : *channels) {
                if (!e)
                    return false;
                m.channels.insert(ControllerChannelInfo{e->ref_id(), text(e->server()), text(e->friendly_name()),
                                                        text(e->channel_name()), text(e->channel_type())});
            }
        }
    } else if (m.type == CONTROLLER_BAN_INFO) {
        const wire::ControllerBanInfo* ban = envelope->message_as_ControllerBanInfo();
        if (!ban)
            return false;
        m.reason = text(ban->reason());
        m.banSeconds = ban->ban_seconds();
    }
    *out = std::move(m);
    return true;
}

} // namespace ivc::client
