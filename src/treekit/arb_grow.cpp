// The branch generator: the tree engine's Compute and the recursive growth of one branch, its
// rings of vertices, its children and its triangle strip.
#include "core/rand.h"
#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_grow.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_math.h"
#include "treekit/arb_random.h"
#include "treekit/arbora_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegrees = 57.29578f;
const float kDown[3] = {0.0f, 0.0f, -1.0f};

// Counts live CBranch objects, copies included. The destructor that brings it to zero also empties
// the lists in arbGrowth, so the shared growth state holds them only while some branch exists.
int32_t s_nLiveBranches = 0;

// A NaN fails both comparisons and comes back unchanged, so callers that go on to convert to an
// integer still need the finite test in CountOf.
float Clamp(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A count made from file values: truncated toward zero, negative as 0, and a value that is not
// finite or beyond limit stops the growth instead of converting out of range.
int32_t CountOf(float x, int32_t limit, const char* what)
{
    // The bound is limit + 1 because the fraction is dropped afterwards: with limit 10, 10.9
    // passes and becomes 10, while 11.0 throws. The finite test comes first since a NaN would slip
    // through the comparison.
    if (!std::isfinite(x) || x >= static_cast<float>(limit) + 1.0f)
        throw ArbRuntimeError(what);
    return x > 0.0f ? static_cast<int32_t>(x) : 0;
}

// A count reduced for a short or thin branch: factor f applies at the smallest value, none at
// the largest; at least least.
int32_t Reduced(int32_t count, float f, float value, float lo, float hi, int32_t least, int32_t limit, const char* what)
{
    // With a factor of 1, or a range that is empty or holds a NaN, the count is returned as it
    // came, even when it is below least. This also keeps the division by hi - lo away from zero.
    if (f == 1.0f || !(hi > lo))
        return count;
    // Example: count 10 and factor 0.5 give 5 at lo, 7 (7.5 truncated) halfway and 10 at hi. The
    // clamp holds values outside the range at its ends.
    const float q = Clamp((value - lo) / (hi - lo), 0.0f, 1.0f);
    const float c = static_cast<float>(count);
    return std::max(CountOf(c * f + (c - c * f) * q, limit, what), least);
}

// One layer's texture coordinates at (a, x).
void TexCoord(const SArbTexControls& c, float a, float x, float u0, float r0, float lengthOverSize, float twistSign,
              float& u, float& v)
{
    // Relative scales follow the branch: v grows with its length over the tree size, u with the
    // circumference at its first ring. The absolute flags use the file's scale as it is.
    const float vScale = c.m_bVAbsolute ? c.m_fVScale : c.m_fVScale * lengthOverSize;
    const float uScale = c.m_bUAbsolute ? c.m_fUScale : c.m_fUScale * r0 * 2.0f * kPi;
    const float twist = twistSign < 0.0f ? -c.m_fTwist : c.m_fTwist;
    // The window squeezes the u range into a sector of the ring. With uScale 4 the sector is 90
    // degrees wide; an offset of 1 puts it at 90 to 180, so a = 0.375 (135 degrees) lands in the
    // middle of the range. An offset of 3.5 would reach 405 and is moved back to 270 to 360.
    if (c.m_bUWindow) {
        float start = std::max(0.0f, c.m_fUOffset * 90.0f);
        // One remainder in place of the subtracting loop: a huge offset cannot spin.
        start = std::isfinite(start) ? std::fmod(start, 360.0f) : 0.0f;
        const float width = uScale != 0.0f ? 360.0f / uScale : 0.0f;
        float end = start + width;
        if (end > 360.0f) {
            end = 360.0f;
            start = 360.0f - width;
        }
        // A zero width (no scale) has no window to spread over.
        u = width != 0.0f ? (Clamp(a * 360.0f, start, end) - start) / width * (c.m_afURange[1] - c.m_afURange[0]) +
                                c.m_afURange[0]
                          : c.m_afURange[0];
    } else {
        u = uScale * a + c.m_fUOffset + twist * x;
    }
    v = ((c.m_bRandomOffset ? u0 : 0.0f) + x) * vScale - c.m_fVOffset;
    if (c.m_bVWindow)
        v = c.m_afVRange[0] + (c.m_afVRange[1] - c.m_afVRange[0]) * Clamp(v, 0.0f, 1.0f);
}

// The gravity bend of a frame: about the horizontal axis across its direction.
void Gravity(float frame[9], float amount, float gravityDirection)
{
    // theta is 0 for a branch pointing straight down, 90 for a horizontal one and 180 for one
    // pointing up. k is 1 at the horizontal and falls to 0 at both verticals, where the cross
    // product below has no length and gives no axis.
    const float theta = std::acos(Clamp(Dot(frame, kDown), -1.0f, 1.0f)) * kDegrees;
    const float k = 1.0f - std::fabs(90.0f - theta) * 0.011111111f;
    float axis[3];
    arbCross(kDown, frame, axis);
    arbNormalize(axis);
    // The direction value maps 0, 0.5 and 1 to the factors 1, 0 and -1, so 0.5 switches the bend
    // off. Horizontal branch, amount 0.1, direction 1: a turn of -9 degrees.
    arbRotateAxis(frame, (gravityDirection - 0.5f) * 2.0f * -1.0f * amount * theta * k, axis);
}

} // namespace

// One state shared by all trees, built on first use. CTreeEngine::Compute refills it for its own
// tree, so the growth of two trees must not overlap.
SArbGrowth& arbGrowth()
{
    static SArbGrowth growth;
    return growth;
}

CBranch::CBranch(CBranch* parent, bool ownsChildren) : m_pParent(parent), m_bOwnsChildren(ownsChildren)
{
    ++s_nLiveBranches;
}

// Copies the cross-sections into storage of its own but only borrows the children, so the copy
// must not be used to reach them after the source is gone. The strip position is not carried over.
CBranch::CBranch(const CBranch& other)
    : m_pParent(other.m_pParent), m_fPositionOnParent(other.m_fPositionOnParent), m_aChildren(other.m_aChildren),
      m_nCrossSections(other.m_nCrossSections), m_nSides(other.m_nSides), m_nFirstVertex(other.m_nFirstVertex),
      m_fSizeMeasure(other.m_fSizeMeasure), m_fLodPriority(other.m_fLodPriority),
      m_bOwnsChildren(false), m_aFlares(other.m_aFlares)
{
    // The children stay the source's: two owners would release them twice.
    if (other.m_nCrossSections > 0) {
        AllocateCrossSections(other.m_nCrossSections);
        std::copy(other.m_pCrossSections, other.m_pCrossSections + other.m_nCrossSections, m_pCrossSections);
    }
    m_bInlineStore = other.m_bInlineStore;
    // Counted last: if the allocation above throws, no destructor runs for this object, and the
    // count must not include it.
    ++s_nLiveBranches;
}

CBranch::~CBranch()
{
    // The inline array is part of the object; only a heap block may be handed to arbFreeArray.
    if (!m_bInlineStore)
        arbFreeArray(m_pCrossSections);
    if (m_bOwnsChildren)
        for (SChild& child : m_aChildren)
            arbDelete(child.m_pBranch);
    // The last branch gone, the shared lists give their memory back. Swapping with an empty
    // temporary releases the capacity too, which clear() would keep.
    if (--s_nLiveBranches == 0) {
        SArbGrowth& g = arbGrowth();
        ArbVector<int32_t>().swap(g.m_aOrdinarySlots);
        ArbVector<int32_t>().swap(g.m_aAlternateSlots);
        ArbVector<const SArbBranchInfo*>().swap(g.m_aLevels);
        ArbVector<CBillboardLeaf>().swap(g.m_aPlacedLeaves);
        g.m_cLeafGrid = SArbLeafGrid();
    }
}

int32_t CBranch::LiveCount()
{
    return s_nLiveBranches;
}

// Fewer than kInline cross-sections live inside the object; a count equal to kInline already goes
// to the heap. Meant for one call per branch, as a block from an earlier call is not released
// here.
void CBranch::AllocateCrossSections(int32_t count)
{
    if (count < kInline) {
        m_pCrossSections = m_aInline;
        m_bInlineStore = true;
    } else {
        m_pCrossSections = arbNewArray<SCrossSection>(count);
        m_bInlineStore = false;
    }
}

// Appends in depth-first order, each branch before its children. The pointers stay owned by the
// tree.
void CollectBranches(CBranch* branch, ArbVector<CBranch*>& list)
{
    if (!branch)
        return;
    list.push_back(branch);
    for (const CBranch::SChild& child : branch->m_aChildren)
        CollectBranches(child.m_pBranch, list);
}

// Snaps the position m (a fraction of length) to the nearest cross-section and returns that one's
// fraction, or -1 if it cannot take a child. With arc lengths 0, 2, 4, 6 and length 6, a position
// at 3.5 falls in the segment from 2 to 4, is nearer its end and returns 4 / 6. A tie stays with
// the lower one.
float CBranch::NodePosition(float m, float length, float minAngle, int32_t maxChildren)
{
    const int32_t count = m_nCrossSections;
    if (count <= 1)
        return -1.0f;
    const float x = m * length;
    int32_t e = 0;
    for (int32_t i = 1; i < count; ++i)
        if (m_pCrossSections[i].m_fArcLength > x) {
            e = i - 1;
            break;
        }
    if (e + 1 < count && x - m_pCrossSections[e].m_fArcLength > m_pCrossSections[e + 1].m_fArcLength - x)
        ++e;
    // The tip is refused, as is a node that already has maxChildren. The counts are kept per
    // cross-section and begin at 0 when Compute makes it.
    if (e >= count - 1 || m_pCrossSections[e].m_nChildren >= maxChildren)
        return -1.0f;
    ++m_pCrossSections[e].m_nChildren;
    // The first cross-section has no predecessor to bend against, so it counts as 180 degrees and
    // passes a minimum angle up to that.
    float bend = 180.0f;
    if (e > 0) {
        const float c = Clamp(Dot(m_pCrossSections[e].m_afDirection, m_pCrossSections[e - 1].m_afDirection), -1.0f, 1.0f);
        bend = std::acos(c) * kDegrees;
    }
    return minAngle <= bend ? m_pCrossSections[e].m_fArcLength / length : -1.0f;
}

// Grows one branch at level d and returns its kind. The radii, bends and ring noise come from
// sequential draws, so adding, removing or reordering one changes the values drawn after it. t is
// the position value on the parent, rho the parent's radius at the attach point (negative for
// none), and w1, w2, g1, g2 are the wind values inherited there. Children are grown by recursion
// once this branch's own vertices are complete.
int32_t CBranch::Compute(int32_t s, float size, int32_t d, const float start[3], float t, const float frame0[9],
                         const float v[3], CIndexedGeometry& geometry, ArbVector<CBillboardLeaf>& leaves, float w1,
                         float w2, int32_t g1, int32_t g2, float rho, bool root)
{
    SArbGrowth& g = arbGrowth();
    if (++g.m_nBranches > SArbGrowth::kMaxBranches)
        throw ArbRuntimeError("too many branches");
    arbRandom random;
    g.m_nRotationCounter = 0;
    // Set before the frond condition is looked up: with a condition level of 0, or on the trunk,
    // the loop below ends at this branch and reads its own value.
    m_fPositionOnParent = t;
    CFrondEngine* fronds = arbKit().m_pCurrentFrond;
    int32_t kind = 1;
    if (fronds) {
        // The position value of the ancestor the condition level names; the trunk's when the
        // chain is shorter.
        const CBranch* up = this;
        for (int32_t k = 0; k < fronds->m_nConditionLevel && up->m_pParent; ++k)
            up = up->m_pParent;
        kind = fronds->BranchKind(d, up->m_fPositionOnParent);
    }
    // Left before any cross-section, vertex or child is made; only the branch counter has moved.
    if (kind == 2)
        return kind;
    // A root is not turned into a frond: it grows as a plain branch instead. Kind 2 has already
    // dropped it above.
    if (kind == 0 && root)
        kind = 1;
    // Counters start at the file's seed and wrap.
    if (d == g.m_nWindLevel)
        g1 = std::exchange(g.m_nWindGroup, static_cast<int32_t>(static_cast<uint32_t>(g.m_nWindGroup) + 1u));
    // Widened to 64 bits because a wind level at the top of the int32 range would overflow when 1
    // is added.
    if (d == static_cast<int64_t>(g.m_nWindLevel) + 1)
        g2 = std::exchange(g.m_nWindGroup, static_cast<int32_t>(static_cast<uint32_t>(g.m_nWindGroup) + 1u));
    if (d == 0)
        BuildLeafMapLists();

    const int32_t levelCount = static_cast<int32_t>(g.m_aLevels.size());
    // Below the trunk, the last entry of m_aLevels describes leaves rather than a branch: children
    // at that level go to PlaceLeaf further down, which keeps the index d within the list.
    const SArbBranchInfo& info =
        root ? static_cast<const SArbBranchInfo&>(*g.m_pRootSupport) : *g.m_aLevels[static_cast<size_t>(d)];
    const bool geometryLevel = kind == 1 && d >= g.m_nGeometryStart;
    // Taken before the first ring. The normals and AddStrips find each ring by counting on from
    // this vertex, so the rings of one branch must stay contiguous.
    if (geometryLevel)
        m_nFirstVertex = geometry.m_nVertexCursor;
    m_fPositionOnParent = t;
    if (kind == 1 && info.m_nFlareCount > 0) {
        const int32_t k = info.m_nFlareCount;
        if (k > SArbGrowth::kMaxFlares)
            throw ArbRuntimeError("too many flares");
        m_aFlares.reserve(static_cast<size_t>(k));
        // One base angle for the whole set, drawn once; each flare then takes four draws in the
        // order r1 to r4.
        const float b = static_cast<float>(randNext());
        for (int32_t i = 0; i < k; ++i) {
            SFlare flare;
            const float r1 = static_cast<float>(randNext());
            const float e = 2.0f * kPi / static_cast<float>(k);
            // Balance 1 spaces the flares evenly: four of them lie 0, 90, 180 and 270 degrees from
            // the base. At balance 0.5 the spacing factor varies from half a sector to a full one.
            // For a balance within 0 to 1 the sum stays below two turns, so one subtraction brings
            // it back into range.
            float angle = b / 32767.0f * 2.0f * kPi +
                          (r1 / 32767.0f * (e - e * info.m_fFlareBalance) + e * info.m_fFlareBalance) *
                              static_cast<float>(i);
            if (angle > 2.0f * kPi)
                angle -= 2.0f * kPi;
            flare.m_fCenter = angle;
            const float r2 = static_cast<float>(randNext());
            // A draw of 0 gives the value less its variance and 32767 the value plus it: width 30
            // with variance 10 spans 20 to 40 degrees, stored in radians. Length and strength use
            // the same form.
            flare.m_fWidth = (info.m_fFlareWidth - info.m_fFlareWidthVariance +
                              2.0f * info.m_fFlareWidthVariance * r2 / 32767.0f) /
                             kDegrees;
            flare.m_fRadialExponent = info.m_fFlareRadialExponent;
            const float r3 = static_cast<float>(randNext());
            flare.m_fLength = info.m_fFlareLength - info.m_fFlareLengthVariance +
                              2.0f * info.m_fFlareLengthVariance * r3 / 32767.0f;
            flare.m_fLengthExponent = info.m_fFlareLengthExponent;
            const float r4 = static_cast<float>(randNext());
            flare.m_fStrength = info.m_fFlareStrength - info.m_fFlareStrengthVariance +
                                2.0f * info.m_fFlareStrengthVariance * r4 / 32767.0f;
            m_aFlares.push_back(flare);
        }
    }

    // The curves are told apart by index alone. Read once at t: 4 length, 5 radius, 7 start angle,
    // 1 gravity, 2 flexibility scale. Read along the branch: 0 angle jitter, 3 flexibility, 6
    // radius profile. Length and radius are multiples of the tree size.
    const arbBezierSpline* curves = info.m_cCurves;
    const float length = curves[4].EvaluateWithVariance(t, false) * size;
    const float phi = random.GetUniform(-180.0f, 180.0f);
    const float startAngle = curves[7].EvaluateWithVariance(t, false);
    const float gravity = curves[1].EvaluateWithVariance(t, false);
    const float drawnRadius = std::fabs(curves[5].EvaluateWithVariance(t, false) * size);
    const float flexibilityScale = curves[2].EvaluateWithVariance(t, false);
    if (info.m_nSides > SArbGrowth::kMaxSides)
        throw ArbRuntimeError("too many branch sides");
    int32_t sides = info.m_nSides;
    const float u0 = (phi + 180.0f) / 360.0f + t;
    float rmax = size * curves[5].m_fMax;
    // Beyond the geometry start level a child is held to 85 percent of its parent's radius at the
    // attach point: a parent radius of 2 allows at most 1.7. The trunk passes -1 and has no such
    // cap. rmax also limits the regular roughness in ring().
    if (d > g.m_nGeometryStart && rho > 0.0f)
        rmax = std::min(0.85f * rho, rmax);
    const float radius = std::min(rmax, drawnRadius);
    const float frondRadius = curves[6].EvaluateWithVariance(0.0f, false) * radius;

    // Equality is refused as well, since the count of cross-sections is one more than that of
    // segments.
    if (info.m_nSegments >= SArbGrowth::kMaxCrossSections)
        throw ArbRuntimeError("too many cross-sections");
    int32_t m = info.m_nSegments + 1;
    const float lmin = curves[4].m_fMin * size, lmax = curves[4].m_fMax * size;
    const bool overridden = kind == 0 && fronds && fronds->m_bUseOverrideSegments;
    if (overridden) {
        if (fronds->m_nOverrideSegments >= SArbGrowth::kMaxCrossSections)
            throw ArbRuntimeError("too many cross-sections");
        m = fronds->m_nOverrideSegments + 1;
    } else {
        // Short branches get fewer cross-sections, but a reduced count stays at 2 or more, enough
        // for one segment. The shortest and longest possible lengths come from the curve's own
        // limits.
        m = Reduced(m, info.m_fSegmentReduction, length, lmin, lmax, 2, SArbGrowth::kMaxCrossSections,
                    "too many cross-sections");
    }
    const float rmin5 = curves[5].m_fMin * size, rmax5 = curves[5].m_fMax * size;
    sides = Reduced(sides, info.m_fSideReduction, radius, rmin5, rmax5, 3, SArbGrowth::kMaxSides, "too many branch sides");
    m_nSides = static_cast<uint16_t>(std::max(sides, 0));
    // A count of 1 can still arrive here from an override or segment count of 0. One cross-section
    // spans nothing, and the divisions by m - 1 below need at least 2.
    if (m < 2)
        return kind;

    // Summed over the whole tree and tested before the allocation, so many moderate branches are
    // stopped as well as one huge one.
    g.m_nCrossSectionsMade += m;
    if (g.m_nCrossSectionsMade > SArbGrowth::kMaxTotalCrossSections)
        throw ArbRuntimeError("too many cross-sections");
    AllocateCrossSections(m);
    m_nCrossSections = m;
    const float twistScale = info.m_fTwistScale;
    // The twist direction alternates with the parity of the whole degrees in phi: 12.7 becomes 12
    // and twists negatively, 13.2 becomes 13 and twists positively.
    const float twistSign = !info.m_bNoAlternatingTwist && static_cast<int32_t>(phi) % 2 == 0 ? -1.0f : 1.0f;
    const float lengthOverSize = length / size;
    const int32_t level = d;
    const int64_t windLevel = g.m_nWindLevel;
    // Wind weights by level: 1 before the wind level, falling along the branch at that level (x
    // 0.5 and flexibility 0.4 give 0.8), then inherited from the attach point. The second weight
    // does the same one level later. Both falls start from 1 at x = 0.
    auto weights = [&](SCrossSection& cs, float x, float c) {
        if (level < windLevel) {
            cs.m_fWindWeight1 = 1.0f;
            cs.m_fWindWeight2 = 1.0f;
        } else if (level == windLevel) {
            cs.m_fWindWeight1 = 1.0f - x * c;
            cs.m_fWindWeight2 = 1.0f;
        } else if (level == windLevel + 1) {
            cs.m_fWindWeight1 = w1;
            cs.m_fWindWeight2 = 1.0f - x * c;
        } else {
            cs.m_fWindWeight1 = w1;
            cs.m_fWindWeight2 = g.m_bSecondaryWeightDecay ? w2 * (1.0f - c) : w2;
        }
    };
    // The side profile interpolates between 3 and sides: with 8 sides a profile of 0.5 gives 5.5,
    // cut to 5.
    auto ringCount = [&](float x) {
        const float e = Clamp(info.m_cSideProfile.Evaluate(x), 0.0f, 1.0f);
        // At least one side: a ring closes on its first vertex.
        return std::max(static_cast<int32_t>(static_cast<float>(sides - 3) * e + 3.0f), 1);
    };
    // Set from cross-section 0 before its ring is made and then kept. Every ring reads it for the
    // relative u scale, so the texture repeats equally often around the whole branch.
    float firstRadius = 0.0f;
    // The ring of cross-section cs at x (step 9).
    auto ring = [&](const SCrossSection& cs, float x) {
        // Writes n + 1 vertices for n sides. The last shares the first one's position but has a =
        // 1, giving the texture a seam to end on.
        const int32_t n = cs.m_nRingVertices;
        const float rough = info.m_cRoughnessProfile.Evaluate(x);
        const float* Y = cs.m_afFrame + 3;
        const float* Z = cs.m_afFrame + 6;
        // Scales the roughness by the radius and drops it where the radius equals rmax.
        const float o = cs.m_fRadius == rmax ? 0.0f : cs.m_fRadius / rmax;
        const int32_t first = geometry.VertexCount();
        float a = 0.0f;
        for (int32_t k = 0; k <= n; ++k, a += 1.0f / static_cast<float>(n)) {
            if (geometry.VertexCount() >= SArbGrowth::kMaxVertices)
                throw ArbRuntimeError("branch vertices exceed 65535");
            for (int layer = 0; layer < SArbBranchInfo::kMapLayers; ++layer) {
                float u, vv;
                TexCoord(info.m_aTexControls[layer], a, x, u0, firstRadius, lengthOverSize, twistSign, u, vv);
                geometry.SetTexCoord(layer, u, vv, -1);
            }
            const float alpha = a * 2.0f * kPi;
            // The tangent is the radial direction advanced a quarter turn around the ring.
            const float ct = std::cos(alpha + kPi / 2.0f), st = std::sin(alpha + kPi / 2.0f);
            const float ca = std::cos(alpha), sa = std::sin(alpha);
            float tangent[3], radial[3], binormal[3], position[3];
            for (int c = 0; c < 3; ++c) {
                tangent[c] = ct * Y[c] + st * Z[c];
                radial[c] = ca * Y[c] + sa * Z[c];
            }
            geometry.AddTangent(tangent);
            arbCross(radial, tangent, binormal);
            geometry.AddBinormal(binormal);
            // The closing vertex copies the first position instead of computing it again. A second
            // computation would take another roughness value and open a crack along the seam.
            if (k == n) {
                std::memcpy(position, &geometry.m_aPositions[3 * static_cast<size_t>(first)], sizeof position);
            } else {
                float phiFlare = 1.0f;
                for (const SFlare& flare : m_aFlares)
                    phiFlare += arbFlareInfluence(flare, alpha, x);
                const float tau = g.Next(g.m_nRoughnessCounter);
                const float r = cs.m_fRadius + std::sin(x * info.m_fRoughnessFrequency) * o * info.m_fRoughness * size *
                                                   rough * std::sin(info.m_fRoughnessWave * x) *
                                                   std::cos(info.m_fRoughnessWave * alpha);
                // The regular roughness is held to rmax; the random part, between -1 and 1 times
                // its amplitude, is added after that, and the flares then multiply the whole
                // distance.
                const float l = std::min(rmax, r) + (2.0f * tau - 1.0f) * info.m_fRandomRoughness * size * o * rough;
                for (int c = 0; c < 3; ++c)
                    position[c] = cs.m_afPosition[c] + l * phiFlare * radial[c];
            }
            geometry.AddVertex(position);
            if (geometry.m_bKeepWind) {
                // The stored group is the low byte of the counter, so group 300 is written as 44.
                geometry.AddWindWeight1(cs.m_fWindWeight1, static_cast<uint8_t>(g1));
                geometry.AddWindWeight2(cs.m_fWindWeight2, static_cast<uint8_t>(g2));
            }
            ++geometry.m_nVertexCursor;
        }
    };

    // The streams take every ring of this branch without growing on the way: a ring holds at
    // most max(sides, 3) + 1 vertices, and no tree more than the strips can index.
    if (geometryLevel) {
        const int64_t rings = static_cast<int64_t>(m) * (std::max(sides, 3) + 1);
        const int64_t room = std::max<int64_t>(SArbGrowth::kMaxVertices - geometry.VertexCount() + 1, 0);
        geometry.ReserveRingVertices(static_cast<int32_t>(std::min(rings, room)),
                                     g.m_pLighting && g.m_pLighting->m_nBranchMethod == 1, SArbBranchInfo::kMapLayers);
    }

    // Cross-section 0 (step 7).
    {
        SCrossSection& cs = m_pCrossSections[0];
        std::copy(start, start + 3, cs.m_afPosition);
        const float j1 = curves[0].RandomVariance(0.0f);
        const float j2 = curves[0].RandomVariance(0.0f);
        float* F = cs.m_afFrame;
        std::copy(frame0, frame0 + 9, F);
        // v by its components along the three rows of the parent frame, the axis for the spin by
        // phi. For a child that inherits its parent's frame, v is row 0 and this is (1, 0, 0);
        // with the identity frame and up vector it is (0, 0, 1).
        const float o[3] = {Dot(frame0, v), Dot(frame0 + 3, v), Dot(frame0 + 6, v)};
        arbRotateAxis(F, phi, o);
        arbRotateYZ(F, startAngle + j2, j1);
        cs.m_fRadius = curves[6].EvaluateWithVariance(0.0f, true) * radius;
        const float c = curves[3].EvaluateWithVariance(0.0f, false) * flexibilityScale;
        Gravity(F, gravity, info.m_cGravityDirection.EvaluateWithVariance(0.0f, false));
        arbRotateZ(F, twistSign * info.m_cTwist.Evaluate(0.0f) * twistScale);
        // Copied once all turns are done: this is the direction in which the next cross-section is
        // placed.
        std::copy(F, F + 3, cs.m_afDirection);
        weights(cs, 0.0f, c);
        cs.m_nRingVertices = ringCount(0.0f);
        cs.m_fArcLength = 0.0f;
        cs.m_nChildren = 0;
        firstRadius = cs.m_fRadius;
        if (geometryLevel)
            ring(cs, 0.0f);
        // Kind 0 can only have come from BranchKind, so fronds is set here. BeginGuide announces m
        // points: this one and the m - 1 added in the loop below. EndGuide must follow the last.
        if (kind == 0) {
            fronds->BeginGuide(m);
            fronds->AddGuidePoint(cs.m_afPosition, cs.m_afFrame, cs.m_fWindWeight1, cs.m_fWindWeight2, g1, g2);
        }
    }
    // The floor acts only on a branch that has once been at or above it, so a root starting
    // underground is left alone. The flag is raised during growth but not lowered again.
    bool aboveFloor = start[2] >= g.m_fFloorHeight;
    const float segmentExponent = info.m_fSegmentExponent;
    for (int32_t i = 1; i < m; ++i) {
        const SCrossSection& prev = m_pCrossSections[i - 1];
        SCrossSection& cs = m_pCrossSections[i];
        const float sfrac = static_cast<float>(i) / static_cast<float>(m - 1);
        // The exponent shifts the cross-sections along the branch: 2 over four segments puts them
        // at 1/16, 1/4, 9/16 and 1, crowded toward the start. The step is what remains to that
        // position, so the arc lengths add up to length.
        const float x = std::pow(sfrac, segmentExponent);
        const float step = x * length - prev.m_fArcLength;
        cs.m_nRingVertices = ringCount(x);
        cs.m_fRadius = curves[6].EvaluateWithVariance(x, true) * radius;
        const float c = curves[3].EvaluateWithVariance(x, false) * flexibilityScale;
        float* F = cs.m_afFrame;
        // Starting from the previous frame makes bends, jitter and twist accumulate toward the
        // tip.
        std::copy(prev.m_afFrame, prev.m_afFrame + 9, F);
        Gravity(F, gravity, info.m_cGravityDirection.EvaluateWithVariance(x, false));
        const float j1 = curves[0].RandomVariance(x);
        const float j2 = curves[0].RandomVariance(x);
        arbRotateYZ(F, j2, j1);
        arbRotateZ(F, twistSign * info.m_cTwist.Evaluate(x) * twistScale);
        std::copy(F, F + 3, cs.m_afDirection);
        for (int k = 0; k < 3; ++k)
            cs.m_afPosition[k] = prev.m_afPosition[k] + step * prev.m_afDirection[k];
        float& z = cs.m_afPosition[2];
        // Only a cross-section that does not rise is affected. One below the floor keeps a share
        // of its depth: floor height 0, z -2, sfrac 0.5, exponent 1 and resistance 0.5 give -0.5.
        if (g.m_bFloorEnabled && aboveFloor && d >= g.m_nFloorLevel && !(z > prev.m_afPosition[2])) {
            const float p = std::pow(sfrac, g.m_fFloorExponent);
            if (z < g.m_fFloorHeight)
                z = (z - g.m_fFloorHeight) * (p * g.m_fFloorResistance) + g.m_fFloorHeight;
        }
        if (z >= g.m_fFloorHeight)
            aboveFloor = true;
        weights(cs, x, c);
        // The arc length counts the planned steps and is not corrected when the floor moves the
        // point. Attach positions are measured on this scale.
        cs.m_fArcLength = prev.m_fArcLength + step;
        cs.m_nChildren = 0;
        if (geometryLevel)
            ring(cs, x);
        if (kind == 0)
            fronds->AddGuidePoint(cs.m_afPosition, cs.m_afFrame, cs.m_fWindWeight1, cs.m_fWindWeight2, g1, g2);
    }
    if (kind == 0)
        fronds->EndGuide(frondRadius);

    // Normals (step 12): around and along the surface, blended toward the growth direction.
    if (geometryLevel) {
        // Runs only after all rings of the branch are written, because each normal reads the rings
        // before and after its own. The pointer remains good because this block adds normals or
        // colours but no positions.
        const float* P = geometry.m_aPositions.data();
        const float b = info.m_cSmoothingStart.Evaluate(t);
        int32_t ringStart = m_nFirstVertex;
        int32_t prevStart = ringStart;
        for (int32_t i = 0; i < m; ++i) {
            const SCrossSection& cs = m_pCrossSections[i];
            const int32_t n = cs.m_nRingVertices;
            const int32_t nextStart = ringStart + n + 1;
            const int32_t nPrev = i > 0 ? m_pCrossSections[i - 1].m_nRingVertices : n;
            const int32_t nNext = i + 1 < m ? m_pCrossSections[i + 1].m_nRingVertices : n;
            const float sfrac = m > 1 ? static_cast<float>(i) / static_cast<float>(m - 1) : 0.0f;
            // How far the surface normal replaces the growth direction: b at the start, rising to
            // 1 at the tip, times the smoothing curve. With b 0.2 at a quarter of the way it is
            // 0.5 * 0.8 + 0.2 = 0.6.
            const float blend = info.m_cNormalSmoothing.Evaluate(sfrac) * (std::sqrt(sfrac) * (1.0f - b) + b);
            for (int32_t j = 0; j <= n; ++j) {
                // Vertices 0 and n are the two sides of the seam. Both skip their twin and use
                // neighbours 1 and n - 1, so their normals agree and no crease shows.
                const int32_t next = ringStart + (j == n ? 1 : j + 1);
                const int32_t before = ringStart + (j == 0 ? n - 1 : j - 1);
                float around[3], along[3], normal[3];
                for (int c = 0; c < 3; ++c)
                    around[c] = P[3 * next + c] - P[3 * before + c];
                arbNormalize(around);
                const float fj = static_cast<float>(j) / static_cast<float>(n);
                // Neighbouring rings may have other side counts, so the vertex is matched by its
                // fraction of the turn: number 2 of 8 meets number 1 of 4. The first and last
                // rings use their own vertex in place of the missing neighbour.
                const int32_t below =
                    i > 0 ? prevStart + static_cast<int32_t>(fj * static_cast<float>(nPrev)) : ringStart + j;
                const int32_t above =
                    i + 1 < m ? nextStart + static_cast<int32_t>(fj * static_cast<float>(nNext)) : ringStart + j;
                for (int c = 0; c < 3; ++c)
                    along[c] = P[3 * above + c] - P[3 * below + c];
                arbNormalize(along);
                arbCross(around, along, normal);
                // Coinciding vertices leave no surface to take a normal from; the growth direction
                // stands in.
                if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f)
                    std::copy(cs.m_afDirection, cs.m_afDirection + 3, normal);
                for (int c = 0; c < 3; ++c)
                    normal[c] = cs.m_afDirection[c] + (normal[c] - cs.m_afDirection[c]) * blend;
                arbNormalize(normal);
                // With static branch lighting the normal is spent on a colour here, so each vertex
                // stores either a colour or a normal, not both.
                if (g.m_pLighting && g.m_pLighting->m_nBranchMethod == 1) {
                    float color[4];
                    ComputeStaticLighting(*g.m_pLighting, normal, &P[3 * static_cast<size_t>(ringStart + j)], color, 0);
                    geometry.AddColor(color[0], color[1], color[2]);
                } else {
                    geometry.AddNormal(normal);
                }
            }
            prevStart = ringStart;
            ringStart = nextStart;
        }
    }

    // Children (step 13).
    const float f1 = info.m_fFirstChildPosition, f2 = info.m_fLastChildPosition;
    // Example: frequency 20, tree size 40 and branch length 10 make 5 children, so longer branches
    // carry more.
    const int32_t n = CountOf(info.m_fChildFrequency / size * length, SArbGrowth::kMaxChildren, "too many children");
    const int32_t child = d + 1;
    // Dereferenced for every branch that gets this far, so m_pRootSupport must be set even for a
    // tree without roots.
    const SRootSupportInfo& rootInfo = *g.m_pRootSupport;
    const int32_t roots =
        child == rootInfo.m_nRootLevel
            ? CountOf(rootInfo.m_fRootFrequency / size * length, SArbGrowth::kMaxChildren, "too many roots")
            : 0;
    const int32_t last = levelCount - 1;
    const bool leafChildren = child >= last;
    // Roots carry no children, and leaves are skipped when m_bLeafLodRead is set in the engine.
    if (!root && (!leafChildren || g.m_bPlaceLeaves)) {
        // Each branch child gets a seed 3 above the one before: 13, 16, 19 for s = 10. It advances
        // before the tests that may drop a child, so a refused child does not shift the seeds of
        // the later ones.
        int32_t sigma = s;
        for (int32_t i = 0; i < n + roots; ++i) {
            // The roots come after the regular children and restart from the branch's own seed.
            if (i == n)
                random.Seed(s);
            const bool regular = i < n;
            const bool branchChild = regular && !leafChildren;
            if (branchChild) {
                sigma = static_cast<int32_t>(static_cast<uint32_t>(sigma) + 3u);
                random.Seed(sigma);
            }
            float M;
            if (!regular)
                M = random.GetUniform(rootInfo.m_fRootPositionMin, rootInfo.m_fRootPositionMax);
            else if (branchChild && i == 0 && child > g.m_nGeometryStart && n > 0)
                M = random.GetUniform(f1 + 0.85f * (f2 - f1), f1 + 0.95f * (f2 - f1));
            else
                M = random.GetUniform(f1, f2);
            // The density is read at the child's place within the range and acts as a survival
            // chance. At exactly 1 the test is skipped and the survival counter does not advance.
            const float q = f2 > f1 ? Clamp((M - f1) / (f2 - f1), 0.0f, 1.0f) : 0.0f;
            const float p = info.m_cChildDensity.Evaluate(q);
            if (p != 1.0f && g.Next(g.m_nSurvivalCounter) > p)
                continue;
            if (branchChild && info.m_bAttachAtNodes && random.GetUniform(0.0f, 1.0f) <= info.m_fNodeProbability) {
                // A refusal of -1 is dropped by the range test below when the range starts at 0 or
                // later.
                M = NodePosition(M, length, info.m_fNodeMinAngle, info.m_nNodeMaxChildren);
                if (M < f1 || M > f2)
                    continue;
            }
            // Depth 0 tests the child's own position, 1 this branch's position value, 2 its
            // parent's, stopping at the trunk. The threshold's sign picks the side kept: 0.3 keeps
            // values from 0.3 up, -0.3 those up to 0.3.
            float x = M;
            const CBranch* up = this;
            for (int32_t k = 1; k <= info.m_nPruneDepth && up; ++k, up = up->m_pParent)
                x = up->m_fPositionOnParent;
            const float theta = info.m_fPruneThreshold;
            if (!(theta >= 0.0f ? x >= theta : x <= -theta))
                continue;

            // Attach point: past the last arc length the last segment at its end; a segment of
            // no length at its start.
            const float at = M * length;
            int32_t j = m - 2;
            float fraction = 1.0f;
            for (int32_t k = 0; k + 1 < m; ++k)
                if (at < m_pCrossSections[k + 1].m_fArcLength) {
                    j = k;
                    const float span = m_pCrossSections[k + 1].m_fArcLength - m_pCrossSections[k].m_fArcLength;
                    fraction = span != 0.0f ? (at - m_pCrossSections[k].m_fArcLength) / span : 0.0f;
                    break;
                }
            const SCrossSection& a = m_pCrossSections[j];
            const SCrossSection& bcs = m_pCrossSections[j + 1];
            const float weight1 = a.m_fWindWeight1 + (bcs.m_fWindWeight1 - a.m_fWindWeight1) * fraction;
            const float weight2 = a.m_fWindWeight2 + (bcs.m_fWindWeight2 - a.m_fWindWeight2) * fraction;
            if (branchChild) {
                // Returns to the child's seed whatever number of draws the placement took. The
                // discarded draw is the one its position came from, so the next does not repeat
                // it.
                random.Seed(sigma);
                random.GetUniform(0.0f, 100.0f);
            }
            float position[3];
            for (int c = 0; c < 3; ++c)
                position[c] = a.m_afPosition[c] + (bcs.m_afPosition[c] - a.m_afPosition[c]) * fraction;
            // The place within the allowed range becomes the child's t, at which its level's
            // curves are read: 0.6 in a range of 0.2 to 1.0 gives 0.5. A range of no width counts
            // as its end.
            float tChild;
            if (regular)
                tChild = f2 == f1 ? 1.0f : (M - f1) / (f2 - f1);
            else
                tChild = rootInfo.m_fRootPositionMax == rootInfo.m_fRootPositionMin
                             ? 1.0f
                             : (M - rootInfo.m_fRootPositionMin) /
                                   (rootInfo.m_fRootPositionMax - rootInfo.m_fRootPositionMin);
            if (leafChildren) {
                PlaceLeaf(size, child, position, tChild, a.m_afFrame, a.m_afDirection, leaves, weight1, weight2, g1,
                          g2);
                continue;
            }
            const float parentRadius = a.m_fRadius + (bcs.m_fRadius - a.m_fRadius) * fraction;
            static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            static const float kUp[3] = {0.0f, 0.0f, 1.0f};
            // A branch at the geometry start level ignores its parent's orientation and starts
            // from the identity frame and the up vector. It is also not passed on as a root.
            const bool atStart = child == g.m_nGeometryStart;
            CBranch* grown = arbNew<CBranch>(this, true);
            // Held by the list while it grows, so a failure deeper down releases it with the tree.
            try {
                m_aChildren.push_back(SChild{j, fraction, grown});
            } catch (...) {
                arbDelete(grown);
                throw;
            }
            const int32_t childKind = grown->Compute(sigma, size, child, position, tChild, atStart ? kIdentity : a.m_afFrame,
                                                atStart ? kUp : a.m_afDirection, geometry, leaves, weight1, weight2,
                                                g1, g2, parentRadius, !atStart && !regular);
            // A frond or nothing keeps no branch; what it emitted stays.
            if (childKind != 1 && arbKit().m_pCurrentFrond && arbKit().m_pCurrentFrond->m_bEnabled) {
                // The new branch is still the last entry, because the recursion adds only to the
                // lists of the branches below it. It leaves the list before being deleted, so no
                // dangling pointer remains.
                m_aChildren.pop_back();
                arbDelete(grown);
            }
        }
    }
    // The next branch that bears leaves starts with an empty list.
    if (leafChildren)
        g.m_aPlacedLeaves.clear();

    // Sums the radii at both ends times the length of each segment, roughly the area seen from the
    // side: radii 1 and 0.5 over a length of 2 add 3.
    float measure = 0.0f;
    for (int32_t i = 0; i + 1 < m; ++i) {
        const SCrossSection& a = m_pCrossSections[i];
        const SCrossSection& b = m_pCrossSections[i + 1];
        float squared = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const float dd = b.m_afPosition[c] - a.m_afPosition[c];
            squared += dd * dd;
        }
        measure += (a.m_fRadius + b.m_fRadius) * arbApproxSqrt(squared);
    }
    m_fSizeMeasure = measure;
    return kind;
}

// The exact number of indices AddStrips writes, so the two must change together. Each pair of
// rings takes two indices per step and two to join on: rings of 8 and 5 sides need 2 * 9 + 2 = 20.
// Branches without vertices give 0.
int32_t CBranch::StripLength() const
{
    if (m_nSides < 2 || m_nFirstVertex < 0 || m_nCrossSections < 2)
        return 0;
    int64_t n = 0;
    for (int32_t i = 0; i + 1 < m_nCrossSections; ++i)
        n += 2 * (static_cast<int64_t>(std::max(m_pCrossSections[i].m_nRingVertices,
                                                m_pCrossSections[i + 1].m_nRingVertices)) + 1) + 2;
    return static_cast<int32_t>(n);
}

// Appends this branch's strip to one LOD and marks its vertices with that level's fade value. The
// first call builds the indices; a later call for a higher LOD number copies them, so the earlier
// list must still hold the strip.
void CBranch::AddStrips(int32_t lod, CIndexedGeometry& geometry) const
{
    const int32_t n = StripLength();
    if (n == 0)
        return;
    const int32_t from = m_nStripLod;
    int32_t* indices = geometry.AppendStrip(lod, n);
    if (from >= 0 && from < lod) {
        // The same branch makes the same strip at every LOD.
        const int32_t* earlier = geometry.m_aIndexLists[static_cast<size_t>(from)].data() + m_nStripStart;
        std::copy(earlier, earlier + n, indices);
    } else {
        int32_t* out = indices;
        int32_t base = 0;
        for (int32_t i = 0; i + 1 < m_nCrossSections; ++i) {
            const int32_t c = m_pCrossSections[i].m_nRingVertices;
            const int32_t e = m_pCrossSections[i + 1].m_nRingVertices;
            // The ring with more sides sets the number of steps; the other repeats vertices. From
            // 8 to 4 sides, step 3 joins vertex 3 below to vertex 2 above. Rings have at least one
            // side, so count - 1 is not zero.
            const int32_t count = std::max(c, e) + 1;
            for (int32_t k = 0; k < count; ++k) {
                const float gk = static_cast<float>(k) / static_cast<float>(count - 1);
                *out++ = m_nFirstVertex + base + c + 1 + static_cast<int32_t>(static_cast<float>(e) * gk + 0.5f);
                *out++ = m_nFirstVertex + base + static_cast<int32_t>(static_cast<float>(c) * gk + 0.5f);
            }
            // Repeating the upper ring's last vertex makes zero-area triangles that lead to the
            // next pair of rings, whose lower ring starts at that same position. Two extra indices
            // keep the count even and so the winding unchanged.
            const int32_t again = out[-2];
            *out++ = again;
            *out++ = again;
            base += c + 1;
        }
    }
    m_nStripLod = lod;
    // Kept as an offset rather than a pointer, since the list may move when it grows.
    m_nStripStart = static_cast<int32_t>(indices - geometry.m_aIndexLists[static_cast<size_t>(lod)].data());
    ++geometry.m_nStripCounter;
    const int32_t lods = geometry.m_nNumLods;
    // With four levels the values are 0.75, 0.5 and 0.25, and -1 for the last, which has nothing
    // to fade to. A vertex used at several levels keeps the value written last.
    const float fade = lod == lods - 1 ? -1.0f : 1.0f - static_cast<float>(lod + 1) / static_cast<float>(lods);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t index = indices[k];
        if (index >= 0 && static_cast<size_t>(index) < geometry.m_aLodFade.size())
            geometry.m_aLodFade[static_cast<size_t>(index)] = fade;
    }
}

void CTreeEngine::ReleaseBranches()
{
    arbDelete(m_pTrunk);
    m_pTrunk = nullptr;
}

// Grows the whole tree anew from its seeds: releases the old branches, loads the shared growth
// state, grows the trunk with everything on it, then derives the levels of detail. The state holds
// pointers into this engine, which must therefore outlive the growth.
void CTreeEngine::Compute(float leafSizeIncrease)
{
    SArbGrowth& g = arbGrowth();
    if (m_aBranchLevels.size() > static_cast<size_t>(SArbGrowth::kMaxBranchLevels))
        throw ArbRuntimeError("too many branch levels");
    ReleaseBranches();
    m_aLeaves.clear();
    // The trunk first: the kit's lists go with the last branch released.
    m_pTrunk = arbNew<CBranch>(nullptr, true);
    g.m_pEngine = this;
    g.m_aLevels.assign(m_aBranchLevels.begin(), m_aBranchLevels.end());
    g.m_pRootSupport = m_pRootSupport;
    g.m_pLeafInfo = &m_cLeafInfo;
    g.m_nWindLevel = m_nWindLevel;
    g.m_nGeometryStart = m_nGeometryStartLevel;
    g.m_bFloorEnabled = m_bFloorEnabled;
    g.m_fFloorHeight = m_fFloorHeight;
    g.m_nFloorLevel = m_nFloorLevel;
    g.m_fFloorExponent = m_fFloorExponent;
    g.m_fFloorResistance = m_fFloorResistance;
    g.m_bSecondaryWeightDecay = m_bSecondaryWeightDecay;
    g.m_bPlaceLeaves = !m_bLeafLodRead;
    const CLightingEngine* lighting = arbKit().m_pCurrentLighting;
    g.m_pLighting = lighting;
    g.m_nLeafLighting = lighting ? lighting->m_nLeafMethod : 0;
    g.m_nBranches = 0;
    g.m_nCrossSectionsMade = 0;
    g.m_aPlacedLeaves.clear();
    g.m_cLeafGrid.Reset();

    AllocateLeafLods();
    arbRandom random;
    random.Seed(m_nSeed);
    // The table and the counters start the same way for the same seed, which repeated growth of an
    // identical tree depends on.
    for (float& value : g.m_afTable)
        value = random.GetUniform(0.0f, 1.0f);
    g.m_nSurvivalCounter = g.m_nRoughnessCounter = g.m_nRotationCounter = 0;
    // Seeded again so that the drawn size depends only on the seed and not on the number of table
    // entries filled above.
    random.Seed(m_nSeed);
    const float size = random.GetUniform(m_fSize - m_fSizeVariance, m_fSize + m_fSizeVariance);
    // The size is a divisor in the texture scales and the child counts, so zero is refused here
    // once for all levels.
    if (!std::isfinite(size) || size == 0.0f)
        throw ArbRuntimeError("tree size is zero or not finite");
    // Flare draws use this separate generator, so a new flare seed reshapes the flares without
    // touching the arbRandom draws.
    randSeed(static_cast<uint32_t>(m_nFlareSeed));
    for (SArbLeafMap& map : m_cLeafInfo.m_aMaps) {
        // Leaf maps scale with the nominal size, not with the varied one drawn above.
        map.m_afSize[0] = map.m_afRelativeSize[0] * m_fSize;
        map.m_afSize[1] = map.m_afRelativeSize[1] * m_fSize;
    }
    random.Seed(m_nSeed);
    if (m_pBranchGeometry) {
        m_pBranchGeometry->SetNumLodLevels(m_nBranchLodLevels);
        m_pBranchGeometry->m_nStripCounter = 0;
    }
    g.m_nWindGroup = m_nSeed;
    float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    arbRotateZ(frame, m_fInitialRotation);
    const float up[3] = {0.0f, 0.0f, 1.0f};
    // Without geometry or levels the trunk stays an empty branch and the steps after it still run.
    // The -1 tells the trunk that no parent limits its radius.
    if (m_pBranchGeometry && !m_aBranchLevels.empty())
        m_pTrunk->Compute(m_nSeed, size, 0, m_afPosition, 0.0f, frame, up, *m_pBranchGeometry, m_aLeaves, 1.0f, 1.0f,
                          m_nSeed, m_nFlareSeed, -1.0f, false);
    // Needs the finished tree, so it comes after the recursion has returned.
    ComputeBranchLods();
    if (!m_bLeafLodRead)
        ComputeLeafLods(leafSizeIncrease);
}
