// The HUD's three text panels (readout of an aircraft, game information, voice panel with 20
// talkers) drawn as one frame, against the same strings drawn straight through the graphics
// context's text calls, in one run. Both sides draw on a context that only measures, so the
// difference is the panels' own work: formatting, labels and the fit. Goal: within 1.5x.
// bench-libs: vy7_client
#include "../src/hud/tests/hudpanel_fixture.h"
#include "../src/hud/tests/recording_voice.h"
#include "../tests/fakes/player_vehicle.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "hud/gameinfo.h"
#include "hud/readout.h"
#include "hud/voicecomms.h"
#include "net/vy7client.h"
#include "sn/ivcSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fixed metrics, nothing drawn.
class MeasuringContext : public hud_test::RecordingContext {
public:
    void DrawTextW(int, const char16_t* text) override
    {
        drawn += text && *text ? 1 : 0;
        if (capture)
            captured.emplace_back(text ? text : u"");
    }
    // Narrow text is counted as it stands: the recording base widens it into a new string first,
    // a cost of the test context that the straight side (given the widened strings) never pays.
    void DrawTextA(int font, const char* text) override
    {
        if (capture) {
            hud_test::RecordingContext::DrawTextA(font, text);
            return;
        }
        drawn += text && *text ? 1 : 0;
    }
    void DrawQuad(const Trel::Point*, const float (*)[2]) override {}
    void DrawImage(const Trel::ImageRef&, float, float, float, float) override {}
    long drawn = 0;
    bool capture = false;
    std::vector<std::u16string> captured;
};

struct Scene {
    Scene() : gc(*new MeasuringContext), root(std::make_unique<Trel::Viewport>(&gc, 0, 0, 1024, 768))
    {
        own = plane.own();
        for (int i = 0; i < 4; ++i)
            own->worldToBody[i][i] = 1;
        own->worldState.velocity[0] = 80;
        own->state.velocity[1] = 80;
        readout = add<ReadoutView>(8, 120);
        info = add<GameInfoView>(800, 680);
        voiceView = add<VoiceCommsView>(800, 40);
        GameClient::instance()->_classdata.voiceclient = voice;
        for (int i = 0; i < 20; ++i)
            voice->talkers[i % 2 ? "squad" : ""].push_back({uint32_t(i), "Talker" + std::to_string(i)});
        currentChannelType = "squad";
        rnmainOnline = 1;
        for (int i = 0; i < 75; ++i) {
            gmlpFrameTime += 100;
            persHUDPushUpdateInterval();
        }
    }
    ~Scene()
    {
        GameClient::instance()->_classdata.voiceclient.reset();
        rnmainOnline = 0;
    }
    template <class P>
    P* add(float x, float y)
    {
        auto* p = new P;
        root->AddChild(p);
        p->SetFrameDirect(x, y, 200, 40);
        p->Show();
        return p;
    }
    void frame()
    {
        readout->Draw();
        info->Draw();
        voiceView->Draw();
    }
    hud_test::PrefSandbox prefs;
    FakePlayerVehicle plane{VEH_TYPE_AIR};
    OwnVehicleState* own = nullptr;
    MeasuringContext& gc;
    std::unique_ptr<Trel::Viewport> root;
    std::shared_ptr<hud_test::RecordingVoice> voice = std::make_shared<hud_test::RecordingVoice>();
    ReadoutView* readout = nullptr;
    GameInfoView* info = nullptr;
    VoiceCommsView* voiceView = nullptr;
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_HudPanels(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        gmlpFrameTime += 16;
        s.frame();
    }
    benchmark::DoNotOptimize(s.gc.drawn);
}

void BM_SameStringsDrawnStraight(benchmark::State& state)
{
    Scene& s = scene();
    // One frame's strings, as the panels gave them to the context.
    s.gc.captured.clear();
    s.gc.capture = true;
    s.frame();
    s.gc.capture = false;
    const std::vector<std::u16string> strings = s.gc.captured;
    Trel::GraphicsContext& gc = s.gc;
    for (auto _ : state) {
        for (const std::u16string& text : strings) {
            gc.DrawTextW(0, text.c_str());
            gc.Translate(gc.TextWidthW(0, text.c_str()), 0);
        }
    }
    state.counters["strings"] = double(strings.size());
}

} // namespace

BENCHMARK(BM_HudPanels);
BENCHMARK(BM_SameStringsDrawnStraight);
BENCHMARK_MAIN();
