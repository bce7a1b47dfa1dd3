/*
 * Manages the life of the vehicle's modelling record and converts its motion between two axis
 * conventions. Initialising and freeing both go through the same clearing step, which releases the
 * owned lists and arrays and zeroes the rest. Sounds are stopped separately and before clearing,
 * since the slot numbers live in the record. The conversion copies the dynamics state into the
 * world state with some axes negated, then derives the body matrices and the model origin from it.
 */
#include "ml/mldata.h"

#include "core/euler.h"
#include "core/mat.h"
#include "ml/mlmodel.h"
#include "sound/sndslot.h"
#include "veh/fmparts.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"

#include <cstring>
#include <initializer_list>

// Clearing comes first and frees whatever the pointers hold, so the record must be zeroed or
// previously initialised, not raw memory. Sounds still playing have to be stopped beforehand,
// because their slots are zeroed here.
void mlInitModelData(VehicleModelData* d)
{
    if (!d)
        return;
    mlClearModelData(d);
    for (int i = 0; i < 4; ++i) {
        d->bodyToWorld[i][i] = 1.0f;
        d->worldToBody[i][i] = 1.0f;
        for (VehicleDynamicsState* s : {&d->state, &d->prevState, &d->worldState, &d->frameState})
            s->rotation[i][i] = 1.0;
    }
    d->staticFriction = 1.0f;
    d->dynamicFriction = 1.0f;
}

void mlFreeModelData(VehicleModelData* d)
{
    if (!d)
        return;
    // Must precede the clearing, which frees the component table and wipes the slot numbers needed
    // to stop the sounds.
    mlStopComponentSounds(d);
    mlClearModelData(d);
    delete d;
}

int mlClearModelData(VehicleModelData* d)
{
    if (!d)
        return 0;
    fmDeleteEngineTypeList(d->engines);
    fmDeleteAirfoilList(d->airfoils);
    vehFreeComponentTable(d->components);
    d->hitSegmentCount = 0;
    delete[] d->hitSegmentStart;
    delete[] d->hitSegmentEnd;
    delete[] d->hitSegmentObject;
    // Leaves every owned pointer null, so clearing the same record twice frees nothing twice.
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    return 0;
}

int mlStopComponentSounds(VehicleModelData* d)
{
    if (!d)
        return 1;
    // The record's own slots end with callbacks into it: they stop even without a component table.
    VehicleComponentTable* t = d->components;
    for (int32_t k = 0; t && k < t->count; ++k) {
        VehicleComponent& c = t->components[k];
        if (c.type == VEH_COMP_WEAPONMOUNT && c.detail) {
            auto* m = static_cast<VehicleWeaponMount*>(c.detail);
            // Zero marks a free weapon slot, while a haul point's slot counts as free at zero or
            // below and is reset to -1.
            for (int32_t& slot : m->weaponSoundSlots) {
                if (slot != 0) {
                    sndSlotStop(slot);
                    slot = 0;
                }
            }
        } else if (c.type == VEH_COMP_ENGINE) {
            fmStopEngineSounds(static_cast<EngineData*>(c.detail));
        } else if (c.type == VEH_COMP_HAULPOINT && c.haulSoundSlot > 0) {
            sndSlotStop(c.haulSoundSlot);
            c.haulSoundSlot = -1;
        }
    }
    // For these two sounds the started flag decides, not the slot number; the slot value itself is
    // left in place.
    auto stopStarted = [](int32_t& slot, int32_t& started) {
        if (started == 1)
            sndSlotStop(slot);
        started = 0;
    };
    stopStarted(d->stallSound, d->stallSoundStarted);
    stopStarted(d->windSound, d->windSoundStarted);
    for (int32_t* slot : {&d->flapWindSound, &d->rattleSound, &d->overstressSound, &d->fm.gearMotorSound,
                          &d->fm.flapMotorSound, &d->fm.gearJamSound,
                          &d->fm.flapJamSound}) {
        if (*slot > 0)
            sndSlotStop(*slot);
        *slot = 0;
    }
    return t ? 0 : 1;
}

namespace {

void copy3(double* to, const double* from) { std::memcpy(to, from, 3 * sizeof(double)); }

// x, z negated: the dynamics axes point opposite to the world's.
void flipXZ(double* to, const double* from)
{
    to[0] = -from[0];
    to[1] = from[1];
    to[2] = -from[2];
}

// A half turn about x, used for angles in both conversions and for angular velocity in the vehicle
// one.
void flipYZ(double* to, const double* from)
{
    to[0] = from[0];
    to[1] = -from[1];
    to[2] = -from[2];
}

// The rotation of the block's angles, and the acceleration turned into the body frame by it.
void finishBlock(VehicleDynamicsState* w)
{
    eulerToMatrixd(&w->rotation[0][0], 0, Vec3d{w->angles[0], w->angles[1], w->angles[2]});
    for (int j = 0; j < 3; ++j) {
        // Takes the dot product with column j, which multiplies by the transposed rotation. The
        // acceleration and angles must already be in the world convention when this runs.
        w->bodyAcceleration[j] = w->acceleration[0] * w->rotation[0][j] + w->acceleration[1] * w->rotation[1][j] +
                                 w->acceleration[2] * w->rotation[2][j];
    }
}

} // namespace

void mlToWorldState(VehicleDynamicsState* w, const VehicleDynamicsState& s)
{
    if (!w)
        return;
    double angularAcceleration[3];
    // Set aside because the whole-block copy that follows would overwrite it with the dynamics
    // value.
    copy3(angularAcceleration, w->angularAcceleration);
    *w = s;
    copy3(w->angularAcceleration, angularAcceleration);
    flipXZ(w->acceleration, s.acceleration);
    flipXZ(w->velocity, s.velocity);
    flipYZ(w->angularVelocity, s.angularVelocity);
    flipYZ(w->angles, s.angles);
    finishBlock(w);
}

void mlUpdateWorldState(VehicleModelData* d)
{
    if (!d)
        return;
    const Vehicle* v = d->vehicle;
    // A person's velocity and acceleration are copied unchanged; just the angles and the angular
    // terms change sign, and the angular ones in x and z rather than y and z.
    const bool person = v && v->type && v->type->Type == VEH_TYPE_PERSON;
    if (!person) {
        mlToWorldState(&d->worldState, d->state);
    } else {
        VehicleDynamicsState& w = d->worldState;
        w = d->state;
        flipXZ(w.angularAcceleration, d->state.angularAcceleration);
        flipXZ(w.angularVelocity, d->state.angularVelocity);
        flipYZ(w.angles, d->state.angles);
        finishBlock(&w);
    }
    const double* a = d->state.angles;
    eulerToMatrixSwapped(&d->bodyToWorld[0][0], 0, Vec3d{a[0], -a[1], -a[2]});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            d->worldToBody[i][j] = i < 3 && j < 3 ? d->bodyToWorld[j][i] : d->bodyToWorld[i][j];
    // The position is that of the centre of gravity, so the turned offset is taken off to find the
    // model's origin. With a turned offset of 2 in z and a position of 100, the origin lies at 98.
    Vec3d cg{d->centreOfGravity[0], d->centreOfGravity[1], d->centreOfGravity[2]}, turned;
    matTransformPointd(&turned, cg, &d->bodyToWorld[0][0]);
    const double* p = d->worldState.position;
    d->modelPosition[0] = p[0] - turned.x;
    d->modelPosition[1] = p[1] - turned.y;
    d->modelPosition[2] = p[2] - turned.z;
}
