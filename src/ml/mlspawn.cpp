#include "ml/mlspawn.h"

#include "net/netjournal.h"

void mlQueueSpawnPosition(uint32_t positionKey, const double position[3], const double orientation[3])
{
    netJournal("mlQueueSpawnPosition %u %.2f %.2f %.2f %.2f %.2f %.2f", positionKey, position[0], position[1],
               position[2], orientation[0], orientation[1], orientation[2]);
}

void mlSetSpawnStuff(int supercellX, int supercellY, int id, int flag)
{
    netJournal("mlSetSpawnStuff %d %d %d %d", supercellX, supercellY, id, flag);
}
