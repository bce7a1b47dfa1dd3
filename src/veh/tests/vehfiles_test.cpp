// Per-vehicle text files: hit list, sound, state, loadout and turret files.
#include "veh/vehtype.h"
#include "vehdata_fixture.h"

#include "weap/weap.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Writes small vehicle text files into the test's data folder, runs one reader on them and checks
// what it leaves in a VehicleType. file() stores the text, capture() goes before a read whose log
// lines matter, and messages() then gives those lines. gtest builds the fixture anew for each
// test, so type_ starts fresh there, but a second read inside a test lands on the same record and
// shows what a missing file does to values already held. The last test reads no file and checks
// the codes that state names turn into.
class VehFiles : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        std::snprintf(type_.Id, sizeof type_.Id, "Tank");
        std::snprintf(type_.folder, sizeof type_.folder, "de/Tank");
    }
    void TearDown() override
    {
        // Loadouts writes into weapon records that are reached through pointers and do not belong
        // to type_, so the weapons go here, ahead of the base fixture's own tear-down.
        weapKill();
        VehDataTest::TearDown();
    }
    // The folder must stay the "de/Tank" that the tests pass to the readers, or the file would
    // read as missing. Messages spell the same place with backslashes, as vehicles\de/Tank\t.hit.
    void file(const char* name, const std::string& text) { write(std::string("vehicles/de/Tank/") + name, text); }
    VehicleType type_;
};

TEST_F(VehFiles, HitList)
{
    // Keys count from 1 and arrays from 0, so -hitsound1 fills hitSound[0] and -shraphitsound3
    // fills shrapHitSound[2], blanks around its equals sign included. The comment, the lone "x"
    // and "-lonely" leave neither a component nor a message.
    file("t.hit", "# comment\n-hitsound1=boom\n-hitsound 4\n-shraphitsound3 = ping\n-hitenergymaxvolume=250.5\n"
                  "x\n-hitsound4=none\nturret,80,1.5,2.5,3,9000\nhullonly\n" +
                      std::string(40, 'n') + ",1\n-lonely\n");
    capture();
    vehReadHitListFile(&type_, "de/Tank", "t.hit");
    // The line written "-hitsound 4" is reported as "-hitsound=4", so the message is put together
    // from the split key and value and not from the raw line.
    EXPECT_THAT(messages(), ElementsAre("Invalid line -hitsound=4 in vehicles\\de/Tank\\t.hit",
                                        "Invalid line -hitsound4=none in vehicles\\de/Tank\\t.hit",
                                        HasSubstr("cut to 31 characters in vehicles\\de/Tank\\t.hit")));
    EXPECT_STREQ(type_.hitSound[0], "boom");
    EXPECT_STREQ(type_.shrapHitSound[2], "ping");
    EXPECT_FLOAT_EQ(type_.hitEnergyMaxVolume, 250.5f);
    ASSERT_EQ(type_.componentCount, 3);
    EXPECT_STREQ(type_.componentNames[0], "turret");
    // The armour column is stored as a thousandth of the file's number, 80 becoming 0.08, while
    // 1.5, 2.5, 3 and 9000 after it are kept as written.
    EXPECT_FLOAT_EQ(type_.componentArmour[0], 0.08f);
    EXPECT_FLOAT_EQ(type_.componentValue2[0], 1.5f);
    EXPECT_FLOAT_EQ(type_.componentValue3[0], 2.5f);
    EXPECT_EQ(type_.componentValue4[0], 3);
    EXPECT_FLOAT_EQ(type_.componentThreshold[0], 9000.0f);
    // A name with no columns is still a component, and its numbers stay 0.
    EXPECT_STREQ(type_.componentNames[1], "hullonly");
    EXPECT_EQ(type_.componentArmour[1], 0.0f);
    EXPECT_EQ(type_.componentThreshold[1], 0.0f);
    EXPECT_EQ(std::string(type_.componentNames[2]), std::string(31, 'n'));
}

// Of part0 to part139 the first 128 are kept, so the last entry is part127 and twelve names are
// dropped. The second read uses the same record and finds no file; the count falls back to 0, so
// the components of the earlier file no longer count.
TEST_F(VehFiles, HitListStopsAt128AndMissingFile)
{
    std::string text;
    for (int i = 0; i < 140; ++i)
        text += "part" + std::to_string(i) + ",1\n";
    file("t.hit", text);
    vehReadHitListFile(&type_, "de/Tank", "t.hit");
    EXPECT_EQ(type_.componentCount, 128);
    EXPECT_STREQ(type_.componentNames[127], "part127");
    capture();
    vehReadHitListFile(&type_, "de/Tank", "gone.hit");
    EXPECT_THAT(messages(), ElementsAre("Can't find damage hit list file vehicles\\de/Tank\\gone.hit for vehicle Tank"));
    EXPECT_EQ(type_.componentCount, 0);
}

TEST_F(VehFiles, SoundRanges)
{
    // "newspeedrange=7" opens no range. Had it done so, the ranges below would sit one place
    // further on and index 6 would hold 50 instead of 60.
    std::string text = "engine=e1\nengine4 e4\nstukasiren=siren\nrollsound=roll\nbrakesound=brake\nhastreadsound=1\n"
                       "hasbrakesound=2\nenginespeedstart=99\nnewspeedrange=7\n";
    // Each round opens a range and gives it values made from r, a start of r * 10 and a pitch end
    // of r + 0.5, so a value found later tells which range wrote it. Nine ranges are one more than
    // the table takes, hence the single message.
    for (int r = 0; r < 9; ++r)
        text += "newspeedrange\nenginespeedstart=" + std::to_string(r * 10) + "\nenginepitchend=" + std::to_string(r) + ".5\n";
    file("t.xsound", text);
    capture();
    vehReadSoundFile(&type_, "de/Tank", "t.xsound");
    EXPECT_THAT(messages(), ElementsAre("Too many speed ranges in file vehicles\\de/Tank\\t.xsound"));
    EXPECT_STREQ(type_.engineSound[0], "e1");
    EXPECT_STREQ(type_.engineSound[3], "e4");
    EXPECT_STREQ(type_.sirenSound, "siren");
    EXPECT_STREQ(type_.rollSound, "roll");
    EXPECT_STREQ(type_.brakeSound, "brake");
    EXPECT_EQ(type_.hasTreadSound, 1);
    EXPECT_EQ(type_.hasBrakeSound, 2);
    EXPECT_EQ(type_.engineSpeedStart[0], 0.0f); // the value before the first range is ignored
    EXPECT_EQ(type_.engineSpeedStart[6], 60.0f);
    EXPECT_EQ(type_.engineSpeedStart[7], 80.0f); // the ninth range overwrote the eighth
    EXPECT_EQ(type_.enginePitchEnd[7], 8.5f);
    capture();
    vehReadSoundFile(&type_, "de/Tank", "gone.xsound");
    EXPECT_THAT(messages(), ElementsAre("Can't find Sound file vehicles\\de/Tank\\gone.xsound for vehicle Tank"));
}

TEST_F(VehFiles, StateLinesFillFromIndexOne)
{
    // Entry 0 is preset, so lines fill the table from entry 1, and the index moves on only after a
    // line that is complete. "cut" and "door" therefore both leave it at 3, where "wob" then
    // lands. Twelve lines count, which with the preset makes 13.
    file("t.state", "# states\n"
                    "dofstate 2 gear1 gear 7\n"        // 1
                    "dofstate 3 flaps flap 4 5\n"      // 2
                    "dofstate 1 cut\n"                 // ends before the kind: not advanced
                    "dofstate 1 door bombbaydoor\n"    // no values: not advanced, reused
                    "dofstate=4 wob wobble\n"          // 3, kind 0
                    "smokestate 1 oil emit1 glycolleak 3 4\n" // 4
                    "smokestate 1 ex emit2 exhaust\n"  // 5, value 0
                    "sound 2 eng enginesound\n"        // dropped
                    "sound 2 eng enginesound 3\n"      // 6
                    "sound 2 sir stukasiren\n"         // 7
                    "effect 1 boom crashexplosion\n"   // 8
                    "effect 1 fx crashejectriders\n"   // 9
                    "effect 1 nothing\n"               // no text after the name
                    "visdamage lwingtip n3 obj 0.5 parent wing\n" // 10
                    "visdamage wheel 9\n"              // 11
                    "visdamage wheel8x\n"              // 12
                    "other line\n");
    vehReadStateFile(&type_, "de/Tank", "t.state");
    ASSERT_EQ(type_.stateCount, 13);
    const VehicleStateDef* s = type_.states;
    EXPECT_EQ(s[0].StateType, 6);
    EXPECT_EQ(s[0].StateSubType, 22);
    EXPECT_STREQ(s[0].name, "spawnprotect");
    EXPECT_EQ(s[1].StateSubType, 1);
    // In "dofstate 2 gear1 gear 7" the number before the name becomes crewPosition and the one
    // after the kind becomes number.
    EXPECT_EQ(s[1].number, 7);
    EXPECT_EQ(s[1].crewPosition, 2);
    EXPECT_EQ(s[2].StateSubType, 2);
    EXPECT_EQ(s[2].secondNumber, 5);
    // The unknown kind "wobble" uses up an entry with sub-type 0 although no value follows it,
    // whereas the known kind "bombbaydoor" without a value did not.
    EXPECT_STREQ(s[3].name, "wob");
    EXPECT_EQ(s[3].StateSubType, 0);
    EXPECT_EQ(s[3].crewPosition, 4);
    EXPECT_EQ(s[4].StateSubType, 9);
    EXPECT_EQ(s[4].secondNumber, 4);
    EXPECT_STREQ(s[4].nodeName, "emit1");
    EXPECT_EQ(s[5].StateSubType, 6);
    EXPECT_EQ(s[6].StateSubType, 13);
    EXPECT_EQ(s[6].number, 3);
    EXPECT_EQ(s[7].StateSubType, 16);
    EXPECT_EQ(s[8].StateSubType, 18);
    EXPECT_EQ(s[9].StateSubType, 19);
    EXPECT_EQ(s[10].StateType, 5);
    EXPECT_EQ(s[10].StateSubType, 18);
    EXPECT_STREQ(s[10].partName, "n3");
    EXPECT_STREQ(s[10].nodeName, "obj");
    EXPECT_EQ(s[10].launchSpeed, 0.5);
    // Everything after the 0.5 is kept as one text, the word "parent" included.
    EXPECT_STREQ(s[10].parentName, "parent wing");
    EXPECT_EQ(s[10].number, 0);
    EXPECT_EQ(s[11].StateSubType, 0); // "wheel" then 9
    EXPECT_STREQ(s[11].partName, "9");
    EXPECT_EQ(s[11].number, 1);
    // "wheel8x" is recognised in spite of the trailing x; with a blank, as in "wheel 9", the 9
    // becomes the part name and the sub-type stays 0.
    EXPECT_EQ(s[12].StateSubType, 21);
}

// The preset entry takes one of the 64 places, so 63 of the 70 lines fit: s0 goes to entry 1 and
// s62 to entry 63.
TEST_F(VehFiles, SixtyThreeStateLinesFillTheTable)
{
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += "sound 1 s" + std::to_string(i) + " stukasiren\n";
    file("t.state", text);
    vehReadStateFile(&type_, "de/Tank", "t.state");
    EXPECT_EQ(type_.stateCount, 64);
    EXPECT_STREQ(type_.states[63].name, "s62");
    // Without a file: only the preset entry, the count stays 0.
    VehicleType other;
    capture();
    vehReadStateFile(&other, "de/Tank", "gone.state");
    messages();
    EXPECT_EQ(other.stateCount, 0);
    EXPECT_EQ(other.states[0].StateSubType, 22);
}

TEST_F(VehFiles, Loadouts)
{
    write("vehicles/weapons.txt", "mg34\nKwK40\n");
    // Numbers in the file count from 1, but the message prints indices, so mountnum=2 under
    // loadout=1 is reported as mount 1, loadout 0. Sound lines belong to the type and not to a
    // loadout: sound2 is taken even after the refused loadout=9.
    file("t.loadout", "sound1=shot\nsound9=x\nsound12=y\nmountnum=1\nmountobject=early\n"
                      "loadout=1\nmountnum=2\nmountsound=sound3\nshockdust=7\nmountobject=mnt\nweapon=mg42\n"
                      "weapon=mg34\nweapon=kwk40\nweaponobject=obj\nrecoilnum=2\nrecoiltime=0.25\nshockdust=9\n"
                      "maxoversupply=4\ninfresupply=1.5\nweapon=mg34\nweapon=mg34\nweapon=mg34\n"
                      "loadout=9\nmountnum=1\nmountobject=lost\nsound2=second\n");
    capture();
    vehReadLoadoutFile(&type_, "de/Tank", "t.loadout");
    EXPECT_THAT(messages(), ElementsAre("Unrecognized weapon mg42, in mount 1, loadout 0"));
    const VehicleLoadout& lo = type_.loadouts[0];
    EXPECT_STREQ(type_.loadoutSounds[0], "shot");
    EXPECT_STREQ(type_.loadoutSounds[1], "second");
    EXPECT_STREQ(lo.mountObject[0], "");
    EXPECT_STREQ(lo.mountObject[1], "mnt");
    EXPECT_EQ(lo.mountSound[1], 3);
    ASSERT_NE(lo.mountWeapons[1][0], nullptr);
    // The unknown mg42 gives its slot back, so the known weapons fill slots 0 to 3 as mg34, kwk40,
    // mg34, mg34, and the last mg34 finds no room.
    EXPECT_STREQ(lo.mountWeapons[1][0]->name, "mg34"); // the unknown one stepped back
    EXPECT_STREQ(lo.mountWeapons[1][1]->name, "kwk40");
    EXPECT_STREQ(lo.weaponObject[1][1], "obj");
    EXPECT_EQ(lo.recoilNum[1], 2);
    EXPECT_EQ(lo.recoilTime[1], 0.25f);
    // These settings go into the weapon record behind the mount's pointer, that of the weapon
    // named last, while the recoil values stay with the mount.
    EXPECT_EQ(lo.mountWeapons[1][1]->shockDust, 9u);
    EXPECT_EQ(lo.mountWeapons[1][1]->MaxOverSupply, 4);
    EXPECT_EQ(lo.mountWeapons[1][1]->InfResupply, 1.5f);
    EXPECT_EQ(lo.mountWeapons[1][0]->shockDust, 0u); // shockdust before any weapon changed nothing
    EXPECT_STREQ(lo.mountWeapons[1][3]->name, "mg34"); // a fifth weapon line is ignored
    for (const VehicleLoadout& l : type_.loadouts)
        EXPECT_STRNE(l.mountObject[0], "lost");
    capture();
    vehReadLoadoutFile(&type_, "de/Tank", "gone.loadout");
    EXPECT_THAT(messages(), ElementsAre("Can't find Loadout file vehicles\\de/Tank\\gone.loadout for vehicle Tank"));
}

TEST_F(VehFiles, Turrets)
{
    // multicrewpos lines carry their own position number and work before any position is opened;
    // the third one has no second number and leaves mode 0.
    file("t.turret", "type=360turret\nmulticrewpos 3 5\nmulticrewpos 4 2\nmulticrewpos 5\n"
                     "position=1\ntraverserate=12.5\nchildgunposition=2\nneutral=canopyopen\ntype=bogus\n"
                     "gunsightfile=sight.gs\ngunsightblocked=deployed\ninstsightblocked=bombbayopen\n"
                     "turretgeneral=whirr\n"
                     "position=2\nbombsight = BritMk9a\nbombmount=bay\nmanualbombdoor=1\nneutral=hatchclosed\n"
                     "position=17\ntraverserate=1\nposition 3\ntype gravity\n");
    capture();
    vehReadTurretFile(&type_, "de/Tank", "t.turret");
    EXPECT_THAT(messages(), ElementsAre("Unrecognized turret 0 type \"bogus\""));
    EXPECT_EQ(type_.turretKind[0], 0); // the line before any position was ignored
    EXPECT_EQ(type_.multiCrewMode[2], 1);
    EXPECT_EQ(type_.multiCrewMode[3], 2);
    EXPECT_EQ(type_.multiCrewMode[4], 0);
    EXPECT_EQ(type_.traverseRate[0], 12.5f);
    // childgunposition=2 under position 1 links both ways: position index 0 gets child 1 and index
    // 1 gets parent 0. A position with no child holds -1, since 0 is a real index.
    EXPECT_EQ(type_.childGunPosition[0], 1);
    EXPECT_EQ(type_.parentGunPosition[1], 0);
    EXPECT_EQ(type_.childGunPosition[1], -1);
    EXPECT_EQ(type_.neutralState[0], 1);
    EXPECT_EQ(type_.neutralState[1], 4);
    EXPECT_STREQ(type_.gunsightFile[0], "vehicles\\de/Tank\\sight.gs");
    EXPECT_EQ(type_.gunsightBlocked[0], 5);
    EXPECT_EQ(type_.instSightBlocked[0], 0);
    EXPECT_EQ(type_.turretSounds[0].at("turretgeneral"), "whirr");
    EXPECT_EQ(type_.bombSight, 1);
    EXPECT_EQ(type_.bombSightPosition, 1);
    EXPECT_STREQ(type_.bombMount, "bay");
    EXPECT_EQ(type_.manualBombDoor, 1);
    EXPECT_EQ(type_.positionOrder[0], 1);
    EXPECT_EQ(type_.positionOrder[1], 2);
    // The order number counts position lines. position=17 opens nothing but uses up number 3, so
    // position 3 gets 4.
    EXPECT_EQ(type_.positionOrder[2], 4);
    EXPECT_EQ(type_.turretKind[2], 4);
    capture();
    vehReadTurretFile(&type_, "de/Tank", "gone.turret");
    EXPECT_THAT(messages(), ElementsAre("Can't find turret file vehicles\\de/Tank\\gone.turret for vehicle Tank"));
}

// Unknown, empty and null names share the code 0, which is why instsightblocked=bombbayopen above
// ends as 0.
TEST(VehStateCodes, BlockingStates)
{
    EXPECT_EQ(vehStateNameCode("canopyopen"), 1);
    EXPECT_EQ(vehStateNameCode("bombsightlocked"), 8);
    EXPECT_EQ(vehStateNameCode("bombbayopen"), 0);
    EXPECT_EQ(vehStateNameCode(""), 0);
    EXPECT_EQ(vehStateNameCode(nullptr), 0);
}

} // namespace
