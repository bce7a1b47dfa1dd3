// Shadow-receiving passes: terrain-object triangle lists, the opaque and multi-texture render
// lists, character models, and the near objects of the late pass.
#include "render/scn_receivers.h"
#include "render/scn_local.h"

#include "app/pi.h"
#include "character/tslanim.h"
#include "core/pref.h"
#include "render/ogl_local.h"
#include "render/rlist.h"
#include "render/shadow.h"
#include "render/vbomesh.h"
#include "script/scenario.h"
#include "world/ob.h"

#include <cstring>

namespace {

void defaultBegin()
{
    scnStep("ShadowMap::beginReceive");
    ShadowMap::instance()->beginReceive();
}
void defaultEnd(int unit) { ShadowMap::instance()->endReceive(unit); }
// Binds per object; a false answer makes the passes skip that object.
bool defaultBind(OBJECT* object) { return ShadowMap::instance()->bindObjectReceiver(object); }
bool defaultSelect(const float*) { return true; }
// With no late queue by default, the late pass draws nothing until hooks supply one.
std::vector<OBJECT*> defaultLate() { return {}; }

const ScnReceiverHooks kDefaults = {defaultBegin, defaultEnd, defaultBind, defaultSelect, defaultLate,
                                    tslAnimUpdateCorpses};
ScnReceiverHooks g_hooks = kDefaults;
// Triangles as packed x, y, z floats in object space, nine to a triangle. The key leads to the
// owning object in g_objects, and a list without an object there isn't drawn.
std::map<int, std::vector<float>> g_lists;
std::map<int, OBJECT*> g_objects;

constexpr uint32_t kReceiverFlags2 = 0x200400;
constexpr uint32_t kAlphaRefMain = 252;

// On while a scenario with a terrain of its own is loaded.
bool scenarioMode() { return scenarioTerrainActive; }

// Normal and specular maps stay off while the surfaces are drawn again.
struct Saved {
    int32_t normal, specular;
};

// Sets up drawing the surfaces a second time over themselves. The result must go to end() with the
// same value of main, or the specular setting and the alpha test would not be put back.
Saved begin(bool main)
{
    Saved saved{prefAppNormalmaps, prefAppBspecular};
    oglClearTextureUnits(0);
    oglResetClientArrays();
    prefAppNormalmaps = 0;
    if (main)
        prefAppBspecular = 0;
    // Source times destination: a shadow value of 0.5 over a colour of 0.8 gives 0.4, and a value
    // of 1 leaves the pixel alone.
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_DST_COLOR);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ZERO);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    // Only pixels whose depth matches exactly are touched, so the receivers must have been drawn
    // before with the same placement. Depth writes can stay off because the values are already
    // there.
    oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_EQUAL);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    if (main) {
        oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_ALPHAFUNC, GL_GEQUAL);
        oglSetRenderState(oglRENDERSTATE_ALPHAREF, kAlphaRefMain);
    }
    scnSetRenderPass(SCN_PASS_RECEIVE);
    g_hooks.beginReceive();
    return saved;
}

void end(bool main, const Saved& saved)
{
    g_hooks.endReceive(0);
    // These go to the engine's defaults and not to the values found by begin(), so nothing else
    // should rely on its own settings surviving the pass.
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, oglDisplaySettings.srcBlend);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, scnDefaultDestBlend());
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, scnDefaultDepthWrites());
    oglSetRenderState(oglRENDERSTATE_ZFUNC, scnDefaultDepthFunc());
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    if (main) {
        oglSetRenderState(oglRENDERSTATE_ALPHAFUNC, GL_GREATER);
        oglSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
        oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
    }
    scnSetRenderPass(SCN_PASS_NORMAL);
    prefAppNormalmaps = saved.normal ? 1 : 0;
    if (main)
        prefAppBspecular = saved.specular ? 1 : 0;
}

// Objects without a material have a negative index, which is kept away from the look-up.
bool interior(const OBJECT* o) { return o->materialIndex >= 0 && piIsInteriorMaterial(o->materialIndex); }

// Positions only, as triangles through the index array.
void drawPositions(OBJECT* o)
{
    const OB_VERTEX* v = obGetVertexData(o);
    if (!v || !o->indices || !o->triangleCount)
        return;
    oglSetVertexPointer(3, GL_FLOAT, OB_VERTEX_STRIDE, v->pos);
    oglDrawElements(GL_TRIANGLES, o->triangleCount * 3, GL_UNSIGNED_SHORT, o->indices);
}

// An object with a hook is drawn by the hook alone when callbacks are allowed, and its return
// value is ignored here.
void drawReceiver(OBJECT* o, bool withCallback)
{
    scnSetWorldMatrixOf(o);
    if (withCallback && o->drawHook) {
        o->drawHook(o);
        return;
    }
    if ((o->flags2 & OBJECT2_MESHRECORD) && (o->arrayMesh || o->mesh)) {
        // The receiving program reads positions only.
        VboMesh* mesh = vboMeshOf(o);
        // The attribute mask belongs to the mesh and serves its ordinary draws too, so it is
        // narrowed for this one call and put back right after. Left narrowed, later draws would
        // lack their other attributes.
        const uint32_t attributes = mesh ? mesh->attributes : 0;
        if (mesh)
            mesh->attributes = VBO_MESH_POSITIONS;
        scnDrawEntityGeometryLegacy(scnPrimitiveOf(o), o);
        if (mesh)
            mesh->attributes = attributes;
        return;
    }
    drawPositions(o);
}

void terrainReceivers()
{
    const OBJECT* last = nullptr;
    for (const auto& [id, list] : g_lists) {
        const auto it = g_objects.find(id);
        // Fewer than nine floats don't make a triangle; this also protects the read of floats 6 to
        // 8 below.
        if (list.size() < 9 || it == g_objects.end() || !it->second)
            continue;
        const OBJECT* o = it->second;
        // The third corner of the first triangle stands for the whole list when the cascade is
        // chosen. It is moved to world space first: with no rotation and a translation of (10, 0,
        // 0), corner (1, 2, 3) becomes (11, 2, 3).
        const float* v = &list[6];
        const float* m = o->matrix;
        const float p[3] = {v[0] * m[0] + v[1] * m[4] + v[2] * m[8] + m[12], v[0] * m[1] + v[1] * m[5] + v[2] * m[9] + m[13],
                            v[0] * m[2] + v[1] * m[6] + v[2] * m[10] + m[14]};
        if (!g_hooks.selectCascade(p))
            continue;
        // Neighbouring lists of the same object share one matrix set-up.
        if (o != last) {
            scnSetWorldMatrixOf(o);
            last = o;
        }
        oglSetVertexPointer(3, GL_FLOAT, 0, list.data());
        // Whole triangles only: 20 floats give 20 / 9 = 2 triangles, so 6 vertices, and the last
        // two floats are left out.
        oglDrawArrays(GL_TRIANGLES, 0, int(list.size() / 9) * 3);
    }
}

} // namespace

// The hooks are copied, so the caller's structure needn't outlive the call. Null brings the
// defaults back.
void scnSetReceiverHooks(const ScnReceiverHooks* hooks) { g_hooks = hooks ? *hooks : kDefaults; }

// The maps are copied but the objects are not: the pointers must stay valid for as long as they
// are in the table.
void scnSetTerrainReceivers(const std::map<int, std::vector<float>>& lists, const std::map<int, OBJECT*>& objects)
{
    g_lists = lists;
    g_objects = objects;
}

// Exchanges the tables without copying. The caller receives the former contents and can put them
// back with a second call.
void scnSwapTerrainReceivers(std::map<int, std::vector<float>>& lists, std::map<int, OBJECT*>& objects)
{
    g_lists.swap(lists);
    g_objects.swap(objects);
}

const std::map<int, std::vector<float>>& scnGetTerrainReceiverLists() { return g_lists; }
const std::map<int, OBJECT*>& scnGetTerrainReceiverObjects() { return g_objects; }

// The distance test is written as a negated "less than" so that a NaN distance is refused as well.
bool scnIsShadowReceiver(const OBJECT* o, int receivers)
{
    if (!o || (o->flags3 & OBJECT3_INTERIOR) || interior(o) || !(o->viewDistance < SCN_RECEIVE_DISTANCE))
        return false;
    // Passing this test isn't enough by itself: a flagged object of class 1 needs both the vehicle
    // and the structure bit.
    if ((o->flags2 & kReceiverFlags2) && !(receivers & SCN_RECEIVE_VEHICLES))
        return false;
    switch (o->modelClass) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8:
        return (receivers & SCN_RECEIVE_STRUCTURES) != 0;
    case 11:
        return (receivers & SCN_RECEIVE_VEHICLES) != 0;
    default:
        return true;
    }
}

void scnRenderShadowReceivers()
{
    if (scenarioMode())
        return;
    const Saved saved = begin(true);
    terrainReceivers();
    const int receivers = prefAppShadowreceivers;
    static std::vector<OBJECT*> objects;
    // The opaque list comes first and lets draw hooks run; the vertex buffer list ignores them.
    for (int list = 0; list < 2; ++list) {
        if (list == 0)
            scnGetOpaqueList(objects);
        else
            scnGetVertexBufferList(objects);
        // Binding comes last in the condition, so it is done only for objects that are going to be
        // drawn.
        for (OBJECT* o : objects)
            if (scnIsShadowReceiver(o, receivers) && g_hooks.bindForObject(o))
                drawReceiver(o, list == 0);
    }
    // Characters are drawn while the receiving states are still set, hence before end().
    if (receivers & SCN_RECEIVE_CHARACTERS) {
        scnStep("tslAnimUpdateCorpses");
        g_hooks.drawCharacters();
    }
    end(true, saved);
}

void scnRenderLateShadowReceivers()
{
    if (scenarioMode() || !(prefAppShadowreceivers & SCN_RECEIVE_LATE))
        return;
    const Saved saved = begin(false);
    // Neither distance nor model class is checked here; whoever fills the queue decides that. Draw
    // hooks are honoured for the whole queue.
    for (OBJECT* o : g_hooks.lateQueue())
        if (o && !(o->flags3 & OBJECT3_INTERIOR) && !interior(o) && g_hooks.bindForObject(o))
            drawReceiver(o, true);
    end(false, saved);
}
