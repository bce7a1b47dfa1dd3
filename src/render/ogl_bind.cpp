// Texture-unit bind cache: repeated binds of the same texture cost no GL call.
#include "render/ogl_local.h"

int oglTextureBindLock;

namespace {

constexpr int kUnits = 8;
constexpr int kBindUnits = 7; // units a bind sequence resets and flushes

struct Unit {
    GLenum target; // enabled target, 0 for none
    GLuint name;   // bound texture name
    bool wanted;   // bound since the last reset
};

Unit g_units[kUnits];
int g_active = -1;

// 2-D array and buffer targets have no fixed-function enable.
bool enableable(GLenum target) { return target != GL_TEXTURE_2D_ARRAY && target != GL_TEXTURE_BUFFER; }

void unbindActive()
{
    int u = g_active < 0 ? 0 : g_active;
    Unit& unit = g_units[u];
    if (unit.target) {
        if (oglIsLegacyProfile() && enableable(unit.target))
            glDisable(unit.target);
        glBindTexture(unit.target, 0);
        unit.target = 0;
        unit.name = 0;
    }
    unit.wanted = false;
}

} // namespace

void oglSetActiveTextureUnit(int unit)
{
    if (unit < 0 || unit >= kUnits || unit == g_active)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    g_active = unit;
}

int oglGetActiveTextureUnit() { return g_active < 0 ? 0 : g_active; }

void oglBindTexture(uint32_t target)
{
    if (oglTextureBindLock)
        return;
    if (g_active < 0)
        oglSetActiveTextureUnit(0);
    Unit& unit = g_units[g_active];
    if (unit.target == target)
        return;
    if (unit.target) {
        if (oglIsLegacyProfile() && enableable(unit.target))
            glDisable(unit.target);
        glBindTexture(unit.target, 0);
        unit.name = 0;
    }
    if (oglIsLegacyProfile() && enableable(target))
        glEnable(target);
    unit.target = target;
}

void oglUnbindTexture()
{
    if (oglTextureBindLock)
        return;
    unbindActive();
}

void oglBindTextureToUnit(int unit, uint32_t name, uint32_t target)
{
    if (oglTextureBindLock || unit < 0 || unit >= kUnits)
        return;
    Unit& u = g_units[unit];
    u.wanted = true;
    if (u.name == name && u.target == target && (name || !target))
        return;
    // Emptying an empty unit needs no call: selecting the unit alone makes the driver take every
    // unit's texture state anew at the next draw.
    if (!name && !u.target)
        return;
    oglSetActiveTextureUnit(unit);
    if (!name) {
        unbindActive();
        u.wanted = true;
        return;
    }
    oglBindTexture(target);
    glBindTexture(target, name);
    u.name = name;
}

void oglBindActiveTexture(uint32_t name, uint32_t target)
{
    oglBindTextureToUnit(oglGetActiveTextureUnit(), name, target);
}

void oglResetTextureBinds()
{
    if (oglTextureBindLock)
        return;
    for (int i = 0; i < kBindUnits; ++i)
        g_units[i].wanted = false;
}

void oglFlushTextureBinds()
{
    if (oglTextureBindLock)
        return;
    int active = oglGetActiveTextureUnit();
    for (int i = 0; i < kBindUnits; ++i) {
        if (g_units[i].wanted || !g_units[i].target)
            continue;
        oglSetActiveTextureUnit(i);
        unbindActive();
    }
    oglSetActiveTextureUnit(active);
}

void oglBindCacheReset()
{
    for (Unit& u : g_units)
        u = Unit{};
    g_active = -1;
    oglTextureBindLock = 0;
}

void oglBindCacheForget(GLuint name)
{
    // GL drops a deleted texture from every binding; the cache must not keep claiming it.
    for (Unit& u : g_units)
        if (u.name == name)
            u.name = 0;
}
