// Strategic update messages ('CPup') with arbitrary fields through the control-point layer's
// handler, over generated strategic records of supercell (1, 1): two towns, a bridge and a
// fire base, whose owners and status flags the input also changes. Every refreshed object is
// drawn, hovered and selected on a logging context.
// fuzz-libs: vy7_client
#include "app/sdm.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "map/mapcp.h"
#include "map/mapview.h"
#include "net/strat.h"
#include "trel/messageloop.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"
#include "ui/hcunit.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// g_block holds the one generated supercell and g_at the read position in it. loader rewinds g_at
// and readMem advances it, never past the block's size, so the subtraction in readMem can't wrap.
std::vector<uint8_t> g_block;
size_t g_at = 0;

// Appends the low bytes of v, lowest first, and drops higher bits: put(b, 0x0201, 2) appends 01
// then 02.
void put(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Appends a zero-filled 96-byte field. The copy has no length check, so text must stay under 96
// characters to keep its terminator.
void name(std::vector<uint8_t>& b, const char* text)
{
    std::vector<uint8_t> field(96, 0);
    memcpy(field.data(), text, strlen(text));
    b.insert(b.end(), field.begin(), field.end());
}

// The strategic block: counts (towns, facilities, buildings, links, waypoints, 3 spare), then
// the town records (116 bytes) and the facility record (124 bytes), little-endian.
void makeBlock()
{
    auto& b = g_block;
    for (uint32_t count : {3u, 1u, 0u, 0u, 0u, 0u, 0u, 0u})
        put(b, count, 2);
    const uint32_t towns[3][3] = {{1, 2, 1}, {2, 5, 4}, {3, 3, 5}}; // id, type, country
    // Each pass must add exactly 116 bytes: 20 of fixed fields and the 96-byte name. Town 2 lands
    // at 18800, 16800.
    for (const auto& t : towns) {
        put(b, t[0], 2), put(b, 1, 1), put(b, t[1], 1), put(b, 0, 4);
        put(b, 12800 + 3000 * t[0], 4), put(b, 12800 + 2000 * t[0], 4);
        put(b, 0, 1), put(b, uint32_t(stratCountrySide(int(t[2]))), 1), put(b, t[2], 1), put(b, 0, 1);
        name(b, "Town");
    }
    // The facility takes id 4, following towns 1 to 3, so the loops over ids 1 to 4 in the entry
    // function reach it too.
    put(b, 4, 2), put(b, 2, 1), put(b, 7, 1), put(b, 0, 4);
    put(b, 16, 2), put(b, 16, 2), put(b, 1, 2), put(b, 1, 1), put(b, 2, 1); // parent: town 1
    put(b, 12800 + 3500, 4), put(b, 12800 + 2500, 4);
    put(b, 0, 1), put(b, 1, 1), put(b, 1, 1), put(b, 0, 1);
    name(b, "Fire base");
}

int readMem(int, void* dest, int count)
{
    if (count < 0)
        return -1;
    // A read near the end returns what is left, and 0 once the block is used up.
    const size_t n = std::min(size_t(count), g_block.size() - g_at);
    if (n)
        memcpy(dest, g_block.data() + g_at, n);
    g_at += n;
    return int(n);
}

// Only supercell (1, 1) has data. Rewinding first lets the block be loaded more than once.
int loader(int x, int y, SdmStrat* table, int)
{
    if (x != 1 || y != 1)
        return -1;
    g_at = 0;
    return sdmReadStrat(0, readMem, nullptr, table);
}

// The result points into one shared buffer and holds only until the next call.
const char16_t* text(const char* key)
{
    static std::u16string t;
    t.assign(key, key + strlen(key));
    return t.c_str();
}

struct World {
    Trel::MessageLoop loop;
    trel_test::FakeContext* gc = new trel_test::FakeContext;
    Trel::Viewport viewport{gc, 0, 0, 800, 800};
    SuperCellMapView* view = new SuperCellMapView;
    Trel::ref_ptr<CPRenderer> layer = new CPRenderer;
    World()
    {
        loop.AddHandler(&viewport);
        view->SetFrameDirect(0, 0, 800, 800);
        viewport.AddChild(view);
        view->SetScale(1);
        view->SetPositionSuperCell(1.5f, 1.5f);
        layer->textFunction = text;
        for (int i = 0; i < CPRenderer::STATE_ICON_COUNT; ++i)
            layer->stateIcons[i].texture = i;
        // Sixteen icons match the owners 0 to 15 that the input can set.
        for (int i = 0; i < 16; ++i)
            layer->countryIcons[i].texture = 40 + i;
        layer->Render(view, 1, 1, 1, 1);
    }
};

World& world()
{
    // Runs once per process. The folder, its altitude file and the block must be ready before
    // stratInit; the folder is deleted straight after it, and the process id in its name keeps
    // parallel runs apart.
    static World* w = [] {
        namespace fs = std::filesystem;
        const fs::path root = fs::temp_directory_path() / ("fuzzcpup" + std::to_string(getpid()));
        fs::create_directories(root / "terrain");
        std::ofstream(root / "terrain" / "town_alts.txt") << "Town,10\n";
        appDataDir = root.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        makeBlock();
        stratInit(loader);
        fs::remove_all(root);
        return new World;
    }();
    return *w;
}

// Takes up to four bytes, lowest first, and moves p past them. Missing bytes count as zero, so a
// final 05 01 gives 0x105, or 261.
int32_t word(const uint8_t*& p, const uint8_t* end)
{
    int32_t v = 0;
    for (int i = 0; i < 4 && p < end; ++i)
        v |= int32_t(uint32_t(*p++) << (8 * i));
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    World& w = world();
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    // First byte: the message code and a unit or two at the towns; second: owners and flags.
    const uint8_t mode = *p++;
    const uint8_t change = *p++;
    for (uint32_t id = 1; id <= 4; ++id) {
        if (StratDB::StratObject* o = StratDB::LookupStratObjectAt(1, 1, id)) {
            // Bits 1 to 4 select the objects: 0x12 changes ids 1 and 4, and each changed object
            // uses eight input bytes.
            if (change & (1u << id)) {
                o->SetCountry(int(word(p, end) & 15));
                o->stratFlags = uint32_t(word(p, end));
            }
            // Objects outlive the input, so units placed by an earlier one are removed first.
            o->units.clear();
            if (mode & 2)
                o->units = {100, 101, 102};
        }
    }
    // The units stay registered for later inputs; the count check prevents registering them twice.
    if ((mode & 2) && hcunitCount() == 0) {
        hcunitRegister(new HCUnit(100, HCU_DIVISION, 0, 1, 1, 0, 0, 0, "Div", "D", 0, {}, 0, 0));
        hcunitRegister(new HCUnit(101, HCU_BRIGADE, 100, 1, 1, 0, 0, 0, "Brigade", "B", 0, {}, 0, 0));
        hcunitRegister(new HCUnit(102, HCU_GARRISON, 0, 4, 2, 0, 0, 0, "Garrison", "G", 0, {}, 0, 0));
    }
    static const char* const names[] = {"id", "sx", "sy", "owner", "flags"};
    // With bit 0 set the code is 'CPup' in ASCII; otherwise four input bytes supply it, so other
    // codes reach the handler as well.
    Trel::Message m(mode & 1 ? 0x43507570u : uint32_t(word(p, end)));
    // A field is one byte for the name and four for the value. Name byte 7 picks "sy" (7 % 5 = 2),
    // names may repeat, and a tail under five bytes is ignored.
    while (end - p >= 5) {
        const uint8_t field = *p++;
        m.addLong(names[field % 5], word(p, end));
    }
    w.layer->MessageReceived(&m, nullptr);
    for (uint32_t id = 1; id <= 4; ++id) {
        const CPKey key{16, 16, uint16_t(id)};
        if (StratMapObject* o = w.layer->FindObject(key)) {
            o->Draw(w.view);
            o->HitTest(w.view, 1.5f, 1.5f);
            o->Hover(w.view, mode & 4 ? 0 : 2);
            if (mode & 8)
                w.view->SelectObject(o);
        }
    }
    // The view is shared by all inputs, so the selection is dropped before the next one.
    w.view->SelectObject(nullptr);
    w.loop.DispatchMessages(0);
    // The logging context is shared too; its records would otherwise pile up from input to input.
    w.gc->calls.clear();
    w.gc->texts.clear();
    return 0;
}
