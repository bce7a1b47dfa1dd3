#pragma once
// The package fp: constants of the first-person system and the few adapters where a script's
// view of a first-person function differs from the game's.
#include "fps/fps.h"

#include <cstdint>

enum FpPose { POSE_STAND, POSE_CROUCH, POSE_PRONE, POSE_TRANSITION, POSE_SIT, POSE_NUM_POSES };
enum FpControlBlock { CB_NONE = 0, CB_MOVE = 1, CB_POSE = 2, CB_LOOK = 4, CB_FIRE = 8, CB_SELECT = 16, CB_DEPLOY = 32,
                      CB_NUM_BLOCKS = 6 };
enum FpSpeed { FPS_SPEED_STILL, FPS_SPEED_SPRINT, FPS_SPEED_TROT, FPS_SPEED_QUICK, FPS_SPEED_WALK, FPS_SPEED_CREEP,
               FPS_SPEED_CRAWL, FPS_SPEED_SWIM, FPS_SPEED_BACKWARDS, FPS_SPEED_BACKWARDS_CROUCH, FPS_NUM_SPEEDS };
enum FpPosition { FPS_POSITION_STAND, FPS_POSITION_CROUCH, FPS_POSITION_PRONE, FPS_POSITION_SITTING,
                  FPS_NUM_POSITIONS };
enum FpWeaponType { FPS_WEAPONTYPE_SMG, FPS_WEAPONTYPE_SATCHEL, FPS_WEAPONTYPE_RIFLE, FPS_WEAPONTYPE_AUTO_PISTOL,
                    FPS_WEAPONTYPE_GRENADE, FPS_WEAPONTYPE_REVOLVER, FPS_WEAPONTYPE_ITEM, FPS_WEAPONTYPE_KNIFE,
                    FPS_WEAPONTYPE_LMG, FPS_WEAPONTYPE_RIFLE_GRENADE, FPS_WEAPONTYPE_ATR, FPS_WEAPONTYPE_LTMORTAR,
                    FPS_WEAPONTYPE_BUILD, FPS_WEAPONTYPE_AUTO_RIFLE, FPS_WEAPONTYPE_ROCKET, FPS_WEAPONTYPE_NUM_TYPES };
// No type has the value 19.
enum FpInfantry { BRITISH_INFANTRY, GERMAN_INFANTRY, FRENCH_INFANTRY, BRITISH_HC, GERMAN_HC, FRENCH_HC,
                  BRITISH_PARA_PACK, GERMAN_PARA_PACK, FRENCH_PARA_PACK, BRITISH_PARA_NOPACK, GERMAN_PARA_NOPACK,
                  FRENCH_PARA_NOPACK, BRITISH_PARA_PACK_SELF, GERMAN_PARA_PACK_SELF, FRENCH_PARA_PACK_SELF,
                  BRITISH_ML, GERMAN_ML, FRENCH_ML, AMERICAN_INFANTRY, AMERICAN_PARA_PACK = 20,
                  AMERICAN_PARA_NOPACK, AMERICAN_PARA_PACK_SELF, NUM_INFANTRY_TYPES };
// The weapon count leaves room past the last id.
enum FpWeapon { NO_WEAPON, THOMPSON, MP40, MAS, SATCHEL, KAR98K, ENFIELD, LEBEL, M1935A, LUGER, MILLS36MK1, FRBANG,
                STIGR, WEBLEY, BINOCS, KNIFE_AXIS, KNIFE_ALLIED, BREN, MG34, FM29, HGR39, M18, FRSMOKE, AMMO, MAS36,
                MAS40, RG_G30, RG_VB, RG_MILLS, BOYSMK1, PZB39, BRIDGE_REPAIR, MAP, ENFIELDMK4, LEBELMLE, KAR98KS,
                SATCHEL_AX, LTMORTAR_UK, LTMORTAR_FR, LTMORTAR_DE, BUILD_TOOL, M1GARAND, BAR, COLT1911,
                SPRINGFIELD1903, GEW43, GEW41, M1THOMPSON, MARK2, BAZOOKA, PZSCHRECK, M1903A3, USSMOKE, PIAT,
                STENMK2, M3A1, MP34, FG42G, NUM_WEAPONS = 65 };
enum FpWeaponState { RELOAD, STAND_FIRE, CROUCH_FIRE, AIM_FIRE, RECYCLE, LOWER, RAISE, IDLE, KNEEL, AIM, TROT, CREEP,
                     CRAWL, SPRINT, PRONE, PRONE_FIRE, SIT, RELOAD2, RELOAD3, THROW, DEPLOYED, DEPLOYING, UNDEPLOYING,
                     DEPLOYED_FIRE, DEPLOYED_RELOAD, DEPLOYED_KNEEL, AIM_SMG, NUM_WEAP_STATES };

// A player's packed short name, passed by value.
struct ChatHandle {
    uint64_t handle = 0;
};

// The aim state's bit value, as the other state tests give theirs.
inline uint32_t luafpIsAim() { return fpFPSIsAim() ? 0x2000u : 0u; }
inline int luafpIsSwimming() { return fpFPSIsSwimming() ? 1 : 0; }
// The first-person input answers 1 for every code.
inline uint32_t luafpControlInput(int value, uint32_t code, uint32_t source)
{
    fpFPSControlInput(float(value), int(code), int(source));
    return 1;
}
inline void luafpProcessTPSEmote(ChatHandle player, int emote) { fpFPSProcessTPSEmote(player.handle, emote); }
