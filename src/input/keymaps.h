#pragma once
// Key-map groups and their presets: which default control set each group uses, chosen from
// "cfml/presets.xml" by the saved choice or by the devices present. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/xmlloader.h"

enum : int { IMAP_GROUPS = 9 };
enum : int32_t { IMAP_REQUIRES_ANY = 0, IMAP_REQUIRES_JOYSTICK = 1, IMAP_REQUIRES_MOUSE = 2, IMAP_REQUIRES_KEYBOARD = 3 };

struct keymapPreset {
    int32_t group = 0;
    int32_t required = IMAP_REQUIRES_ANY;
    int32_t ez = 0;
    std::string name; // the group name, or group name "." the preset's name
    std::string path; // relative to the "cfml" folder
};

struct keymapGroup {
    std::vector<keymapPreset> presets;
    int selected = 0;
};

class ImapPresetLoader : public XMLLoader2<ImapPresetLoader> {
public:
    explicit ImapPresetLoader(const char* path);
    ~ImapPresetLoader() override;

private:
    bool category(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool preset(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    int m_group = -1;
};

// Reads "cfml/presets.xml" and chooses each group's preset.
void imapLoadPresets();
// False for a group outside 0..8; an index outside the list keeps the selection. The choice is
// stored under "input.presets.<group>". True when index is now selected.
bool imapSetKeymapPreset(int group, int index);
const keymapGroup* imapGetKeymapGroup(int group);
// The preset with the smallest "ez" not below level; true when the selection changed.
bool imapSelectPresetForLevel(int group, int level);
// "cfml/<path>" of the group's selected preset; empty without presets.
std::string imapGroupDefaultPath(int group);

// The vehicle type index of the n-th non-hidden member type of group; -1 when none.
int imapGroupVehicle(int group, int n);
// The type record of imapGroupVehicle (group, n), or null.
const struct VehicleType* imapGetKeymapVehicles(int group, int n);
// 1 when the aiming axes of the current vehicle are unbound or share mouse look's input.
int imapMouseLookSharesAim();
// The first-person torso-shares-mouse setting the infantry key maps decide.
int imapTorsoSharesMouse();
// Writes map to "cfml/<group name>.cfml" (ordinal < 0) or "cfml/<vehicle file>.cfml" of the
// group's ordinal-th member vehicle in the user folder; -1 when the file can't be made or the vehicle's file name is not a plain name.
int imapWriteKeymapFile(const struct keymap* map, int group, int ordinal);
