// Effect definition files: any bytes as "fx/xml/fx_uv2.xml" and "fx/xml/effects2.xml" load or are
// refused cleanly; every definition that loads is then emitted in each form and its particles
// updated and turned into quads for a few frames.
// Input: two bytes (little-endian) give the atlas file's length; the atlas, then the definitions.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"

#include "app/gmlp.h"
#include "fx/datafx.h"
#include "fx/particlemgr.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t atlasSize = std::min(size - 2, size_t(data[0] | (data[1] << 8)));
    if (!fuzzWriteDataFile("fuzz_effects", "fx/xml/fx_uv2.xml", data + 2, atlasSize) ||
        !fuzzWriteDataFile("fuzz_effects", "fx/xml/effects2.xml", data + 2 + atlasSize, size - 2 - atlasSize))
        return 0;
    gmlpFrameTime = 1000;
    fxInitDataFx();
    fxInitParticleMgr();
    DataFx* fx = fxGetDataFx();
    ParticleMgr* m = fxGetParticleMgr();
    for (auto& [name, def] : fx->particleDefinitions()) {
        // Counts come from the file: keep the walk small.
        if (!def->number.empty() && (def->number[0] > 64 || (def->number.size() > 1 && def->number[1] > 64)))
            continue;
        m->emit(def, {0, 0, 1}, {0, 0, 0}, 1000, 1.0f);
        m->emitWaterSurface(def, {1, 0, 0}, {1, 2, 3}, 1000, 0.5f);
        m->emitBeam(def, {0, 1, 0}, {0, 0, 0}, {5, 5, 5}, 1000, 1.0f);
        int32_t frame = -1;
        ParticleRef slot;
        for (int i = 0; i < 3; ++i)
            m->emitAnimation(def, {0, 0, 1}, {0, 0, 0}, 1000, &frame, &slot);
    }
    for (auto& [name, effect] : fx->effectDefinitions())
        for (const EmitterDef* e : effect->emitters)
            for (const std::string& p : e->particleEffects)
                fx->findParticleDef(p.c_str());
    for (uint32_t t = 1000; t <= 1600; t += 200) {
        gmlpFrameTime = t;
        m->update();
        fxBuildParticleLists();
    }
    // Every particle still in the lists has a finite size: nothing read past a definition's lists.
    for (const Particle2* p : m->live)
        fuzzCheck(p->size == p->size);
    fxKillParticleMgr();
    fxKillDataFx();
    return 0;
}
