// Scenario definition text: the input is split into lines, each through AddContent; every object
// made must be whole (its lists agree with objects) and forgetting them leaves nothing behind.
// fuzz-libs: vy7_client
#include "script/scenario.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    ScenarioManager* m = ScenarioManager::GetInstance();
    m->ClearObjects();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        size_t before = m->objects.size();
        int index = m->AddContent(line.c_str());
        if (index < -1)
            abort();
        if (index >= 0 && m->objects.size() == before && size_t(index) >= m->areas.size() &&
            size_t(index) >= m->boundaries.size()) {
            fprintf(stderr, "extension %d of no list: %s\n", index, line.c_str());
            abort();
        } // an extension names an area or boundary that exists
        if (index == -1 && m->objects.size() != before)
            abort(); // a refused line made nothing
        start = end + 1;
    }
    for (auto* b : m->boundaries) {
        ScenarioWallBox box;
        for (const ScenarioBlock& wall : b->Walls())
            if (wall.WallBox(box) && (box.direction[0] != box.direction[0] || box.size[1] != box.size[1]))
                abort();
    }
    if (m->namedObjects.size() > m->objects.size())
        abort();
    m->ClearObjects();
    return 0;
}
