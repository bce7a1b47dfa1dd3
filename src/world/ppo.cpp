/*
 * Lets a player choose, preview and build placeable objects described by XML specifications.
 * PPOSpecLoader reads the specs with their builder and spawn rules, and ppoSetPlacementList
 * filters them for one player into the shared placement list. fpPPOCreate makes a preview of the
 * chosen entry and installs it through ppoSetActive, which clears whatever belonged to the one
 * before. From there ppoBuild counts steps, ppoMarkPending begins a timed wait, and ppoPlaced or
 * ppoCancel drops the preview. This state lives in plain file-level variables without locks.
 */
#include "world/ppo.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "ui/chat_session.h"

#include <charconv>
#include <cstring>
#include <string>

namespace {

// May outlast the object it points at, so read it through ppoGetActive, which checks the
// registration first.
OBJECT* g_active = nullptr;
int g_buildSteps = 0;
// Game time in milliseconds; 0 means no cool-down.
uint32_t g_cooldownEnd = 0;
uint32_t g_colourOk = PPO_COLOUR_OK, g_colourNotOk = PPO_COLOUR_NOT_OK;
std::vector<std::string> g_hud;
std::string g_text;       // the placement's stored text
std::string g_popup;      // the popup's text while it is open
bool g_pending = false;
int g_activeSpec = 0;     // specification number of the active preview, 0 none
uint32_t g_pendingSince = 0;

void hud(const char* what) { g_hud.emplace_back(what); }

// An integer attribute; `fallback` when absent, false when present but not a whole number.
bool intAttr(xmlNodePtr node, const char* name, int* out, int fallback)
{
    *out = fallback;
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v)
        return true;
    const char* s = reinterpret_cast<const char*>(v);
    size_t n = std::strlen(s);
    int value = 0;
    auto r = std::from_chars(s, s + n, value, 10);
    // The whole text must be used up: "12" passes, while "12a", " 12", an empty text and a number
    // too big for int fail and leave the fallback in *out.
    bool ok = n > 0 && r.ec == std::errc() && r.ptr == s + n;
    xmlFree(v);
    if (ok)
        *out = value;
    return ok;
}

std::string textAttr(xmlNodePtr node, const char* name)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    if (v)
        xmlFree(v);
    // Longer texts are cut to 259 bytes.
    return s.size() > 259 ? s.substr(0, 259) : s;
}

} // namespace

// Both kinds of rule share onRule, which tells them apart by the element's name.
PPOSpecLoader::PPOSpecLoader()
{
    setElementHandler("spec", this, &PPOSpecLoader::onSpec);
    setElementHandler("builder", this, &PPOSpecLoader::onRule);
    setElementHandler("spawn", this, &PPOSpecLoader::onRule);
}

bool PPOSpecLoader::onSpec(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    // On leaving a spec no entry is current, so a rule outside a spec is not added to the last
    // one.
    if (!entering) {
        current_ = -1;
        return true;
    }
    int id, kind, leader, cooldown;
    bool ok = intAttr(node, "id", &id, 0) && intAttr(node, "kind", &kind, 0) && intAttr(node, "leader", &leader, 0) &&
              intAttr(node, "cooldown", &cooldown, 0);
    // ok is tested first, because a failed attribute stops the chain above and leaves the later
    // variables unset. The upper limit keeps the number within uint16_t.
    if (!ok || id < 1 || id > 0xFFFF || kind < 0 || cooldown < 0) {
        dbgMessage(DBG_OLD, 2, "ppo.xml: spec without a valid id, kind or cool-down left out (line %d)", int(node->line));
        return false;
    }
    // The first spec with a number wins.
    for (const PPOSpec& s : specs_)
        if (s.number == id) {
            dbgMessage(DBG_OLD, 2, "ppo.xml: spec %d repeated; left out", id);
            return false;
        }
    PPOSpec s;
    s.number = uint16_t(id);
    s.kind = kind;
    s.name = textAttr(node, "name");
    s.model = textAttr(node, "model");
    s.requiresLeader = leader != 0;
    s.cooldown = cooldown;
    specs_.push_back(std::move(s));
    // An index rather than a pointer, since a growing vector moves its elements.
    current_ = int(specs_.size()) - 1;
    return true;
}

bool PPOSpecLoader::onRule(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || current_ < 0)
        return false;
    PPOSpec& spec = specs_[size_t(current_)];
    PPORule r;
    // An absent attribute becomes -1; one that isn't a number drops the whole rule.
    if (!intAttr(node, "side", &r.side, -1) || !intAttr(node, "country", &r.country, -1) ||
        !intAttr(node, "class", &r.vehicleClass, -1) || !intAttr(node, "type", &r.vehicleType, -1)) {
        dbgMessage(DBG_OLD, 2, "ppo.xml: rule of spec %d with a bad number left out", int(spec.number));
        return false;
    }
    if (std::strcmp(reinterpret_cast<const char*>(node->name), "builder") == 0)
        spec.builders.push_back(r);
    else
        spec.spawns.push_back(r);
    return false;
}

bool PPOSpecLoader::loadFile(const char* path)
{
    specs_.clear();
    current_ = -1;
    // Set before the load, so a failed file isn't tried again by every findSpec.
    tried_ = true;
    setPath(path ? path : kPath);
    // Another loader's close clears the process-wide input list; this one may live longer.
    xmlLoaderRegisterInput();
    loaded_ = load(nullptr);
    current_ = -1;
    if (!loaded_ && fsExists(path ? path : kPath)) // a missing file was said by the loader
        dbgMessage(DBG_OLD, 2, "Player-placed object specifications %s not loaded", path ? path : kPath);
    return loaded_;
}

// The result points into the list, which loadFile clears, so a reload ends its use.
const PPOSpec* PPOSpecLoader::findSpec(int number)
{
    if (!tried_)
        loadFile();
    for (const PPOSpec& s : specs_)
        if (s.number == number)
            return &s;
    return nullptr;
}

PPOSpecLoader& ppoSpecLoader()
{
    static PPOSpecLoader loader;
    return loader;
}

void ppoLoadSpecs() { ppoSpecLoader().loadFile(); }

// Counts specs, so two specs of the same kind count as two.
int ppoKindCount() { return int(ppoSpecLoader().specs().size()); }

int ppoSpecsFor(PPOSpecLoader& loader, int side, int country, int vehicleClass, int vehicleType,
                std::vector<const PPOSpec*>* out, bool online)
{
    if (out)
        out->clear();
    int n = 0;
    // Spec numbers start at 1, so looking for 0 finds nothing and serves to trigger the load.
    loader.findSpec(0); // loads on first use
    for (const PPOSpec& s : loader.specs()) {
        if (online && s.kind == PPO_KIND_MOBILE_SPAWN)
            continue;
        bool may = false;
        for (const PPORule& r : s.builders)
            may |= r.matches(side, country, vehicleClass, vehicleType);
        // One matching builder rule is enough; a spec without builder rules is offered to nobody.
        if (!may)
            continue;
        ++n;
        if (out)
            out->push_back(&s);
    }
    return n;
}

bool ppoIsSpawnAllowed(int subtype, int country, int vehicleClass, int vehicleType)
{
    const PPOSpec* s = ppoSpecLoader().findSpec(subtype);
    if (!s)
        return false;
    // The rule's side is replaced by -1 and -1 is asked for, so the side has no say in spawning.
    for (const PPORule& r : s->spawns)
        if (PPORule{-1, r.country, r.vehicleClass, r.vehicleType}.matches(-1, country, vehicleClass, vehicleType))
            return true;
    return false;
}

PPOPlacementList& ppoPlacementList()
{
    static PPOPlacementList list;
    return list;
}

int ppoSetPlacementList(int side, int country, int vehicleClass, int vehicleType, bool online)
{
    std::vector<const PPOSpec*> specs;
    ppoSpecsFor(ppoSpecLoader(), side, country, vehicleClass, vehicleType, &specs, online);
    PPOPlacementList& list = ppoPlacementList();
    list.items.clear();
    for (const PPOSpec* s : specs)
        list.items.push_back({s->number, s->requiresLeader});
    // The selection is -1 exactly when the list is empty.
    list.current = list.items.empty() ? -1 : 0;
    return int(list.items.size());
}

int ppoSelectNext(int next)
{
    PPOPlacementList& list = ppoPlacementList();
    if (list.items.empty()) {
        list.current = -1;
        return -1;
    }
    // A selection outside the list goes to the first entry without advancing. Otherwise it wraps:
    // with three entries, next from 2 gives 0.
    if (list.current < 0 || list.current >= int(list.items.size()))
        list.current = 0;
    else if (next)
        list.current = (list.current + 1) % int(list.items.size());
    hud("updatePrimaryView(true)");
    return list.current;
}

void ppoStartBuildTool()
{
    PPOPlacementList& list = ppoPlacementList();
    if (list.current < 0 && !list.items.empty())
        list.current = 0;
}

OBJECT* ppoGetActive() { return obIsRegistered(g_active) ? g_active : nullptr; }

void ppoSetActive(OBJECT* object)
{
    // Setting the same object again must not release it or lose its steps and pending mark.
    if (g_active == object)
        return;
    // An object that is no longer registered is not queued, since the pointer may be stale.
    if (g_active && obIsRegistered(g_active))
        obpoolQueueRelease(g_active);
    g_active = object;
    g_buildSteps = 0;
    g_pending = false;
    g_activeSpec = 0;
    g_text.clear();
    g_popup.clear();
    if (!object)
        hud("updatePrimaryView(false)");
}

OBJECT* fpPPOCreate(int placementId, void*, void*, void*, int)
{
    int id = placementId;
    // An id below 1 means the entry selected in the placement list.
    if (id < 1) {
        const PPOPlacementList& list = ppoPlacementList();
        if (list.current < 0 || list.current >= int(list.items.size()))
            return nullptr;
        id = list.items[size_t(list.current)].id;
    }
    const PPOSpec* s = ppoSpecLoader().findSpec(id);
    if (!s || s->model.empty())
        return nullptr;
    OBJECT* preview = obpoolGetInstance(s->model.c_str());
    if (!preview)
        return nullptr;
    preview->user = const_cast<PPOSpec*>(s);
    ppoSetActive(preview);
    // Must follow ppoSetActive, which resets it to 0.
    g_activeSpec = s->number;
    return preview;
}

int ppoBuild(uint32_t* state, uint32_t*, int* posture)
{
    // No step is counted without a live preview or during the cool-down; state and posture then
    // stay untouched.
    if (!ppoGetActive() || ppoInCooldown())
        return 0;
    ++g_buildSteps;
    if (state)
        *state |= 0x1;
    if (posture)
        *posture = 1;
    return 1;
}

int ppoBuildSteps() { return g_buildSteps; }

// A preview counts as being built from the first successful ppoBuild until ppoStopBuild or a
// change of preview.
OBJECT* ppoGetBuild() { return g_buildSteps > 0 ? ppoGetActive() : nullptr; }

void ppoStopBuild() { g_buildSteps = 0; }

void ppoSetCooldownEnd(uint32_t gameMs) { g_cooldownEnd = gameMs; }
uint32_t ppoCooldownEnd() { return g_cooldownEnd; }

// Signed difference, so a wrapped game clock still compares.
bool ppoInCooldown() { return g_cooldownEnd != 0 && int32_t(g_cooldownEnd - gmlpFrameTime) > 0; }

void ppoCancel(bool clearList)
{
    ppoSetActive(nullptr);
    if (clearList) {
        ppoPlacementList().items.clear();
        ppoPlacementList().current = -1;
    }
}

void ppoRefresh(int flag)
{
    if (flag == 1)
        ppoSetActive(nullptr);
    hud("ppoRefresh");
}

void ppoSetPlacementText(const std::string& text) { g_text = text; }
const std::string& ppoPlacementText() { return g_text; }

// Null sends the stored placement text; an empty string is sent as it is.
void ppoNotify(const char* text) { uiGameEventCall(29, text ? std::string(text) : g_text); }
void ppoHudEvent(const char* text) { ppoNotify(text); }

void ppoShowMessage(const char* key, const std::vector<std::string>& args)
{
    if (key && *key)
        chatPrintLocArgs(-1, -1, -256, key, args);
}

// Calling it again restarts the wait.
void ppoMarkPending()
{
    if (!ppoGetActive())
        return;
    g_pending = true;
    g_pendingSince = gmlpFrameTime;
}

bool ppoIsPending() { return g_pending; }

// True means the wait is over, by time or because the preview is gone. The mark itself stays until
// the preview changes.
bool ppoPendingCheck()
{
    if (!g_pending)
        return false;
    // Unsigned difference: a wrapped clock still measures the wait.
    return !ppoGetActive() || uint32_t(gmlpFrameTime - g_pendingSince) >= PPO_PENDING_MS;
}

void ppoPlaced(int specNumber)
{
    // A report for another spec is ignored, so it can't remove a preview the player has since
    // switched to.
    if (!g_pending || !ppoGetActive() || g_activeSpec == 0 || g_activeSpec != specNumber)
        return;
    ppoSetActive(nullptr);
}

int ppoInitPopup(OBJECT* object)
{
    const PPOSpec* spec = g_activeSpec ? ppoSpecLoader().findSpec(g_activeSpec) : nullptr;
    if (!object || object != ppoGetActive() || !spec)
        return 0;
    g_popup = spec->name;
    // The name is quoted for the script, so quote marks go around the result of chatScriptQuote,
    // not the raw text.
    uiCallScriptFunction("openPpoPopup", {std::to_string(spec->number), "\"" + chatScriptQuote(spec->name) + "\""});
    return 1;
}

const std::string& ppoPopupText() { return g_popup; }

int ppoDamageFromEnergy(int ammoType, int energy)
{
    if (energy <= 0)
        return 0;
    switch (ammoType) {
    case PPO_AMMO_BALLISTIC:
        // Whole-number division: 100 gives 25, and anything below 4 gives 0.
        return energy / 4;
    case PPO_AMMO_GRENADE:
    case PPO_AMMO_AIRBURST:
    case PPO_AMMO_BOMB:
    case PPO_AMMO_ROCKET:
    case PPO_AMMO_PLACED:
    case PPO_AMMO_NUKE:
    case PPO_AMMO_MORTAR:
    case PPO_AMMO_ARTILLERY:
        return energy;
    default: // torpedoes run below, knives don't dent sandbags; unknown codes do nothing
        return 0;
    }
}

// The preference holds a signed number; the casts carry all 32 bits of the colour both ways.
void ppoLoadPreviewColours()
{
    g_colourOk = uint32_t(prefGetInt("app.ppook", int32_t(PPO_COLOUR_OK)));
    g_colourNotOk = uint32_t(prefGetInt("app.pponok", int32_t(PPO_COLOUR_NOT_OK)));
}

uint32_t ppoPreviewColour(bool placeable) { return placeable ? g_colourOk : g_colourNotOk; }

const std::vector<std::string>& ppoHudLog() { return g_hud; }
void ppoHudLogClear() { g_hud.clear(); }
