#pragma once
// World markers: name tags, rank and role icons, range rings and type labels above other
// vehicles. The per-frame update decides per vehicle which markers show, how opaque and in which
// colour; the drawing reads the result from the vehicle record. Main thread only.
#include <cstdint>

struct Vehicle;

enum : uint8_t {
    WM_SHOW_TAG = 0x01,  // name tag
    WM_SHOW_RING = 0x02, // range ring (aircraft)
    WM_SHOW_TYPE = 0x04, // type label (enemy aircraft)
    WM_NEAR_100 = 0x08,  // rank and role icons
    WM_NEAR_500 = 0x10,  // tag line, squad voice icon
    WM_NEAR_20 = 0x20,   // proximity voice icon
    WM_MARKER_BITS = 0x3F,
};

constexpr uint32_t WM_HIGHLIGHT_COLOR = 0xBC68F7;

int wmInit();
int wmKill();
// -1 for a missing vehicle or type; 0 otherwise (unchanged when there is no player vehicle).
int wmUpdateVehicleMarker(Vehicle* vehicle);
bool wmIsIdentified(const Vehicle* vehicle);
// 0xAABBGGRR with alpha 0xFF.
uint32_t wmGetMarkerColor(const Vehicle* vehicle);
void wmGetMarkerColorRGB(const Vehicle* vehicle, float* red, float* green, float* blue);
// 0 ends the blinking; otherwise the marker blinks for `ms` from now.
void wmSetBlink(Vehicle* vehicle, int32_t ms);
int wmGetIconMode();
// Anything but 0, 1 and 2 is 0.
void wmSetIconMode(int mode);
// On a press (1): the next mode, stored as "app.iconmode".
int wmCycleIconMode(int press);
// Transport aircraft lose ring and type label when they are the enemy's.
bool wmIsTransport(const Vehicle* vehicle);

// Drawing, inside the world pass. The legacy pass answers -1 for an empty vehicle list.
int wmDrawMarkers();
void wmDrawMarkersCore();
void wmDrawVehicleMarker(Vehicle* vehicle);
void wmDrawVehicleMarkerCore(Vehicle* vehicle);

// The "gamerank" icon set the markers draw from (the HUD panels draw their icons from it too);
// null until the marker resources are loaded.
struct PersIconSet;
PersIconSet* wmRankIconSet();
