#include "input/keymaps.h"

#include "core/pref.h"
#include "input/dip.h"
#include "input/imapname.h"

#include <cstdio>
#include <strings.h>

namespace {
keymapGroup g_groups[IMAP_GROUPS];

bool present(int32_t required)
{
    switch (required) {
    case IMAP_REQUIRES_JOYSTICK:
        return dipJoystickCount() > 0;
    case IMAP_REQUIRES_MOUSE:
        return dipHasMouse();
    case IMAP_REQUIRES_KEYBOARD:
        return dipHasKeyboard();
    default:
        return true;
    }
}

std::string prefKey(int group)
{
    char key[32];
    snprintf(key, sizeof key, "input.presets.%d", group);
    return key;
}

std::string attribute(xmlNodePtr node, const char* name)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}
} // namespace

ImapPresetLoader::ImapPresetLoader(const char* path) : XMLLoader2(path)
{
    setElementHandler("category", this, &ImapPresetLoader::category);
    setElementHandler("preset", this, &ImapPresetLoader::preset);
}

ImapPresetLoader::~ImapPresetLoader() = default;

bool ImapPresetLoader::category(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering) {
        m_group = -1;
        return true;
    }
    const std::string name = attribute(node, "name");
    m_group = -1;
    for (int g = 0; g < IMAP_GROUPS; ++g)
        if (strcasecmp(name.c_str(), imapGroupName(g)) == 0)
            m_group = g;
    return m_group >= 0;
}

bool ImapPresetLoader::preset(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || m_group < 0)
        return true;
    keymapPreset p;
    p.group = m_group;
    p.path = attribute(node, "path");
    p.ez = int32_t(strtol(attribute(node, "ez").c_str(), nullptr, 10));
    const std::string name = attribute(node, "name");
    p.name = imapGroupName(m_group);
    if (!name.empty())
        p.name += "." + name;
    const std::string required = attribute(node, "requires");
    p.required = !strcasecmp(required.c_str(), "joystick") ? IMAP_REQUIRES_JOYSTICK
                 : !strcasecmp(required.c_str(), "mouse")  ? IMAP_REQUIRES_MOUSE
                 : !strcasecmp(required.c_str(), "keyboard") ? IMAP_REQUIRES_KEYBOARD
                                                             : IMAP_REQUIRES_ANY;
    g_groups[m_group].presets.push_back(p);
    return true;
}

void imapLoadPresets()
{
    for (keymapGroup& g : g_groups)
        g.presets.clear();
    {
        ImapPresetLoader loader("cfml/presets.xml");
        loader.load(nullptr);
    }
    for (int group = 0; group < IMAP_GROUPS; ++group) {
        keymapGroup& g = g_groups[group];
        const int32_t p = prefGetInt(prefKey(group).c_str(), -1);
        if (p >= 0 && p < int32_t(g.presets.size())) {
            g.selected = p;
            continue;
        }
        for (size_t i = 0; i < g.presets.size(); ++i)
            if (present(g.presets[i].required)) {
                g.selected = int(i);
                break;
            }
    }
}

bool imapSetKeymapPreset(int group, int index)
{
    if (group < 0 || group >= IMAP_GROUPS)
        return false;
    keymapGroup& g = g_groups[group];
    if (index >= 0 && index < int(g.presets.size())) {
        g.selected = index;
        prefSetInt(prefKey(group).c_str(), index);
    }
    return g.selected == index;
}

const keymapGroup* imapGetKeymapGroup(int group)
{
    return group >= 0 && group < IMAP_GROUPS ? &g_groups[group] : nullptr;
}

bool imapSelectPresetForLevel(int group, int level)
{
    if (level == 0 || group < 0 || group >= IMAP_GROUPS || g_groups[group].presets.empty())
        return false;
    keymapGroup& g = g_groups[group];
    int best = -1;
    for (size_t i = 0; i < g.presets.size(); ++i)
        if (g.presets[i].ez >= level && (best < 0 || g.presets[i].ez < g.presets[size_t(best)].ez))
            best = int(i);
    if (best < 0 || best == g.selected)
        return false;
    g.selected = best;
    return true;
}

std::string imapGroupDefaultPath(int group)
{
    const keymapGroup* g = imapGetKeymapGroup(group);
    if (!g || g->selected < 0 || g->selected >= int(g->presets.size()))
        return {};
    return "cfml/" + g->presets[size_t(g->selected)].path;
}
