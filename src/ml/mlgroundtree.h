#pragma once
// The trees of a ground type: three tree kinds and three further values.

// By the file-name part of a texture name ("forest1.bmp" finds forest1), else the "default"
// ground type. 0 with the outputs filled; 1, outputs untouched, when no ground type answers or an
// argument is missing.
int mlGetGroundTreeData(int kinds[3], float values[3], const char* textureName);
