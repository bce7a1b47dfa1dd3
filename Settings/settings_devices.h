#pragma once
// The dialog's five lists: languages, network routes, display devices, their resolutions and
// the sound outputs, each filled from the platform and the store and showing the stored choice.
#include <cstdint>
#include <string>
#include <vector>

class PreferenceStore;
class QComboBox;

// One display device, numbered by its place in the platform's enumeration.
struct DisplayDeviceEntry {
    int32_t number;
    std::u16string deviceName; // what "app.video" stores
    std::u16string description;
    std::u16string label; // "Display <number + 1> - <description>"
};

// One sound output. The primary driver (the system's default output) has no identifier.
struct SoundDeviceEntry {
    bool hasIdentifier = false;
    std::string identifier; // braced upper-case GUID text
    std::u16string description;
};

constexpr int SETTINGS_SOUND_DEVICE_MAX = 64;

// A source of sound outputs: calls `report` for each device, primary driver first, until it
// returns false.
using SettingsSoundReport = bool (*)(const SoundDeviceEntry& device, void* context);
using SettingsSoundEnumerator = void (*)(SettingsSoundReport report, void* context);
// Null: the client's FAudio outputs. Tests install their own list; the table refills then.
void settingsSetSoundEnumerator(SettingsSoundEnumerator enumerator);

// Filled once per run, the first time the sound card list is filled; at most 64 rows.
extern std::vector<SoundDeviceEntry> settingsSoundDevices;

// Every display device, whatever its state, in enumeration order.
void settingsBuildVideoTable(std::vector<DisplayDeviceEntry>& table);
// The devices that report a mode, each entry carrying its device name; selects the stored
// "app.video", else the first.
void settingsFillVideoCards(QComboBox* list, const std::vector<DisplayDeviceEntry>& table, const PreferenceStore& store);
// The selected card's modes of at least 800x600 at 32 bits, once per "WxHxB" text, in the
// platform's order; selects the stored "app.resolution", else the first.
void settingsFillResolutions(QComboBox* resolutions, const QComboBox* cards, const PreferenceStore& store);
// The sound table's rows, each carrying its identifier; selects the last row whose identifier
// text begins with the stored "app.sound" (case ignored), else row 0.
void settingsFillSoundCards(QComboBox* list, const PreferenceStore& store);
// The seven language names and the three routes in the language given; select the language and
// the stored route (none when that is outside 0..2).
void settingsFillLanguageList(QComboBox* list, int language);
void settingsFillConnections(QComboBox* list, int language, const PreferenceStore& store);

// What a sound entry's choice stores: its identifier text, or "Primary" for the primary driver.
std::u16string settingsSoundChoiceText(const QComboBox* list);
