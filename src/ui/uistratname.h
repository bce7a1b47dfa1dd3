#pragma once
// The game view's display of the strategic object name the soldier stands at. Main thread only.

// Shows the name (show) or hides the display.
void uiShowStratName(const char16_t* text, bool show);
