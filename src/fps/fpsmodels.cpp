// The first-person models: the skeleton, the arms and legs of the soldier's type, and every
// carried weapon's models and state animations, loaded once per spawn, updated once per game
// tick and drawn in the near pass; the attachments of weapon, clip and rifle grenade.
#include "fps/fpsarms.h"

#include "app/gmlp.h"
#include "app/pi.h"
#include "character/fpanimsets.h"
#include "character/fpweapon.h"
#include "character/tslmodel.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "fps/fps.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "hud/player.h"
#include "phys/fptpsdeathcam.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "world/ob.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Indexed through kTypeRow, not by infantry type directly: rows 0 to 2 are the line infantry, rows
// 3 to 5 the paratroopers.
const char* const kArms[6] = {"FPS\\arms\\armsmesh-britinf", "FPS\\arms\\armsmesh-germinf",
                              "FPS\\arms\\armsmesh-frenchinf", "FPS\\arms\\brit_para_armmesh",
                              "FPS\\arms\\germ_para_armmesh", "FPS\\arms\\french_para_armmesh"};
// Rows 3 to 5 repeat rows 0 to 2, so the one row number from kTypeRow fits both tables although
// the paratroopers have no legs of their own here.
const char* const kLegs[6] = {"FPS\\legs\\brit-legs", "FPS\\legs\\german-legs", "FPS\\legs\\french-legs",
                              "FPS\\legs\\brit-legs", "FPS\\legs\\german-legs", "FPS\\legs\\french-legs"};
// Row of the two tables above per infantry type.
const int kTypeRow[NUM_INFANTRY_TYPES] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 3, 4, 5, 0, 1, 2, 0, 1, 0, 0, 0};
constexpr const char* kSkeleton = "FPS\\fullskeleton";
constexpr const char* kReplacementArms = "FPS\\arms\\replacement_arms_maps";

// The new control's events are queued for the model: the weapon's mesh events fire from them.
tslControl* layerPlay(tslModel* m, tslAnimation* a)
{
    // A missing model or animation gives a null control, which layerComplete reports as finished.
    tslControl* c = m && a ? tslPlayAnimation(m, a) : nullptr;
    tslQueueControlEvents(c);
    return c;
}
void layerRelease(tslControl* c) { tslReleaseControl(c); }
// Null counts as complete, so a state without an animation does not keep its caller waiting for an
// end that cannot come.
int layerComplete(tslControl* c) { return c ? tslIsControlComplete(c) : 1; }
void layerLoop(tslControl* c, int n) { tslControlSetLoopCount(c, n); }
void layerEaseIn(tslControl* c, float s) { tslControlSetEaseInDuration(c, s); }
void layerEaseOut(tslControl* c, float s) { tslControlSetEaseOutDuration(c, s); }
void layerSpeed(tslControl* c, float s) { tslControlSetSpeed(c, s); }
void layerLastFrame(tslControl* c) { tslControlSetLastFrame(c); }
int layerAttach(tslModel* m, const char* own, tslModel* parent, const char* bone)
{
    // A missing model on either side is a failed attach (0), the value on which fpFPSAttachModels
    // gives up for the weapon itself.
    return m && parent ? tslAttachModel(m, own, parent, bone) : 0;
}
void layerDetach(tslModel* m) { tslDetachModel(m); }
bool layerBone(tslModel* m, const char* bone, float out[16])
{
    // The short circuit leaves out untouched when the model or the bone name is missing.
    return m && bone && tslGetBonePosition(m, bone, out) != 0;
}

// fpFPSAnimLayer hands this table out by reference, so replacing an entry changes what
// fpFPSAttachModels and fpFPSDetachWeapon call from then on.
FPSAnimLayer g_layer = fpFPSDefaultAnimLayer();

// The weapon model's mesh events: hide and show a mesh or the model.
void weaponEvent(void*, tslModel* model, int index)
{
    // Types 2 and 3 hide and show the named mesh, 4 and 5 the whole model; the odd number of each
    // pair shows. The mesh events need a name, the model events do not.
    const int type = tslGetQueuedEventType(model, index);
    const char* name = tslGetQueuedEventName(model, index);
    if ((type == 2 || type == 3) && name)
        tslSetMeshVisible(model, name, type == 3);
    else if (type == 4 || type == 5)
        tslSetModelVisible(model, type == 5);
}

// A model by name below "tslData"; a missing file leaves the entry empty.
tslModel* loadModel(const char* name, tslModel* parent)
{
    // An empty name means the weapon's data has no such model, which is normal and not logged.
    if (!name || !*name)
        return nullptr;
    char path[320];
    // snprintf returns the length the full text would need, so n at or above the buffer size means
    // a cut path; that is treated like a missing file rather than looked up.
    const int n = std::snprintf(path, sizeof path, "tslData\\%s.tsl", name);
    if (n <= 0 || n >= int(sizeof path) || !fsExists(path)) {
        dbgMessage(DBG_FPS, 2, "fpFPSLoadModels: no model %s", name);
        return nullptr;
    }
    // The loader gets the bare name; the path built above serves the existence check alone.
    return tslLoadModel(name, parent, nullptr, 1, -1, 1);
}

tslAnimation* loadAnimation(const std::string& name)
{
    // States without an animation name keep a null entry, which layerPlay accepts.
    return name.empty() ? nullptr : tslLoadAnimation(name.c_str(), 1, 1);
}

// Hides each mesh the list names (blanks and commas between names; at most 128 characters read).
void hideMeshes(tslModel* model, const char* list)
{
    if (!model || !list)
        return;
    // strtok writes terminators into the text it splits, so it works on a copy and the weapon's
    // own list stays whole.
    char text[kFpHiddenMeshesMax + 1];
    std::snprintf(text, sizeof text, "%s", list);
    for (char* word = std::strtok(text, " ,"); word; word = std::strtok(nullptr, " ,"))
        tslSetMeshVisible(model, word, 0);
}

// The range test matters as much as the exclusions: loadWeapon uses the id as an index into
// s.weapons.
bool drawnWeapon(int id) { return id != NO_WEAPON && id != BINOCS && id != MAP && id > 0 && id < NUM_WEAPONS; }

// Fills one entry of s.weapons. A weapon model already present marks the entry as loaded, so the
// same weapon in a second slot or at a later spawn costs nothing. The id must have passed
// drawnWeapon.
void loadWeapon(FPSState& s, int id)
{
    const FPSWeaponData* w = fpWeaponData(id);
    FPSState::WeaponModels& m = s.weapons[id];
    if (!w || m.weapon)
        return;
    m.weapon = loadModel(w->weaponModel, nullptr);
    if (m.weapon) {
        // The events that layerPlay queues reach weaponEvent through this callback; its first
        // argument is ignored there, hence the null.
        tslSetEventCallback(m.weapon, nullptr, weaponEvent);
        hideMeshes(m.weapon, w->hiddenMeshes);
    }
    m.clip = loadModel(w->clipModel, nullptr);
    m.attachments[0] = loadModel(w->auxRGCupModel, nullptr);
    // The second attachment (the rifle grenade) is the cup file's second model when it has one.
    if (w->auxRGCupModel && *w->auxRGCupModel) {
        // The suffix picks a model inside the same file, so the existence check below uses the
        // name without it.
        const std::string second = std::string(w->auxRGCupModel) + "@1";
        char path[320];
        std::snprintf(path, sizeof path, "tslData\\%s.tsl", w->auxRGCupModel);
        if (fsExists(path))
            m.attachments[1] = tslLoadModel(second.c_str(), nullptr, nullptr, 1, -1, 1);
    }
    // Attachments start hidden; updateAll skips the first one for as long as it stays so.
    for (tslModel* a : m.attachments)
        if (a)
            tslSetModelVisible(a, 0);
    for (int k = 0; k < 3; ++k)
        m.single[k] = loadAnimation(fpExtraAnimation(id, k));
    // Arms, weapon and clip each have their own animation per state, all indexed by the same state
    // number.
    for (int state = 0; state < NUM_WEAP_STATES; ++state) {
        m.arms[state] = loadAnimation(fpArmsAnimation(id, state));
        m.weaponAnim[state] = loadAnimation(fpWeaponAnimation(id, state));
        m.clipAnim[state] = loadAnimation(fpClipAnimation(id, state));
    }
}

// The frame time of the last model tick. Loading and releasing set it to -1, so the next
// fpFPSUpdateModels runs a full tick even within the same frame time.
int32_t g_lastTick = -1;

// Goes from parent to child: the skeleton, then the arms and the weapon that hang on it, then the
// clip that hangs on the weapon. Null entries are skipped.
void updateAll(FPSState& s)
{
    auto up = [](tslModel* m) {
        if (m)
            tslUpdateModel(m, 1, 1);
    };
    up(s.skeleton);
    up(s.armsInUse);
    up(s.weaponInUse);
    up(s.clipInUse);
    up(s.legsInUse);
    // fpFPSAttachModels does not tie this attachment to a bone, so it needs its rotation and
    // position from the state on each update.
    if (tslModel* a = s.attachmentsInUse[0]) {
        if (tslIsModelVisible(a)) {
            tslSetModelRotation(a, s.attachMatrix);
            tslSetModelPosition(a, s.attachPosition[0], s.attachPosition[1], s.attachPosition[2]);
            tslUpdateModel(a, 1, 1);
        }
    }
    up(s.attachmentsInUse[1]);
}

} // namespace

// The initializer is positional: the functions must stand in the order of FPSAnimLayer's fields.
FPSAnimLayer fpFPSDefaultAnimLayer()
{
    return FPSAnimLayer{layerPlay, layerRelease, layerComplete, layerLoop, layerEaseIn, layerEaseOut,
                        layerSpeed, layerLastFrame, layerAttach, layerDetach, layerBone};
}
FPSAnimLayer& fpFPSAnimLayer() { return g_layer; }

const char* fpFPSArmsModelName(int type)
{
    // An unknown type gives null, which loadModel turns into an empty entry.
    return type >= 0 && type < NUM_INFANTRY_TYPES ? kArms[kTypeRow[type]] : nullptr;
}
const char* fpFPSLegsModelName(int type)
{
    return type >= 0 && type < NUM_INFANTRY_TYPES ? kLegs[kTypeRow[type]] : nullptr;
}

// The flag doubles as the mark of the player's own body; fpFPSLoadModels puts it on the trooper
// object and its child.
bool fpFPSIsOwnBody(const OBJECT* object) { return object && (object->flags & OBJECT_DYNASHADOW); }

// Prepares the models for a new life and returns 1, or 0 when the weapon in hand cannot be
// attached. What earlier spawns loaded is kept, so a respawn loads just the types and weapons not
// seen before.
int fpFPSLoadModels(Vehicle* vehicle)
{
    FPSState& s = fpFPSGetState();
    if (vehicle && vehicle->trooperObject) {
        vehicle->trooperObject->flags |= OBJECT_DYNASHADOW;
        if (OBJECT* child = vehicle->trooperObject->child)
            child->flags |= OBJECT_DYNASHADOW;
    }
    // Must come before the reads of s below, so that type, slots and weapon in hand are those of
    // this spawn.
    fpFPSSetupAtSpawn(vehicle);
    const int type = s.infantryType >= 0 && s.infantryType < NUM_INFANTRY_TYPES ? s.infantryType : 0;
    // The skeleton comes first because the arms are loaded with it as their parent.
    if (!s.skeleton)
        s.skeleton = loadModel(kSkeleton, nullptr);
    if (!s.armsModels[type])
        s.armsModels[type] = loadModel(fpFPSArmsModelName(type), s.skeleton);
    if (!s.legsModels[type])
        s.legsModels[type] = loadModel(fpFPSLegsModelName(type), nullptr);
    const std::string& torso = fpTorsoTexture(type, 0);
    const std::string& torsoPara = fpTorsoTexture(type, 1);
    if (!torso.empty() && !torsoPara.empty()) {
        if (!s.replacementArms)
            s.replacementArms = loadModel(kReplacementArms, nullptr);
        // The model layer keeps one texture set per model: the torso textures change nothing more.
        (void)piFindTextureByName(torso.c_str());
    }
    for (int row = 0; row < FPS_NUM_SLOTS; ++row)
        if (drawnWeapon(s.slotWeapons[row]))
            loadWeapon(s, s.slotWeapons[row]);
    // Entry 0 is not filled by the loop above, as drawnWeapon demands an id above 0; falling back
    // to it therefore means nothing in hand.
    const int hand = s.weaponInHand >= 0 && s.weaponInHand < NUM_WEAPONS ? s.weaponInHand : 0;
    s.armsInUse = s.armsModels[type];
    s.weaponInUse = s.weapons[hand].weapon;
    s.clipInUse = s.weapons[hand].clip;
    s.attachmentsInUse[0] = s.weapons[hand].attachments[0];
    s.attachmentsInUse[1] = s.weapons[hand].attachments[1];
    // No legs are drawn after a spawn until legsInUse is set elsewhere; a null model counts as
    // drawn.
    s.legsInUse = nullptr;
    // The record is not const here: the mark, true for a non-empty gunsight name, is written back
    // into it.
    if (FPSWeaponData* w = fpWeaponData(hand)) {
        w->sniperSightMark = w->sniperGunSight && *w->sniperGunSight;
        if (w->sniperSightMark)
            persGunsightLoadInstrument(w->sniperGunSight);
    }
    // On failure the function leaves before s.ready is set, and the log gives the weapon's number.
    if (!fpFPSAttachModels(hand)) {
        char text[255];
        std::snprintf(text, sizeof text, "fpFPSLoadModels: fpFPSAttachWeapon failed %d", hand);
        dbgMessage(DBG_FPS, 2, "%s", text);
        return 0;
    }
    fpFPSChangeState(hand, IDLE, -1, -1);
    s.weaponState = IDLE;
    // Opens the gate that fpFPSUpdateModels and fpFPSFrame test before they do a soldier's tick.
    s.ready = true;
    g_lastTick = -1;
    // A new life: the death camera forgets the last one's body and eye.
    fpTPSDeathCameraReset();
    return 1;
}

// Updates at once, whatever g_lastTick says, and does not count as a tick: the next
// fpFPSUpdateModels still does its own.
void fpFPSUpdateModelsNow()
{
    FPSState& s = fpFPSGetState();
    updateAll(s);
}

// May be called several times in a frame: the tick's work runs once per value of gmlpFrameTime,
// the drawing on each call with render set. Returns 0 only when a model fails to draw.
int fpFPSUpdateModels(OBJECT*, int render)
{
    FPSState& s = fpFPSGetState();
    ++fpsCounters().modelUpdates;
    if (render)
        ++fpsCounters().modelDraws;
    if (!s.ready)
        return 1;
    const int32_t tick = int32_t(gmlpFrameTime);
    if (tick != g_lastTick) {
        g_lastTick = tick;
        s.lastModelUpdateTick = tick;
        ++s.modelTicks;
        if (s.lastSetStateTick != tick) // the frame step may have run it this tick
            fpFPSSetState();
        // Placement follows the state change and precedes the update, so the models are updated
        // where this tick puts them.
        fpFPSPlaceViewModel();
        updateAll(s);
    }
    // Tested after the tick's work, so animations keep running while the soldier is seen from
    // outside.
    if (!render || fpFPSShowsThirdPersonBody())
        return 1;
    // A missing model counts as drawn; otherwise a weapon without a clip would end the pass early.
    auto draw = [](tslModel* m) { return !m || tslRenderModel(m, 0) != 0; };
    if (!draw(s.skeleton))
        return 0;
    if (s.drawArms && !draw(s.armsInUse))
        return 0;
    if (s.drawWeapon && !draw(s.weaponInUse))
        return 0;
    if (s.drawClip && !draw(s.clipInUse))
        return 0;
    if (!draw(s.legsInUse))
        return 0;
    // The weapon number indexes s.weapons here, so it is checked first; each attachment has its
    // own draw flag.
    if (s.weaponInHand > 0 && s.weaponInHand < NUM_WEAPONS)
        for (int k = 0; k < 2; ++k)
            if (s.weapons[s.weaponInHand].drawAttachment[k] && !draw(s.attachmentsInUse[k]))
                return 0;
    return 1;
}

FPSUnitState* fpFPSGetOwnUnitState() { return fpFPSRecordOf(persGetOwnVehicle() ? playerGetVehicle() : nullptr); }

// Being killed in the first kind shows the body whatever the unit's flags say; otherwise the
// outside view flag decides.
bool fpFPSShowsThirdPersonBody()
{
    if (!playerGetVehicle())
        return false;
    if (persIsKilledKind1())
        return true;
    const FPSUnitState* u = fpFPSRecordOf(playerGetVehicle());
    return u && (u->unitFlags & FPS_UNIT_OUTSIDE_VIEW);
}

// Playing animations are let go first, then the animation data, then the models. Each entry
// becomes null, which is what makes a later load fill it again.
void fpFPSReleaseModels()
{
    FPSState& s = fpFPSGetState();
    fpFPSReleaseAnimations();
    // Takes the pointer by reference so that the table entry itself is cleared, not a copy.
    auto releaseModel = [](tslModel*& m) {
        tslReleaseModel(m);
        m = nullptr;
    };
    auto releaseAnimation = [](tslAnimation*& a) {
        tslReleaseAnimation(a);
        a = nullptr;
    };
    for (FPSState::WeaponModels& w : s.weapons) {
        for (int state = 0; state < NUM_WEAP_STATES; ++state) {
            releaseAnimation(w.arms[state]);
            releaseAnimation(w.weaponAnim[state]);
            releaseAnimation(w.clipAnim[state]);
        }
        for (tslAnimation*& a : w.single)
            releaseAnimation(a);
    }
    releaseModel(s.skeleton);
    for (int type = 0; type < NUM_INFANTRY_TYPES; ++type) {
        releaseModel(s.armsModels[type]);
        releaseModel(s.legsModels[type]);
    }
    releaseModel(s.replacementArms);
    for (FPSState::WeaponModels& w : s.weapons) {
        releaseModel(w.weapon);
        releaseModel(w.clip);
        for (tslModel*& m : w.attachments)
            releaseModel(m);
        w.drawAttachment[0] = w.drawAttachment[1] = false;
    }
    // These are second pointers to models owned by the tables above, so they are cleared and not
    // released again.
    s.armsInUse = s.weaponInUse = s.clipInUse = s.legsInUse = nullptr;
    s.attachmentsInUse[0] = s.attachmentsInUse[1] = nullptr;
    g_lastTick = -1;
}

// ---------------------------------------------------------------- attachments

int fpFPSAttachModels(int weapon)
{
    FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpWeaponData(weapon);
    // Returns 1 when there is nothing to attach. Only a failed weapon gives 0; a failed clip or
    // grenade is logged and the weapon is used without it.
    if (!w || weapon == NO_WEAPON)
        return 1;
    FPSState::WeaponModels& m = s.weapons[weapon];
    FPSAnimLayer& L = fpFPSAnimLayer();
    if (!m.weapon)
        return 1; // nothing drawn for this weapon (binoculars, the map, a missing model)
    // The weapon goes first, since clip and grenade are attached to it.
    if (!L.attach(m.weapon, w->weaponConnect, s.skeleton, w->weaponConnectTo)) {
        dbgMessage(DBG_FPS, 2, "Failed to attach %d to skeleton", weapon);
        return 0;
    }
    if (m.clip && w->clipConnect && w->clipConnectTo && !L.attach(m.clip, w->clipConnect, m.weapon, w->clipConnectTo))
        dbgMessage(DBG_FPS, 2, "Failed to attach clip to gun %d", weapon);
    // A loaded grenade sits at another connection point than one not yet loaded.
    if (m.attachments[1] && w->auxRGGrenadeConnect) {
        const char* to = w->rgGrenadeLoaded ? w->auxRGGrenadeConnectToAlt : w->auxRGGrenadeConnectTo;
        if (to && !L.attach(m.attachments[1], w->auxRGGrenadeConnect, m.weapon, to))
            dbgMessage(DBG_FPS, 2, "Failed to attach aux %d to gun %d", 1, weapon);
    }
    return 1;
}

int fpFPSDetachWeapon(int weapon)
{
    FPSState& s = fpFPSGetState();
    const FPSWeaponData* w = fpWeaponData(weapon);
    if (!w)
        return 1;
    FPSState::WeaponModels& m = s.weapons[weapon];
    FPSAnimLayer& L = fpFPSAnimLayer();
    // The reverse of attaching: what hangs on the weapon is taken off before the weapon leaves the
    // skeleton.
    if (m.clip && w->clipConnect && w->clipConnectTo)
        L.detach(m.clip);
    if (m.attachments[0] && w->auxRGCupConnect && w->auxRGCupConnectTo)
        L.detach(m.attachments[0]);
    if (m.attachments[1] && w->auxRGGrenadeConnect && w->auxRGGrenadeConnectTo)
        L.detach(m.attachments[1]);
    if (m.weapon)
        L.detach(m.weapon);
    return 1;
}
