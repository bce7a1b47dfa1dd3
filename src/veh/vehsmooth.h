#pragma once
// Other players' vehicles between the server's state updates: the sender's clock offset is
// estimated, each received state is extrapolated to the present, and the shown state blends from
// where it was to the new extrapolation over a short time instead of jumping. Also the pool of
// vehicle object-data records. Main thread only.
#include <cstdint>

struct Vehicle;
struct VehicleObjectData;

// The smoothing state of one vehicle record (times in ms of the local game clock unless stated).
struct VehSmoothing {
    bool hasUpdate = false;     // an update was applied since the record was reset
    int32_t lastLocalTime = 0;  // local clock at the newest update applied
    int32_t updateLocalTime = 0; // the local time the newest update stands for
    int32_t updateAge = 0;      // local clock minus stamp at the newest update
    int32_t lastAdvanceTime = 0;
    double clockOffset = 0;     // ms; 0: not measured yet
    int32_t driftCount = 0;
    double duration = 0;        // s; 0: not set yet (then 0.1)
    double remaining = 0;       // s
    double positionError[3] = {};
    double axisError[2][3] = {};
    // The rotation last built from the simulated angles: unchanged angles reuse it.
    bool rotationKnown = false;
    double rotationAngles[3] = {};
    double rotation[4][4] = {}; // as VehicleDynamicsState::rotation
    // The drawn orientation last turned from the shown angles (vehupdateOrientationFromAngles):
    // the frame step keeps it while the angles and the orientation stand as they were.
    bool orientationKnown = false;
    double orientationAngles[3] = {};
    double orientation[9] = {};
};

// The record of a vehicle (held in the vehicle record); vehSmoothingReset when the vehicle
// record is given to another vehicle.
VehSmoothing* vehSmoothingOf(const Vehicle* vehicle);
void vehSmoothingReset(const Vehicle* vehicle);

// Applies the received state (Vehicle::motion.received) of an update stamped by its sender's
// clock; localTime is the game clock. Stamps are compared by their signed difference, so the
// sender's clock may wrap. A server-tracked vehicle passes the local clock as both.
void vehApplyStateUpdate(Vehicle* vehicle, uint32_t stamp, int32_t localTime);
// Extrapolates the simulated state (motion.predicted) to localTime and writes the shown state
// (motion.display), blended while a blend runs.
void vehAdvanceSmoothing(Vehicle* vehicle, int32_t localTime);

// Object-data records: a cleared record from the pool (last freed first) or a new one; null when
// memory runs out. Freed records go back to the pool; clearing frees what a record owns.
VehicleObjectData* vehObjectDataAlloc();
void vehObjectDataFree(VehicleObjectData* record);
void vehObjectDataClear(VehicleObjectData* record);
