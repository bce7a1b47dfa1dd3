// Touch popups: the texts reach the interface script as values of game event 3.
#include "../../../tests/fakes/player_vehicle.h"

#include "hud/perspopup.h"

#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/viewport.h"
#include "ui/jsgame.h"
#include "ui/ui.h"
#include "ui/ui_local.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Writes down each call as type:value pairs. Showing a text gives "number:3,string:Depot ahead";
// hiding it gives a bare "number:3", as no text is passed.
const char* kGameJs = R"(
var events = [];
function ongameevent() {
  var parts = [];
  for (var i = 0; i < arguments.length; i++)
    parts.push(typeof arguments[i] + ":" + arguments[i]);
  events.push(parts.join(","));
}
)";

class Popups : public ::testing::Test {
protected:
    void SetUp() override
    {
        Trel::DOM::InstallViewScriptLoader();
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        ASSERT_TRUE(game->Evaluate(kGameJs, "ui/game.js"));
        vp = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1024, 768);
        uiSetViewportForTest(vp.get());
        sign = obNewWorldObject();
        post = obNewWorldObject();
    }
    void TearDown() override
    {
        // The popups are dropped first, while the objects, the viewport and the script game they
        // work with still exist.
        persPopupKill();
        // A test that deletes an object itself sets its pointer to null, which keeps it from being
        // deleted twice here.
        if (sign)
            obDeleteObject(sign);
        if (post)
            obDeleteObject(post);
        uiSetViewportForTest(nullptr);
        vp.reset();
        uiState().game = nullptr;
    }
    // Reading also empties the list, so a call returns just what came since the last one. A script
    // failure gives "<error>", which matches no expected text.
    std::string events()
    {
        JS::RootedValue v(game->Context());
        if (!game->Evaluate("var e = events.join(' | '); events = []; e", nullptr, &v))
            return "<error>";
        return Trel::ToUtf8(Trel::js::ToWideString(v));
    }
    void moveTo(double x) { tank.own()->state.position[0] = x; }
    FakePlayerVehicle tank{VEH_TYPE_GROUND};
    Trel::js::Object* game = nullptr;
    std::unique_ptr<Trel::Viewport> vp;
    OBJECT* sign = nullptr;
    OBJECT* post = nullptr;
};

TEST_F(Popups, OneObjectShowsOnceAndHidesWhenLeft)
{
    EXPECT_EQ(persPopupText("board popup=Depot ahead"), std::string("Depot ahead"));
    EXPECT_EQ(persPopupText("board"), nullptr);
    EXPECT_FALSE(persPopupRegister(nullptr, sign));
    EXPECT_FALSE(persPopupRegister("x", nullptr));
    ASSERT_TRUE(persPopupRegister("Depot ahead", sign));
    persPopupUpdate();
    // Touching again succeeds but sends nothing new, as the text is already up.
    EXPECT_TRUE(persPopupRegister("Depot ahead", sign));
    persPopupUpdate();
    EXPECT_EQ(events(), "number:3,string:Depot ahead") << "touched twice, shown once";
    moveTo(1.0);
    persPopupUpdate();
    EXPECT_EQ(events(), "");
    EXPECT_EQ(persPopupCount(), 1) << "1 m away it stays";
    moveTo(1.5);
    // The limit lies between 1.0 and 1.5 m. Beyond it one hide event goes out and the entry is
    // dropped, so a later touch counts as new.
    persPopupUpdate();
    EXPECT_EQ(events(), "number:3");
    EXPECT_EQ(persPopupCount(), 0) << "forgotten";
    // A new touch shows it again.
    persPopupRegister("Depot ahead", sign);
    persPopupUpdate();
    EXPECT_EQ(events(), "number:3,string:Depot ahead");
}

TEST_F(Popups, TwoObjectsAndAVanishingOne)
{
    persPopupRegister("it's a sign", sign);
    // Pasted into script source, this text would end the string and run as code. Arriving
    // unchanged in the log shows that it was passed as a value.
    persPopupRegister("'); quit(); ('", post);
    persPopupUpdate();
    const std::string shown = events();
    // Searched for one by one, so the test does not depend on which of the two is shown first.
    EXPECT_NE(shown.find("number:3,string:it's a sign"), std::string::npos) << shown;
    EXPECT_NE(shown.find("number:3,string:'); quit(); ('"), std::string::npos) << shown;
    moveTo(3);
    persPopupUpdate();
    EXPECT_EQ(events(), "number:3 | number:3");
    EXPECT_EQ(persPopupCount(), 0);
    // An object that goes away hides its text where the vehicle stands.
    persPopupRegister("gone", sign);
    persPopupUpdate();
    events();
    obDeleteObject(sign);
    // The vehicle has not moved since the touch, so the hide below comes from the deletion alone.
    sign = nullptr;
    persPopupUpdate();
    EXPECT_EQ(events(), "number:3");
}

} // namespace
