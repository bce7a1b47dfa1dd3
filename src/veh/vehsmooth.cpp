#include "veh/vehsmooth.h"

#include "core/euler.h"
#include "veh/fmmotion.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr double kBlendSeconds = 0.1;
constexpr double kLateSeconds = 0.5;
constexpr int kSteadyError = 25;  // ms: within this the offset stays
constexpr int kDriftError = 100;  // ms: beyond this errors count towards a reset
constexpr int kDriftReset = 25;   // that many of one sign in a row reset the offset
constexpr double kOffsetStep = 0.1;
// A vehicle that keeps its rates when its updates come late (aircraft keep flying).
constexpr int32_t kKeepsRates = 3;
constexpr uint32_t kNoLateStop = 0x10000000; // Vehicle::flagWord

bool keepsRates(const Vehicle* v) { return v->type && v->type->Type == kKeepsRates; }

void stopRates(VehicleDynamicsState* s)
{
    for (int i = 0; i < 3; ++i)
        s->velocity[i] = s->angularVelocity[i] = s->acceleration[i] = s->angularAcceleration[i] = 0;
}

void normalise(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}

void cross(double out[3], const double a[3], const double b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The rotation rebuilt from its first two rows (first and second orientation vectors).
void rotationFromVectors(VehicleDynamicsState* s, const double first[3], const double second[3])
{
    double x[3] = {first[0], first[1], first[2]}, y[3], z[3];
    normalise(x);
    cross(z, x, second);
    normalise(z);
    cross(y, z, x);
    for (int i = 0; i < 3; ++i) {
        s->rotation[0][i] = x[i];
        s->rotation[1][i] = y[i];
        s->rotation[2][i] = z[i];
    }
}

static_assert(sizeof(VehSmoothing::rotation) == sizeof(VehicleDynamicsState::rotation));

// The rotation of the angles, reusing the last one built when the angles are bit for bit the same.
void rotationFromAngles(VehicleDynamicsState* s, VehSmoothing* m)
{
    if (m && m->rotationKnown && std::memcmp(m->rotationAngles, s->angles, sizeof m->rotationAngles) == 0) {
        std::memcpy(&s->rotation[0][0], &m->rotation[0][0], sizeof m->rotation);
        return;
    }
    eulerToMatrixd(&s->rotation[0][0], EULER_XYZ_STATIC, Vec3d{s->angles[0], s->angles[1], s->angles[2]});
    if (m) {
        std::memcpy(m->rotationAngles, s->angles, sizeof m->rotationAngles);
        std::memcpy(&m->rotation[0][0], &s->rotation[0][0], sizeof m->rotation);
        m->rotationKnown = true;
    }
}

// The vehicle code's motion step over dt seconds: accelerations integrated into the rates (the
// position by the mean of the old and new velocity), the turn of the angular rate applied after
// the attitude; the rotation is rebuilt from the angles, which stay the orientation's truth.
void advanceState(VehicleDynamicsState* s, double dt, VehSmoothing* cache)
{
    bool turning = false;
    for (int i = 0; i < 3; ++i)
        turning = turning || s->angularVelocity[i] != 0 || s->angularAcceleration[i] != 0;
    if (!turning) {
        // No turn: the linear step alone (as the motion step takes it), the attitude as it was.
        for (int i = 0; i < 3; ++i) {
            s->velocity[i] += s->acceleration[i] * dt;
            s->position[i] += s->velocity[i] * dt - s->acceleration[i] * dt * dt * 0.5;
        }
        rotationFromAngles(s, cache);
        return;
    }
    MotionState m{}; // every field the step reads is set here
    m.flags = FM_MOTION_INIT | FM_MOTION_SPEED;
    std::memcpy(m.acceleration, s->acceleration, sizeof m.acceleration);
    std::memcpy(m.velocity, s->velocity, sizeof m.velocity);
    std::memcpy(m.position, s->position, sizeof m.position);
    std::memcpy(m.angularAcceleration, s->angularAcceleration, sizeof m.angularAcceleration);
    std::memcpy(m.angularVelocity, s->angularVelocity, sizeof m.angularVelocity);
    fmMotionSetAttitude(&m, s->angles);
    fmMotionStep(&m, nullptr, nullptr, dt);
    std::memcpy(s->velocity, m.velocity, sizeof m.velocity);
    std::memcpy(s->position, m.position, sizeof m.position);
    std::memcpy(s->angularVelocity, m.angularVelocity, sizeof m.angularVelocity);
    std::memcpy(s->angles, m.angles, sizeof m.angles);
    std::memcpy(&s->rotation[0][0], m.matrix, sizeof m.matrix);
}

// The pool owns its records: they go with it at exit.
struct ObjectDataPool : std::vector<VehicleObjectData*> {
    ~ObjectDataPool()
    {
        for (VehicleObjectData* r : *this)
            delete r;
    }
};

ObjectDataPool& objectDataPool()
{
    static ObjectDataPool pool;
    return pool;
}

} // namespace

VehSmoothing* vehSmoothingOf(const Vehicle* v)
{
    // The record is the smoothing's own part of the vehicle record.
    return v ? &const_cast<Vehicle*>(v)->motion.smoothing : nullptr;
}

void vehSmoothingReset(const Vehicle* v)
{
    if (VehSmoothing* s = v ? vehSmoothingOf(v) : nullptr)
        *s = VehSmoothing{};
}

void vehApplyStateUpdate(Vehicle* v, uint32_t stamp, int32_t t)
{
    VehSmoothing* m = vehSmoothingOf(v);
    if (!m)
        return;
    // By the signed difference: an update older than or equal to the newest is ignored, also
    // across the sender's 32-bit clock wrapping.
    if (m->hasUpdate && int32_t(stamp - v->motion.lastStamp) <= 0)
        return;
    const bool first = !m->hasUpdate;
    if (!(v->status & VEH_STATUS_NO_REMOTE_STEP))
        vehAdvanceSmoothing(v, t);
    m->updateAge = int32_t(uint32_t(t) - stamp);
    const double e = double(m->updateAge);
    if (m->clockOffset == 0)
        m->clockOffset = e;
    const double kd = std::trunc(e - m->clockOffset);
    const int64_t k = std::isfinite(kd) ? int64_t(kd) : 0;
    const int64_t mag = std::llabs(k);
    if (mag <= kDriftError) {
        m->driftCount = 0;
    } else if (t != m->lastLocalTime) {
        m->driftCount += k > 0 ? 1 : -1;
        if (std::abs(m->driftCount) > kDriftReset) {
            m->clockOffset = e;
            m->driftCount = 0;
        }
    }
    if (mag > kSteadyError) {
        if (k > 0)
            m->clockOffset += kOffsetStep;
        else if (k < 0)
            m->clockOffset -= kOffsetStep;
    }
    m->lastLocalTime = t;
    v->motion.lastStamp = stamp;
    m->hasUpdate = true;
    m->updateLocalTime = int32_t(uint32_t(stamp) + uint32_t(int64_t(std::trunc(m->clockOffset))));
    VehicleDynamicsState& sim = v->motion.predicted;
    sim = v->motion.received;
    const double a = double(int32_t(uint32_t(t) - uint32_t(m->updateLocalTime))) / 1000.0;
    if (!keepsRates(v) && a > kLateSeconds)
        stopRates(&sim);
    advanceState(&sim, a, m);
    // A new vehicle is shown where its first record puts it at once, not at the origin until
    // the clock next moves: a wreck's hulk is launched from there in its first frame.
    if (first)
        v->motion.display = sim;
    const VehicleDynamicsState& shown = v->motion.display;
    for (int i = 0; i < 3; ++i) {
        m->positionError[i] = shown.position[i] - sim.position[i];
        m->axisError[0][i] = shown.rotation[0][i] - sim.rotation[0][i];
        m->axisError[1][i] = shown.rotation[1][i] - sim.rotation[1][i];
    }
    if (m->duration == 0)
        m->duration = kBlendSeconds;
    else
        m->remaining = m->duration;
}

void vehAdvanceSmoothing(Vehicle* v, int32_t t)
{
    VehSmoothing* m = vehSmoothingOf(v);
    if (!m)
        return;
    VehicleDynamicsState& sim = v->motion.predicted;
    if (!keepsRates(v) && !(v->flagWord & kNoLateStop) &&
        double(int32_t(uint32_t(t) - uint32_t(m->updateLocalTime))) / 1000.0 > kLateSeconds)
        stopRates(&sim);
    const double dt = double(int32_t(uint32_t(t) - uint32_t(m->lastAdvanceTime))) / 1000.0;
    if (!(dt > 0))
        return;
    m->lastAdvanceTime = t;
    advanceState(&sim, dt, m);
    VehicleDynamicsState& shown = v->motion.display;
    shown = sim;
    if (!(m->remaining > 0) || !(m->duration > 0))
        return;
    const double f = m->remaining / m->duration;
    m->remaining -= dt;
    double first[3], second[3];
    bool turned = false; // the orientation blends only when it differed at the update
    for (int i = 0; i < 3; ++i) {
        shown.position[i] = sim.position[i] + f * m->positionError[i];
        first[i] = sim.rotation[0][i] + f * m->axisError[0][i];
        second[i] = sim.rotation[1][i] + f * m->axisError[1][i];
        turned = turned || m->axisError[0][i] != 0 || m->axisError[1][i] != 0;
    }
    if (!turned)
        return;
    rotationFromVectors(&shown, first, second);
    // The model is placed by the angles: they follow the blended orientation.
    Vec3d back;
    eulerFromMatrixd(&back, &shown.rotation[0][0], EULER_XYZ_STATIC);
    shown.angles[0] = back.x;
    shown.angles[1] = back.y;
    shown.angles[2] = back.z;
}

VehicleObjectData* vehObjectDataAlloc()
{
    auto& pool = objectDataPool();
    VehicleObjectData* r;
    if (!pool.empty()) {
        r = pool.back();
        pool.pop_back();
    } else {
        r = new (std::nothrow) VehicleObjectData;
        if (!r)
            return nullptr;
    }
    vehObjectDataClear(r);
    return r;
}

void vehObjectDataFree(VehicleObjectData* r)
{
    if (r)
        objectDataPool().push_back(r);
}

void vehObjectDataClear(VehicleObjectData* r)
{
    // Clearing frees what the record owns: zeroing its pointers alone would lose the arrays.
    if (r)
        r->reset();
}
