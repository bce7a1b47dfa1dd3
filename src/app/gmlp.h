#pragma once
// Frame loop: every subsystem's per-frame step in one fixed order, the frame clock, the
// frame-rate estimate, the game-loop start-up and shutdown, and the hand-off of the player's
// position to the voice client. Main thread only, except gmlpReadPosition.
#include <cstdint>

// Frame clock, written only by gmlpUpdateFrameClock (and zeroed by the window creation).
enum GmlpPeriod { GMLP_1000MS, GMLP_500MS, GMLP_200MS, GMLP_100MS, GMLP_50MS, GMLP_PERIODS };
extern const uint32_t gmlpPeriodMs[GMLP_PERIODS];
extern uint32_t gmlpFrameTime;     // ms since the clock's origin; the first reading is 1
extern uint32_t gmlpPrevFrameTime; // the previous frame's
extern uint32_t gmlpTickCount[GMLP_PERIODS]; // current time / period
extern uint32_t gmlpTickDelta[GMLP_PERIODS]; // periods crossed in this frame
extern uint32_t gmlpTick10ms;                // current time / 10

// Frame-rate estimate: measured every 2 frames, shown once a second.
extern float gmlpFrameRate;
extern float gmlpDisplayedFrameRate;

// The frame callback: returns 1.
int gmlpMain();
// Clock, network receive (one zero-wait transport poll) and input. Returns the keyboard
// time-of-day control's result.
int gmlpTick();
// Hands the terrain draw maps of the frame to the shadow-receiving pass (empty lists while
// "app.shadowreceivers" is 0). Run by the legacy frame after the terrain is drawn.
void gmlpCopyTerrainReceivers();
void gmlpUpdateFrameClock();
void gmlpUpdateFrameRate();
// Re-applies the perspective projection; returns 0.
int gmlpUpdateProjection();
// Game-loop start-up (inside the session start-up) and shutdown; both return 0.
int gmlpMainInit();
int gmlpMainKill();

// Zeroes the clock's ticks and current time and sets the previous time (the window creation
// and a frame-statistics reset).
void gmlpResetFrameClock(uint32_t previousTime);
// Logs " Long Frame %d MS" when the last frame took longer than thresholdMs; true when logged.
bool gmlpCheckLongFrame(int thresholdMs);

// The player's position for the voice client, written at the end of each frame while a player
// vehicle exists. Any thread may read it.
struct GmlpPosition {
    double x, y, z;             // world position
    float dirX, dirY, dirZ;     // camera forward unit vector
    // The cell host was connected and a player vehicle existed when it was written: the
    // voice thread reads this instead of the connections and vehicles the main thread changes.
    bool cellUpWithVehicle = false;
};
void gmlpReadPosition(GmlpPosition* out);
