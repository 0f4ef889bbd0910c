/*
 * Checks that each Initialize turns a description into the expected record and that the reported
 * sizes and alignments fit the records. The tests fill descriptions by hand, initialise records
 * and compare fields, so they need no graphics device. Several switches are given values above 1,
 * to catch a record that keeps the raw byte instead of 1.
 */
#include "render/device/render_states.h"

#include <gtest/gtest.h>

#include "render/device/raster.h"

// Takes one record through the three blend cases: off, one half for both, and separate alpha. The
// record is reused, so each Initialize must overwrite what the last one left.
TEST(BlendStateTest, PackedWordBySwitches)
{
    BlendStateDescription d{};
    d.blend = 0x12345678u;
    d.writeMasks[0] = 15;
    d.writeMasks[3] = 7;
    d.alphaReference = 99;
    d.alphaFunction = 5;
    d.blendFactor = 0xCAFEBABEu;
    d.alphaTestEnabled = 7;
    BlendState b{};
    BlendState::Initialize(&b, d);
    EXPECT_EQ(b.blend, 0x01220122u); // blending off: ONE, ADD, ZERO whatever the word held
    EXPECT_EQ(b.blendingEnabled, 0u);
    EXPECT_EQ(b.alphaTestEnabled, 1u);
    EXPECT_EQ(b.writeMasks[0], 15u);
    EXPECT_EQ(b.writeMasks[3], 7u);
    EXPECT_EQ(b.blendFactor, 0xCAFEBABEu);
    EXPECT_EQ(b.alphaFunction, 5u);
    EXPECT_EQ(b.alphaReference, 99u);
    EXPECT_EQ(b.marker, 1u);

    d.blendingEnabled = 1;
    d.blend = 0xFFFF0625u; // SRCALPHA, ADD, INVSRCALPHA; the alpha half is replaced
    BlendState::Initialize(&b, d);
    EXPECT_EQ(b.blend, 0x06250625u);
    EXPECT_EQ(b.blendingEnabled, 1u);
    // The halves 0x0222 and 0x0625 differ on purpose: a low half duplicated by mistake would show
    // as 0x06250625.
    d.separateAlphaEnabled = 1;
    d.blend = 0x02220625u;
    BlendState::Initialize(&b, d);
    EXPECT_EQ(b.blend, 0x02220625u);
    EXPECT_EQ(b.separateAlphaEnabled, 1u);
}

TEST(RenderStateRecordTest, DepthRasterSamplerAndSurfaceSet)
{
    DepthStencilStateDescription dd{};
    // Distinct values reveal a shifted block copy: the first word must reach zFunc as 100 and the
    // last stencilWriteMask as 111.
    for (uint32_t i = 0; i < 12; ++i)
        dd.words[i] = 100 + i;
    dd.zEnable = 3;
    dd.stencilEnable = 1;
    DepthStencilState ds{};
    DepthStencilState::Initialize(&ds, dd);
    EXPECT_EQ(ds.zFunc, 100u);
    EXPECT_EQ(ds.stencilWriteMask, 111u);
    EXPECT_EQ(ds.zEnable, 1u);
    EXPECT_EQ(ds.zWriteEnable, 0u);
    EXPECT_EQ(ds.stencilEnable, 1u);
    EXPECT_EQ(ds.twoSidedStencil, 0u);
    EXPECT_EQ(ds.marker, 1u);

    // Covers both directions of the swap, a mode that flip must leave alone, and both swappable
    // modes without flip.
    const struct
    {
        uint32_t cull, flip, out;
    } culls[] = {{3, 1, 2}, {2, 1, 3}, {1, 1, 1}, {3, 0, 3}, {2, 0, 2}};
    for (const auto& c : culls)
    {
        // The closing 1, 2, 1, 0 are scissorTest, multisampleAntialias, ignored and
        // antialiasedLines. With ignored at 1 and antialiasedLines at 0, reading the wrong byte of
        // the two would fail the check below.
        RasterizerStateDescription rd{2, c.cull, c.flip, 0x3F800000u, 0x40000000u, 0xFFu, 1, 2, 1, 0};
        RasterizerState r{};
        RasterizerState::Initialize(&r, rd);
        EXPECT_EQ(r.cullMode, c.out) << c.cull << " " << c.flip;
        EXPECT_EQ(r.flip, c.flip);
        EXPECT_EQ(r.fillMode, 2u);
        EXPECT_EQ(r.depthBias, 0x3F800000u);
        EXPECT_EQ(r.slopeScaleBias, 0x40000000u);
        EXPECT_EQ(r.multisampleMask, 0xFFu);
        EXPECT_EQ(r.scissorTest, 1u);
        EXPECT_EQ(r.multisampleAntialias, 1u);
        EXPECT_EQ(r.zero, 0u);
        EXPECT_EQ(r.antialiasedLines, 0u);
        EXPECT_EQ(r.marker, 1u);
    }

    for (const auto& [border, colour] :
         {std::pair{uint8_t(2), 0xFFFFFFFFu}, std::pair{uint8_t(1), 0xFFFFFFFFu}, std::pair{uint8_t(0), 0u}})
    {
        SamplerStateDescription sd{{1, 2, 3, 4, 5, 6, 7, 8, 0x3F000000u}, border};
        SamplerState s{};
        SamplerState::Initialize(&s, sd);
        EXPECT_EQ(s.borderColour, colour);
        EXPECT_EQ(s.addressU, 1u);
        EXPECT_EQ(s.mipLodBias, 0x3F000000u);
        EXPECT_EQ(s.zero, 0u);
        EXPECT_EQ(s.marker, 1u);
    }

    // Static because SurfaceSet keeps 32-bit addresses, and a stack address may not fit in one.
    static RenderTarget colour{}, depth{};
    SurfaceSet set{};
    SurfaceSet::Initialize(&set, SurfaceSetDescription{{&colour, nullptr, &colour, nullptr}, &depth});
    EXPECT_EQ(set.colour[0].Get(), &colour);
    EXPECT_EQ(set.colour[1].Get(), nullptr);
    EXPECT_EQ(set.depth.Get(), &depth);
    EXPECT_EQ(set.marker, 1u);
}

TEST(RenderStateRecordTest, ResourceDescriptors)
{
    using Get = void (*)(ko::core::MemoryRequirements*);
    // The sizes are written as numbers, so a change of record layout must be repeated here.
    const struct
    {
        Get get;
        uint32_t size;
    } rows[] = {{SamplerState::GetResourceDescriptor, 48},
                {BlendState::GetResourceDescriptor, 48},
                {DepthStencilState::GetResourceDescriptor, 68},
                {RasterizerState::GetResourceDescriptor, 44},
                {SurfaceSet::GetResourceDescriptor, 24}};
    for (const auto& r : rows)
    {
        ko::core::MemoryRequirements req{};
        r.get(&req);
        EXPECT_EQ(req.kinds[0].size, r.size);
        EXPECT_EQ(req.kinds[0].alignment, 4u);
        // A record asks for memory of the first kind only; the other three must stay at size 0 and
        // alignment 1.
        for (int k = 1; k < 4; ++k)
        {
            EXPECT_EQ(req.kinds[k].size, 0u);
            EXPECT_EQ(req.kinds[k].alignment, 1u);
        }
    }
}
