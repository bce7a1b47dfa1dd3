// Component files: the full reader, the summary, iterators, gear keys and hit-map marking.
#include "veh/vehcmp.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "vehdata_fixture.h"

#include "ml/mlmodel.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Feeds component text to vehReadComponentFile, which builds a component table, and to
// vehReadComponentFiles, which only sums a file up into its vehicle type. The fixture installs one
// type whose four component names are what the hitmapcomponent keys are looked up in; read()
// writes tank.cmp and parses it into table_, which TearDown frees. A test that checks messages
// calls capture() before it reads, because messages() is compared as a complete list in file
// order.
class Components : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        std::vector<VehicleType> types(1);
        const char* names[] = {"hull", "engine", "turret", "gunner"};
        // A hit-map number is the index here plus one, with 0 for a name that isn't found: hull is
        // 1 and gunner is 4.
        for (int i = 0; i < 4; ++i)
            std::snprintf(types[0].componentNames[i], 32, "%s", names[i]);
        types[0].componentCount = 4;
        types[0].Type = 4;
        std::snprintf(types[0].vehFile, 64, "tank.veh");
        std::snprintf(types[0].folder, 64, "de/Tank");
        vehtypeSetTable(std::move(types));
    }
    void TearDown() override
    {
        vehFreeComponentTable(table_);
        vehtypeSetTable({});
        VehDataTest::TearDown();
    }
    // Returns the reader's own result: 0 when the table was built, 1 when the file was refused,
    // and then table_ is null. The folder is passed with a backslash after vehicles, and messages
    // quote the path in that form.
    int read(const std::string& text, VehicleModelData* model = nullptr)
    {
        write("vehicles/de/Tank/tank.cmp", text);
        return vehReadComponentFile(&table_, "tank.cmp", "vehicles\\de/Tank", nullptr, nullptr, 0, model);
    }
    VehicleComponentTable* table_ = nullptr;
};

// A weapon-mount section gets a mount record: eight empty slots, its keys stored in it; a second
// "type" line replaces the record rather than leaking or keeping the old one. Keys of
// mount, airfoil and engine sections are checked against their tables; the mount's two keys
// without effect are reported like unknown ones.
TEST_F(Components, AWeaponMountSectionGetsAnEmptyMountRecord)
{
    capture();
    // The mount, airfoil and engine sections pair a key their type takes with one it doesn't. The
    // bogus key under ballast draws no message, and that component ends up with no detail record.
    ASSERT_EQ(read("[gun]\ntype=weaponmount\ntype=weaponmount\ntriggertype=both\nmountobject=m\nMinConvergence=9\n"
                   "multicrewpos=2\nbogus=1\n[hull]\ntype=ballast\nbogus=2\n[wing]\ntype=airfoil\nmaxclosespeed=3\n"
                   "wingspanx=1\n[motor]\ntype=engine\npropinduceddragmult=1\nairfoiltype=x\n"),
              0);
    EXPECT_THAT(messages(), ElementsAre("Unidentified variable mountobject in component gun",
                                        "Unidentified variable multicrewpos in component gun",
                                        "Unidentified variable bogus in component gun",
                                        "Unidentified variable wingspanx in component wing",
                                        "Unidentified variable airfoiltype in component motor"));
    ASSERT_EQ(table_->count, 4);
    ASSERT_EQ(table_->components[0].type, VEH_COMP_WEAPONMOUNT);
    const auto* m = static_cast<const VehicleWeaponMount*>(table_->components[0].detail);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->minConvergence, 9.0f);
    EXPECT_EQ(m->triggerType, 3);
    EXPECT_EQ(m->weaponCount, 0);
    // The mount's keys follow the second type line, so the values checked above must sit in the
    // record that line made. Belt 3, entry 7 is the far corner of a slot, which shows that the
    // clearing reaches its end.
    for (const VehicleWeaponSlot& slot : m->slots) {
        EXPECT_EQ(slot.weapon, nullptr);
        EXPECT_EQ(slot.belts[3][7], nullptr);
        EXPECT_EQ(slot.rounds[0], 0);
        EXPECT_STREQ(slot.beltNames[0], "");
    }
    EXPECT_EQ(table_->components[1].detail, nullptr);
}

TEST_F(Components, KeysOfTheFullReader)
{
    VehicleModelData model{};
    capture();
    ASSERT_EQ(read("x=5\n# c\n[crew1]\nsubtype=wheel\ntype=crew\ncrewposition=16\ncriticalsecondary=7\n"
                   "hitmapcomponent1=gunner\nhitmapcomponent2=nothing\nhitmapcomponent_7=hull\nmassobject=m\n"
                   "towtype=lightly\nattpitch=90\nattyaw=90\nairvol=250\n"
                   "visdamage=a\nvisdamage=b\nvisdamage=c\nvisdamage=d\nvisdamage=e\nbogus=1\n" // no key: crew has no reader
                   "[crew2]\ntype=crew\ncrewposition=0\ncriticalsecondary=3\ntowtype=heavy\n"
                   "[crew3]\ntype=crew\ncrewposition=17\ncriticalsecondary=0\ntype=spaceship\nactivateiffail=1\n",
                   &model),
              0);
    // The one criticalsecondary message belongs to the 7 in crew1; the 0 in crew3 passes silently,
    // and so does the unknown towtype word lightly.
    EXPECT_THAT(messages(), ElementsAre("invalid criticalsecondary value",
                                        "Unable to find hitmap object nothing, component crew1, # = 2",
                                        "Unidentified variable massobject in file vehicles\\de/Tank\\tank.cmp",
                                        "Invalid Crew Position 0", "Invalid Crew Position 17",
                                        "Component type spaceship in component crew3 not recognized in file "
                                        "vehicles\\de/Tank\\tank.cmp"));
    ASSERT_EQ(table_->count, 3);
    const VehicleComponent& c = table_->components[0];
    EXPECT_EQ(c.position[0], 0.0); // the key before the first section is ignored
    EXPECT_EQ(c.type, VEH_COMP_CREW);
    // Crew positions count from one in the file and from zero in the record, so 16 is stored as
    // 15. 0 and 17 lie just outside the range; they are reported and not stored.
    EXPECT_EQ(c.crewPosition, 15);
    EXPECT_EQ(c.criticalSecondary, 0);
    // The number in the key, less one, is the index, and the value is the number of the named
    // component: hitmapcomponent1=gunner puts 4 at 0, hitmapcomponent_7=hull puts 1 at 6. A name
    // that isn't found leaves 0.
    EXPECT_EQ(c.hitMap[0], 4);
    EXPECT_EQ(c.hitMap[1], 0);
    EXPECT_EQ(c.hitMap[6], 1);
    EXPECT_EQ(c.extendedHitMap, 1);
    EXPECT_EQ(c.towType, 0);
    // The file gives degrees and the record holds radians, with the sign of yaw turned round. The
    // air volume below is the file's figure divided by 100.
    EXPECT_DOUBLE_EQ(c.attitudePitch, 90 * 0.01745329238474369);
    EXPECT_DOUBLE_EQ(c.attitudeYaw, -90 * 0.01745329238474369);
    EXPECT_EQ(c.airVolume, 2.5);
    // Five visdamage lines compete for the places: d keeps the fourth and e does not push it out.
    EXPECT_STREQ(c.visDamage[3], "d");
    EXPECT_EQ(table_->components[1].towType, 3);
    EXPECT_EQ(table_->components[1].crewPosition, 0);
    EXPECT_EQ(table_->components[2].type, VEH_COMP_CREW); // an unknown type word keeps the old one
    // The activateiffail line comes after the unknown type word, so the section went on being read
    // after that error.
    EXPECT_EQ(table_->components[2].state, VEH_COMP_DORMANT);
    // The value 3 from crew2 marks index 3 - 1 = 2 in the model data.
    EXPECT_EQ(model.criticalLimit[2], 1);
    EXPECT_EQ(model.criticalLimit[6 - 1], 0);
}

TEST_F(Components, IteratorsSkipDormantAndFindSeesAll)
{
    // Airfoil and engine details are released, also when a later "type" line replaces one.
    ASSERT_EQ(read("[a]\ntype=ballast\n[b]\ntype=pitot\nactivateiffail=1\n[c]\ntype=towpoint\n"
                   "[d]\ntype=airfoil\ntype=engine\n[e]\ntype=engine\nactivateiffail=1\n"), 0);
    EXPECT_EQ(table_->components[0].haulSoundSlot, -1); // no sound slot held
    VehicleComponentIterator it;
    std::vector<int> seen;
    // Positions count from one and include the dormant components: b and e are passed over, which
    // leaves 1, 3 and 4. At the end current is null and position stays at 5, the number of
    // components.
    for (vehComponentFirst(table_, &it); it.current; vehComponentNext(&it))
        seen.push_back(it.position);
    EXPECT_THAT(seen, ElementsAre(1, 3, 4));
    EXPECT_EQ(it.position, 5);
    VehicleComponent* found = nullptr;
    EXPECT_EQ(vehFindComponent(&found, table_, "b"), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->state, VEH_COMP_DORMANT);
    // Names are compared with their case. A name that isn't found still returns 0 and sets the
    // pointer to null, so a caller has to test the pointer; the result tells only of bad
    // arguments.
    EXPECT_EQ(vehFindComponent(&found, table_, "B"), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(vehFindComponent(nullptr, table_, "a"), 1);
    EXPECT_EQ(vehFindComponent(&found, nullptr, "a"), 1);
}

TEST_F(Components, GearKeys)
{
    capture();
    // The gearnum before the type line draws no message, and neither does
    // attachedenginecomponent=e although there is no component e. Of the two gearnum and two
    // drivewheel lines, the later one counts.
    ASSERT_EQ(read("[drive_left]\ntype=gear\n[w]\ngearnum=3\ntype=gear\nsubtype=trackdrive\ngearnum=2\n"
                   "strutshockstrength=40\nstrutshockreturnstrength=10\nstrutshockstrength=50\natspeedkph=36\n"
                   "contactpointtype=metal\nbraketype=center\ndrivewheel=drive\ndrivewheel=nowhere\n"
                   "attachedenginecomponent=e\nwobble=1\n"),
              0);
    EXPECT_THAT(messages(), ElementsAre("Unable to find component called nowhere stated in component w",
                                        "Unidentified variable wobble in component w"));
    const auto* g = static_cast<VehicleGear*>(table_->components[1].detail);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->subtype, 4);
    EXPECT_EQ(g->gearNumber, 2);
    EXPECT_EQ(g->strutShockStrength, 50.0);
    // strutshockstrength also fills a return strength that is still 0, as the fresh record h shows
    // below with 4. Here the return strength was already 10 when the 50 came, so it stays.
    EXPECT_EQ(g->strutShockReturnStrength, 10.0);
    // Kilometres per hour become metres per second: 36 / 3.6 = 10.
    EXPECT_DOUBLE_EQ(g->atSpeedSpeed, 10.0);
    EXPECT_EQ(g->contactPointType, 2);
    EXPECT_EQ(g->brakeType, 3);
    EXPECT_EQ(g->driveWheel, nullptr); // the later line found nothing
    VehicleGear h{};
    vehReadGearKey(&h, "strutshockstrength", "4", table_, "x");
    EXPECT_EQ(h.strutShockReturnStrength, 4.0);
    vehReadGearKey(&h, "drivewheel", "drive", table_, "x");
    // The word drive is enough to find drive_left. The gear then holds a pointer into the table's
    // component array, so it must not be used after the table is freed.
    EXPECT_EQ(h.driveWheel, &table_->components[0]);
    EXPECT_EQ(vehReadGearKey(nullptr, "gearnum", "1", table_, "x"), 1);
    EXPECT_EQ(vehReadGearSubtype(&h, nullptr), 1);
}

TEST_F(Components, InertiaWithoutMassFailsTheFile)
{
    VehicleModelData model{};
    model.physicsVersion = 2;
    capture();
    // One bad component refuses the file as a whole, the valid one before it included. The check
    // depends on the model's physicsVersion: the same text passes below with 0.
    EXPECT_EQ(read("[fine]\nmass=2\ninertiaroll=1\n[bad]\ninertiayaw=3\n", &model), 1);
    EXPECT_THAT(messages(), ElementsAre("Component bad has rotational inertia but no mass!"));
    EXPECT_EQ(table_, nullptr);
    model.physicsVersion = 0;
    EXPECT_EQ(read("[fine]\nmass=2\ninertiaroll=1\n[bad]\ninertiayaw=3\n", &model), 0);
}

TEST_F(Components, NoFileNoSectionNoTable)
{
    // A key outside a section makes no component, and a file that yields none is refused like one
    // that can't be opened.
    EXPECT_EQ(read("mass=2\n"), 1);
    EXPECT_EQ(table_, nullptr);
    EXPECT_EQ(vehReadComponentFile(&table_, "", "vehicles", nullptr, nullptr, 0, nullptr), 1);
    EXPECT_EQ(vehReadComponentFile(&table_, "gone.cmp", "vehicles", nullptr, nullptr, 0, nullptr), 1);
}

TEST_F(Components, SummaryMarksHitMaps)
{
    write("vehicles/de/Tank/tank.cmp", "[b]\ntype=ballast\nhitmapcomponent1=hull\n"
                                       "[e]\ntype=engine\nhitmapcomponent1=engine\nhitmapcomponent_5=turret\n"
                                       "[c]\ntype=crew\nhitmapcomponent_8=gunner\n"
                                       "[d]\ntype=gear\nhitmapcomponent2=turret\nactivateiffail=1\ntotalmass=900\n");
    capture();
    // The path comes from the type's record: tank.veh in folder de/Tank leads to tank.cmp in the
    // same folder.
    vehReadComponentFiles();
    EXPECT_THAT(messages(), ElementsAre()); // the summary logs nothing
    const VehicleType* t = vehtypeGetByIndex(0);
    EXPECT_EQ(t->hitMapUsed[0], 0); // ballast marks none
    EXPECT_EQ(t->hitMapUsed[1], 1);
    // The engine's slot 5 names the turret too, but that slot marks nothing for an engine; the
    // mark is owed to the gear's slot 2.
    EXPECT_EQ(t->hitMapUsed[2], 1); // the dormant gear: the summary reads no dormancy
    EXPECT_EQ(t->hitMapUsed[3], 1); // a crew component with extended slots marks 10
    // The mass goes to the type as a whole, although the key stands in the section of one gear.
    EXPECT_EQ(t->totalMass, 900.0f);
    std::filesystem::remove(root_ / "vehicles/de/Tank/tank.cmp");
    capture();
    vehReadComponentFiles();
    EXPECT_THAT(messages(), ElementsAre("_ReadComponentFiles: Can't open component file: vehicles\\de/Tank\\tank.cmp"));
}

TEST_F(Components, HitMapNamesCompareWhole)
{
    std::vector<VehicleType> types(1);
    std::snprintf(types[0].componentNames[0], 32, "%s", std::string(31, 'a').c_str());
    vehtypeSetTable(std::move(types));
    // A name field has 32 bytes, so 31 letters are the longest name that fits. A key that is one
    // letter longer must not match on its first 31.
    EXPECT_EQ(vehFindHitMapComponent(0, std::string(31, 'a').c_str()), 1);
    EXPECT_EQ(vehFindHitMapComponent(0, (std::string(31, 'a') + "b").c_str()), 0);
    // The type's other name entries are empty, and an empty key must not be taken for one of them.
    EXPECT_EQ(vehFindHitMapComponent(0, ""), 0);
    // Type index 1 is past the end of a table of one type and finds nothing.
    EXPECT_EQ(vehFindHitMapComponent(1, "a"), 0);
}

TEST_F(Components, EngineSlotFiveIsNotMarked)
{
    write("vehicles/de/Tank/tank.cmp", "[e]\ntype=engine\nhitmapcomponent_5=turret\n");
    vehReadComponentFiles();
    EXPECT_EQ(vehtypeGetByIndex(0)->hitMapUsed[2], 0); // only crew components mark past slot 4
}

} // namespace
