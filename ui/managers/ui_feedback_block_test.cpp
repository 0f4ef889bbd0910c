// The feedback members as the UI managers block drives them: the inboxes and clocks it hands
// them each update, and the handle's questions about them.
#include "ui/managers/ui_managers.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/modules/module_command_buffer.h"
#include "core/time/game_clock.h"
#include "player/peripherals/peripherals_module.h"
#include "ui/managers/ui_managers_test_support.h"

namespace
{
using B = UIRecordBuilder;

TEST(UIManagersFeedback, TheUpdateStepsTheQueuesGroupsAndRequests)
{
    UIRecordBuilder data;
    auto block = std::make_unique<UIManagers>();
    block->Initialise(nullptr, nullptr, nullptr);
    ASSERT_EQ(block->messages.queueCount, 59u);

    uint8_t* definition = data.Record(320);
    // The id at offset 16 is what PushMessage is given below, and the 1.0 at offset 256 is the
    // message's duration in seconds.
    B::U32(definition, 16, 5000);
    B::F32(definition, 256, 1.0f);
    uint8_t* group = data.Record(64);
    data.HandleList(group, 32, &definition, 1);
    // The slot is filled by hand instead of through Acquire, so no bundle is loaded. It must be in
    // state Loaded, because the definition search skips slots in other states. The reference count
    // of 1 matters as well: at zero, the first Update would start the unload and drop the group
    // handle.
    UIFeedbackGroups::Slot& slot = block->feedbackGroups.slots[0];
    slot.number = 77;
    slot.state = UIFeedbackGroups::Loaded;
    slot.refCount = 1;
    slot.group = data.HandleOf(group);

    UIManagersHandle handle;
    handle.Set(block.get());
    EXPECT_FALSE(handle.HasTransitionMessage());
    int32_t h = 0;
    block->messages.FindQueue("Transition")->PushMessage(h, 5000, "", nullptr, 0, nullptr);
    block->messages.FindQueue("Vantix")->PushMessage(h, 5000, "", nullptr, 0, nullptr);
    EXPECT_TRUE(handle.HasTransitionMessage());
    EXPECT_TRUE(handle.HasVantixMessage());
    EXPECT_TRUE(handle.KeepsUISoundGroup());
    EXPECT_FALSE(handle.IsColourCubeActive());

    ModuleCommandBufferStorage<128, 4096> ui;
    ModuleCommandBufferStorage<32, 1024, true> audio;
    PeripheralsInbox peripherals;
    GameClock clock;
    clock.Init(0.5f);
    UIEnvironment env;
    env.gameClock = &clock;
    env.uiInbox = &ui;
    env.audioInbox = &audio;
    env.peripheralsInbox = &peripherals;
    env.language = 3;
    block->Update(env);
    EXPECT_EQ(block->sounds.inboxes.ui, &ui);
    EXPECT_EQ(block->sounds.inboxes.audio, &audio);
    EXPECT_EQ(block->rumbles.uiInbox, &ui);
    EXPECT_EQ(block->rumbles.peripheralsInbox, &peripherals);
    EXPECT_EQ(block->feedbackGroups.language, 3u);
    // The clock's step is 0.5 seconds, so one update leaves 1,000,000 - 500,000 = 500,000
    // microseconds. The clock is not advanced in between; the second update takes the same step
    // again and reaches zero.
    EXPECT_EQ(block->messages.FindQueue("Transition")->At(0)->remainingTime, 500000u);
    block->Update(env);
    EXPECT_FALSE(handle.HasTransitionMessage()) << "its second run-down ends it";

    // Requested after the last update, so the sound is still queued when Release has to drop it.
    int32_t sound = 0;
    block->sounds.RequestSoundUnlocked(sound, "x", 1, 0, 0, 0, KoMathVPU::Vector4{}, 1.0f, -1, 0);
    block->Release();
    EXPECT_FALSE(block->sounds.IsSoundInQueue(sound));
    EXPECT_EQ(block->messages.queueCount, 0u);
    // State 0 is a free slot: Release clears it at once, although its reference was never given
    // back.
    EXPECT_EQ(block->feedbackGroups.slots[0].state, 0u);
}
} // namespace
