#pragma once
// Terrain start-up and shutdown as the world set-up calls them. The terrain module defines them;
// until it does, trnhooks.cpp gives weak stand-ins (start-up succeeds, shutdown does nothing).
int trnmainInit(const char* name, float a, float b);
void trnmainKill();
