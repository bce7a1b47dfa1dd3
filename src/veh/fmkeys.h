#pragma once
// Keyword tables of the vehicle definition files, 32 bytes an entry. Entry 0 is the placeholder
// that stands for "no keyword" except where noted; a name's index is its place in the table.

// Component keys of ".cmp" files.
inline constexpr char kFmComponentKeys[46][32] = {
    "none", "type", "subtype", "x", "y", "z", "attpitch", "attroll", "attyaw", "inertiapitch", "inertiaroll",
    "inertiayaw", "mass", "damagelevel1", "damagelevel2", "damagelevel3", "damagelevel4", "hitmapcomponent1",
    "hitmapcomponent2", "hitmapcomponent3", "hitmapcomponent4", "crewposition", "damagegroupnum", "towtype", "force",
    "speed", "haulsound", "overridepos", "criticalprimary", "criticalsecondary", "totalmass", "massobject",
    "internalmass", "freeflood", "airvol", "visdamage", "visdamageparent", "damagelevelfail", "hulkiffail",
    "activateiffail", "hitmapcomponent_5", "hitmapcomponent_6", "hitmapcomponent_7", "hitmapcomponent_8",
    "hitmapcomponent_9", "hitmapcomponent_10"};
inline constexpr char kFmComponentTypes[10][32] = {"none", "ballast", "airfoil", "engine",    "pitot",
                                                   "gear", "weaponmount", "crew", "towpoint", "haulpoint"};
inline constexpr char kFmGearKinds[6][32] = {"none", "wheel", "skid", "trackroad", "trackdrive", "transmission"};
inline constexpr char kFmGearKeys[19][32] = {"none",
                                             "gearnum",
                                             "tracknum",
                                             "wheelradius",
                                             "strutspringstrength",
                                             "strutshockstrength",
                                             "strutshockreturnstrength",
                                             "strutlength",
                                             "contactpointtype",
                                             "wheelrotationalinertia",
                                             "castorrotinertia",
                                             "drivewheel",
                                             "braketype",
                                             "brakestrength",
                                             "rollcoefficient",
                                             "atspeedrollcoefficient",
                                             "atspeedkph",
                                             "collidelength",
                                             "attachedenginecomponent"};
inline constexpr char kFmContactPointTypes[4][32] = {"none", "tire", "metal", "wood"};
inline constexpr char kFmGearSides[4][32] = {"none", "left", "right", "center"};

// Ammunition type files. The fuze and kind tables have no placeholder: 0 is a real value.
inline constexpr char kFmAmmoKeys[62][32] = {
    "none", "name", "type", "diameter", "weight", "ammoweight", "velocity", "tracertime", "tracerscale", "object",
    "explosive", "fuzetime", "armingtime", "bc", "lifetime", "stretchobject", "dontdisplayfirstframe",
    "penetrationconstant", "ricochetangle", "fuzestartspeedloss", "modelspall", "numshrapnelpieces",
    "totalshrapnelmass", "explosionsoundnear", "explosionsoundfar", "nearfardistance", "selfdestructtime", "isplaced",
    "grenaderotaterate", "shapedchargepenmm", "torpedorundepth", "torpedorunspeed", "fuzetype", "issmokegrenade",
    "shrapnelpenetration", "use_new_he", "nhe_diameter", "nhe_weight", "nhe_min_pen_const", "nhe_ric_angle",
    "nhe_energy_mult", "nhe_min_pieces", "nhe_max_pieces", "nhe_max_per_veh", "nhe_add_speed", "nhe_timeout",
    "nhe_max_mass_mult", "muzzleflash", "modelcmx", "modelcmy", "modelcmz", "unitinertiaxx", "unitinertiayy",
    "unitinertiazz", "unitinertiaxy", "unitinertiaxz", "unitinertiayz", "grenadeorient", "grenaderestitution",
    "hiteffect", "ghostroundsto", "max_calc_dist"};
inline constexpr char kFmFuzeTypes[8][32] = {"fixtime", "fixprox", "fixbaryo", "fixproxalt",
                                             "vartime", "varbaryo", "varprox", "varproxalt"};
inline constexpr char kFmAmmoKinds[11][32] = {"ballistic", "grenade", "airburst", "bomb",  "torpedo",  "rocket",
                                              "placed",    "nuke",    "knife",    "mortar", "artillery"};

// Turret file bomb sights.
inline constexpr char kFmBombSights[3][32] = {"none", "britmk9a", "germlotfec7b"};
