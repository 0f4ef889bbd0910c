/*
 * Checks the command initialiser, the forwarding wrapper and the audio parameters on local
 * objects. Inputs are picked so that a skipped write, a crossed call or an altered component
 * changes the result, and small derived types stand behind the virtual calls to show where they
 * arrive.
 */
#include <gtest/gtest.h>

#include "app/members/forwarding_wrapper.h"
#include "audio/audio_transform_parameters.h"
#include "traffic/ai_command_record.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

TEST(AIMembers, CommandInitialiserLeavesWordsThreeAndSeven)
{
    AICommandRecord record;
    // Each word starts with a value of its own, so the untouched words 3 and 7 must still read
    // 0xA3 and 0xA7 afterwards.
    for (uint32_t i = 0; i < 12; ++i)
        record.words[i] = 0xA0 + i;
    EXPECT_EQ(InitAICommand51(&record), &record);
    const uint32_t expected[12] = {51, 0, 0xFFFFFFFFu, 0xA3, 0, 0, 0, 0xA7, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(record.words[i], expected[i]) << i;
}

TEST(ForwardingWrapper, EachOperationReachesTheSameSlot)
{
    // Every operation adds its own number, so a call sent to the wrong slot returns the wrong sum.
    struct Target : ForwardedObject
    {
        uintptr_t Operation0(uintptr_t a) override { return a + 0; }
        uintptr_t Operation1(uintptr_t a) override { return a + 1; }
        uintptr_t Operation2(uintptr_t a) override { return a + 2; }
        uintptr_t Operation3(uintptr_t a) override { return a + 3; }
        uintptr_t Operation4(uintptr_t a) override { return a + 4; }
        uintptr_t Operation5(uintptr_t a) override { return a + 5; }
        uintptr_t Operation6(uintptr_t a) override { return a + 6; }
        uintptr_t Operation7(uintptr_t a) override { return a + 7; }
    } target;
    ForwardingWrapper wrapper(&target);
    // Calling through the base reference exercises the wrapper's virtual overrides.
    ForwardedObject& object = wrapper;
    EXPECT_EQ(object.Operation0(100), 100u);
    EXPECT_EQ(object.Operation1(100), 101u);
    EXPECT_EQ(object.Operation2(100), 102u);
    EXPECT_EQ(object.Operation3(100), 103u);
    EXPECT_EQ(object.Operation4(100), 104u);
    EXPECT_EQ(object.Operation5(100), 105u);
    EXPECT_EQ(object.Operation6(100), 106u);
    EXPECT_EQ(object.Operation7(100), 107u);
}

TEST(AudioTransformMembers, SmoothedValueBlendsByTheRate)
{
    AudioTransformParameters parameters;
    struct Case
    {
        float rate, expected;
    };
    // Each result is 2 + 8 * rate. All these values are exact in binary floating point, so they
    // can be compared with EXPECT_EQ.
    for (Case c : {Case{0.0f, 2.0f}, Case{1.0f, 10.0f}, Case{0.5f, 6.0f}, Case{0.25f, 4.0f}})
    {
        // Blending changes the stored value, so each case has to start again from 2.
        parameters.SetSmoothedValue(2.0f);
        parameters.BlendSmoothedValue(10.0f, c.rate);
        EXPECT_EQ(parameters.smoothedValue, c.expected) << c.rate;
    }
    parameters.SetParameter(0.125f);
    EXPECT_EQ(parameters.parameter, 0.125f);
    parameters.SetVector(Vector4{1, 2, 3, 4});
    EXPECT_EQ(parameters.vector.w, 4.0f);
}

TEST(AudioTransformMembers, SetPositionGoesThroughSetTransformWithWUnchanged)
{
    // Counts the calls and still runs the base version, so the stored matrix can be checked as
    // well.
    struct Recording : AudioTransformParameters
    {
        void SetTransform(const Matrix44& m) override
        {
            ++transforms;
            AudioTransformParameters::SetTransform(m);
        }
        // Doubling gives ForwardOperation a visible result, 42 for 21, where the base class
        // returns 0.
        uint32_t CoreOperation(uint32_t argument) override { return argument * 2; }
        int transforms = 0;
    } parameters;
    // A w of 0.5 would expose code that forced the usual 1 into the fourth row.
    parameters.SetPosition(Vector4{5, 6, 7, 0.5f});
    EXPECT_EQ(parameters.transforms, 1);
    const Matrix44& m = parameters.transform;
    EXPECT_EQ(m.rows[0].x, 1.0f);
    EXPECT_EQ(m.rows[1].y, 1.0f);
    EXPECT_EQ(m.rows[2].z, 1.0f);
    EXPECT_EQ(m.rows[0].w, 0.0f);
    EXPECT_EQ(m.rows[3].x, 5.0f);
    EXPECT_EQ(m.rows[3].y, 6.0f);
    EXPECT_EQ(m.rows[3].z, 7.0f);
    EXPECT_EQ(m.rows[3].w, 0.5f);

    EXPECT_EQ(parameters.ForwardOperation(21), 42u);
    AudioTransformParameters plain;
    EXPECT_EQ(plain.ForwardOperation(21), 0u); // operation 5 is empty in this class
}
