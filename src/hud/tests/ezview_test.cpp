// A reticle's indicator placed by the simplified controls: held at the client-area centre, or
// given the aim point that its target view projects, the same as the view's own update does.
#include "../../render/tests/ogl_fixture.h"

#include "app/ddp.h"
#include "hud/ezview.h"
#include "ui/uihud.h"

#include <utility>

namespace {

class ReticleIndicator : public OglTest {
protected:
    // A target view with a 10 x 10 first child at the lower left corner.
    static Trel::View* child(Trel::View& parent)
    {
        parent.SetFrameDirect(0, 0, 640, 480);
        auto* c = new Trel::View;
        c->SetFrameDirect(0, 0, 10, 10);
        parent.AddChild(c);
        return c;
    }
};

TEST_F(ReticleIndicator, AtTheCentreTheChildSitsOnTheClientAreaCentre)
{
    const int width = ddpWidth, height = ddpHeight;
    ddpWidth = 800, ddpHeight = 600;
    const double aim[3] = {120.0, -40.0, 30.0};
    // Held at the centre, with or without an aim point; no aim point at all also means the centre.
    for (const auto& [atCentre, point] : {std::pair{true, (const double*)nullptr}, std::pair{true, aim},
                                          std::pair{false, (const double*)nullptr}}) {
        TargetView view;
        Trel::View* c = child(view);
        view.depth = 2; // a stale projection behind the camera is forgotten
        ezPlaceTargetView(&view, atCentre, point);
        EXPECT_FLOAT_EQ(c->X(), 395) << atCentre;
        EXPECT_FLOAT_EQ(c->Y(), 295) << atCentre;
        EXPECT_EQ(view.depth, 0);
        EXPECT_EQ(view.side, 0) << "on the screen, not at an edge";
    }
    ddpWidth = width, ddpHeight = height;
}

TEST_F(ReticleIndicator, AnAimPointIsProjectedAsTheViewsOwnUpdateDoes)
{
    TargetView placed, reference;
    Trel::View* c = child(placed);
    Trel::View* r = child(reference);
    const double aim[3] = {120.0, -40.0, 30.0};
    ezPlaceTargetView(&placed, false, aim);
    EXPECT_EQ(placed.tx, 120.0);
    EXPECT_EQ(placed.ty, -40.0);
    EXPECT_EQ(placed.tz, 30.0);
    reference.tx = aim[0], reference.ty = aim[1], reference.tz = aim[2];
    reference.Update(true);
    EXPECT_EQ(placed.px, reference.px);
    EXPECT_EQ(placed.py, reference.py);
    EXPECT_EQ(placed.depth, reference.depth);
    EXPECT_EQ(c->X(), r->X());
    EXPECT_EQ(c->Y(), r->Y());
    EXPECT_NE(c->X(), 0.0f) << "the child was moved";
}

TEST_F(ReticleIndicator, AnotherKindOfViewIsLeftAlone)
{
    Trel::View plain;
    Trel::View* c = child(plain);
    const double aim[3] = {1, 2, 3};
    ezPlaceTargetView(&plain, false, aim);
    ezPlaceTargetView(&plain, true, nullptr);
    ezPlaceTargetView(nullptr, true, nullptr);
    EXPECT_EQ(c->X(), 0.0f);
    EXPECT_EQ(c->Y(), 0.0f);
}

} // namespace
