/*
 * Tests AtomicSmoother as a linear ramp. initialise sets the current value and the step count,
 * post sets a target, each getNextValue moves one equal step toward it, skip moves several steps
 * at once and reset jumps straight to a value. The cases pin exact numbers: the last step lands on
 * the target, and later calls keep returning it. A step count of zero or below reaches the target
 * on the first call. Re-posting the same target lets the running ramp go on, while a new target
 * starts a fresh count from the current value.
 */
#include <gtest/gtest.h>

#include "AtomicSmoother.h"

#include <string>
#include <vector>

namespace
{
// expected lists what successive getNextValue calls return, including calls past the ramp's end
// that must repeat the target.
struct RampCase
{
    int steps;
    float start;
    float posted;
    std::vector<float> expected;
};

class AtomicSmootherRamps : public ::testing::TestWithParam<RampCase>
{
};

TEST_P (AtomicSmootherRamps, ReachThePostedValueInExactlyTheGivenSteps)
{
    const auto& c = GetParam();
    AtomicSmoother smoother;
    smoother.initialise (c.start, c.steps);
    smoother.post (c.posted);

    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_FLOAT_EQ (smoother.getNextValue(), c.expected[i]) << "call " << i + 1;

    EXPECT_FALSE (smoother.isSmoothing());
}

// Worked case: 3 steps from 1 to 4 give a step of 1, so 2, 3, 4 and then 4 held. From 0 to 1 in 4
// steps each step is 0.25. With 0 or -5 steps the first call already returns the target.
INSTANTIATE_TEST_SUITE_P (Cases, AtomicSmootherRamps,
                          ::testing::Values (RampCase { 3, 1.0f, 4.0f, { 2.0f, 3.0f, 4.0f, 4.0f, 4.0f } },
                                             RampCase { 1, 1.0f, 0.5f, { 0.5f, 0.5f } },
                                             RampCase { 0, 1.0f, 4.0f, { 4.0f, 4.0f } },
                                             RampCase { -5, 2.0f, -1.0f, { -1.0f, -1.0f } },
                                             RampCase { 4, 0.0f, 1.0f, { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f } }),
                          [] (const ::testing::TestParamInfo<RampCase>& info)
                          {
                              // Stable names: the case's own numbers, not its bytes.
                              const auto steps = info.param.steps < 0 ? "Minus" + std::to_string (-info.param.steps)
                                                                      : std::to_string (info.param.steps);
                              // Test names may not contain '-', so the case with -5 steps is named
                              // "StepsMinus5_Case3".
                              return "Steps" + steps + "_Case" + std::to_string (info.index);
                          });

TEST (AtomicSmoother, StartsIdleAtOneAndReturnsTheTargetExactlyAfterTheLastStep)
{
    AtomicSmoother fresh;
    EXPECT_EQ (fresh.getNextValue(), 1.0f);
    // A default-constructed smoother sits at 1 with 256 steps and nothing to ramp.
    EXPECT_EQ (fresh.getStepsToTarget(), 256);

    // 0.1 is not reachable by three equal float steps from 0; the call after the ramp
    // returns the target itself.
    AtomicSmoother smoother;
    smoother.initialise (0.0f, 3);
    smoother.post (0.1f);
    smoother.getNextValue();
    smoother.getNextValue();
    // The third step may miss 0.1 by rounding, so it is compared with a tolerance; the fourth call
    // must equal the target exactly.
    EXPECT_NEAR (smoother.getNextValue(), 0.1f, 1.0e-7f);
    EXPECT_EQ (smoother.getNextValue(), 0.1f);
}

TEST (AtomicSmoother, PostingTheValueItHeadsForLetsTheRampContinue)
{
    AtomicSmoother smoother;
    smoother.initialise (1.0f, 4);
    smoother.post (5.0f);
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 2.0f);

    // Same target as the ramp in progress: the count is not restarted, so 3, 4 and 5 follow in the
    // original four steps.
    smoother.post (5.0f);
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 3.0f);
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 4.0f);
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 5.0f);
    EXPECT_FALSE (smoother.isSmoothing());
}

TEST (AtomicSmoother, ANewPostRestartsTheCountFromWhereTheRampIs)
{
    AtomicSmoother smoother;
    smoother.initialise (1.0f, 3);
    smoother.post (4.0f);
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 2.0f);

    // Worked: from 2 down to 1 in three steps of -1/3 gives 5/3, then 4/3, then exactly 1.
    smoother.post (1.0f); // back from 2 to 1 in three new steps
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 5.0f / 3.0f);
    EXPECT_TRUE (smoother.isSmoothing());
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 1.0f);
    EXPECT_FALSE (smoother.isSmoothing());
}

TEST (AtomicSmoother, AResetStopsARunningRampAtTheResetValue)
{
    // The band's on/off switch resets and then posts; when both are the same value the
    // ramp must not carry on from the reset value with its old step.
    AtomicSmoother smoother;
    smoother.initialise (1.0f, 3);
    smoother.post (4.0f);
    smoother.getNextValue();

    // The reset drops the old step of +1; without that, posting 1 after it would still move the
    // value up from 1.
    smoother.reset (1.0f);
    smoother.post (1.0f);
    EXPECT_EQ (smoother.getNextValue(), 1.0f);
    EXPECT_FALSE (smoother.isSmoothing());
    EXPECT_EQ (smoother.getNextValue(), 1.0f);

    // A reset followed by a different post ramps from the reset value.
    smoother.reset (2.0f);
    smoother.post (5.0f);
    // From 2 to 5 in three steps, the first step is 1, which gives 3.
    EXPECT_FLOAT_EQ (smoother.getNextValue(), 3.0f);
}

TEST (AtomicSmoother, SkippingStepsEqualsCallingOnceForEachStep)
{
    for (const int steps : { 1, 7, 240 })
    {
        for (const int skipped : { 1, 5, 64, 300 })
        {
            AtomicSmoother stepped, skipping;
            stepped.initialise (200.0f, steps);
            skipping.initialise (200.0f, steps);
            stepped.post (1234.5f);
            skipping.post (1234.5f);

            for (int block = 0; block < 6; ++block)
            {
                float expected = 0.0f;

                for (int i = 0; i < skipped; ++i)
                    expected = stepped.getNextValue();

                // skip(n) must return exactly the value that n single calls reach, with no
                // tolerance. That includes 300 skipped steps against a 240-step ramp, where the
                // result stays at the target. The two smoothers must also agree on whether they
                // are still smoothing, block after block.
                EXPECT_EQ (skipping.skip (skipped), expected) << steps << " steps, " << skipped << " per block, block " << block;
                EXPECT_EQ (skipping.isSmoothing(), stepped.isSmoothing());
            }
        }
    }
}
} // namespace
