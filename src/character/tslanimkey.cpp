// The trooper animation key and the state selection: a key's posture, movement, point and weapon
// row become the blends played on the soldier's skeleton.
#include "character/tslanim.h"
#include "character/tslanim_local.h"

#include "fps/fps.h"
#include "phys/fptpsragdoll.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/frustum.h"
#include "sound/sndslot.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Widths of the key fields: point, movement, posture, row, bits 6, 7, 8 (bit 9 reuses it), 24
// and two that no field uses.
enum { W_POINT, W_MOVE, W_POSE, W_ROW, W_ALT, W_DEAD, W_FPS, W_SPAWN, W_SPARE1, W_SPARE2, W_COUNT };
// The table covers the fields above the six one-bit flags at the bottom of the key. Packing and
// unpacking both read it, so changing a width moves the fields above it on both sides at once.
constexpr int kWidths[W_COUNT] = {3, 4, 3, 4, 1, 1, 1, 1, 3, 3};

// Low-bit mask of a field: the movement width 4 gives (1 << 4) - 1 = 15.
constexpr uint32_t mask(int w) { return (1u << kWidths[w]) - 1u; }

// One request is shared by the whole file. tslAnimSetModelState resets it, the ease time and
// posture helpers adjust it, and tslAnimPlayStateBlend consumes it through a pointer, so two
// selections can't be prepared side by side.
tslAnimBlendRequest g_request;

int32_t now() { return int32_t(tslClockMs()); }

// A trooper without an object counts as distance 0 and passes the range checks, while a NaN or
// infinite distance becomes 1e30 and fails them.
float distanceOf(const tslAnimTrooper* t)
{
    float d = t->object ? t->object->viewDistance : 0.0f;
    return std::isfinite(d) ? d : 1e30f;
}

// WALK or faster: the movements that carry the soldier along.
bool moving(int move)
{
    switch (move) {
    case TPS_MOVETYPE_WALK: case TPS_MOVETYPE_FORWARD: case TPS_MOVETYPE_SPRINT: case TPS_MOVETYPE_BACKWARD:
    case TPS_MOVETYPE_STRAFE_LEFT: case TPS_MOVETYPE_STRAFE_RIGHT:
        return true;
    default:
        return false;
    }
}

// Removal callback of blends the trooper plays once.
void blendDone(void*) {}

// The weapon identifier of a row, 0 outside the rows.
int rowWeapon(const tslAnimTrooper* t, int row) { return row >= 0 && row < kTslAnimRows ? t->weapons[row] : 0; }

// Compares the wanted state with the one still stored in the trooper, so it must run before
// tslAnimSetModelState stores the new pose, move and point. The tests aren't exclusive and a later
// match overwrites an earlier one: going from STILL to FORWARD while the point becomes READY first
// sets easeIn to 0.25 and ends with 0.2.
void tslAnimSelectEaseTimes(tslAnimTrooper* t, int pose, int move, int point)
{
    tslAnimBlendRequest& r = g_request;
    int oldMove = t->move, oldPose = t->pose, oldPoint = t->point;
    if (move != oldMove) {
        if (move == TPS_MOVETYPE_FALL) {
            r.easeIn = 1.0f;
            r.easeOut = 0.25f;
            r.removeFade = 0.25f;
        }
        // Leaving a fall is the landing. The parachute sound is tried only when the point also
        // leaves PARA, and reaches 10 units; other landings sound within 7. A parachute landing at
        // distance 12 is silent and doesn't fall through to the ordinary sound.
        if (oldMove == TPS_MOVETYPE_FALL) {
            r.easeIn = 0.25f;
            r.removeFade = 0.25f;
            float d = distanceOf(t);
            const tslTPSData& data = tslTPSGetData();
            if (oldPoint == TPS_POINTTYPE_PARA && point != TPS_POINTTYPE_PARA) {
                if (d <= 10.0f)
                    fpPlaySoundAt(data.paraLandingSound.c_str(), t->object, 4.0f, 40.0f);
            } else if (d <= 7.0f) {
                fpPlaySoundAt(data.landingSound.c_str(), t->object, 4.0f, 30.0f);
            }
        }
        if (oldMove == TPS_MOVETYPE_STILL && move == TPS_MOVETYPE_IDLE) {
            r.easeIn = 1.0f;
            r.removeFade = 1.0f;
        }
        if ((oldMove == TPS_MOVETYPE_STILL || oldMove == TPS_MOVETYPE_IDLE) && moving(move)) {
            r.easeIn = 0.25f;
            r.removeFade = 0.25f;
        }
        if (oldMove == TPS_MOVETYPE_IDLE && move == TPS_MOVETYPE_STILL) {
            r.easeIn = 0.1f;
            r.easeOut = 0.2f;
            r.removeFade = 0.2f;
        }
        if (moving(oldMove) && (move == TPS_MOVETYPE_STILL || move == TPS_MOVETYPE_IDLE)) {
            r.easeIn = 0.5f;
            r.removeFade = 0.5f;
        }
        if (moving(oldMove) && moving(move)) {
            r.easeIn = 0.2f;
            r.removeFade = 0.2f;
        }
    }
    // Sitting down cuts straight over: zero ease-in and zero removal fade leave no mix of the old
    // posture with the seated one.
    if (pose != oldPose && pose == TPS_POSETYPE_SIT) {
        r.easeIn = 0.0f;
        r.easeOut = 0.5f;
        r.removeFade = 0.0f;
    }
    // Tested last, so a change of point decides the times even when movement or posture changed in
    // the same call.
    if (point != oldPoint) {
        if (point == TPS_POINTTYPE_READY || point == TPS_POINTTYPE_AIM) {
            r.easeIn = 0.2f;
            r.removeFade = 0.2f;
        }
        if (point == TPS_POINTTYPE_ATTACK1 || point == TPS_POINTTYPE_ATTACK2) {
            r.easeIn = 0.1f;
            r.easeOut = 0.2f;
            r.removeFade = 0.2f;
        }
    }
    // Strafing right uses speed -1 in these cases. The last one pairs with tslAnimSetModelState,
    // which turns a left strafe into STRAFE_RIGHT for weapon class 1 while strafeSide still says
    // left. tslAnimPlayStateBlend later passes the speed to the blend.
    bool strafeRight = move == TPS_MOVETYPE_STRAFE_RIGHT;
    if ((point == TPS_POINTTYPE_AIM && strafeRight) || (pose == TPS_POSETYPE_CROUCH && strafeRight) ||
        (pose == TPS_POSETYPE_STAND && strafeRight && t->strafeSide == TPS_MOVETYPE_STRAFE_LEFT &&
         point == TPS_POINTTYPE_READY && fpTPSGetWeaponClass(t->weaponType) == 1))
        t->speed = -1.0f;
}

// Lays a one-shot blend over the new state when the soldier goes to prone or rises from it. It
// reads the old pose and move from the trooper, so it has to run before they are replaced. Other
// posture changes, and movements without a matching case, leave bm at -1 and play nothing.
void tslAnimPlayPostureTransition(tslAnimTrooper* t, int pose, int move, int point, int type)
{
    (void)point;
    int oldPose = t->pose, oldMove = t->move;
    int bp = -1, bm = -1, bpt = -1;
    float speed = 1.25f, easeOut = 0.5f;
    // Used for rising only; going down to prone accepts STILL alone as the standing-still case, so
    // IDLE and DEPLOYED get no transition there.
    bool still = oldMove == TPS_MOVETYPE_STILL || oldMove == TPS_MOVETYPE_IDLE || oldMove == TPS_MOVETYPE_DEPLOYED;
    if ((oldPose == TPS_POSETYPE_STAND || oldPose == TPS_POSETYPE_CROUCH) && pose == TPS_POSETYPE_PRONE) {
        bpt = TPS_POINTTYPE_TOPRONE;
        bp = oldPose;
        if (oldMove == TPS_MOVETYPE_STILL)
            bm = TPS_MOVETYPE_STILL;
        else if (oldPose == TPS_POSETYPE_STAND && (oldMove == TPS_MOVETYPE_WALK || oldMove == TPS_MOVETYPE_FORWARD))
            bm = TPS_MOVETYPE_FORWARD;
        else if (oldPose == TPS_POSETYPE_CROUCH && oldMove == TPS_MOVETYPE_FORWARD)
            bm = TPS_MOVETYPE_FORWARD;
        else if (oldPose == TPS_POSETYPE_STAND && oldMove == TPS_MOVETYPE_SPRINT) {
            bm = TPS_MOVETYPE_SPRINT;
            easeOut = 1.0f;
        }
    } else if (oldPose == TPS_POSETYPE_PRONE && (pose == TPS_POSETYPE_STAND || pose == TPS_POSETYPE_CROUCH)) {
        bp = TPS_POSETYPE_PRONE;
        bool stand = pose == TPS_POSETYPE_STAND;
        bpt = stand ? TPS_POINTTYPE_TOSTAND : TPS_POINTTYPE_TOCROUCH;
        if (still) {
            bm = TPS_MOVETYPE_STILL;
        } else if (stand && (oldMove == TPS_MOVETYPE_WALK || oldMove == TPS_MOVETYPE_FORWARD)) {
            bm = TPS_MOVETYPE_FORWARD;
            // The speed depends on the new movement: a soldier who rises and keeps running gets
            // 2.0, one who changes to something else gets 1.5.
            speed = move == TPS_MOVETYPE_FORWARD ? 2.0f : 1.5f;
        } else if (stand && oldMove == TPS_MOVETYPE_SPRINT) {
            bm = TPS_MOVETYPE_SPRINT;
            speed = 2.0f;
        } else if (!stand && oldMove == TPS_MOVETYPE_FORWARD) {
            bm = TPS_MOVETYPE_FORWARD;
            speed = 1.5f;
        }
    }
    // Cleared before the early returns, because tslAnimSetModelState passes this pointer to the
    // blend removal and must not pass the transition of an earlier change.
    t->transitionBlend = nullptr;
    if (bm < 0)
        return;
    tslAnimationBlend* b = tslFindTPSBlend(bp, bm, type, bpt, 0);
    if (!b)
        return;
    tslModel* m = t->skeletonModel;
    if (!tslPlayBlendedAnimation(m, b, 0.1f, easeOut, 1)) {
        tslLog("Failed to play blend!");
        return;
    }
    if (t->nextStartOffset > 0)
        tslBlendControlSetStartOffset(m, b, t->nextStartOffset);
    tslBlendControlSetLoopCount(m, b, 1);
    tslBlendControlRemoveWhenDone(m, b, blendDone, t);
    // Weight 4 outweighs the state blend started afterwards, whose weights add up to 1 before
    // scaling, so the transition dominates while it lasts.
    tslBlendControlSetWeights(m, b, 4, 0, 0, 0);
    tslBlendControlSetSpeed(m, b, speed, 0);
    tslBlendControlSetParams(m, b, 4, 1);
    // Overrides the ease-in picked by tslAnimSelectEaseTimes, which is why that function is called
    // first: the new state comes in slowly beneath the transition.
    g_request.easeIn = 0.5f;
    t->transitionBlend = b;
}

// Both ends are possible: 0 when rand() gives 0, and 1 when it gives RAND_MAX.
float uniform01() { return float(rand()) / float(RAND_MAX); }

} // namespace

// ---------------------------------------------------------------- the key

int tslAnimKeyWidthTotal()
{
    // The sum is 3+4+3+4+1+1+1+1+3+3 = 24. It counts the two unused widths, counts W_FPS once
    // although two key bits use it, and leaves out the six low flags, so it is not the length of
    // the packed key.
    int total = 0;
    for (int w : kWidths)
        total += w;
    return total;
}

// Packs from the top down: each step shifts the key up and adds a field below, so the last value
// added, fire, ends in bit 0. The result has point at bits 10 to 12, move at 13 to 16, pose at 17
// to 19, row at 20 to 23 and spawnProtected at bit 24. Row 2 alone gives 0x200000. Null gives key
// 0.
uint32_t tslAnimGetTrooperBits(const tslAnimTrooperBits* b)
{
    if (!b)
        return 0;
    // Each field is cut to its width so that a wide value never spills into its neighbour.
    uint32_t key = uint32_t(b->spawnProtected) & mask(W_SPAWN);
    // The cut keeps the low bits only, so a row of -1 is sent as 15, which tslAnimSetTrooperWeapon
    // then replaces by row 0.
    key = (key << kWidths[W_ROW]) | (uint32_t(b->row) & mask(W_ROW));
    key = (key << kWidths[W_POSE]) | (uint32_t(b->pose) & mask(W_POSE));
    key = (key << kWidths[W_MOVE]) | (uint32_t(b->move) & mask(W_MOVE));
    key = (key << kWidths[W_POINT]) | (uint32_t(b->point) & mask(W_POINT));
    key = (key << kWidths[W_FPS]) | (uint32_t(b->fpsFlag1000) & mask(W_FPS));
    key = (key << kWidths[W_FPS]) | (uint32_t(b->fpsFlag800) & mask(W_FPS));
    key = (key << kWidths[W_DEAD]) | (uint32_t(b->dead) & mask(W_DEAD));
    key = (key << kWidths[W_ALT]) | (uint32_t(b->weaponAlt) & mask(W_ALT));
    for (int32_t bit : {b->falling, b->parachute, b->paraBody, b->walk, b->idle, b->fire})
        key = (key << 1) | (uint32_t(bit) & 1u);
    return key;
}

// Unpacks from the bottom up, the exact reverse of tslAnimGetTrooperBits. Nothing in the key names
// a field, so a change of order in one function must be mirrored in the other. Null leaves without
// writing.
void tslAnimSetTrooperBits(tslAnimTrooperBits* b, uint32_t key)
{
    if (!b)
        return;
    int32_t* low[6] = {&b->fire, &b->idle, &b->walk, &b->paraBody, &b->parachute, &b->falling};
    for (int32_t* f : low) {
        *f = int32_t(key & 1u);
        key >>= 1;
    }
    // Each call consumes its bits from the key, so the order of the calls below is the layout
    // itself.
    auto take = [&](int w) {
        int32_t v = int32_t(key & mask(w));
        key >>= kWidths[w];
        return v;
    };
    b->weaponAlt = take(W_ALT);
    b->dead = take(W_DEAD);
    b->fpsFlag800 = take(W_FPS);
    b->fpsFlag1000 = take(W_FPS);
    b->point = take(W_POINT);
    b->move = take(W_MOVE);
    b->pose = take(W_POSE);
    b->row = take(W_ROW);
    b->spawnProtected = take(W_SPAWN);
}

// Stores the values uncut; they are narrowed to their widths only when packed. The initializer is
// positional and has to follow the member order of the struct.
void tslAnimMakeTrooperBits(tslAnimTrooperBits* b, int fire, int idle, int walk, int paraBody, int parachute,
                            int falling, int weaponAlt, int dead, int fpsFlag800, int fpsFlag1000, int point, int move,
                            int pose, int row, int spawnProtected)
{
    if (b)
        *b = tslAnimTrooperBits{fire,       idle,        walk,  paraBody, parachute, falling, weaponAlt, dead,
                                fpsFlag800, fpsFlag1000, point, move,     pose,      row,     spawnProtected};
}

tslAnimBlendRequest& tslAnimGetBlendRequest() { return g_request; }

void tslAnimResetBlendRequest(tslAnimTrooper* trooper)
{
    // Starting from a fresh value keeps loop counts, offsets and callbacks of the previous request
    // from leaking into the next one.
    g_request = tslAnimBlendRequest{};
    g_request.trooper = trooper;
    g_request.easeIn = g_request.easeOut = 1.0f;
    g_request.removeFade = -1.0f;
    g_request.weightScale = 1.0f;
    g_request.resumeIfRunning = true;
}


// The binoculars and map rows have fixed types and are answered before the range check. Any other
// row outside the table is read as row 0, and a weapon identifier missing from the data gives
// EMPTY.
int tslAnimGetRowWeaponType(const tslAnimTrooper* t, int row)
{
    if (row == kTslAnimRowBinocs)
        return TPS_WEAPONTYPE_BINOCS;
    if (row == kTslAnimRowMap)
        return TPS_WEAPONTYPE_MAP;
    if (row < 0 || row >= kTslAnimRows)
        row = 0;
    const auto& table = tslTPSGetData().weapons;
    auto it = table.find(t->weapons[row]);
    return it == table.end() ? int(TPS_WEAPONTYPE_EMPTY) : fpTPSConvertWeaponTypes(it->second.kind);
}

// ---------------------------------------------------------------- applying a key

int tslAnimSetTrooperWeapon(OBJECT* object, uint32_t key)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t)
        return 0;
    tslAnimTrooperBits b;
    tslAnimSetTrooperBits(&b, key);
    // Idle wins over fire when both bits are set.
    t->torsoOffset = b.idle ? 1 : b.fire ? 2 : 0;
    // Four bits can carry rows up to 15. Row 10 passes here and is left to tslAnimSetModelState,
    // which refuses rows above 9 unless the value is kTslAnimForceRow.
    if (b.row > 10) {
        tslLog("Weapon out of bounds! %d", b.row);
        b.row = 0;
    }
    Vehicle* v = t->vehicle;
    // A falling bit is checked against the ground before it is believed. The ray starts 0.5 above
    // the position and is 2.5 long, so ground up to 2 units below the soldier cancels the fall.
    // Beyond a view distance of 200 the ray is saved and the bit is taken as sent.
    if (b.falling && object->viewDistance <= 200.0f && v) {
        const double* p = v->ownControl ? v->ownControl->position : v->position;
        double origin[3] = {tslAnimFinite(p[0]), tslAnimFinite(p[1]), tslAnimFinite(p[2]) + 0.5};
        physToLocalPosition(origin, origin);
        const double down[3] = {0, 0, -1};
        for (const colliderContact& c : physRayCast(0x98080FE, 2.5, origin, down, false))
            if (c.depth > 0) {
                b.falling = 0;
                break;
            }
    }
    if (v)
        v->spawnProtected = uint8_t(b.spawnProtected);
    // The two fps flags are unpacked but have no entry here, so they don't reach the model state.
    const std::pair<int32_t, uint32_t> bits[] = {
        {b.fire, TSLANIM_ATTACK1},      {b.idle, TSLANIM_IDLE},         {b.walk, TSLANIM_WALK},
        {b.paraBody, TSLANIM_PARA_BODY}, {b.parachute, TSLANIM_PARACHUTE}, {b.falling, TSLANIM_FALLING},
        {b.weaponAlt, TSLANIM_WEAPON_ALT}, {b.dead, TSLANIM_DEAD}};
    uint32_t flags = 0;
    for (const auto& [set, flag] : bits)
        if (set)
            flags |= flag;
    tslAnimSetModelState(object, b.pose, b.move, b.point, b.row, flags);
    return 1;
}

// ---------------------------------------------------------------- setting the state

int tslAnimSetModelState(OBJECT* object, int pose, int move, int point, int row, uint32_t flags)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t || !t->active)
        return 0;
    // Read once so that the deadlines tested in this function are judged against the same moment.
    int32_t clock = now();
    float distance = distanceOf(t);
    bool force = false;
    // A trooper with row -1 has no state yet. Forcing row 0 gets past the unchanged-state test
    // further down, so the first blend starts even if the other values happen to match.
    if (row == kTslAnimForceRow || t->row == -1) {
        row = 0;
        force = true;
    }
    // The unsigned cast makes one test catch both ends: -1 becomes a huge number and is refused
    // like 5.
    if (unsigned(pose) > 4) {
        tslLog("tslAnimSetModelState: Pose out of bounds %d!", pose);
        return 1;
    }
    if (unsigned(move) > 13) {
        tslLog("tslAnimSetModelState: Movement out of bounds %d!", move);
        return 1;
    }
    if (unsigned(point) > 13) {
        tslLog("tslAnimSetModelState: Point out of bounds %d!", point);
        return 1;
    }
    if (unsigned(row) > 9) {
        tslLog("tslAnimSetModelState: Weapon out of bounds %d!", row);
        return 1;
    }
    int type = tslAnimGetRowWeaponType(t, row);
    t->weaponType = type;
    int wclass = fpTPSGetWeaponClass(type);
    // Binoculars and map are shown only while standing still. As soon as the soldier moves, the
    // row already in use is kept, and type and class are worked out again to match it.
    if (move != TPS_MOVETYPE_STILL && (type == TPS_WEAPONTYPE_BINOCS || type == TPS_WEAPONTYPE_MAP) && t->row >= 0) {
        row = t->row;
        type = tslAnimGetRowWeaponType(t, row);
        t->weaponType = type;
        wclass = fpTPSGetWeaponClass(type);
    }
    // tslAnimPlayAttack opens this window to hold an attack point. Fields at -1 leave the request
    // alone, and the first call after the deadline clears them all.
    if (t->overrideUntil >= clock) {
        if (t->overridePose >= 0)
            pose = t->overridePose;
        if (t->overrideMove >= 0)
            move = t->overrideMove;
        if (t->overridePoint >= 0)
            point = t->overridePoint;
    } else if (t->overrideUntil != 0) {
        t->overrideUntil = 0;
        t->overridePose = t->overrideMove = t->overridePoint = -1;
    }
    // Recorded now because the rules below rewrite BACKWARD to WALK or FORWARD, after which the
    // direction could no longer be read from move.
    if (move == TPS_MOVETYPE_BACKWARD || t->torsoState == 2 || t->torsoState == 4 || t->torsoState == 5)
        t->flags |= TSLANIM_BACKWARDS;
    else
        t->flags &= ~TSLANIM_BACKWARDS;
    // Relies on the order of the movement values: whatever lies above IDLE becomes STILL for a
    // seated soldier.
    if (pose == TPS_POSETYPE_SIT && move > TPS_MOVETYPE_IDLE)
        move = TPS_MOVETYPE_STILL;
    // The attack bits tested here are those left by the previous call, since the new ones are
    // copied further down. A running fire loop or an unexpired readyUntil also keeps the weapon
    // up.
    if ((flags & TSLANIM_WALK) && pose == TPS_POSETYPE_STAND &&
        (point == TPS_POINTTYPE_RELAXED || point == TPS_POINTTYPE_READY) &&
        !(t->flags & (TSLANIM_ATTACK1 | TSLANIM_ATTACK2)) && t->fireLoop == 0 && clock > t->readyUntil) {
        // Walking lowers the weapon whatever the movement; only running steps become walking.
        if (move == TPS_MOVETYPE_FORWARD || move == TPS_MOVETYPE_BACKWARD)
            move = TPS_MOVETYPE_WALK;
        point = TPS_POINTTYPE_RELAXED;
    } else if (move == TPS_MOVETYPE_BACKWARD) {
        move = TPS_MOVETYPE_FORWARD;
    }
    if (pose == TPS_POSETYPE_STAND) {
        if (move == TPS_MOVETYPE_FORWARD && t->torsoState != 0 && t->strafeSide == 0)
            pose = TPS_POSETYPE_CROUCH;
        else if (moving(move) && point == TPS_POINTTYPE_AIM) // the same WALK or faster as the ease times
            pose = TPS_POSETYPE_CROUCH;
    } else if (pose == TPS_POSETYPE_PRONE && move != TPS_MOVETYPE_STILL && move != TPS_MOVETYPE_DEPLOYED &&
               point != TPS_POINTTYPE_RELAXED) {
        // Prone movement uses the RELAXED point, and IDLE then folds into STILL. DEPLOYED and
        // STILL don't come here and keep their point.
        point = TPS_POINTTYPE_RELAXED;
        if (move == TPS_MOVETYPE_IDLE)
            move = TPS_MOVETYPE_STILL;
    }
    // Placed after the posture rules, so the side step replaces whatever movement they chose,
    // except when swimming or standing still.
    if (pose != TPS_POSETYPE_SWIM && move != TPS_MOVETYPE_STILL && t->strafeSide != 0)
        move = t->strafeSide;
    if (type == TPS_WEAPONTYPE_BINOCS || type == TPS_WEAPONTYPE_MAP)
        point = TPS_POINTTYPE_READY;
    else if (type == TPS_WEAPONTYPE_ROCKET && moving(move))
        point = TPS_POINTTYPE_RELAXED;
    Vehicle* v = t->vehicle;
    bool riding = v && v->carrierId != 0;
    // Only the size of turnUntil is a deadline here; its sign is dropped before the comparison.
    int32_t turnUntil = t->turnUntil < 0 ? -t->turnUntil : t->turnUntil;
    // Turning on the spot needs moving feet. A TURN blend is used if one exists for the type or
    // for the current row's weapon; otherwise a walking or forward step stands in for it. Soldiers
    // on a carrier are left out.
    if (pose != TPS_POSETYPE_SWIM && clock <= turnUntil && !riding && move == TPS_MOVETYPE_STILL) {
        if (tslFindTPSBlend(pose, TPS_MOVETYPE_TURN, type, point, 0) ||
            tslFindTPSBlend(pose, TPS_MOVETYPE_TURN, rowWeapon(t, t->row), point, 1)) {
            move = TPS_MOVETYPE_TURN;
        } else {
            move = pose == TPS_POSETYPE_STAND && point == TPS_POINTTYPE_AIM ? TPS_MOVETYPE_WALK : TPS_MOVETYPE_FORWARD;
            if (pose == TPS_POSETYPE_PRONE &&
                (point == TPS_POINTTYPE_READY || point == TPS_POINTTYPE_RELOAD ||
                 (point == TPS_POINTTYPE_AIM && rowWeapon(t, row) == 53)))
                point = TPS_POINTTYPE_RELAXED;
        }
    }
    constexpr uint32_t kLook = TSLANIM_WEAPON_ALT | TSLANIM_PARA_BODY;
    // Must compare before the flags are overwritten on the next line; a changed look sets the LOD
    // check time to the current clock.
    if ((flags ^ t->flags) & kLook)
        t->lodCheckTime = clock;
    t->flags = (t->flags & ~kLook) | (flags & kLook);
    tslModelAltSelect(&t->bodySet, (flags & TSLANIM_PARA_BODY) ? 1 : 0);
    // t->row is still the previous row at this point, because the new one is stored only when the
    // change is accepted below.
    if (t->row >= 0 && t->row < kTslAnimRows)
        tslModelAltSelect(&t->weaponSets[t->row], (flags & TSLANIM_WEAPON_ALT) ? 1 : 0);
    constexpr uint32_t kAttacks = TSLANIM_ATTACK1 | TSLANIM_ATTACK2;
    t->flags = (t->flags & ~kAttacks) | (flags & kAttacks);
    // Runs before the readyUntil test below, so a shot shown in this call can raise the weapon in
    // the same call.
    tslAnimUpdateFiring(t);
    // The next shot's span starts here: without the stamp a shown shot has no time to leave in.
    if (t->vehicle)
        t->vehicle->lastAnimStateTime = uint32_t(clock);
    // These weapons show an attack as a single gesture. The bits are dropped once it is tried, so
    // the next call doesn't see an attack still in progress.
    if ((t->flags & kAttacks) &&
        (t->weaponType == TPS_WEAPONTYPE_GRENADE || t->weaponType == TPS_WEAPONTYPE_SATCHEL ||
         t->weaponType == TPS_WEAPONTYPE_KNIFE || t->weaponType > TPS_WEAPONTYPE_MAP)) {
        tslAnimPlayAttack(t, (t->flags & TSLANIM_ATTACK1) ? TPS_POINTTYPE_ATTACK1 : TPS_POINTTYPE_ATTACK2);
        t->flags &= ~kAttacks;
    }
    // After a shot the weapon stays READY until the deadline instead of sinking to RELAXED. For
    // class 1 a left strafe borrows the right strafe, and tslAnimSelectEaseTimes then gives it
    // speed -1.
    if (clock < t->readyUntil && point == TPS_POINTTYPE_RELAXED) {
        if (pose == TPS_POSETYPE_STAND && move != TPS_MOVETYPE_WALK && move != TPS_MOVETYPE_SPRINT) {
            point = TPS_POINTTYPE_READY;
            if (move == TPS_MOVETYPE_STRAFE_LEFT && wclass == 1)
                move = TPS_MOVETYPE_STRAFE_RIGHT;
        } else if (pose == TPS_POSETYPE_CROUCH && move == TPS_MOVETYPE_FORWARD) {
            point = TPS_POINTTYPE_READY;
        }
    }
    // Kept apart from type because a parachutist plays the blends of empty hands while the trooper
    // still records the weapon carried. A plain fall keeps the weapon's own blends.
    int blendType = type;
    if (flags & TSLANIM_PARACHUTE) {
        pose = TPS_POSETYPE_STAND;
        point = TPS_POINTTYPE_PARA;
        move = TPS_MOVETYPE_FALL;
        blendType = TPS_WEAPONTYPE_EMPTY;
    } else if (flags & TSLANIM_FALLING) {
        pose = TPS_POSETYPE_STAND;
        point = TPS_POINTTYPE_RELAXED;
        move = TPS_MOVETYPE_FALL;
    }
    t->flags &= ~TSLANIM_REPLACEMENT_BODY;
    if (flags & TSLANIM_PARACHUTE) {
        t->flags &= ~TSLANIM_CHUTE_HIDDEN;
        if (object && (object->flags & OBJECT_DYNASHADOW) && !fpFPSNoFirstPersonView())
            t->flags |= TSLANIM_REPLACEMENT_BODY;
    } else {
        t->flags |= TSLANIM_CHUTE_HIDDEN;
    }
    // Called ahead of the unchanged-state return, so the trooper is updated even when no blend has
    // to change.
    tslAnimUpdateTrooper(object, tslAnimIsOwn(t) ? 1 : 0);
    constexpr uint32_t kKept = TSLANIM_DEAD | TSLANIM_PARACHUTE | TSLANIM_FALLING;
    if (pose == t->pose && move == t->move && point == t->point && row == t->row && !((flags ^ t->flags) & kKept) &&
        !force)
        return 1;
    // None of the aim fractions reaches 99, so the applied values can't match and
    // tslAnimPlayStateBlend computes the weights afresh.
    t->aimElevApplied = t->aimThirdApplied = 99.0f;
    t->speedApplied = 0.0f;
    tslModel* m = t->skeletonModel;
    if (flags & TSLANIM_DEAD) {
        // State 5 is death under the parachute and 1 is any other. A repeat of the same state
        // stops here, so the death isn't started twice.
        int state = point == TPS_POINTTYPE_PARA ? 5 : 1;
        if (state == t->deathState)
            return 1;
        if (m)
            tslUpdateModel(m, 0, 1);
        if (state == 5) {
            tslRemoveAllBlendedAnimations(m, -1.0f, nullptr);
            tslAnimationBlend* death = tslTPSGetData().paraDeath;
            if (t->active && death) {
                if (tslPlayBlend(m, death, 1)) {
                    tslBlendControlSetMixin(m, death);
                    tslBlendControlSetLoopCount(m, death, 1);
                } else {
                    tslLog("Failed to play death blend %d (%s)!", 5, death->name);
                }
            }
        } else if (tslAnimIsOwn(t) || (object && frustumTestBox(object))) {
            // Done while deathState still holds the old value: the last argument is false for a
            // soldier who already died under the parachute and now reaches the ordinary death.
            // Soldiers other than the own one get a ragdoll only inside the view frustum.
            fpTPSStartRagdoll(t, -1, -1, t->deathState != 5);
        }
        tslAnimStopSounds(&t->soundState);
        t->deathState = state;
        tslAnimStopFireSound(t, -1);
        // State 5 leaves the flag clear, so the next key with DEAD still differs from the stored
        // flags and can move the soldier on to state 1 after landing.
        if (state == 1)
            t->flags |= TSLANIM_DEAD;
        return 1;
    }
    tslAnimResetBlendRequest(t);
    tslAnimBlendRequest& r = g_request;
    r.pose = t->pose;
    r.move = t->move;
    r.point = t->point;
    r.weaponType = blendType;
    r.weaponId = blendType == TPS_WEAPONTYPE_EMPTY ? 0 : rowWeapon(t, row);
    // The order matters from here: ease times and transition read the old state, then the new one
    // is stored, the old blends are removed with the chosen fade, and the new blend starts.
    tslAnimSelectEaseTimes(t, pose, move, point);
    if (distance <= 100.0f && m)
        tslAnimPlayPostureTransition(t, pose, move, point, blendType);
    // Entering the water clears the splash mark for this swim; staying in it leaves the mark as it
    // is.
    if (pose == TPS_POSETYPE_SWIM && t->pose != TPS_POSETYPE_SWIM)
        t->flags &= ~TSLANIM_SPLASHED;
    t->flags = (t->flags & ~(TSLANIM_PARACHUTE | TSLANIM_FALLING)) | (flags & (TSLANIM_PARACHUTE | TSLANIM_FALLING));
    t->row = row;
    t->weaponType = type;
    t->pose = pose;
    t->move = move;
    t->point = point;
    tslRemoveAllBlendedAnimations(m, r.removeFade, t->transitionBlend);
    r.start = true;
    r.pose = pose;
    r.move = move;
    r.point = point;
    tslAnimPlayStateBlend(&r);
    // A motion blend is layered over a soldier standing still nearby. The random start keeps
    // neighbours out of step, and the random weight lies between 1 and 3, or is exactly 1 when
    // aiming.
    if (move == TPS_MOVETYPE_STILL && t->fireLoop == 0 && distance <= 10.0f && m) {
        if (tslAnimationBlend* idle = tslFindTPSBlend(pose, TPS_MOVETYPE_STILL, blendType, TPS_POINTTYPE_MOTION, 0)) {
            tslAnimPlayBlend(t, idle, 0.1f, 0.1f, 1);
            tslBlendControlSetStartOffset(m, idle, uniform01());
            float w = point == TPS_POINTTYPE_AIM ? 1.0f : 1.0f + 2.0f * uniform01();
            tslBlendControlSetWeights(m, idle, w, 0, 0, 0);
        }
    }
    // The offset served the blends started above and must not shift those of the next change.
    t->nextStartOffset = 0;
    return 1;
}

// ---------------------------------------------------------------- blends

void tslAnimPlayBlend(tslAnimTrooper* t, tslAnimationBlend* blend, float easeIn, float easeOut, int resume)
{
    if (!t || !t->skeletonModel)
        return;
    if (!tslPlayBlendedAnimation(t->skeletonModel, blend, easeIn, easeOut, resume)) {
        tslLog("Failed to play blend!");
        return;
    }
    if (t->nextStartOffset > 0)
        tslBlendControlSetStartOffset(t->skeletonModel, blend, t->nextStartOffset);
}

// Finds the blend for a request, works out its weights from the aim and either starts or refreshes
// it. With start false it returns early once the aim and speed in use are already applied, so it
// can be called repeatedly at little cost. Null means no skeleton or no blend.
tslAnimationBlend* tslAnimPlayStateBlend(tslAnimBlendRequest* r)
{
    tslAnimTrooper* t = r ? r->trooper : nullptr;
    if (!t || !t->skeletonModel)
        return nullptr;
    tslAnimationBlend* blend = nullptr;
    // The blend made for the exact weapon comes first; the one for its weapon type is the
    // fallback.
    if (r->weaponId)
        blend = tslFindTPSBlend(r->pose, r->move, r->weaponId, r->point, 1);
    if (!blend)
        blend = tslFindTPSBlend(r->pose, r->move, r->weaponType, r->point, 0);
    if (!blend)
        return nullptr;
    // The layout is the number of animations that share the weight. Blend type 0 leaves one out,
    // so four animations give layout 3, while type 1 counts them all. Other types give 0 and keep
    // the full weight on the first.
    int layout = blend->blendType == 1 ? blend->animationCount : blend->blendType == 0 ? blend->animationCount - 1 : 0;
    float w[4] = {1, 0, 0, 0};
    float p = t->aimElev;
    if (layout == 2 || layout == 3) {
        if (!r->start && t->aimElev == t->aimElevTarget && t->aimElevTarget == t->aimElevApplied &&
            t->speed == t->speedApplied)
            return blend;
        // Two poses split by elevation: p = 0.25 gives 0.25 and 0.75. With three, the middle one
        // peaks at p = 0.5: p = 0.75 gives 0.5, 0.5, 0 and p = 0.25 gives 0, 0.5, 0.5.
        if (layout == 2) {
            w[0] = p;
            w[1] = 1 - p;
        } else {
            w[0] = std::max(0.0f, 2 * p - 1);
            w[1] = 1 - std::fabs(2 * p - 1);
            w[2] = std::max(0.0f, 1 - 2 * p);
        }
        for (int i = 0; i < 3; ++i)
            t->aimWeights[i] = w[i];
        // Marked as applied only on reaching the target, so the refresh keeps running while the
        // aim is still easing.
        if (t->aimElev == t->aimElevTarget)
            t->aimElevApplied = t->aimElevTarget;
    } else if (layout == 4 || layout == 5) {
        if (!r->start && t->aimThird == t->aimThirdTarget && t->aimThirdTarget == t->aimThirdApplied)
            return blend;
        // A product of two fractions, so the four weights add up to 1: side 0.5 and third 0.25
        // give 0.375, 0.125, 0.375 and 0.125.
        float s = t->aimSide, q = t->aimThird;
        w[0] = s * (1 - q);
        w[1] = s * q;
        w[2] = (1 - s) * (1 - q);
        w[3] = (1 - s) * q;
        if (t->aimThird == t->aimThirdTarget)
            t->aimThirdApplied = t->aimThirdTarget;
    } else if (!r->start && t->speed == t->speedApplied) {
        return blend;
    }
    t->speedApplied = t->speed;
    tslModel* m = t->skeletonModel;
    if (r->start) {
        tslAnimPlayBlend(t, blend, r->easeIn, r->easeOut, r->resumeIfRunning ? 1 : 0);
        if (r->loopCount)
            tslBlendControlSetLoopCount(m, blend, r->loopCount);
        if (r->removeWhenDone)
            tslBlendControlRemoveWhenDone(m, blend, r->doneCallback, t);
        // Follows tslAnimPlayBlend, so an offset in the request replaces the trooper's
        // nextStartOffset.
        if (r->startOffset != 0)
            tslBlendControlSetStartOffset(m, blend, r->startOffset);
        if (r->endOffset != 0)
            tslBlendControlSetEndOffset(m, blend, r->endOffset);
    }
    if (r->weightScale != 1.0f)
        for (float& x : w)
            x *= r->weightScale;
    tslBlendControlSetWeights(m, blend, w[0], w[1], w[2], w[3]);
    tslBlendControlSetSpeed(m, blend, t->speed, 0);
    return blend;
}

// Returns false when the attack may not play now: no row yet, farther than 50, or the last gesture
// still running. True means it was handled, even if no blend exists for it.
bool tslAnimPlayAttack(tslAnimTrooper* t, int point)
{
    if (!t || t->row < 0 || distanceOf(t) > 50.0f || now() < t->attackNext)
        return false;
    tslAnimationBlend* b = tslFindTPSBlend(t->pose, t->move, rowWeapon(t, t->row), point, 1);
    if (!b)
        b = tslFindTPSBlend(t->pose, t->move, t->weaponType, point, 0);
    if (!b)
        return true;
    int type = t->weaponType;
    // For these types nothing is played here. The attack point is set as an override, and the next
    // tslAnimSetModelState call selects its blend. The window is 900 ms per second of blend, so a
    // 2 second throw holds for 1800 ms and ends slightly early.
    if (type == TPS_WEAPONTYPE_GRENADE || type == TPS_WEAPONTYPE_SATCHEL || type == TPS_WEAPONTYPE_KNIFE ||
        type == TPS_WEAPONTYPE_LTMORTAR || type == TPS_WEAPONTYPE_BUILD) {
        float d = tslGetBlendDuration(b);
        t->overridePoint = point;
        t->attackNext = t->overrideUntil = now() + int32_t(900.0f * d);
        return true;
    }
    tslModel* m = t->skeletonModel;
    tslAnimPlayBlend(t, b, 0.1f, 0.1f, 1);
    tslBlendControlSetLoopCount(m, b, 1);
    tslBlendControlRemoveWhenDone(m, b, blendDone, t);
    tslBlendControlSetWeights(m, b, 1, 0, 0, 0);
    tslBlendControlSetSpeed(m, b, 1, 0);
    // Other weapons add the attack over the running state blend instead of replacing the state.
    tslBlendControlSetMixin(m, b);
    return true;
}

// Plays a random twitch for the current posture, within 50 units and not for a falling,
// parachuting or dead soldier.
void tslAnimPlayTwitch(OBJECT* object)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t || !t->active || distanceOf(t) > 50.0f ||
        (t->flags & (TSLANIM_FALLING | TSLANIM_PARACHUTE | TSLANIM_DEAD)))
        return;
    const tslTPSData& d = tslTPSGetData();
    if (t->pose < 0 || t->pose > 4)
        return;
    int count = d.twitchCount[t->pose];
    if (count <= 0)
        return;
    // Caps the count at five before the random pick, so the index stays between 0 and 4 whatever
    // the data says.
    if (count > 5)
        count = 5;
    int k = rand() % count;
    tslAnimationBlend* b = d.twitches[t->pose][k];
    tslModel* m = t->skeletonModel;
    if (!b || !tslPlayBlend(m, b, 1)) {
        tslLog("Failed to play twitch blend %d %d!", t->pose, k);
        return;
    }
    tslBlendControlSetLoopCount(m, b, 10);
    tslBlendControlSetEaseInDuration(m, b, 1.0f / 6.0f);
    tslBlendControlSetEaseOutDuration(m, b, 1.0f / 6.0f);
    tslBlendControlRemoveWhenDone(m, b, blendDone, t);
}

// ---------------------------------------------------------------- fire of other soldiers

void tslAnimStartFireSound(tslAnimTrooper* t, const double* position)
{
    Vehicle* v = t ? t->vehicle : nullptr;
    if (!v || t->row < 0 || t->row >= kTslAnimRows)
        return;
    VehWeaponRow& w = v->weaponRows[t->row];
    bool automatic = fpTPSGetFireClass(tslAnimGetRowWeaponType(t, t->row)) == 2;
    if (automatic && (w.loopActive || w.loopSlot > 0))
        return;
    int id = sndSlotAlloc();
    if (id < 0)
        return;
    sndSlotSetName(id, w.fireSound);
    sndSlotSetKind(id, automatic ? SND_KIND_LOOP_SECONDARY : SND_KIND_ONCE_SECONDARY);
    sndSlotInitMinDistance(id, w.soundMin);
    sndSlotInitMaxDistance(id, w.soundMax);
    if (position)
        sndSlotSetPosition(id, position[0], position[1], position[2]);
    // A slot that fails to start is given back here, since nothing else has recorded its number.
    if (!sndSlotStart(id)) {
        sndSlotFree(id);
        return;
    }
    // Only a loop is remembered, because tslAnimStopFireSound has to find it again.
    if (automatic) {
        w.loopActive = true;
        w.loopSlot = id;
    }
}

// Row -1 means the current row. The firing marks are cleared before the row is checked, so they
// are reset even when there is no sound to stop.
void tslAnimStopFireSound(tslAnimTrooper* t, int row)
{
    if (!t)
        return;
    if (row == -1)
        row = t->row;
    t->fireLoop = 0;
    Vehicle* v = t->vehicle;
    if (v && !tslAnimIsOwn(t))
        v->fireState = 0;
    // A trooper that never had a state has no row to stop.
    if (!v || row < 0 || row >= kTslAnimRows)
        return;
    if (fpTPSGetFireClass(tslAnimGetRowWeaponType(t, row)) != 2)
        return;
    VehWeaponRow& w = v->weaponRows[row];
    if (w.loopActive || w.loopSlot > 0) {
        // Ended, not freed: a loop still travelling to a far listener stops as late as it began.
        if (w.loopSlot > 0)
            sndSlotEndNow(w.loopSlot);
        w.loopActive = false;
        w.loopSlot = -1;
    }
}

// Drives the firing of other soldiers from the trigger state; the own trooper, non-person vehicles
// and troopers without a row are skipped.
void tslAnimUpdateFiring(tslAnimTrooper* t)
{
    Vehicle* v = t ? t->vehicle : nullptr;
    if (!v || tslAnimIsOwn(t) || !v->type || v->type->Type != VEH_TYPE_PERSON || !t->skeletonModel || t->row < 0)
        return;
    // A change of weapon ends the loop of the row that fired before; otherwise it would sound on,
    // since the code below looks at the current row only.
    if (t->row != v->lastFireRow) {
        if (v->lastFireRow >= 0)
            tslAnimStopFireSound(t, v->lastFireRow);
        v->lastFireRow = t->row;
    }
    switch (t->weaponType) {
    case TPS_WEAPONTYPE_RIFLE: case TPS_WEAPONTYPE_SMG: case TPS_WEAPONTYPE_PISTOL: case TPS_WEAPONTYPE_SATCHEL:
    case TPS_WEAPONTYPE_LMG: case TPS_WEAPONTYPE_ATR: case TPS_WEAPONTYPE_LTMORTAR: case TPS_WEAPONTYPE_ROCKET:
    case TPS_WEAPONTYPE_ANY:
        break;
    default:
        return;
    }
    // Releasing the trigger ends a running fire loop once; with fireLoop already 0 there is
    // nothing to do.
    if (!vehIsTriggerHeld(v, 0)) {
        if (t->fireLoop) {
            t->fireLoop = 0;
            v->fireState = 0;
            tslAnimStopFireSound(t, t->row);
        }
        return;
    }
    // When effects were shown, fire class 2 on a living soldier keeps the loop going and anything
    // else stops it. Each such shot also keeps the weapon raised for another 3000 ms.
    if (tslAnimFireWeaponEffects(v)) {
        if (!(t->flags & TSLANIM_DEAD) && fpTPSGetFireClass(t->weaponType) == 2)
            t->fireLoop = 1;
        else
            tslAnimStopFireSound(t, t->row);
        t->readyUntil = now() + 3000;
    }
}

// ---------------------------------------------------------------- small queries

int tslAnimIsSitting(OBJECT* object)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    return t && t->pose == TPS_POSETYPE_SIT;
}

// The return value tells whether a trooper was found; the answer itself goes to dead, which may be
// null and stays untouched without a trooper.
int tslAnimIsDead(OBJECT* object, int* dead)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t)
        return 0;
    if (dead)
        *dead = (t->flags & TSLANIM_DEAD) ? 1 : 0;
    return 1;
}

// The first own-controlled vehicle with a trooper decides. One without a trooper is passed over,
// and none at all counts as not dead.
int tslAnimIsOwnTrooperDead()
{
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        if (v->ownControl)
            if (tslAnimTrooper* t = vehGetTrooperAnim(v))
                return (t->flags & TSLANIM_DEAD) ? 1 : 0;
    return 0;
}

// Returns -1 when there is no trooper or the weapon isn't a rifle, so callers must tell that apart
// from 0, the normal look.
int tslAnimGetWeaponAlternate(Vehicle* vehicle)
{
    tslAnimTrooper* t = vehGetTrooperAnim(vehicle);
    if (!t || t->weaponType != TPS_WEAPONTYPE_RIFLE)
        return -1;
    return (t->flags & TSLANIM_WEAPON_ALT) ? 1 : 0;
}
