// Vehicle markings on generated models and DDS atlases: which atlas and cell each marking gets,
// placing again, hidden nodes, the brigade file's reading and its refusals.
#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/referenced.h"
#include "render/loadtexture.h"
#include "render/ogl.h"
#include "render/ogl_local.h"
#include "render/oglmaterial.h"
#include "render/tests/ogl_fixture.h"
#include "ui/hcunit.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/decal.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "../../../tests/fakes/marking_quad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Appends the least significant byte first, the byte order of DDS files: 124 becomes 7C 00 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A 16 x 16 uncompressed BGRA DDS from the file layout: "DDS ", the 124-byte header with its
// 32-byte pixel format, then the rows.
std::vector<uint8_t> ddsAtlas(uint8_t shade)
{
    constexpr uint32_t w = 16, h = 16;
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    // The header size counts itself: 7 words up to the mip count, 11 reserved, 8 of pixel format
    // and 5 at the end make 31 words, or 124 bytes.
    put32(out, 124);
    put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    put32(out, h);
    put32(out, w);
    // Bytes in one row: 16 pixels of 4 bytes are 64.
    put32(out, w * 4);
    put32(out, 0); // depth
    put32(out, 0); // mip count
    for (int i = 0; i < 11; ++i)
        put32(out, 0);
    put32(out, 32);
    put32(out, 0x40 | 0x1); // RGB with alpha
    put32(out, 0);          // no four-cc
    put32(out, 32);
    // Masks for red, green, blue and alpha in a little-endian word, which puts the bytes in the
    // order blue, green, red, alpha, as the pixel loop writes them.
    put32(out, 0x00FF0000);
    put32(out, 0x0000FF00);
    put32(out, 0x000000FF);
    put32(out, 0xFF000000);
    put32(out, 0x1000); // texture
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    // The shade sets blue and red, so atlases made with different shades differ in content. Green
    // runs through 0 to 255 exactly once over the 256 pixels.
    for (uint32_t i = 0; i < w * h; ++i) {
        out.push_back(shade);
        out.push_back(uint8_t(i));
        out.push_back(uint8_t(255 - shade));
        out.push_back(255);
    }
    return out;
}

// Base names of the files SetUp writes. The last is the atlas the brigade file refers to;
// "missing.dds" in that file is deliberately absent from this list.
const char* const kAtlases[] = {"uk_armor_individual", "uk_plane_individual", "fr_armor_individual",
                                "fr_plane_individual", "de_armor_individual", "de_plane_individual",
                                "us_armor_individual", "us_plane_individual", "de_fr_uk_unit1",
                                "de_fr_uk_unit2",      "personal",            "brigade_a"};

// "zeta" stands first in the file but sorts after "1st", which separates file order from table
// order. Inside "1st" three decals are valid; the others fail by unknown category, missing texture
// and negative row. The later brigades cover no entries, an empty id, refused texture names, a
// decal outside a brigade and a brigade inside another.
const char kBrigades[] = R"(<?xml version="1.0"?>
<decals>
  <brigade id="zeta">
    <decal category="ground" texture="brigade_a.dds" row="6" col="7"/>
  </brigade>
  <brigade id="1st">
    <decal category="Troop" texture="brigade_a.dds" row="4" col="1"/>
    <decal category="tank" texture="brigade_a.dds" row="0" col="0"/>
    <decal category="GROUND" texture="brigade_a.dds" row="2" col="3"/>
    <decal category="air" texture="brigade_a.dds" row="5" col="6"/>
    <decal category="sea" texture="missing.dds" row="1" col="1"/>
    <decal category="sea" texture="brigade_a.dds" row="-1" col="1"/>
  </brigade>
  <brigade id="empty"></brigade>
  <brigade id="">
    <decal category="ground" texture="brigade_a.dds" row="0" col="0"/>
  </brigade>
  <brigade id="escape">
    <decal category="ground" texture="../decals/brigade_a.dds" row="0" col="0"/>
    <decal category="ground" texture="/tmp/brigade_a.dds" row="0" col="0"/>
    <decal category="ground" texture="C:brigade_a.dds" row="0" col="0"/>
  </brigade>
  <decal category="ground" texture="brigade_a.dds" row="0" col="0"/>
  <brigade id="nested">
    <brigade id="inner">
      <decal category="air" texture="brigade_a.dds" row="1" col="2"/>
    </brigade>
  </brigade>
</decals>
)";

using markingfakes::quad;

// Walks the world list by pointer. Hiding a node takes it off this list, so the tests use it to
// tell shown nodes from hidden ones.
bool inWorldList(const OBJECT* o)
{
    for (OBJECT* p = obWorldList(); p; p = p->listNext)
        if (p == o)
            return true;
    return false;
}

// Copies the node's current coordinates as u, v pairs in vertex order; a quad gives eight numbers,
// and the first two are the corner of its cell.
std::vector<float> texCoords(OBJECT* o)
{
    ObStrided s{};
    const int n = obGetTexCoords(o, &s);
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
        const float* uv = reinterpret_cast<const float*>(s.data + i * s.stride);
        out.push_back(uv[0]);
        out.push_back(uv[1]);
    }
    return out;
}

// Gives each test a temporary data folder, a ground vehicle of country 4 with handle "A" and a
// model whose marking nodes share one material. The atlases are not loaded here: each test calls
// decalLoadIndividualTextures itself, so it can change the files or the vehicle first.
class Decals : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        ASSERT_TRUE(oglMaterialTableCreate());
        // Turns the message categories on, because the test of a missing brigade file looks for
        // the failure text on the error stream.
        dbgSetCategories(DBG_ALL, true);
        // The process id keeps test processes running at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("decal_test_" + std::to_string(getpid()));
        fs::create_directories(dir_ / "vehicles/decals/personal");
        // Twelve atlases with shades 0, 20 and so on up to 220, which still fits in a byte.
        for (size_t i = 0; i < std::size(kAtlases); ++i)
            write("vehicles/decals/" + std::string(kAtlases[i]) + ".dds", ddsAtlas(uint8_t(i * 20)));
        write("vehicles/decals/personal/1.dds", ddsAtlas(7));
        write("vehicles/decals/personal/2.dds", ddsAtlas(8));
        write("vehicles/decals/personal/4.dds", ddsAtlas(9)); // after the gap: not read
        writeText("vehicles/brigadedecals.xml", kBrigades);
        appDataDir = dir_.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        // The brigade table is static and outlives a test, and reading a file only adds to it, so
        // it has to start empty here.
        decalBrigadeTable().clear();
        rnmainOnline = 0;
        hcunitClear();

        type_.WeaponSpec = WEAPON_SPEC{1, 1, 2, 4}; // ground, country 4
        vehicle_ = std::make_unique<Vehicle>();
        vehicle_->type = &type_;
        std::strcpy(vehicle_->handle, "A");
        root_ = quad("hull", nullptr);
        // "ind_2" is left out on purpose: the individual marking has to cope with a copy the model
        // lacks.
        for (const char* name : {"ind", "ind_1", "unit", "unit_1", "unit_2", "per", "per_1", "per_2"})
            nodes_.push_back(quad(name, root_));
        // Every marking node shares the model's material with the other instances.
        shared_ = new oglMaterial();
        // With this hold and one for each of the eight nodes the count starts at 9, so the first
        // marking on a node sees a shared material and has to copy it.
        refTake(shared_); // the model's hold
        for (OBJECT* n : nodes_) {
            refTake(shared_);
            n->material = shared_;
        }
        vehicle_->modelRoot = root_;
    }

    void TearDown() override
    {
        // The records' own material holds go with them here, not a frame later.
        for (OBJECT* n : nodes_) {
            refDrop(n->material);
            // Cleared after the drop so that deleting the tree below does not find a pointer whose
            // hold has already been given back.
            n->material = nullptr;
        }
        nodes_.clear();
        obDeleteTree(root_);
        refDrop(shared_);
        vehicle_.reset();
        rnmainOnline = 0;
        hcunitClear();
        // Runs before the base class tears down, while the texture table is still there to take
        // the atlas back.
        decalReleaseTextures();
        decalBrigadeTable().clear();
        fs::remove_all(dir_);
        OglTest::TearDown();
    }

    // Creates no folders; the parent must be one that SetUp has made.
    void write(const std::string& rel, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(dir_ / rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
    }
    void writeText(const std::string& rel, const std::string& text)
    {
        std::ofstream(dir_ / rel, std::ios::binary) << text;
    }

    // The texture-table index a load of that atlas gives (the cache hands out the same entry).
    static int atlas(const char* name)
    {
        // Loading adds a use and the free below returns it, so asking for an index leaves the
        // counts as they were and the refCount checks see only the holds of the code under test.
        // This needs the atlas to be loaded already.
        const int index = loadTextureAnyExtension(std::string("vehicles/decals/") + name + ".dds", 0x0DE1, 0);
        if (index >= 0)
            oglFreeMipTextures(index);
        return index;
    }

    // Searches the model tree and not the world list, so it also finds nodes that a placement has
    // hidden.
    OBJECT* node(const char* name) { return obFindInTree(root_, name); }

    fs::path dir_;
    VehicleType type_{};
    std::unique_ptr<Vehicle> vehicle_;
    OBJECT* root_ = nullptr;
    std::vector<OBJECT*> nodes_;
    oglMaterial* shared_ = nullptr;
};

// Pins the hash to fixed numbers, since another formula would move the markings of existing
// handles to other cells.
TEST_F(Decals, HandleHashCountsAtMostThirteenBytes)
{
    // One byte at position 1: 1 x 65 x 1301 = 84565.
    EXPECT_EQ(decalHandleHash("A"), 84565u);
    EXPECT_EQ(decalHandleHash(""), 0u);
    EXPECT_EQ(decalHandleHash(nullptr), 0u);
    // Bytes count unsigned; each product wraps at 32 bits, the sum does not.
    EXPECT_EQ(decalHandleHash("\xff"), uint64_t(255u * 1301u));
    // Thirteen letters fill the counted length, so the "q" added as a fourteenth must not change
    // the result.
    std::string long13(13, 'z');
    EXPECT_EQ(decalHandleHash((long13 + "q").c_str()), decalHandleHash(long13.c_str()));
    uint64_t want = 0;
    for (int i = 0; i < 13; ++i)
        want += uint32_t(uint32_t(i + 1) * uint32_t('z') * 1301u);
    EXPECT_EQ(decalHandleHash(long13.c_str()), want);
}

// Runs one handle through each country and branch, so the differing cell counts of the atlases
// show up as different cells.
TEST_F(Decals, IndividualMarkingPicksTheCountrysAtlasAndTheHandlesCell)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    struct Case {
        // Follows the numbers in WeaponSpec: branch 2 is ground and 1 is air, while 3 and 4 have
        // no individual atlas in any country.
        int country, branch;
        const char* atlas; // null: no marking
        float u, v;
    };
    // "A": h = 84565; 64 cells -> 21 (5, 2); 39 -> 13 (5, 1); 45 -> 10 (2, 1); 60 -> 25 (1, 3); 26 -> 13.
    const Case cases[] = {
        {4, 2, "de_armor_individual", 0.625f, 0.25f}, {4, 1, "de_plane_individual", 0.625f, 0.125f},
        {1, 2, "uk_armor_individual", 0.25f, 0.125f}, {1, 1, "uk_plane_individual", 0.625f, 0.125f},
        {3, 2, "fr_armor_individual", 0.125f, 0.375f}, {3, 1, "fr_plane_individual", 0.625f, 0.125f},
        {2, 2, nullptr, 0, 0},  {5, 2, nullptr, 0, 0}, {4, 3, nullptr, 0, 0}, {4, 4, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "country " << c.country << " branch " << c.branch);
        // A fresh fixture for each case: a node painted by the previous case would keep its
        // texture and hide a marking that should not have been placed.
        TearDown();
        SetUp();
        ASSERT_EQ(decalLoadIndividualTextures(), 0);
        // The vehicle points at type_, so changing the type here is enough for the next placement.
        type_.WeaponSpec = WEAPON_SPEC{1, 1, uint8_t(c.branch), uint8_t(c.country)};
        decalPlaceIndividual(vehicle_.get());
        for (const char* name : {"ind", "ind_1"}) {
            OBJECT* n = node(name);
            if (!c.atlas) {
                EXPECT_EQ(n->textureIndex, -1);
                EXPECT_EQ(n->decalFlag, 0);
                // The quad's own corners, untouched: the full range from 0 to 1.
                EXPECT_EQ(texCoords(n), (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));
                continue;
            }
            EXPECT_EQ(n->textureIndex, atlas(c.atlas)) << name;
            // The same four corners shrunk into the cell. For country 4 ground, u runs from 0.625
            // to 0.75 and v from 0.25 to 0.375.
            EXPECT_EQ(texCoords(n), (std::vector<float>{c.u, c.v, c.u + 0.125f, c.v, c.u, c.v + 0.125f,
                                                        c.u + 0.125f, c.v + 0.125f}))
                << name;
        }
        // The other markings were not asked.
        EXPECT_EQ(node("unit")->textureIndex, -1);
        EXPECT_EQ(node("per")->textureIndex, -1);
    }
}

// Covers what a server answer does to a vehicle already marked: materials, coordinates and texture
// counts must all stay as the first placement left them.
TEST_F(Decals, PlacingAgainChangesNothingAndCopiesTheSharedMaterialOnce)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    // Any number from 1 to 64 would do; with 0 the personal nodes would be hidden and keep the
    // shared material, which breaks the last check.
    vehicle_->personalDecal = 9;
    decalPlaceAll(vehicle_.get());
    OBJECT* ind = node("ind");
    ASSERT_NE(ind->material, shared_) << "a private copy replaces the shared material";
    // The only hold is the node's own, so the next placement finds nothing shared and makes no
    // further copy.
    EXPECT_EQ(ind->material->referenceCount(), 1);
    EXPECT_EQ(ind->material->textureName(0), oglGetTextureEntry(atlas("de_armor_individual"))->glName);
    EXPECT_EQ(ind->material->textureSlotCount(), 4);
    std::vector<oglMaterial*> materials;
    std::vector<std::vector<float>> coords;
    for (OBJECT* n : nodes_) {
        materials.push_back(n->material);
        coords.push_back(texCoords(n));
    }
    // Taken after the first placement, so it already includes the uses held by "ind" and "ind_1".
    const uint32_t uses = oglGetTextureEntry(atlas("de_armor_individual"))->refCount;
    for (int again = 0; again < 3; ++again)
        decalPlaceAll(vehicle_.get());
    for (size_t i = 0; i < nodes_.size(); ++i) {
        SCOPED_TRACE(nodes_[i]->name);
        EXPECT_EQ(nodes_[i]->material, materials[i]);
        EXPECT_EQ(texCoords(nodes_[i]), coords[i]);
    }
    EXPECT_EQ(oglGetTextureEntry(atlas("de_armor_individual"))->refCount, uses);
    // Each of the eight nodes gave its hold back when it took a copy: 9 - 8 = 1.
    EXPECT_EQ(shared_->referenceCount(), 1) << "only the model holds the shared material now";
}

// Follows the use counts while one node goes from an atlas to the same atlas and then to another.
TEST_F(Decals, AnotherAtlasHandsTheFormerOneBack)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    const int a = atlas("de_armor_individual"), b = atlas("brigade_a");
    // The load itself holds uses of both atlases, so the checks compare with these starting values
    // and not with zero.
    const uint32_t heldA = oglGetTextureEntry(a)->refCount, heldB = oglGetTextureEntry(b)->refCount;
    OBJECT* n = node("unit");
    decalApplyToNode(n, a, 0, 0);
    EXPECT_EQ(oglGetTextureEntry(a)->refCount, heldA + 1);
    decalApplyToNode(n, a, 0, 0);
    EXPECT_EQ(oglGetTextureEntry(a)->refCount, heldA + 1) << "the same atlas again counts once";
    // The change takes one use of the new atlas and returns the one held on the old, which puts
    // the first count back at its start.
    decalApplyToNode(n, b, 0.5f, 0.5f);
    EXPECT_EQ(oglGetTextureEntry(a)->refCount, heldA);
    EXPECT_EQ(oglGetTextureEntry(b)->refCount, heldB + 1);
    EXPECT_EQ(n->textureIndex, b);
    EXPECT_EQ(n->material->textureName(0), oglGetTextureEntry(b)->glName);
}

// A node may be continued by others through its chain; they have names of their own, so only the
// walk along the chain can reach them.
TEST_F(Decals, MarkingCoversTheNodesChain)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    OBJECT* member = quad("ind_piece", nullptr);
    ASSERT_EQ(obAttachChain(node("ind"), member), 1);
    // The member joins nodes_ below, where TearDown drops one material hold per node, so it must
    // take one here.
    refTake(shared_);
    member->material = shared_;
    nodes_.push_back(member); // its hold goes in TearDown
    decalPlaceIndividual(vehicle_.get());
    EXPECT_EQ(member->textureIndex, atlas("de_armor_individual"));
    // Handle "A" picks cell 21 of 64, column 5 and row 2, the same cell as the chain's first node.
    EXPECT_EQ(texCoords(member)[0], 0.625f);
    EXPECT_EQ(texCoords(member)[1], 0.25f);
    EXPECT_NE(member->material, shared_);
}

// Checks that release returns one use and also forgets the index. TearDown calls release again,
// which the cleared index makes harmless.
TEST_F(Decals, ShutDownDropsTheGroundAtlasOfCountryFour)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    const int index = atlas("de_armor_individual");
    const uint32_t held = oglGetTextureEntry(index)->refCount;
    decalReleaseTextures();
    EXPECT_EQ(oglGetTextureEntry(index)->refCount, held - 1);
    EXPECT_TRUE(decalPersonalTextures().empty());
    // Without it a country 4 ground vehicle carries no individual marking.
    decalPlaceIndividual(vehicle_.get());
    EXPECT_EQ(node("ind")->textureIndex, -1);
}

// Covers both ends of the range, 1 to 64, and the numbers on either side of it.
TEST_F(Decals, PersonalNumberPicksItsCellAndOutOfRangeHidesLikeZero)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    // SetUp wrote 1, 2 and 4, and 4 lies beyond the gap.
    EXPECT_EQ(decalPersonalTextures().size(), 2u) << "numbered textures stop at the first gap";
    vehicle_->personalDecal = 9; // column 0, row 1
    decalPlacePersonal(vehicle_.get());
    for (const char* name : {"per", "per_1", "per_2"}) {
        EXPECT_EQ(node(name)->textureIndex, atlas("personal")) << name;
        // Number 9 is cell 8: u from 0 to 0.125 and v from 0.125 to 0.25.
        EXPECT_EQ(texCoords(node(name)), (std::vector<float>{0, 0.125f, 0.125f, 0.125f, 0, 0.25f, 0.125f, 0.25f}));
    }
    // Number 64 is cell 63, and 7 x 0.125 = 0.875 in both directions.
    vehicle_->personalDecal = 64; // last cell (7, 7)
    decalPlacePersonal(vehicle_.get());
    EXPECT_EQ(texCoords(node("per"))[0], 0.875f);
    EXPECT_EQ(texCoords(node("per"))[1], 0.875f);
    // 0 is no marking, 65 the first number past the atlas and 255 the largest the byte can hold.
    for (int n : {0, 65, 200, 255}) {
        SCOPED_TRACE(n);
        // Checked first, since a node already off the list would make the hiding check below pass
        // without proof.
        for (const char* name : {"per", "per_1", "per_2"})
            ASSERT_TRUE(inWorldList(node(name)));
        vehicle_->personalDecal = uint8_t(n);
        decalPlacePersonal(vehicle_.get());
        for (const char* name : {"per", "per_1", "per_2"})
            EXPECT_FALSE(inWorldList(node(name))) << name;
        EXPECT_TRUE(inWorldList(node("ind")));
        // Puts the hidden nodes back on the list for the next number, as hiding leaves them in the
        // tree.
        for (const char* name : {"per", "per_1", "per_2"})
            obLinkObject(node(name));
    }
}

TEST_F(Decals, PersonalCopiesStopAtTheFirstMissingOne)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    // Renaming makes the lookup of "per_1" fail while "per_2" is still in the model, which shows
    // that the loop stops and does not skip.
    obSetName(node("per_1"), "per_9");
    vehicle_->personalDecal = 2;
    decalPlacePersonal(vehicle_.get());
    EXPECT_EQ(node("per")->textureIndex, atlas("personal"));
    EXPECT_EQ(node("per_2")->textureIndex, -1) << "per_1 is missing";
}

TEST_F(Decals, BrigadeFileKeepsValidDecalsOnly)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    const decalBrigadeMap& table = decalBrigadeTable();
    std::vector<std::string> ids;
    // The map yields ids in sorted order, whatever their order in the file. "nested" is missing
    // because its only decal belongs to "inner", which is stored by itself.
    for (const auto& [id, record] : table)
        ids.push_back(id);
    // "empty", the brigade without an id, and "escape" (every texture refused) add nothing.
    EXPECT_EQ(ids, (std::vector<std::string>{"1st", "inner", "zeta"}));
    const int tex = atlas("brigade_a");
    ASSERT_GE(tex, 0);
    const decalBrigadeRecord& first = table.at("1st");
    EXPECT_EQ(first.id, "1st");
    ASSERT_EQ(first.entries.size(), 3u);
    // Category, texture, row and column in file order: troop is 4, ground 2 and air 1. "Troop" and
    // "GROUND" also show that case does not matter.
    const int want[3][4] = {{4, tex, 4, 1}, {2, tex, 2, 3}, {1, tex, 5, 6}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first.entries[i].category, want[i][0]) << i;
        EXPECT_EQ(first.entries[i].texture, want[i][1]) << i;
        EXPECT_EQ(first.entries[i].row, want[i][2]) << i;
        EXPECT_EQ(first.entries[i].column, want[i][3]) << i;
    }
    ASSERT_EQ(table.at("inner").entries.size(), 1u);
    EXPECT_EQ(table.at("inner").entries[0].category, 1);
}

// Three brigades share the id "b": the second must replace the first as a whole, and the third,
// without decals, must leave the second standing.
TEST_F(Decals, SameIdLaterReplacesAndEmptyBrigadeKeepsTheEarlier)
{
    writeText("vehicles/brigadedecals.xml",
              R"(<r><brigade id="b"><decal category="air" texture="brigade_a.dds" row="1" col="1"/></brigade>
<brigade id="b"><decal category="sea" texture="brigade_a.dds" row="3" col="2"/></brigade>
<brigade id="b"></brigade></r>)");
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    ASSERT_EQ(decalBrigadeTable().size(), 1u);
    const decalBrigadeRecord& b = decalBrigadeTable().at("b");
    ASSERT_EQ(b.entries.size(), 1u);
    // Category 3 is the sea decal of the second brigade; a merge would have left two entries with
    // the air one first.
    EXPECT_EQ(b.entries[0].category, 3);
    EXPECT_EQ(b.entries[0].row, 3);
}

TEST_F(Decals, MissingOrRootlessBrigadeFileFails)
{
    // Three ways to fail: no file, an empty file and a declaration without a root element.
    for (const char* text : {static_cast<const char*>(nullptr), "", "<?xml version=\"1.0\"?>"}) {
        SCOPED_TRACE(text ? text : "(no file)");
        fs::remove(dir_ / "vehicles/brigadedecals.xml");
        if (text)
            writeText("vehicles/brigadedecals.xml", text);
        // Only the load is captured, so the text searched below comes from it alone.
        testing::internal::CaptureStderr();
        const int result = decalLoadIndividualTextures();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 1);
        EXPECT_NE(log.find("vehicles/brigadedecals.xml** FAILED** to load"), std::string::npos) << log;
        // SetUp cleared the table and a failed read adds nothing to it.
        EXPECT_TRUE(decalBrigadeTable().empty());
    }
    // The atlases still load: individual markings go on.
    decalPlaceIndividual(vehicle_.get());
    EXPECT_EQ(node("ind")->textureIndex, atlas("de_armor_individual"));
    // Offline without a first brigade the unit nodes are hidden.
    decalPlaceUnitNumbers(vehicle_.get());
    for (const char* name : {"unit", "unit_1", "unit_2"})
        EXPECT_FALSE(inWorldList(node(name))) << name;
}

TEST_F(Decals, UnitMarkingOfflineTakesTheFirstBrigade)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    // Offline the unit id plays no part. The table's first id is "1st", although the file starts
    // with "zeta".
    decalPlaceUnitNumbers(vehicle_.get()); // "1st", ground entry: row 2, column 3
    for (const char* name : {"unit", "unit_1", "unit_2"}) {
        EXPECT_EQ(node(name)->textureIndex, atlas("brigade_a")) << name;
        // Column 3 x 0.125 = 0.375 and row 2 x 0.125 = 0.25.
        EXPECT_EQ(texCoords(node(name))[0], 0.375f);
        EXPECT_EQ(texCoords(node(name))[1], 0.25f);
        EXPECT_TRUE(inWorldList(node(name)));
    }
    // A branch the brigade has no marking for keeps the model's texture, shown.
    TearDown();
    SetUp();
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    // Branch 3 is sea. Both sea decals of "1st" were refused on reading, so the brigade is found
    // but has no entry for this vehicle.
    type_.WeaponSpec.wCategory = 3;
    decalPlaceUnitNumbers(vehicle_.get());
    EXPECT_EQ(node("unit")->textureIndex, -1);
    EXPECT_TRUE(inWorldList(node("unit")));
}

// Online the vehicle's unit id leads to a unit, and the unit's name past its prefix to the
// brigade. When either step finds nothing the nodes must be hidden.
TEST_F(Decals, UnitMarkingOnlineFollowsTheUnitsBrigade)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    rnmainOnline = 1;
    struct Case {
        const char* unitName; // null: no unit of that id
        bool shown;
        float u, v;
    };
    // "GV_zeta" is row 6, column 7, so (0.875, 0.75). "GV_nope" has an id the table lacks, "GV_"
    // has no id at all, and "1st" is too short to hold a prefix and an id.
    const Case cases[] = {
        {"GV_zeta", true, 0.875f, 0.75f}, {"GV_1st", true, 0.375f, 0.25f}, {"GV_nope", false, 0, 0},
        {"GV_", false, 0, 0},             {"1st", false, 0, 0},            {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitName ? c.unitName : "(none)");
        // Removes the unit of the previous case, so that id 42 finds the new one or, in the last
        // case, none.
        hcunitClear();
        if (c.unitName) {
            auto* unit = new HCUnit(42, HCU_BRIGADE);
            std::snprintf(unit->name, sizeof unit->name, "%s", c.unitName);
            hcunitRegister(unit);
        }
        // An earlier case may have hidden these nodes; they must be on the list before the
        // placement decides.
        for (const char* name : {"unit", "unit_1", "unit_2"})
            obLinkObject(node(name));
        vehicle_->unitId = 42;
        decalPlaceUnitNumbers(vehicle_.get());
        for (const char* name : {"unit", "unit_1", "unit_2"}) {
            EXPECT_EQ(inWorldList(node(name)), c.shown) << name;
            if (c.shown) {
                EXPECT_EQ(texCoords(node(name))[0], c.u);
                EXPECT_EQ(texCoords(node(name))[1], c.v);
            }
        }
    }
}

// The name keeps its "AC_" prefix throughout while the branch field changes, which shows that the
// field and not the prefix selects the marking.
TEST_F(Decals, BrigadeDecalOfAUnit)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    HCUnit unit(5, HCU_BRIGADE);
    std::snprintf(unit.name, sizeof unit.name, "AC_1st");
    struct Case {
        uint32_t branch;
        bool found;
        float u, v;
    };
    // Branch 1 takes the ground entry at row 2, column 3 and branch 2 the air entry at row 5,
    // column 6. Branch 3 has no entry in "1st", and 4 is not a branch the lookup translates.
    const Case cases[] = {{1, true, 0.375f, 0.25f}, {2, true, 0.75f, 0.625f}, {3, false, 0, 0}, {4, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branch);
        unit.branch = c.branch;
        // Starting values that no result can have, so an output left unwritten would show.
        int texture = -7;
        float u0 = -1, v0 = -1, u1 = -1, v1 = -1;
        ASSERT_EQ(decalGetBrigadeDecal(&unit, &texture, &u0, &v0, &u1, &v1), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(texture, atlas("brigade_a"));
        EXPECT_EQ(u0, c.u);
        EXPECT_EQ(v0, c.v);
        EXPECT_EQ(u1, c.u + 0.125f);
        EXPECT_EQ(v1, c.v + 0.125f);
    }
    unit.branch = 1;
    // Without the prefix the name has only three characters, so no brigade id is left to look up.
    std::snprintf(unit.name, sizeof unit.name, "1st");
    EXPECT_FALSE(decalGetBrigadeDecal(&unit, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(decalGetBrigadeDecal(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The vehicle code places the markings on every new model instance.
TEST_F(Decals, NewModelInstanceCarriesTheMarkings)
{
    ASSERT_EQ(decalLoadIndividualTextures(), 0);
    OBJECT* model = obNewWorldObject();
    model->flags = OBJECT_GROUP;
    OBJECT* ind = quad("ind", model);
    OBJECT* per = quad("per", model);
    // Registered under the name that the vehicle type's shape gives below, which is how the new
    // vehicle finds this model.
    ASSERT_NE(obpoolRegisterModel("test/decaltank", model), nullptr);
    VehicleType t = type_;
    t.Type = VEH_TYPE_GROUND;
    std::snprintf(t.shape, sizeof t.shape, "test/decaltank");
    vehtypeSetTable({t});
    Vehicle* v = nullptr;
    ASSERT_EQ(vehCreateNewVehicle(&v, 3, 0, 0, 0), 1);
    // The handle must be set before the instance is created, because the individual cell is worked
    // out from it during that call.
    std::strcpy(v->handle, "A");
    vehloadCreateVehicleInstance(v, 0);
    ASSERT_NE(v->modelRoot, nullptr);
    OBJECT* placed = obFindInTree(v->modelRoot, "ind");
    ASSERT_NE(placed, nullptr);
    // The instance must have a node of its own; painting the registered model's node would mark
    // other vehicles built from it.
    ASSERT_NE(placed, ind);
    EXPECT_EQ(placed->textureIndex, atlas("de_armor_individual"));
    EXPECT_EQ(texCoords(placed)[0], 0.625f);
    EXPECT_EQ(texCoords(placed)[1], 0.25f);
    EXPECT_EQ(texCoords(ind)[0], 0.0f) << "the model keeps its own coordinates";
    // personalDecal was not set, and the instance's "per" node is off the list as for number 0.
    EXPECT_FALSE(inWorldList(obFindInTree(v->modelRoot, "per"))) << "no personal number";
    (void)per;
    vehReleaseVehicle(v);
    obpoolRunReleases();
    obpoolRunReleases();
    // Empties the type table again, so the local type does not reach later tests.
    vehtypeSetTable({});
}

// Needs no fixture, as the check works on the string alone and touches no file.
TEST(DecalNames, TextureNamesStayBelowTheDecalFolder)
{
    struct Case {
        const char* name;
        bool safe;
    };
    // Two dots inside a longer name are accepted, and so is a subfolder. Refused are a component
    // of just two dots after either kind of slash, a leading slash or backslash, a colon anywhere
    // and an empty name.
    const Case cases[] = {{"a.dds", true},         {"sub/a.dds", true},   {"a..b.dds", true},
                          {"..", false},           {"../a.dds", false},   {"sub/../../a.dds", false},
                          {"sub\\..\\a.dds", false}, {"/etc/a.dds", false}, {"\\a.dds", false},
                          {"C:a.dds", false},      {"c:\\a.dds", false},  {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(decalIsSafeTextureName(c.name), c.safe) << c.name;
    EXPECT_FALSE(decalIsSafeTextureName(nullptr));
}

} // namespace
