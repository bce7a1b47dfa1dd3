/*
 * Builds a table of weapon shapes keyed by (type, weapon) from an XML file and answers lookups in
 * it. The loader walks a model's children itself and hands them a Context on the stack, through
 * which the nested handlers fill the set or capsule being read; the finished set then moves into
 * the table. Lookups return pointers into one file-wide table, so a new read or a clear ends their
 * life.
 */
#include "phys/fptpscolliders.h"

#include <cstring>

namespace {
using ShapeTable = std::map<std::pair<int32_t, int32_t>, WeaponShapeSet>;
ShapeTable g_shapes;

// Which element a child belongs to: "rotate" and "offset" mean something only inside a
// capsule, "capsule" and "link" only inside a model.
enum ContextKind : int { kInModel = 1, kInCapsule = 2 };
// Points at locals of the handler that made it, so it holds only while that handler's loop over
// the children runs. capsule is null in a model's context.
struct Context {
    ContextKind kind;
    WeaponShapeSet* set;
    WeaponCapsule* capsule;
};

void readDouble(xmlNodePtr node, const char* name, double* out) { xmlReadTyped(node, XML_READ_DOUBLE, out, name); }
} // namespace

WeaponShapeLoader::WeaponShapeLoader(const char* path) : XMLLoader2(path, XMLLoader::kDefaultOptions)
{
    setElementHandler("model", this, &WeaponShapeLoader::onModel);
    setElementHandler("capsule", this, &WeaponShapeLoader::onCapsule);
    setElementHandler("rotate", this, &WeaponShapeLoader::onRotate);
    setElementHandler("offset", this, &WeaponShapeLoader::onOffset);
    setElementHandler("link", this, &WeaponShapeLoader::onLink);
}

bool WeaponShapeLoader::read(ShapeTable& table)
{
    // onModel stores through table_, which is set only while load runs. Entries already in the
    // table stay unless the file has the same key.
    table_ = &table;
    const bool loaded = load(nullptr);
    table_ = nullptr;
    return loaded;
}

bool WeaponShapeLoader::onModel(XMLLoader2* loader, xmlNodePtr node, bool entering, void*)
{
    if (!entering)
        return true;
    WeaponShapeSet set;
    xmlReadTyped(node, XML_READ_INT, &set.type, "type");
    xmlReadTyped(node, XML_READ_INT, &set.weapon, "weapon");
    xmlReadTyped(node, XML_READ_BOOL, &set.damp, "damp");
    Context context{kInModel, &set, nullptr};
    for (xmlNodePtr child = node->children; child; child = child->next)
        loader->parseElement(child, &context);
    // std::move only casts, so the key is read before the set's contents go. A later model with
    // the same type and weapon replaces the earlier one.
    if (table_)
        (*table_)[{set.type, set.weapon}] = std::move(set);
    return false;
}

bool WeaponShapeLoader::onCapsule(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user)
{
    // A null context, or one of another kind, means the capsule does not lie directly in a model;
    // it is skipped.
    auto* outer = static_cast<Context*>(user);
    if (!entering || !outer || outer->kind != kInModel)
        return false;
    WeaponCapsule capsule;
    readDouble(node, "mass", &capsule.mass);
    readDouble(node, "length", &capsule.length);
    readDouble(node, "diameter", &capsule.diameter);
    Context context{kInCapsule, outer->set, &capsule};
    for (xmlNodePtr child = node->children; child; child = child->next)
        loader->parseElement(child, &context);
    // Stored as a copy, so it must wait until the children have filled in rotation and offset.
    outer->set->capsules.push_back(capsule);
    return false;
}

bool WeaponShapeLoader::onRotate(XMLLoader2*, xmlNodePtr node, bool entering, void* user)
{
    auto* c = static_cast<Context*>(user);
    if (entering && c && c->kind == kInCapsule) {
        readDouble(node, "x", &c->capsule->rotateX);
        readDouble(node, "y", &c->capsule->rotateY);
        readDouble(node, "z", &c->capsule->rotateZ);
        readDouble(node, "w", &c->capsule->rotateW);
    }
    return true;
}

bool WeaponShapeLoader::onOffset(XMLLoader2*, xmlNodePtr node, bool entering, void* user)
{
    auto* c = static_cast<Context*>(user);
    if (entering && c && c->kind == kInCapsule) {
        readDouble(node, "x", &c->capsule->offsetX);
        readDouble(node, "y", &c->capsule->offsetY);
        readDouble(node, "z", &c->capsule->offsetZ);
    }
    return true;
}

bool WeaponShapeLoader::onLink(XMLLoader2*, xmlNodePtr node, bool entering, void* user)
{
    auto* c = static_cast<Context*>(user);
    if (entering && c && c->kind == kInModel) {
        WeaponLink link;
        const char* bone = nullptr;
        // A longer name is cut; a link without a name is still stored, with an empty bone.
        if (xmlReadTyped(node, XML_READ_STRING, &bone, "bone") && bone)
            link.bone.assign(bone, strnlen(bone, 255));
        xmlReadTyped(node, XML_READ_FLOAT, &link.chance, "chance");
        xmlReadTyped(node, XML_READ_INT, &link.duration, "duration");
        c->set->links.push_back(std::move(link));
    }
    return true;
}

void fpTPSReadColliders()
{
    g_shapes.clear();
    WeaponShapeLoader loader;
    loader.read(g_shapes);
}

const WeaponShapeSet* fpTPSFindWeaponShapes(int32_t type, int32_t weapon)
{
    // With only (3, 0) in the table, (3, 7) misses and then finds (3, 0).
    auto it = g_shapes.find({type, weapon});
    if (it == g_shapes.end() && weapon != 0)
        it = g_shapes.find({type, 0});
    return it == g_shapes.end() ? nullptr : &it->second;
}

void fpTPSClearWeaponShapes() { g_shapes.clear(); }
size_t fpTPSWeaponShapeCount() { return g_shapes.size(); }
