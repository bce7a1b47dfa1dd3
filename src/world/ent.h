#pragma once
// Mesh entities: world objects made from a filled template record, and generated sphere-family
// meshes (sphere, hemisphere, open cylinder band), each a grid of n + 1 rings of 2n + 1 vertices
// with positions scaled by the world scale. Main thread only.
#include <cstdint>

struct OBJECT;

// A new world object from the template. The material is resolved by name when the index is not
// valid ("Material not found: %s\n" and null when that fails), the texture taken from the
// material when the template's is not valid, the vertex count checked against the renderer's
// index limit ("Entity has too many vertices: %d, max: %d\n" and null) and the texture
// coordinates scaled. The template's arrays and comment (new[]/malloc'd) pass to the new object,
// which owns them from then on; the template keeps its values but no longer points at them.
// With a chain head, the object is attached behind it as a hidden chain member (and the
// template gets a copy of the head's comment first).
OBJECT* entCreateFromTemplate(OBJECT* chainHead, OBJECT* tmpl);
// The two halves of entCreateFromTemplate, for a caller that looks at the resolved template
// before making the object: the checks and texture-coordinate scaling (false, logged, when the
// material or the vertex count is refused), and the object made from a template that passed.
bool entPrepareTemplate(OBJECT* tmpl);
// entPrepareTemplate without the scaling: material, texture and texture name resolved from the
// template's material index and name and texture index, and the vertex count checked. What it
// gives depends on those, the vertex count, and the material and texture tables alone.
bool entResolveTemplate(OBJECT* tmpl);
OBJECT* entCreatePrepared(OBJECT* chainHead, OBJECT* tmpl);
// u and v of every base vertex times the texture's coordinate scales (valid textures only),
// then the writable copy refreshed.
void entApplyTexCoordScale(OBJECT* object);

// Colours are 0xAARRGGBB; vertices store them as the bytes red, green, blue, alpha. A texture
// name (null or empty for none) is loaded with the texture loader: a sphere keeps an invalid
// result, a cylinder or hemisphere returns null. Null when the builder fails (the object it
// began stays in the world list).
OBJECT* entCreateSphere(const char* name, const char* texture, int n, const float centre[3], float radius,
                        uint32_t colour);
OBJECT* entCreateCylinder(const char* name, const char* texture, int n, const float centre[3], float radius,
                          float heightFactor, uint32_t colour);
OBJECT* entCreateHemisphere(const char* name, const char* texture, int n, const float centre[3], float radius,
                            float heightFactor, uint32_t colour);
// Voxel spheres have no builder: always null.
OBJECT* entCreateSphereVoxel(const char* name, const char* texture, int n, const float centre[3], float radius,
                             float second, uint32_t colour);

// Fill an object with the grid: 1, or 0 for n <= 1, a grid beyond the renderer's index limit
// (logged "Sphere has too many vertices: %d; max is %d"), or failing bounds.
int meshBuildSphere(const char* name, int n, const float centre[3], float radius, uint32_t colour, OBJECT* object);
int meshBuildCylinder(const char* name, int n, const float centre[3], float radius, float heightFactor,
                      uint32_t colour, OBJECT* object);
int meshBuildHemisphere(const char* name, int n, const float centre[3], float radius, float heightFactor,
                        uint32_t colour, OBJECT* object);
int meshBuildSphereVoxel(const char* name, int n, const float centre[3], float radius, float second, uint32_t colour,
                         OBJECT* object);

// The texture loader of the generated objects and backdrops (oglLoadTexture unless a test sets
// its own; null restores it), and whether an index is a valid texture (with a loader of its
// own, any index it gave that is not negative).
using EntTextureLoader = int (*)(const char* name, int colourKey, int flags);
void entSetTextureLoader(EntTextureLoader loader);
int entLoadTexture(const char* name, int colourKey, int flags);
bool entIsTextureValid(int texture);
