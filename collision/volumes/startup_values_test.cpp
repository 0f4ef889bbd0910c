/*
 * Checks that values of several subsystems set up at static initialisation are in place by the
 * time a test runs. It reads them and changes none, so the test depends on no other test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "audio/audio_startup_values.h"
#include "core/math/hermite_spline.h"
#include "core/memory/singleton_manager.h"
#include "gamelogic/world_bounds.h"
#include "render/device/lane_index_vectors.h"

namespace
{
uint32_t StartupBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

TEST(StartupValues, ChecklistOfTheOtherValues)
{
    EXPECT_EQ(AudioJoinJobDeclaration.name[0], '\0');
    EXPECT_EQ(AudioJoinJobDeclaration.entry, nullptr);
    EXPECT_EQ(AudioJoinJobDeclaration.priority, 128u);
    EXPECT_EQ(AudioJoinJobDeclaration.affinityMask, 63u);
    // The atomic is defined with 0 and a static constructor exchanges it for -1, so reading -1
    // proves that constructor has run.
    EXPECT_EQ(AudioOutputHandle.load(), -1);
    EXPECT_EQ(kPluginDescriptorValue, 4194304.0);
    for (const KoMathVPU::Vector4& v : kAudioMixerTenths)
        for (float lane : {v.x, v.y, v.z, v.w})
            EXPECT_EQ(StartupBits(lane), 0x3DCCCCCDu);
    for (int k = 0; k < 5; ++k)
    {
        const KoMathVPU::Vector4& v = kLaneIndexVectors[k];
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.w, float(k));
    }
    EXPECT_EQ(kWorldBoundsMin.x, -15000.0f);
    EXPECT_EQ(kWorldBoundsMin.y, -1000.0f);
    EXPECT_EQ(kWorldBoundsMin.z, -15000.0f);
    EXPECT_EQ(kWorldBoundsMin.w, -15000.0f);
    EXPECT_EQ(kWorldBoundsMax.x, 15000.0f);
    EXPECT_EQ(kWorldBoundsMax.y, 1000.0f);
    EXPECT_EQ(kWorldBoundsMax.z, 15000.0f);
    EXPECT_EQ(kWorldBoundsMax.w, 15000.0f);
    // The core attached to its single-instance manager before the entry, once.
    ASSERT_NE(ko::core::SingletonManager::ThisModule().manager, nullptr);
    EXPECT_GE(ko::core::SingletonManager::ThisModule().manager->GetShareCount(), 1u);
    const float hermite[4][4] = {{2, -2, 1, 1}, {-3, 3, -2, -1}, {0, 0, 1, 0}, {1, 0, 0, 0}};
    // The rows go with t^3, t^2, t and 1, so differentiating moves each row down one place times
    // its power: 3 * (2, -2, 1, 1) gives row 1 and 2 * (-3, 3, -2, -1) gives row 2.
    const float derivative[4][4] = {{0, 0, 0, 0}, {6, -6, 3, 3}, {-6, 6, -4, -2}, {0, 0, 1, 0}};
    for (int r = 0; r < 4; ++r)
    {
        // Compares the 16 bytes of four floats, so even -0 in place of 0 would fail.
        EXPECT_EQ(std::memcmp(&KoMathVPU::HermiteBasisMatrix().rows[r], hermite[r], 16), 0) << r;
        EXPECT_EQ(std::memcmp(&KoMathVPU::HermiteDerivativeBasisMatrix().rows[r], derivative[r], 16), 0) << r;
    }
}
} // namespace
