/*
 * Charges the frame thread's time to named steps by keeping one running reference point. A mark, a
 * call's return and the frame's end each give the stretch since that point to the item on top of a
 * small stack, then change which item is on top. When the next frame starts, the per-frame figures
 * are folded into totals for steps and areas, and after the requested number of frames the report
 * is written and timing turns itself off. The measurements sit in one struct that configuring
 * wipes. Nothing here is locked, so the calls must come from a single thread.
 */
#include "app/frametiming.h"

#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "platform/plat_time.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxItems = 256;
constexpr int kMaxDepth = 32;
// The probing in itemFor wraps with kCacheSlots - 1 as a bit mask, which only works for a power of
// two.
constexpr int kCacheSlots = 1024; // a power of two, well above the steps a frame names
constexpr int kDefaultFrameCount = 600;
constexpr int kStepsLogged = 12;

// Areas, in the order the log lists ties. The first items are those of the frame loop's own
// code between steps and of names no rule knows.
const char* const kAreas[] = {"frame loop", "terrain",  "scene lists", "vehicles", "weapons",
                              "interface",  "sound",    "physics",     "effects",  "sky",
                              "vegetation", "soldiers", "input and network"};
constexpr int kAreaCount = int(sizeof kAreas / sizeof kAreas[0]);
// These are indexes into kAreas, so both lists must keep the same order and length.
enum { AREA_LOOP, AREA_TERRAIN, AREA_SCENE, AREA_VEHICLES, AREA_WEAPONS, AREA_INTERFACE, AREA_SOUND,
       AREA_PHYSICS, AREA_EFFECTS, AREA_SKY, AREA_VEGETATION, AREA_SOLDIERS, AREA_INPUT };

// Steps whose prefix would put them elsewhere.
struct Exact {
    const char* name;
    int area;
};
const Exact kExact[] = {
    {"uiUpdateSoundSlots", AREA_SOUND},       {"fxUpdateWeatherSounds", AREA_SOUND},
    {"IVCSessionFrame", AREA_SOUND},          {"trnUpdateAutoGuns", AREA_WEAPONS},
    {"gmlpCopyTerrainReceivers", AREA_TERRAIN}, {"gmlpUpdateFrameRate", AREA_LOOP},
    {"gmlpTick", AREA_INPUT},                 {"gmlpUpdateFrameClock", AREA_INPUT},
    {"camUpdateView", AREA_INTERFACE},        {"persSelectGunsight", AREA_WEAPONS},
    {"persGunsightUpdateControls", AREA_WEAPONS},
};
struct Prefix {
    const char* prefix;
    int area;
};
// The first matching prefix wins, so a longer prefix must stand before a shorter one that it
// begins with.
const Prefix kPrefixes[] = {
    {"trn", AREA_TERRAIN},     {"scn", AREA_SCENE},       {"ob", AREA_SCENE},         {"ogl", AREA_SCENE},
    {"pi", AREA_SCENE},        {"frustum", AREA_SCENE},   {"ShadowMap::", AREA_SCENE}, {"veh", AREA_VEHICLES},
    {"ml", AREA_VEHICLES},     {"weap", AREA_WEAPONS},    {"ui", AREA_INTERFACE},     {"pers", AREA_INTERFACE},
    {"map", AREA_INTERFACE},   {"phys", AREA_PHYSICS},    {"fx", AREA_EFFECTS},       {"PostRenderFilter::", AREA_EFFECTS},
    {"sky", AREA_SKY},         {"tod", AREA_SKY},         {"clutter", AREA_VEGETATION}, {"CRadClutter::", AREA_VEGETATION},
    {"atf", AREA_VEGETATION},  {"grass", AREA_VEGETATION}, {"veg", AREA_VEGETATION},  {"fps", AREA_SOLDIERS},
    {"tsl", AREA_SOLDIERS},    {"nurl", AREA_INPUT},      {"imap", AREA_INPUT},       {"dimain", AREA_INPUT},
    {"client", AREA_INPUT},    {"GameClient::", AREA_INPUT}, {"sto", AREA_INPUT},
};

// Exact names are tried first, or a prefix would claim them: uiUpdateSoundSlots counts as sound
// although "ui" means interface. A name that no rule matches, such as platYield, falls to the
// frame loop.
int areaIndex(const char* step)
{
    for (const Exact& e : kExact)
        if (strcmp(step, e.name) == 0)
            return e.area;
    for (const Prefix& p : kPrefixes)
        if (strncmp(step, p.prefix, strlen(p.prefix)) == 0)
            return p.area;
    return AREA_LOOP;
}

struct Item {
    const char* name;
    int area;
    uint64_t frameNs, cpuFrameNs; // this frame so far
    uint64_t totalNs, maxNs, cpuTotalNs; // over completed frames
};

// The owner stays fixed while the level is open and current follows the marks. Returning to a
// level sets current back to owner, so the caller gets its own remaining time.
struct Level {
    int owner; // the item the level's call belongs to
    int current;
};

struct State {
    bool enabled;
    int firstFrame, frameCount;
    int frameIndex; // frames begun since the timing was configured
    bool inFrame; // between a timed frame's begin and end
    bool frameOpen; // a timed frame has begun and not yet completed
    // last and lastCpu are the points up to which time has been charged. ownNs stays 0 for a frame
    // whose end is not called.
    uint64_t frameStartNs, ownNs, last;
    uint64_t cpuStartNs, ownCpuNs, lastCpu;
    int depth;
    Level stack[kMaxDepth];
    Item items[kMaxItems];
    int itemCount;
    // An open-addressed table keyed by the address of the name, not its text.
    const char* cacheKey[kCacheSlots];
    int cacheItem[kCacheSlots];
    uint64_t areaFrameNs[kAreaCount], areaTotalNs[kAreaCount], areaMaxNs[kAreaCount], areaCpuNs[kAreaCount];
    int frames;
    uint64_t frameTotalNs, frameMaxNs, ownTotalNs, ownMaxNs, ownCpuTotalNs;
    bool reported;
};

State g;
// Kept outside State, so configuring the timing leaves the test clocks in place.
uint64_t (*g_clock)();
uint64_t (*g_cpuClock)();

uint64_t now()
{
    if (g_clock)
        return g_clock();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint64_t cpuNow() { return g_clock ? (g_cpuClock ? g_cpuClock() : 0) : platThreadCpuNs(); }

// Finds or creates the item of a step. The same text at two addresses takes two cache slots, but
// the strcmp search leads both to one item.
int itemFor(const char* step)
{
    // Names are string literals: their addresses are stable, so most look-ups are one probe.
    auto slot = int((uintptr_t(step) >> 3) * 2654435761u) & (kCacheSlots - 1);
    // Linear probing. Keys are not removed one by one, so an empty slot proves that the address is
    // new, and it is the slot filled below. With every slot taken the walk ends where it began and
    // the name is not cached.
    for (int probe = 0; probe < kCacheSlots; ++probe, slot = (slot + 1) & (kCacheSlots - 1)) {
        if (g.cacheKey[slot] == step)
            return g.cacheItem[slot];
        if (!g.cacheKey[slot])
            break;
    }
    int found = -1;
    // Item 0 is skipped because it stands for the time between steps.
    for (int i = 1; i < g.itemCount && found < 0; ++i)
        if (strcmp(g.items[i].name, step) == 0)
            found = i;
    if (found < 0) {
        if (g.itemCount == kMaxItems)
            return 0; // counted with the frame loop's own time
        found = g.itemCount++;
        g.items[found] = {step, areaIndex(step), 0, 0, 0, 0, 0};
    }
    if (!g.cacheKey[slot]) {
        g.cacheKey[slot] = step;
        g.cacheItem[slot] = found;
    }
    return found;
}

// The deepest level kept: calls nested deeper count with it.
Level& top() { return g.stack[std::min(g.depth, kMaxDepth - 1)]; }

// Moves both reference points up to the present, so no stretch is counted twice. With last at 100
// and at = 250, the current item gains 150 and last becomes 250.
void charge(uint64_t at)
{
    const uint64_t cpu = cpuNow();
    Item& it = g.items[top().current];
    it.frameNs += at - g.last;
    it.cpuFrameNs += cpu - g.lastCpu;
    g.last = at;
    g.lastCpu = cpu;
}

void completeFrame(uint64_t at)
{
    const uint64_t whole = at - g.frameStartNs;
    ++g.frames;
    g.frameTotalNs += whole;
    g.frameMaxNs = std::max(g.frameMaxNs, whole);
    g.ownTotalNs += g.ownNs;
    g.ownMaxNs = std::max(g.ownMaxNs, g.ownNs);
    g.ownCpuTotalNs += g.ownCpuNs;
    // An area is summed per frame before its maximum is taken: steps of 2 ms and 3 ms in one frame
    // make 5 ms for their area, not 3.
    for (int a = 0; a < kAreaCount; ++a)
        g.areaFrameNs[a] = 0;
    for (int i = 0; i < g.itemCount; ++i) {
        Item& it = g.items[i];
        g.areaFrameNs[it.area] += it.frameNs;
        g.areaCpuNs[it.area] += it.cpuFrameNs;
        it.totalNs += it.frameNs;
        it.maxNs = std::max(it.maxNs, it.frameNs);
        it.cpuTotalNs += it.cpuFrameNs;
        it.frameNs = it.cpuFrameNs = 0;
    }
    for (int a = 0; a < kAreaCount; ++a) {
        g.areaTotalNs[a] += g.areaFrameNs[a];
        g.areaMaxNs[a] = std::max(g.areaMaxNs[a], g.areaFrameNs[a]);
    }
    g.frameOpen = false;
}

double ms(uint64_t ns) { return double(ns) / 1e6; }

// The stable sort keeps ties in their incoming order.
void byMean(std::vector<FrameTimingFigure>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const FrameTimingFigure& a, const FrameTimingFigure& b) { return a.meanMs > b.meanMs; });
}

} // namespace

void frametimingConfigure(int firstFrame, int frameCount)
{
    g = State{};
    g.enabled = firstFrame > 0 && frameCount > 0;
    g.firstFrame = firstFrame;
    g.frameCount = frameCount;
    // Item 0 must exist before a frame begins: the lowest stack level starts on it, and itemFor
    // falls back to it when the table is full.
    g.items[0] = {"(between steps)", AREA_LOOP, 0, 0, 0, 0, 0};
    g.itemCount = 1;
}

void frametimingConfigureFromSetting()
{
    const char* value = getenv("VY7_FRAME_TIMING");
    if (!value || !*value || strcmp(value, "0") == 0) {
        frametimingConfigure(0, 0);
        return;
    }
    char* end = nullptr;
    // "120,300" gives 120 and 300, and "120" keeps the default count of 600. "120," is refused
    // because no digits follow the comma. strtol clamps a number that overflows, and the upper
    // bound then refuses it; that bound also keeps both values within int.
    long first = strtol(value, &end, 10);
    long count = kDefaultFrameCount;
    bool ok = end != value && first > 0 && first < 100000000;
    if (ok && *end == ',') {
        const char* from = end + 1;
        count = strtol(from, &end, 10);
        ok = end != from && count > 0 && count < 100000000;
    }
    if (!ok || *end) {
        dbgSettingRefused("VY7_FRAME_TIMING", value,
                          "a first frame above 0, optionally followed by \",\" and a frame count above 0");
        frametimingConfigure(0, 0);
        return;
    }
    frametimingConfigure(int(first), int(count));
}

bool frametimingEnabled() { return g.enabled; }

// With firstFrame 3 and frameCount 2, calls 1 and 2 only count, call 3 opens a frame, call 4
// completes it and opens another, and call 5 completes that one, reports and switches the timing
// off.
void frametimingBeginFrame()
{
    if (!g.enabled)
        return;
    const uint64_t at = now();
    if (g.frameOpen)
        completeFrame(at);
    if (g.frames >= g.frameCount) {
        // Done: the figures go to the log now, and the frame loop's calls cost a flag test again.
        frametimingReport();
        g.inFrame = false;
        g.enabled = false;
        return;
    }
    ++g.frameIndex;
    if (g.frameIndex < g.firstFrame)
        return;
    g.inFrame = g.frameOpen = true;
    g.frameStartNs = g.last = at;
    g.cpuStartNs = g.lastCpu = cpuNow();
    g.ownNs = g.ownCpuNs = 0;
    g.depth = 0;
    // Time before the first mark goes to item 0.
    g.stack[0] = {0, 0};
}

void frametimingEndFrame()
{
    if (!g.inFrame)
        return;
    const uint64_t at = now();
    charge(at);
    // frameOpen stays set here, so the next begin still completes the frame with its full length.
    g.ownNs = at - g.frameStartNs;
    g.ownCpuNs = g.lastCpu - g.cpuStartNs;
    g.inFrame = false;
}

void frametimingMark(const char* step)
{
    if (!g.inFrame || !step)
        return;
    const uint64_t at = now();
    charge(at);
    // The look-up comes after the charge, so its cost falls on the new step.
    top().current = itemFor(step);
}

void frametimingEnter()
{
    if (!g.inFrame)
        return;
    // The call's first stretch goes to the step just marked: no clock reading needed.
    const int current = top().current;
    // Past the last slot only the depth is counted, which keeps each Leave paired with its Enter.
    if (++g.depth < kMaxDepth)
        g.stack[g.depth] = {current, current};
}

// For Mark A, Enter, Mark B, Enter, Leave, Leave: the first Leave charges B and puts level 1 back
// to A, the second charges A and puts level 0 back to item 0. A Leave at depth 0 has no open level
// and is ignored.
void frametimingLeave()
{
    if (!g.inFrame || g.depth == 0)
        return;
    if (g.depth < kMaxDepth) {
        charge(now());
        --g.depth;
        g.stack[g.depth].current = g.stack[g.depth].owner;
    } else {
        --g.depth;
    }
}

bool frametimingSummary(FrameTimingSummary* out)
{
    if (!out || g.frames == 0)
        return false;
    // Means are taken over all completed frames, including those in which a step did not run: 10
    // ms once in 10 frames gives a mean of 1 ms and a maximum of 10 ms.
    const double n = g.frames;
    out->frames = g.frames;
    out->firstFrame = g.firstFrame;
    out->frameMeanMs = ms(g.frameTotalNs) / n;
    out->frameMaxMs = ms(g.frameMaxNs);
    out->ownMeanMs = ms(g.ownTotalNs) / n;
    out->ownMaxMs = ms(g.ownMaxNs);
    out->ownCpuMeanMs = ms(g.ownCpuTotalNs) / n;
    out->restMeanMs = out->frameMeanMs - out->ownMeanMs;
    out->areas.clear();
    for (int a = 0; a < kAreaCount; ++a)
        out->areas.push_back({kAreas[a], kAreas[a], ms(g.areaTotalNs[a]) / n, ms(g.areaMaxNs[a]),
                              ms(g.areaCpuNs[a]) / n});
    byMean(out->areas);
    out->steps.clear();
    for (int i = 0; i < g.itemCount; ++i)
        out->steps.push_back({g.items[i].name, kAreas[g.items[i].area], ms(g.items[i].totalNs) / n,
                              ms(g.items[i].maxNs), ms(g.items[i].cpuTotalNs) / n});
    byMean(out->steps);
    return true;
}

void frametimingReport()
{
    FrameTimingSummary s;
    if (g.reported || !frametimingSummary(&s))
        return;
    g.reported = true;
    const double share = s.frameMeanMs > 0 ? 100.0 * s.restMeanMs / s.frameMeanMs : 0.0;
    dbgMessage(DBG_ERROR, 0, "Frame timing: %d frames from frame %d: frame mean %.3f ms max %.3f ms", s.frames,
               s.firstFrame, s.frameMeanMs, s.frameMaxMs);
    dbgMessage(DBG_ERROR, 0, "Frame timing: own steps mean %.3f ms max %.3f ms, of it the frame thread's CPU %.3f ms; "
               "rest (swap, GL driver) mean %.3f ms, %.1f %% of the frame", s.ownMeanMs, s.ownMaxMs, s.ownCpuMeanMs,
               s.restMeanMs, share);
    for (const FrameTimingFigure& a : s.areas)
        dbgMessage(DBG_ERROR, 0, "Frame timing area %s: mean %.3f ms max %.3f ms CPU %.3f ms", a.name.c_str(), a.meanMs,
                   a.maxMs, a.cpuMeanMs);
    for (size_t i = 0; i < s.steps.size() && i < size_t(kStepsLogged); ++i)
        dbgMessage(DBG_ERROR, 0, "Frame timing step %s (%s): mean %.3f ms max %.3f ms CPU %.3f ms",
                   s.steps[i].name.c_str(), s.steps[i].area.c_str(), s.steps[i].meanMs, s.steps[i].maxMs,
                   s.steps[i].cpuMeanMs);
    // Neither list can be empty: every area is listed, and item 0 is among the steps.
    dbgMessage(DBG_ERROR, 0, "Frame timing largest area: %s, largest step: %s", s.areas.front().name.c_str(),
               s.steps.front().name.c_str());
}

const char* frametimingAreaOf(const char* step) { return kAreas[step ? areaIndex(step) : AREA_LOOP]; }

void frametimingSetClockForTest(uint64_t (*nowNs)(), uint64_t (*cpuNs)())
{
    g_clock = nowNs;
    g_cpuClock = cpuNs;
}
