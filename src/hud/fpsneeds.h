#pragma once
// What the soldier's first person asks of the views and the sights. Main thread only.
// The view's field of view (degrees).
void persSetFieldOfView(float degrees);
