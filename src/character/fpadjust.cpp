/*
 * Loads pose and movement adjustments from an XML file into two maps and answers lookups from
 * them. The first lookup triggers the read: the loader's handlers turn each element into a map
 * entry, and fpLoadAdjustments then searches from the exact pair to more general ones. The value
 * -1 links the two halves, being both what the parser gives for an unknown word and the key the
 * search falls back to.
 */
#include "character/fpadjust.h"

#include "character/fpweapon.h"
#include "character/tsl_local.h"

#include <string>
#include <strings.h>

namespace {

// The position in each table is the number used in the map keys, so the order must match the pose
// and move values callers pass.
constexpr const char* kPoseNames[] = {"TPS_POSETYPE_STAND", "TPS_POSETYPE_CROUCH", "TPS_POSETYPE_PRONE",
                                      "TPS_POSETYPE_SIT", "TPS_POSETYPE_SWIM"};
constexpr const char* kMoveNames[] = {
    "TPS_MOVETYPE_STILL", "TPS_MOVETYPE_IDLE", "TPS_MOVETYPE_WALK", "TPS_MOVETYPE_FORWARD",
    "TPS_MOVETYPE_SPRINT", "TPS_MOVETYPE_BACKWARD", "TPS_MOVETYPE_DEPLOYED", "TPS_MOVETYPE_LEAN_LEFT",
    "TPS_MOVETYPE_LEAN_RIGHT", "TPS_MOVETYPE_EMOTE", "TPS_MOVETYPE_TURN", "TPS_MOVETYPE_FALL",
    "TPS_MOVETYPE_STRAFE_LEFT", "TPS_MOVETYPE_STRAFE_RIGHT"};

fpAdjustMap g_firstPerson, g_thirdPerson;
bool g_tried = false;
uint32_t g_lastTry = 0;
int g_reads = 0;

template <size_t N> int find(const char* const (&names)[N], const char* name)
{
    for (size_t i = 0; i < N; ++i)
        if (strcasecmp(names[i], name) == 0)
            return int(i);
    return -1;
}

} // namespace

int fpTPSLookupEnumName(const char* enumeration, const char* name)
{
    if (!enumeration || !name)
        return -1;
    if (strcasecmp(enumeration, "pose") == 0)
        return find(kPoseNames, name);
    if (strcasecmp(enumeration, "move") == 0)
        return find(kMoveNames, name);
    return -1;
}

fpAdjustLoader::fpAdjustLoader(const char* path, fpAdjustMap* firstPerson, fpAdjustMap* thirdPerson)
    : XMLLoader2(path, XMLLoader::kDefaultOptions), firstPerson_(firstPerson), thirdPerson_(thirdPerson)
{
    setElementHandler("tps", this, &fpAdjustLoader::onTps);
    setElementHandler("fps", this, &fpAdjustLoader::onFps);
}

bool fpAdjustLoader::read() { return load(nullptr); }

bool fpAdjustLoader::onFps(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    // Acting only on entry keeps an element from being added a second time when it is left.
    if (entering)
        fpAdjustAddEntry(this, firstPerson_, node);
    return false;
}

bool fpAdjustLoader::onTps(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (entering)
        fpAdjustAddEntry(this, thirdPerson_, node);
    return false;
}

void fpAdjustAddEntry(fpAdjustLoader* loader, fpAdjustMap* map, xmlNodePtr element)
{
    if (!map || !element)
        return;
    const std::string poseText = xmlReadString(element, "pose");
    const int pose = fpAdjustParsePoseMove(loader, "pose", poseText.c_str());
    const std::string moveText = xmlReadString(element, "move");
    const int move = fpAdjustParsePoseMove(loader, "move", moveText.c_str());
    // Read in the C locale, whatever the program's.
    const float adjust = fpToF32(fpParseDouble(xmlReadString(element, "adjust")));
    // A zero is not stored, so a lookup of that pair goes on to the fallbacks. For a repeated pair
    // the last element wins.
    if (adjust == 0)
        return;
    (*map)[{pose, move}] = adjust;
}

int fpAdjustParsePoseMove(fpAdjustLoader*, const char* attribute, const char* text)
{
    if (!attribute || !text)
        return -1;
    // These two words have no entry in kPoseNames, so they are caught before the table search.
    if (strcasecmp(attribute, "pose") == 0 && strcasecmp(text, "dead") == 0)
        return -2;
    if (strcasecmp(attribute, "pose") == 0 && strcasecmp(text, "emote") == 0)
        return -3;
    // Pose "prone" becomes "tps_posetype_prone", which matches index 2 because case is ignored.
    const std::string name = std::string("tps_") + attribute + "type_" + text;
    return fpTPSLookupEnumName(attribute, name.c_str());
}

float fpLoadAdjustments(int pose, int move, int set)
{
    // Soldiers ask every tick: a missing file is looked for again once a second, not each time.
    const uint32_t now = tslClockMs();
    // Unsigned subtraction survives a clock wrap: with a last try at 4294967000 and now at 704,
    // the difference is 1000 and the file is read.
    if (g_firstPerson.empty() && (!g_tried || now - g_lastTry >= 1000)) {
        g_tried = true;
        g_lastTry = now;
        ++g_reads;
        fpAdjustLoader loader(fpAdjustLoader::kPath, &g_firstPerson, &g_thirdPerson);
        loader.read();
    }
    const fpAdjustMap& map = set == 1 ? g_thirdPerson : g_firstPerson;
    auto it = map.find({pose, move});
    if (it != map.end())
        return it->second;
    // Pose 2 with move 5 tries {2, 5}, {2, -1} and {-1, -1}. A negative move goes straight to the
    // default.
    if (move >= 0) {
        if ((it = map.find({pose, -1})) != map.end())
            return it->second;
        // Negative poses, such as -2 and -3, skip the general entry and get the default.
        if (pose >= 0 && (it = map.find({-1, -1})) != map.end())
            return it->second;
    }
    return set == 1 ? 0.0f : 1.602f;
}

// The reference is to the live set: emptying it makes a later lookup read the file again.
fpAdjustMap& fpAdjustFirstPerson() { return g_firstPerson; }
fpAdjustMap& fpAdjustThirdPerson() { return g_thirdPerson; }

void fpAdjustReset()
{
    g_firstPerson.clear();
    g_thirdPerson.clear();
    // With this cleared the next lookup reads at once, without waiting out the second.
    g_tried = false;
    g_lastTry = 0;
    g_reads = 0;
}

int fpAdjustFileReads() { return g_reads; }
