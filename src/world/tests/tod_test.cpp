// The world clock over a fake frame clock: sampling, rate, remainder, wrap and the tutorial time.
#include "script/tutorial.h"
#include "world/tod.h"

#include <gtest/gtest.h>

namespace {

// The frame clock in milliseconds, moved on only by the tests.
uint32_t g_now = 0;
uint32_t fakeClock() { return g_now; }

class Clock : public ::testing::Test {
protected:
    void SetUp() override
    {
        todClear();
        todSetClockSource(fakeClock);
        TutorialManager::GetInstance()->ResetForTest();
        // A start other than 0 matters: an advance that counted from 0 instead of taking a first
        // sample would add 5 seconds.
        g_now = 5000;
    }
    void TearDown() override
    {
        todSetClockSource(nullptr);
        TutorialManager::GetInstance()->ResetForTest();
        todClear();
    }
    static uint32_t now()
    {
        uint32_t t = 0;
        todGetTime(&t);
        return t;
    }
    // One frame `ms` after the previous one.
    static void frame(uint32_t ms)
    {
        g_now += ms;
        todAdvance();
    }
};

TEST_F(Clock, BeforeAnyResetTheClockStandsAtMidnight)
{
    todAdvance();
    frame(10000);
    EXPECT_EQ(now(), 0u);
    EXPECT_EQ(todGetRate(), 0.0f);
}

TEST_F(Clock, FirstAdvanceOnlySamplesTheFrameClock)
{
    todReset();
    todAdvance(); // 5000 ms since start: nothing happened before
    EXPECT_EQ(now(), 43200u);
    frame(2000);
    EXPECT_EQ(now(), 43202u);
}

TEST_F(Clock, RateZeroStandsAndRateHundredGivesHundredSecondsASecond)
{
    todReset();
    todAdvance();
    todSetRate(0.0f);
    frame(60000);
    EXPECT_EQ(now(), 43200u);
    // The rate multiplies the elapsed time, so 1000 ms at rate 100 move the clock by 100 s. The
    // minute that passed at rate 0 must not be made up afterwards.
    todSetRate(100.0f);
    frame(1000);
    EXPECT_EQ(now(), 43300u);
}

TEST_F(Clock, ARemainderOfExactlyOneSecondWaits)
{
    todReset();
    todAdvance();
    frame(1000);
    EXPECT_EQ(now(), 43200u) << "1000 ms is not more than 1000";
    frame(1);
    EXPECT_EQ(now(), 43201u);
    frame(999); // remainder 1 + 999 = 1000 again
    EXPECT_EQ(now(), 43201u);
}

TEST_F(Clock, FractionsAccumulateAcrossFrames)
{
    todReset();
    todAdvance();
    // Each frame is shorter than a second, so the remainder has to be carried: 100 * 16 = 1600 ms
    // give one second and leave 600 ms.
    for (int i = 0; i < 100; ++i)
        frame(16);
    EXPECT_EQ(now(), 43201u); // 1600 ms
}

TEST_F(Clock, SetTimeIsStoredUnwrappedUntilTheNextAdvance)
{
    todReset();
    todAdvance();
    todSetTime(90000);
    EXPECT_EQ(now(), 90000u);
    // The advance wraps even though 10 ms add no second: 90000 - 86400 = 3600.
    frame(10);
    EXPECT_EQ(now(), 3600u);
}

TEST_F(Clock, AdvancingPastMidnightWrapsToTheNextDay)
{
    todReset();
    todAdvance();
    todSetTime(86399);
    // 2001 ms give two seconds: 86399 + 2 = 86401, which wraps to 1.
    frame(2001);
    EXPECT_EQ(now(), 1u);
}

TEST_F(Clock, ResetKeepsTheLastSample)
{
    todReset();
    todAdvance();
    frame(3000);
    todSetRate(5.0f);
    todReset();
    EXPECT_EQ(todGetRate(), 1.0f);
    // The rate is 1 again, so 2001 ms add 2 s to the reset time of 43200; at the old rate of 5 it
    // would be far more.
    frame(2001);
    EXPECT_EQ(now(), 43202u) << "the reset must not make the next advance a first sample";
}

TEST_F(Clock, TutorialReportsItsFixedTimeWhileTheClockRunsUnderneath)
{
    todReset();
    todAdvance();
    TutorialManager::GetInstance()->Start("basic.intro");
    // The fixed time only covers the clock: 5001 ms still add 5 s, which show as 43205 once the
    // tutorial is reset.
    frame(5001);
    EXPECT_EQ(now(), 44000u);
    TutorialManager::GetInstance()->ResetForTest();
    EXPECT_EQ(now(), 43205u);
}

TEST_F(Clock, NullResultPointerIsIgnored) { EXPECT_EQ(todGetTime(nullptr), 0); }

} // namespace
