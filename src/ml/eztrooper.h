#pragma once
// The soldier's link to the simplified controls: what the firing step tells them of his shots.
// Main thread only.

// A shot of the soldier while simplified controls are on (the view's kick for it).
void ezTrooperNoteShot(float value);
// The notices so far and the last value.
struct EZTrooperShots {
    int count;
    float last;
};
EZTrooperShots& ezTrooperShots();
