// The collision shapes file of dropped weapons: generated files read through the file layer,
// keys, fallback to the type's default entry, element placement and the bounded reader.
#include "phys/fptpscolliders.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace fs = std::filesystem;

class Colliders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's files;
        // leftovers under the same id are removed first.
        root = fs::temp_directory_path() / ("colliders" + std::to_string(getpid()));
        fs::remove_all(root);
        // Opening a file for writing creates no directories, so the folder of the shapes file is
        // made first.
        fs::create_directories(root / "tslData" / "TPS" / "meshes");
        fsSetMode(0);
        fsSetLooseDataDir(root.string());
        // The shape table outlives a test, so it is emptied on both sides of each one.
        fpTPSClearWeaponShapes();
    }
    void TearDown() override
    {
        fpTPSClearWeaponShapes();
        fs::remove_all(root);
    }
    void write(const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the reader opens the file. Truncation lets a test write a second, shorter file
        // over the first.
        std::ofstream(root / WeaponShapeLoader::kPath, std::ios::binary | std::ios::trunc) << text;
    }
    fs::path root;
};

TEST_F(Colliders, ModelsCapsulesAndLinksAreRead)
{
    write("<?xml version=\"1.0\"?>\n<colliders><group>"
          "<model type=\"1\" weapon=\"7\" damp=\"true\">"
          "<capsule mass=\"8.5\" length=\"1.1\" diameter=\"0.08\">"
          "<rotate x=\"1\" y=\"0\" z=\"0\" w=\"1\"/><offset x=\"0.1\" y=\"-0.2\" z=\"0.3\"/></capsule>"
          "<capsule mass=\"1\" length=\"0.2\"/>"
          "<link bone=\"Bip01 R Hand\" chance=\"0.25\" duration=\"300\"/><link/>"
          "</model></group></colliders>");
    fpTPSReadColliders();
    ASSERT_EQ(fpTPSWeaponShapeCount(), 1u);
    const WeaponShapeSet* s = fpTPSFindWeaponShapes(1, 7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, 1);
    EXPECT_EQ(s->weapon, 7);
    EXPECT_TRUE(s->damp);
    ASSERT_EQ(s->capsules.size(), 2u);
    const WeaponCapsule& c = s->capsules[0];
    EXPECT_DOUBLE_EQ(c.mass, 8.5);
    EXPECT_DOUBLE_EQ(c.length, 1.1);
    EXPECT_DOUBLE_EQ(c.diameter, 0.08);
    EXPECT_DOUBLE_EQ(c.rotateX, 1);
    EXPECT_DOUBLE_EQ(c.rotateW, 1);
    EXPECT_DOUBLE_EQ(c.offsetX, 0.1);
    EXPECT_DOUBLE_EQ(c.offsetY, -0.2);
    EXPECT_DOUBLE_EQ(c.offsetZ, 0.3);
    // The second capsule names neither a diameter nor a rotation. Absent values read as zero,
    // rotateW included, so no identity rotation is filled in.
    EXPECT_DOUBLE_EQ(s->capsules[1].diameter, 0);
    EXPECT_DOUBLE_EQ(s->capsules[1].rotateW, 0);
    ASSERT_EQ(s->links.size(), 2u);
    EXPECT_EQ(s->links[0].bone, "Bip01 R Hand");
    EXPECT_FLOAT_EQ(s->links[0].chance, 0.25f);
    EXPECT_EQ(s->links[0].duration, 300);
    // The empty link shows the defaults: no bone, a chance of 1 rather than 0, and a duration of
    // 0.
    EXPECT_EQ(s->links[1].bone, "");
    EXPECT_FLOAT_EQ(s->links[1].chance, 1.0f);
    EXPECT_EQ(s->links[1].duration, 0);
}

TEST_F(Colliders, KeysFallbackAndBooleans)
{
    write("<r>"
          "<model type=\"0\" weapon=\"3\"><capsule mass=\"1\"/></model>"
          "<model type=\"0\" weapon=\"3\" damp=\"TRUE\"><capsule mass=\"2\"/><capsule mass=\"3\"/></model>"
          "<model type=\"2\" weapon=\"0\" damp=\"1\"><capsule mass=\"4\"/></model>"
          "<model type=\"5\" weapon=\"9\" damp=\"yes\"/>"
          "</r>");
    fpTPSReadColliders();
    // Four models but three keys, as 0/3 occurs twice. The later model replaces the earlier one
    // whole: two capsules starting with mass 2, not three starting with mass 1.
    EXPECT_EQ(fpTPSWeaponShapeCount(), 3u);
    struct Row {
        int type, weapon;
        bool found;
        double firstMass;
        size_t capsules;
        bool damp;
    } rows[] = {
        {0, 3, true, 2, 2, true},   // the later model wins, "TRUE" is true
        {2, 0, true, 4, 1, false},  // "1" is false
        {2, 11, true, 4, 1, false}, // weapon 0 serves every number of its type
        {0, 0, false, 0, 0, false}, // no default entry: none
        {0, 4, false, 0, 0, false},
        {5, 9, true, 0, 0, false},  // "yes" is false
        {5, 0, false, 0, 0, false}, // weapon 0 has no fallback of its own
    };
    for (const Row& r : rows) {
        // The exact key goes first, then weapon 0 of the same type: 2/11 ends at the 2/0 entry,
        // while 0/4 finds nothing because type 0 has only weapon 3.
        const WeaponShapeSet* s = fpTPSFindWeaponShapes(r.type, r.weapon);
        ASSERT_EQ(s != nullptr, r.found) << r.type << "/" << r.weapon;
        if (!s)
            continue;
        EXPECT_EQ(s->damp, r.damp) << r.type << "/" << r.weapon;
        ASSERT_EQ(s->capsules.size(), r.capsules) << r.type << "/" << r.weapon;
        // 5/9 is found but has no capsules, so there is no first mass to compare.
        if (r.capsules) {
            EXPECT_DOUBLE_EQ(s->capsules[0].mass, r.firstMass);
        }
    }
}

TEST_F(Colliders, MisplacedElementsAreIgnored)
{
    write("<r>"
          "<capsule mass=\"9\"/><link bone=\"stray\"/>"   // outside a model
          "<model type=\"3\">"
          "<rotate w=\"1\" x=\"1\"/><offset x=\"5\"/>"      // directly in the model
          "<capsule mass=\"1\"><link bone=\"inner\"/><capsule mass=\"7\"/></capsule>" // nested: ignored
          "<wrapper><capsule mass=\"2\"><offset z=\"0.5\"/></capsule></wrapper>"       // any depth
          "</model></r>");
    fpTPSReadColliders();
    // The model gives no weapon, which files it under 0.
    const WeaponShapeSet* s = fpTPSFindWeaponShapes(3, 0);
    ASSERT_NE(s, nullptr);
    // Of the four capsules, mass 9 lies outside the model and mass 7 inside another capsule, so
    // only masses 1 and 2 are kept.
    ASSERT_EQ(s->capsules.size(), 2u);
    EXPECT_DOUBLE_EQ(s->capsules[0].mass, 1);
    // The rotation and offset written directly in the model do not carry over to the capsule that
    // follows them.
    EXPECT_DOUBLE_EQ(s->capsules[0].rotateW, 0);
    EXPECT_DOUBLE_EQ(s->capsules[0].offsetX, 0);
    EXPECT_DOUBLE_EQ(s->capsules[1].mass, 2);
    EXPECT_DOUBLE_EQ(s->capsules[1].offsetZ, 0.5);
    EXPECT_TRUE(s->links.empty());
}

TEST_F(Colliders, EachReadReplacesTheTableAndAMissingFileEmptiesIt)
{
    write("<r><model type=\"1\"/><model type=\"2\"/></r>");
    fpTPSReadColliders();
    EXPECT_EQ(fpTPSWeaponShapeCount(), 2u);
    write("<r><model type=\"4\"/></r>");
    fpTPSReadColliders();
    EXPECT_EQ(fpTPSWeaponShapeCount(), 1u);
    // Type 1 is gone: a read does not merge into the old table.
    EXPECT_EQ(fpTPSFindWeaponShapes(1, 0), nullptr);
    fs::remove(root / WeaponShapeLoader::kPath);
    // Keeps the reader's messages out of the test output; their text is not checked.
    testing::internal::CaptureStderr();
    fpTPSReadColliders();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fpTPSWeaponShapeCount(), 0u);
    write("not xml at all <<<");
    testing::internal::CaptureStderr();
    fpTPSReadColliders();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fpTPSWeaponShapeCount(), 0u);
}

TEST_F(Colliders, EntitiesStayInternalAndBounded)
{
    // A small internal entity is substituted; an exponentially expanding one is cut off by the
    // parser rather than filling memory; an external one is never fetched.
    std::ofstream(root / "secret.txt") << "77";
    std::string laughs = "<!ENTITY a0 \"1\">";
    // Each entity holds ten copies of the one before: a1 is ten digits, a2 a hundred, and a30
    // would be 10 to the power of 30.
    for (int i = 1; i <= 30; i++) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; k++)
            laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    // The relative path climbs out of meshes, TPS and tslData to the root, where the text file
    // lies.
    write("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY two \"2\"><!ENTITY ext SYSTEM \"../../../secret.txt\">" +
          laughs + "]><r><model type=\"&two;\" weapon=\"5\"/><model type=\"6\" weapon=\"&ext;\"/>"
                   "<model type=\"8\" weapon=\"&a30;\"/></r>");
    testing::internal::CaptureStderr();
    fpTPSReadColliders();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(fpTPSFindWeaponShapes(2, 5), nullptr);
    for (int type : {6, 8}) {
        // Either refused or stored with the number that was read: never the file's "77".
        const WeaponShapeSet* s = fpTPSFindWeaponShapes(type, 77);
        // A hit alone proves nothing, since the lookup can fall back to the type's weapon 0 entry;
        // the stored number tells the two apart.
        if (s) {
            EXPECT_NE(s->weapon, 77) << type;
        }
    }
}

} // namespace
