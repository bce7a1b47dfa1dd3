#pragma once
// Collision shapes of dropped weapons, read from "tslData/TPS/meshes/colliders.xml": for each
// (TPS weapon type, weapon number) the capsules of the weapon's body, their masses and whether
// its spin is damped. Read when the world is created and again at every ragdoll start, so an
// edited file takes effect at the next death. Main thread only.
#include "core/xmlloader.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Mass in pounds; length end to end including both caps; offset in the weapon model's frame.
struct WeaponCapsule {
    double mass = 0, length = 0, diameter = 0;
    double rotateX = 0, rotateY = 0, rotateZ = 0, rotateW = 0;
    double offsetX = 0, offsetY = 0, offsetZ = 0;
};

struct WeaponLink {
    std::string bone;  // at most 255 characters
    float chance = 1.0f;
    int32_t duration = 0;
};

struct WeaponShapeSet {
    int32_t type = 0;
    int32_t weapon = 0;  // 0: the type's default entry
    bool damp = false;   // the dropped weapon's spin is capped at 1 rad/s
    std::vector<WeaponCapsule> capsules;
    std::vector<WeaponLink> links;
};

class WeaponShapeLoader : public XMLLoader2<WeaponShapeLoader> {
public:
    static constexpr const char* kPath = "tslData/TPS/meshes/colliders.xml";
    explicit WeaponShapeLoader(const char* path = kPath);
    // Fills the table from the file; false when it can't be read or has no root element.
    bool read(std::map<std::pair<int32_t, int32_t>, WeaponShapeSet>& table);

private:
    bool onModel(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onCapsule(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onRotate(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onOffset(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onLink(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);

    std::map<std::pair<int32_t, int32_t>, WeaponShapeSet>* table_ = nullptr;
};

// Clears the table and reads the file again (an unreadable file leaves it empty).
void fpTPSReadColliders();
// The set of (type, weapon); else, for a weapon other than 0, the type's default set; else null.
// Valid until the next read.
const WeaponShapeSet* fpTPSFindWeaponShapes(int32_t type, int32_t weapon);
void fpTPSClearWeaponShapes();
size_t fpTPSWeaponShapeCount();
