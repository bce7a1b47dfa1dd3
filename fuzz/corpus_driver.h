#pragma once
// The corpus runner holds the harnesses of one set of libraries, each under its own entry name.
#include <cstddef>
#include <cstdint>

using CorpusEntry = int (*)(const uint8_t* data, size_t size);

// Called at start-up by each harness linked in: false when the name is taken already.
bool corpusRegister(const char* name, CorpusEntry entry);
