/*
 * Gives the player's vehicle its reflector sight pictures and draws the fast engine parts. A sight
 * hook takes the camera's eye, has texture coordinates worked out for it in the glass's own frame
 * and written into the mesh, then draws the object with the hook set aside. Numbered sights keep
 * their projection in a slot filled on first use, while the direction sight works everything out
 * again at each draw. A hook that returns false has drawn nothing. The engine pass shares the same
 * single-object draw, which can leave its world matrix set, so that pass ends by restoring the
 * identity.
 */
#include "veh/vehdraw.h"

#include "app/cam.h"
#include "core/mat.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/ent.h"
#include "world/ob.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <vector>

namespace {

constexpr uint32_t kHiddenByRange = 0x2000;

void chainDrawn(OBJECT* o, void (*draw)(OBJECT*, void*), void* user)
{
    // A hidden link is skipped but the walk goes on, so the links after it are still drawn.
    for (OBJECT* m = o; m; m = m->chain)
        if ((m->flags & OBJECT_VISIBLE) && !(m->flags & kHiddenByRange))
            draw(m, user);
}

void eachDrawn(OBJECT* o, void (*draw)(OBJECT*, void*), void* user)
{
    // Visibility is tested per object in chainDrawn and not inherited: children of a hidden object
    // are still visited.
    for (; o; o = o->sibling) {
        chainDrawn(o, draw, user);
        eachDrawn(o->child, draw, user);
    }
}

void drawOne(OBJECT* o, void*)
{
    if (!oglIsLegacyProfile()) {
        oglSetWorldMatrix(o->matrix);
        if (o->material)
            o->material->apply();
    }
    scnRenderEntityImmediate(o);
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The eye in the object's own frame (its render matrix inverted); false when it has none.
bool eyeInObject(const OBJECT* o, const float eye[3], float out[3])
{
    float inv[16];
    if (!matInvertAffine4x4f(inv, o->matrix))
        return false;
    // The translation sits in elements 12 to 14. With the object moved 5 along x and unrotated,
    // inv[12] is -5 and an eye at x = 7 comes out at 2.
    for (int k = 0; k < 3; ++k)
        out[k] = eye[0] * inv[k] + eye[1] * inv[4 + k] + eye[2] * inv[8 + k] + inv[12 + k];
    return true;
}

const float* position(const ObStrided& s, int i)
{
    return reinterpret_cast<const float*>(s.data + size_t(i) * size_t(s.stride));
}

// The object drawn the ordinary way, its hook set aside meanwhile.
void drawPlain(OBJECT* o)
{
    // The sight functions are themselves draw hooks, so a hook left in place could lead the draw
    // back into them.
    const ObDrawHook hook = o->drawHook;
    o->drawHook = nullptr;
    drawOne(o, nullptr);
    o->drawHook = hook;
}

void sightTextureStates(int texture, bool sight)
{
    if (texture <= 0 || !oglSelectTexture(0, texture))
        return;
    // Clamping keeps the reticle from repeating over the glass where the projected coordinates
    // leave 0 to 1.
    const uint32_t wrap = sight ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    oglSetTextureStageState(0, oglTEXSTAGE_WRAPS, wrap);
    oglSetTextureStageState(0, oglTEXSTAGE_WRAPT, wrap);
    if (sight) {
        oglSetTextureStageState(0, oglTEXSTAGE_MAGFILTER, GL_NEAREST);
        oglSetTextureStageState(0, oglTEXSTAGE_MINFILTER, GL_NEAREST);
    }
}

// A sight glass whose model file names its texture without a loaded index gets that texture
// (and its material the same), so the projected reticle has something to show.
void loadSightTexture(OBJECT* o)
{
    if (entIsTextureValid(o->textureIndex) || !o->textureName || !*o->textureName)
        return;
    const int index = entLoadTexture(o->textureName, 0, 0);
    if (!entIsTextureValid(index))
        return;
    o->textureIndex = int16_t(index);
    if (o->material)
        o->material->setTexture(0, index);
}

OBJECT* playerRoot()
{
    const Vehicle* v = playerGetVehicle();
    return v && v->objectData ? v->objectData->root : nullptr;
}

} // namespace

int vehSightNumber(const OBJECT* o)
{
    const char* c = o ? o->comment : nullptr;
    for (const char* line = c; line && *line;) {
        if (std::strncmp(line, "reflectorsight", 14) == 0) {
            // The number follows the 14 letters of the tag: "reflectorsight 3" gives 3, while a
            // bare tag (atoi yields 0) and 20 both give 1. The first tagged line decides.
            const int n = std::atoi(line + 14);
            return n >= 1 && n <= 16 ? n : 1;
        }
        // A run of control characters ends a line, so CR LF and blank lines need no case of their
        // own. The cast keeps bytes above 127 from looking negative and ending a line.
        while (*line && static_cast<unsigned char>(*line) >= 0x20)
            ++line;
        while (*line && static_cast<unsigned char>(*line) < 0x20)
            ++line;
    }
    return 1;
}

int vehNumberedSightTexCoords(OBJECT* o, const OBJECT* root, const float eye[3])
{
    ObStrided base{}, uv{};
    if (!o || !eye || obGetBasePositions(o, &base) <= 0 || !base.data)
        return 0;
    // Numbers 1 to 16 map to slots 0 to 15. Objects with the same number share a slot, shaped by
    // the vertices of the one that filled it.
    VehicleReflectorSight& s = vehReflectorSights()[vehSightNumber(o) - 1];
    if (!s.ready) {
        char name[16];
        std::snprintf(name, sizeof name, "gview%d", vehSightNumber(o));
        OBJECT* view = root ? obFindInTree(const_cast<OBJECT*>(root), name) : nullptr;
        // Leaves the slot unfilled, so the view is looked for again on the next call.
        if (!view || !view->dof)
            return 0;
        std::vector<std::array<float, 3>> points(size_t(o->vertexCount));
        for (int i = 0; i < o->vertexCount; ++i)
            std::memcpy(points[size_t(i)].data(), position(base, i), sizeof(float) * 3);
        vehSightFromMatrix(&s, view->dof->fromLocal, reinterpret_cast<const float(*)[3]>(points.data()),
                           o->vertexCount);
        s.view = view;
        s.flip = 0; // our textures are stored top row first
        loadSightTexture(o);
        sightTextureStates(o->textureIndex, true);
    }
    float local[3];
    const int count = obGetWritableTexCoords(o, &uv);
    if (count <= 0 || !uv.data || !eyeInObject(o, eye, local))
        return 0;
    for (int i = 0; i < count; ++i) {
        float t[2];
        vehSightProject(s, position(base, i), local, t);
        std::memcpy(uv.data + size_t(i) * size_t(uv.stride), t, sizeof t);
    }
    return 1;
}

int vehDirectionSightTexCoords(OBJECT* o, const float eye[3])
{
    ObStrided base{}, uv{}, colour{};
    if (!o || !eye || obGetBasePositions(o, &base) <= 0 || !base.data || o->vertexCount < 3)
        return 0;
    // The sight's axis: the normal of its glass (the first triangle).
    const uint16_t* idx = o->indices;
    // Without an index list the first three vertices form the triangle.
    const float* p0 = position(base, idx ? idx[0] : 0);
    const float* p1 = position(base, idx ? idx[1] : 1);
    const float* p2 = position(base, idx ? idx[2] : 2);
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    // Cross product of two edges: (1,0,0) and (0,1,0) give (0,0,1). The winding of the triangle
    // decides which way the axis points.
    float a[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float la = std::sqrt(dot3(a, a));
    float local[3];
    // Written as a negation so that a NaN length is turned away along with a zero one, before the
    // division below.
    if (!(la > 0) || !eyeInObject(o, eye, local))
        return 0;
    loadSightTexture(o);
    for (float& x : a)
        x /= la;
    const int count = obGetWritableTexCoords(o, &uv);
    obGetWritableColors(o, &colour);
    if (count <= 0 || !uv.data)
        return 0;
    for (int i = 0; i < count; ++i) {
        const float* p = position(base, i);
        float d[3] = {local[0] - p[0], local[1] - p[1], local[2] - p[2]};
        const float ld = std::sqrt(dot3(d, d));
        // A vertex exactly at the eye keeps a zero direction instead of dividing by zero.
        if (ld > 0)
            for (float& x : d)
                x /= ld;
        float t[2];
        vehSightProjectDirection(d, a, 0, t);
        std::memcpy(uv.data + size_t(i) * size_t(uv.stride), t, sizeof t);
        if (colour.data)
            colour.data[size_t(i) * size_t(colour.stride) + 3] = 127;
    }
    return 1;
}

bool vehDrawNumberedSight(OBJECT* o)
{
    if (!o)
        return false;
    const Vec3f e = camEyePosition();
    const float eye[3] = {e.x, e.y, e.z};
    if (!vehNumberedSightTexCoords(o, playerRoot(), eye))
        return false;
    drawPlain(o);
    return true;
}

bool vehDrawDirectionSight(OBJECT* o)
{
    if (!o)
        return false;
    const Vec3f e = camEyePosition();
    const float eye[3] = {e.x, e.y, e.z};
    if (!vehDirectionSightTexCoords(o, eye))
        return false;
    // The alpha test states are saved here and put back after the draw, so that later draws do not
    // inherit the sight's settings.
    const uint32_t alphaTest = oglGetRenderState(oglRENDERSTATE_ALPHATESTENABLE);
    const uint32_t alphaRef = oglGetRenderState(oglRENDERSTATE_ALPHAREF);
    const uint32_t alphaFunc = oglGetRenderState(oglRENDERSTATE_ALPHAFUNC);
    const uint32_t mag = oglGetTextureStageState(0, oglTEXSTAGE_MAGFILTER);
    const uint32_t min = oglGetTextureStageState(0, oglTEXSTAGE_MINFILTER);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHAFUNC, GL_GREATER);
    oglSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
    sightTextureStates(o->textureIndex, true);
    drawPlain(o);
    sightTextureStates(o->textureIndex, false);
    if (o->textureIndex > 0 && mag && min) {
        oglSetTextureStageState(0, oglTEXSTAGE_MAGFILTER, mag);
        oglSetTextureStageState(0, oglTEXSTAGE_MINFILTER, min);
    }
    oglSetRenderState(oglRENDERSTATE_ALPHAFUNC, alphaFunc);
    oglSetRenderState(oglRENDERSTATE_ALPHAREF, alphaRef);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, alphaTest);
    return true;
}

void vehEachEngineFastObject(const VehicleObjectData* d, void (*draw)(OBJECT*, void*), void* user)
{
    if (!d || !draw)
        return;
    // No more than 8 objects per engine are read, whatever the stored count says.
    for (int e = 0; e < 8; ++e)
        for (uint32_t i = 0; i < d->engineFastCount[e] && i < 8; ++i) {
            OBJECT* o = d->engineFast[e][i];
            // An object with a dof is left out together with its chain and subtree.
            if (!o || o->dof)
                continue;
            // The object itself with its mesh chain, then what hangs below it.
            chainDrawn(o, draw, user);
            // Starts at the child, because eachDrawn on the object itself would also walk its
            // siblings.
            eachDrawn(o->child, draw, user);
        }
}

int vehDrawEngineFast()
{
    const Vehicle* v = playerGetVehicle();
    if (!v || !v->type || v->type->Type != VEH_TYPE_AIR || !v->objectData)
        return 0;
    vehEachEngineFastObject(v->objectData, drawOne, nullptr);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetWorldMatrix(identity);
    return 0;
}
