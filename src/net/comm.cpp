/*
 * Moves the vehicle and combat messages between the game client and the cell host. A sender hands
 * its record to netSend with a handle, and the packer registered for that handle casts userData
 * back to the same record type and writes the bits. A receiver reads from a->bitOffset, finds the
 * client through a->t, passes on the decoded record and returns the new bit offset, or a negative
 * code when the read fails. commInstallClientCallbacks fills the handles, so it has to run before
 * the senders. World updates also feed the delay statistics kept here.
 */
#include "net/comm.h"

#include "core/pname.h"
#include "fps/fpsemote.h"
#include "hud/pers.h"
#include "ml/vehupdate.h"
#include "net/client.h"
#include "net/dispatch.h"
#include "net/envelope.h"
#include "net/netjournal.h"
#include "net/netrecv_local.h"
#include "nurl/nurl_packet.h"
#include "nurl/nurl_names.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Null until commInstallClientCallbacks runs. Each handle ties a sender to the packer that knows
// its record type, so swapping two of them would make a packer cast userData to the wrong struct.
NURL_CALLBACK* g_vehicleRequest;
NURL_CALLBACK* g_update;
NURL_CALLBACK* g_clientHit;
NURL_CALLBACK* g_playerExit;
NURL_CALLBACK* g_damageList;

CommDelayStats g_delay;
// Holds just the latest id; the flag beside it is kept apart so that a first vehicle id of 0 is
// not mistaken for a repeat.
uint32_t g_lastKillCreditId;
bool g_killCreditSent;

constexpr int kOwnStateBytes = 1400;
constexpr int kInfDeathBits = 272;

// An own state already packed to bits; count is the number of bytes in use, with a partly filled
// last byte counted whole.
struct OwnStateBytes {
    uint8_t bytes[kOwnStateBytes];
    int count = 0;
};

// A body without fields: pack leaves the offset where it is, so inside nurl_network_object the
// message takes up only the 8-bit type.
struct DeathByBuilding {
    int32_t pack(int, ACTION_OBJECT* a) { return a->bitOffset; }
};

// The client of the connection; the game client for the world-wide notices when the
// connection has none bound.
vy7::Client* worldClient(int t)
{
    if (vy7::Client* c = vy7::Client::FromNurlIndex(t))
        return c;
    return GameClient::existing();
}

int32_t packVehicleRequest(ACTION_OBJECT* a)
{
    return commPackVEHICLE_REQUEST(1, a, static_cast<VehicleRequest*>(a->userData));
}

int32_t packOwnState(ACTION_OBJECT* a)
{
    auto* s = static_cast<OwnStateBytes*>(a->userData);
    if (!s)
        return a->bitOffset = -NURL_EINVAL;
    // commSendOwnState has already laid out the bits, so they are copied here as plain bytes.
    return a->bitOffset = nurlPackBytes(1, a->buffer, a->bitOffset, s->bytes, s->count);
}

int32_t packClientHit(ACTION_OBJECT* a)
{
    auto* m = static_cast<VehicleHitMessage*>(a->userData);
    if (!m)
        return a->bitOffset = -NURL_EINVAL;
    return m->serialize(1, a);
}

int32_t packPlayerExit(ACTION_OBJECT* a)
{
    return commPackPLAYER_EXIT(1, a, static_cast<PlayerExit*>(a->userData));
}

int32_t packBuildingHits(ACTION_OBJECT* a)
{
    return commPackBuildingHits(1, a, static_cast<BuildingHits*>(a->userData));
}

} // namespace

const CommDelayStats& commDelayStats() { return g_delay; }
void commResetDelayStats() { g_delay = CommDelayStats{}; }

int commSendVehicleRequest(int t, VehicleRequest* request)
{
    if (!request)
        return -NURL_EINVAL;
    commFillMachineId(request);
    return netSend(t, g_vehicleRequest, request);
}

int commSendPlayerExit(int t, uint32_t destination, const NurlTaggedId& place)
{
    if (t < 0)
        return -NURL_EINVAL;
    // The record lives in this stack frame, so nothing may keep its address once netSend has
    // returned.
    PlayerExit r;
    r.destination = destination;
    r.place = place;
    dmsLog(__FILE__, __LINE__, DMS_INFO, "sending player exit %d dest %d", int(r.exitWord), int(r.destination));
    return netSend(t, g_playerExit, &r);
}

int commSendKillCredit(int t, uint32_t vehicleId, uint32_t killer)
{
    // Compares with the last id only: credits for vehicles 7, 7 and 9 send two packets, and a
    // later 7 would send again.
    if (g_killCreditSent && vehicleId == g_lastKillCreditId)
        return 0;
    g_killCreditSent = true;
    g_lastKillCreditId = vehicleId;
    // The packet word holds the class in its low byte and the message number in its high byte: 140
    // is 0x8C and 35 is 0x23, giving 0x238C.
    Nurl::Packet packet(uint16_t(140 | (35 << 8)));
    int result;
    try {
        nurlPacketAppend(&packet, &killer, sizeof killer);
        result = nurlPacketSend(&packet, t, NURL_ROUTE_SOCKET);
    } catch (const std::exception&) {
        // An exception from building or sending the packet becomes a return code, so the damage
        // reports below still go out.
        result = -NURL_ENOBUFS;
    }
    vehupdateSendDamageReports(1);
    return result;
}

int commSendClientHit(int t, VehicleHitMessage* message) { return netSend(t, g_clientHit, message); }

int commSendOwnState(int t, VehicleState* record, const uint64_t* clock)
{
    if (!record)
        return -NURL_EINVAL;
    auto s = std::make_unique<OwnStateBytes>();
    // The last byte is sent whole, so the bits after the record's end must be zero.
    std::memset(s->bytes, 0, sizeof s->bytes);
    int32_t end;
    {
        // Bounds the packers to the 11200 bits of this buffer. The inner scope ends the bound
        // before netSend, whose packer writes to a different buffer.
        NurlBitRegion bound(s->bytes, int64_t(kOwnStateBytes) * 8);
        end = commPackVehicleState(1, s->bytes, 0, record);
        if (end >= 0 && clock) {
            // The packer takes a pointer it may write through, so the caller's const clock is
            // copied first.
            uint64_t value = *clock;
            end = nurlPackUInt64(1, s->bytes, end, &value, 64);
        }
    }
    if (end < 0)
        return -NURL_EINVAL;
    // Rounds up to whole bytes: a record ending at bit 1001 is sent as 126 bytes.
    s->count = (end + 7) / 8;
    return netSend(t, g_update, s.get());
}

int commSendBuildingHits(int t, BuildingHits* hits) { return netSend(t, g_damageList, hits); }

int commReceiveWorldUpdate(ACTION_OBJECT* a)
{
    // commReadWorldUpdate works from a byte pointer, so a message that starts inside a byte can't
    // be read and is refused.
    if (a->bitOffset < 0 || a->bitOffset % 8 != 0 || a->size < 0)
        return a->bitOffset = -NURL_EINVAL;
    const int32_t at = a->bitOffset / 8;
    if (at > a->size)
        return a->bitOffset = -NURL_EINVAL;
    // Records read into fresh slots (a field a record leaves out reads as 0), one list per
    // message, as a client operation may poll the transport again.
    const int count = at + 16 <= a->size ? std::min<int>(a->buffer[at + 15], WORLD_UPDATE_CAPACITY) : 0;
    // The count was peeked from byte 15 of the message: with at 4 and size 20 it comes from
    // buffer[19], while size 19 gives 0. One slot is allocated even for 0, so the reader gets a
    // valid pointer.
    std::unique_ptr<VehicleState[]> list(new VehicleState[size_t(count > 0 ? count : 1)]);
    WorldUpdateHeader header;
    uint64_t stamp = 0;
    const char* reason = nullptr;
    // Sampled once, because the same answer must steer both how the update is read and which
    // interval column is taken below.
    const bool up = clientBackchannelActive();
    int32_t end = commReadWorldUpdate(a->buffer + at, a->size - at, up, &header, list.get(), &stamp, &reason);
    if (end < 0) {
        // A message that is merely too short fails without a line in the log; other reasons are
        // printed.
        if (reason && std::strcmp(reason, "short") != 0)
            clientPrintf("%s", reason);
        return a->bitOffset = -NURL_EINVAL;
    }
    // Nothing is applied before the whole list and the stamp read; the mode was checked there.
    g_delay.updateMode = header.updateMode;
    const UpdateModeRow& row = commUpdateModes[header.updateMode];
    g_delay.updateInterval = up ? row.intervalUp : row.intervalDown;
    vy7::Client* client = vy7::Client::FromNurlIndex(a->t);
    if (client) {
        for (int i = 0; i < header.vehicleCount; ++i) {
            // Identity flag 0x1: one of the player's own squad, named as the client knows it.
            if ((list[i].flags & VS_IDENTITY) && (list[i].identityFlags & 0x1))
                list[i].squadName = client->GetSquad().squad.shortName;
            client->ProcessVehicleState(list[i]);
        }
        client->ProcessWorldUpdate(header);
    }
    // The clock is brought up to date first, so that the arrival time paired with the host's stamp
    // isn't left over from an earlier update.
    nurlUpdateClock64();
    g_delay.ring.add(nurlClock64, stamp);
    // The reader counts bits from the start of the message, so its start is added back: at 4 and
    // end 200 give offset 232.
    return a->bitOffset = at * 8 + end;
}

int commReceiveVehicleReply(ACTION_OBJECT* a)
{
    VehicleReply r;
    if (a->bitOffset < 0 || commPackVEHICLE_REPLY(0, a, &r) < 0)
        return a->bitOffset = -NURL_EINVAL;
    // Without a client the reply is dropped, yet the offset has moved past it and the call still
    // counts as a success.
    if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
        client->ProcessVehicleReply(r);
    return a->bitOffset;
}

int commReceiveHostHit(ACTION_OBJECT* a)
{
    auto m = std::make_unique<VehicleHitMessage>();
    if (a->bitOffset < 0 || m->serialize(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
        client->ProcessVehicleHit(*m);
    dmsLog(__FILE__, __LINE__, DMS_ASSERT, "Vehicle Hit: from %d sent %llu numcomponentshit %zu\n", int(m->vehicleIndex),
           static_cast<unsigned long long>(nurlClock64), size_t(m->count));
    return a->bitOffset;
}

// The two words of the record go different ways: exitWord appears in the first log line, while the
// client acts on destination.
int commReceivePlayerExit(ACTION_OBJECT* a)
{
    PlayerExit r;
    if (a->bitOffset < 0 || commPackPLAYER_EXIT(0, a, &r) < 0)
        return a->bitOffset = -NURL_EINVAL;
    dmsLog(__FILE__, __LINE__, DMS_ASSERT, "received player exit destination %d", int(r.exitWord));
    if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t)) {
        clientPrintf("t:%d ec:%u fce", a->t, r.destination);
        client->ProcessPlayerExit(r.destination);
    } else {
        clientPrintf("t:%d ec:%u fce/no client", a->t, r.destination);
    }
    return a->bitOffset;
}

int commReceiveInfDeath(ACTION_OBJECT* a)
{
    // Refused before the offset is touched; the message is not consumed in this case.
    if (!a->endpoint)
        return -ENURL_CB_REQ_DATA;
    // The content is not used; it is skipped only as far as the payload reaches.
    if (a->bitOffset < 0 || int64_t(a->bitOffset) + kInfDeathBits > int64_t(a->size) * 8)
        return a->bitOffset = -NURL_EINVAL;
    // 272 bits are 34 bytes, so from offset 0 a payload of 34 bytes passes and one of 33 (264
    // bits) does not. The sum above is done in 64 bits so that it can't overflow.
    return a->bitOffset += kInfDeathBits;
}

int commReceiveResupply(ACTION_OBJECT* a)
{
    uint32_t value = 0;
    uint64_t name = 0;
    // This word is read only to reach the name behind it. A failed read makes the offset negative,
    // and the chain is tested once at its end.
    int32_t at = nurlPackUInt32(0, a->buffer, a->bitOffset, &value, 0);
    at = nurlPackUInt64(0, a->buffer, at, &name, 64);
    if (at < 0)
        return a->bitOffset = -NURL_EINVAL;
    const std::string supplier = pnameText(name);
    netJournal("fpFPSReceiveResupply %s", supplier.c_str());
    fpFPSReceiveResupply(supplier.c_str(), nullptr);
    return a->bitOffset = at;
}

int commReceiveMove(ACTION_OBJECT* a)
{
    // With no own vehicle there is nothing to move: the message is refused unread and bitOffset
    // keeps its value.
    if (!persGetOwnVehicle())
        return -NURL_EINVAL;
    int32_t p[3] = {};
    int32_t at = a->bitOffset;
    for (int32_t& v : p)
        at = nurlPackInt32(0, a->buffer, at, &v, 0);
    if (at <= 0)
        return a->bitOffset = -NURL_EINVAL;
    netJournal("persSetOwnPosition %d %d %d", p[0], p[1], p[2]);
    return a->bitOffset = at;
}

int commReceiveRemoveList(ACTION_OBJECT* a)
{
    auto r = std::make_unique<RemoveList>();
    // The whole list is read before the first removal, so a list that breaks off halfway removes
    // nothing.
    if (a->bitOffset < 0 || r->pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
        for (uint32_t i = 0; i < r->count; ++i)
            client->ProcessVehicleRemoval(r->ids[i]);
    return a->bitOffset;
}

int commReceiveGameTime(ACTION_OBJECT* a)
{
    GameTimeUpdate r;
    if (a->bitOffset < 0 || r.pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    // Goes through worldClient, unlike the vehicle receivers: the notice concerns the whole world,
    // so it also reaches the game client when the connection has no client bound.
    if (vy7::Client* client = worldClient(a->t))
        client->ProcessGameTimeUpdate(r);
    return a->bitOffset;
}

int commReceiveCaptureState(ACTION_OBJECT* a)
{
    CaptureState r;
    if (a->bitOffset < 0 || r.pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (vy7::Client* client = worldClient(a->t))
        client->ProcessCaptureState(r);
    return a->bitOffset;
}

int commReceiveDeathByBuilding(ACTION_OBJECT* a)
{
    // The message has no content beyond its envelope; its arrival is what kills the crew.
    nurl_network_object<DeathByBuilding> o;
    if (a->bitOffset < 0 || o.pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    persKillCrew();
    return a->bitOffset;
}

int commReceiveStratEvents(ACTION_OBJECT* a)
{
    auto packet = std::make_unique<Strat::EventPacket>();
    // A result of 0 is refused too, since a packet that was read must have moved the offset
    // forward.
    if (a->bitOffset < 0 || packet->pack(0, a) <= 0)
        return a->bitOffset = -NURL_EINVAL;
    if (vy7::Client* client = worldClient(a->t))
        client->ProcessStratOwnership(*packet);
    return a->bitOffset;
}

int commInstallClientCallbacks()
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "commInstallClientCallbacks  <======>");
    // The class is selected before its callbacks are made. Handles are kept just for the messages
    // sent through netSend; the receive-only ones are needed by the transport alone.
    return netInstall([] {
        nurlSelectClass(140, "");
        nurlMakeCallback(140, 22, "", nullptr, commReceiveWorldUpdate);
        nurlMakeCallback(140, 20, "", nullptr, commReceiveVehicleReply);
        nurlMakeCallback(140, 27, "", nullptr, commReceiveHostHit);
        g_vehicleRequest = nurlMakeCallback(140, 28, "", packVehicleRequest, nullptr);
        g_update = nurlMakeCallback(140, 21, "", packOwnState, nullptr);
        g_clientHit = nurlMakeCallback(140, 26, "", packClientHit, nullptr);
        // Registered with both a packer and a receiver, because player exits travel in both
        // directions under one number.
        g_playerExit = nurlMakeCallback(140, 32, "", packPlayerExit, commReceivePlayerExit);
        nurlMakeCallback(140, 39, "", nullptr, commReceiveInfDeath);
        nurlMakeCallback(140, 36, "", nullptr, commReceiveResupply);
        nurlMakeCallback(140, 37, "", nullptr, commReceiveMove);
        nurlMakeCallback(140, 33, "", nullptr, commReceiveRemoveList);
        nurlMakeCallback(140, 29, "", nullptr, commReceiveGameTime);
        g_damageList = nurlMakeCallback(140, 132, "", packBuildingHits, nullptr);
        nurlMakeCallback(140, 133, "", nullptr, commReceiveCaptureState);
        nurlMakeCallback(140, 131, "", nullptr, commReceiveDeathByBuilding);
        nurlMakeCallback(140, 128, "", nullptr, commReceiveStratEvents);
    });
}
