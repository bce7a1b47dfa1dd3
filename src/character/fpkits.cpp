/*
 * Reads the kit file into four tables and dresses soldiers from them. fpKitLoad runs a KitLoader,
 * whose handlers build models, objects, kits and troopers, each holding pointers to entries of the
 * table before it. At the top level an element defines an entry; inside its parent element a
 * model, object or kit refers by name to one already read, so definitions must come first in the
 * file. fpKitAttach then follows the pointers down from the vehicle type to a model file, and
 * fpKitRelease takes the models off again.
 */
#include "character/fpkits.h"

#include "character/fpweapon.h"
#include "character/tsl_local.h"
#include "character/tslanim.h"
#include "core/rand.h"
#include "veh/veh.h"
#include "skeletal/tsn.h"
#include "veh/vehtype.h"

#include <algorithm>

namespace {

// Entries point at each other across the maps, so the four are emptied together; clearing one
// alone would leave dangling pointers in the next.
fpKitTables g_tables;
bool g_loaded = false;

// Whether the model loader can make the file's model (it stops the program on one it can't).
bool loadable(const std::string& path)
{
    char file[256];
    tslSplitModelPath(path.c_str(), file, -1);
    const tsnFileRoot* root = file[0] ? getFileInfo(file, 1, nullptr, 0) : nullptr;
    return root && root->ModelCount > 0;
}

// The fallback serves only a missing attribute; one that is present but empty still goes to
// fpParseInt.
int32_t intAttribute(xmlNodePtr node, const char* name, int32_t fallback)
{
    return xmlHasProp(node, BAD_CAST name) ? fpParseInt(xmlReadString(node, name)) : fallback;
}

} // namespace

fpKitTables& fpKitGetTables() { return g_tables; }

KitLoader::KitLoader(const char* path) : XMLLoader2(path, XMLLoader::kDefaultOptions)
{
    setElementHandler("models", this, &KitLoader::onModels);
    setElementHandler("model", this, &KitLoader::onModel);
    setElementHandler("lod", this, &KitLoader::onLod);
    setElementHandler("object", this, &KitLoader::onObject);
    setElementHandler("kit", this, &KitLoader::onKit);
    setElementHandler("trooper", this, &KitLoader::onTrooper);
}

// Resets the parse state, so one loader can read more than once. The tables are set only during
// the load; outside it the defining handlers do nothing.
bool KitLoader::read(fpKitTables& tables)
{
    tables_ = &tables;
    target_ = Target::none;
    entry_ = nullptr;
    defaultLod_ = 0;
    const bool loaded = load(nullptr);
    tables_ = nullptr;
    return loaded;
}

// The entry pointer is untyped and the handlers cast it by target, so the two must match:
// Target::kit goes with an fpKit, for example. Both are restored afterwards, so the next sibling
// is again read at the outer level.
void KitLoader::children(XMLLoader2* loader, xmlNodePtr node, Target target, void* entry)
{
    const Target outerTarget = target_;
    void* outerEntry = entry_;
    target_ = target;
    entry_ = entry;
    for (xmlNodePtr child = node->children; child; child = child->next)
        loader->parseElement(child, nullptr);
    target_ = outerTarget;
    entry_ = outerEntry;
}

bool KitLoader::onModels(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    // The default stays in force after the element ends, until another one changes it. With
    // lod="2" here, a model without its own lod gets 2.
    if (entering)
        defaultLod_ = intAttribute(node, "lod", defaultLod_);
    return true;
}

bool KitLoader::onModel(XMLLoader2* loader, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !tables_)
        return false;
    const std::string name = xmlReadString(node, "name");
    if (target_ == Target::object) {
        // An unknown name is skipped silently. A model listed twice is added twice, which doubles
        // its share in fpKitAttach's draw.
        auto it = tables_->models.find(name);
        if (it != tables_->models.end())
            static_cast<fpKitObject*>(entry_)->push_back(&it->second);
        return false;
    }
    if (target_ != Target::none)
        return false;
    fpKitFile file{xmlReadString(node, "path"), intAttribute(node, "lod", defaultLod_)};
    // Cached now, instanced when a soldier wears it.
    if (loadable(file.path))
        tslLoadModel(file.path.c_str(), nullptr, nullptr, 0, -1, 1);
    // Replaced in place: objects read before keep pointing at it and see the new values.
    fpKitModel& model = tables_->models[name];
    model.attach = intAttribute(node, "attach", 0);
    // Drops the files of an earlier definition and makes this one files[0], the file fpKitAttach
    // loads; lod children are added behind it.
    model.files.assign(1, file);
    children(loader, node, Target::model, &model);
    return false;
}

bool KitLoader::onLod(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (entering && target_ == Target::model)
        static_cast<fpKitModel*>(entry_)->files.push_back(
            {xmlReadString(node, "path"), intAttribute(node, "lod", defaultLod_)});
    return false;
}

bool KitLoader::onObject(XMLLoader2* loader, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !tables_)
        return false;
    const std::string name = xmlReadString(node, "name");
    if (target_ == Target::kit) {
        auto it = tables_->objects.find(name);
        if (it != tables_->objects.end())
            static_cast<fpKit*>(entry_)->push_back(&it->second);
        return false;
    }
    if (target_ != Target::none)
        return false;
    fpKitObject& object = tables_->objects[name];
    // A repeated name starts over in the same entry, so kits that already point at it see the new
    // list.
    object.clear();
    auto first = tables_->models.find(xmlReadString(node, "model"));
    if (first != tables_->models.end())
        object.push_back(&first->second);
    children(loader, node, Target::object, &object);
    return false;
}

bool KitLoader::onKit(XMLLoader2* loader, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !tables_)
        return false;
    const std::string name = xmlReadString(node, "name");
    if (target_ == Target::trooper) {
        auto it = tables_->kits.find(name);
        if (it != tables_->kits.end())
            static_cast<fpKitTrooper*>(entry_)->push_back(&it->second);
        return false;
    }
    if (target_ != Target::none)
        return false;
    fpKit& kit = tables_->kits[name];
    kit.clear();
    auto first = tables_->objects.find(xmlReadString(node, "object"));
    if (first != tables_->objects.end())
        kit.push_back(&first->second);
    children(loader, node, Target::kit, &kit);
    return false;
}

// Troopers are never referred to by others, so there is no target to check. The id is what
// fpKitAttach compares with the vehicle type's Id.
bool KitLoader::onTrooper(XMLLoader2* loader, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !tables_)
        return false;
    fpKitTrooper& trooper = tables_->troopers[xmlReadString(node, "id")];
    trooper.clear();
    auto first = tables_->kits.find(xmlReadString(node, "kit"));
    if (first != tables_->kits.end())
        trooper.push_back(&first->second);
    children(loader, node, Target::trooper, &trooper);
    return false;
}

void fpKitLoad(bool force)
{
    if (force) {
        g_tables = fpKitTables{};
        g_loaded = false;
    }
    if (g_loaded)
        return;
    // Set before reading and whatever the outcome: after a failed read, a plain call does nothing
    // until force or fpKitClear.
    g_loaded = true;
    KitLoader loader;
    loader.read(g_tables);
}

void fpKitClear()
{
    g_tables = fpKitTables{};
    g_loaded = false;
}

void fpKitRelease(tslAnimTrooper* t)
{
    // Without a kit the model's attachments are left alone, so a second call does nothing.
    if (!t || !t->kitAttached)
        return;
    t->kitAttached = nullptr;
    tslReleaseAttachedModels(t->skeletonModel);
}

// Does not take off a kit already worn; fpKitRelease does that.
void fpKitAttach(tslAnimTrooper* t)
{
    if (!t || !t->vehicle || !t->vehicle->type)
        return;
    const std::string name = t->vehicle->type->Id;
    fpKit* kit = nullptr;
    // A trooper entry takes precedence over a kit named after the type, even when the entry is
    // empty: the soldier then gets no kit.
    auto trooper = g_tables.troopers.find(name);
    if (trooper != g_tables.troopers.end()) {
        const fpKitTrooper& kits = trooper->second;
        if (kits.size() == 1)
            kit = kits[0];
        else if (kits.size() > 1)
            kit = kits[size_t(randNext()) % kits.size()];
    } else if (auto own = g_tables.kits.find(name); own != g_tables.kits.end()) {
        kit = &own->second;
    }
    if (!kit)
        return;
    for (fpKitObject* object : *kit) {
        if (!object || object->empty())
            continue;
        // Converting before the remainder keeps the index in range even for a negative number. A
        // number is drawn here even for a single choice, but not for a single kit above; changing
        // either shifts later draws from the shared generator.
        const fpKitModel* m = (*object)[size_t(randNext()) % object->size()];
        if (m->files.empty() || m->files[0].path.empty() || !t->skeletonModel)
            continue;
        // A bone the soldier's model doesn't have would place the model from outside its pose.
        if (m->attach < 0 || uint32_t(m->attach) >= tslGetModelBoneCount(t->skeletonModel)) {
            tslLog("fpKitAttach: bone %d of %s is not on the soldier's model; skipped", m->attach,
                   m->files[0].path.c_str());
            continue;
        }
        tslModel* instance =
            loadable(m->files[0].path) ? tslLoadModel(m->files[0].path.c_str(), nullptr, nullptr, 1, -1, 1) : nullptr;
        if (!instance)
            continue;
        // Clamped before the conversion, since -1 would turn into 4294967295.
        instance->lodFar = uint32_t(std::max(0, m->files[0].lod));
        // The dead soldier's ragdoll and corpse wear it on after his record has gone.
        instance->releasedWithCarrier = true;
        tslAttachModelChild(t->skeletonModel, instance, 0, m->attach, 1);
    }
    // Set even if every model was skipped. It points into g_tables, so it must not be followed
    // once those are emptied.
    t->kitAttached = kit;
}
