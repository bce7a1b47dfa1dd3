/*
 * Carries the spawn and crew messages between the client and its connections. A sender fills a
 * record on its own stack and gives it with a registered handle to netSend; the packer registered
 * for that method finds the record again in the action object's user data and writes it. Inbound,
 * a receiver unpacks into a local record, and in most cases the client of the connection is looked
 * up and given it. The handles are file-level state filled by the two install functions, which
 * have to run before anything is sent.
 */
#include "net/spawn.h"

#include "core/dbg.h"
#include "core/pname.h"
#include "net/client.h"
#include "net/dispatch.h"
#include "net/envelope.h"
#include "net/netfields_local.h"
#include "net/netjournal.h"
#include "net/netrecv_local.h"
#include "nurl/nurl_names.h"
#include "ui/uigame.h"

namespace {

// Null until clientInstallSpawnCallbacks, or clientInstallAlertCallbacks for g_enemySpotted,
// stores the registration. netSend and clientSendDespawn test for that null.
NURL_CALLBACK* g_reserve;
NURL_CALLBACK* g_commandersRequest;
NURL_CALLBACK* g_crewJoin;
NURL_CALLBACK* g_crewAccept;
NURL_CALLBACK* g_crewsRequest;
NURL_CALLBACK* g_reserveCancel;
NURL_CALLBACK* g_clientSpawn;
NURL_CALLBACK* g_spawnAt;
NURL_CALLBACK* g_despawn;
NURL_CALLBACK* g_cancelSpawnQueue;
NURL_CALLBACK* g_enemySpotted;

// One value at full width (FE_JOIN_DENY, FE_CREW_ACCEPT).
struct OneValue {
    uint32_t value = 0;
    // The packer's result goes straight back into bitOffset, negative or not. receive therefore
    // tests the offset before calling this and the result after it.
    int32_t pack(int mode, ACTION_OBJECT* a) { return a->bitOffset = nurlPackUInt32(mode, a->buffer, a->bitOffset, &value, 0); }
};

// One byte (FE_CANCEL_SPAWN_QUEUED).
struct OneByte {
    uint8_t value = 0;
    int32_t pack(int mode, ACTION_OBJECT* a) { return a->bitOffset = nurlPackUInt8(mode, a->buffer, a->bitOffset, &value, 0); }
};

// FE_POST_LIST_REQ: the place alone.
struct PlaceRecord {
    NurlTaggedId place;
    int32_t pack(int mode, ACTION_OBJECT* a) { return a->bitOffset = nurlPackTaggedId(mode, a->buffer, a->bitOffset, &place); }
};

// Makes a plain function of each record type for nurlMakeCallback. R has to be the very type the
// sender passes to netSend, because the user data is a void pointer and is cast back without a
// check.
template <typename R>
int32_t packer(ACTION_OBJECT* a)
{
    return netPackUserData<R>(a);
}

int32_t sendFEClientSpawn(ACTION_OBJECT* a)
{
    dbgPrintf("_sendFEClientSpawn  ====>>>>");
    dmsLog(__FILE__, __LINE__, DMS_INFO, "_sendFEClientSpawn  ====>>>>");
    auto* r = static_cast<FEClientSpawn*>(a->userData);
    // This test only guards the log line; netPackUserData makes its own and refuses a null record
    // with -22.
    if (r)
        dmsLog(__FILE__, __LINE__, DMS_DEBUG, "[mmSpawnClientMessages::_sendFEClientSpawn] FE_CLIENT_SPAWN.loadout: %d",
               int(r->loadoutNumber));
    return netPackUserData<FEClientSpawn>(a);
}

int32_t packEnemySpotted(ACTION_OBJECT* a)
{
    // This record goes through the free function stratPackEnemySpotted, with 1 for writing,
    // instead of packer's call to a pack member.
    return stratPackEnemySpotted(1, a, static_cast<StratEnemySpotted*>(a->userData));
}

// The four bytes of a vehicle type word from the last to the first, as the post logs show them.
void typeBytes(uint32_t word, int out[4])
{
    // On a little-endian host 0x01020304 lies in memory as 04 03 02 01, so reading backwards gives
    // 1, 2, 3, 4, the most significant byte first.
    const auto* b = reinterpret_cast<const uint8_t*>(&word);
    for (int i = 0; i < 4; ++i)
        out[i] = b[3 - i];
}

// Differs from netReceive in that it looks up no client: deliver runs for every record that was
// read, so a receiver can log a message even on a connection without a client. After a failed read
// the offset is -22 and deliver is not called. The record is a local that ends with this call, so
// a client that keeps any of it has to copy it.
template <typename R, typename Deliver>
int receive(ACTION_OBJECT* a, Deliver deliver)
{
    R r;
    if (a->bitOffset < 0 || r.pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    deliver(r);
    return a->bitOffset;
}

} // namespace

int spawnSendReserve(int t, const NurlTaggedId& place, uint32_t vehicleType, uint32_t value)
{
    FEPostRequest r;
    r.place = place;
    r.vehicleType = vehicleType;
    r.value = value;
    return netSend(t, g_reserve, &r);
}

int spawnSendCommandersRequest(int t, const NurlTaggedId& place)
{
    PlaceRecord r{place};
    return netSend(t, g_commandersRequest, &r);
}

int spawnSendCrewJoin(int t, const NurlObjectId& object)
{
    // The same record type serves joining, cancelling and the inbound expiry; only the handle
    // tells the two outgoing messages apart.
    FEObjectRecord r{object};
    return netSend(t, g_crewJoin, &r);
}

int spawnSendCrewAccept(int t, uint32_t value)
{
    OneValue r{value};
    return netSend(t, g_crewAccept, &r);
}

int spawnSendCrewsRequest(int t, const NurlObjectId& object, uint32_t value)
{
    FECrewRequest r{object, value};
    return netSend(t, g_crewsRequest, &r);
}

int spawnSendReserveCancel(int t, const NurlObjectId& object)
{
    FEObjectRecord r{object};
    return netSend(t, g_reserveCancel, &r);
}

int mmSendClientSpawn(int t, const NurlObjectId& spawnPlace, uint8_t flag, uint8_t loadoutNumber)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "mmSendClientSpawn  <======>");
    FEClientSpawn r;
    r.spawnPlace = spawnPlace;
    // Folds any nonzero flag to 1, so 2 and 255 both go out as 1.
    r.flag = flag ? 1 : 0;
    r.loadoutNumber = loadoutNumber;
    dmsLog(__FILE__, __LINE__, DMS_DEBUG, "[mmSpawnClientMessages::mmSendClientSpawn] loadout: %d clientSpawn.loadout: %d",
           int(loadoutNumber), int(r.loadoutNumber));
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "mmSendClientSpawn.Send.MM_SEND_FE_CLIENT_SPAWN  ====>>>>");
    return netSend(t, g_clientSpawn, &r);
}

int spawnSendSpawnAt(int t, uint32_t vehicleType, const double* position)
{
    FEDirectSpawn r;
    r.vehicleType = vehicleType;
    // A non-null pointer has to lead to at least three doubles. present is set only together with
    // the copied coordinates, so the flag tells a real position at zero from none.
    if (position) {
        for (int i = 0; i < 3; ++i)
            r.position[i] = position[i];
        r.present = 1;
    }
    return netSend(t, g_spawnAt, &r);
}

int spawnSendCancelSpawnQueue(int t, uint8_t value)
{
    // Written before the send, so the line appears even when the method is not installed and the
    // send gives -22.
    netJournal("spawnSendCancelSpawnQueue %d %d", t, int(value));
    OneByte r{value};
    return netSend(t, g_cancelSpawnQueue, &r);
}

// Passes on the caller's own record without a copy, so it has to stay valid while nurlSend uses
// it.
int stratSendEnemySpotted(int t, StratEnemySpotted* record) { return netSend(t, g_enemySpotted, record); }

void clientSendDespawn(int t)
{
    // A message without a record: the user data is null, and the method is registered with
    // nurlEmptyPacker. Before installation the call does nothing, and the send's result is not
    // reported to the caller.
    if (g_despawn)
        nurlSend(t, g_despawn, nullptr, NURL_ROUTE_SOCKET);
}

void clientProcessPostAccept(int t, const FEPostAccept& r)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostAccept:  START  <======>");
    // The client is looked up anew for each message. Finding none is only logged, and as nothing
    // is returned, the receiver still gives the offset of a successful read.
    if (vy7::Client* client = vy7::Client::FromNurlIndex(t)) {
        clientPrintf("t:%d pAcc", t);
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostAccept:  Call - ProcessPostAccept  <======>");
        client->ProcessPostAccept(r);
    } else {
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostAccept:  No Client Error  <======>");
        clientPrintf("t:%d pAcc/no client", t);
    }
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostAccept:  END  <======>");
}

void clientProcessPostDeny(int t, const FEPostDeny& r)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostDeny:  START  <======>");
    if (vy7::Client* client = vy7::Client::FromNurlIndex(t)) {
        clientPrintf("t:%d pDen", t);
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostDeny:  Call - ProcessPostDeny  <======>");
        client->ProcessPostDeny(r);
    } else {
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostDeny:  No Client Error  <======>");
        clientPrintf("t:%d pDen/no client", t);
    }
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostDeny:  END  <======>");
}

void clientProcessSpawnNotify(int t, const FESpawnNotify& r)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessSpawnNotify - START  <======>");
    // This dispatcher can also be called with a record that did not come through
    // spawnReceiveSpawnNotify; the receiver adds only the unpacking and its own log lines.
    if (vy7::Client* client = vy7::Client::FromNurlIndex(t)) {
        clientPrintf("t:%d sNot", t);
        client->ProcessSpawnNotify(r);
    } else {
        clientPrintf("t:%d sNot/no client", t);
    }
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessSpawnNotify - END  <======>");
}

int spawnReceivePostAccept(ACTION_OBJECT* a)
{
    // a is captured for its connection index. The lambda runs before receive returns, so the
    // pointer is not used after the receiver has ended.
    return receive<FEPostAccept>(a, [a](const FEPostAccept& r) {
        int v[4];
        typeBytes(r.object.second, v);
        const NurlTaggedId& p = r.object.tagged;
        // spare is printed as its low byte and the bits above it: 0x0302 appears as 2:3.
        dmsPrint(__FILE__, __LINE__, DMS_NOTICE, "post Accept: %d:%d:%d:%d:%d %d:%d:%d:%d %d %d\n", p.a, p.b, p.tag,
                 p.spare & 0xFF, p.spare >> 8, v[0], v[1], v[2], v[3], int(r.object.id), r.value);
        clientProcessPostAccept(a->t, r);
    });
}

int spawnReceivePostDeny(ACTION_OBJECT* a)
{
    // Here the client handles the message before the line is printed, the reverse of
    // spawnReceivePostAccept, so the dispatcher's log lines come first.
    return receive<FEPostDeny>(a, [a](const FEPostDeny& r) {
        clientProcessPostDeny(a->t, r);
        int v[4];
        typeBytes(r.vehicleType, v);
        dmsPrint(__FILE__, __LINE__, DMS_NOTICE, "postDeny: %d:%d:%d:%d %d\n", v[0], v[1], v[2], v[3], int(r.value));
    });
}

int spawnReceivePostExpired(ACTION_OBJECT* a)
{
    return receive<FEObjectRecord>(a, [a](const FEObjectRecord& r) {
        // With no client the expiry changes nothing, but the line below is still printed.
        if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
            client->ProcessCrewPostExpired(r);
        int v[4];
        typeBytes(r.object.second, v);
        const NurlTaggedId& p = r.object.tagged;
        dmsPrint(__FILE__, __LINE__, DMS_NOTICE, "post Expired: %d:%d:%d:%d:%d %d:%d:%d:%d %d\n", p.a, p.b, p.tag,
                 p.spare & 0xFF, p.spare >> 8, v[0], v[1], v[2], v[3], int(r.object.id));
    });
}

int spawnReceivePostList(ACTION_OBJECT* a)
{
    return receive<FEPostListResponse>(a, [a](const FEPostListResponse& r) {
        if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
            client->ProcessCrewList(r);
    });
}

int spawnReceiveJoinAccept(ACTION_OBJECT* a)
{
    return receive<FEJoinAccept>(a, [a](const FEJoinAccept& r) {
        if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
            client->ProcessCrewJoinAccept(r);
        int v[4];
        typeBytes(r.object.second, v);
        dmsPrint(__FILE__, __LINE__, DMS_NOTICE, "join Accept: %d:%d:%d:%d %d %d:%d\n", v[0], v[1], v[2], v[3],
                 int(r.object.id), int(r.first), int(r.last));
    });
}

int spawnReceiveJoinDeny(ACTION_OBJECT* a)
{
    return receive<OneValue>(a, [a](const OneValue& r) {
        if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
            client->ProcessCrewJoinDeny(r.value);
        dmsPrint(__FILE__, __LINE__, DMS_NOTICE, "joinDeny: %d\n", int(r.value));
    });
}

int spawnReceiveJoinPermRequest(ACTION_OBJECT* a)
{
    return receive<FEJoinPermRequest>(a, [a](const FEJoinPermRequest& r) {
        if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
            client->ProcessCrewRequest(r);
        dmsPrint(__FILE__, __LINE__, DMS_NOTICE, "join vehicle requested by %u:%s\n", r.playerId, pnameText(r.name));
    });
}

int spawnReceiveSpawnNotify(ACTION_OBJECT* a)
{
    dbgPrintf("_recvFESpawnNotify - START  <<<<====");
    dmsLog(__FILE__, __LINE__, DMS_INFO, "_recvFESpawnNotify - START  <<<<====");
    // The offset is held back so that the END lines are written after a failed read as well as a
    // good one.
    int end = receive<FESpawnNotify>(a, [a](const FESpawnNotify& r) { clientProcessSpawnNotify(a->t, r); });
    dbgPrintf("_recvFESpawnNotify - END  <<<<====");
    dmsLog(__FILE__, __LINE__, DMS_INFO, "_recvFESpawnNotify - END  <<<<====");
    return end;
}

int spawnReceiveCrewBailed(ACTION_OBJECT* a)
{
    return receive<FETwoValues>(a, [a](const FETwoValues& r) {
        if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
            client->ProcessCrewBailed(r);
        // The client gets both values; the log shows only the second.
        dmsPrint(__FILE__, __LINE__, DMS_NOTICE, "crewBailed %d\n", int(r.second));
    });
}

int spawnReceiveSpawnQueued(ACTION_OBJECT* a)
{
    // No client is looked up: the place in the queue goes straight to the interface's display.
    return receive<FETwoValues>(a, [](const FETwoValues& r) {
        netJournal("uiShowSpawnQueue %d %d", int(r.first), int(r.second));
        uiShowSpawnQueue(int(r.first), int(r.second));
    });
}

int spawnReceiveBalanceStates(ACTION_OBJECT* a)
{
    // Written out instead of using receive because delivery depends on the object's type. A type
    // other than 1 is no error: its body is ignored and the offset after the read is returned as
    // usual.
    nurl_network_object<FEBalanceStates> o;
    if (a->bitOffset < 0 || o.pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (o.type == 1)
        if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
            client->ProcessBalanceStates(o.body);
    return a->bitOffset;
}

int clientInstallSpawnCallbacks()
{
    return netInstall([] {
        // netInstall runs these at once, and an exception from one ends in dmsFatal. The fourth
        // argument is the packer of a method the client sends, the fifth the receiver of one it
        // gets; each method here has one of them and null for the other. Handles are kept only for
        // the sending methods, since the senders need them. A new sender needs its handle stored
        // here, with a packer for the record type it passes.
        nurlSelectClass(227, "");
        g_reserve = nurlMakeCallback(227, 200, "", packer<FEPostRequest>, nullptr);
        nurlMakeCallback(227, 201, "", nullptr, spawnReceivePostAccept);
        nurlMakeCallback(227, 202, "", nullptr, spawnReceivePostDeny);
        nurlMakeCallback(227, 211, "", nullptr, spawnReceivePostExpired);
        g_commandersRequest = nurlMakeCallback(227, 203, "", packer<PlaceRecord>, nullptr);
        nurlMakeCallback(227, 204, "", nullptr, spawnReceivePostList);
        g_crewJoin = nurlMakeCallback(227, 205, "", packer<FEObjectRecord>, nullptr);
        nurlMakeCallback(227, 206, "", nullptr, spawnReceiveJoinAccept);
        nurlMakeCallback(227, 207, "", nullptr, spawnReceiveJoinDeny);
        nurlMakeCallback(227, 208, "", nullptr, spawnReceiveJoinPermRequest);
        g_crewAccept = nurlMakeCallback(227, 210, "", packer<OneValue>, nullptr);
        g_crewsRequest = nurlMakeCallback(227, 209, "", packer<FECrewRequest>, nullptr);
        g_reserveCancel = nurlMakeCallback(227, 212, "", packer<FEObjectRecord>, nullptr);
        g_clientSpawn = nurlMakeCallback(227, 214, "", sendFEClientSpawn, nullptr);
        nurlMakeCallback(227, 215, "", nullptr, spawnReceiveSpawnNotify);
        nurlMakeCallback(227, 217, "", nullptr, spawnReceiveCrewBailed);
        g_spawnAt = nurlMakeCallback(227, 220, "", packer<FEDirectSpawn>, nullptr);
        g_despawn = nurlMakeCallback(227, 221, "", nurlEmptyPacker, nullptr);
        nurlMakeCallback(227, 222, "", nullptr, spawnReceiveSpawnQueued);
        g_cancelSpawnQueue = nurlMakeCallback(227, 223, "", packer<OneByte>, nullptr);
        nurlMakeCallback(227, 224, "", nullptr, spawnReceiveBalanceStates);
    });
}

int clientInstallAlertCallbacks()
{
    return netInstall([] {
        nurlSelectClass(206, "");
        // Only the outgoing side is registered, so the receiver is null.
        g_enemySpotted = nurlMakeCallback(206, 32, "", packEnemySpotted, nullptr);
    });
}
