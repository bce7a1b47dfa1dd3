#pragma once
// Interface services of the session start-up, with the least behaviour until the interface
// exists: views are remembered by name, scripts are not run. Main thread only.

struct UiView;

// Registers the interface's element kinds.
void uiRegisterElements();
// False when the machine is below the minimum specification (start-up stops).
bool uiCheckMinimumSpec();
// Starts the interface with its main script ("ui/game.js").
void uiStart(const char* script);
// Loads a view by name; the view, or null.
UiView* uiLoadView(const char* name, int show, int modal);
// A loaded view by name, or null.
UiView* uiFindView(const char* name);
// Runs a script in a view.
void uiRunScript(UiView* view, const char* script);
// The name of the view loaded last; empty before any.
const char* uiLastLoadedView();

// The two text fonts; false stops the session start-up.
bool fontInit();
void fontKill();
