#include "app/ddp.h"

#include "platform/plat_window.h"

int ddpColourDepth;
int ddpAlphaDepth;

namespace {
DdpCallback g_init;
DdpCallback g_frame;
DdpCallback g_kill;
} // namespace

void ddpSetInstance(void*) {}
int ddpInit() { return 1; }
void ddpSetRunInBackground(bool) {}
void ddpSetBlockScreenSaver(bool) {}
void ddpSetDisplayInitCallback(DdpCallback) {}
void ddpSetPreFrameCallback(DdpCallback) {}
void ddpSetPostKillCallback(DdpCallback) {}
void ddpSetInitCallback(DdpCallback cb) { g_init = cb; }
void ddpSetFrameCallback(DdpCallback cb) { g_frame = cb; }
void ddpSetKillCallback(DdpCallback cb) { g_kill = cb; }

bool ddpCreateWindow()
{
    // No window yet: the device start-up still runs so start-up keeps its order.
    return !g_init || g_init() != 0;
}

void ddpRunFrame()
{
    if (g_frame)
        g_frame();
    // Without a window nothing else would end the loop.
    platPostQuitMessage(0);
}

void ddpKill()
{
    if (g_kill)
        g_kill();
}

PlatWindow* ddpGetWindow() { return nullptr; }
