// The vehicle catalogue: merging vehicle files, variants and includes, classification, look-ups,
// localised names, and the paths it refuses.
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "vehdata_fixture.h"

#include "ui/uiloc.h"
#include "weap/weap.h"

#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Adds the vehicle table, weapon tables and localised texts to the data folder's setup. All three
// are global, so weapon tables left by an earlier test are freed before the start and the other
// two are emptied at the end.
class Catalogue : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        weapFreeTables();
    }
    void TearDown() override
    {
        vehtypeSetTable({});
        uiLocClearForTest();
        VehDataTest::TearDown();
    }
    // For tests with a single vehicle. The count check does not stop the test, and entry 0 is
    // dereferenced regardless, so call it only after a read that must have produced an entry.
    const VehicleType& only()
    {
        EXPECT_EQ(vehTypeCount(), 1);
        return *vehtypeGetByIndex(0);
    }
};

TEST_F(Catalogue, MergesVehicleFileVariantAndIncludes)
{
    // The backslashes in the file attribute are accepted and turned round: the folder is expected
    // as "de/Tank".
    write("vehicles/vehicles.xml",
          "<vehicles><vehicle id='Tank' type='ground' icon='cat' description='catalogue' shape='s'"
          " file='de\\Tank\\tank.xml'><include file='own.turret'/></vehicle></vehicles>");
    // Three layers apply in turn: the description goes from "catalogue" to "root" to "variant",
    // while the icon stops at "root" because the variant has none. Variant ids are compared with
    // case, so 'tank' does not apply to 'Tank'. The include without a known kind and the mass file
    // that does not exist must not make the read fail.
    write("vehicles/de/Tank/tank.xml",
          "<vehicle icon='root' description='root' id='Other' loadout='yes' onlineonly='no'>"
          "<include file='t.hit.xml'/><include file='plain.xml'/><include file='t.turret'/>"
          "<include file='t.mass.xml'/><include file='gone.mass.xml'/>"
          "<variant id='tank' description='wrong case'/>"
          "<variant id='Tank' description='variant'><include file='t.loadout'/><masses/></variant>"
          "</vehicle>");
    write("vehicles/de/Tank/t.mass.xml", "<masses><mass name='hull' mass='3'/></masses>");
    ASSERT_EQ(vehReadDefinitions(), 0);
    const VehicleType& t = only();
    EXPECT_STREQ(t.Id, "Tank");                     // id is never replaced
    EXPECT_STREQ(t.icon, "root");                   // vehicle file over catalogue
    EXPECT_STREQ(t.description, "variant");         // variant over vehicle file
    EXPECT_STREQ(t.folder, "de/Tank");
    EXPECT_STREQ(t.hitFile, "t.hit");               // ".xml" cut, ".hit" decides
    EXPECT_STREQ(t.turretFile, "own.turret");       // the first of a kind wins
    EXPECT_STREQ(t.loadoutFile, "t.loadout");       // from the matching variant
    EXPECT_EQ(t.Type, VEH_TYPE_GROUND);
    EXPECT_EQ(t.hasLoadout, 1);
    EXPECT_EQ(t.ZoduveOnly, 0);
    // The mass file's masses replaced its include; the variant's empty masses element adds nothing.
    EXPECT_STREQ(t.massEntries[0].name, "hull");
    EXPECT_EQ(t.massEntries[0].massValue, 3.0);
}

TEST_F(Catalogue, MassIncludesChainsAndLoops)
{
    // Mass files may include others: one.mass.xml leads to two.mass.xml, which holds the wing.
    // loop.mass.xml includes itself; the loop is logged and dropped, and the masses already found
    // are kept.
    write("vehicles/vehicles.xml", "<vehicles><vehicle id='A' type='air' file='a/a.xml'/></vehicles>");
    write("vehicles/a/a.xml", "<vehicle><include file='one.mass.xml'/><include file='loop.mass.xml'/></vehicle>");
    write("vehicles/a/one.mass.xml", "<include file='two.mass.xml'/>");
    write("vehicles/a/two.mass.xml", "<masses><mass name='wing' mass='2' unitinertiaxy='1' unitinertiayx='5'/></masses>");
    write("vehicles/a/loop.mass.xml", "<include file='loop.mass.xml'/>");
    capture();
    ASSERT_EQ(vehReadDefinitions(), 0);
    EXPECT_THAT(messages(), Contains(HasSubstr("Include loop at a/loop.mass.xml dropped")));
    const VehicleType& t = only();
    EXPECT_STREQ(t.massEntries[0].name, "wing");
    EXPECT_EQ(t.massEntries[0].massValue, 2.0);
    // The inertia matrix is symmetric: unitinertiaxy puts 1 in both cells, then unitinertiayx puts
    // 5 in both.
    EXPECT_EQ(t.massEntries[0].unitInertia[0][1], 5.0); // the later of a pair wins, both ways
    EXPECT_EQ(t.massEntries[0].unitInertia[1][0], 5.0);
}

TEST_F(Catalogue, FortyMassesFillThirtyTwo)
{
    std::string masses = "<masses>";
    for (int i = 0; i < 40; ++i)
        masses += "<mass name='m" + std::to_string(i) + "' mass='" + std::to_string(i) + "'/>";
    write("vehicles/vehicles.xml", "<vehicles><vehicle id='A' type='sea'>" + masses + "</masses></vehicle></vehicles>");
    ASSERT_EQ(vehReadDefinitions(), 0);
    const VehicleType& t = only();
    // The last slot holding m31 shows that the first 32 are kept in order and that m32 to m39 are
    // dropped rather than written over earlier ones.
    EXPECT_STREQ(t.massEntries[31].name, "m31");
    EXPECT_EQ(t.massEntries[31].massValue, 31.0);
}

TEST_F(Catalogue, AttributesAndFolders)
{
    // Unexpected values fall to different sides. An unknown type gives 0, an unknown onlineonly
    // such as 'maybe' counts as set, and loadout='TRUE' counts as not set because the upper-case
    // spelling is not recognised. A file attribute without a separator is itself taken as the
    // folder.
    write("vehicles/vehicles.xml",
          "<vehicles><vehicle id='A' type='spaceship' file='plain' onlineonly='maybe' loadout='TRUE'/>"
          "<vehicle id='B' type='person' onlineonly='0' loadoutfilename='' nonloadoutfilename='nl'/>"
          "<vehicle id='C' type='float' loadout='1' onlineonly='false'/></vehicles>");
    ASSERT_EQ(vehReadDefinitions(), 0);
    ASSERT_EQ(vehTypeCount(), 3);
    const VehicleType* a = vehtypeGetByIndex(0);
    EXPECT_EQ(a->Type, 0);
    EXPECT_STREQ(a->folder, "plain");
    EXPECT_EQ(a->ZoduveOnly, 1);
    EXPECT_EQ(a->hasLoadout, 0);
    const VehicleType* b = vehtypeGetByIndex(1);
    EXPECT_EQ(b->Type, VEH_TYPE_PERSON);
    EXPECT_EQ(b->ZoduveOnly, 0);
    EXPECT_STREQ(b->nonloadoutFilename, "nl");
    EXPECT_EQ(vehtypeGetByIndex(2)->hasLoadout, 1);
    // The number is the entry's index in the table, here the third of three.
    EXPECT_EQ(vehtypeGetByIndex(2)->VehicleTypeNum, 2);
    EXPECT_EQ(vehtypeGetByIndex(3), nullptr);
    EXPECT_EQ(vehtypeGetByIndex(-1), nullptr);
}

TEST_F(Catalogue, MissingCatalogueLeavesAnEmptyTable)
{
    // The table is filled beforehand so that a count of 0 proves the failed read emptied it,
    // instead of leaving old entries behind.
    std::vector<VehicleType> old(2);
    vehtypeSetTable(std::move(old));
    EXPECT_EQ(vehReadDefinitions(), -1);
    EXPECT_EQ(vehTypeCount(), 0);
}

TEST_F(Catalogue, LookupsByIdAndSpec)
{
    // One weapon row is enough: country 1, class 1, type 2. The files for the other branches exist
    // but are empty.
    write("th_vuvor/weapon/weapCountry.csv", "section,c\n1,UK_,MORV_ENGLAND,ALLIED,1\n");
    write("th_vuvor/weapon/weapClasses.csv", "section,AC_\n1,fighter\n");
    write("th_vuvor/weapon/UK_AC_weap.csv", "section,fighter\n2,spit,Spitfire,A1,1,1,1\n");
    for (const char* b : {"GV_", "SV_", "IN_"})
        write(std::string("th_vuvor/weapon/UK_") + b + "weap.csv", "");
    for (const char* b : {"AC_", "GV_", "SV_", "IN_"})
        write(std::string("th_vuvor/weapon/UK_") + b + "spawn.csv", "");
    // Must come before vehReadDefinitions, which looks up each vehicle's weapon while reading and
    // logs the ids it cannot find.
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    write("vehicles/vehicles.xml",
          "<vehicles><vehicle id='Ghost' type='air'/><vehicle id='Spit' type='air' description='Spitfire Mk I'"
          " icon='spit_icon'/></vehicles>");
    capture();
    ASSERT_EQ(vehReadDefinitions(), 0);
    EXPECT_THAT(messages(), Contains("weapon ghost not defined li:0"));
    const VehicleType* spit = vehTypeGetById("Spit");
    ASSERT_NE(spit, nullptr);
    // Looking up a vehicle by id respects case, although its id "Spit" was matched to the weapon
    // "spit" when the catalogue was read.
    EXPECT_EQ(vehTypeGetById("spit"), nullptr);
    // The key as one number: type 2 is in the lowest byte, with a 1 in each byte above it. The
    // same key works as a WEAPON_SPEC and as an integer.
    EXPECT_EQ(vehtypeSpec(*spit), 0x01010102u);
    EXPECT_EQ(vehTypeGetBySpec(WEAPON_SPEC{2, 1, 1, 1}), spit);
    EXPECT_EQ(vehTypeGetBySpec(WEAPON_SPEC{2, 1, 1, 2}), nullptr);
    int index = -1;
    EXPECT_EQ(vehTypeGetBySpec(0x01010102u, &index), spit);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(weapFindWeaponByVehicleType(1)->key.wType, 2);
    EXPECT_EQ(vehTypeGetSpecByIndex(0).wClass, 0); // unknown id: the null key
    // An index past the end of the table also gives the null key, so callers get a spec either
    // way.
    EXPECT_EQ(vehTypeGetSpecByIndex(5).wCountry, 0);

    // Localised names: the table's text, else the description or icon.
    uiLocSetForTest("common.vehicles.classes.1", u"Fighters");
    EXPECT_EQ(std::u16string(vehGetLocalizedNameKey(2, spit)), u"Fighters");
    // No text is set for this vehicle yet, so name 3 falls back to the description and name 4 to
    // the icon. Once "vehicles.1.1.1.2" exists it takes over; that key lists the spec's numbers
    // with the type last. An unknown name number or a null vehicle gives an empty string, not
    // null.
    EXPECT_EQ(std::u16string(vehGetLocalizedNameKey(3, spit)), u"Spitfire Mk I");
    EXPECT_EQ(std::u16string(vehGetLocalizedNameKey(4, spit)), u"spit_icon");
    uiLocSetForTest("vehicles.1.1.1.2", u"Spitfire");
    EXPECT_EQ(std::u16string(vehGetLocalizedNameKey(3, spit)), u"Spitfire");
    EXPECT_EQ(std::u16string(vehGetLocalizedNameKey(5, spit)), u"");
    EXPECT_EQ(std::u16string(vehGetLocalizedNameKey(3, nullptr)), u"");
    // The fixture frees the weapon tables only before a test, so they are freed here to keep them
    // from whatever runs next.
    weapFreeTables();
}

// The strings are held as plain pointers and must outlive the test run.
struct PathRow {
    const char* folder;
    const char* file;
    bool ok;
};

class DataPaths : public ::testing::TestWithParam<PathRow> {};

TEST_P(DataPaths, RefusedNotCut)
{
    // Room for 127 characters and the terminator, which is why the 116-character folder just fits:
    // 9 + 116 + 1 + 1 = 127.
    char out[128];
    EXPECT_EQ(vehJoinDataPath(out, GetParam().folder, GetParam().file), GetParam().ok);
    if (!GetParam().ok) {
        // A refused path leaves an empty string, so no shortened path to some other file can be
        // opened by mistake.
        EXPECT_STREQ(out, "");
    }
}

// Both strings stand at namespace scope because the rows below keep only their c_str() pointers.
const std::string k118(118, 'f'); // "vehicles\" + 118 + "\" + "x" = 129 characters
const std::string k116(116, 'f'); // 127 characters

// Accepted are a plain folder, an empty one and the longest that fits. Refused are absolute parts
// with either slash, ".." in the folder or the file, a drive letter, and a result that is too
// long.
INSTANTIATE_TEST_SUITE_P(VehPaths, DataPaths,
                         ::testing::Values(PathRow{"de/Tank", "t.hit", true}, PathRow{"", "t.hit", true},
                                           PathRow{"/etc", "passwd", false}, PathRow{"de", "../../x", false},
                                           PathRow{"de\\..\\..", "x", false}, PathRow{"de", "\\abs", false},
                                           PathRow{"c:", "x", false}, PathRow{k118.c_str(), "x", false},
                                           PathRow{k116.c_str(), "x", true}));

TEST_F(Catalogue, RefusedPathsAreLoggedAsMissing)
{
    write("secret.hit", "armour,1\n");
    write("vehicles/vehicles.xml",
          "<vehicles><vehicle id='A' type='ground' file='..\\escape.xml'><include file='../../secret.hit'/>"
          "</vehicle></vehicles>");
    // This file really exists where the path would lead, so an empty icon shows that it was
    // refused and not merely missing.
    write("escape.xml", "<vehicle icon='escaped'/>");
    capture();
    ASSERT_EQ(vehReadDefinitions(), 0);
    // messages() ends the capture, so its result is kept for both checks below instead of being
    // asked for twice.
    const auto log = messages();
    const VehicleType& t = only();
    EXPECT_STREQ(t.icon, "");
    EXPECT_EQ(t.componentCount, 0);
    EXPECT_THAT(log, Contains(HasSubstr("Refused vehicle data path ../escape.xml")));
    EXPECT_THAT(log, Contains(HasSubstr("Can't find damage hit list file (refused path) for vehicle A")));
}

TEST_F(Catalogue, OverlongTextsAreCutAndLogged)
{
    // 40 characters against a limit of 31: the first 31 are kept and the vehicle stays in the
    // table. The message has two spaces because the vehicle's name in it is still empty when the
    // id itself is cut.
    const std::string id(40, 'i');
    write("vehicles/vehicles.xml", "<vehicles><vehicle id='" + id + "' type='sea'/></vehicles>");
    capture();
    ASSERT_EQ(vehReadDefinitions(), 0);
    EXPECT_THAT(messages(), Contains(HasSubstr("id of vehicle  cut to 31 characters")));
    EXPECT_EQ(std::string(only().Id), id.substr(0, 31));
}

} // namespace

// Each crew position is its own station, and the positions are chosen by station.
TEST(VehicleTypeRecord, EachCrewPositionIsItsOwnStation)
{
    const VehicleType t;
    EXPECT_EQ(t.multiStation, 1);
    // Stations count from 1 and positions from 0, so position 0 has station 1. The -1 in the other
    // two arrays is no valid position: by default nothing is linked and there is no position to
    // leave to.
    for (int p = 0; p < VEH_POSITIONS; ++p) {
        EXPECT_EQ(t.stationNumber[p], p + 1) << p;
        EXPECT_EQ(t.leaveTarget[p], -1) << p;
        EXPECT_EQ(t.linkedPosition[p], -1) << p;
    }
}
