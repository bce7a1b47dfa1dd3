#pragma once
// Input devices in the shape the client's device layer expects: one input system, devices made
// from instance GUIDs, buffered object records, immediate states and acquisition, with
// DirectInput's result codes.
//
// The system back end sits on SDL2: the window pump (plat_window) hands every SDL event to the
// active back end, which buffers keyboard, mouse and joystick records for acquired devices.
// The null back end has no devices at all; tests install scripted back ends of their own.
//
// Main thread only.
#include <cstddef>
#include <cstdint>

struct PlatWindow;

// Result codes, with DirectInput's values.
enum : int32_t {
    PLAT_DI_OK = 0,
    PLAT_DI_NOEFFECT = 1,       // S_FALSE: nothing to do (also "not acquired" on unacquire)
    PLAT_DI_BUFFEROVERFLOW = 1, // S_FALSE on a buffered read: records were lost
    PLAT_DI_POLLEDDEVICE = 2,
    PLAT_DIERR_NOTACQUIRED = int32_t(0x8007000Cu),
    PLAT_DIERR_INPUTLOST = int32_t(0x8007001Eu),
    PLAT_DIERR_INVALIDPARAM = int32_t(0x80070057u),
    PLAT_DIERR_OUTOFMEMORY = int32_t(0x8007000Eu),
    PLAT_DIERR_NOINTERFACE = int32_t(0x80004002u),
    PLAT_DIERR_UNSUPPORTED = int32_t(0x80004001u),
    PLAT_DIERR_GENERIC = int32_t(0x80004005u),
    PLAT_DIERR_PENDING = int32_t(0x8000000Au),
    PLAT_DIERR_NOAGGREGATION = int32_t(0x80040110u),
    PLAT_DIERR_NOTFOUND = int32_t(0x80070002u),
    PLAT_DIERR_ACQUIRED = int32_t(0x800700AAu),
    PLAT_DIERR_ALREADYINITIALIZED = int32_t(0x800704DFu),
    PLAT_DIERR_NOTINITIALIZED = int32_t(0x80070015u),
    PLAT_DIERR_BADDRIVERVER = int32_t(0x80070077u),
    PLAT_DIERR_OLDDIRECTINPUTVERSION = int32_t(0x8007047Eu),
    PLAT_DIERR_BETADIRECTINPUTVERSION = int32_t(0x80070481u),
    PLAT_DIERR_OTHERAPPHASPRIO = int32_t(0x80070005u), // E_ACCESSDENIED, also "handle exists"
    PLAT_DIERR_DEVICENOTREG = int32_t(0x80040154u),
    PLAT_DIERR_DEVICEFULL = int32_t(0x80040201u),
    PLAT_DIERR_MOREDATA = int32_t(0x80040202u),
    PLAT_DIERR_NOTDOWNLOADED = int32_t(0x80040203u),
    PLAT_DIERR_HASEFFECTS = int32_t(0x80040204u),
    PLAT_DIERR_NOTEXCLUSIVEACQUIRED = int32_t(0x80040205u),
    PLAT_DIERR_INCOMPLETEEFFECT = int32_t(0x80040206u),
    PLAT_DIERR_NOTBUFFERED = int32_t(0x80040207u),
    PLAT_DIERR_EFFECTPLAYING = int32_t(0x80040208u),
    PLAT_DIERR_UNPLUGGED = int32_t(0x80040209u),
};

// Cooperative-level flags.
enum : uint32_t {
    PLAT_DISCL_EXCLUSIVE = 0x1,
    PLAT_DISCL_NONEXCLUSIVE = 0x2,
    PLAT_DISCL_FOREGROUND = 0x4,
    PLAT_DISCL_BACKGROUND = 0x8,
    PLAT_DISCL_NOWINKEY = 0x10,
};

// Device types (low byte) and subtypes (bits 8 to 15); bit 16 marks a HID device.
enum : uint32_t {
    PLAT_DI8DEVTYPE_DEVICE = 0x11,
    PLAT_DI8DEVTYPE_MOUSE = 0x12,
    PLAT_DI8DEVTYPE_KEYBOARD = 0x13,
    PLAT_DI8DEVTYPE_JOYSTICK = 0x14,
    PLAT_DI8DEVTYPE_GAMEPAD = 0x15,
    PLAT_DIDEVTYPE_HID = 0x10000,
};

// The data formats a device can be given.
enum class PlatDiFormat { Keyboard, Mouse, Joystick };

// Joystick data offsets (the 80-byte joystick state): six axes, two sliders, four hats,
// 32 buttons of one byte each.
enum : uint32_t {
    PLAT_DIJOFS_X = 0,
    PLAT_DIJOFS_Y = 4,
    PLAT_DIJOFS_Z = 8,
    PLAT_DIJOFS_RX = 12,
    PLAT_DIJOFS_RY = 16,
    PLAT_DIJOFS_RZ = 20,
    PLAT_DIJOFS_SLIDER0 = 24,
    PLAT_DIJOFS_SLIDER1 = 28,
    PLAT_DIJOFS_POV0 = 32, // hat n at 32 + 4n, hundredths of degrees, centred 0xFFFFFFFF
    PLAT_DIJOFS_BUTTON0 = 48, // button n at 48 + n, bit 7 down
    PLAT_DIJOY_STATE_SIZE = 80,
};

struct PlatGuid {
    uint8_t bytes[16];
};
bool operator==(const PlatGuid& a, const PlatGuid& b);
// The system keyboard and mouse, with DirectInput's GUID values.
extern const PlatGuid PLAT_GUID_SYSKEYBOARD;
extern const PlatGuid PLAT_GUID_SYSMOUSE;

// One buffered record (24 bytes): the data offset (key scan code, axis, hat or button offset),
// the data, a millisecond stamp, a sequence number, and a word for the application.
struct PlatDiObjectData {
    uint32_t offset;
    uint32_t data;
    uint32_t timeStamp;
    uint32_t sequence;
    uint64_t appData;
};
static_assert(sizeof(PlatDiObjectData) == 24);

// The immediate mouse state (16 bytes): X, Y and wheel deltas since the last read (wheel 120
// a notch), buttons left, right, middle, X1 with bit 7 down.
struct PlatDiMouseState {
    int32_t x;
    int32_t y;
    int32_t z;
    uint8_t buttons[4];
};
static_assert(sizeof(PlatDiMouseState) == 16);

struct PlatDiDeviceInstance {
    PlatGuid instance;
    uint32_t devType;
    char instanceName[260];
    char productName[260];
};

// The configuration of one joystick id.
struct PlatDiJoyConfig {
    PlatGuid instance;
    char typeName[256];
};

struct PlatDiCaps {
    uint32_t axes;
    uint32_t buttons;
    uint32_t povs;
};

// One device; made by PlatInputBackend::createDevice, freed with delete.
class PlatDiDevice {
public:
    virtual ~PlatDiDevice() = default;
    virtual int32_t setDataFormat(PlatDiFormat format) = 0;
    virtual int32_t setCooperativeLevel(PlatWindow* window, uint32_t flags) = 0;
    virtual int32_t setBufferSize(uint32_t records) = 0;
    virtual int32_t setAxisModeRelative() = 0;
    // Range and dead zone of the axis at a joystick data offset; DIERR_NOTFOUND when the device
    // has no such axis.
    virtual int32_t setRange(uint32_t offset, int32_t minimum, int32_t maximum) = 0;
    virtual int32_t setDeadZone(uint32_t offset, uint32_t deadZone) = 0;
    virtual int32_t getCapabilities(PlatDiCaps* caps) = 0;
    // Acquire: OK, NOEFFECT when already acquired; unacquire: OK, NOEFFECT when not acquired.
    virtual int32_t acquire() = 0;
    virtual int32_t unacquire() = 0;
    virtual int32_t poll() = 0;
    // Moves up to *count buffered records into records and stores the number moved.
    virtual int32_t getDeviceData(PlatDiObjectData* records, uint32_t* count) = 0;
    // The immediate state: 256 key bytes, a PlatDiMouseState or the 80-byte joystick state.
    virtual int32_t getDeviceState(uint32_t size, void* out) = 0;
};

using PlatDiEnumCallback = bool (*)(const PlatDiDeviceInstance& device, void* context); // false stops

// One input system: what DirectInput's object offers.
class PlatInputBackend {
public:
    virtual ~PlatInputBackend() = default;
    // Opens and closes the system; the system back end starts SDL's joystick support.
    virtual int32_t open() = 0;
    virtual void close() = 0;
    // The configuration of joystick id 0 to 3; a failure code when the id has no joystick.
    virtual int32_t joyConfig(int id, PlatDiJoyConfig* out) = 0;
    // Every attached device in turn.
    virtual int32_t enumDevices(PlatDiEnumCallback callback, void* context) = 0;
    virtual int32_t createDevice(const PlatGuid& instance, PlatDiDevice** out) = 0;
};

// The system back end (SDL2) and the null back end (no device), both static.
PlatInputBackend* platInputSystemBackend();
PlatInputBackend* platInputNullBackend();
// The back end the client uses (the system one unless replaced); null restores the system one.
PlatInputBackend* platInputBackend();
void platInputSetBackend(PlatInputBackend* backend);

// The DirectInput keyboard scan code of an SDL scancode (0 when it has none) and the reverse.
uint8_t platInputScancodeToDik(int sdlScancode);
int platInputDikToScancode(uint8_t dik);
