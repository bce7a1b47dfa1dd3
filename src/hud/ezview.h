#pragma once
// What the simplified controls use of the player view beyond pers.h and persview.h: the
// instrument table and the placement of a reticle indicator. Main thread only.

namespace Trel {
class View;
}

// Row 0 to 181 of the own vehicle's instrument table (62 the gear indicator, negative in reverse;
// 72 the engine revolutions) into out: 0; 1 for a row outside the table.
int persGetInstrumentValue(float* out, int row, int column);
// Puts a reticle indicator at the window centre, or anchors it at a world point each frame.
void ezPlaceTargetView(Trel::View* view, bool atCentre, const double* worldPoint);
