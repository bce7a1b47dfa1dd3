#pragma once
// Display devices, their screen modes and the monitors they drive.
//
// Devices are named "\\.\DISPLAY1", "\\.\DISPLAY2", ... in enumeration order; the first is
// the primary one. A monitor's device name is its device's name. A mode change holds until it
// is restored (null mode); a full-screen window on that device takes the mode in force.
// Main thread only. The system back end sits on SDL2; tests install their own table.
#include <cstdint>

struct PlatRect {
    int left, top, right, bottom;
};

struct PlatDisplayDevice {
    char name[32];         // device name, "\\.\DISPLAYn"
    char description[128]; // what the system calls it
    bool primary;
};

struct PlatDisplayMode {
    int width;
    int height;
    int bitsPerPixel; // storage bits: 32 for 8-bit-per-channel modes
    int refreshRate;  // 0: any
};

struct PlatMonitorInfo {
    char device[32]; // name of the device that drives it
    PlatRect monitor;
    PlatRect work; // the monitor less panels and docks
    bool primary;
};

// Results of a mode change, with the values of the calls they stand for.
enum : int {
    PLAT_DISP_CHANGE_SUCCESSFUL = 0,
    PLAT_DISP_CHANGE_FAILED = -1,
    PLAT_DISP_CHANGE_BADMODE = -2,
};

// A swappable source of displays. Every function must be set.
struct PlatDisplayBackend {
    bool (*enumDevice)(int index, PlatDisplayDevice* out);
    bool (*currentMode)(const char* device, PlatDisplayMode* out);
    // Null mode: back to the desktop mode. Returns a PLAT_DISP_CHANGE_* value.
    int (*changeMode)(const char* device, const PlatDisplayMode* mode);
    // Fills at most capacity records; returns the number of monitors, -1 when none can be read.
    int (*enumMonitors)(PlatMonitorInfo* out, int capacity);    // The device's listed modes by number from 0; false past the last or for an unknown device.
    bool (*enumMode)(const char* device, int index, PlatDisplayMode* out);
};

// Installs a back end (null: the system's). The table must outlive its use.
void platDisplaySetBackend(const PlatDisplayBackend* backend);

// False when there is no device with that index.
bool platEnumDisplayDevice(int index, PlatDisplayDevice* out);
// The mode in force on the device; false when the device is unknown.
bool platDisplayCurrentMode(const char* device, PlatDisplayMode* out);
int platDisplayChangeMode(const char* device, const PlatDisplayMode* mode);
int platEnumMonitors(PlatMonitorInfo* out, int capacity);
// The device's modes by number from 0, in the system's order (one per size, depth and refresh
// rate); false when there is no mode with that number.
bool platEnumDisplayMode(const char* device, int index, PlatDisplayMode* out);
