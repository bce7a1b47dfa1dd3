// Map view markup: any bytes as an interface page whose "mapview" elements (attributes and
// "layer" and "object" children) build map views; each view then draws frames, takes presses,
// drags, wheel steps and keys, and flies.
// fuzz-libs: vy7_client trel_ui
#include "app/gmlp.h"
#include "map/map.h"
#include "map/mapview.h"
#include "trel/builder.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"

#include <libxml/parser.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {
// Discards libxml2's error reports, which malformed input would otherwise print on run after run.
void quiet(void*, const char*, ...) {}
const char kDtd[] = "<!ENTITY greet \"hello\">";

// Depth-first walk that hands each map view to f before descending into its children; v must not
// be null.
void eachMap(Trel::View* v, const std::function<void(SuperCellMapView*)>& f)
{
    if (auto* m = dynamic_cast<SuperCellMapView*>(v))
        f(m);
    for (int i = 0; i < v->CountChildren(); ++i)
        eachMap(v->ChildAt(i), f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        xmlSetGenericErrorFunc(nullptr, quiet);
        // The size leaves out the string's terminating NUL, which is not part of the DTD text.
        Trel::RegisterMemoryFile("loc://ui.dtd", kDtd, int64_t(sizeof kDtd - 1));
        mapRegisterElements();
        return true;
    }();
    (void)once;
    const std::string page(reinterpret_cast<const char*>(data), size);
    Trel::RegisterMemoryFile("page.uixml", page.data(), int64_t(page.size()));
    {
        // The inner block destroys the viewport before the page is unregistered and its bytes go
        // away.
        Trel::Viewport vp(new trel_test::FakeContext, 0, 0, 1024, 768);
        Trel::SetScreenSize(1024, 768, 3);
        if (Trel::View* top = Trel::ViewBuilder::LoadFile("page.uixml", &Trel::MemoryFiles, &vp))
            top->Show();
        // Restarting the clock for each input keeps a replay independent of earlier runs.
        gmlpFrameTime = 1000;
        eachMap(&vp, [](SuperCellMapView* m) {
            m->Draw();
            m->MouseDown(10, 10, 0);
            m->MouseDragged(10, 10, 0, true);
            m->MouseDragged(200, -50, 0, false);
            m->MouseWheel(0, 0, -1);
            m->KeyDown(270, 0);
            m->KeyDown(273, 0);
            m->SetPanPositionXY(m->CentreX() + 90000, m->CentreY() - 30000, 0);
            // Forty steps of 97 take the clock from 1000 to 4880 for the first map; a second map
            // carries on from there. Key 270 stays down throughout.
            for (int i = 0; i < 40; ++i) {
                gmlpFrameTime += 97;
                m->Draw();
            }
            m->KeyUp(270, 0);
            m->MouseMoved(5, 5, 0);
        });
    }
    Trel::UnregisterMemoryFile("page.uixml");
    return 0;
}
