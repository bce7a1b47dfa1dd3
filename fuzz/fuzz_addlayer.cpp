// Layer markup from a script through the map view's script element ("addlayer"): any bytes as
// the markup text of a fresh map view, whose new layers are then drawn once on a logging
// context. No outside file or entity is read, whatever the text names.
// fuzz-libs: vy7_client
#include "map/mapscript.h"
#include "map/mapview.h"

#include "trel/messageloop.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"
#include "ui/jsgame.h"
#include "ui/ui_local.h"

#include <cstdint>
#include <string>

namespace {

struct World {
    Trel::MessageLoop loop;
    trel_test::FakeContext* gc = new trel_test::FakeContext;
    Trel::Viewport viewport{gc, 0, 0, 800, 800};
    World()
    {
        loop.AddHandler(&viewport);
        mapRegisterScriptClass();
        uiState().game = jsGameCreate();
    }
};

World& world()
{
    static World* w = new World;
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    World& w = world();
    if (!uiState().game)
        return 0;
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 800, 800);
    w.viewport.AddChild(view);
    view->SetScale(4);
    view->SetPositionSuperCell(10, 230);
    auto* element = dynamic_cast<jsMapView*>(Trel::CreateScriptClass("mapview", view, nullptr));
    if (element) {
        JSContext* cx = Trel::js::Context();
        const std::string text(reinterpret_cast<const char*>(data), size);
        JS::RootedValueArray<1> args(cx);
        args[0].set(Trel::js::ToJSStringA(text.c_str()));
        JS::RootedValue result(cx);
        element->CallFunctionName("addlayer", args, &result);
        view->Draw();
    }
    w.viewport.RemoveChild(view);
    delete view;
    w.gc->calls.clear();
    w.gc->texts.clear();
    Trel::js::CollectGarbage();
    return 0;
}
