#pragma once
// A private data folder for the sight tests: a drag chart and ammunition files of our own, a
// bitmap font whose every printable character is a 10 x 20 box on the baseline, advancing 12, and a recorder of
// the gunsight's batches.
#include "core/appdirs.h"
#include "../../../tests/support/test_name.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "hud/gunsight.h"
#include "trel/font.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace sightfix {

// Mach number, drag coefficient: a subsonic plateau, the transonic rise, a slow fall.
inline const char* kChart = "0 0.20\n0.8 0.22\n1.0 0.40\n1.2 0.42\n2.0 0.30\n5.0 0.25\n";

inline const char* kAmmo[][2] = {
    {"tankshell", "type=ballistic\nvelocity=800\nbc=2\n"},
    {"slowshell", "type=ballistic\nvelocity=300\nbc=1\n"},
    {"vacuumshell", "type=ballistic\nvelocity=500\nbc=1e12\n"},
    {"mortarbomb", "type=mortar\nvelocity=150\nbc=0.8\n"},
    {"vacuummortar", "type=mortar\nvelocity=100\nbc=1e12\n"},
    {"nodrag", "type=ballistic\nvelocity=500\nbc=0\n"},
    {"bigbomb", "type=bomb\nvelocity=0\nbc=3\n"},
    {"fish", "type=torpedo\nvelocity=20\nbc=5\ntorpedorunspeed=20.577759\n"},
};

struct Batch {
    int primitive;
    std::vector<FontTextVertex> v;
};
inline std::vector<Batch>& batches()
{
    static std::vector<Batch> b;
    return b;
}
inline void record(int primitive, const FontTextVertex* v, int n) { batches().push_back({primitive, {v, v + n}}); }
// Every recorded vertex of one primitive kind, in order.
inline std::vector<FontTextVertex> recorded(int primitive)
{
    std::vector<FontTextVertex> out;
    for (const Batch& b : batches())
        if (b.primitive == primitive)
            out.insert(out.end(), b.v.begin(), b.v.end());
    return out;
}

// The characters of recorded glyph triangles (six vertices each), from their u.
inline std::string glyphText(const std::vector<FontTextVertex>& v, size_t first, size_t count)
{
    std::string s;
    for (size_t i = first; i < first + count && 6 * i < v.size(); ++i)
        s += char(int(std::lround(v[6 * i].u * 256)));
    return s;
}

inline bool fontFile(const char* path, std::string* out)
{
    int size = 0;
    if (std::sscanf(path, "Fonts/western%d.fnt", &size) != 1)
        return false;
    char head[256];
    std::snprintf(head, sizeof head,
                  "info face=\"t\" size=%d\ncommon lineHeight=%d base=%d scaleW=256 scaleH=256 pages=1\n"
                  "page id=0 file=\"t.dds\"\nchars count=95\n",
                  size, size + 2, size);
    *out = head;
    for (int c = 32; c < 127; ++c) {
        char line[128];
        // x = the character code, so a glyph's u tells which character it is.
        // The box runs from the pen's baseline (y 0) up 20 and right 10.
        std::snprintf(line, sizeof line,
                      "char id=%d x=%d y=0 width=10 height=20 xoffset=0 yoffset=%d xadvance=12 page=0\n", c, c,
                      size - 20);
        *out += line;
    }
    return true;
}
inline int fontTexture(const char*, uint32_t, uint32_t) { return 0; }
inline bool fontTextureInfo(int, uint32_t* glName, int* w, int* h)
{
    *glName = 0;
    *w = *h = 256;
    return true;
}

class SightData : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = appDataDir;
        root_ = std::filesystem::temp_directory_path() /
                ("sights_" + std::to_string(getpid()) + "_" +
                 testFileNamePart());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        appDataDir = root_.string();
        fsSetMode(0);
        dbgSetCategories(DBG_OLD, true);
        std::string list;
        for (const auto& a : kAmmo) {
            list += std::string(a[0]) + "\n";
            write(std::string("vehicles/ammo/") + a[0], a[1]);
        }
        write("vehicles/ammo.txt", list);
        write("vehicles/mcg1.txt", kChart);
        weapReadBallisticsChart();
        fontSetHost(FontHost{fontTexture, fontTextureInfo, fontFile, nullptr, false});
        ASSERT_EQ(Trel::fontInit(), 1);
        batches().clear();
        persGunsightSetFlushHook(record);
        persGunsightSetDeviceDraw(false);
        persGunsightClearAll();
        persGunsightControls() = GunsightControls{};
        persGunsightPen().textScaleX = persGunsightPen().textScaleY = 1;
    }
    void TearDown() override
    {
        persGunsightClearAll();
        persGunsightSetFlushHook(nullptr);
        persGunsightSetDeviceDraw(true);
        Trel::fontKill();
        weapAmmoKill();
        appDataDir = saved_;
        std::filesystem::remove_all(root_);
    }
    void write(const std::string& rel, const std::string& text)
    {
        const auto path = root_ / rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static weapAmmoType* ammo(const char* name)
    {
        weapAmmoType* a = nullptr;
        fmFindAmmoType(&a, name);
        return a;
    }
    // Loads text as the main sight; the log lines it wrote.
    std::string loadMain(const std::string& text)
    {
        persGunsightReset(persGunsightRecord(0));
        ::testing::internal::CaptureStderr();
        persGunsightLoadText(persGunsightRecord(0), "test.gs", text.data(), int(text.size()));
        return ::testing::internal::GetCapturedStderr();
    }
    std::string drawMain()
    {
        batches().clear();
        ::testing::internal::CaptureStderr();
        persGunsightBeginFrame();
        persGunsightDraw(0);
        return ::testing::internal::GetCapturedStderr();
    }
    std::filesystem::path root_;
    std::string saved_;
};

} // namespace sightfix

#include "world/dof.h"
#include "world/ob.h"

#include <memory>

namespace sightfix {

// Model nodes for the tests: plain nodes and DOF nodes whose comment names their kind, turning
// about z over -180 .. 180 degrees. The world's object lists must be up (obmainInit).
class ModelBuilder {
public:
    OBJECT* node(const char* name, OBJECT* parent)
    {
        OBJECT* o = obNewWorldObject();
        std::snprintf(o->name, sizeof o->name, "%s", name);
        o->flags = OBJECT_VISIBLE;
        if (parent)
            obtreeAppendChild(parent, o);
        return o;
    }
    OBJECT* dofNode(const char* name, const char* comment, OBJECT* parent)
    {
        OBJECT* o = node(name, parent);
        o->flags |= OBJECT_DOF;
        o->dof = new DOF_NODE{};
        params_.push_back(std::make_unique<DOF_PARAMS>());
        DOF_PARAMS* p = params_.back().get();
        *p = {};
        p->xAxisPoint[0] = 1;
        p->xyPlanePoint[1] = 1;
        p->rotMin[2] = -180;
        p->rotMax[2] = 180;
        o->dof->params = p;
        obSetComment(o, comment);
        return o;
    }
    static void apply(OBJECT* root) { dofApplyAll(root, dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE); }

private:
    std::vector<std::unique_ptr<DOF_PARAMS>> params_;
};

} // namespace sightfix

#include "../../../tests/fakes/player_vehicle.h"
#include "hud/bombsight.h"
#include "ml/mlmodel.h"
#include "veh/vehcmp.h"
#include "veh/vehmount.h"
#include "weap/weap.h"

#include <cstring>

namespace sightfix {

// The player in a bomber whose mount "bombbay" carries the bomb ammunition, with a model root;
// buildSight adds the sight head. The world's object lists must be up.
struct Bomber {
    explicit Bomber(weapAmmoType* bomb)
    {
        weapon.ammo[0] = bomb;
        mount.slots[0].weapon = &weapon;
        std::strcpy(mount.mountName, "bombbay");
        components[0].type = VEH_COMP_WEAPONMOUNT;
        components[0].detail = &mount;
        table.count = 1;
        table.components = components;
        own()->components = &table;
        root = model.node("bomber", nullptr);
        own()->objectTree = root;
    }
    ~Bomber()
    {
        persBombsightRelease();
        own()->components = nullptr;
    }
    Bomber(const Bomber&) = delete;
    Bomber& operator=(const Bomber&) = delete;
    VehicleModelData* own() { return player.own(); }
    void buildSight(bool withForesight = true)
    {
        OBJECT* pivot = model.dofNode("pivot", "bmpivot", root);
        model.dofNode("alt", "balt", pivot);
        model.dofNode("spd", "bspeed", pivot);
        if (withForesight)
            model.dofNode("fore", "bforesight", pivot);
        model.dofNode("back", "bbacksight", pivot);
        ModelBuilder::apply(root);
    }
    FakePlayerVehicle player{VEH_TYPE_AIR};
    weaponType weapon{};
    VehicleWeaponMount mount{};
    VehicleComponent components[1]{};
    VehicleComponentTable table{};
    ModelBuilder model;
    OBJECT* root = nullptr;
};

} // namespace sightfix
