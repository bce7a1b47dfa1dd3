#pragma once
// The game information panel: frame rate, time of day, the free camera's field of view, the map
// icon mode and the ping, and online a strip of the server's vehicle-state update intervals.
// Main thread only.
#include "hud/hudtext.h"

#include <cstdint>

class GameInfoView : public persHUDTextView {
public:
    GameInfoView();
    ~GameInfoView() override;
    void Draw() override;

private:
    // The fixed keys' label texts, taken again after each reload.
    const wchar_t* known(int key);
    const wchar_t* known_[7] = {};
    uint32_t knownGeneration_ = ~0u;
};

// Each vehicle-state update of the game server while online: the game-clock step since the last
// one joins the history (newest first, 75 kept) when the clock moved by less than 200 ms.
void persHUDPushUpdateInterval();
// The history (tests) and its reset.
const int32_t* persHUDUpdateIntervals(int* count);
void persHUDResetUpdateIntervals();

// Where the panel reads the last measured round trip to the game host (ms); null: the chat's.
void gameInfoSetPingSource(int32_t (*source)());
// The ping shown and when it was taken (tests reset it).
void gameInfoResetPing();
