/*
 * Keeps every registered unit in three indexes that must change together: an owning table by id,
 * and non-owning ones by handle and by parent id. hcunitRegister is the way in; it takes an
 * earlier unit of the same id out of all three before the new one enters, then points the children
 * at the replacement. The hierarchy queries follow the parent pointers, which are resolved when a
 * unit is built, unpacked or has its parent replaced. pack is the shared reader and writer of a
 * unit's wire form.
 */
#include "ui/hcunit.h"

#include "core/pname.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "nurl/nurl_pack.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace {

// Owning, by id; one hash look-up serves both the lookup and the replacement of a unit.
std::unordered_map<uint32_t, std::unique_ptr<HCUnit>> g_byId;
// The same units by the full 64-bit handle; not owning.
std::unordered_map<uint64_t, HCUnit*> g_byHandle;
// The first of the units registered with each parent id, the rest linked through the units
// themselves, so a replaced parent finds its children without a walk over every unit and a
// registration allocates nothing for it.
std::unordered_map<uint32_t, HCUnit*> g_byParentId;

// Puts the unit at the head of its parent's list, so a list runs from newest to oldest. The parent
// id is noted in siblings as well, so unlink finds the right list even if parentID is changed
// afterwards.
void link(HCUnit* unit)
{
    // operator[] makes a null head for a parent id seen for the first time; units without a parent
    // are listed under 0.
    HCUnit*& first = g_byParentId[unit->parentID];
    unit->siblings.parentID = unit->parentID;
    unit->siblings.previous = nullptr;
    unit->siblings.next = first;
    if (first)
        first->siblings.previous = unit;
    first = unit;
}

void unlink(HCUnit* unit)
{
    HCUnit::SiblingLinks& l = unit->siblings;
    if (l.next)
        l.next->siblings.previous = l.previous;
    if (l.previous) {
        l.previous->siblings.next = l.next;
    } else {
        auto first = g_byParentId.find(l.parentID);
        // A null previous also fits a unit that is in no list, so the head is compared before it
        // is changed; otherwise another unit's list could be cut off.
        if (first != g_byParentId.end() && first->second == unit) {
            if (l.next)
                first->second = l.next;
            else
                g_byParentId.erase(first);
        }
    }
    l.previous = l.next = nullptr;
}

void forget(HCUnit* unit)
{
    // The handle entry may belong to another unit with the same handle, as registration leaves the
    // first holder in place; it is erased only if it points to this unit.
    auto h = g_byHandle.find(unit->handle);
    if (h != g_byHandle.end() && h->second == unit)
        g_byHandle.erase(h);
    unlink(unit);
}

template <size_t N>
void copyText(char (&to)[N], const char* from)
{
    // Text too long for the array is cut to N - 1 characters: shortName, 26 long, keeps 25. Null
    // becomes the empty text.
    std::strncpy(to, from ? from : "", N - 1);
    to[N - 1] = 0;
}

} // namespace

HCUnit::HCUnit() = default;

HCUnit::HCUnit(uint32_t id, uint32_t kind) : unitID(id), type(kind) {}

HCUnit::HCUnit(uint32_t id, uint32_t kind, uint32_t parentId, uint32_t countryNo, uint32_t branchNo,
               uint32_t movement, uint8_t cls, uint64_t handleValue, const char* unitName, const char* shortText,
               uint8_t grade, const FULL_OBJ_ID& home, uint64_t ownerHandle, uint8_t ownerGrade)
    : unitID(id), type(kind), parentID(parentId), country(countryNo), branch(branchNo), movementType(movement),
      owner(ownerHandle), rank(grade), ownerRank(ownerGrade), unitClass(cls)
{
    // Only the name is required; a null short name is stored as empty text by copyText.
    if (!unitName)
        throw std::runtime_error("HCUnit with null name");
    copyText(name, unitName);
    copyText(shortName, shortText);
    // The handle comes before the parent, because resolveParent reads the callsign decoded here to
    // set the training flag.
    setHandle(handleValue);
    resolveParent();
    if (home.id != 0)
        setHomeCPID(home);
}

// Changes the unit alone, not its entry in g_byHandle, so the handle has to be final before
// hcunitRegister.
void HCUnit::setHandle(uint64_t value)
{
    handle = value;
    pnameDecode(callsign, value);
    callsign[sizeof callsign - 1] = 0;
}

void HCUnit::resolveParent()
{
    // A unit naming itself as parent gets none, or the walk in isBelow would never end. A parent
    // id that is not registered gives null too.
    parent = parentID == 0 || parentID == unitID ? nullptr : Lookup(parentID);
    training = type == HCU_BRIGADE && !parent && std::strncmp(callsign, "trng", 4) == 0;
}

// Strictly below: with unit 30 under 20 under 10, unit 30 is below 20 and 10 but not below 30. An
// ancestor counts only if the parent pointers reach it.
bool HCUnit::isBelow(uint32_t id) const
{
    if (id == 0 || id == unitID || parentID == 0)
        return false;
    for (const HCUnit* p = parent; p; p = p->parent)
        if (p->unitID == id)
            return true;
    return false;
}

bool HCUnit::isAbove(const HCUnit* other) const { return other && other->isBelow(unitID); }

bool HCUnit::isBelowOrEqual(uint32_t id) const { return unitID == id || isBelow(id); }

// Equality is by object here, not by id as in the overload above, so a copy of a unit is not equal
// to it.
bool HCUnit::isBelowOrEqual(const HCUnit* other) const
{
    return other && (other == this || isBelow(other->unitID));
}

bool HCUnit::isOwner(uint64_t who) const { return pnameLower(owner) == pnameLower(who); }

int HCUnit::side() const { return hcunitSideOfCountry(country); }

// One field order serves both directions, so reader and writer cannot drift apart. The fixed part
// takes 184 bits: two ids of 16, then 2 + 4 + 2, 64, 3 + 5, 8 and 64; the two texts follow. rank
// and homeCPID are not carried.
int32_t HCUnit::pack(int mode, ACTION_OBJECT* a)
{
    uint8_t* b = a->buffer;
    int32_t o = a->bitOffset;
    // The packers work on bytes while these fields are 32 bits wide, so they pass through locals
    // and are copied back when unpacking.
    uint8_t typeBits = uint8_t(type), countryBits = uint8_t(country), branchBits = uint8_t(branch);
    uint8_t movementBits = uint8_t(movementType);
    uint64_t handleValue = handle;
    // Turns whatever negative result a packer gives into -NURL_EINVAL and ends the && chain below.
    auto step = [&](int32_t next) { o = next < 0 ? -NURL_EINVAL : next; return o >= 0; };
    // Every step runs only while the offset is good.
    (void)(o >= 0 && step(hcunitPackID(mode, b, o, &unitID)) && step(hcunitPackID(mode, b, o, &parentID)) &&
           step(nurlPackUInt8(mode, b, o, &typeBits, 2)) && step(nurlPackUInt8(mode, b, o, &countryBits, 4)) &&
           step(nurlPackUInt8(mode, b, o, &branchBits, 2)) && step(nurlPackUInt64(mode, b, o, &handleValue, 64)) &&
           step(nurlPackUInt8(mode, b, o, &movementBits, 3)) && step(nurlPackUInt8(mode, b, o, &unitClass, 5)) &&
           step(nurlPackUInt8(mode, b, o, &ownerRank, 8)) && step(nurlPackUInt64(mode, b, o, &owner, 64)) &&
           step(nurlPackCString(mode, b, o, name, 60)) && step(nurlPackCString(mode, b, o, shortName, 25)));
    // Runs after a failed read as well: fields not reached get back the values they had, and the
    // texts are still terminated.
    if (mode == 0) {
        type = typeBits;
        country = countryBits;
        branch = branchBits;
        movementType = movementBits;
        setHandle(handleValue);
        name[sizeof name - 1] = 0;
        shortName[sizeof shortName - 1] = 0;
        if (o >= 0 && parentID != 0)
            resolveParent();
    }
    // A failure stays in the action object, so a further pack on it does nothing and returns the
    // negative offset.
    return a->bitOffset = o;
}

int hcunitSideOfCountry(uint32_t country)
{
    if (country == 0)
        return MORV_NO_SIDE;
    if (country <= 3)
        return ALLIED;
    if (country <= 5)
        return AXIS;
    return NEUTRAL;
}

HCUnit* HCUnit::Lookup(uint32_t id)
{
    auto it = g_byId.find(id);
    return it == g_byId.end() ? nullptr : it->second.get();
}

// Folding is on the asked handle only: a unit registered as "abc" is found through "ABC", but one
// registered as "ABC" is not found through "abc".
HCUnit* HCUnit::Lookup(uint64_t value)
{
    auto it = g_byHandle.find(value);
    if (it == g_byHandle.end())
        it = g_byHandle.find(pnameLower(value));
    return it == g_byHandle.end() ? nullptr : it->second;
}

void hcunitRegister(HCUnit* unit)
{
    if (!unit)
        return;
    // Ownership is taken at once, so the unit is freed if a table insertion throws.
    std::unique_ptr<HCUnit> owned(unit);
    std::unique_ptr<HCUnit>& slot = g_byId[unit->unitID];
    // Registering the same object again changes nothing; release keeps the local owner from
    // destroying a unit the table still holds.
    if (slot.get() == unit) {
        owned.release();
        return;
    }
    // The earlier unit of this id leaves every index before the new one takes its place, so a
    // list received again keeps its handles.
    std::unique_ptr<HCUnit> earlier = std::move(slot);
    if (earlier)
        forget(earlier.get());
    slot = std::move(owned);
    if (dmsLogWanted(5))
        dmsLog("HCUnit", 0, 5, "registered %u->%s", unit->unitID, unit->callsign);
    // emplace does not overwrite, so a handle already held stays with its first unit.
    g_byHandle.emplace(unit->handle, unit);
    link(unit);
    // The earlier unit is alive until this function returns, which keeps the pointer comparison
    // below valid. The new one is already in g_byId, so resolveParent finds it.
    if (earlier) {
        // Its children were resolved against it, under its id.
        auto children = g_byParentId.find(earlier->unitID);
        if (children != g_byParentId.end())
            for (HCUnit* child = children->second; child; child = child->siblings.next)
                if (child->parent == earlier.get())
                    child->resolveParent();
    }
}

HCUnit* hcunitFindTrainingUnit(uint32_t country, uint32_t branch)
{
    // The lowest id that qualifies, whatever the table's order.
    HCUnit* found = nullptr;
    for (auto& [id, u] : g_byId)
        if (u->training && u->country == country && u->branch == branch && (!found || id < found->unitID))
            found = u.get();
    return found;
}

// Example: cellX 0x123 and 0x12F are the same cell, 0x130 is the next one.
bool hcunitSamePlace(const FULL_OBJ_ID& a, const FULL_OBJ_ID& b)
{
    return a.id == b.id && (a.cellX & 0xFFF0) == (b.cellX & 0xFFF0) && (a.cellY & 0xFFF0) == (b.cellY & 0xFFF0);
}

uint32_t hcunitFindGarrisonUnit(const FULL_OBJ_ID& place)
{
    // 0 means none found so far and is also the answer when nothing matches. The table has no
    // order, so the lowest id is kept while walking it.
    uint32_t found = 0;
    for (auto& [id, u] : g_byId)
        if (u->type == HCU_GARRISON && hcunitSamePlace(u->homeCPID, place) && u->branch == 1 && u->movementType != 2 &&
            (!found || id < found))
            found = id;
    return found;
}

int32_t hcunitPackID(int mode, uint8_t* buffer, int32_t offset, uint32_t* value)
{
    return nurlPackUInt32(mode, buffer, offset, value, 16);
}

int hcunitCount() { return int(g_byId.size()); }

std::vector<uint32_t> hcunitChildrenOf(uint32_t parentId)
{
    std::vector<uint32_t> ids;
    auto it = g_byParentId.find(parentId);
    if (it != g_byParentId.end())
        for (const HCUnit* u = it->second; u; u = u->siblings.next)
            ids.push_back(u->unitID);
    // The list runs newest first, so the id order promised to callers is made here.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void hcunitClear()
{
    // The indexes holding plain pointers are emptied before the table that destroys the units.
    g_byParentId.clear();
    g_byHandle.clear();
    g_byId.clear();
}
