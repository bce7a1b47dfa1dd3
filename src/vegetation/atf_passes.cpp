// The tree drawing passes: the culled lists of each type drawn one by one (legacy path) or in
// instance batches (core path), the billboard streams, the billboard program constants and the
// horizontal billboards as the shadow casters of the shadow cascades.
#include "vegetation/atf.h"

#include "core/pref.h"
#include "core/world.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/uniform.h"
#include "script/scenario.h"
#include "treekit/arbora.h"
#include "vegetation/atf_cull.h"
#include "vegetation/atf_draw.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/light.h"

#include <GL/glew.h>

#include <cmath>
#include <vector>

void atfCreateTreeRayQuery();

namespace {

// Starts raised so that the first atfInitShaders does the work; atfMarkShadersForSetup raises it
// again.
bool g_shaderSetup = true;
constexpr float kTwoPi = 6.2831853f;
constexpr int kTableImages = 84;
// On the 0 to 255 scale of the alpha test, about 0.33. The core path writes the same value as 84 /
// 255.
constexpr uint32_t kAlphaReference = 84;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kScales[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
const float kUnitSquare[4][4] = {{0, 0.5f, 1, 0}, {0, -0.5f, 1, 0}, {0, -0.5f, 0, 0}, {0, 0.5f, 0, 0}};

bool scenarioMode()
{
    const ScenarioManager* m = ScenarioManager::GetInstance();
    return m && m->IsActive();
}

// The list a pass draws of a type.
const std::vector<TreeInstance*>& passList(int type)
{
    // Outside a running scenario the normal list serves every pass. Within one, reflection is
    // tested before shadow.
    const AtfTypeCull& c = atfGetTypeCull(type);
    if (scenarioMode()) {
        if (scnIsRenderPass(SCN_PASS_REFLECTION))
            return c.reflection;
        if (scnIsRenderPass(SCN_PASS_SHADOW))
            return c.shadow;
    }
    return c.normal;
}

int typeCount()
{
    // The cap keeps the index within what the culling holds per type, as the same index goes to
    // atfGetTypeCull.
    return std::min(atfGetTreeCount(), ATF_MAX_TYPES);
}

bool collidable(const CTree* tree)
{
    return tree->GetCollisionObjectCount() > 0;
}

Vec3d origin()
{
    Vec3d o{};
    worldGetOrigin(&o);
    return o;
}

void relative(const TreeInstance* t, const Vec3d& o, float p[3])
{
    // Subtracts in double and narrows afterwards. At 5000000.25 a float has steps of 0.5 and would
    // lose the fraction, while the difference to an origin at 5000000 keeps 0.25.
    p[0] = static_cast<float>(t->position[0] - o.x);
    p[1] = static_cast<float>(t->position[1] - o.y);
    p[2] = static_cast<float>(t->position[2] - o.z);
}

void rotationBlock(const TreeInstance* t, float r[4])
{
    r[0] = t->rotation[0];
    r[1] = t->rotation[1];
    r[2] = t->rotation[2];
    r[3] = t->scale;
}

// True if the culling left anything to draw. Both main passes return on false before they change
// further render state.
bool anyCounted()
{
    const AtfCullCounters& c = atfGetCullCounters();
    return c.trees != 0 || c.billboards != 0 || c.horizontals != 0;
}

void uniformVec4(glslProgram* p, const char* name, float x, float y, float z, float w)
{
    // A null program or a uniform the program does not have is skipped quietly, so one caller can
    // serve programs with different uniforms. The two helpers below do the same.
    if (Uniform* u = p ? p->findUniform(name) : nullptr) {
        u->setVec4(x, y, z, w);
        p->applyUniform(u);
    }
}
void uniformVec3(glslProgram* p, const char* name, float x, float y, float z)
{
    if (Uniform* u = p ? p->findUniform(name) : nullptr) {
        u->setVec3(x, y, z);
        p->applyUniform(u);
    }
}
void uniformFloat(glslProgram* p, const char* name, float v)
{
    if (Uniform* u = p ? p->findUniform(name) : nullptr) {
        u->setFloat(v);
        p->applyUniform(u);
    }
}

// The billboard constants into the three arrays of a program (elements past the table stay).
void fillConstants(Uniform* table, Uniform* scales, Uniform* square)
{
    const std::vector<float>& images = atfGetBillboardTable();
    // Whole entries of four floats, cut to the size of the shader array: 400 floats make 100
    // entries, of which 84 are sent. An empty table sends none.
    const int n = std::min<int>(kTableImages, static_cast<int>(images.size() / 4));
    for (int i = 0; table && i < n; ++i) {
        const float* e = &images[static_cast<size_t>(4 * i)];
        table->setElementVec4(i, e[0], e[1], e[2], e[3]);
    }
    for (int i = 0; i < 4; ++i) {
        if (scales)
            scales->setElementVec4(i, kScales[i][0], kScales[i][1], kScales[i][2], kScales[i][3]);
        if (square)
            square->setElementVec4(i, kUnitSquare[i][0], kUnitSquare[i][1], kUnitSquare[i][2], kUnitSquare[i][3]);
    }
}

// "lightadjust": how much the sun (else the moon) shines on the camera-facing side. Without
// the light there is nothing to compare: full brightness.
float lightAdjust(LIGHT_SOURCE*& sun, LIGHT_SOURCE*& moon)
{
    // The lights are looked up by name only while the caller's pointer is null, so a found light
    // is kept from frame to frame.
    if (!sun)
        sun = lightFind("sun");
    if (!moon)
        moon = lightFind("moon");
    // The moon is taken as it is, without testing whether it is on.
    const LIGHT_SOURCE* light = sun && (sun->flags & LIGHT_ON) ? sun : moon;
    if (!light)
        return 1.0f;
    float position[3], direction[3];
    CArboraRT::GetCamera(position, direction);
    float lx = light->direction[0], ly = light->direction[1];
    // The camera direction is reversed to point from the scene to the viewer. Only the horizontal
    // parts are compared.
    float vx = -direction[0], vy = -direction[1];
    const float ll = std::sqrt(lx * lx + ly * ly), vl = std::sqrt(vx * vx + vy * vy);
    // A light straight above or a camera looking straight down has no horizontal direction and
    // could not be normalised.
    if (ll <= 0.0f || vl <= 0.0f)
        return 1.0f;
    // Maps the cosine of the angle between the two from -1..1 to 0..1: the same direction gives 1,
    // a right angle 0.5, opposite directions 0.
    return ((lx / ll) * (vx / vl) + (ly / ll) * (vy / vl) + 1.0f) * 0.5f;
}

// Sends the values that change with the camera and the light. withFrame adds the normal, binormal
// and tangent, for the program that uses normal maps. The light pointers are the caller's cache
// and may be filled in here.
void billboardUniforms(glslProgram* p, bool withFrame, LIGHT_SOURCE*& sun, LIGHT_SOURCE*& moon)
{
    if (!p)
        return;
    // The program has to be current before the helpers send values to it.
    p->apply();
    float azimuth = 0.0f, pitch = 0.0f;
    CArboraRT::GetCameraAngles(azimuth, pitch);
    float a = azimuth * 0.017453292f;
    if (a < 0.0f)
        a += kTwoPi;
    // Sine, cosine and minus sine of the reversed camera azimuth, in the order of a tree's
    // rotation. An azimuth of 90 degrees gives about (-1, 0, 1).
    uniformVec4(p, "rotation", std::sin(-a), std::cos(-a), -std::sin(-a), 0.0f);
    float position[3], direction[3];
    CArboraRT::GetCamera(position, direction);
    // The heading from the scene back to the viewer, brought into 0 up to a full turn. A camera
    // looking along +x gives pi.
    float b = std::atan2(-direction[1], -direction[0]);
    if (b < 0.0f)
        b += kTwoPi;
    // A tiny negative angle plus a full turn can round to the full turn itself; this brings it
    // back to 0.
    if (b >= kTwoPi)
        b = std::fmod(b, kTwoPi);
    uniformFloat(p, "billboardAzimuth", b);
    if (withFrame) {
        SGeometry::SBillboard tables;
        CArboraRT::SetBillboardTables(tables);
        // Each table may be absent and is then left out. The normal has its y and the binormal its
        // z reversed on the way to the shader.
        if (tables.m_pNormals)
            uniformVec3(p, "normal", tables.m_pNormals[0], -tables.m_pNormals[1], tables.m_pNormals[2]);
        if (tables.m_pBinormals)
            uniformVec3(p, "binormal", tables.m_pBinormals[0], tables.m_pBinormals[1], -tables.m_pBinormals[2]);
        if (tables.m_pTangents)
            uniformVec3(p, "tangent", tables.m_pTangents[0], tables.m_pTangents[1], tables.m_pTangents[2]);
    }
    uniformFloat(p, "lightadjust", lightAdjust(sun, moon));
}

// A vertex is 14 floats, 56 bytes: four of position, four of texture coordinates and two vectors
// of three. The pointers lead into the culling's own vector, which must not change until the draw
// is done.
void legacyBillboardArrays(const AtfTypeCull& c)
{
    const float* v = c.billboardVertices.data();
    // With a buffer bound, the addresses below would be read as offsets into it, so client memory
    // needs buffer 0.
    oglBindArrayBuffer(0);
    oglSetVertexPointer(4, GL_FLOAT, 56, v);
    oglSetTexCoordPointer(GL_TEXTURE0, 4, GL_FLOAT, 56, v + 4);
    oglSetTexCoordPointer(GL_TEXTURE1, 3, GL_FLOAT, 56, v + 8);
    oglSetTexCoordPointer(GL_TEXTURE2, 3, GL_FLOAT, 56, v + 11);
}

// Here a vertex has 15 floats, 60 bytes: four of position, two of texture coordinates and three
// vectors of three.
void legacyHorizontalArrays(const AtfTypeCull& c)
{
    const float* v = c.horizontalVertices.data();
    oglBindArrayBuffer(0);
    oglSetVertexPointer(4, GL_FLOAT, 60, v);
    oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, 60, v + 4);
    oglSetTexCoordPointer(GL_TEXTURE1, 3, GL_FLOAT, 60, v + 6);
    oglSetTexCoordPointer(GL_TEXTURE2, 3, GL_FLOAT, 60, v + 9);
    oglSetTexCoordPointer(GL_TEXTURE3, 3, GL_FLOAT, 60, v + 12);
}

void drawIndexed(const std::vector<uint32_t>& indices, uint32_t vertices)
{
    // Without this test a vertex count of 0 would wrap round in vertices - 1 below.
    if (indices.empty() || vertices == 0)
        return;
    // The indices lie in client memory too, so no element buffer may be bound.
    oglBindElementBuffer(0);
    oglDrawRangeElements(GL_TRIANGLES, 0, vertices - 1, static_cast<int>(indices.size()), GL_UNSIGNED_INT,
                         indices.data());
}

// Puts back the state that atfDrawTrees changed: lighting, culling and blending on, alpha test
// off.
void endState()
{
    oglUseNoProgram();
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
}

// Cached lights, kept apart for the two paths. They stay valid only as long as the light table
// does, which is why atfMarkShadersForSetup clears them.
LIGHT_SOURCE* g_legacySun = nullptr;
LIGHT_SOURCE* g_legacyMoon = nullptr;
LIGHT_SOURCE* g_coreSun = nullptr;
LIGHT_SOURCE* g_coreMoon = nullptr;

} // namespace

void atfMarkShadersForSetup()
{
    g_shaderSetup = true;
    // A reload may have made a new light table.
    g_legacySun = g_legacyMoon = g_coreSun = g_coreMoon = nullptr;
}

// Cheap enough to call often: it returns at once unless the mark is set. The ray query is made
// once for the whole run, while the billboard constants are sent again after each mark.
void atfInitShaders()
{
    if (!g_shaderSetup)
        return;
    g_shaderSetup = false;
    static bool queried = false;
    if (!queried) {
        queried = true;
        atfCreateTreeRayQuery();
    }
    if (!oglIsDeviceUp())
        return;
    if (oglIsLegacyProfile()) {
        for (const char* name : {"BillboardShader", "BillboardShaderNormal"})
            atfSetBillboardConstants(OpenGLShader::instance().findProgram(name));
    } else {
        atfSetBillboardConstantsCore();
    }
}

void atfSetBillboardConstants(glslProgram* program)
{
    if (!program)
        return;
    // Uniforms a program does not have come back null, which fillConstants accepts.
    fillConstants(program->findUniform("table1"), program->findUniform("scales"), program->findUniform("unitSquare"));
}

void atfSetBillboardConstantsCore()
{
    glslProgram* program = OpenGLShader::instance().findProgram("BillboardShaderNormal");
    if (!program)
        return;
    program->apply();
    // The arrays are asked for with their type and length, and the lengths match the loops in
    // fillConstants.
    fillConstants(program->getUniform("table1", GL_FLOAT_VEC4, kTableImages),
                  program->getUniform("scales", GL_FLOAT_VEC4, 4), program->getUniform("unitSquare", GL_FLOAT_VEC4, 4));
    program->apply();
    // fillConstants only stores the elements in the uniforms; this call sends them to the program.
    program->applyUniforms();
    oglUseNoProgram();
}

void atfSetBillboardUniforms()
{
    // Must agree with the program that the billboard material uses. The frame vectors go along
    // only when normal maps are on.
    const bool normals = prefAppNormalmaps != 0;
    glslProgram* p = OpenGLShader::instance().findProgram(normals ? "BillboardShaderNormal" : "BillboardShader");
    billboardUniforms(p, normals, g_legacySun, g_legacyMoon);
}

void atfSetBillboardUniformsCore()
{
    billboardUniforms(OpenGLShader::instance().findProgram("BillboardShaderNormal"), true, g_coreSun, g_coreMoon);
}

// ---------------------------------------------------------------- legacy path

void atfDrawTrees()
{
    // World matrix to identity, since each tree brings its own position relative to the world
    // origin.
    oglSetWorldMatrix(kIdentity);
    atfSetupTreeFrame();
    // In a running scenario no culling is started here and the lists are used as they stand;
    // passList then picks the one for the pass.
    if (!scenarioMode() && atfCullingChanged())
        atfCullTrees();
    if (!anyCounted())
        return;
    const int types = typeCount();
    // Materials are chosen for all types up front, before any of the kinds is begun.
    for (int i = 0; i < types; ++i)
        if (CTree* tree = atfGetTree(i))
            atfSelectTreeMaterials(tree);
    oglClearTextureUnits(0);
    oglEnableTextureTarget(GL_TEXTURE_2D);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_CULLMODE, GL_CCW);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    oglSetTextureStageState(0, oglTEXSTAGE_WRAPS, GL_REPEAT);
    oglSetTextureStageState(0, oglTEXSTAGE_WRAPT, GL_REPEAT);

    const Vec3d o = origin();
    for (int i = 0; i < types; ++i) {
        CTree* tree = atfGetTree(i);
        const std::vector<TreeInstance*>& list = passList(i);
        if (!tree || list.empty() || !tree->m_hasBranches)
            continue;
        atfBeginBranches(tree);
        atfSetBranchDiffuseScale(tree);
        for (const TreeInstance* t : list) {
            // A negative level means that this tree shows no branches, for instance because a
            // billboard stands in for it.
            if (t->branchLevel < 0)
                continue;
            // Trees fade through the alpha test: the higher the reference, the more texels are
            // dropped. It differs from tree to tree and is therefore set before each draw.
            oglSetRenderState(oglRENDERSTATE_ALPHAREF, t->branchAlpha);
            float p[3], r[4];
            relative(t, o, p);
            rotationBlock(t, r);
            atfSetBranchInstanceUniforms(tree, p, r, t->phase);
            atfDrawTreeBranches(tree, t);
        }
        atfEndBranches(tree);
    }
    // Fronds, leaves and billboards are drawn from both sides, so culling goes off only after the
    // branches. endState turns it on again.
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
    // Reflection and shadow passes go without fronds on this path.
    if (scnIsRenderPass(SCN_PASS_NORMAL))
        atfDrawFronds();
    atfDrawLeaves();
    oglResetClientArrays();

    const AtfCullCounters& counters = atfGetCullCounters();
    // Billboards and horizontals are left out of reflections and shadows; the shadow cascades get
    // the horizontals from atfDrawShadowBillboards.
    if (!scnIsRenderPass(SCN_PASS_REFLECTION | SCN_PASS_SHADOW) && (counters.billboards > 0 || counters.horizontals > 0)) {
        oglSetRenderState(oglRENDERSTATE_ALPHAREF, kAlphaReference);
        if (counters.billboards > 0) {
            // Sent once for all types, because these values depend on the camera and the light and
            // not on the tree.
            atfSetBillboardUniforms();
            for (int i = 0; i < types; ++i) {
                CTree* tree = atfGetTree(i);
                const AtfTypeCull& c = atfGetTypeCull(i);
                if (!tree || c.billboardVertices.empty())
                    continue;
                atfApplyBillboardMaterial(tree);
                legacyBillboardArrays(c);
                drawIndexed(c.billboardIndices, c.nextBillboardVertex);
            }
        }
        if (counters.horizontals > 0)
            atfDrawHorizontalBillboards();
        oglResetClientArrays();
    }
    endState();
}

void atfDrawFronds()
{
    const Vec3d o = origin();
    for (int i = 0; i < typeCount(); ++i) {
        CTree* tree = atfGetTree(i);
        const std::vector<TreeInstance*>& list = passList(i);
        // Types without collision objects draw no fronds, even if their model has some.
        if (!tree || list.empty() || !tree->m_hasFronds || !collidable(tree))
            continue;
        atfBeginFronds(tree);
        atfSetFrondDiffuseScale(tree);
        for (const TreeInstance* t : list) {
            // Fronds are drawn at their finest level only; at other levels the tree goes without.
            if (t->frondLevel != 0)
                continue;
            float p[3], r[4];
            relative(t, o, p);
            rotationBlock(t, r);
            atfSetFrondInstanceUniforms(tree, p, r, t->phase);
            oglSetRenderState(oglRENDERSTATE_ALPHAREF, t->frondAlpha);
            atfDrawTreeFronds(tree, t);
        }
        atfEndFronds(tree);
    }
}

void atfDrawLeaves()
{
    float azimuth = 0.0f, pitch = 0.0f;
    CArboraRT::GetCameraAngles(azimuth, pitch);
    // Degrees to radians, with a turn added to negative values: -90 becomes about 4.712. The pitch
    // is converted without that step.
    float a = azimuth * 0.017453292f;
    if (a < 0.0f)
        a += kTwoPi;
    const Vec3d o = origin();
    for (int i = 0; i < typeCount(); ++i) {
        CTree* tree = atfGetTree(i);
        const std::vector<TreeInstance*>& list = passList(i);
        if (!tree || list.empty() || !tree->m_hasLeaves)
            continue;
        atfBeginLeaves(tree);
        atfSetLeafCameraAngle(tree, a, pitch * 0.017453292f);
        atfSetLeafDiffuseScale(tree);
        for (const TreeInstance* t : list) {
            if (!t->leafActive[0] && !t->leafActive[1])
                continue;
            float p[3], r[4];
            relative(t, o, p);
            rotationBlock(t, r);
            atfSetLeafInstanceUniforms(tree, p, r, t->phase);
            // Both layers can be active at once, each with its own level and alpha, which lets one
            // fade into the other.
            for (int layer = 0; layer < 2; ++layer) {
                if (!t->leafActive[layer])
                    continue;
                // A type without collision objects does not fade its leaves; it uses the fixed
                // reference.
                oglSetRenderState(oglRENDERSTATE_ALPHAREF, collidable(tree) ? t->leafAlpha[layer] : kAlphaReference);
                atfDrawTreeLeaves(tree, t, layer);
            }
        }
        atfEndLeaves(tree);
    }
}

// Relies on the caller for render state and for resetting the client arrays afterwards. Both
// atfDrawTrees and atfDrawShadowBillboards call it.
void atfDrawHorizontalBillboards()
{
    if (atfGetCullCounters().horizontals == 0)
        return;
    for (int i = 0; i < typeCount(); ++i) {
        CTree* tree = atfGetTree(i);
        const AtfTypeCull& c = atfGetTypeCull(i);
        if (!tree || c.horizontalVertices.empty())
            continue;
        atfApplyHorizontalBillboardMaterial(tree);
        legacyHorizontalArrays(c);
        drawIndexed(c.horizontalIndices, c.nextHorizontalVertex);
    }
}

// Draws the horizontal billboards into a shadow cascade. Returns true if something was drawn, and
// false while the count is 0, in which case the render state has not been touched.
bool atfDrawShadowBillboards()
{
    oglSetWorldMatrix(kIdentity);
    atfSetupTreeFrame();
    if (atfCullingChanged())
        atfCullTrees();
    if (atfGetCullCounters().horizontals == 0)
        return false;
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHAREF, kAlphaReference);
    atfDrawHorizontalBillboards();
    oglResetClientArrays();
    oglUseNoProgram();
    // Only the four states set above are put back; the culling mode was not changed here.
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
    // Drawn once a culling run: the later cascades and passes take none.
    atfClearHorizontalBillboardCount();
    return true;
}

// ---------------------------------------------------------------- core path

void atfDrawTreesCore()
{
    oglSetWorldMatrix(kIdentity);
    // Works on the lists and counters as they stand after this call; unlike atfDrawTrees it does
    // not call atfCullTrees.
    atfSetupTreeFrame();
    if (!anyCounted())
        return;
    oglSetRenderState(oglRENDERSTATE_CULLMODE, GL_CCW);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    oglSetTextureStageState(0, oglTEXSTAGE_WRAPS, GL_REPEAT);
    oglSetTextureStageState(0, oglTEXSTAGE_WRAPT, GL_REPEAT);
    const int types = typeCount();
    for (int i = 0; i < types; ++i)
        if (CTree* tree = atfGetTree(i))
            atfSelectTreeMaterials(tree);
    atfDrawBranchesCore();
    // Goes off after the branches, as leaves and billboards show both sides.
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
    atfDrawFrondsCore();
    atfDrawLeavesCore();

    const AtfCullCounters& counters = atfGetCullCounters();
    if (!scnIsRenderPass(SCN_PASS_REFLECTION)) {
        oglBindArrayBuffer(0);
        if (counters.billboards > 0) {
            atfSetBillboardUniformsCore();
            for (int i = 0; i < types; ++i) {
                CTree* tree = atfGetTree(i);
                const AtfTypeCull& c = atfGetTypeCull(i);
                if (!tree || c.billboardVertices.empty())
                    continue;
                atfApplyBillboardMaterial(tree);
                const float* v = c.billboardVertices.data();
                oglBindArrayBuffer(0);
                // Same vertex layout as legacyBillboardArrays, but through generic attributes 0,
                // 2, 3 and 4; slot 1 is not used.
                oglSetVertexAttribPointer(0, 4, GL_FLOAT, 0, 56, v);
                oglSetVertexAttribPointer(2, 4, GL_FLOAT, 0, 56, v + 4);
                oglSetVertexAttribPointer(3, 3, GL_FLOAT, 0, 56, v + 8);
                oglSetVertexAttribPointer(4, 3, GL_FLOAT, 0, 56, v + 11);
                // Drawn as quads straight from the vertices, without the index list: 14 floats a
                // vertex, so 56 floats make one billboard.
                oglDrawArrays(GL_QUADS, 0, static_cast<int>(c.billboardVertices.size() / 14));
            }
        }
        if (counters.horizontals > 0) {
            for (int i = 0; i < types; ++i) {
                CTree* tree = atfGetTree(i);
                const AtfTypeCull& c = atfGetTypeCull(i);
                if (!tree || c.horizontalVertices.empty())
                    continue;
                atfApplyHorizontalBillboardMaterial(tree);
                const float* v = c.horizontalVertices.data();
                oglBindArrayBuffer(0);
                oglSetVertexAttribPointer(0, 4, GL_FLOAT, 0, 60, v);
                oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, 60, v + 4);
                oglSetVertexAttribPointer(3, 3, GL_FLOAT, 0, 60, v + 6);
                oglSetVertexAttribPointer(4, 3, GL_FLOAT, 0, 60, v + 9);
                oglSetVertexAttribPointer(5, 3, GL_FLOAT, 0, 60, v + 12);
                // With 15 floats a vertex, 60 floats make one quad.
                oglDrawArrays(GL_QUADS, 0, static_cast<int>(c.horizontalVertices.size() / 15));
            }
        }
        oglResetClientArrays();
    }
    oglUseNoProgram();
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
}

namespace {

// One core kind over every type: queued with the tree's alpha, flushed every 1000 trees.
template <class Take, class Queue>
void coreKind(bool (*wanted)(const CTree*), void (*beginKind)(CTree*), void (*scale)(CTree*),
              uint32_t (*flushKind)(CTree*), Take take, Queue queueTree, bool leaves)
{
    // The camera angles are needed by the leaves alone and are worked out once for all types.
    float azimuth = 0.0f, pitch = 0.0f;
    if (leaves) {
        CArboraRT::GetCameraAngles(azimuth, pitch);
        azimuth *= 0.017453292f;
        if (azimuth < 0.0f)
            azimuth += kTwoPi;
    }
    const Vec3d o = origin();
    for (int i = 0; i < typeCount(); ++i) {
        CTree* tree = atfGetTree(i);
        const std::vector<TreeInstance*>& list = passList(i);
        if (!tree || list.empty() || !wanted(tree))
            continue;
        // The order counts: beginning the kind applies the type's material, and the uniforms that
        // follow go to that material.
        beginKind(tree);
        if (leaves)
            atfSetLeafCameraAngle(tree, azimuth, pitch * 0.017453292f);
        scale(tree);
        int queued = 0;
        for (const TreeInstance* t : list) {
            if (!take(t))
                continue;
            // relative() fills the first three elements; the queue callback has to set the fourth,
            // the alpha, before it passes the array on.
            float p[4], r[4];
            relative(t, o, p);
            rotationBlock(t, r);
            queueTree(tree, t, p, r);
            // Branches and fronds queue one record a tree, so a flush at 1000 stays below the 1024
            // a batch can hold. With 2500 trees there are flushes at 1000 and 2000, and the last
            // 500 go out after the loop.
            if (++queued % 1000 == 0)
                flushKind(tree);
        }
        // Sends the remainder before the next type replaces the material.
        flushKind(tree);
    }
}

} // namespace

void atfDrawBranchesCore()
{
    coreKind([](const CTree* t) { return t->m_hasBranches; }, atfBeginBranches, atfSetBranchDiffuseScale,
             atfFlushBranchInstances, [](const TreeInstance* t) { return t->branchLevel >= 0; },
             [](CTree* tree, const TreeInstance* t, float p[4], const float r[4]) {
                 // Scales 0..255 to 0..1, so 128 becomes about 0.502. Here the fade travels with
                 // the instance instead of being set as render state.
                 p[3] = t->branchAlpha * 0.003921569f;
                 atfQueueBranchInstance(tree, t, p, r);
             },
             false);
}

void atfDrawFrondsCore()
{
    // Selects the same trees as atfDrawFronds: types with both fronds and collision objects, at
    // level 0.
    coreKind([](const CTree* t) { return t->m_hasFronds && collidable(t); }, atfBeginFronds, atfSetFrondDiffuseScale,
             atfFlushFrondInstances, [](const TreeInstance* t) { return t->frondLevel == 0; },
             [](CTree* tree, const TreeInstance* t, float p[4], const float r[4]) {
                 p[3] = t->frondAlpha * 0.003921569f;
                 atfQueueFrondInstance(tree, t, p, r);
             },
             false);
}

void atfDrawLeavesCore()
{
    coreKind([](const CTree* t) { return t->m_hasLeaves; }, atfBeginLeaves, atfSetLeafDiffuseScale,
             atfFlushLeafInstances, [](const TreeInstance* t) { return t->leafActive[0] || t->leafActive[1]; },
             [](CTree* tree, const TreeInstance* t, float p[4], const float r[4]) {
                 const bool solid = collidable(tree);
                 // A tree with both layers active is queued twice. The position is shared and only
                 // the alpha is replaced in between.
                 for (int layer = 0; layer < 2; ++layer) {
                     if (!t->leafActive[layer])
                         continue;
                     // For a type without collision objects the alpha is fixed: 1 for layer 0 and
                     // 84 / 255, about 0.33, for layer 1.
                     p[3] = solid ? t->leafAlpha[layer] * 0.003921569f : (layer == 0 ? 1.0f : 84.0f) / 255.0f;
                     atfQueueLeafInstance(tree, t, p, r, layer);
                 }
             },
             true);
}
