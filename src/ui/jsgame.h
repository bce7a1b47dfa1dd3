#pragma once
// The script object `game`: the script engine's global object, in whose scope "ui/game.js"
// and every global script run. Main thread only.
#include "trel/js.h"
#include "ui/jsclient.h"

#include <cstdint>

class jsStratObject;

class jsGame : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    jsGame();
    ~jsGame() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    // The constant members (screen size, version texts) and the held lists; once the object is
    // the global.
    void DefineConstants();

    // The lists the functions refill; each is one array for the object's life.
    Trel::js::Array* KeymapList() const { return keymaps_; }
    Trel::js::Array* Projection() const { return projection_; }

private:
    // The vehicle list of "spawnablevehicles" (persona filter off) and "personavehicles".
    void fillVehicles(bool personaFilter);
    JS::Value lastEntered();

    Trel::js::Array* cps_ = nullptr;
    Trel::js::Array* keymaps_ = nullptr;
    Trel::js::Array* vehicles_ = nullptr;
    Trel::js::Array* projection_ = nullptr;
    Trel::js::Array* counters_ = nullptr;
    jsStratObject* lastEntered_ = nullptr;
    jsHeld settings_;
};

// Makes the game object the script engine's global (starting the engine when needed); the
// global, or null when the engine or the object cannot be made. Once per process: a second
// call hands out the first object.
Trel::js::Object* jsGameCreate();

// The "buildinfo" text: " Host offline", " Host unknown" or " Host: " and the host's "host_rev".
const char* jsGameHostText();
// Tests: the last interface-sound time goes back to 0 (never).
void jsGameResetSoundThrottle();
