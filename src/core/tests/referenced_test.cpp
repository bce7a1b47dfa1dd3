#include "core/dbg.h"
#include "core/referenced.h"

#include <gtest/gtest.h>

#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
// Records its own destruction.
struct Tracked : Referenced {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

class Ref : public ::testing::Test {
protected:
    void SetUp() override { dbgSetCategories(DBG_OLD, true); }
    int deaths = 0;
};
} // namespace

TEST_F(Ref, LastDropDeletesWithoutWarning)
{
    CaptureStderr();
    auto* t = new Tracked(&deaths);
    EXPECT_EQ(t->referenceCount(), 0);
    refTake(t);
    refTake(t);
    refDrop(t);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(t->referenceCount(), 1);
    refDrop(t);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(GetCapturedStderr().find("Warning"), std::string::npos);
    refTake(nullptr); // null holders are skipped
    refDrop(nullptr);
    EXPECT_EQ(refGetDeleteHandler(), nullptr);
}

TEST_F(Ref, FactoryHandsOverWithCountZero)
{
    auto* t = new Tracked(&deaths);
    t->ref();                 // the factory's temporary holder
    refUnrefNoDelete(t);      // handed over alive with count 0
    EXPECT_EQ(t->referenceCount(), 0);
    EXPECT_EQ(deaths, 0);
    t->ref();                 // the caller takes it
    EXPECT_EQ(t->referenceCount(), 1);
    t->unref();
    EXPECT_EQ(deaths, 1);
}

TEST_F(Ref, DeletingAHeldObjectWarnsWithTheCount)
{
    auto* t = new Tracked(&deaths);
    t->ref();
    t->ref();
    CaptureStderr();
    delete t;
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Warning: deleting still referenced object. Refcount = 2"), std::string::npos)
        << err;
    EXPECT_EQ(deaths, 1);
}

TEST_F(Ref, HoldingPointerTakesBeforeItDrops)
{
    {
        RefPtr<Tracked> a(new Tracked(&deaths));
        EXPECT_EQ(a->referenceCount(), 1);
        a = a.get(); // reassigning the only holder to its own object must not delete it
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(a->referenceCount(), 1);
        RefPtr<Tracked> b = a;
        EXPECT_EQ(a->referenceCount(), 2);
        RefPtr<Tracked> c(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(c->referenceCount(), 2);
        a = nullptr;
        EXPECT_EQ(deaths, 0);
        c = new Tracked(&deaths); // drops the first object's last reference
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2);

    // An object copied by value starts without holders.
    Tracked original(&deaths);
    original.ref();
    Tracked copy(original);
    EXPECT_EQ(copy.referenceCount(), 0);
    original.unrefNoDelete();
}
