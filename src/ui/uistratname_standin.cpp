// stand-in: the game view's strategic name element replaces this; it only keeps the text.
#include "ui/uistratname.h"

namespace {
std::u16string g_shown;
}

void uiShowStratName(const char16_t* text, bool show) { g_shown = show && text ? std::u16string(text) : std::u16string(); }

const std::u16string& uiShownStratName() { return g_shown; }
