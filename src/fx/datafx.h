#pragma once
// Effect definitions: the particle image atlas ("fx/xml/fx_uv2.xml" over "fx/fx2.dds"), the six
// built-in particle materials, the particle definitions and the effect definitions
// ("fx/xml/effects2.xml"). One global DataFx, made by fxInitDataFx during start-up and destroyed
// by fxKillDataFx. Definitions are read-only while running; copies are taken and given back by
// their users. Main thread only.
//
// A definition file never stops the client: a definition naming an image the atlas lacks, or
// whose lists are shorter than its flags require, is logged and refused.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One image of the atlas texture; both v values are stored as 1 - v (the file counts from the top).
struct AtlasRect {
    float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
};

// Particle flag bits (copied into every particle made from a definition).
enum : uint32_t {
    PDEF_GRAVITY = 0x1,
    PDEF_DRAG = 0x2,
    PDEF_FLAT = 0x4,
    PDEF_STRETCH = 0x8,
    PDEF_GLOW = 0x10,
    PDEF_FIXSTRETCH = 0x20,
    PDEF_NOFLIP = 0x40,
    PDEF_TIMEKEYS = 0x80,
    PDEF_ALPHAKEYS = 0x100,
    PDEF_SIZEKEYS = 0x200,
    PDEF_ACCELERATION = 0x400,
    PDEF_STRETCHALWAYS = 0x800,
    PDEF_NOMOVE = 0x1000,
    PDEF_BEAM = 0x2000,
    PDEF_COLOURKEYS = 0x4000,
    PDEF_CAMERA = 0x8000,
    PDEF_LEGACYSTRETCH = 0x10000,
    PDEF_RANDOMSIZE = 0x20000,
};

// Emitter flag bits (second word of a particle definition).
enum : uint32_t {
    PEMIT_VELVARIANCE = 0x1,
    PEMIT_VELREDUCTION = 0x2,
    PEMIT_POSVARIANCE = 0x4,
    PEMIT_OUTOFDIRECTION = 0x8,
    PEMIT_RANDOMDIRECTION = 0x10,
    PEMIT_CLAMPEMITTER = 0x20,
    PEMIT_CLAMPBEAM = 0x40,
    PEMIT_RANDOMGLOW = 0x80,
    PEMIT_ROTATETODIR = 0x100,
};

struct FxColour3 {
    double r = 1, g = 1, b = 1;
};

// One `particleeffect` element; defaults are those after reset.
struct ParticleDef {
    std::string name;
    std::vector<int32_t> texture; // atlas indices (`texture`), or first and end frame (`animate`)
    std::vector<int32_t> number;  // particles per emission
    std::vector<int32_t> time;    // key times, ms
    std::vector<float> alpha;
    std::vector<FxColour3> colour;
    std::vector<float> size;
    std::vector<std::string> transformEffects;
    float speed = 1.0f;
    float drag = 0;
    float gravity = -9.8f;
    float velreduction = 0;
    float rotate = 0; // degrees per second
    float posvariance[6] = {}; // minimum x y z, maximum x y z
    float velvariance[6] = {};
    float stretch = 0.1f;
    float separation = 0.1f;
    float clampbeam = 0;
    int32_t lifetime = 0;
    int32_t delaystart = 0;
    int32_t delayeachparticle = 0;
    int32_t glow = -1; // ms of additive drawing after the start; -1 the whole life
    int32_t stopstretch = 0;
    int32_t randomdirection = 0;
    int32_t randomxydirection = 0;
    int32_t material = -1;
    int32_t clampemitter = 0;
    uint32_t particleFlags = 0;
    uint32_t emitterFlags = 0;
    uint8_t copyMark = 0;

    // Every field to its default (a pooled record carries nothing of its last use).
    void reset() { *this = ParticleDef(); }
};

// One `emitter` element of an effect definition.
enum : uint32_t {
    EMITTER_FOUNTAIN = 0x4,
    EMITTER_ALPHADEGRADATION = 0x8,
    EMITTER_PARTICLEONLY = 0x20,
    EMITTER_BEAM = 0x40,
    EMITTER_ANIMATION = 0x80,
    EMITTER_WATERSURFACE = 0x100,
};
struct EmitterDef {
    std::vector<std::string> particleEffects;
    int32_t lifetime = -1;
    float fountain = 0; // particles per second
    uint32_t flags = 0;
    void reset() { *this = EmitterDef(); }
};

// One `transformeffect` element.
enum : uint32_t { EFFECT_STANDALONE = 0x1, EFFECT_RANDOMDIRECTION = 0x2 };
struct EffectDef {
    uint32_t flags = 0;
    int32_t randomdirection = 0; // cone angle, degrees
    float speed = 0, drag = 0, gravity = 0;
    std::string name;
    std::vector<EmitterDef*> emitters; // pooled records, in file order
    void reset() { *this = EffectDef(); }
};

// A first-in first-out pool: records taken at the front, given back at the back; an empty list
// allocates another record (no upper bound). Every record taken is reset.
template <typename T> class FxDefPool {
public:
    explicit FxDefPool(size_t initial)
    {
        for (size_t i = 0; i < initial; ++i) {
            m_records.push_back(std::make_unique<T>());
            m_free.push_back(m_records.back().get());
        }
    }
    T* take()
    {
        T* r;
        if (m_free.empty()) {
            m_records.push_back(std::make_unique<T>());
            r = m_records.back().get();
        } else {
            r = m_free.front();
            m_free.pop_front();
        }
        r->reset();
        return r;
    }
    void give(T* r)
    {
        if (r)
            m_free.push_back(r);
    }
    size_t freeCount() const { return m_free.size(); }
    size_t recordCount() const { return m_records.size(); }
    const T* front() const { return m_free.empty() ? nullptr : m_free.front(); }

private:
    std::vector<std::unique_ptr<T>> m_records;
    std::deque<T*> m_free;
};

constexpr int kFxPoolSize = 512;
constexpr int kFxBuiltinMaterials = 6;

class DataFx {
public:
    DataFx() = default;
    virtual ~DataFx();
    DataFx(const DataFx&) = delete;
    DataFx& operator=(const DataFx&) = delete;

    // Materials, atlas texture, atlas, definitions, drift (in that order).
    void load();

    // Null (or -1) when nothing has that name; lookups make no entries.
    EffectDef* findEffect(const char* name) const;
    ParticleDef* findParticleDef(const char* name) const;
    // A pooled copy of every value, list and flag of the named definition, copy mark set; the
    // caller gives it back with freeParticleDef. Null when no definition has that name.
    ParticleDef* copyParticleDef(const char* name);
    ParticleDef* allocParticleDef();
    void freeParticleDef(ParticleDef* def);
    int32_t findAtlasIndex(const char* name) const;
    // False (out untouched) for an index outside the atlas.
    bool getAtlasRect(int32_t index, AtlasRect* out) const;
    bool getAtlasRectByName(AtlasRect* out, const char* name) const;
    int32_t atlasCount() const { return int32_t(m_atlas.size()); }
    // Every definition and emitter back to its pool; both definition maps emptied.
    void releaseDefinitions();

    // Every definition by name (for walks over all of them: the fuzz target, tools).
    const std::map<std::string, ParticleDef*>& particleDefinitions() const { return m_particles; }
    const std::map<std::string, EffectDef*>& effectDefinitions() const { return m_effects; }

    // The built-in material of a map name ("fire", "smoke", ...), or -1.
    int32_t findMaterial(const char* name) const;

    // Parsers of the two files, public for tests and the fuzz target (a path of the file layer).
    void readAtlas(const char* path);
    void readEffects(const char* path);

    int32_t atlasTexture = -1;
    float drift[3] = {0, 0, 0};

private:
    void readParticleEffect(void* node);
    void readTransformEffect(void* node);

    std::vector<AtlasRect> m_atlas;
    std::map<std::string, int32_t> m_atlasNames;
    std::map<std::string, int32_t> m_materials;
    std::map<std::string, EffectDef*> m_effects;
    std::map<std::string, ParticleDef*> m_particles;
    int32_t m_atlasCounter = 0;
};

// Makes the pools and the DataFx and loads it.
void fxInitDataFx();
// Gives every definition back, destroys the pools and deletes the DataFx.
void fxKillDataFx();
// Null before start-up and after shutdown.
DataFx* fxGetDataFx();

// The three pools (null outside fxInitDataFx .. fxKillDataFx); tests look at their order.
FxDefPool<ParticleDef>* fxParticleDefPool();
FxDefPool<EmitterDef>* fxEmitterDefPool();
FxDefPool<EffectDef>* fxEffectDefPool();
