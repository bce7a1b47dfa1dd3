// Character model layer: 50 walking soldiers updated and drawn per frame through the layer
// against the bare runtime calls and the same draws for 50 instances of the same model (goal:
// at most 1.2x, counter "vs_bare"); and 1,000 load-release cycles of a model with its memory
// growth (goal: flat, counter "rss_growth_kb"); 64 troopers applying unchanged keys and turning
// per tick against 64 key unpackings (goal: within 50x, counter "vs_unpack"; no allocation, counter
// "allocations"); a corpse pass of 200 corpses and a frame of 64 soldiers (per-frame update and
// draw callback; mesh draws recorded, not sent to the driver) against a plain loop frustum-testing the same 264 spheres (goal: within 10x,
// counter "vs_spheres"; no allocation in steady frames, counter "allocations"). Fixtures come
// from tools/tsl_character.py.
// bench-libs: vy7_client platform
#include "app/cam.h"
#include "app/gmlp.h"
#include "character/tslanim.h"
#include "core/world.h"
#include "render/frustum.h"
#include "ui/ui.h"
#include "character/tslmodel.h"
#include "core/fs.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "skeletal/tsn.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/obpool.h"

#include "count_alloc.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <new>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

constexpr int kModels = 50;

bool ready()
{
    static int state = 0;
    if (state != 0)
        return state == 1;
    state = -1;
    std::string source = VY7_SOURCE_DIR;
    std::string dir = (std::filesystem::temp_directory_path() / ("bench_character_" + std::to_string(getpid()))).string();
    std::string command = "python3 " + source + "/tools/tsl_character.py " + dir;
    if (std::system(command.c_str()) != 0)
        return false;
    // The soldiers' height adjustments, as the infantry data has them: without the file the
    // soldiers look for it again once a game second, and the steady frames count that search.
    std::filesystem::create_directories(dir + "/vehicles/ground/groundman");
    std::ofstream(dir + "/vehicles/ground/groundman/zadjust.xml")
        << "<?xml version=\"1.0\"?>\n<adjustments>\n<tps pose=\"stand\" adjust=\"0.05\"/>\n"
           "<fps pose=\"stand\" adjust=\"1.6\"/>\n</adjustments>\n";
    std::atexit([] {
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("bench_character_" + std::to_string(getpid())));
    });
    PlatWindow* window = nullptr;
    if (platVideoInit())
        window = platWindowCreate("bench", 0, 0, 256, 256, PLAT_WINDOW_HIDDEN, nullptr);
    if (!window || !platGlCreateContext(window, PlatGlAttributes{}) || oglStartDevice() != 1)
        return false;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetWorldMatrix(identity);
    oglSetViewMatrix(identity);
    oglSetProjectionMatrix(identity);
    scnSetRenderPass(1);
    fsSetMode(0);
    fsSetLooseDataDir(dir);
    gmlpFrameTime = 1000;
    tslInit();
    state = 1;
    return true;
}

tslAnimationBlend* walkBlend()
{
    static tslAnimationBlend* blend = [] {
        tslAnimationBlend* b = tslTakeAnimationBlend();
        b->animations[0] = tslLoadAnimation("anim\\walk", 1, 0);
        b->animations[0]->trackMask = tsnNewTrackMask(1.0f, 5);
        b->animationCount = 1;
        return b;
    }();
    return blend;
}

// The same work without the layer: instance, control, pose, skinning and the draws of each group.
struct Bare {
    tsnModelInstance* instance;
    tsnControl* control;
    tsnWorldPose* world;
    std::vector<const tslSharedMesh*> meshes;
    std::vector<std::vector<uint8_t>> skinned;
};

void BM_FiftyModelsPerFrame(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("no display or fixtures");
        return;
    }
    tslAnimationBlend* blend = walkBlend();
    std::vector<tslModel*> models;
    for (int i = 0; i < kModels; ++i) {
        tslModel* m = tslLoadModel("soldier", nullptr, nullptr, 1, -1, 1);
        tslPlayBlendedAnimation(m, blend, 0.0f, 0.0f, 0);
        tslBlendControlSetStartOffset(m, blend, float(i) / kModels);
        models.push_back(m);
    }
    const model* source = models[0]->source;
    tsnLocalPose* pose = tsnNewLocalPose(kTslMaxBones);
    std::vector<Bare> bare(kModels);
    for (int i = 0; i < kModels; ++i) {
        Bare& b = bare[size_t(i)];
        b.instance = tsnInstantiateModel(source);
        tsnControlledAnimationBuilder* builder = tsnBeginControlledAnimation(1.0f, blend->animations[0]->anim);
        tsnSetTrackGroupTarget(builder, 0, b.instance);
        tsnSetTrackGroupTrackMask(builder, 0, blend->animations[0]->trackMask);
        b.control = tsnEndControlledAnimation(builder);
        tsnSetControlLoopCount(b.control, 0);
        b.world = tsnNewWorldPose(source->Skeleton->BoneCount);
        for (tslMesh* mi : models[0]->meshes) {
            b.meshes.push_back(mi->shared);
            b.skinned.emplace_back(size_t(mi->shared->vertexCount) * kTslFpsVertexSize);
        }
    }
    oglMaterial material;
    double layer = 0, direct = 0;
    uint32_t clock = 1000;
    for (auto _ : state) {
        clock += 16;
        gmlpFrameTime = clock;
        auto t0 = std::chrono::steady_clock::now();
        for (tslModel* m : models) {
            tslUpdateModel(m, 0, 1);
            tslRenderModel(m, 0);
        }
        auto t1 = std::chrono::steady_clock::now();
        float now = float(clock) / 1000.0f;
        for (Bare& b : bare) {
            const skeleton* s = source->Skeleton;
            tsnSetModelClock(b.instance, now);
            tsnSampleModelAnimationsLOD(b.instance, 0, s->BoneCount, pose, 0);
            tsnBuildWorldPoseRange(s, 0, s->BoneCount, 0, s->BoneCount, pose, nullptr, b.world);
            const float* matrices = tsnGetWorldPoseCompositeMatrices(b.world);
            // The same device state the layer sets: alpha blending on, rigid meshes placed by bone 0.
            oglPushRenderState(27);
            oglSetRenderState(27, 1);
            for (size_t k = 0; k < b.meshes.size(); ++k) {
                const tslSharedMesh* rec = b.meshes[k];
                const mesh* msh = static_cast<const mesh*>(rec->runtime);
                const void* vertices = rec->source32.data();
                int format = OGL_VERTEX;
                if (rec->deformer && !rec->tangentVertices.empty()) {
                    tsnDeformVertices(rec->deformer, tsnGetMeshBindingToBoneIndices(rec->binding), matrices,
                                      rec->vertexCount, tsnGetMeshVertices(msh), b.skinned[k].data());
                    vertices = b.skinned[k].data();
                    format = OGL_NTVERTEX;
                } else if (!rec->rigid) {
                    continue;
                }
                float saved[16], placed[16];
                if (rec->rigid) {
                    memcpy(saved, oglGetWorldMatrix(), sizeof saved);
                    tsnMultiplyMatrices(placed, matrices, saved);
                    oglSetWorldMatrix(placed);
                }
                const tri_material_group* groups = tsnGetMeshTriangleGroups(msh);
                for (int32_t g = 0; g < tsnGetMeshTriangleGroupCount(msh); ++g) {
                    // The texture and material-table entry the layer puts in for the group.
                    int slot = groups[g].MaterialIndex;
                    material.legacyMaterial = oglGetLibraryDefaultMaterial();
                    if (slot >= 0 && size_t(slot) < rec->textures.size()) {
                        material.setTexture(0, rec->textures[size_t(slot)]);
                        if (size_t(slot) < rec->materials.size() && rec->materials[size_t(slot)] >= 0)
                            material.legacyMaterial = rec->materials[size_t(slot)];
                    }
                    material.apply();
                    oglDrawIndexedPrimitive(0x0004, format, vertices, rec->vertexCount,
                                            rec->indices + groups[g].TriFirst * 3, groups[g].TriCount * 3);
                }
                if (rec->rigid)
                    oglSetWorldMatrix(saved);
            }
            oglPopRenderState(27);
        }
        auto t2 = std::chrono::steady_clock::now();
        layer += std::chrono::duration<double>(t1 - t0).count();
        direct += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["vs_bare"] = direct > 0 ? layer / direct : 0;
    state.counters["layer_us_per_frame"] = layer / double(state.iterations()) * 1e6;
    state.counters["bare_us_per_frame"] = direct / double(state.iterations()) * 1e6;
    for (Bare& b : bare) {
        tsnFreeControl(b.control);
        tsnFreeModelInstance(b.instance);
        tsnFreeWorldPose(b.world);
    }
    tsnFreeLocalPose(pose);
    for (tslModel* m : models)
        tslReleaseModel(m);
}
BENCHMARK(BM_FiftyModelsPerFrame)->Unit(benchmark::kMillisecond);

long residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_LoadReleaseCycles(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("no display or fixtures");
        return;
    }
    tslAnimationBlend* blend = walkBlend();
    // One cycle first, so the file is read and bound before the measure starts.
    tslReleaseModel(tslLoadModel("soldier", nullptr, nullptr, 1, -1, 1));
    long before = residentKb();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            tslModel* m = tslLoadModel("soldier", nullptr, nullptr, 1, -1, 1);
            tslPlayBlendedAnimation(m, blend, 0.0f, 0.0f, 0);
            tslUpdateModel(m, 1, 1);
            tslReleaseModel(m);
        }
    }
    state.counters["rss_growth_kb"] = double(residentKb() - before);
}
BENCHMARK(BM_LoadReleaseCycles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The soldiers' layer started as the game starts it, before its first soldier. A soldier made
// before the start-up runs it himself, and it fills the soldier table with the game's own model
// names (absent from the fixtures, so it then empties them) over the benchmarks' table: the first
// trooper benchmark in a process measured soldiers without models.
bool trooperLayer()
{
    static int state = 0;
    if (state != 0)
        return state == 1;
    state = -1;
    if (!ready() || !obmainInit())
        return false;
    // The shell casings' model: without it the start-up fails and runs again at the first soldier.
    OBJECT* shell = obCreateMeshObject("shell", 3, 1);
    shell->flags = OBJECT_VISIBLE;
    obpoolRegisterModel("shell", shell);
    if (tslAnimInit() != 1)
        return false;
    state = 1;
    return true;
}

// Every soldier has his models; a benchmark of soldiers without them measures nothing.
bool allModelled(const std::vector<OBJECT*>& objects)
{
    for (OBJECT* o : objects) {
        tslAnimTrooper* t = tslAnimGetTrooper(o);
        if (!t || !t->skeletonModel || !tslModelAltCurrentModel(&t->bodySet))
            return false;
    }
    return true;
}

// The trooper table of the trooper benchmarks: the soldier's models, a rifle and one walking blend
// for standing still (returned, for releaseTrooperData).
tslAnimationBlend* trooperData()
{
    tslTPSData& d = tslTPSGetData();
    d.skeletonPath = "trooper@0";
    d.damagePath = "trooper@1";
    d.bodyPaths[0] = {"trooper@2", "trooper@3", "trooper@4", "trooper@5", "trooper@6"};
    d.mountBone[TPS_WEAPONTYPE_RIFLE] = "Bip01 R Hand";
    d.weapons[1] = {TPS_WEAPONTYPE_RIFLE, 10, 20};
    d.weaponPaths[1] = {"rifle@0", "rifle@1", "", "", ""};
    tslAnimationBlend* b = tslTakeAnimationBlend();
    b->animations[0] = tslLoadAnimation("anim\\walk", 1, 0);
    b->animations[0]->trackMask = tsnNewTrackMask(1.0f, 39);
    b->animationCount = 1;
    b->blendType = 2;
    d.blends[tslBlendKey(TPS_POSETYPE_STAND, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, TPS_POINTTYPE_RELAXED, 0)] = b;
    return b;
}
void releaseTrooperData(tslAnimationBlend* b)
{
    tsnFreeTrackMask(b->animations[0]->trackMask);
    b->animations[0]->trackMask = nullptr;
    tslTPSGetData() = tslTPSData{};
}

// A run of soldiers without models measures nothing: their objects and the table are let go and
// the run stops with why.
bool modelledOrSkip(benchmark::State& state, const std::vector<OBJECT*>& objects, tslAnimationBlend* b)
{
    if (allModelled(objects))
        return true;
    for (OBJECT* o : objects)
        tslAnimReleaseModel(o);
    releaseTrooperData(b);
    state.SkipWithError("soldiers without models");
    return false;
}

void BM_TrooperKeysAndTurning(benchmark::State& state)
{
    constexpr int kTroopers = 64;
    if (!trooperLayer()) {
        state.SkipWithError("no display or fixtures");
        return;
    }
    tslAnimationBlend* b = trooperData();
    VehicleType type{};
    type.Type = VEH_TYPE_PERSON;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    std::vector<OBJECT*> objects;
    tslAnimTrooperBits bits;
    tslAnimMakeTrooperBits(&bits, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, TPS_POINTTYPE_RELAXED, TPS_MOVETYPE_STILL,
                           TPS_POSETYPE_STAND, 0, 0);
    const uint32_t key = tslAnimGetTrooperBits(&bits);
    for (int i = 0; i < kTroopers; ++i) {
        vehicles.push_back(std::make_unique<Vehicle>());
        Vehicle* v = vehicles.back().get();
        v->type = &type;
        v->heading = 0.01 * i;
        v->aimDirection[0] = 1;
        OBJECT* o = tslAnimCreateTrooperObject(v);
        o->viewDistance = 5.0f + float(i);
        tslAnimSetTrooperWeapon(o, key);
        objects.push_back(o);
    }
    if (!modelledOrSkip(state, objects, b))
        return;
    uint32_t clock = gmlpFrameTime;
    double troopers = 0, unpack = 0;
    long allocations = 0;
    volatile int32_t sink = 0;
    for (auto _ : state) {
        gmlpFrameTime = ++clock;
        const long before = g_allocations.load(std::memory_order_relaxed);
        auto t0 = std::chrono::steady_clock::now();
        for (OBJECT* o : objects) {
            tslAnimSetTrooperWeapon(o, key);
            tslAnimTrooper* t = tslAnimGetTrooper(o);
            tslAnimUpdateTurning(&t->turn, t, 0);
        }
        auto t1 = std::chrono::steady_clock::now();
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        for (int i = 0; i < kTroopers; ++i) {
            tslAnimTrooperBits out;
            tslAnimSetTrooperBits(&out, key + uint32_t(i & 1));
            sink = sink + out.fire;
        }
        auto t2 = std::chrono::steady_clock::now();
        troopers += std::chrono::duration<double>(t1 - t0).count();
        unpack += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["vs_unpack"] = unpack > 0 ? troopers / unpack : 0;
    state.counters["allocations"] = double(allocations);
    for (OBJECT* o : objects)
        tslAnimReleaseModel(o);
    releaseTrooperData(b);
}
BENCHMARK(BM_TrooperKeysAndTurning)->Unit(benchmark::kMicrosecond);

// The recording device: mesh draws are counted, not sent to the driver.
long g_recordedDraws = 0;
bool recordDraw(tslMesh*, const uint16_t*, int, const tslMeshGroup*)
{
    ++g_recordedDraws;
    return true;
}
void recordModel(tslModel* model)
{
    if (!model)
        return;
    for (tslMesh* mi : model->meshes)
        if (mi && mi->shared)
            mi->shared->drawRoutine = recordDraw;
    for (tslModel* child : model->attachments)
        recordModel(child);
}

void BM_CorpsePassAndSoldierFrame(benchmark::State& state)
{
    constexpr int kTroopers = 64, kCorpses = 200;
    if (!trooperLayer()) {
        state.SkipWithError("no display or fixtures");
        return;
    }
    tslAnimationBlend* b = trooperData();
    worldSetOrigin(Vec3d{0, 0, 0});
    uiSetInGameStandIn(true);
    // Camera at the origin looking along +z (render frame), fog ending at 1000.
    CamViewPoint view{};
    view.xAxis = {1, 0, 0};
    view.yAxis = {0, 1, 0};
    view.zAxis = {0, 0, 1};
    camSetViewPoint(view);
    float fogEnd = 1000.0f;
    uint32_t bits;
    memcpy(&bits, &fogEnd, sizeof bits);
    oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
    frustumUpdate(1);
    VehicleType type{};
    type.Type = VEH_TYPE_PERSON;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    std::vector<OBJECT*> objects;
    std::vector<float> spheres;  // x, y, z, radius of every soldier and corpse
    tslAnimTrooperBits key;
    tslAnimMakeTrooperBits(&key, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, TPS_POINTTYPE_RELAXED, TPS_MOVETYPE_STILL,
                           TPS_POSETYPE_STAND, 0, 0);
    // Soldiers and corpses on rings around the camera: some in view, most behind or far.
    for (int i = 0; i < kTroopers; ++i) {
        vehicles.push_back(std::make_unique<Vehicle>());
        Vehicle* v = vehicles.back().get();
        v->type = &type;
        v->displayFlags = 1;
        const double a = 6.2831853 * i / kTroopers, r = 10.0 + 5.0 * (i % 8);
        v->position[0] = r * std::cos(a);
        v->position[2] = -r * std::sin(a);
        v->next = i ? vehicles[size_t(i) - 1].get() : nullptr;
        OBJECT* o = tslAnimCreateTrooperObject(v);
        memset(o->matrix, 0, sizeof o->matrix);
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
        o->matrix[12] = float(v->position[0]);
        o->matrix[14] = float(-v->position[2]);
        o->viewDistance = float(r);
        tslAnimSetTrooperWeapon(o, tslAnimGetTrooperBits(&key));
        objects.push_back(o);
        spheres.insert(spheres.end(), {o->matrix[12], 0, o->matrix[14], 4.0f});
    }
    if (!modelledOrSkip(state, objects, b))
        return;
    vehSetVehicleListStandIn(vehicles.back().get());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < kCorpses; ++i) {
        const double a = 6.2831853 * i / kCorpses, r = 20.0 + 2.0 * (i % 150);
        const double at[3] = {r * std::cos(a), 0, -r * std::sin(a)};
        tslAnimCreateCorpseFromFile("trooper@2", at, identity, -1, -1);
        spheres.insert(spheres.end(), {float(at[0]), 0, float(-at[2]), 100.0f});
    }
    for (OBJECT* o : objects) {
        tslAnimTrooper* t = tslAnimGetTrooper(o);
        recordModel(t->skeletonModel);
        std::vector<tslModel*> models;
        for (tslModel* m : tslModelAltCollect(&t->bodySet, models))
            recordModel(m);
    }
    for (Corpse* c : tslAnimCorpses())
        recordModel(c->displayModel);
    g_recordedDraws = 0;
    uint32_t clock = gmlpFrameTime;
    double frame = 0, plain = 0, rays = 0, soldiers = 0;
    long allocations = 0, rayAllocations = 0, drawAllocations = 0;
    int frames = 0;
    volatile int sink = 0;
    for (auto _ : state) {
        clock += 25;
        gmlpFrameTime = clock;
        const long before = g_allocations.load(std::memory_order_relaxed);
        auto t0 = std::chrono::steady_clock::now();
        tslAnimUpdateTroopers();
        const long afterRays = g_allocations.load(std::memory_order_relaxed);
        auto ta = std::chrono::steady_clock::now();
        // As the render list offers them: the view's sphere test first, then the pass filter.
        for (OBJECT* o : objects)
            if (frustumTestObject(o) && !tslAnimSkipTrooperInPass(o))
                tslAnimDrawTrooper(o);
        const long afterDraws = g_allocations.load(std::memory_order_relaxed);
        auto tb = std::chrono::steady_clock::now();
        tslAnimUpdateCorpses();
        auto t1 = std::chrono::steady_clock::now();
        rays += std::chrono::duration<double>(ta - t0).count();
        soldiers += std::chrono::duration<double>(tb - ta).count();
        if (++frames > 50) {  // after the warm-up (first animation events, scratch buffers)
            allocations += g_allocations.load(std::memory_order_relaxed) - before;
            rayAllocations += afterRays - before;
            drawAllocations += afterDraws - afterRays;
        }
        int visible = 0;
        for (size_t i = 0; i < spheres.size(); i += 4)
            visible += frustumTestSphere(&spheres[i], spheres[i + 3]);
        sink = sink + visible;
        auto t2 = std::chrono::steady_clock::now();
        frame += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["vs_spheres"] = plain > 0 ? frame / plain : 0;
    state.counters["allocations"] = double(allocations);
    state.counters["draws_per_frame"] = frames ? double(g_recordedDraws) / frames : 0;
    state.counters["share_rays"] = frame > 0 ? rays / frame : 0;
    state.counters["share_soldiers"] = frame > 0 ? soldiers / frame : 0;
    state.counters["ray_allocations"] = double(rayAllocations);
    state.counters["draw_allocations"] = double(drawAllocations);
    state.counters["corpses"] = tslAnimCorpseCount();
    tslAnimFreeAllTroopers();
    vehSetVehicleListStandIn(nullptr);
    for (OBJECT* o : objects)
        tslAnimReleaseModel(o);
    releaseTrooperData(b);
}
// The corpses age out after 168 s of game time (25 ms a frame: 6,720 frames); a fixed count of
// frames keeps all 200 in every one, whatever the machine's speed.
BENCHMARK(BM_CorpsePassAndSoldierFrame)->Unit(benchmark::kMicrosecond)->Iterations(4000);

} // namespace
