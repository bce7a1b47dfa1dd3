// stand-in: the view modes' view points and cameras replace these; until then the choice is kept.
#include "hud/persviewpoint.h"

#include "hud/pers.h"
#include "net/netjournal.h"

namespace {
PersCameraCallback g_cameraCallback = nullptr;
}

void persSetCameraCallback(PersCameraCallback callback) { g_cameraCallback = callback; }
PersCameraCallback persGetCameraCallback() { return g_cameraCallback; }

void persSelectViewPoint(int kind, int index)
{
    persGetPlayerState()->viewPointKind = kind;
    netJournal("persSelectViewPoint %d %d", kind, index);
}

void persSetExternalView(int pressed)
{
    if (pressed == 1)
        persSetExternalViewStandIn(true);
    netJournal("persSetExternalView %d", pressed);
}
