/*
 * Schedules short ambient sounds around the listener. Each frame fxAmbFrame finds the region and
 * day bits for the listener's position, applies a mute or restart, and passes the sets those bits
 * allow to fxAmbPlaySet, which starts a slot for entries that are due. When a slot ends,
 * fxAmbOnEnd frees its entry and draws the next start time. All of this shares g_amb, whose level
 * is both the on/off switch and a factor in the delays. fxAmbInit must fill the sets before any of
 * them can play.
 */
#include "sound/fxamb.h"

#include "sound/snds.h"
#include "sound/sndslot.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "core/rand.h"
#include "core/world.h"
#include "hud/pers.h"
#include "ui/ui.h"
#include "world/tod.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t HOLD_MS = 30000;
// These files, REGION_BITS and Ambience::lists share one index, so reorder them together.
constexpr const char* REGION_FILES[3] = {"sounds\\ambience\\city_region.txt", "sounds\\ambience\\river_region.txt",
                                         "sounds\\ambience\\coast_region.txt"};
constexpr int32_t REGION_BITS[3] = {AMB_TOWN, AMB_RIVER, AMB_COAST};

struct Rect {
    int32_t x1, y1, x2, y2;
    // The edges count as outside, so a rectangle with x1 == x2 contains nothing, and corners must
    // be given low to high.
    bool contains(int32_t x, int32_t y) const { return x1 < x && x < x2 && y1 < y && y < y2; }
};

struct RegionList {
    std::vector<Rect> rects;
    // cursor is the rectangle to test next; current is the one the listener is in, or -1.
    int cursor = -1;
    int current = -1;
};

struct AmbSet;
struct AmbEntry {
    // Above 0 while a sound plays; 0 in a fresh entry and -1 after an end both read as idle.
    int32_t slot;
    int32_t next;
    // Either of bits 0x1 and 0x2 puts the sound at the listener with a random volume; 0 offsets it
    // at volume 1.
    int32_t placement;
    char name[64];
    AmbSet* set;
};

struct AmbSet {
    std::vector<AmbEntry> entries;
    uint32_t k;
    uint32_t baseInterval;
    uint32_t interval;
    bool levelOnEnd; // the river set leaves the level out of its end draw
};

enum { SET_GUST, SET_DAY, SET_NIGHT, SET_RIVER, SET_COAST, SET_TOWN, SET_COUNT };

struct Ambience {
    RegionList lists[3]; // town, river, coast
    AmbSet sets[SET_COUNT];
    int level = 0;
    int32_t flags = 0;
    int32_t holdStart = 0;
    bool pendingRestart = false;
    bool armed = false;
    bool suppressed = false;
    bool lastOpenFirst = true, lastOpenSecond = true;
};
Ambience g_amb;

int32_t now() { return int32_t(gmlpFrameTime); }

int levelFromPreference()
{
    switch (prefAppAmbientlevel) {
    case 0: return 1;
    case 1: return 2;
    default: return 0;
    }
}

void listenerWorld(Vec3d* out)
{
    Vec3f eye;
    sndSlotListenerView(&eye, nullptr, nullptr);
    renderToWorld(out, eye);
}

// A draw of 30000 for the day set gives 30000 * 5 % 300000 = 150000 ms at level 1 and 300000 %
// 600000 = 300000 ms at level 2. The result stays below the interval.
uint32_t drawDelay(const AmbSet& set, bool withLevel)
{
    // A set that was never filled has interval 0, which the modulo can't take.
    if (set.interval == 0)
        return 0;
    const uint32_t r = persRandomShort();
    return (r * set.k * (withLevel ? uint32_t(g_amb.level) : 1u)) % set.interval;
}

void redraw(AmbSet& set)
{
    for (AmbEntry& e : set.entries)
        e.next = int32_t(uint32_t(now()) + drawDelay(set, true));
}

void fxAmbOnEnd(int id, void* user)
{
    auto* e = static_cast<AmbEntry*>(user);
    // An id that differs from the entry's slot belongs to an earlier sound and must not free the
    // current one.
    if (!sndsEnabled() || !e || e->slot != id)
        return;
    e->slot = -1;
    e->next = int32_t(uint32_t(now()) + drawDelay(*e->set, e->set->levelOnEnd));
}

void fillSet(AmbSet& set, std::initializer_list<const char*> files, uint32_t k, uint32_t interval, int32_t placement,
             bool levelOnEnd)
{
    set.entries.clear();
    for (const char* f : files) {
        AmbEntry e{};
        std::snprintf(e.name, sizeof e.name, "sounds\\ambience\\%s", f);
        e.placement = placement;
        // The end callback receives only the entry, so the entry has to lead back to its set's
        // factors.
        e.set = &set;
        set.entries.push_back(e);
    }
    set.k = k;
    set.baseInterval = interval;
    set.levelOnEnd = levelOnEnd;
}

void fxAmbPlaySet(AmbSet& set)
{
    for (AmbEntry& e : set.entries) {
        if (e.slot > 0 || uint32_t(now()) < uint32_t(e.next))
            continue;
        const int id = sndSlotAlloc();
        // With no slot free, the remaining entries keep their times and are tried again on a later
        // update.
        if (id < 0)
            return;
        e.slot = id;
        sndSlotSetPriority(id, 1);
        sndSlotInitPitch(id, 1.0f);
        sndSlotSetMode(id, SND_MODE_WORLD);
        sndSlotSetKind(id, SND_KIND_ONCE_SECONDARY);
        sndSlotSetEndCallback(id, fxAmbOnEnd);
        sndSlotSetName(id, e.name);
        // The slot keeps a pointer into the vector, so entries must not move while their sounds
        // play.
        sndSlotSetCallbackData(id, &e);
        Vec3d p;
        listenerWorld(&p);
        if (e.placement & 0x3) {
            sndSlotInitVolume(id, persRandomUnit());
        } else {
            // Up to 50 m away along the positive direction of each axis.
            p.x += persRandomUnit() * 50.0;
            p.y += persRandomUnit() * 50.0;
            p.z += persRandomUnit() * 50.0;
            sndSlotInitVolume(id, 1.0f);
        }
        sndSlotSetPosition(id, p.x, p.y, p.z);
        sndSlotInitMaxDistance(id, 100.0f);
        sndSlotInitMinDistance(id, 10.0f);
        sndSlotStart(id);
    }
}

// Tests one rectangle per list and frame to keep the cost flat: with 40 rectangles, entering one
// can take 40 frames to notice. Leaving is noticed at once, because the current rectangle is
// tested every time.
void fxAmbTrackRegions()
{
    Vec3d p;
    listenerWorld(&p);
    const int32_t x = int32_t(p.x), y = int32_t(p.y);
    static const int order[3] = {0, 2, 1}; // town, coast, river
    for (int i : order) {
        RegionList& l = g_amb.lists[i];
        if (l.rects.empty())
            continue;
        if (l.cursor < 0 || l.cursor >= int(l.rects.size()))
            l.cursor = 0;
        if (l.current >= 0) {
            if (l.rects[size_t(l.current)].contains(x, y)) {
                g_amb.flags |= REGION_BITS[i];
            } else {
                g_amb.flags &= ~REGION_BITS[i];
                l.current = -1;
            }
        } else if (l.rects[size_t(l.cursor)].contains(x, y)) {
            g_amb.flags |= REGION_BITS[i];
            l.current = l.cursor;
        }
        l.cursor = (l.cursor + 1) % int(l.rects.size());
    }
    uint32_t t = 0;
    todGetTime(&t);
    const int32_t before = g_amb.flags & (AMB_DAY | AMB_NIGHT);
    const int32_t day = fxAmbIsNight(int(t % 86400)) ? AMB_NIGHT : AMB_DAY;
    g_amb.flags = (g_amb.flags & ~(AMB_DAY | AMB_NIGHT)) | day;
    // The first frame also counts as a change, since neither bit is set yet.
    if (before != day) {
        if (day == AMB_DAY && g_amb.sets[SET_DAY].interval != 0)
            redraw(g_amb.sets[SET_DAY]);
        else if (day == AMB_NIGHT)
            redraw(g_amb.sets[SET_NIGHT]);
    }
}

void fxAmbUpdate()
{
    // Gusts come before the hold test, so a hold doesn't silence them.
    fxAmbPlaySet(g_amb.sets[SET_GUST]);
    if (now() - g_amb.holdStart < HOLD_MS)
        return;
    if (g_amb.pendingRestart && g_amb.level != 0 && sndsEnabled()) {
        // Clear this before the call: the first fxAmbResetTimers sets it again to request another
        // hold, and clearing it afterwards would lose that.
        g_amb.pendingRestart = false;
        fxAmbResetTimers();
    }
    if (g_amb.flags & AMB_NIGHT)
        fxAmbPlaySet(g_amb.sets[SET_NIGHT]);
    if (g_amb.flags & AMB_DAY)
        fxAmbPlaySet(g_amb.sets[SET_DAY]);
    if (g_amb.flags & AMB_RIVER)
        fxAmbPlaySet(g_amb.sets[SET_RIVER]);
    if (g_amb.flags & AMB_COAST)
        fxAmbPlaySet(g_amb.sets[SET_COAST]);
    if (g_amb.flags & AMB_TOWN)
        fxAmbPlaySet(g_amb.sets[SET_TOWN]);
}

} // namespace

// Both ends of the day are inclusive: 21600 (06:00) and 64800 (18:00) are day, 64801 is night.
bool fxAmbIsNight(int t) { return (t >= 1 && t <= 21599) || (t >= 64801 && t <= 86399); }

int fxAmbInitRegion(int list, const char* path)
{
    if (!sndsEnabled())
        return 1;
    if (list < 0 || list > 2)
        return 0;
    const int64_t h = fsOpen(path, true);
    if (h < 0)
        return 0;
    RegionList& l = g_amb.lists[list];
    char line[80];
    while (fsReadLine(h, line, 79) > 0) {
        Rect r{0, 0, 0, 0};
        // A line that doesn't parse leaves zeros, and such a rectangle contains no point.
        std::sscanf(line, "%d %d %d %d%*c", &r.x1, &r.y1, &r.x2, &r.y2);
        l.rects.push_back(r);
    }
    fsClose(h);
    return 1;
}

int fxAmbInit()
{
    g_amb.level = levelFromPreference();
    if (g_amb.level == 0 || !sndsEnabled())
        return 1;
    // fxAmbInitRegion appends, so without this a second init would double the rectangles.
    for (RegionList& l : g_amb.lists)
        l = RegionList{};
    for (int i = 0; i < 3; ++i)
        if (!fxAmbInitRegion(i, REGION_FILES[i]))
            return 0;
    fillSet(g_amb.sets[SET_GUST], {"gust1.wav", "gust2.wav"}, 2, 120000, 0x1, true);
    fillSet(g_amb.sets[SET_DAY],
            {"bird1.wav", "bird2.wav", "bird3.wav", "bird4.wav", "bird5.wav", "bird6.wav", "bird7.wav", "bird8.wav",
             "bird9.wav", "fly1.wav"},
            5, 300000, 0, true);
    fillSet(g_amb.sets[SET_NIGHT], {"cricket1.wav", "cricket2.wav", "owl1.wav", "owl2.wav", "fly1.wav"}, 3, 180000, 0,
            true);
    fillSet(g_amb.sets[SET_RIVER], {"frog1.wav", "fly1.wav", "fly2.wav"}, 3, 180000, 0, false);
    fillSet(g_amb.sets[SET_COAST], {"ocean.wav"}, 3, 180000, 0x2, true);
    fillSet(g_amb.sets[SET_TOWN], {"dog1.wav", "dog2.wav"}, 5, 300000, 0, true);
    // The level scales the interval as well as the draw, so level 2 stretches the day set from
    // 300000 to 600000 ms.
    for (AmbSet& s : g_amb.sets)
        s.interval = s.baseInterval * uint32_t(g_amb.level);
    g_amb.holdStart = now();
    return 1;
}

// Drops only the rectangles. The sets stay, because playing slots still point at their entries.
void fxAmbKill()
{
    if (!sndsEnabled())
        return;
    if (g_amb.level != 0) {
        g_amb.holdStart = now();
        g_amb.pendingRestart = true;
    }
    for (RegionList& l : g_amb.lists)
        l = RegionList{};
}

void fxAmbFrame()
{
    if (!sndsEnabled())
        return;
    if (g_amb.level != 0)
        fxAmbTrackRegions();
    if (!uiInGame() || persIsVehicleCategory(0) || persIsVehicleCategory(1) || persIsVehicleCategory(3))
        return;
    if (g_amb.level != 0 && persIsVehicleCategory(5)) {
        // Without bits only the gusts can play. The tracker finds the bits again next frame, sees
        // a change of day and redraws that set's timers.
        g_amb.flags = 0;
        fxAmbUpdate();
        return;
    }
    if (persIsVehicleCategory(4)) {
        // Only changes act here, not states. Closing is applied after opening, so when one value
        // turns true and the other false in the same frame, the ambience ends muted.
        const int p = persGetCrewPosition();
        const bool c = persIsExposedA(p);
        const bool d = persIsExposedB(p);
        if (c && !g_amb.lastOpenFirst) {
            fxAmbRestart();
        } else {
            if (d && !g_amb.lastOpenSecond)
                fxAmbRestart();
            if (!c && g_amb.lastOpenFirst)
                fxAmbMute();
        }
        if (!d && g_amb.lastOpenSecond)
            fxAmbMute();
        g_amb.lastOpenFirst = c;
        g_amb.lastOpenSecond = d;
    }
    if (g_amb.level != 0)
        fxAmbUpdate();
}

void fxAmbSetSuppressed(bool suppressed)
{
    if (g_amb.level == 0 || !sndsEnabled())
        return;
    if (suppressed) {
        g_amb.pendingRestart = true;
        // Each suppressed call moves the hold on. If the last comes at 100000 ms, the sets other
        // than gusts stay silent until 130000, even when release follows a frame later.
        g_amb.holdStart = now();
        g_amb.suppressed = true;
    } else if (g_amb.suppressed) {
        // Only on leaving the hold: the per-frame call would otherwise re-draw every frame.
        g_amb.suppressed = false;
        g_amb.pendingRestart = false;
        fxAmbResetTimers();
    }
}

// Sounds already playing run to their end; level 0 only stops new ones from starting.
void fxAmbMute() { g_amb.level = 0; }

void fxAmbRestart()
{
    if (!sndsEnabled())
        return;
    g_amb.level = levelFromPreference();
    fxAmbResetTimers();
}

void fxAmbResetTimers()
{
    static const int order[] = {SET_DAY, SET_NIGHT, SET_GUST, SET_COAST, SET_TOWN, SET_RIVER};
    for (int i : order)
        redraw(g_amb.sets[i]);
    // Only the first call gets here. It starts a hold, after which fxAmbUpdate redraws the timers
    // once more.
    if (!g_amb.armed) {
        g_amb.armed = true;
        if (g_amb.level != 0) {
            g_amb.pendingRestart = true;
            g_amb.holdStart = now();
        }
    }
}

int32_t fxAmbFlags() { return g_amb.flags; }
int fxAmbLevel() { return g_amb.level; }

int fxAmbRegionCount(int list) { return list >= 0 && list < 3 ? int(g_amb.lists[list].rects.size()) : 0; }
