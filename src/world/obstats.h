#pragma once
// Render-call statistics of the object world: one counter per kind of GL draw call.
// Main thread only.
#include <cstdint>

enum ObRenderCall : int {
    OB_RC_DRAW_ARRAYS = 0,           // "glDrawArrays"
    OB_RC_DRAW_ARRAYS_INSTANCED,     // "glDrawArraysInstanced"
    OB_RC_DRAW_ELEMENTS,             // "glDrawElements"
    OB_RC_DRAW_ELEMENTS_INSTANCED,   // "glDrawElementsInstanced"
    OB_RC_DRAW_PIXELS,               // "glDrawPixels"
    OB_RC_DRAW_RANGE_ELEMENTS,       // "glDrawRangeElements"
    OB_RC_CALL_LISTS,                // "glCallLists"
    OB_RC_COUNT
};

struct ObRenderStats {
    uint64_t counters[OB_RC_COUNT];
};

// The statistics record, created on first use.
ObRenderStats* obGetRenderStats();
// Adds one to a counter; null records and unknown counters are ignored.
void obCountRenderCall(ObRenderStats* stats, int counter);
// Frees the record; nothing when it was never created. A later obGetRenderStats makes a new one.
void obFreeRenderStats();
