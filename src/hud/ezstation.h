#pragma once
// Aim stations of the simplified vehicles: each crew position may carry stations that show a
// "reticle%d" mark where the station's gun would hit and turn the turret so that the mark moves
// to the screen centre. The simplified-control manager calls these. Main thread only.
#include <cstdint>
#include <vector>

struct Vehicle;
struct VehicleWeaponMount;
namespace Trel {
class View;
}

// An angle (degrees) with its limits.
struct EZAngle {
    float angle, minimum, maximum;
};
// Wraps the angle into -180 .. 180 and limits it; a non-finite angle becomes the minimum.
float ezClampAngle(EZAngle* angle);

struct EZAimStation {
    uint8_t centring = 0;              // cleared when the aim point reaches the screen centre
    int32_t index = 0;                 // the turret or weapon number it serves
    VehicleWeaponMount* mount = nullptr;
    Vehicle* vehicle = nullptr;
    float screen[3] = {};              // x, y (pixels), depth (1 or more: behind the eye)
    float prevScreen[3] = {};
    float prevAim[3] = {};
    float T0 = 0, E0 = 0;              // turret settings saved with the previous position
    float muzzle[3] = {}, aim[3] = {}; // render frame
    float minimum = -180, maximum = 180;
    int32_t traverseCommand = 0, elevationCommand = 0; // the last commands given (-1000 .. 1000)
};

struct EZCrewPosition {
    int32_t crew = 0;
    int32_t viewKind = 0;  // 0 .. 2 a view point, else the external view
    int32_t viewPoint = 0;
    int32_t bombBay = 0;   // 2: operate on entry and exit
    int32_t canopy = 0;
    std::vector<EZAimStation> stations;
};

struct EZPositionGroup {
    std::vector<EZCrewPosition> positions;
    int32_t current = 0;
};

// Finds (once) the vehicle's weapon mount whose mount index is the station's.
bool ezStationFindMount(EZAimStation* station);
// The aim point (the first hit within 1000 m along the barrel, else 200 m out) on the screen.
void ezStationProject(EZAimStation* station);
// Per frame for the tracked station: corrects the turret when the aim point crossed the centre.
void ezStationTrack(EZAimStation* station);
void ezStationTrackScreen(EZAimStation* station, int width, int height);
// Per frame for the steered station: traverse and elevation rates toward the centre.
void ezStationSteer(EZAimStation* station);
void ezStationSteerScreen(EZAimStation* station, int width, int height);
// Before each steering call: the screen position, depth and aim point and the turret settings
// become the previous ones.
void ezStationSaveState(EZAimStation* station);
// The manager's free-look bit: while set no station steers.
void ezSetFreeLook(bool on);
// The turret the EZ vehicle is working (-1 none).
int ezCurrentTurret();

// The crew key and the view a crew position opens: kinds 0 to 2 that view point, any other the
// external view with the simplified vehicle's own camera. Both records of a position enter so.
void ezEnterCrewView(int crew, int viewKind, int viewPoint);
// Loads the reticle view the simplified vehicle's current position names (shown) and names it
// "reticle%d" with index; null when none is named or it fails to load.
Trel::View* ezLoadReticleView(int index);

// Entering and leaving a crew position of a simplified vehicle. ezPositionEnter returns 1.
int ezPositionEnter(EZCrewPosition* position);
void ezPositionLeave(EZCrewPosition* position);
void ezGroupEnterCurrent(EZPositionGroup* group);
bool ezGroupCurrentIncapacitated(const EZPositionGroup* group);
EZCrewPosition* ezGroupCurrentPosition(EZPositionGroup* group);
