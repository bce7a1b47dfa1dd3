#pragma once
// Localisation keys: "loc." + family name + "." + entry number. Main thread only.
#include <cstdint>

// The key of entry `entry` of text family `family` (0 ui, 1 iac, 2 function, 3 host,
// 4 mspawn, 5 english). Built once per pair and kept for the life of the process, so the text
// stays valid and at the same address. An unknown family gives null.
const char* locFormatChat(int family, uint32_t entry);
// The family's name, or null above 5.
const char* locKindName(int family);
// Frees a chain of heap nodes (malloc'd) whose first field is the next node; null is empty.
void locFreeChain(void* first);
