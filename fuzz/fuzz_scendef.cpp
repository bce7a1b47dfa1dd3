// Scenario definition text: the input is split into lines, each through AddContent; every object
// made must be whole (its lists agree with objects); then all register on every occasion, run,
// fire and unload, leaving nothing behind.
// fuzz-libs: vy7_client
#include "script/scenario.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
            __builtin_trap();
        if (index >= 0 && m->objects.size() == before && size_t(index) >= m->areas.size() &&
            size_t(index) >= m->boundaries.size()) {
            fprintf(stderr, "extension %d of no list: %s\n", index, line.c_str());
            __builtin_trap();
        } // an extension names an area or boundary that exists
        if (index == -1 && m->objects.size() != before)
            __builtin_trap(); // a refused line made nothing
        start = end + 1;
    }
    for (auto* b : m->boundaries) {
        ScenarioWallBox box;
        for (const ScenarioBlock& wall : b->Walls())
            if (wall.WallBox(box) && (box.direction[0] != box.direction[0] || box.size[1] != box.size[1]))
                __builtin_trap();
    }
    if (m->namedObjects.size() > m->objects.size())
        __builtin_trap();
    // Every object on every occasion, a run of each name, then the unload.
    m->SetActive(true);
    for (uint32_t occasion = 1; occasion <= 32; occasion <<= 1)
        m->LoadObjects(occasion);
    std::vector<std::string> names;
    for (const ScenarioObject* o : m->namedObjects)
        names.push_back(o->name);
    for (const std::string& name : names) {
        m->RunObject(name.c_str(), 1, "1 2 3");
        m->RunObject(name.c_str(), 0);
    }
    for (ScenarioEvent* e : std::vector<ScenarioEvent*>(m->events))
        for (int i = 0; i < 3; ++i)
            m->FireEvent(e);
    m->UnloadContent();
    if (!m->objects.empty() || !m->namedObjects.empty())
        __builtin_trap();
    m->SetActive(false);
    return 0;
}
