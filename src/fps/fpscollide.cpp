// The posture colliders and the soldier's collision pass.
#include "fps/fpscollide.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "ml/mlmodel.h"
#include "net/strat.h"
#include "net/stratowner.h"
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "phys/physgeomobject.h"
#include "script/scenario.h"
#include "script/scenobject.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/ui.h"
#include "ui/uigame.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehgear.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <cmath>
#include <memory>

namespace {

// Category bits of what the soldier touches.
enum : uint32_t {
    CAT_WATER = 0x10,
    // The mask spans the four bits 0x100 to 0x800, so it also contains CAT_VEHICLE_SURFACE and
    // CAT_SAME_OBJECT_GROUND.
    CAT_RIDE_SURFACES = 0xF00,
    CAT_VEHICLE_SURFACE = 0x400,
    CAT_SAME_OBJECT_GROUND = 0x800,
    CAT_PREFERRED_GROUND = 0x200000,
    CAT_FACILITY_AREA = 0x80000,
    CAT_OBJECT_AREA = 0x40000,
    CAT_SCENARIO_OBJECT = 0x8000000,
    CAT_TRIGGER_VOLUME = 0x10000000,
    CAT_TUTORIAL_OBJECTS = 0x98080FE,
};

// Owned here and indexed by postureIndex. g_data.query points at one of them without owning it, so
// it has to be cleared whenever they are freed.
std::unique_ptr<FPSCollider> g_colliders[3];
bool g_registered = false;
dxSpace* g_registeredRoot = nullptr; // the root space the queries test against
FPSColliderData g_data{};

// What one pass leaves for the next: the direction that can end a skip, and whether the capture
// area was already entered.
struct PassState {
    // Despite the name this is the unit direction of travel or facing of the last pass that was
    // not skipped, not the distance he was pushed.
    double lastPush[3];
    double lastNormal[3];
    StratDB::StratObject* facility;
    bool hadCaptureArea;
    uint32_t lastEventTick;
    uint32_t lastContactTick;
} g_pass{};

StratDB::StratObject* stratOfGeom(dxGeom* g) { return fpFPSStratOfObject(g ? physGeomGetObject(g) : nullptr); }

// The first facility up the object's parents, when another side holds it and it is open.
bool enemyFacility(StratDB::StratObject* s)
{
    // The climb ends after eight parents, so even a chain that closes on itself cannot hang the
    // pass.
    for (int depth = 0; s && s->StratClass != CLASS_FACILITY && depth < 8; ++depth)
        s = s->ParentStratObject();
    const Vehicle* own = playerGetVehicle();
    return s && s->StratClass == CLASS_FACILITY && own && s->GameSide() != own->side && (stratGetOwner(s, 0) & 1);
}
void scenarioTrigger(const char* name, const char* what) { ScenarioManager::GetInstance()->RunObject(name, 1, what); }
void gameEvent(int code) { uiGameEvent(code, nullptr); }
// The defaults used in play. fpFPSCollideHooks hands out a reference to this table, so a test can
// swap single entries.
FPSCollideHooks g_hooks{stratOfGeom, enemyFacility, scenarioTrigger, gameEvent, vehNearGroundProbe};

int postureIndex(int posture) { return posture == 0 ? 0 : posture == 1 ? 1 : 2; }

double physHeight(double z) { return z; } // the physics frame shares the world's vertical

} // namespace

StratDB::StratObject* fpFPSStratOfObject(const OBJECT* object)
{
    return static_cast<StratDB::StratObject*>(trncdGetStratObject(object ? trnFindObjectEntry(object) : nullptr));
}

// ---------------------------------------------------------------- colliders

FPSCollider::FPSCollider() : colliderQuery(nullptr, false) { setMaxContacts(10); }

// Offset and direction are kept in the body frame, and place turns them into the world on each
// pass. The direction is scaled to unit length, so it must not be zero: (0, -0.2, 0.8) is stored
// as about (0, -0.243, 0.970).
void FPSCollider::addRay(double length, double x, double y, double z, double dx, double dy, double dz, uint32_t collide)
{
    dGeomID g = dCreateRay(nullptr, length);
    addGeom(g, FPS_COLLIDER_CATEGORY, collide);
    const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
    shapes_.push_back({g, {x, y, z}, {dx / l, dy / l, dz / l}, true, collide});
}

void FPSCollider::addSphere(double radius, double x, double y, double z, uint32_t collide)
{
    dGeomID g = dCreateSphere(nullptr, radius);
    addGeom(g, FPS_COLLIDER_CATEGORY, collide);
    shapes_.push_back({g, {x, y, z}, {0, 0, 0}, false, collide});
}

// The box is centred on the soldier's origin, so a size of 4 reaches 2 m to each side, above and
// below.
void FPSCollider::addBox(double size, uint32_t collide)
{
    dGeomID g = dCreateBox(nullptr, size, size, size);
    addGeom(g, FPS_COLLIDER_CATEGORY, collide);
    shapes_.push_back({g, {0, 0, 0}, {0, 0, 0}, false, collide});
}

void FPSCollider::addCommon(double rayHeight)
{
    // Starting 2 m up with a length of 2, this ray ends at the soldier's origin: it meets water
    // surfaces above his feet, never those below them.
    addRay(2, 0, 0, 2, 0, 0, -1, FPS_COLLIDE_WATER);
    // One very long ray finds ground however far below. The four shorter ones around it, 2.5 cm
    // off on both axes, still hit where the middle one slips through a narrow gap.
    addRay(10000, 0, 0, rayHeight, 0, 0, -1, FPS_COLLIDE_GROUND);
    for (double x : {-0.025, 0.025})
        for (double y : {-0.025, 0.025})
            addRay(3, x, y, rayHeight, 0, 0, -1, FPS_COLLIDE_GROUND);
}

void FPSCollider::place(const double position[3], const float m[16])
{
    double local[3];
    physToLocalPosition(local, position);
    // Row vectors: body axis i of the orientation is its row i.
    auto turn = [m](const double v[3], double out[3]) {
        // A standing sphere at (0, 0, 1.1) thus lands 1.1 along row 2 of the orientation, the
        // body's up axis.
        for (int k = 0; k < 3; ++k)
            out[k] = v[0] * m[k] + v[1] * m[4 + k] + v[2] * m[8 + k];
    };
    // The physics matrix has rows of four and multiplies column vectors, so the body axes, rows in
    // m, must become columns here. Copying m straight across would turn the box the opposite way.
    dMatrix3 r = {m[0], m[4], m[8], 0, m[1], m[5], m[9], 0, m[2], m[6], m[10], 0};
    for (const Shape& s : shapes_) {
        double at[3];
        turn(s.offset, at);
        if (s.ray) {
            double dir[3];
            turn(s.direction, dir);
            // Setting a ray replaces its start and direction and leaves its length as created, so
            // the reach chosen in the constructor holds.
            dGeomRaySet(s.geom, local[0] + at[0], local[1] + at[1], local[2] + at[2], dir[0], dir[1], dir[2]);
        } else {
            dGeomSetPosition(s.geom, local[0] + at[0], local[1] + at[1], local[2] + at[2]);
            dGeomSetRotation(s.geom, r);
        }
    }
    markDirty();
}

// Null means the geometry belongs to another query; the pass skips such contacts.
const FPSCollider::Shape* FPSCollider::shapeOf(const dxGeom* geom) const
{
    for (const Shape& s : shapes_)
        if (s.geom == geom)
            return &s;
    return nullptr;
}

// The three spheres overlap and cover heights from 0.3 to 1.55 m. An obstacle lower than 0.3 m
// touches none of them, which lets the soldier step over it and leaves its top to the ground rays.
FPSStandCollider::FPSStandCollider()
{
    addCommon(1.5);
    addSphere(0.45, 0, 0, 1.1, FPS_COLLIDE_PUSH);
    addSphere(0.3, 0, 0, 0.8, FPS_COLLIDE_PUSH);
    addSphere(0.15, 0, 0, 0.45, FPS_COLLIDE_PUSH);
    addRay(0.8, 0, 0, 1, 0, -0.2, 0.8, FPS_COLLIDE_PUSH);
    addBox(4, FPS_COLLIDE_TRACKED);
}

FPSKneelCollider::FPSKneelCollider()
{
    addCommon(1.5);
    addSphere(0.45, 0, -0.2, 1.1, FPS_COLLIDE_PUSH);
    addSphere(0.3, 0, -0.2, 0.8, FPS_COLLIDE_PUSH);
    addSphere(0.15, 0, -0.2, 0.45, FPS_COLLIDE_PUSH);
    addRay(1, 0, -0.2, 0.5, 0, -0.2, 0.8, FPS_COLLIDE_PUSH);
    addBox(4, FPS_COLLIDE_TRACKED);
}

// Lying down, the ground rays start at 1 m rather than 1.5, so addCommon does not fit. Five
// spheres 0.2 apart with radius 0.15 overlap into one row along the body, from y -0.85 to 0.25,
// and a second water ray looks 0.6 further along y.
FPSProneCollider::FPSProneCollider()
{
    addRay(2, 0, 0, 2, 0, 0, -1, FPS_COLLIDE_WATER);
    addRay(2, 0, 0.6, 2, 0, 0, -1, FPS_COLLIDE_WATER);
    addRay(10000, 0, 0, 1, 0, 0, -1, FPS_COLLIDE_GROUND);
    for (double x : {-0.025, 0.025})
        for (double y : {-0.025, 0.025})
            addRay(3, x, y, 1, 0, 0, -1, FPS_COLLIDE_GROUND);
    for (double y : {-0.7, -0.5, -0.3, -0.1, 0.1})
        addSphere(0.15, 0, y, 0.25, FPS_COLLIDE_PUSH);
    addRay(1, 0, 0, 0.25, 0, -0.2, 0.8, FPS_COLLIDE_PUSH);
    addBox(4, FPS_COLLIDE_TRACKED);
}

FPSColliderData* fpFPSGetColliderQuery() { return &g_data; }
FPSCollideHooks& fpFPSCollideHooks() { return g_hooks; }

void fpFPSRegisterColliders()
{
    // A world made anew since: the queries would test a space that is gone.
    if (g_registered && g_registeredRoot != physGetRootSpace())
        fpFPSReleaseColliders();
    if (g_registered || !physGetRootSpace())
        return;
    g_registeredRoot = physGetRootSpace();
    g_colliders[0] = std::make_unique<FPSStandCollider>();
    g_colliders[1] = std::make_unique<FPSKneelCollider>();
    g_colliders[2] = std::make_unique<FPSProneCollider>();
    // A space is itself a geometry to the physics library, so testing against the root space tests
    // against what it contains.
    for (auto& c : g_colliders)
        c->addTestGeom(reinterpret_cast<dxGeom*>(physGetRootSpace()));
    g_registered = true;
    fpFPSSelectPostureCollider();
}

void fpFPSReleaseColliders()
{
    // The pointer goes first, so nothing can reach a freed collider through the record.
    g_data.query = nullptr;
    for (auto& c : g_colliders)
        c.reset();
    g_registered = false;
    g_registeredRoot = nullptr;
}

FPSCollider* fpFPSPostureCollider(int posture) { return g_colliders[postureIndex(posture)].get(); }

void fpFPSSelectPostureCollider() { g_data.query = fpFPSPostureCollider(fpFPSGetState().poseTarget); }

void fpFPSSelectPostureColliderFor(int posture)
{
    g_data.query = nullptr;
    g_data.query = fpFPSPostureCollider(posture);
}

// ---------------------------------------------------------------- the pass

namespace {

struct Candidate {
    bool found = false;
    double height = 0;
    dxGeom* geom = nullptr;
    double normalZ = 0;
};

void keepHighest(Candidate& c, double height, dxGeom* geom, double normalZ)
{
    // The strict comparison keeps the first of two hits at equal height.
    if (!c.found || height > c.height) {
        c.found = true;
        c.height = height;
        c.geom = geom;
        c.normalZ = normalZ;
    }
}

uint32_t categoryOf(dxGeom* g) { return g ? uint32_t(dGeomGetCategoryBits(g)) : 0; }

// Geometry data may point at things other than vehicles, so the pointer counts as a vehicle only
// after it is found in the vehicle list.
Vehicle* vehicleOfGeom(dxGeom* g)
{
    void* data = g ? dGeomGetData(g) : nullptr;
    Vehicle* v = static_cast<Vehicle*>(data);
    return data && vehIsListed(v) ? v : nullptr;
}

} // namespace

// The pass places the posture query, collects its contacts, sorts them by the shape that made
// them, then applies the results in order: push, ground, areas, triggers, events. Every early
// return leaves the later results as the previous pass set them.
void fpFPSCollide(void*, double dt, bool force)
{
    if (!force && !uiInGame())
        return;
    VehicleModelData* d = fpFPSOwnModel();
    if (!d)
        return;
    // Called on every pass so the colliders follow a rebuilt physics world. While the root space
    // is unchanged it does nothing.
    fpFPSRegisterColliders();
    if (!g_data.query)
        fpFPSSelectPostureCollider();
    FPSCollider* query = physGetRootSpace() ? g_data.query : nullptr;
    if (!query)
        return;
    FPSState& s = fpFPSGetState();
    // Swimming sets the mark on each pass. It is cleared further down, once he no longer swims and
    // stands on ground that is flat enough.
    if (s.stateFlags & FPS_STATE_SWIMMING)
        s.deepWater = true;
    const bool prone = fpFPSGetPlayerPose() == POSE_PRONE;
    const bool offlineScenario = scenarioTerrainActive && !rnmainIsOnline();
    const uint32_t now = gmlpFrameTime;

    // Points into the model's own state, so the push added at the end moves the soldier at once.
    double* pos = d->state.position;
    const double* vel = d->state.velocity;
    const double heading = fpFPSOwnHeading(d);
    double dir[3] = {vel[0], vel[1], 0};
    const bool moving = vel[0] != 0 || vel[1] != 0;
    // Standing still gives no travel direction, so his facing is used; otherwise the test for
    // contacts behind him would have nothing to compare with.
    if (!moving) {
        double sh, ch;
        fpFPSSinCos(heading, &sh, &ch);
        dir[0] = sh;
        dir[1] = -ch;
    }
    const double step[3] = {vel[0] * dt, vel[1] * dt, vel[2] * dt};
    // Surfaces up to half a metre above his feet can be stepped onto; a higher one is not taken as
    // ground.
    const double groundLimit = pos[2] + 0.5;
    g_data.position[0] = pos[0];
    g_data.position[1] = pos[1];
    // The starting value: if there are contacts but none counts as ground, the height stays his
    // own.
    g_data.groundHeight = pos[2];
    g_data.groundObject = nullptr;
    g_data.groundGeom = nullptr;
    // The signed difference of unsigned ticks stays right when the tick counter wraps. A dismount
    // time of 0 means there was none.
    const bool rideGrace = s.lastDismountTime != 0 && int32_t(now - uint32_t(s.lastDismountTime)) < 3000;

    // A zero direction stays zero: it pushes nothing and is never divided by.
    const double len = std::hypot(dir[0], dir[1]);
    if (len > 0)
        dir[0] /= len, dir[1] /= len;
    // The count falls only on passes whose direction differs from the stored one, and the stored
    // one is not updated while skipping. With a count of 2, one changed pass makes it 1 and
    // returns, and the next changed pass makes it 0 and goes on.
    if (g_data.skipCount > 0) {
        if (dir[0] != g_pass.lastPush[0] || dir[1] != g_pass.lastPush[1])
            --g_data.skipCount;
        if (g_data.skipCount > 0)
            return;
    }
    g_pass.lastPush[0] = dir[0];
    g_pass.lastPush[1] = dir[1];
    g_pass.lastPush[2] = 0;

    float m[16];
    fpFPSOwnOrientation(heading, m);
    query->place(pos, m);
    const bool contacts = query->run(true);
    // The terrain's own ground (cells and terrain objects) is not physics geometry: a vertical
    // probe under the soldier stands in for the world rays' plain ground there.
    double terrain[3] = {0, 0, 0}, terrainNormal[3] = {0, 0, 1};
    OBJECT* terrainObject = nullptr;
    const double probeTop[3] = {pos[0], pos[1], pos[2] + 1.5}, probeEnd[3] = {pos[0], pos[1], pos[2] - 10000};
    // The terrain point must meet the same limits as a ground ray's hit: no more than 0.5 above
    // the feet and not facing down.
    const bool onTerrain = g_hooks.terrainProbe(d, probeTop, probeEnd, terrain, terrainNormal, &terrainObject) &&
                           terrain[2] <= groundLimit && terrainNormal[2] >= 0;
    // With nothing touched and no terrain below, there is no push and the height is 0, but the
    // pass still counts as completed.
    if (!contacts && !onTerrain) {
        g_data.groundHeight = 0;
        fpFPSClearPush();
        g_data.ready = true;
        return;
    }

    double wading = 0, surface = 0;
    Candidate preferred, plain;
    StratDB::StratObject* facilityStrat = nullptr;
    StratDB::StratObject* areaStrat = nullptr;
    double push[2] = {0, 0};
    dxGeom* tutorialGeom = nullptr;
    ScenarioObject* trigger = nullptr;
    const bool scenario = ScenarioManager::GetInstance()->IsActive();
    const bool superTroop = false; // no switch of the game turns the super-trooper mode on

    // His own colliders follow his model: they are no ground or wall of his.
    const dxSpace* ownSpace = d->vehicle ? d->vehicle->physicsGeom : nullptr;
    for (const colliderContact& c : query->contacts(true)) {
        const FPSCollider::Shape* shape = query->shapeOf(c.geom1);
        if (!shape || (ownSpace && c.geom2 && dGeomGetSpace(c.geom2) == ownSpace))
            continue;
        // Only the water, ground and push shapes act on what they touch below.
        const bool water = shape->collide == FPS_COLLIDE_WATER, ground = shape->collide == FPS_COLLIDE_GROUND;
        // Contacts of the large tracked box drop out here.
        if (!water && !ground && shape->collide != FPS_COLLIDE_PUSH)
            continue;
        const uint32_t cat = categoryOf(c.geom2);
        double height = 0;
        if (water || ground) {
            double world[3];
            physToWorldPosition(world, c.position);
            height = physHeight(world[2]);
        }
        if (water) {
            // The first water surface above his feet sets the depth, capped at 1.3: a surface 0.4
            // above gives 0.4, one 1.8 above gives 1.3. The surface height is kept to float him at
            // that cap.
            if (offlineScenario && wading == 0 && (cat & CAT_WATER) && height > pos[2]) {
                wading = std::min(1.3, height - pos[2]);
                surface = height;
            }
            continue;
        }
        if (offlineScenario && (cat & CAT_WATER))
            continue;
        if (ground) {
            // For three seconds after dismounting, ride surfaces and preferred ground are ignored,
            // so he is not set straight back onto what he just left.
            const bool excluded = rideGrace && (cat & (CAT_RIDE_SURFACES | CAT_PREFERRED_GROUND));
            const bool vehicleSurface = (cat & CAT_VEHICLE_SURFACE) && (s.riding || s.ridePending);
            if (height <= groundLimit && c.normal[2] >= 0 && !excluded && !vehicleSurface)
                keepHighest((cat & CAT_PREFERRED_GROUND) ? preferred : plain, height, c.geom2, c.normal[2]);
            // Areas are noted from ground rays hitting within 1 m of his feet, and the first hit
            // of each kind wins.
            if (!offlineScenario && std::fabs(height - pos[2]) <= 1) {
                if (!facilityStrat && (cat & CAT_FACILITY_AREA))
                    facilityStrat = g_hooks.stratOfGeom(c.geom2);
                if (!areaStrat && (cat & CAT_OBJECT_AREA))
                    areaStrat = g_hooks.stratOfGeom(c.geom2);
            }
            continue;
        }
        if (shape->collide != FPS_COLLIDE_PUSH)
            continue;
        bool pushes = superTroop;
        if (!superTroop) {
            if (cat & CAT_SCENARIO_OBJECT) {
                auto* object = static_cast<ScenarioObject*>(dGeomGetData(c.geom2));
                if (scenario && object && ScenarioManager::GetInstance()->PlayerRelevant(object)) {
                    // Runs on each pass that touches the object, before the direction test below,
                    // so even a contact behind him sets it off.
                    ScenarioManager::GetInstance()->RunObject(object->name.c_str(), 1);
                    pushes = true;
                }
            } else if (cat & CAT_TRIGGER_VOLUME) {
                auto* object = static_cast<ScenarioObject*>(dGeomGetData(c.geom2));
                // A trigger volume never pushes. The first relevant one is remembered and compared
                // with the previous pass's below.
                if (scenario && !trigger && object && ScenarioManager::GetInstance()->PlayerRelevant(object))
                    trigger = object;
            } else {
                pushes = offlineScenario;
            }
        }
        if (!pushes)
            continue;
        double n[3] = {c.normal[0], c.normal[1], c.normal[2]};
        // A normal pointing his way belongs to a contact behind him. Walking along (1, 0), a wall
        // ahead has normal (-1, 0), product -1, and pushes; one behind gives 1 and is skipped; one
        // beside gives 0 and pushes. When prone, surfaces flat enough to climb do not push either.
        if (n[0] * dir[0] + n[1] * dir[1] > 0.1 || (prone && n[2] >= g_data.proneClimbNormal))
            continue;
        // A ceiling's normal points down and has hardly any sideways part. Nearly level ones push
        // him back the way he came; steeper overhangs count as upright walls.
        if (moving && n[2] < 0) {
            const double sl = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
            if (n[2] < -0.8 && sl > 0)
                for (int k = 0; k < 3; ++k)
                    n[k] = -step[k] / sl;
            else
                n[2] = 0;
        }
        const double h = std::hypot(n[0], n[1]);
        // The sideways part is scaled back to unit length, so the whole depth acts horizontally:
        // normal (0.6, 0, 0.8) at depth 0.1 pushes 0.1 along x. A normal straight up has no
        // sideways part and pushes nothing.
        if (h > 0) {
            // For a ray the library reports the distance along it as depth, not a penetration, so
            // it must not become a push.
            const double depth = shape->ray ? 0 : c.depth;
            const double p[2] = {n[0] / h * depth, n[1] / h * depth};
            // The largest value per axis is kept instead of a sum, so three spheres in one wall
            // push once. In a corner, (0.1, 0) and (0, -0.05) combine to (0.1, -0.05).
            for (int k = 0; k < 2; ++k)
                if (std::fabs(p[k]) > std::fabs(push[k]))
                    push[k] = p[k];
        }
        for (int k = 0; k < 3; ++k)
            g_pass.lastNormal[k] = n[k];
        if (!tutorialGeom && (cat & CAT_TUTORIAL_OBJECTS))
            tutorialGeom = c.geom2;
    }

    // The terrain serves as ground when no ray found any. It has no geometry, so its category bits
    // are 0 and the object comes from the probe.
    if (onTerrain && !plain.found && !preferred.found) {
        plain.found = true;
        plain.height = terrain[2];
        plain.geom = nullptr;
        plain.normalZ = terrainNormal[2];
    }
    fpFPSClearPush();
    if (push[0] != 0 || push[1] != 0) {
        pos[0] += push[0];
        pos[1] += push[1];
    }

    // Ground: the plain candidate wins unless it is the same vehicle's deck-side surface.
    Candidate ground = preferred;
    if (plain.found) {
        // Preferred ground beats a plain hit only when the plain one carries the same-object bit
        // and both belong to one listed vehicle. Otherwise the plain hit wins, even if it is
        // lower.
        const bool sameObject = preferred.found && (categoryOf(plain.geom) & CAT_SAME_OBJECT_GROUND) &&
                                vehicleOfGeom(preferred.geom) && vehicleOfGeom(preferred.geom) == vehicleOfGeom(plain.geom);
        if (!sameObject)
            ground = plain;
    }
    uint32_t base = 0;
    if (ground.found) {
        // At the depth cap he floats instead of standing on the bottom: a surface at 5.0 puts him
        // at 3.7 however deep the ground lies. The exact comparison works because the cap is
        // stored as the same constant.
        g_data.groundHeight = wading == 1.3 ? surface - 1.3 : ground.height;
        g_data.groundGeom = ground.geom;
        g_data.groundObject = ground.geom ? physGeomGetObject(ground.geom) : terrainObject;
        g_data.groundFound = 0;
        base = categoryOf(ground.geom);
        if (!(s.stateFlags & FPS_STATE_SWIMMING) && ground.normalZ >= g_data.swimExitNormal)
            s.deepWater = false;
    }

    s.inCaptureArea = false;
    if (facilityStrat && g_hooks.enemyFacility(facilityStrat)) {
        s.inCaptureArea = true;
        base |= CAT_FACILITY_AREA;
    }
    s.contactFlags = base | (areaStrat ? CAT_OBJECT_AREA : 0u) | (offlineScenario && wading != 0 ? CAT_WATER : 0u);
    s.wadingDepth = offlineScenario ? float(wading) : 0.0f;

    ScenarioObject* old = static_cast<ScenarioObject*>(s.scenarioTrigger);
    // Entry and exit are told by comparing with the last pass, "out" before "in" when he crosses
    // directly between two volumes. The old object is read for its name, so it must still exist at
    // this point.
    if (trigger != old) {
        if (old)
            g_hooks.trigger(old->name.c_str(), "out");
        if (trigger)
            g_hooks.trigger(trigger->name.c_str(), "in");
        s.scenarioTrigger = trigger;
    }
    if (tutorialGeom)
        if (TutorialManager* tm = TutorialManager::GetInstance())
            if (OBJECT* o = physGeomGetObject(tutorialGeom))
                tm->PostEvent(TUT_EVENT_COLLISION, TutValue(o, "OBJECT"));

    const bool capture = (s.contactFlags & CAT_FACILITY_AREA) != 0;
    // Fires on the pass that enters the area, not while he stays in it, and at most once per tick
    // even if the pass runs twice.
    if (rnmainIsOnline() && s.inCaptureArea && capture && !g_pass.hadCaptureArea && g_pass.lastEventTick != now) {
        g_hooks.gameEvent(28);
        g_pass.lastEventTick = now;
    }
    g_pass.hadCaptureArea = capture;
    g_pass.lastContactTick = now;
    g_data.ready = true;
}
