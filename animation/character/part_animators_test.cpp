/*
 * Drives the part animators one step at a time and checks the state they move to, the cursor
 * times, the pose they write and the sound commands they post. A fixture puts its own inbox in the
 * race car slot of the module directory, so that posted commands can be read back. The helpers set
 * up the parameters, empty the inbox, run one update and leave the results in shared members.
 * Staged forces the starting state on each call, while Deploy and Wing carry the state over, so
 * their tests walk the machine through a sequence. The second fixture swaps the flat clips for
 * ramps, which makes the sampled value show the cursor's time.
 */
#include "animation/character/part_animators.h"

#include "animation/animation_test_support.h"

#include "app/modules/module_directory.h"
#include "racecar/race_car_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// One inbox command reduced to what the tests compare: its id and the 64-bit sound joined from two
// words.
struct Posted
{
    uint32_t kind;
    uint64_t sound; // 0 for a stop
};

// Cursor k plays a one-bone clip of eleven keys of 0.1 s (loop length 1.0 from start 0) whose
// root track holds (k + 1) at keys 0 to 9 and 0 at key 10, its reference key. From pose
// translation x, sampler A with weight w gives x + (k + 1 - x) w, sampler B x + (k + 1) w.
struct PartClips
{
    AnimationTestData::LowMemory memory;
    Skeleton* skeleton = AnimationTestData::BuildSkeleton(memory.At(0), {0});
    AnimationClip* clips[5] = {};
    PartClips()
    {
        for (uint32_t k = 0; k < 5; ++k)
        {
            // The skeleton takes the start of the memory and clip k the block at 1024 * (k + 1),
            // so clip 0 starts at 1024 and clip 4 at 5120.
            clips[k] = AnimationTestData::BuildClip(memory.At(1024 * (k + 1)), {11, 1, 0, 10.0f, 10});
            for (uint32_t key = 0; key < 10; ++key)
                AnimationTestData::RootTranslation(clips[k], key) = {{float(k + 1), 0.0f, 0.0f, 0.0f}};
        }
    }
};

class PartAnimationTest : public ::testing::Test
{
protected:
    // Puts the five cursors at time 0 on their clips and builds a fresh pose. The state record st
    // is not touched here, so a test that depends on its contents sets or resets it itself.
    void SetUp() override
    {
        inbox = std::make_unique<RaceCarInbox>();
        saved = GetModuleDirectory().GetInboxSlot(InboxSlot::RaceCar);
        GetModuleDirectory().SetInboxSlot(InboxSlot::RaceCar, inbox.get());
        for (uint32_t k = 0; k < 5; ++k)
        {
            AnimationCursor& c = cursors[k];
            c.clip = data.clips[k];
            // The two rates are reciprocals and match the clips' spacing: 10 keys per second is
            // 0.1 s per key, so time 0.5 falls on key 5.
            c.keysPerSecond = 10.0f;
            c.secondsPerKey = 0.1f;
            c.Restart(0.0f);
            c.SetTime(0.0f);
        }
        pose.Init();
        pose.SetSkeleton(data.skeleton);
        target = pose.GetTarget();
    }
    void TearDown() override { GetModuleDirectory().SetInboxSlot(InboxSlot::RaceCar, saved); }

    // Decodes the inbox in posting order and checks each command's layout on the way. Only
    // commands since the last Construct are seen, which is why the helpers construct the inbox
    // before each update.
    std::vector<Posted> Posts() const
    {
        std::vector<Posted> out;
        for (int32_t i = 0; i < inbox->GetCount(); ++i)
        {
            const RecordEntry& e = inbox->GetEntry(i);
            // The command header (id, a zero word, no status reference), then the sound's id.
            uint32_t words[6] = {};
            EXPECT_LE(e.size, sizeof words);
            // The copy stops at the end of words even when an entry is too large, so the size
            // check above can fail without the copy running past the array.
            std::memcpy(words, e.data, e.size < sizeof words ? e.size : sizeof words);
            EXPECT_EQ(words[1], 0u);
            EXPECT_EQ(words[2], 0u);
            EXPECT_EQ(words[3], 0u);
            EXPECT_EQ(inbox->GetTag(i), 0xFFFFFFFFu);
            if (words[0] == kPlayPartSound)
                EXPECT_EQ(e.size, 24u);
            else
                EXPECT_EQ(e.size, 16u);
            // The sound is stored low word first: words 4 and 5 holding 2 and 1 give 0x100000002,
            // which is forward[1]. A 16-byte stop has no such words and yields 0.
            out.push_back({words[0], e.size == 24 ? (uint64_t(words[5]) << 32 | words[4]) : 0});
        }
        return out;
    }

    // Runs one staged update from a chosen state with a cleared pose and inbox. Cursor times are
    // left as the caller set them, because they decide whether a clip reaches its end in this
    // step.
    void Staged(uint32_t state, float speed, float trigger, float dt = 0.1f, uint8_t post = 1,
                float manualA = 0, float manualB = 0)
    {
        StagedPartInput in{};
        in.speed = {speed, 0, 0, 0};
        in.heldBrake = trigger;
        in.directFractionA = manualA;
        in.directFractionB = manualB;
        in.isLocalCar = post;
        st.state = state;
        pose.Reset();
        inbox->Construct();
        StagedPartAnimation::Update(nullptr, 0, &target, cursors, forward, reverse, 0, dt, &in, &st);
        // The record keeps the state the call began with, even when the same call moves on to
        // another.
        EXPECT_EQ(st.previous, state);
    }

    std::unique_ptr<RaceCarInbox> inbox;
    void* saved = nullptr;
    PartClips data;
    AnimationCursor cursors[5];
    SkeletonPose pose;
    PoseTarget target;
    PartAnimationState st{};
    // Both halves of these ids carry information: the high word tells the forward list from the
    // reverse list and the low word gives the position, so a wrong list, a wrong index or a lost
    // high half each fails the comparison.
    const uint64_t forward[5] = {0x100000001ull, 0x100000002ull, 0x100000003ull, 0x100000004ull,
                                 0x100000005ull};
    const uint64_t reverse[4] = {0x200000001ull, 0x200000002ull, 0x200000003ull, 0x200000004ull};
};

constexpr uint32_t kStop = 0xFFFF;

// One row of the transition table: the starting state and inputs, then the state and the post
// expected after a single update.
struct StagedCase
{
    uint32_t state;
    float speed, trigger;
    uint32_t next;
    uint32_t post; // forward index, 0x10 + reverse index, kStop, or kNone
};
// Differs from kStop because posting nothing and posting a stop are separate outcomes.
constexpr uint32_t kNone = 0xEEEE;

TEST_F(PartAnimationTest, StagedTransitionTable)
{
    const StagedCase cases[] = {
        {0, 140.0f, 0.0f, 0, kNone},                               // strict: exactly 140 stays
        {0, 140.001f, 0.0f, 1, 0},                                 // fwd 0
        {0, 130.0f, 0.5f, 4, 1},                                   // triggered from rest
        {0, 120.0f, 0.5f, 0, kNone},                               // too slow for the trigger
        {0, 125.0f, 0.5f, 0, kNone},                               // strict against 125
        {1, 150.0f, 0.5f, 9, 2},                                   // trigger wins
        {1, 139.9f, 0.0f, 3, 0x10},                                // rev 0
        {1, 150.0f, 0.0f, 1, kNone},                               // not at the end yet
        {2, 140.0f, 0.0f, 2, kNone},                               // exactly 140 stays in stage 1
        {2, 139.9f, 0.0f, 3, 0x10},   {2, 200.0f, 0.0f, 2, kNone}, // exactly 200 never enters stage 2
        {2, 200.5f, 0.0f, 6, 4},      {2, 250.0f, 1.0f, 9, 2},
        {4, 130.0f, -0.5f, 4, kNone}, // only exactly 0 releases
        {4, 130.0f, 0.0f, 5, 0x11},   {4, 130.0f, -0.0f, 5, 0x11},
        {6, 250.0f, 0.2f, 11, 3},     {6, 150.0f, 0.0f, 8, 4},
        {6, 200.0f, 0.0f, 6, kNone}, // exactly 200 never leaves either
        {7, 200.0f, 0.0f, 7, kNone},  {7, 199.0f, 0.0f, 8, 4},
        {7, 300.0f, 2.0f, 11, 3},     {8, 250.0f, 0.0f, 6, 4},
        {8, 200.0f, 0.0f, 8, kNone},
    };
    for (const StagedCase& c : cases)
    {
        SetUp();
        // Cursors 0 and 4 start in mid-clip, so a 0.1 s step ends at 0.4 or 0.6 and reaches
        // neither end. The transitions in the table therefore come from speed and trigger alone.
        cursors[0].SetTime(0.5f);
        cursors[4].SetTime(0.5f);
        Staged(c.state, c.speed, c.trigger);
        EXPECT_EQ(st.state, c.next) << "state " << c.state << " speed " << c.speed << " trigger "
                                    << c.trigger;
        const std::vector<Posted> posts = Posts();
        if (c.post == kNone)
        {
            EXPECT_TRUE(posts.empty()) << c.state;
            continue;
        }
        ASSERT_EQ(posts.size(), 1u) << c.state;
        // The stop marker has to be sorted out before the index arithmetic, since 0xFFFF is also
        // at least 0x10 and would be read as a reverse index.
        if (c.post == kStop)
            EXPECT_EQ(posts[0].kind, kStopPartSound);
        else
        {
            EXPECT_EQ(posts[0].kind, kPlayPartSound);
            // The 0x10 offset selects the list: 0x11 means reverse[1], while 4 means forward[4].
            EXPECT_EQ(posts[0].sound, c.post >= 0x10 ? reverse[c.post - 0x10] : forward[c.post]) << c.state;
        }
    }
}

// Covers arrival at a clip's end or start, where the step is clamped to the exact limit and the
// state changes in the same call. The stop is posted on arrival, with or without the local car
// flag.
TEST_F(PartAnimationTest, StagedEndsAndStartsAreExactAndStopAlwaysPosts)
{
    cursors[0].SetTime(1.0f);
    Staged(1, 150.0f, 0.0f, 0.0f); // dt 0 at the end reports the end at once
    EXPECT_EQ(st.state, 2u);
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0].kind, kStopPartSound);

    cursors[0].SetTime(0.05f);
    Staged(3, 0.0f, 0.0f, 0.1f, 0); // clamped to the start; no post-sounds flag
    EXPECT_EQ(cursors[0].time, 0.0f);
    EXPECT_EQ(st.state, 0u);
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0].kind, kStopPartSound);

    // 0.95 + 0.1 would pass the end, so the time is cut to exactly 1.0, and that counts as
    // arrival.
    cursors[0].SetTime(0.95f);
    Staged(1, 150.0f, 0.0f, 0.1f);
    EXPECT_EQ(cursors[0].time, 1.0f);
    EXPECT_EQ(st.state, 2u);

    // State 8 runs cursor 4 backwards: 0.05 - 0.1 is held at 0, and the wing falls back to state
    // 2.
    cursors[4].SetTime(0.05f);
    Staged(8, 150.0f, 0.0f, 0.1f);
    EXPECT_EQ(st.state, 2u);
    EXPECT_EQ(Posts()[0].kind, kStopPartSound);
}

TEST_F(PartAnimationTest, PostSoundsFlagSuppressesOnlyPlays)
{
    // The same step with the flag set would post forward[0]; without it the state still advances
    // but nothing is queued.
    Staged(0, 150.0f, 0.0f, 0.1f, 0);
    EXPECT_EQ(st.state, 1u);
    EXPECT_TRUE(Posts().empty());
}

// Calls Update directly instead of through Staged, which would empty the inbox again before the
// step.
TEST_F(PartAnimationTest, FullInboxWritesNothing)
{
    inbox->Construct();
    // Fills each command slot first, so the play sound that goes with leaving state 0 finds no
    // room.
    for (int i = 0; i < RaceCarInbox::kCommands; ++i)
        ASSERT_NE(inbox->AllocateCommand(16), nullptr);
    StagedPartInput in{};
    in.speed = {150, 0, 0, 0};
    in.isLocalCar = 1;
    st.state = 0;
    StagedPartAnimation::Update(nullptr, 0, &target, cursors, forward, reverse, 0, 0.1f, &in, &st);
    EXPECT_EQ(st.state, 1u); // the transition still happens
    EXPECT_EQ(inbox->GetCount(), RaceCarInbox::kCommands);
}

TEST_F(PartAnimationTest, State9CrossFadesAndLeavesForStage1Trigger)
{
    cursors[2].SetTime(0.0f);
    // The weight of the outgoing clip falls with cursor 2's time: at 0.1 it is 1 - 0.1 * 4 = 0.6.
    Staged(9, 100.0f, 1.0f); // c2 at 0.1
    // c2 by A with weight 1 gives 3, then c0 by A with 0.6: 3 + (1 - 3) 0.6.
    EXPECT_NEAR(pose.translations[0].x, 1.8f, 1e-5f);
    EXPECT_EQ(st.state, 9u);

    cursors[2].SetTime(0.2f);
    // Past 0.25 s the outgoing weight is held at 0, not allowed to go negative, so only clip 2's
    // value of 3 is left.
    Staged(9, 100.0f, 1.0f); // c2 at 0.3: fully faded
    EXPECT_EQ(pose.translations[0].x, 3.0f);

    Staged(9, 150.0f, 0.0f);
    EXPECT_EQ(st.state, 10u);
    EXPECT_EQ(Posts()[0].sound, forward[2]);

    // State 5 plays cursor 1 backwards, so the change has to place that cursor at its end, and it
    // rewinds cursors 0 and 2 for their next use.
    cursors[2].SetTime(0.95f);
    cursors[0].SetTime(0.3f);
    cursors[1].SetTime(0.2f);
    Staged(9, 100.0f, 0.0f);
    EXPECT_EQ(st.state, 5u);
    EXPECT_EQ(cursors[1].time, 1.0f);
    EXPECT_EQ(cursors[2].time, 0.0f);
    EXPECT_EQ(cursors[0].time, 0.0f);
    EXPECT_EQ(Posts()[0].sound, reverse[1]);
}

// At the end of cursor 3 the speed picks the way out: 250 leads to state 12, 150 to state 10 and
// exactly 140 to state 5. The next state's clip is placed at its end when it is to run backwards.
TEST_F(PartAnimationTest, State11ThreeWaysOut)
{
    cursors[3].SetTime(0.95f);
    Staged(11, 250.0f, 0.0f);
    EXPECT_EQ(st.state, 12u);
    EXPECT_EQ(Posts()[0].sound, reverse[3]);

    cursors[3].SetTime(0.95f);
    cursors[4].SetTime(0.5f);
    // Cursor 2 jumps to its end because state 10 plays it back to the start, while cursors 3 and 4
    // are rewound.
    Staged(11, 150.0f, 0.0f);
    EXPECT_EQ(st.state, 10u);
    EXPECT_EQ(cursors[2].time, 1.0f);
    EXPECT_EQ(cursors[3].time, 0.0f);
    EXPECT_EQ(cursors[4].time, 0.0f);
    EXPECT_EQ(Posts()[0].sound, forward[2]);

    cursors[3].SetTime(0.95f);
    Staged(11, 140.0f, 0.0f);
    EXPECT_EQ(st.state, 5u);
    EXPECT_EQ(cursors[1].time, 1.0f);
    EXPECT_EQ(Posts()[0].sound, reverse[1]);

    cursors[3].SetTime(0.5f);
    Staged(11, 150.0f, 0.0f); // not at its end: stays
    EXPECT_EQ(st.state, 11u);
    EXPECT_TRUE(Posts().empty());
}

TEST_F(PartAnimationTest, DispatcherOwnStatesAndManual)
{
    cursors[2].SetTime(0.05f);
    Staged(10, 150.0f, 0.0f);
    EXPECT_EQ(st.state, 2u); // c2 back at 0: f exactly 0
    EXPECT_TRUE(Posts().empty());

    // State 12 runs cursor 3 backwards, from 0.3 to 0.2, and its weight falls with it: 0.2 * 4 =
    // 0.8.
    cursors[3].SetTime(0.3f);
    Staged(12, 250.0f, 0.0f);
    EXPECT_EQ(st.state, 12u);
    // c4 with weight 1 gives 5, then c3 with 0.8: 5 + (4 - 5) 0.8.
    EXPECT_NEAR(pose.translations[0].x, 4.2f, 1e-5f);

    // A direct fraction takes state 0 to 13 without touching the cursors' normal playback; the
    // following call is the one that places cursors 0 and 2 from the two fractions.
    Staged(0, 0.0f, 0.0f, 0.1f, 1, 0.5f, 0.0f);
    EXPECT_EQ(st.state, 13u);
    Staged(13, 0.0f, 0.0f, 0.1f, 1, 0.5f, 0.25f);
    EXPECT_EQ(cursors[0].time, 0.5f);
    EXPECT_EQ(cursors[2].time, 0.25f);
    EXPECT_NEAR(pose.translations[0].x, 4.0f, 1e-6f) << "c0 by A gives 1, c2 by B adds 3";
    EXPECT_EQ(st.state, 13u);
    // Fractions of 1e-8 count as zero whatever their sign, so tiny residues do not keep the part
    // in direct control.
    Staged(13, 0.0f, 0.0f, 0.1f, 1, 1e-8f, -1e-8f);
    EXPECT_EQ(st.state, 0u);

    // A state number past the handled ones is left as it is, and the pose keeps the zero it was
    // reset to.
    Staged(14, 0.0f, 0.0f);
    EXPECT_EQ(st.state, 14u);
    EXPECT_EQ(pose.translations[0].x, 0.0f) << "nothing sampled";
}

TEST_F(PartAnimationTest, ClampedAtCountsNegativeZeroAsNegative)
{
    EXPECT_EQ(PartAnimation::ClampedAt(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(PartAnimation::ClampedAt(3.0f, 2.0f), 2.0f);
    EXPECT_EQ(PartAnimation::ClampedAt(2.0f, 2.0f), 2.0f);
    // -0.0 - 0.0 is -0.0: the sign bit picks a.
    EXPECT_TRUE(std::signbit(PartAnimation::ClampedAt(-0.0f, 0.0f)));
}

TEST_F(PartAnimationTest, TimedStates)
{
    TimedPartInput in{};
    in.isLocalCar = 1;
    // Unlike Staged, this does not reset the pose, so samples add up over successive calls.
    auto run = [&](uint32_t state, float dt)
    {
        st.state = state;
        inbox->Construct();
        TimedPartAnimation::Update(nullptr, 0, &target, cursors, forward, reverse, 0, dt, &in, &st);
        EXPECT_EQ(st.previous, state);
    };
    in.openRequest = 1;
    run(0, 0.1f);
    EXPECT_EQ(st.state, 1u);
    EXPECT_EQ(Posts()[0].sound, forward[0]);
    in.directFraction = 0.5f;
    // The open request is still set, yet the direct fraction wins and the part goes to state 5
    // without a sound.
    run(0, 0.1f);
    EXPECT_EQ(st.state, 5u);
    EXPECT_TRUE(Posts().empty());

    in.directFraction = 0;
    // 0.05 - 0.1 would be negative, so the timer stops at positive zero. Running out starts the
    // closing state, with cursor 0 set to its end so that it can play backwards.
    st.timer = 0.05f;
    run(4, 0.1f);
    EXPECT_EQ(st.timer, 0.0f);
    EXPECT_FALSE(std::signbit(st.timer));
    EXPECT_EQ(st.state, 3u);
    EXPECT_EQ(Posts()[0].sound, reverse[0]);
    EXPECT_EQ(cursors[0].time, 1.0f);

    st.timer = 0.5f;
    run(4, 0.1f);
    EXPECT_FLOAT_EQ(st.timer, 0.4f);
    EXPECT_EQ(st.state, 4u);

    in.closeRequest = 1;
    in.closeDelay = 2.0f;
    // The call that accepts the close request only loads the delay; the countdown starts with the
    // next one, so the timer still reads the full 2.0.
    run(2, 0.1f);
    EXPECT_EQ(st.state, 4u);
    EXPECT_EQ(st.timer, 2.0f);

    cursors[0].SetTime(0.95f);
    run(1, 0.1f);
    EXPECT_EQ(st.state, 2u);
    cursors[0].SetTime(0.05f);
    // A nonzero start tells the samplers apart: an absolute sample would give 1, a relative one
    // gives 10 + 1.
    pose.translations[0].x = 10.0f;
    run(3, 0.1f);
    EXPECT_EQ(st.state, 0u);
    EXPECT_TRUE(Posts().empty());
    EXPECT_NEAR(pose.translations[0].x, 11.0f, 1e-5f) << "B adds c0's 1 over 10";
}

// With opening at 100 and closing at 80, a speed of 90 changes nothing in either direction, which
// keeps the part from flapping around a single limit. Both arrivals hold the cursor at its limit
// without leaving the state.
TEST_F(PartAnimationTest, ToggledHysteresis)
{
    ToggledPartInput in{};
    in.openSpeed = {100, 0, 0, 0};
    in.closeSpeed = {80, 0, 0, 0};
    in.isLocalCar = 1;
    auto run = [&](uint32_t state, float speed)
    {
        in.speed = {speed, 0, 0, 0};
        st.state = state;
        inbox->Construct();
        ToggledPartAnimation::Update(nullptr, 0, &target, cursors, forward, reverse, 0, 0.1f, &in, &st);
    };
    run(0, 100.0f);
    EXPECT_EQ(st.state, 0u);
    run(0, 101.0f);
    EXPECT_EQ(st.state, 1u);
    EXPECT_EQ(Posts()[0].sound, forward[0]);
    cursors[0].SetTime(1.0f);
    run(1, 90.0f); // between the thresholds: holds at its end
    EXPECT_EQ(st.state, 1u);
    EXPECT_EQ(cursors[0].time, 1.0f);
    run(1, 79.0f);
    EXPECT_EQ(st.state, 2u);
    EXPECT_EQ(Posts()[0].sound, reverse[0]);
    cursors[0].SetTime(0.0f);
    // Fully closed, the part stays in state 2 and does not fall back to 0; it can reopen from
    // there.
    run(2, 90.0f);
    EXPECT_EQ(st.state, 2u);
    EXPECT_EQ(cursors[0].time, 0.0f);
    run(2, 100.5f);
    EXPECT_EQ(st.state, 1u);
    in.directFraction = 0.3f;
    run(0, 0.0f);
    EXPECT_EQ(st.state, 3u);
    EXPECT_TRUE(Posts().empty());
    // The call that entered state 3 did not position the clip; this one does, at 0.3 of its length
    // of 1.0.
    run(3, 0.0f);
    EXPECT_FLOAT_EQ(cursors[0].time, 0.3f);
    in.directFraction = 0.0f;
    run(3, 0.0f);
    EXPECT_EQ(st.state, 0u);
}

TEST_F(PartAnimationTest, EveryStateSamplesItsClipIntoThePose)
{
    // Door closed: rest, then relatively: key 0 holds 1 over a reference of 0.
    TimedPartInput door{};
    st.state = 0;
    pose.Reset();
    TimedPartAnimation::Update(nullptr, 0, &target, cursors, forward, reverse, 0, 0.1f, &door, &st);
    EXPECT_NEAR(pose.translations[0].x, 1.0f, 1e-6f);
    // Wing states 6, 7 and 8 show C4 absolutely; state 4 and 5 C1.
    struct Case
    {
        uint32_t state;
        float expected;
    };
    for (const Case& c :
         {Case{0, 1.0f}, Case{6, 5.0f}, Case{7, 5.0f}, Case{8, 5.0f}, Case{4, 2.0f}, Case{5, 2.0f}})
    {
        SetUp();
        // Time 0.45 lies between keys 4 and 5, which hold the same value, so interpolation cannot
        // change the result. Only near key 10, which holds 0, would the sample drop.
        cursors[4].SetTime(0.45f);
        cursors[1].SetTime(0.45f);
        // State 4 needs a nonzero trigger to stay where it is, and state 7 is run with a dt of 0
        // to show that it samples even when no time passes.
        Staged(c.state, 250.0f, c.state == 4 ? 1.0f : 0.0f, c.state == 7 ? 0.0f : 0.05f);
        EXPECT_NEAR(pose.translations[0].x, c.expected, 1e-6f) << c.state;
    }
    // The air brake from the raised position keeps raising C0 underneath.
    SetUp();
    cursors[0].SetTime(0.3f);
    Staged(9, 150.0f, 1.0f);
    EXPECT_FLOAT_EQ(cursors[0].time, 0.4f);
    EXPECT_FLOAT_EQ(cursors[2].time, 0.1f);
}

// The animators' own cases. Clips here ramp: clip k's root x is (k + 1) x 0.1 x key, reference
// key 0, so a relative sample adds (k + 1) x time and an absolute one sets it.
class PartAnimatorTest : public PartAnimationTest
{
protected:
    void SetUp() override
    {
        PartAnimationTest::SetUp();
        for (uint32_t k = 0; k < 5; ++k)
        {
            // The base clips use key 10 as reference, which now holds k + 1. With it, a relative
            // sample of clip 0 at 0.6 would add 0.6 - 1 = -0.4; against key 0 it adds 0.6.
            data.clips[k]->referenceKey = 0;
            for (uint32_t key = 0; key < 11; ++key)
                AnimationTestData::RootTranslation(data.clips[k],
                                                   key) = {{float(k + 1) * 0.1f * float(key), 0, 0, 0}};
        }
    }
    // Flattens the posts to sound ids with 0 standing for a stop, so a whole step can be compared
    // with one list.
    std::vector<uint64_t> Plays() const
    {
        std::vector<uint64_t> out;
        for (const Posted& p : Posts())
            out.push_back(p.kind == kPlayPartSound ? p.sound : 0);
        return out;
    }
    // One speed-driven step that opens above 60 and closes below 50. State and cursors persist
    // between calls; the pose and inbox do not.
    void Deploy(float speed, float direct = 0.0f)
    {
        SpeedDeployParameters in{};
        in.speed = {speed, 0, 0, 0};
        in.openSpeed = {60, 0, 0, 0};
        in.closeSpeed = {50, 0, 0, 0};
        in.directFraction = direct;
        in.isLocalCar = 1;
        inbox->Construct();
        pose.Reset();
        SpeedDeployAnimator::Update(nullptr, 0, &target, cursors, forward, reverse, 7, 0.1f, &in, &st);
    }
    // One wing step of dt seconds that continues from the current state. A large dt such as 2.0
    // finishes a whole one-second clip in a single call.
    void Wing(float speed, float brake, uint8_t local = 1, float dt = 0.1f)
    {
        ActiveWingParameters in{};
        in.speed = {speed, 0, 0, 0};
        in.heldBrake = brake;
        in.isLocalCar = local;
        inbox->Construct();
        pose.Reset();
        ActiveWingAnimator::Update(nullptr, 0, &target, cursors, forward, reverse, 0, dt, &in, &st);
    }
};

TEST_F(PartAnimatorTest, StateRecordsStartAtRestWithNoPreviousState)
{
    PartAnimState s;
    s.state = 4, s.previous = 2, s.timer = 1.5f;
    s.Reset();
    EXPECT_EQ(s.state, 0u);
    // All bits set matches none of the real state numbers, so the first update is seen as entering
    // its state.
    EXPECT_EQ(s.previous, 0xFFFFFFFFu);
    EXPECT_EQ(s.timer, 0.0f);
    EXPECT_EQ(PartAnimState().previous, 0xFFFFFFFFu);
    const struct
    {
        const KoMathVPU::Vector4& constant;
        float value;
    } speeds[] = {{PartAnimationSpeedRaise, 140.0f}, {PartAnimationSpeedTrigger, 125.0f},
                  {PartAnimationSpeedHigh, 200.0f}};
    for (const auto& s : speeds)
    {
        // All four lanes are checked because a speed constant is a vector with the same value in
        // each.
        EXPECT_EQ(s.constant.x, s.value);
        EXPECT_EQ(s.constant.y, s.value) << s.value;
        EXPECT_EQ(s.constant.z, s.value) << s.value;
        EXPECT_EQ(s.constant.w, s.value) << s.value;
    }
    // The fade scale is the reciprocal of the fade time, 0.25 * 4 = 1, so a weight reaches full
    // strength just as the fade ends.
    EXPECT_EQ(kPartCrossFadeSeconds, 0.25f);
    EXPECT_EQ(kPartFadeScale, 4.0f);
    EXPECT_EQ(kPartSoundCommand, 34u);
    EXPECT_EQ(kPartSoundStopCommand, 35u);
}

TEST_F(PartAnimatorTest, ToggledMovesOutWhileActiveAndBackWhenItClears)
{
    ToggledPartParameters in{};
    auto run = [&](float dt)
    {
        // Taken before the update, since previous must name the state the call started in and not
        // the one it ends in.
        const uint32_t began = st.state;
        pose.Reset();
        inbox->Construct();
        ToggledPartAnimator::Update(nullptr, 0, &target, cursors, dt, &in, &st);
        EXPECT_EQ(st.previous, began);
        EXPECT_TRUE(Posts().empty()) << "no sounds";
    };
    st.Reset();
    run(0.1f);
    EXPECT_EQ(st.state, 0u);
    in.active = 1;
    run(0.1f);
    EXPECT_EQ(st.state, 1u);
    EXPECT_EQ(cursors[0].time, 0.0f) << "rest in the call that leaves state 0";
    run(0.3f);
    run(0.3f);
    EXPECT_FLOAT_EQ(cursors[0].time, 0.6f);
    EXPECT_NEAR(pose.translations[0].x, 0.6f, 1e-6f) << "relative: adds clip 0's 0.1 x key";
    run(0.5f);
    EXPECT_EQ(cursors[0].time, 1.0f) << "clamped at the end";
    EXPECT_EQ(st.state, 1u);
    in.active = 0;
    run(0.5f);
    EXPECT_EQ(st.state, 2u);
    EXPECT_EQ(cursors[0].time, 1.0f) << "the call that leaves state 1 still moves forward";
    // Two steps back leave 1.0 - 0.8 = 0.2, so the part is still returning; the third is clamped
    // at 0 and ends in state 0.
    run(0.4f);
    run(0.4f);
    EXPECT_EQ(st.state, 2u);
    run(0.4f);
    EXPECT_EQ(cursors[0].time, 0.0f);
    EXPECT_EQ(st.state, 0u);
    // Direct: half the clip, then back to rest in the same call that releases it.
    in.directFraction = 0.5f;
    run(0.1f);
    EXPECT_EQ(st.state, 3u);
    run(0.1f);
    EXPECT_EQ(cursors[0].time, 0.5f);
    EXPECT_NEAR(pose.translations[0].x, 0.5f, 1e-6f);
    // Small enough to count as released, yet the fraction is still applied to the cursor before
    // the state returns to 0.
    in.directFraction = 1e-7f;
    run(0.1f);
    EXPECT_EQ(st.state, 0u);
    EXPECT_FLOAT_EQ(cursors[0].time, 1e-7f);

    // The binding keeps the arguments of the last update. Unbind drops the pointers but leaves dt,
    // and Clear resets dt as well.
    ToggledPartAnimatorBinding& b = ToggledPartAnimator::Binding();
    EXPECT_EQ(b.pose, &target);
    EXPECT_EQ(b.cursor, cursors);
    EXPECT_EQ(b.parameters, &in);
    EXPECT_EQ(b.state, &st);
    EXPECT_EQ(b.dt, 0.1f);
    b.Unbind();
    EXPECT_EQ(b.pose, nullptr);
    EXPECT_EQ(b.state, nullptr);
    EXPECT_EQ(b.dt, 0.1f);
    b.Clear();
    EXPECT_EQ(b.dt, 0.0f);
}

TEST_F(PartAnimatorTest, SpeedDeployHoldsBetweenItsSpeedsAndPlaysTheCloseSoundOnce)
{
    st.Reset();
    Deploy(65.0f);
    EXPECT_EQ(st.state, 1u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{forward[0]});
    // Twelve steps of 0.1 s are more than the one-second clip, so the cursor reaches its end and
    // rests there, silent and still in state 1.
    for (int i = 0; i < 12; ++i)
    {
        Deploy(55.0f);
        EXPECT_EQ(st.state, 1u);
        EXPECT_TRUE(Posts().empty());
    }
    EXPECT_EQ(cursors[0].time, 1.0f);
    Deploy(49.0f);
    EXPECT_EQ(st.state, 2u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{reverse[0]});
    for (int i = 0; i < 15; ++i)
    {
        Deploy(30.0f);
        EXPECT_EQ(st.state, 2u) << "rests at the start without returning to 0";
        EXPECT_TRUE(Posts().empty());
    }
    EXPECT_EQ(cursors[0].time, 0.0f);
    Deploy(61.0f);
    EXPECT_EQ(st.state, 1u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{forward[0]});

    // Here Unbind releases the cursors but keeps the sound lists; only Clear drops the lists and
    // the local flag.
    PartAnimatorBinding& b = SpeedDeployAnimator::Binding();
    EXPECT_EQ(b.soundListA, forward);
    EXPECT_EQ(b.soundListB, reverse);
    EXPECT_EQ(b.spare, 7u);
    EXPECT_EQ(b.isLocalCar, 1);
    EXPECT_EQ(b.cursors, cursors);
    EXPECT_EQ(b.state, &st);
    b.Unbind();
    EXPECT_EQ(b.cursors, nullptr);
    EXPECT_EQ(b.soundListA, forward);
    b.Clear();
    EXPECT_EQ(b.soundListA, nullptr);
    EXPECT_EQ(b.isLocalCar, 0);
}

TEST_F(PartAnimatorTest, SpeedDeployDirectHalfAndBackToRestInOneCall)
{
    st.Reset();
    Deploy(0.0f, 0.5f);
    EXPECT_EQ(st.state, 3u);
    Deploy(0.0f, 0.5f);
    EXPECT_EQ(cursors[0].time, 0.5f);
    EXPECT_NEAR(pose.translations[0].x, 0.5f, 1e-6f);
    // The releasing call rewinds the cursor before sampling, so the pose is already at rest
    // although the speed of 100 is above the opening limit.
    Deploy(100.0f, 0.0f); // speed is not looked at while direct
    EXPECT_EQ(st.state, 0u);
    EXPECT_EQ(cursors[0].time, 0.0f);
    EXPECT_EQ(pose.translations[0].x, 0.0f);
    EXPECT_TRUE(Posts().empty());
}

TEST_F(PartAnimatorTest, TimedDoorIgnoresACloseRequestUntilOpenThenWaitsItsDelay)
{
    TimedDoorParameters in{};
    in.isLocalCar = 1;
    in.closeDelay = 0.25f;
    auto run = [&](float dt)
    {
        inbox->Construct();
        TimedDoorAnimator::Update(nullptr, 0, &target, cursors, forward, reverse, 0, dt, &in, &st);
        return Plays();
    };
    st.Reset();
    in.openRequest = 1;
    EXPECT_EQ(run(0.1f), std::vector<uint64_t>{forward[0]});
    EXPECT_EQ(st.state, 1u);
    in.openRequest = 0;
    in.closeRequest = 1;
    // Three steps of 0.3 bring the door to 0.9, still opening, and the pending close request has
    // no effect until it is fully open.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(run(0.3f).empty());
    EXPECT_EQ(st.state, 1u);
    EXPECT_FLOAT_EQ(cursors[0].time, 0.9f);
    run(0.3f);
    EXPECT_EQ(st.state, 2u);
    run(0.1f);
    EXPECT_EQ(st.state, 4u);
    EXPECT_EQ(st.timer, 0.25f);
    // Once the wait has begun it no longer needs the request. The timer goes 0.25, 0.15, 0.05 and
    // runs out on the third step, which posts the closing sound.
    in.closeRequest = 0;
    EXPECT_TRUE(run(0.1f).empty());
    EXPECT_TRUE(run(0.1f).empty());
    EXPECT_EQ(st.state, 4u);
    EXPECT_EQ(cursors[0].time, 1.0f);
    EXPECT_EQ(run(0.1f), std::vector<uint64_t>{reverse[0]});
    EXPECT_EQ(st.state, 3u);
    for (int i = 0; i < 10; ++i)
        run(0.1f);
    EXPECT_EQ(st.state, 0u);
    EXPECT_TRUE(run(0.1f).empty());
    // A car that is not the local player's opens without a sound.
    in.isLocalCar = 0;
    in.openRequest = 1;
    EXPECT_TRUE(run(0.1f).empty());
    EXPECT_EQ(st.state, 1u);
}

TEST_F(PartAnimatorTest, WingRaisesThenAirBrakesWithACrossFadeAndReturnsToRaised)
{
    st.Reset();
    Wing(150.0f, 0.0f);
    EXPECT_EQ(st.state, 1u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{forward[0]});
    // Each call empties the inbox, so the check after the loop sees only the last step, the one
    // that reaches the end of the raise.
    for (int i = 0; i < 10; ++i)
        Wing(150.0f, 0.0f);
    EXPECT_EQ(st.state, 2u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{0}) << "the stop as the raise ends";
    Wing(150.0f, 0.0f);
    EXPECT_NEAR(pose.translations[0].x, 0.1f * 10, 1e-5f) << "raised: C0 absolute at its end";

    Wing(150.0f, 0.8f);
    EXPECT_EQ(st.state, 9u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{forward[2]});
    Wing(150.0f, 0.8f); // C2 at 0.1: C2 sets 0.3, then C0 (at 1.0) with weight 0.6
    EXPECT_NEAR(pose.translations[0].x, 0.3f + (1.0f - 0.3f) * 0.6f, 1e-5f);
    Wing(150.0f, 0.8f, 1, 0.2f); // C2 at 0.3: the raised pose has faded out
    EXPECT_NEAR(pose.translations[0].x, 0.3f * 3, 1e-5f);
    EXPECT_EQ(st.state, 9u);

    Wing(150.0f, 0.0f);
    EXPECT_EQ(st.state, 10u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{forward[2]});
    // The step limit keeps a wing that never gets back from hanging the test; a normal return
    // leaves the loop early.
    for (int i = 0; i < 6 && st.state == 10u; ++i)
        Wing(150.0f, 0.0f);
    EXPECT_EQ(st.state, 2u);
    EXPECT_EQ(cursors[2].time, 0.0f);
}

TEST_F(PartAnimatorTest, WingLowSpeedAirBrakeAndTheStopOfANonLocalCar)
{
    st.Reset();
    Wing(130.0f, 1.0f);
    EXPECT_EQ(st.state, 4u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{forward[1]});
    Wing(130.0f, 1.0f);
    EXPECT_FLOAT_EQ(cursors[1].time, 0.1f);
    EXPECT_NEAR(pose.translations[0].x, 0.2f * 1, 1e-5f) << "C1 absolute";
    // The releasing call still moves C1 forward, to 0.2, so two steps back of 0.1 are needed to
    // reach the start and post the stop.
    Wing(130.0f, 0.0f);
    EXPECT_EQ(st.state, 5u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{reverse[1]});
    Wing(130.0f, 0.0f);
    Wing(130.0f, 0.0f);
    EXPECT_EQ(st.state, 0u);
    EXPECT_EQ(Plays(), std::vector<uint64_t>{0});

    // Another player's car: its wing moves silently but still posts the stop.
    st.Reset();
    Wing(150.0f, 0.0f, 0);
    EXPECT_EQ(st.state, 1u);
    EXPECT_TRUE(Posts().empty());
    Wing(150.0f, 0.0f, 0, 2.0f);
    EXPECT_EQ(st.state, 2u);
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0].kind, kStopPartSound);
    Wing(100.0f, 0.0f, 0);
    EXPECT_EQ(st.state, 3u);
    EXPECT_TRUE(Posts().empty());
    Wing(100.0f, 0.0f, 0, 2.0f);
    EXPECT_EQ(st.state, 0u);
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0].kind, kStopPartSound);
}
} // namespace
