// Markup builder: any bytes as an interface page (and, after a NUL byte, as style text for its
// top view) build a tree or nothing; the tree then takes a click, a drag and a few keys.
// The page may include itself and itself only through "loc://" names.
// fuzz-libs: trel_ui
#include "trel/builder.h"
#include "trel/viewport.h"

#include <libxml/parser.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace Trel;

namespace {
void quiet(void*, const char*, ...) {}

ImageRef* images(ImageRef* out, const char* name, int)
{
    out->texture = name && *name ? int(strlen(name) % 7) : -1;
    return out;
}

const char kDtd[] = "<!ENTITY greet \"hello\"><!ENTITY more \"&greet;&greet;\">";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        xmlSetGenericErrorFunc(nullptr, quiet);
        RegisterMemoryFile("loc://ui.dtd", kDtd, int64_t(sizeof kDtd - 1));
        SetImageLookup(images);
        return true;
    }();
    (void)once;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t nul = bytes.find('\0');
    const std::string page = bytes.substr(0, nul);
    const std::string style = nul == std::string::npos ? std::string() : bytes.substr(nul + 1);
    RegisterMemoryFile("page.uixml", page.data(), int64_t(page.size()));

    MessageLoop loop;
    {
        Viewport vp(nullptr, 0, 0, 1024, 768);
        loop.AddHandler(&vp);
        CSSViewDrawerFactory factory(&vp, images);
        SetDrawerFactory(&factory);
        SetScreenSize(1024, 768, 3);
        View* top = ViewBuilder::LoadFile("page.uixml", &MemoryFiles, &vp);
        if (top) {
            ApplyStyle(top, style.c_str());
            top->Show();
        }
        vp.InputMouseMoved(512, 384);
        vp.InputMouseDown(512, 384, 1);
        loop.DispatchMessages(10);
        vp.InputMouseDragged(520, 380, 1);
        vp.InputMouseUp(520, 380, 1);
        vp.InputKeyDown('a', 'a');
        vp.InputKeyDown(13, 13);
        vp.InputMouseWheel(512, 384, -1);
        loop.DispatchMessages(300);
        SetDrawerFactory(nullptr);
    }
    UnregisterMemoryFile("page.uixml");
    return 0;
}
