/*
 * Gives the interface scripts a "client" object through which they read the player's state and
 * send requests to the server. Script calls land in native functions that unpack the arguments,
 * send a request through the game client and, for some, block until a numbered reply slot answers
 * or its limit runs out. Reads go through one property switch, which copies the game client's
 * records into script objects kept in held references and rooted arrays. In the other direction,
 * reply handlers find the script object through the game client's back pointer and refresh those
 * held copies. jsClientCreate has to run before script can reach the object, and the destructor
 * undoes both the global and the back pointer.
 */
#include "ui/jsclient.h"
#include "ui/jsauth.h"
#include "ui/jsclient_natives.h"
#include "ui/jsclient_squad.h"
#include "ui/jsplayer.h"
#include "ui/jsrecords.h"
#include "ui/jsworld.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "nurl/dms.h"
#include "platform/plat_time.h"
#include "core/hostinfo.h"
#include "core/pname.h"
#include "net/chat.h"
#include "net/client.h"
#include "net/mission.h"
#include "net/netjournal.h"
#include "net/spawn.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "script/scenario.h"
#include "script/tutorial.h"
#include "trel/message.h"
#include "ui/chat.h"
#include "ui/hcunit.h"
#include "ui/ui.h"
#include "ui/uidespawn.h"
#include "ui/uigame.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using Trel::js::PROP_PERMANENT;
using Trel::js::PROP_READONLY;

namespace {

constexpr uint8_t kRead = PROP_PERMANENT | PROP_READONLY;
// Without the read-only flag script may assign the property; jsClient::SetProperty must then have
// a branch for its id, or the assignment is accepted and dropped.
constexpr uint8_t kWrite = PROP_PERMANENT;

// Reply slots and their limits in seconds.
enum : int { SLOT_MISSION_DETAIL = 0, SLOT_BRIGADE_DETAIL = 2, SLOT_POST = 3, SLOT_RESERVE = 4, SLOT_MOTD = 5,
             SLOT_BRIGADES = 7, SLOT_RECRUITERS = 13, SLOT_INSTANCE = 16 };

// Not an owning pointer. jsClientCreate sets it once the player object holds the client, and the
// jsClient destructor clears it, so the accessors below give null before and after that span.
jsClient* g_client = nullptr;


void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so a line longer than 511 characters is cut. The finished text is
// handed on through "%s": a percent sign that came in with an argument is not read as a second
// format. The log shows this function's own line number, not the caller's.
void logLine(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "%s", text);
}

// A null client counts as no answer, and otherwise only a zero result from WaitForReply is
// success. The call blocks the script for up to the given seconds.
bool answered(GameClient* c, int slot, uint32_t seconds) { return c && c->WaitForReply(slot, seconds) == 0; }

// A missing argument gives the fallback, and so does a conversion that throws. Null is not
// missing: it converts to 0 by the language's rules, even where the fallback is -1.
int32_t toInt(JSContext* cx, JS::HandleValue v, int32_t fallback)
{
    int32_t out = fallback;
    if (v.isUndefined() || !JS::ToInt32(cx, v, &out)) {
        // A failed conversion leaves an exception pending on the context. It is cleared here
        // because the caller carries on with the fallback as if nothing had been thrown.
        JS_ClearPendingException(cx);
        return fallback;
    }
    return out;
}

std::string toUtf8(JS::HandleValue v) { return Trel::ToUtf8(Trel::js::ToWideString(v)); }

// The checked client behind `this` and its game client; null fails the call.
jsClient* clientThis(const JS::CallArgs& args) { return Trel::js::NativeThis<jsClient>(args); }

void setHeld(JS::MutableHandleValue vp, const jsHeld& held) { vp.set(held.Value()); }

// Splits a packed key into three 16-bit fields, lowest first. For 0x000300020001 that gives a = 1,
// b = 2 and tag = 3; bits 48 and up are dropped. The first two are signed, so 0xFFFF in the low
// bits becomes a = -1.
NurlTaggedId taggedOf(uint64_t packed)
{
    NurlTaggedId id;
    id.a = int16_t(packed & 0xFFFF);
    id.b = int16_t((packed >> 16) & 0xFFFF);
    id.tag = uint16_t(packed >> 32);
    return id;
}

// The origin of the held current mission (none before one was accepted).
NurlTaggedId currentOrigin(jsClient* self)
{
    jsMission* m = self->CurrentMission();
    return m ? m->Record().summary.origin : NurlTaggedId{};
}

int personaCountry(GameClient* c) { return c ? int(c->GetPersona().country) : 0; }
int personaBranch(GameClient* c) { return c ? int(c->GetPersona().branch) : 0; }

// The record that takes the place of the held mission after leaving one. The holder then still has
// a mission object, so CurrentMission() being non-null does not prove that the player is on a
// mission; GetProperty looks at summary.current for that.
MissionDetail emptyMission()
{
    MissionDetail d;
    d.summary.type = 4;
    d.detailStatus = 9;
    return d;
}

// The fallback serves an absent key only. A key whose text is not a number goes through atoi and
// gives 0.
int settingOr(const char* key, int fallback)
{
    const char* text = hostInfoFind(key);
    return text ? atoi(text) : fallback;
}

// The lobby-only functions: online, outside the world, at least one argument.
bool lobbyOnly(const JS::CallArgs& args) { return rnmainOnline && !uiInGame() && args.length() >= 1; }

} // namespace

// ---- held references ---------------------------------------------------------------------------

void jsHeld::Set(Trel::js::Object* object)
{
    // Setting the same object again must do nothing: the release below could drop the last hold on
    // it before it is taken again.
    if (object == object_)
        return;
    // The release has to mirror how the object was taken, which owned_ remembers: a reference
    // count for an object that had no script side, a root for one that had. Mixing the two would
    // leave one count too high and the other too low.
    if (object_) {
        if (owned_)
            object_->unref();
        else if (Trel::js::Context())
            object_->RemoveRoot();
        // Without a context the engine is gone: it finalised the object and releases it.
    }
    object_ = object;
    owned_ = false;
    if (!object_)
        return;
    // A rooted object is kept alive through its script side, so the garbage collector decides when
    // it goes once the root is removed.
    if (object_->ScriptObject()) {
        object_->AddRoot();
    } else {
        object_->ref(); // no script object: the holder owns it alone
        owned_ = true;
    }
}

// An empty holder and an object without a script side both read as null, so callers can hand the
// result to script unchecked.
JS::Value jsHeld::Value() const { return object_ && object_->ScriptObject() ? object_->ScriptValue() : JS::NullValue(); }

// ---- shared words ------------------------------------------------------------------------------

int sideOfCountry(int country) { return stratCountrySide(country); }

// Codes count from 1, so code 6 takes kWords[5], "normal". Zero, negative codes and those above 17
// give "invalid". The order of the words is the meaning of the code: a word put in the middle
// would shift those after it.
const char* jsClientSpawnListWord(int32_t code)
{
    static const char* const kWords[] = {"cut",         "cutbyfb",    "cutnolinks", "cutbymate",   "supplyotw", "normal",
                                         "nmeowns",     "nmeownscp",  "nmecontrols", "closed",     "notlinked", "empty",
                                         "notspawnable", "supplyclosed", "wrongsupply", "wrongowner", "bdedisabled"};
    return code >= 1 && code <= 17 ? kWords[code - 1] : "invalid";
}

// Folds the codes of jsClientSpawnListWord into a small number for script: -1 for zero or less, 2
// for codes 1 to 5 ("cut" to "supplyotw"), 1 for 6 ("normal") and 0 for the rest. Code 10,
// "closed", gives 0.
int jsClientSpawnListState(int32_t code)
{
    if (code <= 0)
        return -1;
    if (code <= 5)
        return 2;
    return code == 6 ? 1 : 0;
}

// ---- functions ---------------------------------------------------------------------------------

namespace {

// (mission id): the country (or brigade) of that mission in the mission list.
bool findMission(const JS::CallArgs& args, JSContext* cx, const MissionDetail** out)
{
    jsClient* self = clientThis(args);
    if (!self || args.length() < 1 || !self->Client())
        return false;
    const uint32_t id = uint32_t(toInt(cx, args[0], 0));
    // A linear search by id. The pointer handed out leads into the client's own mission list, so
    // callers use it at once and do not keep it across anything that may change that list. An
    // unknown id returns false, which makes the script call itself fail rather than give a null.
    for (const MissionDetail& m : self->Client()->GetMissions()) {
        if (m.summary.missionId == id) {
            *out = &m;
            return true;
        }
    }
    return false;
}

// The country is not taken from the mission but from the unit table, through the mission's
// brigade. A mission whose brigade is not in that table gives 0, while a mission that is not in
// the list fails the call.
bool client_getmisscountry(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const MissionDetail* m = nullptr;
    if (!findMission(args, cx, &m))
        return false;
    const HCUnit* unit = HCUnit::Lookup(m->summary.brigade);
    args.rval().setInt32(unit ? int32_t(unit->country) : 0);
    return true;
}

bool client_getmissbrigade(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const MissionDetail* m = nullptr;
    if (!findMission(args, cx, &m))
        return false;
    args.rval().setInt32(int32_t(m->summary.brigade));
    return true;
}

// Asks for the mission and waits up to 10 seconds. On an answer the client's current mission is
// copied into the held one, which the "currentmission" property reads. A timeout or a missing
// client still completes the call and returns false to script; only a wrong `this` fails it.
bool client_acceptmission(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    logLine("jsClient.acceptmission - START  <======>");
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    if (!self) {
        logLine("jsClient.acceptmission - NOT jsclient  <======>");
        return false;
    }
    JS::RootedValue arg(cx, args.get(0));
    const int32_t id = toInt(cx, arg, 0);
    logLine("jsClient.acceptmission.RequestMissionDetail - missionID: %d", id);
    logLine("jsClient.acceptmission.RequestMissionDetail - Create/Join Mission");
    GameClient* c = self->Client();
    if (c) {
        c->RequestMissionDetail(uint32_t(id), true);
        if (answered(c, SLOT_MISSION_DETAIL, 10)) {
            logLine("jsClient.acceptmission.RequestMissionDetail - Server Response  <======>");
            self->SetCurrentMission(c->GetCurrentMission());
            args.rval().setBoolean(true);
        }
    }
    logLine("jsClient.acceptmission - END  <======>");
    return true;
}

// Both arguments are optional: not ready and loadout 0 stand in for them. The loadout is cut to 8
// bits, so 257 is sent as 1. Nothing is waited for, so returning says nothing about whether the
// spawn was granted.
bool client_spawn(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    if (!self)
        return false;
    logLine("JS_FUNCTION_DEF:jsClient.spawn - START  <======>");
    bool ready = false;
    uint8_t loadout = 0;
    if (args.length() >= 1)
        ready = JS::ToBoolean(args[0]);
    if (args.length() >= 2)
        loadout = uint8_t(toInt(cx, args[1], 0));
    dmsLog(__FILE__, __LINE__, DMS_DEBUG, "[jsClient.cpp::spawn] loadout: %d", int(loadout));
    uiSetDespawnInfo("mission", 0, 1);
    if (GameClient* c = self->Client())
        c->RequestClientSpawn(c->GetReservedWeapon(), ready ? 1 : 0, loadout);
    logLine("JS_FUNCTION_DEF:jsClient.spawn - END  <======>");
    return true;
}

bool client_selectpersona(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    jsPersonaSummary* persona = args.length() >= 1 ? jsPersonaSummary::FromValue(args[0]) : nullptr;
    if (!self || !persona)
        return false;
    GameClient* c = self->Client();
    // Copied before the wait. UpdatePersonas empties the persona array and fills it with new
    // objects, so a summary held by value stays good however the array changes meanwhile.
    const PersonaSummary summary = persona->Record();
    // A refusal or a timeout is an ordinary outcome: the call succeeds and the false set at the
    // top goes back to script. The scenario is told only after the selection has gone through.
    if (!c || !c->SelectPersonaAndWait(summary, true, true))
        return true;
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    // The side is passed on only when a scenario is active and lists this account's callsign among
    // its players.
    if (scenario && scenario->IsActive() && scenario->FindPlayer(pnameTextWide(c->GetAccount().handle))) {
        // Team and side travel as Lua arguments: nothing a server sends becomes source.
        char side[16];
        snprintf(side, sizeof side, "%d", sideOfCountry(int(summary.country)));
        TutorialManager::GetInstance()->CallFunction("scenario.SetPlayerState", {"team", side});
    }
    args.rval().setBoolean(true);
    return true;
}

// The text stays null when there is no argument, when `this` is not a client or when the
// conversion to a string throws. These three cases share the failure path below.
bool client_sendchatmessage(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(true);
    JS::RootedString text(cx);
    if (args.length() >= 1 && clientThis(args)) {
        text = JS::ToString(cx, args[0]);
        if (!text)
            JS_ClearPendingException(cx);
    }
    if (!text) {
        // The chat line has to be closed on failure as well. On success chatSendScriptLine does
        // it, so running it ahead of this branch would close it twice.
        uiRunScript("game.onchatdeactivate()");
        return false;
    }
    JS::RootedValue value(cx, JS::StringValue(text));
    const std::u16string line = Trel::js::ToWideString(value);
    // Runs "game.onchatdeactivate()" first, then the script's own flood limit and the send.
    chatSendScriptLine(line.c_str());
    return true;
}

bool client_selectbrigade(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    if (!self || args.length() < 1)
        return false;
    uint32_t id = 0;
    // Script may pass a brigade object or its plain number. Something that is neither ends up as
    // id 0 and is still sent to SelectBrigadeAndWait.
    if (jsBrigade* b = jsBrigade::FromValue(args[0]))
        id = b->Record().unitID;
    else
        id = uint32_t(toInt(cx, args[0], 0));
    GameClient* c = self->Client();
    // The null test comes first, so without a game client the answer is false and no selection is
    // tried.
    args.rval().setBoolean(c && c->SelectBrigadeAndWait(id, true, true));
    return true;
}

// missioncreate and missionedit (mission id, origin, target, byte A, byte B, unused, orders,
// squad id).
bool postMission(JSContext* cx, unsigned argc, JS::Value* vp, bool edit)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const char* name = edit ? "missionedit" : "missioncreate";
    logLine("jsClient.%s - START  <======>", name);
    jsClient* self = clientThis(args);
    // Both forms need the full eight arguments, even though creating ignores the first and neither
    // uses the sixth.
    if (args.length() < 8 || !self)
        return false;
    jsStratObject* origin = jsStratObject::FromValue(args[1]);
    jsStratObject* target = jsStratObject::FromValue(args[2]);
    // Having the right script type is not enough: the strategic object behind each place must
    // still be found, otherwise the call fails before anything is sent.
    if (!origin || !target || !origin->Strat() || !target->Strat())
        return false;
    MissionPostRequest post;
    // Zero marks a new mission. A mission id given to missioncreate is ignored, so script can use
    // one argument layout for both calls.
    post.missionId = edit ? uint32_t(toInt(cx, args[0], 0)) : 0;
    // The low byte is kept and read as signed, so a script value of 200 is stored as -56.
    post.type = int8_t(toInt(cx, args[3], 0) & 0xFF);
    post.subtype = int8_t(toInt(cx, args[4], 0) & 0xFF);
    (void)toInt(cx, args[5], 0);
    const std::string orders = uiToNarrow(Trel::js::ToWideString(args[6]));
    post.squadId = uint32_t(toInt(cx, args[7], 0));
    // Orders are required: an empty text fails the call, and that happens before any request is
    // sent.
    if (orders.empty())
        return false;
    post.origin = taggedOf(origin->Id());
    post.target = taggedOf(target->Id());
    // The length travels in 8 bits: longer orders are cut to 255 bytes, never wrapped.
    const size_t length = std::min<size_t>(orders.size(), 255);
    std::memcpy(post.description, orders.data(), length);
    // With the cut at 255 this writes index 255 at most, so description needs room for 256 bytes.
    // Orders of 300 bytes are stored as their first 255 plus the terminator. Raising the limit
    // means checking both that buffer and the 8-bit length.
    post.description[length] = 0;
    post.descriptionLength = int16_t(length);
    logLine(edit ? "jsClient.missionedit - Origin:  %d.%d:%u, Target:  %d.%d:%u, missionID:  %d, squadID:  %d"
                 : "jsClient.Create Mission - Origin:  %d.%d:%u, Target:  %d.%d:%u, missionID:  %d, missionSquadID:  %d",
            int(post.origin.a), int(post.origin.b), unsigned(post.origin.tag), int(post.target.a), int(post.target.b),
            unsigned(post.target.tag), int(post.missionId), int(post.squadId));
    // Zero is what script sees for a missing client, a timeout after 10 seconds and a refusal
    // alike. Only a reply marked as posted replaces it with the mission's id.
    args.rval().setInt32(0);
    GameClient* c = self->Client();
    if (!c)
        return true;
    c->PostMission(post);
    logLine("jsClient.%s - WaitForMessage  <======>", name);
    if (answered(c, SLOT_POST, 10)) {
        const MissionPostReply& reply = c->GetMissionPostReply();
        if (reply.posted) {
            logLine("jsClient.%s - Mission.reply.posted:  true  <======>", name);
            args.rval().setInt32(int32_t(reply.missionId));
            logLine("jsClient.%s  PlayerClient.SendChatMessage - Orders  <======>", name);
            // Built from the description as stored, so the chat shows the orders after the cut,
            // matching what was posted.
            const std::string line = "/orders " + std::string(post.description);
            c->SendChat(0, line.c_str());
        } else {
            logLine("jsClient.%s - Mission.reply.posted:  false  <======>", name);
        }
    }
    logLine("jsClient.%s - END  <======>", name);
    return true;
}

bool client_missioncreate(JSContext* cx, unsigned argc, JS::Value* vp) { return postMission(cx, argc, vp, false); }
bool client_missionedit(JSContext* cx, unsigned argc, JS::Value* vp) { return postMission(cx, argc, vp, true); }

// Only sends the request; true does not mean that a list has come. The answer arrives later by way
// of UpdateWeaponList, which refills the arrays and runs "onweaponlist()" in script. True is also
// returned when there is no game client to ask.
bool client_requestweaponlist(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    jsStratObject* place = args.length() >= 1 ? jsStratObject::FromValue(args[0]) : nullptr;
    if (!self || !place)
        return false;
    if (GameClient* c = self->Client())
        c->RequestWeaponList(taggedOf(place->Id()), 1, 0);
    args.rval().setBoolean(true);
    return true;
}

bool client_cancelweaponreservation(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    if (!self)
        return false;
    if (GameClient* c = self->Client())
        c->CancelWeaponReservation();
    args.rval().setBoolean(true);
    return true;
}

// Reserves a vehicle type at the origin of the held current mission, or at a default tagged id
// when no mission is held. Script gets true only if the reply comes within 3 seconds and false on
// a timeout.
bool client_reserveweapon(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    jsVehtype* type = args.length() >= 1 ? jsVehtype::FromValue(args[0]) : nullptr;
    if (!self || !type || !type->Type())
        return false;
    GameClient* c = self->Client();
    if (!c)
        return true;
    // Clearing has to come ahead of the request: done after the wait it would undo the reservation
    // just made.
    c->ClearReservedWeapon();
    c->ReserveWeapon(currentOrigin(self), vehtypeSpec(*type->Type()), 0);
    args.rval().setBoolean(answered(c, SLOT_RESERVE, 3));
    return true;
}

bool client_requestcrews(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    if (!self)
        return false;
    if (GameClient* c = self->Client())
        c->RequestCrews(1);
    args.rval().setBoolean(true);
    return true;
}

bool client_requestcommanders(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    if (!self)
        return false;
    if (GameClient* c = self->Client())
        c->RequestCommanders(currentOrigin(self));
    args.rval().setBoolean(true);
    return true;
}

// The room entry carries no crew object, so the entry's callsign is looked up in the client's crew
// list and the object comes from there. True means that a match was found and the request sent,
// not that the crew took the player in. With no match the result stays false.
bool client_joincrew(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    jsMissionRoomEntry* entry = args.length() >= 1 ? jsMissionRoomEntry::FromValue(args[0]) : nullptr;
    if (!self || !entry)
        return false;
    GameClient* c = self->Client();
    if (!c)
        return true;
    for (const FEPostListResponse::Entry& e : c->GetCrewList()) {
        if (e.name == entry->Record().callsign) {
            c->JoinCrew(e.object, e.name);
            args.rval().setBoolean(true);
            break;
        }
    }
    return true;
}

bool client_acceptcrew(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    jsMissionRoomEntry* entry = args.length() >= 1 ? jsMissionRoomEntry::FromValue(args[0]) : nullptr;
    if (!self || !entry)
        return false;
    GameClient* c = self->Client();
    if (!c)
        return true;
    // Both sides are folded to lower case before comparing, so a request is found whatever the
    // case of its name. client_joincrew compares the names as they are.
    const uint64_t wanted = pnameLower(entry->Record().callsign);
    for (const FEJoinPermRequest& r : c->GetCrewRequests()) {
        if (pnameLower(r.name) == wanted) {
            c->AcceptCrew(r.playerId);
            args.rval().setBoolean(true);
            break;
        }
    }
    return true;
}

// Shared body of the list requests that need no arguments. The member pointer is of the base class
// vy7::Client and is called on the GameClient; its result is dropped. True comes back even without
// a game client, so script learns of the list's arrival by other means.
bool simpleRequest(unsigned argc, JS::Value* vp, int (vy7::Client::*request)())
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    if (!self)
        return false;
    if (GameClient* c = self->Client())
        (c->*request)();
    args.rval().setBoolean(true);
    return true;
}

bool client_requestpersonalist(JSContext*, unsigned argc, JS::Value* vp)
{
    return simpleRequest(argc, vp, &vy7::Client::RequestPersonaList);
}

bool client_requestmissionlist(JSContext*, unsigned argc, JS::Value* vp)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "JS_FUNCTION_DEF(jsClient, requestmissionlist)  <======>");
    return simpleRequest(argc, vp, &vy7::Client::RequestMissionList);
}

bool client_requestquickmissionlist(JSContext*, unsigned argc, JS::Value* vp)
{
    return simpleRequest(argc, vp, &vy7::Client::RequestQuickMissionList);
}

// Leaves the mission on the client and replaces the held copy at once, without waiting for a
// reply. The copy is replaced even when there is no game client, so script does not go on seeing
// the old mission. The flag is handed to ExitMission and is the sole difference between the two
// script functions.
bool leaveMission(unsigned argc, JS::Value* vp, bool cancel)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    if (!self)
        return false;
    if (GameClient* c = self->Client())
        c->ExitMission(cancel);
    self->SetCurrentMission(emptyMission());
    args.rval().setBoolean(true);
    return true;
}

bool client_exitmission(JSContext*, unsigned argc, JS::Value* vp) { return leaveMission(argc, vp, false); }
bool client_cancelandexitmission(JSContext*, unsigned argc, JS::Value* vp) { return leaveMission(argc, vp, true); }

bool client_requestbrigadedetail(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    jsBrigade* brigade = args.length() >= 1 ? jsBrigade::FromValue(args[0]) : nullptr;
    if (!self || !brigade)
        return false;
    GameClient* c = self->Client();
    if (!c)
        return true;
    c->RequestBrigadeDetail(brigade->Record().unitID);
    if (answered(c, SLOT_BRIGADE_DETAIL, 3)) {
        // Fills the brigade object that script passed in, so the script's own reference shows the
        // detail without a new object. The queried detail is dereferenced here, and this is done
        // only after the reply slot has answered.
        brigade->SetDetail(*c->GetQueriedBrigade().detail);
        args.rval().setBoolean(true);
    }
    return true;
}

// These are defined in the second unnamed namespace below. Unnamed namespaces of one translation
// unit are the same namespace, so declaration and definition name one function.
bool client_canaddwaypoint(JSContext*, unsigned argc, JS::Value* vp);
bool client_canaddreport(JSContext*, unsigned argc, JS::Value* vp);

bool client_undeployms(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // stand-in: the mobile spawn undeploy (vehicles) replaces the empty step
    DBG_STAND_IN("the mobile spawn's undeploy");
    args.rval().setBoolean(true);
    return true;
}

// Looks a mission up without accepting it: the result goes to script as a fresh object and the
// held current mission is left alone. It waits on the same reply slot as client_acceptmission,
// with 5 seconds instead of 10. No client or no answer gives null.
bool client_requestmissiondetail(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    jsClient* self = clientThis(args);
    if (!self || args.length() < 1)
        return false;
    GameClient* c = self->Client();
    if (!c)
        return true;
    c->LookupMissionDetail(uint32_t(toInt(cx, args[0], 0)));
    if (answered(c, SLOT_MISSION_DETAIL, 5)) {
        auto* m = new jsMission(c->GetLookupMission());
        if (m->ScriptObject())
            args.rval().set(m->ScriptValue());
    }
    return true;
}

// Answers from the local unit table, so there is no request, no wait and no need for a game
// client. An id that the table lacks gives null rather than a failed call.
bool client_findbrigade(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    if (!clientThis(args) || args.length() < 1)
        return false;
    const uint32_t id = uint32_t(toInt(cx, args[0], 0));
    if (HCUnit::Lookup(id)) {
        auto* b = new jsBrigade(id);
        if (b->ScriptObject())
            args.rval().set(b->ScriptValue());
    }
    return true;
}

bool client_requestrecruiters(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    if (!self || args.length() < 1)
        return false;
    // The fallback is negative so that an argument that cannot be read sends nothing and returns
    // false, instead of asking for brigade 0. A true result tells script that the "recruiters"
    // property can be read.
    const int32_t id = toInt(cx, args[0], -1);
    GameClient* c = self->Client();
    if (id < 0 || !c)
        return true;
    c->RequestRecruiters(uint32_t(id));
    args.rval().setBoolean(answered(c, SLOT_RECRUITERS, 10));
    return true;
}

bool client_enabledespawntimer(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    if (!self)
        return false;
    if (GameClient* c = self->Client())
        c->EnableDespawnTimer(JS::ToBoolean(args.get(0)));
    args.rval().setBoolean(true);
    return true;
}

// Selects an instance, then a persona by country and branch, then a brigade, each step needing the
// one before. Success returns from inside the nesting, so falling out of it means that a step
// failed and the selection is put back. lobbyOnly guards it, since a change of selection is meant
// for outside the world.
bool client_selectinstance(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    if (!self || !lobbyOnly(args))
        return false;
    GameClient* c = self->Client();
    if (!c)
        return true;
    const int32_t category = toInt(cx, args.get(0), 1);
    const int32_t type = toInt(cx, args.get(1), 0);
    // The type passes through uint32_t before it is widened, so a negative value is not
    // sign-extended: -1 becomes 0x00000000FFFFFFFF and not all 64 bits set.
    if (c->SelectInstance(uint32_t(category), uint64_t(uint32_t(type)), false, false)) {
        const int32_t country = toInt(cx, args.get(2), -1);
        const int32_t branch = toInt(cx, args.get(3), -1);
        PersonaSummary* found = c->FindPersonaSummary(country, branch);
        // No persona for that country and branch is not an error: the instance stays selected and
        // script gets true, with persona and brigade untouched.
        if (!found) {
            args.rval().setBoolean(true);
            return true;
        }
        // FindPersonaSummary returns a pointer into data that the function does not own, so the
        // record is copied before the blocking selection below.
        const PersonaSummary summary = *found;
        if (c->SelectPersonaAndWait(summary, false, false)) {
            // The brigade argument is optional. Left out, or not convertible to a number, it
            // becomes the brigade stored in the persona's summary.
            const int32_t brigade = args.length() >= 5 ? toInt(cx, args[4], int32_t(summary.brigade)) : int32_t(summary.brigade);
            if (c->SelectBrigadeAndWait(uint32_t(brigade), false, false)) {
                args.rval().setBoolean(true);
                return true;
            }
        }
    }
    // Reached when the instance, the persona or the brigade was refused. The earlier steps may
    // already have taken effect, so the former selection is restored and the result stays false.
    c->RestoreSelection(true);
    return true;
}

// lobbyOnly asks for at least one argument here too, although its value is not read.
bool client_savepersona(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    if (!self || !lobbyOnly(args))
        return false;
    if (GameClient* c = self->Client())
        c->SaveSelection(-1);
    args.rval().setBoolean(true);
    return true;
}

bool client_getpersona(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    jsClient* self = clientThis(args);
    if (!self || !lobbyOnly(args))
        return false;
    GameClient* c = self->Client();
    // An unreadable country or branch becomes -1, which is passed to the search as it stands;
    // script gets null when the search finds nothing.
    PersonaSummary* found = c ? c->FindPersonaSummary(toInt(cx, args.get(0), -1), toInt(cx, args.get(1), -1)) : nullptr;
    if (found) {
        auto* p = new jsPersonaSummary(*found);
        if (p->ScriptObject())
            args.rval().set(p->ScriptValue());
    }
    return true;
}

bool client_getrank(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    jsClient* self = clientThis(args);
    if (!self || !lobbyOnly(args))
        return false;
    const int32_t country = toInt(cx, args.get(0), 0), branch = toInt(cx, args.get(1), 0), level = toInt(cx, args.get(2), 0);
    // Country, branch and level must each be non-zero. A missing or unreadable argument becomes 0
    // and so gives null instead of a rank object.
    if (country && branch && level) {
        auto* r = new jsRank(country, branch, level);
        if (r->ScriptObject())
            args.rval().set(r->ScriptValue());
    }
    return true;
}

// Category and type default to 1 and 0 and are cut to 16 bits for the message. If the request
// cannot be sent the wait is skipped, so false comes back at once rather than after 10 seconds.
// The listing itself is delivered through UpdateInstances and the "instances" property.
bool client_listinstances(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    if (!self || !lobbyOnly(args))
        return false;
    GameClient* c = self->Client();
    if (!c)
        return true;
    const int32_t category = toInt(cx, args.get(0), 1), type = toInt(cx, args.get(1), 0);
    uint64_t owner = 0;
    if (args.length() >= 3) {
        const std::string name = toUtf8(args[2]);
        // An omitted or empty owner name is sent as 0 rather than encoded.
        owner = name.empty() ? 0 : pnameEncode(name.c_str());
    }
    if (instanceSendListRequest(uint16_t(category), uint16_t(type), owner, clientChatConnection(c)))
        args.rval().setBoolean(answered(c, SLOT_INSTANCE, 10));
    return true;
}

bool client_isavailable(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsPersonaSummary* p = args.length() >= 1 ? jsPersonaSummary::FromValue(args[0]) : nullptr;
    if (!p)
        return false;
    const std::string word = jsRecord::AvailabilityWord(p->Record().availability);
    // Both words count as available, so an inactive persona can be chosen too. The test uses the
    // argument alone and does not look at `this`.
    args.rval().setBoolean(word == "available" || word == "inactive");
    return true;
}

bool client_ismissionleader(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // Takes the process's existing game client instead of the one behind `this`; with no client
    // the answer is false.
    GameClient* c = GameClient::existing();
    args.rval().setBoolean(c && c->IsMissionLeader());
    return true;
}

bool client_requestmotd(JSContext*, unsigned argc, JS::Value* vp);

// Takes the leader, the squad's name and four member names. Leader and squad name must not be
// empty, while a member may be. True means that the request was handed over, not that a squad was
// formed.
bool client_createsquad(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    if (args.length() < 6)
        return false;
    // Folded and cut to a name's ten characters, as the chat host keys its squads.
    const uint64_t leader = pnameCompareWide(Trel::js::ToWideString(args[0]));
    const std::string squadName = uiToNarrow(Trel::js::ToWideString(args[1]));
    if (!leader || squadName.empty())
        return false;
    SquadRequest request;
    for (unsigned i = 2; i < 6; ++i) {
        const std::string member = toUtf8(args[i]);
        // An empty name is stored as 0 and not left out, so the list has four entries and each
        // member keeps its place. Names are folded to lower case so that case makes no difference
        // to the match.
        request.members.push_back(member.empty() ? 0 : pnameLower(pnameEncode(member.c_str())));
    }
    if (request.members.size() < 4)
        return false;
    jsClientSendSquad(&request, clientCellFlags(), 1, leader, squadName.c_str());
    args.rval().setBoolean(true);
    return true;
}

bool client_cancelspawnqueue(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    uiConsoleprintf("[jsClient::cancelspawnqueue argc: %d", int(argc));
    spawnSendCancelSpawnQueue(clientChatConnection(), 2);
    args.rval().setNull();
    return true;
}

} // namespace

// The waypoint and report limits read the current mission and the waypoints.
namespace {

// The common gate of the two limits below: the player needs a current mission or a running
// tutorial. The null test on the client is made here, so callers may use the client freely once
// this returns true.
bool waypointsAllowed(GameClient* c)
{
    if (!c)
        return false;
    TutorialManager* t = TutorialManager::GetInstance();
    return c->GetCurrentMission().summary.current != 0 || (t && t->IsRunning());
}

bool client_canaddwaypoint(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    GameClient* c = GameClient::existing();
    args.rval().setBoolean(false);
    if (!waypointsAllowed(c))
        return true;
    // Type 3 marks a report, so this counts the other entries, adding 1 for each comparison that
    // holds. client_canaddreport counts the type 3 entries from the same list.
    int count = 0;
    for (const Waypoint& w : c->GetWaypoints())
        count += w.type != 3;
    // A count equal to the limit still allows one more.
    args.rval().setBoolean(c->IsMissionLeader() && count <= settingOr("max_waypoints", 16));
    return true;
}

bool client_canaddreport(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    GameClient* c = GameClient::existing();
    args.rval().setBoolean(false);
    if (!waypointsAllowed(c))
        return true;
    int reports = 0, own = 0;
    for (const Waypoint& w : c->GetWaypoints()) {
        if (w.type != 3)
            continue;
        ++reports;
        own += w.owner == c->GetAccount().handle;
    }
    // Two limits apply: the reports on the mission and the player's own. A mission leader is bound
    // by the first only. With the default limits and 10 reports, 5 of them the player's own, a
    // leader may add another and an ordinary player may not; with 4 of his own he still may.
    args.rval().setBoolean(reports <= settingOr("max_reports", 16) &&
                           (c->IsMissionLeader() || own <= settingOr("max_user_reports", 4)));
    return true;
}

// Motd does the request and the wait, so this call can block for up to 3 seconds. An unreadable
// type is asked for as 0.
bool client_requestmotd(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    jsClient* self = clientThis(args);
    if (!self || args.length() < 1)
        return false;
    const int32_t type = toInt(cx, args[0], 0);
    args.rval().set(self->Motd(type));
    return true;
}

} // namespace

const JSClass jsClient::kClass = Trel::js::MakeClass("client");
// The link between script names and native functions; a native without a row cannot be called by
// script. The natives check args.length() themselves, so a row's argument count does not replace
// that check. The row of nulls ends the table and must stay last.
const Trel::js::FunctionSpec jsClient::kFunctions[] = {
    {"getmisscountry", client_getmisscountry, 1, 0, 0},
    {"getmissbrigade", client_getmissbrigade, 1, 0, 0},
    {"acceptmission", client_acceptmission, 1, 0, 0},
    {"spawn", client_spawn, 1, 0, 0},
    {"selectpersona", client_selectpersona, 1, 0, 0},
    {"sendchatmessage", client_sendchatmessage, 1, 0, 0},
    {"selectbrigade", client_selectbrigade, 1, 0, 0},
    {"missioncreate", client_missioncreate, 8, 0, 0},
    {"missionedit", client_missionedit, 8, 0, 0},
    {"requestweaponlist", client_requestweaponlist, 1, 0, 0},
    {"cancelweaponreservation", client_cancelweaponreservation, 0, 0, 0},
    {"reserveweapon", client_reserveweapon, 1, 0, 0},
    {"requestcrews", client_requestcrews, 0, 0, 0},
    {"requestcommanders", client_requestcommanders, 0, 0, 0},
    {"joincrew", client_joincrew, 1, 0, 0},
    {"acceptcrew", client_acceptcrew, 1, 0, 0},
    {"requestpersonalist", client_requestpersonalist, 0, 0, 0},
    {"requestmissionlist", client_requestmissionlist, 0, 0, 0},
    {"requestquickmissionlist", client_requestquickmissionlist, 0, 0, 0},
    {"exitmission", client_exitmission, 0, 0, 0},
    {"cancelandexitmission", client_cancelandexitmission, 0, 0, 0},
    {"requestbrigadedetail", client_requestbrigadedetail, 1, 0, 0},
    {"requestmotd", client_requestmotd, 1, 0, 0},
    {"createsquad", client_createsquad, 6, 0, 0},
    {"canaddwaypoint", client_canaddwaypoint, 0, 0, 0},
    {"canaddreport", client_canaddreport, 0, 0, 0},
    {"undeployms", client_undeployms, 0, 0, 0},
    {"requestmissiondetail", client_requestmissiondetail, 1, 0, 0},
    {"findbrigade", client_findbrigade, 1, 0, 0},
    {"requestrecruiters", client_requestrecruiters, 1, 0, 0},
    {"enabledespawntimer", client_enabledespawntimer, 1, 0, 0},
    {"selectinstance", client_selectinstance, 5, 0, 0},
    {"savepersona", client_savepersona, 0, 0, 0},
    {"getpersona", client_getpersona, 2, 0, 0},
    {"getrank", client_getrank, 3, 0, 0},
    {"listinstances", client_listinstances, 3, 0, 0},
    {"isavailable", client_isavailable, 0, 0, 0},
    {"ismissionleader", client_ismissionleader, 0, 0, 0},
    {"cancelspawnqueue", client_cancelspawnqueue, 0, 0, 0},
    {"createauthhandler", client_createauthhandler, 0, 0, 0},
    {"connecttoarena", client_connecttoarena, 0, 0, 0},
    {"startofflinemode", client_startofflinemode, 0, 0, 0},
    {"issteamcopy", client_issteamcopy, 0, 0, 0},
    {"steamconnect", client_steamconnect, 2, 0, 0},
    {"getLastUnknownErrorCode", client_getLastUnknownErrorCode, 0, 0, 0},
    {"emailReset", client_emailReset, 0, 0, 0},
    {"releasesteamticket", client_releasesteamticket, 0, 0, 0},
    {"loadrootwindow", client_loadrootwindow, 0, 0, 0},
    {"setmotd", client_setmotd, 3, 0, 0},
    {"acceptoicnomination", client_acceptoicnomination, 2, 0, 0},
    {"createinstance", client_createinstance, 2, 0, 0},
    {"joininstance", client_joininstance, 4, 0, 0},
    {"ivclocaltest", client_ivclocaltest, 1, 0, 0},
    {"ivcgetbannedstatus", client_ivcgetbannedstatus, 1, 0, 0},
    {"ivcgetconnstatus", client_ivcgetconnstatus, 1, 0, 0},
    {"ivcgetspeaking", client_ivcgetspeaking, 2, 0, 0},
    {"ivcsetactiveoutputuid", client_ivcsetactiveoutputuid, 1, 0, 0},
    {"ivcgetactiveoutputuid", client_ivcgetactiveoutputuid, 0, 0, 0},
    {"ivcsetactiveinputuid", client_ivcsetactiveinputuid, 1, 0, 0},
    {"ivcgetactiveinputuid", client_ivcgetactiveinputuid, 0, 0, 0},
    {"ivcsetmicrophonevolume", client_ivcsetmicrophonevolume, 1, 0, 0},
    {"ivcsetspeakervolume", client_ivcsetspeakervolume, 1, 0, 0},
    {"fxsoundupdate", client_fxsoundupdate, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

// A property needs three things under one id: a value here, a row in kProperties and a case in
// GetProperty. The ids are matched by value, so the table's order is free. They are stored in an
// int8_t, which ends at 127, and the value 42 is not in use.
enum : int8_t {
    P_COUNTRY = 0, P_BRANCH = 1, P_HANDLE = 2, P_MISSIONS = 3, P_SPAWNABLE = 4, P_COUNTERS = 5, P_PERSONAS = 6,
    P_BRIGADES = 7, P_BRIGADE = 8, P_CHANNELS = 9, P_ROOM = 10, P_PERSONALISTTIME = 11, P_RESERVED = 12,
    P_SIDELOCKED = 13, P_CURRENTMISSION = 14, P_RESULTS = 15, P_DESPAWNTIMER = 16, P_CANPOST = 17, P_PERSONA = 18,
    P_MISSIONLISTUPDATE = 19, P_SPAWNSTATUS = 20, P_SPAWNSOURCE = 21, P_ACTIVEMISSION = 22, P_SPAWNSTATE = 23,
    P_SQUAD = 24, P_SQUADINVITE = 25, P_ORDERS = 26, P_ISQUILLON = 27, P_SIDEBALANCE = 28, P_SIDEDELAY = 29,
    P_POLL = 30, P_SPAWNDELAY = 31, P_ISMOBILESPAWN = 32, P_CANSTO = 33, P_NOTICES = 34, P_ISHC = 35, P_ISOIC = 36,
    P_OICOF = 37, P_HAVENOTICES = 38, P_RECRUITER = 39, P_RECRUITERS = 40, P_HAVERECRUITERS = 41,
    P_MISSIONINVITE = 43, P_NEXTSUPPLY = 44, P_INSTANCE = 45, P_STATE = 46, P_CAPTURE = 47, P_INSTANCES = 48,
    P_MSINIT = 49, P_MSSTATE = 50, P_IVCTYPE = 51, P_SPAWNOVERDOG = 52, P_LOGINOVERDOG = 53,
};

// Read-only rows reach GetProperty alone. The two kWrite rows also have a branch in SetProperty,
// and the row with the null name ends the table.
const Trel::js::PropertySpec jsClient::kProperties[] = {
    {"country", P_COUNTRY, kRead},
    {"branch", P_BRANCH, kRead},
    {"handle", P_HANDLE, kRead},
    {"missions", P_MISSIONS, kRead},
    {"personas", P_PERSONAS, kRead},
    {"brigade", P_BRIGADE, kRead},
    {"reservedweapon", P_RESERVED, kRead},
    {"brigades", P_BRIGADES, kRead},
    {"chatchannels", P_CHANNELS, kRead},
    {"spawnablevehicles", P_SPAWNABLE, kRead},
    {"weaponcounter", P_COUNTERS, kRead},
    {"missionroomlist", P_ROOM, kRead},
    {"personalisttime", P_PERSONALISTTIME, kRead},
    {"sidelocked", P_SIDELOCKED, kRead},
    {"currentmission", P_CURRENTMISSION, kRead},
    {"missionresults", P_RESULTS, kRead},
    {"despawntimer", P_DESPAWNTIMER, kRead},
    {"canpostmission", P_CANPOST, kRead},
    {"persona", P_PERSONA, kRead},
    {"missionlistupdate", P_MISSIONLISTUPDATE, kRead},
    {"lastspawnliststatus", P_SPAWNSTATUS, kRead},
    {"lastspawnlistsource", P_SPAWNSOURCE, kRead},
    {"activemission", P_ACTIVEMISSION, kRead},
    {"lastspawnliststate", P_SPAWNSTATE, kRead},
    {"squad", P_SQUAD, kRead},
    {"squadinvite", P_SQUADINVITE, kRead},
    {"currentorders", P_ORDERS, kRead},
    {"isquillon", P_ISQUILLON, kRead},
    {"sidebalance", P_SIDEBALANCE, kRead},
    {"sidedelay", P_SIDEDELAY, kRead},
    {"poll", P_POLL, kRead},
    {"spawndelay", P_SPAWNDELAY, kRead},
    {"ismobilespawn", P_ISMOBILESPAWN, kRead},
    {"cansto", P_CANSTO, kRead},
    {"brigadenotices", P_NOTICES, kRead},
    {"ishc", P_ISHC, kRead},
    {"isoic", P_ISOIC, kRead},
    {"oicof", P_OICOF, kRead},
    {"havenotices", P_HAVENOTICES, kRead},
    {"recruiter", P_RECRUITER, kRead},
    {"recruiters", P_RECRUITERS, kRead},
    {"haverecruiters", P_HAVERECRUITERS, kRead},
    {"missioninvite", P_MISSIONINVITE, kRead},
    {"nextsupply", P_NEXTSUPPLY, kRead},
    {"instance", P_INSTANCE, kRead},
    {"state", P_STATE, kRead},
    {"capturestate", P_CAPTURE, kRead},
    {"instances", P_INSTANCES, kRead},
    {"mscheckboxinit", P_MSINIT, kWrite},
    {"mscheckboxstate", P_MSSTATE, kWrite},
    {"ivcchanneltype", P_IVCTYPE, kRead},
    {"amspawnoverdog", P_SPAWNOVERDOG, kRead},
    {"amloggedinoverdog", P_LOGINOVERDOG, kRead},
    {nullptr, 0, 0},
};

// ---- the object --------------------------------------------------------------------------------

jsClient::jsClient(GameClient* client) : Object(&kClass, kFunctions, kProperties), client_(client)
{
    // Creating the arrays and objects below allocates script memory, which can start a garbage
    // collection. The root keeps this object from being collected half built. It is removed at the
    // end, after which the creator must keep the object reachable.
    AddRoot();
    missions_ = jsRecord::NewHeldArray();
    spawnable_ = jsRecord::NewHeldArray();
    counters_ = jsRecord::NewHeldArray();
    personas_ = jsRecord::NewHeldArray();
    brigades_ = jsRecord::NewHeldArray();
    room_ = jsRecord::NewHeldArray();
    // Starts as a brigade with an empty record, so "brigade" has an object to show before a
    // persona is chosen. UpdatePersonas later changes that object's detail instead of replacing
    // the object.
    brigade_.Set(new jsBrigade(BrigadeDetail{}));
    channels_ = jsRecord::NewHeldArray();
    notices_ = jsRecord::NewHeldArray();
    recruiters_ = jsRecord::NewHeldArray();
    instances_ = jsRecord::NewHeldArray();
    // The constructor accepts a null client: the instance then gets an empty key and player 0.
    instance_.Set(new jsInstance(client ? client->GetInstance() : Instance::Key{}, 1,
                                 client ? client->GetAccount().handle : 0));
    state_.Set(new jsClientState(client));
    capture_.Set(new jsCaptureState(client));
    // The six channel objects sit at indexes 0 to 5, the index being the channel number.
    // GetProperty returns this array without refilling it.
    for (int i = 0; i < 6; ++i)
        channels_->setAt(*new jsChatChannel(i), uint32_t(i));
    RemoveRoot();
}

jsClient::~jsClient()
{
    // Motd creates these holders with new and the map keeps plain pointers, so they have to be
    // deleted here.
    for (auto& [type, held] : motd_)
        delete held;
    motd_.clear();
    // Empties the holders while the object is still whole, so each root or reference is given
    // back. A held member added to the class belongs in this list, and an array member in the one
    // after it.
    for (jsHeld* h : {&currentMission_, &missionResults_, &reservedWeapon_, &persona_, &squad_, &squadInvite_, &poll_,
                      &oicof_, &recruiter_, &missionInvite_, &brigade_, &instance_, &state_, &capture_})
        h->Set(nullptr);
    for (Trel::js::Array** a : {&missions_, &spawnable_, &counters_, &personas_, &brigades_, &channels_, &room_,
                                &notices_, &recruiters_, &instances_})
        jsRecord::DropHeldArray(*a);
    if (g_client == this)
        g_client = nullptr;
    // The single game client may have gone first (shutdown): only a live one is told.
    if (client_ && client_ == GameClient::existing() && client_->scriptclient == this)
        client_->scriptclient = nullptr;
}

jsClient* jsClient::FromValue(JS::HandleValue v) { return jsRecordObjectCast<jsClient>(v); }

jsMission* jsClient::CurrentMission() const { return dynamic_cast<jsMission*>(currentMission_.Get()); }

// Fetches the message of one type and keeps it in a holder of its own, so types do not overwrite
// each other. An answer is taken only when its type is the one asked for. After a timeout, a reply
// of another type or without a client, the message held from before is returned, or null if there
// was none.
JS::Value jsClient::Motd(int32_t type)
{
    GameClient* c = client_;
    // Indexing the map creates a null entry for a new type; the reference lets the new holder be
    // stored straight into that entry.
    jsHeld*& held = motd_[type];
    if (!held)
        held = new jsHeld;
    if (c) {
        c->RequestMotd(uint32_t(type));
        if (answered(c, SLOT_MOTD, 3) && c->GetMotd().a == uint32_t(type))
            held->Set(new jsMotd(c->GetMotd()));
    }
    return held->Value();
}

// Ids other than the two check boxes are accepted and ignored, so no error reaches script. The
// values live in this object and are not sent anywhere from here.
bool jsClient::SetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    if (id == P_MSINIT)
        mscheckboxInit_ = JS::ToBoolean(vp);
    else if (id == P_MSSTATE)
        mscheckboxState_ = JS::ToBoolean(vp);
    return true;
}

// Some reads do more than look. "brigades" sends a request and can block, while "missionresults"
// and "havenotices" report a change once and then go quiet, so two script readers would take it
// from each other. Many objects are made anew at a read, so script should not compare them by
// identity. An unknown id leaves the value as it came in.
bool jsClient::GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    GameClient* c = client_;
    // Without a game client each property reads as null, including those kept in this object, such
    // as the check boxes.
    if (!c) {
        vp.setNull();
        return true;
    }
    const int country = personaCountry(c), branch = personaBranch(c);
    // For objects that are not kept in a holder. Creation can leave an object without a script
    // side, and script then gets null.
    auto objectOrNull = [&](Trel::js::Object* o) {
        if (o && o->ScriptObject())
            vp.set(o->ScriptValue());
        else
            vp.setNull();
    };
    switch (id) {
    case P_COUNTRY: objectOrNull(new jsCountry(country)); break;
    case P_BRANCH:
        if (const char* w = jsRecord::BranchWord(uint32_t(branch)))
            vp.set(Trel::js::InternString(w));
        break;
    case P_HANDLE: vp.set(jsRecord::Callsign(c->GetAccount().handle)); break;
    case P_MISSIONS: {
        // The one array is emptied and refilled at each read, so an array that script kept from an
        // earlier read changes its contents too.
        missions_->clear();
        const std::vector<MissionDetail>& list = c->GetMissions();
        for (size_t i = 0; i < list.size(); ++i)
            missions_->setAt(*new jsMission(list[i]), uint32_t(i));
        vp.set(missions_->ScriptValue());
        break;
    }
    // These two arrays are filled by UpdateWeaponList when a list arrives; reading them asks for
    // nothing.
    case P_SPAWNABLE: vp.set(spawnable_->ScriptValue()); break;
    case P_COUNTERS: vp.set(counters_->ScriptValue()); break;
    case P_PERSONAS: {
        personas_->clear();
        const PersonaList& account = c->GetAccount();
        // The count is a field of the record, so it is limited to the size of the array beside it;
        // a larger one would read past the end.
        const uint32_t n = std::min(account.personaCount, PersonaList::Capacity);
        for (uint32_t i = 0; i < n; ++i)
            personas_->setAt(*new jsPersonaSummary(account.personas[i]), i);
        vp.set(personas_->ScriptValue());
        break;
    }
    case P_BRIGADES: {
        c->RequestBrigadeSummaries();
        c->WaitForReply(SLOT_BRIGADES, 3);
        // Whatever the wait gave: the summaries the client holds now.
        brigades_->clear();
        const BrigadeSummaryCollection& all = c->GetBrigadeSummaries();
        const uint32_t n = std::min<uint32_t>(all.count, uint32_t(all.entries.size()));
        // Counts the brigades kept, apart from the loop index, so that skipped training units
        // leave no holes. If the second of three is a training unit, the first and third go to
        // indexes 0 and 1.
        uint32_t next = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const BrigadeSummary& s = all.entries[i];
            if (s.training) // the training units stay out of every unit list
                continue;
            brigades_->setAt(*new jsBrigade(s), next++);
        }
        vp.set(brigades_->ScriptValue());
        break;
    }
    case P_BRIGADE: setHeld(vp, brigade_); break;
    case P_CHANNELS: vp.set(channels_->ScriptValue()); break;
    case P_ROOM: {
        room_->clear();
        // Where the second group starts. With two scenario players in indexes 0 and 1, the first
        // mission member or room entry goes to index 2; without an active scenario it stays 0.
        uint32_t n = 0;
        ScenarioManager* scenario = ScenarioManager::GetInstance();
        if (scenario && scenario->IsActive()) {
            for (const auto& [key, player] : scenario->GetPlayers()) {
                (void)key;
                room_->setAt(*new jsScenarioPlayer(player, scenario->GetTeam()), n++);
            }
        }
        // Members and entries follow the scenario players, from n on.
        if (uiInGame()) {
            const std::vector<MissionMember>& members = c->GetMissionMembers();
            for (size_t i = 0; i < members.size(); ++i)
                room_->setAt(*new jsMissionMember(members[i], country, branch), n + uint32_t(i));
        } else {
            const std::vector<MissionRoomList::Entry>& entries = c->GetMissionRoom(true);
            for (size_t i = 0; i < entries.size(); ++i)
                room_->setAt(*new jsMissionRoomEntry(entries[i], country, branch), n + uint32_t(i));
        }
        vp.set(room_->ScriptValue());
        break;
    }
    case P_PERSONALISTTIME: vp.setInt32(int32_t(c->_statedata.personalisttime)); break;
    case P_RESERVED: {
        const NurlObjectId& now = c->GetReservedWeapon();
        auto* held = dynamic_cast<jsWeaponSerial*>(reservedWeapon_.Get());
        // A new object is made only when the bytes of the serial have changed, so script sees the
        // same object from read to read while the reservation stands. An id of 0 means nothing is
        // reserved and empties the holder, which then reads as null.
        if (!held || std::memcmp(&held->Record(), &now, sizeof now) != 0)
            reservedWeapon_.Set(now.id != 0 ? new jsWeaponSerial(now) : nullptr);
        setHeld(vp, reservedWeapon_);
        break;
    }
    case P_SIDELOCKED: vp.setInt32(int32_t(c->GetAccount().sideLocked)); break;
    case P_CURRENTMISSION: {
        jsMission* m = CurrentMission();
        // A held mission alone is not enough: it must also be marked as current, otherwise script
        // sees null.
        if (m && m->Record().summary.current)
            vp.set(m->ScriptValue());
        else
            vp.setNull();
        break;
    }
    case P_RESULTS: {
        const uint32_t at = c->_statedata.missionresultstime;
        // The time of the last results handed out is remembered, so each set is given to script
        // once. The first read after a change returns the object and the reads after it return
        // null until the time changes again.
        if (at == lastResultsTime_) {
            vp.setNull();
            break;
        }
        missionResults_.Set(new jsMissionResults(c->GetMissionResults(), country, branch, c->WasKilledByAI()));
        lastResultsTime_ = at;
        setHeld(vp, missionResults_);
        break;
    }
    case P_DESPAWNTIMER: vp.setInt32(c->GetDespawnTimer()); break;
    case P_CANPOST: vp.setBoolean(c->CanPostMission()); break;
    case P_PERSONA: setHeld(vp, persona_); break;
    case P_MISSIONLISTUPDATE: vp.setInt32(int32_t(c->GetMissionListUpdate())); break;
    case P_SPAWNSTATUS: vp.set(Trel::js::InternString(jsClientSpawnListWord(lastSpawnListStatus_))); break;
    case P_SPAWNSOURCE: objectOrNull(jsRecord::NewStrat(lastSpawnListSource_)); break;
    case P_ACTIVEMISSION: objectOrNull(new jsActiveMission(c->GetActiveMission())); break;
    case P_SPAWNSTATE: vp.setInt32(jsClientSpawnListState(lastSpawnListStatus_)); break;
    case P_SQUAD:
        // Made once, from the first squad the player has; it reads the live record after.
        if (!squad_.Get() && c->GetSquad().SquadId() != 0)
            squad_.Set(new jsSquad(&c->GetSquad()));
        setHeld(vp, squad_);
        break;
    case P_SQUADINVITE: {
        const auto& invite = c->GetSquadInvite();
        auto* held = dynamic_cast<jsSquadInvite*>(squadInvite_.Get());
        // The invitation's time serves as its identity: an equal time keeps the object already
        // made, another time replaces it.
        if (!held || held->Time() != invite.time)
            squadInvite_.Set(new jsSquadInvite(invite.time, invite.squad.name, invite.inviter));
        // An invitation is shown for 120 seconds: one stamped 1000 is given up to second 1119 and
        // reads as null from 1120. The sum is made in 64 bits so that adding 120 cannot wrap.
        if (int64_t(nurlClockSeconds) < int64_t(invite.time) + 120)
            setHeld(vp, squadInvite_);
        else
            vp.setNull();
        break;
    }
    case P_ORDERS: vp.set(jsRecord::Text8(c->currentorders.c_str())); break;
    case P_ISQUILLON: vp.setBoolean((c->GetAccount().permissions.mask >> 62) & 1); break;
    case P_SIDEBALANCE: vp.setInt32(c->GetSideBalance()); break;
    case P_SIDEDELAY: vp.setBoolean(c->GetSideDelay() != 0); break;
    case P_POLL: {
        if (!poll_.Get())
            poll_.Set(new jsPoll(c->GetPoll()));
        auto* p = dynamic_cast<jsPoll*>(poll_.Get());
        // The poll object is kept once made, but script sees it only while it has a question and
        // is open.
        if (p && !p->Record().question.empty() && p->Open())
            setHeld(vp, poll_);
        else
            vp.setNull();
        break;
    }
    case P_SPAWNDELAY: vp.setBoolean(c->GetSpawnDelay() != 0); break;
    case P_ISMOBILESPAWN: vp.setBoolean(false); break; // no mobile spawns yet
    case P_CANSTO: vp.setBoolean(false); break;        // no placeable objects yet
    case P_NOTICES: {
        notices_->clear();
        const std::vector<HCCommandNotice>& list = c->GetBrigadeNotices();
        const size_t n = list.size();
        // Reverses the client's list, so the last notice comes first: of three, entries 2, 1 and 0
        // go to indexes 0, 1 and 2. The index is also given to each notice object.
        for (size_t j = 0; j < n; ++j)
            notices_->setAt(*new jsBrigadeControlNotice(list[n - 1 - j], int(j)), uint32_t(j));
        vp.set(notices_->ScriptValue());
        break;
    }
    case P_ISHC: vp.setBoolean(c->IsHC()); break;
    case P_ISOIC: vp.setBoolean(c->IsOIC()); break;
    case P_OICOF: {
        const int unit = c->GetOICUnit();
        if (unit == 0) {
            vp.setNull();
            break;
        }
        if (!oicof_.Get())
            oicof_.Set(new jsBrigade(uint32_t(unit)));
        setHeld(vp, oicof_);
        break;
    }
    case P_HAVENOTICES: {
        const int32_t count = int32_t(c->GetBrigadeNotices().size());
        // True once for each change of the count, since reading it stores the new count. Going
        // from none to two gives true, then false until the count differs from 2. An empty list
        // gives false and leaves the stored count as it was.
        const bool changed = count >= 1 && count != lastNoticeCount_;
        if (changed)
            lastNoticeCount_ = count;
        vp.setBoolean(changed);
        break;
    }
    case P_RECRUITER:
        recruiter_.Set(new jsRecruiter(c->GetRecruiters().recruiter));
        setHeld(vp, recruiter_);
        break;
    case P_RECRUITERS: {
        vy7::Client::RecruiterView r = c->GetRecruiters();
        // The array is rebuilt only while the update mark is set; at other times script gets the
        // one filled earlier. "haverecruiters" shows the same mark without touching the array.
        if (r.updated) {
            recruiters_->clear();
            for (size_t i = 0; i < r.recruiters.size(); ++i)
                recruiters_->setAt(*new jsRecruiter(r.recruiters[i]), uint32_t(i));
            r.updated = 0;
        }
        vp.set(recruiters_->ScriptValue());
        break;
    }
    case P_HAVERECRUITERS: vp.setBoolean(c->GetRecruiters().updated != 0); break;
    case P_MISSIONINVITE:
        missionInvite_.Set(new jsMissionInvite(c->GetMissionInvite()));
        setHeld(vp, missionInvite_);
        break;
    case P_NEXTSUPPLY: vp.setInt32(nextSupply_); break;
    case P_INSTANCE: setHeld(vp, instance_); break;
    case P_STATE: setHeld(vp, state_); break;
    case P_CAPTURE: setHeld(vp, capture_); break;
    case P_INSTANCES: vp.set(instances_->ScriptValue()); break;
    case P_MSINIT: vp.setBoolean(mscheckboxInit_); break;
    case P_MSSTATE: vp.setBoolean(mscheckboxState_); break;
    case P_IVCTYPE: {
        const std::string name = c->GetVoiceChannelName();
        vp.set(jsRecord::Text8(name.empty() ? "none" : name.c_str()));
        break;
    }
    case P_SPAWNOVERDOG: {
        const int side = sideOfCountry(country);
        // True when the player's side equals the first balance entry, unless the persona has the
        // permission bit tested here. The login counterpart below compares with the third entry
        // and has no such exception.
        vp.setBoolean(!c->HasPermission(0x200000) && c->_statedata.balancestates[0] == side);
        break;
    }
    case P_LOGINOVERDOG: vp.setBoolean(c->_statedata.balancestates[2] == sideOfCountry(country)); break;
    default: break;
    }
    (void)cx;
    return true;
}

// ---- refresh operations ------------------------------------------------------------------------

void jsClient::UpdateWeaponList()
{
    // Emptied before the client is tested, so without a client script is still called and finds
    // empty arrays rather than old ones.
    spawnable_->clear();
    counters_->clear();
    if (client_) {
        const ClientWeaponList& list = client_->GetClientWeaponList();
        const uint16_t n = std::min(list.count, ClientWeaponList::Capacity);
        // Advances only for types that are found, and serves both arrays. An index therefore means
        // the same vehicle in spawnable_ and counters_, and neither has holes.
        uint32_t next = 0;
        for (uint16_t j = 0; j < n; ++j) {
            uint32_t spec = 0;
            // Reads the type's bytes as one 32-bit number, the form that vehTypeGetBySpec takes.
            // memcpy avoids the aliasing and alignment trouble of a pointer cast.
            std::memcpy(&spec, &list.vehicleTypes[j], sizeof spec);
            int index = 0;
            const VehicleType* type = vehTypeGetBySpec(spec, &index);
            if (!type)
                continue;
            // A copy, so the state set below for script does not alter the client's own list.
            ClientWeaponList::Counter counter = list.counters[j];
            const WeaponEntry* weapon = weapFindWeapon(weapSpecFromValue(spec));
            if (weapon && weapon->code[1] >= 8)
                counter.spawnState = 3; // not permitted
            spawnable_->setAt(*new jsVehtype(type, counter), next);
            counters_->setAt(*new jsWeaponCounter(counter, index, list.minimumRanks[j]), next);
            ++next;
        }
        // These have to be stored before the script runs: "onweaponlist()" can read the status,
        // the source and the next supply, and would otherwise see those of the previous list.
        lastSpawnListStatus_ = int32_t(list.kind);
        lastSpawnListSource_ = jsRecord::StratKey(list.place);
        nextSupply_ = list.value;
    }
    RunScript("onweaponlist()");
}

void jsClient::UpdateMissionStatus(const MissionLaunchUpdate& update)
{
    jsMission* m = CurrentMission();
    // An update for a mission other than the held one is ignored, as is one that comes while none
    // is held.
    if (!m || m->Record().summary.missionId != update.missionId)
        return;
    // A reference into the held object, so a script that kept the mission sees the new values
    // without reading "currentmission" again.
    MissionDetail& d = m->Record();
    d.launchTime = update.launchTime;
    d.summary.mobileSpawn = update.mobileSpawn;
    d.summary.canMobileSpawn = update.canMobileSpawn;
    // State 1 opens the mission. Other states leave the open mark as it is, so this does not close
    // one.
    if (update.state == 1)
        d.summary.open = 1;
    m->updateState = update.state;
    m->updateTime = platTimeMs();
}

// There is no mission id to check here: the name goes to whichever mission is held, encoded in the
// form that the record uses.
void jsClient::UpdateMissionLeader(const std::string& name)
{
    if (jsMission* m = CurrentMission())
        m->Record().summary.poster = pnameEncode(name.c_str());
}

void jsClient::UpdatePersonas()
{
    // Cleared first, so that if no summary matches the selection, "persona" reads as null and not
    // as the former one.
    persona_.Set(nullptr);
    personas_->clear();
    if (!client_)
        return;
    const PersonaList& account = client_->GetAccount();
    const PersonaSelect& selected = client_->GetPersona();
    const uint32_t n = std::min(account.personaCount, PersonaList::Capacity);
    for (uint32_t i = 0; i < n; ++i) {
        auto* p = new jsPersonaSummary(account.personas[i]);
        personas_->setAt(*p, i);
        // Country and branch together identify the selected persona. The holder shares the object
        // that is in the array, so "persona" and its entry in "personas" are one script object; if
        // two entries matched, the later one would stay.
        if (account.personas[i].country == selected.country && account.personas[i].branch == selected.branch)
            persona_.Set(p);
    }
    auto* brigade = dynamic_cast<jsBrigade*>(brigade_.Get());
    if (!brigade)
        return;
    // The brigade object is kept and only its detail is exchanged, so script references stay good.
    // Without a matching persona it is emptied, so it does not show the brigade of an earlier
    // selection.
    if (persona_.Get())
        brigade->SetDetail(*client_->GetBrigade().detail);
    else
        brigade->SetDetail(BrigadeDetail{});
}

void jsClient::SetInstanceId(uint32_t id)
{
    // The result id is stored even without a game client; the key is refreshed only when there is
    // one to ask.
    if (auto* i = dynamic_cast<jsInstance*>(instance_.Get())) {
        i->SetResult(id);
        if (client_)
            i->SetKey(client_->GetInstance());
    }
}

void jsClient::UpdateInstances()
{
    // Emptied before the list is looked for, so a missing client or listing leaves an empty array
    // instead of old instances.
    instances_->clear();
    const Instance::Listing* list = client_ ? client_->GetInstanceList() : nullptr;
    if (!list)
        return;
    const uint64_t player = client_->GetAccount().handle;
    for (size_t i = 0; i < list->statuses.size(); ++i)
        instances_->setAt(*new jsInstanceState(list->statuses[i], player), uint32_t(i));
}

void jsClient::SetCurrentMission(const MissionDetail& detail) { currentMission_.Set(new jsMission(detail)); }

// The call is written to the journal before it runs, so it is on record even if the script fails.
void jsClient::RunScript(const char* text)
{
    netJournal("jsClient %s", text);
    Evaluate(text, nullptr);
}

// ---- start-up ----------------------------------------------------------------------------------

jsClient* jsClientCreate()
{
    // A second call makes nothing new. It points the game client back at the existing script
    // object, which matters if the game client has been replaced since or lost the pointer.
    if (g_client) {
        GameClient::instance()->scriptclient = g_client;
        return g_client;
    }
    Trel::js::Object* game = Trel::js::GetGlobalObject();
    if (!game)
        return nullptr;
    // The player object brings its client object with it, so there is no separate jsClient
    // construction here, and the client stays alive through the player.
    auto* player = new jsPlayer(GameClient::instance());
    if (!player->ScriptObject() || !player->Client() ||
        !game->DefineProperty("player", *player, JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT)) {
        // No one holds the player at this point. Taking a reference and giving it back lets the
        // count drop to zero, which releases it.
        player->ref();
        player->unref();
        return nullptr;
    }
    // The game keeps its player for the program's life.
    player->ref();
    // The reference keeps the native object and the root keeps its script side from being
    // collected. g_client relies on both, being a plain pointer into what the player holds.
    player->AddRoot();
    g_client = player->Client();
    GameClient::instance()->scriptclient = g_client;
    return g_client;
}

jsClient* jsClientGet() { return g_client; }

// Without a script client the text is not run, but the journal gets the line that RunScript would
// have written, so its record of calls does not depend on the interface being up.
void jsClientRun(const char* text)
{
    if (g_client)
        g_client->RunScript(text);
    else
        netJournal("jsClient %s", text);
}

// The reply handlers know just the base class. A null pointer, a client that is not a GameClient
// and one without a script object each give null, so the handlers below need one test.
jsClient* jsClientOf(const vy7::Client* client)
{
    const auto* game = dynamic_cast<const GameClient*>(client);
    return game ? game->scriptclient : nullptr;
}

// ---- the reply handlers' calls -----------------------------------------------------------------

void jsClientUpdatePersonas(vy7::Client* client)
{
    // Like the handlers after it, this writes to the journal before looking for the script object,
    // so the reply is recorded even when there is nothing to refresh.
    netJournal("jsClient UpdatePersonas");
    if (jsClient* js = jsClientOf(client))
        js->UpdatePersonas();
}

void jsClientUpdateWeaponList(vy7::Client* client)
{
    netJournal("jsClient UpdateWeaponList");
    if (jsClient* js = jsClientOf(client))
        js->UpdateWeaponList();
    else
        netJournal("jsClient onweaponlist()");
}

void jsClientUpdateMissionStatus(vy7::Client* client, const MissionLaunchUpdate& update)
{
    netJournal("jsClient UpdateMissionStatus %u", update.missionId);
    if (jsClient* js = jsClientOf(client))
        js->UpdateMissionStatus(update);
}

void jsClientUpdateMissionLeader(vy7::Client* client, const std::string& name)
{
    netJournal("jsClient UpdateMissionLeader %s", name.c_str());
    if (jsClient* js = jsClientOf(client))
        js->UpdateMissionLeader(name);
}

void jsClientSetInstanceId(vy7::Client* client, uint32_t id)
{
    netJournal("jsClient SetInstanceId %u", id);
    if (jsClient* js = jsClientOf(client))
        js->SetInstanceId(id);
}

void jsClientUpdateInstances(vy7::Client* client)
{
    netJournal("jsClient UpdateInstances");
    if (jsClient* js = jsClientOf(client))
        js->UpdateInstances();
}

void jsClientSetCurrentMission(vy7::Client* client, const MissionDetail& detail)
{
    netJournal("jsClient SetCurrentMission %u", detail.summary.missionId);
    if (jsClient* js = jsClientOf(client))
        js->SetCurrentMission(detail);
}
