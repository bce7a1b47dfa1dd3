#pragma once
// The simplified-control manager of the player's vehicle (one at a time).
struct Vehicle;

// What the modelling tick asks of the current manager around each turret position's step.
class EZManager {
public:
    virtual ~EZManager() = default;
    // Whether the turret hooks run this tick (the argument is 0).
    virtual bool turretHooksWanted(int) { return false; }
    virtual void beforeTurretStep(int) {}
    virtual void afterTurretStep(int) {}
    // The crew position the manager has the player in (negative: none) and the re-binding of
    // its own key functions after the player view bound its keys.
    virtual int currentPosition() { return -1; }
    virtual void rebindFunctions() {}
    // Whether the manager takes this mapped function itself (then the vehicle control table
    // doesn't act on it).
    virtual bool claimsControlCode(int) { return false; }
    // Whether crew position (1 to 17) may use the named control, asked while a control file is
    // read; key is the control file's key, whatever it is.
    // stand-in: the simplified controls' own position lists replace this (every control allowed)
    virtual bool allowsControl(int, const char*, const char*) { return true; }
};

// Makes the manager for the vehicle: 1, or 0 when none could be made.
int ezCreateManager(Vehicle* vehicle);
void ezDestroyCurrentManager();
bool ezManagerActive();
// The current manager, or null (the player view names it ezGetCurrentManager).
EZManager* ezCurrentManager();
inline EZManager* ezGetCurrentManager() { return ezCurrentManager(); }
// Makes manager the current one (not owned; null: none).
void ezSetCurrentManager(EZManager* manager);
