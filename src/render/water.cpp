// Water materials, queues, drawing and the per-frame water bookkeeping.
#include "render/water.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/pref.h"
#include "fx/fx.h"
#include "render/framebuffer.h"
#include "render/glsl.h"
#include "render/loadtexture.h"
#include "render/ogl_load.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/scn_entity.h"
#include "render/shadow.h"
#include "render/uniform.h"
#include "script/scenario.h"
#include "world/ob.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

// Gathers water surfaces through draw hooks and draws them later in queues, with materials that
// are set up beforehand. The scenario set-ups build the coast, river and ocean materials and point
// an object's drawHook at the matching hook. waterDrawLists empties four queues one after another,
// while waterDraw sends the main queue out in instanced batches. On the way the code notes surface
// depths and heights, which the reflection queries report until waterBeginFrame starts a new
// round. A queue whose material is absent is dropped rather than kept for later.
bool waterShadersEnabled = true;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr uint32_t kWaterColour = 0xFF52594A;
// Largest number of surfaces in one instanced draw. At four floats each, a full batch is 16000
// bytes.
constexpr int kWaterBatch = 1000;
constexpr float kReflectionRange = 800.0f;

// Texture and material indices use -1 for none.
int g_waterTexture = -1;
int g_colourTexture = -1;
int g_normalTexture = -1;
int g_waterMaterial = -1;
int g_cloudyMaterial = -1;
// Set only when waterInitMaterials finishes; until then waterUpdateTime does nothing.
bool g_ready;
RefPtr<oglMaterial> g_ocean;
RefPtr<oglMaterial> g_oceanShadow;

RefPtr<oglMaterial> g_coast, g_river, g_oceanScenario;
RefPtr<oglMaterial> g_coastEffect;
RefPtr<FrameBufferObject> g_foam;
RefPtr<Texture2D> g_foamTexture;
int g_seafoam = -1;
// Marks that drawCoast has built its foam resources. waterKillMaterials clears it together with
// them, so the next coast draw builds them again.
bool g_coastStarted;

// Plain pointers that own nothing: a queued object has to outlive the draw or the clearing of its
// queue.
std::vector<OBJECT*> g_water, g_coastQueue, g_riverQueue, g_oceanQueue;
std::vector<float> g_batch; // four floats a surface: translation, heading

bool g_drawn;
float g_nearest = FLT_MAX;
bool g_trackFirst = true;
float g_candidate;
float g_height;

// Each clock starts at its first reading.
struct Clock {
    bool started = false;
    uint32_t start = 0;
    // A first reading at 5000 returns 0; a reading at 6500 then returns 1.5.
    float seconds()
    {
        if (!started) {
            started = true;
            start = gmlpFrameTime;
        }
        return float(gmlpFrameTime - start) * 0.001f;
    }
};
Clock g_timeClock, g_coastClock, g_riverClock, g_oceanClock;

bool reflections() { return prefAppWaterreflections != 0; }
bool shaders() { return prefAppEnableh2oshaders != 0; }
// Callers read this once per draw and keep the answer, because beginning and ending shadow
// receiving must take the same branch.
bool shadowReceiving()
{
    ShadowMap* s = ShadowMap::instance();
    return s->enabled && s->isActive();
}

// The cloudy material differs in having a black specular colour. Before set-up, or after the
// materials are killed, the index is -1 and the library's default material stands in.
int weatherMaterial()
{
    int m = fxIsOvercast() ? g_cloudyMaterial : g_waterMaterial;
    return m >= 0 ? m : oglGetLibraryDefaultMaterial();
}

// Does nothing without a material or a program, so a material needs its program name before its
// uniforms are set. A uniform that can't be had is skipped quietly.
void setFloat(oglMaterial* m, const char* name, float v)
{
    glslProgram* p = m ? m->getProgram() : nullptr;
    if (!p)
        return;
    Uniform* u = p->findUniform(name);
    if (!u)
        u = p->getUniform(name, GL_FLOAT);
    if (u)
        u->setFloat(v);
}

std::string scenarioPath(const char* file) { return scenResolveTerrainPath(ScenarioManager::GetInstance(), file, 0); }

// The scenario's file, else the shared one.
int loadFallback(const char* scenarioFile, const char* shared, int flags)
{
    // A negative index counts as a failed load and sends the search on to the shared file.
    int index = loadTexture(scenarioPath(scenarioFile), flags, 0);
    return index >= 0 ? index : loadTexture(shared, flags, 0);
}

// There is no shared height map to fall back on. A failed load only prints the message, and the
// index is returned and put in the material's slot all the same.
int loadHeight(const char* message)
{
    int index = loadTexture(scenarioPath("waterheight.dds"), 0, 0);
    if (!oglIsTextureLevelValid(index, 0))
        dbgPrintf("%s", message);
    return index;
}

// Called on each draw rather than once at set-up, so a change of the reflection preference shows
// at the next draw.
void setReflectionSlot(oglMaterial* m, unsigned slot, int otherwise)
{
    if (reflections())
        m->setTextureObject(slot, scnGetReflectionTexture());
    else
        m->setTexture(slot, otherwise);
}

void nearest(const OBJECT* o) { g_nearest = std::min(g_nearest, o->viewDepth); }

void track(const OBJECT* o)
{
    float h = o->sphereCentre[2];
    // The first surface after waterBeginFrame sets the height outright, so there is a value even
    // when only one surface is tracked. A negative depth counts as 0.
    if (g_trackFirst) {
        g_trackFirst = false;
        g_height = h;
        g_candidate = std::max(o->viewDepth, 0.0f);
        return;
    }
    for (const float* off : {o->boxOffsetMin, o->boxOffsetMax}) {
        float sq = off[0] * off[0] + off[1] * off[1] + off[2] * off[2];
        if (g_candidate > sq) {
            g_height = h;
            g_candidate = sq;
        }
    }
    if (g_candidate > o->viewDepth) {
        g_height = h;
        g_candidate = o->viewDepth;
    }
}

// An object's own vertices, when it has them, take the place of its entity geometry. The world
// matrix is set first because both routes draw under it.
void drawSurface(OBJECT* o)
{
    oglSetWorldMatrix(o->matrix);
    if (o->ownVertices && o->ownVertexCount > 0)
        oglDrawPrimitive(GL_TRIANGLES, OGL_NCVERTEX, o->ownVertices, o->ownVertexCount);
    else
        scnDrawEntityGeometry(o);
}

// The shadow flag and unit must be the ones the material was applied with: endReceive closes what
// applyMaterial opened on that unit, and otherwise the program is simply released.
void endScenarioDraw(bool shadow, int unit)
{
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    oglSetWorldMatrix(kIdentity);
    oglSetActiveTextureUnit(0);
    oglSetTextureMatrix(kIdentity);
    if (shadow)
        ShadowMap::instance()->endReceive(unit);
    else
        oglUseNoProgram();
}

// Draws a scenario queue with the material applied (tracking for reflections), restores the
// state and empties the queue.
void drawScenarioQueue(std::vector<OBJECT*>& queue, bool findNearest, bool shadow, int unit)
{
    for (OBJECT* o : queue) {
        if (findNearest)
            nearest(o);
        if (reflections())
            track(o);
        drawSurface(o);
    }
    endScenarioDraw(shadow, unit);
    queue.clear();
}

// Works in two passes. The effect material first draws one surface into a 256 by 256 foam texture,
// then the coast material draws the whole queue with that texture in slot 3.
void drawCoast()
{
    if (g_coastQueue.empty())
        return;
    // Emptying the queue here keeps its pointers from piling up and being drawn in a later frame.
    if (!g_coast) {
        g_coastQueue.clear();
        return;
    }
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    g_drawn = true;
    float t = g_coastClock.seconds();
    setFloat(g_coast.get(), "time", t);
    if (!g_coastStarted) {
        g_coastStarted = true;
        g_seafoam = loadTexture(scenarioPath("seafoam.dds"), 0, 0);
        if (!oglIsTextureLevelValid(g_seafoam, 0))
            dbgPrintf("Coast scenarios need seafoam.dds");
        g_coastEffect = RefPtr<oglMaterial>(new oglMaterial);
        g_coastEffect->setProgramName("coasteffect");
        g_foamTexture = RefPtr<Texture2D>(new Texture2D);
        // The same size as the viewport set for the foam pass below; change both together.
        g_foamTexture->setTextureSize(256, 256);
        g_foamTexture->setInternalFormat(GL_RGBA8);
        g_foamTexture->setSourceFormat(GL_RGBA);
        g_foamTexture->setSourceType(GL_UNSIGNED_BYTE);
        g_foamTexture->setFilter(Texture::MIN_FILTER, GL_LINEAR);
        g_foamTexture->setFilter(Texture::MAG_FILTER, GL_LINEAR);
        g_foamTexture->setWrap(Texture::WRAP_S, GL_CLAMP);
        g_foamTexture->setWrap(Texture::WRAP_T, GL_CLAMP);
        g_foam = RefPtr<FrameBufferObject>(new FrameBufferObject);
        g_foam->setAttachment(FrameBufferObject::COLOR0, g_foamTexture.get());
    }
    oglMaterial* effect = g_coastEffect.get();
    effect->setTextureObject(0, scnGetParticleTexture());
    // Slot 4 is where waterInitCoast puts the height map, so the effect reads the same texture.
    // The count test keeps a material with fewer slots from being read past its end.
    effect->setTextureName(1, g_coast->textureSlotCount() >= 5 ? g_coast->textureName(4) : 0, GL_TEXTURE_2D);
    effect->setTexture(2, g_seafoam);

    // If the framebuffer can't be bound or is incomplete, the clear and the foam geometry are
    // skipped, but the coast itself is still drawn.
    bool intoFoam = g_foam->bind() && g_foam->complete();
    int vx, vy, vw, vh;
    // Read before the foam pass changes it, and put back before the coast is drawn to the normal
    // target.
    oglGetViewport(&vx, &vy, &vw, &vh, nullptr, nullptr);
    if (intoFoam) {
        oglSetViewport(0, 0, 256, 256);
        oglPushRenderState(oglRENDERSTATE_CLEARCOLOR);
        oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF000000);
        oglClear(1);
        oglPopRenderState(oglRENDERSTATE_CLEARCOLOR);
    }

    // Swings between -1 and 1 about every 10.5 seconds (2 pi / 0.6).
    float s = std::sin(0.6f * t);
    OBJECT* first = g_coastQueue.front();
    float world[16];
    // The shift goes into a copy, so the object's own matrix stays put for the main pass.
    memcpy(world, first->matrix, sizeof world);
    world[13] += s;
    oglSetWorldMatrix(world);
    // Fades against the shift: at s = 1 alpha is 0, at s = 0 it is 0.5 and at s = -1 it is 1.
    setFloat(effect, "alpha", (1.0f - s) * 0.5f);

    oglMaterial* coast = g_coast.get();
    setReflectionSlot(coast, 2, g_waterTexture);
    coast->setTextureObject(3, g_foamTexture.get());
    bool shadow = shadowReceiving();
    // Slot 5 belongs to the shadow map while shadows are received; otherwise a white texture fills
    // it.
    if (!shadow)
        coast->setTexture(5, oglGetWhiteTexture());
    coast->legacyMaterial = weatherMaterial();

    effect->apply();
    // Only the front surface of the queue goes into the foam texture.
    if (intoFoam)
        scnDrawEntityGeometry(first);
    // The foam target must be released before the coast pass samples its texture, since reading a
    // texture while rendering into it is undefined in GL.
    g_foam->unbind();
    if (shadow)
        ShadowMap::instance()->applyMaterial(coast, 5);
    coast->apply();
    oglSetViewport(vx, vy, vw, vh);
    drawScenarioQueue(g_coastQueue, true, shadow, 5);
}

// A single pass with the layout from waterInitRiver: slots 2, 3 and 6, left at -1 there, are
// filled here before the material is applied.
void drawRiver()
{
    if (g_riverQueue.empty())
        return;
    if (!g_river) {
        g_riverQueue.clear();
        return;
    }
    oglMaterial* river = g_river.get();
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    g_drawn = true;
    setFloat(river, "time", g_riverClock.seconds());
    setReflectionSlot(river, 2, g_waterTexture);
    river->setTextureObject(3, scnGetParticleTexture());
    bool shadow = shadowReceiving();
    // Unit 6 here and in the drawScenarioQueue call below have to agree, or endReceive would close
    // a different unit.
    if (shadow)
        ShadowMap::instance()->applyMaterial(river, 6);
    else
        river->setTexture(6, oglGetWhiteTexture());
    river->legacyMaterial = weatherMaterial();
    river->apply();
    drawScenarioQueue(g_riverQueue, true, shadow, 6);
}

// Takes no shadows and records no depths, so these surfaces set g_drawn but leave g_nearest alone.
void drawOceanScenario()
{
    if (g_oceanQueue.empty())
        return;
    if (!g_oceanScenario) {
        g_oceanQueue.clear();
        return;
    }
    oglMaterial* ocean = g_oceanScenario.get();
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    g_drawn = true;
    setFloat(ocean, "time", g_oceanClock.seconds());
    setReflectionSlot(ocean, 1, g_waterTexture);
    ocean->setTextureObject(2, scnGetParticleTexture());
    ocean->legacyMaterial = weatherMaterial();
    ocean->apply();
    drawScenarioQueue(g_oceanQueue, false, false, 0);
}

// Draws the main queue in one of two ways. With water shaders on, one material is applied for the
// whole queue; with them off, the program and texture are set again for each surface.
void drawWaterQueueLegacy()
{
    if (g_water.empty())
        return;
    // Without the ocean material (failed set-up) the surfaces can't be drawn: drop them.
    if (!g_ocean) {
        g_water.clear();
        return;
    }
    g_drawn = true;
    oglMaterial* ocean = g_ocean.get();
    oglMaterial* shadowMaterial = g_oceanShadow.get();
    ocean->legacyMaterial = weatherMaterial();
    if (shaders()) {
        // The shadow variant needs scenario terrain as well as its material; elsewhere the plain
        // ocean material draws the queue even when shadows are active.
        bool scenario = scenarioTerrainActive != 0 && shadowMaterial;
        if (reflections())
            ocean->setTextureObject(2, scnGetReflectionTexture());
        else
            ocean->setTexture(2, oglGetWhiteTexture());
        if (scenario)
            setReflectionSlot(shadowMaterial, 2, g_waterTexture);
        ocean->setTextureObject(3, scnGetParticleTexture());
        if (scenario) {
            shadowMaterial->setTextureObject(3, scnGetParticleTexture());
            // Both materials follow the same weather, so switching between them doesn't change the
            // lighting material.
            shadowMaterial->legacyMaterial = ocean->legacyMaterial;
        }
        bool shadow = scenario && shadowReceiving();
        if (shadow) {
            ShadowMap::instance()->applyMaterial(shadowMaterial, 4);
            shadowMaterial->apply();
        } else {
            ocean->apply();
        }
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
        // Lets a surface pass at a depth equal to what is already drawn. It is set here and not
        // put back by this function.
        oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_LEQUAL);
        for (OBJECT* o : g_water) {
            nearest(o);
            drawSurface(o);
        }
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
        oglSetWorldMatrix(kIdentity);
        // Unit 4 matches the applyMaterial call above.
        if (shadow)
            ShadowMap::instance()->endReceive(4);
        else
            oglUseNoProgram();
    } else {
        oglUseNoProgram();
        for (OBJECT* o : g_water) {
            oglSetWorldMatrix(o->matrix);
            ocean->applyProgram();
            ocean->bindTexture(0, GL_TEXTURE_2D);
            if (o->ownVertices && o->ownVertexCount > 0)
                oglDrawPrimitive(GL_TRIANGLES, OGL_NCVERTEX, o->ownVertices, o->ownVertexCount);
            else
                scnDrawEntityGeometry(o);
        }
    }
    g_water.clear();
}

// Walks the queue from the back and joins neighbours that share vertex data. For a queue of A, A,
// B it adds B, flushes it when A turns up, then draws both A surfaces in one instanced call.
void drawWaterQueueCore()
{
    if (g_water.empty())
        return;
    if (!g_ocean) {
        g_water.clear();
        return;
    }
    g_drawn = true;
    oglSetWorldMatrix(kIdentity);
    oglMaterial* ocean = g_ocean.get();
    setReflectionSlot(ocean, 2, g_waterTexture);
    ocean->setTextureObject(3, scnGetParticleTexture());
    ocean->legacyMaterial = weatherMaterial();
    ocean->apply();
    OBJECT* previous = nullptr;
    for (auto it = g_water.rbegin(); it != g_water.rend(); ++it) {
        OBJECT* o = *it;
        // The flush has to come before the new record is added, and with the previous object,
        // because one batch is drawn with a single object's geometry.
        if (previous && obGetVertexData(o) != obGetVertexData(previous))
            waterBatchObject(previous, true);
        waterBatchObject(o, false);
        previous = o;
    }
    // The loop flushes only on a change of geometry, so the last run is still waiting here. The
    // queue wasn't empty and the hooks never add null, so there is a previous object.
    waterBatchObject(previous, true);
    g_water.clear();
}

// Rounds the size down to whole 16-byte records: three surfaces send 48 bytes. When the block
// buffer isn't found, nothing is sent.
void uploadBatch()
{
    if (oglTextureObject* buffer = oglFindBlockBuffer("dynamicglobal"))
        buffer->subData(uint32_t(g_batch.size() * sizeof(float)) & ~15u, g_batch.data(), 0);
}

} // namespace

// ---------------------------------------------------------------- materials

void waterLoadTextures()
{
    // Scenario terrain takes its textures from the scenario's own path with no fallback here. This
    // must run before the ocean material is built, which copies the two indices into its slots.
    if (scenarioTerrainActive) {
        g_colourTexture = loadTexture(scenarioPath("water1.dds"), 0, 0);
        g_normalTexture = loadTexture(scenarioPath("water1_normal.dds"), LOADTEX_FLIP_VERTICAL, 0);
    } else {
        g_colourTexture = loadTexture("terrain/to/water1.dds", 0, 0);
        g_normalTexture = loadTexture("terrain/to/water/water1_normal.dds", LOADTEX_FLIP_VERTICAL, 0);
    }
}

// Replaces g_ocean, so pointers from waterGetOceanMaterial should be fetched again afterwards.
// Slot 4 gets the buffer that uploadBatch fills with the surface records.
void waterInitCoreMaterial()
{
    RefPtr<oglMaterial> m(new oglMaterial);
    m->setTexture(0, g_colourTexture);
    m->setTexture(1, g_normalTexture);
    if (oglTextureObject* buffer = oglFindBlockBuffer("dynamicglobal"))
        m->setTextureName(4, buffer->glTexture(), GL_TEXTURE_BUFFER);
    m->setProgramName("water");
    m->legacyMaterial = g_waterMaterial;
    g_ocean = m;
}

bool waterInitMaterials()
{
    waterLoadTextures();
    int water = oglCreateTexture(-1, 0, 256, 256, 32, 2, 0);
    // Stops before any material exists. g_ocean then stays as it was and g_ready isn't set.
    if (!oglIsTextureLevelValid(water, 0))
        return false;
    g_waterTexture = water;
    for (int level = 0; level < OGL_MAX_MIP_LEVELS; ++level)
        if (oglIsTextureLevelValid(water, level))
            scnFillTextureLevel(water, level, kWaterColour);

    OglMaterialDesc d = {};
    d.diffuse = {1, 1, 1, 1};
    d.ambient = {0.05f, 0.05f, 0.05f, 1};
    d.specular = {1, 1, 1, 1};
    d.emissive = {0, 0, 0, 1};
    d.power = 64;
    g_waterMaterial = oglAddMaterial(&d);
    oglSetMaterialEntryName(g_waterMaterial, "WaterMaterial");
    oglRegisterMaterialName("WaterMaterial", g_waterMaterial);
    // The descriptor is reused, so the cloudy material shares all values but the specular colour.
    d.specular = {0, 0, 0, 1};
    g_cloudyMaterial = oglAddMaterial(&d);
    oglSetMaterialEntryName(g_cloudyMaterial, "WaterMaterialCloudy");
    oglRegisterMaterialName("WaterMaterialCloudy", g_cloudyMaterial);

    if (oglIsLegacyProfile()) {
        RefPtr<oglMaterial> ocean(new oglMaterial);
        ocean->setTexture(0, g_colourTexture);
        ocean->setTexture(1, g_normalTexture);
        ocean->setProgramName("ocean");
        ocean->legacyMaterial = g_waterMaterial;
        ocean->getProgram();
        g_ocean = ocean;
        RefPtr<oglMaterial> shadow(new oglMaterial(*ocean));
        shadow->setProgramName("oceanshadow");
        // One texel of the shadow map in texture coordinates: a width of 2048 gives 1/2048, about
        // 0.00049. The program name comes first because setFloat needs a program.
        setFloat(shadow.get(), "scale", 1.0f / float(ShadowMap::instance()->mapWidth));
        g_oceanShadow = shadow;
    } else {
        waterInitCoreMaterial();
    }
    setFloat(g_ocean.get(), "alpha", 1.0f);
    g_ready = true;
    return true;
}

// Brings the water state back to where set-up can run again. Fresh clocks mean that water time
// restarts at 0 with the next reading.
void waterKillMaterials()
{
    g_ocean = nullptr;
    g_oceanShadow = nullptr;
    g_coast = g_river = g_oceanScenario = nullptr;
    g_coastEffect = nullptr;
    g_foam = nullptr;
    g_foamTexture = nullptr;
    g_coastStarted = false;
    g_ready = false;
    g_waterTexture = g_colourTexture = g_normalTexture = g_seafoam = -1;
    g_waterMaterial = g_cloudyMaterial = -1;
    g_timeClock = g_coastClock = g_riverClock = g_oceanClock = Clock{};
    waterClearLists();
    g_batch = {};
}

// ---------------------------------------------------------------- scenario set-ups

void waterInitCoast(OBJECT* o, const char* program)
{
    int normal = loadFallback("water1_normal.dds", "terrain/to/water/water1_normal.dds", 0);
    int height = loadHeight("Coast scenarios need waterheight.dds");
    RefPtr<oglMaterial> m(new oglMaterial);
    m->setProgramName(program ? program : "");
    setFloat(m.get(), "scale", 1.0f / float(ShadowMap::instance()->mapWidth));
    m->setTextureObject(0, scnGetSceneCopyTexture());
    m->setTexture(1, normal);
    // Slots 2, 3 and 5 are placeholders that drawCoast fills with the reflection, the foam and the
    // white texture; with shadows on, slot 5 is left to the shadow map.
    m->setTexture(2, -1);
    m->setTexture(3, -1);
    m->setTexture(4, height);
    m->setTexture(5, -1);
    g_coast = m;
    // The material is shared by all coast surfaces; the object only gets its hook. Null is
    // accepted and then just the material is built.
    if (o)
        o->drawHook = waterCoastHook;
}

// Unlike the coast it also loads a colour texture, which moves the scene copy to slot 5 and the
// shadow slot to 6. Calling it again replaces the river material for surfaces already hooked.
void waterInitRiver(OBJECT* o, const char* program)
{
    int colour = loadFallback("water1.dds", "terrain/to/water1.dds", 0);
    int normal = loadFallback("water1_normal.dds", "terrain/to/water/water1_normal.dds", 0);
    int height = loadHeight("River scenarios need waterheight.dds");
    RefPtr<oglMaterial> m(new oglMaterial);
    m->setProgramName(program ? program : "");
    setFloat(m.get(), "scale", 1.0f / float(ShadowMap::instance()->mapWidth));
    m->setTexture(0, colour);
    m->setTexture(1, normal);
    m->setTexture(2, -1);
    m->setTexture(3, -1);
    m->setTexture(4, height);
    m->setTextureObject(5, scnGetSceneCopyTexture());
    m->setTexture(6, -1);
    g_river = m;
    if (o)
        o->drawHook = waterRiverHook;
}

void waterInitDefault(OBJECT* o, const char* program)
{
    int normal = loadFallback("water1_normal.dds", "terrain/to/water/water1_normal.dds", 0);
    RefPtr<oglMaterial> m(new oglMaterial);
    m->setProgramName(program ? program : "");
    m->setTexture(0, normal);
    // drawOceanScenario fills slots 1 and 2 with the reflection and particle textures before
    // applying the material.
    m->setTexture(1, -1);
    m->setTexture(2, -1);
    g_oceanScenario = m;
    if (o)
        o->drawHook = waterOceanHook;
}

// ---------------------------------------------------------------- hooks

void waterSetTerrainHook(OBJECT* o)
{
    if (o)
        o->drawHook = waterQueueHook;
}

void waterSetObjectHook(OBJECT* o)
{
    if (o)
        o->drawHook = waterObjectHook;
}

void waterSetTrackHook(OBJECT* o)
{
    if (o)
        o->drawHook = waterTrackHook;
}

// Null is ignored but still returns true, as in the other hooks.
bool waterQueueHook(OBJECT* o)
{
    if (o)
        g_water.push_back(o);
    return true;
}

// The preference is read as the surface is queued. With shaders off it joins the main queue, whose
// drawing doesn't need the coast material.
bool waterCoastHook(OBJECT* o)
{
    if (o)
        (shaders() ? g_coastQueue : g_water).push_back(o);
    return true;
}

bool waterRiverHook(OBJECT* o)
{
    if (o)
        (shaders() ? g_riverQueue : g_water).push_back(o);
    return true;
}

bool waterOceanHook(OBJECT* o)
{
    if (o)
        (shaders() ? g_oceanQueue : g_water).push_back(o);
    return true;
}

// Tracks the height while queuing, because the main queue's draw functions don't call track
// themselves.
bool waterTrackHook(OBJECT* o)
{
    if (!o)
        return true;
    if (shaders() && reflections())
        track(o);
    g_water.push_back(o);
    return true;
}

// Queues like the others, but a blended object doesn't wait for the normal water draw: it is drawn
// at once along with everything queued before it.
bool waterObjectHook(OBJECT* o)
{
    if (!o)
        return true;
    bool legacy = oglIsLegacyProfile();
    if (legacy && !shaders()) {
        g_water.push_back(o);
        return true;
    }
    if (reflections())
        track(o);
    // Pushed before the blended test, so the immediate draw includes this surface.
    g_water.push_back(o);
    if (o->flags2 & OBJECT2_BLENDED) {
        if (legacy)
            waterDrawLists();
        else
            drawWaterQueueCore();
    }
    return true;
}

// ---------------------------------------------------------------- drawing

void waterDrawLists()
{
    drawCoast();
    drawRiver();
    drawOceanScenario();
    drawWaterQueueLegacy();
}

void waterDraw() { drawWaterQueueCore(); }

// Adds a surface's record, or with flush set draws what has been gathered. The object passed
// supplies the geometry for the whole batch, so the caller must flush before moving on to other
// vertex data.
void waterBatchObject(OBJECT* o, bool flush)
{
    if (!o)
        return;
    if (!flush) {
        const float r[4] = {o->matrix[12], o->matrix[13], o->matrix[14], o->heading};
        g_batch.insert(g_batch.end(), r, r + 4);
        // A full batch is drawn at once. With 1001 surfaces, 1000 go out here and the last one
        // waits for the flush.
        if (int(g_batch.size() / 4) == kWaterBatch) {
            uploadBatch();
            scnDrawEntityInstanced(o, 0, kWaterBatch);
            g_batch.clear();
        }
        return;
    }
    // Happens when the run ended exactly on a full batch: 1000 surfaces have already been drawn,
    // and drawing again would repeat one.
    if (g_batch.empty())
        return;
    uploadBatch();
    int surfaces = int(g_batch.size() / 4);
    // A lone surface takes the ordinary entity path instead of an instanced call with a count of
    // one.
    if (surfaces > 1)
        scnDrawEntityInstanced(o, 0, surfaces);
    else
        scnRenderEntity(o, 0);
    g_batch.clear();
}

// ---------------------------------------------------------------- per frame

void waterClearLists()
{
    g_water.clear();
    g_coastQueue.clear();
    g_riverQueue.clear();
    g_oceanQueue.clear();
}

void oglClearMaterialQueues() { waterClearLists(); }

// Resets what the reflection queries read, so call it before the frame's surfaces are hooked. The
// height itself is kept, and waterGetReflectionHeight goes on giving the last one until a surface
// is tracked.
void waterBeginFrame()
{
    g_drawn = false;
    g_nearest = FLT_MAX;
    g_trackFirst = true;
}

void waterUpdateTime()
{
    if (!g_ready)
        return;
    float t = g_timeClock.seconds();
    setFloat(g_ocean.get(), "time", t);
    // The shadow variant runs its own program with its own time value. Both get the same reading,
    // so the waves don't jump when drawing switches between them.
    if (oglIsLegacyProfile() && scenarioTerrainActive)
        setFloat(g_oceanShadow.get(), "time", t);
}

// g_nearest starts at FLT_MAX, so this stays false until a draw has recorded a depth. A nearest
// depth of 799 passes, 800 doesn't.
bool waterIsReflectionVisible() { return g_drawn && std::fabs(g_nearest) < kReflectionRange; }
float waterGetReflectionHeight() { return g_height; }
bool waterWasDrawn() { return g_drawn; }
float waterNearestDepth() { return g_nearest; }

oglMaterial* waterGetOceanMaterial() { return g_ocean.get(); }
oglMaterial* waterGetOceanShadowMaterial() { return g_oceanShadow.get(); }
oglMaterial* waterGetCoastMaterial() { return g_coast.get(); }
oglMaterial* waterGetRiverMaterial() { return g_river.get(); }
oglMaterial* waterGetOceanScenarioMaterial() { return g_oceanScenario.get(); }
oglMaterial* waterGetCoastEffectMaterial() { return g_coastEffect.get(); }
int waterGetWaterTexture() { return g_waterTexture; }
int waterGetLegacyMaterial(bool cloudy) { return cloudy ? g_cloudyMaterial : g_waterMaterial; }
// A reference to the live queue: it changes with each hook call and is empty after a draw.
const std::vector<OBJECT*>& waterQueue() { return g_water; }
const std::vector<float>& waterBatchRecords() { return g_batch; }
