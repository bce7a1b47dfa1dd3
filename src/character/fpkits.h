#pragma once
// Soldier kits ("vehicles\ground\groundman\kits.xml"): model definitions (a file and the bone it
// hangs on), objects (a choice of definitions), kits (a set of objects) and trooper entries (the
// kits of a vehicle type). A third-person soldier wears a kit chosen with the process generator
// (randNext), one model of each object, hung on his bones. Main thread only.
#include "core/xmlloader.h"

#include <map>
#include <string>
#include <vector>

struct tslAnimTrooper;

struct fpKitFile {
    std::string path;
    int32_t lod = 0;
};
struct fpKitModel {
    int32_t attach = 0;  // bone of the soldier's model
    std::vector<fpKitFile> files;
};
using fpKitObject = std::vector<fpKitModel*>;
using fpKit = std::vector<fpKitObject*>;
using fpKitTrooper = std::vector<fpKit*>;

// The four tables; entries keep their addresses while the tables live.
struct fpKitTables {
    std::map<std::string, fpKitModel> models;
    std::map<std::string, fpKitObject> objects;
    std::map<std::string, fpKit> kits;
    std::map<std::string, fpKitTrooper> troopers;
};
fpKitTables& fpKitGetTables();

class KitLoader : public XMLLoader2<KitLoader> {
public:
    static constexpr const char* kPath = "vehicles\\ground\\groundman\\kits.xml";
    explicit KitLoader(const char* path = kPath);
    bool read(fpKitTables& tables);

private:
    enum class Target { none, model, object, kit, trooper };
    bool onModels(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onModel(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onLod(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onObject(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onKit(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onTrooper(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    // Visits the element's children with the entry as their target.
    void children(XMLLoader2* loader, xmlNodePtr node, Target target, void* entry);

    fpKitTables* tables_ = nullptr;
    Target target_ = Target::none;
    void* entry_ = nullptr;
    int32_t defaultLod_ = 0;
};

// Reads the file unless it has been read (force: empties the tables and reads it again).
void fpKitLoad(bool force = false);
// Empties the tables and clears the loaded mark, so the next start-up reads the file again.
void fpKitClear();
inline void fpKitKill() { fpKitClear(); }
// Lets go of the soldier's kit and releases every model attached to his model.
void fpKitRelease(tslAnimTrooper* trooper);
// Chooses the soldier's kit by his vehicle type and hangs one model of each object on his bones.
void fpKitAttach(tslAnimTrooper* trooper);
