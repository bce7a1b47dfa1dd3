/*
 * Packs, unpacks and delivers the notices of class 208: unit lists, unit locations and country
 * changes, building states, host settings, polls, the swing meter and tutorial status.
 * lobbyNoticeRegister binds one method at a time and is driven by the lobby installer. A receiver
 * reads its payload in mode 0 and then passes the result to the client or to a global module. The
 * bit offset in the action object is both cursor and error state: a negative value means failure,
 * and receivers return the new offset. Unit lists span several packets, counted in a file-level
 * variable between calls.
 */
#include "net/lobbynotice.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/hostinfo.h"
#include "core/pname.h"
#include "net/chat.h"
#include "net/envelope.h"
#include "net/client.h"
#include "net/netfields_local.h"
#include "net/netrecv_local.h"
#include "net/strat.h"
#include "trel/message.h"
#include "trel/view.h"
#include "ui/hcunit.h"
#include "ui/ui.h"
#include "weap/decal.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// These two are set by lobbyNoticeRegister(16) and (17) and are null before that; the other
// notices are only received and keep no callback.
NURL_CALLBACK* g_pollVote;
NURL_CALLBACK* g_tutorialStatus;
// Packets since the last one flagged newList; it outlives a single receive call because a list
// arrives in pieces.
int g_unitListPackets;

// unitId unit | location strat
struct LocationElement {
    HCUnitLocation r;
    int32_t pack(int mode, ACTION_OBJECT* a)
    {
        NetFields s{mode, a};
        // The strat field works on a tagged id with signed cells, so the location is converted on
        // the way in and back. The casts keep the bits: cell 65535 travels as -1 and is 65535
        // again after reading.
        NurlTaggedId id;
        id.a = int16_t(r.location.cellX);
        id.b = int16_t(r.location.cellY);
        id.tag = r.location.id;
        s.unit(r.unitId);
        s.strat(id);
        // Only a complete read replaces the location, and it is cleared first so that fields not
        // on the wire don't keep old values.
        if (mode == 0 && s.ok()) {
            r.location = FULL_OBJ_ID{};
            r.location.cellX = uint16_t(id.a);
            r.location.cellY = uint16_t(id.b);
            r.location.id = id.tag;
        }
        return s.end();
    }
};

// unitId unit | country 32 | replacement 32 | kind 32
struct CountryChangeElement {
    HCUnitCountryChange r;
    int32_t pack(int mode, ACTION_OBJECT* a)
    {
        NetFields s{mode, a};
        s.unit(r.unitId);
        s.value(r.country);
        s.value(r.replacement);
        s.value(r.kind);
        return s.end();
    }
};

// Reads a whole array or fails: on false the offset already holds the error, so callers just
// return a->bitOffset and deliver no element.
template <typename T>
bool readArray(ACTION_OBJECT* a, nurl_network_array<T>& array)
{
    dbgMessage(DBG_COMM, 4, "GameClient->nurl_network_array->callbackRecv  <<<<====");
    array.type = 3;
    array.maxBytes = 522;
    array.pack(0, a);
    if (a->bitOffset < 0) {
        a->bitOffset = -NURL_EINVAL;
        return false;
    }
    return true;
}

} // namespace

int32_t HCUnitListPacket::pack(int mode, ACTION_OBJECT* a)
{
    NetFields s{mode, a};
    s.flag(newList);
    s.flag(complete);
    s.u8(count, 6);
    // count can come from the wire, so the loop is bounded by the slots of the array, and it stops
    // at the first record that fails.
    const uint32_t n = std::min<uint32_t>(count, Slots);
    for (uint32_t i = 0; i < n && s.ok(); ++i)
        s.record(units[i]);
    return s.end();
}

int32_t OpinionPoll::pack(int mode, ACTION_OBJECT* a)
{
    NetFields s{mode, a};
    s.value(pollId);
    s.u32(answerCount, 8);
    s.text(question, 240);
    const uint32_t n = std::min<uint32_t>(answerCount, Answers);
    for (uint32_t i = 0; i < n && s.ok(); ++i) {
        // The wire allows 120 characters, the slot 119 and the zero: read into room for 120 and
        // keep what the slot holds.
        char wide[AnswerBytes + 1] = {};
        // The copy stops one short of the slot, and the zeroed buffer supplies the terminator even
        // if the slot has none.
        if (mode == 1)
            std::memcpy(wide, answers[i], strnlen(answers[i], AnswerBytes - 1));
        s.ctext(wide, AnswerBytes);
        if (mode == 0 && s.ok()) {
            // Clearing the whole slot keeps the tail of a longer earlier answer from surviving
            // behind a shorter one. An answer of 120 characters keeps its first 119.
            std::memset(answers[i], 0, AnswerBytes);
            std::memcpy(answers[i], wide, strnlen(wide, AnswerBytes - 1));
        }
    }
    return s.end();
}

int32_t SwingMeter::pack(int mode, ACTION_OBJECT* a)
{
    NetFields s{mode, a};
    s.s32(sideBalance, 7);
    s.u8(sideDelay, 1);
    s.u8(spawnDelay, 0);
    return s.end();
}

int32_t PollVote::pack(int mode, ACTION_OBJECT* a)
{
    NetFields s{mode, a};
    s.u32(kind, 8);
    // The kind comes first because it decides the rest: only kind 1 carries a poll id and an
    // answer. When reading, the test uses the value just received.
    if (kind == 1) {
        s.value(pollId);
        s.u32(answer, 8);
    }
    return s.end();
}

// One pair is two 64-bit values. The receiver checks for TutorialStatus::Bytes before each read,
// so that constant must change along with the fields here.
int32_t TutorialStatus::pack(int mode, ACTION_OBJECT* a)
{
    NetFields s{mode, a};
    s.u64(name);
    s.u64(mask);
    return s.end();
}

int32_t pollVotePack(ACTION_OBJECT* a) { return netPackUserData<PollVote>(a); }
int32_t tutorialStatusPack(ACTION_OBJECT* a) { return netPackUserData<TutorialStatus>(a); }

int lobbySendPollVote(int t, uint32_t pollId, uint32_t answer)
{
    PollVote vote;
    // Any other kind would leave the poll id and the answer out of the message.
    vote.kind = 1;
    vote.pollId = pollId;
    vote.answer = answer;
    return netSend(t, g_pollVote, &vote);
}

int lobbySendTutorialStatus(const TutorialStatus& pair, int t)
{
    // Packing takes a non-const object, so the caller's const pair is copied first.
    TutorialStatus copy = pair;
    return netSend(t, g_tutorialStatus, &copy);
}

// Adds the units of one packet to the global registry. A newList packet restarts the packet count
// but removes no units here.
void hcunitListReceive(const HCUnitListPacket& packet)
{
    if (packet.newList) {
        dbgPrintf("Receiving new HCUnit List");
        g_unitListPackets = 0;
    } else {
        dbgPrintf("Receiving HCUnit list packet #%d", g_unitListPackets);
    }
    const uint32_t n = std::min<uint32_t>(packet.count, HCUnitListPacket::Slots);
    for (uint32_t i = 0; i < n; ++i) {
        const HCUnit& e = packet.units[i];
        dbgPrintf("p#%d e#%d unit#%d type#%d rank#%d:: %s", g_unitListPackets, int(i), int(e.unitID), int(e.type),
                  int(e.ownerRank), e.name);
        // The slot's rank and home (0 and none) go with it.
        auto* unit = new HCUnit(e.unitID, e.type, e.parentID, e.country, e.branch, e.movementType, e.unitClass,
                                e.handle, e.name, e.shortName, e.rank, e.homeCPID, e.owner, e.ownerRank);
        // The unit is allocated here and handed to the registry, not deleted in this function. It
        // is read again right after, so registration must leave it alive.
        hcunitRegister(unit);
        if (unit->type == HCU_BRIGADE)
            decalNoteUnit(unit);
    }
    // Raised after the units are logged, so packet numbers start at 0 while the completion message
    // gives a total: packets #0, #1 and #2 end as 3 packets.
    ++g_unitListPackets;
    if (packet.complete)
        dbgPrintf("HCUnit list completed: %d units in %d packets", hcunitCount(), g_unitListPackets);
}

int hcunitListPacketCount() { return g_unitListPackets; }

std::string lobbyHostStatusText()
{
    // Being offline takes precedence, even if a host_rev from an earlier connection could still be
    // found.
    if (!rnmainOnline)
        return "Host offline";
    const char* rev = hostInfoFind("host_rev");
    return rev ? std::string("Host: ") + rev : std::string("Host unknown");
}

void lobbyShowHostStatus()
{
    // The view may not exist at the moment; the text is then dropped, not stored for later.
    Trel::View* view = uiFindView("buildinfo");
    if (!view)
        return;
    view->SetValue(Trel::Value::fromString(lobbyHostStatusText().c_str()));
}

int lobbyReceiveHCUnitList(ACTION_OBJECT* a)
{
    auto packet = std::make_unique<HCUnitListPacket>();
    // The packet is unpacked in full before a unit is registered, so a broken packet adds none.
    if (a->bitOffset < 0 || packet->pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    hcunitListReceive(*packet);
    return a->bitOffset;
}

int lobbyReceiveBuildingVisLevels(ACTION_OBJECT* a)
{
    // A negative size would turn into a huge count in the size_t cast below.
    if (a->bitOffset < 0 || a->size < 0)
        return a->bitOffset = -NURL_EINVAL;
    stratApplyBuildingStateRun(a->buffer, size_t(a->size));
    // Size counts bytes and the offset counts bits: 10 bytes move it by 80.
    return a->bitOffset += a->size * 8;
}

int lobbyReceiveArenaDescription(ACTION_OBJECT* a)
{
    const int end = hostSettingsPack(0, a);
    // The label is refreshed only after settings were read. An end of 0 is returned as it is
    // without a refresh, and a negative one becomes the common error value.
    if (end > 0)
        lobbyShowHostStatus();
    return end < 0 ? (a->bitOffset = -NURL_EINVAL) : end;
}

int lobbyReceiveHCUnitLocations(ACTION_OBJECT* a)
{
    nurl_network_array<LocationElement> array;
    if (!readArray(a, array))
        return a->bitOffset;
    dbgPrintf("Receiving %u incoming HC Unit Locations", unsigned(array.elements.size()));
    // The array is already consumed here, so a connection without a client still returns a good
    // offset and the locations are dropped.
    if (vy7::Client* c = vy7::Client::FromNurlIndex(a->t))
        for (const LocationElement& e : array.elements)
            c->ProcessHCUnitLocation(e.r);
    return a->bitOffset;
}

int lobbyReceiveUnitCountryChange(ACTION_OBJECT* a)
{
    nurl_network_array<CountryChangeElement> array;
    if (!readArray(a, array))
        return a->bitOffset;
    clientPrintf("t:%d Receiving %u incoming unit country change", a->t, unsigned(array.elements.size()));
    if (vy7::Client* c = vy7::Client::FromNurlIndex(a->t))
        for (const CountryChangeElement& e : array.elements)
            c->ProcessUnitCountryChange(e.r);
    return a->bitOffset;
}

int lobbyReceiveOpinionPoll(ACTION_OBJECT* a)
{
    auto o = std::make_unique<nurl_network_object<OpinionPoll>>();
    o->pack(0, a);
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    // A poll that fails the test below is ignored without an error, since its bits were read
    // correctly: one with a single answer never reaches the client, but the offset is still
    // returned.
    const OpinionPoll& poll = o->body;
    // A poll needs an id, a question and a choice between at least two answers.
    if (o->type == 1 && poll.pollId != 0 && !poll.question.empty() && poll.answerCount > 1)
        if (vy7::Client* c = vy7::Client::FromNurlIndex(a->t))
            c->ProcessOpinionPoll(poll);
    return a->bitOffset;
}

int lobbyReceiveSwingMeter(ACTION_OBJECT* a)
{
    nurl_network_object<SwingMeter> o;
    o.pack(0, a);
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    // An object of another type counts as read but isn't delivered.
    if (o.type == 1)
        if (vy7::Client* c = vy7::Client::FromNurlIndex(a->t))
            c->ProcessSwingMeter(o.body);
    return a->bitOffset;
}

int lobbyReceiveTutorialStatus(ACTION_OBJECT* a)
{
    if (a->bitOffset < 0 || a->size < 0)
        return a->bitOffset = -NURL_EINVAL;
    // Whole pairs only: a partial pair at the end is left unread.
    const int64_t end = int64_t(a->size) * 8;
    // Taken from the global game client, not looked up by connection as in the other receivers. It
    // may be null; the pairs are then still read so that the offset advances.
    GameClient* client = GameClient::existing();
    // The sum is done in 64 bits so that a large size can't overflow. With 16-byte pairs, 40 bytes
    // from offset 0 give two pairs, and the loop ends at bit 256 of 320 with 8 bytes left.
    while (a->bitOffset >= 0 && int64_t(a->bitOffset) + TutorialStatus::Bytes * 8 <= end) {
        TutorialStatus pair;
        if (pair.pack(0, a) < 0)
            return a->bitOffset = -NURL_EINVAL;
        // Pairs are delivered as they are read, so those before a failing pair have already taken
        // effect.
        if (client)
            client->ProcessTutorialStatus(pnameText(pair.name), pair.mask);
    }
    if (int64_t(a->bitOffset) < end)
        dbgPrintf("TUT_PROGRESS: %d bytes of a partial pair left unread", int((end - a->bitOffset + 7) / 8));
    return a->bitOffset;
}

// A null pack function marks a method that is only received, a null receiver one that is only
// sent. The lobby installer decides the order of registration, and a number without a case is
// ignored.
void lobbyNoticeRegister(int method)
{
    switch (method) {
    case 0:
        nurlMakeCallback(208, 0, "", nullptr, lobbyReceiveHCUnitList);
        break;
    case 7:
        nurlMakeCallback(208, 7, "", nullptr, lobbyReceiveBuildingVisLevels);
        break;
    case 9:
        nurlMakeCallback(208, 9, "", nullptr, lobbyReceiveArenaDescription);
        break;
    case 14:
        nurlMakeCallback(208, 14, "", nullptr, lobbyReceiveHCUnitLocations);
        break;
    case 15:
        nurlMakeCallback(208, 15, "", nullptr, lobbyReceiveOpinionPoll);
        break;
    case 16:
        g_pollVote = nurlMakeCallback(208, 16, "", pollVotePack, nullptr);
        break;
    case 17:
        g_tutorialStatus = nurlMakeCallback(208, 17, "", tutorialStatusPack, lobbyReceiveTutorialStatus);
        break;
    case 18:
        nurlMakeCallback(208, 18, "", nullptr, lobbyReceiveSwingMeter);
        break;
    case 19:
        nurlMakeCallback(208, 19, "", nullptr, lobbyReceiveUnitCountryChange);
        break;
    default:
        break;
    }
}
