// Leaf levels for the renderer: streams built once per level, cards and meshes turned per
// cluster when the level is asked for after a change.
#include "treekit/arb_leaf_geometry.h"

#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_wind.h"
#include "treekit/arbora_local.h"

#include <algorithm>
#include <string>

namespace {

// Cards grow linearly with the level and level 0 keeps its size: an increase of 0.25 gives 1.5 at
// level 2.
float Scale(int32_t lod, float sizeIncrease)
{
    return lod > 0 ? 1.0f + static_cast<float>(lod) * sizeIncrease : 1.0f;
}

} // namespace

// Looks the map up in the engine on each call, so the engine passed to Build has to outlive this
// object's use of it. Null means the map is drawn as a flat card, or that the index is out of
// range or nothing has been built.
const SArbMeshInfo* CLeafGeometry::MeshOf(int32_t map) const
{
    if (!m_pEngine || map < 0 || static_cast<size_t>(map) >= m_pEngine->m_cLeafInfo.m_aMaps.size())
        return nullptr;
    const SArbLeafMap& info = m_pEngine->m_cLeafInfo.m_aMaps[static_cast<size_t>(map)];
    return info.m_bUsesMesh ? m_pEngine->GetMesh(info.m_nMeshIndex) : nullptr;
}

// Takes the engine's leaf tables by pointer and copies only sizes and origins. BuildTables
// therefore has to run before this, and after a new BuildTables this has to run again. The checks
// and copies come before BuildLods, which reads them.
void CLeafGeometry::Build(const CTreeEngine& engine, float sizeIncrease)
{
    const SArbLeafInfo& info = engine.m_cLeafInfo;
    m_pEngine = &engine;
    m_nGroups = std::max(info.m_nRockingGroups, 1);
    m_nMaps = static_cast<int32_t>(info.m_aMaps.size());
    // A cluster is one variant of a map in one rocking group, and each map has two variants: 3
    // maps and 3 groups make 18. The product is formed in 64 bits so that it can be compared with
    // the limit before anything is narrowed or allocated.
    const int64_t clusters = 2 * static_cast<int64_t>(m_nMaps) * m_nGroups;
    if (clusters > kMaxClusters)
        throw ArbRuntimeError(("leaf clusters exceed " + std::to_string(kMaxClusters) + " (" +
                               std::to_string(clusters) + ")")
                                  .c_str());
    // Tables shorter than the clusters need count as missing.
    m_pGroupAngles = arbCountOf(info.m_pRockingValues) >= m_nGroups ? info.m_pRockingValues : nullptr;
    m_ppCorners = info.m_ppCards;
    // One level that is too short discards the whole table; the null pointer also ends the loop.
    // UpdateLod then returns without touching its output.
    for (int64_t lod = 0; m_ppCorners && lod < arbCountOf(m_ppCorners); ++lod)
        if (arbCountOf(m_ppCorners[lod]) < clusters * 16)
            m_ppCorners = nullptr;
    m_pTexCoords = arbCountOf(info.m_pDefaultTexCoords) >= 16 * static_cast<int64_t>(m_nMaps) ? info.m_pDefaultTexCoords
                                                                                            : nullptr;
    // Own copies, because Transform scales the sizes and must leave the engine's settings alone.
    m_aSizes.clear();
    m_aOrigins.clear();
    for (const SArbLeafMap& map : info.m_aMaps) {
        m_aSizes.insert(m_aSizes.end(), map.m_afSize, map.m_afSize + 3);
        m_aOrigins.insert(m_aOrigins.end(), map.m_afOrigin, map.m_afOrigin + 3);
    }
    // Same layout as one level of the corner table: four corners of four floats for each cluster.
    m_aBillboard.assign(static_cast<size_t>(clusters) * 16, 0.0f);
    m_bFreed = false;
    BuildLods(engine, sizeIncrease);
}

// Turns each engine level into flat streams, one entry or group of entries per leaf, in the
// engine's leaf order. CopyColors relies on that order later.
void CLeafGeometry::BuildLods(const CTreeEngine& engine, float sizeIncrease)
{
    const int32_t levels = static_cast<int32_t>(engine.m_aLeafLods.size());
    m_aLods.clear();
    m_aLods.resize(static_cast<size_t>(levels));
    const int32_t variants = 2 * m_nMaps;
    // Leaf wind groups are mapped into this tree's own range of matrices. Without wind the range
    // is one matrix starting at 0, which also keeps the modulo below from dividing by zero.
    const int32_t first = m_pWind ? m_pWind->m_nFirstMatrix : 0;
    const int32_t local = m_pWind && m_pWind->m_nNumMatrices > 0 ? m_pWind->m_nNumMatrices : 1;
    for (int32_t lod = 0; lod < levels; ++lod) {
        SLodRecord& r = m_aLods[static_cast<size_t>(lod)];
        const ArbVector<CBillboardLeaf>& leaves = engine.m_aLeafLods[static_cast<size_t>(lod)];
        r.m_nLod = lod;
        // Without maps the level counts as empty, so the loop that takes slots modulo the variant
        // count never runs with zero.
        r.m_nCount = variants > 0 ? static_cast<int32_t>(leaves.size()) : 0;
        if (m_pWind) {
            r.m_fRockScale = m_pWind->m_fRockTableScale;
            r.m_fFlutterScale = m_pWind->m_fFlutterTableScale;
        }
        const size_t n = static_cast<size_t>(r.m_nCount);
        r.m_aVariants.reserve(n);
        r.m_aClusters.reserve(n);
        r.m_aPositions.reserve(3 * n);
        r.m_aColors.reserve(4 * n);
        // Every stream at its final size at once: one allocation each.
        if (!m_bStaticLighting) {
            r.m_aBrightness.reserve(n);
            r.m_aNormals.reserve(12 * n);
            r.m_aBinormals.reserve(12 * n);
            r.m_aTangents.reserve(12 * n);
        }
        if (m_bKeepWind) {
            r.m_aRest.reserve(3 * n);
            r.m_aWeights1.reserve(n);
            r.m_aWeights2.reserve(n);
            r.m_aMatrices1.reserve(n);
            r.m_aMatrices2.reserve(n);
        }
        for (size_t k = 0; k < n; ++k) {
            const CBillboardLeaf& leaf = leaves[k];
            // The readers and the generator keep slots within the maps; a stray one stays in range.
            const int32_t variant = leaf.m_nTextureSlot % variants;
            const int32_t group = leaf.m_nRockingGroup % m_nGroups;
            r.m_aVariants.push_back(static_cast<uint8_t>(variant));
            // This numbering has to match the one in BuildClusterRecords and UpdateLod: with 3
            // groups, variant 5 in group 1 is cluster 16. The index is stored in a byte, which
            // bounds how many clusters can be told apart.
            r.m_aClusters.push_back(static_cast<uint8_t>(m_nGroups * variant + group));
            r.m_aPositions.insert(r.m_aPositions.end(), leaf.m_afPosition, leaf.m_afPosition + 3);
            r.m_aColors.insert(r.m_aColors.end(), leaf.m_anCornerColors, leaf.m_anCornerColors + 4);
            if (!m_bStaticLighting) {
                r.m_aBrightness.push_back(static_cast<float>(leaf.m_nBrightness) / 255.0f);
                for (int c = 0; c < 4; ++c) {
                    r.m_aNormals.insert(r.m_aNormals.end(), leaf.m_afCornerNormals[c], leaf.m_afCornerNormals[c] + 3);
                    r.m_aBinormals.insert(r.m_aBinormals.end(), leaf.m_afCornerBinormals[c],
                                          leaf.m_afCornerBinormals[c] + 3);
                    r.m_aTangents.insert(r.m_aTangents.end(), leaf.m_afCornerTangents[c],
                                         leaf.m_afCornerTangents[c] + 3);
                }
            }
            if (m_bKeepWind) {
                // The rest position stays free of wind; ComputeWindEffects starts from it each
                // time, so displacements do not add up from frame to frame.
                r.m_aRest.insert(r.m_aRest.end(), leaf.m_afPosition, leaf.m_afPosition + 3);
                // Weights are stored as complements, as the branch geometry does: 0.3 becomes 0.7.
                r.m_aWeights1.push_back(1.0f - leaf.m_fWindWeight1);
                r.m_aWeights2.push_back(1.0f - leaf.m_fWindWeight2);
                // With 4 matrices starting at 2, group 5 uses matrix 5 % 4 + 2 = 3.
                r.m_aMatrices1.push_back(static_cast<uint8_t>(static_cast<uint8_t>(leaf.m_nWindGroup1) % local + first));
                r.m_aMatrices2.push_back(static_cast<uint8_t>(static_cast<uint8_t>(leaf.m_nWindGroup2) % local + first));
            }
        }
        // Publishing comes last because it takes the addresses of arrays that must not grow
        // afterwards.
        BuildClusterRecords(r, sizeIncrease);
        Publish(r);
    }
}

// Fills one record per cluster, by variant and then by group, with the level's size, the origin
// and pointers into the shared tables. A cluster whose map uses a mesh also gets its own copy of
// the vertices, since each cluster is rocked by a different matrix.
void CLeafGeometry::BuildClusterRecords(SLodRecord& r, float sizeIncrease)
{
    const int32_t clusters = ClusterCount();
    r.m_aClusterRecords.assign(static_cast<size_t>(clusters), SGeometry::SLeafCluster());
    r.m_aMeshes.clear();
    // Sized in full before the loop: clusters keep the address of a view inside these blocks, and
    // a later resize would leave it dangling.
    r.m_aMeshes.resize(static_cast<size_t>(clusters));
    const float s = Scale(r.m_nLod, sizeIncrease);
    float* corners = m_ppCorners && r.m_nLod < static_cast<int32_t>(arbCountOf(m_ppCorners))
                         ? m_ppCorners[r.m_nLod]
                         : nullptr;
    for (int32_t i = 0; i < 2 * m_nMaps; ++i) {
        const int32_t map = i / 2;
        const float* size = &m_aSizes[3 * static_cast<size_t>(map)];
        const float* origin = &m_aOrigins[3 * static_cast<size_t>(map)];
        const SArbMeshInfo* mesh = MeshOf(map);
        for (int32_t j = 0; j < m_nGroups; ++j) {
            const int32_t c = i * m_nGroups + j;
            SGeometry::SLeafCluster& cluster = r.m_aClusterRecords[static_cast<size_t>(c)];
            cluster.m_fWidth = s * size[0];
            cluster.m_fHeight = s * size[1];
            cluster.m_fOriginX = i % 2 == 0 ? 1.0f - origin[0] : origin[0];
            cluster.m_fOriginY = origin[1];
            // The groups of one variant share their jitter. The second angle is read from the far
            // end of the table, so variant 0 takes the first and the last entry.
            const int32_t jitter = (i * m_nGroups) % CWindEngine::kJitter;
            cluster.m_fJitterAngle1 = CWindEngine::kJitterTable[jitter];
            cluster.m_fJitterAngle2 = CWindEngine::kJitterTable[CWindEngine::kJitter - 1 - jitter];
            // Points into the shared table, 16 floats per map and 8 per variant, so coordinates
            // set later reach the cluster without republishing. Map 1, variant 3 starts at 16 + 8
            // = 24.
            cluster.m_pTexCoords = m_pTexCoords ? m_pTexCoords + 16 * static_cast<size_t>(map) + 8 * (i % 2) : nullptr;
            // UpdateLod writes the turned corners to this same place, which is how a cluster sees
            // them.
            cluster.m_pCorners = corners ? corners + 16 * static_cast<size_t>(c) : nullptr;
            if (!mesh)
                continue;
            SMeshBlock& block = r.m_aMeshes[static_cast<size_t>(c)];
            block.m_pSource = mesh;
            // One factor for the three axes keeps the mesh's proportions: a map of 10 by 6 scales
            // its mesh by 10.
            block.m_fUnscaled = std::max(size[0], size[1]);
            const size_t n = mesh->m_aVertices.size();
            block.m_aCoords.resize(3 * n);
            block.m_aTexCoords.resize(2 * n);
            block.m_aNormals.resize(3 * n);
            block.m_aBinormals.resize(3 * n);
            block.m_aTangents.resize(3 * n);
            for (size_t v = 0; v < n; ++v) {
                const SArbMeshVertex& vertex = mesh->m_aVertices[v];
                for (int k = 0; k < 3; ++k) {
                    block.m_aCoords[3 * v + k] = vertex.m_afPosition[k] * block.m_fUnscaled;
                    block.m_aNormals[3 * v + k] = vertex.m_afNormal[k];
                    block.m_aBinormals[3 * v + k] = vertex.m_afFrame1[k];
                    block.m_aTangents[3 * v + k] = vertex.m_afFrame2[k];
                }
                block.m_aTexCoords[2 * v] = vertex.m_afTexCoord[0];
                block.m_aTexCoords[2 * v + 1] = vertex.m_afTexCoord[1];
            }
            // The vertex arrays belong to this block, but the indices are the engine's own, so the
            // mesh has to stay in place while the level is in use.
            SGeometry::SLeafMesh& view = block.m_sView;
            view.m_nNumVertices = static_cast<int32_t>(n);
            view.m_pCoords = arbOrNull(block.m_aCoords);
            view.m_pTexCoords = arbOrNull(block.m_aTexCoords);
            view.m_pNormals = arbOrNull(block.m_aNormals);
            view.m_pBinormals = arbOrNull(block.m_aBinormals);
            view.m_pTangents = arbOrNull(block.m_aTangents);
            view.m_nNumIndices = static_cast<int32_t>(mesh->m_aIndices.size());
            view.m_pIndices = arbOrNull(mesh->m_aIndices);
            cluster.m_pMesh = &view;
            cluster.m_fMeshScale = s;
        }
    }
}

// Hands out addresses, not copies. Code that changes a stream afterwards has to overwrite it in
// place, as the wind and color updates do; a reallocation would require publishing again.
void CLeafGeometry::Publish(SLodRecord& r)
{
    SGeometry::SLeaf& b = r.m_sBlock;
    b.m_nLevel = r.m_nLod;
    b.m_nLeafCount = r.m_nCount;
    b.m_fRockTableScale = r.m_fRockScale;
    b.m_fFlutterTableScale = r.m_fFlutterScale;
    b.m_pMapVariants = arbOrNull(r.m_aVariants);
    b.m_pClusterIndices = arbOrNull(r.m_aClusters);
    b.m_pCoords = arbOrNull(r.m_aPositions);
    b.m_pColors = arbOrNull(r.m_aColors);
    b.m_pBrightness = arbOrNull(r.m_aBrightness);
    b.m_pNormals = arbOrNull(r.m_aNormals);
    b.m_pBinormals = arbOrNull(r.m_aBinormals);
    b.m_pTangents = arbOrNull(r.m_aTangents);
    b.m_pWindWeights1 = arbOrNull(r.m_aWeights1);
    b.m_pWindWeights2 = arbOrNull(r.m_aWeights2);
    b.m_pWindMatrixIndices1 = arbOrNull(r.m_aMatrices1);
    b.m_pWindMatrixIndices2 = arbOrNull(r.m_aMatrices2);
    b.m_pClusters = arbOrNull(r.m_aClusterRecords);
}

// Writes a map's four corner pairs for both of its variants. Null coordinates or an index out of
// range leave the table as it was.
void CLeafGeometry::SetTextureCoords(int32_t map, const float coords[8])
{
    if (!m_pTexCoords || map < 0 || map >= m_nMaps || !coords)
        return;
    const float f = arbKit().m_bTextureFlip ? -1.0f : 1.0f;
    float* entry = m_pTexCoords + 16 * static_cast<size_t>(map);
    // The second eight values are the mirrored variant: u is swapped between corners 0 and 1 and
    // between 2 and 3, while v stays. Corners (1,1), (0,1), (0,0), (1,0) become (0,1), (1,1),
    // (1,0), (0,0) without the flip.
    const float authored[16] = {coords[0], f * coords[1], coords[2], f * coords[3], coords[4], f * coords[5],
                                coords[6], f * coords[7], coords[2], f * coords[1], coords[0], f * coords[3],
                                coords[6], f * coords[5], coords[4], f * coords[7]};
    std::copy(authored, authored + 16, entry);
    // Cards are finished here, as their clusters read the table directly. Meshes hold coordinates
    // per vertex and need them mapped into the new rectangle.
    if (!MeshOf(map))
        return;
    for (SLodRecord& r : m_aLods)
        for (int32_t i = 2 * map; i <= 2 * map + 1; ++i)
            for (int32_t j = 0; j < m_nGroups; ++j) {
                const size_t c = static_cast<size_t>(i * m_nGroups + j);
                if (c >= r.m_aMeshes.size())
                    continue;
                SMeshBlock& block = r.m_aMeshes[c];
                const float* d = r.m_aClusterRecords[c].m_pTexCoords;
                if (!block.m_pSource || !d)
                    continue;
                const size_t n = block.m_pSource->m_aVertices.size();
                for (size_t v = 0; v < n; ++v) {
                    // Starting from the mesh's own coordinates rather than the block's keeps
                    // repeated calls from shrinking the rectangle further.
                    const float s = block.m_pSource->m_aVertices[v].m_afTexCoord[0];
                    const float t = block.m_pSource->m_aVertices[v].m_afTexCoord[1];
                    // The odd variant's entry already has its u values swapped, and reading it the
                    // other way round undoes that. Both variants map s = 0 to coords[2] and s = 1
                    // to coords[0]; with 0 and 0.5 there, s = 0.5 gives 0.25.
                    block.m_aTexCoords[2 * v] = i % 2 == 0 ? d[2] + (d[0] - d[2]) * s : d[0] + (d[2] - d[0]) * s;
                    // Bottom to top, as frond rectangles map: corners 1 and 0 share the top edge.
                    block.m_aTexCoords[2 * v + 1] = d[5] + (d[1] - d[5]) * t;
                }
            }
}

// Brings a level's cards and meshes up to date if needed and fills in its block. When a needed
// table, the wind or the level is missing, out is left untouched. A new azimuth, pitch or size
// increase alone does not cause a recompute: Invalidate has to be called first.
void CLeafGeometry::UpdateLod(SGeometry::SLeaf& out, int32_t lod, float azimuth, float pitch, float sizeIncrease)
{
    if (m_aLods.empty() || lod < 0 || lod >= LevelCount() || !m_ppCorners || m_aSizes.empty() ||
        m_aOrigins.empty() || !m_pWind || !m_pGroupAngles)
        return;
    SLodRecord& r = m_aLods[static_cast<size_t>(lod)];
    float* table = lod < static_cast<int32_t>(arbCountOf(m_ppCorners)) ? m_ppCorners[lod] : nullptr;
    // Method 0 skips the work and leaves the level marked as not computed, so a later change of
    // method still triggers it.
    if (!r.m_bComputed && m_pWind->m_anMethods[2] != 0 && table) {
        ComputeWindEffects(lod);
        const float s = Scale(lod, sizeIncrease);
        // Either the wind engine holds prepared leaf angles, looked up by cluster, or the matrices
        // are worked out from the group's angle.
        const bool angles = m_pWind->m_nNumLeafAngles > 0;
        for (int32_t i = 0; i < 2 * m_nMaps; ++i) {
            const int32_t map = i / 2;
            const float ox = i % 2 == 0 ? m_aOrigins[3 * static_cast<size_t>(map)]
                                        : 1.0f - m_aOrigins[3 * static_cast<size_t>(map)];
            const float oy = m_aOrigins[3 * static_cast<size_t>(map) + 1];
            const float w = m_aSizes[3 * static_cast<size_t>(map)] * s;
            const float h = m_aSizes[3 * static_cast<size_t>(map) + 1] * s;
            // The card lies in the plane x = 0 with the leaf's origin at zero. At 10 by 10 with
            // origin (0.5, 1), y runs from -5 to 5 and z from -10 to 0, so the card hangs from its
            // attachment point.
            const float corners[4][3] = {{0.0f, (1.0f - ox) * w, (1.0f - oy) * h},
                                         {0.0f, -ox * w, (1.0f - oy) * h},
                                         {0.0f, -ox * w, -oy * h},
                                         {0.0f, (1.0f - ox) * w, -oy * h}};
            const bool mesh = MeshOf(map) != nullptr;
            for (int32_t j = 0; j < m_nGroups; ++j) {
                const uint32_t c = static_cast<uint32_t>(i * m_nGroups + j);
                // The factor makes variants of one group turn differently: a group value of 100
                // gives 100 for variant 0 and 200 for variant 1.
                const float angle = static_cast<float>(i + 1) * m_pGroupAngles[j];
                float M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                if (angles)
                    m_pWind->ComputeLeafMatrixFromTable(azimuth, pitch, c, M);
                else
                    m_pWind->ComputeLeafMatrix(azimuth, pitch, c, angle, M);
                // Corners are four floats apart, hence 16 floats per cluster.
                float* out4 = table + 16 * static_cast<size_t>(c);
                for (int k = 0; k < 4; ++k)
                    arbRowTimes(corners[k], M, out4 + 4 * k);
                if (!mesh || c >= r.m_aMeshes.size())
                    continue;
                SMeshBlock& block = r.m_aMeshes[c];
                if (!block.m_pSource || block.m_pSource->m_aVertices.empty())
                    continue;
                // Meshes receive only the rocking matrix. Unlike the cards they do not depend on
                // azimuth or pitch, so they are not turned toward the view.
                float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                if (angles)
                    m_pWind->ComputeRockMatrixFromTable(c, R);
                else
                    m_pWind->ComputeRockMatrix(angle, R);
                const SGeometry::SLeafCluster& cluster = r.m_aClusterRecords[c];
                const float k = std::max(cluster.m_fWidth, cluster.m_fHeight);
                const ArbVector<SArbMeshVertex>& source = block.m_pSource->m_aVertices;
                // Vertices are turned from the unrotated source, so rotations do not pile up over
                // frames. Only positions take the factor k; normals and frame vectors get the
                // matrix alone.
                for (size_t v = 0; v < source.size(); ++v) {
                    const float scaled[3] = {k * source[v].m_afPosition[0], k * source[v].m_afPosition[1],
                                             k * source[v].m_afPosition[2]};
                    arbRowTimes(scaled, R, &block.m_aCoords[3 * v]);
                    arbRowTimes(source[v].m_afNormal, R, &block.m_aNormals[3 * v]);
                    arbRowTimes(source[v].m_afFrame1, R, &block.m_aBinormals[3 * v]);
                    arbRowTimes(source[v].m_afFrame2, R, &block.m_aTangents[3 * v]);
                }
            }
        }
        r.m_bComputed = true;
    }
    m_bStale = false;
    // The copy still points into this object's arrays and tables. It is good until the levels are
    // rebuilt or freed, and its contents change with the next recompute.
    out = r.m_sBlock;
    out.m_nLevel = lod;
}

// Moves each leaf's position by a blend of its two wind matrices, reading the rest positions and
// writing the published ones. It does nothing unless wind data is kept.
void CLeafGeometry::ComputeWindEffects(int32_t lod)
{
    if (!m_pWind || lod < 0 || lod >= LevelCount() || !m_bKeepWind)
        return;
    SLodRecord& r = m_aLods[static_cast<size_t>(lod)];
    // The rest stream is filled only if wind data was kept while the levels were built; turning
    // the flag on later leaves it empty.
    if (r.m_aRest.size() < 3 * static_cast<size_t>(r.m_nCount))
        return;
    for (size_t k = 0; k < static_cast<size_t>(r.m_nCount); ++k)
        arbWindBlend(&r.m_aRest[3 * k], arbKit().m_cWindMatrices.Get(r.m_aMatrices1[k]), r.m_aWeights1[k], arbKit().m_cWindMatrices.Get(r.m_aMatrices2[k]),
                     r.m_aWeights2[k], &r.m_aPositions[3 * k]);
}

// Points go through the full matrix, as row vectors with the translation in the fourth row. Sizes
// and mesh coordinates are relative to their leaf, so they take only the factor m[0] and no
// translation.
void CLeafGeometry::Transform(const float m[16])
{
    auto move = [m](ArbVector<float>& points) {
        for (size_t k = 0; k + 2 < points.size(); k += 3) {
            // The point is copied first because each new component needs the three old ones.
            const float p[3] = {points[k], points[k + 1], points[k + 2]};
            for (int c = 0; c < 3; ++c)
                points[k + c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        }
    };
    // The cards were measured when the levels were built: they grow with the sizes.
    for (SLodRecord& r : m_aLods) {
        move(r.m_aPositions);
        // Rest positions have to move too, or the next wind update would put the leaves back where
        // they were.
        move(r.m_aRest);
        for (SGeometry::SLeafCluster& cluster : r.m_aClusterRecords) {
            cluster.m_fWidth *= m[0];
            cluster.m_fHeight *= m[0];
        }
        for (SMeshBlock& block : r.m_aMeshes) {
            block.m_fUnscaled *= m[0];
            for (float& v : block.m_aCoords)
                v *= m[0];
        }
    }
    // UpdateLod measures its corners from these sizes, so they must grow with the records. Origins
    // are fractions of the size and stay as they are.
    for (float& size : m_aSizes)
        size *= m[0];
}

// Gives each leaf of level 0 a sphere about its position that holds its card or mesh however it is
// turned, and grows the box by those spheres.
void CLeafGeometry::ExpandExtents(arbRegion& box) const
{
    if (m_aLods.empty() || m_nMaps == 0)
        return;
    ArbVector<float> radii(static_cast<size_t>(m_nMaps), 0.0f);
    for (int32_t map = 0; map < m_nMaps; ++map) {
        const float w = m_aSizes[3 * static_cast<size_t>(map)], h = m_aSizes[3 * static_cast<size_t>(map) + 1];
        const float ox = m_aOrigins[3 * static_cast<size_t>(map)], oy = m_aOrigins[3 * static_cast<size_t>(map) + 1];
        float r = 0.0f;
        if (const SArbMeshInfo* mesh = MeshOf(map)) {
            for (const SArbMeshVertex& v : mesh->m_aVertices)
                r = std::max(r, arbApproxSqrt(v.m_afPosition[0] * v.m_afPosition[0] +
                                              v.m_afPosition[1] * v.m_afPosition[1] +
                                              v.m_afPosition[2] * v.m_afPosition[2]));
            // Mesh vertices are in units of the map's larger side, the factor that was also used
            // when the blocks were built.
            r *= std::max(w, h);
        } else {
            // The farthest corner sets the radius: 10 by 10 with origin (0.5, 1) has corners at
            // (5, -10), about 11.2 away. Mirroring the card does not change this distance, so one
            // radius serves both variants.
            const float corners[4][2] = {
                {-ox * w, -oy * h}, {(1.0f - ox) * w, -oy * h}, {(1.0f - ox) * w, (1.0f - oy) * h}, {-ox * w, (1.0f - oy) * h}};
            for (const auto& c : corners)
                r = std::max(r, arbApproxSqrt(c[0] * c[0] + c[1] * c[1]));
        }
        radii[static_cast<size_t>(map)] = std::max(r, 0.0f);
    }
    const SLodRecord& r = m_aLods[0];
    for (int32_t k = 0; k < r.m_nCount; ++k) {
        const float* p = &r.m_aPositions[3 * static_cast<size_t>(k)];
        // Variants 2m and 2m + 1 belong to map m, so halving finds the radius.
        const float radius = radii[static_cast<size_t>(r.m_aVariants[static_cast<size_t>(k)] / 2)];
        // Stepping by the radius both ways along each axis touches the six extremes of the sphere,
        // which is enough for an axis-aligned box.
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {-1.0f, 1.0f}) {
                float q[3] = {p[0], p[1], p[2]};
                q[axis] += sign * radius;
                box.Extend(q);
            }
    }
}

// Counts two triangles for a card and a third of the index count for a mesh, summed over the
// level's leaves; 100 cards give 200. An unknown level counts as 0, and a sum beyond 32 bits is
// held at the largest value.
int32_t CLeafGeometry::TriangleCount(int32_t lod) const
{
    if (lod < 0 || lod >= LevelCount())
        return 0;
    const SLodRecord& r = m_aLods[static_cast<size_t>(lod)];
    int64_t triangles = 0;
    for (int32_t k = 0; k < r.m_nCount; ++k) {
        const SGeometry::SLeafCluster& c = r.m_aClusterRecords[r.m_aClusters[static_cast<size_t>(k)]];
        triangles += c.m_pMesh ? c.m_pMesh->m_nNumIndices / 3 : 2;
    }
    return static_cast<int32_t>(std::min<int64_t>(triangles, INT32_MAX));
}

// Returns a copy of level 0's corners, as they stood at the last UpdateLod of that level, with
// count in floats. The buffer is reused, so the next call overwrites what an earlier caller still
// holds.
const float* CLeafGeometry::GetBillboardTable(int32_t& count)
{
    count = 0;
    if (!m_ppCorners || arbCountOf(m_ppCorners) < 1 || !m_ppCorners[0] || m_aBillboard.empty())
        return nullptr;
    // The shorter of the two lengths bounds the copy.
    const size_t n = std::min(m_aBillboard.size(), static_cast<size_t>(arbCountOf(m_ppCorners[0])));
    std::copy(m_ppCorners[0], m_ppCorners[0] + n, m_aBillboard.begin());
    count = static_cast<int32_t>(n);
    return m_aBillboard.data();
}

// Refreshes corner colors without rebuilding the levels. It writes in place, so the published
// color pointers remain valid, and it stops early if the engine now has fewer leaves or levels.
void CLeafGeometry::CopyColors(const CTreeEngine& engine)
{
    for (SLodRecord& r : m_aLods) {
        if (static_cast<size_t>(r.m_nLod) >= engine.m_aLeafLods.size())
            continue;
        const ArbVector<CBillboardLeaf>& leaves = engine.m_aLeafLods[static_cast<size_t>(r.m_nLod)];
        for (size_t k = 0; k < static_cast<size_t>(r.m_nCount) && k < leaves.size(); ++k)
            std::copy(leaves[k].m_anCornerColors, leaves[k].m_anCornerColors + 4, &r.m_aColors[4 * k]);
    }
}

// Only marks the levels; the work is done for each one when UpdateLod next asks for it.
void CLeafGeometry::Invalidate()
{
    m_bStale = true;
    for (SLodRecord& r : m_aLods)
        r.m_bComputed = false;
}

// Method 1 keeps the records, since its cards and positions are still recomputed here. Otherwise
// blocks handed out earlier lose the arrays they point to, and UpdateLod returns without writing.
void CLeafGeometry::FreeLodRecords()
{
    if (m_pWind && m_pWind->m_anMethods[2] == 1)
        return;
    // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
    ArbVector<SLodRecord>().swap(m_aLods);
    m_bFreed = true;
}
