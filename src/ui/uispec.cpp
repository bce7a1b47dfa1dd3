// Display and sound enumeration, graphics option support, the minimum specification and the
// clipboard.
#include "ui/uispec.h"

#include "ui/uiloc.h"
#include "ui/ui.h"

#include "core/dbg.h"
#include "platform/plat_display.h"
#include "platform/plat_memory.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_window.h"
#include "render/framebuffer.h"
#include "sound/audio.h"
#include "trel/message.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kMaxSoundDevices = 64;
// Preference rows of the graphics options.
enum : int {
    kRowWaterShaders = 12,
    kRowGrassShader = 21,
    kRowWaterReflections = 23,
    kRowWaterRefractions = 24,
    kRowNormalMaps = 51,
    kRowPostFilter = 52,
    kRowCombatSmoke = 105,
};

const char* systemGlText(unsigned name)
{
    // glGetString needs a current OpenGL context and can return null, which the caller must
    // handle.
    return reinterpret_cast<const char*>(glGetString(GLenum(name)));
}
uint64_t systemMemory()
{
    PlatMemoryStatus status{};
    // A failed query counts as 0 bytes, so the memory check then asks the user.
    return platMemoryStatus(&status) ? status.totalPhysical : 0;
}
const char* (*g_glText)(unsigned) = systemGlText;
uint64_t (*g_memory)() = systemMemory;

std::vector<AudioDeviceInfo> (*g_soundSource)() = AudioListDevices;
std::vector<UiSoundDevice> g_soundTable;
bool g_soundRead = false;

// "spec.bad.<requirement> spec.bad.continue" under "spec.bad": true for Yes.
bool askToGoOn(const char* requirement)
{
    // Both texts are copied into strings at once, because uiLocString2 returns a shared buffer
    // that its next call overwrites.
    const std::string caption = uiLocString2("spec.bad");
    std::string text = uiLocString2((std::string("spec.bad.") + requirement).c_str());
    text += " ";
    text += uiLocString2("spec.bad.continue");
    return platMessageBox(caption.c_str(), text.c_str(), PLAT_MB_YESNO | PLAT_MB_ICONWARNING) == PLAT_IDYES;
}

// GLEW fills these flags in when it is initialised, so the answer means something only after that.
bool armPrograms() { return GLEW_ARB_fragment_program && GLEW_ARB_vertex_program; }
bool framebuffers()
{
    const FBOExtensions* fbo = fboGetExtensions(0, true);
    return fbo && fbo->supported();
}

} // namespace

bool displayListAdapters(std::vector<UiAdapter>& list)
{
    PlatDisplayDevice device{};
    for (int d = 0; platEnumDisplayDevice(d, &device); ++d) {
        PlatDisplayMode mode{};
        if (!platEnumDisplayMode(device.name, 0, &mode))
            continue;
        // The number comes from the device index, not the list position: if the first device
        // reports no mode, the list begins with "Display 2".
        list.push_back({"Display " + std::to_string(d + 1) + " - " + device.description, device.name});
    }
    return !list.empty();
}

bool displayListModes(int adapter, std::vector<std::string>& list)
{
    // The adapter number is a position in the list from displayListAdapters, which leaves out
    // devices without modes, so that list is rebuilt to find the device name.
    std::vector<UiAdapter> adapters;
    displayListAdapters(adapters);
    if (adapter < 0 || size_t(adapter) >= adapters.size())
        return false;
    PlatDisplayMode mode{};
    for (int m = 0; platEnumDisplayMode(adapters[size_t(adapter)].device.c_str(), m, &mode); ++m) {
        // Modes below 800 x 600 or 32 bits are left out: 1920x1080x16 is dropped, 800x600x32 is
        // kept.
        if (mode.width < 800 || mode.height < 600 || mode.bitsPerPixel < 32)
            continue;
        char text[48];
        snprintf(text, sizeof text, "%dx%dx%d", mode.width, mode.height, mode.bitsPerPixel);
        // Modes with the same size and depth produce the same text and are listed once.
        if (std::find(list.begin(), list.end(), text) == list.end())
            list.emplace_back(text);
    }
    return !list.empty();
}

bool soundListDevices(std::vector<UiSoundDevice>& list)
{
    if (!g_soundRead) {
        // Set before reading, so the devices are enumerated once even when none are found. Later
        // calls append the remembered table.
        g_soundRead = true;
        for (const AudioDeviceInfo& d : g_soundSource()) {
            if (g_soundTable.size() >= kMaxSoundDevices)
                break;
            // The default device is listed under the id "Primary" in place of its own.
            g_soundTable.push_back({d.name, d.isDefault ? "Primary" : d.id});
        }
    }
    list.insert(list.end(), g_soundTable.begin(), g_soundTable.end());
    return !list.empty();
}

bool specIsFeatureSupported(int row)
{
    // Reflections, refractions and the post filter need framebuffer objects as well as shader
    // programs. A row not named here counts as unsupported.
    switch (row) {
    case kRowWaterShaders:
    case kRowNormalMaps:
    case kRowGrassShader: return armPrograms();
    case kRowWaterReflections:
    case kRowWaterRefractions:
    case kRowPostFilter: return framebuffers() && armPrograms();
    case kRowCombatSmoke: return true;
    default: return false;
    }
}

bool uiCheckMinimumSpec()
{
    const char* version = g_glText(GL_VERSION);
    // atoi stops at the first dot, so "4.6.0" reads as 4 and passes, while "1.5" reads as 1 and
    // brings up the question. Answering Yes moves on to the next check, so several questions can
    // follow each other.
    if (!version || atoi(version) < 2) {
        dbgPrintf("Minimum Spec not met: opengl min version %s", version ? version : "na");
        if (!askToGoOn("openglversion"))
            return false;
    }
    const char* shading = g_glText(GL_SHADING_LANGUAGE_VERSION);
    const int major = shading ? atoi(shading) : 0;
    // Guards the read at shading + 2: a text of one character ends at index 1, and index 2 would
    // lie beyond its terminator.
    const bool shortText = !shading || !shading[0] || !shading[1];
    // The minor version matters only for major version 1: "1.20" gives 20 and passes, "1.10" gives
    // 10 and does not, and "4.60" passes on its major number alone.
    if (!shading || major < 1 || (major == 1 && (shortText || atoi(shading + 2) < 20))) {
        dbgPrintf("Minimum Spec not met: shader model %s", shading ? shading : "na");
        if (!askToGoOn("shadermodel"))
            return false;
    }
    const float gib = float(g_memory()) / 1024.0f / 1024.0f / 1024.0f;
    // 1.5 GiB brings up the question, 2 GiB does not. As this is the last check, the user's answer
    // is the result.
    if (gib < 1.8f) {
        dbgPrintf("Minimum Spec not met: not enough system memory: %.2f", double(gib));
        return askToGoOn("systemmemory");
    }
    return true;
}

std::u16string uiClipboardCallback(const char16_t* text)
{
    static std::u16string held;
    // One callback serves both directions: a text is copied to the clipboard and an empty string
    // returned, while null reads the clipboard.
    if (text) {
        platClipboardSetText(Trel::ToUtf8(text));
        return std::u16string();
    }
    held = Trel::ToWide(platClipboardGetText().c_str());
    return held;
}

void uiSetSpecSourcesForTest(const char* (*glText)(unsigned), uint64_t (*memory)())
{
    // Null restores the system source, separately for each of the two.
    g_glText = glText ? glText : systemGlText;
    g_memory = memory ? memory : systemMemory;
}

void uiSetSoundDeviceSourceForTest(std::vector<AudioDeviceInfo> (*source)())
{
    g_soundSource = source ? source : AudioListDevices;
    // The remembered devices and the flag are dropped together, so the next listing reads from the
    // new source.
    g_soundTable.clear();
    g_soundRead = false;
}
