/*
 * Presents the keyboard, mouse and joysticks that SDL knows as pollable devices with a state
 * snapshot and an optional queue of records. A back end lists devices and creates them; each one
 * enters itself in a shared list, and platInputHandleSdlEvent passes every SDL event to all of
 * that list. A device needs its data format set before acquire succeeds, and input is recorded
 * only while it is acquired. Readers then fetch the snapshot or drain the queue, independently of
 * each other. Nothing here takes a lock, so events and reads must not run at the same time.
 */
#include "platform/plat_input.h"

#include "platform/plat_input_local.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

const PlatGuid PLAT_GUID_SYSKEYBOARD = {
    {0x61, 0x2B, 0x1D, 0x6F, 0xA0, 0xD5, 0xCF, 0x11, 0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const PlatGuid PLAT_GUID_SYSMOUSE = {
    {0x60, 0x2B, 0x1D, 0x6F, 0xA0, 0xD5, 0xCF, 0x11, 0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

bool operator==(const PlatGuid& a, const PlatGuid& b) { return memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0; }

namespace {

// ---- scan codes ----

struct ScanPair {
    SDL_Scancode sdl;
    uint8_t dik;
};
// Pairs SDL key positions with dik codes, and serves both directions of the lookup. Code 0x2B
// appears twice, for BACKSLASH and NONUSHASH: either key reports 0x2B, and the reverse search
// returns BACKSLASH because it stands first. No entry uses code 0, which the lookups return for a
// key that isn't listed.
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
};

// Shared by the buffers of all devices, so records taken from different devices can be put in the
// order they arrived. The first stored record gets 1, and a dropped one uses up no number.
uint32_t g_sequence;

// A fixed ring of records, sized once by the buffer-size property; overflow drops the newest.
class RecordBuffer {
public:
    // Also discards what was queued. A size of 0 turns buffering off: push then ignores its input
    // and take reports that the device isn't buffered.
    void resize(uint32_t n)
    {
        records_.assign(n, PlatDiObjectData{});
        head_ = count_ = 0;
        overflow_ = false;
    }
    void clear()
    {
        head_ = count_ = 0;
        overflow_ = false;
    }
    void push(uint32_t offset, uint32_t data, uint32_t stamp)
    {
        // Besides skipping unbuffered devices, this keeps the modulo below from dividing by zero.
        if (records_.empty())
            return;
        if (count_ == records_.size()) {
            overflow_ = true;
            return;
        }
        // The write position is the oldest record plus the number held, wrapped round: with 4
        // slots, head_ 3 and count_ 2 the record goes to slot 1.
        records_[(head_ + count_) % records_.size()] = {offset, data, stamp, ++g_sequence, 0};
        ++count_;
    }
    // On entry *n is the room in out, on return the number of records moved, oldest first. With 5
    // queued and room for 3, it returns 3 and leaves 2 for the next call.
    int32_t take(PlatDiObjectData* out, uint32_t* n)
    {
        if (!n)
            return PLAT_DIERR_INVALIDPARAM;
        uint32_t moved = 0;
        while (out && moved < *n && count_ > 0) {
            out[moved++] = records_[head_];
            head_ = (head_ + 1) % records_.size();
            --count_;
        }
        *n = moved;
        if (records_.empty())
            return PLAT_DIERR_NOTBUFFERED;
        // An overflow is reported once, on the first take after it. That result still delivers
        // records, so callers must not treat it as a failure.
        bool lost = overflow_;
        overflow_ = false;
        return lost ? PLAT_DI_BUFFEROVERFLOW : PLAT_DI_OK;
    }

private:
    std::vector<PlatDiObjectData> records_;
    size_t head_ = 0, count_ = 0;
    bool overflow_ = false;
};

// ---- system back end ----

class SdlDevice : public PlatDiDevice {
public:
    SdlDevice();
    ~SdlDevice() override;
    virtual void onEvent(const SDL_Event& e) = 0;

    int32_t setCooperativeLevel(PlatWindow*, uint32_t flags) override
    {
        // The flags are only stored here; the mouse looks at them when it is acquired or released,
        // so they have to be set before acquire to take effect.
        level_ = flags;
        return PLAT_DI_OK;
    }
    int32_t setBufferSize(uint32_t records) override
    {
        // At most 1024 records are kept, however many are asked for; the request still succeeds.
        buffer_.resize(std::min<uint32_t>(records, 1024));
        return PLAT_DI_OK;
    }
    int32_t setAxisModeRelative() override { return PLAT_DI_OK; }
    int32_t setRange(uint32_t, int32_t, int32_t) override { return PLAT_DIERR_NOTFOUND; }
    int32_t setDeadZone(uint32_t, uint32_t) override { return PLAT_DIERR_NOTFOUND; }
    int32_t getCapabilities(PlatDiCaps* caps) override
    {
        if (caps)
            *caps = {};
        return PLAT_DI_OK;
    }
    int32_t acquire() override
    {
        // The format must have been accepted first. Acquiring twice is harmless and doesn't call
        // onAcquire again, so an already acquired device keeps its collected input.
        if (!format_)
            return PLAT_DIERR_INVALIDPARAM;
        if (acquired_)
            return PLAT_DI_NOEFFECT;
        acquired_ = true;
        onAcquire(true);
        return PLAT_DI_OK;
    }
    int32_t unacquire() override
    {
        if (!acquired_)
            return PLAT_DI_NOEFFECT;
        acquired_ = false;
        // Records left from this session are dropped so that they can't turn up after the next
        // acquire.
        buffer_.clear();
        onAcquire(false);
        return PLAT_DI_OK;
    }
    // Polling fetches nothing, since events are pushed in as they arrive; it just tells whether
    // the device is acquired.
    int32_t poll() override { return acquired_ ? PLAT_DI_NOEFFECT : PLAT_DIERR_NOTACQUIRED; }
    int32_t getDeviceData(PlatDiObjectData* records, uint32_t* count) override
    {
        if (!acquired_) {
            if (count)
                *count = 0;
            return PLAT_DIERR_NOTACQUIRED;
        }
        return buffer_.take(records, count);
    }

protected:
    virtual void onAcquire(bool) {}
    bool format_ = false;
    bool acquired_ = false;
    uint32_t level_ = 0;
    RecordBuffer buffer_;
};

std::vector<SdlDevice*>& liveDevices()
{
    // The list is allocated and never freed, so a device destroyed during program exit can still
    // remove itself from it.
    static std::vector<SdlDevice*>* devices = new std::vector<SdlDevice*>;
    return *devices;
}

SdlDevice::SdlDevice() { liveDevices().push_back(this); }
SdlDevice::~SdlDevice()
{
    auto& v = liveDevices();
    // Without this the next event would be sent through a dangling pointer.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

class SdlKeyboard final : public SdlDevice {
public:
    int32_t setDataFormat(PlatDiFormat f) override
    {
        if (f != PlatDiFormat::Keyboard)
            return PLAT_DIERR_INVALIDPARAM;
        format_ = true;
        return PLAT_DI_OK;
    }
    void onEvent(const SDL_Event& e) override
    {
        // Auto-repeat is left out, so holding a key gives one press record and one release record.
        if (!acquired_ || (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) || e.key.repeat)
            return;
        uint8_t dik = platInputScancodeToDik(e.key.keysym.scancode);
        if (dik) {
            buffer_.push(dik, e.type == SDL_KEYDOWN ? 0x80 : 0, e.key.timestamp);
            // A release doesn't clear the mark; only a state read or a change of acquisition does.
            // That is how a short tap survives until the next read.
            pressed_[dik] |= e.type == SDL_KEYDOWN;
        }
    }
    // Fills 256 bytes indexed by dik code, 0x80 for down. SDL's current key state supplies the
    // held keys, including those pressed before acquire, and pressed_ adds the taps. The record
    // queue isn't touched.
    int32_t getDeviceState(uint32_t size, void* out) override
    {
        if (size != 256 || !out)
            return PLAT_DIERR_INVALIDPARAM;
        if (!acquired_)
            return PLAT_DIERR_NOTACQUIRED;
        auto* keys = static_cast<uint8_t*>(out);
        memset(keys, 0, 256);
        int n = 0;
        const Uint8* state = SDL_GetKeyboardState(&n);
        // Several SDL keys may share a code, so bytes are only ever set here, never cleared: one
        // key that is up can't hide another that is down.
        for (int s = 0; state && s < n; ++s)
            if (state[s])
                if (uint8_t dik = platInputScancodeToDik(s))
                    keys[dik] = 0x80;
        // A key pressed and let go again since the last read reads as down once (as the mouse's
        // buttons do): a frame longer than the tap otherwise never sees it.
        for (int k = 0; k < 256; ++k)
            if (pressed_[k])
                keys[k] = 0x80;
        std::fill(std::begin(pressed_), std::end(pressed_), false);
        return PLAT_DI_OK;
    }

private:
    void onAcquire(bool) override { std::fill(std::begin(pressed_), std::end(pressed_), false); }
    bool pressed_[256] = {}; // pressed since the last read
};

class SdlMouse final : public SdlDevice {
public:
    int32_t setDataFormat(PlatDiFormat f) override
    {
        if (f != PlatDiFormat::Mouse)
            return PLAT_DIERR_INVALIDPARAM;
        format_ = true;
        return PLAT_DI_OK;
    }
    void onEvent(const SDL_Event& e) override
    {
        if (!acquired_)
            return;
        switch (e.type) {
        case SDL_MOUSEMOTION:
            // Motion adds up between reads, so moves of 3, 4 and -2 read as 5 however many events
            // carried them.
            state_.x += e.motion.xrel;
            state_.y += e.motion.yrel;
            break;
        case SDL_MOUSEWHEEL:
            // One wheel step counts 120, so two steps give 240. SDL reports a flipped wheel with
            // the opposite sign, and negating it restores the usual direction.
            state_.z += (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * 120;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Left, right, middle, X1: the order of the device's button bytes.
            int index = -1;
            switch (e.button.button) {
            case SDL_BUTTON_LEFT: index = 0; break;
            case SDL_BUTTON_RIGHT: index = 1; break;
            case SDL_BUTTON_MIDDLE: index = 2; break;
            case SDL_BUTTON_X1: index = 3; break;
            default: break;
            }
            if (index >= 0) {
                state_.buttons[index] = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
                pressed_[index] |= e.type == SDL_MOUSEBUTTONDOWN;
            }
            break;
        }
        default:
            break;
        }
    }
    int32_t getDeviceState(uint32_t size, void* out) override
    {
        if (size != sizeof(PlatDiMouseState) || !out)
            return PLAT_DIERR_INVALIDPARAM;
        if (!acquired_)
            return PLAT_DIERR_NOTACQUIRED;
        // The marks are applied to a copy, so state_ keeps the true button state. After a press
        // and release between two reads, the first read gives 0x80 and the second 0.
        PlatDiMouseState read = state_;
        // A press released again before this read still reads as down once: the frame's reader
        // sees the click and the release on its next read. A slow frame otherwise loses it.
        for (int i = 0; i < 4; ++i)
            if (pressed_[i])
                read.buttons[i] = 0x80;
        memcpy(out, &read, sizeof read);
        // Movement is relative to the previous read, so it starts again from zero; the buttons
        // stay as they are because they hold a state and not a sum.
        state_.x = state_.y = state_.z = 0;
        std::fill(std::begin(pressed_), std::end(pressed_), false);
        return PLAT_DI_OK;
    }

private:
    void onAcquire(bool on) override
    {
        // Both acquiring and releasing start from nothing, so movement gathered in an earlier
        // session is never delivered later.
        state_ = {};
        std::fill(std::begin(pressed_), std::end(pressed_), false);
        // An exclusive mouse (full screen) reads relative motion with the pointer held.
        if ((level_ & PLAT_DISCL_EXCLUSIVE) && SDL_WasInit(SDL_INIT_VIDEO))
            SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    }
    PlatDiMouseState state_{};
    bool pressed_[4] = {}; // pressed since the last read
};

// Builds an identifier from a six-byte tag and SDL's instance id at byte 8. The other bytes stay
// zero, so equal ids give equal identifiers under the bytewise comparison. SDL gives a stick a new
// instance id when it is plugged in again, so an old identifier doesn't match the returned stick.
PlatGuid joystickGuid(SDL_JoystickID id)
{
    PlatGuid g{};
    memcpy(g.bytes, "SDLJOY", 6);
    memcpy(g.bytes + 8, &id, sizeof id);
    return g;
}

bool joystickIdFromGuid(const PlatGuid& g, SDL_JoystickID* id)
{
    // The tag must match first; the keyboard and mouse identifiers fail here and leave *id unset.
    if (memcmp(g.bytes, "SDLJOY", 6) != 0)
        return false;
    memcpy(id, g.bytes + 8, sizeof *id);
    return true;
}

// Directions are hundredths of a degree clockwise from up, so right is 9000 and down-left 22500.
// The centre, and any combination not listed, gives 0xFFFFFFFF.
uint32_t hatToPov(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
    }
}

// Owns the opened SDL joystick and closes it on destruction. The snapshot asks SDL for the present
// values, while events only feed the record queue and the unplugged mark. Both ways use the same
// axis scaling and hat conversion, so their values agree.
class SdlJoystick final : public SdlDevice {
public:
    SdlJoystick(SDL_Joystick* j, SDL_JoystickID id) : joy_(j), id_(id)
    {
        for (auto& r : range_)
            r = {0, 65535};
    }
    ~SdlJoystick() override { SDL_JoystickClose(joy_); }

    int32_t setDataFormat(PlatDiFormat f) override
    {
        if (f != PlatDiFormat::Joystick)
            return PLAT_DIERR_INVALIDPARAM;
        format_ = true;
        return PLAT_DI_OK;
    }
    int32_t setRange(uint32_t offset, int32_t minimum, int32_t maximum) override
    {
        int axis = axisAt(offset);
        if (axis < 0)
            return PLAT_DIERR_NOTFOUND;
        // An empty or reversed range is refused and the old one stays in force.
        if (minimum >= maximum)
            return PLAT_DIERR_INVALIDPARAM;
        range_[axis] = {minimum, maximum};
        return PLAT_DI_OK;
    }
    int32_t setDeadZone(uint32_t offset, uint32_t deadZone) override
    {
        if (axisAt(offset) < 0)
            return PLAT_DIERR_NOTFOUND;
        return deadZone <= 10000 ? PLAT_DI_OK : PLAT_DIERR_INVALIDPARAM;
    }
    int32_t getCapabilities(PlatDiCaps* caps) override
    {
        if (!caps)
            return PLAT_DIERR_INVALIDPARAM;
        caps->axes = uint32_t(std::max(0, SDL_JoystickNumAxes(joy_)));
        caps->buttons = uint32_t(std::max(0, SDL_JoystickNumButtons(joy_)));
        caps->povs = uint32_t(std::max(0, SDL_JoystickNumHats(joy_)));
        return PLAT_DI_OK;
    }
    // An unplugged device says so before anything else.
    int32_t poll() override
    {
        if (gone())
            return PLAT_DIERR_UNPLUGGED;
        return SdlDevice::poll();
    }
    int32_t getDeviceData(PlatDiObjectData* records, uint32_t* count) override
    {
        if (gone()) {
            if (count)
                *count = 0;
            return PLAT_DIERR_UNPLUGGED;
        }
        return SdlDevice::getDeviceData(records, count);
    }
    int32_t getDeviceState(uint32_t size, void* out) override
    {
        if (size != PLAT_DIJOY_STATE_SIZE || !out)
            return PLAT_DIERR_INVALIDPARAM;
        if (gone())
            return PLAT_DIERR_UNPLUGGED;
        if (!acquired_)
            return PLAT_DIERR_NOTACQUIRED;
        auto* bytes = static_cast<uint8_t*>(out);
        memset(bytes, 0, PLAT_DIJOY_STATE_SIZE);
        // Each axis takes four bytes in axis order. Axes the stick lacks keep the zero from the
        // memset, whatever their range.
        for (int a = 0; a < 8 && a < SDL_JoystickNumAxes(joy_); ++a) {
            int32_t v = scale(a, SDL_JoystickGetAxis(joy_, a));
            memcpy(bytes + 4 * a, &v, 4);
        }
        for (int h = 0; h < 4; ++h) {
            // Zero would mean up, so a hat the stick doesn't have must be filled in as centred.
            uint32_t pov = h < SDL_JoystickNumHats(joy_) ? hatToPov(SDL_JoystickGetHat(joy_, h)) : 0xFFFFFFFFu;
            memcpy(bytes + PLAT_DIJOFS_POV0 + 4 * h, &pov, 4);
        }
        for (int b = 0; b < 32 && b < SDL_JoystickNumButtons(joy_); ++b)
            bytes[PLAT_DIJOFS_BUTTON0 + b] = SDL_JoystickGetButton(joy_, b) ? 0x80 : 0;
        return PLAT_DI_OK;
    }
    void onEvent(const SDL_Event& e) override
    {
        switch (e.type) {
        case SDL_JOYDEVICEREMOVED:
            // Every joystick object sees the events of all sticks, hence the id checks. Removal is
            // noted even when the device isn't acquired, so a later call reports it.
            if (e.jdevice.which == id_)
                removed_ = true;
            return;
        case SDL_JOYAXISMOTION:
            // The limit of 8 keeps scale within range_. Negative positions travel as unsigned
            // bits, so -1000 is stored as 0xFFFFFC18 and the reader must convert it back to
            // signed.
            if (acquired_ && e.jaxis.which == id_ && e.jaxis.axis < 8)
                buffer_.push(uint32_t(e.jaxis.axis) * 4, uint32_t(scale(e.jaxis.axis, e.jaxis.value)),
                             e.jaxis.timestamp);
            return;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (acquired_ && e.jbutton.which == id_ && e.jbutton.button < 32)
                buffer_.push(PLAT_DIJOFS_BUTTON0 + e.jbutton.button, e.jbutton.state ? 0x80 : 0, e.jbutton.timestamp);
            return;
        case SDL_JOYHATMOTION:
            if (acquired_ && e.jhat.which == id_ && e.jhat.hat < 4)
                buffer_.push(PLAT_DIJOFS_POV0 + 4u * e.jhat.hat, hatToPov(e.jhat.value), e.jhat.timestamp);
            return;
        default:
            return;
        }
    }

private:
    struct Range {
        int32_t minimum, maximum;
    };
    // Turns a byte offset in the state into an axis number, or -1 if there is none: offset 8 is
    // axis 2 on a stick with at least three axes, while offset 6 is refused as not a multiple of
    // 4.
    int axisAt(uint32_t offset) const
    {
        if (offset > PLAT_DIJOFS_SLIDER1 || offset % 4)
            return -1;
        int axis = int(offset / 4);
        return axis < SDL_JoystickNumAxes(joy_) ? axis : -1;
    }
    int32_t scale(int axis, Sint16 v) const
    {
        const Range& r = range_[axis];
        // Maps -32768 to the minimum and 32767 to the maximum, rounding to the nearest whole
        // number. At rest, 0 gives 32768 in the default range and 0 in a range of -1000 to 1000.
        // The sum is done in double because the product can exceed 32 bits.
        return int32_t(std::lround(r.minimum + (double(v) + 32768.0) * double(r.maximum - r.minimum) / 65535.0));
    }
    // Either sign is enough: the removal event that was handed in, or SDL's own view, which may
    // change before that event is delivered. removed_ is never reset.
    bool gone() const { return removed_ || !SDL_JoystickGetAttached(joy_); }

    SDL_Joystick* joy_;
    SDL_JoystickID id_;
    Range range_[8];
    bool removed_ = false;
};

class SdlBackend final : public PlatInputBackend {
public:
    int32_t open() override
    {
        // A repeated open does nothing, so SDL's joystick subsystem is started once per open and
        // close pair.
        if (!open_) {
            // Keyboard and mouse still work when the system has no joystick support.
            joysticks_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
            open_ = true;
        }
        return PLAT_DI_OK;
    }
    void close() override
    {
        // SDL counts subsystem starts, so the stop is made only if the start succeeded; otherwise
        // it could end one made elsewhere.
        if (open_ && joysticks_)
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        open_ = joysticks_ = false;
    }
    int32_t joyConfig(int id, PlatDiJoyConfig* out) override
    {
        if (!out || id < 0)
            return PLAT_DIERR_INVALIDPARAM;
        // Here id is a position in SDL's current list and may name another stick after a change;
        // the identifier written to out stays tied to this stick.
        if (!joysticks_ || id >= SDL_NumJoysticks())
            return PLAT_DIERR_NOTFOUND;
        SDL_JoystickID jid = SDL_JoystickGetDeviceInstanceID(id);
        if (jid < 0)
            return PLAT_DIERR_NOTFOUND;
        *out = {};
        out->instance = joystickGuid(jid);
        const char* name = SDL_JoystickNameForIndex(id);
        snprintf(out->typeName, sizeof out->typeName, "%s", name ? name : "Joystick");
        return PLAT_DI_OK;
    }
    int32_t enumDevices(PlatDiEnumCallback callback, void* context) override
    {
        if (!callback)
            return PLAT_DIERR_INVALIDPARAM;
        // One record is reused for every call, so a callback that wants to keep a device must copy
        // it. Mouse and keyboard come first and are reported without asking SDL whether they
        // exist; a false result from the callback ends the listing, which still counts as success.
        PlatDiDeviceInstance d{};
        d.instance = PLAT_GUID_SYSMOUSE;
        d.devType = PLAT_DI8DEVTYPE_MOUSE | (1u << 8);
        snprintf(d.instanceName, sizeof d.instanceName, "Mouse");
        snprintf(d.productName, sizeof d.productName, "Mouse");
        if (!callback(d, context))
            return PLAT_DI_OK;
        d.instance = PLAT_GUID_SYSKEYBOARD;
        d.devType = PLAT_DI8DEVTYPE_KEYBOARD | (4u << 8);
        snprintf(d.instanceName, sizeof d.instanceName, "Keyboard");
        snprintf(d.productName, sizeof d.productName, "Keyboard");
        if (!callback(d, context))
            return PLAT_DI_OK;
        for (int i = 0; joysticks_ && i < SDL_NumJoysticks(); ++i) {
            SDL_JoystickID jid = SDL_JoystickGetDeviceInstanceID(i);
            if (jid < 0)
                continue;
            const char* name = SDL_JoystickNameForIndex(i);
            d.instance = joystickGuid(jid);
            d.devType = PLAT_DI8DEVTYPE_JOYSTICK | (1u << 8) | PLAT_DIDEVTYPE_HID;
            snprintf(d.instanceName, sizeof d.instanceName, "%s", name ? name : "Joystick");
            snprintf(d.productName, sizeof d.productName, "%s", name ? name : "Joystick");
            if (!callback(d, context))
                break;
        }
        return PLAT_DI_OK;
    }
    // The back end keeps no ownership of the new device; it is merely listed for events until it
    // is destroyed. On any failure with a valid out, *out is null.
    int32_t createDevice(const PlatGuid& instance, PlatDiDevice** out) override
    {
        if (!out)
            return PLAT_DIERR_INVALIDPARAM;
        *out = nullptr;
        if (instance == PLAT_GUID_SYSKEYBOARD) {
            *out = new SdlKeyboard;
            return PLAT_DI_OK;
        }
        if (instance == PLAT_GUID_SYSMOUSE) {
            *out = new SdlMouse;
            return PLAT_DI_OK;
        }
        SDL_JoystickID jid;
        if (!joysticks_ || !joystickIdFromGuid(instance, &jid))
            return PLAT_DIERR_DEVICENOTREG;
        // SDL opens sticks by list position, which can shift as others come and go, so the
        // position is looked up afresh from the instance id.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) != jid)
                continue;
            SDL_Joystick* j = SDL_JoystickOpen(i);
            if (!j)
                return PLAT_DIERR_GENERIC;
            *out = new SdlJoystick(j, jid);
            return PLAT_DI_OK;
        }
        return PLAT_DIERR_DEVICENOTREG;
    }

private:
    bool open_ = false;
    bool joysticks_ = false;
};

// A back end without devices: opening and listing succeed and report nothing, so callers follow
// their usual path and simply find no input.
class NullBackend final : public PlatInputBackend {
public:
    int32_t open() override { return PLAT_DI_OK; }
    void close() override {}
    int32_t joyConfig(int, PlatDiJoyConfig*) override { return PLAT_DIERR_NOTFOUND; }
    int32_t enumDevices(PlatDiEnumCallback, void*) override { return PLAT_DI_OK; }
    int32_t createDevice(const PlatGuid&, PlatDiDevice** out) override
    {
        if (out)
            *out = nullptr;
        return PLAT_DIERR_DEVICENOTREG;
    }
};

// Null means the system back end. The pointer isn't owned, so a back end set here must outlive its
// use.
PlatInputBackend* g_backend;

} // namespace

uint8_t platInputScancodeToDik(int sdlScancode)
{
    // Built on the first call and then read only. The keyboard snapshot looks up every held key,
    // which an index does without searching the pairs each time.
    static const auto table = [] {
        std::vector<uint8_t> t(SDL_NUM_SCANCODES, 0);
        for (const ScanPair& p : kScanPairs)
            t[p.sdl] = p.dik;
        return t;
    }();
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES)
        return 0;
    return table[size_t(sdlScancode)];
}

int platInputDikToScancode(uint8_t dik)
{
    // A plain search in which the first match wins. The 0 for an unknown code equals
    // SDL_SCANCODE_UNKNOWN.
    for (const ScanPair& p : kScanPairs)
        if (p.dik == dik)
            return p.sdl;
    return 0;
}

PlatInputBackend* platInputSystemBackend()
{
    static SdlBackend backend;
    return &backend;
}

PlatInputBackend* platInputNullBackend()
{
    static NullBackend backend;
    return &backend;
}

PlatInputBackend* platInputBackend() { return g_backend ? g_backend : platInputSystemBackend(); }

// Passing null goes back to the system back end. The previous one is neither closed nor are its
// devices released; that is left to the caller.
void platInputSetBackend(PlatInputBackend* backend) { g_backend = backend; }

// The program's event loop must pass its SDL events here, or queued records, mouse movement and
// short taps are never seen. Devices are reached through the shared list, so this works whichever
// back end is selected.
void platInputHandleSdlEvent(const SDL_Event& event)
{
    // Devices only record here; none is made or released while events are handed round.
    for (SdlDevice* d : liveDevices())
        d->onEvent(event);
}
