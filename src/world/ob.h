#pragma once
// World objects: the per-frame object manager steps and the render statistics.
// Main thread only.
#include <cstdint>

// Start and end of each frame's object render statistics (begin clears the counters unless a
// count is pending; end accumulates).
void obRenderStatsBeginFrame();
void obRenderStatsEndFrame();
// Per-frame object manager update.
void obUpdateObjects();
// Per-frame update of the listed objects whose two low flag bits are set (legacy path only).
void obUpdateMarkedObjects();
// Frees the buffers held in the object code's named lookup tables.
void obFreeNamedTables();

// False stops the session start-up.
bool obmainInit();
// Logs "[obmainKill]".
void obmainKill();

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
