#pragma once
// Simplified-control files (".ez"): the records a control file fills, the reader EZLoader that
// fills them level by level, and the manager-type reader that finds which manager class and file
// a vehicle type uses. Main thread only.
//
// Layout of a control file (XML, names exact):
//   <vehicle manager="eztruck" reticle="ezreticle" turret="0">
//     <param name="category" value="truck"/>          above every level: applied at once
//     <ez level="1">                                   everything below, until the next ez
//       <control position="0" name="gas"/>
//       <position name="driver" reticle="..." position="0" view="1">   a position with a view
//         <view position="1"/>
//         <camera pov="true" focus="200" offset="0,-20,5">
//           <traverse rate="1" left="-180" right="180"/> <elevation rate="1" down="-10" up="45"/>
//         </camera>
//         <blocks input="turretraverse"/> <turret position="1"/>
//       </position>
//     </ez>
//     <include path="vehicles/ez/common.ez"/>
//   </vehicle>
#include "core/xmlloader.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct Vehicle;
struct VehicleComponent;
struct VehicleType;

// One camera axis, degrees.
struct EZCameraAxis {
    double angle = 0;
    double input = 0; // accumulated camera-axis input until the next update
    double rate = 1;
    double minimum = -180, maximum = 180;
};

struct EZCamera {
    EZCameraAxis traverse, elevation;
    double focus = 200; // metres to the aim target
    double offset[3] = {0, 0, 0}; // y stored negated unless pointOfView
    bool pointOfView = false;
};

// A gun reticle (aim station) of a view: the turret number whose weapon mount it shows, and what
// the aim-station services keep of it (the turret angles taken at the start of the turret step, the aim ray, its
// projection into the window: x, y in pixels and the depth; and the previous values).
struct EZReticle {
    int32_t crewPosition = 0;          // the turret number the station serves
    VehicleComponent* mount = nullptr; // the weapon mount with that mount index
    Vehicle* vehicle = nullptr;
    float traverse = 0, elevation = 0;
    double origin[3] = {}, direction[3] = {}, aimPoint[3] = {};
    double screen[3] = {}; // x, y, depth
    double prevScreen[3] = {};
    float prevTraverse = 0, prevElevation = 0;
    bool drawnAtCentre = false; // the last placement of its indicator
    uint8_t centring = 0;       // cleared when the aim point reaches the window centre
};

struct EZView {
    int32_t crewPosition = 0;
    int32_t viewKind = -1; // negative: the simplified camera; 0 to 2 a vehicle view
    int32_t viewNumber = 0;
    int32_t deployMode = 0, hatchMode = 0; // EZ_STATE_*
    std::vector<EZReticle> reticles;
    std::unordered_map<uint32_t, int32_t> blockedInputs; // code -> 1 blocked
    EZCamera camera;

    bool isCameraView() const { return viewKind < 0; }
};

enum : int32_t { EZ_STATE_NONE = 0, EZ_STATE_ONSPAWN = 1, EZ_STATE_ONLOAD = 2 };

struct EZPosition {
    int32_t currentView = 0;
    std::string name;
    std::string reticleView;
    std::vector<EZView> views; // never empty once stored

    // Enters the current view and clears the manager's crew override (ezGroupEnterCurrent); true.
    bool enterCurrentView();
};

struct EZParam {
    std::string name, value;
};
struct EZControl {
    int32_t crewPosition = 0;
    std::string name;
};
struct EZLevel {
    std::vector<EZParam> params;
    std::vector<EZControl> controls;
    std::vector<EZPosition> positions;
};

// Reads a control file into levels. Its handlers act only while a manager is current (they hand
// parameters above every level to it). Includes read through a second loader into this one's
// levels: paths must be plain relative data paths, nest at most kMaxIncludeDepth deep and never
// name a file already being read.
class EZLoader : public XMLLoader2<EZLoader> {
public:
    static constexpr int kMaxIncludeDepth = 8;
    explicit EZLoader(const char* path);
    ~EZLoader() override = default;

    std::map<int32_t, EZLevel> levels;
    int32_t currentLevel = 1;
    int32_t highestLevel = 0;
    EZLoader* target; // receives the data: this one, unless an include retargets it

private:
    using Loader = XMLLoader2<EZLoader>;
    bool onVehicle(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onInclude(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onLevel(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onParam(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onControl(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onPosition(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onView(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onCamera(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onAxis(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onBlocks(Loader* loader, xmlNodePtr node, bool entering, void* user);
    bool onTurret(Loader* loader, xmlNodePtr node, bool entering, void* user);

    void readPosition(xmlNodePtr node);
    EZLevel& level(int32_t number);
    std::string m_path;
    std::vector<std::string> m_stack; // files being read, outermost first (shared by nesting)
    EZLoader* m_root = this;          // the loader at the top of the include chain
    // While a position element is walked: the position and, inside a camera, the camera.
    EZPosition* m_position = nullptr;
    EZCamera* m_camera = nullptr;
};

// Which manager class and control file a vehicle type names.
class EZManagerType : public XMLLoader2<EZManagerType> {
public:
    explicit EZManagerType(const VehicleType* type);
    // Reads the vehicle file, or the class file when the vehicle file can't be read.
    bool read();

    std::string vehicleFile, classFile, managerName;

private:
    bool onVehicle(XMLLoader2<EZManagerType>* loader, xmlNodePtr node, bool entering, void* user);
};

// True with the manager element's name and the file that named it; false (outs unchanged) when
// no root "vehicle" element gives a non-empty "manager".
bool ezReadManagerType(const VehicleType* type, std::string* name, std::string* file);
// The class file of a weapon-table class, or "" for none.
const char* ezClassFile(int wClass);
