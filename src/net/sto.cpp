/*
 * Keeps the registry of server-tracked objects, converts them to and from records, and gathers
 * damage values for sending. For a received record, stoCreate picks the class from the type code,
 * lets the object read itself and passes it to stoRegister, which activates it and takes
 * ownership. Damage enters one shared queue through queueValue and leaves it in
 * stoFlushDamageQueue. stoMakeCallback must have run for methods 244 and 245 before updates and
 * damage can go out, since it sets the two handles they are sent with.
 */
#include "net/sto.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "net/client.h"
#include "net/netjournal.h"
#include "net/netrecv_local.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "nurl/nurl_names.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using Registry = std::map<uint32_t, std::unique_ptr<ServerTrackedObject>>;

// The map owns the objects and keeps them in id order, which is the order the walks below follow.
// It is built on first use, so it doesn't depend on the start-up order of other globals.
Registry& registry()
{
    static Registry r;
    return r;
}

uint32_t g_localId; // ids of objects made here
constexpr uint32_t kLocalIdWrap = 10000;

NURL_CALLBACK* g_updateHandle; // 205/244
NURL_CALLBACK* g_damageHandle; // 205/245

// The queue's type is 1 for the first send of a flush, 2 for the following ones and 3 between
// flushes.
constexpr uint32_t kQueueIdle = 3, kQueueFirst = 1, kQueueNext = 2;

StoDamageQueue& queue()
{
    static StoDamageQueue q = [] {
        StoDamageQueue made;
        made.type = kQueueIdle;
        made.maxBytes = 522;
        return made;
    }();
    return q;
}

// The vehicle rule: adds to the first entry of id whose sum can't overflow, else appends.
// Terrain: a 0 only marks (appended when there is no entry), and the sum may equal the value.
bool queueAdd(uint32_t id, int64_t value, bool terrain)
{
    std::vector<StoDamage>& entries = queue().elements;
    bool seen = false;
    for (StoDamage& e : entries) {
        if (e.id != id)
            continue;
        seen = true;
        if (value == 0)
            break;
        // Negative values are stored as their unsigned 64-bit pattern, so the entry is turned back
        // into a signed number before adding.
        const int64_t old = int64_t(e.value);
        int64_t sum = 0;
        if (__builtin_add_overflow(old, value, &sum))
            continue;
        // In effect only values of the same sign are merged. For a vehicle, 50 onto an entry of
        // 100 gives 150 and is stored; 50 onto -30 gives 20, which is not above 50, so the search
        // goes on and 50 may get an entry of its own. One id can therefore have several entries.
        const bool fits = value > 0 ? (sum > old && (terrain ? sum >= value : sum > value))
                                    : (sum < old && (terrain ? sum <= value : sum < value));
        if (fits) {
            e.value = uint64_t(sum);
            return true;
        }
    }
    if (value == 0) {
        if (!terrain)
            return false;
        if (seen)
            return true;
    }
    StoDamage d;
    d.id = id;
    d.value = uint64_t(value);
    entries.push_back(d);
    return true;
}

// The entry leaves the map before deactivate() runs, so a deactivation that looks up or removes
// the same id finds nothing and can't delete the object twice. The local pointer frees the object
// at the end.
void dropObject(Registry::iterator it)
{
    std::unique_ptr<ServerTrackedObject> object = std::move(it->second);
    registry().erase(it);
    if (object->isActive())
        object->deactivate();
}

int32_t packOne(ACTION_OBJECT* a)
{
    // The cast from void* is unchecked: the sender must pass a ServerTrackedObject pointer, as
    // sendUpdate does.
    auto* object = static_cast<ServerTrackedObject*>(a->userData);
    if (!object)
        return a->bitOffset = -NURL_EINVAL;
    return object->serialize(1, a);
}

int32_t packQueue(ACTION_OBJECT* a)
{
    auto* q = static_cast<StoDamageQueue*>(a->userData);
    if (!q)
        return a->bitOffset = -NURL_EINVAL;
    return q->pack(1, a);
}

} // namespace

// --- the object and its record -------------------------------------------------------------

ServerTrackedObject::ServerTrackedObject() = default;
ServerTrackedObject::~ServerTrackedObject() = default;

uint64_t ServerTrackedObject::age() const
{
    // The subtraction is unsigned: a creation time ahead of the clock would otherwise give a huge
    // age and expire the object at once.
    if (created == 0 || nurlClock64 < created)
        return 0;
    return nurlClock64 - created;
}

// An object with a lifetime but a creation time of 0 has age 0, so it doesn't expire either.
bool ServerTrackedObject::isExpired() const { return lifetime != 0 && age() >= lifetime; }

bool ServerTrackedObject::activate()
{
    // stoRegister takes false as a failure, so an object that is already active can't be
    // registered.
    if (active)
        return false;
    active = 1;
    return true;
}

void ServerTrackedObject::deactivate() { active = 0; }

bool ServerTrackedObject::queueValue(int64_t) { return false; }

int ServerTrackedObject::sendUpdate(int t) { return netSend(t, g_updateHandle, this); }

// Both directions run through the same pack calls. When packing, flags, life and age25 are worked
// out first; when unpacking they start at 0 and are filled from the stream. A field added here has
// to keep that order, and its width must follow from something already read.
int32_t ServerTrackedObject::serialize(int mode, ACTION_OBJECT* a)
{
    uint8_t* b = a->buffer;
    int32_t at = a->bitOffset;
    uint32_t flags = 0, life = 0;
    uint64_t age25 = 0;
    if (mode == 1) {
        if (id >= 0x1000000)
            flags |= STO_FLAG_WIDE_ID;
        if (classId >= 256)
            flags |= STO_FLAG_WIDE_CLASS;
        if (extra != 0)
            flags |= STO_FLAG_EXTRA;
        if (extra >= 0x10000)
            flags |= STO_FLAG_WIDE_EXTRA;
        if (lifetime != 0) {
            flags |= STO_FLAG_LIFETIME;
            // Rounding up keeps a short lifetime from becoming 0, which would mean no limit: 30 ms
            // gives 54 / 25 = 2 units, read back as 50 ms. The sum is done in 64 bits because
            // adding 24 could overflow 32.
            life = uint32_t((uint64_t(lifetime) + 24) / 25);
            age25 = (age() + 1) / 25;
            // Past 24 bits the fields can't carry them: send the most they hold.
            life = life > 0xFFFFFF ? 0xFFFFFF : life;
            age25 = age25 > 0xFFFFFF ? 0xFFFFFF : age25;
            // Tested after the cap, so the flag matches the value really sent: 4095 is the most
            // that 12 bits hold.
            if (life >= 4096)
                flags |= STO_FLAG_WIDE_LIFE;
            if (age25 >= 4096)
                flags |= STO_FLAG_WIDE_AGE;
        }
    }
    at = nurlPackUInt16(mode, b, at, &type, 4);
    // The flags travel ahead of the fields whose width or presence they decide; on reading, the
    // tests below use the value just received.
    at = nurlPackUInt32(mode, b, at, &flags, 8);
    at = nurlPackUInt32(mode, b, at, &id, (flags & STO_FLAG_WIDE_ID) ? 32 : 24);
    at = nurlPackUInt32(mode, b, at, &classId, (flags & STO_FLAG_WIDE_CLASS) ? 32 : 8);
    if (flags & STO_FLAG_EXTRA)
        at = nurlPackUInt32(mode, b, at, &extra, (flags & STO_FLAG_WIDE_EXTRA) ? 32 : 16);
    else if (mode == 0)
        extra = 0;
    if (flags & STO_FLAG_LIFETIME) {
        at = nurlPackUInt32(mode, b, at, &life, (flags & STO_FLAG_WIDE_LIFE) ? 24 : 12);
        at = nurlPackUInt64(mode, b, at, &age25, (flags & STO_FLAG_WIDE_AGE) ? 24 : 12);
    }
    if (at < 0)
        return a->bitOffset = -NURL_EINVAL;
    // The two vector packers start from a->bitOffset, so the local offset is stored before them
    // and fetched again after them.
    a->bitOffset = at;
    if (stoPackVector3(mode, a, orientation) < 0 || stoPackPosition(mode, a, position) < 0)
        return a->bitOffset = -NURL_EINVAL;
    at = nurlPackUInt64(mode, b, a->bitOffset, &vehicleId, 64);
    if (at < 0)
        return a->bitOffset = -NURL_EINVAL;
    a->bitOffset = at;
    if (mode == 0) {
        // A freshly read object must be inactive, or the activation in stoRegister would refuse
        // it.
        active = 0;
        if (flags & STO_FLAG_LIFETIME) {
            // The record carries an age, not a time, so the creation time is rebuilt on this
            // side's clock: 40 units are 1000 ms, and at clock 90000 created becomes 89000.
            const uint64_t ago = age25 * 25;
            // An age older than the clock itself would wrap the creation time: the object is
            // as old as the clock, at least 1 so it still counts as created.
            created = ago < nurlClock64 ? nurlClock64 - ago : 1;
            lifetime = life * 25;
        } else {
            created = 0;
            lifetime = 0;
        }
    }
    return at;
}

// --- the registry ----------------------------------------------------------------------------

int32_t stoPeekType(int mode, uint8_t* buffer, int32_t bitOffset, uint16_t* type)
{
    return nurlPackUInt16(mode, buffer, bitOffset, type, 4);
}

int stoRegister(ServerTrackedObject* object)
{
    if (!object)
        return -1;
    // Counting up before use keeps 0 free to mean no id yet. Online, the number after 10000 is 1
    // again; if an object still holds that id, the duplicate test below returns 1.
    if (object->id == 0) {
        if (rnmainOnline && g_localId >= kLocalIdWrap)
            g_localId = 0;
        object->id = ++g_localId;
    }
    Registry& r = registry();
    // One search: its place is the hint for the insertion (still right if activation added others).
    const auto at = r.lower_bound(object->id);
    // Tested before activation, so a duplicate is turned away without having had any effect.
    if (at != r.end() && at->first == object->id)
        return 1;
    if (!object->activate())
        return -1;
    r.emplace_hint(at, object->id, std::unique_ptr<ServerTrackedObject>(object));
    return 0;
}

void stoRemove(uint32_t id)
{
    Registry& r = registry();
    auto it = r.find(id);
    if (it == r.end()) {
        dmsLog(__FILE__, __LINE__, DMS_DEBUG, "sto:%u not in map, couldn't remove", id);
        return;
    }
    dropObject(it);
}

ServerTrackedObject* stoFind(uint32_t id)
{
    Registry& r = registry();
    auto it = r.find(id);
    return it == r.end() ? nullptr : it->second.get();
}

void stoRemoveExpired()
{
    Registry& r = registry();
    if (r.empty())
        return;
    // The ids are collected first because erasing an entry inside the loop would break the
    // iterator it stands on.
    std::vector<uint32_t> expired;
    for (const auto& [id, object] : r)
        if (object->removable && object->isExpired())
            expired.push_back(id);
    // Deactivation may remove others: each is looked up again.
    for (uint32_t id : expired) {
        auto it = r.find(id);
        if (it != r.end())
            dropObject(it);
    }
}

void stoRemoveAll()
{
    Registry& r = registry();
    // Takes the first entry anew each round, as a deactivation may have removed others.
    while (!r.empty())
        dropObject(r.begin());
}

size_t stoCount() { return registry().size(); }

bool stoForEach(bool (*predicate)(ServerTrackedObject*, void*), void* argument)
{
    for (auto& [id, object] : registry())
        if (predicate(object.get(), argument))
            return true;
    return false;
}

// The function must not remove the object it is given, because the loop still needs that map entry
// to step on. The same holds for a stoForEach predicate that returns false.
void stoForAll(void (*function)(ServerTrackedObject*))
{
    for (auto& [id, object] : registry())
        function(object.get());
}

// --- records received ------------------------------------------------------------------------

namespace {

bool registerMade(std::unique_ptr<ServerTrackedObject> object)
{
    // Ownership is given up first because stoRegister wraps the raw pointer itself on success; two
    // owners would delete the object twice.
    ServerTrackedObject* raw = object.release();
    if (stoRegister(raw) != 0)
        delete raw; // a duplicate or a failed activation: dropped, the message goes on
    return true;
}

bool playerHasLiveVehicle()
{
    const Vehicle* v = playerGetVehicle();
    return v && v->endedTime == 0;
}

} // namespace

bool stoCreate(uint16_t type, ACTION_OBJECT* stream)
{
    if (!stream || stream->bitOffset < 0)
        return false;
    std::unique_ptr<ServerTrackedObject> made;
    switch (type) {
    // A removal is only the 4-bit code and a 32-bit id, 36 bits in all. The code is read again
    // because the caller only peeked at it. An id of 0 is consumed and removes nothing.
    case STO_REMOVE: {
        uint16_t code = 0;
        uint32_t id = 0;
        int32_t at = nurlPackUInt16(0, stream->buffer, stream->bitOffset, &code, 4);
        at = nurlPackUInt32(0, stream->buffer, at, &id, 32);
        if (at < 0) {
            stream->bitOffset = -NURL_EINVAL;
            return false;
        }
        stream->bitOffset = at;
        if (id != 0)
            stoRemove(id);
        return true;
    }
    case STO_VEHICLE:
        // Nothing has been read here, so the offset stays valid; that tells this refusal from a
        // failed read, which leaves it negative.
        if (!playerHasLiveVehicle())
            return false;
        made = std::make_unique<VehicleSTO>();
        break;
    case STO_ORDNANCE:
        made = std::make_unique<OrdnanceSTO>();
        break;
    case STO_HULK:
        made = std::make_unique<HulkSTO>();
        break;
    case STO_SMOKE:
        made = std::make_unique<SmokeSTO>();
        break;
    case STO_PLAYER_PLACED:
        made = std::make_unique<PlayerPlacedSTO>();
        break;
    case STO_MOBILE_SPAWN:
        made = std::make_unique<MobileSpawnSTO>();
        break;
    case STO_BAILOUT:
        made = std::make_unique<BailoutSTO>();
        break;
    default:
        dbgMessage(DBG_COMM, 1, "Unknown STO type %hu", type);
        return false;
    }
    // A record that doesn't read stops the message.
    if (made->serialize(0, stream) < 0)
        return false;
    // Needs the creation time that serialize has just set, and comes before registration activates
    // the object. With a frame time of 10000 and an age of 650, the launch time is (10000 - 650 -
    // 350) / 1000 = 9 seconds.
    if (auto* ordnance = dynamic_cast<OrdnanceSTO*>(made.get()))
        ordnance->launchTime = float((double(gmlpFrameTime) - double(ordnance->age()) - 350.0) / 1000.0);
    if (type == STO_BAILOUT) {
        if (Vehicle* own = playerGetVehicle()) {
            if (uint32_t(own->vehicleId) == made->vehicleId)
                return true; // the player's own bail-out: consumed, nothing made
            GameClient* client = GameClient::existing();
            // Here vehBailout gets the object before it is registered and active; afterwards it is
            // registered like any other.
            if (own->crewStation > 1 && client && client->GetCrewVehicle() == made->vehicleId)
                vehBailout(made.get());
        }
    }
    return registerMade(std::move(made));
}

// --- the damage queue ------------------------------------------------------------------------

StoDamageQueue& stoDamageQueue() { return queue(); }

bool VehicleSTO::queueValue(int64_t value) { return queueAdd(id, value, false); }
// With the terrain rule a touch (0) leaves an entry of 0, a later destruction (-1) turns that
// entry into -1, and another touch changes nothing.
bool TerrainSTO::queueValue(int64_t value) { return queueAdd(id, value, true); }

void stoFlushDamageQueue()
{
    StoDamageQueue& q = queue();
    if (q.elements.empty())
        return;
    GameClient* client = GameClient::existing();
    const int t = clientChatConnection(client);
    ENDPOINT* endpoint = t >= 0 ? nurlEndpointByIndex(t) : nullptr;
    if (endpoint && g_damageHandle) {
        q.next = 0;
        q.type = kQueueFirst;
        // Here next is the index of the first element not yet sent, so a queue too big for one
        // message goes out in several. It has to advance on each send, or the test below ends the
        // loop.
        while (q.next < q.elements.size()) {
            const uint64_t before = q.next;
            const int result = nurlEndpointSend(endpoint, g_damageHandle, &q, NURL_ROUTE_SOCKET);
            q.type = kQueueNext;
            if (result < 0 || q.next == before)
                break; // a failed send, or an element that fits no message
        }
    }
    q.elements.clear();
    q.type = kQueueIdle;
    q.next = 0;
}

// --- 205/244 and 205/245 ---------------------------------------------------------------------

int stoReceiveUpdates(ACTION_OBJECT* a)
{
    if (a->bitOffset < 0)
        return a->bitOffset = -NURL_EINVAL;
    uint32_t count = 0;
    int32_t at = nurlPackUInt32(0, a->buffer, a->bitOffset, &count, 8);
    if (at < 0)
        return a->bitOffset = -NURL_EINVAL;
    a->bitOffset = at;
    if (count == 0) {
        dbgMessage(DBG_COMM, 1, "Invalid STO count");
        return a->bitOffset = -NURL_EINVAL;
    }
    vy7::Client* client = vy7::Client::FromNurlIndex(a->t);
    // Without a client the records stay unread, and the offset after the count is returned as a
    // success.
    if (!client)
        return a->bitOffset;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t type = 0;
        // A count past the payload ends where the payload does.
        if (stoPeekType(0, a->buffer, a->bitOffset, &type) < 0)
            return a->bitOffset = -NURL_EINVAL;
        // The call must move the offset past the whole record, since the next peek starts there.
        // On a refusal, a negative offset fails the message; otherwise the length of the record is
        // unknown, so reading stops. Objects made from earlier records stay in both cases.
        if (!client->ProcessStoUpdate(type, a)) {
            if (a->bitOffset < 0)
                return a->bitOffset = -NURL_EINVAL;
            dbgMessage(DBG_COMM, 1, "Unsupported STO type %d", int(type));
            break;
        }
    }
    return a->bitOffset;
}

void stoMakeCallback(int method)
{
    // Method 244 is both sent and received; 245 has no receiver, as the damage queue only goes
    // out.
    if (method == 244)
        g_updateHandle = nurlMakeCallback(205, 244, "", packOne, stoReceiveUpdates);
    else if (method == 245)
        g_damageHandle = nurlMakeCallback(205, 245, "", packQueue, nullptr);
}

// --- shared packers --------------------------------------------------------------------------

int32_t stoPackPosition(int mode, ACTION_OBJECT* a, double position[3])
{
    int32_t at = a->bitOffset;
    for (int i = 0; i < 2; ++i) {
        // Copying through an integer keeps the exact bits of the double. Each coordinate is
        // replaced only after its own read worked, so a failure partway leaves the earlier ones
        // already changed.
        uint64_t raw = 0;
        std::memcpy(&raw, &position[i], sizeof raw);
        at = nurlPackUInt64(mode, a->buffer, at, &raw, 64);
        if (mode == 0 && at >= 0)
            std::memcpy(&position[i], &raw, sizeof raw);
    }
    float z = float(position[2]);
    at = nurlPackFloat(mode, a->buffer, at, &z);
    if (mode == 0 && at >= 0)
        position[2] = double(z);
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

int32_t stoPackVector3(int mode, ACTION_OBJECT* a, float vector[3])
{
    int32_t at = a->bitOffset;
    for (int i = 0; i < 3; ++i)
        at = nurlPackFloat(mode, a->buffer, at, &vector[i]);
    // The failure goes into the offset as well as the result, so a caller can test either one.
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}
