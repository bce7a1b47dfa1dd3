// Weapon effects on the range: what hits, splashes, tracers, fly-bys, explosions and smoke place
// and play, read back from the effect groups, explosion and scorch records and sound slots.
#include "../../../tests/fakes/weap_range.h"
#include "weapfx_stage.h"

#include "core/rand.h"
#include "core/world.h"
#include "fx/fxanchor.h"
#include "fx/fxinst.h"
#include "fx/fxmgr.h"
#include "ml/mlground.h"
#include "net/sto.h"
#include "phys/phys.h"
#include "veh/vehmount.h"
#include "weap/weap.h"
#include "world/obpool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using weapfxstage::Stage;

// One row per kind of struck thing. The three sounds of a row are the same file, so tests can name
// it whichever one is drawn. The last two numbers are the lowest volume and the energy in joules
// that gives full volume.
constexpr const char* kGround =
    "fps,0,0,1,1,1,0,0,0,1,1,sounds\\fpshit.wav,sounds\\fpshit.wav,sounds\\fpshit.wav,0.2,100\n"
    "airvehicle,0,0,1,1,1,0,0,0,1,1,sounds\\airhit.wav,sounds\\airhit.wav,sounds\\airhit.wav,0.5,0\n"
    "groundvehicle,0,0,1,1,1,0,0,0,1,1,sounds\\gvhit.wav,sounds\\gvhit.wav,sounds\\gvhit.wav,0,1000\n"
    "default,0,0,1,1,1,0,0,0,1,1,sounds\\defhit.wav,sounds\\defhit.wav,sounds\\defhit.wav,0,0\n";

std::vector<DecalRequest> g_decals;
bool recordDecal(const DecalRequest* r)
{
    // The request is copied, not its pointer, so a test can read the fields after the hit handler
    // has returned.
    g_decals.push_back(*r);
    return true;
}

// The fixture describes one hit by hand: a bullet, a one-triangle surface and a contact on it.
// ammo_ is a plain member and not from the projectile pool, so tests that go through the queue or
// kill a projectile take one with weapAllocAmmo instead.
class WeapFx : public weaprange::Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        // Needs root_, which the base has set up, and must come before the ground data and the
        // hook, since nothing below makes sense if the stage is not ready.
        stage_.up(root_);
        ASSERT_TRUE(stage_.ready());
        mlParseGroundData(kGround, uint32_t(std::strlen(kGround)));
        g_decals.clear();
        weapfxSetDecalHookForTest(recordDecal);
        prefAppWantbloodeffects = 1;
        // Sounds that start at once need a file the sound layer can open.
        for (const char* name : {"3dbomb", "near", "far"})
            write(std::string("sounds/") + name + ".wav", wav());
        std::memset(static_cast<void*>(&type_), 0, sizeof type_);
        std::snprintf(type_.name, sizeof type_.name, "%s", "testround");
        type_.kind = weapAT_BALLISTIC;
        // A 7.9 mm bullet of 12.8 g. With the 700 m/s set below it carries 0.5 x 0.0128 x 700 x
        // 700 = 3136 J, a figure the decal test comes back to.
        type_.diameter = 0.0079f;
        type_.weight = 0.0128f;
        type_.velocity = 755;
        std::memset(static_cast<void*>(&ammo_), 0, sizeof ammo_);
        ammo_.type = &type_;
        ammo_.id = 77;
        setVelocity(0, 700, 0);
        // A one-triangle surface facing up (render-frame normal (0, 0, -1)).
        std::memset(static_cast<void*>(&surface_), 0, sizeof surface_);
        // An identity matrix makes the surface's local points render-frame points as well. Height
        // is the negative of render z, so the local z of -1 set below is 1 m up in the world.
        surface_.matrix[0] = surface_.matrix[5] = surface_.matrix[10] = surface_.matrix[15] = 1;
        surface_.triangleCount = 1;
        surface_.faceNormals = normal_;
        std::memset(static_cast<void*>(&hit_), 0, sizeof hit_);
        hit_.object = &surface_;
        hit_.local[0] = 3;
        hit_.local[1] = 4;
        hit_.local[2] = -1; // world height 1
    }
    void TearDown() override
    {
        // The hook, the tracked objects, the ground table and the player's vehicle are global and
        // would carry over into the next test. The stage goes down before the base, whose folder
        // it was built on.
        weapfxSetDecalHookForTest(nullptr);
        stoRemoveAll();
        mlClearGroundData();
        vehSetPlayerVehicleStandIn(nullptr);
        stage_.down();
        prefAppWantbloodeffects = 1;
        prefAppSuppressmuzzlelight = 0;
        Range::TearDown();
    }
    // A short silent 16-bit mono sound file.
    static std::string wav()
    {
        // 441 samples at 22050 a second are 20 ms. Two bytes each make 882 bytes of data and a
        // RIFF size of 36 + 882 = 918.
        const uint32_t samples = 441, data = samples * 2;
        std::string s = "RIFF";
        // The numbers are appended as the machine stores them, which suits the little-endian WAV
        // format on a little-endian host.
        auto u32 = [&s](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&s](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
        u32(36 + data);
        s += "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(22050);
        u32(44100);
        u16(2);
        u16(16);
        s += "data";
        u32(data);
        s.append(data, '\0');
        return s;
    }
    void setVelocity(double x, double y, double z)
    {
        ammo_.velocity[0] = x;
        ammo_.velocity[1] = y;
        ammo_.velocity[2] = z;
    }
    // A vehicle of a category, at the hit point.
    Vehicle* ofCategory(int category)
    {
        Vehicle* v = newVehicle(3, 4, 1, 1);
        withModel(v, category);
        return v;
    }
    // The hit through the handler with a segment going down onto the surface (front face).
    void hitDown(Vehicle* v, int penetrated = 0, double energy = 5000)
    {
        // Render z grows downwards, so going from -3 to 0 is a fall onto the surface, against its
        // normal of (0, 0, -1).
        const float s[3] = {3, 4, -3}, e[3] = {3, 4, 0};
        weapfxHitEffect(&ammo_, &hit_, s, e, v, penetrated, energy);
    }
    // The same line travelled the other way. It runs along the normal and so meets the triangle
    // from behind.
    void hitUp(Vehicle* v)
    {
        const float s[3] = {3, 4, 0}, e[3] = {3, 4, -3};
        weapfxHitEffect(&ammo_, &hit_, s, e, v, 0, 5000);
    }
    // The active groups' names, sorted (the set is kept in no particular order).
    static std::string placedNames()
    {
        // Duplicates are kept, so comparing the joined string checks how many groups there are as
        // well as which.
        std::vector<std::string> names;
        for (TransformEffect* g : fxActiveGroups())
            names.push_back(g->definitionName);
        std::sort(names.begin(), names.end());
        std::string s;
        for (const std::string& n : names)
            s += (s.empty() ? "" : " ") + n;
        return s;
    }

    Stage stage_;
    weapAmmoType type_;
    weapAmmo ammo_;
    OBJECT surface_;
    float normal_[3] = {0, 0, -1};
    trncdSegmentHit hit_;
};

// ---- hits ------------------------------------------------------------------------------------------

struct HitRow {
    // The text is printed with each failed check, so that a failing row can be told from the
    // others.
    const char* what;
    int category;  // struck vehicle's category; 0 none
    bool own;      // the struck vehicle is the player's
    bool blood;    // app.wantbloodeffects
    int kind;      // ammunition kind
    float explosive;
    bool backFace;
    uint32_t contactFlags;
    int smokeGrenade;
    const char* groups; // active group names in order
    const char* sound;  // a slot with this name; null for none, "?" not looked at
    int decals;
};

class WeapFxHits : public WeapFx, public ::testing::WithParamInterface<HitRow> {};

TEST_P(WeapFxHits, PlaceTheEffectsSoundsAndDecalsOfTheirSituation)
{
    // The row is applied to the fixture's bullet and contact before the hit, since the handler
    // reads all of it from there. Every row names "bulletpuff" as the hit effect, so a row without
    // that group shows that its situation held the effect back.
    const HitRow& r = GetParam();
    type_.kind = r.kind;
    type_.explosive = r.explosive;
    type_.isSmokeGrenade = r.smokeGrenade;
    std::snprintf(type_.hitEffect, sizeof type_.hitEffect, "%s", "bulletpuff");
    hit_.flags = r.contactFlags;
    // Category 0 stands for no vehicle, which works because the rows use it for nothing else.
    Vehicle* v = r.category ? ofCategory(r.category) : nullptr;
    if (r.own)
        vehSetPlayerVehicleStandIn(v);
    prefAppWantbloodeffects = r.blood ? 1 : 0;
    if (r.backFace)
        hitUp(v);
    else
        hitDown(v);
    EXPECT_EQ(placedNames(), r.groups) << r.what;
    if (!r.sound) {
        EXPECT_EQ(Stage::slotsInUse(), 0) << r.what;
    } else if (std::strcmp(r.sound, "?") != 0) {
        // Exactly one slot: the impact sound must not be started twice for one hit.
        EXPECT_EQ(Stage::slots(r.sound).size(), 1u) << r.what;
    }
    EXPECT_EQ(int(g_decals.size()), r.decals) << r.what;
}

// Read against each other, the rows give the order of the rules. A smoke grenade or a back face
// leaves nothing at all. Wood has its own effect and no decal. An explosive charge drops the
// effect and the decal but not the sound. The player's own vehicle is hit silently, a knife has a
// sound of its own, and the blood effect needs both a soldier and the preference.
INSTANTIATE_TEST_SUITE_P(
    Rows, WeapFxHits,
    ::testing::Values(
        HitRow{"soldier, blood on", VEH_TYPE_PERSON, false, true, weapAT_BALLISTIC, 0, false, 0, 0,
               "bulletpuff trooperhit", "sounds\\fpshit.wav", 1},
        HitRow{"soldier, blood off", VEH_TYPE_PERSON, false, false, weapAT_BALLISTIC, 0, false, 0, 0, "bulletpuff",
               "sounds\\fpshit.wav", 1},
        HitRow{"own soldier", VEH_TYPE_PERSON, true, true, weapAT_BALLISTIC, 0, false, 0, 0, "bulletpuff", nullptr, 1},
        HitRow{"knife on a soldier", VEH_TYPE_PERSON, false, false, weapAT_KNIFE, 0, false, 0, 0, "bulletpuff",
               "sounds\\stabknife.wav", 1},
        HitRow{"explosive on a soldier", VEH_TYPE_PERSON, false, false, weapAT_BALLISTIC, 100, false, 0, 0, "",
               "sounds\\fpshit.wav", 0},
        HitRow{"wood", 0, false, true, weapAT_BALLISTIC, 0, false, weapHC_WOOD, 0, "genericbullethit", "?", 0},
        HitRow{"surface, front face", 0, false, true, weapAT_BALLISTIC, 0, false, 0, 0, "bulletpuff", nullptr, 1},
        HitRow{"back face", 0, false, true, weapAT_BALLISTIC, 0, true, 0, 0, "", nullptr, 0},
        HitRow{"smoke grenade type", VEH_TYPE_PERSON, false, true, weapAT_BALLISTIC, 0, false, 0, 1, "", nullptr, 0},
        HitRow{"ground vehicle", VEH_TYPE_GROUND, false, true, weapAT_BALLISTIC, 0, false, 0, 0, "bulletpuff",
               "sounds\\gvhit.wav", 1},
        HitRow{"knife on an aircraft", VEH_TYPE_AIR, false, true, weapAT_KNIFE, 0, false, 0, 0, "bulletpuff",
               "sounds\\genericknife.wav", 1},
        HitRow{"own tank", VEH_TYPE_GROUND, true, true, weapAT_BALLISTIC, 0, false, 0, 0, "bulletpuff", nullptr, 1}));

TEST_F(WeapFx, WoodPlaysOneOfItsThreeSoundsAtTheHitPoint)
{
    hit_.flags = weapHC_WOOD;
    randSeed(5);
    // Works out the choice by making the same draw from the same seed. The generator is seeded
    // again before the hit, so this holds only while the choice of sound is the handler's first
    // random draw.
    const int expected = [] {
        randSeed(5);
        return randNext() % 3;
    }();
    randSeed(5);
    hitDown(nullptr);
    const char* files[3] = {"sounds\\hitwood1.wav", "sounds\\hitwood2.wav", "sounds\\hitwood3.wav"};
    const auto s = Stage::slots(files[expected]);
    ASSERT_EQ(s.size(), 1u);
    // The slot holds world coordinates: the contact's render z of -1 comes back as a height of 1.
    EXPECT_NEAR(s[0]->position[0], 3, 1e-5);
    EXPECT_NEAR(s[0]->position[1], 4, 1e-5);
    EXPECT_NEAR(s[0]->position[2], 1, 1e-5);
    EXPECT_EQ(s[0]->maxDistance, 1069);
    EXPECT_EQ(s[0]->volume, 1);
}

TEST_F(WeapFx, ImpactVolumeScalesWithEnergyUpToTheRecordsFullEnergy)
{
    Vehicle* tank = ofCategory(VEH_TYPE_GROUND); // groundvehicle: minimum 0, full at 1000 J
    // 250 J of the 1000 J for full volume gives 0.25.
    hitDown(tank, 0, 250);
    auto s = Stage::slots("sounds\\gvhit.wav");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0]->volume, 0.25, 1e-5);
    EXPECT_GE(s[0]->pitch, 0.6f) << "0.8 +- 0.2";
    EXPECT_LE(s[0]->pitch, 1.0f);
    // The record's sound is drawn first, then the pitch: 0.8 + 0.2 (2r - 1).
    sndSlotFreeAll();
    // Replays the handler's draws: one number goes to the choice of sound, the next to the pitch.
    // Drawing in another order would change the pitch and fail the check.
    randSeed(3);
    randNext();
    const float r = persRandomUnit();
    randSeed(3);
    hitDown(tank, 0, 4000);
    s = Stage::slots("sounds\\gvhit.wav");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0]->pitch, 0.8f + 0.2f * (2 * r - 1), 1e-6);
    sndSlotFreeAll();
    sndSlotFreeAll();
    // 5 J of 1000 J is a volume of 0.005, and such a sound gets no slot at all. The 4000 J hit
    // after it would be a volume of 4 and is held at 1.
    hitDown(tank, 0, 5); // 0.005: too quiet to play
    EXPECT_TRUE(Stage::slots("sounds\\gvhit.wav").empty());
    hitDown(tank, 0, 4000);
    s = Stage::slots("sounds\\gvhit.wav");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->volume, 1);
    // A full energy of 0 always plays at full volume.
    hitDown(ofCategory(VEH_TYPE_AIR), 0, 1);
    s = Stage::slots("sounds\\airhit.wav");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->volume, 1);
}

TEST_F(WeapFx, BulletHoleRequestCarriesTheHit)
{
    type_.bulletObject = 1;
    hit_.triangle = 0;
    hitDown(nullptr, 1);
    ASSERT_EQ(g_decals.size(), 1u);
    const DecalRequest& d = g_decals[0];
    // The decal's energy comes from the bullet's mass and speed, 3136 J, and not from the 5000 J
    // that hitDown passes for the impact.
    EXPECT_NEAR(d.energy, 0.5 * 0.0128 * 700 * 700, 0.1);
    EXPECT_NEAR(d.size, 0.0079f * 0.5f, 1e-7);
    EXPECT_EQ(d.object, &surface_);
    EXPECT_EQ(d.penetrated, 1);
    EXPECT_EQ(d.ammoValue, 1);
    EXPECT_EQ(d.hitKind, weapAT_BALLISTIC);
    // The direction stays in the render frame, where down is +z, while the position checked below
    // is in the world frame with the height at 1.
    EXPECT_NEAR(d.direction[2], 1, 0.01) << "the segment's direction, render frame";
    EXPECT_NEAR(d.position[0], 3, 1e-5);
    EXPECT_NEAR(d.position[2], 1, 1e-5);
    EXPECT_EQ(d.velocity[1], 700);
    EXPECT_EQ(d.flags, 0u) << "no blood";
}

TEST_F(WeapFx, WaterHitWakeGrowsWithTheFourthRootOfEnergy)
{
    surface_.flags3 |= OBJECT3_WATER;
    type_.weight = 2;
    setVelocity(0, 30, -40); // |v| = 50: t = (0.5 x 2 x 2500)^0.25
    hitDown(nullptr);
    // The energy is 0.5 x 2 x 50 x 50 = 2500 J and its fourth root 7.07. The four size keys are a
    // quarter, a half, three quarters and all of it: 1.77, 3.54, 5.30 and 7.07.
    const double t = std::pow(0.5 * 2 * 2500, 0.25);
    auto g = Stage::groups("waterhit");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_TRUE(g_decals.empty());
    int bound = 0;
    // The first emitter carries the plain particle and is passed over; only the two wake emitters
    // are resized.
    for (EffectEmitter* e : g[0]->emitters) {
        if (!e->definition || e->definition->name != "waterhitwakeparticle")
            continue;
        ++bound;
        ASSERT_GE(e->definition->size.size(), 4u);
        EXPECT_TRUE(e->definition->copyMark) << "a private copy";
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(e->definition->size[size_t(i)], t * 0.25 * (i + 1), 1e-4);
    }
    EXPECT_EQ(bound, 2);
    // The definition itself keeps its sizes.
    EXPECT_EQ(fxGetDataFx()->findParticleDef("waterhitwakeparticle")->size[3], 1);
}

// ---- shell impacts on water and land ------------------------------------------------------------------

struct WaterMarkRow {
    int kind;
    float explosive;
    const char* effect; // "" for none
};

class WeapFxWaterMark : public WeapFx, public ::testing::WithParamInterface<WaterMarkRow> {};

TEST_P(WeapFxWaterMark, ChoosesTheSplashBySizeAndKind)
{
    // The water flag on the struck object is what turns the mark from a scorch into a splash.
    surface_.flags3 |= OBJECT3_WATER;
    type_.kind = GetParam().kind;
    type_.explosive = GetParam().explosive;
    const float n[3] = {0, 0, -1};
    weapfxShellImpactMark(&ammo_, hit_.local, n, &surface_, nullptr, nullptr);
    EXPECT_EQ(placedNames(), GetParam().effect);
    for (TransformEffect* g : fxActiveGroups()) {
        EXPECT_NEAR(g->matrix[12], 3, 1e-5);
        EXPECT_NEAR(g->matrix[13], 4, 1e-5);
        ASSERT_FALSE(g->emitters.empty());
        // The spray must rise straight up; in the render frame that is -z.
        const Vec3f up = g->emitters[0]->emissionVector;
        EXPECT_EQ(up.x, 0);
        EXPECT_EQ(up.y, 0);
        EXPECT_EQ(up.z, -1) << "straight up";
    }
}

// Artillery and bombs make the big splash whatever their charge. Ballistic rounds need more than
// 30000000, with that exact value still small. Floats of this size are 2 apart, so 30000004 is
// stored exactly and really lies above the limit. Grenades, torpedoes and mortars place nothing
// here even with a huge charge.
INSTANTIATE_TEST_SUITE_P(Rows, WeapFxWaterMark,
                         ::testing::Values(WaterMarkRow{weapAT_ARTILLERY, 1000, "bigshellwaterhit"},
                                           WaterMarkRow{weapAT_BOMB, 1, "bigshellwaterhit"},
                                           WaterMarkRow{weapAT_BALLISTIC, 30000000, "shellwaterhit"},
                                           WaterMarkRow{weapAT_BALLISTIC, 30000004, "bigshellwaterhit"},
                                           WaterMarkRow{weapAT_ROCKET, 10, "shellwaterhit"},
                                           WaterMarkRow{weapAT_GRENADE, 1e9f, ""},
                                           WaterMarkRow{weapAT_TORPEDO, 1e9f, ""},
                                           WaterMarkRow{weapAT_MORTAR, 1e9f, ""}));

TEST_F(WeapFx, ScorchSizeIsTheCubeRootOfTheCharge)
{
    type_.explosive = 1000;
    const float n[3] = {0, 0, -1};
    // A surface of its own is used because the mark keeps a pointer to the object it lies on. The
    // marks are cleared before the object is deleted at the end, so that none is left pointing at
    // it.
    OBJECT* field = weaprange::quad("field", 0, 0, 0, 20);
    const float local[3] = {3, 4, 0};
    ASSERT_EQ(weapfxShellImpactMark(&ammo_, local, n, field, nullptr, nullptr), 0);
    ASSERT_EQ(fxScorchActiveCount(), 1);
    const ScorchMark* m = nullptr;
    // Handles start at 1, and a handle whose mark is not active is skipped.
    for (int h = 1; h <= FX_SCORCH_COUNT && !m; ++h)
        if (const ScorchMark* x = fxScorchGet(h); x && x->active)
            m = x;
    ASSERT_NE(m, nullptr);
    // The exponent is 0.333 and not exactly a third, so a charge of 1000 gives 9.977 rather than
    // 10.
    EXPECT_NEAR(m->size, std::pow(1000.0f, 0.333f), 1e-4);
    EXPECT_NEAR(m->worldPosition[0], 3, 1e-5);
    EXPECT_NEAR(m->worldPosition[2], 0, 1e-5);
    EXPECT_EQ(m->object, field);
    // A soldier takes no scorch mark; a charge too small makes none.
    const int active = fxScorchActiveCount();
    // The two refusals differ in their result: a soldier counts as handled and gives 0, while a
    // charge whose mark would be about 0.00005 across gives 1. Neither adds a mark.
    EXPECT_EQ(weapfxShellImpactMark(&ammo_, local, n, field, nullptr, ofCategory(VEH_TYPE_PERSON)), 0);
    type_.explosive = 1e-13f;
    EXPECT_EQ(weapfxShellImpactMark(&ammo_, local, n, field, nullptr, nullptr), 1);
    EXPECT_EQ(fxScorchActiveCount(), active);
    fxScorchClearAll();
    obDeleteObject(field);
}

// ---- ricochets and water ---------------------------------------------------------------------------

TEST_F(WeapFx, RicochetPlacesTheNamedEffectAtTheProjectileAlongTheFace)
{
    // The contact lies at x = 3, so finding the effect at 7 shows that it stands at the projectile
    // and not at the contact point.
    ammo_.position[0] = 7;
    weapfxRicochet(&ammo_, &hit_, "dirtbullethit");
    auto g = Stage::groups("dirtbullethit");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR(g[0]->matrix[12], 7, 1e-5);
    // Without an object, or an object without face normals, nothing.
    surface_.faceNormals = nullptr;
    // The face normals are needed to turn the effect along the surface; without them, or without
    // an object, the call returns with nothing placed.
    weapfxRicochet(&ammo_, &hit_, "manysparks");
    hit_.object = nullptr;
    weapfxRicochet(&ammo_, &hit_, "manysparks");
    EXPECT_TRUE(Stage::groups("manysparks").empty());
}

struct WaterRow {
    int kind;
    int torpedoRunning;
    const char* effect;
    const char* sound;
};

class WeapFxWater : public WeapFx, public ::testing::WithParamInterface<WaterRow> {};

TEST_P(WeapFxWater, MeetingWaterByKind)
{
    const WaterRow& r = GetParam();
    type_.kind = r.kind;
    // A torpedo that is already running makes no splash; one that is not running yet does.
    ammo_.torpedoRunning = r.torpedoRunning;
    const double at[3] = {1, 2, 0};
    weapfxWaterHit(&ammo_, at);
    EXPECT_EQ(placedNames(), r.effect);
    if (r.sound) {
        auto s = Stage::slots(r.sound);
        ASSERT_EQ(s.size(), 1u);
        // These values are the water row of the sound table, which TableRows checks on its own;
        // here they must have reached the slot.
        EXPECT_EQ(s[0]->kind, SND_KIND_ONCE);
        EXPECT_EQ(s[0]->maxDistance, 100);
        EXPECT_EQ(s[0]->minDistance, 5);
        EXPECT_EQ(s[0]->priority, 1);
    } else {
        EXPECT_EQ(Stage::slotsInUse(), 0);
    }
}

// Bullets, grenades and mortars splash with a sound, rockets without one, and bombs, placed
// charges and artillery do nothing here. The names use forward slashes because the slot search
// needs the handler's exact spelling.
INSTANTIATE_TEST_SUITE_P(Rows, WeapFxWater,
                         ::testing::Values(WaterRow{weapAT_BALLISTIC, 0, "watersplash", "sounds/hitwater1.wav"},
                                           WaterRow{weapAT_GRENADE, 0, "watersplash", "sounds/grenadesplash.wav"},
                                           WaterRow{weapAT_MORTAR, 0, "watersplash", "sounds/grenadesplash.wav"},
                                           WaterRow{weapAT_ROCKET, 0, "watersplash", nullptr},
                                           WaterRow{weapAT_TORPEDO, 0, "shellwaterhit", nullptr},
                                           WaterRow{weapAT_TORPEDO, 1, "", nullptr},
                                           WaterRow{weapAT_BOMB, 0, "", nullptr},
                                           WaterRow{weapAT_PLACED, 0, "", nullptr},
                                           WaterRow{weapAT_ARTILLERY, 0, "", nullptr}));

// ---- tracers and fly-by --------------------------------------------------------------------------

TEST_F(WeapFx, TracerBindsSizedCopiesWithTheirLives)
{
    type_.tracerTime = 1.2345f;
    type_.tracerScale = 3;
    type_.diameter = 0.02f;
    const double from[3] = {0, -8, 0};
    weapfxTracer(&ammo_, from);
    auto g = Stage::groups("tracer");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]->anchorAmmo, &ammo_);
    ASSERT_EQ(g[0]->emitters.size(), 2u);
    const EffectEmitter* a = g[0]->emitters[0];
    const EffectEmitter* b = g[0]->emitters[1];
    ASSERT_TRUE(a->definition && a->definition->copyMark);
    ASSERT_TRUE(b->definition && b->definition->copyMark);
    // 1.2345 s is 1234.5 ms, which the first emitter rounds to 1235. The second gets 15 % of it,
    // 185.175, cut down to 185.
    EXPECT_EQ(a->lifetime, 1235);
    EXPECT_EQ(b->lifetime, int32_t(1.2345f * 1000.0 * 0.15));
    ASSERT_EQ(a->definition->size.size(), 2u);
    // The diameter of 0.02 times the tracer scale of 3.
    EXPECT_NEAR(a->definition->size[0], 0.06, 1e-6);
    EXPECT_NEAR(a->definition->size[1], 0.06, 1e-6);
    // Both sizes are equal, so the copy needs no size keys over its life; the smoke copy below
    // grows and fades and therefore needs size, time and alpha keys.
    EXPECT_FALSE(a->definition->particleFlags & PDEF_SIZEKEYS);
    const std::vector<float> sizes{0.04f, 0.16f, 0.32f, 0.64f};
    ASSERT_EQ(b->definition->size.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(b->definition->size[i], sizes[i], 1e-6);
    EXPECT_EQ(b->definition->time, (std::vector<int32_t>{0, 200, 400, 800}));
    EXPECT_EQ(b->definition->alpha, (std::vector<float>{0.2f, 0.1f, 0.05f, 0.0f}));
    EXPECT_EQ(b->definition->particleFlags & (PDEF_SIZEKEYS | PDEF_TIMEKEYS | PDEF_ALPHAKEYS),
              PDEF_SIZEKEYS | PDEF_TIMEKEYS | PDEF_ALPHAKEYS);
    // The projectile stands at the origin and the tracer started at y = -8, so the step is 8 m and
    // the smoke puffs are 4 m apart.
    EXPECT_NEAR(b->definition->separation, 4, 1e-5) << "half the step";
    EXPECT_EQ(ammo_.trailStarted, -1);
    // Once per projectile; a type without tracer time makes none.
    weapfxTracer(&ammo_, from);
    EXPECT_EQ(Stage::groups("tracer").size(), 1u);
    // Clearing the mark by hand leaves the tracer time of 0 as the only thing that can stop a
    // second tracer.
    ammo_.trailStarted = 0;
    type_.tracerTime = 0;
    weapfxTracer(&ammo_, from);
    EXPECT_EQ(Stage::groups("tracer").size(), 1u);
}

struct FlyByRow {
    float diameter;
    float miss;       // closest distance to the listener, m
    double speed;     // m/s
    const char* file; // null: nothing plays
};

class WeapFxFlyBy : public WeapFx, public ::testing::WithParamInterface<FlyByRow> {};

TEST_P(WeapFxFlyBy, FileBySizeAndMissDistance)
{
    const FlyByRow& r = GetParam();
    type_.diameter = r.diameter;
    // Moving along +y, 1 m short of passing the listener at the origin.
    ammo_.position[0] = r.miss;
    ammo_.position[1] = -1;
    ammo_.previousPosition[0] = r.miss;
    ammo_.previousPosition[1] = -2;
    setVelocity(0, r.speed, 0);
    setClock(123456);
    weapLastCombatTime = 0;
    EXPECT_EQ(weapfxFlyByCrack(&ammo_), 0);
    // The mark and the combat time are expected in every row, the silent one included: a near miss
    // counts as played once it has been judged, even if it is too far off for its calibre to be
    // heard.
    EXPECT_EQ(ammo_.flyByPlayed, 1);
    EXPECT_EQ(weapLastCombatTime, 123456);
    if (r.file) {
        auto s = Stage::slots(r.file);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0]->maxDistance, 100);
        EXPECT_EQ(s[0]->kind, SND_KIND_ONCE);
        EXPECT_EQ(s[0]->secondary, 1);
    } else {
        EXPECT_EQ(Stage::slotsInUse(), 0);
    }
    // Once per projectile.
    sndSlotFreeAll();
    weapfxFlyByCrack(&ammo_);
    EXPECT_EQ(Stage::slotsInUse(), 0);
}

// The distance at which a crack is heard grows with the calibre: at 1.5 m the 7.9 mm bullet is
// silent and the 120 mm shell is not. The calibre also picks the number in the file name, and the
// speed picks "hi" at 755 m/s or "lo" at 200 m/s.
INSTANTIATE_TEST_SUITE_P(Rows, WeapFxFlyBy,
                         ::testing::Values(FlyByRow{0.0079f, 0.7f, 755, "sounds\\hishot2.wav"},
                                           FlyByRow{0.0079f, 1.5f, 755, nullptr},
                                           FlyByRow{0.005f, 0.3f, 755, "sounds\\hishot1.wav"},
                                           FlyByRow{0.12f, 1.5f, 755, "sounds\\hishot3.wav"},
                                           FlyByRow{0.0079f, 0.7f, 200, "sounds\\loshot2.wav"}));

TEST_F(WeapFx, FlyByNeverForHeavyOrdnanceNorReceding)
{
    // An approach that passes right through the listener, so that only the kind of ammunition can
    // keep the sound from playing.
    ammo_.position[1] = -1;
    ammo_.previousPosition[1] = -2;
    for (int kind : {weapAT_BOMB, weapAT_TORPEDO, weapAT_MORTAR, weapAT_ARTILLERY}) {
        type_.kind = kind;
        weapfxFlyByCrack(&ammo_);
        EXPECT_EQ(ammo_.flyByPlayed, 0) << kind;
    }
    type_.kind = weapAT_BALLISTIC;
    // Receding, or too far.
    ammo_.position[1] = 2;
    // From y = 1 to y = 2 the projectile moves away. The case after it approaches, but from 25 m.
    // Neither may set flyByPlayed, or a projectile judged too early could not crack when it does
    // come past.
    ammo_.previousPosition[1] = 1;
    weapfxFlyByCrack(&ammo_);
    ammo_.position[1] = -25;
    ammo_.previousPosition[1] = -26;
    weapfxFlyByCrack(&ammo_);
    EXPECT_EQ(ammo_.flyByPlayed, 0);
    EXPECT_EQ(Stage::slotsInUse(), 0);
}

// ---- explosions ----------------------------------------------------------------------------------

TEST_F(WeapFx, ExplosionRefusesBadInputWithItsMessages)
{
    // The refusals are looked for on stderr, so the debug categories have to be switched on first.
    dbgSetCategories(DBG_ALL, true);
    type_.explosive = 100;
    const double inf = INFINITY;
    const double ok[3] = {1, 2, 3};
    // One bad coordinate per case. The z case is NaN, which must be caught by the same check and
    // message as an infinity.
    const double bx[3] = {inf, 0, 0}, by[3] = {0, -inf, 0}, bz[3] = {0, 0, NAN};
    weapAmmo untyped = ammo_;
    untyped.type = nullptr;
    weapAmmoType weak = type_;
    // Small but above 0: the limit is not exactly the 0.0 that the message names.
    weak.explosive = 0.00009f;
    weapAmmo small = ammo_;
    small.type = &weak;
    struct Case {
        weapAmmo* ammo;
        const double* at;
        const char* line;
    } cases[] = {
        {&ammo_, nullptr, "[weapfxExplosion] pPos is nullptr"},
        {&ammo_, bx, "[weapfxExplosion] pPos->x is INFINITE"},
        {&ammo_, by, "[weapfxExplosion] pPos->y is INFINITE"},
        {&ammo_, bz, "[weapfxExplosion] pPos->z is INFINITE"},
        {nullptr, ok, "[weapfxExplosion] pAmmo is nullptr"},
        {&untyped, ok, "[weapfxExplosion] pAmmo->AmmoType is nullptr"},
        {&small, ok, "[weapfxExplosion] ExplosiveEnergy <= 0.0"},
    };
    weapLastCombatTime = 0;
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(weapfxExplosion(c.ammo, c.at, nullptr, 0), 1) << c.line;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << c.line << " in: " << err;
    }
    // A refused explosion must leave no trace: no record, no effect group and no change to the
    // combat time.
    EXPECT_EQ(fxExplosionActiveCount(), 0);
    EXPECT_EQ(Stage::groupCount(), 0u);
    EXPECT_EQ(weapLastCombatTime, 0);
}

struct ClassRow {
    int kind;
    bool direction;
    int expectedClass;
    const char* line;
};

class WeapFxExplosionClass : public WeapFx, public ::testing::WithParamInterface<ClassRow> {};

TEST_P(WeapFxExplosionClass, RecordClassAndLine)
{
    const ClassRow& r = GetParam();
    type_.kind = r.kind;
    type_.explosive = 5000;
    // Given a value of its own, because the record takes its motion from the previous velocity;
    // ammo_.velocity has 0 in x and could not be mistaken for it.
    ammo_.previousVelocity[0] = 11;
    setClock(222000);
    const double at[3] = {10, 20, 5};
    const float dir[3] = {0, 1, 0};
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(weapfxExplosion(&ammo_, at, r.direction ? dir : nullptr, 0), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(r.line), std::string::npos) << err;
    ASSERT_EQ(fxExplosionActiveCount(), 1);
    const ExplosionRecord* e = nullptr;
    // Handles start at 1. The record is recognised by its link and by this test's charge of 5000.
    for (int h = 1; h <= FX_EXPLOSION_COUNT && !e; ++h)
        if (const ExplosionRecord* x = fxExplosionGet(h); x && x->next && x->charge == 5000)
            e = x;
    ASSERT_NE(e, nullptr);
    // kind is the class of explosion and mode the kind of ammunition; the two are easily confused.
    EXPECT_EQ(e->kind, r.expectedClass);
    EXPECT_EQ(e->mode, r.kind);
    EXPECT_EQ(e->position[1], 20);
    EXPECT_EQ(e->motion[0], 11) << "the previous velocity";
    EXPECT_EQ(e->ammo, &ammo_);
    EXPECT_EQ(weapLastCombatTime, 222000);
}

// A direction means that something was hit, which gives the impact class for any projectile.
// Without one, a torpedo still counts as an impact, and the airburst round gives the airburst
// class.
INSTANTIATE_TEST_SUITE_P(
    Rows, WeapFxExplosionClass,
    ::testing::Values(ClassRow{weapAT_TORPEDO, false, FXE_IMPACT, "[weapfxExplosion] Weapon is ground torpedo burst"},
                      ClassRow{weapAT_BALLISTIC, true, FXE_IMPACT, "[weapfxExplosion] Weapon hit object"},
                      ClassRow{weapAT_AIRBURST, false, FXE_AIRBURST, "[weapfxExplosion] Weapon is air burst"}));

TEST_F(WeapFx, ExplosionSoundNearOrFarByDistance)
{
    type_.explosive = 5000;
    type_.nearFarDistance = 500;
    std::snprintf(type_.explosionSoundNear, sizeof type_.explosionSoundNear, "%s", "sounds\\near.wav");
    std::snprintf(type_.explosionSoundFar, sizeof type_.explosionSoundFar, "%s", "sounds\\far.wav");
    // The listener is at the origin, so these lie 100 m and 800 m away, on either side of the 500
    // m limit.
    const double nearby[3] = {100, 0, 0}, far[3] = {0, 800, 0};
    weapfxExplosion(&ammo_, nearby, nullptr, 0);
    weapfxExplosion(&ammo_, far, nullptr, 0);
    auto n = Stage::slots("sounds\\near.wav");
    auto f = Stage::slots("sounds\\far.wav");
    ASSERT_EQ(n.size(), 1u);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(n[0]->priority, 7);
    EXPECT_EQ(f[0]->priority, 5);
    EXPECT_EQ(n[0]->ordnance, &ammo_) << "the near sound follows the projectile";
    // The far sound stays where it was started, so its slot holds no projectile.
    EXPECT_EQ(f[0]->ordnance, nullptr);
    EXPECT_EQ(n[0]->position[0], 100);
    EXPECT_EQ(f[0]->position[1], 800);
    // Without a distance every explosion is near.
    sndSlotFreeAll();
    type_.nearFarDistance = 0;
    weapfxExplosion(&ammo_, far, nullptr, 0);
    EXPECT_EQ(Stage::slots("sounds\\near.wav").size(), 1u);
    EXPECT_TRUE(Stage::slots("sounds\\far.wav").empty());
}

TEST_F(WeapFx, ExplosionFormsHitEffectAndMortarOnWater)
{
    type_.explosive = 5000;
    const double at[3] = {1, 1, 0};
    std::snprintf(type_.hitEffect, sizeof type_.hitEffect, "%s", "bigboom");
    // The last argument says whether the explosion is on water. On land the named effect replaces
    // the explosion record; on water the name is ignored.
    weapfxExplosion(&ammo_, at, nullptr, 0);
    EXPECT_EQ(placedNames(), "bigboom");
    EXPECT_EQ(fxExplosionActiveCount(), 0) << "the named effect stands for the record";
    // On water the named effect gives way: a record, and a mortar splashes instead.
    weapfxExplosion(&ammo_, at, nullptr, 1);
    EXPECT_EQ(fxExplosionActiveCount(), 1);
    type_.kind = weapAT_MORTAR;
    sndSlotFreeAll();
    weapfxExplosion(&ammo_, at, nullptr, 1);
    EXPECT_EQ(Stage::groups("watersplash").size(), 1u);
    EXPECT_EQ(Stage::slots("sounds/grenadesplash.wav").size(), 1u);
    // Still the one record from the call before: the mortar's splash and its sound take the place
    // of a second one.
    EXPECT_EQ(fxExplosionActiveCount(), 1);
}

TEST_F(WeapFx, QueuedExplosionPushesThePhysics)
{
    type_.explosive = 5000;
    const double at[3] = {4, 5, 6};
    // Compared with the count before, as explosions from earlier tests may still be in it. The one
    // call must reach both the physics and the explosion table.
    const int32_t before = physExplosionCount();
    weapfxAmmoExplosion(&ammo_, at, 0);
    EXPECT_EQ(physExplosionCount(), before + 1);
    EXPECT_EQ(fxExplosionActiveCount(), 1);
}

TEST_F(WeapFx, QueuedExplosionsTakeSurfaceAndWaterFromTheirContact)
{
    weapAmmo* a = nullptr;
    // The queue works on projectiles from the pool, so the fixture's own ammo_ will not do. It
    // borrows type_, a member of the fixture, and is therefore killed before the test ends.
    ASSERT_EQ(weapAllocAmmo(&a), 0);
    a->type = &type_;
    a->id = weapNextAmmoId();
    type_.explosive = 5000;
    const double at[3] = {3, 4, 1};
    ::testing::internal::CaptureStderr();
    // No direction is passed along; the entry has to take the surface and whether it is water from
    // the contact.
    _AddWeaponEffect(weapWET_AMMO_EXPLOSION, a, at, 0, &hit_);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[weapfxExplosion] Weapon hit object"), std::string::npos) << err;
    ASSERT_EQ(fxExplosionActiveCount(), 1);
    // A contact on water gives the water form; none gives the air burst.
    surface_.flags3 |= OBJECT3_WATER;
    _AddWeaponEffect(weapWET_AMMO_EXPLOSION, a, at, 0, &hit_);
    int water = 0;
    // The land explosion is still in the table, so the count is of records with the water mark and
    // not of records in all.
    for (int h = 1; h <= FX_EXPLOSION_COUNT; ++h)
        if (const ExplosionRecord* x = fxExplosionGet(h); x && x->next && x->water)
            ++water;
    EXPECT_EQ(water, 1);
    ::testing::internal::CaptureStderr();
    _AddWeaponEffect(weapWET_AMMO_EXPLOSION, a, at, 0, nullptr);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[weapfxExplosion] Weapon is air burst"), std::string::npos) << err;
    EXPECT_EQ(fxExplosionActiveCount(), 3);
    // Without a charge, or with effects off, the entry plays nothing.
    a->flags |= weapAF_NO_EFFECTS;
    _AddWeaponEffect(weapWET_AMMO_EXPLOSION, a, at, 0, nullptr);
    // The flag is taken off again so that the next entry can only be stopped by its charge of 0.
    a->flags &= ~weapAF_NO_EFFECTS;
    type_.explosive = 0;
    _AddWeaponEffect(weapWET_AMMO_EXPLOSION, a, at, 0, nullptr);
    EXPECT_EQ(fxExplosionActiveCount(), 3);
    _KillAmmo(a);
}

// ---- smoke --------------------------------------------------------------------------------------------

struct SmokeRow {
    // The type's name decides the colour and whether the grenade lives on, so each row sets it.
    const char* name;
    int kind; // ammunition kind
    bool ends;
    uint32_t smokeKind;
};

class WeapFxSmoke : public WeapFx, public ::testing::WithParamInterface<SmokeRow> {};

TEST_P(WeapFxSmoke, KindsRegisteredOfflineAndTheTypeKeepsItsLifetime)
{
    const SmokeRow& r = GetParam();
    std::snprintf(type_.name, sizeof type_.name, "%s", r.name);
    type_.kind = r.kind;
    type_.lifetime = 30;
    ammo_.bodyOrientation[0] = 0.1;
    ammo_.bodyOrientation[1] = 0.2;
    ammo_.bodyOrientation[2] = 0.3;
    randSeed(9);
    randSeed(9);
    // The lifetime is 47500 ms plus 100 ms times a draw from 0 to 63, so between 47500 and 53800.
    // It is worked out with the handler's seed, and the generator is then seeded again so that the
    // handler draws the same number.
    const uint32_t T = 47500 + 100 * uint32_t([] {
        randSeed(9);
        return randNext() & 63;
    }());
    randSeed(9);
    const double g[3] = {5, 6, 1};
    const size_t before = stoCount();
    setClock(333000);
    EXPECT_EQ(weapfxSmokeGrenade(g, &ammo_), r.ends);
    EXPECT_EQ(weapLastCombatTime, 333000);
    EXPECT_EQ(g[2], 1) << "the caller's point stays";
    EXPECT_EQ(type_.lifetime, 30) << "shared by every grenade of the type";
    // A grenade that goes on lives 10 s longer than its smoke: smoke of 50000 ms gives an extra
    // lifetime of 60 s. The extra time goes on the projectile, because the type is shared.
    EXPECT_NEAR(ammo_.extraLifetime, r.ends ? 0.0 : T / 1000.0 + 10.0, 1e-4);
    ASSERT_EQ(stoCount(), before + 1);
    SmokeSTO* s = nullptr;
    // The visitor stops the walk by returning true. It captures nothing, so the result goes out
    // through the pointer passed with it.
    stoForEach(
        [](ServerTrackedObject* o, void* out) {
            if (o->type != STO_SMOKE)
                return false;
            *static_cast<SmokeSTO**>(out) = static_cast<SmokeSTO*>(o);
            return true;
        },
        &s);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->extra, r.smokeKind);
    EXPECT_EQ(s->lifetime, T);
    // Smoke from a thrown grenade starts 2 cm below the given point, 1.0 - 0.02 = 0.98; a mortar's
    // starts at the point itself.
    EXPECT_NEAR(s->position[2], r.kind == weapAT_MORTAR ? 1.0 : 0.98, 1e-9);
    if (r.kind != weapAT_MORTAR) {
        // The first two angles change places on the way: the body's 0.1, 0.2, 0.3 are registered
        // as 0.2, 0.1, 0.3.
        EXPECT_FLOAT_EQ(s->orientation[0], 0.2f);
        EXPECT_FLOAT_EQ(s->orientation[1], 0.1f);
        EXPECT_FLOAT_EQ(s->orientation[2], 0.3f);
    }
}

// The start of the name picks the smoke kind, and those grenades go on living. A name without a
// known start gives kind 0 and ends the grenade, as does a mortar round whatever it is called.
INSTANTIATE_TEST_SUITE_P(Rows, WeapFxSmoke,
                         ::testing::Values(SmokeRow{"uk_smokegrenade", weapAT_GRENADE, false, 1},
                                           SmokeRow{"fr_smokegrenade", weapAT_GRENADE, false, 2},
                                           SmokeRow{"desmokegrenade", weapAT_GRENADE, false, 4},
                                           SmokeRow{"us_smoke", weapAT_GRENADE, true, 0},
                                           SmokeRow{"uk_smokegrenade", weapAT_MORTAR, true, 0}));

TEST_F(WeapFx, SmokeOnlineIsSentNotRegisteredAndAGhostsOnlyMarksCombat)
{
    const double g[3] = {5, 6, 1};
    EXPECT_TRUE(weapfxSmokeGrenade(nullptr, &ammo_)) << "no point: nothing, and the grenade ends";
    EXPECT_TRUE(weapfxSmokeGrenade(g, nullptr));
    EXPECT_EQ(stoCount(), 0u);
    std::snprintf(type_.name, sizeof type_.name, "%s", "uk_smokegrenade");
    type_.kind = weapAT_GRENADE;
    // A global, set for the one call and put back straight after. The result is false as it is
    // offline, so the grenade lives on although nothing was registered here.
    clientZoduve = 1;
    const size_t before = stoCount();
    EXPECT_FALSE(weapfxSmokeGrenade(g, &ammo_));
    EXPECT_EQ(stoCount(), before);
    clientZoduve = 0;
    // A ghost registers nothing, but its smoke still marks the time of the last combat.
    ammo_.flags |= weapAF_GHOST;
    ammo_.shooter = ofCategory(VEH_TYPE_PERSON);
    setClock(444000);
    EXPECT_FALSE(weapfxSmokeGrenade(g, &ammo_));
    EXPECT_EQ(stoCount(), before);
    EXPECT_EQ(weapLastCombatTime, 444000);
}

// ---- sound slots a projectile keeps --------------------------------------------------------------------

TEST_F(WeapFx, KeptSlotsClearTheFieldAndDetachFreesOnlyItsOwn)
{
    weapAmmo* a = nullptr;
    ASSERT_EQ(weapAllocAmmo(&a), 0);
    a->type = &type_;
    type_.kind = weapAT_BOMB;
    // Any object will do: the whistle only needs the bomb to have a model, and the last part of
    // the test shows that without one the call is refused.
    type_.attachedObject = &surface_; // has a model
    ASSERT_EQ(weapfxBombSound(a), 0);
    const int id = a->soundSlot;
    ASSERT_GT(id, 0);
    const SOUND_SLOT* s = sndSlotGet(id);
    EXPECT_STREQ(s->name, "sounds\\3dbomb.wav");
    EXPECT_EQ(s->kind, SND_KIND_LOOP);
    EXPECT_EQ(s->secondary, 1);
    EXPECT_EQ(s->mode, SND_MODE_ORDNANCE);
    EXPECT_EQ(s->ordnance, a);
    EXPECT_EQ(s->maxDistance, 8000);
    EXPECT_EQ(s->volume, 1);
    // The slot ends: the field is cleared; the id goes to another sound; detach leaves it.
    sndSlotFree(id);
    EXPECT_EQ(a->soundSlot, 0);
    // Puts the old id back to act out that very case. weapfxDetachAmmo must compare the slot's
    // owner with the projectile before freeing, and clear the field either way.
    a->soundSlot = id; // as a stale copy would hold it
    const int other = sndSlotPlay("sounds\\other.wav", 1, 100, 1, 0, 0, 0);
    ASSERT_GT(other, 0);
    weapfxDetachAmmo(a);
    EXPECT_EQ(a->soundSlot, 0);
    EXPECT_TRUE(sndSlotGet(other)->inUse) << "someone else's slot";
    // An owned slot is freed.
    ASSERT_EQ(weapfxBombSound(a), 0);
    const int mine = a->soundSlot;
    weapfxDetachAmmo(a);
    EXPECT_FALSE(sndSlotGet(mine)->inUse);
    // Seen from an aircraft the whistle is quieter; other kinds have none.
    Vehicle* plane = ofCategory(VEH_TYPE_AIR);
    vehSetPlayerVehicleStandIn(plane);
    ASSERT_EQ(weapfxBombSound(a), 0);
    // With the player in an aircraft the whistle plays at a tenth of its volume.
    EXPECT_NEAR(sndSlotGet(a->soundSlot)->volume, 0.1, 1e-6);
    weapfxDetachAmmo(a);
    // A refusal gives 1: first for a kind that has no whistle, then for a bomb without a model.
    type_.kind = weapAT_ROCKET;
    EXPECT_EQ(weapfxBombSound(a), 1);
    type_.kind = weapAT_BOMB;
    type_.attachedObject = nullptr;
    EXPECT_EQ(weapfxBombSound(a), 1);
    _KillAmmo(a);
}

TEST_F(WeapFx, TorpedoTrailOnceAndItsLoop)
{
    type_.kind = weapAT_TORPEDO;
    // Called twice, as it would be frame after frame. The first call sets trailStarted to -1, and
    // that mark keeps the second from adding another trail or loop.
    weapfxTorpedoTrail(&ammo_);
    weapfxTorpedoTrail(&ammo_);
    auto g = Stage::groups("torpedotrail");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]->anchorAmmo, &ammo_);
    EXPECT_EQ(ammo_.trailStarted, -1);
    ASSERT_GT(ammo_.soundSlot, 0);
    const SOUND_SLOT* s = sndSlotGet(ammo_.soundSlot);
    EXPECT_STREQ(s->name, "sounds\\torp_loop.wav");
    EXPECT_EQ(s->maxDistance, 1000);
    EXPECT_EQ(Stage::slots("sounds\\torp_loop.wav").size(), 1u) << "one loop";
}

// ---- the sound table -----------------------------------------------------------------------------------

TEST(WeapFxSounds, TableRows)
{
    // Kinds and modes are written as plain numbers, so renumbering the constants behind them fails
    // here. A null name marks a row whose file is chosen when the sound is played.
    struct Row {
        int row;
        const char* name;
        int priority, kind, mode;
        float minDistance, maxDistance;
    } rows[] = {
        {weapfxS_IMPACT, nullptr, 1, 202, -101, 10, 50},
        {weapfxS_KNIFE, nullptr, 1, 202, -101, 10, 50},
        {weapfxS_WOOD, nullptr, 1, 202, -101, 10, 1069},
        {weapfxS_FLYBY, nullptr, 1, 202, -101, 10, 100},
        {weapfxS_WATER, nullptr, 1, 200, -101, 5, 100},
        {weapfxS_BOMB, "sounds\\3dbomb.wav", 1, 203, -104, 20, 8000},
        {weapfxS_TORPEDO, "sounds\\torp_loop.wav", 1, 203, -104, 20, 1000},
        {weapfxS_EXPLOSION_NEAR, nullptr, 7, 202, -101, 100, 3218},
        {weapfxS_EXPLOSION_FAR, nullptr, 5, 202, -101, 100, 3218},
        {weapfxS_WEAPON_FIRE, nullptr, 8, 201, -102, SND_DEFAULT_MIN_DISTANCE, SND_DEFAULT_MAX_DISTANCE},
        {weapfxS_WEAPON_RELOAD, nullptr, 6, 200, -102, SND_DEFAULT_MIN_DISTANCE, SND_DEFAULT_MAX_DISTANCE},
    };
    for (const Row& r : rows) {
        const weapfxSoundRow& s = weapfxSoundTable(r.row);
        EXPECT_EQ(s.priority, r.priority) << r.row;
        EXPECT_EQ(s.kind, r.kind) << r.row;
        EXPECT_EQ(s.mode, r.mode) << r.row;
        EXPECT_EQ(s.minDistance, r.minDistance) << r.row;
        EXPECT_EQ(s.maxDistance, r.maxDistance) << r.row;
        if (r.name)
            EXPECT_STREQ(s.name, r.name) << r.row;
        else
            EXPECT_EQ(s.name, nullptr) << r.row;
    }
    // Bombs and explosions skip the travel delay: flag bit 1.
    for (int row : {weapfxS_BOMB, weapfxS_EXPLOSION_NEAR, weapfxS_EXPLOSION_FAR})
        EXPECT_EQ(weapfxSoundTable(row).flags, SND_SLOT_START_NOW) << row;
}

// ---- vehicle weapon sounds ------------------------------------------------------------------------------

TEST_F(WeapFx, MountFireSoundLoopsOrRepeatsByFireType)
{
    VehicleWeaponMount m{};
    weaponType gun{};
    gun.fireType = weapFT_AUTO;
    m.slots[0].weapon = &gun;
    // The mount's own count stays at 50 throughout. The count passed to each call is held against
    // it, which is how the single-shot part tells whether a new sound is due.
    m.slots[0].rounds[0] = 50;
    std::snprintf(m.weaponSounds[0], sizeof m.weaponSounds[0], "%s", "sounds\\mg.wav");
    const double at[3] = {1, 2, 3};
    EXPECT_EQ(weapfxWeaponFireSound(&m, 0, 50, at, &surface_), 0);
    const int loop = m.weaponSoundSlots[0];
    ASSERT_GT(loop, 0);
    EXPECT_EQ(sndSlotGet(loop)->kind, SND_KIND_LOOP);
    EXPECT_EQ(sndSlotGet(loop)->priority, 8);
    EXPECT_EQ(sndSlotGet(loop)->offset[2], 3);
    // An automatic weapon keeps its one loop while rounds are left; a changed count does not start
    // it again.
    weapfxWeaponFireSound(&m, 0, 49, at, &surface_);
    EXPECT_EQ(m.weaponSoundSlots[0], loop) << "the loop runs on";
    weapfxWeaponFireSound(&m, 0, 0, at, &surface_);
    EXPECT_EQ(m.weaponSoundSlots[0], 0) << "out of rounds: the loop ends";
    // Single shot: a new sound each time the count moves, the previous cut short.
    gun.fireType = weapFT_SINGLESHOT;
    std::snprintf(m.reloadSounds[0], sizeof m.reloadSounds[0], "%s", "sounds\\reload.wav");
    // 49 differs from the mount's 50, so the sound is due. The call with 50 is not, and the one
    // with 48 is again.
    weapfxWeaponFireSound(&m, 0, 49, at, &surface_);
    const int first = m.weaponSoundSlots[0];
    ASSERT_GT(first, 0);
    EXPECT_EQ(sndSlotGet(first)->kind, SND_KIND_ONCE);
    weapfxWeaponFireSound(&m, 0, 50, at, &surface_);
    EXPECT_EQ(m.weaponSoundSlots[0], first) << "same count: not due";
    weapfxWeaponFireSound(&m, 0, 48, at, &surface_);
    EXPECT_NE(m.weaponSoundSlots[0], first);
    // The previous shot's sound is not freed at once; its playing time is cut to the minimum and
    // the slot ends by itself.
    EXPECT_EQ(sndSlotGet(first)->maxPlayTime, 1) << "cut short";
    weapfxWeaponStopSound(&m, 0, 0);
    EXPECT_EQ(m.weaponSoundSlots[0], 0);
    EXPECT_EQ(weapfxWeaponReloadSound(&m, 0, at, &surface_), 0);
    auto r = Stage::slots("sounds\\reload.wav");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->priority, 6);
    EXPECT_EQ(r[0]->kind, SND_KIND_ONCE);
    // The slot's mode must come out as SND_MODE_FLAT, the -102 that the reload row has in the
    // sound table.
    EXPECT_EQ(r[0]->mode, SND_MODE_FLAT);
}

// ---- gun flashes -----------------------------------------------------------------------------------------

struct FlashRow {
    int kind;
    bool object;
    int shooter; // category, 0 none
    const char* groups;
};

class WeapFxFlash : public WeapFx, public ::testing::WithParamInterface<FlashRow> {};

TEST_P(WeapFxFlash, NamedFlashesByKind)
{
    const FlashRow& r = GetParam();
    // The flash is a number on the ammunition type; only some numbers have a named effect.
    type_.muzzleFlash = r.kind;
    ammo_.shooter = r.shooter ? ofCategory(r.shooter) : nullptr;
    const float muzzle[3] = {0, 1, 0};
    weapfxGunFlash(&ammo_, muzzle, r.object ? &surface_ : nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(placedNames(), r.groups);
    // The first call's groups are still there, so an unchanged list means that the second call
    // added nothing.
    ammo_.flags |= weapAF_NO_MUZZLE_FLASH;
    weapfxGunFlash(&ammo_, muzzle, r.object ? &surface_ : nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(placedNames(), r.groups) << "no flash asked";
}

// On a mount object the number alone decides. Without one, the mortar and small tank flashes still
// appear for a soldier or an aircraft, but not for a ground vehicle.
INSTANTIATE_TEST_SUITE_P(Rows, WeapFxFlash,
                         ::testing::Values(FlashRow{2, true, 0, "biggunflash"}, FlashRow{3, true, 0, "tankgunflash"},
                                           FlashRow{5, true, 0, "mortarflash"},
                                           FlashRow{6, true, 0, "smalltankgunflash"}, FlashRow{0, true, 0, ""},
                                           FlashRow{5, false, VEH_TYPE_PERSON, "mortarflash"},
                                           FlashRow{6, false, VEH_TYPE_AIR, "smalltankgunflash"},
                                           FlashRow{5, false, VEH_TYPE_GROUND, ""}));

TEST_F(WeapFx, WeaponSlotNamesItsOwnFlash)
{
    weaponType w{};
    std::snprintf(w.muzzleFlash, sizeof w.muzzleFlash, "%s", "bigboom");
    VehicleWeaponSlot slot{};
    slot.weapon = &w;
    // The type's own flash number is 0 and there is no muzzle point or mount, so the effect can
    // only come from the name on the slot's weapon.
    weapfxGunFlash(&ammo_, nullptr, nullptr, nullptr, 0, &slot);
    EXPECT_EQ(placedNames(), "bigboom");
}

// The mount object turned a quarter about its z axis and moved; its anchor 2 along its own y.
const float kTurnedMount[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, -5, 1};
// The second vector is the position in the mount's own frame. It differs from the muzzle point
// that the tests use, so the result tells which of the two was taken.
const FxFirePointNode kAnchor{{0, 1, 0}, {0, 2, 0}};

// Expected places are worked out by hand in the render frame and converted with the game's own
// function, to be compared with the world-frame positions of the effects.
Vec3d worldOfRender(double x, double y, double z)
{
    Vec3d w;
    renderToWorldD(&w, Vec3d{x, y, z});
    return w;
}

TEST_F(WeapFx, BigGunFlashesStandOnTheMountsAnchorWhenItHasOne)
{
    std::memcpy(surface_.matrix, kTurnedMount, sizeof kTurnedMount);
    const float muzzle[3] = {1, 0, 0};
    // Where the group of that name stands; the group is freed, so the next one is found alone.
    auto placed = [](const char* name) {
        for (TransformEffect* g : fxActiveGroups())
            if (g->definitionName == name) {
                const Vec3d at{g->matrix[12], g->matrix[13], g->matrix[14]}; // the world frame
                // The position is copied out before the group is freed, and the loop is left at
                // once, since freeing changes the list it walks.
                fxFreeEffect(g);
                return at;
            }
        // A lambda that returns a value cannot use the ASSERT macros, so a flash that is not found
        // is reported this way and the origin is returned.
        ADD_FAILURE() << name << " not placed";
        return Vec3d{0, 0, 0};
    };
    for (int kind : {2, 3}) {
        const char* name = kind == 2 ? "biggunflash" : "tankgunflash";
        type_.muzzleFlash = kind;
        surface_.effectAnchor = nullptr;
        weapfxGunFlash(&ammo_, muzzle, &surface_, nullptr, 0, nullptr);
        // The muzzle point (1, 0, 0) turned to (0, 1, 0), then moved.
        const Vec3d plain = placed(name), wantPlain = worldOfRender(10, 21, -5);
        EXPECT_NEAR(plain.x, wantPlain.x, 1e-6) << kind;
        EXPECT_NEAR(plain.y, wantPlain.y, 1e-6) << kind;
        EXPECT_NEAR(plain.z, wantPlain.z, 1e-6) << kind;
        surface_.effectAnchor = const_cast<FxFirePointNode*>(&kAnchor);
        weapfxGunFlash(&ammo_, muzzle, &surface_, nullptr, 0, nullptr);
        // The anchor (0, 2, 0) turned to (-2, 0, 0), then moved; the muzzle point is not used.
        const Vec3d at = placed(name), want = worldOfRender(8, 20, -5);
        EXPECT_NEAR(at.x, want.x, 1e-6) << kind;
        EXPECT_NEAR(at.y, want.y, 1e-6) << kind;
        EXPECT_NEAR(at.z, want.z, 1e-6) << kind;
    }
    // The pointer leads to a constant outside the fixture's surface, so it is taken off when the
    // test is done.
    surface_.effectAnchor = nullptr;
}

// ---- the queue -------------------------------------------------------------------------------------------

TEST_F(WeapFx, QueuedEntriesWriteTheirMarksIntoTheLiveProjectile)
{
    weapAmmo* a = nullptr;
    ASSERT_EQ(weapAllocAmmo(&a), 0);
    a->type = &type_;
    a->id = weapNextAmmoId();
    type_.tracerTime = 1;
    a->position[0] = a->previousPosition[0] = 0.7; // passes 0.7 m from the listener
    a->position[1] = -1;
    a->previousPosition[1] = -2;
    a->velocity[1] = 700;
    const double from[3] = {0, -3, 0};
    // Every entry is queued twice. The second must see the mark that the first one wrote, which
    // works only if the handler changes the projectile itself and not a copy held by the queue.
    _AddWeaponEffect(weapWET_AMMO_TRACER, a, from, 0, nullptr);
    _AddWeaponEffect(weapWET_AMMO_TRACER, a, from, 0, nullptr);
    _AddWeaponEffect(weapWET_AMMO_FLY_BY, a, a->position, 0, nullptr);
    _AddWeaponEffect(weapWET_AMMO_FLY_BY, a, a->position, 0, nullptr);
    EXPECT_EQ(a->trailStarted, -1);
    EXPECT_EQ(a->flyByPlayed, 1);
    EXPECT_EQ(Stage::groups("tracer").size(), 1u);
    // At 0.7 m, 7.9 mm and 700 m/s this is the same crack as in the first row of the fly-by table.
    EXPECT_EQ(Stage::slots("sounds\\hishot2.wav").size(), 1u);
    _KillAmmo(a);
}

// ---- the model pools ---------------------------------------------------------------------------------

class WeapFxPools : public WeapFx {
protected:
    void SetUp() override
    {
        WeapFx::SetUp();
        // Both pools are filled from models found by name, so the models are registered before
        // weapfxInit. Each is a root with one piece below it, as the pools take the piece and
        // refuse a bare root.
        for (const char* name : {"debris2", "muzzleflash"}) {
            OBJECT* root = obNewWorldObject();
            obSetName(root, name);
            root->flags = OBJECT_GROUP;
            OBJECT* piece = weaprange::boxMesh("piece", 0.2f, 0.2f, 0.2f);
            piece->parent = root;
            root->child = piece;
            obpoolRegisterModel(name, root);
        }
        // Empties the pools first, so that the start-up below fills them from the models just
        // registered.
        weapfxKill();
        ASSERT_EQ(weapfxInit(), 1);
        fxInstanceInit();
    }
    void TearDown() override
    {
        // Instances may still hold flash models, so they end before the effects and the range are
        // taken down.
        fxInstanceKill();
        WeapFx::TearDown();
    }
};

TEST_F(WeapFxPools, StartUpFillsBothPoolsAndAMissingModelStopsIt)
{
    EXPECT_EQ(weapfxFreeDebris(), 128);
    EXPECT_EQ(weapfxFreeFlashModels(), 128);
    weapfxKill();
    EXPECT_EQ(weapfxFreeDebris(), 0);
    EXPECT_EQ(weapfxFreeFlashModels(), 0);
    // A flash model that is one node (no piece below its root) leaves its pool empty, says so and
    // gives its instance back (the instance carries the root's release callback).
    POOL_OBJECT* flash = obpoolGetModel("muzzleflash");
    ASSERT_NE(flash, nullptr);
    OBJECT* piece = flash->root->child;
    // Unhooked and kept aside, because the model belongs to the shared pool and gets its piece
    // back below.
    flash->root->child = nullptr;
    // The callback is a plain function pointer and cannot capture a local, hence the static. It
    // outlives the test, so it is set to 0 apart from its declaration.
    static int released;
    released = 0;
    const ObReleaseCallback kept = flash->root->releaseCallback;
    flash->root->releaseCallback = [](OBJECT*) {
        ++released;
        return true;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(weapfxInit(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    // Releases are put off until this call, so the count is read only after it. The callback and
    // the piece are put back before the checks.
    obpoolRunReleases();
    flash->root->releaseCallback = kept;
    flash->root->child = piece;
    EXPECT_EQ(released, 1);
    // The debris pool is filled first, so it is complete even though start-up as a whole returns
    // 0.
    EXPECT_EQ(weapfxFreeDebris(), 128) << "the debris came first";
    EXPECT_EQ(weapfxFreeFlashModels(), 0);
    EXPECT_NE(log.find("Weapon effects: model muzzleflash has no piece below its root"), std::string::npos) << log;
}

TEST_F(WeapFxPools, DebrisOnlyFromAircraftAndShipsAndBackAfterFiveSeconds)
{
    type_.kind = weapAT_AIRBURST;
    hit_.triangle = 0;
    const float d[3] = {0, 0, 1};
    Vehicle* plane = ofCategory(VEH_TYPE_AIR);
    plane->velocity[0] = 50;
    // Not from tanks, not without the flag, not from other kinds.
    EXPECT_EQ(weapfxThrowDebris(&ammo_, &hit_, d, ofCategory(VEH_TYPE_GROUND), 1), 0);
    EXPECT_EQ(weapfxThrowDebris(&ammo_, &hit_, d, plane, 0), 0);
    type_.kind = weapAT_ROCKET;
    EXPECT_EQ(weapfxThrowDebris(&ammo_, &hit_, d, plane, 1), 0);
    EXPECT_EQ(weapfxFreeDebris(), 128);
    // An airburst always throws a piece, and a ship takes one too.
    type_.kind = weapAT_AIRBURST;
    setClock(500000);
    ASSERT_EQ(weapfxThrowDebris(&ammo_, &hit_, d, plane, 1), 1);
    EXPECT_EQ(weapfxThrowDebris(&ammo_, &hit_, d, ofCategory(VEH_TYPE_SEA), 1), 1);
    EXPECT_EQ(weapfxFreeDebris(), 126);
    OBJECT* piece = nullptr;
    // Both pieces were thrown at the same time and match this search. Only the aircraft was given
    // a speed of 50, so the velocity check below relies on its piece being found first.
    for (OBJECT* o = obWorldList(); o && !piece; o = o->listNext)
        if (o->frameCallback == weapfxDebrisUpdate && o->startTime == 500000)
            piece = o;
    ASSERT_NE(piece, nullptr);
    EXPECT_NEAR(piece->matrix[12], 3, 1e-4) << "at the hit point";
    EXPECT_NEAR(piece->matrix[14], -1, 1e-4);
    // It flies with the aircraft's velocity plus five times the thrown direction.
    EXPECT_GT(piece->velocity[0], 50 - 5 - 1e-3);
    EXPECT_LT(piece->velocity[0], 50 + 5 + 1e-3);
    const float x = piece->matrix[12], z = piece->matrix[14];
    setClock(501000);
    EXPECT_TRUE(weapfxDebrisUpdate(piece));
    // One second after the throw, the piece has moved by its velocity. On z the fall comes on top,
    // 9.8 x 1 x 1, with a plus sign because render z grows downwards.
    EXPECT_NEAR(piece->matrix[12] - x, piece->velocity[0], 1e-3);
    EXPECT_NEAR(piece->matrix[14] - z, piece->velocity[2] + 9.8, 1e-3);
    setClock(505001);
    // Just past 5000 ms the update returns false, takes itself off the object and gives the piece
    // back: 126 free become 127.
    EXPECT_FALSE(weapfxDebrisUpdate(piece));
    EXPECT_EQ(piece->frameCallback, nullptr);
    EXPECT_EQ(weapfxFreeDebris(), 127);
}

TEST_F(WeapFxPools, EachPieceFliesWithItsOwnVelocity)
{
    type_.kind = weapAT_AIRBURST;
    const float d[3] = {0, 0, 1};
    setClock(600000);
    std::vector<OBJECT*> pieces;
    // Three clearly different speeds, so that a velocity shared between the pieces would show in
    // the distances below.
    for (double vx : {100.0, -200.0, 300.0}) {
        Vehicle* plane = ofCategory(VEH_TYPE_AIR);
        plane->velocity[0] = vx;
        ASSERT_EQ(weapfxThrowDebris(&ammo_, &hit_, d, plane, 1), 1);
    }
    for (OBJECT* o = obWorldList(); o; o = o->listNext)
        if (o->frameCallback == weapfxDebrisUpdate)
            pieces.push_back(o);
    ASSERT_EQ(pieces.size(), 3u);
    std::vector<float> x;
    // The start positions are noted before the clock moves. Half a second later each piece must
    // have moved by half its own velocity.
    for (OBJECT* p : pieces)
        x.push_back(p->matrix[12]);
    setClock(600500);
    for (size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_TRUE(weapfxDebrisUpdate(pieces[i]));
        EXPECT_NEAR(pieces[i]->matrix[12] - x[i], 0.5 * pieces[i]->velocity[0], 1e-2) << i;
    }
}

TEST_F(WeapFxPools, BallisticHitsThrowDebrisOneTimeInFour)
{
    hit_.triangle = 0;
    const float d[3] = {0, 0, 1};
    Vehicle* ship = ofCategory(VEH_TYPE_SEA);
    int thrown = 0, expected = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        randSeed(seed);
        const int r = int16_t(persRandomShort());
        // The draw is signed and C++ keeps the sign in a remainder, so both 2 and -2 count.
        // Together they are one value in four.
        expected += std::abs(r % 4) == 2;
        randSeed(seed);
        thrown += weapfxThrowDebris(&ammo_, &hit_, d, ship, 1);
    }
    EXPECT_EQ(thrown, expected);
    // Over these 40 seeds there must be both throws and misses, or equal totals would prove
    // little. At most 40 pieces are taken from 128, so the pool cannot run dry and spoil the
    // count.
    EXPECT_GT(expected, 0);
    EXPECT_LT(expected, 40);
}

TEST_F(WeapFxPools, FlashKindsOneAndFourShowTheModelForAHundredMilliseconds)
{
    const float muzzle[3] = {0, 1, 0};
    for (int kind : {1, 4, 3}) {
        type_.muzzleFlash = kind;
        const int before = weapfxFreeFlashModels();
        weapfxGunFlash(&ammo_, muzzle, &surface_, nullptr, 0, nullptr);
        // Each of the three kinds takes one model from the pool, 128 down to 125; the soldier's
        // flash further down takes the fourth.
        EXPECT_EQ(weapfxFreeFlashModels(), before - 1) << kind;
    }
    EXPECT_EQ(placedNames(), "tankgunflash") << "kind 3 has both";
    // Without a mount object, a soldier's or an aircraft's flash is the model too.
    type_.muzzleFlash = 0;
    ammo_.shooter = ofCategory(VEH_TYPE_PERSON);
    weapfxGunFlash(&ammo_, muzzle, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(weapfxFreeFlashModels(), 124);
    // The instance's end gives the model back, cleared.
    OBJECT* m = nullptr;
    for (int slot = 1; slot <= FX_INSTANCE_COUNT && !m; ++slot)
        if (FxInstance* fx = fxInstanceGet(slot); fx && fx->model && fx->endCallback == weapfxMuzzleFlashEnd) {
            // The instance lives from its first to its last time mark, 100 ms. Its radius is 50
            // times the bore, 0.0079 x 50 = 0.395.
            EXPECT_EQ(fx->times.t[3] - fx->times.t[0], 100);
            EXPECT_NEAR(fx->radius, type_.diameter * 50, 1e-6);
            m = fx->model;
            // The node carries the flash's size and one of four quarter rolls for the fire point.
            EXPECT_GT(m->effectScale, 0.0f);
            EXPECT_EQ(m->effectScale, fx->scale);
            // The roll must be a whole number of quarter turns from 0 to 3.
            const float quarters = m->effectRoll / float(M_PI / 2);
            EXPECT_NEAR(quarters, std::round(quarters), 1e-5f);
            EXPECT_GE(quarters, 0.0f);
            EXPECT_LE(quarters, 3.0f);
        }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->drawHook, weapfxDrawFlashModel);
    // The end callback is called directly. It gets the model's address as an integer, and must
    // take off the draw hook, scale, roll and matrix so that the next flash starts clean.
    weapfxMuzzleFlashEnd(uint64_t(uintptr_t(m)));
    EXPECT_EQ(weapfxFreeFlashModels(), 125);
    EXPECT_EQ(m->drawHook, nullptr);
    EXPECT_EQ(m->effectScale, 0.0f);
    EXPECT_EQ(m->effectRoll, 0.0f);
    EXPECT_EQ(std::memcmp(m->matrix, (const float[16]){1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 64), 0);
}

// The model of a vehicle's gun rides on its mount's anchor; a mount without one keeps the model
// at the muzzle point where the flash began (never at the frame's origin, nor where the start's
// turn and scale carried its translation).
TEST_F(WeapFxPools, TheFlashModelRidesOnTheMountsAnchor)
{
    OBJECT* mount = obNewWorldObject();
    ASSERT_NE(mount, nullptr);
    mount->flags = OBJECT_VISIBLE;
    std::memcpy(mount->matrix, kTurnedMount, sizeof kTurnedMount);
    type_.muzzleFlash = 1;
    ammo_.shooter = ofCategory(VEH_TYPE_GROUND);
    ammo_.shooter->objectData->root = mount; // a shooter with a model: its flashes are placed
    const float muzzle[3] = {1, 0, 0};
    auto flash = []() -> FxInstance* {
        // Keeps the last match. That is clear enough here because each part stops its flash before
        // the next one is made.
        FxInstance* found = nullptr;
        for (int slot = 1; slot <= FX_INSTANCE_COUNT; ++slot)
            if (FxInstance* fx = fxInstanceGet(slot); fx && fx->model && fx->endCallback == weapfxMuzzleFlashEnd)
                found = fx;
        return found;
    };
    mount->effectAnchor = const_cast<FxFirePointNode*>(&kAnchor);
    weapfxGunFlash(&ammo_, muzzle, mount, nullptr, 0, nullptr);
    FxInstance* fx = flash();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->attached, mount);
    EXPECT_EQ(fx->firePoint, &kAnchor);
    // Placed at its start: the model's node stands on the anchor, turned and moved by the mount.
    EXPECT_NEAR(fx->renderPosition.x, 8, 1e-5);
    EXPECT_NEAR(fx->renderPosition.y, 20, 1e-5);
    EXPECT_NEAR(fx->renderPosition.z, -5, 1e-5);
    EXPECT_NEAR(fx->model->matrix[12], 8, 1e-5);
    EXPECT_NEAR(fx->model->matrix[13], 20, 1e-5);
    // The mount moves on: the next update follows it.
    mount->matrix[12] = 30;
    // The instance is moved and then placed again, as on a later frame. The mount now stands at x
    // = 30, and 30 - 2 = 28.
    fxInstanceMove(fx);
    fxPlaceOnVehicleFirePoint(fx);
    EXPECT_NEAR(fx->renderPosition.x, 28, 1e-5);
    // Stopped so that flash() finds the next one alone.
    fxInstanceStop(fx->slot);

    // The mount goes back to where it was and loses its anchor, so the model has to use the muzzle
    // point: (1, 0, 0) turns to (0, 1, 0) and lands at (10, 21, -5).
    mount->matrix[12] = 10;
    mount->effectAnchor = nullptr;
    weapfxGunFlash(&ammo_, muzzle, mount, nullptr, 0, nullptr);
    fx = flash();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->firePoint, nullptr);
    // Its start turned and scaled the model; the placement still stands it on the muzzle point.
    EXPECT_NEAR(fx->model->matrix[12], 10, 1e-5);
    EXPECT_NEAR(fx->model->matrix[13], 21, 1e-5);
    EXPECT_NEAR(fx->model->matrix[14], -5, 1e-5);
    fxPlaceOnVehicleFirePoint(fx);
    const Vec3d want = worldOfRender(10, 21, -5);
    // The instance keeps its position in the world frame, the model's matrix in the render frame;
    // both must name the same point after another placement.
    EXPECT_NEAR(fx->position[0], want.x, 1e-6);
    EXPECT_NEAR(fx->position[1], want.y, 1e-6);
    EXPECT_NEAR(fx->position[2], want.z, 1e-6);
    EXPECT_NEAR(fx->model->matrix[12], 10, 1e-5);
    fxInstanceStop(fx->slot);

    // An anchored mount with nothing drawn below it can't be followed: the model starts on the
    // anchor and stays there.
    OBJECT* bare = obNewWorldObject();
    ASSERT_NE(bare, nullptr);
    // No drawable piece hangs below this object, so the instance holds neither the mount nor the
    // anchor.
    bare->flags = OBJECT_DOF | OBJECT_VISIBLE;
    std::memcpy(bare->matrix, kTurnedMount, sizeof kTurnedMount);
    bare->effectAnchor = const_cast<FxFirePointNode*>(&kAnchor);
    weapfxGunFlash(&ammo_, muzzle, bare, nullptr, 0, nullptr);
    fx = flash();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->attached, nullptr);
    EXPECT_EQ(fx->firePoint, nullptr);
    EXPECT_NEAR(fx->model->matrix[12], 8, 1e-5);
    EXPECT_NEAR(fx->model->matrix[13], 20, 1e-5);
    // With nothing to follow, a later placement must leave the flash on the anchor point worked
    // out at its start.
    fxPlaceOnVehicleFirePoint(fx);
    const Vec3d anchored = worldOfRender(8, 20, -5);
    EXPECT_NEAR(fx->position[0], anchored.x, 1e-6);
    EXPECT_NEAR(fx->position[1], anchored.y, 1e-6);
    EXPECT_NEAR(fx->position[2], anchored.z, 1e-6);
}

} // namespace
