/*
 * Checks what the state blocks send to a recording device: a test marks the log, applies a block
 * and compares the texts recorded since the mark. The shadow copies, locks, switches and graphics
 * state cache are process-wide, so the calls within a test build on each other and their order
 * matters. A full apply sets a known starting point, and later partial applies show which
 * differences get through. Further tests pin the presets, the reset, drawing and presenting, and
 * texture binding with its sRGB reads.
 */
#include "render/device/state_blocks.h"

#include <cstring>

#include "render/device/device_state.h"
#include "render/device/device_test_support.h"

namespace
{
// Builds the text the log holds for one render state write, so a sequence compares as a list of
// strings, order included.
std::string Rs(uint32_t state, uint32_t value)
{
    return "SetRenderState " + std::to_string(state) + " " + std::to_string(value);
}

class StateBlockTest : public DeviceTest
{
protected:
    // The switches outlive the test object, so they are put back here. A lock left at 1 would make
    // a later test's applies by id write nothing.
    void TearDown() override
    {
        AlphaWriteOff = SwapCullDirection = BlendLocked = DepthStencilLocked = RasterizerLocked = 0;
        TextureSrgbRead = 1;
        DeviceTest::TearDown();
    }
    // Two blocks from this helper differ in the packed word alone. Its low half feeds states 19,
    // 20 and 171, its high half 207 to 209: 0x0625 in the low half gives 5, 6 and 1.
    static BlendState Blend(uint32_t word)
    {
        BlendState b{};
        b.blend = word;
        for (uint32_t& m : b.writeMasks)
            m = 15;
        b.blendFactor = 0x11223344u;
        b.blendingEnabled = 1;
        b.alphaFunction = 8;
        b.alphaReference = 3;
        b.marker = 1;
        return b;
    }
};
} // namespace

TEST_F(StateBlockTest, BlendFullThenOnlyWhatDiffers)
{
    const BlendState a = Blend(0x06250625u);
    BlendState::Apply(&a, true);
    EXPECT_EQ(Since(), (Calls{Rs(27, 1), Rs(19, 5), Rs(20, 6), Rs(171, 1), Rs(207, 5), Rs(208, 6), Rs(209, 1),
                              Rs(206, 0), Rs(168, 15), Rs(190, 15), Rs(191, 15), Rs(192, 15),
                              Rs(193, 0x11223344u), Rs(15, 0), Rs(24, 3), Rs(25, 8)}));
    EXPECT_EQ(GetStateBlockShadows().blend[0], 0x06250625u);
    Mark();
    // The same block again matches the shadow in every value, so a partial apply has nothing to
    // send.
    BlendState::Apply(&a, false);
    EXPECT_TRUE(Since().empty());

    BlendState b = Blend(0x02220625u);
    b.writeMasks[2] = 7;
    b.alphaReference = 9;
    BlendState::Apply(&b, false);
    // Only the high half of the word changed, yet 19, 20 and 171 are written again with their old
    // values, because the word is compared as one unit. Mask 2 and the reference add one write
    // each: 6 + 1 + 1 = 8.
    EXPECT_EQ(Since(), (Calls{Rs(19, 5), Rs(20, 6), Rs(171, 1), Rs(207, 2), Rs(208, 2), Rs(209, 1),
                              Rs(191, 7), Rs(24, 9)}));
}

TEST_F(StateBlockTest, AlphaWriteOffClearsTheAlphaBitAndTheShadowKeepsIt)
{
    AlphaWriteOff = 1;
    const BlendState a = Blend(0x01220122u);
    BlendState::Apply(&a, true);
    EXPECT_EQ(Device().renderStates[168], 7u);
    EXPECT_EQ(Device().renderStates[192], 7u);
    // The shadow keeps the mask as written, 15 without bit 8, not the block's own 15. The repeat
    // below therefore compares 7 with 7 and stays silent.
    EXPECT_EQ(GetStateBlockShadows().blend[1], 7u);
    Mark();
    BlendState::Apply(&a, false);
    EXPECT_TRUE(Since().empty());
    AlphaWriteOff = 0;
    // With the switch off the same block now asks for 15 against a shadow of 7, so the four masks
    // are rewritten although the block never changed.
    BlendState::Apply(&a, false);
    EXPECT_EQ(Since(), (Calls{Rs(168, 15), Rs(190, 15), Rs(191, 15), Rs(192, 15)}));
}

TEST_F(StateBlockTest, DepthStencilFullOrderAndFieldOrder)
{
    DepthStencilState s{};
    uint32_t* w = reinterpret_cast<uint32_t*>(&s);
    // Each word gets its own value, so a written value names its field: 22 is word 12, 10 is word
    // 0.
    for (uint32_t i = 0; i < 16; ++i)
        w[i] = 10 + i;
    DepthStencilState::Apply(&s, true);
    EXPECT_EQ(Since(), (Calls{Rs(7, 22), Rs(14, 23), Rs(23, 10), Rs(52, 24), Rs(185, 25), Rs(56, 14),
                              Rs(53, 11), Rs(54, 12), Rs(55, 13), Rs(189, 18), Rs(186, 15), Rs(187, 16),
                              Rs(188, 17), Rs(57, 19), Rs(58, 20), Rs(59, 21)}));
    Mark();
    // Raising every word by one makes all sixteen differ, so the partial apply also writes
    // everything. It walks the words in memory order, while the full apply above has a fixed order
    // of its own.
    for (uint32_t i = 0; i < 16; ++i)
        w[i] += 1;
    DepthStencilState::Apply(&s, false);
    EXPECT_EQ(Since(), (Calls{Rs(23, 11), Rs(53, 12), Rs(54, 13), Rs(55, 14), Rs(56, 15), Rs(186, 16),
                              Rs(187, 17), Rs(188, 18), Rs(189, 19), Rs(57, 20), Rs(58, 21), Rs(59, 22),
                              Rs(7, 23), Rs(14, 24), Rs(52, 25), Rs(185, 26)}));
}

TEST_F(StateBlockTest, RasterizerOrdersAndTheCullSwap)
{
    RasterizerState r{3, 2, 100, 200, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 1};
    RasterizerState::Apply(&r, true);
    EXPECT_EQ(Since(), (Calls{Rs(22, 2), Rs(8, 3), Rs(174, 1), Rs(175, 200), Rs(195, 100), Rs(161, 1),
                              Rs(162, 0xFFFFFFFFu), Rs(176, 0)}));
    Mark();
    // Each value that reaches the device differs from the first block's, so all eight states are
    // written again, in the order of the partial path.
    RasterizerState other{2, 3, 101, 201, 7, 0, 0, 0, 1, 0, 1};
    RasterizerState::Apply(&other, false);
    EXPECT_EQ(Since(), (Calls{Rs(8, 2), Rs(22, 3), Rs(195, 101), Rs(175, 201), Rs(162, 7), Rs(174, 0),
                              Rs(161, 0), Rs(176, 1)}));

    // The swap exchanges cull modes 2 and 3 and leaves 1 alone. The block keeps its own value;
    // only what is written changes. A full apply is used so that no case is dropped for matching
    // the shadow.
    SwapCullDirection = 1;
    for (const auto& [cull, written] : {std::pair{2u, 3u}, std::pair{3u, 2u}, std::pair{1u, 1u}})
    {
        RasterizerState c = r;
        c.cullMode = cull;
        RasterizerState::Apply(&c, true);
        EXPECT_EQ(Device().renderStates[22], written) << cull;
    }
}

TEST_F(StateBlockTest, SamplerStatesEndWithSrgbOff)
{
    // The values 1 to 10 show which field lands in which sampler state: the fourth field goes to
    // state 5, the tenth to state 4.
    const SamplerState s{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1};
    SamplerState::Apply(&s, 2, true);
    EXPECT_EQ(Since(), (Calls{"SetSamplerState 2 1 1", "SetSamplerState 2 2 2", "SetSamplerState 2 3 3",
                              "SetSamplerState 2 5 4", "SetSamplerState 2 6 5", "SetSamplerState 2 7 6",
                              "SetSamplerState 2 9 7", "SetSamplerState 2 10 8", "SetSamplerState 2 8 9",
                              "SetSamplerState 2 4 10", "SetSamplerState 2 11 0"}));
    Mark();
    SamplerState t = s;
    t.magFilter = 2;
    t.borderColour = 0xFFFFFFFFu;
    // Two fields differ, but three writes follow: state 11 is set to 0 at the end of a partial
    // apply too, whatever it held before.
    SamplerState::Apply(&t, 2, false);
    EXPECT_EQ(Since(),
              (Calls{"SetSamplerState 2 5 2", "SetSamplerState 2 4 4294967295", "SetSamplerState 2 11 0"}));
    Mark();
    SamplerState::Apply(&t, 32, true); // past the pixel samplers, before the vertex ones
    EXPECT_TRUE(Since().empty());
}

TEST_F(StateBlockTest, ApplyByIdSkipsTheLastIdAndHonoursTheLock)
{
    const BlendState a = Blend(0x06250625u), b = Blend(0x01220122u);
    // The sixteen writes come from the shadow not being known yet; an id alone does not make an
    // apply full.
    ApplyBlendStateById(&a, 5);
    EXPECT_EQ(Since().size(), 16u); // nothing known since the reset: full
    Mark();
    ApplyBlendStateById(&a, 5);
    EXPECT_TRUE(Since().empty());
    ApplyBlendStateById(&b, 6);
    EXPECT_EQ(Since().size(), 6u); // the packed word's six states
    Mark();
    // Id 0 is never taken as already applied, so both calls go through to the comparison. The
    // shadow still holds this block from id 6, hence no writes.
    ApplyBlendStateById(&b, 0);
    ApplyBlendStateById(&b, 0);
    EXPECT_EQ(Count("SetRenderState"), 0u); // applied each time; the shadow copy had it all
    EXPECT_EQ(GetGraphicsStateCache().lastBlendId, 0u);

    BlendLocked = 1;
    // A locked apply leaves the remembered id alone as well as the device. Had it stored 9, the
    // same id after unlocking would be skipped without ever having been written.
    ApplyBlendStateById(&a, 9);
    EXPECT_TRUE(Since().empty());
    EXPECT_EQ(GetGraphicsStateCache().lastBlendId, 0u);
    BlendLocked = 0;

    // A direct apply clears the id; an id apply forgets the direct block.
    SetBlendStateCached(&a);
    EXPECT_EQ(GetGraphicsStateCache().currentBlend, &a);
    Mark();
    // The direct apply put the other block's word in the shadow, so id 6 has six states to write
    // again.
    ApplyBlendStateById(&b, 6);
    EXPECT_EQ(Since().size(), 6u);
    EXPECT_EQ(GetGraphicsStateCache().currentBlend, nullptr);
    EXPECT_EQ(GetGraphicsStateCache().lastBlendId, 6u);

    ResetTextureStages();
    Mark();
    // Block and id are the same as in the last apply, yet all sixteen states are written: the
    // reset defeats both the id check and the shadow comparison.
    ApplyBlendStateById(&b, 6);
    EXPECT_EQ(Count("SetRenderState"), 16u);
}

TEST_F(StateBlockTest, DepthAndRasterByIdUseTheirOwnLocks)
{
    DepthStencilState d{};
    d.zFunc = 4;
    RasterizerState r{3, 2, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 1};
    DepthStencilLocked = 1;
    ApplyDepthStencilStateById(&d, 1);
    RasterizerLocked = 1;
    ApplyRasterizerStateById(&r, 1);
    EXPECT_TRUE(Since().empty());
    DepthStencilLocked = RasterizerLocked = 0;
    // Id 1 was already passed while locked, but it is neither skipped nor compared: the locked
    // calls recorded nothing, so both kinds are written in full, 16 and 8 states.
    ApplyDepthStencilStateById(&d, 1);
    ApplyRasterizerStateById(&r, 1);
    EXPECT_EQ(Since().size(), 16u + 8u);
    EXPECT_EQ(GetGraphicsStateCache().lastDepthStencilId, 1u);
    EXPECT_EQ(GetGraphicsStateCache().lastRasterizerId, 1u);
}

TEST_F(StateBlockTest, PresetsAsTabled)
{
    BuildPresetStateBlocks();
    const struct
    {
        // Only the first target's mask varies; the loop expects 15 for the masks it checks beyond
        // it. Each word has equal halves, in keeping with separate alpha being off. The last entry
        // alone turns the alpha test on, with function 5 and reference 128.
        uint32_t word, mask0, enabled, alphaTest, func, ref;
    } blends[10] = {{0x01220122, 15, 0, 0, 8, 0}, {0x06250625, 15, 1, 0, 8, 0}, {0x02250225, 15, 1, 0, 8, 0},
                    {0x06220622, 15, 1, 0, 8, 0}, {0x02450245, 15, 1, 0, 8, 0}, {0x02220222, 15, 1, 0, 8, 0},
                    {0x02250225, 7, 1, 0, 8, 0},  {0x022A022A, 15, 1, 0, 8, 0}, {0x01220122, 0, 0, 0, 8, 0},
                    {0x01220122, 0, 0, 1, 5, 128}};
    for (int i = 0; i < 10; ++i)
    {
        const BlendState& b = *BlendPresets[i];
        EXPECT_EQ(b.blend, blends[i].word) << i;
        EXPECT_EQ(b.writeMasks[0], blends[i].mask0) << i;
        EXPECT_EQ(b.writeMasks[1], 15u);
        EXPECT_EQ(b.writeMasks[3], 15u);
        EXPECT_EQ(b.blendingEnabled, blends[i].enabled) << i;
        EXPECT_EQ(b.separateAlphaEnabled, 0u);
        EXPECT_EQ(b.alphaTestEnabled, blends[i].alphaTest) << i;
        EXPECT_EQ(b.alphaFunction, blends[i].func) << i;
        EXPECT_EQ(b.alphaReference, blends[i].ref) << i;
        EXPECT_EQ(b.blendFactor, 0xFFFFFFFFu);
    }
    // Columns are depth test, depth write and comparison function. Stencil is off in all five, but
    // its fields still hold fixed values, since a full apply writes them too.
    const uint32_t depths[5][3] = {{1, 1, 4}, {0, 0, 8}, {1, 0, 4}, {1, 1, 8}, {1, 1, 7}};
    for (int i = 0; i < 5; ++i)
    {
        const DepthStencilState& d = *DepthStencilPresets[i];
        EXPECT_EQ(d.zEnable, depths[i][0]) << i;
        EXPECT_EQ(d.zWriteEnable, depths[i][1]) << i;
        EXPECT_EQ(d.zFunc, depths[i][2]) << i;
        EXPECT_EQ(d.stencilEnable, 0u);
        EXPECT_EQ(d.stencilFail, 1u);
        EXPECT_EQ(d.ccwStencilPass, 1u);
        EXPECT_EQ(d.stencilFunc, 8u);
        EXPECT_EQ(d.ccwStencilFunc, 8u);
        EXPECT_EQ(d.stencilRef, 0u);
        EXPECT_EQ(d.stencilMask, 0xFFFFFFFFu);
        EXPECT_EQ(d.stencilWriteMask, 0xFFFFFFFFu);
    }
    // Columns are fill mode and cull mode; the remaining fields are the same in all four.
    const uint32_t rasters[4][2] = {{3, 2}, {3, 3}, {3, 1}, {2, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const RasterizerState& r = *RasterizerPresets[i];
        EXPECT_EQ(r.fillMode, rasters[i][0]) << i;
        EXPECT_EQ(r.cullMode, rasters[i][1]) << i;
        EXPECT_EQ(r.depthBias, 0u);
        EXPECT_EQ(r.multisampleMask, 0xFFFFFFFFu);
        EXPECT_EQ(r.scissorTest, 1u);
        EXPECT_EQ(r.multisampleAntialias, 1u);
        EXPECT_EQ(r.antialiasedLines, 0u);
        EXPECT_EQ(r.flip, 0u);
    }
}

TEST_F(StateBlockTest, TheResetRoutineClearsTheSwitchesAndBeginsOrEnds)
{
    AlphaWriteOff = SwapCullDirection = BlendLocked = DepthStencilLocked = RasterizerLocked = 1;
    TextureSrgbRead = 0;
    const BlendState a = Blend(0x06250625u);
    // The cache is given a pointer to a local block, which the reset has to drop.
    GetGraphicsStateCache().currentBlend = &a;
    ResetStateBlocks(true);
    // The sum is 0 only if all five bytes are 0, as they are unsigned.
    EXPECT_EQ(AlphaWriteOff + SwapCullDirection + BlendLocked + DepthStencilLocked + RasterizerLocked, 0);
    EXPECT_EQ(TextureSrgbRead, 1);
    EXPECT_EQ(GetGraphicsStateCache().currentBlend, nullptr);
    EXPECT_EQ(Device().inScene, 1);
    EXPECT_EQ(Count("SetTexture"), 16u);
    ResetStateBlocks(false);
    EXPECT_EQ(Device().inScene, 0);
}

TEST_F(StateBlockTest, ThinDeviceOperations)
{
    VertexBuffer vb{};
    VertexBuffer::Create(&vb, VertexBufferDescription{1, 256});
    GetDeviceStreamState() = DeviceStreamState{};
    GetDeviceStreamState().streamStride[0] = 16;
    // Marked after the deferred call, so the stream writes expected below come from the draw,
    // which sends the pending source first. The stride of 16 is the one recorded for stream 0.
    SetStreamSourceDeferred(&vb, 0, 0);
    Mark();
    EXPECT_EQ(DrawIndexedRange(4, -2, 1, 30, 6, 10), kDeviceOk);
    EXPECT_EQ(Since(),
              (Calls{"SetStreamSourceFreq 0 1", "SetStreamSource 0 " + Label(vb.buffer.Get()) + " 0 16",
                     "DrawIndexedPrimitive 4 -2 1 30 6 10"}));
    EXPECT_EQ(Device().RecentDraw(0).stream0, vb.buffer.Get());
    EXPECT_EQ(PresentFrame(), kDeviceOk);
    EXPECT_EQ(Device().presents, 1u);

    Config().textureMemory = 1000;
    // The start value has to be read first: used memory is the start less the current value, 1000
    // - 400 = 600.
    QueryTextureMemory(true);
    Config().textureMemory = 400;
    QueryTextureMemory(false);
    EXPECT_EQ(UsedTextureMemory(), 600u);
    vb.Release();
    GetDeviceStreamState() = DeviceStreamState{};
}

TEST_F(StateBlockTest, TextureAndSamplerBindingAsksForSrgbReadsOnlyWhenAllowed)
{
    KoRaster srgb{};
    KoRaster::Initialize(&srgb, RasterCreationDesc{0, kRasterSrgb, 4, 4, 0, 1, 1, 0, 21});
    const SamplerState s{1, 1, 1, 2, 2, 2, 0, 1, 0, 0, 0, 1};
    Mark();
    SetTextureAndSampler(&s, &srgb, 1, 0);
    const Calls calls = Since();
    // One texture write, eleven sampler writes and a final sRGB write. The sampler apply ends by
    // turning sRGB off, so turning it on has to come after it.
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls.front(), "SetTexture 1 " + Label(srgb.texture.Get()));
    EXPECT_EQ(calls[11], "SetSamplerState 1 11 0");
    EXPECT_EQ(calls[12], "SetSamplerState 1 11 1");
    Mark();
    SetTextureAndSampler(&s, &srgb, 1, 0);
    EXPECT_TRUE(Since().empty());
    // The cache holds sampler, raster and tag: the sRGB switch alone does not rebind, a new tag does.
    TextureSrgbRead = 0;
    SetTextureAndSampler(&s, &srgb, 1, 0);
    EXPECT_TRUE(Since().empty());
    SetTextureAndSampler(&s, &srgb, 1, 1);
    EXPECT_EQ(Since().back(), "SetSamplerState 1 11 0");
    TextureSrgbRead = 1;
    srgb.Release();
}

namespace
{
TEST_F(StateBlockTest, SamplerCacheKeepsThirtySixRecordsAndWritesAllOfAFreshOne)
{
    EXPECT_EQ(sizeof(SamplerStateCacheRecord), 48u);
    EXPECT_EQ(sizeof(GetStateBlockShadows().samplers) / sizeof(SamplerStateCacheRecord), 36u);
    const struct
    {
        uint32_t stage;
        int32_t record; // -1: none
    } stages[] = {{0, 0}, {31, 31}, {32, -1}, {256, -1}, {257, 32}, {260, 35}, {261, -1}};
    // Stages 257 to 260 follow directly on the pixel samplers: 260 maps to 32 + (260 - 257) = 35.
    // Stages in the gap and past the end give null.
    for (const auto& c : stages)
    {
        const SamplerStateCacheRecord* r = SamplerCacheRecord(c.stage);
        if (c.record < 0)
        {
            EXPECT_EQ(r, nullptr) << c.stage;
        }
        else
        {
            EXPECT_EQ(r, &GetStateBlockShadows().samplers[c.record]) << c.stage;
        }
    }

    // A record whose states happen to equal the block's but that was never written is written
    // whole; the next apply writes nothing but the sRGB read.
    SamplerState block{};
    // Matching states with a clear valid byte separate the two conditions: a comparison alone
    // would find nothing to write.
    SamplerCacheRecord(5)->valid = 0;
    std::memcpy(SamplerCacheRecord(5)->states, &block, sizeof SamplerCacheRecord(5)->states);
    Mark();
    SamplerState::Apply(&block, 5, false);
    EXPECT_EQ(Count("SetSamplerState"), 11u);
    EXPECT_EQ(SamplerCacheRecord(5)->valid, 1u);
    Mark();
    SamplerState::Apply(&block, 5, false);
    EXPECT_EQ(Count("SetSamplerState"), 1u);
}
} // namespace
