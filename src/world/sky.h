#pragma once
// Sky, sun glare and the timed script callbacks. Main thread only.

void skyUpdate();
// Legacy-path drawing, called only while the world is visible.
void skyRender();
void skySunGlareUpdate();
void skySunGlareReadDepth();
// Runs the timed script callbacks that are due.
void skyRunScriptTimers();
// Flags the sky and terrain lighting for recomputation.
void skyRequestRelight();
// Whether a recomputation is pending (cleared when the lighting is recomputed).
bool skyRelightPending();
