#pragma once
// The simplified-control managers of each vehicle kind: automatic engine start and gear changes
// for everything with an engine, a two-range gearbox for trucks (tanks and assault guns steer
// with track brakes on top of it), towed guns moved by their crew, boats on the throttle alone,
// aircraft with fewer commands and the infantryman's spreading reticle. Main thread only.
#include "ml/ezmanager.h"

#include <cstdlib>
#include <map>
#include <string>

struct EngineData;

// The manager class of a control file's manager element (exact names: "eztank", "ezstug",
// "ezgun", "eztruck", "ezboat", "ezplane", "eztrooper"), or null for any other name.
EZManager* ezMakeManagerKind(const char* name, Vehicle* vehicle);

class EZGameVehicle : public EZManager {
public:
    using EZManager::EZManager;
    bool load(const char* path) override;
    void update() override;
    void onMove(int value, int code, const int* extra) override;
    void onTurn(int value, int code, const int* extra) override;
    void onAction1(int value, int code, const int* extra) override;
    void onAction2(int value, int code, const int* extra) override;
    void onEngine(int value, int code, const int* extra) override;
    virtual void driveStep();
    virtual void autoShift() {}
    // Ready (true) when the gearbox is in the wanted direction; otherwise asks for it.
    virtual bool engageForward();
    virtual bool engageReverse();
    virtual void shiftUp();
    virtual void shiftDown();
    virtual int shiftDelay() { return 500; }

    float maxEngineSpeed = 0;
    float engineSpeed = 0, prevEngineSpeed = 0;
    double speed = 0, prevSpeed = 0;
    int32_t gear = 0;
    int32_t topGear = 0;
    int32_t lastShift = 0;
    int32_t shiftNotBefore = 0; // 0 none

protected:
    // This frame's engine speed, speed and gear.
    void readDriveState();
    bool engineRunning();
    // The first engine-system component of the kind, or null.
    EngineData* engineOfKind(int kind);
    bool shiftAllowed();
};

class EZTruck : public EZGameVehicle {
public:
    using EZGameVehicle::EZGameVehicle;
    void setAttribute(const char* name, const char* value) override;
    void onTurn(int value, int code, const int* extra) override;
    void driveStep() override;
    void autoShift() override;
    int shiftDelay() override;
    bool inHighRange() const { return gear >= 1 && gear >= highGear; }

    int32_t highGear = 1;
    float highShiftDownRpm = 0.65f, highShiftUpRpm = 0.97f;
    int32_t highAccelTime = 3000, highShiftTime = 500;
    float lowShiftDownRpm = 0.65f, lowShiftUpRpm = 0.97f;
    int32_t lowAccelTime = 500, lowShiftTime = 100;

protected:
    // The steering or brake magnitude: halved above first gear.
    int turnScale() const { return std::abs(gear) <= 1 ? 1000 : 500; }
    void brake();
};

class EZTank : public EZTruck {
public:
    using EZTruck::EZTruck;
    void onTurn(int value, int code, const int* extra) override;
};

class EZStug : public EZTank {
public:
    using EZTank::EZTank;
    void setAttribute(const char* name, const char* value) override;
    void onAction2(int value, int code, const int* extra) override;
    void reapplyStates() override;

    int32_t savedPosition = 0;
    int32_t quickPosition = 0;
};

class EZATGun : public EZGameVehicle {
public:
    using EZGameVehicle::EZGameVehicle;
    void update() override;
    void onMove(int value, int code, const int* extra) override;
    void onTurn(int value, int code, const int* extra) override;
    void onAction2(int value, int code, const int* extra) override;
    bool isDisabled0() override;
    bool isDisabled1() override;
    bool isDisabled2() override;
    bool isDisabled3() override;
};

class EZBoat : public EZGameVehicle {
public:
    using EZGameVehicle::EZGameVehicle;
    void driveStep() override;
};

class EZPlane : public EZGameVehicle {
public:
    using EZGameVehicle::EZGameVehicle;
    void bindCommands() override;
};

class EZTrooper : public EZManager {
public:
    using EZManager::EZManager;
    ~EZTrooper() override;
    void bindCommands() override {}
    void setAttribute(const char* name, const char* value) override;
    void update() override;
    void onMove(int, int, const int*) override {}
    void onTurn(int, int, const int*) override {}
    void onAction1(int, int, const int*) override {}
    void onAction2(int, int, const int*) override {}
    void onFreeLook(int, int, const int*) override {}
    void onPositionCommand(int, int, const int*) override {}
    void onEngine(int, int, const int*) override {}
    void onLookCommand(int, int, const int*) override {}
    void onCameraAxis(int, int, const int*) override {}
    void reapplyStates() override {}
    bool computeCamera(float*, float*) override { return false; }
    bool isDisabled0() override { return soldierDead(); }
    bool isDisabled1() override { return soldierDead(); }
    bool isDisabled2() override { return soldierDead(); }
    bool isDisabled3() override { return soldierDead(); }

    float dispersion() const { return dispersion_; }
    void setSpreadTarget(float value) { spreadTarget = value; }
    void bumpSpread();
    // The reticle view stored for a first-person weapon kind, or null.
    const std::string* reticleViewFor(int kind) const;

    float dispersion_ = 1.0f;
    float spread = 0, spreadTarget = 0;
    float reticleSize = 0, reticleMaxSize = 0;
    float returnRate = 0, fireBump = 0;
    int32_t reticleShown = 0;
    int32_t weaponKind = -1;
    std::map<std::string, std::string> reticleViews; // weapon-kind name -> view name

private:
    bool soldierDead() const;
};
