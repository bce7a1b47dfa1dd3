// A setting of the whole-program tests: VY7_SCENE_OBJECT=<distance> places one white, unlit
// square of half that width the given distance in front of the eye of the first frame, so a
// screenshot shows a hand-placed world object through the frame's passes. The square lives in
// the world list until the object manager frees the world.
#include "render/scn_local.h"

#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "render/ogl_local.h"
#include "render/oglmaterial.h"
#include "world/ob.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

bool g_placed = false;

} // namespace

OBJECT* scnPlaceSettingObject()
{
    if (g_placed)
        return nullptr;
    g_placed = true;
    const char* text = std::getenv("VY7_SCENE_OBJECT");
    if (!text || !*text)
        return nullptr;
    // In the C locale whatever the process locale is.
    float distance = 0.0f;
    const char* stop = text + std::strlen(text);
    const auto r = std::from_chars(text, stop, distance, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != stop || !(distance > 0.0f && distance < 1.0e5f)) {
        dbgSettingRefused("VY7_SCENE_OBJECT", text, "a distance above 0 and below 100000");
        return nullptr;
    }
    OBJECT* o = obCreateMeshObject("scene object", 4, 4);
    if (!o)
        return nullptr;
    // The eye's axes in the render frame are the rows of the view rotation; the eye looks along
    // its +z (the device's projections are left-handed).
    const float* v = oglGetViewMatrix();
    const float right[3] = {v[0], v[4], v[8]}, up[3] = {v[1], v[5], v[9]}, ahead[3] = {v[2], v[6], v[10]};
    const float t[3] = {v[12], v[13], v[14]};
    float eye[3], at[3];
    for (int i = 0; i < 3; ++i) {
        eye[i] = -(right[i] * t[0] + up[i] * t[1] + ahead[i] * t[2]);
        at[i] = eye[i] + ahead[i] * distance;
    }
    float m[16] = {right[0], right[1], right[2], 0, up[0], up[1], up[2], 0, ahead[0], ahead[1], ahead[2], 0,
                   at[0],    at[1],    at[2],    1};
    memcpy(o->matrix, m, sizeof m);
    const float half = distance / 4.0f;
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    // Both windings: the square shows whichever way the path culls.
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) {
        OB_VERTEX& p = o->baseVertices[i];
        p.pos[0] = corners[i][0];
        p.pos[1] = corners[i][1];
        p.normal[2] = -1.0f; // towards the eye
        memset(p.colour, 0xFF, sizeof p.colour);
    }
    memcpy(o->indices, indices, sizeof indices);
    o->flags = OBJECT_VISIBLE | OBJECT_INDEXED | OBJECT_DEBRIS | 0x200;
    o->materialIndex = -1;
    o->textureIndex = -1;
    o->material = new oglMaterial;
    refTake(o->material);
    obComputeTreeBounds(o);
    dbgPrintf("Scene object placed %.1f in front of the eye at (%.1f, %.1f, %.1f)", double(distance),
              double(at[0]), double(at[1]), double(at[2]));
    return o;
}
