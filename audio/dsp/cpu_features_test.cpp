#include <gtest/gtest.h>

#include "audio/dsp/cpu_features.h"

namespace ko::audio::core
{
namespace
{
// A processor whose answers the test sets.
struct FakeCpu
{
    static inline bool present = true;
    static inline uint32_t highestLeaf = 1;
    static inline uint32_t leaf1Edx = 0;
    static inline int reads = 0;
    static bool Supported() { return present; }
    static void Read(uint32_t leaf, uint32_t (&out)[4])
    {
        ++reads;
        out[0] = leaf == 0 ? highestLeaf : 0x11111111u;
        out[1] = out[2] = 0xFFFFFFFFu;
        out[3] = leaf == 1 ? leaf1Edx : 0xFFFFFFFFu;
    }
};

TEST(CpuFeatures, DetectedFromLeafOne)
{
    static_assert(sizeof(CpuFeatures) == 2);
    const platform::CpuidReader fake{&FakeCpu::Supported, &FakeCpu::Read};
    struct Case
    {
        const char* name;
        bool present;
        uint32_t highestLeaf, edx;
        uint8_t sse, sse2;
        int reads;
    } cases[] = {
        {"both", true, 1, (1u << 25) | (1u << 26), 1, 1, 2},
        {"no identification instruction", false, 1, (1u << 25) | (1u << 26), 0, 0, 0},
        {"highest leaf 0", true, 0, (1u << 25) | (1u << 26), 0, 0, 1},
        {"bit 26 without 25", true, 1, 1u << 26, 0, 1, 2},
        {"bit 25 without 26", true, 7, 1u << 25, 1, 0, 2},
        {"neighbouring bits only", true, 1, ~((1u << 25) | (1u << 26)), 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        FakeCpu::present = c.present;
        FakeCpu::highestLeaf = c.highestLeaf;
        FakeCpu::leaf1Edx = c.edx;
        FakeCpu::reads = 0;
        CpuFeatures features;
        features.sse = features.sse2 = 9; // detection zeroes them first
        DetectCpuFeatures(features, fake);
        EXPECT_EQ(features.sse, c.sse) << c.name;
        EXPECT_EQ(features.sse2, c.sse2) << c.name;
        EXPECT_EQ(FakeCpu::reads, c.reads) << c.name;
    }
}

TEST(CpuFeatures, GlobalInstanceAndConstructorReadTheProcessor)
{
    // Every x86-64 processor has both; the static initialisation read the real one.
    EXPECT_EQ(GlobalCpuFeatures.sse, 1);
    EXPECT_EQ(GlobalCpuFeatures.sse2, 1);
    const CpuFeatures fresh;
    EXPECT_EQ(fresh.sse, 1);
    EXPECT_EQ(fresh.sse2, 1);
    // The system reader's leaf words come in the order eax, ebx, ecx, edx: leaf 0 spells the
    // maker's name in ebx, edx, ecx, all printable.
    uint32_t regs[4] = {};
    platform::Cpuid(0, regs);
    EXPECT_GE(regs[0], 1u);
    for (int r : {1, 3, 2})
        for (int b = 0; b < 4; ++b)
        {
            const char ch = char(regs[r] >> (8 * b));
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << r << " " << b;
        }
    platform::Cpuid(1, regs);
    EXPECT_EQ((regs[3] >> 25) & 3u, 3u);
}
} // namespace
} // namespace ko::audio::core
