// treedump: prints an ATF tree file loaded through the tree kit as canonical JSON.
//   treedump FILE                   the loaded values, or the kit's error text
//   treedump --check MANIFEST-DIR   every file of the writer's manifest: loads or fails as it says,
//                                   shows the values it names, and saves back to its own bytes
//                                   (or those of the file it names) when it says so, under the
//                                   texture flip it names, and computes the models it names
//   treedump --computed FILE        the computed counts: branch and frond vertices, strips and
//                                   indices per LOD, leaves and leaf triangles per leaf level
//   treedump --obj FILE             the computed tree as Wavefront OBJ: one group of triangles per
//                                   branch LOD and frond LOD, one of leaf cards or meshes per leaf
//                                   level
#include "treekit/arb_engine.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_sections.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The result starts as an empty array, not a null value, so n = 0 prints [] and compares equal to
// an empty array in a manifest. Each float is stored as a double without rounding to a short
// decimal: 0.1f becomes 0.10000000149011612, and a manifest that says 0.1 does not match it.
json Vec(const float* v, int n)
{
    json out = json::array();
    for (int i = 0; i < n; ++i)
        out.push_back(v[i]);
    return out;
}

// Points, tangents and lengths are parallel arrays sharing m_nNumPoints. One control point becomes
// a row of five numbers: x, y, tangent x, tangent y, length. A spline without points still gives
// its min, max and variance, with an empty points array.
json Curve(const arbBezierSpline& c)
{
    json points = json::array();
    for (int i = 0; i < c.m_nNumPoints; ++i)
        points.push_back({c.Points()[i].x, c.Points()[i].y, c.Tangents()[i].x, c.Tangents()[i].y, c.Lengths()[i]});
    return {{"min", c.m_fMin}, {"max", c.m_fMax}, {"variance", c.m_fVariance}, {"points", points}};
}

// Used for ordinary branch levels and for the root support record alike, so a change here shows in
// both places of the output. Texture values come from layer 0 only; Layers prints the complete
// set.
json General(const SArbBranchInfo& b)
{
    // Starts as null and turns into an object at the first string key. The loop fills "6000" to
    // "6007" from the curve array; "6017" is stored in a separate member and has to be added by
    // hand.
    json curves;
    for (int i = 0; i < 8; ++i)
        curves[std::to_string(6000 + i)] = Curve(b.m_cCurves[i]);
    curves["6017"] = Curve(b.m_cGravityDirection);
    const SArbTexControls& t = b.m_aTexControls[0];
    return {{"curves", curves},           {"sides", b.m_nSides},       {"segments", b.m_nSegments},
            {"first_child", b.m_fFirstChildPosition}, {"last_child", b.m_fLastChildPosition},
            {"child_frequency", b.m_fChildFrequency}, {"u_scale", t.m_fUScale}, {"v_scale", t.m_fVScale},
            {"u_absolute", t.m_bUAbsolute}, {"v_absolute", t.m_bVAbsolute}};
}

// Keys are the numbers as strings, and their order here does not matter: nlohmann::json keeps
// object keys sorted, so "15002" prints before "15003" although it is listed after it. The first
// two values belong to texture layer 0, the others to the branch record itself.
json Supplemental(const SArbBranchInfo& b)
{
    const SArbTexControls& t = b.m_aTexControls[0];
    return {{"15003", t.m_fTwist}, {"15002", t.m_bRandomOffset}, {"16002", b.m_fSegmentExponent},
            {"16003", b.m_nFlareCount}, {"16004", b.m_fFlareBalance}, {"16005", b.m_fFlareWidth},
            {"16006", b.m_fFlareWidthVariance}, {"16007", b.m_fFlareRadialExponent},
            {"16008", b.m_fFlareStrength}, {"16009", b.m_fFlareStrengthVariance}, {"16010", b.m_fFlareLength},
            {"16011", b.m_fFlareLengthVariance}, {"16012", b.m_fFlareLengthExponent}, {"26004", b.m_fRoughness},
            {"26015", b.m_fRoughnessWave}, {"26016", b.m_fRoughnessFrequency}, {"26017", b.m_fRandomRoughness},
            {"26005", b.m_fSegmentReduction}, {"26006", b.m_fSideReduction}, {"26007", b.m_fPruneThreshold},
            {"26008", b.m_nPruneDepth}, {"26009", b.m_bAttachAtNodes}, {"26010", b.m_fNodeProbability},
            {"26011", b.m_fNodeMinAngle}, {"26012", b.m_nNodeMaxChildren}, {"26013", Curve(b.m_cSideProfile)},
            {"26014", Curve(b.m_cNormalSmoothing)}, {"26018", Curve(b.m_cRoughnessProfile)},
            {"26019", Curve(b.m_cChildDensity)}, {"26020", Curve(b.m_cSmoothingStart)},
            {"26022", Curve(b.m_cTwist)}, {"26021", b.m_fTwistScale}, {"26023", b.m_bNoAlternatingTwist}};
}

json Layer(const SArbTexControls& c)
{
    return {{"u_scale", c.m_fUScale},         {"v_scale", c.m_fVScale},        {"u_absolute", c.m_bUAbsolute},
            {"v_absolute", c.m_bVAbsolute},   {"random_offset", c.m_bRandomOffset}, {"twist", c.m_fTwist},
            {"v_offset", c.m_fVOffset},       {"u_offset", c.m_fUOffset},      {"u_window", c.m_bUWindow},
            {"v_window", c.m_bVWindow},       {"u_start", c.m_afURange[0]},    {"u_end", c.m_afURange[1]},
            {"v_start", c.m_afVRange[0]},     {"v_end", c.m_afVRange[1]},      {"copy", c.m_bCopyFirstLayer}};
}

// Layer 0 is included, so its scales and absolute flags appear here and again in General, and its
// twist and random offset again in Supplemental. The position in the array is the layer number,
// which a manifest path such as /branch_levels/0/layers/1 relies on.
json Layers(const SArbBranchInfo& b)
{
    json out = json::array();
    for (const SArbTexControls& c : b.m_aTexControls)
        out.push_back(Layer(c));
    return out;
}

// Groups of 8 floats.
json Sets(const float* values, int32_t count)
{
    json out = json::array();
    // The pointer is tested together with the count, so a null array gives [] whatever count comes
    // with it. Set i starts at float 8 * i: set 2 covers floats 16 to 23.
    for (int32_t i = 0; values && i < count; ++i)
        out.push_back(Vec(values + 8 * i, 8));
    return out;
}

json Collection(const SMapCollection& c)
{
    json out = json::array();
    for (const ArbString& name : c.m_astrMaps)
        out.push_back(std::string(name.c_str()));
    return out;
}

json Collections(const ArbVector<SMapCollection>& sets)
{
    json out = json::array();
    for (const SMapCollection& c : sets)
        out.push_back(Collection(c));
    return out;
}

// The tree object's own supplemental values.
void DumpSections(const CArboraRT& tree, json& out)
{
    // The engine pointer is followed without a test, so this needs a tree whose loading succeeded;
    // Dump has the same condition, and its callers check the load result first.
    const CTreeEngine& e = *tree.GetTreeEngine();
    out["lod"] = {{"mode", tree.GetLodMode()},
                  {"transition", tree.GetTransition()},
                  {"fade_exponent", tree.GetFadeExponent()},
                  {"leaf_size_increase", tree.GetLeafSizeIncrease()},
                  {"engine",
                   {{"9007", e.m_nBranchLodLevels}, {"9008", e.m_fBranchLodLowest}, {"9010", e.m_fLeafDropThreshold},
                    {"9011", e.m_cLeafInfo.m_nLodLevels}, {"9012", e.m_fBranchLodHighest},
                    {"9013", e.m_fBranchWeightJitter}, {"9014", e.m_fBranchKeepTolerance}}}};
    out["wind_level"] = e.m_nWindLevel;
    // The key is written only when the tree has the record, as with "shadow" and "user_data"
    // below. A manifest that names one of them for a tree without it gets a "missing" line from
    // Compare, not a comparison with null.
    if (const SEmbeddedTexCoords* t = tree.GetEmbeddedTexCoords())
        out["tex_coords"] = {{"leaf", Sets(t->m_pLeafTexCoords, t->m_nNumLeafMaps)},
                             {"billboards", Sets(t->m_pBillboardTexCoords, t->m_nNumBillboards)},
                             {"fronds", Sets(t->m_pFrondTexCoords, t->m_nNumFrondMaps)},
                             {"composite", std::string(t->m_strCompositeName.c_str())},
                             {"shadow", Vec(t->m_afShadowTexCoords, 8)}};
    out["horizontal_billboard"] = tree.HasHorizontalBillboard();
    out["second_billboard"] = tree.HasSecondBillboard();
    json objects = json::array();
    // The count is signed and the lookup takes an unsigned index, hence the cast. The call hands
    // its results back through the four arguments after the index, and Vec copies the arrays at
    // once, so the buffers can be local to one pass.
    for (int32_t i = 0; i < tree.GetCollisionObjectCount(); ++i) {
        int32_t kind = -1;
        float position[3], dimensions[3], angles[3];
        tree.GetCollisionObject(static_cast<uint32_t>(i), kind, position, dimensions, angles);
        objects.push_back({{"kind", kind}, {"position", Vec(position, 3)}, {"dimensions", Vec(dimensions, 3)},
                           {"angles", Vec(angles, 3)}});
    }
    out["collision"] = objects;
    if (const CProjectedShadow* s = tree.GetProjectedShadow())
        out["shadow"] = {{"axes", {Vec(s->m_afAxes[0], 3), Vec(s->m_afAxes[1], 3), Vec(s->m_afAxes[2], 3)}},
                         {"texture", std::string(s->m_strTexture.c_str())}};
    // Text is added only for a non-null pointer, because building a JSON string from a null char
    // pointer is not allowed.
    if (const char* user = tree.GetUserData())
        out["user_data"] = user;
    float attributes[8];
    tree.GetLightingAttributes(attributes);
    out["lighting_attributes"] = Vec(attributes, 8);
    const CLightingEngine& l = *tree.GetLightingEngine();
    out["lighting"] = {{"branch_method", l.m_nBranchMethod},       {"branch_material", Vec(l.m_cBranchMaterial.m_af, 13)},
                       {"leaf_method", l.m_nLeafMethod},           {"leaf_material", Vec(l.m_cLeafMaterial.m_af, 13)},
                       {"leaf_adjustment", l.m_fLeafAdjustment},   {"static_style", l.m_nStaticStyle},
                       {"frond_method", l.m_nFrondMethod},         {"frond_material", Vec(l.m_cFrondMaterial.m_af, 13)}};
    out["floor"] = {{"enabled", e.m_bFloorEnabled},     {"height", e.m_fFloorHeight},
                    {"level", e.m_nFloorLevel},         {"exponent", e.m_fFloorExponent},
                    {"resistance", e.m_fFloorResistance}};
    out["leaf_normals"] = {{"switch", e.m_cLeafInfo.m_bLeafNormals},
                           {"angle", e.m_cLeafInfo.m_fLeafNormalAngle},
                           {"depth", e.m_cLeafInfo.m_nDarkeningDepth}};
    out["geometry_start_level"] = e.m_nGeometryStartLevel;
    out["initial_rotation"] = e.m_fInitialRotation;
    out["leaf_placement"] = {e.m_cLeafInfo.m_fSupplementalPlacement, e.m_cLeafInfo.m_nSupplementalPlacement};
    const CMapBank& bank = *tree.GetMapBankRecord();
    // Leaf and frond sets are arrays of arrays, one inner array of names per collection, while
    // branch, composite and billboard are single arrays. An empty collection stays in place as [],
    // so set numbers do not shift.
    out["map_bank"] = {{"branch", Collection(bank.m_cBranchMaps)},
                       {"leaf_sets", Collections(bank.m_aLeafMaps)},
                       {"frond_sets", Collections(bank.m_aFrondMaps)},
                       {"composite", Collection(bank.m_cCompositeMaps)},
                       {"billboard", Collection(bank.m_cBillboardMaps)},
                       {"self_shadow", std::string(bank.m_strSelfShadowMap.c_str())}};
    json meshes = json::array();
    // A mesh's place in this array is its place in m_aMeshes, so the order must be kept for
    // anything that refers to a mesh by number. Vertices keep their order too, because the index
    // list that follows counts on it.
    for (const SArbMeshInfo* m : e.m_aMeshes) {
        json vertices = json::array();
        for (const SArbMeshVertex& v : m->m_aVertices)
            vertices.push_back({{"position", Vec(v.m_afPosition, 3)}, {"normal", Vec(v.m_afNormal, 3)},
                                {"frame1", Vec(v.m_afFrame1, 3)}, {"frame2", Vec(v.m_afFrame2, 3)},
                                {"uv", Vec(v.m_afTexCoord, 2)}});
        json indices = json::array();
        for (int32_t index : m->m_aIndices)
            indices.push_back(index);
        meshes.push_back({{"name", std::string(m->m_strName.c_str())}, {"vertices", vertices}, {"indices", indices}});
    }
    out["meshes"] = meshes;
    out["geometry_options"] = {{"branch_value", tree.GetGeometryBranchValue()},
                               {"frond_value", tree.GetGeometryFrondValue()},
                               {"frond_flag", tree.GetGeometryFrondFlag()},
                               {"alpha_offset", tree.GetBillboardAlphaOffset()}};
    // The engine pointer is tested first, so a tree without a frond engine reports false here
    // instead of leaving the key out.
    out["frond_fade_lod_transitions"] = tree.GetFrondEngine() && tree.GetFrondEngine()->m_bFadeLodTransitions;
}

// Reads the tree as loaded: neither caller computes it before this, and nothing here changes it.
// The top-level keys written here and in DumpSections share one object, so a new key must be
// unused in both, or the later assignment replaces the earlier value.
json Dump(const CArboraRT& tree)
{
    const CTreeEngine& e = *tree.GetTreeEngine();
    json levels = json::array();
    for (const SArbBranchInfo* b : e.m_aBranchLevels) {
        json level = General(*b);
        level["supplemental"] = Supplemental(*b);
        level["layers"] = Layers(*b);
        // Added per level outside General and Supplemental, so the root support entry, which uses
        // those two as well, does not carry it.
        level["light_seam"] = Vec(b->m_afLightSeamReduction, 2);
        levels.push_back(level);
    }
    const SArbLeafInfo& l = e.m_cLeafInfo;
    json maps = json::array();
    for (const SArbLeafMap& m : l.m_aMaps)
        maps.push_back({{"alternate", m.m_bAlternate}, {"color", Vec(m.m_afColor, 3)},
                        {"color_variance", m.m_fColorVariance}, {"texture", std::string(m.m_strTexture.c_str())},
                        {"origin", Vec(m.m_afOrigin, 3)}, {"relative_size", Vec(m.m_afRelativeSize, 3)},
                        {"size", Vec(m.m_afSize, 3)}, {"uses_mesh", m.m_bUsesMesh}, {"mesh_index", m.m_nMeshIndex},
                        {"placement", Vec(m.m_afPlacement, 2)}});
    json out = {
        {"branch_texture", std::string(e.m_strBranchTexture.c_str())},
        {"far_lod", e.m_fFarLod},
        {"near_lod", e.m_fNearLod},
        {"seed", e.m_nSeed},
        {"size", e.m_fSize},
        {"size_variance", e.m_fSizeVariance},
        {"branch_levels", levels},
        {"leaf",
         {{"alternate_threshold", l.m_fAlternateThreshold}, {"ancestor_depth", l.m_nAncestorDepth},
          {"alternate_probability", l.m_fAlternateProbability}, {"darkening", l.m_bDarkening},
          {"darkening_strength", l.m_fDarkeningStrength}, {"spacing_tolerance", l.m_fSpacingTolerance},
          {"placement_test", l.m_nPlacementTest}, {"maps", maps}}},
        {"wind",
         {{"parameters", Vec(e.m_cWind.m_afParameters, 3)}, {"range", Vec(e.m_cWind.m_afRange, 3)},
          {"strength", e.m_cWind.m_fStrength}}},
        {"flare_seed", e.m_nFlareSeed},
        {"fade_hold", tree.GetFadeHold()},
        {"rock_table_scale", tree.GetWindEngine()->m_fRockTableScale},
        {"flutter_table_scale", tree.GetWindEngine()->m_fFlutterTableScale},
        {"secondary_weight_decay", e.m_bSecondaryWeightDecay},
    };
    // One inner array per leaf level, and a level without leaves stays as []. Only the first of a
    // leaf's corner colors is printed. The weight is a float that is turned back into a byte by
    // rounding: 0.5 * 255 + 0.5 = 128, printed as 128, where plain truncation of 127.5 would give
    // 127.
    json lods = json::array();
    for (const ArbVector<CBillboardLeaf>& level : e.m_aLeafLods) {
        json leaves = json::array();
        for (const CBillboardLeaf& leaf : level)
            leaves.push_back({{"position", Vec(leaf.m_afPosition, 3)}, {"slot", leaf.m_nTextureSlot},
                              {"brightness", leaf.m_nBrightness}, {"rocking_group", leaf.m_nRockingGroup},
                              {"color", leaf.m_anCornerColors[0]}, {"wind_group", leaf.m_nWindGroup1},
                              {"weight_byte", static_cast<int>(leaf.m_fWindWeight1 * 255.0f + 0.5f)}});
        lods.push_back(leaves);
    }
    out["leaf_lods"] = lods;
    // This is the stored level count, the same field as "9011" under lod/engine. It is read
    // separately from the length of leaf_lods, so a manifest can check the two independently.
    out["leaf_lod_count"] = l.m_nLodLevels;
    // The key exists only for trees with root support. The record is passed to the same helpers as
    // a branch level, which gives it the same layout under "general", "supplemental" and "layers".
    if (const SRootSupportInfo* r = e.m_pRootSupport)
        out["root_support"] = {{"root_level", r->m_nRootLevel}, {"position_min", r->m_fRootPositionMin},
                               {"position_max", r->m_fRootPositionMax}, {"frequency", r->m_fRootFrequency},
                               {"general", General(*r)}, {"supplemental", Supplemental(*r)},
                               {"layers", Layers(*r)}};
    DumpSections(tree, out);
    return out;
}

// Computed without joining strips, so each branch keeps its own.
bool ComputeTree(CArboraRT& tree)
{
    // Needs a tree that has loaded, so the callers join it to LoadTree with a short-circuit test.
    // On false they print GetCurrentError, which is why nothing is reported here.
    return tree.Compute(nullptr, 1, false);
}

// A null geometry gives zero vertices and two empty arrays, so the output has the same keys with
// or without fronds. Vertices are one total for the geometry because its LODs share them; strips
// and indices have one number per LOD.
json Counts(const CIndexedGeometry* g)
{
    json strips = json::array(), indices = json::array();
    int32_t vertices = 0;
    if (g) {
        vertices = g->VertexCount();
        for (int32_t lod = 0; lod < g->LevelCount(); ++lod) {
            strips.push_back(g->m_aStripLists[static_cast<size_t>(lod)].size());
            indices.push_back(g->m_aIndexLists[static_cast<size_t>(lod)].size());
        }
    }
    return {{"vertices", vertices}, {"strips", strips}, {"indices", indices}};
}

json Computed(const CArboraRT& tree)
{
    const CTreeEngine& e = *tree.GetTreeEngine();
    // Branch counts go directly into the top-level object, while frond counts are nested under
    // "fronds". The "vertices" that a manifest model names is therefore the branch total alone.
    json out = Counts(e.m_pBranchGeometry);
    json leaves = json::array(), triangles = json::array();
    for (const ArbVector<CBillboardLeaf>& level : e.m_aLeafLods)
        leaves.push_back(level.size());
    // The leaf geometry is used without a null test, unlike the branch and frond geometry that
    // pass through Counts, so call this only after ComputeTree has succeeded.
    for (int32_t lod = 0; lod < tree.GetLeafGeometry()->LevelCount(); ++lod)
        triangles.push_back(tree.GetLeafGeometry()->TriangleCount(lod));
    out["leaves"] = leaves;
    out["leaf_triangles"] = triangles;
    out["fronds"] = Counts(tree.GetFrondGeometry());
    return out;
}

// The vertices of g, then per LOD a group of the triangles of its strips (degenerate ones left
// out, winding alternating); answers the vertices written.
int32_t WriteIndexed(const CIndexedGeometry* g, const char* kind, int32_t first)
{
    // Zero vertices written leaves the caller's running index where it was, so a tree without
    // fronds needs no special case in WriteObj.
    if (!g)
        return 0;
    const int32_t vertices = g->VertexCount();
    // Vertices are written once, before the first group, because every LOD indexes the same
    // positions. OBJ numbers vertices from 1 across the whole file, so first is the number that
    // vertex 0 of this geometry receives and is added to each index in a face.
    for (int32_t v = 0; v < vertices; ++v) {
        const float* p = &g->m_aPositions[3 * static_cast<size_t>(v)];
        std::printf("v %g %g %g\n", p[0], p[1], p[2]);
    }
    for (int32_t lod = 0; lod < g->LevelCount(); ++lod) {
        std::printf("g %s_lod_%d\n", kind, lod);
        const ArbVector<int32_t>& list = g->m_aIndexLists[static_cast<size_t>(lod)];
        // A strip of n indices describes n - 2 triangles, each made of an entry and the two before
        // it, so strips shorter than three yield nothing. With start 10 and length 4, i = 2 uses
        // entries 10, 11, 12 and i = 3 uses 11, 12, 13.
        for (const CIndexedGeometry::SStrip& strip : g->m_aStripLists[static_cast<size_t>(lod)])
            for (int32_t i = 2; i < strip.m_nLength; ++i) {
                const size_t k = static_cast<size_t>(strip.m_nStart + i);
                // k is the highest of the three positions read, so this one test covers the other
                // two. A strip that reaches past the index list is cut off there, and the next
                // strip is still written.
                if (k >= list.size())
                    break;
                int32_t a = list[k - 2], b = list[k - 1], c = list[k];
                if (a == b || b == c || a == c)
                    continue;
                // Every second triangle of a strip runs the other way round, so its first two
                // corners are swapped to keep all faces turned alike. The parity comes from the
                // position in the strip, not from the number of faces written; skipped degenerate
                // triangles therefore do not disturb it.
                if (i % 2)
                    std::swap(a, b);
                std::printf("f %d %d %d\n", first + a, first + b, first + c);
            }
    }
    return vertices;
}

// Branches and fronds per LOD, then per leaf level its cards (two triangles at each leaf's
// position, corners of its cluster) or its cluster's mesh.
void WriteObj(CArboraRT& tree)
{
    const CTreeEngine& e = *tree.GetTreeEngine();
    // Number of the next OBJ vertex. It must grow by exactly the number of "v" lines written, or
    // all later faces point at wrong vertices. After 100 branch vertices it is 101, which is what
    // the frond call receives.
    int32_t next = 1;
    next += WriteIndexed(e.m_pBranchGeometry, "branch", next);
    next += WriteIndexed(tree.GetFrondGeometry(), "frond", next);
    SGeometry geometry;
    tree.GetGeometry(geometry, 4);
    for (int32_t level = 0; level < geometry.m_nNumLeafLods; ++level) {
        const SGeometry::SLeaf& leaves = geometry.m_pLeaves[level];
        std::printf("g leaf_level_%d\n", level);
        for (int32_t k = 0; k < leaves.m_nLeafCount; ++k) {
            const float* p = leaves.m_pCoords + 3 * k;
            // Leaves share clusters: the leaf gives only a position and a cluster number, and the
            // shape comes from the cluster. Its coordinates are offsets from the leaf, so they are
            // added to p. OBJ has no instancing, so the shape is written again for each leaf.
            const SGeometry::SLeafCluster& cluster = leaves.m_pClusters[leaves.m_pClusterIndices[k]];
            if (const SGeometry::SLeafMesh* mesh = cluster.m_pMesh) {
                for (int32_t v = 0; v < mesh->m_nNumVertices; ++v) {
                    const float* q = mesh->m_pCoords + 3 * v;
                    std::printf("v %g %g %g\n", p[0] + q[0], p[1] + q[1], p[2] + q[2]);
                }
                // Indices are taken three at a time, and the bound drops an incomplete last group:
                // with 7 indices, i takes 0 and 3 and stops at 6. next may move on only after
                // these faces, since they are numbered from the mesh's first vertex.
                for (int32_t i = 0; i + 2 < mesh->m_nNumIndices; i += 3)
                    std::printf("f %d %d %d\n", next + mesh->m_pIndices[i], next + mesh->m_pIndices[i + 1],
                                next + mesh->m_pIndices[i + 2]);
                next += mesh->m_nNumVertices;
                continue;
            }
            // A cluster with neither mesh nor corners still marks its leaf, as a single OBJ point.
            // The same argument prints the point's vertex number and steps next past it.
            if (!cluster.m_pCorners) {
                std::printf("v %g %g %g\np %d\n", p[0], p[1], p[2], next++);
                continue;
            }
            // Corners are four floats apart, and only the first three are used as the offset.
            for (int c = 0; c < 4; ++c) {
                const float* q = cluster.m_pCorners + 4 * c;
                std::printf("v %g %g %g\n", p[0] + q[0], p[1] + q[1], p[2] + q[2]);
            }
            // The card is split along the diagonal from corner 0 to corner 2, so the corners have
            // to be in order around its edge. With next = 5 the faces are 5 6 7 and 5 7 8.
            std::printf("f %d %d %d\nf %d %d %d\n", next, next + 1, next + 2, next, next + 2, next + 3);
            next += 4;
        }
    }
}

// Binary mode and stream buffer iterators keep each byte as it is, with no newline translation and
// no skipped whitespace, which the byte comparisons in Check depend on. A file that cannot be
// opened gives an empty vector, not an error.
std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The differences between what the manifest names and what was loaded, as "path: want / got".
void Compare(const json& want, const json& got, const std::string& where, std::vector<std::string>& out)
{
    // Only keys named in want are visited, so a manifest may list a few values and ignore the
    // rest; an empty object accepts any object. The contains test must come first, because reading
    // an absent key from a const json object is undefined.
    if (want.is_object() && got.is_object()) {
        for (auto it = want.begin(); it != want.end(); ++it) {
            if (!got.contains(it.key()))
                out.push_back(where + "/" + it.key() + ": missing");
            else
                Compare(it.value(), got[it.key()], where + "/" + it.key(), out);
        }
    } else if (want.is_array() && got.is_array() && want.size() == got.size()) {
        // Arrays must agree in length before they are compared item by item, which gives paths
        // such as /branch_levels/0/sides. Arrays of different length fall through to the last
        // branch and are printed whole.
        for (size_t i = 0; i < want.size(); ++i)
            Compare(want[i], got[i], where + "/" + std::to_string(i), out);
    } else if (want != got) {
        out.push_back(where + ": want " + want.dump() + " got " + got.dump());
    }
}

int Check(const std::string& dir)
{
    std::ifstream in(dir + "/manifest.json");
    // The last argument turns exceptions off, so unreadable or malformed JSON comes back as a
    // discarded value. A manifest that cannot be opened ends up there too, since an empty stream
    // is not valid JSON.
    json manifest = json::parse(in, nullptr, false);
    if (manifest.is_discarded() || !manifest.contains("files")) {
        std::fprintf(stderr, "treedump: no manifest in %s\n", dir.c_str());
        return 2;
    }
    int failures = 0;
    for (auto& [name, entry] : manifest["files"].items()) {
        std::vector<unsigned char> bytes = ReadFile(dir + "/" + name);
        // The flip is a static setting that outlives the tree. It is set before loading and stays
        // until the saves below are done, so that load and save run under the same value.
        CArboraRT::SetTextureFlip(entry.value("texture_flip", false));
        CArboraRT tree;
        const bool loaded = tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()));
        std::vector<std::string> problems;
        // The test works both ways: a file that is expected to fail but loads is a problem as
        // well. The steps below also ask for loaded, so an expected failure ends with no further
        // checks.
        if (loaded != entry["loads"].get<bool>())
            problems.push_back(std::string("load answered ") + (loaded ? "true" : "false") + ": " +
                               CArboraRT::GetCurrentError());
        if (loaded && entry.contains("values"))
            Compare(entry["values"], Dump(tree), "", problems);
        if (loaded && entry.value("round_trip", false)) {
            int32_t length = 0;
            unsigned char* saved = tree.SaveTree(length);
            // The null test comes first, so the vector is built only from a real buffer. length is
            // filled in by SaveTree. Vector comparison covers size and content, so one extra
            // trailing byte counts as a difference. The buffer belongs to this function and is
            // released below.
            if (!saved || std::vector<unsigned char>(saved, saved + length) != bytes)
                problems.push_back("saving does not give the file's bytes back");
            arbFreeArray(saved);
        }
        if (loaded && entry.contains("saves_as")) {
            int32_t length = 0;
            unsigned char* saved = tree.SaveTree(length);
            if (!saved || std::vector<unsigned char>(saved, saved + length) != ReadFile(dir + "/" + entry["saves_as"].get<std::string>()))
                problems.push_back("saving does not give the bytes of " + entry["saves_as"].get<std::string>());
            arbFreeArray(saved);
        }
        // Reset so that the flip of one entry does not carry over into the models loop, which
        // never sets it.
        CArboraRT::SetTextureFlip(false);
        for (const std::string& p : problems)
            std::fprintf(stderr, "%s%s\n", name.c_str(), p.c_str());
        // Adds one per file, however many problems it had.
        failures += !problems.empty();
    }
    // Held in a named variable because items() refers to the object it iterates and value()
    // returns a copy; iterating the temporary directly would leave the loop with a dead object.
    // Without a "models" key the default empty object makes the loop do nothing.
    const json models = manifest.value("models", json::object());
    for (auto& [name, model] : models.items()) {
        std::vector<unsigned char> bytes = ReadFile(dir + "/" + name);
        CArboraRT tree;
        std::vector<std::string> problems;
        // A failed load counts as not computed, and ComputeTree is not reached then. The vertex
        // total is compared only when computing succeeded as the manifest expects.
        const bool computed = tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())) && ComputeTree(tree);
        if (computed != model["computes"].get<bool>())
            problems.push_back(std::string(": compute answered ") + (computed ? "true" : "false") + ": " +
                               CArboraRT::GetCurrentError());
        else if (computed && model.contains("vertices") &&
                 Computed(tree)["vertices"] != model["vertices"])
            problems.push_back(": vertices want " + model["vertices"].dump() + " got " +
                               Computed(tree)["vertices"].dump());
        for (const std::string& p : problems)
            std::fprintf(stderr, "%s%s\n", name.c_str(), p.c_str());
        failures += !problems.empty();
    }
    std::printf("treedump: %d of %zu files differ from the manifest\n", failures, manifest["files"].size());
    // Exit status: 0 when everything matched, 1 when something differed, 2 above when there is no
    // usable manifest.
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--check")
        return Check(argv[2]);
    const bool computed = argc == 3 && std::string(argv[1]) == "--computed";
    const bool obj = argc == 3 && std::string(argv[1]) == "--obj";
    // An option is recognised only with exactly one argument after it. A single argument is taken
    // as a file name, even if it begins with dashes, and three words with an unknown option end
    // here.
    if (argc != 2 && !computed && !obj) {
        std::fprintf(stderr, "usage: treedump FILE | treedump --check MANIFEST-DIR | treedump --computed FILE | "
                             "treedump --obj FILE\n");
        return 2;
    }
    if (computed || obj) {
        CArboraRT tree;
        // The second step runs only if the first succeeded, so the error text printed belongs to
        // the step that failed. This LoadTree takes a file name, where Check passes bytes it has
        // read itself.
        if (!tree.LoadTree(argv[2]) || !ComputeTree(tree)) {
            std::fprintf(stderr, "treedump: %s\n", CArboraRT::GetCurrentError());
            return 1;
        }
        if (obj)
            WriteObj(tree);
        else
            std::printf("%s\n", Computed(tree).dump(1).c_str());
        return 0;
    }
    CArboraRT tree;
    if (!tree.LoadTree(argv[1])) {
        std::fprintf(stderr, "treedump: %s\n", CArboraRT::GetCurrentError());
        return 1;
    }
    // An indent of 1 puts each value on its own line, and keys come out sorted, so two dumps can
    // be compared line by line.
    std::printf("%s\n", Dump(tree).dump(1).c_str());
    return 0;
}
