#pragma once
// The modelling record of the one vehicle the client simulates itself. Fields in the order the
// own-vehicle code lays them out; those its later steps add follow the critical counters.
#include <cstdint>

struct Vehicle;
struct OBJECT;
struct VehicleComponentTable;

struct VehicleModelData {
    char vehicleName[80];
    char vehicleObjectName[80];
    int32_t physicsVersion; // above 2: gyroscopic terms
    int32_t settleTicks;
    Vehicle* vehicle;
    OBJECT* objectTree;
    VehicleComponentTable* components; // owned
    void* engines;                      // owned engine list
    void* airfoils;                     // owned airfoil list
    int32_t selectionCounts[16];
    char selectionNames[16][4][32];
    uint32_t controlMode;
    uint32_t reportCallCount;
    uint32_t tickCount;
    double spawnPosition[3];
    double spawnAngles[3];
    int32_t crewKilled, prevCrewKilled;
    int32_t destroyed;
    int32_t criticalCount[6];
    int32_t criticalLimit[6]; // per critical-secondary class 1 to 6, counted by the component file
};
