#pragma once
// The soldier's link to the simplified controls: the first-person code reaches
// the current manager through these only when it is the infantryman's. Main
// thread only.

// True while the current simplified-control manager is the infantryman's; then
// *dispersion (when given) is its dispersion factor. False leaves *dispersion
// alone.
bool ezTrooperSimplified(float *dispersion);
// A shot of the soldier: the reticle spreads by the manager's kick (value is
// the firing step's notice; the kick itself is the manager's).
void ezTrooperNoteShot(float value);
// The spread the soldier's movement asks for this tick.
void ezTrooperSetSpreadTarget(float value);
