#pragma once
// The views with which the player edits key bindings and joystick calibration: a key-map view
// shows one mapped function's binding and, clicked, captures the next key, key pair or axis
// movement as the new binding (frame by frame, in the capture periodical); a calibration view
// shows and drags the response curve of one axis. Main thread only.
#include "input/dimain.h"
#include "trel/control.h"
#include "trel/periodical.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class KeymapView : public Trel::Caption {
public:
    // group: the key map's vehicle group; vehicle: the vehicle in it (-1 the group's own map);
    // function index: the function's place in the group's list; key index: 0 the whole binding,
    // 1 and 2 an axis's halves.
    KeymapView(int group, int vehicle, int functionIndex, int keyIndex);
    ~KeymapView() override = default;
    void Draw() override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MakeFocus(bool focus) override;

    // The binding's text, as Draw shows it.
    std::string BindingText();
    int32_t Function() const { return function_; }
    int FoundLayer() const { return found_; }
    bool Armed() const { return armed_; }

private:
    int group_, vehicle_, functionIndex_, keyIndex_;
    int found_ = 0;
    int32_t function_;
    bool axis_;
    bool armed_ = true;
};

// The capture of one binding, run once a frame while started.
class ImapPeriodical : public Trel::Periodical {
public:
    ImapPeriodical();
    void Run(int32_t time) override;
    // Starts a capture for the function (the first run after it only skips).
    void Begin(int group, int vehicle, int32_t function, int keyIndex, bool axis);

private:
    // True when the capture ended with this event.
    bool wholeAxis(const IACEvent& e);
    bool keys(const IACEvent& e);
    void end();

    bool skip_ = false;
    int group_ = 0, vehicle_ = -1, keyIndex_ = 0;
    int32_t function_ = 0;
    bool axis_ = false;
    uint32_t modifiers_ = 0;
    // Per input code seen: (start value, last value) for axes, (state, state) for keys.
    std::map<uint32_t, std::pair<int32_t, int32_t>> seen_;
};

// The one capture periodical, made on first use and kept.
ImapPeriodical* uiKeymapCapture();

class JoystickCalibView : public Trel::View {
public:
    JoystickCalibView() = default;
    ~JoystickCalibView() override = default;
    void Draw() override;
    // The press grabs the handle within 10 pixels; the drag moves it and stores the curve.
    bool MouseDragged(float x, float y, int32_t button, bool dragStart) override;
    // The input code of the axis the view's value names.
    uint32_t Code();

private:
    bool grabMin_ = false, grabMax_ = false, grabCentre_ = false;
    float offsetX_ = 0, offsetY_ = 0;
};

// The frame's input actions, for the capture: kept by the interface's input step.
void uiSetFrameActions(const IACEvent* actions, int count);

// Registers "keymap" and "joycalib".
void uiRegisterKeymapElements();

// The mapped function's handler: flips the in-game key mapper on a press. 0.
int uiToggleIngameKeymapper(bool pressed);
// Hides the key mapper (closed when forced or when files come from plain folders).
void uiHideIngameKeymapper(bool force);
bool uiIngameKeymapperOn();
