#pragma once
// The script player: the one static record of the player's own state. Main thread only.
#include <cstdint>

struct Vehicle;

// What scripts see of the local player: every method reads the player state.
class Player {
public:
    // The selected persona's country (0 before one is selected).
    int GetCountry() const;
    Vehicle* GetVehicle() const;
    // The interface's game event 11 with the head-shake text, at most once in 1200 ms.
    void ShakeHead();
    // 1 - fatigue and 1 - blood loss of the stored crew position.
    float GetEnergy() const;
    float GetHealth() const;
    // 2 for country 4, else 1.
    int GetSide() const;
    // A soldier's weapon's range setting (200 when it gives none); 200 otherwise.
    int GetRangeSetting() const;

private:
    uint32_t lastShake_ = 0;
};

Player* playerGetPlayer();
// Vehicle class tests: the vehicle's class, or else the player vehicle's, is the sea vessel's
// ("SV_sea.1") or the bomber's ("AC_bomber.1"). Safe from any thread.
bool persIsSeaVessel(const Vehicle* vehicle);
bool persIsBomber(const Vehicle* vehicle);

#include "hud/hudswitch.h"
#include "hud/perscrew.h"
