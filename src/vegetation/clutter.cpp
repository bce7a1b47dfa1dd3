#include "vegetation/clutter.h"

#include <memory>

int clutterRadialWhenFlying;

namespace {
bool g_enabled;
std::unique_ptr<CRadClutter> g_radial;
} // namespace

bool clutterRadialEnabled() { return false; }
void clutterSetEnabled(bool on) { g_enabled = on; }
void clutterUpdate() {}
void clutterReset() {}
CRadClutter* CRadClutter::Create()
{
    g_radial = std::make_unique<CRadClutter>();
    return g_radial.get();
}
CRadClutter* CRadClutter::Get() { return g_radial.get(); }
void CRadClutter::Kill() { g_radial.reset(); }
void CRadClutter::Forget(uint64_t) {} // stand-in: the radial clutter releases the item under the key
void radClutterUpdate()
{
    if (g_radial)
        ++g_radial->frames;
}
