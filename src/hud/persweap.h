#pragma once
// What the weapons code asks of the player view.
// Runs the head-shake script event, at most once per 1200 ms.
void persHeadShake(const char* event);
