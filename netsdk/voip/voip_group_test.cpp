#include "netsdk/voip/voip_group.h"

#include "netsdk/base/socket_layer_scope.h"
#include "platform/wave_audio.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kGroupLoopback = 0x7F000001;

TEST(VoipGroupChannelRule, TalkMeetsListenOnTheSameChannel)
{
    struct Case
    {
        uint32_t local, remote, rule;
    };
    const Case cases[] = {
        {0, 0x45, 3},          {0x85, 0, 3},          {0x45, 0x85, 1},      {0x85, 0x45, 2},
        {0xC5, 0xC5, 3},       {0x45, 0x86, 0},       {0x45, 0x4686, 0},    {0x8600 | 0x45, 0x4686, 2},
        {0x45000000, 0x85, 1}, {0x45, 0x45, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoipGroupChannelRule(c.local, c.remote), c.rule) << std::hex << c.local << " " << c.remote;
}

class VoipGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::WaveRemoveAllDevices();
        m_voip = VoipStartup(8, 1);
        ASSERT_NE(m_voip, nullptr);
        VoipControl(m_voip, NetSelector("clid"), 0x1111, nullptr);
        m_first = VoipGroupCreate();
        m_second = VoipGroupCreate();
        ASSERT_NE(m_first, nullptr);
        ASSERT_NE(m_second, nullptr);
    }
    void TearDown() override
    {
        VoipGroupDestroy(m_first);
        VoipGroupDestroy(m_second);
        VoipShutdown(m_voip);
    }
    SocketLayerScope m_sockets;
    VoipRefT* m_voip = nullptr;
    VoipGroupT* m_first = nullptr;
    VoipGroupT* m_second = nullptr;
};

TEST_F(VoipGroupTest, GroupsShareAConnectionUntilItsLastSlotGoes)
{
    const int32_t a = VoipGroupConnect(m_first, -1, "peer", kGroupLoopback, 9, 0, 0x2222, 7);
    ASSERT_EQ(a, 0);
    const int32_t b = VoipGroupConnect(m_second, 3, "peer", kGroupLoopback, 9, 0, 0x2222, 7);
    ASSERT_EQ(b, 3);
    EXPECT_EQ(m_first->slots[0].connection, m_second->slots[3].connection);
    const int32_t connection = m_first->slots[0].connection;
    EXPECT_EQ(m_voip->connections.records[connection].state, kVoipConnConnecting);
    // With no channel on either side every connection sends and receives unless muted.
    EXPECT_EQ(VoipGroupIsMuted(m_first, 0), 0);
    EXPECT_EQ(VoipGroupMute(m_first, 0, 1), 0);
    EXPECT_EQ(VoipGroupIsMuted(m_second, 3), 1);
    EXPECT_EQ(VoipGroupMute(m_first, 5, 1), -1);
    EXPECT_EQ(VoipGroupMute(m_first, 0, 0), 0);
    EXPECT_EQ(VoipGroupIsMuted(m_first, 0), 0);
    VoipGroupDisconnect(m_first, 0);
    EXPECT_EQ(m_voip->connections.records[connection].state, kVoipConnConnecting);
    EXPECT_EQ(m_first->slots[0].clientId, 0u);
    VoipGroupDisconnect(m_second, 3);
    EXPECT_EQ(m_voip->connections.records[connection].state, kVoipConnFree);
    EXPECT_EQ(VoipGroupConnStatus(m_second, 3), int32_t(0x80000000u));
}

TEST_F(VoipGroupTest, AConnectionTakesEightGroupReferences)
{
    for (int32_t slot = 0; slot < 8; ++slot)
    {
        // The same group naming one client again shares nothing: each slot starts its own
        // connection until the list is full.
        const int32_t result = VoipGroupConnect(m_first, slot, ("p" + std::to_string(slot)).c_str(), kGroupLoopback, 9,
                                                0, 0x3000 + uint32_t(slot), 7);
        EXPECT_EQ(result, slot);
    }
    EXPECT_EQ(VoipGroupConnect(m_first, 8, "p8", kGroupLoopback, 9, 0, 0x4000, 7), -2) << "no free connection";
    EXPECT_EQ(VoipGroupConnect(m_first, 32, "p8", kGroupLoopback, 9, 0, 0x4000, 7), -1);
    VoipControl(m_voip, NetSelector("clid"), 0, nullptr);
    VoipGroupDisconnect(m_first, 7);
    EXPECT_EQ(VoipGroupConnect(m_first, 7, "p9", kGroupLoopback, 9, 0, 0x4001, 7), -2) << "no client id";
}

TEST_F(VoipGroupTest, ChannelSlotsReportWhatIsLeft)
{
    VoipGroupResetChannels();
    struct Step
    {
        uint32_t channel;
        int32_t mode;
        int32_t result;
        uint32_t word;
    };
    const Step steps[] = {
        {5, 3, 3, 0xC5},       {5, 1, 3, 0x45},       {5, 0, 4, 0x05},          {1, 3, 3, 0xC1},
        {2, 2, 2, 0x82C1},     {3, 1, 1, 0x4382C1},   {4, 3, 0, 0xC44382C1},    {9, 3, -1, 0xC44382C1},
        {2, 1, -1, 0xC44382C1},
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(VoipGroupActivateChannel(s.channel, s.mode), s.result) << s.channel << " " << s.mode;
        EXPECT_EQ(uint32_t(VoipStatus(m_voip, NetSelector("chan"), 0, nullptr, 0)), s.word) << s.channel;
    }
    VoipGroupResetChannels();
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("chan"), 0, nullptr, 0), 0);
}
} // namespace
