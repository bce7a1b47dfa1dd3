#include "ui/uistratname.h"

#include "ui/uigame.h"

// The name is the game view's interaction prompt: event 2 with the text shows it, event 2 alone
// hides it.
void uiShowStratName(const char16_t* text, bool show) { uiSetObjectInteraction(text, show); }
