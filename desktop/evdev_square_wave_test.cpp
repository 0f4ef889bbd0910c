/*
 * Checks the conversion to the kernel's record on its own, then the life of an effect against the
 * fake node. The plain tests need no calls replaced; EvdevNodeTest installs the fake table around
 * each of its tests, which then steer the node's fields and read its records.
 */
#include "desktop/evdev_square_wave.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include "desktop/evdev_fake_node.h"

namespace
{
using evdev_fake::FakeNode;

// An endless effect at full gain without a trigger button, so a test changes only what it is
// about. The periodic values are magnitude, offset, phase and period, in that order.
input::EffectDescription Square(uint32_t flags, uint32_t axes, int32_t x, int32_t y)
{
    input::EffectDescription d = {};
    d.kind = input::EffectKind::SquareWave;
    d.flags = flags;
    d.axisCount = axes;
    d.directions[0] = x;
    d.directions[1] = y;
    d.duration = input::kInfiniteDuration;
    d.gain = 10000;
    d.triggerButton = input::kNoTriggerButton;
    d.parameters.periodic = {5000, -2500, 9000, 50000};
    return d;
}

TEST(EvdevSquareWave, TheKernelsRecordOfAWheelsSquareWave)
{
    const ff_effect e = desktop::EvdevSquareEffect(Square(input::kEffectCartesian, 1, 1, 0));
    EXPECT_EQ(e.type, FF_PERIODIC);
    EXPECT_EQ(e.id, -1) << "a new effect";
    EXPECT_EQ(e.u.periodic.waveform, FF_SQUARE);
    // 5000 * 32767 / 10000 is 16383.5, rounded away from zero; the offset's -8191.75 likewise
    // gives -8192.
    EXPECT_EQ(e.u.periodic.magnitude, 16384) << "5000 of 10000";
    EXPECT_EQ(e.u.periodic.offset, -8192);
    EXPECT_EQ(e.u.periodic.period, 50) << "50000 microseconds";
    EXPECT_EQ(e.u.periodic.phase, 12) << "a quarter turn of 50 ms";
    EXPECT_EQ(e.u.periodic.envelope.attack_length, 0);
    EXPECT_EQ(e.u.periodic.envelope.fade_level, 0);
    EXPECT_EQ(e.replay.length, 0) << "for ever";
    EXPECT_EQ(e.replay.delay, 0);
    EXPECT_EQ(e.trigger.button, 0);
    EXPECT_EQ(e.direction, 0xC000);

    input::EffectDescription timed = Square(input::kEffectPolar, 2, 0, 0);
    timed.duration = 2500000;
    timed.gain = 5000;
    timed.triggerButton = 2;
    // The limits of the ranges: 65535000 us is the longest period whose milliseconds fit 16 bits,
    // and a phase of 35999 gives 35999 * 65535 / 36000 = 65533 after truncation.
    timed.parameters.periodic = {-10000, 10000, 35999, 65535000};
    const ff_effect t = desktop::EvdevSquareEffect(timed);
    EXPECT_EQ(t.replay.length, 2500);
    EXPECT_EQ(t.trigger.button, BTN_TRIGGER + 2);
    EXPECT_EQ(t.u.periodic.magnitude, -16384) << "full, at half gain";
    EXPECT_EQ(t.u.periodic.offset, 16384);
    EXPECT_EQ(t.u.periodic.period, 65535);
    EXPECT_EQ(t.u.periodic.phase, 65533);
    EXPECT_EQ(t.direction, 0x8000) << "north: from above";
}

TEST(EvdevSquareWave, DirectionsInTheKernelsTurn)
{
    struct Case
    {
        uint32_t flags, axes;
        int32_t x, y;
        uint16_t expected;
    };
    // Covers the four quarters, a polar angle past a full turn (40500 wraps to 4500), and single
    // axes, where -7 counts only by its sign, x = 0 counts as positive and y is ignored.
    const Case cases[] = {
        {input::kEffectPolar, 2, 0, 0, 0x8000},     {input::kEffectPolar, 2, 9000, 0, 0xC000},
        {input::kEffectPolar, 2, 18000, 0, 0x0000}, {input::kEffectPolar, 2, 27000, 0, 0x4000},
        {input::kEffectPolar, 2, 36000 + 4500, 0, 0xA000},
        {input::kEffectCartesian, 1, 1, 0, 0xC000}, {input::kEffectCartesian, 1, -7, 0, 0x4000},
        {input::kEffectCartesian, 1, 0, 5, 0xC000}, {input::kEffectCartesian, 2, 0, 1, 0x0000},
        {input::kEffectCartesian, 2, -1, 0, 0x4000}, {input::kEffectCartesian, 2, 1, -1, 0xA000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::EvdevDirection(Square(c.flags, c.axes, c.x, c.y)), c.expected)
            << c.flags << " " << c.axes << " " << c.x << "," << c.y;
}

// A test's local wheel and effects are destroyed before TearDown, so their remove and close calls
// still reach the fake. The node is a member and outlives both.
class EvdevNodeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        evdev_fake::g_node = &node;
        desktop::SetEvdevCalls(&evdev_fake::kFakeCalls);
    }
    void TearDown() override
    {
        desktop::SetEvdevCalls(nullptr);
        evdev_fake::g_node = nullptr;
    }
    // Only has to be non-null, since OpenFor rejects null; the fake's path lookup ignores the
    // pointer.
    SDL_Joystick* Joystick() { return reinterpret_cast<SDL_Joystick*>(&node); }
    FakeNode node;
};

// Uploaded at its first parameters, updated in place after, played once started, removed when let go.
TEST_F(EvdevNodeTest, AnEffectIsUploadedUpdatedPlayedAndRemoved)
{
    auto wheel = desktop::EvdevForceFeedback::OpenFor(Joystick());
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(node.openFlags & O_ACCMODE, O_RDWR);
    auto effect = desktop::MakeEvdevSquareEffect(wheel, Square(input::kEffectCartesian, 1, 1, 0));
    EXPECT_TRUE(node.uploads.empty()) << "not on the wheel until used";
    input::EffectParameters p = {};
    p.periodic = {10000, 0, 0, 100000};
    ASSERT_TRUE(effect->SetParameters(p));
    ASSERT_EQ(node.uploads.size(), 1u);
    EXPECT_EQ(node.uploads[0].u.periodic.magnitude, 32767);
    EXPECT_EQ(node.uploads[0].u.periodic.period, 100);
    EXPECT_EQ(node.uploads[0].u.periodic.waveform, FF_SQUARE);
    // Preset to the opposite of the expected answer, so the check below proves that GetStatus
    // wrote it.
    bool playing = true;
    ASSERT_TRUE(effect->GetStatus(playing));
    EXPECT_FALSE(playing);
    // Asking for the status uploads only while the effect has no id, so the count stays at one.
    EXPECT_EQ(node.uploads.size(), 1u);
    ASSERT_TRUE(effect->Start());
    ASSERT_EQ(node.writes.size(), 1u);
    EXPECT_EQ(node.writes[0].type, EV_FF);
    EXPECT_EQ(node.writes[0].code, 4) << "the id the kernel gave";
    EXPECT_EQ(node.writes[0].value, 1);
    ASSERT_TRUE(effect->GetStatus(playing));
    EXPECT_TRUE(playing);
    p.periodic = {-5000, 0, 0, 20000};
    ASSERT_TRUE(effect->SetParameters(p));
    ASSERT_EQ(node.uploads.size(), 2u);
    // The id written back by the first upload was sent again with the second.
    EXPECT_EQ(node.uploads[1].id, 4) << "an update, not a second effect";
    EXPECT_EQ(node.uploads[1].u.periodic.magnitude, -16384);
    EXPECT_EQ(node.uploads[1].u.periodic.period, 20);
    // Destroying the effect removes its id but drops only one share of the node; the test's own
    // pointer keeps the descriptor open until it is reset too.
    effect.reset();
    EXPECT_EQ(node.removed, std::vector<int>{4});
    EXPECT_EQ(node.closes, 0) << "the wheel keeps its node";
    wheel.reset();
    EXPECT_EQ(node.closes, 1);
}

TEST_F(EvdevNodeTest, NodesThatCannotPlayASquareWaveAreLeftToSdl)
{
    node.square = false;
    EXPECT_EQ(desktop::EvdevForceFeedback::OpenFor(Joystick()), nullptr);
    // The node has to be opened to ask what it can play, so a refusal still counts one open and
    // one close.
    EXPECT_EQ(node.opens, 1);
    EXPECT_EQ(node.closes, 1) << "closed again";
    node.square = true;
    node.path = "/dev/hidraw3";
    EXPECT_EQ(desktop::EvdevForceFeedback::OpenFor(Joystick()), nullptr);
    node.path.clear();
    EXPECT_EQ(desktop::EvdevForceFeedback::OpenFor(Joystick()), nullptr) << "a virtual joystick";
    // Unchanged, because the hidraw path and the missing one were both rejected before the open
    // call.
    EXPECT_EQ(node.opens, 1);

    // A refused upload: the effect never starts and is never removed.
    node.path = "/dev/input/event7";
    node.refuseUpload = true;
    auto wheel = desktop::EvdevForceFeedback::OpenFor(Joystick());
    ASSERT_NE(wheel, nullptr);
    auto effect = desktop::MakeEvdevSquareEffect(wheel, Square(input::kEffectCartesian, 1, 1, 0));
    EXPECT_FALSE(effect->SetParameters({}));
    // The fake would accept an upload from here on, so the failures below come from the effect
    // remembering its first refusal.
    node.refuseUpload = false;
    bool playing = true;
    EXPECT_FALSE(effect->GetStatus(playing));
    EXPECT_FALSE(effect->Start()) << "refused once, refused for good";
    EXPECT_TRUE(node.writes.empty());
    effect.reset();
    // The id never left -1, so the destructor had nothing to remove.
    EXPECT_TRUE(node.removed.empty());
}

// Without a node the system's calls give nothing.
TEST(EvdevSquareWave, TheSystemsCallsFindNoNodeHere)
{
    // The system's table is in force here, but a null joystick is turned down before the path
    // lookup, so no device is touched.
    EXPECT_EQ(desktop::EvdevForceFeedback::OpenFor(nullptr), nullptr);
}
} // namespace
