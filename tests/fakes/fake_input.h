/*
 * Lets a test play the part of the input hardware through public fields. The backend lists and
 * creates devices, and each device answers from its own queue, key array and mouse state once
 * acquired. The backend tracks devices by raw pointer in live: createDevice adds one and the
 * device's destructor removes it, so the backend must outlive its devices. Devices in turn ask the
 * backend about acquire failures and joystick state on each call, so a test can change these in
 * mid-run.
 */
#pragma once
// A scripted input system for tests, fuzzing and benchmarks: a keyboard, a mouse and joysticks
// whose records, states and results the test sets. Header-only; install it with
// platInputSetBackend and remove it with platInputSetBackend(nullptr).
#include "platform/plat_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

class FakeInputBackend;

// One class serves keyboard, mouse and joystick; only the GUID and axis mask differ. The backend
// never deletes a device, so whoever called createDevice must do so.
class FakeInputDevice final : public PlatDiDevice {
public:
    FakeInputDevice(FakeInputBackend* owner, const PlatGuid& guid, uint32_t axisMask)
        : owner_(owner), guid(guid), axisMask(axisMask)
    {
    }
    ~FakeInputDevice() override;

    int32_t setDataFormat(PlatDiFormat) override { return formatResult; }
    int32_t setCooperativeLevel(PlatWindow*, uint32_t flags) override
    {
        level = flags;
        return PLAT_DI_OK;
    }
    int32_t setBufferSize(uint32_t records) override
    {
        bufferSize = records;
        return PLAT_DI_OK;
    }
    int32_t setAxisModeRelative() override { return PLAT_DI_OK; }
    int32_t setRange(uint32_t offset, int32_t minimum, int32_t maximum) override
    {
        // Ranges for absent axes are refused and not recorded, so ranges lists just the accepted
        // calls, in order.
        if (!hasAxis(offset))
            return PLAT_DIERR_NOTFOUND;
        ranges.push_back({offset, minimum, maximum});
        return PLAT_DI_OK;
    }
    int32_t setDeadZone(uint32_t offset, uint32_t) override
    {
        return hasAxis(offset) ? PLAT_DI_OK : PLAT_DIERR_NOTFOUND;
    }
    // The axis count is the number of set mask bits: 0xFF gives 8, and a keyboard or mouse,
    // created with mask 0, gives 0. The other two values are fixed.
    int32_t getCapabilities(PlatDiCaps* caps) override
    {
        *caps = {uint32_t(__builtin_popcount(axisMask)), 32, 2};
        return PLAT_DI_OK;
    }
    int32_t acquire() override;
    int32_t unacquire() override
    {
        if (!acquired)
            return PLAT_DI_NOEFFECT;
        // Queued records, keys and mouse state are kept and can be read after the next acquire.
        acquired = false;
        return PLAT_DI_OK;
    }
    int32_t poll() override;
    // On entry count is the room in out, on return the number copied. With 5 records queued and
    // room for 2, the first 2 are returned and 3 wait for the next call.
    int32_t getDeviceData(PlatDiObjectData* out, uint32_t* count) override
    {
        if (!acquired) {
            *count = 0;
            return PLAT_DIERR_NOTACQUIRED;
        }
        uint32_t n = 0;
        while (n < *count && !records.empty()) {
            out[n++] = records.front();
            records.pop_front();
        }
        *count = n;
        // The scripted result applies to one read and comes back together with the records. A read
        // while not acquired returns earlier and leaves it pending.
        int32_t r = dataResult;
        dataResult = PLAT_DI_OK;
        return r;
    }
    int32_t getDeviceState(uint32_t size, void* out) override
    {
        if (!acquired)
            return PLAT_DIERR_NOTACQUIRED;
        // The requested size alone selects the layout, so a keyboard device asked for a mouse
        // state also gets one.
        if (size == sizeof(PlatDiMouseState)) {
            memcpy(out, &mouse, sizeof mouse);
            // Movement is relative, so it is reported once and then cleared; the remaining mouse
            // fields hold until the test changes them.
            mouse.x = mouse.y = mouse.z = 0;
        } else if (size == 256) {
            memcpy(out, keys, 256);
        } else {
            return PLAT_DIERR_INVALIDPARAM;
        }
        return PLAT_DI_OK;
    }

    // Queues a record even while the device is not acquired, and without regard to bufferSize,
    // which is only noted.
    void push(uint32_t offset, uint32_t data) { records.push_back({offset, data, 0, 0, 0}); }

    FakeInputBackend* owner_;
    PlatGuid guid;
    uint32_t axisMask; // bit n: the axis at offset 4n exists
    uint32_t level = 0;
    uint32_t bufferSize = 0;
    bool acquired = false;
    int32_t formatResult = PLAT_DI_OK;
    int32_t dataResult = PLAT_DI_OK; // the result of the next read (e.g. BUFFEROVERFLOW)
    std::deque<PlatDiObjectData> records;
    PlatDiMouseState mouse{};
    uint8_t keys[256]{};
    struct Range {
        uint32_t offset;
        int32_t minimum, maximum;
    };
    std::vector<Range> ranges;

private:
    // Offsets are multiples of 4 from 0 to 28: offset 8 tests bit 2, while 6 and 32 are refused.
    bool hasAxis(uint32_t offset) const { return offset <= 28 && offset % 4 == 0 && (axisMask >> (offset / 4)) & 1; }
};

class FakeInputBackend final : public PlatInputBackend {
public:
    // present means the joystick is configured, plugged that it is connected. An unplugged one
    // drops out of enumeration and fails poll, but joyConfig and createDevice still find it.
    struct Joystick {
        bool present = false;
        PlatGuid guid{};
        std::string name;
        uint32_t axisMask = 0xFF;
        bool plugged = true;
        int32_t pollResult = PLAT_DI_OK; // while plugged
        bool createFails = false;
    };

    // The id in the last byte makes the GUID repeatable, so joystickDevice can find a device from
    // its id alone.
    static PlatGuid joystickGuid(int n)
    {
        PlatGuid g{};
        memcpy(g.bytes, "FAKEJOY", 7);
        g.bytes[15] = uint8_t(n);
        return g;
    }
    // Joystick id n (0 to 3) with a name and its axes.
    void addJoystick(int id, const std::string& name, uint32_t axisMask = 0xFF)
    {
        // Adding an id again replaces these fields but keeps its plugged, pollResult and
        // createFails settings.
        joysticks[id].present = true;
        joysticks[id].guid = joystickGuid(id);
        joysticks[id].name = name;
        joysticks[id].axisMask = axisMask;
    }

    int32_t open() override { return openResult; }
    void close() override { ++closes; }
    int32_t joyConfig(int id, PlatDiJoyConfig* out) override
    {
        if (id < 0 || id > 3 || !joysticks[id].present)
            return PLAT_DIERR_NOTFOUND;
        *out = {};
        out->instance = joysticks[id].guid;
        snprintf(out->typeName, sizeof out->typeName, "%s type", joysticks[id].name.c_str());
        return PLAT_DI_OK;
    }
    // Reports the keyboard, the mouse, then joysticks by id. One local structure is refilled for
    // each call, so a callback must copy what it wants to keep. A zero return from the callback
    // stops the listing, and the result is still PLAT_DI_OK.
    int32_t enumDevices(PlatDiEnumCallback callback, void* context) override
    {
        PlatDiDeviceInstance d{};
        d.instance = PLAT_GUID_SYSKEYBOARD;
        d.devType = PLAT_DI8DEVTYPE_KEYBOARD | (4u << 8);
        snprintf(d.instanceName, sizeof d.instanceName, "Fake Keyboard");
        snprintf(d.productName, sizeof d.productName, "Keyboard");
        if (!callback(d, context))
            return PLAT_DI_OK;
        d.instance = PLAT_GUID_SYSMOUSE;
        d.devType = PLAT_DI8DEVTYPE_MOUSE | (2u << 8);
        snprintf(d.instanceName, sizeof d.instanceName, "Fake Mouse");
        snprintf(d.productName, sizeof d.productName, "Mouse");
        if (!callback(d, context))
            return PLAT_DI_OK;
        for (const Joystick& j : joysticks) {
            if (!j.present || !j.plugged)
                continue;
            d.instance = j.guid;
            d.devType = PLAT_DI8DEVTYPE_JOYSTICK | PLAT_DIDEVTYPE_HID;
            snprintf(d.instanceName, sizeof d.instanceName, "%s", j.name.c_str());
            snprintf(d.productName, sizeof d.productName, "%s product", j.name.c_str());
            if (!callback(d, context))
                break;
        }
        return PLAT_DI_OK;
    }
    int32_t createDevice(const PlatGuid& guid, PlatDiDevice** out) override
    {
        *out = nullptr;
        uint32_t axes = 0;
        // Keyboard and mouse creation cannot be made to fail here; other GUIDs must belong to a
        // present joystick.
        if (!(guid == PLAT_GUID_SYSKEYBOARD) && !(guid == PLAT_GUID_SYSMOUSE)) {
            const Joystick* j = joystick(guid);
            if (!j || j->createFails)
                return PLAT_DIERR_DEVICENOTREG;
            axes = j->axisMask;
        }
        auto* d = new FakeInputDevice(this, guid, axes);
        // Creating the same GUID twice gives two separate devices, and device() then returns the
        // older one while it lives.
        live.push_back(d);
        *out = d;
        return PLAT_DI_OK;
    }

    Joystick* joystick(const PlatGuid& guid)
    {
        for (Joystick& j : joysticks)
            if (j.present && j.guid == guid)
                return &j;
        return nullptr;
    }
    FakeInputDevice* device(const PlatGuid& guid)
    {
        for (FakeInputDevice* d : live)
            if (d->guid == guid)
                return d;
        return nullptr;
    }
    FakeInputDevice* keyboard() { return device(PLAT_GUID_SYSKEYBOARD); }
    FakeInputDevice* mouse() { return device(PLAT_GUID_SYSMOUSE); }
    FakeInputDevice* joystickDevice(int id) { return device(joystickGuid(id)); }

    int32_t openResult = PLAT_DI_OK;
    int32_t acquireResult = PLAT_DI_OK; // a failure here answers the next acquireFailures acquires
    // A value of 2 fails two acquires and lets the third through; at 0 acquireResult is ignored.
    int acquireFailures = -1;           // -1: every one
    int closes = 0;
    Joystick joysticks[4];
    std::vector<FakeInputDevice*> live;
};

// Defined after the backend because it needs that class's full definition.
inline FakeInputDevice::~FakeInputDevice()
{
    auto& v = owner_->live;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

inline int32_t FakeInputDevice::acquire()
{
    // The scripted failure comes before the acquired check, so it also hits a device already held,
    // which stays acquired. Only negative results count as failures.
    if (owner_->acquireResult < 0 && owner_->acquireFailures != 0) {
        if (owner_->acquireFailures > 0)
            --owner_->acquireFailures;
        return owner_->acquireResult;
    }
    if (acquired)
        return PLAT_DI_NOEFFECT;
    acquired = true;
    return PLAT_DI_OK;
}

inline int32_t FakeInputDevice::poll()
{
    const FakeInputBackend::Joystick* j = owner_->joystick(guid);
    // Unplugged takes priority over not acquired. Keyboard and mouse have no joystick entry, so j
    // is null and they succeed once acquired.
    if (j && !j->plugged)
        return PLAT_DIERR_UNPLUGGED;
    if (!acquired)
        return PLAT_DIERR_NOTACQUIRED;
    return j ? j->pollResult : PLAT_DI_OK;
}
