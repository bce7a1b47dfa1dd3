// The simplified-control file reader and the manager-type reader.
#include "ml/ezfile.h"

#include "core/dbg.h"
#include "fx/visdam_control.h"
#include "ml/ezmanager.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Tells an absent attribute from one that is present but empty or zero, which the read helpers
// alone can't do.
bool has(xmlNodePtr node, const char* attribute)
{
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(attribute)) != nullptr;
}

int32_t readInt(xmlNodePtr node, const char* attribute, int32_t fallback)
{
    int32_t v = fallback;
    xmlReadTyped(node, XML_READ_INT, &v, attribute);
    return v;
}

// Text such as "nan" or "inf" counts as missing, so the camera numbers read through here stay
// finite as long as their fallbacks are.
double readDouble(xmlNodePtr node, const char* attribute, double fallback)
{
    double v = fallback;
    xmlReadTyped(node, XML_READ_DOUBLE, &v, attribute);
    return std::isfinite(v) ? v : fallback;
}

std::string readText(xmlNodePtr node, const char* attribute) { return xmlReadString(node, attribute); }

int32_t stateMode(xmlNodePtr node, const char* attribute)
{
    const char* v = xmlReadString(node, attribute);
    if (strcasecmp(v, "onspawn") == 0)
        return EZ_STATE_ONSPAWN;
    if (strcasecmp(v, "onload") == 0)
        return EZ_STATE_ONLOAD;
    return EZ_STATE_NONE;
}

// "x,y,z" and nothing after: three numbers as strtod reads them (leading blanks allowed before
// each), each followed by a comma but the last, which ends the text.
bool readTriple(const char* text, double* x, double* y, double* z)
{
    double* out[3] = {x, y, z};
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        *out[i] = std::strtod(p, &end);
        if (end == p || *end != (i < 2 ? ',' : '\0'))
            return false;
        // After the third number this points past the terminator, but the loop ends before p is
        // read again.
        p = end + 1;
    }
    return true;
}

// One spelling per file: the file layer folds case and both slashes.
std::string fileKey(const std::string& path)
{
    std::string k = path;
    // "Vehicles\EZ\Tank.ez" becomes "vehicles/ez/tank.ez". The cast matters because tolower is
    // undefined for negative char values.
    for (char& c : k)
        c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

// The view a "view" element (or a position's own attributes) describes; false without "position".
bool readView(xmlNodePtr node, EZView* out)
{
    if (!has(node, "position"))
        return false;
    // Filled locally and moved out at the end, so the caller's view is untouched when the element
    // has no position.
    EZView v;
    v.crewPosition = readInt(node, "position", 0);
    // The file counts views from 1 and the record from 0: view="1" gives 0. A missing attribute or
    // view="0" gives -1, the simplified camera.
    v.viewKind = has(node, "view") ? readInt(node, "view", 0) - 1 : -1;
    v.viewNumber = readInt(node, "zoom", 0);
    v.hatchMode = stateMode(node, "hatch");
    v.deployMode = stateMode(node, "deploy");
    if (v.viewKind < 0) {
        // The camera view steers the guns itself: the turret axes are the manager's.
        v.blockedInputs[3085] = 1;
        v.blockedInputs[3086] = 1;
    }
    *out = std::move(v);
    return true;
}

} // namespace

// A loader starts as its own target, with its own file on the stack, so a file that includes
// itself is caught at the first include. Included loaders get both replaced: the stack by
// onInclude, the target by onVehicle.
EZLoader::EZLoader(const char* path) : XMLLoader2<EZLoader>(path), target(this), m_path(path ? path : "")
{
    setElementHandler("vehicle", this, &EZLoader::onVehicle);
    setElementHandler("include", this, &EZLoader::onInclude);
    setElementHandler("ez", this, &EZLoader::onLevel);
    setElementHandler("param", this, &EZLoader::onParam);
    setElementHandler("control", this, &EZLoader::onControl);
    setElementHandler("position", this, &EZLoader::onPosition);
    setElementHandler("view", this, &EZLoader::onView);
    setElementHandler("camera", this, &EZLoader::onCamera);
    setElementHandler("traverse", this, &EZLoader::onAxis);
    setElementHandler("elevation", this, &EZLoader::onAxis);
    setElementHandler("blocks", this, &EZLoader::onBlocks);
    setElementHandler("turret", this, &EZLoader::onTurret);
    m_stack.push_back(fileKey(m_path));
}

// Creates the level when it isn't there yet. A control or position that comes before the first
// "ez" element therefore opens level 1, the initial currentLevel.
EZLevel& EZLoader::level(int32_t number) { return target->levels[number]; }

bool EZLoader::onVehicle(Loader*, xmlNodePtr node, bool entering, void* user)
{
    EZManager* m = ezGetCurrentManager();
    if (!entering || !m)
        return true;
    // onInclude passes the final target as the user pointer of load. Leaving here also means that
    // an included file's own reticle and turret attributes don't override those of the outermost
    // file.
    if (user) {
        // The root of an included file: its data goes to the including chain's result.
        target = static_cast<EZLoader*>(user);
        return true;
    }
    m->reticleView = readText(node, "reticle");
    if (has(node, "turret"))
        m->turret = readInt(node, "turret", -1);
    return true;
}

// Pulls another control file into the same target. A refused include is logged and skipped, and
// reading of the current file goes on.
bool EZLoader::onInclude(Loader*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !ezGetCurrentManager())
        return true;
    const std::string path = readText(node, "path");
    if (path.empty())
        return true;
    if (!vehIsPlainDataPath(path.c_str())) {
        dbgMessage(DBG_VEHICLE, 1, "Refused control file include %s in %s\n", path.c_str(), m_path.c_str());
        return true;
    }
    // The outermost file counts too: with a limit of 8, the eighth open file can't include a
    // ninth.
    if (int(m_stack.size()) >= kMaxIncludeDepth) {
        dbgMessage(DBG_VEHICLE, 1, "Control file include %s in %s nests deeper than %d\n", path.c_str(),
                   m_path.c_str(), kMaxIncludeDepth);
        return true;
    }
    const std::string key = fileKey(path);
    // Only files still being read are on the stack, so including one file twice in a row is
    // accepted, while a loop back to an open file is not.
    if (std::find(m_stack.begin(), m_stack.end(), key) != m_stack.end()) {
        dbgMessage(DBG_VEHICLE, 1, "Control file %s includes itself through %s\n", path.c_str(), m_path.c_str());
        return true;
    }
    EZLoader inner(path.c_str());
    // The inner loader works on a copy of the stack, so nothing has to be popped afterwards. Its
    // m_position starts null: an include placed inside a position can add whole positions, but not
    // loose views to the open one.
    inner.m_stack = m_stack;
    inner.m_stack.push_back(key);
    // Includes of included files reach the same result.
    inner.load(target);
    return true;
}

// Opens a level on the target, not on this loader, so a level opened by an included file stays
// current for what follows the include.
bool EZLoader::onLevel(Loader*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !ezGetCurrentManager())
        return true;
    EZLoader& t = *target;
    t.currentLevel = readInt(node, "level", 1);
    t.highestLevel = std::max(t.highestLevel, t.currentLevel);
    // A level number that comes up again starts empty; what was stored for it before, even by
    // another file of the chain, is dropped.
    t.levels[t.currentLevel] = EZLevel{};
    if (!has(node, "position"))
        return true;
    // The "ez" element can double as a position. readPosition walks the children itself, hence the
    // false instead of the usual true.
    readPosition(node);
    return false;
}

bool EZLoader::onParam(Loader*, xmlNodePtr node, bool entering, void*)
{
    EZManager* m = ezGetCurrentManager();
    if (!entering || !m)
        return true;
    EZParam p{readText(node, "name"), readText(node, "value")};
    // Once any level exists, parameters wait in the current one. Before that they go straight to
    // the manager, so a parameter meant for all levels must come before the first "ez", control or
    // stored position.
    if (!target->levels.empty())
        level(target->currentLevel).params.push_back(std::move(p));
    else
        m->setAttribute(p.name.c_str(), p.value.c_str());
    return true;
}

bool EZLoader::onControl(Loader*, xmlNodePtr node, bool entering, void*)
{
    // Presence is tested rather than the value because position 0 is a valid crew position.
    if (!entering || !ezGetCurrentManager() || !has(node, "position"))
        return true;
    EZControl c{readInt(node, "position", 0), readText(node, "name")};
    if (!c.name.empty())
        level(target->currentLevel).controls.push_back(std::move(c));
    return true;
}

bool EZLoader::onPosition(Loader*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !ezGetCurrentManager())
        return true;
    readPosition(node);
    return false;
}

// Builds a position on the stack and lets the child handlers fill it through m_position. It joins
// the level only when the walk is over, so the list never holds a half-read position.
void EZLoader::readPosition(xmlNodePtr node)
{
    EZPosition p;
    p.name = readText(node, "name");
    p.reticleView = readText(node, "reticle");
    EZView own;
    if (readView(node, &own)) {
        // A view given by the position's own attributes gets a reticle for its own crew position
        // at once. Views from "view" elements start without one and rely on "turret" elements.
        EZReticle r;
        r.crewPosition = own.crewPosition;
        own.reticles.push_back(r);
        p.views.push_back(std::move(own));
    }
    // The outer pointers are saved and put back so that positions can nest. m_camera is cleared so
    // that axes in here can't change a camera of the enclosing position.
    EZPosition* outerPosition = m_position;
    EZCamera* outerCamera = m_camera;
    m_position = &p;
    m_camera = nullptr;
    for (xmlNodePtr child = node->children; child; child = child->next)
        parseElement(child, nullptr);
    m_position = outerPosition;
    m_camera = outerCamera;
    // Dropping a position without views upholds the rule that a stored one has at least one.
    if (p.views.empty())
        return;
    EZLoader& t = *target;
    t.highestLevel = std::max(t.highestLevel, t.currentLevel);
    level(t.currentLevel).positions.push_back(std::move(p));
}

// Appends a view to the open position. The camera, blocks and turret handlers work on the last
// view in the list, so those elements must come after the view they belong to.
bool EZLoader::onView(Loader*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !ezGetCurrentManager() || !m_position)
        return true;
    EZView v;
    if (readView(node, &v))
        m_position->views.push_back(std::move(v));
    return true;
}

bool EZLoader::onCamera(Loader*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !ezGetCurrentManager() || !m_position || m_position->views.empty())
        return true;
    // Read into a copy: a view inside the camera grows the list the camera lives in.
    const size_t index = m_position->views.size() - 1;
    EZPosition* position = m_position;
    // Starting from the stored camera means a second camera element for the same view changes only
    // the attributes it names.
    EZCamera c = position->views[index].camera;
    c.focus = readDouble(node, "focus", c.focus);
    // Must be read before the offset, whose y sign depends on it: "0,-20,5" stores y as -20 with
    // pov true and as 20 without.
    if (has(node, "pov"))
        xmlReadTyped(node, XML_READ_BOOL, &c.pointOfView, "pov");
    if (has(node, "offset")) {
        double x, y, z;
        // strtod accepts "inf" and "nan", so the finite tests are needed as well; a bad offset
        // keeps the previous one whole.
        if (readTriple(xmlReadString(node, "offset"), &x, &y, &z) && std::isfinite(x) && std::isfinite(y) &&
            std::isfinite(z)) {
            c.offset[0] = x;
            c.offset[1] = c.pointOfView ? y : -y;
            c.offset[2] = z;
        }
    }
    EZCamera* outer = m_camera;
    m_camera = &c;
    for (xmlNodePtr child = node->children; child; child = child->next)
        parseElement(child, nullptr);
    m_camera = outer;
    // Views are only appended during the walk, so the index still names the same view. Writing
    // back just the camera keeps blocks and reticles that the children added to it.
    position->views[index].camera = c;
    return false;
}

// Serves both axis elements and tells them apart by node name. It acts only during the child walk
// in onCamera, where m_camera points at the working copy; missing attributes keep their values.
bool EZLoader::onAxis(Loader*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !ezGetCurrentManager() || !m_camera)
        return false;
    const bool traverse = std::strcmp(reinterpret_cast<const char*>(node->name), "traverse") == 0;
    EZCameraAxis& a = traverse ? m_camera->traverse : m_camera->elevation;
    a.rate = readDouble(node, "rate", a.rate);
    a.minimum = readDouble(node, traverse ? "left" : "down", a.minimum);
    a.maximum = readDouble(node, traverse ? "right" : "up", a.maximum);
    return false;
}

bool EZLoader::onBlocks(Loader*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !ezGetCurrentManager() || !m_position || m_position->views.empty())
        return false;
    const int code = visdamFindControlCode(xmlReadString(node, "input"));
    // An input name without a code gives a negative number and is ignored. The entries join those
    // readView set for a camera view.
    if (code >= 0)
        m_position->views.back().blockedInputs[uint32_t(code)] = 1;
    return false;
}

bool EZLoader::onTurret(Loader*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || !ezGetCurrentManager() || !m_position || m_position->views.empty() || !has(node, "position"))
        return false;
    EZReticle r;
    r.crewPosition = readInt(node, "position", 0);
    m_position->views.back().reticles.push_back(r);
    return false;
}

// Several classes share a file. The results are string literals, so nobody frees them, and ""
// tells EZManagerType::read that there is no class file to try.
const char* ezClassFile(int wClass)
{
    switch (wClass) {
    case 1:
    case 2: return "vehicles/ez/plane.ez";
    case 4: return "vehicles/ez/tank.ez";
    case 5:
    case 7: return "vehicles/ez/gun.ez";
    case 6: return "vehicles/ez/truck.ez";
    case 9:
    case 14: return "vehicles/ez/trooper.ez";
    case 12:
    case 13: return "vehicles/ez/boat.ez";
    default: return "";
    }
}

// Works out both candidate files without reading them. A null type leaves all names empty, and
// read() then returns false.
EZManagerType::EZManagerType(const VehicleType* type)
{
    setElementHandler("vehicle", this, &EZManagerType::onVehicle);
    if (!type)
        return;
    const std::string folder = "vehicles/" + std::string(type->folder);
    const size_t slash = folder.find_last_of("/\\");
    // A folder of "tanks/abc" gives "vehicles/tanks/abc/abc.ez". The "vehicles/" prefix guarantees
    // a slash, so the search can't come back empty.
    const std::string base = folder.substr(slash + 1);
    // A folder that is empty or not a plain data path leaves vehicleFile empty, which sends read()
    // directly to the class file.
    if (type->folder[0] && vehIsPlainDataPath(type->folder))
        vehicleFile = folder + "/" + base + ".ez";
    classFile = ezClassFile(type->WeaponSpec.wClass);
    setPath(vehicleFile.c_str());
}

bool EZManagerType::onVehicle(XMLLoader2<EZManagerType>*, xmlNodePtr node, bool entering, void*)
{
    // Only the root element counts; a nested "vehicle" can't change the manager name.
    if (entering && node == getRootElement())
        managerName = xmlReadString(node, "manager");
    return false;
}

bool EZManagerType::read()
{
    if (!vehicleFile.empty() && load(nullptr))
        return true;
    // Overwriting vehicleFile makes it name the file tried last, which ezReadManagerType hands
    // out. The class file is tried only when loading fails, not when the vehicle file loads but
    // names no manager.
    vehicleFile = classFile;
    setPath(vehicleFile.c_str());
    return !vehicleFile.empty() && load(nullptr);
}

bool ezReadManagerType(const VehicleType* type, std::string* name, std::string* file)
{
    EZManagerType reader(type);
    reader.read();
    // Success is judged by the name, not by the result of read(), since a file can load without
    // naming a manager. Either output pointer may be null.
    if (reader.managerName.empty())
        return false;
    if (name)
        *name = reader.managerName;
    if (file)
        *file = reader.vehicleFile;
    return true;
}
