/*
 * Turns raw device records into one queue of action codes per frame. dimainInit opens the devices
 * through dip and fills the scan-code table; dimainPoll then empties the queue and refills it in a
 * fixed order: keyboard, mouse, joysticks, head tracker. Presses and releases are found by
 * comparing new records with held flags kept in one shared state, so repeats don't reach the
 * queue. Window key messages go to a second queue in the same state, which the poll leaves alone
 * and dimainTakeWindowKeys empties. The window layer is reached through a replaceable table of
 * functions.
 */
#include "input/dimain.h"

#include "app/app.h"
#include "core/dbg.h"
#include "app/ddp.h"
#include "input/dip.h"
#include "input/ime.h"
#include "input/npclient.h"
#include "script/tutevent.h"
#include "script/tutorial.h"

#include <array>
#include <cstring>

namespace {

// ---- key tables ----

struct CodePair {
    uint16_t key;
    uint16_t iac;
};

// DirectInput scan code -> input action code.
constexpr CodePair kScanCodes[] = {
    {0x01, 1},   {0x3B, 2},   {0x3C, 3},   {0x3D, 4},   {0x3E, 5},   {0x3F, 6},   {0x40, 7},   {0x41, 8},
    {0x42, 9},   {0x43, 10},  {0x44, 11},  {0x57, 12},  {0x58, 13},  {0xB7, 14},  {0x46, 15},  {0xC5, 16},
    {0x29, 17},  {0x02, 18},  {0x03, 19},  {0x04, 20},  {0x05, 21},  {0x06, 22},  {0x07, 23},  {0x08, 24},
    {0x09, 25},  {0x0A, 26},  {0x0B, 27},  {0x0C, 28},  {0x0D, 29},  {0x0E, 30},  {0xD2, 31},  {0xC7, 32},
    {0xC9, 33},  {0x45, 34},  {0xB5, 35},  {0x37, 36},  {0x4A, 37},  {0x0F, 38},  {0x10, 39},  {0x11, 40},
    {0x12, 41},  {0x13, 42},  {0x14, 43},  {0x15, 44},  {0x16, 45},  {0x17, 46},  {0x18, 47},  {0x19, 48},
    {0x1A, 49},  {0x1B, 50},  {0x2B, 51},  {0xD3, 52},  {0xCF, 53},  {0xD1, 54},  {0x47, 55},  {0x48, 56},
    {0x49, 57},  {0x4E, 58},  {0x3A, 59},  {0x1E, 60},  {0x1F, 61},  {0x20, 62},  {0x21, 63},  {0x22, 64},
    {0x23, 65},  {0x24, 66},  {0x25, 67},  {0x26, 68},  {0x27, 69},  {0x28, 70},  {0x1C, 71},  {0x4B, 72},
    {0x4C, 73},  {0x4D, 74},  {0x2A, 75},  {0x2C, 76},  {0x2D, 77},  {0x2E, 78},  {0x2F, 79},  {0x30, 80},
    {0x31, 81},  {0x32, 82},  {0x33, 83},  {0x34, 84},  {0x35, 85},  {0x36, 86},  {0xC8, 87},  {0x4F, 88},
    {0x50, 89},  {0x51, 90},  {0x9C, 91},  {0x1D, 92},  {0x38, 93},  {0x39, 94},  {0xB8, 95},  {0x9D, 96},
    {0xCB, 97},  {0xD0, 98},  {0xCD, 99},  {0x52, 100}, {0x53, 101},
};

// Windows virtual key -> input action code.
constexpr CodePair kVirtualKeys[] = {
    {0x1B, 1},   {0x70, 2},   {0x71, 3},   {0x72, 4},   {0x73, 5},   {0x74, 6},   {0x75, 7},   {0x76, 8},
    {0x77, 9},   {0x78, 10},  {0x79, 11},  {0x7A, 12},  {0x7B, 13},  {0x91, 15},  {0x13, 16},  {0xC0, 17},
    {'1', 18},   {'2', 19},   {'3', 20},   {'4', 21},   {'5', 22},   {'6', 23},   {'7', 24},   {'8', 25},
    {'9', 26},   {'0', 27},   {0xBD, 28},  {0xBB, 29},  {0x08, 30},  {0x2D, 31},  {0x24, 32},  {0x21, 33},
    {0x90, 34},  {0x6F, 35},  {0x6A, 36},  {0x6D, 37},  {0x09, 38},  {'Q', 39},   {'W', 40},   {'E', 41},
    {'R', 42},   {'T', 43},   {'Y', 44},   {'U', 45},   {'I', 46},   {'O', 47},   {'P', 48},   {0xDB, 49},
    {0xDD, 50},  {0xDC, 51},  {0x2E, 52},  {0x23, 53},  {0x22, 54},  {0x67, 55},  {0x68, 56},  {0x69, 57},
    {0x6B, 58},  {0x14, 59},  {'A', 60},   {'S', 61},   {'D', 62},   {'F', 63},   {'G', 64},   {'H', 65},
    {'J', 66},   {'K', 67},   {'L', 68},   {0xBA, 69},  {0xDE, 70},  {0x0D, 71},  {0x64, 72},  {0x65, 73},
    {0x66, 74},  {0x10, 75},  {0xA0, 75},  {'Z', 76},   {'X', 77},   {'C', 78},   {'V', 79},   {'B', 80},
    {'N', 81},   {'M', 82},   {0xBC, 83},  {0xBE, 84},  {0xBF, 85},  {0xA1, 86},  {0x26, 87},  {0x61, 88},
    {0x62, 89},  {0x63, 90},  {0x11, 92},  {0xA2, 92},  {0x12, 93},  {0xA4, 93},  {0x20, 94},  {0xA5, 95},
    {0xA3, 96},  {0x25, 97},  {0x28, 98},  {0x27, 99},  {0x60, 100}, {0x6E, 101}, {0xDF, 105}, {0xE2, 106},
};

// Built at compile time from the pair list, so a lookup is one array index. Keys that aren't
// listed stay 0, which means no code. Several keys may share a code: 0x10 and 0xA0 both give 75.
constexpr std::array<uint16_t, 256> kVirtualKeyTable = [] {
    std::array<uint16_t, 256> t{};
    for (const CodePair& p : kVirtualKeys)
        t[p.key] = p.iac;
    return t;
}();

// Windows reports this key in place of the real one when an input method has handled the key
// press.
constexpr uint32_t VK_PROCESSKEY = 229;

// ---- state ----

struct InputState {
    bool ready = false; // queue and scan-code table exist
    IACEvent queue[DIMAIN_QUEUE_SIZE];
    int queueCount = 0;
    uint16_t scanTable[256];
    bool keyHeld[256];
    bool mouseHeld[4];
    bool joyHeld[DIP_MAX_JOYSTICKS][32];
    // Last values that reached the queue, already flipped or rescaled by joystickRecord, so they
    // compare with the reported value and not with the raw one.
    int32_t lastAxis[DIP_MAX_JOYSTICKS][8];
    int32_t lastHat[DIP_MAX_JOYSTICKS][2];
    int32_t lastWheel = 0;
    WindowKeyEvent windowKeys[DIMAIN_WINDOW_KEYS];
    int windowKeyCount = 0;
    uint32_t pollSerial = 0;
};
InputState g;

const char* const kAxisNames[8] = {"X", "Y", "Z", "RX", "RY", "RZ", "Slider 1", "Slider 2"};

// The axis and hat seeds are 1, not 0, so that an axis whose first record is 0 differs from the
// seed and gets reported. For a hat, 1 is no direction, so the first real direction isn't preceded
// by a release of one that was never pressed.
void resetHeldState()
{
    memset(g.keyHeld, 0, sizeof g.keyHeld);
    memset(g.mouseHeld, 0, sizeof g.mouseHeld);
    memset(g.joyHeld, 0, sizeof g.joyHeld);
    for (auto& joystick : g.lastAxis)
        for (int32_t& v : joystick)
            v = 1;
    for (auto& joystick : g.lastHat)
        for (int32_t& v : joystick)
            v = 1;
    g.lastWheel = 0;
}

// Press or release through a held flag; repeats are dropped.
void pressOrRelease(bool& held, bool down, uint32_t iac)
{
    // A key without an action code still updates its flag here, although dimainQueueIAC refuses
    // code 0; dimainKeyHeld therefore works for such keys too.
    if (down == held)
        return;
    held = down;
    dimainQueueIAC(iac, 1, down ? 1 : 0);
}

// Drains the device buffer in batches of 256. A full batch may mean that more records wait, so the
// loop reads again; a shorter one, an empty one or a failed read ends it.
void readKeyboard()
{
    PlatDiObjectData records[256];
    for (;;) {
        uint32_t n = 256;
        if (!dipGetKeyboardData(records, &n) || n == 0)
            return;
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t scan = uint8_t(records[i].offset);
            // scanTable and keyHeld have 256 entries, and the narrowed scan code would alias a
            // different key for a larger offset.
            if (records[i].offset > 0xFF)
                continue;
            pressOrRelease(g.keyHeld[scan], (records[i].data & 0x80) != 0, g.scanTable[scan]);
        }
        if (n < 256)
            return;
    }
}

void joystickRecord(const PlatDiObjectData& r)
{
    // dipPollJoystick packs the slot number into the high 16 bits and leaves a signed value in the
    // low 16. The cast through int16_t restores the sign: 0x0001FFFF is slot 1 with value -1, a
    // centred hat.
    const int32_t value = int16_t(r.data & 0xFFFF);
    const int joystick = int(r.data >> 16);
    const uint32_t offset = r.offset;
    if (offset >= PLAT_DIJOFS_BUTTON0 && offset < PLAT_DIJOFS_BUTTON0 + 32) {
        if (joystick >= DIP_MAX_JOYSTICKS)
            return;
        const uint32_t button = offset - PLAT_DIJOFS_BUTTON0;
        // Joysticks are 0x01000000 apart in code space, so button 3 of joystick 1 becomes
        // IAC_JOYSTICK_BUTTON_BEGIN + 0x01000003. Axes and hats use the same spacing.
        pressOrRelease(g.joyHeld[joystick][button], (value & 0x80) != 0,
                       IAC_JOYSTICK_BUTTON_BEGIN + 0x01000000u * uint32_t(joystick) + button);
        return;
    }
    if (offset <= PLAT_DIJOFS_SLIDER1 && offset % 4 == 0) {
        const int axis = int(offset / 4);
        if (joystick >= DIP_MAX_JOYSTICKS) {
            dbgPrintf("Invalid joystick number in %s: %d", kAxisNames[axis], joystick);
            return;
        }
        int32_t reported = value;
        // Y and Z change sign. Sliders arrive as 0 to 1000, the range SetupJoystick sets, and are
        // spread over the span of the other axes in reverse: 0 gives 1000, 500 gives 0 and 1000
        // gives -1000.
        if (axis == 1 || axis == 2)
            reported = -value;
        else if (axis >= 6)
            reported = 2 * (500 - value);
        if (reported == g.lastAxis[joystick][axis])
            return;
        // Only a move that made it into the queue counts as reported.
        if (dimainQueueIAC(IAC_JOYSTICK_AXIS_BEGIN + 0x01000000u * uint32_t(joystick) + uint32_t(axis), reported, 0))
            g.lastAxis[joystick][axis] = reported;
        return;
    }
    if (offset == PLAT_DIJOFS_POV0 || offset == PLAT_DIJOFS_POV0 + 4) {
        if (joystick >= DIP_MAX_JOYSTICKS)
            return;
        const int hat = int(offset - PLAT_DIJOFS_POV0) / 4;
        // A hat acts as eight buttons, with one held at most. Going from 0 to 4500 queues a
        // release of base + 0 and a press of base + 1; centring then queues just the release of
        // base + 1. The second hat's codes start 8 higher.
        int32_t& last = g.lastHat[joystick][hat];
        if (value == last)
            return;
        const uint32_t base = IAC_JOYSTICK_POV_BEGIN + 0x01000000u * uint32_t(joystick) + 8u * uint32_t(hat);
        const int before = dimainPovToOctant(last);
        if (before >= 0)
            dimainQueueIAC(base + uint32_t(before), 1, 0);
        const int now = dimainPovToOctant(value);
        if (now >= 0)
            dimainQueueIAC(base + uint32_t(now), 1, 1);
        last = value;
    }
}

// ---- the window layer's own services ----

bool hostInputActive() { return ddpInputActive(); }
void hostSetInputActive(bool active) { ddpSetInputActive(active); }
bool hostWindowed() { return ddpIsWindowed(); }
void hostClientSize(int* width, int* height)
{
    *width = ddpGetWidth();
    *height = ddpGetHeight();
}
void hostCursor(int* x, int* y) { appGetCursorClientPos(x, y); }
PlatWindow* hostWindow() { return ddpGetWindow(); }

const DimainHost kWindowLayer = {hostInputActive, hostSetInputActive, hostWindowed,
                                 hostClientSize,  hostCursor,         hostWindow};
// Never null: dimainSetHost puts the window layer's table back when given null, so callers use it
// without a check.
const DimainHost* g_host = &kWindowLayer;

} // namespace

const DimainHost& dimainHost() { return *g_host; }
void dimainSetHost(const DimainHost* host) { g_host = host ? host : &kWindowLayer; }

bool dimainPreWindow(void*) { return true; }

int dimainInit()
{
    // The results of the three device setups are ignored on purpose of flow: a device that failed
    // stays null in dip and its reads return 0, so the others still work. Only a failing dipInit
    // stops the start and clears ready.
    g.queueCount = 0;
    g.windowKeyCount = 0;
    memset(g.scanTable, 0, sizeof g.scanTable);
    g.ready = true;
    if (!dipInit()) {
        g.ready = false;
        return 0;
    }
    dipSetupKeyboard();
    dipSetupMouse();
    dipSetupJoysticks();
    // Devices left unacquired here are picked up later, because dip's reads try to acquire a
    // device again when it reports that it isn't acquired.
    if (g_host->inputActive())
        dipAcquireAll();
    resetHeldState();
    for (const CodePair& p : kScanCodes)
        g.scanTable[p.key] = p.iac;
    dimainStartHeadTracker();
    return 1;
}

int dimainPoll(IACEvent** queue, int* count)
{
    // The queue pointer is handed out even when the poll stops early; the count stays 0 until the
    // last step, so a caller never sees a partly built frame.
    if (queue)
        *queue = g.queue;
    if (count)
        *count = 0;
    g.queueCount = 0;
    // Counted before the early returns, because an inactive poll empties the queue as well and
    // makes the previous one stale.
    ++g.pollSerial;
    if (!g.ready || !g_host->inputActive())
        return 0;

    readKeyboard();

    PlatDiMouseState mouse{};
    if (dipGetMouseState(&mouse)) {
        // In full screen, a mouse move that finds the pointer outside the client area switches
        // input off. Key events queued earlier in this poll are dropped with it.
        if ((mouse.x || mouse.y) && !g_host->windowed()) {
            int x = 0, y = 0, width = 0, height = 0;
            g_host->cursorClientPos(&x, &y);
            g_host->clientSize(&width, &height);
            if (x < 0 || x >= width || y < 0 || y >= height) {
                g_host->setInputActive(false);
                g.queueCount = 0;
                return 0;
            }
        }
        if (mouse.x)
            dimainQueueIAC(IAC_MOUSEX, mouse.x, 0);
        if (mouse.y)
            dimainQueueIAC(IAC_MOUSEY, mouse.y, 0);
        // A wheel step has no release of its own, so the previous value is remembered. With 120 in
        // one poll and 0 in the next, the first queues a wheel-up press and the second its
        // release.
        if (mouse.z)
            dimainQueueIAC(mouse.z > 0 ? IAC_MOUSE_WHEEL_UP : IAC_MOUSE_WHEEL_DOWN, 1, 1);
        if (g.lastWheel && g.lastWheel != mouse.z)
            dimainQueueIAC(g.lastWheel > 0 ? IAC_MOUSE_WHEEL_UP : IAC_MOUSE_WHEEL_DOWN, 1, 0);
        g.lastWheel = mouse.z;
        for (uint32_t b = 0; b < 4; ++b)
            pressOrRelease(g.mouseHeld[b], (mouse.buttons[b] & 0x80) != 0, IAC_MOUSE_BUTTON_BEGIN + b);
    }

    // Records of slots read before a failing one are still delivered: dropping them would
    // lose releases and leave buttons held.
    PlatDiObjectData records[256];
    // Goes in as the room in records and comes back as the number filled.
    uint32_t n = 256;
    dipPollJoystick(records, &n);
    for (uint32_t i = 0; i < n && i < 256; ++i)
        joystickRecord(records[i]);

    // Runs before the count is taken, so that whatever it queues belongs to this frame.
    npclientReadFrame();

    if (count)
        *count = g.queueCount;
    return 1;
}

// Both refusals come before the tutorial is told, so it hears of no event that was turned away.
// The return value matters to joystickRecord, which remembers an axis value only after it was
// accepted.
bool dimainQueueIAC(uint32_t iac, int32_t value, uint32_t pressed)
{
    if (iac == 0) {
        dbgPrintf("IAC was null; skipped");
        return false;
    }
    if (g.queueCount >= DIMAIN_QUEUE_SIZE) {
        dbgPrintf("Number of entries in the IAC queue has been exceeded");
        return false;
    }
    // Every event of a frame goes by here: the manager is found once, its check stays inline.
    static TutorialManager* const tutorial = TutorialManager::GetInstance();
    tutorial->PostEvent(TUT_EVENT_KEY, {iac, pressed, value});
    g.queue[g.queueCount++] = {iac, value, pressed};
    return true;
}

int dimainPovToOctant(int32_t povValue)
{
    // Only exact multiples of 4500 count as directions, for example 27000 / 4500 = 6. The centred
    // value -1 returns quietly, while other values are logged as well.
    switch (povValue) {
    case 0: return 0;
    case 4500: return 1;
    case 9000: return 2;
    case 13500: return 3;
    case 18000: return 4;
    case 22500: return 5;
    case 27000: return 6;
    case 31500: return 7;
    case -1: return -1;
    default:
        dbgPrintf("Unrecognized pov hat postion on Pov Value %d", int(povValue));
        return -1;
    }
}

// Before dimainInit has succeeded the table isn't filled, so the answer is 0.
int dimainScanCodeToIAC(uint8_t scanCode) { return g.ready ? g.scanTable[scanCode] : 0; }

uint32_t dimainVirtualKeyToIAC(uint32_t virtualKey)
{
    // A key the input method took stands for the key it was, which only the input method knows.
    if (virtualKey == VK_PROCESSKEY) {
        // Without an input method the key becomes 0, which has no code. If the input method itself
        // still answers with VK_PROCESSKEY, there is no real key to look up.
        IMEClient* ime = imeGetInstance();
        virtualKey = ime ? ime->GetRealVirtualKey() : 0;
        if (virtualKey == VK_PROCESSKEY)
            return 0;
    }
    if (virtualKey >= 256)
        return 0;
    return kVirtualKeyTable[virtualKey];
}

bool dimainQueueWindowKey(uint32_t virtualKey, uint32_t scanCode)
{
    // A key without a code is queued all the same, but false is returned so that the window
    // procedure doesn't treat the message as consumed. The character starts at 0 and is filled in
    // by dimainSetWindowKeyChar.
    if (g.windowKeyCount >= DIMAIN_WINDOW_KEYS || virtualKey == VK_PROCESSKEY)
        return false;
    uint32_t iac = dimainVirtualKeyToIAC(virtualKey);
    g.windowKeys[g.windowKeyCount++] = {0, iac, virtualKey, scanCode, 1};
    return iac != 0;
}

bool dimainQueueWindowKeyUp(uint32_t virtualKey, uint32_t scanCode)
{
    // Unlike the press, a release with VK_PROCESSKEY is accepted, and its code comes from the
    // input method's real key.
    if (g.windowKeyCount >= DIMAIN_WINDOW_KEYS)
        return false;
    uint32_t iac = dimainVirtualKeyToIAC(virtualKey);
    g.windowKeys[g.windowKeyCount++] = {0, iac, virtualKey, scanCode, 0};
    return iac != 0;
}

bool dimainSetWindowKeyChar(uint32_t character)
{
    // The character belongs to the newest entry, so there must be one. With a full queue its key
    // may have been turned away, and the last entry could be a different key, so nothing is
    // written.
    if (g.windowKeyCount < 1 || g.windowKeyCount >= DIMAIN_WINDOW_KEYS)
        return false;
    WindowKeyEvent& last = g.windowKeys[g.windowKeyCount - 1];
    if (last.iac == 0)
        return false;
    last.character = character;
    return true;
}

void dimainTakeWindowKeys(WindowKeyEvent** queue, int* count)
{
    if (queue)
        *queue = g.windowKeys;
    if (count)
        *count = g.windowKeyCount;
    // Only the count is reset. The entries stay in place for the caller until the next window key
    // overwrites the first one.
    g.windowKeyCount = 0;
}

void dimainKillJoysticks()
{
    dipReleaseJoysticks();
    dbgMessage(1, 2, "[dimainKillJoysticks]");
}

int dimainResetControllers()
{
    // On failure the held state is left as it was. On success the reset covers keyboard and mouse
    // flags too, and the fresh seeds make the axes report their positions anew.
    if (!dipInitJoysticks())
        return 0;
    dipSetupJoysticks();
    resetHeldState();
    return 1;
}

void dimainKill()
{
    // The poll and the scan-code lookup test ready, so from here on they return 0 without using
    // the devices that dipKill deletes.
    g.ready = false;
    g.queueCount = 0;
    dipKill();
    npclientReset();
    dbgMessage(1, 2, "[dimainKill]");
}

bool dimainKeyHeld(uint8_t scanCode) { return g.keyHeld[scanCode]; }
bool dimainMouseButtonHeld(int button) { return button >= 0 && button < 4 && g.mouseHeld[button]; }
uint32_t dimainPollSerial() { return g.pollSerial; }
// Changes the flag without queueing an event; a later device record with the same state then
// counts as a repeat and is dropped.
void dimainSetKeyHeld(uint8_t scanCode, bool held) { g.keyHeld[scanCode] = held; }
