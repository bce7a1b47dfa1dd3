#pragma once
// Time of day: one world clock in whole seconds since midnight, advanced once per frame from the
// frame clock at a rate in game seconds per real second. Main thread only; every call returns 0
// as its status where it returns anything.
#include <cstdint>

// The fixed time reported while a tutorial or scenario rules script runs (12:13:20).
constexpr uint32_t TOD_TUTORIAL_TIME = 44000;

// Noon, no remainder, rate 1.0; the last frame-clock sample is kept.
int todReset();
// Advances by the frame time; the first call after start-up only samples the frame clock.
int todAdvance();
// The time of day (TOD_TUTORIAL_TIME while a tutorial holds it); nothing written for null.
int todGetTime(uint32_t* seconds);
// Stored as given, without range check; 86400 and above wrap at the next advance.
int todSetTime(int32_t seconds);
int todSetRate(float rate);
float todGetRate();

// The setting VY7_TOD ("seconds" or "seconds,rate"), applied after the terrain's reset: a start
// time and rate for runs without a server. 1 when applied, 0 when unset or malformed (logged).
int todApplyStartSetting();

// Test seam: the frame clock todAdvance reads (null: the frame loop's gmlpFrameTime), and a way
// back to the never-reset state (all fields zero).
using TodClockFn = uint32_t (*)();
void todSetClockSource(TodClockFn fn);
void todClear();
