#pragma once
// View frustum rebuild after each camera update. Least behaviour until the scene passes exist:
// counts the rebuilds.

void frustumUpdate(int flag);
int frustumUpdateCount();
