// Model sets by distance: level selection by far and near distance, the current level's
// visibility, the two alternatives, and the models going back to their pool with the set.
#include "character/tsl_local.h"
#include "character/tslmodelset.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Bare model records from the pool with the given far limits (and near limits).
struct Levels {
    // Far limits are listed from level 0 upwards. The near list may be shorter, and the levels it
    // leaves out keep 0, but it must not be longer, because it indexes the models without a check.
    explicit Levels(std::initializer_list<uint32_t> far, std::initializer_list<uint32_t> near = {})
    {
        for (uint32_t f : far) {
            tslModel* m = tslModelPool().take();
            m->lodFar = f;
            m->lodNear = 0;
            m->visible = 0;
            set.add(m);
        }
        size_t i = 0;
        for (uint32_t n : near)
            set.models[i++]->lodNear = n;
    }
    // Selects and reads the result back in one step, so a table row can be checked with a single
    // call.
    int select(uint32_t far, uint32_t near = 0)
    {
        set.selectByDistance(far, near);
        return set.currentIndex();
    }
    tslModelLOD set;
};

TEST(ModelSets, LevelsByFarDistance)
{
    Levels l({10, 15, 20, 75, 0});
    // A far limit includes its own distance and 0 means no limit: 15 still fits level 1, 16 passes
    // it and takes level 2 with its 20, and 76 passes even 75 and falls to the unlimited level 4.
    struct Row {
        uint32_t far;
        int level;
    } rows[] = {{5, 0}, {10, 0}, {15, 1}, {16, 2}, {75, 3}, {76, 4}, {1000, 4}};
    for (const Row& r : rows)
        EXPECT_EQ(l.select(r.far), r.level) << r.far;
    EXPECT_EQ(l.set.currentModel(), l.set.models[4]);

    Levels bounded({10, 20});
    EXPECT_EQ(bounded.select(21), -1) << "no unlimited level: nothing shows";
    EXPECT_EQ(bounded.set.currentModel(), nullptr);
    EXPECT_FALSE(bounded.set.renderCurrent(false));
    EXPECT_EQ(bounded.select(20), 1);
}

TEST(ModelSets, ANearLimitStepsBackToACloserLevel)
{
    Levels l({10, 20, 0}, {0, 0, 150});
    // The far distance 100 passes 10 and 20 and lands on level 2. Its near limit of 150 is more
    // than 100, so level 1 is used although its own far limit is only 20.
    EXPECT_EQ(l.select(100, 100), 1) << "level 2 is not used nearer than 150";
    EXPECT_EQ(l.select(100, 150), 2);
    EXPECT_EQ(l.select(100, 0), 1) << "the weapon sets pass 0";
    // Here level 1 is picked for 100 and its near limit 150 rules it out, but level 0 has a near
    // limit too, so there is nothing to step back to.
    Levels none({10, 0}, {5, 150});
    EXPECT_EQ(none.select(100, 1), 1) << "no closer level without a near limit: level 1 stays";
    for (tslModel* m : l.set.models)
        EXPECT_EQ(m->visible, 0u) << "selection never touches a visible flag";
}

TEST(ModelSets, SetCurrentMovesTheVisibleLevel)
{
    Levels l({10, 20, 0});
    EXPECT_EQ(l.set.currentIndex(), 0);
    l.set.models[0]->visible = 1;
    // Showing a level clears the flag of the one that was current, so one call hands the
    // visibility over from 0 to 2.
    l.set.setCurrent(2, true);
    EXPECT_EQ(l.set.currentIndex(), 2);
    EXPECT_EQ(l.set.models[0]->visible, 0u);
    EXPECT_EQ(l.set.models[2]->visible, 1u);
    // The flag is set directly, behind the set's back, so level 2 is still the current one when
    // level 1 is hidden.
    l.set.models[1]->visible = 1;
    l.set.setCurrent(1, false);
    EXPECT_EQ(l.set.currentIndex(), 2) << "hiding another level keeps the current one";
    EXPECT_EQ(l.set.models[1]->visible, 0u);
    EXPECT_EQ(l.set.models[2]->visible, 1u);
    l.set.setCurrent(2, false);
    EXPECT_EQ(l.set.currentIndex(), -1);
    EXPECT_EQ(l.set.models[2]->visible, 0u);
    l.set.setCurrent(7, true);
    EXPECT_EQ(l.set.currentIndex(), -1) << "no level 7";
    // The list's slots reach the levels' operations.
    tslModelList& asList = l.set;
    // The call goes through a reference to the base list, yet the current index moves from -1 to
    // 1, so it has to be dispatched to the set's own override.
    asList.setVisible(1, true);
    EXPECT_EQ(l.set.currentIndex(), 1);
    EXPECT_EQ(asList.firstVisible(), l.set.models[1]);
}

TEST(ModelSets, ListsByDistanceAndAFreshSet)
{
    Levels l({10, 15});
    EXPECT_EQ(l.set.forDistance(12.5f), l.set.models[1]);
    EXPECT_EQ(l.set.forDistance(15.5f), nullptr);
    // A plain list marks every level that reaches the distance instead of choosing one: at 20 the
    // limit 10 falls short, while 0 (unlimited) and 30 both show. The first visible model is then
    // the one with the lowest index.
    tslModelList plain;
    for (uint32_t f : {10u, 0u, 30u})
        plain.add(tslModelPool().take())->lodFar = f;
    plain.visibleByDistance(20);
    EXPECT_EQ(plain.models[0]->visible, 0u);
    EXPECT_EQ(plain.models[1]->visible, 1u);
    EXPECT_EQ(plain.models[2]->visible, 1u);
    EXPECT_EQ(plain.firstVisible(), plain.models[1]);
    EXPECT_EQ(plain.get(-1), nullptr);
    EXPECT_EQ(plain.get(3), nullptr);

    tslModelLOD fresh;
    // The index starts at 0 even with no models, so the current model has to be checked against
    // the list's size.
    EXPECT_EQ(fresh.currentIndex(), 0);
    EXPECT_EQ(fresh.currentModel(), nullptr);
    tslModelAlt alt;
    EXPECT_EQ(tslModelAltGetCurrent(&alt), nullptr);
    EXPECT_EQ(alt.alternative, 0);
}

TEST(ModelSets, TwoAlternativesAndTheModelsGoBackWithTheSet)
{
    // The pool is shared by the whole program, so the counts are compared with this starting value
    // and not with zero.
    const uint32_t before = tslModelPool().inUse();
    {
        tslModelAlt alt;
        tslModel* body = tslModelAltAdd(&alt, 0, tslModelPool().take());
        tslModel* para = tslModelAltAdd(&alt, 1, tslModelPool().take());
        tslModel* stray = tslModelPool().take();
        // A refused model is handed back but not kept by the set, so the caller still has to
        // release it.
        EXPECT_EQ(tslModelAltAdd(&alt, 2, stray), stray) << "no third set";
        tslReleaseModel(stray);
        EXPECT_EQ(tslModelAltGetCurrent(&alt), body);
        tslModelAltSelect(&alt, 1);
        EXPECT_EQ(tslModelAltGetCurrent(&alt), para);
        tslModelAltSelectByDistance(&alt, 5, 0);
        EXPECT_EQ(tslModelAltGetCurrent(&alt), para);
        // The vector starts with an old entry to show that collecting replaces the contents. Only
        // the pointer is compared, as the model is already back in the pool.
        std::vector<tslModel*> all{stray};
        EXPECT_EQ(tslModelAltCollect(&alt, all), (std::vector<tslModel*>{body, para}));
        tslModelAltReleaseAll(&alt);
        EXPECT_EQ(tslModelPool().inUse(), before);
        tslModelAltSelect(&alt, 0);
        EXPECT_EQ(alt.alternative, 1) << "an empty set is not selected";
        // Two models are left in the set on purpose, so that the end of the scope has something to
        // return.
        tslModelAltAdd(&alt, 0, tslModelPool().take());
        tslModelAltAdd(&alt, 0, tslModelPool().take());
        EXPECT_EQ(tslModelPool().inUse(), before + 2);
    }
    EXPECT_EQ(tslModelPool().inUse(), before) << "destroying the set returns its models";
    tslModelAlt moved;
    tslModelAltAdd(&moved, 0, tslModelPool().take());
    // The source must end up empty, or both destructors would give the same model back to the
    // pool.
    tslModelAlt kept = std::move(moved);
    EXPECT_TRUE(moved.sets[0].models.empty()) << "a move hands the models over";
    EXPECT_EQ(kept.sets[0].models.size(), 1u);
}

} // namespace
