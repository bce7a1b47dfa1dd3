// The frond sections: frond information with its maps, and the supplemental frond values.
#include "treekit/arb_frond.h"

#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_grow.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_lighting.h"
#include "treekit/arb_math.h"
#include "treekit/arb_random.h"
#include "treekit/arb_sections.h"
#include "treekit/arbora_local.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The profile curve in force until token 13005 of the frond information replaces it.
const char kDefaultProfile[] =
    "BezierSpline 0.0 1.0 0.0 { 3 0 0.00138887 0.337009 0.941501 0.132767 0.493215 0.998903 1 0.00102074 "
    "0.23702 1 -6.24607e-008 0.307222 -0.951638 0.126974 }";

// Puts the offending token into the error text, as in "malformed frond info (token 42) []". It
// never returns, so the default cases that call it need no break.
[[noreturn]] void Malformed(const char* what, int32_t token)
{
    throw ArbFileError((std::string(what) + " (token " + std::to_string(token) + ")").c_str());
}

constexpr float kHalfPi = 1.5707964f;

float SquaredDistance(const float* a, const float* b)
{
    float d = 0.0f;
    for (int c = 0; c < 3; ++c)
        d += (b[c] - a[c]) * (b[c] - a[c]);
    return d;
}

} // namespace

SFrondGuide::~SFrondGuide()
{
    // Guides of up to kInline points use the array inside the object, which must not be freed.
    // Only a separately allocated array is released here.
    if (m_pPoints != m_aInline)
        arbFreeArray(m_pPoints);
}

// Fits the texture coordinates of the vertices to the map's rectangle. The call that remaps gets
// no vertex number, so the geometry's shared cursor selects the vertex, and it ends at the vertex
// count.
void ApplyFrondMapTexCoords(CIndexedGeometry& geometry, int32_t map, const float corners[8], bool flip)
{
    float rectangle[8];
    std::copy(corners, corners + 8, rectangle);
    // The corners are pairs, so the odd entries are the second coordinate of each. The sign
    // changes in a local copy, and the caller's array stays as it was.
    if (flip)
        for (int k = 1; k < 8; k += 2)
            rectangle[k] = -rectangle[k];
    const int32_t count = geometry.VertexCount();
    for (geometry.m_nVertexCursor = 0; geometry.m_nVertexCursor < count; ++geometry.m_nVertexCursor)
        geometry.RemapFrondTexCoord(map, rectangle);
}

CFrondEngine::CFrondEngine()
{
    m_cProfile.Parse(kDefaultProfile);
    if (arbKit().m_nPreallocation == 1)
        m_aGuides.reserve(300);
}

CFrondEngine::~CFrondEngine()
{
    // The engine owns its guides. The LOD lists hold the same pointers without owning them, so
    // they must not be used to free anything.
    for (SFrondGuide* guide : m_aGuides)
        arbDelete(guide);
}

// Opens a guide with room for count points. AddGuidePoint then fills it and EndGuide measures it,
// and both work on the guide opened last.
void CFrondEngine::BeginGuide(int32_t count)
{
    SFrondGuide* guide = arbNew<SFrondGuide>();
    try {
        if (count > SFrondGuide::kInline)
            guide->m_pPoints = arbNewArray<SFrondGuidePoint>(count);
        // A negative count becomes a capacity of 0, so AddGuidePoint drops every point offered to
        // this guide.
        guide->m_nCapacity = std::max(count, 0);
        m_aGuides.push_back(guide);
    } catch (...) {
        // Until push_back succeeds, the engine's destructor doesn't know the guide, so a failed
        // allocation must release it here.
        arbDelete(guide);
        throw;
    }
}

void CFrondEngine::AddGuidePoint(const float position[3], const float orientation[9], float weight1, float weight2,
                                 int32_t group1, int32_t group2)
{
    if (m_aGuides.empty())
        return;
    SFrondGuide& guide = *m_aGuides.back();
    // Never past the room the guide was opened with.
    if (guide.m_nPoints >= guide.m_nCapacity)
        return;
    SFrondGuidePoint& point = guide.m_pPoints[guide.m_nPoints++];
    std::copy(position, position + 3, point.m_afPosition);
    std::copy(orientation, orientation + 9, point.m_afOrientation);
    point.m_fWindWeight1 = weight1;
    point.m_fWindWeight2 = weight2;
    point.m_nWindGroup1 = group1;
    point.m_nWindGroup2 = group2;
}

// Closes the latest guide once its points are in: sums its length, then picks its map, half width,
// angle and LOD size. A guide with one point or none has length 0 and therefore no width.
void CFrondEngine::EndGuide(float radius)
{
    if (m_aGuides.empty())
        return;
    SFrondGuide& guide = *m_aGuides.back();
    float length = 0.0f;
    for (int32_t j = 1; j < guide.m_nPoints; ++j)
        length += arbApproxSqrt(SquaredDistance(guide.m_pPoints[j - 1].m_afPosition, guide.m_pPoints[j].m_afPosition));
    guide.m_fLength = length;
    arbRandom random;
    // Without maps a guide is as wide as it is long: length 10 gives a half width of 5.
    if (m_aMaps.empty()) {
        guide.m_nMap = 0;
        guide.m_fHalfWidth = length * 0.5f;
        guide.m_fAngle = 0.0f;
    } else {
        const float r = random.GetUniform(0.0f, 100000.0f);
        // The remainder turns the random number into a valid map index: with 3 maps, 50000.7 is
        // cut to 50000 and picks map 2.
        const size_t index = static_cast<size_t>(static_cast<int64_t>(r)) % m_aMaps.size();
        const SFrondMap& map = m_aMaps[index];
        guide.m_nMap = static_cast<uint8_t>(index);
        // For example, a scale of 0.5, a length of 10 and a factor of 1.2 give a half width of 3.
        guide.m_fHalfWidth = map.m_fSizeScale * length * 0.5f * map.m_fSizeFactor;
        guide.m_fAngle = random.GetUniform(map.m_fMinAngle, map.m_fMaxAngle);
        // The guide is already in the list, so the first one sees a size of 1 and is negated.
        // Guides thus alternate between the map's angle range and its mirror image.
        if (m_aGuides.size() % 2 == 1)
            guide.m_fAngle = -guide.m_fAngle;
    }
    guide.m_fLodSize = radius * length;
}

// Tells the kind of a branch from its level and a value compared with the threshold. Kind 1 is the
// ordinary branch, also returned while fronds are disabled or the level lies before the frond
// level.
int32_t CFrondEngine::BranchKind(int32_t level, float value) const
{
    if (!m_bEnabled || level < m_nLevel)
        return 1;
    const float t = m_fConditionThreshold;
    // A negative threshold turns the test round. With 0.3, a value of 0.5 counts as above; with
    // -0.3, 0.5 counts as below and 0.1 as above.
    const bool above = t >= 0.0f ? value >= t : !(value >= -t);
    const int32_t kind = above ? m_nAboveCondition : m_nBelowCondition;
    // Values the file may hold beyond the three kinds make ordinary branches.
    return kind == 0 || kind == 2 ? kind : 1;
}

// Keeps later divisions away from zero: the builders divide by the point count less one, the
// blades by their number, and the profile by its segment count less one. Guides refused here enter
// no LOD list and get no vertices.
bool CFrondEngine::Buildable(const SFrondGuide& guide) const
{
    if (guide.m_nPoints < 2)
        return false;
    return m_nType == 0 ? m_nBlades > 0 : m_nProfileSegments >= 2;
}

// Ranks the usable guides once, then gives each level a leading part of that ranking, long enough
// to cover the level's share of the total LOD size.
void CFrondEngine::BuildLodGuideLists()
{
    float largest = 0.0f, total = 0.0f;
    ArbVector<SFrondGuide*> usable;
    for (SFrondGuide* guide : m_aGuides) {
        if (!Buildable(*guide))
            continue;
        usable.push_back(guide);
        largest = std::max(largest, guide->m_fLodSize);
        total += guide->m_fLodSize;
    }
    arbRandom random;
    // With a fraction of 0.25 and a largest size of 8, the threshold is 6 and guides above 6 are
    // large. A fraction of 0 puts the threshold at the largest size itself, and since the test is
    // strict, no guide is large.
    const float threshold = (1.0f - m_fLargeGuideFraction) * largest;
    ArbVector<SFrondGuide*> large, small;
    for (SFrondGuide* guide : usable) {
        if (guide->m_fLodSize > threshold) {
            guide->m_fLodPriority = guide->m_fLodSize;
            large.push_back(guide);
        } else {
            // The random share g lets small guides trade places in the ranking; a g of 0 leaves
            // the priority equal to the guide's own size.
            const float g = random.GetUniform(0.0f, m_fLodRandomBlend);
            guide->m_fLodPriority = (1.0f - g) * guide->m_fLodSize + g * largest * largest;
            small.push_back(guide);
        }
    }
    auto descending = [](const SFrondGuide* a, const SFrondGuide* b) { return a->m_fLodPriority > b->m_fLodPriority; };
    std::stable_sort(large.begin(), large.end(), descending);
    // The sort is stable, so small guides of equal priority stay in the order they were added.
    std::stable_sort(small.begin(), small.end(), descending);
    // Each large guide goes to the front in turn: the smallest of them ends first.
    ArbVector<SFrondGuide*> order(large.rbegin(), large.rend());
    // Small guides come after all the large ones, so a level reaches them only when the large
    // guides don't cover its target.
    order.insert(order.end(), small.begin(), small.end());

    const int32_t levels = std::max(m_nLodLevels, 0);
    // Starts each level with an empty list, which is what a level keeps when its target isn't
    // positive.
    m_aLodLists.assign(static_cast<size_t>(levels), ArbVector<SFrondGuide*>());
    for (int32_t i = 0; i < levels; ++i) {
        // Goes evenly from start to end. With 5 levels from 1.0 to 0.2, level 2 gets 1.0 - 0.8 * 2
        // / 4 = 0.6. A single level takes the start value, as the division would be by zero.
        const float f = levels == 1 ? m_fLodStart
                                    : m_fLodStart + (m_fLodEnd - m_fLodStart) * static_cast<float>(i) /
                                                        static_cast<float>(levels - 1);
        const float target = f * total;
        if (!(target > 0.0f))
            continue;
        float sum = 0.0f;
        ArbVector<SFrondGuide*>& list = m_aLodLists[static_cast<size_t>(i)];
        // The guide that crosses the target is still taken. For sizes 4, 3, 2, 1 and a target of
        // 6, the sum goes 0, 4, 7 and two guides are listed. A sum exactly equal to the target
        // takes one more.
        for (size_t k = 0; k < order.size() && target >= sum; ++k) {
            sum += order[k]->m_fLodSize;
            list.push_back(order[k]);
        }
        // A later level names only guides the first one built vertices for.
        if (i > 0 && list.size() > m_aLodLists[0].size())
            list.resize(m_aLodLists[0].size());
    }
}

// Builds the frond mesh from the closed guides: lists first, then limit checks, then vertices,
// then strips. The limits are checked before the geometry is touched, so a refused mesh leaves
// nothing half built in it.
void CFrondEngine::Compute(CIndexedGeometry* geometry, CLightingEngine* lighting)
{
    m_pGeometry = geometry;
    m_pLighting = lighting;
    // The level count comes from the file: refused before a list a level is made for it.
    if (3 * static_cast<int64_t>(std::max(m_nLodLevels, 0)) > kMaxStripIndices)
        throw ArbRuntimeError(("frond strips exceed " + std::to_string(kMaxStripIndices) + " indices").c_str());
    BuildLodGuideLists();
    if (m_nType != 0 && m_nType != 1)
        throw ArbFileError("default reached in CFrondEngine::Compute()");
    // Counts the vertices in 64 bits, so large values from the file can't wrap. A guide of 10
    // points needs 60 vertices with 3 blades, or 70 as an extrusion of 4 profile segments. The
    // first list is enough, since vertices are built for that list alone.
    int64_t budget = 0;
    if (!m_aLodLists.empty())
        for (const SFrondGuide* guide : m_aLodLists[0])
            budget += m_nType == 0 ? static_cast<int64_t>(guide->m_nPoints) * m_nBlades * 2
                                   : (2 * static_cast<int64_t>(m_nProfileSegments) - 1) * guide->m_nPoints;
    if (budget > kMaxVertices)
        throw ArbRuntimeError(("frond vertices exceed " + std::to_string(kMaxVertices)).c_str());
    // A level's strip holds at most about two indices a vertex and one more a guide point.
    if (3 * budget * static_cast<int64_t>(m_aLodLists.size()) > kMaxStripIndices)
        throw ArbRuntimeError(("frond strips exceed " + std::to_string(kMaxStripIndices) + " indices").c_str());
    // Without a geometry the LOD lists are still rebuilt and the limits still enforced; only the
    // mesh is left out.
    if (!geometry)
        return;
    const int32_t levels = static_cast<int32_t>(m_aLodLists.size());
    geometry->SetNumLodLevels(levels);
    if (levels == 0)
        return;
    // All vertices must exist before any strip, because strips name vertices by number and write
    // fade values at those numbers. Each guide's first vertex number is recorded on the way.
    for (SFrondGuide* guide : m_aLodLists[0]) {
        if (m_nType == 1)
            ComputeExtrusion(*guide);
        else
            ComputeBlades(*guide);
    }
    // Levels run upwards, and each strip overwrites the fade of its vertices. A vertex used by
    // several levels therefore ends with the value of the last one that uses it.
    for (int32_t lod = 0; lod < levels; ++lod)
        for (const SFrondGuide* guide : m_aLodLists[static_cast<size_t>(lod)]) {
            if (m_nType == 1)
                AddExtrusionStrips(lod, *guide);
            else
                AddBladeStrips(lod, *guide);
        }
}

// Completes the vertex whose position and texture coordinate the caller has just added, then moves
// the cursor to the next one. It uses the geometry and lighting pointers unchecked; both builders
// return early when either is null.
void CFrondEngine::FinishVertex(const float position[3], const float normal[3], const float tangent[3],
                                const SFrondGuidePoint& point)
{
    CIndexedGeometry& geometry = *m_pGeometry;
    // Method 1 works out the lighting now and stores a colour in place of normal, tangent and
    // binormal.
    if (m_pLighting->m_nFrondMethod == 1) {
        float color[4];
        ComputeStaticLighting(*m_pLighting, normal, position, color, 2);
        geometry.AddColor(color[0], color[1], color[2]);
    } else {
        geometry.AddNormal(normal);
        geometry.AddTangent(tangent);
        float binormal[3];
        arbCross(tangent, normal, binormal);
        // For unit vectors this length is the sine of the angle between them, so 0.1 means within
        // about 6 degrees of parallel. The cross product is then too short to give a steady
        // direction, and the normal stands in.
        if (arbApproxSqrt(binormal[0] * binormal[0] + binormal[1] * binormal[1] + binormal[2] * binormal[2]) < 0.1f)
            std::copy(normal, normal + 3, binormal);
        else
            arbNormalize(binormal);
        geometry.AddBinormal(binormal);
    }
    if (geometry.m_bKeepWind) {
        geometry.AddWindWeight1(point.m_fWindWeight1, static_cast<uint8_t>(point.m_nWindGroup1));
        geometry.AddWindWeight2(point.m_fWindWeight2, static_cast<uint8_t>(point.m_nWindGroup2));
    }
    ++geometry.m_nVertexCursor;
}

// Lays out the guide's cross-section in the y-z plane, with a normal and a tangent for each point,
// for ComputeExtrusion to turn and place along the guide. The curve gives one half and the other
// is its mirror image, so n segments make 2n - 1 points.
void CFrondEngine::ComputeExtrusionProfile(const SFrondGuide& guide)
{
    const int32_t n = m_nProfileSegments;
    const int32_t count = 2 * n - 1;
    const float w = guide.m_fHalfWidth;
    // The fill with zeros matters: x is never set for the normals and tangents, nor for the curve
    // half of the profile.
    m_aProfile.assign(3 * static_cast<size_t>(count), 0.0f);
    m_aNormals.assign(3 * static_cast<size_t>(count), 0.0f);
    m_aTangents.assign(3 * static_cast<size_t>(count), 0.0f);
    float* P = m_aProfile.data();
    // Subtracting the curve's value at 0 puts the middle point at y = 0 and z = 0, on the guide
    // itself.
    const float base = m_cProfile.EvaluateWithVariance(0.0f, false);
    for (int32_t i = 0; i < n; ++i) {
        // For n = 3, c runs 1, 0.5, 0 and y runs -w, -0.5w, 0, from the outer edge to the middle.
        const float c = 1.0f - static_cast<float>(i) / static_cast<float>(n - 1);
        P[3 * i + 1] = -c * w;
        P[3 * i + 2] = m_cProfile.EvaluateWithVariance(c, false) * w - base * w;
    }
    // Copies the half outwards with y negated and skips the middle point, which must not appear
    // twice. For n = 3, point 1 goes to 3 and point 0 to 4.
    for (int32_t m = 0; m <= n - 2; ++m) {
        const float* from = P + 3 * (n - 2 - m);
        float* to = P + 3 * (n + m);
        to[0] = from[0];
        to[1] = -from[1];
        to[2] = from[2];
    }
    auto slope = [P](int32_t a, int32_t b) { return std::atan2(P[3 * b + 2] - P[3 * a + 2], P[3 * b + 1] - P[3 * a + 1]); };
    for (int32_t k = 0; k < count; ++k) {
        float a;
        // The profile is symmetric, so its middle normal points straight along z. The two ends
        // have one neighbouring segment each, and other points average the slopes on both sides.
        if (k == n - 1)
            a = kHalfPi;
        else if (k == 0)
            a = slope(0, 1) + kHalfPi;
        else if (k == count - 1)
            a = slope(k - 1, k) + kHalfPi;
        else
            a = (slope(k - 1, k) + slope(k, k + 1)) * 0.5f + kHalfPi;
        float* N = &m_aNormals[3 * static_cast<size_t>(k)];
        float* T = &m_aTangents[3 * static_cast<size_t>(k)];
        N[1] = std::cos(a);
        N[2] = std::sin(a);
        arbNormalize(N);
        // Another quarter turn and a change of sign make the tangent point towards growing y: a
        // flat profile gives normal (0, 0, 1) and tangent (0, 1, 0).
        T[1] = -std::cos(a + kHalfPi);
        T[2] = -std::sin(a + kHalfPi);
        arbNormalize(T);
    }
}

// Replaces the row-number t of a vertex grid by the share of length covered along each column, so
// unevenly spaced guide points don't stretch the texture. Rows 1 and then 3 units apart get t of
// 0, 0.24975 and 0.999.
void CFrondEngine::ArcLengthCoordinates(uint32_t first, int32_t rows, int32_t columns, int32_t stride)
{
    CIndexedGeometry& geometry = *m_pGeometry;
    // SetTexCoord writes at the cursor, so the loop has to move it. The old value is put back at
    // the end; otherwise the next guide would start in the middle of this one.
    const int32_t end = geometry.m_nVertexCursor;
    m_aCumulative.resize(static_cast<size_t>(rows));
    for (int32_t c = 0; c < columns; ++c) {
        auto vertex = [&](int32_t r) { return static_cast<int32_t>(first) + r * stride + c; };
        m_aCumulative[0] = 0.0f;
        for (int32_t r = 1; r < rows; ++r)
            m_aCumulative[static_cast<size_t>(r)] =
                m_aCumulative[static_cast<size_t>(r - 1)] +
                arbApproxSqrt(SquaredDistance(&geometry.m_aPositions[3 * static_cast<size_t>(vertex(r - 1))],
                                              &geometry.m_aPositions[3 * static_cast<size_t>(vertex(r))]));
        const float total = m_aCumulative[static_cast<size_t>(rows - 1)];
        // A column of no length keeps its rows' coordinates.
        if (!(total > 0.0f))
            continue;
        for (int32_t r = 1; r < rows; ++r) {
            geometry.m_nVertexCursor = vertex(r);
            // s is read back and written again unchanged, because SetTexCoord sets both
            // coordinates.
            const float s = geometry.m_aTexCoords[0][2 * static_cast<size_t>(vertex(r))];
            const uint8_t map = geometry.m_aFrondMaps.size() > static_cast<size_t>(vertex(r))
                                    ? geometry.m_aFrondMaps[static_cast<size_t>(vertex(r))]
                                    : 0;
            geometry.SetTexCoord(0, s, m_aCumulative[static_cast<size_t>(r)] / total * 0.999f, map);
        }
    }
    geometry.m_nVertexCursor = end;
}

// Sweeps the cross-section along the guide and adds one row of V vertices for each guide point.
// The first vertex and the row width are kept in the guide, where AddExtrusionStrips finds them
// for every level.
void CFrondEngine::ComputeExtrusion(SFrondGuide& guide)
{
    if (!m_pGeometry || !m_pLighting)
        return;
    CIndexedGeometry& geometry = *m_pGeometry;
    ComputeExtrusionProfile(guide);
    const int32_t V = 2 * m_nProfileSegments - 1;
    const int32_t points = guide.m_nPoints;
    guide.m_nCrossSectionVertices = static_cast<uint32_t>(V);
    guide.m_nFirstVertex = static_cast<uint32_t>(geometry.m_nVertexCursor);
    for (int32_t j = 0; j < points; ++j) {
        const SFrondGuidePoint& point = guide.m_pPoints[j];
        const float t = static_cast<float>(j) / static_cast<float>(points - 1);
        float M1[9], M0[9];
        std::copy(point.m_afOrientation, point.m_afOrientation + 9, M1);
        // Each row is the mean of the profile turned by the previous and by the current
        // orientation, which softens bends. The first row has no previous point and uses its own
        // orientation twice.
        const float* previous = j == 0 ? point.m_afOrientation : guide.m_pPoints[j - 1].m_afOrientation;
        std::copy(previous, previous + 9, M0);
        arbRotateX(M0, guide.m_fAngle);
        arbRotateX(M1, guide.m_fAngle);
        for (int32_t k = 0; k < V; ++k) {
            const float s = static_cast<float>(k) / static_cast<float>(V - 1);
            float a[3], b[3], position[3], normal[3], tangent[3];
            arbRowTimes(&m_aProfile[3 * static_cast<size_t>(k)], M0, a);
            arbRowTimes(&m_aProfile[3 * static_cast<size_t>(k)], M1, b);
            for (int c = 0; c < 3; ++c)
                position[c] = (a[c] + b[c]) * 0.5f + point.m_afPosition[c];
            geometry.AddVertex(position);
            geometry.SetTexCoord(0, s, t, guide.m_nMap);
            arbRowTimes(&m_aNormals[3 * static_cast<size_t>(k)], M1, a);
            arbRowTimes(&m_aNormals[3 * static_cast<size_t>(k)], M0, b);
            for (int c = 0; c < 3; ++c)
                normal[c] = (a[c] + b[c]) * 0.5f;
            // The mean of two unit vectors is shorter than 1, about 0.71 when they are at right
            // angles, so its length has to be restored.
            arbNormalize(normal);
            arbRowTimes(&m_aTangents[3 * static_cast<size_t>(k)], M1, a);
            arbRowTimes(&m_aTangents[3 * static_cast<size_t>(k)], M0, b);
            for (int c = 0; c < 3; ++c)
                tangent[c] = (a[c] + b[c]) * 0.5f;
            arbNormalize(tangent);
            FinishVertex(position, normal, tangent, point);
        }
    }
    // Runs last because it measures the finished positions; until then t is just the row number
    // scaled to 0 to 1.
    ArcLengthCoordinates(guide.m_nFirstVertex, points, V, V);
}

// Covers the guide's vertex grid with one strip for this level. Coarser levels skip rows and
// columns of the same vertices, so no level needs vertices of its own.
void CFrondEngine::AddExtrusionStrips(int32_t lod, const SFrondGuide& guide)
{
    if (!m_pGeometry)
        return;
    CIndexedGeometry& geometry = *m_pGeometry;
    const int32_t levels = static_cast<int32_t>(m_aLodLists.size());
    const int32_t P = guide.m_nPoints;
    const int32_t V = static_cast<int32_t>(guide.m_nCrossSectionVertices);
    // Detail falls from 1 at the first level to 0 at the last; a single level has full detail.
    const float f = levels == 1 ? 1.0f : 1.0f - static_cast<float>(lod) / static_cast<float>(levels - 1);
    int32_t rows = P, cols = V;
    // When levels fade into each other, each one keeps the full grid and only the fade value
    // differs.
    if (!m_bFadeLodTransitions) {
        // The file's minimums can't give a level more rows or columns than the guide has.
        const float keep = std::min(static_cast<float>(m_nMinLodSegments) + 1.0f, static_cast<float>(P));
        // With 11 points, a minimum of 2 segments and 3 levels, keep is 3 and the levels use 11, 7
        // and 3 rows.
        rows = static_cast<int32_t>((static_cast<float>(P) - keep) * f + keep);
        const float h = std::min(2.0f * static_cast<float>(m_nMinLodProfileSegments) + 1.0f, static_cast<float>(V));
        cols = static_cast<int32_t>((static_cast<float>(V) - h) * f + h);
    }
    // At least one segment of two columns, whatever the minimums from the file say.
    rows = std::max(rows, 2);
    cols = std::max(cols, 2);
    const int32_t segs = rows - 1;
    const float rowStep = static_cast<float>(P) / static_cast<float>(segs);
    const float colStep = static_cast<float>(V) / static_cast<float>(cols - 1);
    m_aStrip.clear();
    m_aStrip.reserve(static_cast<size_t>(segs) * (2 * static_cast<size_t>(cols) + 1));
    const int32_t first = static_cast<int32_t>(guide.m_nFirstVertex);
    for (int32_t i = 0; i < segs; ++i) {
        const int32_t r0 = static_cast<int32_t>(static_cast<float>(i) * rowStep);
        const int32_t next = static_cast<int32_t>(static_cast<float>(i + 1) * rowStep);
        // For 11 points and 6 segments the step is 1.83, so the segments start at rows 0, 1, 3, 5,
        // 7 and 9. The last is pinned to row 10, so the strip always reaches the guide's tip.
        const int32_t r1 = i == segs - 1 || next > P - 1 ? P - 1 : next;
        for (int32_t n = 0; n < cols; ++n) {
            // Odd segments run backwards, so each starts at the edge where the one before it ended
            // and the strip needn't jump across the frond.
            const int32_t k = i % 2 == 0 ? n : cols - 1 - n;
            // The outermost column is pinned too, keeping the full width: 9 columns cut to 5 use
            // 0, 2, 4, 6 and 8.
            const int32_t column =
                k == cols - 1 ? V - 1 : std::min(static_cast<int32_t>(static_cast<float>(k) * colStep), V - 1);
            const int32_t index = first + r0 * V + column;
            m_aStrip.push_back(index);
            m_aStrip.push_back(index + (r1 - r0) * V);
        }
        // The repeated index joins two segments through triangles of no area. It also shifts the
        // strip by one place, which makes up for the reversed direction, so all triangles face the
        // same way.
        if (i + 1 < segs)
            m_aStrip.push_back(m_aStrip.back());
    }
    geometry.AddStrip(lod, m_aStrip.data(), static_cast<int32_t>(m_aStrip.size()));
    // With 4 levels the fades are 0.75, 0.5 and 0.25, then -1 for the last. Levels that don't fade
    // get -1 as well.
    const float fade = m_bFadeLodTransitions && lod != levels - 1
                           ? 1.0f - static_cast<float>(lod + 1) / static_cast<float>(levels)
                           : -1.0f;
    for (int32_t index : m_aStrip)
        geometry.m_aLodFade[static_cast<size_t>(index)] = fade;
}

// Builds flat blades crossing along the guide, each point giving a left and a right vertex in
// turn. That order is what lets AddBladeStrips use the vertex numbers as they come.
void CFrondEngine::ComputeBlades(SFrondGuide& guide)
{
    if (!m_pGeometry || !m_pLighting)
        return;
    CIndexedGeometry& geometry = *m_pGeometry;
    const int32_t B = m_nBlades;
    const int32_t P = guide.m_nPoints;
    const float w = guide.m_fHalfWidth;
    guide.m_nFirstVertex = static_cast<uint32_t>(geometry.m_nVertexCursor);
    guide.m_nCrossSectionVertices = 2;
    // A blade reaches to both sides of the guide, so half a turn is enough: 3 blades stand at 0,
    // 60 and 120 degrees.
    const float step = 180.0f / static_cast<float>(B);
    m_aBladeDirections.resize(3 * static_cast<size_t>(P));
    float* dir = m_aBladeDirections.data();
    const float* p0 = guide.m_pPoints[0].m_afPosition;
    for (int32_t b = 0; b < B; ++b) {
        const int32_t start = geometry.m_nVertexCursor;
        const float angle = static_cast<float>(b) * step;
        for (int32_t j = 0; j < P; ++j) {
            const SFrondGuidePoint& point = guide.m_pPoints[j];
            const float t = static_cast<float>(j) / static_cast<float>(P - 1);
            float M[9];
            // The last point starts no segment and borrows the orientation of the point before it.
            const float* source = guide.m_pPoints[j == P - 1 ? j - 1 : j].m_afOrientation;
            std::copy(source, source + 9, M);
            arbRotateX(M, angle + guide.m_fAngle);
            std::copy(M + 3, M + 6, dir + 3 * j);
            float along[3];
            // Measured from the guide's first point. At that point itself the difference would be
            // zero and have no direction, so the second point is used.
            const float* to = j == 0 ? guide.m_pPoints[1].m_afPosition : point.m_afPosition;
            for (int c = 0; c < 3; ++c)
                along[c] = to[c] - p0[c];
            arbNormalize(along);
            const float* pos = point.m_afPosition;
            float left[3], right[3];
            for (int c = 0; c < 3; ++c) {
                // Inner points take the mean of the edges given by their own and the previous side
                // direction, so neighbouring segments meet without a gap. The directions must
                // therefore be filled in point order.
                if (j == 0) {
                    left[c] = pos[c] + w * dir[c];
                    right[c] = pos[c] - w * dir[c];
                } else if (j == P - 1) {
                    left[c] = pos[c] + w * dir[3 * (j - 1) + c];
                    right[c] = pos[c] - w * dir[3 * (j - 1) + c];
                } else {
                    left[c] = ((pos[c] + w * dir[3 * j + c]) + (pos[c] + w * dir[3 * (j - 1) + c])) * 0.5f;
                    right[c] = ((pos[c] - w * dir[3 * j + c]) + (pos[c] - w * dir[3 * (j - 1) + c])) * 0.5f;
                }
            }
            geometry.AddVertex(left);
            geometry.SetTexCoord(0, 1.0f, t, guide.m_nMap);
            FinishVertex(left, along, dir + 3 * j, point);
            geometry.AddVertex(right);
            geometry.SetTexCoord(0, 0.0f, t, guide.m_nMap);
            FinishVertex(right, along, dir + 3 * j, point);
        }
        // The edges' t follows their length on the guide's first blade.
        const int32_t first = static_cast<int32_t>(guide.m_nFirstVertex);
        // Holds two running lengths side by side: even entries for the left edge, odd ones for the
        // right.
        m_aCumulative.assign(2 * static_cast<size_t>(P), 0.0f);
        for (int32_t q = 1; q < P; ++q)
            for (int e = 0; e < 2; ++e)
                m_aCumulative[2 * static_cast<size_t>(q) + e] =
                    m_aCumulative[2 * static_cast<size_t>(q - 1) + e] +
                    arbApproxSqrt(SquaredDistance(&geometry.m_aPositions[3 * static_cast<size_t>(first + 2 * (q - 1) + e)],
                                                  &geometry.m_aPositions[3 * static_cast<size_t>(first + 2 * q + e)]));
        // The ends are left out and keep the t of 0 and 1 set above; inner points get their share
        // of the edge's length.
        for (int32_t k = 1; k + 1 < P; ++k)
            for (int e = 0; e < 2; ++e) {
                const float total = m_aCumulative[2 * static_cast<size_t>(P - 1) + e];
                if (!(total > 0.0f))
                    continue;
                geometry.m_nVertexCursor = start + 2 * k + e;
                const float s = geometry.m_aTexCoords[0][2 * static_cast<size_t>(first + 2 * k + e)];
                geometry.SetTexCoord(0, s, m_aCumulative[2 * static_cast<size_t>(k) + e] / total * 0.999f, guide.m_nMap);
            }
        // The loop above leaves the cursor inside the blade. It must stand after the blade's 2 * P
        // vertices before the next blade is added.
        geometry.m_nVertexCursor = start + 2 * P;
    }
}

// Adds one strip for each blade and always uses every guide point, so levels of a bladed guide
// differ in fade, not in detail. With 4 points, blade 1 starts 8 vertices after blade 0.
void CFrondEngine::AddBladeStrips(int32_t lod, const SFrondGuide& guide)
{
    if (!m_pGeometry)
        return;
    CIndexedGeometry& geometry = *m_pGeometry;
    const int32_t levels = static_cast<int32_t>(m_aLodLists.size());
    const int32_t P = guide.m_nPoints;
    const float fade = lod == levels - 1 ? -1.0f : 1.0f - static_cast<float>(lod + 1) / static_cast<float>(levels);
    for (int32_t b = 0; b < m_nBlades; ++b) {
        m_aStrip.clear();
        const int32_t first = static_cast<int32_t>(guide.m_nFirstVertex) + b * 2 * P;
        for (int32_t k = 0; k < 2 * P; ++k)
            m_aStrip.push_back(first + k);
        geometry.AddStrip(lod, m_aStrip.data(), static_cast<int32_t>(m_aStrip.size()));
        for (int32_t index : m_aStrip)
            geometry.m_aLodFade[static_cast<size_t>(index)] = fade;
    }
}

// Reads fields in any order up to the end token 13001. The begin token 13000 has no case here, so
// the caller must already have read it. A missing field keeps its present value, and a repeated
// one takes the last value.
void CFrondEngine::ParseFrondInfo(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 13001; token = file.ReadInt()) {
        switch (token) {
        case 13002: m_nLevel = file.ReadInt(); break;
        case 13003: m_nType = file.ReadInt(); break;
        case 13004: m_nBlades = file.ReadInt(); break;
        case 13005: file.ReadCurve(m_cProfile); break;
        case 13006: m_nProfileSegments = file.ReadInt(); break;
        case 13007: m_bEnabled = file.ReadBool(); break;
        case 13009: m_nLodLevels = file.ReadInt(); break;
        case 13010: m_fLodStart = file.ReadFloat(); break;
        case 13011: m_fLodEnd = file.ReadFloat(); break;
        case 13012: m_fLodRandomBlend = file.ReadFloat(); break;
        case 13013: m_fLargeGuideFraction = file.ReadFloat(); break;
        case 14007: m_nMinLodSegments = file.ReadInt(); break;
        case 14008: m_nMinLodProfileSegments = file.ReadInt(); break;
        case 13008: {
            // The new maps replace the old ones instead of joining them. A count of 0 or less
            // leaves the engine without maps, which EndGuide handles.
            m_aMaps.clear();
            // No reserve: a huge count runs out of bytes before it runs out of memory.
            const int32_t count = file.ReadInt();
            for (int32_t k = 0; k < count; ++k) {
                file.ReadInt(); // the block's begin token, taken as it is
                // Made afresh for each block, so a field missing from one map doesn't inherit the
                // value of the map before.
                SFrondMap map;
                for (int32_t field = file.ReadInt(); field != 14001; field = file.ReadInt()) {
                    switch (field) {
                    case 14002: {
                        ArbString name;
                        file.ReadString(name);
                        map.m_strName = arbFileNamePart(name);
                        break;
                    }
                    case 14003: map.m_fSizeScale = file.ReadFloat(); break;
                    case 14004: map.m_fSizeFactor = file.ReadFloat(); break;
                    case 14005: map.m_fMinAngle = file.ReadFloat(); break;
                    case 14006: map.m_fMaxAngle = file.ReadFloat(); break;
                    default: Malformed("malformed frond texture information", field);
                    }
                }
                m_aMaps.push_back(map);
            }
            break;
        }
        default: Malformed("malformed frond info", token);
        }
    }
}

// Works like ParseFrondInfo, with 25000 already read by the caller and 25001 as the end.
void CFrondEngine::ParseSupplementalFrondInfo(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 25001; token = file.ReadInt()) {
        switch (token) {
        case 25003: m_nConditionLevel = file.ReadInt(); break;
        case 25002: m_fConditionThreshold = file.ReadFloat(); break;
        case 25004: m_nAboveCondition = file.ReadInt(); break;
        case 25005: m_nBelowCondition = file.ReadInt(); break;
        case 25006: m_nOverrideSegments = file.ReadInt(); break;
        case 25007: m_bUseOverrideSegments = file.ReadBool(); break;
        default: Malformed("malformed supplemental frond info", token);
        }
    }
}

// Writes each field ParseFrondInfo knows, whether or not it differs from its default, so loading
// the section replaces all of the reader's values.
void CFrondEngine::SaveFrondInfo(CTreeFileAccess& file) const
{
    file.WriteInt(13000);
    file.WriteInt(13002);
    file.WriteInt(m_nLevel);
    file.WriteInt(13003);
    file.WriteInt(m_nType);
    file.WriteInt(13004);
    file.WriteInt(m_nBlades);
    file.WriteInt(13005);
    file.WriteCurve(m_cProfile);
    file.WriteInt(13006);
    file.WriteInt(m_nProfileSegments);
    file.WriteInt(13007);
    file.WriteBool(m_bEnabled);
    file.WriteInt(13009);
    file.WriteInt(m_nLodLevels);
    file.WriteInt(13010);
    file.WriteFloat(m_fLodStart);
    file.WriteInt(13011);
    file.WriteFloat(m_fLodEnd);
    file.WriteInt(13012);
    file.WriteFloat(m_fLodRandomBlend);
    file.WriteInt(13013);
    file.WriteFloat(m_fLargeGuideFraction);
    file.WriteInt(14007);
    file.WriteInt(m_nMinLodSegments);
    file.WriteInt(14008);
    file.WriteInt(m_nMinLodProfileSegments);
    file.WriteInt(13008);
    // The count must match the number of blocks that follow, since the reader counts blocks and
    // doesn't look for an end of the list.
    file.WriteInt(static_cast<int32_t>(m_aMaps.size()));
    for (const SFrondMap& map : m_aMaps) {
        // The reader skips this begin token without checking it, but it must be present, or the
        // reader would swallow the first field token instead.
        file.WriteInt(14000);
        file.WriteInt(14002);
        file.WriteString(map.m_strName);
        file.WriteInt(14003);
        file.WriteFloat(map.m_fSizeScale);
        file.WriteInt(14004);
        file.WriteFloat(map.m_fSizeFactor);
        file.WriteInt(14005);
        file.WriteFloat(map.m_fMinAngle);
        file.WriteInt(14006);
        file.WriteFloat(map.m_fMaxAngle);
        file.WriteInt(14001);
    }
    file.WriteInt(13001);
}

// The section has a fixed size of 53 bytes: 8 tokens of 4 bytes, 5 values of 4 bytes and a 1-byte
// bool.
void CFrondEngine::SaveSupplementalFrondInfo(CTreeFileAccess& file) const
{
    file.WriteInt(25000);
    file.WriteInt(25003);
    file.WriteInt(m_nConditionLevel);
    file.WriteInt(25002);
    file.WriteFloat(m_fConditionThreshold);
    file.WriteInt(25004);
    file.WriteInt(m_nAboveCondition);
    file.WriteInt(25005);
    file.WriteInt(m_nBelowCondition);
    file.WriteInt(25006);
    file.WriteInt(m_nOverrideSegments);
    file.WriteInt(25007);
    file.WriteBool(m_bUseOverrideSegments);
    file.WriteInt(25001);
}
