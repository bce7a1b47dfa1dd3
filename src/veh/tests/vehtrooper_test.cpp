// The trooper's probe cage on the weapons range: walls, run-over and the carrier's deck.
#include "../../../tests/fakes/strat_world.h"
#include "../../../tests/fakes/tutorial_probe.h"
#include "../../../tests/fakes/weap_range.h"

#include "character/tslmodel.h"
#include "fps/fps.h"
#include "fps/fpsride.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/perscrew.h"
#include "hud/perspopup.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "ml/vehupdate.h"
#include "net/vehrec.h"
#include "script/tutevent.h"
#include "veh/vehcomm.h"
#include "veh/vehdamage.h"
#include "veh/vehtrooper.h"

#include <cmath>
#include <cstring>
#include <iterator>

using namespace weaprange;

namespace {

// The function points its argument at a table of segments, each two end points of x, y, z in
// metres, and returns how many there are. The widths and heights checked here are the ones the
// obstacle tests below place their walls by: the standing ring reaches 0.5 m out and 1.8 m up, the
// crouched cage 1.3 m up.
TEST(TrooperProbes, CagesPerPosture)
{
    const float (*s)[2][3] = nullptr;
    EXPECT_EQ(vehTrooperProbes(VEH_POSTURE_STAND, &s), 24);
    EXPECT_FLOAT_EQ(s[23][1][2], 1.8f) << "the verticals reach the head";
    EXPECT_FLOAT_EQ(s[0][0][0], -0.125f);
    EXPECT_FLOAT_EQ(s[12][0][0], -0.5f);
    EXPECT_EQ(vehTrooperProbes(VEH_POSTURE_CROUCH, &s), 24);
    EXPECT_FLOAT_EQ(s[23][1][2], 1.3f);
    ASSERT_EQ(vehTrooperProbes(VEH_POSTURE_PRONE, &s), 12);
    for (int i = 0; i < 12; ++i) {
        const bool vertical = s[i][0][0] == s[i][1][0] && s[i][0][1] == s[i][1][1];
        EXPECT_FALSE(vertical) << "prone has no vertical segment, " << i;
    }
    EXPECT_FLOAT_EQ(s[0][1][2], 0.94f);
    const float(*stand)[2][3] = nullptr;
    vehTrooperProbes(VEH_POSTURE_STAND, &stand);
    const float(*prone)[2][3] = nullptr;
    vehTrooperProbes(VEH_POSTURE_PRONE, &prone);
    // While the posture changes, both cages apply at once: 24 standing segments followed by 12
    // prone ones make the 36. At six floats a segment, the two comparisons cover the whole table.
    ASSERT_EQ(vehTrooperProbes(VEH_POSTURE_CHANGE, &s), 36);
    EXPECT_EQ(std::memcmp(s, stand, sizeof(float) * 6 * 24), 0);
    EXPECT_EQ(std::memcmp(s + 24, prone, sizeof(float) * 6 * 12), 0);
    // A posture without a cage yields a count of 0, so a caller that loops over the count tests
    // nothing.
    EXPECT_EQ(vehTrooperProbes(7, &s), 0);
}

// One soldier at the origin whose list of near objects is filled by hand, so a probe meets just
// the walls a test names. Vehicles don't go through that list: the tests place them on the range
// and the probe finds them there.
class Trooper : public Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        me_ = withModel(newVehicle(0, 0, 0, 1), VEH_TYPE_PERSON);
        d_ = new VehicleModelData{};
        // The model data is initialised before the links are set in both directions; the probe
        // starts from the model data, while the hit and report functions start from the vehicle.
        mlInitModelData(d_);
        d_->vehicle = me_;
        me_->modelData = d_;
        d_->modelTime = gmlpFrameTime;
        // Crew conditions are global, so a wound left by an earlier test would otherwise carry
        // over into this one.
        persResetCrewConditions();
    }
    void TearDown() override
    {
        // The vehicle lets go of the model data before it is freed, so the range's own teardown
        // never sees a dangling pointer.
        me_->modelData = nullptr;
        mlFreeModelData(d_);
        Range::TearDown();
    }
    void near(trnObjectEntry* e) { d_->nearObjects[d_->nearCount++] = e; }
    // Probes the standing cage. The movement v is changed in place, so a test that probes twice
    // with the same intent sets it anew; the result is 1 when something was touched and 0 when
    // not. The first vehicle touched is handed back, or null if none was.
    int probe(double v[3], int runOver = 0, Vehicle** first = nullptr)
    {
        Vehicle* f = nullptr;
        const int r = vehTestCollideVector(d_, v, VEH_POSTURE_STAND, runOver, 0, &f);
        if (first)
            *first = f;
        return r;
    }
    Vehicle* me_ = nullptr;
    VehicleModelData* d_ = nullptr;
};

TEST_F(Trooper, AlongAWallButNotIntoIt)
{
    // The wall is a box 4 m wide given by its centre, so its face is at 2.45 - 2 = 0.45 m, 5 cm
    // inside the standing ring's 0.5 m.
    near(wall(2.45, 0, 1)); // its face at x = 0.45
    double v[3] = {0, 1, 0.3};
    EXPECT_EQ(probe(v), 1);
    // The limit is not an exact zero because the push may also move him back out of the wall.
    EXPECT_LE(v[0], 0) << "nothing into the wall";
    EXPECT_GT(v[1], 0.9) << "along it goes on";
    EXPECT_DOUBLE_EQ(v[2], 0.3);
    double into[3] = {2, 0, 0};
    probe(into);
    EXPECT_LE(into[0], 0);
    // Standing clear of it, nothing is touched.
    d_->modelPosition[0] = -1;
    // From x = -1 the ring ends at -0.5, which leaves 0.95 m to the face, and the movement must
    // come back untouched.
    double free[3] = {1, 0, 0};
    EXPECT_EQ(probe(free), 0);
    EXPECT_EQ(free[0], 1);
}

// The push out of a wall is along the line from the posture's reference point, turned with the
// body, to the wall: a reference behind him tilts it, the same reference with the body turned a
// half round the other way.
TEST_F(Trooper, ThePushIsTakenFromThePosturesTurnedReference)
{
    near(wall(2.45, 0, 1)); // its face at x = 0.45
    auto pushed = [&](float refY, bool halfTurn) {
        // The matrix is written whole on each call because the previous call may have left a half
        // turn in it. A half turn about the vertical negates x and y, so a reference at y = -0.4
        // in the body lies at y = +0.4 in the world.
        float(&m)[4][4] = d_->bodyToWorld;
        std::memset(m, 0, sizeof m);
        m[0][0] = m[1][1] = halfTurn ? -1.0f : 1.0f;
        m[2][2] = m[3][3] = 1;
        float* ref = d_->fm.mount.postureRef[VEH_POSTURE_STAND & 3];
        ref[0] = ref[2] = 0;
        ref[1] = refY;
        double v[3] = {1, 0, 0};
        EXPECT_EQ(probe(v), 1);
        // The movement handed in has no y part, so whatever y comes back is the sideways tilt of
        // the push itself.
        return v[1];
    };
    const double level = pushed(0, false);
    EXPECT_NEAR(level, 0, 1e-6) << "square to the wall";
    const double behind = pushed(-0.4f, false), turned = pushed(-0.4f, true);
    // With the reference at y = -0.4 the way from the wall back to it leads toward -y, so the push
    // does too; turned, it leads toward +y by the same amount.
    EXPECT_LT(behind, -0.01);
    EXPECT_GT(turned, 0.01);
    EXPECT_NEAR(behind, -turned, 1e-6);
}

// Whatever is skipped as out of reach, an obstacle that a segment of the placed cage touches is
// still found: at the cage's farthest reach along each posture, turned, tilted and far out.
TEST_F(Trooper, ObstaclesAtTheEdgeOfTheCageAreFound)
{
    struct Row {
        const char* what;
        int posture;
        double heading; // degrees about the vertical
        bool tilted;    // pitched a quarter turn: the body's up along the world's +y
        double far;     // metres east and north of the origin
        double wall[3]; // centre of a 4 m box
        int expected;
    };
    // The walls stand a few centimetres either side of the cage's reach. With 2 m from centre to
    // face, 2.48 gives a face at 0.48 m, inside the ring's 0.5, and 2.53 one at 0.53, outside it.
    // Ceilings work alike: 3.78 is at 1.78 m, under the 1.8 m head, and 3.28 at 1.28 m, under the
    // crouched 1.3. Turned by 30 degrees the same 0.48 m face is missed, since a flat side reaches
    // less far than a corner.
    const Row rows[] = {
        {"face at 0.48 m before the ring's corner", VEH_POSTURE_STAND, 0, false, 0, {2.48, 0, 1}, 1},
        {"face at 0.53 m, past the corner", VEH_POSTURE_STAND, 0, false, 0, {2.53, 0, 1}, 0},
        {"face at 0.6 m, well clear", VEH_POSTURE_STAND, 0, false, 0, {2.6, 0, 1}, 0},
        {"turned a quarter: the corner faces north", VEH_POSTURE_STAND, 90, false, 0, {0, 2.48, 1}, 1},
        {"turned 30 degrees: a flat side faces east", VEH_POSTURE_STAND, 30, false, 0, {2.48, 0, 1}, 0},
        {"ceiling just under the head", VEH_POSTURE_STAND, 0, false, 0, {0, 0, 3.78}, 1},
        {"ceiling above the head", VEH_POSTURE_STAND, 0, false, 0, {0, 0, 3.83}, 0},
        {"ceiling 10 cm above the head", VEH_POSTURE_STAND, 0, false, 0, {0, 0, 3.9}, 0},
        {"crouched under a low ceiling", VEH_POSTURE_CROUCH, 0, false, 0, {0, 0, 3.28}, 1},
        {"crouched clear of it", VEH_POSTURE_CROUCH, 0, false, 0, {0, 0, 3.33}, 0},
        {"prone beside a wall", VEH_POSTURE_PRONE, 0, false, 0, {2.48, 0, 1}, 1},
        {"tilted: the head toward the wall", VEH_POSTURE_STAND, 0, true, 0, {0, 3.75, 0}, 1},
        {"tilted: the wall past the head", VEH_POSTURE_STAND, 0, true, 0, {0, 3.85, 0}, 0},
        {"tilted: the wall 10 cm past the head", VEH_POSTURE_STAND, 0, true, 0, {0, 3.9, 0}, 0},
        {"30 km out", VEH_POSTURE_STAND, 0, false, 30000, {2.48, 0, 1}, 1},
        {"30 km out, well clear", VEH_POSTURE_STAND, 0, false, 30000, {2.6, 0, 1}, 0},
    };
    for (const Row& r : rows) {
        // Only the row's own wall may be in the list, or a hit on an earlier one would hide a
        // miss.
        d_->nearCount = 0;
        trncdKill();
        near(wall(r.wall[0] + r.far, r.wall[1] + r.far, r.wall[2]));
        // Body and wall move out together, so the gap between them stays as at the origin. At 30
        // km neighbouring single floats are about 2 mm apart, which is a tenth of the 2 cm by
        // which the wall overlaps the cage.
        d_->modelPosition[0] = d_->modelPosition[1] = r.far;
        d_->modelPosition[2] = 0;
        float(&m)[4][4] = d_->bodyToWorld;
        std::memset(m, 0, sizeof m);
        m[3][3] = 1;
        const double a = r.heading * M_PI / 180;
        // Each matrix row is a body axis in world coordinates: at 90 degrees the first row is (0,
        // 1, 0), the body's x pointing north. The tilted branch fills only the other two rows, so
        // it gives a proper rotation just for heading 0, which the tilted rows use.
        m[0][0] = float(std::cos(a)), m[0][1] = float(std::sin(a));
        if (r.tilted)
            m[1][2] = -1, m[2][1] = 1; // body y down, body z north
        else
            m[1][0] = float(-std::sin(a)), m[1][1] = float(std::cos(a)), m[2][2] = 1;
        // With no movement there is nothing to stop, so the result depends on the cage's position
        // alone.
        double v[3] = {0, 0, 0};
        EXPECT_EQ(vehTestCollideVector(d_, v, r.posture, 0, 0, nullptr), r.expected) << r.what;
    }
    // An empty place in the near list passes on to the objects after it.
    d_->nearCount = 0;
    trncdKill();
    std::memset(d_->bodyToWorld, 0, sizeof d_->bodyToWorld);
    for (int i = 0; i < 4; ++i)
        d_->bodyToWorld[i][i] = 1;
    // The last row left him 30 km out; the wall below stands near the origin again.
    d_->modelPosition[0] = d_->modelPosition[1] = 0;
    near(nullptr);
    near(wall(2.48, 0, 1));
    double v[3] = {0, 0, 0};
    EXPECT_EQ(vehTestCollideVector(d_, v, VEH_POSTURE_STAND, 0, 0, nullptr), 1);
}

TEST_F(Trooper, AMovingVehicleAtFortyCentimetresRunsHimOver)
{
    struct Row {
        double face; // the vehicle's near face, metres from the trooper
        double speed;
        bool killed;
    };
    // The three rows show that both conditions are needed: at 5 m/s he survives a face at 0.5 m,
    // at 0.4 m he survives a standing vehicle, and only the moving one at 0.4 m kills him.
    for (const Row& r : {Row{0.5, 5, false}, Row{0.4, 0, false}, Row{0.4, 5, true}}) {
        persResetCrewConditions();
        // A kill and the killer's id stay set in the model data, so both are cleared before each
        // row.
        d_->crewKilled = 0;
        d_->fm.mount.killerId = 0;
        // From the second row on the last vehicle is the previous row's truck. It is taken off the
        // range so that the new one is alone beside him.
        if (vehicles_.size() > 1) {
            vehicles_.back()->objectData = nullptr; // the range's own
            vehicles_.pop_back();
        }
        // The box reaches 0.5 m from its centre, so a centre at 0.9 m puts the near face at 0.4 m.
        Vehicle* truck = boxVehicle(r.face + 0.5, 0, 1, 0.5f, 0);
        // The truck stands to the east and drives north, past him and not at him: its speed is
        // what counts, not whether it closes in.
        truck->velocity[1] = r.speed;
        truck->motion.received.velocity[1] = r.speed;
        double v[3] = {0, 0, 0};
        Vehicle* first = nullptr;
        probe(v, 1, &first);
        EXPECT_EQ(d_->crewKilled == 1, r.killed) << r.face << " m at " << r.speed << " m/s";
        EXPECT_EQ(d_->fm.mount.killerId, r.killed ? truck->vehicleId : 0);
        // A face at 0.5 m just meets the ring's own reach, so whether it counts as touched is left
        // open; at 0.4 m it must.
        if (r.face < 0.5) {
            EXPECT_EQ(first, truck);
        }
    }
}

TEST_F(Trooper, OnACarriersDeckTheCarrierDoesNotPush)
{
    // The ship's face is at 0.3 m and it moves at 3 m/s, so a probe that didn't exempt the carrier
    // would meet it here.
    Vehicle* ship = boxVehicle(0.8, 0, 1, 0.5f, 0);
    ship->velocity[0] = 3;
    me_->carrierId = ship->vehicleId;
    // 255 is the place on the deck, where the carrier itself is passed over; the 128 further down
    // stands for any other place aboard.
    me_->carrierPosition = 255;
    double v[3] = {1, 0, 0};
    EXPECT_EQ(probe(v, 1), 0);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(d_->crewKilled, 0);
    // Riding anywhere else: no probing at all.
    me_->carrierPosition = 128;
    // This is the wall that stops him in the first test, put in reach so that a 0 can only mean
    // the probe was not made.
    near(wall(2.45, 0, 1));
    EXPECT_EQ(probe(v), 0);
    EXPECT_EQ(v[0], 1);
}

TEST_F(Trooper, TheTickWoundsAndEndsTheTrooperOnce)
{
    // A hit is handed to the tick through a flag, and a count and an energy for its component. The
    // tick must clear the flag and the count, or the same hit would wound him again on the next
    // one.
    d_->hitsPending = 1;
    d_->pendingHitCount[2] = 1;
    d_->pendingHitEnergy[2] = 5;
    vehTrooperTick(d_, 20);
    EXPECT_EQ(d_->hitsPending, 0);
    EXPECT_EQ(d_->pendingHitCount[2], 0);
    EXPECT_GT(persGetCrewCondition(0)->woundDamage, 0);
    // Whether 5 J put him out is not fixed here; what is checked is that the destroyed mark agrees
    // with the crew's own state.
    EXPECT_EQ(d_->destroyed, persIsPositionOut(0) ? 1 : 0);
    persKillCrew();
    // The journal is emptied after the first tick, so the search below sees only what the second
    // one sent.
    netJournalClear();
    vehTrooperTick(d_, 20);
    EXPECT_EQ(d_->destroyed, 1);
    bool damaged = false;
    for (const std::string& l : netJournalLines())
        damaged = damaged || l.rfind("vehApplyDamageToVehicleComponent", 0) == 0;
    // The component damage call has to appear exactly when a crew kill is recorded, either as the
    // current state or the previous one.
    EXPECT_EQ(damaged, d_->crewKilled == 1 || d_->prevCrewKilled == 1);
}

// The soldier model's bone classes for a test: bone b is component b + 1.
class ZonedTrooper : public Trooper {
protected:
    void SetUp() override
    {
        Trooper::SetUp();
        // The bone table is global, so it is saved here and put back in TearDown. Setting every
        // entry to -1 first leaves only the four bones named below able to take a wound.
        std::memcpy(keep_, tslHitLocationClasses, sizeof keep_);
        for (int32_t& c : tslHitLocationClasses)
            c = -1;
        tslHitLocationClasses[1] = 1; // pelvis: torso
        tslHitLocationClasses[8] = 0; // head
        tslHitLocationClasses[13] = 2; // arm
        tslHitLocationClasses[4] = 3; // foot
    }
    void TearDown() override
    {
        std::memcpy(tslHitLocationClasses, keep_, sizeof keep_);
        // The tests of this class change the control and state flags, which are global too.
        fpFPSGetState() = FPSState{};
        Trooper::TearDown();
    }
    // The condition a hit of that energy in that zone leaves on a fresh soldier.
    static CrewCondition woundIn(int zone, double energy)
    {
        // The conditions are reset before the hit, to start from a fresh soldier, and again after
        // it, so the measurement leaves no trace. The result is copied out first because the reset
        // clears what the pointer refers to.
        persResetCrewConditions();
        persApplyDamage(energy, 0, unsigned(zone));
        const CrewCondition c = *persGetCrewCondition(0);
        persResetCrewConditions();
        return c;
    }
    // Its size sets how many bytes are copied in both directions, so it has to match the bone
    // table's.
    int32_t keep_[60];
};

TEST_F(ZonedTrooper, EachComponentWoundsItsBodyZoneAndThrowsHimOffHisSights)
{
    // A component is its bone's number plus one: component 9 is bone 8, the head, and component 14
    // is bone 13, an arm. Components 10 and 1 belong to bones 9 and 0, which are still at -1 and
    // so take no wound.
    const struct {
        int component, zone; // -1: no wound
    } rows[] = {{9, 0}, {2, 1}, {14, 2}, {5, 3}, {10, -1}, {1, -1}};
    for (const auto& r : rows) {
        // The expected wound is worked out before the hit is queued, since woundIn resets the crew
        // conditions on its way.
        const CrewCondition want = r.zone >= 0 ? woundIn(r.zone, 10) : CrewCondition{};
        FPSState& s = fpFPSGetState();
        // Each field gets a second flag beside the sights' one, so that clearing the whole field
        // would show.
        s.controlFlags = FPS_CONTROL_GUNSIGHT | FPS_CONTROL_FORWARD;
        s.stateFlags = FPS_STATE_AIM | FPS_STATE_STAND;
        d_->hitsPending = 1;
        d_->pendingHitCount[r.component] = 1;
        d_->pendingHitEnergy[r.component] = 10;
        vehTrooperTick(d_, 20);
        const CrewCondition got = *persGetCrewCondition(0);
        EXPECT_FLOAT_EQ(got.woundDamage, want.woundDamage) << "component " << r.component;
        EXPECT_FLOAT_EQ(got.shock, want.shock) << "component " << r.component;
        EXPECT_FLOAT_EQ(got.bleeding, want.bleeding) << "component " << r.component;
        const bool wounded = r.zone >= 0;
        EXPECT_EQ((s.controlFlags & FPS_CONTROL_GUNSIGHT) == 0, wounded) << "component " << r.component;
        EXPECT_EQ((s.stateFlags & FPS_STATE_AIM) == 0, wounded) << "component " << r.component;
        EXPECT_TRUE(s.controlFlags & FPS_CONTROL_FORWARD) << "only the sights go";
        // The rows without a wound don't call woundIn, so without this reset they would find the
        // previous row's wound.
        persResetCrewConditions();
    }
}

TEST_F(ZonedTrooper, HisDeathNamesTheLastShooterOrTheVehicleThatRanHimOverInTheNextReport)
{
    const struct {
        const char* what;
        int component;      // of the host's hit (0: none)
        double damage;
        uint32_t shooter;   // the hit's
        int32_t runOver;    // the vehicle that ran him over (0: none)
        uint32_t killer;    // the report's (0: none)
    } rows[] = {
        {"a head shot kills", 9, 400, 7, 0, 7},
        {"an arm wound leaves him standing", 14, 100, 7, 0, 0},
        {"the shooter counts before the vehicle", 9, 400, 7, 12, 7},
        {"run over without a shot", 0, 0, 0, 12, 12},
    };
    // The hit message names him only by vehicle id, so he must be linked before it can reach him.
    link(); // the host's hit finds him in the list
    for (const auto& r : rows) {
        persResetCrewConditions();
        // All that remembers a killer is cleared for each row. A shooter 7 left from the row
        // before would take precedence over vehicle 12 in the last row.
        me_->damage.lastShooter = 0;
        d_->destroyed = 0;
        d_->killerSent = 0;
        me_->killerReported = 0;
        d_->fm.mount.killerId = r.runOver;
        if (r.component) {
            VehicleHitMessage m;
            m.vehicleIndex = uint32_t(me_->vehicleId);
            m.identity = r.shooter;
            m.count = 1;
            m.entries[0].component = uint8_t(r.component);
            m.entries[0].hits = 1;
            m.entries[0].damage = uint64_t(r.damage);
            vehProcessHitMessage(m);
        } else {
            // Without a shot he is killed directly, which leaves the vehicle that ran him over as
            // the only one to name.
            persKillCrew();
        }
        d_->reportCallCount = 3; // past the first three calls: the forced report goes
        vehTrooperTick(d_, 20);
        EXPECT_EQ(uint32_t(d_->killerSent), r.killer) << r.what;
        // The report forced by his death named the killer (and names him once).
        EXPECT_EQ(me_->killerReported, r.killer ? 1 : 0) << r.what;
        // The tick has already sent the killer, so another report built right after it must come
        // without the trailer.
        VehicleState report;
        ASSERT_TRUE(vehupdateBuildHitReport(me_, d_, &report)) << r.what;
        EXPECT_FALSE(report.flags & VS_TRAILER) << r.what;
        d_->crewKilled = d_->prevCrewKilled = 0;
    }
    persResetCrewConditions();
}

TEST_F(ZonedTrooper, TheEnemysRoundStrikesTheTorso)
{
    link();
    vehSetPlayerVehicleStandIn(me_);
    ASSERT_EQ(vehEnemyShot(me_, 50), 1);
    EXPECT_EQ(d_->pendingHitCount[2], 1) << "the pelvis, bone 1";
    // With the pelvis no longer classed as torso the round has to find another bone of class 1.
    // The only one is bone 20, hence component 21.
    tslHitLocationClasses[1] = -1;
    tslHitLocationClasses[20] = 1;
    d_->hitsPending = 0;
    d_->pendingHitCount[2] = 0;
    ASSERT_EQ(vehEnemyShot(me_, 50), 1);
    EXPECT_EQ(d_->pendingHitCount[21], 1) << "the first torso bone";
    vehSetPlayerVehicleStandIn(nullptr);
}

TEST_F(Trooper, TouchingAVehicleSetsTheTouchFlagUnlessRunOverIsTested)
{
    Vehicle* truck = boxVehicle(0.8, 0, 1, 0.5f, 0);
    (void)truck;
    for (int runOver : {0, 1}) {
        // The flag is global and is lowered before each probe, so what is read afterwards comes
        // from that probe alone.
        fpFPSSetTouchFlag(0);
        double v[3] = {0, 0, 0};
        Vehicle* first = nullptr;
        probe(v, runOver, &first);
        EXPECT_EQ(first, truck) << runOver;
        EXPECT_EQ(fpFPSTouchFlag(), runOver == 0) << runOver;
    }
    fpFPSSetTouchFlag(0);
    d_->modelPosition[0] = -5;
    double v[3] = {0, 0, 0};
    probe(v);
    EXPECT_FALSE(fpFPSTouchFlag()) << "nothing near";
}

// What the soldier's segments meet of other vehicles: an active enemy's walk or outside tree, a
// friend's walk tree only (marked as a friend's), and nothing of soldiers, aircraft, inactive ones.
TEST_F(Trooper, TheSoldiersSegmentsMeetTheVehiclesHeMayWalkAgainst)
{
    vehSetPlayerVehicleStandIn(me_);
    me_->side = 1;
    struct Row {
        int side, kind;
        bool walk, active;
        int hits; // -1 none, 0 hits without the friend's mark, 1 with it
        const char* what;
    } rows[] = {
        {2, VEH_TYPE_GROUND, false, true, 0, "an enemy without a walk tree: its outside"},
        {2, VEH_TYPE_GROUND, true, true, 0, "an enemy with one: the walk tree, unmarked"},
        {1, VEH_TYPE_GROUND, true, true, 1, "a friend's walk tree, marked as a friend's"},
        {1, VEH_TYPE_GROUND, false, true, -1, "a friend without a walk tree: passed through"},
        {2, VEH_TYPE_GROUND, false, false, -1, "an inactive vehicle"},
        {2, VEH_TYPE_AIR, false, true, -1, "an aircraft"},
        {2, VEH_TYPE_PERSON, false, true, -1, "another soldier"},
        {2, VEH_TYPE_SEA, false, true, 0, "a ship while he stands on no special object"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        // The vehicles stand 20 m apart, at y = 20, 40 and so on, so each row's segment crosses
        // its own vehicle and no earlier one.
        const double y = 20.0 * double(i + 1);
        Vehicle* v = boxVehicle(0, y, 1, 0.5f, 0, 0, r.walk);
        v->side = r.side;
        const_cast<VehicleType*>(v->type)->Type = r.kind;
        if (!r.active)
            v->stateFlags = 0;
        Vec3f a, b;
        // The function takes its segment in render coordinates. In the world it runs from x = -2
        // to 2 at height 1, straight through the middle of the box.
        worldToRender(&a, Vec3d{-2, y, 1});
        worldToRender(&b, Vec3d{2, y, 1});
        const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
        weapHitRecord hits[8] = {};
        weapHitRecord* cursor = hits;
        int left = 8;
        // The return value is 0 even when there are hits. They are reported by moving the cursor
        // on and lowering the remaining capacity, so the count is the distance the cursor moved.
        EXPECT_EQ(fpFPSCollideVectorVehicles(&cursor, &left, from, to), 0);
        const int n = int(cursor - hits);
        EXPECT_EQ(left, 8 - n) << "the capacity falls with every hit";
        if (r.hits < 0) {
            EXPECT_EQ(n, 0) << r.what;
            continue;
        }
        ASSERT_GT(n, 0) << r.what;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(hits[k].vehicle, v) << r.what;
            // The top bit of the flags marks a friend's hit.
            EXPECT_EQ((hits[k].flags & 0x80000000u) != 0, r.hits == 1) << r.what;
        }
        if (n < 8)
            EXPECT_EQ(hits[n].flags, 0u) << "the mark stays on the vehicle's own hits: " << r.what;
    }
    // A segment that passes the vehicles' spheres meets nothing.
    Vec3f a, b;
    // y = 30 lies midway between the vehicles at 20 and 40.
    worldToRender(&a, Vec3d{-2, 30, 1});
    worldToRender(&b, Vec3d{2, 30, 1});
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    weapHitRecord hits[4] = {};
    weapHitRecord* cursor = hits;
    int left = 4;
    fpFPSCollideVectorVehicles(&cursor, &left, from, to);
    EXPECT_EQ(cursor, hits);
    EXPECT_EQ(fpFPSCollideVectorVehicles(nullptr, &left, from, to), 0) << "no cursor: nothing, and still 0";
    // Across the first vehicle, with nowhere to write.
    worldToRender(&a, Vec3d{-2, 20, 1});
    worldToRender(&b, Vec3d{2, 20, 1});
    // The segment crosses the first row's enemy, which gave hits above, so finding none here is
    // due to the missing records alone.
    const float across[2][3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}};
    weapHitRecord* none = nullptr;
    left = 4;
    EXPECT_EQ(fpFPSCollideVectorVehicles(&none, &left, across[0], across[1]), 0) << "a cursor to no records";
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(left, 4);
    vehSetPlayerVehicleStandIn(nullptr);
}

TEST_F(Trooper, ASwimmersCageRidesHalfAMetreHigher)
{
    // On foot the cage has segments below the block's top at 0.9 m and touches it; raised by half
    // a metre it passes over altogether.
    near(wall(0.3 + 0.5, 0, 0.9 - 0.5, 0.5)); // a low block: its face at x = 0.3, its top at 0.9 m
    for (bool swimming : {false, true}) {
        fpFPSSetSwimming(swimming);
        double v[3] = {1, 0, 0};
        EXPECT_EQ(probe(v), swimming ? 0 : 1) << swimming;
    }
    fpFPSSetSwimming(false);
}

TEST_F(Trooper, TouchedObjectsShowTheirPopupOnceHeHasSettledAfterGettingOff)
{
    near(wall(2.45, 0, 1));
    double v[3] = {1, 0, 0};
    probe(v);
    OBJECT* touched = d_->fm.mount.touchedObject;
    ASSERT_NE(touched, nullptr);
    touched->flags3 |= OBJECT3_POPUP;
    std::snprintf(touched->name, sizeof touched->name, "%s", "signpopup=Keep out");
    persPopupKill();
    const struct {
        int sinceDismount; // ms; 0: never got off
        bool shown;
    } rows[] = {{1000, false}, {2500, false}, {2600, true}, {0, true}};
    // The limit lies between 2500 and 2600 ms after getting off. Until then the touched object is
    // cleared as well, so the first probe after it counts as a new touch. The last row still
    // touches the same object as the one before and shows the popup again once it was removed.
    for (const auto& r : rows) {
        persPopupKill();
        fpFPSGetState().lastDismountTime = r.sinceDismount ? int(gmlpFrameTime - uint32_t(r.sinceDismount)) : 0;
        double w[3] = {1, 0, 0};
        probe(w);
        EXPECT_EQ(persPopupCount(), r.shown ? 1 : 0) << r.sinceDismount;
        EXPECT_EQ(d_->fm.mount.touchedObject, r.shown ? touched : nullptr) << r.sinceDismount;
    }
    // Never off a vehicle is settled from the clock's start.
    {
        const uint32_t keepClock = gmlpFrameTime;
        // At clock 1000 a dismount time of 0 read as a real moment would be only 1000 ms ago,
        // still settling, and no popup would come.
        setClock(1000);
        persPopupKill();
        touched->flags3 |= OBJECT3_POPUP;
        fpFPSGetState().lastDismountTime = 0;
        double w[3] = {1, 0, 0};
        probe(w);
        EXPECT_EQ(persPopupCount(), 1);
        setClock(keepClock);
    }
    // A tutorial hears of each new object touched, once; not while he settles after getting off.
    {
        TutorialProbe tutorial({TUT_EVENT_COLLISION});
        // Forgetting the touched object makes the first of the three probes a new touch; the other
        // two meet the same object and send nothing.
        d_->fm.mount.touchedObject = nullptr;
        fpFPSGetState().lastDismountTime = 0;
        for (int k = 0; k < 3; ++k) {
            double w[3] = {1, 0, 0};
            probe(w);
        }
        EXPECT_EQ(tutorial.count(), 1u);
        // A probe 100 ms after getting off sends no event but clears the touched object, so the
        // next one, settled again, reports the same wall a second time.
        fpFPSGetState().lastDismountTime = int(gmlpFrameTime - 100);
        double w[3] = {1, 0, 0};
        probe(w);
        fpFPSGetState().lastDismountTime = 0;
        probe(w);
        EXPECT_EQ(tutorial.count(), 2u) << "the settling cleared what he had touched";
    }
    // Without the popup mark the name alone shows nothing.
    persPopupKill();
    touched->flags3 &= ~uint32_t(OBJECT3_POPUP);
    fpFPSGetState().lastDismountTime = 0;
    double w[3] = {1, 0, 0};
    probe(w);
    EXPECT_EQ(persPopupCount(), 0);
    fpFPSGetState().lastDismountTime = 0;
}

TEST_F(Trooper, ATouchedStrategicObjectIsNamedAtMostEveryThirtySeconds)
{
    TestStratWorld world("vehtrooperstrat",
                         R"({"cells": [{"x": 3, "y": 1,
                            "cps": [{"id": 1, "type": 2, "posx": 0, "posy": 0, "side": 1, "country": 1, "name": "Alpha"}],
                            "facilities": [{"id": 9, "type": 7, "parent": [48, 16, 1, 1, 2], "side": 1, "country": 1,
                                            "name": "Depot"}]}]})");
    ASSERT_TRUE(world.made());
    const StratDB::StratObject* depot = StratDB::LookupStratObjectAt(3, 1, 9);
    const StratDB::StratObject* town = StratDB::LookupStratObjectAt(3, 1, 1);
    ASSERT_NE(depot, nullptr);
    ASSERT_NE(town, nullptr);
    const FPSRideWorld keepWorld = fpFPSRideWorld();
    // The name display is a hook in a global structure; it is taken out for this test and the
    // whole structure is put back at the end.
    fpFPSRideWorld().showName = nullptr;
    trnObjectEntry* wallEntry = wall(2.45, 0, 1);
    near(wallEntry);
    // The strategic object is looked up by the wall's supercell together with its id, so the cell
    // has to be the 3, 1 of the world above.
    wallEntry->supercellX = 3;
    wallEntry->supercellY = 1;
    FPSSurroundings& around = fpFPSSurroundings();
    // The depot is named first. Exactly 30000 ms later the town is still held back, and 1 ms more,
    // at 30001, it is named: the refused attempt doesn't start the wait anew, and another object
    // doesn't shorten it. Id 0 names nothing however long the wait.
    const struct {
        int32_t id;  // the wall's strategic object
        int after;   // ms since the row before
        const StratDB::StratObject* shown;
    } rows[] = {{9, 100000, depot}, {1, 30000, nullptr}, {1, 1, town}, {0, 40000, nullptr}};
    for (const auto& r : rows) {
        setClock(gmlpFrameTime + uint32_t(r.after));
        wallEntry->stratId = r.id;
        around.shownStrategicObject = nullptr;
        double v[3] = {1, 0, 0};
        probe(v);
        EXPECT_EQ(around.shownStrategicObject, r.shown) << r.id << " after " << r.after;
    }
    around.shownStrategicObject = nullptr;
    fpFPSRideWorld() = keepWorld;
}

TEST(TrooperEnemyShot, TheSettingTakesOneJouleToAMillion)
{
    // The text must be one number from end to end, between 1 and 1000000 with both limits
    // included; trailing letters, a trailing blank or a comma refuse it. A refusal gives 0, which
    // vehEnemyShot in turn takes as no shot.
    const struct {
        const char* text;
        double joules;
    } rows[] = {{"2000", 2000},    {"1", 1}, {"1000000", 1e6}, {"1e3", 1000}, {"0.5", 0},   {"0", 0},
                {"-5", 0},         {"1000001", 0}, {"abc", 0}, {"20x", 0},    {"", 0},      {"nan", 0},
                {"inf", 0},        {"2000 ", 0},     {"150,2000", 0}};
    for (const auto& r : rows)
        EXPECT_EQ(vehEnemyShotJoules(r.text), r.joules) << r.text;
    EXPECT_EQ(vehEnemyShotJoules(nullptr), 0);
}

TEST(TrooperEnemyShot, AListGivesEachRoundItsEnergyAndAnyBadOneRefusesIt)
{
    // One bad entry empties the whole list instead of being skipped, which would shift the later
    // rounds' energies. Sixteen entries are accepted and seventeen refused.
    const struct {
        const char* text;
        std::vector<double> joules;
    } rows[] = {{"2000", {2000}},     {"150,2000", {150, 2000}}, {"1,2,3", {1, 2, 3}}, {"150,", {}},
                {",2000", {}},        {"150,,2000", {}},         {"150, 2000", {}},    {"150,0", {}},
                {"17,17,17,17,17,17,17,17,17,17,17,17,17,17,17,17,17", {}},        {nullptr, {}},
                {"16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16", std::vector<double>(16, 16)}};
    for (const auto& r : rows)
        EXPECT_EQ(vehEnemyShotList(r.text), r.joules) << (r.text ? r.text : "null");
    // Round by round: each its own energy, then the last one for every round after.
    const std::vector<double> list = vehEnemyShotList("150,2000,900");
    const double rounds[] = {150, 2000, 900, 900, 900};
    for (size_t n = 0; n < 5; ++n)
        EXPECT_EQ(vehEnemyShotPick(list, n), rounds[n]) << n;
    // An empty list gives 0, so a refused setting fires nothing.
    EXPECT_EQ(vehEnemyShotPick({}, 0), 0);
}

TEST_F(ZonedTrooper, TheEnemysRoundIsAHitOnTheOwnSoldiersBody)
{
    Vehicle* other = withModel(newVehicle(0, 5, 0, 2), VEH_TYPE_PERSON);
    link();
    vehSetPlayerVehicleStandIn(me_);
    EXPECT_EQ(vehEnemyShot(nullptr, 2000), 0);
    EXPECT_EQ(vehEnemyShot(other, 2000), 0) << "only the player's own soldier";
    EXPECT_EQ(vehEnemyShot(me_, 0), 0);
    // None of the three refused shots may leave a hit behind, or the next tick would apply it.
    EXPECT_EQ(d_->hitsPending, 0);
    ASSERT_EQ(vehEnemyShot(me_, 2000), 1);
    EXPECT_EQ(d_->hitsPending, 1);
    EXPECT_EQ(d_->pendingHitCount[2], 1) << "one round in the torso: the first torso bone's component";
    EXPECT_DOUBLE_EQ(d_->pendingHitEnergy[2], 2000.0);
    // The tick applies it: a wound no soldier survives.
    vehTrooperTick(d_, 20);
    EXPECT_EQ(d_->hitsPending, 0);
    // The wound ends at 1.0 for a torso round of 2000 J.
    EXPECT_FLOAT_EQ(persGetCrewCondition(0)->woundDamage, 1.0f);
    vehSetPlayerVehicleStandIn(nullptr);
}

} // namespace
