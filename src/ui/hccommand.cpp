/*
 * Turns brigade commands into filled HCCommand records and passes them through one gate, send,
 * which refuses bad arguments, journals the rest and hands them to the chat transport or to the
 * hook set in its place. The public functions choose an action code and fill the record, largely
 * through shared helpers picked by what the command carries: a unit, an officer, a place or a
 * country. The record belongs to the caller and must come in zeroed, since a helper writes just
 * the fields its command uses. Notices coming back go straight to the game client.
 */
#include "ui/hccommand.h"

#include "core/pname.h"
#include "net/chat.h"
#include "net/netjournal.h"
#include "net/vy7client.h"

namespace {

// Values of HCCommand::action. Veto serves four requests, which differ in the other fields: an
// officer, a target with an origin, a target without one, or a place with a country.
enum Action {
    PersonaSide = 1,
    Nominate = 2,
    Veto = 3,
    Volunteer = 4,
    Resign = 5,
    Replace = 6,
    Remove = 7,
    Move = 8,
    Attack = 9,
    Clear = 10,
    Defend = 11,
    GarrisonCountry = 12,
};

HCSendHook g_hook;

bool validUnit(uint32_t unit) { return unit >= 1 && unit <= 32767; }
bool validHandle(uint64_t handle) { return handle != 0 && pnameIsValid(handle); }
bool validPlace(const FULL_OBJ_ID& place) { return place.id != 0; }

// Both cells are kept to 16 bits here, low bits included, while hcPlaceKey drops the lowest four.
NurlTaggedId tagged(const FULL_OBJ_ID& place)
{
    NurlTaggedId id;
    id.tag = place.id;
    id.a = int16_t(place.cellX);
    id.b = int16_t(place.cellY);
    return id;
}

// The arguments are checked by the caller and arrive as `valid`, so a refused command has its
// record filled but leaves no journal line. The line is written before the transport is asked, so
// it shows an attempt, not a delivery; a negative result still returns false.
bool send(HCCommand* record, int t, bool valid)
{
    if (!record || t < 0 || !valid)
        return false;
    netJournal("hcSend %d action=%d country=%d branch=%d brigade=%u", t, int(record->action), int(record->country),
               int(record->branch), unsigned(record->brigade));
    const int result = g_hook ? g_hook(t, *record) : chatSendCommand(t, record);
    return result >= 0;
}

// The fields of a command about a place: target, the key, and origin when given.
void setPlace(HCCommand* record, const FULL_OBJ_ID& target, const FULL_OBJ_ID* origin)
{
    record->target = tagged(target);
    // For a place command officer holds the packed target instead of a player handle, so one
    // record cannot carry both.
    record->officer = hcPlaceKey(target);
    if (origin)
        record->origin = tagged(*origin);
}

bool unitOnly(HCCommand* record, int t, int action, uint32_t unit)
{
    // The null check in send would come too late, as the fields are written first.
    if (!record)
        return false;
    record->action = action;
    record->brigade = unit;
    return send(record, t, validUnit(unit));
}

bool unitAndOfficer(HCCommand* record, int t, int action, uint32_t unit, uint64_t officer)
{
    if (!record)
        return false;
    record->action = action;
    record->brigade = unit;
    record->officer = officer;
    return send(record, t, validUnit(unit) && validHandle(officer));
}

bool objective(HCCommand* record, int t, int action, const FULL_OBJ_ID& target)
{
    if (!record)
        return false;
    record->action = action;
    // An objective belongs to no unit, so brigade is 0 and validUnit is not asked.
    record->brigade = 0;
    setPlace(record, target, nullptr);
    return send(record, t, validPlace(target));
}

bool countryOfPlace(HCCommand* record, int t, int action, uint32_t unit, int country, const FULL_OBJ_ID& place)
{
    if (!record)
        return false;
    record->action = action;
    record->brigade = unit;
    record->country = uint8_t(country);
    setPlace(record, place, &place);
    // The range is tested on the int passed in, because the record's copy is cut to eight bits:
    // 256 would read there as 0.
    return send(record, t, validUnit(unit) && validPlace(place) && country >= 0 && country <= 31);
}

bool movement(HCCommand* record, int t, int action, uint32_t unit, const FULL_OBJ_ID& target,
              const FULL_OBJ_ID& origin)
{
    if (!record)
        return false;
    record->action = action;
    record->brigade = unit;
    setPlace(record, target, &origin);
    return send(record, t, validUnit(unit) && validPlace(target) && validPlace(origin));
}

} // namespace

// Example: id 5, cellX 0x120 and cellY 0x340 give 0x12 << 28 | 0x34 << 16 | 5 = 0x120340005. Cells
// that differ only in their low four bits give the same key, which agrees with hcunitSamePlace.
uint64_t hcPlaceKey(const FULL_OBJ_ID& place)
{
    return uint64_t(place.id) | uint64_t(place.cellY >> 4) << 16 | uint64_t(place.cellX >> 4) << 28;
}

bool hcSendPersonaSide(HCCommand* record, int t, int country, int branch)
{
    if (!record)
        return false;
    // Country 0 goes with any branch from 0 to 3, but a country from 1 to 7 needs a branch from 1
    // to 3: (2, 0) is refused, (0, 0) passes.
    const bool valid = country >= 0 && country <= 7 && branch >= 0 && branch <= 3 && (country == 0 || branch != 0);
    record->action = PersonaSide;
    record->country = uint8_t(country);
    record->branch = uint8_t(branch);
    return send(record, t, valid);
}

bool hcSendNominate(HCCommand* r, int t, uint32_t unit, uint64_t officer)
{
    return unitAndOfficer(r, t, Nominate, unit, officer);
}
bool hcSendVeto(HCCommand* r, int t, uint32_t unit, uint64_t officer) { return unitAndOfficer(r, t, Veto, unit, officer); }
bool hcSendVetoMove(HCCommand* r, int t, uint32_t unit, const FULL_OBJ_ID& target, const FULL_OBJ_ID& origin)
{
    return movement(r, t, Veto, unit, target, origin);
}
bool hcSendVetoObjective(HCCommand* r, int t, uint32_t unit, const FULL_OBJ_ID& target)
{
    if (!r)
        return false;
    r->action = Veto;
    r->brigade = unit;
    setPlace(r, target, nullptr);
    // The origin is reset explicitly, as it is what separates this veto from hcSendVetoMove, where
    // an origin with an id is required.
    r->origin = NurlTaggedId{};
    return send(r, t, validUnit(unit) && validPlace(target));
}
bool hcSendVetoCountry(HCCommand* r, int t, uint32_t unit, int country, const FULL_OBJ_ID& place)
{
    return countryOfPlace(r, t, Veto, unit, country, place);
}
bool hcSendVolunteer(HCCommand* r, int t, uint32_t unit) { return unitOnly(r, t, Volunteer, unit); }
bool hcSendResign(HCCommand* r, int t, uint32_t unit) { return unitOnly(r, t, Resign, unit); }
// The command table has no code of its own for taking a nomination up: the nominee accepts by
// volunteering for the unit he was nominated to, which is what the host's command asks of him.
bool hcSendNominationAccept(HCCommand* r, int t, uint32_t unit) { return unitOnly(r, t, Volunteer, unit); }
bool hcSendReplace(HCCommand* r, int t, uint32_t unit, uint64_t officer)
{
    return unitAndOfficer(r, t, Replace, unit, officer);
}
bool hcSendRemove(HCCommand* r, int t, uint32_t unit, uint64_t officer)
{
    return unitAndOfficer(r, t, Remove, unit, officer);
}
bool hcSendMove(HCCommand* r, int t, uint32_t unit, const FULL_OBJ_ID& target, const FULL_OBJ_ID& origin)
{
    return movement(r, t, Move, unit, target, origin);
}
bool hcSendObjectiveAttack(HCCommand* r, int t, const FULL_OBJ_ID& target) { return objective(r, t, Attack, target); }
bool hcSendObjectiveClear(HCCommand* r, int t, const FULL_OBJ_ID& target) { return objective(r, t, Clear, target); }
bool hcSendObjectiveDefend(HCCommand* r, int t, const FULL_OBJ_ID& target) { return objective(r, t, Defend, target); }
bool hcSendGarrisonCountry(HCCommand* r, int t, uint32_t unit, int country, const FULL_OBJ_ID& place)
{
    return countryOfPlace(r, t, GarrisonCountry, unit, country, place);
}

void hcDeliverNotice(const HCCommandNotice& notice)
{
    // Without a client the notice is dropped, not queued.
    if (GameClient* client = GameClient::existing())
        client->ProcessCommandNotice(notice);
}

void hcSetSendHook(HCSendHook hook) { g_hook = hook; }
