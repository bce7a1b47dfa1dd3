// Marking placement with what a server may send: the driver's handle (unterminated where the
// input runs out), the unit's name and id, the personal number and the vehicle's country and
// kind, placed on a model with every marking node, twice. The second placement changes nothing,
// a personal number outside 1 to 64 leaves the personal nodes out of the object lists, and every texture coordinate stays
// on the atlas. The atlases are small bitmaps on a real GL context (a hidden window: run under
// Xvfb).
// fuzz-libs: vy7_weap vy7_render vy7_app platform
// fuzz-needs: display
#include "app/rnmain.h"
#include "fuzz_datafile.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/ogl_local.h"
#include "ui/hcunit.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/decal.h"
#include "world/ob.h"
#include "../tests/fakes/marking_quad.h"
#include "world/obpool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kNodes[] = {"ind", "ind_1", "ind_2", "unit", "unit_1", "unit_2", "per", "per_1", "per_2"};

// An 8 x 8 24-bit bitmap.
void putBitmap(const char* relative)
{
    uint8_t file[54 + 8 * 8 * 3] = {'B', 'M'};
    auto u32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = uint8_t(v >> (8 * i));
    };
    u32(2, sizeof file);
    u32(10, 54);
    u32(14, 40);
    u32(18, 8);
    u32(22, 8);
    file[26] = 1;
    file[28] = 24;
    for (size_t i = 54; i < sizeof file; ++i)
        file[i] = uint8_t(i * 37);
    fuzzWriteDataFile("fuzz_decal_place", relative, file, sizeof file);
}

bool start()
{
    const char* atlases[] = {"uk_armor_individual", "uk_plane_individual", "fr_armor_individual",
                             "fr_plane_individual", "de_armor_individual", "de_plane_individual",
                             "us_armor_individual", "us_plane_individual", "de_fr_uk_unit1", "de_fr_uk_unit2",
                             "personal", "brigade_a"};
    for (const char* a : atlases)
        putBitmap(("vehicles/decals/" + std::string(a) + ".bmp").c_str());
    putBitmap("vehicles/decals/personal/1.bmp");
    const char* brigades = "<decals><brigade id=\"7pz\"><decal category=\"ground\" texture=\"brigade_a.dds\" "
                           "row=\"3\" col=\"5\"/><decal category=\"air\" texture=\"brigade_a.dds\" row=\"7\" "
                           "col=\"7\"/></brigade></decals>";
    fuzzWriteDataFile("fuzz_decal_place", "vehicles/brigadedecals.xml", reinterpret_cast<const uint8_t*>(brigades),
                      std::strlen(brigades));
    if (!platVideoInit())
        return false;
    PlatWindow* window = platWindowCreate("fuzz decals", 0, 0, 64, 48, PLAT_WINDOW_HIDDEN, nullptr);
    if (!window || !platGlCreateContext(window, PlatGlAttributes{}) || oglStartDevice() != 1)
        return false;
    if (!oglMaterialTableCreate())
        return false;
    return decalLoadIndividualTextures() == 0 && !decalBrigadeTable().empty();
}

using markingfakes::quad;

// Every node's texture and coordinates, in node order; hidden nodes give nothing.
std::vector<float> state(OBJECT* root)
{
    std::vector<float> out;
    for (const char* name : kNodes) {
        OBJECT* n = obFindInTree(root, name);
        if (!n)
            continue;
        out.push_back(float(n->textureIndex));
        ObStrided s{};
        const int count = obGetTexCoords(n, &s);
        for (int i = 0; i < count; ++i) {
            const float* uv = reinterpret_cast<const float*>(s.data + i * s.stride);
            if (!(uv[0] >= 0 && uv[0] <= 1 && uv[1] >= 0 && uv[1] <= 1))
                __builtin_trap();
            out.push_back(uv[0]);
            out.push_back(uv[1]);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = start();
    if (!ready || size < 2 || size > 256)
        return 0;
    VehicleType type{};
    // Byte 0: country (bits 0 to 2), kind 1 to 4 (bits 3, 4), class (bits 5, 6), online (bit 7);
    // byte 1: the personal number; then the handle, then the unit's name.
    type.WeaponSpec = WEAPON_SPEC{1, uint8_t((data[0] >> 5) & 3), uint8_t(1 + ((data[0] >> 3) & 3)), uint8_t(data[0] & 7)};
    rnmainOnline = data[0] & 0x80 ? 1 : 0;
    auto vehicle = std::make_unique<Vehicle>();
    vehicle->type = &type;
    vehicle->personalDecal = data[1];
    const uint8_t* rest = data + 2;
    size_t left = size - 2;
    // The handle fills its whole field when the input is long enough: no terminator.
    const size_t h = left < sizeof vehicle->handle ? left : sizeof vehicle->handle;
    std::memcpy(vehicle->handle, rest, h);
    rest += h;
    left -= h;
    auto* unit = new HCUnit(uint32_t(40 + (data[0] & 7)), HCU_BRIGADE);
    const size_t n = left < sizeof unit->name - 1 ? left : sizeof unit->name - 1;
    std::memcpy(unit->name, rest, n);
    unit->name[n] = '\0';
    unit->branch = data[0] % 5;
    hcunitRegister(unit);
    vehicle->unitId = uint32_t(40 + (data[1] & 7));

    OBJECT* root = quad("hull", nullptr);
    std::vector<OBJECT*> nodes;
    for (const char* name : kNodes)
        nodes.push_back(quad(name, root));
    vehicle->modelRoot = root;
    decalPlaceAll(vehicle.get());
    const std::vector<float> once = state(root);
    decalPlaceAll(vehicle.get());
    if (state(root) != once)
        __builtin_trap();
    // Hidden nodes leave the object lists (not the tree).
    if (vehicle->personalDecal < 1 || vehicle->personalDecal > 64)
        for (OBJECT* o = obWorldList(); o; o = o->listNext)
            if (o == nodes[6] || o == nodes[7] || o == nodes[8])
                __builtin_trap();
    obDeleteTree(root);
    // Retired records are reused only after two frames' release steps.
    obpoolRunReleases();
    obpoolRunReleases();
    hcunitClear();
    rnmainOnline = 0;
    return 0;
}
