// A computed tree type's geometry copied once into the shared tree vertex buffer, in the layouts
// the tree programs read on each GL path, and its billboard records.
#include "vegetation/atf_trees.h"

#include "core/dbg.h"
#include "render/oglmaterial.h"
#include "render/uniform.h"
#include "render/vertexbuffer.h"
#include "treekit/arbora_wind_model.h"

#include <GL/glew.h>

#include <cstddef>
#include <cstdio>

// Four builders, for branches, fronds, leaves and billboards, each ask the tree kit for one kind
// of geometry and turn it into data for drawing. The first three rotate the kit's vectors,
// interleave them into a legacy or a core vertex struct, add the result as a part of the shared
// vertex buffer, bind its attributes, add draw primitives per detail level and keep the part
// number in the tree. They end by setting up the tree's materials. Strides and offsets are passed
// as plain numbers, so these asserts must change together with the structs and the attribute
// calls. The billboard builder writes per-tree records and appends to an image table that its
// caller carries from tree to tree.
static_assert(sizeof(AtfBranchVertexLegacy) == 68 && offsetof(AtfBranchVertexLegacy, normal) == 12 &&
              offsetof(AtfBranchVertexLegacy, texcoord0) == 24 && offsetof(AtfBranchVertexLegacy, texcoord2) == 40 &&
              offsetof(AtfBranchVertexLegacy, tangent) == 56);
static_assert(sizeof(AtfBranchVertexCore) == 68 && offsetof(AtfBranchVertexCore, texcoord0) == 24 &&
              offsetof(AtfBranchVertexCore, texcoord2) == 32 && offsetof(AtfBranchVertexCore, tangent) == 48 &&
              offsetof(AtfBranchVertexCore, wind) == 60);
static_assert(sizeof(AtfFrondVertexLegacy) == 40 && offsetof(AtfFrondVertexLegacy, texcoord0) == 24);
static_assert(sizeof(AtfFrondVertexCore) == 32 && offsetof(AtfFrondVertexCore, texcoord0) == 24);
static_assert(sizeof(AtfLeafVertexLegacy) == 88 && offsetof(AtfLeafVertexLegacy, leafPosition) == 12 &&
              offsetof(AtfLeafVertexLegacy, texcoord) == 24 && offsetof(AtfLeafVertexLegacy, normal) == 40 &&
              offsetof(AtfLeafVertexLegacy, angles) == 56 && offsetof(AtfLeafVertexLegacy, tangent) == 72);
static_assert(sizeof(AtfLeafVertexCore) == 80 && offsetof(AtfLeafVertexCore, texcoord) == 24 &&
              offsetof(AtfLeafVertexCore, wind) == 32 && offsetof(AtfLeafVertexCore, normal) == 40 &&
              offsetof(AtfLeafVertexCore, angles) == 52 && offsetof(AtfLeafVertexCore, tangent) == 68);

namespace {

// Leaf levels of more leaves than this draw with 32-bit indices on the legacy path.
constexpr int kLeaves16 = 16384;
// The billboard programs' image table holds this many images.
constexpr int kMaxBillboardImages = 84;

// (-x, y, -z): the kit has +z up.
void Flip(const float* in, float* out)
{
    // A missing array becomes a zero vector. Callers test the base pointer before adding the
    // vertex offset, because null plus an offset would no longer be null here.
    if (!in) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    // Negating two axes is a half turn about y, not a mirror, so triangle winding and handedness
    // survive. (1, 2, 3) becomes (-1, 2, -3). Positions, normals and tangents must all go through
    // the same turn to stay consistent.
    out[0] = -in[0];
    out[1] = in[1];
    out[2] = -in[2];
}

// Reads vertex v from a tightly packed two-float layer; a layer the kit does not supply gives (0,
// 0).
void Pair(const float* layer, uint32_t v, float* out)
{
    out[0] = layer ? layer[2 * v] : 0.0f;
    out[1] = layer ? layer[2 * v + 1] : 0.0f;
}

// Packs a wind matrix index and its weight into one float: index 3 with weight 0.25 gives 3.25. A
// weight below 1 leaves the index readable as the whole part. Either array may be null and then
// adds 0.
float Wind(const uint8_t* matrices, const float* weights, size_t k)
{
    return (matrices ? static_cast<float>(matrices[k]) : 0.0f) + (weights ? weights[k] : 0.0f);
}

// The material-table entry of a kind ("Branch_%s" and the others), from the kit's material.
int MaterialEntry(const char* format, const CTree& tree, const float* kit)
{
    // A long base name is cut to fit 63 characters, so names that differ only after that point
    // would give the same material name.
    char name[64];
    std::snprintf(name, sizeof name, format, tree.m_baseName.c_str());
    // Sixteen of the values are four colours of four floats; the seventeenth stays 0. The kit
    // packs the same colours as three floats each, hence the two strides: for c = 1, k = 2, kit[5]
    // times m_shaderSupport[4] lands in colours[6]. Only the second colour is scaled. Without a
    // kit material the colours are black with alpha 1.
    float colours[17] = {};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 3; ++k)
            colours[4 * c + k] = kit ? kit[3 * c + k] * (c == 1 ? tree.m_shaderSupport[4] : 1.0f) : 0.0f;
        colours[4 * c + 3] = 1.0f;
    }
    // A negative index means no entry was created; the library default then stands in, so callers
    // need no failure branch.
    const int index = oglCreateMaterial(name, "ARBT", colours);
    return index >= 0 ? index : oglGetLibraryDefaultMaterial();
}

// Ties a material to its table entry and its program. A null material is skipped, so builders can
// pass tree->material() straight in.
void Program(oglMaterial* material, int entry, const char* program)
{
    if (!material)
        return;
    material->legacyMaterial = entry;
    material->setProgramName(program);
}

// Attaches the shared instance buffer as a buffer texture at index 5. It is looked up once, at
// build time, and nothing here tries again, so it has to exist before the builders run if the
// material is to get it.
void InstanceSlot(oglMaterial* material)
{
    oglTextureObject* buffer = atfInstanceBuffer();
    if (!material || !buffer)
        return;
    material->reserveTextureSlots(5);
    material->setTextureName(5, buffer->glTexture(), GL_TEXTURE_BUFFER);
}

// The byte count comes from the vertex type, so the vector must hold exactly the struct whose
// stride the following Attribute calls name. The path decides whether the part is bound as client
// arrays or as numbered attributes.
template <class Vertex>
int AddPart(const std::vector<Vertex>& vertices, bool legacy)
{
    return atfGetTreeVertexBuffer()->addPart(vertices.data(), vertices.size() * sizeof(Vertex), 1,
                                             legacy ? oglVertexBuffer::BIND_CLIENT_ARRAYS
                                                    : oglVertexBuffer::BIND_ATTRIBUTES);
}

void Attribute(int slot, int size, int stride, size_t offset, int part)
{
    atfGetTreeVertexBuffer()->setAttribute(slot, size, GL_FLOAT, stride, offset, part);
}

// One strip primitive per level made of exactly one strip; answers whether level 0 had one.
void AddStrips(const SGeometry::SIndexed& g, int part, bool legacy)
{
    oglVertexBuffer* buffer = atfGetTreeVertexBuffer();
    for (uint32_t level = 0; level < g.m_nNumLods; ++level) {
        // A level with no strip, or with several, is passed over and leaves no placeholder.
        // Primitives therefore line up with level numbers only if no earlier level was skipped.
        if (!g.m_pNumStrips || g.m_pNumStrips[level] != 1)
            continue;
        const int32_t length = g.m_pStripLengths[level][0];
        const int32_t* indices = g.m_pStrips[level][0];
        if (length <= 0 || !indices)
            continue;
        // The kit's signed indices are reinterpreted in place, which C++ allows between the signed
        // and unsigned forms of one integer type; non-negative values read the same.
        const uint32_t* wide = reinterpret_cast<const uint32_t*>(indices);
        if (legacy)
            buffer->addDrawRangeElements(GL_TRIANGLE_STRIP, length, wide, part);
        else
            buffer->addDrawElements32(GL_TRIANGLE_STRIP, length, wide, part);
    }
}

// Only level 0 is examined. The order of the tests matters: the strip counts are read only once
// there is a level and the array is known to exist.
bool HasGeometry(const SGeometry::SIndexed& g)
{
    return g.m_nNumVertices > 0 && g.m_nNumLods > 0 && g.m_pNumStrips && g.m_pNumStrips[0] > 0;
}

} // namespace

void atfBuildBranchGeometry(CTree* tree, bool legacy)
{
    SGeometry geometry;
    // The builders pass 1, 2, 4 and 8 here, and each reads only the member that its own request is
    // for.
    tree->GetGeometry(geometry, 1);
    const SGeometry::SIndexed& g = geometry.m_sBranches;
    tree->m_hasBranches = HasGeometry(g);
    if (!tree->m_hasBranches || !atfGetTreeVertexBuffer())
        return;
    int part;
    if (legacy) {
        std::vector<AtfBranchVertexLegacy> out(g.m_nNumVertices);
        for (uint32_t v = 0; v < g.m_nNumVertices; ++v) {
            AtfBranchVertexLegacy& o = out[v];
            Flip(g.m_pCoords + 3 * v, o.position);
            Flip(g.m_pNormals ? g.m_pNormals + 3 * v : nullptr, o.normal);
            Pair(g.m_pTexCoords[0], v, o.texcoord0);
            o.wind[0] = Wind(g.m_pWindMatrixIndices1, g.m_pWindWeights1, v);
            o.wind[1] = Wind(g.m_pWindMatrixIndices2, g.m_pWindWeights2, v);
            // Layer 2 is stored before layer 1. The two are bound below as one four-float
            // attribute, so layer 2 arrives in xy and layer 1 in zw; swapping them would swap the
            // programs' inputs.
            Pair(g.m_pTexCoords[2], v, o.texcoord2);
            Pair(g.m_pTexCoords[1], v, o.texcoord1);
            Flip(g.m_pTangents ? g.m_pTangents + 3 * v : nullptr, o.tangent);
        }
        part = AddPart(out, true);
        Attribute(oglVertexBuffer::SLOT_VERTEX, 3, 68, 0, part);
        Attribute(oglVertexBuffer::SLOT_NORMAL, 3, 68, 12, part);
        // Four floats from offset 24 take in both the first texture layer and the two wind values
        // that follow it at 32. The tangent travels as the third texture coordinate set.
        Attribute(oglVertexBuffer::SLOT_TEXCOORD0, 4, 68, 24, part);
        Attribute(oglVertexBuffer::SLOT_TEXCOORD0 + 1, 4, 68, 40, part);
        Attribute(oglVertexBuffer::SLOT_TEXCOORD0 + 2, 3, 68, 56, part);
    } else {
        std::vector<AtfBranchVertexCore> out(g.m_nNumVertices);
        for (uint32_t v = 0; v < g.m_nNumVertices; ++v) {
            AtfBranchVertexCore& o = out[v];
            Flip(g.m_pCoords + 3 * v, o.position);
            Flip(g.m_pNormals ? g.m_pNormals + 3 * v : nullptr, o.normal);
            Pair(g.m_pTexCoords[0], v, o.texcoord0);
            Pair(g.m_pTexCoords[2], v, o.texcoord2);
            Pair(g.m_pTexCoords[1], v, o.texcoord1);
            Flip(g.m_pTangents ? g.m_pTangents + 3 * v : nullptr, o.tangent);
            o.wind[0] = Wind(g.m_pWindMatrixIndices1, g.m_pWindWeights1, v);
            o.wind[1] = Wind(g.m_pWindMatrixIndices2, g.m_pWindWeights2, v);
        }
        part = AddPart(out, false);
        // These numbers are attribute locations, not an order in the struct: the wind pair at
        // offset 60 goes to location 4 and the tangent at 48 to location 6. Unlike the legacy
        // layout, wind has an attribute of its own instead of sharing the first texture
        // coordinate.
        Attribute(0, 3, 68, 0, part);
        Attribute(1, 3, 68, 12, part);
        Attribute(2, 2, 68, 24, part);
        Attribute(3, 4, 68, 32, part);
        Attribute(6, 3, 68, 48, part);
        Attribute(4, 2, 68, 60, part);
    }
    tree->m_branchPart = part;
    AddStrips(g, part, legacy);
    const int entry = MaterialEntry("Branch_%s", *tree, tree->GetBranchMaterial());
    // Both legacy branch materials share one table entry and differ in program. On the core path
    // only BRANCH is set up, and it also receives the instance buffer.
    Program(tree->material(CTree::BRANCH), entry, "BranchShaderNormal");
    if (legacy)
        Program(tree->material(CTree::BRANCH_PLAIN), entry, "BranchShader");
    else
        InstanceSlot(tree->material(CTree::BRANCH));
}

void atfBuildFrondGeometry(CTree* tree, bool legacy)
{
    SGeometry geometry;
    tree->GetGeometry(geometry, 2);
    const SGeometry::SIndexed& g = geometry.m_sFronds;
    tree->m_hasFronds = HasGeometry(g);
    if (!tree->m_hasFronds || !atfGetTreeVertexBuffer())
        return;
    int part;
    if (legacy) {
        // Same scheme as the branches with one texture layer and no tangent: 12 + 12 + 8 + 8 = 40
        // bytes, wind in zw of the texture coordinate.
        std::vector<AtfFrondVertexLegacy> out(g.m_nNumVertices);
        for (uint32_t v = 0; v < g.m_nNumVertices; ++v) {
            AtfFrondVertexLegacy& o = out[v];
            Flip(g.m_pCoords + 3 * v, o.position);
            Flip(g.m_pNormals ? g.m_pNormals + 3 * v : nullptr, o.normal);
            Pair(g.m_pTexCoords[0], v, o.texcoord0);
            o.wind[0] = Wind(g.m_pWindMatrixIndices1, g.m_pWindWeights1, v);
            o.wind[1] = Wind(g.m_pWindMatrixIndices2, g.m_pWindWeights2, v);
        }
        part = AddPart(out, true);
        Attribute(oglVertexBuffer::SLOT_VERTEX, 3, 40, 0, part);
        Attribute(oglVertexBuffer::SLOT_NORMAL, 3, 40, 12, part);
        Attribute(oglVertexBuffer::SLOT_TEXCOORD0, 4, 40, 24, part);
    } else {
        // The core frond vertex has no wind fields, so it ends after the texture coordinate at 32
        // bytes.
        std::vector<AtfFrondVertexCore> out(g.m_nNumVertices);
        for (uint32_t v = 0; v < g.m_nNumVertices; ++v) {
            AtfFrondVertexCore& o = out[v];
            Flip(g.m_pCoords + 3 * v, o.position);
            Flip(g.m_pNormals ? g.m_pNormals + 3 * v : nullptr, o.normal);
            Pair(g.m_pTexCoords[0], v, o.texcoord0);
        }
        part = AddPart(out, false);
        Attribute(0, 3, 32, 0, part);
        Attribute(1, 3, 32, 12, part);
        Attribute(2, 2, 32, 24, part);
    }
    tree->m_frondPart = part;
    AddStrips(g, part, legacy);
    const int entry = MaterialEntry("Frond_%s", *tree, tree->GetFrondMaterial());
    Program(tree->material(CTree::FROND), entry, "FrondShader");
    if (!legacy)
        InstanceSlot(tree->material(CTree::FROND));
}

void atfBuildLeafGeometry(CTree* tree, bool legacy)
{
    // Cleared first and raised only when a leaf card is really written, so a tree whose clusters
    // all lack texture coordinates ends up without leaves.
    tree->m_hasLeaves = false;
    if (tree->GetNumLeafLodLevels() < 1 || !atfGetTreeVertexBuffer())
        return;
    SGeometry geometry;
    tree->GetGeometry(geometry, 4);
    const int angles = tree->m_wind ? tree->m_wind->GetNumLeafAngles() : 0;
    // The corners run round the edge of the card. The quads and the 0-1-2, 0-2-3 triangles both
    // depend on that order, and the kit's per-corner texture coordinates, normals and tangents are
    // matched to it by number.
    static const float kCorner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    oglVertexBuffer* buffer = atfGetTreeVertexBuffer();
    // m_leafParts is indexed by level, so levels past kLeafParts are reported and dropped.
    const int levels = std::min(geometry.m_nNumLeafLods, CTree::kLeafParts);
    if (geometry.m_nNumLeafLods > CTree::kLeafParts)
        dbgMessage(1, 1, "Tree %s has %d leaf levels: the first %d are built", tree->m_baseName.c_str(),
                   geometry.m_nNumLeafLods, CTree::kLeafParts);
    for (int level = 0; level < levels; ++level) {
        const SGeometry::SLeaf& leaves = geometry.m_pLeaves[level];
        if (leaves.m_nLeafCount < 1 || !leaves.m_pClusters || !leaves.m_pCoords)
            continue;
        std::vector<AtfLeafVertexLegacy> legacyOut;
        std::vector<AtfLeafVertexCore> coreOut;
        int counter = 0, written = 0;
        // The counter advances in the loop header, so a leaf skipped for lack of texture
        // coordinates still uses up its turn in the angle cycle, while written counts finished
        // cards only.
        for (int32_t k = 0; k < leaves.m_nLeafCount; ++k, ++counter) {
            const SGeometry::SLeafCluster& c = leaves.m_pClusters[leaves.m_pClusterIndices[k]];
            if (!c.m_pTexCoords)
                continue;
            tree->m_hasLeaves = true;
            ++written;
            const size_t n = static_cast<size_t>(k);
            const float wind1 = Wind(leaves.m_pWindMatrixIndices1, leaves.m_pWindWeights1, n);
            const float wind2 = Wind(leaves.m_pWindMatrixIndices2, leaves.m_pWindWeights2, n);
            const float dimming = leaves.m_pBrightness ? leaves.m_pBrightness[n] : 1.0f;
            // Leaves take the wind's angles in turn: with 3 angles, leaves 0 to 4 get 0, 1, 2, 0,
            // 1. Without a wind model the index is 0, which also avoids a modulo by zero.
            const float index = angles > 0 ? static_cast<float>(counter % angles) : 0.0f;
            for (int corner = 0; corner < 4; ++corner) {
                // The card lies in the plane x = 0, shifted by its origin. With origin (0.5, 1),
                // width 2 and height 3, y runs from -1 to 1 and z from 0 to 3 before Flip negates
                // z.
                float offset[3] = {0.0f, (c.m_fOriginX - 0.5f + kCorner[corner][0]) * c.m_fWidth,
                                   (c.m_fOriginY - 0.5f + kCorner[corner][1]) * c.m_fHeight};
                float cornerOut[3], position[3], normal[3], tangent[3];
                Flip(offset, cornerOut);
                // All four corners repeat the leaf's one position, and the corner offset is kept
                // apart from it. Normals and tangents are per corner, 12 floats a leaf: leaf 2,
                // corner 1 starts at float 27.
                Flip(leaves.m_pCoords + 3 * n, position);
                Flip(leaves.m_pNormals ? leaves.m_pNormals + 12 * n + 3 * corner : nullptr, normal);
                Flip(leaves.m_pTangents ? leaves.m_pTangents + 12 * n + 3 * corner : nullptr, tangent);
                const float u = c.m_pTexCoords[2 * corner], v = c.m_pTexCoords[2 * corner + 1];
                // Degrees to radians: 90 becomes about 1.5708.
                const float a1 = c.m_fJitterAngle1 * 0.017453f, a2 = c.m_fJitterAngle2 * 0.017453f;
                if (legacy) {
                    AtfLeafVertexLegacy o = {};
                    std::copy(cornerOut, cornerOut + 3, o.corner);
                    std::copy(position, position + 3, o.leafPosition);
                    o.texcoord[0] = u, o.texcoord[1] = v, o.wind[0] = wind1, o.wind[1] = wind2;
                    std::copy(normal, normal + 3, o.normal);
                    o.wind1 = wind1;
                    o.angles[0] = a1, o.angles[1] = a2, o.angleIndex = index, o.dimming = dimming;
                    // Without tangents, the zeroed struct leaves both the tangent and wind2 at 0;
                    // the wind pair beside the texture coordinate is filled either way.
                    if (leaves.m_pTangents) {
                        std::copy(tangent, tangent + 3, o.tangent);
                        o.wind2 = wind2;
                    }
                    legacyOut.push_back(o);
                } else {
                    AtfLeafVertexCore o = {};
                    std::copy(cornerOut, cornerOut + 3, o.corner);
                    std::copy(position, position + 3, o.leafPosition);
                    o.texcoord[0] = u, o.texcoord[1] = v, o.wind[0] = wind1, o.wind[1] = wind2;
                    std::copy(normal, normal + 3, o.normal);
                    o.angles[0] = a1, o.angles[1] = a2, o.angleIndex = index, o.dimming = dimming;
                    std::copy(tangent, tangent + 3, o.tangent);
                    coreOut.push_back(o);
                }
            }
        }
        // A level without cards gets no part, and its m_leafParts entry is left as it was.
        if (written == 0)
            continue;
        int part;
        if (legacy) {
            part = AddPart(legacyOut, true);
            Attribute(oglVertexBuffer::SLOT_VERTEX, 3, 88, 0, part);
            Attribute(oglVertexBuffer::SLOT_NORMAL, 3, 88, 12, part);
            // The last 64 bytes form four sets of four floats, at 24, 40, 56 and 72. The normal
            // shares its set with wind1 and the tangent with wind2. The normal slot above carries
            // the leaf position instead.
            for (int unit = 0; unit < 4; ++unit)
                Attribute(oglVertexBuffer::SLOT_TEXCOORD0 + unit, 4, 88, 24 + 16 * static_cast<size_t>(unit), part);
            // Six indices a card; past 16,384 cards the 16-bit range ends.
            if (written > kLeaves16) {
                std::vector<uint32_t> indices;
                for (uint32_t q = 0; q < static_cast<uint32_t>(written); ++q)
                    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
                        indices.push_back(4 * q + i);
                buffer->addDrawElements32(GL_TRIANGLES, static_cast<int>(indices.size()), indices.data(), part);
            } else {
                // With 16,384 cards the last index is 4 * 16383 + 3 = 65535, the largest a
                // uint16_t holds. Cards are numbered as written, so skipped leaves leave no gaps;
                // card 2 uses 8, 9, 10, 8, 10, 11.
                std::vector<uint16_t> indices;
                for (uint32_t q = 0; q < static_cast<uint32_t>(written); ++q)
                    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
                        indices.push_back(static_cast<uint16_t>(4 * q + i));
                buffer->addDrawElements16(GL_TRIANGLES, static_cast<int>(indices.size()), indices.data(), part);
            }
        } else {
            part = AddPart(coreOut, false);
            Attribute(0, 3, 80, 0, part);
            Attribute(1, 3, 80, 12, part);
            Attribute(2, 2, 80, 24, part);
            Attribute(3, 3, 80, 40, part);
            Attribute(4, 4, 80, 52, part);
            Attribute(6, 3, 80, 68, part);
            buffer->addDrawArrays(GL_QUADS, 0, 4 * written, part);
        }
        tree->m_leafParts[level] = part;
    }
    if (!tree->m_hasLeaves)
        return;
    const int entry = MaterialEntry("Leaf_%s", *tree, tree->GetLeafMaterial());
    Program(tree->material(CTree::LEAF), entry, "LeafShaderNormal");
    if (legacy)
        Program(tree->material(CTree::LEAF_PLAIN), entry, "LeafShader");
    else
        InstanceSlot(tree->material(CTree::LEAF));
}

void atfBuildBillboards(CTree* tree, int& imageCount, std::vector<float>& table)
{
    // The tree is left at this level on return; nothing here restores an earlier one.
    tree->SetLodLevel(0.0f);
    SGeometry geometry;
    tree->GetGeometry(geometry, 8);
    tree->GetBillboardGeometry(geometry);
    const SGeometry::SBillboard& b = geometry.m_sBillboard;
    // A missing table or a negative count is treated as no images. The records and materials below
    // are still set, and the shared table does not grow.
    const int images = b.m_pTexCoordTable ? std::max(b.m_nNumImages, 0) : 0;
    // Tested before anything is written: 80 images plus 4 fit, 80 plus 5 do not. A refused tree
    // leaves imageCount and the table untouched, so a later call with fewer images can still fit.
    if (imageCount + images > kMaxBillboardImages) {
        dbgMessage(1, 1, "Tree %s: %d billboard images after %d pass the %d the billboard programs hold: no billboards",
                   tree->m_baseName.c_str(), images, imageCount, kMaxBillboardImages);
        return;
    }
    const float* sv = tree->m_shaderSupport;
    for (int k = 0; k < 4; ++k) {
        // The four records differ only in k. Elements 8 and 9 give the tree's first row in the
        // image table and its row count, so imageCount must still hold its value from before this
        // tree: with 10 images present and 8 new ones they are 10 and 8.
        const float record[14] = {0.0f, 0.0f, 0.0f, static_cast<float>(k), b.m_fWidth, -b.m_fHeight, 0.0f, 0.0f,
                                  static_cast<float>(imageCount), static_cast<float>(images), b.m_fAlphaOffset,
                                  sv[0] * sv[6], sv[0] * sv[5], sv[7]};
        std::copy(record, record + 14, tree->m_billboardRecords[k]);
    }
    const SGeometry::SHorizontalBillboard& h = geometry.m_sHorizontalBillboard;
    if (h.m_pCoords) {
        tree->m_hasHorizontalBillboard = true;
        for (int k = 0; k < 4; ++k) {
            float* r = tree->m_horizontalRecords[k];
            // Element 3 and those from 9 on stay zero. Element 8 takes half of sv[7], where the
            // upright records take all of it.
            std::fill(r, r + 15, 0.0f);
            Flip(h.m_pCoords + 3 * k, r);
            r[4] = h.m_afTexCoords[2 * k];
            r[5] = h.m_afTexCoords[2 * k + 1];
            r[6] = sv[0] * sv[6];
            r[7] = sv[0] * sv[5];
            r[8] = sv[7] * 0.5f;
        }
    }
    for (int i = 0; i < images; ++i) {
        // Each image has four coordinate pairs, but only the first pair and its difference from
        // the third are kept. (0.5, 1) and (0.25, 0.75) become (0.5, 1, 0.25, 0.25), and
        // subtracting the difference gives the third pair back.
        const float* c = b.m_pTexCoordTable + 8 * i;
        table.insert(table.end(), {c[0], c[1], c[0] - c[4], c[1] - c[5]});
    }
    // Moves on by exactly the rows just appended, keeping the count in step with the table for the
    // next tree's first row.
    imageCount += images;
    tree->m_billboardImages = images;
    // Billboards share the library default entry instead of creating one. With no path flag to
    // choose by, both the normal and the plain variants are set, whether or not the tree has a
    // horizontal billboard.
    const int entry = oglGetLibraryDefaultMaterial();
    Program(tree->material(CTree::BILLBOARD), entry, "BillboardShaderNormal");
    Program(tree->material(CTree::HORIZONTAL), entry, "HorizShaderNormal");
    Program(tree->material(CTree::BILLBOARD_PLAIN), entry, "BillboardShader");
    Program(tree->material(CTree::HORIZONTAL_PLAIN), entry, "HorizShader");
}
