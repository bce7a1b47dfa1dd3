#pragma once
// The script object `game`: the script engine's global object, in whose scope "ui/game.js"
// and every global script run. Main thread only.
#include "trel/js.h"

class jsGame : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    jsGame();
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    // The constant members (screen size, version texts); once the object is the global.
    void DefineConstants();
};

// Makes the game object the script engine's global (starting the engine when needed); the
// global, or null when the engine or the object cannot be made. Once per process: a second
// call hands out the first object.
Trel::js::Object* jsGameCreate();
