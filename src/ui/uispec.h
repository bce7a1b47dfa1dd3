#pragma once
// The interface's look at the machine: display adapters and their modes, sound devices, which
// graphics options the video hardware supports, the minimum-specification check at start-up and
// the clipboard. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct UiAdapter {
    std::string label;  // "Display <n> - <description>", n counted from 1
    std::string device; // the system's device name
};
struct UiSoundDevice {
    std::string description;
    std::string id; // "Primary" for the default device, else the text "app.sound" stores
};

// Appends every display device with at least one mode; true when the list then holds one.
bool displayListAdapters(std::vector<UiAdapter>& list);
// Appends the "WxHxB" texts of the adapter's modes of at least 800 x 600 and 32 bits, each
// once; false for an adapter index outside the list or without such a mode.
bool displayListModes(int adapter, std::vector<std::string>& list);
// Appends the sound devices (the first 64, read once per process); true when there is one.
bool soundListDevices(std::vector<UiSoundDevice>& list);
// Whether the video hardware supports the graphics option of that preference row.
bool specIsFeatureSupported(int row);
// False when a requirement failed and the player chose not to go on.
bool uiCheckMinimumSpec();
// The toolkit's clipboard: a text is put on the clipboard (empty answer); none reads it.
std::u16string uiClipboardCallback(const char16_t* text);

// Test seams: the GL texts (GL_VERSION, GL_SHADING_LANGUAGE_VERSION) and the physical memory in
// bytes the check reads (null: the system's), and the sound devices listed (null: the engine's;
// the table is read again on next use).
void uiSetSpecSourcesForTest(const char* (*glText)(unsigned name), uint64_t (*memory)());
struct AudioDeviceInfo;
void uiSetSoundDeviceSourceForTest(std::vector<AudioDeviceInfo> (*source)());
