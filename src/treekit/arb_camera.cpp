// The kit-wide camera, each tree's LOD value and the discrete levels it picks.
#include "treekit/arb_camera.h"

#include "treekit/arb_engine.h"
#include "treekit/arbora_local.h"

#include <algorithm>
#include <cmath>

namespace {

// Degrees in one radian: multiply to get degrees, divide to go back.
constexpr float kDegrees = 57.29578f;

// A level within its count, -1 when the kind has none.
int32_t ClampLevel(int32_t level, int32_t count)
{
    // Also keeps std::clamp defined, since a count of 0 would give it an upper bound below the
    // lower one.
    if (count <= 0)
        return -1;
    return std::clamp(level, 0, count - 1);
}

// truncate(count x fraction) without the undefined conversion of a huge or NaN float.
int32_t TruncLevel(float count, float fraction)
{
    const float x = count * fraction;
    // Catches NaN as well as values of -1 and below. Anything between -1 and 0 truncates to 0 in
    // the cast, so the result is never negative.
    if (!(x > -1.0f))
        return 0;
    // This is the largest float below 2^31; from here up the result saturates instead of
    // overflowing the cast.
    if (x >= 2147483520.0f)
        return 2147483647;
    return static_cast<int32_t>(x);
}

// The alpha-test value of a fade weight w (0 shows fully, 1 hides).
float FadeAlpha(const SArbLodInputs& in, float w)
{
    // With an exponent of 1 and an alpha test of 55, w = 0.5 gives 0.5 * 200 + 55 = 155. For a
    // positive exponent the ends are the alpha test itself and 255.
    return std::pow(w, in.m_fFadeExponent) * (255.0f - in.m_fAlphaTest) + in.m_fAlphaTest;
}

// Picks one leaf level, or two while they cross-fade, for v strictly between 0 and 1. The range of
// v is cut into spans of length p, one level to a span, and the part of a span from s onward
// blends towards the next finer level over a width of h.
void LeafCrossFade(const SArbLodInputs& in, float v, SDiscreteLod& out)
{
    const bool drop = in.m_bDropToBillboard;
    const int32_t n = in.m_anCounts[2];
    const float h = in.m_afLeafFade[0];
    const float s = drop ? in.m_afLeafFade[2] : in.m_afLeafFade[1];
    const float p = drop ? in.m_afLeafFade[4] : in.m_afLeafFade[3];
    const float hold = in.m_fFadeHold;
    const float w = arbBillboardBand(in);
    // Starts with the second level absent and hidden, so each early return below leaves a single
    // level.
    out.m_nLeafLevel2 = -1;
    out.m_fLeafAlpha2 = 255.0f;
    // Inside the billboard band the coarsest level fades out as v falls towards 0. Since v is
    // above 0 here, w is too, and the division is defined. Once the alpha reaches 255 the level is
    // dropped altogether.
    if (drop && w > v) {
        out.m_fLeafAlpha1 = FadeAlpha(in, 1.0f - v / w);
        out.m_nLeafLevel1 = out.m_fLeafAlpha1 == 255.0f ? -1 : ClampLevel(n - 1, n);
        return;
    }
    // With billboards the spans are measured from h instead of 0. A v that falls slightly below 0
    // here counts as no whole spans and stays on the coarsest level.
    if (drop)
        v -= h;
    out.m_fLeafAlpha1 = in.m_fAlphaTest;
    // A transition wider than the levels allow leaves no span: the nearest level, undivided.
    if (!(p > 0.0f)) {
        out.m_nLeafLevel1 = ClampLevel(0, n);
        return;
    }
    // k is the number of whole spans below v, and levels count down as v rises. With n = 3, p =
    // 0.25 and v = 0.4375, k is 1, i is 1 and the remainder r is 0.1875.
    const int32_t k = TruncLevel(1.0f, v / p);
    const int32_t i = std::max(n - k - 1, 0);
    out.m_nLeafLevel1 = ClampLevel(i, n);
    const float r = v - static_cast<float>(k) * p;
    if (r < s || !(h > 0.0f))
        return;
    // f is the progress through the blend. Continuing the example with s = h = 0.125, f is 0.5; a
    // hold of 0.25 then gives both levels a fade weight of 1/3.
    const float f = (r - s) / h;
    // The coarser level stays fully shown until f passes hold, and the finer one is fully shown
    // from 1 - hold on. The hold thus keeps one level solid at either end of the blend.
    out.m_fLeafAlpha2 = f > hold ? FadeAlpha(in, (f - hold) / (1.0f - hold)) : in.m_fAlphaTest;
    out.m_fLeafAlpha1 = 1.0f - hold > f ? FadeAlpha(in, 1.0f - f / (1.0f - hold)) : in.m_fAlphaTest;
    out.m_nLeafLevel1 = ClampLevel(i - 1, n);
    out.m_nLeafLevel2 = ClampLevel(i, n);
}

} // namespace

float arbBillboardBand(const SArbLodInputs& in)
{
    // Width of the low end of the LOD range in which the tree gives way to its billboard. A
    // transition of 0.1 with a hold of 0.25 gives 0.15. Branches, fronds and leaves all use this
    // value, so they fade over the same range.
    return 2.0f * in.m_fTransition * (1.0f - in.m_fFadeHold);
}

int32_t arbPlainLodLevel(int32_t count, float v)
{
    if (std::isnan(v))
        v = 0.0f;
    // Level 0 belongs to the highest LOD value. With 4 levels, v = 0.3 gives 4 * 0.7 = 2.8, so
    // level 2; v = 0 gives 4, which is brought back to 3.
    int32_t i = TruncLevel(static_cast<float>(count), 1.0f - v);
    if (i == count)
        i = count - 1;
    return ClampLevel(i, count);
}

// Writes only the fields that its path through the code needs, and the others keep what the caller
// put there. Pass a freshly made SDiscreteLod, as the triangle counters below do.
void arbDiscreteLod(const SArbLodInputs& in, float v, SDiscreteLod& out)
{
    // NaN would fail both end tests below and reach the fade arithmetic; as 0 it selects the
    // farthest state.
    if (std::isnan(v))
        v = 0.0f;
    const bool drop = in.m_bDropToBillboard;
    const float a = in.m_fAlphaTest;
    const int32_t nb = in.m_anCounts[0];
    const int32_t nf = in.m_anCounts[1];
    const int32_t nl = in.m_anCounts[2];
    const float w = arbBillboardBand(in);

    if (v <= 0.0f) {
        if (drop) {
            out.m_nBranchLevel = -1;
            out.m_nFrondLevel = -1;
            out.m_fBillboardFade = 1.0f;
        } else {
            out.m_nBranchLevel = ClampLevel(nb - 1, nb);
            out.m_nFrondLevel = ClampLevel(nf - 1, nf);
            out.m_fBranchAlpha = a;
            out.m_fFrondAlpha = a;
        }
        out.m_nLeafLevel1 = drop ? -1 : ClampLevel(nl - 1, nl);
        out.m_fLeafAlpha1 = drop ? 255.0f : a;
        out.m_nLeafLevel2 = -1;
        return;
    }
    if (v >= 1.0f) {
        out.m_nBranchLevel = ClampLevel(0, nb);
        out.m_nFrondLevel = ClampLevel(0, nf);
        out.m_fBranchAlpha = a;
        out.m_fFrondAlpha = a;
        out.m_nLeafLevel1 = ClampLevel(0, nl);
        out.m_fLeafAlpha1 = a;
        out.m_nLeafLevel2 = -1;
        return;
    }

    out.m_nBranchLevel = ClampLevel(TruncLevel(static_cast<float>(nb), 1.0f - v), nb);
    out.m_nFrondLevel = ClampLevel(TruncLevel(static_cast<float>(nf), 1.0f - v), nf);
    if (drop && w > v) {
        // b runs from 0 at the top of the band to 1 at LOD 0. The billboard fades in 1.5 times as
        // fast and is complete at b = 2/3, before the branches have gone: with w = 0.2 and v =
        // 0.05, b is 0.75 and the billboard is already at 1.
        const float b = 1.0f - v / w;
        out.m_fBranchAlpha = FadeAlpha(in, b);
        out.m_fBillboardFade = std::min(1.5f * b, 1.0f);
    } else {
        out.m_fBranchAlpha = a;
    }
    out.m_fFrondAlpha = out.m_fBranchAlpha;

    // The mode matters only between the two ends, which were settled above. Mode 1 cross-fades,
    // mode 3 stays on leaf level 0 and other modes switch levels without a blend.
    if (in.m_nLodMode == 1) {
        LeafCrossFade(in, v, out);
    } else if (in.m_nLodMode == 3) {
        out.m_nLeafLevel1 = ClampLevel(0, nl);
        out.m_fLeafAlpha1 = a;
    } else {
        out.m_nLeafLevel1 = ClampLevel(TruncLevel(static_cast<float>(nl), 1.0f - v), nl);
        out.m_fLeafAlpha1 = a;
        out.m_nLeafLevel2 = -1;
    }
}

// Camera.

void CArboraRT::SetCamera(const float* position, const float* direction)
{
    if (!position || !direction) {
        SetError("SetCamera() requires non-NULL position and direction values");
        return;
    }
    SArbKit& kit = arbKit();
    float unit[3] = {direction[0], direction[1], direction[2]};
    // Normalised before the comparison, because the kit stores the unit vector; the same direction
    // at another length then normally counts as unchanged.
    arbNormalize(unit);
    if (std::equal(position, position + 3, kit.m_afCameraPosition) && std::equal(unit, unit + 3, kit.m_afCameraDirection))
        return;
    kit.m_fCameraAzimuth = std::atan2(unit[1], unit[0]) * kDegrees;
    // Positive pitch means looking down: the direction (0, 0, -1) gives 90. The clamp keeps a
    // rounding error in the unit vector from turning asin into NaN.
    kit.m_fCameraPitch = -std::asin(std::clamp(unit[2], -1.0f, 1.0f)) * kDegrees;
    std::copy(position, position + 3, kit.m_afCameraPosition);
    std::copy(unit, unit + 3, kit.m_afCameraDirection);

    NotifyAllTreesOfEvent(1);
    // Values for azimuth 0: the corners of a quad one unit wide and one high in the x = 0 plane,
    // then the x, z and y axes, repeated for each corner.
    static const float kRest[4][4][3] = {
        {{0.0f, 0.5f, 1.0f}, {0.0f, -0.5f, 1.0f}, {0.0f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}},
        {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    };
    const float turn = kit.m_fCameraAzimuth / kDegrees;
    const float c = std::cos(turn);
    const float s = std::sin(turn);
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 4; ++k) {
            const float* r = kRest[t][k];
            float* out = kit.m_afCameraFacing[t][k];
            // Rotates about the z axis, so heights stay as they are. At azimuth 90 the corner (0,
            // 0.5, 1) becomes (-0.5, 0, 1).
            out[0] = r[0] * c - r[1] * s;
            out[1] = r[0] * s + r[1] * c;
            out[2] = r[2];
        }
    NotifyAllTreesOfEvent(1);

    const float low = kit.m_afHorizontalFadeAngles[0];
    const float high = kit.m_afHorizontalFadeAngles[1];
    // The sign is dropped, so looking up and looking down fade alike. With angles 10 and 50, a
    // pitch of -30 gives a fade of 0.5.
    const float pitch = std::fabs(kit.m_fCameraPitch);
    // A band of no width switches at its edge instead of dividing by zero.
    const float fade = high != low ? (pitch - low) / (high - low) : (pitch >= low ? 1.0f : 0.0f);
    kit.m_fHorizontalFade = std::clamp(fade, 0.0f, 1.0f);
}

void CArboraRT::GetCamera(float* position, float* direction)
{
    if (!position || !direction) {
        SetError("GetCamera() requires non-NULL position and direction values");
        return;
    }
    std::copy(arbKit().m_afCameraPosition, arbKit().m_afCameraPosition + 3, position);
    // This is the unit vector that SetCamera stored, not the length the caller passed in.
    std::copy(arbKit().m_afCameraDirection, arbKit().m_afCameraDirection + 3, direction);
}

void CArboraRT::GetCameraAngles(float& azimuth, float& pitch)
{
    azimuth = arbKit().m_fCameraAzimuth;
    pitch = arbKit().m_fCameraPitch;
}

void CArboraRT::SetHorizontalBillboardFadeAngles(float low, float high)
{
    // Only stores the angles. The fade itself is worked out in SetCamera, when the camera changes.
    arbKit().m_afHorizontalFadeAngles[0] = low;
    arbKit().m_afHorizontalFadeAngles[1] = high;
}

void CArboraRT::GetHorizontalBillboardFadeAngles(float& low, float& high)
{
    low = arbKit().m_afHorizontalFadeAngles[0];
    high = arbKit().m_afHorizontalFadeAngles[1];
}

float CArboraRT::GetHorizontalBillboardFade()
{
    return arbKit().m_fHorizontalFade;
}

bool CArboraRT::GetDropToBillboard()
{
    return arbKit().m_bDropToBillboard;
}

// LOD value and position.

void CArboraRT::SetLodLevel(float value)
{
    if (!Usable())
        return;
    // NaN fails the test and becomes 0, so the stored value is always within [0, 1].
    value = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    // An instance keeps its own LOD value and leaves that of the engine untouched.
    if (m_pInstance)
        m_pInstance->m_fLodValue = value;
    else
        m_pTreeEngine->m_fLodValue = value;
}

float CArboraRT::GetLodLevel() const
{
    if (!Usable())
        return 0.0f;
    return m_pInstance ? m_pInstance->m_fLodValue : m_pTreeEngine->m_fLodValue;
}

void CArboraRT::SetLodLimits(float nearDistance, float farDistance)
{
    if (!Usable())
        return;
    // The limits belong to the engine even when this object is an instance, unlike the LOD value
    // and the position.
    m_pTreeEngine->m_fNearLod = nearDistance;
    m_pTreeEngine->m_fFarLod = farDistance;
}

void CArboraRT::GetLodLimits(float& nearDistance, float& farDistance) const
{
    if (!Usable()) {
        nearDistance = farDistance = 0.0f;
        return;
    }
    nearDistance = m_pTreeEngine->m_fNearLod;
    farDistance = m_pTreeEngine->m_fFarLod;
}

float CArboraRT::ComputeLodLevel()
{
    if (!Usable())
        return 0.0f;
    if (!m_pInstance)
        return m_pTreeEngine->ComputeLodLevel();
    // The engine does the computation, but at the instance's position, and the result is stored on
    // the instance for later GetLodLevel calls.
    m_pInstance->m_fLodValue = m_pTreeEngine->LodAt(m_pInstance->m_afPosition);
    return m_pInstance->m_fLodValue;
}

void CArboraRT::SetTreePosition(float x, float y, float z)
{
    if (!Usable())
        return;
    float* position = m_pInstance ? m_pInstance->m_afPosition : m_pTreeEngine->m_afPosition;
    position[0] = x;
    position[1] = y;
    position[2] = z;
}

const float* CArboraRT::GetTreePosition() const
{
    if (!Usable())
        return nullptr;
    // Points at the live position, so a later SetTreePosition on the same object shows through it.
    return m_pInstance ? m_pInstance->m_afPosition : m_pTreeEngine->m_afPosition;
}

// Discrete levels.

float CArboraRT::CurrentLod(float value) const
{
    // Exactly -1 asks for the stored LOD. Other negative values pass through and end up at the
    // coarsest end.
    return value == -1.0f ? GetLodLevel() : value;
}

void CArboraRT::GetDiscreteLodLevels(SDiscreteLod& lod, float value) const
{
    // lod is left as it was, so callers must check Usable themselves before relying on it.
    if (!Usable())
        return;
    SArbLodInputs in;
    std::copy(m_anLevelCounts, m_anLevelCounts + 3, in.m_anCounts);
    in.m_nLodMode = m_nLodMode;
    in.m_fTransition = m_fTransition;
    in.m_fFadeExponent = m_fFadeExponent;
    in.m_fFadeHold = m_fFadeHold;
    in.m_fAlphaTest = m_fAlphaTest;
    std::copy(m_afLeafFade, m_afLeafFade + 5, in.m_afLeafFade);
    // Dropping to billboards is a kit-wide setting, while the other inputs come from this object.
    in.m_bDropToBillboard = arbKit().m_bDropToBillboard;
    arbDiscreteLod(in, CurrentLod(value), lod);
}

int32_t CArboraRT::GetDiscreteBranchLodLevel(float value) const
{
    // Takes no account of the billboard band: at LOD 0 this still answers the last level, where
    // GetDiscreteLodLevels answers -1 if trees drop to billboards.
    return Usable() ? arbPlainLodLevel(m_anLevelCounts[0], CurrentLod(value)) : -1;
}

int32_t CArboraRT::GetDiscreteFrondLodLevel(float value) const
{
    return Usable() ? arbPlainLodLevel(m_anLevelCounts[1], CurrentLod(value)) : -1;
}

int32_t CArboraRT::GetDiscreteLeafLodLevel(float value) const
{
    if (!Usable())
        return -1;
    int32_t count = m_anLevelCounts[2];
    // The billboards count as one more level past the last leaf level.
    if (arbKit().m_bDropToBillboard && m_pTexCoords && m_pTexCoords->m_nNumLeafMaps >= 1)
        ++count;
    // With 3 leaf levels and billboards counted, LOD 0 answers 3, one past the last real leaf
    // level.
    return arbPlainLodLevel(count, CurrentLod(value));
}

namespace {

int32_t StripTriangles(const CIndexedGeometry* geometry, int32_t level)
{
    // Covers the -1 that stands for no level, as well as geometry holding fewer levels than the
    // LOD asks for.
    if (!geometry || level < 0 || static_cast<size_t>(level) >= geometry->m_aTriangleCounts.size())
        return 0;
    return geometry->m_aTriangleCounts[static_cast<size_t>(level)];
}

} // namespace

int32_t CArboraRT::GetBranchTriangleCount(float value) const
{
    SDiscreteLod lod;
    GetDiscreteLodLevels(lod, value);
    // Usable is tested again because GetDiscreteLodLevels returns without filling lod when it
    // fails.
    return Usable() ? StripTriangles(m_pBranchGeometry, lod.m_nBranchLevel) : 0;
}

int32_t CArboraRT::GetFrondTriangleCount(float value) const
{
    SDiscreteLod lod;
    GetDiscreteLodLevels(lod, value);
    return Usable() ? StripTriangles(m_pFrondGeometry, lod.m_nFrondLevel) : 0;
}

int32_t CArboraRT::GetLeafTriangleCount(float value) const
{
    if (!Usable())
        return 0;
    SDiscreteLod lod;
    GetDiscreteLodLevels(lod, value);
    int32_t triangles = 0;
    // During a cross-fade two leaf levels are drawn at once, so both add to the count.
    for (int32_t level : {lod.m_nLeafLevel1, lod.m_nLeafLevel2})
        if (level != -1)
            triangles += m_pLeafGeometry->TriangleCount(level);
    return triangles;
}

int32_t CArboraRT::GetNumBranchLodLevels() const
{
    return Usable() ? m_pTreeEngine->m_nBranchLodLevels : 0;
}

int32_t CArboraRT::GetNumFrondLodLevels() const
{
    return Usable() ? m_anLevelCounts[1] : 0;
}

int32_t CArboraRT::GetNumLeafLodLevels() const
{
    // The extra billboard level that GetDiscreteLeafLodLevel may add is not included here.
    return Usable() ? m_pTreeEngine->m_cLeafInfo.m_nLodLevels : 0;
}
