#!/usr/bin/env python3
"""Prints one table over the JSON results of every benchmark program that scripts/bench ran.

Usage: bench_table.py RESULTS_DIR PROGRAM...
Each PROGRAM has RESULTS_DIR/PROGRAM.json (Google Benchmark's --benchmark_out) and
RESULTS_DIR/PROGRAM.rc (its exit status). A program with no comparison below still gets a row
with its first benchmark. Exit status 1 when any program failed or left no result.
"""
import json
import os
import sys

# program -> rows of (what, our benchmark, baseline benchmark, goal on our/baseline, metric).
# Goals come from the issues that asked for each benchmark: ("<=", x) means our side at most x
# times the baseline; a metric other than time names a counter of the two benchmarks.
COMPARISONS = {
    "bench_airfoil": [("airfoil forces / polar look-up", "BM_AirfoilForces", "BM_PolarLookupAlone", ("<=", 8))],
    "bench_flightcontrols": [("autopilot %s / stick only" % name, "BM_FlightControls/%d" % mode,
                              "BM_FlightControls/0", ("<=", 4))
                             for mode, name in ((1, "angle"), (2, "level"), (3, "speed"), (4, "wingman"),
                                                (5, "take-off"))],
    "bench_autoguns": [("gun frame / without lead", "BM_AutoGunsFrame", "BM_AutoGunsFrameNoLead", ("<=", 2))],
    "bench_hud": [("crew conditions and resupply / plain loop", "BM_CrewConditionsAndResupply", "BM_PlainCrewLoop",
                   ("<=", 2))],
    "bench_builder": [("page build / libxml2 parse", "BM_BuildPage", "BM_ParseOnly", ("<=", 4))],
    "bench_chat": [("WHO_LIST read / memcpy", "BM_WhoListUnpack", "BM_WhoListMemcpy", ("<=", 40))],
    "bench_decals": [("fxBltClip / four segment tests", "BM_BltClip", "BM_FourSegmentTests", ("<=", 1.5))],
    "bench_files": [("archive entries / plain files", "BM_ArchiveEntries", "BM_PlainFilesFileLayer", ("<=", 1))],
    "bench_fps": [("soldier tick / standing query", "BM_SoldierTick", "BM_StandingQueryRun", ("<=", 1.5))],
    "bench_frame": [],
    "bench_fxgroups": [("groups of four trails / direct emits", "BM_GroupsOfFourTrails", "BM_DirectEmits",
                        ("<=", 1.5))],
    "bench_glsl": [("unchanged uniforms / glUniform", "BM_ApplyUniformsUnchanged", "BM_DirectUniformCalls",
                    ("<=", 0.1))],
    "bench_vehstates": [("vehicle states of 256 vehicles / state copy", "BM_VehicleStates", "BM_CopyStateValues",
                         ("<=", 20))],
    "bench_visdambody": [("frame of 200 damage bodies / step of 200 bare ODE bodies", "BM_DamageBodiesFrame",
                          "BM_BareOdeBodiesStep", ("<=", 1.5))],
    "bench_input": [("dimainPoll / copy loop", "BM_DimainPoll", "BM_PlainCopyLoop", ("<=", 4))],
    "bench_ivc": [("controller list applied / read", "BM_ControllerListReadAndApply", "BM_ControllerListRead",
                   ("<=", 5))],
    "bench_keymaps": [("compiled keymaps / naive scan", "BM_CompiledKeymaps", "BM_NaiveScanPerEvent",
                       ("<=", 0.2))],
    "bench_jsclient": [("client missions read / script-built objects", "BM_ClientMissionsRead",
                        "BM_ScriptBuildsPlainMissions", ("<=", 3))],
    "bench_launcher": [("message lookup / snprintf", "BM_GetLocalizedMessage/iterations:1000000",
                        "BM_Snprintf/iterations:1000000", ("<=", 3))],
    "bench_ldflt": [("ldfltLoad / file read", "BM_LdfltLoad", "BM_FsReadBytes", ("<=", 20))],
    "bench_markers": [("marker update / distances", "BM_MarkerUpdate", "BM_DistancesOnly", ("<=", 10))],
    "bench_materials": [("normal-map queue / draw each", "BM_NormalMapQueueCore", "BM_OrdinaryDrawEach",
                         ("<=", 0.3))],
    "bench_math": [("4x4 multiply float / loop", "multiply/float", "multiply/float/reference", None),
                   ("4x4 multiply double / loop", "multiply/double", "multiply/double/reference", None)],
    "bench_mdl": [("MDL load / fsLoadFile", "BM_MdlLoad", "BM_FsLoadFile", ("<=", 3))],
    "bench_net": [("Connect / TCP connect+echo", "BM_ConnectToAccept", "BM_TcpConnectEcho88", ("<=", 3))],
    "bench_nurl": [("16 fields packed / memcpy", "BM_PackWords64/0", "BM_Memcpy64", ("<=", 25)),
                   ("message time / ENet", "BM_NurlLoopbackPackets/real_time",
                    "BM_EnetLoopbackPackets/real_time", ("<=", 2)),
                   ("round trip / ENet", "BM_NurlRoundTrip/real_time", "BM_EnetRoundTrip/real_time", ("<=", 1))],
    "bench_phys": [("broad phase / plain, touching", "BM_QueryBoundingBoxBroadPhase/0",
                    "BM_QueryPlainSpaceCollide2/0", ("<=", 0.5))],
    "bench_physground": [("200 resting bodies: loaded 5 x 5 window / one plane", "BM_StepOnTheLoadedWindow",
                          "BM_StepOnOnePlane", ("<=", 2))],
    "bench_render": [("primitive list / direct GL", "BM_DrawPrimitiveList/256", "BM_DrawPrimitiveListDirectGl/256",
                      None),
                     ("redundant states cached / not", "BM_RedundantStatesCached", "BM_RedundantStatesUncached",
                      None)],
    "bench_rlist": [("render lists / frustum walk", "BM_BuildRenderLists", "BM_PlainFrustumWalk", ("<=", 2))],
    "bench_scene": [("2,500 objects batched / one by one", "BM_RenderObjectsInstanced",
                     "BM_DrawEntityCoreOneByOne", ("<=", 1 / 3))],
    "bench_skeletal": [("tsl read / memcpy fresh", "BM_TslReadFromMemory", "BM_TslMemcpyIntoFreshMemory",
                        ("<=", 3)),
                       ("log formatter / snprintf", "BM_TsnFormatLogLine", "BM_SnprintfLogLine", ("<=", 1.5))],
    "bench_skeletal_codec": [("type 1 / zlib", "BM_Section/1", "BM_ZlibInflate/2", ("<=", 3)),
                             ("type 2 / zlib", "BM_Section/2", "BM_ZlibInflate/2", ("<=", 3)),
                             ("type 3 / zlib", "BM_Section/3", "BM_ZlibInflate/4", ("<=", 1)),
                             ("type 4 / zlib", "BM_Section/4", "BM_ZlibInflate/4", ("<=", 1)),
                             ("wavelet 1024 / DXT5", "BM_WaveletTexture1024", "BM_Dxt5Reference1024", ("<=", 25))],
    "bench_skeletal_curves": [("16-bit curve / float curve, degree 3", "BM_CurveSample/6/3", "BM_CurveSample/1/3",
                               ("<=", 2))],
    "bench_skeletal_model": [("identical layouts / memcpy", "BM_VerticesIdentical", None, ("<=", 1.2), "vs_memcpy"),
                             ("run plan / memcpy", "BM_VerticesRunPlan", None, ("<=", 4), "vs_memcpy"),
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
                       ("<=", 1.2))],
    "bench_texture": [("texture loader / direct upload", "BM_LoadTexture", "BM_DirectUpload", ("<=", 1.5))],
    "bench_trel": [("tiny-id read / plain, alternating", "BM_TinyIdReadAlternating", "BM_PlainDataReadAlternating",
                    ("<=", 3)),
                   ("slot row read / plain, alternating", "BM_SlotRowReadAlternating",
                    "BM_PlainDataReadAlternating", ("<=", 3))],
    "bench_treekit": [("LoadTree / token loop", "LoadTree", "PlainLoop", ("<=", 5)),
                      ("Compute / ring loop", "Compute", "PlainRingLoop", ("<=", 4)),
                      ("load and save / copy loop", "LoadAndSaveTree", "PlainCopyLoop", ("<=", 3)),
                      ("wind update / plain loop", "WindUpdate", "PlainWindLoop", ("<=", 1.5)),
                      ("camera-facing leaves / corner loop", "CameraFacingLeaves", "PlainLeafCornerLoop",
                       ("<=", 0.1))],
    "bench_trndraw": [("draw lists / triangle copy", "BM_BuildDrawLists", "BM_PlainCopyOfEveryTriangle",
                       ("<=", 1.5))],
    "bench_tsn_deform": [("skin kernel / naive float", "BM_SkinKernelRow7", "BM_SkinNaiveFloat", ("<=", 1))],
    "bench_tsn_pose": [("local pose pass / plain loop", "BM_LocalPosePass", "BM_PlainSumAndNormalise", ("<=", 1.5))],
    "bench_tsn_pose_playback": [("steady frame / rebinding", "BM_SteadyFrame", "BM_FrameRebindingEveryControl",
                                 ("<=", 0.2))],
    "bench_uiexpand": [("uiExpandText / replace loop", "BM_uiExpandText", "BM_PlainReplaceLoop", ("<=", 2))],
    "bench_vegetation": [("tree types / load and compute", "InitTreeTypes", "LoadAndComputeAlone", ("<=", 1.5))],
    "bench_views": [("ViewsAt / flat loop", "BM_ViewsAtTree", "BM_ViewsAtFlatLoop", ("<=", 2))],
    "bench_wire": [("WORLD_UPDATE / memcpy", "BM_WorldUpdate64_Unpack", "BM_WorldUpdate64_Memcpy", ("<=", 50)),
                   ("STRAT_EVENTS / memcpy", "BM_StratEvents375_Unpack", "BM_StratEvents375_Memcpy", ("<=", 50))],
    "bench_world": [("pool instances / vector copies", "BM_PoolInstances", "BM_VectorCopies", ("<=", 2))],
    "bench_zuzodu_playback": [("16 positional speakers mixed / plain gain and sum", "BM_MixPositional",
                               "BM_PlainGainAndSum", ("<=", 3))],
    "bench_sortie": [("flight: own steps' frame-thread CPU per frame / 16.7 ms / 4", "BM_FlightSortie/iterations:1/manual_time",
                      None, ("<=", 1), "vs_goal"),
                     ("flight: own steps' wall time per frame (driver waits in) / 16.7 ms / 4",
                      "BM_FlightSortie/iterations:1/manual_time", None, None, "vs_goal_wall"),
                     ("soldier: own steps' frame-thread CPU per frame / 16.7 ms / 4",
                      "BM_SoldierSortie/iterations:1/manual_time", None, ("<=", 1), "vs_goal"),
                     ("soldier: own steps' wall time per frame (driver waits in) / 16.7 ms / 4",
                      "BM_SoldierSortie/iterations:1/manual_time", None, None, "vs_goal_wall"),
                     ("peak memory: soldier / flight", "BM_SoldierSortie/iterations:1/manual_time",
                      "BM_FlightSortie/iterations:1/manual_time", None, "peak_MB")],
    "bench_gunsight": [("500-element gunsight / direct buffers", "BM_GunsightDraw", "BM_DirectBuffers", ("<=", 2))],
    "bench_mapcp": [("'CPup' of 1,000 towns / std::map lookups and copies", "BM_LayerUpdateMessage",
                     "BM_PlainMapLookupsAndCopies", ("<=", 3))],
    "bench_mapwaypoints": [("waypoint layer frame of 500 / record copies", "BM_WaypointLayerRender",
                            "BM_PlainCopyOfTheRecords", ("<=", 2))],
}

NS_PER = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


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


def value(result, metric):
    if metric:
        return result.get(metric)
    # Programs that time by the wall clock (UseRealTime) say so in the name.
    field = "real_time" if result.get("run_name", result["name"]).endswith("/real_time") else "cpu_time"
    return result[field] * NS_PER.get(result.get("time_unit", "ns"), 1.0)


def show(v, metric):
    if v is None:
        return "-"
    if metric:
        return "%.4g %s" % (v, metric)
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if v >= scale:
            return "%.3g %s" % (v / scale, unit)
    return "%.3g ns" % v


def rows_for(program, runs):
    if runs is None:
        return [(program, "failed", "-", "-", "-", "-", "FAILED")], True
    comparisons = COMPARISONS.get(program, [])
    if not comparisons:
        first = next(iter(runs.values()), None)
        if first is not None and first.get("error_occurred"):
            return [(program, "error: " + first.get("error_message", ""), "-", "-", "-", "FAILED")], True
        if first is None:
            return [(program, "no result", "-", "-", "-", "-", "FAILED")], True
        return [("%s: %s" % (program, first["name"]), show(value(first, None), None), "-", "-", "-", "-")], False
    out, bad = [], False
    for row in comparisons:
        what, ours_name, base_name, goal = row[:4]
        metric = row[4] if len(row) > 4 else None
        ours = runs.get(ours_name)
        if ours is None:
            out.append(("%s: %s" % (program, what), "missing " + ours_name, "-", "-", "-", "-"))
            bad = True
            continue
        broken = [r for r in (ours, runs.get(base_name)) if r and r.get("error_occurred")]
        if broken:
            out.append(("%s: %s" % (program, what), "error: " + broken[0].get("error_message", ""), "-", "-",
                        "-", "FAILED"))
            bad = True
            continue
        ours_v = value(ours, metric)
        if base_name is None:  # the program gives the ratio itself
            base_v, ratio = None, ours_v
        else:
            base = runs.get(base_name)
            base_v = value(base, metric) if base else None
            ratio = ours_v / base_v if base_v else None
        goal_text, met = "-", "-"
        if goal and ratio is not None:
            goal_text = "%s %.3g" % goal
            met = "met" if ratio <= goal[1] else "NOT MET"
        out.append(("%s: %s" % (program, what), show(ours_v, None if base_name is None else metric),
                    show(base_v, metric), "%.3g" % ratio if ratio is not None else "-", goal_text, met))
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
