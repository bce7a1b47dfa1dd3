// The scenario manager: start, unload, the per-frame step, flags, options, team and texts.
#include "script/scenario.h"

#include "script/tutevent.h"
#include "script/tutorial.h"

#include "app/rnmain.h"
#include "app/worldterrain.h"
#include "character/tslanim.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "core/pname.h"
#include "core/rand.h"
#include "fps/fps.h"
#include "fx/fx.h"
#include "hud/hudmgr.h"
#include "hud/pers.h"
#include "ml/ez.h"
#include "net/sto.h"
#include "net/vy7client.h"
#include "phys/phys.h"
#include "render/water.h"
#include "ui/chat.h"
#include "ui/contentdata.h"
#include "ui/markercolour.h"
#include "ui/ui.h"
#include "vegetation/atf.h"
#include "vegetation/clutter.h"
#include "vegetation/grass.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehspot.h"
#include "veh/vehtype.h"
#include "world/sky.h"
#include "world/tod.h"
#include "world/obpool.h"
#include "world/trn.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <strings.h>

bool scenarioTerrainActive = false;

namespace {

ScenarioCallHook g_callHook;

// The call through the hook: the label names the call and its arguments.
template <class F>
void call(const std::string& label, F&& f)
{
    // A hook has to run the function it is given, or that step of the load or unload never
    // happens. It must do so before returning, because the callers' lambdas capture locals by
    // reference.
    if (g_callHook)
        g_callHook(label, std::function<void()>(std::forward<F>(f)));
    else
        f();
}

std::string label(const char* name, const std::string& a = {}, const std::string& b = {})
{
    std::string text = name;
    // The first argument is added even when empty if a second follows, so the gap shows: a name
    // "x" with "" and "b" gives "x", two spaces, "b".
    if (!a.empty() || !b.empty())
        text += " " + a;
    if (!b.empty())
        text += " " + b;
    return text;
}

std::string number(double v)
{
    char text[32];
    // At most six significant digits, without trailing zeros: 7520.0 becomes "7520" and 0.0
    // becomes "0".
    snprintf(text, sizeof text, "%g", v);
    return text;
}

// The origin of normal play, in terrain squares of 32 m.
constexpr double kDefaultOriginX = 18 * 32, kDefaultOriginY = 235 * 32;

} // namespace

void scenSetCallHook(ScenarioCallHook hook) { g_callHook = std::move(hook); }

ScenarioManager::ScenarioManager() = default;
ScenarioManager::~ScenarioManager() = default;

ScenarioManager* ScenarioManager::GetInstance()
{
    // Never freed: scripts and other subsystems may reach it until the process ends.
    static ScenarioManager* manager = new ScenarioManager;
    return manager;
}

void ScenarioManager::SetActive(bool on)
{
    if (on) {
        // Switching on twice keeps the first record and only refreshes its terrain, so pointers to
        // it stay valid.
        if (!held_)
            held_ = std::make_shared<Scenario>();
        held_->terrain = seamTerrain_;
        scenario = held_.get();
    } else {
        // The raw pointer goes before the record it points into, so IsActive is already false when
        // the record is freed.
        scenario = nullptr;
        held_.reset();
    }
    // The seam stands for a loaded scenario that brings its terrain.
    scenarioTerrainActive = on;
}

void ScenarioManager::SetTerrain(std::string terrain)
{
    seamTerrain_ = std::move(terrain);
    if (scenario)
        scenario->terrain = seamTerrain_;
}

std::string ScenarioManager::GetTerrainName() const
{
    return scenario && !scenario->terrain.empty() ? scenario->terrain : "na";
}

bool ScenarioManager::SetFlag(uint32_t bits, bool on)
{
    if (!IsActive())
        return false;
    if (on) {
        // The bits are tested as a group. With flags at 4, setting 12 returns false and leaves 8
        // unset, while clearing 12 returns true and leaves 0.
        if (flags & bits)
            return false;
        flags |= bits;
        return true;
    }
    if (!(flags & bits))
        return false;
    flags &= ~bits;
    return true;
}

void ScenarioManager::SetOption(const char* name, const char* value)
{
    if (!name)
        name = "";
    if (!value)
        value = "";
    static const struct {
        const char* name;
        uint32_t bit;
    } flagOptions[] = {
        {"enemydeaths", ENEMY_DEATHS},           {"enemyicons", ENEMY_ICONS},
        {"fastenemyicons", FAST_ENEMY_ICONS},    {"firingenemyicons", FIRING_ENEMY_ICONS},
        {"hideproneenemyicons", HIDE_PRONE_ENEMY_ICONS}, {"enemyicontypeonly", ENEMY_ICON_TYPES_ONLY},
    };
    // Names and the word "true" match in any letter case. Any other value leaves the bit as it
    // was; a scenario load is what starts from zero flags.
    for (const auto& option : flagOptions)
        if (strcasecmp(name, option.name) == 0 && strcasecmp(value, "true") == 0)
            SetFlag(option.bit, true);
    if (strcasecmp(name, "autoreload") == 0 && strcasecmp(value, "true") == 0)
        fpFPSSetGuardedState(1);
    if (strcasecmp(name, "ezmode") == 0)
        ezLevel = atoi(value);
    // Posted after the built-in handling, so a script reacting to the option already sees the new
    // flag or level. Null arguments have become empty texts by here.
    call(label("PostEvent SET", name, value),
         [&] { TutorialManager::GetInstance()->PostEvent(TUT_EVENT_SET, {TutValue(name), TutValue(value)}); });
}

int ScenarioManager::GetTeam() const
{
    // Online the side comes from the persona's country, whether or not a vehicle exists. Offline
    // it comes from the player's vehicle. Without a client or a vehicle, defaultTeam answers.
    if (rnmainOnline) {
        GameClient* client = GameClient::existing();
        return client ? vehSideOfCountry(int(client->GetPersona().country)) : defaultTeam;
    }
    const Vehicle* vehicle = persGetPlayerVehicle();
    if (!vehicle)
        return defaultTeam;
    return vehSideOfCountry(vehicle->identity.wCountry);
}

void ScenarioManager::ClearObjects()
{
    // A walk further up the stack still holds raw pointers to these objects. They move to
    // retired_, marked so the walk skips them, and are freed when the outermost walk ends. Outside
    // a walk they are freed by the clear below.
    if (walkDepth_ > 0)
        for (auto& o : objects) {
            o->retired = true;
            retired_.push_back(std::move(o));
        }
    spawnPoints.clear();
    events.clear();
    proximitySounds.clear();
    namedObjects.clear();
    // The name index holds views into the objects' own names. The new number makes the next Named
    // call rebuild it before any view of a freed name is compared.
    ++generation_;
    areas.clear();
    boundaries.clear();
    vehicleMasks.clear();
    waves.clear();
    objects.clear();
}

std::pair<ScenarioManager::NameIndex::const_iterator, ScenarioManager::NameIndex::const_iterator>
ScenarioManager::Named(std::string_view name) const
{
    // indexed_ starts at ~0 and generation_ at 0, so the first lookup builds the index. Equal keys
    // keep their insertion order in a multimap, which gives each name's objects in creation order.
    if (indexed_ != generation_) {
        byName_.clear();
        for (ScenarioObject* o : namedObjects)
            byName_.emplace(o->name, o);
        indexed_ = generation_;
    }
    return byName_.equal_range(name);
}

void ScenarioManager::RunCommands(int phase)
{
    if (!IsActive())
        return;
    // The texts are copied out before any runs, because a command may clear the objects or unload
    // the scenario in the middle of the loop.
    std::vector<std::string> texts;
    for (const auto& o : objects)
        if (o->kind == ScenarioObject::TYPE_COMMAND && o->value == phase)
            texts.push_back(o->text);
    for (const std::string& text : texts)
        call(label("chatRunCommandText", text), [&] { chatRunCommandText(text.c_str()); });
}

const char16_t* ScenarioManager::FindLocString(const char* key)
{
    if (!scenario || !key || !*key)
        return nullptr;
    // For key "brief" with team 1, round 2 and stage 1 the tries are "brief.1.2.1", "brief.1",
    // then "brief". The two built names are cut at 79 characters; the bare key is looked up in
    // full.
    char name[80];
    snprintf(name, sizeof name, "%s.%d.%d.%d", key, GetTeam(), round, stage);
    locText_ = scenario->FindText(name);
    if (locText_.empty()) {
        snprintf(name, sizeof name, "%s.%d", key, GetTeam());
        locText_ = scenario->FindText(name);
    }
    if (locText_.empty())
        locText_ = scenario->FindText(key);
    if (locText_.empty()) {
        // An attribute is the last resort and is stored widened in locText_, so the returned
        // pointer is valid only until the next lookup overwrites it.
        const char* attribute = scenario->GetAttribute(key);
        if (!attribute)
            return nullptr;
        locText_ = uiToWide(attribute);
    }
    return locText_.c_str();
}

bool ScenarioManager::scenMainLoad(const char* name, bool init)
{
    // Unloading comes first because it zeroes flags, round and stage, which are set just below.
    if (IsActive())
        call("Unload", [&] { Unload(); });
    flags = 0;
    round = rnmainOnline ? 1 : startRound;
    stage = rnmainOnline ? 1 : startStage;
    TutorialManager* tm = TutorialManager::GetInstance();
    call(label("SetScriptFolder", "scenarios/"), [&] { tm->SetScriptFolder("scenarios/"); });
    Scenario* record = nullptr;
    if (name)
        call(label("contentLoadScenario", name), [&] { record = contentLoadScenario(name); });
    // The previous scenario is already gone at this point, so a failed load leaves the manager
    // inactive rather than back in the old scenario.
    if (!record) {
        uiChatPrintLine("scenMainLoad: %s FAILED", name ? name : "(null)");
        return false;
    }
    // scenario is a plain pointer; held_ shares ownership so the record outlives a replacement
    // made by the content loader while this one runs.
    held_ = scenShareScenario(name);
    scenario = record;
    // The rules script falls back to the scenario's own name: rules "ctf" starts "rules/ctf", and
    // without that attribute a scenario named "hill" starts "rules/hill".
    const char* rules = record->GetAttribute("rules");
    if (!rules)
        rules = record->GetAttribute("name");
    const std::string tutorial = "rules/" + std::string(rules ? rules : "");
    call(label("Start", tutorial), [&] { tm->Start(tutorial.c_str()); });
    // The default level is set before the attributes are applied, so an "ezmode" attribute can
    // still replace it.
    ezLevel = 2;
    complete = false;

    if (!record->terrain.empty()) {
        const double ox = 0, oy = 0;
        call(label("physSetWorldOriginXY", number(ox), number(oy)), [&] { physSetWorldOriginXY(ox, oy); });
        terrainChain.clear();
        ReadParentChain(record->terrain.c_str());
        record->tileModel.clear();
        // The terrain's own model wins, else that of the nearest parent that has one. With none,
        // tileModel stays empty.
        if (obpoolGetModel(record->terrain.c_str())) {
            record->tileModel = record->terrain;
        } else {
            for (const std::string& entry : terrainChain)
                if (obpoolGetModel(entry.c_str())) {
                    record->tileModel = entry;
                    break;
                }
        }
        // Added after the model search, so "common" is never tried as the main tile but stands
        // last in the chain.
        terrainChain.emplace_back("common");
        scenarioTerrainActive = true;
        SetOption("terrain", record->terrain.c_str());
        // The scenario's trees need the window round its centre: at the origin too.
        trnAcceptOriginCenter();
        call("trnForceReload 1", [] { trnForceReload(1); });
    }
    // Copies: an option's handler may read the record again.
    const std::map<std::string, std::string> attributes = record->attributes;
    // The rules script was started above, so it receives each attribute as a SET event.
    for (const auto& [key, value] : attributes)
        SetOption(key.c_str(), value.c_str());

    char text[32];
    uint64_t local = 0;
    GameClient* client = rnmainOnline ? GameClient::existing() : nullptr;
    if (client) {
        local = client->GetAccount().handle;
        snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(client->CurrentInstanceId()));
        SetOption("instance", text);
        // The instance's creator and the arena settings are not kept by the game client yet.
        SetOption("creator", "false");
        SetOption("init", init ? "true" : "false");
    } else {
        // For a non-negative draw the made-up instance number lies between 10000 and 20000: a draw
        // of 12345 leaves 2344 and gives 12344.
        snprintf(text, sizeof text, "%d", randNext() % 10001 + 10000);
        SetOption("instance", text);
        SetOption("creator", "true");
        SetOption("init", "true");
        local = pnameEncodeWide(u"offline");
    }
    char callsign[PNAME_TEXT_SIZE] = {};
    pnameDecode(callsign, local);
    SetOption("callsign", callsign);
    // Creates the local player's entry. Update and the team report at the end of the load do
    // nothing for a player missing from this map.
    players[local].id = local;

    call("LoadContent", [&] { LoadContent(); });

    unsigned hour = 12;
    int weather = 1;
    // A missing or unreadable hour means noon, 43200 seconds; "6" gives 21600. Weather falls back
    // to 1 in the same way.
    if (const char* h = record->GetAttribute("hour"))
        if (sscanf(h, "%u", &hour) != 1)
            hour = 12;
    if (const char* w = record->GetAttribute("weather"))
        if (sscanf(w, "%d", &weather) != 1)
            weather = 1;
    call("todSetRate 0", [] { todSetRate(0); });
    const uint32_t seconds = hour * 3600u;
    call(label("todSetTime", std::to_string(seconds)), [&] { todSetTime(int32_t(seconds)); });
    const int strength = 14;
    call(label("fxSetWeather", std::to_string(weather), std::to_string(strength)),
         [&] { fxSetWeather(weather, strength); });

    RunCommands(2);
    // Set only after the content is loaded and the start commands have run, since Update fires
    // timed events and checks proximity sounds only with this bit.
    flags |= RUN_EVENTS;
    call("LoadObjects start", [&] { LoadObjects(SCENARIO_ON_START); });
    SetOption("network", "start");
    call("RunObject onroundstart 1", [&] { RunObject("onroundstart", 1); });
    call("RunObject onstagestart 1", [&] { RunObject("onstagestart", 1); });
    // Outside the game the terrain and the spawn objects are left alone here.
    if (uiInGame()) {
        call("ApplyTerrain", [&] { ApplyTerrain(); });
        call("LoadObjects spawn", [&] { LoadObjects(SCENARIO_ON_SPAWN); });
    }
    // Tested again because the scripts and commands run above may have unloaded the scenario.
    if (IsActive() && players.count(LocalPlayerId())) {
        const int team = GetTeam();
        call(label("scenSetPlayerState team", std::to_string(team)), [&] { scenSetPlayerState("team", team); });
    }
    return true;
}

void ScenarioManager::resetWorld()
{
    call("clutterReset", [] { clutterReset(); });
    call("atfLoadForest", [] { atfLoadForest(); });
    call("grassRecreate", [] { grassRecreate(); });
    call("waterReloadTextures", [] { waterReloadTextures(); });
    call("skyLoadSkybox", [] { skyLoadSkybox(); });
    call("tslAnimFreeAllTroopers", [] { tslAnimFreeAllTroopers(); });
}

bool ScenarioManager::Unload()
{
    // Must run while the scenario is active and its objects exist: RunCommands returns at once
    // without a scenario and reads its texts from the objects.
    RunCommands(4);
    call("UnloadContent", [&] { UnloadContent(); });
    players.clear();
    terrainChain.clear();
    call("Stop false", [] { TutorialManager::GetInstance()->Stop(false); });
    if (terrainTile) {
        // Gone at once rather than at the next expiry sweep: an unload at exit has no later sweep.
        if (stoFind(terrainTile))
            call("stoRemove tile", [&] { stoRemove(terrainTile); });
        terrainTile = 0;
    }
    // Cleared before the world is reset, so whatever the reloads below ask of the manager gets the
    // answers of normal play, such as "na" for the terrain name.
    scenario = nullptr;
    held_.reset();
    scenarioTerrainActive = false;
    ezLevel = 0;
    // Back to the origin of normal play, 576 by 7520 metres.
    call(label("physSetWorldOriginXY", number(kDefaultOriginX), number(kDefaultOriginY)), [] { physSetWorldOriginXY(kDefaultOriginX, kDefaultOriginY); });
    resetWorld();
    call("trnSetDrawEnabled 1", [] { trnSetDrawEnabled(1); });
    call("todReset", [] { todReset(); });
    // Online the weather is left as the scenario set it.
    if (!rnmainOnline) {
        const int kind = 0, strength = 0;
        call(label("fxSetWeather", std::to_string(kind), std::to_string(strength)),
             [&] { fxSetWeather(kind, strength); });
    }
    complete = true;
    flags = 0;
    round = 0;
    stage = 0;
    call("PersHUDManager::Clear", [] { PersHUDManager::Instance()->Clear(); });
    call("fpFPSSetGuardedState 0", [] { fpFPSSetGuardedState(0); });
    return true;
}

void ScenarioManager::RequestTerrainApply(bool pending)
{
    terrainApplyPending = pending;
    // Update applies the terrain once the clock has passed this moment, so never within the same
    // tick. A later request moves the moment forward.
    terrainApplyAt = int32_t(now());
}

bool scenNameUsable(const char* name)
{
    // Two dots are refused anywhere, so "a..b" fails as well as "../a", while "maps/a-1.txt"
    // passes.
    if (!name || !*name || name[0] == '/' || std::strstr(name, ".."))
        return false;
    for (const char* c = name; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && !std::strchr("_-./", *c))
            return false;
    return true;
}

void ScenarioManager::Update()
{
    static bool settingRead = false;
    if (!settingRead) {
        // VY7_SCENARIO=name starts that scenario with the session, once.
        settingRead = true;
        const char* setting = std::getenv("VY7_SCENARIO");
        if (setting && *setting) {
            if (scenNameUsable(setting))
                scenMainLoad(setting, true);
            else
                dbgSettingRefused("VY7_SCENARIO", setting, "a scenario path (letters, digits, '_', '-', '.' and '/')");
        }
    }
    if (!IsActive())
        return;
    const uint32_t t = now();
    if (terrainApplyPending && t > uint32_t(terrainApplyAt)) {
        terrainApplyPending = false;
        ApplyTerrain();
    }
    // Placing the terrain can run content that ends the scenario, so the state is tested again;
    // the same holds after the events and waves below.
    if (!IsActive())
        return;
    if (uiInGame()) {
        if (flags & RUN_EVENTS) {
            // By index: a fired object's script may add events or clear them all.
            ++walkDepth_;
            for (size_t i = 0; i < events.size(); ++i) {
                ScenarioEvent* e = events[i];
                if (!e->retired && PassesFilters(e) && e->interval != 0 && t >= uint32_t(e->nextTime))
                    FireEvent(e);
            }
            // Walks can nest. Only the outermost one frees the retired objects, since an outer
            // loop may still hold pointers to them.
            if (--walkDepth_ == 0)
                retired_.clear();
            if (t >= uint32_t(nextAreaCheck)) {
                CheckProximitySounds();
                nextAreaCheck = int32_t(t + 500);
            }
        }
        // Waves run whether or not RUN_EVENTS is set, and their scripts may clear the objects too,
        // hence a walk of their own.
        ++walkDepth_;
        for (size_t i = 0; i < waves.size(); ++i)
            if (!waves[i]->retired && PassesFilters(waves[i]))
                waves[i]->Run();
        if (--walkDepth_ == 0)
            retired_.clear();
    }
    if (!IsActive())
        return;
    // Once a second the local vehicle's position goes to the rules script as text, and any number
    // of player changes since then become a single interface call.
    if (t >= uint32_t(nextPlayerUpdate)) {
        if (uiInGame() && players.count(LocalPlayerId())) {
            if (const Vehicle* v = vehFindVehicleByChatHandle(LocalPlayerId())) {
                char text[64];
                snprintf(text, sizeof text, "%f", v->position[0]);
                scenSetPlayerState("x", text);
                snprintf(text, sizeof text, "%f", v->position[1]);
                scenSetPlayerState("y", text);
            }
        }
        if (playersChanged) {
            uiRunScript("game.onscenarioplayers()");
            playersChanged = false;
        }
        nextPlayerUpdate = int32_t(t + 1000);
    }
    lastUpdate = int32_t(t);
}

void ScenarioManager::ApplyEnemyIcon(Vehicle* v)
{
    const Vehicle* own = persGetPlayerVehicle();
    if (!own || !v || v->vehicleId < 0 || v->side == own->side || !IsActive())
        return;
    // Drops bits 0, 2, 3 and 4 and keeps the rest, so the icon is decided afresh on each call:
    // 0xFF becomes 0xE2, and 0xE3 if the enemy is shown.
    v->markerFlags &= 0xE2;
    // The firing rule shows an enemy for 2000 ms after its last shot. A stamp of 0 counts as no
    // shot.
    bool shown = HasFlag(ENEMY_ICONS) ||
                 (HasFlag(FIRING_ENEMY_ICONS) && now() - vehLastFiredTime(v) <= 2000u && vehLastFiredTime(v) != 0);
    const tslAnimTrooper* trooper = v->type && v->type->Type == VEH_TYPE_PERSON ? vehGetTrooperAnim(v) : nullptr;
    if (trooper) {
        if (!shown) {
            // This rule reaches only persons with a trooper animation; other vehicles depend on
            // the two rules above.
            if (trooper->move == 4 && HasFlag(FAST_ENEMY_ICONS))
                shown = true;
            else
                return;
        }
        // Hiding the prone comes last and overrides every reason to show the icon, a recent shot
        // included.
        if (trooper->pose == 2 && HasFlag(HIDE_PRONE_ENEMY_ICONS))
            return;
    }
    if (shown) {
        v->markerFlags = uint8_t((v->markerFlags | 1) & ~4);
        v->markerAlpha = 1.0f;
    }
}

uint32_t scenParseSideColor(const char* text)
{
    if (!text)
        return 0xFF00FF00;
    int team = ScenarioManager::GetInstance()->GetTeam();
    // Team 1 is allied and team 2 axis, so for a player on team 2 "allied" gives the enemy colour.
    if (strcasecmp(text, "allied") == 0)
        return team == 1 ? friendlyMarkerColour() : enemyMarkerColour();
    if (strcasecmp(text, "axis") == 0)
        return team == 2 ? friendlyMarkerColour() : enemyMarkerColour();
    if (strcasecmp(text, "enemy") == 0)
        return enemyMarkerColour();
    if (strcasecmp(text, "friendly") == 0)
        return friendlyMarkerColour();
    unsigned r, g, b;
    // The first pair lands in the low byte: "#102030" becomes 0x302010.
    if (sscanf(text, "#%02x%02x%02x", &r, &g, &b) == 3)
        return r | (g << 8) | (b << 16);
    return 0xFF00FF00;
}

// Headings run against the world's yaw and start half a turn away: 0 gives pi, 90 gives pi/2, 180
// gives 0 and 270 gives -pi/2.
double scenHeadingToRadians(double degrees) { return (180.0 - degrees) * 3.14159265358979323846 / 180.0; }

// A draw of 0 gives a and a draw of 32767 gives b. The bounds may come in either order.
float scenRandomRange(float a, float b) { return a + (b - a) * float(randNext()) / 32767.0f; }
