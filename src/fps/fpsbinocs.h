#pragma once
// Whether the own soldier may use binoculars, as the vehicle reply decides it. Main thread only.
void fpSetBinocularsAllowed(bool allowed);
bool fpBinocularsAllowed();
