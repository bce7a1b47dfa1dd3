/*
 * Owns the input system and its devices: opens the backend, reads the joystick configurations and
 * device list, sets up keyboard, mouse and joysticks, and reads their data. One shared state holds
 * it all, and a non-null system pointer there marks the system as open, so dipInit comes before
 * the setups and dipKill ends everything. Setups configure a local device first and store it when
 * it is ready, which lets the other functions take a null pointer to mean an absent device. Reads
 * that find a device lost or unacquired try to acquire it again and return 0, leaving the data to
 * a later call. Failures are logged as text and reported by return value.
 */
#include "input/dip.h"

#include "core/dbg.h"
#include "input/dimain.h"

#include <cstdio>
#include <cstring>

namespace {

// One joystick position. The instance identifier outlives the device: releasing the device leaves
// it in place, and dipPollJoystick uses it to create the same joystick again.
struct JoystickSlot {
    PlatDiDevice* device = nullptr;
    PlatGuid instance{};
    // Unplugged results since the last successful poll or the last dipSetupJoysticks; it picks the
    // recovery step in dipPollJoystick.
    int unpluggedFailures = 0;
};

// configs, configured and slots share one index, the joystick id. devices is a separate list in
// enumeration order, matched to a configuration by instance identifier.
struct DeviceState {
    PlatInputBackend* system = nullptr; // the open input system, or null
    PlatDiDevice* keyboard = nullptr;
    PlatDiDevice* mouse = nullptr;
    PlatDiJoyConfig configs[DIP_MAX_JOYSTICKS]{};
    bool configured[DIP_MAX_JOYSTICKS]{};
    PlatDiDeviceInstance devices[DIP_MAX_DEVICES]{};
    int deviceCount = 0;
    JoystickSlot slots[DIP_MAX_JOYSTICKS];
    int joystickCount = 0;
};
DeviceState g;

// Negative results are errors. Zero and positive ones count as success, so code that must tell
// them apart compares with the exact value.
bool failed(int32_t hr) { return hr < 0; }

// Gives up access before deleting and nulls the caller's pointer, so a second call does nothing.
void release(PlatDiDevice*& d)
{
    if (d) {
        d->unacquire();
        delete d;
        d = nullptr;
    }
}

// Enumeration callback. It returns false as soon as the last entry is filled, and the check at the
// top keeps a further call from writing past the array.
bool collectDevice(const PlatDiDeviceInstance& d, void*)
{
    if (g.deviceCount >= DIP_MAX_DEVICES)
        return false;
    g.devices[g.deviceCount++] = d;
    return g.deviceCount < DIP_MAX_DEVICES;
}

// Joystick configurations, the device list and its log lines.
int readDevices()
{
    // Configurations are read before the devices are logged, because dipDeviceTypeText matches the
    // two. The function can run again for a controller reset: it overwrites the configurations,
    // refills the device list from 0 and leaves devices already set up alone.
    int answered = 0;
    for (int id = 0; id < DIP_MAX_JOYSTICKS; ++id) {
        g.configured[id] = g.system->joyConfig(id, &g.configs[id]) >= 0;
        answered += g.configured[id];
    }
    (void)answered;
    g.deviceCount = 0;
    if (failed(g.system->enumDevices(collectDevice, nullptr))) {
        dbgPrintf("Enumeration of direct input devices failed");
        return 0;
    }
    dbgPrintf("Direct Input Devices");
    for (int i = 0; i < g.deviceCount; ++i) {
        dbgPrintf("%d - Name: %s, Product: %s", i, g.devices[i].instanceName, g.devices[i].productName);
        dipDeviceTypeText(g.devices[i].devType);
    }
    // dipSetupJoysticks counts the joysticks again; until it runs there are none to report.
    g.joystickCount = 0;
    return 1;
}

// The text points into the device list, so it holds until the list is read again. An identifier
// that isn't listed gives an empty text, which is still fit for a log line.
const char* instanceName(const PlatGuid& guid)
{
    for (int i = 0; i < g.deviceCount; ++i)
        if (g.devices[i].instance == guid)
            return g.devices[i].instanceName;
    return "";
}

struct ErrorText {
    int32_t code;
    const char* text;
};
// Searched from the top by dipErrorText, and the first match wins. The entry for
// PLAT_DIERR_OTHERAPPHASPRIO speaks of an existing handle as well, since DirectInput uses one
// value for both errors.
constexpr ErrorText kErrors[] = {
    {PLAT_DIERR_INPUTLOST, "DIERR_INPUTLOST: access to the input device has been lost and must be reacquired"},
    {PLAT_DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED: the operation cannot be performed unless the device is acquired"},
    {PLAT_DIERR_INVALIDPARAM, "DIERR_INVALIDPARAM: an invalid parameter was passed or the object was not in a "
                              "state that permits the function"},
    {PLAT_DIERR_OUTOFMEMORY, "DIERR_OUTOFMEMORY: not enough memory to complete the call"},
    {PLAT_DIERR_NOINTERFACE, "DIERR_NOINTERFACE: the object does not support the interface"},
    {PLAT_DIERR_UNSUPPORTED, "DIERR_UNSUPPORTED: the function called is not supported at this time"},
    {PLAT_DIERR_GENERIC, "DIERR_GENERIC: an undetermined error occurred inside the input subsystem"},
    {PLAT_DIERR_PENDING, "DIERR_PENDING: data is not yet available"},
    {PLAT_DIERR_NOAGGREGATION, "DIERR_NOAGGREGATION: this object does not support aggregation"},
    {PLAT_DIERR_NOTFOUND, "DIERR_NOTFOUND: the requested object does not exist"},
    {PLAT_DIERR_ACQUIRED, "DIERR_ACQUIRED: the operation cannot be performed while the device is acquired"},
    {PLAT_DIERR_ALREADYINITIALIZED, "DIERR_ALREADYINITIALIZED: the object is already initialized"},
    {PLAT_DIERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED: the object has not been initialized"},
    {PLAT_DIERR_BADDRIVERVER, "DIERR_BADDRIVERVER: the device or driver is not compatible"},
    {PLAT_DIERR_OLDDIRECTINPUTVERSION, "DIERR_OLDDIRECTINPUTVERSION: the application needs a newer input system"},
    {PLAT_DIERR_BETADIRECTINPUTVERSION, "DIERR_BETADIRECTINPUTVERSION: the application was written for an "
                                        "unsupported prerelease version"},
    {PLAT_DIERR_OTHERAPPHASPRIO, "DIERR_HANDLEEXISTS: another application has a higher priority level or the "
                                 "handle already exists"},
    {PLAT_DIERR_DEVICENOTREG, "DIERR_DEVICENOTREG: the device or device instance is not registered"},
    {PLAT_DIERR_DEVICEFULL, "DIERR_DEVICEFULL: the device is full"},
    {PLAT_DIERR_MOREDATA, "DIERR_MOREDATA: not all the requested information fit into the buffer"},
    {PLAT_DIERR_NOTDOWNLOADED, "DIERR_NOTDOWNLOADED: the effect is not downloaded"},
    {PLAT_DIERR_HASEFFECTS, "DIERR_HASEFFECTS: the device cannot be reinitialized because effects are attached"},
    {PLAT_DIERR_NOTEXCLUSIVEACQUIRED, "DIERR_NOTEXCLUSIVEACQUIRED: the device is not acquired in exclusive mode"},
    {PLAT_DIERR_INCOMPLETEEFFECT, "DIERR_INCOMPLETEEFFECT: the effect could not be downloaded, parameters missing"},
    {PLAT_DIERR_NOTBUFFERED, "DIERR_NOTBUFFERED: the device is not buffered"},
    {PLAT_DIERR_EFFECTPLAYING, "DIERR_EFFECTPLAYING: the parameters were updated in memory but not downloaded"},
    {PLAT_DIERR_UNPLUGGED, "DIERR_UNPLUGGED: the device has been unplugged"},
};

// Subtypes of a mouse start at 1, so the index is the subtype minus 1.
const char* const kMouseSubtypes[] = {
    "DI8DEVTYPEMOUSE_UNKNOWN: the subtype could not be determined",
    "DI8DEVTYPEMOUSE_TRADITIONAL: a traditional mouse",
    "DI8DEVTYPEMOUSE_FINGERSTICK: a fingerstick",
    "DI8DEVTYPEMOUSE_TOUCHPAD: a touchpad",
    "DI8DEVTYPEMOUSE_TRACKBALL: a trackball",
};
// Indexed by the subtype itself, 0 to 12. The bound in dipDeviceTypeText must follow when an entry
// is added.
const char* const kKeyboardSubtypes[] = {
    "DI8DEVTYPEKEYBOARD_UNKNOWN: the subtype could not be determined",
    "DI8DEVTYPEKEYBOARD_PCXT: IBM PC/XT 83-key keyboard",
    "DI8DEVTYPEKEYBOARD_OLIVETTI: Olivetti 102-key keyboard",
    "DI8DEVTYPEKEYBOARD_PCAT: IBM PC/AT 84-key keyboard",
    "DI8DEVTYPEKEYBOARD_PCENH: IBM PC enhanced 101/102-key or Microsoft Natural keyboard",
    "DI8DEVTYPEKEYBOARD_NOKIA1050: Nokia 1050 keyboard",
    "DI8DEVTYPEKEYBOARD_NOKIA9140: Nokia 9140 keyboard",
    "DI8DEVTYPEKEYBOARD_NEC98: Japanese NEC PC98 keyboard",
    "DI8DEVTYPEKEYBOARD_NEC98LAPTOP: Japanese NEC PC98 laptop keyboard",
    "DI8DEVTYPEKEYBOARD_NEC98106: Japanese NEC PC98 106-key keyboard",
    "DI8DEVTYPEKEYBOARD_JAPAN106: Japanese 106-key keyboard",
    "DI8DEVTYPEKEYBOARD_JAPANAX: Japanese AX keyboard",
    "DI8DEVTYPEKEYBOARD_J3100: Japanese J3100 keyboard",
};

// Range then dead zone of one axis; a device without the axis is fine.
bool setAxis(PlatDiDevice* d, uint32_t offset, int32_t minimum, int32_t maximum, const char* name)
{
    // PLAT_DIERR_NOTFOUND means that the device has no such axis, which isn't a reason to reject a
    // joystick. Other errors end the setup of the whole device.
    int32_t hr = d->setRange(offset, minimum, maximum);
    if (failed(hr) && hr != PLAT_DIERR_NOTFOUND) {
        dipErrorText(hr);
        dbgPrintf("SetProperty (%s range) for joystick failed", name);
        return false;
    }
    // With a dead zone of 0 the driver flattens nothing around the centre, so small movements
    // still come through as values.
    hr = d->setDeadZone(offset, 0);
    if (failed(hr) && hr != PLAT_DIERR_NOTFOUND) {
        dipErrorText(hr);
        dbgPrintf("SetProperty (%s deadzone) for joystick failed", name);
        return false;
    }
    return true;
}

} // namespace

int dipInit()
{
    // A second call succeeds without opening or reading anything; dipInitJoysticks is the way to
    // read the joystick list again.
    if (g.system) {
        dbgPrintf("DirectInput device already initialized (0x%x)", unsigned(PLAT_DI_NOEFFECT));
        return 1;
    }
    PlatInputBackend* system = platInputBackend();
    int32_t hr = system->open();
    if (failed(hr)) {
        dipErrorText(hr);
        dbgPrintf("Could not create a DirectInput Object");
        return 0;
    }
    // Must be set before readDevices, which works through it. It is stored only after a successful
    // open, since other functions take it as proof that the system is open.
    g.system = system;
    return readDevices();
}

int dipInitJoysticks()
{
    // Reads configurations and devices again on the system that is already open. The joysticks
    // themselves are created afterwards by dipSetupJoysticks.
    if (!g.system) {
        dbgPrintf("Joystick Init failed, DirectInput object isn't initialized (0x%x)", unsigned(PLAT_DIERR_NOTINITIALIZED));
        return 0;
    }
    return readDevices();
}

int dipSetupKeyboard()
{
    if (!g.system)
        return 0;
    // The old keyboard goes before the new one is created, so a failure further down leaves no
    // keyboard at all, and reads then return 0.
    release(g.keyboard);
    PlatDiDevice* d = nullptr;
    int32_t hr = g.system->createDevice(PLAT_GUID_SYSKEYBOARD, &d);
    if (failed(hr) || !d) {
        dipErrorText(hr);
        dbgPrintf("CreateDevice for keyboard failed");
        return 0;
    }
    // The chain stops at the first step that fails, with hr holding its error and line its text.
    // Adding a step means adding a link here; the cleanup below then covers it too.
    const char* line = nullptr;
    if (failed(hr = d->setDataFormat(PlatDiFormat::Keyboard)))
        line = "SetDataFormat for keyboard failed";
    else if (failed(hr = d->setCooperativeLevel(dimainHost().window(),
                                                 PLAT_DISCL_NONEXCLUSIVE | PLAT_DISCL_FOREGROUND | PLAT_DISCL_NOWINKEY)))
        line = "SetCooperativeLevel for keyboard failed";
    else if (failed(hr = d->setBufferSize(256)))
        line = "SetProperty for keyboard failed";
    // The device isn't stored in the shared state yet and was never acquired, so deleting it is
    // the whole cleanup.
    if (line) {
        dipErrorText(hr);
        dbgPrintf("%s", line);
        delete d;
        return 0;
    }
    g.keyboard = d;
    return 1;
}

int dipSetupMouse()
{
    if (!g.system)
        return 0;
    // As with the keyboard, the old device is given up first, so a failed setup leaves no mouse.
    release(g.mouse);
    PlatDiDevice* d = nullptr;
    int32_t hr = g.system->createDevice(PLAT_GUID_SYSMOUSE, &d);
    if (failed(hr) || !d) {
        dipErrorText(hr);
        dbgPrintf("CreateDevice for mouse failed");
        return 0;
    }
    // Access depends on the window mode at this moment: shared in a window, exclusive in full
    // screen. A later change of mode takes effect when this setup runs again. Relative axis mode
    // makes the state hold movement and not position, which is how dimainPoll uses x, y and z.
    const char* line = nullptr;
    if (failed(hr = d->setDataFormat(PlatDiFormat::Mouse)))
        line = "SetDataFormat for mouse failed";
    else if (failed(hr = d->setCooperativeLevel(dimainHost().window(),
                                                 dimainHost().windowed() ? PLAT_DISCL_NONEXCLUSIVE | PLAT_DISCL_FOREGROUND
                                                                         : PLAT_DISCL_EXCLUSIVE | PLAT_DISCL_FOREGROUND)))
        line = "SetCooperativeLevel for mouse failed";
    else if (failed(hr = d->setBufferSize(64)))
        line = "SetProperty (buffer size) for mouse failed";
    else if (failed(hr = d->setAxisModeRelative()))
        line = "SetProperty (axis mode) for mouse failed";
    if (line) {
        dipErrorText(hr);
        dbgPrintf("%s", line);
        delete d;
        return 0;
    }
    g.mouse = d;
    return 1;
}

// Builds the complete device before touching the slot. If a step fails, the new device is deleted
// and the slot keeps the one it had. The identifier may be a reference to the slot's own instance
// field, as in the call from dipPollJoystick.
bool SetupJoystick(int index, const PlatGuid& instanceGuid)
{
    if (!g.system || index < 0 || index >= DIP_MAX_JOYSTICKS)
        return false;
    PlatDiDevice* d = nullptr;
    int32_t hr = g.system->createDevice(instanceGuid, &d);
    if (failed(hr) || !d) {
        dipErrorText(hr);
        dbgPrintf("CreateDevice for joystick failed");
        return false;
    }
    PlatDiCaps caps{};
    const char* line = nullptr;
    if (failed(hr = d->setDataFormat(PlatDiFormat::Joystick)))
        line = "SetDataFormat for joystick failed";
    else if (failed(hr = d->setCooperativeLevel(dimainHost().window(), PLAT_DISCL_EXCLUSIVE | PLAT_DISCL_FOREGROUND)))
        line = "SetCooperativeLevel for joystick failed";
    else if (failed(hr = d->getCapabilities(&caps)))
        line = "GetCapabilities for joystick failed";
    if (line) {
        dipErrorText(hr);
        dbgPrintf("%s", line);
        delete d;
        return false;
    }
    // A failure here is logged at most and doesn't end the setup, unlike the steps above.
    hr = d->setBufferSize(256);
    if (failed(hr) && hr != PLAT_DIERR_NOTFOUND) {
        dipErrorText(hr);
        dbgPrintf("SetProperty (buffer size) for joystick failed");
    }
    // joystickRecord relies on these ranges: it spreads the sliders' 0 to 1000 over -1000 to 1000
    // and passes the other axes on at their own scale. The values also have to fit into the signed
    // 16 bits that dipPollJoystick keeps.
    static const struct {
        uint32_t offset;
        int32_t minimum, maximum;
        const char* name;
    } kAxes[] = {
        {PLAT_DIJOFS_X, -1000, 1000, "x"},         {PLAT_DIJOFS_Y, -1000, 1000, "y"},
        {PLAT_DIJOFS_Z, -1000, 1000, "z"},         {PLAT_DIJOFS_RX, -1000, 1000, "rx"},
        {PLAT_DIJOFS_RY, -1000, 1000, "ry"},       {PLAT_DIJOFS_RZ, -1000, 1000, "rz"},
        {PLAT_DIJOFS_SLIDER0, 0, 1000, "slider 0"}, {PLAT_DIJOFS_SLIDER1, 0, 1000, "slider 1"},
    };
    // An axis the joystick lacks passes setAxis, so a simple two-axis stick gets through the whole
    // table.
    for (const auto& a : kAxes)
        if (!setAxis(d, a.offset, a.minimum, a.maximum, a.name)) {
            delete d;
            return false;
        }
    // Only now is the old device released, when its replacement is ready. Releasing doesn't clear
    // the instance field, so a reference to it is still valid on the lines below.
    release(g.slots[index].device);
    g.slots[index].device = d;
    g.slots[index].instance = instanceGuid;
    return true;
}

int dipSetupJoysticks()
{
    // A joystick keeps its configuration id as its slot, and gaps remain. With ids 0 and 2
    // configured the count becomes 2 while slot 1 is empty, so the count is no upper bound for
    // slot numbers.
    g.joystickCount = 0;
    if (!g.system)
        return 0;
    for (int id = 0; id < DIP_MAX_JOYSTICKS; ++id) {
        if (!g.configured[id])
            continue;
        // A fresh setup gives the joystick its full series of recovery attempts again.
        g.slots[id].unpluggedFailures = 0;
        if (SetupJoystick(id, g.configs[id].instance)) {
            dbgPrintf("Setup to use joystick %s", instanceName(g.configs[id].instance));
            ++g.joystickCount;
        } else {
            // One failing joystick doesn't stop the others, and the function still returns 1;
            // dipHasJoystick tells which slots have a device.
            dbgPrintf("SetupJoystick failed for %s", g.configs[id].typeName);
        }
    }
    return 1;
}

// ---- acquisition ----

int dipAcquireKeyboard()
{
    // A missing keyboard counts as success, so it doesn't make dipAcquireAll fail. Mouse and
    // joysticks follow the same rule.
    if (!g.keyboard)
        return 1;
    int32_t hr = g.keyboard->acquire();
    if (!failed(hr)) {
        dbgPrintf("Keyboard acquried");
        return 1;
    }
    // The device may still be held from before, so it is given up and acquired once more. There is
    // no third attempt; a later read that finds the device unacquired comes back here.
    if (hr == PLAT_DIERR_OTHERAPPHASPRIO) {
        dipUnacquireKeyboard();
        if (!failed(g.keyboard->acquire())) {
            dbgPrintf("Had to unacquire before acquiring - initially returned an error");
            return 1;
        }
        dbgPrintf("Second Acquire after unacquire for keyboard failed");
        return 0;
    }
    dipErrorText(hr);
    dbgPrintf("Acquire for keyboard failed");
    return 0;
}

int dipAcquireMouse()
{
    // No second attempt here, unlike the keyboard; any failure is logged and returned at once.
    if (!g.mouse)
        return 1;
    int32_t hr = g.mouse->acquire();
    if (!failed(hr)) {
        dbgPrintf("Mouse acquried");
        return 1;
    }
    dipErrorText(hr);
    dbgPrintf("Acquire for mouse failed");
    return 0;
}

int dipAcquireJoysticks(int index)
{
    // An index of -1 means all slots, any other value just that one. A failure doesn't end the
    // loop, so the remaining joysticks are still acquired, and the result is 0 if at least one
    // failed.
    int result = 1;
    for (int i = 0; i < DIP_MAX_JOYSTICKS; ++i) {
        if ((index != -1 && i != index) || !g.slots[i].device)
            continue;
        int32_t hr = g.slots[i].device->acquire();
        if (!failed(hr)) {
            dbgPrintf("Joystick %d acquried", i);
        } else {
            dipErrorText(hr);
            dbgPrintf("Acquire for joystick failed");
            result = 0;
        }
    }
    return result;
}

int dipAcquireAll()
{
    if (!g.system) {
        dbgPrintf("ERROR: No DI to acquire");
        return 0;
    }
    // The three calls are made before their results are combined. Written directly into the &&
    // expression, a failing keyboard would keep mouse and joysticks from being acquired.
    int keyboard = dipAcquireKeyboard();
    int mouse = dipAcquireMouse();
    int joysticks = dipAcquireJoysticks(-1);
    return keyboard && mouse && joysticks;
}

void dipUnacquireKeyboard()
{
    if (!g.keyboard) {
        dbgPrintf("Error: No keyboard to unaquire");
        return;
    }
    // The device stays in place and can be acquired again later. PLAT_DI_NOEFFECT is told apart
    // from PLAT_DI_OK because it means that the keyboard wasn't acquired in the first place.
    int32_t hr = g.keyboard->unacquire();
    if (hr == PLAT_DI_OK)
        dbgPrintf("Keyboard Unacquired");
    else if (hr == PLAT_DI_NOEFFECT)
        dbgPrintf("WARNING: Keyboard not Unacquired, not previously acquired");
    else
        dbgPrintf("Unacquire for keyboard failed: %d", int(hr));
}

void dipUnacquireAll()
{
    if (!g.system) {
        dbgPrintf("ERROR: No Direct Input object to unacquire");
        return;
    }
    dipUnacquireKeyboard();
    if (!g.mouse) {
        dbgPrintf("ERROR: No Mouse to Unacquire");
    } else {
        int32_t hr = g.mouse->unacquire();
        if (hr == PLAT_DI_OK)
            dbgPrintf("Mouse Unacquired");
        else if (hr == PLAT_DI_NOEFFECT)
            dbgPrintf("WARNING: Mouse not Unacquired, not previously acquired");
        else
            dbgPrintf("Unacquire for Mouse failed: %d", int(hr));
    }
    // Goes through every slot and not up to the joystick count, because occupied slots may lie
    // behind empty ones.
    for (int i = 0; i < DIP_MAX_JOYSTICKS; ++i) {
        if (!g.slots[i].device) {
            dbgPrintf("ERROR: No joystick %d to unacquire", i);
            continue;
        }
        int32_t hr = g.slots[i].device->unacquire();
        if (hr == PLAT_DI_OK)
            dbgPrintf("Joystick %d Unacquired", i);
        else if (hr == PLAT_DI_NOEFFECT)
            dbgPrintf("WARNING: Joystick %d not Unacquired, not previously acquired", i);
        else
            dbgPrintf("Unacquire for Joystick %d failed: %d", i, int(hr));
    }
}

// ---- reads ----

int dipGetKeyboardData(PlatDiObjectData* buffer, uint32_t* count)
{
    // count goes in as the room in the buffer and comes back as the number of records. It is set
    // to 0 on every failing path where it isn't null, so a caller never walks over stale records.
    if (!g.keyboard || !buffer || !count) {
        if (count)
            *count = 0;
        return 0;
    }
    int32_t hr = g.keyboard->getDeviceData(buffer, count);
    if (hr == PLAT_DI_OK)
        return 1;
    // The device buffer ran over and some records were lost, but those that were read are valid,
    // so the call counts as a success.
    if (hr == PLAT_DI_BUFFEROVERFLOW) {
        dbgPrintf("dipGetKeyboardData is continuing");
        return 1;
    }
    *count = 0;
    // Reacquiring only prepares the next call. This one returns 0, which also ends the loop in
    // readKeyboard.
    if (hr == PLAT_DIERR_NOTACQUIRED || hr == PLAT_DIERR_INPUTLOST) {
        dbgPrintf("WARNING: Keyboard state lost or not acquired, reacquiring");
        dipAcquireKeyboard();
        return 0;
    }
    dipErrorText(hr);
    dbgPrintf("GetDeviceData for keyboard failed");
    return 0;
}

int dipGetKeyboardState(uint32_t size, uint8_t* buffer)
{
    // Reads the keys as they are now and not the buffered changes. Nothing is read while input is
    // inactive, so the keyboard isn't reacquired then either. size must not exceed what buffer
    // holds.
    if (!g.keyboard || !buffer || !dimainHost().inputActive())
        return 0;
    int32_t hr = g.keyboard->getDeviceState(size, buffer);
    if (!failed(hr))
        return 1;
    if (hr == PLAT_DIERR_NOTACQUIRED || hr == PLAT_DIERR_INPUTLOST) {
        dbgPrintf("WARNING: Keyboard state lost or not acquired, reacquiring");
        dipAcquireKeyboard();
        return 0;
    }
    dipErrorText(hr);
    dbgPrintf("GetDeviceState for keyboard failed");
    return 0;
}

int dipGetMouseState(PlatDiMouseState* state)
{
    if (!g.mouse || !state)
        return 0;
    // Reading the state consumes the movement gathered since the last read, because the axes are
    // relative; a second call in the same frame would take movement away from dimainPoll.
    int32_t hr = g.mouse->getDeviceState(sizeof *state, state);
    if (!failed(hr))
        return 1;
    if (hr == PLAT_DIERR_NOTACQUIRED || hr == PLAT_DIERR_INPUTLOST) {
        dbgPrintf("WARNING: Mouse state lost or not acquired, reacquiring");
        dipAcquireMouse();
        return 0;
    }
    dipErrorText(hr);
    dbgPrintf("GetDeviceState for mouse failed");
    return 0;
}

int dipPollJoystick(PlatDiObjectData* buffer, uint32_t* count)
{
    // Collects the records of the occupied slots one after another in a single buffer. The first
    // slot that fails ends the call with 0, but count then still covers the slots read before it.
    if (!count)
        return 0;
    // A null buffer gives no room, so nothing is written and the count stays 0.
    const uint32_t room = buffer ? *count : 0;
    uint32_t total = 0;
    *count = 0;
    for (int slot = 0; slot < DIP_MAX_JOYSTICKS; ++slot) {
        JoystickSlot& s = g.slots[slot];
        if (!s.device)
            continue;
        int32_t hr = s.device->poll();
        // PLAT_DI_NOEFFECT is a good result too: DirectInput returns it for devices that don't
        // need polling.
        if (hr == PLAT_DI_OK || hr == PLAT_DI_NOEFFECT) {
            s.unpluggedFailures = 0;
            // Each slot gets the room that is left. If 256 records fit and slot 0 delivered 10,
            // slot 1 may write 246, starting at buffer + 10.
            uint32_t n = room - total;
            int32_t read = s.device->getDeviceData(buffer + total, &n);
            if (failed(read)) {
                dipErrorText(read);
                dbgPrintf("GetDeviceData for joystick failed");
                return 0;
            }
            // Keeps total from passing room, whatever number the device reports back.
            n = n <= room - total ? n : room - total;
            // The slot number replaces the high half of the value, so records from different
            // joysticks stay apart. A value of -1000 (0xFFFFFC18) from slot 2 becomes 0x0002FC18,
            // which joystickRecord takes apart again.
            for (uint32_t i = 0; i < n; ++i)
                buffer[total + i].data = (uint32_t(slot) << 16) | (buffer[total + i].data & 0xFFFF);
            total += n;
            *count = total;
            continue;
        }
        if (hr == PLAT_DIERR_UNPLUGGED) {
            // Recovery goes in steps. The first four unplugged results (c 0 to 3) only give up
            // access; a later poll that reports the device as not acquired then reaches the
            // reacquire branch below. The fifth creates the device again, and a sixth releases it
            // for good. A successful poll in between starts the series over.
            int c = s.unpluggedFailures++;
            if (c < 4) {
                dbgPrintf("Poll for joystick failed; attempting unacquire/acquire");
                s.device->unacquire();
            } else if (c == 4) {
                dbgPrintf("Poll for joystick %d failed; Kill/Setup attempted", slot);
                // The device is deleted but the slot's instance remains, which is what the new
                // setup needs. If that setup fails, the slot stays empty and later calls skip it.
                dipReleaseJoystick(slot);
                SetupJoystick(slot, s.instance);
            } else {
                dbgPrintf("Poll for joystick %d failed; joystick disabled", slot);
                // An empty slot is skipped from now on, so the joysticks behind it are read again.
                // Only a new dipSetupJoysticks brings this one back.
                dipReleaseJoystick(slot);
            }
        } else if (hr == PLAT_DIERR_NOTACQUIRED || hr == PLAT_DIERR_INPUTLOST) {
            dbgPrintf("WARNING: Joystick %d state lost or not acquired, reacquiring", slot);
            dipAcquireJoysticks(slot);
        } else {
            dipErrorText(hr);
            dbgPrintf("Poll for joystick state failed");
        }
        return 0;
    }
    return 1;
}

// ---- presence and release ----

bool dipHasKeyboard() { return g.keyboard != nullptr; }
bool dipHasMouse() { return g.mouse != nullptr; }
// The number that the last dipSetupJoysticks set up. Releasing a joystick doesn't lower it, so ask
// dipHasJoystick about a particular slot.
int dipJoystickCount() { return g.joystickCount; }
bool dipIsInitialized() { return g.system != nullptr; }
bool dipHasJoystick(int index) { return index >= 0 && index < DIP_MAX_JOYSTICKS && g.slots[index].device; }

void dipReleaseJoystick(int index)
{
    // An index out of range is ignored, and so is an empty slot, because release accepts null.
    if (index >= 0 && index < DIP_MAX_JOYSTICKS)
        release(g.slots[index].device);
}

void dipReleaseJoysticks()
{
    for (int i = 0; i < DIP_MAX_JOYSTICKS; ++i)
        dipReleaseJoystick(i);
}

void dipKill()
{
    // Without an open system there is nothing to free, so a second call is harmless.
    if (!g.system)
        return;
    // The devices go before the system that created them is closed. The reset afterwards also
    // drops configurations, device list and counts, and its null system pointer lets dipInit open
    // everything anew.
    release(g.keyboard);
    release(g.mouse);
    dipReleaseJoysticks();
    g.system->close();
    g = DeviceState{};
    dbgMessage(1, 2, "[dipKill]");
}

// ---- texts ----

int32_t dipErrorText(int32_t result)
{
    // Success isn't logged and gives 0; an error is logged and returned unchanged, even when the
    // table has no text for it.
    if (result >= 0)
        return 0;
    for (const ErrorText& e : kErrors)
        if (e.code == result) {
            dbgPrintf("%s (%x)", e.text, unsigned(result));
            return result;
        }
    dbgPrintf("%s (%x)", "Unknown error in DIP.", unsigned(result));
    return result;
}

void dipDeviceTypeText(uint32_t devType)
{
    // The low byte is the type and the next one the subtype, whose meaning depends on the type.
    // For a mouse, subtype 4 selects entry 3, the touchpad.
    uint32_t type = devType & 0xFF, subtype = (devType >> 8) & 0xFF;
    switch (type) {
    case PLAT_DI8DEVTYPE_DEVICE:
        dbgPrintf("%s (%x)", "DI8DEVTYPE_DEVICE: a device that does not fall into another category", type);
        break;
    case PLAT_DI8DEVTYPE_MOUSE:
        dbgPrintf("%s (%x)", "DI8DEVTYPE_MOUSE: a mouse or mouse-like device", type);
        // The table has no entry for subtype 0, and the subtraction would wrap around, so both
        // ends are checked.
        if (subtype >= 1 && subtype <= 5)
            dbgPrintf("%s (%x)", kMouseSubtypes[subtype - 1], subtype);
        else
            dbgPrintf("%s (%x)", "Unknown mouse subtype", subtype);
        break;
    case PLAT_DI8DEVTYPE_KEYBOARD:
        dbgPrintf("%s (%x)", "DI8DEVTYPE_KEYBOARD: a keyboard or keyboard-like device", type);
        if (subtype <= 12)
            dbgPrintf("%s (%x)", kKeyboardSubtypes[subtype], subtype);
        else
            dbgPrintf("%s (%x)", "Unknown keyboard subtype", subtype);
        break;
    default:
        dbgPrintf("%s (%x)", "Unknown device type", type);
        break;
    }
    if (devType & PLAT_DIDEVTYPE_HID)
        dbgPrintf("The device uses the Human Interface Device (HID) protocol. ");
    // Doesn't depend on devType: it names the configured joysticks that also appear in the device
    // list, comparing instance identifiers. Both lists must have been read before, as readDevices
    // does.
    for (int id = 0; id < DIP_MAX_JOYSTICKS; ++id) {
        if (!g.configured[id])
            continue;
        for (int i = 0; i < g.deviceCount; ++i)
            if (g.devices[i].instance == g.configs[id].instance) {
                dbgMessage(1, 2, "Joystick found: %s", g.devices[i].instanceName);
                break;
            }
    }
}
