#pragma once
// Window and display layer.
#include <cstdint>

struct PlatWindow;

using DdpCallback = int (*)();

void ddpSetInstance(void* instance);
// 0 on failure.
int ddpInit();
void ddpSetRunInBackground(bool on);
void ddpSetBlockScreenSaver(bool on);
void ddpSetDisplayInitCallback(DdpCallback cb);
void ddpSetPreFrameCallback(DdpCallback cb);
void ddpSetPostKillCallback(DdpCallback cb);
void ddpSetInitCallback(DdpCallback cb);
void ddpSetFrameCallback(DdpCallback cb);
void ddpSetKillCallback(DdpCallback cb);
// Creates the window and GL context, starts the device, then the session. False on failure.
bool ddpCreateWindow();
// One frame: the frame callback, pending screenshots, buffer swap, message drain.
void ddpRunFrame();
// Restores cursor and display, runs the kill callbacks, releases the context and window.
void ddpKill();
PlatWindow* ddpGetWindow();

// Display settings copied from the switches before the window opens.
extern int ddpColourDepth;
extern int ddpAlphaDepth;
