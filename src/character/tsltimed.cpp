/*
 * Journals each request for a timed model, then passes the same arguments on to the corpse code.
 */
#include "character/tsltimed.h"

#include "character/tslanim.h"
#include "net/netjournal.h"

void tslSpawnTimedModel(const char* path, const double position[3], const float* rotation, int ms, int flag)
{
    netJournal("tslSpawnTimedModel %s %.1f %.1f %.1f %d %d", path, position[0], position[1], position[2], ms, flag);
    tslAnimCreateCorpseFromFile(path, position, rotation, ms, flag);
}
