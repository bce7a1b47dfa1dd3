// World marker drawing: anchors and scales, text limits, the ring, icon rows and voice icons,
// and the ring's pixels read back.
// test-libs: vy7_client
#include "ogl_fixture.h"

#include "render/wm.h"
#include "render/wm_local.h"

#include "app/cam.h"
#include "app/pi.h"
#include "world/ob.h"
#include "app/gmlp.h"
#include "core/fs.h"
#include "core/pname.h"
#include "hud/pers.h"
#include "hud/reticle.h"
#include "render/frustum.h"
#include "render/scn.h"
#include "script/scenario.h"
#include "ivc/src/client/ivc_client.h"
#include "net/vy7client.h"
#include "trel/font.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Font pages of our own: line height 28 at size 26, 'A' advancing 12.
bool fontFile(const char* path, std::string* out)
{
    // The size comes from the path, so a font of whatever size is asked for exists: size 26 gives
    // line height 28. Other paths are reported as not found.
    int size = 0;
    if (std::sscanf(path, "Fonts/western%d.fnt", &size) != 1)
        return false;
    char head[200];
    std::snprintf(head, sizeof head,
                  "info face=\"t\" size=%d\ncommon lineHeight=%d base=%d scaleW=16 scaleH=16 pages=1\n"
                  "page id=0 file=\"t.dds\"\nchars count=1\n",
                  size, size + 2, size);
    *out = std::string(head) +
           "char id=65 x=0 y=0 width=10 height=20 xoffset=1 yoffset=6 xadvance=12 page=0\n";
    return true;
}
// Index 0 is given for each page, and the info function reports a 16 x 16 image with GL name 0. No
// font image is loaded; the text tests check counts and positions, not glyph pixels.
int fontTexture(const char*, uint32_t, uint32_t) { return 0; }
bool fontTextureInfo(int, uint32_t* glName, int* w, int* h)
{
    *glName = 0;
    *w = *h = 16;
    return true;
}

struct IconDraw {
    int entry;
    Vec3f corners[4];
};
// The draw hook is a plain function with no object to write to, so the record is global. SetUp and
// the tests clear it before they count.
std::vector<IconDraw> g_icons;
void recordIcon(const PersIconSet*, int entry, const Vec3f c[4], uint32_t)
{
    g_icons.push_back({entry, {c[0], c[1], c[2], c[3]}});
}

class Voice : public ivc::client::Client {
public:
    std::vector<ivc::api::User> getTalkers(std::string t) override
    {
        // Counts each channel asked about, including names it does not know, so one refresh over
        // four channel types adds 4.
        ++calls;
        if (t == "squad")
            return squad;
        if (t == "3dchan")
            return proximity;
        return {};
    }
    int calls = 0;
    std::vector<ivc::api::User> squad, proximity;
};

// The eye at the render origin looking along render +z (world down); camera right is x, up y.
class WmDrawTest : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        // The host must be in place before fontInit, which gets its font files and textures
        // through it.
        fontSetHost(FontHost{fontTexture, fontTextureInfo, fontFile, nullptr, false});
        ASSERT_EQ(Trel::fontInit(), 1);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/src/render/tests/data/wm");
        // The eye and the angles are zeroed before camUpdateView, which builds the view from them.
        persFreeEye().eyeOffset = {0, 0, 0};
        persFreeEye().viewAngles = {0, 0, 0};
        camUpdateView();
        oglSetPerspective(90.0f, 0.1f, 10000.0f);
        // Each type's index equals its category, so below() can use the category as an index.
        for (int c = 0; c <= 5; ++c)
            types_[c].Type = c;
        player_.type = &types_[VEH_TYPE_GROUND];
        player_.side = 1;
        persSetPlayerVehicleStandIn(&player_);
        wmInit();
        g_icons.clear();
        persReticleSetDrawHook(recordIcon);
        // A fixed time well above 0; the blink deadlines and the voice refresh below count from
        // 100000.
        gmlpFrameTime = 100000;
    }
    void TearDown() override
    {
        persReticleSetDrawHook(nullptr);
        GameClient::destroyInstance();
        // Markers go before the fonts, the reverse of the order in SetUp.
        wmKill();
        persSetPlayerVehicleStandIn(nullptr);
        Trel::fontKill();
        fsSetLooseDataDir("");
        OglTest::TearDown();
    }
    Vehicle below(int category, double distance, int side = 1)
    {
        Vehicle v;
        v.type = &types_[category];
        v.side = side;
        // World down is render +z here, so a vehicle 30 units below the eye appears at z = 30. Its
        // type pointer refers to the fixture's table.
        v.position[2] = -distance;
        return v;
    }
    VehicleType types_[6];
    Vehicle player_;
};

} // namespace

TEST_F(WmDrawTest, AnchorsComeTowardsTheEyeAndScaleWithDistance)
{
    struct Row {
        double distance;
        float scale;
        float anchorZ;
    };
    // The anchor moves one unit towards the eye: 30 becomes 29 and 5 becomes 4. At distance 0
    // there is no direction to move in, so it stays at 0 with scale 1.
    for (const Row& r : {Row{30, 0.96667f, 29}, Row{5, 0.25f, 4}, Row{0, 1.0f, 0}}) {
        const Vehicle v = below(VEH_TYPE_GROUND, r.distance);
        Vec3f a;
        float s;
        wmMarkerAnchor(&v, &a, &s);
        EXPECT_NEAR(s, r.scale, 1e-5) << r.distance;
        EXPECT_NEAR(a.z, r.anchorZ, 1e-5) << r.distance;
    }
    // A model moves the anchor by its radius, cut down near the eye.
    Vehicle tank = below(VEH_TYPE_GROUND, 20);
    OBJECT root{};
    // A non-null root is enough to mark the vehicle as having a model; the radius and height are
    // given by hand.
    tank.modelRoot = &root;
    tank.modelRadius = 5;
    tank.modelHeight = 3;
    Vec3f a;
    float s;
    wmMarkerAnchor(&tank, &a, &s); // m = 35 > 20: r = 5 * 20 / 35
    // 5 * 20 / 35 is 2.857, so the anchor lies at 17.143 and not at the 15 that the full radius
    // would give.
    EXPECT_NEAR(a.z, 20 - 5 * 20 / 35.0f, 1e-4);
}

TEST_F(WmDrawTest, TextOf127CharactersIsDrawnAnd128IsNot)
{
    const std::u16string t127(127, u'A'), t128(128, u'A');
    const Vec3f a{0, 0, 30};
    // The result counts vertices, six per character: 127 * 6 = 762. One character more is not cut
    // to the limit; the whole text is dropped and 0 returned.
    EXPECT_EQ(wmDrawText(a, 1.0f, 0.0f, t127.c_str(), 0xFFFFFFFF), 762);
    EXPECT_EQ(wmDrawText(a, 1.0f, 0.0f, t128.c_str(), 0xFFFFFFFF), 0);
    EXPECT_EQ(wmDrawText(a, 1.0f, 0.0f, u"", 0xFFFFFFFF), 0);
}

TEST_F(WmDrawTest, RingQuartersFillClockwiseFromTheBottom)
{
    const Vec3f origin{0, 0, 0};
    // Three vertices per quarter begun. A fill of exactly 0.25 already begins the second quarter,
    // hence 6, and an empty ring still gives one quarter, 3. At 0.6 two quarters are full and the
    // third is partly filled, so 9.
    EXPECT_EQ(wmDrawRing(origin, 1.0f, 1.0f, 0xFF0000FF), 12);
    EXPECT_EQ(wmDrawRing(origin, 1.0f, 0.25f, 0xFF0000FF), 6);
    EXPECT_EQ(wmDrawRing(origin, 1.0f, 0.0f, 0xFF0000FF), 3);
    ASSERT_EQ(wmDrawRing(origin, 1.0f, 0.6f, 0xFF0000FF), 9);
    const FontTextVertex* v = wmRingVertices();
    // The fraction along the outer edge where the fill stops. 0.6 leaves 0.1 for the third
    // quarter, which is 36 degrees. By the law of sines that is sin 36 / sin 99, divided by the
    // edge length of root 2, giving 0.4208.
    const float t = std::sin(0.1f * 4 * 1.5707964f) / std::sin(2.3561945f - 0.1f * 4 * 1.5707964f) / 1.4142f;
    EXPECT_NEAR(t, 0.4208f, 1e-4);
    // Quarter 3 runs from (0, 1.7) uv (1, 1) towards (1.7, 0) uv (0, 1).
    EXPECT_NEAR(v[8].x, t * 1.7f, 1e-5);
    // Vertices 6 to 8 form the third quarter: 6 is the centre and 8 the moving end, here about
    // (0.715, 0.985).
    EXPECT_NEAR(v[8].y, 1.7f - t * 1.7f, 1e-5);
    EXPECT_NEAR(v[8].u, 1.0f - t, 1e-5);
    EXPECT_FLOAT_EQ(v[6].u, 0.5f);
    EXPECT_EQ(v[7].diffuse, 0xFF0000FFu);
    EXPECT_EQ(v[7].specular, 0xFF000000u);
}

TEST_F(WmDrawTest, IconRowsShowRankAndRoleOrTheBlinkOrTheDestroyedMark)
{
    struct Row {
        const char* name;
        uint8_t relations;
        uint8_t bits;
        // A time on the frame clock, not a duration. With 1400 ms left the blink mark takes both
        // places; with 1700 ms left the usual icons show.
        int32_t blinkUntil;
        uint32_t status;
        std::vector<int> entries;
    };
    const Row rows[] = {
        {"rank only", 0, 0, 0, 0, {4}},
        {"own leader before HC", VEH_IS_MY_MISS_LEADER, VEH_IS_HC, 0, 0, {4, 38}},
        {"HC", 0, VEH_IS_HC, 0, 0, {4, 35}},
        {"trainer before builder", VEH_IS_TRNR | VEH_IS_BLDR, 0, 0, 0, {4, 37}},
        {"builder", VEH_IS_BLDR, 0, 0, 0, {4, 36}},
        {"blinking", VEH_IS_BLDR, 0, 100000 + 1400, 0, {39, 39}},
        {"blinking, off phase", VEH_IS_BLDR, 0, 100000 + 1700, 0, {4, 36}},
        {"destroyed friend", VEH_IS_BLDR, 0, 100000 + 1400, VEH_STATUS_DESTROYED, {27, 27}},
    };
    for (const Row& r : rows) {
        g_icons.clear();
        Vehicle v = below(VEH_TYPE_GROUND, 50);
        v.relations = r.relations;
        v.markerFlags = r.bits;
        v.blinkUntil = r.blinkUntil;
        v.status = r.status;
        // Rank 5 is drawn as entry 4, on the left. The right-hand icon shows one role at most, and
        // a destroyed vehicle's mark wins over the blink and both icons.
        wmDrawTagIcons({0, 0, 50}, 1.0f, 2.0f, 5, u"AA", 0xFFFFFFFF, &v);
        std::vector<int> entries;
        for (const IconDraw& d : g_icons)
            entries.push_back(d.entry);
        EXPECT_EQ(entries, r.entries) << r.name;
    }
    // Left icon ends where the callsign starts: x from -W/2 - F to -W/2, in scale/F units.
    g_icons.clear();
    Vehicle v = below(VEH_TYPE_GROUND, 50);
    wmDrawTagIcons({0, 0, 50}, 1.0f, 0.0f, 1, u"AA", 0xFFFFFFFF, &v);
    ASSERT_EQ(g_icons.size(), 1u);
    // The font's line height, 28, and two characters of 12. The icon thus runs from -40 / 28 =
    // -1.4286 to -12 / 28 = -0.4286 and is one unit wide.
    const float f = 28.0f, w = 24.0f;
    EXPECT_NEAR(g_icons[0].corners[0].x, (-w / 2 - f) / f, 1e-5);
    EXPECT_NEAR(g_icons[0].corners[2].x, (-w / 2) / f, 1e-5);
    EXPECT_NEAR(g_icons[0].corners[0].y, -0.5f, 1e-5);
}

TEST_F(WmDrawTest, VoiceIconsFollowChannelAndDistanceAndTalkersAreFetchedOncePerSecond)
{
    auto voice = std::make_shared<Voice>();
    voice->squad = {{7, "sarge"}};
    // "ghost" is reported as talking but has player id 0, and must never get an icon.
    voice->proximity = {{9, "near"}, {0, "ghost"}};
    GameClient::instance()->_classdata.voiceclient = voice;
    struct Row {
        const char* name;
        const char* who;
        uint8_t bits;
        int icon;
    };
    const Row rows[] = {
        {"squad at 80", "sarge", WM_SHOW_TAG | WM_NEAR_100 | WM_NEAR_500, 43},
        {"squad without near 500", "sarge", WM_SHOW_TAG | WM_NEAR_100, -1},
        {"proximity at 15", "near", WM_SHOW_TAG | WM_NEAR_100 | WM_NEAR_500 | WM_NEAR_20, 44},
        {"player id 0", "ghost", WM_NEAR_100 | WM_NEAR_20, -1},
        {"nobody", "quiet", WM_NEAR_100 | WM_NEAR_500 | WM_NEAR_20, -1},
    };
    wmDrawTagIconsVoice({0, 0, 50}, 1, 0, 3, u"A", 0xFFFFFFFF, &player_); // first call stamps the time
    EXPECT_EQ(voice->calls, 0);
    // Just over a second after the stamp, so the first row triggers the fetch.
    gmlpFrameTime += 1001;
    for (const Row& r : rows) {
        Vehicle v = below(VEH_TYPE_GROUND, 80);
        v.chatHandle = pnameEncode(r.who);
        v.markerFlags = r.bits;
        EXPECT_EQ(wmDrawTagIconsVoice({0, 0, 50}, 1, 0, 3, u"A", 0xFFFFFFFF, &v), r.icon) << r.name;
        // Five rows move the clock by 50 ms in all, which stays within the same second, so they
        // share one fetch.
        gmlpFrameTime += 10;
    }
    EXPECT_EQ(voice->calls, 4) << "four channel types, once";
    // Now 1050 ms since the fetch, which makes a second one due: another four channel queries.
    gmlpFrameTime += 1000;
    Vehicle v = below(VEH_TYPE_GROUND, 80);
    wmDrawTagIconsVoice({0, 0, 50}, 1, 0, 3, u"A", 0xFFFFFFFF, &v);
    EXPECT_EQ(voice->calls, 8);
    // A talker who has stopped is gone at the next fetch.
    voice->squad.clear();
    gmlpFrameTime += 1001;
    Vehicle quiet = below(VEH_TYPE_GROUND, 80);
    quiet.chatHandle = pnameEncode("sarge");
    quiet.markerFlags = WM_SHOW_TAG | WM_NEAR_100 | WM_NEAR_500;
    EXPECT_EQ(wmDrawTagIconsVoice({0, 0, 50}, 1, 0, 3, u"A", 0xFFFFFFFF, &quiet), -1) << "no longer talking";
    EXPECT_EQ(voice->calls, 12);

    // At 150 units the icon row, and the voice icon with it, is not drawn.
    Vehicle far = below(VEH_TYPE_GROUND, 150);
    far.chatHandle = pnameEncode("sarge");
    far.viewFade = 1.0f;
    far.markerAlpha = 1.0f;
    // Unlike the vehicles above, this one has no markerFlags set by hand. The update runs before
    // the draw, and its result of 0 must hold for the check to mean anything.
    ASSERT_EQ(wmUpdateVehicleMarker(&far), 0);
    g_icons.clear();
    wmDrawVehicleMarker(&far);
    EXPECT_TRUE(g_icons.empty());
}

TEST_F(WmDrawTest, TheRingIsDrawnInTheMarkerColourAroundTheAnchor)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    piSetProjection(90.0f, 0.1f, 1000.0f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    piSetWorldMatrix(identity);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CULLMODE, 1);
    // With no texture bound, the vertex colour alone decides the pixel.
    piSetTexture(-1, 0);
    EXPECT_EQ(wmDrawRing({0, 0, 10}, 2.0f, 1.0f, 0xFF00FF00), 12);
    // The ring's triangles meet at the anchor, so without a texture the centre of the screen is
    // covered too.
    const uint32_t centre = pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(rgb(centre), 0x00FF00u) << std::hex << centre;
    EXPECT_EQ(rgb(pixel(1, 1)), 0u) << "outside the ring";
}

// A scenario with flag 0x40 tags every enemy with one word on the legacy path: no callsign, so
// no icon row after it. Friends, scenarios without the flag and the core path keep the callsign.
TEST_F(WmDrawTest, ScenarioFlagTagsEnemiesWithOneWordOnTheLegacyPath)
{
    Vehicle enemy = below(VEH_TYPE_GROUND, 50, 2);
    Vehicle friendly = below(VEH_TYPE_GROUND, 50, 1);
    for (Vehicle* v : {&enemy, &friendly}) {
        // wmUpdateVehicleMarker is not called in this test, so the flags and the alpha are set by
        // hand.
        v->markerFlags = WM_SHOW_TAG | WM_NEAR_100;
        v->markerAlpha = 1.0f;
        v->rank = 5;
        v->chatHandle = pnameEncode("AA");
    }
    frustumUpdate(1);
    // Clears the record, draws one marker and returns how many icons it produced, for either draw
    // function.
    auto icons = [](void (*draw)(Vehicle*), Vehicle* v) {
        g_icons.clear();
        draw(v);
        return g_icons.size();
    };
    EXPECT_GT(icons(wmDrawVehicleMarker, &enemy), 0u);
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    scenario->SetActive(true);
    scenario->SetFlags(0x40);
    EXPECT_EQ(icons(wmDrawVehicleMarker, &enemy), 0u);
    EXPECT_GT(icons(wmDrawVehicleMarker, &friendly), 0u);
    EXPECT_GT(icons(wmDrawVehicleMarkerCore, &enemy), 0u);
    // The scenario is still active here, so the flag alone must bring the callsign and its icons
    // back.
    scenario->SetFlags(0);
    EXPECT_GT(icons(wmDrawVehicleMarker, &enemy), 0u);
    // The manager is a singleton that outlives the test, so it is switched off again.
    scenario->SetActive(false);
}

TEST_F(WmDrawTest, LegacyWorldPassDrawsTheMarkers)
{
    Vehicle v = below(VEH_TYPE_GROUND, 50, 2);
    v.markerFlags = WM_SHOW_TAG | WM_NEAR_100;
    v.markerAlpha = 1.0f;
    v.rank = 5;
    v.chatHandle = pnameEncode("AA");
    // The list consists of this one local vehicle, and the pointer is withdrawn below before the
    // vehicle goes out of scope.
    vehSetVehicleListStandIn(&v);
    frustumUpdate(1);
    g_icons.clear();
    // Goes through the whole world pass and not through a marker function, so icons appear only if
    // that pass draws the markers itself.
    scnRenderWorld();
    vehSetVehicleListStandIn(nullptr);
    EXPECT_FALSE(g_icons.empty());
}
