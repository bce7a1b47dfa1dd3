/*
 * Carries the chat host's messages, class 205, in both directions. clientInstallChatCallbacks
 * registers a codec or receiver for each method and keeps the handles that the senders need, so it
 * has to run before anything is sent. A sender fills a record and passes its address with a handle
 * to netSend; the handle's codec finds it in userData and packs it. A receiver decodes the message
 * and, in most cases, calls a Process method of the connection's client. Map link, ping, player
 * flags, host commands and mission status are kept once for the process, not per connection.
 */
#include "net/chat.h"

#include "core/dbg.h"
#include "core/pname.h"
#include "map/map.h"
#include "map/mapaws.h"
#include "net/client.h"
#include "net/dispatch.h"
#include "net/envelope.h"
#include "net/mstatus.h"
#include "net/netjournal.h"
#include "net/netrecv_local.h"
#include "net/sto.h"
#include "nurl/dms.h"
#include "nurl/nurl_names.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/chat_session.h"
#include "ui/hccommand.h"
#include "app/gmlp.h"

#include <cstring>
#include <memory>

namespace {

// Send handles of the methods with a send codec.
NURL_CALLBACK* g_message;
// These handles are null until clientInstallChatCallbacks has filled them.
NURL_CALLBACK* g_tune;
NURL_CALLBACK* g_receive;
NURL_CALLBACK* g_motd;
NURL_CALLBACK* g_squadControl;
NURL_CALLBACK* g_waypoint;
NURL_CALLBACK* g_waypointControl;
NURL_CALLBACK* g_editString;
NURL_CALLBACK* g_squad;
NURL_CALLBACK* g_brigade;
NURL_CALLBACK* g_recruiters;
NURL_CALLBACK* g_aws;
NURL_CALLBACK* g_join;
NURL_CALLBACK* g_flags;
NURL_CALLBACK* g_options;

// Put into each outgoing chat message together with g_ping; both hold whatever was last set.
uint64_t g_mapLink;
uint32_t g_playerFlags;
int32_t g_ping;
std::vector<ChatHostCommand> g_hostCommands;
std::unique_ptr<Chat::MissionStatus> g_missionStatus;
// Receive buffer shared by all server messages. The ChatLine given to the client points into it,
// so the text lasts only until the next message arrives.
char g_lineText[CHAT_TEXT_MAX + 2];


vy7::Client* clientOf(ACTION_OBJECT* a) { return vy7::Client::FromNurlIndex(a->t); }

// Splits a packed link: bits 0 to 15 are a, 16 to 31 b, 32 to 47 tag, so 0x0000000200030004 gives
// a 4, b 3, tag 2. A zero tag means no object, and a and b are then cleared as well.
NurlTaggedId taggedFromLink(uint64_t link)
{
    NurlTaggedId id;
    id.a = int16_t(link & 0xFFFF);
    id.b = int16_t((link >> 16) & 0xFFFF);
    id.tag = uint16_t((link >> 32) & 0xFFFF);
    if (!id.tag)
        id.a = id.b = 0;
    return id;
}

uint64_t linkFromTagged(const NurlTaggedId& id)
{
    // The casts to uint16_t stop sign extension: without them a b of -1 would also fill the tag's
    // bits with ones.
    return uint64_t(uint16_t(id.a)) | uint64_t(uint16_t(id.b)) << 16 | uint64_t(id.tag) << 32;
}

// A send codec that calls the record's serializer with mode 1.
template <typename R>
int packRecord(ACTION_OBJECT* a)
{
    auto* r = static_cast<R*>(a->userData);
    // A null record is reported by a negative bitOffset, which is stored in the action as well as
    // returned; the other codecs here do the same.
    if (!r)
        return a->bitOffset = -NURL_EINVAL;
    return r->serialize(1, a);
}

// The same for envelope types, which pack a header with the body and whose method takes the mode
// in the same way.
template <typename R>
int packEnvelope(ACTION_OBJECT* a)
{
    auto* r = static_cast<R*>(a->userData);
    if (!r)
        return a->bitOffset = -NURL_EINVAL;
    return r->pack(1, a);
}

// Bits is the width on the wire and V the caller's type, whose size picks the packer: packValue<8,
// uint32_t> reads a 32-bit variable and packs 8 bits. The sender must pass the address of exactly
// a V.
template <int Bits, typename V>
int packValue(ACTION_OBJECT* a)
{
    auto* v = static_cast<V*>(a->userData);
    if (!v)
        return a->bitOffset = -NURL_EINVAL;
    int32_t at;
    if constexpr (sizeof(V) == 8)
        at = nurlPackUInt64(1, a->buffer, a->bitOffset, v, Bits);
    else
        at = nurlPackUInt32(1, a->buffer, a->bitOffset, v, Bits);
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

int packRawBytes(ACTION_OBJECT* a)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(a->userData);
    if (!bytes)
        return a->bitOffset = -NURL_EINVAL;
    // No length is written ahead of the bytes, so their count can't be read from the payload
    // itself.
    int32_t at = nurlPackBytes(1, a->buffer, a->bitOffset, bytes->data(), int(bytes->size()));
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

// --- receivers ---------------------------------------------------------------------------

int recvServerMessage(ACTION_OBJECT* a)
{
    ChatLine line;
    line.text = g_lineText;
    // Emptied first, so a line whose text isn't filled in doesn't show the previous message's.
    g_lineText[0] = 0;
    if (line.serialize(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (vy7::Client* c = clientOf(a))
        c->ProcessChatLine(line);
    return a->bitOffset;
}

int recvTuned(ACTION_OBJECT* a)
{
    ChannelTune r;
    if (r.serialize(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    dbgMessage(DBG_COMM, 6, "t:%d tuned rid %d to %d [%s] rx %d tx %d", a->t, r.slot, int(r.channel), pnameText(r.name),
               r.receive, r.transmit);
    if (vy7::Client* c = clientOf(a))
        c->ProcessChannelTuned(r);
    return a->bitOffset;
}

// The receiver for messages that need nothing beyond decoding and one client call; Op is fixed at
// compile time for each registration. When the connection has no client the message is still
// decoded, so a malformed one is reported either way.
template <typename R, void (vy7::Client::*Op)(const R&)>
int recvSimple(ACTION_OBJECT* a)
{
    R r;
    if (r.serialize(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (vy7::Client* c = clientOf(a))
        (c->*Op)(r);
    return a->bitOffset;
}

int recvCaptureNotice(ACTION_OBJECT* a)
{
    // Counted in 64 bits, because the size times 8 could overflow 32. The whole fixed-size block
    // must be left in the message before anything is copied.
    const int64_t bits = int64_t(a->size) * 8;
    if (a->bitOffset < 0 || bits - a->bitOffset < CaptureNotice::Bytes * 8)
        return a->bitOffset = -NURL_EINVAL;
    CaptureNotice notice;
    if (nurlPackBytes(0, a->buffer, a->bitOffset, notice.bytes, CaptureNotice::Bytes) < 0)
        return a->bitOffset = -NURL_EINVAL;
    a->bitOffset += CaptureNotice::Bytes * 8;
    if (vy7::Client* c = clientOf(a))
        c->ProcessCaptureNotice(notice);
    return a->bitOffset;
}

int recvSquadControl(ACTION_OBJECT* a)
{
    SquadReply r;
    // Here the serializer's own negative code is returned unchanged.
    int32_t at = r.serialize(0, a);
    if (at < 0)
        return at;
    if (vy7::Client* c = clientOf(a))
        c->ProcessSquadControl(r);
    return a->bitOffset;
}

int recvOmg(ACTION_OBJECT* a)
{
    // Made on the first message and reused for the later ones, so the pointer from
    // chatMissionStatus stays the same while its contents change.
    if (!g_missionStatus)
        g_missionStatus = std::make_unique<Chat::MissionStatus>();
    g_missionStatus->read(a);
    if (vy7::Client* c = clientOf(a))
        c->ProcessMissionStatus(*g_missionStatus);
    return a->bitOffset < 0 ? -NURL_EINVAL : a->bitOffset;
}

int recvBrigadeControl(ACTION_OBJECT* a)
{
    HCCommandNotice n;
    if (n.serialize(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    // The arrival time is stamped from the frame clock here. The notice goes to hcDeliverNotice
    // rather than to the client, which only has to exist.
    n.received = int32_t(gmlpFrameTime);
    if (clientOf(a))
        hcDeliverNotice(n);
    return a->bitOffset;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Layout: a 10-byte head, then 13-byte officer entries up to the end of the message. The fields
// are read through byte pointers, so the offset must be on a byte boundary.
int recvBrigadeList(ACTION_OBJECT* a)
{
    if (a->size < 10 || a->bitOffset < 0 || (a->bitOffset & 7))
        return a->bitOffset = -NURL_EINVAL;
    const int64_t bits = int64_t(a->size) * 8;
    if (a->bitOffset + 80 > bits)
        return a->bitOffset = -NURL_EINVAL;
    const uint8_t* head = a->buffer + a->bitOffset / 8;
    const uint8_t kind = head[0];
    // Bytes 2 to 5 of the head, little-endian, so bits 24 and 25 tested below are the two lowest
    // bits of byte 5. Kinds 1 to 3 use the first, 4 and 5 the second, and other kinds leave hc
    // false.
    const uint32_t word = le32(head + 2);
    a->bitOffset += 80;
    bool hc = false;
    if (kind >= 1 && kind <= 3)
        hc = word & (1u << 24);
    else if (kind == 4 || kind == 5)
        hc = word & (1u << 25);
    vy7::Client* c = clientOf(a);
    if (c)
        c->SetHC(hc);
    // There is no entry count; the size decides. A 36-byte message read from its start holds two
    // entries (10 + 2 * 13), and a remainder shorter than 13 bytes is ignored.
    while (a->bitOffset >= 0 && a->bitOffset + 104 <= bits) {
        UnitOfficer r = UnitOfficer::fromBytes(a->buffer + a->bitOffset / 8);
        if (c)
            c->ProcessUnitOfficer(r);
        a->bitOffset += 104;
    }
    return 0;
}

int recvAws(ACTION_OBJECT* a)
{
    AwsGrid grid;
    if (grid.serialize(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    // The grid goes straight into the map's data, whether or not the connection has a client. One
    // message covers 16 successive rows: a grid.row of 32 fills rows 32 to 47. With present at 0
    // the rows are still applied, but marked not valid.
    MapAwsData& aws = mapGetAwsData();
    for (int row = 0; row < 16; ++row) {
        AwsRowRecord r;
        r.valid = grid.present != 0;
        r.row = int32_t(grid.row) + row;
        r.column = grid.column;
        std::memcpy(r.levels, grid.cells[row], sizeof r.levels);
        aws.ApplyRow(r);
    }
    aws.ClearPending();
    return a->bitOffset;
}

void holdFallPrint(const HoldFallReport& r)
{
    const uint8_t* v = r.values;
    // v[1] is the number to reach, and v[2], v[3] and v[4] are tested against it in that order,
    // the first to reach it deciding. With v[1] = 3, the values 1, 3, 0 give "fall", while 3, 3, 0
    // give "hold". If none reaches it, or the kind is 3, the outcome stays "tied".
    const uint8_t t = v[1];
    const char* outcome = "chat.holdfall.tied";
    if (r.kind != 3) {
        if (v[2] >= t)
            outcome = "chat.holdfall.hold";
        else if (v[3] >= t)
            outcome = "chat.holdfall.fall";
        else if (v[4] >= t)
            outcome = "chat.holdfall.delay";
    }
    std::string place = "unknown";
    if (StratDB::StratObject* o = FindStratObject(linkFromTagged(r.place))) {
        std::u16string name = o->GetDisplayName();
        place.clear();
        // Works on UTF-16 units: each one from 0x80 up becomes a single question mark.
        for (char16_t ch : name) // display names are the database's narrow names
            place += ch < 0x80 ? char(ch) : '?';
    }
    const std::string reporter = pnameText(r.reporter);
    const std::string third = std::to_string(v[2]), fourth = std::to_string(v[3]), fifth = std::to_string(v[4]);
    const std::string out = chatLocString(outcome);
    // Kind 1 prints the place alone. Kinds 2 and 3 share one text, which adds the time span, and
    // differ in the outcome chosen above. Any other kind prints nothing.
    switch (r.kind) {
    case 0:
        chatPrintLocArgs(-1, 21, -256, "chat.holdfall.req", {place, reporter, out, third, fourth, fifth});
        break;
    case 1:
        chatPrintLocArgs(-1, 21, -256, "chat.holdfall.report", {place});
        break;
    case 2:
    case 3:
        chatPrintLocArgs(-1, 21, -256, "chat.holdfall.stand",
                         {place, out, chatFormatTimeSpan(r.seconds), third, fourth, fifth});
        break;
    default:
        break;
    }
}

int recvHoldFall(ACTION_OBJECT* a)
{
    HoldFallReport r;
    if (r.serialize(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    holdFallPrint(r);
    return a->bitOffset;
}

int recvCommandList(ACTION_OBJECT* a)
{
    // Parsed into a local list, so a message cut short leaves the previous commands in place.
    std::vector<ChatHostCommand> list;
    if (!chatParseHostCommands(a->buffer, a->size, &list)) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "CMD_LIST ends inside its list");
        return a->bitOffset = -NURL_EINVAL;
    }
    g_hostCommands = std::move(list);
    return a->bitOffset;
}

int recvEditString(ACTION_OBJECT* a)
{
    nurl_network_object<EditString> o;
    o.pack(0, a);
    if (a->bitOffset < 0 || o.type != 1)
        return a->bitOffset = -NURL_EINVAL;
    // A code above 4 is only logged; the message still counts as received.
    if (o.body.code > 4)
        dbgMessage(DBG_COMM, 4, "invalid esm response");
    return a->bitOffset;
}

void logArray() { dbgMessage(DBG_COMM, 4, "GameClient->nurl_network_array->callbackRecv  <<<<===="); }
void logMsg() { dbgMessage(DBG_COMM, 4, "GameClient->nurl_network_msg->callbackRecv  <<<<===="); }

// On failure the error is already in a->bitOffset, so callers simply return that field.
template <typename T>
bool readArray(ACTION_OBJECT* a, nurl_network_array<T>& array)
{
    logArray();
    array.type = 3;
    array.pack(0, a);
    if (a->bitOffset < 0) {
        a->bitOffset = -NURL_EINVAL;
        return false;
    }
    return true;
}

int recvWho(ACTION_OBJECT* a)
{
    logArray();
    uint64_t key = 0;
    std::vector<Chat::Who> list;
    const int32_t at = chatReadWhoArray(a->buffer, a->size, a->bitOffset, &key, &list);
    if (at < 0)
        return a->bitOffset = -NURL_EINVAL;
    a->bitOffset = at;
    if (vy7::Client* c = clientOf(a)) {
        // An empty list gets a call of its own, since the loop below would otherwise leave the
        // client without an answer to the request identified by key.
        if (list.empty())
            c->ProcessChatWhoEmpty(uint32_t(key));
        for (const Chat::Who& w : list)
            c->ProcessChatWho(uint32_t(key), w);
    }
    return a->bitOffset;
}

int recvWaypointList(ACTION_OBJECT* a)
{
    nurl_network_array<Waypoint> array;
    if (!readArray(a, array))
        return a->bitOffset;
    dbgPrintf("WAYPOINT_XFER_ARRAY::receive: (%d)  <<<<====\n", int(array.elements.size()));
    // List entries are passed with a fixed 2 where recvWaypoint passes its message's key.
    if (vy7::Client* c = clientOf(a))
        for (const Waypoint& w : array.elements)
            c->ProcessWaypoint(w, 2);
    return a->bitOffset;
}

int recvMissionMembers(ACTION_OBJECT* a)
{
    nurl_network_array<MissionMember> array;
    if (!readArray(a, array))
        return a->bitOffset;
    if (vy7::Client* c = clientOf(a))
        for (const MissionMember& m : array.elements)
            c->ProcessMissionMember(m);
    return a->bitOffset;
}

int recvRecruiters(ACTION_OBJECT* a)
{
    nurl_network_array<Recruiter> array;
    if (!readArray(a, array))
        return a->bitOffset;
    if (vy7::Client* c = clientOf(a)) {
        if (array.elements.empty())
            c->ClearRecruiters(1);
        // The flag is true for the first entry only, so three recruiters arrive with true, false,
        // false and the client can tell where a new list begins. An empty list has no first entry,
        // hence the separate clear.
        bool first = true;
        for (const Recruiter& r : array.elements) {
            c->ProcessRecruiter(r, first);
            first = false;
        }
    }
    return a->bitOffset;
}

int recvIgnores(ACTION_OBJECT* a)
{
    nurl_network_array<IGNORE_HANDLE> array;
    if (!readArray(a, array))
        return a->bitOffset;
    // The whole list is handed over in one call, so an empty message delivers an empty set.
    IgnoreSet set;
    for (const IGNORE_HANDLE& h : array.elements)
        set.entries.emplace(h.value, pnameText(h.name));
    if (vy7::Client* c = clientOf(a))
        c->ProcessChatIgnores(set);
    return a->bitOffset;
}

int recvWaypoint(ACTION_OBJECT* a)
{
    logMsg();
    nurl_network_msg<Waypoint> m;
    m.pack(0, a);
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    dbgPrintf("WAYPOINT_XFER::receive  <<<<====\n");
    if (vy7::Client* c = clientOf(a))
        c->ProcessWaypoint(m.body, uint32_t(m.key));
    return a->bitOffset;
}

int recvWaypointControl(ACTION_OBJECT* a)
{
    logMsg();
    nurl_network_msg<WaypointControlMsg> m;
    m.pack(0, a);
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    dbgMessage(DBG_COMM, 4, "WAYPOINT_CONTROL::receive: (Single)  <<<<====");
    if (vy7::Client* c = clientOf(a))
        c->ProcessWaypointControl(m.body, m.value, uint32_t(m.key));
    return a->bitOffset;
}

int recvSquad(ACTION_OBJECT* a)
{
    nurl_network_object<SquadMsg> o;
    o.pack(0, a);
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (vy7::Client* c = clientOf(a)) {
        // One message type serves two purposes: a non-zero inviter makes it an invitation,
        // otherwise it is squad data.
        if (o.body.inviter)
            c->ProcessSquadInvite(o.body);
        else
            c->ProcessSquad(o.body);
    }
    return a->bitOffset;
}

int recvMissionInvite(ACTION_OBJECT* a)
{
    nurl_network_object<MissionInvite> o;
    o.pack(0, a);
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (vy7::Client* c = clientOf(a))
        c->ProcessMissionInvite(o.body);
    return a->bitOffset;
}

// Senders pass addresses of their own locals, so the record must not be needed after netSend
// returns.
template <typename R>
int sendRecord(int t, NURL_CALLBACK* handle, R* record)
{
    return netSend(t, handle, record);
}

} // namespace

// Reads 13 bytes, which the caller must have checked: unit in 0 and 1, officer in 2 to 9, value in
// 10 and 11, last in 12, all little-endian. The officer loop runs from the top byte down, so 01 02
// followed by six zeros gives 0x0201.
UnitOfficer UnitOfficer::fromBytes(const uint8_t* p)
{
    UnitOfficer r;
    r.unit = uint16_t(p[0] | p[1] << 8);
    for (int i = 7; i >= 0; --i)
        r.officer = r.officer << 8 | p[2 + i];
    r.value = uint16_t(p[10] | p[11] << 8);
    r.last = p[12];
    return r;
}

// --- senders ---------------------------------------------------------------------------------

int chatSendMessage(int t, int channel, const char* text)
{
    dbgMessage(DBG_COMM, 4, "chatSendMessage:  START  <======>");
    auto r = std::make_unique<ChatSend>();
    // Looks one byte past the limit, enough to tell a text that just fits from one that is too
    // long without scanning all of it. A null text is sent as an empty one.
    size_t n = text ? strnlen(text, CHAT_TEXT_MAX + 1) : 0;
    if (n > CHAT_TEXT_MAX) {
        // Cut at 599 bytes, never inside a UTF-8 character.
        n = CHAT_TEXT_MAX;
        // text[n] is the first byte dropped. If it is a continuation byte the cut falls inside a
        // character, so n moves back to that character's first byte: with three bytes at 598 to
        // 600, n goes from 599 to 598 and the whole character is left out.
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(r->text, text ? text : "", n);
    r->text[n] = 0;
    r->length = uint32_t(n);
    r->channel = uint16_t(channel);
    r->link = taggedFromLink(g_mapLink);
    r->ping = g_ping;
    int result = sendRecord(t, g_message, r.get());
    dbgMessage(DBG_COMM, 4, "chatSendMessage:  END  <======>");
    return result;
}

int chatTuneChannel(int t, int slot, int channel)
{
    // The tutorial is told before the send, so it learns of the player's choice whatever the send
    // returns.
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_CHANNEL, {uint32_t(uint8_t(slot)), int32_t(channel)});
    netJournal("TutorialManager::PostEvent 0x%x %d %d", unsigned(TUT_EVENT_CHANNEL), slot, channel);
    ChannelTune r;
    r.slot = uint8_t(slot);
    r.channel = uint32_t(channel);
    r.receive = r.transmit = 1;
    return sendRecord(t, g_tune, &r);
}

int chatTunePrivate(int t, int slot, uint64_t name)
{
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_CHANNEL, {uint32_t(uint8_t(slot)), int32_t(7)});
    netJournal("TutorialManager::PostEvent 0x%x %d %d", unsigned(TUT_EVENT_CHANNEL), slot, 7);
    ChannelTune r;
    r.slot = uint8_t(slot);
    // Private tuning uses the fixed channel 7 and tells the server by name whom it concerns; the
    // tutorial event carries the 7 but not the name.
    r.channel = 7;
    r.name = name;
    r.receive = r.transmit = 1;
    return sendRecord(t, g_tune, &r);
}

int chatSetChannelReceive(int t, int slot, bool on)
{
    ChannelReceive r;
    r.slot = uint8_t(slot);
    r.on = on;
    return sendRecord(t, g_receive, &r);
}

// The value is packed in 8 bits here and in chatRequestRecruiters, although the parameter has 32.
int chatRequestMotd(int t, uint32_t value) { return netSend(t, g_motd, &value); }
int chatRequestRecruiters(int t, uint32_t value) { return netSend(t, g_recruiters, &value); }
int chatSendPlayerFlags(int t, uint32_t flags) { return netSend(t, g_flags, &flags); }
int chatSendCommand(int t, HCCommand* command) { return netSend(t, g_brigade, command); }
bool chatSendJoin(uint64_t name, int t) { return netSend(t, g_join, &name) >= 0; }
bool chatSendAwsRequest(AwsRequest* request, int t) { return request && netSend(t, g_aws, request) >= 0; }

int squadSendRequest(SquadRequest* record, int t, uint32_t type, uint64_t value, const char* text)
{
    // Refused before the record is touched. Otherwise type, value and text are overwritten, and
    // whatever else the caller put in the record is left alone.
    if (t < 0 || !record)
        return -NURL_EINVAL;
    record->type = type;
    record->value = value;
    record->text = text ? text : "";
    return sendRecord(t, g_squadControl, record);
}

int chatSendWaypoint(int t, const Waypoint& waypoint)
{
    auto m = std::make_unique<nurl_network_msg<Waypoint>>();
    m->key = 1;
    m->value = 0;
    m->action = 1;
    m->body = waypoint;
    return netSend(t, g_waypoint, m.get());
}

int chatSendWaypointControl(int t, uint64_t id)
{
    nurl_network_msg<WaypointControlMsg> m;
    // The waypoint is named by the envelope's key; the body stays as constructed.
    m.key = id;
    m.value = 3;
    m.action = 0;
    return netSend(t, g_waypointControl, &m);
}

int chatSendClientOptions(int t, std::vector<uint8_t>* payload) { return netSend(t, g_options, payload); }

// --- process-wide state -------------------------------------------------------------------

void chatSetMapLink(uint64_t link) { g_mapLink = link; }
uint64_t chatGetMapLink() { return g_mapLink; }
uint32_t chatGetPlayerFlags() { return g_playerFlags; }
// Changes only the local word. The server learns of it when chatSendPlayerFlags is called, as
// chatTrackAway does after a change.
void chatAddPlayerFlags(uint32_t flags) { g_playerFlags |= flags; }
void chatClearPlayerFlags(uint32_t flags) { g_playerFlags &= ~flags; }

// Sets the away bit after 300000 ms (5 minutes) without input and clears it on the first input. At
// an idle time of 299999 nothing happens, at 300000 the bit is set and sent, and later idle calls
// find it set and send nothing. Without a connection the flags aren't changed either.
void chatTrackAway(int connection, uint32_t idleMs, bool input)
{
    constexpr uint32_t kAway = 0x1, kAwayAfterMs = 300000;
    if (connection < 0)
        return;
    const uint32_t was = chatGetPlayerFlags();
    if (input && (was & kAway))
        chatClearPlayerFlags(kAway);
    else if (!input && !(was & kAway) && idleMs >= kAwayAfterMs)
        chatAddPlayerFlags(kAway);
    // Sends only on a change, so this can be called often. The whole flag word goes out, not just
    // the away bit.
    if (chatGetPlayerFlags() != was)
        chatSendPlayerFlags(connection, chatGetPlayerFlags());
}
void chatSetPing(int32_t ms) { g_ping = ms; }
const std::vector<ChatHostCommand>& chatHostCommands() { return g_hostCommands; }
// Null until the first mission status has arrived.
const Chat::MissionStatus* chatMissionStatus() { return g_missionStatus.get(); }

// Layout: a 16-bit count, then for each command a value byte, a name ending in a zero byte and two
// 16-bit numbers, all little-endian. *out is written only when every announced command was read;
// bytes after the last one are ignored.
bool chatParseHostCommands(const uint8_t* p, int32_t size, std::vector<ChatHostCommand>* out)
{
    if (!p || size < 2)
        return false;
    const size_t end = size_t(size);
    size_t at = 0;
    const unsigned count = unsigned(p[0] | p[1] << 8);
    at = 2;
    std::vector<ChatHostCommand> list;
    // The smallest entry takes 6 bytes (value, empty name, two numbers), so the message's size
    // limits what is reserved: a count of 65535 in a 20-byte message reserves 3.
    list.reserve(std::min<size_t>(count, end / 6));
    for (unsigned i = 0; i < count; ++i) {
        if (at + 1 > end)
            return false;
        ChatHostCommand c;
        c.value = p[at++];
        const void* nul = std::memchr(p + at, 0, end - at);
        if (!nul)
            return false;
        const size_t length = size_t(static_cast<const uint8_t*>(nul) - (p + at));
        // A long name is shortened for storage, but the position moves on by its full length, or
        // the numbers after it would be read from inside the name.
        c.name.assign(reinterpret_cast<const char*>(p + at), std::min(length, CHAT_HOST_COMMAND_MAX));
        at += length + 1;
        if (at + 4 > end)
            return false;
        c.a = uint16_t(p[at] | p[at + 1] << 8);
        c.b = uint16_t(p[at + 2] | p[at + 3] << 8);
        at += 4;
        list.push_back(std::move(c));
    }
    *out = std::move(list);
    return true;
}

// --- registration ----------------------------------------------------------------------------

// The chat host's methods (class 205), by the names the host's message table gives them.
namespace chatmethod {
// These numbers go over the wire, so they must match the host's. Methods 255 and 224 are
// registered below by bare number.
enum : uint8_t {
    CMD_LIST = 5,
    WHO_LIST = 7,
    AWS = 19,
    HOLD_FALL_INFO = 20,
    JOIN_MISSION = 21,
    OMG = 100,
    CLIENT_MESSAGE = 202,
    SERVER_MESSAGE = 203,
    SVR_TUNE_TO_CHANNEL = 204,
    FE_TUNE_TO_CHANNEL = 205,
    UPDATE_CHANNEL = 206,
    USER_NLA = 208,
    SERVER_INFO = 212,
    CLIENT_GCI_MESSAGE = 216,
    MISSION_MEMBER_UPDATE = 219,
    MOTD_REQ = 220,
    MOTD_REPLY = 221,
    LOCALIZED_MESSAGE = 222,
    SQUAD = 227,
    SQUAD_CONTROL = 228,
    EDIT_STRING = 229,
    WAYPOINT = 238,
    WAYPOINT_CTRL = 239,
    WAYPOINT_LIST = 240,
    BRIGADE_CONTROL = 242,
    BRIGADE_CONTROL_LIST = 243,
    SERVER_TRACKED_OBJECTS = 244,
    STO_JOULES = 245,
    RECRUITER_LIST = 247,
    RECRUITER_REQUEST = 248,
    MISSION_INVITE = 249,
    IGNORE_HANDLES = 253,
};
} // namespace chatmethod

int clientInstallChatCallbacks()
{
    return netInstall([] {
        using C = vy7::Client;
        nurlSelectClass(205, "");
        // The fourth argument packs outgoing messages and the fifth receives incoming ones; null
        // means the method isn't used in that direction. The codec casts userData without checking
        // it, so each sender must pass exactly the type named here for its handle.
        g_message = nurlMakeCallback(205, chatmethod::CLIENT_MESSAGE, "", packRecord<ChatSend>, nullptr);
        g_tune = nurlMakeCallback(205, chatmethod::FE_TUNE_TO_CHANNEL, "", packRecord<ChannelTune>, nullptr);
        g_receive = nurlMakeCallback(205, chatmethod::UPDATE_CHANNEL, "", packRecord<ChannelReceive>, nullptr);
        g_motd = nurlMakeCallback(205, chatmethod::MOTD_REQ, "", packValue<8, uint32_t>, nullptr);
        nurlMakeCallback(205, chatmethod::SERVER_MESSAGE, "", nullptr, recvServerMessage);
        nurlMakeCallback(205, chatmethod::SVR_TUNE_TO_CHANNEL, "", nullptr, recvTuned);
        nurlMakeCallback(205, chatmethod::USER_NLA, "", nullptr, recvSimple<ChannelClear, &C::ProcessChannelCleared>);
        nurlMakeCallback(205, chatmethod::SERVER_INFO, "", nullptr, clientReceiveChatServerInfo);
        nurlMakeCallback(205, chatmethod::CLIENT_GCI_MESSAGE, "", nullptr, recvCaptureNotice);
        nurlMakeCallback(205, chatmethod::MOTD_REPLY, "", nullptr, recvSimple<Motd, &C::ProcessMotd>);
        nurlMakeCallback(205, chatmethod::LOCALIZED_MESSAGE, "", nullptr, recvSimple<ChatEvent, &C::ProcessChatEvent>);
        // The two directions may carry different records under one method: here a SquadRequest
        // goes out and a SquadReply comes in. BRIGADE_CONTROL and AWS work the same way.
        g_squadControl = nurlMakeCallback(205, chatmethod::SQUAD_CONTROL, "", packRecord<SquadRequest>, recvSquadControl);
        stoMakeCallback(chatmethod::SERVER_TRACKED_OBJECTS);
        nurlMakeCallback(205, chatmethod::WHO_LIST, "", nullptr, recvWho);
        nurlMakeCallback(205, chatmethod::WAYPOINT_LIST, "", nullptr, recvWaypointList);
        g_waypoint = nurlMakeCallback(205, chatmethod::WAYPOINT, "", packEnvelope<nurl_network_msg<Waypoint>>, recvWaypoint);
        g_waypointControl = nurlMakeCallback(205, chatmethod::WAYPOINT_CTRL, "", packEnvelope<nurl_network_msg<WaypointControlMsg>>,
                                             recvWaypointControl);
        nurlMakeCallback(205, chatmethod::MISSION_MEMBER_UPDATE, "", nullptr, recvMissionMembers);
        g_editString = nurlMakeCallback(205, chatmethod::EDIT_STRING, "", packEnvelope<nurl_network_object<EditString>>, recvEditString);
        g_squad = nurlMakeCallback(205, chatmethod::SQUAD, "", packEnvelope<nurl_network_object<SquadMsg>>, recvSquad);
        g_brigade = nurlMakeCallback(205, chatmethod::BRIGADE_CONTROL, "", packRecord<HCCommand>, recvBrigadeControl);
        nurlMakeCallback(205, chatmethod::BRIGADE_CONTROL_LIST, "", nullptr, recvBrigadeList);
        stoMakeCallback(chatmethod::STO_JOULES);
        nurlMakeCallback(205, chatmethod::RECRUITER_LIST, "", nullptr, recvRecruiters);
        g_recruiters = nurlMakeCallback(205, chatmethod::RECRUITER_REQUEST, "", packValue<8, uint32_t>, nullptr);
        nurlMakeCallback(205, chatmethod::MISSION_INVITE, "", nullptr, recvMissionInvite);
        g_aws = nurlMakeCallback(205, chatmethod::AWS, "", packRecord<AwsRequest>, recvAws);
        nurlMakeCallback(205, chatmethod::HOLD_FALL_INFO, "", nullptr, recvHoldFall);
        g_join = nurlMakeCallback(205, chatmethod::JOIN_MISSION, "", packValue<64, uint64_t>, nullptr);
        nurlMakeCallback(205, chatmethod::OMG, "", nullptr, recvOmg);
        nurlMakeCallback(205, chatmethod::CMD_LIST, "", nullptr, recvCommandList);
        nurlMakeCallback(205, chatmethod::IGNORE_HANDLES, "", nullptr, recvIgnores);
        g_flags = nurlMakeCallback(205, 255, "", packValue<32, uint32_t>, nullptr);
        // The preferences' game options travel on the chat host too.
        g_options = nurlMakeCallback(205, 224, "", packRawBytes, nullptr);
    });
}

int32_t chatGetPing() { return g_ping; }

int chatSendEditString(int t, const EditString& record)
{
    nurl_network_object<EditString> o;
    // The type that recvEditString requires of the host's answers.
    o.type = 1;
    o.body = record;
    return netSend(t, g_editString, &o);
}

int chatSendSquadMessage(int t, const SquadMsg& message)
{
    nurl_network_object<SquadMsg> o;
    o.type = 1;
    o.body = message;
    return netSend(t, g_squad, &o);
}
