#pragma once
// The login road's script objects: "AuthHandler" (the authentication connection, whose
// notifications become calls of the object's own script methods "OnError", "OnConnect",
// "OnLogin", "OnArenaUpdate", "OnArenaJoin", "OnURLResponse" and "OnFTPResponse" when the
// script calls "CheckMessages"), "GameArena" (one arena of its list) and the client object's
// login functions. One authentication connection per process, owned here. Main thread only.
#include "trel/js.h"

#include <cstdint>
#include <string>

struct AuthArena;
class AuthConnection;

class jsGameArena : public Trel::js::Object {
public:
    static const JSClass kClass;
    // maintenanceAccess: the player's access to arenas under maintenance (0 none).
    jsGameArena(const AuthArena& arena, int maintenanceAccess);
    uint8_t Id() const { return id_; }

private:
    uint8_t id_;
};

class jsAuthHandler : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    jsAuthHandler();
    ~jsAuthHandler() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;

    // Connect and Disconnect asked for by a script method that CheckMessages runs wait until
    // it returns: the connection in use is never deleted under it.
    bool inCallback = false;
    bool disconnectRequested = false;
    bool connectRequested = false;
    std::string connectHost;
    Trel::js::Array* arenas = nullptr;
};

// The state word of an arena state and whether it can be joined.
const char* jsArenaStateWord(int state);
bool jsArenaCanJoin(int state, int maintenanceAccess);
// The process's authentication connection, or null.
AuthConnection* jsAuthConnection();
// Closes and deletes it (tests, shutdown).
void jsAuthClose();

// The client object's login functions (its function table holds them).
bool client_createauthhandler(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_connecttoarena(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_startofflinemode(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_issteamcopy(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_steamconnect(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_getLastUnknownErrorCode(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_emailReset(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_releasesteamticket(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_loadrootwindow(JSContext* cx, unsigned argc, JS::Value* vp);
// The Steam step (0 log in, 1 sign up, 2 confirm e-mail) after an answer code.
int jsSteamNextStep(int step, int code);
