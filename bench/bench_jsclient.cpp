// The client object's "missions" read: 500 mission records refilled into the held array as
// mission objects, against the engine doing what each mission object needs, in the same run:
// an object of a class with a finaliser that owns a copy of the record, its members defined
// read-only and permanent when it is made, stored in a held array. Goal: within 3x. A script
// building 500 plain object literals runs too, for reference only: the compiled literal is one
// young-generation allocation of a ready shape, which no object with a finaliser or a native
// copy can be.
// bench-libs: vy7_client platform
#include "net/vy7client.h"
#include "trel/js.h"
#include "ui/jsclient.h"
#include "ui/jsgame.h"

#include <benchmark/benchmark.h>

#include <js/Array.h>
#include <js/Class.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/String.h>
#include <jsapi.h>

namespace {

Trel::js::Object* game()
{
    static Trel::js::Object* g = [] {
        Trel::js::Object* o = jsGameCreate();
        GameClient* c = GameClient::instance();
        c->GetMissions().assign(500, MissionDetail{});
        for (size_t i = 0; i < 500; ++i)
            c->GetMissions()[i].summary.missionId = uint32_t(i + 1);
        jsClientCreate();
        o->Evaluate("function readMissions() { return game.player.client.missions.length; }"
                    "var plain = [];"
                    "function buildPlain() { plain.length = 0;"
                    "  for (var i = 0; i < 500; i++) plain[i] = { id: i + 1, typeid: 4, type: 'Recon', subtype: 0,"
                    "    current: false, description: '', mobilespawn: false, timelaunch: 0 };"
                    "  return plain.length; }",
                    nullptr);
        return o;
    }();
    return g;
}

void run(benchmark::State& state, const char* call)
{
    Trel::js::Object* g = game();
    JS::RootedValue result(g->Context());
    for (auto _ : state) {
        g->Evaluate(call, nullptr, &result);
        benchmark::DoNotOptimize(result.get().asRawBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}

void BM_ClientMissionsRead(benchmark::State& state) { run(state, "readMissions()"); }
BENCHMARK(BM_ClientMissionsRead);

// For reference: the script's own 500 plain objects of the same members.
void BM_ScriptBuildsPlainMissions(benchmark::State& state) { run(state, "buildPlain()"); }
BENCHMARK(BM_ScriptBuildsPlainMissions);

void finalizeCopy(JS::GCContext*, JSObject* obj)
{
    delete JS::GetMaybePtrFromReservedSlot<MissionDetail>(obj, 0);
}

constexpr JSClassOps kCopyOps = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &finalizeCopy, nullptr, nullptr,
    nullptr};
constexpr JSClass kCopyClass = {
    "missionsummary", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE, &kCopyOps, nullptr, nullptr, nullptr};

// The baseline: per record, the engine's share of a mission object, nothing of ours.
void BM_EngineBuildsNativeMissions(benchmark::State& state)
{
    Trel::js::Object* g = game();
    JSContext* cx = g->Context();
    JS::RootedObject global(cx, g->ScriptObject());
    JSAutoRealm realm(cx, global);
    JS::RootedObject held(cx, JS::NewArrayObject(cx, 0));
    // The type names, made once as the mission objects' are.
    const char* const kTypes[] = {"Point Attack", "Point Defense", "Area Attack", "Area Defense", "Recon", "Resupply"};
    JS::RootedValueVector types(cx);
    bool ok = true;
    for (const char* name : kTypes)
        ok = ok && types.append(JS::StringValue(JS_AtomizeAndPinString(cx, name)));
    const std::vector<MissionDetail>& list = GameClient::instance()->GetMissions();
    constexpr unsigned kFixed = JSPROP_READONLY | JSPROP_PERMANENT;
    // The member names made into keys once: the cheapest way to define them.
    const auto key = [cx](const char* name) { return JS::PropertyKey::fromPinnedString(JS_AtomizeAndPinString(cx, name)); };
    JS::Rooted<jsid> idKey(cx, key("id")), typeIdKey(cx, key("typeid")), typeKey(cx, key("type")),
        subtypeKey(cx, key("subtype")), currentKey(cx, key("current")), descriptionKey(cx, key("description")),
        mobileSpawnKey(cx, key("mobilespawn")), timeLaunchKey(cx, key("timelaunch"));
    ok = ok && held;
    for (auto _ : state) {
        ok = ok && JS::SetArrayLength(cx, held, 0);
        for (uint32_t i = 0; ok && i < list.size(); ++i) {
            JS::RootedObject o(cx, JS_NewObjectWithGivenProto(cx, &kCopyClass, nullptr));
            if (!o) {
                ok = false;
                break;
            }
            JS::SetReservedSlot(o, 0, JS::PrivateValue(new MissionDetail(list[i])));
            const MissionSummary& m = list[i].summary;
            JS::RootedValue description(cx, JS::StringValue(JS_NewStringCopyZ(cx, list[i].description)));
            JS::RootedValue type(cx, types[m.type % 6]);
            ok = JS_DefinePropertyById(cx, o, idKey, int32_t(m.missionId), kFixed) &&
                 JS_DefinePropertyById(cx, o, typeIdKey, int32_t(m.type), kFixed) &&
                 JS_DefinePropertyById(cx, o, typeKey, type, kFixed) &&
                 JS_DefinePropertyById(cx, o, subtypeKey, int32_t(m.subtype), kFixed) &&
                 JS_DefinePropertyById(
                     cx, o, currentKey, m.current != 0 ? JS::TrueHandleValue : JS::FalseHandleValue, kFixed) &&
                 JS_DefinePropertyById(cx, o, descriptionKey, description, kFixed) &&
                 JS_DefinePropertyById(
                     cx, o, mobileSpawnKey, m.mobileSpawn != 0 ? JS::TrueHandleValue : JS::FalseHandleValue, kFixed) &&
                 JS_DefinePropertyById(cx, o, timeLaunchKey, int32_t(list[i].launchTime), kFixed) &&
                 JS_SetElement(cx, held, i, o);
        }
        uint32_t length = 0;
        ok = ok && JS::GetArrayLength(cx, held, &length) && length == list.size();
        benchmark::DoNotOptimize(length);
    }
    if (!ok)
        state.SkipWithError("the engine refused a mission object");
    state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_EngineBuildsNativeMissions);

} // namespace
