// The sample tank as another player's copy of it is drawn: whole, then as its wreck.
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "fx/visdam.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "vehdata_fixture.h"
#include "weap/weap.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds a complete data set for each test: the order in SetUp matters, because the generator
// writes the files under root_ that the weapon and definition readers then load.
class VehWreck : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        rnmainOnline = 1;
        gmlpFrameTime = 1000;
        obmainInit();
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " +
                                root_.string() + " --types 8 > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
        ASSERT_EQ(vehReadDefinitions(), 0);
        vehPoolReset();
    }
    void TearDown() override
    {
        // Releasing a record that is not in use returns 0 and leaves it at the head of the list,
        // so the second test unlinks it; otherwise the loop would not end.
        while (Vehicle* v = vehGetFirstVehicle())
            if (vehReleaseVehicle(v) != 0 || vehGetFirstVehicle() == v)
                vehUnlink(v);
        vehSetPlayerVehicleStandIn(nullptr);
        vehPoolReset();
        // Releasing a vehicle only queues its model root, so the queue is run here, while the
        // object system is still up.
        obpoolRunReleases();
        obpoolRunReleases();
        vehtypeSetTable({});
        weapFreeTables();
        obmainKill();
        rnmainOnline = 0;
        VehDataTest::TearDown();
    }
    static int typeIndex(const char* id)
    {
        const VehicleType* t = vehTypeGetById(id);
        for (int i = 0; t && i < vehTypeCount(); ++i)
            if (vehtypeGetByIndex(i) == t)
                return i;
        // An unknown id gives a null type, which skips the loop and also ends here.
        return -1;
    }
};

// The geometry the draw shows, which looks at each object's own bits, as (name, under the hulk).
void drawn(const OBJECT* o, const OBJECT* hulk, bool underHulk, std::vector<std::string>& inHulk,
           std::vector<std::string>& outside)
{
    // Walks siblings in the loop and children by recursion. A hidden parent doesn't stop the
    // descent, so a child with its own visible bit set is still listed, and underHulk passes down
    // to everything below the hulk.
    for (; o; o = o->sibling) {
        const bool below = underHulk || o == hulk;
        const bool shown = (o->flags & OBJECT_VISIBLE) && !(o->flags & OBJECT_SKIPDRAWING) &&
                           !(o->flags2 & OBJECT2_HIDDEN);
        // Pure grouping nodes have no triangles and are left out of both lists.
        if (shown && o->triangleCount > 0)
            (below ? inHulk : outside).emplace_back(o->name);
        drawn(o->child, hulk, below, inHulk, outside);
    }
}

} // namespace

// Nothing of the whole tank, its crew's inner parts included, outlives its wreck on another's
// screen: what is drawn then is the hulk alone.
TEST_F(VehWreck, TheSampleTanksWreckShowsTheHulkAlone)
{
    const int index = typeIndex("DeV02");
    ASSERT_GE(index, 0);
    Vehicle* own = nullptr;
    ASSERT_EQ(vehCreateNewVehicle(&own, 3, index, 0, 0), 1);
    // With another vehicle standing in as the player's, v is built as somebody else's.
    vehSetPlayerVehicleStandIn(own);
    Vehicle* v = nullptr;
    ASSERT_EQ(vehCreateNewVehicle(&v, 4, index, 0, 0), 1);
    v->instancePending = 1;
    vehloadCreateVehicleInstance(v, 0);
    ASSERT_NE(v->objectData, nullptr);
    ASSERT_NE(v->objectData->root, nullptr);
    const OBJECT* hulk = v->objectData->lodHulk;
    ASSERT_NE(hulk, nullptr);

    std::vector<std::string> hulkParts, whole;
    drawn(v->objectData->root, hulk, false, hulkParts, whole);
    EXPECT_TRUE(hulkParts.empty()) << "no hulk on the whole tank";
    EXPECT_NE(std::find(whole.begin(), whole.end(), "hull"), whole.end());
    EXPECT_NE(std::find(whole.begin(), whole.end(), "inner_deck"), whole.end()) << "its cockpit is drawn as well";

    ASSERT_EQ(visdamMakeWreck(v, 0), 0);
    hulkParts.clear();
    std::vector<std::string> beside;
    // Same tree and same hulk pointer as before the wreck, so a changed list can only come from
    // changed bits or nodes.
    drawn(v->objectData->root, hulk, false, hulkParts, beside);
    EXPECT_FALSE(hulkParts.empty()) << "the hulk is drawn";
    EXPECT_TRUE(beside.empty()) << "drawn beside the hulk: " << ::testing::PrintToString(beside);
}
