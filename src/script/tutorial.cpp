/*
 * Runs one scripted tutorial at a time: a Lua machine, a map of named handlers, and the events
 * that call them. Start opens the machine and runs the scripts, which register handlers; dispatch
 * and Update then call those handlers, and a handler's result decides whether it stays. Script
 * code can ask for removals, a stop or a new start while it is itself running, so such requests
 * are only flagged or queued. afterDispatch and Update carry them out once depth_ is back to zero.
 * A restart therefore spreads over several Update calls: stop first, then start from the pending
 * name. Completion masks are kept apart from this and outlive a stop.
 */
#include "script/tutorial.h"
#include "script/tutevent.h"

#include "script/lua.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg_setting.h"
#include "core/pname.h"
#include "hud/player.h"
#include "net/client.h"
#include "net/lobbynotice.h"
#include "net/sto.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "world/ppo.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The type name under which records are pushed to Lua; forgetValue has to use the same one, or a
// script's value would go on pointing at an erased record.
constexpr const char* kHandlerType = "TutorialHandler";
// A fixed id, so that stopNow can remove the spawn point without keeping a pointer to an object it
// may no longer own.
constexpr uint32_t kSpawnPointId = 0x7FFFFFFF;
// Least time between two handler passes in Update: after a pass at 1000 the next comes no earlier
// than 1050.
constexpr uint32_t kUpdateStepMs = 50;

using L = TutLua;
// Also the answer for an invalid kind. Its count of 0 never passes valuesFit, so handlers get the
// record alone.
const TutKindValues kNone{0, {}, {}};
// By bit number.
const TutKindValues kKindValues[TUT_EVENT_NUM_TYPES] = {
    kNone,                                                          // GENERAL
    kNone,                                                          // START
    kNone,                                                          // STOP
    kNone,                                                          // SPAWN
    kNone,                                                          // DESPAWN
    {2, {L::Unsigned, L::Signed}, {}},                              // INPUT
    {2, {L::Signed, L::Signed}, {}},                                // STATE_TROOP
    kNone,                                                          // STATE_VEHICLE
    {1, {L::Object}, {"weaponType"}},                               // WEAPON_FIRE
    {2, {L::Object, L::Signed}, {"weaponType"}},                    // WEAPON_SWITCH
    kNone,                                                          // LOCATION: its own boolean
    {1, {L::Object}, {"trnCDTerrainObject"}},                       // COLLISION
    {5, {L::Object, L::Object, L::Real, L::Real, L::Real}, {"trnCDTerrainObject", "OBJECT"}}, // HIT
    kNone,                                                          // TIMED
    {1, {L::Object}, {"StratDB::StratObject"}},                     // ENTER
    {1, {L::Object}, {"StratDB::StratObject"}},                     // LEAVE
    kNone,                                                          // UPDATE
    {1, {L::Signed}, {}},                                           // FPS_POSE
    {1, {L::Boolean}, {}},                                          // UI_POPUP
    kNone,                                                          // UI_DESTROYED
    {1, {L::Boolean}, {}},                                          // UI_READY
    {3, {L::Unsigned, L::Unsigned, L::Signed}, {}},                 // KEY
    {1, {L::Signed}, {}},                                           // MAP
    {2, {L::Unsigned, L::Signed}, {}},                              // CHANNEL
    {1, {L::String}, {}},                                           // CHAT
    kNone,                                                          // DIED
    kNone,                                                          // AREA
    {2, {L::Real, L::Object}, {nullptr, "vehVehicle"}},             // DAMAGE
    kNone,                                                          // CAMERA
    {1, {L::String}, {}},                                           // MESSAGE
    {2, {L::String, L::String}, {}},                                // SET
};

// The three integer kinds share one posted shape and differ only in how pushValue converts them.
// Object types are compared by text, and a null object with the right type name still fits; it
// reaches the script as nil.
bool shapeFits(TutLua lua, const TutValue& v, const char* type)
{
    switch (lua) {
    case L::Signed:
    case L::Unsigned:
    case L::Boolean:
        return v.shape == TutValue::Number;
    case L::Real:
        return v.shape == TutValue::Double;
    case L::String:
        return v.shape == TutValue::Text;
    case L::Object:
        return v.shape == TutValue::Object && v.type && type && std::strcmp(v.type, type) == 0;
    }
    return false;
}

// Whether the posted values are exactly the kind's list.
bool valuesFit(const TutKindValues& kind, const TutValue* values, int count)
{
    // An empty list counts as no fit, which makes dispatch pass a null shape and callHandler push
    // no values.
    if (count != kind.count || count == 0)
        return false;
    for (int i = 0; i < count; ++i)
        if (!shapeFits(kind.lua[i], values[i], kind.type[i]))
            return false;
    return true;
}

void pushValue(lua_State* L, TutLua lua, const TutValue& v)
{
    switch (lua) {
    case L::Signed:
        // The same 32 bits read differently by kind: 0xFFFFFFFF arrives as -1 here and as
        // 4294967295 under Unsigned.
        lua_pushnumber(L, lua_Number(int32_t(v.bits)));
        break;
    case L::Unsigned:
        lua_pushnumber(L, lua_Number(v.bits));
        break;
    case L::Boolean:
        lua_pushboolean(L, v.bits != 0);
        break;
    case L::Real:
        lua_pushnumber(L, v.real);
        break;
    case L::String:
        lua_pushstring(L, v.text ? v.text : "");
        break;
    case L::Object:
        if (!v.object) {
            lua_pushnil(L);
        } else {
            // The type has to be known to this machine before the push, which looks up its
            // metatable by name.
            tolua_usertype(L, v.type);
            tolua_pushusertype(L, const_cast<void*>(v.object), v.type);
        }
        break;
    }
}

// VY7_TUTORIAL=name starts that tutorial with the session, once.
bool g_settingRead = false;

// Restricts the setting to characters that Start can turn into a file path. A leading dot is
// refused because Start replaces dots with slashes, so ".x" would become "/x".
bool tutorialNameUsable(const char* name)
{
    if (!name || !*name)
        return false;
    for (const char* c = name; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '.' && *c != '-')
            return false;
    return name[0] != '.';
}

// Tests a position against an area record, which is either a box (exactly two points) or a polygon
// in x and y (three or more). Fewer than two points contain nothing.
bool insideArea(const TutorialHandler& h, const double* p)
{
    // For an area, time is no clock value but the sense of a height limit held in radius: positive
    // makes radius the lowest z allowed, negative the highest, and 0 means no limit.
    if ((h.time > 0 && double(h.radius) > p[2]) || (h.time < 0 && p[2] > double(h.radius)))
        return false;
    const auto& pts = h.points;
    // pts[0] must hold the minimum of each axis and pts[1] the maximum, as AddAreaHandler stores
    // them. Both sides are narrowed to float, and the bounds themselves count as inside.
    if (pts.size() == 2) {
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = float(axis == 0 ? pts[0].x : axis == 1 ? pts[0].y : pts[0].z);
            const float hi = float(axis == 0 ? pts[1].x : axis == 1 ? pts[1].y : pts[1].z);
            const float v = float(p[axis]);
            if (!(lo <= v && v <= hi))
                return false;
        }
        return true;
    }
    if (pts.size() < 3)
        return false;
    // Even-odd rule: each edge crossed on the smaller-x side of the point flips the answer. For
    // the square (0,0), (10,0), (10,10), (0,10) and the point (5,5), the edge at x=0 flips it and
    // the edge at x=10 does not, so the point is inside.
    bool inside = false;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const TutorialPoint& a = pts[i];
        const TutorialPoint& b = pts[i == 0 ? n - 1 : i - 1];
        // One end is compared with < and the other with <=, so a corner shared by two edges is not
        // counted twice. Horizontal edges fail both tests, which also keeps b.y - a.y from being
        // zero in the division.
        if (((a.y < p[1] && p[1] <= b.y) || (b.y < p[1] && p[1] <= a.y)) &&
            p[0] > (p[1] - a.y) / (b.y - a.y) * (b.x - a.x) + a.x)
            inside = !inside;
    }
    return inside;
}

} // namespace

// Accepts exactly one bit below bit 31 and uses its position as the index: TUT_EVENT_KEY is 1 <<
// 21 and gives entry 21. The order of the table must therefore follow the enum.
const TutKindValues& tutKindValues(uint32_t kind)
{
    if (kind == 0 || (kind & (kind - 1)) != 0 || kind >= (1u << TUT_EVENT_NUM_TYPES))
        return kNone;
    return kKindValues[__builtin_ctz(kind)];
}

TutorialManager* TutorialManager::GetInstance()
{
    static TutorialManager manager;
    return &manager;
}

// A clock given to ResetForTest replaces the frame time.
uint32_t TutorialManager::now() const { return clock_ ? clock_() : gmlpFrameTime; }

// Starts a tutorial, or notes it for later when one is already running. In that case the pending
// name survives the stop, and a later Update calls Start again with it. The result is true on each
// path, even when no machine could be made, so it does not tell whether the tutorial runs.
bool TutorialManager::Start(const char* name, const char* path)
{
    timeHeld_ = true;
    pendingName = name ? name : "";
    pendingPath = path ? path : "";
    if (machine_) {
        Stop(true);
        return true;
    }
    machine_ = luaStart();
    if (!machine_) {
        // Nothing runs, so nothing may hold the time of day.
        timeHeld_ = false;
        // Left in place, the pending name would make Update try the same start again on each call.
        pendingName.clear();
        pendingPath.clear();
        return true;
    }
    tolua_usertype(machine_, kHandlerType);
    name_ = pendingName;
    eventMask_ = 0;
    if (!pendingPath.empty()) {
        scriptPath = pendingPath;
    } else {
        // Without a path the name gives the file: "basic.move" becomes "basic/move.lua" under
        // scriptFolder.
        std::string file = name_.substr(0, 255);
        std::replace(file.begin(), file.end(), '.', '/');
        scriptPath = scriptFolder + file + ".lua";
    }
    // Emptied before the scripts run, so a start one of them asks for is kept.
    pendingName.clear();
    pendingPath.clear();
    // Counts as being inside a script, so a Stop called while these files load is put off and does
    // not close the machine beneath them.
    ++depth_;
    const bool ran = luaRunScript("include/tutorial.lua", machine_) && luaRunScript(scriptPath.c_str(), machine_);
    --depth_;
    // The start event goes out only after both scripts ran, when their handlers exist, and is
    // skipped if a script already asked to stop. A failed script leads to a deferred stop, which
    // the next Update carries out.
    if (ran && !stopAfterDispatch_)
        PostEvent(TUT_EVENT_START);
    else if (!ran)
        Stop(true);
    afterDispatch();
    return true;
}

bool TutorialManager::insideScript() const
{
    // A call from a script run by anyone (the manager's own runs count their depth).
    lua_Debug ar;
    return depth_ > 0 || (machine_ && lua_getstack(machine_, 0, &ar));
}

// Returns true only if the machine was closed during this call. The first deferred request just
// sets stopPending for Update; a further one, or deferred false, stops at once unless script code
// is running, and then afterDispatch does it.
bool TutorialManager::Stop(bool deferred)
{
    if (!machine_ || stopping_)
        return false;
    if (deferred && !stopPending) {
        stopPending = true;
        return false;
    }
    if (insideScript()) {
        stopAfterDispatch_ = true;
        return false;
    }
    stopNow();
    return true;
}

void TutorialManager::stopNow()
{
    // Keeps a Stop called by a handler of the stop event from entering stopNow again.
    stopping_ = true;
    PostEvent(TUT_EVENT_STOP);
    // The machine first: its collectors may still run script code that reads records. Nothing
    // is dispatched and no record is freed while it closes.
    closing_ = true;
    luaStop(machine_);
    machine_ = nullptr;
    closing_ = false;
    // Cleared without releasing the registry references, since those went away with the machine.
    handlers_.clear();
    intervals.clear();
    removals.clear();
    name_.clear();
    scriptPath.clear();
    eventMask_ = 0;
    stopPending = false;
    stopAfterDispatch_ = false;
    clearAfterDispatch_ = false;
    stoRemove(kSpawnPointId);
    spawnPlaced = false;
    timeHeld_ = false;
    stopping_ = false;
}

// Raising depth_ makes Stop and RemoveHandlers wait while the code runs; afterDispatch then does
// what was asked. In nested runs only the outermost one gets that far. RunScriptFile and
// CallFunction follow the same pattern.
void TutorialManager::RunCode(const char* code)
{
    if (!machine_ || closing_)
        return;
    ++depth_;
    luaRunObject("TutorialManager::RunCode", code, machine_);
    --depth_;
    afterDispatch();
}

void TutorialManager::RunScriptFile(const char* path)
{
    if (!machine_ || closing_)
        return;
    ++depth_;
    luaRunScript(path, machine_);
    --depth_;
    afterDispatch();
}

void TutorialManager::CallFunction(const char* function, std::initializer_list<const char*> texts)
{
    if (!machine_ || closing_)
        return;
    ++depth_;
    luaCallGlobal("TutorialManager::CallFunction", function, texts.begin(), int(texts.size()), machine_);
    --depth_;
    afterDispatch();
}

// Registers a handler, or resets the one already stored under that name. "Foo.bar" is split at the
// first dot into scope "Foo" and callback "bar"; without a name the whole text, cut to 127
// characters, is the key. The returned pointer stays valid until the record is erased, since map
// nodes do not move. An empty function gives null.
TutorialHandler* TutorialManager::AddHandler(int32_t kind, const char* function, const char* name)
{
    if (!function || !*function)
        return nullptr;
    const std::string text(function, strnlen(function, 127));
    const size_t dot = text.find('.');
    const std::string key = name && *name ? std::string(name) : text;
    TutorialHandler& h = handlers_[key];
    h.name = key;
    h.scope = dot == std::string::npos ? std::string() : text.substr(0, dot);
    h.callback = dot == std::string::npos ? text : text.substr(dot + 1);
    h.eventType = kind;
    h.state = THS_START;
    h.called = 0;
    h.points.clear();
    // A new handler under a name queued for removal keeps its name.
    removals.erase(std::remove(removals.begin(), removals.end(), key), removals.end());
    eventMask_ |= uint32_t(kind);
    return &h;
}

TutorialHandler* TutorialManager::AddTimedHandler(const char* function, const char* name, int32_t seconds)
{
    TutorialHandler* h = AddHandler(TUT_EVENT_TIMED, function, name);
    if (h) {
        // Multiplied as unsigned, so a huge value wraps and does not overflow a signed integer.
        // With 5 seconds at time 12000 the interval is 5000 and the first call is due at 17000.
        const int32_t interval = int32_t(uint32_t(seconds) * 1000u);
        h->time = int32_t(now() + uint32_t(interval));
        intervals[h->name] = interval;
    }
    return h;
}

TutorialHandler* TutorialManager::AddLocationHandler(const char* function, const char* name, double x, double y,
                                                     double z, float radius)
{
    TutorialHandler* h = AddHandler(TUT_EVENT_LOCATION, function, name);
    if (h) {
        h->points.push_back({x, y, z});
        h->radius = radius;
    }
    return h;
}

TutorialHandler* TutorialManager::AddAreaHandler(const char* function, const char* name, double x1, double y1,
                                                 double z1, double x2, double y2, double z2)
{
    TutorialHandler* h = AddHandler(TUT_EVENT_AREA, function, name);
    if (h) {
        // The corners may come in any order; insideArea needs them sorted per axis.
        h->points.push_back({std::min(x1, x2), std::min(y1, y2), std::min(z1, z2)});
        h->points.push_back({std::max(x1, x2), std::max(y1, y2), std::max(z1, z2)});
        // insideArea reads these two as a height limit, and a reused record could still carry old
        // values because AddHandler leaves them alone.
        h->time = 0;
        h->radius = 0;
    }
    return h;
}

TutorialHandler* TutorialManager::AddAreaHandlerEmpty(const char* function, const char* name)
{
    return AddHandler(TUT_EVENT_AREA, function, name);
}

// Only marks and queues the record. Loops over handlers_ and a running callHandler may still hold
// it, so applyRemovals does the erasing. The garbage state keeps it from being called meanwhile,
// and the search keeps a name from being queued twice.
void TutorialManager::RemoveHandler(const char* name)
{
    auto it = handlers_.find(name ? name : "");
    if (it == handlers_.end())
        return;
    it->second.state = THS_GARBAGE;
    if (std::find(removals.begin(), removals.end(), it->first) == removals.end())
        removals.push_back(it->first);
}

void TutorialManager::RemoveHandlers()
{
    if (insideScript() || closing_) {
        // The running handler keeps its record until the dispatch returns.
        for (auto& [key, h] : handlers_)
            RemoveHandler(key.c_str());
        clearAfterDispatch_ = true;
        return;
    }
    clearHandlers();
}

void TutorialManager::clearHandlers()
{
    // Script values and references are released while the records still exist, because both are
    // tied to the record's address or fields.
    for (auto& [key, h] : handlers_)
        forgetValue(h);
    handlers_.clear();
    intervals.clear();
    removals.clear();
    eventMask_ = 0;
}

// Cuts the ties between a record and the machine; it has to run before the record is erased.
// Unreferencing LUA_NOREF does nothing, so a record that was never called is fine here.
void TutorialManager::forgetValue(TutorialHandler& h)
{
    if (machine_)
        for (int* ref : {&h.scriptRef, &h.scopeRef, &h.callbackRef})
            luaL_unref(machine_, LUA_REGISTRYINDEX, *ref);
    h.scriptRef = h.scopeRef = h.callbackRef = LUA_NOREF;
    luaForgetObject(machine_, &h, kHandlerType);
}

// The handler's function: the field callback of the global table scope, or the global
// callback. The names are interned in the machine once (posts are hot); a script that renames
// either gets them made again.
void TutorialManager::pushFunction(TutorialHandler& h)
{
    lua_State* L = machine_;
    // The names last interned are kept in refCallback and refScope, so a change made by a script
    // shows up as a difference.
    if (h.callbackRef == LUA_NOREF || h.refCallback != h.callback || h.refScope != h.scope) {
        luaL_unref(L, LUA_REGISTRYINDEX, h.callbackRef);
        luaL_unref(L, LUA_REGISTRYINDEX, h.scopeRef);
        lua_pushlstring(L, h.callback.data(), h.callback.size());
        h.callbackRef = luaL_ref(L, LUA_REGISTRYINDEX);
        h.scopeRef = LUA_NOREF;
        if (!h.scope.empty()) {
            lua_pushlstring(L, h.scope.data(), h.scope.size());
            h.scopeRef = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        h.refCallback = h.callback;
        h.refScope = h.scope;
    }
    if (h.scopeRef == LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, h.callbackRef);
        lua_gettable(L, LUA_GLOBALSINDEX);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.scopeRef);
    lua_gettable(L, LUA_GLOBALSINDEX);
    // A scope that is missing or no table yields nil, which callHandler reports as a function not
    // found, instead of raising an error outside a protected call.
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, h.callbackRef);
        lua_gettable(L, -2);
    } else {
        lua_pushnil(L);
    }
}

void TutorialManager::eraseRecord(std::map<std::string, TutorialHandler>::iterator it)
{
    forgetValue(it->second);
    intervals.erase(it->first);
    handlers_.erase(it);
}

void TutorialManager::applyRemovals()
{
    // Taken out first: a collector's script code may queue more while records are erased.
    std::vector<std::string> names;
    names.swap(removals);
    for (const std::string& key : names) {
        auto it = handlers_.find(key);
        if (it != handlers_.end())
            eraseRecord(it);
    }
    // Rebuilt from what is left: another handler may share the kind of an erased one, so its bit
    // cannot simply be cleared.
    eventMask_ = 0;
    for (const auto& [key, h] : handlers_)
        eventMask_ |= uint32_t(h.eventType);
}

// Carries out what scripts asked for, once the outermost run has returned. Removals come before
// the stop, so removed handlers do not hear the stop event.
void TutorialManager::afterDispatch()
{
    if (depth_ > 0 || closing_)
        return;
    if (clearAfterDispatch_) {
        clearAfterDispatch_ = false;
        // Erases only what is queued, not the whole map: a handler registered after RemoveHandlers
        // in the same script has left the queue and survives.
        applyRemovals();
    }
    if (stopAfterDispatch_) {
        // Reset before stopNow, whose stop event can lead back here and would otherwise start a
        // second stop.
        stopAfterDispatch_ = false;
        if (machine_)
            stopNow();
    }
}

// Calls the handlers registered for this kind, in key order. Callbacks may add handlers during the
// loop, as map iterators survive inserts; one whose key sorts later can still be reached in the
// same pass. Values that do not fit the kind are withheld, but the call is made all the same.
void TutorialManager::dispatch(uint32_t kind, const TutValue* values, int count)
{
    if (closing_)
        return;
    const TutKindValues& shape = tutKindValues(kind);
    const bool fit = valuesFit(shape, values, count);
    LuaCLocale c;
    ++depth_;
    for (auto it = handlers_.begin(); it != handlers_.end() && machine_; ++it) {
        TutorialHandler& h = it->second;
        if (uint32_t(h.eventType) != kind || h.state == THS_GARBAGE)
            continue;
        h.state = THS_EVENT_IN;
        callHandler(it->first, h, fit ? &shape : nullptr, values, kind == TUT_EVENT_LOCATION);
    }
    --depth_;
    // World objects and terrain entries may go once the event is over: a value a script kept
    // raises the nil-self error instead of reading them.
    for (int i = 0; fit && i < count; ++i)
        if (values[i].shape == TutValue::Object && values[i].type &&
            (std::strcmp(values[i].type, "OBJECT") == 0 || std::strcmp(values[i].type, "trnCDTerrainObject") == 0))
            luaForgetObject(machine_, values[i].object, values[i].type);
    afterDispatch();
}

// Calls one handler and returns whether it stays. It must return something that converts to a
// number above 0; nil, true, an error or a missing function all queue it for removal. The Lua
// stack is put back to its former height on each path.
bool TutorialManager::callHandler(const std::string& key, TutorialHandler& h, const TutKindValues* shape,
                                  const TutValue* values, bool located)
{
    lua_State* L = machine_;
    const int top = lua_gettop(L);
    pushFunction(h);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        RemoveHandler(key.c_str());
        uiChatPrintLine("Error calling tutorial handler %s: %s", h.callback.c_str(), "lua function not found");
        return false;
    }
    // The record's script value, made once and then kept by reference (posts are hot).
    if (h.scriptRef == LUA_NOREF) {
        tolua_pushusertype(L, &h, kHandlerType);
        h.scriptRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.scriptRef);
    int args = 1;
    if (located) {
        // The state has to be set before the call, since the argument is derived from it.
        lua_pushboolean(L, h.state == THS_EVENT_IN);
        ++args;
    } else if (shape) {
        for (int i = 0; i < shape->count; ++i)
            pushValue(L, shape->lua[i], values[i]);
        args += shape->count;
    }
    bool result = false;
    if (lua_pcall(L, args, 1, 0) != 0) {
        const char* text = lua_tostring(L, -1);
        uiChatPrintLine("Error calling tutorial handler %s: %s", h.callback.c_str(), text ? text : "?");
    } else {
        result = lua_tonumber(L, -1) > 0; // 0 for anything that is no number
    }
    lua_settop(L, top);
    if (!result)
        RemoveHandler(key.c_str());
    if (!spawnPlaced)
        placeSpawnPoint();
    return result;
}

void TutorialManager::placeSpawnPoint()
{
    if (spawnPlaced)
        return;
    // Set before the checks, so there is one attempt per tutorial even if it fails; stopNow allows
    // the next.
    spawnPlaced = true;
    const PPOSpec* spec = ppoSpecLoader().findSpec(3);
    if (!spec) {
        uiChatPrintLine("Failed to get PPOSpec in TutorialManager::_handleEvent");
        return;
    }
    if (!rnmainIsOnline())
        return;
    const double position[3] = {-314061.23, 3603759.46, 101.24};
    const float orientation[3] = {0, 0, 0};
    auto* point = new MobileSpawnSTO(spec->number, playerGetPlayer()->GetCountry(), position, orientation);
    point->id = kSpawnPointId;
    point->scale[0] = point->scale[1] = point->scale[2] = 1.0f;
    point->lifetime = 20000;
    // A nonzero result means the object was not taken, so it is still ours to delete. After
    // success it must not be deleted here.
    if (stoRegister(point) != 0) {
        delete point;
        return;
    }
    // Only the stop removes it.
    point->removable = 0;
}

// Settles requests first, then stops or starts, and runs handlers only if neither was due. Each
// stop and start takes a call of its own.
void TutorialManager::Update()
{
    // Stopping or erasing records now would pull them from under the script that is running.
    if (insideScript())
        return;
    // What a script asked for outside the manager's own runs.
    afterDispatch();
    if (!g_settingRead) {
        g_settingRead = true;
        const char* setting = std::getenv("VY7_TUTORIAL");
        if (setting && *setting) {
            if (tutorialNameUsable(setting))
                Start(setting);
            else
                dbgSettingRefused("VY7_TUTORIAL", setting, "a tutorial name (letters, digits, '_', '-' and '.')");
        }
    }
    if (stopPending) {
        Stop(false);
        return;
    }
    if (!pendingName.empty()) {
        // Start overwrites and empties both members, so it is given copies.
        const std::string name = pendingName, path = pendingPath;
        Start(name.c_str(), path.c_str());
        return;
    }
    const uint32_t t = now();
    if (t >= nextUpdate) {
        if (machine_ && (eventMask_ & TUTORIAL_UPDATE_EVENTS)) {
            LuaCLocale c;
            ++depth_;
            for (auto it = handlers_.begin(); it != handlers_.end() && machine_; ++it) {
                TutorialHandler& h = it->second;
                if (h.state == THS_GARBAGE)
                    continue;
                // The next call is counted from now and not from the missed deadline, so a late
                // update causes no burst: due at 17000, run at 17020 with interval 5000, it is
                // next due at 22020. A handler that did not ask to stay keeps its old time and is
                // skipped as garbage.
                if (uint32_t(h.eventType) == TUT_EVENT_TIMED) {
                    if (t >= uint32_t(h.time) && callHandler(it->first, h, nullptr, nullptr, false))
                        h.time = int32_t(t + uint32_t(intervals[it->first]));
                } else if (uint32_t(h.eventType) == TUT_EVENT_LOCATION || uint32_t(h.eventType) == TUT_EVENT_AREA) {
                    const Vehicle* vehicle = playerGetVehicle();
                    if (!vehicle)
                        continue;
                    const double* p = vehicle->position;
                    bool inside = false;
                    if (uint32_t(h.eventType) == TUT_EVENT_LOCATION) {
                        if (!h.points.empty()) {
                            const double dx = p[0] - h.points[0].x, dy = p[1] - h.points[0].y, dz = p[2] - h.points[0].z;
                            // Compares squares to avoid a root: radius 10 and offset (6, 8, 0)
                            // give 100 >= 100, so the edge counts as inside.
                            inside = double(h.radius * h.radius) >= dx * dx + dy * dy + dz * dz;
                        }
                    } else {
                        inside = insideArea(h, p);
                    }
                    const int32_t state = inside ? THS_EVENT_IN : THS_EVENT_OUT;
                    // Calls on a change only. A new handler is in THS_START, which equals neither
                    // state, so its first check with a vehicle always calls it. The state is
                    // stored before the call because callHandler may replace it with THS_GARBAGE.
                    if (state != h.state) {
                        h.state = state;
                        callHandler(it->first, h, nullptr, nullptr, false);
                    }
                }
            }
            --depth_;
            afterDispatch();
        }
        PostEvent(TUT_EVENT_UPDATE);
        nextUpdate = t + kUpdateStepMs;
    }
    // Outside the time step, so queued records go on the next call even between two passes.
    if (!removals.empty())
        applyRemovals();
}

// Turns a script's optional number into the integer posted. For a map event 5.7 becomes 5, and a
// missing, non-finite or too large value becomes 0, as converting it would be undefined. For other
// kinds a missing value counts as 1 and a present one becomes 0 or 1.
bool TutorialManager::PostScriptEvent(uint32_t kind, bool present, double value)
{
    if (kind == 0)
        return false;
    int32_t posted = 1;
    if (kind == TUT_EVENT_MAP)
        posted = present && std::isfinite(value) && std::fabs(value) < 2147483648.0 ? int32_t(value) : 0;
    else if (present)
        posted = value != 0 ? 1 : 0;
    PostEvent(kind, TutValue(posted));
    return true;
}

// Sets or clears one entry of a group's mask; -1 addresses the group as a whole. With mask 5,
// setting index 3 adds bit 8 and gives 13, and clearing it gives 5 again. Indexes above 63 are
// refused, since the shift would be undefined.
void TutorialManager::SetComplete(const char* group, int32_t index, bool done)
{
    if (index < -1 || index > 63)
        return;
    const std::string name = group ? group : "";
    uint64_t& mask = completion[name];
    const uint64_t old = mask;
    const uint64_t bit = index >= 0 ? uint64_t(1) << index : 0;
    if (done)
        mask = index == -1 ? 0xFFFFFFFFull : old | bit;
    else
        mask = index == -1 ? 0 : old & ~bit;
    // The lobby and the interface hear of real changes only, so repeated calls are cheap.
    if (mask == old)
        return;
    TutorialStatus pair;
    pair.name = pnameEncode(name.c_str());
    pair.mask = mask;
    lobbySendTutorialStatus(pair, clientCellFlags());
    uiRunScript("game.ongraduated()");
}

bool TutorialManager::IsComplete(const char* group, int32_t index)
{
    if (index < 0 || index > 63)
        return false;
    const std::string name = group ? group : "";
    // Asking about either of these two entries marks it done, so the answer is true, and the first
    // such query may also notify the lobby.
    if ((name == "fighter" && index == 1) || (name == "basic" && index == 6))
        SetComplete(name.c_str(), index, true);
    return (completion[name] >> index) & 1;
}

// Replaces the whole mask without telling the lobby or the interface, unlike SetComplete.
void TutorialManager::SetCompleteMask(const char* group, uint64_t mask) { completion[group ? group : ""] = mask; }

uint64_t TutorialManager::CompleteMask(const std::string& group) const
{
    // Looks up without inserting, so an unknown group reads as 0 and leaves no entry behind.
    auto it = completion.find(group);
    return it == completion.end() ? 0 : it->second;
}

void TutorialManager::ResetForTest(Clock clock)
{
    // The machine is closed first, because the assignment below would only drop the pointer to it.
    if (machine_)
        stopNow();
    *this = TutorialManager();
    // Set last, as the assignment resets it too. g_settingRead lies outside the object and keeps
    // its value.
    clock_ = clock;
}
