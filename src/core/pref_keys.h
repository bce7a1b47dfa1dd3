#pragma once
// The preference key table, one X-macro row per key, in table order (index 0 to 108).
//
//   B(index, key, type, live, variable, low, high, flag, default)   key bound to a variable
//   N(index, key, type, live, low, high, flag)                      key living in the store only
//
// Types: 0 bool (an int32_t variable), 1 to 3 integer (int32_t), 4 float, 5 double,
// 6 string (a char array of `high` bytes, terminator included). Live rows take effect at
// once when set; the others at the next start. The default is what the variable holds before
// the document is read.

#define PREF_KEY_TABLE(B, N) \
    B(0, "app.aimScalar", 4, 1, prefAppAimScalar, 0, 8, 1, 1.5)                                \
    N(1, "app.autoleader", 0, 1, 0, 1, 1)                                                      \
    N(2, "app.awsalpha", 4, 1, 0, 1, 1)                                                        \
    N(3, "app.awshigh", 1, 1, 0, 0, 1)                                                         \
    N(4, "app.awslow", 1, 1, 0, 0, 1)                                                          \
    B(5, "app.capturealldisplays", 0, 0, prefAppCapturealldisplays, 0, 1, 0, 1)                \
    N(6, "app.chatboxalpha", 4, 1, 0, 1, 1)                                                    \
    B(7, "app.gammablue", 4, 1, prefAppGammablue, 0, 0, 0, 1.0)                                \
    B(8, "app.gammagreen", 4, 1, prefAppGammagreen, 0, 0, 0, 1.0)                              \
    B(9, "app.gammared", 4, 1, prefAppGammared, 0, 0, 0, 1.0)                                  \
    N(10, "app.corpses", 0, 1, 0, 1, 1)                                                        \
    B(11, "app.bcursorenabled", 0, 1, prefAppBcursorenabled, 0, 1, 1, 1)                       \
    B(12, "app.enableh2oshaders", 0, 1, prefAppEnableh2oshaders, 0, 1, 1, 1)                   \
    N(13, "app.playmusic", 0, 1, 0, 1, 1)                                                      \
    N(14, "app.tooltips", 0, 1, 0, 1, 1)                                                       \
    B(15, "app.enemycolor", 1, 1, prefAppEnemycolor, 0, 0, 1, 0x0000FF)                        \
    B(16, "app.fogscaleselector", 2, 1, prefAppFogscaleselector, 0, 0, 0, 0)                   \
    N(17, "app.fontsize", 1, 1, 9, 12, 1)                                                      \
    B(18, "app.friendlycolor", 1, 1, prefAppFriendlycolor, 0, 0, 1, 0x00FFFF)                  \
    B(19, "app.fsaahighquality", 0, 1, prefAppFsaahighquality, 0, 1, 0, 0)                     \
    B(20, "app.fsaasamples", 2, 1, prefAppFsaasamples, 0, 0, 0, 0)                             \
    B(21, "app.grassshader", 0, 0, prefAppGrassshader, 0, 1, 1, 1)                             \
    B(22, "app.reflectionupdate", 2, 1, prefAppReflectionupdate, 0, 0, 1, 3)                   \
    B(23, "app.waterreflections", 0, 1, prefAppWaterreflections, 0, 1, 1, 0)                   \
    B(24, "app.waterrefractions", 0, 1, prefAppWaterrefractions, 0, 1, 1, 0)                   \
    N(25, "app.hudelementsalpha", 4, 1, 0, 1, 1)                                               \
    B(26, "app.hudvisible", 1, 1, prefAppHudvisible, 0, 0, 1, 1)                               \
    B(27, "app.missionwaypoints", 0, 1, prefAppMissionwaypoints, 0, 1, 1, 0)                   \
    B(28, "app.missionwaypoints.others", 0, 1, prefAppMissionwaypointsOthers, 0, 1, 1, 0)      \
    B(29, "app.hudwpothervisible", 0, 1, prefAppHudwpothervisible, 0, 1, 1, 0)                 \
    B(30, "app.hudwpvisible", 0, 1, prefAppHudwpvisible, 0, 1, 1, 0)                           \
    N(31, "app.iconmode", 2, 1, 0, 2, 1)                                                       \
    B(32, "app.inflodmod", 4, 1, prefAppInflodmod, 0, 4, 1, 1.0)                               \
    N(33, "app.isrecruiting", 0, 1, 0, 1, 1)                                                   \
    B(34, "app.language", 1, 1, prefAppLanguage, 0, 6, 1, 0)                                   \
    B(35, "app.lodfieldofview", 0, 1, prefAppLodfieldofview, 0, 1, 0, 0)                       \
    B(36, "app.lodlimitperframe", 0, 1, prefAppLodlimitperframe, 0, 1, 0, 0)                   \
    N(37, "app.corpsecount", 4, 1, 0, 1, 1)                                                    \
    N(38, "app.corpsedetail", 0, 1, 0, 1, 1)                                                   \
    N(39, "app.corpsetime", 4, 1, 0, 1, 1)                                                     \
    N(40, "app.lowmemory", 0, 1, 0, 1, 1)                                                      \
    N(41, "app.macsound", 1, 1, 0, 1, 1)                                                       \
    B(42, "app.maxnumbersounds", 1, 0, prefAppMaxnumbersounds, 0, 0, 1, 32)                    \
    B(43, "app.wantmessagealert", 0, 1, prefAppWantmessagealert, 0, 1, 1, 1)                   \
    N(44, "app.minimapalpha", 4, 1, 0, 1, 1)                                                   \
    B(45, "app.missioncolor", 1, 1, prefAppMissioncolor, 0, 0, 1, 0xFFFF00)                    \
    B(46, "app.missionleadercolor", 1, 1, prefAppMissionleadercolor, 0, 0, 1, 0xFF00FF)        \
    B(47, "app.musicmultiplier", 4, 1, prefAppMusicmultiplier, 0, 0, 1, 1.0)                   \
    B(48, "app.usenetcode", 0, 1, prefAppUsenetcode, 0, 1, 1, 1)                               \
    B(49, "app.usenetworkroute", 2, 0, prefAppUsenetworkroute, 0, 0, 1, 0)                     \
    B(50, "app.noobcolor", 1, 1, prefAppNoobcolor, 0, 0, 1, 0x00FF00)                          \
    B(51, "app.normalmaps", 0, 1, prefAppNormalmaps, 0, 1, 1, 1)                               \
    B(52, "app.postrenderfilter", 0, 1, prefAppPostrenderfilter, 0, 1, 1, 1)                   \
    N(53, "app.pponok", 1, 1, 0, 1, 1)                                                         \
    N(54, "app.ppook", 1, 1, 0, 1, 1)                                                          \
    B(55, "app.radialdensity", 4, 1, prefAppRadialdensity, 0, 0, 1, 0.5)                       \
    N(56, "app.radialclutter", 0, 1, 0, 1, 1)                                                  \
    B(57, "app.radialradius", 4, 1, prefAppRadialradius, 0, 0, 1, 0.5)                         \
    B(58, "app.radialclutterwhenflying", 0, 1, prefAppRadialclutterwhenflying, 0, 1, 1, 0)     \
    N(59, "app.ragdolls", 0, 1, 0, 1, 1)                                                       \
    N(60, "app.ragdollweapons", 0, 1, 0, 1, 1)                                                 \
    N(61, "app.setdecal", 1, 1, 0, 0, 1)                                                       \
    B(62, "app.shadowreceivers", 1, 1, prefAppShadowreceivers, 0, 1, 1, 53)                    \
    B(63, "app.shadowsizeselect", 2, 1, prefAppShadowsizeselect, 0, 8, 0, 6)                   \
    N(64, "app.showreadout", 0, 1, 0, 1, 1)                                                    \
    N(65, "app.showvoicecomms", 0, 1, 0, 1, 1)                                                 \
    N(66, "app.voicealpha", 4, 1, 0, 1, 1)                                                     \
    B(67, "app.b3dsoundenable", 0, 0, prefAppB3dsoundenable, 0, 1, 1, 0)                       \
    B(68, "app.ambientlevel", 2, 0, prefAppAmbientlevel, 0, 0, 0, 1)                           \
    B(69, "app.sound", 6, 0, prefAppSound, 0, 63, 1, "")                                       \
    N(70, "app.soundVoice", 6, 0, 0, 127, 1)                                                   \
    N(71, "app.soundVoiceCapture", 6, 0, 0, 127, 1)                                            \
    B(72, "app.soundVoiceCaptureChoice", 6, 1, prefAppSoundVoiceCaptureChoice, 0, 127, 1, "")  \
    B(73, "app.soundVoiceChoice", 6, 1, prefAppSoundVoiceChoice, 0, 127, 1, "")                \
    B(74, "app.soundconvertonload", 0, 0, prefAppSoundconvertonload, 0, 1, 0, 0)               \
    B(75, "app.bsoundenable", 0, 0, prefAppBsoundenable, 0, 1, 1, 1)                           \
    B(76, "app.soundforcestereo", 0, 1, prefAppSoundforcestereo, 0, 1, 1, 0)                   \
    B(77, "app.soundhighquality", 0, 1, prefAppSoundhighquality, 0, 1, 0, 1)                   \
    B(78, "app.soundVoiceCaptureVolume", 4, 1, prefAppSoundVoiceCaptureVolume, 0, 1, 1, 0.5)   \
    B(79, "app.soundVoiceVolume", 4, 1, prefAppSoundVoiceVolume, 0, 1, 1, 1.0)                 \
    B(80, "app.bshowinfo", 0, 1, prefAppBshowinfo, 0, 1, 1, 0)                                 \
    B(81, "app.squadcolor", 1, 1, prefAppSquadcolor, 0, 0, 1, 0x00A9FF)                        \
    B(82, "app.squadinvites", 0, 1, prefAppSquadinvites, 0, 1, 1, 1)                           \
    B(83, "app.suppressmuzzlelight", 0, 1, prefAppSuppressmuzzlelight, 0, 1, 1, 0)             \
    B(84, "app.suppressmuzzlesmoke", 0, 1, prefAppSuppressmuzzlesmoke, 0, 1, 0, 0)             \
    B(85, "app.suppresstracersmoke", 0, 1, prefAppSuppresstracersmoke, 0, 1, 0, 0)             \
    B(86, "app.teshowinfo", 0, 1, prefAppTeshowinfo, 0, 1, 1, 0)                               \
    B(87, "app.bdithering", 0, 1, prefAppBdithering, 0, 1, 0, 1)                               \
    B(88, "app.shademode", 1, 1, prefAppShademode, 0, 0, 0, 0x1D01)                            \
    B(89, "app.bspecular", 0, 1, prefAppBspecular, 0, 1, 0, 1)                                 \
    B(90, "app.conv", 1, 1, prefAppConv, 0, 800, 1, 200)                                       \
    B(91, "app.video", 6, 0, prefAppVideo, 0, 63, 1, "")                                       \
    B(92, "app.resolution", 6, 0, prefAppResolution, 0, 31, 1, "0x0x0")                        \
    B(93, "app.enablevsync", 0, 0, prefAppEnablevsync, 0, 1, 1, 0)                             \
    B(94, "app.bnoframerunahead", 0, 0, prefAppBnoframerunahead, 0, 1, 0, 1)                   \
    B(95, "app.visplayerlimit", 2, 1, prefAppVisplayerlimit, 0, 0, 1, 2)                       \
    B(96, "app.voice_lobby", 0, 1, prefAppVoiceLobby, 0, 1, 1, 1)                              \
    B(97, "app.voice_side", 0, 1, prefAppVoiceSide, 0, 1, 1, 1)                                \
    B(98, "app.voice_target", 0, 1, prefAppVoiceTarget, 0, 1, 1, 1)                            \
    B(99, "app.voice_local", 0, 1, prefAppVoiceLocal, 0, 1, 1, 1)                              \
    B(100, "app.voice_mission", 0, 1, prefAppVoiceMission, 0, 1, 1, 1)                         \
    B(101, "app.voice_squad", 0, 1, prefAppVoiceSquad, 0, 1, 1, 1)                             \
    B(102, "app.volumemultiplier", 4, 1, prefAppVolumemultiplier, 0, 0, 1, 0.5)                \
    B(103, "app.enableinfantrylag", 0, 1, prefAppEnableinfantrylag, 0, 1, 0, 1)                \
    B(104, "app.autotakeoffenable", 0, 1, prefAppAutotakeoffenable, 0, 1, 1, 1)                \
    B(105, "app.combatsmoke", 0, 1, prefAppCombatsmoke, 0, 1, 1, 0)                            \
    B(106, "app.crashreportingoption", 1, 1, prefAppCrashreportingoption, 0, 2, 1, 0)          \
    B(107, "app.wantbloodeffects", 0, 1, prefAppWantbloodeffects, 0, 1, 1, 1)                  \
    B(108, "app.wantsse2", 0, 0, prefAppWantsse2, 0, 1, 0, 0)                                 
