#pragma once
// The readout panel and the setters through which the sights publish their values for it each
// frame. The values live in the sight readout record (ml/mlreadout.h): the frame starts with it
// cleared and the active sight sets it. Main thread.
#include "hud/hudtext.h"

#include <cstdint>

struct Vehicle;
struct VehicleModelData;

// The bombsight's altitude (m) and true air speed (m/s), shown in feet and mph or in metres and
// km/h with the indicated speed and the sight and bomb-bay states.
void bsReadoutSpeed(float altitude, float speed);
void bsReadoutSpeedMetric(float altitude, float speed);
// Nothing to show from a sight this frame.
void readoutSetNone();
// The gun's set range (m) published by a gunsight.
void readoutSetRange(float metres);
// The torpedo director: bearing, angle on the bow (radians), range (m), torpedo speed (m/s), run
// depth (m), control value, control angle (radians), control time (s, negative: no solution),
// metric flag (0: yards and feet).
void readoutSetTorpedo(float bearing, float angleOnBow, float range, float targetSpeed, float depth, float gyro,
                       float lead, float runTime, int metric);

// The readout module's own copies of its localised labels, refreshed when the localisation was
// loaded again; and one of them by key (empty for a key it doesn't keep).
void _LoadStringsIfChanged();
const wchar_t* readoutModuleLabel(const char* key);

class ReadoutView : public persHUDTextView {
public:
    ReadoutView();
    ~ReadoutView() override;
    void Draw() override;

    void Update();
    // The free camera: visibility and the world and render-frame positions.
    void PositizoDuve();
    void FlightLine();
    void GearLine();
    void TorpedoLine();
    // Gun laying of towed and self-propelled guns, and of destroyer guns.
    void ArtilleryLine();
    void NavalGunLine();
    // Who rides where: the own vehicle on its carrier, and what rides on a carrier.
    void RidingLine();
    void CarriedVehiclesList(const Vehicle* vehicle, int32_t carrierId);
    void CarriedInfantryList(const Vehicle* vehicle, int32_t carrierId);
    void DrawStateIcons(const Vehicle* vehicle);
    void DrawIcon(int icon);

    bool HasGearbox() const { return hasGearbox_; }
    bool IsArtilleryGun() const { return artilleryGun_; }
    bool IsNavalGun() const { return navalGun_; }

private:
    // The laying values of a crew position (shared by the towed and the naval guns).
    struct Laying {
        double heading, pitch, roll, traverse, elevation, bearing, distance, gunRange;
        std::wstring target;
    };
    bool lay(int position, bool wheelTraverse, Laying* out);
    void layingLines(const Laying& l, const wchar_t* gunLabel);
    void listCarried(const Vehicle* vehicle, int32_t carrierId, int category);

    VehicleModelData* own_ = nullptr;
    bool hasGearbox_ = false, artilleryGun_ = false, navalGun_ = false;
};
