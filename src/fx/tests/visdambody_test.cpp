// Flying damage bodies on the physics world stepped at its fixed rate: the class by part name,
// no body without state or mass entry, expiry on ground and in water, the contact test's quiet
// speeds, shock dust and hulk smoke, a remote aircraft's part before the hill, the pivot and
// the hulk body of a wreck.
#include "visdam_fixture.h"

#include "../../../tests/fakes/phys_meshes.h"
#include "app/rnmain.h"
#include "core/euler.h"
#include "core/rand.h"
#include "fx/fxeffect.h"
#include "fx/visdambody.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "veh/vehcomm.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "platform/plat_audio.h"
#include "sound/snds.h"
#include "sound/snds_session.h"
#include "sound/sndslot.h"
#include "ui/ui.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

class VisdamBodies : public VisdamRig {
protected:
    void SetUp() override
    {
        VisdamRig::SetUp();
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        ASSERT_TRUE(physIsCreated());
        physStepWorld(int32_t(gmlpFrameTime));
        randSeed(7);
        rnmainOnline = 0;
        vehSetVehicleListStandIn(&v_);
        v_.position[2] = 2;
        physfakes::matIdentityInto(root_->matrix);
    }
    void TearDown() override
    {
        visdamFreeBodies(&v_);
        vehSetVehicleListStandIn(nullptr);
        for (dGeomID g : geoms_)
            dGeomDestroy(g);
        VisdamRig::TearDown(); // the tiles' colliders go with them, before the world
        physDestroyWorld();
        rnmainOnline = 0;
    }
    // A visible-damage state "part<i>" whose parts are named base, with a mass entry of that name.
    void part(int i, const char* base, const char* massName, double mass = 50)
    {
        char name[32];
        std::snprintf(name, sizeof name, "part%d", i);
        VehicleStateDef& d = state(i, 5, 18, name, i);
        std::snprintf(d.partName, sizeof d.partName, "%s", base);
        if (massName) {
            VehicleMassEntry& e = type_.massEntries[i];
            e = VehicleMassEntry{};
            std::snprintf(e.name, sizeof e.name, "%s", massName);
            e.massValue = mass;
        }
    }
    // A loose part: a group node over a 1 m box mesh.
    OBJECT* loose(const char* name = "loose")
    {
        OBJECT* n = node(name);
        const double lo[3] = {-0.5, -0.5, -0.5}, hi[3] = {0.5, 0.5, 0.5};
        OBJECT* box = physfakes::makeBox("shape", lo, hi);
        made_.push_back(box);
        obtreeAppendChild(n, box);
        return n;
    }
    OBJECT* ground(double z = 0, bool water = false)
    {
        OBJECT* tile = physfakes::makeTile(water ? "lake" : "field", 200);
        made_.push_back(tile);
        tile->matrix[14] = float(-z);
        if (water)
            tile->flags3 |= OBJECT3_WATER;
        physAttachTreeColliders(tile, physGetTileSpace(), (water ? PHYS_CAT_WATER : PHYS_CAT_GROUND) | PHYS_CAT_TILE, 0,
                                false, true, false, nullptr);
        return tile;
    }
    VisualDamageBody* make(int i, int number = 0, int fatal = 0, OBJECT* n = nullptr)
    {
        char name[32];
        std::snprintf(name, sizeof name, "part%d", i);
        const int before = visdamBodyCount(&v_);
        visdamCreateDamageBodies(&v_, n ? n : loose(), name, fatal, number);
        return visdamBodyCount(&v_) > before ? visdamFirstBody(&v_) : nullptr;
    }
    // Frames of 16 ms: the world steps, then the bodies follow (as the frame loop runs them).
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 16) {
            gmlpFrameTime += 16;
            physStepWorld(int32_t(gmlpFrameTime));
            visdamUpdateBodies();
        }
    }
    // A contact of the body with a geom of the given categories, under the body's centre.
    dContact contactWith(VisualDamageBody* b, uint32_t categories, double dx = 0)
    {
        dGeomID g = dCreateSphere(nullptr, 1);
        geoms_.push_back(g);
        dGeomSetCategoryBits(g, categories);
        dContact c{};
        const dReal* p = dBodyGetPosition(b->body());
        c.geom.pos[0] = p[0] + dx, c.geom.pos[1] = p[1], c.geom.pos[2] = p[2] - 0.5;
        c.geom.normal[2] = 1;
        c.geom.depth = 0.01;
        c.geom.g1 = nullptr;
        c.geom.g2 = g;
        return c;
    }
    static void speed(VisualDamageBody* b, double s)
    {
        const double v[3] = {0, 0, -s};
        b->setLinearVel(v);
    }
    std::vector<dGeomID> geoms_;
};

TEST_F(VisdamBodies, TheClassFollowsThePartName)
{
    enum Kind { BASE, WHEEL, WING, TURRET, ENGINE };
    const struct {
        const char* name;
        Kind kind;
        int wingByte;
    } rows[] = {
        {"wheel_wing", WHEEL, -1}, {"wing_stab", WING, 1}, {"hstab", WING, 0}, {"lwing", WING, 1},
        {"turret", TURRET, -1},    {"engine2", ENGINE, -1}, {"mass_eng", ENGINE, -1}, {"hatch", BASE, -1},
    };
    int i = 1;
    for (const auto& r : rows) {
        part(i, r.name, r.name);
        VisualDamageBody* b = make(i);
        ASSERT_NE(b, nullptr) << r.name;
        EXPECT_EQ(dynamic_cast<WheelDamageBody*>(b) != nullptr, r.kind == WHEEL) << r.name;
        EXPECT_EQ(dynamic_cast<TurretDamageBody*>(b) != nullptr, r.kind == TURRET) << r.name;
        EXPECT_EQ(dynamic_cast<EngineDamageBody*>(b) != nullptr, r.kind == ENGINE) << r.name;
        auto* w = dynamic_cast<WingDamageBody*>(b);
        EXPECT_EQ(w != nullptr, r.kind == WING) << r.name;
        if (w) {
            EXPECT_EQ(w->wing, r.wingByte) << r.name;
        }
        EXPECT_TRUE(physIsRegistered(b));
        EXPECT_EQ(b->expiry, int32_t(gmlpFrameTime) + 30000);
        ++i;
    }
    EXPECT_EQ(visdamBodyCount(&v_), i - 1) << "one body each, newest first";
}

TEST_F(VisdamBodies, NoStateNoMassEntryNoWorldNoBody)
{
    part(1, "flap", "flap");
    part(2, "door", nullptr);       // no mass entry
    part(3, "gun", "gun_4");        // numbered parts name their entry "<part>_<number>"
    visdamCreateDamageBodies(&v_, loose(), "nosuchstate", 0, 0);
    EXPECT_EQ(visdamBodyCount(&v_), 0);
    EXPECT_EQ(make(2), nullptr);
    EXPECT_EQ(make(3), nullptr) << "gun alone has no entry";
    EXPECT_NE(make(3, 4), nullptr) << "gun_4 has";
    EXPECT_EQ(make(1, 4), nullptr) << "flap_4 has none";

    // A part name filling its field still makes a bounded name.
    VehicleStateDef& d = state(5, 5, 18, "long", 5);
    std::memset(d.partName, 'x', sizeof d.partName); // no terminator
    VehicleMassEntry& e = type_.massEntries[5];
    e = VehicleMassEntry{};
    std::snprintf(e.name, sizeof e.name, "%s_12", std::string(32, 'x').c_str());
    e.massValue = 10;
    visdamCreateDamageBodies(&v_, loose(), "long", 0, 12);
    EXPECT_EQ(visdamBodyCount(&v_), 2);

    visdamFreeBodies(&v_);
    physDestroyWorld();
    EXPECT_EQ(make(1), nullptr) << "no physics world";
    physCreateWorld();
}

TEST_F(VisdamBodies, BodiesGoThirtySecondsAfterCreationOrOneSecondAfterWater)
{
    ground(0);
    part(1, "hatch", "hatch");
    VisualDamageBody* onGround = make(1);
    ASSERT_NE(onGround, nullptr);
    OBJECT* n = onGround->node;
    run(29900);
    ASSERT_EQ(visdamBodyCount(&v_), 1);
    double p[3];
    onGround->getWorldPosition(p);
    EXPECT_GT(p[2], 0.2) << "lies on the ground";
    EXPECT_LT(p[2], 1.5);
    EXPECT_TRUE(shown(n));
    run(112);
    EXPECT_EQ(visdamBodyCount(&v_), 0);
    EXPECT_FALSE(shown(n)) << "its node is hidden";
}

TEST_F(VisdamBodies, OneSecondAfterTheSplash)
{
    ground(0, true);
    part(1, "hatch", "hatch");
    v_.position[2] = 30;
    // Three bodies: the one in the middle of the list goes first, the walk carries on.
    VisualDamageBody* first = make(1);
    VisualDamageBody* middle = make(1);
    VisualDamageBody* last = make(1);
    ASSERT_TRUE(first && middle && last);
    for (VisualDamageBody* b : {first, last})
        dBodySetGravityMode(b->body(), 0); // they stay up
    const int32_t start = int32_t(gmlpFrameTime);
    int32_t splash = 0;
    for (int t = 0; t < 10000 && !splash; t += 16) {
        run(16);
        if (!splash && middle->expiry < start + 30000)
            splash = int32_t(gmlpFrameTime);
    }
    EXPECT_EQ(first->expiry, start + 30000);
    ASSERT_NE(splash, 0) << "never reached the water";
    EXPECT_GT(netJournalCount("fxSpawnEffect deadtroopersplash"), 0);
    run(1000 - 32);
    EXPECT_EQ(visdamBodyCount(&v_), 3) << "still there just before its second is up";
    double p[3];
    middle->getWorldPosition(p);
    EXPECT_LT(p[2], -0.5) << "water lets it through";
    run(64);
    EXPECT_EQ(visdamBodyCount(&v_), 2);
    EXPECT_EQ(visdamFirstBody(&v_), last);
    EXPECT_EQ(last->next, first);
    EXPECT_EQ(first->previous, last);
}

// Contact speeds and categories: what stays, what plays, and the water's shorter life.
TEST_F(VisdamBodies, TheContactTest)
{
    part(1, "hatch", "hatch");
    const struct {
        uint32_t category;
        double speed;
        bool kept;
        bool debris, dust, splash;
    } rows[] = {
        {PHYS_CAT_GROUND, 3.0, true, false, false, false},  {PHYS_CAT_GROUND, 3.2, true, true, false, false},
        {PHYS_CAT_GROUND, 9.9, true, true, false, false},   {PHYS_CAT_GROUND, 10.0, true, true, true, false},
        {PHYS_CAT_BUILDING, 25, true, true, true, false},   {PHYS_CAT_WATER, 1.0, true, false, false, false},
        {PHYS_CAT_WATER, 1.2, false, false, false, true},
    };
    for (const auto& r : rows) {
        VisualDamageBody* b = make(1);
        ASSERT_NE(b, nullptr);
        speed(b, r.speed);
        netJournalClear();
        gmlpFrameTime += 1000;
        dContact c = contactWith(b, r.category);
        const int32_t expiry = b->expiry;
        EXPECT_EQ(b->acceptContact(c), r.kept) << r.category << " " << r.speed;
        EXPECT_EQ(netJournalCount("fxSpawnEffect debrishit") == 1, r.debris) << r.category << " " << r.speed;
        EXPECT_EQ(netJournalCount("fxSpawnEffect shockdust") == 1, r.dust) << r.category << " " << r.speed;
        EXPECT_EQ(netJournalCount("fxSpawnEffect deadtroopersplash") == 1, r.splash) << r.speed;
        EXPECT_EQ(b->expiry, r.splash ? int32_t(gmlpFrameTime) + 1000 : expiry);
        EXPECT_EQ(b->lastImpactTime, r.debris || r.splash ? int32_t(gmlpFrameTime) : 0) << "quiet: no impact";
        EXPECT_EQ(uint32_t(b->touched), r.category);
        EXPECT_EQ(b->touchedToo, b->touched);
    }

    // Only the first hard impact raises dust; a new point within 0.33 m throws no new debris.
    VisualDamageBody* b = make(1);
    speed(b, 20);
    netJournalClear();
    dContact c = contactWith(b, PHYS_CAT_GROUND);
    b->acceptContact(c);
    dContact near = contactWith(b, PHYS_CAT_GROUND, 0.3);
    b->acceptContact(near);
    dContact far = contactWith(b, PHYS_CAT_GROUND, 2);
    b->acceptContact(far);
    EXPECT_EQ(netJournalCount("fxSpawnEffect shockdust"), 1);
    EXPECT_EQ(netJournalCount("fxSpawnEffect debrishit"), 2);

    // In water the second is counted from the last impact more than 200 ms before.
    VisualDamageBody* w = make(1);
    speed(w, 5);
    dContact splash = contactWith(w, PHYS_CAT_WATER);
    w->acceptContact(splash);
    const int32_t first = w->expiry;
    for (int gap : {200, 201}) {
        const int32_t last = w->lastImpactTime;
        gmlpFrameTime = uint32_t(last + gap);
        dContact again = contactWith(w, PHYS_CAT_WATER);
        w->acceptContact(again);
        EXPECT_EQ(w->expiry, gap == 200 ? first : int32_t(gmlpFrameTime) + 1000) << gap;
    }

    // Shallow contacts and those beyond the body are not the body's.
    dContact shallow = contactWith(b, PHYS_CAT_GROUND);
    shallow.geom.depth = 0.000001;
    EXPECT_FALSE(b->acceptContact(shallow));
    dContact above = contactWith(b, PHYS_CAT_GROUND);
    above.geom.pos[2] += 1;
    EXPECT_FALSE(b->acceptContact(above));
}

TEST_F(VisdamBodies, OnlyTheFirstHardLandingRaisesDust)
{
    ground(0);
    part(1, "hatch", "hatch");
    v_.position[2] = 40;
    ASSERT_NE(make(1), nullptr);
    run(6000);
    EXPECT_EQ(netJournalCount("fxSpawnEffect shockdust"), 1);
    EXPECT_GE(netJournalCount("fxSpawnEffect debrishit"), 1);
}

TEST_F(VisdamBodies, HulkSmokeReplacesTheTrailOnLanding)
{
    part(1, "hatch", "hatch");
    for (int withSmoke : {0, 1}) {
        VisualDamageBody* b = make(1);
        b->smokeOnLanding = uint8_t(withSmoke);
        TransformEffect trail;
        b->trail = &trail;
        speed(b, 0.5); // even a quiet contact lands it
        netJournalClear();
        dContact c = contactWith(b, PHYS_CAT_GROUND);
        b->acceptContact(c);
        EXPECT_EQ(netJournalCount("fxSpawnEffect hulksmoke"), withSmoke);
        EXPECT_EQ(b->trail, withSmoke ? nullptr : &trail);
        dContact again = contactWith(b, PHYS_CAT_GROUND);
        b->acceptContact(again);
        EXPECT_EQ(netJournalCount("fxSpawnEffect hulksmoke"), withSmoke) << "once";
        b->trail = nullptr;
    }
    // A fatal launch lands with hulk smoke; a fatal wheel smokes from the start.
    EXPECT_EQ(make(1, 0, 1)->smokeOnLanding, 1);
    EXPECT_EQ(make(1, 0, 0)->smokeOnLanding, 0);
    part(2, "lwheel", "lwheel");
    netJournalClear();
    make(2, 0, 1);
    EXPECT_EQ(netJournalCount("fxSpawnEffect hulksmoke"), 1);
    EXPECT_EQ(netJournalCount("fxSpawnEffect metalbullethit"), 0);
    make(2, 0, 0);
    EXPECT_EQ(netJournalCount("fxSpawnEffect metalbullethit"), 3);
}

TEST_F(VisdamBodies, ARemoteAircraftsPartStartsThreeMetresBeforeTheHill)
{
    type_.Type = VEH_TYPE_AIR;
    // The hill: a wall whose face is at x = 50.
    const double lo[3] = {50, -50, -10}, hi[3] = {80, 50, 100};
    OBJECT* hill = physfakes::makeBox("hill", lo, hi);
    made_.push_back(hill);
    physAttachTreeColliders(hill, physGetTileSpace(), PHYS_CAT_GROUND, 0, false, true, false, nullptr);
    part(1, "hatch", "hatch");
    v_.position[0] = 60, v_.position[1] = 0, v_.position[2] = 20; // reported inside the hill
    v_.velocity[0] = 100;
    VisualDamageBody* b = make(1);
    ASSERT_NE(b, nullptr);
    double p[3];
    b->getWorldPosition(p);
    EXPECT_NEAR(p[0], 47, 0.01);
    EXPECT_NEAR(p[1], 0, 0.01);
    EXPECT_NEAR(p[2], 20, 0.01);
    // Beside the hill the ray hits nothing: the part starts where the aircraft is.
    v_.position[1] = 200;
    b = make(1);
    b->getWorldPosition(p);
    EXPECT_NEAR(p[0], 60, 0.01);
    EXPECT_NEAR(p[1], 200, 0.01);
    v_.position[1] = 0;

    // The own aircraft's part starts where the simulation has it.
    makeOwn(1);
    v_.modelData->state.position[0] = 60;
    v_.modelData->state.position[2] = 20;
    v_.modelData->state.rotation[0][0] = v_.modelData->state.rotation[1][1] = v_.modelData->state.rotation[2][2] =
        v_.modelData->state.rotation[3][3] = 1;
    b = make(1);
    b->getWorldPosition(p);
    EXPECT_NEAR(p[0], 60, 0.01);
    // A ground vehicle's part too.
    delete v_.modelData;
    v_.modelData = nullptr;
    type_.Type = VEH_TYPE_GROUND;
    b = make(1);
    b->getWorldPosition(p);
    EXPECT_NEAR(p[0], 60, 0.01);
}

TEST_F(VisdamBodies, ThePivotBecomesTheBodysOrigin)
{
    part(1, "hatch", "hatch");
    OBJECT* n = loose();
    OBJECT* shape = n->child;
    shape->pivot[0] = 1, shape->pivot[1] = 2, shape->pivot[2] = -3; // render frame: 3 m up
    shape->matrix[12] = 4;
    const float before = shape->baseVertices[0].pos[0];
    OBJECT* second = loose("second");
    obtreeAppendChild(n, second); // a sibling of the shape with its own pivot: not the one
    second->child->pivot[0] = 9;
    const double clo[3] = {0, 0, 0}, chi[3] = {1, 1, 1};
    OBJECT* chained = physfakes::makeBox("chained", clo, chi);
    made_.push_back(chained);
    shape->chain = chained; // the shape's other list moves too
    v_.position[0] = 10, v_.position[1] = 20, v_.position[2] = 30;
    VisualDamageBody* b = make(1, 0, 0, n);
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->pivot[0], 1);
    EXPECT_DOUBLE_EQ(b->pivot[1], 2);
    EXPECT_DOUBLE_EQ(b->pivot[2], 3) << "z turned to the physics frame";
    EXPECT_EQ(shape->matrix[12], 0) << "own translation cleared";
    EXPECT_FLOAT_EQ(shape->baseVertices[0].pos[0], before - 1);
    EXPECT_FLOAT_EQ(second->child->baseVertices[0].pos[0], -0.5f - 1) << "the whole part moves with it";
    EXPECT_FLOAT_EQ(chained->baseVertices[0].pos[1], -2);
    double p[3];
    b->getWorldPosition(p);
    EXPECT_NEAR(p[0], 11, 1e-6);
    EXPECT_NEAR(p[1], 22, 1e-6);
    EXPECT_NEAR(p[2], 33, 1e-6);
}

TEST_F(VisdamBodies, TheFirstMotionAndTheFollowingNode)
{
    part(1, "hatch", "hatch");
    v_.velocity[0] = 40; // fatal: thrown at 0.7 x 40, at most 15 m/s; a ground wreck loses its speed
    VisualDamageBody* b = make(1, 0, 1);
    double v[3];
    b->getLinearVel(v);
    const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_GE(s, 10 * 0.99);
    EXPECT_LE(s, 15 * 1.5);
    EXPECT_GT(v[2], 0) << "thrown up from the vehicle";
    VehicleStateDef& d = type_.states[1];
    d.launchSpeed = 2;
    v_.velocity[0] = 0;
    b = make(1, 0, 0);
    b->getLinearVel(v);
    EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 2 * 1.5 + 0.001) << "the state's speed";

    // The node follows the body, relative to the render origin, z negated.
    run(16);
    double p[3];
    b->getWorldPosition(p);
    EXPECT_NEAR(b->node->matrix[12], p[0], 1e-3);
    EXPECT_NEAR(b->node->matrix[13], p[1], 1e-3);
    EXPECT_NEAR(b->node->matrix[14], -p[2], 1e-3);
    // Its rotation: the body's as angles of order 21, the first two negated.
    float r[16], expected[16];
    b->getRotationMatrix(r);
    Vec3f a{};
    eulerFromMatrix(&a, r, 21);
    eulerToMatrix(expected, 21, -a.x, -a.y, a.z);
    double w[3];
    b->getAngularVel(w);
    EXPECT_GT(std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]), 0.01) << "it spins";
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_NEAR(b->node->matrix[i], expected[i], 1e-4) << i;
}

TEST_F(VisdamBodies, TheWrecksHulkBody)
{
    Vehicle player;
    VehicleType playerType;
    playerType.Type = VEH_TYPE_GROUND;
    player.type = &playerType;
    vehSetPlayerVehicleStandIn(&player);
    state(1, 5, 18, "hulk");
    VehicleObjectData* od = v_.objectData;
    od->visDamage = node("visdamage", root_);
    od->lodHulk = node("lodhulk", od->visDamage);
    const double lo[3] = {-2, -1, 0}, hi[3] = {2, 1, 2};
    OBJECT* shape = physfakes::makeBox("hulkshape", lo, hi);
    made_.push_back(shape);
    obtreeAppendChild(od->lodHulk, shape);
    EXPECT_EQ(visdamMakeWreck(&v_, 0), 0);
    ASSERT_EQ(visdamBodyCount(&v_), 1);
    auto* h = dynamic_cast<HulkDamageBody*>(visdamFirstBody(&v_));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->node, od->lodHulk);
    EXPECT_EQ(h->smokeOnLanding, 0);
    double v[3];
    h->getLinearVel(v);
    EXPECT_GE(v[2], 1) << "offline, standing still: thrown up";
    EXPECT_LE(v[2], 5);
    EXPECT_EQ(visdamMakeWreck(&v_, 0), 0);
    EXPECT_EQ(visdamBodyCount(&v_), 1) << "no second body";
    vehSetPlayerVehicleStandIn(nullptr);
}

// The wreck's hulk, a hull standing on its floor as the models give it (render frame, z down),
// thrown up offline, falls back onto the ground and lies on it: its mesh the right way up in the
// body, not hanging under the vehicle's place into the ground; the node drawn where it lies.
TEST_F(VisdamBodies, AWrecksHulkComesToRestOnTheGround)
{
    Vehicle player;
    VehicleType playerType;
    playerType.Type = VEH_TYPE_GROUND;
    player.type = &playerType;
    vehSetPlayerVehicleStandIn(&player);
    ground(0);
    state(1, 5, 18, "hulk");
    VehicleObjectData* od = v_.objectData;
    od->visDamage = node("visdamage", root_);
    od->lodHulk = node("lodhulk", od->visDamage);
    const double lo[3] = {-1.5, -3, 0}, hi[3] = {1.5, 3, 2};
    OBJECT* shape = physfakes::makeBox("hulkshape", lo, hi);
    made_.push_back(shape);
    obtreeAppendChild(od->lodHulk, shape);
    v_.position[2] = 0; // on the ground
    ASSERT_EQ(visdamMakeWreck(&v_, 0), 0);
    VisualDamageBody* h = visdamFirstBody(&v_);
    ASSERT_NE(h, nullptr);
    auto bottomAndTop = [&](double& bottom, double& top) {
        bottom = HUGE_VAL, top = -HUGE_VAL;
        for (const auto& e : h->collider()->geoms) {
            dReal box[6];
            dGeomGetAABB(e.geom, box);
            bottom = std::min(bottom, double(box[4]));
            top = std::max(top, double(box[5]));
        }
    };
    double bottom, top;
    bottomAndTop(bottom, top);
    EXPECT_NEAR(bottom, 0, 0.01) << "launched standing on the ground";
    EXPECT_NEAR(top, 2, 0.01);
    run(8000);
    ASSERT_EQ(visdamFirstBody(&v_), h);
    bottomAndTop(bottom, top);
    EXPECT_NEAR(bottom, 0, 0.1) << "at rest on the ground";
    EXPECT_GT(top, 1.9) << "lying on a face, not sunk into the ground";
    double v[3];
    h->getLinearVel(v);
    EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.05);
    // The drawn hull: its eight corners through the node's matrix (render frame) span the body's box.
    double drawnLow = HUGE_VAL, drawnHigh = -HUGE_VAL;
    for (int i = 0; i < 8; ++i) {
        const float* q = shape->baseVertices[i].pos;
        const float* m = shape->matrix;
        const double z = -(q[0] * m[2] + q[1] * m[6] + q[2] * m[10] + m[14]);
        drawnLow = std::min(drawnLow, z), drawnHigh = std::max(drawnHigh, z);
    }
    EXPECT_NEAR(drawnLow, bottom, 0.02);
    EXPECT_NEAR(drawnHigh, top, 0.02);
    vehSetPlayerVehicleStandIn(nullptr);
}

// A wreck standing pitched and rolled (on a slope, tipped over) starts its bodies turned as it
// stood: the hull's and a loose part's colliders fill them where they were drawn, and the hull
// followed is drawn as it stood. The pose is the one the running program gives a model.
TEST_F(VisdamBodies, APitchedAndRolledWrecksBodiesStartTurnedAsItStood)
{
    Vehicle player;
    VehicleType playerType;
    playerType.Type = VEH_TYPE_GROUND;
    player.type = &playerType;
    vehSetPlayerVehicleStandIn(&player);
    VehicleObjectData* od = v_.objectData;
    od->visDamage = node("visdamage", root_);
    od->lodHulk = node("lodhulk", od->visDamage);
    // Off its middle every way, so that a box turned wrongly fills other space.
    const double lo[3] = {-1, -3, -0.5}, hi[3] = {2, 4, 1.5};
    OBJECT* hull = physfakes::makeBox("hulkshape", lo, hi);
    made_.push_back(hull);
    obtreeAppendChild(od->lodHulk, hull);
    part(1, "hatch", "hatch", 300);
    const double at[3] = {10, 20, 5};
    std::memcpy(v_.position, at, sizeof at);
    // The world box of a mesh's corners drawn through a matrix (render frame, row vectors).
    auto drawnBox = [](const OBJECT* mesh, const float* m, double box[6]) {
        for (int i = 0; i < 3; ++i)
            box[2 * i] = HUGE_VAL, box[2 * i + 1] = -HUGE_VAL;
        for (int k = 0; k < mesh->vertexCount; ++k) {
            const float* q = mesh->baseVertices[k].pos;
            double w[3];
            for (int i = 0; i < 3; ++i)
                w[i] = q[0] * m[i] + q[1] * m[4 + i] + q[2] * m[8 + i] + m[12 + i];
            w[2] = -w[2];
            for (int i = 0; i < 3; ++i)
                box[2 * i] = std::min(box[2 * i], w[i]), box[2 * i + 1] = std::max(box[2 * i + 1], w[i]);
        }
    };
    auto bodyBox = [](const VisualDamageBody* b, double box[6]) {
        for (int i = 0; i < 3; ++i)
            box[2 * i] = HUGE_VAL, box[2 * i + 1] = -HUGE_VAL;
        for (const auto& e : b->collider()->geoms) {
            dReal g[6];
            dGeomGetAABB(e.geom, g);
            for (int i = 0; i < 3; ++i)
                box[2 * i] = std::min(box[2 * i], double(g[2 * i])), box[2 * i + 1] = std::max(box[2 * i + 1], double(g[2 * i + 1]));
        }
    };
    const struct {
        const char* pose;
        double angles[3];
    } rows[] = {
        {"pitched", {0.5, 0, 0.8}},
        {"rolled", {0, -0.6, 0.8}},
        {"pitched and rolled", {0.4, -0.3, 1.1}},
        {"on its back", {0.2, 3.0, -0.4}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pose);
        visdamFreeBodies(&v_);
        objSetWorldPosition(root_, at, r.angles);
        float stood[16];
        std::memcpy(stood, hull->matrix, sizeof stood);
        double drawn[6], body[6];
        drawnBox(hull, stood, drawn);
        HulkDamageBody* h = visdamMakeHulkBody(&v_, od->lodHulk);
        ASSERT_NE(h, nullptr);
        bodyBox(h, body);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(body[i], drawn[i], 0.01) << "the hull's colliders, bound " << i;
        visdamUpdateBodies(); // the frame's follow, no time gone
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(hull->matrix[i], stood[i], 1e-4) << "the hull drawn, element " << i;

        // A loose part torn off, placed as the vehicle stood, its pivot off the part's middle.
        OBJECT* n = loose();
        OBJECT* shape = n->child;
        shape->pivot[0] = 0.5, shape->pivot[1] = -1, shape->pivot[2] = -0.7; // render frame
        objSetWorldPosition(n, at, r.angles);
        drawnBox(shape, shape->matrix, drawn);
        VisualDamageBody* b = make(1, 0, 0, n);
        ASSERT_NE(b, nullptr);
        bodyBox(b, body);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(body[i], drawn[i], 0.01) << "the part's colliders, bound " << i;
    }
    vehSetPlayerVehicleStandIn(nullptr);
}

// However heavy, a body at rest lies on the ground, sunk into it hardly more than the lightest
// part (100 kg) sinks into its soft contacts: the hulk weighs 500 kg, a turret tonnes, and with
// the lightest part's contacts they sank in or fell through.
TEST_F(VisdamBodies, HeavyBodiesLieOnTheGroundNotInIt)
{
    ground(0);
    for (double mass : {100, 500, 2000, 8000}) {
        SCOPED_TRACE(mass);
        part(1, "hatch", "hatch", mass);
        VisualDamageBody* b = make(1);
        ASSERT_NE(b, nullptr);
        dMass m;
        dBodyGetMass(b->body(), &m);
        ASSERT_DOUBLE_EQ(m.mass, mass);
        run(8000);
        double v[3];
        b->getLinearVel(v);
        EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.05) << "at rest";
        double bottom = HUGE_VAL;
        for (const auto& e : b->collider()->geoms) {
            dReal box[6];
            dGeomGetAABB(e.geom, box);
            bottom = std::min(bottom, double(box[4]));
        }
        EXPECT_GT(bottom, -0.05) << "sunk into the ground";
        EXPECT_LT(bottom, 0.03) << "off the ground";
        visdamFreeBodies(&v_);
    }
}

// The first motion: up from the vehicle at the state's launch speed with a sideways share, a spin
// about an axis across it; the vehicle's velocity kept unless a ground vehicle is wrecked.
TEST_F(VisdamBodies, TheLaunchMotion)
{
    part(1, "hatch", "hatch");
    type_.states[1].launchSpeed = 4;
    const struct {
        int type;
        int fatal;
        double vehicleSpeed, keptSpeed, lowUp, highUp;
    } rows[] = {
        {VEH_TYPE_GROUND, 0, 20, 20, 4, 4},     // the state's speed, straight up
        {VEH_TYPE_GROUND, 1, 20, 0, 10, 15},    // a wreck's parts: 0.7 x |v|, at most 10 to 15
        {VEH_TYPE_AIR, 1, 100, 100, 10, 15},    // an aircraft's keep its speed
    };
    for (const auto& r : rows) {
        type_.Type = r.type;
        v_.velocity[0] = r.vehicleSpeed;
        double widest = 0; // of the sideways shares, relative to the upward speed
        for (int draw = 0; draw < 8; ++draw) {
            VisualDamageBody* b = make(1, 0, r.fatal);
            double v[3], w[3];
            b->getLinearVel(v);
            b->getAngularVel(w);
            const double u[3] = {v[0] - r.keptSpeed, v[1], v[2]};
            EXPECT_GE(u[2], r.lowUp - 1e-9) << r.type << r.fatal;
            EXPECT_LE(u[2], r.highUp + 1e-9) << r.type << r.fatal;
            EXPECT_LE(std::hypot(u[0], u[1]), 0.5 * u[2] + 1e-9) << "sideways at most half";
            widest = std::max(widest, std::hypot(u[0], u[1]) / u[2]);
            if (u[0] * u[0] + u[1] * u[1] > 0.001) {
                EXPECT_NEAR(w[2], 0, 1e-9) << "the spin axis lies across the throw";
                EXPECT_NEAR(w[0] * u[0] + w[1] * u[1] + w[2] * u[2], 0, 1e-6);
            } else {
                EXPECT_EQ(w[0], 0) << "a throw straight up spins about the vertical";
                EXPECT_EQ(w[1], 0);
            }
            EXPECT_LE(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), 2 * 3.14 + 1e-6);
        }
        EXPECT_GT(widest, 0.2) << "the throws spread sideways";
    }
}

// Wings fly off sideways from where they sat; a stabiliser keeps the vehicle's speed.
TEST_F(VisdamBodies, WingsAndStabilisersLeaveSideways)
{
    type_.Type = VEH_TYPE_AIR;
    part(1, "lwing", "lwing");
    part(2, "hstab", "hstab");
    v_.velocity[0] = 30;
    for (int i : {1, 2}) {
        OBJECT* n = loose();
        n->child->pivot[1] = 2; // sits 2 m to the side
        netJournalClear();
        VisualDamageBody* b = make(i, 0, 0, n);
        ASSERT_NE(b, nullptr);
        double v[3], w[3];
        b->getLinearVel(v);
        b->getAngularVel(w);
        if (i == 2) {
            EXPECT_NEAR(v[0], 30, 1e-9) << "the stabiliser keeps the speed";
            EXPECT_GE(v[1], 0);
            EXPECT_LE(v[1], 5 + 1e-9);
            EXPECT_EQ(netJournalCount("fxSpawnEffect airvisdamage"), 0);
        } else {
            EXPECT_GE(v[0], 30 * 0.2 - 1e-9);
            EXPECT_LE(v[0], 30 * 0.7 + 1e-9);
            EXPECT_GE(v[1], 0);
            EXPECT_LE(v[1], 12.5 + 1e-9);
            EXPECT_EQ(netJournalCount("fxSpawnEffect airvisdamage"), 1);
        }
        EXPECT_NEAR(v[2], 0, 1e-9);
        EXPECT_NEAR(w[1], 0, 1e-9) << "spinning about the direction of flight";
        EXPECT_NEAR(w[2], 0, 1e-9);
        EXPECT_LE(std::fabs(w[0]), 2 + 1e-9);
    }
}

// The trails each kind starts, with their lifetimes (the journal's last field).
TEST_F(VisdamBodies, TrailsByKind)
{
    const struct {
        const char* part;
        const char* effect;
        int lowest, highest;
    } rows[] = {
        {"turret", "groundvisdamage", 30000, 30000},
        {"engine", "airvisdamage", 3000, 7000},
        {"lwing", "airvisdamage", 6000, 14000},
    };
    int i = 1;
    for (const auto& r : rows) {
        part(i, r.part, r.part);
        for (int draw = 0; draw < 6; ++draw) {
            netJournalClear();
            ASSERT_NE(make(i), nullptr);
            const std::string prefix = std::string("fxSpawnEffect ") + r.effect;
            ASSERT_EQ(netJournalCount(prefix), 1) << r.part;
            for (const std::string& line : netJournalLines())
                if (line.rfind(prefix, 0) == 0) {
                    const int lifetime = std::atoi(line.substr(line.rfind(' ') + 1).c_str());
                    EXPECT_GE(lifetime, r.lowest) << r.part;
                    EXPECT_LE(lifetime, r.highest) << r.part;
                }
        }
        ++i;
    }
}

// Falling aircraft parts that have touched nothing are nudged sideways every 100 to 300 ms.
TEST_F(VisdamBodies, FallingAircraftPartsAreNudged)
{
    part(1, "hatch", "hatch");
    const double origin[3] = {0, 0, 0};
    const struct {
        int type;
        double speed;
        int32_t touched;
        bool nudged;
    } rows[] = {
        {VEH_TYPE_AIR, 20, 0, true},
        {VEH_TYPE_AIR, 20, PHYS_CAT_GROUND, false},
        {VEH_TYPE_AIR, 9, 0, false},
        {VEH_TYPE_GROUND, 20, 0, false},
    };
    for (const auto& r : rows) {
        type_.Type = r.type;
        VisualDamageBody* b = make(1);
        const double v0[3] = {0, 0, -r.speed};
        b->setLinearVel(v0);
        b->touched = r.touched;
        b->nextNudge = int32_t(gmlpFrameTime);
        b->follow(origin);
        double v[3];
        b->getLinearVel(v);
        EXPECT_NEAR(v[2], -r.speed, 1e-9);
        EXPECT_LE(std::fabs(v[0]), 5 + 1e-9);
        EXPECT_LE(std::fabs(v[1]), 5 + 1e-9);
        EXPECT_EQ(v[0] != 0 || v[1] != 0, r.nudged) << r.type << " " << r.speed << " " << r.touched;
        if (r.nudged) {
            EXPECT_GE(b->nextNudge, int32_t(gmlpFrameTime) + 100);
            EXPECT_LE(b->nextNudge, int32_t(gmlpFrameTime) + 300);
            // Not again before that time.
            b->setLinearVel(v0);
            b->follow(origin);
            b->getLinearVel(v);
            EXPECT_EQ(v[0], 0);
        } else {
            EXPECT_EQ(b->nextNudge, int32_t(gmlpFrameTime));
        }
    }
}

// Impact sounds play where the body is, heard from 10 m to 100 m; a quiet contact plays none.
class VisdamBodySounds : public VisdamBodies {
protected:
    void SetUp() override
    {
        VisdamBodies::SetUp();
        prefAppBsoundenable = 1;
        platAudioSelectDriver("dummy", nullptr);
        sound_ = sndsInit();
        uiSetInGameStandIn(true);
        persSoundStandIn() = PersSoundStandIn{};
        sndSlotInit();
    }
    void TearDown() override
    {
        sndSlotFreeAll();
        uiSetInGameStandIn(false);
        if (sound_)
            sndsKill();
        VisdamBodies::TearDown();
    }
    static const SOUND_SLOT* playing(const char* name)
    {
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse && std::strcmp(s->name, name) == 0)
                return s;
        return nullptr;
    }
    bool sound_ = false;
};

TEST_F(VisdamBodySounds, ImpactsSoundAtTheBody)
{
    ASSERT_TRUE(sound_);
    part(1, "hatch", "hatch");
    const struct {
        uint32_t category;
        double speed;
        const char* sound;
    } rows[] = {
        {PHYS_CAT_GROUND, 3.0, nullptr},
        {PHYS_CAT_GROUND, 4.0, "sounds/macair394.wav"},
        {PHYS_CAT_WATER, 1.0, nullptr},
        {PHYS_CAT_WATER, 4.0, "sounds/grenadesplash.wav"},
    };
    double x = 0;
    for (const auto& r : rows) {
        sndSlotFreeAll();
        sndSlotInit();
        v_.position[0] = x += 10;
        VisualDamageBody* b = make(1);
        speed(b, r.speed);
        gmlpFrameTime += 1000;
        dContact c = contactWith(b, r.category);
        b->acceptContact(c);
        for (const char* name : {"sounds/macair394.wav", "sounds/grenadesplash.wav"}) {
            const SOUND_SLOT* s = playing(name);
            ASSERT_EQ(s != nullptr, r.sound && std::strcmp(r.sound, name) == 0) << name << " " << r.speed;
            if (!s)
                continue;
            double p[3];
            b->getWorldPosition(p);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(s->position[i], p[i], 1e-6) << i;
            EXPECT_FLOAT_EQ(s->minDistance, 10);
            EXPECT_FLOAT_EQ(s->maxDistance, 100);
            EXPECT_EQ(s->priority, 1);
        }
    }
}

} // namespace
