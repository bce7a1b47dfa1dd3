// Material and light tables read back from GL.
#include "render/tests/ogl_fixture.h"

#include <algorithm>

namespace {

using MaterialTest = OglTest;

// Only the diffuse red and the power vary, so a test can tell two materials apart by one colour
// channel and the shininess. The fixed channels all lie within 0 to 1, so clamping shows only
// where a test passes or writes a value outside that range.
OglMaterialDesc colours(float red, float power)
{
    OglMaterialDesc d = {};
    d.diffuse = {red, 0.5f, 0.25f, 1};
    d.ambient = {0.1f, 0.2f, 0.3f, 1};
    d.specular = {1, 1, 1, 1};
    d.emissive = {0, 0, 0, 1};
    d.power = power;
    return d;
}

TEST_F(MaterialTest, AddClampsColoursAndDefaultsThePower)
{
    // One add covers both ends of the clamp: red 1.5 must come back as 1 and the ambient green of
    // -2 as 0. A power of 0 counts as not given and is replaced by 5.
    OglMaterialDesc d = colours(1.5f, 0);
    d.ambient.g = -2;
    int m = oglAddMaterial(&d);
    ASSERT_GE(m, 0);
    const OglMaterialDesc* c = oglGetMaterialColors(m);
    EXPECT_FLOAT_EQ(c->power, 5);
    EXPECT_FLOAT_EQ(c->diffuse.r, 1);
    EXPECT_FLOAT_EQ(c->ambient.g, 0);
    EXPECT_FLOAT_EQ(oglGetMaterialColors(999)->diffuse.r, 0) << "an unused entry reads as all zero";
}

TEST_F(MaterialTest, TheTableGrowsBySixteenAndReusesFreedEntries)
{
    OglMaterialDesc d = colours(0.5f, 10);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(oglAddMaterial(&d), i);
    // oglGetMaterials returns the table's capacity, not the number of entries in use. Sixteen adds
    // fill handles 0 to 15 exactly; the next one returns 16 and takes the capacity to 32, while
    // the active count is 17.
    EXPECT_EQ(oglGetMaterials(nullptr), 16);
    EXPECT_EQ(oglAddMaterial(&d), 16);
    OglMaterial* table = nullptr;
    EXPECT_EQ(oglGetMaterials(&table), 32);
    EXPECT_EQ(oglGetActiveMaterialCount(), 17);

    oglReleaseMaterial(3);
    EXPECT_FALSE(oglIsMaterialValid(3));
    oglReleaseMaterial(3); // already free: nothing changes
    EXPECT_EQ(oglGetActiveMaterialCount(), 16);
    // Without a description the reused entry keeps its earlier colours.
    EXPECT_EQ(oglAddMaterial(nullptr), 3);
    oglGetMaterials(&table);
    // The freed slot 3 is handed out ahead of the untouched slots from 17 up. Its power is still
    // the 10 from the first fill, so a caller who adds without a description must not expect
    // defaults in a reused entry.
    EXPECT_EQ(table[3].reused, 1);
    EXPECT_FLOAT_EQ(table[3].colours.power, 10);
}

TEST_F(MaterialTest, SetMaterialLoadsGlOnlyOnAChange)
{
    OglMaterialDesc a = colours(0.8f, 20), b = colours(0.2f, 40);
    int ma = oglAddMaterial(&a);
    int mb = oglAddMaterial(&b);
    // The checks below need the first add to return 0, the handle that counts as current after
    // start-up.
    ASSERT_EQ(ma, 0);
    // 0 is already current after start-up: nothing is loaded.
    GLfloat before[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, before);
    EXPECT_EQ(oglSetMaterial(0), 1);
    GLfloat after[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, after);
    EXPECT_FLOAT_EQ(after[0], before[0]);

    EXPECT_EQ(oglSetMaterial(mb), 1);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, after);
    EXPECT_FLOAT_EQ(after[0], 0.2f);
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(shininess, 40);

    // While the lock is on, oglSetMaterial still returns 1 but mb stays current, so the return
    // value doesn't tell whether the switch took place. It is 0 only for a bad handle, here one
    // outside the table and one already released.
    oglLockMaterial(1);
    EXPECT_EQ(oglSetMaterial(ma), 1);
    EXPECT_EQ(oglGetCurrentMaterial(), mb);
    oglLockMaterial(0);
    EXPECT_EQ(oglSetMaterial(500), 0);
    oglReleaseMaterial(ma);
    EXPECT_EQ(oglSetMaterial(ma), 0);
}

TEST_F(MaterialTest, NamesCompareExactly)
{
    int m = oglAddMaterial(nullptr);
    ASSERT_EQ(oglSetMaterialEntryName(m, "Interior_Wall_With_A_Name_Longer_Than_Sixty_Three_Characters_Is_Cut_Here"), 1);
    OglMaterial* table = nullptr;
    oglGetMaterials(&table);
    // Building a string from the field needs a terminator, so the cut must leave 63 characters
    // with a zero after them.
    EXPECT_EQ(std::string(table[m].name).size(), 63u);
    oglRegisterMaterialName("steel", m);
    EXPECT_EQ(oglFindMaterial("steel"), m);
    EXPECT_EQ(oglFindMaterial("Steel"), -1);
    EXPECT_EQ(oglGetNamedMaterialCount(), 1);
    // Entry 40 was never added, so there is nothing to name and the call returns 0.
    EXPECT_EQ(oglSetMaterialEntryName(40, "free"), 0);
}

// Position (1, 2, 3) and direction (0, 0, -1) are filled in whatever the type. A directional light
// that used its position by mistake would therefore read back as 1, 2, 3 and not as 0, 0, 1.
OglLightDesc light(uint32_t type, float range)
{
    OglLightDesc d = {};
    d.type = type;
    d.diffuse = {1, 0.5f, 0.25f, 1};
    d.position[0] = 1;
    d.position[1] = 2;
    d.position[2] = 3;
    d.direction[2] = -1;
    d.range = range;
    return d;
}

TEST_F(MaterialTest, LightsLoadIntoTheFixedFunctionLights)
{
    OglLightDesc sun = light(3, 0);
    int s = oglAddLight(&sun);
    ASSERT_EQ(s, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    // Directional: position is the negated direction with w 0 (GL stores it in eye space;
    // the model-view is identity after start-up).
    GLfloat p[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], 0);
    EXPECT_FLOAT_EQ(p[2], 1);
    EXPECT_FLOAT_EQ(p[3], 0);

    OglLightDesc shortPoint = light(1, 0.5f);
    int sp = oglAddLight(&shortPoint);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + sp)) << "a point light of range 1 or less ends switched off";

    OglLightDesc point = light(1, 50);
    int pt = oglAddLight(&point);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + pt));
    // Starting at -1 keeps a query that writes nothing from passing as the expected 0.
    GLfloat linear = -1;
    glGetLightfv(GL_LIGHT0 + pt, GL_LINEAR_ATTENUATION, &linear);
    EXPECT_FLOAT_EQ(linear, 0) << "adding resets the attenuation to 1, 0, 0";
    // Writing the light's own record back unchanged is enough to change GL: oglSetLight derives
    // the linear attenuation from the range, 1 / 50 = 0.02, where oglAddLight had left it at 0.
    OglLight record = *oglGetLight(pt);
    oglSetLight(pt, &record);
    glGetLightfv(GL_LIGHT0 + pt, GL_LINEAR_ATTENUATION, &linear);
    EXPECT_FLOAT_EQ(linear, 1.0f / 50);

    // With its flags cleared the light is switched off and its colour goes too: the diffuse red of
    // 1 reads back as 0.
    record.flags = 0;
    oglSetLight(pt, &record);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + pt));
    GLfloat diffuse[4];
    glGetLightfv(GL_LIGHT0 + pt, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0);

    EXPECT_EQ(oglEnableLight(7, true), 0);
    EXPECT_EQ(oglEnableLight(s, false), 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    // A switch the cache already knows is not sent again.
    glEnable(GL_LIGHT0);
    oglEnableLight(s, false);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    // The cache holds "off" while GL was switched on directly. GL has to match the cache again, or
    // the check under the lock below would find the light on for the wrong reason.
    glDisable(GL_LIGHT0);

    // A locked lighting state freezes the table.
    oglLockRenderState(oglRENDERSTATE_LIGHTING, true);
    // As with a locked material, the call reports 1 although nothing changes.
    EXPECT_EQ(oglEnableLight(s, true), 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    oglLockRenderState(oglRENDERSTATE_LIGHTING, false);
}

TEST_F(MaterialTest, TheLightTableHoldsAtMostSixteen)
{
    OglLightDesc sun = light(3, 0);
    int added = 0;
    // A full table answers with a negative handle, which ends the loop. A driver that reports 8
    // lights gives 8 adds; one that reports 32 still gives 16.
    while (oglAddLight(&sun) >= 0)
        ++added;
    EXPECT_EQ(added, std::min(oglGetCaps().maxLights, 16));
}

TEST_F(MaterialTest, KillSwitchesLightsOffAndDropsDisplayLists)
{
    OglLightDesc sun = light(3, 0);
    oglAddLight(&sun);
    int m = oglAddMaterial(nullptr);
    OglMaterial* table = nullptr;
    oglGetMaterials(&table);
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEndList();
    // The list is handed over by writing its name into the entry; from then on oglKill deletes it
    // together with the table.
    table[m].displayList = list;
    // Only the device goes down here. The window's context stays current, so GL can still be
    // queried below, and TearDown skips its own oglKill because the device is no longer up.
    oglKill();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsList(list));
    EXPECT_EQ(oglGetMaterials(nullptr), 0);
    EXPECT_FALSE(oglIsMaterialValid(m));
    GLint control = 0;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
    EXPECT_EQ(control, GL_SINGLE_COLOR);
}

} // namespace
