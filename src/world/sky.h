#pragma once
// Sky, sun glare and the timed script callbacks. Main thread only.

void skyUpdate();
// Legacy-path drawing, called only while the world is visible.
void skyRender();
void skySunGlareUpdate();
void skySunGlareReadDepth();
// Runs the timed script callbacks that are due.
void skyRunScriptTimers();
// Sky objects named name with the given detail and radius; 1, or 0 when they can't be made.
int skyInit(const char* name, int detail, float radius);
void skyKill();
// Flags the sky and terrain lighting for recomputation.
void skyRequestRelight();
// Whether a recomputation is pending (cleared when the lighting is recomputed).
bool skyRelightPending();
