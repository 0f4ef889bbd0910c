#include <gtest/gtest.h>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "audio/module/audio_messages.h"
#include "gamelogic/pursuit/helicopter_test_world.h"

namespace helicopter_links_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
class HelicopterLinksTest : public helicopter_test::HelicopterWorldTest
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
        GetModuleDirectory().SetInboxSlot(InboxSlot::Audio, m_saved);
        HelicopterWorldTest::TearDown();
    }
    ModuleCommandBufferStorage<8, 1024> audioInbox;
    void* m_saved = nullptr;
};

TEST_F(HelicopterLinksTest, TheModuleHoldsItAndTheHelicoptersPlayThroughIt)
{
    // The game-logic module's pool is the one the running game's helicopters get.
    HelicopterWorld::ResetLinks();
    VoicePool pool;
    module->helicopterPool = &pool;
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    ASSERT_NE(l.voicePool, nullptr);
    EXPECT_EQ(l.voicePool(), &pool);
    EXPECT_EQ(state.GetHelicopterVoicePool(), &pool);
    // The frame's sync peer is the competitor of the scheduler's player.
    Racer(3, kCompetitorRemotePlayer, 5);
    module->schedulerValue = 5;
    EXPECT_EQ(l.stateSyncPeer(), 3);
    module->schedulerValue = -1;
    EXPECT_EQ(l.stateSyncPeer(), -1);
    // Without a vehicle world the helicopter has no body to read.
    Matrix44 m;
    Vector4 v;
    EXPECT_FALSE(l.getBody(77, m, v));
}
} // namespace helicopter_links_test
