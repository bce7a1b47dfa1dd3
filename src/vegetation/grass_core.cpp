// The core grass renderer: every card one instance of a unit card mesh, the visible patches'
// records packed into batches of the "arboragrass" buffer texture and drawn with one instanced
// draw each. Cards come only from placement by rays and generated cards; the type meshes of the
// legacy path are not drawn here.
#include "vegetation/grass.h"
#include "vegetation/grass_local.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "phys/phys.h"
#include "phys/physgeomobject.h"
#include "phys/physspace.h"
#include "render/frustum.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/uniform.h"
#include "render/vertexbuffer.h"

#include <GL/glew.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

// Places grass cards where downward rays meet ground that accepts them, and draws them by hardware
// instancing. placeByRays fills a patch's instance floats through addCard; cull gathers the
// patches in view into the shared visible list, and drawPlain hands that list to streamInstances,
// which cuts it into batches for drawInstances. grassLoad has to come before drawing, since it
// makes the material, the card mesh and the instance buffer. The visible list holds plain pointers
// to patches that m_patches owns, so an entry is good only while its patch lives.
std::vector<GrassPatch*>& grassVisibleList();

namespace {

// About 0.33, the value at which the legacy renderer's fade-in ends; cards here are drawn with it
// from the start.
constexpr float kAlphaTest = 84.0f / 255.0f;
// Category bit of the geoms that end a placement in placeByRays.
constexpr uint32_t kGeomNoGrass = 0x1000000;


int coreMaterialIndex()
{
    const int m = oglFindMaterial(grassScenarioMode() ? "grassca2" : "grass");
    return m >= 0 ? m : oglDefaultMaterialIndex();
}

} // namespace

ArboraGrass::~ArboraGrass() = default;

// Each vertex is x, y, z and a corner number from 0 to 3. grassLoad passes top as -1 because z
// counts downward in the render frame, so the card stands one unit above its ground point.
void ArboraGrass::buildCoreCardMesh(float halfWidth, float top)
{
    if (!vertexBuffer)
        return;
    float v[32] = {-halfWidth, 0, top, 0, -halfWidth, 0, 0, 1, halfWidth, 0, 0, 2, halfWidth, 0, top, 3};
    // The second quad: the first turned a quarter about the vertical.
    const float a = 1.5707964f, c = std::cos(a), s = std::sin(a);
    // Vertex i of the first quad gives vertex i + 4, at float 16 + 4 * i. With a half width of
    // 0.5, the corner at (-0.5, 0) lands at about (0, -0.5); height and corner number carry over.
    for (int i = 0; i < 4; ++i) {
        const float x = v[4 * i], y = v[4 * i + 1];
        v[16 + 4 * i] = c * x - s * y;
        v[16 + 4 * i + 1] = s * x + c * y;
        v[16 + 4 * i + 2] = v[4 * i + 2];
        v[16 + 4 * i + 3] = float(i);
    }
    m_cardPart = vertexBuffer->addPart(v, sizeof v);
    // Four floats make the 16-byte stride, so this must change together with the layout of v.
    vertexBuffer->setAttribute(0, 4, GL_FLOAT, 16, 0, m_cardPart);
    m_cardPrimitive = vertexBuffer->addDrawArrays(GL_QUADS, 0, 8, m_cardPart);
}

void ArboraGrass::setInstanceCapacity(uint32_t bytes)
{
    // Batches are cut in whole records, whatever size the buffer came with.
    m_capacity = bytes / GRASS_INSTANCE_BYTES * GRASS_INSTANCE_BYTES;
    // Staging is as large as the buffer, so any batch that streamInstances gathers fits in one
    // upload.
    m_staging.assign(m_capacity, 0);
}

void ArboraGrass::grassLoad()
{
    if (grassIsLoaded())
        return;
    // The atlas goes first: it sets g_grassAtlas, which the material takes below, and the card
    // mode.
    grassLoadAtlas();
    grassRegisterBuiltInTypes(this, false);
    plainMaterial = new oglMaterial();
    plainMaterial->setTexture(0, g_grassAtlas);
    plainMaterial->legacyMaterial = coreMaterialIndex();
    plainMaterial->setProgramName("arbgrass");
    if (vertexBuffer && oglIsDeviceUp()) {
        buildCoreCardMesh(0.5f, -1.0f);
        if (glslProgram* program = grassProgramOf(plainMaterial.get())) {
            // The program is made current before its uniform is written, as glUniform calls act on
            // the program in use.
            program->apply();
            grassSetUvUniform(program);
        }
        oglUseNoProgram();
        vertexBuffer->upload();
        m_instances = oglGetTextureBuffer("arboragrass", GRASS_INSTANCE_BUFFER_BYTES, GL_RGBA32F, GL_DYNAMIC_DRAW);
        if (m_instances) {
            setInstanceCapacity(m_instances->capacity());
            plainMaterial->reserveTextureSlots(1);
            // Slot 0 holds the atlas and slot 1 the instance records, bound as a buffer texture.
            plainMaterial->setTextureName(1, m_instances->glTexture(), GL_TEXTURE_BUFFER);
        }
    }
    // Set without a GL device too; the null instance buffer then makes drawInstances return early.
    grassSetLoaded(true);
}

void ArboraGrass::cull()
{
    if (!grassEnabled())
        return;
    std::vector<GrassPatch*>& visible = grassVisibleList();
    visible.clear();
    Vec3d o{};
    worldGetOrigin(&o);
    // A narrower view counts patches as nearer: at 45 degrees s is 0.5, so a patch 100 units ahead
    // gets a distance of 50 and stays visible farther out.
    const float s = oglGetFieldOfView() / 90.0f;
    const Vec3f eye = camEyePosition();
    const Vec3f v = camViewAxis();
    // Plane constant that makes the sum below the depth along the view axis measured from the eye,
    // not the straight-line distance.
    const float vd = -(v.x * eye.x + v.y * eye.y + v.z * eye.z);
    for (auto& [key, patch] : m_patches) {
        GrassPatch* p = patch.get();
        if (!p->active || p->instances.empty())
            continue;
        const float cx = float(p->position[0] - o.x), cy = float(p->position[1] - o.y), z = float(p->position[2]);
        const float r = p->radius;
        const float box[6] = {cx - r, cy - r, z - 2, cx + r, cy + r, z + 2};
        // Six bits, one for each frustum plane to test.
        uint32_t mask = 0x3F;
        if (frustumCullBox(&mask, box))
            continue;
        const float d = (cx * v.x + cy * v.y + z * v.z + vd) * s;
        if (d > p->maxDistance + 5.0f)
            continue;
        p->viewDistance = d;
        visible.push_back(p);
    }
    // Near to far, so that closer cards tend to fill the depth buffer before those they hide;
    // equal distances keep the order of m_patches.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const GrassPatch* a, const GrassPatch* b) { return a->viewDistance < b->viewDistance; });
}

// The count is in bytes, not records. Every call writes to the same place in the buffer, so the
// draw has to follow its own upload before the next batch replaces it. A failed upload skips the
// draw, which would otherwise show the previous batch's records.
void ArboraGrass::drawInstances(const uint8_t* bytes, uint32_t count)
{
    if (!m_instances || !vertexBuffer || m_cardPart < 0 || count == 0)
        return;
    if (!m_instances->subData(count, bytes, 0))
        return;
    vertexBuffer->drawInstanced(int(count / GRASS_INSTANCE_BYTES), m_cardPrimitive, m_cardPart);
}

// Packs small patches together and splits large ones, returning the number of batches handed to
// drawInstances. With room for 96 bytes and two patches of 64, the second does not fit beside the
// first, so the first is drawn alone and the second after the loop: two batches.
int ArboraGrass::streamInstances(const std::vector<GrassPatch*>& patches)
{
    const uint32_t capacity = m_capacity;
    if (capacity < GRASS_INSTANCE_BYTES)
        return 0;
    int draws = 0;
    uint32_t fill = 0;
    for (const GrassPatch* p : patches) {
        const uint8_t* read = reinterpret_cast<const uint8_t*>(p->instances.data());
        // Rounded down to whole records, so that a trailing partial record never shifts the ones
        // after it.
        uint32_t b = uint32_t(p->instances.size() * sizeof(float)) / GRASS_INSTANCE_BYTES * GRASS_INSTANCE_BYTES;
        // Full slices go straight from the patch's memory without a copy. At a capacity of 96, a
        // patch of 224 bytes is drawn as 96 and 96, and the last 32 are staged.
        while (b > capacity) {
            drawInstances(read, capacity);
            ++draws;
            read += capacity;
            b -= capacity;
        }
        if (b == 0)
            continue;
        // The test is strict: a patch that would fill the batch exactly also starts a new one.
        if (fill + b < capacity) {
            std::memcpy(m_staging.data() + fill, read, b);
            fill += b;
        } else {
            if (fill > 0) {
                drawInstances(m_staging.data(), fill);
                ++draws;
            }
            std::memcpy(m_staging.data(), read, b);
            fill = b;
        }
    }
    if (fill > 0) {
        drawInstances(m_staging.data(), fill);
        ++draws;
    }
    return draws;
}

void ArboraGrass::drawPlain()
{
    const std::vector<GrassPatch*>& visible = grassVisibleList();
    if (!grassEnabled() || visible.empty())
        return;
    const bool device = oglIsDeviceUp() && plainMaterial;
    glslProgram* program = device ? grassProgramOf(plainMaterial.get()) : nullptr;
    if (device) {
        oglResetClientArrays();
        // Cards are flat and seen from both sides, so back faces must be drawn; culling is
        // switched on again at the end.
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
        oglSetWorldMatrix(kGrassIdentity);
        Vec3d o{};
        worldGetOrigin(&o);
        plainMaterial->apply();
        grassSetUniform(program, "origin", [&](Uniform* u) { u->setVec3(float(o.x), float(o.y), float(o.z)); });
        grassSetUniform(program, "alphatest", [&](Uniform* u) { u->setFloat(kAlphaTest); });
    }
    streamInstances(visible);
    if (device) {
        oglUseNoProgram();
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    }
}

// Appends one record of eight floats: position, a zero, and the four values of the chosen card.
// The cell counts only in scenario mode, and the last argument is ignored here.
bool ArboraGrass::addCard(const double point[3], GrassPatch* patch, float size, int cell, float)
{
    float card[4];
    if (grassScenarioMode())
        chooseCardScenario(card, patch->kind, point, size, cell);
    else
        chooseCardNormal(card, patch->kind, point, size);
    patch->instances.insert(patch->instances.end(),
                            {float(point[0]), float(point[1]), float(point[2]), 0.0f, card[0], card[1], card[2], card[3]});
    return true;
}

// Returns true with no patch made for a type without cards, and false for an unknown type or a
// failed query. If the key already has a patch, new cards are appended and its position, radius
// and distance stay as they were.
bool ArboraGrass::placeByRays(GrassRequest* r)
{
    GrassType* t = r ? grassFindType(r->typeName.c_str()) : nullptr;
    if (!t)
        return false;
    if (t->cardCount == 0)
        return true;
    // A fixed seed for each kind restarts the generator, so what is drawn from it repeats from one
    // placement to the next.
    mtSeed(t->kind == GRASS_KIND_FIELD ? 3229 : 3137);
    double p[3];
    physToLocalPosition(p, r->position);
    const double top = p[2] + 1000.0;
    // The loop below reads two offsets for each ray, so the counts must agree before any ray is
    // moved.
    if (!t->query || t->query->ownGeoms().size() != size_t(t->cardCount) ||
        t->positions.size() < 2 * size_t(t->cardCount))
        return false;
    int i = 0;
    for (dxGeom* ray : t->query->ownGeoms()) {
        // Rays start 1000 units above the request and point straight down; the offsets are x, y
        // pairs, so ray 3 uses entries 6 and 7.
        dGeomRaySet(ray, p[0] + t->positions[size_t(2 * i)], p[1] + t->positions[size_t(2 * i + 1)], top, 0, 0, -1);
        ++i;
    }
    t->query->markDirty();
    if (!t->query->run(true))
        return false;
    bool created = false;
    GrassPatch* patch = findOrCreatePatch(uint32_t(r->key), &created);
    if (created) {
        for (int k = 0; k < 3; ++k)
            patch->position[k] = r->position[k];
        patch->active = true;
        patch->radius = t->radius;
        patch->maxDistance = r->maxDistance;
        patch->kind = t->kind;
        if (t->kind == GRASS_KIND_CLUTTER)
            patch->fadeRate = 0.2f;
    }
    std::vector<colliderContact> contacts = t->query->contacts(true);
    grassSortContacts(contacts);
    std::set<dxGeom*> seen;
    for (const colliderContact& c : contacts) {
        // Marked as seen before the surface is checked, so a ray whose first contact refuses grass
        // gets no card from a later one, such as ground under a roof.
        if (!seen.insert(c.geom1).second)
            continue;
        // One such contact ends the whole placement, not just its own ray.
        if (physGeomHasCategory(c.geom2, kGeomNoGrass))
            return false; // the cards of nearer contacts stay
        if (!acceptsGrass(physGeomGetObject(c.geom2)))
            continue;
        double world[3];
        physToWorldPosition(world, c.position);
        world[2] = -world[2];
        // The request's z is the vehicle's height, up positive; culling reads the patch's z in
        // the render frame, as its cards are: a new patch takes the ground its first card stands on.
        if (created && patch->instances.empty())
            patch->position[2] = world[2];
        addCard(world, patch, 1.0f, -1, 1.0f);
    }
    if (!patch->instances.empty())
        return true;
    // Dropped so that a placement whose contacts gave no card leaves no empty patch under this
    // key.
    removePatch(uint32_t(r->key));
    return false;
}
