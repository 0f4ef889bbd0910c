#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "audio/audio_startup_values.h"
#include "audio/cpu_identification.h"
#include "core/math/hermite_spline.h"
#include "core/memory/singleton_manager.h"
#include "gamelogic/world_bounds.h"
#include "render/device/lane_index_vectors.h"

namespace
{
// A processor whose answers the test sets.
struct FakeCpu
{
    static inline bool present = true;
    static inline uint32_t highestLeaf = 1;
    static inline uint32_t leaf1Edx = 0;
    static bool Supported() { return present; }
    static void Read(uint32_t leaf, uint32_t (&out)[4])
    {
        out[0] = leaf == 0 ? highestLeaf : 0;
        out[1] = out[2] = 0;
        out[3] = leaf == 1 ? leaf1Edx : 0;
    }
};

uint32_t StartupBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

TEST(StartupValues, ProcessorFeaturesFromLeafOne)
{
    const CpuidReader fake{&FakeCpu::Supported, &FakeCpu::Read};
    struct Case
    {
        const char* name;
        bool present;
        uint32_t highestLeaf, edx;
        uint8_t sse, sse2;
    } cases[] = {
        {"both", true, 1, (1u << 25) | (1u << 26), 1, 1},
        {"no identification instruction", false, 1, (1u << 25) | (1u << 26), 0, 0},
        {"highest leaf 0", true, 0, (1u << 25) | (1u << 26), 0, 0},
        {"bit 26 without 25", true, 1, 1u << 26, 0, 1},
        {"bit 25 without 26", true, 7, 1u << 25, 1, 0},
    };
    for (const Case& c : cases)
    {
        FakeCpu::present = c.present;
        FakeCpu::highestLeaf = c.highestLeaf;
        FakeCpu::leaf1Edx = c.edx;
        uint8_t sse = 9, sse2 = 9;
        DetectCpuFeatures(fake, sse, sse2);
        EXPECT_EQ(sse, c.sse) << c.name;
        EXPECT_EQ(sse2, c.sse2) << c.name;
    }
    // Every x86-64 processor has both; the start-up read the real one.
    EXPECT_EQ(CpuHasSse, 1);
    EXPECT_EQ(CpuHasSse2, 1);
}

TEST(StartupValues, ChecklistOfTheOtherValues)
{
    EXPECT_EQ(AudioJoinJobDeclaration.name[0], '\0');
    EXPECT_EQ(AudioJoinJobDeclaration.entry, nullptr);
    EXPECT_EQ(AudioJoinJobDeclaration.priority, 128u);
    EXPECT_EQ(AudioJoinJobDeclaration.affinityMask, 63u);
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
    const float derivative[4][4] = {{0, 0, 0, 0}, {6, -6, 3, 3}, {-6, 6, -4, -2}, {0, 0, 1, 0}};
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(std::memcmp(&KoMathVPU::HermiteBasisMatrix().rows[r], hermite[r], 16), 0) << r;
        EXPECT_EQ(std::memcmp(&KoMathVPU::HermiteDerivativeBasisMatrix().rows[r], derivative[r], 16), 0) << r;
    }
}
} // namespace
