#pragma once
#include <cstddef>
// Interface atlases: one texture holding many named images.
//
// An atlas "x/name.dds" comes with the rectangle list "x/name.atlas", a text file of lines
//     <image name> <u1> <v1> <u2> <v2>
// (texture coordinates 0..1, u1 v1 the top-left corner); blank lines and lines starting with
// "#" are skipped, malformed lines ignored. Main thread only.

// Registers the atlas; false when its texture or its list cannot be read.
bool atlasAddAtlas(const char* texturePath);
// The image's texture and rectangle: from a registered atlas, else the whole texture of that
// name through the interface's image cache (texture -1 when it does not load). True when an
// atlas had it.
bool atlasLookupImage(const char* name, int* texture, float* u1, float* v1, float* u2, float* v2);
// Parses a rectangle list; the number of entries taken, for tests and the fuzz target.
int atlasParseList(const char* text, size_t size, int texture);
void atlasClear();
