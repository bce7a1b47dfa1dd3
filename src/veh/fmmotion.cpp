/*
 * Advances a motion state by one time step, from accelerations or from velocities as its flags
 * choose, and keeps running means of such states. The attitude is held twice, as angles and as a
 * matrix, and the functions here that change one also renew the other. Code that writes the angles
 * directly leaves the matrix behind, and the next step turns from the matrix.
 */
#include "veh/fmmotion.h"

#include "core/euler.h"
#include "core/mat.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;

void refreshSpeed(MotionState* s)
{
    // With neither flag set, both speed fields keep their last values.
    if (!(s->flags & (FM_MOTION_SPEED | FM_MOTION_SPEED_SQUARED)))
        return;
    const double* v = s->velocity;
    s->speedSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (s->flags & FM_MOTION_SPEED)
        s->speed = std::sqrt(s->speedSquared);
}

void attitudeMatrix(double* m, const double angles[3])
{
    eulerToMatrixd(m, EULER_XYZ_STATIC, Vec3d{angles[0], angles[1], angles[2]});
}

double wrapAngle(double a)
{
    // One turn is taken off per pass, so 7.0 becomes about 0.717.
    while (a > kPi)
        a -= kTwoPi;
    while (a < -kPi)
        a += kTwoPi;
    return a;
}

void addMean(MotionMean& m, const double v[3])
{
    // Counting first keeps the divisor at 1 or more, even just after a reset.
    ++m.count;
    for (int i = 0; i < 3; ++i) {
        m.sum[i] += v[i];
        m.mean[i] = m.sum[i] / m.count;
    }
}
} // namespace

void fmMotionInit(MotionState* s, uint32_t flags)
{
    // The clearing must come first, as the matrix is built from the zeroed angles.
    std::memset(s, 0, sizeof *s);
    s->flags = flags | FM_MOTION_INIT;
    attitudeMatrix(s->matrix, s->angles);
}

void fmMotionSetAttitude(MotionState* s, const double angles[3])
{
    std::memcpy(s->angles, angles, sizeof s->angles);
    attitudeMatrix(s->matrix, s->angles);
}

void fmMotionSetPosition(MotionState* s, const double position[3]) { std::memcpy(s->position, position, sizeof s->position); }

void fmMotionSetFlags(MotionState* s, uint32_t flags)
{
    // This replaces the whole word, so FM_MOTION_INIT stays set only if the caller passes it.
    s->flags = flags;
    refreshSpeed(s);
}

void fmMotionStep(MotionState* s, const double linear[3], const double angular[3], double dt)
{
    const bool byVelocity = s->flags & FM_MOTION_LINEAR_VELOCITY;
    if (linear)
        std::memcpy(byVelocity ? s->velocity : s->acceleration, linear, 3 * sizeof(double));
    // From rest with acceleration 10 and dt 0.1, velocity becomes 1 and position 0.1 - 0.05 =
    // 0.05.
    for (int i = 0; i < 3; ++i) {
        if (!byVelocity)
            s->velocity[i] += s->acceleration[i] * dt;
        s->position[i] += s->velocity[i] * dt;
        // The new velocity overshoots by a dt; the mean of old and new is what moved it.
        if (!byVelocity)
            s->position[i] -= s->acceleration[i] * dt * dt * 0.5;
    }
    refreshSpeed(s);

    const bool byRate = s->flags & FM_MOTION_ANGULAR_VELOCITY;
    if (angular)
        std::memcpy(byRate ? s->angularVelocity : s->angularAcceleration, angular, 3 * sizeof(double));
    if (!byRate)
        for (int i = 0; i < 3; ++i)
            s->angularVelocity[i] += s->angularAcceleration[i] * dt;
    const double turn[3] = {s->angularVelocity[0] * dt, s->angularVelocity[1] * dt, s->angularVelocity[2] * dt};
    double delta[16], product[16];
    attitudeMatrix(delta, turn);
    // Turns are composed as matrices because Euler angles can't simply be added; the angles are
    // then read back from the product.
    matMultiply4x4d(product, s->matrix, delta);
    Vec3d back;
    eulerFromMatrixd(&back, product, EULER_XYZ_STATIC);
    s->angles[0] = back.x;
    s->angles[1] = back.y;
    s->angles[2] = back.z;
    std::memcpy(s->matrix, product, sizeof product);
}

double fmApproachValue(double value, double target, double rate, double dt)
{
    const double step = std::fabs(rate * dt);
    // Landing exactly on the target prevents overshoot and swinging around it.
    if (std::fabs(target - value) <= step)
        return target;
    return target > value ? value + step : value - step;
}

double fmApproachAngle(double angle, double target, double rate, double dt)
{
    // Wrapping picks the short way round: from 3.0 to -3.0 the difference is about 0.283, not -6,
    // so a step of 0.1 gives 3.1.
    const double diff = wrapAngle(target - angle);
    const double step = std::fabs(rate * dt);
    if (std::fabs(diff) <= step)
        return wrapAngle(target);
    return wrapAngle(diff > 0 ? angle + step : angle - step);
}

void fmMotionAverageAdd(MotionAverages* a, const MotionState* s)
{
    addMean(a->acceleration, s->acceleration);
    addMean(a->velocity, s->velocity);
    addMean(a->position, s->position);
    addMean(a->angularAcceleration, s->angularAcceleration);
    addMean(a->angularVelocity, s->angularVelocity);
    addMean(a->attitude, s->angles);
}

void fmMotionAverageReset(MotionAverages* a) { std::memset(a, 0, sizeof *a); }
