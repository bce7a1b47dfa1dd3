// Markup builder: a page of 1,000 elements built into views, against libxml2 parsing the same
// bytes from memory, in one run. The goal is at most 4x the parse alone.
// bench-libs: trel_ui
#include "trel/builder.h"
#include "trel/viewport.h"

#include <libxml/parser.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A root and 9 lists of 11 rows, each row holding a caption, a button, a check box, a text
// field, a slider, a view, an image, a progress bar and a text view: 1 + 9 + 99 x 10 = 1,000
// elements.
const std::string& page()
{
    static const std::string text = [] {
        std::string p = "<?xml version=\"1.0\"?>\n<view id=\"root\" width=\"1024\" height=\"768\">\n";
        for (int panel = 0; panel < 9; ++panel) {
            p += " <list id=\"list" + std::to_string(panel) + "\" x=\"" + std::to_string(panel * 100) +
                 "\" y=\"0\" width=\"100\" height=\"768\" followtop=\"true\">\n";
            for (int row = 0; row < 11; ++row) {
                p += "  <row width=\"100\" height=\"60\" onclick=\"pick(" + std::to_string(row) + ")\">";
                p += "<caption label=\"Row\" x=\"2\" y=\"60\"/>";
                p += "<button label=\"Go\" x=\"2\" y=\"40\" width=\"40\" height=\"18\" tip=\"go\"/>";
                p += "<checkbox label=\"On\" x=\"50\" y=\"40\" width=\"40\" height=\"18\" checked=\"true\"/>";
                p += "<textcontrol x=\"2\" y=\"20\" width=\"90\" height=\"18\" maxlength=\"20\" history=\"4\"/>";
                p += "<slider x=\"2\" y=\"2\" width=\"60\" height=\"16\" minvalue=\"0\" maxvalue=\"10\"/>";
                p += "<view x=\"70\" y=\"2\" width=\"8\" height=\"8\" layer=\"2\"/>";
                p += "<image x=\"80\" y=\"2\" width=\"8\" height=\"8\" src=\"dot\"/>";
                p += "<progressbar x=\"90\" y=\"2\" width=\"8\" height=\"8\" value=\"0.5\"/>";
                p += "<text x=\"60\" y=\"60\" width=\"40\" height=\"18\">Hi</text>";
                p += "</row>\n";
            }
            p += " </list>\n";
        }
        p += "</view>\n";
        return p;
    }();
    return text;
}

Trel::ImageRef* images(Trel::ImageRef* out, const char*, int)
{
    out->texture = 1;
    return out;
}

void BM_BuildPage(benchmark::State& state)
{
    const std::string& p = page();
    Trel::RegisterMemoryFile("bench.uixml", p.data(), int64_t(p.size()));
    Trel::SetImageLookup(images);
    Trel::Viewport vp(nullptr, 0, 0, 1024, 768);
    for (auto _ : state) {
        Trel::View* top = Trel::ViewBuilder::LoadFile("bench.uixml", &Trel::MemoryFiles, nullptr);
        benchmark::DoNotOptimize(top);
        delete top;
    }
    Trel::UnregisterMemoryFile("bench.uixml");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(BM_BuildPage);

void BM_ParseOnly(benchmark::State& state)
{
    const std::string& p = page();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(p.data(), int(p.size()), "bench.uixml", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(BM_ParseOnly);

} // namespace

BENCHMARK_MAIN();
