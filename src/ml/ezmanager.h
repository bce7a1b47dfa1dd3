#pragma once
// The simplified-control manager of the player's vehicle (one at a time, owned by this module):
// its positions with views, cameras and reticles from the vehicle's control file, the simplified
// commands turned into the vehicle's own key commands, the orbit camera and the turret hooks.
// Main thread only.
#include "ml/ezfile.h"

#include <cstdint>
#include <string>
#include <vector>

struct Vehicle;

enum : uint32_t {
    EZ_FLAG_LOADED = 0x1,
    EZ_FLAG_FREELOOK = 0x2,
    EZ_FLAG_START_ENGINE = 0x4,  // the kinds: engine start requested
    EZ_FLAG_ENGINE_STARTED = 0x8, // the kinds: the manager started the engine
    EZ_FLAG_FIXED_LOOK = 0x80,
};
enum : uint32_t {
    EZ_CATEGORY_NONE = 0,
    EZ_CATEGORY_AIR = 2,
    EZ_CATEGORY_TANK = 3,
    EZ_CATEGORY_TRUCK = 4,
    EZ_CATEGORY_ATGUN = 5,
    EZ_CATEGORY_PERSON = 6,
    EZ_CATEGORY_SEA = 7,
};

class EZManager {
public:
    // A null vehicle makes a manager that loads nothing (tests' recorders derive from it).
    explicit EZManager(Vehicle* vehicle = nullptr);
    virtual ~EZManager();
    EZManager(const EZManager&) = delete;
    EZManager& operator=(const EZManager&) = delete;

    virtual bool load(const char* path);
    virtual void bindCommands();
    virtual void setAttribute(const char* name, const char* value);
    virtual bool selectPosition(int index, bool force);
    virtual bool isInputBlocked(int code);
    virtual bool isControlAllowed(int crewPosition, const char* name);
    virtual void update();
    virtual void tick(double seconds);
    virtual void updateReticles();
    virtual void beforeTurretStep(int turret);
    virtual void afterTurretStep(int turret);
    // The command handlers get the key map's value, function code and extras.
    virtual void onMove(int value, int code, const int* extra);
    virtual void onTurn(int value, int code, const int* extra);
    virtual void onAction1(int value, int code, const int* extra);
    virtual void onAction2(int value, int code, const int* extra);
    virtual void onFreeLook(int value, int code, const int* extra);
    virtual void onPositionCommand(int value, int code, const int* extra);
    virtual void onEngine(int value, int code, const int* extra);
    virtual void onLookCommand(int value, int code, const int* extra);
    // The simplified camera, render frame; false writes nothing. Both outputs or neither.
    virtual bool computeCamera(float eye[3], float target[3]);
    virtual void onCameraAxis(int value, int code, const int* extra);
    virtual void reapplyStates();
    virtual void reserved() {}
    virtual uint32_t category() { return category_; }
    // Whether crew position 0 (1, 2, 3) is incapacitated.
    virtual bool isDisabled0();
    virtual bool isDisabled1();
    virtual bool isDisabled2();
    virtual bool isDisabled3();

    // What the modelling tick, the player view and the control table ask of the manager.
    // Whether the turret hooks run this tick (the argument is 0): the level is on and the current
    // view is the simplified camera.
    virtual bool turretHooksWanted(int);
    // The crew position the manager has the player in for a command (its crew override; -1 none).
    virtual int currentPosition() { return crewOverride_; }
    // After the player view bound its keys: the manager binds its commands.
    virtual void rebindFunctions() { bindCommands(); }
    // Whether the manager takes this mapped function from the control table (blocked in the view).
    virtual bool claimsControlCode(int code) { return isInputBlocked(code); }
    // Whether crew position (1 to 17) of a control file may use the control named value.
    virtual bool allowsControl(int position, const char*, const char* value)
    {
        return isControlAllowed(position - 1, value);
    }

    // The position at index (the current one for a negative index), or null.
    EZPosition* positionAt(int index);
    EZView* currentView();
    EZCamera* currentCamera();
    // The current view is the simplified camera.
    bool inCameraView();
    // On: sets mask when none of its bits is set; off: clears it when any is. True when changed.
    bool setFlags(uint32_t mask, bool on);
    bool testFlags(uint32_t mask) const { return (flags & mask) != 0; }
    int crewOverride() const { return crewOverride_; }
    void setCrewOverride(int position) { crewOverride_ = position; }
    int hatchTime() const { return hatchTime_; }

    Vehicle* vehicle;
    uint32_t flags = 0;
    int32_t lastUpdate;
    uint32_t category_ = EZ_CATEGORY_NONE;
    std::string reticleView;
    int32_t turret = -1;
    int32_t hatchTime_ = 750;
    double lookYaw = 0;
    int32_t currentPosition_ = 0;
    int32_t crewOverride_ = -1;
    int32_t moveInput = 0, turnInput = 0;
    std::vector<EZPosition> positions;
    std::vector<EZControl> controls;

protected:
    // The player is in the world and the vehicle is in use.
    bool live() const;
};

// Issues the vehicle's key command of the named control, as the control table's handler does for
// that control's code (a button acts on a non-zero value); logged.
void ezKeyCommand(const char* name, int value, const int* extra = nullptr);

// The one handler of every simplified command: forwards by code to the current manager.
void ezCommandHandler(int value, int code, const int* extra);
// The camera hook of the simplified camera view: the current manager's computeCamera; true
// without outputs; false without a manager (nothing written).
bool ezCameraHook(float* eye, float* target);

// Destroys the current manager, then makes and loads one for the vehicle from its control file:
// true when it loaded (the group's key-map preset for the level is chosen then, and the key maps
// reloaded when that changed).
bool ezCreateManager(Vehicle* vehicle);
void ezDestroyCurrentManager();
// Deletes the current manager when it controls this vehicle (the vehicle ends or is released).
void ezForgetVehicle(const Vehicle* vehicle);
bool ezManagerActive();
// The current manager, or null.
EZManager* ezGetCurrentManager();
// How long the hatches of vehicle take to open or close (ms): the manager's time for the vehicle
// it controls, own for any other.
uint32_t ezHatchTimeFor(const Vehicle* vehicle, uint32_t own);
// The interface reached the spawned state: the manager replays its on-spawn states.
void ezOnSpawned();
inline EZManager* ezCurrentManager() { return ezGetCurrentManager(); }
// Makes manager the current one without owning it (null: none); an owned one is deleted.
void ezSetCurrentManager(EZManager* manager);
// Logs a key command the simplified controls issue: the journal every time, the game log when
// the command's value changed.
void ezLogKeyCommand(const char* name, int value);
