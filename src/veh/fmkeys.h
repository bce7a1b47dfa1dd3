/*
 * Fixes the numbers that the words of the definition files turn into: fmKeyword scans one table
 * from the top and returns the row of the first entry that equals the word, whatever its ASCII
 * case. The row is the result, so inserting or moving an entry renumbers all rows after it, and
 * code that uses the index has to change with it. A result of 0 can't tell an unknown word from a
 * written row 0. The 32-byte row is what fmKeyword's parameter type demands, which leaves an entry
 * at most 31 characters and its zero byte.
 */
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
// An index means something only beside the table it came from: engine is 3 here but 2 in
// kFmEngineKinds, and gear is 5 here but 11 in kFmAirfoilKinds.
inline constexpr char kFmComponentTypes[10][32] = {"none", "ballast", "airfoil", "engine",    "pitot",
                                                   "gear", "weaponmount", "crew", "towpoint", "haulpoint"};
// The two track kinds sit side by side at 3 and 4, after wheel at 1 and skid at 2. The word
// transmission gives 5 here and 7 in kFmEngineKinds, so the two results can't be compared with
// each other.
inline constexpr char kFmGearKinds[6][32] = {"none", "wheel", "skid", "trackroad", "trackdrive", "transmission"};
// Whole words are compared, so rollcoefficient (14) and atspeedrollcoefficient (15) stay apart
// although one contains the other. In the same way drivewheel is 11 here, while drivewheel1 and
// drivewheel2 are rows 68 and 69 of kFmEngineKeys and match nothing in this table.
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
// A misspelt material comes back as 0, just like none, so the index alone gives no sign of the
// error. Tire is 1, metal 2 and wood 3.
inline constexpr char kFmContactPointTypes[4][32] = {"none", "tire", "metal", "wood"};
// The center comes last and not between the sides, with left at 1, right at 2 and center at 3. The
// index therefore can't serve as a signed offset from the middle; code that needs a direction has
// to map it.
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
// The fixed half is rows 0 to 3 and the variable half rows 4 to 7, but the halves are ordered
// differently: fixprox is 1 and varprox 6, fixbaryo is 2 and varbaryo 5. Adding 4 to fixprox would
// give varbaryo, so match the rows one by one. A test for 4 or more does pick out the variable
// half.
inline constexpr char kFmFuzeTypes[8][32] = {"fixtime", "fixprox", "fixbaryo", "fixproxalt",
                                             "vartime", "varbaryo", "varprox", "varproxalt"};
// Since ballistic is row 0, a kind that is absent or misspelt also reads as ballistic. A caller
// that must tell them apart has to look at the word itself, not at the index. Grenade is 1 and the
// last row, artillery, is 10.
inline constexpr char kFmAmmoKinds[11][32] = {"ballistic", "grenade", "airburst", "bomb",  "torpedo",  "rocket",
                                              "placed",    "nuke",    "knife",    "mortar", "artillery"};

// Turret file bomb sights.
inline constexpr char kFmBombSights[3][32] = {"none", "britmk9a", "germlotfec7b"};

// Own-vehicle model file keys. Rows 52 to 55 are keywords the reader still reports as unknown.
inline constexpr char kFmVehicleFileKeys[57][32] = {
    "none", "vehicletype", "vehiclename", "componentfile", "enginefile", "airfoilfile", "aileronmaxspeed",
    "ruddermaxspeed", "elevatormaxspeed", "aileroncompressspeed", "ruddercompressspeed", "elevatorcompressspeed",
    "numberofflappositions", "vehicleobjectname", "aileronresponsetime", "elevatorresponsetime",
    "rudderresponsetime", "throttleresponsetime", "ailerontabratio", "elevatortabratio", "ruddertabratio",
    "ailerontabstatic", "elevatortabstatic", "ruddertabstatic", "aileronspringtabratio", "elevatorspringtabratio",
    "rudderspringtabratio", "flapsareanalog", "flapdeployspeed", "geardeployspeed", "HatchDeploySpeed",
    "canopyopenspeed", "stallsound", "gearsound", "flapssound", "canopysound", "primarygunsound",
    "secondarygunsound", "primaryisautomatic", "secondaryisautomatic", "positionfile", "leftslatsound",
    "rightslatsound", "windsound", "hatchsound", "sledgehammerstabilizer", "physicsversion", "gearjamsound",
    "flapjamsound", "canopyjamsound", "staticfriction", "dynamicfriction", "deploysound", "undeploysound",
    "deploysoundvolume", "undeploysoundvolume", "max_g_base_mass"};

// Weapon-mount section keys and the words of their values.
inline constexpr char kFmMountKeys[43][32] = {
    "none", "triggertype", "selectornum", "confignum", "mountnum", "weapon", "weaponobject", "mountobject",
    "collidertype", "weaponsound", "usesconvergence", "ammoexplosioncomponent1", "ammoexplosioncomponent2",
    "ammoexplosioncomponent3", "ammoexplosioncomponent4", "ammoexplosioncomponent5", "ammoexplosioncomponent6",
    "ammoexplosioncomponent7", "ammoexplosioncomponent8", "position", "usebombbay", "gunfiresmokelevel",
    "ammocount", "ammocount2", "ammocount3", "ammocount4", "ammofile", "ammofile2", "ammofile3", "ammofile4",
    "reloadsound", "beltname", "beltname2", "beltname3", "beltname4", "multicrewpos", "picklemount",
    "addtogrpammocount", "bombmounttype", "diveangle", "jettisonpositions", "checkifblocked", "minconvergence"};
// The order lets the index double as a pair of bits: primary is 1, secondary is 2 and both is 3,
// the two combined. Another order would lose that property.
inline constexpr char kFmMountTriggerTypes[4][32] = {"none", "primary", "secondary", "both"};
// The digits in front60deg are plain text to the lookup, which reads no angle out of them; a
// different angle would need a row of its own. Short is 2 and medium is 3, so the order is not one
// of growing size.
inline constexpr char kFmMountColliderTypes[4][32] = {"none", "front60deg", "short", "medium"};
// A nonzero index means that one of the two places was named: internal gives 1 and external 2.
// Zero covers both the word none and a word that matched nothing.
inline constexpr char kFmBombMountTypes[3][32] = {"none", "internal", "external"};

// Airfoils: component subtypes, the airfoil list file and its stall and compressibility files,
// and the keys of an airfoil component section.
inline constexpr char kFmAirfoilKinds[14][32] = {
    "none",        "normal", "aileron",          "elevator",            "rudder",             "fuselage", "vortexpoint",
    "flap", "vortexpointaileron", "vortexpointelevator", "vortexpointrudder", "gear",     "canopy",      "deploy"};
// Rows 1 to 3 name airfoils, the base one first and then the two 10 degree ones, up before down.
// Rows 4 and 5 name the files whose own keys are in the next two tables, kFmStallKeys and
// kFmCompressibilityKeys.
inline constexpr char kFmAirfoilListKeys[6][32] = {"none",     "baseairfoil", "up10degairfoil", "down10degairfoil",
                                                   "stallfile", "compressibilityfile"};
// The angle keys come in pairs, start before full: rows 1 and 2 for positive angles of attack,
// rows 3 and 4 for negative ones. The fully stalled negative angle is therefore row 4, and
// clmovement, which has no partner, is row 5.
inline constexpr char kFmStallKeys[6][32] = {"none",
                                             "stallposaoa_startalpha",
                                             "stallposaoa_fullalpha",
                                             "stallnegaoa_startalpha",
                                             "stallnegaoa_fullalpha",
                                             "clmovement"};
// The three mdiv keys take rows 1 to 3 in the order neutral, plus 10 degrees, minus 10 degrees.
// The sign is spelled out as pos or neg, so a file that writes a plus or minus character there
// matches nothing and gets 0.
inline constexpr char kFmCompressibilityKeys[5][32] = {"none", "mdivneutral", "mdivpos10deg", "mdivneg10deg",
                                                       "compressclmovement"};
// Several runs of rows are regular, so a row can be computed. The eight keys of blank group b
// start at 30 + 8 x (b - 1): blank2_pitchstart is 30 + 8 + 4 = 42. The three keys of flap position
// p start at 54 + 3 x (p - 1): flappos3cd is 54 + 6 + 1 = 61. The numbered induceddragcomponent
// keys 1 to 8 are rows 69 to 76, but the one without a number is row 29, outside that run.
// Inserting a row inside or before a run breaks such sums.
inline constexpr char kFmAirfoilKeys[91][32] = {
    "none", "airfoiltype", "area", "wingchord", "innerchord", "outerchord", "aspectratio", "wingspan", "controlmin",
    "controlmax", "dragarea", "dragk", "usesdownwash", "downwashminaoa", "downwashmaxaoa", "downwashcomponent",
    "downwashpercent", "vortexcomponent", "vortexeffectpercent", "vortexoffset", "usespopoutslots",
    "slotairfoiltype", "slotdeployminaoa", "slotcloseaoa", "slotdeploymaxaoa", "slotdeploytime", "wingtwistco",
    "divebrakearea", "divebrakeangle", "induceddragcomponent", "blank1_yawstart", "blank1_yawstartfull",
    "blank1_yawendfull", "blank1_yawend", "blank1_pitchstart", "blank1_pitchstartfull", "blank1_pitchendfull",
    "blank1_pitchend", "blank2_yawstart", "blank2_yawstartfull", "blank2_yawendfull", "blank2_yawend",
    "blank2_pitchstart", "blank2_pitchstartfull", "blank2_pitchendfull", "blank2_pitchend", "blank3_yawstart",
    "blank3_yawstartfull", "blank3_yawendfull", "blank3_yawend", "blank3_pitchstart", "blank3_pitchstartfull",
    "blank3_pitchendfull", "blank3_pitchend", "flappos1cl", "flappos1cd", "flappos1cm", "flappos2cl", "flappos2cd",
    "flappos2cm", "flappos3cl", "flappos3cd", "flappos3cm", "flappos4cl", "flappos4cd", "flappos4cm",
    "horizstabtrimdegup", "horizstabtrimdegdown", "stallsound", "induceddragcomponent1", "induceddragcomponent2",
    "induceddragcomponent3", "induceddragcomponent4", "induceddragcomponent5", "induceddragcomponent6",
    "induceddragcomponent7", "induceddragcomponent8", "induceddragmult", "downwashmult", "canopynum", "gearnum",
    "position", "maxdamagespeed", "begin_max_g", "end_max_g", "begin_max_neg_g", "end_max_neg_g",
    "begin_g_damage_per_sec", "end_g_damage_per_sec", "maxopenspeed", "maxclosespeed"};

// Engines: the engine file (its two "not_used" rows set nothing), the words of its values, and
// the keys of an engine-system component section.
inline constexpr char kFmEngineTypeKeys[59][32] = {
    "none", "type", "basehorsepower", "basehpalt", "basehppress", "basehprpm", "fuelperhphour", "fuelperhphourecon",
    "oilconsumptionperhour", "neg_g_fuel_cutout", "neg_g_time_limit", "wepmaxpress", "milmaxpress", "climbmaxpress",
    "econmaxpress", "manifoldunits", "weprpm", "milrpm", "climbrpm", "econrpm", "idlerpm", "maxweptime",
    "maxmiltime", "superchargetype", "superchargingaltfloor", "speed1critalt", "speed2critalt", "shiftalt",
    "neutralshiftalt", "speed1maxmilboost", "speed1maxwepboost", "speed2maxmilboost", "speed2maxwepboost",
    "neutralmaxmilboost", "neutralmaxwepboost", "speed1maxclimbboost", "maxinjwepboost", "speed1efficiencytop",
    "speed1efficiencybottom", "speed2efficiencytop", "speed2efficiencybottom", "propspindirection",
    "exhaustthrustangle", "exhaustthrustforce", "weptype", "wepconsumptionratepersec", "propgearratio",
    "idlepressureatidle", "idlepressureatmaxrpm", "idlethrottlepos", "basehpexhausttemp", "criticalrpm",
    "starterrpm", "starterhp", "enginemaxcoolspeed", "enginetempscalefactor", "maxsaferpm", "not_used",
    "not_used"};
// Row 0 is spelled undefined here, yet the word none gives 0 as well, because it matches no row.
// Only rows 1 to 4 say that a unit was given.
inline constexpr char kFmManifoldUnits[5][32] = {"undefined", "cmhgboost", "inhg", "lbsboost", "atm"};
// The entry water (4) is not found inside methanolwater (2), since a match has to cover the whole
// word.
inline constexpr char kFmWepTypes[5][32] = {"none", "normal", "methanolwater", "nitrousoxide", "water"};
// Each type with a neutral gear lies three rows after its plain form: singlespeed is 1 and
// singlespeedwithneutral 4, twospeed is 2 and twospeedwithneutral 5. Turbo, at 3, has no such
// partner.
inline constexpr char kFmSuperchargerTypes[6][32] = {"none",  "singlespeed",            "twospeed",
                                                     "turbo", "singlespeedwithneutral", "twospeedwithneutral"};
// The tanks are not neighbours: fueltank is 3, oiltank 4 and weptank 6, with radiator at 5 between
// them. A range test from 3 to 6 would take in the radiator too.
inline constexpr char kFmEngineKinds[11][32] = {"none",     "propeller",    "engine",          "fueltank",
                                                "oiltank",  "radiator",     "weptank",         "transmission",
                                                "torquegenerator", "clutch", "gearbox"};
// Of these words only epicyclic (3) has a ratio key that shares its name, epicyclicgearratio, row
// 62 of kFmEngineKeys.
inline constexpr char kFmTransmissionTypes[4][32] = {"none", "limitedslip", "clutchandbrake", "epicyclic"};
// The integral tanks are rows 1, 2 and 6 and the bag tanks rows 3 to 5, so a range test finds the
// bags but not the integral ones. The entry for the integral tank with light self-sealing has 30
// characters, one short of the most a row can hold.
inline constexpr char kFmFuelTankTypes[7][32] = {"none",
                                                 "integral",
                                                 "integral_with_lightselfsealing",
                                                 "bag",
                                                 "bag_with_lightselfsealing",
                                                 "bag_with_goodselfsealing",
                                                 "integral_with_extinguisher"};
// Numbered keys lie in unbroken runs: radiators 1 to 4 are rows 4 to 7, fuel tanks 1 to 8 are rows
// 8 to 15, and the burn components are rows 74 to 81. Forward gear g is row 37 + g and reverse
// gear g is row 53 + g, so gear16ratio is 53 and reverse1ratio follows at 54. The keys
// propellerpowerefficiency (30) and proppowerefficiency (83) are separate rows, and a reader has
// to handle each by its own index.
inline constexpr char kFmEngineKeys[85][32] = {
    "none", "enginetype", "propellercomponent", "oiltankcomponent", "radiator1component", "radiator2component",
    "radiator3component", "radiator4component", "fueltank1component", "fueltank2component", "fueltank3component",
    "fueltank4component", "fueltank5component", "fueltank6component", "fueltank7component", "fueltank8component",
    "weptankcomponent", "tanknum", "propellerdiameter", "propellerefficiency", "propellerarea", "propellermdiv",
    "propellermdiv10deg", "propellermaxcl", "propellermincl", "propellerresponse", "propellermaxangle",
    "propellerminangle", "propellercd", "propcldragmult", "propellerpowerefficiency", "propblastmult",
    "governedprop", "enginenumber", "transtype", "flywheelrotinertia", "numforwardgears", "numreversegears",
    "gear1ratio", "gear2ratio", "gear3ratio", "gear4ratio", "gear5ratio", "gear6ratio", "gear7ratio", "gear8ratio",
    "gear9ratio", "gear10ratio", "gear11ratio", "gear12ratio", "gear13ratio", "gear14ratio", "gear15ratio",
    "gear16ratio", "reverse1ratio", "reverse2ratio", "reverse3ratio", "reverse4ratio", "reverse5ratio",
    "reverse6ratio", "reverse7ratio", "reverse8ratio", "epicyclicgearratio", "preselector", "clutchforce",
    "clutchstart", "clutchend", "clutchdisengaged", "drivewheel1", "drivewheel2", "enginesound", "idlesound",
    "startersound", "fueltanktype", "fuelburncomponent1", "fuelburncomponent2", "fuelburncomponent3",
    "fuelburncomponent4", "fuelburncomponent5", "fuelburncomponent6", "fuelburncomponent7", "fuelburncomponent8",
    "propairfoil", "proppowerefficiency", "propinduceddragmult"};

// Weapon files (one per weapon type) and their fire types.
inline constexpr char kFmWeaponFileKeys[26][32] = {
    "none",      "mass",      "firetype",      "rateoffire",     "notused4",   "ammotype1",  "ammotype2",
    "ammotype3", "ammotype4", "ammotype5",     "ammotype6",      "ammotype7",  "ammotype8",  "dispersion",
    "ghostrof",  "ghostammotype", "hideonlastdrop", "cliprounds", "reloadtime", "isplaced",   "nomuzzlesmoke",
    "maxoversupply", "infresupply", "cliptype", "muzzleflash",   "maxplacespeed"};
// The word auto (3) does not match syncauto (2), although it ends that word, because entries are
// compared from their first character to their last.
inline constexpr char kFmWeaponFireTypes[4][32] = {"none", "singleshot", "syncauto", "auto"};

// Gunsight ladders: the axis a bombsight ladder moves along and the setting that moves it.
inline constexpr char kFmBombsightOrientations[3][32] = {"none", "vertical", "horizontal"};
// The orientation table above has the same size, so both give 1 or 2; keep the two results in
// separate variables, as bombsightalt and vertical are both 1.
inline constexpr char kFmBombsightKeys[3][32] = {"none", "bombsightalt", "bombsightspeed"};

// Unit suffixes of speeds and lengths written after a number.
inline constexpr char kFmUnits[5][32] = {"none", "mph", "kph", "ft", "m"};
