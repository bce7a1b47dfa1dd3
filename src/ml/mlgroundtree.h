#pragma once
// The trees of a ground type: the ground data's three clutter kinds (the terrain builder plants
// every kind but 0 and 9) and three further values (its two clutter values and its density).

// By the file-name part of a texture name ("forest1.bmp" finds forest1), else the "default"
// ground type. 0 with the outputs filled; 1, outputs untouched, when no ground type answers or an
// argument is missing.
int mlGetGroundTreeData(int kinds[3], float values[3], const char* textureName);
