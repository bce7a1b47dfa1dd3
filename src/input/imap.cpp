/*
 * Turns input events into calls of the handlers of game functions, as key maps direct. The maps
 * are copied into source slots, and imapCompile merges the slots into one list of bindings that
 * refer to key states and function values by index. Once a frame imapProcessIAC applies the events
 * to the key states and evaluate walks the bindings, calling a handler where something changed.
 * All of this shares the one state g. Changes of slots or handlers only raise a flag in g.flags,
 * and the work is done before the next events apply, so imapInit must come first and its function
 * rows before the handlers.
 */
#include "input/imap.h"
#include "core/dbg.h"
#include "input/controlset.h"

#include "app/ddp.h"
#include "app/look.h"
#include "app/rnmain.h"
#include "fps/fps.h"
#include "hud/pers.h"
#include "input/dip.h"
#include "input/imapname.h"
#include "input/keymaps.h"
#include "platform/plat_time.h"
#include "render/shadow.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/chat_session.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "world/sky.h"
#include "world/tod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

float imapAimScalar = 1.5f;
float imapMouseScale = 1.5f;
float imapMouseCentreX = 0.0f, imapMouseCentreY = 0.0f;

struct keymap {
    std::vector<keymapEntry> entries;
};

namespace {


// State of one control that some binding names. changed, repeat and frameRepeat last until the
// next imapProcessIAC, while pressed, value and consumed carry over from frame to frame. consumed
// is set by a held combination and mutes the single-key functions of its keys.
struct keyState {
    uint32_t code;
    ImapControlDescription d;
    int32_t pressed;
    int32_t value;
    bool changed, repeat, consumed;
    bool frameRepeat; // repeat was set at any point of this frame
};

// One value per function, shared by its bindings, so that a key that raises it and a key that
// lowers it step the same number.
struct functionValue {
    int32_t code;
    int32_t value;
};

// table maps a deflection of 0 to 1000 to its calibrated size; the sign is handled by the caller
// of the table.
struct calibrationCurve {
    uint32_t code;
    int type;
    int count;
    float values[4];
    int32_t table[1001];
};

// A key map entry with its lookups done. The links are indexes, not pointers, because the vectors
// may move their elements; -1 means none. They hold until the next imapCompile, which builds every
// entry anew.
struct compiledKeymap {
    keymapEntry e;
    int32_t value = 0;
    int32_t active = 0;
    uint32_t timestamp = 0;
    double carry = 0; // part of a per-second step not yet delivered
    ImapHandler handler = nullptr;
    int valueIndex = -1; // function value
    int curveIndex = -1;
    int keyIndex[4] = {-1, -1, -1, -1};
    int32_t valueKind = 0, axisKind = 0;
    bool forceCall = false;
};

struct functionHandler {
    int32_t code;
    int32_t valueKind;
    bool temporary;
    ImapHandler handler;
};

struct ImapState {
    bool initialised = false;
    uint32_t flags = 0;
    keymap* slots[IMAP_SOURCE_SLOTS] = {};
    std::vector<keyState> keys; // ordered by code
    std::vector<functionValue> values;
    std::vector<compiledKeymap> compiled; // ordered by numKeys, descending
    std::vector<calibrationCurve> curves;
    std::vector<functionHandler> handlers;
    uint8_t keyboardNow[256] = {};
    uint8_t keyboardBefore[256] = {};
    bool fastTime = false; // F12: the time of day runs 100 times faster
    // Events held over to the next frame: a button's second event of a frame waits for the next
    // one, so that the game's tick between the frames sees a tapped key held.
    std::vector<IACEvent> carried;
    // Mouse buttons the interface read: the poll it read them from gives none of them to the key
    // maps, and one it still holds stays away from them until it is released.
    uint32_t interfacePoll = 0;
    bool interfacePollSet = false;
    bool interfaceHolds[4] = {};
};
ImapState g;

int mouseButton(uint32_t iac)
{
    return iac >= IAC_MOUSE_BUTTON_BEGIN && iac < IAC_MOUSE_BUTTON_BEGIN + 4 ? int(iac - IAC_MOUSE_BUTTON_BEGIN) : -1;
}

// Whether a new event of the queue is one the interface took.
bool interfaceTook(const IACEvent& ev, bool fromInterfacePoll)
{
    const int b = mouseButton(ev.iac);
    if (b < 0)
        return false;
    // The holds stay as imapPointerToGame sampled them, so a button still down after this poll
    // remains with the interface.
    if (fromInterfacePoll)
        return true;
    if (!g.interfaceHolds[b])
        return false;
    // The release ends the hold but is itself still taken: the key maps never saw the press that
    // it belongs to.
    if (!ev.pressed)
        g.interfaceHolds[b] = false;
    return true;
}

uint32_t systemClock() { return platTimeMs(); }
uint32_t (*g_clock)() = systemClock;

bool keyOrder(const keymapEntry& a, const keymapEntry& b)
{
    if (a.functionCode != b.functionCode)
        return a.functionCode < b.functionCode;
    if (a.keymapType != b.keymapType)
        return a.keymapType < b.keymapType;
    return a.id < b.id;
}

// In an axis entry keys[1] is a set of options, not a second key: bits 0 and 1 give the range, bit
// 2 the inversion and bit 3 the joystick emulation. The range bits 3 read as -1, the negative
// half.
int axisRange(const keymapEntry& e)
{
    int r = int(e.keys[1] & 3);
    return r == 3 ? -1 : r;
}
bool axisInvert(const keymapEntry& e) { return (e.keys[1] >> 2) & 1; }
int emulateJoystick(const keymapEntry& e) { return int((e.keys[1] >> 3) & 1); }

// The binary search needs g.keys sorted by code, which ensureKey keeps up. The result is -1 for a
// control that no binding uses.
int findKey(uint32_t code)
{
    auto it = std::lower_bound(g.keys.begin(), g.keys.end(), code,
                               [](const keyState& k, uint32_t c) { return k.code < c; });
    return it != g.keys.end() && it->code == code ? int(it - g.keys.begin()) : -1;
}

void ensureKey(uint32_t code)
{
    auto it = std::lower_bound(g.keys.begin(), g.keys.end(), code,
                               [](const keyState& k, uint32_t c) { return k.code < c; });
    if (it != g.keys.end() && it->code == code)
        return;
    keyState k{};
    k.code = code;
    uint32_t c = code;
    imapControlNameCodec(1, &c, nullptr, 0, &k.d);
    // Inserting in the middle shifts the later keys, so indexes may be taken only after the last
    // ensureKey of a compile.
    g.keys.insert(it, k);
}

int findValue(int32_t code)
{
    for (size_t i = 0; i < g.values.size(); ++i)
        if (g.values[i].code == code)
            return int(i);
    return -1;
}

int findCurve(uint32_t code)
{
    for (size_t i = 0; i < g.curves.size(); ++i)
        if (g.curves[i].code == code)
            return int(i);
    return -1;
}

ImapHandler handlerOf(int32_t code)
{
    for (const functionHandler& h : g.handlers)
        if (h.code == code)
            return h.handler;
    return nullptr;
}

// An axis entry counts as one key at most, since its keys[1] holds options. Other counts are
// limited to the four places of the array.
int keyCount(const keymapEntry& e)
{
    if (e.keymapType == KEYMAP_AXIS)
        return e.numKeys > 0 ? 1 : 0;
    return std::clamp(e.numKeys, 0, 4);
}

// Rebuilds keys, values and bindings from the slots. Key states start as released and values at
// their defaults, so a key held across a compile counts as up until its next event. Handlers are
// looked up here too, which is why the rebind flag is cleared along with the recompile flag.
void imapCompile()
{
    g.compiled.clear();
    g.keys.clear();
    g.values.clear();
    g.flags &= ~(IMAP_RECOMPILE | IMAP_REBIND);
    // Key states and function values first, so the compiled entries can refer to them by index.
    for (keymap* slot : g.slots) {
        if (!slot)
            continue;
        for (const keymapEntry& e : slot->entries) {
            // Functions of axis kind 2 rest at the lower end, -1000, and the others at the middle,
            // 0. Key presses have no shared value.
            if (e.keymapType != KEYMAP_KEYPRESS && findValue(e.functionCode) < 0)
                g.values.push_back({e.functionCode, imapFunctionAxisKind(e.functionCode) == 2 ? -1000 : 0});
            for (int k = 0; k < keyCount(e); ++k)
                ensureKey(e.keys[k]);
        }
    }
    for (keymap* slot : g.slots) {
        if (!slot)
            continue;
        for (const keymapEntry& e : slot->entries) {
            if (e.numKeys <= 0)
                continue; // dropped, and hides nothing
            compiledKeymap c;
            c.e = e;
            c.handler = handlerOf(e.functionCode);
            if (e.keymapType != KEYMAP_KEYPRESS)
                c.valueIndex = findValue(e.functionCode);
            if (e.keymapType == KEYMAP_AXIS)
                c.curveIndex = findCurve(e.keys[0]);
            for (int k = 0; k < keyCount(e); ++k)
                c.keyIndex[k] = findKey(e.keys[k]);
            c.valueKind = imapFunctionValueKind(e.functionCode);
            c.axisKind = imapFunctionAxisKind(e.functionCode);
            if (c.valueIndex >= 0)
                c.value = g.values[size_t(c.valueIndex)].value;
            // Function, type and id identify a binding. Slots are walked upwards, so an entry in a
            // higher slot replaces the same one from a lower slot, even when its keys differ.
            auto same = std::find_if(g.compiled.begin(), g.compiled.end(), [&](const compiledKeymap& o) {
                return o.e.functionCode == e.functionCode && o.e.keymapType == e.keymapType && o.e.id == e.id;
            });
            if (same != g.compiled.end())
                g.compiled.erase(same);
            // The new entry goes before the first one with as many keys or fewer. Combinations
            // thus come before single keys, as evaluate needs in order to mute the single keys in
            // the same pass.
            auto at = std::find_if(g.compiled.begin(), g.compiled.end(),
                                   [&](const compiledKeymap& o) { return o.e.numKeys <= e.numKeys; });
            g.compiled.insert(at, c);
        }
    }
}

// Refreshes only the handlers. Unlike a compile it keeps held keys and function values.
void rebind()
{
    for (compiledKeymap& c : g.compiled)
        c.handler = handlerOf(c.e.functionCode);
    g.flags &= ~IMAP_REBIND;
}

// Key deltas and absolute keys run once a frame, so they see any repeat of the frame.
bool anyRepeat(const compiledKeymap& c, int n, bool wholeFrame = false)
{
    for (int k = 0; k < n; ++k)
        if (c.keyIndex[k] >= 0 &&
            (g.keys[size_t(c.keyIndex[k])].repeat || (wholeFrame && g.keys[size_t(c.keyIndex[k])].frameRepeat)))
            return true;
    return false;
}

// A key without a state counts as up, and a binding without keys is never pressed.
bool allPressed(const compiledKeymap& c, int n)
{
    for (int k = 0; k < n; ++k)
        if (c.keyIndex[k] < 0 || !g.keys[size_t(c.keyIndex[k])].pressed)
            return false;
    return n > 0;
}

// Brings the new reading of an axis into the binding and its function value. False means no call:
// axes are off, the control is no axis, or it had no event this frame.
bool imapEvaluateAxis(compiledKeymap& c, int extra[3])
{
    if (!(g.flags & IMAP_AXES_ENABLED) || c.keyIndex[0] < 0)
        return false;
    keyState& k = g.keys[size_t(c.keyIndex[0])];
    if (k.d.axisKind == 0 || k.code == 0 || !k.changed)
        return false;
    int32_t v = k.value;
    const bool relative = k.d.axisKind == IMAP_AXIS_RELATIVE;
    if (!relative) {
        // A half range spreads one half of the travel over the full scale. For range 1 a reading
        // of 750 gives 2 * (750 - 500) = 500, and 0 gives -1000. For range -1 a reading of -1000
        // gives 1000.
        int range = axisRange(c.e);
        if (range == 1)
            v = 2 * (v - 500);
        else if (range == -1)
            v = 2 * (-500 - v);
        // The curve works on the size and the sign is put back afterwards, so both directions bend
        // alike. The bounds keep the index inside the table.
        if (c.curveIndex >= 0 && c.axisKind == 1 && v >= -1000 && v <= 1000) {
            int32_t out = g.curves[size_t(c.curveIndex)].table[std::abs(v)];
            v = v < 0 ? -out : out;
        }
    }
    if (axisInvert(c.e))
        v = -v;
    // A relative control reports movement. The movement itself goes out in extra[1], and the value
    // is a running sum: 200 with a movement of 30 becomes 230. For axis kind 3 nothing is summed
    // and the value is the movement.
    if (relative) {
        extra[1] = v;
        if (c.axisKind != 3) {
            if (c.e.keys[1] & 2)
                v = -v;
            v += c.value;
        }
    }
    c.value = v;
    if (c.valueIndex >= 0)
        g.values[size_t(c.valueIndex)].value = v;
    c.active = 1;
    return true;
}

// Maps a fraction of the travel to the value scale: 0 gives -1000, 0.5 gives 0 and 0.75 gives 500.
int32_t position(float fraction) { return int32_t(fraction * 2000.0f - 1000.0f); }

void evaluate();

} // namespace

// ---- key map lists ----

keymap* keymapCreate() { return new (std::nothrow) keymap; }
void keymapFree(keymap* map) { delete map; }

// Replaces an entry with the same function, id and type, and keeps the list in keyOrder. entry
// must not be an element of map itself, because the removal moves the elements before entry is
// read again. A null map gives the memory error, so a failed keymapCreate can be passed straight
// in.
int keymapInsert(keymap* map, const keymapEntry& entry)
{
    if (!map)
        return IMAP_ERR_MEMORY;
    keymapRemove(map, entry.functionCode, entry.id, entry.keymapType);
    auto at = std::upper_bound(map->entries.begin(), map->entries.end(), entry, keyOrder);
    map->entries.insert(at, entry);
    return 0;
}

int keymapInsertNextId(keymap* map, keymapEntry entry)
{
    if (!map)
        return IMAP_ERR_MEMORY;
    // One pass finds the free id because equal functions and types lie together with ascending
    // ids. With ids 0, 1 and 3 present, a wanted 0 moves to 1, then to 2, and stays there.
    for (const keymapEntry& e : map->entries)
        if (e.functionCode == entry.functionCode && e.keymapType == entry.keymapType && e.id == entry.id)
            ++entry.id;
    return keymapInsert(map, entry);
}

int keymapFind(const keymap* map, int32_t code, int32_t id, int32_t type, keymapEntry* out)
{
    if (map)
        for (const keymapEntry& e : map->entries)
            if (e.functionCode == code && e.id == id && e.keymapType == type) {
                if (out)
                    *out = e;
                return 0;
            }
    return IMAP_ERR_NOT_FOUND;
}

void keymapRemove(keymap* map, int32_t code, int32_t id, int32_t type)
{
    if (!map)
        return;
    auto& v = map->entries;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const keymapEntry& e) {
                               return e.functionCode == code && e.id == id && e.keymapType == type;
                           }),
            v.end());
}

void keymapClear(keymap* map)
{
    if (map)
        map->entries.clear();
}

void keymapCopy(keymap* dst, const keymap* src)
{
    // Without the test for the same map, the clear below would empty the source before it is
    // copied.
    if (!dst || dst == src)
        return;
    dst->entries.clear();
    if (src)
        dst->entries = src->entries;
}

int keymapCount(const keymap* map) { return map ? int(map->entries.size()) : 0; }

const keymapEntry* keymapAt(const keymap* map, int index)
{
    // The pointer holds only until the map is next changed or freed.
    return map && index >= 0 && index < int(map->entries.size()) ? &map->entries[size_t(index)] : nullptr;
}

// ---- module ----

void imapInit()
{
    // Starting from the cleared state makes a second call a fresh start; slots, handlers and
    // curves set earlier are lost.
    imapKill();
    imapLoadPresets();
    g.initialised = true;
    g.handlers.clear();
    // The rows must exist before the installs below, since imapSetPermanentFunctionHandler fills
    // existing rows and adds none. A row with code 0 ends the table.
    for (const ImapFunctionRow* r = imapFunctionTable; r->code; ++r)
        g.handlers.push_back({r->code, r->valueKind, true, nullptr});
    imapSetPermanentFunctionHandler(IMAP_CENTER_AXIS, [](int, int, const int*) {
        imapCenterAxis(IAC_MOUSEX);
        imapCenterAxis(IAC_MOUSEY);
        imapCenterAxis(IAC_MOUSEZ);
    });
    imapSetPermanentFunctionHandler(IMAP_MOM_TAKE_SCREEN_SHOT, [](int value, int, const int*) {
        if (value == 1)
            ddpRequestScreenshot();
    });
    imapSetPermanentFunctionHandler(IMAP_MOM_SHOW_GUI_CURSOR,
                                    [](int value, int, const int*) { uiSetTemporaryCursor(value == 1); });
    imapSetPermanentFunctionHandler(IMAP_CONTINUE_TUTORIAL, [](int value, int code, const int*) {
        TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {uint32_t(code), int32_t(value)});
    });
    persHUDInstallHandlers();
    lookInstallHandlers();
    fpFPSInstallHandlers();
}

// Frees the slots and empties the lists. The clock, the fast time switch, the keyboard snapshots
// and the marks of the interface's mouse buttons stay as they are.
void imapKill()
{
    for (keymap*& slot : g.slots) {
        keymapFree(slot);
        slot = nullptr;
    }
    g.handlers.clear();
    g.curves.clear();
    g.compiled.clear();
    g.keys.clear();
    g.values.clear();
    g.carried.clear();
    g.flags = 0;
    g.initialised = false;
}

// Copies map into the slot, so the caller keeps its own; a null map empties the slot. The change
// takes effect at the next compile, not at once.
int imapSetSourceSlot(const keymap* map, int slot)
{
    // Negative slots are refused like those above 9.
    if (slot < 0 || slot >= IMAP_SOURCE_SLOTS)
        return IMAP_ERR_SLOT;
    if (!g.slots[slot] && !(g.slots[slot] = keymapCreate()))
        return IMAP_ERR_MEMORY;
    if (map)
        keymapCopy(g.slots[slot], map);
    else
        keymapClear(g.slots[slot]);
    g.flags |= IMAP_RECOMPILE;
    return 0;
}

// One frame of input: pending compile or rebind first, so that the events find the current keys,
// then the events, then one evaluation. With a null queue the held-over events still apply and
// held keys still drive their functions.
void imapProcessIAC(const IACEvent* queue, int count)
{
    if (g.flags & IMAP_RECOMPILE)
        imapCompile();
    if (g.flags & IMAP_REBIND)
        rebind();
    for (keyState& k : g.keys)
        k.changed = k.repeat = k.frameRepeat = false;
    // Events apply in arrival order, the last frame's held-over ones first. A button's second
    // change within the frame ends the frame's events: it and all after it wait for the next
    // frame, so a tap gives 1 in this frame and 0 in the next (the game's tick between them
    // sees the key down, however slow the frame that read both) and a release then press leaves
    // the key held. Auto-repeats of a held key are repeats of this frame; an axis keeps its last
    // value.
    std::vector<IACEvent> events;
    events.swap(g.carried);
    // The flag is needed beside the number because any serial may be a real one. It is used up
    // here, so the mark covers a single call.
    const bool fromInterfacePoll = g.interfacePollSet && g.interfacePoll == dimainPollSerial();
    g.interfacePollSet = false;
    for (int i = 0; queue && i < count; ++i)
        if (!interfaceTook(queue[i], fromInterfacePoll))
            events.push_back(queue[i]);
    for (size_t i = 0; i < events.size(); ++i) {
        const IACEvent& ev = events[i];
        int index = findKey(ev.iac);
        if (index < 0)
            continue;
        keyState* k = &g.keys[size_t(index)];
        const bool enabled = k->d.isAxis ? (g.flags & IMAP_AXES_ENABLED) : (g.flags & IMAP_KEYS_ENABLED);
        if (!enabled)
            continue;
        // Example for a key that is up at the start of the frame: press, release, press in one
        // queue. The press applies, the release differs from the state just set and is held over
        // with the rest. The next frame applies the release and holds over the last press, which
        // lands in the frame after.
        if (k->changed && !k->d.isAxis && (k->pressed != 0) != (ev.pressed != 0)) {
            // Bounded like the poll's own queue: a flood keeps its newest events.
            const size_t from = std::max(i, events.size() - std::min(events.size(), size_t(DIMAIN_QUEUE_SIZE)));
            g.carried.assign(events.begin() + std::ptrdiff_t(from), events.end());
            break;
        }
        // Must be worked out before pressed is overwritten: a press of a key that is already down
        // is a repeat.
        k->repeat = k->pressed && ev.pressed;
        k->frameRepeat |= k->repeat;
        k->value = ev.value;
        k->pressed = int32_t(ev.pressed);
        k->changed = true;
    }
    imapEvaluateFunctions();
}

// The marks of changed keys are not cleared here but in imapProcessIAC, so a further call in the
// same frame sees the same changes again.
void imapEvaluateFunctions() { evaluate(); }

namespace {

// The setting VY7_INPUT_TRACE=1 logs every change of a key-driven function that game code
// handles (whole-program tests of the key maps).
bool inputTrace()
{
    // Read once, at the first use; later changes of the environment have no effect.
    static const bool on = [] {
        const char* v = std::getenv("VY7_INPUT_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

// Walks the bindings from most keys to fewest. Each case works out the new value and whether the
// handler is due; then the combination rule, the limits and the call follow for all types alike.
void evaluate()
{
    const uint32_t now = g_clock();
    for (compiledKeymap& c : g.compiled) {
        int extra[3] = {0, 0, 0};
        bool change = false;
        const int n = keyCount(c.e);
        // Taken before a repeat clears active, so that an absolute key still notices its release
        // in a frame that also held a repeat.
        const int wasActive = c.active;
        switch (c.e.keymapType) {
        case KEYMAP_KEYPRESS:
            if (!(g.flags & IMAP_KEYS_ENABLED))
                break;
            // Clearing active makes a held key look newly pressed, so each repeat calls the
            // handler with 1 again without a 0 between.
            if (anyRepeat(c, n))
                c.active = 0;
            {
                bool all = allPressed(c, n);
                if ((!c.active && all) || (c.active && !all)) {
                    c.active = !c.active;
                    c.value = c.active;
                    change = true;
                }
            }
            break;
        case KEYMAP_AXIS:
            if (c.keyIndex[0] >= 0)
                extra[0] = g.keys[size_t(c.keyIndex[0])].d.axisKind;
            extra[2] = emulateJoystick(c.e);
            change = imapEvaluateAxis(c, extra);
            break;
        case KEYMAP_KEYDELTA: {
            if ((g.flags & (IMAP_KEYS_ENABLED | IMAP_AXES_ENABLED)) != (IMAP_KEYS_ENABLED | IMAP_AXES_ENABLED))
                break;
            extra[0] = 1;
            if (anyRepeat(c, n, true))
                c.active = 0;
            if (!allPressed(c, n)) {
                c.active = 0;
                break;
            }
            int32_t* fv = c.valueIndex >= 0 ? &g.values[size_t(c.valueIndex)].value : &c.value;
            // The step is rate times the full width of 2000: a rate of 0.25 moves the value by 500
            // once per press, and a value of 800 stops at 1000. A repeat cleared active above and
            // so counts as another press.
            if (c.e.deltaType == IMAP_DELTA_PER_PRESS) {
                if (!c.active) {
                    // Within the axis's range, as the per-second steps: pressed on past an end,
                    // the first press back moves it.
                    *fv = std::clamp(*fv + int32_t(c.e.rate * 2.0f * 1000.0f), -1000, 1000);
                    c.active = 1;
                    c.value = *fv;
                    change = true;
                }
            } else if (c.e.deltaType == IMAP_DELTA_PER_SECOND) {
                // The first frame of a press only sets the stamp, so its step is 0 and time before
                // the press does not count.
                if (!c.active) {
                    c.timestamp = now;
                    c.carry = 0;
                }
                // The stamp moves on every frame, so the value moves at the stated rate.
                double total = c.carry + double(uint32_t(now - c.timestamp)) * double(c.e.rate) * 2.0;
                // Only whole units are delivered and the rest is carried, or slow rates would
                // never move at high frame rates. With a rate of 0.05 and frames of 16 ms the
                // total is 1.6, giving 1 and carrying 0.6; the next total of 2.2 gives 2. The
                // unsigned difference stays right when the clock wraps.
                int32_t step = int32_t(std::clamp(std::trunc(total), -4000.0, 4000.0));
                c.carry = total - double(step);
                c.timestamp = now;
                *fv = std::clamp(*fv + step, -1000, 1000);
                c.active = 1;
                c.value = *fv;
                change = true;
            } else {
                c.value = *fv;
                change = true;
            }
            break;
        }
        case KEYMAP_KEYABSOLUTE: {
            if ((g.flags & (IMAP_KEYS_ENABLED | IMAP_AXES_ENABLED)) != (IMAP_KEYS_ENABLED | IMAP_AXES_ENABLED))
                break;
            extra[0] = 1;
            if (anyRepeat(c, n, true))
                c.active = 0;
            int32_t* fv = c.valueIndex >= 0 ? &g.values[size_t(c.valueIndex)].value : &c.value;
            // Set anew on each frame while the keys are held, so the held position wins over what
            // another binding wrote earlier, and the handler is called every frame.
            if (allPressed(c, n)) {
                c.value = *fv = position(c.e.percent);
                c.active = 1;
                change = true;
            } else {
                // Without bit 0 of onrelease the value stays where the key put it.
                if ((c.e.onrelease & 1) && wasActive) {
                    c.value = *fv = position(c.e.releasePercent);
                    change = true;
                }
                c.active = 0;
            }
            break;
        }
        default:
            break;
        }
        if (change && c.e.keymapType != KEYMAP_AXIS) {
            // A muted single key has already updated its active and value; only the call is
            // dropped. Functions of two or more keys are not muted by larger combinations.
            if (n == 1) {
                if (c.keyIndex[0] >= 0 && g.keys[size_t(c.keyIndex[0])].consumed)
                    change = false;
            } else if (n >= 2) {
                for (int k = 0; k < n; ++k) {
                    if (c.keyIndex[k] < 0)
                        continue;
                    keyState& ks = g.keys[size_t(c.keyIndex[k])];
                    // While the combination is active it keeps its keys from the single-key
                    // functions; the change that ends it gives them back.
                    ks.consumed = c.active != 0;
                    // A key still held when the combination ends is marked as repeated. Its
                    // single-key function comes later in the list, sees the repeat in this same
                    // pass and starts: with two keys held and one released, the function of the
                    // other is called with 1.
                    if (!c.active && ks.pressed)
                        ks.repeat = ks.frameRepeat = true;
                }
            }
        }
        // Relative sums are written without limits, so both copies are cut here: 990 with a
        // movement of 30 gives 1020 and is kept as 1000.
        if (c.valueIndex >= 0)
            g.values[size_t(c.valueIndex)].value = std::clamp(g.values[size_t(c.valueIndex)].value, -1000, 1000);
        c.value = std::clamp(c.value, -1000, 1000);
        // forceCall reports a value set from outside, as imapCenterAxis does, even while axes are
        // switched off.
        if (change || c.forceCall) {
            c.forceCall = false;
            if (c.handler) {
                if (change && c.e.keymapType != KEYMAP_AXIS && inputTrace())
                    dbgPrintf("Input function %s %d", imapFunctionEnglishText(c.e.functionCode), c.value);
                // extra[0] is the axis kind, 1 for delta and absolute keys; extra[1] is the
                // unlimited movement of a relative control; extra[2] is the joystick emulation
                // option.
                c.handler(c.value, c.e.functionCode, extra);
            }
        }
    }
}

} // namespace

// Sets a handler that imapClearFunctionHandlers will drop. This also turns a permanent one
// temporary, and a later clear leaves the function without a handler instead of bringing the
// former one back. Compiled bindings keep the old handler until the next rebind.
void imapSetFunctionHandler(int32_t code, ImapHandler handler)
{
    bool found = false;
    for (functionHandler& h : g.handlers)
        if (h.code == code) {
            h.handler = handler;
            h.temporary = true;
            found = true;
        }
    // A code without a table row (the simplified controls' own) still takes a handler.
    if (!found && code != 0 && g.initialised)
        g.handlers.push_back({code, 0, true, handler});
    g.flags |= IMAP_REBIND;
}

ImapHandler imapGetFunctionHandler(int32_t code)
{
    for (const functionHandler& h : g.handlers)
        if (h.code == code)
            return h.handler;
    return nullptr;
}

// Fills existing rows only; a code without a row is ignored. The handler then survives
// imapClearFunctionHandlers.
void imapSetPermanentFunctionHandler(int32_t code, ImapHandler handler)
{
    for (functionHandler& h : g.handlers)
        if (h.code == code) {
            h.handler = handler;
            h.temporary = false;
        }
    g.flags |= IMAP_REBIND;
}

void imapClearFunctionHandlers()
{
    for (functionHandler& h : g.handlers)
        if (h.temporary)
            h.handler = nullptr;
    g.flags |= IMAP_REBIND;
}

namespace {

// Lets go of the held keys the test picks, so that their functions end at once.
template <class Pick> void releaseKeys(Pick pick)
{
    // Axes are left alone because they have no release. The evaluation at the end finds the keys
    // up, so active key functions receive their 0 now and not in the next frame.
    for (keyState& k : g.keys)
        if (!k.d.isAxis && pick(k)) {
            k.pressed = 0;
            k.value = 0;
        }
    if (g.flags & IMAP_RECOMPILE)
        imapCompile();
    if (g.flags & IMAP_REBIND)
        rebind();
    imapEvaluateFunctions();
}

} // namespace

uint32_t imapEnableInput(int flag)
{
    // The release must run while the key flag is still set: evaluate skips key presses once it is
    // clear, and held functions would never get their 0.
    if (!(flag & 1))
        releaseKeys([](const keyState&) { return true; });
    g.flags = (g.flags & ~IMAP_KEYS_ENABLED) | uint32_t(flag & 1);
    return g.flags;
}

// Call when the pointer passes from the interface to the game. It notes the current poll and the
// buttons still down, which interfaceTook then keeps from the key maps.
void imapPointerToGame()
{
    g.interfacePoll = dimainPollSerial();
    g.interfacePollSet = true;
    for (int b = 0; b < 4; ++b)
        g.interfaceHolds[b] = dimainMouseButtonHeld(b);
}

void imapPointerToInterface()
{
    // The game's release of a button now goes to the interface, so the key maps let go here;
    // a button change held over to the next frame would come after the hand-over.
    std::erase_if(g.carried, [](const IACEvent& ev) { return mouseButton(ev.iac) >= 0; });
    // A mark left from an earlier hand-over to the game must not reach the next events.
    g.interfacePollSet = false;
    // Only when one is held: a second evaluation in the frame would move relative axes twice.
    const auto heldButton = [](const keyState& k) { return mouseButton(k.code) >= 0 && k.pressed; };
    if (std::any_of(g.keys.begin(), g.keys.end(), heldButton))
        releaseKeys(heldButton);
}

// Moves bit 0 of flag to the place of the axes flag. Nothing is released or evaluated here, unlike
// in imapEnableInput; delta and absolute keys need this flag as well as the key flag.
void imapEnableInputGroup2(int flag) { g.flags = (g.flags & ~IMAP_AXES_ENABLED) | (uint32_t(flag & 1) << 1); }

// Sets the value in thousandths, so 0.5 becomes 500, in every binding of the function and in the
// shared value. The handler is not called. False means that no compiled binding has this function,
// which is also the case before the first compile.
bool imapSetFunctionValue(int32_t code, float x)
{
    x = std::clamp(x, -1.0f, 1.0f);
    const int32_t v = int32_t(x * 1000.0f);
    bool matched = false;
    for (compiledKeymap& c : g.compiled)
        if (c.e.functionCode == code) {
            c.value = v;
            if (c.valueIndex >= 0)
                g.values[size_t(c.valueIndex)].value = v;
            matched = true;
        }
    return matched;
}

// Both copies must be cleared, because relative movement adds to the binding's own value. When
// called from a handler during evaluate, bindings later in the list report the 0 in the same pass
// and the others at the next evaluation.
void imapCenterAxis(uint32_t iac)
{
    for (compiledKeymap& c : g.compiled)
        if (c.e.keymapType == KEYMAP_AXIS && c.e.keys[0] == iac && c.valueIndex >= 0) {
            c.value = 0;
            g.values[size_t(c.valueIndex)].value = 0;
            c.forceCall = true;
        }
}

// Sets or replaces the curve of a control. A replaced curve keeps its index and works at once,
// while a new one reaches the bindings at the next compile, where curveIndex is looked up.
void imapAddCalibrationCurve(uint32_t iac, int type, int count, const float* values)
{
    int index = findCurve(iac);
    if (index < 0) {
        g.curves.push_back({});
        index = int(g.curves.size()) - 1;
    }
    calibrationCurve& c = g.curves[size_t(index)];
    c.code = iac;
    c.type = type;
    c.count = std::clamp(count, 0, 4);
    for (int i = 0; i < c.count; ++i)
        c.values[i] = values ? values[i] : 0.0f;
    // The straight line comes first, so other types, other counts and points that the solver below
    // skips pass through unchanged.
    for (int i = 0; i <= 1000; ++i)
        c.table[i] = i;
    if (type != 2 || count != 4 || !values)
        return;
    const double low = c.values[0], bx = c.values[1], by = c.values[2], high = c.values[3];
    const int lowI = int(low * 1000.0), highI = int(high * 1000.0);
    // x(t) and y(t): cubic Bezier from (low, 0) to (high, 1), both inner points (bx, by).
    const double a = high - low, b = 3.0 * low - 3.0 * bx, cc = 3.0 * bx - 3.0 * low;
    // Below low the result is 0 and above high it is 1000; between them the curve is solved for t
    // at each x. With low 0, both inner points (0.5, 0.25) and high 1, entry 500 gives t = 0.5 and
    // y = 0.3125, stored as 312.
    for (int i = 0; i <= 1000; ++i) {
        if (i < lowI) {
            c.table[i] = 0;
            continue;
        }
        if (i > highI) {
            c.table[i] = 1000;
            continue;
        }
        // Equal ends leave no cubic to solve, and the divisions by a below would be by zero.
        if (a == 0.0)
            continue;
        // Cardano's formula: dividing by a and shifting t by b / (3a) removes the square term,
        // leaving p and q. A positive disc means exactly one real root.
        const double d = low - i / 1000.0;
        const double p = (3.0 * a * cc - b * b) / (3.0 * a * a);
        const double q = (2.0 * b * b * b - 9.0 * a * b * cc + 27.0 * a * a * d) / (27.0 * a * a * a);
        const double disc = q * q / 4.0 + p * p * p / 27.0;
        if (disc <= 0.0)
            continue; // three real roots: left straight
        const double r = std::sqrt(disc);
        const double t = std::cbrt(-q / 2.0 + r) + std::cbrt(-q / 2.0 - r) - b / (3.0 * a);
        if (t < 0.0 || t > 1.0)
            continue;
        const double y = 3.0 * (1 - t) * (1 - t) * t * by + 3.0 * (1 - t) * t * t * by + t * t * t;
        c.table[i] = int32_t(1000.0 * y);
    }
}

void imapClearCalibrationCurves()
{
    g.curves.clear();
    g.flags |= IMAP_RECOMPILE; // compiled bindings refer to curves by index
}

// Takes a size without sign. The result is -1 when the control has no curve or the size lies
// outside 0 to 1000.
int imapCalibrationValue(uint32_t iac, int magnitude)
{
    int index = findCurve(iac);
    if (index < 0 || magnitude < 0 || magnitude > 1000)
        return -1;
    return g.curves[size_t(index)].table[magnitude];
}

// A null clock brings the system clock back.
void imapSetClock(uint32_t (*clock)()) { g_clock = clock ? clock : systemClock; }
uint32_t imapFlags() { return g.flags; }

// Handles a few keys straight from the keyboard state, apart from the key maps and their enable
// flags. The result is 0 on every path.
int imapSetTimeOfDay()
{
    // The last snapshot must be saved before the read overwrites it, since newlyDown compares the
    // two. After a failed read all keys count as up, so a key still held then counts as newly
    // pressed at the next good read.
    memcpy(g.keyboardBefore, g.keyboardNow, sizeof g.keyboardNow);
    if (!dipGetKeyboardState(256, g.keyboardNow)) {
        memset(g.keyboardNow, 0, sizeof g.keyboardNow);
        return 0;
    }
    auto newlyDown = [](int scan) { return (g.keyboardNow[scan] & 0x80) && !(g.keyboardBefore[scan] & 0x80); };
    if (newlyDown(0x43) && !uiInGame()) {
        static const int none[3] = {0, 0, 0};
        // Calls the handler directly, so this works without any binding for the function.
        if (ImapHandler h = handlerOf(IMAP_MOM_TAKE_SCREEN_SHOT))
            h(1, IMAP_MOM_TAKE_SCREEN_SHOT, none);
    }
    // The time keys work offline only.
    if (rnmainOnline)
        return 0;
    // A key the key maps bind does only what they bind it to: the sample maps put the
    // screenshot on F12 and the statistics on F11, and a screenshot must not change the clock.
    if (g.flags & IMAP_RECOMPILE)
        imapCompile();
    // findKey tells whether a map binds the key, which is true only of a compiled list; hence the
    // compile just before.
    auto timeKey = [&](int scan, uint32_t iac) { return newlyDown(scan) && findKey(iac) < 0; };
    if (timeKey(0x57, IAC_F11)) {
        skyRequestRelight();
        uint32_t now = 0;
        todGetTime(&now);
        // Adds 15 minutes and wraps at midnight: 86000 becomes 86900 and then 500, shown as 00:08.
        const uint32_t t = (now + 900) % 86400;
        todSetTime(int32_t(t));
        chatWPrintf("Time set to %02d:%02d", int(t / 3600), int(t / 60 % 60));
        ShadowMap::instance()->forceTiles = 1;
    }
    if (timeKey(0x58, IAC_F12)) {
        g.fastTime = !g.fastTime;
        todSetRate(g.fastTime ? 100.0f : 1.0f);
        chatPrintLoc("%s", uiLocString2(5, g.fastTime ? 13 : 14));
    }
    return 0;
}


