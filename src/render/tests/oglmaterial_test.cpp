// GL materials: slots, program look-up, copies, and the material library.
#include "render/tests/matfix.h"

#include "core/fs.h"

#include <gmock/gmock.h>

namespace {

using matfix::MatTest;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using MaterialSlots = MatTest;

TEST_F(MaterialSlots, SlotsCarryTheEntrysGlNameTargetAndLevelsAndGrowBySlotPlusFour)
{
    // The indices used below come from the texture table; the slot copies the entry's values,
    // which is what the test compares.
    int diffuse = loadTexture("diffuse.dds", 0, 0);
    ASSERT_GE(diffuse, 0);
    const OglTexture* entry = oglGetTextureEntry(diffuse);
    ASSERT_NE(entry->glName, 0u);

    RefPtr<oglMaterial> m(new oglMaterial);
    m->setTextureCount(3);
    EXPECT_EQ(m->textureSlotCount(), 3);
    // Setting a slot past the end grows the array to slot + 4, so slot 9 gives 13 slots, 0 to 12.
    m->setTexture(9, diffuse);
    EXPECT_EQ(m->textureSlotCount(), 13);
    EXPECT_EQ(m->textureName(9), entry->glName);
    EXPECT_EQ(m->textureTarget(9), entry->glTarget);
    EXPECT_EQ(m->mipLevels(9), entry->mipCount);
    EXPECT_EQ(m->textureName(12), 0u) << "new slots are empty";

    // An index of -1 empties the slot but doesn't shrink the array.
    m->setTexture(9, -1);
    EXPECT_EQ(m->textureName(9), 0u);
    EXPECT_EQ(m->textureTarget(9), 0u);
    EXPECT_EQ(m->mipLevels(9), 0);

    // Past the table: nothing changes, nothing grows.
    m->setTexture(2, diffuse);
    for (int bad : {int(OGL_MAX_TEXTURES), int(OGL_MAX_TEXTURES) + 1, 65535}) {
        m->setTexture(2, bad);
        // Slot 40 doesn't exist yet, so a bad index checked only after growing would show up as 44
        // slots.
        m->setTexture(40, bad);
        EXPECT_EQ(m->textureName(2), entry->glName) << bad;
        EXPECT_EQ(m->textureSlotCount(), 13) << bad;
    }

    // Slot numbers no unit has, where slot + 4 would wrap: refused.
    for (unsigned bad : {oglMaterial::kMaxSlots, 0xFFFFFFFCu, 0xFFFFFFFFu}) {
        m->setTexture(bad, diffuse);
        m->setTextureName(bad, 5, GL_TEXTURE_2D);
        EXPECT_EQ(m->textureSlotCount(), 13) << bad;
        EXPECT_EQ(m->textureName(bad), 0u) << bad;
    }

    // The argument is a slot number, not a count: slot 12 exists among 13, while slot 13 doesn't
    // and brings 13 + 4 = 17.
    m->reserveTextureSlots(12);
    EXPECT_EQ(m->textureSlotCount(), 13);
    m->reserveTextureSlots(13);
    EXPECT_EQ(m->textureSlotCount(), 17);
    // Unlike the growing calls, this one sets the exact size and can shrink the array.
    m->setTextureCount(1);
    EXPECT_EQ(m->textureSlotCount(), 1);
}

TEST_F(MaterialSlots, TextureObjectsAreAppliedFirstAndKeepTheSlotsLevels)
{
    RefPtr<oglMaterial> m(new oglMaterial);
    m->setTexture(0, loadTexture("diffuse.dds", 0, 0));
    int levels = m->mipLevels(0);
    RefPtr<Texture2D> t(new Texture2D);
    t->setTextureSize(4, 4);
    t->setInternalFormat(GL_RGBA8);
    ASSERT_EQ(t->getTextureObject(0), nullptr);
    // A new Texture2D has no GL object until it is applied. The material has to apply it before it
    // copies the name, or the slot would hold no texture.
    m->setTextureObject(0, t.get());
    ASSERT_NE(t->getTextureObject(0), nullptr);
    EXPECT_EQ(m->textureName(0), t->getTextureObject(0)->name());
    EXPECT_EQ(m->textureTarget(0), uint32_t(GL_TEXTURE_2D));
    // The level count still comes from the table texture set before; only name and target are
    // replaced.
    EXPECT_EQ(m->mipLevels(0), levels);
    m->setTextureObject(6, t.get());
    EXPECT_EQ(m->textureSlotCount(), 10);
}

TEST_F(MaterialSlots, ProgramByNameIsCachedAndForgottenOnRename)
{
    RefPtr<oglMaterial> m(new oglMaterial);
    EXPECT_FALSE(m->usesProgram());
    EXPECT_EQ(m->getProgram(), nullptr) << "no name, no program";
    m->setProgramName("normalmap");
    EXPECT_TRUE(m->usesProgram());
    glslProgram* normal = m->getProgram();
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->name(), "normalmap");
    // The material remembers the program it found. A rename has to drop it, or the old normalmap
    // program would come back here instead of null.
    m->setProgramName("nosuchprogram");
    EXPECT_EQ(m->getProgram(), nullptr);
    // Which of the two programs can be found depends on the profile the fixture runs with.
    m->setProgramName(legacy_ ? "ocean" : "water");
    ASSERT_NE(m->getProgram(), nullptr);

    m->legacyMaterial = 3;
    m->setTexture(4, loadTexture("diffuse.dds", 0, 0));
    // The copy takes over name, program, slots and legacyMaterial but starts its own reference
    // count, held here by the new RefPtr alone.
    RefPtr<oglMaterial> copy(new oglMaterial(*m));
    EXPECT_EQ(copy->getProgram(), m->getProgram());
    EXPECT_EQ(copy->programName(), m->programName());
    EXPECT_EQ(copy->legacyMaterial, 3);
    EXPECT_EQ(copy->textureSlotCount(), m->textureSlotCount());
    EXPECT_EQ(copy->textureName(4), m->textureName(4));
    EXPECT_EQ(copy->referenceCount(), 1);
}

TEST_F(MaterialSlots, ApplyMakesTheProgramCurrentOrFallsBackToDefault)
{
    RefPtr<oglMaterial> m(material("normalmap"));
    m->apply();
    ASSERT_NE(oglGetCurrentProgram(), nullptr);
    EXPECT_EQ(oglGetCurrentProgram()->name(), "normalmap");
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The switch to unit 1 was made directly in GL. Both GL and the renderer's remembered unit go
    // back to 0, so that later binds land on the right unit.
    glActiveTexture(GL_TEXTURE0);
    oglSetActiveTextureUnit(0);
    EXPECT_EQ(GLuint(bound), m->textureName(1)) << "slot 1 on unit 1";

    // The material keeps its program name, but apply now has to pick the default program.
    m->setUseProgram(false);
    m->apply();
    ASSERT_NE(oglGetCurrentProgram(), nullptr);
    EXPECT_EQ(oglGetCurrentProgram()->name(), "default");
    // No program may stay current after the test.
    oglUseNoProgram();
}

// ---------------------------------------------------------------- library

class MaterialLibrary : public MatTest {
protected:
    // The flag has to be set before the base SetUp runs, as that is where it can take effect. The
    // library tests use no programs, so the shaders aren't needed.
    void SetUp() override
    {
        loadShaders_ = false;
        MatTest::SetUp();
    }
};

TEST_F(MaterialLibrary, EntriesByNameWithUsersColoursAndTextures)
{
    const std::string longName(100, 'n');
    // Six elements, four named entries: the second "default" joins the first and the element
    // without a name adds none, which gives the count of 4 checked at the end.
    folder_.write("materials.xml", "<?xml version=\"1.0\"?>\n<materials>\n"
                                   "<material name=\"default\" power=\"12\">"
                                   "<diffuse r=\"0.5\" g=\"0.25\" b=\"1\" a=\"1\"/></material>\n"
                                   "<material name=\"foliage\" texture=\"diffuse.dds\"/>\n"
                                   "<material name=\"rock\" texture=\"missing.dds\" texture2=\"x.dds\"/>\n"
                                   "<material name=\"default\"/>\n"
                                   "<material/>\n"
                                   "<material name=\"" + longName + "\"/>\n"
                                   "</materials>\n");
    CaptureStderr();
    ASSERT_TRUE(oglLoadMaterialLibrary("materials.xml"));
    std::string log = GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("Material loaded: default"));
    EXPECT_THAT(log, HasSubstr("Material texture file not found: missing.dds"));

    int def = oglFindMaterial("default");
    ASSERT_GE(def, 0);
    EXPECT_EQ(oglGetLibraryDefaultMaterial(), def);
    EXPECT_EQ(oglGetFoliageMaterial(), oglFindMaterial("foliage"));
    const OglMaterialDesc* c = oglGetMaterialColors(def);
    // The repeated "default" has no colours of its own and must not reset those of the first.
    EXPECT_FLOAT_EQ(c->diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(c->diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(c->power, 12);

    OglMaterial* table = nullptr;
    oglGetMaterials(&table);
    EXPECT_STREQ(table[def].users, " library") << "a second description adds a user";
    EXPECT_GE(table[oglFindMaterial("foliage")].textureIndex, 0);
    int rock = oglFindMaterial("rock");
    ASSERT_GE(rock, 0);
    // A missing texture file is only logged: the entry is still made, with -1 for its texture.
    EXPECT_EQ(table[rock].textureIndex, -1);
    EXPECT_STREQ(table[rock].textureFile2, "x.dds");
    // The 100 characters are cut to 63, so the look-up uses the shortened name.
    EXPECT_GE(oglFindMaterial(std::string(63, 'n').c_str()), 0) << "long names are cut to fit";
    EXPECT_EQ(oglGetNamedMaterialCount(), 4);
}

TEST_F(MaterialLibrary, UnreadableOrRootlessFilesLoadNothing)
{
    folder_.write("empty.xml", "");
    folder_.write("bad.xml", "<materials><material name=\"a\"");
    // The entity's text would come from a file on disk. A parser that fetched it would put that
    // file's content into the material's name.
    folder_.write("entity.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE m [<!ENTITY e SYSTEM \"/etc/hostname\">]>\n"
                                "<materials><material name=\"&e;\"/></materials>\n");
    EXPECT_FALSE(oglLoadMaterialLibrary("nosuch.xml"));
    EXPECT_FALSE(oglLoadMaterialLibrary("empty.xml"));
    // The results of these two loads aren't checked; what counts is which names end up in the
    // table.
    oglLoadMaterialLibrary("bad.xml");
    oglLoadMaterialLibrary("entity.xml");
    OglMaterial* table = nullptr;
    int n = oglGetMaterials(&table);
    for (int i = 0; i < n; ++i)
        if (table[i].useCount) {
            // Such a text file normally ends with a line break, so a line break in a name would
            // give it away. Unused entries are skipped.
            EXPECT_EQ(strstr(table[i].name, "\n"), nullptr) << "no external entity text: " << table[i].name;
        }
}

TEST_F(MaterialLibrary, ModelAndTreeFormsShareEntriesByName)
{
    // Zeroed first, so the fields not set below are null or 0.
    OglLibraryMaterial d = {};
    d.name = "hull";
    d.textureFile = "diffuse.dds";
    int a = -1, b = -1;
    EXPECT_TRUE(obcAddMaterial(d, "UNKOWN", &a));
    // The second add finds the name and returns the same index instead of making another entry.
    EXPECT_TRUE(obcAddMaterial(d, "UNKOWN", &b));
    EXPECT_EQ(a, b);
    d.name = "other";
    d.textureFile = "missing.dds";
    EXPECT_FALSE(obcAddMaterial(d, "UNKOWN", &b)) << "a texture that can't be found fails the add";
    float colours[17] = {};
    int t = oglCreateMaterial("Leaf_oak", "ARBT", colours);
    EXPECT_GE(t, 0);
    // Creating it again for the same user returns the same entry, and the users text checked below
    // still names ARBT only once.
    EXPECT_EQ(oglCreateMaterial("Leaf_oak", "ARBT", colours), t);
    OglMaterial* table = nullptr;
    oglGetMaterials(&table);
    EXPECT_STREQ(table[t].users, " ARBT");
}

} // namespace
