/*
 * Sends and receives the mission messages of class 238 and the instance messages of class 209. The
 * two installers register the codecs and receivers and store the handles that the send functions
 * pass to netSend, so they must run before anything is sent. A send function passes a record to
 * netSend, and the pack function registered with the handle writes it from a->userData. Receivers
 * read a whole message first and then hand it to the client found for the connection. The latest
 * room list and instance listing also stay here for later queries.
 */
#include "net/mission.h"

#include "core/dbg.h"
#include "net/dispatch.h"
#include "net/envelope.h"
#include "net/netrecv_local.h"
#include "nurl/nurl_names.h"

#include <memory>

namespace {

// Filled by the two installers. Methods that are only received get no handle here.
NURL_CALLBACK* g_postRequest;
NURL_CALLBACK* g_updateRequest;
NURL_CALLBACK* g_exit;
NURL_CALLBACK* g_weaponListRequest;
NURL_CALLBACK* g_detail;
NURL_CALLBACK* g_listing;
NURL_CALLBACK* g_select;

// Replaced only after a full read, so a malformed message leaves the previous contents in place.
MissionRoomList g_roomList;
Instance::Listing g_lastListing;

int32_t packPostRequest(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_INFO, "sending MISSION_POST_REQ  ====>>>>");
    return netPackUserData<MissionPostRequest>(a);
}

// The update request travels as a MissionPostReply, the same type missionReceivePostReply reads,
// so a layout change there affects both messages.
int32_t packUpdateRequest(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_INFO, "sending MISSION_UPDATE_REQ  ====>>>>");
    return netPackUserData<MissionPostReply>(a);
}

int32_t packExit(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_INFO, "sending MISSION_EXIT  ====>>>>");
    auto* id = static_cast<uint32_t*>(a->userData);
    if (!id)
        return a->bitOffset = -NURL_EINVAL;
    // The message is just the mission id; width 0 asks the packer for the full 32 bits.
    return a->bitOffset = nurlPackUInt32(1, a->buffer, a->bitOffset, id, 0);
}

int32_t packWeaponListRequest(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_INFO, "sending WEP_LIST_REQ  ====>>>>");
    return netPackUserData<WeaponListRequest>(a);
}

// The payload is the whole message wrapper with action, key and value, not a bare MissionDetail.
int32_t packDetail(ACTION_OBJECT* a)
{
    auto* m = static_cast<nurl_network_msg<MissionDetail>*>(a->userData);
    if (!m)
        return a->bitOffset = -NURL_EINVAL;
    return m->pack(1, a);
}

int32_t packKeyedRequest(ACTION_OBJECT* a)
{
    auto* r = static_cast<Instance::KeyedRequest*>(a->userData);
    if (!r)
        return a->bitOffset = -NURL_EINVAL;
    return r->serialize(1, a);
}

int32_t packKey(ACTION_OBJECT* a)
{
    auto* k = static_cast<Instance::Key*>(a->userData);
    if (!k)
        return a->bitOffset = -NURL_EINVAL;
    return k->serialize(1, a);
}

} // namespace

int missionSendPostRequest(int t, MissionPostRequest* record)
{
    dmsLog(__FILE__, __LINE__, DMS_INFO, "missionSendPostRequest  ====>>>>");
    return netSend(t, g_postRequest, record);
}

int missionSendUpdateRequest(int t, MissionPostReply* record)
{
    dmsLog(__FILE__, __LINE__, DMS_INFO, "missionSendUpdateRequest  ====>>>>");
    return netSend(t, g_updateRequest, record);
}

// The codec gets the address of this parameter, which is valid only until the function returns, so
// the packing has to happen inside netSend.
int missionSendExit(int t, uint32_t missionId) { return netSend(t, g_exit, &missionId); }

int missionSendWeaponListRequest(int t, const NurlTaggedId& place, uint32_t first, uint32_t second)
{
    WeaponListRequest r;
    r.place = place;
    r.first = first;
    r.second = second;
    return netSend(t, g_weaponListRequest, &r);
}

// Action 0 marks the request, the key names the mission and value is 1 to join or 0 just to look.
// The body stays at its defaults.
int missionSendDetailRequest(int t, uint32_t missionId, bool join)
{
    nurl_network_msg<MissionDetail> m;
    m.action = 0;
    m.key = missionId;
    m.value = join ? 1 : 0;
    return netSend(t, g_detail, &m);
}

bool instanceSendListRequest(uint16_t category, uint16_t type, uint64_t owner, int t)
{
    Instance::KeyedRequest r;
    // Incremented before use, so each listing request carries a new number: with the counter at 4,
    // this one sends 5. The number is used up even if the send fails.
    r.value = ++Instance::listRequestCounter;
    r.key.id = 0;
    r.key.owner = owner;
    r.key.category = category;
    r.key.type = type;
    return netSend(t, g_listing, &r) >= 0;
}

// Sends the full key, this time with the instance id and without a request number. The result only
// says whether netSend accepted it; the answer arrives in instanceReceiveReply.
bool instanceSendSelect(uint16_t category, uint16_t type, uint64_t owner, uint64_t id, int t)
{
    Instance::Key k;
    k.id = id;
    k.owner = owner;
    k.category = category;
    k.type = type;
    return netSend(t, g_select, &k) >= 0;
}

void clientMissionDetailReply(int t, const MissionDetail& detail)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientMissionDetailReply - START  <======>");
    // Without a client for this connection the detail is dropped and only the log shows that it
    // came.
    if (vy7::Client* client = vy7::Client::FromNurlIndex(t)) {
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientMissionDetailReply:  Call - ProcessMissionDetail  <======>");
        client->ProcessMissionDetail(detail);
    }
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientMissionDetailReply:  END  <======>");
}

void clientMissionUpdateReply(int t, const MissionUpdateAction& action)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientMissionUpdateReply - START  <======>");
    vy7::Client* client = vy7::Client::FromNurlIndex(t);
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientMissionUpdateReply: vy7::Client::FromNurlIndex() - Client:  %s  <======>",
           client ? "Found" : "NOT Found");
    // The log line above tells whether a client was found; without one the action is dropped.
    if (client)
        client->ProcessMissionUpdateAction(action);
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientMissionUpdateReply - END  <======>");
}

// Both accessors return references to the stored objects, so their contents change when the next
// message is received. Copy what must outlive that.
const MissionRoomList& missionRoomList() { return g_roomList; }
const Instance::Listing& instanceLastListing() { return g_lastListing; }

int MISSION_DETAIL::receive(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient->nurl_network_msg->callbackRecv  <<<<====");
    auto m = std::make_unique<nurl_network_msg<MissionDetail>>();
    // A negative offset means an earlier step already failed, so the test comes before pack
    // touches the message.
    if (a->bitOffset < 0 || m->pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "MISSION_DETAIL::receive (T) - START  <======>");
    // Action 2 is the host's failure answer. It is reported as an error although the message was
    // read in full, so a->bitOffset stays at its end and the client is not called.
    if (m->action == 2) {
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "MISSION_DETAIL::receive (T) - Action FAILED  <======>");
        return -NURL_EINVAL;
    }
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "MISSION_DETAIL::receive (T) Call:  clientMissionDetailReply");
    clientMissionDetailReply(a->t, m->body);
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "MISSION_DETAIL::receive (T) - END  <======>");
    return a->bitOffset;
}

int missionReceivePostReply(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_INFO, "_recvMISSION_POST_REPLY - START  <<<<====");
    MissionPostReply r;
    // The handler only runs the client's part; the value returned to the caller is netReceive's
    // own.
    int end = netReceive(a, r, [](vy7::Client& c, const MissionPostReply& reply) {
        dmsLog(__FILE__, __LINE__, DMS_INFO, "client::mission_post_reply. Posted:  %d, reasoncode:  %d, missionID:  %d",
               reply.posted, reply.reasonCode, int(reply.missionId));
        c.ProcessMissionPostReply(reply);
    });
    dmsLog(__FILE__, __LINE__, DMS_INFO, "_recvMISSION_POST_REPLY - END  <<<<====");
    return end;
}

int missionReceiveUpdateAction(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "_recvMISSION_UPDATE_ACTION  <<<<====");
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "_recvMISSION_UPDATE_ACTION - START  <======>");
    MissionUpdateAction r;
    // The action must be read completely before the client sees it. A missing client is no error:
    // the offset reached is still returned.
    if (a->bitOffset < 0 || r.pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "_recvMISSION_UPDATE_ACTION - missionID:  %d, Target Change:  %s",
           int(r.missionId), r.targetChange ? "true" : "false");
    clientMissionUpdateReply(a->t, r);
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "_recvMISSION_UPDATE_ACTION - END  <======>");
    return a->bitOffset;
}

int missionReceiveWeaponList(ACTION_OBJECT* a)
{
    // The client reads the list itself; it gets the payload only once the whole list reads.
    const int32_t start = a->bitOffset;
    // The first pass only checks that the list can be read and finds its end; the result is thrown
    // away.
    auto probe = std::make_unique<ClientWeaponList>();
    if (start < 0 || probe->pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    const int32_t end = a->bitOffset;
    if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t)) {
        // Rewinds so that the client starts at the same bit as the probe. If the list spans bits
        // 32 to 232, the client reads from 32.
        a->bitOffset = start;
        client->ProcessClientWeaponList(a);
    }
    // Puts the probe's end back, so the returned offset does not depend on how far the client
    // read.
    return a->bitOffset = end;
}

int missionReceiveResults(ACTION_OBJECT* a)
{
    auto r = std::make_unique<MissionResults>();
    return netReceive(a, *r, [](vy7::Client& c, const MissionResults& x) { c.ProcessMissionResults(x); });
}

int missionReceiveRoomList(ACTION_OBJECT* a)
{
    auto r = std::make_unique<MissionRoomList>();
    if (a->bitOffset < 0 || r->pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    // Stored before the client is called, so a client that asks missionRoomList() meanwhile sees
    // the new list. It is kept even when no client is found.
    g_roomList = *r;
    if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
        client->ProcessMissionRoomList(g_roomList);
    return a->bitOffset;
}

int missionReceiveLaunchUpdate(ACTION_OBJECT* a)
{
    MissionLaunchUpdate r;
    return netReceive(a, r, [](vy7::Client& c, const MissionLaunchUpdate& x) { c.ProcessMissionLaunchUpdate(x); });
}

int missionReceiveListUpdate(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient->nurl_network_msg->callbackRecv  <<<<====");
    nurl_network_msg<MissionListUpdateMsg> m;
    return netReceive(a, m, [](vy7::Client& c, const nurl_network_msg<MissionListUpdateMsg>& x) {
        // Only the key goes to the client, narrowed to 32 bits.
        c.ProcessMissionListUpdate(uint32_t(x.key));
    });
}

// Reads into a fresh listing, so a failure halfway cannot damage the stored one. Unlike the
// mission receivers, it calls the client on failure too, with a null pointer, while
// instanceLastListing() keeps giving the previous listing.
int instanceReceiveListing(ACTION_OBJECT* a)
{
    Instance::Listing fresh;
    const bool read = a->bitOffset >= 0 && fresh.serializeBody(0, a) >= 0;
    if (read)
        g_lastListing = std::move(fresh);
    else
        dbgPrintf("Runtime exception processing Instance::Listing: %s", "short or malformed listing");
    if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
        client->ProcessInstanceList(read ? &g_lastListing : nullptr);
    return read ? a->bitOffset : (a->bitOffset = -NURL_EINVAL);
}

int instanceReceiveReply(ACTION_OBJECT* a)
{
    Instance::KeyedReply r;
    if (a->bitOffset < 0 || r.serialize(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    // Replies with any other result are read and dropped, yet still count as received, so the
    // offset is returned as usual.
    if (r.result == 1)
        if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
            client->ProcessInstanceReply(r);
    return a->bitOffset;
}

// Registers class 238. A null pack function marks a method that is only received, a null receiver
// one that is only sent; the detail method has both, as its request and answer share one number.
int clientInstallMissionCallbacks()
{
    return netInstall([] {
        nurlSelectClass(238, "");
        g_postRequest = nurlMakeCallback(238, 202, "", packPostRequest, nullptr);
        g_updateRequest = nurlMakeCallback(238, 215, "", packUpdateRequest, nullptr);
        g_exit = nurlMakeCallback(238, 211, "", packExit, nullptr);
        g_weaponListRequest = nurlMakeCallback(238, 204, "", packWeaponListRequest, nullptr);
        nurlMakeCallback(238, 203, "", nullptr, missionReceivePostReply);
        nurlMakeCallback(238, 216, "", nullptr, missionReceiveUpdateAction);
        nurlMakeCallback(238, 205, "", nullptr, missionReceiveWeaponList);
        nurlMakeCallback(238, 208, "", nullptr, missionReceiveResults);
        nurlMakeCallback(238, 209, "", nullptr, missionReceiveRoomList);
        nurlMakeCallback(238, 210, "", nullptr, missionReceiveLaunchUpdate);
        g_detail = nurlMakeCallback(238, 201, "", packDetail, MISSION_DETAIL::receive);
        nurlMakeCallback(238, 212, "", nullptr, missionReceiveListUpdate);
    });
}

// Registers class 209. Each request shares its method number with its answer: 1 for listings, 2
// for a selection.
int clientInstallInstanceCallbacks()
{
    return netInstall([] {
        nurlSelectClass(209, "");
        g_listing = nurlMakeCallback(209, 1, "", packKeyedRequest, instanceReceiveListing);
        g_select = nurlMakeCallback(209, 2, "", packKey, instanceReceiveReply);
        // Method 3 is only received and goes to the same receiver as the answer to a selection, so
        // a change there affects both.
        nurlMakeCallback(209, 3, "", nullptr, instanceReceiveReply);
    });
}
