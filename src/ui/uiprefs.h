#pragma once
// The interface's preference hooks. Main thread only.

// The defaults step of a preference load: brings an older store to layout version 15, then
// sets every bound preference variable to its table default.
void uiSetDefaultSettings();
// The change hook of preference row `row` (0 to 108), run after the row's value changed.
void uiApplyPrefChange(int row);
// Scene features the preference handlers set (0x25 or 0x35); the terrain builds its shadow draw
// maps only while it is non-zero.
extern int uiSceneFeatureMask;
