/*
 * Exercises the voice module through its public calls, against fake wave devices and a live socket
 * layer. The fixture starts one module for each test and shuts it down afterwards, so tests share
 * no module state. Selector calls are checked by return value and, where they change connection
 * settings, by reading the module's fields directly. The headset test instead polls the local
 * flags, because the devices are opened by the module's worker and not inside the control call.
 */
#include "netsdk/voip/voip.h"

#include "netsdk/base/socket_layer_scope.h"
#include "platform/clock.h"
#include "platform/wave_audio.h"

#include <gtest/gtest.h>

namespace
{
class VoipModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Devices left by an earlier test are cleared first, and the new ones exist before
        // VoipStartup runs.
        platform::WaveRemoveAllDevices();
        platform::WaveAddInputDevice("mic", platform::kWaveFormatVoice);
        platform::WaveAddOutputDevice("phones", platform::kWaveFormatVoice, "");
        m_voip = VoipStartup(4, 1);
        ASSERT_NE(m_voip, nullptr);
    }
    void TearDown() override
    {
        VoipShutdown(m_voip);
        // The module reference has to be gone here, or the next SetUp would get nullptr from
        // VoipStartup.
        EXPECT_EQ(VoipGetRef(), nullptr);
        platform::WaveRemoveAllDevices();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the socket layer
    // outlives the module.
    SocketLayerScope m_sockets;
    VoipRefT* m_voip = nullptr;
};

TEST_F(VoipModuleTest, OneModuleWithItsDefaults)
{
    EXPECT_EQ(VoipStartup(4, 1), nullptr);
    EXPECT_EQ(VoipGetRef(), m_voip);
    EXPECT_EQ(VoipLocalFlags(m_voip), 2);
    EXPECT_EQ(VoipCodecActive(), NetSelector("dvi "));
    EXPECT_EQ(m_voip->connections.timeoutMs, 15000);
    // Four connections were asked for, so index 9 is out of range.
    EXPECT_EQ(VoipConnStatus(m_voip, 9), int32_t(0x80000000u));
    EXPECT_EQ(VoipConnStatus(m_voip, -2), 0);
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("avlb"), 1, nullptr, 0), 1);
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("idev"), -1, nullptr, 0), 1);
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("zzzz"), 0, nullptr, 0), -1);
    // Buffers that take a pointer must hold one.
    void* pointer = nullptr;
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("sock"), 0, &pointer, 4), -1);
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("sock"), 0, &pointer, sizeof pointer), 0);
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("mgud"), 0, &pointer, 4), -1);
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("mgud"), 0, &pointer, sizeof pointer), 0);
}

TEST_F(VoipModuleTest, ControlChecksItsValues)
{
    struct Case
    {
        float level;
        int32_t expected;
    };
    // The accepted range is 0 up to but not including 16: 15.99 passes and 16.0 fails.
    const Case cases[] = {{1.0f, 0}, {15.99f, 0}, {0.0f, 0}, {16.0f, -1}, {-0.5f, -1}};
    for (const Case& c : cases)
    {
        float level = c.level;
        EXPECT_EQ(VoipControl(m_voip, NetSelector("plvl"), 0, &level), c.expected) << c.level;
    }
    uint32_t voiceId = 7;
    EXPECT_EQ(VoipControl(m_voip, NetSelector("conm"), 1, &voiceId), -1) << "only in server mode";
    EXPECT_EQ(VoipControl(m_voip, NetSelector("serv"), 1, nullptr), 0);
    EXPECT_EQ(VoipControl(m_voip, NetSelector("conm"), 1, &voiceId), 0);
    EXPECT_EQ(m_voip->connections.records[1].remoteVoiceId, 7);
    // Setting server mode again, even to the same value, resets the ids, so the 7 stored above
    // becomes -1.
    EXPECT_EQ(VoipControl(m_voip, NetSelector("serv"), 1, nullptr), 0);
    EXPECT_EQ(m_voip->connections.records[1].remoteVoiceId, -1);
    EXPECT_EQ(VoipControl(m_voip, NetSelector("time"), 2000, nullptr), 0);
    EXPECT_EQ(m_voip->connections.timeoutMs, 2000);
    EXPECT_EQ(VoipControl(m_voip, NetSelector("clid"), 0x77, nullptr), 0);
    EXPECT_EQ(m_voip->connections.clientId, 0x77u);
    EXPECT_EQ(VoipControl(m_voip, NetSelector("nope"), 0, nullptr), -1);
}

// The worker's headset pass opens the devices; the headset bit follows both of them.
TEST_F(VoipModuleTest, TheWorkerOpensTheHeadset)
{
    EXPECT_EQ(VoipControl(m_voip, NetSelector("idev"), 0, nullptr), 0);
    // Waits at most 200 times 10 ms, about two seconds; a timeout shows up in the flag check
    // below.
    for (int32_t i = 0; i < 200 && (VoipLocalFlags(m_voip) & kVoipLocalInput) == 0; ++i)
        platform::SleepMs(10);
    EXPECT_EQ(VoipLocalFlags(m_voip), 0x12);
    EXPECT_EQ(VoipControl(m_voip, NetSelector("odev"), 0, nullptr), 0);
    for (int32_t i = 0; i < 200 && (VoipLocalFlags(m_voip) & kVoipLocalHeadset) == 0; ++i)
        platform::SleepMs(10);
    // 0x12 gains 0x24: the output bit 0x20 and the headset bit 0x04.
    EXPECT_EQ(VoipLocalFlags(m_voip), 0x36);
    VoipControl(m_voip, NetSelector("cide"), 0, nullptr);
    for (int32_t i = 0; i < 200 && (VoipLocalFlags(m_voip) & kVoipLocalInput) != 0; ++i)
        platform::SleepMs(10);
    // Closing the input takes 0x10 and the headset bit 0x04 away, and output 0x20 stays.
    EXPECT_EQ(VoipLocalFlags(m_voip), 0x22);
}
} // namespace
