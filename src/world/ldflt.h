#pragma once
// The OpenFlight model reader's entry point, as the model pool calls it.
#include <string>

struct OBJECT;

// Thrown by the reader for a source it cannot read.
struct FLTLoadFailure {
    std::string message;
    std::string detail;
};

// Reads "<path>" (an OpenFlight file) into a model tree of registered records, post-passes run.
// Null, or FLTLoadFailure, when it can't. Until the reader is built: logs once and returns null.
OBJECT* ldfltLoad(const char* path, float scale, int mode);
