#include "ui/uidespawn.h"

namespace {
std::string g_page;
int32_t g_delay = 0;
} // namespace

void uiSetDespawnInfo(const char* page, int32_t delayMs)
{
    g_page = page ? page : "";
    g_delay = delayMs;
}
const std::string& uiDespawnPage() { return g_page; }
int32_t uiDespawnDelay() { return g_delay; }
