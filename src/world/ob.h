#pragma once
// World objects: the per-frame object manager steps and the render statistics.
// Main thread only.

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
