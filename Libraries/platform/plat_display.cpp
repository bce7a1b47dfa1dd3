/*
 * Answers display queries through a table of functions, g_backend, which starts as the SDL2 one
 * and can be swapped. The SDL functions that take a device name turn it into a zero-based index
 * through displayIndex, which also brings video up. A mode change here is a record, not a hardware
 * switch: sdlChangeMode stores the mode in g_modeInForce, and sdlCurrentMode and sdlEnumMonitors
 * report it in place of SDL's answer until a null mode clears it.
 */
#include "platform/plat_display.h"
#include "platform/plat_window.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

// Bounds g_modeInForce, so an index must be checked against it before use there; displays past the
// sixteenth are left out.
constexpr int kMaxDisplays = 16;

// Mode set on each display by a change; width 0 while the desktop mode is in force.
PlatDisplayMode g_modeInForce[kMaxDisplays];

bool ensureVideo() { return platVideoInit(); }

// "\\.\DISPLAY3" -> 2; -1 for any other text.
int displayIndex(const char* device)
{
    static const char kPrefix[] = "\\\\.\\DISPLAY";
    if (!device || strncmp(device, kPrefix, sizeof kPrefix - 1) != 0)
        return -1;
    const char* digits = device + sizeof kPrefix - 1;
    if (!*digits)
        return -1;
    int n = 0;
    for (const char* p = digits; *p; ++p) {
        // The size test comes before the multiplication, so n can't overflow: it reaches at most
        // 16 * 10 + 9 = 169 before the next digit is refused.
        if (*p < '0' || *p > '9' || n > kMaxDisplays)
            return -1;
        n = n * 10 + (*p - '0');
    }
    // The plain range test stands first, so a number out of range doesn't start video.
    if (n < 1 || n > kMaxDisplays || !ensureVideo() || n > SDL_GetNumVideoDisplays())
        return -1;
    return n - 1;
}

// Storage size, not colour depth: a format with 24 colour bits in 4 bytes gives 32, one with 15
// bits in 2 bytes gives 16. Formats packed below a byte per pixel have a byte count of 0 and fall
// back to their bit count.
int bitsOf(Uint32 format)
{
    int bytes = SDL_BYTESPERPIXEL(format);
    return bytes ? bytes * 8 : SDL_BITSPERPIXEL(format);
}

bool sdlEnumDevice(int index, PlatDisplayDevice* out)
{
    if (index < 0 || index >= kMaxDisplays || !ensureVideo() || index >= SDL_GetNumVideoDisplays())
        return false;
    memset(out, 0, sizeof *out);
    snprintf(out->name, sizeof out->name, "\\\\.\\DISPLAY%d", index + 1);
    const char* what = SDL_GetDisplayName(index);
    snprintf(out->description, sizeof out->description, "%s", what ? what : "");
    out->primary = index == 0;
    return true;
}

bool sdlCurrentMode(const char* device, PlatDisplayMode* out)
{
    int i = displayIndex(device);
    if (i < 0)
        return false;
    if (g_modeInForce[i].width > 0) {
        *out = g_modeInForce[i];
        return true;
    }
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(i, &m) != 0)
        return false;
    *out = {m.w, m.h, bitsOf(m.format), m.refresh_rate};
    return true;
}

int sdlChangeMode(const char* device, const PlatDisplayMode* mode)
{
    int i = displayIndex(device);
    if (i < 0)
        return PLAT_DISP_CHANGE_FAILED;
    if (!mode) {
        g_modeInForce[i] = {};
        return PLAT_DISP_CHANGE_SUCCESSFUL;
    }
    // Only a mode the display lists is accepted, as a driver would.
    int count = SDL_GetNumDisplayModes(i);
    for (int k = 0; k < count; ++k) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(i, k, &m) != 0)
            continue;
        // A refresh rate of 0 matches any, so the first listed mode of that size and depth wins.
        // The listed mode is stored, not the request, so the recorded rate is the display's own.
        if (m.w == mode->width && m.h == mode->height && bitsOf(m.format) == mode->bitsPerPixel &&
            (mode->refreshRate == 0 || mode->refreshRate == m.refresh_rate)) {
            g_modeInForce[i] = {m.w, m.h, bitsOf(m.format), m.refresh_rate};
            return PLAT_DISP_CHANGE_SUCCESSFUL;
        }
    }
    return PLAT_DISP_CHANGE_BADMODE;
}

int sdlEnumMonitors(PlatMonitorInfo* out, int capacity)
{
    if (!ensureVideo())
        return -1;
    int n = SDL_GetNumVideoDisplays();
    if (n <= 0)
        return -1;
    if (n > kMaxDisplays)
        n = kMaxDisplays;
    // The return value is the number of monitors, not of records filled: with capacity 1 and two
    // displays one record is written and 2 returned, so callers must bound their loop by both.
    for (int i = 0; i < n && i < capacity; ++i) {
        SDL_Rect b{}, u{};
        SDL_GetDisplayBounds(i, &b);
        if (SDL_GetDisplayUsableBounds(i, &u) != 0)
            u = b;
        // A changed mode resizes the monitor, as the desktop sees it.
        if (g_modeInForce[i].width > 0) {
            b.w = g_modeInForce[i].width;
            b.h = g_modeInForce[i].height;
            u = b;
        }
        PlatMonitorInfo& m = out[i];
        memset(&m, 0, sizeof m);
        snprintf(m.device, sizeof m.device, "\\\\.\\DISPLAY%d", i + 1);
        // Right and bottom lie one past the last pixel: x 1920 with width 1280 gives right 3200.
        m.monitor = {b.x, b.y, b.x + b.w, b.y + b.h};
        m.work = {u.x, u.y, u.x + u.w, u.y + u.h};
        m.primary = i == 0;
    }
    return n;
}

bool sdlEnumMode(const char* device, int index, PlatDisplayMode* out)
{
    int i = displayIndex(device);
    SDL_DisplayMode m;
    // A failed mode count is negative, so the index test refuses it too; m is read only after SDL
    // has filled it.
    if (i < 0 || index < 0 || index >= SDL_GetNumDisplayModes(i) || SDL_GetDisplayMode(i, index, &m) != 0)
        return false;
    *out = {m.w, m.h, bitsOf(m.format), m.refresh_rate};
    return true;
}

const PlatDisplayBackend kSdlBackend = {sdlEnumDevice, sdlCurrentMode, sdlChangeMode, sdlEnumMonitors, sdlEnumMode};
const PlatDisplayBackend* g_backend = &kSdlBackend;

} // namespace

// Keeps the pointer, not a copy of the table.
void platDisplaySetBackend(const PlatDisplayBackend* backend) { g_backend = backend ? backend : &kSdlBackend; }

bool platEnumDisplayDevice(int index, PlatDisplayDevice* out) { return out && g_backend->enumDevice(index, out); }

bool platDisplayCurrentMode(const char* device, PlatDisplayMode* out)
{
    return out && g_backend->currentMode(device, out);
}

int platDisplayChangeMode(const char* device, const PlatDisplayMode* mode)
{
    return g_backend->changeMode(device, mode);
}

int platEnumMonitors(PlatMonitorInfo* out, int capacity)
{
    if (!out || capacity <= 0)
        return -1;
    return g_backend->enumMonitors(out, capacity);
}

bool platEnumDisplayMode(const char* device, int index, PlatDisplayMode* out)
{
    return out && g_backend->enumMode(device, index, out);
}
