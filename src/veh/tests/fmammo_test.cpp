// Ammunition types: list and key files, defaults, "use_new_he" order, fuze types and look-ups.
#include "veh/ammocheck.h"
#include "veh/fmammo.h"
#include "vehdata_fixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Frees the loaded ammunition table after each test, since it outlives the call that reads it and
// would otherwise carry records into the next test.
class Ammo : public VehDataTest {
protected:
    void TearDown() override
    {
        fmFreeAmmoTypes(nullptr);
        VehDataTest::TearDown();
    }
};

TEST_F(Ammo, ReadsListAndKeys)
{
    write("vehicles/ammo.txt", "# list\nAP_Shot  \n\nmissing\nHE_Shell\n");
    // Here nhe_min_pieces comes before use_new_he, while HE_Shell has them the other way round.
    // The switch resets the new HE values to defaults, so AP_Shot ends with 500 and HE_Shell keeps
    // its 10.
    write("vehicles/ammo/AP_Shot", "type=BOMB\ndiameter=0.075\nnhe_min_pieces=10\nuse_new_he=1\n"
                                   "nhe_max_mass_mult=0.5\nfuzetype=varprox\nricochetangle=90\nbogus=3\n"
                                   "object=bullet1\ngrenadeorient=10\nmax_calc_dist=4000000000\n");
    write("vehicles/ammo/HE_Shell", "use_new_he=1\nnhe_min_pieces=10\ntype=cabbage\nfuzetype=vartime\n"
                                    "hiteffect=" + std::string(40, 'h') + "\n");
    int calls = 0;
    FmAmmoHandlers handlers;
    // Slot 3 receives the diameter key with its value as raw text. Only AP_Shot has that key,
    // hence a single call.
    handlers[3] = [&calls](const char* value, weapAmmoType* t, int index) {
        ++calls;
        EXPECT_STREQ(value, "0.075");
        EXPECT_EQ(t->index, index);
    };
    capture();
    ASSERT_EQ(fmReadAmmoTypes(&handlers), 0);
    const auto log = messages();
    // The unknown type word "cabbage" adds no message; it just leaves the kind at 0.
    EXPECT_THAT(log, ElementsAre("fuze type varprox not supported yet", "Unidentified var bogus in file vehicles\\ammo\\AP_Shot",
                                 ::testing::HasSubstr("cut to 31 characters")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fmAmmoTypeCount(), 3); // the missing type keeps an empty record at the end
    weapAmmoType* ap = fmGetAmmoType(0);
    EXPECT_STREQ(ap->name, "ap_shot");
    EXPECT_EQ(ap->kind, 3);
    EXPECT_EQ(ap->nheMinPieces, 500); // set before "use_new_he": reset
    EXPECT_EQ(ap->nheMaxMassMult, 1.0f);
    EXPECT_EQ(ap->fuzeType, 6);
    EXPECT_EQ(ap->bulletObject, 1);
    EXPECT_FLOAT_EQ(ap->ricochetAngle, float(90 * 0.01745329238474369));
    // Degrees become radians as for the ricochet angle, but the sign is flipped: 10 is stored as
    // about -0.1745.
    EXPECT_FLOAT_EQ(ap->grenadeOrientation, -float(10 * 0.01745329238474369));
    // Above 2147483647, so the value must be read as unsigned.
    EXPECT_EQ(ap->maxCalcDistance, 4000000000u);
    EXPECT_EQ(ap->tracerScale, 4.0f);
    EXPECT_EQ(ap->penetrationConstant, 1e-11f);
    // The comment and the blank line take no index, and the missing file gives up its place, so
    // HE_Shell is 1 although it is third in the list.
    weapAmmoType* he = fmGetAmmoType(1);
    EXPECT_EQ(he->nheMinPieces, 10);
    EXPECT_EQ(he->kind, 0);
    EXPECT_EQ(he->fuzeType, 4);
    EXPECT_EQ(std::string(he->hitEffect), std::string(31, 'h'));
    EXPECT_STREQ(fmGetAmmoType(2)->name, "");
    EXPECT_EQ(fmGetAmmoType(3), nullptr);
    EXPECT_EQ(fmGetAmmoType(-1), nullptr);

    weapAmmoType* found = nullptr;
    capture();
    fmFindAmmoType(&found, "he_shell");
    EXPECT_EQ(found, he);
    // Names are stored in lower case and compared exactly, so the list's own spelling fails. A
    // failed search also clears the caller's pointer.
    fmFindAmmoType(&found, "HE_Shell");
    EXPECT_EQ(found, nullptr);
    EXPECT_THAT(messages(), ElementsAre("Cannot find ammo type HE_Shell"));

    int released = 0;
    ap->attachedObject = &released;
    // The callback runs only for the record with an attached object, not for all three.
    fmFreeAmmoTypes([&released](void* p) { ++*static_cast<int*>(p); });
    EXPECT_EQ(released, 1);
    EXPECT_EQ(fmAmmoTypeCount(), 0);
}

TEST_F(Ammo, MissingList)
{
    capture();
    EXPECT_EQ(fmReadAmmoTypes(nullptr), -1);
    EXPECT_THAT(messages(), ElementsAre("Can't find data/vehicles/ammo.txt file!"));
    EXPECT_EQ(fmGetAmmoType(0), nullptr);
}

TEST(AmmoCheck, FormedFromNameKindAndFourFloats)
{
    weapAmmoType t{};
    std::snprintf(t.name, sizeof t.name, "ab");
    t.kind = 1;
    // FNV-1a 64 over "ab", then 1 and four zero floats as little-endian words.
    uint64_t h = kAmmoCheckBasis;
    // The name goes in without its terminator, then four bytes for the kind and four for each
    // float.
    const uint8_t bytes[] = {'a', 'b', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t b : bytes)
        h = (h ^ b) * kAmmoCheckPrime;
    EXPECT_EQ(fmAmmoCheckValue(&t), h);
    EXPECT_EQ(fmAmmoCheckValue(nullptr), 0u);
    t.velocity = 1.0f;
    EXPECT_NE(fmAmmoCheckValue(&t), h);
}

} // namespace
