#pragma once
// Sky, sun and moon: the sky dome, the horizon bowl and band, the moon disk, the star field and
// (in scenario mode) the five-face skybox; the "sun" and "moon" lights follow the time of day
// with colours blended from the terrain's lighting rows by the sun's elevation, the weather and
// the camera altitude. Every update also sets the scene fog and the near plane from the eye's
// height above the ground, and the sun's screen position feeds the lens flare. Positions are in
// the render frame (z negated: negative z points up). Main thread only.
#include "world/trndata.h"

#include <cstdint>

struct OBJECT;
class oglMaterial;
struct LIGHT_SOURCE;

// The five objects and the two lights, the star field, the flare and the materials. 1, or 0
// when a dome object or a disk model can't be made ("Can't find sunglare1.flt object!",
// "no child object in fullmoon1.flt object!", ...); what was built stays until skyKill.
int skyInit(const char* name, int segments, float radius);
// Per frame after the clock advanced: lights and colours, object placement on 200 ms
// boundaries (first frame, origin shifts), eye height, near plane and fog. 1; 0 when an object
// can't be positioned. Nothing happens (1) before skyInit made all five objects.
int skyUpdate();
// The sky on the legacy path (dome, band, moon, stars, bowl; or the skybox in scenario mode).
int skyRender();
// VY7_BARE_FRAME=1: no sky and no colour clears, the scene the sortie benchmark weighs them against.
bool skyBareFrame();
// The sky on the core path.
void skyRenderCore();
// Frees objects, flare target and skybox textures; lights stay in the light table.
void skyKill();

// Row 0 clear weather, row 2 overcast; nothing when unchanged and not forced. The fog values
// follow the option at the time of day.
void skySetLightingRow(int row, int fogOption, bool force);
int skyGetFogOption();
void skyGetFogValues(float* first, float* second);
// Both lights switched off and applied anew at the next update.
void skyRequestRelight();
// Whether a relight is still pending.
bool skyRelightPending();
// Test seam: the relight done, as an update with both lights leaves it.
void skyRelightDoneForTest();
// Null when the light couldn't be added.
LIGHT_SOURCE* skyGetSunLight();
LIGHT_SOURCE* skyGetMoonLight();
OBJECT* skyGetSunObject();
// The sky dome ("sky1"), null before skyInit.
OBJECT* skyGetDomeObject();
float skyGetEyeHeight();
// Loads the skybox of the scenario terrain (scenario mode only). Names resolve inside the
// scenario's terrain folders; anything that would leave them is refused.
void skyLoadSkybox();
// The core path's skybox material (null until a skybox is loaded there).
oglMaterial* skyGetSkyboxMaterial();

// Sun-glare steps around the lens flare.
void skySunGlareUpdate();
void skySunGlareCompute();
void skySunGlareReadDepth();
void skySunGlareOcclusionPass();
void skySunGlareFinish();

// Timed script callbacks of the interface (kept here for the frame loop's order).
void skyRunScriptTimers();

// Read-outs of the last update (tests, diagnostics).
struct SkyReadout {
    float sunAngle, moonAngle;
    float sunElevation;   // degrees
    float moonDepression; // degrees below the horizon (negative: above)
    float skyScale, fogScale, nearPlane;
    uint32_t horizonColour; // packed, red in the low byte
    TrnColourSet sunColours; // the set the sun was given
    bool sunOn, moonOn, moonHidden;
    int starsDrawn;
    float starAlpha; // 0 from -2 degrees of sun elevation up, 1 from -10 down
    int currentRow;
};
const SkyReadout& skyGetReadout();

// Test seams: the camera position (render frame) and the ground height under it; null
// restores the camera update's eye and the ground ray.
using SkyCameraFn = void (*)(float position[3]);
void skySetCameraHook(SkyCameraFn fn);
using SkyGroundFn = bool (*)(const float position[3], float* groundZ);
void skySetGroundHook(SkyGroundFn fn);
// The star field (512 points, fixed after skyInit).
const float (*skyGetStars())[3];
