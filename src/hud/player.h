#pragma once
// The script player: the one static record of the player's own state. Main thread only.

class Player {
public:
    // The player's country code as the game client holds it.
    // stand-in: the script player replaces this; the session and tests set the country.
    int GetCountry() const { return country; }
    int country = 0;
};

Player* playerGetPlayer();
