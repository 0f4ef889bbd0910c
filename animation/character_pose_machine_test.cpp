#include "animation/character_pose_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Eleven keys: with 0.1 s per key the overlay loops over 1.0 s.
// Clip headers of eleven keys and of one key at 10 keys a second; their keys are not read.
AnimationClip ClipOfKeys(uint32_t keys)
{
    AnimationClip clip{};
    clip.keyCount = keys;
    clip.keyStride = 4;
    clip.keysPerSecond = 10.0f;
    return clip;
}
const AnimationClip kElevenKeys = ClipOfKeys(11);
const AnimationClip kOneKey = ClipOfKeys(1);

float Word(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, sizeof(f));
    return f;
}

class PoseOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bank = std::make_unique<CursorBank>();
        list = std::make_unique<AnimationCommandList>();
        for (AnimationCursor& c : bank->cursors)
        {
            c.clip = &kElevenKeys;
            c.secondsPerKey = 0.1f;
            c.end = 1.0f;
        }
        std::memset(&context, 0, sizeof(context));
        context.cursorBank = bank.get();
        context.commands = list.get();
        context.machine = &bank->machine;
        context.dt = 0.1f;
    }

    void Enter(uint32_t state, bool hold)
    {
        bank->machine.state = state;
        bank->machine.stateAtFrameStart = 4; // coming from another state
        bank->machine.fadeStart = 9.0f;
        bank->machine.fadeEnd = 9.0f;
        bank->machine.fadeElapsed = 9.0f;
        context.input[21] = hold ? 1 : 0;
        context.input[23] = hold ? 1 : 0;
    }
    void SetControl(float control) { std::memcpy(context.input + 4, &control, sizeof(control)); }

    // Runs one frame and returns the overlay weight of its commands.
    float Frame()
    {
        list->Reset();
        CharacterPoseMachine::Run(&context);
        EXPECT_EQ(list->Used(), 6u);
        EXPECT_EQ(list->words[0], 0u);
        EXPECT_EQ(Word(list->words[2]), 1.0f);
        EXPECT_EQ(list->words[3], 0u);
        return Word(list->words[5]);
    }

    std::unique_ptr<CursorBank> bank;
    std::unique_ptr<AnimationCommandList> list;
    PoseStepContext context;
};

TEST_F(PoseOverlayTest, State26FadesInFromZero)
{
    Enter(26, true);
    bank->cursors[17].time = 0.7f; // reset on entry
    EXPECT_EQ(Frame(), 0.0f);
    EXPECT_EQ(list->words[1], 3u);
    EXPECT_EQ(list->words[4], 17u);
    EXPECT_EQ(bank->cursors[17].end, 1.0f); // (11 - 1) keys of 0.1 s
    EXPECT_EQ(bank->machine.fadeStart, 0.0f);
    EXPECT_EQ(bank->machine.fadeEnd, 0.25f);
    EXPECT_EQ(bank->machine.fadeElapsed, 9.0f); // state 26 keeps no elapsed time
    EXPECT_FLOAT_EQ(Frame(), 0.4f);
    EXPECT_FLOAT_EQ(Frame(), 0.8f);
    EXPECT_FLOAT_EQ(Frame(), 1.0f);
    EXPECT_EQ(bank->machine.state, 26u);
}

TEST_F(PoseOverlayTest, States27And28FadeByElapsedTime)
{
    for (uint32_t state : {27u, 28u})
    {
        SetUp();
        Enter(state, true);
        bank->machine.selectedCursor = 6;
        EXPECT_FLOAT_EQ(Frame(), 0.4f) << state;
        EXPECT_EQ(list->words[1], state == 27 ? 6u : 0u);
        EXPECT_EQ(list->words[4], state == 27 ? 17u : 19u);
        EXPECT_FLOAT_EQ(Frame(), 0.8f);
        EXPECT_FLOAT_EQ(Frame(), 1.0f);
        EXPECT_FLOAT_EQ(Frame(), 1.0f);
        EXPECT_EQ(bank->machine.fadeElapsed, 0.25f);
        EXPECT_EQ(bank->machine.state, state);
    }
    // State 28 looped cursor 0 and ran overlay 19.
    EXPECT_FLOAT_EQ(bank->cursors[0].time, 0.4f);
    EXPECT_FLOAT_EQ(bank->cursors[19].time, 0.4f);
}

TEST_F(PoseOverlayTest, State26TargetsTheControlPosition)
{
    Enter(26, true);
    SetControl(0.0f);
    bank->cursors[3].end = 1.0f;
    context.dt = 0.2f;
    const float want[] = {0.2f, 0.4f, 0.5f, 0.5f};
    for (float t : want)
    {
        Frame();
        EXPECT_FLOAT_EQ(bank->cursors[3].time, t);
    }
    EXPECT_EQ(context.direction, 0u);

    // Control -1: target 0; back by dt and stop at the start, the direction stays 2.
    SetUp();
    Enter(26, true);
    SetControl(-1.0f);
    bank->cursors[3].SetTime(0.3f);
    context.dt = 0.2f;
    Frame();
    EXPECT_FLOAT_EQ(bank->cursors[3].time, 0.1f);
    Frame();
    EXPECT_EQ(bank->cursors[3].time, 0.0f);
    EXPECT_EQ(context.direction, 2u);

    // A target right on the time keeps the direction word for the move: settled stays
    // settled, and a backward move snaps straight back to the target and settles.
    for (uint32_t direction : {0u, 2u, 1u})
    {
        SetUp();
        Enter(26, true);
        SetControl(0.0f);
        bank->cursors[3].SetTime(0.5f);
        context.direction = direction;
        Frame();
        EXPECT_EQ(context.direction, 0u) << direction;
        EXPECT_EQ(bank->cursors[3].time, 0.5f) << direction;
    }
}

TEST_F(PoseOverlayTest, SuccessorsWithoutHold)
{
    const uint32_t successors[3][2] = {{26, 4}, {27, 4}, {28, 1}};
    for (const auto& s : successors)
    {
        SetUp();
        Enter(s[0], false);
        Frame(); // the commands of the leaving frame are still appended
        EXPECT_EQ(bank->machine.state, s[1]);
        EXPECT_EQ(bank->machine.stateAtFrameStart, s[0]);
    }
}

TEST_F(PoseOverlayTest, SingleKeyOverlayHasNoLength)
{
    Enter(28, true);
    bank->cursors[19].clip = &kOneKey;
    Frame();
    Frame();
    EXPECT_EQ(bank->cursors[19].end, 0.0f);
    EXPECT_EQ(bank->cursors[19].time, 0.0f);
}

TEST_F(PoseOverlayTest, ShortListTakesNothing)
{
    Enter(27, false);
    list->Reset();
    list->writePosition = list->words + AnimationCommandList::kWords - 5;
    list->words[AnimationCommandList::kWords - 1] = 0xABCD;
    CharacterPoseMachine::Run(&context);
    EXPECT_EQ(list->Used(), AnimationCommandList::kWords - 5);
    EXPECT_EQ(list->words[AnimationCommandList::kWords - 1], 0xABCDu);
    EXPECT_EQ(bank->machine.state, 4u); // the step itself still ran

    list->writePosition = list->words + AnimationCommandList::kWords - 6;
    bank->machine.state = 27;
    CharacterPoseMachine::Run(&context);
    EXPECT_EQ(list->Used(), AnimationCommandList::kWords);
}

TEST_F(PoseOverlayTest, OtherStatesAreNotStepped)
{
    bank->machine.state = 5;
    list->Reset();
    CharacterPoseMachine::Run(&context);
    EXPECT_EQ(list->Used(), 0u);
    EXPECT_EQ(bank->machine.stateAtFrameStart, 5u);
}
} // namespace
