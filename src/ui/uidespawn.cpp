/*
 * Three file-level values hold the page, delay and flag; a null page becomes empty and a negative
 * delay 0.
 */
#include "ui/uidespawn.h"

namespace {
std::string g_page;
int32_t g_delay = 0;
bool g_flag = true;
} // namespace

void uiSetDespawnInfo(const char* page, int32_t delayMs, bool flag)
{
    g_flag = flag;
    g_page = page ? page : "";
    g_delay = delayMs < 0 ? 0 : delayMs;
}
const std::string& uiDespawnPage() { return g_page; }
int32_t uiDespawnDelay() { return g_delay; }
bool uiDespawnFlag() { return g_flag; }
