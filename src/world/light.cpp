/*
 * Keeps a fixed table of lights and passes their parameters to the device. lightAdd fills a free
 * slot and returns a pointer into the table, which callers can then hand to lightEnable or
 * lightUpdate. Adding a light doesn't touch the device: the entry reaches it only when one of
 * those two runs. The slot number, stored as index, ties an entry to its device light.
 */
#include "world/light.h"
#include "render/ogl.h"

#include <cmath>
#include <cstring>

namespace {
LIGHT_SOURCE g_lights[LIGHT_MAX];
}

LIGHT_SOURCE* lightAdd(const LIGHT_SOURCE* light, LightCallback callback)
{
    if (!light)
        return nullptr;
    for (int i = 0; i < LIGHT_MAX; ++i) {
        LIGHT_SOURCE& slot = g_lights[i];
        if (slot.used)
            continue;
        // The copy comes first because it also brings the caller's index, callback and used, which
        // the lines below replace. A name that fills all 32 bytes loses its last character to the
        // terminator.
        slot = *light;
        slot.name[sizeof slot.name - 1] = '\0';
        slot.index = i;
        slot.callback = callback;
        slot.used = 1;
        if (slot.kind == LIGHT_DIRECTIONAL) {
            const float* p = slot.position;
            float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            // A position of (0, 3, 4) has length 5 and gives the direction (0, 0.6, 0.8).
            for (int k = 0; k < 3; ++k)
                slot.direction[k] = len > 0.0f ? p[k] / len : 0.0f;
        }
        return &slot;
    }
    return nullptr;
}

LIGHT_SOURCE* lightFind(const char* name)
{
    if (!name)
        return nullptr;
    for (LIGHT_SOURCE& slot : g_lights)
        if (slot.used && std::strcmp(slot.name, name) == 0)
            return &slot;
    return nullptr;
}

void lightEnable(LIGHT_SOURCE* light, bool on)
{
    if (!light)
        return;
    if (on)
        light->flags |= LIGHT_ON;
    else
        light->flags &= ~LIGHT_ON;
    lightUpdate(light);
}

void lightUpdate(LIGHT_SOURCE* light)
{
    if (!light)
        return;
    OglLight device{};
    device.flags = light->flags & LIGHT_ON;
    OglLightDesc& d = device.light;
    d.type = uint32_t(light->kind);
    d.diffuse = {light->diffuse[0], light->diffuse[1], light->diffuse[2], light->diffuse[3]};
    d.specular = {light->specular[0], light->specular[1], light->specular[2], light->specular[3]};
    d.ambient = {light->ambient[0], light->ambient[1], light->ambient[2], light->ambient[3]};
    std::memcpy(d.position, light->position, sizeof d.position);
    std::memcpy(d.direction, light->direction, sizeof d.direction);
    d.range = light->range;
    d.falloff = light->falloff;
    d.attenuation0 = light->attenuation0;
    d.attenuation1 = light->attenuation1;
    d.attenuation2 = light->attenuation2;
    d.theta = light->theta;
    d.phi = light->phi;
    oglSetLight(light->index, &device);
}

int lightRunCallbacks()
{
    int any = 0;
    // There is no early exit, so a non-zero result from one callback doesn't keep the later ones
    // from running.
    for (LIGHT_SOURCE& slot : g_lights)
        if (slot.used && slot.callback && slot.callback(&slot))
            any = 1;
    return any;
}

int lightGetTable(LIGHT_SOURCE** table)
{
    if (table)
        *table = g_lights;
    int used = 0;
    for (const LIGHT_SOURCE& slot : g_lights)
        used += slot.used ? 1 : 0;
    return used;
}

void lightClearTable() { std::memset(g_lights, 0, sizeof g_lights); }
