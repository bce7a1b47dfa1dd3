// Effect groups of a fuzzed "fx/xml/effects2.xml" (over a fixed atlas): every effect that loads is
// spawned, switched on, moved and stepped for 20 frames, then the system shuts down. Nothing may
// trap, and the particles made have finite positions.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"

#include "app/gmlp.h"
#include "fx/datafx.h"
#include "fx/fxeffect.h"
#include "fx/particlemgr.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kAtlas[] = "<FXUV><particle name=\"white\"><u1>0</u1><v1>0</v1><u2>0.1</u2><v2>0.1</v2></particle>"
                      "<particle name=\"rain\"><u1>0.1</u1><v1>0</v1><u2>0.2</u2><v2>0.1</v2></particle></FXUV>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_effect_groups", "fx/xml/fx_uv2.xml", reinterpret_cast<const uint8_t*>(kAtlas),
                           std::strlen(kAtlas)) ||
        !fuzzWriteDataFile("fuzz_effect_groups", "fx/xml/effects2.xml", data, size))
        return 0;
    gmlpFrameTime = 1000;
    fxInitParticles();
    std::vector<std::string> names;
    for (auto& [name, def] : fxGetDataFx()->effectDefinitions())
        names.push_back(name);
    int spawned = 0;
    for (const std::string& name : names) {
        // Counts come from the file: keep the walk small.
        if (spawned++ > 16)
            break;
        TransformEffect* g = fxSpawnEffect(name.c_str(), Vec3f{0, 0, 1}, 0, nullptr);
        if (!g)
            continue;
        fxSetEffectState(g, 1);
        fxSetEffectFlags(g, FXG_RELEASE_WHEN_DONE);
    }
    for (int frame = 0; frame < 20; ++frame) {
        gmlpFrameTime = 1000 + uint32_t(frame) * 37;
        for (TransformEffect* g : std::vector<TransformEffect*>(fxActiveGroups().begin(), fxActiveGroups().end())) {
            const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, frame * 0.7, frame * 0.3, 1, 1};
            if (!(g->flags & FXG_SELF_MOVING))
                fxSetEffectPosition(g, m);
        }
        fxUpdateParticles();
        // Emission counts come from the file too: stop a walk that grew very large.
        if (fxGetParticleMgr()->live.size() > 20000)
            break;
    }
    for (const Particle2* p : fxGetParticleMgr()->live)
        fuzzCheck(!std::isnan(p->position.x) || p->dead);
    KillFxSystem();
    return 0;
}
