#pragma once
// The settings pages' script objects: `settings` (every preference by its key after "app.",
// colours as "#rrggbb", the device and language lists and what the hardware supports), the
// colour object and the video and sound card records. Main thread only.
#include "trel/js.h"

#include <cstdint>

// The one settings object (made on first call, once the game object is the global); null
// without a script engine.
Trel::js::Object* jsSettingsCreate();
// The game's "cursor" (x, y, visible, update) and "scenariostate" (status, active, ready1,
// ready2, team) objects, made once.
Trel::js::Object* jsCursorCreate();
Trel::js::Object* jsScenarioStateCreate();

class jsColor : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    // White; from components (each above 255, read unsigned, becomes 255); from "#rrggbb" or
    // "rrggbb" (white unless three hexadecimal fields are read).
    jsColor(JSContext* cx, JSObject* parent);
    jsColor(JSContext* cx, JSObject* parent, int32_t r, int32_t g, int32_t b);
    jsColor(JSContext* cx, JSObject* parent, const char* hex);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;

private:
    uint32_t rgb_[3] = {255, 255, 255};
};

// "#rrggbb" of an integer colour with red in byte 0.
const char* jsColorText(uint32_t colour);
// Parses "#rrggbb" into an integer colour with red in byte 0; false unless three fields are read.
bool jsColorParse(const char* text, uint32_t* colour);
