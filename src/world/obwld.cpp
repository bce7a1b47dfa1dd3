/*
 * Sets up the object world from a setting and a script, and shuts it down again. obwldInit starts
 * the terrain named by VY7_TERRAIN, reads the weapon tables, then gives the script to sectRunFile
 * with two handler tables, kCommands for world commands and kSections for section rows. A handler
 * returning false fails its line, while a model, backdrop or sphere that can't be made is logged
 * and the script goes on. g_script and g_line tell messages where they come from, so
 * obwldRunModeScript swaps them and puts them back. g_terrainStarted makes a later loadterrain
 * keep the running terrain.
 */
#include "world/obwld.h"
#include "world/ent.h"
#include "world/ob.h"
#include "world/obgen.h"
#include "world/obpool.h"
#include "world/trncd.h"
#include "world/trn.h"
#include "world/trncampath.h"
#include "app/pi.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "core/fs.h"
#include "script/sect.h"
#include "weap/weap.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

std::string g_script;
// Kept apart from g_script so that no script (null) and an empty name stay different.
bool g_scriptOn = false;
// sectRunFile is given its address, and the handlers print it in their messages.
unsigned g_line = 0;
bool g_terrainStarted = false;
// Accepted rows per section, indexed like kSectionNames.
int g_rows[4];
// Names of unsupported commands already logged; obwldInit empties it.
std::set<std::string> g_told;

// The order is shared: g_rows, the lists table in sectionRow and the numbers in kSections use the
// same index, so a change here must be made in all of them.
const char* const kSectionNames[4] = {"cp", "facility", "building", "depot_link"};

bool sameNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Handlers read the number fields of their tokens after this has returned true, and fail the line
// otherwise.
bool check(const SectParam* params, int n, SectToken* t, const char* section)
{
    return sectConvertParam(params, t, n, section);
}

// Commands whose operations are not part of this client yet: accepted, logged once per name.
bool notBuilt(const char* name)
{
    // insert reports true for a new name alone, so a command repeated a thousand times makes one
    // message.
    if (g_told.insert(name).second)
        dbgMessage(DBG_OLD, 2, "%s:%u: world command \"%s\" not supported; ignored", g_script.c_str(), g_line, name);
    return true;
}

bool cmdLoadModel(int, SectToken* t)
{
    static const SectParam p[] = {{SECT_P_TEXT, 260}};
    if (!check(p, 1, t, "loadmodel"))
        return false;
    // A model that doesn't load is logged, but the line still counts as done; bad parameters are
    // what fail it.
    if (!obpoolGetModel(t[0].text))
        dbgMessage(DBG_OLD, 2, "%s:%u: model %s could not be loaded", g_script.c_str(), g_line, t[0].text);
    return true;
}

bool cmdLoadTerrain(int, SectToken* t)
{
    static const SectParam p[] = {{SECT_P_TEXT, 260}, {SECT_P_REAL, 4}, {SECT_P_REAL, 4}};
    if (!check(p, 3, t, "loadterrain"))
        return false;
    // Tested after the parameters, so a malformed line fails even while a terrain is running.
    if (g_terrainStarted)
        return true; // the setting's terrain stays
    // The scripted camera (VY7_TERRAIN_CAMERA) serves a scripted terrain as it does the setting's.
    trnCameraPathInit();
    // Unlike a missing model, a terrain that doesn't start fails the line. The flag stays false in
    // that case.
    if (!trnmainInit(t[0].text, t[1].floatValue, t[2].floatValue)) {
        dbgMessage(DBG_OLD, 1, "%s:%u: terrain %s did not start", g_script.c_str(), g_line, t[0].text);
        return false;
    }
    g_terrainStarted = true;
    return true;
}

// A count given as a float, truncated; values no int holds count as 0 (refused by the builders).
int truncCount(float value) { return value > -1e9f && value < 1e9f ? int(value) : 0; }

bool cmdBackdrop(int, SectToken* t)
{
    static const SectParam p[] = {{SECT_P_TEXT, 64}, {SECT_P_REAL, 4}};
    if (!check(p, 2, t, "backdrop"))
        return false;
    // The object's failure is logged and the script carries on.
    if (!obCreateBackdrop(t[0].text, t[1].floatValue))
        dbgMessage(DBG_OLD, 2, "%s:%u: backdrop %s could not be made", g_script.c_str(), g_line, t[0].text);
    return true;
}

bool cmdSphere(int, SectToken* t)
{
    static const SectParam p[] = {{SECT_P_TEXT, 64}, {SECT_P_TEXT, 64}, {SECT_P_REAL, 4}, {SECT_P_REAL, 4},
                                  {SECT_P_REAL, 4},  {SECT_P_REAL, 4},  {SECT_P_REAL, 4}, {SECT_P_INTEGER, 4}};
    if (!check(p, 8, t, "sphere"))
        return false;
    const float centre[3] = {t[3].floatValue, t[4].floatValue, t[5].floatValue};
    // Token 2 is declared as a real and cut to a whole number: 12.9 becomes 12. NaN fails both
    // comparisons in truncCount and becomes 0.
    if (!entCreateSphere(t[0].text, t[1].text, truncCount(t[2].floatValue), centre, t[6].floatValue, t[7].intValue))
        dbgMessage(DBG_OLD, 2, "%s:%u: sphere %s could not be made", g_script.c_str(), g_line, t[0].text);
    return true;
}

bool cmdSphereVoxel(int, SectToken* t)
{
    // Has one real more than "sphere", which moves the closing integer from token 7 to token 8.
    static const SectParam p[] = {{SECT_P_TEXT, 64}, {SECT_P_TEXT, 64}, {SECT_P_REAL, 4}, {SECT_P_REAL, 4},
                                  {SECT_P_REAL, 4},  {SECT_P_REAL, 4},  {SECT_P_REAL, 4}, {SECT_P_REAL, 4},
                                  {SECT_P_INTEGER, 4}};
    if (!check(p, 9, t, "spherevoxel"))
        return false;
    const float centre[3] = {t[3].floatValue, t[4].floatValue, t[5].floatValue};
    if (!entCreateSphereVoxel(t[0].text, t[1].text, truncCount(t[2].floatValue), centre, t[6].floatValue, t[7].floatValue,
                              t[8].intValue))
        dbgMessage(DBG_OLD, 2, "%s:%u: spherevoxel %s could not be made", g_script.c_str(), g_line, t[0].text);
    return true;
}

// "offset", "offsetgroup", "placeonsphere": the object named must still be a name. Their move
// operations change nothing yet; the commands hand them the named object and the numbers given.
bool namedObject(SectToken* t, const char* section, OBJECT** object)
{
    static const SectParam p[] = {{SECT_P_TEXT, 64}};
    if (!check(p, 1, t, section))
        return false;
    *object = obFindPoolObject(t[0].text);
    // True even when *object is null: the commands then skip the move and the line still passes.
    return true;
}

// Token 0 is the name, so number i sits in token i + 1. Numbers left out become 0: with a count of
// 3 and n of 3, tokens 1 and 2 fill the first two and the third is 0.
void numbersAfterName(int count, const SectToken* t, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = i + 1 < count ? t[i + 1].floatValue : 0.0f;
}

// Callback for obForEachNode; the pointer must lead to three floats, as the array in
// cmdOffsetGroup does. Nodes without vertices are left where they are.
void offsetMeshNode(OBJECT* node, void* offset)
{
    if (node->vertexCount)
        obOffsetObject(node, static_cast<const float*>(offset));
}

// Moves the named object by one call, where cmdOffsetGroup goes through its nodes.
bool cmdOffset(int count, SectToken* t)
{
    OBJECT* o = nullptr;
    if (!namedObject(t, "offset", &o))
        return false;
    float offset[3];
    numbersAfterName(count, t, offset, 3);
    if (o)
        obOffsetObject(o, offset);
    return true;
}

bool cmdOffsetGroup(int count, SectToken* t)
{
    OBJECT* o = nullptr;
    if (!namedObject(t, "offsetgroup", &o))
        return false;
    float offset[3];
    numbersAfterName(count, t, offset, 3);
    // The array lives on this stack frame, which is enough because the callback reads it during
    // the walk.
    if (o)
        obForEachNode(o, offsetMeshNode, offset);
    return true;
}

bool cmdPlaceOnSphere(int count, SectToken* t)
{
    OBJECT* o = nullptr;
    if (!namedObject(t, "placeonsphere", &o))
        return false;
    // The first three numbers go in as the position, the fourth as a separate argument.
    float at[4];
    numbersAfterName(count, t, at, 4);
    if (o)
        obPlaceObjectAt(o, at, at[3]);
    return true;
}

// Makes a handler that ignores its tokens, so lines of these commands pass whatever their
// parameters are. To support a command, replace its LOG_ONLY line with a real function of the same
// name; the table entry can stay.
#define LOG_ONLY(fn, text)                                                                                              \
    bool fn(int, SectToken*) { return notBuilt(text); }
LOG_ONLY(cmdChangeFlags, "changeflags")
LOG_ONLY(cmdChangeFlag2, "changeflag2")
LOG_ONLY(cmdChangeLayer, "changelayer")
LOG_ONLY(cmdChangeName, "changename")
LOG_ONLY(cmdLoadModelTe, "loadmodelte")
LOG_ONLY(cmdLoadCockpitModel, "loadcockpitmodel")
LOG_ONLY(cmdLoadUiModel, "loaduimodel")
LOG_ONLY(cmdRotatePlayer, "rotateplayer")
LOG_ONLY(cmdMovePlayer, "moveplayer")
LOG_ONLY(cmdResetPlayer, "resetplayer")
LOG_ONLY(cmdStaticLights, "staticlights")
LOG_ONLY(cmdDynamicLights, "dynamiclights")
LOG_ONLY(cmdAddDynamicLight, "adddynamiclight")
LOG_ONLY(cmdAddShadow, "addshadow")
LOG_ONLY(cmdChangeLightFlag, "changelightflag")
LOG_ONLY(cmdReverseNormals, "reversenormals")
LOG_ONLY(cmdReduceObject, "reduceobject")
LOG_ONLY(cmdSetTerrainOrigin, "setterrainorigin")
LOG_ONLY(cmdPlaceObjectOnTerrain, "placeobjectonterrain")
LOG_ONLY(cmdLoadSound, "loadsound")
LOG_ONLY(cmdMultiTexture, "multitexture")
#undef LOG_ONLY

const SectFunction kCommands[] = {
    {"backdrop", cmdBackdrop},
    {"sphere", cmdSphere},
    {"spherevoxel", cmdSphereVoxel},
    {"changeflags", cmdChangeFlags},
    {"changeflag2", cmdChangeFlag2},
    {"changelayer", cmdChangeLayer},
    {"changename", cmdChangeName},
    {"loadmodel", cmdLoadModel},
    {"loadmodelte", cmdLoadModelTe},
    {"loadcockpitmodel", cmdLoadCockpitModel},
    {"loaduimodel", cmdLoadUiModel},
    {"offset", cmdOffset},
    {"offsetgroup", cmdOffsetGroup},
    {"placeonsphere", cmdPlaceOnSphere},
    {"rotateplayer", cmdRotatePlayer},
    {"moveplayer", cmdMovePlayer},
    {"resetplayer", cmdResetPlayer},
    {"staticlights", cmdStaticLights},
    {"dynamiclights", cmdDynamicLights},
    {"adddynamiclight", cmdAddDynamicLight},
    {"addshadow", cmdAddShadow},
    {"changelightflag", cmdChangeLightFlag},
    {"reversenormals", cmdReverseNormals},
    {"loadterrain", cmdLoadTerrain},
    {"reduceobject", cmdReduceObject},
    {"setterrainorigin", cmdSetTerrainOrigin},
    {"placeobjectonterrain", cmdPlaceObjectOnTerrain},
    {"loadsound", cmdLoadSound},
    {"multitexture", cmdMultiTexture},
    {"", nullptr},
};

// The number of entries in these four lists is repeated by hand in sectionRow (4, 8, 14 and 5).
// Adding a column means changing both.
constexpr SectParam kCp[] = {{SECT_P_TEXT, 260}, {SECT_P_REAL, 4}, {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 1}};
constexpr SectParam kFacility[] = {{SECT_P_TEXT, 260},   {SECT_P_REAL, 4},    {SECT_P_INTEGER, 4},
                                   {SECT_P_INTEGER, 4},  {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 4},
                                   {SECT_P_INTEGER, 4},  {SECT_P_INTEGER, 1}};
constexpr SectParam kDepotLink[] = {
    {SECT_P_TEXT, 260}, {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 4}};
constexpr SectParam kBuilding[] = {
    {SECT_P_TEXT, 260},  {SECT_P_REAL, 4},    {SECT_P_INTEGER, 4}, {SECT_P_TEXT, 19},   {SECT_P_INTEGER, 4},
    {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 4}, {SECT_P_TEXT, 10},
    {SECT_P_TEXT, 32},   {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 1}, {SECT_P_INTEGER, 4}};

// A section's handler sees its own "section" line (one argument, the section's name) and then
// its rows; rows are checked against the section's parameter list.
template <int I> bool sectionRow(int count, SectToken* t)
{
    // Indexed by I, in the order of kSectionNames, which puts building before depot_link although
    // the lists above are declared the other way round.
    static const struct {
        const SectParam* params;
        int count;
        const char* messageName;
    } lists[4] = {{kCp, 4, "cp"}, {kFacility, 8, "FACILITY"}, {kBuilding, 14, "BUILDING"}, {kDepotLink, 5, "DEPOT_LINK"}};
    // The section's own line is let through without being counted. A single argument with another
    // text goes on to the check as a row.
    if (count == 1 && sameNoCase(t[0].text, kSectionNames[I]))
        return true;
    if (!sectConvertParam(lists[I].params, t, lists[I].count, lists[I].messageName))
        return false;
    // Reached by rows that passed the check, so refused ones are not counted.
    ++g_rows[I];
    return true;
}

// The template number picks the name, the parameter list and the counter together.
const SectFunction kSections[] = {
    {"cp", sectionRow<0>}, {"facility", sectionRow<1>}, {"building", sectionRow<2>}, {"depot_link", sectionRow<3>},
    {"", nullptr},
};

} // namespace

// The name is copied, so the caller's buffer may go away afterwards.
void obwldSetScript(const char* fileName)
{
    g_scriptOn = fileName != nullptr;
    g_script = fileName ? fileName : "";
}

// The pointer belongs to g_script, which obwldSetScript and obwldRunModeScript overwrite, so copy
// the text rather than keep the pointer.
const char* obwldGetScript() { return g_scriptOn ? g_script.c_str() : nullptr; }

int obwldSectionRows(const char* section)
{
    // The name must match in case here, while the section line in a script may use any case. A
    // null name falls through to -1.
    for (int i = 0; i < 4; ++i)
        if (section && std::strcmp(section, kSectionNames[i]) == 0)
            return g_rows[i];
    return -1;
}

bool obwldTerrainStarted() { return g_terrainStarted; }

namespace {
// VY7_TERRAIN: 1 when unset or the terrain started, 0 when it failed.
int startTerrainFromSetting()
{
    const char* setting = getenv("VY7_TERRAIN");
    if (!setting || !*setting)
        return 1;
    char name[TRN_NAME_SIZE] = "";
    float a = 0, b = 0;
    const char* comma = strchr(setting, ',');
    const size_t n = comma ? size_t(comma - setting) : strlen(setting);
    // The precision is capped at the buffer, so an overlong name is cut here and then refused by
    // the length test below.
    snprintf(name, sizeof name, "%.*s", int(n < sizeof name ? n : sizeof name - 1), setting);
    char rest = 0;
    // sscanf must convert exactly the two numbers. "x,1,2" gives 2 and passes, "x,1" gives 1, and
    // "x,1,2z" gives 3 because the "z" lands in rest. An empty name such as ",1,2" is refused by n
    // being 0.
    if (n == 0 || n >= sizeof name || (comma && sscanf(comma + 1, "%f,%f%c", &a, &b, &rest) != 2)) {
        dbgSettingRefused("VY7_TERRAIN", setting, "a terrain name, or name,a,b with map coordinates in degrees");
        return 0;
    }
    // Every terrain has its raster header: without one the name is wrong (or its archive missing).
    char header[TRN_NAME_SIZE + 16];
    // The prefix and extension add 12 characters, which fit in the 16 spare ones.
    snprintf(header, sizeof header, "Terrain\\%s.hdr", name);
    if (!fsExists(header)) {
        dbgMessage(DBG_ERROR, 1, "VY7_TERRAIN: there is no terrain \"%s\" (no %s in the archives)", name, header);
        return 0;
    }
    trnCameraPathInit();
    if (!trnmainInit(name, a, b)) {
        dbgMessage(DBG_ERROR, 1, "Terrain %s did not start", name);
        return 0;
    }
    // Set before the script runs, so a loadterrain line in it keeps this terrain.
    g_terrainStarted = true;
    return 1;
}
} // namespace

int obwldInit()
{
    // The counters, logged names and terrain flag start fresh, so a second start-up doesn't carry
    // over the first one's.
    std::memset(g_rows, 0, sizeof g_rows);
    g_told.clear();
    g_terrainStarted = false;
    // A terrain that was asked for and failed ends the start-up before the weapon tables are read.
    if (!startTerrainFromSetting())
        return 0;
    // Without a script the weapon tables are not read either.
    if (!g_scriptOn)
        return 1;
    if (!weapReadWeaponTables("th_vuvor/weapon"))
        piAbort("", 0, "Weapon Lists did not initialize");
    sectSetLoadingScreen(true);
    g_line = 0;
    bool ok = sectRunFile(g_script.c_str(), kSections, kCommands, &g_line);
    // Switched off before the result is looked at, so a failed script doesn't leave the loading
    // screen on.
    sectSetLoadingScreen(false);
    if (!ok)
        dbgMessage(DBG_OLD, 1, "World script %s failed at line %u", g_script.c_str(), g_line);
    return ok ? 1 : 0;
}

// Keeps g_told and g_terrainStarted from start-up: a command already logged stays quiet, and a
// running terrain is not replaced.
int obwldRunModeScript(const char* fileName)
{
    if (!fileName || !fsExists(fileName))
        return 1;
    // Its own line count and section rows: the start-up script's stay as they were.
    const std::string startScript = g_script;
    const unsigned startLine = g_line;
    // The handlers build their messages from g_script and g_line, so both must describe this file
    // while it runs.
    g_script = fileName;
    g_line = 0;
    sectSetLoadingScreen(true);
    const bool ok = sectRunFile(fileName, kSections, kCommands, &g_line);
    sectSetLoadingScreen(false);
    if (!ok)
        dbgMessage(DBG_ERROR, 1, "World script %s failed at line %u", fileName, g_line);
    // Put back after the failure message, which still needs this file's line, and on success and
    // failure alike.
    g_script = startScript;
    g_line = startLine;
    return ok ? 1 : 0;
}

// The script name and the row counts are left as they were.
void obwldKill()
{
    trnmainKill();
    trnCameraPathKill();
    g_terrainStarted = false;
    trncdKill(); // entries point at objects the object manager is about to free
}
