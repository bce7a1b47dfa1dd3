/*
 * Builds and serves the tables behind third-person soldiers: model file names, weapon mounts,
 * animation blends and the mappings from weapon kinds to classes. They share one tslTPSData.
 * tslLoadBlendSets fills the names, takes the bone count from the skeleton, caches the model files
 * and then probes for blends by composed file name. tslFindBlendSet later looks them up through
 * tslBlendKey, so loading and finding must number postures, movements, weapons and points alike.
 * tslFreeBlendSets releases the blends and the faces model but keeps the names.
 */
#include "character/tsltps.h"
#include "fps/fpsfx.h"

#include "character/fptpsdata.h"
#include "character/fpweapon.h"
#include "character/tslanim.h"
#include "app/pi.h"
#include "hud/ldscr.h"
#include "skeletal/tsn.h"
#include "character/tsl_local.h"
#include "core/str.h"
#include "sound/sndslot.h"
#include "world/ob.h"

#include <cstdio>

tslModel* tslLoadModelEx(const char* path, tslModel* parent, tslModel** out, int instantiate, int index,
                         int textureFlag)
{
    tslModel* m = tslLoadModel(path, parent, nullptr, instantiate, index, textureFlag);
    // Kept in the parent's list so it is updated and released with it; placed at the root.
    if (m && parent && tslAttachModelByIndex(m, 0, parent, 0))
        parent->attachments.push_back(m);
    // Written on failure too, so the caller's pointer becomes null instead of keeping an old
    // value.
    if (out)
        *out = m;
    return m;
}

// ---------------------------------------------------------------- tables

tslTPSData& tslTPSGetData()
{
    // Constructed on the first call and shared by every caller, so a reference taken from here
    // stays valid while the program runs.
    static tslTPSData data;
    return data;
}

namespace {

// The order of these word tables is data: a word's position is its number in the blend key, and
// the word itself is part of the file name. Inserting one in the middle would shift the numbers of
// those after it.
constexpr const char* kPoseWords[] = {"stand", "crouch", "prone", "sit", "swim"};
constexpr const char* kMoveWords[] = {"still", "idle", "walk", "forward", "sprint", "backward", "deployed",
                                      "leanleft", "leanright", "emote", "turn", "fall", "strafeleft", "straferight"};
// This order also indexes kMounts and the cases of fpTPSGetWeaponClass, so the three must change
// together. The last word names blends that serve as the fallback for a weapon type without its
// own.
constexpr const char* kWeaponTypeWords[] = {"rifle", "smg", "pistol", "grenade", "empty", "satchel", "binocs", "knife",
                                            "lmg", "atr", "map", "ltmortar", "build", "rocket", "any"};
constexpr const char* kPointWords[] = {"relax", "ready", "aim", "reload", "action1", "action2", "attack1",
                                       "attack2", "stow", "toprone", "tocrouch", "tostand", "motion", "para"};
// Entries 6 to 9 share one word, so four different emote numbers lead to the same name.
constexpr const char* kEmoteWords[] = {"double", "getdown", "halt",   "moveout", "ammo",  "jump",  "salute",
                                       "salute", "salute",  "salute", "gesture", "cheer", "laugh", "attention"};
constexpr char kSkeletonPath[] = "TPS\\Inf_BaseSkeleton";
// Rows follow kPoseWords. Names not given are null, and the fourth row, sit, has none at all.
constexpr const char* kTwitchNames[5][5] = {
    {"TPS\\mixins\\twitches\\stand\\twitchstand1.txt", "TPS\\mixins\\twitches\\stand\\twitchstand2.txt",
     "TPS\\mixins\\twitches\\stand\\twitchstand3.txt"},
    {"TPS\\mixins\\twitches\\kneel\\twitchkneel1.txt"},
    {"TPS\\mixins\\twitches\\prone\\twitchprone1.txt", "TPS\\mixins\\twitches\\prone\\twitchprone2.txt",
     "TPS\\mixins\\twitches\\prone\\twitchprone3.txt"},
    {},
    {"TPS\\mixins\\twitches\\swim\\twitchswim1.txt"},
};
// Must match the names filled in above: a higher count would pass a null name to the loader, a
// lower one would leave twitches out.
constexpr int kTwitchCounts[5] = {3, 1, 3, 0, 1};
constexpr char kParaDeath[] = "TPS\\mixins\\deaths\\death_para.txt";

template <size_t N> const char* word(const char* const (&words)[N], int i)
{
    // N comes from the array itself, so the bound follows when a table grows. A number outside the
    // table gives null, which callers of the word functions have to expect.
    return i >= 0 && size_t(i) < N ? words[i] : nullptr;
}

// Bits for the largest value.
int bitsFor(int largest)
{
    // Counts up until the power of two exceeds the value: 13 needs 4 bits because 8 still fits
    // under it and 16 does not, and 64 needs 7.
    int bits = 0;
    while ((1 << bits) <= largest)
        ++bits;
    return bits;
}

// Declared ahead because tslLoadBlendSets calls them, while their definitions sit further down
// beside the name tables.
void cacheTrooperModels();
void forgetModelNames();

// The model loader stops the program on a file it cannot read: only a file that reads with models
// goes to it. The instance when asked for one.
tslModel* loadPresentModel(const std::string& path, int instantiate)
{
    // The name arrays hold five slots, and unused ones are empty strings; this lets the caching
    // loops run over whole arrays without asking the file layer for them.
    if (path.empty())
        return nullptr;
    tsnFileRoot* root = getFileInfo(path.c_str(), 1, nullptr, 1);
    return root && root->ModelCount > 0 ? tslLoadModel(path.c_str(), nullptr, nullptr, instantiate, -1, 0) : nullptr;
}

// Probes one table of blends: every posture, movement, weapon word and point, point innermost.
void probe(int boneCount, int weapons, bool specific)
{
    // The general pass tries 5 x 14 x 15 x 14 = 14700 names and the weapon pass, with 65 ids,
    // 63700. For the general pass weapons must not exceed the 15 entries of kWeaponTypeWords.
    tslTPSData& d = tslTPSGetData();
    char name[256];
    for (int p = 0; p < 5; ++p)
        for (int m = 0; m < 14; ++m)
            for (int w = 0; w < weapons; ++w) {
                // In the weapon pass w is a weapon id, in the general pass a weapon type; the last
                // key field keeps the two numberings apart.
                const char* weaponWord = specific ? fpWeaponShortName(w) : kWeaponTypeWords[w];
                for (int pt = 0; pt < 14; ++pt) {
                    // Posture 0, movement 1, type 0 and point 2 give
                    // TPS\blends\stand_idle_rifle_aim.txt.
                    snprintf(name, sizeof name, "TPS\\blends\\%s_%s_%s_%s.txt", kPoseWords[p], kMoveWords[m],
                             weaponWord, kPointWords[pt]);
                    // A combination without a blend gets no entry, which is how tslFindBlendSet
                    // knows to fall back.
                    if (tslAnimationBlend* b = tslLoadBlend(name, boneCount, 1))
                        d.blends[tslBlendKey(p, m, w, pt, specific ? 1 : 0)] = b;
                }
            }
}

} // namespace

const char* tslPoseWord(int pose) { return word(kPoseWords, pose); }
const char* tslMoveWord(int move) { return word(kMoveWords, move); }
const char* tslWeaponTypeWord(int type) { return word(kWeaponTypeWords, type); }
const char* tslPointWord(int point) { return word(kPointWords, point); }
const char* fpTPSEmoteWord(int emote) { return word(kEmoteWords, emote); }

// Lengths in seconds of the full-body emotes: the four salutes, then gesture, cheer, laugh and
// attention. No data file carries them, so each takes the 4 s the last one defaults to: long
// enough for the whole gesture to be seen, short enough not to leave the soldier stuck.
namespace {
constexpr float kFullBodyEmoteLength[8] = {4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f};
}

float fpTPSFullBodyEmoteLength(int entry)
{
    // An entry out of range takes the length of the last one rather than reading past the table.
    return kFullBodyEmoteLength[entry >= 0 && entry < 8 ? entry : 7];
}

uint32_t tslBlendKey(int pose, int move, int weapon, int point, int specific)
{
    // From the lowest bit: 4 bits of point, 7 of weapon, 4 of movement, 3 of posture, then the
    // specific flag at bit 18. Posture 1, movement 2, weapon 8, point 2 without the flag give 2 +
    // 128 + 4096 + 32768 = 36994. Values are masked, so one too large for its field, such as point
    // 16, silently lands on another key.
    return (uint32_t(point) & 0xF) | (uint32_t(weapon) & 0x7F) << 4 | (uint32_t(move) & 0xF) << 11 |
           (uint32_t(pose) & 0x7) << 15 | (specific ? 1u : 0u) << 18;
}

// Returns 1 even when the skeleton is missing, so the result does not tell whether blends were
// loaded.
int tslLoadBlendSets()
{
    // Has to come first: the paths used below, from the default blends to the faces model, are
    // filled in there.
    tslLoadTrooperModels();
    ldscrUpdate();
    // 4 + 7 + 4 + 3 + 2 = 20, and the sum is just logged. tslBlendKey has fixed widths of its own,
    // so a table that outgrows its field needs a change there.
    const int bits = bitsFor(13) + bitsFor(64) + bitsFor(13) + bitsFor(4) + 2;
    tslLog("Blend type bits used = %d", bits);
    ldscrUpdate();
    // Blends bind to the skeleton's bones: without it there is nothing to bind them to.
    tslModel* skeleton = loadPresentModel(kSkeletonPath, 1);
    if (!skeleton) {
        // No soldier model can be built without it: soldiers go without models rather than stop
        // the program on the first missing mesh.
        tslLog("tslLoadBlendSets: no skeleton %s; no blends loaded", kSkeletonPath);
        // Mount names and default blend names survive this; the model paths are what gets emptied.
        forgetModelNames();
        return 1;
    }
    // Only its bone count binds the blends. Released before the repaints below: a window closed
    // at one of them ends the program from there, and the instance must not go with the stack.
    const int bones = int(tslGetModelBoneCount(skeleton));
    tslReleaseModel(skeleton);
    cacheTrooperModels();
    // 15 is the number of weapon type words; the 65 below covers weapon ids 0 to 64, the last row
    // of kWeaponModels.
    probe(bones, 15, false);
    ldscrUpdate();
    probe(bones, 65, true);
    ldscrUpdate();
    tslTPSData& d = tslTPSGetData();
    d.paraDeath = tslLoadBlend(kParaDeath, bones, 0);
    for (int p = 0; p < 5; ++p) {
        d.twitchCount[p] = kTwitchCounts[p];
        for (int i = 0; i < kTwitchCounts[p]; ++i) {
            d.twitches[p][i] = tslLoadBlend(kTwitchNames[p][i], bones, 0);
            // Twitches are treated as required, unlike the probed blends, which may simply be
            // absent.
            if (!d.twitches[p][i]) {
                tslLog("ERROR loading blend %s", kTwitchNames[p][i]);
                piAbort("tslLoadBlendSets", 0, "ERROR loading blend");
            }
        }
    }
    // The base pose every soldier starts in, and the pose of the interface's soldier.
    d.interfacePose = tslLoadBlend(d.defaultBlends[0].c_str(), bones, 0);
    // Entry 0 is the interface pose and entry 1 the base pose, the order in which fillModelNames
    // writes them.
    d.basePose = tslLoadBlend(d.defaultBlends[1].c_str(), bones, 0);
    ldscrUpdate();
    // Unlike the skeleton this instance is kept, until tslFreeBlendSets releases it. It stays null
    // when the file holds no models.
    d.faces = loadPresentModel(d.facesPath, 1);
    ldscrUpdate();
    return 1;
}

void tslFreeBlendSets()
{
    tslTPSData& d = tslTPSGetData();
    for (auto& [key, blend] : d.blends)
        tslReleaseBlendedAnimation(blend);
    // The released pointers must not stay findable, so the map is emptied straight after the loop.
    d.blends.clear();
    for (tslAnimationBlend* b : {d.paraDeath, d.basePose, d.interfacePose})
        tslReleaseBlendedAnimation(b);
    // The loop above worked on copies of the pointers, so the members are cleared here. The twitch
    // loop below takes references and can clear them in place.
    d.basePose = d.interfacePose = d.paraDeath = nullptr;
    tslReleaseModel(d.faces);
    d.faces = nullptr;
    for (auto& pose : d.twitches)
        for (tslAnimationBlend*& b : pose) {
            tslReleaseBlendedAnimation(b);
            b = nullptr;
        }
    // With the counts at zero, code that goes by them finds no twitch instead of a null pointer.
    for (int32_t& n : d.twitchCount)
        n = 0;
}

namespace {

// One soldier body: type is its key in bodyPaths, and levels is the number of detail files, at
// most 5 because that is the size of the name array.
struct BodyRow {
    int type;
    const char *folder, *prefix;
    int levels;
};
// Type numbers have gaps, so they are map keys and not positions. Two types may share a folder and
// differ by prefix, as 6 and 9 do. A row with 4 levels leaves its fifth name empty.
constexpr BodyRow kBodies[] = {
    {0, "british_inf", "inf_uk", 5},     {1, "german_inf", "inf_de", 5},        {2, "french_inf", "inf_fr", 5},
    {6, "para_brit", "para_uk_chute", 5}, {7, "para_germ", "para_de_chute", 5}, {8, "para_french", "para_fr_chute", 5},
    {9, "para_brit", "para_uk", 5},       {10, "para_germ", "para_de", 5},      {11, "para_french", "para_fr", 5},
    {18, "american_inf", "inf_us", 4},    {19, "italian_inf", "inf_it", 5},     {20, "para_us", "para_us_chute", 5},
    {21, "para_us", "para_us", 5},
};

// Carried models (detailed, then the lower level) and the deployed or alternate ones, below
// "TPS\meshes\".
struct WeaponRow {
    int id;
    const char* models[2];
    const char* alternates[2];
};
// Ids are keys too, and 20 has no row. Different ids may name the same files: 26 carries the rifle
// of 5 and adds an alternate. An empty second list leaves its names null, so that weapon gets no
// entry in altWeaponPaths.
constexpr WeaponRow kWeaponModels[] = {
    {1, {"thompson\\thompson", "thompson\\thompson2"}, {}},
    {2, {"mp40\\mp40", "mp40\\mp402"}, {}},
    {3, {"mas\\mas", "mas\\mas2"}, {}},
    {4, {"satchel\\AlliedSatchel"}, {}},
    {5, {"k98k\\k98k", "k98k\\k98k-2"}, {}},
    {6, {"enfield\\enfield", "enfield\\enfield-2"}, {}},
    {7, {"lebel\\lebel"}, {}},
    {8, {"m1935\\m1935"}, {}},
    {9, {"luger\\luger"}, {}},
    {10, {"uk_gren_he\\uk_gren_he", "uk_gren_he\\uk_gren_he_lod2"}, {}},
    {11, {"fr_gren_he\\fr_gren_he"}, {}},
    {12, {"de_gren_he\\de_gren_he"}, {}},
    {13, {"enfmk2\\enfmk2"}, {}},
    {14, {"binoculars\\binocs"}, {}},
    {15, {"knife\\knife"}, {}},
    {16, {"knife\\knife"}, {}},
    {17, {"bren\\bren", "bren\\bren2"}, {"bren\\bren_deployed", "bren\\bren2_deployed"}},
    {18, {"mg34\\mg34", "mg34\\mg342"}, {"mg34\\mg34_deployed", "mg34\\mg342_deployed"}},
    {19, {"fm29\\fm29", "fm29\\fm292"}, {"fm29\\fm29_deployed", "fm29\\fm292_deployed"}},
    {21, {"uk_gren_smk\\uk_gren_smk"}, {}},
    {22, {"fr_gren_smk\\fr_gren_smk"}, {}},
    {23, {"supbox\\supbox"}, {}},
    {24, {"mas36\\mas36"}, {}},
    {25, {"mas40\\mas40"}, {}},
    {26, {"k98k\\k98k", "k98k\\k98k-2"}, {"g30\\g30", "g30\\g30-2"}},
    {27, {"lebel\\lebel"}, {"vb\\vb", "vb\\vb-2"}},
    {28, {"enfield\\enfield"}, {"mills-rg\\mills", "mills-rg\\mills-2"}},
    {29, {"boysmk1\\boysmk1", "boysmk1\\boys2"}, {"boysmk1\\boysmk1-deployed", "boysmk1\\boys2-deployed"}},
    {30, {"pzb39\\pzb39", "pzb39\\pzb392"}, {"pzb39\\pzb39-deployed", "pzb39\\pzb392-deployed"}},
    {31, {"bridge_repair\\repairtool"}, {}},
    {32, {"map\\map"}, {}},
    {33, {"enfield\\enfield-scope", "enfield\\enfield-2"}, {}},
    {34, {"lebel\\lebelSniper"}, {}},
    {35, {"k98k\\k98k-scope", "k98k\\k98k-2"}, {}},
    {36, {"satchel\\AxisSatchel"}, {}},
    {37, {"ltmortar_uk\\brit2inMesh", "ltmortar_uk\\brit2inMeshLOD2"},
     {"ltmortar_uk\\lmortarStowedMesh", "ltmortar_uk\\lmortarStowedMeshLOD2"}},
    {38, {"ltmortar_fr\\brandtMesh", "ltmortar_fr\\brandtMeshLOD2"},
     {"ltmortar_fr\\lmortarStowedMesh", "ltmortar_fr\\lmortarStowedMeshLOD2"}},
    {39, {"ltmortar_de\\lmortarMesh", "ltmortar_de\\lmortarMeshLOD2"},
     {"ltmortar_de\\lmortarStowedMesh", "ltmortar_de\\lmortarStowedMeshLOD2"}},
    {40, {"shovel\\shovel"}, {}},
    {41, {"m1garand\\us_weap_rifle"}, {}},
    {42, {"bar\\us_weap_bar"}, {"bar\\us_weap_bar_deployed"}},
    {43, {"colt1911\\us_weap_pistol"}, {}},
    {44, {"springfield\\us_weap_sniper"}, {}},
    {45, {"gewehr\\gewehr"}, {}},
    {46, {"gewehr41\\gewehr41"}, {}},
    {47, {"thompson\\m1thompson", "thompson\\thompson2"}, {}},
    {48, {"us_gren_he\\us_gren_he"}, {}},
    {49, {"m9bazooka\\m9bazooka"}, {}},
    {50, {"panzerschreck\\panzerschreck"}, {}},
    {51, {"springfield\\us_weap_springfield"}, {}},
    {52, {"us_gren_smk\\m8smoke"}, {}},
    {53, {"piat\\piat"}, {"piat\\piat"}},
    {54, {"stenmk2\\stenmk2"}, {}},
    {55, {"m3a1\\m3a1"}, {}},
    {56, {"mp34\\mp34"}, {}},
    {57, {"fg42g\\fg42g"}, {"fg42g\\fg42g_Deployed"}},
    {58, {"carcano\\carcano"}, {}},
    {59, {"beretta38\\beretta38"}, {}},
    {60, {"stg44\\stg44"}, {}},
    {61, {"m1a1carbine\\m1a1carbine"}, {}},
    {62, {"m1carbine\\m1carbine"}, {}},
    {63, {"m1919\\m1919", "m1919\\m19192"}, {"m1919\\m1919_deployed", "m1919\\m19192_deployed"}},
    {64, {"mg42\\mg42", "mg42\\mg342"}, {"mg42\\mg42_deployed", "mg42\\mg342_deployed"}},
};

// Per third-person weapon type: the weapon model's mount point, the soldier's hand, the second flag.
struct MountRow {
    // Both null for a type that is not mounted; fillModelNames turns that into empty strings.
    const char *point, *hand;
    int second;
};
// Indexed by weapon type in the order of kWeaponTypeWords, so empty, at 4, and any, at 14, are the
// rows without a mount.
constexpr MountRow kMounts[15] = {
    {"riflemount", "lthand", 1},     {"smgattach", "rthand", 1},     {"pistolmount", "rthand", 1},
    {"grenadeattach", "rthand", 0},  {nullptr, nullptr, 0},          {"satchelattach", "rthand", 1},
    {"binocattach", "rthand", 0},    {"knifeattach", "rthand", 0},   {"lmgattach", "rthand", 1},
    {"lmgattach", "rthand", 0},      {"map-connect", "lthand", 0},   {"MortarConnect", "lthand", 1},
    {"satchelattach", "rthand", 1},  {"bazattach", "rthand", 1},     {nullptr, nullptr, 0},
};

void fillModelNames()
{
    tslTPSData& d = tslTPSGetData();
    d.skeletonPath = kSkeletonPath;
    d.damagePath = "TPS\\meshes\\damage\\damagemodel";
    d.chutePath = "TPS\\meshes\\chute\\chute";
    d.facesPath = "TPS/meshes/faces/faces";
    d.defaultBlends[0] = "TPS\\blends\\stand\\idle\\ui\\relaxed.txt";
    d.defaultBlends[1] = "TPS\\blends\\stand\\idle.txt";
    // Clearing the maps before filling them lets this run again without keeping entries from an
    // earlier run.
    d.bodyPaths.clear();
    for (const BodyRow& r : kBodies) {
        // Type 0 gets TPS\meshes\british_inf\inf_uk_lod1 up to _lod5: slots count from 0, file
        // names from 1.
        std::array<std::string, 5>& names = d.bodyPaths[r.type];
        for (int lod = 0; lod < r.levels; ++lod)
            names[size_t(lod)] =
                std::string("TPS\\meshes\\") + r.folder + "\\" + r.prefix + "_lod" + std::to_string(lod + 1);
    }
    d.weaponPaths.clear();
    d.altWeaponPaths.clear();
    for (const WeaponRow& r : kWeaponModels)
        for (int list = 0; list < 2; ++list) {
            const char* const* names = list ? r.alternates : r.models;
            // Checked before the map is indexed, because operator[] would create an entry of empty
            // names for a weapon that has no such list.
            if (!names[0])
                continue;
            std::array<std::string, 5>& out = (list ? d.altWeaponPaths : d.weaponPaths)[r.id];
            // Stops at the first null, so a weapon with one model leaves the other slots empty.
            for (int i = 0; i < 2 && names[i]; ++i)
                out[size_t(i)] = std::string("TPS\\meshes\\") + names[i];
        }
    for (int type = 0; type < 15; ++type) {
        const MountRow& m = kMounts[type];
        // A std::string may not be built from a null pointer, so an unmounted type becomes an
        // empty string.
        d.mountBone[type] = m.point ? m.point : "";
        d.mountHand[type] = m.hand ? m.hand : "";
        // Derived from the hand's name, not stored in the row: the rifle, map and light mortar
        // types get 1, the others 0.
        d.mountLeft[type] = m.hand && std::string(m.hand) == "lthand" ? 1 : 0;
        d.mountSecond[type] = m.second;
    }
}

// Fills the model layer's file cache with one model file; a missing one is reported by the file
// layer and skipped.
void cacheModel(const std::string& path) { loadPresentModel(path, 0); }

void forgetModelNames()
{
    tslTPSData& d = tslTPSGetData();
    d.skeletonPath.clear();
    d.damagePath.clear();
    d.chutePath.clear();
    d.facesPath.clear();
    d.bodyPaths.clear();
    d.weaponPaths.clear();
    d.altWeaponPaths.clear();
}

// The skeleton and faces files are left out, since tslLoadBlendSets loads those itself. The order
// does not matter, but the names must already be filled.
void cacheTrooperModels()
{
    const tslTPSData& d = tslTPSGetData();
    cacheModel(d.damagePath);
    for (const auto& [type, names] : d.bodyPaths)
        for (const std::string& name : names)
            cacheModel(name);
    for (const auto* table : {&d.weaponPaths, &d.altWeaponPaths})
        for (const auto& [id, names] : *table)
            for (const std::string& name : names)
                cacheModel(name);
    cacheModel(d.chutePath);
}

} // namespace

void tslLoadTrooperModels()
{
    fillModelNames();
    fpLoadPostureTimings();
    fpLoadSurfaceSounds();
    tslClassifyHitBones();
    tslTPSData& d = tslTPSGetData();
    for (int i = 0; i < 10; ++i) {
        // File numbers run from 1 to 10 for indices 0 to 9. The name is kept here as a string and,
        // interned, in the timings as well.
        d.deathSounds[i] = "sounds\\troop\\tps_death\\tps_death_" + std::to_string(i + 1) + ".wav";
        fpTPSGetTimings().deathSounds[i] = strIntern(d.deathSounds[i].c_str());
    }
}

void tslFillWeaponTable()
{
    tslTPSData& d = tslTPSGetData();
    d.weapons.clear();
    // Starts at 1, so id 0 has no entry, and neither has an id without weapon data; a lookup has
    // to cope with both.
    for (int id = 1; id < NUM_WEAPONS; ++id)
        if (const FPSWeaponData* w = fpWeaponData(id))
            d.weapons[id] = {w->weaponType, w->tpsTurnLeft, w->tpsTurnRight};
}

tslAnimationBlend* tslFindBlendSet(int pose, int move, int weapon, int point, int weaponSpecific)
{
    const auto& table = tslTPSGetData().blends;
    auto it = table.find(tslBlendKey(pose, move, weapon, point, weaponSpecific));
    if (it != table.end())
        return it->second;
    // Only a request by weapon type falls back to the blend for any weapon. A miss for a specific
    // weapon returns null, which leaves the caller to ask again by type. Posture, movement and
    // point are not relaxed in either case.
    if (!weaponSpecific && (it = table.find(tslBlendKey(pose, move, TPS_WEAPONTYPE_ANY, point, 0))) != table.end())
        return it->second;
    return nullptr;
}

// Maps a first-person weapon kind to a third-person type. It cannot be reversed: the two rifle
// kinds merge, as do pistol and revolver. An unlisted kind is logged on each call and treated as
// empty hands.
int fpTPSConvertWeaponTypes(int kind)
{
    switch (kind) {
    case FPS_WEAPONTYPE_SMG:
        return TPS_WEAPONTYPE_SMG;
    case FPS_WEAPONTYPE_SATCHEL:
        return TPS_WEAPONTYPE_SATCHEL;
    case FPS_WEAPONTYPE_RIFLE: case FPS_WEAPONTYPE_AUTO_RIFLE:
        return TPS_WEAPONTYPE_RIFLE;
    case FPS_WEAPONTYPE_AUTO_PISTOL: case FPS_WEAPONTYPE_REVOLVER:
        return TPS_WEAPONTYPE_PISTOL;
    case FPS_WEAPONTYPE_GRENADE:
        return TPS_WEAPONTYPE_GRENADE;
    case FPS_WEAPONTYPE_ITEM:
        return TPS_WEAPONTYPE_EMPTY;
    case FPS_WEAPONTYPE_KNIFE:
        return TPS_WEAPONTYPE_KNIFE;
    case FPS_WEAPONTYPE_LMG:
        return TPS_WEAPONTYPE_LMG;
    case FPS_WEAPONTYPE_ATR:
        return TPS_WEAPONTYPE_ATR;
    case FPS_WEAPONTYPE_LTMORTAR:
        return TPS_WEAPONTYPE_LTMORTAR;
    case FPS_WEAPONTYPE_BUILD:
        return TPS_WEAPONTYPE_BUILD;
    case FPS_WEAPONTYPE_ROCKET:
        return TPS_WEAPONTYPE_ROCKET;
    default:
        // The rifle grenade among them: its soldier shows no weapon type of its own.
        tslLog("fpTPSConvertWeaponTypes: Invalid weapon type passed %d!", kind);
        return TPS_WEAPONTYPE_EMPTY;
    }
}

// Takes a third-person type, by its place in kWeaponTypeWords. Rifle, smg, pistol, lmg and atr
// give 1; grenade, satchel, light mortar and rocket give 2; the rest, and numbers out of range,
// give 0.
int fpTPSGetWeaponClass(int type)
{
    switch (type) {
    case 0: case 1: case 2: case 8: case 9:
        return 1;
    case 3: case 5: case 11: case 13:
        return 2;
    default:
        return 0;
    }
}

// Takes the first-person kind, not the type that fpTPSConvertWeaponTypes returns. Kinds not
// listed, grenades and rockets among them, give 0.
int fpTPSWeaponGroupA(int kind)
{
    switch (kind) {
    case FPS_WEAPONTYPE_SMG: case FPS_WEAPONTYPE_RIFLE: case FPS_WEAPONTYPE_RIFLE_GRENADE:
        return 1;
    case FPS_WEAPONTYPE_SATCHEL: case FPS_WEAPONTYPE_LMG:
        return 2;
    case FPS_WEAPONTYPE_AUTO_PISTOL:
        return 3;
    case FPS_WEAPONTYPE_REVOLVER:
        return 4;
    case FPS_WEAPONTYPE_KNIFE:
        return 5;
    case FPS_WEAPONTYPE_LTMORTAR: case FPS_WEAPONTYPE_AUTO_RIFLE:
        return 6;
    default:
        return 0;
    }
}

// A coarser split of the same kinds: groups 1 and 2 of fpTPSWeaponGroupA become 1 here, groups 3,
// 4 and 6 become 2, and the knife's group 5 becomes 0. A kind added to one switch needs a matching
// place in the other.
int fpTPSWeaponGroupB(int kind)
{
    switch (kind) {
    case FPS_WEAPONTYPE_SMG: case FPS_WEAPONTYPE_SATCHEL: case FPS_WEAPONTYPE_RIFLE: case FPS_WEAPONTYPE_LMG:
    case FPS_WEAPONTYPE_RIFLE_GRENADE:
        return 1;
    case FPS_WEAPONTYPE_AUTO_PISTOL: case FPS_WEAPONTYPE_REVOLVER: case FPS_WEAPONTYPE_LTMORTAR:
    case FPS_WEAPONTYPE_AUTO_RIFLE:
        return 2;
    default:
        return 0;
    }
}

// By the same numbering as fpTPSGetWeaponClass, smg and lmg give 2 and every other type 0; 1 is
// never returned.
int fpTPSGetFireClass(int type) { return type == 1 || type == 8 ? 2 : 0; }


// ---------------------------------------------------------------- sounds
// The trooper animation's names for the infantry sound functions.

int fpPlaySoundAttached(const char* name, int priority, int kind, void*, OBJECT* object)
{
    // The unnamed pointer is dropped and null passed in its place, so a value given there has no
    // effect.
    return fpPlaySoundPlain(name, priority, kind, nullptr, object);
}

int fpPlaySoundAt(const char* name, OBJECT* object, float minDistance, float maxDistance)
{
    return fpPlayAttachedSound(name, object, minDistance, maxDistance);
}

int fpPlayLoopSoundAt(const char* name, OBJECT* object, float minDistance, float maxDistance, void* userData,
                      void (*ended)(int, void*))
{
    // The callback and its userData are forwarded as they stand; nothing about the sound is
    // remembered here.
    return fpPlayAttachedSoundWithCallback(name, object, minDistance, maxDistance, userData, ended);
}
