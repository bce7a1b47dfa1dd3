#pragma once
// The spawn place of the next spawn and the own vehicle's placement at it. Main thread only.
#include <cstdint>

struct Vehicle;
struct OBJECT;

// A pending spawn position and orientation (three doubles each) of a player-placed object kind
// (0 none); its supercell becomes the spawn supercell.
void mlQueueSpawnPosition(uint32_t positionKey, const double position[3], const double orientation[3]);
// The spawn place chosen for the next spawn: supercell x and y, spawn id, spawn number.
void mlSetSpawnStuff(int supercellX, int supercellY, int id, int flag);
// The spawn supercell, id and number, and whether a position is queued.
struct MlSpawnPlace {
    int spawnCellX, spawnCellY, spawnId, spawnNumber;
    bool spawnQueued;
    uint32_t queuedKind;
    double queuedPosition[3], queuedAngles[3];
};
const MlSpawnPlace& mlSpawnPlace();
// The supercell of a world coordinate (12800 m each, rounded toward minus infinity).
int mlSupercellOf(double metres);

// A spawn file's text: offsets added to the placed position and the pitch in radians. False
// when the first line doesn't give three numbers (then nothing is changed).
bool mlParseSpawnFile(const char* text, double offset[3], double* pitch);

// Puts the own vehicle's record at rest at the position (velocity null: 0).
void mlPlaceVehicle(Vehicle* vehicle, const double position[3], const double velocity[3], const double angles[3]);
// Places the own vehicle at the spawn place.
// The spawn point's place: the strategic record of the spawn supercell and id (looked up before and
// after its terrain is loaded), then the spawn object of the spawn number and type. False (the
// message logged, the own vehicle ended) when either is missing.
bool mlFindSpawnPoint(Vehicle* vehicle, double position[3], double angles[3]);
// How far the placement moved the spawn object's first vertex (placed minus base z, render
// frame); 0 for an object without vertices. The spawn point is lowered by it.
double mlSpawnVertexShift(OBJECT* spawn);
void mlResetVehiclePos(Vehicle* vehicle);
// An aircraft placed with no ground under its wheels is given its flying speed along its
// heading: true when it was.
bool mlAirStart(Vehicle* vehicle);
// The HUD's spawn waypoints of a placed vehicle: its origin, the mission's target and the
// mission's rally, attack, bomb and ammunition-request waypoints (the walk ends at one already
// shown).
void mlAddSpawnWaypoints(Vehicle* vehicle);
// Spawn protection on or off.
void mlSetSpawnProtection(Vehicle* vehicle, int on);
// Firing ends the protection of the player's own vehicle; others' shots change nothing.
void mlEndSpawnProtection(Vehicle* vehicle);

// Whether a placement at position (on host) is far from the last one: another host, or (outside
// a scenario) more than 512 m away.
bool mlIsFarJump(const double last[3], int64_t lastHost, const double position[3], int64_t host, bool scenario);
// Forgets the last placement (as at start).
void mlResetLastSpawn();
// Moves the world origin to the position and loads the terrain around it at once (two passes).
void mlMoveWorldTo(const double position[3]);
