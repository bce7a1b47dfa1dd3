// Material table (grows by 16 under its mutex) and the fixed-function light table.
#include "render/ogl_local.h"

#include "platform/plat_thread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>

namespace {

constexpr int kMaterialGrowth = 16;
constexpr int kMaxLights = 16; // one enabled flag per GL light

OglMaterial* g_materials;
int g_materialCapacity;
// Held while oglAddMaterial picks a slot or replaces the array; the other functions here read the
// table without it.
PlatMutex* g_materialMutex;
int g_currentMaterial;
// Non-zero makes oglSetMaterial return 1 without switching.
int g_materialLock;
int g_defaultMaterial;
std::map<std::string, int> g_materialNames;
std::map<int, std::string> g_materialIndexNames;
// All-zero colours handed out for an invalid index, so oglGetMaterialColors never returns null.
const OglMaterialDesc kNoColours = {};

OglLight* g_lights;
int g_lightCapacity;
int g_lightCount;
// Mirrors GL's enable flag of each light, so that oglEnableLight can skip calls that change
// nothing.
bool g_lightEnabled[kMaxLights];

// The argument order also turns NaN into 0, because the comparison inside std::max is then false
// and its first argument is returned.
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

void clampColour(OglColourValue& c)
{
    c.r = clamp01(c.r);
    c.g = clamp01(c.g);
    c.b = clamp01(c.b);
    c.a = clamp01(c.a);
}

bool materialInUse(int index) { return g_materials && index >= 0 && index < g_materialCapacity && g_materials[index].useCount != 0; }

// Gives up one reference. The last one also deletes the GL display list, so a GL context must be
// current; a slot that is already free is left alone and the count can't go below 0.
void dropMaterial(OglMaterial& m)
{
    if (m.useCount <= 0)
        return;
    if (--m.useCount == 0 && m.displayList && glIsList(m.displayList)) {
        glDeleteLists(m.displayList, 1);
        m.displayList = 0;
    }
}

// While the lighting render state is locked, light changes are ignored and GL keeps its current
// lights.
bool lightsFrozen() { return oglRenderStateLocked(oglRENDERSTATE_LIGHTING); }

} // namespace

bool oglMaterialTableCreate()
{
    if (g_materials)
        return true;
    // The trailing () zeroes the entries; a useCount of 0 is what marks a slot as free.
    g_materials = new (std::nothrow) OglMaterial[kMaterialGrowth]();
    if (!g_materials)
        return false;
    g_materialCapacity = kMaterialGrowth;
    g_materialMutex = platMutexCreate();
    g_currentMaterial = 0;
    g_materialNames.clear();
    g_materialIndexNames.clear();
    return true;
}

void oglMaterialTableDestroy()
{
    if (g_materials) {
        // Runs before the array goes, because the entries hold the display list names that have to
        // be deleted.
        for (int i = 0; i < g_materialCapacity; ++i)
            dropMaterial(g_materials[i]);
        delete[] g_materials;
        g_materials = nullptr;
    }
    g_materialCapacity = 0;
    g_materialNames.clear();
    g_materialIndexNames.clear();
    if (g_materialMutex) {
        platMutexDestroy(g_materialMutex);
        g_materialMutex = nullptr;
    }
}

// Takes the first free slot, or grows the table when there is none, and returns the index with one
// reference held; -1 without a table or memory. Growing moves the array, so pointers from
// oglGetMaterials and oglGetMaterialColors must not be kept across this call. Indices stay valid.
int oglAddMaterial(const OglMaterialDesc* desc)
{
    if (!g_materials)
        return -1;
    platMutexLock(g_materialMutex);
    int index = -1;
    for (int i = 0; i < g_materialCapacity; ++i)
        if (g_materials[i].useCount == 0) {
            index = i;
            g_materials[i].reused = 1;
            break;
        }
    if (index < 0) {
        auto* grown = new (std::nothrow) OglMaterial[size_t(g_materialCapacity) + kMaterialGrowth]();
        if (!grown) {
            platMutexUnlock(g_materialMutex);
            return -1;
        }
        std::copy(g_materials, g_materials + g_materialCapacity, grown);
        delete[] g_materials;
        g_materials = grown;
        // The first new entry follows the old ones: a full table of 16 becomes 32 and hands out
        // index 16.
        index = g_materialCapacity;
        g_materialCapacity += kMaterialGrowth;
    }
    g_materials[index].useCount = 1;
    platMutexUnlock(g_materialMutex);

    OglMaterial& m = g_materials[index];
    m.index = index;
    // Without a descriptor the slot keeps the colours it already holds.
    if (desc) {
        m.colours = *desc;
        // A power of 0 counts as not given and becomes 5. Power is not clamped; only the four
        // colours are limited to 0 to 1.
        if (m.colours.power == 0.0f)
            m.colours.power = 5.0f;
        clampColour(m.colours.diffuse);
        clampColour(m.colours.ambient);
        clampColour(m.colours.specular);
        clampColour(m.colours.emissive);
    }
    return index;
}

void oglReleaseMaterial(int index)
{
    if (g_materials && index >= 0 && index < g_materialCapacity)
        dropMaterial(g_materials[index]);
}

bool oglIsMaterialValid(int index) { return materialInUse(index); }

int oglGetActiveMaterialCount()
{
    int n = 0;
    // The table pointer is part of the loop condition, so a missing table counts as 0.
    for (int i = 0; g_materials && i < g_materialCapacity; ++i)
        n += g_materials[i].useCount > 0;
    return n;
}

// Sets only the name inside the entry, cut to fit its buffer, with null clearing it. Lookup by
// oglFindMaterial uses the separate map filled by oglRegisterMaterialName.
int oglSetMaterialEntryName(int index, const char* name)
{
    if (!materialInUse(index))
        return 0;
    snprintf(g_materials[index].name, sizeof g_materials[index].name, "%s", name ? name : "");
    return 1;
}

// Registering a name again replaces its index. The index is not checked against the table, and
// releasing a material leaves its name registered.
void oglRegisterMaterialName(const char* name, int index)
{
    if (!name)
        return;
    g_materialNames[name] = index;
    g_materialIndexNames[index] = name;
}

int oglFindMaterial(const char* name)
{
    if (!name)
        return -1;
    auto it = g_materialNames.find(name);
    return it == g_materialNames.end() ? -1 : it->second;
}

// Counts names, not materials: two names for one index count as 2.
int oglGetNamedMaterialCount() { return int(g_materialNames.size()); }

// Returns the capacity, free slots included, so callers must look at useCount while walking the
// array.
int oglGetMaterials(OglMaterial** out)
{
    if (out)
        *out = g_materials;
    return g_materialCapacity;
}

// Returns 0 only for an invalid index that differs from the current one. A lock or an unchanged
// index counts as success and makes no GL calls.
int oglSetMaterial(int index)
{
    if (g_materialLock || index == g_currentMaterial)
        return 1;
    if (!materialInUse(index))
        return 0;
    g_currentMaterial = index;
    if (oglIsLegacyProfile()) {
        const OglMaterialDesc& c = g_materials[index].colours;
        // GL reads four floats from each address, so r, g, b and a must lie next to each other in
        // that order.
        glMaterialfv(GL_FRONT, GL_AMBIENT, &c.ambient.r);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, &c.diffuse.r);
        glMaterialfv(GL_FRONT, GL_EMISSION, &c.emissive.r);
        glMaterialfv(GL_FRONT, GL_SPECULAR, &c.specular.r);
        glMaterialf(GL_FRONT, GL_SHININESS, c.power);
    }
    return 1;
}

int oglSetDefaultMaterial()
{
    oglSetMaterial(g_defaultMaterial);
    return 1;
}

void oglSetDefaultMaterialIndex(int index) { g_defaultMaterial = index; }
int oglDefaultMaterialIndex() { return g_defaultMaterial; }
int oglGetCurrentMaterial() { return g_currentMaterial; }
void oglLockMaterial(int lock) { g_materialLock = lock; }

const OglMaterialDesc* oglGetMaterialColors(int index)
{
    return materialInUse(index) ? &g_materials[index].colours : &kNoColours;
}

bool oglLightTableCreate(int capacity)
{
    if (g_lights)
        return true;
    capacity = std::min(std::max(capacity, 0), kMaxLights);
    // One entry more than the capacity, so even a capacity of 0 has storage; oglAddLight stops
    // before reaching it.
    g_lights = new (std::nothrow) OglLight[size_t(capacity) + 1]();
    if (!g_lights)
        return false;
    g_lightCapacity = capacity;
    g_lightCount = 0;
    std::fill(std::begin(g_lightEnabled), std::end(g_lightEnabled), false);
    return true;
}

void oglLightTableDestroy()
{
    for (int i = 0; i < g_lightCount; ++i) {
        g_lights[i] = OglLight{};
        // Only lights that are on need a GL call.
        if (!lightsFrozen() && g_lightEnabled[i]) {
            glDisable(GL_LIGHT0 + i);
            g_lightEnabled[i] = false;
        }
    }
    g_lightCount = 0;
    delete[] g_lights;
    g_lights = nullptr;
    g_lightCapacity = 0;
}

int oglAddLight(const OglLightDesc* desc)
{
    if (!g_lights || !desc || g_lightCount >= g_lightCapacity)
        return -1;
    // The count goes up first because oglSetLight and oglEnableLight reject an index at or past
    // it.
    int index = g_lightCount++;
    OglLight& l = g_lights[index];
    l = OglLight{};
    l.light = *desc;
    l.flags = 1;
    OglLight copy = l;
    oglSetLight(index, &copy);
    GLenum g = GL_LIGHT0 + GLenum(index);
    glLightf(g, GL_CONSTANT_ATTENUATION, 1.0f);
    glLightf(g, GL_LINEAR_ATTENUATION, 0.0f);
    glLightf(g, GL_QUADRATIC_ATTENUATION, 0.0f);
    return index;
}

// Stores the light and sends it to GL, which transforms GL_POSITION by the modelview matrix
// current at this moment; the view should therefore be loaded first. Returns 1 even when the call
// is ignored.
int oglSetLight(int index, const OglLight* light)
{
    if (!oglIsLegacyProfile() || lightsFrozen() || !light || index < 0 || index >= g_lightCount)
        return 1;
    g_lights[index] = *light;
    const OglLightDesc& d = light->light;
    GLenum g = GL_LIGHT0 + GLenum(index);
    if (light->flags & 1) {
        float position[4];
        // Type 3 is directional: GL wants the vector towards the light, hence the negated
        // direction, and w = 0 puts it at infinity. Other types use their position with w = 1.
        if (d.type == 3) {
            position[0] = -d.direction[0];
            position[1] = -d.direction[1];
            position[2] = -d.direction[2];
            position[3] = 0.0f;
        } else {
            position[0] = d.position[0];
            position[1] = d.position[1];
            position[2] = d.position[2];
            position[3] = 1.0f;
        }
        oglEnableLight(index, true);
        glLightfv(g, GL_AMBIENT, &d.ambient.r);
        glLightfv(g, GL_DIFFUSE, &d.diffuse.r);
        glLightfv(g, GL_POSITION, position);
        glLightfv(g, GL_SPECULAR, &d.specular.r);
        // Type 1 fades with distance. With no linear factor given, 1 / range is used: range 50
        // gives 0.02, so with constant 1 and quadratic 0 the light is halved at distance 50. A
        // range of 1 or less switches the light off.
        if (d.type == 1) {
            if (d.range > 1.0f) {
                glLightf(g, GL_CONSTANT_ATTENUATION, std::max(1.0f, d.attenuation0));
                glLightf(g, GL_LINEAR_ATTENUATION, d.attenuation1 != 0.0f ? d.attenuation1 : 1.0f / d.range);
                glLightf(g, GL_QUADRATIC_ATTENUATION, d.attenuation2);
            } else {
                oglEnableLight(index, false);
            }
        }
    } else {
        // A light without flag 1 is sent as black as well as disabled.
        const float position[4] = {-d.direction[0], -d.direction[1], -d.direction[2], 0.0f};
        const float black[4] = {0, 0, 0, 0};
        glLightfv(g, GL_POSITION, position);
        glLightfv(g, GL_AMBIENT, black);
        glLightfv(g, GL_DIFFUSE, black);
        glLightfv(g, GL_SPECULAR, black);
        oglEnableLight(index, false);
    }
    return 1;
}

int oglEnableLight(int index, bool on)
{
    // Tested before the index, so during a lock even a bad index returns 1.
    if (lightsFrozen())
        return 1;
    if (index < 0 || index >= g_lightCount)
        return 0;
    if (g_lightEnabled[index] != on) {
        if (on)
            glEnable(GL_LIGHT0 + GLenum(index));
        else
            glDisable(GL_LIGHT0 + GLenum(index));
        g_lightEnabled[index] = on;
    }
    return 1;
}

int oglGetLightCount() { return g_lightCount; }

// The light array never grows, so the pointer stays good until oglLightTableDestroy.
const OglLight* oglGetLight(int index) { return index >= 0 && index < g_lightCount ? &g_lights[index] : nullptr; }
