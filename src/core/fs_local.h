#pragma once
// Shared inside the file layer only.
#include <cstdint>
#include <string>

// A data path that is empty, absolute (leading separator or drive) or holds a ".." component.
bool fsPathRefused(const char* path);
// Turns "\" into "/" and drops empty and "." components; empty when refused.
std::string fsCleanRelative(const char* path);

// The archive slot behind a handle, for the layer's own end and peek queries. False outside
// the slot range or for a free slot.
bool fsArchiveSlotView(int64_t handle, const uint8_t** buffer, uint64_t* position, uint64_t* size);

// Drops the cached listing of the folder holding path, after the program wrote into it.
void fsForgetFolderOf(const std::string& path);
