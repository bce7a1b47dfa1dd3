#pragma once
// Model pool side of the OpenFlight reader.
struct OBJECT;

using FltReader = OBJECT* (*)(const char* path, float scale, int mode);

// The reader's result for path. A FLTLoadFailure is logged as "Flt:%s\nError: %s (%s)" and ends
// the program (piAbort).
OBJECT* fltLoadModel(const char* path, float scale, int mode);
// Replaces the reader fltLoadModel calls (null: ldfltLoad). Tests build trees in code with it.
void fltSetReader(FltReader reader);
