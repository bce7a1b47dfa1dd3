#pragma once
// The page the interface shows when the player next leaves the game world.
#include <cstdint>
#include <string>

// Stores the page name, its value (a negative value becomes 0) and whether the page is pending
// (a pending page gives way to the default one once shown); the stored value.
int32_t uiSetDespawnInfo(const char* page, int32_t value, int32_t pending = 1);
const std::string& uiDespawnPage();
int32_t uiDespawnDelay();
bool uiDespawnFlag();
