// Effect definition files from the independent generator (tools/gen_fx.py): atlas indices and
// rectangles, keys and their flags, refused definitions, pools and copies, a comma-decimal locale.
#include "core/dbg.h"
#include "core/fs.h"
#include "fx/datafx.h"
#include "render/ogl.h"
#include "render/ogl_local.h"

#include "../../../tests/fakes/comma_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Runs the effect definition loader on fixture folders and checks what its lookups return
// afterwards. SetUp builds the material table and picks the data folder but loads nothing, so a
// test can still change the folder or the locale before it calls load(), which fills the global
// DataFx and hands back the log. Tests then read that global directly or through def(), which
// turns a missing name into a recorded failure. TearDown kills the global again, so no definitions
// carry over into the next test.
class DataFxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table has to exist before load(): the material checks further down find the loader's
        // smoke and fire entries in it by index and by name.
        ASSERT_TRUE(oglMaterialTableCreate());
        // With the categories on, the loader's refusals reach stderr, where load() captures them
        // for the tests that search the log.
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(FX_FIXTURE_DIR) + "/" + set_);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, since definitions hold indices into the
        // material table. MissingFilesLeaveNothing has already killed the data by now, so this
        // call must also cope with nothing being loaded.
        fxKillDataFx();
        fsSetLooseDataDir("");
        oglMaterialTableDestroy();
    }
    // Loads with the log captured.
    std::string load()
    {
        // GoogleTest allows one stderr capture at a time, so a test must not have its own capture
        // open around load().
        testing::internal::CaptureStderr();
        fxInitDataFx();
        return testing::internal::GetCapturedStderr();
    }
    const ParticleDef& def(const char* name)
    {
        // Returned by reference when the name is missing, so it has to outlive the call. The test
        // then goes on with default values after the failure is recorded, and reports its other
        // mismatches too.
        static const ParticleDef none;
        const ParticleDef* d = fxGetDataFx()->findParticleDef(name);
        EXPECT_NE(d, nullptr) << name;
        return d ? *d : none;
    }
    // SetUp reads this before the test body runs. A test that wants another folder therefore has
    // to call fsSetLooseDataDir itself; assigning here is too late.
    std::string set_ = "cases";
};

TEST_F(DataFxTest, AtlasIndicesCountNamedImagesOnly)
{
    load();
    DataFx* fx = fxGetDataFx();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->findAtlasIndex("a"), 0);
    EXPECT_EQ(fx->findAtlasIndex("b"), 1) << "the element without a name takes no index";
    EXPECT_EQ(fx->findAtlasIndex("white"), 2);
    // Both elements called "twice" take an index, 4 and 5. The name leads to the later one, so the
    // earlier can be reached by number alone, as the rectangle check on index 4 does.
    EXPECT_EQ(fx->findAtlasIndex("twice"), 5) << "a repeated name maps to its last index";
    // Six images means indices 0 to 5, which makes 6 the first index getAtlasRect has to refuse
    // below.
    EXPECT_EQ(fx->atlasCount(), 6);
    EXPECT_EQ(fx->findAtlasIndex("nosuch"), -1);
    EXPECT_EQ(fx->findAtlasIndex(nullptr), -1);

    AtlasRect r;
    ASSERT_TRUE(fx->getAtlasRect(0, &r));
    EXPECT_FLOAT_EQ(r.u1, 0.0f);
    EXPECT_FLOAT_EQ(r.v1, 0.75f) << "v1 0.25 is stored as 1 - 0.25";
    EXPECT_FLOAT_EQ(r.u2, 0.5f);
    EXPECT_FLOAT_EQ(r.v2, 0.5f);
    ASSERT_TRUE(fx->getAtlasRectByName(&r, "b"));
    // The flip 1 - v applies to a value that is present. A missing v1 stays 0 and does not become
    // 1 - 0 = 1.
    EXPECT_FLOAT_EQ(r.v1, 0.0f) << "a missing v1 keeps 0";
    EXPECT_FLOAT_EQ(r.v2, 0.25f);
    ASSERT_TRUE(fx->getAtlasRect(4, &r));
    EXPECT_FLOAT_EQ(r.u1, 0.1f) << "the first of the repeated pair keeps its index";
    // The nines mark the output, so one look at u1 after the three refused lookups shows that none
    // of them wrote to it.
    const AtlasRect untouched{9, 9, 9, 9};
    r = untouched;
    EXPECT_FALSE(fx->getAtlasRect(6, &r));
    EXPECT_FALSE(fx->getAtlasRect(-1, &r));
    EXPECT_FALSE(fx->getAtlasRectByName(&r, "nosuch"));
    EXPECT_FLOAT_EQ(r.u1, 9.0f);
}

TEST_F(DataFxTest, KeysSetValuesAndFlags)
{
    load();
    const ParticleDef& all = def("allkeys");
    EXPECT_EQ(all.glow, 200);
    EXPECT_EQ(all.stopstretch, 500);
    EXPECT_EQ(all.randomdirection, 45);
    EXPECT_EQ(all.randomxydirection, 10);
    EXPECT_EQ(all.clampemitter, 3);
    EXPECT_FLOAT_EQ(all.clampbeam, 2.5f);
    EXPECT_FLOAT_EQ(all.rotate, 90.0f);
    EXPECT_FLOAT_EQ(all.drag, 0.5f);
    EXPECT_FLOAT_EQ(all.gravity, -3.0f);
    EXPECT_FLOAT_EQ(all.velreduction, 0.5f);
    EXPECT_FLOAT_EQ(all.separation, 0.3f);
    EXPECT_FLOAT_EQ(all.speed, 2.5f);
    EXPECT_FLOAT_EQ(all.stretch, 1.5f);
    EXPECT_EQ(all.delaystart, 10);
    EXPECT_EQ(all.delayeachparticle, 100);
    EXPECT_EQ(all.lifetime, 1000);
    EXPECT_EQ(all.number, (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(all.texture, (std::vector<int32_t>{2, 4, 8})) << "texture index, then both animate frames";
    EXPECT_EQ(all.size, (std::vector<float>{1, 2, 1, 3}));
    EXPECT_EQ(all.transformEffects, (std::vector<std::string>{"group"}));
    ASSERT_EQ(all.colour.size(), 2u);
    EXPECT_DOUBLE_EQ(all.colour[0].g, 0.5);
    EXPECT_DOUBLE_EQ(all.colour[0].b, 0.75);
    const float vel[6] = {1, 2, -3, 4, 5, -6};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(all.velvariance[i], vel[i]);
    // The flag words are compared whole, here and below, so a flag set by mistake fails the test
    // just as a missing one does.
    EXPECT_EQ(all.particleFlags, uint32_t(PDEF_GLOW | PDEF_DRAG | PDEF_GRAVITY | PDEF_NOFLIP | PDEF_STRETCHALWAYS |
                                          PDEF_NOMOVE | PDEF_ACCELERATION | PDEF_RANDOMSIZE | PDEF_LEGACYSTRETCH));
    EXPECT_EQ(all.emitterFlags, uint32_t(PEMIT_RANDOMDIRECTION | PEMIT_CLAMPEMITTER | PEMIT_CLAMPBEAM | PEMIT_VELREDUCTION |
                                         PEMIT_RANDOMGLOW | PEMIT_OUTOFDIRECTION | PEMIT_ROTATETODIR | PEMIT_VELVARIANCE));

    // The defaults: gravity reads -9.8 although PDEF_GRAVITY is clear, so a non-zero value does
    // not tell that the key was given. Glow and material use -1 for "none", because 0 could be a
    // real value.
    const ParticleDef& base = def("base");
    EXPECT_FLOAT_EQ(base.speed, 1.0f);
    EXPECT_FLOAT_EQ(base.gravity, -9.8f);
    EXPECT_EQ(base.glow, -1);
    EXPECT_EQ(base.material, -1);
    EXPECT_EQ(base.particleFlags, 0u);
    EXPECT_EQ(base.emitterFlags, 0u);

    const float pos[6] = {1, 2, -3, 4, 5, -6};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(def("posvar").posvariance[i], pos[i]);
    EXPECT_EQ(def("posvar").emitterFlags, uint32_t(PEMIT_POSVARIANCE));
}

TEST_F(DataFxTest, StretchTextsAndMaterials)
{
    load();
    struct Row {
        const char* name;
        float stretch;
        uint32_t flag;
    } rows[] = {
        {"fixempty", 0.0f, PDEF_FIXSTRETCH},      // empty text reads 0
        {"fixbad", 8.0f, PDEF_FIXSTRETCH},        // unreadable text gives 8
        {"stretchempty", 0.1f, PDEF_STRETCH},     // empty text gives 0.1
        {"legacybad", 1.0f, PDEF_LEGACYSTRETCH},  // unreadable text gives 1
    };
    // Each stretch key must set its own flag and no other, whether its text was empty or
    // unreadable.
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(def(r.name).stretch, r.stretch) << r.name;
        EXPECT_EQ(def(r.name).particleFlags, r.flag) << r.name;
    }
    const int smoke = fxGetDataFx()->findMaterial("smoke");
    const int fire = fxGetDataFx()->findMaterial("fire");
    ASSERT_GE(smoke, 0);
    ASSERT_GE(fire, 0);
    // If both names gave the same index, the fallback check on "matnone" could not tell smoke from
    // fire.
    EXPECT_NE(smoke, fire);
    EXPECT_EQ(def("matnone").material, smoke) << "a material naming no built-in is smoke's";
    EXPECT_EQ(def("matfire").material, fire);
    // The loader's short name and the table's full name lead to the same entry: "fire" here is
    // "particlefire" there.
    EXPECT_EQ(oglFindMaterial("particlefire"), fire);
    const OglMaterialDesc* c = oglGetMaterialColors(smoke);
    EXPECT_FLOAT_EQ(c->diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(c->ambient.g, 0.52549f);
    EXPECT_FLOAT_EQ(c->emissive.b, 0.0f);
}

TEST_F(DataFxTest, RefusedDefinitionsAreLoggedAndLoadingGoesOn)
{
    const std::string log = load();
    DataFx* fx = fxGetDataFx();
    EXPECT_NE(log.find("Bad Texture Name \"nosuchimage\""), std::string::npos) << log;
    // The search text includes both quotes around the name, so a refusal of some longer name that
    // contains this one would not count.
    for (const char* name : {"badtex", "notex", "shortalpha", "shorttime", "shortcolour"}) {
        EXPECT_EQ(fx->findParticleDef(name), nullptr) << name;
        EXPECT_NE(log.find(std::string("\"") + name + "\" refused"), std::string::npos) << name;
    }
    EXPECT_NE(fx->findParticleDef("allkeys"), nullptr) << "definitions after a refused one still load";
    EXPECT_NE(fx->findEffect("plain"), nullptr);
    EXPECT_FLOAT_EQ(fx->drift[0], -0.1f);
    EXPECT_FLOAT_EQ(fx->drift[2], 0.02f);
}

TEST_F(DataFxTest, NamesLookUpTheirOwnKindAndTheLaterDefinition)
{
    load();
    DataFx* fx = fxGetDataFx();
    EXPECT_EQ(def("dup").number, (std::vector<int32_t>{2})) << "the second definition of a name is found";
    // Particle definitions and effects are looked up separately: "base" exists as a particle and
    // "group" as an effect, and neither is found as the other kind.
    EXPECT_EQ(fx->findEffect("base"), nullptr);
    EXPECT_EQ(fx->findParticleDef("group"), nullptr);
    EXPECT_EQ(fx->findEffect(nullptr), nullptr);

    const EffectDef* g = fx->findEffect("group");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags, uint32_t(EFFECT_STANDALONE | EFFECT_RANDOMDIRECTION));
    EXPECT_EQ(g->randomdirection, 30);
    EXPECT_FLOAT_EQ(g->speed, 3.0f);
    EXPECT_FLOAT_EQ(g->drag, 0.25f);
    EXPECT_FLOAT_EQ(g->gravity, -1.0f);
    ASSERT_EQ(g->emitters.size(), 2u);
    // An emitter keeps the names of its particles, not pointers, so whoever starts it has to look
    // each name up and deal with one that is missing.
    EXPECT_EQ(g->emitters[0]->particleEffects, (std::vector<std::string>{"base", "dup"}));
    EXPECT_EQ(g->emitters[0]->lifetime, 500);
    EXPECT_FLOAT_EQ(g->emitters[0]->fountain, 10.0f);
    EXPECT_EQ(g->emitters[0]->flags, uint32_t(EMITTER_FOUNTAIN | EMITTER_ANIMATION));
    EXPECT_EQ(g->emitters[1]->lifetime, -1);
    // Each flags element is compared whole: "particlebeam watersurface" sets nothing.
    EXPECT_EQ(g->emitters[1]->flags,
              uint32_t(EMITTER_WATERSURFACE | EMITTER_ALPHADEGRADATION | EMITTER_PARTICLEONLY | EMITTER_BEAM));
    const EffectDef* plain = fx->findEffect("plain");
    ASSERT_NE(plain, nullptr);
    // The flag and the angle are independent: a random direction can be asked for with an angle of
    // 0, so code must test the flag.
    EXPECT_EQ(plain->flags, uint32_t(EFFECT_RANDOMDIRECTION));
    EXPECT_EQ(plain->randomdirection, 0);
}

TEST_F(DataFxTest, PoolsAreFirstInFirstOutAndRecordsComeBackClean)
{
    load();
    DataFx* fx = fxGetDataFx();
    FxDefPool<ParticleDef>* pool = fxParticleDefPool();
    ASSERT_NE(pool, nullptr);
    ParticleDef* copy = fx->copyParticleDef("allkeys");
    ASSERT_NE(copy, nullptr);
    // The mark tells a private copy, which its holder must give back, from a shared definition.
    // Records from allocParticleDef carry 0, as checked further down.
    EXPECT_EQ(copy->copyMark, 1);
    EXPECT_EQ(copy->velvariance[5], -6.0f);
    EXPECT_EQ(copy->transformEffects, def("allkeys").transformEffects);
    EXPECT_EQ(copy->colour.size(), 2u);
    EXPECT_EQ(fx->copyParticleDef("nosuch"), nullptr);

    // Returned at the back: the next take comes from the front, the copy only once the list
    // has gone round.
    const size_t before = pool->freeCount();
    fx->freeParticleDef(copy);
    EXPECT_EQ(pool->freeCount(), before + 1);
    EXPECT_NE(pool->front(), copy);

    // Every record of the pool, taken once more, carries nothing of its last use.
    std::vector<ParticleDef*> taken;
    ParticleDef* again = nullptr;
    // The copy went to the back of the list, so it comes round after everything that was free
    // before it: with 500 free records it would be the 501st take. The loop ends because nothing
    // is given back meanwhile.
    while (!again) {
        ParticleDef* d = fx->allocParticleDef();
        taken.push_back(d);
        if (d == copy)
            again = d;
    }
    // The mark, the colours, the transform effects and velvariance[5] all held values in the copy,
    // so these checks fail if a reused record is not cleared.
    EXPECT_EQ(again->copyMark, 0);
    EXPECT_TRUE(again->colour.empty());
    EXPECT_TRUE(again->transformEffects.empty());
    EXPECT_EQ(again->velvariance[5], 0.0f);
    EXPECT_EQ(again->posvariance[0], 0.0f);
    EXPECT_EQ(again->randomxydirection, 0);
    // Given back so that the growth check below begins with the free list as full as it was.
    for (ParticleDef* d : taken)
        fx->freeParticleDef(d);

    // Beyond the 512 made at start the pool grows.
    std::vector<ParticleDef*> many;
    // Asking for more than the starting size forces growth however many records the loaded
    // definitions already hold.
    for (int i = 0; i < kFxPoolSize + 10; ++i)
        many.push_back(fx->allocParticleDef());
    EXPECT_GT(pool->recordCount(), size_t(kFxPoolSize));
    for (ParticleDef* d : many)
        fx->freeParticleDef(d);

    // Released definitions leave both maps empty and the emitters back in their pool.
    const size_t emitters = fxEmitterDefPool()->freeCount();
    fx->releaseDefinitions();
    EXPECT_EQ(fx->findParticleDef("base"), nullptr);
    EXPECT_EQ(fx->findEffect("group"), nullptr);
    // The two emitters of "group" come back. An effect's emitters must be returned with it, or
    // each reload would use up the pool.
    EXPECT_EQ(fxEmitterDefPool()->freeCount(), emitters + 2);
}

TEST_F(DataFxTest, ReusedEffectRecordsAreClean)
{
    load();
    // A load after a release takes the same records again: a cone angle or emitter left from
    // the first load would show on "plain".
    fxGetDataFx()->releaseDefinitions();
    // take() runs first and give() puts the same record at the back, so each turn moves the list
    // on by one. After the pool's starting size in turns, the released records have passed through
    // take() again before the file is read.
    for (int i = 0; i < kFxPoolSize; ++i)
        fxEffectDefPool()->give(fxEffectDefPool()->take());
    fxGetDataFx()->readEffects("fx/xml/effects2.xml");
    const EffectDef* plain = fxGetDataFx()->findEffect("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->emitters.empty());
    EXPECT_EQ(plain->randomdirection, 0);
}

TEST_F(DataFxTest, NumbersReadTheSameInACommaDecimalLocale)
{
    const char* comma = commaLocale();
    if (!comma)
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    // Copied into a string because the next setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string saved = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, comma);
    load();
    // Restored before the checks, so a failing one cannot leave later tests running in the comma
    // locale.
    setlocale(LC_ALL, saved.c_str());
    // A parser that followed the locale would stop at the point and read 2.5 as 2.
    EXPECT_FLOAT_EQ(def("allkeys").speed, 2.5f);
    EXPECT_FLOAT_EQ(def("allkeys").clampbeam, 2.5f);
    EXPECT_DOUBLE_EQ(def("allkeys").colour[0].r, 0.25);
    AtlasRect r;
    ASSERT_TRUE(fxGetDataFx()->getAtlasRectByName(&r, "a"));
    EXPECT_FLOAT_EQ(r.v1, 0.75f);
}

TEST_F(DataFxTest, MissingFilesLeaveNothing)
{
    set_ = "nosuchfolder";
    // SetUp has already pointed the folder at "cases", so the empty place has to be set directly
    // before loading.
    fsSetLooseDataDir(std::string(FX_FIXTURE_DIR) + "/nosuchfolder");
    load();
    ASSERT_NE(fxGetDataFx(), nullptr);
    EXPECT_EQ(fxGetDataFx()->atlasCount(), 0);
    EXPECT_EQ(fxGetDataFx()->findParticleDef("base"), nullptr);
    // Killing clears both the global and its pools, so callers can test the pointers for null
    // after shutdown.
    fxKillDataFx();
    EXPECT_EQ(fxGetDataFx(), nullptr);
    EXPECT_EQ(fxParticleDefPool(), nullptr);
}

TEST_F(DataFxTest, TheSampleSetLoadsWhole)
{
    fsSetLooseDataDir(std::string(FX_FIXTURE_DIR) + "/sample");
    const std::string log = load();
    DataFx* fx = fxGetDataFx();
    EXPECT_EQ(fx->atlasCount(), 64);
    EXPECT_EQ(fx->findAtlasIndex("rain"), 1);
    EXPECT_EQ(fx->findAtlasIndex("fx35"), 35);
    for (const char* name : {"smokepuff", "fireball", "sparks", "tracer", "dustcloud", "wake", "flashframes",
                             "muzzlebeam", "rainsplash"})
        EXPECT_NE(fx->findParticleDef(name), nullptr) << name << "\n" << log;
    for (const char* name : {"explosion", "dustburst", "boatwake", "muzzleflash"})
        EXPECT_NE(fx->findEffect(name), nullptr) << name;
    // The loader writes this word for each definition it turns down, as the refusal test shows, so
    // its absence means the sample set was accepted.
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
}

} // namespace

namespace {

// Read in binary mode, so line endings count in the comparison. A file that cannot be opened gives
// an empty string, not an error.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FxSampleDataTest, MatchesTheGenerator)
{
    // data/sample/fx holds the generator's sample set: a change to one shows here.
    for (const char* f : {"fx/fx2.dds", "fx/xml/fx_uv2.xml", "fx/xml/effects2.xml"}) {
        const std::string made = fileBytes(std::string(FX_FIXTURE_DIR) + "/sample/" + f);
        // Checked before comparing: two unreadable files would both be empty and would pass as
        // equal.
        ASSERT_FALSE(made.empty()) << f;
        EXPECT_EQ(fileBytes(std::string(VY7_SOURCE_DIR) + "/data/sample/fx/" + f), made) << f;
    }
}

} // namespace
