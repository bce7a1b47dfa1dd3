#pragma once
// The interface's script object "client": the script face of the game-server client, through
// which the lobby reads the account, personas, brigades, missions, squad, spawn lists,
// notices and instances as record objects, and sends every lobby and mission request. There is
// one, made by the script player object (the game's member "player", whose member "client" it
// is); the game-server client's reply handlers call its refresh operations through the pointer
// that interface start-up stored in it. Main thread only; several reads and functions wait for a
// reply, pumping the transport, so refresh operations can run inside them.
#include "trel/js.h"
#include "ui/jsclient_refresh.h"

#include <cstdint>
#include <map>
#include <string>

struct MissionDetail;
struct MissionLaunchUpdate;
class GameClient;
class jsMission;
class jsBrigade;
class jsInstance;
class jsClientState;
class jsCaptureState;

namespace vy7 {
class Client;
}

// A record object a native keeps: its script value stays rooted while held; the object
// itself still belongs to its script object, so a script that kept it keeps it.
class jsHeld {
public:
    jsHeld() = default;
    jsHeld(const jsHeld&) = delete;
    jsHeld& operator=(const jsHeld&) = delete;
    ~jsHeld() { Set(nullptr); }
    // Holds object (null empties); the same object again changes nothing.
    void Set(Trel::js::Object* object);
    Trel::js::Object* Get() const { return object_; }
    // The held object's script value, or null.
    JS::Value Value() const;

private:
    Trel::js::Object* object_ = nullptr;
    bool owned_ = false;
};

class jsClient : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    explicit jsClient(GameClient* client);
    ~jsClient() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;

    // --- refresh operations (the reply handlers) ---
    // The spawnable vehicles and weapon counters from the last weapon list, then
    // "onweaponlist()" in this object's scope.
    void UpdateWeaponList();
    // The held current mission follows a status update of its own mission.
    void UpdateMissionStatus(const MissionLaunchUpdate& update);
    // The held current mission's poster becomes the named player.
    void UpdateMissionLeader(const std::string& name);
    // The personas, the selected persona and the brigade object.
    void UpdatePersonas();
    void SetInstanceId(uint32_t id);
    void UpdateInstances();
    // A new mission object of the detail becomes the current mission (a mission update).
    void SetCurrentMission(const MissionDetail& detail);
    // Runs script text in this object's scope; its result is not used.
    void RunScript(const char* text);

    // The message of the day of a type: asked for and waited on (3 s); the object kept for
    // the type (the last answered one), or null.
    JS::Value Motd(int32_t type);
    GameClient* Client() const { return client_; }
    jsMission* CurrentMission() const;
    static jsClient* FromValue(JS::HandleValue v);

private:
    GameClient* client_;
    std::map<int32_t, jsHeld*> motd_;
    jsHeld currentMission_, missionResults_, reservedWeapon_, persona_, squad_, squadInvite_, poll_, oicof_,
        recruiter_, missionInvite_;
    jsHeld brigade_, instance_, state_, capture_;
    Trel::js::Array* missions_ = nullptr;
    Trel::js::Array* spawnable_ = nullptr;
    Trel::js::Array* counters_ = nullptr;
    Trel::js::Array* personas_ = nullptr;
    Trel::js::Array* brigades_ = nullptr;
    Trel::js::Array* channels_ = nullptr;
    Trel::js::Array* room_ = nullptr;
    Trel::js::Array* notices_ = nullptr;
    Trel::js::Array* recruiters_ = nullptr;
    Trel::js::Array* instances_ = nullptr;
    uint32_t lastResultsTime_ = 0;
    int32_t lastSpawnListStatus_ = 0;
    int32_t lastNoticeCount_ = 0;
    uint16_t nextSupply_ = 0;
    uint64_t lastSpawnListSource_ = 0;
    bool mscheckboxInit_ = false;
    bool mscheckboxState_ = true;
};

// The side of a country: 0 none, 1 allied (1 to 3), 2 axis (4, 5), 3 any other.
int sideOfCountry(int country);
// The spawn-list status word of a code ("cut" ... "bdedisabled", else "invalid") and its
// state (codes 1-5: 2, 6: 1, 0 and below: -1, 7 and above: 0).
const char* jsClientSpawnListWord(int32_t code);
int jsClientSpawnListState(int32_t code);

// Interface start-up: makes the game's member "player" and with it the one client object,
// and hands it to the single game-server client. The client object, or null without a
// global; a second call hands out the first.
jsClient* jsClientCreate();
// The client object once made, else null.
jsClient* jsClientGet();
// The client object of a game-server client, when interface start-up stored one in it.
jsClient* jsClientOf(const vy7::Client* client);

