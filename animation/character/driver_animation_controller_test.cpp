/*
 * Steps the controller one frame at a time over hand-made clip headers and checks the state word,
 * the cursor times and the sample records that come out. The fixture's frame helper rewinds the
 * node list, evaluates once and decodes the bytes written, while the character's state and the
 * input persist from frame to frame. A handler that changes the state word still writes its own
 * records, so the new state's records show one frame later. Most tests place the machine directly
 * in a state and call the fixture's setup again to start over. The derived fixture at the end does
 * the same for the overlay states, with a shorter wheel clip and stale fade values.
 */
#include "animation/character/driver_animation_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace driver_animation_controller_test
{
// Clip headers only: the controller and the cursors read the counts and the rate, never the keys.
AnimationClip ClipOfKeys(uint32_t keys, float keysPerSecond = 10.0f)
{
    // A clip lasts one key interval less than its key count: 11 keys at 10 a second give 10
    // intervals of 0.1 s, so 1.0 s, and a single key gives no length at all.
    AnimationClip clip{};
    clip.keyCount = keys;
    clip.keyStride = 4;
    clip.keysPerSecond = keysPerSecond;
    // The word follows the key count, 1100 for 11 keys and 600 for 6, so clips of different
    // lengths can be told apart after a rebind.
    clip.clipWord = keys * 100;
    return clip;
}
// Static data lies below 4 GiB, where the set's 32-bit clip addresses can point.
AnimationClip g_clips[DriverAnimationState::kSlots];
// Playable, since it has a key and a positive rate, yet its length is zero.
AnimationClip g_oneKey = ClipOfKeys(1);
AnimationClip g_noRate = ClipOfKeys(5, 0.0f);

// The three words of one sample record as they lie in the list. Equality on the weight is exact,
// so expected values such as 0.4f must match to the bit; rounded results are compared separately.
struct Rec
{
    uint32_t kind;
    uint32_t slot;
    float weight;
    bool operator==(const Rec& o) const { return kind == o.kind && slot == o.slot && weight == o.weight; }
};
// gtest finds this through the namespace of Rec and prints readable records when a comparison
// fails.
std::ostream& operator<<(std::ostream& out, const Rec& r)
{
    return out << "(" << r.kind << ", " << r.slot << ", " << r.weight << ")";
}

class DriverControllerTest : public ::testing::Test
{
protected:
    // Tests also call this in mid-body to start over, so it has to undo whatever a case may have
    // changed: clip headers, table entries, controller, state and input.
    void SetUp() override
    {
        // Slot lengths: most 1.0 s (11 keys at 10 a second); steering 2.0 s; look-back enter 0.5 s.
        for (uint32_t k = 0; k < DriverAnimationState::kSlots; ++k)
        {
            // Writing the whole header again restores a key count that a case set to zero, and the
            // next line restores a table entry that was pointed elsewhere.
            g_clips[k] = ClipOfKeys(11);
            table[k] = &g_clips[k];
        }
        g_clips[3] = ClipOfKeys(21);
        g_clips[1] = ClipOfKeys(6);
        g_clips[13] = ClipOfKeys(6);
        block = std::make_unique<AnimationParameterBlock>();
        block->Construct();
        state = std::make_unique<DriverAnimationState>();
        // Leaves the previous state at all ones, which equals no state, so the first evaluation
        // counts as an entry.
        state->Reset();
        controller.Construct();
        input = {};
    }

    // One evaluation from the list start; the records after the leading pose-flag record.
    std::vector<Rec> Frame(float step = 0.1f, uint32_t clipCount = DriverAnimationState::kSlots)
    {
        // Rewinding makes the byte count below that of this frame alone; without it the records
        // would pile up behind those of earlier frames.
        block->cursor = block->nodes;
        controller.Evaluate(table, nullptr, block.get(), clipCount, step, state.get(), &input);
        std::vector<Rec> out;
        // Zero bytes means the evaluation was refused. A leading record without samples also
        // returns an empty vector, so tests of refusal check the write position as well.
        const size_t used = size_t(block->cursor - block->nodes);
        if (used == 0)
            return out;
        EXPECT_LE(used, DriverAnimationController::kMaxRecordBytes);
        // Eleven words are the 44 bytes of the largest frame: two for the leading record and three
        // for each of three samples.
        uint32_t words[11] = {};
        std::memcpy(words, block->nodes, used);
        EXPECT_EQ(words[0], 12u);
        EXPECT_EQ(words[1], uint32_t(input.carPoseFlag));
        // Behind the 8 leading bytes only whole 12-byte records may follow, so a frame with
        // samples takes 20, 32 or 44 bytes.
        EXPECT_EQ((used - 8) % 12, 0u);
        // Samples start at words 2, 5 and 8. With 32 bytes used there are 8 words, so the loop
        // reads at 2 and 5 and stops at 8.
        for (size_t at = 2; at + 3 <= used / 4; at += 3)
        {
            float w;
            // The weight is copied as bits, because converting the integer word to float would
            // change its value.
            std::memcpy(&w, &words[at + 2], 4);
            out.push_back({words[at], words[at + 1], w});
        }
        return out;
    }
    // Runs until the state changes or n frames pass; the frames run.
    int RunUntilLeaving(uint32_t s, int n, float step = 0.1f)
    {
        // The frame that leaves the state is counted and its records are dropped. A return of n
        // does not tell whether the state was left on the last frame, so callers check the state
        // word afterwards.
        int frames = 0;
        while (state->state == s && frames < n)
            Frame(step), ++frames;
        return frames;
    }
    // With `from` equal to `s` the next frame finds the state already running and does no entry
    // work; a different `from` makes it an entry, which starts that state's fade and clips.
    void Enter(uint32_t s, uint32_t from)
    {
        state->state = s;
        state->previous = from;
    }

    Ptr32<AnimationClip> table[DriverAnimationState::kSlots];
    std::unique_ptr<AnimationParameterBlock> block;
    std::unique_ptr<DriverAnimationState> state;
    DriverAnimationController controller;
    DriverAnimationInput input{};
};

TEST_F(DriverControllerTest, ResetAndConstructGiveTheStartingValues)
{
    // A non-zero fill makes a field that Reset leaves out show up; fresh memory might happen to
    // hold the right value.
    std::memset(static_cast<void*>(state.get()), 0x5A, sizeof *state);
    state->Reset();
    EXPECT_EQ(state->state, 1u);
    for (uint32_t w : {state->previous, state->impactSlot, state->lookBackEnterSlot, state->lookBackLoopSlot,
                       state->lookBackImpactSlot, state->directionChangeBase})
        EXPECT_EQ(w, 0xFFFFFFFFu);
    EXPECT_EQ(state->secondFadeDuration, 0.0f);
    EXPECT_EQ(state->secondFadeElapsed, 0.0f);
    // The one fade value that does not start at zero.
    EXPECT_EQ(state->secondFadeStart, 8.0f);
    EXPECT_EQ(state->fadeStart, 0.0f);
    EXPECT_EQ(state->fadeDuration, 0.0f);
    EXPECT_EQ(state->fadeElapsed, 0.0f);
    EXPECT_EQ(state->slots[7].clip, nullptr);
    EXPECT_EQ(state->slots[19].time, 0.0f);
    // A direction left over from use must not survive Construct, so it is set to something other
    // than zero first.
    controller.SetScrubDirection(2);
    controller.Construct();
    EXPECT_EQ(controller.GetScrubDirection(), 0u);
    EXPECT_EQ(sizeof(DriverAnimationInput), 24u);
}

TEST_F(DriverControllerTest, TheFirstFrameIdlesAndRebindsEverySlot)
{
    input.carPoseFlag = 1;
    // An end of 0.75 differs from the 1.0 s of the slot's clip, so a rebind that recomputed the
    // timing would be noticed.
    state->slots[5].time = 0.35f;
    state->slots[5].end = 0.75f;
    EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 0, 1.0f}}));
    EXPECT_EQ(state->state, 1u);
    EXPECT_EQ(state->previous, 1u);
    EXPECT_FLOAT_EQ(state->slots[0].end, 1.0f) << "the idle slot restarted";
    // The entry restarts the clip at 0 and the same frame then advances it by 0.1.
    EXPECT_FLOAT_EQ(state->slots[0].time, 0.1f);
    EXPECT_EQ(state->lookBackEnterSlot, 1u);
    EXPECT_EQ(state->lookBackLoopSlot, 2u);
    EXPECT_EQ(state->lookBackImpactSlot, 5u);
    for (uint32_t k = 0; k < DriverAnimationState::kSlots; ++k)
    {
        EXPECT_EQ(state->slots[k].clip, &g_clips[k]);
        EXPECT_EQ(state->slots[k].clipWord, g_clips[k].clipWord);
        EXPECT_EQ(state->slots[k].keysPerSecond, 10.0f);
        EXPECT_FLOAT_EQ(state->slots[k].secondsPerKey, 0.1f);
    }
    EXPECT_EQ(state->slots[5].time, 0.35f) << "timing kept";
    EXPECT_EQ(state->slots[5].end, 0.75f);
    // The look-back slots are chosen again while idling, not just on entry, so a change of this
    // flag takes effect at the next evaluation.
    input.altLookBackSet = 1;
    Frame();
    EXPECT_EQ(state->lookBackEnterSlot, 13u);
    EXPECT_EQ(state->lookBackLoopSlot, 14u);
    EXPECT_EQ(state->lookBackImpactSlot, 15u);
    EXPECT_FLOAT_EQ(state->slots[0].time, 0.2f) << "no restart once idle";
}

TEST_F(DriverControllerTest, SteeringFadesInAndTheWheelClipFollowsAtDtPerFrame)
{
    input.steering = 0.0f;
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(state->state, 1u) << "a straight wheel stays idle";
    // The test for a straight wheel is against exactly 0, without a dead zone, so even this tiny
    // value starts steering.
    input.steering = 1e-30f;
    // This frame still idles and only sets the state word to 6; the fade begins with the next one.
    Frame();
    EXPECT_EQ(state->state, 6u);
    input.steering = 1.0f;
    // Entry: the wheel clip starts in its middle (1.0 s) and runs forward.
    EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 0, 1.0f}, {0, 3, 0.4f}}));
    // Full steering aims at the clip's end, 2.0 s, but the cursor moves by one time step a frame:
    // 1.0 + 0.1.
    EXPECT_FLOAT_EQ(state->slots[3].time, 1.1f);
    EXPECT_FLOAT_EQ(state->slots[0].time, 0.1f) << "the idle clip restarts and runs under the fade";
    EXPECT_EQ(controller.GetScrubDirection(), 1u);
    // 0.2 s of the 0.25 s fade, times 4.
    EXPECT_FLOAT_EQ(Frame()[1].weight, 0.8f);
    EXPECT_FLOAT_EQ(state->slots[0].time, 0.2f);
    EXPECT_EQ(state->state, 6u);
    // The elapsed time would be 0.3 s but is held at 0.25, so the weight is exactly 1 and the same
    // frame moves on to state 5.
    EXPECT_EQ(Frame()[1].weight, 1.0f);
    EXPECT_EQ(state->state, 5u);
    EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 3, 1.0f}}));
    EXPECT_FLOAT_EQ(state->slots[3].time, 1.4f) << "not restarted coming from state 6";
    // Ten steps from 1.4 would reach 2.4; the exact 2.0 shows that the cursor stops at its target.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(state->slots[3].time, 2.0f) << "stops at its end";
    input.steering = -1.0f;
    // The way from 2.0 to 0 takes 20 steps; the other five must leave the cursor at 0.
    for (int i = 0; i < 25; ++i)
        Frame();
    EXPECT_EQ(state->slots[3].time, 0.0f);
    EXPECT_EQ(state->state, 5u);
    // Straight again: back to idle over a fade with the wheel settling in the middle.
    input.steering = 0.0f;
    Frame();
    EXPECT_EQ(state->state, 2u);
    const std::vector<Rec> back = Frame();
    EXPECT_EQ(back, (std::vector<Rec>{{0, 3, 1.0f}, {0, 0, 0.4f}}));
}

TEST_F(DriverControllerTest, ADirectionChangeDuringTheFadeToIdleKeepsThatFadeRunning)
{
    // Coming from 5 makes this an entry, so the fade to idle starts at zero elapsed.
    Enter(2, 5);
    Frame(); // elapsed 0.1
    ASSERT_EQ(state->state, 2u);
    input.directionChanged = 1;
    Frame(); // elapsed 0.2, handed to the second fade
    EXPECT_EQ(state->state, 17u);
    EXPECT_FLOAT_EQ(state->secondFadeElapsed, 0.2f);
    EXPECT_EQ(state->secondFadeDuration, 0.25f);
    EXPECT_EQ(state->secondFadeStart, 0.0f);
    // One frame with the flag is enough; the direction change goes on without it.
    input.directionChanged = 0;
    // Two fades overlap here, which takes all three samples. The older one reaches 0.2 + 0.1 s,
    // past its 0.25, and the new clip starts at 0.1 x 4.
    const std::vector<Rec> r = Frame();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (Rec{0, 3, 1.0f}));
    EXPECT_EQ(r[1], (Rec{0, 0, 1.0f})) << "the second fade completes";
    EXPECT_FLOAT_EQ(r[2].weight, 0.4f);
    EXPECT_EQ(r[2].slot, 6u);
    // The interrupted fade was heading for idle, so idle is the base that remains under the clip.
    EXPECT_EQ(state->directionChangeBase, 0u);
    RunUntilLeaving(17, 10);
    EXPECT_EQ(state->state, 19u);
    // The exit fades the clip out over its last quarter second, then idles.
    EXPECT_EQ(Frame()[1].weight, 1.0f);
    RunUntilLeaving(19, 20);
    EXPECT_EQ(state->state, 1u);
}

TEST_F(DriverControllerTest, ImpactsPlayFromSteeringAndAreIgnoredWhileIdle)
{
    input.impactSide = 3;
    input.impactSeverity = 1;
    Frame();
    EXPECT_EQ(state->state, 1u) << "idle ignores impacts";
    Enter(5, 5);
    // The wheel has to be turned: with a straight wheel steering would leave for idle before
    // looking at the impact.
    input.steering = 0.5f;
    Frame();
    EXPECT_EQ(state->state, 12u);
    EXPECT_EQ(state->impactSlot, 7u);
    // The slot was stored when the impact was taken, so the reaction plays on after the input has
    // cleared.
    input.impactSide = 0;
    EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 3, 1.0f}, {0, 7, 0.4f}}));
    // Past 30 % of the clip with both holds set: held reaction B wins.
    input.holdA = 1;
    input.holdB = 1;
    Frame();
    Frame();
    EXPECT_EQ(state->state, 12u) << "0.3 of the clip is not past 30 %";
    // The clip is at 0.4 of its 1.0 s here. The comparison is strict, so the frame at 0.3 did not
    // leave.
    Frame();
    EXPECT_EQ(state->state, 24u);
    EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 7, 1.0f}, {0, 18, 0.4f}}));
    // Hold A is still set, and it does not keep the reaction that belongs to hold B.
    input.holdB = 0;
    Frame();
    EXPECT_EQ(state->state, 3u);

    // Only hold A: held reaction A.
    SetUp();
    Enter(12, 5);
    // Set by hand, because starting in state 12 skips the steering frame that would have chosen
    // the slot.
    state->impactSlot = 11;
    input.holdA = 1;
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(state->state, 27u);
    // Without holds the clip plays out, then fades back to steering.
    SetUp();
    Enter(12, 5);
    state->impactSlot = 9;
    RunUntilLeaving(12, 20);
    EXPECT_EQ(state->state, 14u);
    // On the way back the impact clip is the base at full weight and the wheel clip fades in over
    // it.
    EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 9, 1.0f}, {0, 3, 0.4f}}));
}

TEST_F(DriverControllerTest, ImpactClipsBySideAndSeverity)
{
    struct Case
    {
        uint32_t side, severity, slot;
    };
    // Light impacts from front and rear share slot 4, and severity 3 counts as heavy. Values
    // beyond either range give all ones.
    const Case cases[] = {{1, 1, 4},           {2, 1, 4},           {3, 1, 7},           {4, 1, 8},
                          {1, 2, 9},           {2, 2, 10},          {3, 2, 11},          {4, 3, 12},
                          {0, 1, 0xFFFFFFFFu}, {5, 1, 0xFFFFFFFFu}, {2, 0, 0xFFFFFFFFu}, {2, 4, 0xFFFFFFFFu}};
    for (const Case& c : cases)
    {
        SetUp();
        input.impactSide = c.side;
        input.impactSeverity = c.severity;
        Frame(); // the copy is taken by an evaluation
        EXPECT_EQ(controller.SelectImpactClip(), c.slot) << c.side << " " << c.severity;
    }
    // An input outside its ranges names no clip: steering goes on.
    Enter(5, 5);
    input.steering = 0.5f;
    // Side 6 with severity 1 passes the plain impact test, as both are non-zero, but selects no
    // slot; without the second check state 12 would start with nothing to play.
    input.impactSide = 6;
    input.impactSeverity = 1;
    Frame();
    EXPECT_EQ(state->state, 5u);
}

TEST_F(DriverControllerTest, ReversingLooksBackAndComesBack)
{
    input.reversing = 1;
    Frame();
    EXPECT_EQ(state->state, 7u);
    EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 0, 1.0f}, {0, 1, 0.4f}}));
    RunUntilLeaving(7, 10);
    EXPECT_EQ(state->state, 9u);
    EXPECT_EQ(state->slots[1].time, 0.5f);
    // Fifteen frames are 1.5 s, longer than the 1.0 s clip, so the clip has to wrap without ending
    // the state.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 2, 1.0f}}));
    EXPECT_EQ(state->state, 9u);
    input.reversing = 0;
    Frame();
    EXPECT_EQ(state->state, 10u);
    // The enter clip runs backwards; the loop fades out over the first quarter second.
    std::vector<Rec> r = Frame();
    EXPECT_EQ(r[0], (Rec{0, 1, 1.0f}));
    // Here the fade runs downwards: 1 - 0.1 x 4, then 0.2, then held at 0 while the enter clip
    // finishes its way back.
    EXPECT_FLOAT_EQ(r[1].weight, 0.6f);
    EXPECT_FLOAT_EQ(Frame()[1].weight, 0.2f);
    EXPECT_EQ(Frame()[1].weight, 0.0f);
    RunUntilLeaving(10, 10);
    EXPECT_EQ(state->state, 1u);
    // The way back ends with the enter clip at its start, which is what makes it leave for idle.
    EXPECT_EQ(state->slots[1].time, 0.0f);
    // A second look back fades in from the clip's start as the first did, not from where the way
    // back left its fade.
    input.reversing = 1;
    Frame();
    EXPECT_EQ(state->state, 7u);
    EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 0, 1.0f}, {0, 1, 0.4f}}));
}

TEST_F(DriverControllerTest, ABustWaitsForIdleAndZeroStepsFreezeFadesAndClips)
{
    Enter(5, 5);
    // A turned wheel keeps the machine in steering, where the bust flag is not looked at.
    input.steering = 0.5f;
    input.bustInProgress = 1;
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(state->state, 5u);
    input.steering = 0.0f;
    Frame();
    EXPECT_EQ(state->state, 2u);
    RunUntilLeaving(2, 10);
    EXPECT_EQ(state->state, 1u);
    // Idle is the state that reads the flag, so one idle frame passes before the bust state is
    // set.
    Frame();
    EXPECT_EQ(state->state, 28u);
    // dt 0: records keep coming with their weights; nothing moves or completes.
    const float idleTime = state->slots[0].time;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Frame(0.0f), (std::vector<Rec>{{0, 0, 1.0f}, {0, 19, 0.0f}}));
    EXPECT_EQ(state->slots[19].time, 0.0f);
    EXPECT_EQ(state->slots[0].time, idleTime);
    EXPECT_EQ(state->state, 28u);
    // The first real step counts from zero, so the four frames with a step of 0 used up none of
    // the fade.
    EXPECT_FLOAT_EQ(Frame()[1].weight, 0.4f);
    input.bustInProgress = 0;
    Frame();
    EXPECT_EQ(state->state, 1u);
}

TEST_F(DriverControllerTest, ASetWithoutTwentyPlayableClipsGetsNoRecords)
{
    struct Case
    {
        const char* what;
        void (*spoil)(Ptr32<AnimationClip>*);
        uint32_t clipCount;
    };
    const Case cases[] = {
        {"nineteen clips", [](Ptr32<AnimationClip>*) {}, 19},
        {"an empty slot", [](Ptr32<AnimationClip>* t) { t[12] = nullptr; }, 20},
        {"a clip without rate", [](Ptr32<AnimationClip>* t) { t[19] = &g_noRate; }, 20},
        {"a clip without keys",
         [](Ptr32<AnimationClip>* t)
         {
             // This alters the shared clip itself; the setup at the start of the next round puts
             // its keys back.
             g_clips[4].keyCount = 0;
             t[4] = &g_clips[4];
         },
         20},
    };
    for (const Case& c : cases)
    {
        SetUp();
        c.spoil(table);
        EXPECT_TRUE(Frame(0.1f, c.clipCount).empty()) << c.what;
        EXPECT_EQ(block->cursor, block->nodes) << c.what;
        // A refused frame touches nothing: the previous state is still all ones and no cursor is
        // bound, so the next accepted frame is still an entry.
        EXPECT_EQ(state->previous, 0xFFFFFFFFu) << c.what;
        EXPECT_EQ(state->slots[0].clip, nullptr) << c.what;
    }
    // A list without room for 44 bytes gets nothing either.
    SetUp();
    // An idle frame needs just 20 bytes and would fit. Room is checked for the largest frame,
    // whatever the current state would write.
    block->cursor = block->nodes + AnimationParameterBlock::kNodeAreaBytes - 40;
    controller.Evaluate(table, nullptr, block.get(), 20, 0.1f, state.get(), &input);
    EXPECT_EQ(block->cursor, block->nodes + AnimationParameterBlock::kNodeAreaBytes - 40);
    SetUp();
    block->cursor = block->nodes + AnimationParameterBlock::kNodeAreaBytes - 43;
    controller.Evaluate(table, nullptr, block.get(), 20, 0.1f, state.get(), &input);
    EXPECT_EQ(block->cursor, block->nodes + AnimationParameterBlock::kNodeAreaBytes - 43) << "one byte short";
    // Exactly 44 bytes of room is enough.
    SetUp();
    block->cursor = block->nodes + AnimationParameterBlock::kNodeAreaBytes - 44;
    controller.Evaluate(table, nullptr, block.get(), 20, 0.1f, state.get(), &input);
    EXPECT_GT(block->cursor, block->nodes + AnimationParameterBlock::kNodeAreaBytes - 44);
    EXPECT_LE(block->cursor, block->nodes + AnimationParameterBlock::kNodeAreaBytes);
}

TEST_F(DriverControllerTest, TransitionsByTheTable)
{
    struct Case
    {
        const char* what;
        uint32_t from;
        void (*set)(DriverAnimationInput&);
        uint32_t to;
    };
    // Where a case sets several inputs it fixes their order of precedence. In steering, reversing
    // wins over a straight wheel, which in turn wins over an impact; state 23 ignores hold A and
    // state 25 ignores hold B.
    const Case cases[] = {
        {"idle, bust first", 1, [](DriverAnimationInput& i) { i.bustInProgress = i.holdB = i.reversing = 1; },
         28},
        {"idle, hold B over A", 1, [](DriverAnimationInput& i) { i.holdA = i.holdB = 1; }, 22},
        {"idle, hold A", 1, [](DriverAnimationInput& i) { i.holdA = 1, i.steering = 0.3f; }, 25},
        {"idle, direction", 1, [](DriverAnimationInput& i) { i.directionChanged = i.reversing = 1; }, 15},
        {"idle, other direction clip", 1,
         [](DriverAnimationInput& i) { i.directionChanged = i.altDirectionChange = 1; }, 20},
        {"steering, hold B", 5, [](DriverAnimationInput& i) { i.holdB = i.holdA = 1, i.steering = 0.5f; },
         23},
        {"steering, hold A", 5, [](DriverAnimationInput& i) { i.holdA = 1, i.steering = 0.5f; }, 26},
        {"steering, direction", 5, [](DriverAnimationInput& i) { i.directionChanged = 1, i.steering = 0.5f; },
         16},
        {"steering, other direction clip", 5,
         [](DriverAnimationInput& i) { i.directionChanged = i.altDirectionChange = 1, i.steering = 0.5f; },
         21},
        {"steering, reversing over a straight wheel", 5, [](DriverAnimationInput& i) { i.reversing = 1; }, 8},
        {"steering, a straight wheel over an impact", 5,
         [](DriverAnimationInput& i) { i.impactSide = 1, i.impactSeverity = 2; }, 2},
        {"looking back, still reversing, impact", 9,
         [](DriverAnimationInput& i) { i.reversing = 1, i.impactSide = 2, i.impactSeverity = 1; }, 13},
        {"looking back, released over an impact", 9,
         [](DriverAnimationInput& i) { i.impactSide = 2, i.impactSeverity = 1; }, 10},
        {"held B from steering, released", 23, [](DriverAnimationInput& i) { i.holdA = 1; }, 3},
        {"held A from idle, released", 25, [](DriverAnimationInput& i) { i.holdB = 1; }, 4},
        {"held A from an impact, released", 27, [](DriverAnimationInput&) {}, 4},
        {"held B from an impact, kept", 24, [](DriverAnimationInput& i) { i.holdB = 1; }, 24},
        {"a state outside the machine", 40, [](DriverAnimationInput& i) { i.steering = 1.0f; }, 40},
    };
    for (const Case& c : cases)
    {
        SetUp();
        // Both words equal, so the case tests the running state, not its entry.
        Enter(c.from, c.from);
        // The states held after an impact use this slot as their base, and Reset leaves it naming
        // none.
        state->impactSlot = 4;
        c.set(input);
        Frame();
        EXPECT_EQ(state->state, c.to) << c.what;
        // Holds also when the state stays the same, and even for state 40, which has no handler.
        EXPECT_EQ(state->previous, c.from) << c.what;
    }
}

TEST_F(DriverControllerTest, DirectionChangesFadeInTheirClipThenExitOrTakeAnImpact)
{
    for (uint32_t from : {15u, 16u})
    {
        SetUp();
        Enter(from, 1);
        input.steering = 0.5f;
        // Reset leaves the ends at 0 and this state does not restart the wheel clip, so its timing
        // is given here. Steering 0.5 aims at 1.0 + 0.5 x 1.0.
        state->slots[3].end = 2.0f; // the wheel clip mid-way, its target 1.5
        state->slots[3].time = 1.0f;
        // An end of 5.0 is not the clips' own 1.0, and a time of 1.0 lies far from it, so neither
        // a wrap nor a stop can hide movement.
        state->slots[0].end = state->slots[1].end = 5.0f;
        state->slots[0].time = state->slots[1].time = 1.0f;
        const std::vector<Rec> r = Frame();
        EXPECT_EQ(r, (std::vector<Rec>{{0, from == 15 ? 0u : 3u, 1.0f}, {0, 6, 0.4f}})) << from;
        // From driving the drive loop keeps running under the change; nothing else moves.
        EXPECT_FLOAT_EQ(state->slots[0].time, from == 15 ? 1.1f : 1.0f) << from;
        EXPECT_FLOAT_EQ(state->slots[1].time, 1.0f) << from;
        EXPECT_EQ(state->directionChangeBase, from == 15 ? 0u : 3u);
        Frame();
        EXPECT_EQ(state->state, from) << "0.2 s of a quarter second";
        Frame();
        EXPECT_EQ(state->state, 19u);
        EXPECT_FLOAT_EQ(state->slots[6].time, 0.3f);
    }
    // From steering: the exit scrubs the wheel, and an impact there freezes the clip's weight.
    const float wheel = state->slots[3].time;
    Frame();
    EXPECT_NE(state->slots[3].time, wheel);
    // Slot 6 goes from 0.4 to 0.8, so the next frame is the second one inside the last quarter
    // second.
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_FLOAT_EQ(state->slots[6].time, 0.8f);
    input.impactSide = 4;
    input.impactSeverity = 1;
    const std::vector<Rec> exit = Frame(); // 0.9: weight 1 - (0.9 - 0.75) x 4
    EXPECT_EQ(exit[0], (Rec{0, 3, 1.0f}));
    EXPECT_NEAR(exit[1].weight, 0.4f, 1e-5f);
    EXPECT_EQ(state->state, 11u);
    EXPECT_EQ(state->impactSlot, 8u);
    // Compared exactly, since the weight is stored as it was written to the record.
    EXPECT_EQ(state->fadeElapsed, exit[1].weight);
    input.impactSide = 0;
    const std::vector<Rec> r = Frame();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (Rec{0, 3, 1.0f}));
    EXPECT_EQ(r[1], (Rec{0, 6, exit[1].weight})) << "the frozen weight";
    EXPECT_EQ(r[2], (Rec{0, 8, 0.4f}));
    // The impact's own fade must not count in this word, or the weight of the clip below would
    // drift.
    EXPECT_EQ(state->fadeElapsed, exit[1].weight);
    RunUntilLeaving(11, 20);
    EXPECT_EQ(state->state, 14u);
    // Back to steering: the wheel keeps following while the impact fades out.
    input.steering = -1.0f;
    const float before = state->slots[3].time;
    Frame();
    // The first frame of state 14 already moves the wheel clip, from where it stood and without a
    // restart.
    EXPECT_FLOAT_EQ(state->slots[3].time, before - 0.1f);
    RunUntilLeaving(14, 5);
    EXPECT_EQ(state->state, 5u);
}

TEST_F(DriverControllerTest, AnImpactWhileLookingBackPlaysOverTheLoop)
{
    Enter(9, 7);
    // Has to stay set through the whole test, as the loop would otherwise leave for state 10.
    input.reversing = 1;
    Frame();
    input.impactSide = 1;
    input.impactSeverity = 1;
    Frame();
    ASSERT_EQ(state->state, 13u);
    input.impactSide = 0;
    const float loop = state->slots[2].time;
    // A light front impact would give slot 4 elsewhere; while looking back the separate look-back
    // impact slot, 5, is played.
    EXPECT_EQ(Frame(), (std::vector<Rec>{{0, 2, 1.0f}, {0, 5, 0.4f}}));
    EXPECT_FLOAT_EQ(state->slots[2].time, loop + 0.1f) << "the loop goes on";
    RunUntilLeaving(13, 20);
    EXPECT_EQ(state->state, 9u);
    EXPECT_EQ(state->slots[5].time, 1.0f);
}

// --- The overlay states as the character pose utilities describe them --------------------------

class PoseOverlayTest : public DriverControllerTest
{
protected:
    void SetUp() override
    {
        DriverControllerTest::SetUp();
        // One second puts the middle of the wheel clip at 0.5, the target for a straight wheel.
        g_clips[3] = ClipOfKeys(11);
        for (AnimationCursor& c : state->slots)
        {
            c.clip = &g_clips[0];
            c.secondsPerKey = 0.1f;
            // States 26 and 28 run their base clip without restarting it, so the end has to be
            // there beforehand; after Reset it would be 0.
            c.end = 1.0f;
        }
    }
    void Enter(uint32_t s, bool hold)
    {
        state->state = s;
        state->previous = 4; // coming from another state
        // The 9.0 values are leftovers that an entry has to replace; any that get through would
        // spoil the weights.
        state->fadeStart = 9.0f;
        state->fadeDuration = 9.0f;
        state->fadeElapsed = 9.0f;
        // Each overlay state is held by a flag of its own, so setting all three serves 26, 27 and
        // 28 alike.
        input.holdA = hold ? 1 : 0;
        input.holdB = hold ? 1 : 0;
        input.bustInProgress = hold ? 1 : 0;
    }
    // The overlay weight of a frame's two records.
    float Overlay(float step = 0.1f)
    {
        const std::vector<Rec> r = Frame(step);
        EXPECT_EQ(r.size(), 2u);
        // Returning here keeps the indexing below in range, and -1 is no possible weight, so the
        // caller's comparison fails too. The fatal gtest checks cannot be used in a function that
        // returns a value.
        if (r.size() != 2)
            return -1.0f;
        EXPECT_EQ(r[0].kind, 0u);
        EXPECT_EQ(r[0].weight, 1.0f);
        EXPECT_EQ(r[1].kind, 0u);
        last = r;
        return r[1].weight;
    }
    std::vector<Rec> last;
};

TEST_F(PoseOverlayTest, State26FadesInFromZero)
{
    Enter(26, true);
    state->slots[17].time = 0.7f; // reset on entry
    // This fade is read from the clip's time before the step, so the entry frame gives 0 and the
    // second 0.1 x 4. The states that count elapsed time already give 0.4 on entry.
    EXPECT_EQ(Overlay(), 0.0f);
    EXPECT_EQ(last[0].slot, 3u);
    EXPECT_EQ(last[1].slot, 17u);
    EXPECT_EQ(state->slots[17].end, 1.0f); // (11 - 1) keys of 0.1 s
    EXPECT_EQ(state->fadeStart, 0.0f);
    EXPECT_EQ(state->fadeDuration, 0.25f);
    EXPECT_EQ(state->fadeElapsed, 9.0f); // state 26 keeps no elapsed time
    EXPECT_FLOAT_EQ(Overlay(), 0.4f);
    EXPECT_FLOAT_EQ(Overlay(), 0.8f);
    EXPECT_FLOAT_EQ(Overlay(), 1.0f);
    EXPECT_EQ(state->state, 26u);
}

TEST_F(PoseOverlayTest, States27And28FadeByElapsedTime)
{
    for (uint32_t s : {27u, 28u})
    {
        SetUp();
        Enter(s, true);
        // State 27 plays over the impact clip, while state 28 ignores this word and plays over
        // idle.
        state->impactSlot = 6;
        EXPECT_FLOAT_EQ(Overlay(), 0.4f) << s;
        EXPECT_EQ(last[0].slot, s == 27 ? 6u : 0u);
        EXPECT_EQ(last[1].slot, s == 27 ? 17u : 19u);
        EXPECT_FLOAT_EQ(Overlay(), 0.8f);
        EXPECT_FLOAT_EQ(Overlay(), 1.0f);
        EXPECT_FLOAT_EQ(Overlay(), 1.0f);
        // The elapsed time stops at the duration, so the weight stays at 1 however long the state
        // lasts.
        EXPECT_EQ(state->fadeElapsed, 0.25f);
        EXPECT_EQ(state->state, s);
    }
    // State 28 looped slot 0 and ran the bust clip.
    EXPECT_FLOAT_EQ(state->slots[0].time, 0.4f);
    EXPECT_FLOAT_EQ(state->slots[19].time, 0.4f);
}

TEST_F(PoseOverlayTest, State26TargetsTheSteeringPosition)
{
    Enter(26, true);
    input.steering = 0.0f;
    // Steps of 0.2 towards 0.5: the third would reach 0.6 and is cut to the target, after which
    // the direction rests at 0.
    const float want[] = {0.2f, 0.4f, 0.5f, 0.5f};
    for (float t : want)
    {
        Overlay(0.2f);
        EXPECT_FLOAT_EQ(state->slots[3].time, t);
    }
    EXPECT_EQ(controller.GetScrubDirection(), 0u);

    // Steering -1: target 0; back by dt and stop at the start, the direction stays 2.
    SetUp();
    Enter(26, true);
    input.steering = -1.0f;
    state->slots[3].SetTime(0.3f);
    Overlay(0.2f);
    EXPECT_FLOAT_EQ(state->slots[3].time, 0.1f);
    // 0.1 - 0.2 is cut to 0. Reaching the clip's start this way does not reset the direction,
    // unlike reaching a target in the middle.
    Overlay(0.2f);
    EXPECT_EQ(state->slots[3].time, 0.0f);
    EXPECT_EQ(controller.GetScrubDirection(), 2u);

    // A target right on the time keeps the direction word for the move: resting stays resting,
    // and a backward move snaps straight back to the target and rests.
    for (uint32_t direction : {0u, 2u, 1u})
    {
        SetUp();
        Enter(26, true);
        input.steering = 0.0f;
        state->slots[3].SetTime(0.5f);
        controller.SetScrubDirection(direction);
        Overlay();
        EXPECT_EQ(controller.GetScrubDirection(), 0u) << direction;
        EXPECT_EQ(state->slots[3].time, 0.5f) << direction;
    }
}

TEST_F(PoseOverlayTest, SuccessorsWithoutHold)
{
    const uint32_t successors[3][2] = {{26, 4}, {27, 4}, {28, 1}};
    for (const auto& s : successors)
    {
        SetUp();
        // After the setup the impact slot still names none, and state 27 has to write its two
        // records all the same.
        Enter(s[0], false);
        Overlay(); // the records of the leaving frame are still written
        EXPECT_EQ(state->state, s[1]);
        EXPECT_EQ(state->previous, s[0]);
    }
}

TEST_F(PoseOverlayTest, SingleKeyOverlayHasNoLength)
{
    Enter(28, true);
    // The set is still accepted, since one key and a positive rate are enough. The length is (1 -
    // 1) x 0.1 s, so the cursor stays at 0 both on entry and on the frame after it.
    table[19] = &g_oneKey;
    Overlay();
    Overlay();
    EXPECT_EQ(state->slots[19].end, 0.0f);
    EXPECT_EQ(state->slots[19].time, 0.0f);
}
} // namespace driver_animation_controller_test
