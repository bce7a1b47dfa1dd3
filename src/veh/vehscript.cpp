/*
 * Lets scripts place and remove local vehicle objects and hear when a vehicle record is released.
 * Adding checks the request, registers a new VehicleSTO and returns the id that removal later
 * takes; both refuse while online. The release notice runs apart from this, through one stored
 * observer pointer that is null until set.
 */
#include "veh/vehscript.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/pname.h"
#include "nurl/nurl.h"
#include "net/sto.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstring>

namespace {
VehReleaseObserver g_observer = nullptr;
}

uint32_t vehmainAddSTO(const VehicleType* type, double x, double y, double z, float heading, bool relative,
                       const char* handle)
{
    if (!type)
        return 0;
    // Scripts place local objects offline only: online the server owns every tracked object.
    if (rnmainOnline) {
        dbgMessage(DBG_VEHICLE, 1, "vehmainAddSTO: refused while online (%s)\n", type->Id);
        return 0;
    }
    double at[3] = {x, y, z};
    if (relative)
        if (const Vehicle* own = playerGetVehicle()) {
            const double* p = vehPosition(own);
            for (int i = 0; i < 3; ++i)
                at[i] += p[i];
        }
    // Checked after the own vehicle's position is added, so a bad sum is caught as well as a bad
    // argument.
    for (double& c : at)
        if (!std::isfinite(c))
            return 0;
    char name[13] = {};
    // Copies 12 characters at most into 13 zeroed bytes, so a longer handle is cut and still ends
    // in a zero.
    std::strncpy(name, handle ? handle : "", 12);
    auto* sto = new VehicleSTO;
    for (int i = 0; i < 3; ++i)
        sto->position[i] = at[i];
    sto->orientation[2] = std::isfinite(heading) ? heading : 0.0f;
    sto->classId = weapSpecValue(type->WeaponSpec);
    sto->name = name;
    sto->word = pnameEncode(name);
    sto->created = nurlClock64;
    if (stoRegister(sto) != 0) {
        // Registration failed, so the object still belongs to this function.
        delete sto;
        return 0;
    }
    return sto->id;
}

bool vehmainRemoveSTO(uint32_t id)
{
    if (rnmainOnline) {
        dbgMessage(DBG_VEHICLE, 1, "vehmainRemoveSTO: refused while online (%u)\n", id);
        return false;
    }
    if (!id || !stoFind(id))
        return false;
    stoRemove(id);
    return true;
}

void vehSetReleaseObserver(VehReleaseObserver observer) { g_observer = observer; }

void vehNotifyRelease(const Vehicle* vehicle)
{
    if (g_observer && vehicle)
        g_observer(vehicle);
}
