#pragma once
// What the interface loads when the player next leaves the game world.
#include <cstdint>
#include <string>

// stand-in: the spawn cycle's despawn handling reads these; until it is built they are only kept.
void uiSetDespawnInfo(const char* page, int32_t delayMs, bool flag = true);
const std::string& uiDespawnPage();
int32_t uiDespawnDelay();
bool uiDespawnFlag();
