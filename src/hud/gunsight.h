#pragma once
// Gunsights: the ".gs" reticle files of vehicle, instrument, binocular and scope sights, their two
// process-wide records, the drawing pass, the sight controls and torpedo director, and the
// ballistic range tables they read. Coordinates are mils of a 6400-mil circle drawn at depth 1000
// in front of the eye (x right, y up). Main thread only.
#include "trel/font.h"

#include <cstdint>

struct OBJECT;
struct weapAmmoType;

// ---------------------------------------------------------------- ballistic tables

constexpr int RANGE_TABLE_ENTRIES = 2001; // entry i: the range 10 i m

// A shot fired horizontally at sea level: per 10 m of slant range the time of flight (s), the drop
// below the line of departure (m, downward) and the drop's angle from the muzzle (degrees, down).
struct RANGE_TABLE {
    float time[RANGE_TABLE_ENTRIES];
    float drop[RANGE_TABLE_ENTRIES];
    float angle[RANGE_TABLE_ENTRIES];
};

// Fills the table up to the maximum range (m); entries beyond it are 0. 1; 0 when the ammunition
// cannot fly (null, ballistic coefficient 0, non-finite speed or drag) and the table is left 0. A
// maximum below 0 leaves the table unchanged (result 1).
int persGunsightBuildRangeTable(RANGE_TABLE* table, const weapAmmoType* ammo, float maxRange);
// The table's angle (degrees) at a range, linear between entries; the last entry at the table's
// end, 0 without a table or for a negative range. Inline: the drawing pass asks for it per mark.
inline float persGunsightRangeTableAngle(const RANGE_TABLE* table, float range)
{
    if (!table || !(range >= 0))
        return 0;
    const float m = range * 0.1f;
    if (m >= float(RANGE_TABLE_ENTRIES - 1))
        return table->angle[RANGE_TABLE_ENTRIES - 1];
    const int i = int(m);
    return table->angle[i] + (range - 10.0f * float(i)) * 0.1f * (table->angle[i + 1] - table->angle[i]);
}
// The ground range (m) of a shell fired at the elevation (degrees); 0 outside (0, 90) or when the
// ammunition cannot fly.
float persGunsightCalcRangeForElevation(const weapAmmoType* ammo, float elevation);
// Mortar ammunition: the elevation (35 to 88 degrees) whose range brackets the wanted range; other
// ammunition: the range table's drop angle at the range (at most 19900 m). 1 with the angle in
// radians in *out; 0 for an unknown ammunition, a gun angle of 0, or a mortar range no elevation
// brackets (then *out is still 35 degrees).
int persGunsightCalcMortarSightAngle(float* out, const char* ammoName, float range);
// The same search over first, first + 1, ..., last degrees (at most 100); the first elevation
// when none brackets the range.
float persGunsightCalcElevationForRange(const weapAmmoType* ammo, float range, int first, int last);
// The angle (radians, negative) under which a bomb released at the altitude (m) and speed (m/s)
// hits the ground; 0 when the bomb cannot fly.
float persBombDropAngle(float altitude, float speed, const weapAmmoType* ammo);

// ---------------------------------------------------------------- records

constexpr int GUNSIGHT_MAX_ELEMENTS = 512;
constexpr int GUNSIGHT_MAX_VERTICES = 2048;
constexpr int GUNSIGHT_MAX_TEXT = 32;      // drawn glyphs per text
constexpr int GUNSIGHT_TEXT_STORED = 175;  // characters kept of a "text" element

enum GunsightCommand : int32_t {
    GS_NONE, GS_MAG, GS_FOV, GS_THINLINE, GS_THICKLINE, GS_TRIANGLE, GS_TRIANGLEFILL, GS_TEXT, GS_TEXTSCALEX,
    GS_TEXTSCALEY, GS_ANGLERANGEON, GS_ANGLERANGEOFF, GS_PITCHLADDER, GS_AMMOTYPE, GS_POS, GS_RANGE, GS_LINE,
    GS_RANGELINE, GS_PITCHSCALE, GS_ENDPITCHLADDER, GS_ANGLEOFFSET, GS_SETRANGEANGLEMIN, GS_SETRANGEANGLEMAX,
    GS_USETILT, GS_SETRANGEREADOUT, GS_LADDER, GS_BEARINGLADDER, GS_TORPEDOSOLUTION, GS_MAX, GS_COMMAND_COUNT
};

// The command table's row names in code order.
const char* persGunsightCommandName(int code);

struct GunsightLadder {
    int32_t axis;   // 0 none, 1 vertical, 2 horizontal
    float sign;     // +1 or -1
    int32_t source; // 0 none, 1 bombsight altitude, 2 bombsight speed
    float minimum, maximum, span;
};

struct GunsightText {
    float x, y, size, angle; // mils, mils, mils, radians
    char text[GUNSIGHT_TEXT_STORED + 1];
};

struct GUNSIGHT_ELEMENT {
    int32_t code;
    float value;  // single-value commands
    void* data;   // owned: float[n], GunsightText, GunsightLadder or RANGE_TABLE (may be null)
};

struct GUNSIGHT {
    GUNSIGHT_ELEMENT elements[GUNSIGHT_MAX_ELEMENTS];
    int32_t count;
    RANGE_TABLE* firstRangeTable; // owned by its element
    float alignment[16];          // M0
    float spare[16];
    float current[16];            // M2, written into the sight object
    int32_t useTilt;
    OBJECT* sightObject;
};

// Record 0 is the main sight, 1 the instrument sight; null for any other kind.
GUNSIGHT* persGunsightRecord(int kind);

// Start-up: clears both records, loads the mask and overlay textures, makes the materials. 0 when
// an overlay texture is not valid (logged).
int persGunsightLoadTextures();
// Shutdown: resets both records and frees the textures.
void persGunsightFreeTextures();
// Releases every element's data and clears the record; matrices become identity.
void persGunsightReset(GUNSIGHT* record);
void persGunsightClearAll();
// Reads a ".gs" file into the record (the caller has reset it): 1, or 0 when it cannot be opened.
// Malformed lines are logged and skipped; elements beyond 512 are dropped (logged once).
int persGunsightLoad(GUNSIGHT* record, const char* path);
void persGunsightLoadMain(const char* path);
void persGunsightLoadInstrument(const char* path);
// The same reader over text in memory (fuzzing, tests); name is used in the log lines.
int persGunsightLoadText(GUNSIGHT* record, const char* name, const char* text, int length);

// Draws the record (0 main, 1 instrument): 1, or 0 when it has no elements.
int persGunsightDraw(int kind);
void persGunsightBeginFrame();
void persGunsightSetBaseFov(float degrees);
float persGunsightGetBaseFov();
// 1 with *out = base / m of the record's first "mag", else 0.
int persGunsightMainFov(float* out);
int persGunsightInstrumentFov(float* out);
// Places the glyphs of a text (at most 32 characters) centred at (x, y): 1, or 0 when it has no
// extent or is too long (logged).
int persGunsightDrawText(float x, float y, float size, float angle, const char16_t* text);
void persGunsightDrawScopeOverlay(int infantryType);
void persGunsightDrawBinocularOverlay();
// The overlay an infantry type draws with or without a bazooka in hand: "m9optic", "britscope",
// "germscope", "frenscope", "amerscope", or null for none.
const char* persGunsightScopeOverlayName(int infantryType, bool bazooka);

// The pen's ladder offsets (horizontal, vertical) of the last "ladder" element drawn.
void persGunsightLadderOffsets(float* horizontal, float* vertical);
// Pen of the drawing pass (tests and the controls read the set-range angles).
struct GunsightPen {
    float pos;
    const RANGE_TABLE* rangeTable;
    float range;
    int32_t polar;
    float angleOffset;
    float pitchScale;
    float textScaleX, textScaleY;
    float setRangeMin, setRangeMax; // degrees
    float ladderH, ladderV;
};
GunsightPen& persGunsightPen();

// Tests and benchmarks see every batch before the device draws it: primitive 0 lines, 1 filled
// triangles, 2 glyph triangles, 3 textured triangles (mask, overlays). Null: none.
using GunsightFlushHook = void (*)(int primitive, const FontTextVertex* vertices, int count);
void persGunsightSetFlushHook(GunsightFlushHook hook);
// Whether the device draws the batches (off for recording benchmarks and tests without a window).
void persGunsightSetDeviceDraw(bool on);

// ---------------------------------------------------------------- controls and director

// Per frame (update phase): moves the controls by their held inputs, hands the torpedo depth on,
// tilts the sight matrices and publishes the set range of the last drawing pass.
void persGunsightUpdateControls();
// The mapped-function handler of every sight key (codes 0x14, 0x15, 0x500 to 0x50D).
void persGunsightKeyHandler(int value, int code, const int* extra);
void persGunsightSetRangeFraction(float value);
float persGunsightGetRangeFraction();
// Stores the default convergence limited to 0 .. 800 m and returns it.
float persGunsightSetConvergence(float metres);
float persGunsightGetConvergence();
float persGunsightGetSetRange();
// The rotation (no translation) that turns the object `turned` so that its forward (y) axis
// points at the place `distance` metres along the forward axis of `along`, raised by `raise`
// radians; both need world matrices (DOF nodes). false, with the identity, otherwise.
bool persGunsightMatrix(float out[16], const OBJECT* turned, const OBJECT* along, float distance, float raise);
// The sight optics' alignment at a range: 1, or 0 when the record has no range table.
int persGunsightSetObject(int kind, OBJECT* mountNode, OBJECT* sightObject, float alignmentRange);
void persGunsightApplyMainMatrix();
void persGunsightApplyInstrumentMatrix();
void persGunsightClearObjects();
// The view's angle off the own vehicle's bow, radians (negative to the left); 0 without one.
float persGunsightCurrentBearing();

struct GunsightControls {
    float range, targetSpeed, targetAngle, torpedoDepth;             // fractions
    int32_t rangeInput, speedInput, angleInput, depthInput;          // -1, 0, +1
    float markedBearing;                                             // radians
    int32_t computeRequest;
    float runTime;                                                   // s; 0 none yet, -1 no solution
    float lead;                                                      // radians
    char ammoName[64];
    float publishedRange;
    int32_t published;
    uint32_t lastUpdate;
};
GunsightControls& persGunsightControls();

// Draw operations of the elements owned by the controls (called by the drawing pass).
void persGunsightDrawSetRangeReadout();
void persGunsightDrawBearingLadder(float y);
void persGunsightDrawTorpedoSolution(float y);
// Solves the director for the inputs: run time (s, -1 none) and lead (radians, unchanged when none).
void persGunsightSolveTorpedo(float bearing, float angleOnBow, float range, float targetSpeed, float torpedoSpeed,
                              float* runTime, float* lead);

// Line and text helpers of the drawing pass, shared with the control elements (mils).
void persGunsightAddLine(float x1, float y1, float x2, float y2);
