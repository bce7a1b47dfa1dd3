#pragma once
// Others' vehicles from the host's state updates, and the own vehicle's state and building-hit
// reports to it. Main thread only (the receive runs inside the frame's transport poll).
#include "net/vehstate.h"

#include <cstdint>

struct Vehicle;
struct OBJECT;
struct VehicleModelData;

// The vehicle code's names for the fields of the state record (one record, two descriptions):
//   stateBitsLow, stateBitsMid, stateBitsHigh   valueB (0x04), valueC (0x08), valueA (0x20)
//   updateFlags                 flags
//   carrierId, carrierPosition  linkId, linkValue (0x800)
//   carrierOffset, carrierHeading  stateBytes (0x1000): x, y, z as little-endian i16 in 0.01 m,
//                               then the heading byte in 360/255 degree units
//   acceleration, velocity, angularVelocity, angles   aux[0..3] (0x80), each 3 little-endian i16
//                               in 0.01 m/s2, 0.02 m/s, 0.001 rad/s and 0.0001 rad
//   position                    position (0x80), 0.01 m, the height plus 2000 m
//   controlMask, controlValues  turretMask, turrets[k] = two little-endian u16, 0 to 64800 (0x10)
//   firingMask                  firing[0] groups 0 to 7 (0x01), firing[1] groups 8 to 15 (0x02)
//   vehicleKey, vehicleFlags, callsign, badge, extraWord, unitName   vehicleType, identityFlags,
//                               playerName, valueF, unitId, squadName (0x40)
//   loadout, extraByte          byteD (identity flag 0x100), byteE (identity flag 0x08)
//   friendlyFireFlag            listByte
//   killerIndex                 trailer (0x400)
// The own report: ownValues[0] = reportNumber, ownValues[1] = vehicleValue, extraValue =
// eventFlags, extraFlag = exitShown (flag 0x10000); the infantry code's firstPersonValue has no
// field of its own yet (the record carries none besides these).
using VehicleStateUpdate = VehicleState;
constexpr uint32_t VS_BADLY_HURT = 0x200;
constexpr uint32_t VS_EXIT_SHOWN = 0x10000;

inline int16_t vehupdateGetI16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
inline void vehupdatePutI16(uint8_t* p, int16_t v)
{
    p[0] = uint8_t(uint16_t(v));
    p[1] = uint8_t(uint16_t(v) >> 8);
}

// Sets state i's bit in a record's value words: states 0-15 in valueB, 16-31 in valueC, the
// rest in valueA (the flags saying which words it carries are the caller's).
inline void vehupdatePutStateBit(VehicleState& r, int i)
{
    if (i < 16)
        r.valueB |= uint16_t(1u << i);
    else if (i < 32)
        r.valueC |= uint16_t(1u << (i - 16));
    else
        r.valueA |= 1u << (i - 32);
}

// The receiver of one record of a WORLD_UPDATE. 0.
int vehupdateProcessStateUpdate(const VehicleStateUpdate& update);
// Makes the vehicle of a full update: the vehicle, or null (logged).
Vehicle* vehupdateProcessPositionUpdateMsg(const VehicleStateUpdate& update);
// State entries, motion, carrier placement and soldiers' keys under the crew-role rule. 0.
int vehupdateApplyState(Vehicle* vehicle, const VehicleStateUpdate& update);
void vehupdateApplyVehicleFlags(Vehicle* vehicle, uint16_t flags);
// The host's removal notice: the listed vehicle of that id is released.
void vehupdateRemoveVehicle(uint32_t index);
// 0 with *out the new vehicle, or 1 (out null).
int vehupdateCreateVehicle(Vehicle** out, int typeIndex, int32_t ident, int32_t vehicleId, uint64_t key, int loadout);
// The orientation (rows: the vehicle's axes in the world) its drawn model has at these angles.
void vehupdateOrientationFromAngles(double out[9], const double angles[3]);
// Per frame for each remote vehicle: prediction, orientation, staleness, firing, the carrier ride.
void vehupdateRemoteFrame(Vehicle* vehicle);
// The shown fire of the groups whose trigger the host reports held (on the own vehicle only its
// unmanned mounts'): visual rounds from each bound muzzle, no damage, stores dropped once, the
// single shots' sounds and one looping sound per sound index while any group uses it.
void vehupdateRemoteFiring(Vehicle* vehicle);
// A remote shot's sound at the muzzle: its "_distant.wav" form (when there is one) beyond a
// quarter of 1609 m in front of the eye, nothing beyond 1609 m.
void vehupdatePlayDistantSounds(const char* sound, OBJECT* object, const double at[3], int category);
// Moves the remote vehicle's model to where it is shown (and its world position with it).
void vehupdatePlaceModel(Vehicle* vehicle);
void vehupdateCarrierStep(Vehicle* vehicle);
// A remote soldier on the ground under him by the posture query of mode (0 stand, 1 kneel,
// 2 prone): put on the highest ground contact above half a metre below him, and, while he
// moves, pushed out of what his body runs into. Without a physics world nothing.
void vehupdatePlaceSoldier(Vehicle* vehicle, int mode);
// A remote rider on its carrier's seat, mount or cargo place; a soldier in the own soldier's seat,
// or one that can't be placed, is hidden below the world.
void vehupdatePlaceRider(Vehicle* vehicle);
// The weapons of the current loadout in their slots, 65535 (-1: unlimited) rounds each, with
// each slot's muzzle (DOF 132 under the group's mount) and its flash (133, hidden).
void vehupdateBindWeapons(Vehicle* vehicle);
// The remote vehicle's clock against the sender's stamps, and its motion predicted to a time.
void vehSyncRemoteClock(Vehicle* vehicle, uint32_t stamp, uint32_t time);
void vehPredictRemoteState(Vehicle* vehicle, uint32_t time);
// Callsigns that carry a badge of their own: "<callsign>:<badge>" pairs separated by commas, from
// the setting VY7_SPECIAL_CALLSIGNS (read once; tests set it).
void vehupdateSetSpecialCallsigns(const char* table);
// The badge of a callsign by the table (case-insensitive), or -1.
int vehupdateSpecialBadge(const char* callsign);

// The own reports: at most every 100 ms (force: now), the state report of the first listed
// vehicle with a modelling record, then its building hits.
void vehupdateSendDamageReports(int force);
int vehupdateSendStateReport(Vehicle* vehicle, VehicleModelData* record);
void vehupdateSendBuildingHits(Vehicle* vehicle);
// The report of vehicle as it would be sent (tests): false for the first three calls.
bool vehupdateBuildHitReport(Vehicle* vehicle, VehicleModelData* record, VehicleState* out);
// Forgets the schedule (a new session).
void vehupdateReset();
