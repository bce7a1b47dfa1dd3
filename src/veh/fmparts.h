#pragma once
// The airfoil list and engine types a vehicle file names. Main thread only.

// 0 with *out the list read from "<folder>\<file>"; 1 (no list) when the name is empty or the file
// can't be opened.
int fmReadAirfoilList(void** out, const char* file, const char* folder);
int fmReadEngineTypes(void** out, const char* file, const char* folder);
// Release what the readers made; null is nothing.
void fmFreeAirfoilList(void* list);
void fmFreeEngineTypes(void* list);
