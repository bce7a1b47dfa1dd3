#pragma once
// The game view's display of the strategic object name the soldier stands at. Main thread only.
#include <string>

// Shows the name (show) or hides the display.
void uiShowStratName(const char16_t* text, bool show);
// The name shown now; empty while hidden.
const std::u16string& uiShownStratName();
