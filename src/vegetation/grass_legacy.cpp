// The legacy grass renderer: the load (atlas, types, materials and, in scenario mode, the
// scenario's programs), the sphere cull, the four draws with their rising alpha-test fade-in,
// and cards added to a patch of its own. Type meshes are drawn from client arrays, the
// per-patch ground heights riding on texture unit 1.
#include "vegetation/grass.h"
#include "vegetation/grass_local.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/rand.h"
#include "core/world.h"
#include "render/frustum.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_load.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/shadow.h"
#include "render/uniform.h"
#include "render/vertexbuffer.h"
#include "script/scenario.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Loads the grass atlas, types and programs, picks the visible patches and draws them from client
// memory and the shared vertex buffer. Both cull and the draws work on the one visible list, so a
// draw shows what the last cull left there. drawTypeMeshes draws a type's registered mesh over
// each patch's heights, while drawOwnCards draws the vertices and indices that a patch carries
// itself; both go through beginDraw and endDraw and advance the patch's fade. The grass functions
// defined after the anonymous namespace's helpers lend the same loading steps to the core
// renderer.
void grassSetCardMode(int mode);
void grassSetLoaded(bool on);
std::vector<GrassPatch*>& grassVisibleList();
const std::map<std::string, std::unique_ptr<GrassType>>& grassTypes();
void grassSetCellScale(int cell, float scale);
void grassSetColourOffsets(float red, float green, float blue, float white);

int g_grassAtlas = -1;

namespace {

constexpr float kFadeSpan = 0.67058825f; // 171/255: from 1 down to 84/255
// Reference for the fixed-function alpha test in drawTypeMeshes; the fade works through the
// alphatest uniform instead.
constexpr uint32_t kAlphaReference = 25;


// Looked up by name on every call, so a material renamed by buildScenarioProgram finds its new
// program at once. Null for a null material or an unknown name.
glslProgram* programOf(oglMaterial* material)
{
    return material ? OpenGLShader::instance().findProgram(material->programName().c_str()) : nullptr;
}

// Sends 64 pairs, cell i taking floats 2 * i and 2 * i + 1, so cell 5 reads uv[10] and uv[11]. The
// caller applies the program first.
void setUv(glslProgram* program)
{
    float uv[128];
    grassAtlasUv(uv);
    grassSetUniform(program, "uv", [&](Uniform* u) {
        for (int i = 0; i < 64; ++i)
            u->setElement(i, uv[2 * i], uv[2 * i + 1]);
    });
}

// The fade-in: cut away whole at the first draw, down to 84/255 after 1 / fade rate seconds.
void fadeIn(GrassPatch* p)
{
    // Zero means not drawn yet. Drawing the patch again within one frame gives the same result, so
    // the plain and shadowed passes agree.
    if (p->firstDraw == 0)
        p->firstDraw = gmlpFrameTime;
    // Frame time is in milliseconds. At a fade rate of 0.2, 2500 ms gives t = 0.5 and a threshold
    // of about 0.66; after 5 seconds it stays at 84/255.
    const float t = float(gmlpFrameTime - p->firstDraw) * 0.001f * p->fadeRate;
    p->alphaTest = 1.0f - std::min(1.0f, t) * kFadeSpan;
}

int materialIndex()
{
    const int m = oglFindMaterial("grass");
    return m >= 0 ? m : oglDefaultMaterialIndex();
}

// A scenario program name from the scenario's terrain folders: only a plain relative name.
bool usableProgramPath(const std::string& path)
{
    // Refuses rooted paths and, through the colon, drive letters.
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
        return false;
    // Any two dots in a row are refused, even inside a file name, so the first hit settles it.
    for (size_t at = 0; (at = path.find("..", at)) != std::string::npos; ++at)
        return false;
    return true;
}

} // namespace

// Not a plain read: the first call for a patch starts its fade clock.
float grassFadeValue(GrassPatch* p)
{
    fadeIn(p);
    return p->alphaTest;
}

// ---------------------------------------------------------------- load

namespace {

// Runs before the types are registered and the materials are made, as it sets both the card mode
// and the texture index they go on to use.
void loadAtlas()
{
    std::string atlas = "terrain/grass/radialclutter.dds";
    if (grassScenarioMode()) {
        atlas = scenResolveTerrainPath("radialclutter.dds");
        grassSetCardMode(1);
    } else {
        grassSetCardMode(2);
    }
    g_grassAtlas = oglLoadTexture(atlas.c_str(), -1, 0);
}

// The order of calls matters: cell scales and colour offsets are global settings, changed between
// registrations so that they apply to some types and not to others. The core renderer in scenario
// mode uses cells 0 to 3 only; all other cases take the larger cell set.
void registerTypes(ArboraGrassDeprecated* r, bool legacy)
{
    const bool coreScenario = !legacy && grassScenarioMode();
    const std::vector<int> fieldCells = coreScenario ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{8, 9, 10, 11, 12, 4};
    const std::vector<int> clutterCells = coreScenario ? std::vector<int>{0} : std::vector<int>{1, 2};
    const bool smallCells = legacy || !grassScenarioMode();
    if (smallCells) {
        // Cells 4 and 12 are both in the field list used whenever smallCells is true, and are
        // shrunk for those types alone.
        grassSetCellScale(4, 0.35f);
        grassSetCellScale(12, 0.35f);
    }
    static const char* const kField[3] = {"grass1", "grass2", "grass3"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = std::string("terrain/grass/") + kField[i] + ".bmp";
        r->addBitmapType(path.c_str(), kField[i], GRASS_KIND_FIELD, -3, 64, 0, 0, fieldCells);
    }
    // Back to full size before the clutter and clump types are registered.
    grassSetCellScale(4, 1);
    grassSetCellScale(12, 1);
    for (const char* name : {"radclutter", "radclutter2", "radclutter3"})
        r->addBitmapType("terrain/grass/grass_pos.bmp", name, GRASS_KIND_CLUTTER, -0.8f, 16, -0.2f, 0.2f, clutterCells);
    // Clump types are registered without colour offsets.
    grassSetColourOffsets(0, 0, 0, 0);
    static const char* const kClumps[5] = {"radclutter4", "radclutter5", "radclutter6", "radclutter7", "radclutter8"};
    static const int kClumpCards[5] = {4, 8, 4, 5, 5};
    for (int i = 0; i < 5; ++i)
        r->addClumpType(kClumps[i], GRASS_KIND_CLUTTER, 2, 2, -0.6f, kClumpCards[i]);
    if (legacy) {
        // Restarts the random sequence, so whatever the four object clumps draw from it is the
        // same on every load.
        randSeed(3229);
        r->addClumpType("grass1c", GRASS_KIND_OBJECT, 5, 5, -3, 35);
        r->addClumpType("grass2c", GRASS_KIND_OBJECT, 5, 5, -3, 35);
        r->addClumpType("medgrass1c", GRASS_KIND_OBJECT, 4, 50, -3, 250);
        r->addClumpType("biggrass1c", GRASS_KIND_OBJECT, 6, 82, -3, 400);
    }
    // The offsets hold for the next load too.
    grassSetColourOffsets(0.25f, 0.35f, 0, 0);
}

} // namespace

// The helpers above have internal linkage; these four functions pass them on so that the core
// renderer's grassLoad can share them.
void grassLoadAtlas() { loadAtlas(); }
void grassRegisterBuiltInTypes(ArboraGrassDeprecated* r, bool legacy) { registerTypes(r, legacy); }
void grassSetUvUniform(glslProgram* program) { setUv(program); }
glslProgram* grassProgramOf(oglMaterial* material) { return programOf(material); }

// Points the material at a program named by the scenario's resolved path, building it if no
// program has that name yet. The name decides the uniform set: one containing "shadow" gets the
// shadow map sampler and its extra uniforms.
void ArboraGrassDeprecated::buildScenarioProgram(oglMaterial* material, const char* name, const char* vertexShader)
{
    std::string resolved = scenResolveTerrainPath(name);
    if (!usableProgramPath(resolved))
        resolved = name;
    OpenGLShader& shaders = OpenGLShader::instance();
    // An already built program has its shaders and sampler units, so only the material's name
    // changes.
    if (glslProgram* existing = shaders.findProgram(resolved.c_str())) {
        (void)existing;
        material->setProgramName(resolved);
        return;
    }
    std::string fragment = scenResolveTerrainPath(name, ".frag");
    const std::string packaged = std::string("fx/shaders/GLSL/grass/") + name + ".frag";
    // The scenario's fragment shader is fetched just to see whether it has any source; a refused
    // path, a null result or an empty source leads to the packaged one.
    glslShader* probe = usableProgramPath(fragment) ? shaders.getFragmentShader(fragment.c_str()) : nullptr;
    if (!probe || probe->source().empty())
        fragment = packaged;
    // Gives back the probe's reference; getProgram below works from the path, not from this
    // object.
    if (probe)
        probe->unref();
    glslProgram* program = shaders.getProgram(resolved.c_str(), vertexShader, fragment.c_str());
    for (const char* utility : {"fx/shaders/GLSL/utility/fogutility.frag", "fx/shaders/GLSL/utility/lightutility.frag"}) {
        glslShader* s = shaders.getFragmentShader(utility);
        program->addShader(s);
        // Released once the program has been given the shader.
        s->unref();
    }
    const bool shadow = std::strstr(name, "shadow") != nullptr;
    program->getUniform("src1", GL_SAMPLER_2D)->setInt(0);
    // These units must match the draw: the atlas is on 0, and the scenario texture on 1, or on 2
    // when the shadow map takes 1. drawOwnCards picks its slot by the same rule.
    program->getUniform("splat", GL_SAMPLER_2D)->setInt(shadow ? 2 : 1);
    if (shadow) {
        program->getUniform("src2", GL_SAMPLER_2D_SHADOW)->setInt(1);
        program->getUniform("origin", GL_FLOAT_VEC3);
        // drawOwnCards never writes rot, so its shadow pass depends on this starting value.
        program->getUniform("rot", GL_FLOAT_VEC4)->setVec4(1, 0, 0, 0);
        program->getUniform("alphatest", GL_FLOAT);
        program->getUniform("uv", GL_FLOAT_VEC2, 64);
        program->getUniform("scale", GL_FLOAT);
        program->getUniform("shadowambient", GL_FLOAT_VEC3);
    } else {
        program->getUniform("alphatest", GL_FLOAT);
        program->getUniform("uv", GL_FLOAT_VEC2, 64);
        program->getUniform("origin", GL_FLOAT_VEC3);
    }
    program->addLightUniforms();
    program->apply();
    // Named last, when the program is complete, since later lookups go through the material's
    // name.
    material->setProgramName(resolved);
}

// The type meshes join the vertex buffer during registration, so the upload comes at the end.
// Without a device, materials and types still exist and loading counts as done.
void ArboraGrassDeprecated::grassLoad()
{
    loadAtlas();
    registerTypes(this, true);
    const int index = materialIndex();
    plainMaterial = new oglMaterial();
    plainMaterial->setTexture(0, g_grassAtlas);
    plainMaterial->legacyMaterial = index;
    plainMaterial->setProgramName("arbgrass");
    shadowMaterial = new oglMaterial();
    shadowMaterial->setTexture(0, g_grassAtlas);
    shadowMaterial->legacyMaterial = index;
    shadowMaterial->setProgramName("arbgrassshadow");
    // Without a GL device (start-up and scenario tests) nothing is compiled or uploaded.
    if (!oglIsDeviceUp()) {
        grassSetLoaded(true);
        return;
    }
    if (grassScenarioMode()) {
        // Done before the programs are looked up below, because this changes the names in both
        // materials.
        buildScenarioProgram(plainMaterial.get(), "arbgrass", "fx/shaders/GLSL/grass/arbgrassscenario.vert");
        buildScenarioProgram(shadowMaterial.get(), "arbgrassshadow", "fx/shaders/GLSL/grass/arbgrassshadowscenario.vert");
    }
    glslProgram* plain = programOf(plainMaterial.get());
    glslProgram* shadow = programOf(shadowMaterial.get());
    if (plain) {
        plain->apply();
        setUv(plain);
    }
    if (shadow) {
        shadow->apply();
        setUv(shadow);
        const float width = float(ShadowMap::instance()->mapWidth);
        // The size of one shadow map texel: a map 2048 wide gives about 0.00049. A width of zero
        // sends 0 instead of dividing by it.
        grassSetUniform(shadow, "scale", [&](Uniform* u) { u->setFloat(width > 0 ? 1.0f / width : 0.0f); });
    }
    oglUseNoProgram();
    if (vertexBuffer)
        vertexBuffer->upload();
    grassSetLoaded(true);
}


// ---------------------------------------------------------------- cull

void ArboraGrassDeprecated::cull()
{
    if (!grassEnabled())
        return;
    std::vector<GrassPatch*>& visible = grassVisibleList();
    visible.clear();
    Vec3d o{};
    worldGetOrigin(&o);
    const float s = oglGetFieldOfView() / 90.0f;
    const Vec3f eye = camEyePosition();
    const Vec3f axis = camViewAxis();
    const float planeD = -(axis.x * eye.x + axis.y * eye.y + axis.z * eye.z);
    for (auto& [key, patch] : m_patches) {
        GrassPatch* p = patch.get();
        // Patches without cards or heights are kept here; the draws skip them.
        if (!p->active)
            continue;
        const float c[3] = {float(p->position[0] - o.x), float(p->position[1] - o.y), float(p->position[2])};
        if (!frustumTestSphere(c, p->radius))
            continue;
        const float d = (c[0] * axis.x + c[1] * axis.y + c[2] * axis.z + planeD) * s;
        // With a limit of 200, a patch is dropped beyond a depth of 205 at a 90 degree view, and
        // beyond 410 at 45 degrees, where s halves the distance.
        if (d > p->maxDistance + 5.0f)
            continue;
        p->viewDistance = d;
        visible.push_back(p);
    }
    if (grassScenarioMode())
        std::stable_sort(visible.begin(), visible.end(),
                         [](const GrassPatch* a, const GrassPatch* b) { return a->viewDistance < b->viewDistance; });
    else
        std::stable_sort(visible.begin(), visible.end(), [](const GrassPatch* a, const GrassPatch* b) {
            // Grouping by type puts patches that share a mesh next to each other; a patch without
            // a type counts as 0 and sorts to the front.
            return (a->type ? a->type->nameHash : 0) < (b->type ? b->type->nameHash : 0);
        });
}

// ---------------------------------------------------------------- draws

bool ArboraGrassDeprecated::beginDraw(oglMaterial* material, bool applyMaterial)
{
    if (!grassEnabled() || grassTypes().empty() || grassVisibleList().empty() || !material)
        return false;
    if (!programOf(material))
        return false;
    oglSetWorldMatrix(kGrassIdentity);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
    if (applyMaterial)
        material->apply();
    // Set after the material is applied, so these values hold whatever the material itself sets.
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglResetClientArrays();
    // With a buffer bound, GL would read the client pointers of the draws as offsets into it.
    oglBindArrayBuffer(0);
    oglSetWorldMatrix(kGrassIdentity);
    return true;
}

// Sets fixed values, not the ones found by beginDraw: code that needs other states after a grass
// draw must set them itself.
void ArboraGrassDeprecated::endDraw()
{
    oglResetClientArrays();
    oglSetWorldMatrix(kGrassIdentity);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
}

void ArboraGrassDeprecated::drawTypeMeshes(bool shadowed)
{
    oglMaterial* material = shadowed ? shadowMaterial.get() : plainMaterial.get();
    if (!beginDraw(material, !shadowed))
        return;
    glslProgram* program = programOf(material);
    oglSetRenderState(oglRENDERSTATE_ALPHAREF, kAlphaReference);
    Vec3d o{};
    worldGetOrigin(&o);
    ShadowMap* shadows = shadowed ? ShadowMap::instance() : nullptr;
    for (GrassPatch* p : grassVisibleList()) {
        if (!p->active)
            continue;
        // Comes before the mesh checks, so the fade clock runs even for a patch that cannot be
        // drawn yet.
        fadeIn(p);
        const GrassType* t = p->type;
        // A patch whose height list doesn't fit its type's mesh is not drawn; every type's mesh
        // went into the renderer's buffer when it was registered.
        if (!t || t->indices.empty() || t->meshPart < 0 || !vertexBuffer || p->heights.size() < size_t(t->vertexCount))
            continue;
        if (shadows) {
            // The shadow map is bound for each patch's own position, on unit 1, so the material
            // has to be applied again every time.
            shadows->bindMaterialAt(material, p->position[0], p->position[1], p->position[2], 1);
            material->apply();
        }
        grassSetUniform(program, "origin", [&](Uniform* u) {
            // Subtracted before the cast to float, which keeps the fraction: 5000000.3 less
            // 5000000 is 0.3, while a float that large moves in steps of 0.5.
            u->setVec3(float(p->position[0] - o.x), float(p->position[1] - o.y), float(p->position[2] - o.z));
        });
        grassSetUniform(program, "rot", [&](Uniform* u) { u->setVec4(p->rotation); });
        grassSetUniform(program, "alphatest", [&](Uniform* u) { u->setFloat(p->alphaTest); });
        // The heights from memory (no array buffer bound), the mesh from its uploaded part.
        oglBindArrayBuffer(0);
        // One tightly packed float for each mesh vertex; the size check above keeps GL's reads
        // inside the vector.
        oglSetTexCoordPointer(GL_TEXTURE1, 1, GL_FLOAT, 0, p->heights.data());
        vertexBuffer->draw(t->meshPrimitive, t->meshPart);
    }
    if (shadows)
        shadows->endReceive(1);
    oglUseNoProgram();
    endDraw();
}

void ArboraGrassDeprecated::drawOwnCards(bool shadowed)
{
    oglMaterial* material = shadowed ? shadowMaterial.get() : plainMaterial.get();
    if (!beginDraw(material, !shadowed))
        return;
    glslProgram* program = programOf(material);
    Vec3d o{};
    worldGetOrigin(&o);
    if (shadowed) {
        // One shadow set-up serves the whole pass here, unlike the binding for each patch in
        // drawTypeMeshes.
        ShadowMap::instance()->applyMaterial(material, 1);
        material->apply();
    }
    // The world origin itself, sent once for all patches, where drawTypeMeshes sends each patch's
    // offset from it.
    grassSetUniform(program, "origin", [&](Uniform* u) { u->setVec3(float(o.x), float(o.y), float(o.z)); });
    // A reference to the member, so the last bound texture is remembered between draws, separately
    // for the plain and shadowed materials.
    int& last = shadowed ? lastScenarioShadowTexture : lastScenarioTexture;
    const unsigned slot = shadowed ? 2 : 1;
    for (GrassPatch* p : grassVisibleList()) {
        if (!p->active)
            continue;
        if (p->firstDraw == 0)
            p->firstDraw = gmlpFrameTime;
        // Rebinds only on a change; a negative index means the patch brings no texture and the
        // last one stays.
        if (p->texture >= 0 && p->texture != last) {
            material->setTexture(slot, p->texture);
            material->bindTextures();
            last = p->texture;
        }
        fadeIn(p);
        if (p->indices.empty() || p->cards.empty())
            continue;
        grassSetUniform(program, "alphatest", [&](Uniform* u) { u->setFloat(p->alphaTest); });
        // A vertex is six floats, 24 bytes: four for the position, then one value for texture unit
        // 0 and one for unit 1, which only the shadowed pass reads.
        oglSetVertexPointer(4, GL_FLOAT, 24, p->cards.data());
        oglSetTexCoordPointer(GL_TEXTURE0, 1, GL_FLOAT, 24, p->cards.data() + 4);
        if (shadowed)
            oglSetTexCoordPointer(GL_TEXTURE1, 1, GL_FLOAT, 24, p->cards.data() + 5);
        // Indices are 16 bits wide, so a patch can address at most 65536 vertices.
        oglDrawElements(GL_TRIANGLES, int(p->indices.size()), GL_UNSIGNED_SHORT, p->indices.data());
    }
    if (shadowed)
        ShadowMap::instance()->endReceive(1);
    oglUseNoProgram();
    endDraw();
}

// The plain and scenario draws differ in where the geometry comes from; the flag chooses the
// material and whether shadows are received.
void ArboraGrassDeprecated::drawPlain() { drawTypeMeshes(false); }
void ArboraGrassDeprecated::drawShadowed() { drawTypeMeshes(true); }
void ArboraGrassDeprecated::drawScenario() { drawOwnCards(false); }
void ArboraGrassDeprecated::drawScenarioShadowed() { drawOwnCards(true); }

// Builds the card into the patch's own arrays, which drawOwnCards reads; always reports success.
bool ArboraGrassDeprecated::addCard(const double point[3], GrassPatch* patch, float size, int cell, float shade)
{
    buildPatchCard(patch, point, size, cell, shade);
    return true;
}
