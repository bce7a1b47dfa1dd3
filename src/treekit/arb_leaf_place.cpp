// Leaf placement: at the last branch level each child becomes one leaf card, with its slot,
// spacing test, brightness, rocking group, facing and colour.
#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_grow.h"
#include "treekit/arb_leaf.h"
#include "treekit/arb_math.h"
#include "treekit/arb_random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

float Squared(const float v[3])
{
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// S across the normal in the horizontal plane, T = S x n.
void Axes(const float n[3], float s[3], float t[3])
{
    s[0] = n[1];
    s[1] = -n[0];
    s[2] = 0.0f;
    // A normal pointing straight up or down leaves S at zero here, which is why AddLeaf measures S
    // afterwards.
    arbNormalize(s);
    arbCross(s, n, t);
    arbNormalize(t);
}

// The position value ancestors steps up from branch (t itself for 0); the chain's last when it
// ends first.
float AncestorValue(const CBranch& branch, float t, int32_t depth)
{
    float x = t;
    const CBranch* b = &branch;
    // Depth 1 gives the branch's own position on its parent, depth 2 the parent's position on the
    // grandparent.
    for (int32_t k = 1; k <= depth && b; ++k, b = b->m_pParent)
        x = b->m_fPositionOnParent;
    return x;
}

// A slot index from a list: one draw of range for two slots or more.
int32_t PickSlot(const ArbVector<int32_t>& slots, float range)
{
    // The list must not be empty, since its size is the divisor below; AddLeaf checks that before
    // calling.
    if (slots.size() == 1)
        return slots[0];
    arbRandom random;
    const float r = random.GetUniform(0.0f, range);
    // A draw of 7.9 with four slots is cut to 7, and 7 % 4 picks the entry at index 3.
    return slots[static_cast<size_t>(static_cast<int64_t>(r) % static_cast<int64_t>(slots.size()))];
}

} // namespace

// Each map adds both its variants to one of the two lists, so map 3 gives slots 6 and 7 and slot /
// 2 leads back to the map. The lists are cleared first, so without leaf information both stay
// empty and AddLeaf places nothing. Run it again whenever the maps change.
void BuildLeafMapLists()
{
    SArbGrowth& g = arbGrowth();
    g.m_aOrdinarySlots.clear();
    g.m_aAlternateSlots.clear();
    if (!g.m_pLeafInfo)
        return;
    const ArbVector<SArbLeafMap>& maps = g.m_pLeafInfo->m_aMaps;
    for (size_t i = 0; i < maps.size(); ++i) {
        ArbVector<int32_t>& list = maps[i].m_bAlternate ? g.m_aAlternateSlots : g.m_aOrdinarySlots;
        list.push_back(static_cast<int32_t>(2 * i));
        list.push_back(static_cast<int32_t>(2 * i + 1));
    }
}

bool UseAlternateMap(const CBranch& branch, float t)
{
    const SArbLeafInfo& info = *arbGrowth().m_pLeafInfo;
    const float x = AncestorValue(branch, t, info.m_nAncestorDepth);
    const float theta = info.m_fAlternateThreshold;
    // The sign of the threshold chooses the side: 0.6 accepts positions above 0.6, -0.6 accepts
    // positions below 0.6. No draw is made for a position on the wrong side.
    if (!(theta >= 0.0f ? x > theta : x < -theta))
        return false;
    arbRandom random;
    return random.GetUniform(0.0f, 1.0f) <= info.m_fAlternateProbability;
}

namespace {

// Cell numbers are kept within 21 bits an axis: positions beyond share the outermost cells,
// which only adds leaves to look at, never hides one.
constexpr int64_t kCellLimit = (int64_t(1) << 20) - 1;

// The quotient is clamped as a double before the cast, because converting a value outside the
// integer's range is undefined. The clamp does not stop NaN, so callers pass only finite values
// and a cell size above zero.
int64_t CellOf(float v, float cell)
{
    return std::clamp(static_cast<int64_t>(std::clamp(std::floor(static_cast<double>(v) / cell), -1e15, 1e15)),
                      -kCellLimit, kCellLimit);
}

// Adding the limit moves a cell number into 0 to 2^21 - 2, so each axis fits its 21 bits and two
// different cells never share a key.
uint64_t CellKey(int64_t x, int64_t y, int64_t z)
{
    const auto bits = [](int64_t c) { return static_cast<uint64_t>(c + kCellLimit) & 0x1FFFFF; };
    return bits(x) << 42 | bits(y) << 21 | bits(z);
}

bool Finite(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The test is a box, not a sphere: all three axes must differ by less than d. A NaN difference
// counts as not near.
bool Near(const float p[3], const float q[3], float d)
{
    return std::fabs(p[0] - q[0]) < d && std::fabs(p[1] - q[1]) < d && std::fabs(p[2] - q[2]) < d;
}

// Brings the grid up to the list: started again for another list, a list emptied and refilled,
// or a box larger than the cells; otherwise only the leaves added since are indexed.
void IndexLeaves(SArbLeafGrid& grid, const ArbVector<CBillboardLeaf>& list, float d)
{
    // The list must hold at least one leaf; LeafPositionFree deals with the empty list before it
    // calls.
    const float* first = list[0].m_afPosition;
    // A box smaller than the cells keeps the grid, while a larger one could reach past the
    // neighbouring cells. The first position is compared as bytes, so a NaN in it still matches
    // itself and does not restart the grid at each call.
    if (grid.m_pList != &list || list.size() < grid.m_nIndexed || d > grid.m_fCell ||
        std::memcmp(grid.m_afFirst, first, sizeof grid.m_afFirst) != 0) {
        grid.Reset();
        grid.m_pList = &list;
        grid.m_fCell = d;
        std::memcpy(grid.m_afFirst, first, sizeof grid.m_afFirst);
    }
    for (; grid.m_nIndexed < list.size(); ++grid.m_nIndexed) {
        const float* q = list[grid.m_nIndexed].m_afPosition;
        // A leaf at no finite place is near nothing.
        if (Finite(q))
            grid.m_mCells[CellKey(CellOf(q[0], grid.m_fCell), CellOf(q[1], grid.m_fCell), CellOf(q[2], grid.m_fCell))]
                .push_back(static_cast<uint32_t>(grid.m_nIndexed));
    }
}

} // namespace

// Answers whether no leaf of the list lies within the spacing box around p. The grid belongs to
// the shared growth state and serves one list at a time, so switching between lists rebuilds it at
// each switch. The slot must name an existing map, as slot / 2 is used as an index unchecked.
bool LeafPositionFree(const float p[3], int32_t slot, const ArbVector<CBillboardLeaf>& list)
{
    SArbGrowth& g = arbGrowth();
    const SArbLeafInfo* info = g.m_pLeafInfo;
    if (!info || info->m_aMaps.empty())
        return false;
    if (list.empty()) {
        // The grid's indices point at leaves that are gone, so it is dropped before the list fills
        // again.
        if (g.m_cLeafGrid.m_pList == &list)
            g.m_cLeafGrid.Reset();
        return true;
    }
    const SArbLeafMap& map = info->m_aMaps[static_cast<size_t>(slot / 2)];
    // A map of 2 by 3 with a tolerance of 0.5 gives 1.5: a leaf 1.4 away on every axis blocks the
    // place, one 1.5 away on a single axis does not.
    const float d = std::max(map.m_afSize[0], map.m_afSize[1]) * info->m_fSpacingTolerance;
    if (!(d > 0.0f))
        return true; // no box holds a leaf
    // An infinite box or a position that is not finite has no cell number, so every leaf is
    // compared directly, newest first.
    if (!std::isfinite(d) || !Finite(p)) {
        for (size_t i = list.size(); i-- > 0;)
            if (Near(p, list[i].m_afPosition, d))
                return false;
        return true;
    }
    SArbLeafGrid& grid = g.m_cLeafGrid;
    IndexLeaves(grid, list, d);
    // The box reaches at most the next cell on each side; its cell range taken once.
    int64_t lo[3], hi[3];
    // With cells of 2, a position of 5 and a box of 1.5, the range 3.5 to 6.5 covers cells 1 to 3.
    for (int c = 0; c < 3; ++c) {
        lo[c] = CellOf(p[c] - d, grid.m_fCell);
        hi[c] = CellOf(p[c] + d, grid.m_fCell);
    }
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
        for (int64_t y = lo[1]; y <= hi[1]; ++y)
            for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                const auto found = grid.m_mCells.find(CellKey(x, y, z));
                if (found == grid.m_mCells.end())
                    continue;
                // A shared cell only makes a leaf a candidate; the exact box test decides.
                for (uint32_t i : found->second)
                    if (Near(p, list[i].m_afPosition, d))
                        return false;
            }
    return true;
}

// Finds where the leaf sits and two directions for it: s, from the attachment to the leaf, and a
// reference taken from the branch or an ancestor. AddLeaf blends them into the normal and may
// still refuse the leaf. The growth state must hold at least one level, its leaf information and
// its engine.
void CBranch::PlaceLeaf(float size, int32_t level, const float attach[3], float t, const float frame[9],
                        const float direction[3], ArbVector<CBillboardLeaf>& leaves, float weight1, float weight2,
                        int32_t group1, int32_t group2)
{
    SArbGrowth& g = arbGrowth();
    // A tree of one level grows its leaves from that level's description.
    const size_t last = g.m_aLevels.size() - 1;
    const SArbBranchInfo& q = *g.m_aLevels[std::min(static_cast<size_t>(std::max(level, 0)), last)];
    // A level of no segments offsets by the whole length.
    const float segments = static_cast<float>(std::max(q.m_nSegments, 1));
    // A curve value of 0.5 with size 10 and 5 segments puts the leaf 1 away from its attachment.
    const float offset = q.m_cCurves[4].EvaluateWithVariance(t, false) * size / segments;
    arbRandom random;
    const float h = random.GetUniform(-180.0f, 180.0f);
    float F[9];
    // The turns below work in place, so they are made on a copy of the caller's frame.
    std::copy(frame, frame + 9, F);
    const float o[3] = {F[0] * direction[0] + F[1] * direction[1] + F[2] * direction[2],
                        F[3] * direction[0] + F[4] * direction[1] + F[5] * direction[2],
                        F[6] * direction[0] + F[7] * direction[1] + F[8] * direction[2]};
    arbRotateAxis(F, h, o);
    arbRotateY(F, 60.0f);
    float position[3], s[3], reference[3];
    for (int c = 0; c < 3; ++c) {
        // The first row of the turned frame is the way out from the branch, so both turns must
        // come before this.
        position[c] = attach[c] + offset * F[c];
        s[c] = position[c] - attach[c];
    }
    // A negative offset turns s round, and an offset of zero leaves it without a direction, the
    // case AddLeaf tests for.
    arbNormalize(s);
    const int32_t depth = g.m_pLeafInfo->m_nDarkeningDepth;
    if (m_nCrossSections <= 0) {
        // With both directions equal, the blend in AddLeaf has no effect.
        std::copy(s, s + 3, reference);
    } else if (depth == 0) {
        // Eleven cross sections and t = 0.37 give 3.7, so index 3. The value is clamped before the
        // cast because t may lie outside 0 to 1, and a t that is not finite takes index 0.
        const double at = static_cast<double>(m_nCrossSections - 1) * static_cast<double>(t);
        const int32_t i = std::clamp(std::isfinite(at) ? static_cast<int32_t>(std::clamp(at, -1.0, 1e9)) : 0, 0,
                                     m_nCrossSections - 1);
        std::copy(m_pCrossSections[i].m_afDirection, m_pCrossSections[i].m_afDirection + 3, reference);
    } else {
        // Depth 1 stays on this branch and depth 3 goes up two parents. If the chain ends first,
        // or the ancestor has no cross sections, this branch serves instead, which is known to
        // have some.
        const CBranch* base = this;
        for (int32_t k = 1; k < depth && base; ++k)
            base = base->m_pParent;
        if (!base || base->m_nCrossSections <= 0)
            base = this;
        for (int c = 0; c < 3; ++c)
            reference[c] = position[c] - base->m_pCrossSections[0].m_afPosition[c];
        arbNormalize(reference);
    }
    g.m_pEngine->AddLeaf(*this, position, t, s, reference, weight1, weight2, group1, group2, leaves);
}

// Chooses a slot, tests the spacing and only then makes the leaf, so a refused leaf returns
// silently before the rocking, rotation and colour draws. The slot lists and the growth state's
// leaf information must describe this engine's own maps, because slot / 2 indexes them unchecked.
void CTreeEngine::AddLeaf(const CBranch& branch, const float position[3], float t, const float s[3],
                          const float reference[3], float weight1, float weight2, int32_t group1, int32_t group2,
                          ArbVector<CBillboardLeaf>& leaves)
{
    SArbGrowth& g = arbGrowth();
    const SArbLeafInfo& info = m_cLeafInfo;
    if (info.m_aMaps.empty())
        return;
    int32_t slot;
    // When the alternate test fails and there are no ordinary slots, the leaf is left out.
    if (!g.m_aAlternateSlots.empty() && UseAlternateMap(branch, t))
        slot = PickSlot(g.m_aAlternateSlots, 100000.0f);
    else if (!g.m_aOrdinarySlots.empty())
        slot = PickSlot(g.m_aOrdinarySlots, 1000000.0f);
    else
        return;
    const SArbLeafMap& map = info.m_aMaps[static_cast<size_t>(slot / 2)];
    // Test 1 compares with the leaves gathered in the growth state, test 2 only with the list
    // being filled; other values place without a test.
    if (info.m_nPlacementTest == 1 && !LeafPositionFree(position, slot, g.m_aPlacedLeaves))
        return;
    if (info.m_nPlacementTest == 2 && !LeafPositionFree(position, slot, leaves))
        return;
    if (leaves.size() >= static_cast<size_t>(SArbGrowth::kMaxLeaves))
        throw ArbRuntimeError("too many leaves");

    float brightness = 1.0f;
    // The position is multiplied down the ancestor chain, so p is small near the base of the
    // branches. With strength 0.6 and p = 0.5 the brightness is 0.4 * 0.5 + 0.5 = 0.7, stored as
    // 178; p = 1 gives full brightness whatever the strength.
    if (info.m_bDarkening) {
        float p = t;
        const CBranch* b = &branch;
        for (int32_t k = 0; k < info.m_nDarkeningDepth && b; ++k, b = b->m_pParent)
            p *= b->m_fPositionOnParent;
        brightness = (1.0f - info.m_fDarkeningStrength) * (1.0f - p) + p;
    }
    const float scaled = brightness * 255.0f;
    // Odd strengths could leave the byte's range.
    const uint8_t byte = scaled > 0.0f ? static_cast<uint8_t>(std::min(scaled, 255.0f)) : 0;
    arbRandom random;
    // The draw is made even when there are no rocking groups. With three groups, 4321.7 becomes
    // 4321 and then group 1.
    const int32_t rockDraw = static_cast<int32_t>(random.GetUniform(0.0f, 10000.0f));
    const uint8_t rocking = static_cast<uint8_t>(info.m_nRockingGroups > 0 ? rockDraw % info.m_nRockingGroups : 0);
    CBillboardLeaf leaf(position, byte, rocking, weight1, weight2, group1, group2);
    leaf.m_nTextureSlot = static_cast<uint8_t>(slot);

    float n0[3];
    if (arbApproxSqrt(Squared(s)) < 0.0001f) {
        std::copy(reference, reference + 3, n0);
    } else {
        // The colour variance is also the blend weight here: 0 keeps the reference, 1 gives s.
        // Changing it therefore moves both the normals and the colour spread below.
        for (int c = 0; c < 3; ++c)
            n0[c] = reference[c] + (s[c] - reference[c]) * map.m_fColorVariance;
        arbNormalize(n0);
    }
    float n[3] = {n0[0], n0[1], n0[2]};
    const bool placement = map.m_bUsesMesh;
    // Mesh leaves are pulled toward upright, fully so at a placement of 1. The unpulled n0 is kept
    // for the fallback below.
    if (g.m_nLeafLighting == 0 && placement) {
        const float up[3] = {0.0f, 0.0f, 1.0f};
        for (int c = 0; c < 3; ++c)
            n[c] = n0[c] + (up[c] - n0[c]) * map.m_afPlacement[0];
        arbNormalize(n);
    }
    float S[3], T[3];
    Axes(n, S, T);
    const float length = arbApproxSqrt(Squared(S));
    // An upright normal has no horizontal part to build S from, so T is taken from n0, which may
    // still lean, and S follows from it. The root is approximate, hence a band around 1.
    if (length < 0.99f || length > 1.01f) {
        T[0] = -n0[0];
        T[1] = -n0[1];
        T[2] = 0.0f;
        arbNormalize(T);
        arbCross(n, T, S);
        arbNormalize(S);
    }
    float rows[9] = {S[0], S[1], S[2], T[0], T[1], T[2], n[0], n[1], n[2]};
    if (placement && map.m_afPlacement[1] != 0.0f) {
        // The counter advances only for mesh leaves with a turn set. An r of 0.75 and a placement
        // of 40 turn by 20.
        const float r = g.Next(g.m_nRotationCounter);
        arbRotateZ(rows, (2.0f * r - 1.0f) * map.m_afPlacement[1]);
    }
    if (info.m_bLeafNormals && !placement) {
        const float H = info.m_fLeafNormalAngle, I = H / 100.0f;
        const float angles[4] = {-H, H, H, -H};
        const float targets[4] = {1.0f, 1.0f, -1.0f, -1.0f};
        for (int k = 0; k < 4; ++k) {
            float M[9];
            // Each corner starts from the unturned frame, so the turns do not add up. An angle of
            // 25 turns the corner by 25 either way, then moves its normal a quarter of the way
            // toward up for the first two corners and down for the last two.
            std::copy(rows, rows + 9, M);
            arbRotateY(M, angles[k]);
            float* nk = leaf.m_afCornerNormals[k];
            const float target[3] = {0.0f, 0.0f, targets[k]};
            for (int c = 0; c < 3; ++c)
                nk[c] = M[6 + c] + (target[c] - M[6 + c]) * I;
            arbNormalize(nk);
            Axes(nk, leaf.m_afCornerTangents[k], leaf.m_afCornerBinormals[k]);
        }
    } else {
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c) {
                leaf.m_afCornerNormals[k][c] = rows[6 + c];
                leaf.m_afCornerTangents[k][c] = rows[c];
                leaf.m_afCornerBinormals[k][c] = rows[3 + c];
            }
    }
    // One draw shifts all three channels alike: 0.5, 0.6, 0.2 with 0.1 becomes 0.6, 0.7, 0.3.
    const float e = random.GetUniform(-map.m_fColorVariance, map.m_fColorVariance);
    const float color[3] = {map.m_afColor[0] + e, map.m_afColor[1] + e, map.m_afColor[2] + e};
    for (int k = 0; k < 4; ++k)
        leaf.SetCornerColor(color, k);
    leaves.push_back(leaf);
    // Only test 1 reads this list, so it is filled only then, once the leaf is complete.
    if (info.m_nPlacementTest == 1)
        g.m_aPlacedLeaves.push_back(leaf);
}
