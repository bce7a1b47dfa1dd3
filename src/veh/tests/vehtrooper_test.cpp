// The trooper's probe cage on the weapons range: walls, run-over and the carrier's deck.
#include "../../../tests/fakes/weap_range.h"

#include "hud/perscrew.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "veh/vehcomm.h"
#include "veh/vehtrooper.h"

#include <cmath>

using namespace weaprange;

namespace {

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
    ASSERT_EQ(vehTrooperProbes(VEH_POSTURE_CHANGE, &s), 36);
    EXPECT_EQ(std::memcmp(s, stand, sizeof(float) * 6 * 24), 0);
    EXPECT_EQ(std::memcmp(s + 24, prone, sizeof(float) * 6 * 12), 0);
    EXPECT_EQ(vehTrooperProbes(7, &s), 0);
}

class Trooper : public Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        me_ = withModel(newVehicle(0, 0, 0, 1), VEH_TYPE_PERSON);
        d_ = new VehicleModelData{};
        mlInitModelData(d_);
        d_->vehicle = me_;
        me_->modelData = d_;
        d_->modelTime = gmlpFrameTime;
        persResetCrewConditions();
    }
    void TearDown() override
    {
        me_->modelData = nullptr;
        mlFreeModelData(d_);
        Range::TearDown();
    }
    void near(trnObjectEntry* e) { d_->nearObjects[d_->nearCount++] = e; }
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
    near(wall(2.45, 0, 1)); // its face at x = 0.45
    double v[3] = {0, 1, 0.3};
    EXPECT_EQ(probe(v), 1);
    EXPECT_LE(v[0], 0) << "nothing into the wall";
    EXPECT_GT(v[1], 0.9) << "along it goes on";
    EXPECT_DOUBLE_EQ(v[2], 0.3);
    double into[3] = {2, 0, 0};
    probe(into);
    EXPECT_LE(into[0], 0);
    // Standing clear of it, nothing is touched.
    d_->modelPosition[0] = -1;
    double free[3] = {1, 0, 0};
    EXPECT_EQ(probe(free), 0);
    EXPECT_EQ(free[0], 1);
}

TEST_F(Trooper, AMovingVehicleAtFortyCentimetresRunsHimOver)
{
    struct Row {
        double face; // the vehicle's near face, metres from the trooper
        double speed;
        bool killed;
    };
    for (const Row& r : {Row{0.5, 5, false}, Row{0.4, 0, false}, Row{0.4, 5, true}}) {
        persResetCrewConditions();
        d_->crewKilled = 0;
        d_->fm.mount.killerId = 0;
        if (vehicles_.size() > 1) {
            vehForgetWeaponStandIn(vehicles_.back().get());
            vehicles_.pop_back();
        }
        Vehicle* truck = boxVehicle(r.face + 0.5, 0, 1, 0.5f, 0);
        truck->velocity[1] = r.speed;
        truck->motion.received.velocity[1] = r.speed;
        double v[3] = {0, 0, 0};
        Vehicle* first = nullptr;
        probe(v, 1, &first);
        EXPECT_EQ(d_->crewKilled == 1, r.killed) << r.face << " m at " << r.speed << " m/s";
        EXPECT_EQ(d_->fm.mount.killerId, r.killed ? truck->vehicleId : 0);
        if (r.face < 0.5) {
            EXPECT_EQ(first, truck);
        }
    }
}

TEST_F(Trooper, OnACarriersDeckTheCarrierDoesNotPush)
{
    Vehicle* ship = boxVehicle(0.8, 0, 1, 0.5f, 0);
    ship->velocity[0] = 3;
    me_->carrierId = ship->vehicleId;
    me_->carrierPosition = 255;
    double v[3] = {1, 0, 0};
    EXPECT_EQ(probe(v, 1), 0);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(d_->crewKilled, 0);
    // Riding anywhere else: no probing at all.
    me_->carrierPosition = 128;
    near(wall(2.45, 0, 1));
    EXPECT_EQ(probe(v), 0);
    EXPECT_EQ(v[0], 1);
}

TEST_F(Trooper, TheTickWoundsAndEndsTheTrooperOnce)
{
    d_->hitsPending = 1;
    d_->pendingHitCount[2] = 1;
    d_->pendingHitEnergy[2] = 5;
    vehTrooperTick(d_, 20);
    EXPECT_EQ(d_->hitsPending, 0);
    EXPECT_EQ(d_->pendingHitCount[2], 0);
    EXPECT_GT(persGetCrewCondition(0)->woundDamage, 0);
    EXPECT_EQ(d_->destroyed, persIsPositionOut(0) ? 1 : 0);
    persKillCrew();
    netJournalClear();
    vehTrooperTick(d_, 20);
    EXPECT_EQ(d_->destroyed, 1);
    bool damaged = false;
    for (const std::string& l : netJournalLines())
        damaged = damaged || l.rfind("vehApplyDamageToVehicleComponent", 0) == 0;
    EXPECT_EQ(damaged, d_->crewKilled == 1 || d_->prevCrewKilled == 1);
}

TEST(TrooperEnemyShot, TheSettingTakesOneJouleToAMillion)
{
    const struct {
        const char* text;
        double joules;
    } rows[] = {{"2000", 2000},    {"1", 1}, {"1000000", 1e6}, {"1e3", 1000}, {"0.5", 0},   {"0", 0},
                {"-5", 0},         {"1000001", 0}, {"abc", 0}, {"20x", 0},    {"", 0},      {"nan", 0},
                {"inf", 0},        {"2000 ", 0}};
    for (const auto& r : rows)
        EXPECT_EQ(vehEnemyShotJoules(r.text), r.joules) << r.text;
    EXPECT_EQ(vehEnemyShotJoules(nullptr), 0);
}

TEST_F(Trooper, TheEnemysRoundIsAHitOnTheOwnSoldiersBody)
{
    Vehicle* other = withModel(newVehicle(0, 5, 0, 2), VEH_TYPE_PERSON);
    link();
    vehSetPlayerVehicleStandIn(me_);
    EXPECT_EQ(vehEnemyShot(nullptr, 2000), 0);
    EXPECT_EQ(vehEnemyShot(other, 2000), 0) << "only the player's own soldier";
    EXPECT_EQ(vehEnemyShot(me_, 0), 0);
    EXPECT_EQ(d_->hitsPending, 0);
    ASSERT_EQ(vehEnemyShot(me_, 2000), 1);
    EXPECT_EQ(d_->hitsPending, 1);
    EXPECT_EQ(d_->pendingHitCount[1], 1) << "one round on the body";
    EXPECT_DOUBLE_EQ(d_->pendingHitEnergy[1], 2000.0);
    // The tick applies it: a wound no soldier survives.
    vehTrooperTick(d_, 20);
    EXPECT_EQ(d_->hitsPending, 0);
    EXPECT_FLOAT_EQ(persGetCrewCondition(0)->woundDamage, 1.0f);
    vehSetPlayerVehicleStandIn(nullptr);
}

} // namespace
