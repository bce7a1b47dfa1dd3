// Scenario players and spawning: the rules scripts own the player states, the masks, limits and
// spawn points of the definition text decide what the player may spawn and where.
#include "script/scenario.h"

#include "script/tutorial.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/mathutil.h"
#include "core/mtrand.h"
#include "core/pname.h"
#include "ml/mlspawn.h"
#include "net/vy7client.h"
#include "nurl/dms.h"
#include "ui/chat.h"
#include "ui/rank.h"
#include "ui/uidespawn.h"
#include "ui/ui.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// Lives as long as the program, so GetState can return a reference even for a key that is not
// there.
const std::string kEmpty;

// 0 stands for "no account", and the callers treat it as no player.
uint64_t accountId()
{
    GameClient* client = GameClient::existing();
    return client ? client->GetAccount().handle : 0;
}

uint32_t specOf(const VehicleType* type) { return type ? weapSpecValue(type->WeaponSpec) : 0; }

// The id of a callsign; online the local player's own callsign is its account id (the packed
// callsign of the account id's text need not give the id back).
uint64_t playerId(const char16_t* callsign)
{
    // A null callsign means the local player. Offline that is the id packed from "offline", the
    // same one an update for the callsign "offline" gets.
    ScenarioManager* m = ScenarioManager::GetInstance();
    const uint64_t local = m->LocalPlayerId();
    if (!callsign)
        return local;
    const uint64_t id = pnameEncodeWide(callsign);
    if (rnmainOnline && local) {
        char16_t own[PNAME_WIDE_SIZE] = {};
        pnameDecodeWide(own, local);
        if (std::u16string(own) == callsign)
            return local;
    }
    return id;
}

// Asks the rules script: scenario.<function>(key, value), the texts as argument values.
void askScript(const char* function, const char* key, const char* value)
{
    TutorialManager::GetInstance()->CallFunction(function, {key ? key : "", value ? value : ""});
}

} // namespace

const std::string& ScenarioPlayer::GetState(const std::string& key) const
{
    auto it = states.find(key);
    return it != states.end() ? it->second : kEmpty;
}

// A missing state reads as an empty string, so it gives 0 here and in GetX and GetY, and false in
// GetBool.
int ScenarioPlayer::GetInt(const char* key) const { return atoi(GetState(key).c_str()); }
bool ScenarioPlayer::GetBool(const char* key) const { return strcasecmp(GetState(key).c_str(), "true") == 0; }
double ScenarioPlayer::GetX() const { return atof(GetState("x").c_str()); }
double ScenarioPlayer::GetY() const { return atof(GetState("y").c_str()); }
// The zero test keeps a player without an id from matching a missing account, whose id is also 0.
bool ScenarioPlayer::IsLocal() const { return id != 0 && id == accountId(); }

// One grade for every 5 points, capped at the highest rank level whose entry has type 2. A score
// of 37 gives 7; if that level is 5, the grade is 5. Without such an entry the grade is 0.
int ScenarioPlayer::GetGrade() const
{
    const int g = GetScore() / 5;
    for (int level = rankGetCount(); level >= 1; --level) {
        const RankEntry* e = rankGetEntry(level);
        if (e && e->type == 2)
            return std::min(level, g);
    }
    return 0;
}

uint64_t ScenarioManager::LocalPlayerId() const
{
    if (rnmainOnline)
        return accountId();
    return pnameEncodeWide(u"offline");
}

// Stores one state under the player's id and creates the player on its first state. playersChanged
// is raised before the checks, so even an ignored call sets it.
void ScenarioManager::UpdatePlayer(const char* callsign, const char* key, const char* value)
{
    playersChanged = true;
    if (!callsign || !key)
        return;
    const uint64_t id = playerId(uiToWide(callsign));
    if (!id)
        return;
    // Team 0 means the player has left: the entry goes with all its states. A null or non-numeric
    // value also reads as 0 and removes the player.
    if (strcasecmp(key, "team") == 0 && atoi(value ? value : "") == 0) {
        players.erase(id);
        return;
    }
    ScenarioPlayer& p = players[id];
    p.id = id;
    p.states[key] = value ? value : "";
    p.updatedAt = int32_t(now());
}

// The pointer leads into players, so it must not be kept across an UpdatePlayer that may erase the
// entry.
ScenarioPlayer* ScenarioManager::FindPlayer(const char16_t* callsign)
{
    const uint64_t id = playerId(callsign);
    if (!id)
        return nullptr;
    auto it = players.find(id);
    return it != players.end() ? &it->second : nullptr;
}

int ScenarioManager::GetPlayerCount(int team) const
{
    int n = 0;
    for (const auto& [id, p] : players)
        if (team == 0 || p.GetTeam() == team)
            ++n;
    return n;
}

int ScenarioManager::GetReadyCount(int team) const
{
    int n = 0;
    for (const auto& [id, p] : players)
        if ((team == 0 || p.GetTeam() == team) && p.IsReady())
            ++n;
    return n;
}

// Does nothing until the local player has an entry. The change is only asked of the rules script;
// the states held here stay as they are until UpdatePlayer is called.
void ScenarioManager::SetLocalPlayerState(const char* key, const char* value)
{
    if (FindPlayer(nullptr))
        scenSetPlayerState(key, value);
}

void scenSetPlayerState(const char* key, const char* value) { askScript("scenario.SetPlayerState", key, value); }

void scenSetPlayerState(const char* key, int value)
{
    char text[50];
    snprintf(text, sizeof text, "%d", value);
    scenSetPlayerState(key, text);
}

void scenAddPlayerState(const char* key, const char* value) { askScript("scenario.AddPlayerState", key, value); }

// Each name has its own bit in the top byte, so masks can be combined with OR. An unknown or null
// name gives 0.
uint64_t scenPermissionMask(const char* name)
{
    if (!name)
        return 0;
    if (strcasecmp(name, "do_not_award_victory_points") == 0)
        return 0x0100000000000000ull;
    if (strcasecmp(name, "bypass_spawn_delay") == 0)
        return 0x0200000000000000ull;
    if (strcasecmp(name, "bypass_side_lock") == 0)
        return 0x0400000000000000ull;
    return 0;
}

// Only masks that pass the filters count. With spawnRequired a mask also needs a spawn object of
// its own name that passes them. Without best the first match in list order is returned; with it,
// the most specific one.
ScenarioVehicleMask* ScenarioManager::FindVehicleMask(const VehicleType* type, bool best, bool spawnRequired)
{
    if (!type)
        return nullptr;
    const uint32_t spec = specOf(type);
    ScenarioVehicleMask* found = nullptr;
    int foundSpecificity = -1;
    for (ScenarioVehicleMask* mask : vehicleMasks) {
        if (!PassesFilters(mask))
            continue;
        if (spawnRequired) {
            bool point = false;
            for (const ScenarioObject* o : namedObjects)
                if (o->kind == ScenarioObject::TYPE_SPAWN && o->name == mask->name && PassesFilters(o)) {
                    point = true;
                    break;
                }
            if (!point)
                continue;
        }
        if (!mask->Matches(spec))
            continue;
        if (!best)
            return mask;
        int specificity = 0;
        // Specificity is the number of non-zero bytes, since a zero byte matches anything: {5, 2,
        // 0, 0} scores 2 and beats {5, 0, 0, 0} with 1. Ties keep the earlier mask, and starting
        // from -1 lets an all-zero mask win when nothing else matches.
        for (uint8_t b : mask->match)
            specificity += b != 0;
        if (specificity > foundSpecificity) {
            found = mask;
            foundSpecificity = specificity;
        }
    }
    return found;
}

bool ScenarioManager::IsVehicleAllowed(const VehicleType* type) { return FindVehicleMask(type, false, true) != nullptr; }

// Returns -1 when the type is null or has no limit object, so callers must not take the result as
// a plain count.
int ScenarioManager::GetVehicleLimit(const VehicleType* type) const
{
    if (!type)
        return -1;
    for (const ScenarioObject* o : namedObjects)
        if (o->kind == ScenarioObject::TYPE_LIMIT && o->name == type->Id)
            return o->value;
    return -1;
}

int ScenarioManager::CountVehicleInUse(const VehicleType* type) const
{
    const int spec = int(specOf(type));
    int n = 0;
    for (const auto& [id, p] : players)
        if (type && p.GetWeapon() == spec)
            ++n;
    return n;
}

// Only the points named like the best mask are drawn from; those of a looser mask that also
// matches are not considered.
ScenarioWorldObject* ScenarioManager::ChooseSpawnPoint(const VehicleType* type)
{
    const ScenarioVehicleMask* mask = FindVehicleMask(type, true, true);
    if (!mask)
        return nullptr;
    std::vector<ScenarioWorldObject*> candidates;
    for (ScenarioWorldObject* p : spawnPoints)
        if (p->name == mask->name && PassesFilters(p))
            candidates.push_back(p);
    if (candidates.empty())
        return nullptr;
    return candidates[mtRandom() % candidates.size()];
}

// Online a spawn point and a client are both required, and only the position is sent. Offline a
// missing point means spawning at the origin with heading 0.
bool ScenarioManager::Spawn(const VehicleType* type)
{
    if (!type)
        return false;
    const ScenarioWorldObject* point = ChooseSpawnPoint(type);
    double position[3] = {0, 0, 0};
    double heading = 0;
    if (point) {
        position[0] = point->x, position[1] = point->y, position[2] = point->z;
        heading = point->heading;
        // For types other than 2 the heading is turned by half a circle: it goes to degrees, loses
        // 180, is wrapped and returns to radians, so 90 degrees becomes -90 or its equal.
        if (type->Type != 2) {
            double degrees = heading * 57.29578 - 180.0;
            heading = mathWrapDegrees(&degrees) * 3.14159265358979323846 / 180.0;
        }
    }
    const uint32_t spec = specOf(type);
    if (rnmainOnline) {
        GameClient* client = GameClient::existing();
        if (!point || !client)
            return false;
        client->SpawnAt(spec, position);
    } else {
        mlSetSpawnStuff(0, 0, -1, 1);
        const double orientation[3] = {0, 0, heading};
        mlQueueSpawnPosition(0, position, orientation);
        GameClient* client = GameClient::existing();
        const uint8_t loadout = client ? client->getOptionalLoadout() : 0;
        dmsLog(__FILE__, __LINE__, 6, "[ScenarioManager::Spawn] loadout: %u", unsigned(loadout));
        vehcommSendVehicleRequest(type->VehicleTypeNum, nullptr, loadout);
    }
    // Remembered for Respawn. The failing online path returns earlier, so the last vehicle that
    // did spawn is kept.
    spawnVehicle = spec;
    uiSetDespawnInfo(rnmainOnline ? "scenarios/scenario" : "offline", 0);
    return true;
}

// Goes through Spawn again, so the point is chosen anew under the current filters. A spawnVehicle
// of 0 means nothing has been spawned yet.
bool ScenarioManager::Respawn()
{
    const VehicleType* type = spawnVehicle ? vehTypeGetBySpec(spawnVehicle) : nullptr;
    return type ? Spawn(type) : false;
}
