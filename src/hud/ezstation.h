#pragma once
// Aim stations of the simplified vehicles: each view of a simplified-control position may carry
// reticles (aim stations) that show a "reticle%d" mark where the station's gun would hit and turn
// the turret so that the mark moves to the window centre. The simplified-control manager and the
// vehicle request answer call these, over the records of the vehicle's control file. Main thread
// only.
#include "ml/ezfile.h"

namespace Trel {
class View;
}

// Wraps the axis angle into -180 .. 180 (any magnitude in one step) and limits it; a non-finite
// angle becomes 0 before the limits.
double ezClampAngle(EZCameraAxis* angle);

// Finds (once) the vehicle's weapon mount whose mount index is the station's turret number.
bool ezStationFindMount(EZReticle* station);
// The aim point (the first hit within 1000 m along the barrel, else 200 m out) on the screen:
// x, y in pixels from the top left, and the depth (1 or more: behind the eye).
void ezStationProject(EZReticle* station);
// After the station's turret step: projects, then corrects the turret when the aim point crossed
// the centre since the previous position.
void ezStationTrack(EZReticle* station);
// Before the station's turret step, once its state was saved (ezStationSaveState): traverse and
// elevation rates toward the centre.
void ezStationSteer(EZReticle* station);
// The screen position and the turret settings become the previous ones.
void ezStationSaveState(EZReticle* station);

// The crew key and the view a crew position opens: kinds 0 to 2 that view point, any other the
// external view with the simplified vehicle's own camera.
void ezEnterCrewView(int crew, int viewKind, int viewPoint);
// Loads the reticle view the simplified vehicle's current position names (shown) and names it
// "reticle%d" with index; null when none is named or it fails to load.
Trel::View* ezLoadReticleView(int index);

// Entering and leaving a crew position (a view of a simplified-control position); both 1.
int ezPositionEnter(EZView* position);
int ezPositionLeave(EZView* position);
// Enters the group's current position, then clears the manager's crew override.
void ezGroupEnterCurrent(EZPosition* group);
// Whether the current position's crew member is incapacitated.
bool ezGroupCurrentIncapacitated(const EZPosition* group);
EZView* ezGroupCurrentPosition(EZPosition* group);
