/*
 * Finds the type record by name; a null or empty name skips the lookup.
 */
#include "ml/vehspec.h"

#include "veh/vehtype.h"

uint32_t vehSpecIdByName(const char* name)
{
    const VehicleType* type = name && *name ? vehTypeGetById(name) : nullptr;
    return type ? vehtypeSpec(*type) : 0;
}
