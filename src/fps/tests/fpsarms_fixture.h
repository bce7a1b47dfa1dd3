#pragma once
// The soldier's weapon on a recording animation layer: every control the state machine starts is
// a record of the test's whose animation, loop count, blend times and speed are kept, and which
// completes when the test says. Models are bare records; animations are named records put into
// the per-weapon tables. Weapon records are cleared before and after each test.
#include "fps_fixture.h"

#include "character/fpweapon.h"
#include "character/tslmodel.h"
#include "fps/fpsarms.h"
#include "fps/fpsweapon.h"
#include "net/netjournal.h"
#include "veh/vehmount.h"
#include "weap/weap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace fpsarms {

struct Played {
    tslControl control{};
    tslModel* model = nullptr;
    tslAnimation* animation = nullptr;
    int loop = -1;
    float easeIn = -1, easeOut = -1, speed = 1;
    bool lastFrame = false, released = false, complete = false;
};
struct Attached {
    tslModel* model;
    std::string own, parentBone;
    tslModel* parent;
};

struct Recorder {
    std::deque<Played> played; // stable addresses
    std::vector<Attached> attaches;
    std::vector<tslModel*> detaches;
    std::vector<std::string> failingBones; // attaching by these own bones fails
    bool bone = true;                      // bone positions are found
    float bonePosition[3] = {0.1f, 0.6f, 1.5f};
    static Played* of(tslControl* c) { return reinterpret_cast<Played*>(c); }
};
inline Recorder& recorder()
{
    static Recorder r;
    return r;
}

inline FPSAnimLayer recordingLayer()
{
    FPSAnimLayer L{};
    L.play = [](tslModel* m, tslAnimation* a) -> tslControl* {
        Played& p = recorder().played.emplace_back();
        p.model = m;
        p.animation = a;
        return &p.control;
    };
    L.release = [](tslControl* c) { Recorder::of(c)->released = true; };
    L.complete = [](tslControl* c) { return Recorder::of(c)->complete ? 1 : 0; };
    L.setLoopCount = [](tslControl* c, int n) { Recorder::of(c)->loop = n; };
    L.setEaseIn = [](tslControl* c, float s) { Recorder::of(c)->easeIn = s; };
    L.setEaseOut = [](tslControl* c, float s) { Recorder::of(c)->easeOut = s; };
    L.setSpeed = [](tslControl* c, float s) { Recorder::of(c)->speed = s; };
    L.setLastFrame = [](tslControl* c) { Recorder::of(c)->lastFrame = true; };
    L.attach = [](tslModel* m, const char* own, tslModel* parent, const char* bone) -> int {
        Recorder& r = recorder();
        r.attaches.push_back({m, own ? own : "", bone ? bone : "", parent});
        for (const std::string& b : r.failingBones)
            if (own && b == own)
                return 0;
        return m && parent ? 1 : 0;
    };
    L.detach = [](tslModel* m) { recorder().detaches.push_back(m); };
    L.bonePosition = [](tslModel*, const char*, float out[16]) {
        Recorder& r = recorder();
        if (!r.bone)
            return false;
        std::memset(out, 0, sizeof(float) * 16);
        out[0] = out[5] = out[10] = out[15] = 1;
        out[12] = r.bonePosition[0], out[13] = r.bonePosition[1], out[14] = r.bonePosition[2];
        return true;
    };
    return L;
}

class Arms : public fpsfix::Soldier {
protected:
    void SetUp() override
    {
        Soldier::SetUp();
        recorder() = Recorder{};
        fpFPSAnimLayer() = recordingLayer();
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
        netJournalClear();
        fpsWeaponStandIn() = FpsWeaponStandIn{};
        FPSState& st = fpFPSGetState();
        st.skeleton = &skeleton;
        st.armsInUse = &arms;
        st.stateFlags = FPS_STATE_STILL | FPS_STATE_STAND;
        st.poseBits = FPS_STATE_STAND;
        st.weaponState = IDLE;
        st.wantedSlot = st.pendingSlot = -1;
        st.spawnValue = 1;
        st.animationSpeed = 1;
        st.ready = true;
        magazine.clipSize = 5;
        magazine.reloadTime = 2;
        setTuning(22, 0.5); // switch delay, seconds
        gmlpFrameTime = 100000;
    }
    void TearDown() override
    {
        fpFPSReleaseAnimations();
        FPSState& st = fpFPSGetState();
        // The bare models are the test's: nothing of them goes back to the pools.
        st.skeleton = st.armsInUse = st.weaponInUse = st.clipInUse = st.legsInUse = nullptr;
        st.attachmentsInUse[0] = st.attachmentsInUse[1] = nullptr;
        for (FPSState::WeaponModels& w : st.weapons)
            w = FPSState::WeaponModels{};
        fpFPSAnimLayer() = fpFPSDefaultAnimLayer();
        for (tslModel* m : {&skeleton, &arms, &cup, &grenade})
            freeTransform(m);
        for (tslModel& m : weaponModels)
            freeTransform(&m);
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
        fpFPSResetSway();
        Soldier::TearDown();
    }

    // Puts weapon `id` of `kind` in row `row` with its models, an arms animation for every state
    // and `rounds` in the weapon, the row's magazine holding `magazineRounds`.
    FPSWeaponData* carry(int row, int id, int kind, int rounds, int magazineRounds = 30)
    {
        FPSState& st = fpFPSGetState();
        FPSWeaponData* w = fpWeaponData(id);
        w->weaponType = kind;
        w->roundsInWeapon = rounds;
        w->clipBullets = 5;
        st.slotWeapons[row] = id;
        FPSState::WeaponModels& m = st.weapons[id];
        m.weapon = &weaponModels[row];
        m.clip = &clipModels[row];
        for (int state = 0; state < NUM_WEAP_STATES; ++state) {
            m.arms[state] = animation("arms", id, state);
            m.weaponAnim[state] = animation("gun", id, state);
        }
        VehicleWeaponSlot& g = soldier.weaponSlots[row * 4];
        g.weapon = &magazine;
        g.rounds[0] = int16_t(magazineRounds);
        return w;
    }
    FPSWeaponData* hold(int row, int id, int kind, int rounds, int magazineRounds = 30)
    {
        FPSWeaponData* w = carry(row, id, kind, rounds, magazineRounds);
        FPSState& st = fpFPSGetState();
        st.currentSlot = st.selectedSlot = row;
        st.weaponInHand = id;
        st.weaponGroup = &soldier.weaponSlots[row * 4];
        st.weaponInUse = st.weapons[id].weapon;
        st.clipInUse = st.weapons[id].clip;
        return w;
    }
    tslAnimation* animation(const char* what, int id, int state)
    {
        tslAnimation& a = animations.emplace_back();
        a = tslAnimation{};
        std::snprintf(a.name, sizeof a.name, "%s %d %d", what, id, state);
        return &a;
    }
    static std::string nameOf(const tslAnimation* a) { return a ? a->name : "none"; }

    // One tick of the state machine, ms later; the state after it.
    int tick(int ms = 10)
    {
        gmlpFrameTime += uint32_t(ms);
        fpFPSSetState();
        const int state = fpFPSGetState().weaponState;
        if (trace.empty() || trace.back() != state)
            trace.push_back(state);
        return state;
    }
    // The running arms control completes.
    void finishArms()
    {
        if (tslControl* c = fpFPSGetState().controls[FPS_CONTROL_ARMS])
            Recorder::of(c)->complete = true;
    }
    // Ticks, completing each state's arms control, until the state is `state` (at most n ticks).
    bool runTo(int state, int n = 50)
    {
        for (int i = 0; i < n && fpFPSGetState().weaponState != state; ++i) {
            finishArms();
            tick();
        }
        return fpFPSGetState().weaponState == state;
    }
    // Plays of arms animations for (id, state).
    int armsPlays(int id, int state) const
    {
        const tslAnimation* a = fpFPSGetState().weapons[id].arms[state];
        int n = 0;
        for (const Played& p : recorder().played)
            n += p.animation == a && p.model == &skeleton;
        return n;
    }
    static bool journalHas(const std::string& line)
    {
        for (const std::string& l : netJournalLines())
            if (l == line)
                return true;
        return false;
    }
    static FPSState& st() { return fpFPSGetState(); }
    // The placement the model layer made for a bare model.
    static void freeTransform(tslModel* m)
    {
        std::free(m->finalTransform);
        m->finalTransform = nullptr;
    }

    tslModel skeleton, arms, weaponModels[10], clipModels[10], cup, grenade;
    std::deque<tslAnimation> animations;
    weaponType magazine{};
    std::vector<int> trace;
};

} // namespace fpsarms
