// What a computed tree hands the renderer: the geometry view, the bounds, the frond map of each
// strip and the billboards for the camera.
#include "treekit/arb_camera.h"
#include "treekit/arb_engine.h"
#include "treekit/arbora_local.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The alpha-test value of a billboard image from its weight.
float ImageAlpha(float weight, float hold, float exponent, float alpha)
{
    // A hold of 1 or more leaves no span, and 1 stands in to avoid dividing by 0. Weight 0.25,
    // hold 0.5, exponent 1 and alpha 55 give 0.5 * 200 + 55 = 155; a weight equal to the span
    // gives 255. The weight must not be negative, or pow may yield NaN.
    const float span = 1.0f - hold > 0.0f ? 1.0f - hold : 1.0f;
    return std::pow(weight / span, exponent) * (255.0f - alpha) + alpha;
}

} // namespace

// Hands out pointers into the geometry's own lists, not copies: they hold only until a list is
// resized or the geometry is deleted. A stream with no data comes out as null, so users must test
// each pointer.
void CArboraRT::FillIndexed(SGeometry::SIndexed& block, const CIndexedGeometry& geometry, int32_t levels,
                            uint32_t extra) const
{
    block.m_nNumVertices = static_cast<uint32_t>(geometry.m_aPositions.size() / 3);
    block.m_pColors = arbOrNull(geometry.m_aColors);
    block.m_pCoords = arbOrNull(geometry.m_aPositions);
    block.m_pNormals = arbOrNull(geometry.m_aNormals);
    block.m_pBinormals = arbOrNull(geometry.m_aBinormals);
    block.m_pTangents = arbOrNull(geometry.m_aTangents);
    block.m_pWindWeights1 = arbOrNull(geometry.m_aWindWeights1);
    block.m_pWindMatrixIndices1 = arbOrNull(geometry.m_aWindMatrices1);
    block.m_pWindWeights2 = arbOrNull(geometry.m_aWindWeights2);
    block.m_pWindMatrixIndices2 = arbOrNull(geometry.m_aWindMatrices2);
    block.m_pLodFadeHints = arbOrNull(geometry.m_aLodFade);
    for (int layer = 0; layer < CIndexedGeometry::kLayers; ++layer)
        block.m_pTexCoords[layer] = arbOrNull(geometry.m_aTexCoords[layer]);
    block.m_pNumStrips = arbOrNull(geometry.m_aStripCounts);
    block.m_pStripLengths = arbOrNull(geometry.m_aLengthRows);
    block.m_pStrips = arbOrNull(geometry.m_aStartRows);
    // Never more levels than the tables hold, whatever the file's count says.
    const int32_t tables = static_cast<int32_t>(geometry.m_aStripCounts.size());
    block.m_nNumLods = static_cast<uint32_t>(std::clamp(levels, 0, tables));
    block.m_nExtra = extra;
}

// The bits of kinds choose the blocks: 1 branches, 2 fronds, 4 leaves, 8 billboard. Blocks not
// asked for stay untouched, and a missing geometry sets the error text but does not stop the other
// kinds.
void CArboraRT::GetGeometry(SGeometry& geometry, int32_t kinds)
{
    if (!Usable())
        return;
    arbGuard("CArboraRT::GetGeometry", [&] {
        if (kinds & 1) {
            if (!m_pBranchGeometry)
                SetError("no branch geometry exists, possible prior call to DeleteBranchGeometry");
            else
                FillIndexed(geometry.m_sBranches, *m_pBranchGeometry, m_pTreeEngine->m_nBranchLodLevels,
                            m_nGeometryBranchValue);
        }
        if (kinds & 2) {
            if (!m_pFrondGeometry)
                SetError("no frond geometry exists, possible prior call to DeleteFrondGeometry");
            else
                FillIndexed(geometry.m_sFronds, *m_pFrondGeometry, m_anLevelCounts[1], m_nGeometryFrondValue);
        }
        if (kinds & 4) {
            // The leaves are filled for angles 0 and 0 here; GetCameraFacingLeafGeometry fills the
            // same blocks for the camera.
            if (!m_pLeafGeometry || m_pLeafGeometry->Freed())
                SetError("no leaf geometry exists, possible prior call to DeleteLeafGeometry");
            else
                FillLeaves(geometry, 0.0f, 0.0f);
        }
    });
    if (kinds & 8) {
        SGeometry::SBillboard& billboard = geometry.m_sBillboard;
        // Element 6 of the bounds serves as the width. The height is the box's upper z, so it is
        // measured from z = 0 and not from the box's lower end.
        billboard.m_fWidth = m_pBounds[6];
        billboard.m_fHeight = m_pBounds[5];
        if (m_pTexCoords) {
            // The horizontal image is counted among the billboards but is no side view: 9 sets
            // with one horizontal give 8 images. The floor of 0 covers a table without any set.
            billboard.m_nNumImages = std::max(m_pTexCoords->m_nNumBillboards - (m_bHorizontalBillboard ? 1 : 0), 0);
            billboard.m_pTexCoordTable = m_pTexCoords->m_pBillboardTexCoords;
        }
        // Only size and table are given here. The corners and chosen images come from
        // GetBillboardGeometry, and clearing the pointers keeps those of an earlier call from
        // being taken for current ones.
        billboard.m_pCoords = nullptr;
        billboard.m_pTexCoords1 = nullptr;
        billboard.m_pTexCoords2 = nullptr;
        billboard.m_fAlpha1 = 255.0f;
        billboard.m_fAlpha2 = 255.0f;
        billboard.m_fAlphaOffset = m_fBillboardAlphaOffset;
    }
}

// Writes into the tree's one array of leaf blocks and points the caller's geometry at it. A later
// call with other angles therefore changes what every earlier SGeometry of this tree shows.
void CArboraRT::FillLeaves(SGeometry& geometry, float azimuth, float pitch)
{
    // One block per leaf level of the leaf geometry, never more than Compute made.
    const int32_t levels =
        static_cast<int32_t>(std::min<int64_t>(m_pLeafGeometry->LevelCount(), arbCountOf(m_pLeafLevels)));
    for (int32_t level = 0; level < levels; ++level)
        m_pLeafGeometry->UpdateLod(m_pLeafLevels[level], level, azimuth, pitch, m_fLeafSizeIncrease);
    geometry.m_nNumLeafLods = levels;
    geometry.m_pLeaves = levels > 0 ? m_pLeafLevels : nullptr;
}

void CArboraRT::GetCameraFacingLeafGeometry(SGeometry& geometry)
{
    if (!Usable() || !m_pLeafGeometry || m_pLeafGeometry->Freed())
        return;
    const SArbKit& kit = arbKit();
    // The angles are read from the kit at the time of the call, so the camera must be set
    // beforehand.
    FillLeaves(geometry, kit.m_fCameraAzimuth, kit.m_fCameraPitch);
}

const float* CArboraRT::GetLeafBillboardTable(int32_t& count)
{
    // Cleared before the tests, so a refused call answers null together with a count of 0.
    count = 0;
    if (!Usable() || !m_pLeafGeometry)
        return nullptr;
    return m_pLeafGeometry->GetBillboardTable(count);
}

bool CArboraRT::SetLeafTextureCoords(uint32_t index, const float* coords)
{
    if (!Usable())
        return false;
    if (!coords) {
        SetError("SetLeafTextureCoords() expects a non-NULL coordinate pointer");
        return false;
    }
    const int32_t maps = static_cast<int32_t>(m_pTreeEngine->m_cLeafInfo.m_aMaps.size());
    if (index >= static_cast<uint32_t>(maps)) {
        SetError(("SetLeafTextureCoords() index " + std::to_string(index) + " is past the " + std::to_string(maps) +
                  " leaf maps")
                     .c_str());
        return false;
    }
    if (!m_bComputed) {
        SetError("SetLeafTextureCoords() has no effect before Compute() has been called");
        return false;
    }
    m_pLeafGeometry->SetTextureCoords(static_cast<int32_t>(index), coords);
    return true;
}

bool CArboraRT::SetFrondTextureCoords(uint32_t index, const float* coords)
{
    if (!Usable() || !m_pFrondGeometry || !coords)
        return false;
    // A tree without a frond engine counts as having no maps, so every index is refused there.
    const size_t maps = m_pFrondEngine ? m_pFrondEngine->m_aMaps.size() : 0;
    if (index >= maps) {
        SetError(("SetFrondTextureCoords() index " + std::to_string(index) + " is past the " + std::to_string(maps) +
                  " frond maps")
                     .c_str());
        return false;
    }
    ApplyFrondMapTexCoords(*m_pFrondGeometry, static_cast<int32_t>(index), coords, arbKit().m_bTextureFlip);
    return true;
}

void CArboraRT::GetBoundingBox(float* box) const
{
    if (!box) {
        SetError("GetBoundingBox() expects a non-NULL parameter");
        return;
    }
    if (!Usable())
        return;
    // Copies the lower corner and then the upper one, six floats in all; box must have room for
    // them.
    std::copy(m_pBounds, m_pBounds + 6, box);
}

// Answers one byte per strip of the level, the map of the strip's first vertex. The block is kit
// memory that passes to the caller, who releases it with arbFree. Null means that there was
// nothing to report or that the call failed.
uint8_t* CArboraRT::GetFrondGeometryMapIndexes(int32_t level) const
{
    if (!Usable() || !m_pFrondGeometry || level < 0)
        return nullptr;
    const CIndexedGeometry& fronds = *m_pFrondGeometry;
    if (static_cast<size_t>(level) >= fronds.m_aStripCounts.size()) {
        SetError(("GetFrondGeometryMapIndexes() level " + std::to_string(level) + " is past the " +
                  std::to_string(fronds.m_aStripCounts.size()) + " frond levels")
                     .c_str());
        return nullptr;
    }
    int32_t count = 0;
    const CIndexedGeometry::SStrip* strips = fronds.GetStrips(level, count);
    if (!strips || count <= 0)
        return nullptr;
    uint8_t* maps = nullptr;
    arbGuard("CArboraRT::GetFrondGeometryMapIndexes", [&] {
        maps = static_cast<uint8_t*>(arbAllocAligned(static_cast<size_t>(count)));
        const ArbVector<int32_t>& list = fronds.m_aIndexLists[static_cast<size_t>(level)];
        for (int32_t k = 0; k < count; ++k) {
            uint8_t map = 0;
            const int64_t start = strips[k].m_nStart;
            // Goes from strip to index list to vertex: a strip starting at 40 whose entry there is
            // 17 takes the map of vertex 17. An empty strip, or a start or vertex out of range,
            // reports map 0, which looks the same as a real map 0.
            if (strips[k].m_nLength != 0 && start >= 0 && start < static_cast<int64_t>(list.size())) {
                const int32_t vertex = list[static_cast<size_t>(start)];
                if (vertex >= 0 && static_cast<size_t>(vertex) < fronds.m_aFrondMaps.size())
                    map = fronds.m_aFrondMaps[static_cast<size_t>(vertex)];
            }
            maps[k] = map;
        }
    });
    return maps;
}

void CArboraRT::SetBillboardTables(SGeometry::SBillboard& billboard)
{
    // The kit's table has four rows of four xyz triples: corners in row 0, then normals, binormals
    // and tangents. The block gets pointers into it, so its values follow the table.
    const float(*facing)[4][3] = arbKit().m_afCameraFacing;
    billboard.m_pNormals = &facing[1][0][0];
    billboard.m_pBinormals = &facing[2][0][0];
    billboard.m_pTangents = &facing[3][0][0];
}

// Lays a rectangle over the box's full x and y extent, halfway up its height. The corners run
// counter-clockwise seen from +z, starting at the largest x and y, so the bounds must be known
// before this is called.
void CArboraRT::ComputeHorizontalCorners()
{
    const float* b = m_pBounds;
    const float z = (b[2] + b[5]) * 0.5f;
    const float corners[12] = {b[3], b[4], z, b[0], b[4], z, b[0], b[1], z, b[3], b[1], z};
    std::copy(corners, corners + 12, m_afHorizontalCorners);
}

// Works in three steps: the card's corners, the share c by which the LOD pushes every alpha-test
// value toward 255, and then the side images with the horizontal one. It is const, yet it fills
// the tree's billboard cache on first use.
void CArboraRT::GetBillboardGeometry(SGeometry& geometry) const
{
    if (!Usable() || !m_pTexCoords || !arbKit().m_bDropToBillboard)
        return;
    SArbKit& kit = arbKit();
    SGeometry::SBillboard& billboard = geometry.m_sBillboard;
    CSimpleBillboard& cache = *m_pBillboard;
    // The corners depend on the camera-facing table and on the bounds, so m_bValid must be cleared
    // when either changes, or the old card is returned. The table's x and y are scaled by the
    // width and its z by the height.
    if (!cache.m_bValid) {
        const float width = m_pBounds[6];
        const float height = m_pBounds[5];
        for (int k = 0; k < 4; ++k) {
            const float* corner = kit.m_afCameraFacing[0][k];
            cache.m_afCoords[3 * k] = corner[0] * width;
            cache.m_afCoords[3 * k + 1] = corner[1] * width;
            cache.m_afCoords[3 * k + 2] = corner[2] * height;
        }
        cache.m_bValid = true;
    }
    billboard.m_pCoords = cache.m_afCoords;
    SetBillboardTables(billboard);

    const float a = m_fAlphaTest;
    const float hold = m_fFadeHold;
    const float offset = m_fBillboardAlphaOffset;
    SGeometry::SHorizontalBillboard& above = geometry.m_sHorizontalBillboard;
    // The LOD range over which the billboard fades: transition 0.25 and hold 0.5 give a band of
    // 0.25, so a LOD level of 0.125 makes c 0.5.
    const float band = 2.0f * m_fTransition * (1.0f - hold);
    const float lod = GetLodLevel();
    // A band of no width: fully faded in at any positive value, shown at 0.
    const float c = band > 0.0f ? lod / band : (lod > 0.0f ? 1.0f : 0.0f);
    billboard.m_fAlphaOffset = offset;
    // At the end of the band all three values are 255 and the rest is skipped; the image pointers
    // and the horizontal block's coordinates stay as the caller passed them.
    if (c >= 1.0f) {
        billboard.m_fAlpha1 = billboard.m_fAlpha2 = above.m_fAlpha = 255.0f;
        return;
    }

    const int32_t sets = std::max(m_pTexCoords->m_nNumBillboards, 0);
    const float* table = m_pTexCoords->m_pBillboardTexCoords;
    // The horizontal image is the last set, and only when there is one for it.
    const bool horizontal = m_bHorizontalBillboard && sets >= 1 && table;
    // m counts the side images alone; without a table it is 0 whatever the stored count says.
    const int32_t m = table ? sets - (horizontal ? 1 : 0) : 0;
    if (m < 1) {
        billboard.m_pTexCoords1 = nullptr;
        billboard.m_pTexCoords2 = nullptr;
        billboard.m_fAlpha1 = billboard.m_fAlpha2 = 255.0f;
    } else if (m < 2) {
        billboard.m_pTexCoords1 = table;
        billboard.m_pTexCoords2 = nullptr;
        billboard.m_fAlpha2 = 255.0f;
        // With a single image there is nothing to blend by direction, so only the LOD fade
        // applies: a 55 and c 0.5 give 155.
        billboard.m_fAlpha1 = (255.0f - a) * c + a;
    } else {
        // Half a turn is added to the camera's azimuth and the sum brought into 0 to 360. One
        // correction is made each way, which is enough for azimuths from -540 to 540.
        float e = kit.m_fCameraAzimuth + 180.0f;
        if (e < 0.0f)
            e += 360.0f;
        if (e > 360.0f)
            e -= 360.0f;
        const float step = 360.0f / static_cast<float>(m);
        // The images stand step degrees apart and g is the one at or below e. With 8 images and e
        // 100 the step is 45, g is 2, and images 3 and 2 are used; at e 350 they are 0 and 7. At
        // exactly 360 g reaches m, and both wrap to image 0.
        const int32_t g = std::clamp(static_cast<int32_t>(e / step), 0, m);
        const int32_t first = g + 1 > m - 1 ? 0 : g + 1;
        const int32_t second = g > m - 1 ? 0 : g;
        // The weight is the distance to the image's angle in steps, so the nearer image gets the
        // lower alpha-test value. At e 100, with hold and offset both 0.5, u1 is 0.78 - 0.5 = 0.28
        // and u2 is held at 0.5 and becomes 0; exponent 1 and a 55 then give about 166 and 55. The
        // outer floor of 0 keeps a negative base out of pow.
        const float u1 = std::max(std::max(std::fabs(e - static_cast<float>(g + 1) * step) / step, hold) - offset, 0.0f);
        const float u2 = std::max(std::max(std::fabs(e - static_cast<float>(g) * step) / step, hold) - offset, 0.0f);
        const float a1 = ImageAlpha(u1, hold, m_fFadeExponent, a);
        const float a2 = ImageAlpha(u2, hold, m_fFadeExponent, a);
        // Each set takes 8 floats, two for each of the four corners.
        billboard.m_pTexCoords1 = table + 8 * first;
        billboard.m_pTexCoords2 = table + 8 * second;
        billboard.m_fAlpha1 = (255.0f - a1) * c + a1;
        billboard.m_fAlpha2 = (255.0f - a2) * c + a2;
    }

    if (horizontal) {
        above.m_pCoords = m_afHorizontalCorners;
        std::copy(table + 8 * (sets - 1), table + 8 * sets, above.m_afTexCoords);
        // The kit's fade moves the value from 255 at 0 to the tree's own alpha at 1: a 55 and fade
        // 0.5 give 155. The LOD share is then applied as for the side images.
        const float x = (a - 255.0f) * kit.m_fHorizontalFade + 255.0f;
        above.m_fAlpha = (255.0f - x) * c + x;
    } else {
        // Only the alpha is written when there is no horizontal image; the block's coordinates are
        // not refreshed.
        above.m_fAlpha = 255.0f;
    }
}

namespace {

// The refusals the texture-name setters share; true when the name may be stored.
bool NameSettable(const CTreeEngine& engine, const char* name, const char* setter)
{
    if (!engine.m_bTransientIntact) {
        CArboraRT::SetError((std::string(setter) + "() has no effect after DeleteTransientData() has been called").c_str());
        return false;
    }
    if (!name) {
        CArboraRT::SetError((std::string(setter) + "() expects a non-NULL name").c_str());
        return false;
    }
    return true;
}

} // namespace

bool CArboraRT::SetBranchTextureFilename(const char* name)
{
    if (!Usable() || !NameSettable(*m_pTreeEngine, name, "SetBranchTextureFilename"))
        return false;
    // The assignment may need memory and throw, so it runs under arbGuard, whose result becomes
    // the answer.
    return arbGuard("CArboraRT::SetBranchTextureFilename", [&] { m_pTreeEngine->m_strBranchTexture = name; });
}

bool CArboraRT::SetLeafTextureFilename(uint32_t index, const char* name)
{
    if (!Usable() || !NameSettable(*m_pTreeEngine, name, "SetLeafTextureFilename"))
        return false;
    ArbVector<SArbLeafMap>& maps = m_pTreeEngine->m_cLeafInfo.m_aMaps;
    // Tested before the guarded step, so the access inside the lambda is within the list.
    if (index >= maps.size()) {
        SetError(("SetLeafTextureFilename() index " + std::to_string(index) + " is past the " +
                  std::to_string(maps.size()) + " leaf textures")
                     .c_str());
        return false;
    }
    return arbGuard("CArboraRT::SetLeafTextureFilename", [&] { maps[index].m_strTexture = name; });
}

bool CArboraRT::SetFrondTextureFilename(uint32_t index, const char* name)
{
    if (!Usable())
        return false;
    if (!name) {
        SetError("SetFrondTextureFilename() expects a non-NULL name");
        return false;
    }
    // The count is 0 without a frond engine, so the index test below also ensures that the engine
    // exists before the lambda uses it. Unlike the branch and leaf setters, this one does not ask
    // whether the transient data is intact.
    const size_t maps = m_pFrondEngine ? m_pFrondEngine->m_aMaps.size() : 0;
    if (index >= maps) {
        SetError(("SetFrondTextureFilename() index " + std::to_string(index) + " is past the " +
                  std::to_string(maps) + " frond textures")
                     .c_str());
        return false;
    }
    return arbGuard("CArboraRT::SetFrondTextureFilename", [&] { m_pFrondEngine->m_aMaps[index].m_strName = name; });
}
