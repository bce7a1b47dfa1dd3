#include "hud/player.h"

Player* playerGetPlayer()
{
    static Player player;
    return &player;
}
