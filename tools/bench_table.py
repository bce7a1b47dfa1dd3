#!/usr/bin/env python3
"""Prints one table over the JSON results of every benchmark program that scripts/bench ran.

Usage: bench_table.py RESULTS_DIR PROGRAM...
Each PROGRAM has RESULTS_DIR/PROGRAM.json (Google Benchmark's --benchmark_out) and
RESULTS_DIR/PROGRAM.rc (its exit status). A program with no comparison below gets a row with
its first benchmark and the reason it has none. Exit status 1 when any program failed or left no
result, or a row's benchmark is missing.
"""
import json
import os
import re
import sys

# program -> rows of (what, our benchmark, baseline benchmark, goal on our/baseline, metric), or
# the reason the program compares nothing. Goals come from the issues that asked for each
# benchmark: ("<=", x) means our side at most x times the baseline; a metric other than time
# names a counter of the two benchmarks, or a pair (ours, baseline's) of counters, which may be
# two counters of one benchmark. With no baseline the counter is the figure judged itself (a
# ratio the program measured in one run, or a count whose goal is 0). Benchmark names may leave
# out the decorations Google Benchmark adds (/iterations:N, /real_time, ...).
COMPARISONS = {
    "bench_airfoil": [("airfoil forces / polar look-up", "BM_AirfoilForces", "BM_PolarLookupAlone", ("<=", 8))],
    "bench_flightcontrols": [("autopilot %s / stick only" % name, "BM_FlightControls/%d" % mode,
                              "BM_FlightControls/0", ("<=", 4))
                             for mode, name in ((1, "angle"), (2, "level"), (3, "speed"), (4, "wingman"),
                                                (5, "take-off"))],
    "bench_autoguns": [("gun frame / without lead", "BM_AutoGunsFrame", "BM_AutoGunsFrameNoLead", ("<=", 2))],
    "bench_hud": [("crew conditions and resupply / plain loop", "BM_CrewConditionsAndResupply", "BM_PlainCrewLoop",
                   ("<=", 2)),
                  ("allocations per crew frame", "BM_CrewConditionsAndResupply", None, ("<=", 0),
                   "allocs_per_frame")],
    "bench_builder": [("page build / libxml2 parse", "BM_BuildPage", "BM_ParseOnly", ("<=", 4))],
    "bench_chat": [("WHO_LIST read / memcpy", "BM_WhoListUnpack", "BM_WhoListMemcpy", ("<=", 40))],
    "bench_decals": [("fxBltClip / four segment tests", "BM_BltClip", "BM_FourSegmentTests", ("<=", 1.5))],
    "bench_files": [("archive entries / plain files", "BM_ArchiveEntries", "BM_PlainFilesFileLayer", ("<=", 1)),
                    ("archive entries / plain files by stdio", "BM_ArchiveEntries", "BM_PlainFilesStdio", None)],
    "bench_fps": [("soldier tick / standing query", "BM_SoldierTick", "BM_StandingQueryRun", ("<=", 1.5))],
    "bench_fxgroups": [("groups of four trails / direct emits", "BM_GroupsOfFourTrails", "BM_DirectEmits",
                        ("<=", 1.5))],
    "bench_glsl": [("unchanged uniforms / glUniform", "BM_ApplyUniformsUnchanged", "BM_DirectUniformCalls",
                    ("<=", 0.1))],
    "bench_vehstates": [("vehicle states of 256 vehicles / state copy", "BM_VehicleStates", "BM_CopyStateValues",
                         ("<=", 20)),
                        ("allocations per steady vehicle-state frame", "BM_VehicleStates", None, ("<=", 0), "allocs")],
    "bench_visdambody": [("frame of 200 damage bodies / step of 200 bare ODE bodies", "BM_DamageBodiesFrame",
                          "BM_BareOdeBodiesStep", ("<=", 1.5)),
                         ("damage bodies' step alone / bare ODE step", "BM_DamageBodiesStepOnly",
                          "BM_BareOdeBodiesStep", None),
                         ("damage bodies' update alone / bare ODE step", "BM_DamageBodiesUpdateOnly",
                          "BM_BareOdeBodiesStep", None),
                         ("bare bodies set as parts / bare ODE step", "BM_BareOdeBodiesAsPartsStep",
                          "BM_BareOdeBodiesStep", None),
                         ("bare bodies with collision tests / bare ODE step", "BM_BareOdeBodiesCollidedStep",
                          "BM_BareOdeBodiesStep", None),
                         # Every part's body has the parts' integration settings and runs its
                         # collision query each step, which the bare step leaves out.
                         ("frame of 200 damage bodies / bare bodies set as parts with collision tests",
                          "BM_DamageBodiesFrame", "BM_BareOdeBodiesAsPartsCollidedStep", ("<=", 1.5))],
    "bench_input": [("dimainPoll / copy loop", "BM_DimainPoll", "BM_PlainCopyLoop", ("<=", 4))],
    "bench_ivc": [("controller list applied / read", "BM_ControllerListReadAndApply", "BM_ControllerListRead",
                   ("<=", 5)),
                ("frame's voice calls through the interface / facade", "BM_FrameVoiceCallsThroughTheInterface",
                 "BM_FrameVoiceCallsOfTheFacade", ("<=", 1.5))],
    "bench_keymaps": [("compiled keymaps / naive scan", "BM_CompiledKeymaps", "BM_NaiveScanPerEvent",
                       ("<=", 0.2))],
    # Each mission object is a native with its record's copy and a finaliser, its members fixed
    # when made; a script's object literal is none of that, so the engine doing that work is the
    # baseline.
    "bench_jsclient": [("client missions read / engine-built native objects", "BM_ClientMissionsRead",
                        "BM_EngineBuildsNativeMissions", ("<=", 3))],
    "bench_launcher": [("message lookup / snprintf", "BM_GetLocalizedMessage/iterations:1000000",
                        "BM_Snprintf/iterations:1000000", ("<=", 3))] +
                      [("survey packer / nurlPackBytes, bit offset %d" % bit, "BM_PackSurveyRecord/%d" % bit,
                        "BM_NurlPackBytes/%d" % bit, ("<=", 1.5)) for bit in range(8)],
    "bench_ldflt": [("ldfltLoad / file read", "BM_LdfltLoad", "BM_FsReadBytes", ("<=", 20))],
    "bench_markers": [("marker update / distances", "BM_MarkerUpdate", "BM_DistancesOnly", ("<=", 10))],
    "bench_materials": [("normal-map queue / draw each", "BM_NormalMapQueueCore", "BM_OrdinaryDrawEach",
                         ("<=", 0.3))],
    "bench_math": [("4x4 multiply float / loop", "multiply/float", "multiply/float/reference", None),
                   ("4x4 multiply double / loop", "multiply/double", "multiply/double/reference", None)] +
                  [("4x4 invert %s %s / Gauss-Jordan" % (kind, arg), "invert/%s/%d" % (kind, arg),
                    "invert/%s/reference/%d" % (kind, arg), None) for kind in ("float", "double") for arg in (1, 0)],
    "bench_mdl": [("MDL load / fsLoadFile", "BM_MdlLoad", "BM_FsLoadFile", ("<=", 3))],
    "bench_net": [("Connect / TCP connect+echo", "BM_ConnectToAccept", "BM_TcpConnectEcho88", ("<=", 3))],
    "bench_nurl": [("16 fields packed / memcpy", "BM_PackWords64/0", "BM_Memcpy64", ("<=", 25)),
                   ("16 fields packed, offset 3 / memcpy", "BM_PackWords64/3", "BM_Memcpy64", None),
                   ("16 fields packed in a region / memcpy", "BM_PackWords64InRegion", "BM_Memcpy64", None),
                   ("16 fields unpacked / memcpy", "BM_UnpackWords64/0", "BM_Memcpy64", None),
                   ("16 fields unpacked, offset 3 / memcpy", "BM_UnpackWords64/3", "BM_Memcpy64", None),
                   ("64 bytes packed / memcpy", "BM_PackBytes64/0", "BM_Memcpy64", None),
                   ("64 bytes packed, offset 3 / memcpy", "BM_PackBytes64/3", "BM_Memcpy64", None),
                   ("plain-socket floor / ENet", "BM_TcpLoopbackFloor/real_time", "BM_EnetLoopbackPackets/real_time",
                    None),
                   ("message time / ENet", "BM_NurlLoopbackPackets/real_time",
                    "BM_EnetLoopbackPackets/real_time", ("<=", 2)),
                   ("round trip / ENet", "BM_NurlRoundTrip/real_time", "BM_EnetRoundTrip/real_time", ("<=", 1))],
    "bench_phys": [("broad phase / plain, touching", "BM_QueryBoundingBoxBroadPhase/0",
                    "BM_QueryPlainSpaceCollide2/0", ("<=", 0.5)),
                   ("broad phase / plain, in the air", "BM_QueryBoundingBoxBroadPhase/1",
                    "BM_QueryPlainSpaceCollide2/1", None),
                   ("ragdoll contacts, a query a model / a query a body", "BM_RagdollOneQueryPerModel",
                    "BM_RagdollOneQueryPerBody", ("<=", 1 / 3)),
                   ("memory: shared instances / private trimeshes", "BM_MemorySharedInstances",
                    "BM_MemoryPrivateTrimeshes", None, "bytes_per_instance")],
    "bench_physground": [("200 resting bodies: loaded 5 x 5 window / one plane", "BM_StepOnTheLoadedWindow",
                          "BM_StepOnOnePlane", ("<=", 2))],
    "bench_render": [("primitive list / direct GL", "BM_DrawPrimitiveList/256", "BM_DrawPrimitiveListDirectGl/256",
                      None),
                     ("redundant states cached / not", "BM_RedundantStatesCached", "BM_RedundantStatesUncached",
                      None)] +
                    [("primitive list of %d / direct GL" % n, "BM_DrawPrimitiveList/%d" % n,
                      "BM_DrawPrimitiveListDirectGl/%d" % n, None) for n in (16, 4096)] +
                    [("changing states cached / not", "BM_ChangingStatesCached", "BM_ChangingStatesUncached", None),
                     ("same world matrix cached / not", "BM_SameWorldMatrixCached", "BM_SameWorldMatrixUncached",
                      None)],
    "bench_rlist": [("render lists / frustum walk", "BM_BuildRenderLists", "BM_PlainFrustumWalk", ("<=", 2)),
                    ("allocations per steady frame", "BM_BuildRenderLists", None, ("<=", 0), "allocs_per_frame")],
    "bench_scene": [("2,500 objects batched / one by one", "BM_RenderObjectsInstanced",
                     "BM_DrawEntityCoreOneByOne", ("<=", 1 / 3)),
                    ("2,500 objects batched / one by one, rasterizer off", "BM_RenderObjectsInstancedNoRaster",
                     "BM_DrawEntityCoreOneByOneNoRaster", ("<=", 1 / 3)),
                    ("frustum sphere test / six planes", "BM_FrustumTestSphere", "BM_SixPlaneSphere", None)],
    "bench_skeletal": [("tsl read / memcpy fresh", "BM_TslReadFromMemory", "BM_TslMemcpyIntoFreshMemory",
                        ("<=", 3)),
                       ("tsl read / memcpy of the same bytes", "BM_TslReadFromMemory", "BM_TslMemcpyOfTheSameBytes",
                        None),
                       ("tsl read / memcpy into fresh large pages", "BM_TslReadFromMemory",
                        "BM_TslMemcpyIntoFreshLargePages", None),
                       ("bytes held at the read's peak / file", "BM_TslReadFromMemory", None, ("<=", 1.1),
                        "peak_over_file"),
                       ("log formatter / snprintf", "BM_TsnFormatLogLine", "BM_SnprintfLogLine", ("<=", 1.5))],
    "bench_skeletal_codec": [("type 1 / zlib", "BM_Section/1", "BM_ZlibInflate/2", ("<=", 3)),
                             ("type 2 / zlib", "BM_Section/2", "BM_ZlibInflate/2", ("<=", 3)),
                             ("type 3 / zlib", "BM_Section/3", "BM_ZlibInflate/4", ("<=", 1)),
                             ("type 4 / zlib", "BM_Section/4", "BM_ZlibInflate/4", ("<=", 1)),
                             ("wavelet 1024 / DXT5", "BM_WaveletTexture1024", "BM_Dxt5Reference1024", ("<=", 25))],
    # Formats by their number in the curve table: 1 is DaK32fC32f, the others the quantised ones.
    "bench_skeletal_curves": [("format %d / DaK32fC32f, degree %d" % (fmt, degree), "BM_CurveSample/%d/%d" % (fmt, degree),
                               "BM_CurveSample/1/%d" % degree, ("<=", 2))
                              for fmt in (6, 7, 8, 9, 10, 11, 12, 15, 17) for degree in range(4)] +
                             [("float oracle / DaK32fC32f, degree %d" % degree, "BM_Oracle/1/%d" % degree,
                               "BM_CurveSample/1/%d" % degree, None) for degree in (1, 3)],
    "bench_skeletal_model": [("identical layouts / memcpy", "BM_VerticesIdentical", None, ("<=", 1.2), "vs_memcpy"),
                             ("run plan / memcpy", "BM_VerticesRunPlan", None, ("<=", 4), "vs_memcpy"),
                             ("member by member / memcpy", "BM_VerticesMemberByMember", None, None, "vs_memcpy"),
                             ("32-bit file / 64-bit twin", "BM_ReadPointerSize32Against64", None, ("<=", 10),
                              "vs_64bit")],
    "bench_sound": [("memory: cached wave / decodes", "BM_RecordsOnOneCachedWave", "BM_SeparateDecodes",
                     ("<=", 0.01), "bytes")],
    "bench_vehupdate": [("256 remotes x 10 Hz with frame steps / unordered_map", "BM_RemoteUpdates",
                         "BM_UnorderedMapInsert", ("<=", 10))],
    "bench_sto": [("1000 creates+removes / std::map", "BM_Sto1000_CreateRemove", "BM_Map1000_InsertErase",
                   ("<=", 3))],
    "bench_strat": [("lookups / unordered_map", "BM_LookupStratDB", "BM_LookupUnorderedMap", ("<=", 2))],
    "bench_terrain": [("load all now / 25 modifies", "BM_LoadAllNow/1", "BM_ModifySupercell25/1", ("<=", 1.25)),
                      ("supercell stepped / one call", "BM_SupercellSequenced/1", "BM_SupercellOneCall/1",
                       ("<=", 1.2)),
                      ("textures and edits stepped / one call", "BM_TexturesEditsSequenced/1",
                       "BM_TexturesEditsOneCall/1", None),
                      ("longest streamed slice / its budget", "BM_LongestSlice", "BM_LongestSlice", ("<=", 1),
                       ("longest_slice_ms", "budget_ms"))],
    "bench_texture": [("texture loader / direct upload", "BM_LoadTexture", "BM_DirectUpload", ("<=", 1.5)),
                      ("texture loader / direct upload, alternated", "BM_LoadOverDirect", None, ("<=", 1.5), "ratio")],
    "bench_trel": [("tiny-id read / plain, alternating", "BM_TinyIdReadAlternating", "BM_PlainDataReadAlternating",
                    ("<=", 3)),
                   ("slot row read / plain, alternating", "BM_SlotRowReadAlternating",
                    "BM_PlainDataReadAlternating", ("<=", 3)),
                   ("tiny-id read / plain, one object", "BM_TinyIdRead", "BM_PlainDataRead", ("<=", 3)),
                   ("slot row read / plain, one object", "BM_SlotRowRead", "BM_PlainDataRead", ("<=", 3)),
                   ("element document read / plain, alternating", "BM_ElementDocumentReadAlternating",
                    "BM_ElementPlainReadAlternating", ("<=", 3)),
                   ("element width read / plain, alternating", "BM_ElementWidthReadAlternating",
                    "BM_ElementPlainReadAlternating", ("<=", 3))],
    "bench_treekit": [("LoadTree / token loop", "LoadTree", "PlainLoop", ("<=", 5)),
                      ("Compute / plain growth", "Compute", "PlainGrowth", ("<=", 4)),
                      ("Compute / ring loop (vertex writes alone, no growth)", "Compute", "PlainRingLoop", None),
                      ("kit memory at Compute's peak / finished geometry", "Compute", None, ("<=", 3),
                       "peak_over_geometry"),
                      ("load and save / copy loop, curves as text", "LoadAndSaveTree", "PlainCopyCurvesAsText", None),
                      ("load and save / copy loop", "LoadAndSaveTree", "PlainCopyLoop", ("<=", 3)),
                      ("wind update / plain loop", "WindUpdate", "PlainWindLoop", ("<=", 1.5)),
                      ("allocations per wind update", "WindUpdate", None, ("<=", 0), "allocations_per_update"),
                      ("camera-facing leaves / corner loop", "CameraFacingLeaves", "PlainLeafCornerLoop",
                       ("<=", 0.1))],
    "bench_trndraw": [("draw lists / triangle copy", "BM_BuildDrawLists", "BM_PlainCopyOfEveryTriangle",
                       ("<=", 1.5))],
    "bench_tsn_deform": [("skin kernel / naive float", "BM_SkinKernelRow7", "BM_SkinNaiveFloat", ("<=", 1)),
                         ("allocations: skin kernel", "BM_SkinKernelRow7", None, ("<=", 0), "allocations")],
    "bench_tsn_pose": [("local pose pass / plain loop", "BM_LocalPosePass", "BM_PlainSumAndNormalise", ("<=", 1.5)),
                       ("allocations: local pose pass", "BM_LocalPosePass", None, ("<=", 0), "allocations")],
    "bench_tsn_pose_playback": [("steady frame / rebinding", "BM_SteadyFrame", "BM_FrameRebindingEveryControl",
                                 ("<=", 0.2)),
                                ("allocations: steady frame", "BM_SteadyFrame", None, ("<=", 0), "allocations")],
    "bench_uiexpand": [("uiExpandText / replace loop", "BM_uiExpandText", "BM_PlainReplaceLoop", ("<=", 2))],
    "bench_vegetation": [("tree types / load and compute", "InitTreeTypes", "LoadAndComputeAlone", ("<=", 1.5)),
                         ("forest cull / classifying every tree", "CullTrees", "ClassifyEveryTree", ("<=", 1 / 5)),
                         ("allocations: static view", "CullTrees", None, ("<=", 0), "static_view_allocations")],
    "bench_views": [("ViewsAt / flat loop", "BM_ViewsAtTree", "BM_ViewsAtFlatLoop", ("<=", 2))],
    "bench_wire": [("WORLD_UPDATE of 48 / memcpy", "BM_WorldUpdate48_Unpack", "BM_WorldUpdate48_Memcpy", ("<=", 50)),
                   ("STRAT_EVENTS / memcpy", "BM_StratEvents375_Unpack", "BM_StratEvents375_Memcpy", ("<=", 50))],
    "bench_world": [("pool instances / vector copies", "BM_PoolInstances", "BM_VectorCopies", ("<=", 2))],
    "bench_zuzodu_playback": [("16 positional speakers mixed / plain gain and sum", "BM_MixPositional",
                               "BM_PlainGainAndSum", ("<=", 3)),
                              ("allocations per mixed period", "BM_MixPositional", None, ("<=", 0),
                               "allocations_per_period")],
    "bench_sortie": [("flight: own steps' frame-thread CPU per frame / 16.7 ms / 4", "BM_FlightSortie/iterations:1/manual_time",
                      None, ("<=", 1), "vs_goal"),
                     ("flight: own steps' wall time per frame (driver waits in) / 16.7 ms / 4",
                      "BM_FlightSortie/iterations:1/manual_time", None, None, "vs_goal_wall"),
                     ("soldier: own steps' frame-thread CPU per frame / 16.7 ms / 4",
                      "BM_SoldierSortie/iterations:1/manual_time", None, ("<=", 1), "vs_goal"),
                     ("soldier: own steps' wall time per frame (driver waits in) / 16.7 ms / 4",
                      "BM_SoldierSortie/iterations:1/manual_time", None, None, "vs_goal_wall"),
                     ("flight, core path: own steps' frame-thread CPU per frame / 16.7 ms / 4",
                      "BM_FlightSortieCore/iterations:1/manual_time", None, ("<=", 1), "vs_goal"),
                     ("soldier, core path: own steps' frame-thread CPU per frame / 16.7 ms / 4",
                      "BM_SoldierSortieCore/iterations:1/manual_time", None, ("<=", 1), "vs_goal"),
                     ("peak memory: soldier / flight", "BM_SoldierSortie/iterations:1/manual_time",
                      "BM_FlightSortie/iterations:1/manual_time", None, "peak_MB"),
                     ("flight: own steps with the sky and the clears / without", "BM_FlightSortie/iterations:1/manual_time",
                      "BM_FlightSortieBare/iterations:1/manual_time", ("<=", 1.05)),
                     ("soldier: own steps with the sky and the clears / without",
                      "BM_SoldierSortie/iterations:1/manual_time", "BM_SoldierSortieBare/iterations:1/manual_time",
                      ("<=", 1.05)),
                     ("soldier: own steps in the rain / the same sky dry", "BM_SoldierSortieRain/iterations:1/manual_time",
                      "BM_SoldierSortieDry/iterations:1/manual_time", ("<=", 1.1)),
                     ("soldier: whole frame in the rain / the same sky dry (the rasterizer's fill in)",
                      "BM_SoldierSortieRain/iterations:1/manual_time", "BM_SoldierSortieDry/iterations:1/manual_time",
                      ("<=", 1.1), "frame ms")] +
                    [("scale: own steps' CPU, %d %s / none" % (n, kind), "BM_Scale/%s:%d/iterations:1/manual_time" % (kind, n),
                      "BM_Scale/none/iterations:1/manual_time", None) for kind, n in
                     (("vehicles", 16), ("vehicles", 64), ("vehicles", 255), ("soldiers", 32), ("soldiers", 128))] +
                    [("scale: own steps' CPU growth per other, %d %s (us)" % (n, kind),
                      "BM_Scale/%s:%d/iterations:1/manual_time" % (kind, n), None,
                      ("<=", round((16.7 - 16.7 / 4) * 1000 / top)), "growth us") for kind, n, top in
                     (("vehicles", 16, 256), ("vehicles", 64, 256), ("vehicles", 255, 256), ("soldiers", 32, 128),
                      ("soldiers", 128, 128))] +
                    [("two players: own steps' CPU, the tank with the other's in view / alone",
                      "BM_Meet/other/iterations:1/manual_time", "BM_Meet/alone/iterations:1/manual_time", ("<=", 1.1)),
                     ("two players through the relay: A's own steps' CPU with B's tank in view / A alone",
                      "BM_MeetRelay/other/iterations:1/manual_time", "BM_MeetRelay/alone/iterations:1/manual_time",
                      ("<=", 1.1))],
    "bench_gunsight": [("500-element gunsight / direct buffers", "BM_GunsightDraw", "BM_DirectBuffers", ("<=", 2))],
    "bench_mapcp": [("'CPup' of 1,000 towns / std::map lookups and copies", "BM_LayerUpdateMessage",
                     "BM_PlainMapLookupsAndCopies", ("<=", 3))],
    "bench_mapwaypoints": [("waypoint layer frame of 500 / record copies", "BM_WaypointLayerRender",
                            "BM_PlainCopyOfTheRecords", ("<=", 2))],
    "bench_casings": [("32 casings a frame / plain points", "BM_CasingsFrame", "BM_PlainPointsFrame", ("<=", 2)),
                      ("allocations per spawn", "BM_SpawnAndLand", None, ("<=", 0), "allocations_per_spawn")],
    "bench_character": [("50 models a frame through the layer / bare calls", "BM_FiftyModelsPerFrame", None,
                         ("<=", 1.2), "vs_bare"),
                        ("memory growth over load-release cycles (KB)", "BM_LoadReleaseCycles", None, ("<=", 0),
                         "rss_growth_kb"),
                        ("64 troopers' keys and turning / key unpacking", "BM_TrooperKeysAndTurning", None,
                         ("<=", 50), "vs_unpack"),
                        ("allocations: troopers' ticks", "BM_TrooperKeysAndTurning", None, ("<=", 0), "allocations"),
                        ("corpse pass and soldier frame / sphere tests", "BM_CorpsePassAndSoldierFrame", None,
                         ("<=", 10), "vs_spheres"),
                        ("allocations: steady corpse and soldier frames", "BM_CorpsePassAndSoldierFrame", None,
                         ("<=", 0), "allocations")],
    "bench_chatfilter": [("language filter / bare searches", "BM_FilterText", "BM_BareSearches", ("<=", 1.5)),
                         ("resident growth over 100,000 lines (KiB)", "BM_FilterMemory", None, ("<=", 0),
                          "resident_growth_KiB")],
    "bench_ezfile": [("control file into a manager / bare XML walk", "BM_EzLoaderIntoManager", "BM_BareXmlWalk",
                      ("<=", 2))],
    "bench_fpsmodels": [("first-person models / bare model updates", "BM_FirstPersonModelsAgainstBareUpdates", None,
                         ("<=", 1.2), "vs_bare")],
    "bench_frame": "no comparison: an empty frame's own cost, the floor each subsystem's steps add to",
    "bench_frontlines": [("territory redraw on the card / CPU nearest anchor", "BM_FrontLinesRedrawOnTheCard",
                          "BM_NearestAnchorOnTheCpu", ("<=", 2))],
    "bench_fx": [("50,000 particles a frame / plain array", "BM_ParticleFrame", "BM_PlainArrayFrame", ("<=", 2)),
                 ("allocations per warm particle frame", "BM_ParticleFrame", None, ("<=", 0), "allocs")],
    "bench_fxinstances": [("1,024 effect instances / plain loop", "BM_InstanceTable", "BM_PlainLoop", ("<=", 2))],
    "bench_gamesettings": [("script reads of fontsize / plain property", "BM_SettingsFontsizeReads",
                            "BM_PlainPropertyReads", ("<=", 5))],
    "bench_grass": [("draw calls: batched cards / one draw a patch", "Batched", "OneDrawPerPatch", ("<=", 1 / 20),
                     "draws_per_frame"),
                    ("allocations per steady clutter update", "ClutterSteadyState", None, ("<=", 0),
                     "allocations_per_update")],
    # With the rasterizer off both draws still shade the same cards' vertices on llvmpipe, which
    # is most of either: the row shows that bound, not what the draws' submission saves.
    "bench_grass_legacy": [("drawPlain / an array a patch", "DrawPlain", "OneArrayPerPatch", ("<=", 1 / 3)),
                           ("drawPlain / an array a patch, rasterizer off", "DrawPlainNoRaster",
                            "OneArrayPerPatchNoRaster", None)],
    "bench_hc": [("unit lookups / unordered_map", "BM_RegistryLookups", "BM_MapLookups", ("<=", 2)),
                 ("second list / unordered_map", "BM_RegistrySecondList", "BM_MapSecondList", ("<=", 2)),
                 ("second list, detail log off / unordered_map", "BM_RegistrySecondListQuiet", "BM_MapSecondList",
                  None)],
    "bench_hudpanels": [("three HUD panels / strings drawn straight", "BM_HudPanels", "BM_SameStringsDrawnStraight",
                         ("<=", 1.5))],
    "bench_infantry": [("first-person data load / its lines read", "BM_FirstPersonLoadAgainstReadingItsLines", None,
                        ("<=", 2), "vs_lines"),
                       ("blend name probe / fsFileSize", "BM_BlendProbeAgainstFileSize", None, ("<=", 1.5),
                        "vs_size")],
    "bench_lua": [("KEY post / bare lua_pcall", "KeyPostAgainstBarePcall", None, ("<=", 1.5), "ratio"),
                  ("unwatched post / empty call", "UnwatchedPostAgainstEmptyCall", None, ("<=", 2), "ratio"),
                  ("id:Key() / raw C function", "IdentifierKeyAgainstRawFunction", None, ("<=", 3), "ratio"),
                  ("v:GetPos(1) / raw C function", "VehiclePosAgainstRawFunction", None, ("<=", 3), "ratio")],
    "bench_map": [("layer render of empty tiles / std::map lookups", "BM_RenderEmptyTiles", "BM_PlainMapLookups",
                   ("<=", 1.5))],
    "bench_patch": [("64 MiB patch download / bare libcurl", "BM_PatchDownload", "BM_BareCurl", ("<=", 1.2)),
                    ("peak memory the download adds (KiB)", "BM_PatchDownload", None, None, "peak_kib")],
    "bench_persview": [("internal camera frame / plain products", "BM_InternalCameraFrame", "BM_PlainProducts",
                        ("<=", 2))],
    "bench_scenario": [("AddContent / sscanf", "BM_AddContent", "BM_ScanOnly", ("<=", 3)),
                       ("scenario frame step / bare walk", "BM_Update", "BM_BareWalk", ("<=", 3))],
    "bench_scenterrain": [("batched drops / a query a position", "BM_DropBatched", "BM_DropOneQueryPerPosition",
                           ("<=", 1 / 5)),
                          ("batched drops / one re-aimed ray", "BM_DropBatched", "BM_DropOneReusedRay", None)],
    "bench_sdmbuild": "no comparison: one supercell build timed alone, with the nine tiles' memory",
    "bench_sdmray": [("nested ground ray / flat terrain space", "BM_BuildWorldRay", "BM_FlatSpaceRay", ("<=", 2)),
                     ("nested ray, terrain only / flat terrain space", "BM_BuildWorldRayTerrainOnly",
                      "BM_FlatSpaceRay", None)],
    "bench_settings": [("preferences load and save / libxml2", "BM_SettingsLoadAndSave", "BM_LibxmlParseAndSave",
                        ("<=", 2))],
    "bench_texsurf": [("texsurfFillRect / fill_n, alternated", "BM_FillRectOverFillN", None, ("<=", 1.5), "ratio"),
                      ("texsurfFillRect / fill_n", "BM_FillRect", "BM_FillN", ("<=", 1.5))],
    "bench_tree_drawing": [("draw calls: core trees / legacy", "DrawTreesCore", "DrawTreesLegacy", ("<=", 1 / 20),
                            "draw_calls_per_frame"),
                           ("5,000 trees core / legacy", "DrawTreesCore", "DrawTreesLegacy", ("<=", 1 / 3),
                            "real_time")],
    "bench_tsl_pool": [("model record pool / new and delete", "BM_ModelRecordsPoolAgainstNew", None, ("<=", 1),
                        "vs_new"),
                       ("heap calls in steady pool cycles", "BM_ModelRecordsSteadyCyclesAllocateNothing", None,
                        ("<=", 0), "allocations")],
    "bench_uihud": [("500 icon views / textured rectangles", "BM_DrawIconViews", "BM_TexturedRectangles",
                     ("<=", 1.5))],
    "bench_vehdata": [("500 vehicle definitions / their lines read", "BM_LoadDefinitions", "BM_ReadLinesOnly",
                       ("<=", 3))],
    "bench_vehicles": [("256 vehicles made and released / pool instances", "BM_VehiclesMadeAndReleased",
                        "BM_PoolInstancesAlone", ("<=", 2))],
    "bench_vehloop": [("modelling frame, 4096 objects / slab alone", "BM_FrameWith4096Objects",
                       "BM_FrameWithTheSlabAlone", ("<=", 2))],
    "bench_weap": [("1024 bullets full step / flight only", "BM_WeapUpdateFull", "BM_WeapUpdateFlightOnly",
                    ("<=", 10)),
                   ("explosion on the worker / at once", "BM_ExplosionOnWorker", "BM_ExplosionAtOnce",
                    ("<=", 1 / 20))],
    "bench_weapfx": [("10,000 effect entries / plain layer calls", "BM_EffectHandlers", "BM_PlainLayerCalls",
                      ("<=", 2)),
                     ("allocations per effect entry", "BM_EffectHandlers", None, ("<=", 0), "allocations")],
    "bench_zuzodu": [("getBySession, 3 readers 1 writer / unlocked QHash", "BM_GetBySessionThreeReadersOneWriter",
                      "BM_UnlockedQHashOneThread", ("<=", 3)),
                     ("heap left after 2,000 users came and went (bytes)", "BM_TwoThousandUsersComeAndGo", None,
                      ("<=", 0), "heap_delta_2nd_half")],
    "bench_zuzodu_capture": [("encodeAndSend / bare opus_encode", "BM_EncodeAndSend", "BM_BareOpusEncode",
                              ("<=", 2)),
                             ("allocations per packet", "BM_EncodeAndSend", None, ("<=", 0),
                              "allocations_per_packet")],
    "bench_zuzodu_cipher": [("voice datagrams sealed and opened / AES blocks", "BM_VoiceDatagramsSealedAndOpened",
                             "BM_EvpAesBlocksTwentyADatagram", ("<=", 1.5))],
    "bench_zuzodu_endpoint": [("null render periods / plain copies", "BM_NullRenderPeriods", "BM_PlainCopies",
                               ("<=", 2)),
                              ("null capture packets / plain copies", "BM_NullCapturePackets", "BM_PlainCopies",
                               ("<=", 2)),
                              ("allocations: render periods", "BM_NullRenderPeriods", None, ("<=", 0),
                               "allocations"),
                              ("allocations: capture packets", "BM_NullCapturePackets", None, ("<=", 0),
                               "allocations")],
    "bench_zuzodu_instance": [("10,000 server messages / parsing alone", "BM_ServerMessages", "BM_ParseOnly",
                               ("<=", 3))],
    "bench_zuzodu_link": [("200 server links connected / bare TLS handshakes", "BM_ServerLinksToConnected",
                           "BM_BareTlsHandshakes", ("<=", 2), "real_time")],
    "bench_zuzodu_mouth": "no comparison: the mouth-to-ear delay in 10 ms frames (counter mouth_to_ear_frames)",
    "bench_zuzodu_plugin": [("position fetch and copy / direct callback", "BM_PluginFetchAndCopy",
                             "BM_DirectCallback", ("<=", 2))],
    "bench_zuzodu_voicesend": [("10,000 voice packets sent / plain UDP writes", "BM_SendVoicePacket",
                                "BM_PlainUdpWrite", ("<=", 2))],
}

NS_PER = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# A row may name the clock: the wall clock where the work runs on threads the program starts.
TIMES = ("real_time", "cpu_time")


def load(path):
    """name -> result; the median aggregate wins over single runs when there are repetitions."""
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                runs[b["run_name"]] = b
        else:
            runs.setdefault(b.get("run_name", b["name"]), b)
    return runs


DECORATION = re.compile(r"/(iterations:\d+|min_time:[0-9.]+s?|min_warmup_time:[0-9.]+s?|repeats:\d+|"
                        r"real_time|manual_time)(?=/|$)")


def find(runs, name):
    """The run of that name, or the one run whose name is that name once its decorations go."""
    if name is None:
        return None
    if name in runs:
        return runs[name]
    matches = [r for n, r in runs.items() if DECORATION.sub("", n) == name]
    return matches[0] if len(matches) == 1 else None


def value(result, metric):
    if metric in TIMES:
        return result[metric] * NS_PER.get(result.get("time_unit", "ns"), 1.0)
    if metric:
        return result.get(metric)
    # Programs that time by the wall clock (UseRealTime) or their own clock (UseManualTime) say
    # so in the name; Google Benchmark puts either time in real_time.
    name = result.get("run_name", result["name"])
    field = "real_time" if name.endswith("/real_time") or name.endswith("/manual_time") else "cpu_time"
    return result[field] * NS_PER.get(result.get("time_unit", "ns"), 1.0)


def show(v, metric):
    if v is None:
        return "-"
    if metric and metric not in TIMES:
        return "%.4g %s" % (v, metric)
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if v >= scale:
            return "%.3g %s" % (v / scale, unit)
    return "%.3g ns" % v


def rows_for(program, runs):
    if runs is None:
        return [(program, "failed", "-", "-", "-", "FAILED")], True
    comparisons = COMPARISONS.get(program)
    if not comparisons or isinstance(comparisons, str):
        first = next(iter(runs.values()), None)
        if first is not None and first.get("error_occurred"):
            return [(program, "error: " + first.get("error_message", ""), "-", "-", "-", "FAILED")], True
        if first is None:
            return [(program, "no result", "-", "-", "-", "FAILED")], True
        why = comparisons or "no row in tools/bench_table.py"
        return [("%s: %s (%s)" % (program, first["name"], why), show(value(first, None), None), "-", "-", "-",
                 "-")], False
    out, bad = [], False
    for row in comparisons:
        what, ours_name, base_name, goal = row[:4]
        metric = row[4] if len(row) > 4 else None
        ours_metric, base_metric = metric if isinstance(metric, tuple) else (metric, metric)
        ours = find(runs, ours_name)
        if ours is None:
            out.append(("%s: %s" % (program, what), "missing " + ours_name, "-", "-", "-", "-"))
            bad = True
            continue
        base = find(runs, base_name)
        if base_name is not None and base is None:
            out.append(("%s: %s" % (program, what), "-", "missing " + base_name, "-", "-", "-"))
            bad = True
            continue
        broken = [r for r in (ours, base) if r and r.get("error_occurred")]
        if broken:
            out.append(("%s: %s" % (program, what), "error: " + broken[0].get("error_message", ""), "-", "-",
                        "-", "FAILED"))
            bad = True
            continue
        if base_name is None:  # the program gives the figure itself; "ours" is its time
            ours_v, base_v, ratio = value(ours, None), None, value(ours, ours_metric)
            ours_shown = show(ours_v, None)
        else:
            ours_v, base_v = value(ours, ours_metric), value(base, base_metric)
            ratio = ours_v / base_v if ours_v is not None and base_v else None
            ours_shown = show(ours_v, ours_metric)
        goal_text, met = "-", "-"
        if goal:
            goal_text = "%s %.3g" % goal
            if ratio is None:
                # A counter the program no longer writes can't pass its goal unseen.
                met = "NO FIGURE"
                bad = True
            else:
                met = "met" if ratio <= goal[1] else "NOT MET"
        out.append(("%s: %s" % (program, what), ours_shown, show(base_v, base_metric),
                    "%.3g" % ratio if ratio is not None else "-", goal_text, met))
    return out, bad


def main(argv):
    folder, programs = argv[1], argv[2:]
    table, failed = [], False
    for program in programs:
        rc_path = os.path.join(folder, program + ".rc")
        try:
            with open(rc_path) as f:
                rc = int(f.read().strip() or "1")
        except (OSError, ValueError):
            rc = 1
        runs = load(os.path.join(folder, program + ".json")) if rc == 0 else None
        rows, bad = rows_for(program, runs)
        table += rows
        failed = failed or bad or rc != 0
    head = ("benchmark", "ours", "baseline", "ratio", "goal", "met")
    widths = [max(len(str(r[i])) for r in table + [head]) for i in range(len(head))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(head))
    print(line(["-" * w for w in widths]))
    for r in table:
        print(line(r))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
