// The simplified controls: control files (levels, parameters, positions, views, cameras, blocked
// inputs, reticles, includes), the manager (creation, level choice, positions, camera axes, look
// directions, the camera and its wall), and the vehicle kinds' key commands.
#include "ml/ezfile.h"
#include "ml/ezkinds.h"
#include "ml/ezmanager.h"

#include "app/ddp.h"
#include "app/gmlp.h"
#include "fps/fpsfire.h"
#include "core/world.h"
#include "hud/ezstation.h"
#include "hud/ezview.h"
#include "hud/gauges.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "hud/perscrew.h"
#include "input/imap.h"
#include "ml/ez.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "../../../tests/fakes/player_vehicle.h"
#include "ui/ui.h"
#include "veh/fmengine.h"
#include "veh/tests/vehdata_fixture.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "world/ob.h"

#include <ode/ode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The key commands the managers issued since the last clear, as "name value".
std::vector<std::string> commands()
{
    std::vector<std::string> out;
    // rfind with start 0 matches only a line that begins with the prefix. The prefix is 13
    // characters long with its blank, so substr(13) leaves "gas 1000" of "ezKeyCommand gas 1000".
    // Order and repeats are kept, and most tests compare the whole list.
    for (const std::string& l : netJournalLines())
        if (l.rfind("ezKeyCommand ", 0) == 0)
            out.push_back(l.substr(13));
    return out;
}

// For tests where other commands may come in the same update: this checks presence alone, not
// order or how often the command was issued.
bool issued(const std::string& c)
{
    const auto v = commands();
    return std::find(v.begin(), v.end(), c) != v.end();
}

// The fixture puts one fake ground vehicle in the data folder's "us/UsV04" and gives it at most
// one owned manager. Tests reach the code in three ways: make() for a loaded manager of a given
// kind, read() for the parsed file alone, and ezCreateManager for the whole path from the vehicle
// to a manager.
class EzTest : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        netJournalClear();
        // The mode level caps which ez blocks a manager may load, so 1 admits level 1 blocks and
        // keeps out level 2 and above. Tests of the choice itself raise it.
        ezModeLevel = 1;
        // A clock well above zero lets tests set lastUpdate 100 or 500 ms in the past, and makes
        // "now" distinct from the 0 that stands for no pending shift.
        gmlpFrameTime = 100000;
        std::strcpy(car_.type.folder, "us/UsV04");
        // Class 6 leads to vehicles/ez/truck.ez when the vehicle has no control file of its own.
        car_.type.WeaponSpec.wClass = 6;
        car_.vehicle.stateFlags = VEH_STATE_IN_USE;
        mlInitModelData(car_.own());
        car_.own()->vehicle = &car_.vehicle;
        persResetCrewConditions();
        uiSetInGameStandIn(true);
    }
    void TearDown() override
    {
        ezDestroyCurrentManager();
        ezSetCurrentManager(nullptr);
        ezModeLevel = 0;
        uiSetInGameStandIn(false);
        persResetCrewConditions();
        // The component table may belong to a derived fixture or to a test's stack, and both are
        // gone before car_ is. The pointer is dropped here so that nothing later follows it.
        car_.own()->components = nullptr;
        VehDataTest::TearDown();
    }
    // A manager of the kind, current, loaded from text (as the vehicle's own file).
    template <typename K> K* make(const std::string& text)
    {
        // The path is built the way the code builds it from the folder "us/UsV04": the folder,
        // then its last part again as the file name.
        write("vehicles/us/UsV04/UsV04.ez", text);
        auto* m = new K(&car_.vehicle);
        // The new manager becomes current before owned_ deletes the previous one, so the current
        // pointer doesn't refer to a deleted object. It must also be current before load(),
        // because a loader without a current manager reads nothing. Pointers from an earlier
        // make() are dead after this.
        ezSetCurrentManager(m);
        owned_.reset(m);
        loaded_ = m->load("vehicles/us/UsV04/UsV04.ez");
        return m;
    }
    // Parses the text and stops there: no level is chosen and no position is copied to the
    // manager. Parameters above the levels do reach the current manager while parsing. The
    // returned loader lives until the next read(), which replaces it.
    EZLoader* read(const std::string& text)
    {
        write("vehicles/t.ez", text);
        // The loader needs a current manager, so a truck stands in when the test made none. One
        // set earlier by the test is kept, which lets it inspect what parsing applied to it.
        if (!ezGetCurrentManager()) {
            owned_.reset(new EZTruck(&car_.vehicle));
            ezSetCurrentManager(owned_.get());
        }
        loader_ = std::make_unique<EZLoader>("vehicles/t.ez");
        loader_->load(nullptr);
        return loader_.get();
    }
    // Damage is repeated up to 20 times because how much one hit takes from a crew member isn't
    // assumed here. The assertion ends this helper only, not the calling test.
    void incapacitate(int position)
    {
        for (int i = 0; i < 20 && !persIsPositionIncapacitated(position); ++i)
            persApplyDamage(100.0, unsigned(position), 0);
        ASSERT_TRUE(persIsPositionIncapacitated(position));
    }
    FakePlayerVehicle car_{VEH_TYPE_GROUND};
    // Owns the managers that the tests construct themselves; those from ezCreateManager are ended
    // through ezDestroyCurrentManager.
    std::unique_ptr<EZManager> owned_;
    std::unique_ptr<EZLoader> loader_;
    bool loaded_ = false;
};

// Position 0 shows a vehicle view, position 1 an orbit camera 20 m behind and 5 m up. Tests of
// cameras, free look and look directions must therefore select position 1 first. The camera
// element follows the view element and applies to it.
const char* kTwoViews = R"(<vehicle manager="eztruck">
  <ez level="1">
    <position name="driver" position="0" view="1"/>
    <position name="camera"><view position="0"/><camera offset="0,-20,5" focus="100"/></position>
  </ez>
</vehicle>)";

// ---------------------------------------------------------------- files

TEST_F(EzTest, ManagerTypeFromTheVehicleFileOrTheClassFile)
{
    // Both strings start with a marker, so a refused read that still wrote to its outputs would
    // show up.
    std::string name = "none", file = "none";
    EXPECT_FALSE(ezReadManagerType(&car_.type, &name, &file)) << "no file at all";
    EXPECT_EQ(name, "none");
    write("vehicles/ez/truck.ez", R"(<vehicle manager="eztruck"/>)");
    ASSERT_TRUE(ezReadManagerType(&car_.type, &name, &file));
    EXPECT_EQ(name, "eztruck");
    EXPECT_EQ(file, "vehicles/ez/truck.ez");
    // A vehicle file without a manager: the class file is not tried.
    write("vehicles/us/UsV04/UsV04.ez", R"(<vehicle reticle="x"/>)");
    // The class file written above still exists and names a manager, so a fallback to it would
    // make this true.
    EXPECT_FALSE(ezReadManagerType(&car_.type, &name, &file));
    write("vehicles/us/UsV04/UsV04.ez", R"(<vehicle manager="eztank"/>)");
    ASSERT_TRUE(ezReadManagerType(&car_.type, &name, &file));
    EXPECT_EQ(file, "vehicles/us/UsV04/UsV04.ez");
    // A folder without "/" names the file after itself.
    std::strcpy(car_.type.folder, "UsV05");
    write("vehicles/UsV05/UsV05.ez", R"(<vehicle manager="ezboat"/>)");
    ASSERT_TRUE(ezReadManagerType(&car_.type, &name, &file));
    EXPECT_EQ(name, "ezboat");
    // A root that isn't the vehicle element names nothing, even with one below it.
    write("vehicles/UsV05/UsV05.ez", R"(<x><vehicle manager="ezboat"/></x>)");
    EXPECT_FALSE(ezReadManagerType(&car_.type, &name, &file));
    // The class files are keyed by the weapon-table class. Class 3 stands for those without one:
    // the answer is an empty string, which callers test before using the path.
    for (auto [cls, path] : std::vector<std::pair<int, std::string>>{{1, "vehicles/ez/plane.ez"},
                                                                     {4, "vehicles/ez/tank.ez"},
                                                                     {7, "vehicles/ez/gun.ez"},
                                                                     {14, "vehicles/ez/trooper.ez"},
                                                                     {13, "vehicles/ez/boat.ez"},
                                                                     {3, ""}})
        EXPECT_EQ(ezClassFile(cls), path) << cls;
}

TEST_F(EzTest, LevelsParametersAndControls)
{
    EZTruck* t = new EZTruck(&car_.vehicle);
    // The truck must be owned and current before read(), which would otherwise make its own truck
    // and leave this one without the parameters.
    owned_.reset(t);
    ezSetCurrentManager(t);
    // Mixes three cases: a parameter outside any level, two blocks for the same level, and
    // controls that each lack one of their two attributes.
    EZLoader* l = read(R"(<vehicle reticle="ret" turret="2">
      <param name="hatchtime" value="300"/>
      <ez level="2"><param name="category" value="tank"/><control position="1" name="gas"/></ez>
      <ez level="2"><param name="higear" value="3"/></ez>
      <control name="gas"/><control position="2" name=""/>
    </vehicle>)");
    EXPECT_EQ(t->hatchTime(), 300) << "above every level: applied at once";
    EXPECT_EQ(t->reticleView, "ret");
    EXPECT_EQ(t->turret, 2);
    EXPECT_EQ(t->category(), EZ_CATEGORY_NONE) << "a level's parameter waits for the level";
    ASSERT_EQ(l->levels.count(2), 1u);
    // The first level 2 block held a complete control (position 1, gas). It went with that block
    // when the second one took its place: blocks of one level are not merged.
    const EZLevel& two = l->levels[2];
    ASSERT_EQ(two.params.size(), 1u) << "the second ez replaced the first";
    EXPECT_EQ(two.params[0].name, "higear");
    EXPECT_TRUE(two.controls.empty()) << "controls without position or name are dropped";
    EXPECT_EQ(l->highestLevel, 2);
}

TEST_F(EzTest, PositionsViewsCamerasAndBlocks)
{
    // The position's own attributes make the first view and its three view elements the rest, four
    // in all. The view and traverse elements outside a position have nothing to attach to and
    // leave no trace in the result.
    EZLoader* l = read(R"(<vehicle><ez level="1">
      <position name="p" reticle="r" position="0" view="2" zoom="3" hatch="OnLoad" deploy="onspawn">
        <blocks input="gas"/><blocks input="nonesuch"/><turret position="1"/>
        <view position="1"><camera offset="0,-15,2"/><turret position="2"/></view>
        <view position="2"><camera offset="1,-15,2" pov="true" focus="50">
          <traverse rate="2" left="-90" right="90"/><elevation rate="3" down="-5" up="30"/></camera></view>
        <view position="3"><camera offset="1,bad,2"/></view>
      </position>
      <position name="empty"><camera focus="1"/></position>
      <view position="4"/><traverse rate="9"/>
    </ez></vehicle>)");
    ASSERT_EQ(l->levels[1].positions.size(), 1u) << "a position without views is dropped";
    const EZPosition& p = l->levels[1].positions[0];
    EXPECT_EQ(p.name, "p");
    EXPECT_EQ(p.reticleView, "r");
    ASSERT_EQ(p.views.size(), 4u);
    const EZView& own = p.views[0];
    // The view attribute is stored one lower, so 2 becomes kind 1. A view without the attribute
    // gets -1, as the next one does, and counts as a camera view. The zoom attribute is kept as
    // written.
    EXPECT_EQ(own.viewKind, 1);
    EXPECT_EQ(own.viewNumber, 3);
    EXPECT_EQ(own.hatchMode, EZ_STATE_ONLOAD);
    EXPECT_EQ(own.deployMode, EZ_STATE_ONSPAWN);
    // A vehicle view gets a reticle for its crew position before those of its turret elements. A
    // camera view has only its turret elements' reticles, here one.
    ASSERT_EQ(own.reticles.size(), 2u) << "its own crew position's, then the turret's";
    EXPECT_EQ(own.reticles[0].crewPosition, 0);
    EXPECT_EQ(own.reticles[1].crewPosition, 1);
    EXPECT_EQ(own.blockedInputs.size(), 1u) << "gas only; a vehicle view keeps the turret axes";
    EXPECT_EQ(own.blockedInputs.at(0xC04), 1);
    const EZView& camera = p.views[1];
    EXPECT_EQ(camera.viewKind, -1);
    // In a camera view the two turret axes are blocked although the file doesn't say so, since the
    // turret then follows the camera's centre instead of the axes.
    EXPECT_EQ(camera.blockedInputs.at(3085), 1);
    EXPECT_EQ(camera.blockedInputs.at(3086), 1);
    EXPECT_EQ(camera.camera.offset[1], 15) << "an orbit camera's y is stored negated";
    ASSERT_EQ(camera.reticles.size(), 1u);
    const EZCamera& pov = p.views[2].camera;
    // The pov attribute comes after offset in the element, so the sign of y can't be settled while
    // offset is being read. With pov true y stays -15; for an orbit camera the same text gives 15.
    EXPECT_TRUE(pov.pointOfView);
    EXPECT_EQ(pov.offset[1], -15) << "pov after the offset still counts";
    EXPECT_EQ(pov.focus, 50);
    EXPECT_EQ(pov.traverse.rate, 2);
    EXPECT_EQ(pov.traverse.minimum, -90);
    EXPECT_EQ(pov.elevation.maximum, 30);
    // The offset is taken as a whole or not at all: in "1,bad,2" the 1 is readable but isn't
    // stored.
    EXPECT_EQ(p.views[3].camera.offset[0], 0) << "a malformed offset is ignored";

    // The offset is three numbers with commas between and nothing after.
    struct OffsetRow {
        const char* text;
        bool taken;
        double x, y, z;
    } offsets[] = {{"1,2,3", true, 1, -2, 3},      {" 1, 2, 3", true, 1, -2, 3}, {"1e1,-2.5,0x10", true, 10, 2.5, 16},
                   {"1,2,3 ", false, 0, 0, 0},     {"1,2", false, 0, 0, 0},      {"1,2,3,4", false, 0, 0, 0},
                   {"1,2,3x", false, 0, 0, 0},     {"1 ,2,3", false, 0, 0, 0},   {"1;2;3", false, 0, 0, 0},
                   {"1,inf,3", false, 0, 0, 0},    {"", false, 0, 0, 0}};
    for (const OffsetRow& row : offsets) {
        EZLoader* o = read(std::string(R"(<vehicle><ez level="1"><position name="o"><view position="0">)") +
                           "<camera offset=\"" + row.text + "\"/></view></position></ez></vehicle>");
        ASSERT_EQ(o->levels[1].positions.size(), 1u) << row.text;
        const EZCamera& c = o->levels[1].positions[0].views[0].camera;
        // A refused offset is compared with a freshly constructed camera, so the rows hold
        // whatever the default offset is.
        const EZCamera untouched;
        EXPECT_EQ(c.offset[0], row.taken ? row.x : untouched.offset[0]) << row.text;
        EXPECT_EQ(c.offset[1], row.taken ? row.y : untouched.offset[1]) << row.text;
        EXPECT_EQ(c.offset[2], row.taken ? row.z : untouched.offset[2]) << row.text;
    }

    // Views inside a camera grow the list the camera is in; its axes after them still land on it.
    std::string many;
    // Forty more views force the view list to move in memory while the first view's camera is
    // still open. A pointer to that camera kept across the additions would dangle, and the
    // traverse element after them would be written to freed memory. The remainder keeps the crew
    // positions between 0 and 3.
    for (int k = 0; k < 40; ++k)
        many += "<view position=\"" + std::to_string(k % 4) + "\"/>";
    EZLoader* grown = read(R"(<vehicle><ez level="1"><position name="q"><view position="0"><camera focus="7">)" + many +
                           R"(<traverse rate="4" left="-30" right="30"/></camera></view></position></ez></vehicle>)");
    ASSERT_EQ(grown->levels[1].positions.size(), 1u);
    const EZPosition& q = grown->levels[1].positions[0];
    ASSERT_EQ(q.views.size(), 41u);
    EXPECT_EQ(q.views[0].camera.focus, 7);
    EXPECT_EQ(q.views[0].camera.traverse.rate, 4);
    EXPECT_EQ(q.views[0].camera.traverse.maximum, 30);
}

TEST_F(EzTest, IncludesReachTheResultAndStayInTheDataFolder)
{
    // a.ez and b.ez include each other. Each also defines a level, so the test can tell that both
    // were read before the circle was cut.
    write("vehicles/ez/a.ez", R"(<vehicle><include path="vehicles/ez/b.ez"/><ez level="3"/></vehicle>)");
    write("vehicles/ez/b.ez", R"(<vehicle><ez level="4"/><include path="vehicles/ez/a.ez"/></vehicle>)");
    write("vehicles/ez/deep0.ez", R"(<vehicle><include path="vehicles/ez/deep1.ez"/></vehicle>)");
    // File deep1 defines level 11, deep2 level 12 and so on. Counting t.ez as the first file and
    // deep0 as the second, deep6 with level 16 is the eighth and still read; deep7 with level 17
    // would be the ninth. The chain is longer than the limit, so the limit ends it and not a
    // missing file.
    for (int i = 1; i < 12; ++i)
        write("vehicles/ez/deep" + std::to_string(i) + ".ez",
              "<vehicle><ez level=\"" + std::to_string(10 + i) + "\"/><include path=\"vehicles/ez/deep" +
                  std::to_string(i + 1) + ".ez\"/></vehicle>");
    // Message capture has to start before the load, because refusals show only as log lines: the
    // rest of the file is still read.
    capture();
    EZLoader* l = read(R"(<vehicle><include path="vehicles/ez/a.ez"/><include path="../outside.ez"/>
      <include path="/etc/passwd"/><include path="vehicles/ez/deep0.ez"/></vehicle>)");
    const auto log = messages();
    EXPECT_EQ(l->levels.count(3), 1u);
    EXPECT_EQ(l->levels.count(4), 1u) << "an include inside an include reaches the result";
    EXPECT_EQ(l->levels.count(16), 1u);
    EXPECT_EQ(l->levels.count(17), 0u) << "at most eight files deep";
    auto logged = [&](const std::string& part) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& s) { return s.find(part) != s.npos; });
    };
    EXPECT_TRUE(logged("includes itself"));
    EXPECT_TRUE(logged("Refused control file include ../outside.ez"));
    EXPECT_TRUE(logged("Refused control file include /etc/passwd"));
    EXPECT_TRUE(logged("nests deeper than 8"));
}

TEST_F(EzTest, NothingIsReadWithoutACurrentManager)
{
    // The file is well formed and would give one level, so the empty result comes from the absent
    // manager alone.
    write("vehicles/t.ez", R"(<vehicle><ez level="1"><position position="0"/></ez></vehicle>)");
    EZLoader l("vehicles/t.ez");
    l.load(nullptr);
    EXPECT_TRUE(l.levels.empty());
}

// ---------------------------------------------------------------- the manager

TEST_F(EzTest, CreationByNameAndLevel)
{
    write("vehicles/us/UsV04/UsV04.ez", R"(<vehicle manager="EZTANK"><ez><position position="0"/></ez></vehicle>)");
    EXPECT_FALSE(ezCreateManager(&car_.vehicle)) << "names are exact";
    EXPECT_EQ(ezGetCurrentManager(), nullptr);
    write("vehicles/us/UsV04/UsV04.ez", R"(<vehicle manager="eztank">
      <ez level="1"><position name="one" position="0"/></ez>
      <ez level="3"><position name="three" position="0"/><position name="x" position="1"/></ez></vehicle>)");
    // With mode level 2 the candidates are levels 1 and 3. Level 3 is too high, and as no level 2
    // exists the choice falls to 1, with its single position.
    ezModeLevel = 2;
    ASSERT_TRUE(ezCreateManager(&car_.vehicle));
    EZManager* m = ezGetCurrentManager();
    ASSERT_NE(dynamic_cast<EZTank*>(m), nullptr);
    ASSERT_EQ(m->positions.size(), 1u);
    EXPECT_EQ(m->positions[0].name, "one") << "the highest level not above 2";
    // A second load is refused and must not append the positions again, hence the count after it.
    EXPECT_FALSE(m->load("vehicles/us/UsV04/UsV04.ez")) << "loaded once";
    EXPECT_EQ(m->positions.size(), 1u);
    write("vehicles/us/UsV04/UsV04.ez",
          R"(<vehicle manager="eztruck"><ez level="3"><position position="0"/></ez></vehicle>)");
    EXPECT_FALSE(ezCreateManager(&car_.vehicle)) << "only a level above the mode level";
    // The manager from the successful creation above is gone too: a failed creation leaves no
    // current manager rather than the old one.
    EXPECT_EQ(ezGetCurrentManager(), nullptr);
    EXPECT_FALSE(ezCreateManager(nullptr));
    // The file's numbers may be anything: the highest doesn't make the choice walk to it.
    write("vehicles/us/UsV04/UsV04.ez", R"(<vehicle manager="eztruck"><ez level="1"><position position="0"/></ez>
      <ez level="2147483647"><position position="1"/></ez><ez level="-4"><position position="2"/></ez></vehicle>)");
    // The mode level is still 2. A walk from the highest level down would take over two thousand
    // million steps, and one more than 2147483647 would overflow. Level -4 is also allowed by the
    // cap but lower than 1, so crew position 0 wins.
    ASSERT_TRUE(ezCreateManager(&car_.vehicle));
    ASSERT_EQ(ezGetCurrentManager()->positions.size(), 1u);
    EXPECT_EQ(ezGetCurrentManager()->positions[0].views[0].crewPosition, 0);
}

TEST_F(EzTest, TheManagerEndsWithItsVehicle)
{
    write("vehicles/us/UsV04/UsV04.ez", kTwoViews);
    ASSERT_TRUE(ezCreateManager(&car_.vehicle));
    EXPECT_TRUE(ezManagerActive());
    // Forgetting a vehicle that the manager doesn't belong to must leave the manager in place.
    Vehicle other;
    ezForgetVehicle(&other);
    EXPECT_NE(ezGetCurrentManager(), nullptr);
    // A vehicle no longer in use leaves the manager idle.
    EZManager* m = ezGetCurrentManager();
    m->selectPosition(1, false);
    // Input is waiting and 100 ms have passed, so an update that did run would change both the
    // camera angle and lastUpdate. That both stay shows that it returned before doing either.
    m->onCameraAxis(100, 16389, nullptr);
    m->lastUpdate = int32_t(gmlpFrameTime) - 100;
    car_.vehicle.stateFlags = 0;
    m->update();
    EXPECT_EQ(m->lastUpdate, int32_t(gmlpFrameTime) - 100);
    EXPECT_EQ(m->currentCamera()->traverse.angle, 0);
    car_.vehicle.stateFlags = VEH_STATE_IN_USE;
    ezForgetVehicle(&car_.vehicle);
    EXPECT_EQ(ezGetCurrentManager(), nullptr);
    EXPECT_FALSE(ezManagerActive());
}

TEST_F(EzTest, CameraHookAndHandlerWithoutAManager)
{
    float eye[3] = {7, 7, 7}, target[3] = {7, 7, 7};
    EXPECT_FALSE(ezCameraHook(eye, target));
    EXPECT_EQ(eye[0], 7) << "nothing written";
    ezCommandHandler(1, 16384, nullptr); // nothing to forward to
    EZTruck* t = make<EZTruck>(kTwoViews);
    // With a manager the hook answers true even without arrays to write to, so a caller can ask
    // whether it applies.
    EXPECT_TRUE(ezCameraHook(nullptr, nullptr));
    // The same call as above, now with a manager: the free function forwards the code to the
    // current manager, whose move handler stores the value.
    ezCommandHandler(1, 16384, nullptr);
    EXPECT_EQ(t->moveInput, 1);
}

TEST_F(EzTest, PositionCommandsWrapAndSkipRefusals)
{
    // An ez element without a level attribute is accepted at mode level 1. The middle and last
    // positions exist so that stepping in either direction has something to wrap to or skip.
    EZTruck* t = make<EZTruck>(R"(<vehicle><ez>
      <position position="0"/><position position="1" view="1"/><position position="2" view="1"/></ez></vehicle>)");
    ASSERT_TRUE(loaded_);
    t->onPositionCommand(1, 16392, nullptr);
    EXPECT_EQ(t->currentPosition_, 2) << "previous from the first wraps to the last";
    t->onPositionCommand(1, 16391, nullptr);
    EXPECT_EQ(t->currentPosition_, 0);
    incapacitate(1);
    incapacitate(2);
    // The search tries positions 1 and 2, finds both refused and comes back to the start. It must
    // end after one round; with everyone else incapacitated an open loop would not.
    t->onPositionCommand(1, 16391, nullptr);
    EXPECT_EQ(t->currentPosition_, 0) << "both others refuse";
    t->onPositionCommand(1, 1536 + 1, nullptr);
    EXPECT_EQ(t->currentPosition_, 0);
    // The valid indices are 0 to 2, so one past the end and one below the start are tried.
    EXPECT_FALSE(t->selectPosition(3, true));
    EXPECT_FALSE(t->selectPosition(-1, true));
    // With a single position, "next" wraps onto the position itself. This make() also deletes the
    // three-position truck, so t is not used again.
    EZTruck* one = make<EZTruck>(R"(<vehicle><ez><position position="0"/></ez></vehicle>)");
    one->onPositionCommand(1, 16391, nullptr);
    EXPECT_EQ(one->currentPosition_, 0);
}

TEST_F(EzTest, CameraAxesLookDirectionsAndFreeLook)
{
    EZTruck* t = make<EZTruck>(kTwoViews);
    ASSERT_TRUE(t->selectPosition(1, false));
    EZCamera* c = t->currentCamera();
    // Five counts in either direction are dropped and six are taken whole, not reduced by the dead
    // zone.
    t->onCameraAxis(5, 16389, nullptr);
    t->onCameraAxis(-5, 16390, nullptr);
    EXPECT_EQ(c->traverse.input, 0) << "the dead zone";
    t->onCameraAxis(6, 16389, nullptr);
    t->onCameraAxis(6, 16389, nullptr);
    t->onCameraAxis(-7, 16390, nullptr);
    // Inputs between two updates add up, 6 + 6 = 12, and both axes turn the sign: traverse becomes
    // -12, and the elevation's -7 becomes 7.
    EXPECT_EQ(c->traverse.input, -12);
    EXPECT_EQ(c->elevation.input, 7);
    // An update turns the collected input by the time since the last one: -12 for 0.5 s gives -6
    // degrees and 7 gives 3.5. The input is then cleared, so it isn't applied again in the next
    // frame.
    t->lastUpdate = int32_t(gmlpFrameTime) - 500;
    t->update();
    EXPECT_DOUBLE_EQ(c->traverse.angle, -6);
    EXPECT_DOUBLE_EQ(c->elevation.angle, 3.5);
    EXPECT_EQ(c->traverse.input, 0);
    // Held far past its limits the axis stops at them.
    c->elevation.minimum = -10, c->elevation.maximum = 20;
    // The negated input of 1000 over 0.5 s would add 500 degrees to 3.5. The angle must stay at
    // the upper limit of 20, not wrap around to some other value within it.
    t->onCameraAxis(-1000, 16390, nullptr);
    t->lastUpdate = int32_t(gmlpFrameTime) - 500;
    t->update();
    EXPECT_DOUBLE_EQ(c->elevation.angle, 20);

    // A look key sets two flags: the fixed direction, and free look so that the view comes away
    // from the aim. The second key replaces the first one's angle without a release in between,
    // and the release clears both flags.
    t->onLookCommand(1, 1795, nullptr);
    EXPECT_EQ(t->lookYaw, 180) << "look down is look back";
    EXPECT_TRUE(t->testFlags(EZ_FLAG_FIXED_LOOK) && t->testFlags(EZ_FLAG_FREELOOK));
    t->onLookCommand(1, 1798, nullptr);
    EXPECT_EQ(t->lookYaw, -90);
    t->onLookCommand(0, 1798, nullptr);
    EXPECT_FALSE(t->testFlags(EZ_FLAG_FIXED_LOOK | EZ_FLAG_FREELOOK));
    // While free look is held, a look key stores its angle but leaves the fixed-look flag alone,
    // so the direction doesn't take over from the player's own camera movement.
    t->onFreeLook(1, 16388, nullptr);
    t->onLookCommand(1, 1797, nullptr);
    EXPECT_FALSE(t->testFlags(EZ_FLAG_FIXED_LOOK)) << "free look held: no fixed direction";
    EXPECT_EQ(t->lookYaw, 45) << "the direction is still chosen";
}

TEST_F(EzTest, WrapUsesARemainder)
{
    struct Row {
        double angle, minimum, maximum, expected;
    };
    // The angle is first brought into one turn, then held to the limits: 765 leaves 45 after two
    // turns, and 170 with limits of 90 ends at 90. Exactly 180 stays 180 and doesn't turn into
    // -180.
    for (const Row& r : std::vector<Row>{{190, -180, 180, -170},
                                         {-190, -180, 180, 170},
                                         {720 + 45, -180, 180, 45},
                                         {170, -90, 90, 90},
                                         {-170, -10, 45, -10},
                                         {180, -180, 180, 180}}) {
        EZCameraAxis a;
        a.angle = r.angle;
        a.minimum = r.minimum;
        a.maximum = r.maximum;
        ezClampAngle(&a);
        EXPECT_NEAR(a.angle, std::clamp(r.expected, r.minimum, r.maximum), 1e-6) << r.angle;
    }
    EZCameraAxis huge;
    // At 1e300 taking away 360 doesn't change a double at all, so repeated subtraction would never
    // end.
    huge.angle = 1e300;
    ezClampAngle(&huge);
    EXPECT_LE(std::fabs(huge.angle), 180) << "one remainder, no loop";
    EZCameraAxis nan;
    // Comparisons with NaN are false, so plain limit checks would let it through and it would stay
    // in the camera angle from then on. It is set to 0 instead.
    nan.angle = std::nan("");
    ezClampAngle(&nan);
    EXPECT_EQ(nan.angle, 0);
}

TEST_F(EzTest, BindingsPerKind)
{
    imapInit();
    // A code counts as bound only if its handler is the simplified controls' own, so another
    // module's handler wouldn't satisfy the test.
    auto bound = [](int code) { return imapGetFunctionHandler(code) == ezCommandHandler; };
    EZTruck* t = make<EZTruck>(kTwoViews);
    t->bindCommands();
    EXPECT_TRUE(bound(16384));
    EXPECT_FALSE(bound(16388)) << "the first position's view is a vehicle view";
    EXPECT_TRUE(bound(1545));
    EXPECT_TRUE(bound(16393));
    // Earlier bindings are wiped before binding again. Otherwise a code left from the first
    // position could pass for one bound in the second.
    imapClearFunctionHandlers();
    t->selectPosition(1, false);
    t->bindCommands();
    EXPECT_TRUE(bound(16388));
    EXPECT_TRUE(bound(1801));
    EXPECT_FALSE(bound(1794)) << "look up is never bound";
    imapClearFunctionHandlers();
    // The kind comes from the template argument. load() doesn't check the manager attribute, so
    // the truck's text serves for a plane too. A plane leaves move and turn to its ordinary
    // controls and takes the triggers and camera axes.
    EZPlane* p = make<EZPlane>(kTwoViews);
    p->selectPosition(1, false);
    p->bindCommands();
    EXPECT_FALSE(bound(16384));
    EXPECT_FALSE(bound(16385));
    EXPECT_TRUE(bound(16386));
    EXPECT_TRUE(bound(16390));
    imapKill();
}

// A wall 4 m behind the vehicle: the eye ends 1 m short of it.
TEST_F(EzTest, TheCameraStopsShortOfAWall)
{
    ASSERT_TRUE(obmainInit());
    // With both origins at zero, world, physics and vehicle coordinates agree, so the distances
    // below can be read straight from the numbers.
    worldSetOrigin(Vec3d{0, 0, 0});
    physSetWorldOriginXY(0, 0);
    physCreateWorld();
    // The box is given by full side lengths. Being 0.2 thick and centred at y -4.1, its near face
    // lies at -4.0, and the eye has to stop at -3. It is 20 wide and high, so a line from the
    // vehicle to the camera can't pass it by.
    dGeomID wall = dCreateBox(physGetRootSpace(), 20, 0.2, 20);
    physSetCollideBits(wall, 0x80EA, 0xFFFFFFFF);
    dGeomSetPosition(wall, 0, -4.1, 1);
    EZTruck* t = make<EZTruck>(R"(<vehicle><ez><position><view position="0"/>
      <camera offset="0,-20,1" focus="100"/></position></ez></vehicle>)");
    ASSERT_TRUE(loaded_);
    float eye[3], target[3];
    ASSERT_TRUE(t->computeCamera(eye, target));
    Vec3d w;
    // computeCamera gives the eye and target negated, as the view transform wants them. They are
    // negated back before being converted to world coordinates.
    renderToWorld(&w, Vec3f{-eye[0], -eye[1], -eye[2]}); // the view's frame
    EXPECT_NEAR(w.x, 0, 1e-3);
    EXPECT_NEAR(w.y, -3, 1e-3) << "1 m short of the wall 4 m away";
    EXPECT_NEAR(w.z, 1, 1e-3);
    renderToWorld(&w, Vec3f{-target[0], -target[1], -target[2]});
    EXPECT_NEAR(w.y, 100, 1e-3) << "the focus ahead";
    // With the wall gone the same manager must give the full distance again: the shortening
    // belongs to a single computation and isn't stored in the camera's offset.
    dGeomDestroy(wall);
    // Without the wall: 20 m behind, 1 m up; a fixed look turns it.
    ASSERT_TRUE(t->computeCamera(eye, target));
    renderToWorld(&w, Vec3f{-eye[0], -eye[1], -eye[2]}); // the view's frame
    EXPECT_NEAR(w.y, -20, 1e-3);
    EXPECT_NEAR(w.z, 1, 1e-3);
    t->flags |= EZ_FLAG_FIXED_LOOK;
    // A yaw of 180 swings the eye about the vehicle from 20 m behind it to 20 m in front.
    t->lookYaw = 180;
    ASSERT_TRUE(t->computeCamera(eye, target));
    renderToWorld(&w, Vec3f{-eye[0], -eye[1], -eye[2]}); // the view's frame
    EXPECT_NEAR(w.y, 20, 1e-3);
    // A camera set off to the side: every axis of the eye lands in the view's frame.
    EZTruck* side = make<EZTruck>(R"(<vehicle><ez><position><view position="0"/>
      <camera offset="3,-20,2" focus="100"/></position></ez></vehicle>)");
    // The arrays still hold the last result. Large fillers make an axis that isn't written stand
    // out.
    eye[0] = eye[1] = eye[2] = 1e6f;
    ASSERT_TRUE(side->computeCamera(eye, target));
    renderToWorld(&w, Vec3f{-eye[0], -eye[1], -eye[2]});
    EXPECT_NEAR(w.x, 3, 1e-3);
    EXPECT_NEAR(w.y, -20, 1e-3);
    EXPECT_NEAR(w.z, 2, 1e-3);
    obmainKill();
    physDestroyWorld();
}

// ---------------------------------------------------------------- kinds

// A drive train in code: an engine (rpm, WEP rpm, forward gears) and a gearbox.
struct DriveTrain {
    // The parts point at one another inside this object (the engine at its type, the table at the
    // parts array), so a copy would still refer to the original. It is kept as a fixture member
    // and not copied.
    DriveTrain()
    {
        type.wepRpm = 3000;
        engine.kind = ENGINE_ENGINE;
        engine.type = &type;
        engine.forwardGears = 4;
        engine.engineNumber = 1;
        gearbox.kind = ENGINE_GEARBOX;
        for (VehicleComponent* k : {&parts[0], &parts[1]})
            k->type = VEH_COMP_ENGINE;
        parts[0].detail = &engine;
        parts[1].detail = &gearbox;
        table.count = 2;
        table.components = parts;
    }
    EngineType type{};
    EngineData engine{}, gearbox{};
    VehicleComponent parts[2]{};
    VehicleComponentTable table{};
};

// Adds a working drive train and clean gauges to the base fixture, for tests that run update().
// The manager reads gear and revolutions from the gauges there, so a change made through gear() or
// rpm() shows in it after the next update.
class EzKinds : public EzTest {
protected:
    void SetUp() override
    {
        EzTest::SetUp();
        // This follows the base set-up, which initialises the model data, and precedes make(), so
        // that the top gear and engine speed can be found in the table.
        car_.own()->components = &drive_.table;
        // Gauge values outlive a test; without the reset one test's gear or revolutions would be
        // the next one's starting state.
        cockpitResetVariables();
    }
    void TearDown() override
    {
        cockpitResetVariables();
        EzTest::TearDown();
    }
    // The gearbox and the engine run report to the instrument rows the simplified controls read.
    void gear(int g)
    {
        // The gearbox keeps the gear's size and direction apart, while the gauge has one signed
        // number: gear(-1) sets gear 1 with reverse on, and shows -1.
        drive_.gearbox.engagedGear = drive_.gearbox.selectedGear = std::abs(g);
        drive_.gearbox.reverse = g < 0;
        gaugeSetGear(g);
    }
    void rpm(double r)
    {
        drive_.engine.rpm = r;
        gaugeSetEngine(0, r, 1, 0, 0);
    }
    DriveTrain drive_;
};

TEST_F(EzKinds, EngineStartsOnTheFirstMove)
{
    EZTruck* t = make<EZTruck>(kTwoViews);
    ASSERT_TRUE(loaded_);
    // Loading took both values from the drive train: four forward gears and the WEP speed of 3000.
    EXPECT_EQ(t->topGear, 4);
    EXPECT_EQ(t->maxEngineSpeed, 3000);
    // The start takes two updates: the first turns the move into a start request, the second
    // issues the key command. The move itself produces no gas command while the engine is off.
    t->onMove(1000, 16384, nullptr);
    t->update();
    EXPECT_TRUE(t->testFlags(EZ_FLAG_START_ENGINE));
    EXPECT_TRUE(commands().empty()) << "the move asked for the start";
    t->update();
    EXPECT_EQ(commands(), std::vector<std::string>{"engstart 1"});
    EXPECT_EQ(car_.own()->fm.startKey, 1) << "the key command reached the vehicle";
    netJournalClear();
    // startKey is still set on the vehicle because nothing has consumed it, so sending the command
    // again would only repeat a pending request.
    t->update();
    EXPECT_TRUE(commands().empty()) << "the request isn't taken yet";
    // The engine command from idle asks for a start, from a start request cancels it.
    t->flags &= ~EZ_FLAG_START_ENGINE;
    t->onEngine(1, 16393, nullptr);
    EXPECT_TRUE(t->testFlags(EZ_FLAG_START_ENGINE));
    t->onEngine(1, 16393, nullptr);
    EXPECT_FALSE(t->testFlags(EZ_FLAG_START_ENGINE | EZ_FLAG_ENGINE_STARTED));
}

TEST_F(EzKinds, AnIncapacitatedDriverMovesNothing)
{
    EZTruck* t = make<EZTruck>(kTwoViews);
    // The input is set directly, past the handler, to show that a movement begun before the driver
    // was hit is cleared as well as new ones being refused.
    t->moveInput = 1;
    incapacitate(0);
    t->onMove(1000, 16384, nullptr);
    t->onTurn(1000, 16385, nullptr);
    t->update();
    EXPECT_EQ(t->moveInput, 0);
    EXPECT_EQ(t->turnInput, 0);
    EXPECT_FALSE(t->testFlags(EZ_FLAG_START_ENGINE));
    EXPECT_TRUE(commands().empty());
    // A trigger press from an incapacitated position is dropped, its release never.
    t->onAction1(1, 16386, nullptr);
    t->onAction1(0, 16386, nullptr);
    EXPECT_EQ(commands(), std::vector<std::string>{"primarytrigger 0"});
}

// The simplified controls read the cockpit's gauges: what the engine run and the gearbox report
// there, not the engine records themselves.
TEST_F(EzKinds, TheDriveStateComesFromTheInstrumentRows)
{
    EZTruck* t = make<EZTruck>(kTwoViews);
    // Only the gauges are set; the engine and gearbox records stay at zero. Had the manager read
    // those, speed and gear would come out as 0.
    gaugeSetEngine(0, 1800, 1, 0, 0);
    gaugeSetGear(3);
    t->update();
    EXPECT_FLOAT_EQ(t->engineSpeed, 1800);
    EXPECT_EQ(t->gear, 3);
    gaugeSetGear(-1);
    t->update();
    EXPECT_EQ(t->gear, -1) << "negative in reverse";
    float v = 5;
    EXPECT_EQ(persGetInstrumentValue(&v, 182, 0), 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(persGetInstrumentValue(&v, 72, 0), 0);
    EXPECT_FLOAT_EQ(v, 1800);
}

TEST_F(EzKinds, TruckGearsInNeutralAndShiftDelaysByRange)
{
    EZTruck* t = make<EZTruck>(kTwoViews);
    // Setting the flag skips the start sequence, so that the commands below come from driving
    // alone.
    t->flags |= EZ_FLAG_ENGINE_STARTED;
    t->moveInput = 1;
    gear(0);
    // A truck leaves neutral only when almost at rest. At 0.5 it brakes and waits; at 0.1 it
    // brakes and shifts up in the same update.
    car_.own()->state.velocity[1] = 0.5;
    t->update();
    EXPECT_EQ(commands(), (std::vector<std::string>{"gas -1000", "bothbrake 1000"})) << "rolling: brakes only";
    netJournalClear();
    car_.own()->state.velocity[1] = 0.1;
    t->update();
    EXPECT_EQ(commands(), (std::vector<std::string>{"gas -1000", "bothbrake 1000", "shiftup 1"}));
    EXPECT_EQ(t->lastShift, int32_t(gmlpFrameTime));
    // In neutral the next change waits the high range's shift time (500 ms); in first gear with
    // "higear" 1 the low range's (100 ms).
    EXPECT_EQ(t->shiftDelay(), 500);
    gear(1);
    t->update();
    // The delay depends on the gear read in the last update, hence an update after each gear().
    // First gear lies within the default high gear of 1 and gives 100 ms; neutral and reverse both
    // give 500.
    EXPECT_EQ(t->shiftDelay(), 100);
    gear(-1);
    t->update();
    EXPECT_EQ(t->gear, -1);
    EXPECT_EQ(t->shiftDelay(), 500);
    // The reverse request pending counts as reverse.
    gear(2);
    // The gauge still shows second gear, yet the manager reports -1. Until the request has been
    // carried out, it acts as if the change had been made.
    car_.own()->fm.reverseToggle = 1;
    t->update();
    EXPECT_EQ(t->gear, -1);
}

TEST_F(EzKinds, TruckShiftsUpAfterTheAccelerationTime)
{
    EZTruck* t = make<EZTruck>(kTwoViews);
    t->flags |= EZ_FLAG_ENGINE_STARTED;
    t->moveInput = 1;
    gear(2);
    rpm(2950); // 0.983 of the WEP speed
    t->update();
    // The wait is the acceleration time of 3000 ms divided by the gears left, 4 - 2 = 2, giving
    // 1500 ms. High revolutions alone don't shift: they start this wait, and the update at its end
    // shifts.
    EXPECT_EQ(t->shiftNotBefore, int32_t(gmlpFrameTime) + 3000 / 2) << "high range, two gears to go";
    EXPECT_EQ(commands(), (std::vector<std::string>{"gas 1000", "bothbrake -1000"}));
    gmlpFrameTime += 1500;
    netJournalClear();
    t->update();
    EXPECT_TRUE(issued("shiftup 1"));
    // Zero means that no wait is running, so the next gear can start its own.
    EXPECT_EQ(t->shiftNotBefore, 0);
    // Slowing at low revolutions shifts down, but not out of first.
    netJournalClear();
    // One second is more than the 500 ms shift delay, which would otherwise hold back the shift
    // down.
    gmlpFrameTime += 1000;
    rpm(1000);
    // The vehicle stands still, so a previous speed of 5 reads as slowing down. With 1000 of 3000
    // revolutions both conditions for a lower gear are met.
    t->prevSpeed = 5;
    t->update();
    EXPECT_TRUE(issued("shiftdown 1"));
    gmlpFrameTime += 1000;
    gear(1);
    netJournalClear();
    t->prevSpeed = 5;
    t->update();
    EXPECT_FALSE(issued("shiftdown 1"));
}

TEST_F(EzKinds, TankSteersWithTrackBrakes)
{
    EZTank* t = make<EZTank>(kTwoViews);
    gear(3);
    // The update carries the gear from the gauge into the manager, as onTurn decides by the stored
    // one. It issues nothing itself here, since the list below holds the turn's commands alone.
    t->update();
    t->onTurn(-1000, 16385, nullptr);
    EXPECT_EQ(commands(), (std::vector<std::string>{"leftbrake 500", "lefttrackclutch 500", "rightbrake -1000",
                                                    "righttrackclutch -1000"}));
    netJournalClear();
    // In gear a full turn brakes the inner track at half strength, 500; in neutral at the full
    // 1000. The other side gets -1000, which lets go its brake and clutch.
    gear(0);
    t->update();
    t->onTurn(1000, 16385, nullptr);
    EXPECT_EQ(commands(), (std::vector<std::string>{"leftbrake -1000", "lefttrackclutch -1000", "rightbrake 1000",
                                                    "righttrackclutch 1000"}));
    netJournalClear();
    // Centring the stick still sends four commands, since either side may have been braking.
    t->onTurn(0, 16385, nullptr);
    EXPECT_EQ(commands().size(), 4u);
    EXPECT_EQ(t->turnInput, 0);
    // A truck turns the same input into one steering command, also halved in third gear.
    EZTruck* truck = make<EZTruck>(kTwoViews);
    gear(3);
    truck->update();
    netJournalClear();
    truck->onTurn(1000, 16385, nullptr);
    EXPECT_EQ(commands(), std::vector<std::string>{"steering 500"});
}

TEST_F(EzKinds, AssaultGunQuickPosition)
{
    EZStug* s = make<EZStug>(R"(<vehicle><ez><param name="quickpos" value="2"/><param name="higear" value="3"/>
      <position position="0"/><position position="1"/><position position="2"/></ez></vehicle>)");
    ASSERT_TRUE(loaded_);
    EXPECT_EQ(s->quickPosition, 2);
    EXPECT_EQ(s->highGear, 3) << "the truck's parameters too";
    s->selectPosition(1, false);
    // Pressing jumps from position 1 to the quick position 2, and releasing returns to the one
    // held before. Starting from 1 and not 0 shows that it was remembered.
    s->onAction2(1, 16387, nullptr);
    EXPECT_EQ(s->currentPosition_, 2);
    s->onAction2(0, 16387, nullptr);
    EXPECT_EQ(s->currentPosition_, 1);
    netJournalClear();
    s->reapplyStates();
    EXPECT_EQ(commands().back(), "deployweapon 1");
}

TEST(EzLevelSetting, TakesALevelFromZeroToNineAndRefusesTheRest)
{
    // The level is a global that other tests in the process share, so it is saved here and put
    // back at the end, along with removing the environment variable.
    const int saved = ezLevel;
    const struct {
        const char* value; // null: unset
        bool taken;
        int level;
    } rows[] = {
        {nullptr, false, 5}, {"", false, 5}, {"1", true, 1}, {"0", true, 0}, {"9", true, 9},
        {"10", false, 5},    {"-1", false, 5}, {"two", false, 5}, {"2 x", false, 5}, {" 3 ", true, 3},
    };
    // The level is set to 5 before each row, so a refused value must leave 5 and not the previous
    // row's result. Blanks around the digit are allowed (" 3 " gives 3), but nothing else may
    // follow it.
    for (const auto& r : rows) {
        ezLevel = 5;
        if (r.value)
            setenv("VY7_EZ_LEVEL", r.value, 1);
        else
            unsetenv("VY7_EZ_LEVEL");
        EXPECT_EQ(ezApplyLevelSetting(), r.taken) << (r.value ? r.value : "unset");
        EXPECT_EQ(ezLevel, r.level) << (r.value ? r.value : "unset");
    }
    unsetenv("VY7_EZ_LEVEL");
    ezLevel = saved;
}

TEST_F(EzKinds, TheManagersHatchTimeMovesTheHatchesOfItsVehicleOnly)
{
    Vehicle other;
    EXPECT_EQ(ezHatchTimeFor(&car_.vehicle, 900), 900u) << "no manager";
    // The caller passes the vehicle's own time, 900, and gets it back unless the vehicle is the
    // manager's. The result is unsigned, so -50 has to become 0 before the conversion; otherwise
    // it would turn into a huge time.
    const struct {
        const char* param;
        const Vehicle* vehicle;
        uint32_t expected;
    } rows[] = {
        {"", &car_.vehicle, 750},             // the default
        {"200", &car_.vehicle, 200},
        {"200", &other, 900},                 // another vehicle keeps its own
        {"200", nullptr, 900},
        {"-50", &car_.vehicle, 0},            // a negative time opens at once
    };
    for (const auto& r : rows) {
        // An empty row leaves the parameter out altogether and doesn't write an empty value, so
        // the first row tests the default.
        const std::string param = *r.param ? std::string("<param name=\"hatchtime\" value=\"") + r.param + "\"/>" : "";
        make<EZTank>("<vehicle><ez>" + param + "<position position=\"0\"/></ez></vehicle>");
        EXPECT_EQ(ezHatchTimeFor(r.vehicle, 900), r.expected) << r.param;
    }
}

TEST_F(EzKinds, ReachingTheSpawnedStateReplaysTheOnSpawnStates)
{
    ezOnSpawned(); // no manager: nothing
    EXPECT_TRUE(commands().empty());
    make<EZTank>(R"(<vehicle><ez><position><view position="0" hatch="onspawn"/>
      <view position="1" deploy="onspawn"/></position></ez></vehicle>)");
    ASSERT_TRUE(loaded_);
    // Loading may already have issued commands; what counts is what the spawn adds.
    netJournalClear();
    ezOnSpawned();
    // The second view isn't the current one, yet its deployment is replayed: the call goes through
    // all views of the position in order. A hatch state gives one command, a deploy state two.
    EXPECT_EQ(commands(), (std::vector<std::string>{"canopycontrol 1", "bombbaydoor 1", "deployweapon 1"}));
}

TEST_F(EzKinds, TowedGunCrew)
{
    EZATGun* g = make<EZATGun>(kTwoViews);
    // The crew pushes at full strength or not at all: 300 becomes 1000 and -300 becomes -1000. Of
    // the second action only the press counts, so its release adds nothing to the list.
    g->onMove(-300, 16384, nullptr);
    g->onTurn(300, 16385, nullptr);
    g->onAction2(1, 16387, nullptr);
    g->onAction2(0, 16387, nullptr);
    EXPECT_EQ(commands(),
              (std::vector<std::string>{"atgunforwardbackwards -1000", "atgunleftright 1000", "deployweapon 1"}));
    incapacitate(0);
    // Moving the gun is disabled when both crew members are out, whereas the second check follows
    // the first member alone.
    EXPECT_FALSE(g->isDisabled0()) << "one of two crew";
    EXPECT_TRUE(g->isDisabled1());
    incapacitate(1);
    EXPECT_TRUE(g->isDisabled0());
    EXPECT_TRUE(g->isDisabled3());
    netJournalClear();
    g->onMove(1000, 16384, nullptr);
    g->onAction2(1, 16387, nullptr);
    EXPECT_TRUE(commands().empty());
}

TEST_F(EzKinds, BoatDrivesOnTheThrottle)
{
    EZBoat* b = make<EZBoat>(kTwoViews);
    b->flags |= EZ_FLAG_ENGINE_STARTED;
    b->moveInput = 1;
    gear(0);
    // At this speed a truck would brake and stay in neutral. The boat shifts at once and has no
    // brake commands.
    car_.own()->state.velocity[1] = 5; // no speed condition for a boat
    b->update();
    EXPECT_EQ(commands(), (std::vector<std::string>{"gas -1000", "shiftup 1"}));
    netJournalClear();
    gear(1);
    b->update();
    EXPECT_EQ(commands(), std::vector<std::string>{"gas 1000"});
    netJournalClear();
    b->moveInput = -1;
    gear(0);
    // The shift up a moment ago started the shift delay. Moving the clock on lets the change to
    // reverse through.
    gmlpFrameTime += 1000;
    b->update();
    EXPECT_EQ(commands(), (std::vector<std::string>{"gas -1000", "reverse 1"}));
}

TEST_F(EzKinds, TrooperParameters)
{
    EZTrooper* t = make<EZTrooper>(R"(<vehicle><param name="dispersion" value="0.5"/>
      <param name="smg" value="smgview"/><param name="RIFLE" value="rifleview"/><param name="category" value="troop"/>
      <ez><position position="0"/></ez></vehicle>)");
    ASSERT_TRUE(loaded_);
    EXPECT_FLOAT_EQ(t->dispersion(), 0.5f);
    EXPECT_EQ(t->reticleViews.count("SMG"), 0u) << "kept under the name as written";
    EXPECT_EQ(t->reticleViews.at("smg"), "smgview");
    EXPECT_EQ(t->reticleViews.at("RIFLE"), "rifleview");
    EXPECT_EQ(t->category(), EZ_CATEGORY_PERSON);
    float eye[3], target[3];
    // The infantryman has no outside camera here, so the hook's caller is left to its own view.
    EXPECT_FALSE(t->computeCamera(eye, target));
    t->fireBump = 0.3f;
    // Five bumps of 0.3 add up to 1.5, but the spread stops at 1.
    for (int i = 0; i < 5; ++i)
        t->bumpSpread();
    EXPECT_FLOAT_EQ(t->spread, 1.0f);
}

// The first-person code's link: it answers, and reaches the reticle, only through the
// infantryman's manager.
TEST_F(EzKinds, TheSoldiersLinkReachesOnlyTheInfantrymansManager)
{
    const FPSFireWorld w = fpFPSDefaultFireWorld();
    EZTrooper* t = make<EZTrooper>(R"(<vehicle><param name="dispersion" value="0.5"/>
      <ez><position position="0"/></ez></vehicle>)");
    ASSERT_TRUE(loaded_);
    // 9 can't come from the file, so it shows whether the link wrote a factor; it is reset the
    // same way before the refusal below.
    float factor = 9;
    ASSERT_TRUE(w.simplified(&factor));
    EXPECT_FLOAT_EQ(factor, 0.5f) << "the dispersion factor is the manager's";
    t->fireBump = 0.3f;
    // The 0.1 passed in doesn't count: two shots at the manager's own 0.3 give 0.6.
    w.simplifiedShot(0.1f);
    w.simplifiedShot(0.1f);
    EXPECT_FLOAT_EQ(t->spread, 0.6f) << "each shot spreads the reticle by the manager's kick";
    w.simplifiedSpreadTarget(0.7f);
    EXPECT_FLOAT_EQ(t->spreadTarget, 0.7f);

    // This deletes the infantryman's manager, so t must not be used from here on.
    make<EZTruck>(R"(<vehicle><ez><position position="0"/></ez></vehicle>)");
    factor = 9;
    EXPECT_FALSE(w.simplified(&factor)) << "another kind of manager: simplified controls are off for the soldier";
    EXPECT_FLOAT_EQ(factor, 9.0f);
    w.simplifiedShot(0.1f);
    w.simplifiedSpreadTarget(0.2f); // nothing to reach: no crash
    ezSetCurrentManager(nullptr);
    // A null factor is accepted when the caller only wants to know whether the controls are on.
    EXPECT_FALSE(w.simplified(nullptr));
}

// ---------------------------------------------------------------- the player view's services

class EzView : public EzKinds {
protected:
    void SetUp() override
    {
        EzKinds::SetUp();
        persSetExternalViewStandIn(false);
        // The window size is global and the steering measures from its centre, so it is fixed for
        // these tests and restored afterwards.
        savedW_ = ddpWidth, savedH_ = ddpHeight;
        ddpWidth = 800, ddpHeight = 600;
    }
    void TearDown() override
    {
        ddpWidth = savedW_, ddpHeight = savedH_;
        // The callback, the external view flag and the view count are player state outside the
        // fixture. Left set, they would change the view in later tests.
        persSetCameraCallback(nullptr);
        persSetExternalViewStandIn(false);
        persGetPlayerState()->viewCount[0] = 0;
        EzKinds::TearDown();
    }
    int savedW_ = 0, savedH_ = 0;
};

TEST_F(EzView, EnteringAndLeavingViews)
{
    EZTruck* t = make<EZTruck>(R"(<vehicle><ez>
      <position position="0" view="2" zoom="3" hatch="onload"/>
      <position><view position="1" deploy="onload"/><turret position="2"/></position></ez></vehicle>)");
    ASSERT_TRUE(loaded_);
    EZView& vehicleView = t->positions[0].views[0];
    // View point 3 is valid only if the crew position has at least four, counted from 0.
    persGetPlayerState()->viewCount[0] = 4;
    // The callback is set first so that its removal shows: a vehicle view must drop the camera
    // hook, or the outside camera would stay on.
    persSetCameraCallback(ezCameraHook);
    EXPECT_EQ(ezPositionEnter(&vehicleView), 1);
    EXPECT_EQ(persGetPlayerState()->viewIndex[0], 3) << "instrument view point 3";
    EXPECT_EQ(persGetPlayerState()->cameraCallback, nullptr);
    EXPECT_TRUE(persIsInternalView());
    EXPECT_EQ(commands(), std::vector<std::string>{"canopycontrol 1"});
    netJournalClear();
    // Changing position leaves the old view before entering the new one. The on-load hatch gets
    // the same key again, which works as a toggle and undoes the state. The zeros stop the turret
    // and let go both triggers, so nothing keeps turning or firing after the change.
    ASSERT_TRUE(t->selectPosition(1, false));
    EXPECT_EQ(commands(), (std::vector<std::string>{"canopycontrol 1", "turretraverse 0", "turretelevate 0",
                                                    "primarytrigger 0", "secondarytrigger 0", "bombbaydoor 1",
                                                    "deployweapon 1"}))
        << "the old view's on-load hatch and its reticle's guns let go, then the new one's deploy";
    EXPECT_EQ(persGetPlayerState()->cameraCallback, ezCameraHook);
    EXPECT_TRUE(persIsExternalView());
    EXPECT_EQ(t->crewOverride(), -1);
    netJournalClear();
    EXPECT_EQ(ezPositionLeave(t->currentView()), 1);
    EXPECT_EQ(commands(), (std::vector<std::string>{"bombbaydoor 1", "deployweapon 1", "turretraverse 0",
                                                    "turretelevate 0", "primarytrigger 0", "secondarytrigger 0"}));
    EXPECT_EQ(t->crewOverride(), -1) << "set back after the reticle's commands";
}

// The window is 800 x 600: the centre (400, 300).
TEST_F(EzView, AlignTurnsTheTurretTowardsTheCentre)
{
    EZTruck* t = make<EZTruck>(kTwoViews);
    struct Row {
        double x, y, depth;
        std::vector<std::string> issued;
    };
    // The rate starts at 200 and reaches 1000 at 60 px across or 30 px up and down. So 10 px gives
    // 200 + 800 * 10 / 60 = 333 in traverse and 200 + 800 * 10 / 30 = 466 in elevation. One pixel
    // off gives a stop; an axis exactly on the centre gives no command. A depth of 0 stops both.
    const std::vector<Row> rows = {
        {401, 300, 0.5, {"turretraverse 0"}},
        {430, 300, 0.5, {"turretraverse -600"}},  // 30 px right
        {490, 300, 0.5, {"turretraverse -1000"}}, // 90 px: beyond 60
        {370, 300, 0.5, {"turretraverse 600"}},   // 30 px left turns the other way
        {410, 310, 0.5, {"turretraverse -333", "turretelevate -466"}},
        {350, 250, 0.5, {"turretraverse 866", "turretelevate 1000"}},
        {500, 301, 0.5, {"turretraverse -1000", "turretelevate 0"}},
        {460, 330, 0.5, {"turretraverse -1000", "turretelevate -1000"}},
        // Behind the eye the picture is mirrored: full rate toward the side it shows on, and the
        // elevation's size measured from the other edge while its sign follows y.
        {300, 500, 1.5, {"turretraverse -1000", "turretelevate -1000"}},
        {500, 310, 1.5, {"turretraverse 1000", "turretelevate -466"}},
        {500, 300, 1.5, {"turretraverse 1000"}},
        {0, 0, 0, {"turretraverse 0", "turretelevate 0"}},
    };
    for (const Row& r : rows) {
        EZReticle reticle;
        reticle.crewPosition = 1;
        reticle.screen[0] = r.x, reticle.screen[1] = r.y, reticle.screen[2] = r.depth;
        netJournalClear();
        ezStationSteer(&reticle);
        EXPECT_EQ(commands(), r.issued) << r.x << " " << r.y << " " << r.depth;
        // The commands are sent under the turret's crew position through an override. It must be
        // back at -1 afterwards, or the player's next commands would go to the wrong station.
        EXPECT_EQ(t->crewOverride(), -1);
    }
    EZReticle held;
    held.screen[0] = 500, held.screen[1] = 300, held.screen[2] = 0.5;
    // Without free look this point, 100 px right, would turn the turret at full rate. Holding it
    // stops the turret, so it doesn't follow the camera while the player looks around.
    t->onFreeLook(1, 16388, nullptr);
    netJournalClear();
    ezStationSteer(&held);
    EXPECT_EQ(commands(), (std::vector<std::string>{"turretraverse 0", "turretelevate 0"})) << "free look";
}

TEST_F(EzView, CorrectAimTakesBackTheOvershoot)
{
    make<EZTruck>(kTwoViews);
    VehicleMountState& m = car_.own()->fm.mount;
    EZReticle r;
    r.crewPosition = 1;
    r.vehicle = &car_.vehicle;
    m.traverse[1] = 0.2f;
    r.traverse = 0.1f; // at the start of the step
    // The point goes from 10 px left to 10 px right and from 20 px above to 20 px below, so half
    // of either step lies past the centre. Traverse: 0.2 + 0.1 * 10 / 20 = 0.25. Elevation: 0.5 -
    // 0.2 * 20 / 40 = 0.4.
    r.prevScreen[0] = 390, r.prevScreen[1] = 280;
    r.screen[0] = 410, r.screen[1] = 320, r.screen[2] = 0.5;
    m.elevation[1] = 0.5f;
    r.elevation = 0.3f;
    ezStationTrack(&r);
    EXPECT_NEAR(m.traverse[1], 0.25f, 1e-6) << "crossed left to right: half the step back";
    EXPECT_NEAR(m.elevation[1], 0.4f, 1e-6) << "crossed top to bottom: half the step back";
    EXPECT_NEAR(r.prevTraverse, 0.25f, 1e-6);
    EXPECT_EQ(commands(), (std::vector<std::string>{"turretraverse 0", "turretelevate 0"}));
    netJournalClear();
    // From 410 to 401 the point stays on the same side, so nothing is corrected. It is now close
    // enough to the centre for both axes to stop and for centring to end.
    r.prevScreen[0] = 410, r.prevScreen[1] = 320;
    r.screen[0] = 401, r.screen[1] = 302;
    ezStationTrack(&r);
    EXPECT_EQ(commands(), (std::vector<std::string>{"turretraverse 0", "turretraverse 0", "turretelevate 0"}))
        << "on the centre: both stop";
    EXPECT_EQ(r.centring, 0);
    netJournalClear();
    r.centring = 1;
    // At a depth of 1 or more the screen position can't be used for a crossing test. The function
    // returns before it changes anything, so centring stays on.
    r.screen[2] = 1;
    ezStationTrack(&r);
    EXPECT_TRUE(commands().empty()) << "behind: nothing";
    EXPECT_EQ(r.centring, 1);
}

TEST_F(EzView, TrackingWritesTheCorrectedSettingToThePairedFields)
{
    make<EZTruck>(kTwoViews);
    auto* d = car_.own();
    EZReticle r;
    r.crewPosition = 2;
    r.vehicle = &car_.vehicle;
    // Last step the point was 20 px left of the centre with the turret at 0.10; now 10 px right at
    // 0.13: the setting moves on by the third of the step that lies past the centre.
    d->fm.mount.traverse[2] = 0.13f;
    r.traverse = 0.10f;
    r.prevScreen[0] = 380, r.prevScreen[1] = 300;
    r.screen[0] = 410, r.screen[1] = 300, r.screen[2] = 0.5;
    ezStationTrack(&r);
    EXPECT_NEAR(d->fm.mount.traverse[2], 0.13 + 10.0 / 30 * 0.03, 1e-6);
    // The setting exists in two places; if only one got the correction, the other would still hold
    // the uncorrected angle.
    EXPECT_NEAR(d->fm.turretTraverse[2], d->fm.mount.traverse[2], 1e-7);
    // Upward across the vertical centre.
    d->fm.mount.elevation[2] = 0.2f;
    r.elevation = 0.1f;
    // x is 500 before and after, so the traverse has no crossing and only the elevation is
    // corrected. From 20 px below to 10 px above, a third of the 0.1 step is past the centre: 0.2
    // + 0.033.
    r.prevScreen[0] = 500, r.prevScreen[1] = 320;
    r.screen[0] = 500, r.screen[1] = 290;
    ezStationTrack(&r);
    EXPECT_NEAR(d->fm.mount.elevation[2], 0.2 + 10.0 / 30 * 0.1, 1e-6);
    EXPECT_NEAR(d->fm.mount.elevationAimTarget[2], d->fm.mount.elevation[2], 1e-7);
}

TEST_F(EzView, EnteringAPositionFindsTheMountOfTheStationsTurret)
{
    EZTruck* t = make<EZTruck>(kTwoViews);
    // Index and crew position are set crosswise: the mount with index 2 has crew 0, and the one
    // with index 1 has crew 2. A search by crew position would find the wrong one, which also
    // comes first in the table.
    VehicleWeaponMount gun{};
    gun.mountIndex = 2;
    gun.crewPosition = 0;
    VehicleWeaponMount other{};
    other.mountIndex = 1;
    other.crewPosition = 2;
    VehicleComponent parts[3]{};
    // This part has no detail record, so the search has to check the type before it looks into the
    // detail.
    parts[0].type = VEH_COMP_ENGINE;
    parts[1].type = VEH_COMP_WEAPONMOUNT;
    parts[1].detail = &other;
    parts[2].type = VEH_COMP_WEAPONMOUNT;
    parts[2].detail = &gun;
    VehicleComponentTable table{3, parts};
    // Replaces the fixture's drive train with a table on this test's stack, which is why the
    // pointer is cleared at the end.
    car_.own()->components = &table;
    EZPosition group;
    group.views.resize(2);
    group.views[1].crewPosition = 1;
    group.views[1].viewKind = 5;
    group.views[1].reticles.resize(1);
    group.views[1].reticles[0].crewPosition = 2;
    group.currentView = 1;
    // A leftover override makes the reset visible: without it -1 would prove nothing.
    t->setCrewOverride(3);
    ezGroupEnterCurrent(&group);
    EZView* p = ezGroupCurrentPosition(&group);
    ASSERT_EQ(p, &group.views[1]);
    EXPECT_EQ(p->reticles[0].vehicle, &car_.vehicle);
    EXPECT_EQ(p->reticles[0].mount, &parts[2]) << "the mount whose index is the turret's, not its crew's";
    EXPECT_TRUE(persIsExternalView()) << "view kind 5 is the external view";
    EXPECT_EQ(persGetPlayerState()->cameraCallback, &ezCameraHook);
    EXPECT_EQ(t->crewOverride(), -1) << "cleared after entering";
    EXPECT_FALSE(ezGroupCurrentIncapacitated(&group));
    netJournalClear();
    ezPositionLeave(p);
    EXPECT_EQ(commands(), (std::vector<std::string>{"turretraverse 0", "turretelevate 0", "primarytrigger 0",
                                                    "secondarytrigger 0"}))
        << "leaving stops the station's turret";
    // The group has two views, so 5 lies past the end and -1 below the start. Both give no view,
    // and no view doesn't count as incapacitated.
    for (int current : {5, -1}) {
        group.currentView = current;
        EXPECT_EQ(ezGroupCurrentPosition(&group), nullptr);
        EXPECT_FALSE(ezGroupCurrentIncapacitated(&group));
    }
    EXPECT_EQ(ezGroupCurrentPosition(nullptr), nullptr);
    EXPECT_FALSE(ezGroupCurrentIncapacitated(nullptr));
    car_.own()->components = nullptr;
}

// The generated data set: the test truck's own control file and the class files.
TEST_F(EzTest, GeneratedTruckAndClassFiles)
{
    // Runs the data generator into the fixture's temporary folder, so the control files are read
    // as the tools write them and not as typed in a test.
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " + root_.string() +
                            " --types 12 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    ASSERT_EQ(vehReadDefinitions(), 0);
    const VehicleType* truck = vehTypeGetById("UsV04");
    ASSERT_NE(truck, nullptr);
    Vehicle v;
    v.type = truck;
    // v borrows the fake vehicle's model data; the pointer is cleared again below, before v goes
    // out of scope.
    v.modelData = car_.own();
    v.stateFlags = VEH_STATE_IN_USE;
    ezModeLevel = 2;
    ASSERT_TRUE(ezCreateManager(&v));
    auto* m = dynamic_cast<EZTruck*>(ezGetCurrentManager());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->category(), EZ_CATEGORY_TRUCK);
    EXPECT_EQ(m->hatchTime(), 500);
    EXPECT_EQ(m->highShiftTime, 400);
    ASSERT_EQ(m->positions.size(), 2u) << "level 1: level 3 is above the mode level";
    EXPECT_TRUE(m->inCameraView());
    EXPECT_EQ(m->currentCamera()->offset[1], 12);
    EXPECT_EQ(m->currentCamera()->elevation.maximum, 30);
    // The manager refers to v, a local variable, so it has to end before v does.
    ezDestroyCurrentManager();
    v.modelData = nullptr;
    // Any other type reads the class file of its weapon-table class, when there is one.
    int classFiles = 0;
    for (int i = 0; i < vehTypeCount(); ++i) {
        const VehicleType* t = vehtypeGetByIndex(i);
        std::string name, file;
        // Skips the truck, which has its own control file, and the classes without a class file,
        // where the read would rightly find nothing.
        if (std::strcmp(t->Id, "UsV04") == 0 || !*ezClassFile(t->WeaponSpec.wClass))
            continue;
        ASSERT_TRUE(ezReadManagerType(t, &name, &file)) << t->Id;
        EXPECT_EQ(file, ezClassFile(t->WeaponSpec.wClass)) << t->Id;
        ++classFiles;
    }
    // Without this the loop would pass even if it had skipped every type.
    EXPECT_GT(classFiles, 0);
}

TEST_F(EzView, TurretHooksOnlyInTheCameraViewWithAReticle)
{
    EZTruck* t = make<EZTruck>(R"(<vehicle><ez><position position="0" view="1"/>
      <position><view position="0"/><turret position="1"/></position></ez></vehicle>)");
    ezModeLevel = 1;
    EXPECT_FALSE(t->turretHooksWanted(0)) << "a vehicle view";
    ASSERT_TRUE(t->selectPosition(1, false));
    EXPECT_TRUE(t->turretHooksWanted(0));
    VehicleMountState& m = car_.own()->fm.mount;
    EZReticle& r = t->currentView()->reticles.back();
    ASSERT_EQ(r.crewPosition, 1);
    r.vehicle = &car_.vehicle;
    r.screen[0] = 390, r.screen[1] = 300, r.screen[2] = 0.5;
    m.traverse[1] = 0.1f;
    netJournalClear();
    // The view's reticle belongs to turret 1, so a step of turret 2 must pass without commands.
    t->beforeTurretStep(2);
    EXPECT_TRUE(commands().empty()) << "no reticle for turret 2";
    // Before the step the reticle notes the turret's angle and its own screen position, then
    // steers: 10 px left gives 333. afterTurretStep needs these notes to tell how far the step
    // went and whether it crossed the centre.
    t->beforeTurretStep(1);
    EXPECT_FLOAT_EQ(r.traverse, 0.1f) << "the turret's traverse at the start of its step";
    EXPECT_EQ(r.prevScreen[0], 390);
    EXPECT_EQ(commands(), std::vector<std::string>{"turretraverse 333"});
    // The step turned it past the centre.
    m.traverse[1] = 0.3f;
    r.screen[0] = 410;
    netJournalClear();
    t->afterTurretStep(1);
    EXPECT_NEAR(m.traverse[1], 0.4f, 1e-6) << "half the step's turn the other way";
    ASSERT_FALSE(commands().empty());
    EXPECT_EQ(commands().front(), "turretraverse 0");
    ezModeLevel = 0;
    EXPECT_FALSE(t->turretHooksWanted(0)) << "the mode is off";
}

TEST_F(EzView, BlockedInputsAndAllowedControls)
{
    EZTruck* t = make<EZTruck>(R"(<vehicle><ez><control position="1" name="Gas"/>
      <position><view position="0"/><blocks input="gas"/></position></ez></vehicle>)");
    // Blocked because this is a camera view, not because of the file; the next code is the one the
    // blocks element names.
    EXPECT_TRUE(t->isInputBlocked(3085));
    EXPECT_TRUE(t->isInputBlocked(0xC04));
    EXPECT_FALSE(t->isInputBlocked(0xC0C));
    EXPECT_TRUE(t->claimsControlCode(3086));
    EXPECT_TRUE(t->isControlAllowed(1, "gas")) << "names ignore case";
    EXPECT_FALSE(t->isControlAllowed(0, "gas"));
    EXPECT_FALSE(t->isControlAllowed(1, nullptr));
    // Here 2 means the same position as 1 in isControlAllowed, so the number is lowered by one
    // before the list is searched.
    EXPECT_TRUE(t->allowsControl(2, "control", "GAS")) << "control files count positions from 1";
    // An empty list means no restriction, not that everything is forbidden. A file without control
    // elements therefore leaves the controls as they are.
    t->controls.clear();
    EXPECT_TRUE(t->isControlAllowed(5, "anything"));
}

TEST_F(EzKinds, TowedGunUpdateKeepsTheCameraGoing)
{
    EZATGun* g = make<EZATGun>(kTwoViews);
    g->selectPosition(1, false);
    g->onCameraAxis(100, 16389, nullptr);
    // 100 ms at an input of 100 turn the camera by 10 degrees, with the sign turned as on the
    // other kinds. The gun has no engine to run, but its update must still do this and move
    // lastUpdate on.
    g->lastUpdate = int32_t(gmlpFrameTime) - 100;
    car_.own()->state.velocity[0] = 3;
    g->update();
    EXPECT_DOUBLE_EQ(g->currentCamera()->traverse.angle, -10);
    EXPECT_EQ(g->lastUpdate, int32_t(gmlpFrameTime));
    // The movement is purely sideways, so a speed taken from the forward component alone would be
    // 0.
    EXPECT_DOUBLE_EQ(g->speed, 3);
}

} // namespace
