/*
 * Simulates wind for trees: Update turns a strength, a direction and random gusts into smoothly
 * followed values, swings a set of angles from them and builds the branch and leaf matrices. Each
 * model owns one CArboraWindDef that holds settings, running state and outputs together.
 * SetStrengthAndDirection moves only targets, which later Update calls approach;
 * SetTreeWindMatrices and ApplyToTree pass on what the last Update left, so they belong after it.
 * Blend and Interpolate mix settings, whereas InterpolateOutputs mixes computed angles and
 * rebuilds matrices from them. Load and Save carry the settings as keyed text lines, without
 * strength, direction or running state.
 */
#include "treekit/arbora_wind_model.h"

#include "core/rand.h"
#include "treekit/arb_math.h"
#include "treekit/arb_wind.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace {

// 180 / pi: atan2 and asin give radians, while the angles passed to Rotate are in degrees.
constexpr float kDegrees = 57.29578f;
constexpr uint32_t kTableSize = 1024;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Divides by the length, or by 0.01 when the squared length is not above 1.1920929e-05.
void Normalize(float v[3])
{
    const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // The fallback leaves a tiny vector short instead of blowing it up to unit length: (0.003, 0,
    // 0) has a squared length of 0.000009 and becomes (0.3, 0, 0). A zero vector stays zero, with
    // no division by zero.
    const float length = s > 1.1920929e-05f ? std::sqrt(s) : 0.01f;
    for (int c = 0; c < 3; ++c)
        v[c] /= length;
}

// t is not clamped, so values outside 0 to 1 extrapolate.
float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// s^e, with 0 under a negative exponent giving 0 rather than infinity.
float Factor(float s, float e)
{
    // Calm air (s = 0) with a negative exponent would otherwise give an infinite bend and
    // amplitude. An exponent of 0 still gives 1 at s = 0, because pow(0, 0) is 1.
    if (s == 0.0f && e < 0.0f)
        return 0.0f;
    // The usual exponent: pow(s, 1) is s, without the call.
    return e == 1.0f ? s : std::pow(s, e);
}

// Resizes to count matrices of 16 floats and overwrites them all, so nothing of the earlier
// contents survives. A count of 0 empties the vector.
void FillIdentities(ArbVector<float>& matrices, int32_t count)
{
    matrices.resize(16 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        std::copy(kIdentity, kIdentity + 16, &matrices[16 * static_cast<size_t>(i)]);
}

void Store(const arbTransform& m, float* out)
{
    // Relies on m_afData being 16 contiguous floats, in the same row-by-row layout StoreProduct
    // writes.
    std::memcpy(out, m.m_afData, sizeof(float) * 16);
}

// a.Multiply(b) of two rotations (fourth row and column those of the identity), term for term.
// Against those zeros only the products that can be non-zero (NaN under a NaN angle) are kept:
// the rest add an exact +0 to sums that start at +0. Wind matrices are rebuilt every frame.
void StoreProduct(const arbTransform& ta, const arbTransform& tb, float* out)
{
    const auto& a = ta.m_afData;
    const auto& b = tb.m_afData;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += a[i][k] * b[k][j];
            out[4 * i + j] = sum;
        }
        out[4 * i + 3] = 0.0f + a[i][0] * 0.0f + a[i][1] * 0.0f + a[i][2] * 0.0f;
    }
    for (int j = 0; j < 3; ++j)
        out[12 + j] = 0.0f + 0.0f * b[0][j] + 0.0f * b[1][j] + 0.0f * b[2][j];
    out[15] = 1.0f;
}

// The settings Blend and Interpolate combine: strength, direction target, the oscillators' four
// values each and the ten settings.
constexpr int kSettings = 1 + 3 + 16 + 10;

// Fills out with pointers into d in a fixed order. Blend and Interpolate pair two models' settings
// by position alone, so a setting added here must also be counted in kSettings, or the callers'
// arrays overflow. Matrix counts, phases and the random table are left out and stay each model's
// own.
void Settings(CArboraWindDef& d, float* out[kSettings])
{
    int n = 0;
    out[n++] = &d.m_fStrength;
    for (SWindFollower& f : d.m_aDirection)
        out[n++] = &f.m_fTarget;
    for (SWindOscillator& o : d.m_aOscillators) {
        out[n++] = &o.m_fLowAngle;
        out[n++] = &o.m_fHighAngle;
        out[n++] = &o.m_fLowSpeed;
        out[n++] = &o.m_fHighSpeed;
    }
    for (float* f : {&d.m_fMaxBendAngle, &d.m_fWindResponse, &d.m_fResponseLimit, &d.m_fGustMin, &d.m_fGustMax,
                     &d.m_fGustFrequency, &d.m_fGustDurationMin, &d.m_fGustDurationMax, &d.m_fBranchExponent,
                     &d.m_fLeafExponent})
        out[n++] = f;
}

// Needed after mixing, since a weighted sum of unit vectors is shorter than one: half of (1, 0, 0)
// plus half of (0, 1, 0) is (0.5, 0.5, 0), which becomes about (0.707, 0.707, 0). Opposite
// directions that cancel exactly stay at zero.
void NormalizeTarget(CArboraWindDef& d)
{
    float v[3] = {d.m_aDirection[0].m_fTarget, d.m_aDirection[1].m_fTarget, d.m_aDirection[2].m_fTarget};
    Normalize(v);
    for (int c = 0; c < 3; ++c)
        d.m_aDirection[c].m_fTarget = v[c];
}

// One value of a definition line: blanks skipped, the line's end not crossed, finite only.
bool ReadFloat(const char*& p, float& value)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (*p == '+')
        ++p;
    // Bounds the parse to one token. At the end of a line the token is empty, from_chars fails and
    // a missing value is reported instead of being taken from the next line.
    const char* end = p;
    while (*end && *end != '\n' && *end != ' ' && *end != '\t' && *end != '\r')
        ++end;
    double x = 0.0;
    const auto result = std::from_chars(p, end, x);
    // The check is made on the float: 1e39 fits a double but not a float and is refused, as are
    // "inf" and "nan", which from_chars accepts. On failure value is left unwritten.
    if (result.ec != std::errc() || result.ptr == p || !std::isfinite(static_cast<float>(x)))
        return false;
    value = static_cast<float>(x);
    p = result.ptr;
    return true;
}

// Whole-number counterpart of ReadFloat. A number too large for int32_t fails, while "3.5" yields
// 3 and leaves p at the point, so a count read next from there fails. Negative numbers pass;
// SetNumWindMatricesAndLeafAngles raises them to 1.
bool ReadCount(const char*& p, int32_t& value)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+')
        ++p;
    const char* end = p;
    while (*end && *end != '\n' && *end != ' ' && *end != '\t' && *end != '\r')
        ++end;
    const auto result = std::from_chars(p, end, value);
    if (result.ec != std::errc() || result.ptr == p)
        return false;
    p = result.ptr;
    return true;
}

// Copies without a terminating zero and without a bounds check: the caller's buffer must have
// room, and the text's length is known only from how far out has moved.
void Append(char*& out, const char* text)
{
    const size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    out += n;
}

void AppendFloat(char*& out, float value, const char* after)
{
    // Six significant digits, so 0.1234567 is written as 0.123457 and a saved value can differ
    // slightly once loaded. to_chars ignores the locale, which keeps the decimal point readable
    // for from_chars. The 32 characters are ample for this format, so the error code is not looked
    // at.
    const auto result = std::to_chars(out, out + 32, static_cast<double>(value), std::chars_format::general, 6);
    out = result.ptr;
    Append(out, after);
}

} // namespace

// f (0 to 1 for strengths in that range and positive exponents) slides amplitude and speed between
// their low and high ends: angles 0 and 10 with f = 0.25 give an amplitude of 2.5.
void SWindOscillator::Step(float dt, float f)
{
    const float amplitude = m_fLowAngle + (m_fHighAngle - m_fLowAngle) * f;
    const float speed = m_fLowSpeed + (m_fHighSpeed - m_fLowSpeed) * f;
    // The phase is accumulated rather than computed as speed * time; otherwise a change of speed
    // would make every angle jump.
    m_fPhase += speed * dt;
    // Neighbouring entries are one radian apart in phase, so they share a speed and an amplitude
    // but do not move in unison.
    for (size_t i = 0; i < m_aAngles.size(); ++i)
        m_aAngles[i] = std::sin(static_cast<float>(i) + m_fPhase) * amplitude;
}

// Moves m_fCurrent a fraction of the way to m_fTarget. The limit restrains only a growing change;
// a shrinking one passes, so slowing down is immediate. A limit of 0 turns this off, and a
// negative one is not allowed, since std::clamp needs its lower bound not above the upper.
void SWindFollower::Step(float dt, float response, float limit)
{
    // Caps a long frame, which would otherwise cover too much of the gap at once and could
    // overshoot the target.
    const float step = std::min(dt, 0.03f);
    float change = (m_fTarget - m_fCurrent) * step * response;
    if (limit != 0.0f) {
        // Compares rates, not changes, because step lengths vary; both steps must be positive as
        // they are divisors. With step and last step 0.02, last change 0.02, change 0.1 and limit
        // 2, the rate wants to go from 1 to 5, may rise by 2 only, and the change becomes 0.02 + 2
        // * 0.02 = 0.06.
        if (std::fabs(change) > std::fabs(m_fLastChange) && step > 0.0f && m_fLastStep > 0.0f)
            change = m_fLastChange + std::clamp(change / step - m_fLastChange / m_fLastStep, -limit, limit) * step;
        m_fLastChange = change;
        m_fLastStep = step;
    }
    m_fCurrent += change;
}

CArboraWind::CArboraWind()
{
    void* block = arbAllocAligned(sizeof(CArboraWindDef));
    // Built in place in memory from arbAllocAligned, so the destructor must be run by hand and the
    // block returned with arbFree, not delete.
    m_pDef = new (block) CArboraWindDef(this);
    // Starting sizes, which also bring the matrices to identity and the angles to zero, so the
    // getters have valid data before the first Update.
    SetNumWindMatricesAndLeafAngles(6, 8);
}

CArboraWind::CArboraWind(const CArboraWind& other)
{
    void* block = arbAllocAligned(sizeof(CArboraWindDef));
    try {
        // If copying the definition throws, ~CArboraWind will not run for this half-built object,
        // so the block has to be released here.
        m_pDef = new (block) CArboraWindDef(*other.m_pDef);
    } catch (...) {
        arbFree(block);
        throw;
    }
    // The definition points back at its model; after a copy it must name this one, not the source.
    m_pDef->m_pOwner = this;
}

CArboraWind& CArboraWind::operator=(const CArboraWind& other)
{
    if (this != &other) {
        *m_pDef = *other.m_pDef;
        // Assignment replaces the whole definition, so the back pointer is set again.
        m_pDef->m_pOwner = this;
    }
    return *this;
}

CArboraWind::~CArboraWind()
{
    m_pDef->~CArboraWindDef();
    arbFree(m_pDef);
}

// Generates a setter and a getter for oscillator k. The arguments run low angle, high angle, low
// speed, high speed, which differs from the order in the text format.
#define ARB_OSCILLATOR(Name, k)                                                                                    \
    void CArboraWind::Set##Name(float lowAngle, float highAngle, float lowSpeed, float highSpeed)                 \
    {                                                                                                              \
        SWindOscillator& o = m_pDef->m_aOscillators[k];                                                            \
        o.m_fLowAngle = lowAngle;                                                                                  \
        o.m_fHighAngle = highAngle;                                                                                \
        o.m_fLowSpeed = lowSpeed;                                                                                  \
        o.m_fHighSpeed = highSpeed;                                                                                \
    }                                                                                                              \
    void CArboraWind::Get##Name(float& lowAngle, float& highAngle, float& lowSpeed, float& highSpeed) const       \
    {                                                                                                              \
        const SWindOscillator& o = m_pDef->m_aOscillators[k];                                                      \
        lowAngle = o.m_fLowAngle;                                                                                  \
        highAngle = o.m_fHighAngle;                                                                                \
        lowSpeed = o.m_fLowSpeed;                                                                                  \
        highSpeed = o.m_fHighSpeed;                                                                                \
    }
// These indices are fixed throughout: 0 and 1 hold one angle per wind matrix, 2 and 3 one per leaf
// angle, and kOscillatorKeys lists its keys in the same order.
ARB_OSCILLATOR(BranchOscillationX, 0)
ARB_OSCILLATOR(BranchOscillationY, 1)
ARB_OSCILLATOR(LeafRocking, 2)
ARB_OSCILLATOR(LeafRustling, 3)
#undef ARB_OSCILLATOR

void CArboraWind::SetGusting(float strengthMin, float strengthMax, float frequency, float durationMin,
                             float durationMax)
{
    m_pDef->m_fGustMin = strengthMin;
    m_pDef->m_fGustMax = strengthMax;
    m_pDef->m_fGustFrequency = frequency;
    m_pDef->m_fGustDurationMin = durationMin;
    m_pDef->m_fGustDurationMax = durationMax;
}

void CArboraWind::GetGusting(float& strengthMin, float& strengthMax, float& frequency, float& durationMin,
                             float& durationMax) const
{
    strengthMin = m_pDef->m_fGustMin;
    strengthMax = m_pDef->m_fGustMax;
    frequency = m_pDef->m_fGustFrequency;
    durationMin = m_pDef->m_fGustDurationMin;
    durationMax = m_pDef->m_fGustDurationMax;
}

void CArboraWind::SetExponents(float branch, float leaf)
{
    m_pDef->m_fBranchExponent = branch;
    m_pDef->m_fLeafExponent = leaf;
}

void CArboraWind::GetExponents(float& branch, float& leaf) const
{
    branch = m_pDef->m_fBranchExponent;
    leaf = m_pDef->m_fLeafExponent;
}

void CArboraWind::SetMaxBendAngle(float degrees)
{
    m_pDef->m_fMaxBendAngle = degrees;
}

void CArboraWind::GetMaxBendAngle(float& degrees) const
{
    degrees = m_pDef->m_fMaxBendAngle;
}

void CArboraWind::SetWindResponseAndLimit(float response, float limit)
{
    m_pDef->m_fWindResponse = response;
    m_pDef->m_fResponseLimit = limit;
}

void CArboraWind::GetWindResponseAndLimit(float& response, float& limit) const
{
    response = m_pDef->m_fWindResponse;
    limit = m_pDef->m_fResponseLimit;
}

// Returns what was asked for, with the direction already scaled by SetStrengthAndDirection. The
// strength the wind has actually reached comes from GetCurrentStrength.
void CArboraWind::GetStrengthAndDirection(float& strength, float& x, float& y, float& z) const
{
    strength = m_pDef->m_fStrength;
    x = m_pDef->m_aDirection[0].m_fTarget;
    y = m_pDef->m_aDirection[1].m_fTarget;
    z = m_pDef->m_aDirection[2].m_fTarget;
}

void CArboraWind::GetNumWindMatricesAndLeafAngles(int32_t& matrices, int32_t& angles) const
{
    matrices = GetNumWindMatrices();
    angles = GetNumLeafAngles();
}

// Resizes the outputs and the four angle arrays together, so that matrices and angles keep
// matching counts. Counts below 1 are raised to 1; an upper bound is checked only by Load.
// Everything returns to rest until the next Update, and pointers obtained earlier from
// GetWindMatrix or GetLeafAngleMatrix may no longer be valid.
void CArboraWind::SetNumWindMatricesAndLeafAngles(int32_t matrices, int32_t angles)
{
    matrices = std::max(matrices, 1);
    angles = std::max(angles, 1);
    CArboraWindDef& d = *m_pDef;
    FillIdentities(d.m_aWindMatrices, matrices);
    d.m_aOscillators[0].m_aAngles.assign(static_cast<size_t>(matrices), 0.0f);
    d.m_aOscillators[1].m_aAngles.assign(static_cast<size_t>(matrices), 0.0f);
    d.m_aOscillators[2].m_aAngles.assign(static_cast<size_t>(angles), 0.0f);
    d.m_aOscillators[3].m_aAngles.assign(static_cast<size_t>(angles), 0.0f);
    FillIdentities(d.m_aLeafAngleMatrices, angles);
}

void CArboraWind::SetStrengthAndDirection(float strength, float x, float y, float z)
{
    CArboraWindDef& d = *m_pDef;
    d.m_fStrength = std::clamp(strength, 0.0f, 1.0f);
    const float s = x * x + y * y + z * z;
    // Only an exact zero vector is left alone, so any other direction whose squared length does
    // not underflow is scaled to unit length, unlike in Normalize. For example (3, 4, 0) becomes
    // (0.6, 0.8, 0).
    if (s != 0.0f) {
        const float length = std::sqrt(s);
        x /= length;
        y /= length;
        z /= length;
    }
    d.m_aDirection[0].m_fTarget = x;
    d.m_aDirection[1].m_fTarget = y;
    d.m_aDirection[2].m_fTarget = z;
}

int32_t CArboraWind::GetNumWindMatrices() const
{
    return static_cast<int32_t>(m_pDef->m_aWindMatrices.size() / 16);
}

int32_t CArboraWind::GetNumLeafAngles() const
{
    return static_cast<int32_t>(m_pDef->m_aOscillators[2].m_aAngles.size());
}

// The result points into the model's own storage: the next Update may rewrite it and a resize may
// move it. An index past the end gives null.
const float* CArboraWind::GetWindMatrix(uint32_t index) const
{
    return index < m_pDef->m_aWindMatrices.size() / 16 ? &m_pDef->m_aWindMatrices[16 * size_t(index)] : nullptr;
}

const float* CArboraWind::GetLeafAngleMatrix(uint32_t index) const
{
    const ArbVector<float>& m = m_pDef->m_aLeafAngleMatrices;
    return index < m.size() / 16 ? &m[16 * size_t(index)] : nullptr;
}

// The caller's array must have room for GetNumLeafAngles() floats; no size is passed in to check
// against.
bool CArboraWind::GetLeafRockingAngles(float* angles) const
{
    const ArbVector<float>& a = m_pDef->m_aOscillators[2].m_aAngles;
    std::copy(a.begin(), a.end(), angles);
    return true;
}

bool CArboraWind::GetLeafRustlingAngles(float* angles) const
{
    const ArbVector<float>& a = m_pDef->m_aOscillators[3].m_aAngles;
    std::copy(a.begin(), a.end(), angles);
    return true;
}

float CArboraWind::GetCurrentStrength() const
{
    return m_pDef->m_cStrength.m_fCurrent;
}

float CArboraWind::GetTime() const
{
    return m_pDef->m_fLastTime;
}

// One random number, scaled by 1 / 32767. A full table makes the sequence repeatable and wraps
// after 1024 draws; if the table is on but was never filled, the generator is used instead.
float CArboraWind::Draw()
{
    CArboraWindDef& d = *m_pDef;
    int32_t value;
    if (d.m_bUseTable && d.m_aRandomTable.size() == kTableSize)
        value = d.m_aRandomTable[d.m_nDraws++ % kTableSize];
    else
        value = randNext();
    return static_cast<float>(value / 32767.0);
}

// Each matrix is the product of two rotations about horizontal axes. The direction is expected to
// have been through Normalize.
void CArboraWind::BuildWindMatrices(const float direction[3])
{
    CArboraWindDef& d = *m_pDef;
    // The arguments are x, then y, so (sa, ca) is the wind's horizontal heading. The axis (-ca,
    // sa) is perpendicular to it and carries the steady bend plus the second oscillator; (-sa,
    // -ca) runs against it and carries the first. A wind of (0, 1, 0) gives theta 0 and the axes
    // (-1, 0) and (0, -1).
    const float theta = std::atan2(direction[0], direction[1]);
    // An upright wind bends nothing.
    const float k = 1.0f - std::fabs(direction[2]);
    const float ca = std::cos(theta), sa = std::sin(theta);
    const ArbVector<float>& x = d.m_aOscillators[0].m_aAngles;
    const ArbVector<float>& y = d.m_aOscillators[1].m_aAngles;
    // The smallest of the three sizes, so that no array is read or written past its end if they
    // ever differ.
    const size_t count = std::min({d.m_aWindMatrices.size() / 16, x.size(), y.size()});
    for (size_t i = 0; i < count; ++i) {
        arbTransform a, b;
        a.SetRotationXY((y[i] + d.m_fBendAngle) * k, -ca, sa);
        b.SetRotationXY(x[i] * k, -sa, -ca);
        StoreProduct(a, b, &d.m_aWindMatrices[16 * i]);
    }
}

// Turns each leaf matrix by the camera's azimuth and pitch, then by its own rustle and rock.
// Rotations do not commute, so the order of the four calls matters. The camera vector should have
// unit length, because its z is taken as the sine of the pitch.
void CArboraWind::BuildLeafMatrices(float cameraX, float cameraY, float cameraZ)
{
    CArboraWindDef& d = *m_pDef;
    const float azimuth = std::atan2(cameraY, cameraX) * kDegrees;
    // Rounding can push z of a unit vector just past 1, where asin would return NaN; the clamp
    // prevents that.
    const float pitch = std::asin(std::clamp(cameraZ, -1.0f, 1.0f)) * kDegrees;
    const ArbVector<float>& rock = d.m_aOscillators[2].m_aAngles;
    const ArbVector<float>& rustle = d.m_aOscillators[3].m_aAngles;
    const size_t count = std::min({d.m_aLeafAngleMatrices.size() / 16, rock.size(), rustle.size()});
    for (size_t i = 0; i < count; ++i) {
        arbTransform m;
        m.Rotate(azimuth, 'Z');
        m.Rotate(-pitch, 'Y');
        m.Rotate(rustle[i], 'Z');
        m.Rotate(rock[i], 'X');
        Store(m, &d.m_aLeafAngleMatrices[16 * i]);
    }
}

// Advances the model to an absolute time, not by a step, so time should not run backwards between
// calls. The order matters: gust, followers, bend and angles, then matrices, each using the values
// just computed.
void CArboraWind::Update(float time, bool branchMatrices, bool leafMatrices, float cameraX, float cameraY,
                         float cameraZ)
{
    CArboraWindDef& d = *m_pDef;
    const float dt = time - d.m_fLastTime;
    d.m_fLastTime = time;
    // While a gust lasts its strength is held; once it is over the gust drops to 0 and a new one
    // may start in the same call.
    if (time > d.m_fGustEnd) {
        d.m_fGust = 0.0f;
        // The chance of a gust grows with the time passed, so the rate hardly depends on the frame
        // rate: a step of 0.02 at frequency 0.5 starts one when the draw is below 0.01.
        if (dt * d.m_fGustFrequency > Draw()) {
            // Separate statements fix which draw sets the strength and which the duration, so a
            // table replays the same gusts. With limits 0.25 and 1.25, u2 = 0.5 gives a gust of
            // 0.75.
            const float u2 = Draw();
            const float u3 = Draw();
            d.m_fGust = d.m_fGustMin + (d.m_fGustMax - d.m_fGustMin) * u2;
            d.m_fGustEnd = time + d.m_fGustDurationMin + (d.m_fGustDurationMax - d.m_fGustDurationMin) * u3;
        }
    }
    d.m_cStrength.m_fTarget = std::clamp(d.m_fStrength + d.m_fGust, 0.0f, 1.0f);
    d.m_cStrength.Step(dt, d.m_fWindResponse, d.m_fResponseLimit);
    // A high response can overshoot: 50 * 0.03 covers 1.5 times the gap. The clamp also keeps
    // Factor's base from being negative, for which pow with a fractional exponent gives NaN.
    d.m_cStrength.m_fCurrent = std::clamp(d.m_cStrength.m_fCurrent, 0.0f, 1.0f);
    for (SWindFollower& f : d.m_aDirection)
        f.Step(dt, d.m_fWindResponse, d.m_fResponseLimit);
    const float s = d.m_cStrength.m_fCurrent;
    const float branch = Factor(s, d.m_fBranchExponent);
    const float leaf = Factor(s, d.m_fLeafExponent);
    d.m_fBendAngle = branch * d.m_fMaxBendAngle;
    d.m_aOscillators[0].Step(dt, branch);
    d.m_aOscillators[1].Step(dt, branch);
    d.m_aOscillators[2].Step(dt, leaf);
    d.m_aOscillators[3].Step(dt, leaf);
    if (branchMatrices) {
        // The components are followed separately, so a turning wind is not of unit length on the
        // way. A copy is normalized, leaving the followers' own values undisturbed.
        float v[3] = {d.m_aDirection[0].m_fCurrent, d.m_aDirection[1].m_fCurrent, d.m_aDirection[2].m_fCurrent};
        Normalize(v);
        BuildWindMatrices(v);
    }
    if (leafMatrices)
        BuildLeafMatrices(cameraX, cameraY, cameraZ);
}

// Returns the running state to the start while keeping the settings, the table sizes and the
// random table. The followers are replaced whole, targets included. The oscillators' angles keep
// their last values until the next Update.
void CArboraWind::Reset()
{
    CArboraWindDef& d = *m_pDef;
    FillIdentities(d.m_aWindMatrices, GetNumWindMatrices());
    FillIdentities(d.m_aLeafAngleMatrices, static_cast<int32_t>(d.m_aLeafAngleMatrices.size() / 16));
    d.m_cStrength = SWindFollower();
    for (SWindFollower& f : d.m_aDirection)
        f = SWindFollower();
    // Replaying from the first table entry lets the same series of Update times produce the same
    // gusts again.
    d.m_nDraws = 0;
    d.m_fGust = 0.0f;
    d.m_fGustEnd = 0.0f;
    d.m_fLastTime = 0.0f;
    for (SWindOscillator& o : d.m_aOscillators)
        o.m_fPhase = 0.0f;
}

// A seed of 0 only switches the table on or off and keeps its contents. Any other seed, with use
// set, refills it and thereby reseeds the generator that Draw falls back on. The read position is
// not moved; Reset does that.
void CArboraWind::SetRandomTable(bool use, uint32_t seed)
{
    CArboraWindDef& d = *m_pDef;
    d.m_bUseTable = use;
    if (!use || seed == 0)
        return;
    d.m_aRandomTable.resize(kTableSize);
    randSeed(seed);
    for (int32_t& value : d.m_aRandomTable)
        value = randNext();
}

void CArboraWind::SetTreeWindMatrices() const
{
    // What SetWindMatrix does for each matrix, with the trees told once: marking them stale
    // again changes nothing, and this runs every frame.
    const uint32_t count = static_cast<uint32_t>(GetNumWindMatrices());
    // Writing begins at entry 0 of the kit's table, so a second model doing the same overwrites
    // the first one's matrices.
    CWindMatrices& table = arbKit().m_cWindMatrices;
    bool set = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (i < table.m_nCount) {
            table.SetMatrix(i, GetWindMatrix(i));
            set = true;
        } else {
            CArboraRT::SetWindMatrix(i, GetWindMatrix(i)); // the table's error
        }
    }
    if (set)
        CArboraRT::NotifyAllTreesOfEvent(0);
}

// Both arrays are passed with a single count, taken from the rocking angles, so the rustling array
// must be just as long.
void CArboraWind::ApplyToTree(CArboraRT& tree) const
{
    tree.SetWindStrength(GetCurrentStrength(), m_pDef->m_aOscillators[2].m_aAngles.data(),
                         m_pDef->m_aOscillators[3].m_aAngles.data(), GetNumLeafAngles());
}

// Weighted sum of the models' settings. The weights are not scaled to add up to 1, and a null
// model is skipped along with its weight. Strengths 0.2 and 0.8 under weights 0.25 and 0.75 give
// 0.65. This model must not be among the inputs, because its settings are zeroed before any are
// read.
void CArboraWind::Blend(const CArboraWind* const* models, const float* weights, uint32_t count)
{
    float* mine[kSettings];
    Settings(*m_pDef, mine);
    for (float* value : mine)
        *value = 0.0f;
    for (uint32_t m = 0; m < count; ++m) {
        if (!models[m])
            continue;
        float* theirs[kSettings];
        Settings(*models[m]->m_pDef, theirs);
        for (int i = 0; i < kSettings; ++i)
            *mine[i] += *theirs[i] * weights[m];
    }
    NormalizeTarget(*m_pDef);
}

// Mixes settings only; the outputs follow at later Update calls. If either model is null, nothing
// changes.
void CArboraWind::Interpolate(const CArboraWind* a, const CArboraWind* b, float t)
{
    if (!a || !b)
        return;
    float* mine[kSettings];
    float* first[kSettings];
    float* second[kSettings];
    Settings(*m_pDef, mine);
    Settings(*a->m_pDef, first);
    Settings(*b->m_pDef, second);
    // Read both before writing: this model may be a or b.
    float values[kSettings];
    for (int i = 0; i < kSettings; ++i)
        values[i] = Lerp(*first[i], *second[i], t);
    for (int i = 0; i < kSettings; ++i)
        *mine[i] = values[i];
    NormalizeTarget(*m_pDef);
}

// Mixes what two models have already computed, without advancing time. Angles and direction are
// interpolated and the matrices rebuilt from them, since interpolating matrix entries would not in
// general give rotations.
void CArboraWind::InterpolateOutputs(const CArboraWind* a, const CArboraWind* b, float t, bool branchMatrices,
                                     bool leafMatrices, float cameraX, float cameraY, float cameraZ)
{
    if (!a || !b)
        return;
    // This model may be a or b: then its inputs are copied first (otherwise nothing is allocated
    // beyond a table growing).
    std::optional<CArboraWindDef> copyA, copyB;
    if (a == this)
        copyA.emplace(*a->m_pDef);
    if (b == this)
        copyB.emplace(*b->m_pDef);
    // From here on the inputs are read through da and db, which are unaffected when the tables in
    // d are resized and overwritten.
    const CArboraWindDef& da = copyA ? *copyA : *a->m_pDef;
    const CArboraWindDef& db = copyB ? *copyB : *b->m_pDef;
    CArboraWindDef& d = *m_pDef;
    // The leaf angles are mixed whatever the flags say, as ApplyToTree uses them without the
    // matrices. Models of different size meet at the smaller count: 8 and 5 leaf angles give 5.
    for (int k = 2; k < 4; ++k) {
        const ArbVector<float>& x = da.m_aOscillators[k].m_aAngles;
        const ArbVector<float>& y = db.m_aOscillators[k].m_aAngles;
        ArbVector<float>& out = d.m_aOscillators[k].m_aAngles;
        out.resize(std::min(x.size(), y.size()));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = Lerp(x[i], y[i], t);
    }
    if (branchMatrices) {
        for (int c = 0; c < 3; ++c)
            d.m_aDirection[c].m_fCurrent = Lerp(da.m_aDirection[c].m_fCurrent, db.m_aDirection[c].m_fCurrent, t);
        d.m_fBendAngle = Lerp(da.m_fBendAngle, db.m_fBendAngle, t);
        const size_t count = std::min(da.m_aWindMatrices.size(), db.m_aWindMatrices.size()) / 16;
        d.m_aWindMatrices.resize(16 * count);
        for (int k = 0; k < 2; ++k) {
            const ArbVector<float>& x = da.m_aOscillators[k].m_aAngles;
            const ArbVector<float>& y = db.m_aOscillators[k].m_aAngles;
            ArbVector<float>& out = d.m_aOscillators[k].m_aAngles;
            // Brought to the same count as the matrices, so that BuildWindMatrices covers every
            // one of them.
            out.resize(count);
            for (size_t i = 0; i < count && i < x.size() && i < y.size(); ++i)
                out[i] = Lerp(x[i], y[i], t);
        }
        float v[3] = {d.m_aDirection[0].m_fCurrent, d.m_aDirection[1].m_fCurrent, d.m_aDirection[2].m_fCurrent};
        Normalize(v);
        BuildWindMatrices(v);
    }
    if (leafMatrices) {
        const size_t count = std::min(da.m_aLeafAngleMatrices.size(), db.m_aLeafAngleMatrices.size()) / 16;
        // Sets the size for BuildLeafMatrices, which fills only matrices that already exist.
        FillIdentities(d.m_aLeafAngleMatrices, static_cast<int32_t>(count));
        BuildLeafMatrices(cameraX, cameraY, cameraZ);
    }
}

namespace {

// One bit for each group of settings a definition must supply; Load succeeds once all twelve are
// set. The four oscillators take bits 8 to 11, so a new group needs a bit beyond them and a larger
// kAll.
enum : uint32_t {
    kCounts = 1u << 0,
    kResponse = 1u << 1,
    kBend = 1u << 2,
    kBranchExponent = 1u << 3,
    kLeafExponent = 1u << 4,
    kGustStrength = 1u << 5,
    kGustDuration = 1u << 6,
    kGustFrequency = 1u << 7,
    kOscillators = 1u << 8, // and the next three
    kAll = (1u << 12) - 1,
};

const char* const kOscillatorKeys[4] = {"BranchOscillationX_LaLsHaHs", "BranchOscillationY_LaLsHaHs",
                                        "LeafRocking_LaLsHaHs", "LeafRustling_LaLsHaHs"};

// Matches a prefix only, with no check on what follows the key. A new key that begins with an
// existing one would have to be tested before it.
bool StartsWith(const char* line, const char* key)
{
    return std::strncmp(line, key, std::strlen(key)) == 0;
}

bool ReadFloats(const char*& p, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!ReadFloat(p, values[i]))
            return false;
    return true;
}

} // namespace

// Reads keyed lines in any order until every group has been seen; lines with unknown keys are
// skipped. Values take effect as they are read, so a failed load keeps those from the lines before
// the failure. A repeated key overrides the earlier one, provided the set was not yet complete.
bool CArboraWind::Load(const char* text, uint32_t length)
{
    if (!text)
        return false;
    // The input has a length but need not end in zero, which the string functions below depend on.
    // The addition is done in size_t so that the largest 32-bit length does not wrap to 0 where
    // size_t is wider.
    char* copy = static_cast<char*>(arbAllocAligned(static_cast<size_t>(length) + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    // Frees the copy on every way out, including an exception from resizing the tables.
    struct Release {
        char* m_p;
        ~Release() { arbFree(m_p); }
    } release{copy};
    CArboraWindDef& d = *m_pDef;
    uint32_t bits = 0;
    bool ok = false;
    // Bytes after a zero are never reached: the line scan ends there.
    for (const char* line = copy; *line;) {
        const char* p = line;
        float v[4];
        bool read = true;
        // On a match, moves p just past the key, where the readers expect the first value.
        auto key = [&](const char* name) {
            if (!StartsWith(line, name))
                return false;
            p = line + std::strlen(name);
            return true;
        };
        if (key("NumWindMatricesAndLeafAngles")) {
            int32_t matrices = 0, angles = 0;
            // The upper limits are checked before anything is resized, so an oversized count ends
            // the load without allocating for it.
            read = ReadCount(p, matrices) && ReadCount(p, angles) && matrices <= kMaxWindMatrices &&
                   angles <= kMaxLeafAngles;
            if (read) {
                SetNumWindMatricesAndLeafAngles(matrices, angles);
                bits |= kCounts;
            }
        } else if (key("WindResponseAndLimit")) {
            if ((read = ReadFloats(p, v, 2))) {
                SetWindResponseAndLimit(v[0], v[1]);
                bits |= kResponse;
            }
        } else if (key("MaxBendAngle")) {
            if ((read = ReadFloats(p, v, 1))) {
                d.m_fMaxBendAngle = v[0];
                bits |= kBend;
            }
        } else if (key("BranchExponent")) {
            if ((read = ReadFloats(p, v, 1))) {
                d.m_fBranchExponent = v[0];
                bits |= kBranchExponent;
            }
        } else if (key("LeafExponent")) {
            if ((read = ReadFloats(p, v, 1))) {
                d.m_fLeafExponent = v[0];
                bits |= kLeafExponent;
            }
        } else if (key("GustStrengthFreqDuration")) {
            if ((read = ReadFloats(p, v, 3))) {
                // The short form gives averages, spread here into ranges. "0.4 0.1 10" means
                // strength 0.1 to 0.5, frequency 0.1 and duration 5 to 15, and it satisfies all
                // three gust groups at once.
                SetGusting(0.25f * v[0], 1.25f * v[0], v[1], 0.5f * v[2], 1.5f * v[2]);
                bits |= kGustStrength | kGustFrequency | kGustDuration;
            }
        } else if (key("GustStrengthMinMax")) {
            if ((read = ReadFloats(p, v, 2))) {
                d.m_fGustMin = v[0];
                d.m_fGustMax = v[1];
                bits |= kGustStrength;
            }
        } else if (key("GustDurationMinMax")) {
            if ((read = ReadFloats(p, v, 2))) {
                d.m_fGustDurationMin = v[0];
                d.m_fGustDurationMax = v[1];
                bits |= kGustDuration;
            }
        } else if (key("GustFrequency")) {
            if ((read = ReadFloats(p, v, 1))) {
                d.m_fGustFrequency = v[0];
                bits |= kGustFrequency;
            }
        } else {
            for (int k = 0; k < 4; ++k) {
                if (!key(kOscillatorKeys[k]))
                    continue;
                if ((read = ReadFloats(p, v, 4))) {
                    // Text order: low angle, low speed, high angle, high speed.
                    SWindOscillator& o = d.m_aOscillators[k];
                    o.m_fLowAngle = v[0];
                    o.m_fLowSpeed = v[1];
                    o.m_fHighAngle = v[2];
                    o.m_fHighSpeed = v[3];
                    bits |= kOscillators << k;
                }
                break;
            }
        }
        // A known key with a bad value ends the load; it is not passed over as an unknown line is.
        if (!read)
            break;
        // Checked after each line, so text after the one that completes the set is never looked
        // at.
        if (bits == kAll) {
            ok = true;
            break;
        }
        const char* next = std::strchr(line, '\n');
        if (!next)
            break;
        line = next + 1;
    }
    return ok;
}

// Returns a block the caller must release with arbFree. It has no terminating zero; length is its
// exact size. Keys and value order must stay in step with Load, and a new key must still fit in
// the room reckoned below.
char* CArboraWind::Save(uint32_t& length) const
{
    const CArboraWindDef& d = *m_pDef;
    // Keys and blanks take under 400 bytes; each number at most 13 characters, 32 kept per number.
    constexpr size_t kRoom = 400 + 32 * 30;
    char buffer[kRoom];
    char* out = buffer;
    char counts[64];
    std::snprintf(counts, sizeof counts, "NumWindMatricesAndLeafAngles %llu %llu\n",
                  static_cast<unsigned long long>(GetNumWindMatrices()),
                  static_cast<unsigned long long>(d.m_aOscillators[2].m_aAngles.size()));
    Append(out, counts);
    Append(out, "WindResponseAndLimit ");
    AppendFloat(out, d.m_fWindResponse, " ");
    AppendFloat(out, d.m_fResponseLimit, "\n");
    Append(out, "MaxBendAngle ");
    AppendFloat(out, d.m_fMaxBendAngle, "\n");
    Append(out, "BranchExponent ");
    AppendFloat(out, d.m_fBranchExponent, "\n");
    Append(out, "LeafExponent ");
    AppendFloat(out, d.m_fLeafExponent, "\n");
    Append(out, "GustStrengthMinMax ");
    AppendFloat(out, d.m_fGustMin, " ");
    AppendFloat(out, d.m_fGustMax, "\n");
    Append(out, "GustDurationMinMax ");
    AppendFloat(out, d.m_fGustDurationMin, " ");
    AppendFloat(out, d.m_fGustDurationMax, "\n");
    Append(out, "GustFrequency ");
    AppendFloat(out, d.m_fGustFrequency, "\n");
    for (int k = 0; k < 4; ++k) {
        const SWindOscillator& o = d.m_aOscillators[k];
        Append(out, kOscillatorKeys[k]);
        Append(out, " ");
        // Low angle, low speed, high angle, high speed: the order Load assigns them in.
        AppendFloat(out, o.m_fLowAngle, " ");
        AppendFloat(out, o.m_fLowSpeed, " ");
        AppendFloat(out, o.m_fHighAngle, " ");
        AppendFloat(out, o.m_fHighSpeed, "\n");
    }
    length = static_cast<uint32_t>(out - buffer);
    char* text = static_cast<char*>(arbAllocAligned(length));
    std::memcpy(text, buffer, length);
    return text;
}

bool CArboraWind::SaveFile(const char* path) const
{
    if (!path)
        return false;
    uint32_t length = 0;
    char* text = Save(length);
    if (length == 0) {
        arbFree(text);
        return false;
    }
    // Opening for writing empties an existing file at once, so a failed write does not leave the
    // old definition in place.
    FILE* file = std::fopen(path, "w");
    bool ok = false;
    if (file) {
        ok = std::fwrite(text, 1, length, file) == length;
        // Buffered data may reach the disk only on closing, so a failure there counts too. fclose
        // comes first in the condition so that the file is closed even after a failed write.
        ok = std::fclose(file) == 0 && ok;
    }
    arbFree(text);
    return ok;
}

bool CArboraWind::LoadFile(const char* path)
{
    if (!path)
        return false;
    FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    bool ok = false;
    // Stays -1 if seeking fails, which the range check below rejects together with empty files.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    // A definition is a few hundred bytes; anything past 16 MiB is not one.
    if (size >= 1 && size <= (16l << 20) && std::fseek(file, 0, SEEK_SET) == 0) {
        char* text = static_cast<char*>(arbAllocAligned(static_cast<size_t>(size)));
        // In text mode fewer bytes may arrive than the size suggests, where line ends are
        // translated, so Load is given the number actually read.
        const size_t got = std::fread(text, 1, static_cast<size_t>(size), file);
        ok = Load(text, static_cast<uint32_t>(got));
        arbFree(text);
    }
    std::fclose(file);
    return ok;
}
