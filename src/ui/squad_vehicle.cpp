/*
 * Handles the chat commands about the player's vehicle and the tutorials. Each handler splits its
 * line, checks the word, changes preferences, vehicle state or tutorial progress, and reports in
 * the chat window. conv chooses between an aircraft's own convergence and the general default
 * through convergenceType. Numbers are read by number(), which clamps instead of overflowing, so
 * callers do their range checks on a long long before narrowing to int.
 */
#include "ui/squad_vehicle.h"

#include "core/pref.h"
#include "fps/fps.h"
#include "hud/pers.h"
#include "ml/ownstate.h"
#include "net/vy7client.h"
#include "script/tutorial.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace {

constexpr int kConvMin = 100, kConvMax = 800;
// Miles per hour in one metre per second: 100 mph divided by 2.237 is about 44.7 m/s.
constexpr double kMphPerMetrePerSecond = 2.237;
constexpr size_t kWordMax = 25, kEmoteWordMax = 255, kWingmanMax = 20;

ChatArgs split(const char* text, int max)
{
    ChatArgs a;
    chatSplitArgs(&a, text, max, false);
    return a;
}

// Gives an empty string for a word that wasn't typed, so callers can test empty() instead of the
// count.
std::string word(const ChatArgs& a, int i, size_t max)
{
    return i <= a.count ? a.words[size_t(i)].substr(0, max) : std::string();
}

// The default convergence: a row of the preference table.
int32_t defaultConvergence()
{
    // 200 stands if the read leaves the variable alone.
    int32_t v = 200;
    prefGetByIndex(prefFindIndex("app.conv"), &v, true);
    return v;
}
// Without a message: stored and bound, not through the row's change hook (which announces it).
void setDefaultConvergence(int32_t v)
{
    // Table and bound variable are written together; with the table alone, code that reads
    // prefAppConv would keep the old distance.
    prefSetInt("app.conv", v);
    prefAppConv = v;
}

std::string loc(const char* key) { return chatNarrow(chatLocText(key)); }

// A whole number at the start of the word (trailing letters ignored, as a scan would); false for none.
bool number(const std::string& w, long long* out)
{
    const char* start = w.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but doesn't clear it, so an older ERANGE would otherwise be
    // taken for this word's.
    errno = 0;
    const long long v = strtoll(start, &end, 10);
    // No digits were read. "300m" gives 300, "abc" ends here.
    if (end == start)
        return false;
    *out = errno == ERANGE ? (v < 0 ? LLONG_MIN : LLONG_MAX) : v;
    return true;
}

// In the game world the player's vehicle; otherwise the reserved one (none for id 0).
const VehicleType* convergenceType()
{
    if (uiInGame()) {
        const Vehicle* v = persGetPlayerVehicle();
        return v ? v->type : nullptr;
    }
    GameClient* client = GameClient::existing();
    const uint32_t spec = client ? client->GetReservedWeapon().id : 0;
    return spec ? vehTypeGetBySpec(spec) : nullptr;
}

int32_t cmdConv(const char16_t* textIn)
{
    const std::string text = chatNarrow(textIn ? textIn : u"");
    const ChatArgs a = split(text.c_str(), 1);
    const VehicleType* type = convergenceType();
    // Without a vehicle, or with one that isn't an aircraft, the command shows or sets the general
    // default instead.
    const bool aircraft = type && type->Type == VEH_TYPE_AIR;
    long long n = 0;
    if (a.count < 1 || !number(a.words[1], &n)) {
        if (aircraft)
            uiChatPrintLine("%s %s %dm.", type->Id, loc("dotcom.conv.currentlyset").c_str(),
                            vehGetConvergence(vehtypeSpec(*type)));
        else
            uiChatPrintLine("%s %dm.", loc("dotcom.conv.defaultcurrentlyset").c_str(), defaultConvergence());
        return 0;
    }
    // Clamped while still a long long: 50 becomes 100, 900 becomes 800, and an overflowing number
    // also ends at a limit.
    const int range = n < kConvMin ? kConvMin : n > kConvMax ? kConvMax : int(n);
    if (!aircraft) {
        setDefaultConvergence(range);
        return 0;
    }
    // An aircraft's distance is stored under a key made from its vehicle spec, so aircraft of
    // different specs keep their own. The live gunsight is set as well, and the printed distance
    // is read back from it.
    char key[32];
    vehConvergenceKeyText(key, vehtypeSpec(*type));
    prefSetInt(key, range);
    persGunsightSetRange(float(range));
    uiChatPrintLine("%s %s %dm.", type->Id, loc("dotcom.conv.setto").c_str(), int(persGunsightGetRange()));
    if (uiInGame())
        uiChatPrintLine("%s", loc("dotcom.conv.newconvergence").c_str());
    return 0;
}

// Only the ammunition gesture may be started from the chat.
void emote(const std::string& name, const std::string& argument)
{
    // A prefix test in any case: "AMMO2" passes, "amm" doesn't, and other names are dropped
    // without a message.
    if (name.size() >= 4 && strncasecmp(name.c_str(), "ammo", 4) == 0)
        fpFPSStartEmote(name.c_str(), argument.c_str(), 0);
}

int32_t cmdEmote(const char* text)
{
    const ChatArgs a = split(text, 2);
    if (a.count >= 1)
        emote(word(a, 1, kEmoteWordMax), word(a, 2, kEmoteWordMax));
    return 0;
}

int32_t cmdAmmo(const char* text)
{
    emote("ammo", "");
    vehRequestAmmo(text);
    return 0;
}

int32_t cmdAspeed(const char* text)
{
    OwnVehicleState* own = persGetOwnVehicle();
    if (!own)
        return -1;
    const ChatArgs a = split(text, 1);
    long long n = 0;
    // The int limits keep the int(n) printed below equal to the number typed.
    if (a.count < 1 || !number(a.words[1], &n) || n < INT_MIN || n > INT_MAX) {
        uiChatPrintLine(".aspeed ClimbSpeedMPH");
        return 0;
    }
    // Stored in metres per second, while the player types and reads miles per hour.
    own->autopilotSetSpeed = double(n) / kMphPerMetrePerSecond;
    uiChatPrintLine("Autopilot speed set to  %d", int(n));
    return 0;
}

int32_t cmdWingman(const char* text)
{
    if (!persGetOwnVehicle())
        return -1;
    const ChatArgs a = split(text, 1);
    const std::string callsign = word(a, 1, kWingmanMax);
    if (callsign.empty()) {
        uiChatPrintLine(".wingman callsign");
        return 0;
    }
    persSetWingman(callsign.c_str());
    uiChatPrintLine("wingman set to %s", callsign.c_str());
    return 0;
}

int32_t cmdGraduate(const char* text)
{
    const ChatArgs a = split(text, 2);
    const std::string w = word(a, 1, kWordMax);
    TutorialManager* tutorials = TutorialManager::GetInstance();
    if (w.empty()) {
        uiChatPrintLine("You must specify true or false.");
    } else if (strcasecmp(w.c_str(), "true") == 0) {
        // Basic training stays as it is.
        for (const char* group : {"infantry", "armor", "fighter"})
            tutorials->SetComplete(group, -1, true);
        uiChatPrintLine("Basic training is compulsory, all other tutorial groups have been set to complete.");
    } else if (strcasecmp(w.c_str(), "false") == 0) {
        for (const char* group : {"basic", "infantry", "armor", "fighter"})
            tutorials->SetComplete(group, -1, false);
        uiChatPrintLine("Set all tutorial groups to incomplete");
    } else {
        uiChatPrintLine("We no longer allow you to set individual tutorials to complete/incomplete.");
    }
    return 0;
}

} // namespace

void squadRegisterVehicleCommands()
{
    // conv takes the wide line, so it needs the wide registration; the other handlers take narrow
    // text.
    chatRegisterCommandW(u"conv", cmdConv);
    chatRegisterCommand(u"emote", cmdEmote);
    chatRegisterCommand(u"em", cmdEmote);
    chatRegisterCommand(u"ammo", cmdAmmo);
    chatRegisterCommand(u"aspeed", cmdAspeed);
    chatRegisterCommand(u"wingman", cmdWingman);
    chatRegisterCommand(u"graduate", cmdGraduate);
}
