// First-person animation sets: the arms, weapon and clip animation of every weapon and weapon
// state, three extra names per weapon and the paratroopers' torso textures. Constant data,
// filled at the trooper start-up.
#include "character/fpanimsets.h"

#include "character/fpsdata.h"
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "character/tsltps.h"

#include <string>

namespace {

// The masks hold one bit per state number: fpFillAnimationSets gives state s a name when bit s is
// set. For row 1, arms 0x4013faf sets bits 0-3, 5, 7-13, 16 and 26, so recycle (4) and raise (6)
// get no arms name, while weapon 0x000000f names just the reload and the three fire states after
// it (0-3).
struct AnimRow {
    int id;
    const char* folder;  // below "FPS\"
    uint32_t arms, weapon;  // states filled, one bit each
};

// Each row is written to the slots of its id, so the order of rows is free (36 stands before 33),
// but an id listed twice would blend both rows. Ids 14 and 32 have no row and keep empty names.
// Rows may share a folder: 12, 15, 16 and 20 use "stigr" and get the same rule-made name for any
// state they have in common.
const AnimRow kRows[] = {
    {1, "thompson", 0x4013fafu, 0x000000fu},
    {2, "mp40", 0x4013fafu, 0x000000fu},
    {3, "mas", 0x4013fafu, 0x000000fu},
    {4, "satchel", 0x0013da3u, 0x0000000u},
    {5, "kar98k", 0x0013fbfu, 0x0000011u},
    {6, "enfield", 0x0013fbfu, 0x0000011u},
    {7, "lebel", 0x0013fbfu, 0x000001fu},
    {8, "m1935a", 0x001ffafu, 0x000800fu},
    {9, "luger", 0x001ffafu, 0x000800fu},
    {10, "mills36mk1", 0x0097fa3u, 0x0000002u},
    {11, "frenchgrenade", 0x0097fa3u, 0x0000002u},
    {12, "stigr", 0x0097fa3u, 0x0000000u},
    {13, "enfmk2", 0x007ffafu, 0x006800fu},
    {15, "stigr", 0x001bda7u, 0x0000000u},
    {16, "stigr", 0x001bda7u, 0x0000000u},
    {17, "bren", 0x1f13fafu, 0x1f0000fu},
    {18, "mg34", 0x1f13fafu, 0x1f0000fu},
    {19, "fm29", 0x1f13fafu, 0x1f0000fu},
    {20, "stigr", 0x0097fa3u, 0x0000000u},
    {21, "mills36mk1", 0x0097fa3u, 0x0000000u},
    {22, "mills36mk1", 0x0097fa3u, 0x0000002u},
    {23, "supbox", 0x0013da3u, 0x0000000u},
    {24, "mas36", 0x0013fbfu, 0x0000011u},
    {25, "mas40", 0x0013fafu, 0x000000fu},
    {26, "kar98k", 0x1e13fbfu, 0x1600011u},
    {27, "lebel", 0x1e73fbfu, 0x1660011u},
    {28, "enfield", 0x1f13fbfu, 0x1600011u},
    {29, "boysmk1", 0x1f13fb0u, 0x1f00010u},
    {30, "pzb39", 0x1f13fb0u, 0x1f00010u},
    {31, "satchel", 0x0013da3u, 0x0000000u},
    {36, "satchel", 0x0013da3u, 0x0000000u},
    {33, "enfield", 0x0013fbfu, 0x0000011u},
    {34, "lebel", 0x0073fbfu, 0x0060011u},
    {35, "kar98k", 0x0013fbfu, 0x0000011u},
    {37, "ltmortar_uk", 0x0f17fa0u, 0x0800000u},
    {38, "ltmortar_fr", 0x0f17fa0u, 0x0800000u},
    {39, "ltmortar_de", 0x0f17fa0u, 0x0800000u},
    {40, "shovel", 0x0013da3u, 0x0000000u},
    {41, "garand", 0x0013fafu, 0x002000fu},
    {42, "bar", 0x1f13fafu, 0x1f0000fu},
    {43, "colt", 0x001ffafu, 0x000800fu},
    {44, "springfield", 0x0073fbfu, 0x0060011u},
    {45, "gewehr", 0x0013fafu, 0x000000fu},
    {46, "gewehr41", 0x0013fafu, 0x000000fu},
    {47, "thompson", 0x4013fafu, 0x000000fu},
    {48, "mills36mk1", 0x0097fa3u, 0x0000002u},
    {49, "m9bazooka", 0x0013fafu, 0x0000000u},
    {50, "panzerschreck", 0x0013fafu, 0x0000000u},
    {51, "springfield", 0x0013fbfu, 0x0000011u},
    {52, "m8smoke", 0x0097fa3u, 0x0000002u},
    {53, "piat", 0x0017fafu, 0x000000fu},
    {54, "stenmk2", 0x4013fafu, 0x000000fu},
    {55, "m3a1", 0x4013fafu, 0x000000fu},
    {56, "mp34", 0x4013fafu, 0x000000fu},
    {57, "fg42g", 0x1f13fafu, 0x1f0000fu},
    {58, "carcano", 0x0013fbfu, 0x000001fu},
    {59, "beretta38", 0x4013fafu, 0x000000fu},
    {60, "stg44", 0x4013fafu, 0x000000fu},
    {61, "m1a1carbine", 0x0013fbfu, 0x000001fu},
    {62, "m1carbine", 0x0013fbfu, 0x000001fu},
    {63, "m1919", 0x1f13fafu, 0x1f0000fu},
    {64, "mg42", 0x1f13fafu, 0x1f0000fu},
};

// Indexed by state number, so the order must follow the weapon state enum; a word out of place
// would put the wrong name into every rule-made slot of that state. With fewer words than states
// the last pointers would be null, and building a string from one is undefined.
constexpr const char* kStateWords[NUM_WEAP_STATES] = {
    "reload", "stand_fire", "crouch_fire", "aim_fire", "recycle", "lower", "raise", "idle", "kneel",
    "aim", "trot", "creep", "crawl", "sprint", "prone", "prone_fire", "sit", "reload2", "reload3",
    "throw", "deployed", "deploying", "undeploying", "deployed_fire", "deployed_reload", "deployed_kneel", "aim_smg"};

// Rows whose names are known exactly; the others follow one rule of ours (below).
struct Named {
    int id;
    bool arms;  // else the weapon table
    // States that share the name. The numbers live in a hidden array that lasts as long as the
    // static kNamed; a Named built in a function and copied out would be left pointing at a dead
    // one.
    std::initializer_list<int> states;
    const char* name;
};
// Written over the rule's names, whatever the masks in kRows say. As the tables stand, each state
// listed here also has its bit there, so these rows replace names and add none. A weapon may be
// named in part: the arms of 18 have no crawl (12) here and get it from kMp40Crawlers.
const Named kNamed[] = {
    {1, true, {0}, "FPS\\thompson\\animations\\reload\\armsmesh-britinf-reload(65)"},
    {1, true, {1}, "FPS\\thompson\\animations\\fire\\armsmesh-thomp-fire(3)"},
    {1, true, {2}, "FPS\\thompson\\animations\\fire\\crouch-thompson-fire(5)"},
    {1, true, {3}, "FPS\\thompson\\animations\\fire\\aim-thompson-fire(3)"},
    {1, true, {5, 16}, "FPS\\thompson\\animations\\thompson-lowered(1)"},
    {1, true, {7, 10}, "FPS\\thompson\\animations\\thomp-stand(1)"},
    {1, true, {8, 11}, "FPS\\thompson\\animations\\creep-thompson(1)"},
    {1, true, {9, 26}, "FPS\\thompson\\animations\\thomp-stand-aim(1)"},
    {1, true, {12}, "FPS\\thompson\\animations\\crawl-thompson(30)"},
    {1, true, {13}, "FPS\\thompson\\animations\\sprint-thompson(15)"},
    {1, false, {0}, "FPS\\thompson\\animations\\reload\\thompson-reload(65)"},
    {1, false, {1, 2, 3}, "FPS\\thompson\\animations\\fire\\thompson-fire(3)"},
    {18, true, {0, 24}, "FPS\\mg34\\animations\\reload\\armsmesh-reload(65)"},
    {18, true, {1, 2, 3}, "FPS\\mg34\\animations\\fire\\armsmesh-mg34-fire(3)"},
    {18, true, {5, 16}, "FPS\\mg34\\animations\\mg34_armmesh_lowered(1)"},
    {18, true, {7, 8, 9, 10, 11}, "FPS\\mg34\\animations\\neutral"},
    {18, true, {13}, "FPS\\mg34\\animations\\mg34_armmesh_sprint(15)"},
    {18, true, {20}, "FPS\\mg34\\animations\\deployed"},
    {18, true, {21}, "FPS\\mg34\\animations\\deploy\\armsmesh-deploy"},
    {18, true, {22}, "FPS\\mg34\\animations\\deploy\\armsmesh-undeploy"},
    {18, true, {23}, "FPS\\mg34\\animations\\fire\\armsmesh-mg34-firedeployed(3)"},
    {18, false, {0}, "FPS\\mg34\\animations\\reload\\gunmesh-reload(65)"},
    {18, false, {1, 2, 3}, "FPS\\mg34\\animations\\fire\\fire(3)"},
    {18, false, {20}, "FPS\\mg34\\animations\\gunmesh-deployed"},
    {18, false, {21}, "FPS\\mg34\\animations\\deploy\\gunmesh-deploy"},
    {18, false, {22}, "FPS\\mg34\\animations\\deploy\\gunmesh-undeploy"},
    {18, false, {23}, "FPS\\mg34\\animations\\fire\\gunmesh-mg34-fire-deployed"},
    {18, false, {24}, "FPS\\mg34\\animations\\reload\\gunmesh-reload-deployed"},
    {10, true, {0, 5, 16}, "FPS\\mills36mk1\\animations\\mills36mk1-lowered(1)"},
    {10, true, {1}, "FPS\\mills36mk1\\animations\\fire\\charge-arms-mills36mk1(45)"},
    {10, true, {7, 8, 9, 10, 11, 14}, "FPS\\mills36mk1\\animations\\mills36mk1-stand(1)"},
    {10, true, {12}, "FPS\\mills36mk1\\animations\\crawl-mills36mk1(30)"},
    {10, true, {13}, "FPS\\mills36mk1\\animations\\sprint-mills36mk1(15)"},
    {10, true, {19}, "FPS\\mills36mk1\\animations\\fire\\fire-arms-mills36mk1(20)"},
    {10, false, {1}, "FPS\\mills36mk1\\animations\\fire\\charge-mills36mk1(45)"},
    {15, true, {1}, "FPS\\knives\\animations\\attack1(30)"},
    {15, true, {2}, "FPS\\knives\\animations\\attack2(30)"},
    {15, true, {15}, "FPS\\knives\\animations\\attack3(30)"},
    {15, true, {7, 8, 10, 11}, "FPS\\knives\\animations\\knife-default(1)"},
    {15, true, {0, 5, 16}, "FPS\\stigr\\animations\\stigr-lowered(1)"},
    {15, true, {12}, "FPS\\stigr\\animations\\crawl-stigr(30)"},
    {15, true, {13}, "FPS\\stigr\\animations\\sprint-stigr(15)"},
    {37, true, {5}, "FPS\\ltmortar_uk\\animations\\armsLowered"},
    {37, true, {7, 8, 9, 10, 11}, "FPS\\ltmortar_uk\\animations\\armsNeutral"},
    {37, true, {12}, "FPS\\ltmortar_uk\\animations\\armsCrawl"},
    {37, true, {13}, "FPS\\ltmortar_uk\\animations\\armsSprint"},
    {37, true, {14}, "FPS\\ltmortar_uk\\animations\\armsProne"},
    {37, true, {16}, "FPS\\ltmortar_uk\\animations\\armsSit"},
    {37, true, {20}, "FPS\\ltmortar_uk\\animations\\armsDeployed"},
    {37, true, {21}, "FPS\\ltmortar_uk\\animations\\armsDeploy"},
    {37, true, {22}, "FPS\\ltmortar_uk\\animations\\armsUndeploy"},
    {37, true, {23}, "FPS\\ltmortar_uk\\animations\\fire\\armsFire"},
    {37, false, {23}, "FPS\\ltmortar_uk\\animations\\fire\\weapFire"},
};
// Weapons whose arms crawl with the mp40 animation. All of them have the crawl bit in kRows, so
// this replaces a rule-made name. Weapon 57 has the same masks but isn't listed and keeps
// "arms-crawl" from its own folder.
constexpr int kMp40Crawlers[] = {17, 18, 19, 42, 63, 64};
constexpr char kMp40Crawl[] = "FPS\\mp40\\animations\\crawl-mp40(30)";

// Indexed by weapon id, then state; an empty string means no animation. The ids of kRows run up to
// 64, so NUM_WEAPONS must be at least 65. The getters hand out references into these arrays: they
// stay valid, but their text changes on a reset or refill.
std::string g_arms[NUM_WEAPONS][NUM_WEAP_STATES], g_weapon[NUM_WEAPONS][NUM_WEAP_STATES],
    g_clip[NUM_WEAPONS][NUM_WEAP_STATES];
std::string g_extra[NUM_WEAPONS][FP_EXTRA_ANIMATIONS];
// Indexed [which][type], the reverse of fpTorsoTexture's argument order.
std::string g_torso[2][NUM_INFANTRY_TYPES];

// Bounds-checked lookup behind the three per-state getters. An id or state out of range gives the
// same result as a slot without a name, so callers need only test for empty.
const std::string& entry(const std::string (&table)[NUM_WEAPONS][NUM_WEAP_STATES], int id, int state)
{
    // Static because the function returns a reference; a local string would be gone by the time
    // the caller read it.
    static const std::string none;
    return id >= 0 && id < NUM_WEAPONS && state >= 0 && state < NUM_WEAP_STATES ? table[id][state] : none;
}

} // namespace

// Empties the names per weapon. The fill writes only slots that have a name, so without this a
// slot dropped from the tables would keep its old text. The torso textures are left alone;
// fpSetTorsoTextures clears those itself.
void fpResetAnimationSets()
{
    for (int id = 0; id < NUM_WEAPONS; ++id) {
        for (int s = 0; s < NUM_WEAP_STATES; ++s)
            g_arms[id][s].clear(), g_weapon[id][s].clear(), g_clip[id][s].clear();
        for (std::string& e : g_extra[id])
            e.clear();
    }
}

// Fills in passes, each overwriting the one before: rule-made names, then the known names, then
// the shared crawl. Swapping them would let a rule-made name hide a known one.
void fpFillAnimationSets()
{
    // Our rule for the slots whose names are not known: the weapon's first folder, the state's word.
    for (const AnimRow& r : kRows)
        for (int s = 0; s < NUM_WEAP_STATES; ++s) {
            // For weapon 6 and state 4 this gives "FPS\enfield\animations\arms-recycle", and
            // "weap-recycle" for the weapon, since bit 4 is set in both 0x0013fbf and 0x0000011.
            const std::string base = std::string("FPS\\") + r.folder + "\\animations\\";
            // The shift works for state numbers up to 31; a longer state list needs wider masks.
            if (r.arms & (1u << s))
                g_arms[r.id][s] = base + "arms-" + kStateWords[s];
            if (r.weapon & (1u << s))
                g_weapon[r.id][s] = base + "weap-" + kStateWords[s];
        }
    // The conditional picks the table itself, not a copy, so the assignment lands in g_arms or
    // g_weapon. One row can fill several states: the "neutral" row of weapon 18 fills 7 to 11.
    for (const Named& n : kNamed)
        for (int s : n.states)
            (n.arms ? g_arms : g_weapon)[n.id][s] = n.name;
    // Has to follow the rule pass, which has just given these weapons "arms-crawl".
    for (int id : kMp40Crawlers)
        g_arms[id][CRAWL] = kMp40Crawl;
    // The only names in the clip table; every other weapon and state reads as empty. Other rows
    // using the "lebel" folder (27 and 34) get no clip names from this.
    g_clip[LEBEL][RELOAD] = "FPS\\lebel\\animations\\reload\\lebel-clip-reload(75)";
    g_clip[LEBEL][RECYCLE] = "FPS\\lebel\\animations\\recycle\\lebel-clip-recycle(60)";
    // The extra names are sparse: a slot not set in these lines stays empty after the reset.
    g_extra[LEBEL][FP_EXTRA_GUN_BONE] = "FPS\\lebel\\gunbone-lebel";
    g_extra[SATCHEL_AX][FP_EXTRA_GUN_BONE] = "FPS\\satchel\\gunbone-satchel(1)";
    g_extra[LUGER][FP_EXTRA_EMPTY_POSE] = "FPS\\luger\\animations\\fire\\luger-empty(1)";
    g_extra[M1GARAND][FP_EXTRA_EMPTY_POSE] = "FPS\\garand\\animations\\weap_garand_empty(1)";
    g_extra[COLT1911][FP_EXTRA_EMPTY_POSE] = "FPS\\colt\\animations\\fire\\weap_colt_empty(1)";
    g_extra[LEBEL][FP_EXTRA_CLIP_GUN_BONE] = "FPS\\lebel\\lebel-gunbone-5roundstripperclip";
}

// Clears both forms for every type first, so it can run again on its own and a type without a pack
// reads as empty.
void fpSetTorsoTextures()
{
    for (auto& table : g_torso)
        for (std::string& name : table)
            name.clear();
    // The type is used as an index without a check, so NUM_INFANTRY_TYPES must be greater than 20,
    // the largest one here.
    const struct {
        int type;
        const char *first, *second;
    } kPacks[] = {{6, "british_torso", "brit_torso_para"},
                  {7, "german_torso", "germ_torso_para"},
                  {8, "french_torso", "french_torso_para"},
                  {20, "american_torso", "american_torso_para"}};
    for (const auto& p : kPacks) {
        g_torso[0][p.type] = p.first;
        g_torso[1][p.type] = p.second;
    }
}

const std::string& fpArmsAnimation(int id, int state) { return entry(g_arms, id, state); }
const std::string& fpWeaponAnimation(int id, int state) { return entry(g_weapon, id, state); }
const std::string& fpClipAnimation(int id, int state) { return entry(g_clip, id, state); }

// As with the state getters, an id or slot out of range gives an empty name, so
// FP_EXTRA_ANIMATIONS, the count, is not a valid slot.
const std::string& fpExtraAnimation(int id, int which)
{
    static const std::string none;
    return id >= 0 && id < NUM_WEAPONS && which >= 0 && which < FP_EXTRA_ANIMATIONS ? g_extra[id][which] : none;
}

const std::string& fpTorsoTexture(int type, int which)
{
    static const std::string none;
    return type >= 0 && type < NUM_INFANTRY_TYPES && which >= 0 && which < 2 ? g_torso[which][type] : none;
}

// Start-up sequence in which each step builds on earlier ones: defaults first, then the data file
// over them, then what is computed from the result.
void fpLoadFPSAnimationSets()
{
    // Before fpLoadFPSData, because that hands the weapon files to fpLoadWeaponFile; a later reset
    // would undo what they set.
    for (int id = 0; id < NUM_WEAPONS; ++id)
        fpResetWeaponData(fpWeaponData(id));
    fpResetAnimationSets();
    fpFillAnimationSets();
    // Puts the defaults in place for keys the data file leaves out, or for all of them if it can't
    // be opened.
    fpResetTuning();
    fpLoadFPSData();
    // Reads values 103, 106 and 107, so it has to wait until the file has had its chance to set
    // them.
    fpComputeDerivedTuning();
    fpSetTorsoTextures();
    fpApplySightRangeDefaults();
    fpLoadVisLoadouts();
}
