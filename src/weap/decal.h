#pragma once
// Vehicle markings: the individual marking picked from the driver's handle, the brigade's unit
// marking and the player's personal marking, painted on the model nodes "ind", "unit" and "per"
// (each with "_1" and "_2" copies) by moving their texture coordinates onto one cell of an 8 x 8
// atlas. The brigade markings come from "vehicles/brigadedecals.xml". Main thread only.
#include "core/xmlloader.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct OBJECT;
struct Vehicle;
class HCUnit;

// One marking of a brigade: branch code 1 to 5, texture-table index, atlas cell.
struct decalBrigadeEntry {
    int32_t category;
    int32_t texture;
    int32_t row;
    int32_t column;
};
struct decalBrigadeRecord {
    std::string id;
    std::vector<decalBrigadeEntry> entries;
};
using decalBrigadeMap = std::map<std::string, decalBrigadeRecord>;
// Brigade id -> record, for the whole run.
decalBrigadeMap& decalBrigadeTable();

// Reader of the brigade file: "brigade" elements with an "id", each holding "decal" elements
// with "category" (ground, air, sea, troop in any case), "texture" (a file below
// "vehicles/decals/"), "row" and "col". A brigade without a valid decal adds nothing; a later
// brigade of the same id replaces the earlier.
class BrigadeDecalLoader : public XMLLoader2<BrigadeDecalLoader> {
public:
    // Texture loads go through this (texture-table index, negative on failure).
    using TextureLoader = int (*)(const char* path);
    explicit BrigadeDecalLoader(const char* path, TextureLoader loadTexture = nullptr);

    // Reads the file into the table; false when the document or its root is missing.
    bool read(decalBrigadeMap& table);

    bool decalOnBrigadeElement(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool decalOnDecalElement(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);

private:
    TextureLoader m_loadTexture;
};

// A "texture" attribute is a plain relative name: no "..", no absolute or drive form.
bool decalIsSafeTextureName(const char* name);

// Vehicle start-up: every decal atlas, the numbered personal textures and the brigade table.
// 0 when the brigade file was read, 1 when it could not be.
int decalLoadIndividualTextures();
// Vehicle shut-down: drops the individual ground atlas of country 4 and the numbered list.
void decalReleaseTextures();
// The numbered personal textures loaded at start-up, in order.
const std::vector<int>& decalPersonalTextures();

// Placements, called in this order for every new model instance and every server answer.
// Placing again gives the same result: coordinates are worked out from the base vertices.
void decalPlaceIndividual(Vehicle* vehicle);
void decalPlaceUnitNumbers(Vehicle* vehicle);
void decalPlacePersonal(Vehicle* vehicle);
// All three in order.
void decalPlaceAll(Vehicle* vehicle);

// The node and its chain show cell (uOffset, vOffset) of the atlas `texture`.
void decalApplyToNode(OBJECT* node, int texture, float uOffset, float vOffset);
// Takes "unit", "unit_1" and "unit_2" out of the object lists.
void decalHideUnitNodes(OBJECT* root);

// The brigade marking of a unit (its name is a three-character branch prefix and the brigade
// id) and its cell rectangle; false when it has none.
bool decalGetBrigadeDecal(const HCUnit* unit, int* texture, float* uStart, float* vStart, float* uEnd, float* vEnd);
// The unit-list receiver's note of a new brigade; nothing to do.
void decalNoteUnit(const HCUnit* unit);

// The handle's hash for the individual marking: over its first 13 bytes at most, the sum of
// (position + 1) x byte x 1301, each product 32-bit.
uint64_t decalHandleHash(const char* handle);
