#pragma once
// Strategic database of supercells. Main thread only.

// Loads the strategic data of supercell (x, y) once; cell (0, 0) is skipped.
void stratLoadCell(int x, int y, bool mode);
// Frees the strategic cell data.
void stratKill();
