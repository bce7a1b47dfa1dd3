// Ammunition belt files read into a weapon slot.
#include "../../../tests/fakes/weap_range.h"
#include "veh/vehmount.h"

#include <functional>

using namespace weaprange;

namespace {

// Runs vehReadBeltFile on small files written through the Range fixture and looks at the
// VehicleWeaponSlot it fills. A case writes its file under vehicles/ammo/, passes the bare file
// name and picks one of the slot's belts by index. A result of 0 means that belt was replaced as a
// whole; 1 means the call was refused and the slot still holds what it held before.
class Belts : public Range {
protected:
    static std::string captured(const std::function<void()>& fn)
    {
        ::testing::internal::CaptureStderr();
        fn();
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(Belts, TypesFillTheBeltUpToTheFirstEmptyLine)
{
    struct Row {
        const char* what;
        const char* text;
        std::vector<const char*> belt;
    };
    const Row rows[] = {
        {"in order, unknown names leave no entry", "bullet\nnosuchround\nAPShot  \r\n", {"bullet", "apshot"}},
        {"an empty line ends it", "heshell\n\nbullet\napshot\n", {"heshell"}},
        {"blank-only line ends it too", "bullet\n   \napshot\n", {"bullet"}},
        {"at most eight", "bullet\napshot\nheshell\nbullet\napshot\nheshell\nbullet\napshot\nheshell\nbullet\n",
         {"bullet", "apshot", "heshell", "bullet", "apshot", "heshell", "bullet", "apshot"}},
        {"an empty file is an empty belt", "", {}},
    };
    for (const Row& r : rows) {
        write("vehicles/ammo/testbelt", r.text);
        VehicleWeaponSlot slot{};
        // The stale entry sits at the far end, so for the shorter belts it survives unless the
        // reader clears all eight places and not just those it fills.
        slot.belts[2][7] = ammo("knife"); // what was there before goes
        ASSERT_EQ(vehReadBeltFile(&slot, "testbelt", 2), 0) << r.what;
        ASSERT_EQ(slot.beltLength[2], r.belt.size()) << r.what;
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(slot.belts[2][i], i < r.belt.size() ? ammo(r.belt[i]) : nullptr) << r.what << " entry " << i;
        EXPECT_EQ(slot.beltLength[0], 0) << "other belts untouched";
    }
}

TEST_F(Belts, MissingFilesAndBadNamesAreRefusedAndLeaveTheBelt)
{
    write("vehicles/ammo/goodbelt", "bullet\n");
    write("outside", "bullet\n");
    VehicleWeaponSlot slot{};
    slot.belts[1][0] = ammo("apshot");
    slot.beltLength[1] = 1;
    int r = 0;
    std::string log = captured([&] { r = vehReadBeltFile(&slot, "nosuchbelt", 1); });
    EXPECT_EQ(r, 1);
    EXPECT_NE(log.find("Belt file vehicles\\ammo\\nosuchbelt not found"), std::string::npos) << log;
    // The first two names lead from vehicles/ammo to a file that was written above, so the 1 has
    // to come from the name being refused, not from a failed open.
    for (const char* bad : {"..\\..\\outside", "../../outside", "/etc/passwd"})
        EXPECT_EQ(vehReadBeltFile(&slot, bad, 1), 1) << bad;
    EXPECT_EQ(slot.belts[1][0], ammo("apshot"));
    EXPECT_EQ(slot.beltLength[1], 1);
    EXPECT_EQ(vehReadBeltFile(nullptr, "goodbelt", 0), 1);
    EXPECT_EQ(vehReadBeltFile(&slot, nullptr, 0), 1);
    // Belts are numbered 0 to 3: 4 and -1 are the nearest values outside, and 3 is accepted below.
    EXPECT_EQ(vehReadBeltFile(&slot, "goodbelt", 4), 1);
    EXPECT_EQ(vehReadBeltFile(&slot, "goodbelt", -1), 1);
    EXPECT_EQ(vehReadBeltFile(&slot, "goodbelt", 3), 0);
    EXPECT_EQ(slot.belts[3][0], ammo("bullet"));
}

} // namespace
