/*
 * Checks the voice pool against an audio inbox owned by the test: what construction sets, the
 * single command that registration posts, the clock flag passed on by each update, and the links
 * through which helicopters reach the game-logic module's pool. The fixture swaps its inbox into
 * the module directory before each test and restores the saved one afterwards, so posted commands
 * can be read straight from the buffer.
 */
#include "gamelogic/pursuit/helicopter_voice_pool.h"

#include <gtest/gtest.h>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "audio/module/audio_messages.h"
#include "gamelogic/pursuit/helicopter_test_world.h"

namespace helicopter_voice_pool_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
class HelicopterVoicePoolTest : public helicopter_test::HelicopterWorldTest
{
protected:
    void SetUp() override
    {
        HelicopterWorldTest::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        m_saved = d.GetInboxSlot(InboxSlot::Audio);
        audioInbox.Construct();
        d.SetInboxSlot(InboxSlot::Audio, &audioInbox);
    }
    void TearDown() override
    {
        // The saved slot goes back before audioInbox is destroyed with the fixture, so the
        // directory keeps no pointer to a dead buffer.
        GetModuleDirectory().SetInboxSlot(InboxSlot::Audio, m_saved);
        HelicopterWorldTest::TearDown();
    }
    ModuleCommandBufferStorage<8, 1024> audioInbox;
    void* m_saved = nullptr;
};

TEST_F(HelicopterVoicePoolTest, ItRegistersEightVoicesOfBank28AsHelicopterOnce)
{
    HelicopterVoicePool p;
    p.Construct();
    EXPECT_EQ(p.pool.bankId, 28u);
    EXPECT_FALSE(p.pool.HasVoices());
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(p.addresses[i], &p.voices[i]);
    EXPECT_TRUE(p.Register());
    EXPECT_EQ(p.state, 2u);
    EXPECT_EQ(p.pool.voiceCount, 8u);
    EXPECT_EQ(p.pool.voices, p.voices);
    EXPECT_EQ(p.pool.flag, 0);
    ASSERT_EQ(audioInbox.GetCount(), 1);
    const auto* c = static_cast<const RegisterVoiceSetCommand*>(audioInbox.GetEntry(0).data);
    EXPECT_EQ(c->voiceType, 1u);
    EXPECT_EQ(c->route, 0u);
    EXPECT_EQ(c->voiceSetId, 28u);
    EXPECT_EQ(c->voiceCount, 8u);
    EXPECT_STREQ(c->name, "Helicopter");
    // The mark held during the post must be gone again once Register has returned.
    EXPECT_EQ(audioInbox.flags & ModuleCommandBuffer::kPosting, 0);
    // Registered: nothing more is posted.
    EXPECT_TRUE(p.Register());
    EXPECT_EQ(audioInbox.GetCount(), 1);
}

TEST_F(HelicopterVoicePoolTest, ItIsUpdatedEveryFrameAndHeldWithTheClock)
{
    HelicopterVoicePool p;
    p.Construct();
    p.Register();
    p.Update();
    EXPECT_EQ(p.pool.updateCalls, 1u);
    EXPECT_EQ(p.pool.lastClockStopped, 0);
    // A stopped clock does not skip the update: the call count still rises to 2 and the flag alone
    // changes.
    clock().running = 0;
    p.Update();
    EXPECT_EQ(p.pool.updateCalls, 2u);
    EXPECT_EQ(p.pool.lastClockStopped, 1);
}

TEST_F(HelicopterVoicePoolTest, TheModuleHoldsItAndTheHelicoptersPlayThroughIt)
{
    // The game-logic module's pool is the one the running game's helicopters get.
    HelicopterWorld::ResetLinks();
    module->helicopterSound.Register();
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    ASSERT_NE(l.voicePool, nullptr);
    // Addresses are compared because both routes must reach the same pool object, not a copy.
    EXPECT_EQ(l.voicePool(), &module->helicopterSound.pool);
    EXPECT_EQ(state.GetHelicopterVoicePool(), &module->helicopterSound.pool);
    // The frame's sync peer is the competitor of the scheduler's player.
    Racer(3, kCompetitorRemotePlayer, 5);
    // Competitor 3 was set up with player 5, so value 5 gives peer 3, while -1 matches no player.
    module->schedulerValue = 5;
    EXPECT_EQ(l.stateSyncPeer(), 3);
    module->schedulerValue = -1;
    EXPECT_EQ(l.stateSyncPeer(), -1);
    // The body's weapon record is the live helicopter slot's; there is none without one.
    EXPECT_EQ(l.weaponRecord(77), nullptr);
    // Without a vehicle world the helicopter has no body to read.
    Matrix44 m;
    Vector4 v;
    EXPECT_FALSE(l.getBody(77, m, v));
}
} // namespace helicopter_voice_pool_test
