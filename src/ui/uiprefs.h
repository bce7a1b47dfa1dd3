#pragma once
// The interface's preference hooks. Main thread only.
#include <cstdint>

// The defaults step of a preference load: brings an older store to layout version 15, then
// sets every bound preference variable to its table default.
void prefSetDefaults();
// The older name of the defaults step.
inline void uiSetDefaultSettings() { prefSetDefaults(); }
// The change hook of preference row `row` (0 to 108), run after the row's value changed.
void uiApplyPrefChange(int row);
// Scene features the preference handlers set (0x25 or 0x35); the terrain builds its shadow draw
// maps only while it is non-zero.
extern int uiSceneFeatureMask;

namespace Trel {
class View;
}
// A view's saved place under "view.<name>.x", ".y", ".width", ".height" (in 1024 x 768
// reference units) and ".visible", and its controls' values under their names. Flags: 1 values,
// 2 position, 4 size, 8 visibility. Nothing without a preference store or a view name.
void uiSaveViewSettings(Trel::View* view, int flags);
void uiRestoreViewSettings(Trel::View* view, int flags);
// The refresh rate "app.resolution" asked for (0: any).
int32_t uiPrefRefreshRate();
// Whether a language change waits for the next start.
bool uiRestartPending();
void uiPrefsResetForTest();
