// The readout's lines for gun crews and transports: gun laying, riding and who rides along.
#include "hud/readout.h"
#include "hud/readouttarget.h"

#include "app/rnmain.h"
#include "core/mathutil.h"
#include "core/pname.h"
#include "hud/gunsight.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "ml/mlreadout.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstring>

namespace {

// Mils in a degree with 6400 to the circle: 6400 / 360 = 17.7778, so 90 degrees print as 1600
// mils.
constexpr double kReadoutMils = 17.7778;
constexpr double kReadoutDeg = 57.29577951308232;
constexpr wchar_t kGunDegree = 176;

// While this is null, readoutMissionTarget reports no target and the laying lines show N/A.
ReadoutTargetSource g_targetSource = nullptr;

double readoutFullTurn(double a)
{
    // Corrects by one turn only: -10 becomes 350 and 360 becomes 0, but 725 would stay too large
    // at 365. Callers bring larger sums down first.
    if (a < 0)
        a += 360;
    else if (a >= 360)
        a -= 360;
    return a;
}

// The crew position (1 up) that lays a towed or self-propelled gun.
int readoutLayingPosition(const char* name)
{
    // These guns are laid from position 1; any other name gets 2, so a new gun laid from position
    // 1 has to be added here.
    for (const char* n : {"lefh1840", "m2a1", "m2a1_uk", "m2a1_fr"})
        if (std::strcmp(name, n) == 0)
            return 1;
    return 2;
}

const wchar_t* gl(const char* key) { return readoutModuleLabel(key); }

} // namespace

void readoutSetTargetSource(ReadoutTargetSource source) { g_targetSource = source; }

// The result is cleared before the source is asked, so no earlier target is left in it when there
// is no source.
bool readoutMissionTarget(ReadoutTarget* out)
{
    *out = ReadoutTarget{};
    return g_targetSource && g_targetSource(out);
}

bool ReadoutView::lay(int position, bool wheelTraverse, Laying* out)
{
    const Vehicle* v = persGetPlayerVehicle();
    // Positions count from 1 here and the arrays from 0. On false nothing has been written to out,
    // whose numbers the callers leave uninitialised, so they must return without using it.
    if (!v || !v->type || !own_ || position < 1 || position > 16)
        return false;
    const VehicleType* t = v->type;
    const int i = position - 1;
    const double* angles = own_->worldState.angles;
    double pitch = -angles[1] * kReadoutDeg, roll = -angles[0] * kReadoutDeg;
    out->heading = readoutFullTurn(v->heading * kReadoutDeg);
    out->pitch = mathWrapDegrees(&pitch);
    out->roll = mathWrapDegrees(&roll);
    const double c = own_->fm.mount.elevation[i];
    const double A = t->elevateStart[i], B = t->elevateMax[i], C = t->elevateMin[i];
    out->elevation = (c + 1) * 0.5 * (B - C) - (B - A) + A;
    double traverse;
    // On this kind of mount the stored traverse is a fraction of a full circle, so 0.25 gives 90
    // degrees. The other branch works from the type's traverse limits, and naval guns take it
    // whatever their turret kind.
    if (wheelTraverse && t->turretKind[i] == 1) {
        traverse = own_->fm.mount.traverse[i] * 2 * M_PI * kReadoutDeg;
    } else {
        const double tc = own_->fm.mount.limitedTraverse[i];
        const double D = t->traverseStart[i], E = t->traverseMax[i], F = t->traverseMin[i];
        traverse = (tc + 1) * 0.5 * (D - F) - (D - E);
    }
    // Adding the heading makes the traverse a compass direction: heading 350 and traverse 30 give
    // 20. fmod comes first because readoutFullTurn corrects a single turn.
    out->traverse = readoutFullTurn(std::fmod(traverse + out->heading, 360.0));
    ReadoutTarget target;
    if (readoutMissionTarget(&target) && target.valid) {
        const double* p = v->position;
        // The player's own height is passed for the target, which has only x and y, so height adds
        // nothing to the distance.
        out->distance = vehDistanceTo(v, target.x, target.y, p[2]);
        // With x before y the angle runs clockwise from the y axis, as a compass does: a target
        // 100 m along x reads 90.
        out->bearing = readoutFullTurn(std::atan2(target.x - p[0], target.y - p[1]) * kReadoutDeg);
        out->target = target.name;
    } else {
        out->distance = 0;
        out->bearing = 0;
        out->target = L"N/A";
    }
    out->gunRange = 0;
    weapAmmoType* ammo = nullptr;
    const char* ammoName = persGunsightControls().ammoName;
    // The range stays 0 when no ammunition is named or the name isn't found; the lookup signals
    // success with 0.
    if (ammoName[0] && fmFindAmmoType(&ammo, ammoName) == 0 && ammo)
        out->gunRange = persGunsightCalcRangeForElevation(ammo, float(out->elevation));
    return true;
}

void ReadoutView::layingLines(const Laying& l, const wchar_t* gunLabel)
{
    Print(L"%ls - %ls: %.1f%lc (%.0fmils)  %ls: %.1f%lc (%.0fmils)  %ls: %.0fm\n", gunLabel, gl("hud.readout.azimuth"),
          l.traverse, kGunDegree, l.traverse * kReadoutMils, gl("hud.readout.elevation"), l.elevation, kGunDegree,
          l.elevation * kReadoutMils, gl("hud.readout.gun.range"), l.gunRange);
    Print(L"%ls - %ls  %ls: %.1f%lc (%.0fmils)  %ls: %.0fm\n", gl("hud.readout.target"), l.target.c_str(),
          gl("hud.readout.azimuth"), l.bearing, kGunDegree, l.bearing * kReadoutMils,
          gl("hud.readout.target.distance"), l.distance);
}

void ReadoutView::ArtilleryLine()
{
    const Vehicle* v = persGetPlayerVehicle();
    if (!v || !v->objectData || !own_)
        return;
    // The gl calls read the stored labels without refreshing them, so this has to come before the
    // first print.
    _LoadStringsIfChanged();
    const int g = readoutLayingPosition(own_->vehicleName);
    Laying l;
    if (!lay(g, true, &l))
        return;
    GetGraphicsContext()->SetColor(1, 1, 0, 1);
    Print(L"%ls - %ls: %.1f%lc  %ls: %.1f%lc  %ls: %.1f%lc\n", gl("hud.readout.vehicle"), gl("hud.readout.azimuth"),
          l.heading, kGunDegree, gl("hud.readout.vehicle.pitch"), l.pitch, kGunDegree, gl("hud.readout.roll"), l.roll,
          kGunDegree);
    // The vehicle's attitude is shown to the whole crew, but the laying lines only to the one who
    // lays the gun. The crew position counts from 0, hence the 1 added.
    if (persGetCrewPosition() + 1 == g)
        layingLines(l, gl(g == 2 ? "hud.readout.gun.tube" : "hud.readout.gun.barrel"));
}

void ReadoutView::NavalGunLine()
{
    const Vehicle* v = persGetPlayerVehicle();
    if (!v || !v->objectData || !own_)
        return;
    _LoadStringsIfChanged();
    const int p = persGetCrewPosition() + 1;
    // Crew members other than these two get no laying lines; the range line that Update prints
    // afterwards is still shown.
    if (p != 2 && p != 6)
        return;
    Laying l;
    if (!lay(p, false, &l))
        return;
    GetGraphicsContext()->SetColor(1, 1, 0, 1);
    layingLines(l, gl("hud.readout.gun.barrel"));
}

void ReadoutView::DrawStateIcons(const Vehicle* v)
{
    int first = -1;
    // At most one of these icons is drawn, the first match winning: stateFlags outrank relations,
    // and 0x80 comes before 0x20 and 0x01. The rank icon follows separately, and a negative rank
    // draws none.
    if (v->stateFlags & 0x08)
        first = 39;
    else if (v->relations & 0x80)
        first = 36;
    else if (v->relations & 0x20)
        first = 38;
    else if (v->relations & 0x01)
        first = 37;
    if (first >= 0)
        DrawIcon(first);
    if (v->rank >= 0)
        DrawIcon(v->rank);
}

void ReadoutView::DrawIcon(int icon) { DrawRankIcon(icon); }

void ReadoutView::RidingLine()
{
    const Vehicle* v = persGetPlayerVehicle();
    const Vehicle* carrier = v ? vehFindById(v->carrierId) : nullptr;
    if (!carrier || !carrier->type)
        return;
    Trel::GraphicsContext* gc = GetGraphicsContext();
    gc->SetColor(1, 1, 0, 1);
    // Some position values are codes, not places: 255 and 128 on a ship, 254 on other carriers.
    // The rest are indexes from 0 and print one higher, so 0 reads as 1.
    const int s = int(v->carrierPosition);
    const int riderCategory = v->type ? v->type->Type : VEH_TYPE_NONE;
    if (carrier->type->Type == VEH_TYPE_SEA) {
        if (s == 255)
            Print(L"%ls\n", Label("hud.readout.riding.ship"));
        else if (s == 128)
            Print(L"%ls\n", Label("hud.readout.riding.hoisted"));
        else if (riderCategory == VEH_TYPE_PERSON)
            Print(L"%ls %d\n", Label("hud.readout.riding.lifeboat"), s + 1);
        else
            Print(L"%ls %d\n", Label("hud.readout.riding.stowed"), s + 1);
    } else if (s == 254) {
        Print(L"%ls\n", Label("hud.readout.riding.towed"));
    } else {
        Print(L"%ls %d\n", Label("hud.readout.riding.seated"), s + 1);
    }
    std::wstring name;
    // The callsign is shown only for a carrier on the player's side. One from another side is
    // named by its type alone, in red.
    if (carrier->side == v->side) {
        name = hudToWchar(pnameTextWide(carrier->callsignKey));
    } else {
        gc->SetColor(1, 0, 0, 1);
        name = hudToWchar(vehGetLocalizedNameKey(3, carrier->type));
    }
    DrawStateIcons(carrier);
    Print(L"  %ls\n", name.c_str());
}

void ReadoutView::listCarried(const Vehicle* v, int32_t carrierId, int category)
{
    if (!rnmainIsOnline())
        return;
    Trel::GraphicsContext* gc = GetGraphicsContext();
    const bool infantry = category == VEH_TYPE_PERSON;
    const auto own = [&] { infantry ? gc->SetColor(0, 1, 0, 1) : gc->SetColor(0, 0, 1, 1); };
    bool headed = false, enemyListed = false;
    // Walks the whole vehicle list and prints the heading at the first match, so a carrier with
    // nobody aboard leaves no empty heading.
    for (const Vehicle* r = vehGetFirstVehicle(); r; r = r->next) {
        // A carrier id of 0 means not carried. Without that test, a call with 0 would list all
        // vehicles of the category that ride on nothing.
        if (r == v || !r->type || r->type->Type != category || r->carrierId != carrierId || carrierId == 0)
            continue;
        const bool friendly = r->side == v->side;
        // Riders of another side share one line: three of them print the enemy label once, which
        // hides their number and names.
        if (!friendly && enemyListed)
            continue;
        if (!headed) {
            own();
            Print(L"%ls\n", Label(infantry ? "hud.readout.infantry" : "hud.readout.vehicles"));
            headed = true;
        }
        std::wstring name;
        if (friendly) {
            // Set again for each friendly row, since an enemy row before it would have left the
            // colour red.
            own();
            name = hudToWchar(pnameTextWide(r->callsignKey));
        } else {
            gc->SetColor(1, 0, 0, 1);
            name = Label("hud.readout.enemy");
            enemyListed = true;
        }
        DrawStateIcons(r);
        const int seat = int(r->carrierPosition);
        // An enemy row is printed without its place. For the rest the coded positions are tested
        // before the numbered ones; otherwise 128 would print as place 129.
        if (!friendly)
            Print(L"  %ls\n", name.c_str());
        else if (!infantry && seat == 128)
            Print(L"  %ls (%ls)\n", name.c_str(), Label("hud.readout.vehicles.onhoist"));
        else if (!infantry && seat == 254)
            Print(L"  %ls (%ls)\n", name.c_str(), Label("hud.readout.vehicles.towed"));
        else if (!infantry)
            Print(L"  %ls (%ls %d)\n", name.c_str(), Label("hud.readout.vehicles.stowed"), seat + 1);
        else if (seat == 255)
            Print(L"  %ls (%ls)\n", name.c_str(), Label("hud.readout.infantry.ship"));
        else if (v->type && v->type->Type == VEH_TYPE_SEA)
            Print(L"  %ls (%ls %d)\n", name.c_str(), Label("hud.readout.infantry.lifeboat"), seat + 1);
        else
            Print(L"  %ls (%ls %d)\n", name.c_str(), Label("hud.readout.infantry.seat"), seat + 1);
    }
}

void ReadoutView::CarriedVehiclesList(const Vehicle* v, int32_t carrierId) { listCarried(v, carrierId, VEH_TYPE_GROUND); }
void ReadoutView::CarriedInfantryList(const Vehicle* v, int32_t carrierId) { listCarried(v, carrierId, VEH_TYPE_PERSON); }
