// The player view's instrument rows and the reticle indicator's placement.
#include "hud/ezview.h"

#include "app/ddp.h"
#include "hud/gauges.h"
#include "ui/uihud.h"

// The instrument rows are the cockpit's model variables: the engines, gearbox and flight model
// fill them every frame, so the simplified controls read what the gauges show.
int persGetInstrumentValue(float* out, int row, int column)
{
    float value = 0;
    const int result = cockpitGetVariable(&value, row, column);
    if (out)
        *out = value;
    return result;
}

// The reticle's indicator: a TargetView of the interface, either held at the client-area centre
// as a screen position or given the aim point to project; any other view is left alone.
void ezPlaceTargetView(Trel::View* view, bool atCentre, const double* worldPoint)
{
    auto* target = dynamic_cast<TargetView*>(view);
    if (!target)
        return;
    if (atCentre || !worldPoint) {
        target->px = ddpGetWidth() / 2.0;
        target->py = ddpGetHeight() / 2.0;
        target->depth = 0;
        target->Update(false);
        return;
    }
    target->tx = worldPoint[0];
    target->ty = worldPoint[1];
    target->tz = worldPoint[2];
    target->Update(true);
}
