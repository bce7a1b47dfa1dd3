/*
 * Writes a small set of effect and texture XML below a test's root folder, starts the particle,
 * explosion, scorch and sound layers on it and shuts them down again. The string builders feed one
 * another: particle and transform make the blocks that effectsXml joins, and up() writes the
 * result before the layers that load it start. up() reports no failure itself, so ready() has to
 * be asked afterwards. The static readers look into the global effect and slot tables and need no
 * Stage object. Each up() needs its down(), which ScopedStage ties to a scope.
 */
#pragma once
// The effects stage of the weapon-effect tests: effect definitions for every name the weapon
// effects place (one plain particle each; "waterhit" and "tracer" carry the particles the
// effects rebind), the explosion and scorch tables, and sound slots over the dummy audio driver
// with the listener at the origin. What the effects did is read back from the active groups
// and the slots.
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "fx/datafx.h"
#include "fx/fx.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr.h"
#include "fx/particlemgr.h"
#include "platform/plat_audio.h"
#include "render/ogl.h"
#include "render/ogl_local.h"
#include "sound/snds_session.h"
#include "sound/snds.h"
#include "sound/sndslot.h"
#include "ui/ui.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace weapfxstage {

inline const std::vector<std::string>& placedNames()
{
    static const std::vector<std::string> names = {
        "trooperhit",   "genericbullethit", "bigshellwaterhit", "shellwaterhit",    "watersplash",
        "biggunflash",  "tankgunflash",     "mortarflash",      "smalltankgunflash", "torpedotrail",
        "dirtbullethit", "manysparks",      "bulletpuff",       "bigboom",           "smokegrenade",
    };
    return names;
}

// All particles share this body apart from the name. The four sizes of 1 matter: a test reads the
// fourth one back to see that a rebind left the shared definition alone.
inline std::string particle(const char* name)
{
    return std::string("  <particleeffect name=\"") + name +
           "\">\n    <texture>white</texture>\n    <number>1</number>\n    <alphastart>1</alphastart>\n"
           "    <alphaend>0</alphaend>\n    <size>1</size>\n    <size>1</size>\n    <size>1</size>\n"
           "    <size>1</size>\n    <lifetime>1000</lifetime>\n    <speed>0</speed>\n  </particleeffect>\n";
}

// One emitter per listed particle, in the order given. Tests index the emitters, so the order in
// the list is part of the contract.
inline std::string transform(const std::string& name, const std::vector<std::string>& particles)
{
    std::string s = "  <transformeffect name=\"" + name + "\">\n";
    for (const std::string& p : particles)
        s += "    <emitter>\n      <particleeffect>" + p + "</particleeffect>\n    </emitter>\n";
    return s + "  </transformeffect>\n";
}

inline std::string effectsXml()
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FXEFFECTS>\n";
    for (const char* p : {"plain", "tracerparticle", "tracersmokeparticle", "waterhitwakeparticle"})
        s += particle(p);
    for (const std::string& n : placedNames())
        s += transform(n, {"plain"});
    // The wake is listed twice because the water test expects two emitters to be given a resized
    // copy of it.
    s += transform("waterhit", {"plain", "waterhitwakeparticle", "waterhitwakeparticle"});
    s += transform("tracer", {"tracerparticle", "tracersmokeparticle"});
    return s + "</FXEFFECTS>\n";
}

class Stage {
public:
    void up(const std::filesystem::path& root)
    {
        auto write = [&root](const char* rel, const std::string& text) {
            const auto p = root / rel;
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << text;
        };
        write("fx/xml/effects2.xml", effectsXml());
        write("fx/xml/fx_uv2.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FXUV>\n  <particle name=\"white\">"
                                   "<u1>0</u1><v1>0</v1><u2>0.5</u2><v2>0.5</v2></particle>\n</FXUV>\n");
        // The data folder has to be set before fxInitParticles, which loads the XML written just
        // above.
        fsSetLooseDataDir(root.string());
        materials_ = oglMaterialTableCreate();
        fxInitParticles();
        fxExplosionInit();
        fxScorchInit();
        // Remembered before it is overwritten, as the preference is global and down() puts it
        // back.
        soundWas_ = prefAppBsoundenable;
        prefAppBsoundenable = 1;
        platAudioSelectDriver("dummy", nullptr);
        sound_ = sndsInit();
        uiSetInGameStandIn(true);
        sndSlotInit();
        // With the listener at the origin, a sound's distance is simply the length of its
        // position.
        const Vec3f eye{0, 0, 0}, front{0, 0, 1}, upv{0, 1, 0};
        sndSlotSetViewForTest(&eye, &front, &upv);
    }
    void down()
    {
        // The slots go while the sound layer is still running; sndsKill follows only if sndsInit
        // succeeded.
        sndSlotFreeAll();
        sndSlotSetViewForTest(nullptr, nullptr, nullptr);
        uiSetInGameStandIn(false);
        if (sound_)
            sndsKill();
        prefAppBsoundenable = soundWas_;
        fxScorchKill();
        fxExplosionKill();
        KillFxSystem();
        if (materials_)
            oglMaterialTableDestroy();
        fsSetLooseDataDir("");
    }
    // The "tracer" block is the last one effectsXml writes, so finding it shows that the
    // definitions were read to the end.
    bool ready() const { return sound_ && fxGetDataFx() && fxGetDataFx()->findEffect("tracer"); }

    // Active groups of a definition.
    static std::vector<TransformEffect*> groups(const std::string& name)
    {
        std::vector<TransformEffect*> out;
        for (TransformEffect* g : fxActiveGroups())
            if (g->definitionName == name)
                out.push_back(g);
        return out;
    }
    static size_t groupCount() { return fxActiveGroups().size(); }
    // Slots in use with that file name.
    static std::vector<const SOUND_SLOT*> slots(const std::string& name)
    {
        std::vector<const SOUND_SLOT*> out;
        // Slot ids run from 1 to SND_SLOT_COUNT, which leaves 0 free to mean "no slot". Names are
        // compared character by character, so the kind of slash counts.
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse && name == s->name)
                out.push_back(s);
        return out;
    }
    static int slotsInUse()
    {
        int n = 0;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse)
                ++n;
        return n;
    }

private:
    bool materials_ = false;
    bool sound_ = false;
    decltype(prefAppBsoundenable) soundWas_{};
};

// The stage for the length of a scope.
class ScopedStage {
public:
    explicit ScopedStage(const std::filesystem::path& root) { stage_.up(root); }
    ~ScopedStage() { stage_.down(); }
    // A copy would run down() a second time on the same global layers.
    ScopedStage(const ScopedStage&) = delete;
    ScopedStage& operator=(const ScopedStage&) = delete;
    const Stage& operator*() const { return stage_; }

private:
    Stage stage_;
};

} // namespace weapfxstage
